// The piping and control-system drawing pages on the started program, on their less-used paths:
// a kit added to a press-fitted drawing, a run overtaken during a deferral, the recommendation
// popup after a run, a length label of a charge-carrying line, the technical-data button.
#include <QContextMenuEvent>
#include <QLabel>
#include <QRadioButton>
#include <QMenu>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <atomic>
#include <memory>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uStartupRegistry.h"
#include "app/ui/uForm_Ancestor_Popup.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/AA_Label.h"
#include "canvas/objects/uGO_Entity.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/core/uDrawing_Calculation.h"
#include "drawings/core/uPipingMoves.h"
#include "drawings/core/uTypeTc.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/electrical/uForm_CAD_Export.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/uDrawingObject.h"
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"
#include "drawings/ui/uForm_Piping_Drawing_Popups.h"
#include "drawings/ui/uForm_Technical_Data.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/i18n/LangManager.h"
#include "tests/drawing_steps/DrawingStepsFixture.h"

namespace qvtest {
namespace {

constexpr int kLimitMs = 30000;

class DrawingPagesRunTest : public DrawingStepsTest {
 protected:
  void TearDown() override {
    if (Form_Piping_Drawing) Form_Piping_Drawing->Drawing->Document().CalculationWork = nullptr;
    DrawingStepsTest::TearDown();
  }
  // Drawing 1 of grouping 1, press-fitted or not, with its connector type.
  void addDrawing(int pressFitted, int connector) {
    exec({QStringLiteral("INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_USE_COLLECTOR, DR_USE_LOKRING, "
                         "DR_CONNECTOR_TYPE, DR_QUANTITATIVE) VALUES (1, 1, 'DRAWING 1', 1, 0, %1, %2, 1)")
              .arg(pressFitted)
              .arg(connector)});
  }
  static bool idle(TDrawingDocument& doc) {
    return !doc.CalculationRunning() && !doc.TimerThreadCalc->isActive() && !doc.CalculationAgain;
  }
  // The piping page on drawing 1, laid out automatically on the first visit, past its entry
  // message and first run, the legend closed.
  TForm_Piping_Drawing* enterPipingPage() {
    if (DataModule_Project->CurrentRevisionId() != 1) DataModule_Project->OpenProject(1);
    if (Form_Draw->CurrentPage.data() != Form_Piping_Drawing_Menu.data() &&
        !Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true))
      return nullptr;
    if (!Datamodule_Drawing->IBQ_Drawing->Locate("DR_ID", 1)) return nullptr;
    TForm_Infos infos(TForm_Params{0, "VRF2PKVL"});
    if (!Form_Draw->OpenPage(Form_Piping_Drawing, Form_Piping_Drawing_Menu, true, &infos)) return nullptr;
    TForm_Piping_Drawing* page = Form_Piping_Drawing;
    if (!QTest::qWaitFor([&] { return page->MessageShown; }, kLimitMs)) return nullptr;
    delete Form_Piping_Drawing_Legend.data();
    TDrawingDocument& doc = page->Drawing->Document();
    return QTest::qWaitFor([&] { return idle(doc); }, kLimitMs) ? page : nullptr;
  }
  static QList<int> idsOfKind(TDrawingDocument& doc, int kind) {
    QList<int> ids;
    TMemTable* t = doc.Items();
    for (t->First(); !t->Eof(); t->Next())
      if (t->FieldByName("DI_TYPE")->AsInteger() == kind && t->FieldByName("DI_TARGET")->AsInteger() == 2)
        ids << t->FieldByName("DI_ID")->AsInteger();
    return ids;
  }
  static QString column(TDrawingDocument& doc, int id, const char* name) {
    TMemTable* t = doc.Items();
    if (!t->Locate("DI_ID", id)) return QStringLiteral("<no row>");
    return t->FieldByName(QString::fromLatin1(name))->AsString();
  }
  static TAA_CellObject* cellOf(TForm_Piping_Drawing* page, int id) {
    TMemTable* t = page->Drawing->Document().Items();
    if (!t->Locate("DI_ID", id)) return nullptr;
    return page->AA_DrawingManager_Pipe->FindCellByData(t->Bookmark().toInt());
  }
  // A right click on the cell as the platform delivers it, then a click on the menu's entry.
  static bool runMenuEntry(TForm_Piping_Drawing* page, TAA_CellObject* cell, const QString& name) {
    if (!cell) return false;
    TAA_Drawing* sheet = page->AA_Drawing_Pipe;
    const QPoint at = cell->Bounds().center();
    QTest::mousePress(sheet, Qt::RightButton, {}, at);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, sheet->mapToGlobal(at));
    QApplication::sendEvent(sheet, &e);
    QTest::mouseRelease(sheet, Qt::RightButton, {}, at);
    QMenu* menu = page->PopupMenu_Cell;
    if (!QTest::qWaitFor([&] { return menu->isVisible(); }, qvtest::kWaitCeilingMs)) return false;
    for (QAction* a : menu->actions()) {
      if (a->objectName() != name) continue;
      const QRect r = menu->actionGeometry(a);
      QTest::mouseMove(menu, r.center());
      QTest::mouseClick(menu, Qt::LeftButton, {}, r.center());
      return true;
    }
    menu->close();
    return false;
  }
  // A label's value typed in and committed, as its in-place editor does.
  static void editLabel(TAA_CellObject* cell, int index, const QString& text) {
    TAA_Label* label = cell->GetLabel(index);
    label->SetValue(text);
    cell->LabelTextChanged(label, text);
  }
};

