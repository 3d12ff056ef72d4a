// The grid base driven by real key and mouse events on an array-backed grid.
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "tests/Comp_grids/ArrayGrid.h"
#include "tests/support/EntryWays.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowActivation.h"

namespace {

struct Grid : ::testing::Test {
  QWidget form;
  ArrayGrid* grid = nullptr;

  void SetUp() override { Make(6, 50); }
  void Make(int cols, int rows) {
    delete grid;
    form.resize(500, 300);
    grid = new ArrayGrid(&form, cols, rows);
    grid->setGeometry(0, 0, 400, 200);
    grid->show();
    ASSERT_TRUE(qvtest::ShowActive(&form));
    grid->setFocus();
    ASSERT_TRUE(grid->hasFocus());
  }
  QWidget* Focus() const {
    QWidget* w = QApplication::focusWidget();
    return w ? w : grid;
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(Focus(), key, m); }
  void Type(const QString& text) { QTest::keyClicks(Focus(), text); }
  QPoint Centre(int c, int r) const { return grid->GetCellBounds(c, r).center(); }
  void Click(int c, int r, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, m, Centre(c, r));
  }
  TGridCoord Current() const { return {grid->CurrentColumn(), grid->CurrentRow()}; }
  bool CurrentFullyShown() const {
    const QRect r = grid->GetCellBounds(grid->CurrentColumn(), grid->CurrentRow());
    return !r.isEmpty() && grid->viewport()->rect().contains(r);
  }
  void SetOptions(TGridOptions add, TGridOptions remove = {}) {
    grid->SetGridOptions((grid->GridOptions() | add) & ~remove);
  }
};

