// The switch list of a drawing built from the catalogue and a user database: the rules at work
// on real banks, stored choices kept or refreshed, modules, and what reaches the database.
#include <gtest/gtest.h>

#include "platform/ibx/IBDatabase.h"
#include "tests/controls_switches/SwitchFixture.h"

namespace qvtest {
namespace {

using SwitchList = SwitchTest;

TEST_F(SwitchList, OutdoorThenIndoorUnitsByRoomWithTheirRules) {
  const TSwitchDrawingValues values = module->BuildSwitchList(1, labels);
  EXPECT_EQ(values.IndoorUnitCount, 3);
  EXPECT_DOUBLE_EQ(values.Length, 150);
  EXPECT_DOUBLE_EQ(values.Lowest, -12.5);
  EXPECT_DOUBLE_EQ(values.Highest, 4);
  const QList<Line> lines = Lines();
  struct Expected {
    int unit, item;
    const char* bank;
    const char* value;
    const char* description;
  } expected[] = {
      {0, 10, "SW1", "16,1,0", "22.4 kW"},               // the default setting
      {0, 10, "SW2", "2,0,1", "Main unit (address 0)"},  // first address 0
      {0, 10, "SW3", "64,4,0", "0"},                     // system address 0 + 1
      {0, 10, "SW5", "2,0,1", "Piping over 60 m"},       // (15000, -1250) in the second polygon
      {0, 10, "SW6", "2,0,2", "Outdoor unit below"},
      {0, 10, "SW8", "4,0,11", "Manual setting"},        // stored 0x13: (0x13 & 0x03) | 0x08
      // Office first (room 1): the kit unit keeps its stored option, the other takes defaults.
      {1, 12, "S1", "16,1,4", "Nominal capacity"},
      {1, 12, "S2", "1,0,1", "With fresh-air kit"},
      {1, 12, "S3", "64,4,0", "0"},  // no address counts 0; S4 has no outdoor second address
      {1, 12, "S5", "4,3,2", "High ceiling"},
      {2, 13, "S1", "16,1,3", "Minimum capacity"},        // power mode without setting: the first
      {2, 13, "S2", "1,0,0", "Without fresh-air kit"},
      {2, 13, "S3", "64,4,0", "0"},
      {2, 13, "S5", "4,3,0", "Standard"},
      {3, 11, "S1", "16,1,5", "Maximum capacity"},
      {3, 11, "S2", "1,0,0", "Without fresh-air kit"},
      {3, 11, "S3", "64,4,0", "0"},
      {3, 11, "S5", "4,3,0", "Standard"},
  };
  QStringList got;
  for (const Line& l : lines) got << QStringLiteral("%1 %2 %3 %4 %5").arg(l.unit).arg(l.item).arg(l.bank, l.value, l.description);
  ASSERT_EQ(lines.size(), int(std::size(expected))) << got.join("\n").toStdString();
  for (int i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].unit, expected[i].unit);
    EXPECT_EQ(lines[i].item, expected[i].item);
    EXPECT_EQ(lines[i].bank, expected[i].bank);
    EXPECT_EQ(lines[i].value, expected[i].value);
    EXPECT_EQ(lines[i].description, expected[i].description);
  }
  EXPECT_EQ(lines[0].label, "OU 1");
  EXPECT_EQ(lines[6].label, "QJX-1.0KVL3 (Office)");
  TMemTable* t = module->kbmMemTable_Switch;
  t->First();
  EXPECT_EQ(t->FieldByName("DW_ID")->AsInteger(), 1);
  EXPECT_EQ(t->FieldByName("FI_PROJECT")->AsString(), "Tower block");
  EXPECT_FALSE(t->FieldByName("RP_PICTURE")->AsBytes().isEmpty());
  t->Last();
  EXPECT_EQ(t->FieldByName("DW_ID")->AsInteger(), 18);
  EXPECT_EQ(t->FieldByName("OU_CODE")->AsString(), "VRO-8KVL2");
  EXPECT_FALSE(t->FieldByName("IU_PICTURE")->AsBytes().isEmpty());

  // New and refreshed choices wait in the transaction until the page saves.
  EXPECT_EQ(StoredPending(10, "SW8", "DW_POSITION").toInt(), 0x0B);
  EXPECT_EQ(StoredCommitted(10, "SW8", "DW_POSITION").toInt(), 0x13);
  EXPECT_FALSE(StoredCommitted(10, "SW1", "DW_NUMBER").isValid());
  ASSERT_TRUE(module->SaveStoredSettings());
  EXPECT_EQ(StoredCommitted(10, "SW8", "DW_POSITION").toInt(), 0x0B);
  EXPECT_EQ(StoredCommitted(10, "SW8", "DW_NUMBER").toInt(), -1);  // still the user's manual choice
  EXPECT_EQ(StoredCommitted(10, "SW5", "DW_NUMBER").toInt(), 2);
  EXPECT_EQ(StoredCommitted(10, "SW5", "DW_POLYGON").toString(), "(60,-110|1000,-110|1000,110|60,110)");
  EXPECT_EQ(StoredCommitted(13, "S5", "DW_DESCRIPTION_SET").toString(), "Standard");
  EXPECT_EQ(StoredCommitted(12, "S5", "DW_NUMBER").toInt(), 3);
  EXPECT_FALSE(StoredCommitted(12, "S4", "DW_NUMBER").isValid());  // no setting: nothing stored

