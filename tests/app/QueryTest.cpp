// The statement routines and the query classes against a real database.
#include <gtest/gtest.h>

#include "app/uQ.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/CoreServicesStub.h"

namespace {

// Checks how statements run through ExecuteSQL and the query classes report their outcome, commit
// and roll back, on a four-row table T built anew for each test. The tests compare the return
// value and row count with what Committed reads back, which leaves out work not yet committed.
// Whether a transaction is already running matters: ExecuteSQL then leaves the commit to its
// caller, while ExecInOwnTransaction commits or rolls back and keeps the transaction open. V
// starts at 0 in all four rows, so the sum of V tells which updates reached the database. The
// posting tests add an open query with an update object to the same fixture.
const char* kSchemaInQuery =
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) NOT NULL UNIQUE, NOTE VARCHAR(40), V INTEGER);\n"
    "INSERT INTO T VALUES (1, 'one', NULL, 0);\n"
    "INSERT INTO T VALUES (2, 'two', NULL, 0);\n"
    "INSERT INTO T VALUES (3, 'three', NULL, 0);\n"
    "INSERT INTO T VALUES (4, 'four', NULL, 0);\n"
    "COMMIT;\n";

class QueryTest : public qvtest::AppDbTest {
 protected:
  void SetUp() override {
    AppDbTest::SetUp();
    path = CreateDatabaseFromSql("Q.FDB", kSchemaInQuery);
    // A failed assertion in SetUp returns here and skips the test body, so no connection is tried
    // to a database that was not built.
    ASSERT_FALSE(HasFailure());
    Connect(dm->IBDatabase_User, path);
  }
  // Adds up V over committed rows: 1 in three rows and 5 in the fourth give 8.
  int committedSum() { return Committed(path, "SELECT SUM(V) FROM T").toInt(); }
  QString path;
};

TEST_F(QueryTest, EmptyTextSucceedsWithoutADatabase) {
  dm->IBDatabase_User->Close();
  // The counter starts at 7, a value the calls are not expected to give, so the -1 below proves
  // that they write it even when there is nothing to run.
  int rows = 7;
  EXPECT_TRUE(ExecuteSQL("", rows));
  EXPECT_EQ(rows, -1);
  TQ q;  // bound to nothing at all
  rows = 7;
  EXPECT_TRUE(q.ExecSQLText("", rows));
  EXPECT_EQ(rows, -1);
  // A real statement on a closed connection fails without raising.
  rows = 7;
  EXPECT_FALSE(ExecuteSQL("UPDATE T SET V = 1", rows));
  EXPECT_EQ(rows, -1);
}

TEST_F(QueryTest, OwnTransactionCommitsAndCountsRows) {
  int rows = 0;
  ASSERT_TRUE(ExecuteSQL("UPDATE T SET V = 1 WHERE ID < 4", rows));
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(committedSum(), 3);
  ASSERT_TRUE(ExecuteSQL("UPDATE T SET V = 1 WHERE ID > 100", rows));
  EXPECT_EQ(rows, 0);  // no row matched: not a failure
  ASSERT_TRUE(ExecuteSQL("UPDATE T SET V = 5 WHERE ID = 4", rows));
  // Rows 1 to 3 hold 1 and row 4 holds 5, so the sum is 3 + 5.
  EXPECT_EQ(committedSum(), 8);  // each statement is committed, not only the first
  EXPECT_FALSE(dm->IBTransaction_User->InTransaction());
}