std::string Name(TGridCoord c) { return "(" + std::to_string(c.X) + "," + std::to_string(c.Y) + ")"; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Model

TEST(GridModel, NewGridDefaults) {
  TAA_CustomGrid g;
  EXPECT_EQ(g.size(), QSize(320, 120));
  EXPECT_EQ(g.ColumnCount(), 5);
  EXPECT_EQ(g.RowCount(), 5);
  EXPECT_EQ(g.FixedColumnCount(), 1);
  EXPECT_EQ(g.FixedRowCount(), 1);
  EXPECT_EQ(g.CurrentColumn(), 1);
  EXPECT_EQ(g.CurrentRow(), 1);
  EXPECT_EQ(g.GridOptions(), ShowFixedVertLines | ShowFixedHorzLines | ShowVertLines | ShowHorzLines | RangeSelect);
  EXPECT_EQ(g.GetColumnWidth(2), 64);
  EXPECT_EQ(g.GetRowHeight(2), 24);
  EXPECT_TRUE(g.GetColumnTabStop(3));
  EXPECT_TRUE(g.StoredColWidths().empty());
  EXPECT_EQ(g.GridState(), TGridState::Normal);
}

TEST(GridModel, CountsAndFixedCounts) {
  TAA_CustomGrid g;
  g.SetColumnWidth(2, 80);
  g.SetColumnCount(0);
  EXPECT_EQ(g.ColumnCount(), 1);
  EXPECT_EQ(g.FixedColumnCount(), 0);
  EXPECT_EQ(g.StoredColWidths().size(), 1u);

  struct Case {
    std::function<void(TAA_CustomGrid&)> act;
    const char* message;
  } cases[] = {
      {[](TAA_CustomGrid& x) { x.SetFixedColumnCount(-1); }, "Grid index out of range"},
      {[](TAA_CustomGrid& x) { x.SetFixedColumnCount(5); }, "Fixed column count must be less than column count"},
      {[](TAA_CustomGrid& x) { x.SetFixedRowCount(5); }, "Fixed row count must be less than row count"},
      {[](TAA_CustomGrid& x) { x.SetColumnWidth(5, 10); }, "Grid index out of range"},
      {[](TAA_CustomGrid& x) { x.SetRowHeight(-1, 10); }, "Grid index out of range"},
      {[](TAA_CustomGrid& x) { x.SetRowCount(134217726); }, "Grid too large for operation"},
  };
  for (const Case& c : cases) {
    TAA_CustomGrid x;
    try {
      c.act(x);
      ADD_FAILURE() << "no failure for " << c.message;
    } catch (const EInvalidGridOperation& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(x.RowCount(), 5) << c.message;
  }

  TAA_CustomGrid f;
  f.SetRowCount(10);
  f.SetFixedRowCount(3);
  EXPECT_EQ(f.CurrentRow(), 3);
  EXPECT_EQ(f.TopRow(), 3);
  f.SetRowCount(2);  // the fixed count is lowered with the count
  EXPECT_EQ(f.FixedRowCount(), 1);
  EXPECT_EQ(f.CurrentRow(), 1);
}

TEST(GridModel, AdjustCountKeepsDataAndRestoresOnFailure) {
  ArrayGrid g(nullptr, 5, 10);
  g.SetRowHeight(4, 40);
  g.SetRowHeight(6, 30);
  g.MoveCurrentCell(2, 6, true, false);
  g.AdjustCount(false, 2, 3);  // three rows inserted above
  EXPECT_EQ(g.RowCount(), 13);
  EXPECT_EQ(g.CurrentRow(), 9);
  EXPECT_EQ(g.GetRowHeight(7), 40);
  EXPECT_EQ(g.GetRowHeight(9), 30);
  EXPECT_EQ(g.GetRowHeight(2), 24);
  g.AdjustCount(false, 2, -3);
  EXPECT_EQ(g.RowCount(), 10);
  EXPECT_EQ(g.CurrentRow(), 6);
  EXPECT_EQ(g.GetRowHeight(4), 40);

  EXPECT_THROW(g.AdjustCount(false, 0, -11), EInvalidGridOperation);
  EXPECT_THROW(g.AdjustCount(false, 11, 1), EInvalidGridOperation);
  EXPECT_THROW(g.AdjustCount(true, 0, 134217726), EInvalidGridOperation);
  EXPECT_EQ(g.RowCount(), 10);
  EXPECT_EQ(g.ColumnCount(), 5);
  EXPECT_EQ(g.GetRowHeight(6), 30);
}

namespace {
// A grid that hides its column 2, as the data grid hides a column without the indicator.
struct HidingGrid : TAA_CustomGrid {
  bool IsColumnHidden(int col) const override { return col == 2; }
};
}  // namespace

TEST(GridModel, HiddenColumnTakesNoRoom) {
  HidingGrid g;
  g.SetGridLineWidth(2);
  EXPECT_EQ(g.GetColumnWidth(2), 64);  // no width list yet: the stored width
  g.SetColumnWidth(1, 50);
  EXPECT_EQ(g.GetColumnWidth(2), -2);
  g.resize(400, 200);
  // Column 3 starts right after column 1's line.
  EXPECT_EQ(g.GetCellBounds(3, 1).left(), g.GetCellBounds(1, 1).right() + 1 + 2);
  EXPECT_TRUE(g.GetCellBounds(2, 1).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Keyboard

TEST_F(Grid, NavigationKeys) {
  struct Case {
    TGridCoord from;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    TGridCoord to;
  } cases[] = {
      {{1, 1}, Qt::Key_Up, Qt::NoModifier, {1, 1}},      // first scrolling row is the edge
      {{1, 1}, Qt::Key_Left, Qt::NoModifier, {1, 1}},    // first scrolling column is the edge
      {{5, 49}, Qt::Key_Down, Qt::NoModifier, {5, 49}},  // last row
      {{5, 49}, Qt::Key_Right, Qt::NoModifier, {5, 49}},
      {{3, 4}, Qt::Key_Home, Qt::NoModifier, {1, 4}},
      {{3, 4}, Qt::Key_End, Qt::NoModifier, {5, 4}},
      {{3, 4}, Qt::Key_Home, Qt::ControlModifier, {1, 1}},
      {{3, 4}, Qt::Key_End, Qt::ControlModifier, {5, 49}},
      {{3, 45}, Qt::Key_PageDown, Qt::NoModifier, {3, 49}},
      {{5, 49}, Qt::Key_Tab, Qt::NoModifier, {1, 1}},  // wraps to the first scrolling cell
      {{5, 3}, Qt::Key_Tab, Qt::NoModifier, {1, 4}},
      {{1, 4}, Qt::Key_Backtab, Qt::ShiftModifier, {5, 3}},
      {{1, 1}, Qt::Key_Backtab, Qt::ShiftModifier, {5, 49}},
  };
  SetOptions(TabsMove);
  for (const Case& c : cases) {
    grid->MoveCurrentCell(c.from.X, c.from.Y, true, true);
    Key(c.key, c.mods);
    EXPECT_EQ(Name(Current()), Name(c.to)) << "from " << Name(c.from) << " key " << c.key;
    EXPECT_TRUE(CurrentFullyShown()) << Name(c.to);
    EXPECT_EQ(Name(grid->Anchor()), Name(Current()));
  }
}

// Right to left, Left and Right are mirrored, and Ctrl+Home and Ctrl+End repaint the whole grid
// (left to right they repaint only the two cells).
TEST_F(Grid, RightToLeftMirrorsLeftAndRightAndRepaintsWholeOnControlHomeAndEnd) {
  struct PaintSpy : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  } spy;
  grid->viewport()->installEventFilter(&spy);
  const struct {
    Qt::LayoutDirection direction;
    TGridCoord from;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    TGridCoord to;
    bool whole;
  } cases[] = {
      {Qt::RightToLeft, {3, 4}, Qt::Key_Left, Qt::NoModifier, {4, 4}, false},
      {Qt::RightToLeft, {3, 4}, Qt::Key_Right, Qt::NoModifier, {2, 4}, false},
      {Qt::LeftToRight, {3, 4}, Qt::Key_Left, Qt::NoModifier, {2, 4}, false},
      {Qt::RightToLeft, {3, 4}, Qt::Key_Home, Qt::ControlModifier, {1, 1}, true},
      {Qt::RightToLeft, {3, 47}, Qt::Key_End, Qt::ControlModifier, {5, 49}, true},
      {Qt::LeftToRight, {3, 4}, Qt::Key_Home, Qt::ControlModifier, {1, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.direction == Qt::RightToLeft ? "right to left " : "left to right ") + Name(c.from) +
                 " key " + std::to_string(c.key));
    grid->setLayoutDirection(c.direction);
    // Ctrl+End lands on the last row: it is shown before, so no scrolling repaints the grid.
    grid->MoveCurrentCell(c.to.X, c.to.Y, true, true);
    grid->MoveCurrentCell(c.from.X, c.from.Y, true, true);
    QApplication::processEvents();
    spy.painted = QRegion();
    Key(c.key, c.mods);
    QApplication::processEvents();
    EXPECT_EQ(Name(Current()), Name(c.to));
    EXPECT_EQ(QRegion(grid->viewport()->rect()).subtracted(spy.painted).isEmpty(), c.whole)
        << spy.painted.boundingRect().width() << "x" << spy.painted.boundingRect().height();
  }
}

TEST_F(Grid, PagesAndControlKeys) {
  const int top = grid->TopRow();
  const int visible = grid->GetVisibleRowCount();
  ASSERT_GT(visible, 2);
  Key(Qt::Key_PageDown, Qt::ControlModifier);  // last fully visible row
  EXPECT_EQ(grid->CurrentRow(), top + visible - 1);
  EXPECT_EQ(grid->TopRow(), top);
  Key(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(grid->CurrentRow(), top);
  Key(Qt::Key_PageDown);  // a page is last fully visible minus first shown
  EXPECT_EQ(grid->CurrentRow(), top + visible - 1);
  EXPECT_EQ(grid->TopRow(), top + visible - 1);
  Key(Qt::Key_Down, Qt::ControlModifier);  // scrolls only
  EXPECT_EQ(grid->TopRow(), top + visible);
  EXPECT_EQ(grid->CurrentRow(), top + visible - 1);
}

TEST_F(Grid, TabSkipsColumnsWithoutTabStop) {
  SetOptions(TabsMove);
  grid->SetColumnTabStop(2, false);
  grid->SetColumnTabStop(3, false);
  grid->MoveCurrentCell(1, 2, true, true);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Name(Current()), Name({4, 2}));
  for (int c = 1; c < 6; ++c) grid->SetColumnTabStop(c, false);
  Key(Qt::Key_Tab);  // none left: the same column of the next row
  EXPECT_EQ(Name(Current()), Name({4, 3}));
  // Without TabsMove, Tab leaves the grid, from the grid or from its editor.
  SetOptions(Editing, TabsMove);
  auto* other = new QLineEdit(&form);
  other->setGeometry(0, 250, 100, 20);
  other->show();
  for (bool editing : {false, true}) {
    grid->setFocus();
    if (editing) Key(Qt::Key_F2);
    ASSERT_EQ(grid->Editor() != nullptr && grid->Editor()->hasFocus(), editing);
    Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), other) << editing;
    EXPECT_EQ(Name(Current()), Name({4, 3}));
  }
}

TEST_F(Grid, RowSelectMovesRowsWithLeftAndRight) {
  SetOptions(RowSelect);
  EXPECT_EQ(grid->Selection().Right, 5);
  Key(Qt::Key_Right);
  EXPECT_EQ(grid->CurrentRow(), 2);
  EXPECT_EQ(grid->CurrentColumn(), 1);
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  EXPECT_EQ(grid->CurrentRow(), 1);
  EXPECT_EQ(grid->Selection().Left, 1);
  EXPECT_EQ(grid->Selection().Right, 5);
}

TEST_F(Grid, ShiftExtendsTheSelection) {
  grid->MoveCurrentCell(2, 3, true, true);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  const TGridRect s = grid->Selection();
  EXPECT_EQ(Name({s.Left, s.Top}), Name({2, 3}));
  EXPECT_EQ(Name({s.Right, s.Bottom}), Name({3, 4}));
  Key(Qt::Key_Down);  // without Shift the anchor follows
  EXPECT_EQ(Name(grid->Anchor()), Name({3, 5}));
}

TEST_F(Grid, ScrollingKeepsTheCurrentCellVisible) {
  for (int i = 0; i < 30; ++i) {
    Key(Qt::Key_Down);
    ASSERT_TRUE(CurrentFullyShown()) << "row " << grid->CurrentRow();
  }
  EXPECT_GT(grid->TopRow(), 1);
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Right);
  EXPECT_TRUE(CurrentFullyShown());
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(grid->TopRow(), 1);
  EXPECT_EQ(grid->LeftColumn(), 1);
}

