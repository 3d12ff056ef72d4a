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

struct TWholeFile::TImpl {
  TImpl(const QString& path, bool scratch) : File(path), Scratch(scratch) {}
  QSaveFile File;  // a durable file: QSaveFile writes beside the name and syncs before it renames
  QFile Work;      // a scratch file, written beside the name and renamed over it unsynced
  bool Scratch;
  QString Error;

  QFileDevice& Device() { return Scratch ? static_cast<QFileDevice&>(Work) : File; }
  bool OpenNew(const QString& path) {
    if (!Scratch) return File.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    for (int attempt = 0; attempt < 100; ++attempt) {
      Work.setFileName(path + QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                QLatin1Char('0')));
      if (Work.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return true;
      if (Work.error() != QFileDevice::OpenError || !QFileInfo::exists(Work.fileName())) break;
    }
    return false;
  }
  void Cancel() {
    if (!Scratch) {
      File.cancelWriting();
      return;
    }
    Work.close();
    Work.remove();
  }
};

TWholeFile::TWholeFile(const QString& path, TFileAccess access, TFileDurability durability)
    : m_impl(std::make_unique<TImpl>(path, durability == TFileDurability::Scratch)),
      m_path(path),
      m_access(access),
      m_durability(durability) {}

TWholeFile::~TWholeFile() {
  if (m_impl->Device().isOpen()) m_impl->Cancel();  // the new file goes, the earlier one stays
}

bool TWholeFile::fail(const QString& why) {
  if (m_impl->Error.isEmpty()) m_impl->Error = why.isEmpty() ? qt_error_string(EIO) : why;
  setErrorString(m_impl->Error);
  if (m_impl->Device().isOpen()) m_impl->Cancel();
  return false;
}

bool TWholeFile::Open() {
  // Unbuffered: each write reaches the system at once and a part it refuses is seen there;
  // buffered, the refused end would show only at the commit, which swaps the cut file in.
  if (!m_impl->OpenNew(m_path)) return fail(m_impl->Device().errorString());
  const int fd = m_impl->Device().handle();
  struct stat earlier {};
  if (::stat(QFile::encodeName(m_path).constData(), &earlier) == 0) {
    // The new file replaces the earlier one under its owner: a writer that may not give it (not
    // root, not in the group) makes it its own, as any editor does, so a refusal stops nothing.
    if (earlier.st_uid != ::geteuid() || earlier.st_gid != ::getegid()) {
      const bool given = ::fchown(fd, earlier.st_uid, earlier.st_gid) == 0 ||
                         ::fchown(fd, static_cast<uid_t>(-1), earlier.st_gid) == 0;
      static_cast<void>(given);
    }
    if (::fchmod(fd, earlier.st_mode & 07777) != 0) return fail(qt_error_string(errno));
  } else if (m_access == TFileAccess::OwnerOnly && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    return fail(qt_error_string(errno));
  }
  return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 TWholeFile::readData(char*, qint64) { return -1; }

bool TWholeFile::seek(qint64 pos) {
  QFileDevice& file = m_impl->Device();
  if (!m_impl->Error.isEmpty() || !file.isOpen()) return false;
  if (!file.seek(pos)) return fail(file.errorString());
  return QIODevice::seek(pos);
}

qint64 TWholeFile::writeData(const char* data, qint64 size) {
  m_offered += size;
  QFileDevice& file = m_impl->Device();
  if (!m_impl->Error.isEmpty() || !file.isOpen()) return -1;
  // A write the disk takes in part returns its count without an error; the rest, written again,
  // is refused with the cause.
  for (qint64 done = 0; done < size;) {
    errno = 0;
    const qint64 written = file.write(data + done, size - done);
    if (written <= 0) {
      const int cause = errno;
      QString why = file.errorString();
      if (why.isEmpty() || why == QLatin1String("Unknown error")) why = qt_error_string(cause ? cause : EIO);
      fail(why);
      return -1;
    }
    done += written;
  }
  return size;
}

bool TWholeFile::Commit(QString* why) {
  const auto failed = [&] {
    if (why) *why = m_impl->Error.isEmpty() ? qt_error_string(EIO) : m_impl->Error;
    QIODevice::close();
    return false;
  };
  QFileDevice& file = m_impl->Device();
  if (!m_impl->Error.isEmpty()) return failed();
  if (!file.isOpen()) {
    fail(file.errorString());
    return failed();
  }
  if (m_durability == TFileDurability::Scratch) {
    // Whole under its name, but only in the system's cache: nothing outlives the run that needs it.
    m_impl->Work.close();
    if (::rename(QFile::encodeName(m_impl->Work.fileName()).constData(), QFile::encodeName(m_path).constData()) != 0) {
      const int cause = errno;
      m_impl->Work.remove();
      fail(qt_error_string(cause));
      return failed();
    }
    QIODevice::close();
    return true;
  }
  // On the disk before it takes the name: a disk that reports a refused block only when the data
  // leave the cache (network and thin-provisioned disks) says so here, with the earlier file
  // still in place.
  if (::fsync(m_impl->File.handle()) != 0 && errno != EINVAL && errno != EROFS) {
    fail(qt_error_string(errno));
    return failed();
  }
  if (!m_impl->File.commit()) {
    fail(m_impl->File.errorString());
    return failed();
  }
  // The new name on the disk too, so that a crash soon after finds the new file, not none.
  SyncFolder(QFileInfo(m_path).absolutePath());
  QIODevice::close();
  return true;
}

void SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool WriteWholeFile(const QString& path, const QList<QByteArray>& parts, QString* why, TFileAccess access,
                    TFileDurability durability) {
  TWholeFile file(path, access, durability);
  if (file.Open())
    for (const QByteArray& part : parts)
      if (file.write(part) != part.size()) break;
  return file.Commit(why);
}

bool CopyWholeFile(const QString& source, const QString& target, QString* why) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    if (why) *why = source + QStringLiteral(": ") + in.errorString();
    return false;
  }
  TWholeFile out(target);
  if (out.Open()) {
    for (;;) {
      const QByteArray chunk = in.read(1 << 20);
      if (chunk.isEmpty()) {
        if (in.error() != QFileDevice::NoError) {
          if (why) *why = source + QStringLiteral(": ") + in.errorString();
          return false;  // `out` goes, the target stays as it was
        }
        break;
      }
      if (out.write(chunk) != chunk.size()) break;
    }
  }
  return out.Commit(why);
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
