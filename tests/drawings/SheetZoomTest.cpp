// The sheet's zoom on drawing 1 of a fresh project: clamping, pipe width, the labels that follow
// each other at every zoom, the drawing's extent and its rendering, and the display unit.
#include <gtest/gtest.h>

#include <QScopeGuard>

#include "app/uManager.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/AA_Label.h"
#include "canvas/objects/uGO_Entity.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/core/uDrawingTables.h"
#include "drawings/uDrawingObject.h"
#include "drawings/core/uDrawingZoom.h"
#include "platform/data/DB.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/Waits.h"

namespace qvtest {
namespace {

// These rules are checked as pure functions, with no document loaded, so a failure here points at
// the arithmetic and not at the view.
TEST(SheetZoomRulesTest, ClampPipeWidthAndOffsets) {
  // Zoom is held within 0.3 to 2.0, and both bounds themselves pass through unchanged.
  for (const auto& [asked, kept] : {std::pair{0.1, 0.3}, {0.3, 0.3}, {1.0, 1.0}, {2.0, 2.0}, {2.5, 2.0}})
    EXPECT_DOUBLE_EQ(ClampZoom(asked), kept) << asked;
  // round(zoom x 2), halves to even.
  for (const auto& [zoom, width] : {std::pair{0.25, 0}, {0.3, 1}, {0.75, 2}, {1.0, 2}, {1.25, 2}, {1.75, 4}, {2.0, 4}})
    EXPECT_EQ(PipeWidthForZoom(zoom), width) << zoom;
  // The offset and width belong to the label in front, and `after` is where the next label starts.
  struct Case {
    int offset, width;
    bool hasValue;
    double zoom;
    int after;
  };
  // The width is divided by the zoom before it is added: 5 + 30 / 0.5 = 65, but 5 + 30 / 2.0 = 20.
  // A label without a value takes no room, and 5 / 2.0 = 2.5 ends as 2.
  for (const Case& c : {Case{0, 60, false, 1.5, 0}, Case{0, 60, true, 1.5, 40}, Case{5, 30, true, 0.5, 65},
                        Case{5, 30, true, 1.0, 35}, Case{5, 30, true, 2.0, 20}, Case{0, 5, true, 2.0, 2}})
    EXPECT_EQ(OffsetAfter(c.offset, c.width, c.hasValue, c.zoom), c.after)
        << c.offset << " " << c.width << " " << c.zoom;
}

class SheetZoomTest : public DrawingDocumentTest {};

TEST_F(SheetZoomTest, ZoomLayoutExtentAndRendering) {
  Page page;
  page.sheet.resize(SheetWidth, SheetHeight);
  TDrawingObject view;
  view.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  view.Document().Deactivate();
  // With no cells, the loops over them below would pass without checking anything.
  ASSERT_FALSE(page.sheet.Cells().empty());
  ASSERT_DOUBLE_EQ(view.Zoom(), 1.0);
  EXPECT_FALSE(view.SetZoom(1.0, true, true)) << "the zoom in force changes nothing";
  // The request is clamped to 0.3, which still differs from the 1.0 in force, so the call reports
  // a change.
  ASSERT_TRUE(view.SetZoom(0.1, true, true));
  EXPECT_DOUBLE_EQ(view.Zoom(), 0.3);
  // The sheet is 3600 wide at zoom 1.0, so 3600 x 0.3 = 1080.
  EXPECT_EQ(page.sheet.width(), 1080);
  EXPECT_EQ(page.manager.PipeWidth, 1);
  view.SetZoom(2.5, true, true);
  EXPECT_DOUBLE_EQ(view.Zoom(), 2.0);
  EXPECT_EQ(page.sheet.size(), QSize(7200, 5376));
  EXPECT_EQ(page.manager.PipeWidth, 4);

  // Pipe length and height on one line, sizes in a row, at every zoom.
  for (double zoom : {0.5, 1.0, 2.0}) {
    view.SetZoom(zoom, true, true);
    for (TAA_CellObject* cell : page.sheet.Cells()) {
      TAA_Label* length = cell->GetLabel(2);
      // The expected offset comes from the label's width as it is after this zoom, so the test
      // holds whatever the font measures.
      EXPECT_EQ(cell->GetLabel(3)->XOffset,
                OffsetAfter(length->XOffset, length->Width(), !length->Value().isEmpty(), zoom))
          << zoom;
      TAA_Label* high = cell->GetLabel(6);
      EXPECT_EQ(cell->GetLabel(4)->XOffset, OffsetAfter(high->XOffset, high->Width(), !high->Value().isEmpty(), zoom))
          << zoom;
    }
  }

  // A known zoom is set first, because the extent in pixels and the "restored" check below both
  // depend on it.
  view.SetZoom(1.0, true, true);
  const QRect grid = view.GetDrawingExtent(true);
  ASSERT_FALSE(page.sheet.Cells().empty());
  int right = 0;
  // Grid extents count 150 units per cell, so a cell at GridX 2 ends at 2 x 150 + 150 = 450.
  for (TAA_CellObject* cell : page.sheet.Cells()) right = std::max(right, cell->GridX() * 150 + 150);
  EXPECT_EQ(grid.right(), right);
  const QRect pixels = view.GetDrawingExtent(false);
  const QImage image = view.RenderBitmap(true, Qt::white, 3);
  EXPECT_GT(image.width(), pixels.right()) << "rendered at scale 3, not clamped to 2";
  EXPECT_DOUBLE_EQ(view.Zoom(), 1.0) << "restored";
  // The first argument decides whether the earlier zoom comes back after rendering; with false the
  // view keeps the scale.
  view.RenderBitmap(false, Qt::white, 2);
  EXPECT_DOUBLE_EQ(view.Zoom(), 2.0) << "left at the render scale";
}

TEST_F(SheetZoomTest, AnEmptySheetRendersEmptyAndTheUnitSwitchRefreshesOnce) {
  Page page;
  TDrawingObject view;
  view.LoadDrawing(5, &page.manager, nullptr, 0, true, 1);
  const QImage image = view.RenderBitmap(true, Qt::white, 1);
  EXPECT_EQ(image.size(), QSize(0, 0));
  // A view draws in the program's unit.
  EXPECT_EQ(view.DiameterDisplay(), Manager->DisplayUnit);
  const int unit = Manager->DisplayUnit;
  // The unit is shared through Manager, so the guard puts it back even when an assertion ends the
  // test early.
  const auto restore = qScopeGuard([unit] { Manager->DisplayUnit = unit; });
  Manager->DisplayUnit = 0;
  EXPECT_EQ(view.DiameterDisplay(), 0);
  view.SetDiameterDisplay(1);
  EXPECT_EQ(view.DiameterDisplay(), 1);
  view.SetDiameterDisplay(0);
  EXPECT_EQ(view.DiameterDisplay(), 0);
}

// A unit switch that fails on a later row of a split drawing still repaints the painter, so the
// rows refreshed before the fault show their new sizes, and leaves the items on their row.
TEST_F(SheetZoomTest, AUnitSwitchFailingMidwayStillRepaintsTheSplitDrawing) {
  const int unit = Manager->DisplayUnit;
  const auto restore = qScopeGuard([unit] { Manager->DisplayUnit = unit; });
  // Starting from 0 makes the later switch to 1 a real change.
  Manager->DisplayUnit = 0;
  TGO_Manager objects;
  TGO_Painter painter;
  objects.Painter = &painter;
  painter.ObjectManager = &objects;
  TDrawingObject view;
  view.LoadDrawing(2, nullptr, &objects, 0, false, 1);
  view.Document().Deactivate();
  ASSERT_TRUE(view.Document().Bit8);
  TMemTable* t = view.Document().Items();
  QList<int> units;
  for (t->First(); !t->Eof(); t->Next()) {
    if (t->FieldByName("DI_TYPE")->AsInteger() != ikIndoorUnit) continue;
    // Identifiers are gathered in table order, so units[0] is refreshed before units[1] fails.
    units << t->FieldByName("DI_ID")->AsInteger();
    t->Edit();
    t->FieldByName("DI_LIQUID_PIPE_SIZE")->SetValue(QStringLiteral("6.35"));
    t->Post();
  }
  // Two units are needed: one to refresh successfully and one to fail after it.
  ASSERT_EQ(units.size(), 2);
  // The walk above left the table at its end; this sets the row that must be current again after
  // the fault.
  ASSERT_TRUE(t->Locate(QStringLiteral("DI_ID"), units[0]));
  // The second unit's refresh fails.
  objects.OnChange = [&](int identifier, bool) {
    if (identifier == units[1]) throw EDatabaseError(QStringLiteral("the unit's row cannot be read"));
  };
  painter.resize(400, 300);
  painter.show();
  // The first paints are let through before the spy is installed, so it counts only those that
  // follow the switch.
  Flush();
  struct PaintSpy : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      // Returning false passes the event on, so the painter still draws.
      return false;
    }
  } spy;
  painter.installEventFilter(&spy);

  EXPECT_THROW(view.SetDiameterDisplay(1), EDatabaseError);
  Flush();
  EXPECT_GT(spy.paints, 0) << "repainted after the fault";
  // 6.35 mm is a quarter of 25.4 mm, hence 1/4 inch.
  EXPECT_EQ(objects.FindEntity(units[0])->Text5, QStringLiteral("1/4\""));
  EXPECT_EQ(t->FieldByName("DI_ID")->AsInteger(), units[0]) << "position restored";
}

}  // namespace
}  // namespace qvtest
