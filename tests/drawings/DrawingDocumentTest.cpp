// The drawing document on a fresh user database: a new drawing built for a grouping drawn on
// cells and for one drawn with graphic objects, reloads that keep the items in step with the
// selection, the read-only and copy loads, and the calculation never killed while closing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <memory>

#include "app/uCoreServices.h"
#include "app/uDataModule_Reference.h"
#include "app/uQ.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/core/uTypeTc.h"
#include "drawings/uDrawingObject.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/ConnectionRecordCount.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/ScopedLocale.h"

namespace qvtest {
namespace {

TEST_F(DrawingDocumentTest, NewCellDrawingIsBuiltOnTheSheetAndPalette) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
  EXPECT_TRUE(doc.BuiltNow);
  EXPECT_EQ(doc.DrawingId, 1);
  EXPECT_EQ(doc.GroupingName, "West wing");
  EXPECT_EQ(doc.OutdoorUnitCode, "VRO-8KVL2");
  EXPECT_EQ(doc.TechnologyCategory, "VRF2PKVL");
  EXPECT_TRUE(doc.Series.KvlKdm);
  EXPECT_EQ(doc.PaperSize, "A3");
  EXPECT_DOUBLE_EQ(doc.CutPosition, 120.5);
  EXPECT_EQ(doc.CentralStationCode, "MVQ-5S");
  EXPECT_EQ(doc.CentralStationMaxOutdoorUnits, "4");

  // Central station, outdoor unit, first pipe, two multikits and three units.
  ASSERT_TRUE(doc.Items());
  EXPECT_EQ(doc.Items()->RecordCount(), 8);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 1"), 8);
  EXPECT_EQ(itemCount(doc, ikCentralStation), 1);
  EXPECT_EQ(itemCount(doc, ikMultikit), 2);
  EXPECT_EQ(itemCount(doc, ikIndoorUnit), 3);
  EXPECT_EQ(value("SELECT DI_REFERENCE FROM DRAWING_ITEMS WHERE DR_ID = 1 AND DI_TYPE = 5").toString(), "VRO 8KVL2");
  EXPECT_EQ(value("SELECT DI_DESCRIPTION FROM DRAWING_ITEMS WHERE IS_ID = 1").toString(), "Office");
  EXPECT_EQ(value("SELECT DI_DATAS FROM DRAWING_ITEMS WHERE IS_ID = 3").toString(), "IP(4)LABELS(RCS: /IR: /Timer: /RS: /DK:~0~16~1)");
  // The revision's only outdoor unit takes the first central-station address.
  EXPECT_EQ(value("SELECT DI_E_ADDRESS_1 FROM DRAWING_ITEMS WHERE DR_ID = 1 AND DI_TYPE = 5").toString(), "0");

  // Seven cells on the sheet (the station is shown nowhere), the kinds to drag on the palette.
  EXPECT_EQ(page.sheet.Cells().size(), 7u);
  EXPECT_EQ(page.bar.Cells().size(), 4u);  // pipe, multikit, stopper, available HP: no headers
  TMemTable* t = doc.Items();
  ASSERT_TRUE(t->Locate("IS_ID", 1));
  const int bookmark = t->FieldByName("FI_BOOKMARK")->AsInteger();
  EXPECT_GT(bookmark, 10);
  TAA_CellObject* cell = docView.CellOfRow(bookmark);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->GridX(), 1);
  EXPECT_EQ(cell->GridY(), 2);
  EXPECT_EQ(cell->InputPipe(), 1);
  EXPECT_EQ(cell->Label(1)->Value(), "Office");
  EXPECT_FALSE(page.sheet.PaintLocked);
  // Pictures from the reference data: the outdoor unit's own, the unit type's for a unit.
  ASSERT_TRUE(t->Locate("DI_TYPE", ikOutdoorUnit));
  TAA_CellObject* outdoor = docView.CellOfRow(t->FieldByName("FI_BOOKMARK")->AsInteger());
  ASSERT_TRUE(outdoor);
  EXPECT_FALSE(outdoor->GetPictureBitmap().isNull());
  EXPECT_FALSE(cell->GetPictureBitmap().isNull());
  // Saving and the calculation are armed.
  EXPECT_TRUE(doc.CalculationEnabled);
  EXPECT_TRUE(doc.TimerUpdateDatabase->isActive());
  EXPECT_TRUE(doc.TimerThreadCalc->isActive());
}

