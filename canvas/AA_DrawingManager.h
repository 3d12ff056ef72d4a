#pragma once
// The cell-grid drawing component. A non-visual TAA_DrawingManager owns the cells of one
// drawing, holds the zoom and the pipe style and raises the drawing's events towards its
// owner; two kinds of container show the cells on a grid: the palette bar (kind 1), a
// one-row strip from which items are dragged, and the sheet (kind 2).
// Cells and labels are light items: the container lays them out, paints them (through
// their own paint routines, which printers and exports use too), hit-tests and drags them.

#include <QColor>
#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "canvas/AA_CellObject.h"
#include "canvas/AA_Label.h"

class QLabel;
class QPlainTextEdit;
class QScrollArea;

enum TAA_DataChangeType { dtNone, dtUpdate, dtNew, dtRemove };

using TAA_DragDropCanAcceptEvent =
    std::function<void(TAA_CellObject* dragged, TAA_CellObject* target, bool& accept)>;
using TAA_DragDroppedEvent = std::function<void(TAA_CellObject* dragged, TAA_CellObject* target)>;
using TAA_DataChangedEvent = std::function<void(TAA_CellObject* cell, TAA_DataChangeType type)>;
using TAA_PopupMenuEvent = std::function<void(TAA_CellObject* cell, const QPoint& screenPos)>;
using TAA_TextChangedEvent =
    std::function<void(TAA_CellObject* cell, int textIndex, const QString& newText, bool& accept)>;
using TAA_TextMovedEvent = std::function<void(TAA_CellObject* cell, int textIndex)>;

class TAA_DrawingContainer;

class TAA_DrawingManager : public QObject {
 public:
  explicit TAA_DrawingManager(QObject* owner = nullptr);
  ~TAA_DrawingManager() override;

  // ---- settings ----
  bool EnableCellDrag() const { return enableCellDrag_; }
  void SetEnableCellDrag(bool on) { enableCellDrag_ = on; }
  bool EnableLabelDrag = true;
  QColor PipeColor = Qt::blue;
  int PipeWidth = 1;  // half the distance between a pipe's two walls
  double Zoom() const { return zoom_; }

  // ---- events ----
  TAA_DragDropCanAcceptEvent OnDragDropCanAccept;
  TAA_DragDroppedEvent OnDragDropped;
  TAA_DataChangedEvent OnDataChanged;  // for the owner; the canvas never raises it
  TAA_PopupMenuEvent OnPopupMenu;
  TAA_TextChangedEvent OnTextChanged;
  TAA_TextMovedEvent OnTextMoved;

  void DoDragDropCanAccept(TAA_CellObject* dragged, TAA_CellObject* target, bool& accept);
  void DoDragDropped(TAA_CellObject* dragged, TAA_CellObject* target);
  void DoPopupMenu(TAA_CellObject* cell, const QPoint& screenPos);
  void DoTextChanged(TAA_CellObject* cell, int textIndex, const QString& newText, bool& accept);
  void DoTextMoved(TAA_CellObject* cell, int textIndex);

  // ---- containers ----
  void RegisterContainer(TAA_DrawingContainer* container);
  void UnregisterContainer(TAA_DrawingContainer* container);
  // The first registered palette bar (1) or sheet (2); nullptr otherwise.
  TAA_DrawingContainer* GetContainer(int kind) const;

  // ---- cells ----
  // A new cell owned by the manager, not placed until SetContainerKind.
  TAA_CellObject* NewCell(const QVariant& data = {});
  int GetCellCount() const { return static_cast<int>(cells_.size()); }
  TAA_CellObject* GetCell(int index) const { return cells_[static_cast<std::size_t>(index)].get(); }
  TAA_CellObject* FindCellByData(const QVariant& data) const;
  void FreeCellByData(const QVariant& data);
  void FreeCell(TAA_CellObject* cell);
  // True when another cell of the same container has the same place.
  bool IsCellPlaceTaken(const TAA_CellObject* cell) const;
  // Gives the cell the first free place of its container, widening it when full.
  void PlaceCellInFreeSpot(TAA_CellObject* cell);
  // Frees every cell placed on a container; cells without container survive.
  void ClearCells();
  void SwapCells(TAA_CellObject* a, TAA_CellObject* b);
  void BringLabelsToFront();

  // ---- labels ----
  // Opens the editor of the next (or previous) editable label in reading order.
  void FocusNextLabel(TAA_Label* current, bool backward);
  // The editable labels shown on a container, in tab order.
  TAA_LabelList TabOrder();

  // ---- zoom ----
  void SetZoom(double zoom);
  void Relayout(bool rescale);
  void LayoutCell(TAA_DrawingContainer* sheet, TAA_CellObject* cell, bool rescale);

  // ---- dragging cells (driven by the containers' mouse events) ----
  bool Dragging() const { return drag_ != nullptr; }
  TAA_CellObject* DraggedCell() const;
  // The answer the drag would get at its current place.
  bool DragAccepted() const;
  void BeginCellDrag(TAA_CellObject* cell, const QPoint& globalPos);
  void MoveCellDrag(const QPoint& globalPos);
  void EndCellDrag(const QPoint& globalPos, bool drop);

