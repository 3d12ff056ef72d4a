// The context menu of a piping drawing's cells as a model (names and order of its entries) and
// its commands run on drawing 1 of a fresh project: OU 2 - pipe 3 - K4 - (IU 5, K6 - (IU 7, IU 8)).
#include <gtest/gtest.h>

#include <QScopeGuard>

#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/AA_Label.h"
#include "drawings/uDrawingObject.h"
#include "drawings/ui/uPipingCellMenu.h"
#include "drawings/ui/uPipingDrawingEdits.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "selection/uDataModule_Selection.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/ScopedLocale.h"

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
    const TMoveSheet sheet = doc().MoveSheet();  // the item lives in the sheet
    const TMoveItem* item = sheet.ItemOfId(id);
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
  // Drawing 1 loaded again in a new view after the rows were changed.
  void reload() {
    viewHolder = std::make_unique<TDrawingObject>();
    view().LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
    doc().Deactivate();
  }
  static const TCellMenuItem* findEntry(const QList<TCellMenuItem>& items, const QString& prefix) {
    for (const TCellMenuItem& i : items) {
      if (i.Name.startsWith(prefix)) return &i;
      if (const TCellMenuItem* f = findEntry(i.Items, prefix)) return f;
    }
    return nullptr;
  }
  Page page;
  std::unique_ptr<TDrawingObject> viewHolder;
};

TEST(PipingCellMenuTest, OwnerDrawnEntriesMeasureByTheirCaptionPictureAndUnits) {
  const QFontMetrics fm(QFont("DejaVu Sans", 9));
  const int th = fm.height();
  auto entry = [](const QString& caption, bool planned, int units) {
    TCellMenuItem i;
    i.Caption = caption;
    i.OwnerDrawn = true;
    i.PlannedUnit = planned;
    for (int u = 0; u < units; ++u) i.Units << TCellMenuUnit{QString("IU %1\nRoom %1").arg(u + 1), QImage()};
    return i;
  };
  struct Case {
    const char* name;
    TCellMenuItem item;
    int height;
  };
  const Case cases[] = {
      {"one line", entry("K4", false, 0), th + 60 + 3},
      {"two lines", entry("QJX 1.0\nOffice", false, 0), 2 * th + 60 + 3},
      {"a planned unit's type", entry("QJX\nCassette", true, 0), 2 * th + 37 + 3},
  };
  for (const Case& c : cases) {
    const QSize size = MeasureMenuEntry(c.item, fm);
    EXPECT_EQ(size.height(), c.height) << c.name;
    EXPECT_EQ(size.width(), 80 + 2) << c.name << ": short captions take the 80 pixels of the picture";
  }
  const QString wide(40, QChar('W'));
  EXPECT_EQ(MeasureMenuEntry(entry(wide, false, 0), fm).width(), fm.horizontalAdvance(wide) + 2);

  // A change-over box with 11 units lists 8 of them and says 3 more follow.
  const TCellMenuItem box = entry("CH 1\nBox", false, 11);
  const QStringList lines = MenuEntryUnitLines(box);
  ASSERT_EQ(lines.size(), 9);
  EXPECT_EQ(lines.last(), "... 3 more");
  const QSize boxSize = MeasureMenuEntry(box, fm);
  EXPECT_GE(boxSize.height(), (th + 1) * 9 + 3);
  EXPECT_GT(boxSize.width(), 80 + 2 + 32 + fm.horizontalAdvance("Room 1"));
  EXPECT_EQ(MenuEntryUnitLines(entry("CH 2", false, 8)).size(), 8);
}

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

  // A multikit in the stopper's place: a placeholder on each of its two outputs.
  s = doc().MoveSheet();
  int stopper = 0, kits = 0, waiting0 = 0;
  for (const TMoveItem& i : s.Items) {
    if (i.Kind == ikStopper) stopper = i.Bookmark;
    kits += i.Kind == ikMultikit;
    waiting0 += i.Kind == ikQMark;
  }
  ASSERT_TRUE(run(view().CellOfRow(stopper), "MNU_MK_"));
  s = doc().MoveSheet();
  int kitsAfter = 0, waitingAfter = 0;
  for (const TMoveItem& i : s.Items) {
    EXPECT_NE(i.Kind, ikStopper);
    kitsAfter += i.Kind == ikMultikit;
    waitingAfter += i.Kind == ikQMark;
  }
  EXPECT_EQ(kitsAfter, kits + 1);
  EXPECT_EQ(waitingAfter, waiting0 + 2);
  EXPECT_TRUE(HasNoOverlap(s));
}

