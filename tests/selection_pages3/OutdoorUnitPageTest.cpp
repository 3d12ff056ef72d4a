// The outdoor-unit step over the catalogue: the engine's result stored once, the warnings it
// carries to the page (connection rate, piping factor not applied), the three-OK leave, the
// manual list and the indoor-unit change.
#include <gtest/gtest.h>

#include <cmath>

#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include <QTest>

#include "Comp/AA_DBControls/DbHdrCtrlGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/ui/uForm_Draw.h"
#include "controls/uControlsPages.h"
#include "controls/ui/uForm_Selection_Regulation.h"
#include "platform/data/TMemTable.h"
#include "selection/uSelection_Calculation.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "tests/selection_pages3/PagesFixture.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/GridClicks.h"
#include "tests/support/UserGestures.h"

namespace qvtest {
namespace {

PageLine givenInOutdoorUnitPage(const char* category, const char* type, const char* unit, int powerMode = 2) {
  PageLine l;
  l.category = category;
  l.type = type;
  l.unit = unit;
  l.powerMode = powerMode;
  return l;
}

TEST(OutdoorUnitPage, ConnectionRateTolerance) {
  struct Case {
    double rate, minimum, maximum;
    bool high, low;
  } cases[] = {{130.00005, 50, 130, false, false}, {130.001, 50, 130, true, false},
               {49.99995, 50, 130, false, false},  {49.99, 50, 130, false, true},
               {130, 50, 130, false, false},       {50, 50, 130, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(TForm_Selection_Outdoor_Unit::RateTooHighFor(c.rate, c.maximum), c.high) << c.rate;
    EXPECT_EQ(TForm_Selection_Outdoor_Unit::RateTooLowFor(c.rate, c.minimum), c.low) << c.rate;
  }
}

// A calculated grouping entered again shows its stored unit and writes nothing; its stored rate
// of 300 % is warned on a VRF line and never on a packaged one.
TEST_F(PagesTest, ACalculatedGroupingIsShownAsStoredAndOnlyVrfLinesWarn) {
  struct Case {
    const char* category;
    const char* unit;
    bool warned;
  } cases[] = {{"VRF2PKVL", "VRO-8KVL2", true}, {"QJ", "QCO-4QJ1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    TearDown();
    SetUp();
    Load({givenInOutdoorUnitPage(c.category, "QJX", "QJX-2.0KVL3"), givenInOutdoorUnitPage(c.category, "QJX", "QJX-2.0KVL3")},
         {"GR_CALCULATED = 1", QStringLiteral("GR_OU_CODE = '%1'").arg(c.unit), "GR_OU_CONNEXION_RATE = 300",
          "GR_OU_AVAILABLE_HP = 1", "GR_OU_CORR_HEATING_CAPACITY = 12.5"});
    Exec(userPath, {"CREATE TRIGGER T_NO_WRITE FOR GROUPS BEFORE UPDATE AS BEGIN "
                    "NEW.GR_SHORT_NAME = 'written'; END"});
    Show(Outdoor());
    ASSERT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Outdoor()));
    TDataSet* card = Outdoor()->CardTable();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->FieldByName("GR_OU_CODE")->AsString(), c.unit);
    EXPECT_EQ(Outdoor()->Warning, c.warned);
    EXPECT_EQ(Outdoor()->AA_ButtonEx_Warning->isVisible(), c.warned);
    ASSERT_EQ(bool(Outdoor()->Recommendation), c.warned);
    if (c.warned) {
      EXPECT_TRUE(Outdoor()->RateTooHigh);
      EXPECT_TRUE(Outdoor()->Recommendation->Label_Warning_HPRate_Sup->isVisibleTo(Outdoor()->Recommendation));
      EXPECT_FALSE(Outdoor()->Recommendation->Label_Warning_HPRate_Inf->isVisibleTo(Outdoor()->Recommendation));
    }
    EXPECT_EQ(StoredGroup("GR_SHORT_NAME").toString(), "West wing");
    EXPECT_EQ(Committed(userPath, "SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE IS_IU_CORR_HEATING_CAPACITY IS "
                                  "NOT NULL")
                  .toInt(),
              0);
  }
}

// Twenty 8 HP ducted units through 200 m: the engine keeps VRO-54KVL2 without its piping
// factor (165 m to the farthest unit, 50 m above, 40 m below) and at 296 % of its power.
TEST_F(PagesTest, PipingOverTheLimitAndARateOverTheMaximumAreWarned) {
  Load(std::vector<PageLine>(20, givenInOutdoorUnitPage("VRF2PKVL", "ZQD1", "ZQD1-8.0KVL3")),
       {"GR_USE_TEMPERATURE_CF = 1", "GR_USE_LENGTH_CF = 1", "GR_PIPING_MAX_LENGTH = 200", "GR_PIPING_MAX_HEIGHT = 10"});
  Show(Outdoor());
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join("|").toStdString();
  EXPECT_EQ(StoredGroup("GR_OU_CODE").toString(), "VRO-54KVL2");
  EXPECT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  EXPECT_EQ(StoredGroup("GR_OU_CANT_USE_L_H_CF").toInt(), 1);
  EXPECT_EQ(Committed(userPath, "SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE IS_IU_CODE = 'ZQD1-8.0KVL3'").toInt(), 20);

  ASSERT_EQ(dialogs.Texts.size(), 1);
  const QString& text = dialogs.Texts[0];
  EXPECT_TRUE(text.contains("  Max length=165 m\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("(OU located higher than IU)=50 m")) << text.toStdString();
  EXPECT_TRUE(text.contains("(OU located lower than IU)=40 m")) << text.toStdString();
  EXPECT_FALSE(text.contains("%g"));
  EXPECT_TRUE(Outdoor()->LabelWarningMessage2->isVisible());
  EXPECT_EQ(Outdoor()->LabelWarningMessage2->text(), text);
  EXPECT_TRUE(Outdoor()->RateTooHigh);
  EXPECT_TRUE(Outdoor()->AA_ButtonEx_Warning->isVisible());
  EXPECT_EQ(Outdoor()->Label_Total_Number_Of_IU->text(), "20");
  Picture("outdoor_unit_warnings.png");

  // Leaving forward asks once: Cancel keeps the page, OK leaves it.
  dialogs.Texts.clear();
  dialogs.Shown = 0;
  dialogs.Sequence = {MessageDialogAnswerer::Close(2)};
  QTest::mouseClick(draw->AA_Button_Next, Qt::LeftButton, {}, draw->AA_Button_Next->rect().center());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(dialogs.Texts.size(), 1) << dialogs.Texts.join("|").toStdString();
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Outdoor()));
  dialogs.Sequence.clear();
  dialogs.Shown = 0;
  dialogs.Texts.clear();
  QTest::mouseClick(draw->AA_Button_Next, Qt::LeftButton, {}, draw->AA_Button_Next->rect().center());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(dialogs.Texts.size(), 1) << "one OK is enough: " << dialogs.Texts.join("|").toStdString();
  // A grouping without controls goes to its default controls first.
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Selection_Regulation.data()));
  EXPECT_FALSE(Outdoor()->Recommendation);
}

