#include "companions/pellion/uPellion.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>
#include <csignal>

#include <gtest/gtest.h>

#include "platform/sys/IniFile.h"
#include "tests/companions/CompanionRun.h"
#include "tests/support/FileSizeLimit.h"

using namespace qvtest;

namespace {

// Pellion reads the host file beside its own program file: each test installs a copy of the
// program in a client folder of its own.
struct Client {
  std::unique_ptr<QTemporaryDir> dir = OpenTempDir();
  QString inst = dir->filePath("Inst/");
  QString program = inst + "pellion";
  QString home = dir->filePath("home/");
  Client() {
    QDir().mkpath(inst);
    QDir().mkpath(home);
    QFile::copy(QV_PELLION_EXE, program);
  }
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUARVELON_HOME", home);
    return env;
  }
  TCompanionResult run(const QStringList& arguments, TCompanionOptions options = {}) const {
    options.Environment = environment();
    return RunCompanion(program, arguments, options);
  }
};

QString iniValue(const QString& file, const QString& section, const QString& key) {
  return sys::TIniFile(file).ReadString(section, key, "<missing>");
}

TEST(Pellion, CopiesTheFirstLineOfTheHostFileKeepingTheIniFile) {
  struct Row {
    const char* name;
    QByteArray hostFile;
    QString host;
  };
  const Row rows[] = {
      {"a host name", "server1\n", "server1"},
      {"only the first line counts", "server1\nserver2\n", "server1"},
      {"an empty first line", "\nserver2\n", ""},
      {"CR LF and blanks", "  server1/3051 \r\nx\r\n", "server1/3051"},
  };
  for (const Row& row : rows) {
    Client c;
    ASSERT_TRUE(WriteText(c.inst + "Corvath", row.hostFile));
    const QString ini = c.dir->filePath("client/Quarvelon.ini");
    ASSERT_TRUE(WriteText(ini, "[QUARVELON]\r\nDATABASE_PASSWORD=s3cret\r\nDATABASE_HOST=old\r\n[OTHER]\r\nA=1\r\n"));
    const TCompanionResult r = c.run({ini});
    ASSERT_EQ(r.ExitCode, 0) << row.name << "\n" << r.Log.toStdString();
    EXPECT_EQ(iniValue(ini, "QUARVELON", "DATABASE_HOST"), row.host) << row.name;
    EXPECT_EQ(iniValue(ini, "QUARVELON", "DATABASE_PASSWORD"), "s3cret") << row.name;
    EXPECT_EQ(iniValue(ini, "OTHER", "A"), "1") << row.name;
    EXPECT_FALSE(r.Log.contains("s3cret"));
  }
}

TEST(Pellion, TheIniFileByArgument) {
  struct Row {
    const char* name;
    QString argument;  // relative to the client folder; "-" for none
    QString iniFile;
  };
  const Row rows[] = {
      {"no argument: the data home's", "-", "home/Quarvelon.ini"},
      {"a folder: its Quarvelon.ini", "home", "home/Quarvelon.ini"},
      {"a file, made with its folder", "other/Q.ini", "other/Q.ini"},
  };
  for (const Row& row : rows) {
    Client c;
    ASSERT_TRUE(WriteText(c.inst + "Corvath", "server1\n"));
    const QStringList arguments = row.argument == "-" ? QStringList() : QStringList{c.dir->filePath(row.argument)};
    const TCompanionResult r = c.run(arguments);
    ASSERT_EQ(r.ExitCode, 0) << row.name << "\n" << r.Log.toStdString();
    EXPECT_EQ(iniValue(c.dir->filePath(row.iniFile), "QUARVELON", "DATABASE_HOST"), "server1") << row.name;
  }
}

// The folders a user or an installer names, both for Pellion's own folder (where it finds the
// host file) and for the INI file's: every one works, the INI file written there whole.
TEST(Pellion, EveryFolderNameWorks) {
  const QString names[] = {"a{b}c", "a\\b", "a\"b", "it's", "in#stall", "a$(dir_conf)b",
                           QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80"),
                           QString(120, u'l') + "/" + QString(120, u'm') + "/" + QString(60, u'n')};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    Client c;
    const QString inst = c.dir->filePath(name + "/Inst/");
    ASSERT_TRUE(QDir().mkpath(inst));
    ASSERT_TRUE(QFile::copy(QV_PELLION_EXE, inst + "pellion"));
    ASSERT_TRUE(WriteText(inst + "Corvath", "server1\n"));
    const QString folder = c.dir->filePath(name + "/home");
    ASSERT_TRUE(QDir().mkpath(folder));
    TCompanionOptions options;
    options.Environment = c.environment();
    const TCompanionResult r = RunCompanion(inst + "pellion", {folder}, options);
    ASSERT_EQ(r.ExitCode, 0) << r.Log.toStdString();
    EXPECT_EQ(iniValue(folder + "/Quarvelon.ini", "QUARVELON", "DATABASE_HOST"), "server1");
  }
}