TEST_F(PipingMenuTest, AUnitPlacedFromThePaletteBarStartsWithItsLabelsInTheirDefaultPlaces) {
  // Kit 6 removed: units 7 and 8 wait on the palette bar, a placeholder in the kit's place.
  ASSERT_TRUE(run(cellOfId(6), "MNU_DEL"));
  TMoveSheet s = doc().MoveSheet();
  int waiting = 0;
  for (const TMoveItem& i : s.Items)
    if (i.Kind == ikQMark) waiting = i.Bookmark;
  ASSERT_TRUE(waiting);
  // Both units' labels moved and hidden by hand before.
  TMemTable* t = doc().Items();
  for (int id : {7, 8}) {
    ASSERT_TRUE(t->Locate("DI_ID", id));
    t->Edit();
    t->FieldByName("DI_PIPING_LENGTH_X")->SetValue(33);
    t->FieldByName("DI_PIPING_LENGTH_Y")->SetValue(44);
    t->FieldByName("DI_DESCRIPTION_VISIBLE")->SetValue(0);
    t->Post();
  }

  ASSERT_TRUE(run(view().CellOfRow(waiting), "MNU_IU_"));
  s = doc().MoveSheet();
  const int placed = s.ItemOfId(7)->Target == 2 ? 7 : 8;
  ASSERT_EQ(s.ItemOfId(placed)->Target, 2);
  ASSERT_TRUE(t->Locate("DI_ID", placed));
  const int h = doc().FontHeight < 0 ? -doc().FontHeight + 1 : doc().FontHeight;
  EXPECT_EQ(t->FieldByName("DI_PIPING_LENGTH_X")->AsInteger(), 0);
  EXPECT_EQ(t->FieldByName("DI_PIPING_LENGTH_Y")->AsInteger(), h - 20);
  EXPECT_EQ(t->FieldByName("DI_DESCRIPTION_VISIBLE")->AsInteger(), 1);
  EXPECT_TRUE(cellOfId(placed)->Label(1)->Visible);
  // The unit still on the palette bar keeps its own.
  ASSERT_TRUE(t->Locate("DI_ID", placed == 7 ? 8 : 7));
  EXPECT_EQ(t->FieldByName("DI_PIPING_LENGTH_X")->AsInteger(), 33);
}

