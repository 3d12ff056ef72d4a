/*
 * Reruns a chosen test in a second copy of the test program inside its own network namespace,
 * where addresses and routes can change without touching the machine's. The outer test asks
 * whether this can work, then starts the copy under unshare with a marker variable in its
 * environment. The copy finds the marker, and only then do the helpers that shape the network run
 * their ip commands.
 */
#include "tests/support/NetNamespace.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace qvtest {

namespace {
// The child inherits this; Ip() has no other sign that it is off the machine's real network, so
// set it nowhere else.
const char kInnerVariable[] = "QV_IN_TEST_NETNS";

QString tool(const char* name) {
  return QStandardPaths::findExecutable(QLatin1String(name),
                                        {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                         QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}
}  // namespace

QString NetNamespaceUnavailable() {
  if (::geteuid() != 0) return QStringLiteral("a network namespace needs root");
  for (const char* name : {"unshare", "ip"})
    if (tool(name).isEmpty()) return QStringLiteral("the program %1 is missing").arg(QLatin1String(name));
  // Root alone is not enough, as a container may forbid new namespaces, so one is really made.
  QProcess probe;
  probe.start(tool("unshare"), {QStringLiteral("-n"), QStringLiteral("true")});
  if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    return QStringLiteral("unshare -n does not work here: %1").arg(QString::fromLocal8Bit(probe.readAllStandardError()));
  return QString();
}

// Gives the inner run's exit code (0 when its tests pass), or -1 when it timed out or crashed.
int RunTestInNetNamespace(const QString& inner, int timeoutMs, QString* output) {
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QLatin1String(kInnerVariable), QStringLiteral("1"));
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(tool("unshare"), {QStringLiteral("-n"), QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                              QStringLiteral("--gtest_also_run_disabled_tests"),
                              QStringLiteral("--gtest_filter=") + inner});
  const bool ended = run.waitForFinished(timeoutMs);
  if (!ended) {
    run.kill();
    run.waitForFinished(5000);
  }
  // Read after the kill too, so a run that hung still shows how far it came.
  if (output) *output = QString::fromLocal8Bit(run.readAll());
  if (!ended || run.exitStatus() != QProcess::NormalExit) return -1;
  return run.exitCode();
}

bool InTestNetNamespace() { return qEnvironmentVariable(kInnerVariable) == QLatin1String("1"); }

bool Ip(const QStringList& arguments, QString* error) {
  if (!InTestNetNamespace()) {
    if (error) *error = QStringLiteral("not in a namespace of the tests: the machine's network stays as it is");
    return false;
  }
  QProcess ip;
  ip.setProcessChannelMode(QProcess::MergedChannels);
  ip.start(tool("ip"), arguments);
  const bool ok = ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
  if (!ok && error)
    *error = QStringLiteral("ip %1: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(ip.readAll()));
  return ok;
}

// A new namespace starts with its loopback down, so it is raised before addresses are added.
bool LoopbackWithAddresses(const QStringList& addresses, QString* error) {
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
  Ip({QStringLiteral("addr"), QStringLiteral("del"), address + QStringLiteral("/32"), QStringLiteral("dev"),
      QStringLiteral("lo")});  // when the loopback has it
  // Packets routed to lo for an address it no longer holds vanish unanswered, so a connection
  // waits instead of being refused.
  return Ip({QStringLiteral("route"), QStringLiteral("add"), address + QStringLiteral("/32"), QStringLiteral("dev"),
             QStringLiteral("lo")},
            error);
}

}  // namespace qvtest