// ---------------------------------------------------------------------------------------------
// Mouse: selecting, sizing, moving, wheel

TEST_F(Grid, MouseSelectsByClickShiftAndDrag) {
  QSignalSpy clicks(grid, &TAA_CustomGrid::Click);
  Click(2, 2);
  EXPECT_EQ(Name(Current()), Name({2, 2}));
  EXPECT_EQ(clicks.count(), 1);
  Click(4, 3, Qt::ShiftModifier);  // moves only the anchor
  EXPECT_EQ(Name(Current()), Name({2, 2}));
  EXPECT_EQ(Name(grid->Anchor()), Name({4, 3}));

  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, Centre(1, 1));
  EXPECT_EQ(grid->GridState(), TGridState::Selecting);
  QTest::mouseMove(grid->viewport(), Centre(2, 2));
  QTest::mouseMove(grid->viewport(), Centre(3, 4));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, Centre(3, 4));
  EXPECT_EQ(grid->GridState(), TGridState::Normal);
  const TGridRect s = grid->Selection();
  EXPECT_EQ(Name({s.Left, s.Top}), Name({1, 1}));
  EXPECT_EQ(Name({s.Right, s.Bottom}), Name({3, 4}));
  EXPECT_EQ(Name(Current()), Name({1, 1}));
}

TEST_F(Grid, DragBeyondTheGridAutoScrolls) {
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, Centre(1, 2));
  QTest::mouseMove(grid->viewport(), QPoint(Centre(1, 2).x(), grid->viewport()->height() + 20));
  // The 60 ms timer extends the selection while the pointer stays out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->Selection().Bottom > grid->GetVisibleRowCount() && grid->TopRow() > 1; },
                              qvtest::kWaitCeilingMs));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, QPoint(Centre(1, 2).x(), grid->viewport()->height() + 20));
  EXPECT_GT(grid->Selection().Bottom, grid->GetVisibleRowCount());
  EXPECT_GT(grid->TopRow(), 1);
}

TEST_F(Grid, SizingColumnsAndRowsByDrag) {
  SetOptions(ColSizing | RowSizing);
  const QRect c2 = grid->GetCellBounds(2, 0);
  const QPoint edge(c2.right() + 1, c2.center().y());
  EXPECT_TRUE(grid->IsSizingHotSpot(edge.x() - 3, edge.y()));
  EXPECT_FALSE(grid->IsSizingHotSpot(edge.x() - 8, edge.y()));
  EXPECT_FALSE(grid->IsSizingHotSpot(edge.x(), Centre(2, 2).y()));  // not in the fixed row

  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, edge);
  EXPECT_EQ(grid->GridState(), TGridState::ColSizing);
  QTest::mouseMove(grid->viewport(), edge + QPoint(30, 0));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, edge + QPoint(30, 0));
  EXPECT_EQ(grid->GetColumnWidth(2), 94);
  EXPECT_EQ(grid->GridState(), TGridState::Normal);

  // Narrower than 2 pixels: the old width stays.
  const QRect c3 = grid->GetCellBounds(3, 0);
  const QPoint edge3(c3.right() + 1, c3.center().y());
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, edge3);
  QTest::mouseMove(grid->viewport(), QPoint(c3.left() + 1, edge3.y()));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, QPoint(c3.left() + 1, edge3.y()));
  EXPECT_EQ(grid->GetColumnWidth(3), 64);

  const QRect r3 = grid->GetCellBounds(0, 3);
  const QPoint rowEdge(r3.center().x(), r3.bottom() + 1);
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, rowEdge);
  EXPECT_EQ(grid->GridState(), TGridState::RowSizing);
  QTest::mouseMove(grid->viewport(), rowEdge + QPoint(0, 10));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, rowEdge + QPoint(0, 10));
  EXPECT_EQ(grid->GetRowHeight(3), 34);
}

TEST_F(Grid, MovingColumnsByTheirTitle) {
  SetOptions(ColMoving);
  grid->SetColumnWidth(1, 40);
  grid->MoveCurrentCell(1, 2, true, true);
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, Centre(1, 0));
  EXPECT_EQ(grid->GridState(), TGridState::ColMoving);
  QTest::mouseMove(grid->viewport(), Centre(3, 0));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, Centre(3, 0));
  ASSERT_EQ(grid->moves.size(), 1u);
  EXPECT_EQ(grid->moves[0], std::make_pair(1, 3));
  EXPECT_EQ(grid->GetColumnWidth(3), 40);  // the width went with it
  EXPECT_EQ(grid->GetColumnWidth(1), 64);
  EXPECT_EQ(grid->CurrentColumn(), 3);  // the current cell followed

  // Dropped on its own place: nothing moves, no hook.
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, Centre(2, 0));
  QTest::mouseMove(grid->viewport(), Centre(2, 0) + QPoint(3, 0));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, Centre(2, 0) + QPoint(3, 0));
  EXPECT_EQ(grid->moves.size(), 1u);
}

TEST_F(Grid, MovingRowsByTheirFixedCell) {
  SetOptions(RowMoving);
  grid->SetRowHeight(4, 30);
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, Centre(0, 4));
  EXPECT_EQ(grid->GridState(), TGridState::RowMoving);
  QTest::mouseMove(grid->viewport(), Centre(0, 2));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, Centre(0, 2));
  ASSERT_EQ(grid->rowMoves.size(), 1u);
  EXPECT_EQ(grid->rowMoves[0], std::make_pair(4, 2));
  EXPECT_EQ(grid->GetRowHeight(2), 30);
  EXPECT_EQ(grid->GetRowHeight(4), 24);
  EXPECT_EQ(grid->GridState(), TGridState::Normal);
}

