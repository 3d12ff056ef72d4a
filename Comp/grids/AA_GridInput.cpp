// Input side of the grid: moving the current cell, keys, mouse (selecting, sizing, moving),
// the wheel, the scroll bars and focus.
#include <QApplication>
#include <QDateTime>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

#include "Comp/grids/AA_GridEditors.h"
#include "Comp/grids/AA_Grids.h"

namespace {
// Interval of the timer that StartTimer starts. While a drag is held outside the scrolling cells,
// each tick scrolls or extends by one step.
constexpr int kAutoScrollMs = 60;
// The scroll bars run from 0 to this value however many lines the grid has: ScrollBarPos maps the
// top-left cell onto it and ModifyScrollBar maps it back. Only the single-column mode uses pixels
// instead.
constexpr int kScrollScale = 127;
constexpr int kSizingZone = 7;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Current cell and selection

TGridRect TAA_CustomGrid::Selection() const {
  return {std::min(current_.X, anchor_.X), std::min(current_.Y, anchor_.Y), std::max(current_.X, anchor_.X),
          std::max(current_.Y, anchor_.Y)};
}

// Left and Top become the anchor, Right and Bottom the current cell. The values are taken as they
// are: nothing here clamps them, asks CanSelectCell or scrolls, so the caller must pass cells that
// exist.
void TAA_CustomGrid::SetSelection(TGridRect value) {
  const TGridRect oldSel = Selection();
  const TGridCoord oldCur = current_;
  anchor_ = {value.Left, value.Top};
  current_ = {value.Right, value.Bottom};
  InvalidateSelectionChange(oldSel, oldCur);
}

// Call this after current_ and anchor_ have changed: the new range is read from them, while the
// old range must have been saved before. Both are repainted, since cells that left the selection
// must lose their highlight.
void TAA_CustomGrid::InvalidateSelectionChange(TGridRect oldSel, TGridCoord oldCur) {
  InvalidateRange(oldSel);
  InvalidateRange(Selection());
  InvalidateRange({oldCur.X, oldCur.Y, oldCur.X, oldCur.Y});
}

// A cell that CanSelectCell refuses leaves everything as it was, without an error. With moveAnchor
// false and RangeSelect on, the anchor stays and the selection stretches to the new cell; without
// RangeSelect the anchor follows in any case.
void TAA_CustomGrid::MoveCurrentCell(int col, int row, bool moveAnchor, bool show) {
  if (!CanSelectCell(col, row)) return;
  const TGridRect oldSel = Selection();
  const TGridCoord oldCur = current_;
  current_ = {col, row};
  if (!(options_ & AlwaysShowEditor)) HideEditor();
  if (moveAnchor || !(options_ & RangeSelect)) {
    anchor_ = current_;
    // A selected row is held as a range from its first data column to its last. With 1 fixed
    // column of 5, current_.X becomes 1 and anchor_.X becomes 4, whatever column was asked for.
    if (options_ & RowSelect) {
      anchor_.X = colCount_ - 1;
      current_.X = fixedCols_;
    }
  }
  if (show) ClampInView(current_);
  InvalidateSelectionChange(oldSel, oldCur);
}

// The common way for keys, the wheel and the row and column setters: the cell moves first, then
// the editor is brought up to date, then the click event is raised, so its handler already sees
// the new current cell.
void TAA_CustomGrid::FocusCell(int col, int row, bool moveAnchor) {
  MoveCurrentCell(col, row, moveAnchor, true);
  UpdateEditor();
  DoClick();
}

void TAA_CustomGrid::SetCurrentColumn(int col) {
  if (col == current_.X) return;
  // This admits fixed columns too, as it checks only that the column exists; whether the cell may
  // become current is left to CanSelectCell.
  if (col < 0 || col >= colCount_) throw EInvalidGridOperation("Grid index out of range");
  FocusCell(col, current_.Y, true);
}

void TAA_CustomGrid::SetCurrentRow(int row) {
  if (row == current_.Y) return;
  if (row < 0 || row >= rowCount_) throw EInvalidGridOperation("Grid index out of range");
  FocusCell(current_.X, row, true);
}

void TAA_CustomGrid::ScrollToRow(int row) {
  const TGridCoord max = CalcMaxTopLeft(ComputeLayout());
  // The clamp lets callers ask for one row past either end, as the drag timer does with topLeft_.Y
  // - 1 and + 1.
  MoveTopLeft(topLeft_.X, std::clamp(row, fixedRows_, max.Y));
}

void TAA_CustomGrid::SetLeftColumn(int col) {
  const TGridCoord max = CalcMaxTopLeft(ComputeLayout());
  MoveTopLeft(std::clamp(col, fixedCols_, max.X), topLeft_.Y);
}

// Scrolls just enough for a cell to be fully visible.
void TAA_CustomGrid::ClampInView(TGridCoord cell) {
  // A hidden grid whose viewport has no width yet gives no layout to scroll against.
  if (!isVisible() && viewport()->width() <= 0) return;
  const TGridDrawInfo info = ComputeLayout();
  const TGridCoord max = CalcMaxTopLeft(info);
  TGridCoord tl = topLeft_;
  // Finds the first scrolled line for one axis. Fixed cells are in view at any scroll position, a
  // cell before the first becomes the first, and a fully visible one changes nothing. Only a cell
  // past the visible end needs the walk below.
  auto axis = [](const TGridAxisDrawInfo& a, int index, int first) {
    if (index < a.FixedCellCount) return first;
    if (index < first) return index;
    if (index <= a.LastFullVisibleCell) return first;
    // Walk back from the cell while the cells still fit after the fixed ones.
    const int avail = a.GridExtent - a.FixedBoundary;
    // With 100 pixels available, cells of 20 and lines of 1, the cell at index 10 starts with 20
    // used; cells 9, 8 and 7 bring it to 41, 62 and 83, and the next would need 104, so 7 becomes
    // the first. A cell larger than the room stays first itself.
    int used = std::max(0, a.Extent(index));
    int i = index;
    while (i > a.FixedCellCount) {
      const int more = std::max(0, a.Extent(i - 1) + a.EffectiveLineWidth);
      if (used + a.EffectiveLineWidth + more > avail + a.EffectiveLineWidth) break;
      used += more;
      --i;
    }
    return i;
  };
  // The limit stops the view from scrolling past the last useful top-left. Taking the larger of
  // max and the present position keeps a view that already lies beyond it from jumping back here.
  tl.X = std::min(axis(info.Horz, cell.X, tl.X), std::max(max.X, tl.X));
  tl.Y = std::min(axis(info.Vert, cell.Y, tl.Y), std::max(max.Y, tl.Y));
  MoveTopLeft(tl.X, tl.Y);
}

// Does not check its arguments: callers clamp them first. UpdateScrollBars, called near the end,
// may call back in here with a corrected position; the comparison at the top ends that recursion.
void TAA_CustomGrid::MoveTopLeft(int col, int row) {
  if (col == topLeft_.X && row == topLeft_.Y) return;
  const TGridCoord old = topLeft_;
  // Taken before topLeft_ changes, because the areas scrolled below are those of the picture still
  // on the screen.
  const TGridDrawInfo before = ComputeLayout();
  topLeft_ = {col, row};
  // Scroll the pixels already drawn when only one axis moved by less than its scrolling area.
  auto distance = [this](bool columns, int from, int to) {
    long long d = 0;
    const int lw = columns ? ComputeLayout().Horz.EffectiveLineWidth : ComputeLayout().Vert.EffectiveLineWidth;
    const int lo = std::min(from, to), hi = std::max(from, to);
    // A long jump is not summed line by line. The huge distance returned exceeds the scrolling
    // area, which makes the caller repaint everything.
    if (hi - lo > 1000) return (long long)INT_MAX;
    for (int i = lo; i < hi; ++i)
      d += std::max(0, (columns ? GetColumnWidth(i) : GetRowHeight(i)) + lw);
    // Going forward moves the picture back: from row 3 to row 5, with rows of 20 and lines of 1,
    // the pixels shift by -42.
    return to > from ? -d : d;
  };
  const QRect client = ClientRect();
  if (old.X == col) {
    const long long dy = distance(false, old.Y, row);
    // The area starts below the fixed rows, which stay put, but spans the full width, since the
    // fixed columns travel up and down with their rows.
    const QRect area(0, before.Vert.FixedBoundary, client.width(), client.height() - before.Vert.FixedBoundary);
    // A visible drag line is part of the drawn pixels and would be carried along by the scroll, so
    // the grid is repainted instead.
    if (std::llabs(dy) < area.height() && !dragLineShown_)
      viewport()->scroll(0, int(dy), area);
    else
      InvalidateGrid();
  } else if (old.Y == row && !OneColumnScroll()) {
    const long long dx = distance(true, old.X, col);
    const QRect area(before.Horz.FixedBoundary, 0, client.width() - before.Horz.FixedBoundary, client.height());
    if (std::llabs(dx) < area.width() && !dragLineShown_)
      viewport()->scroll(int(dx), 0, area);
    else
      InvalidateGrid();
  } else {
    InvalidateGrid();
  }
  UpdateScrollBars();
  TopLeftMoved(old);
}

// ---------------------------------------------------------------------------------------------
// Keyboard

int TAA_CustomGrid::PageRows(const TGridDrawInfo& info) const {
  // One less than the number of fully visible rows, so that paging keeps a row in common: with
  // rows 1 to 10 in view the page is 9. A very low grid still moves by one.
  return std::max(1, info.Vert.LastFullVisibleCell - info.Vert.FirstGridCell);
}

// Works out a wished current cell and top-left from the key, clamps both and only then applies
// them, so the cases may overshoot freely. A key set to 0 means consumed, either by the OnKeyDown
// handler or by the grid itself.
void TAA_CustomGrid::KeyDown(int& key, Qt::KeyboardModifiers shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
  if (key == 0 || !AcceptsGridKey(key, shift)) return;
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  // The arrows are swapped before the switch, so that the cases below can treat right as the next
  // column in both layout directions.
  if (rightToLeft) {
    if (key == Qt::Key_Left)
      key = Qt::Key_Right;
    else if (key == Qt::Key_Right)
      key = Qt::Key_Left;
  }
  bool repaintWhole = false;
  const TGridDrawInfo info = ComputeLayout();
  const int pageRows = PageRows(info);
  const int pageCols = std::max(1, info.Horz.LastFullVisibleCell - info.Horz.FirstGridCell);
  const bool rowSelect = options_ & RowSelect;
  TGridCoord cur = current_, tl = topLeft_;
  bool handled = true;
  if (shift & Qt::ControlModifier) {
    switch (key) {
      // Ctrl with Up or Down scrolls the view by one row and leaves the current cell where it is.
      case Qt::Key_Up: --tl.Y; break;
      case Qt::Key_Down: ++tl.Y; break;
      case Qt::Key_Left:
        if (!rowSelect) {
          cur.X -= pageCols;
          tl.X -= pageCols;
        }
        break;
      case Qt::Key_Right:
        if (!rowSelect) {
          cur.X += pageCols;
          tl.X += pageCols;
        }
        break;
      case Qt::Key_PageUp: cur.Y = topLeft_.Y; break;
      case Qt::Key_PageDown: cur.Y = info.Vert.LastFullVisibleCell; break;
      case Qt::Key_Home:
        cur = {fixedCols_, fixedRows_};
        repaintWhole = rightToLeft;
        break;
      case Qt::Key_End:
        cur = {colCount_ - 1, rowCount_ - 1};
        repaintWhole = rightToLeft;
        break;
      default: handled = false;
    }
  } else {
    switch (key) {
      case Qt::Key_Up: --cur.Y; break;
      case Qt::Key_Down: ++cur.Y; break;
      // With whole rows selected there is no column to move to, so Left and Right step through the
      // rows.
      case Qt::Key_Left: rowSelect ? --cur.Y : --cur.X; break;
      case Qt::Key_Right: rowSelect ? ++cur.Y : ++cur.X; break;
      case Qt::Key_PageDown:
        // Cell and view move by the same amount, which keeps the current row at the same height on
        // the screen until an end is reached.
        cur.Y += pageRows;
        tl.Y += pageRows;
        break;
      case Qt::Key_PageUp:
        cur.Y -= pageRows;
        tl.Y -= pageRows;
        break;
      case Qt::Key_Home:
        if (rowSelect)
          cur.Y = fixedRows_;
        else
          cur.X = fixedCols_;
        break;
      case Qt::Key_End:
        if (rowSelect)
          cur.Y = rowCount_ - 1;
        else
          cur.X = colCount_ - 1;
        break;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        if (!(shift & Qt::AltModifier)) {
          const bool forward = key == Qt::Key_Tab && !(shift & Qt::ShiftModifier);
          // Steps on until a column with a tab stop is found, wrapping at the row ends and from
          // the last row to the first data row. With 1 fixed column of 4, Tab from column 3 goes
          // to column 1 of the next row. Coming round to the starting column also ends the loop,
          // so a grid without tab stops does not hang.
          do {
            if (forward) {
              if (++cur.X >= colCount_) {
                cur.X = fixedCols_;
                if (++cur.Y >= rowCount_) cur.Y = fixedRows_;
              }
            } else if (--cur.X < fixedCols_) {
              cur.X = colCount_ - 1;
              if (--cur.Y < fixedRows_) cur.Y = rowCount_ - 1;
            }
          } while (!GetColumnTabStop(cur.X) && cur.X != current_.X);
          shift &= ~Qt::ShiftModifier;  // Shift+Tab goes back; it does not extend the selection
        }
        break;
      case Qt::Key_F2:
        // Editor mode is switched on first, then the editor brought up to date; it may still not
        // exist afterwards, hence the test before the caret is put at the end.
        editorMode_ = true;
        UpdateEditor();
        if (editor_) editor_->CollapseSelection();
        break;
      default: handled = false;
    }
  }
  if (!handled) return;
  // Tells keyPressEvent that the key is used up, even when clamping leaves nothing to move, as
  // with Up in the first data row.
  key = 0;
  const TGridCoord max = CalcMaxTopLeft(info);
  // The inner maximum keeps the bounds in order, which std::clamp requires, when everything fits
  // and there is nowhere to scroll.
  tl.X = std::clamp(tl.X, fixedCols_, std::max(fixedCols_, max.X));
  tl.Y = std::clamp(tl.Y, fixedRows_, std::max(fixedRows_, max.Y));
  // These clamps need at least one column and one row that are not fixed; otherwise the lower
  // bound would exceed the upper.
  cur.X = std::clamp(cur.X, fixedCols_, colCount_ - 1);
  cur.Y = std::clamp(cur.Y, fixedRows_, rowCount_ - 1);
  // The view moves before the cell. FocusCell then scrolls further only if the new cell is still
  // not fully visible; in the other order a page move would lose its screen position.
  if (!(tl == topLeft_)) MoveTopLeft(tl.X, tl.Y);
  if (!(cur == current_)) FocusCell(cur.X, cur.Y, !(shift & Qt::ShiftModifier));
  if (repaintWhole) InvalidateGrid();
}

// The handler may replace the character or clear it; a null character on return means consumed.
// Enter toggles editing, except where the editor is permanently shown: there it passes through
// unchanged.
void TAA_CustomGrid::KeyPress(QChar& key) {
  if (OnKeyPress) OnKeyPress(this, key);
  if (key == QChar('\r') && !(options_ & AlwaysShowEditor)) {
    if (editorMode_)
      HideEditor();
    else
      SetEditing(true);
    key = QChar(0);
  }
}

namespace {
// Set while the grid hands a key to its editor: a key the editor refuses comes back to the grid
// as its parent and goes no further.
bool forwardingKey = false;

}  // namespace

// Walks the focus chain from the view until it finds a control that Tab could reach outside it.
// The view's own children, such as the cell editor, are skipped, or the focus would never get out.
// Returns null after a full round without a match.
QWidget* ControlPastView(QWidget* view, bool forward) {
  for (QWidget* w = forward ? view->nextInFocusChain() : view->previousInFocusChain(); w && w != view;
       w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
    if (view->isAncestorOf(w) || w->window() != view->window() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() ||
        !w->isVisible() || !w->isEnabled())
      continue;
    return w;
  }
  return nullptr;
}

void TAA_CustomGrid::keyPressEvent(QKeyEvent* event) {
  // Remembered until the next mouse release, so that a double click with typing between its two
  // presses is treated as two single clicks.
  keyedSinceRelease_ = true;
  // The editor refused the key and Qt passed it up to its parent. Handling it again would send it
  // back to the editor, without end.
  if (forwardingKey) {
    event->ignore();
    return;
  }
  int key = event->key();
  // Ctrl+Tab and Ctrl+Shift+Tab (here or sent on by the editor) leave the grid, as they leave
  // Qt's own views: a grid that keeps Tab never holds the keyboard.
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier)) {
    event->accept();
    const bool forward = key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    if (QWidget* next = ControlPastView(this, forward)) next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return;
  }
  // Enter belongs to the grid only while it edits; otherwise the form's default button takes it.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(options_ & Editing)) {
    event->ignore();
    return;
  }
  // Navigation comes first. Only a key that KeyDown leaves non-zero is looked at as text, through
  // KeyPress and then the editor.
  KeyDown(key, event->modifiers());
  if (key == 0) {
    event->accept();
    return;
  }
  const QString text = event->text();
  if (text.isEmpty()) {
    event->ignore();  // not a grid key: the parent may want it
    return;
  }
  QChar ch = text.front();
  KeyPress(ch);
  if (ch.isNull()) return;
  // Backspace and characters from the space upwards open the editor; other control characters,
  // such as Escape, go on to the parent. Selecting whole rows rules out typing into a cell.
  if ((options_ & Editing) && !(options_ & RowSelect) && (ch == QChar('\b') || ch.unicode() >= 32)) {
    ShowEditor();
    if (editor_ && editor_->isVisible()) {
      // A new event is needed because KeyPress may have changed the character: if a handler turned
      // "a" into "A", the editor must receive "A". It can live on the stack, since sendEvent
      // returns only after delivery.
      QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers(), QString(ch));
      forwardingKey = true;
      // Resets the flag even if a handler throws during delivery; left set, it would make the grid
      // ignore every later key.
      const auto done = qScopeGuard([] { forwardingKey = false; });
      QApplication::sendEvent(editor_, &copy);
      return;
    }
  }
  event->ignore();
}

