/*
 * Takes the Firebird server off a Linux machine in a fixed order: find the installation, stop its
 * service, end what still runs, then run the matching uninstaller. Remove drives the sequence, and
 * the kind that FindInstallation returns picks both the service unit and the removal command.
 * External programs go through runCommand, which reports trouble in its result. Trouble while
 * stopping is only logged, because the removal goes on regardless, whereas a failed uninstaller
 * decides the exit status.
 */
#include "companions/dismera/uDismera.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

#include "companions/uCompanion.h"
#include "platform/sys/Processes.h"

namespace dismera {

using companion::Log;
using companion::LogType;

namespace {

// Callers test Ran first: when it is false, Failure holds the reason and ExitStatus stays -1. When
// it is true, a nonzero ExitStatus is the program's own report of failure and Failure is empty.
struct TCommandResult {
  bool Ran = false;     // started and ended by itself within its time
  int ExitStatus = -1;  // when it ran
  QString Failure;      // why it did not run or end
  QByteArray Output;    // standard output, when kept
};

// Runs a program of the search path and waits for it at most timeoutMs (then it is killed).
TCommandResult runCommand(const QString& program, const QStringList& arguments, int timeoutMs, bool keepOutput,
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  TCommandResult result;
  // A name with a slash is taken as a path, which is how the tarball's script is run; a bare name
  // such as apt-get is looked up.
  const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
  if (path.isEmpty()) {
    result.Failure = QStringLiteral("%1 is not on the search path").arg(program);
    return result;
  }
  QProcess process;
  process.setProcessEnvironment(environment);
  // With the null device as input, a program that asks a question reads end of file instead of
  // waiting for an answer until the timeout.
  process.setStandardInputFile(QProcess::nullDevice());
  // Error output reaches the console in both modes. Standard output is held back only when the
  // caller wants to parse it.
  process.setProcessChannelMode(keepOutput ? QProcess::ForwardedErrorChannel : QProcess::ForwardedChannels);
  process.start(path, arguments);
  if (!process.waitForStarted(10000)) {
    result.Failure = QStringLiteral("%1 cannot start: %2").arg(path, process.errorString());
    return result;
  }
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    // This second wait collects the killed child before the QProcess object is destroyed.
    process.waitForFinished(5000);
    result.Failure = QStringLiteral("%1 did not end within %2 s and was stopped").arg(path).arg(timeoutMs / 1000);
    return result;
  }
  // A program ended by a signal has no usable exit code, so it counts as not run.
  if (process.exitStatus() != QProcess::NormalExit) {
    result.Failure = QStringLiteral("%1 crashed").arg(path);
    return result;
  }
  result.Ran = true;
  result.ExitStatus = process.exitCode();
  if (keepOutput) result.Output = process.readAllStandardOutput();
  return result;
}

// For log messages only: nothing is quoted, so an argument with blanks cannot be told from two.
QString commandText(const QString& program, const QStringList& arguments) {
  return (QStringList{program} + arguments).join(QLatin1Char(' '));
}

// Where dpkg-query is missing or fails, the answer is false, and the search moves on to a tarball
// installation.
bool packageInstalled() {
  const TCommandResult r = runCommand(QStringLiteral("dpkg-query"),
                                      {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), QLatin1String(ServerPackage)},
                                      QueryTimeoutMs, true);
  // "install ok installed" (or "hold ok installed"); "deinstall ok config-files" is gone.
  const QStringList status = QString::fromUtf8(r.Output).simplified().split(QLatin1Char(' '));
  // The size is tested before the third word is read, since empty output splits into a single
  // empty word.
  return r.Ran && r.ExitStatus == 0 && status.size() == 3 && status[2] == QLatin1String("installed");
}

// Returns no result because EndProcesses deals with whatever survives. The two managers take their
// words in opposite order: "systemctl stop firebird3.0" but "service firebird3.0 stop".
void stopService(const QString& unit) {
  QString program;
  QStringList arguments;
  if (!QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty()) {
    program = QStringLiteral("systemctl");
    arguments = {QStringLiteral("stop"), unit};
  } else if (!QStandardPaths::findExecutable(QStringLiteral("service")).isEmpty()) {
    program = QStringLiteral("service");
    arguments = {unit, QStringLiteral("stop")};
  } else {
    Log(QStringLiteral("No service manager (systemctl, service) on the search path: the server's processes are "
                       "ended directly"),
        LogType::Warning);
    return;
  }
  Log(QStringLiteral("Stopping the server: %1").arg(commandText(program, arguments)));
  const TCommandResult r = runCommand(program, arguments, StopTimeoutMs, false);
  if (!r.Ran)
    Log(r.Failure, LogType::Warning);
  else if (r.ExitStatus != 0)
    Log(QStringLiteral("%1 ended with status %2 (the service may be stopped already)")
            .arg(commandText(program, arguments))
            .arg(r.ExitStatus),
        LogType::Warning);
}

struct TTarget {
  qint64 Pid;
  qint64 Start;  // with the identifier, names one process even after the identifier is reused
};

// If process 812 was recorded with start 5000 and 812 now belongs to a process with start 9000,
// the recorded one counts as ended.
bool running(const TTarget& t) { return sys::ProcessExists(t.Pid) && sys::ProcessStartTime(t.Pid) == t.Start; }

// Waits until none runs, at most ms; those still running.
QList<TTarget> waitForEnd(QList<TTarget> targets, int ms) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    // Checked before the clock, so an empty list returns at once and even a wait of 0 ms tests
    // each target once.
    targets.removeIf([](const TTarget& t) { return !running(t); });
    if (targets.isEmpty() || clock.elapsed() >= ms) return targets;
    QThread::msleep(20);
  }
}

}  // namespace

