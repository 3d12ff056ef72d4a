// Input side of the data grid base: keys, moving between records and columns, multi-row
// selection, mouse press and release, the vertical scroll bar driven by records.
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>

#include <algorithm>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_DBControls/AA_DBGridEdit.h"
#include "Comp/AA_DBControls/AA_DBGrids.h"
#include "platform/sys/ErrorBoundary.h"

// ---------------------------------------------------------------------------------------------
// Records

void TAA_CustomDBGrid::ClearSelection() { bookmarks_.Clear(); }

// Moves the record by direction and lets the marks follow. With multi-select and select, the first
// move makes the record being left the anchor and marks it, and later moves grow or shrink the
// range between the anchor and the current record. A move without select ends the range and clears
// the marks, so the next one takes a new anchor.
void TAA_CustomDBGrid::DoSelection(bool select, int direction) {
  TDataSet* ds = dataLink_.DataSet();
  const bool multi = (options_ & dgMultiSelect) && dataLink_.Active();
  if (multi && select) {
    if (!selecting_) {
      selectionAnchor_ = ds->Bookmark();
      bookmarks_.SetCurrentRowSelected(true);
      selecting_ = true;
    }
    const TBookmark before = ds->Bookmark();
    ds->MoveBy(direction);
    const TBookmark after = ds->Bookmark();
    // At the first or last record the bookmark stays the same, and so do the marks.
    if (after == before) return;
    // Away from the anchor the new record joins; back towards it the one left goes.
    const int side = ds->CompareBookmarks(after, selectionAnchor_);
    // With the anchor at record 5, a step from 6 to 7 has side and direction both positive, so 7
    // just joins. A step back from 7 to 6 has them differ, so 7 loses its mark. Back on 5 the side
    // is 0, and 6 loses its mark.
    if (side == 0 || (side > 0) != (direction > 0)) {
      const TBookmark keep = ds->Bookmark();
      // Marks are set and cleared on the data set's current record, so the cursor returns to the
      // record just left to unmark it and then comes back.
      ds->GotoBookmark(before);
      if (before != selectionAnchor_) bookmarks_.SetCurrentRowSelected(false);
      ds->GotoBookmark(keep);
    }
    bookmarks_.SetCurrentRowSelected(true);
    return;
  }
  selecting_ = false;
  if (multi) ClearSelection();
  ds->MoveBy(direction);
}

// The untouched new record at the end of the data.
static bool AtEndOfData(TDataSet* ds) {
  // With 5 records, a new one at RecNo 6 or above is at the end, one at RecNo 3 is not.
  if (ds->State() == dsInsert) return ds->RecNo() >= ds->RecordCount() + 1;
  return ds->Eof();
}

// An untouched new record at the end stops the move. Elsewhere it is cancelled, and that cancel
// takes the place of the step.
void TAA_CustomDBGrid::NextRow(bool select) {
  TDataSet* ds = dataLink_.DataSet();
  if (ds->State() == dsInsert && !ds->Modified() && !dataLink_.Modified()) {
    if (AtEndOfData(ds)) return;
    ds->Cancel();
  } else {
    DoSelection(select, 1);
  }
  // A step that runs into the end of the data opens a new record, given browse state, a data set
  // that can be modified, a grid that is not read-only and dgEditing.
  if (ds->Eof() && ds->State() == dsBrowse && ds->CanModify() && !readOnly_ && (options_ & dgEditing)) ds->Append();
}

// Leaving an untouched new record at the end just cancels it: no MoveBy follows, as the cancel is
// the step up.
void TAA_CustomDBGrid::PriorRow(bool select) {
  TDataSet* ds = dataLink_.DataSet();
  if (ds->State() == dsInsert && !ds->Modified() && AtEndOfData(ds) && !dataLink_.Modified())
    ds->Cancel();
  else
    DoSelection(select, -1);
}

void TAA_CustomDBGrid::Tab(bool goForward) {
  int col = TAA_CustomGrid::CurrentColumn();
  const int start = col;
  // IsCellHighlighted reads this lock: without row select the current cell is not highlighted
  // while the move is half done.
  updateLock_++;
  auto unlock = qScopeGuard([this] { updateLock_--; });
  for (;;) {
    if (goForward)
      ++col;
    else
      --col;
    if (col >= ColumnCount()) {
      NextRow(false);
      col = indicatorOffset_;
    } else if (col < indicatorOffset_) {
      PriorRow(false);
      col = ColumnCount() - indicatorOffset_;
    }
    // Back at the starting column no other one can be stopped at, so the search ends here instead
    // of running round for ever. The record may have changed by then, as passing the last or first
    // column moves it.
    if (col == start) return;
    TColumn* c = ColumnOfGridCol(col);
    // TabPassesOver counts on the way forward only, so going backward can still stop at such a
    // column.
    if (GetColumnTabStop(col) && !(goForward && c && TabPassesOver(c))) break;
  }
  MoveToColumn(col, 0);
}