// Choosing another unit for a line asks twice; No puts the stored unit and power mode back.
TEST_F(PagesTest, NoToAnIndoorUnitChangeRestoresTheUnitAndPowerMode) {
  Load({givenInOutdoorUnitPage("VRF2PKVL", "QJX", "QJX-2.0KVL3"), givenInOutdoorUnitPage("VRF2PKVL", "QJX", "QJX-2.0KVL3")}, {}, {"SE_MODE = 2"});
  Show(Outdoor());
  ASSERT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  const QString unit = StoredGroup("GR_OU_CODE").toString();
  TMemTable* lines = sel->MemT_Selection;
  lines->First();
  const int lineId = lines->FieldByName("IS_ID")->AsInteger();
  services.Answers = {true, false};
  lines->Edit();
  lines->FieldByName("IS_IU_CODE")->SetAsString("QJX-2.5KVL3");
  lines->FieldByName("IS_POWER_MODE")->SetAsInteger(3);
  lines->Post();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(services.Questions.size(), 2);
  ASSERT_TRUE(lines->Locate("IS_ID", lineId));
  EXPECT_EQ(lines->FieldByName("IS_IU_CODE")->AsString(), "QJX-2.0KVL3");
  EXPECT_EQ(lines->FieldByName("IS_POWER_MODE")->AsInteger(), 2);
  EXPECT_EQ(Committed(userPath, QStringLiteral("SELECT IS_IU_CODE || '/' || IS_POWER_MODE FROM INDOOR_UNIT_SELECTION "
                                               "WHERE IS_ID = %1")
                                    .arg(lineId))
                .toString(),
            "QJX-2.0KVL3/2");
  EXPECT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  EXPECT_EQ(StoredGroup("GR_OU_CODE").toString(), unit);
  EXPECT_FALSE(sel->UnitCodeGuard);
}