TEST_F(PipingMenuTest, AHeaderModelInsertsAChainOfHeaders) {
  // Headers in use, under an outdoor unit that has header models.
  Exec(dm->IBDatabase_User, {"UPDATE DRAWING SET DR_USE_COLLECTOR = 1 WHERE DR_ID = 1",
                  "UPDATE GROUPS SET GR_OU_CODE = 'KVO-8KDV1' WHERE GR_ID = 1"});
  reload();
  ASSERT_TRUE(doc().UseHeaders);
  const QVariantMap none;
  // A unit under a kit with room for four headers and one without.
  TMoveSheet s = doc().MoveSheet();
  int roomy = 0, cramped = 0;
  for (const TMoveItem& i : s.Items) {
    if (i.Target != 2 || (i.Kind != ikIndoorUnit && i.Kind != ikQMark)) continue;
    (InsertHeader(s, i.Bookmark, 4, none).Error.isEmpty() ? roomy : cramped) = i.Bookmark;
  }
  ASSERT_TRUE(roomy);
  TAA_CellObject* cell = view().CellOfRow(roomy);
  view().BuildContextMenu(cell);
  const TCellMenuItem* model = findEntry(view().PopupMenu, "MNU_CO__");
  ASSERT_TRUE(findEntry(view().PopupMenu, "MNU_MO_3"));
  ASSERT_TRUE(model);
  EXPECT_TRUE(model->Caption.endsWith("RZH 4H1")) << model->Caption.toStdString();
  const TMoveItem unit = *s.Item(roomy);
  view().MenuCell = cell;
  ASSERT_TRUE(RunCellMenuCommand(&view(), cell, *model));
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();

  s = doc().MoveSheet();
  int parent = unit.Parent;
  for (int i = 0; i < 4; ++i) {
    const TMoveItem* header = s.GetSheetCellAt(unit.X + i, unit.Y);
    ASSERT_TRUE(header && header->Kind == ikHeader) << i;
    EXPECT_EQ(header->Parent, parent) << i;
    EXPECT_EQ(header->Code, "RZH-4H1");
    const TMoveItem* waiting = s.GetSheetCellAt(unit.X + i, unit.Y + 1);
    ASSERT_TRUE(waiting && waiting->Kind == ikQMark) << i;
    EXPECT_EQ(waiting->Parent, header->Id);
    // The cells show the chain: its place, the grey links between the headers.
    TAA_CellObject* c = view().CellOfRow(header->Bookmark);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->HeaderIndex, i);
    if (i > 0) {
      ASSERT_TRUE(c->PipeColors()) << i;
      EXPECT_EQ((*c->PipeColors())[4], QColor(211, 212, 213)) << i;
    }
    parent = header->Id;
  }
  if (unit.Kind == ikIndoorUnit) { EXPECT_EQ(s.Item(roomy)->Target, 1) << "the unit goes back to the palette bar"; }
  // The first header: its own entry, "Remove" and what its kit may hold; a placeholder under it:
  // no header, and the unit sent back to the palette bar within the header's room.
  const QStringList units = unit.Kind == ikIndoorUnit ? QStringList{"MNU_MO_6"} : QStringList{};
  EXPECT_EQ(menuOf(view().CellOfRow(s.GetSheetCellAt(unit.X, unit.Y)->Bookmark)).join(' '),
            (QStringList{"MNU_ITM", "MNU_DEL", "MNU_PP_1", "MNU_MK_", "MNU_MO_3"} + units + QStringList{"MNU_STO"}).join(' '));
  EXPECT_EQ(menuOf(view().CellOfRow(s.GetSheetCellAt(unit.X + 2, unit.Y + 1)->Bookmark)).join(' '),
            (QStringList{"MNU_PP_1"} + units + QStringList{"MNU_STO"}).join(' '));
  // The chain's headers offer neither a header nor "Remove" below the first.
  view().BuildContextMenu(view().CellOfRow(s.GetSheetCellAt(unit.X + 1, unit.Y)->Bookmark));
  EXPECT_FALSE(findEntry(view().PopupMenu, "MNU_DEL"));
  EXPECT_FALSE(findEntry(view().PopupMenu, "MNU_MO_3"));
  doc().SaveItems();
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 1 AND DI_TYPE = 3 AND DI_CODE = 'RZH-4H1' "
                  "AND DI_REFERENCE = 'RZH 4H1'"),
            4);

  // Press-fitted: a header of six outputs has no piece of its own; its choice is refused with a warning.
  Exec(dm->IBDatabase_User, {"UPDATE DRAWING SET DR_USE_LOKRING = 1 WHERE DR_ID = 1",
                  QString("UPDATE DRAWING_ITEMS SET DI_CODE = 'RZH-6H1', DI_MULTIKIT = 1 WHERE DI_ID = %1")
                      .arg(s.GetSheetCellAt(unit.X, unit.Y)->Id)});
  reload();
  TAA_CellObject* big = view().CellOfRow(doc().MoveSheet().GetSheetCellAt(unit.X, unit.Y)->Bookmark);
  ASSERT_TRUE(big);
  view().BuildContextMenu(big);
  const TCellMenuItem* loktube = findEntry(view().PopupMenu, "MNU_CO__0");
  ASSERT_TRUE(loktube);
  services.Warnings.clear();
  EXPECT_FALSE(RunCellMenuCommand(&view(), big, *loktube));
  EXPECT_EQ(services.Warnings.size(), 1);
  EXPECT_EQ(big->Multikit, 1);
  s = doc().MoveSheet();

  // Without room the header is refused with a message, and nothing changes.
  if (cramped && s.Item(cramped)) {
    const TMoveSheet before = doc().MoveSheet();
    TAA_CellObject* tight = view().CellOfRow(cramped);
    view().BuildContextMenu(tight);
    const TCellMenuItem* again = findEntry(view().PopupMenu, "MNU_CO__");
    if (again && !InsertHeader(before, cramped, 4, none).Error.isEmpty()) {
      EXPECT_FALSE(RunCellMenuCommand(&view(), tight, *again));
      EXPECT_TRUE(services.Informations.join('\n').contains("not enough empty cells to add this header"));
      EXPECT_EQ(doc().MoveSheet().Items, before.Items);
    }
  }
}

