/*
 * Starts the running test program a second time under "unshare" and changes addresses, routes or
 * mounts from inside that second process. NamespaceUnavailable tells beforehand whether this can
 * work; RunTestInNamespace then starts the child with a marker variable in its environment. The
 * helpers that change the network or the mounts go through runTool, which refuses to start
 * anything unless that marker is set. They therefore have to be called from the inner test, not
 * from the one that launched it.
 */
#include "tests/support/TestNamespace.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace qvtest {

namespace {
const char kInnerVariable[] = "QV_IN_TEST_NAMESPACE";

// The system's own tools; QV_TEST_TOOLS_DIR is searched first (a test of the rule below puts a
// tool that fails there).
QString tool(const char* name) {
  // With a list of folders given, findExecutable does not look in PATH, so the caller's PATH has
  // no say; the result is empty when no folder has the tool.
  QStringList folders{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
                      QStringLiteral("/bin")};
  const QString first = qEnvironmentVariable("QV_TEST_TOOLS_DIR");
  if (!first.isEmpty()) folders.prepend(first);
  return QStandardPaths::findExecutable(QLatin1String(name), folders);
}

QString unshareOption(TTestNamespace kind) {
  return kind == TTestNamespace::Network ? QStringLiteral("-n") : QStringLiteral("-m");
}

// Runs a tool of the namespace; false with its output in *error.
bool runTool(const char* name, const QStringList& arguments, QString* error) {
  // Checked before any process starts, since the same command outside would change the machine's
  // own network or mounts.
  if (!InTestNamespace()) {
    if (error) *error = QStringLiteral("not in a namespace of the tests: the machine stays as it is");
    return false;
  }
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(tool(name), arguments);
  // A tool that could not start makes waitForFinished false too; the exit code counts only after a
  // normal exit.
  const bool ok = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  if (!ok && error)
    *error = QStringLiteral("%1 %2: %3")
                 .arg(QLatin1String(name), arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll()));
  return ok;
}
}  // namespace

QString NamespaceUnavailable(TTestNamespace kind) {
  if (::geteuid() != 0) return QStringLiteral("a namespace of the tests needs root");
  for (const char* name : {"unshare", kind == TTestNamespace::Network ? "ip" : "mount"})
    if (tool(name).isEmpty()) return QStringLiteral("the program %1 is missing").arg(QLatin1String(name));
  QProcess probe;
  // Being root with the tools present is not enough, as the kernel may still refuse: a trial run
  // of "true" settles it.
  probe.start(tool("unshare"), {unshareOption(kind), QStringLiteral("true")});
  if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    return QStringLiteral("unshare %1 does not work here: %2")
        .arg(unshareOption(kind), QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
  return QString();
}

int RunTestInNamespace(TTestNamespace kind, const QString& inner, int timeoutMs, QString* output) {
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Set in the child's copy of the environment only, so InTestNamespace stays false in the
  // launching process.
  env.insert(QLatin1String(kInnerVariable), QStringLiteral("1"));
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  // The "--" ends unshare's own options, so the gtest flags reach the test program.
  run.start(tool("unshare"), {unshareOption(kind), QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                              QStringLiteral("--gtest_also_run_disabled_tests"),
                              QStringLiteral("--gtest_filter=") + inner});
  const bool ended = run.waitForFinished(timeoutMs);
  if (!ended) {
    run.kill();
    run.waitForFinished(5000);
  }
  if (output) *output = QString::fromLocal8Bit(run.readAll());
  // A crash or a failed start gives -1 as well, not only a timeout.
  if (!ended || run.exitStatus() != QProcess::NormalExit) return -1;
  return run.exitCode();
}

bool InTestNamespace() { return qEnvironmentVariable(kInnerVariable) == QLatin1String("1"); }

bool Ip(const QStringList& arguments, QString* error) { return runTool("ip", arguments, error); }

bool LoopbackWithAddresses(const QStringList& addresses, QString* error) {
  // The loopback of a new network namespace starts down.
  if (!Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}, error))
    return false;
  for (const QString& address : addresses)
    if (!Ip({QStringLiteral("addr"), QStringLiteral("add"), address + QStringLiteral("/32"), QStringLiteral("dev"),
             QStringLiteral("lo")},
            error))
      return false;
  return true;
}

bool DropTraffic(const QString& address, QString* error) {
  // Must come before the route: while the address is the loopback's own, the kernel answers for
  // it. Failure is ignored, as the address may not be there.
  Ip({QStringLiteral("addr"), QStringLiteral("del"), address + QStringLiteral("/32"), QStringLiteral("dev"),
      QStringLiteral("lo")});  // when the loopback has it
  return Ip({QStringLiteral("route"), QStringLiteral("add"), address + QStringLiteral("/32"), QStringLiteral("dev"),
             QStringLiteral("lo")},
            error);
}

bool MountTinyDisk(const QString& folder, int sizeKb, QString* error) {
  // A sizeKb of 64 becomes "size=64k".
  return runTool("mount",
                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                  QStringLiteral("size=%1k").arg(sizeKb), QStringLiteral("qvtest"), folder},
                 error);
}

bool MountReadOnly(const QString& folder, QString* error) {
  // The bind makes the folder a mount of its own, which the remount can then turn read-only
  // without touching the file system beneath.
  return runTool("mount", {QStringLiteral("--bind"), folder, folder}, error) &&
         runTool("mount", {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folder}, error);
}

bool Unmount(const QString& folder, QString* error) {
  return runTool("umount", {QStringLiteral("-R"), folder}, error);
}

bool DetachMount(const QString& folder, QString* error) {
  return runTool("umount", {QStringLiteral("--lazy"), folder}, error);
}

}  // namespace qvtest
