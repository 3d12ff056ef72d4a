// Receivers, panels and options: a wireless controller gets a receiver or a panel with one, a
// wired one does not, and the options follow the unit and the controller.
#include <gtest/gtest.h>

#include "platform/ibx/IBQuery.h"
#include "tests/controls_rules/ControlRulesFixture.h"

namespace qvtest {
namespace {

// Rows and changes to referenceRows go in before start(). After that a test acts through edit(),
// which applies the rules of one field, or ApplyReceiverRules(), which makes a pass over the
// lines.
class ReceiverRulesTest : public ControlRulesTest {
 protected:
  void SetUp() override {
    ControlRulesTest::SetUp();
    // Wall units: KNS-T1 of the older series, KNS-KVL2 of series KVL; both take the receiver.
    for (const char* unit : {"KNS-T1", "KNS-KVL2"}) {
      // One arg() call fills both %1 places, so IU_CODE and IU_REFERENCE hold the same text.
      referenceRows << QStringLiteral("INSERT INTO INDOOR_UNIT (IU_CODE, IU_REF_STATE, IU_REFERENCE, IT_CODE, "
                                      "IU_NOMINAL_HORSE_POWER) VALUES ('%1', 0, '%1', 'KNS1', 1)")
                           .arg(QLatin1String(unit))
                    << QStringLiteral("INSERT INTO IU_TC (TC_CODE, IU_CODE) VALUES ('VRF2PKVL', '%1')").arg(QLatin1String(unit))
                    << QStringLiteral("INSERT INTO IU_IR (IU_CODE, IR_CODE) VALUES ('%1', 'R-2')").arg(QLatin1String(unit));
    }
    // Both wall units are of type KNS1, and their tests use TW-1 as the line's controller.
    referenceRows << "INSERT INTO RC_IT (RC_CODE, IT_CODE) VALUES ('TW-1', 'KNS1')";
    addRoom(1, "Office");
  }
  QStringList panels() {
    QStringList codes;
    TIBQuery* q = sel->IBQ_lkup_Panel;
    // What the filter lets through depends on the current line, so goToLine() has to come before
    // this. The filter is left off afterwards, whatever its state was before.
    q->SetFiltered(true);
    for (q->First(); !q->Eof(); q->Next()) codes << q->FieldByName("IR_CODE")->AsString();
    q->SetFiltered(false);
    return codes;
  }
};

TEST_F(ReceiverRulesTest, AWirelessControllerTakesThePanelWithReceiverItWorksWith) {
  addLine(11, 1, 1, "QJX", "VRF2PKVL", "TQ-A", "TW-1", 0);
  start();
  rules->ApplyReceiverRules();
  EXPECT_EQ(text(11, "IS_IR_CODE_PANEL"), "P-3");
  EXPECT_TRUE(value(11, "IS_IR_CODE").isNull());
  // A receiver chosen beside it is taken away again.
  edit(11, "IS_IR_CODE", "R-2");
  EXPECT_TRUE(value(11, "IS_IR_CODE").isNull());
  EXPECT_EQ(text(11, "IS_IR_CODE_PANEL"), "P-3");
}

TEST_F(ReceiverRulesTest, WithOnlyPlainPanelsAWirelessControllerGetsThePanelAndAReceiver) {
  // removeAll() compares whole strings: if this text differs by one character from the fixture's
  // row, P-3 stays linked to TW-1 and the case tested here never arises.
  referenceRows.removeAll("INSERT INTO RC_IR (RC_CODE, IR_CODE) VALUES ('TW-1', 'P-3')");
  addLine(11, 1, 1, "QJX", "VRF2PKVL", "TQ-A", "TW-1", 0);
  start();
  rules->ApplyReceiverRules();
  EXPECT_EQ(text(11, "IS_IR_CODE_PANEL"), "P-1");
  EXPECT_EQ(text(11, "IS_IR_CODE"), "R-2");
  // Reads the user database rather than the line table, so the receiver must have been committed
  // as well.
  EXPECT_EQ(Committed(userPath, "SELECT IS_IR_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11").toString(), "R-2");
}

TEST_F(ReceiverRulesTest, AWiredControllerLosesTheReceiverAndIsOfferedOnlyPlainPanels) {
  addLine(11, 1, 1, "QJX", "VRF2PKVL", "TQ-A", "TD-2", 0);
  start();
  goToLine(11);
  EXPECT_EQ(panels(), QStringList{"P-1"});
  // No full pass follows: the edit alone has to replace P-3 by the plain panel P-1.
  edit(11, "IS_IR_CODE_PANEL", "P-3");
  EXPECT_EQ(text(11, "IS_IR_CODE_PANEL"), "P-1");
  edit(11, "IS_IR_CODE", "R-2");
  EXPECT_TRUE(value(11, "IS_IR_CODE").isNull());
}

TEST_F(ReceiverRulesTest, AnOlderWallUnitTakesAReceiverOnlyUnderTheCentralControlsThatNeedIt) {
  struct Case {
    const char* central;
    QVariant receiver;
  };
  const Case cases[] = {{"GAVIT-M2", "R-2"}, {"NORVA-W9", "R-2"}, {"MVQ-5S", QVariant()}, {"", QVariant()}};
  addLine(11, 1, 1, "KNS1", "VRF2PKVL", "KNS-T1", "TW-1", 0);
  start();
  for (const Case& c : cases) {
    setRevision(c.central);
    rules->ApplyReceiverRules();
    EXPECT_EQ(value(11, "IS_IR_CODE"), c.receiver) << c.central;
  }
}

TEST_F(ReceiverRulesTest, AKvlWallUnitAloneInItsGroupHasNoReceiverAfterAFullPass) {
  addLine(11, 1, 1, "KNS1", "VRF2PKVL", "KNS-KVL2", "TW-1", 0);
  start();
  edit(11, "IS_IR_CODE", "R-2");
  rules->ApplyReceiverRules();
  EXPECT_TRUE(value(11, "IS_IR_CODE").isNull());
}

TEST_F(ReceiverRulesTest, AMotionSensorStaysOnlyWithItsControllerAndAUnitThatTakesIt) {
  struct Case {
    const char* unit;
    const char* controller;
    QVariant sensor;
  };
  // The first case fits; the second fails by its controller, the third by its unit. Each line uses
  // its id as group number (11, 12, 13), so the controllers never meet in one group.
  const Case cases[] = {{"TQ-A", "KBR-8", "M-10"}, {"TQ-A", "TD-2", QVariant()}, {"TQ-B", "KBR-8", QVariant()}};
  int id = 10;
  for (const Case& c : cases) {
    ++id;
    addLine(id, 1, 1, "QJX", "VRF2PKVL", c.unit, c.controller, id);
  }
  start();
  id = 10;
  for (int i = 0; i < 3; ++i) edit(++id, "IS_IR_CODE_MOTION_SENSOR", "M-10");
  rules->ApplyReceiverRules();
  id = 10;
  for (const Case& c : cases) EXPECT_EQ(value(++id, "IS_IR_CODE_MOTION_SENSOR"), c.sensor) << c.unit << c.controller;
}

TEST_F(ReceiverRulesTest, TheExpansionValveKitFollowsTheUnit) {
  addLine(11, 1, 1, "QJX", "VRF2PKVL", "TQ-A", "TD-2", 0);
  addLine(12, 1, 1, "QJX", "VRF2PKVL", "TQ-B", "TD-2", 1);
  start();
  edit(12, "IS_IR_CODE_EEV", "E-8");
  rules->ApplyReceiverRules();
  EXPECT_EQ(text(11, "IS_IR_CODE_EEV"), "E-8");
  EXPECT_TRUE(value(12, "IS_IR_CODE_EEV").isNull());
}

TEST_F(ReceiverRulesTest, DefaultsThatFailPartWayStillGiveTheLinesSetSoFarTheirReceivers) {
  addRoom(2, "Store");
  addLine(11, 1, 1, "QJX", "VRF2PKVL", "TQ-A");
  addLine(12, 2, 1, "QJX", "VRF2PKVL", "TQ-A");
  start();
  // The second line's first store fails.
  TMemTable* memT = lines();
  // The table's own handler is kept and called from the replacement, so posts that do not fail run
  // as usual.
  const auto own = memT->BeforePost;
  bool failed = false;
  memT->BeforePost = [&](TDataSet* ds) {
    if (!failed && ds->FieldByName("IS_ID")->AsInteger() == 12) {
      failed = true;
      throw std::runtime_error("the line could not be stored");
    }
    if (own) own(ds);
  };
  rules->DefaultController = "TW-1";  // wireless
  EXPECT_THROW(rules->ApplyControlDefaults(), std::runtime_error);
  // The replacement refers to local variables of this test, so it must be gone before they are.
  memT->BeforePost = own;
  ASSERT_TRUE(failed);
  // The first line got its controller, and the receiver rules ran over it all the same.
  EXPECT_EQ(text(11, "IS_RC_CODE"), "TW-1");
  EXPECT_EQ(text(11, "IS_IR_CODE_PANEL"), "P-3");
  // The exception must not leave the defaults mode or the controller list's filter switched on, as
  // later edits would then run under them.
  EXPECT_FALSE(rules->ApplyingDefaults);
  EXPECT_FALSE(sel->IBQ_lkup_RCS->Filtered());
}

TEST_F(ReceiverRulesTest, OptionListsShowWhatTheUnitAccepts) {
  addLine(11, 1, 1, "QJX", "VRF2PKVL", "TQ-A", "KBR-8", 0);
  addLine(12, 1, 1, "QJX", "VRF2PKVL", "QJX-1.0KVL3", "TD-2", 1);
  start();
  goToLine(12);
  QString gateway;
  // Without a code the question is whether the unit takes a gateway at all, and the one found
  // comes back through the pointer. With a code, only that code is judged.
  EXPECT_TRUE(rules->IsIUGatewayAllowed(QString(), &gateway));
  EXPECT_EQ(gateway, "GWU-1");
  EXPECT_FALSE(rules->IsIUGatewayAllowed("P-1"));
  goToLine(11);
  EXPECT_FALSE(rules->IsIUGatewayAllowed(QString()));
  TIBQuery* eev = sel->IBQ_lkup_EEV;
  eev->SetFiltered(true);
  EXPECT_EQ(eev->RecordCount(), 1);
  eev->SetFiltered(false);
}

}  // namespace
}  // namespace qvtest
