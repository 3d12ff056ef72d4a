/*
 * Tests the companion Corvath in two ways: its functions for merging aliases and reading the
 * server's settings are called directly, and the built program is run as a child process on
 * folders made for the test. An Installation supplies the install and server folders, RunCompanion
 * returns the exit code and log, and the tests then read back the alias files and the host file.
 * The folder for the kernel settings is redirected before main, through an environment variable.
 * The runs expect exit code 0 for success, 1 for a failed step and 2 for refused arguments.
 */
#include "companions/corvath/uCorvath.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>

#include "platform/ibx/FbRoot.h"
#include "platform/sys/System.h"
#include "tests/companions/CompanionRun.h"
#include "tests/support/EngineAliases.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/KillAtCall.h"
#include "tests/support/Skips.h"

using namespace qvtest;

namespace {

const ibx::AliasList kAliases{{"QUARVELON_REFERENCE", "/i/Data/REFERENCE.GDB"}, {"QUARVELON_USER", "/i/Data/USER.GDB"}};
const QByteArray kStockAliases =
    "# Aliases\n"
    "security.db = $(dir_secDb)/security3.fdb\n"
    "{\n"
    "\tRemoteAccess = false\n"
    "}\n";
const QByteArray kOurLines =
    "QUARVELON_REFERENCE = /i/Data/REFERENCE.GDB\n"
    "QUARVELON_USER = /i/Data/USER.GDB\n";

// No run of these tests writes the machine's kernel settings: Corvath's keep-alive file goes
// into a folder of the test program's own (and a folder other than the system's is never
// applied to the running system).
QString SysctlDir() {
  static QTemporaryDir dir(QDir::tempPath() + "/qvtest-sysctl-XXXXXX");
  static const bool set = [] {
    qputenv("QUARVELON_SYSCTL_DIR", dir.path().toUtf8());
    return true;
  }();
  Q_UNUSED(set);
  return dir.path() + '/';
}
// Initialised before main, so the variable is set before a test copies the environment into its
// TCompanionOptions.
const QString kSysctlDir = SysctlDir();

// Each row is merged from before to after, then after is merged again. An alias already present
// keeps its place and takes the new path, and a missing one goes to the end: where the file holds
// only quarvelon_user, that line is rewritten where it stands and QUARVELON_REFERENCE follows
// after B.
TEST(Corvath, MergeAliasesReplacesOnlyItsOwnLines) {
  struct Row {
    const char* name;
    QByteArray before;
    QByteArray after;
  };
  const Row rows[] = {
      {"empty file", "", kOurLines},
      {"other aliases and the server's own kept", kStockAliases + "OTHER = /x.fdb\n",
       kStockAliases + "OTHER = /x.fdb\n" + kOurLines},
      {"last line without a line end", "OTHER = /x.fdb", "OTHER = /x.fdb\n" + kOurLines},
      {"replaced in place, any case, its block kept",
       "A = /a.fdb\nquarvelon_user=/old/USER.GDB\n{\n  RemoteAccess = true\n}\nB = /b.fdb\n",
       "A = /a.fdb\nQUARVELON_USER = /i/Data/USER.GDB\n{\n  RemoteAccess = true\n}\nB = /b.fdb\n"
       "QUARVELON_REFERENCE = /i/Data/REFERENCE.GDB\n"},
      {"a duplicate goes with its block",
       kOurLines + "OTHER = /x.fdb\nQUARVELON_USER = /dup.fdb\n\n{\n  X = 1\n}\nLAST = /l.fdb\n",
       kOurLines + "OTHER = /x.fdb\nLAST = /l.fdb\n"},
      {"comments naming an alias kept", "#QUARVELON_USER = /c.fdb\n", "#QUARVELON_USER = /c.fdb\n" + kOurLines},
      {"CR LF line ends kept", "A = /a.fdb\r\nQUARVELON_REFERENCE = /old\r\n",
       "A = /a.fdb\r\nQUARVELON_REFERENCE = /i/Data/REFERENCE.GDB\r\nQUARVELON_USER = /i/Data/USER.GDB\r\n"},
      {"a setting inside another alias's block is not the alias",
       "A = /a.fdb\n{\n  QUARVELON_USER = /in/block\n}\nQUARVELON_USER = /old/USER.GDB\n",
       "A = /a.fdb\n{\n  QUARVELON_USER = /in/block\n}\nQUARVELON_USER = /i/Data/USER.GDB\n"
       "QUARVELON_REFERENCE = /i/Data/REFERENCE.GDB\n"},
      {"a duplicate's block with a nested brace goes whole",
       kOurLines + "QUARVELON_USER = /dup.fdb\n{\n  X = { 1 }\n  Y = 2\n}\nLAST = /l.fdb\n", kOurLines + "LAST = /l.fdb\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(corvath::MergeAliases(row.before, kAliases).toStdString(), row.after.toStdString()) << row.name;
    // Running again changes nothing.
    EXPECT_EQ(corvath::MergeAliases(row.after, kAliases), row.after) << row.name;
  }
}

TEST(Corvath, ServerListenAndHostLine) {
  struct Row {
    const char* conf;
    bool localOnly;
    QString hostLine;
  };
  const Row rows[] = {
      {"", false, "vm"},
      {"#RemoteBindAddress = localhost\n", false, "vm"},
      {"RemoteBindAddress = localhost\n", true, "vm"},
      {"remotebindaddress=127.0.0.1 # loopback\nRemoteServicePort = 3051\n", true, "vm/3051"},
      {"RemoteBindAddress = 10.0.0.5\nRemoteServicePort = 3050\n", false, "vm"},
  };
  auto dir = OpenTempDir();
  for (const Row& row : rows) {
    const QString conf = dir->filePath("firebird.conf");
    ASSERT_TRUE(WriteText(conf, row.conf));
    const corvath::TServerListen listen = corvath::ReadServerListen(conf);
    EXPECT_EQ(listen.LocalOnly(), row.localOnly) << row.conf;
    EXPECT_EQ(corvath::HostLine("vm", listen), row.hostLine) << row.conf;
  }
}

// An installation folder and a server folder as an installer leaves them.
struct Installation {
  // Declared first because members are initialised in this order and both paths below are made
  // from it; its destructor removes the whole tree.
  std::unique_ptr<QTemporaryDir> dir = OpenTempDir();
  QString install;
  QString server = dir->filePath("server/");
  // Both paths end in a slash, so file names are appended directly. The name may hold slashes
  // itself, as mkpath creates the parents.
  explicit Installation(const QByteArray& firebirdConf = "RemoteBindAddress =\n", const QString& name = "install")
      : install(dir->filePath(name + "/")) {
    for (const char* sub : {"Data", "firebird", "Inst"}) QDir().mkpath(install + sub);
    WriteText(server + "databases.conf", kStockAliases + "OTHER = /x.fdb\n");
    WriteText(server + "firebird.conf", firebirdConf);
  }
  QByteArray expectedLines() const {
    return ("QUARVELON_REFERENCE = " + install + "Data/REFERENCE.GDB\nQUARVELON_USER = " + install +
            "Data/USER.GDB\n")
        .toUtf8();
  }
};

TEST(Corvath, WritesBothAliasFilesAndTheHostFile) {
  struct Row {
    const char* name;
    QByteArray firebirdConf;
    bool serverByEnvironment;
    QString hostSuffix;
    bool localWarning;
  };
  const Row rows[] = {
      {"server folder as argument", "RemoteBindAddress =\n", false, "", false},
      {"server folder from FIREBIRD", "", true, "", false},
      {"server on another port, local only", "RemoteBindAddress = localhost\nRemoteServicePort = 3051\n", false, "/3051",
       true},
  };
  for (const Row& row : rows) {
    Installation s(row.firebirdConf);
    TCompanionOptions options;
    QStringList arguments{s.install};
    // FIREBIRD is put into the child's environment alone and the second argument is left out, so
    // the server folder has to come from the variable.
    if (row.serverByEnvironment)
      options.Environment.insert("FIREBIRD", s.server);
    else
      arguments << s.server;
    const TCompanionResult r = RunCompanion(QV_CORVATH_EXE, arguments, options);
    // A program that could not be started also fails here: its ExitCode stays -1 and the log holds
    // the start error.
    ASSERT_EQ(r.ExitCode, 0) << row.name << "\n" << r.Log.toStdString();
    EXPECT_EQ(ReadText(s.install + "firebird/databases.conf"), s.expectedLines()) << row.name;
    EXPECT_EQ(ReadText(s.server + "databases.conf"), kStockAliases + "OTHER = /x.fdb\n" + s.expectedLines())
        << row.name;
    EXPECT_EQ(ReadText(s.install + "Inst/Corvath"), (sys::HostName() + row.hostSuffix + "\n").toUtf8()) << row.name;
    EXPECT_EQ(r.Log.contains("listens only on the local address"), row.localWarning) << row.name;
    // The server's machine lets a vanished workstation go within two minutes.
    EXPECT_EQ(ReadText(kSysctlDir + corvath::kKeepAliveFile),
              "# Written by Corvath: the database server notices a workstation that vanished from the\n"
              "# network (and ends its attachment and its project lock) within 120 s instead of hours.\n"
              "net.ipv4.tcp_keepalive_time = 60\n"
              "net.ipv4.tcp_keepalive_intvl = 10\n"
              "net.ipv4.tcp_keepalive_probes = 6\n")
        << row.name;
    // The 120 s in the file are 60 s of silence plus 6 probes 10 s apart. The file is removed so
    // that the next row has to write it anew, and because FailuresAreReportedAndStopTheRun expects
    // it to be absent.
    QFile::remove(kSysctlDir + corvath::kKeepAliveFile);
  }
}

// Four runs that must fail: an unwritable server folder, a missing Inst folder, a missing server
// folder and a blank argument. The first three exit with 1 and must leave the files of later steps
// unwritten; the last exits with 2.
TEST(Corvath, FailuresAreReportedAndStopTheRun) {
  // Unwritable for the account that runs it: as root the program runs as "nobody", since
  // root may write anywhere.
  const auto nobody = FindAccount("nobody");
  if (RunningAsRoot() && !nobody) GTEST_SKIP() << "no account \"nobody\" to run without root's rights";
  {
    Installation s;
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::ExeOther;
    // Both the file and its folder lose the right to write: a writable folder would still let a
    // program replace the file by renaming another over it.
    QFile::setPermissions(s.server + "databases.conf", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(s.server, readOnly);
    TCompanionOptions options;
    // Without the change of owner the account could not write the program's own files either, and
    // the run would fail for another reason than the one tested.
    if (RunningAsRoot()) {
      // The installation's folders belong to the account; the server's stay root's.
      for (const char* sub : {"", "firebird", "Inst", "Data"})
        ASSERT_EQ(::chown(QFile::encodeName(s.install + sub).constData(), nobody->Uid, nobody->Gid), 0);
      options.As = nobody;
    }
    const TCompanionResult r = RunCompanion(QV_CORVATH_EXE, {s.install, s.server}, options);
    EXPECT_EQ(r.ExitCode, 1) << r.Log.toStdString();
    EXPECT_TRUE(r.Log.contains("Cannot write " + s.server + "databases.conf")) << r.Log.toStdString();
    EXPECT_EQ(ReadText(s.server + "databases.conf"), kStockAliases + "OTHER = /x.fdb\n");
    EXPECT_FALSE(QFileInfo::exists(s.install + "Inst/Corvath")) << "the steps after the failure do not run";
    // The right to write returns so that the temporary folder's destructor can delete the files
    // inside.
    QFile::setPermissions(s.server, readOnly | QFile::WriteOwner);
  }
  {
    // Checked before anything is written: both alias files stay as they were.
    Installation s;
    QDir(s.install + "Inst").removeRecursively();
    const TCompanionResult r = RunCompanion(QV_CORVATH_EXE, {s.install, s.server});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Log.contains("the folder " + s.install + "Inst does not exist: nothing written")) << r.Log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(s.install + "firebird/databases.conf"));
    EXPECT_EQ(ReadText(s.server + "databases.conf"), kStockAliases + "OTHER = /x.fdb\n");
    EXPECT_FALSE(QFileInfo::exists(SysctlDir() + corvath::kKeepAliveFile));
  }
  {
    // A server folder that is not there: the program's own alias file is not written either.
    Installation s;
    const TCompanionResult r = RunCompanion(QV_CORVATH_EXE, {s.install, s.dir->filePath("no-server/")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Log.contains("does not exist: nothing written")) << r.Log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(s.install + "firebird/databases.conf"));
    EXPECT_FALSE(QFileInfo::exists(s.install + "Inst/Corvath"));
  }
  {
    // An argument of blanks counts as no folder: the usage text appears, and the code is 2 as for
    // refused input, not 1 as for a failed step.
    const TCompanionResult r = RunCompanion(QV_CORVATH_EXE, {"  "});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Log.contains("Usage: corvath")) << r.Log.toStdString();
  }
}

