#pragma once
// Client-side configuration: the host name of Corvath's host file goes into the INI file that
// Quarvelon reads at start-up, as key DATABASE_HOST of section QUARVELON.

#include <QString>
#include <QStringList>

namespace pellion {

// The host file: "Corvath" in the folder of the running program file.
QString HostFileName();

// The INI file: the argument (a folder stands for its Quarvelon.ini; a name that does not exist
// must end in ".ini"), else the data home's. Empty, with why in *error, for a folder that does
// not exist.
QString IniFileName(const QStringList& arguments, QString* error = nullptr);

// The first line of the host file, without its line end and surrounding blanks (possibly
// empty: no server). False with the reason in *error when the file cannot be read, is empty
// or its first line has no line end (a file cut short).
bool ReadHostName(const QString& hostFile, QString* host, QString* error);

// Writes the host into the INI file, keeping its other sections and keys (the database
// password among them). False with the reason in *error.
[[nodiscard]] bool WriteDatabaseHost(const QString& iniFile, const QString& host, QString* error);

// The whole configuration; the exit status.
int Configure(const QStringList& arguments);

}  // namespace pellion
