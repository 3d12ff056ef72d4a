// A transaction scope commits what succeeded and rolls back what an exception left, starting and
// ending the transaction itself only when it was idle.
#include <gtest/gtest.h>

#include <stdexcept>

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

}  // namespace
