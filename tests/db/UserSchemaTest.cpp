// The user schema: what each schema version holds, keys, generators, the trigger, and the
// links that the user database declares but exchange files must not.
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "db/DbMake.h"
#include "tests/db/DbRows.h"
#include "tests/support/FirebirdTest.h"

namespace {

// Columns added by the schema upgrade, with the version of the step that adds them.
struct StepColumn {
  // Four groups of six digits, padded with zeros, so that comparing two versions as text gives
  // their order: 001000.000200 is above 001000.000100 at the first character that differs.
  const char* version;
  const char* table;
  const char* column;
  const char* domain;
};
// A column that an upgrade step adds is only checked here once it has a row. The LR_ID row stands
// for its whole table: the older format lacks LOKRING_RECAP altogether.
const StepColumn kStepColumns[] = {
    {"001000.000000.000000.000018", "GROUPS", "GR_OU_AVAILABLE_HP", "D_NUM"},
    {"001000.000000.000000.000023", "DIP_SWITCH", "DW_MANUAL_SETTING", "D_BOOLEAN"},
    {"001000.000000.000000.000034", "GROUPS", "GR_OU_CANT_USE_L_H_CF", "D_BOOLEAN"},
    {"001000.000100.000000.000002", "DRAWING_ITEMS", "DI_DATAS3", "D_MEMO"},
    {"001000.000100.000000.000004", "DRAWING", "DR_HEIGHT_BTW_MK_AND_IU", "D_NUM"},
    {"001000.000100.000000.000004", "DRAWING", "DR_LEN_OU_MK", "D_NUM"},
    {"001000.000100.000000.000006", "DRAWING", "DR_OIL_TO_PROVIDE", "D_NUM"},
    {"001000.000200.000000.000000", "SELECTION", "SE_SELECTION_TCS", "D_INTEGER"},
    {"001000.000200.000000.000002", "DRAWING", "DR_LENGTH_BTW_IU_TWIN", "D_NUM"},
    {"001000.000200.000000.000002", "DRAWING", "DR_LENGTH_BTW_IU_TRIPLE", "D_NUM"},
    {"001000.000200.000000.000002", "DRAWING", "DR_LENGTH_BTW_IU_QUAD", "D_NUM"},
    {"001000.000200.000000.000006", "COMPANY", "CU_CODE", "D_LONG_CODE"},
    {"001000.000200.000000.000008", "DRAWING", "DR_PAPER_SIZE_1", "D_LONG_CODE"},
    {"001000.000200.000000.000008", "DRAWING", "DR_PAPER_SIZE_2", "D_LONG_CODE"},
    {"001000.000200.000000.000008", "DRAWING", "DR_SPLIT_X_1", "D_NUM"},
    {"001000.000200.000000.000008", "DRAWING", "DR_SPLIT_X_2", "D_NUM"},
    {"001000.000200.000000.000008", "DRAWING", "DR_DISPLAY_CUT_DRAWING_1", "D_BOOLEAN"},
    {"001000.000200.000000.000008", "DRAWING", "DR_DISPLAY_CUT_DRAWING_2", "D_BOOLEAN"},
    {"003000.000100.000000.000003", "INDOOR_UNIT_SELECTION", "IS_COMBINATION_GROUP", "D_INTEGER"},
    {"003000.000100.000000.000003", "DRAWING", "DR_LEN_TOTAL_2", "D_NUM"},
    {"004000.000000.000000.000022", "DRAWING_ITEMS", "DI_COMMENT", "D_MEMO"},
    {"004000.000000.000000.000022", "DRAWING_ITEMS", "DI_COMMENT_X", "D_INTEGER"},
    {"004000.000000.000000.000022", "DRAWING_ITEMS", "DI_COMMENT_Y", "D_INTEGER"},
    {"004000.000000.000000.000022", "DRAWING_ITEMS", "DI_COMMENT_VISIBLE", "D_BOOLEAN"},
    {"004000.000000.000000.000024", "REVISION", "RE_CCS_GATEWAY", "D_LONG_CODE"},
    {"004000.000000.000000.000024", "REVISION", "RE_GAVIT_SMS", "D_LONG_CODE"},
    {"004000.000000.000000.000024", "REVISION", "RE_NB_CCS_GATEWAY", "D_INTEGER"},
    {"004000.000000.000000.000024", "INDOOR_UNIT_SELECTION", "IS_IR_CODE_GATEWAY", "D_LONG_CODE"},
    {"004000.000000.000000.000024", "GROUPS", "GR_NB_GATEWAY", "D_INTEGER"},
    {"004000.000000.000000.000025", "INDOOR_UNIT_SELECTION", "IS_IR_CODE_VOR_ATTENUATOR", "D_LONG_CODE"},
    {"004000.000000.000000.000025", "INDOOR_UNIT_SELECTION", "IS_IR_CODE_VOR_EXCHANGER", "D_LONG_CODE"},
    {"005000.000000.000000.000006", "INDOOR_UNIT_SELECTION", "IS_IR_CODE_QTB4R", "D_LONG_CODE"},
    {"005000.000000.000000.000010", "DRAWING", "DR_LEN_BTW_MKIT_AND_IU_2HP", "D_NUM"},
    {"005000.000000.000000.000010", "DRAWING", "DR_BAL_RULE_RATIO", "D_TEXT"},
    {"005000.000000.000000.000010", "DRAWING", "DR_BAL_RULE_LEN_F_L_IU", "D_NUM"},
    {"006000.000000.000010.000000", "DRAWING", "DR_LEN_TOTAL_LIMIT", "D_NUM"},
    {"006000.000000.000010.000000", "DRAWING", "DR_LEN_TOTAL_FIRST_MKIT_IU_LIMT", "D_NUM"},
    {"006000.000100.000000.000000", "DRAWING", "DR_LEN_TOTAL_AFTER_CHBOX", "D_TEXT"},
    {"006000.000100.000000.000000", "DRAWING_ITEMS", "DI_INFO", "D_MEMO"},
    {"006000.000100.000000.000000", "DRAWING_ITEMS", "DI_INFO_X", "D_INTEGER"},
    {"006000.000100.000000.000000", "DRAWING_ITEMS", "DI_INFO_Y", "D_INTEGER"},
    {"006000.000100.000000.000000", "DRAWING_ITEMS", "DI_INFO_VISIBLE", "D_BOOLEAN"},
    {"006000.000100.000000.000008", "INDOOR_UNIT_SELECTION", "IS_IR_CODE_EEV", "D_LONG_CODE"},
    {"006000.000100.000010.000000", "DRAWING", "DR_USE_LOKRING", "D_BOOLEAN"},
    {"006000.000100.000010.000000", "DRAWING", "DR_CONNECTOR_TYPE", "D_INTEGER"},
    {"006000.000100.000010.000000", "DRAWING", "DR_OU_FLARE", "D_BOOLEAN"},
    {"006000.000100.000010.000000", "DRAWING", "DR_IU_FLARE", "D_BOOLEAN"},
    {"006000.000100.000010.000000", "DRAWING", "DR_REPLACE_INCH", "D_BOOLEAN"},
    {"006000.000100.000010.000000", "DRAWING_ITEMS", "DI_MULTIKIT", "D_INTEGER"},
    {"006000.000100.000010.000000", "LOKRING_RECAP", "LR_ID", "D_ID"},
    {"006000.000300.000000.000003", "REVISION", "RE_CCS_SC_CODE", "D_LONG_CODE"},
    {"006000.000300.000020.000000", "INDOOR_UNIT_SELECTION", "IS_IR_CODE_DRY_CONTACT", "D_LONG_CODE"},
    {"006000.000400.000000.000000", "DRAWING", "DR_LEN_BTW_MKIT_AND_IU_LIMIT", "D_NUM"},
    {"006000.000400.000010.000000", "SELECTION", "SE_QUOTATION_BY_GROUP", "D_BOOLEAN"},
    {"007000.000100.000010.000000", "INDOOR_UNIT_SELECTION", "IS_IR_CODE_MOTION_SENSOR", "D_LONG_CODE"},
};

const char* const kUserTables[] = {"COMPANY", "USERS", "PARAMETERS", "PROJECT", "REVISION", "SELECTION", "ROOM",
                                   "INDOOR_UNIT_SELECTION", "GROUPS", "DRAWING", "DRAWING_ITEMS", "DIP_SWITCH",
                                   "LOKRING_RECAP", "LOAD_CALCULATION_1", "LOAD_CALCULATION_2", "LOAD_CALCULATION_3",
                                   "LOAD_CALCULATION_1_ROOM", "LOAD_CALCULATION_2_ROOM", "LOAD_CALCULATION_3_ROOM"};

// Looks the column up in the engine's own catalogue tables and returns the name of its domain, or
// an empty string when the table or the column does not exist. A failed query gives the same empty
// string, so callers make sure first that the connection is open. The names are pasted into the
// SQL and have to be in capitals, as the engine stores them.
QString domainOf(dbtest::Connection& c, const QString& table, const QString& column) {
  const QStringList d = c.Column(QStringLiteral("SELECT TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS "
                                                "WHERE RDB$RELATION_NAME = '%1' AND RDB$FIELD_NAME = '%2'")
                                     .arg(table, column));
  return d.isEmpty() ? QString() : d[0];
}

class UserSchemaTest : public qvtest::FirebirdTest {};

// Three databases are read side by side: the two current ones must have every listed column with
// its domain, the older format just those columns whose step is not above its own version.
TEST_F(UserSchemaTest, EachFormatHoldsTheColumnsOfItsVersion) {
  dbtest::Connection current(CreateUserEmpty());
  dbtest::Connection user(CreateUserDatabase());
  dbtest::Connection old(CreateUserEmpty10());
  // On a closed connection domainOf finds nothing, and the checks below for what the old format
  // lacks would pass without having read it.
  ASSERT_TRUE(current.IsOpen() && user.IsOpen() && old.IsOpen()) << current.Error().toStdString();
  for (const StepColumn& s : kStepColumns) {
    SCOPED_TRACE(std::string(s.table) + "." + s.column);
    EXPECT_EQ(domainOf(current, s.table, s.column), s.domain);
    EXPECT_EQ(domainOf(user, s.table, s.column), s.domain);
    const bool inOldFormat = QString(s.version) <= QString(qvdb::kFormat10Version);
    // Compares presence in both directions, so a column that is there too early fails just like
    // one that is missing. The domain is not compared for this format.
    EXPECT_EQ(!domainOf(old, s.table, s.column).isEmpty(), inOldFormat);
  }
  // Added and dropped again by the upgrade: no format has it.
  for (dbtest::Connection* c : {&current, &user, &old}) EXPECT_TRUE(domainOf(*c, "DRAWING", "DR_IMPERIAL_UNIT").isEmpty());
  // The generator and the trigger belong to LOKRING_RECAP, so neither may be in a format that
  // lacks the table.
  EXPECT_TRUE(old.Column("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'LOKRING_RECAP_ID'").isEmpty());
  EXPECT_TRUE(old.Column("SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = 'LOKRING_RECAP'").isEmpty());
}

TEST_F(UserSchemaTest, TemplatesHoldOnlyTheirVersionRow) {
  for (const QString& path : {CreateUserEmpty(), CreateUserEmpty10(), CreateUserDatabase()}) {
    dbtest::Connection c(path);
    for (const char* table : kUserTables) {
      // The older format has no such table; the count would fail there and give an empty list
      // instead of a 0.
      if (QString(table) == "LOKRING_RECAP" && path.endsWith("_10")) continue;
      const QStringList n = c.Column(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
      // Column returns an empty list for a failed query, so this also fails when a table is
      // missing. The one row allowed is the version in PARAMETERS.
      EXPECT_EQ(n, QStringList{QString(table) == "PARAMETERS" ? "1" : "0"}) << table << " in " << path.toStdString();
    }
  }
}

// GEN_ID with a step of 1 moves the generator on and returns the new value, so a 1 shows that it
// stood at 0. The check uses that value up, as generators are not taken back with a transaction:
// asking a second time would give 2.
TEST_F(UserSchemaTest, KeysComeFromGeneratorsStartingAtOne) {
  dbtest::Connection c(CreateUserDatabase());
  for (const char* gen : {"COMPANY_ID", "USERS_ID", "PROJECT_ID", "REVISION_ID", "SELECTION_ID", "ROOM_ID",
                          "INDOOR_UNIT_SELECTION_ID", "GROUPS_ID", "DRAWING_ID", "DRAWING_ITEMS_ID",
                          "LOAD_CALCULATION_1_ID", "LOAD_CALCULATION_2_ID", "LOAD_CALCULATION_3_ID", "LOKRING_RECAP_ID"}) {
    // Key 0 of projects, revisions and selections belongs to the stand-alone edition.
    EXPECT_EQ(c.Column(QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE").arg(gen)), QStringList{"1"}) << gen;
  }
}

TEST_F(UserSchemaTest, UserWithoutKeyDrawsOne) {
  for (const QString& path : {CreateUserDatabase(), CreateUserEmpty()}) {
    dbtest::Connection c(path);
    ASSERT_TRUE(c.Execute("INSERT INTO USERS (US_NAME, US_DEFAULT_USER) VALUES ('AUTONOME', 1)")) << c.Error().toStdString();
    ASSERT_TRUE(c.Execute("INSERT INTO USERS (US_ID, US_NAME) VALUES (40, 'Marchal')")) << c.Error().toStdString();
    // The first row was stored without a key and drew 1; the second keeps the 40 it was given. Key
    // and name are joined in the SQL because Column returns only the first column.
    EXPECT_EQ(c.Column("SELECT US_ID || ' ' || US_NAME FROM USERS ORDER BY US_ID"), (QStringList{"1 AUTONOME", "40 Marchal"}));
  }
}

TEST_F(UserSchemaTest, PressFittedPieceListDrawsItsKeyAndNeedsItsDrawing) {
  dbtest::Connection c(CreateUserDatabase());
  // Parents go first, as the later rows refer to them: group, drawing, item, then the pieces. The
  // first two pieces leave LR_ID out and must draw 1 and 2; the third brings its own 50.
  for (const char* sql : {"INSERT INTO GROUPS (GR_ID) VALUES (1)", "INSERT INTO DRAWING (DR_ID, GR_ID) VALUES (1, 1)",
                          "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID) VALUES (1, 1)",
                          "INSERT INTO LOKRING_RECAP (DI_ID, DR_ID, LR_CODE) VALUES (1, 1, 'A')",
                          "INSERT INTO LOKRING_RECAP (DI_ID, DR_ID, LR_CODE) VALUES (1, 1, 'B')",
                          "INSERT INTO LOKRING_RECAP (LR_ID, DI_ID, DR_ID, LR_CODE) VALUES (50, 1, 1, 'C')"})
    ASSERT_TRUE(c.Execute(sql)) << sql << ": " << c.Error().toStdString();
  EXPECT_EQ(c.Column("SELECT LR_ID || LR_CODE FROM LOKRING_RECAP ORDER BY LR_CODE"), (QStringList{"1A", "2B", "50C"}));
  // Execute writes the code only when it fails, so starting from 0 makes an insert that wrongly
  // succeeds show up in the comparison as well.
  long code = 0;
  // Drawing 1 exists and item 7 does not, so the link to the item is what refuses the row.
  EXPECT_FALSE(c.Execute("INSERT INTO LOKRING_RECAP (DI_ID, DR_ID) VALUES (7, 1)", &code));
  EXPECT_EQ(code, 335544466L);  // foreign key violation
  // Item 1 still has pieces that refer to it: the delete must be refused, not take them along.
  EXPECT_FALSE(c.Execute("DELETE FROM DRAWING_ITEMS WHERE DI_ID = 1", &code));
}

TEST_F(UserSchemaTest, UserDatabaseRefusesDeletingAProjectOwnerButExchangeFilesHoldOrphans) {
  const char* const rows[] = {"INSERT INTO USERS (US_ID, US_NAME) VALUES (1, 'Lenoir')",
                              "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL) VALUES (1, 1, 'Halle')",
                              "INSERT INTO REVISION (RE_ID, PR_ID) VALUES (1, 1)"};
  dbtest::Connection user(CreateUserDatabase());
  for (const char* sql : rows) ASSERT_TRUE(user.Execute(sql)) << user.Error().toStdString();
  long code = 0;
  EXPECT_FALSE(user.Execute("DELETE FROM USERS WHERE US_ID = 1", &code));
  // The code shows that the link refused the delete; a bare false could as well come from a
  // misspelt name in the statement.
  EXPECT_EQ(code, 335544466L);
  EXPECT_FALSE(user.Execute("INSERT INTO REVISION (RE_ID, PR_ID) VALUES (2, 9)"));

  // An exported revision has no project row, an exported project no user.
  for (const QString& path : {CreateUserEmpty(), CreateUserEmpty10()}) {
    dbtest::Connection file(path);
    // User 77 and, on the next line, project 99 do not exist in the file; both rows must be taken
    // all the same.
    EXPECT_TRUE(file.Execute("INSERT INTO PROJECT (PR_ID, US_ID) VALUES (4, 77)")) << file.Error().toStdString();
    EXPECT_TRUE(file.Execute("INSERT INTO REVISION (RE_ID, PR_ID) VALUES (5, 99)")) << file.Error().toStdString();
    // Revision 5 was stored just above, so this row has its parent and says nothing about how a
    // template treats a selection without one.
    EXPECT_TRUE(file.Execute("INSERT INTO SELECTION (SE_ID, RE_ID) VALUES (6, 5)")) << file.Error().toStdString();
  }
}

TEST_F(UserSchemaTest, ChainDeletesChildFirstAndLinesMayLackAGrouping) {
  dbtest::Connection c(CreateUserDatabase());
  // Among the indoor unit lines, the second names group 0, for which no GROUPS row was inserted,
  // and the third names no group: both must be accepted. The ASSERT stops at the first failure,
  // since later rows need the earlier ones.
  for (const char* sql : {
           "INSERT INTO USERS (US_ID) VALUES (1)", "INSERT INTO PROJECT (PR_ID, US_ID) VALUES (1, 1)",
           "INSERT INTO REVISION (RE_ID, PR_ID) VALUES (1, 1)", "INSERT INTO SELECTION (SE_ID, RE_ID) VALUES (1, 1)",
           "INSERT INTO ROOM (RO_ID, SE_ID) VALUES (1, 1)", "INSERT INTO GROUPS (GR_ID) VALUES (1)",
           "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID) VALUES (1, 1, 1)",
           "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID) VALUES (2, 1, 0)",
           "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID) VALUES (3, 1)",
           "INSERT INTO DRAWING (DR_ID, GR_ID) VALUES (1, 1)",
           "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, IS_ID) VALUES (1, 1, 1)",
           "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_PARENT, IS_ID) VALUES (2, 1, 1, 1)",
           "INSERT INTO DIP_SWITCH (DI_ID, DW_CODE) VALUES (2, 'SW1')",
           "INSERT INTO LOAD_CALCULATION_1_ROOM (RO_ID, R1_CODE) VALUES (1, 'ROOM')"})
    ASSERT_TRUE(c.Execute(sql)) << sql << ": " << c.Error().toStdString();
  // The insert above did not name this column, so the 0 is its default; a null would come back
  // from Column as an empty string.
  EXPECT_EQ(c.Column("SELECT SE_QUOTATION_BY_GROUP FROM SELECTION"), QStringList{"0"});
  // Room 1 still has indoor unit lines and a load calculation row that refer to it.
  EXPECT_FALSE(c.Execute("DELETE FROM ROOM"));
  EXPECT_FALSE(c.Execute("INSERT INTO SELECTION (SE_ID, RE_ID) VALUES (2, 9)"));
  // Children go before their parents. Item 2 has item 1 as its parent in the same table, so
  // DI_PARENT is cleared before the single DELETE, which then does not depend on the order in
  // which the rows go. LOKRING_RECAP is empty here, and deleting no rows counts as a success.
  for (const char* sql : {"DELETE FROM LOAD_CALCULATION_1_ROOM", "DELETE FROM DIP_SWITCH", "DELETE FROM LOKRING_RECAP",
                          "UPDATE DRAWING_ITEMS SET DI_PARENT = NULL", "DELETE FROM DRAWING_ITEMS", "DELETE FROM DRAWING",
                          "DELETE FROM INDOOR_UNIT_SELECTION", "DELETE FROM GROUPS", "DELETE FROM ROOM",
                          "DELETE FROM SELECTION", "DELETE FROM REVISION", "DELETE FROM PROJECT"})
    EXPECT_TRUE(c.Execute(sql)) << sql << ": " << c.Error().toStdString();
}

}  // namespace
