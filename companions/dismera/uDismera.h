#pragma once
// Removal of the database server: the service is stopped through the service manager, the
// server's processes that remain are ended, then the first uninstaller found runs (the
// distribution's removal of the package, else a tarball installation's uninstall script) and
// is waited for. The commands are found on the search path.

#include <QString>
#include <QStringList>

namespace dismera {

// The installation found, in the order the uninstallers are tried.
enum class TInstallKind { None, Package, Tarball };

constexpr const char* ServerPackage = "firebird3.0-server";
constexpr const char* PackageUnit = "firebird3.0";
constexpr const char* TarballUnit = "firebird-superserver";
constexpr const char* DefaultTarballDir = "/opt/firebird";
constexpr const char* TarballUninstaller = "bin/FirebirdUninstall.sh";
// The server's own processes run under this account; the guardian is ended first, so that it
// does not start the server again.
constexpr const char* ServiceAccount = "firebird";
const QStringList& ServerProcessNames();  // "fbguard", "firebird"

// Bounded waits, in milliseconds.
constexpr int QueryTimeoutMs = 60000;
constexpr int StopTimeoutMs = 120000;
constexpr int TerminateWaitMs = 3000;
constexpr int KillWaitMs = 2000;
constexpr int RemovalTimeoutMs = 3600000;

TInstallKind FindInstallation(const QString& tarballDir);

// Ends the service account's processes of that name: SIGTERM, then SIGKILL for those still
// running after the wait. The number of processes that would not end.
int EndProcesses(const QString& name);

// The whole removal; the exit status.
int Remove(const QStringList& arguments);

}  // namespace dismera