// A kit added by a unit's menu in a drawing of the second press-fitted connector holds that
// connector, like the kits the layout built, and its pieces are of that connector's family.
TEST_F(DrawingPagesRunTest, ANewKitOfAPressFittedDrawingTakesTheDrawingsConnector) {
  addDrawing(1, 1);
  TForm_Piping_Drawing* page = enterPipingPage();
  ASSERT_TRUE(page);
  TDrawingDocument& doc = page->Drawing->Document();
  ASSERT_TRUE(doc.PressFitted);
  ASSERT_EQ(doc.ConnectorType, 1);
  const QList<int> built = idsOfKind(doc, ikMultikit);
  ASSERT_FALSE(built.isEmpty());
  for (int id : built) EXPECT_EQ(column(doc, id, "DI_MULTIKIT"), "1") << id;
  // A unit with room around it for a kit's two outputs.
  const TMoveSheet sheet = doc.MoveSheet();
  int unit = 0;
  for (int id : idsOfKind(doc, ikIndoorUnit))
    if (const TMoveItem* i = sheet.ItemOfId(id); i && CountFreeNeighbours(sheet, i->X, i->Y) >= 2) unit = id;
  ASSERT_NE(unit, 0) << "no unit has room for a kit";
  const qsizetype shown = dialogs.size();  // the entry message
  ASSERT_TRUE(runMenuEntry(page, cellOf(page, unit), QStringLiteral("MNU_MK_")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return idsOfKind(doc, ikMultikit).size() == built.size() + 1 && idle(doc); }, kLimitMs));
  EXPECT_EQ(dialogs.size(), shown) << dialogs.join(" | ").toStdString();
  int kit = 0;
  for (int id : idsOfKind(doc, ikMultikit))
    if (!built.contains(id)) kit = id;
  EXPECT_EQ(column(doc, kit, "DI_MULTIKIT"), "1");
  // Stored on leaving; the next visit's run lists its pieces.
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, false));
  EXPECT_EQ(committed(QStringLiteral("SELECT DI_MULTIKIT FROM DRAWING_ITEMS WHERE DI_ID = %1").arg(kit)).toInt(), 1);
  page = enterPipingPage();
  ASSERT_TRUE(page);
  EXPECT_TRUE(column(page->Drawing->Document(), kit, "DI_REFERENCE").endsWith("LOKTUBE YP"))
      << column(page->Drawing->Document(), kit, "DI_REFERENCE").toStdString();
  const QString pieces = QStringLiteral("SELECT COUNT(*) FROM LOKRING_RECAP WHERE DI_ID = %1").arg(kit);
  EXPECT_GT(committed(pieces).toInt(), 0);
  EXPECT_EQ(committed(pieces + QStringLiteral(" AND LR_CODE STARTING WITH 'LOKTUBEYP'")).toInt(), committed(pieces).toInt());
}