// An installation folder whose name the server's configuration would read otherwise: a "#" is
// written between quotation marks (read back whole, by the server and by the program); "$(" and
// a quotation mark are refused with their reason before anything is written.
TEST(Corvath, FolderNamesTheServerWouldReadOtherwise) {
  struct Row {
    const char* folder;
    int exitCode;
    const char* reason;  // logged when refused
  };
  const Row rows[] = {
      {"in#stall", 0, nullptr},
      {"in stall # 2", 0, nullptr},
      {"in$(dir_conf)stall", 2, "holds \"$(\", which the database server reads as one of its folder macros"},
      {"in\"stall", 2, "holds a quotation mark"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    Installation s("RemoteBindAddress =\n", row.folder);
    const TCompanionResult r = RunCompanion(QV_CORVATH_EXE, {s.install, s.server});
    ASSERT_EQ(r.ExitCode, row.exitCode) << r.Log.toStdString();
    if (row.reason) {
      EXPECT_TRUE(r.Log.contains(row.reason)) << r.Log.toStdString();
      EXPECT_TRUE(r.Log.contains("nothing written")) << r.Log.toStdString();
      EXPECT_FALSE(QFileInfo::exists(s.install + "firebird/databases.conf"));
      EXPECT_EQ(ReadText(s.server + "databases.conf"), kStockAliases + "OTHER = /x.fdb\n");
      EXPECT_FALSE(QFileInfo::exists(s.install + "Inst/Corvath"));
      continue;
    }
    // The quotation marks surround the whole path, the file name included, and not the folder
    // alone.
    const QByteArray quoted = ("QUARVELON_REFERENCE = \"" + s.install + "Data/REFERENCE.GDB\"\nQUARVELON_USER = \"" +
                               s.install + "Data/USER.GDB\"\n")
                                  .toUtf8();
    EXPECT_EQ(ReadText(s.install + "firebird/databases.conf"), quoted);
    EXPECT_EQ(ReadText(s.server + "databases.conf"), kStockAliases + "OTHER = /x.fdb\n" + quoted);
    // AliasLines returns paths without their quotation marks, so the pair holds the bare path;
    // OTHER shows that an unquoted line is still read too.
    const ibx::AliasList read = ibx::AliasLines(ReadText(s.server + "databases.conf").split('\n'));
    EXPECT_TRUE(read.contains({"QUARVELON_USER", s.install + "Data/USER.GDB"}));
    EXPECT_TRUE(read.contains({"OTHER", "/x.fdb"}));
    // A second run finds its own quoted lines and replaces them in place.
    ASSERT_EQ(RunCompanion(QV_CORVATH_EXE, {s.install, s.server}).ExitCode, 0);
    EXPECT_EQ(ReadText(s.server + "databases.conf"), kStockAliases + "OTHER = /x.fdb\n" + quoted);
  }
}

// The names an installer gives the installation folder, through Corvath into the server's alias
// file and then through the real engine reading that file: each one either opens both databases
// through their aliases (and leaves the server's other alias working), or is refused with its
// reason before anything is written.
TEST(Corvath, EveryFolderNameOpensThroughTheServerOrIsRefused) {
  // Split into three folders because one name may hold at most 255 bytes on Linux's usual file
  // systems: 120 + 120 + 60 letters, with two slashes on top.
  const QString longName = QString(120, u'l') + "/" + QString(120, u'm') + "/" + QString(60, u'n');  // 300 characters
  struct Row {
    QString folder;
    const char* reason;  // logged when refused
  };
  // A lone "$" or an unpaired brace is accepted; the macro refusal needs the two characters "$("
  // together.
  const Row rows[] = {
      {"plain", nullptr},
      {"a{b}c", nullptr},
      {"a{b", nullptr},
      {"a}b", nullptr},
      {"in#stall", nullptr},
      {"it's", nullptr},
      {"a$b", nullptr},
      {longName, nullptr},
      {QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80"), nullptr},
      {"a\\b", "holds a backslash"},
      {"a\"b", "holds a quotation mark"},
      {"a$(dir_conf)b", "holds \"$(\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder.toStdString());
    Installation s("RemoteBindAddress =\n", row.folder);
    // The server's own root, as an installation leaves it, with one alias of its own.
    QString error;
    ASSERT_TRUE(ibx::MakeFirebirdRoot(s.server, {}, &error)) << error.toStdString();
    QString output;
    // OTHER has to name a real database here, unlike the "/x.fdb" that Installation writes,
    // because it is opened at the end.
    ASSERT_TRUE(CreateDatabaseFile(s.server, s.dir->filePath("other.fdb"), &output)) << output.toStdString();
    ASSERT_TRUE(WriteText(s.server + "databases.conf", ("OTHER = " + s.dir->filePath("other.fdb") + "\n").toUtf8()));
    const QByteArray serverBefore = ReadText(s.server + "databases.conf");
    // Accepted names need both databases in place before their aliases can be opened. They are
    // created by path, as the aliases are not yet in the server's file.
    if (!row.reason) {
      for (const auto& alias : ibx::ProgramAliases(s.install + "Data/"))
        ASSERT_TRUE(CreateDatabaseFile(s.server, alias.second, &output)) << output.toStdString();
    }
    const TCompanionResult r = RunCompanion(QV_CORVATH_EXE, {s.install, s.server});
    if (row.reason) {
      EXPECT_EQ(r.ExitCode, 2) << r.Log.toStdString();
      EXPECT_TRUE(r.Log.contains(row.reason)) << r.Log.toStdString();
      EXPECT_TRUE(r.Log.contains("nothing written")) << r.Log.toStdString();
      EXPECT_EQ(ReadText(s.server + "databases.conf"), serverBefore);
      EXPECT_FALSE(QFileInfo::exists(s.install + "firebird/databases.conf"));
      EXPECT_FALSE(QFileInfo::exists(s.install + "Inst/Corvath"));
      continue;
    }
    ASSERT_EQ(r.ExitCode, 0) << r.Log.toStdString();
    // An empty answer means that the alias opened. OTHER is tried too, since a badly written line
    // could spoil the reading of the rest of the file.
    for (const char* alias : {"QUARVELON_REFERENCE", "QUARVELON_USER", "OTHER"})
      EXPECT_EQ(OpenThroughAlias(s.server, alias), "") << alias << "\n" << ReadText(s.server + "databases.conf").toStdString();
  }
}

// A disk that takes only the first 8 KiB of a file: the server's alias file cannot be written
// whole, so neither alias file nor the host file is written; all stay as they were.
TEST(Corvath, ADiskThatTakesOnlyPartWritesNothing) {
  Installation s;
  QByteArray server = kStockAliases;
  // The server's file has to exceed the limit of 8192 bytes, and 12000 does so even before Corvath
  // adds its lines. The counter keeps the alias names distinct.
  for (int i = 0; server.size() < 12000; ++i) server += "OTHER" + QByteArray::number(i) + " = /data/other.fdb\n";
  ASSERT_TRUE(WriteText(s.server + "databases.conf", server));
  // This file and the host file would fit within the limit, so they stay unchanged only if the
  // failure on the server's file holds them back.
  ASSERT_TRUE(WriteText(s.install + "firebird/databases.conf", "# the program's own\n"));
  ASSERT_TRUE(WriteText(s.install + "Inst/Corvath", "earlier\n"));
  TCompanionResult r;
  {
    const TFileSizeLimit disk(8192);  // the program inherits it
    ASSERT_TRUE(disk.IsSet());
    r = RunCompanion(QV_CORVATH_EXE, {s.install, s.server});
  }
  EXPECT_EQ(r.ExitCode, 1) << r.Log.toStdString();
  // EFBIG is what a write past a file size limit reports, so the message must carry the system's
  // own reason.
  EXPECT_TRUE(r.Log.contains("Cannot write " + s.server + "databases.conf: " + qt_error_string(EFBIG))) << r.Log.toStdString();
  EXPECT_EQ(ReadText(s.server + "databases.conf"), server);
  EXPECT_EQ(ReadText(s.install + "firebird/databases.conf"), "# the program's own\n");
  EXPECT_EQ(ReadText(s.install + "Inst/Corvath"), "earlier\n");
  // Hidden files are listed too, so a temporary file left by the unfinished write would be
  // noticed.
  EXPECT_EQ(QDir(s.server).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"databases.conf", "firebird.conf"}));
  EXPECT_EQ(QDir(s.install + "firebird").entryList(QDir::Files | QDir::Hidden), QStringList{"databases.conf"});
}

// kill -9 at every moment between two of its files taking their names: the three files are all as
// they were, or all new, or the run left what the next run needs to make them so; that next run
// (here one that fails later, on a server folder that is not there) completes the set first.
TEST(Corvath, KilledBetweenItsFilesTheNextRunCompletesTheSet) {
  const QByteArray program = QByteArray(QV_CORVATH_EXE);
  // Gives two of the files a known earlier text; the third, the server's, has its own from
  // Installation. No pending file may exist beforehand, as the loop takes one as left by the
  // killed run.
  const auto prepare = [](const Installation& s) {
    ASSERT_TRUE(WriteText(s.install + "firebird/databases.conf", "# the program's own\n"));
    ASSERT_TRUE(WriteText(s.install + "Inst/Corvath", "earlier\n"));
    QFile::remove(s.install + "Inst/Corvath.pending");
  };
  // Names the state of the three files as a set. If just the program's alias file is new, the
  // answer is "mixed: new old old"; a text that is neither shows as "?".
  const auto state = [](const Installation& s) {
    const QByteArray earlierServer = kStockAliases + "OTHER = /x.fdb\n";
    const QByteArray files[] = {ReadText(s.install + "firebird/databases.conf"), ReadText(s.server + "databases.conf"),
                                ReadText(s.install + "Inst/Corvath")};
    const bool old[] = {files[0] == "# the program's own\n", files[1] == earlierServer, files[2] == "earlier\n"};
    const bool now[] = {files[0] == "# the program's own\n" + s.expectedLines(), files[1] == earlierServer + s.expectedLines(),
                        files[2] == (sys::HostName() + "\n").toUtf8()};
    if (old[0] && old[1] && old[2]) return QString("as they were");
    if (now[0] && now[1] && now[2]) return QString("new");
    return QStringLiteral("mixed: %1%2%3").arg(now[0] ? "new " : old[0] ? "old " : "? ", now[1] ? "new " : old[1] ? "old " : "? ",
                                              now[2] ? "new" : old[2] ? "old" : "?");
  };
  Installation counted;
  prepare(counted);
  const QList<QByteArray> arguments{counted.install.toUtf8(), counted.server.toUtf8()};
  // Call number 0 kills nothing: this run goes to its end and yields the number of calls at which
  // the later ones are stopped.
  const TKillAtCall whole = RunProgramKilledAtCall(program, arguments, 0);
  if (!whole.Traced) {
    QV_SKIP_UNLESS_CI("this machine does not let a test trace its child process");
  }
  ASSERT_EQ(whole.ExitCode, 0);
  ASSERT_EQ(state(counted).toStdString(), "new");
  // At least one call for each of the three files; with fewer, the loop below would miss a moment
  // between them.
  ASSERT_GE(whole.Calls, 3);
  for (int at = 1; at <= whole.Calls; ++at) {
    SCOPED_TRACE(at);
    Installation s;
    prepare(s);
    const TKillAtCall killed = RunProgramKilledAtCall(program, {s.install.toUtf8(), s.server.toUtf8()}, at);
    ASSERT_TRUE(killed.Killed);
    const QString left = state(s);
    // A mixed set is allowed at this point only together with the pending file.
    EXPECT_TRUE(left == "as they were" || left == "new" || QFileInfo::exists(s.install + "Inst/Corvath.pending")) << left.toStdString();
    // The missing server folder makes this run exit with 1, so completing the set has to come
    // before that check. The real server folder is not among the arguments, so its path has to
    // come from what the killed run left.
    const TCompanionResult next = RunCompanion(QV_CORVATH_EXE, {s.install, s.dir->filePath("no-server/")});
    EXPECT_EQ(next.ExitCode, 1) << next.Log.toStdString();
    const QString after = state(s);
    EXPECT_TRUE(after == "as they were" || after == "new") << after.toStdString() << "\n" << next.Log.toStdString();
    // The pending file has to be gone once the set is whole, even though this run itself failed.
    EXPECT_FALSE(QFileInfo::exists(s.install + "Inst/Corvath.pending"));
  }
}

TEST(Corvath, SigtermClosesItThroughTheWatcher) {
  Installation s;
  TCompanionOptions options;
  // 60000 ms is longer than the 30000 ms time-out of RunCompanion, so a program that merely waited
  // out this time would not count as finished.
  options.Environment.insert("QUARVELON_COMPANION_CLOSE_MS", "60000");
  // Sent any earlier, the signal could reach the program before the host file checked below is
  // written.
  options.SignalWhenLogged = "Host file";
  options.Signal = SIGTERM;
  const TCompanionResult r = RunCompanion(QV_CORVATH_EXE, {s.install, s.server}, options);
  EXPECT_TRUE(r.Finished) << r.Log.toStdString();
  // The default action of SIGTERM would leave ExitCode at -1; 0 shows that the program caught the
  // signal and ended in its normal way.
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_TRUE(r.Log.contains("Closing at the system's request (SIGTERM)")) << r.Log.toStdString();
  EXPECT_TRUE(r.Log.contains("Corvath ended"));
  EXPECT_EQ(ReadText(s.install + "Inst/Corvath"), (sys::HostName() + "\n").toUtf8());
}

}  // namespace
