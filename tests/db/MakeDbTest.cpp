// The maker: a data home from nothing, what a second run keeps, what changed scripts rebuild,
// and how broken scripts are reported.
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "db/DbMake.h"
#include "platform/ibx/FbRoot.h"
#include "tests/db/DbRows.h"
#include "tests/support/EngineAliases.h"
#include "tests/support/FirebirdTest.h"
#include "tests/support/KillAtCall.h"
#include "tests/support/Skips.h"
#include "tests/support/TestNamespace.h"

namespace {

using qvdb::DatabaseKind;

QString versionOf(const QString& db) {
  dbtest::Connection c(db);
  const QStringList v = c.Column("SELECT PA_SHORT_NAME FROM PARAMETERS WHERE PA_CODE = 'version'");
  return v.size() == 1 ? v[0] : QStringLiteral("<%1 rows>").arg(v.size());
}

// Whether the engine waits for the disk at each page of the database (the flag in its header).
QString forcedWrites(const QString& db) {
  dbtest::Connection c(db);
  const QStringList v = c.Column("SELECT MON$FORCED_WRITES FROM MON$DATABASE");
  return v.value(0, c.Error());
}

const char* const kDatabaseNames[] = {"REFERENCE.GDB", "USER.GDB", "USER_EMPTY", "USER_EMPTY_10"};

bool copyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = to + '/' + QDir(from).relativeFilePath(file);
    QDir().mkpath(QFileInfo(target).path());
    if (!QFile::copy(file, target)) return false;
  }
  return true;
}

void appendTo(const QString& file, const QByteArray& text) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write(text);
}

class MakeDbTest : public qvtest::FirebirdTest {
 protected:
  void TearDown() override {
    // The maker points the process at the home's root; later tests use the test root again.
    ibx::UseFirebirdRoot(qvtest::RootDir());
    qvdb::SetScriptDir(QString());
  }
  QString Home() const { return DataDir() + "home"; }
  QString Data(const QString& name) const { return Home() + "/Data/" + name; }
  // Home() as the maker leaves it, for the tests of what its next run does. The masters the run
  // handed are a home's Data folder the maker made from these scripts (stamps included): copied,
  // they are what the maker would make again here, four databases of isql work. Made here when
  // the process has no such masters.
  void MadeHome() {
    const QDir masters(qvtest::MastersDir());
    const QStringList files = masters.entryList(QDir::Files | QDir::Hidden);
    if (files.contains(".REFERENCE.GDB.stamp")) {
      ASSERT_TRUE(QDir().mkpath(Home() + "/Data"));
      for (const QString& file : files) ASSERT_TRUE(QFile::copy(masters.filePath(file), Data(file))) << file.toStdString();
    }
    QString error;
    ASSERT_TRUE(qvdb::MakeDataHome(Home(), nullptr, &error)) << error.toStdString();
  }
};

