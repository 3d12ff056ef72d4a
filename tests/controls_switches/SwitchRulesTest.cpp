// The rules that choose a bank's setting and the test of a manual position, over plain settings.
#include <gtest/gtest.h>

#include "controls/core/uSwitchRules.h"

namespace {

// Fills just the first of Values, the threshold that the count rule reads. Left at their defaults,
// the arguments give a free row: no polygon, not the default, no threshold.
TSwitchSetting setting(int number, qint32 position, const char* polygon = "", int isDefault = 0, double value1 = 0) {
  TSwitchSetting s;
  s.Number = number;
  s.Position = position;
  s.Polygon = QString::fromLatin1(polygon);
  s.Default = isDefault;
  s.Values[0] = value1;
  return s;
}

// Piping up to 60 m, over 60 m; height above, below; a free option bit.
const TSwitchSettings kLength = {setting(1, 0x01, "(0,-110|60,-110|60,110|0,110)"),
                                 setting(2, 0x02, "(60,-110|1000,-110|1000,110|60,110)"), setting(3, 0x04),
                                 setting(4, 0x08)};

// The point is in hundredths of a metre: x is the length, y is whichever of lowest and highest
// lies further from 0. With -12.5 and 4 the lower unit wins, giving -1250; with -4 and 4 the tie
// gives 400.
TEST(SwitchPolygonPoint, HeightIsTheFurtherUnitAndATieTakesTheHighest) {
  // Truncation and rounding noise pull against each other here: 75.239 must drop to 7523, yet a
  // sum of 5.999999999999999 must still give 600, not 599. A change to the conversion has to keep
  // both, and the tie must hold although one side is a hair over 5.
  struct Case {
    double length, lowest, highest;
    QPoint point;
  } cases[] = {{0, -12.5, 4, QPoint(0, -1250)},
               {0, -3, 4, QPoint(0, 400)},
               {0, -4, 4, QPoint(0, 400)},
               {75.239, 0, 0, QPoint(7523, 0)},
               {10, -0.019, 0, QPoint(1000, -1)},  // truncated toward zero
               {0, -(4.4 + 0.4 + 0.2), 5, QPoint(0, 500)},  // a tie on paper: 5.000000000000001 in binary
               // Sums a hair under whole centimetres (5.999999999999999): still those centimetres.
               {1.2 + 1.6 + 2.4 + 0.8, -(1.2 + 1.6 + 2.4 + 0.8), 0, QPoint(600, -600)}};
  for (const Case& c : cases)
    EXPECT_EQ(SwitchPolygonPoint(c.length, c.lowest, c.highest), c.point) << c.length << " " << c.lowest << " " << c.highest;
}

TEST(MatchPolygonSetting, FirstHoldingPolygonAndTheFreeMaskOfEveryRowWithout) {
  // At 70 m the point is past the first polygon, which ends at 60, and inside the second. Number
  // is the setting's own number, while Index is its place in the list, counted from 0.
  TPolygonMatch m = MatchPolygonSetting(kLength, 70, -2, 1);
  EXPECT_EQ(m.Number, 2);
  EXPECT_EQ(m.Index, 1);
  // The bits of the two rows without a polygon, 0x04 | 0x08. The polygon rows' 0x01 and 0x02 stay
  // out of the mask, whether they match or not.
  EXPECT_EQ(m.FreeMask, 0x0C);  // rows after the match still count
  // A point on the shared edge (60 m) is inside the first polygon.
  EXPECT_EQ(MatchPolygonSetting(kLength, 60, 0, 0).Number, 1);
  // Beyond every polygon: no match, the mask all the same.
  m = MatchPolygonSetting(kLength, 2000, 0, 0);
  EXPECT_FALSE(m.Matched());
  EXPECT_EQ(m.Number, -1);
  EXPECT_EQ(m.FreeMask, 0x0C);
  // A polygon that cannot be read is skipped.
  EXPECT_EQ(MatchPolygonSetting({setting(1, 1, "(1,2,3)"), setting(2, 2, "(0,0|10,0|10,10)")}, 5, 1, 0).Number, 2);
}

// The candidate is the first row in list order with a threshold, and Number names it even while
// the count is too low. Callers therefore have to read Holds before they use Number.
TEST(MatchValueSetting, FirstRowWithAThresholdHoldsFromThatCount) {
  const TSwitchSettings s = {setting(1, 0, "", 1), setting(2, 1, "", 0, 8), setting(3, 2, "", 0, 4)};
  EXPECT_TRUE(MatchValueSetting(s, 8).Holds);
  EXPECT_EQ(MatchValueSetting(s, 8).Number, 2);
  // At 7 the third row's threshold of 4 would be met, but the search has already settled on the
  // second row and its 8.
  EXPECT_FALSE(MatchValueSetting(s, 7).Holds);  // the later, lower threshold is not the candidate
  EXPECT_EQ(MatchValueSetting(s, 7).Number, 2);
  EXPECT_EQ(MatchValueSetting({setting(1, 0)}, 50).Number, -1);
}

// In the input the first three values are the address, the number of indoor units and the piping
// length in metres; an address of -1 stands for none.
struct OutdoorCase {
  const char* name;
  const char* rule;
  TSwitchSettings settings;
  TOutdoorRuleInput input;
  int number;  // DS_NUMBER chosen, -1 none
  // Whether a stored position is to be recomputed. The cases expect it for OUOPT even when the
  // default is taken, and for a length or height that falls in a polygon, but not when no setting
  // is chosen.
  bool refresh;
};

// OUEA picks setting 1 for address 0 and setting 2 for other values, -1 included. IUOUEA picks the
// number one above the address, so 2 gives setting 3.
const TSwitchSettings kAddress = {setting(1, 1), setting(2, 2), setting(3, 4)};
// The polygon starts at 100 m, so 150 m takes setting 4 and 50 m falls back to the default,
// setting 1.
const TSwitchSettings kOptions = {setting(1, 0, "", 1), setting(2, 1), setting(3, 2),
                                  setting(4, 8, "(100,-110|1000,-110|1000,110|100,110)")};
const TSwitchSettings kCount = {setting(1, 0, "", 1), setting(2, 1, "", 0, 8)};

class OutdoorRules : public testing::TestWithParam<OutdoorCase> {};

TEST_P(OutdoorRules, ChoosesTheSetting) {
  const OutdoorCase& c = GetParam();
  const TOutdoorRuleChoice choice = ChooseOutdoorSetting(QString::fromLatin1(c.rule), c.settings, c.input);
  // The choice is an index, -1 for none, so it is tested before it is used to look up the number.
  EXPECT_EQ(choice.Index >= 0 ? c.settings[choice.Index].Number : -1, c.number);
  EXPECT_EQ(choice.RefreshStored, c.refresh);
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutdoorRules,
    testing::Values(OutdoorCase{"TypeTakesTheDefault", "OUTYPE", kOptions, {}, 1, false},
                    OutdoorCase{"AddressZeroIsTheMainUnit", "OUEA", kAddress, {0, 0, 0, 0, 0}, 1, false},
                    OutdoorCase{"AddressThreeIsASubUnit", "OUEA", kAddress, {3, 0, 0, 0, 0}, 2, false},
                    OutdoorCase{"NoAddressIsASubUnit", "OUEA", kAddress, {-1, 0, 0, 0, 0}, 2, false},
                    OutdoorCase{"SystemAddressPlusOne", "IUOUEA", kAddress, {2, 0, 0, 0, 0}, 3, false},
                    OutdoorCase{"NoSystemAddressNoSetting", "IUOUEA", kAddress, {-1, 0, 0, 0, 0}, -1, false},
                    OutdoorCase{"EightUnitsReachTheThreshold", "OUIU", kCount, {0, 8, 0, 0, 0}, 2, false},
                    OutdoorCase{"SevenUnitsTakeTheDefault", "OUIU", kCount, {0, 7, 0, 0, 0}, 1, false},
                    OutdoorCase{"OptionInItsPolygon", "OUOPT", kOptions, {0, 0, 150, 0, 0}, 4, true},
                    OutdoorCase{"OptionOutsideTakesTheDefault", "OUOPT", kOptions, {0, 0, 50, 0, 0}, 1, true},
                    OutdoorCase{"LengthInAPolygon", "OULENGTH", kLength, {0, 0, 70, 0, 0}, 2, true},
                    OutdoorCase{"HeightRuleAlike", "OUHEIGHT", kLength, {0, 0, 30, 0, 0}, 1, true},
                    OutdoorCase{"LengthMissesEveryPolygon", "OULENHEI", kLength, {0, 0, 2000, 0, 0}, -1, false},
                    OutdoorCase{"UnknownRule", "OUXYZ", kOptions, {}, -1, false}),
    [](const testing::TestParamInfo<OutdoorCase>& info) { return std::string(info.param.name); });

// GoogleTest registers the parameterized cases as Cases/OutdoorRules, so this plain test can share
// the suite name.
TEST(OutdoorRules, RefreshKeepsTheFreeBitsAndTakesThePolygonSetting) {
  const TOutdoorRuleChoice c = ChooseOutdoorSetting("OUOPT", kOptions, {0, 0, 150, 0, 0});
  EXPECT_EQ(c.FreeMask, 0x03);
  // 0x13 & 0x03 keeps 0x03, and the polygon setting adds 0x08, giving 0x0B. The stored 0x10
  // belongs to no free row and is dropped.
  EXPECT_EQ(RefreshedSwitchPosition(0x13, c.FreeMask, kOptions[c.Index].Position), 0x0B);
}

struct IndoorCase {
  const char* name;
  const char* rule;
  TIndoorRuleInput input;
  int number;
};

class IndoorRules : public testing::TestWithParam<IndoorCase> {};

TEST_P(IndoorRules, ChoosesTheSetting) {
  // The default is deliberately the second row, so a fallback to the first row (number 1) can be
  // told from a fallback to the default (number 2).
  const TSwitchSettings settings = {setting(1, 0), setting(2, 1, "", 1), setting(3, 2), setting(4, 3), setting(5, 4)};
  const IndoorCase& c = GetParam();
  const int i = ChooseIndoorSetting(QString::fromLatin1(c.rule), settings, c.input);
  EXPECT_EQ(i >= 0 ? settings[i].Number : -1, c.number);
}

// The values are passed on in the field order of TIndoorRuleInput, so reordering its fields would
// silently mix them up. An empty address differs from address 0.
TIndoorRuleInput indoor(int power, bool kit, bool exchanger, std::optional<int> a1, std::optional<int> a2, int ou1 = -1,
                        int ou2 = -1) {
  return {power, kit, exchanger, a1, a2, ou1, ou2};
}

// For IUOUEA a unit with its own first address, even 0, follows the first outdoor system: 1 gives
// setting 2. Without one it follows the second: 3 gives setting 4. A heat exchanger ignores both
// systems and uses its own first address, while under IUEA it uses its second.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndoorRules,
    testing::Values(IndoorCase{"PowerModeRow", "IUHP", indoor(3, false, false, {}, {}), 3},
                    IndoorCase{"PowerModeWithoutRowTakesTheFirst", "IUHP", indoor(9, false, false, {}, {}), 1},
                    IndoorCase{"FreshAirKit", "IUTYPE", indoor(0, true, false, {}, {}), 2},
                    IndoorCase{"NoKitTakesTheFirst", "IUTYPE", indoor(0, false, false, {}, {}), 1},
                    IndoorCase{"OwnFirstAddress", "IUEA", indoor(0, false, false, 2, 3), 3},
                    IndoorCase{"SecondAddressWhenTheFirstIsEmpty", "IUEA", indoor(0, false, false, {}, 3), 4},
                    IndoorCase{"NoAddressCountsZero", "IUEA", indoor(0, false, false, {}, {}), 1},
                    IndoorCase{"HeatExchangerTakesTheSecond", "IUEA", indoor(0, false, true, 1, 2), 3},
                    IndoorCase{"SystemOfTheOutdoorUnitsFirst", "IUOUEA", indoor(0, false, false, 0, {}, 1, 3), 2},
                    IndoorCase{"SystemOfTheOutdoorUnitsSecond", "IUOUEA", indoor(0, false, false, {}, {}, 1, 3), 4},
                    IndoorCase{"HeatExchangerOwnSystem", "IUOUEA", indoor(0, false, true, 2, {}, 0, 0), 3},
                    IndoorCase{"OptionDefault", "IUOPT", indoor(0, false, false, {}, {}), 2},
                    IndoorCase{"UnknownRule", "IUXYZ", indoor(0, false, false, {}, {}), -1}),
    [](const testing::TestParamInfo<IndoorCase>& info) { return std::string(info.param.name); });

