#include "platform/sys/System.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QRandomGenerator>

#include <mutex>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

bool MakeFolder(const QString& path, QString* why) {
  if (path.trimmed().isEmpty()) {
    if (why) *why = qt_error_string(ENOENT);
    return false;
  }
  const QString target = QDir::cleanPath(QDir(path).absolutePath());
  const auto fail = [&](const QString& level, int error) {
    if (why) *why = level == target ? qt_error_string(error) : level + QStringLiteral(": ") + qt_error_string(error);
    return false;
  };
  if (QFileInfo(target).isDir()) return true;
  // Each missing level in turn, so that the one that fails is known.
  QString level;
  for (const QString& name : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    level += QLatin1Char('/') + name;
    const QFileInfo info(level);
    if (info.isDir()) continue;
    if (info.exists() || info.isSymLink()) return fail(level, ENOTDIR);
    if (::mkdir(QFile::encodeName(level).constData(), 0777) != 0 && errno != EEXIST) return fail(level, errno);
    if (!QFileInfo(level).isDir()) return fail(level, ENOTDIR);
  }
  return true;
}

bool WriteWholeFile(const QString& path, const QList<QByteArray>& parts, QString* why) {
  // Unbuffered: a part the disk takes only in part sets no error, and the rest is written on
  // until the system refuses it with its cause; buffered, the refused end would wait for the
  // commit, which swaps the cut file in all the same.
  QSaveFile file(path);
  bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  for (const QByteArray& part : parts) {
    for (qint64 done = 0; ok && done < part.size();) {
      const qint64 written = file.write(part.constData() + done, part.size() - done);
      ok = written > 0;
      done += written;
    }
  }
  if (ok && file.commit()) return true;
  if (why) *why = file.errorString();
  return false;  // the file beside it goes with `file`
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

QString RuntimeDir() {
  // $XDG_RUNTIME_DIR when it is the user's private folder, else one Qt makes for the user.
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return dir.isEmpty() ? QString() : withSlash(dir);
}

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
  if (m_fd >= 0) ::close(m_fd);
}

QString SingleInstance::LockFileName(const QString& name) const {
  QString session = qEnvironmentVariable("XDG_SESSION_ID");
  session.remove(QLatin1Char('/'));
  return RuntimeDir() + name + (session.isEmpty() ? QString() : QLatin1Char('-') + session) + QStringLiteral(".lock");
}

bool SingleInstance::Acquire(const QString& name) {
  if (m_fd >= 0) return true;
  if (RuntimeDir().isEmpty()) return true;  // no private folder: nothing to share a lock in
  const QByteArray path = QFile::encodeName(LockFileName(name));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;  // an unusable folder must not stop the program
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // The holder's process number, for whoever looks.
  const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
  if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) < 0) {
    // only informative
  }
  m_fd = fd;
  return true;
}

namespace {
// Whether the desktop names a program for the file's type; without xdg-mime, or when it does not
// answer, xdg-open is left to try.
bool desktopHasProgramFor(const QString& path) {
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) return true;
  const QString type = QMimeDatabase().mimeTypeForFile(path).name();
  QProcess query;
  query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
  if (!query.waitForFinished(5000)) {
    query.kill();
    query.waitForFinished(1000);
    return true;
  }
  return query.exitStatus() != QProcess::NormalExit || !query.readAllStandardOutput().trimmed().isEmpty();
}
}  // namespace

bool ShellOpen(const QString& path) {
  ShellOpener o;
  {
    std::lock_guard guard(openerMutex);
    o = opener();
  }
  if (o) return o(path);
  if (path.isEmpty() || !desktopHasProgramFor(path)) return false;
  return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

void SetShellOpener(ShellOpener o) {
  std::lock_guard guard(openerMutex);
  opener() = std::move(o);
}

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  static const bool kept = [] {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    return true;
  }();
  Q_UNUSED(kept);
#endif
}

}  // namespace sys
