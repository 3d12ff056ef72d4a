#include "platform/ibx/FbScript.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/sys/System.h"

#include "platform/ibx/IcuSearch.h"

namespace ibx {

namespace {
// Less room than this is a full disk: the engine writes its pages and lock files in larger pieces.
constexpr qint64 kFullDiskBytes = 1 << 20;

QByteArray quoted(const QString& text) {
  QString t = text;
  t.replace('\'', QStringLiteral("''"));
  return "'" + t.toUtf8() + "'";
}

// isql's environment: ours, and, as isql has no Qt to tell it, the installed ICU with the module
// that makes its engine take that ICU at once instead of searching the library path for some 470
// other versions, a fifth of a second or more of every isql run (IcuShortcutModule.cpp).
QProcessEnvironment isqlEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString icu = QString::fromStdString(LoadedIcuVersion());
  const QString shortcut = QStringLiteral(QV_ICU_SHORTCUT);
  if (icu.isEmpty() || !QFileInfo(shortcut).isFile()) return environment;
  environment.insert(QStringLiteral("QV_ICU_VERSION"), icu);
  const QString preload = environment.value(QStringLiteral("LD_PRELOAD"));
  environment.insert(QStringLiteral("LD_PRELOAD"), preload.isEmpty() ? shortcut : shortcut + u':' + preload);
  return environment;
}

bool runIsql(const QStringList& args, const QByteArray& sql, QString* error) {
  QTemporaryFile script;
  if (!script.open() || script.write(sql) != sql.size() || !script.flush()) {
    if (error) *error = QStringLiteral("Cannot write a temporary script");
    return false;
  }
  QProcess isql;
  isql.setProcessChannelMode(QProcess::MergedChannels);
  isql.setProcessEnvironment(isqlEnvironment());
  QStringList all = {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                     QStringLiteral("-i"), script.fileName()};
  all += args;
  isql.start(QStringLiteral(QV_ISQL), all);
  if (!isql.waitForStarted()) {
    if (error) *error = QStringLiteral("Cannot start %1").arg(QStringLiteral(QV_ISQL));
    return false;
  }
  isql.closeWriteChannel();
  isql.waitForFinished(-1);
  const QByteArray out = isql.readAll();
  if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 || out.contains("Statement failed")) {
    if (error) {
      *error = QString::fromUtf8(out).trimmed();
      // The engine of a crashed isql (a lock file it maps on a full disk ends it with SIGBUS)
      // says nothing.
      if (error->isEmpty())
        *error = isql.exitStatus() != QProcess::NormalExit
                     ? QStringLiteral("isql ended abnormally, without a message")
                     : QStringLiteral("isql ended with status %1, without a message").arg(isql.exitCode());
    }
    return false;
  }
  return true;
}

// Whether the disk of the folder is full: what the engine says when a write found no room, or
// almost no room left, where a page the engine could not write was refused.
bool diskFull(const QString& folder, const QString& engineText) {
  for (int cause : {ENOSPC, EDQUOT, EFBIG})
    if (engineText.contains(qt_error_string(cause), Qt::CaseInsensitive)) return true;
  struct statvfs disk {};
  if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0) return false;
  return qint64(disk.f_bavail) * qint64(disk.f_frsize) < kFullDiskBytes;
}

