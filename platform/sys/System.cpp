#include "platform/sys/System.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QRandomGenerator>

#include <mutex>

namespace sys {

namespace {
QString withSlash(QString dir) {
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

std::mutex openerMutex;
ShellOpener& opener() {
  static ShellOpener o;
  return o;
}
}  // namespace

QString TempDir() { return withSlash(QDir::tempPath()); }

QString DocumentsDir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty()) dir = QDir::homePath();
  return withSlash(dir);
}

QString HostName() { return QSysInfo::machineHostName(); }

QString UniqueTempFileName(const QString& prefix) {
  // Created exclusively, so a name is never handed out twice, even across processes.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = TempDir() + prefix +
                         QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).toUpper() +
                         QStringLiteral(".tmp");
    QFile file(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return name;
    if (!QFileInfo(TempDir()).isDir()) break;
  }
  return QString();
}

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire(const QString& name) {
  m_lock = std::make_unique<QLockFile>(TempDir() + name + QStringLiteral(".lock"));
  m_lock->setStaleLockTime(0);  // only a dead holder's lock is stale, however old
  if (m_lock->tryLock(0)) return true;
  m_lock.reset();
  return false;
}

bool ShellOpen(const QString& path) {
  ShellOpener o;
  {
    std::lock_guard guard(openerMutex);
    o = opener();
  }
  if (o) return o(path);
  if (path.isEmpty()) return false;
  return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

void SetShellOpener(ShellOpener o) {
  std::lock_guard guard(openerMutex);
  opener() = std::move(o);
}

}  // namespace sys
