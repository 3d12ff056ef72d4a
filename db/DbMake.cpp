#include "db/DbMake.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <iterator>

#include "platform/ibx/FbRoot.h"
#include "platform/ibx/FbScript.h"
#include "platform/sys/System.h"

namespace qvdb {

namespace {

QString& scriptDirOverride() {
  static QString dir;
  return dir;
}

void fail(QString* error, const QString& text) {
  if (error) *error = text;
}

QString manifestName(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::Reference: return QStringLiteral("reference.list");
    case DatabaseKind::User: return QStringLiteral("user.list");
    case DatabaseKind::UserEmpty: return QStringLiteral("user_empty.list");
    case DatabaseKind::UserEmpty10: return QStringLiteral("user_empty_10.list");
  }
  return {};
}

// The 'version' row a new database of the kind receives; empty for the reference database.
QString versionRow(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::Reference: return {};
    case DatabaseKind::UserEmpty10: return QString::fromLatin1(kFormat10Version);
    case DatabaseKind::User:
    case DatabaseKind::UserEmpty: return ProgramVersion();
  }
  return {};
}

bool writeFile(const QString& path, const QByteArray& content, QString* error) {
  QString why;
  if (sys::WriteWholeFile(path, {content}, &why)) return true;
  fail(error, QStringLiteral("Cannot write %1: %2").arg(path, why));
  return false;
}

// A stamp file holds the fingerprint of the scripts a database was made from and, once the
// engine has read the whole database, the file facts it had then (fileFacts).
struct Stamp {
  QByteArray source;
  QByteArray facts;
};

Stamp readStamp(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QList<QByteArray> lines = f.readAll().split('\n');
  return {lines.value(0).trimmed(), lines.value(1).trimmed()};
}

// What a database file shows without starting the engine: its size and its header page's page
// type, page size and on-disk structure version. Every opening rewrites other parts of the header,
// so those are left out. A file cut short, emptied or overwritten at its start shows other facts;
// then the engine reads it again.
QByteArray fileFacts(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray head = f.read(20);
  if (head.size() < 20 || head.at(0) != 1) return {};
  const auto u16 = [&](int at) { return quint16(quint8(head.at(at)) | quint8(head.at(at + 1)) << 8); };
  const quint16 pageSize = u16(16);
  if (pageSize == 0 || f.size() % pageSize != 0) return {};
  return QByteArray::number(f.size()) + ' ' + QByteArray::number(pageSize) + ' ' + QByteArray::number(u16(18));
}

bool writeStamp(const QString& path, const QByteArray& source, const QString& database, QString* error) {
  return writeFile(path, source + '\n' + fileFacts(database) + '\n', error);
}

// Whether the database opens and every page of its tables can be read: a file cut short or
// overwritten keeps its stamp but not its data.
const QByteArray& readableCheck() {
  static const QByteArray check =
      "SET TERM ^ ;\n"
      "EXECUTE BLOCK AS DECLARE N VARCHAR(63); DECLARE C BIGINT; BEGIN\n"
      "  FOR SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS\n"
      "      WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL INTO :N DO\n"
      "    EXECUTE STATEMENT 'SELECT COUNT(*) FROM \"' || REPLACE(N, '\"', '\"\"') || '\"' INTO :C;\n"
      "END^\n"
      "SET TERM ; ^\n";
  return check;
}

bool readable(const QString& path) { return ibx::RunScript(path, readableCheck()); }

}  // namespace

QString ProgramVersion() { return QStringLiteral(QV_PROGRAM_VERSION); }

QString FileName(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::Reference: return QStringLiteral("REFERENCE.GDB");
    case DatabaseKind::User: return QStringLiteral("USER.GDB");
    case DatabaseKind::UserEmpty: return QStringLiteral("USER_EMPTY");
    case DatabaseKind::UserEmpty10: return QStringLiteral("USER_EMPTY_10");
  }
  return {};
}

QString ScriptDir() {
  return scriptDirOverride().isEmpty() ? QStringLiteral(QV_DB_SOURCE_DIR) : scriptDirOverride();
}

void SetScriptDir(const QString& dir) { scriptDirOverride() = dir; }

bool ManifestScripts(DatabaseKind kind, QStringList* scripts, QString* error) {
  const QDir dir(ScriptDir());
  const QString manifest = dir.filePath(manifestName(kind));
  QFile f(manifest);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    fail(error, QStringLiteral("Cannot read the manifest %1").arg(manifest));
    return false;
  }
  QStringList result;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QString path = dir.filePath(line);
    if (!QFileInfo(path).isFile()) {
      fail(error, QStringLiteral("%1 names %2, which does not exist").arg(manifest, line));
      return false;
    }
    result << path;
  }
  if (result.isEmpty()) {
    fail(error, QStringLiteral("The manifest %1 names no script").arg(manifest));
    return false;
  }
  *scripts = result;
  return true;
}

