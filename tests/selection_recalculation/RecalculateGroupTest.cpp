// Groupings recalculated end to end on the catalogue (db/reference/generate.py). No
// correction factor is switched on, so a candidate's corrected capacity is its power
// curve at the lines' horse-power sum: up to the nominal horse power, the nominal
// capacity per horse power (cooling 2.8, heating 3.15 kW per HP in this catalogue).
// An indoor unit of the variable-refrigerant-flow ranges has its minimum power at 0.8
// times its nominal horse power; its capacities are those per-HP figures rounded to 0.1.
#include <gtest/gtest.h>

#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uSelection_Calculation_Sub.h"
#include "selection/uSelection_Exceptions.h"
#include "tests/selection_recalculation/RecalculationFixture.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ShippedLanguages.h"

namespace qvtest {
namespace {

QString TRecalculateGroup(const char* key) { return Manager->GetText(QLatin1String(key)); }
const QString kCrLfInRecalculateGroup = QStringLiteral("\r\n");

LineSpec givenInRecalculateGroup(const char* category, const char* type, const char* unit) {
  LineSpec l;
  l.category = category;
  l.type = type;
  l.unit = unit;
  return l;
}

LineSpec heatLoad(const char* category, const char* type, double heat) {
  LineSpec l;
  l.category = category;
  l.type = type;
  l.heat = heat;
  return l;
}

std::vector<LineSpec> times(int n, const LineSpec& line) { return std::vector<LineSpec>(size_t(n), line); }

// Two QJX lines of the 2-pipe range needing 3.0 and 5.0 kW of heating. Every 2-pipe unit
// passes the examination before any indoor unit is chosen, so only the smallest size,
// VRO-8KVL2 (8 HP nominal, 25.2 kW heating), stays. The choice then walks up the QJX
// units of the range (selected HP: 0.8 QJX-1.0 minimum, 1.0 QJX-1.0 nominal, 1.0
// QJX-1.25 minimum, 1.2 QJX-1.5 minimum, 1.25, 1.5, 1.6 QJX-2.0 minimum, 2.0 QJX-2.0):
// - first choice: both QJX-1.0 at minimum power (0.8 HP, 2.5 kW each);
// - margin 0.3: both are short (2.5 < 3.0 - 0.3) and move to QJX-1.0 nominal (3.2 kW);
//   the sum 6.4 kW exceeds the unit's 2 HP x 3.15 = 6.3 kW, so each gets 3.15 kW;
// - the 5.0 kW line keeps climbing (QJX-1.5 minimum, QJX-1.25 nominal, QJX-1.5 nominal,
//   QJX-2.0 minimum with 5.0 kW) until its share covers 5.0 - 0.3, then 5.0 - 0.05:
//   at QJX-2.0 minimum the share is 5.0 x 8.19 / 8.2 = 4.994;
// - margin 0: 4.994 < 5.0, so QJX-2.0 nominal (6.3 kW): 3 HP in all, 9.45 kW shared as
//   3.2 x 9.45 / 9.5 = 3.183 and 6.3 x 9.45 / 9.5 = 6.267, both covering their loads.
TEST_F(RecalculationTest, ByLoadClimbsEachLineToTheUnitItsShareNeeds) {
  Load({heatLoad("VRF2PKVL", "QJX", 3.0), heatLoad("VRF2PKVL", "QJX", 5.0)});
  ASSERT_TRUE(Recalculate(rmByLoad)) << failures.join("|").toStdString();
  EXPECT_EQ(chooserCalls, 0);
  EXPECT_EQ(ChosenCode(), "VRO-8KVL2");
  EXPECT_EQ(LineUnits(), (QStringList{"QJX-1.0KVL3/2", "QJX-2.0KVL3/2"}));
  EXPECT_NEAR(ChosenValue("GR_OU_CORR_HEATING_CAPACITY"), 9.45, 1e-9);
  EXPECT_NEAR(ChosenValue("AVAILABLE_HP"), 10.4 - 3.0, 1e-9);
  EXPECT_NEAR(ChosenValue("CONNECTION_RATE_HP"), 3.0 / 8 * 100, 1e-9);
  TMemTable* lines = calc->Lines;
  lines->First();
  EXPECT_NEAR(lines->FieldByName("IS_IU_CORR_HEATING_CAPACITY")->AsFloat(), 3.2 * 9.45 / 9.5, 1e-9);
  EXPECT_TRUE(lines->FieldByName("GR_OU_CODE")->IsNull());
  lines->Next();
  EXPECT_NEAR(lines->FieldByName("IS_IU_CORR_HEATING_CAPACITY")->AsFloat(), 6.3 * 9.45 / 9.5, 1e-9);

  // What the outdoor-unit page writes back into the grouping and its lines.
  WriteBackCalculation(calc, sel->IBQ_Groups, sel->MemT_Selection);
  TDataSet* g = sel->IBQ_Groups;
  EXPECT_EQ(g->FieldByName("GR_OU_CODE")->AsString(), "VRO-8KVL2");
  EXPECT_EQ(g->FieldByName("GR_CALCULATED")->AsInteger(), 1);
  EXPECT_NEAR(g->FieldByName("GR_OU_CORR_HEATING_CAPACITY")->AsFloat(), 9.45, 1e-9);
  EXPECT_NEAR(g->FieldByName("GR_OU_AVAILABLE_HP")->AsFloat(), 7.4, 1e-9);
  EXPECT_NEAR(g->FieldByName("GR_OU_CONNEXION_RATE")->AsFloat(), 37.5, 1e-9);
  TMemTable* page = sel->MemT_Selection;
  page->First();
  EXPECT_EQ(page->FieldByName("IS_IU_CODE")->AsString(), "QJX-1.0KVL3");
  page->Next();
  EXPECT_EQ(page->FieldByName("IS_IU_CODE")->AsString(), "QJX-2.0KVL3");
  EXPECT_NEAR(page->FieldByName("IS_IU_CORR_HEATING_CAPACITY")->AsFloat(), 6.3 * 9.45 / 9.5, 1e-9);
  // 37.5 % of horse power lies between 50 % (minimum 4 HP of 8) and 130 %: too low.
  EXPECT_FALSE(ConnectionRateWithinBounds(calc));

  // Once the page commits, the rows hold the results.
  if (dm->IBTransaction_User->InTransaction()) dm->IBTransaction_User->Commit();
  EXPECT_EQ(Committed(userPath, "SELECT GR_OU_CODE FROM GROUPS WHERE GR_ID = 1").toString(), "VRO-8KVL2");
  EXPECT_NEAR(Committed(userPath, "SELECT GR_OU_CONNEXION_RATE FROM GROUPS WHERE GR_ID = 1").toDouble(), 37.5, 1e-9);
  EXPECT_EQ(Committed(userPath, "SELECT IS_IU_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12").toString(),
            "QJX-2.0KVL3");
  EXPECT_NEAR(Committed(userPath, "SELECT IS_IU_CORR_HEATING_CAPACITY FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12")
                  .toDouble(),
              6.3 * 9.45 / 9.5, 1e-9);
}

// Four QJX-2.0 at nominal power: 8 HP. VRO-8KVL2 (maximum 10.4 HP) is the smallest unit
// that takes them; at exactly its nominal horse power it gives its nominal 25.2 kW.
TEST_F(RecalculationTest, ByReferenceTakesTheSmallestUnitThatCarriesTheLines) {
  Load(times(4, givenInRecalculateGroup("VRF2PKVL", "QJX", "QJX-2.0KVL3")));
  ASSERT_TRUE(Recalculate(rmGivenUnits)) << failures.join("|").toStdString();
  EXPECT_EQ(ChosenCode(), "VRO-8KVL2");
  EXPECT_NEAR(ChosenValue("GR_OU_CORR_HEATING_CAPACITY"), 25.2, 1e-9);
  EXPECT_NEAR(ChosenValue("CONNECTION_RATE_HP"), 100, 1e-9);
  EXPECT_NEAR(ChosenValue("AVAILABLE_HP"), 2.4, 1e-9);
  EXPECT_TRUE(ConnectionRateWithinBounds(calc));
  EXPECT_EQ(LineUnits(), QStringList(4, "QJX-2.0KVL3/2"));
}

// Six QJX-2.0: 12 HP is above VRO-8KVL2's 10.4 HP maximum; the two 10 HP units
// (VRO-10KVL2 and the silent VRO-10KVLS2, maximum 13 HP) both fit: the user chooses.
TEST_F(RecalculationTest, SeveralCandidatesOfTheSmallestSizeGoToTheChooser) {
  Load(times(6, givenInRecalculateGroup("VRF2PKVL", "QJX", "QJX-2.0KVL3")));
  QStringList offered;
  chooser = [&](TDataSet* heating, TDataSet* cooling) {
    for (heating->First(); !heating->Eof(); heating->Next()) offered << heating->FieldByName("GR_OU_CODE")->AsString();
    EXPECT_TRUE(!cooling->Active() || cooling->IsEmpty());
    ASSERT_TRUE(heating->Locate("GR_OU_CODE", "VRO-10KVLS2"));
    heating->Edit();
    heating->FieldByName("IS_SELECTED")->SetAsInteger(1);
    heating->Post();
  };
  ASSERT_TRUE(Recalculate(rmGivenUnits)) << failures.join("|").toStdString();
  EXPECT_EQ(chooserCalls, 1);
  offered.sort();
  EXPECT_EQ(offered, (QStringList{"VRO-10KVL2", "VRO-10KVLS2"}));
  EXPECT_EQ(ChosenCode(), "VRO-10KVLS2");
  EXPECT_EQ(calc->HeatingCandidates->RecordCount(), 1);
  EXPECT_EQ(calc->ChosenOutdoorUnit, "VRO-10KVLS2");
}

// A chooser left without a choice (the user cancelled it) ends the run without a unit, saying
// that none was chosen rather than that none was found.
TEST_F(RecalculationTest, AChooserThatTakesNoneEndsWithoutAUnit) {
  Load(times(6, givenInRecalculateGroup("VRF2PKVL", "QJX", "QJX-2.0KVL3")));
  EXPECT_FALSE(Recalculate(rmGivenUnits));
  EXPECT_EQ(chooserCalls, 1);
  EXPECT_EQ(failures, QStringList{TRecalculateGroup("_MsgErr_OU_Choice_Cancelled")});
}

// KELDA_VRF lines keep their units even when selected by load. Two QJX-2.0 (4 HP): the
// 2.5 HP unit allows 3.25 HP; KVO-4KDV1 (maximum 5.2 HP) takes them and gives its
// maximum capacity, 12.6 x 1.12 = 14.1 kW heating.
// A grouping that mixes two ranges, or holds more lines than its product line's groupings take
// (stored before the rule held, or imported), gets no unit, not even the one it was stored with:
// the calculation says why in the user's language, whatever the mode.
class RefusedGroupingTest : public RecalculationTest {
 protected:
  void ExpectRefused(const std::vector<LineSpec>& lines, int mode, const char* reason,
                     const QStringList& groupAssignments = {}) {
    Load(lines, groupAssignments);
    ShippedLanguages languages;
    for (quint32 language : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
      SCOPED_TRACE(language);
      ASSERT_TRUE((*languages).SetLanguageID(language));
      failures.clear();
      EXPECT_FALSE(Recalculate(mode));
      EXPECT_TRUE(!calc->HeatingCandidates->Active() || calc->HeatingCandidates->IsEmpty());
      EXPECT_TRUE(!calc->CoolingCandidates->Active() || calc->CoolingCandidates->IsEmpty());
      EXPECT_TRUE(calc->Worker->NoOutdoorUnitFound);
      EXPECT_EQ(failures, QStringList{TRecalculateGroup("_MsgErr_OU_Find") + kCrLfInRecalculateGroup +
                                      TRecalculateGroup(reason) + kCrLfInRecalculateGroup +
                                      TRecalculateGroup("_MsgErr_Make_More_Groups")});
      // The language's own words, not a key.
      EXPECT_FALSE(TRecalculateGroup(reason).isEmpty());
      EXPECT_FALSE(TRecalculateGroup(reason).startsWith(u'_'));
    }
  }
};

TEST_F(RefusedGroupingTest, TwoRangesByReference) {
  ExpectRefused({givenInRecalculateGroup("VRF2PKVL", "QJX", "QJX-2.0KVL3"),
                 givenInRecalculateGroup("VRF2PKVRT", "QJX", "QJX-2.0KVL3")},
                rmGivenUnits, "_MsgErr_Grouping_Two_Categories");
}

TEST_F(RefusedGroupingTest, TwoRangesByLoad) {
  ExpectRefused({heatLoad("VRF2PKVL", "QJX", 3.0), heatLoad("VRF2PKVRT", "QJX", 3.0)}, rmByLoad,
                "_MsgErr_Grouping_Two_Categories");
}

TEST_F(RefusedGroupingTest, TwoRangesStoredAsCalculated) {
  ExpectRefused({givenInRecalculateGroup("VRF2PKVL", "QJX", "QJX-2.0KVL3"),
                 givenInRecalculateGroup("VRF2PKVRT", "QJX", "QJX-2.0KVL3")},
                rmGivenUnits, "_MsgErr_Grouping_Two_Categories", {"GR_CALCULATED = 1", "GR_OU_CODE = 'VRO-8KVL2'"});
}

TEST_F(RefusedGroupingTest, NineLinesOfARangeOfEight) {
  ExpectRefused(times(9, givenInRecalculateGroup("KELDA_VRF", "QJX", "QJX-1.0KVL3")), rmGivenUnits,
                "_MsgErr_IU_Number_Too_High");
}

TEST_F(RecalculationTest, KeldaVrfKeepsItsIndoorUnitsAndUsesTheMaximumCapacity) {
  Load(times(2, givenInRecalculateGroup("KELDA_VRF", "QJX", "QJX-2.0KVL3")));
  ASSERT_TRUE(Recalculate(rmByLoad)) << failures.join("|").toStdString();
  EXPECT_EQ(ChosenCode(), "KVO-4KDV1");
  EXPECT_NEAR(ChosenValue("GR_OU_CORR_HEATING_CAPACITY"), 14.1, 1e-9);
  EXPECT_EQ(LineUnits(), QStringList(2, "QJX-2.0KVL3/2"));
}

// A KELDA_VRF unit of 2.5 HP takes QJX units of at least 1.5 HP.
TEST_F(RecalculationTest, KeldaVrfSmallestUnitRefusesSmallCassettes) {
  Load({givenInRecalculateGroup("KELDA_VRF", "QJX", "QJX-1.25KVL3")});
  ASSERT_TRUE(Recalculate(rmByLoad)) << failures.join("|").toStdString();
  // 1.25 HP alone would fit the 2.5 HP unit; its cassette rule sends it to the 4 HP one.
  EXPECT_EQ(ChosenCode(), "KVO-4KDV1");
}

// WMB_VRF (power balance): a 10 HP and a 2 HP unit (12 HP in all) are allowed on the
// 10 HP outdoor unit, not on the 8 HP one.
TEST_F(RecalculationTest, WmbVrfPowerBalanceAcceptsTenPlusTwoOnTheTenHpUnit) {
  Load({givenInRecalculateGroup("WMB_VRF", "ZQD1", "ZQD1-10.0KVL3"), givenInRecalculateGroup("WMB_VRF", "QJX", "QJX-2.0KVL3")});
  ASSERT_TRUE(Recalculate(rmByLoad)) << failures.join("|").toStdString();
  EXPECT_EQ(ChosenCode(), "WVO-10WMV1");
}

// The limits that leave no candidate, each with its message (the last candidate's flags).
TEST_F(RecalculationTest, GroupingsOverALimitFailWithItsMessage) {
  struct Case {
    const char* name;
    std::vector<LineSpec> lines;
    QString message;
  };
  const std::vector<Case> cases = {
      // 65 units: the largest units take 64.
      {"too many indoor units", times(65, givenInRecalculateGroup("VRF2PKVL", "QJX", "QJX-1.0KVL3")),
       TRecalculateGroup("_MsgErr_OU_Find") + kCrLfInRecalculateGroup + TRecalculateGroup("_MsgErr_IU_Number_Too_High") + kCrLfInRecalculateGroup + TRecalculateGroup("_MsgErr_Make_More_Groups")},
      // 10 + 8 HP on two units is no allowed balance for either WMB_VRF unit.
      {"power balance",
       {givenInRecalculateGroup("WMB_VRF", "ZQD1", "ZQD1-10.0KVL3"), givenInRecalculateGroup("WMB_VRF", "ZQD1", "ZQD1-8.0KVL3")},
       TRecalculateGroup("_MsgErr_OU_Find") + kCrLfInRecalculateGroup + TRecalculateGroup("_MsgErr_IU_Power_Balance") + kCrLfInRecalculateGroup + TRecalculateGroup("_MsgErr_Make_More_Groups")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Load(c.lines);
    EXPECT_FALSE(Recalculate(rmGivenUnits));
    EXPECT_EQ(failures, QStringList{c.message});
    EXPECT_TRUE(calc->Worker->NoOutdoorUnitFound);
  }
}

// A 10 kW room on the mini range: the largest compact wall unit, KNS1-1.5 (4.7 kW
// heating), falls short on every outdoor unit. The 4 and 5 HP units send the search on
// to a larger one; on the largest, VRO-6KZB1, the line cannot be served. Its share there:
// 1.5 HP on the 6 HP curve gives 1.5 x 18.9 / 6 = 4.725 kW heating, more than the unit's
// own 4.7 kW, so the line keeps 4.7; cooling 1.5 x 2.8 = 4.2 equals the unit's 4.2 kW.
// The technology is named by its short name, which a range may lack.
TEST_F(RecalculationTest, ALineNoUnitCanServeEndsWithTheNoIndoorUnitMessage) {
  const struct {
    const char* shortName;  // null: the range has none
    const char* shown;
  } cases[] = {{"'Tessaly mini ZB'", "Tessaly mini ZB"}, {"NULL", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    TearDown();
    SetUp();
    Exec(refPath, {QStringLiteral("UPDATE TECHNOLOGY_CATEGORY SET TC_SHORT_NAME = %1 WHERE TC_CODE = 'VRF2PKZB'")
                       .arg(QLatin1String(c.shortName))});
    Load({heatLoad("VRF2PKZB", "KNS1", 10.0)});
    EXPECT_FALSE(Recalculate(rmByLoad));
    ASSERT_EQ(failures.size(), 1);
    const QString expected = TRecalculateGroup("_MsgErr_OU_Find") + kCrLfInRecalculateGroup + TRecalculateGroup("_MsgErr_Make_More_Groups") + kCrLfInRecalculateGroup + "-" + kCrLfInRecalculateGroup +
                             TRecalculateGroup("_MsgErr_IU_Find") + kCrLfInRecalculateGroup + TRecalculateGroup("_MsgTechnology") + " " + c.shown + kCrLfInRecalculateGroup +
                             TRecalculateGroup("_MsgOUCode") + " VRO-6KZB1" + kCrLfInRecalculateGroup + TRecalculateGroup("_MsgType") + " KNS1" + kCrLfInRecalculateGroup +
                             TRecalculateGroup("_MsgHeatLoad") + " 10.00" + kCrLfInRecalculateGroup + TRecalculateGroup("_Text_Max_Corrected_Cool_Load") + " : 4.20" +
                             kCrLfInRecalculateGroup + TRecalculateGroup("_Text_Max_Corrected_Heat_Load") + " : 4.70";
    EXPECT_EQ(failures[0], expected);
  }
}

// The same message on a French or German desktop: its loads and capacities with a comma.
TEST_F(RecalculationTest, TheNoIndoorUnitMessageWritesItsNumbersWithTheDesktopsSeparator) {
  for (const char* name : {"fr_FR", "de_DE"}) {
    SCOPED_TRACE(name);
    const ScopedLocale locale(name);
    TearDown();
    SetUp();
    Load({heatLoad("VRF2PKZB", "KNS1", 10.0)});
    EXPECT_FALSE(Recalculate(rmByLoad));
    ASSERT_EQ(failures.size(), 1);
    const QString tail = TRecalculateGroup("_MsgHeatLoad") + " 10,00" + kCrLfInRecalculateGroup + TRecalculateGroup("_Text_Max_Corrected_Cool_Load") + " : 4,20" +
                         kCrLfInRecalculateGroup + TRecalculateGroup("_Text_Max_Corrected_Heat_Load") + " : 4,70";
    EXPECT_TRUE(failures[0].endsWith(tail)) << failures[0].toStdString();
  }
}

// A unit whose capacities are unknown for the range never gets a corrected capacity, so
// every pass sees it as a first choice; it is chosen again unchanged, and the choice ends.
TEST_F(RecalculationTest, AUnitWithoutCapacitiesDoesNotKeepTheChoiceGoing) {
  Exec(refPath, {"UPDATE INDOOR_UNIT SET IU_MINIMUM_HEATING_CAPACITY = '0', IU_NOMINAL_HEATING_CAPACITY = '0', "
                 "IU_MAXIMUM_HEATING_CAPACITY = '0', IU_MINIMUM_COOLING_CAPACITY = '0', "
                 "IU_NOMINAL_COOLING_CAPACITY = '0', IU_MAXIMUM_COOLING_CAPACITY = '0' WHERE IT_CODE = 'KMW1'"});
  Load({heatLoad("VRF2PKVL", "KMW1", 3.0)});
  ASSERT_TRUE(Recalculate(rmByLoad)) << failures.join("|").toStdString();
  EXPECT_EQ(ChosenCode(), "VRO-8KVL2");
  // The smallest ceiling unit at minimum power (1.2 HP reaches the 0.56 HP minimum).
  EXPECT_EQ(LineUnits(), QStringList{"KMW1-1.5KVL3/1"});
  EXPECT_TRUE(calc->Lines->FieldByName("IS_IU_CORR_HEATING_CAPACITY")->IsNull());
}

// Cooling loads only: the candidates are examined against the cooling side alone. For
// 2.0 kW, QJX-1.0 at minimum power (2.2 kW) covers the load at once; on 0.8 HP the
// curve gives 2.24 kW, more than the unit's own, so the line keeps 2.2 kW.
TEST_F(RecalculationTest, CoolingLoadsAloneSelectOnTheCoolingSide) {
  LineSpec l;
  l.category = "VRF2PKVL";
  l.type = "QJX";
  l.total = 2.0;
  Load({l});
  ASSERT_TRUE(Recalculate(rmByLoad)) << failures.join("|").toStdString();
  EXPECT_FALSE(calc->ChosenFromHeatingTable);
  EXPECT_EQ(ChosenCode(), "VRO-8KVL2");
  EXPECT_EQ(LineUnits(), QStringList{"QJX-1.0KVL3/1"});
  EXPECT_NEAR(calc->Lines->FieldByName("IS_IU_CORR_COOLING_CAPACITY")->AsFloat(), 2.2, 1e-9);
}

// Heating and cooling loads: both sides find the same units, and the cooling side's
// duplicates go, so the heating side decides.
TEST_F(RecalculationTest, HeatingAndCoolingLoadsKeepTheHeatingCandidates) {
  LineSpec l = heatLoad("VRF2PKVL", "QJX", 3.0);
  l.total = 2.0;
  Load({l});
  ASSERT_TRUE(Recalculate(rmByLoad)) << failures.join("|").toStdString();
  EXPECT_TRUE(calc->ChosenFromHeatingTable);
  EXPECT_EQ(calc->CoolingCandidates->RecordCount(), 0);
  EXPECT_EQ(ChosenCode(), "VRO-8KVL2");
}

// Given units above every unit's maximum (20 x 8 HP = 160 HP; the largest, VRO-54KVL2,
// allows 70.2 HP): no unit is fully valid, so the largest that passes the hard checks
// is kept, marked as over its corrected maximum.
TEST_F(RecalculationTest, TooMuchHorsePowerKeepsTheLargestUnitFlagged) {
  Load(times(20, givenInRecalculateGroup("VRF2PKVL", "ZQD1", "ZQD1-8.0KVL3")));
  ASSERT_TRUE(Recalculate(rmGivenUnits)) << failures.join("|").toStdString();
  EXPECT_EQ(ChosenCode(), "VRO-54KVL2");
  EXPECT_TRUE(Chosen()->FieldByName("ERR_OU_CORRECTED_MAX_HP")->AsBoolean());
  EXPECT_NEAR(ChosenValue("AVAILABLE_HP"), 70.2 - 160, 1e-9);
  EXPECT_FALSE(ConnectionRateWithinBounds(calc));
}

// Change-over boxes (VRF3PKDM, two main branches): three boxes of two units each fit the
// 6 HP unit's addresses (8 units, 2 double: 6 single addresses = 2 + 2 + 2) but need
// three main branches.
TEST_F(RecalculationTest, ChangeOverBoxGroupsBeyondTheBranchesFail) {
  std::vector<LineSpec> lines;
  for (int i = 0; i < 6; ++i) {
    LineSpec l = givenInRecalculateGroup("VRF3PKDM", "QJX", "QJX-1.0KVL3");
    l.chboxGroup = 1 + i / 2;
    lines.push_back(l);
  }
  Load(lines);
  EXPECT_FALSE(Recalculate(rmGivenUnits));
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failures[0], FormatIndexed(TRecalculateGroup("_MsgErr_Max_CHGroup_1"), {3, 2}));
}

// Five boxes of one unit: VRO-6KDM3 takes 4 boxes at most, so the next size is taken.
TEST_F(RecalculationTest, TooManyChangeOverBoxesMoveToTheNextSize) {
  std::vector<LineSpec> lines;
  for (int i = 0; i < 5; ++i) {
    LineSpec l = givenInRecalculateGroup("VRF3PKDM", "QJX", "QJX-1.0KVL3");
    l.chboxGroup = 1 + i;
    lines.push_back(l);
  }
  Load(lines);
  ASSERT_TRUE(Recalculate(rmGivenUnits)) << failures.join("|").toStdString();
  EXPECT_EQ(ChosenCode(), "VRO-8KDM3");
}

// A hand-picked unit is examined alone. VRO-16KVL2 counts units up to 0.8 HP as small:
// above 13 small units its maximum (20.8 HP) falls linearly to 17 HP at its 26 units, so
// with 20 units of 0.8 HP it is 20.8 - 7 x 3.8 / 13 = 18.754 HP.
TEST_F(RecalculationTest, HandPickedUnitUnderTheSmallUnitRule) {
  Load(times(20, givenInRecalculateGroup("VRF2PKVL", "QJXM", "QJXM-0.8KVL3")));
  TIBQuery* list = sel->IBQ_lkup_OU_By_TC;
  list->Close();
  list->ParamByName("TC_CODE").SetValue("VRF2PKVL");
  list->ParamByName("OU_MAX_NUMBER_OF_IU").SetValue(20);
  list->ParamByName("OU_REF_STATE").SetValue(1);
  list->Open();
  ASSERT_TRUE(list->Locate("OU_CODE", "VRO-16KVL2"));
  ASSERT_TRUE(Recalculate(rmGivenUnits, true)) << failures.join("|").toStdString();
  EXPECT_EQ(chooserCalls, 0);
  EXPECT_EQ(ChosenCode(), "VRO-16KVL2");
  EXPECT_NEAR(ChosenValue("CORRECTED_OU_MAX_HP"), 20.8 - 7 * 3.8 / 13, 1e-9);
  EXPECT_NEAR(ChosenValue("AVAILABLE_HP"), 20.8 - 7 * 3.8 / 13 - 16, 1e-9);
}

// The same 20 units on a hand-picked VRO-8KVL2 (13 units at most).
TEST_F(RecalculationTest, HandPickedUnitThatFailsCannotBeChanged) {
  Load(times(20, givenInRecalculateGroup("VRF2PKVL", "QJXM", "QJXM-0.8KVL3")));
  TIBQuery* list = sel->IBQ_lkup_OU_By_TC;
  list->Close();
  list->ParamByName("TC_CODE").SetValue("VRF2PKVL");
  list->ParamByName("OU_MAX_NUMBER_OF_IU").SetValue(1);
  list->ParamByName("OU_REF_STATE").SetValue(1);
  list->Open();
  ASSERT_TRUE(list->Locate("OU_CODE", "VRO-8KVL2"));
  EXPECT_FALSE(Recalculate(rmGivenUnits, true));
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failures[0], TRecalculateGroup("_MsgErr_Cant_Change_OU") + kCrLfInRecalculateGroup + TRecalculateGroup("_MsgErr_IU_Number_Too_High") + kCrLfInRecalculateGroup);
}

// On the KVRT outdoor units (other than the KVRT1E and KVL3E models) an indoor unit of
// 0.6 HP or less counts as 0.5 HP: a 0.56 HP wall unit then falls below their 0.56 HP
// smallest indoor unit. VRO-8KVRT1E, the smallest of the range, counts it at 0.56 HP.
TEST_F(RecalculationTest, KvrtUnitsCountTheSmallestIndoorUnitsAsHalfAHorsePower) {
  Load({givenInRecalculateGroup("VRF2PKVRT", "QJX", "QJX-2.0KVL3"), givenInRecalculateGroup("VRF2PKVRT", "KNS1", "KNS1-0.56KVL3")});
  ASSERT_TRUE(Recalculate(rmGivenUnits)) << failures.join("|").toStdString();
  EXPECT_EQ(ChosenCode(), "VRO-8KVRT1E");
  EXPECT_NEAR(ChosenValue("CONNECTION_RATE_HP"), 2.56 / 8 * 100, 1e-9);

  TIBQuery* list = sel->IBQ_lkup_OU_By_TC;
  ASSERT_TRUE(list->Locate("OU_CODE", "VRO-12KVRT2"));
  EXPECT_FALSE(Recalculate(rmGivenUnits, true));
  EXPECT_EQ(failures.value(0), TRecalculateGroup("_MsgErr_Cant_Change_OU") + kCrLfInRecalculateGroup + TRecalculateGroup("_MsgErr_IU_Too_Small") + kCrLfInRecalculateGroup);
}

// The half horse power of those units goes by the indoor unit's nominal power, whatever power
// mode the line runs at: two 2.0 HP cassettes (1.6, 2.0 and 2.5 HP at minimum, nominal and
// maximum power) picked onto VRO-12KVRT2 count at their power in every mode.
TEST_F(RecalculationTest, KvrtUnitsCountALargerIndoorUnitAtItsPowerInEveryMode) {
  const std::pair<int, double> modes[] = {{1, 1.6}, {2, 2.0}, {3, 2.5}};
  for (const auto& [mode, horsePower] : modes) {
    SCOPED_TRACE(mode);
    TearDown();
    SetUp();
    LineSpec l = givenInRecalculateGroup("VRF2PKVRT", "QJX", "QJX-2.0KVL3");
    l.powerMode = mode;
    Load({l, l});
    ASSERT_TRUE(Recalculate(rmGivenUnits)) << failures.join("|").toStdString();
    ASSERT_TRUE(sel->IBQ_lkup_OU_By_TC->Locate("OU_CODE", "VRO-12KVRT2"));
    ASSERT_TRUE(Recalculate(rmGivenUnits, true)) << failures.join("|").toStdString();
    EXPECT_EQ(ChosenCode(), "VRO-12KVRT2");
    EXPECT_NEAR(ChosenValue("CONNECTION_RATE_HP"), 2 * horsePower / 12 * 100, 1e-9);
  }
}

// A calculated grouping keeps its stored unit and values; nothing is searched.
TEST_F(RecalculationTest, CalculatedGroupingKeepsItsStoredUnit) {
  LineSpec l = givenInRecalculateGroup("VRF2PKVL", "QJX", "QJX-2.0KVL3");
  Load({l, l},
       {"GR_CALCULATED = 1", "GR_OU_CODE = 'VRO-10KVL2'", "GR_OU_CORR_HEATING_CAPACITY = 12.6",
        "GR_OU_CORR_COOLING_CAPACITY = 11.2", "GR_OU_AVAILABLE_HP = 9", "GR_OU_CONNEXION_RATE = 40",
        "GR_OU_CANT_USE_L_H_CF = 1"});
  ASSERT_TRUE(Recalculate(rmByLoad));
  EXPECT_EQ(chooserCalls, 0);
  EXPECT_TRUE(failures.isEmpty());
  ASSERT_EQ(calc->HeatingCandidates->RecordCount(), 1);
  EXPECT_EQ(ChosenCode(), "VRO-10KVL2");
  EXPECT_EQ(Chosen()->FieldByName("IS_SELECTED")->AsInteger(), 1);
  EXPECT_NEAR(ChosenValue("GR_OU_CORR_HEATING_CAPACITY"), 12.6, 1e-9);
  EXPECT_TRUE(Chosen()->FieldByName("CANT_USE_LENGTH_AND_HEIGHT_CF")->AsBoolean());
  // Corrected maximum: the stored 9 HP available plus the lines' 4 HP; bounds over 10 HP.
  EXPECT_NEAR(ChosenValue("CORRECTED_OU_MAX_HP"), 13, 1e-9);
  EXPECT_NEAR(ChosenValue("MAX_CONNECTION_RATE_HP"), 130, 1e-9);
  EXPECT_NEAR(ChosenValue("MIN_CONNECTION_RATE_HP"), 50, 1e-9);
  // Stored corrected capacities of 0 come back as none.
  calc->Lines->First();
  EXPECT_TRUE(calc->Lines->FieldByName("IS_IU_CORR_HEATING_CAPACITY")->IsNull());
  EXPECT_EQ(LineUnits(), QStringList(2, "QJX-2.0KVL3/2"));
}

// A packaged grouping's outdoor unit, picked by hand or stored, is rated as the combination
// its lines make with it (combinations.sql: the outdoor unit shares min(sum, 1.1 x HP) x 2.8
// kW cooling and x 3.15 kW heating, rounded to 0.1); a mono-split as its indoor unit. The
// engine then takes the combination's capacities as the outdoor unit's (no factor is on).
TEST_F(RecalculationTest, APackagedGroupingsUnitIsRatedByItsCombination) {
  struct Case {
    const char* name;
    std::vector<LineSpec> lines;
    QStringList stored;  // empty: not calculated, the unit is picked by hand
    const char* unit;
    double cooling, heating, horsePower;
  };
  const Case cases[] = {
      // 1.3 + 1.0 HP on the 2 HP unit: 2.2 HP shared, 6.2 kW cooling, 6.9 kW heating.
      {"multi-split picked by hand",
       {givenInRecalculateGroup("MULTI", "VUM1", "RAI-35VUM1ZB1"), givenInRecalculateGroup("MULTI", "VUM1", "RAI-25VUM1ZB1")},
       {},
       "RVO-52VUQ3",
       6.2,
       6.9,
       2.0},
      {"multi-split stored",
       {givenInRecalculateGroup("MULTI", "VUM1", "RAI-35VUM1ZB1"), givenInRecalculateGroup("MULTI", "VUM1", "RAI-25VUM1ZB1")},
       {"GR_CALCULATED = 1", "GR_OU_CODE = 'RVO-52VUQ3'", "GR_OU_AVAILABLE_HP = 0"},
       "RVO-52VUQ3",
       6.2,
       6.9,
       2.0},
      // The indoor unit's own 1.3 HP: 3.6 kW cooling, 4.1 kW heating.
      {"mono-split stored",
       {givenInRecalculateGroup("MONO", "VUM1", "RAI-35VUM1ZB1")},
       {"GR_CALCULATED = 1", "GR_OU_CODE = 'RVO-35VUNZB1'", "GR_OU_AVAILABLE_HP = 0"},
       "RVO-35VUNZB1",
       3.6,
       4.1,
       1.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Load(c.lines, c.stored);
    const bool manual = c.stored.isEmpty();
    if (manual) {
      ASSERT_TRUE(Recalculate(rmGivenUnits)) << failures.join("|").toStdString();
      ASSERT_TRUE(sel->IBQ_lkup_OU_By_TC->Locate("OU_CODE", c.unit));
    }
    ASSERT_TRUE(Recalculate(rmGivenUnits, manual)) << failures.join("|").toStdString();
    EXPECT_EQ(ChosenCode(), c.unit);
    EXPECT_NEAR(ChosenValue("OU_NOMINAL_COOLING_CAPACITY"), c.cooling, 1e-9);
    EXPECT_NEAR(ChosenValue("OU_NOMINAL_HEATING_CAPACITY"), c.heating, 1e-9);
    EXPECT_NEAR(ChosenValue("OU_NOMINAL_HORSE_POWER"), c.horsePower, 1e-9);
    if (manual) {
      EXPECT_NEAR(ChosenValue("GR_OU_CORR_COOLING_CAPACITY"), c.cooling, 1e-9);
      EXPECT_NEAR(ChosenValue("GR_OU_CORR_HEATING_CAPACITY"), c.heating, 1e-9);
      EXPECT_NEAR(ChosenValue("CONNECTION_RATE_HP"), 2.3 / 2.0 * 100, 1e-9);
      calc->Lines->First();
      EXPECT_FALSE(calc->Lines->FieldByName("IS_IU_CORR_COOLING_CAPACITY")->IsNull());
    }
  }
}

TEST_F(RecalculationTest, ControlBusGroupingNeedsNoOutdoorUnit) {
  Load({givenInRecalculateGroup("VRF2PKVL", "QJX", "QJX-2.0KVL3"), givenInRecalculateGroup("TRELLIS", "QJX", "QJX-2.0KVL3")});
  EXPECT_FALSE(GroupingNeedsOutdoorUnit(sel->MemT_Selection));
  EXPECT_EQ(sel->MemT_Selection->RecNo(), 1);
}

TEST_F(RecalculationTest, VrfGroupingNeedsAnOutdoorUnit) {
  Load({givenInRecalculateGroup("VRF2PKVL", "QJX", "QJX-2.0KVL3")});
  EXPECT_TRUE(GroupingNeedsOutdoorUnit(sel->MemT_Selection));
}

// Mode 2 takes a line's stored unit; mode 1 chooses it from the load instead. For 3.0 kW:
// QJX-1.0 at minimum power (2.5 kW) is short, QJX-1.0 nominal (3.2 kW, its share of the
// 1 HP curve 3.15 kW) covers it.
TEST_F(RecalculationTest, ModeOneChoosesFromTheLoadModeTwoKeepsTheUnit) {
  LineSpec l = givenInRecalculateGroup("VRF2PKVL", "QJX", "QJX-5.0KVL3");
  l.heat = 3.0;
  Load({l});
  ASSERT_TRUE(Recalculate(rmGivenUnits)) << failures.join("|").toStdString();
  EXPECT_EQ(LineUnits(), QStringList{"QJX-5.0KVL3/2"});
  EXPECT_TRUE(calc->Lines->FieldByName("IS_HEAT_LOAD")->IsNull());
  ASSERT_TRUE(Recalculate(rmByLoad)) << failures.join("|").toStdString();
  EXPECT_EQ(LineUnits(), QStringList{"QJX-1.0KVL3/2"});
  EXPECT_NEAR(calc->Lines->FieldByName("IS_IU_CORR_HEATING_CAPACITY")->AsFloat(), 3.15, 1e-9);
}

TEST_F(RecalculationTest, LinesReturnToTheirRowAlsoAfterAFailure) {
  Load(times(65, givenInRecalculateGroup("VRF2PKVL", "QJX", "QJX-1.0KVL3")));
  sel->MemT_Selection->SetRecNo(7);
  EXPECT_FALSE(Recalculate(rmGivenUnits));
  EXPECT_EQ(sel->MemT_Selection->RecNo(), 7);
}

}  // namespace
}  // namespace qvtest