TEST_F(PagesTest, YesToAnIndoorUnitChangeCalculatesTheGroupingAgain) {
  Load({givenInOutdoorUnitPage("VRF2PKVL", "QJX", "QJX-2.0KVL3"), givenInOutdoorUnitPage("VRF2PKVL", "QJX", "QJX-2.0KVL3")}, {}, {"SE_MODE = 2"});
  Show(Outdoor());
  TMemTable* lines = sel->MemT_Selection;
  lines->First();
  const int lineId = lines->FieldByName("IS_ID")->AsInteger();
  services.Answers = {true, true};
  lines->Edit();
  lines->FieldByName("IS_IU_CODE")->SetAsString("QJX-2.5KVL3");
  lines->Post();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  EXPECT_EQ(Committed(userPath, QStringLiteral("SELECT IS_IU_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %1").arg(lineId))
                .toString(),
            "QJX-2.5KVL3");
  EXPECT_FALSE(sel->UnitCodeGuard);
}

// A double click on a unit of the manual list, through the window (press, release, double click,
// release), asks its two questions once; confirmed twice, it calculates the grouping with that
// unit, once.
TEST_F(PagesTest, TheManualListImposesItsOutdoorUnit) {
  const qvtest::TDoubleClickSite site{"selection_ui/uForm_Selection_Outdoor_Unit.cpp", "AA_DBGrid_Manual_Selection"};
  SCOPED_TRACE(site.Wiring);
  PageLine a;
  a.category = "VRF2PKVL";
  a.type = "QJX";
  a.heat = 3.0;
  Load({a, a}, {}, {"SE_MODE = 1"});
  Show(Outdoor());
  ASSERT_EQ(StoredGroup("GR_OU_CODE").toString(), "VRO-8KVL2");
  ASSERT_TRUE(Outdoor()->AA_DBGrid_Manual_Selection->isVisible());
  TAA_DBGrid* list = Outdoor()->AA_DBGrid_Manual_Selection;
  const auto doubleClickOn = [&](const char* unit) {
    ASSERT_TRUE(sel->IBQ_lkup_OU_By_TC->Locate("OU_CODE", unit));
    const QPoint row = qvtest::GridCellPoint(list, "OU_REFERENCE", sel->IBQ_lkup_OU_By_TC->RecNo());
    services.Questions.clear();
    qvtest::UserDoubleClick(list->viewport(), row);
  };
  services.Answers = {true, false};
  doubleClickOn("VRO-10KVL2");
  EXPECT_EQ(services.Questions.size(), 2);
  EXPECT_EQ(StoredGroup("GR_OU_CODE").toString(), "VRO-8KVL2");
  services.Answers = {true, true};
  doubleClickOn("VRO-10KVL2");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(services.Questions.size(), 2);
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join("|").toStdString();
  EXPECT_EQ(StoredGroup("GR_OU_CODE").toString(), "VRO-10KVL2");
  EXPECT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  EXPECT_EQ(Outdoor()->CardTable()->FieldByName("GR_OU_CODE")->AsString(), "VRO-10KVL2");
  // The list stays on the imposed unit.
  EXPECT_EQ(sel->IBQ_lkup_OU_By_TC->FieldByName("OU_CODE")->AsString(), "VRO-10KVL2");
}

