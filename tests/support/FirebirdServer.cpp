/*
 * Runs a Firebird server process out of a temporary folder and gives tests what they need to reach
 * it. Shared and Start both lead to start, which prepares the folder, the copied security
 * database, the port, the configuration and the password, in that order, and then calls launch.
 * launch starts the process and polls the port until a connection succeeds. Restart repeats only
 * the stopping and launch, so port, password and files carry over. stop ends the process before it
 * deletes Impl, and the folder with it; afterwards Restart reports an error.
 */
#include "tests/support/FirebirdServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "platform/ibx/FbRoot.h"
#include "platform/ibx/IcuSearch.h"

namespace qvtest {

namespace {
const char* kServerBinary = "/usr/sbin/firebird";
const char* kSystemSecurityDb = "/var/lib/firebird/3.0/system/security3.fdb";

std::unique_ptr<FirebirdServer>& sharedHolder() {
  static std::unique_ptr<FirebirdServer> holder;
  return holder;
}

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The socket is
// closed before the return so that the server can bind that number itself. 0 stands for failure.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(quint16(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

QString randomPassword() {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  QString p;
  // sizeof counts the closing NUL, so 1 is taken off: 58 - 1 = 57 characters, and bounded returns
  // an index from 0 to 56.
  for (int i = 0; i < 24; ++i) p += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
  return p;
}

bool writeFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// isql and the server both run in this environment, so they work on the same root, lock and
// temporary folders. An LD_PRELOAD already set is kept behind the ICU one: a.so becomes the ICU
// entry followed by :a.so.
QProcessEnvironment serverEnvironment(const QString& root) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FIREBIRD"), root);
  env.insert(QStringLiteral("FIREBIRD_LOCK"), ibx::LockDir(root));
  env.insert(QStringLiteral("FIREBIRD_TMP"), ibx::EngineTempDir(root));
  // The engine takes the installed ICU at once instead of searching for some 470 other versions.
  const QString icu = QString::fromStdString(ibx::LoadedIcuVersion());
  if (!icu.isEmpty()) {
    env.insert(QStringLiteral("QV_ICU_VERSION"), icu);
    const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
    env.insert(QStringLiteral("LD_PRELOAD"),
               preload.isEmpty() ? QStringLiteral(QV_ICU_PRELOAD) : QStringLiteral(QV_ICU_PRELOAD ":") + preload);
  }
  return env;
}
}  // namespace

// Members are destroyed in reverse order, so server goes before root: QProcess's destructor ends a
// process still running before the folder it uses is removed.
struct FirebirdServer::Impl {
  QTemporaryDir root{QDir::tempPath() + QStringLiteral("/qvtest-fbserver-XXXXXX")};
  QProcess server;
};

// On failure s is destroyed here, which stops a process already started and removes its folder;
// the reason is a separate text and outlives both. error may be null, unlike in start and launch,
// which write through it unchecked.
std::unique_ptr<FirebirdServer> FirebirdServer::Start(QString* error, const QString& bindAddress) {
  std::unique_ptr<FirebirdServer> s(new FirebirdServer);
  QString reason;
  if (s->start(&reason, bindAddress)) return s;
  if (error) *error = reason;
  return nullptr;
}

// Only the first call tries to start the server. A failure is remembered, so later callers get the
// same reason at once instead of waiting again. After StopShared the result is null, without a new
// start.
FirebirdServer* FirebirdServer::Shared(QString* error) {
  auto& holder = sharedHolder();
  static QString startError;
  static bool tried = false;
  if (!tried) {
    tried = true;
    holder = Start(&startError);
  }
  if (!holder && error) *error = startError;
  return holder.get();
}

void FirebirdServer::StopShared() { sharedHolder().reset(); }

FirebirdServer::~FirebirdServer() { stop(); }

QString FirebirdServer::RootDir() const { return impl_ ? impl_->root.path() : QString(); }
QString FirebirdServer::DataDir() const { return RootDir() + QStringLiteral("/data/"); }
QString FirebirdServer::ConnectString(const QString& alias) const {
  return QStringLiteral("127.0.0.1/%1:%2").arg(port_).arg(alias);
}