TEST_F(MakeDbTest, DataHomeIsMadeFromNothingAndKeptOnTheNextRun) {
  QStringList log;
  QString error;
  ASSERT_TRUE(qvdb::MakeDataHome(Home(), &log, &error)) << error.toStdString();
  for (const char* name : {"REFERENCE.GDB", "USER.GDB", "USER_EMPTY", "USER_EMPTY_10"})
    EXPECT_TRUE(QFile::exists(Data(name))) << name;
  QFile conf(Home() + "/firebird/databases.conf");
  ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
  const QByteArray aliases = conf.readAll();
  EXPECT_TRUE(aliases.contains("QUARVELON_USER = " + QDir(Home()).absolutePath().toUtf8() + "/Data/USER.GDB"));
  EXPECT_TRUE(aliases.contains("QUARVELON_REFERENCE = "));
  EXPECT_EQ(log.size(), 4);
  // Filled without waiting for the disk at each page, but kept with forced writes on, as a user's
  // work in them needs.
  for (const char* name : kDatabaseNames) EXPECT_EQ(forcedWrites(Data(name)), "1") << name;
  EXPECT_TRUE(QDir(Home() + "/Data").entryList({"*.new"}, QDir::Files | QDir::Hidden).isEmpty());

  // Work stored in the user database survives a second run, which rebuilds nothing.
  {
    dbtest::Connection user(Data("USER.GDB"));
    ASSERT_TRUE(user.Execute("INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Froid d''Aunis')")) << user.Error().toStdString();
  }
  // Every opening by the engine rewrites a database's header: an old time that stays shows that
  // the second run started no engine for the files it had read whole before.
  const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-2);
  const auto setPast = [&](const char* name) {
    QFile f(Data(name));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(past, QFileDevice::FileModificationTime));
  };
  const auto untouched = [&](const char* name) {
    return QFileInfo(Data(name)).lastModified().toUTC().secsTo(past) == 0;
  };
  for (const char* name : {"REFERENCE.GDB", "USER_EMPTY", "USER_EMPTY_10"}) setPast(name);
  log.clear();
  ASSERT_TRUE(qvdb::MakeDataHome(Home(), &log, &error)) << error.toStdString();
  EXPECT_EQ(log, QStringList{"kept " + QDir(Home()).absolutePath() + "/Data/USER.GDB"});
  for (const char* name : {"REFERENCE.GDB", "USER_EMPTY", "USER_EMPTY_10"}) EXPECT_TRUE(untouched(name)) << name;
  dbtest::Connection user(Data("USER.GDB"));
  EXPECT_EQ(user.Column("SELECT CO_LONG_NAME FROM COMPANY"), QStringList{"Froid d'Aunis"});

  // A stamp of an older maker (the scripts' fingerprint alone) has the engine read the file once
  // more; the run after that starts no engine again.
  {
    QFile stamp(Data(".REFERENCE.GDB.stamp"));
    ASSERT_TRUE(stamp.open(QIODevice::ReadWrite));
    const QByteArray first = stamp.readLine();
    ASSERT_TRUE(stamp.resize(0) && stamp.seek(0));
    stamp.write(first);
  }
  setPast("REFERENCE.GDB");
  ASSERT_TRUE(qvdb::MakeDataHome(Home(), nullptr, &error)) << error.toStdString();
  EXPECT_FALSE(untouched("REFERENCE.GDB"));
  setPast("REFERENCE.GDB");
  ASSERT_TRUE(qvdb::MakeDataHome(Home(), nullptr, &error)) << error.toStdString();
  EXPECT_TRUE(untouched("REFERENCE.GDB"));
}

