// Grid model, layout, painting and the driving of the cell editor; input is in AA_GridInput.cpp.
#include "Comp/grids/AA_Grids.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>

#include <algorithm>
#include <climits>

#include "Comp/grids/AA_GridEditors.h"

namespace {

const char* const kIndexOutOfRange = "Grid index out of range";
const char* const kTooManyDeleted = "Too many rows or columns deleted";
const char* const kTooLarge = "Grid too large for operation";
// Both ChangeCounts and AdjustCount refuse a count that reaches this value, so the largest count
// that passes is 134217725.
constexpr int kMaxCount = 134217726;

const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);

}  // namespace

TAA_CustomGrid::TAA_CustomGrid(QWidget* parent, bool isDataGrid)
    : QAbstractScrollArea(parent), isDataGrid_(isDataGrid) {
  options_ = ShowFixedVertLines | ShowFixedHorzLines | ShowVertLines | ShowHorzLines | RangeSelect;
  // All three cells start at the first cell that is neither a fixed column nor a fixed row.
  // ChangeCounts and the fixed-count setters keep them out of the fixed area as well.
  current_ = anchor_ = topLeft_ = {fixedCols_, fixedRows_};
  fixedColor_ = palette().color(QPalette::Button);
  QPalette pal = viewport()->palette();
  pal.setColor(QPalette::Base, palette().color(QPalette::Base));
  viewport()->setPalette(pal);
  // With this attribute Qt does not clear the background before a paint event. Paint therefore has
  // to cover the lines, the cells and the room beyond the last cell itself, or old pixels would
  // stay.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::StyledPanel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
    QScrollBar* bar = o == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    // The bar has nothing to scroll until UpdateScrollBars gives it a range. Releasing the slider
    // is passed on as SliderNoAction, so ScrollBarAction handles both signals.
    bar->setRange(0, 0);
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, o](int action) { ScrollBarAction(o, action); });
    connect(bar, &QAbstractSlider::sliderReleased, this,
            [this, o] { ScrollBarAction(o, QAbstractSlider::SliderNoAction); });
  }
  resize(colCount_ * defaultColWidth_, rowCount_ * defaultRowHeight_);
}

TAA_CustomGrid::~TAA_CustomGrid() = default;

QSize TAA_CustomGrid::sizeHint() const { return {colCount_ * defaultColWidth_, rowCount_ * defaultRowHeight_}; }

// ---------------------------------------------------------------------------------------------
// Extents and counts

int TAA_CustomGrid::GetColumnWidth(int col) const {
  // Without a list, or with an index outside it, the default width answers instead of an
  // exception. The setters are stricter and throw on a bad index.
  if (!hasColWidths_ || col < 0 || col >= int(colWidths_.size())) return defaultColWidth_;
  // A hidden column gives back minus the line width so that width plus line comes to zero: with a
  // line of 1 it is -1 + 1 = 0. The layout loops add exactly that sum, so the column takes no room
  // and leaves no stray line.
  if (IsColumnHidden(col)) return -gridLineWidth_;
  return colWidths_[col];
}

int TAA_CustomGrid::GetRowHeight(int row) const {
  if (!hasRowHeights_ || row < 0 || row >= int(rowHeights_.size())) return defaultRowHeight_;
  return rowHeights_[row];
}

bool TAA_CustomGrid::GetColumnTabStop(int col) const {
  if (!hasTabStops_ || col < 0 || col >= int(tabStops_.size())) return true;
  return tabStops_[col] != 0;
}

// Creates the list on the first change; reports whether the value changed.
bool TAA_CustomGrid::StoreExtent(std::vector<int>& list, bool& exists, int count, int def, int index, int value) {
  // Until the first change no list exists and all lookups use the default. Filling the new list
  // with that same default leaves the other cells' extents as they were.
  if (!exists) {
    list.assign(count, def);
    exists = true;
  }
  if (index < 0 || index >= count) throw EInvalidGridOperation(kIndexOutOfRange);
  // False tells the setter that nothing changed, which spares it the scroll bar, editor and
  // repaint work.
  if (list[index] == value) return false;
  list[index] = value;
  return true;
}

void TAA_CustomGrid::SetColumnWidth(int col, int value) {
  if (StoreExtent(colWidths_, hasColWidths_, colCount_, defaultColWidth_, col, value)) ColumnWidthsChanged();
}

void TAA_CustomGrid::SetRowHeight(int row, int value) {
  if (StoreExtent(rowHeights_, hasRowHeights_, rowCount_, defaultRowHeight_, row, value)) RowHeightsChanged();
}

void TAA_CustomGrid::SetColumnTabStop(int col, bool value) {
  if (!hasTabStops_) {
    tabStops_.assign(colCount_, 1);
    hasTabStops_ = true;
  }
  if (col < 0 || col >= colCount_) throw EInvalidGridOperation(kIndexOutOfRange);
  tabStops_[col] = value ? 1 : 0;
}

// An empty result means there is nothing to store: either the extents are not to be saved, or no
// column was ever given a width of its own.
std::vector<int> TAA_CustomGrid::StoredColWidths() const {
  return saveCellExtents_ && hasColWidths_ ? colWidths_ : std::vector<int>{};
}
std::vector<int> TAA_CustomGrid::StoredRowHeights() const {
  return saveCellExtents_ && hasRowHeights_ ? rowHeights_ : std::vector<int>{};
}

