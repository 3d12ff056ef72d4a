#include "app/uQ.h"

#include "app/uDataModule_Main.h"
#include "app/uSQLRewrite.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBTransactionScope.h"

TSQLOptimizer* SQLOptimizer = nullptr;

namespace {
// Created when the program loads and freed when it ends.
struct SQLOptimizerHolder {
  SQLOptimizerHolder() { SQLOptimizer = new TSQLOptimizer(); }
  ~SQLOptimizerHolder() {
    delete SQLOptimizer;
    SQLOptimizer = nullptr;
  }
} holder;

// Ends a transaction that a read started, so that the statements after it commit on their own.
void endStartedTransaction(TIBTransaction* transaction, bool started) {
  if (!started || !transaction || !transaction->InTransaction()) return;
  try {
    transaction->Commit();
  } catch (const std::exception&) {
    // nothing was written; the server ends it with the connection
  }
}

// Gives the statement's named parameters their values; names it does not use are skipped.
void bindParams(TIBQuery& query, const QVariantMap& params) {
  for (auto it = params.cbegin(); it != params.cend(); ++it)
    if (TIBXSQLVAR* param = query.FindParam(it.key())) param->SetValue(it.value());
}

QString errorText(const std::exception& e) {
  if (auto* db = dynamic_cast<const EDatabaseError*>(&e)) return db->Message();
  return QString::fromStdString(e.what());
}

TIBDatabase* userDatabase() { return DataModule_Main ? DataModule_Main->IBDatabase_User : nullptr; }
TIBDatabase* referenceDatabase() { return DataModule_Main ? DataModule_Main->IBDatabase_Reference : nullptr; }
}  // namespace

TQ::TQ(QObject* owner) : TIBQuery(owner) {}

bool TQ::ExecInOwnTransaction(int& rows) {
  rows = -1;
  TIBTransaction* transaction = Transaction();
  if (!transaction) throw EIBClientError(QStringLiteral("Query has no transaction"));
  // A transaction started here is ended here: kept open after a retaining commit, it
  // would hold every later statement uncommitted. One already running is only retained.
  TIBTransactionScope scope(transaction);
  try {
    ExecSQL();
    rows = int(RowsAffected());
    scope.Commit();
    return true;
  } catch (const std::exception& e) {
    rows = -1;
    LastError = QString::fromStdString(e.what());
    if (auto* db = dynamic_cast<const EDatabaseError*>(&e)) LastError = db->Message();
    scope.Rollback();
    return false;
  }
}

bool TQ::ExecInTransaction(int& rows) {
  rows = -1;
  try {
    ExecSQL();
    rows = int(RowsAffected());
    return true;
  } catch (const std::exception& e) {
    LastError = QString::fromStdString(e.what());
    if (auto* db = dynamic_cast<const EDatabaseError*>(&e)) LastError = db->Message();
    return false;
  }
}

bool TQ::ExecSQLText(const QString& sql, int& rows) {
  rows = -1;
  if (sql.isEmpty()) return true;
  // A text run as a whole has no parameters to bind: a ":" inside it is plain text.
  SetParamCheck(false);
  SQL().SetText(sql);
  TIBTransaction* transaction = Transaction();
  if (transaction && transaction->InTransaction()) return ExecInTransaction(rows);
  return ExecInOwnTransaction(rows);
}

TQ_User::TQ_User(QObject* owner) : TQ(owner) { SetDatabase(userDatabase()); }

TQ_Reference::TQ_Reference(QObject* owner) : TQ(owner) { SetDatabase(referenceDatabase()); }

TSQL_User::TSQL_User(QObject* owner) : TQ(owner) { SetDatabase(userDatabase()); }

bool ExecuteSQL(const QString& sql, int& rows, TIBDatabase* database, QString* error) {
  rows = -1;
  if (sql.isEmpty()) return true;
  try {
    TQ query;
    query.SetDatabase(database ? database : userDatabase());
    const bool ok = query.ExecSQLText(sql, rows);
    if (!ok && error) *error = query.LastError;
    return ok;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromStdString(e.what());
    rows = -1;
    return false;
  }
}

