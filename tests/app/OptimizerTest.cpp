// The IN sub-select optimizer against a real database.
#include <gtest/gtest.h>

#include "app/uQ.h"
#include "tests/support/AppDbFixture.h"

namespace {

// P: parents with a text code; C: children pointing at them by key and by code.
const char* kSchema =
    "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(20), FLAG INTEGER, NOTHING INTEGER);\n"
    "CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, P_ID INTEGER, P_CODE VARCHAR(20), V INTEGER);\n"
    "SET TERM ^ ;\n"
    "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
    "  WHILE (I <= 2000) DO BEGIN\n"
    "    INSERT INTO P VALUES (:I, 'P' || :I, IIF(:I IN (3, 5, 8), 1, 0), NULL);\n"
    "    INSERT INTO C VALUES (:I, :I, 'P' || :I, 0);\n"
    "    I = I + 1;\n"
    "  END\n"
    "END^\n"
    "SET TERM ; ^\n"
    "UPDATE P SET CODE = 'O''Neil' WHERE ID = 6;\n"
    "UPDATE C SET P_CODE = 'O''Neil' WHERE ID = 6;\n"
    "COMMIT;\n";

class OptimizerTest : public qvtest::AppDbTest {
 protected:
  void SetUp() override {
    AppDbTest::SetUp();
    path = CreateDatabaseFromSql("OPT.FDB", kSchema);
    ASSERT_FALSE(HasFailure());
    Connect(dm->IBDatabase_User, path);
  }
  int children() { return Committed(path, "SELECT COUNT(*) FROM C").toInt(); }
  QString path;
};

TEST_F(OptimizerTest, StatementsAndTheirOutcome) {
  struct Case {
    const char* name;
    const char* sql;
    bool result;
    int rows;
    int childrenLeft;
  } cases[] = {
      {"three keys", "DELETE FROM C WHERE P_ID IN (SELECT ID FROM P WHERE FLAG = 1)", true, 3, 1997},
      {"text keys quoted", "DELETE FROM C WHERE P_CODE IN (SELECT CODE FROM P WHERE ID IN (1, 2, 6))", true, 3, 1994},
      {"no key: not sent", "DELETE FROM C WHERE P_ID IN (SELECT ID FROM P WHERE FLAG = 9)", true, -1, 1994},
      {"all null: not sent", "DELETE FROM C WHERE P_ID IN (SELECT NOTHING FROM P)", true, -1, 1994},
      {"update with keys", "UPDATE C SET V = 1 WHERE P_ID IN (SELECT ID FROM P WHERE ID < 20)", true, 13, 1994},
      {"failing sub-select", "DELETE FROM C WHERE P_ID IN (SELECT NO_SUCH FROM P)", false, -1, 1994},
      {"insert is not run", "INSERT INTO C VALUES (9999, 1, 'x', 0)", true, -1, 1994},
      // An empty NOT IN matches every row.
      {"empty NOT IN", "DELETE FROM C WHERE P_ID NOT IN (SELECT ID FROM P WHERE FLAG = 9) AND ID > 1990", true, 10,
       1984},
      // A null among the keys of a NOT IN leaves every row unknown: nothing is deleted.
      {"NOT IN with a null key", "DELETE FROM C WHERE P_ID NOT IN (SELECT IIF(ID = 1, NULL, ID) FROM P WHERE ID <= 2)",
       true, 0, 1984},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int rows = 0;
    EXPECT_EQ(SQLOptimizer->ExecSQL(c.sql, rows), c.result);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(children(), c.childrenLeft);
  }
}

// Named parameters take their values in the sub-selects and in the statement itself; a
// failure leaves its message.
TEST_F(OptimizerTest, ParametersAndTheFailureMessage) {
  struct Case {
    const char* sql;
    QVariantMap params;
    bool result;
    int rows;
  } cases[] = {
      {"DELETE FROM C WHERE P_ID IN (SELECT ID FROM P WHERE ID <= :LAST) AND V = :V", {{"LAST", 4}, {"V", 0}}, true, 4},
      {"UPDATE C SET V = :V WHERE P_ID IN (SELECT ID FROM P WHERE ID > :FIRST)", {{"V", 5}, {"FIRST", 1990}}, true, 10},
      {"DELETE FROM C WHERE ID = :ID", {{"ID", 2000}, {"UNUSED", 1}}, true, 1},
      {"DELETE FROM C WHERE P_ID IN (SELECT ID FROM P WHERE ID = :NONE)", {{"NONE", 0}}, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    int rows = 0;
    EXPECT_EQ(SQLOptimizer->ExecSQL(c.sql, rows, nullptr, nullptr, c.params), c.result);
    EXPECT_EQ(rows, c.rows);
    EXPECT_TRUE(SQLOptimizer->LastError.isEmpty());
  }
  EXPECT_EQ(children(), 1995);
  EXPECT_EQ(Committed(path, "SELECT COUNT(*) FROM C WHERE V = 5").toInt(), 9);
  int rows = 0;
  EXPECT_FALSE(SQLOptimizer->ExecSQL("DELETE FROM C WHERE P_ID IN (SELECT NO_SUCH FROM P)", rows));
  EXPECT_TRUE(SQLOptimizer->LastError.contains("NO_SUCH")) << SQLOptimizer->LastError.toStdString();
}

TEST_F(OptimizerTest, MoreKeysThanAnInListTakes) {
  int rows = 0;
  ASSERT_TRUE(SQLOptimizer->ExecSQL("DELETE FROM C WHERE P_ID IN (SELECT ID FROM P WHERE ID > 100)", rows));
  EXPECT_EQ(rows, 1900);
  EXPECT_EQ(children(), 100);
  ASSERT_TRUE(SQLOptimizer->ExecSQL("DELETE FROM C WHERE P_ID NOT IN (SELECT ID FROM P WHERE ID > 50)", rows));
  EXPECT_EQ(rows, 50);
  EXPECT_EQ(children(), 50);
}

TEST_F(OptimizerTest, SplitStatementsAreAllOrNothing) {
  // The second part of the list hits a row whose update the check refuses.
  int rows = 0;
  ASSERT_TRUE(ExecuteSQL("ALTER TABLE C ADD CONSTRAINT C_SMALL CHECK (V < 100 OR ID < 1800)", rows));
  EXPECT_FALSE(SQLOptimizer->ExecSQL("UPDATE C SET V = 500 WHERE P_ID IN (SELECT ID FROM P)", rows));
  EXPECT_EQ(rows, -1);
  EXPECT_EQ(Committed(path, "SELECT COUNT(*) FROM C WHERE V = 500").toInt(), 0);
}

TEST_F(OptimizerTest, SelectTellsWhetherRowsComeBack) {
  int rows = 0;
  EXPECT_TRUE(SQLOptimizer->ExecSQL("SELECT ID FROM P WHERE FLAG = 1 ORDER BY ID", rows));
  EXPECT_EQ(rows, 1);
  EXPECT_TRUE(SQLOptimizer->ExecSQL("SELECT ID FROM P WHERE FLAG = 9", rows));
  EXPECT_EQ(rows, -1);
  EXPECT_FALSE(SQLOptimizer->ExecSQL("SELECT NO_SUCH FROM P", rows));
  EXPECT_EQ(rows, -1);
  // A given query stays open on its first row for the caller.
  TQ_User q;
  ASSERT_TRUE(SQLOptimizer->ExecSQL("SELECT ID FROM P WHERE FLAG = 1 ORDER BY ID", rows, nullptr, &q));
  ASSERT_TRUE(q.Active());
  EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 3);
  EXPECT_EQ(q.RecordCount(), 3);
}

}  // namespace