void TAA_CustomGrid::SetDefaultColumnWidth(int value) {
  // Individual widths are dropped, so every column takes the new default. The list comes back with
  // the next SetColumnWidth.
  if (hasColWidths_) {
    colWidths_.clear();
    hasColWidths_ = false;
  }
  defaultColWidth_ = value;
  ColumnWidthsChanged();
  InvalidateGrid();
}

void TAA_CustomGrid::SetDefaultRowHeight(int value) {
  if (hasRowHeights_) {
    rowHeights_.clear();
    hasRowHeights_ = false;
  }
  defaultRowHeight_ = value;
  RowHeightsChanged();
  InvalidateGrid();
}

void TAA_CustomGrid::ColumnWidthsChanged() {
  UpdateScrollBars();
  UpdateEditor();
  InvalidateGrid();
}

void TAA_CustomGrid::RowHeightsChanged() {
  UpdateScrollBars();
  UpdateEditor();
  InvalidateGrid();
}

void TAA_CustomGrid::ResizeExtents(std::vector<int>& list, bool& exists, int newCount, int def) {
  // A list that does not exist stays that way, since the default already covers any count. Cells
  // added at the end get the default, and surplus ones are cut off the end.
  if (exists) list.resize(newCount, def);
}

void TAA_CustomGrid::SetColumnCount(int value) {
  if (value <= 0) value = 1;
  if (value == colCount_) return;
  // At least one scrolling column must remain. With 3 fixed columns, a new count of 2 lowers the
  // fixed count to 1. This comes before ChangeCounts because the clamps there use fixedCols_ as
  // their lower limit.
  if (fixedCols_ >= value) fixedCols_ = value - 1;
  ChangeCounts(value, rowCount_);
}

void TAA_CustomGrid::SetRowCount(int value) {
  if (value <= 0) value = 1;
  if (value == rowCount_) return;
  if (fixedRows_ >= value) fixedRows_ = value - 1;
  ChangeCounts(colCount_, value);
}

// Resizes the extent lists and keeps the current cell, anchor and top-left inside the grid. On a
// failure the old counts come back and the failure goes on.
void TAA_CustomGrid::ChangeCounts(int cols, int rows) {
  // These copies serve the catch block. The size check sits inside the try too, so a refused count
  // takes the same way back as a later failure.
  const int oldCols = colCount_, oldRows = rowCount_;
  const TGridCoord oldTopLeft = topLeft_;
  try {
    if (cols >= kMaxCount || rows >= kMaxCount) throw EInvalidGridOperation(kTooLarge);
    // This has to be measured while the old counts still hold, because the repaint below compares
    // the old grid edge with the new one.
    const TGridDrawInfo before = ComputeLayout();
    ResizeExtents(colWidths_, hasColWidths_, cols, defaultColWidth_);
    ResizeExtents(rowHeights_, hasRowHeights_, rows, defaultRowHeight_);
    if (hasTabStops_) tabStops_.resize(cols, 1);
    colCount_ = cols;
    rowCount_ = rows;
    // std::clamp needs its lower limit not to exceed the upper one, so the fixed count must
    // already be below the new count here. SetColumnCount and SetRowCount see to that before they
    // call.
    topLeft_.X = std::clamp(topLeft_.X, fixedCols_, cols - 1);
    topLeft_.Y = std::clamp(topLeft_.Y, fixedRows_, rows - 1);
    anchor_.X = std::clamp(anchor_.X, fixedCols_, cols - 1);
    anchor_.Y = std::clamp(anchor_.Y, fixedRows_, rows - 1);
    // The current cell goes through MoveCurrentCell rather than a plain assignment, and only when
    // it lies outside the new bounds. The new counts are already set, so the move works on the
    // resized grid.
    if (current_.X > cols - 1 || current_.Y > rows - 1 || current_.X < fixedCols_ || current_.Y < fixedRows_)
      MoveCurrentCell(std::clamp(current_.X, fixedCols_, cols - 1), std::clamp(current_.Y, fixedRows_, rows - 1),
                      true, true);
    if (virtualView_ || !(topLeft_ == oldTopLeft)) {
      InvalidateGrid();
    } else {
      // Only the strips that became visible.
      const TGridDrawInfo after = ComputeLayout();
      if (after.Horz.GridBoundary != before.Horz.GridBoundary) {
        // The smaller edge serves growth and shrinkage alike. Going from 300 to 365, or from 365
        // back to 300, repaints from x = 300 to the right side: new columns appear in the first
        // case, and old ones are painted over in the second.
        const int x = std::min(after.Horz.GridBoundary, before.Horz.GridBoundary);
        viewport()->update(QRect(x, 0, ClientWidth() - x, ClientHeight()));
      }
      if (after.Vert.GridBoundary != before.Vert.GridBoundary) {
        const int y = std::min(after.Vert.GridBoundary, before.Vert.GridBoundary);
        viewport()->update(QRect(0, y, ClientWidth(), ClientHeight() - y));
      }
    }
    UpdateScrollBars();
    CountsChanged();
  } catch (...) {
    // The counts return first, then each list is cut or padded to fit them. Padding uses defaults,
    // so this restores lengths but not contents; AdjustCount puts the contents back itself.
    colCount_ = oldCols;
    rowCount_ = oldRows;
    ResizeExtents(colWidths_, hasColWidths_, oldCols, defaultColWidth_);
    ResizeExtents(rowHeights_, hasRowHeights_, oldRows, defaultRowHeight_);
    if (hasTabStops_) tabStops_.resize(oldCols, 1);
    topLeft_ = oldTopLeft;
    // The current cell and anchor may already have moved, so they are only held below the old
    // counts, not set back to their earlier places.
    current_.X = std::min(current_.X, oldCols - 1);
    current_.Y = std::min(current_.Y, oldRows - 1);
    anchor_.X = std::min(anchor_.X, oldCols - 1);
    anchor_.Y = std::min(anchor_.Y, oldRows - 1);
    UpdateScrollBars();
    InvalidateGrid();
    throw;
  }
}