// Rules that fall back to the first row must still return -1 when there is no row to fall back to.
TEST(IndoorRules, NoSettingsNoChoice) {
  EXPECT_EQ(ChooseIndoorSetting("IUHP", {}, {}), -1);
  EXPECT_EQ(ChooseIndoorSetting("IUTYPE", {}, {}), -1);
}

// Surrounding blanks are accepted. The result is optional because 0 is a real address and must
// stay distinct from empty or unreadable text.
TEST(SwitchAddress, WholeNumbersOnly) {
  EXPECT_EQ(SwitchAddress(" 3 "), 3);
  EXPECT_EQ(SwitchAddress("0"), 0);
  EXPECT_FALSE(SwitchAddress("").has_value());
  EXPECT_FALSE(SwitchAddress("A1").has_value());
}

struct ManualCase {
  qint32 position;
  bool accept, allowed;
};

// A position is allowed when its bits are made up of whole settings: 0x0D is 0x01 | 0x0C. 0x04 is
// half of 0x0C, so it is accepted but not allowed; 0x10 is in no setting. The empty lock imposes
// and excludes nothing.
TEST(ManualSwitchPosition, WholeSettingsAreAllowedHalvesAreMarkedOthersRefused) {
  const TSwitchSettings s = {setting(1, 0x01), setting(2, 0x02), setting(3, 0x0C)};
  const ManualCase cases[] = {{0x03, true, true},  {0x0D, true, true},   {0x0C, true, true},
                              {0x04, true, false}, {0x10, false, false}, {0, false, false}};
  for (const ManualCase& c : cases) {
    const TManualPositionCheck check = CheckManualSwitchPosition(s, {}, c.position);
    EXPECT_EQ(check.Accept, c.accept) << c.position;
    EXPECT_EQ(check.Allowed, c.allowed) << c.position;
  }
  // A setting at 0 makes 0 a valid position.
  EXPECT_TRUE(CheckManualSwitchPosition({setting(1, 0), setting(2, 1)}, {}, 0).Allowed);
}