 private:
  friend class TAA_CellObject;
  struct DragState;
  TAA_DrawingContainer* containerAt(const QPoint& globalPos) const;
  void dragOver(const QPoint& globalPos);
  // A temporary cell at the grid place of a point of the container (its own coordinates), for
  // the owner's drag-and-drop events; freed by the caller.
  TAA_CellObject* placeCellAt(TAA_DrawingContainer* container, const QPoint& local);

  std::vector<std::unique_ptr<TAA_CellObject>> cells_;
  std::vector<TAA_DrawingContainer*> containers_;
  TAA_LabelList tabList_;
  double zoom_ = 1.0;
  bool enableCellDrag_ = true;
  std::unique_ptr<DragState> drag_;
};

// What a container's render shows besides its items.
struct TAA_RenderOptions {
  bool Grid = true;
  bool Margin = true;
};

class TAA_DrawingContainer : public QWidget {
 public:
  // kind 1: the palette bar, 2: the sheet.
  TAA_DrawingContainer(int kind, QWidget* parent);
  ~TAA_DrawingContainer() override;

  int Kind() const { return kind_; }
  TAA_DrawingManager* DrawingManager() const { return manager_; }
  void SetDrawingManager(TAA_DrawingManager* manager);

  QColor BrushColor = Qt::white;
  bool ShowGrid() const { return showGrid_; }
  void SetShowGrid(bool on);
  bool ShowMargin() const { return showMargin_; }
  void SetShowMargin(bool on);
  int HMargin = 0, VMargin = 0;
  int GridXSize = 150, GridYSize = 112;
  int XCellsCount() const;
  int YCellsCount() const;
  // Set while the owner rebuilds the drawing: nothing is painted.
  bool PaintLocked = false;

  // Cells and labels shown on this container, labels in painting order (last on top).
  const std::vector<TAA_CellObject*>& Cells() const { return cells_; }
  const std::vector<TAA_Label*>& Labels() const;
  void BringToFront(TAA_Label* label);
  // Repaints the area of an item (with its frame); an empty rect repaints everything. Held
  // back while the manager lays out all cells, which repaints once at the end.
  void Invalidate(const QRect& area);
  bool BulkUpdate = false;

  // Paints the container and its items on a device scale times the screen's; clip (in
  // container pixels, empty: all) limits the items painted.
  void Render(QPainter& painter, double scale, const TAA_RenderOptions& options, const QRect& clip = {});
  // The topmost shown label / cell under a container point.
  TAA_Label* LabelAt(const QPoint& pos) const;
  TAA_CellObject* CellAt(const QPoint& pos) const;
  // The scroll area showing this container, if any.
  QScrollArea* ScrollBox() const;
  // The part of the container visible in its scroll area (the whole container without one).
  QRect VisibleArea() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class TAA_CellObject;
  friend class TAA_Label;
  friend class TAA_DrawingManager;
  void addCell(TAA_CellObject* cell);
  void removeCell(TAA_CellObject* cell);
  void addLabel(TAA_Label* label);
  void removeLabel(TAA_Label* label);
  void paintLeaderLines(QPainter& p);

  int kind_;
  TAA_DrawingManager* manager_ = nullptr;
  bool showGrid_ = true, showMargin_ = true;
  std::vector<TAA_CellObject*> cells_;
  // Labels in no order, each knowing its slot; their stacking order is their z number,
  // and the ordered list is rebuilt when needed (bringing to front must stay cheap when a
  // relayout does it for thousands of labels).
  std::vector<TAA_Label*> labels_;
  mutable std::vector<TAA_Label*> ordered_;
  mutable bool orderDirty_ = false;
  qint64 zCounter_ = 0;
  // Mouse state: a pressed label, or a cell that may start a drag.
  TAA_Label* pressedLabel_ = nullptr;
  TAA_CellObject* pressedCell_ = nullptr;
  QPoint pressPos_;
  Qt::MouseButtons held_;
};

// The palette bar: ten cells wide at creation, one row high.
class TAA_DrawingBar : public TAA_DrawingContainer {
 public:
  explicit TAA_DrawingBar(QWidget* parent = nullptr);
};

// The sheet: 3600 x 2688 pixels (24 x 24 cells) at creation.
class TAA_Drawing : public TAA_DrawingContainer {
 public:
  explicit TAA_Drawing(QWidget* parent = nullptr);
};

// The in-place editor of a label: prefix, a multi-line edit holding the value, suffix.
// A child of the label's container, shown while the label is edited.
class TAA_LabelEditor : public QFrame {
 public:
  TAA_LabelEditor(TAA_Label* label, TAA_DrawingContainer* container);
  ~TAA_LabelEditor() override;
  QPlainTextEdit* Edit() const { return edit_; }
  QLabel* PrefixLabel() const { return prefix_; }
  QLabel* SuffixLabel() const { return suffix_; }
  TAA_Label* Label() const { return label_; }
  void Detach() { label_ = nullptr; }
  bool Modified() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void grow();
  TAA_Label* label_;
  QLabel* prefix_;
  QPlainTextEdit* edit_;
  QLabel* suffix_;
  bool closing_ = false;
};
