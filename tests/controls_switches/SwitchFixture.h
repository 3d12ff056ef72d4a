/*
 * Gives the switch list tests a small project in the user database and the data modules that turn
 * its drawings into lists. A test calls BuildSwitchList() on the switch module with the labels
 * kept here, which fills the module's memory table. Lines() copies that table into plain structs
 * and Find() picks one by drawing item and bank. Stored choices can be read in two states: as they
 * stand in the open transaction, and as committed to the file, which differ until
 * SaveStoredSettings() is called.
 */
#pragma once
// The catalogue and a user database with three drawings of grouping "West wing":
//  1: outdoor unit VRO-8KVL2 (first address 0) with three QJX-1.0KVL3 indoor units, 150 m of
//     piping, lowest unit 12.5 m below, highest 4 m above; stored choices for its option bank
//     (position 0x13) and for one indoor unit's option bank ("High ceiling");
//  2: the two-module VRO-30KVL2 (no address) and no indoor unit;
//  3: no item.
// The reference, drawing and switch data modules are made on them.
#include <memory>

#include "app/uDataModule_Reference.h"
#include "controls/core/uDataModule_Switch.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "tests/support/ReferenceDbFixture.h"

namespace qvtest {

class SwitchTest : public ReferenceDbTest {
 protected:
  // Room order and item order differ on purpose of the list's sorting: item 11 is in Hall (room
  // 2), items 12 and 13 in Office (room 1), so drawing 1 lists 10, 12, 13, 11. Tests rely on these
  // ids and on the stored values, so a changed row here changes their expected results.
  QStringList Seed() const override {
    return {
        "INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Tester', 1)",
        "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower block')",
        "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL) VALUES (1, 1, 'A', 'First')",
        "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (1, 1, 2)",
        "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (1, 'West wing', 'VRO-8KVL2', 1)",
        "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 2)",
        "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (2, 1, 'Hall', 1)",
        "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_LEN_OU_IU, DR_LOWEST_IU, DR_HIGHTEST_IU) "
        "VALUES (1, 1, 'DRAWING 1', 1, 150, -12.5, 4)",
        "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE) VALUES (2, 1, 'DRAWING 2', 1)",
        "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE) VALUES (3, 1, 'DRAWING 3', 1)",
        // Lines: power mode 3 (maximum capacity), a fresh-air kit, a power mode without setting.
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, IS_TECHNOLOGY_CATEGORY, "
        "IS_POWER_MODE, IS_DK_CODE) VALUES (1, 2, 1, 'QJX', 'QJX-1.0KVL3', 'VRF2PKVL', 3, NULL)",
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, IS_TECHNOLOGY_CATEGORY, "
        "IS_POWER_MODE, IS_DK_CODE) VALUES (2, 1, 1, 'QJX', 'QJX-1.0KVL3', 'VRF2PKVL', 2, 'DK-1')",
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, IS_TECHNOLOGY_CATEGORY, "
        "IS_POWER_MODE, IS_DK_CODE) VALUES (3, 1, 1, 'QJX', 'QJX-1.0KVL3', 'VRF2PKVL', 9, NULL)",
        "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, IS_ID, DI_TYPE, DI_CODE, DI_REFERENCE, DI_E_ADDRESS_1) "
        "VALUES (10, 1, NULL, 5, 'VRO-8KVL2', 'OU 1', '0')",
        "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, IS_ID, DI_TYPE, DI_CODE) VALUES (11, 1, 1, 6, 'QJX-1.0KVL3')",
        "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, IS_ID, DI_TYPE, DI_CODE) VALUES (12, 1, 2, 6, 'QJX-1.0KVL3')",
        "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, IS_ID, DI_TYPE, DI_CODE) VALUES (13, 1, 3, 6, 'QJX-1.0KVL3')",
        "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, IS_ID, DI_TYPE, DI_CODE, DI_REFERENCE) "
        "VALUES (20, 2, NULL, 5, 'VRO-30KVL2', 'OU 30')",
        // The user's choices: options 0x13 on the outdoor unit, "High ceiling" on item 12.
        "INSERT INTO DIP_SWITCH (DI_ID, DW_CODE, DW_NUMBER_OF_SWITCH, DW_STYLE, DW_READ_ONLY, DW_MANUAL_SETTING, "
        "DW_NUMBER, DW_DESCRIPTION_SET, DW_POSITION) VALUES (10, 'SW8', 4, 0, 0, 1, -1, 'Manual setting', 19)",
        "INSERT INTO DIP_SWITCH (DI_ID, DW_CODE, DW_NUMBER_OF_SWITCH, DW_STYLE, DW_READ_ONLY, DW_MANUAL_SETTING, "
        "DW_NUMBER, DW_DESCRIPTION_SET, DW_POSITION) VALUES (12, 'S5', 4, 3, 0, 1, 3, 'High ceiling', 2)",
    };
  }
  void SetUp() override {
    ReferenceDbTest::SetUp();
    // A fatal failure in the base SetUp() only leaves that function, so it has to be asked for
    // here before modules are made on databases that may not be there.
    if (HasFatalFailure()) return;
    drawing = std::make_unique<TDatamodule_Drawing>();
    // The global is set before the switch module is made, so the drawing module can already be
    // reached through it.
    Datamodule_Drawing = drawing.get();
    module = std::make_unique<TDataModule_Switch>();
    DataModule_Switch = module.get();
  }
  // Takes down in reverse order: the switch module, the drawing module, then the databases beneath
  // them. It also runs when SetUp() returned early; reset() on an empty pointer does nothing.
  void TearDown() override {
    module.reset();
    drawing.reset();
    DataModule_Switch = nullptr;
    Datamodule_Drawing = nullptr;
    ReferenceDbTest::TearDown();
  }