const QStringList& ServerProcessNames() {
  static const QStringList names{QStringLiteral("fbguard"), QStringLiteral("firebird")};
  return names;
}

// The package wins even when a folder was given; tarballDir matters only without it.
TInstallKind FindInstallation(const QString& tarballDir) {
  if (packageInstalled()) return TInstallKind::Package;
  if (QFileInfo(QDir(tarballDir).filePath(QLatin1String(TarballUninstaller))).isFile()) return TInstallKind::Tarball;
  return TInstallKind::None;
}

int EndProcesses(const QString& name) {
  const passwd* account = ::getpwnam(ServiceAccount);
  if (!account) return 0;  // no service account: no server of the system runs here
  QList<TTarget> targets;
  for (const sys::ProcessEntry& e : sys::ListProcesses()) {
    // Both account and name must match, so a process of the same name under another user is left
    // alone.
    if (e.uid != account->pw_uid || e.exeName != name) continue;
    const TTarget t{e.pid, sys::ProcessStartTime(e.pid)};
    // Without a start time the process could not be told from a later one with its identifier, so
    // it is neither signalled nor counted.
    if (t.Start == 0) continue;
    Log(QStringLiteral("Ending %1 (process %2)").arg(name).arg(e.pid));
    sys::SendSignal(t.Pid, SIGTERM);
    targets << t;
  }
  // The targets were all signalled before this wait, so they share its 3000 ms. With the 2000 ms
  // after SIGKILL, one name takes about 5 s at most.
  targets = waitForEnd(targets, TerminateWaitMs);
  for (const TTarget& t : targets) {
    Log(QStringLiteral("%1 (process %2) did not end within %3 ms: killed").arg(name).arg(t.Pid).arg(TerminateWaitMs),
        LogType::Warning);
    // Tested again right before the signal, as the process may have ended since the wait and its
    // identifier may have passed to another.
    if (running(t)) sys::SendSignal(t.Pid, SIGKILL);
  }
  targets = waitForEnd(targets, KillWaitMs);
  for (const TTarget& t : targets)
    Log(QStringLiteral("%1 (process %2) is still running").arg(name).arg(t.Pid), LogType::Error);
  return int(targets.size());
}

int Remove(const QStringList& arguments) {
  if (::geteuid() != 0) {
    Log(QStringLiteral("Dismera must run as root (through sudo or the installer): stopping the database server and "
                       "removing it need the administrator's rights. Nothing was changed."),
        LogType::Error);
    return companion::ExitFailed;
  }
  // Trimmed only to tell whether a folder was given: a folder's name may end in a blank.
  const QString given = arguments.value(0);
  // An argument of blanks alone selects /opt/firebird, while "/srv/fb " is used with its trailing
  // blank.
  const bool folderGiven = !given.trimmed().isEmpty();
  const QString tarballDir = folderGiven ? given : QLatin1String(DefaultTarballDir);
  const TInstallKind kind = FindInstallation(tarballDir);

  if (kind != TInstallKind::None)
    stopService(QLatin1String(kind == TInstallKind::Package ? PackageUnit : TarballUnit));
  int left = 0;
  // Done even when no installation was found. Each name is finished, waits included, before the
  // next begins.
  for (const QString& name : ServerProcessNames()) left += EndProcesses(name);
  if (left > 0)
    Log(QStringLiteral("%1 server process(es) would not end; the removal goes on").arg(left), LogType::Warning);

  QString program;
  QStringList removeArguments;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  switch (kind) {
    case TInstallKind::None:
      if (folderGiven) {
        // The installer named where the server is: finding nothing there is no success.
        Log(QStringLiteral("No Firebird server installation in \"%1\" (package %2 not installed, no %3): nothing was "
                           "removed")
                .arg(given, QLatin1String(ServerPackage), QDir(tarballDir).filePath(QLatin1String(TarballUninstaller))),
            LogType::Error);
        return companion::ExitFailed;
      }
      Log(QStringLiteral("No Firebird server installation found (package %1 not installed, no %2): nothing to remove")
              .arg(QLatin1String(ServerPackage), QDir(tarballDir).filePath(QLatin1String(TarballUninstaller))));
      return companion::ExitOk;
    case TInstallKind::Package:
      program = QStringLiteral("apt-get");
      // The remove action leaves the package's configuration files, so a later run can read
      // "deinstall ok config-files" and treat the package as gone.
      removeArguments = {QStringLiteral("-y"), QStringLiteral("remove"), QLatin1String(ServerPackage)};
      environment.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
      break;
    case TInstallKind::Tarball:
      // Made absolute so that it holds a slash and runCommand does not search for it, even when
      // the folder was given as a relative name.
      program = QDir(tarballDir).absoluteFilePath(QLatin1String(TarballUninstaller));
      break;
  }
  Log(QStringLiteral("Removing the server: %1").arg(commandText(program, removeArguments)));
  const TCommandResult r = runCommand(program, removeArguments, RemovalTimeoutMs, false, environment);
  if (!r.Ran) {
    Log(QStringLiteral("The removal of the server failed: %1").arg(r.Failure), LogType::Error);
    return companion::ExitFailed;
  }
  if (r.ExitStatus != 0) {
    Log(QStringLiteral("The removal of the server failed: %1 ended with status %2")
            .arg(commandText(program, removeArguments))
            .arg(r.ExitStatus),
        LogType::Error);
    return companion::ExitFailed;
  }
  Log(QStringLiteral("The server was removed"));
  return companion::ExitOk;
}

}  // namespace dismera
