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

// Merges the aliases into folder + "databases.conf", replacing the file in one step (its
// permissions and owner kept). False with the reason in *error.
bool WriteAliasFile(const QString& folder, const ibx::AliasList& aliases, QString* error);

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

// The whole configuration; the exit status.
int Configure(const QStringList& arguments);

}  // namespace corvath