TEST_F(DrawingDocumentTest, ReloadsKeepTheItemsInStepWithTheLines) {
  Page page;
  {
    TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
    docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
    doc.Deactivate();
  }
  int rows = -1;
  // A line added, another removed, and the outdoor unit's code lost.
  ASSERT_TRUE(ExecuteSQL("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, "
                         "IS_TECHNOLOGY_CATEGORY, IS_POWER_MODE) VALUES (7, 6, 1, 'QJX', 'QJX-1.25KVL3', 'VRF2PKVL', 0)",
                         rows));
  ASSERT_TRUE(ExecuteSQL("UPDATE INDOOR_UNIT_SELECTION SET GR_ID = NULL WHERE IS_ID = 2", rows));
  ASSERT_TRUE(ExecuteSQL("UPDATE DRAWING_ITEMS SET DI_CODE = NULL, DI_REFERENCE = NULL WHERE DR_ID = 1 AND DI_TYPE = 5",
                         rows));

  // The existing drawing keeps its items; a read-only load still completes the outdoor unit.
  TDrawingDocument again;
  again.LoadDrawing(1, -1, true, 1);
  EXPECT_FALSE(again.BuiltNow);
  EXPECT_EQ(again.Items()->RecordCount(), 8);
  EXPECT_EQ(value("SELECT DI_CODE FROM DRAWING_ITEMS WHERE DR_ID = 1 AND DI_TYPE = 5").toString(), "VRO-8KVL2");
  EXPECT_EQ(value("SELECT DI_REFERENCE FROM DRAWING_ITEMS WHERE DR_ID = 1 AND DI_TYPE = 5").toString(), "VRO 8KVL2");
  EXPECT_FALSE(again.TimerUpdateDatabase->isActive());  // read-only: nothing armed

  // A new drawing of the grouping takes the lines as they are now.
  TDrawingObject freshView;
  TDrawingDocument& fresh = freshView.Document();
  freshView.LoadDrawing(4, &page.manager, nullptr, 0, false, 1);
  fresh.Deactivate();
  EXPECT_TRUE(fresh.BuiltNow);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 4 AND DI_TYPE = 6"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 4 AND IS_ID = 2"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 4 AND IS_ID = 7"), 1);
  EXPECT_EQ(page.sheet.Cells().size(), 7u);
  // A second outdoor unit of the same grouping takes no address of its own.
  EXPECT_EQ(value("SELECT DI_E_ADDRESS_1 FROM DRAWING_ITEMS WHERE DR_ID = 4 AND DI_TYPE = 5").toString(), "0");
}

TEST_F(DrawingDocumentTest, MultiSplitDrawingIsBuiltWithGraphicObjects) {
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(2, nullptr, nullptr, 0, false, 1);
  doc.Deactivate();
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
  EXPECT_TRUE(doc.Bit8);
  EXPECT_TRUE(doc.Series.OuList2);
  EXPECT_TRUE(docView.OwnsGraphicObjects());
  ASSERT_TRUE(docView.GOManager());
  // Units hang straight under the outdoor unit: no branch kits.
  EXPECT_EQ(itemCount(doc, ikMultikit), 0);
  const int ou = value("SELECT DI_ID FROM DRAWING_ITEMS WHERE DR_ID = 2 AND DI_TYPE = 5").toInt();
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 2 AND DI_TYPE = 6 AND DI_PARENT = %1")
                      .arg(ou)),
            2);
  const int unit = value("SELECT DI_ID FROM DRAWING_ITEMS WHERE IS_ID = 4").toInt();
  EXPECT_TRUE(docView.GOManager()->FindEntity(ou));
  EXPECT_TRUE(docView.GOManager()->FindEntity(unit));
  EXPECT_EQ(docView.OwnDrawingManager()->GetCellCount(), 0);
}