bool FirebirdServer::start(QString* error, const QString& bindAddress) {
  if (!QFile::exists(QLatin1String(kServerBinary))) {
    *error = QStringLiteral("%1 is missing (package firebird3.0-server)").arg(QLatin1String(kServerBinary));
    return false;
  }
  impl_ = new Impl;
  const QString root = impl_->root.path();
  if (!impl_->root.isValid()) {
    *error = QStringLiteral("Cannot make a temporary folder");
    return false;
  }
  QDir().mkpath(ibx::LockDir(root));
  QDir().mkpath(ibx::EngineTempDir(root));
  QDir(root).mkpath(QStringLiteral("data"));
  if (!ibx::MakeFirebirdRoot(root, {}, error)) return false;
  const QString security = root + QStringLiteral("/security3.fdb");
  if (!QFile::copy(QLatin1String(kSystemSecurityDb), security)) {
    *error = QStringLiteral("Cannot copy %1").arg(QLatin1String(kSystemSecurityDb));
    return false;
  }
  // QFile::copy carries the source's permissions over; the owner needs write access because
  // setting the password below changes this file.
  QFile::setPermissions(security, QFile::ReadOwner | QFile::WriteOwner);
  port_ = freeLoopbackPort();
  if (!port_) {
    *error = QStringLiteral("No free port on 127.0.0.1");
    return false;
  }
  // After arg(port_) fills %1, the two-argument arg fills the lowest numbers left: %2 with
  // security and %3 with bindAddress, although %3 comes first in the text.
  const QByteArray conf = QStringLiteral(
                              "RemoteServicePort = %1\n"
                              "RemoteBindAddress = %3\n"
                              "Providers = Remote, Engine12, Loopback\n"
                              "ServerMode = Super\n"
                              "SecurityDatabase = %2\n"
                              "UserManager = Srp\n"
                              "AuthServer = Srp\n"
                              "AuthClient = Srp\n")
                              .arg(port_)
                              .arg(security, bindAddress)
                              .toUtf8();
  const QByteArray dbConf = QStringLiteral(
                                "QUARVELON_TEST = %1TEST.FDB\n"
                                "QUARVELON_REFERENCE = %1REFERENCE.GDB\n"
                                "QUARVELON_USER = %1USER.GDB\n"
                                "security.db = %2\n{\n  RemoteAccess = false\n}\n")
                                .arg(DataDir(), security)
                                .toUtf8();
  if (!writeFile(root + QStringLiteral("/firebird.conf"), conf) ||
      !writeFile(root + QStringLiteral("/databases.conf"), dbConf)) {
    *error = QStringLiteral("Cannot write the server configuration");
    return false;
  }

  const QByteArray envPassword = qgetenv("QV_TEST_FB_PASSWORD");
  password_ = envPassword.isEmpty() ? randomPassword() : QString::fromUtf8(envPassword);

  // The password goes to isql through a private script file, never on a command line.
  {
    QTemporaryFile script(root + QStringLiteral("/tmp/user-XXXXXX.sql"));
    QString quoted = password_;
    // A quote inside an SQL string is written twice: the password a'b becomes 'a''b'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QByteArray sql =
        "create or alter user SYSDBA password '" + quoted.toUtf8() + "' using plugin Srp;\ncommit;\n";
    // The file is still open while isql reads it, so the flush has to get the buffered text out
    // first.
    if (!script.open() || script.write(sql) != sql.size() || !script.flush()) {
      *error = QStringLiteral("Cannot write the user script");
      return false;
    }
    QProcess isql;
    isql.setProcessEnvironment(serverEnvironment(root));
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // The server is not running yet: isql opens the security database by its path, with a user
    // name and no password. -b makes it stop at the first error with a failing exit code, which
    // the check below relies on.
    isql.start(QStringLiteral(QV_ISQL), {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"),
                                         QStringLiteral("SYSDBA"), QStringLiteral("-i"), script.fileName(), security});
    if (!isql.waitForFinished(60000) || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0) {
      // The output names the failing statement; it does not hold the password's text.
      *error = QStringLiteral("Cannot set the administrator password: %1")
                   .arg(QString::fromUtf8(isql.readAll()).remove(password_).trimmed());
      return false;
    }
  }

  return launch(error);
}

bool FirebirdServer::launch(QString* error) {
  const QString root = impl_->root.path();
  QProcess& server = impl_->server;
  server.setProcessEnvironment(serverEnvironment(root));
  server.setProcessChannelMode(QProcess::MergedChannels);
  server.setStandardOutputFile(root + QStringLiteral("/server.out"), QIODevice::Append);
  // The server must not outlive a test process that dies.
  server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  server.start(QLatin1String(kServerBinary), {});
  if (!server.waitForStarted(10000)) {
    *error = QStringLiteral("Cannot start %1").arg(QLatin1String(kServerBinary));
    return false;
  }
  for (int i = 0; i < 300; ++i) {
    if (accepts(port_)) return true;
    if (server.state() != QProcess::Running) break;
    QThread::msleep(100);
  }
  // The end of the log goes into the message because a failed Start removes the folder, log
  // included.
  QFile log(root + QStringLiteral("/firebird.log"));
  *error = QStringLiteral("The server did not come up on port %1: %2")
               .arg(port_)
               .arg(log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(2000)) : QString());
  return false;
}

void FirebirdServer::stopProcess() {
  QProcess& server = impl_->server;
  if (server.state() != QProcess::NotRunning) {
    ::kill(pid_t(server.processId()), SIGCONT);  // a paused server must see the SIGTERM
    // The server gets 15 seconds to end by itself; after that kill sends SIGKILL, which a process
    // cannot catch or ignore.
    server.terminate();
    if (!server.waitForFinished(15000)) {
      server.kill();
      server.waitForFinished(5000);
    }
  }
}

bool FirebirdServer::Restart(QString* error) {
  if (!impl_) {
    *error = QStringLiteral("The server was not started");
    return false;
  }
  stopProcess();
  return launch(error);
}

qint64 FirebirdServer::ProcessId() const { return impl_ ? impl_->server.processId() : 0; }

// A second call does nothing because impl_ is null by then; the destructor counts on that after an
// explicit Stop.
void FirebirdServer::stop() {
  if (!impl_) return;
  stopProcess();
  delete impl_;
  impl_ = nullptr;
}

}  // namespace qvtest
