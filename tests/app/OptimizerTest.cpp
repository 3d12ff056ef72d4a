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

// Keys of every type the schemas use, in a parent table P and a child table C; every third
// parent is flagged. Values where a double or a millisecond is not exact: 1.2345 (a NUMERIC(18,4)
// whose double is 1.2344999999999999), cents beyond a double's 17 digits at scale 2, four
// decimals of a second, thirds as doubles, quotes in texts.
QByteArray keySchema(bool childIndexed) {
  QByteArray sql =
      "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, FLAG INTEGER, K_INT INTEGER, K_SMALL SMALLINT, K_BIG BIGINT,"
      " K_N2 NUMERIC(15,2), K_N4 NUMERIC(18,4), K_N1 NUMERIC(9,1), K_DBL DOUBLE PRECISION, K_TXT VARCHAR(30),"
      " K_DATE DATE, K_TS TIMESTAMP);\n"
      "CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, K_INT INTEGER, K_SMALL SMALLINT, K_BIG BIGINT,"
      " K_N2 NUMERIC(15,2), K_N4 NUMERIC(18,4), K_N1 NUMERIC(9,1), K_DBL DOUBLE PRECISION, K_TXT VARCHAR(30),"
      " K_DATE DATE, K_TS TIMESTAMP);\n"
      "SET TERM ^ ;\n"
      "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
      "  WHILE (I <= 300) DO BEGIN\n"
      "    INSERT INTO P VALUES (:I, IIF(MOD(:I, 3) = 0, 1, 0), :I * 7, :I - 150, :I * 100000000000,\n"
      "      9999999999990.00 + :I / 100.00, 1.2345 + :I * 1000000000.0001, :I / 10.0 - 15,\n"
      "      CAST(:I AS DOUBLE PRECISION) / 3, 'O''Neil ' || :I, DATEADD(:I DAY TO DATE '2024-02-20'),\n"
      "      DATEADD(:I * 1001 MILLISECOND TO TIMESTAMP '2024-01-01 10:00:00.1234') + 0.00001157 * MOD(:I, 7));\n"
      "    I = I + 1;\n"
      "  END\n"
      "END^\n"
      "SET TERM ; ^\n"
      "INSERT INTO C SELECT ID, 0, K_INT, K_SMALL, K_BIG, K_N2, K_N4, K_N1, K_DBL, K_TXT, K_DATE, K_TS FROM P;\n"
      "INSERT INTO C SELECT ID + 1000, 0, K_INT + 1, K_SMALL + 1, K_BIG + 1, K_N2 + 0.01, K_N4 + 0.0001, K_N1 + 0.1,\n"
      "  K_DBL * 1.0000001, K_TXT || 'x', DATEADD(1000 DAY TO K_DATE), DATEADD(1 MILLISECOND TO K_TS) FROM P;\n"
      "UPDATE P SET K_N4 = 1.2345, K_N2 = 0.01 WHERE ID = 3;\n"
      "UPDATE C SET K_N4 = 1.2345, K_N2 = 0.01 WHERE ID = 3;\n"
      "CREATE TABLE C_FIRST (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, K_INT INTEGER, K_SMALL SMALLINT, K_BIG BIGINT,"
      " K_N2 NUMERIC(15,2), K_N4 NUMERIC(18,4), K_N1 NUMERIC(9,1), K_DBL DOUBLE PRECISION, K_TXT VARCHAR(30),"
      " K_DATE DATE, K_TS TIMESTAMP);\n"
      "INSERT INTO C_FIRST SELECT * FROM C;\n"
      "COMMIT;\n";
  if (childIndexed)
    for (const char* c : {"K_INT", "K_SMALL", "K_BIG", "K_N2", "K_N4", "K_N1", "K_DBL", "K_TXT", "K_DATE", "K_TS"})
      sql += QByteArray("CREATE INDEX C_") + c + " ON C (" + c + ");\n";
  return sql + "COMMIT;\n";
}

class OptimizerKeyTest : public qvtest::AppDbTest, public ::testing::WithParamInterface<bool> {};

