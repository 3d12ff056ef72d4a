// The data grid over a query on a fresh user database: the buffer window over fetched rows and
// an edit posted through the query's update statements.
#include <QTest>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "tests/Comp_dbgrid/DBGridFixture.h"
#include "tests/support/FirebirdTest.h"
#include "tests/support/ModifiableQuery.h"
#include "tests/support/WindowActivation.h"

using namespace dbgridtest;

namespace {

class GridQueryTest : public qvtest::FirebirdTest {};

}  // namespace

TEST_F(GridQueryTest, EditsPostThroughTheQueryIntoTheDatabase) {
  const QString path = CreateDatabaseFromSql(
      "GRID.FDB", "CREATE TABLE ROOM (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), ACTIVE SMALLINT);\n");
  TIBDatabase db;
  TIBTransaction tr(&db);
  // The statements below are given only the database, so they work in its default transaction, the
  // one committed here by hand.
  db.SetDefaultTransaction(&tr);
  Connect(&db, path);
  {
    TIBSQL ins(&db);
    for (int i = 1; i <= 60; ++i) {
      // The first arg fills both %1 markers and the second fills %2: i = 3 gives (3, 'Room 3', 1).
      ins.SetSQL(QStringLiteral("insert into ROOM values (%1, 'Room %1', %2)").arg(i).arg(i % 2));
      ins.ExecQuery();
    }
    tr.Commit();
  }
  // OLD_ID carries the key as it was before the edit, so the update finds its row.
  qvtest::ModifiableQuery modifiable(&db, "select * from ROOM order by ID",
                                     "update ROOM set NAME = :NAME, ACTIVE = :ACTIVE where ID = :OLD_ID");
  TIBQuery& q = modifiable.Query;
  q.Open();
  TDataSource source;
  source.SetDataSet(&q);
  QWidget form;
  form.resize(500, 300);
  auto* grid = new TAA_DBGrid(&form);
  grid->setGeometry(0, 0, 480, 260);
  grid->SetDataSource(&source);
  grid->Loaded();
  ASSERT_TRUE(qvtest::ShowActive(&form));
  grid->setFocus();
  ASSERT_EQ(grid->Columns().Count(), 3);
  // With all 60 rows in the window, Page Down would not have to scroll.
  EXPECT_LT(grid->DataLink()->BufferCount(), 60);
  QTest::keyClick(grid, Qt::Key_PageDown);
  const int recNo = q.RecNo();
  // Page Down moves by one window: with 10 buffered rows, record 1 leads to record 11.
  EXPECT_EQ(recNo, 1 + grid->DataLink()->BufferCount());
  grid->SetSelectedIndex(1);
  // The first letter opens the editor on NAME and replaces its text. Down then goes to the focused
  // editor, and leaving the row posts the edit.
  QTest::keyClicks(QApplication::focusWidget(), "Z");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(q.State(), dsBrowse);
  tr.Commit();
  TIBSQL check(&db);
  check.SetSQL(QStringLiteral("select NAME from ROOM where ID = %1").arg(recNo));
  check.ExecQuery();
  EXPECT_EQ(check.Fields(0).AsString(), QStringLiteral("Z")) << "typed over the cell";
}