void TAA_CustomGrid::AdjustCount(bool columns, int index, int count) {
  const int oldCount = columns ? colCount_ : rowCount_;
  // A positive count inserts before index, and a negative one deletes that many cells starting at
  // index. An index equal to the old count is allowed, which appends.
  const int newCount = oldCount + count;
  if (newCount < 0) throw EInvalidGridOperation(kTooManyDeleted);
  if (index < 0 || index > oldCount) throw EInvalidGridOperation(kIndexOutOfRange);
  if (newCount >= kMaxCount) throw EInvalidGridOperation(kTooLarge);
  // index - count is the end of the deleted run. With 10 rows, deleting 2 at index 8 ends at 10
  // and passes; at index 9 it would end at 11 and is refused before the erase could run past the
  // list.
  if (count < 0 && index - count > oldCount) throw EInvalidGridOperation(kIndexOutOfRange);
  // The lists shift; ChangeCounts then settles the count (and undoes everything on failure).
  auto shift = [&](std::vector<int>& list, bool exists, int def) {
    // A missing list needs no shifting because all its cells have the default. For an existing
    // one, the copy taken before the change is what the catch block below puts back.
    if (!exists) return std::vector<int>{};
    std::vector<int> old = list;
    if (count > 0)
      list.insert(list.begin() + index, count, def);
    else
      list.erase(list.begin() + index, list.begin() + index - count);
    return old;
  };
  std::vector<int> oldExtents, oldTabs;
  if (columns) {
    oldExtents = shift(colWidths_, hasColWidths_, defaultColWidth_);
    if (hasTabStops_) {
      // Tab stops have their own element type, so the lambda cannot handle them. They shift the
      // same way, and inserted columns start out as tab stops.
      oldTabs.assign(tabStops_.begin(), tabStops_.end());
      if (count > 0)
        tabStops_.insert(tabStops_.begin() + index, count, 1);
      else
        tabStops_.erase(tabStops_.begin() + index, tabStops_.begin() + index - count);
    }
  } else {
    oldExtents = shift(rowHeights_, hasRowHeights_, defaultRowHeight_);
  }
  // The lists already have the new length; ChangeCounts resizes against the counts.
  int& cur = columns ? current_.X : current_.Y;
  // References let the code below serve both axes; writing through cur and anc changes current_
  // and anchor_ directly.
  int& anc = columns ? anchor_.X : anchor_.Y;
  const int oldCur = cur, oldAnc = anc;
  auto follow = [&](int& v) {
    // The cell keeps its content when others before it come or go. Deleting 2 at index 3 turns 7
    // into 5. A cell inside the deleted run, such as 4, would become 2 and is held at 3, where the
    // next surviving cell now stands. Cells before index stay put.
    if (v >= index) v = std::max(index, v + count);
  };
  follow(cur);
  follow(anc);
  try {
    if (columns)
      ChangeCounts(std::max(1, newCount), rowCount_);
    else
      ChangeCounts(colCount_, std::max(1, newCount));
  } catch (...) {
    // ChangeCounts has by now restored the counts and list lengths, but the lists still hold
    // shifted values and the cells shifted positions. Both are put back from the copies before the
    // failure goes on.
    cur = oldCur;
    anc = oldAnc;
    if (columns) {
      if (hasColWidths_) colWidths_ = oldExtents;
      if (hasTabStops_) tabStops_.assign(oldTabs.begin(), oldTabs.end());
    } else if (hasRowHeights_) {
      rowHeights_ = oldExtents;
    }
    throw;
  }
  // ChangeCounts may repaint just the strip at the grid's edge, yet an insertion or deletion in
  // the middle also shifts the cells before that strip.
  InvalidateGrid();
}

void TAA_CustomGrid::RemoveColumn(int col) {
  // SetColumnCount cuts from the end, so the column must be moved there first. In a grid with one
  // column the count of 0 is raised back to 1, and the column stays.
  MoveColumn(col, colCount_ - 1);
  SetColumnCount(colCount_ - 1);
}

void TAA_CustomGrid::RemoveRow(int row) {
  MoveRow(row, rowCount_ - 1);
  SetRowCount(rowCount_ - 1);
}

void TAA_CustomGrid::SetFixedColumnCount(int value) {
  if (value < 0) throw EInvalidGridOperation(kIndexOutOfRange);
  // One scrolling column has to remain, since the first cell after the fixed ones becomes the
  // current cell, the anchor and the top-left just below.
  if (value >= colCount_) throw EInvalidGridOperation("Fixed column count must be less than column count");
  fixedCols_ = value;
  current_ = anchor_ = topLeft_ = {fixedCols_, fixedRows_};
  UpdateScrollBars();
  InvalidateGrid();
}

void TAA_CustomGrid::SetFixedRowCount(int value) {
  if (value < 0) throw EInvalidGridOperation(kIndexOutOfRange);
  if (value >= rowCount_) throw EInvalidGridOperation("Fixed row count must be less than row count");
  fixedRows_ = value;
  current_ = anchor_ = topLeft_ = {fixedCols_, fixedRows_};
  UpdateScrollBars();
  InvalidateGrid();
}