// A run under way when the user defers the calculation and edits a length: its results are
// old, and nothing of it is applied or committed; the end of the deferral runs on the edit.
TEST_F(DrawingPagesRunTest, ARunOvertakenDuringADeferralAppliesNothing) {
  addDrawing(0, 0);
  TForm_Piping_Drawing* page = enterPipingPage();
  ASSERT_TRUE(page);
  TDrawingDocument& doc = page->Drawing->Document();
  const QList<int> kits = idsOfKind(doc, ikMultikit);
  ASSERT_FALSE(kits.isEmpty());
  const int firstKit = kits.first();
  const QString measure = QStringLiteral("SELECT DR_LEN_OU_IU FROM DRAWING WHERE DR_ID = 1");
  const double before = committed(measure).toDouble();
  const double kitBefore = column(doc, firstKit, "DI_PIPING_LENGTH").toDouble();
  // The runs go through a gate: the first is held until released.
  std::atomic<bool> release{false};
  std::atomic<int> started{0};
  const auto prototype = std::make_shared<TDrawing_Calculation>(doc.Calculation);
  doc.CalculationWork = [&, prototype](const QList<TCalculationItem>& items, const std::atomic<bool>& cancel) {
    if (++started == 1)
      while (!release && !cancel) QThread::msleep(1);
    auto engine = std::make_shared<TDrawing_Calculation>(*prototype);
    engine->CopyDrawingItems(items);
    engine->RunCalculation(false, true);
    return QVariant::fromValue(engine);
  };
  editLabel(cellOf(page, firstKit), 2, QStringLiteral("20"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return started == 1; }, kLimitMs));
  page->AA_ButtonEx_Defer_Drawing_Calculation->SetDown(true);
  page->DeferClick();
  editLabel(cellOf(page, firstKit), 2, QStringLiteral("30"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return doc.CalculationAgain && !doc.TimerThreadCalc->isActive(); }, kLimitMs));
  release = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.CalculationRunning(); }, kLimitMs));
  EXPECT_EQ(started, 1) << "no run while the deferral holds";
  EXPECT_TRUE(doc.CalculationAgain) << "the edit waits for the deferral's end";
  EXPECT_DOUBLE_EQ(committed(measure).toDouble(), before) << "nothing of the overtaken run is committed";
  EXPECT_DOUBLE_EQ(doc.Calculation.Measures.LenOuIu, before);
  // The end of the deferral runs on the edited rows.
  page->AA_ButtonEx_Defer_Drawing_Calculation->SetDown(false);
  page->DeferClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return started == 2 && idle(doc); }, kLimitMs));
  // The kit lies on the way to the farthest unit: its 30 m replace what it had.
  EXPECT_DOUBLE_EQ(committed(measure).toDouble(), before - kitBefore + 30);
}

// The recommendation popup left open is filled again by the next run: lengths entered and a
// unit taken off the drawing replace "lengths missing" by "unit not on the drawing".
TEST_F(DrawingPagesRunTest, TheOpenRecommendationPopupIsRefilledAfterARun) {
  addDrawing(0, 0);
  TForm_Piping_Drawing* page = enterPipingPage();
  ASSERT_TRUE(page);
  TDrawingDocument& doc = page->Drawing->Document();
  if (!Form_Piping_Recommendation) TForm_Ancestor_Popup::TogglePopup(page->Drawing, Form_Piping_Recommendation, false);
  ASSERT_TRUE(Form_Piping_Recommendation);
  TForm_Piping_Recommendation* popup = Form_Piping_Recommendation;
  auto shown = [&](const char* name) {
    auto* l = popup->findChild<QLabel*>(QString::fromLatin1(name));
    return l && !l->isHidden();
  };
  ASSERT_TRUE(shown("Label_NoLength"));
  ASSERT_FALSE(shown("Label_IU_Not_On_Drawing"));
  const QList<int> kits = idsOfKind(doc, ikMultikit);
  ASSERT_FALSE(kits.isEmpty());
  editLabel(cellOf(page, kits.first()), 2, QStringLiteral("12"));
  const QList<int> units = idsOfKind(doc, ikIndoorUnit);
  ASSERT_FALSE(units.isEmpty());
  ASSERT_TRUE(runMenuEntry(page, cellOf(page, units.last()), QStringLiteral("MNU_DEL")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return idsOfKind(doc, ikIndoorUnit).size() == units.size() - 1 && idle(doc); },
                              kLimitMs));
  ASSERT_EQ(Form_Piping_Recommendation.data(), popup) << "the same popup stays open";
  EXPECT_FALSE(shown("Label_NoLength"));
  EXPECT_TRUE(shown("Label_IU_Not_On_Drawing"));
}

