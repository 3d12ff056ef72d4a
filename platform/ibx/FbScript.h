#pragma once
// Creates databases and runs SQL scripts with Firebird's own script tool (isql),
// which understands SET TERM blocks; used by the database maker and the tests.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ibx {

// How a database made from scripts meets the disk. Both are filled with forced writes off (the
// engine then writes its pages without waiting for the disk at each one, thousands of waits).
enum class TDatabaseDurability {
  // A database that is kept: once filled, forced writes go back on in its header for all later
  // work in it, and the whole file and its folder are put on the disk before it is reported made.
  Durable,
  // A working copy that a crash may lose (a test's scratch database): forced writes stay off.
  Scratch,
};

// Creates dbFile (UTF8, dialect 3) and runs the scripts in order, then the SQL text `last`; a
// script that fails stops the run and the half-made file is removed. An existing file is an error.
// All in one run of the script tool: each start of the engine costs seconds on a busy machine.
bool CreateDatabaseFromScripts(const QString& dbFile, const QStringList& scriptFiles, QString* error = nullptr,
                               const QByteArray& last = {},
                               TDatabaseDurability durability = TDatabaseDurability::Durable);

// Runs SQL text against an existing database (a path, an alias or host:alias).
bool RunScript(const QString& database, const QByteArray& sql, QString* error = nullptr);

// Runs the same SQL text against each database in turn, in one run of the script tool (one
// start of the engine instead of one a database); false when any of them fails.
bool RunScriptOnEach(const QStringList& databases, const QByteArray& sql, QString* error = nullptr);

}  // namespace ibx