  // Lines() fills this by position, so the field order must match the order there. Two swapped
  // strings would still compile.
  struct Line {
    int unit;
    QString rule, bank, value, description, label;
    int item, readOnly;
  };
  // The list's lines in order.
  QList<Line> Lines() const {
    TMemTable* t = module->kbmMemTable_Switch;
    QList<Line> lines;
    // Although the method is const, it moves the cursor of the module's own table. It ends on the
    // first record, so a test wanting another one must move there itself.
    for (t->First(); !t->Eof(); t->Next())
      lines << Line{t->FieldByName("FI_NBIU")->AsInteger(),      t->FieldByName("SR_CODE")->AsString(),
                    t->FieldByName("DW_CODE")->AsString(),       t->FieldByName("NBSWITCHPOS")->AsString(),
                    t->FieldByName("DS_DESCRIPTION")->AsString(), t->FieldByName("RP_CODE")->AsString(),
                    t->FieldByName("DI_ID")->AsInteger(),        t->FieldByName("DW_READ_ONLY")->AsInteger()};
    t->First();
    return lines;
  }
  // The result points into the list passed in, so keep that list in a variable while using it.
  // Null means the bank gave no line, as when all polygons of a length bank miss.
  const Line* Find(const QList<Line>& lines, int item, const char* bank) const {
    for (const Line& l : lines)
      if (l.item == item && l.bank == QLatin1String(bank)) return &l;
    return nullptr;
  }
  // Sees changes not yet committed: after a build of drawing 1, DW_POSITION of item 10's SW8 is 11
  // here but still 19 in StoredCommitted(). An invalid value means no such row. The call moves the
  // cursor of the module's stored-choices query.
  QVariant StoredPending(int item, const char* bank, const char* column) {
    if (!module->LocateStored(item, QString::fromLatin1(bank))) return {};
    return module->IBQuery_Dip_Switch_User->FieldByName(QString::fromLatin1(column))->Value();
  }
  QVariant StoredCommitted(int item, const char* bank, const char* column) {
    // The arguments become part of the SQL text as they are, so a bank name must not contain a
    // quote.
    return Committed(userPath, QStringLiteral("SELECT %1 FROM DIP_SWITCH WHERE DI_ID = %2 AND DW_CODE = '%3'")
                                   .arg(QLatin1String(column)).arg(item).arg(QLatin1String(bank)));
  }

  // Declared before the switch module, so that it is also destroyed after it.
  std::unique_ptr<TDatamodule_Drawing> drawing;
  std::unique_ptr<TDataModule_Switch> module;
  // The texts repeat names from Seed(); the list takes them from here, for instance "Tower block"
  // in FI_PROJECT.
  const TSwitchListLabels labels{"Tower block", "A", "West wing", "DRAWING 1"};
};

}  // namespace qvtest
