// The lock of an open project between two workstations (two processes), on the embedded
// engine and through the private server of the test run.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <iostream>

#include "app/uQ.h"
#include "companions/corvath/uCorvath.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "tests/support/ProjectFixture.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/TestNamespace.h"
#include "tests/support/Skips.h"

namespace qvtest {
namespace {

struct Login {
  QString database, user, password;
};

// The other workstation: the project data module in a process of its own.
class OtherStation : public qvtest::HelperProcess {
 public:
  explicit OtherStation(const Login& login)
      : HelperProcess(QStringLiteral(QV_PROJECT_LOCK_HELPER),
                      (login.database + '\n' + login.user + '\n' + login.password + '\n').toUtf8()) {
    EXPECT_EQ(ReadLine(), "READY");
  }
  QString Ask(const QString& command) {
    Send(command.toUtf8());
    return ReadLine();
  }
};

class ProjectLockTest : public ProjectTest {
 protected:
  // This workstation's module on the database of the login (the fixture's own file, or one
  // made on the server).
  void Use(const Login& login) {
    login_ = login;
    DataModule_Project = nullptr;
    project.reset();
    dm->IBDatabase_User->Close();
    dm->IBDatabase_User->SetDatabaseName(login.database);
    dm->IBDatabase_User->Params() = QStringList{"user_name=" + login.user};
    if (!login.password.isEmpty()) dm->IBDatabase_User->Params() << "password=" + login.password;
    dm->IBDatabase_User->Open();
    project = std::make_unique<TDataModule_Project>(nullptr, false);
    DataModule_Project = project.get();
    for (const QString& sql : {QStringLiteral("INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (1, 1, 'One')"),
                               QStringLiteral("INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (2, 1, 'Two')")}) {
      int rows = 0;
      ASSERT_TRUE(ExecuteSQL(sql, rows)) << sql.toStdString();
    }
  }

  // A project open on one workstation is refused on the other until it is released; a holder
  // whose process dies frees it.
  void RunScenario() {
    OtherStation other(login_);
    ASSERT_EQ(other.Ask("LOCK 1"), "LOCKED");
    EXPECT_TRUE(project->IsProjectLocked(1, false));
    EXPECT_EQ(services.Informations,
              QStringList{"This project is already open by another user. It cannot be opened by more than one user."});
    EXPECT_TRUE(project->IsProjectLocked(1, true));
    EXPECT_EQ(services.Informations.size(), 1);  // silent
    EXPECT_FALSE(project->IsProjectLocked(2, false));
    try {
      project->LockProject(1);
      ADD_FAILURE() << "a project held by the other workstation was locked here";
    } catch (const EIBError& e) {
      EXPECT_TRUE(e.IsLockConflict()) << e.Message().toStdString();
    }
    project->UnlockProject();

    // Released, it opens here, and then the other workstation is refused.
    ASSERT_EQ(other.Ask("UNLOCK"), "UNLOCKED");
    EXPECT_FALSE(project->IsProjectLocked(1, true));
    project->OpenProject(1);
    project->LockProject();
    EXPECT_EQ(other.Ask("CHECK 1"), "HELD");
    EXPECT_TRUE(other.Ask("LOCK 1").startsWith("ERROR 335544336")) << "deadlock code first";
    EXPECT_EQ(other.Ask("UNLOCK"), "UNLOCKED");

    // This workstation's own writes that need the project row (the row itself, a new
    // revision) run while the row stays held against the other workstation.
    TIBQuery* row = project->IBQuery_Project;
    TIBQuery* revision = project->IBQuery_Revision;
    auto otherIsKeptOut = [&](const char* write) {
      EXPECT_EQ(other.Ask("CHECK 1"), "HELD") << "the project was free during the write of " << write;
      const QString lock = other.Ask("LOCK 1");
      EXPECT_TRUE(lock.startsWith("ERROR")) << "the other workstation opened the project during the write of " << write;
      if (lock == "LOCKED") other.Ask("UNLOCK");
    };
    project->RunWithLockReleased([&] {
      revision->Append();
      revision->Post();
      otherIsKeptOut("a revision");
    });
    EXPECT_TRUE(project->HoldsLock());
    project->RunWithLockReleased([&] {
      row->Edit();
      row->FieldByName("PR_CITY")->SetAsString("Lyon");
      row->Post();
      otherIsKeptOut("the project row");
    });
    EXPECT_EQ(CommittedHere("SELECT PR_CITY FROM PROJECT WHERE PR_ID = 1"), "Lyon");
    EXPECT_EQ(CommittedHere("SELECT COUNT(*) FROM REVISION WHERE PR_ID = 1"), "1");
    EXPECT_TRUE(project->HoldsLock());
    EXPECT_EQ(other.Ask("CHECK 1"), "HELD");
    project->UnlockProject();
    EXPECT_EQ(other.Ask("CHECK 1"), "FREE");

    // A holder that dies frees the project.
    ASSERT_EQ(other.Ask("LOCK 2"), "LOCKED");
    EXPECT_TRUE(project->IsProjectLocked(2, true));
    other.Kill();
    bool freed = false;
    for (int i = 0; i < 100 && !freed; ++i) {
      freed = !project->IsProjectLocked(2, true);
      if (!freed) QThread::msleep(100);
    }
    EXPECT_TRUE(freed) << "the lock of a killed holder stayed";
    project->OpenProject(2);
    EXPECT_NO_THROW(project->LockProject());
    project->UnlockProject();
  }