bool PostAndCommit(TIBQuery* query, bool retaining) {
  if (query->State() == dsEdit || query->State() == dsInsert) query->Post();
  TIBTransaction* transaction = query->Transaction();
  try {
    if (retaining)
      transaction->CommitRetaining();
    else
      transaction->Commit();
    return true;
  } catch (const std::exception&) {
    try {
      if (transaction->InTransaction()) {
        if (retaining)
          transaction->RollbackRetaining();
        else
          transaction->Rollback();
      }
    } catch (const std::exception&) {
      // the connection is gone; the server discards the work
    }
    return false;
  }
}

bool TSQLOptimizer::ExecSQL(const QString& sql, int& rows, TIBDatabase* database, TQ* query,
                            const QVariantMap& params) {
  rows = -1;
  LastError.clear();
  TIBDatabase* db = database ? database : userDatabase();
  const QList<sqlrewrite::Token> tokens = sqlrewrite::Tokenize(sql);
  const sqlrewrite::StatementKind kind = sqlrewrite::KindOf(tokens);

  if (kind == sqlrewrite::StatementKind::Select) {
    std::unique_ptr<TQ> own;
    TQ* q = query;
    if (!q) {
      own = std::make_unique<TQ>();
      own->SetDatabase(db);
      q = own.get();
    }
    TIBTransaction* transaction = q->Transaction();
    const bool started = transaction && !transaction->InTransaction();
    bool ok = true;
    try {
      q->Close();
      q->SQL().SetText(sql);
      bindParams(*q, params);
      q->Open();
      if (!q->IsEmpty()) rows = 1;
    } catch (const std::exception& e) {
      LastError = errorText(e);
      ok = false;
    }
    // A temporary query leaves no transaction behind; a given one stays open for its caller.
    if (own || !ok) {
      if (own) own->Close();
      endStartedTransaction(transaction, started);
    }
    return ok;
  }
  if (kind != sqlrewrite::StatementKind::Delete && kind != sqlrewrite::StatementKind::Update) return true;

  auto runSubSelect = [this, db, &params](const QString& subSelect, QVariantList* values) {
    TQ sub;
    sub.SetDatabase(db);
    TIBTransaction* transaction = sub.Transaction();
    const bool started = transaction && !transaction->InTransaction();
    bool ok = true;
    try {
      sub.SQL().SetText(subSelect);
      bindParams(sub, params);
      sub.Open();
      for (sub.First(); !sub.Eof(); sub.Next()) {
        TField* f = sub.Fields().Fields(0);
        values->append(f->IsNull() ? QVariant() : f->Value());
      }
      sub.Close();
    } catch (const std::exception& e) {
      LastError = errorText(e);
      ok = false;
    }
    endStartedTransaction(transaction, started);
    return ok;
  };
  const sqlrewrite::TRewrite plan = sqlrewrite::Rewrite(sql, runSubSelect);
  switch (plan.Result) {
    case sqlrewrite::TRewrite::Skip:
      return true;  // no row can match: nothing to delete or update
    case sqlrewrite::TRewrite::Failed:
    case sqlrewrite::TRewrite::NotRewritten:
      if (LastError.isEmpty()) LastError = QStringLiteral("The statement could not be prepared: ") + sql;
      return false;
    case sqlrewrite::TRewrite::Run:
      break;
  }
  if (plan.Statements.size() == 1 && params.isEmpty()) return ExecuteSQL(plan.Statements.first(), rows, db, &LastError);

  // A long key list split over several statements: all of them or none.
  TQ q;
  q.SetDatabase(db);
  TIBTransaction* transaction = q.Transaction();
  bool own = false;
  try {
    own = !transaction->InTransaction();
    if (own) transaction->StartTransaction();
    int total = 0;
    for (const QString& statement : plan.Statements) {
      int n = -1;
      q.SQL().SetText(statement);
      bindParams(q, params);
      if (!q.ExecInTransaction(n)) {
        LastError = q.LastError;
        if (own) transaction->Rollback();
        return false;
      }
      total += n;
    }
    if (own) transaction->Commit();
    rows = total;
    return true;
  } catch (const std::exception& e) {
    LastError = errorText(e);
    // A failed commit must not leave its transaction running under later statements.
    try {
      if (own && transaction->InTransaction()) transaction->Rollback();
    } catch (const std::exception&) {
      // the connection is gone; the server discards the work
    }
    rows = -1;
    return false;
  }
}
