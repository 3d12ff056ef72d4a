// Groupings recalculated end to end on the catalogue with the temperature, piping,
// defrosting and sensible switches on, each result worked out by hand from the catalogue's
// rows (db/reference/data/factors.sql, outdoor_units.sql, indoor_units.sql).
//
// Rows shared by the cases, every VRF2PKVL outdoor unit having the same ones:
// - temperature, heating, indoor 20 °C: 0.61 at -20 °C and 0.76 at -10 °C outdoors, so
//   -15 °C interpolates to 0.685; cooling at 24 °C indoors and 35 °C outdoors: 1.125.
// - defrosting at -15 °C: 0.94.
// - piping, 40 m and the outdoor unit 10 m above: the VRF2PKVL equivalent length is
//   40 x 1.2 = 48 m; the heating row above the indoor units (100 % at 7.5 m, 0 at 2000 m,
//   rate -5) gives (2000 + 10 / -5 - 48) / (2000 - 7.5) = 1950 / 1992.5; the cooling row
//   (7.5, 1000, -5) gives (1000 - 2 - 48) / 992.5 = 950 / 992.5.
// - VRO-8KVL2: 8 HP nominal, 10.4 HP maximum, 25.2 kW heating (3.15 per HP) and 22.4 kW
//   cooling (2.8 per HP) up to 8 HP; heating curve above it: rate 1.733 up to 9.2 HP, then
//   the line to 28.2 kW at 10.4 HP, slope (1.733 x 9.2 + 25.2 - 1.733 x 8 - 28.2) /
//   (9.2 - 10.4) = 0.767 and intercept 28.2 - 0.767 x 10.4 = 20.2232.
// - VRO-10KVL2 and VRO-10KVLS2: 10 HP nominal (13 maximum), 31.5 kW heating.
#include <gtest/gtest.h>

#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uSelection_Calculation_Sub.h"
#include "tests/selection_recalculation/RecalculationFixture.h"