// A unit the engine refuses, chosen in the manual list and confirmed twice, leaves the grouping
// as it was: its unit and result, its lines' controls, the switch settings of its drawing (a
// manual one too) and the drawing's outdoor unit.
TEST_F(PagesTest, ARefusedManualOutdoorUnitLeavesTheGroupingAsItWas) {
  Load({givenInOutdoorUnitPage("VRF2PKVRT", "QJX", "QJX-2.0KVL3"), givenInOutdoorUnitPage("VRF2PKVRT", "KNS1", "KNS1-0.56KVL3")});
  Show(Outdoor());
  ASSERT_EQ(StoredGroup("GR_OU_CODE").toString(), "VRO-8KVRT1E");
  ASSERT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  Exec(userPath, {"UPDATE INDOOR_UNIT_SELECTION SET IS_RC_CODE = 'RC-1'",
                  "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE) VALUES (1, 1, 'DRAWING 1', 1)",
                  "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE, DI_REFERENCE, DI_DESCRIPTION) "
                  "VALUES (10, 1, 5, 'VRO-8KVRT1E', 'VRO 8KVRT1E', 'Outdoor unit')",
                  "INSERT INTO DIP_SWITCH (DI_ID, DW_CODE, DW_NUMBER_OF_SWITCH, DW_STYLE, DW_READ_ONLY, "
                  "DW_MANUAL_SETTING, DW_NUMBER, DW_DESCRIPTION_SET, DW_POSITION) VALUES (10, 'SW8', 4, 0, 0, 1, -1, "
                  "'Manual setting', 19)",
                  "INSERT INTO DIP_SWITCH (DI_ID, DW_CODE, DW_NUMBER_OF_SWITCH, DW_STYLE, DW_READ_ONLY, "
                  "DW_MANUAL_SETTING, DW_NUMBER, DW_DESCRIPTION_SET, DW_POSITION) VALUES (10, 'SW1', 4, 0, 0, 0, 2, "
                  "'Address', 2)"});
  const QString before = Outdoor()->CardTable()->FieldByName("GR_OU_CORR_HEATING_CAPACITY")->AsString();

  ASSERT_TRUE(sel->IBQ_lkup_OU_By_TC->Locate("OU_CODE", "VRO-12KVRT2"));
  services.Answers = {true, true};
  Outdoor()->AA_DBGrid_Manual_Selection->OnDblClick(Outdoor()->AA_DBGrid_Manual_Selection);
  ASSERT_TRUE(Settle());
  ASSERT_EQ(services.Failures.size(), 1);
  EXPECT_TRUE(services.Failures[0].contains("There is an indoor unit horse power too small")) << services.Failures[0].toStdString();

  EXPECT_EQ(StoredGroup("GR_OU_CODE").toString(), "VRO-8KVRT1E");
  EXPECT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  EXPECT_EQ(Committed(userPath, "SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE IS_RC_CODE = 'RC-1' AND "
                                "IS_IU_CORR_HEATING_CAPACITY IS NOT NULL")
                .toInt(),
            2);
  EXPECT_EQ(Committed(userPath, "SELECT LIST(DW_CODE || ':' || DW_NUMBER, ',') FROM (SELECT DW_CODE, DW_NUMBER FROM "
                                "DIP_SWITCH WHERE DI_ID = 10 ORDER BY DW_CODE)")
                .toString(),
            "SW1:2,SW8:-1");
  EXPECT_EQ(Committed(userPath, "SELECT DI_CODE || '|' || DI_REFERENCE || '|' || DI_DESCRIPTION FROM DRAWING_ITEMS "
                                "WHERE DI_ID = 10")
                .toString(),
            "VRO-8KVRT1E|VRO 8KVRT1E|Outdoor unit");
  EXPECT_EQ(Outdoor()->CardTable()->FieldByName("GR_OU_CODE")->AsString(), "VRO-8KVRT1E");
  EXPECT_EQ(Outdoor()->CardTable()->FieldByName("GR_OU_CORR_HEATING_CAPACITY")->AsString(), before);
}