void TAA_CustomDBGrid::MoveToColumn(int col, int direction) {
  // The typed text is written while its column is still the current one. If the field refuses it,
  // the exception leaves here and the column does not change.
  dataLink_.UpdateData();
  col = std::clamp(col, indicatorOffset_, ColumnCount() - 1);
  // With a direction, columns of no width are stepped over: going left from 4 with 3 hidden ends
  // on 2. If none is left on that side, the cell stays. Direction 0 takes the clamped column as it
  // is.
  if (direction != 0) {
    while (col >= indicatorOffset_ && col < ColumnCount() && GetColumnWidth(col) <= 0) col += direction;
    if (col < indicatorOffset_ || col >= ColumnCount()) return;
  }
  const int old = TAA_CustomGrid::CurrentColumn();
  if (col == old) return;
  // A handler that moves the column itself comes back into this method; the flag keeps OnColExit
  // from being raised again inside itself.
  if (!inColExit_) {
    inColExit_ = true;
    auto done = qScopeGuard([this] { inColExit_ = false; });
    if (OnColExit) OnColExit(CurrentColumn());
    // The handler has already chosen another column, and its choice stands.
    if (TAA_CustomGrid::CurrentColumn() != old) return;
  }
  if (!(options_ & dgAlwaysShowEditor)) HideEditor();
  MoveCurrentCell(col, TAA_CustomGrid::CurrentRow(), true, true);
  UpdateEditor();
  if (OnColEnter) OnColEnter(CurrentColumn());
}

// ---------------------------------------------------------------------------------------------
// Keys

void TAA_CustomDBGrid::KeyDown(int& key, Qt::KeyboardModifiers shift) {
  // A key that is 0 after the handler counts as used up and goes no further.
  if (OnKeyDown) OnKeyDown(this, key, shift);
  if (key == 0 || !dataLink_.Active() || !AcceptsGridKey(key, shift)) return;
  TDataSet* ds = dataLink_.DataSet();
  TAA_DBGrid* dg = DataGrid();
  if (layoutDirection() == Qt::RightToLeft) {
    if (key == Qt::Key_Left)
      key = Qt::Key_Right;
    else if (key == Qt::Key_Right)
      key = Qt::Key_Left;
  }
  const int fixedData = dg ? dg->AA_FixedCols() : 0;
  const int dataCols = ColumnCount() - indicatorOffset_;
  const bool rowSelect = options_ & dgRowSelect;
  if (shift & Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_Up:
      case Qt::Key_PageUp:
        ClearSelection();
        // ActiveRecord counts from 0 within the window of records: at 3, moving by -3 reaches the
        // first row shown.
        ds->MoveBy(-dataLink_.ActiveRecord());
        break;
      case Qt::Key_Down:
      case Qt::Key_PageDown:
        ClearSelection();
        // With 10 records in the window and the active one at 3, this moves by 6, to row 9, the
        // last one shown.
        ds->MoveBy(dataLink_.RecordCount() - dataLink_.ActiveRecord() - 1);
        break;
      case Qt::Key_Home:
        ClearSelection();
        ds->First();
        break;
      case Qt::Key_End:
        ClearSelection();
        ds->Last();
        break;
      case Qt::Key_Left: MoveToColumn(indicatorOffset_ + (fixedData > 0 ? fixedData : 0), 0); break;
      case Qt::Key_Right: MoveToColumn(ColumnCount() - 1, 0); break;
      default: return;  // no key deletes a record
    }
    key = 0;
    return;
  }
  switch (key) {
    case Qt::Key_Up: PriorRow(shift & Qt::ShiftModifier); break;
    case Qt::Key_Down: NextRow(shift & Qt::ShiftModifier); break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (shift & Qt::AltModifier) return;
      // Backtab, and Tab with Shift, both go backward.
      Tab(key == Qt::Key_Tab && !(shift & Qt::ShiftModifier));
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (dg && (dg->AA_Options() & AA_EntreeEgalTab)) {
        // The Tab is posted, so it arrives as a key press of its own once this one is finished.
        QApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t"));
        break;
      }
      return;
    case Qt::Key_Escape:
      // Nothing to cancel nor an editor to close: the Escape is the window's (a dialog's Cancel).
      if (ds->State() == dsBrowse && !(Editor() && Editor()->isVisible() && !(options_ & dgAlwaysShowEditor))) return;
      // An Escape in an untouched editor ends there: a record being changed keeps its other
      // entries (the editor of an always-editing grid is never closed, so undoing the record
      // there would throw them away unasked). A new record is cancelled.
      if (!dataLink_.Modified() && ds->State() == dsEdit && Editor() && Editor()->isVisible()) {
        if (!(options_ & dgAlwaysShowEditor)) HideEditor();
        break;
      }
      // Undoes one level: typed text that is not yet in the field is dropped, and without any the
      // record's edit or insert is cancelled.
      CancelEdit();
      ClearSelection();
      if (!(options_ & dgAlwaysShowEditor)) HideEditor();
      break;
    case Qt::Key_PageUp:
      ClearSelection();
      ds->MoveBy(-RecordRowCount());
      break;
    case Qt::Key_PageDown:
      ClearSelection();
      ds->MoveBy(RecordRowCount());
      break;
    case Qt::Key_Home:
      if (fixedData > 0 && dataCols > 1 && !rowSelect) {
        MoveToColumn(indicatorOffset_ + fixedData, 0);
      } else if (dataCols == 1 || rowSelect) {
        ClearSelection();
        ds->First();
      } else {
        MoveToColumn(indicatorOffset_, 0);
      }
      break;
    case Qt::Key_End:
      if (dataCols == 1 || rowSelect) {
        ClearSelection();
        ds->Last();
      } else {
        MoveToColumn(ColumnCount() - 1, 0);
      }
      break;
    case Qt::Key_Left:
      // With 2 fixed data columns, index 2 is the first one after them, and Left stops there.
      if (dg && fixedData > 0 && !rowSelect && GetSelectedIndex() <= fixedData) break;
      if (rowSelect)
        PriorRow(false);
      else
        MoveToColumn(TAA_CustomGrid::CurrentColumn() - 1, -1);
      break;
    case Qt::Key_Right:
      if (rowSelect)
        NextRow(false);
      else
        MoveToColumn(TAA_CustomGrid::CurrentColumn() + 1, 1);
      break;
    case Qt::Key_Insert:
      if (ds->CanModify() && !readOnly_ && (options_ & dgEditing)) {
        ClearSelection();
        ds->Insert();
      }
      break;
    case Qt::Key_F2: SetEditing(true); break;
    default: return;
  }
  // Zero tells the caller the key was used; the early returns leave it as it was for others to
  // handle.
  key = 0;
}