TEST_F(Grid, WheelMovesTheCurrentRowAndIsAlwaysHandled) {
  auto wheel = [this](int delta) {
    QWheelEvent e(QPointF(Centre(2, 2)), QPointF(grid->viewport()->mapToGlobal(Centre(2, 2))), QPoint(),
                  QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &e);
    return e.isAccepted();
  };
  EXPECT_TRUE(wheel(-120));
  EXPECT_EQ(grid->CurrentRow(), 2);
  EXPECT_TRUE(wheel(120));
  EXPECT_TRUE(wheel(120));  // first scrolling row: unchanged, still handled
  EXPECT_EQ(grid->CurrentRow(), 1);
  grid->MoveCurrentCell(1, 49, true, true);
  EXPECT_TRUE(wheel(-120));
  EXPECT_EQ(grid->CurrentRow(), 49);
}

// A notch is 120 units: a touchpad's small steps add up to one row, a turn of two notches at once
// moves two rows, and a turn the other way starts counting afresh.
TEST_F(Grid, WheelMovesOneRowPerNotch) {
  auto wheel = [this](int delta) {
    QWheelEvent e(QPointF(Centre(2, 2)), QPointF(grid->viewport()->mapToGlobal(Centre(2, 2))), QPoint(),
                  QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &e);
    return e.isAccepted();
  };
  const struct {
    const char* name;
    std::vector<int> deltas;
    int row;  // from row 10
  } cases[] = {{"one notch", {-120}, 11},
               {"two notches in one turn", {-240}, 12},
               {"three small steps make a notch", {-40, -40, -40}, 11},
               {"two small steps move nothing yet", {-40, -40}, 10},
               {"a step back drops what was short of a notch", {-60, 30, -60}, 10},
               {"small steps up", {40, 40, 40}, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    grid->MoveCurrentCell(1, 10, true, true);
    wheel(120);  // clears what a case before left short of a notch
    wheel(-120);
    grid->MoveCurrentCell(1, 10, true, true);
    for (int delta : c.deltas) EXPECT_TRUE(wheel(delta));
    EXPECT_EQ(grid->CurrentRow(), c.row);
  }
}

// ---------------------------------------------------------------------------------------------
// Scroll bars

TEST_F(Grid, ScrollBarsRunOnAScaleOf127) {
  QScrollBar* v = grid->verticalScrollBar();
  EXPECT_EQ(v->minimum(), 0);
  EXPECT_EQ(v->maximum(), 127);
  EXPECT_EQ(v->value(), 0);
  const int visible = grid->GetVisibleRowCount();
  v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(grid->TopRow(), 2);
  v->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(grid->TopRow(), 2 + visible - 1);
  v->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(v->value(), 127);
  const int maxTop = grid->TopRow();
  EXPECT_EQ(grid->CurrentRow(), 1);  // the bar scrolls, the current cell stays
  // Thumb released half way: the top row scales back.
  v->setSliderDown(true);
  v->setSliderPosition(64);
  v->setSliderDown(false);
  EXPECT_NEAR(grid->TopRow(), 1 + (maxTop - 1) * 64.0 / 127, 1);
  // A grid that fits shows no bar.
  Make(2, 3);
  EXPECT_EQ(grid->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
}

TEST_F(Grid, OneColumnGridScrollsByPixels) {
  Make(1, 10);
  grid->SetColumnWidth(0, 1000);
  QScrollBar* h = grid->horizontalScrollBar();
  ASSERT_GT(h->maximum(), 0);
  EXPECT_EQ(h->maximum(), 1000 - grid->viewport()->width());
  const int zero = grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  const int before = grid->GetCellBounds(0, 2).left();
  h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(grid->ColumnOffset(), zero);
  EXPECT_EQ(grid->GetCellBounds(0, 2).left(), before - zero);
}

// ---------------------------------------------------------------------------------------------
// The cell editor

TEST_F(Grid, EditorOpensAcceptsAndCancels) {
  SetOptions(Editing);
  grid->MoveCurrentCell(2, 3, true, true);
  Key(Qt::Key_F2);
  ASSERT_NE(grid->Editor(), nullptr);
  EXPECT_TRUE(grid->Editor()->isVisible());
  EXPECT_TRUE(grid->Editor()->hasFocus());
  EXPECT_EQ(grid->Editor()->text(), "R3C2");
  EXPECT_FALSE(grid->Editor()->hasSelectedText());  // loading never selects
  Type("x");
  EXPECT_EQ(grid->data[3][2], "R3C2x");  // stored at once
  Key(Qt::Key_Return);                   // Enter closes the editor
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_FALSE(grid->Editor()->isVisible());
  EXPECT_TRUE(grid->hasFocus());

  // A typed character opens the editor and replaces the cell's text; Escape undoes (test grid's rule).
  Type("Z");
  EXPECT_TRUE(grid->Editor()->isVisible());
  EXPECT_EQ(grid->Editor()->text(), "Z");
  Key(Qt::Key_Escape);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->data[3][2], "R3C2x");

  // Enter opens; moving to another cell stores and closes.
  Key(Qt::Key_Return);
  EXPECT_TRUE(grid->Editor()->isVisible());
  Type("1");
  Key(Qt::Key_Down);
  EXPECT_EQ(grid->data[3][2], "R3C2x1");
  EXPECT_EQ(grid->CurrentRow(), 4);
  EXPECT_FALSE(grid->Editor()->isVisible());

  // A click on the current cell opens it.
  Click(2, 4);
  EXPECT_TRUE(grid->Editor()->isVisible());
  EXPECT_EQ(grid->Editor()->text(), "R4C2");
  EXPECT_EQ(grid->EditorCell().Y, 4);
}

// A key typed over a cell that is not being edited replaces its value, however the cell was
// reached (a click on it, on the current cell, arrows, Tab), with the editor shown on demand or
// always; F2, Enter and a double click edit at the end of the text. Every click and type, the
// second and third too, takes its keys.
TEST_F(Grid, TypingOverACellReplacesItsValueAndF2EnterOrADoubleClickEditAtTheEnd) {
  enum class Reach { ClickOther, ClickAgain, ClickCurrent, Arrow, Tab, F2, Enter, DoubleClick };
  const struct {
    const char* name;
    Reach reach;
    bool replaces;
  } ways[] = {{"click on the cell", Reach::ClickOther, true},
              {"click on the same cell again at once (Enter between)", Reach::ClickAgain, true},
              {"click on the current cell", Reach::ClickCurrent, true},
              {"arrow", Reach::Arrow, true},                   {"Tab", Reach::Tab, true},
              {"F2", Reach::F2, false},                        {"Enter", Reach::Enter, false},
              {"double click", Reach::DoubleClick, false}};
  for (const bool always : {false, true})
    for (const auto& w : ways) {
      // An editor always shown is never closed, and a click on it places the caret in its text.
      if (always && (w.reach == Reach::Enter || w.reach == Reach::F2 || w.reach == Reach::ClickCurrent ||
                     w.reach == Reach::ClickAgain))
        continue;
      SCOPED_TRACE(std::string(w.name) + (always ? ", editor always shown" : ""));
      Make(6, 50);
      SetOptions(Editing | TabsMove | (always ? AlwaysShowEditor : TGridOptions()));
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool again = w.reach == Reach::ClickAgain;
        const int row = again ? 2 : 2 + round;
        if (!again || round == 0) {
          grid->HideEditor();
          grid->MoveCurrentCell(1, row, true, true);
          grid->setFocus();
          if (always) grid->ShowEditor();
        }
        switch (w.reach) {
          case Reach::ClickOther:
          case Reach::ClickAgain: qvtest::UserClick(grid->viewport(), Centre(2, row)); break;
          case Reach::ClickCurrent:
            grid->MoveCurrentCell(2, row, true, true);
            if (!always) grid->HideEditor();
            qvtest::UserClick(always ? static_cast<QWidget*>(grid->Editor()) : grid->viewport(),
                              always ? grid->Editor()->rect().center() : Centre(2, row));
            break;
          case Reach::Arrow: Key(Qt::Key_Right); break;
          case Reach::Tab: Key(Qt::Key_Tab); break;
          case Reach::F2:
            Key(Qt::Key_Right);
            Key(Qt::Key_F2);
            break;
          case Reach::Enter:
            Key(Qt::Key_Right);
            Key(Qt::Key_Return);
            break;
          case Reach::DoubleClick: qvtest::UserDoubleClick(grid->viewport(), Centre(2, row)); break;
        }
        QApplication::processEvents();
        ASSERT_EQ(Current(), (TGridCoord{2, row}));
        const QString old = grid->data[row][2];
        qvtest::UserType(grid, QString::number(5 + round));
        const QString expected = (w.replaces ? QString() : old) + QString::number(5 + round);
        EXPECT_EQ(grid->data[row][2].toStdString(), expected.toStdString());
        ASSERT_TRUE(grid->Editor() && grid->Editor()->isVisible());
        EXPECT_EQ(grid->Editor()->text().toStdString(), expected.toStdString());
        // Confirmed by Enter (closing the editor), or by leaving the cell.
        qvtest::UserWindowKey(grid, again && !always ? Qt::Key_Return : Qt::Key_Down);
        if (again && always) qvtest::UserClick(grid->viewport(), Centre(2, row));
        EXPECT_EQ(grid->data[row][2].toStdString(), expected.toStdString()) << "kept when the cell is confirmed";
      }
    }
}