bool TAA_CustomGrid::WantsTabKey() const { return (options_ & TabsMove) && !(options_ & RowSelect); }

bool TAA_CustomGrid::focusNextPrevChild(bool next) {
  // Returning false makes Qt deliver Tab as an ordinary key press, which KeyDown turns into a cell
  // move, instead of passing the focus on.
  if (WantsTabKey()) return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}

// ---------------------------------------------------------------------------------------------
// Mouse

TGridSizing TAA_CustomGrid::GetSizingState(QPoint pos, const TGridDrawInfo& info) const {
  TGridSizing s;
  auto edgeAt = [](const TGridAxisDrawInfo& a, int p, TGridSizing& out, TGridState state) {
    const int lw = a.EffectiveLineWidth;
    // The zone is centred on thin lines and is the line itself for thick ones. A line of 1 gives a
    // zone of 7 starting 3 pixels before the edge; a line of 10 gives a zone of 10 starting at the
    // edge.
    const int zone = std::max(kSizingZone, lw);
    const int before = lw < kSizingZone ? (kSizingZone - lw) / 2 : 0;
    int edgePos = a.FixedBoundary;
    for (int i = a.FirstGridCell; i < a.GridCellCount; ++i) {
      const int e = a.Extent(i);
      const int edge = edgePos + std::max(0, e);
      if (edge > a.GridExtent) break;
      if (p >= edge - before && p < edge - before + zone) {
        // The last value is how far from the edge the mouse took hold. Subtracting it later keeps
        // the line from jumping: caught at 103 for an edge at 100, a move to 113 puts the line at
        // 110.
        out = {state, i, edge, p - edge};
        return true;
      }
      edgePos += std::max(0, e + lw);
    }
    return false;
  };
  // Columns are sized only in the band of the fixed rows, and rows only in the band of the fixed
  // columns, so a press among the data cells never starts a sizing.
  if ((options_ & ColSizing) && pos.y() < info.Vert.FixedBoundary && pos.x() > info.Horz.FixedBoundary)
    edgeAt(info.Horz, pos.x(), s, TGridState::ColSizing);
  else if ((options_ & RowSizing) && pos.x() < info.Horz.FixedBoundary && pos.y() > info.Vert.FixedBoundary)
    edgeAt(info.Vert, pos.y(), s, TGridState::RowSizing);
  return s;
}

