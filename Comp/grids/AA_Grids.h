// The owner-drawn cell grid under the data grid: fixed and scrolling rows and columns, extents,
// lines, selection, keyboard and mouse input, scroll bars and the in-place cell editor.
// Column and row indexes are grid indexes (fixed cells included) throughout.
#pragma once

#include "Comp/AA_ScrollStyle.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QFlags>
#include <QPoint>
#include <QRect>

#include <functional>
#include <stdexcept>
#include <vector>

class QPainter;
class TInplaceEdit;

class EInvalidGridOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bit n of the option set is flag n.
enum TGridOption : unsigned {
  ShowFixedVertLines = 1u << 0,
  ShowFixedHorzLines = 1u << 1,
  ShowVertLines = 1u << 2,
  ShowHorzLines = 1u << 3,
  RangeSelect = 1u << 4,
  DrawFocusSelected = 1u << 5,
  RowSizing = 1u << 6,
  ColSizing = 1u << 7,
  RowMoving = 1u << 8,
  ColMoving = 1u << 9,
  Editing = 1u << 10,
  TabsMove = 1u << 11,
  RowSelect = 1u << 12,
  AlwaysShowEditor = 1u << 13,
  ThumbTracking = 1u << 14,
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

enum TGridDrawStateFlag : unsigned { gdSelected = 1u << 0, gdFocused = 1u << 1, gdFixed = 1u << 2 };
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

enum class TGridState { Normal, Selecting, RowSizing, ColSizing, RowMoving, ColMoving };
enum class TBorderStyle { bsNone, bsSingle };
enum class TEditStyle { Simple, Ellipsis, PickList };

struct TGridCoord {
  int X = 0;  // column
  int Y = 0;  // row
  friend bool operator==(TGridCoord a, TGridCoord b) { return a.X == b.X && a.Y == b.Y; }
};

// A selection or range of cells, inclusive corners.
struct TGridRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Contains(int col, int row) const { return col >= Left && col <= Right && row >= Top && row <= Bottom; }
};

// sender, from index, to index: the moved-column and moved-row notifications of derived grids.
using TMovedEvent = std::function<void(QObject* sender, int fromIndex, int toIndex)>;

class TAA_CustomGrid;

// The control Tab (or Shift+Tab) reaches after a view, passing over the view's own parts (its
// cell editor, its fields): what Ctrl+Tab gives the keyboard to when it leaves the view.
QWidget* ControlPastView(QWidget* view, bool forward);

// One axis of the layout, computed on demand and never stored.
struct TGridAxisDrawInfo {
  int EffectiveLineWidth = 0;
  int FixedBoundary = 0;        // pixel end of the fixed cells
  int GridBoundary = 0;         // pixel end of the last cell shown
  int GridExtent = 0;           // client width or height
  int LastFullVisibleCell = 0;  // last fully visible cell
  int FullVisBoundary = 0;      // pixel end of the last fully visible cell
  int FixedCellCount = 0;
  int FirstGridCell = 0;  // the top-left cell on this axis
  int GridCellCount = 0;
  const TAA_CustomGrid* Grid = nullptr;
  bool Columns = true;
  int Extent(int index) const;  // column width or row height
};
struct TGridDrawInfo {
  TGridAxisDrawInfo Horz, Vert;
};

// What GetSizingState reports for a pointer position.
struct TGridSizing {
  TGridState State = TGridState::Normal;
  int Index = 0;   // the column or row whose far edge is dragged
  int Pos = 0;     // x or y of the dragged edge
  int Offset = 0;  // pointer minus edge
};

// Colours and alignment the editor takes from its cell.
struct TCellColours {
  QColor Background;
  QColor Font;
  Qt::Alignment Alignment = Qt::AlignHCenter;
};

class TAA_CustomGrid : public QAbstractScrollArea {
  Q_OBJECT
  friend class TInplaceEdit;
  friend class TInplaceEditList;

 public:
  explicit TAA_CustomGrid(QWidget* parent = nullptr, bool isDataGrid = false);
  ~TAA_CustomGrid() override;

  bool IsDataGrid() const { return isDataGrid_; }

