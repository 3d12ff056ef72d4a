#pragma once
// Making the program's databases from the SQL scripts of db/: the reference database, the
// user database and the two exchange templates. The scripts of each database are listed, in
// the order they run, in a manifest file beside them (reference.list, user.list, ...).

#include <QString>
#include <QStringList>

namespace qvdb {

// The program's version text (four groups of six digits joined by "."), read from db/version.txt
// at build time; the current user schema and its template carry it in their 'version' row.
QString ProgramVersion();

// Version row of the older exchange format (template USER_EMPTY_10).
inline constexpr char kFormat10Version[] = "001000.000000.000000.000033";

enum class DatabaseKind {
  Reference,    // REFERENCE.GDB: the catalogue
  User,         // USER.GDB: the user schema with the links to users and projects
  UserEmpty,    // USER_EMPTY: exchange template of the current format
  UserEmpty10,  // USER_EMPTY_10: exchange template of the older format
};

// File name of the database in the data folder.
QString FileName(DatabaseKind kind);

// The folder holding the manifests and scripts (the source tree's db/ unless given).
QString ScriptDir();
void SetScriptDir(const QString& dir);

// The scripts of a database in their order, as absolute paths; false with a message when the
// manifest or a script it names is missing.
bool ManifestScripts(DatabaseKind kind, QStringList* scripts, QString* error = nullptr);

// A fingerprint of everything a database is made from (scripts, order, version row): when it
// changes, a database made earlier is out of date.
QByteArray SourceStamp(DatabaseKind kind, QString* error = nullptr);

// Makes a new database file at path (which must not exist) with its 'version' row for the
// user kinds, whole on the disk and with forced writes on when it returns true. On failure
// nothing is left at path.
bool CreateDatabase(DatabaseKind kind, const QString& path, QString* error = nullptr);

// Prepares a data home: <home>/firebird (the Firebird root whose aliases point into
// <home>/Data/) and in <home>/Data/ the reference database and the templates (made when absent
// or when their scripts changed since they were made) and the user database (made only when
// absent, never replaced). Uses the root for its own work. Each step done goes to *log.
bool MakeDataHome(const QString& home, QStringList* log = nullptr, QString* error = nullptr);

}  // namespace qvdb