TEST_F(PipingMenuTest, TheUnitsOfferedUnderAHeaderKeepToItsRoom) {
  Exec(dm->IBDatabase_User, {"UPDATE DRAWING SET DR_USE_COLLECTOR = 1 WHERE DR_ID = 1",
                  "UPDATE GROUPS SET GR_OU_CODE = 'KVO-8KDV1' WHERE GR_ID = 1"});
  reload();
  ASSERT_TRUE(doc().UseHeaders);
  // Kit 6 removed: its units wait on the palette bar.
  ASSERT_TRUE(run(cellOfId(6), "MNU_DEL"));
  TMoveSheet s = doc().MoveSheet();
  int roomy = 0;
  for (const TMoveItem& i : s.Items)
    if (i.Target == 2 && (i.Kind == ikIndoorUnit || i.Kind == ikQMark) && InsertHeader(s, i.Bookmark, 4, {}).Error.isEmpty())
      roomy = i.Bookmark;
  ASSERT_TRUE(roomy);
  const TMoveItem place = *s.Item(roomy);
  ASSERT_TRUE(run(view().CellOfRow(roomy), "MNU_CO__"));
  auto waitingUnder = [&](int header) {
    const TMoveSheet sheet = doc().MoveSheet();  // the item lives in the sheet
    const TMoveItem* w = sheet.GetSheetCellAt(place.X + header, place.Y + 1);
    return w && w->Kind == ikQMark ? view().CellOfRow(w->Bookmark) : nullptr;
  };
  // One unit under the first header; at least one more stays on the palette bar.
  ASSERT_TRUE(waitingUnder(0));
  ASSERT_TRUE(run(waitingUnder(0), "MNU_IU_"));
  s = doc().MoveSheet();
  const TMoveItem* header = s.GetSheetCellAt(place.X, place.Y);
  ASSERT_TRUE(header && header->Kind == ikHeader);
  int waiting = 0;
  qint64 smallest = 0;
  for (const TMoveItem& i : s.Items)
    if (i.Kind == ikIndoorUnit && i.Target == 1) {
      ++waiting;
      smallest = waiting == 1 ? i.Horsepower : qMin(smallest, i.Horsepower);
    }
  ASSERT_GT(waiting, 0);
  ASSERT_GT(smallest, 100);
  qint64 sum = 0;
  int count = 0;
  SumSubtreeUnits(s, header->Bookmark, sum, count);
  // Room for a little less than the smallest waiting unit.
  const QString tight = QString::number((sum + smallest - 100) / 10000.0, 'f', 4) + "=8";

  // The header's rows of the catalogue, changed for each case and put back at the end.
  TMemTable* d = DataModule_Reference->MemT_Section_And_Multikit_Diameter;
  QList<QPair<TBookmark, QString>> rows;  // bookmark, polygon as loaded
  for (d->First(); !d->Eof(); d->Next())
    if (d->FieldByName("MD_HEADER")->AsInteger() == 1 && d->FieldByName("OU_CODE")->AsString() == "KVO-8KDV1" &&
        d->FieldByName("MK_CODE")->AsString() == header->Code)
      rows << qMakePair(d->Bookmark(), d->FieldByName("MD_POLYGON")->AsString());
  ASSERT_FALSE(rows.isEmpty());
  auto setPolygon = [&](bool loadedOnes, const QString& polygon) {
    for (const auto& [mark, was] : rows) {
      d->SetBookmark(mark);
      d->Edit();
      d->FieldByName("MD_POLYGON")->SetAsString(loadedOnes ? was : polygon);
      d->Post();
    }
  };
  const auto restore = qScopeGuard([&] { setPolygon(true, {}); });
  const QString loaded = doc().TechnologyCategory;
  struct Case {
    QString polygon;
    QString lines;
    bool offered;
  };
  const Case cases[] = {
      {"100=8", loaded, true},        // room enough
      {tight, loaded, false},         // no waiting unit fits
      {tight, "KELDA_VRF", true},     // these lines' headers do not limit the units
      {tight, "WMB_VRF", true},
      {"0.1=8", loaded, false},       // over-full: nothing fits, not everything
      {"0.1=8", "KELDA_VRF", true},   // these lines' headers do not limit the units
      {"0.1=8", "WMB_VRF", true},
  };
  for (const Case& c : cases) {
    setPolygon(false, c.polygon);
    doc().TechnologyCategory = c.lines;
    view().BuildContextMenu(waitingUnder(1));
    const TCellMenuItem* units = findEntry(view().PopupMenu, "MNU_MO_6");
    EXPECT_EQ(units != nullptr, c.offered) << c.polygon.toStdString() << " " << c.lines.toStdString();
    if (units) { EXPECT_EQ(units->Items.size(), waiting) << c.polygon.toStdString() << " " << c.lines.toStdString(); }
  }
  doc().TechnologyCategory = loaded;
}