// A line of series A keeps an edited length at once, not at the idle save two seconds later.
TEST_F(DrawingPagesRunTest, AnEditedLengthOfASeriesALineIsSavedAtOnce) {
  addDrawing(0, 0);
  TForm_Piping_Drawing* page = enterPipingPage();
  ASSERT_TRUE(page);
  TDrawingDocument& doc = page->Drawing->Document();
  ASSERT_TRUE(doc.Series.KvlKdm);
  const int unit = idsOfKind(doc, ikIndoorUnit).value(0);
  ASSERT_NE(unit, 0);
  editLabel(cellOf(page, unit), 2, QStringLiteral("12"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return column(doc, unit, "DI_PIPING_LENGTH") == "12"; }, kLimitMs));
  EXPECT_EQ(committed(QStringLiteral("SELECT DI_PIPING_LENGTH FROM DRAWING_ITEMS WHERE DI_ID = %1").arg(unit)).toDouble(), 12);
}

// The Prop button opens the item data grid beside the rule popups and closes it with them; a run
// refills its rows; a split system's grid opens with the entry message; leaving frees it.
TEST_F(DrawingPagesRunTest, TheItemDataPopupOpensWithThePropertiesAndFollowsTheRuns) {
  addDrawing(0, 0);
  TForm_Piping_Drawing* page = enterPipingPage();
  ASSERT_TRUE(page);
  TDrawingDocument& doc = page->Drawing->Document();
  const QList<int> units = idsOfKind(doc, ikIndoorUnit);
  ASSERT_FALSE(units.isEmpty());
  ASSERT_FALSE(Form_Electrical_Drawing_2_Properties);
  click(page->AA_ButtonEx_Prop);
  ASSERT_TRUE(Form_Piping_Drawing_Properties);
  ASSERT_TRUE(Form_Electrical_Drawing_2_Properties) << "the item data popup opens with the properties";
  EXPECT_TRUE(Form_Electrical_Drawing_2_Properties->isVisible());
  EXPECT_TRUE(Form_Piping_Recommendation);
  TDataSet* rows = Form_Electrical_Drawing_2_Properties->DataSource_Data->DataSet();
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->RecordCount(), units.size()) << "a row per indoor unit";

  editLabel(cellOf(page, units.first()), 2, QStringLiteral("17"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return column(doc, units.first(), "DI_PIPING_LENGTH") == "17" && idle(doc); },
                              kLimitMs));
  rows = Form_Electrical_Drawing_2_Properties ? Form_Electrical_Drawing_2_Properties->DataSource_Data->DataSet() : nullptr;
  ASSERT_TRUE(rows);
  ASSERT_TRUE(rows->Locate("DI_ID", units.first()));
  EXPECT_EQ(rows->FieldByName("FI_LENGTH")->AsFloat(), 17) << "the run's commit refills the grid";

  click(page->AA_ButtonEx_Prop);
  EXPECT_FALSE(Form_Piping_Drawing_Properties);
  EXPECT_FALSE(Form_Electrical_Drawing_2_Properties) << "closed with the properties";
  EXPECT_FALSE(Form_Piping_Recommendation);

  // A split system's entry opens the grid without the Prop button, even on a later visit.
  page->TechnologyCode = QStringLiteral("MULTI");
  page->MessageTick();
  page->TechnologyCode = QStringLiteral("VRF2PKVL");
  ASSERT_TRUE(Form_Electrical_Drawing_2_Properties) << "opened by the entry message";
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, false));
  EXPECT_FALSE(Form_Electrical_Drawing_2_Properties) << "leaving frees it";
}

