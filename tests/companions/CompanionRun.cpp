/*
 * Starts a program as a child process, gathers its standard error while it runs and reports how it
 * ended; small helpers look up accounts and read or write the files such runs use. RunCompanion
 * works in one polling loop, which collects the log, watches the time-out and sends the optional
 * signal once the log holds the awaited text.
 */
#include "tests/companions/CompanionRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace qvtest {

std::optional<TAccount> FindAccount(const char* name) {
  const passwd* p = ::getpwnam(name);
  if (!p) return std::nullopt;
  return TAccount{p->pw_uid, p->pw_gid};
}

bool RunningAsRoot() { return ::geteuid() == 0; }

TCompanionResult RunCompanion(const QString& program, const QStringList& arguments, const TCompanionOptions& options) {
  TCompanionResult result;
  QProcess process;
  process.setProcessEnvironment(options.Environment);
  process.setStandardInputFile(QProcess::nullDevice());
  if (options.As) {
    const TAccount account = *options.As;
    process.setChildProcessModifier([account] {
      // The user id goes last: once it is no longer root's, the process may not change its groups.
      // A failed switch ends the child with 126 before the program is executed.
      if (::setgroups(0, nullptr) != 0 || ::setgid(account.Gid) != 0 || ::setuid(account.Uid) != 0) ::_exit(126);
    });
  }
  process.start(program, arguments);
  if (!process.waitForStarted(10000)) {
    result.Log = process.errorString();
    return result;
  }
  QByteArray log;
  QElapsedTimer clock;
  clock.start();
  bool signalled = false;
  while (process.state() != QProcess::NotRunning && clock.elapsed() < options.TimeoutMs) {
    // Short waits let the loop look at the clock and the log even while the program prints
    // nothing.
    process.waitForReadyRead(50);
    log += process.readAllStandardError();
    if (!signalled && options.Signal && log.contains(options.SignalWhenLogged.toUtf8())) {
      ::kill(pid_t(process.processId()), options.Signal);
      signalled = true;
    }
  }
  result.Finished = process.waitForFinished(0) || process.state() == QProcess::NotRunning;
  if (!result.Finished) {
    process.kill();
    process.waitForFinished(5000);
  }
  log += process.readAllStandardError();
  result.Log = QString::fromUtf8(log);
  // After a time-out or a death by signal ExitCode keeps its -1.
  if (result.Finished && process.exitStatus() == QProcess::NormalExit) result.ExitCode = process.exitCode();
  return result;
}

std::unique_ptr<QTemporaryDir> OpenTempDir() {
  auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qvtest-companion-XXXXXX"));
  // QTemporaryDir makes its folder for the owner only; mode 0755 lets other accounts enter.
  QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  return dir;
}

bool WriteText(const QString& path, const QByteArray& content, QFile::Permissions permissions) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) return false;
  f.close();
  return permissions == QFile::Permissions() || QFile::setPermissions(path, permissions);
}

QByteArray ReadText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace qvtest