TEST(ManualSwitchPosition, APolygonRuleImposesItsSettingAndExcludesTheOtherPolygons) {
  // Point at 70 m: setting 2 (0x02) is imposed, setting 1 excluded, 3 and 4 free.
  const TSwitchRuleLock lock = SwitchRuleLockOf("OULENGTH", kLength, 0, 70, 0, 0);
  EXPECT_TRUE(lock.PolygonHolds);
  EXPECT_EQ(lock.ImposedNumber(), 2);
  // 0x0A and 0x0E add free bits to the imposed 0x02. 0x08 is refused because it lacks 0x02, and
  // 0x03 because it includes the excluded 0x01.
  const ManualCase cases[] = {{0x02, true, true}, {0x0A, true, true},   {0x0E, true, true},
                              {0x08, false, false}, {0x03, false, false}, {0x01, false, false}};
  for (const ManualCase& c : cases) {
    const TManualPositionCheck check = CheckManualSwitchPosition(kLength, lock, c.position);
    EXPECT_EQ(check.Accept, c.accept) << c.position;
    EXPECT_EQ(check.Allowed, c.allowed) << c.position;
  }
  // Only the length and height rules lock: the combined rule leaves the choice free.
  EXPECT_EQ(SwitchRuleLockOf("OULENHEI", kLength, 0, 70, 0, 0).ImposedNumber(), -1);
}