// A unit the engine cannot serve on a line, confirmed twice: 33 units need an outdoor unit whose
// least indoor unit is 0.8 HP, so a 0.56 HP unit is refused. The line gets its unit back and the
// grouping keeps its unit, result and the switch settings of its drawing.
TEST_F(PagesTest, ARefusedIndoorUnitChangeLeavesTheGroupingAsItWas) {
  Load(std::vector<PageLine>(33, givenInOutdoorUnitPage("VRF2PKVL", "QJX", "QJX-1.0KVL3")), {}, {"SE_MODE = 2"});
  Show(Outdoor());
  const QString unit = StoredGroup("GR_OU_CODE").toString();
  ASSERT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  Exec(userPath, {"INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE) VALUES (1, 1, 'DRAWING 1', 1)",
                  QStringLiteral("INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE) VALUES (10, 1, 5, '%1')").arg(unit),
                  "INSERT INTO DIP_SWITCH (DI_ID, DW_CODE, DW_NUMBER_OF_SWITCH, DW_STYLE, DW_READ_ONLY, "
                  "DW_MANUAL_SETTING, DW_NUMBER, DW_DESCRIPTION_SET, DW_POSITION) VALUES (10, 'SW8', 4, 0, 0, 1, -1, "
                  "'Manual setting', 19)"});
  TMemTable* lines = sel->MemT_Selection;
  lines->First();
  const int lineId = lines->FieldByName("IS_ID")->AsInteger();
  services.Answers = {true, true};
  lines->Edit();
  lines->FieldByName("IS_IU_CODE")->SetAsString("KNS1-0.56KVL3");
  lines->Post();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(services.Failures.size(), 1);
  ASSERT_TRUE(lines->Locate("IS_ID", lineId));
  EXPECT_EQ(lines->FieldByName("IS_IU_CODE")->AsString(), "QJX-1.0KVL3");
  EXPECT_EQ(Committed(userPath, QStringLiteral("SELECT IS_IU_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %1").arg(lineId))
                .toString(),
            "QJX-1.0KVL3");
  EXPECT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  EXPECT_EQ(StoredGroup("GR_OU_CODE").toString(), unit);
  EXPECT_EQ(Committed(userPath, "SELECT COUNT(*) FROM DIP_SWITCH WHERE DI_ID = 10 AND DW_NUMBER = -1").toInt(), 1);
  EXPECT_EQ(Committed(userPath, "SELECT DI_CODE FROM DRAWING_ITEMS WHERE DI_ID = 10").toString(), unit);
  EXPECT_FALSE(sel->UnitCodeGuard);
}

// Every unit the manual list offers is one the engine accepts as offered, on both markets: on
// the second market ("RU") the "KVLS" series is neither listed nor searched.
TEST_F(PagesTest, TheManualListOffersOnlyUnitsTheEngineSearches) {
  for (const char* language : {"EN", "RU"}) {
    SCOPED_TRACE(language);
    TearDown();
    SetUp();
    manager->LanguageCode = language;
    PageLine a;
    a.category = "VRF2PKVL";
    a.type = "QJX";
    a.heat = 3.0;
    Load({a, a}, {}, {"SE_MODE = 1"});
    Show(Outdoor());
    TDataSet* list = sel->IBQ_lkup_OU_By_TC;
    QStringList offered;
    for (list->First(); !list->Eof(); list->Next()) offered << list->FieldByName("OU_CODE")->AsString();
    ASSERT_GE(offered.size(), 2);
    EXPECT_EQ(offered.contains("VRO-10KVLS2"), QLatin1String(language) != "RU") << offered.join(",").toStdString();
    EXPECT_EQ(offered.contains("VRO-10KVL1"), QLatin1String(language) == "RU") << offered.join(",").toStdString();
    for (const QString& unit : offered) {
      SCOPED_TRACE(unit.toStdString());
      services.Failures.clear();
      ASSERT_TRUE(list->Locate("OU_CODE", unit));
      services.Answers = {true, true};
      Outdoor()->AA_DBGrid_Manual_Selection->OnDblClick(Outdoor()->AA_DBGrid_Manual_Selection);
      ASSERT_TRUE(Settle());
      for (const QString& failure : services.Failures)
        EXPECT_FALSE(failure.contains("not offered for this selection")) << failure.toStdString();
    }
  }
}