bool TAA_CustomGrid::IsSizingHotSpot(int x, int y) const {
  return GetSizingState({x, y}, ComputeLayout()).State != TGridState::Normal;
}

void TAA_CustomGrid::StartTimer() { timer_.start(kAutoScrollMs, this); }
void TAA_CustomGrid::StopTimer() { timer_.stop(); }

void TAA_CustomGrid::ShowDragLine() {
  dragLineShown_ = true;
  InvalidateGrid();
}

// Ends a drag of any kind. The sizing data and the move and drop indexes are kept, because MouseUp
// still reads the sizing data after this call.
void TAA_CustomGrid::EndState() {
  StopTimer();
  dragLineShown_ = false;
  gridState_ = TGridState::Normal;
  InvalidateGrid();
}

void TAA_CustomGrid::DoClick() {
  if (OnClick) OnClick(this);
  emit Click();
}

void TAA_CustomGrid::DoDblClick() {
  if (OnDblClick) OnDblClick(this);
  emit DblClick();
}

void TAA_CustomGrid::EditAfterDoubleClick(int x, int y) {
  // An assigned OnDblClick handler replaces the grid's own reaction. Receivers of the DblClick
  // signal do not count here.
  if (OnDblClick || !(options_ & Editing) || (options_ & RowSelect)) return;
  if (CellAtPoint(x, y) == current_) SetEditing(true);
}

