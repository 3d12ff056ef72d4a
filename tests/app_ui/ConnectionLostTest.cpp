// A database server that restarts while the user edits in a grid: the user is told once, in the
// program's words, that the connection was lost and the change not saved; the grid shows the
// stored value again and the program ends. Run against the tests' private server in a network
// namespace of their own, stopped and started again there.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <iostream>
#include <memory>

#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/grids/AA_GridEditors.h"
#include "app/ui/uApplication.h"
#include "app/ui/uUiServices.h"
#include "platform/data/TDataSource.h"
#include "platform/ibx/FbScript.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "platform/sys/ErrorBoundary.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/ModifiableQuery.h"
#include "tests/support/Skips.h"
#include "tests/support/TestManager.h"
#include "tests/support/TestNamespace.h"
#include "tests/support/WindowActivation.h"

namespace {

TEST(ConnectionLost, AServerRestartedDuringAnEditIsSaidOnceAndTheStoredValueComesBack) {
  const QString unavailable = qvtest::NetNamespaceUnavailable();
  if (!unavailable.isEmpty()) {
    QV_SKIP_UNLESS_CI(unavailable.toStdString());
  }
  QString output;
  const int status =
      qvtest::RunTestInNetNamespace("ConnectionLost.DISABLED_ServerRestartedInNamespace", 180000, &output);
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

QVariant scalar(TIBDatabase* db, const QString& sql) {
  TIBSQL q(db);
  q.SetSQL(sql);
  q.ExecQuery();
  const QVariant v = q.Eof() ? QVariant() : q.Fields(0).Value();
  q.Close();
  return v;
}

// The user's grid over the server's table, edited through its update statement.
struct Workstation {
  explicit Workstation(const qvtest::FirebirdServer& server)
      : modifiable(&db, "select ID, WATTS from UNIT order by ID",
                   "update UNIT set WATTS = :WATTS where ID = :OLD_ID") {
    db.SetDefaultTransaction(&tr);
    tr.SetDefaultDatabase(&db);
    tr.Params() = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    db.SetDatabaseName(server.ConnectString(QStringLiteral("QUARVELON_TEST")));
    db.Params() = {QStringLiteral("user_name=") + server.User(), QStringLiteral("password=") + server.Password()};
  }
  TIBDatabase db;
  TIBTransaction tr;
  qvtest::ModifiableQuery modifiable;
};

TEST(ConnectionLost, DISABLED_ServerRestartedInNamespace) {
  if (!qvtest::InTestNetNamespace()) GTEST_SKIP() << "runs only in a network namespace of the tests";
  qvtest::TestManager();
  QString error;
  ASSERT_TRUE(qvtest::LoopbackWithAddresses({}, &error)) << error.toStdString();
  std::unique_ptr<qvtest::FirebirdServer> server = qvtest::FirebirdServer::Start(&error);
  ASSERT_TRUE(server) << error.toStdString();
  ASSERT_TRUE(ibx::CreateDatabaseFromScripts(server->DataDir() + "TEST.FDB", {}, &error)) << error.toStdString();
  ASSERT_TRUE(ibx::RunScript(server->DataDir() + "TEST.FDB",
                             "CREATE TABLE UNIT (ID INTEGER NOT NULL PRIMARY KEY, WATTS INTEGER);\n"
                             "COMMIT;\n"
                             "INSERT INTO UNIT VALUES (1, 1500);\nINSERT INTO UNIT VALUES (2, 2500);\n"
                             "INSERT INTO UNIT VALUES (3, 3500);\nCOMMIT;\n",
                             &error))
      << error.toStdString();

  const sys::TErrorBoundary earlier = sys::SetErrorBoundary(&ShowException);
  int ends = 0;
  SetConnectionLostEnd([&ends] { ++ends; });
  qvtest::MessageDialogAnswerer dialogs(qvtest::MessageDialogAnswerer::Close(mrOk));

  Workstation user(*server);
  user.db.Open();
  TIBQuery& q = user.modifiable.Query;
  q.Open();
  TDataSource source;
  source.SetDataSet(&q);
  QWidget form;
  form.resize(400, 200);
  auto* grid = new TAA_DBGrid(&form);
  grid->setGeometry(0, 0, 380, 180);
  grid->SetDataSource(&source);
  grid->Loaded();
  ASSERT_TRUE(qvtest::ShowActive(&form));
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Down);  // the second unit
  grid->SetSelectedIndex(1);            // its power
  ASSERT_EQ(q.FieldByName("WATTS")->AsInteger(), 2500);

  // The user types 2000 W over the cell; the server restarts before the row is left.
  QTest::keyClicks(grid, "2000");
  ASSERT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
  ASSERT_EQ(q.State(), dsEdit);
  ASSERT_TRUE(server->Restart(&error)) << error.toStdString();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);

  // One message, in the program's words; the grid shows the stored value; the program ends.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ends != 0 || dialogs.Shown >= 3; }, 20000));
  EXPECT_EQ(ends, 1);
  const QString said = UiGetText(QStringLiteral("_MsgErr_Connection_Lost_End"));
  EXPECT_FALSE(said.isEmpty());
  EXPECT_EQ(dialogs.Texts.join("\n"), said);
  EXPECT_TRUE(ConnectionLostSaid());
  EXPECT_EQ(q.State(), dsBrowse);
  EXPECT_EQ(q.FieldByName("WATTS")->AsInteger(), 2500);
  EXPECT_FALSE(grid->Editor() && grid->Editor()->isVisible() && grid->Editor()->text().contains("2000"));

  // What fails after it is the same loss: nothing more is shown, the end is not asked twice.
  q.Edit();
  q.FieldByName("WATTS")->SetAsInteger(1800);
  sys::RunInBoundary([&q] { q.Post(); });
  EXPECT_EQ(q.FieldByName("WATTS")->AsInteger(), 2500);
  sys::RunInBoundary([&user] { user.tr.Rollback(); });  // as the clean-up of the end does
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.Shown, 1) << dialogs.Texts.join('\n').toStdString();
  EXPECT_EQ(ends, 1);

  // The server, back, holds the stored rows unchanged.
  Workstation next(*server);
  next.db.Open();
  EXPECT_EQ(scalar(&next.db, "SELECT COUNT(*) FROM UNIT").toInt(), 3);
  EXPECT_EQ(scalar(&next.db, "SELECT WATTS FROM UNIT WHERE ID = 2").toInt(), 2500);
  EXPECT_EQ(scalar(&next.db, "SELECT SUM(WATTS) FROM UNIT").toInt(), 7500);
  next.tr.Commit();

  SetConnectionLostEnd(nullptr);
  sys::SetErrorBoundary(earlier);
  form.hide();
  source.SetDataSet(nullptr);
  try {
    q.Close();
    user.db.Close();
  } catch (const std::exception&) {
    // the attachment is gone with the old server process
  }
}

}  // namespace