// ---------------------------------------------------------------------------------------------
// Looks and options

void TAA_CustomGrid::SetGridLineWidth(int value) {
  if (value == gridLineWidth_) return;
  gridLineWidth_ = value;
  // The line width is part of the room each cell takes, so the scroll ranges change with it.
  UpdateScrollBars();
  InvalidateGrid();
}

// The background colour has no field of its own; it lives in the Base role of the viewport's
// palette, where SetColor writes it.
QColor TAA_CustomGrid::Color() const { return viewport()->palette().color(QPalette::Base); }

void TAA_CustomGrid::SetColor(const QColor& value) {
  QPalette pal = viewport()->palette();
  pal.setColor(QPalette::Base, value);
  viewport()->setPalette(pal);
  InvalidateGrid();
}

void TAA_CustomGrid::SetFixedColor(const QColor& value) {
  fixedColor_ = value;
  InvalidateGrid();
}

// Lines are silver unless the background is silver itself, where they would vanish; grey takes
// over then.
QColor TAA_CustomGrid::LineColor() const { return Color() == kSilver ? kGrey : kSilver; }
QColor TAA_CustomGrid::FixedLineColor() const { return Qt::black; }

void TAA_CustomGrid::SetGridOptions(TGridOptions value) {
  // Row selection and a permanently shown editor exclude each other, and row selection wins. This
  // comes before the comparison, so a request that differs only by the dropped flag counts as no
  // change.
  if (value & RowSelect) value &= ~TGridOptions(AlwaysShowEditor);
  if (value == options_) return;
  options_ = value;
  if (!editorMode_) {
    if (options_ & AlwaysShowEditor)
      ShowEditor();
    else
      HideEditor();
  }
  if (options_ & RowSelect) MoveCurrentCell(current_.X, current_.Y, true, false);
  UpdateScrollBars();
  InvalidateGrid();
}

void TAA_CustomGrid::SetScrollBars(TScrollStyle value) {
  scrollBars_ = value;
  const bool h = value == TScrollStyle::ssHorizontal || value == TScrollStyle::ssBoth;
  const bool v = value == TScrollStyle::ssVertical || value == TScrollStyle::ssBoth;
  setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  UpdateScrollBars();
}