void TAA_CustomGrid::mousePressEvent(QMouseEvent* event) {
  pressAfterKeys_ = keyedSinceRelease_;
  const QPoint p = event->position().toPoint();
  try {
    MouseDown(event->button(), event->modifiers(), p.x(), p.y(), false);
  } catch (...) {
    if (gridState_ != TGridState::Normal) EndState();  // no drag line left behind
    throw;
  }
}

void TAA_CustomGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (keyedSinceRelease_) {
    // Keys typed since the first click: this press is a click of its own.
    mousePressEvent(event);
    return;
  }
  const QPoint p = event->position().toPoint();
  MouseDown(event->button(), event->modifiers(), p.x(), p.y(), true);
}

void TAA_CustomGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseMove(event->modifiers(), p.x(), p.y());
}

void TAA_CustomGrid::mouseReleaseEvent(QMouseEvent* event) {
  keyedSinceRelease_ = false;
  const QPoint p = event->position().toPoint();
  MouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

// Decides in a fixed order: focus, double click, sizing, data cell, then moving by a fixed cell.
// Sizing is tested before the cell hit, so a press near an edge in the header sizes a column
// rather than dragging it.
void TAA_CustomGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                               bool doubleClick) {
  hitTest_ = {x, y};
  if (button == Qt::LeftButton) lastLeftPress_ = QDateTime::currentMSecsSinceEpoch();
  // The editor's window goes away (its text stored); editor mode stays as it is.
  if (editor_ && editor_->isVisible()) HideEdit();
  if (focusPolicy() != Qt::NoFocus && isEnabled()) {
    setFocus(Qt::MouseFocusReason);
    // In an active window the press goes no further if the grid did not become the active control.
    // In an inactive window that alone does not stop it.
    if (!IsActiveControl() && window()->isActiveWindow()) return;
  }
  if (button != Qt::LeftButton) return;
  if (doubleClick) {
    DoDblClick();
    EditAfterDoubleClick(x, y);
    return;
  }
  const TGridDrawInfo info = ComputeLayout();
  const TGridSizing sizing = GetSizingState({x, y}, info);
  if (sizing.State != TGridState::Normal) {
    gridState_ = sizing.State;
    sizing_ = sizing;
    ShowDragLine();
    return;
  }
  const TGridCoord hit = CellAtPoint(x, y);
  if (hit.X < 0) return;
  if (hit.X >= fixedCols_ && hit.Y >= fixedRows_) {
    // An editing grid reacts at once: a press on the current cell opens the editor, one elsewhere
    // moves there, and the click is raised now. Otherwise a selection drag begins, and MouseUp
    // raises the click.
    if (options_ & Editing) {
      if (hit == current_) {
        ShowEditor();
      } else {
        MoveCurrentCell(hit.X, hit.Y, true, true);
        UpdateEditor();
      }
      DoClick();
    } else {
      gridState_ = TGridState::Selecting;
      StartTimer();
      if ((shift & Qt::ShiftModifier) && (options_ & RangeSelect)) {
        const TGridRect oldSel = Selection();
        // With the mouse it is the anchor that moves and the current cell that stays, the reverse
        // of Shift with the arrow keys. Selection() sorts the two corners, so either may be the
        // moving one.
        anchor_ = hit;
        ClampInView(hit);
        InvalidateSelectionChange(oldSel, current_);
      } else {
        MoveCurrentCell(hit.X, hit.Y, true, true);
      }
    }
    return;
  }
  if ((options_ & RowMoving) && hit.X < fixedCols_ && hit.Y >= fixedRows_) {
    int origin = hit.Y;
    if (!CanStartRowDrag(origin, {x, y})) return;
    moveIndex_ = origin;
    gridState_ = TGridState::RowMoving;
  } else if ((options_ & ColMoving) && hit.Y < fixedRows_ && hit.X >= fixedCols_) {
    int origin = hit.X;
    if (!CanStartColumnDrag(origin, {x, y})) return;
    moveIndex_ = origin;
    gridState_ = TGridState::ColMoving;
  } else {
    return;
  }
  // The drop mark starts at the dragged cell's near edge.
  const QRect r = GetCellBounds(gridState_ == TGridState::ColMoving ? moveIndex_ : fixedCols_,
                                gridState_ == TGridState::RowMoving ? moveIndex_ : fixedRows_);
  sizing_.Index = moveIndex_;
  movePos_ = gridState_ == TGridState::ColMoving ? r.left() : r.top();
  // Starting with the target equal to the source means that a release without a valid move changes
  // nothing.
  dropIndex_ = moveIndex_;
  StartTimer();
  ShowDragLine();
}