// The cell editor's rules (the grid's key-press event, the characters a cell takes, its decimal
// point, its length) hold for text however it comes, not only for typed keys: what does not
// pass is refused whole.
TEST_F(Grid, TheEditorsRulesHoldForEveryWayTextComes) {
  SetOptions(Editing);
  bool busy = false;
  grid->OnKeyPress = [&busy](QObject*, QChar& key) {
    if (busy) key = QChar();
  };
  const struct {
    const char* what;
    std::function<void()> rule;
    QString entered;
    QString typedResult;  // key by key
    QString whole;        // in one go
  } cases[] = {
      {"digits only, a letter among them", [&] { grid->acceptsKey = [](QChar ch) { return ch.isDigit(); }; }, "1a2",
       "R3C212", "R3C2"},
      {"a decimal point as a comma", [&] { grid->pointToComma = true; }, "1.5", "R3C21,5", "R3C21,5"},
      {"beyond the cell's length", [&] { grid->maxLength = 6; }, "abc", "R3C2ab", "R3C2"},
      {"the grid's key event drops keys", [&] { busy = true; }, "xy", "R3C2", "R3C2"},
      {"fits", [] {}, "ok", "R3C2ok", "R3C2ok"},
  };
  for (const auto& c : cases)
    for (const qvtest::EntryWay way : qvtest::kEveryEntryWay) {
      SCOPED_TRACE(std::string(c.what) + ", " + qvtest::EntryWayName(way));
      grid->data[3][2] = "R3C2";
      grid->acceptsKey = nullptr;
      grid->pointToComma = false;
      grid->maxLength = 0;
      busy = false;
      c.rule();
      grid->MoveCurrentCell(2, 3, true, true);
      grid->setFocus();
      Key(Qt::Key_F2);
      TInplaceEdit* editor = grid->Editor();
      ASSERT_TRUE(editor && editor->isVisible());
      editor->setFocus();
      editor->end(false);
      qvtest::EnterText(editor, way, c.entered);
      const QString expected = way == qvtest::EntryWay::Typed ? c.typedResult : c.whole;
      EXPECT_EQ(editor->text(), expected);
      EXPECT_EQ(grid->data[3][2], expected) << "the grid has what the editor shows";
      grid->HideEditor();
    }
}

TEST_F(Grid, AlwaysShownEditorFollowsTheCurrentCell) {
  SetOptions(Editing | AlwaysShowEditor | TabsMove);
  ASSERT_NE(grid->Editor(), nullptr);
  EXPECT_TRUE(grid->Editor()->isVisible());
  Key(Qt::Key_Tab);
  EXPECT_EQ(grid->CurrentColumn(), 2);
  EXPECT_EQ(grid->Editor()->text(), "R1C2");
  EXPECT_EQ(grid->Editor()->geometry().left(), grid->GetCellBounds(2, 1).left());
  // Left at the caret's start goes to the grid.
  Key(Qt::Key_Home);
  Key(Qt::Key_Left);
  EXPECT_EQ(grid->CurrentColumn(), 1);
  // The cell arrived on shows its text selected (a key types over it); Enter collapses the
  // selection, a second Enter selects all the text; the editor stays.
  EXPECT_EQ(grid->Editor()->selectedText(), "R1C1");
  Key(Qt::Key_Return);
  EXPECT_FALSE(grid->Editor()->hasSelectedText());
  Key(Qt::Key_Return);
  EXPECT_EQ(grid->Editor()->selectedText(), "R1C1");
  EXPECT_TRUE(grid->Editor()->isVisible());
  // RowSelect takes AlwaysShowEditor away.
  SetOptions(RowSelect);
  EXPECT_FALSE(grid->GridOptions() & AlwaysShowEditor);
}

