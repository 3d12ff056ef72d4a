// The calculation object: its tables, the load check and sums, and the candidate tables'
// single-choice and keep-selected operations.

#include "platform/data/TMemTable.h"
#include "selection/uSelection_Exceptions.h"
#include "tests/selection_calculation/EngineFixture.h"

using qvtest::EngineTest;

// Field counts can be read while the candidate tables are still closed, but the test opens the
// heating table before looking at its fields. Indexes 0 and 51 pin both ends of the 52 fields, so
// an insertion or reordering that moves either end shows up here. The sums table stays null until
// SumLineLoads makes it.
TEST_F(EngineTest, CalculationTablesAreDefinedAsTheEngineReadsThem) {
  Load();
  EXPECT_EQ(calc->HeatingCandidates->FieldCount(), 52);
  EXPECT_EQ(calc->CoolingCandidates->FieldCount(), 52);
  EXPECT_FALSE(calc->HeatingCandidates->Active());
  EXPECT_TRUE(calc->Lines->Active());
  EXPECT_TRUE(calc->Lines->IsEmpty());
  EXPECT_EQ(calc->Parameters->FieldCount(), 11);
  EXPECT_EQ(calc->LoadSums, nullptr);
  calc->HeatingCandidates->Open();
  EXPECT_EQ(calc->HeatingCandidates->Fields()[0]->FieldName(), "GR_OU_CODE");
  EXPECT_EQ(calc->HeatingCandidates->Fields()[51]->FieldName(), "ERR_OU_MAX_COOLING_CAPACITY");
  EXPECT_EQ(calc->HeatingCandidates->FieldByName("OU_WEIGHT")->Size(), 50);
  EXPECT_EQ(calc->HeatingCandidates->FieldByName("CONNECTION_RATE_HP")->DisplayFormat(), "#0.00");
  EXPECT_FALSE(calc->Lines->FieldByName("IS_HEAT_LOAD")->Visible());
  EXPECT_TRUE(calc->Lines->FieldByName("IS_SENSIBLE_COOLING_LOAD")->Visible());
  EXPECT_EQ(calc->Lines->FieldByName("IS_IU_CORR_COOLING_CAPACITY")->DisplayFormat(), "#0.00");
}

namespace {

// A zero is stored as a real value, unlike a negative, yet the cases expect the load check to
// count both as a missing load.
struct LoadLine {
  const char* type;
  double heat, total, sensible;  // negative: null
};

// The three flags are the sides expected to stay in use. They are compared only when failure is
// null, so in a row with a message they are mere filler.
struct LoadCase {
  const char* name;
  std::vector<LoadLine> lines;
  const char* failure;  // text of the expected message, or null
  bool heat, total, sensible;
};

}  // namespace

// Each case fills the line table, runs the check and compares either the exception's text or the
// flags left on the worker. One usable side is enough: heating loads of 5 and 0 rule heating out,
// but total cooling of 4 on both lines still passes with only the total cooling flag set. A line
// holding both total and sensible cooling makes the cooling side unusable, so 5, 4, 3 passes on
// heating alone and the same line without heating throws.
TEST_F(EngineTest, CheckLineLoadsKeepsTheConsistentSides) {
  Load();
  const LoadCase cases[] = {
      {"heating only", {{"QJX", 5, -1, -1}, {"KNS2", 3, -1, -1}}, nullptr, true, false, false},
      {"both cooling loads, consistent heating", {{"QJX", 5, 4, 3}}, nullptr, true, false, false},
      {"both cooling loads, no heating", {{"QJX", -1, 4, 3}},
       "The value you have entered for the cooling is too high and the values for the heating are incorrect.", false,
       false, false},
      {"a line without heating, cooling consistent", {{"QJX", 5, 4, -1}, {"QJX", 0, 4, -1}}, nullptr, false, true, false},
      {"a line without heating, cooling inconsistent", {{"QJX", 5, -1, -1}, {"QJX", -1, 4, -1}},
       "The system discovered an empty line at least for the heating and the values for the cooling are incorrect.",
       false, false, false},
      {"a line without total cooling, heating consistent", {{"QJX", 5, 4, -1}, {"QJX", 5, -1, -1}}, nullptr, true,
       false, false},
      {"a line without total cooling, no heating", {{"QJX", -1, 4, -1}, {"QJX", -1, -1, -1}},
       "The system discovered an empty line for at least the total cooling and the values for the heating are "
       "incorrect.",
       false, false, false},
      {"a line without sensible cooling, no heating", {{"QJX", -1, -1, 3}, {"QJX", -1, -1, 0}},
       "The system discovered an empty line for at least the sensible cooling and the values for the heating are "
       "incorrect.",
       false, false, false},
      {"heat exchangers take no part", {{"QJX", 5, -1, -1}, {"VOR", -1, -1, -1}}, nullptr, true, false, false},
      {"no load on a first line that is no heat exchanger", {{"QJX", -1, -1, -1}},
       "No Calculation because one line is empty at least.", false, false, false},
      {"only heat exchangers", {{"VOR", -1, -1, -1}, {"VOR", 0, -1, -1}},
       "There are only Heat Exchangers.\r\nYou must have other types of Indoor Unit in your selection.", false, false,
       false},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one calculation object, so lines left from the case before would count in
    // this one.
    calc->Lines->EmptyTable();
    for (const LoadLine& l : c.lines) AddLine("VRF2PKVL", l.type, QString(), l.heat, l.total, l.sensible);
    // Stays empty when nothing is thrown, so the one comparison below catches a missing message,
    // an unexpected one and a wrong text.
    QString failure;
    try {
      calc->CheckLineLoads();
    } catch (const ESelectionException& e) {
      failure = e.Message();
    }
    EXPECT_EQ(failure, c.failure ? QString(c.failure) : QString());
    if (!c.failure) {
      EXPECT_EQ(Worker().UseHeatingLoad, c.heat);
      EXPECT_EQ(Worker().UseTotalCoolingLoad, c.total);
      EXPECT_EQ(Worker().UseSensibleCoolingLoad, c.sensible);
    }
  }
}