// Run as root by an installer, Pellion edits an account's INI file and leaves it the account's,
// with its mode; the account can read its host afterwards. An INI file it makes is its owner's
// only: it may hold the database server's password.
TEST(Pellion, KeepsTheOwnerAndModeOfTheIniFileItEdits) {
  if (!RunningAsRoot()) GTEST_SKIP() << "giving a file to another account needs root";
  const std::optional<TAccount> nobody = FindAccount("nobody");
  if (!nobody) GTEST_SKIP() << "no account \"nobody\" to own the INI file";
  for (const QFile::Permissions mode : {QFile::ReadOwner | QFile::WriteOwner,
                                        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup}) {
    SCOPED_TRACE(int(mode));
    Client c;
    ASSERT_TRUE(WriteText(c.inst + "Corvath", "server1\n"));
    const QString ini = c.home + "Quarvelon.ini";
    ASSERT_TRUE(WriteText(ini, "[QUARVELON]\r\nDATABASE_PASSWORD=s3cret\r\n", mode));
    ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), nobody->Uid, nobody->Gid), 0);
    const TCompanionResult r = c.run({ini});
    ASSERT_EQ(r.ExitCode, 0) << r.Log.toStdString();
    const QFileInfo after(ini);
    EXPECT_EQ(after.ownerId(), nobody->Uid);
    EXPECT_EQ(after.groupId(), nobody->Gid);
    EXPECT_EQ(after.permissions() & 0x7077, mode);
    EXPECT_EQ(iniValue(ini, "QUARVELON", "DATABASE_HOST"), "server1");
    EXPECT_EQ(iniValue(ini, "QUARVELON", "DATABASE_PASSWORD"), "s3cret");
  }
  Client c;
  ASSERT_TRUE(WriteText(c.inst + "Corvath", "server1\n"));
  const TCompanionResult r = c.run({});
  ASSERT_EQ(r.ExitCode, 0) << r.Log.toStdString();
  EXPECT_EQ(QFileInfo(c.home + "Quarvelon.ini").permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
}

// An INI file that exists but cannot be read is not replaced by one of a single key: Pellion,
// run as an account the file is not open to, says so and leaves it as it was.
TEST(Pellion, AnIniFileItCannotReadIsLeftAlone) {
  if (!RunningAsRoot()) GTEST_SKIP() << "running as another account needs root";
  const std::optional<TAccount> nobody = FindAccount("nobody");
  if (!nobody) GTEST_SKIP() << "no account \"nobody\" to run as";
  Client c;
  ASSERT_TRUE(WriteText(c.inst + "Corvath", "server1\n"));
  const QString ini = c.home + "Quarvelon.ini";
  const QByteArray content = "[QUARVELON]\r\nDATABASE_PASSWORD=s3cret\r\n";
  ASSERT_TRUE(WriteText(ini, content, QFile::ReadOwner | QFile::WriteOwner));
  // The folder is the account's, the file root's.
  ASSERT_EQ(::chown(QFile::encodeName(c.home).constData(), nobody->Uid, nobody->Gid), 0);
  TCompanionOptions options;
  options.As = nobody;
  const TCompanionResult r = c.run({ini}, options);
  EXPECT_EQ(r.ExitCode, 1) << r.Log.toStdString();
  EXPECT_TRUE(r.Log.contains("Unable to read " + ini)) << r.Log.toStdString();
  EXPECT_EQ(ReadText(ini), content);
  EXPECT_EQ(QFileInfo(ini).ownerId(), 0u);
}

TEST(Pellion, AMissingHostFileLeavesTheIniFileAlone) {
  Client c;
  const TCompanionResult r = c.run({});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(r.Log.contains("Cannot read the host file " + c.inst + "Corvath")) << r.Log.toStdString();
  EXPECT_FALSE(QFileInfo::exists(c.home + "Quarvelon.ini"));
}