// With the editor always shown, Left and Home leave the cell when the caret is at the start of
// the text with nothing selected or when all the text is selected (wherever the caret stands);
// Right and End the same at the end.
TEST_F(Grid, ArrowsLeaveTheEditorAtTheTextsEndsOrWithAllTextSelected) {
  SetOptions(Editing | AlwaysShowEditor | TabsMove);
  const struct {
    const char* name;
    Qt::Key key;
    int start, length, caret;  // selection (length 0: none) and caret before the key
    int column;                // the current column after the key (2: the editor kept it; End: the last)
  } cases[] = {
      {"Left at the start", Qt::Key_Left, 0, 0, 0, 1},
      {"Home at the start", Qt::Key_Home, 0, 0, 0, 1},
      {"Left inside", Qt::Key_Left, 0, 0, 2, 2},
      {"Left, all selected, caret at the end", Qt::Key_Left, 0, 4, 4, 1},
      {"Home, all selected, caret at the end", Qt::Key_Home, 0, 4, 4, 1},
      {"Left, all selected, caret at the start", Qt::Key_Left, 4, -4, 0, 1},
      {"Left, part selected from the start", Qt::Key_Left, 2, -2, 0, 2},
      {"Right at the end", Qt::Key_Right, 4, 0, 4, 3},
      {"End at the end", Qt::Key_End, 4, 0, 4, 5},
      {"Right inside", Qt::Key_Right, 0, 0, 2, 2},
      {"Right, all selected, caret at the start", Qt::Key_Right, 4, -4, 0, 3},
      {"End, all selected, caret at the end", Qt::Key_End, 0, 4, 4, 5},
      {"Right, part selected to the end", Qt::Key_Right, 2, 2, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    grid->HideEditor();
    grid->MoveCurrentCell(2, 1, true, true);
    grid->ShowEditor();
    QLineEdit* editor = grid->Editor();
    ASSERT_TRUE(editor && editor->isVisible());
    ASSERT_EQ(editor->text(), "R1C2");
    editor->setFocus();
    if (c.length != 0)
      editor->setSelection(c.start, c.length);
    else
      editor->setCursorPosition(c.caret);
    ASSERT_EQ(editor->cursorPosition(), c.caret);
    QTest::keyClick(editor, c.key);
    EXPECT_EQ(grid->CurrentColumn(), c.column);
  }
}

TEST_F(Grid, KeysThatStayInTheEditorAreShownToTheGridsKeyDownFirst) {
  SetOptions(Editing | AlwaysShowEditor | TabsMove);
  Key(Qt::Key_Tab);
  QLineEdit* editor = grid->Editor();
  ASSERT_TRUE(editor && editor->isVisible());
  ASSERT_EQ(editor->text(), "R1C2");
  QList<int> seen;
  bool take = true;  // the event takes the key: the editor does nothing with it
  grid->OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Shift) return;  // the modifier's own press
    seen << key;
    if (take) key = 0;
  };
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {
      {"Delete", Qt::Key_Delete, Qt::NoModifier},
      {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
      {"Enter without Enter-as-Tab", Qt::Key_Return, Qt::NoModifier},
      {"Left inside the text", Qt::Key_Left, Qt::NoModifier},
      {"Right inside the text", Qt::Key_Right, Qt::NoModifier},
      {"Home inside the text", Qt::Key_Home, Qt::NoModifier},
      {"End inside the text", Qt::Key_End, Qt::NoModifier},
      {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier},
      {"a character", Qt::Key_A, Qt::NoModifier},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor->setFocus();
    editor->setCursorPosition(2);
    seen.clear();
    QTest::keyClick(editor, c.key, c.modifiers);
    EXPECT_EQ(seen, QList<int>{int(c.key)});
    EXPECT_EQ(editor->text(), "R1C2");
    EXPECT_EQ(editor->cursorPosition(), 2);
    EXPECT_FALSE(editor->hasSelectedText());
    EXPECT_EQ(Current(), (TGridCoord{2, 1}));
  }
  // Left alone by the event, the editor handles the key as usual.
  take = false;
  editor->setCursorPosition(2);
  QTest::keyClick(editor, Qt::Key_Delete);
  EXPECT_EQ(editor->text(), "R12");
  // Keys that go to the grid are the grid's own: Up moves the row without the editor's showing.
  seen.clear();
  grid->MoveCurrentCell(2, 3, true, true);
  grid->Editor()->setFocus();
  QTest::keyClick(grid->Editor(), Qt::Key_Up);
  EXPECT_EQ(Current(), (TGridCoord{2, 2}));
}

// The editor's menu offers no entry that changes a cell that may not be modified, as its keys
// change nothing; reading entries stay.
TEST_F(Grid, EditorMenuOfACellThatMayNotBeModified) {
  SetOptions(Editing);
  QGuiApplication::clipboard()->setText("zz");
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "modifiable");
    grid->readOnlyColumn = readOnly ? 2 : -1;
    grid->MoveCurrentCell(2, 2, true, true);
    Key(Qt::Key_F2);
    TInplaceEdit* editor = grid->Editor();
    ASSERT_TRUE(editor && editor->isVisible());
    editor->selectAll();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), editor->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(editor, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList enabled;
    for (QAction* a : menu->actions())
      if (a->isEnabled() && !a->isSeparator()) enabled << a->text().section('\t', 0, 0);
    menu->close();
    // (Select All is off: all is selected.)
    EXPECT_EQ(enabled, readOnly ? QStringList({"&Copy"}) : QStringList({"Cu&t", "&Copy", "&Paste", "Delete"}));
    ASSERT_TRUE(qvtest::ShowActive(&form));
    grid->HideEditor();
  }
}

TEST_F(Grid, EditorKeysOfACellThatMayNotBeModified) {
  SetOptions(Editing);
  grid->readOnlyColumn = 2;
  grid->MoveCurrentCell(2, 2, true, true);
  Key(Qt::Key_F2);
  ASSERT_TRUE(grid->Editor()->isVisible());
  EXPECT_FALSE(grid->CanModify());
  Type("ab");
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Delete);
  EXPECT_EQ(grid->Editor()->text(), "R2C2");
  // Ctrl+Delete and Ctrl+Backspace are the grid's keys; Page Down moves the grid.
  Key(Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(grid->Editor()->text(), "R2C2");
  Key(Qt::Key_PageDown);
  EXPECT_GT(grid->CurrentRow(), 2);
  EXPECT_EQ(grid->data[2][2], "R2C2");
}

