// Served mode through a private server on loopback, and the row lock that marks an
// open project, held by another process, embedded and served.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>

#include <functional>
#include <utility>

#include "platform/ibx/FbScript.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/FirebirdTest.h"

namespace {

const char* kProjectDdl[] = {
    "CREATE TABLE PROJECT (PR_ID INTEGER NOT NULL PRIMARY KEY, PR_LABEL VARCHAR(50))",
};

struct Login {
  QString database;
  QString user;
  QString password;
};

void connect(TIBDatabase& db, const Login& login) {
  db.SetDatabaseName(login.database);
  db.Params() << "user_name=" + login.user << "lc_ctype=UTF8";
  if (!login.password.isEmpty()) db.Params() << "password=" + login.password;
  db.Open();
}

void fillProjects(const Login& login) {
  TIBDatabase db;
  connect(db, login);
  TIBTransaction tra(&db);
  db.SetDefaultTransaction(&tra);
  TIBSQL q(&db);
  q.SetParamCheck(false);
  for (const char* ddl : kProjectDdl) {
    q.SetSQL(ddl);
    q.ExecQuery();
  }
  tra.Commit();
  q.SetParamCheck(true);
  q.SetSQL("INSERT INTO PROJECT (PR_ID, PR_LABEL) VALUES (:ID, :L)");
  for (int id : {1, 2}) {
    q.ParamByName("ID").SetAsInteger(id);
    q.ParamByName("L").SetAsString(QStringLiteral("Projekt %1").arg(id));
    q.ExecQuery();
  }
  tra.Commit();
}

// Runs the helper process holding row 1; its replies are read line by line.
class OtherStation : public qvtest::HelperProcess {
 public:
  explicit OtherStation(const Login& login)
      : HelperProcess(QStringLiteral(QV_LOCK_HELPER),
                      (login.database + '\n' + login.user + '\n' + login.password + "\n1\n").toUtf8()) {}
};

void expectLockConflict(const std::function<void()>& action, const char* what) {
  try {
    action();
    ADD_FAILURE() << what << ": the row held by the other process was reached";
  } catch (const EIBError& e) {
    EXPECT_TRUE(IsLockConflict(e)) << what << ": " << e.IBErrorCode() << " " << e.Message().toStdString();
    // What Firebird 3 reports instead of the older no-wait lock code.
    EXPECT_EQ(e.ErrorCodes(), (QList<qint64>{335544336, 335545096, 335544878})) << what;
  }
}

void runLockScenario(const Login& login) {
  fillProjects(login);
  TIBDatabase db;
  connect(db, login);
  TIBTransaction lock(&db);
  lock.Params() << "read_committed" << "no_rec_version" << "nowait";
  TIBQuery project;
  project.SetDatabase(&db);
  project.SetTransaction(&lock);
  TIBUpdateSQL update;
  update.ModifySQL().SetText("update PROJECT set PR_LABEL = :PR_LABEL where PR_ID = :OLD_PR_ID");
  project.SetUpdateObject(&update);
  project.SQL().SetText("select * from PROJECT where PR_ID = :PROJECT_ID");
  project.ParamByName("PROJECT_ID").SetAsInteger(1);
  project.Open();

  OtherStation a(login);
  ASSERT_EQ(a.ReadLine(), QStringLiteral("LOCKED 1"));

  // Posting the unchanged row, as the project lock does, fails at once; the edit stays.
  project.Edit();
  expectLockConflict([&] { project.Post(); }, "post");
  EXPECT_EQ(project.State(), dsEdit);
  project.Cancel();
  TIBSQL q(&db);
  q.SetTransaction(&lock);
  q.SetSQL("UPDATE PROJECT SET PR_LABEL = PR_LABEL WHERE PR_ID = :PR_ID");
  q.ParamByName("PR_ID").SetAsInteger(1);
  expectLockConflict([&] { q.ExecQuery(); }, "update");
  lock.Rollback();
  EXPECT_FALSE(project.Active());
  // Without record versions even reading the held row is refused: the lock test.
  expectLockConflict([&] { project.Open(); }, "read");
  EXPECT_FALSE(project.Active());
  // Another row is free.
  q.ParamByName("PR_ID").SetAsInteger(2);
  q.ExecQuery();
  EXPECT_EQ(q.RowsAffected(), 1);
  lock.Rollback();

  a.Send("COMMIT");
  EXPECT_EQ(a.ReadLine(), QStringLiteral("DONE"));
  project.Open();
  project.Edit();
  project.Post();
  lock.Rollback();
}

class EmbeddedLockTest : public qvtest::FirebirdTest {};

TEST_F(EmbeddedLockTest, RowHeldByAnotherProcessIsALockConflictUntilItCommits) {
  const QString path = CreateDatabaseFromSql("LOCK.FDB", "");
  ASSERT_FALSE(HasFailure());
  runLockScenario({path, QStringLiteral("SYSDBA"), QString()});
}

// The lock helper attaching as the program does, holding row 1 and committing, with these
// variables added to its environment: its first line of output and its errors.
struct HelperRun {
  QString firstLine;
  QString errors;
};
HelperRun runLockHelper(const Login& login, const QList<std::pair<QString, QString>>& variables) {
  QProcess helper;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : variables) environment.insert(name, value);
  helper.setProcessEnvironment(environment);
  helper.start(QStringLiteral(QV_LOCK_HELPER), {});
  EXPECT_TRUE(helper.waitForStarted(10000));
  helper.write((login.database + "\n" + login.user + "\n\n1\nCOMMIT\n").toUtf8());
  helper.closeWriteChannel();
  EXPECT_TRUE(helper.waitForFinished(60000));
  return {QString::fromUtf8(helper.readAllStandardOutput()).split('\n').value(0),
          QString::fromUtf8(helper.readAllStandardError())};
}