TEST_F(PipingMenuTest, AChangeOverBoxIsOfferedUnderAHeaderOfThreePipes) {
  Exec(dm->IBDatabase_User, {"UPDATE DRAWING SET DR_USE_COLLECTOR = 1 WHERE DR_ID = 1",
                  "UPDATE GROUPS SET GR_OU_CODE = 'KVO-8KDV1' WHERE GR_ID = 1"});
  reload();
  ASSERT_TRUE(doc().UseHeaders);
  TMoveSheet s = doc().MoveSheet();
  int roomy = 0;
  for (const TMoveItem& i : s.Items)
    if (i.Target == 2 && (i.Kind == ikIndoorUnit || i.Kind == ikQMark) && InsertHeader(s, i.Bookmark, 4, {}).Error.isEmpty())
      roomy = i.Bookmark;
  ASSERT_TRUE(roomy);
  const TMoveItem place = *s.Item(roomy);
  ASSERT_TRUE(run(view().CellOfRow(roomy), "MNU_CO__"));
  // A change-over box waiting on the palette bar.
  ASSERT_GT(doc().AppendItem(ikChBox, 1), 10);
  view().BuildPipingCells();
  s = doc().MoveSheet();
  const TMoveItem* header = s.GetSheetCellAt(place.X, place.Y);
  const TMoveItem* waiting = s.GetSheetCellAt(place.X, place.Y + 1);
  ASSERT_TRUE(header && header->Kind == ikHeader && waiting && waiting->Kind == ikQMark);

  // The header model's pipes in the catalogue (its row for this outdoor unit) decide, not the
  // drawing's system: a box goes under a header of three pipes only.
  TMemTable* d = DataModule_Reference->MemT_Section_And_Multikit_Diameter;
  QList<QPair<TBookmark, int>> rows;  // bookmark, pipes as loaded
  for (d->First(); !d->Eof(); d->Next())
    if (d->FieldByName("MD_HEADER")->AsInteger() == 1 && d->FieldByName("OU_CODE")->AsString() == "KVO-8KDV1" &&
        d->FieldByName("MK_CODE")->AsString() == header->Code)
      rows << qMakePair(d->Bookmark(), d->FieldByName("MD_NB_PIPES")->AsInteger());
  ASSERT_FALSE(rows.isEmpty());
  auto setPipes = [&](int pipes) {
    for (const auto& [mark, was] : rows) {
      d->SetBookmark(mark);
      d->Edit();
      d->FieldByName("MD_NB_PIPES")->SetAsInteger(pipes ? pipes : was);
      d->Post();
    }
  };
  const int drawingPipes = doc().PipeCount;
  const auto restore = qScopeGuard([&] {
    setPipes(0);
    doc().PipeCount = drawingPipes;
  });
  struct Case {
    int drawingPipes, headerPipes;
    bool offered;
  };
  const Case cases[] = {{3, 3, true}, {2, 3, true}, {3, 2, false}, {2, 2, false}};
  for (const Case& c : cases) {
    doc().PipeCount = c.drawingPipes;
    setPipes(c.headerPipes);
    view().BuildContextMenu(view().CellOfRow(waiting->Bookmark));
    const TCellMenuItem* boxes = findEntry(view().PopupMenu, "MNU_MO_4");
    EXPECT_EQ(boxes != nullptr, c.offered) << "drawing " << c.drawingPipes << " header " << c.headerPipes;
    if (boxes) { EXPECT_TRUE(findEntry(boxes->Items, "MNU_CH_")); }
  }
}

