// Central controls and gateways: the devices a revision needs, the choices stored with their
// pairing rules, and the "USE CCS" column.
#include <gtest/gtest.h>

#include "app/uDataModule_Reference.h"
#include "controls/core/uCentralControlCounts.h"
#include "platform/ibx/IBQuery.h"
#include "tests/controls_rules/ControlRulesFixture.h"

namespace qvtest {
namespace {

// Makes count lines that are alike, flagged as on the central control and under one outdoor unit.
// The default group is an invalid QVariant, a line without group.
QList<TCentralLine> unitsOnCentral(int count, int grouping = 1, const QString& type = "QJX",
                                   const QVariant& group = QVariant()) {
  QList<TCentralLine> lines;
  for (int i = 0; i < count; ++i) lines.append({grouping, type, true, group, "OU-1"});
  return lines;
}

QVariant noOutdoorUnit(const QString&) { return QVariant(); }

// The ceiling is the units over the central control's limit, rounded up: 33 / 16 is 2.06 and gives
// 3. The gateway count rounds to the nearest, halves to the even number, so 25 / 10 gives 2 but 35
// / 10 gives 4. Without a central limit the ceiling is 25 / 10 rounded up to 3, and the gateway
// count is then 3 as well, not the 2 of the second row.
TEST(CentralCountsTest, UnitLimitsSizeTheCentralControlsAndGatewaysHalvesGoingToEven) {
  struct Case {
    int units, centralMax, gatewayMax;
    int unitCeiling, gatewayCount, centralCount;
  };
  const Case cases[] = {
      {33, 16, 10, 3, 3, 3},  // 3.3 gateways
      {25, 16, 10, 2, 2, 2},  // 2.5 goes to 2
      {35, 16, 10, 3, 4, 3},  // 3.5 goes to 4
      {25, 0, 10, 3, 3, 3},   // no unit limit on the central control: the gateway's sizes it
      {0, 16, 10, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TCentralLimits limits;
    limits.CentralMaxUnits = c.centralMax;
    limits.GatewayMaxUnits = c.gatewayMax;
    const TCentralCounts counts = ComputeCentralCounts(unitsOnCentral(c.units), limits, noOutdoorUnit);
    EXPECT_EQ(counts.Units, c.units);
    EXPECT_EQ(counts.UnitCeiling, c.unitCeiling) << c.units << '/' << c.centralMax;
    EXPECT_EQ(counts.GatewayCount, c.gatewayCount) << c.units << '/' << c.gatewayMax;
    EXPECT_EQ(counts.CentralCount, c.centralCount);
  }
}

// The 20 units of grouping 1 exceed the 16 that OU-16 takes on one address, so they need two,
// although just one of them is on the central control. The unit under OU-X adds no address, as its
// lookup finds nothing. Each ceiling is a total over its limit, rounded up: 4 addresses / 3, 3
// groups / 2 and 4 boards / 2 give 2 apiece.
TEST(CentralCountsTest, AddressesGroupsAndBoards) {
  // Grouping 1: 20 bus units (one on the central control) under an outdoor unit that takes a
  // second address past 16 units; grouping 2: two heat exchangers on the central control and a
  // unit of an outdoor unit missing from the catalogue.
  QList<TCentralLine> lines;
  for (int i = 0; i < 20; ++i) lines.append({1, "QJX", i == 0, i == 0 ? QVariant(3) : QVariant(), "OU-16"});
  lines.append({2, "VOR", true, 5, "OU-X"});
  lines.append({2, "EXV", true, 5, "OU-X"});
  lines.append({2, "QJX", true, QVariant(), "OU-X"});
  const auto twoAddresses = [](const QString& unit) { return unit == "OU-16" ? QVariant(16) : QVariant(); };
  TCentralLimits limits;
  limits.CentralMaxOutdoor = 3;
  limits.CentralMaxGroups = 2;
  limits.GatewayBoards = 2;
  limits.GatewayUnitsPerBoard = 1;
  const TCentralCounts c = ComputeCentralCounts(lines, limits, twoAddresses);
  EXPECT_EQ(c.Addresses, 2 + 2);       // two for grouping 1, one per heat exchanger
  EXPECT_EQ(c.OutdoorCeiling, 2);
  EXPECT_EQ(c.Groups, 3);              // (1, 3), (2, 5) and the line without group
  EXPECT_EQ(c.GroupCeiling, 2);
  EXPECT_EQ(c.Boards, 1 + 1 + 2);      // the ungrouped line, then by grouping
  EXPECT_EQ(c.BoardCeiling, 2);
  EXPECT_EQ(c.CentralCount, 2);
  EXPECT_EQ(c.GatewayCount, 2);
  // The second address needs more units than the limit.
  lines.removeLast();
  for (int i = 0; i < 4; ++i) lines.removeAt(1);
  EXPECT_EQ(ComputeCentralCounts(lines, limits, twoAddresses).Addresses, 1 + 2);
}

class CentralControlTest : public ControlRulesTest {
 protected:
  // The base SetUp assigns referenceRows and the user rows afresh, so it has to run before
  // anything is appended here.
  void SetUp() override {
    ControlRulesTest::SetUp();
    const auto station = [](const char* code, int type, int units, int mustRcs, int timer, int screen, int perOu) {
      return QStringLiteral("INSERT INTO CENTRAL_STATION_SYSTEM (SS_CODE, SS_TYPE, SS_REF_STATE, SS_REFERENCE, "
                            "SS_MAX_NB_OF_IU_CONTROLED, SS_MUST_USE_A_RCS, SS_CAN_USE_A_TIMER, SS_CAN_USE_A_SCREEN, "
                            "SS_MAX_NB_PER_OU) VALUES ('%1', %2, 0, 'Ref %1', %3, %4, %5, %6, %7)")
          .arg(QLatin1String(code))
          .arg(type)
          .arg(units)
          .arg(mustRcs)
          .arg(timer)
          .arg(screen)
          .arg(perOu);
    };
    // The GASS_SS rows pair CS-16 with both gateways and CS-NT with neither, which is what makes
    // CS-NT with GW-10 a refused pair. GW-M is the gateway with a mandatory pairing and a maximum
    // of 2 per outdoor unit.
    referenceRows << station("CS-16", 0, 16, 0, 1, 1, 0) << station("CS-NT", 0, 16, 1, 0, 0, 0)
                  << station("GW-10", 1, 10, 0, 0, 0, 0) << station("GW-M", 1, 10, 0, 0, 0, 2)
                  << "INSERT INTO GASS_SS (SS_CODE, GA_SS_CODE, GS_MANDATORY) VALUES ('CS-16', 'GW-10', 0)"
                  << "INSERT INTO GASS_SS (SS_CODE, GA_SS_CODE, GS_MANDATORY) VALUES ('CS-16', 'GW-M', 1)";
    addRoom(1, "Office");
    addLine(11, 1, 1, "QJX", "VRF2PKVL", "QJX-1.0KVL3", "TD-2", 0);
    addLine(12, 1, 1, "QJX", "VRF2PKVL", "TQ-A", QString(), 0);
    addLine(13, 1, 1, "QJX", "VRF2PKVL", "TQ-B");
  }
};

TEST_F(CentralControlTest, AKnownCentralControlIsStoredCountedAndShown) {
  start();
  edit(11, "IS_SS_CODE", 1);
  edit(12, "IS_SS_CODE", 1);
  rules->PageCentralControl = "CS-16";
  rules->UpdateCentralControl();
  EXPECT_EQ(revisionText("RE_CS_CODE"), "CS-16");
  EXPECT_TRUE(rules->CentralCanUseTimer);
  EXPECT_EQ(rules->Panel.Counts.Units, 2);
  EXPECT_EQ(revision->FieldByName("RE_NUMBER_OF_CSS")->AsInteger(), 1);
  EXPECT_TRUE(rules->Panel.CentralKnown);
  EXPECT_EQ(rules->Panel.CentralReference, "Ref CS-16");
  EXPECT_FALSE(rules->Panel.CanDeleteCentral);  // still needed
  EXPECT_TRUE(rules->Panel.ShowNoTimer);
  EXPECT_FALSE(rules->Panel.UseCentralReadOnly);
  // The current line, on the central control, takes its unit's gateway.
  goToLine(11);
  rules->UpdateCentralControl();
  EXPECT_EQ(text(11, "IS_IR_CODE_GATEWAY"), "GWU-1");
}

TEST_F(CentralControlTest, WithoutLinesOnTheCentralControlNothingIsNeededAndBothCanGo) {
  start();
  rules->PageCentralControl = "CS-16";
  rules->PageGateway = "GW-10";
  rules->UpdateCentralControl();
  EXPECT_EQ(revisionText("RE_CCS_GATEWAY"), "GW-10");
  EXPECT_EQ(rules->Panel.Counts.CentralCount, 0);
  EXPECT_EQ(rules->Panel.Counts.GatewayCount, 0);
  EXPECT_TRUE(rules->Panel.CanDeleteCentral);
  EXPECT_TRUE(rules->Panel.CanDeleteGateway);
  EXPECT_FALSE(rules->Panel.ShowGatewayCount);
}

TEST_F(CentralControlTest, RefusedChoicesAreNotStoredAndSayWhy) {
  struct Case {
    const char* central;
    const char* gateway;
    const char* balloon;
  };
  const Case cases[] = {
      {"CS-NT", "GW-10", "panel 0: The CCS is not compatible with the gateway"},
      {"", "GW-M", "panel 1: This gateway requires a CCS"},
      {"UNKNOWN", "", ""},  // not in the catalogue: neither stored nor counted
  };
  start();
  for (const Case& c : cases) {
    balloons.clear();
    rules->PageCentralControl = c.central;
    rules->PageGateway = c.gateway;
    rules->UpdateCentralControl();
    QStringList texts;
    for (const auto& b : balloons) texts << b.first + ": " + b.second;
    // An empty expected text skips the balloon check, so the unknown code is judged by what is
    // stored and by the emptied page field.
    EXPECT_TRUE(texts.contains(QString::fromLatin1(c.balloon)) || !*c.balloon) << texts.join('\n').toStdString();
    EXPECT_EQ(revisionText("RE_CS_CODE"), "") << c.central;
    EXPECT_EQ(rules->PageCentralControl, "");
  }
}

TEST_F(CentralControlTest, ACentralControlThatNeedsGroupsIsRefusedWhileALineOnItHasNone) {
  start();
  edit(13, "IS_SS_CODE", 1);
  rules->PageCentralControl = "CS-NT";  // must use groups
  rules->UpdateCentralControl();
  EXPECT_EQ(revisionText("RE_CS_CODE"), "");
  ASSERT_FALSE(balloons.isEmpty());
  EXPECT_EQ(balloons.first().second, "This CCS cannot be used because an IU connected to a CCS has no RCS");
}

TEST_F(CentralControlTest, TheWiredFamilyForcesItsGatewayAndPutsEveryLineOnTheBusOnceConfirmed) {
  start();
  services.Answers = {true};
  rules->PageCentralControl = "QRN-W1";
  rules->UpdateCentralControl();
  EXPECT_EQ(revisionText("RE_CS_CODE"), "QRN-W1");
  EXPECT_EQ(revisionText("RE_CCS_GATEWAY"), "QRN-G1");
  bool told = false;
  for (const auto& b : balloons) told = told || b.second == "With this CCS you must use this gateway";
  EXPECT_TRUE(told);
  ASSERT_EQ(services.Questions.size(), 1);
  for (int id : {11, 12, 13}) {
    EXPECT_EQ(value(id, "IS_SS_CODE").toInt(), 1) << id;
    EXPECT_TRUE(value(id, "IS_RC_CODE").isNull()) << id;
    EXPECT_TRUE(value(id, "IS_RCS_GROUP").isNull()) << id;
  }
  EXPECT_FALSE(rules->Reloading);
}

TEST_F(CentralControlTest, TheWiredFamilyAnsweredNoChangesNothing) {
  start();
  services.Answers = {false};
  rules->PageCentralControl = "QRN-W1";
  rules->UpdateCentralControl();
  EXPECT_EQ(revisionText("RE_CS_CODE"), "");
  EXPECT_EQ(text(11, "IS_RC_CODE"), "TD-2");
}

TEST_F(CentralControlTest, TimerAndScreenOfTheCentralControl) {
  start();
  edit(11, "IS_SS_CODE", 1);
  edit(11, "IS_TI_CODE", "MVQ-5T");
  rules->PageCentralControl = "CS-16";
  rules->PageTimer = "TMR-W2";
  rules->PageScreen = "SCR-7";
  rules->UpdateCentralControl();
  EXPECT_EQ(revisionText("RE_CCS_TI_CODE"), "TMR-W2");
  EXPECT_EQ(revisionText("RE_CCS_SC_CODE"), "SCR-7");
  // The lines on the central control lose their own timer.
  EXPECT_TRUE(value(11, "IS_TI_CODE").isNull());
  // The page's choice is emptied once stored. The text NULL assigned below is a different value
  // and asks for the stored timer to be removed, while the stored screen stays.
  EXPECT_TRUE(rules->PageTimer.isEmpty());
  EXPECT_TRUE(rules->Panel.ShowTimer);
  EXPECT_EQ(rules->Panel.TimerReference, "TMR-W2");
  rules->PageTimer = "NULL";
  rules->UpdateCentralControl();
  EXPECT_EQ(revisionText("RE_CCS_TI_CODE"), "");
  EXPECT_EQ(revisionText("RE_CCS_SC_CODE"), "SCR-7");
  // A central control that takes no timer changes nothing but clears a stored timer.
  rules->PageTimer = "TMR-W2";
  rules->UpdateCentralControl();
  rules->PageCentralControl = "CS-NT";
  rules->PageTimer = "MVQ-5T";
  rules->UpdateCentralControl();
  EXPECT_EQ(revisionText("RE_CS_CODE"), "CS-NT");
  EXPECT_EQ(revisionText("RE_CCS_TI_CODE"), "");
  EXPECT_EQ(revisionText("RE_CCS_SC_CODE"), "");
}

TEST_F(CentralControlTest, ANewCentralControlIsWrittenIntoTheCentralStationDrawingItems) {
  addUserRows({"INSERT INTO DRAWING (DR_ID, GR_ID) VALUES (1, 1)",
                  "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE) VALUES (1, 1, 8, 'OLD')",
                  "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE) VALUES (2, 1, 2, 'QJX-1.0KVL3')"});
  start();
  rules->PageCentralControl = "CS-16";
  rules->UpdateCentralControl();
  // In the user transaction, committed with the page's save.
  EXPECT_EQ(Committed(userPath, "SELECT DI_CODE FROM DRAWING_ITEMS WHERE DI_ID = 1").toString(), "OLD");
  dm->IBTransaction_User->CommitRetaining();
  const QList<QVariantList> stored =
      ReadRows(userPath, "SELECT DI_CODE, DI_REFERENCE FROM DRAWING_ITEMS ORDER BY DI_ID");
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[0], (QVariantList{"CS-16", "Ref CS-16"}));
  EXPECT_EQ(stored[1].value(0).toString(), "QJX-1.0KVL3");
}

TEST_F(CentralControlTest, TheUseCentralColumnFollowsTheGroupRuleAndSpreadsOverTheGrouping) {
  start();
  int applications = 0;
  // A counter stands in for the real notice: a request to spread the flag is merely counted, and
  // the test does the spreading itself further down.
  rules->Notices.ApplyCentralFlagSoon = [&] { ++applications; };
  rules->CentralMustUseGroups = true;
  edit(13, "IS_SS_CODE", 1);  // no group
  EXPECT_EQ(value(13, "IS_SS_CODE").toInt(), 0);
  EXPECT_EQ(applications, 0);
  ASSERT_EQ(balloons.size(), 1);
  EXPECT_EQ(balloons.first().second, "The CCS need to be linked to a RCS Group");
  edit(11, "IS_SS_CODE", 1);
  EXPECT_EQ(applications, 1);
  goToLine(11);
  rules->ApplyCentralFlagToGrouping();
  EXPECT_EQ(value(12, "IS_SS_CODE").toInt(), 1);
  EXPECT_EQ(value(13, "IS_SS_CODE").toInt(), 0);  // refused without a group
  EXPECT_EQ(Committed(userPath, "SELECT IS_SS_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12").toInt(), 1);
}

// CS-16 is chosen along with GW-M because that gateway is refused on its own. The spin's maximum
// of 2 is the gateway's SS_MAX_NB_PER_OU.
TEST_F(CentralControlTest, TheGatewaysOfTheGroupingsOutdoorUnit) {
  start();
  rules->PageGateway = "GW-M";
  rules->PageCentralControl = "CS-16";
  rules->UpdateCentralControl();
  EXPECT_TRUE(rules->Panel.ShowGatewaySpin);
  EXPECT_EQ(rules->Panel.GatewaySpinMax, 2);
  // The fraction is dropped, not rounded: 1.7 gives 1, though 2 would still be within the maximum.
  rules->SetGatewayCount(1.7);
  EXPECT_EQ(sel->IBQ_Groups->FieldByName("GR_NB_GATEWAY")->AsInteger(), 1);
}

}  // namespace
}  // namespace qvtest