// The drop mark of a move: the near edge of the target, the far edge when moving forward.
void TAA_CustomGrid::UpdateMoveTarget(QPoint pos) {
  const bool cols = gridState_ == TGridState::ColMoving;
  const TGridCoord hit = CellAtPoint(pos.x(), pos.y());
  int target = cols ? hit.X : hit.Y;
  const int fixed = cols ? fixedCols_ : fixedRows_;
  // Covers fixed cells and points that hit no cell; the last valid target and its mark remain.
  if (target < fixed) return;
  if (!(cols ? CanDropColumn(moveIndex_, target) : CanDropRow(moveIndex_, target))) return;
  const QRect r = GetCellBounds(cols ? target : fixedCols_, cols ? fixedRows_ : target);
  if (r.isEmpty()) return;
  dropIndex_ = target;
  // QRect::right() and bottom() are the last pixel inside, hence the 1 added: a column at 100 that
  // is 50 wide has right() 149 and its mark at 150.
  if (target > moveIndex_)
    movePos_ = cols ? r.right() + 1 : r.bottom() + 1;
  else
    movePos_ = cols ? r.left() : r.top();
  InvalidateGrid();
}

void TAA_CustomGrid::MouseMove(Qt::KeyboardModifiers shift, int x, int y) {
  // Kept for the timer, which goes on scrolling from this point while the mouse rests outside the
  // cells.
  hitTest_ = {x, y};
  switch (gridState_) {
    case TGridState::Selecting: {
      const TGridCoord hit = CellAtPoint(x, y);
      if (hit.X >= fixedCols_ && hit.Y >= fixedRows_ && (options_ & RangeSelect) && !(anchor_ == hit)) {
        const TGridRect oldSel = Selection();
        anchor_ = hit;
        if (options_ & RowSelect) anchor_.X = colCount_ - 1;
        InvalidateSelectionChange(oldSel, current_);
      }
      break;
    }
    case TGridState::ColSizing:
    case TGridState::RowSizing:
      sizing_.Pos = (gridState_ == TGridState::ColSizing ? x : y) - sizing_.Offset;
      InvalidateGrid();
      break;
    case TGridState::ColMoving:
    case TGridState::RowMoving: UpdateMoveTarget({x, y}); break;
    default: {
      const TGridSizing s = GetSizingState({x, y}, ComputeLayout());
      const Qt::CursorShape shape = s.State == TGridState::ColSizing   ? Qt::SplitHCursor
                                    : s.State == TGridState::RowSizing ? Qt::SplitVCursor
                                                                       : Qt::ArrowCursor;
      // The cursor is set only when its shape changes, since this runs on every mouse move.
      if (viewport()->cursor().shape() != shape) viewport()->setCursor(shape);
    }
  }
}