// The diameter unit shown is the drawing row's (the press-fitted options page sets it), the
// default only for a row without one; the first click on the other unit changes the sizes.
TEST_F(DrawingPagesRunTest, TheDiameterUnitIsTheDrawingsAndItsFirstChangeTakes) {
  const int defaultUnit = Manager->DisplayUnit;
  const auto restore = qScopeGuard([&] { Manager->DisplayUnit = defaultUnit; });
  addDrawing(0, 0);
  openProject();
  struct Case {
    const char* what;
    QVariant rowUnit;  // DR_DISPLAY_UNIT
    int defaultUnit, shown;
  } cases[] = {{"a drawing in inches, the default in millimetres", 1, 0, 1},
               {"a drawing in millimetres, the default in inches", 0, 1, 0},
               {"a drawing without a unit takes the default", QVariant(), 1, 1}};
  for (const Case& c : cases) {
    const bool back = Form_Draw->CurrentPage.data() == Form_Piping_Drawing.data();
    ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, !back)) << c.what;
    TIBQuery* q = Datamodule_Drawing->IBQ_Drawing;
    ASSERT_TRUE(q->Locate("DR_ID", 1)) << c.what;
    if (q->State() == dsBrowse) q->Edit();
    q->FieldByName("DR_DISPLAY_UNIT")->SetValue(c.rowUnit);
    q->Post();
    Manager->DisplayUnit = c.defaultUnit;
    TForm_Piping_Drawing* page = enterPipingPage();
    ASSERT_TRUE(page) << c.what;
    EXPECT_EQ(page->RadioButton_inch->isChecked(), c.shown == 1) << c.what;
    EXPECT_EQ(Manager->DisplayUnit, c.shown) << c.what << ": the labels' unit";
    // The other unit at the first click.
    (c.shown == 1 ? page->RadioButton_mm : page->RadioButton_inch)->click();
    EXPECT_EQ(Manager->DisplayUnit, 1 - c.shown) << c.what << ": the first change takes";
    EXPECT_EQ(page->Drawing->DiameterDisplay(), 1 - c.shown) << c.what;
  }
}

// The deferral button stands in the calculation indicator's place only once a run has ended:
// hidden from the page's creation until then.
TEST_F(DrawingPagesRunTest, TheDeferButtonShowsOnlyOnceARunHasEnded) {
  // Made as its first opening makes it.
  ASSERT_TRUE(EnsureStepPage(Form_Piping_Drawing));
  EXPECT_EQ(ControlTag(Form_Piping_Drawing->AA_ButtonEx_Defer_Drawing_Calculation), 2) << "hidden at creation";
  addDrawing(0, 0);
  TForm_Piping_Drawing* page = enterPipingPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(ControlTag(page->AA_ButtonEx_Defer_Drawing_Calculation), 0) << "shown after the first run";
  EXPECT_TRUE(page->AA_ButtonEx_Defer_Drawing_Calculation->isVisible());
}

// The page's row of buttons closes up where the technical-data button is hidden (no document in
// the language): each shown button stands 11 px after the one before, on every visit, the
// language changed between visits included.
TEST_F(DrawingPagesRunTest, TheButtonRowLeavesNoGapWhereTheTechnicalDataButtonIsHidden) {
  addDrawing(0, 0);
  const QString language = Manager->LanguageCode;
  auto& lang = i18n::LangManager();
  lang.ScanForLangFiles(SourcePath(QStringLiteral("resources/lang")));  // later calls add none
  const auto restore = qScopeGuard([&] {
    Manager->LanguageCode = language;
    lang.SetLanguageID(i18n::DefaultLanguageID);
  });
  const struct {
    const char* language;
    quint32 id;
    bool technicalData;  // the French link gives the popup a row
  } visits[] = {{"DE", 1031, false}, {"FR", 1036, true}, {"DE", 1031, false}};
  for (const auto& visit : visits) {
    SCOPED_TRACE(visit.language);
    Manager->LanguageCode = QString::fromLatin1(visit.language);
    ASSERT_TRUE(lang.SetLanguageID(visit.id));
    TForm_Piping_Drawing* page = enterPipingPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->AA_ButtonEx_TechData->isVisible(), visit.technicalData);
    const QWidget* before = nullptr;
    for (const QWidget* b : {page->AA_ButtonEx_Grid, page->AA_ButtonEx_Prop, page->AA_ButtonEx_TechData,
                             page->AA_ButtonEx_Legend, page->AA_ButtonEx_Print_Drawing}) {
      if (!b->isVisible()) continue;
      if (before) {
        EXPECT_EQ(b->x(), before->geometry().right() + 11) << b->objectName().toStdString();
      }
      before = b;
    }
  }
}