// The optimizer against Firebird's own statement, on two copies of one database.
TEST_P(OptimizerKeyTest, EveryKeyTypeMatchesTheStatementAsWritten) {
  const bool indexed = GetParam();
  const QString optimized = CreateDatabaseFromSql("KEYS_A.FDB", keySchema(indexed));
  const QString asWritten = CreateDatabaseFromSql("KEYS_B.FDB", keySchema(indexed));
  ASSERT_FALSE(HasFailure());
  TIBDatabase own;
  TIBTransaction ownTransaction(&own);
  own.SetDefaultTransaction(&ownTransaction);
  Connect(&own, asWritten);
  Connect(dm->IBDatabase_User, optimized);

  // The contents are compared after every statement: read through one connection to each.
  CommittedReader optimizedRows(optimized), asWrittenRows(asWritten);
  const QStringList keys{"K_INT", "K_SMALL", "K_BIG", "K_N2", "K_N4", "K_N1", "K_DBL", "K_TXT", "K_DATE", "K_TS"};
  int rows = 0;
  const QStringList shapes{
      "DELETE FROM C WHERE %1 IN (SELECT %1 FROM P WHERE FLAG = 1)",
      "UPDATE C SET V = V + 1 WHERE %1 IN (SELECT %1 FROM P WHERE FLAG = 0 AND ID < 200) AND V >= 0",
      "DELETE FROM C WHERE %1 NOT IN (SELECT %1 FROM P WHERE ID > 5) AND ID < 1100",
      "UPDATE C SET V = V + 10 WHERE V = 99 OR %1 IN (SELECT %1 FROM P WHERE ID BETWEEN 100 AND 260)",
  };
  for (const QString& key : keys) {
    // Each key starts from the same rows.
    const QStringList reset{"DELETE FROM C", "INSERT INTO C SELECT * FROM C_FIRST"};
    Exec(asWritten, reset);
    for (const QString& r : reset) ASSERT_TRUE(ExecuteSQL(r, rows));
    for (const QString& shape : shapes) {
      const QString sql = shape.arg(key);
      SCOPED_TRACE(sql.toStdString());
      int ownRows = -2;
      rows = -2;
      ASSERT_TRUE(SQLOptimizer->ExecSQL(sql, rows));
      ASSERT_TRUE(ExecuteSQL(sql, ownRows, &own));
      EXPECT_EQ(rows, ownRows);
      EXPECT_GT(ownRows, 0);
      const QString content = "SELECT LIST(ID || ':' || V, ',') FROM (SELECT ID, V FROM C ORDER BY ID)";
      EXPECT_EQ(optimizedRows.Committed(content), asWrittenRows.Committed(content));
    }
  }
  dm->IBDatabase_User->Close();
  own.Close();
}

// Indexed keys take the literal form for IN; without indexes the statements run as written.
INSTANTIATE_TEST_SUITE_P(ChildKeys, OptimizerKeyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Indexed" : "Unindexed"; });

TEST_F(OptimizerTest, TheFasterFormIsChosenPerShape) {
  int rows = 0;
  ASSERT_TRUE(ExecuteSQL("CREATE INDEX C_P_CODE ON C (P_CODE)", rows));
  ASSERT_TRUE(ExecuteSQL("CREATE INDEX C_P_ID ON C (P_ID)", rows));
  using F = TSQLOptimizer::TForm;
  const struct {
    const char* sql;
    F form;
  } cases[] = {
      // A few keys reach the rows through the child's index: literals.
      {"DELETE FROM C WHERE P_ID IN (SELECT ID FROM P WHERE FLAG = 1)", F::Literals},
      // Keys many beside the target's rows: each literal costs more than the scan it saves.
      {"UPDATE C SET V = V + 1 WHERE P_ID IN (SELECT ID FROM P WHERE ID <= 200)", F::AsWritten},
      {"UPDATE C SET V = V + 1 WHERE P_ID IN (SELECT ID FROM P WHERE ID > 200)", F::AsWritten},
      // Text keys whose sub-select has no index to answer each row: literals.
      {"DELETE FROM C WHERE P_CODE IN (SELECT CODE FROM P WHERE ID < 10)", F::Literals},
      // A literal list is compared value by value: the parent's key index does better.
      {"DELETE FROM C WHERE P_ID NOT IN (SELECT ID FROM P WHERE ID > 5)", F::AsWritten},
      {"DELETE FROM C WHERE V IN (SELECT ID FROM P WHERE FLAG = 1)", F::AsWritten},
      {"DELETE FROM C WHERE V = 7 OR P_ID IN (SELECT ID FROM P WHERE FLAG = 1)", F::AsWritten},
      // The target rows come through another index already.
      {"DELETE FROM C WHERE ID = 5 AND V IN (SELECT ID FROM P)", F::AsWritten},
      // No index on either side: literals, compared in memory, beat a scan per row.
      {"DELETE FROM C WHERE V IN (SELECT FLAG FROM P)", F::Literals},
      {"DELETE FROM C WHERE ID = 1", F::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_TRUE(SQLOptimizer->ExecSQL(c.sql, rows));
    EXPECT_EQ(SQLOptimizer->LastForm(), c.form);
  }
}

}  // namespace