// The failure said with its cause when the disk of the database is full, or the disk of fullFolder
// (the engine's lock folder, which it found full); the engine's words follow.
void sayDiskFull(const QString& database, QString* error, const QString& fullFolder = {}) {
  if (!error) return;
  const QString folder = fullFolder.isEmpty() ? QFileInfo(database).absolutePath() : fullFolder;
  if (fullFolder.isEmpty() && !diskFull(folder, *error)) return;
  struct statvfs disk {};
  const qint64 free = ::statvfs(QFile::encodeName(folder).constData(), &disk) == 0
                          ? qint64(disk.f_bavail) * qint64(disk.f_frsize) / 1024
                          : 0;
  *error = QStringLiteral("The disk of %1 is full (%2 KB free): %3 could not be written. Free some space on it, or "
                          "choose a data home on another disk.\nThe database engine said: %4")
               .arg(folder)
               .arg(free)
               .arg(QFileInfo(database).fileName(), *error);
}
// One attachment through this process's embedded engine, opened and closed at once: the database
// parameters do the work. An attachment refused for want of room for the engine's lock files
// names their folder in *fullFolder.
bool attachOnce(const QString& dbFile, const QStringList& params, bool create, QString* error,
                QString* fullFolder) {
  try {
    TIBDatabase db;
    db.SetDatabaseName(dbFile);
    db.Params() = params;
    if (create)
      db.CreateDatabase();
    else
      db.Open();
    db.Close();
    return true;
  } catch (const EIBDiskFull& e) {
    if (error) *error = e.Message();
    *fullFolder = e.Folder();
    return false;
  } catch (const EDatabaseError& e) {
    if (error) *error = e.Message();
    return false;
  }
}

// The file's descriptor, held from just after its creation until it is on the disk: a write that
// the disk refuses only when it leaves the system's cache is reported to it, whichever process
// wrote.
struct FileHold {
  int fd = -1;
  ~FileHold() {
    if (fd >= 0) ::close(fd);
  }
};

// Forced writes back on in the header of a database filled without them, then every page and the
// folder's names on the disk.
bool makeDurable(const QString& dbFile, int fd, QString* error, QString* fullFolder) {
  if (!attachOnce(dbFile, {QStringLiteral("user_name=SYSDBA"), QStringLiteral("forced_writes=1")}, false, error,
                  fullFolder))
    return false;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    if (error) *error = QStringLiteral("Cannot put %1 on the disk: %2").arg(dbFile, qt_error_string(errno));
    return false;
  }
  sys::SyncFolder(QFileInfo(dbFile).absolutePath());
  return true;
}
}  // namespace

bool CreateDatabaseFromScripts(const QString& dbFile, const QStringList& scriptFiles, QString* error,
                               const QByteArray& last, TDatabaseDurability durability) {
  if (QFileInfo::exists(dbFile)) {
    if (error) *error = QStringLiteral("%1 exists already").arg(dbFile);
    return false;
  }
  QByteArray sql = "SET SQL DIALECT 3;\n";
  for (const QString& name : scriptFiles) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
      if (error) *error = QStringLiteral("Cannot read %1").arg(name);
      return false;
    }
    sql += "\n" + f.readAll() + "\nCOMMIT;\n";
  }
  if (!last.isEmpty()) sql += "\n" + last + "\nCOMMIT;\n";
  QString fullFolder;
  const auto failed = [&] {
    sayDiskFull(dbFile, error, fullFolder);  // before the cut file goes and gives its room back
    QFile::remove(dbFile);
    return false;
  };
  // Made empty here with forced writes off (the script tool cannot set them), then filled by the
  // script tool.
  if (!attachOnce(dbFile, {QStringLiteral("page_size=16384"), QStringLiteral("forced_writes=0")}, true, error,
                  &fullFolder))
    return failed();
  FileHold file;
  if (durability == TDatabaseDurability::Durable) {
    file.fd = ::open(QFile::encodeName(dbFile).constData(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
      if (error) *error = QStringLiteral("Cannot open %1: %2").arg(dbFile, qt_error_string(errno));
      return failed();
    }
  }
  // Named on the command line: the script tool's CONNECT takes shorter names than a path may be.
  if (!runIsql({dbFile}, sql, error)) return failed();
  if (durability == TDatabaseDurability::Durable && !makeDurable(dbFile, file.fd, error, &fullFolder))
    return failed();
  return true;
}

bool RunScript(const QString& database, const QByteArray& sql, QString* error) {
  if (runIsql({database}, sql + "\nCOMMIT;\n", error)) return true;
  sayDiskFull(database, error);
  return false;
}

bool RunScriptOnEach(const QStringList& databases, const QByteArray& sql, QString* error) {
  QByteArray all;
  for (const QString& database : databases) all += "CONNECT " + quoted(database) + ";\n" + sql + "\nCOMMIT;\n";
  return all.isEmpty() || runIsql({}, all, error);
}

}  // namespace ibx