void TAA_CustomGrid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  const TGridState state = gridState_;
  if (state == TGridState::Normal) return;
  if (state == TGridState::Selecting) {
    // Takes the release point into the selection, in case the mouse has moved since the last move
    // event.
    MouseMove(shift, x, y);
    EndState();
    UpdateEditor();
    DoClick();
    return;
  }
  if (state == TGridState::ColSizing || state == TGridState::RowSizing) {
    const bool cols = state == TGridState::ColSizing;
    sizing_.Pos = (cols ? x : y) - sizing_.Offset;
    const int origin = CellOrigin(cols, sizing_.Index);
    EndState();
    const int extent = sizing_.Pos - origin;
    // A line dropped at or before the start of its cell is ignored, so the mouse cannot shrink a
    // cell to nothing. With the origin at 100 and the line at 160 the new extent is 60. INT_MIN
    // stands for a cell without an origin.
    if (origin != INT_MIN && extent > 1) {
      if (cols)
        SetColumnWidth(sizing_.Index, extent);
      else
        SetRowHeight(sizing_.Index, extent);
    }
    return;
  }
  // Moving.
  const bool cols = state == TGridState::ColMoving;
  // Must come before EndState: it reads gridState_ to tell columns from rows.
  UpdateMoveTarget({x, y});
  int origin = moveIndex_, dest = dropIndex_;
  // The drag is over before the checks and the move run, so whatever they call finds the grid in
  // its normal state.
  EndState();
  const bool ok = cols ? CanEndColumnDrag(origin, dest, {x, y}) : CanEndRowDrag(origin, dest, {x, y});
  if (ok && origin != dest) {
    if (cols)
      MoveColumn(origin, dest);
    else
      MoveRow(origin, dest);
  }
}

// One tick of a selection held outside the cells: the anchor moves one cell towards the mouse on
// each axis, possibly diagonally, and is scrolled into view. At the ends the clamp leaves it
// unchanged and nothing is repainted.
void TAA_CustomGrid::AutoScrollStep(QPoint pos) {
  const TGridDrawInfo info = ComputeLayout();
  TGridCoord a = anchor_;
  if (pos.y() < info.Vert.FixedBoundary)
    --a.Y;
  else if (pos.y() >= info.Vert.GridBoundary)
    ++a.Y;
  if (pos.x() < info.Horz.FixedBoundary)
    --a.X;
  else if (pos.x() >= info.Horz.GridBoundary)
    ++a.X;
  a.X = std::clamp(a.X, fixedCols_, colCount_ - 1);
  a.Y = std::clamp(a.Y, fixedRows_, rowCount_ - 1);
  if (a == anchor_ || !(options_ & RangeSelect)) return;
  const TGridRect oldSel = Selection();
  anchor_ = a;
  if (options_ & RowSelect) anchor_.X = colCount_ - 1;
  ClampInView(a);
  InvalidateSelectionChange(oldSel, current_);
}

void TAA_CustomGrid::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  const TGridDrawInfo info = ComputeLayout();
  const QPoint p = hitTest_;
  const bool outside = p.x() < info.Horz.FixedBoundary || p.x() >= info.Horz.GridBoundary ||
                       p.y() < info.Vert.FixedBoundary || p.y() >= info.Vert.GridBoundary;
  // The timer keeps running while the mouse is inside, ready for it to leave again.
  if (!outside) return;
  switch (gridState_) {
    case TGridState::Selecting: AutoScrollStep(p); break;
    case TGridState::RowMoving:
      if (p.y() < info.Vert.FixedBoundary)
        ScrollToRow(topLeft_.Y - 1);
      else if (p.y() >= info.Vert.GridBoundary)
        ScrollToRow(topLeft_.Y + 1);
      break;
    case TGridState::ColMoving:
      if (p.x() < info.Horz.FixedBoundary)
        SetLeftColumn(topLeft_.X - 1);
      else if (p.x() >= info.Horz.GridBoundary)
        SetLeftColumn(topLeft_.X + 1);
      break;
    default: StopTimer();
  }
}

namespace {

// Moves one entry of a list from one index to another, the entries between shifting by one.
template <typename List>
void MoveEntry(List& list, int from, int to) {
  // Moving entry 1 to 3 turns A B C D into A C D B; moving 3 to 1 turns A B C D into A D B C.
  if (from < to)
    std::rotate(list.begin() + from, list.begin() + from + 1, list.begin() + to + 1);
  else
    std::rotate(list.begin() + to, list.begin() + from, list.begin() + from + 1);
}

// Where an index ends up after such a move.
void FollowMove(int& index, int from, int to) {
  // For a move from 1 to 3, index 1 becomes 3, 2 becomes 1, 3 becomes 2, and 0 stays.
  if (index == from)
    index = to;
  else if (from < to && index > from && index <= to)
    --index;
  else if (from > to && index >= to && index < from)
    ++index;
}

}  // namespace

void TAA_CustomGrid::MoveColumn(int from, int to) { MoveLine(true, from, to); }
void TAA_CustomGrid::MoveRow(int from, int to) { MoveLine(false, from, to); }

// Moves a column or row with its extent (and tab stop); the current cell, anchor and editor cell
// follow their data.
void TAA_CustomGrid::MoveLine(bool columns, int from, int to) {
  const int count = columns ? colCount_ : rowCount_;
  if (from == to || from < 0 || to < 0 || from >= count || to >= count) return;
  if (columns) {
    // Each list is touched only if its flag says that the grid keeps one.
    if (hasColWidths_) MoveEntry(colWidths_, from, to);
    if (hasTabStops_) MoveEntry(tabStops_, from, to);
  } else if (hasRowHeights_) {
    MoveEntry(rowHeights_, from, to);
  }
  // Returns a reference to X or Y, so FollowMove changes the stored coordinate in place.
  auto index = [columns](TGridCoord& c) -> int& { return columns ? c.X : c.Y; };
  FollowMove(index(current_), from, to);
  FollowMove(index(anchor_), from, to);
  if (index(editorCell_) >= 0) FollowMove(index(editorCell_), from, to);
  InvalidateGrid();
  // The hooks run once extents and cell coordinates all agree with the new order. The editor is
  // updated last, after its cell has followed.
  if (columns) {
    ColumnMovedHook(from, to);
    ColumnWidthsChanged();
  } else {
    RowMovedHook(from, to);
    RowHeightsChanged();
  }
  UpdateEditor();
}

