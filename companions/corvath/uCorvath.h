#pragma once
// Server-side configuration: the two database aliases in the server's databases.conf and in
// the program's own Firebird root, and the host file that Pellion copies to the workstations.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/ibx/FbRoot.h"

namespace corvath {

// The server's configuration folders tried when none is given, in this order: the
// distribution package's, then an installation from the project's tarball.
QStringList DefaultServerDirs();

// The folder of the server to configure: the second argument, else $FIREBIRD, else the first
// of DefaultServerDirs that exists; empty when there is none.
QString ServerDir(const QStringList& arguments);

// The alias file's text with the lines of these aliases replaced in place (their settings
// block stays theirs), later duplicates removed with their block, and missing aliases
// appended. Every other line is kept as it is, line ends included.
QByteArray MergeAliases(const QByteArray& content, const ibx::AliasList& aliases);

// The new text of folder + "databases.conf" with the aliases merged in. False with the reason
// in *error when the folder is missing or the file cannot be read.
bool MergedAliasFile(const QString& folder, const ibx::AliasList& aliases, QByteArray* content, QString* error);

// TCP keep-alive of the server's machine: how soon the server lets go of a workstation that
// vanished from the network (its attachment ends, its transactions roll back, its project
// lock goes). A connection idle for IdleSeconds is probed every IntervalSeconds; after Probes
// unanswered probes it is closed.
struct TKeepAlive {
  int IdleSeconds;
  int IntervalSeconds;
  int Probes;
  int Seconds() const { return IdleSeconds + IntervalSeconds * Probes; }
};
constexpr TKeepAlive kServerKeepAlive{60, 10, 6};
// The settings file, in the system's folder of kernel settings.
constexpr char kKeepAliveFile[] = "60-quarvelon-firebird.conf";
// $QUARVELON_SYSCTL_DIR, else /etc/sysctl.d.
QString SysctlDir();
QByteArray KeepAliveConf(const TKeepAlive& keepAlive);
// Sets the running system's keep-alive (of the process's network namespace). False with the
// reason in *error.
bool ApplyKeepAlive(const TKeepAlive& keepAlive, QString* error);
// Writes kServerKeepAlive into SysctlDir() and, when that is the system's folder, applies it;
// a failure is a warning (the server works, with the system's wait).
void WriteServerKeepAlive();

// Where the server listens, from its firebird.conf (defaults when absent).
struct TServerListen {
  QString BindAddress;  // empty: every address
  int Port = 3050;
  bool LocalOnly() const;
};
TServerListen ReadServerListen(const QString& firebirdConf);

// The line of the host file: the host name, with "/port" when the server listens on another
// port than Firebird's usual one (the form a connection string takes).
QString HostLine(const QString& hostName, const TServerListen& listen);

// The journal of a run's files in the installation: their new contents, kept from before the
// first of them takes its name until the last has.
QString PendingFile(const QString& installDir);
// A run ended between its files (kill -9, a power cut) left its journal: the files are written
// from it as one step and it goes. True when there was none or it is done; false with why.
bool CompletePendingFiles(const QString& installDir, QString* error);

// The whole configuration; the exit status.
int Configure(const QStringList& arguments);

}  // namespace corvath
