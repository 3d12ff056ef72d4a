// The header-control record grid: the records of a data set as a vertical list of equal panels
// (cards) under an optional stack of header controls whose sections can be bound to the panel's
// controls. Only the current record's panel is a real window holding the data controls; every
// other record is painted by making its row the data link's active record for a moment and
// rendering the panel as a copy.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/data/TDataSource.h"

class QHeaderView;
class QPainter;
class QScrollBar;
class QStandardItemModel;
class TDbHdrCtrlGrid;
class TdhcgHeader;
class TdhcgHeaders;

// A control that cannot be painted as a copy was put on the grid's panel.
class EInvalidOperation : public std::runtime_error {
 public:
  explicit EInvalidOperation(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

enum TDbHdrCtrlGridBorder { gbNone, gbRaised, gbSingle };

class TdhcgSection {
 public:
  explicit TdhcgSection(TdhcgHeader* header);
  TdhcgHeader* Header() const { return header_; }
  int Index() const;
  QString Text() const { return text_; }
  void SetText(const QString& text);
  int Width() const { return width_; }
  void SetWidth(int width);
  int Left() const;  // sum of the widths before it
  QWidget* Control() const { return control_; }
  void SetControl(QWidget* control);
  int LeftMargin() const { return leftMargin_; }
  void SetLeftMargin(int margin);  // -1 and above
  int RightMargin() const { return rightMargin_; }
  void SetRightMargin(int margin);  // -1 and above
  // An owner-drawn section is painted by its header's OnDrawSection (or filled plainly).
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool on);
  // The bound control's name, a blank and the text in parentheses; else the text.
  QString DisplayName() const;
  void RepositionControl();

 private:
  friend class TdhcgHeader;
  TdhcgHeader* header_;
  QString text_;
  int width_ = 50;
  QPointer<QWidget> control_;
  int leftMargin_ = -1;
  int rightMargin_ = 0;
  bool ownerDraw_ = false;
};

class TdhcgHeader {
 public:
  TdhcgHeader(TdhcgHeaders* headers, TDbHdrCtrlGrid* grid);
  ~TdhcgHeader();
  TdhcgHeaders* Headers() const { return headers_; }
  QHeaderView* HeaderControl() const { return control_; }
  int SectionCount() const { return int(sections_.size()); }
  TdhcgSection* Section(int index) const { return sections_.at(index).get(); }
  TdhcgSection* AddSection();
  void DeleteSection(int index);
  int IndexOf(const TdhcgSection* section) const;
  // The header control takes the item's values (all sections when none is given), the bound
  // controls from that section on are repositioned and the grid's layout recomputed.
  void Update(TdhcgSection* section = nullptr);

  // Draws an owner-drawn section on Canvas().
  std::function<void(QHeaderView*, TdhcgSection*, const QRect&, bool pressed)> OnDrawSection;
  QPainter* Canvas() const { return canvas_; }

 private:
  TdhcgHeaders* headers_;
  TDbHdrCtrlGrid* grid_;
  QHeaderView* control_;
  QStandardItemModel* model_;
  std::vector<std::unique_ptr<TdhcgSection>> sections_;
  bool updating_ = false;
  QPainter* canvas_ = nullptr;
  friend class THeaderControl;
};

class TdhcgHeaders {
 public:
  explicit TdhcgHeaders(TDbHdrCtrlGrid* grid) : grid_(grid) {}
  ~TdhcgHeaders();
  TDbHdrCtrlGrid* Grid() const { return grid_; }
  int Count() const { return int(items_.size()); }
  TdhcgHeader* Items(int index) const { return items_.at(index).get(); }
  TdhcgHeader* Add();  // with one section
  void Delete(int index);
  void Clear();
  int DefaultLeftMargin() const { return defaultLeftMargin_; }
  void SetDefaultLeftMargin(int margin);  // 0 and above; applied to every section
  int DefaultRightMargin() const { return defaultRightMargin_; }
  void SetDefaultRightMargin(int margin);
  // The section a control is bound to, if any.
  TdhcgSection* SectionOf(const QWidget* control) const;

 private:
  TDbHdrCtrlGrid* grid_;
  std::vector<std::unique_ptr<TdhcgHeader>> items_;
  int defaultLeftMargin_ = -1;
  int defaultRightMargin_ = 0;
};

// The one real panel: it holds the data controls and sits on the current record's slot.
class TDbHdrCtrlPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TDbHdrCtrlPanel(TDbHdrCtrlGrid* grid);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  TDbHdrCtrlGrid* grid_;
};

class TDbHdrCtrlGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TDbHdrCtrlGrid(QWidget* parent = nullptr);
  ~TDbHdrCtrlGrid() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  TdhcgHeaders* Headers() const { return headers_.get(); }
  int PanelHeight() const { return panelHeight_; }
  void SetPanelHeight(int height);  // 1..65535
  TDbHdrCtrlGridBorder PanelBorder() const { return panelBorder_; }
  void SetPanelBorder(TDbHdrCtrlGridBorder border);
  bool AllowInsert() const { return allowInsert_; }
  void SetAllowInsert(bool on) { allowInsert_ = on; }
  bool AllowDelete() const { return allowDelete_; }
  void SetAllowDelete(bool on) { allowDelete_ = on; }
  bool ShowFocus() const { return showFocus_; }
  void SetShowFocus(bool on);
  QColor SelectedColor() const { return selectedColorSet_ ? selectedColor_ : color_; }
  void SetSelectedColor(const QColor& color);
  bool BorderSingle() const { return borderSingle_; }
  void SetBorderSingle(bool single);
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);

  // Run-time state.
  TDbHdrCtrlPanel* Panel() const { return panel_; }
  int PanelCount() const { return panelCount_; }
  int PanelWidth() const { return panelWidth_; }
  int HeaderHeight() const { return headerHeight_; }
  int PanelIndex() const { return currentIndex_; }
  int RecordCount() const { return recordCount_; }
  int HorizontalOffset() const { return hOffset_; }
  // The canvas OnPaintPanel handlers draw on (valid only while they run).
  QPainter* Canvas() const { return canvas_; }
  QScrollBar* VerticalScrollBar() const { return vbar_; }
  QScrollBar* HorizontalScrollBar() const { return hbar_; }
  TDataLink* DataLink() const;
  // The slot of a buffer row, in the grid's coordinates.
  QRect SlotRect(int row) const;
  // The client area (inside the border, beside the scroll bars).
  QRect ClientRect() const;
  bool WantsVerticalBar() const;

  // Puts a control on the panel: it must be paintable as a copy; its data link takes the
  // grid's data source and keeps it fixed.
  void InsertControl(QWidget* control);
  // Takes a control off the panel, releasing its data link and any section bound to it.
  void RemoveControl(QWidget* control);
  // The panel's controls that can take the focus by Tab, in tab order.
  QList<QWidget*> TabOrderList() const;

  // Moves the data set by distance; keepPanels moves it in two steps so the panels stay put.
  void MoveRecord(int distance, bool keepPanels);
  void Relayout();
  void RecordChanged(bool repaint = true);
  void UpdateHeaderLayout();
  // Draws a slot's background and frame.
  void DrawPanelFrame(QPainter& p, const QRect& rect, bool selected) const;

  std::function<void(TDbHdrCtrlGrid*, int index)> OnPaintPanel;
  std::function<void(TDbHdrCtrlGrid*, TdhcgHeader*, TdhcgSection*)> OnHeaderResize, OnHeaderClick;
  std::function<void(QObject* sender)> OnClick, OnDblClick;
  std::function<void(QObject* sender, QKeyEvent* event)> OnKeyDown;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  friend class TDbHdrCtrlPanel;
  friend class TdhcgHeader;
  class Link;
  void BindControls(QWidget* root, TDataSource* source);
  void WatchKeys(QWidget* control);
  // The key actions; true when the key was one of them.
  bool DoKey(QKeyEvent* event, bool fromControl, QWidget* control);
  void ToggleEditing();
  void CancelRecord();
  void FocusFirstControl();
  void LeavePanelByTab(bool forward);
  void SelectNextPanelControl(bool forward);
  void VerticalAction(int action);
  void HorizontalScrolled(int value);
  void PlaceContent();
  void UpdateScrollBars();
  int SlotAt(const QPoint& pos) const;
  void PaintCopy(QPainter& p, int row);

  std::unique_ptr<Link> link_;
  std::unique_ptr<TdhcgHeaders> headers_;
  TDbHdrCtrlPanel* panel_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  QPainter* canvas_ = nullptr;
  int panelHeight_ = 25;
  TDbHdrCtrlGridBorder panelBorder_ = gbSingle;
  bool allowInsert_ = true;
  bool allowDelete_ = true;
  bool showFocus_ = true;
  QColor selectedColor_;
  bool selectedColorSet_ = false;
  bool borderSingle_ = true;
  QColor color_;
  int panelCount_ = 1;
  int panelWidth_ = 300;
  int headerHeight_ = 0;
  int currentIndex_ = 0;
  int recordCount_ = 0;
  int hOffset_ = 0;
  int paintingRow_ = -1;  // the buffer row painted as a copy, -1 for the real panel
  bool focused_ = false;
  bool selecting_ = false;  // a click moves the record: no refocusing
  bool movingFocus_ = false;  // the grid itself moves the focus between the panel's controls
  QPointer<QWidget> mouseTarget_;
};