// The VOR line is left out of each sum: heating is 5 + 3 = 8 and total cooling 4 + 2.5 = 6.5.
// Sensible cooling would be 2 + 1 = 3, but its flag is not switched on here, so its sum stays 0.
TEST_F(EngineTest, SumLineLoadsLeavesOutHeatExchangers) {
  Load();
  AddLine("VRF2PKVL", "QJX", QString(), 5, 4, 2);
  AddLine("VRF2PKVL", "VOR", QString(), 2, 1, 1);
  AddLine("VRF2PKVL", "KNS2", QString(), 3, 2.5, 1);
  Worker().UseHeatingLoad = true;
  Worker().UseTotalCoolingLoad = true;
  calc->SumLineLoads();
  ASSERT_NE(calc->LoadSums, nullptr);
  EXPECT_EQ(calc->LoadSums->RecordCount(), 1);
  EXPECT_DOUBLE_EQ(calc->LoadSums->FieldByName("HEAT_LOAD_SUM")->AsFloat(), 8);
  EXPECT_DOUBLE_EQ(calc->LoadSums->FieldByName("TOTAL_COOLING_SUM")->AsFloat(), 6.5);
  EXPECT_DOUBLE_EQ(calc->LoadSums->FieldByName("SENSIBLE_COOLING_SUM")->AsFloat(), 0);
}

// The steps build on each other: the VRO-8KVL2 row selected while it is the only candidate is the
// one kept later, and its selection still stands when the cooling row competes with it at the end.
TEST_F(EngineTest, CandidateChoiceOperations) {
  Load();
  EXPECT_FALSE(calc->ReadGivenOutdoorUnit());
  Candidate("VRO-8KVL2", "VRF2PKVL", 8);
  EXPECT_TRUE(calc->ReadGivenOutdoorUnit());
  EXPECT_EQ(calc->CountCandidates(), 1);
  calc->SelectSingleCandidate();
  EXPECT_EQ(calc->HeatingCandidates->FieldByName("IS_SELECTED")->AsInteger(), 1);

  // One row in each table: nothing is chosen alone; a selected cooling row wins.
  calc->CoolingCandidates->Open();
  calc->CoolingCandidates->Append();
  calc->CoolingCandidates->FieldByName("GR_OU_CODE")->SetAsString("VRO-10KVL2");
  calc->CoolingCandidates->FieldByName("IS_SELECTED")->SetAsInteger(0);
  calc->CoolingCandidates->Post();
  Candidate("VRO-12KVL2", "VRF2PKVL", 12);
  // Edits the row just added, VRO-12KVL2, so that VRO-8KVL2 remains the only selected row of the
  // three.
  calc->HeatingCandidates->Edit();
  calc->HeatingCandidates->FieldByName("IS_SELECTED")->SetAsInteger(0);
  calc->HeatingCandidates->Post();
  EXPECT_EQ(calc->CountCandidates(), 3);
  // Takes the selected row as the choice and removes the others from both tables, leaving one
  // heating row and no cooling row.
  calc->KeepSelectedCandidate();
  EXPECT_EQ(calc->ChosenOutdoorUnit, "VRO-8KVL2");
  EXPECT_TRUE(calc->ChosenFromHeatingTable);
  EXPECT_EQ(calc->HeatingCandidates->RecordCount(), 1);
  EXPECT_EQ(calc->CoolingCandidates->RecordCount(), 0);

  // Selected rows in both tables: the cooling one is the choice.
  calc->CoolingCandidates->Append();
  calc->CoolingCandidates->FieldByName("GR_OU_CODE")->SetAsString("VRO-14KVL2");
  calc->CoolingCandidates->FieldByName("IS_SELECTED")->SetAsInteger(1);
  calc->CoolingCandidates->Post();
  calc->KeepSelectedCandidate();
  EXPECT_EQ(calc->ChosenOutdoorUnit, "VRO-14KVL2");
  EXPECT_FALSE(calc->ChosenFromHeatingTable);
}

