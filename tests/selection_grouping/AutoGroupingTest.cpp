// The automatic grouping as a function of the lines: which groupings it makes and what its
// detail text says about each close.
#include <gtest/gtest.h>

// Cases leave the detail checks they do not need out. The file shares a unity batch with others:
// the warning is off from here to the pop at its end only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "app/uManager.h"
#include "selection/uAutoGrouping.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TestManager.h"

namespace {

// The fields are filled by position, so their order is part of each case: {4} is a 4 HP line with
// all defaults, and {1, 0, 0, "VRF2P"} skips past chbox and group to change the category. Moving a
// field would change the meaning of the cases.
struct L {
  double hp;
  // Lines sharing a non-zero value form one change-over-box group; 0 means none. Ten 1 HP lines
  // with value 1 stay together past a limit of 8 units, while nine with 0 split after the eighth.
  // Horse power still splits such a group: three lines of 4 make 12, a fourth would make 16, over
  // 14.4.
  int chbox = 0;
  int group = 0;
  QString category = QStringLiteral("KELDA_VRF");
  QString room = QStringLiteral("R1");
  QString floor = QStringLiteral("1");
};

// Also filled by position. A case may stop early: the lists left out stay empty, their loops run
// zero times, and only the groupings are compared.
struct Case {
  const char* name;
  std::vector<L> lines;
  TAutoGroupLimits limits;
  TAutoGroupMode mode = TAutoGroupMode::All;
  bool erase = true;
  std::vector<QStringList> groups;  // IS_IDs, numbered from 1 in line order
  QStringList detailHas;            // pieces the detail text must hold
  QStringList detailLacks;
};

// Ids come from the position in the list, starting at 1, which is what lets a case name its lines
// "1", "2" and so on. The category name gets a suffix so that it differs from the category itself,
// and a detail text holding "VRF2P range" must have used the name.
std::vector<TAutoGroupLine> linesOf(const std::vector<L>& spec) {
  std::vector<TAutoGroupLine> lines;
  int id = 0;
  for (const L& s : spec) {
    TAutoGroupLine l;
    l.LineId = ++id;
    l.GroupId = s.group;
    l.Category = s.category;
    l.CategoryName = s.category + QStringLiteral(" range");
    l.ChBoxGroup = s.chbox;
    l.HorsePower = s.hp;
    l.RoomId = s.room;
    l.RoomName = s.room;
    l.Floor = s.floor;
    lines.push_back(l);
  }
  return lines;
}

// Reads through the global Manager, so each test calls TestManager() before handing this function
// over.
QString text(const char* key) { return Manager->GetText(QLatin1String(key)); }

// In order: units, horse power, change-over boxes. ByProductLine checks the same first two numbers
// against AutoGroupLimitsOf.
const TAutoGroupLimits kKelda{8, 14.4, 64}, kWmb{6, 13.1, 64};

class AutoGroupingTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { qvtest::TestManager(); }
};

TEST_P(AutoGroupingTest, Groups) {
  const Case& c = GetParam();
  // Numbers the names in the order they are asked for, so the detail can be matched on "End of
  // Grouping 1" and "End of Grouping 2".
  int made = 0;
  const TAutoGroupResult r = AutoGroupLines(
      linesOf(c.lines), c.mode, c.limits, c.erase,
      [&](const QStringList&) { return QStringLiteral("Grouping %1").arg(++made); }, text);
  // An ASSERT, because the loop below indexes r.Groups by the expected count and would run past
  // its end if fewer groupings were made.
  ASSERT_EQ(r.Groups.size(), c.groups.size()) << r.Detail.toStdString();
  for (size_t i = 0; i < c.groups.size(); ++i) EXPECT_EQ(r.Groups[i], c.groups[i]) << "grouping " << i;
  for (const QString& piece : c.detailHas) EXPECT_TRUE(r.Detail.contains(piece)) << r.Detail.toStdString() << " lacks " << piece.toStdString();
  for (const QString& piece : c.detailLacks) EXPECT_FALSE(r.Detail.contains(piece)) << r.Detail.toStdString();
}