// The embedded engine finds the installed ICU without searching the library path for every
// version it knows (some 470 names, half of its attach): another process attaches as the
// program does, the loader reporting each library it searches for.
TEST_F(EmbeddedLockTest, EngineFindsIcuWithoutSearchingOtherVersions) {
  const QString path = CreateDatabaseFromSql("ICU.FDB", "");
  ASSERT_FALSE(HasFailure());
  const Login login{path, QStringLiteral("SYSDBA"), QString()};
  fillProjects(login);
  const HelperRun run = runLockHelper(login, {{QStringLiteral("LD_DEBUG"), QStringLiteral("libs")}});
  EXPECT_EQ(run.firstLine, QStringLiteral("LOCKED 1"));
  EXPECT_LE(run.errors.count(QStringLiteral("find library=libicuuc.so.")), 1);
  EXPECT_LE(run.errors.count(QStringLiteral("find library=libicui18n.so.")), 1);
}

// The isql the program runs to make and check databases (FbScript.cpp) has no Qt: told the
// installed ICU, its engine takes it without searching the library path for every other version
// (some 470 names, a fifth of a second or more of every run). Whatever the loader searches for
// is counted, for isql alone, through its own report.
TEST_F(EmbeddedLockTest, TheProgramsIsqlFindsIcuWithoutSearchingOtherVersions) {
  const QString path = CreateDatabaseFromSql("ISQLICU.FDB", "");
  ASSERT_FALSE(HasFailure());
  QTemporaryDir reports;
  ASSERT_TRUE(reports.isValid());
  const QByteArray keptDebug = qgetenv("LD_DEBUG"), keptOutput = qgetenv("LD_DEBUG_OUTPUT");
  qputenv("LD_DEBUG", "libs");
  qputenv("LD_DEBUG_OUTPUT", QFile::encodeName(reports.filePath(QStringLiteral("loader"))));
  QString error;
  const bool ran = ibx::RunScript(path, "SELECT COUNT(*) FROM RDB$DATABASE;", &error);
  for (const auto& [variable, kept] : {std::pair{"LD_DEBUG", keptDebug}, std::pair{"LD_DEBUG_OUTPUT", keptOutput}}) {
    if (kept.isNull())
      qunsetenv(variable);
    else
      qputenv(variable, kept);
  }
  ASSERT_TRUE(ran) << error.toStdString();
  const QStringList files = QDir(reports.path()).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1) << "one isql, one report";
  QFile report(reports.filePath(files.value(0)));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  const QString searches = QString::fromUtf8(report.readAll());
  EXPECT_GE(searches.count(QStringLiteral("find library=libicuuc.so.")), 1) << "isql loaded no ICU at all";
  EXPECT_LE(searches.count(QStringLiteral("find library=libicuuc.so.")), 2);
  EXPECT_LE(searches.count(QStringLiteral("find library=libicui18n.so.")), 2);
}

