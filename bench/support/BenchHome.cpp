/*
 * Builds a benchmark's databases and main data module under one temporary folder, and runs plain
 * SQL on a database. Make must succeed before OpenMain, which opens the files Make created. The
 * user_ flag carries over whether a User database exists, while Reference is opened in any case,
 * so the kinds given to Make must include it.
 */
#include "bench/support/BenchHome.h"

#include <QDir>
#include <QStringList>

#include <cstdio>

#include "app/uManager.h"
#include "platform/ibx/FbRoot.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"

qint64 PlainFetch(TIBDatabase* database, const QString& sql) {
  qint64 values = 0;
  TIBSQL q(database);
  q.SetSQL(sql);
  QVariantList row;
  for (q.ExecQuery(); !q.Eof(); q.Next()) {
    row.clear();
    for (int i = 0; i < q.FieldCount(); ++i) row << q.Fields(i).Value();
    // Counts values, not rows: 3 rows of 4 fields add up to 12.
    values += row.size();
  }
  q.Close();
  return values;
}

void RunUserStatements(TDataModule_Main* main, const QStringList& statements) {
  TIBSQL q(main->IBDatabase_User);
  q.SetParamCheck(false);
  for (const QString& sql : statements) {
    q.SetSQL(sql);
    q.ExecQuery();
    q.Close();
  }
  main->IBTransaction_User->Commit();
}

bool BenchHome::Make(std::initializer_list<qvdb::DatabaseKind> kinds) {
  QDir().mkpath(home_.path() + "/data");
  QString error;
  if (!ibx::MakeFirebirdRoot(home_.path() + "/fb", ibx::ProgramAliases(home_.path() + "/data/"), &error)) {
    std::fprintf(stderr, "Firebird root: %s\n", qPrintable(error));
    return false;
  }
  // Comes before the loop so that the databases are created with the new root in use.
  ibx::UseFirebirdRoot(home_.path() + "/fb");
  for (qvdb::DatabaseKind kind : kinds) {
    if (!qvdb::CreateDatabase(kind, DatabasePath(kind), &error)) {
      std::fprintf(stderr, "Database %s: %s\n", qPrintable(DatabasePath(kind)), qPrintable(error));
      return false;
    }
    // Set only once creation succeeded; OpenMain skips the user database otherwise.
    if (kind == qvdb::DatabaseKind::User) user_ = true;
  }
  return true;
}

QString BenchHome::DatabasePath(qvdb::DatabaseKind kind) const {
  return home_.path() + "/data/" + qvdb::FileName(kind);
}

TDataModule_Main* BenchHome::OpenMain() {
  QStringList folders;
  // The order matters: the folders go to TManager by position.
  for (const char* dir : {"exe", "cur", "temp", "docs", "data"}) {
    folders << home_.path() + "/" + dir;
    QDir().mkpath(folders.last());
  }
  Manager = new TManager({folders[0], folders[1], folders[2], folders[3], folders[4]});
  // main_ owns the module and DataModule_Main only borrows it, so that pointer is good no longer
  // than this BenchHome.
  main_ = std::make_unique<TDataModule_Main>(nullptr, false);
  DataModule_Main = main_.get();
  auto open = [](TIBDatabase* db, const QString& path) {
    db->SetDatabaseName(path);
    db->Params() = QStringList{"user_name=sysdba"};
    db->Open();
  };
  open(main_->IBDatabase_Reference, DatabasePath(qvdb::DatabaseKind::Reference));
  if (user_) open(main_->IBDatabase_User, DatabasePath(qvdb::DatabaseKind::User));
  return main_.get();
}