  // First value of a statement, read in a transaction of its own on this workstation's
  // connection: what is committed.
  QString CommittedHere(const QString& sql) {
    TIBTransaction transaction(dm->IBDatabase_User);
    transaction.Params() = {"read_committed", "rec_version", "nowait"};
    TIBSQL q(dm->IBDatabase_User);
    q.SetTransaction(&transaction);
    q.SetSQL(sql);
    q.ExecQuery();
    const QString value = q.Eof() ? QString() : q.Fields(0).Value().toString();
    q.Close();
    transaction.Rollback();
    return value;
  }

  Login login_;
};

TEST_F(ProjectLockTest, Embedded) {
  Use({userPath, "SYSDBA", QString()});
  ASSERT_FALSE(HasFailure());
  RunScenario();
}

TEST_F(ProjectLockTest, ThroughTheServer) {
  QString error;
  FirebirdServer* server = FirebirdServer::Shared(&error);
  ASSERT_NE(server, nullptr) << error.toStdString();
  // The fixture's user database, copied where the server reaches it.
  const QString file = server->DataDir() + "PROJECT_LOCK.FDB";
  QFile::remove(file);
  dm->IBDatabase_User->Close();
  ASSERT_TRUE(QFile::copy(userPath, file));
  Use({server->ConnectString(file), server->User(), server->Password()});
  ASSERT_FALSE(HasFailure());
  RunScenario();
}

// The server's keep-alive in the namespace of the test: the one Corvath writes is a minute and
// more; the measurement takes seconds with "idle,interval,probes" from QV_TEST_KEEPALIVE
// (QV_TEST_KEEPALIVE=60,10,6 measures Corvath's own).
corvath::TKeepAlive TestKeepAlive() {
  const QStringList given = qEnvironmentVariable("QV_TEST_KEEPALIVE").split(',');
  if (given.size() == 3) return {given[0].toInt(), given[1].toInt(), given[2].toInt()};
  return {2, 1, 3};
}

// True once the server's connections on address:port hold no data the peer has not acknowledged
// (the send queue of /proc/net/tcp), false after timeoutMs.
bool ServerHasNothingUnacknowledged(const QString& address, int port, int timeoutMs) {
  const QStringList parts = address.split('.');
  // /proc/net/tcp writes an IPv4 address as the hexadecimal of its bytes in memory order.
  QString local;
  for (int i = 3; i >= 0; --i) local += QStringLiteral("%1").arg(parts[i].toInt(), 2, 16, QLatin1Char('0')).toUpper();
  local += QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly)) return false;
    bool pending = false;
    for (const QByteArray& line : table.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      // sl local remote state tx_queue:rx_queue ...; 01 is an established connection.
      if (fields.size() > 4 && fields[1] == local.toLatin1() && fields[3] == "01" && !fields[4].startsWith("00000000:"))
        pending = true;
    }
    if (!pending) return true;
    QThread::msleep(50);
  }
  return false;
}

