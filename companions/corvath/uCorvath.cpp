#include "companions/corvath/uCorvath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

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

int aliasIndex(const ibx::AliasList& aliases, const QString& name) {
  for (int i = 0; i < aliases.size(); ++i)
    if (name.compare(aliases[i].first, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QByteArray aliasLine(const QPair<QString, QString>& alias, const QByteArray& end) {
  return ibx::AliasLine(alias.first, alias.second, end);
}

// A file of the configuration: its new content and what it held before.
struct TConfigFile {
  QString Path;
  QByteArray Content;
  bool Existed = false;
  QByteArray Before;
  struct stat Owner {};
};

// The new file is the writer's; the server's own files stay the owner's they were.
void giveBack(const TConfigFile& file) {
  if (file.Existed && ::geteuid() == 0 &&
      ::chown(QFile::encodeName(file.Path).constData(), file.Owner.st_uid, file.Owner.st_gid) != 0)
    Log(QStringLiteral("Cannot give %1 back to its owner").arg(file.Path), LogType::Warning);
}

constexpr char kPendingMagic[] = "corvath-pending 1\n";

// The journal of a run: every file's path and new content, in one file written whole.
QByteArray pendingText(const std::vector<TConfigFile>& files) {
  QByteArray text = kPendingMagic;
  for (const TConfigFile& file : files) {
    const QByteArray path = QFile::encodeName(file.Path);
    text += QByteArray::number(path.size()) + ' ' + QByteArray::number(file.Content.size()) + '\n' + path + file.Content;
  }
  return text;
}

// The files of a journal; false when it is not one (cut short it cannot be: it is written whole).
bool readPending(const QByteArray& text, std::vector<TConfigFile>* files) {
  if (!text.startsWith(kPendingMagic)) return false;
  qsizetype at = qstrlen(kPendingMagic);
  while (at < text.size()) {
    const qsizetype end = text.indexOf('\n', at);
    if (end < 0) return false;
    const QList<QByteArray> sizes = text.mid(at, end - at).split(' ');
    bool pathOk = false, contentOk = false;
    const qsizetype pathSize = sizes.value(0).toLongLong(&pathOk);
    const qsizetype contentSize = sizes.value(1).toLongLong(&contentOk);
    at = end + 1;
    if (sizes.size() != 2 || !pathOk || !contentOk || pathSize <= 0 || contentSize < 0 ||
        at + pathSize + contentSize > text.size())
      return false;
    TConfigFile file;
    file.Path = QFile::decodeName(text.mid(at, pathSize));
    file.Content = text.mid(at + pathSize, contentSize);
    files->push_back(file);
    at += pathSize + contentSize;
  }
  return !files->empty();
}

// Writes the files as one step: each new file is written whole beside its name first, and only
// when all are on the disk do they take their names; should one of them still fail to, those
// already renamed get their earlier content back (or go, when they were new). With a journal
// (a path), the new contents are kept there, on the disk, before the first file takes its name
// and until the last has: a run ended between (kill -9, a power cut) leaves the journal, with
// which the next run completes the set first (CompletePendingFiles).
bool writeAllOrNone(std::vector<TConfigFile>& files, QString* error, const QString& journal = QString()) {
  std::vector<std::unique_ptr<sys::TWholeFile>> written;
  for (TConfigFile& file : files) {
    struct stat status {};
    file.Existed = ::stat(QFile::encodeName(file.Path).constData(), &status) == 0;
    file.Owner = status;
    auto out = std::make_unique<sys::TWholeFile>(file.Path);
    if (!out->Open() || out->write(file.Content) != file.Content.size()) {
      QString why;
      // A file whose write failed is never renamed: Commit only says why.
      if (!out->Commit(&why) && why.isEmpty()) why = out->errorString();
      *error = QStringLiteral("Cannot write %1: %2: nothing written").arg(file.Path, why);
      return false;  // the new files written so far go with `written`
    }
    written.push_back(std::move(out));
  }
  QString why;
  if (!journal.isEmpty() && !sys::WriteWholeFile(journal, {pendingText(files)}, &why)) {
    *error = QStringLiteral("Cannot write %1: %2: nothing written").arg(journal, why);
    return false;
  }
  const auto dropJournal = [&journal] {
    if (!journal.isEmpty() && !QFile::remove(journal))
      Log(QStringLiteral("Cannot remove %1: the next run writes its files again").arg(journal), LogType::Warning);
  };
  for (size_t i = 0; i < written.size(); ++i) {
    QString why;
    if (written[i]->Commit(&why)) continue;
    *error = QStringLiteral("Cannot write %1: %2").arg(files[i].Path, why);
    for (size_t j = 0; j < i; ++j) {
      const TConfigFile& done = files[j];
      QString undoWhy;
      const bool undone = done.Existed ? sys::WriteWholeFile(done.Path, {done.Before}, &undoWhy) : QFile::remove(done.Path);
      if (undone) giveBack(done);
      *error += undone ? QStringLiteral("; %1 is as it was").arg(done.Path)
                       : QStringLiteral("; %1 could not be put back: %2").arg(done.Path, undoWhy);
    }
    dropJournal();
    return false;
  }
  for (const TConfigFile& file : files) giveBack(file);
  dropJournal();
  return true;
}

bool writeWhole(const QString& file, const QByteArray& content, QString* error) {
  std::vector<TConfigFile> files(1);
  files.front().Path = file;
  files.front().Content = content;
  return writeAllOrNone(files, error);
}

QString absoluteDir(const QString& dir) { return QDir::cleanPath(QDir(dir).absolutePath()) + QLatin1Char('/'); }

bool holdsLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

}  // namespace

QString PendingFile(const QString& installDir) { return absoluteDir(installDir) + QStringLiteral("Inst/Corvath.pending"); }

bool CompletePendingFiles(const QString& installDir, QString* error) {
  const QString journal = PendingFile(installDir);
  QFile in(journal);
  if (!in.exists()) return true;
  if (!in.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("Cannot read %1: %2").arg(journal, in.errorString());
    return false;
  }
  std::vector<TConfigFile> files;
  if (!readPending(in.readAll(), &files)) {
    // Written whole or not at all, so never cut short: not one of ours.
    *error = QStringLiteral("%1 is not a configuration Corvath left: remove it by hand").arg(journal);
    return false;
  }
  in.close();
  for (TConfigFile& file : files) {
    QFile before(file.Path);
    if (before.open(QIODevice::ReadOnly)) file.Before = before.readAll();
  }
  if (!writeAllOrNone(files, error, journal)) return false;
  QStringList paths;
  for (const TConfigFile& file : files) paths << file.Path;
  Log(QStringLiteral("A configuration cut short by an earlier run is completed: %1").arg(paths.join(QStringLiteral(", "))),
      LogType::Warning);
  return true;
}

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
  // Lines inside another alias's "{ ... }" block are its settings, never an alias of ours.
  const ibx::AliasList defined = ibx::AliasLines(lines);
  QByteArray end = "\n";
  for (const QByteArray& line : lines)
    if (line.endsWith("\r\n")) {
      end = "\r\n";
      break;
    }
  QList<bool> placed(aliases.size(), false);
  QByteArray out;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int index = aliasIndex(aliases, defined[i].first);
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
    // A duplicate goes, with the settings block that belongs to it (to its closing brace).
    qsizetype j = i + 1;
    while (j < lines.size() && withoutEnd(lines[j]).trimmed().isEmpty()) ++j;
    if (j < lines.size() && withoutEnd(lines[j]).trimmed().startsWith('{')) {
      int depth = 0;
      for (; j < lines.size(); ++j) {
        for (const char c : withoutEnd(lines[j])) {
          if (c == '#') break;
          if (c == '{') ++depth;
          if (c == '}') --depth;
        }
        if (depth <= 0) break;
      }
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

bool MergedAliasFile(const QString& folder, const ibx::AliasList& aliases, QByteArray* content, QString* error) {
  if (!QFileInfo(folder).isDir()) {
    *error = QStringLiteral("The folder %1 does not exist").arg(folder);
    return false;
  }
  const QString file = QDir(folder).filePath(QStringLiteral("databases.conf"));
  QByteArray before;
  QFile in(file);
  if (in.exists()) {
    if (!in.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("Cannot read %1: %2").arg(file, in.errorString());
      return false;
    }
    before = in.readAll();
  }
  *content = MergeAliases(before, aliases);
  return true;
}

QString SysctlDir() {
  const QString given = qEnvironmentVariable("QUARVELON_SYSCTL_DIR");
  return given.isEmpty() ? QStringLiteral("/etc/sysctl.d") : given;
}

QByteArray KeepAliveConf(const TKeepAlive& keepAlive) {
  return QStringLiteral(
             "# Written by Corvath: the database server notices a workstation that vanished from the\n"
             "# network (and ends its attachment and its project lock) within %1 s instead of hours.\n"
             "net.ipv4.tcp_keepalive_time = %2\n"
             "net.ipv4.tcp_keepalive_intvl = %3\n"
             "net.ipv4.tcp_keepalive_probes = %4\n")
      .arg(keepAlive.Seconds())
      .arg(keepAlive.IdleSeconds)
      .arg(keepAlive.IntervalSeconds)
      .arg(keepAlive.Probes)
      .toUtf8();
}

bool ApplyKeepAlive(const TKeepAlive& keepAlive, QString* error) {
  const struct {
    const char* name;
    int value;
  } settings[] = {{"tcp_keepalive_time", keepAlive.IdleSeconds},
                  {"tcp_keepalive_intvl", keepAlive.IntervalSeconds},
                  {"tcp_keepalive_probes", keepAlive.Probes}};
  for (const auto& setting : settings) {
    QFile file(QStringLiteral("/proc/sys/net/ipv4/") + QLatin1String(setting.name));
    const QByteArray value = QByteArray::number(setting.value) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(value) != value.size()) {
      *error = QStringLiteral("Cannot set %1: %2").arg(file.fileName(), file.errorString());
      return false;
    }
  }
  return true;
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
  for (const auto& alias : aliases) {
    if (const QString problem = ibx::AliasPathProblem(alias.second); !problem.isEmpty()) {
      Log(problem + QStringLiteral(" as the installation folder: nothing written"), LogType::Error);
      return companion::ExitUsage;
    }
  }
  for (const auto& alias : aliases)
    if (!QFileInfo(alias.second).isFile())
      Log(QStringLiteral("The database %1 does not exist yet").arg(alias.second), LogType::Warning);

  QString error;
  const auto fail = [&error] {
    Log(error, LogType::Error);
    return companion::ExitFailed;
  };
  // The set an earlier run was ended in the middle of is made whole first, as it was meant.
  if (!CompletePendingFiles(install, &error)) {
    error += QStringLiteral(": nothing written");
    return fail();
  }

  // Everything is read and checked before anything is written: a run that fails leaves the
  // files as they were.
  const QString hostFile = install + QStringLiteral("Inst/Corvath");
  if (!QFileInfo(install + QStringLiteral("Inst")).isDir()) {
    error = QStringLiteral("Cannot write %1: the folder %2Inst does not exist: nothing written").arg(hostFile, install);
    return fail();
  }
  std::vector<TConfigFile> files;  // the alias files, then the host file
  QStringList folders{install + QStringLiteral("firebird/")};
  if (!serverDir.isEmpty()) {
    serverDir = absoluteDir(serverDir);
    folders << serverDir;
  }
  for (const QString& folder : folders) {
    QByteArray content;
    if (!MergedAliasFile(folder, aliases, &content, &error)) {
      error += QStringLiteral(": nothing written");
      return fail();
    }
    TConfigFile file;
    file.Path = folder + QStringLiteral("databases.conf");
    file.Content = content;
    QFile before(file.Path);
    if (before.open(QIODevice::ReadOnly)) file.Before = before.readAll();
    files.push_back(file);
  }

  TServerListen listen;
  if (serverDir.isEmpty()) {
    Log(QStringLiteral("No Firebird server configuration folder (none given, FIREBIRD unset, none of %1): the host "
                       "file stays empty and the workstations use their own databases")
            .arg(DefaultServerDirs().join(QStringLiteral(", "))),
        LogType::Warning);
  } else {
    const QString conf = serverDir + QStringLiteral("firebird.conf");
    listen = ReadServerListen(conf);
    if (listen.LocalOnly())
      Log(QStringLiteral("The database server listens only on the local address (RemoteBindAddress = %1 in %2): no "
                         "workstation can reach it. Clear RemoteBindAddress and restart the server to share the "
                         "databases.")
              .arg(listen.BindAddress, conf),
          LogType::Warning);
  }

  QString line;
  if (!serverDir.isEmpty()) {
    const QString host = sys::HostName();
    if (host.isEmpty()) Log(QStringLiteral("The host name of this machine is unknown"), LogType::Warning);
    line = HostLine(host, listen);
  }
  TConfigFile host;
  host.Path = hostFile;
  host.Content = line.toUtf8() + '\n';
  QFile before(hostFile);
  if (before.open(QIODevice::ReadOnly)) host.Before = before.readAll();
  files.push_back(host);

  // The alias files and the host file as one step: all of them are written, or none is.
  if (!writeAllOrNone(files, &error, PendingFile(install))) return fail();
  for (const QString& folder : folders)
    Log(QStringLiteral("Aliases %1 and %2 written to %3databases.conf").arg(aliases[0].first, aliases[1].first, folder));
  Log(QStringLiteral("Host file %1 written: \"%2\"").arg(hostFile, line));
  if (!serverDir.isEmpty()) WriteServerKeepAlive();
  return companion::ExitOk;
}

void WriteServerKeepAlive() {
  // The server keeps a vanished workstation's attachment, and with it its project lock, until
  // TCP gives the connection up: the server asks for keep-alive, whose timing is the system's
  // (two hours by default). A workstation that froze or lost its cable must not hold a
  // project that long. Without these settings the server still works, with the old wait.
  const QString dir = SysctlDir();
  const QString file = QDir(dir).filePath(QLatin1String(kKeepAliveFile));
  QString error;
  if (!QFileInfo(dir).isDir() || !writeWhole(file, KeepAliveConf(kServerKeepAlive), &error)) {
    Log(QStringLiteral("Cannot write %1 (%2): a workstation that vanishes from the network keeps its project "
                       "locked until the system's TCP keep-alive gives up")
            .arg(file, error.isEmpty() ? QStringLiteral("no such folder") : error),
        LogType::Warning);
    return;
  }
  Log(QStringLiteral("TCP keep-alive of the server written to %1: a vanished workstation is let go within %2 s")
          .arg(file)
          .arg(kServerKeepAlive.Seconds()));
  // The system reads the file when it starts; the running system takes it now. Only the
  // system's own folder is applied (another folder is an installer's or a test's).
  if (qEnvironmentVariableIsSet("QUARVELON_SYSCTL_DIR")) return;
  if (!ApplyKeepAlive(kServerKeepAlive, &error))
    Log(error + QStringLiteral(": the settings take effect when the system next starts"), LogType::Warning);
}

}  // namespace corvath