// A multi-split grouping of two 1.0 HP wall units: the manual list offers the outdoor units
// they make a combination with; the one picked is stored with the combination's capacities
// (combinations.sql: min(2.0, 1.1 x HP) x 2.8 kW cooling and x 3.15 kW heating, rounded to
// 0.1), and each line with its share.
TEST_F(PagesTest, AMultiSplitUnitPickedByHandIsStoredWithItsCombinationsCapacities) {
  Load({givenInOutdoorUnitPage("MULTI", "VUM1", "RAI-25VUM1ZB1"), givenInOutdoorUnitPage("MULTI", "VUM1", "RAI-25VUM1ZB1")});
  Show(Outdoor());
  ASSERT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  const QString stored = StoredGroup("GR_OU_CODE").toString();
  ASSERT_TRUE(Outdoor()->AA_DBGrid_Manual_Selection->isVisible());
  TDataSet* list = sel->IBQ_lkup_OU_By_TC;
  QStringList offered;
  for (list->First(); !list->Eof(); list->Next()) offered << list->FieldByName("OU_CODE")->AsString();
  ASSERT_EQ(offered, QStringList({"RVO-40VUQ2", "RVO-52VUQ3"}));
  const char* picked = stored == "RVO-52VUQ3" ? "RVO-40VUQ2" : "RVO-52VUQ3";
  const double horsePower = stored == "RVO-52VUQ3" ? 1.6 : 2.0;
  const double shared = std::min(2.0, 1.1 * horsePower);
  const double cooling = std::round(shared * 28) / 10, heating = std::round(shared * 31.5) / 10;
  ASSERT_TRUE(list->Locate("OU_CODE", picked));
  services.Answers = {true, true};
  Outdoor()->AA_DBGrid_Manual_Selection->OnDblClick(Outdoor()->AA_DBGrid_Manual_Selection);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(services.Failures.isEmpty()) << services.Failures.join("|").toStdString();
  EXPECT_EQ(StoredGroup("GR_OU_CODE").toString(), picked);
  EXPECT_NEAR(StoredGroup("GR_OU_CORR_COOLING_CAPACITY").toDouble(), cooling, 1e-9);
  EXPECT_NEAR(StoredGroup("GR_OU_CORR_HEATING_CAPACITY").toDouble(), heating, 1e-9);
  EXPECT_EQ(Committed(userPath, "SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE IS_IU_CORR_COOLING_CAPACITY > 0 "
                                "AND IS_IU_CORR_HEATING_CAPACITY > 0")
                .toInt(),
            2);
}

// Two 2.0 HP cassettes at maximum power (2.5 HP each) on the KVRT range: picked by hand, the
// VRO-12KVRT2 unit counts them at their 5 HP, not as two half horse powers too small for it.
TEST_F(PagesTest, AKvrtUnitPickedByHandCountsLinesAtMaximumPowerAtTheirPower) {
  Load({givenInOutdoorUnitPage("VRF2PKVRT", "QJX", "QJX-2.0KVL3", 3), givenInOutdoorUnitPage("VRF2PKVRT", "QJX", "QJX-2.0KVL3", 3)}, {},
       {"SE_MODE = 2"});
  Show(Outdoor());
  ASSERT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  ASSERT_TRUE(sel->IBQ_lkup_OU_By_TC->Locate("OU_CODE", "VRO-12KVRT2"));
  services.Answers = {true, true};
  Outdoor()->AA_DBGrid_Manual_Selection->OnDblClick(Outdoor()->AA_DBGrid_Manual_Selection);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(services.Failures.isEmpty()) << services.Failures.join("|").toStdString();
  EXPECT_EQ(StoredGroup("GR_OU_CODE").toString(), "VRO-12KVRT2");
  EXPECT_NEAR(StoredGroup("GR_OU_CONNEXION_RATE").toDouble(), 5.0 / 12 * 100, 1e-9);
}

// A grouping of the control bus is stored as calculated with no unit; card, manual list and
// warning stay hidden.
TEST_F(PagesTest, ABusOnlyGroupingIsStoredWithoutAnOutdoorUnit) {
  Load({givenInOutdoorUnitPage("TRELLIS", "QJX", "QJX-2.0KVL3")});
  Show(Outdoor());
  EXPECT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  EXPECT_TRUE(StoredGroup("GR_OU_CODE").isNull());
  EXPECT_EQ(StoredGroup("GR_OU_CORR_HEATING_CAPACITY").toDouble(), 0);
  EXPECT_FALSE(Outdoor()->DbHdrCtrlGrid_OU->isVisible());
  EXPECT_FALSE(Outdoor()->AA_DBGrid_Manual_Selection->isVisible());
  EXPECT_FALSE(Outdoor()->AA_ButtonEx_Warning->isVisible());
}