TEST(Pellion, AHostFileCutShortIsRefusedAndTheIniFileStaysAsItWas) {
  struct Row {
    const char* name;
    QByteArray hostFile;
    const char* reason;
  };
  const Row rows[] = {
      {"an empty file", "", "is empty"},
      {"a line without its end", "serv", "ends in the middle of its line"},
  };
  const QByteArray before = "[QUARVELON]\r\nDATABASE_PASSWORD=s3cret\r\nDATABASE_HOST=server1\r\n";
  for (const Row& row : rows) {
    Client c;
    ASSERT_TRUE(WriteText(c.inst + "Corvath", row.hostFile));
    const QString ini = c.home + "Quarvelon.ini";
    ASSERT_TRUE(WriteText(ini, before));
    const TCompanionResult r = c.run({});
    EXPECT_EQ(r.ExitCode, 1) << row.name << "\n" << r.Log.toStdString();
    EXPECT_TRUE(r.Log.contains("The host file " + c.inst + "Corvath " + row.reason)) << r.Log.toStdString();
    EXPECT_EQ(ReadText(ini), before) << row.name;
  }
}

// A folder that does not exist is refused with its reason and nothing is made, whether or not
// its name ends with "/"; a name that is not there yet is made as an INI file only when named
// as one.
TEST(Pellion, AFolderThatDoesNotExistIsRefused) {
  for (const char* folder : {"no-such-folder", "no-such-folder/", "Bin"}) {
    SCOPED_TRACE(folder);
    Client c;
    ASSERT_TRUE(WriteText(c.inst + "Corvath", "server1\n"));
    const QString given = c.dir->filePath(folder);
    const TCompanionResult r = c.run({given});
    EXPECT_EQ(r.ExitCode, 2) << r.Log.toStdString();
    EXPECT_TRUE(r.Log.contains("The folder " + given + " does not exist")) << r.Log.toStdString();
    EXPECT_TRUE(r.Log.contains("nothing written")) << r.Log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(c.dir->filePath("no-such-folder")));
    EXPECT_FALSE(QFileInfo::exists(c.dir->filePath("Bin")));
  }
}

// A disk that takes only the first 4 KiB of a file: the INI file cannot be written whole, which
// is said, and it keeps every key it had.
TEST(Pellion, ADiskThatTakesOnlyPartKeepsTheIniFile) {
  Client c;
  ASSERT_TRUE(WriteText(c.inst + "Corvath", "server1\n"));
  const QString ini = c.home + "Quarvelon.ini";
  QByteArray before = "[QUARVELON]\r\nDATABASE_PASSWORD=s3cret\r\nDATABASE_HOST=old\r\n[OTHER]\r\n";
  for (int i = 0; before.size() < 15800; ++i) before += "Key" + QByteArray::number(i) + "=a value of the key\r\n";
  ASSERT_TRUE(WriteText(ini, before));
  TCompanionResult r;
  {
    const TFileSizeLimit disk(4096);  // the program inherits it
    ASSERT_TRUE(disk.IsSet());
    r = c.run({});
  }
  EXPECT_EQ(r.ExitCode, 1) << r.Log.toStdString();
  EXPECT_TRUE(r.Log.contains("Unable to write to " + ini + ": " + qt_error_string(EFBIG))) << r.Log.toStdString();
  EXPECT_EQ(ReadText(ini), before);
  EXPECT_EQ(QDir(c.home).entryList(QDir::Files | QDir::Hidden), QStringList{"Quarvelon.ini"});
}

TEST(Pellion, SigtermClosesItThroughTheWatcher) {
  Client c;
  ASSERT_TRUE(WriteText(c.inst + "Corvath", "server1\n"));
  TCompanionOptions options;
  options.SignalWhenLogged = "DATABASE_HOST of";
  options.Signal = SIGTERM;
  QProcessEnvironment env = c.environment();
  env.insert("QUARVELON_COMPANION_CLOSE_MS", "60000");
  options.Environment = env;
  const TCompanionResult r = RunCompanion(c.program, {}, options);
  EXPECT_TRUE(r.Finished) << r.Log.toStdString();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_TRUE(r.Log.contains("Closing at the system's request (SIGTERM)")) << r.Log.toStdString();
  EXPECT_EQ(iniValue(c.home + "Quarvelon.ini", "QUARVELON", "DATABASE_HOST"), "server1");
}

}  // namespace