TEST_F(QueryTest, FailingStatementGivesMinusOneAndChangesNothing) {
  struct Case {
    const char* sql;
  } cases[] = {
      {"UPDATE NO_SUCH_TABLE SET V = 1"},
      {"UPDATE T SET NAME = 'same', V = 5"},  // the unique key refuses it after the first row
      {"this is not SQL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    int rows = 0;
    QString error;
    EXPECT_FALSE(ExecuteSQL(c.sql, rows, nullptr, &error));
    EXPECT_EQ(rows, -1);
    EXPECT_FALSE(error.isEmpty());
    // In the second case V = 5 goes in together with the refused name. A sum of 0 shows that the
    // part already done for the first row was undone with the rest.
    EXPECT_EQ(committedSum(), 0);
  }
  // The connection stays usable, and the next statement again commits on its own.
  int rows = 0;
  EXPECT_TRUE(ExecuteSQL("UPDATE T SET V = 2 WHERE ID = 4", rows));
  EXPECT_EQ(committedSum(), 2);
}

TEST_F(QueryTest, RunningTransactionBelongsToTheCaller) {
  TIBTransaction* tr = dm->IBTransaction_User;
  // Ends a transaction that may still be running, so that the one started next holds just the work
  // of this test.
  if (tr->InTransaction()) tr->Commit();
  tr->StartTransaction();
  int rows = 0;
  ASSERT_TRUE(ExecuteSQL("UPDATE T SET V = 10 WHERE ID = 1", rows));
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(committedSum(), 0);  // not committed by the routine
  EXPECT_FALSE(ExecuteSQL("UPDATE T SET NAME = 'two' WHERE ID = 1", rows));
  EXPECT_EQ(rows, -1);
  EXPECT_TRUE(tr->InTransaction());  // nothing rolled back: the caller decides
  tr->Commit();
  // The update made before the failing statement is still pending and goes in with the caller's
  // commit: a refused statement costs the transaction nothing but itself.
  EXPECT_EQ(committedSum(), 10);
}

// The queries are created without any setup, so the connection and transaction checked here come
// from their constructors.
TEST_F(QueryTest, BoundQueriesUseTheirConnection) {
  TQ_User user;
  TSQL_User sqlUser;
  TQ_Reference reference;
  EXPECT_EQ(user.Database(), dm->IBDatabase_User);
  EXPECT_EQ(sqlUser.Database(), dm->IBDatabase_User);
  EXPECT_EQ(reference.Database(), dm->IBDatabase_Reference);
  EXPECT_EQ(user.Transaction(), dm->IBTransaction_User);
  EXPECT_EQ(reference.Transaction(), dm->IBTransaction_Reference);
}

class PostAndCommitTest : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    // The OLD_ prefix binds the value a field had before the edit, so the row is found by its
    // original key whatever the edit changed.
    update.ModifySQL().SetText("UPDATE T SET NAME = :NAME, NOTE = :NOTE WHERE ID = :OLD_ID");
    query = std::make_unique<TQ_User>();
    query->SetUpdateObject(&update);
    query->SQL().SetText("SELECT * FROM T ORDER BY ID");
    query->Open();
  }
  void TearDown() override {
    // The query goes before the base tear-down runs, while the connection and the update object it
    // refers to still exist.
    query.reset();
    QueryTest::TearDown();
  }
  TIBUpdateSQL update;
  std::unique_ptr<TQ_User> query;
};

TEST_F(PostAndCommitTest, RetainingCommitKeepsTheQueryOpen) {
  TQ_User& q = *query;
  q.Edit();
  q.FieldByName("NOTE")->SetAsString("noted");
  ASSERT_TRUE(PostAndCommit(&q, true));
  // The value is read back from the file's committed state, while the checks below look at the
  // query itself, which keeps its row and its new value.
  EXPECT_EQ(Committed(path, "SELECT NOTE FROM T WHERE ID = 1").toString(), "noted");
  EXPECT_TRUE(q.Active());
  EXPECT_EQ(q.FieldByName("NOTE")->AsString(), "noted");
}

TEST_F(PostAndCommitTest, HardCommitEndsTheTransaction) {
  TQ_User& q = *query;
  // The query is ordered by ID, so the last row is the one with ID 4.
  q.Last();
  q.Edit();
  q.FieldByName("NOTE")->SetAsString("last");
  ASSERT_TRUE(PostAndCommit(&q, false));
  EXPECT_FALSE(dm->IBTransaction_User->InTransaction());
  EXPECT_EQ(Committed(path, "SELECT NOTE FROM T WHERE ID = 4").toString(), "last");
}

TEST_F(PostAndCommitTest, FailingPostRaisesToTheCaller) {
  TQ_User& q = *query;
  q.Edit();
  q.FieldByName("NAME")->SetAsString("two");  // the unique key refuses it
  // An error in the post arrives as an exception, not as false. A caller that tests just the
  // result must still be ready to catch it.
  EXPECT_THROW((void)PostAndCommit(&q, true), EDatabaseError);
  // The refused row is still being edited; Cancel drops the change before the query is released.
  q.Cancel();
  EXPECT_EQ(Committed(path, "SELECT NAME FROM T WHERE ID = 1").toString(), "one");
}

