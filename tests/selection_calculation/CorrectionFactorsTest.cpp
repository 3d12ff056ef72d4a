// Correction factors of candidate outdoor units on the reference catalogue: the grid
// interpolation of the temperature factors, defrosting, piping length and height,
// fan speed and sensible factors, the power curve, and the failures of missing rows.

#include <cmath>
#include <functional>

#include "selection/uSelection_Exceptions.h"
#include "tests/selection_calculation/EngineFixture.h"
#include "tests/support/ScopedLocale.h"

using qvtest::EngineTest;

namespace {

struct TemperatureCase {
  const char* name;
  const char* unit;
  // 1 picks the heating rows and 2 the cooling rows, the same numbers as CT_CH_MODE in the
  // catalogue.
  int mode;
  // The expected values come from linear interpolation on both axes. Indoor 18 is halfway between
  // 16 and 20, so 1.001 at outdoor 5 is the mean of 1.017 and 0.985. Beyond the grid a temperature
  // moves to the nearest edge: (28, -25), (24, -25) and (30, -20) all end at row (24, -20), hence
  // 0.578 three times.
  double indoor, outdoor, expected;
};

// Catalogue grid of the 2-pipe units: heating indoor 16/20/24 x outdoor -20..15,
// cooling indoor 14/19/24 x outdoor -5, 20, 30, 35, 40, 46.
const TemperatureCase kTemperatureCases[] = {
    {"both table values", "VRO-8KVL2", 1, 20, 5, 0.985},
    {"indoor table value, outdoor between", "VRO-8KVL2", 1, 20, 2, 0.94},
    {"outdoor table value, indoor between", "VRO-8KVL2", 1, 18, 5, 1.001},
    {"neither: bilinear over four rows", "VRO-8KVL2", 1, 18, 2, 0.956},
    {"outdoor above the grid, indoor between", "VRO-8KVL2", 1, 18, 20, 1.151},
    {"outdoor above the grid, indoor table value", "VRO-8KVL2", 1, 20, 20, 1.135},
    {"both beyond the grid: the corner row", "VRO-8KVL2", 1, 28, -25, 0.578},
    {"indoor at the edge, outdoor below", "VRO-8KVL2", 1, 24, -25, 0.578},
    {"outdoor at the edge, indoor above", "VRO-8KVL2", 1, 30, -20, 0.578},
    {"cooling: outdoor between rows", "VRO-8KVL2", 2, 19, 25, 1.06},
    {"cooling: both table values", "VRO-10KVL2", 2, 19, 35, 1.0},
};

}  // namespace

TEST_F(EngineTest, TemperatureFactorInterpolatesTheGridAndNeverExtrapolates) {
  Load();
  for (const TemperatureCase& c : kTemperatureCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(Worker().GetTemperatureCF(c.unit, c.indoor, c.outdoor, c.mode), c.expected, 1e-9);
  }
}

// Missing rows show in three ways here: an error naming both temperatures, an error naming only
// the indoor one, and a plain 0 without an exception. A caller has to handle the 0 as well as
// EFatalError.
TEST_F(EngineTest, TemperatureFactorFailsOnMissingAndSparseRows) {
  // Unit without heating rows; unit whose heating rows are only (20, 0) and (24, 5).
  Damage({"DELETE FROM CF_TEMPERATURE WHERE OU_CODE = 'VRO-8KVL2' AND CT_CH_MODE = 1",
          "DELETE FROM CF_TEMPERATURE WHERE OU_CODE = 'VRO-10KVL2' AND CT_CH_MODE = 1 AND NOT "
          "((CT_INDOOR_TEMPERATURE = 20 AND CT_OUTDOOR_TEMPERATURE = 0) OR "
          "(CT_INDOOR_TEMPERATURE = 24 AND CT_OUTDOOR_TEMPERATURE = 5))"});
  Load();
  try {
    Worker().GetTemperatureCF("VRO-8KVL2", 20, 2.5, 1);
    // FAIL leaves the test function at once, so a lookup that returns normally also skips the
    // checks further down.
    FAIL() << "no failure";
  } catch (const EFatalError& e) {
    EXPECT_EQ(e.Message(),
              "Temperature Correction Factor not found for the Outdoor unit VRO-8KVL2\r\n"
              "and an asked outdoor temperature of 2.5 and the asked indoor temperature of 20\r\n"
              "Unchek this correction factor to allow the grouping calculation.");
  }
  // Outdoor 5 is a table value; no row at 5 has a bracketing indoor temperature of 18.
  try {
    Worker().GetTemperatureCF("VRO-10KVL2", 18, 5, 1);
    FAIL() << "no failure";
  } catch (const EFatalError& e) {
    // This wording leaves out the outdoor temperature, because 5 was found and only the search
    // between indoor rows failed: the one row left at outdoor 5 is indoor 24, with nothing below
    // 18.
    EXPECT_EQ(e.Message(),
              "Temperature Correction Factor not found for the Outdoor unit VRO-10KVL2\r\n"
              "and the asked indoor temperature of 18\r\n"
              "Unchek this correction factor to allow the grouping calculation.");
  }
  // Both temperatures are table values but no row has both: 0, which the checks count as 1.
  EXPECT_EQ(Worker().GetTemperatureCF("VRO-10KVL2", 20, 5, 1), 0.0);
  // Cooling rows of the damaged units are untouched.
  EXPECT_NEAR(Worker().GetTemperatureCF("VRO-8KVL2", 19, 35, 2), 1.0, 1e-9);
}