// Exceptions of the program's own classes and a plain standard one all give their text through the
// same function. The two horsepower-sum exceptions carry no text, so an empty message does not
// mean that nothing was thrown.
TEST(SelectionExceptions, MessagesOfEveryKind) {
  qvtest::TestManager();
  EXPECT_EQ(ExceptionMessage(EFatalError("broken")), "broken");
  EXPECT_EQ(ExceptionMessage(EDatabaseError("no table")), "no table");
  EXPECT_EQ(ExceptionMessage(std::runtime_error("plain")), "plain");
  EXPECT_TRUE(EIU_HP_SUM_EXCEED_MAX_OU_HP_Heat().Message().isEmpty());
  EXPECT_TRUE(EIU_HP_SUM_EXCEED_MAX_OU_HP_Cool().Message().isEmpty());
  EXPECT_EQ(EFirstLineEmpty().Message(), "No Calculation because one line is empty at least.");
}

// A line's share of the outdoor unit is decided by comparing the sums with the engine's
// tolerance: indoor units summing to 25.199999999999996 reach an outdoor unit's
// 25.200000000000003 (as four 6.3 kW units against 8 HP x 3.15 kW). A heat-exchanger-type line with a coil then takes its capacity
// moved by the difference between the corrected and the nominal capacity (20 kW here):
// 6.3 + 6.3 x 25.2 / 25.2 - 20 x 6.3 / 25.2 = 7.6, where its own capacity would be 6.3.
TEST_F(EngineTest, LineSharesCompareTheSumsWithTheTolerance) {
  Load();
  AddLine("VRF2PKVL", "VOR", "VOR-802DKVL");
  TMemTable* lines = calc->Lines;
  lines->First();
  lines->Edit();
  lines->FieldByName("IS_POWER_MODE")->SetAsInteger(2);
  lines->FieldByName("IS_IU_NOMINAL_HEATING_CAPACITY")->SetAsFloat(6.3);
  lines->Post();
  // The test calls ComputeLineCapacities directly, so it sets the worker's state by hand first.
  Worker().FirstLineCategory = "VRF2PKVL";
  Worker().IndoorUnitsGiven = true;
  TMemTable* candidate = Candidate("VRO-8KVL2", "VRF2PKVL", 8);
  candidate->Edit();
  candidate->FieldByName("OU_NOMINAL_HEATING_CAPACITY")->SetAsFloat(20);
  candidate->Post();
  const double heatCapSum = 25.199999999999996, corrHeat = 25.200000000000003;
  // Guards the test itself: if both literals became the same double, the comparison would succeed
  // without any tolerance and the test would prove nothing.
  ASSERT_LT(heatCapSum, corrHeat);
  // Both totals start at zero, so heatSum ends up as the share of this single line.
  double heatSum = 0, coolSum = 0;
  Worker().ComputeLineCapacities(candidate, TSelection_Calculation_Sub::sdHeating, lines, 0, heatCapSum, 0, corrHeat,
                                 "VRO-8KVL2", heatSum, coolSum);
  // The margin absorbs the tiny difference between the two sums, yet is far too small to let the
  // line's own 6.3 pass for 7.6.
  EXPECT_NEAR(heatSum, 7.6, 1e-9);
}
