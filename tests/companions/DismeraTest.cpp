#include "companions/dismera/uDismera.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/sys/Processes.h"
#include "tests/companions/CompanionRun.h"
#include "tests/support/Skips.h"

using namespace qvtest;

namespace {

// Mode 0755. The group and other bits matter because some tests run programs as an account that
// does not own the files.
const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// Stand-ins for the service manager, the package tools and a tarball's uninstaller: each
// records its name and arguments, and ends with the status the test gives it. The search
// path holds them alone, so no real command can run.
struct Machine {
  // Must stay the first member: the paths below are built from it as the struct is initialized.
  // The folder goes away with the Machine, so each one starts with an empty record.
  std::unique_ptr<QTemporaryDir> dir = OpenTempDir();
  QString bin = dir->filePath("bin/");
  QString tarball = dir->filePath("opt-firebird/");
  QString record = dir->filePath("record");

  // The script writes its own base name, its arguments and, only if DEBIAN_FRONTEND is set and not
  // empty, that value in brackets, as in "apt-get -y remove firebird3.0-server [noninteractive]".
  // It uses shell built-ins alone, since the search path offers nothing else.
  void standIn(const QString& name, int status = 0, const QByteArray& output = {}) {
    WriteText(bin + name,
              "#!/bin/sh\necho \"${0##*/} $* ${DEBIAN_FRONTEND:+[$DEBIAN_FRONTEND]}\" >> '" + record.toUtf8() +
                  "'\nprintf '%s' '" + output + "'\nexit " + QByteArray::number(status) + "\n",
              kExecutable);
  }
  // An installed package is status 0 with dpkg's "install ok installed"; a missing one is status 1
  // with no output.
  void packageInstalled(bool installed) {
    if (installed)
      standIn("dpkg-query", 0, "install ok installed");
    else
      standIn("dpkg-query", 1);
  }
  // Goes under the tarball folder and not into bin, so it is reached by its path and never through
  // the search path. Set tarball before calling this if another folder is wanted.
  void tarballUninstaller(int status = 0) {
    QDir().mkpath(tarball + "bin");
    WriteText(tarball + "bin/FirebirdUninstall.sh",
              "#!/bin/sh\necho \"FirebirdUninstall.sh $*\" >> '" + record.toUtf8() + "'\nexit " +
                  QByteArray::number(status) + "\n",
              kExecutable);
  }
  TCompanionResult run(std::optional<TAccount> as = std::nullopt) const { return runWith({tarball}, as); }
  TCompanionResult runWith(const QStringList& arguments, std::optional<TAccount> as = std::nullopt) const {
    TCompanionOptions options;
    options.Environment.insert("PATH", bin);
    // Removed so that a bracketed value in the record was set during the run and not inherited
    // from the tester's shell.
    options.Environment.remove("DEBIAN_FRONTEND");
    options.As = as;
    return RunCompanion(QV_DISMERA_EXE, arguments, options);
  }
  // The commands that act, in the order they ran. Trimming drops the blank the script leaves when
  // DEBIAN_FRONTEND is unset, and the dpkg-query lines go because how often Dismera asks is not
  // what the rows compare.
  QStringList commands() const {
    QStringList lines = QString::fromUtf8(ReadText(record)).split('\n', Qt::SkipEmptyParts);
    for (QString& line : lines) line = line.trimmed();
    lines.removeIf([](const QString& line) { return line.startsWith("dpkg-query"); });
    return lines;
  }
};

TEST(Dismera, StopsTheServiceAndRunsTheFirstUninstaller) {
  if (!RunningAsRoot()) GTEST_SKIP() << "Dismera runs only as root";
  struct Row {
    const char* name;
    bool package;
    bool tarball;
    bool systemctl;
    int stopStatus;
    int removeStatus;
    // Dismera's own status: 1 for a failed removal, whatever the remover's status was (100 or 3 in
    // the rows), and 0 when only the stop failed.
    int exitCode;
    QStringList commands;
    QString logged;
  };
  const Row rows[] = {
      {"server already stopped: the package is still removed", true, false, true, 0, 0, 0,
       {"systemctl stop firebird3.0", "apt-get -y remove firebird3.0-server [noninteractive]"}, "The server was removed"},
      {"package and tarball: the package's removal comes first, alone", true, true, true, 0, 0, 0,
       {"systemctl stop firebird3.0", "apt-get -y remove firebird3.0-server [noninteractive]"}, "The server was removed"},
      {"a tarball installation", false, true, true, 0, 0, 0,
       {"systemctl stop firebird-superserver", "FirebirdUninstall.sh"}, "The server was removed"},
      {"no systemctl: the service command; a failed stop goes on", true, false, false, 5, 0, 0,
       {"service firebird3.0 stop", "apt-get -y remove firebird3.0-server [noninteractive]"}, "ended with status 5"},
      {"a failed removal is reported with its status", true, false, true, 0, 100, 1,
       {"systemctl stop firebird3.0", "apt-get -y remove firebird3.0-server [noninteractive]"},
       "apt-get -y remove firebird3.0-server ended with status 100"},
      {"a failed tarball uninstaller", false, true, true, 0, 3, 1,
       {"systemctl stop firebird-superserver", "FirebirdUninstall.sh"}, "ended with status 3"},
      {"nothing installed in the folder named", false, false, true, 0, 0, 1, {}, "nothing was removed"},
  };
  for (const Row& row : rows) {
    Machine m;
    m.packageInstalled(row.package);
    // removeStatus serves both removers. In the row that has both, the expected commands show that
    // only apt-get ran.
    if (row.tarball) m.tarballUninstaller(row.removeStatus);
    // Only one of the two commands exists in a row, so a row without systemctl makes Dismera fall
    // back to service.
    m.standIn(row.systemctl ? "systemctl" : "service", row.stopStatus);
    m.standIn("apt-get", row.removeStatus);
    const TCompanionResult r = m.run();
    EXPECT_EQ(r.ExitCode, row.exitCode) << row.name << "\n" << r.Log.toStdString();
    EXPECT_EQ(m.commands().join(" | ").toStdString(), row.commands.join(" | ").toStdString()) << row.name;
    EXPECT_TRUE(r.Log.contains(row.logged)) << row.name << "\n" << r.Log.toStdString();
  }
}

// The folder is taken as written: a name that ends in a blank is that folder, not another one.
// Nothing found where the installer said is a failure; with no folder named, nothing installed
// is nothing to do.
TEST(Dismera, TakesTheFolderAsNamed) {
  if (!RunningAsRoot()) GTEST_SKIP() << "Dismera runs only as root";
  {
    Machine m;
    // The folder's name ends in a blank before the slash. If Dismera trimmed the argument it would
    // look in "opt firebird", which does not exist, and find nothing.
    m.tarball = m.dir->filePath("opt firebird /");
    m.tarballUninstaller();
    m.packageInstalled(false);
    m.standIn("systemctl");
    const TCompanionResult r = m.runWith({m.dir->filePath("opt firebird ")});
    EXPECT_EQ(r.ExitCode, 0) << r.Log.toStdString();
    EXPECT_EQ(m.commands(), (QStringList{"systemctl stop firebird-superserver", "FirebirdUninstall.sh"}));
    EXPECT_TRUE(r.Log.contains("The server was removed")) << r.Log.toStdString();
  }
  // An argument of blanks alone counts as no folder named, so both runs must end alike.
  for (const QStringList& arguments : {QStringList{}, QStringList{"  "}}) {
    if (QFileInfo::exists(QString(dismera::DefaultTarballDir) + "/" + dismera::TarballUninstaller)) {
      QV_SKIP_UNLESS_CI(std::string("this machine has a server of its own in ") + dismera::DefaultTarballDir);
    }
    Machine m;
    m.packageInstalled(false);
    m.standIn("systemctl");
    const TCompanionResult r = m.runWith(arguments);
    EXPECT_EQ(r.ExitCode, 0) << r.Log.toStdString();
    EXPECT_TRUE(m.commands().isEmpty()) << m.commands().join(" | ").toStdString();
    EXPECT_TRUE(r.Log.contains("nothing to remove")) << r.Log.toStdString();
  }
}

TEST(Dismera, RefusesToRunWithoutRootsRights) {
  Machine m;
  m.packageInstalled(true);
  m.standIn("systemctl");
  m.standIn("apt-get");
  // Stays empty when the tests already run without root's rights; only root has to change to
  // another account.
  std::optional<TAccount> as;
  if (RunningAsRoot()) {
    as = FindAccount("nobody");
    if (!as) GTEST_SKIP() << "no account \"nobody\" to run without root's rights";
  }
  const TCompanionResult r = m.run(as);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(r.Log.contains("Dismera must run as root")) << r.Log.toStdString();
  // Reads the record itself, because commands() would hide a dpkg-query line.
  EXPECT_TRUE(ReadText(m.record).isEmpty()) << "nothing was run";
}

TEST(Dismera, EndsTheServersRemainingProcessesOnly) {
  if (!RunningAsRoot()) GTEST_SKIP() << "ending the service account's processes needs root";
  const auto account = FindAccount(dismera::ServiceAccount);
  if (!account) GTEST_SKIP() << "no account \"firebird\" (package firebird3.0-server-core)";
  Machine m;
  m.packageInstalled(false);
  m.standIn("systemctl");
  // Stand-in server processes: a guardian that ignores SIGTERM and a server that obeys it,
  // under the service account, and a program of the same name under another account.
  QDir().mkpath(m.dir->filePath("procs"));
  const QString guard = m.dir->filePath("procs/fbguard");
  const QString server = m.dir->filePath("procs/firebird");
  // The empty trap makes the shell ignore SIGTERM, so only SIGKILL ends this one.
  ASSERT_TRUE(WriteText(guard, "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 1; done\n", kExecutable));
  ASSERT_TRUE(QFile::copy("/bin/sleep", server));
  auto start = [](const QString& program, std::optional<TAccount> as) {
    auto p = std::make_unique<QProcess>();
    if (as) {
      const TAccount a = *as;
      // Runs in the child between fork and exec. The group is changed first, since after setuid
      // the process no longer has the right to change it; _exit leaves without running the
      // parent's exit handlers.
      p->setChildProcessModifier([a] {
        if (::setgid(a.Gid) != 0 || ::setuid(a.Uid) != 0) ::_exit(126);
      });
    }
    // 600 seconds keeps the copy of sleep alive well past the test; the guardian's script ignores
    // the argument.
    p->start(program, {"600"});
    p->waitForStarted(5000);
    return p;
  };
  auto serverGuard = start(guard, account);
  auto serverProcess = start(server, account);
  auto othersServer = start(server, std::nullopt);
  // Kept now, because processId() gives 0 once the process has ended.
  const qint64 guardPid = serverGuard->processId();
  // Before its trap line has run, a SIGTERM would end the guardian at once and the "did not end
  // within" line expected below would be missing.
  QThread::msleep(200);  // the guardian's shell has read its script
  // No server folder named: nothing installed is then nothing to do, and the run succeeds.
  const TCompanionResult r = m.runWith({});
  EXPECT_EQ(r.ExitCode, 0) << r.Log.toStdString();
  EXPECT_TRUE(serverGuard->waitForFinished(5000));
  EXPECT_TRUE(serverProcess->waitForFinished(5000));
  EXPECT_TRUE(r.Log.contains(QString("fbguard (process %1) did not end within").arg(guardPid)))
      << r.Log.toStdString();
  EXPECT_EQ(othersServer->state(), QProcess::Running) << "another account's program of that name is spared";
  othersServer->kill();
  othersServer->waitForFinished(5000);
}

}  // namespace
