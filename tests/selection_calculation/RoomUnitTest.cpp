// The built-in cooling factors of the room-unit series below the reference rows.

#include "platform/data/TMemTable.h"
#include "selection/uSelection_Exceptions.h"
#include "tests/selection_calculation/EngineFixture.h"

using qvtest::EngineTest;

// The loop below depends on the row order: the rows of a unit together, indoor temperature rising,
// and 21 degrees before 27 at the same indoor temperature. Another order would break the
// comparisons even with correct factors.
TEST_F(EngineTest, RoomUnitTableHoldsItsRowsUnderItsIndex) {
  Load();
  TMemTable* t = Worker().RoomUnits();
  EXPECT_EQ(t->RecordCount(), 406);
  EXPECT_EQ(t->IndexName(), "_index_1");
  // An ASSERT, because the factor is read from the row that Locate stops on and means nothing
  // without a match.
  ASSERT_TRUE(t->Locate("IU_CODE;CT_CH_MODE;CT_INDOOR_TEMPERATURE;CT_OUTDOOR_TEMPERATURE",
                        QVariantList{"RAI-25VUM1ZB1", 2, 24.0, 21.0}));
  EXPECT_DOUBLE_EQ(t->FieldByName("CT_TEMPERATURE_CF")->AsFloat(), 1.3488);
  ASSERT_TRUE(t->Locate("IU_CODE;CT_CH_MODE;CT_INDOOR_TEMPERATURE;CT_OUTDOOR_TEMPERATURE",
                        QVariantList{"RAI-60VUN1ZB0", 2, 12.0, 27.0}));
  EXPECT_DOUBLE_EQ(t->FieldByName("CT_TEMPERATURE_CF")->AsFloat(), 0.5516);
  // Every unit: rising with the indoor temperature, lower at 27 than at 21 degrees.
  double minimum = 10, maximum = 0, previous21 = 0;
  QString unit;
  for (t->First(); !t->Eof(); t->Next()) {
    const double cf = t->FieldByName("CT_TEMPERATURE_CF")->AsFloat();
    minimum = std::min(minimum, cf);
    maximum = std::max(maximum, cf);
    // A new unit starts its own series, so the last 21-degree factor of the unit before is
    // dropped; 0 lets the first row pass.
    if (t->FieldByName("IU_CODE")->AsString() != unit) {
      unit = t->FieldByName("IU_CODE")->AsString();
      previous21 = 0;
    }
    if (t->FieldByName("CT_OUTDOOR_TEMPERATURE")->AsFloat() == 21) {
      EXPECT_GT(cf, previous21) << unit.toStdString();
      previous21 = cf;
    } else {
      // At this point previous21 belongs to the same indoor temperature, so the comparison is
      // between the two outdoor temperatures.
      EXPECT_LT(cf, previous21) << unit.toStdString();
    }
  }
  // The extremes are the two rows looked up above. The start values 10 and 0 lie outside them and
  // cannot survive the loop.
  EXPECT_DOUBLE_EQ(minimum, 0.5516);
  EXPECT_DOUBLE_EQ(maximum, 1.3488);
}