TEST_F(DrawingDocumentTest, ASecondViewShowsTheSameDocumentAndLeavesItWhenItGoes) {
  Page page;
  TDrawingObject pageView;
  auto printed = std::make_unique<TDrawingObject>(nullptr, pageView.SharedDocument());
  TDrawingDocument& doc = pageView.Document();
  ASSERT_EQ(&printed->Document(), &doc);
  ASSERT_EQ(doc.Views().size(), 2);
  pageView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  // Each view builds its own cells from the one items table: the page's sheet and the printed
  // view's own sheet show the same rows.
  ASSERT_TRUE(printed->OwnSheet());
  EXPECT_EQ(printed->OwnSheet()->Cells().size(), page.sheet.Cells().size());
  EXPECT_FALSE(page.sheet.Cells().empty());
  TMemTable* t = doc.Items();
  ASSERT_TRUE(t->Locate("DI_TYPE", ikOutdoorUnit));
  const int bookmark = t->FieldByName("FI_BOOKMARK")->AsInteger();
  ASSERT_TRUE(pageView.CellOfRow(bookmark) && printed->CellOfRow(bookmark));
  EXPECT_NE(pageView.CellOfRow(bookmark), printed->CellOfRow(bookmark));
  // The document outlives a view that goes, and a view keeps the document it shares alive.
  printed.reset();
  EXPECT_EQ(doc.Views().size(), 1);
  std::shared_ptr<TDrawingDocument> kept = pageView.SharedDocument();
  {
    TDrawingObject reader(nullptr, kept);
    pageView.LoadDrawing(1, &page.manager, nullptr, 0, true, 1);
    EXPECT_EQ(reader.OwnSheet()->Cells().size(), page.sheet.Cells().size());
  }
  EXPECT_EQ(doc.Views().size(), 1);
}

TEST_F(DrawingDocumentTest, TwoLoadsWithoutManagersFreeTheFirstPair) {
  TDrawingObject docView;
  docView.LoadDrawing(1, nullptr, nullptr, -1, true, 1);
  QPointer<TAA_DrawingManager> manager = docView.OwnDrawingManager();
  QPointer<TAA_DrawingContainer> sheet = docView.OwnSheet();
  QPointer<TGO_Painter> painter = docView.GOPainter();
  ASSERT_TRUE(manager && sheet && painter);
  EXPECT_EQ(sheet->parentWidget(), &docView);
  EXPECT_FALSE(sheet->ShowGrid());
  docView.LoadDrawing(1, nullptr, nullptr, -1, true, 1);
  EXPECT_TRUE(manager.isNull());
  EXPECT_TRUE(sheet.isNull());
  EXPECT_TRUE(painter.isNull());
  ASSERT_TRUE(docView.OwnDrawingManager());
  EXPECT_EQ(docView.Sheet(), docView.OwnSheet());

  // A borrowed graphic-object manager is emptied and not owned.
  TGO_Manager pageObjects;
  TGO_Painter pagePainter;
  pageObjects.Painter = &pagePainter;
  pagePainter.ObjectManager = &pageObjects;
  docView.LoadDrawing(1, nullptr, &pageObjects, -1, true, 3);
  EXPECT_FALSE(docView.OwnsGraphicObjects());
  EXPECT_EQ(docView.GOManager(), &pageObjects);
  EXPECT_EQ(docView.GOPainter(), &pagePainter);
}

TEST_F(DrawingDocumentTest, ReadOnlyCommissioningLoadReadsSettingsOnly) {
  TDrawingDocument doc;
  doc.LoadDrawing(5, -1, true, 5);
  EXPECT_EQ(doc.GroupingName, "West wing");
  EXPECT_EQ(doc.LayoutMode, -1);
  EXPECT_EQ(doc.Items(), nullptr);
  EXPECT_FALSE(doc.TimerUpdateDatabase->isActive());
  EXPECT_FALSE(doc.CalculationEnabled);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 5"), 0);
  // An unknown drawing loads nothing and creates no items table.
  TDrawingDocument none;
  none.LoadDrawing(99, 0, false, 1);
  EXPECT_EQ(none.Items(), nullptr);
  EXPECT_TRUE(none.GroupingName.isEmpty());
}

