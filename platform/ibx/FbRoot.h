#pragma once
// A Firebird root folder of the program's own: its firebird.conf and databases.conf,
// with the plugins, character sets and messages linked from the installed Firebird.
// The client library reads the root from the FIREBIRD environment variable when it
// loads, so UseFirebirdRoot must run before LoadClientLibrary.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace ibx {

using AliasList = QList<QPair<QString, QString>>;  // alias, database file

// Makes or refreshes the root. Existing database files are never touched. False, with why,
// when an alias's file cannot be named in databases.conf (AliasPathProblem) or a file cannot
// be written.
bool MakeFirebirdRoot(const QString& rootDir, const AliasList& aliases, QString* error = nullptr);

// The aliases of the two databases in a data folder (ending with "/").
AliasList ProgramAliases(const QString& dataDir);

// Points the client library (and tools started from this process) at the root. The engine's
// lock and temporary folders go inside it (made, private to the user, when missing) unless the
// process has them already: the engine reads them once, so the first root keeps them.
// Every process that opens the same database files embedded must use the same lock folder.
void UseFirebirdRoot(const QString& rootDir);

// Why the database file cannot be named in a databases.conf line, in words for a log; empty when
// it can. The server expands "$(...)" in a value as one of its folder macros (also between
// quotation marks), a quotation mark would end or start a quoted value, and a backslash is a
// folder separator to it, quoted or not.
QString AliasPathProblem(const QString& file);

// The databases.conf line "ALIAS = file" with its line end; the file between quotation marks
// when it holds "#" (the start of a comment to the server otherwise) or a brace (a settings block,
// which makes the server refuse the line and every alias of the file).
QByteArray AliasLine(const QString& alias, const QString& file, const QByteArray& end = "\n");

// For each line of a databases.conf text: the alias it defines and the file it names (without
// the quotation marks around it), or two empty texts for comments, blanks, braces and the
// settings inside an alias's "{ ... }" block. A "#" between quotation marks is part of the value.
AliasList AliasLines(const QList<QByteArray>& lines);

// The database file an alias names in the databases.conf of the root the client library uses
// ($FIREBIRD); empty when the alias is not there.
QString AliasFile(const QString& alias);

// The embedded engine maps its lock tables and monitoring data from files in the lock folder
// ($FIREBIRD_LOCK), made sparse: the first touch of a page that the disk has no room for kills
// the process (SIGBUS) instead of failing a call. Gives every such file its whole size on the
// disk; false, with the folder in *fullFolder, when the disk has no room for them. A file system
// that cannot reserve space is left as it is.
bool ReserveEngineFiles(QString* fullFolder = nullptr);

// Whether a database name opens a local file through the embedded engine: a path or an alias,
// not "host:database" nor another provider's address.
bool IsEmbeddedName(const QString& databaseName);

QString LockDir(const QString& rootDir);        // <root>/lock
QString EngineTempDir(const QString& rootDir);  // <root>/tmp

}  // namespace ibx