QByteArray SourceStamp(DatabaseKind kind, QString* error) {
  QStringList scripts;
  if (!ManifestScripts(kind, &scripts, error)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(FileName(kind).toUtf8() + '\n' + versionRow(kind).toUtf8() + '\n');
  const QDir dir(ScriptDir());
  for (const QString& path : scripts) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      fail(error, QStringLiteral("Cannot read %1").arg(path));
      return {};
    }
    hash.addData(dir.relativeFilePath(path).toUtf8() + '\n');
    hash.addData(f.readAll());
  }
  return hash.result().toHex();
}

bool CreateDatabase(DatabaseKind kind, const QString& path, QString* error) {
  QStringList scripts;
  if (!ManifestScripts(kind, &scripts, error)) return false;
  // The version row comes in the same run of the script tool as the scripts.
  const QString version = versionRow(kind);
  QByteArray last;
  // Our own constant, not outside input: a literal is safe here.
  if (!version.isEmpty())
    last = "INSERT INTO PARAMETERS (PA_CODE, PA_SHORT_NAME) VALUES ('version', '" + version.toLatin1() + "');";
  return ibx::CreateDatabaseFromScripts(path, scripts, error, last);
}

bool MakeDataHome(const QString& home, QStringList* log, QString* error) {
  const QString dataDir = QDir(home).absoluteFilePath(QStringLiteral("Data")) + '/';
  const QString rootDir = QDir(home).absoluteFilePath(QStringLiteral("firebird"));
  // A home the server's alias file cannot name is refused before anything is made.
  for (const auto& alias : ibx::ProgramAliases(dataDir)) {
    if (const QString problem = ibx::AliasPathProblem(alias.second); !problem.isEmpty()) {
      fail(error, problem + QStringLiteral(" as the data home: nothing made"));
      return false;
    }
  }
  if (!QDir().mkpath(dataDir)) {
    fail(error, QStringLiteral("Cannot create %1").arg(dataDir));
    return false;
  }
  if (!ibx::MakeFirebirdRoot(rootDir, ibx::ProgramAliases(dataDir), error)) return false;
  ibx::UseFirebirdRoot(rootDir);

  // Catalogue and templates are the installation's own files: rebuilt when their scripts change
  // or when they can no longer be read.
  const DatabaseKind kinds[] = {DatabaseKind::Reference, DatabaseKind::UserEmpty, DatabaseKind::UserEmpty10};
  QByteArray stamps[std::size(kinds)];
  QStringList current, unchanged;
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    stamps[i] = SourceStamp(kinds[i], error);
    if (stamps[i].isEmpty()) return false;
    const QString target = dataDir + FileName(kinds[i]);
    const Stamp stamp = readStamp(dataDir + '.' + FileName(kinds[i]) + QStringLiteral(".stamp"));
    if (!QFileInfo::exists(target) || stamp.source != stamps[i]) continue;
    current << target;
    // Read whole by the engine before and unchanged since: the usual start, with no engine start.
    const QByteArray facts = fileFacts(target);
    if (!facts.isEmpty() && facts == stamp.facts) unchanged << target;
  }
  // The others that are up to date are read in one start of the engine; each is read alone only
  // when that fails, to find which.
  QStringList toRead = current;
  for (const QString& target : unchanged) toRead.removeOne(target);
  const bool allReadable = toRead.isEmpty() || ibx::RunScriptOnEach(toRead, readableCheck());
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    const DatabaseKind kind = kinds[i];
    const QString target = dataDir + FileName(kind);
    const QString stampFile = dataDir + '.' + FileName(kind) + QStringLiteral(".stamp");
    const QByteArray& stamp = stamps[i];
    if (unchanged.contains(target)) continue;
    if (current.contains(target)) {
      if (allReadable || readable(target)) {
        if (!writeStamp(stampFile, stamp, target, error)) return false;
        continue;
      }
      if (log) *log << QStringLiteral("damaged %1").arg(target);
    }
    const QString fresh = target + QStringLiteral(".new");
    QFile::remove(fresh);
    if (!CreateDatabase(kind, fresh, error)) return false;
    QFile::remove(stampFile);
    // rename() replaces the old file in one step; a program that has it open keeps its copy. The
    // new file is on the disk already; its name goes there too.
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(target).constData()) != 0) {
      QFile::remove(fresh);
      fail(error, QStringLiteral("Cannot replace %1").arg(target));
      return false;
    }
    sys::SyncFolder(dataDir);
    if (!writeStamp(stampFile, stamp, target, error)) return false;
    if (log) *log << QStringLiteral("made %1").arg(target);
  }

  // The user database holds the users' work: made once, never replaced.
  const QString user = dataDir + FileName(DatabaseKind::User);
  if (QFileInfo::exists(user)) {
    if (log) *log << QStringLiteral("kept %1").arg(user);
    return true;
  }
  const QString fresh = user + QStringLiteral(".new");
  QFile::remove(fresh);
  if (!CreateDatabase(DatabaseKind::User, fresh, error)) return false;
  // QFile::rename refuses an existing target, so a user database that appeared meanwhile stays.
  if (!QFile::rename(fresh, user)) {
    QFile::remove(fresh);
    fail(error, QStringLiteral("Cannot create %1").arg(user));
    return false;
  }
  sys::SyncFolder(dataDir);
  if (log) *log << QStringLiteral("made %1").arg(user);
  return true;
}

}  // namespace qvdb