// The balance rule applies when the outdoor unit's first-multikit length (here 40 m) does not
// reach the drawing's limit; a length that reaches it within the 1e-4 tolerance does.
TEST_F(DrawingDocumentTest, TheBalanceRuleAppliesBelowTheLimitWithTheTolerance) {
  TMemTable* units = DataModule_Reference->kbmMemTable_Outdoor_Unit;
  ASSERT_TRUE(units->Locate("OU_CODE", "VRO-8KVL2"));
  const QVariant saved = units->FieldByName("OU_BAL_RULE_FIRST_MK_IU_LEN")->Value();
  units->Edit();
  units->FieldByName("OU_BAL_RULE_FIRST_MK_IU_LEN")->SetAsString("40");
  units->Post();
  const auto restore = qScopeGuard([&] {
    if (!units->Locate("OU_CODE", "VRO-8KVL2")) return;
    units->Edit();
    units->FieldByName("OU_BAL_RULE_FIRST_MK_IU_LEN")->SetValue(saved);
    units->Post();
  });
  const struct {
    double limit;
    bool rule;
  } cases[] = {{40, false}, {39.5, false}, {40.00005, false}, {40.5, true}, {40.001, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    Exec(userPath, {QStringLiteral("UPDATE DRAWING SET DR_LEN_TOTAL_FIRST_MKIT_IU_LIMT = %1 WHERE DR_ID = 5")
                        .arg(c.limit, 0, 'g', 17)});
    TDrawingDocument doc;
    doc.LoadDrawing(5, -1, true, 5);
    ASSERT_EQ(doc.TechnologyCategory, "VRF2PKVL");
    EXPECT_EQ(doc.BalanceRule, c.rule);
  }
}

// Rows this connection has inserted, updated or deleted so far.
qint64 rowsWritten(TIBDatabase* db) {
  return qvtest::ConnectionRecordCount(db, "R.MON$RECORD_INSERTS + R.MON$RECORD_UPDATES + R.MON$RECORD_DELETES");
}

// Every load, a print's included, assigns the revision's central-station addresses: one whose
// addresses are already right writes nothing, and a wrong one (this drawing's or another's) is
// the only row written.
TEST_F(DrawingDocumentTest, LoadsWriteOnlyTheCentralStationAddressesThatChange) {
  Page page;
  for (int drawing : {1, 2}) {
    TDrawingObject view;
    view.LoadDrawing(drawing, drawing == 1 ? &page.manager : nullptr, nullptr, 0, false, 1);
    view.Document().Deactivate();
  }
  dm->IBTransaction_User->Commit();
  const auto address = [](int drawing) {
    return value(QStringLiteral("SELECT DI_E_ADDRESS_1 FROM DRAWING_ITEMS WHERE DR_ID = %1 AND DI_TYPE = 5").arg(drawing))
        .toString();
  };
  const QString first = address(1), second = address(2);
  ASSERT_EQ(first, "0");
  ASSERT_FALSE(second.isEmpty());
  ASSERT_NE(second, first);
  TIBDatabase* db = dm->IBDatabase_User;

  struct Case {
    const char* what;
    int wrongDrawing;  // 0: every address right
    bool readOnly;
  } cases[] = {{"a print's load, addresses right", 0, true},
               {"an editing load, addresses right", 0, false},
               {"a print's load, its own address wrong", 1, true},
               {"a print's load, another drawing's address wrong", 2, true},
               {"an editing load, another drawing's address wrong", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int rows = -1;
    if (c.wrongDrawing) {
      ASSERT_TRUE(ExecuteSQL(
          QStringLiteral("UPDATE DRAWING_ITEMS SET DI_E_ADDRESS_1 = '7' WHERE DR_ID = %1 AND DI_TYPE = 5").arg(c.wrongDrawing),
          rows));
    }
    dm->IBTransaction_User->Commit();
    const qint64 before = rowsWritten(db);
    {
      TDrawingObject view;
      view.LoadDrawing(1, c.readOnly ? nullptr : &page.manager, nullptr, c.readOnly ? -1 : 0, c.readOnly, 1);
      view.Document().Deactivate();
      EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
    }
    EXPECT_EQ(rowsWritten(db) - before, c.wrongDrawing ? 1 : 0);
    EXPECT_EQ(address(1), first);
    EXPECT_EQ(address(2), second);
  }
}

// Rows this connection has read so far, sequentially and through indexes.
qint64 rowsRead(TIBDatabase* db) { return qvtest::ConnectionRecordCount(db, "R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS"); }

// A view that loads the drawings of one revision one after another for a print (the revision
// book) plans the revision's central-station addresses at its first load only: planned at every
// load, the book would read the whole revision once per drawing, a cost that grows with the
// square of its groupings. The run's first load still puts a wrong address right.
TEST_F(DrawingDocumentTest, APrintRunPlansTheRevisionsAddressesOnce) {
  Page page;
  for (int drawing : {1, 2}) {
    TDrawingObject view;
    view.LoadDrawing(drawing, drawing == 1 ? &page.manager : nullptr, nullptr, 0, false, 1);
    view.Document().Deactivate();
  }
  dm->IBTransaction_User->Commit();
  const auto address = [](int drawing) {
    return value(QStringLiteral("SELECT DI_E_ADDRESS_1 FROM DRAWING_ITEMS WHERE DR_ID = %1 AND DI_TYPE = 5").arg(drawing))
        .toString();
  };
  const QString second = address(2);
  ASSERT_FALSE(second.isEmpty());
  TIBDatabase* db = dm->IBDatabase_User;
  // The rows read by the second load of a print run whose first load found drawing 2's address wrong.
  const auto secondLoadReads = [&](bool keepPlan) {
    int rows = -1;
    EXPECT_TRUE(ExecuteSQL("UPDATE DRAWING_ITEMS SET DI_E_ADDRESS_1 = '7' WHERE DR_ID = 2 AND DI_TYPE = 5", rows));
    dm->IBTransaction_User->Commit();
    TDrawingObject view;
    view.Document().KeepAddressPlan = keepPlan;
    view.LoadDrawing(1, nullptr, nullptr, -1, true, 1);
    const qint64 before = rowsRead(db);
    view.LoadDrawing(2, nullptr, nullptr, -1, true, 1);
    const qint64 reads = rowsRead(db) - before;
    view.Document().Deactivate();
    dm->IBTransaction_User->Commit();
    EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
    EXPECT_EQ(address(2), second);
    return reads;
  };
  const qint64 planned = secondLoadReads(false);
  const qint64 kept = secondLoadReads(true);
  EXPECT_LT(kept, planned);

  // A load of the run that builds its drawing's items plans again: the kept plan knows none of
  // them, and the new outdoor unit still takes its address.
  int rows = -1;
  ASSERT_TRUE(ExecuteSQL(QStringLiteral("DELETE FROM DRAWING_ITEMS WHERE DR_ID = 2"), rows));
  dm->IBTransaction_User->Commit();
  {
    TDrawingObject view;
    view.Document().KeepAddressPlan = true;
    view.LoadDrawing(1, nullptr, nullptr, -1, true, 1);
    view.LoadDrawing(2, nullptr, nullptr, 0, false, 1);
    EXPECT_TRUE(view.Document().BuiltNow);
    view.Document().Deactivate();
  }
  dm->IBTransaction_User->Commit();
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
  EXPECT_EQ(address(2), second);
}

TEST_F(DrawingDocumentTest, UnknownOutdoorUnitRefusesTheBuild) {
  TDrawingDocument doc;
  doc.LoadDrawing(3, 0, false, 1);
  doc.Deactivate();
  EXPECT_TRUE(doc.OutdoorUnitCode.isEmpty());
  EXPECT_EQ(doc.MaxIndoorUnits, 0);
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_FALSE(doc.BuiltNow);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 3"), 0);
}

TEST_F(DrawingDocumentTest, AGroupingWithoutLinesReachesNoRevisionAndGetsNoItems) {
  Exec(userPath, {"INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (4, 'Empty', 'VRO-8KVL2', 4)",
                  "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE) VALUES (6, 4, 'DRAWING 6', 1)"});
  TDrawingDocument doc;
  doc.LoadDrawing(6, 0, false, 1);
  doc.Deactivate();
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_EQ(services.Errors[0], "The revision is unreachable. Drawing cancelled");
  EXPECT_FALSE(doc.BuiltNow);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 6"), 0);
}

TEST_F(DrawingDocumentTest, CopyLayoutTakesAnotherDrawingsStructure) {
  {
    TDrawingDocument source;
    source.LoadDrawing(1, 0, false, 1);
    source.Deactivate();
  }
  TDrawingDocument empty;
  empty.LoadDrawing(5, 100, false, 1);  // copy of drawing 0: nothing
  empty.Deactivate();
  EXPECT_EQ(empty.LayoutMode, 4);
  EXPECT_EQ(empty.ImportSource, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 5 AND DI_TYPE <> 8"), 0);

  TDrawingDocument copy;
  copy.LoadDrawing(4, 101, false, 1);
  copy.Deactivate();
  EXPECT_EQ(copy.ImportSource, 1);
  // The same places for the same kinds; each unit where its room and unit were.
  const QString places = "SELECT LIST(DI_TYPE || '@' || DI_X || ',' || DI_Y, ' ') FROM (SELECT DI_TYPE, DI_X, DI_Y "
                         "FROM DRAWING_ITEMS WHERE DR_ID = %1 AND DI_TYPE <> 8 ORDER BY DI_TYPE, DI_X, DI_Y)";
  EXPECT_EQ(value(places.arg(4)).toString(), value(places.arg(1)).toString());
  EXPECT_EQ(value("SELECT DI_X || ',' || DI_Y FROM DRAWING_ITEMS WHERE DR_ID = 4 AND IS_ID = 2").toString(),
            value("SELECT DI_X || ',' || DI_Y FROM DRAWING_ITEMS WHERE DR_ID = 1 AND IS_ID = 2").toString());
}

TEST_F(DrawingDocumentTest, AMultiSplitLineGetsAStopperForEachFreeOutlet) {
  // One of the two lines leaves the grouping: its two-outlet outdoor unit has one outlet free.
  Exec(userPath, {"UPDATE INDOOR_UNIT_SELECTION SET GR_ID = 3 WHERE IS_ID = 5"});
  for (int load = 0; load < 2; ++load) {
    TDrawingDocument doc;
    doc.LoadDrawing(2, 0, false, 1);
    doc.Deactivate();
    EXPECT_EQ(itemCount(doc, ikStopper), 1) << "load " << load;
  }
  const int outdoor = value("SELECT DI_ID FROM DRAWING_ITEMS WHERE DR_ID = 2 AND DI_TYPE = 5").toInt();
  EXPECT_EQ(value("SELECT DI_PARENT FROM DRAWING_ITEMS WHERE DR_ID = 2 AND DI_TYPE = 9").toInt(), outdoor);
}

// A document that loads a drawing of a grouping without lines (its revision cannot be reached)
// after another drawing shows none of the other drawing's items.
TEST_F(DrawingDocumentTest, ADrawingWhoseRevisionIsUnreachableShowsNoneOfTheDrawingBefore) {
  Exec(userPath, {"INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (4, 'Empty', 'VRO-8KVL2', 4)",
                  "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_USE_COLLECTOR) VALUES (6, 4, 'DRAWING 6', 1, 0)"});
  TDrawingDocument doc;
  doc.LoadDrawing(1, 0, false, 1);
  doc.Deactivate();
  ASSERT_GT(doc.Items()->RecordCount(), 0);
  doc.LoadDrawing(6, 0, false, 1);
  doc.Deactivate();
  ASSERT_EQ(services.Errors.size(), 1) << "the unreachable revision is said";
  ASSERT_TRUE(doc.Items());
  for (doc.Items()->First(); !doc.Items()->Eof(); doc.Items()->Next())
    EXPECT_EQ(doc.Items()->FieldByName("DR_ID")->AsInteger(), 6) << "an item of the drawing loaded before";
  EXPECT_EQ(doc.Items()->RecordCount(), 0);
}

// The ports of a multi-split grouping are numbered under the routine's own name and under the
// name the synchronisation calls it by; a unit that lost its tag gets its port again.
TEST_F(DrawingDocumentTest, MultiSplitPortsAreNumberedUnderBothNames) {
  TDrawingDocument doc;
  doc.LoadDrawing(2, 0, false, 1);
  doc.Deactivate();
  TIBQuery* q = doc.IBQ_Items;
  ASSERT_TRUE(q->Active());
  ASSERT_TRUE(doc.IBQ_IUSel->Active());
  ASSERT_TRUE(q->Locate("IS_ID", 5));
  const QString tags = q->FieldByName("DI_DATAS3")->AsString();
  ASSERT_TRUE(tags.contains("#CON_NB")) << tags.toStdString();
  for (const auto& number : std::initializer_list<std::function<void()>>{[&] { doc.NumberMultiConnections(2); },
                                                                        [&] { doc.SyncCombinationItems(2); }}) {
    ASSERT_TRUE(q->Locate("IS_ID", 5));
    q->Edit();
    q->FieldByName("DI_DATAS3")->SetValue(QString());
    q->Post();
    number();
    ASSERT_TRUE(q->Locate("IS_ID", 5));
    EXPECT_EQ(q->FieldByName("DI_DATAS3")->AsString(), TaggedEntry("#CON_NB", GetTaggedValue(tags, "#CON_NB").toInt()));
  }
}

// Ports written before they were bounded by the outdoor unit (a port 3 on a two-port unit) are
// numbered anew, all of them, so that no two units share one; ports the unit has stay as stored.
TEST_F(DrawingDocumentTest, StoredPortsTheOutdoorUnitLacksAreNumberedAgain) {
  TDrawingDocument doc;
  doc.LoadDrawing(2, 0, false, 1);
  doc.Deactivate();
  TIBQuery* q = doc.IBQ_Items;
  const auto setTags = [&](int line, const QString& tags) {
    ASSERT_TRUE(q->Locate("IS_ID", line));
    q->Edit();
    q->FieldByName("DI_DATAS3")->SetValue(tags);
    q->Post();
  };
  const auto tagsOf = [&](int line) {
    EXPECT_TRUE(q->Locate("IS_ID", line));
    return q->FieldByName("DI_DATAS3")->AsString();
  };
  // Both ports exist: kept as stored, even against the plan's order.
  setTags(4, "#INDEX1;#X10;#Y5;#CON_NB2;");
  setTags(5, "#CON_NB1;");
  doc.NumberMultiConnections(2);
  EXPECT_EQ(tagsOf(4), "#INDEX1;#X10;#Y5;#CON_NB2;");
  EXPECT_EQ(tagsOf(5), "#CON_NB1;");
  // Port 3 on the two-port RVO-40VUQ2: both units numbered again, on ports 1 and 2.
  setTags(4, "#INDEX1;#X10;#Y5;#CON_NB2;");
  setTags(5, "#INDEX2;#X20;#Y5;#CON_NB3;;#X_COMMENT1;#Y_COMMENT2;#SHOWCOMMENT0;#COMMENT;");
  doc.NumberMultiConnections(2);
  const int port4 = GetTaggedValue(tagsOf(4), "#CON_NB").toInt(), port5 = GetTaggedValue(tagsOf(5), "#CON_NB").toInt();
  EXPECT_EQ(QSet<int>({port4, port5}), QSet<int>({1, 2})) << tagsOf(4).toStdString() << " | " << tagsOf(5).toStdString();
  EXPECT_TRUE(tagsOf(4).startsWith("#INDEX1;#X10;#Y5;")) << tagsOf(4).toStdString();
  EXPECT_TRUE(tagsOf(5).startsWith("#INDEX2;#X20;#Y5;;#X_COMMENT1;")) << tagsOf(5).toStdString();
  EXPECT_EQ(tagsOf(5).count("#CON_NB"), 1);
}

TEST_F(DrawingDocumentTest, HeadersChosenForTheNumberOfPipedLines) {
  QStringList sql = {"INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (4, 'Shop', 'KVO-4KDV1', 4)",
                     "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_USE_COLLECTOR, DR_USE_LOKRING) "
                     "VALUES (6, 4, 'DRAWING 1', 1, 1, 1)"};
  for (int i = 0; i < 6; ++i)
    sql << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, "
                          "IS_TECHNOLOGY_CATEGORY, IS_POWER_MODE) VALUES (%1, 6, 4, 'QJX', 'QJX-1.0KVL3', 'KELDA_VRF', 0)")
               .arg(20 + i);
  Exec(userPath, sql);
  DrawingServices().CurrentOutdoorUnitCode = [] { return QStringLiteral("KVO-4KDV1"); };
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(6, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
  EXPECT_TRUE(doc.Bit128);
  // Six piped lines: the six-output header on every branch place, its reference from the catalogue.
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 6 AND DI_TYPE = 3 AND DI_CODE = 'RZH-6H1' "
                  "AND DI_REFERENCE = 'RZH 6H1'"),
            6);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 6 AND DI_TYPE = 2"), 0);
  // Press-fitted: the choice is announced, and the header cells take connector 1 (one warning per build).
  EXPECT_EQ(services.Warnings.size(), 2);
  TMemTable* t = doc.Items();
  for (t->First(); !t->Eof(); t->Next())
    if (t->FieldByName("DI_TYPE")->AsInteger() == ikHeader) { EXPECT_EQ(t->FieldByName("DI_MULTIKIT")->AsInteger(), 1); }
}

TEST_F(DrawingDocumentTest, StopCalculationAtTheBranchLimitRefusesButSaves) {
  struct Counting : TDrawingDocument {
    int saves = 0;
    void SaveItems() override { ++saves; }
  } doc;
  doc.LoadDrawing(1, 0, false, 1);
  EXPECT_TRUE(doc.StopCalculation());
  EXPECT_EQ(doc.saves, 1);
  EXPECT_FALSE(doc.CalculationEnabled);
  EXPECT_FALSE(doc.TimerUpdateDatabase->isActive());
  doc.MaxBranches = 0;  // no branch point allowed at all
  // K4 has one kit below: no junction, nothing to refuse.
  EXPECT_TRUE(doc.StopCalculation());
  EXPECT_TRUE(services.Errors.isEmpty());
  // A second kit under K4 makes it a junction.
  TMemTable* t = doc.Items();
  doc.AppendItem(ikMultikit, 2);
  t->Edit();
  t->FieldByName("DI_PARENT")->SetValue(4);
  t->Post();
  EXPECT_FALSE(doc.StopCalculation());
  EXPECT_EQ(doc.saves, 3);
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_TRUE(services.Errors[0].endsWith(" (0)")) << services.Errors[0].toStdString();
}

// The farthest unit's caption on the drawing gives its length as the desktop writes numbers.
TEST_F(DrawingDocumentTest, TheFarthestUnitsCaptionWritesItsLengthWithTheDesktopsSeparator) {
  TDrawingDocument doc;
  doc.LoadDrawing(1, 0, false, 1);
  doc.WaitForCalculationStart();
  doc.WaitForCalculation();
  TMemTable* t = doc.Items();
  ASSERT_TRUE(t->Locate("DI_TYPE", ikIndoorUnit));
  const int id = t->FieldByName("DI_ID")->AsInteger();
  doc.CalculationEnabled = true;
  doc.Calculation.FarthestIndoorUnit = id;
  doc.Calculation.Measures.LenOuIu = 80.5;
  TSectionRow row;
  row.Id = id;
  row.Kind = ikIndoorUnit;
  for (const char* name : kNumberLocales) {
    SCOPED_TRACE(name);
    const ScopedLocale locale(name);
    doc.ApplyItemResult(&row, false);
    ASSERT_TRUE(t->Locate("DI_ID", id));
    EXPECT_EQ(t->FieldByName("DI_INFO")->AsString().toStdString(),
              QString::fromLatin1(name) == "en_US" ? "Farthest IU : 80.5m" : "Farthest IU : 80,5m");
    EXPECT_EQ(t->FieldByName("DI_INFO_VISIBLE")->AsInteger(), 1);
  }
}

TEST_F(DrawingDocumentTest, CalculationWaitAbandonsALateRunAndClosingNeverBlocks) {
  std::atomic<int> started{0};
  int applied = 0;
  QElapsedTimer closing;
  {
    TDrawingDocument doc;
    doc.CalculationWaitMs = 200;
    // A run that ignores its cancel flag for 600 ms.
    doc.CalculationWork = [&](const QList<TCalculationItem>& items, const std::atomic<bool>&) {
      ++started;
      QThread::msleep(600);
      return QVariant(static_cast<int>(items.size()));
    };
    doc.OnCalculationResult = [&](const QVariant&) { ++applied; };
    doc.LoadDrawing(1, 0, false, 1);
    doc.WaitForCalculationStart();
    ASSERT_TRUE(doc.CalculationRunning());
    QElapsedTimer clock;
    clock.start();
    // The branch count is below the limit: the stop answers true after the wait.
    EXPECT_TRUE(doc.StopCalculation());
    EXPECT_LT(clock.elapsed(), 550);
    EXPECT_FALSE(doc.CalculationRunning());
    EXPECT_EQ(doc.CalculationRunner()->AbandonedRuns(), 1);
    // The late result arrives and is dropped; taking it joins the thread.
    ASSERT_TRUE(qvtest::WaitFor([&] { return doc.CalculationRunner()->HeldThreads() == 0; }));
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(doc.CalculationRunner()->HeldThreads(), 0);

    // A run that ends in time is applied.
    doc.CalculationWork = [&](const QList<TCalculationItem>& items, const std::atomic<bool>&) {
      return QVariant(static_cast<int>(items.size()));
    };
    doc.CalculationEnabled = true;
    doc.RequestCalculation(false);
    doc.WaitForCalculationStart();
    doc.WaitForCalculation();
    EXPECT_EQ(applied, 1);

    // Closing while a run is going: the run is cancelled and joined, never killed.
    doc.CalculationWork = [&](const QList<TCalculationItem>&, const std::atomic<bool>& cancel) {
      ++started;
      for (int i = 0; i < 500 && !cancel; ++i) QThread::msleep(10);
      return QVariant(-1);
    };
    doc.RequestCalculation(false);
    doc.WaitForCalculationStart();
    ASSERT_TRUE(doc.CalculationRunning());
    closing.start();
  }
  EXPECT_LT(closing.elapsed(), 1000);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(started.load(), 2);
}

}  // namespace
}  // namespace qvtest