std::vector<L> repeat(int n, L l) { return std::vector<L>(n, l); }

// Every line has 2 HP and the same category. Five of them make 10 HP, below the 14.4 and 8 units
// of kKelda, so only a change of room can split them.
std::vector<L> roomsOf(std::initializer_list<const char*> rooms) {
  std::vector<L> v;
  for (const char* r : rooms) v.push_back(L{2, 0, 0, QStringLiteral("VRF2P"), QString::fromLatin1(r)});
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoGroupingTest,
    ::testing::Values(
        Case{"KeldaEightOrTenAlone", {{4}, {8}, {6}, {10}, {4}}, kKelda, TAutoGroupMode::All, true,
             {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}, {"- Maximum capacity in grouping reached 14.4", "- End of data"}},
        Case{"NineOneHorsePowerUnits", repeat(9, L{1}), kKelda, TAutoGroupMode::All, true,
             {{"1", "2", "3", "4", "5", "6", "7", "8"}, {"9"}},
             {"End of Grouping 1 : \r\n   - Number of IU in grouping reached 8\r\n",
              "End of Grouping 2 : \r\n   - End of data\r\n"}},
        Case{"WmbHorsePowerLimit",
             {{6, 0, 0, "WMB_VRF"}, {5, 0, 0, "WMB_VRF"}, {3, 0, 0, "WMB_VRF"}}, kWmb, TAutoGroupMode::All, true,
             {{"1", "2"}, {"3"}},
             {"End of Grouping 1 : \r\n   - Maximum capacity in grouping reached 13.1\r\n"}},
        // A change-over-box group waits for its boundary before the unit limit closes.
        Case{"ChBoxGroupNotSplitByUnits",
             {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1}}, kKelda,
             TAutoGroupMode::All, true, {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {"11"}},
             {"- Number of IU in grouping reached 8"}},
        // Nor is one that would carry the grouping past the unit limit: the grouping closes
        // before it, so that no grouping is made that the limit refuses where it is stored.
        Case{"ChBoxGroupPastTheUnitLimitStartsTheNextGrouping",
             {{1}, {1}, {1}, {1}, {1}, {1}, {1}, {1, 1}, {1, 1}}, kKelda, TAutoGroupMode::All, true,
             {{"1", "2", "3", "4", "5", "6", "7"}, {"8", "9"}}, {"- Number of IU in grouping reached 8"}},
        Case{"ChBoxGroupSplitByHorsePower", {{4, 1}, {4, 1}, {4, 1}, {4, 1}}, kKelda, TAutoGroupMode::All, true,
             {{"1", "2", "3"}, {"4"}}, {"- Maximum capacity in grouping reached 14.4"}},
        Case{"ChBoxGroupSplitByKeldaRule", {{2, 1}, {8, 1}, {2, 1}}, kKelda, TAutoGroupMode::All, true,
             {{"1"}, {"2"}, {"3"}}},
        Case{"BoxLimit", {{1, 1}, {1, 2}, {1, 3}}, TAutoGroupLimits{8, 14.4, 2}, TAutoGroupMode::All, true,
             {{"1", "2"}, {"3"}}, {"- Number of CH Box in grouping reached 2"}},
        Case{"NewCategory", {{1}, {1, 0, 0, "VRF2P"}}, kKelda, TAutoGroupMode::All, true, {{"1"}, {"2"}},
             {"- New technology category found : VRF2P range"}},
        Case{"ByRoom", roomsOf({"A", "A", "B", "C", "C"}), kKelda, TAutoGroupMode::Room, true,
             {{"1", "2"}, {"3"}, {"4", "5"}}, {"- New room found : B", "- New room found : C"}},
        Case{"AllIgnoresRooms", roomsOf({"A", "A", "B", "C", "C"}), kKelda, TAutoGroupMode::All, true,
             {{"1", "2", "3", "4", "5"}}, {}, {"New room"}},
        // Kept groupings are not taken but still fill the horse power of the one being built.
        Case{"KeepExistingGroupings", {{5}, {5, 0, 7}, {5}, {1}}, kKelda, TAutoGroupMode::All, false,
             {{"1"}, {"3", "4"}}, {}},
        Case{"NothingToSay", {{1}, {1}}, kKelda, TAutoGroupMode::All, true, {{"1", "2"}}, {}, {"End of"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The detail says the horse power reached as the user writes numbers.
TEST(AutoGroupingDetail, SaysTheHorsePowerReachedWithTheUsersSeparator) {
  qvtest::TestManager();
  for (const char* locale : qvtest::kNumberLocales) {
    SCOPED_TRACE(locale);
    // Has to stay alive for the whole pass: both the grouping and the QLocale() that builds the
    // expected text run under it.
    const qvtest::ScopedLocale scoped(locale);
    // 6 + 5 = 11 fits, and 3 more would make 14, so the grouping closes. The text quotes the
    // limit, 13.1, and not the 11 reached.
    const TAutoGroupResult r = AutoGroupLines(
        linesOf({{6, 0, 0, "WMB_VRF"}, {5, 0, 0, "WMB_VRF"}, {3, 0, 0, "WMB_VRF"}}), TAutoGroupMode::All, kWmb, true,
        [](const QStringList&) { return QStringLiteral("Grouping"); }, text);
    const QString reached = QStringLiteral("- Maximum capacity in grouping reached 13") + QLocale().decimalPoint() + u'1';
    EXPECT_TRUE(r.Detail.contains(reached)) << r.Detail.toStdString();
  }
}

TEST(AutoGroupingLimits, ByProductLine) {
  qvtest::TestManager();
  TAutoGroupLimits l;
  ASSERT_TRUE(AutoGroupLimitsOf(128, l));
  EXPECT_EQ(l.Units, 8);
  EXPECT_DOUBLE_EQ(l.HorsePower, 14.4);
  // The same l is reused: it still holds 8 and 14.4 here, so reading 6 and 13.1 shows that this
  // call wrote its own values.
  ASSERT_TRUE(AutoGroupLimitsOf(1024, l));
  EXPECT_EQ(l.Units, 6);
  EXPECT_DOUBLE_EQ(l.HorsePower, 13.1);
  // This product line takes its limits from Manager, so they are compared with its fields and not
  // with literals.
  ASSERT_TRUE(AutoGroupLimitsOf(1, l));
  EXPECT_EQ(l.Units, Manager->MaxIndoorUnits);
  EXPECT_DOUBLE_EQ(l.HorsePower, Manager->MaxOutdoorHorsePower);
  EXPECT_EQ(l.ChBoxes, Manager->MaxChBoxes);
  EXPECT_FALSE(AutoGroupLimitsOf(4, l));
}

TEST(GroupNames, UniqueInTheSelection) {
  qvtest::TestManager();
  // The gap at 2 shows that the lowest free number is taken, not one past the highest. A wish
  // already in use is replaced by such a numbered name, without a suffix of its own.
  const QStringList inUse = {"Grouping 1", "West wing", "Grouping 3"};
  struct {
    const char* wish;
    const char* name;
  } cases[] = {{"", "Grouping 2"}, {"East wing", "East wing"}, {"West wing", "Grouping 2"}, {"Grouping 3", "Grouping 2"}};
  for (const auto& c : cases) EXPECT_EQ(MakeUniqueGroupName(c.wish, inUse, text), c.name) << c.wish;
  EXPECT_EQ(MakeUniqueGroupName("", {}, text), "Grouping 1");
}

TEST(AutoGroupingInvalidated, OnlyWhenAGroupingIsErased) {
  qvtest::TestManager();
  // Only the first line carries the given group; the second has none. The three calls below show
  // that both conditions are needed: erasing must be on, and some line must have a group to lose.
  auto run = [](bool erase, int group) {
    std::vector<TAutoGroupLine> lines = linesOf({{1, 0, group}, {1}});
    return AutoGroupLines(lines, TAutoGroupMode::All, kKelda, erase, {}, text).Invalidated;
  };
  EXPECT_TRUE(run(true, 3));
  EXPECT_FALSE(run(true, 0));
  EXPECT_FALSE(run(false, 3));
}

}  // namespace

#pragma GCC diagnostic pop