TEST_F(Grid, HideEditorForgetsItsCellWhenStoringFails) {
  SetOptions(Editing);
  Key(Qt::Key_F2);
  ASSERT_TRUE(grid->Editor()->isVisible());
  grid->onStore = [] { throw std::runtime_error("refused"); };
  EXPECT_THROW(grid->HideEditor(), std::runtime_error);
  EXPECT_EQ(grid->EditorCell().X, -1);
  EXPECT_FALSE(grid->Editor()->isVisible());
}

TEST_F(Grid, EditorPlacementInATallCell) {
  SetOptions(Editing);
  grid->SetRowHeight(2, 40);
  grid->editorMeasure = 13;
  grid->styles[3] = TEditStyle::PickList;
  struct Case {
    int col, height, offset;
  } cases[] = {{2, 15, 11}, {3, 14, 14}};
  for (const Case& c : cases) {
    grid->MoveCurrentCell(c.col, 2, true, true);
    grid->ShowEditor();
    const QRect cell = grid->GetCellBounds(c.col, 2);
    EXPECT_EQ(grid->Editor()->height(), c.height) << c.col;
    EXPECT_EQ(grid->Editor()->y() - cell.top(), c.offset) << c.col;
    EXPECT_EQ(grid->Editor()->width(), cell.width());
    grid->HideEditor();
  }
  // A cell at most 4 pixels higher than the measure: the editor fills it.
  grid->SetRowHeight(2, 17);
  grid->MoveCurrentCell(2, 2, true, true);
  grid->ShowEditor();
  EXPECT_EQ(grid->Editor()->geometry(), grid->GetCellBounds(2, 2));
}

// ---------------------------------------------------------------------------------------------
// Pick list and button

struct PickList : Grid {
  void SetUp() override {
    Grid::SetUp();
    grid->styles[2] = TEditStyle::PickList;
    grid->styles[3] = TEditStyle::Ellipsis;
    SetOptions(Editing);
    grid->MoveCurrentCell(2, 2, true, true);
    Key(Qt::Key_F2);
    ASSERT_NE(grid->List(), nullptr);
  }
  TPopupListbox* Box() { return grid->List()->GetPickListBox(); }
};

TEST_F(PickList, ChoosingWithKeys) {
  TInplaceEditList* e = grid->List();
  EXPECT_EQ(e->EditStyle(), TEditStyle::PickList);
  Key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(e->ListVisible());
  EXPECT_TRUE(Box()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), e);  // the list never takes the focus
  EXPECT_FALSE(Box()->isActiveWindow());
  EXPECT_EQ(Box()->currentItem(), nullptr);  // "R2C2" is no item
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  EXPECT_FALSE(e->ListVisible());
  EXPECT_EQ(e->text(), "Banana");
  EXPECT_EQ(grid->data[2][2], "Banana");
  EXPECT_TRUE(e->hasFocus());

  // Reopened on "Banana", Escape closes without taking the new choice.
  Key(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(Box()->currentItem()->text(), "Banana");
  Key(Qt::Key_Down);
  Key(Qt::Key_Escape);
  EXPECT_FALSE(e->ListVisible());
  EXPECT_EQ(grid->data[2][2], "Banana");
  EXPECT_TRUE(grid->EditorMode());  // Escape was the list's, not the grid's
}

TEST_F(PickList, ChoosingWithTheMouse) {
  TInplaceEditList* e = grid->List();
  const QRect button = e->GetButtonRect();
  ASSERT_FALSE(button.isEmpty());
  QTest::mouseClick(e, Qt::LeftButton, {}, button.center());
  ASSERT_TRUE(e->ListVisible());
  EXPECT_EQ(QApplication::focusWidget(), e);
  EXPECT_GE(Box()->geometry().top(), e->mapToGlobal(QPoint(0, e->height())).y());  // below the cell
  const QRect cherry = Box()->visualItemRect(Box()->item(2));
  QTest::mouseClick(Box()->viewport(), Qt::LeftButton, {}, cherry.center());
  EXPECT_FALSE(e->ListVisible());
  EXPECT_EQ(grid->data[2][2], "Cherry");
  EXPECT_EQ(QApplication::focusWidget(), e);

  // Pressing the button and dragging into the list chooses where the button is released.
  QTest::mousePress(e, Qt::LeftButton, {}, button.center());
  ASSERT_TRUE(e->ListVisible());
  const QPoint banana =
      e->mapFromGlobal(Box()->viewport()->mapToGlobal(Box()->visualItemRect(Box()->item(1)).center()));
  QTest::mouseMove(e, banana);
  QTest::mouseRelease(e, Qt::LeftButton, {}, banana);
  EXPECT_FALSE(e->ListVisible());
  EXPECT_EQ(grid->data[2][2], "Banana");

  // A click elsewhere in the grid closes an open list without accepting.
  QTest::mouseClick(e, Qt::LeftButton, {}, button.center());
  ASSERT_TRUE(e->ListVisible());
  Box()->setCurrentRow(0);
  Click(4, 4);
  EXPECT_FALSE(e->ListVisible());
  EXPECT_EQ(grid->data[2][2], "Banana");
}