// NEXT on the correction factors with a grouping the engine cannot serve: the step stays and
// the engine's reason, with its figures, is shown as an error and written to the log.
TEST_F(PagesTest, AFailedCalculationKeepsTheStepAndShowsAndLogsTheEnginesReason) {
  const QString noUnit = "There is no Outdoor Unit corresponding to your selection.";
  struct Case {
    const char* name;
    std::vector<PageLine> lines;
    QStringList message;  // the lines of the text shown, in order
  };
  const Case cases[] = {
      {"too many indoor units", std::vector<PageLine>(65, givenInOutdoorUnitPage("VRF2PKVL", "QJX", "QJX-1.0KVL3")),
       {noUnit, "The number of Indoor Units is too high for this technology.", "Make some new indoor unit groupings."}},
      {"heat exchangers alone",
       {givenInOutdoorUnitPage("VRF2PKVL", "VOR", "VOR-802KVL"), givenInOutdoorUnitPage("VRF2PKVL", "VOR", "VOR-502KVL")},
       {"There are only Heat Exchangers.", "You must have other types of Indoor Unit in your selection."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Load(c.lines);
    // The program's own services, not the recording ones.
    TCoreServices* recording = SetCoreServices(nullptr);
    InstallUserServices();
    const auto restore = qScopeGuard([recording] { SetCoreServices(recording); });
    Show(Factors());
    dialogs.Texts.clear();
    QTest::mouseClick(draw->AA_Button_Next, Qt::LeftButton, {}, draw->AA_Button_Next->rect().center());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Factors()));
    EXPECT_EQ(StoredGroup("GR_CALCULATED").toInt(), 0);
    ASSERT_EQ(dialogs.Texts.size(), 1);
    const QStringList shown = dialogs.Texts[0].split(QRegularExpression("\\r?\\n"), Qt::SkipEmptyParts);
    ASSERT_GE(shown.size(), c.message.size()) << dialogs.Texts[0].toStdString();
    EXPECT_EQ(shown.mid(0, c.message.size()), c.message) << dialogs.Texts[0].toStdString();
    EXPECT_TRUE(ProgramLog().contains(c.message.first())) << ProgramLog().toStdString();
  }
}

// The whole road: the grouping's factors set on step 9 with the keyboard, NEXT calculates it
// (the chooser takes the first candidate), step 10 shows the stored unit on its card.
TEST_F(PagesTest, FactorsThenOutdoorUnitEndToEnd) {
  PageLine a, b;
  a.category = b.category = "VRF2PKVL";
  a.type = b.type = "QJX";
  a.heat = 3.0;
  b.heat = 5.0;
  Load({a, b}, {"GR_USE_LENGTH_CF = 1", "GR_PIPING_MAX_LENGTH = 5"},
       {"SE_MODE = 1", "SE_USE_LENGTH_CF = 1", "SE_USE_TEMPERATURE_CF = 1"});
  services.OnChooseOutdoorUnit = [](TDataSet* heating, TDataSet* cooling) {
    TDataSet* t = heating->IsEmpty() ? cooling : heating;
    t->First();
    t->Edit();
    t->FieldByName("IS_SELECTED")->SetAsInteger(1);
    t->Post();
  };
  Show(Factors());
  TForm_Selection_Correction_Factors* p = Factors();
  p->JvSpinEdit_Piping_Max_Length->setFocus();
  QTest::keyClick(p->JvSpinEdit_Piping_Max_Length, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(p->JvSpinEdit_Piping_Max_Length, "30");
  QTest::keyClick(p->JvSpinEdit_Piping_Max_Length, Qt::Key_Tab);
  ASSERT_TRUE(Settle());
  Picture("correction_factors.png");
  QTest::mouseClick(draw->AA_Button_Next, Qt::LeftButton, {}, draw->AA_Button_Next->rect().center());
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join("|").toStdString();
  ASSERT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Outdoor()));
  EXPECT_EQ(StoredGroup("GR_PIPING_MAX_LENGTH").toDouble(), 30);
  EXPECT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  const QString unit = StoredGroup("GR_OU_CODE").toString();
  EXPECT_FALSE(unit.isEmpty());
  ASSERT_NE(Outdoor()->CardTable(), nullptr);
  EXPECT_EQ(Outdoor()->CardTable()->FieldByName("GR_OU_CODE")->AsString(), unit);
  EXPECT_TRUE(Outdoor()->DbHdrCtrlGrid_OU->isVisible());
  EXPECT_EQ(Committed(userPath, "SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE IS_IU_CODE IS NOT NULL").toInt(), 2);
  Picture("outdoor_unit.png");
}

}  // namespace
}  // namespace qvtest
