/*
 * Prepares the database rows and service callbacks that selection tests run against, and gives
 * them a way to move to a line by its id. Setup runs the base fixture first, then requests the
 * seed data, installs the callbacks and, if the flag asks for it, creates the modules last. The
 * seed data ends with a trigger that lets tests provoke a write failure on demand.
 */
#include "tests/selection_data/SelectionFixture.h"

#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"

namespace qvtest {

void SelectionTest::SetUp() {
  SelectionModulesTest::SetUp();
  if (HasFatalFailure()) return;
  FillOnce(userPath, QStringLiteral("SelectionTest"), [this] { fillUser(); });
  // The callback captures this fixture and only records the id, so it must not be called once the
  // fixture is destroyed.
  SelectionServices().OpenProject = [this](int id) { openedProject = id; };
  SelectionServices().ProjectLongLabel = [] { return QStringLiteral("Tower block"); };
  SelectionServices().RevisionShortLabel = [] { return QStringLiteral("a"); };
  // The flag is read here, before the test body runs, so a test must set it earlier, for example
  // in a derived fixture's constructor.
  if (createModules) CreateModules();
}

void SelectionTest::fillUser() {
  Exec(userPath,
       {"INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Tester', 1)",
        "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower block')",
        "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL) VALUES (1, 1, 'A', 'First')",
        "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (1, 1, 2)",
        "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (1, 'West wing', "
        "'VRO-8KVL2', 1)",
        "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_SORT_ORDER) VALUES (2, 'Shop floor', 2)",
        "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_FLOOR, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', '1', 2)",
        "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (2, 1, 'Shop', 0)",
        "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (3, 1, 'Store', 1)",
        "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (4, 1, 'Hall', 1)",
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_ORIENTATION, IS_HEAT_LOAD, IS_IU_TYPE, "
        "IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, IS_POWER_MODE) VALUES (11, 1, 1, 2, 3.2, 'QJX', 'VRF2PKVL', "
        "'QJX-1.0KVL3', 2)",
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
        "IS_POWER_MODE) VALUES (12, 1, 1, 'QJX', 'VRF2PKVL', 'QJX-1.25KVL3', 2)",
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, IS_POWER_MODE) "
        "VALUES (21, 2, 2, 'KELDA', 'KEI-1.5KNSE', 2)",
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_ORIENTATION, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY) "
        "VALUES (41, 4, 1, 7, 'QJX', 'VRF2PKVL')",
        "SET GENERATOR ROOM_ID TO 100", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 100",
        "SET GENERATOR SELECTION_ID TO 100",
        // Stands for any failure of the database while a line is written.
        "CREATE EXCEPTION E_REFUSED 'line refused'",
        "CREATE TRIGGER T_REFUSE FOR INDOOR_UNIT_SELECTION BEFORE INSERT OR UPDATE AS BEGIN "
        "IF (NEW.IS_ORIENTATION = 7) THEN EXCEPTION E_REFUSED; END"});
  // Hall's line was stored before the rule existed.
}

// A failed assertion leaves only this helper, so a caller that depends on the cursor position must
// check for fatal failure itself.
void SelectionTest::goToLine(int lineId) {
  ASSERT_TRUE(sel->MemT_Selection->Locate(QStringLiteral("IS_ID"), lineId)) << lineId;
}

}  // namespace qvtest