TEST_F(PickList, DropDownRowsAndTypedSearch) {
  TInplaceEditList* e = grid->List();
  e->SetDropDownRows(8);
  Key(Qt::Key_Down, Qt::AltModifier);
  const int item = Box()->ItemHeight();
  EXPECT_EQ(Box()->height(), 3 * item + 4);
  Key(Qt::Key_Escape);
  grid->pickItems.clear();
  for (int i = 0; i < 20; ++i) grid->pickItems << QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0'));
  grid->pickItems << "Cab" << "Cobalt";
  grid->ResetEditorCell();  // reloads the cell, and with it the list
  Key(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(Box()->height(), 8 * item + 4);

  qint64 now = 10000;
  Box()->TickCount = [&now] { return now; };
  Type("c");
  EXPECT_EQ(Box()->currentItem()->text(), "Cab");
  now += 500;
  Type("o");
  EXPECT_EQ(Box()->currentItem()->text(), "Cobalt");
  now += 2500;  // too late: a new search for "i" alone
  Type("i");
  EXPECT_EQ(Box()->SearchText(), "i");
  EXPECT_EQ(Box()->currentItem()->text(), "Item 00");
  Key(Qt::Key_Return);
  EXPECT_EQ(grid->data[2][2], "Item 00");
}

TEST_F(PickList, DoubleClickCyclesItemsAndEllipsisRaisesItsEvent) {
  TInplaceEditList* e = grid->List();
  e->setText("Cherry");
  qvtest::UserDoubleClick(e, QPoint(5, e->height() / 2));
  EXPECT_EQ(e->text(), "Apple");  // after the last, the first
  EXPECT_EQ(grid->data[2][2], "Apple");

  Key(Qt::Key_Tab);  // column 3 is the ellipsis column
  SetOptions(TabsMove);
  grid->MoveCurrentCell(3, 2, true, true);
  grid->ShowEditor();
  ASSERT_EQ(e->EditStyle(), TEditStyle::Ellipsis);
  const QRect button = e->GetButtonRect();
  QTest::mouseClick(e, Qt::LeftButton, {}, button.center());
  EXPECT_EQ(grid->editButtonClicks, 1);
  Key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(grid->editButtonClicks, 2);
  // Released off the button: no event.
  QTest::mousePress(e, Qt::LeftButton, {}, button.center());
  QTest::mouseMove(e, QPoint(2, 2));
  QTest::mouseRelease(e, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(grid->editButtonClicks, 2);
}

// ---------------------------------------------------------------------------------------------
// Painting

TEST_F(Grid, PaintedStatesNeverHoldFocusedAndTheCurrentCellIsHighlighted) {
  grid->drawStates.clear();
  QImage img = grid->viewport()->grab().toImage();
  ASSERT_FALSE(grid->drawStates.empty());
  for (TGridDrawState s : grid->drawStates) EXPECT_FALSE(s & gdFocused);
  // The current cell of a focused grid without Editing: highlight colour, no focus frame.
  const QRect cur = grid->GetCellBounds(1, 1);
  const QColor highlight = grid->palette().color(QPalette::Highlight);
  EXPECT_EQ(img.pixelColor(cur.topLeft() + QPoint(1, 1)), highlight);
  EXPECT_EQ(img.pixelColor(cur.bottomRight() - QPoint(1, 1)), highlight);
  EXPECT_EQ(img.pixelColor(grid->GetCellBounds(2, 2).topLeft() + QPoint(1, 1)), grid->Color());
}

TEST_F(Grid, LinesFollowWidthAndColourRules) {
  grid->SetGridLineWidth(2);
  QImage img = grid->viewport()->grab().toImage();
  const QRect c = grid->GetCellBounds(2, 2);
  const QColor silver(192, 192, 192), grey(128, 128, 128);
  // A 2-pixel line right after the cell's edge, then the next cell.
  EXPECT_EQ(img.pixelColor(c.right() + 1, c.center().y()), silver);
  EXPECT_EQ(img.pixelColor(c.right() + 2, c.center().y()), silver);
  EXPECT_EQ(img.pixelColor(c.right() + 3, c.center().y()), grid->Color());
  EXPECT_EQ(img.pixelColor(c.center().x(), c.bottom() + 2), silver);
  // Fixed lines are black.
  const QRect f = grid->GetCellBounds(0, 2);
  EXPECT_EQ(img.pixelColor(f.right() + 1, f.center().y()), QColor(Qt::black));
  // On a silver grid the lines turn grey.
  grid->SetColor(silver);
  img = grid->viewport()->grab().toImage();
  EXPECT_EQ(img.pixelColor(c.right() + 1, c.center().y()), grey);
  // Line option off: the line space shows the grid's colour.
  SetOptions({}, ShowVertLines);
  img = grid->viewport()->grab().toImage();
  EXPECT_EQ(img.pixelColor(c.right() + 1, c.center().y()), silver);
}

// Fixed cells get a raised inner edge on all four sides; where a fixed line is switched off the
// edge's rectangle first takes in that line's room on the far side.
TEST_F(Grid, FixedCellsHaveARaisedEdgeWidenedOverAMissingLine) {
  grid->SetGridLineWidth(2);
  const QRgb light = grid->palette().color(QPalette::Light).rgb(), shadow = grid->palette().color(QPalette::Mid).rgb();
  struct Case {
    TGridOptions off;
    int widenRight, widenBottom;
  };
  for (const Case& c : {Case{{}, 0, 0}, Case{ShowFixedVertLines, 2, 0}, Case{ShowFixedHorzLines, 0, 2}}) {
    SCOPED_TRACE(int(c.off));
    SetOptions({}, c.off);
    const QImage img = grid->viewport()->grab().toImage();
    const QRect f = grid->GetCellBounds(0, 2);
    const int y = f.center().y(), x = f.center().x();
    EXPECT_EQ(img.pixel(f.left(), y), light);
    EXPECT_EQ(img.pixel(x, f.top()), light);
    EXPECT_EQ(img.pixel(f.right() + c.widenRight, y), shadow);
    EXPECT_EQ(img.pixel(x, f.bottom() + c.widenBottom), shadow);
    SetOptions(c.off, {});
  }
}

TEST_F(Grid, PaintsOnlyTheVisibleCells) {
  Make(6, 100000);
  grid->drawnCells = 0;
  grid->viewport()->grab();
  const int perScreen = grid->drawnCells;
  EXPECT_LE(perScreen, 6 * (grid->GetVisibleRowCount() + 2));
  grid->MoveCurrentCell(3, 99999, true, true);
  EXPECT_EQ(grid->TopRow(), 100000 - grid->GetVisibleRowCount());
  grid->drawnCells = 0;
  grid->viewport()->grab();
  EXPECT_LE(grid->drawnCells, perScreen + 6);
}

TEST_F(Grid, GrabAtTwoSizes) {
  SetOptions(Editing | ColSizing);
  grid->styles[2] = TEditStyle::PickList;
  grid->SetColumnWidth(1, 90);
  grid->SetRowHeight(3, 36);
  grid->MoveCurrentCell(2, 3, true, true);
  Key(Qt::Key_F2);
  ASSERT_TRUE(grid->Editor()->isVisible());
  Key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(grid->Editor()->isVisible());
  const QString dir = QDir::current().absoluteFilePath("grabs");
  QDir().mkpath(dir);
  struct Size {
    QSize size;
    const char* name;
  } sizes[] = {{{400, 200}, "grid_400x200.png"}, {{260, 150}, "grid_260x150.png"}};
  for (const Size& s : sizes) {
    grid->resize(s.size);
    QApplication::processEvents();
    EXPECT_TRUE(grid->Editor()->isVisible()) << s.name;
    // The form with the dropped-down list drawn where it stands on the screen.
    QImage img = form.grab(QRect(0, 0, 500, 300)).toImage();
    TPopupListbox* box = grid->List()->GetPickListBox();
    ASSERT_TRUE(box->isVisible()) << s.name;
    QPainter(&img).drawPixmap(form.mapFromGlobal(box->mapToGlobal(QPoint(0, 0))), box->grab());
    EXPECT_TRUE(img.save(dir + "/" + s.name)) << s.name;
    EXPECT_TRUE(CurrentFullyShown() || s.size.height() < 160);
  }
}
