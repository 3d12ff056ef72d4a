#pragma once
// A benchmark's own data home: a temporary Firebird root, databases made from db/, a
// manager on temporary folders (never the user's working folder) and a main data
// module with the made databases open.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>

#include "app/uDataModule_Main.h"
#include "db/DbMake.h"

class TIBDatabase;

// The baseline of the load benchmarks: every row of the statement fetched through the client
// layer into a row of values, nothing more; returns the number of values read.
qint64 PlainFetch(TIBDatabase* database, const QString& sql);

// Runs each statement on the main module's user database, then commits.
void RunUserStatements(TDataModule_Main* main, const QStringList& statements);

class BenchHome {
 public:
  // False, with the reason on stderr, when the root or a database cannot be made.
  bool Make(std::initializer_list<qvdb::DatabaseKind> kinds);
  QString DatabasePath(qvdb::DatabaseKind kind) const;
  // Sets Manager and DataModule_Main; the made reference and user databases are open.
  TDataModule_Main* OpenMain();

 private:
  QTemporaryDir home_;
  bool user_ = false;
  std::unique_ptr<TDataModule_Main> main_;
};