TEST_F(EngineTest, RoomUnitSeriesTakesBuiltInRowsBelowTheReferenceRange) {
  Load();
  // Reference rows of the room units start at 30 degrees outdoors: cooling (19, 30) = 1.04,
  // (14, 30) = 0.915, (19, 35) = 1.0, (14, 35) = 0.875. Built-in family of RAI-25VUM1ZB1:
  // (19, 21) 1.1384, (19, 27) 1.052, (16, 21) 1.0332, (16, 27) 0.9564, (18, 21) 1.1, (18, 27) 1.014.
  struct Case {
    const char* name;
    const char* outdoorUnit;
    // Not an argument of GetTemperatureCF: the indoor unit reaches the lookup through the row in
    // Lines.
    const char* indoorUnit;
    int mode;
    // At (17, 24) the built-in values are averaged indoors to 1.0666 and 0.9852, then outdoors to
    // 1.0259. At 28 outdoors the factor lies a third of the way from built-in 27 to reference 30,
    // which is 1.048. Where the built-in rows do not apply, 24 outdoors gets the reference value
    // at 30, 1.04.
    double indoor, outdoor, expected;
  } cases[] = {
      {"between 21 and 27, indoor a built-in value", "RVO-25VUNZB1", "RAI-25VUM1ZB1", 2, 19, 24, (1.1384 + 1.052) / 2},
      {"at 21", "RVO-25VUNZB1", "RAI-25VUM1ZB1", 2, 19, 21, 1.1384},
      {"at 27", "RVO-25VUNZB1", "RAI-25VUM1ZB1", 2, 19, 27, 1.052},
      {"indoor between built-in values", "RVO-25VUNZB1", "RAI-25VUM1ZB1", 2, 17, 24,
       ((1.0332 + 1.1) / 2 + (0.9564 + 1.014) / 2) / 2},
      {"between built-in 27 and reference 30", "RVO-25VUNZB1", "RAI-25VUM1ZB1", 2, 19, 28, 1.052 + (1.04 - 1.052) / 3},
      {"from 30 upward the reference rows", "RVO-25VUNZB1", "RAI-25VUM1ZB1", 2, 17, 35, 0.875 + 0.125 * 0.6},
      {"other member of the series", "RVO-35VUNZB1", "RAI-25VUM1ZB0", 2, 19, 24, (1.1384 + 1.052) / 2},
      {"a unit the table does not hold", "RVO-25VUNZB1", "QJX-2.0KVL3", 2, 19, 24, 1.04},
      {"heating never uses the built-in rows", "RVO-25VUNZB1", "RAI-25VUM1ZB1", 1, 20, -25, 0.61},
      {"outside the series", "RVO-50VUNZC7", "RAI-25VUM1ZB1", 2, 19, 24, 1.04},
      {"below 21 degrees: the 21-degree factor", "RVO-25VUNZB1", "RAI-25VUM1ZB1", 2, 19, 18, 1.1384},
      {"below 12 degrees indoors: the 12-degree factor", "RVO-25VUNZB1", "RAI-25VUM1ZB1", 2, 10, 21, 0.8992},
      {"above 24 degrees indoors: the 24-degree factor", "RVO-25VUNZB1", "RAI-25VUM1ZB1", 2, 26, 21, 1.3488},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied so that the indoor unit of the previous case cannot decide the lookup.
    calc->Lines->EmptyTable();
    AddLine("MONO", "VUM1", c.indoorUnit);
    EXPECT_NEAR(Worker().GetTemperatureCF(c.outdoorUnit, c.indoor, c.outdoor, c.mode), c.expected, 1e-9);
  }
}

// The built-in rows cover (19, 24), as the test before shows with 1.0952, but the lookup still
// requires reference rows for the outdoor unit.
TEST_F(EngineTest, RoomUnitSeriesFailsWithoutReferenceRows) {
  Damage({"DELETE FROM CF_TEMPERATURE WHERE OU_CODE = 'RVO-25VUNZB1' AND CT_CH_MODE = 2"});
  Load();
  AddLine("MONO", "VUM1", "RAI-25VUM1ZB1");
  try {
    Worker().GetTemperatureCF("RVO-25VUNZB1", 19, 24, 2);
    FAIL() << "no failure";
  } catch (const EFatalError& e) {
    EXPECT_EQ(e.Message(),
              "Temperature Correction Factor not found for the Outdoor unit RVO-25VUNZB1\r\n"
              "and an asked outdoor temperature of 24 and the asked indoor temperature of 19\r\n"
              "Unchek this correction factor to allow the grouping calculation.");
  }
  // The series is told from the outdoor unit's code alone, and letter case matters: vun in small
  // letters is not accepted.
  EXPECT_TRUE(TSelection_Calculation_Sub::IsRoomUnitSeries("RVO-35VUNZB1"));
  EXPECT_FALSE(TSelection_Calculation_Sub::IsRoomUnitSeries("RVO-50VUNZC7"));
  EXPECT_FALSE(TSelection_Calculation_Sub::IsRoomUnitSeries("RVO-25vunZB1"));
}