namespace qvtest {
namespace {

QString T(const char* key) { return Manager->GetText(QLatin1String(key)); }
const QString kCrLf = QStringLiteral("\r\n");

constexpr double kHeatingTemperature = 0.685;
constexpr double kDefrosting = 0.94;
constexpr double kHeatingPiping = 1950 / 1992.5;
constexpr double kCoolingTemperature = 1.125;
constexpr double kCoolingPiping = 950 / 992.5;

// Every switch on (defrosting as given), 40 m of piping with the outdoor unit 10 m above,
// fan speed 1.
QStringList allFactors(const QStringList& more = {}, int defrosting = 1) {
  return QStringList{"GR_USE_TEMPERATURE_CF = 1",
                     "GR_USE_LENGTH_CF = 1",
                     QStringLiteral("GR_USE_DEFROSTING_CF = %1").arg(defrosting),
                     "GR_USE_SENSIBLE_CF = 1",
                     "GR_PIPING_MAX_LENGTH = 40",
                     "GR_PIPING_MAX_HEIGHT = 10"} +
         more;
}

LineSpec line(const char* type, QVariant heat, QVariant total = {}, QVariant sensible = {}) {
  LineSpec l;
  l.category = "VRF2PKVL";
  l.type = type;
  l.heat = heat;
  l.total = total;
  l.sensible = sensible;
  return l;
}

LineSpec given(const char* type, const char* unit) {
  LineSpec l;
  l.category = "VRF2PKVL";
  l.type = type;
  l.unit = unit;
  return l;
}

// One ducted room needing 18.5 kW of heating at -15 °C, chosen by load. The ducted ZQD1
// units, in the order the choice walks them: ZQD1-8.0 at minimum power (6.4 HP), ZQD1-8.0
// (8 HP), ZQD1-10.0 at minimum power (8 HP, not larger), ZQD1-10.0 (10 HP, the largest).
// A single line gets the whole corrected capacity at its own horse power.
// Without defrosting the factor is F = 0.685 x 1950 / 1992.5 = 0.67039; on VRO-8KVL2:
// - 6.4 HP: 20.16 F = 13.52 and 8 HP: 25.2 F = 16.89, both short of 18.5 - 0.3;
// - 10 HP (within the 10.4 HP maximum): (10 x 0.767 + 20.2232) F = 27.8932 F = 18.70,
//   which covers 18.5: VRO-8KVL2 stays.
// With defrosting, F x 0.94 = 0.63017: ZQD1-10.0 gives 27.8932 x 0.63017 = 17.58 on
// VRO-8KVL2, short even on the largest unit of its type, so the search goes on to the
// units above 10.4 HP: the two 10 HP units, where 10 HP lies on the nominal line,
// 31.5 x 0.63017 = 19.85, which covers the room. The user picks between them.
TEST_F(RecalculationTest, DefrostingAtMinusFifteenMovesALoadGroupingToTheNextSize) {
  const double withoutDefrost = kHeatingTemperature * kHeatingPiping;
  const double withDefrost = withoutDefrost * kDefrosting;
  struct Case {
    const char* name;
    int defrost;
    QString unit;
    int chooserCalls;
    double factor, capacity;
  };
  const Case cases[] = {
      {"switch off", 0, "VRO-8KVL2", 0, withoutDefrost, 27.8932 * withoutDefrost},
      {"switch on", 1, "VRO-10KVL2", 1, withDefrost, 31.5 * withDefrost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    QStringList offered;
    chooser = [&](TDataSet* heating, TDataSet*) {
      for (heating->First(); !heating->Eof(); heating->Next()) offered << heating->FieldByName("GR_OU_CODE")->AsString();
      ASSERT_TRUE(heating->Locate("GR_OU_CODE", "VRO-10KVL2"));
      heating->Edit();
      heating->FieldByName("IS_SELECTED")->SetAsInteger(1);
      heating->Post();
    };
    Load({line("ZQD1", 18.5)}, allFactors({"GR_OUTDOOR_HEATING_TEMP = -15"}, c.defrost));
    ASSERT_TRUE(Recalculate(rmByLoad)) << failures.join("|").toStdString();
    EXPECT_EQ(ChosenCode(), c.unit);
    EXPECT_EQ(chooserCalls, c.chooserCalls);
    if (c.chooserCalls) {
      offered.sort();
      EXPECT_EQ(offered, (QStringList{"VRO-10KVL2", "VRO-10KVLS2"}));
    }
    EXPECT_NEAR(ChosenValue("DEFROSTING_CF"), c.defrost ? kDefrosting : 0, 1e-9);
    EXPECT_EQ(LineUnits(), QStringList{"ZQD1-10.0KVL3/2"});
    EXPECT_NEAR(ChosenValue("GR_OU_CORR_HEATING_CAPACITY"), c.capacity, 1e-9);
    // The indoor units ask for more than the outdoor unit gives: the line has it all.
    calc->Lines->First();
    EXPECT_NEAR(calc->Lines->FieldByName("IS_IU_CORR_HEATING_CAPACITY")->AsFloat(), c.capacity, 1e-9);
  }
}

// An office needing 2.0 kW of sensible cooling, chosen by load, at 24 °C indoors. The
// cooling factor is 1.125 x 950 / 992.5 = 1.07683, so VRO-8KVL2 gives more than its
// indoor units' catalogue capacity (at 0.8 HP: 0.8 x 2.8 x 1.07683 = 2.41 against 2.2;
// at 1 HP: 3.02 against 2.8): each line keeps its own capacity, of which only the
// sensible part, 0.72 for a QJX cassette at fan speed 1, counts against a sensible load.
// - first choice, QJX-1.0 at minimum power: 2.2 x 0.72 = 1.584, short of 2.0 - 0.3;
// - QJX-1.0 at nominal power: 2.8 x 0.72 = 2.016, which covers 2.0 at every margin.
// Counted at its total capacity (2.2), the first unit would pass 10 % short.
TEST_F(RecalculationTest, ASensibleLoadCountsTheSensiblePartAlsoWhenTheOutdoorUnitHasSpareCapacity) {
  Load({line("QJX", {}, {}, 2.0)}, allFactors({"GR_INDOOR_COOLING_TEMP = 24"}));
  ASSERT_TRUE(Recalculate(rmByLoad)) << failures.join("|").toStdString();
  EXPECT_FALSE(calc->ChosenFromHeatingTable);
  EXPECT_EQ(ChosenCode(), "VRO-8KVL2");
  EXPECT_EQ(LineUnits(), QStringList{"QJX-1.0KVL3/2"});
  const double factor = kCoolingTemperature * kCoolingPiping;
  EXPECT_NEAR(ChosenValue("GR_OU_CORR_COOLING_CAPACITY"), 2.8 * factor, 1e-9);
  calc->Lines->First();
  EXPECT_NEAR(calc->Lines->FieldByName("IS_IU_CORR_COOLING_CAPACITY")->AsFloat(), 2.8 * 0.72, 1e-9);
}

// A unit picked by hand from the page's list that the candidate search does not offer:
// VRO-10KVL1 belongs to another market, VRO-10KVLO1 to the previous series (state 1).
TEST_F(RecalculationTest, AHandPickedUnitTheSearchDoesNotOfferIsRefused) {
  for (const char* unit : {"VRO-10KVL1", "VRO-10KVLO1"}) {
    SCOPED_TRACE(unit);
    TearDown();
    SetUp();
    Load({given("QJX", "QJX-2.0KVL3"), given("QJX", "QJX-2.0KVL3")}, allFactors());
    ASSERT_TRUE(Recalculate(rmGivenUnits)) << failures.join("|").toStdString();
    ASSERT_TRUE(sel->IBQ_lkup_OU_By_TC->Locate("OU_CODE", unit));
    EXPECT_FALSE(Recalculate(rmGivenUnits, true));
    EXPECT_EQ(failures, QStringList{T("_MsgErr_Cant_Change_OU") + kCrLf + T("_MsgErr_OU_Not_Offered")});
    EXPECT_TRUE(calc->Worker->NoOutdoorUnitFound);
  }
}

// Groupings of heat exchangers alone: chosen by load with cooling loads (the cooling
// loads of heat-exchanger lines count, so the load check lets them through), and given
// by reference.
TEST_F(RecalculationTest, AGroupingOfHeatExchangersAloneIsRefused) {
  struct Case {
    const char* name;
    int mode;
    std::vector<LineSpec> lines;
  };
  const Case cases[] = {
      {"by load", rmByLoad, {line("VOR", {}, 1.5), line("VOR", {}, 2.0)}},
      {"by reference", rmGivenUnits, {given("VOR", "VOR-802KVL"), given("VOR", "VOR-502KVL")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Load(c.lines, allFactors());
    EXPECT_FALSE(Recalculate(c.mode));
    EXPECT_EQ(failures, QStringList{T("_MsgErr_Only_Heat_Exchanger") + kCrLf + T("_MsgErr_Must_Have_Other_Type")});
  }
}

// Twenty 8 HP ducted units (160 HP) through 200 m of piping: VRO-54KVL2 (the largest, 70.2
// HP at most, 165 m to the farthest indoor unit) is kept with its piping flag and without
// piping factor (it counts as 1). The flag and the connection rate of 160 / 54 = 296 %,
// over the 130 % maximum, reach the page for its warnings.
TEST_F(RecalculationTest, PipingOverTheLimitAndARateOverTheMaximumReachThePage) {
  Load(std::vector<LineSpec>(20, given("ZQD1", "ZQD1-8.0KVL3")),
       {"GR_USE_TEMPERATURE_CF = 1", "GR_USE_LENGTH_CF = 1", "GR_PIPING_MAX_LENGTH = 200", "GR_PIPING_MAX_HEIGHT = 10"});
  ASSERT_TRUE(Recalculate(rmGivenUnits)) << failures.join("|").toStdString();
  EXPECT_EQ(ChosenCode(), "VRO-54KVL2");
  EXPECT_TRUE(Chosen()->FieldByName("CANT_USE_LENGTH_AND_HEIGHT_CF")->AsBoolean());
  EXPECT_EQ(ChosenValue("HEAT_PIPE_CF"), 0);
  EXPECT_NEAR(ChosenValue("CONNECTION_RATE_HP"), 160.0 / 54 * 100, 1e-9);
  EXPECT_NEAR(ChosenValue("MAX_CONNECTION_RATE_HP"), 70.2 / 54 * 100, 1e-9);
  EXPECT_FALSE(ConnectionRateWithinBounds(calc));

  WriteBackCalculation(calc, sel->IBQ_Groups, sel->MemT_Selection);
  EXPECT_EQ(sel->IBQ_Groups->FieldByName("GR_OU_CANT_USE_L_H_CF")->AsInteger(), 1);
  EXPECT_NEAR(sel->IBQ_Groups->FieldByName("GR_OU_CONNEXION_RATE")->AsFloat(), 160.0 / 54 * 100, 1e-9);
}

}  // namespace
}  // namespace qvtest