void TAA_CustomGrid::SetBorderStyle(TBorderStyle value) {
  borderStyle_ = value;
  setFrameShape(value == TBorderStyle::bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
}

// ---------------------------------------------------------------------------------------------
// Layout

void TAA_CustomGrid::CalcAxis(TGridAxisDrawInfo& a, int clientExtent) const {
  a.GridExtent = clientExtent;
  // The walk starts left of the client area when a single column scrolls by pixels, so the fixed
  // columns shift by colOffset_ as well. The boundaries below are all measured from this start.
  int pos = (a.Columns && OneColumnScroll()) ? -colOffset_ : 0;
  for (int i = 0; i < a.FixedCellCount; ++i) pos += std::max(0, a.Extent(i) + a.EffectiveLineWidth);
  a.FixedBoundary = pos;
  a.GridBoundary = pos;
  a.FullVisBoundary = pos;
  // The first scrolling cell counts as fully visible even if it is cut, so the visible counts
  // derived from this come to at least 1.
  a.LastFullVisibleCell = a.FirstGridCell;
  for (int i = a.FirstGridCell; i < a.GridCellCount; ++i) {
    const int extent = a.Extent(i);
    const int next = pos + std::max(0, extent + a.EffectiveLineWidth);
    // The line after the cell is left out of the test, so a cell whose line alone is cut still
    // counts as whole. With a client width of 200, FixedBoundary 65 and cells of 64 plus a line of
    // 1, cells start at 65, 130 and 195. The third would end at 259, so FullVisBoundary stays 195
    // and GridBoundary becomes 200.
    if (pos + std::max(0, extent) > clientExtent) {  // this cell is cut by the client edge
      a.GridBoundary = clientExtent;
      return;
    }
    pos = next;
    a.LastFullVisibleCell = i;
    a.FullVisBoundary = pos;
    a.GridBoundary = std::min(pos, clientExtent);
  }
}

static TGridDrawInfo MakeInfo(const TAA_CustomGrid* g, TGridCoord topLeft) {
  TGridDrawInfo info;
  const TGridOptions o = g->GridOptions();
  info.Horz.Grid = info.Vert.Grid = g;
  info.Horz.Columns = true;
  info.Vert.Columns = false;
  // Room for the line is kept in both areas as soon as one of them shows it, so fixed and
  // scrolling cells stay aligned. Paint fills a line that is not shown with the area's colour.
  info.Horz.EffectiveLineWidth = (o & (ShowFixedVertLines | ShowVertLines)) ? g->GridLineWidth() : 0;
  info.Vert.EffectiveLineWidth = (o & (ShowFixedHorzLines | ShowHorzLines)) ? g->GridLineWidth() : 0;
  info.Horz.FixedCellCount = g->FixedColumnCount();
  info.Vert.FixedCellCount = g->FixedRowCount();
  info.Horz.FirstGridCell = topLeft.X;
  info.Vert.FirstGridCell = topLeft.Y;
  info.Horz.GridCellCount = g->ColumnCount();
  info.Vert.GridCellCount = g->RowCount();
  return info;
}

TGridDrawInfo TAA_CustomGrid::ComputeLayout() const {
  TGridDrawInfo info = MakeInfo(this, topLeft_);
  CalcAxis(info.Horz, ClientWidth());
  CalcAxis(info.Vert, ClientHeight());
  return info;
}

TGridDrawInfo TAA_CustomGrid::ComputeFixedLayout() const {
  // This is the layout as if the grid were scrolled back to its first scrolling cell, whatever
  // topLeft_ holds.
  TGridDrawInfo info = MakeInfo(this, {fixedCols_, fixedRows_});
  CalcAxis(info.Horz, ClientWidth());
  CalcAxis(info.Vert, ClientHeight());
  return info;
}

// The largest first scrolling cell that still fills the client area on one axis.
int TAA_CustomGrid::MaxTopLeft(const TGridAxisDrawInfo& a) const {
  const int avail = a.GridExtent - a.FixedBoundary;
  int i = a.GridCellCount - 1;
  // The count runs backwards from the last cell, which is taken even if it alone is wider than the
  // room.
  int used = std::max(0, a.Extent(i) + a.EffectiveLineWidth);
  while (i > a.FixedCellCount) {
    const int more = std::max(0, a.Extent(i - 1) + a.EffectiveLineWidth);
    // The extra line width allows the last cell's line to fall outside. With 10 cells of 64 plus 1
    // and 194 pixels of room, the sums are 65, 130 and 195, which still passes against 195; 260
    // stops the loop and the result is 7.
    if (used + more > avail + a.EffectiveLineWidth) break;
    used += more;
    --i;
  }
  return std::max(i, a.FixedCellCount);
}

TGridCoord TAA_CustomGrid::CalcMaxTopLeft(const TGridDrawInfo& info) const {
  return {MaxTopLeft(info.Horz), MaxTopLeft(info.Vert)};
}

int TAA_CustomGrid::GetVisibleColumnCount() const {
  const TGridDrawInfo info = ComputeLayout();
  return info.Horz.LastFullVisibleCell - info.Horz.FirstGridCell + 1;
}

int TAA_CustomGrid::GetVisibleRowCount() const {
  const TGridDrawInfo info = ComputeLayout();
  return info.Vert.LastFullVisibleCell - info.Vert.FirstGridCell + 1;
}

// Start of a cell on one axis, or INT_MIN when it is not shown.
static int CellStart(const TGridAxisDrawInfo& a, int index) {
  // INT_MIN marks a cell that is not shown, because 0 is a valid start and a negative one can
  // occur when colOffset_ shifts the columns.
  if (index < 0 || index >= a.GridCellCount) return INT_MIN;
  if (index < a.FixedCellCount) {
    int pos = a.FixedBoundary;
    // Fixed cells are reached backwards from FixedBoundary, which already contains the shift by
    // colOffset_.
    for (int i = a.FixedCellCount - 1; i >= index; --i) pos -= std::max(0, a.Extent(i) + a.EffectiveLineWidth);
    return pos;
  }
  if (index < a.FirstGridCell) return INT_MIN;
  int pos = a.FixedBoundary;
  for (int i = a.FirstGridCell; i < index; ++i) {
    pos += std::max(0, a.Extent(i) + a.EffectiveLineWidth);
    if (pos >= a.GridExtent) return INT_MIN;
  }
  return pos < a.GridExtent ? pos : INT_MIN;
}

int TAA_CustomGrid::CellOrigin(bool columns, int index) const {
  const TGridDrawInfo info = ComputeLayout();
  return CellStart(columns ? info.Horz : info.Vert, index);
}

QRect TAA_CustomGrid::GetCellBounds(int col, int row) const {
  const TGridDrawInfo info = ComputeLayout();
  const int x = CellStart(info.Horz, col), y = CellStart(info.Vert, row);
  if (x == INT_MIN || y == INT_MIN) return {};
  const int w = GetColumnWidth(col), h = GetRowHeight(row);
  // Hidden columns have zero or negative widths and give an empty rectangle, which callers such as
  // RepaintCell take as nothing to do.
  if (w <= 0 || h <= 0) return {};
  return QRect(x, y, w, h);
}

QRect TAA_CustomGrid::GetRangeRect(int left, int top, int right, int bottom) const {
  const TGridDrawInfo info = ComputeLayout();
  auto span = [](const TGridAxisDrawInfo& a, int first, int last, int& start, int& end) {
    first = std::max(first, 0);
    // A range starting in the scrolled-out part begins at the first shown cell.
    if (first >= a.FixedCellCount && first < a.FirstGridCell) first = a.FirstGridCell;
    if (last >= a.FixedCellCount && last < a.FirstGridCell) return false;
    start = CellStart(a, first);
    if (start == INT_MIN) return false;
    int pos = start;
    for (int i = first; i <= last && i < a.GridCellCount && pos < a.GridExtent; ++i) {
      // A range that begins among the fixed cells jumps over the scrolled-out ones. With 2 fixed
      // cells and the first shown cell 5, the range 0 to 6 adds up cells 0, 1, 5 and 6. The jump
      // cannot pass last, because a last cell in the scrolled-out part has already returned false.
      if (i == a.FixedCellCount && i < a.FirstGridCell) i = a.FirstGridCell;
      pos += std::max(0, a.Extent(i) + a.EffectiveLineWidth);
    }
    // The line after the last cell is not part of the range, and the end stops at the client edge.
    end = std::min(pos - a.EffectiveLineWidth, a.GridExtent);
    return end > start;
  };
  int x0, x1, y0, y1;
  if (!span(info.Horz, left, right, x0, x1) || !span(info.Vert, top, bottom, y0, y1)) return {};
  // QRect built from two points includes both corners, while x1 and y1 lie one pixel past the end.
  return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

TGridCoord TAA_CustomGrid::CellAtPoint(int x, int y) const {
  const TGridDrawInfo info = ComputeLayout();
  auto find = [](const TGridAxisDrawInfo& a, int p) {
    if (p < 0 || p >= a.GridExtent) return -1;
    int pos = a.FixedBoundary;
    if (p < a.FixedBoundary) {
      pos = CellStart(a, 0);
      for (int i = 0; i < a.FixedCellCount; ++i) {
        pos += std::max(0, a.Extent(i) + a.EffectiveLineWidth);
        if (p < pos) return i;
      }
      return -1;
    }
    for (int i = a.FirstGridCell; i < a.GridCellCount; ++i) {
      pos += std::max(0, a.Extent(i) + a.EffectiveLineWidth);
      if (p < pos) return i;
      if (pos >= a.GridExtent) break;
    }
    return -1;
  };
  const int c = find(info.Horz, x), r = find(info.Vert, y);
  // A miss on either axis gives -1 for both, so callers do not get a half-valid cell.
  if (c < 0 || r < 0) return {-1, -1};
  return {c, r};
}

// ---------------------------------------------------------------------------------------------
// Painting

namespace {

// The cells of one axis that a paint touches: index, start and extent.
struct AxisCell {
  int index, start, extent;
};

void VisibleCells(const TGridAxisDrawInfo& a, bool fixed, std::vector<AxisCell>& out) {
  out.clear();
  if (fixed) {
    int pos = CellStart(a, 0);
    for (int i = 0; i < a.FixedCellCount; ++i) {
      const int e = a.Extent(i);
      // Hidden cells are listed too, with their zero or negative extent; the painting loops have
      // to skip them.
      out.push_back({i, pos, e});
      pos += std::max(0, e + a.EffectiveLineWidth);
    }
    return;
  }
  int pos = a.FixedBoundary;
  // The cell cut by the client edge is still included, since the test looks at where a cell
  // starts.
  for (int i = a.FirstGridCell; i < a.GridCellCount && pos < a.GridExtent; ++i) {
    const int e = a.Extent(i);
    out.push_back({i, pos, e});
    pos += std::max(0, e + a.EffectiveLineWidth);
  }
}

int AreaEnd(const std::vector<AxisCell>& cells, int lineWidth) {
  if (cells.empty()) return 0;
  const AxisCell& last = cells.back();
  return last.start + std::max(0, last.extent + lineWidth);
}

// A raised inner edge on the chosen sides.
void RaisedEdge(QPainter& p, const QRect& r, bool left, bool top, bool right, bool bottom, const QPalette& pal) {
  const QColor light = pal.color(QPalette::Light), shadow = pal.color(QPalette::Mid);
  if (right) p.fillRect(QRect(r.right(), r.top(), 1, r.height()), shadow);
  if (bottom) p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), shadow);
  // The light strokes stop one pixel short where a shadow side meets them, so the shadow keeps
  // those corners.
  if (left) p.fillRect(QRect(r.left(), r.top(), 1, r.height() - (bottom ? 1 : 0)), light);
  if (top) p.fillRect(QRect(r.left(), r.top(), r.width() - (right ? 1 : 0), 1), light);
}

}  // namespace