// An open properties popup that a run refills with the oil note grows upwards: it is placed
// again, so its foot stays above the page's buttons.
TEST_F(DrawingPagesRunTest, AnOpenPropertiesPopupGrowingForTheOilNoteIsPlacedAgain) {
  addDrawing(0, 0);
  TForm_Piping_Drawing* page = enterPipingPage();
  ASSERT_TRUE(page);
  click(page->AA_ButtonEx_Prop);
  TForm_Piping_Drawing_Properties* popup = Form_Piping_Drawing_Properties;
  ASSERT_TRUE(popup);
  TDataSet* rules = page->Drawing->Document().IBQ_Drawing_Controls;
  ASSERT_TRUE(rules->Active());
  rules->Edit();
  rules->FieldByName("DR_OIL_TO_PROVIDE")->SetValue(0);
  popup->InitPopup(page->Drawing);
  ASSERT_FALSE(popup->Label_Oil_Provided->isVisible());
  const int foot = popup->geometry().bottom();
  rules->FieldByName("DR_OIL_TO_PROVIDE")->SetValue(1);
  popup->InitPopup(page->Drawing);
  rules->Cancel();
  EXPECT_TRUE(popup->Label_Oil_Provided->isVisible());
  EXPECT_EQ(popup->height(), 480);
  EXPECT_EQ(popup->geometry().bottom(), foot) << "placed again, not grown past its foot";
}

// The control-system page of a press-fitted drawing in French: its technical-data popup has a
// row, so the button shows, the page opens the popup by itself, and the button closes and
// opens it again; leaving the page closes it.
TEST_F(DrawingPagesRunTest, TheControlPagesTechnicalDataButtonAndTimerOpenThePopup) {
  addDrawing(1, 0);
  const QString language = Manager->LanguageCode;
  const auto restore = qScopeGuard([&] { Manager->LanguageCode = language; });
  Manager->LanguageCode = QStringLiteral("FR");
  openProject();
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true));
  ASSERT_TRUE(Datamodule_Drawing->IBQ_Drawing->Locate("DR_ID", 1));
  // The reference outdoor units stand elsewhere: the page's grouping puts them on its unit.
  TMemTable* outdoor = DataModule_Reference->kbmMemTable_Outdoor_Unit;
  outdoor->Last();
  ASSERT_NE(outdoor->FieldByName("OU_CODE")->AsString(), "VRO-40KVL2");
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Electrical_Drawing_2, Form_Piping_Drawing_Menu, true));
  TForm_Electrical_Drawing_2* page = Form_Electrical_Drawing_2;
  EXPECT_EQ(outdoor->FieldByName("OU_CODE")->AsString(), "VRO-40KVL2");
  ASSERT_TRUE(page->AA_ButtonEx_TechData->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->Timer_TechData.isActive(); }, kLimitMs));
  ASSERT_TRUE(Form_Technical_Data) << "the timer opens the popup";
  EXPECT_TRUE(Form_Technical_Data->isVisible());
  click(page->AA_ButtonEx_TechData);
  EXPECT_FALSE(Form_Technical_Data);
  click(page->AA_ButtonEx_TechData);
  ASSERT_TRUE(Form_Technical_Data);
  EXPECT_TRUE(Form_Technical_Data->isVisible());
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, false));
  EXPECT_FALSE(Form_Technical_Data);
}

