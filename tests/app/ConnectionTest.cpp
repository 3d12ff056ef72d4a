// The two connections: host from the INI file, fallback to the local engine, error text,
// the administrator password setting and the roll-back on destruction.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "Comp/AA_IniFile.h"
#include "app/uDataModule_Main.h"
#include "platform/ibx/FbScript.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/ServerProbe.h"
#include "platform/sys/ShutdownWatcher.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Skips.h"
#include "tests/support/TestManager.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/FirebirdTest.h"
#include "tests/support/MuteListener.h"
#include "tests/support/TestNamespace.h"

namespace {

QVariant scalar(TIBDatabase* db, const QString& sql) {
  TIBSQL q(db);
  q.SetSQL(sql);
  q.ExecQuery();
  const QVariant v = q.Eof() ? QVariant() : q.Fields(0).Value();
  q.Close();
  return v;
}

// A database whose table WHERE_AM_I says which one it is.
void makeMarked(const QString& path, const QString& mark) {
  QFile::remove(path);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QString error;
  const QString script = path + ".sql";
  QFile f(script);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("CREATE TABLE WHERE_AM_I (MARK VARCHAR(20));\nINSERT INTO WHERE_AM_I VALUES ('%1');\nCOMMIT;\n")
              .arg(mark)
              .toUtf8());
  f.close();
  ASSERT_TRUE(ibx::CreateDatabaseFromScripts(path, {script}, &error)) << error.toStdString();
  QFile::remove(script);
}

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cur.isValid());
    manager = qvtest::TestManager();
    manager->CurrentDir = cur.path() + '/';
    manager->DatabaseHost.clear();
    manager->ErrorText.clear();
    localData = qvtest::RootDir() + "/data/";
    makeMarked(localData + "REFERENCE.GDB", "local reference");
    makeMarked(localData + "USER.GDB", "local user");
    qunsetenv("QUARVELON_DATABASE_PASSWORD");
  }
  void TearDown() override {
    qunsetenv("QUARVELON_DATABASE_PASSWORD");
    QFile::remove(localData + "REFERENCE.GDB");
    QFile::remove(localData + "USER.GDB");
    manager->DatabaseHost.clear();
    manager->ErrorText.clear();
  }
  void writeIni(const QString& key, const QString& value) {
    sys::TIniFile(cur.path() + "/Quarvelon.ini").WriteString("QUARVELON", key, value);
  }

  QTemporaryDir cur;
  TManager* manager = nullptr;
  QString localData;
};

TEST_F(ConnectionTest, NoHostAnywhereOpensBothBareAliasesLocally) {
  TDataModule_Main dm;
  EXPECT_FALSE(dm.IBTransaction_Reference->InTransaction());  // not active at creation
  EXPECT_FALSE(dm.IBTransaction_User->InTransaction());
  EXPECT_EQ(manager->ErrorText, "");
  EXPECT_EQ(manager->DatabaseHost, "");
  ASSERT_TRUE(dm.IBDatabase_Reference->Connected());
  ASSERT_TRUE(dm.IBDatabase_User->Connected());
  EXPECT_EQ(dm.IBDatabase_Reference->DatabaseName(), "QUARVELON_REFERENCE");
  EXPECT_EQ(dm.IBDatabase_User->DatabaseName(), "QUARVELON_USER");
  EXPECT_EQ(scalar(dm.IBDatabase_Reference, "SELECT MARK FROM WHERE_AM_I").toString(), "local reference");
  EXPECT_EQ(scalar(dm.IBDatabase_User, "SELECT MARK FROM WHERE_AM_I").toString(), "local user");
  // The INI file is created, empty, when it is missing.
  EXPECT_TRUE(QFileInfo::exists(cur.path() + "/Quarvelon.ini"));
  EXPECT_EQ(dm.IBDatabase_User->Params(), (QStringList{"user_name=sysdba", "password="}));
  EXPECT_EQ(dm.IBTransaction_Reference->Params(), (QStringList{"concurrency", "nowait"}));
  EXPECT_EQ(dm.IBTransaction_User->Params(), (QStringList{"read_committed", "rec_version", "nowait"}));
  EXPECT_EQ(dm.IBDatabase_Reference->DefaultTransaction(), dm.IBTransaction_Reference);
  EXPECT_EQ(dm.IBDatabase_User->DefaultTransaction(), dm.IBTransaction_User);
}