// The names a data home is given, through the maker and then through the real engine reading the
// root's alias file: a home the alias file can name opens both databases by their aliases; one it
// cannot is refused with its reason before anything is made.
TEST_F(MakeDbTest, EveryHomeNameOpensThroughItsAliasesOrIsRefused) {
  struct Row {
    QString name;
    const char* reason;  // of a refusal
  };
  const Row rows[] = {
      // Braces, an emoji, "#", a quote, "$" and 300 characters in one home (each one is slow to make).
      {"a{b}c " + QString::fromUtf8("\xf0\x9f\x98\x80") + " # it's $x/" + QString(120, u'l') + "/" + QString(150, u'm'),
       nullptr},
      {"a\\b", "holds a backslash"},
      {"a\"b", "holds a quotation mark"},
      {"a$(dir_conf)b", "holds \"$(\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name.toStdString());
    const QString home = DataDir() + row.name;
    QStringList log;
    QString error;
    const bool made = qvdb::MakeDataHome(home, &log, &error);
    ibx::UseFirebirdRoot(qvtest::RootDir());
    if (row.reason) {
      EXPECT_FALSE(made);
      EXPECT_TRUE(error.contains(row.reason)) << error.toStdString();
      EXPECT_FALSE(QFileInfo::exists(home)) << "nothing made";
      continue;
    }
    ASSERT_TRUE(made) << error.toStdString();
    for (const char* alias : {"QUARVELON_REFERENCE", "QUARVELON_USER"})
      EXPECT_EQ(qvtest::OpenThroughAlias(home + "/firebird", alias), "") << alias;
  }
}

TEST_F(MakeDbTest, VersionRowsOfTheUserDatabases) {
  const QRegularExpression format("^\\d{6}\\.\\d{6}\\.\\d{6}\\.\\d{6}$");
  EXPECT_TRUE(format.match(qvdb::ProgramVersion()).hasMatch());
  // Compared as text, like the schema upgrade does: no upgrade step may lie above the program.
  EXPECT_GE(qvdb::ProgramVersion(), QStringLiteral("007000.000100.000010.000000"));
  EXPECT_EQ(versionOf(CreateUserDatabase()), qvdb::ProgramVersion());
  EXPECT_EQ(versionOf(CreateUserEmpty()), qvdb::ProgramVersion());
  EXPECT_EQ(versionOf(CreateUserEmpty10()), QString(qvdb::kFormat10Version));
}

TEST_F(MakeDbTest, ChangedScriptsRebuildCatalogueButNeverTheUserDatabase) {
  const QString scripts = DataDir() + "db";
  ASSERT_TRUE(copyTree(qvtest::SourcePath("db"), scripts));
  qvdb::SetScriptDir(scripts);
  ASSERT_NO_FATAL_FAILURE(MadeHome());
  QString error;

  appendTo(scripts + "/reference/data/general.sql",
           "INSERT INTO COUNTRY (CU_CODE, CU_REF_STATE, CU_COUNTRY) VALUES ('Austria', 0, 'Austria');\n");
  appendTo(scripts + "/user/load_calculation.sql", "CREATE TABLE EXTRA_TABLE (EX_ID INTEGER);\n");
  QStringList log;
  ASSERT_TRUE(qvdb::MakeDataHome(Home(), &log, &error)) << error.toStdString();
  const QString data = QDir(Home()).absolutePath() + "/Data/";
  EXPECT_EQ(log, (QStringList{"made " + data + "REFERENCE.GDB", "made " + data + "USER_EMPTY",
                              "made " + data + "USER_EMPTY_10", "kept " + data + "USER.GDB"}));
  dbtest::Connection ref(Data("REFERENCE.GDB"));
  EXPECT_EQ(ref.Column("SELECT CU_COUNTRY FROM COUNTRY WHERE CU_CODE = 'Austria'"), QStringList{"Austria"});
  dbtest::Connection user(Data("USER.GDB"));
  EXPECT_TRUE(user.Column("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'EXTRA_TABLE'").isEmpty());
}

TEST_F(MakeDbTest, DamagedCatalogueAndTemplatesAreMadeAgainButTheUserDatabaseIsNeverTouched) {
  ASSERT_NO_FATAL_FAILURE(MadeHome());
  QString error;
  const QString data = QDir(Home()).absolutePath() + "/Data/";
  // Cut short, overwritten at its start, emptied: the stamps still match.
  ASSERT_TRUE(QFile::resize(Data("REFERENCE.GDB"), QFileInfo(Data("REFERENCE.GDB")).size() / 2));
  {
    QFile f(Data("USER_EMPTY"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(QByteArray(4096, 'x'));
  }
  ASSERT_TRUE(QFile::resize(Data("USER_EMPTY_10"), 0));
  ASSERT_TRUE(QFile::resize(Data("USER.GDB"), QFileInfo(Data("USER.GDB")).size() / 2));
  const QByteArray userBefore = [&] {
    QFile f(Data("USER.GDB"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();

  QStringList log;
  ASSERT_TRUE(qvdb::MakeDataHome(Home(), &log, &error)) << error.toStdString();
  EXPECT_EQ(log, (QStringList{"damaged " + data + "REFERENCE.GDB", "made " + data + "REFERENCE.GDB",
                              "damaged " + data + "USER_EMPTY", "made " + data + "USER_EMPTY",
                              "damaged " + data + "USER_EMPTY_10", "made " + data + "USER_EMPTY_10",
                              "kept " + data + "USER.GDB"}));
  dbtest::Connection ref(Data("REFERENCE.GDB"));
  EXPECT_EQ(ref.Column("SELECT COUNT(*) FROM COUNTRY WHERE CU_CODE = 'Germany'"), QStringList{"1"});
  EXPECT_EQ(versionOf(Data("USER_EMPTY")), qvdb::ProgramVersion());
  EXPECT_EQ(versionOf(Data("USER_EMPTY_10")), QString(qvdb::kFormat10Version));
  QFile user(Data("USER.GDB"));
  ASSERT_TRUE(user.open(QIODevice::ReadOnly));
  EXPECT_TRUE(user.readAll() == userBefore);
}

TEST_F(MakeDbTest, BrokenScriptIsReportedAndTheDatabaseInPlaceStays) {
  const QString scripts = DataDir() + "db";
  ASSERT_TRUE(copyTree(qvtest::SourcePath("db"), scripts));
  qvdb::SetScriptDir(scripts);
  ASSERT_NO_FATAL_FAILURE(MadeHome());
  QString error;

  appendTo(scripts + "/reference/data/general.sql", "INSERT INTO NO_SUCH_TABLE VALUES (1);\n");
  EXPECT_FALSE(qvdb::MakeDataHome(Home(), nullptr, &error));
  EXPECT_TRUE(error.contains("NO_SUCH_TABLE")) << error.toStdString();
  EXPECT_FALSE(QFile::exists(Data("REFERENCE.GDB.new")));
  dbtest::Connection ref(Data("REFERENCE.GDB"));
  EXPECT_EQ(ref.Column("SELECT COUNT(*) FROM COUNTRY WHERE CU_CODE = 'Germany'"), QStringList{"1"});
}

// The maker killed (as kill -9) at each moment it forces something to the disk while it replaces a
// template whose scripts changed and makes the user database that is missing: whatever is found
// under a database's name afterwards is whole and has forced writes on (never a file still being
// filled without them), and a next run finishes the home. The moments are those after the
// root's own files (counted in a run that has no database to make). Small scripts in the layout of
// db/ keep each run short.
TEST_F(MakeDbTest, AMakerKilledAtAnyFlushLeavesOnlyWholeDatabasesUnderTheirNames) {
  const QString scripts = DataDir() + "small";
  ASSERT_TRUE(QDir().mkpath(scripts));
  const auto write = [&](const char* name, const QByteArray& text) {
    QFile f(scripts + '/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  };
  write("reference.list", "reference.sql\n");
  write("user.list", "user.sql\n");
  write("user_empty.list", "user.sql\n");
  write("user_empty_10.list", "user10.sql\n");
  write("reference.sql", "CREATE TABLE COUNTRY (CU_CODE VARCHAR(40));\nINSERT INTO COUNTRY VALUES ('Germany');\n");
  for (const char* user : {"user.sql", "user10.sql"})
    write(user, "CREATE TABLE PARAMETERS (PA_CODE VARCHAR(40), PA_SHORT_NAME VARCHAR(40));\n");
  const auto run = [&](const QString& home, int killAt) {
    return qvtest::RunProgramKilledAtCall(QV_MAKEDB_HELPER, {QFile::encodeName(scripts), QFile::encodeName(home)},
                                          killAt, qvtest::TKillMoments::Syncs);
  };
  const QString made = DataDir() + "made";
  ASSERT_EQ(run(made, 0).ExitCode, 0);
  const qvtest::TKillAtCall nothingToMake = run(made, 0);
  ASSERT_TRUE(nothingToMake.Traced);
  ASSERT_EQ(nothingToMake.ExitCode, 0);
  appendTo(scripts + "/user.sql", "CREATE TABLE EXTRA_TABLE (EX_ID INTEGER);\n");
  ASSERT_TRUE(QFile::remove(made + "/Data/USER.GDB"));
  const auto homeAsMade = [&](const QString& home) {
    const QDir data(made + "/Data");
    if (!QDir().mkpath(home + "/Data")) return false;
    for (const QString& file : data.entryList(QDir::Files | QDir::Hidden))
      if (!QFile::copy(data.filePath(file), home + "/Data/" + file)) return false;
    return true;
  };
  const auto hasExtraTable = [](const QString& db) {
    dbtest::Connection c(db);
    return c.Column("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'EXTRA_TABLE'") == QStringList{"1"};
  };
  const auto expectFinished = [&](const QString& home) {
    for (const char* name : kDatabaseNames) EXPECT_EQ(forcedWrites(home + "/Data/" + name), "1") << name;
    EXPECT_TRUE(hasExtraTable(home + "/Data/USER_EMPTY"));
    EXPECT_TRUE(hasExtraTable(home + "/Data/USER.GDB"));
    EXPECT_TRUE(QDir(home + "/Data").entryList({"*.new"}, QDir::Files | QDir::Hidden).isEmpty());
  };
  // Killed at each moment in turn, until a run has no moment left to be killed at.
  const int first = nothingToMake.Calls + 1;
  for (int at = first;; ++at) {
    SCOPED_TRACE(at);
    const QString home = DataDir() + QStringLiteral("killed%1").arg(at);
    ASSERT_TRUE(homeAsMade(home));
    const qvtest::TKillAtCall killed = run(home, at);
    ASSERT_TRUE(killed.Traced);
    if (!killed.Killed) {
      ASSERT_GT(at, first) << "no moment to kill the maker at";
      ASSERT_EQ(killed.ExitCode, 0);
      expectFinished(home);
      break;
    }
    for (const char* name : kDatabaseNames) {
      const QString db = home + "/Data/" + name;
      if (!QFileInfo::exists(db)) continue;
      SCOPED_TRACE(name);
      dbtest::Connection c(db);
      const QString table = QString(name) == "REFERENCE.GDB" ? "COUNTRY" : "PARAMETERS";
      EXPECT_EQ(c.Column("SELECT MON$FORCED_WRITES FROM MON$DATABASE CROSS JOIN (SELECT COUNT(*) AS N FROM " + table +
                         ") ROWS_READ"),
                QStringList{"1"})
          << c.Error().toStdString();
    }
    // The next run after the first of them (a new template left unnamed, nothing of the user
    // database yet) finishes the home; the later ones leave the same or less to do.
    if (at == first) {
      ASSERT_EQ(run(home, 0).ExitCode, 0);
      expectFinished(home);
    }
  }
}

TEST_F(MakeDbTest, ManifestErrorsNameTheMissingPiece) {
  const QString scripts = DataDir() + "db";
  ASSERT_TRUE(copyTree(qvtest::SourcePath("db"), scripts));
  qvdb::SetScriptDir(scripts);
  QStringList list;
  QString error;

  appendTo(scripts + "/user.list", "user/missing.sql\n");
  EXPECT_FALSE(qvdb::ManifestScripts(DatabaseKind::User, &list, &error));
  EXPECT_TRUE(error.contains("user/missing.sql")) << error.toStdString();
  EXPECT_FALSE(qvdb::CreateDatabase(DatabaseKind::User, DataDir() + "U.GDB", &error));
  EXPECT_FALSE(QFile::exists(DataDir() + "U.GDB"));

  QFile::remove(scripts + "/reference.list");
  EXPECT_FALSE(qvdb::ManifestScripts(DatabaseKind::Reference, &list, &error));
  EXPECT_TRUE(error.contains("reference.list")) << error.toStdString();

  // The exchange template made earlier must not be overwritten by a second creation.
  qvdb::SetScriptDir(QString());
  const QString tpl = CreateUserEmpty();
  EXPECT_FALSE(qvdb::CreateDatabase(DatabaseKind::UserEmpty, tpl, &error));
  EXPECT_EQ(versionOf(tpl), qvdb::ProgramVersion());
}

}  // namespace

namespace {

// The program: an option is never taken for the name of a data home.
TEST(MakeDbProgram, AnswersHelpAndRefusesUnknownOptions) {
  struct Row {
    QStringList arguments;
    int status;
    const char* output;  // on standard output (help) or error
  };
  const Row rows[] = {
      {{"--help"}, 0, "usage: quarvelon-makedb"},
      {{"-h"}, 0, "usage: quarvelon-makedb"},
      {{"--home=x"}, 2, "unknown option --home=x"},
      {{"-x", "home"}, 2, "unknown option -x"},
      {{}, 2, "usage: quarvelon-makedb"},
      {{"one", "two"}, 2, "usage: quarvelon-makedb"},
  };
  for (const Row& row : rows) {
    QTemporaryDir cwd;
    QProcess p;
    p.setWorkingDirectory(cwd.path());
    p.start(QStringLiteral(QV_MAKEDB_EXE), row.arguments);
    ASSERT_TRUE(p.waitForFinished(30000)) << row.arguments.join(' ').toStdString();
    const QString output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), row.status) << row.arguments.join(' ').toStdString() << "\n" << output.toStdString();
    EXPECT_TRUE(output.contains(row.output)) << output.toStdString();
    EXPECT_EQ(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
        << "nothing made for " << row.arguments.join(' ').toStdString();
  }
}

// On a disk too small for the databases, the maker fails with the full disk as its reason,
// whichever step found no room; run in a mount namespace, where the home can be such a disk.
TEST(MakeDbProgram, ADiskTooSmallIsSaidFull) {
  const QString unavailable = qvtest::NamespaceUnavailable(qvtest::TTestNamespace::Mounts);
  if (!unavailable.isEmpty()) {
    QV_SKIP_UNLESS_CI(unavailable.toStdString());
  }
  QString output;
  const int status = qvtest::RunTestInNamespace(qvtest::TTestNamespace::Mounts,
                                                "MakeDbProgram.DISABLED_DisksTooSmallInNamespace", 600000, &output);
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(MakeDbProgram, DISABLED_DisksTooSmallInNamespace) {
  if (!qvtest::InTestNamespace()) GTEST_SKIP() << "runs only in a mount namespace of the tests";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Each size stops a different step: the catalogue's filling, a template's, the user database's.
  // With the engine's lock folder in the home, as a user's run has it, the small disk is also
  // where the engine's lock files go, and the maker's own steps through the engine meet it: the
  // empty database made (1.5 MB), the lock files refused (4 MB).
  const struct {
    int kilobytes;
    bool lockFolderInHome;
  } rows[] = {{1024, false}, {6144, false}, {12288, false}, {20480, false}, {1536, true}, {4096, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kilobytes);
    SCOPED_TRACE(row.lockFolderInHome ? "lock folder in the home" : "the tests' lock folder");
    const QString home = dir.path() + QStringLiteral("/home%1").arg(row.kilobytes);
    ASSERT_TRUE(QDir().mkpath(home));
    QString error;
    ASSERT_TRUE(qvtest::MountTinyDisk(home, row.kilobytes, &error)) << error.toStdString();
    const auto unmount = qScopeGuard([&] { EXPECT_TRUE(qvtest::DetachMount(home)); });
    QProcess maker;
    if (row.lockFolderInHome) {
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.remove("FIREBIRD_LOCK");
      environment.remove("FIREBIRD_TMP");
      maker.setProcessEnvironment(environment);
    }
    maker.start(QStringLiteral(QV_MAKEDB_EXE), {home});
    ASSERT_TRUE(maker.waitForFinished(300000));
    const QString said = QString::fromUtf8(maker.readAllStandardError());
    EXPECT_EQ(maker.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(maker.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.startsWith("quarvelon-makedb: The disk of " + home)) << said.toStdString();
    EXPECT_TRUE(said.contains("is full")) << said.toStdString();
    EXPECT_TRUE(QDir(home + "/Data").entryList({"*.new"}, QDir::Files | QDir::Hidden).isEmpty());
  }
}

}  // namespace