TEST_F(PipingMenuTest, PlannedUnitsByHorsePowerAndType) {
  Exec(dm->IBDatabase_User, {"UPDATE GROUPS SET GR_OU_AVAILABLE_HP = 3 WHERE GR_ID = 1"});
  TSelectionServices savedSelection = SelectionServices();
  SelectionServices().CurrentRevisionId = [] { return 1; };
  auto selection = std::make_unique<TDataModule_Selection>();
  DataModule_Selection = selection.get();
  const auto restore = qScopeGuard([&] {
    DataModule_Selection = nullptr;
    selection.reset();
    SelectionServices() = savedSelection;
  });
  reload();
  ASSERT_GT(doc().MaxIndoorUnits, 0);
  TAA_CellObject* unit = cellOfId(5);
  {
    // On a German desktop the horse powers read with a comma.
    const ScopedLocale german("de_DE");
    view().BuildContextMenu(unit);
    const TCellMenuItem* shown = findEntry(view().PopupMenu, "MNU_VIU");
    ASSERT_TRUE(shown);
    ASSERT_FALSE(shown->Items.isEmpty());
    for (const TCellMenuItem& power : shown->Items) {
      const QString hp = QString::number(power.Data.Value.toInt() / 100.0, 'f', 1).replace('.', ',');
      EXPECT_EQ(power.Caption.toStdString(), (hp + " HP").toStdString());
    }
  }
  view().BuildContextMenu(unit);
  const TCellMenuItem* planned = findEntry(view().PopupMenu, "MNU_VIU");
  ASSERT_TRUE(planned);
  EXPECT_EQ(planned->Name, "MNU_VIU");
  EXPECT_EQ(planned->Image, 12);
  ASSERT_FALSE(planned->Items.isEmpty());
  // Every horse power offered fits the 3 HP left, each with its types.
  for (const TCellMenuItem& power : planned->Items) {
    EXPECT_LE(power.Data.Value.toInt(), 300) << power.Name.toStdString();
    EXPECT_EQ(power.Name, "MNU_VIU_" + power.Data.Value);
    EXPECT_TRUE(power.Caption.endsWith(" HP")) << power.Caption.toStdString();
    ASSERT_FALSE(power.Items.isEmpty());
    for (const TCellMenuItem& type : power.Items) {
      EXPECT_TRUE(type.Name.startsWith(power.Name + "_")) << type.Name.toStdString();
      EXPECT_TRUE(type.OwnerDrawn && type.PlannedUnit && type.Clickable);
    }
  }
  // The last horse power's first type becomes a planned unit in the unit's place.
  const TCellMenuItem type = planned->Items.last().Items.first();
  const double hp = type.Data.Value.toInt() / 100.0;
  view().MenuCell = unit;
  ASSERT_TRUE(RunCellMenuCommand(&view(), unit, type)) << services.Errors.join('\n').toStdString();
  const TMoveSheet s = doc().MoveSheet();
  EXPECT_EQ(s.ItemOfId(5)->Target, 1) << "the unit went back to the palette bar";
  const TMoveItem* virt = nullptr;
  for (const TMoveItem& i : s.Items)
    if (i.Kind == ikVirtualIU) virt = &i;
  ASSERT_TRUE(virt);
  EXPECT_EQ(virt->Horsepower, qRound64(hp * 10000));
  EXPECT_FALSE(virt->Code.isEmpty());
  doc().GotoBookmark(virt->Bookmark, true, false);
  EXPECT_TRUE(doc().Items()->FieldByName("DI_DESCRIPTION")->AsString().startsWith("Planned extension : "));

  // Once the outdoor unit's horse power is all planned nothing more is offered.
  Exec(dm->IBDatabase_User, {QString("UPDATE GROUPS SET GR_OU_AVAILABLE_HP = %1 WHERE GR_ID = 1").arg(hp)});
  doc().SaveItems();
  reload();
  view().BuildContextMenu(cellOfId(7));
  EXPECT_FALSE(findEntry(view().PopupMenu, "MNU_VIU"));
}