// ---------------------------------------------------------------------------------------------
// Wheel

int TAA_CustomGrid::TakeWheelNotches(int delta) {
  // Fine wheels send parts of a notch, which are gathered here: three deltas of 50 give 0, 0 and
  // then 1 notch, with 30 left over. A change of direction drops the rest, so that turning back
  // responds at once.
  if ((wheelRest_ < 0) != (delta < 0)) wheelRest_ = 0;
  wheelRest_ += delta;
  const int notches = wheelRest_ / 120;
  wheelRest_ -= notches * 120;
  return notches;
}

// A handler that returns true takes the event before any notch is counted. Otherwise the wheel
// moves the current row, not just the view. The result is true even at the first or last row, so
// the parent does not start scrolling there.
bool TAA_CustomGrid::DoMouseWheel(int delta, Qt::KeyboardModifiers shift, QPoint pos) {
  if (OnMouseWheel && OnMouseWheel(this, delta, shift, pos)) return true;
  const int notches = TakeWheelNotches(delta);
  // The limits are tested on each step because current_ changes as it goes, and SetCurrentRow
  // throws for a row outside the grid.
  for (int i = 0; i < std::abs(notches); ++i) {
    if (notches < 0 && current_.Y < rowCount_ - 1)
      SetCurrentRow(current_.Y + 1);
    else if (notches > 0 && current_.Y > fixedRows_)
      SetCurrentRow(current_.Y - 1);
  }
  return true;
}

void TAA_CustomGrid::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta == 0) {
    event->ignore();
    return;
  }
  event->setAccepted(DoMouseWheel(delta, event->modifiers(), event->position().toPoint()));
}

// ---------------------------------------------------------------------------------------------
// Scroll bars

int TAA_CustomGrid::ScrollBarPos(Qt::Orientation bar) const {
  const TGridCoord max = CalcMaxTopLeft(ComputeLayout());
  const int first = bar == Qt::Vertical ? fixedRows_ : fixedCols_;
  const int last = bar == Qt::Vertical ? max.Y : max.X;
  const int tl = bar == Qt::Vertical ? topLeft_.Y : topLeft_.X;
  // Nothing to scroll; this also keeps the division below from dividing by zero.
  if (last <= first) return 0;
  // With the first position 1, the last 201 and the top row 51, the result is 50 * 127 / 200,
  // rounded to 32.
  return int(std::lround(double(tl - first) * kScrollScale / double(last - first)));
}

