// A transaction scope commits what succeeded and rolls back what an exception left, starting and
// ending the transaction itself only when it was idle.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/ibx/IBSavepointScope.h"
#include "platform/ibx/IBTransactionScope.h"
#include "tests/platform/ibx/IbxFixture.h"

namespace {

class TransactionScopeTest : public ibxtest::IbxTest {
 protected:
  // Rows of T that another transaction sees.
  int committedRows() {
    TIBTransaction other(&db);
    TIBSQL q(&db);
    q.SetTransaction(&other);
    q.SetSQL("SELECT COUNT(*) FROM T");
    other.StartTransaction();
    q.ExecQuery();
    const int n = q.Fields(0).Value().toInt();
    q.Close();
    other.Commit();
    return n;
  }
  // Inserts a row inside a scope, then fails.
  void failInScope(int id) {
    TIBTransactionScope scope(&tra);
    insert(id);
    throw std::runtime_error("the work failed");
  }
  void insert(int id) { Exec("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)", {{"ID", id}, {"NAME", QString::number(id)}}); }
};

TEST_F(TransactionScopeTest, AnIdleTransactionIsStartedAndEndedByTheScope) {
  {
    TIBTransactionScope scope(&tra);
    EXPECT_TRUE(scope.Started());
    EXPECT_TRUE(tra.InTransaction());
    insert(1);
    scope.Commit();
  }
  EXPECT_FALSE(tra.InTransaction());
  EXPECT_EQ(committedRows(), 1);

  EXPECT_THROW(failInScope(2), std::runtime_error);
  EXPECT_FALSE(tra.InTransaction()) << "the scope rolled back what it started";
  EXPECT_EQ(committedRows(), 1);

  {
    TIBTransactionScope scope(&tra);
    insert(3);
  }  // left without Commit: an early return is no success
  EXPECT_FALSE(tra.InTransaction());
  EXPECT_EQ(committedRows(), 1);
}

TEST_F(TransactionScopeTest, ARunningTransactionIsOnlyRetainedForItsOwner) {
  tra.StartTransaction();
  {
    TIBTransactionScope scope(&tra);
    EXPECT_FALSE(scope.Started());
    insert(1);
    scope.Commit();
  }
  EXPECT_TRUE(tra.InTransaction()) << "the outer owner still ends it";
  EXPECT_EQ(committedRows(), 1);

  EXPECT_THROW(failInScope(2), std::runtime_error);
  EXPECT_TRUE(tra.InTransaction());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM T").toInt(), 1) << "the failed insert is undone";
  tra.Commit();
}


// A savepoint scope undoes only its own work and leaves the rest of the transaction running.
class SavepointScopeTest : public TransactionScopeTest {
 protected:
  void failInSavepoint(int id) {
    TIBSavepointScope savepoint(&tra);
    insert(id);
    throw std::runtime_error("the work failed");
  }
};

TEST_F(SavepointScopeTest, AFailureUndoesOnlyTheScopesOwnWork) {
  tra.StartTransaction();
  insert(1);  // pending work of the transaction's owner
  EXPECT_THROW(failInSavepoint(2), std::runtime_error);
  ASSERT_TRUE(tra.InTransaction());
  EXPECT_EQ(Scalar("SELECT LIST(ID) FROM T").toString(), "1");
  {
    TIBSavepointScope savepoint(&tra);
    insert(3);
    {
      TIBSavepointScope inner(&tra);  // nested scopes keep their own savepoints
      insert(4);
    }  // left without Release
    savepoint.Release();
  }
  EXPECT_EQ(Scalar("SELECT LIST(ID) FROM (SELECT ID FROM T ORDER BY ID)").toString(), "1,3");
  EXPECT_EQ(committedRows(), 0) << "released work waits for the owner's commit";
  tra.Commit();
  EXPECT_EQ(committedRows(), 2);
}

TEST_F(SavepointScopeTest, AnIdleTransactionIsStartedForTheOwnerToEnd) {
  {
    TIBSavepointScope savepoint(&tra);
    insert(1);
    savepoint.Release();
  }
  EXPECT_TRUE(tra.InTransaction());
  tra.Commit();
  EXPECT_EQ(committedRows(), 1);
}

}  // namespace