  // Counts and extents.
  int ColumnCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  void SetColumnCount(int value);
  void SetRowCount(int value);
  int FixedColumnCount() const { return fixedCols_; }
  int FixedRowCount() const { return fixedRows_; }
  void SetFixedColumnCount(int value);
  void SetFixedRowCount(int value);
  int DefaultColumnWidth() const { return defaultColWidth_; }
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultColumnWidth(int value);
  void SetDefaultRowHeight(int value);
  int GetColumnWidth(int col) const;
  int GetRowHeight(int row) const;
  bool GetColumnTabStop(int col) const;
  void SetColumnWidth(int col, int value);
  void SetRowHeight(int row, int value);
  void SetColumnTabStop(int col, bool value);
  // The extent lists as a form description stores them: empty when not saved or never changed.
  std::vector<int> StoredColWidths() const;
  std::vector<int> StoredRowHeights() const;
  bool SaveCellExtents() const { return saveCellExtents_; }
  void SetSaveCellExtents(bool value) { saveCellExtents_ = value; }

  // Looks and options.
  int GridLineWidth() const { return gridLineWidth_; }
  void SetGridLineWidth(int value);
  QColor Color() const;
  void SetColor(const QColor& value);
  QColor FixedColor() const { return fixedColor_; }
  void SetFixedColor(const QColor& value);
  TGridOptions GridOptions() const { return options_; }
  void SetGridOptions(TGridOptions value);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool value) { defaultDrawing_ = value; }
  bool VirtualView() const { return virtualView_; }
  void SetVirtualView(bool value) { virtualView_ = value; }
  TGridState GridState() const { return gridState_; }

  // Current cell, selection, scrolling.
  int CurrentColumn() const { return current_.X; }
  int CurrentRow() const { return current_.Y; }
  TGridCoord Anchor() const { return anchor_; }
  void SetCurrentColumn(int col);
  void SetCurrentRow(int row);
  void MoveCurrentCell(int col, int row, bool moveAnchor, bool show);
  TGridRect Selection() const;
  void SetSelection(TGridRect value);  // anchor at the top-left corner, current cell at the bottom-right
  int LeftColumn() const { return topLeft_.X; }
  int TopRow() const { return topLeft_.Y; }
  void SetLeftColumn(int col);
  void ScrollToRow(int row);
  int ColumnOffset() const { return colOffset_; }
  int GetVisibleRowCount() const;
  int GetVisibleColumnCount() const;

  // Geometry (client coordinates of the viewport).
  QRect GetCellBounds(int col, int row) const;
  QRect GetRangeRect(int left, int top, int right, int bottom) const;
  TGridCoord CellAtPoint(int x, int y) const;
  bool IsSizingHotSpot(int x, int y) const;
  TGridDrawInfo ComputeLayout() const;
  TGridDrawInfo ComputeFixedLayout() const;  // as if the top-left were the first scrolling cell

  // Repainting.
  void RepaintCell(int col, int row);
  void RepaintColumn(int col);
  void RepaintRow(int row);

  // The in-place editor.
  bool EditorMode() const { return editorMode_; }
  void SetEditing(bool on);
  void ShowEditor();
  void HideEditor();
  void UpdateEditor();
  void ResetEditorCell();
  TInplaceEdit* Editor() const { return editor_; }
  TGridCoord EditorCell() const { return editorCell_; }
  bool CanModify() const { return canModify_; }
  // The user may type in some of its cells (a window holding it takes the keyboard for them).
  virtual bool TakesTyping() const;

  // Events of the grid (pages bind them).
  std::function<void(QObject*)> OnClick;
  std::function<void(QObject*)> OnDblClick;
  std::function<void(QObject*, int& key, Qt::KeyboardModifiers)> OnKeyDown;
  std::function<void(QObject*, QChar& key)> OnKeyPress;
  // sender, wheel delta (positive up), modifiers, position; returns true when handled.
  std::function<bool(QObject*, int delta, Qt::KeyboardModifiers, QPoint)> OnMouseWheel;

  // Input entry points (the Qt handlers translate into these; derived grids extend them).
  virtual void KeyDown(int& key, Qt::KeyboardModifiers shift);
  virtual void KeyPress(QChar& key);
  virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool doubleClick);
  virtual void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
  virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  // Returns whether the wheel was handled (the base always handles it).
  virtual bool DoMouseWheel(int delta, Qt::KeyboardModifiers shift, QPoint pos);

  QSize sizeHint() const override;

 signals:
  void Click();
  void DblClick();

 protected:
  // Whole notches of 120 units in the wheel's turns so far; a touchpad's small steps add up to
  // one, and a turn the other way drops what was short of a notch. Negative: down.
  int TakeWheelNotches(int delta);
  // The grid or its in-place editor holds the focus.
  bool IsActiveControl() const;
  // Sizing zone under the pointer (column edges in the fixed rows, row edges in the fixed columns).
  virtual TGridSizing GetSizingState(QPoint pos, const TGridDrawInfo& info) const;
  // The in-place editor, created on first need (the base makes a TInplaceEditList).
  virtual TInplaceEdit* CreateCellEditor();
  // Editing on, RowSelect off, editor mode on, and AlwaysShowEditor or the grid holds the focus.
  virtual bool CanShowEditor() const;
  // Draws a cell's content; with default drawing the cell is already filled and the painter holds
  // the grid's font and the text colour. The state never holds gdFocused.
  virtual void DrawCellContent(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) {}
  virtual bool CanSelectCell(int col, int row) { return true; }  // may refuse a move
  virtual void RemoveColumn(int col);  // moved to the end, then the count lowered
  virtual void RemoveRow(int row);
  // Inserts (count > 0) or deletes (count < 0) columns or rows at an index.
  virtual void AdjustCount(bool columns, int index, int count);
  // The editor's questions and answers about the current cell.
  virtual bool AcceptsEditKey(QChar key) { return true; }
  virtual bool AcceptsGridKey(int key, Qt::KeyboardModifiers shift) { return true; }
  virtual bool CanModifyCell() { return canModify_; }
  virtual QString GetCellEditText(int col, int row) { return {}; }
  virtual void SetCellEditText(int col, int row, const QString& text) {}  // every change, at once
  virtual int GetEditMaxLength() { return 0; }  // -1: the cell may not be modified
  virtual QString GetCellEditMask(int col, int row) { return {}; }  // a QLineEdit input mask
  virtual TEditStyle GetCellEditStyle(int col, int row) { return TEditStyle::Simple; }
  // Notifications after a move, a count change, a scroll, an extent change.
  virtual void ColumnMovedHook(int fromIndex, int toIndex) {}
  virtual void RowMovedHook(int fromIndex, int toIndex) {}
  virtual void CountsChanged() {}
  virtual void TopLeftMoved(TGridCoord oldTopLeft);  // the base moves the editor along
  virtual void AutoScrollStep(QPoint pos);            // a timer tick of a selecting drag outside
  virtual void ColumnWidthsChanged();                 // the base updates bars and editor, repaints
  virtual void RowHeightsChanged();
  // Column and row drags may be vetoed or redirected at their start, at each drop place, at the end.
  virtual bool CanStartColumnDrag(int& origin, QPoint pos) { return true; }
  virtual bool CanStartRowDrag(int& origin, QPoint pos) { return true; }
  virtual bool CanDropColumn(int origin, int& destination) { return true; }
  virtual bool CanDropRow(int origin, int& destination) { return true; }
  virtual bool CanEndColumnDrag(int& origin, int& destination, QPoint pos) { return true; }
  virtual bool CanEndRowDrag(int& origin, int& destination, QPoint pos) { return true; }

  // Where the data grid's settings act on the base; the base answers as a plain grid does.
  virtual bool IsColumnHidden(int col) const { return false; }  // width reads -GridLineWidth
  virtual QColor LineColor() const;                             // scrolling-area lines
  virtual QColor FixedLineColor() const;                        // fixed-area lines
  virtual TCellColours EditorCellColours() const;
  virtual bool AutoDropDownWanted() const { return false; }  // drop the list when the editor shows
  virtual void EditorUpdated() {}                            // after UpdateEditor
  virtual void EditorClearKey() {}  // Delete or Backspace without Ctrl in the editor
  virtual bool EditorEnterActsAsTab() const { return false; }
  virtual bool EditorPointToComma() const { return false; }
  virtual bool WantsTabKey() const;  // Tab moves between cells instead of leaving the grid
  virtual void DoClick();
  virtual void DoDblClick();
  // A key typed between two presses makes the second a click of its own, however soon it comes:
  // the user typed into the cell in between, so the presses are no double click.
  bool keyedSinceRelease_ = false;
  bool pressAfterKeys_ = false;
  // A double click on the current cell of a grid that has no handler of its own edits the cell at
  // the end of its text.
  void EditAfterDoubleClick(int x, int y);

  // A scroll-bar action (QAbstractSlider::SliderAction; SliderNoAction: the thumb was released).
  // The data grid drives its vertical bar by records here.
  virtual void ScrollBarAction(Qt::Orientation bar, int action);
  void ModifyScrollBar(Qt::Orientation bar, int action, int thumb);

  // Moves a column or row with its extents; hooks run as a drag's release runs them.
  void MoveColumn(int fromIndex, int toIndex);
  void MoveRow(int fromIndex, int toIndex);
  void FocusCell(int col, int row, bool moveAnchor);
  void MoveLine(bool columns, int fromIndex, int toIndex);
  void UpdateScrollBars();
  int CellOrigin(bool columns, int index) const;  // client x or y of a shown cell, else INT_MIN
  void InvalidateGrid() { viewport()->update(); }
  QRect ClientRect() const { return viewport()->rect(); }
  int ClientWidth() const { return viewport()->width(); }
  int ClientHeight() const { return viewport()->height(); }

  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override {}

 private:
  void Paint(QPainter& painter, const QRect& clip);
  void DrawLines(QPainter& painter, const TGridDrawInfo& info, int firstCol, int lastCol, int firstRow,
                 int lastRow, bool fixedCols, bool fixedRows);
  void DrawCells(QPainter& painter, const QRect& clip, const TGridDrawInfo& info, int firstCol, int lastCol,
                 int firstRow, int lastRow, bool fixedCols, bool fixedRows, const QColor& colour,
                 TGridDrawState baseState);
  void CalcAxis(TGridAxisDrawInfo& axis, int clientExtent) const;
  int MaxTopLeft(const TGridAxisDrawInfo& axis) const;
  TGridCoord CalcMaxTopLeft(const TGridDrawInfo& info) const;
  void MoveTopLeft(int col, int row);
  void ClampInView(TGridCoord cell);
  void InvalidateSelectionChange(TGridRect oldSel, TGridCoord oldCur);
  void InvalidateRange(TGridRect range);
  void ChangeCounts(int cols, int rows);
  void ResizeExtents(std::vector<int>& list, bool& exists, int newCount, int def);
  bool StoreExtent(std::vector<int>& list, bool& exists, int count, int def, int index, int value);
  int ScrollBarPos(Qt::Orientation bar) const;
  void StartTimer();
  void StopTimer();
  void EndState();
  int PageRows(const TGridDrawInfo& info) const;
  void ShowDragLine();
  void UpdateMoveTarget(QPoint pos);
  void FocusLeft();
  void StoreEditorText();
  void HideEdit();  // stores the text and hides the editor's window; editor mode stays
  void LoadEditor();
  bool OneColumnScroll() const { return colCount_ == 1; }
  void ScrollOneColumn(int offset);

  bool isDataGrid_;
  int colCount_ = 5, rowCount_ = 5;
  int fixedCols_ = 1, fixedRows_ = 1;
  int defaultColWidth_ = 64, defaultRowHeight_ = 24;
  std::vector<int> colWidths_, rowHeights_;
  std::vector<char> tabStops_;
  bool hasColWidths_ = false, hasRowHeights_ = false, hasTabStops_ = false;
  TGridCoord current_, anchor_, topLeft_;
  int gridLineWidth_ = 1;
  QColor fixedColor_;
  TGridOptions options_;
  TScrollStyle scrollBars_ = TScrollStyle::ssBoth;
  TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
  bool defaultDrawing_ = true;
  bool editorMode_ = false;
  bool canModify_ = true;
  bool saveCellExtents_ = true;
  bool virtualView_ = false;
  TGridState gridState_ = TGridState::Normal;
  TGridSizing sizing_;
  int moveIndex_ = 0, movePos_ = 0, dropIndex_ = 0;
  bool dragLineShown_ = false;
  QPoint hitTest_;
  TInplaceEdit* editor_ = nullptr;
  TGridCoord editorCell_{-1, -1};
  int colOffset_ = 0;
  qint64 lastLeftPress_ = 0;
  QBasicTimer timer_;
  bool inScrollUpdate_ = false;
  int wheelRest_ = 0;
};

// One cell's extent on this axis.
inline int TGridAxisDrawInfo::Extent(int index) const {
  return Columns ? Grid->GetColumnWidth(index) : Grid->GetRowHeight(index);
}