// A planned unit of a fractional horse power shows it on its cell as the menu did, with the
// desktop's separator; the row keeps it with "." whatever the desktop, after a write-back too.
TEST_F(PipingMenuTest, APlannedUnitShowsItsHorsePowerWithTheDesktopsSeparator) {
  Exec(dm->IBDatabase_User, {"UPDATE GROUPS SET GR_OU_AVAILABLE_HP = 3 WHERE GR_ID = 1"});
  TSelectionServices savedSelection = SelectionServices();
  SelectionServices().CurrentRevisionId = [] { return 1; };
  auto selection = std::make_unique<TDataModule_Selection>();
  DataModule_Selection = selection.get();
  const auto restore = qScopeGuard([&] {
    DataModule_Selection = nullptr;
    selection.reset();
    SelectionServices() = savedSelection;
  });
  for (const char* name : kNumberLocales) {
    SCOPED_TRACE(name);
    const ScopedLocale locale(name);
    const bool comma = QString::fromLatin1(name) != "en_US";
    reload();
    TAA_CellObject* unit = cellOfId(5);
    ASSERT_TRUE(unit);
    view().BuildContextMenu(unit);
    const TCellMenuItem* planned = findEntry(view().PopupMenu, "MNU_VIU");
    ASSERT_TRUE(planned);
    const TCellMenuItem* fractional = nullptr;
    for (const TCellMenuItem& power : planned->Items)
      if (power.Data.Value.toInt() % 100 != 0 && !power.Items.isEmpty() && !fractional) fractional = &power;
    ASSERT_TRUE(fractional) << "no planned unit of a fractional horse power is offered";
    const TCellMenuItem type = fractional->Items.first();
    const QString dot = QString::number(type.Data.Value.toInt() / 100.0);
    view().MenuCell = unit;
    ASSERT_TRUE(RunCellMenuCommand(&view(), unit, type)) << services.Errors.join('\n').toStdString();
    const TMoveSheet s = doc().MoveSheet();
    const TMoveItem* virt = nullptr;
    for (const TMoveItem& i : s.Items)
      if (i.Kind == ikVirtualIU) virt = &i;
    ASSERT_TRUE(virt);
    TAA_CellObject* cell = view().CellOfRow(virt->Bookmark);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->Label(0)->Value(), comma ? QString(dot).replace('.', ',') : dot);
    ASSERT_TRUE(view().StoreCell(cell, false));
    doc().GotoBookmark(virt->Bookmark, true, false);
    EXPECT_EQ(doc().Items()->FieldByName("DI_REFERENCE")->AsString(), dot);
    EXPECT_EQ(doc().MoveSheet().Item(virt->Bookmark)->Horsepower, qRound64(dot.toDouble() * 10000));
  }
}

}  // namespace
}  // namespace qvtest