// A unit moved on the control-system drawing is stored when the page is left with NEXT: back
// with PREVIOUS and after the project is opened again it stands where the user put it.
TEST_F(DrawingPagesRunTest, AUnitMovedOnTheControlDrawingStaysWhereTheUserPutIt) {
  addDrawing(0, 0);
  openProject();
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true));
  ASSERT_TRUE(Datamodule_Drawing->IBQ_Drawing->Locate("DR_ID", 1));
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Electrical_Drawing_2, Form_Piping_Drawing_Menu, true));
  TForm_Electrical_Drawing_2* page = Form_Electrical_Drawing_2;
  TMemTable* items = page->Document()->Document().Items();
  ASSERT_TRUE(items->Locate("DI_TYPE", ikIndoorUnit)) << "the control drawing holds the units";
  const int unitId = items->FieldByName("DI_ID")->AsInteger();
  auto unitOnPage = [&]() -> TGO_Entity* {
    TGO_Entity* e = Form_Electrical_Drawing_2 ? Form_Electrical_Drawing_2->GOManager()->FindEntity(unitId) : nullptr;
    return e && e->Kind != 19 ? e : nullptr;
  };
  TGO_Entity* unit = unitOnPage();
  ASSERT_TRUE(unit);
  TGO_Painter* painter = page->GOPainter();
  painter->LayoutObjects();
  const TExtended x = unit->X, y = unit->Y;
  const QPoint at(unit->PixelX + unit->PixelWidth / 2, unit->PixelY + unit->PixelHeight / 2);
  QTest::mouseClick(painter, Qt::LeftButton, {}, at);
  QTest::mousePress(painter, Qt::LeftButton, {}, at);
  QTest::mouseMove(painter, at + QPoint(30, 20));
  QTest::mouseRelease(painter, Qt::LeftButton, {}, at + QPoint(30, 20));
  const TExtended movedX = unit->X, movedY = unit->Y;
  ASSERT_GT(double(movedX), double(x)) << "the drag moved the unit";
  ASSERT_GT(double(movedY), double(y));
  click(Form_Draw->AA_Button_Next);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Electrical_Drawing_1.data()) << "left without a refusal";
  const QString tags =
      committed(QStringLiteral("SELECT DI_DATAS3 FROM DRAWING_ITEMS WHERE DI_ID = %1").arg(unitId)).toString();
  EXPECT_NEAR(GetTaggedValue(tags, "#X").toDouble(), double(movedX), 1e-4) << tags.toStdString();
  EXPECT_NEAR(GetTaggedValue(tags, "#Y").toDouble(), double(movedY), 1e-4) << tags.toStdString();
  // Back with PREVIOUS, then the project opened again.
  click(Form_Draw->AA_Button_Previous);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Electrical_Drawing_2.data());
  ASSERT_TRUE(unit = unitOnPage());
  EXPECT_NEAR(double(unit->X), double(movedX), 1e-4);
  EXPECT_NEAR(double(unit->Y), double(movedY), 1e-4);
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, false));
  DataModule_Project->OpenProject(1);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Piping_Drawing_Menu.data());
  ASSERT_TRUE(Datamodule_Drawing->IBQ_Drawing->Locate("DR_ID", 1));
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Electrical_Drawing_2, Form_Piping_Drawing_Menu, true));
  ASSERT_TRUE(unit = unitOnPage());
  EXPECT_NEAR(double(unit->X), double(movedX), 1e-4);
  EXPECT_NEAR(double(unit->Y), double(movedY), 1e-4);
}