void TAA_CustomGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  Paint(painter, event->rect());
}

void TAA_CustomGrid::Paint(QPainter& painter, const QRect& clip) {
  const TGridDrawInfo info = ComputeLayout();
  std::vector<AxisCell> fixedCols, scrollCols, fixedRows, scrollRows;
  VisibleCells(info.Horz, true, fixedCols);
  VisibleCells(info.Horz, false, scrollCols);
  VisibleCells(info.Vert, true, fixedRows);
  VisibleCells(info.Vert, false, scrollRows);
  const int hw = info.Horz.EffectiveLineWidth, vw = info.Vert.EffectiveLineWidth;

  // Lines: each area's lines in one call, as filled strokes so that a wide line covers exactly
  // the pixels after its cell's far edge.
  struct Area {
    const std::vector<AxisCell>& cols;
    const std::vector<AxisCell>& rows;
    bool fixed;
    bool fixedCols, fixedRows;
  };
  // The grid is painted as four areas, and only the one that scrolls both ways uses the normal
  // line options and background. The others count as fixed.
  const Area areas[] = {{fixedCols, fixedRows, true, true, true},
                        {scrollCols, fixedRows, true, false, true},
                        {fixedCols, scrollRows, true, true, false},
                        {scrollCols, scrollRows, false, false, false}};
  std::vector<QRect> strokes;
  strokes.reserve(std::max(scrollCols.size(), scrollRows.size()) + fixedCols.size() + fixedRows.size() + 3);
  painter.setPen(Qt::NoPen);
  for (const Area& a : areas) {
    if (a.cols.empty() || a.rows.empty()) continue;
    const int x0 = a.cols.front().start, x1 = AreaEnd(a.cols, hw);
    const int y0 = a.rows.front().start, y1 = AreaEnd(a.rows, vw);
    if (hw > 0) {
      strokes.clear();
      // A cell whose extent and line cancel out gets no stroke: a hidden column of -1 with a line
      // of 1 fails -1 > -1. A cell of extent 0 still gets its line.
      for (const AxisCell& c : a.cols)
        if (c.extent > -hw) strokes.emplace_back(c.start + std::max(0, c.extent), y0, hw, y1 - y0);
      const bool on = a.fixed ? bool(options_ & ShowFixedVertLines) : bool(options_ & ShowVertLines);
      // A line that is switched off is still filled, in the area's own colour, because the cells
      // painted later do not cover its pixels.
      painter.setBrush(a.fixed ? (on ? FixedLineColor() : fixedColor_) : (on ? LineColor() : Color()));
      painter.drawRects(strokes.data(), int(strokes.size()));
    }
    if (vw > 0) {
      strokes.clear();
      for (const AxisCell& r : a.rows)
        if (r.extent > -vw) strokes.emplace_back(x0, r.start + std::max(0, r.extent), x1 - x0, vw);
      const bool on = a.fixed ? bool(options_ & ShowFixedHorzLines) : bool(options_ & ShowHorzLines);
      painter.setBrush(a.fixed ? (on ? FixedLineColor() : fixedColor_) : (on ? LineColor() : Color()));
      painter.drawRects(strokes.data(), int(strokes.size()));
    }
  }
  painter.setBrush(Qt::NoBrush);

  // Cells.
  const TGridRect sel = Selection();
  const QPalette pal = palette();
  const bool edge3d = options_ & (ShowFixedVertLines | ShowFixedHorzLines);
  for (const Area& a : areas) {
    const QColor areaColour = a.fixed ? fixedColor_ : Color();
    for (const AxisCell& r : a.rows) {
      if (r.extent <= 0) continue;
      // QRect::bottom() is the last row inside the clip, hence the + 1. Testing the row first
      // saves going through its columns when it lies outside the clip.
      if (r.start >= clip.bottom() + 1 || r.start + r.extent <= clip.top()) continue;
      for (const AxisCell& c : a.cols) {
        if (c.extent <= 0) continue;
        QRect rect(c.start, r.start, c.extent, r.extent);
        if (!rect.intersects(clip)) continue;
        TGridDrawState state = a.fixed ? TGridDrawState(gdFixed) : TGridDrawState();
        if (sel.Contains(c.index, r.index)) state |= gdSelected;
        if (defaultDrawing_) {
          painter.setFont(font());
          const bool selected = state & gdSelected;
          painter.fillRect(rect, selected ? pal.color(QPalette::Highlight) : areaColour);
          painter.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        }
        // Whatever DrawCellContent does to the painter is undone afterwards, so one cell's font,
        // pen or clipping cannot leak into the next.
        painter.save();
        DrawCellContent(painter, c.index, r.index, rect, state);
        painter.restore();
        if (defaultDrawing_ && (state & gdFixed) && edge3d) {
          const bool v = options_ & ShowFixedVertLines, h = options_ & ShowFixedHorzLines;
          // All four sides; the far side takes in the room of a line that is not drawn.
          QRect e = rect;
          if (!v) e.setRight(e.right() + hw);
          if (!h) e.setBottom(e.bottom() + vw);
          RaisedEdge(painter, e, true, true, true, true, pal);
        }
      }
    }
  }

  // The strips of a centred editor show its cell's colour.
  if (editor_ && editor_->isVisible() && editorCell_.X >= 0) {
    const QRect cell = GetCellBounds(editorCell_.X, editorCell_.Y);
    if (!cell.isEmpty()) painter.fillRect(cell, editor_->GetCellColours().Background);
  }

  if (hasFocus() && (options_ & RowSelect) && defaultDrawing_) {
    const QRect r = GetRangeRect(sel.Left, sel.Top, sel.Right, sel.Bottom);
    if (!r.isEmpty()) {
      QPen pen(pal.color(QPalette::Text), 1, Qt::DotLine);
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      // With a pen of width 1, drawRect covers one pixel more than the rectangle's width and
      // height, so the frame is shrunk to stay inside the range.
      painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
  }

  // Right of and below the last cell.
  const int right = std::max(AreaEnd(scrollCols, hw), AreaEnd(fixedCols, hw));
  const int bottom = std::max(AreaEnd(scrollRows, vw), AreaEnd(fixedRows, vw));
  // The right strip takes the full height, and the strip below then reaches only as far as right,
  // so the corner is not filled twice.
  if (right < ClientWidth()) painter.fillRect(QRect(right, 0, ClientWidth() - right, ClientHeight()), Color());
  if (bottom < ClientHeight())
    painter.fillRect(QRect(0, bottom, std::min(right, ClientWidth()), ClientHeight() - bottom), Color());

  // The line that follows a sizing or moving drag.
  if (dragLineShown_) {
    const bool sizing = gridState_ == TGridState::ColSizing || gridState_ == TGridState::RowSizing;
    const bool vertical = gridState_ == TGridState::ColSizing || gridState_ == TGridState::ColMoving;
    QPen pen(Qt::black, sizing ? 1 : 5, Qt::DotLine, Qt::FlatCap);
    painter.setPen(pen);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // Sizing and moving keep their positions in different fields. The value is an x coordinate for
    // column drags and a y coordinate for row drags.
    const int p = sizing ? sizing_.Pos : movePos_;
    if (vertical)
      painter.drawLine(p, 0, p, ClientHeight());
    else
      painter.drawLine(0, p, ClientWidth(), p);
  }
}

void TAA_CustomGrid::RepaintCell(int col, int row) {
  const QRect r = GetCellBounds(col, row);
  if (!r.isEmpty()) viewport()->update(r);
}

void TAA_CustomGrid::RepaintColumn(int col) {
  const QRect r = GetRangeRect(col, 0, col, rowCount_ - 1);
  if (!r.isEmpty()) viewport()->update(r);
}

void TAA_CustomGrid::RepaintRow(int row) {
  const QRect r = GetRangeRect(0, row, colCount_ - 1, row);
  if (!r.isEmpty()) viewport()->update(r);
}

void TAA_CustomGrid::InvalidateRange(TGridRect range) {
  const QRect r = GetRangeRect(range.Left, range.Top, range.Right, range.Bottom);
  // The line after the last cell belongs to the range's look too.
  if (!r.isEmpty()) viewport()->update(r.adjusted(-1, -1, gridLineWidth_ + 1, gridLineWidth_ + 1));
}

// ---------------------------------------------------------------------------------------------
// The cell editor

TInplaceEdit* TAA_CustomGrid::CreateCellEditor() { return new TInplaceEditList(this); }

bool TAA_CustomGrid::IsActiveControl() const {
  // Qt's window-level focusWidget also names the widget that last had the focus while the window
  // is inactive, so the grid can stay the active control then. A focused child, such as the cell
  // editor, counts as the grid.
  const QWidget* f = window()->focusWidget();
  if (!f) f = QApplication::focusWidget();
  return f == this || (f && isAncestorOf(f));
}

bool TAA_CustomGrid::TakesTyping() const { return (options_ & Editing) && !(options_ & RowSelect); }

bool TAA_CustomGrid::CanShowEditor() const {
  return (options_ & Editing) && !(options_ & RowSelect) && editorMode_ &&
         ((options_ & AlwaysShowEditor) || IsActiveControl());
}

TCellColours TAA_CustomGrid::EditorCellColours() const {
  return {Color(), palette().color(QPalette::Text), Qt::AlignHCenter};
}

void TAA_CustomGrid::LoadEditor() {
  editorCell_ = current_;
  // The editor must exist before this is called. A maximum length of -1 marks the cell as one that
  // can't be modified.
  editor_->LoadCellValue();
  canModify_ = GetEditMaxLength() != -1;
}

void TAA_CustomGrid::StoreEditorText() {
  // The text goes to editorCell_, not current_, since the current cell may already have moved on.
  // An editorCell_ of -1 means there is nothing to store.
  if (editor_ && editorCell_.X >= 0) SetCellEditText(editorCell_.X, editorCell_.Y, editor_->text());
}

void TAA_CustomGrid::UpdateEditor() {
  if (!CanShowEditor()) {
    // A current cell that takes no editor (a check box, a read-only column): the editor of the
    // cell left goes away with its text stored, else a click on that cell lands in the stale
    // editor and its keys are refused as the current cell's.
    if (editor_ && editor_->isVisible() && !(current_ == editorCell_)) HideEdit();
    return;
  }
  if (!editor_) {
    editor_ = CreateCellEditor();
    LoadEditor();
  } else if (!(current_ == editorCell_)) {
    // HideEdit stores the text of the cell being left, so it has to run before LoadEditor points
    // the editor at the new cell and replaces that text.
    HideEdit();
    LoadEditor();
  }
  // Storing and loading call out to other code, so the condition is tested again before the editor
  // is placed.
  if (CanShowEditor()) editor_->PlaceEditor(GetCellBounds(current_.X, current_.Y), true);
  EditorUpdated();
}

void TAA_CustomGrid::ShowEditor() {
  // The mode has to be set first, because CanShowEditor tests it and UpdateEditor would otherwise
  // not show anything.
  editorMode_ = true;
  UpdateEditor();
  if (AutoDropDownWanted() && CanShowEditor() && editor_ && editor_->isVisible()) {
    auto* list = qobject_cast<TInplaceEditList*>(editor_);
    if (list && !list->ListVisible()) list->DropDown();
  }
}

void TAA_CustomGrid::HideEditor() {
  editorMode_ = false;
  HideEdit();
}

void TAA_CustomGrid::HideEdit() {
  if (!editor_) return;
  // The editor forgets its cell and goes away even when storing the text fails.
  auto forget = qScopeGuard([this] {
    editorCell_ = {-1, -1};
    editor_->HideEditorWindow();
  });
  // editorCell_ must still name the cell at this point, as StoreEditorText writes to it; the guard
  // clears it only on the way out.
  StoreEditorText();
}

void TAA_CustomGrid::ResetEditorCell() {
  // Clearing the cell first makes the typed text be dropped rather than stored. If the editor may
  // be shown, UpdateEditor sees a mismatch, HideEdit finds no cell to store to, and LoadEditor
  // reads the current value again.
  editorCell_ = {-1, -1};
  UpdateEditor();
}

void TAA_CustomGrid::SetEditing(bool on) {
  if (on) {
    ShowEditor();
    // editor_ can still be null here, as ShowEditor creates no editor when CanShowEditor refuses.
    if (editor_) editor_->CollapseSelection();
  } else {
    HideEditor();
  }
}

void TAA_CustomGrid::TopLeftMoved(TGridCoord) {
  // Scrolling changes only where the editor sits, so it is placed again without storing or
  // reloading its text.
  if (editorMode_ && editor_ && CanShowEditor() && editorCell_.X >= 0)
    editor_->PlaceEditor(GetCellBounds(current_.X, current_.Y), false);
}

// moc's code for the classes of AA_Grids.h, compiled in this unit rather than a unit of its own.
#include "moc_AA_Grids.cpp"