// The factor failures say the asked temperatures as the user writes numbers.
TEST_F(EngineTest, TheFactorFailuresSayTheTemperaturesWithTheUsersSeparator) {
  Damage({"DELETE FROM CF_TEMPERATURE WHERE OU_CODE = 'VRO-8KVL2' AND CT_CH_MODE = 1",
          "DELETE FROM CF_TEMPERATURE WHERE OU_CODE = 'VRO-10KVL2' AND CT_CH_MODE = 1 AND NOT "
          "((CT_INDOOR_TEMPERATURE = 20 AND CT_OUTDOOR_TEMPERATURE = 0) OR "
          "(CT_INDOOR_TEMPERATURE = 24 AND CT_OUTDOOR_TEMPERATURE = 5))",
          "DELETE FROM CF_DEFROSTING WHERE OU_CODE = 'VRO-10KVL2'"});
  Load();
  const struct {
    const char* name;
    // Held as a function so that the lookup runs inside the loops, under the locale of the moment
    // and within the try.
    std::function<void()> fail;
    QStringList numbers;
  } cases[] = {{"temperatures", [this] { Worker().GetTemperatureCF("VRO-8KVL2", 20.5, 2.5, 1); }, {"2.5", "20.5"}},
               {"indoor temperature", [this] { Worker().GetTemperatureCF("VRO-10KVL2", 18.5, 5, 1); }, {"18.5"}},
               {"defrosting", [this] { Worker().GetDefrostingCF("VRO-10KVL2", -6.5); }, {"-6.5"}}};
  for (const char* locale : qvtest::kNumberLocales) {
    // The object needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, before the messages are made.
    const qvtest::ScopedLocale scoped(locale);
    // A default-constructed QLocale takes the current default locale, so this line must follow the
    // switch. With a comma as separator, 2.5 is looked for as 2,5.
    const QString separator = QLocale().decimalPoint();
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << locale << ", " << c.name);
      try {
        c.fail();
        // ADD_FAILURE records the failure and goes on, so the remaining cases and locales still
        // run.
        ADD_FAILURE() << "no failure";
      } catch (const EFatalError& e) {
        // The space put before the number ties the match to its start: without it, 8.5 would also
        // be found in 18.5, and 6.5 in -6.5.
        for (const QString& number : c.numbers)
          EXPECT_TRUE(e.Message().contains(u' ' + QString(number).replace(u'.', separator)))
              << e.Message().toStdString() << " lacks " << number.toStdString();
      }
    }
  }
}

// The factor goes by power class and is not interpolated: at speed 3 in cooling, 7.9999 HP still
// gives the 0.95 of 6 HP, while 8 HP gives 0.86. The cases at speeds 1 and 4 expect a neutral 1.0.
TEST_F(EngineTest, FanSpeedFactorTable) {
  Load();
  struct Case {
    int speed;
    bool cooling;
    double hp, expected;
  } cases[] = {{2, true, 6, 0.98},  {2, true, 8, 0.94},  {2, true, 10, 0.94},  {2, false, 6, 0.98},
               {2, false, 8, 0.86}, {2, false, 10, 0.86}, {3, true, 6, 0.95},  {3, true, 8, 0.86},
               {3, true, 10, 0.87}, {3, false, 6, 0.97},  {3, false, 8, 0.77}, {3, false, 10, 0.76},
               {1, true, 8, 1.0},   {1, false, 10, 1.0},  {4, true, 8, 1.0},   {3, true, 7.9999, 0.95}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << (c.cooling ? " cooling " : " heating ") << c.hp);
    // The speed is not an argument: GetFanSpeedFactor takes it from the worker, so it must be set
    // before the call, and it stays set afterwards.
    Worker().FanSpeed = c.speed;
    EXPECT_DOUBLE_EQ(Worker().GetFanSpeedFactor(c.cooling, c.hp), c.expected);
  }
}

