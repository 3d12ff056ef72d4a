// The controllers a line may take and the defaults of a grouping.
#include <QStringList>

#include <gtest/gtest.h>

#include "app/uManager.h"
#include "controls/core/uControlModelRules.h"
#include "platform/ibx/IBQuery.h"
#include "tests/controls_rules/ControlRulesFixture.h"

namespace qvtest {
namespace {

// The specific endings win over the type's general row: RAI-25VUZZB1 gives TLK-21, while
// RAI-25VUZXX and the lower-case RAI-25VUZzb1 fall through to TLK-12. An empty controller means
// that a row was found but names no default.
TEST(ControllerRuleTableTest, TheFirstRowOfTheUnitsTypeWhoseConditionHoldsGivesItsDefault) {
  struct Case {
    const char* type;
    const char* unit;
    const char* controller;  // empty: no built-in default
  };
  const Case cases[] = {
      {"VUO", "RAI-35VUOZA2", "QRN-WA"},      {"VUM1", "RAI-20VUM1ZB1", "TLK-14"},
      {"VUM2", "RAI-25VUM225ZC", "TLK-12"},   {"VUB", "RAI-25VUB45ZD", "TLK-12"},
      {"VUZ", "RAI-25VUZZB1", "TLK-21"},      {"VUZ", "RAI-25VUZZB2", "TLK-21"},
      {"VUZ", "RAI-25VUZZC7", "TLK-11"},      {"VUZ", "RAI-45VUZ45ZD", "TLK-11"},
      {"VUZ", "RAI-25VUZXX", "TLK-12"},       {"VUZ1", "RAI-35VUZ1ZA1", "TLK-31"},
      {"VUZ1", "RAI-35VUZ1ZA2", "TLK-41"},    {"VUZ1", "RAI-35VUZ1ZA3", "TLK-13"},
      {"VUZ1", "RAI-35VUZ1XX", "TLK-12"},     {"VUZ", "RAI-25VUZzb1", "TLK-12"},  // case counts
      {"QJXM", "QJXM-1.0KVL4", ""},           {"QJXM", "QJXM-1.0KVL3", ""},
  };
  for (const Case& c : cases) {
    const TControllerRule* rule = FindControllerRule(c.type, c.unit);
    ASSERT_NE(rule, nullptr) << c.type << ' ' << c.unit;
    EXPECT_EQ(rule->DefaultController, QString::fromLatin1(c.controller)) << c.type << ' ' << c.unit;
  }
  // A type without rows gives a null pointer, which differs from a row with an empty default as
  // QJXM has.
  EXPECT_EQ(FindControllerRule("QJX", "QJX-1.0KVL3"), nullptr);
  EXPECT_FALSE(HasControllerRules("QJX"));
}

// The VUO and VUZ rows name what they offer, so another controller is out. The QJXM rows instead
// refuse a controller: KBR-31 for the KVL4 unit, KBR-32 for the KVL3 one. The units are ones the
// test above finds a row for, since the result is dereferenced without a check.
TEST(ControllerRuleTableTest, RowsOfferTheirControllersOrRefuseOne) {
  struct Case {
    const char* type;
    const char* unit;
    const char* controller;
    bool offered;
  };
  const Case cases[] = {
      {"VUO", "RAI-35VUOZA2", "QRN-WA", true},   {"VUO", "RAI-35VUOZA2", "QRN-WB", false},
      {"VUZ", "RAI-25VUZZB1", "QRN-WB", true},   {"VUZ", "RAI-25VUZZB1", "TLK-12", false},
      {"QJXM", "QJXM-1.0KVL4", "KBR-31", false}, {"QJXM", "QJXM-1.0KVL4", "KBR-32", true},
      {"QJXM", "QJXM-1.0KVL3", "KBR-32", false}, {"QJXM", "QJXM-1.0KVL3", "KBR-7", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RuleOffers(*FindControllerRule(c.type, c.unit), c.controller), c.offered)
        << c.type << ' ' << c.unit << ' ' << c.controller;
  EXPECT_TRUE(IsRefusedForLanguage("KBR-7", "FR"));
  EXPECT_FALSE(IsRefusedForLanguage("KBR-7", "EN"));
  EXPECT_FALSE(IsRefusedForLanguage("KBR-8", "FR"));
}

class ControllerListTest : public ControlRulesTest {
 protected:
  // The codes the controller list offers for a context.
  QStringList offered(const QString& type, const QString& category) {
    TIBQuery* q = sel->IBQ_lkup_RCS;
    sel->FilterIUType = type;
    sel->FilterTechnology = category;
    // The filter reads the two context fields set above; switching it off and on again makes the
    // query judge its records anew for this context.
    q->SetFiltered(false);
    q->SetFiltered(true);
    QStringList codes;
    for (q->First(); !q->Eof(); q->Next()) codes << q->FieldByName("RC_CODE")->AsString();
    q->SetFiltered(false);
    return codes;
  }
};

TEST_F(ControllerListTest, TheListOffersTheControllersOfTheTypeAndCategoryInTheLanguage) {
  addRoom(1, "Office");
  addLine(11, 1, 1, "QJX", "VRF2PKVL", "TQ-A");
  start();
  EXPECT_EQ(offered("QJX", "VRF2PKVL"), (QStringList{"KBR-7", "KBR-8", "TD-0", "TD-2", "TW-1"}));
  // Another category of the same type offers nothing: no QJX unit is sold in it.
  EXPECT_TRUE(offered("QJX", "MONO").isEmpty());
  // FR takes away KBR-7 and nothing else. The language sits in the shared Manager, so it is
  // cleared before the next list is read.
  Manager->LanguageCode = QStringLiteral("FR");
  EXPECT_EQ(offered("QJX", "VRF2PKVL"), (QStringList{"KBR-8", "TD-0", "TD-2", "TW-1"}));
  Manager->LanguageCode.clear();
  // Without context every controller is offered once per category it suits.
  EXPECT_TRUE(offered("", "").contains("QRN-WB"));
}

TEST_F(ControllerListTest, AUnitOfABuiltInTypeIsOfferedOnlyItsRowsControllers) {
  // TLK-12 is linked to the type as well, so its absence from the list below is the work of the
  // unit's own rule row and not of a missing link.
  referenceRows << "INSERT INTO RC_IT (RC_CODE, IT_CODE) VALUES ('TLK-21', 'VUZ')"
                << "INSERT INTO RC_IT (RC_CODE, IT_CODE) VALUES ('TLK-12', 'VUZ')"
                << "INSERT INTO INDOOR_UNIT (IU_CODE, IU_REF_STATE, IU_REFERENCE, IT_CODE, IU_NOMINAL_HORSE_POWER) "
                   "VALUES ('RAI-25VUZZB1', 0, 'RAI-25VUZZB1', 'VUZ', 1)"
                << "INSERT INTO IU_TC (TC_CODE, IU_CODE) VALUES ('MONO', 'RAI-25VUZZB1')";
  addRoom(1, "Bedroom");
  addLine(11, 1, 1, "VUZ", "MONO", "RAI-25VUZZB1");
  start();
  goToLine(11);
  EXPECT_EQ(offered("VUZ", "MONO"), (QStringList{"QRN-WB", "TLK-21"}));
}

TEST_F(ControllerListTest, SensorAndKitListsOfferTheUnitsOwn) {
  addRoom(1, "Office");
  addLine(11, 1, 1, "QJX", "VRF2PKVL", "TQ-A");
  addLine(12, 1, 1, "QJX", "VRF2PKVL", "TQ-B");
  addLine(13, 1, 1, "QJX", "VRF2PKVL", "");
  start();
  const auto codes = [](TIBQuery* q, const char* field) {
    q->SetFiltered(true);
    QStringList list;
    for (q->First(); !q->Eof(); q->Next()) list << q->FieldByName(field)->AsString();
    q->SetFiltered(false);
    // Repeated codes count once, as the question is which codes are offered, not in how many
    // records.
    list.removeDuplicates();
    return list;
  };
  goToLine(11);
  EXPECT_EQ(codes(sel->IBQ_lkup_RS, "RS_CODE"), QStringList{"RSN-1"});
  EXPECT_EQ(codes(sel->IBQ_lkup_Dravolenti_Kit, "DK_CODE"), QStringList{"DVK-1"});
  for (int id : {12, 13}) {
    goToLine(id);
    EXPECT_TRUE(codes(sel->IBQ_lkup_RS, "RS_CODE").isEmpty()) << id;
    EXPECT_TRUE(codes(sel->IBQ_lkup_Dravolenti_Kit, "DK_CODE").isEmpty()) << id;
  }
  // Leaving the page gives the kit list back its own filter.
  rules->RemoveHooks();
  EXPECT_TRUE(bool(sel->IBQ_lkup_Dravolenti_Kit->OnFilterRecord));
  // Unlike the kit list, the sensor list is left without any filter.
  EXPECT_FALSE(bool(sel->IBQ_lkup_RS->OnFilterRecord));
}

class DefaultsTest : public ControlRulesTest {};

TEST_F(DefaultsTest, OneGroupPerRoomUntilTheControllersUnitLimitFromTheProductLinesHighestGroup) {
  addRoom(1, "Open space");
  for (int id = 11; id <= 15; ++id) addLine(id, 1, 1, "QJX", "VRF2PKVL", "TQ-A");
  addRoom(2, "Annex");
  // A line of the same product line in another grouping already uses group 4.
  addLine(21, 2, 2, "QJX", "VRF2PKVL", "TQ-A", "TD-2", 4);
  start();
  rules->DefaultController = "TD-2";
  rules->ApplyControlDefaults();
  const QVariant groups[] = {5, 5, 6, 6, 7};
  const char* controllers[] = {"TD-2", "", "TD-2", "", "TD-2"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(value(11 + i, "IS_RCS_GROUP"), groups[i]) << 11 + i;
    EXPECT_EQ(text(11 + i, "IS_RC_CODE"), QString::fromLatin1(controllers[i])) << 11 + i;
    EXPECT_EQ(value(11 + i, "IS_SS_CODE").toInt(), 0);
  }
  // The lines are stored and their calculation copies follow.
  EXPECT_EQ(Committed(userPath, "SELECT IS_RCS_GROUP FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 14").toInt(), 6);
  EXPECT_FALSE(rules->ApplyingDefaults);
  // A context or filter left behind would narrow the controller list for whoever reads it next.
  EXPECT_TRUE(sel->FilterIUType.isEmpty());
  EXPECT_FALSE(sel->IBQ_lkup_RCS->Filtered());
}

struct RoomCase {
  const char* controller;
  bool oneRoom;  // else one room per line
  int groups[3];
};

// ControlRulesTest is a plain fixture, so the parameter comes in through WithParamInterface.
class RoomDefaultsTest : public ControlRulesTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(RoomDefaultsTest, RoomsAndUnitLimitsDecideTheGroups) {
  const RoomCase& c = GetParam();
  for (int i = 0; i < 3; ++i) {
    const int room = c.oneRoom ? 1 : i + 1;
    // The shared room is inserted once, or its RO_ID would be added three times.
    if (i == 0 || !c.oneRoom) addRoom(room, QStringLiteral("Room %1").arg(room));
    addLine(11 + i, room, 1, "QJX", "VRF2PKVL", "TQ-A");
  }
  start();
  rules->DefaultController = c.controller;
  rules->ApplyControlDefaults();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(value(11 + i, "IS_RCS_GROUP").toInt(), c.groups[i]) << 11 + i;
    // With a room per line every line opens a group and carries the controller; in a shared room,
    // which stays one group in these cases, the first line does.
    const bool carries = !c.oneRoom || i == 0;
    EXPECT_EQ(text(11 + i, "IS_RC_CODE"), carries ? QString::fromLatin1(c.controller) : QString()) << 11 + i;
  }
}

// Two or more rooms: one group each, each line with the controller; a controller without unit
// limit (or a limit above the room's lines) makes the whole room one group.
INSTANTIATE_TEST_SUITE_P(Rooms, RoomDefaultsTest,
                         ::testing::Values(RoomCase{"TD-2", false, {0, 1, 2}}, RoomCase{"TD-0", true, {0, 0, 0}},
                                           RoomCase{"TW-1", true, {0, 0, 0}}));

// The line starts with TD-2 and group 3, so the nulls show that a default the list refuses wipes
// the old choice instead of keeping it.
TEST_F(DefaultsTest, AControllerTheListDoesNotOfferLeavesTheLineWithoutControllerAndGroup) {
  addRoom(1, "Office");
  addLine(11, 1, 1, "QJX", "VRF2PKVL", "TQ-A", "TD-2", 3);
  start();
  rules->DefaultController = "QRN-WB";  // a room-air controller
  rules->ApplyControlDefaults();
  EXPECT_TRUE(value(11, "IS_RC_CODE").isNull());
  EXPECT_TRUE(value(11, "IS_RCS_GROUP").isNull());
}

TEST_F(DefaultsTest, KitSensorTimerAndCentralFlagFollowThePagesChoices) {
  addRoom(1, "Office");
  addLine(11, 1, 1, "QJX", "VRF2PKVL", "TQ-A");
  addLine(12, 1, 1, "QJX", "VRF2PKVL", "TQ-B");
  start();
  edit(11, "IS_IR_CODE_EEV", "E-8");
  rules->DefaultController = "TD-2";
  rules->DefaultKit = "DVK-1";
  rules->DefaultSensor = "RSN-1";
  rules->PageTimer = "MVQ-5T";
  rules->PageCentralControl = "MVQ-5S";
  rules->ApplyControlDefaults();
  // TQ-A takes the kit and sensor, TQ-B neither.
  EXPECT_EQ(text(11, "IS_DK_CODE"), "DVK-1");
  EXPECT_EQ(text(11, "IS_RS_CODE"), "RSN-1");
  EXPECT_TRUE(value(12, "IS_DK_CODE").isNull());
  EXPECT_TRUE(value(12, "IS_RS_CODE").isNull());
  EXPECT_EQ(value(11, "IS_SS_CODE").toInt(), 1);
  EXPECT_EQ(value(12, "IS_SS_CODE").toInt(), 1);
  // The controller takes a timer and the central control does not: the line with the controller
  // gets the page's timer.
  EXPECT_EQ(text(11, "IS_TI_CODE"), "MVQ-5T");
  EXPECT_TRUE(value(12, "IS_TI_CODE").isNull());
}

class BuiltInDefaultsTest : public ControlRulesTest {
 protected:
  void SetUp() override {
    ControlRulesTest::SetUp();
    // TLK-21 needs this link to the type: being the built-in default is not enough, the list must
    // offer it too.
    referenceRows << "INSERT INTO RC_IT (RC_CODE, IT_CODE) VALUES ('TLK-21', 'VUZ')"
                  << "INSERT INTO INDOOR_UNIT (IU_CODE, IU_REF_STATE, IU_REFERENCE, IT_CODE, IU_NOMINAL_HORSE_POWER) "
                     "VALUES ('RAI-25VUZZB1', 0, 'RAI-25VUZZB1', 'VUZ', 1)"
                  << "INSERT INTO IU_TC (TC_CODE, IU_CODE) VALUES ('MONO', 'RAI-25VUZZB1')";
    addRoom(1, "Bedroom");
    addLine(11, 1, 1, "VUZ", "MONO", "RAI-25VUZZB1");
  }
};

// No DefaultController is set here, so TLK-21 can come only from the rule row that matches the
// unit.
TEST_F(BuiltInDefaultsTest, APackagedWallUnitWithoutCentralControlGetsItsBuiltInController) {
  start();
  rules->ApplyControlDefaults();
  EXPECT_EQ(text(11, "IS_RC_CODE"), "TLK-21");
  EXPECT_EQ(value(11, "IS_RCS_GROUP").toInt(), 0);
}

TEST_F(BuiltInDefaultsTest, WithACentralControlOnlyTheParametersControllerApplies) {
  start();
  rules->PageCentralControl = "MVQ-5S";
  rules->DefaultController = "QRN-WB";
  rules->ApplyControlDefaults();
  EXPECT_EQ(text(11, "IS_RC_CODE"), "QRN-WB");
  // The second run starts with QRN-WB on the line. The result is null, neither the old controller
  // nor the built-in TLK-21 as a fallback.
  rules->DefaultController = "TLK-12";  // not offered for this unit
  rules->ApplyControlDefaults();
  EXPECT_TRUE(value(11, "IS_RC_CODE").isNull());
  EXPECT_TRUE(value(11, "IS_RCS_GROUP").isNull());
}

TEST_F(BuiltInDefaultsTest, ABuiltInControllerTheListDoesNotOfferGivesNone) {
  // removeAll compares whole strings, so the text has to match the row from SetUp exactly, and it
  // has to run before start() writes the rows.
  referenceRows.removeAll("INSERT INTO RC_IT (RC_CODE, IT_CODE) VALUES ('TLK-21', 'VUZ')");  // TLK-21 no longer suits the type
  start();
  rules->ApplyControlDefaults();
  EXPECT_TRUE(value(11, "IS_RC_CODE").isNull());
  EXPECT_TRUE(value(11, "IS_RCS_GROUP").isNull());
}

}  // namespace
}  // namespace qvtest
