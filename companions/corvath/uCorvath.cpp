#include "companions/corvath/uCorvath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include "companions/uCompanion.h"
#include "platform/sys/System.h"

namespace corvath {

using companion::Log;
using companion::LogType;

namespace {

constexpr int kFirebirdPort = 3050;

// Lines with their own line ends.
QList<QByteArray> splitLines(const QByteArray& content) {
  QList<QByteArray> lines;
  qsizetype start = 0;
  while (start < content.size()) {
    const qsizetype end = content.indexOf('\n', start);
    const qsizetype next = end < 0 ? content.size() : end + 1;
    lines << content.mid(start, next - start);
    start = next;
  }
  return lines;
}

QByteArray withoutEnd(const QByteArray& line) {
  QByteArray text = line;
  if (text.endsWith('\n')) text.chop(1);
  if (text.endsWith('\r')) text.chop(1);
  return text;
}

// The alias a line defines, empty for comments, blanks, blocks and other settings.
QString aliasOf(const QByteArray& line) {
  const QByteArray text = withoutEnd(line).trimmed();
  if (text.isEmpty() || text.startsWith('#') || text.startsWith('{') || text.startsWith('}')) return QString();
  const qsizetype eq = text.indexOf('=');
  return eq <= 0 ? QString() : QString::fromUtf8(text.left(eq).trimmed());
}

int aliasIndex(const ibx::AliasList& aliases, const QString& name) {
  for (int i = 0; i < aliases.size(); ++i)
    if (name.compare(aliases[i].first, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QByteArray aliasLine(const QPair<QString, QString>& alias, const QByteArray& end) {
  return alias.first.toUtf8() + " = " + alias.second.toUtf8() + end;
}

bool writeWhole(const QString& file, const QByteArray& content, QString* error) {
  struct stat before {};
  const bool existed = ::stat(QFile::encodeName(file).constData(), &before) == 0;
  QSaveFile out(file);
  out.setDirectWriteFallback(true);  // a folder we may not write, holding a file we may
  if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
    *error = QStringLiteral("Cannot write %1: %2").arg(file, out.errorString());
    return false;
  }
  // The new file is the writer's; the server's own files stay the owner's they were.
  if (existed && ::geteuid() == 0 &&
      ::chown(QFile::encodeName(file).constData(), before.st_uid, before.st_gid) != 0)
    Log(QStringLiteral("Cannot give %1 back to its owner").arg(file), LogType::Warning);
  return true;
}

QString absoluteDir(const QString& dir) { return QDir::cleanPath(QDir(dir).absolutePath()) + QLatin1Char('/'); }

bool holdsLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

}  // namespace

QStringList DefaultServerDirs() { return {QStringLiteral("/etc/firebird/3.0"), QStringLiteral("/opt/firebird")}; }

QString ServerDir(const QStringList& arguments) {
  const QString given = arguments.value(1).trimmed();
  if (!given.isEmpty()) return given;
  const QString root = qEnvironmentVariable("FIREBIRD").trimmed();
  if (!root.isEmpty()) return root;
  for (const QString& dir : DefaultServerDirs())
    if (QFileInfo(dir).isDir()) return dir;
  return QString();
}

QByteArray MergeAliases(const QByteArray& content, const ibx::AliasList& aliases) {
  const QList<QByteArray> lines = splitLines(content);
  QByteArray end = "\n";
  for (const QByteArray& line : lines)
    if (line.endsWith("\r\n")) {
      end = "\r\n";
      break;
    }
  QList<bool> placed(aliases.size(), false);
  QByteArray out;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int index = aliasIndex(aliases, aliasOf(lines[i]));
    if (index < 0) {
      out += lines[i];
      continue;
    }
    if (!placed[index]) {
      placed[index] = true;
      // The line keeps its own end; a last line without one gets none either.
      const QByteArray& line = lines[i];
      const QByteArray own = line.endsWith("\r\n") ? QByteArray("\r\n") : line.endsWith('\n') ? QByteArray("\n") : QByteArray();
      out += aliasLine(aliases[index], own);
      continue;
    }
    // A duplicate goes, with the settings block that belongs to it.
    qsizetype j = i + 1;
    while (j < lines.size() && withoutEnd(lines[j]).trimmed().isEmpty()) ++j;
    if (j < lines.size() && withoutEnd(lines[j]).trimmed().startsWith('{')) {
      while (j < lines.size() && !withoutEnd(lines[j]).trimmed().endsWith('}')) ++j;
      i = j;
    }
  }
  for (int k = 0; k < aliases.size(); ++k) {
    if (placed[k]) continue;
    if (!out.isEmpty() && !out.endsWith('\n')) out += end;
    out += aliasLine(aliases[k], end);
  }
  return out;
}

bool WriteAliasFile(const QString& folder, const ibx::AliasList& aliases, QString* error) {
  if (!QFileInfo(folder).isDir()) {
    *error = QStringLiteral("The folder %1 does not exist").arg(folder);
    return false;
  }
  const QString file = QDir(folder).filePath(QStringLiteral("databases.conf"));
  QByteArray content;
  QFile in(file);
  if (in.exists()) {
    if (!in.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("Cannot read %1: %2").arg(file, in.errorString());
      return false;
    }
    content = in.readAll();
  }
  return writeWhole(file, MergeAliases(content, aliases), error);
}

bool TServerListen::LocalOnly() const {
  const QString a = BindAddress.toLower();
  return a == QLatin1String("localhost") || a == QLatin1String("localhost6") || a == QLatin1String("ip6-localhost") ||
         a == QLatin1String("ip6-loopback") || a == QLatin1String("::1") || a.startsWith(QLatin1String("127."));
}

TServerListen ReadServerListen(const QString& firebirdConf) {
  TServerListen listen;
  QFile file(firebirdConf);
  if (!file.open(QIODevice::ReadOnly)) return listen;
  for (const QByteArray& line : splitLines(file.readAll())) {
    QByteArray text = withoutEnd(line);
    const qsizetype hash = text.indexOf('#');
    if (hash >= 0) text.truncate(hash);
    const qsizetype eq = text.indexOf('=');
    if (eq <= 0) continue;
    const QString key = QString::fromUtf8(text.left(eq).trimmed());
    const QString value = QString::fromUtf8(text.mid(eq + 1).trimmed());
    if (key.compare(QLatin1String("RemoteBindAddress"), Qt::CaseInsensitive) == 0) {
      listen.BindAddress = value;
    } else if (key.compare(QLatin1String("RemoteServicePort"), Qt::CaseInsensitive) == 0) {
      bool ok = false;
      const int port = value.toInt(&ok);
      if (ok && port > 0) listen.Port = port;
    }
  }
  return listen;
}

QString HostLine(const QString& hostName, const TServerListen& listen) {
  if (hostName.isEmpty() || listen.Port == kFirebirdPort) return hostName;
  return hostName + QLatin1Char('/') + QString::number(listen.Port);
}

int Configure(const QStringList& arguments) {
  const QString given = arguments.value(0).trimmed();
  if (given.isEmpty()) {
    Log(QStringLiteral("Usage: corvath INSTALL_DIR [SERVER_DIR]: no installation folder given, nothing written"),
        LogType::Error);
    return companion::ExitUsage;
  }
  QString serverDir = ServerDir(arguments);
  if (holdsLineBreak(given) || holdsLineBreak(serverDir)) {
    Log(QStringLiteral("A folder name holds a line break, which would add lines to the alias files: nothing written"),
        LogType::Error);
    return companion::ExitUsage;
  }
  const QString install = absoluteDir(given);
  const ibx::AliasList aliases = ibx::ProgramAliases(install + QStringLiteral("Data/"));
  for (const auto& alias : aliases)
    if (!QFileInfo(alias.second).isFile())
      Log(QStringLiteral("The database %1 does not exist yet").arg(alias.second), LogType::Warning);

  QString error;
  auto writeAliases = [&](const QString& folder) {
    if (!WriteAliasFile(folder, aliases, &error)) {
      Log(error, LogType::Error);
      return false;
    }
    Log(QStringLiteral("Aliases %1 and %2 written to %3databases.conf").arg(aliases[0].first, aliases[1].first, folder));
    return true;
  };
  // The program's own Firebird root.
  if (!writeAliases(install + QStringLiteral("firebird/"))) return companion::ExitFailed;

  TServerListen listen;
  if (serverDir.isEmpty()) {
    Log(QStringLiteral("No Firebird server configuration folder (none given, FIREBIRD unset, none of %1): the host "
                       "file stays empty and the workstations use their own databases")
            .arg(DefaultServerDirs().join(QStringLiteral(", "))),
        LogType::Warning);
  } else {
    serverDir = absoluteDir(serverDir);
    if (!writeAliases(serverDir)) return companion::ExitFailed;
    const QString conf = serverDir + QStringLiteral("firebird.conf");
    listen = ReadServerListen(conf);
    if (listen.LocalOnly())
      Log(QStringLiteral("The database server listens only on the local address (RemoteBindAddress = %1 in %2): no "
                         "workstation can reach it. Clear RemoteBindAddress and restart the server to share the "
                         "databases.")
              .arg(listen.BindAddress, conf),
          LogType::Warning);
  }

  const QString hostFile = install + QStringLiteral("Inst/Corvath");
  if (!QFileInfo(install + QStringLiteral("Inst")).isDir()) {
    Log(QStringLiteral("Cannot write %1: the folder %2Inst does not exist").arg(hostFile, install), LogType::Error);
    return companion::ExitFailed;
  }
  QString line;
  if (!serverDir.isEmpty()) {
    const QString host = sys::HostName();
    if (host.isEmpty()) Log(QStringLiteral("The host name of this machine is unknown"), LogType::Warning);
    line = HostLine(host, listen);
  }
  if (!writeWhole(hostFile, line.toUtf8() + '\n', &error)) {
    Log(error, LogType::Error);
    return companion::ExitFailed;
  }
  Log(QStringLiteral("Host file %1 written: \"%2\"").arg(hostFile, line));
  return companion::ExitOk;
}

}  // namespace corvath