// A workstation that vanishes from the network (cable pulled, machine frozen) while it holds a
// project: the server lets its attachment go when TCP keep-alive gives the connection up, and
// the project opens on the other workstation. Timed in a network namespace of the test's own.
TEST(VanishedWorkstation, ItsProjectLockEndsWithTheServersKeepAlive) {
  const QString unavailable = NetNamespaceUnavailable();
  if (!unavailable.isEmpty()) {
    QV_SKIP_UNLESS_CI(unavailable.toStdString());
  }
  QString output;
  const int status = RunTestInNetNamespace("ProjectLockTest.DISABLED_VanishedWorkstationInNamespace",
                                           (TestKeepAlive().Seconds() + 90) * 1000, &output);
  std::cout << output.section("[ TIMING ]", 1).section('\n', 0, 0).prepend("[ TIMING ]").toStdString() << std::endl;
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(ProjectLockTest, DISABLED_VanishedWorkstationInNamespace) {
  if (!InTestNetNamespace()) GTEST_SKIP() << "runs only in a network namespace of the tests";
  // The server's address, and the one the other workstation reaches it by: cutting that one
  // off leaves this workstation's connection whole.
  const QString serverAddress = "10.77.0.1", otherAddress = "10.77.0.2";
  QString error;
  ASSERT_TRUE(LoopbackWithAddresses({serverAddress, otherAddress}, &error)) << error.toStdString();
  const corvath::TKeepAlive keepAlive = TestKeepAlive();
  ASSERT_TRUE(corvath::ApplyKeepAlive(keepAlive, &error)) << error.toStdString();
  std::unique_ptr<FirebirdServer> server = FirebirdServer::Start(&error, "0.0.0.0");
  ASSERT_NE(server, nullptr) << error.toStdString();
  const QString file = server->DataDir() + "PROJECT_LOCK.FDB";
  dm->IBDatabase_User->Close();
  ASSERT_TRUE(QFile::copy(userPath, file));
  const auto at = [&](const QString& address) { return QStringLiteral("%1/%2:%3").arg(address).arg(server->Port()).arg(file); };
  Use({at(serverAddress), server->User(), server->Password()});
  ASSERT_FALSE(HasFailure());

  OtherStation other({at(otherAddress), server->User(), server->Password()});
  ASSERT_EQ(other.Ask("LOCK 1"), "LOCKED");
  ASSERT_TRUE(project->IsProjectLocked(1, true));
  // Cut off while idle, as keep-alive measures: once the other workstation has acknowledged
  // the server's last answer (its acknowledgement may lag behind the answer it printed). A
  // workstation that vanishes with an answer still unacknowledged is let go by TCP's
  // retransmission limit instead, which keep-alive does not shorten.
  ASSERT_TRUE(ServerHasNothingUnacknowledged(otherAddress, server->Port(), 5000));
  ASSERT_TRUE(DropTraffic(otherAddress, &error)) << error.toStdString();
  QElapsedTimer clock;
  clock.start();
  const int limitMs = (keepAlive.Seconds() + 30) * 1000;
  bool freed = false;
  while (!freed && clock.elapsed() < limitMs) {
    freed = !project->IsProjectLocked(1, true);
    if (!freed) QThread::msleep(200);
  }
  const double seconds = clock.elapsed() / 1000.0;
  std::cout << "[ TIMING ] the project of a vanished workstation opened here after " << seconds
            << " s (keep-alive: idle " << keepAlive.IdleSeconds << " s, " << keepAlive.Probes << " probes "
            << keepAlive.IntervalSeconds << " s apart)" << std::endl;
  ASSERT_TRUE(freed) << "the vanished workstation still holds the project after " << seconds << " s";
  EXPECT_LE(seconds, keepAlive.Seconds() + 3);
  project->OpenProject(1);
  EXPECT_NO_THROW(project->LockProject());
  project->UnlockProject();
  other.Kill();
}

}  // namespace
}  // namespace qvtest