void TAA_CustomGrid::UpdateScrollBars() {
  // Changing a range can show or hide a bar, which resizes the viewport and leads back here
  // through viewportEvent.
  if (inScrollUpdate_) return;
  inScrollUpdate_ = true;
  auto done = qScopeGuard([this] { inScrollUpdate_ = false; });
  const bool wantH = scrollBars_ == TScrollStyle::ssHorizontal || scrollBars_ == TScrollStyle::ssBoth;
  const bool wantV = scrollBars_ == TScrollStyle::ssVertical || scrollBars_ == TScrollStyle::ssBoth;
  // The client area as if no scroll bar were shown, then with the bars that this asks for.
  // A bar that a derived grid drives itself keeps its room.
  QSize full = viewport()->size();
  if (wantV && verticalScrollBar()->isVisible()) full.rwidth() += verticalScrollBar()->sizeHint().width();
  if (wantH && horizontalScrollBar()->isVisible()) full.rheight() += horizontalScrollBar()->sizeHint().height();
  const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // Tells whether a client area of this size would need the bar, which is the case when the
  // furthest top-left lies beyond the first scrolling cell. It works on a supposed size, so no bar
  // has to be shown to find out.
  auto needs = [this](QSize client, bool vertical) {
    if (!vertical && OneColumnScroll()) return GetColumnWidth(0) > client.width();
    const TGridDrawInfo info = ComputeFixedLayout();
    TGridAxisDrawInfo a = vertical ? info.Vert : info.Horz;
    a.GridExtent = vertical ? client.height() : client.width();
    return MaxTopLeft(a) > a.FixedCellCount;
  };
  bool needV = wantV && needs(full, true);
  bool needH = wantH && needs(QSize(full.width() - (needV ? sbw : 0), full.height()), false);
  // A horizontal bar takes height and can make the vertical one necessary after all: rows filling
  // 95 of 100 pixels no longer fit once a bar of 17 leaves 83.
  if (needH && !needV) needV = wantV && needs(QSize(full.width(), full.height() - sbw), true);
  const QSize client(full.width() - (needV ? sbw : 0), full.height() - (needH ? sbw : 0));

  // Keep the top-left within what still fills the client.
  TGridDrawInfo info = ComputeLayout();
  info.Horz.GridExtent = client.width();
  info.Vert.GridExtent = client.height();
  const TGridCoord max = {MaxTopLeft(info.Horz), MaxTopLeft(info.Vert)};
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  if (wantV || scrollBars_ == TScrollStyle::ssNone) v->setRange(0, needV ? kScrollScale : 0);
  if (OneColumnScroll()) {
    const int range = std::max(0, GetColumnWidth(0) - client.width());
    // A wider client shortens the way to scroll, so the offset is drawn back to what is still
    // possible.
    colOffset_ = std::clamp(colOffset_, 0, range);
    h->setRange(0, needH ? range : 0);
    h->setSingleStep(std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0'))));
    h->setPageStep(std::max(1, client.width()));
  } else {
    h->setRange(0, needH ? kScrollScale : 0);
    h->setSingleStep(1);
    h->setPageStep(8);
  }
  if (wantV) {
    v->setSingleStep(1);
    v->setPageStep(8);
  }
  const TGridCoord tl = {std::min(topLeft_.X, std::max(fixedCols_, max.X)),
                         std::min(topLeft_.Y, std::max(fixedRows_, max.Y))};
  // The flag must be cleared before MoveTopLeft, whose own call of UpdateScrollBars would
  // otherwise return at once and leave the sliders at their old positions.
  done.dismiss();
  inScrollUpdate_ = false;
  if (!(tl == topLeft_)) {
    MoveTopLeft(tl.X, tl.Y);  // updates the positions again
    return;
  }
  if (wantV) v->setSliderPosition(ScrollBarPos(Qt::Vertical));
  if (OneColumnScroll())
    h->setSliderPosition(colOffset_);
  else
    h->setSliderPosition(ScrollBarPos(Qt::Horizontal));
}

void TAA_CustomGrid::ScrollBarAction(Qt::Orientation bar, int action) {
  QScrollBar* sb = bar == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
  if (bar == Qt::Horizontal && OneColumnScroll()) {
    // Pixels: the bar's own position is the column offset.
    if (action == QAbstractSlider::SliderMove && !(options_ & ThumbTracking)) return;
    ScrollOneColumn(sb->sliderPosition());
    return;
  }
  ModifyScrollBar(bar, action, sb->sliderPosition());
}

void TAA_CustomGrid::ScrollOneColumn(int offset) {
  const int range = std::max(0, GetColumnWidth(0) - ClientWidth());
  offset = std::clamp(offset, 0, range);
  // An unchanged offset ends here, without a repaint or notice.
  if (offset == colOffset_) return;
  colOffset_ = offset;
  InvalidateGrid();
  horizontalScrollBar()->setSliderPosition(colOffset_);
  // The top-left cell is the same, but the pixels have shifted, so whatever follows the scrolling
  // has to be told.
  TopLeftMoved(topLeft_);
}

void TAA_CustomGrid::ModifyScrollBar(Qt::Orientation bar, int action, int thumb) {
  const bool vert = bar == Qt::Vertical;
  const TGridDrawInfo info = ComputeLayout();
  const TGridAxisDrawInfo& a = vert ? info.Vert : info.Horz;
  const int first = a.FixedCellCount;
  const int max = std::max(first, MaxTopLeft(a));
  const int page = std::max(1, a.LastFullVisibleCell - a.FirstGridCell);
  int tl = vert ? topLeft_.Y : topLeft_.X;
  // The direction of a step, used below to pass over cells without extent. It stays 0 for jumps to
  // an end and for the thumb.
  int step = 0;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: tl += 1; step = 1; break;
    case QAbstractSlider::SliderSingleStepSub: tl -= 1; step = -1; break;
    case QAbstractSlider::SliderPageStepAdd: tl += page; step = 1; break;
    case QAbstractSlider::SliderPageStepSub: tl -= page; step = -1; break;
    case QAbstractSlider::SliderToMinimum: tl = first; break;
    case QAbstractSlider::SliderToMaximum: tl = max; break;
    case QAbstractSlider::SliderMove:
      if (!(options_ & ThumbTracking)) return;  // only on release
      [[fallthrough]];
    case QAbstractSlider::SliderNoAction:  // thumb released
      // The inverse of ScrollBarPos: thumb 64 with first 1 and max 201 gives 1 + 101 = 102.
      tl = first + int(std::lround(double(thumb) * (max - first) / kScrollScale));
      break;
    default: return;
  }
  // Cells without extent are passed over.
  while (step != 0 && tl > first && tl < max && a.Extent(tl) <= 0) tl += step;
  tl = std::clamp(tl, first, max);
  if (vert)
    MoveTopLeft(topLeft_.X, tl);
  else
    MoveTopLeft(tl, topLeft_.Y);
  QScrollBar* sb = vert ? verticalScrollBar() : horizontalScrollBar();
  // Sets the slider to the grid's real position, since the bar's own step is not a row or column.
  // It is needed here as well because MoveTopLeft returns early when nothing moved.
  sb->setSliderPosition(ScrollBarPos(bar));
}

// ---------------------------------------------------------------------------------------------
// Focus, size, font

void TAA_CustomGrid::FocusLeft() {
  if (gridState_ != TGridState::Normal) EndState();  // a drag ends with the focus
  // A permanently shown editor only loses its window here and editor mode stays on, so that
  // focusInEvent can bring it back through UpdateEditor.
  if (!(options_ & AlwaysShowEditor)) {
    HideEditor();
  } else {
    HideEdit();
  }
  InvalidateRange(Selection());
}

void TAA_CustomGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  InvalidateRange(Selection());
  if (options_ & RowSelect) InvalidateGrid();
  UpdateEditor();
}

void TAA_CustomGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  QWidget* to = QApplication::focusWidget();
  // Focus passing to the editor stays within the grid and must not end the editing. No focus
  // widget at all, as when the application loses the focus, counts as leaving.
  if (to && (to == this || isAncestorOf(to))) return;  // to the editor
  FocusLeft();
  if (options_ & RowSelect) InvalidateGrid();
}

void TAA_CustomGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  // The top-left has not changed, but the visible area has, so an editor in use is treated as
  // after a scroll.
  if (editorMode_ && editor_ && editorCell_.X >= 0) TopLeftMoved(topLeft_);
}

void TAA_CustomGrid::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange && editor_) editor_->setFont(font());
}

bool TAA_CustomGrid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Resize) {
    const bool r = QAbstractScrollArea::viewportEvent(event);
    UpdateScrollBars();
    return r;
  }
  return QAbstractScrollArea::viewportEvent(event);
}