// The model drawing chosen in the import dialog is pictured at the size of the menu's picture,
// whole, not a larger picture cut by the frame.
TEST_F(DrawingPagesRunTest, TheChosenModelIsPicturedAtTheMenusPictureSize) {
  exec({"INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_USE_COLLECTOR, DR_USE_LOKRING, DR_QUANTITATIVE) "
        "VALUES (1, 1, 'DRAWING 1', 1, 0, 0, 1)",
        "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_USE_COLLECTOR, DR_USE_LOKRING, DR_QUANTITATIVE) "
        "VALUES (2, 1, 'DRAWING 2', 1, 0, 0, 0)",
        "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_TARGET, DI_X, DI_Y, DI_CODE) "
        "VALUES (11, 1, 5, 2, 0, 0, 'VRO-40KVL2')",
        "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_PARENT, DI_TYPE, DI_TARGET, DI_X, DI_Y, IS_ID, DI_CODE) "
        "VALUES (12, 1, 11, 6, 2, 3, 2, 1, 'QJX-2.0KVL3')"});
  openProject();
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true));
  TForm_Piping_Drawing_Menu* page = Form_Piping_Drawing_Menu;
  ASSERT_TRUE(Datamodule_Drawing->IBQ_Drawing->Locate("DR_ID", 2));  // no items: the creation options
  QApplication::processEvents();
  ASSERT_TRUE(page->RadioButton_From_Drawing->isVisible());
  bool answered = false;
  modals->Expect("TForm_Import_Drawing", [&](QWidget* w) {
    auto* dialog = qobject_cast<TForm_Import_Drawing*>(w);
    if (!dialog) return;
    for (QTreeWidgetItemIterator it(dialog->TreeView_Drawing); *it; ++it)
      if ((*it)->parent() && (*it)->parent()->parent() && (*it)->data(0, Qt::UserRole).toInt() == 1)
        dialog->TreeView_Drawing->setCurrentItem(*it);
    answered = dialog->DrawingId == 1;
    dialog->AA_Button_OKClick(nullptr);
  });
  click(page->RadioButton_From_Drawing);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered && !Form_Import_Drawing; }, kLimitMs));
  EXPECT_EQ(page->ModelDrawingId, 1);
  EXPECT_TRUE(page->RadioButton_From_Drawing->isChecked());
  // The drawing at the largest scale that fits the menu's frame.
  const QSize frame = page->Image_Drawing->size(), picture = page->ModelDrawingPicture.size();
  EXPECT_TRUE(picture.width() <= frame.width() && picture.height() <= frame.height());
  EXPECT_TRUE(picture.width() == frame.width() || picture.height() == frame.height());
  EXPECT_EQ(page->CreationOption(), std::optional<int>(101));
}

// The CAD export opened from the piping drawing menu stands over the main window: as high as it,
// at its top and centred on it, its lists of outdoor and indoor units down to 70 pixels above its
// bottom. Once shown, every list stands on its quantity column, the outdoor units' list focused.
TEST_F(DrawingPagesRunTest, TheCadExportIsAsHighAsTheMainWindowAndReadyForQuantities) {
  addDrawing(0, 0);
  openProject();
  ASSERT_TRUE(Form_Draw->OpenPage(Form_Piping_Drawing_Menu, nullptr, true));
  ASSERT_TRUE(Datamodule_Drawing->IBQ_Drawing->Locate("DR_ID", 1));
  const QRect main = Form_Draw->geometry();
  QRect dialog, outdoor, indoor;
  bool quantityColumns = false, focused = false;
  modals->Expect("TForm_CAD_Export", [&](QWidget* w) {
    auto* d = static_cast<TForm_CAD_Export*>(w);
    dialog = d->geometry();
    outdoor = d->AA_DBGrid_OU->geometry();
    indoor = d->AA_DBGrid_IU->geometry();
    const QList<TAA_DBGrid*> grids{d->AA_DBGrid_OU, d->AA_DBGrid_IU, d->AA_DBGrid_CH, d->AA_DBGrid_DK};
    quantityColumns = QTest::qWaitFor(
        [&] { return std::all_of(grids.begin(), grids.end(), [](TAA_DBGrid* g) { return g->GetSelectedIndex() == 1; }); },
        2000);
    focused = d->focusWidget() == d->AA_DBGrid_OU;
    d->AA_Button_OK->OnClick(d->AA_Button_OK);
  });
  Form_Piping_Drawing_Menu->ExportCadClick();
  ASSERT_TRUE(modals->Unanswered().isEmpty()) << "the dialog did not open";
  EXPECT_EQ(dialog.height(), main.height());
  EXPECT_EQ(dialog.top(), main.top());
  EXPECT_LE(std::abs(dialog.center().x() - main.center().x()), 1);
  EXPECT_EQ(outdoor.bottom() + 1, dialog.height() - 70);
  EXPECT_EQ(indoor.bottom() + 1, dialog.height() - 70);
  EXPECT_TRUE(quantityColumns);
  EXPECT_TRUE(focused);
}

}  // namespace
}  // namespace qvtest
