// Editing a line's controller, group and timer: the groups stay consistent and refusals are
// undone on the line and explained.
#include <gtest/gtest.h>

#include "tests/controls_rules/ControlRulesFixture.h"

namespace qvtest {
namespace {

class GroupRulesTest : public ControlRulesTest {
 protected:
  // Office: line 11 carries TD-2 for group 0, line 12 belongs to it; Hall: line 13 without
  // controls. A line of grouping 2 on the same product line uses group 4.
  void SetUp() override {
    ControlRulesTest::SetUp();
    addRoom(1, "Office");
    addLine(11, 1, 1, "QJX", "VRF2PKVL", "TQ-A", "TD-2", 0);
    addLine(12, 1, 1, "QJX", "VRF2PKVL", "TQ-A", QString(), 0);
    addRoom(2, "Hall");
    addLine(13, 2, 1, "QJX", "VRF2PKVL", "TQ-B");
    addRoom(3, "Annex");
    addLine(21, 3, 2, "QJX", "VRF2PKVL", "TQ-A", "TD-2", 4);
  }
  QStringList balloonTexts() const {
    QStringList texts;
    for (const auto& b : balloons) texts << b.first + ": " + b.second;
    return texts;
  }
};

TEST_F(GroupRulesTest, AControllerOnALineWithoutGroupOpensTheProductLinesNextGroup) {
  start();
  edit(13, "IS_RC_CODE", "TD-2");
  EXPECT_EQ(value(13, "IS_RCS_GROUP").toInt(), 5);
  EXPECT_EQ(text(13, "IS_RC_CODE"), "TD-2");
  EXPECT_EQ(Committed(userPath, "SELECT IS_RCS_GROUP FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 13").toInt(), 5);
}

TEST_F(GroupRulesTest, ClearingTheGroupsOnlyControllerClearsTheWholeGroup) {
  start();
  edit(11, "IS_RC_CODE", QVariant());
  for (int id : {11, 12}) {
    EXPECT_TRUE(value(id, "IS_RC_CODE").isNull()) << id;
    EXPECT_TRUE(value(id, "IS_RCS_GROUP").isNull()) << id;
  }
  EXPECT_EQ(balloonTexts(), QStringList{"RCS: RCS Group 0 cleared"});
  EXPECT_TRUE(Committed(userPath, "SELECT IS_RCS_GROUP FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12").isNull());
}

TEST_F(GroupRulesTest, ClearingTheNumberOfTheGroupsControllerLineClearsTheGroup) {
  start();
  edit(11, "IS_RCS_GROUP", QVariant());
  for (int id : {11, 12}) {
    EXPECT_TRUE(value(id, "IS_RC_CODE").isNull()) << id;
    EXPECT_TRUE(value(id, "IS_RCS_GROUP").isNull()) << id;
  }
  EXPECT_EQ(balloonTexts(), QStringList{"RCS: RCS Group 0 cleared"});
}

TEST_F(GroupRulesTest, ClearingOneOfTwoControllersKeepsTheGroupUntilTheLastGoes) {
  addLine(31, 2, 1, "QJX", "VRF2PKVL", "TQ-B", "TW-1", 6);
  addLine(32, 2, 1, "QJX", "VRF2PKVL", "TQ-B", "TW-1", 6);
  start();
  edit(32, "IS_TI_CODE", "MVQ-5T");  // refused: TW-1 takes no timer
  edit(32, "IS_RC_CODE", QVariant());
  EXPECT_TRUE(value(32, "IS_RC_CODE").isNull());
  EXPECT_EQ(value(32, "IS_RCS_GROUP").toInt(), 6);
  EXPECT_EQ(text(31, "IS_RC_CODE"), "TW-1");
  EXPECT_EQ(balloonTexts(), QStringList{"RCS: RCS TW-1 cleared"});
  // Line 31 now holds the group's last controller: taking it out of the group ends the group.
  balloons.clear();
  edit(31, "IS_RCS_GROUP", QVariant());
  for (int id : {31, 32}) EXPECT_TRUE(value(id, "IS_RCS_GROUP").isNull()) << id;
  EXPECT_TRUE(value(31, "IS_RC_CODE").isNull());
  EXPECT_EQ(balloonTexts(), QStringList{"RCS: RCS Group 6 cleared"});
}

TEST_F(GroupRulesTest, AGroupWithALineOnACentralControlThatNeedsGroupsIsNotCleared) {
  start();
  edit(12, "IS_SS_CODE", 1);
  rules->CentralMustUseGroups = true;
  edit(11, "IS_RC_CODE", QVariant());
  EXPECT_EQ(text(11, "IS_RC_CODE"), "TD-2");
  EXPECT_EQ(value(12, "IS_RCS_GROUP").toInt(), 0);
  EXPECT_EQ(balloonTexts(),
            QStringList{"RCS: The RCS group cannot be cleared because the CCS must use a RCS Group"});
  // The calculation copy, which the scans read, holds the controller again.
  goToLine(11);
  EXPECT_EQ(rules->ScanRemoteControlGroup(-1, false).ControllersInGroup, 1);
}

TEST_F(GroupRulesTest, TheControllerOfALineOnACentralControlThatNeedsGroupsComesBack) {
  start();
  edit(11, "IS_SS_CODE", 1);
  rules->GatewayMustUseGroups = true;
  edit(11, "IS_RC_CODE", QVariant());
  EXPECT_EQ(text(11, "IS_RC_CODE"), "TD-2");
  EXPECT_EQ(value(11, "IS_RCS_GROUP").toInt(), 0);
  ASSERT_EQ(balloons.size(), 1);
}

TEST_F(GroupRulesTest, ANewNumberNoOtherLineUsesGivesTheLineAController) {
  start();
  edit(13, "IS_RCS_GROUP", 9);  // no controller: the first the list offers
  EXPECT_EQ(value(13, "IS_RCS_GROUP").toInt(), 9);
  EXPECT_EQ(text(13, "IS_RC_CODE"), "KBR-7");
  edit(11, "IS_RCS_GROUP", 8);  // its own controller goes with it
  EXPECT_EQ(text(11, "IS_RC_CODE"), "TD-2");
  EXPECT_EQ(value(11, "IS_RCS_GROUP").toInt(), 8);
  EXPECT_TRUE(balloons.isEmpty()) << balloonTexts().join('\n').toStdString();
}

TEST_F(GroupRulesTest, RefusedGroupChangesPutTheOldNumberBack) {
  struct Case {
    int line;
    QVariant number;
    QVariant expected;
    const char* balloon;  // empty: refused silently
  };
  const Case cases[] = {
      // TD-2 controls two units: group 0 is full.
      {13, 0, QVariant(), "RCS: RCS constraint error : \nThere are too many IU in this RCS Group\n"},
      {12, -3, 0, ""},  // a negative number
  };
  start();
  for (const Case& c : cases) {
    balloons.clear();
    edit(c.line, "IS_RCS_GROUP", c.number);
    EXPECT_EQ(value(c.line, "IS_RCS_GROUP"), c.expected) << c.line;
    EXPECT_EQ(balloonTexts().join(""), QString::fromLatin1(c.balloon)) << c.line;
  }
}

TEST_F(GroupRulesTest, AControllerRefusedByItsGroupIsUndone) {
  struct Case {
    const char* controller;
    const char* balloon;
  };
  const Case cases[] = {
      // TD-2 allows one controller per group.
      {"TW-1", "RCS: RCS constraint error : TW-1\nThere are too many RCS in this RCS Group\n"},
      // A room-air controller does not suit the group's units, and its limits (one controller,
      // one unit) count for the whole product line.
      {"QRN-WB",
       "RCS: Some RCS in this RCS Group are not compatible with all  IU\nThere are too many RCS in this RCS "
       "Group\nThere are too many IU in this RCS Group\n"},
  };
  start();
  for (const Case& c : cases) {
    balloons.clear();
    edit(12, "IS_RC_CODE", c.controller);
    EXPECT_TRUE(value(12, "IS_RC_CODE").isNull()) << c.controller;
    EXPECT_EQ(value(12, "IS_RCS_GROUP").toInt(), 0);
    EXPECT_EQ(balloonTexts().join(""), QString::fromLatin1(c.balloon));
  }
}

TEST_F(GroupRulesTest, ClearingTheGroupOfALineWithoutControllerLeavesItsGroupMates) {
  start();
  edit(12, "IS_RCS_GROUP", QVariant());
  EXPECT_TRUE(value(12, "IS_RCS_GROUP").isNull());
  EXPECT_EQ(text(11, "IS_RC_CODE"), "TD-2");
  EXPECT_EQ(value(11, "IS_RCS_GROUP").toInt(), 0);
}

TEST_F(GroupRulesTest, ATimerStaysOnlyWithAControllerThatTakesOne) {
  struct Case {
    const char* controller;  // the line's, set in the database
    QVariant expected;
    const char* balloon;
  };
  const Case cases[] = {
      {"TD-2", "MVQ-5T", ""},
      {"TD-0", QVariant(), ""},  // silently restored
      {"", QVariant(), ""},
      {"UNKNOWN", QVariant(), "TIMER: This RCS cannot be linked to a timer"},
  };
  int id = 30;
  for (const Case& c : cases) {
    ++id;
    addLine(id, 2, 1, "QJX", "VRF2PKVL", "TQ-B", c.controller, 20 + id);
  }
  start();
  id = 30;
  for (const Case& c : cases) {
    balloons.clear();
    edit(++id, "IS_TI_CODE", "MVQ-5T");
    EXPECT_EQ(value(id, "IS_TI_CODE"), c.expected) << c.controller;
    EXPECT_EQ(balloonTexts().join(""), QString::fromLatin1(c.balloon)) << c.controller;
  }
}

TEST_F(GroupRulesTest, TheTimerListIsOpenOnlyToALineWhoseControllerTakesATimer) {
  addLine(31, 2, 1, "QJX", "VRF2PKVL", "TQ-B", "TD-0", 7);
  start();
  struct Case {
    int line;
    bool mayTakeTimer;
  };
  for (const Case& c : {Case{11, true}, Case{12, false}, Case{31, false}}) {
    goToLine(c.line);
    EXPECT_EQ(rules->LineMayTakeTimer(), c.mayTakeTimer) << c.line;
  }
  // A line on a central control that has its own timer takes none.
  edit(11, "IS_SS_CODE", 1);
  setRevision("CS", QString(), "MVQ-5T");
  goToLine(11);
  EXPECT_FALSE(rules->LineMayTakeTimer());
}

TEST_F(GroupRulesTest, TheScanCountsTheGroupAndTheProductLine) {
  start();
  goToLine(12);
  const TRCS_Data_Result_Type scan = rules->ScanRemoteControlGroup(-1, true);
  EXPECT_EQ(scan.UnitsInGroup, 2);
  EXPECT_EQ(scan.ControllersInGroup, 1);
  EXPECT_EQ(scan.ControllersOfLine, 2);  // 11 and 21
  EXPECT_EQ(scan.HighestGroup, 4);
  EXPECT_EQ(scan.Controllers, "TD-2");
  EXPECT_TRUE(scan.AllCompatible);
  EXPECT_FALSE(scan.MixedTypes);
  // The lines without group form a group of their own.
  goToLine(13);
  EXPECT_EQ(rules->ScanRemoteControlGroup(-1, false).UnitsInGroup, 1);
  EXPECT_EQ(TControlRules::MinUnitsPerController("TD-2,TW-1,NONE"), 2);
  EXPECT_EQ(TControlRules::MinControllersPerGroup("NONE"), 100000);
}

}  // namespace
}  // namespace qvtest