void TAA_CustomDBGrid::KeyPress(QChar& key) {
  if (key == QChar('\r') && !(options_ & dgAlwaysShowEditor)) dataLink_.UpdateData();
  TAA_CustomGrid::KeyPress(key);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TAA_CustomDBGrid::ClearSelectionRows() { bookmarks_.Clear(); }

// The field must not be null; MouseDown gets here after IsCheckBoxField and CanModifyCell. In a
// numeric field any value but 0 counts as ticked, so 5 turns into 0, not into 4 or -5.
void TAA_CustomDBGrid::FlipCheckBox(TField* field) {
  TDataSet* ds = dataLink_.DataSet();
  if (ds->State() == dsBrowse) ds->Edit();
  if (field->DataType() == ftBoolean)
    field->SetAsBoolean(!field->AsBoolean());
  else
    field->SetValue(field->AsInteger() == 0 ? 1 : 0);  // null reads 0
}

void TAA_CustomDBGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                                 bool doubleClick) {
  // If another control keeps the focus while the window is active, the press ends with the next
  // check and changes nothing.
  if (focusPolicy() != Qt::NoFocus && isEnabled()) setFocus(Qt::MouseFocusReason);
  // The in-place editor takes the focus back as the grid gets it: the grid is active then too.
  if (!IsActiveControl() && focusPolicy() != Qt::NoFocus && window()->isActiveWindow()) return;
  if (doubleClick && button == Qt::LeftButton) {
    DoDblClick();
    EditAfterDoubleClick(x, y);
    return;
  }
  // The second press of a double click comes before its double-click event here: the double
  // click stands for both, so a check box flips once. Only on the current cell, where the double
  // click acts: on another (the row moved between the presses), the press is a click of its own.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (button == Qt::LeftButton) {
    const bool second = !pressAfterKeys_ && now - lastLeftPressMs_ < QApplication::doubleClickInterval() &&
                        (QPoint(x, y) - lastLeftPressPos_).manhattanLength() < QApplication::startDragDistance() &&
                        CellAtPoint(x, y) == TGridCoord{TAA_CustomGrid::CurrentColumn(), TAA_CustomGrid::CurrentRow()};
    // After a second press the time goes back to 0, so a quick third press starts a new pair.
    lastLeftPressMs_ = second ? 0 : now;
    lastLeftPressPos_ = QPoint(x, y);
    if (second) return;
  }
  sizingOrMoving_ = false;
  const TGridDrawInfo info = ComputeLayout();
  if (GetSizingState({x, y}, info).State != TGridState::Normal) {
    // Sizing can move or hide the editor, so its text goes to the field first. The flag set next
    // keeps MouseUp from taking the release for a click.
    dataLink_.UpdateData();
    sizingOrMoving_ = true;
    TAA_CustomGrid::MouseDown(button, shift, x, y, doubleClick);
    return;
  }
  const TGridCoord cell = CellAtPoint(x, y);
  if (cell.X < 0 || cell.Y < 0) {
    TAA_CustomGrid::MouseDown(button, shift, x, y, doubleClick);
    return;
  }
  if (cell.Y < titleOffset_) {
    if (options_ & dgColumnResize) {
      dataLink_.UpdateData();
      TAA_CustomGrid::MouseDown(button, shift, x, y, doubleClick);
      sizingOrMoving_ = GridState() != TGridState::Normal;
    }
    return;
  }
  if (!dataLink_.Active()) return;
  TDataSet* ds = dataLink_.DataSet();
  TAA_DBGrid* dg = DataGrid();
  // Kept from before the move: the test at the end opens the editor for a press on the cell that
  // was current already.
  const TGridCoord before{TAA_CustomGrid::CurrentColumn(), TAA_CustomGrid::CurrentRow()};
  {
    ++updateLock_;
    auto unlock = qScopeGuard([this] { --updateLock_; });
    dataLink_.UpdateData();
    HideEditor();
    // With titles on and the active record at 2, the current row is 3; a press on row 6 moves by 3
    // records.
    const int rowDiff = cell.Y - CurrentRecordRow();
    if (dg && dg->MouseChoosesRecordOnly()) {
      if (rowDiff != 0) {
        MoveToColumn(indicatorOffset_, 0);
        ds->MoveBy(rowDiff);
      }
      return;
    }
    if (rowDiff != 0) ds->MoveBy(rowDiff);
    if (cell.X >= indicatorOffset_) MoveToColumn(cell.X, 0);
  }
  if (button == Qt::LeftButton && (options_ & dgMultiSelect)) {
    // A click without Shift starts a new range: Shift with an arrow then reaches out from it.
    if (!(shift & Qt::ShiftModifier)) selecting_ = false;
    if (shift & Qt::ControlModifier) {
      bookmarks_.SetCurrentRowSelected(!bookmarks_.GetCurrentRowSelected());
    } else if (!(shift & Qt::ShiftModifier)) {
      bookmarks_.Clear();
      bookmarks_.SetCurrentRowSelected(true);
    } else if (bookmarks_.Count() > 0 && bookmarks_.RecNoAt(0) > 0 &&
               bookmarks_.RecNoAt(bookmarks_.Count() - 1) > 0) {
      // The list is sorted, so its first and last entries are the ends of the marked range. With 3
      // to 5 marked, a Shift click on 8 marks 3 to 8, one on 4 marks 3 to 4, and one on 1 marks 5
      // down to 1.
      const int current = ds->RecNo();
      const int first = bookmarks_.RecNoAt(0), last = bookmarks_.RecNoAt(bookmarks_.Count() - 1);
      auto selectRange = [&](int from, int to) {
        bookmarks_.Clear();
        const int step = from <= to ? 1 : -1;
        for (int r = from;; r += step) {
          ds->SetRecNo(r);
          bookmarks_.SetCurrentRowSelected(true);
          if (r == to) break;
        }
        ds->SetRecNo(current);
      };
      if (first < current)
        selectRange(first, current);
      else if (last > current)
        selectRange(last, current);
    }
  }
  TField* field = GetSelectedField();
  // A check box has no editor: the press changes the value itself, once CanModifyCell has brought
  // the record into edit.
  if (IsCheckBoxField(field) && ds && CanModifyCell()) {
    FlipCheckBox(field);
    return;
  }
  if (button == Qt::LeftButton &&
      ((before.X == cell.X && before.Y == cell.Y) || (options_ & dgAlwaysShowEditor)))
    ShowEditor();
  else
    InvalidateEditor();
}