  // A second build finds the same list: the refreshed position is stable.
  module->BuildSwitchList(1, labels);
  const QList<Line> again = Lines();
  ASSERT_EQ(again.size(), lines.size());
  EXPECT_EQ(Find(again, 10, "SW8")->value, "4,0,11");
}

TEST_F(SwitchList, AModularUnitGivesOneColumnPerModule) {
  const TSwitchDrawingValues values = module->BuildSwitchList(2, labels);
  EXPECT_EQ(values.IndoorUnitCount, 0);
  EXPECT_DOUBLE_EQ(values.Length, 0);
  const QList<Line> lines = Lines();
  ASSERT_FALSE(lines.isEmpty());
  QStringList units;
  QList<int> numbers;
  for (const Line& l : lines)
    if (!units.contains(l.label)) {
      units << l.label;
      numbers << l.unit;
    }
  EXPECT_EQ(units, (QStringList{"OU 30 (VRO 14KVL2 N°1)", "OU 30 (VRO 16KVL2 N°2)"}));
  EXPECT_NE(numbers[0], numbers[1]);
  // Without address the unit is a sub unit; the module rows' own banks are read.
  for (const Line& l : lines)
    if (l.bank == "SW2") { EXPECT_EQ(l.description, "Sub unit"); }
  TMemTable* t = module->kbmMemTable_Switch;
  t->First();
  EXPECT_EQ(t->FieldByName("OU_CODE")->AsString(), "VRO-30KVL2-1");
}

TEST_F(SwitchList, ADrawingWithoutItemsGivesAnEmptyList) {
  module->BuildSwitchList(1, labels);
  const TSwitchDrawingValues values = module->BuildSwitchList(3, labels);
  EXPECT_TRUE(module->kbmMemTable_Switch->IsEmpty());
  EXPECT_EQ(values.IndoorUnitCount, 0);
  EXPECT_DOUBLE_EQ(values.Lowest, 0);
  EXPECT_DOUBLE_EQ(values.Highest, 0);
}

TEST_F(SwitchList, ReadOnlyBanksAreRecomputedUnlessAnIndoorBankIsNotAutomatic) {
  // The catalogue's indoor option bank made read-only, not automatic: the stored choice stays.
  // The outdoor option bank made read-only: the stored choice is recomputed.
  Exec(refPath, {"UPDATE DIP_SWITCH SET DW_READ_ONLY = 1 WHERE DW_CODE = 'S5' AND IU_CODE = 'QJX-1.0KVL3'",
                 "UPDATE DIP_SWITCH SET DW_READ_ONLY = 1 WHERE DW_CODE = 'SW8' AND OU_CODE = 'VRO-8KVL2'"});
  if (dm->IBTransaction_Reference->InTransaction()) dm->IBTransaction_Reference->Commit();
  module->BuildSwitchList(1, labels);
  const QList<Line> lines = Lines();
  ASSERT_TRUE(Find(lines, 12, "S5"));
  EXPECT_EQ(Find(lines, 12, "S5")->description, "High ceiling");
  ASSERT_TRUE(Find(lines, 10, "SW8"));
  EXPECT_EQ(Find(lines, 10, "SW8")->value, "4,0,8");  // the polygon setting, the user's bits gone
  EXPECT_EQ(Find(lines, 10, "SW8")->readOnly, 1);
  EXPECT_EQ(StoredPending(10, "SW8", "DW_NUMBER").toInt(), 4);
}

TEST_F(SwitchList, ALengthBankWhosePolygonsAllMissGivesNoLine) {
  Exec(userPath, {"UPDATE DRAWING SET DR_LEN_OU_IU = 2000 WHERE DR_ID = 1"});
  module->BuildSwitchList(1, labels);
  const QList<Line> lines = Lines();
  EXPECT_FALSE(Find(lines, 10, "SW5"));
  EXPECT_FALSE(StoredPending(10, "SW5", "DW_NUMBER").isValid());
  // The option bank outside its polygon: the user's free bits, the default adds none.
  EXPECT_EQ(Find(lines, 10, "SW8")->value, "4,0,3");
}

}  // namespace
}  // namespace qvtest