// The count rule locks in both directions: below the threshold of 8 its setting may not be chosen,
// and from 8 on it may not be left out.
TEST(ManualSwitchPosition, TheCountCandidateIsExcludedUntilItsRuleHolds) {
  const TSwitchSettings s = {setting(1, 0x00, "", 1), setting(2, 0x01, "", 0, 8), setting(3, 0x02)};
  TSwitchRuleLock lock = SwitchRuleLockOf("OUIU", s, 7, 0, 0, 0);
  EXPECT_EQ(lock.ValueCandidate, 2);
  EXPECT_EQ(lock.ImposedNumber(), -1);
  EXPECT_FALSE(CheckManualSwitchPosition(s, lock, 0x01).Accept);
  EXPECT_TRUE(CheckManualSwitchPosition(s, lock, 0x02).Allowed);
  // With 8 units 0x01 becomes compulsory, so 0x03 passes as 0x01 | 0x02, while 0x02 alone, allowed
  // at 7 units, is now refused.
  lock = SwitchRuleLockOf("OUIU", s, 8, 0, 0, 0);
  EXPECT_EQ(lock.ImposedNumber(), 2);
  EXPECT_TRUE(CheckManualSwitchPosition(s, lock, 0x03).Allowed);
  EXPECT_FALSE(CheckManualSwitchPosition(s, lock, 0x02).Accept);  // drops the imposed switch
}

}  // namespace