// Start-up attaches this computer's databases on a thread of their own while it makes its
// windows; a named host, a failed load or a failed attachment leave the work to the data module.
TEST_F(ConnectionTest, DatabasesAttachedAheadOnlyWithoutAHost) {
  struct Case {
    const char* what;
    QString commandLineHost, iniHost;
    bool clientLoads, referenceFileMissing, userFileMissing;
    bool referenceAhead, userAhead;
    int attempts;  // attachments tried, each followed by the caller's hook
  };
  const Case cases[] = {
      {"no host", "", "", true, false, false, true, true, 2},
      {"host on the command line", "127.0.0.1/1", "", true, false, false, false, false, 0},
      {"host in the settings file", "", "127.0.0.1/1", true, false, false, false, false, 0},
      {"client library missing", "", "", false, false, false, false, false, 0},
      {"user database missing", "", "", true, false, true, true, false, 2},
      // The user database is not tried without the reference one: the data module reports the
      // reference's failure alone.
      {"reference database missing", "", "", true, true, false, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeIni("DATABASE_HOST", c.iniHost);
    if (c.referenceFileMissing) QFile::remove(localData + "REFERENCE.GDB");
    if (c.userFileMissing) QFile::remove(localData + "USER.GDB");
    int attempts = 0;
    TAttachAhead ahead([&c] { return c.clientLoads; }, c.commandLineHost, [&attempts] { ++attempts; });
    EXPECT_EQ(ahead.ClientLoaded(), c.clientLoads);
    EXPECT_EQ(attempts, c.attempts);
    const std::unique_ptr<TIBDatabase> reference = ahead.Take(TDatabaseKind::Reference);
    const std::unique_ptr<TIBDatabase> user = ahead.Take(TDatabaseKind::User);
    ASSERT_EQ(bool(reference), c.referenceAhead);
    ASSERT_EQ(bool(user), c.userAhead);
    if (reference) { EXPECT_EQ(reference->DatabaseName(), "QUARVELON_REFERENCE"); }
    if (user) {
      EXPECT_TRUE(user->Connected());
      EXPECT_EQ(user->DatabaseName(), "QUARVELON_USER");
      EXPECT_EQ(user->Params(), (QStringList{"user_name=sysdba", "password="}));
    }
    if (c.referenceFileMissing) makeMarked(localData + "REFERENCE.GDB", "local reference");
    if (c.userFileMissing) makeMarked(localData + "USER.GDB", "local user");
  }
}

TEST_F(ConnectionTest, TheDataModuleTakesOverWhatWasAttachedAhead) {
  {
    TAttachAhead ahead([] { return true; }, QString());
    TDataModule_Main dm(nullptr, true, &ahead);
    EXPECT_EQ(ahead.Take(TDatabaseKind::Reference), nullptr);  // taken over
    EXPECT_EQ(ahead.Take(TDatabaseKind::User), nullptr);
    EXPECT_EQ(manager->ErrorText, "");
    EXPECT_EQ(scalar(dm.IBDatabase_User, "SELECT MARK FROM WHERE_AM_I").toString(), "local user");
    EXPECT_EQ(dm.IBDatabase_Reference->DefaultTransaction(), dm.IBTransaction_Reference);
  }
  {
    // The user database could not be attached ahead: the data module says which file is missing.
    QFile::remove(localData + "USER.GDB");
    TAttachAhead ahead([] { return true; }, QString());
    TDataModule_Main dm(nullptr, true, &ahead);
    EXPECT_TRUE(dm.IBDatabase_Reference->Connected());
    EXPECT_FALSE(dm.IBDatabase_User->Connected());
    EXPECT_TRUE(manager->ErrorText.startsWith(localData + "USER.GDB: ")) << manager->ErrorText.toStdString();
    makeMarked(localData + "USER.GDB", "local user");
    manager->ErrorText.clear();
  }
  {
    // A host named in the settings file after the attachments were made is used all the same.
    TAttachAhead ahead([] { return true; }, QString());
    writeIni("DATABASE_HOST", "127.0.0.1/1");
    qvtest::CoreServicesStub services;
    TDataModule_Main dm(nullptr, true, &ahead);
    EXPECT_EQ(manager->DatabaseHost, "127.0.0.1/1");
    EXPECT_TRUE(dm.IBDatabase_User->Connected());
    ASSERT_EQ(services.Errors.size(), 1);  // the host was tried, and the fallback said
    EXPECT_TRUE(services.Errors[0].contains("127.0.0.1/1:QUARVELON_REFERENCE: ")) << services.Errors[0].toStdString();
  }
}

TEST_F(ConnectionTest, UnreachableHostFallsBackToTheLocalEngineAndSaysSo) {
  // Written by hand, with blanks around "=": the host is the text between them.
  QFile ini(cur.path() + "/Quarvelon.ini");
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[QUARVELON]\r\nDATABASE_HOST = 127.0.0.1/1 \r\n");  // nothing listens on port 1
  ini.close();
  qvtest::CoreServicesStub services;
  TDataModule_Main dm;
  EXPECT_EQ(manager->DatabaseHost, "127.0.0.1/1");
  EXPECT_TRUE(dm.IBDatabase_Reference->Connected());
  EXPECT_TRUE(dm.IBDatabase_User->Connected());
  EXPECT_EQ(dm.IBDatabase_Reference->DatabaseName(), "QUARVELON_REFERENCE");
  EXPECT_EQ(manager->ErrorText, "");
  // The user learns once that the shared databases are not the ones in use, and why.
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_TRUE(services.Errors[0].startsWith(manager->GetText("_MsgWarn_Host_Unreachable") + "\r\n\r\n"))
      << services.Errors[0].toStdString();
  EXPECT_TRUE(services.Errors[0].contains("127.0.0.1/1:QUARVELON_REFERENCE: ")) << services.Errors[0].toStdString();
}

// A configured host whose address drops every packet (a machine switched off, a cable
// pulled): the start-up gives up on it within a few seconds and works on the local databases.
// Timed in a network namespace of the test's own.
TEST(SilentHost, StartUpFallsBackWithinSecondsInANetworkNamespace) {
  const QString unavailable = qvtest::NetNamespaceUnavailable();
  if (!unavailable.isEmpty()) {
    QV_SKIP_UNLESS_CI(unavailable.toStdString());
  }
  QString output;
  const int status = qvtest::RunTestInNetNamespace("ConnectionTest.DISABLED_SilentHostInNamespace", 120000, &output);
  std::cout << output.section("[ TIMING ]", 1).section('\n', 0, 0).prepend("[ TIMING ]").toStdString() << std::endl;
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(ConnectionTest, DISABLED_SilentHostInNamespace) {
  if (!qvtest::InTestNetNamespace()) GTEST_SKIP() << "runs only in a network namespace of the tests";
  QString error;
  ASSERT_TRUE(qvtest::LoopbackWithAddresses({}, &error)) << error.toStdString();
  ASSERT_TRUE(qvtest::DropTraffic("10.77.0.9", &error)) << error.toStdString();
  // The local databases alone first: their opening (the engine loading, a busy machine) is not
  // what is measured.
  QElapsedTimer clock;
  clock.start();
  { TDataModule_Main local; }
  const double localSeconds = clock.elapsed() / 1000.0;
  manager->DatabaseHost.clear();
  writeIni("DATABASE_HOST", "10.77.0.9");
  qvtest::CoreServicesStub services;
  clock.restart();
  TDataModule_Main dm;
  const double seconds = clock.elapsed() / 1000.0;
  std::cout << "[ TIMING ] start-up with a host that drops packets fell back after " << seconds
            << " s (the local databases alone: " << localSeconds << " s)" << std::endl;
  EXPECT_LT(seconds - localSeconds, ibx::kServerAnswerTimeoutMs / 1000.0 + 2);
  EXPECT_EQ(manager->ErrorText, "");
  EXPECT_EQ(dm.IBDatabase_Reference->DatabaseName(), "QUARVELON_REFERENCE");
  EXPECT_EQ(scalar(dm.IBDatabase_User, "SELECT MARK FROM WHERE_AM_I").toString(), "local user");
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_TRUE(services.Errors[0].startsWith(manager->GetText("_MsgWarn_Host_Unreachable") + "\r\n\r\n"))
      << services.Errors[0].toStdString();
  EXPECT_TRUE(services.Errors[0].contains("10.77.0.9:QUARVELON_REFERENCE: The server 10.77.0.9/3050 did not answer"))
      << services.Errors[0].toStdString();
}

// A configured server that takes the connection and never answers (another program on the
// port, a Firebird server stopped with SIGSTOP): start-up falls back within the promised time,
// and a termination during the wait ends it at once. In a network namespace of the test's own.
TEST(MuteHost, StartUpFallsBackWithinSecondsAndEndsOnSigtermInANetworkNamespace) {
  const QString unavailable = qvtest::NetNamespaceUnavailable();
  if (!unavailable.isEmpty()) {
    QV_SKIP_UNLESS_CI(unavailable.toStdString());
  }
  QString output;
  const int status = qvtest::RunTestInNetNamespace("ConnectionTest.DISABLED_MuteHostInNamespace", 150000, &output);
  for (const QString& line : output.split('\n'))
    if (line.startsWith("[ TIMING ]")) std::cout << line.toStdString() << std::endl;
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(ConnectionTest, DISABLED_MuteHostInNamespace) {
  if (!qvtest::InTestNetNamespace()) GTEST_SKIP() << "runs only in a network namespace of the tests";
  QString error;
  ASSERT_TRUE(qvtest::LoopbackWithAddresses({}, &error)) << error.toStdString();
  QElapsedTimer clock;
  clock.start();
  { TDataModule_Main local; }
  const double localSeconds = clock.elapsed() / 1000.0;

  qvtest::MuteListener mute;
  ASSERT_NE(mute.Port(), 0);
  std::unique_ptr<qvtest::FirebirdServer> stopped = qvtest::FirebirdServer::Start(&error);
  ASSERT_TRUE(stopped) << error.toStdString();
  // Running, the server answers the probe's connect request; the mute port does not, and a
  // cancelled probe stops waiting long before its deadline.
  EXPECT_TRUE(ibx::ServerAnswers(QStringLiteral("127.0.0.1/%1").arg(stopped->Port()), 5000, &error))
      << error.toStdString();
  int asked = 0;
  clock.restart();
  EXPECT_FALSE(ibx::ServerAnswers(QStringLiteral("127.0.0.1/%1").arg(mute.Port()), 60000, &error,
                                  [&asked] { return ++asked > 3; }));
  EXPECT_EQ(error, "cancelled");
  EXPECT_LT(clock.elapsed(), 5000);
  ASSERT_EQ(::kill(pid_t(stopped->ProcessId()), SIGSTOP), 0);
  // The probe's request is answered (op_accept), then the server stops: the client's own
  // connect gives up after its time-out, and the user database does not wait again.
  qvtest::MuteListener once;
  once.AnswerOnce(QByteArray("\0\0\0\3", 4));
  struct Case {
    const char* what;
    int port;
    const char* said;  // after "<host>:QUARVELON_REFERENCE: "
  };
  const Case cases[] = {
      {"a port that never answers", mute.Port(), "The server %1 took the connection but did not answer"},
      {"a server stopped with SIGSTOP", stopped->Port(), "The server %1 took the connection but did not answer"},
      {"a server that stops after the probe", once.Port(), "connection rejected by remote interface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString host = QStringLiteral("127.0.0.1/%1").arg(c.port);
    manager->DatabaseHost = host;
    qvtest::CoreServicesStub services;
    clock.restart();
    TDataModule_Main dm;
    const double seconds = clock.elapsed() / 1000.0;
    std::cout << "[ TIMING ] start-up with " << c.what << " fell back after " << seconds
              << " s (the local databases alone: " << localSeconds << " s)" << std::endl;
    EXPECT_LT(seconds - localSeconds, ibx::kServerAnswerTimeoutMs / 1000.0 + 2);
    EXPECT_EQ(manager->ErrorText, "");
    EXPECT_EQ(scalar(dm.IBDatabase_Reference, "SELECT MARK FROM WHERE_AM_I").toString(), "local reference");
    EXPECT_EQ(scalar(dm.IBDatabase_User, "SELECT COUNT(*) FROM WHERE_AM_I").toInt(), 1);
    ASSERT_EQ(services.Errors.size(), 1);
    EXPECT_TRUE(services.Errors[0].startsWith(manager->GetText("_MsgWarn_Host_Unreachable") + "\r\n\r\n"))
        << services.Errors[0].toStdString();
    EXPECT_TRUE(services.Errors[0].contains(host + ":QUARVELON_REFERENCE: " + QString::fromUtf8(c.said).replace("%1", host)))
        << services.Errors[0].toStdString();
  }
  ::kill(pid_t(stopped->ProcessId()), SIGCONT);
  stopped.reset();

  // SIGTERM while the start-up waits for the mute port: the wait ends at once, this computer's
  // databases are attached whole for the clean end, and no message waits for a user.
  manager->DatabaseHost = QStringLiteral("127.0.0.1/%1").arg(mute.Port());
  qvtest::CoreServicesStub services;
  sys::TShutdownWatcher watcher;
  ASSERT_TRUE(watcher.IsActive());
  QElapsedTimer sent;
  std::atomic<bool> signalled{false};
  std::thread terminator([&] {
    if (!mute.ConnectionWaiting(60000)) return;  // the probe is connected and waits
    sent.start();
    signalled = true;
    ::kill(::getpid(), SIGTERM);
  });
  clock.restart();
  TDataModule_Main dm;
  const double seconds = clock.elapsed() / 1000.0;
  terminator.join();
  ASSERT_TRUE(signalled);
  const double afterSignal = sent.elapsed() / 1000.0;
  std::cout << "[ TIMING ] SIGTERM during the wait: the connection gave up " << afterSignal
            << " s after the signal (" << seconds << " s after the start)" << std::endl;
  EXPECT_LT(afterSignal, 1.5);
  EXPECT_TRUE(sys::TShutdownWatcher::SignalReceived());
  EXPECT_EQ(manager->ErrorText, "");
  EXPECT_TRUE(dm.IBDatabase_User->Connected());
  EXPECT_EQ(scalar(dm.IBDatabase_User, "SELECT COUNT(*) FROM WHERE_AM_I").toInt(), 1);
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join('\n').toStdString();
}

TEST(ServerAddress, TheHostPartOfAConnectionString) {
  struct Row {
    QString hostPart, host, service;
  };
  const Row rows[] = {
      {"server", "server", "3050"},
      {" server/3051 ", "server", "3051"},
      {"server/gds_db", "server", "gds_db"},
      {"[::1]/3051", "::1", "3051"},
      {"[fe80::1]", "fe80::1", "3050"},
  };
  for (const Row& row : rows) {
    const ibx::TServerAddress a = ibx::ParseServerHost(row.hostPart);
    EXPECT_EQ(a.Host, row.host) << row.hostPart.toStdString();
    EXPECT_EQ(a.Service, row.service) << row.hostPart.toStdString();
  }
}

TEST_F(ConnectionTest, AnIniFileThatCannotBeMadeIsShownAndTheProgramGoesOn) {
  // The folder of the INI file cannot be made: a file stands where the folder should be.
  QFile blocker(cur.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  manager->CurrentDir = cur.path() + "/file/sub/";
  qvtest::CoreServicesStub services;
  TDataModule_Main dm;
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_EQ(services.Errors[0],
            "The initialization file " + manager->CurrentDir + "Quarvelon.ini cannot be created.");
  EXPECT_TRUE(dm.IBDatabase_Reference->Connected());
  EXPECT_TRUE(dm.IBDatabase_User->Connected());
  EXPECT_EQ(manager->ErrorText, "");
}

TEST_F(ConnectionTest, CommandLineHostWinsOverTheIniFile) {
  writeIni("DATABASE_HOST", "ini-host");
  manager->DatabaseHost = "127.0.0.1/1";
  TDataModule_Main dm;
  EXPECT_EQ(manager->DatabaseHost, "127.0.0.1/1");
}

TEST_F(ConnectionTest, BothAttemptsFailingGiveBothMessagesAndSkipTheUserDatabase) {
  QFile::remove(localData + "REFERENCE.GDB");
  manager->DatabaseHost = "127.0.0.1/1";
  TDataModule_Main dm;
  EXPECT_FALSE(dm.IBDatabase_Reference->Connected());
  EXPECT_FALSE(dm.IBDatabase_User->Connected());
  EXPECT_EQ(dm.IBDatabase_User->DatabaseName(), "");  // never attempted
  const QStringList lines = manager->ErrorText.split("\r\n");
  ASSERT_EQ(lines.size(), 2) << manager->ErrorText.toStdString();
  // Each names what the user can look for: the server's alias, then the local file.
  EXPECT_TRUE(lines[0].startsWith("127.0.0.1/1:QUARVELON_REFERENCE: ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith(localData + "REFERENCE.GDB: ")) << lines[1].toStdString();
  EXPECT_GT(lines[1].size(), (localData + "REFERENCE.GDB: ").size());
}

TEST_F(ConnectionTest, WrongAliasWithoutHostGivesOneMessage) {
  TDataModule_Main dm(nullptr, false);
  EXPECT_FALSE(dm.ConnectDatabase(dm.IBDatabase_Reference, "QUARVELON_NO_SUCH_ALIAS"));
  EXPECT_FALSE(manager->ErrorText.isEmpty());
  EXPECT_FALSE(manager->ErrorText.contains("\r\n"));
  EXPECT_EQ(dm.IBDatabase_Reference->DatabaseName(), "QUARVELON_NO_SUCH_ALIAS");
}

TEST_F(ConnectionTest, DestructionRollsBackOpenWork) {
  {
    TDataModule_Main dm;
    ASSERT_TRUE(dm.IBDatabase_User->Connected());
    dm.IBTransaction_User->StartTransaction();
    TIBSQL q(dm.IBDatabase_User);
    q.SetSQL("INSERT INTO WHERE_AM_I VALUES ('uncommitted')");
    q.ExecQuery();
    q.Close();
  }
  TIBDatabase db;
  TIBTransaction tr(&db);
  db.SetDefaultTransaction(&tr);
  db.SetDatabaseName("QUARVELON_USER");
  db.Params() << "user_name=sysdba";
  db.Open();
  EXPECT_EQ(scalar(&db, "SELECT COUNT(*) FROM WHERE_AM_I").toInt(), 1);
  tr.Commit();
}

// The server of the tests, with its own REFERENCE and USER files.
class ServerConnectionTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    QString error;
    server = qvtest::FirebirdServer::Shared(&error);
    if (!server) {
      QV_SKIP_UNLESS_CI("the test server does not start: " + error.toStdString());
    }
    makeMarked(server->DataDir() + "REFERENCE.GDB", "server reference");
    makeMarked(server->DataDir() + "USER.GDB", "server user");
    manager->DatabaseHost = QStringLiteral("127.0.0.1/%1").arg(server->Port());
  }
  qvtest::FirebirdServer* server = nullptr;
};

TEST_F(ServerConnectionTest, ConfiguredHostIsUsedWithThePasswordSetting) {
  qputenv("QUARVELON_DATABASE_PASSWORD", server->Password().toUtf8());
  {
    TDataModule_Main dm;
    ASSERT_EQ(manager->ErrorText, "");
    EXPECT_EQ(dm.IBDatabase_Reference->DatabaseName(), manager->DatabaseHost + ":QUARVELON_REFERENCE");
    EXPECT_EQ(scalar(dm.IBDatabase_Reference, "SELECT MARK FROM WHERE_AM_I").toString(), "server reference");
    EXPECT_EQ(scalar(dm.IBDatabase_User, "SELECT MARK FROM WHERE_AM_I").toString(), "server user");
  }
  // From the INI file when the environment has none.
  qunsetenv("QUARVELON_DATABASE_PASSWORD");
  writeIni("DATABASE_PASSWORD", server->Password());
  EXPECT_EQ(AdministratorPassword(), server->Password());
  TDataModule_Main dm;
  EXPECT_EQ(scalar(dm.IBDatabase_User, "SELECT MARK FROM WHERE_AM_I").toString(), "server user");
}

// The server answers and the reference opens there, but the user database does not: both are
// then used from this computer, as the message says, never one from each place.
TEST_F(ServerConnectionTest, AUserDatabaseThatFallsBackTakesTheReferenceWithIt) {
  qputenv("QUARVELON_DATABASE_PASSWORD", server->Password().toUtf8());
  ASSERT_TRUE(QFile::remove(server->DataDir() + "USER.GDB"));
  qvtest::CoreServicesStub services;
  TDataModule_Main dm;
  EXPECT_EQ(manager->ErrorText, "");
  EXPECT_EQ(dm.IBDatabase_User->DatabaseName(), "QUARVELON_USER");
  EXPECT_EQ(scalar(dm.IBDatabase_User, "SELECT MARK FROM WHERE_AM_I").toString(), "local user");
  EXPECT_EQ(dm.IBDatabase_Reference->DatabaseName(), "QUARVELON_REFERENCE");
  EXPECT_EQ(scalar(dm.IBDatabase_Reference, "SELECT MARK FROM WHERE_AM_I").toString(), "local reference");
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_TRUE(services.Errors[0].contains("the databases of this computer are used instead"))
      << services.Errors[0].toStdString();
}

TEST_F(ServerConnectionTest, RefusedPasswordFallsBackSaysSoAndIsNeverInTheErrorText) {
  const QString wrong = QStringLiteral("not-") + server->Password();
  qputenv("QUARVELON_DATABASE_PASSWORD", wrong.toUtf8());
  {
    qvtest::CoreServicesStub services;
    TDataModule_Main dm;
    EXPECT_EQ(dm.IBDatabase_Reference->DatabaseName(), "QUARVELON_REFERENCE");
    EXPECT_EQ(scalar(dm.IBDatabase_Reference, "SELECT MARK FROM WHERE_AM_I").toString(), "local reference");
    // The server answered: the headline says it refused the login, not that it is silent.
    ASSERT_EQ(services.Errors.size(), 1);
    EXPECT_TRUE(services.Errors[0].startsWith(manager->GetText("_MsgWarn_Host_Login_Refused") + "\r\n\r\n"))
        << services.Errors[0].toStdString();
    EXPECT_FALSE(services.Errors[0].contains(wrong));
  }
  QFile::remove(localData + "REFERENCE.GDB");
  TDataModule_Main dm;
  EXPECT_FALSE(dm.IBDatabase_Reference->Connected());
  EXPECT_TRUE(manager->ErrorText.contains("\r\n"));
  EXPECT_FALSE(manager->ErrorText.contains(wrong));
}

}  // namespace