// The fan speed factor multiplies the temperature factor only with the sensible switch on, and
// here only for the KELDA_VRF and WMB_VRF candidates, not for VRF2PKVL. For KVO-8KDV1 at speed 3,
// heating becomes 0.985 * 0.77 = 0.75845 and cooling 1 * 0.86.
TEST_F(EngineTest, ComputeTemperatureWritesBothSidesAndAppliesFanSpeedOnlyWhereItBelongs) {
  Load();
  // Design temperatures: heating 20/5 and cooling 19/35 give the plain factors 0.985 and 1.
  struct Case {
    const char* unit;
    const char* category;
    double hp;
    bool useSensible;
    int speed;
    double heating, cooling;
  } cases[] = {
      {"KVO-8KDV1", "KELDA_VRF", 8, true, 3, 0.985 * 0.77, 0.86},
      {"KVO-10KDV1", "KELDA_VRF", 10, true, 3, 0.985 * 0.76, 0.87},
      {"WVO-8WMV1", "WMB_VRF", 8, true, 2, 0.985 * 0.86, 0.94},
      {"KVO-8KDV1", "KELDA_VRF", 8, false, 3, 0.985, 1.0},
      {"KVO-8KDV1", "KELDA_VRF", 8, true, 1, 0.985, 1.0},
      {"VRO-8KVL2", "VRF2PKVL", 8, true, 3, 0.985, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unit << " sensible " << c.useSensible << " speed " << c.speed);
    // The settings go into both the parameter row and the worker's fields, because
    // ReadCalculationParameters, which carries them from one to the other, is not called here.
    SetParameter("USE_SENSIBLE_CF", c.useSensible);
    SetParameter("FAN_SPEED", c.speed);
    Worker().UseSensibleCF = c.useSensible;
    Worker().FanSpeed = c.speed;
    TMemTable* row = Candidate(c.unit, c.category, c.hp);
    Worker().ComputeTemperatureCF(row);
    EXPECT_NEAR(row->FieldByName("HEATING_TEMPERATURE_CF")->AsFloat(), c.heating, 1e-9);
    EXPECT_NEAR(row->FieldByName("COOLING_TEMPERATURE_CF")->AsFloat(), c.cooling, 1e-9);
  }
}

