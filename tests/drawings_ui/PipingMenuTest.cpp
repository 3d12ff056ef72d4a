// The context menu of a piping drawing's cells as a model (names and order of its entries) and
// its commands run on drawing 1 of a fresh project: OU 2 - pipe 3 - K4 - (IU 5, K6 - (IU 7, IU 8)).
#include <gtest/gtest.h>

#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/AA_Label.h"
#include "drawings/uDrawingObject.h"
#include "drawings/ui/uPipingDrawingEdits.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "tests/drawings/DrawingDocumentFixture.h"

namespace qvtest {
namespace {

class PipingMenuTest : public DrawingDocumentTest {
 protected:
  void SetUp() override {
    DrawingDocumentTest::SetUp();
    viewHolder = std::make_unique<TDrawingObject>();
    view().LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
    doc().Deactivate();
  }
  void TearDown() override {
    viewHolder.reset();
    DrawingDocumentTest::TearDown();
  }
  TDrawingObject& view() { return *viewHolder; }
  TDrawingDocument& doc() { return view().Document(); }
  TAA_CellObject* cellOfId(int id) {
    const TMoveItem* item = doc().MoveSheet().ItemOfId(id);
    return item ? view().CellOfRow(item->Bookmark) : nullptr;
  }
  static QStringList names(const QList<TCellMenuItem>& items) {
    QStringList n;
    for (const TCellMenuItem& i : items) n << i.Name;
    return n;
  }
  QStringList menuOf(TAA_CellObject* cell) {
    view().BuildContextMenu(cell);
    return names(view().PopupMenu);
  }
  // Runs the entry of the cell's menu whose name starts with the prefix (searched depth first).
  bool run(TAA_CellObject* cell, const QString& prefix) {
    view().BuildContextMenu(cell);
    std::function<const TCellMenuItem*(const QList<TCellMenuItem>&)> find =
        [&](const QList<TCellMenuItem>& items) -> const TCellMenuItem* {
      for (const TCellMenuItem& i : items) {
        if (i.Clickable && i.Name.startsWith(prefix)) return &i;
        if (const TCellMenuItem* f = find(i.Items)) return f;
      }
      return nullptr;
    };
    const TCellMenuItem* entry = find(view().PopupMenu);
    if (!entry) return false;
    const TCellMenuItem copy = *entry;
    view().MenuCell = cell;
    return RunCellMenuCommand(&view(), cell, copy);
  }
  Page page;
  std::unique_ptr<TDrawingObject> viewHolder;
};

TEST_F(PipingMenuTest, TheEntriesOfEachKindOfCell) {
  const QStringList kitEntries = {"MNU_ITM", "MNU_DEL", "MNU_PP_1", "MNU_MK_", "MNU_STO"};
  EXPECT_EQ(menuOf(cellOfId(4)), kitEntries);
  EXPECT_EQ(menuOf(cellOfId(5)), kitEntries) << "a unit under a kit";
  EXPECT_EQ(menuOf(cellOfId(3)), (QStringList{"MNU_DEL", "MNU_PP_1", "MNU_MK_", "MNU_STO"})) << "a pipe";
  EXPECT_EQ(menuOf(cellOfId(2)), (QStringList{"MNU_ITM"})) << "the outdoor unit is never removed";
  // The item's label toggles, checked by the labels' visibility.
  view().BuildContextMenu(cellOfId(4));
  const TCellMenuItem& own = view().PopupMenu.first();
  ASSERT_FALSE(own.Items.isEmpty());
  for (const TCellMenuItem& toggle : own.Items) {
    EXPECT_TRUE(toggle.Name.startsWith("IDX_LBL"));
    EXPECT_EQ(toggle.Checked, cellOfId(4)->GetLabel(toggle.Data.Value.toInt())->Visible) << toggle.Name.toStdString();
  }
  EXPECT_TRUE(own.Caption.startsWith(cellOfId(4)->GetLabel(0)->Value().trimmed()));

  // Once kit 6 is removed its units wait on the palette bar, offered on the placeholder left.
  ASSERT_TRUE(run(cellOfId(6), "MNU_DEL"));
  const TMoveSheet s = doc().MoveSheet();
  const TMoveItem* waiting = nullptr;
  for (const TMoveItem& i : s.Items)
    if (i.Kind == ikQMark) waiting = &i;
  ASSERT_TRUE(waiting);
  view().BuildContextMenu(view().CellOfRow(waiting->Bookmark));
  EXPECT_EQ(names(view().PopupMenu), (QStringList{"MNU_PP_1", "MNU_MK_", "MNU_MO_6", "MNU_STO"}));
  const TCellMenuItem& units = view().PopupMenu[2];
  QStringList expected;
  for (int id : {7, 8}) expected << "MNU_IU_" + QString::number(s.ItemOfId(id)->LineId);
  EXPECT_EQ(names(units.Items), expected);
}

TEST_F(PipingMenuTest, CommandsChangeTheTreeAndTheCells) {
  // Remove: the kit goes, a placeholder takes its place, its units go to the palette bar.
  ASSERT_TRUE(run(cellOfId(6), "MNU_DEL"));
  TMoveSheet s = doc().MoveSheet();
  EXPECT_FALSE(s.ItemOfId(6));
  for (int id : {7, 8}) {
    ASSERT_TRUE(cellOfId(id)) << id;
    EXPECT_EQ(cellOfId(id)->ContainerKind(), 1) << id;
  }
  int waiting = 0;
  for (const TMoveItem& i : s.Items)
    if (i.Kind == ikQMark) waiting = i.Bookmark;
  ASSERT_TRUE(view().CellOfRow(waiting));

  // A unit of the palette bar onto the placeholder.
  ASSERT_TRUE(run(view().CellOfRow(waiting), "MNU_IU_"));
  s = doc().MoveSheet();
  EXPECT_FALSE(s.Item(waiting)) << "the placeholder went";
  const TMoveItem* placed = s.ItemOfId(7)->Target == 2 ? s.ItemOfId(7) : s.ItemOfId(8);
  EXPECT_EQ(placed->Target, 2);
  EXPECT_EQ(placed->Parent, 4);
  EXPECT_EQ(view().CellOfRow(placed->Bookmark)->ContainerKind(), 2);

  // A pipe piece in front of that unit: one pipe more, the unit one place on.
  int pipes = 0;
  for (const TMoveItem& i : s.Items) pipes += i.Kind == ikPipe;
  const QPoint before(placed->X, placed->Y);
  const int unit = placed->Bookmark;
  ASSERT_TRUE(run(view().CellOfRow(unit), "MNU_PP_1_"));
  s = doc().MoveSheet();
  int after = 0;
  for (const TMoveItem& i : s.Items) after += i.Kind == ikPipe;
  EXPECT_EQ(after, pipes + 1);
  EXPECT_NE(QPoint(s.Item(unit)->X, s.Item(unit)->Y), before);
  EXPECT_EQ(s.ItemOfId(s.Item(unit)->Parent)->Kind, ikPipe);

  // A stopper in the place of unit 5 (the unit goes back to the palette bar).
  ASSERT_TRUE(run(cellOfId(5), "MNU_STO"));
  s = doc().MoveSheet();
  EXPECT_EQ(s.ItemOfId(5)->Target, 1);
  int stoppers = 0;
  for (const TMoveItem& i : s.Items) stoppers += i.Kind == ikStopper;
  EXPECT_EQ(stoppers, 1);

  // A label toggle flips the label and writes the row.
  TAA_CellObject* kit = cellOfId(4);
  view().BuildContextMenu(kit);
  const TCellMenuItem toggle = view().PopupMenu.first().Items.first();
  const bool shown = kit->GetLabel(toggle.Data.Value.toInt())->Visible;
  ASSERT_TRUE(RunCellMenuCommand(&view(), kit, toggle));
  EXPECT_NE(kit->GetLabel(toggle.Data.Value.toInt())->Visible, shown);

  doc().SaveItems();
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 1 AND DI_TYPE = 9"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DI_ID = 6"), 0);
}

}  // namespace
}  // namespace qvtest