void TAA_CustomDBGrid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  // Read before the base handles the release, which may end the sizing state.
  const bool wasSizing = sizingOrMoving_ || GridState() == TGridState::ColSizing ||
                         GridState() == TGridState::RowSizing || GridState() == TGridState::ColMoving;
  TAA_CustomGrid::MouseUp(button, shift, x, y);
  sizingOrMoving_ = false;
  if (wasSizing) return;
  if (Editor() && Editor()->isVisible() && Editor()->geometry().contains(x, y)) return;
  const TGridCoord cell = CellAtPoint(x, y);
  if (cell.X < indicatorOffset_ || cell.Y < 0) return;
  TColumn* column = ColumnOfGridCol(cell.X);
  if (!column) return;
  if (button == Qt::LeftButton) {
    if (cell.Y < titleOffset_) {
      if (OnTitleClick) OnTitleClick(column);
    } else if (OnCellClick) {
      OnCellClick(CurrentColumn());
    }
  } else if (button == Qt::RightButton && column->PopupMenu) {
    column->PopupMenu->setProperty("PopupComponent", QVariant::fromValue<QObject*>(this));
    column->PopupMenu->popup(viewport()->mapToGlobal(QPoint(x, y)));
  }
}

// The size of delta does not matter: one call moves one record, down for a negative delta.
bool TAA_CustomDBGrid::DoMouseWheel(int delta, Qt::KeyboardModifiers shift, QPoint pos) {
  if (OnMouseWheel && OnMouseWheel(this, delta, shift, pos)) return true;
  if (dataLink_.Active()) dataLink_.DataSet()->MoveBy(delta < 0 ? 1 : -1);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The vertical bar moves by records

void TAA_CustomDBGrid::ScrollBarAction(Qt::Orientation bar, int action) {
  // Called from the scroll bar's own input: what the data set raises ends at the boundary.
  sys::RunInBoundary([&] {
    if (bar == Qt::Vertical)
      ScrollByRecords(action);
    else
      TAA_CustomGrid::ScrollBarAction(bar, action);
  });
}

void TAA_CustomDBGrid::ScrollByRecords(int action) {
  if (action == QAbstractSlider::SliderMove) return;  // the records follow when the thumb is released
  if (focusPolicy() != Qt::NoFocus && isEnabled()) setFocus(Qt::MouseFocusReason);
  if (!dataLink_.Active()) return;
  TAA_DBGrid* dg = DataGrid();
  // AA_AutoDropDown is off while the records move. The guard puts the options back and sets the
  // bar again, also when the data set raises.
  const TAA_DBGridOptions kept = dg ? dg->AA_Options() : TAA_DBGridOptions();
  if (dg) dg->SetAA_Options(kept & ~TAA_DBGridOptions(AA_AutoDropDown));
  auto restore = qScopeGuard([&] {
    if (dg) dg->SetAA_Options(kept);
    UpdateScrollBar();
  });
  TDataSet* ds = dataLink_.DataSet();
  const int page = RecordRowCount();
  const int thumb = verticalScrollBar()->sliderPosition();
  switch (action) {
    // One step scrolls the window, wherever the current record is in it: with the active record at
    // 3 of 10, up moves by -4 to the record above the first row, down by 7 to the one below the
    // last.
    case QAbstractSlider::SliderSingleStepSub: ds->MoveBy(-dataLink_.ActiveRecord() - 1); break;
    case QAbstractSlider::SliderSingleStepAdd: ds->MoveBy(dataLink_.RecordCount() - dataLink_.ActiveRecord()); break;
    case QAbstractSlider::SliderPageStepSub: ds->MoveBy(-page); break;
    case QAbstractSlider::SliderPageStepAdd: ds->MoveBy(page); break;
    case QAbstractSlider::SliderToMinimum: ds->First(); break;
    case QAbstractSlider::SliderToMaximum: ds->Last(); break;
    case QAbstractSlider::SliderNoAction:  // the thumb was released
      // For a sequenced data set UpdateScrollBar gives the bar the range 1 to RecordCount, so the
      // thumb is a record number.
      if (ds->IsSequenced()) {
        if (thumb <= 1)
          ds->First();
        else if (thumb >= ds->RecordCount())
          ds->Last();
        else
          ds->SetRecNo(thumb);
      } else {
        // Otherwise the bar has the places 0 to 4 and rests at 2 between the ends: 0 and 4 go to
        // the ends, 1 and 3 move by a page, and 2 does nothing.
        switch (thumb) {
          case 0: ds->First(); break;
          case 1: ds->MoveBy(-page); break;
          case 3: ds->MoveBy(page); break;
          case 4: ds->Last(); break;
          default: break;
        }
      }
      break;
    default: break;
  }
}