// Another ICU loaded before the installed one (a library of that name preloaded): the engine is
// not held to it, but searches and finds the installed one, and the attach succeeds.
TEST_F(EmbeddedLockTest, EngineAttachesWithAnotherIcuLoadedFirst) {
  const QString path = CreateDatabaseFromSql("OTHERICU.FDB", "");
  ASSERT_FALSE(HasFailure());
  const Login login{path, QStringLiteral("SYSDBA"), QString()};
  fillProjects(login);
  // A sanitized helper would refuse a library loaded before its runtime.
  const HelperRun run = runLockHelper(
      login, {{QStringLiteral("LD_PRELOAD"), QStringLiteral(QV_OTHER_ICU)},
              {QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0")}});
  EXPECT_EQ(run.firstLine.toStdString(), "LOCKED 1") << run.errors.toStdString();
}

class ServedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    server = qvtest::FirebirdServer::Shared(&error);
    ASSERT_NE(server, nullptr) << error.toStdString();
  }
  // A fresh database file created through the server.
  Login Fresh(const QString& file) {
    const Login login{server->ConnectString(server->DataDir() + file), server->User(), server->Password()};
    QFile::remove(server->DataDir() + file);
    TIBDatabase db;
    db.SetDatabaseName(login.database);
    db.Params() << "user_name=" + login.user << "password=" + login.password;
    db.CreateDatabase();
    return login;
  }
  qvtest::FirebirdServer* server = nullptr;
};

TEST_F(ServedTest, AliasOnLoopbackServesTheLayer) {
  const QString file = server->DataDir() + "TEST.FDB";
  QFile::remove(file);
  const Login login{server->ConnectString("QUARVELON_TEST"), server->User(), server->Password()};
  {
    TIBDatabase create;
    create.SetDatabaseName(login.database);
    create.Params() << "user_name=" + login.user << "password=" + login.password;
    create.CreateDatabase();
  }
  EXPECT_TRUE(QFile::exists(file));
  fillProjects(login);
  TIBDatabase db;
  connect(db, login);
  TIBTransaction tra(&db);
  db.SetDefaultTransaction(&tra);
  TIBSQL q(&db);
  q.SetSQL("SELECT PR_LABEL, MON$REMOTE_PROTOCOL FROM PROJECT CROSS JOIN MON$ATTACHMENTS "
           "WHERE PR_ID = :ID AND MON$ATTACHMENT_ID = CURRENT_CONNECTION");
  q.ParamByName("ID").SetAsInteger(2);
  q.ExecQuery();
  EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("Projekt 2"));
  EXPECT_EQ(q.Fields(1).AsString(), QStringLiteral("TCPv4"));
  db.Close();
  EXPECT_THROW(db.DropDatabase(), EIBClientError);
  EXPECT_TRUE(QFile::exists(file));
  db.Open();
  db.DropDatabase();
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ServedTest, WrongPasswordIsRefused) {
  struct Case {
    const char* what;
    QString password;
  } cases[] = {{"wrong", server->Password() + "x"}, {"none", QString()}};
  for (const Case& c : cases) {
    TIBDatabase db;
    db.SetDatabaseName(server->ConnectString("QUARVELON_TEST"));
    db.Params() << "user_name=SYSDBA";
    if (!c.password.isEmpty()) db.Params() << "password=" + c.password;
    try {
      db.Open();
      ADD_FAILURE() << c.what << " accepted";
    } catch (const EIBError& e) {
      EXPECT_EQ(e.IBErrorCode(), 335544472) << c.what;  // user name and password are not defined
      EXPECT_FALSE(e.Message().contains(server->Password()));
    }
    EXPECT_FALSE(db.Connected());
  }
}

TEST(ServerGoneTest, BrokenConnectionIsReportedAndLetGo) {
  QString error;
  auto own = qvtest::FirebirdServer::Start(&error);
  ASSERT_NE(own, nullptr) << error.toStdString();
  TIBDatabase db;
  db.SetDatabaseName(own->ConnectString(own->DataDir() + "GONE.FDB"));
  db.Params() << "user_name=" + own->User() << "password=" + own->Password();
  db.CreateDatabase();
  TIBTransaction tra(&db);
  db.SetDefaultTransaction(&tra);
  TIBSQL q(&db);
  q.SetSQL("SELECT 1 FROM RDB$DATABASE");
  q.ExecQuery();
  own->Stop();
  try {
    q.ExecQuery();
    ADD_FAILURE() << "a stopped server answered";
  } catch (const EIBError& e) {
    EXPECT_FALSE(e.ErrorCodes().isEmpty());
    EXPECT_FALSE(e.Message().contains(own->Password()));
  }
  try {
    db.Close();  // the client may or may not report the broken link here
  } catch (const EIBError&) {
  }
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(tra.InTransaction());
  EXPECT_FALSE(q.Prepared());
  EXPECT_THROW(db.Open(), EIBError);
  EXPECT_FALSE(db.Connected());
}

TEST_F(ServedTest, RowHeldByAnotherProcessIsALockConflictUntilItCommits) {
  runLockScenario(Fresh("LOCK.FDB"));
}

}  // namespace