// A commit the database refuses (a commit trigger here; a lock or a server's refusal alike) is
// rolled back and gives false, and where nothing else says it the user is told in their
// language; one it takes says nothing.
TEST_F(PostAndCommitTest, ARefusedCommitIsRolledBackAndSaid) {
  query->Close();
  // The user's connection is closed while the metadata changes and is opened again afterwards, so
  // its transactions start with the trigger in place.
  dm->IBDatabase_User->Close();
  Exec(path, {"CREATE EXCEPTION E_REFUSED 'the note is refused'",
              "CREATE TRIGGER T_REFUSE ON TRANSACTION COMMIT AS BEGIN IF (EXISTS(SELECT 1 FROM T WHERE NOTE = "
              "'refused')) THEN EXCEPTION E_REFUSED; END"});
  Connect(dm->IBDatabase_User, path);
  query->Open();
  qvtest::CoreServicesStub services;
  TQ_User& q = *query;
  const struct {
    const char* note;
    bool said;
    bool taken;
  } cases[] = {{"refused", true, false}, {"taken", false, true}};
  // The refused case comes first, so the second one also shows that the query and connection can
  // be used again after the rollback.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // One stub serves both cases, so the message of the first must not be counted for the second.
    services.Errors.clear();
    q.Edit();
    q.FieldByName("NOTE")->SetAsString(c.note);
    EXPECT_EQ(PostAndCommitOrSay(&q, false), c.taken);
    EXPECT_EQ(Committed(path, "SELECT COUNT(*) FROM T WHERE NOTE = 'taken'").toInt(), c.taken ? 1 : 0);
    EXPECT_EQ(Committed(path, "SELECT COUNT(*) FROM T WHERE NOTE = 'refused'").toInt(), 0);
    EXPECT_EQ(services.Errors, c.said ? QStringList{"The database refused your last change: it was not saved."}
                                      : QStringList{});
    EXPECT_FALSE(dm->IBTransaction_User->InTransaction());
    // A hard commit or a rollback can leave the query closed, and the next round needs it open to
    // edit.
    if (!q.Active()) q.Open();
  }
}

}  // namespace

namespace {

TEST_F(QueryTest, OwnTransactionCalledWhileOneRunsRetainsIt) {
  TIBTransaction* tr = dm->IBTransaction_User;
  if (tr->InTransaction()) tr->Commit();
  tr->StartTransaction();
  TQ q;
  q.SetDatabase(dm->IBDatabase_User);
  int rows = 0;
  q.SQL().SetText("UPDATE T SET V = 3 WHERE ID = 3");
  // A transaction is already running, so the commit keeps it open, yet the update is visible to
  // Committed at once.
  ASSERT_TRUE(q.ExecInOwnTransaction(rows));
  EXPECT_EQ(rows, 1);
  EXPECT_TRUE(tr->InTransaction());  // committed retaining
  EXPECT_EQ(committedSum(), 3);
  q.SQL().SetText("UPDATE T SET V = 4 WHERE ID = 4");
  // Unlike the call above, this one leaves its update pending, which gives the next failure
  // something to take back.
  ASSERT_TRUE(q.ExecInTransaction(rows));
  q.SQL().SetText("UPDATE T SET NAME = 'one' WHERE ID = 2");
  EXPECT_FALSE(q.ExecInOwnTransaction(rows));
  EXPECT_EQ(rows, -1);
  EXPECT_TRUE(tr->InTransaction());  // rolled back retaining: the pending update is gone
  tr->Commit();
  // The sum is the 3 of row 3 alone; 7 would mean that the pending 4 of row 4 had survived the
  // rollback.
  EXPECT_EQ(committedSum(), 3);
}

}  // namespace

namespace {

TEST_F(QueryTest, WholeTextsKeepTheirColonsWhileQueriesBindParameters) {
  int rows = 0;
  // ExecuteSQL hands over the text whole: neither the colon inside the string nor the :X of the
  // block is taken for a parameter to be filled in.
  ASSERT_TRUE(ExecuteSQL("UPDATE T SET NOTE = 'at 10:30' WHERE ID = 1", rows));
  ASSERT_TRUE(ExecuteSQL("EXECUTE BLOCK AS DECLARE X INTEGER = 6; BEGIN UPDATE T SET V = :X WHERE ID = 2; END", rows));
  EXPECT_EQ(Committed(path, "SELECT NOTE FROM T WHERE ID = 1").toString(), "at 10:30");
  EXPECT_EQ(committedSum(), 6);
  TQ_User q;
  q.SQL().SetText("SELECT NAME FROM T WHERE ID = :ID");
  // In a query's own SQL text the colon does mark a parameter, which gets its value before Open.
  q.ParamByName("ID").SetValue(3);
  q.Open();
  EXPECT_EQ(q.FieldByName("NAME")->AsString(), "three");
}

}  // namespace