TEST_F(EngineTest, DefrostingFactor) {
  Damage({"DELETE FROM CF_DEFROSTING WHERE OU_CODE = 'VRO-10KVL2'"});
  Load();
  struct Case {
    double t, expected;
  } cases[] = {{-7, 0.9}, {-6, 0.89}, {-1, 0.865}, {-25, 0.95}, {10, 1.0}, {7, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(Worker().GetDefrostingCF("VRO-8KVL2", c.t), c.expected, 1e-9);
  }
  try {
    Worker().GetDefrostingCF("VRO-10KVL2", -6);
    FAIL() << "no failure";
  } catch (const EFatalError& e) {
    EXPECT_EQ(e.Message(),
              "Defrosting Correction Factor Not found for the Outdoor Unit VRO-10KVL2\r\n"
              "and an asked outdoor temperature of -6\r\n"
              "Unchek this correction factor to allow the grouping calculation.");
  }
  // The same lookup by way of a candidate row: ComputeDefrostingCF takes its temperature from
  // OUTDOOR_HEATING_TEMP, which Load set to 5, so -6 must be stored first. The result then equals
  // the direct call at -6.
  TMemTable* row = Candidate("VRO-8KVL2", "VRF2PKVL", 8);
  SetParameter("OUTDOOR_HEATING_TEMP", -6.0);
  Worker().ComputeDefrostingCF(row);
  EXPECT_NEAR(row->FieldByName("DEFROSTING_CF")->AsFloat(), 0.89, 1e-9);
}

// With 2000 as the first figure and 7.5 as the rated length, the heating factor is (2000 + height
// / rate - length) / (2000 - 7.5). For 48 m and 10 m above, that is (2000 - 2 - 48) / 1992.5 =
// 0.97867. If both figures of a row are equal the divisor would be 0, and the factor is 1 instead.
TEST_F(EngineTest, PipingFactorByModeAndSignOfHeight) {
  Damage({"DELETE FROM CF_LENGTH_AND_HEIGHT WHERE OU_CODE = 'VRO-10KVL2'"});
  Load();
  // Catalogue rows: heating (7.5, 2000, rate -5 above / 5 below), cooling (7.5, 1000, -5 above / 5 below):
  // both factors fall with the height difference, whichever side the outdoor unit stands.
  struct Case {
    const char* name;
    const char* unit;
    // The length is used as given: 48 matches 40 m after the 1.2 that ComputePipingCF applies. The
    // sign of the height picks the rate, positive meaning the outdoor unit stands above.
    double length, height;
    int mode;
    double expected;
  } cases[] = {
      {"heating, outdoor unit above", "VRO-8KVL2", 48, 10, 1, (2000 - 2 - 48) / 1992.5},  // 10 / -5 = -2
      {"cooling, outdoor unit above", "VRO-8KVL2", 48, 10, 2, (1000 - 2 - 48) / 992.5},
      {"height 0 counts as below", "VRO-8KVL2", 48, 0, 1, (2000 - 48) / 1992.5},
      {"cooling below", "VRO-8KVL2", 48, -10, 2, (1000 - 2 - 48) / 992.5},
      {"heating below", "VRO-8KVL2", 48, -10, 1, (2000 - 2 - 48) / 1992.5},  // -10 / 5 = -2
      {"at the rated length", "VRO-8KVL2", 7.5, 0, 1, 1.0},
      {"_0 equal to _100", "VRO-4KZB1", 48, 10, 1, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(Worker().GetPipingCF(c.unit, c.length, c.height, c.mode), c.expected, 1e-12);
  }
  try {
    Worker().GetPipingCF("VRO-10KVL2", 48, 10, 1);
    FAIL() << "no failure";
  } catch (const EFatalError& e) {
    EXPECT_EQ(e.Message(),
              "Piping Correction Factor not found for the outdoor unit VRO-10KVL2\r\n"
              "Unchek this correction factor to allow the grouping calculation.");
  }
}

// A candidate ends in one of three ways: refused, with the flag set and no factor; accepted with
// both factors written; or accepted with none, as for the rating piping of 5 m without height and
// for a unit the catalogue does not hold.
TEST_F(EngineTest, ComputePipingChecksTheLimitsAndTheRatingPiping) {
  Load();
  // VRO-8KVL2: 165 m to the farthest unit, 50 m above, 40 m below; VRF2PKVL counts 1.2 x length.
  // VRO-6KZB1 (mini): "1:70/4:90" by number of lines.
  struct Case {
    const char* name;
    const char* unit;
    const char* category;
    // The number of lines picks the limit: 3 lines fall under the 70 m entry, so 80 m is refused,
    // while 4 lines reach the 90 m entry and 80 m is accepted.
    int lines;
    // The limit is held against the plain length, but the factor uses the multiplied one: 80 m
    // times 1.3 is 104, above the limit of 90, and still accepted. The comparison has a small
    // margin, since 165.0001 passes and 165.001 does not.
    double length, height;
    bool refused;
    double heating;  // NAN: no factor written
  } cases[] = {
      {"rating piping", "VRO-8KVL2", "VRF2PKVL", 1, 5, 0, false, NAN},
      // Heating: (2000 + height / rate - 1.2 x length) / (2000 - 7.5), rate -5 above and 5 below.
      {"5 m with a height", "VRO-8KVL2", "VRF2PKVL", 1, 5, 0.5, false, (2000 - 0.1 - 6) / 1992.5},
      {"40 m, 10 m above", "VRO-8KVL2", "VRF2PKVL", 1, 40, 10, false, (2000 - 2 - 48) / 1992.5},
      {"category missing counts 1.25", "VRO-8KVL2", "NOSUCH", 1, 40, 10, false, (2000 - 2 - 50) / 1992.5},
      {"length over by 0.0001 m", "VRO-8KVL2", "VRF2PKVL", 1, 165.0001, 0, false, (2000 - 198.00012) / 1992.5},
      {"length over by 0.001 m", "VRO-8KVL2", "VRF2PKVL", 1, 165.001, 0, true, NAN},
      {"too high above", "VRO-8KVL2", "VRF2PKVL", 1, 40, 50.01, true, NAN},
      {"at the height limit below", "VRO-8KVL2", "VRF2PKVL", 1, 40, -40, false, (2000 - 8 - 48) / 1992.5},
      {"too far below", "VRO-8KVL2", "VRF2PKVL", 1, 40, -40.01, true, NAN},
      {"limit by line count: 3 lines", "VRO-6KZB1", "VRF2PKZB", 3, 80, 0, true, NAN},
      {"limit by line count: 4 lines", "VRO-6KZB1", "VRF2PKZB", 4, 80, 0, false, (2000 - 104) / 1992.5},
      {"unit missing from the catalogue", "VRO-99NONE", "VRF2PKVL", 1, 40, 10, false, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lines left from the previous case would raise the count and with it the length limit.
    calc->Lines->EmptyTable();
    for (int i = 0; i < c.lines; ++i) AddLine(c.category, "QJX", "QJX-2.0KVL3");
    Worker().FirstLineCategory = c.category;
    SetParameter("PIPING_MAX_LENGTH", c.length);
    SetParameter("PIPING_MAX_HEIGHT", c.height);
    TMemTable* row = Candidate(c.unit, c.category, 8);
    Worker().ComputePipingCF(row);
    EXPECT_EQ(row->FieldByName("CANT_USE_LENGTH_AND_HEIGHT_CF")->AsBoolean(), c.refused);
    // NAN compares unequal even to itself, so the marker has to be tested with isnan. Candidate
    // leaves both factor columns unset, so null shows that nothing was written.
    if (std::isnan(c.heating)) {
      EXPECT_TRUE(row->FieldByName("HEAT_PIPE_CF")->IsNull());
      EXPECT_TRUE(row->FieldByName("COOL_PIPE_CF")->IsNull());
    } else {
      EXPECT_NEAR(row->FieldByName("HEAT_PIPE_CF")->AsFloat(), c.heating, 1e-9);
      EXPECT_FALSE(row->FieldByName("COOL_PIPE_CF")->IsNull());
    }
  }
}

TEST_F(EngineTest, ComputePipingFailureLeavesTheCandidateUnedited) {
  Damage({"DELETE FROM CF_LENGTH_AND_HEIGHT WHERE OU_CODE = 'VRO-10KVL2'"});
  Load();
  AddLine("VRF2PKVL", "QJX", "QJX-2.0KVL3");
  Worker().FirstLineCategory = "VRF2PKVL";
  SetParameter("PIPING_MAX_LENGTH", 40);
  SetParameter("PIPING_MAX_HEIGHT", 10);
  TMemTable* row = Candidate("VRO-10KVL2", "VRF2PKVL", 10);
  EXPECT_THROW(Worker().ComputePipingCF(row), EFatalError);
  // An exception between Edit and Post would leave the row in edit state. Browse state shows that
  // the failed lookup left no edit open.
  EXPECT_EQ(row->State(), dsBrowse);
  EXPECT_TRUE(row->FieldByName("HEAT_PIPE_CF")->IsNull());
}

TEST_F(EngineTest, SensibleFactorByFanSpeed) {
  Load();
  struct Case {
    const char* unit;
    int speed;
    double expected;
  // The ratio falls with the fan speed (1 high, 3 low) by 0.03 a step: cassettes 0.72, others 0.75 at high speed.
  } cases[] = {{"QJX-2.0KVL3", 1, 0.72}, {"QJX-2.0KVL3", 3, 0.66}, {"KNS2-1.5KVL3", 2, 0.72},
               {"VOR-502KVL", 1, 1.0},   {"QJX-2.0KVL3", 4, 1.0},  {"NO-SUCH-UNIT", 1, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unit << " speed " << c.speed);
    Worker().FanSpeed = c.speed;
    EXPECT_DOUBLE_EQ(Worker().GetSensibleCF(c.unit), c.expected);
  }
}

TEST_F(EngineTest, PowerCurveFromCatalogueAndDefaultWithoutRow) {
  Load();
  // VRO-8KVL2 cooling: nominal 22.4 kW at 8 HP, maximum 25.1 kW at 10.4 HP, rate 1.54, break 9.2.
  auto c = Worker().ReadPowerCurve("VRO-8KVL2", 2, 8, 22.4, 10.4, 25.1);
  // In numbers: B1 is 22.4 - 12.32 = 10.08, which puts the second segment through the nominal
  // point and at 24.248 kW at the break. The third climbs from there to 25.1 over 1.2 HP, so its
  // slope is 0.852 / 1.2 = 0.71 and B3 is 17.716.
  EXPECT_NEAR(c.Rate2, 1.54, 1e-12);
  EXPECT_NEAR(c.Break, 9.2, 1e-12);
  EXPECT_NEAR(c.B1, 22.4 - 1.54 * 8, 1e-12);
  EXPECT_NEAR(c.Slope3 * 10.4 + c.B3, 25.1, 1e-9);                 // passes the maximum
  EXPECT_NEAR(c.Slope3 * 9.2 + c.B3, 1.54 * 9.2 + c.B1, 1e-9);      // meets the second segment at the break
  // VRO-5KZB1 has no CF_POWER row: rate 1, break at the nominal horse power.
  auto d = Worker().ReadPowerCurve("VRO-5KZB1", 1, 5, 15.8, 6.5, 17.7);
  EXPECT_EQ(d.Rate2, 1.0);
  EXPECT_EQ(d.Break, 5.0);
  EXPECT_NEAR(d.B1, 10.8, 1e-12);
  // A break at the maximum horse power gives slope 1.
  auto e = Worker().ReadPowerCurve("VRO-5KZB1", 1, 5, 15.8, 5, 15.8);
  // Nominal and maximum points coincide here, so the slope would be 0 / 0 without the fixed value.
  EXPECT_EQ(e.Slope3, 1.0);
}

TEST_F(EngineTest, ReadCalculationParametersTakesSwitchesCategoryGroupsAndCounts) {
  Load();
  SetParameter("USE_SENSIBLE_CF", true);
  SetParameter("USE_TEMPERATURE_CF", true);
  SetParameter("USE_DEFROSTING_CF", true);
  SetParameter("USE_LENGTH_CF", true);
  SetParameter("FAN_SPEED", 2);
  AddLine("VRF3PKDM", "QJX", "QJX-2.0KVL3");
  AddLine("VRF3PKDM", "QJX1", "QJX1-2.0KVL3Ek");
  AddLine("VRF3PKDM", "QJX1", "QJX1-1.0KVL5");
  AddLine("VRF3PKDM", "KNS2", "KNS2-1.5KVLH");
  AddLine("VRF3PKDM", "KNS2", "KNS2-1.5KVL3");
  AddLine("VRF3PKDM", "VOR", "VOR-502KVL");
  // The descriptor comes from a callable, which must be set before the parameters are read. It
  // lists all units, the grouped units, then group=size pairs: 5 units, 4 of them grouped, 3 in
  // group 1 and 1 in group 2.
  Worker().ChBoxDescriptorSource = [] { return QStringLiteral("5,4,1=3,2=1"); };

  Worker().ReadCalculationParameters();
  EXPECT_EQ(Worker().FanSpeed, 2);
  EXPECT_TRUE(Worker().UseSensibleCF);
  EXPECT_TRUE(Worker().UseTemperatureCF);
  EXPECT_TRUE(Worker().UseLengthCF);
  // Neither given indoor units nor a heating load yet: no defrosting factor.
  EXPECT_FALSE(Worker().UseDefrostingCF);
  EXPECT_EQ(Worker().FirstLineCategory, "VRF3PKDM");
  EXPECT_EQ(Worker().ChBoxDescriptor, "5,4,1=3,2=1");
  EXPECT_EQ(Worker().ChBoxGroupCount, 2);
  EXPECT_EQ(Worker().IndoorUnitCount, 5);  // the heat exchanger is not counted
  // The type column holds one QJX line and two QJX1 lines, yet the counts are 2 and 1, so the type
  // alone does not decide.
  EXPECT_EQ(Worker().QjxCount, 2);
  EXPECT_EQ(Worker().Qjx1Count, 1);
  EXPECT_EQ(Worker().Kns2Count, 2);
  // The KVLH unit is counted here and in Kns2Count as well, so the two must not be added: 2 + 1 +
  // 2 already makes the 5 units.
  EXPECT_EQ(Worker().Kns2KvlhCount, 1);

  // USE_DEFROSTING_CF has been on since the start; giving the indoor units is what lets it take
  // effect on the second read.
  Worker().IndoorUnitsGiven = true;
  Worker().ChBoxDescriptorSource = [] { return QStringLiteral("5,0"); };
  Worker().ReadCalculationParameters();
  EXPECT_TRUE(Worker().UseDefrostingCF);
  EXPECT_EQ(Worker().ChBoxGroupCount, 0);
}
