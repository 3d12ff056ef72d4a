#include "platform/ibx/FbRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys/System.h"

namespace ibx {

namespace {
bool writeFile(const QString& path, const QByteArray& content, QString* error) {
  QString why;
  if (sys::WriteWholeFile(path, {content}, &why)) return true;
  if (error) *error = QStringLiteral("Cannot write %1: %2").arg(path, why);
  return false;
}

bool linkInto(const QString& target, const QString& link, QString* error) {
  QFileInfo existing(link);
  if (existing.isSymLink() && existing.symLinkTarget() == target) return true;
  if (existing.exists() || existing.isSymLink()) QFile::remove(link);
  if (!QFile::link(target, link)) {
    if (error) *error = QStringLiteral("Cannot link %1 to %2").arg(link, target);
    return false;
  }
  return true;
}
}  // namespace

bool MakeFirebirdRoot(const QString& rootDir, const AliasList& aliases, QString* error) {
  const QString installed = QStringLiteral(QV_FIREBIRD_INSTALL_DIR);
  if (!QDir().mkpath(rootDir)) {
    if (error) *error = QStringLiteral("Cannot create %1").arg(rootDir);
    return false;
  }
  QDir root(rootDir);
  for (const char* name : {"plugins", "intl", "firebird.msg"}) {
    if (!linkInto(installed + '/' + QLatin1String(name), root.filePath(QLatin1String(name)), error))
      return false;
  }
  // Only the UDR engine is configured by the installation; the providers decide
  // between the embedded engine (bare alias) and a server (host:alias).
  QFile plugins(installed + QStringLiteral("/plugins.conf"));
  QByteArray pluginsConf = plugins.open(QIODevice::ReadOnly) ? plugins.readAll() : QByteArray();
  if (!writeFile(root.filePath("plugins.conf"), pluginsConf, error)) return false;

  // SuperClassic lets several processes of this machine open the same files embedded.
  const QByteArray conf =
      "Providers = Remote, Engine12, Loopback\n"
      "ServerMode = SuperClassic\n";
  if (!writeFile(root.filePath("firebird.conf"), conf, error)) return false;

  QByteArray dbConf;
  for (const auto& [alias, file] : aliases) {
    if (const QString problem = AliasPathProblem(file); !problem.isEmpty()) {
      if (error) *error = problem;
      return false;
    }
    dbConf += AliasLine(alias, file);
  }
  return writeFile(root.filePath("databases.conf"), dbConf, error);
}

AliasList ProgramAliases(const QString& dataDir) {
  return {{QStringLiteral("QUARVELON_REFERENCE"), dataDir + QStringLiteral("REFERENCE.GDB")},
          {QStringLiteral("QUARVELON_USER"), dataDir + QStringLiteral("USER.GDB")}};
}

QString AliasPathProblem(const QString& file) {
  if (file.contains(QLatin1String("$(")))
    return QStringLiteral("The database file %1 holds \"$(\", which the database server reads as one of its folder "
                          "macros: choose a folder without it")
        .arg(file);
  if (file.contains(QLatin1Char('"')))
    return QStringLiteral("The database file %1 holds a quotation mark, which the database server's configuration "
                          "cannot hold in a file name: choose a folder without it")
        .arg(file);
  if (file.contains(QLatin1Char('\\')))
    return QStringLiteral("The database file %1 holds a backslash, which the database server reads as a folder "
                          "separator: choose a folder without it")
        .arg(file);
  if (file.contains(QLatin1Char('\n')) || file.contains(QLatin1Char('\r')))
    return QStringLiteral("The database file %1 holds a line break, which would add lines to the alias file: choose a "
                          "folder without it")
        .arg(file);
  return QString();
}

QByteArray AliasLine(const QString& alias, const QString& file, const QByteArray& end) {
  const QByteArray path = file.toUtf8();
  // Unquoted, the server reads "#" as a comment and a brace as a settings block (a line it
  // refuses, and with it the whole file): between quotation marks they are the name's own.
  const bool quoted = path.contains('#') || path.contains('{') || path.contains('}');
  return alias.toUtf8() + " = " + (quoted ? '"' + path + '"' : path) + end;
}

AliasList AliasLines(const QList<QByteArray>& lines) {
  AliasList result;
  int depth = 0;  // lines inside an alias's "{ ... }" block are its settings
  for (const QByteArray& raw : lines) {
    // The text before the comment, and the first brace, both outside quotation marks.
    QByteArray line;
    qsizetype brace = -1;
    bool quoted = false;
    const int depthBefore = depth;
    for (const char c : raw) {
      if (c == '"') quoted = !quoted;
      else if (!quoted && c == '#') break;
      else if (!quoted && c == '{') {
        ++depth;
        if (brace < 0) brace = line.size();
      } else if (!quoted && c == '}') depth = qMax(0, depth - 1);
      line += c;
    }
    const qsizetype eq = line.indexOf('=');
    if (depthBefore > 0 || eq <= 0 || (brace >= 0 && brace < eq) || line.left(eq).contains('"')) {
      result.append(QPair<QString, QString>());
      continue;
    }
    QByteArray file = line.mid(eq + 1, brace > eq ? brace - eq - 1 : -1).trimmed();
    if (file.size() >= 2 && file.startsWith('"') && file.endsWith('"')) file = file.mid(1, file.size() - 2);
    result.append({QString::fromUtf8(line.left(eq).trimmed()), QString::fromUtf8(file)});
  }
  return result;
}

QString AliasFile(const QString& alias) {
  const QString root = qEnvironmentVariable("FIREBIRD");
  if (root.isEmpty() || alias.trimmed().isEmpty()) return QString();
  QFile conf(QDir(root).filePath(QStringLiteral("databases.conf")));
  if (!conf.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  const QByteArray content = conf.readAll();
  for (const auto& [name, file] : AliasLines(content.split('\n')))
    if (!name.isEmpty() && name.compare(alias.trimmed(), Qt::CaseInsensitive) == 0) return file;
  return QString();
}

bool ReserveEngineFiles(QString* fullFolder) {
  const QString folder = qEnvironmentVariable("FIREBIRD_LOCK");
  if (folder.isEmpty()) return true;
  const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo& file : files) {
    const int fd = ::open(QFile::encodeName(file.absoluteFilePath()).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;  // not the engine's to map here
    struct stat status {};
    int error = 0;
    // Only the holes get blocks: the bytes already there, which other processes may be using,
    // are left alone (fallocate never writes data, unlike its portable emulation).
    if (::fstat(fd, &status) == 0 && status.st_size > 0 && ::fallocate(fd, 0, 0, status.st_size) != 0) error = errno;
    ::close(fd);
    if (error == ENOSPC || error == EDQUOT) {
      if (fullFolder) *fullFolder = QDir(folder).absolutePath();
      return false;
    }
  }
  return true;
}

bool IsEmbeddedName(const QString& databaseName) {
  const QString name = databaseName.trimmed();
  return name.startsWith(QLatin1Char('/')) || !name.contains(QLatin1Char(':'));
}

QString LockDir(const QString& rootDir) { return QDir(rootDir).absolutePath() + QStringLiteral("/lock"); }

QString EngineTempDir(const QString& rootDir) { return QDir(rootDir).absolutePath() + QStringLiteral("/tmp"); }

void UseFirebirdRoot(const QString& rootDir) {
  // The engine's lock files and sort files go into folders of the root's owner: without them it
  // uses machine-wide folders that an ordinary user may not write, or that other users share.
  // The engine reads them once per process, so the first root decides them, also for the tools
  // this process starts: every engine that opens the same files must use the same lock folder.
  const struct {
    const char* variable;
    QString dir;
  } folders[] = {{"FIREBIRD_LOCK", LockDir(rootDir)}, {"FIREBIRD_TMP", EngineTempDir(rootDir)}};
  for (const auto& f : folders) {
    if (!qEnvironmentVariableIsEmpty(f.variable)) continue;
    QDir().mkpath(f.dir);
    QFile::setPermissions(f.dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(f.variable, f.dir.toLocal8Bit());
  }
  qputenv("FIREBIRD", QDir(rootDir).absolutePath().toLocal8Bit());
}

}  // namespace ibx
