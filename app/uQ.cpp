#include "app/uQ.h"

#include <QDebug>
#include <QHash>

#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uSQLRewrite.h"
#include "app/uTextOr.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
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
} sqlOptimizerHolder;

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

QString errorTextInQ(const std::exception& e) {
  if (auto* db = dynamic_cast<const EDatabaseError*>(&e)) return db->Message();
  return QString::fromStdString(e.what());
}

TIBDatabase* userDatabase() { return DataModule_Main ? DataModule_Main->IBDatabase_User : nullptr; }
TIBDatabase* referenceDatabase() { return DataModule_Main ? DataModule_Main->IBDatabase_Reference : nullptr; }

// --- the IN sub-selects of a DELETE or UPDATE --------------------------------------------

// The engine's plan of a statement, one line per query, the statement's own last; empty when
// the statement does not prepare. A transaction started for it is ended.
QStringList planOf(TIBDatabase* db, const QString& sql, bool parameters = false) {
  TIBSQL q(db);
  q.SetParamCheck(parameters);
  q.SetSQL(sql);
  TIBTransaction* transaction = q.Transaction();
  const bool started = transaction && !transaction->InTransaction();
  QStringList lines;
  try {
    for (const QString& line : q.Plan().split(u'\n'))
      if (!line.trimmed().isEmpty()) lines << line.trimmed();
  } catch (const std::exception&) {
    // No plan to show: the caller shows the statement without one.
    lines.clear();
  }
  q.Unprepare();
  endStartedTransaction(transaction, started);
  return lines;
}

enum class TChoice { Invalid, AsWritten, Literals, LiteralsIfFew };

// Whether an active index of the table has the column as its first segment.
bool leadsAnIndex(TIBDatabase* db, const QString& table, const QString& column) {
  TIBSQL q(db);
  q.SetSQL(QStringLiteral(
      "SELECT FIRST 1 1 FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
      "WHERE I.RDB$RELATION_NAME = :T AND S.RDB$FIELD_NAME = :C AND S.RDB$FIELD_POSITION = 0 "
      "AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0"));
  TIBTransaction* transaction = q.Transaction();
  const bool started = transaction && !transaction->InTransaction();
  bool found = false;
  try {
    q.ParamByName(QStringLiteral("T")).SetAsString(table);
    q.ParamByName(QStringLiteral("C")).SetAsString(column);
    q.ExecQuery();
    found = !q.Eof();
    q.Close();
  } catch (const std::exception&) {
    // A column that cannot be looked up counts as missing, as the caller expects.
    found = false;
  }
  endStartedTransaction(transaction, started);
  return found;
}

// Which form runs faster. Firebird 3 evaluates "x IN (SELECT ...)" row by row of the target
// table, through an index of the sub-select's table when its key has one. Literals in place
// of the sub-select pay when the sub-select has no such index (each target row would run it
// whole), and when they reach the target rows through an index while being few beside the
// target's rows (a literal costs the engine some ten times a row of the scan); else the
// statement as written is faster (a literal list is compared value by value for every row).
TChoice chooseForm(TIBDatabase* db, const QString& sql, const sqlrewrite::TAnalysis& analysis) {
  const QStringList own = planOf(db, sql);
  if (own.isEmpty()) return TChoice::Invalid;
  if (!own.last().contains(QLatin1String("NATURAL"))) return TChoice::AsWritten;  // few target rows already
  // Whether an index answers the row-by-row question of each sub-select: an index led by the
  // key column of a one-table sub-select; for another sub-select, a plan inside the statement
  // that differs from its plan alone.
  for (const sqlrewrite::TInSubSelect& s : analysis.SubSelects) {
    const bool answered = s.KeyColumn.isEmpty() ? planOf(db, s.Text) != own.mid(0, own.size() - 1)
                                                : leadsAnIndex(db, s.KeyTable, s.KeyColumn);
    if (!answered) return TChoice::Literals;
  }
  const QStringList withLiterals = planOf(db, analysis.WithParameters, true);
  if (!withLiterals.isEmpty() && !withLiterals.last().contains(QLatin1String("NATURAL"))) return TChoice::LiteralsIfFew;
  return TChoice::AsWritten;
}

// Runs a query on its own connection's default transaction and ends a transaction it started.
template <typename Fn>
bool withQuery(TIBDatabase* db, const QString& sql, Fn&& fn, const QVariantMap& params = {}) {
  TQ q;
  q.SetDatabase(db);
  TIBTransaction* transaction = q.Transaction();
  const bool started = transaction && !transaction->InTransaction();
  bool ok = true;
  try {
    q.SQL().SetText(sql);
    bindParams(q, params);
    q.Open();
    fn(q);
    q.Close();
  } catch (const std::exception&) {
    // The caller takes false for a statement that did not run.
    ok = false;
  }
  endStartedTransaction(transaction, started);
  return ok;
}

// The sub-select's column with the server's own text of each value: the platform reads
// scaled numbers as doubles and times to the millisecond, the text keeps every digit.
bool exactLiterals(TIBDatabase* db, const QString& subSelect, QStringList* literals, int atMost = -1) {
  const QString first = atMost < 0 ? QString() : QStringLiteral("FIRST %1 ").arg(atMost);
  const QString sql = QStringLiteral("SELECT ") + first + QStringLiteral("QV_KEY, QV_KEY || '' FROM (") + subSelect +
                      QStringLiteral("\n) QV_SUB (QV_KEY)");
  return withQuery(db, sql, [&](TQ& q) {
    TField* value = q.Fields().Fields(0);
    TField* text = q.Fields().Fields(1);
    sqlrewrite::LiteralKind kind = sqlrewrite::LiteralKind::Text;
    switch (value->DataType()) {
      case ftSmallint:
      case ftInteger:
      case ftLargeint: kind = sqlrewrite::LiteralKind::Integer; break;
      case ftBCD: kind = sqlrewrite::LiteralKind::Scaled; break;
      case ftFloat: kind = sqlrewrite::LiteralKind::Double; break;
      case ftBoolean: kind = sqlrewrite::LiteralKind::Boolean; break;
      case ftDate: kind = sqlrewrite::LiteralKind::Date; break;
      case ftTime: kind = sqlrewrite::LiteralKind::Time; break;
      case ftDateTime: kind = sqlrewrite::LiteralKind::Timestamp; break;
      case ftBlob: kind = sqlrewrite::LiteralKind::Binary; break;
      default: break;
    }
    for (q.First(); !q.Eof(); q.Next())
      literals->append(value->IsNull() ? sqlrewrite::NullLiteral
                                       : sqlrewrite::ExactLiteral(kind, value->Value(), text->AsString()));
  });
}

// Whether the sub-select gives at least one value that is not null.
bool givesValue(TIBDatabase* db, const QString& subSelect, bool* value, const QVariantMap& params) {
  *value = false;
  return withQuery(
      db, QStringLiteral("SELECT FIRST 1 1 FROM (") + subSelect + QStringLiteral("\n) QV_SUB (QV_KEY) WHERE QV_KEY IS NOT NULL"),
      [&](TQ& q) { *value = !q.IsEmpty(); }, params);
}

// Statements with the same parameters bound, in the caller's transaction when one runs, else in
// one of their own: all of them or none. rows: what they touched together.
bool runInTransaction(TIBDatabase* db, const QStringList& statements, const QVariantMap& params, int& rows,
                      QString* error) {
  rows = -1;
  TQ q;
  q.SetDatabase(db);
  TIBTransaction* transaction = q.Transaction();
  bool own = false;
  try {
    own = !transaction->InTransaction();
    if (own) transaction->StartTransaction();
    int total = 0;
    for (const QString& statement : statements) {
      q.SQL().SetText(statement);
      bindParams(q, params);
      int n = -1;
      if (!q.ExecInTransaction(n)) {
        *error = q.LastError;
        if (own) transaction->Rollback();
        return false;
      }
      total += n;
    }
    if (own) transaction->Commit();
    rows = total;
    return true;
  } catch (const std::exception& e) {
    *error = errorTextInQ(e);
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

// A statement with parameters, as written with them bound.
bool runWithParams(TIBDatabase* db, const QString& sql, const QVariantMap& params, int& rows, QString* error) {
  return runInTransaction(db, {sql}, params, rows, error);
}

// The statement as written, with the outcome the literal form would have: when no sub-select
// gives a value and one of them must hold for every row, nothing is run (true, -1 rows).
bool runAsWritten(TIBDatabase* db, const QString& sql, const sqlrewrite::TAnalysis& analysis, int& rows,
                  QString* error, const QVariantMap& params = {}) {
  bool mustHold = false;
  for (const sqlrewrite::TInSubSelect& s : analysis.SubSelects) mustHold = mustHold || s.TopConjunct;
  if (mustHold) {
    bool anyValue = false;
    for (const sqlrewrite::TInSubSelect& s : analysis.SubSelects) {
      bool value = false;
      if (!givesValue(db, s.Text, &value, params)) {
        anyValue = true;  // the statement itself tells
        break;
      }
      if (value) {
        anyValue = true;
        break;
      }
    }
    if (!anyValue) return true;
  }
  return params.isEmpty() ? ExecuteSQL(sql, rows, db, error) : runWithParams(db, sql, params, rows, error);
}

// Literal lists longer than this run slower than the scan they save on any table.
constexpr int kFewLiterals = sqlrewrite::MaxInListValues;
// A literal costs the engine about as much as this many target rows read with an index probe.
constexpr int kRowsPerLiteral = 16;

// Whether the target table holds at least the given number of rows (reads no more).
bool holdsAtLeast(TIBDatabase* db, const QString& table, qint64 count) {
  if (table.isEmpty()) return false;
  qint64 found = 0;
  const bool ok = withQuery(db,
                            QStringLiteral("SELECT COUNT(*) FROM (SELECT FIRST %1 1 AS QV_ONE FROM ").arg(count) + table +
                                QStringLiteral(")"),
                            [&](TQ& q) { found = q.Fields().Fields(0)->AsLargeInt(); });
  return ok && found >= count;
}

bool runWithLiterals(TIBDatabase* db, const QString& sql, int& rows, QString* error,
                     const QHash<QString, QStringList>& fetched = QHash<QString, QStringList>()) {
  rows = -1;
  const auto runSubSelect = [db, &fetched](const QString& subSelect, QStringList* literals) {
    const auto it = fetched.constFind(subSelect);
    if (it != fetched.constEnd()) {
      *literals = *it;
      return true;
    }
    return exactLiterals(db, subSelect, literals);
  };
  const sqlrewrite::TRewrite plan = sqlrewrite::Rewrite(sql, runSubSelect);
  switch (plan.Result) {
    case sqlrewrite::TRewrite::Skip:
      return true;  // no row can match: nothing to delete or update
    case sqlrewrite::TRewrite::Failed:
      // A sub-select that cannot run alone (one naming the target's columns): the statement
      // as written, which prepared.
      return ExecuteSQL(sql, rows, db, error);
    case sqlrewrite::TRewrite::NotRewritten:
      *error = QStringLiteral("The statement could not be prepared: ") + sql;
      return false;
    case sqlrewrite::TRewrite::Run:
      break;
  }
  if (plan.Statements.size() == 1) return ExecuteSQL(plan.Statements.first(), rows, db, error);

  // A long key list split over several statements: all of them or none.
  return runInTransaction(db, plan.Statements, {}, rows, error);
}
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
  } catch (const std::exception& e) {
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
    // A lost connection or a full disk is no refused commit: it goes on to the handling that
    // says it once and ends the program.
    if (const auto* ib = dynamic_cast<const EIBError*>(&e); ib && (ib->IsConnectionLost() || ib->IsDiskFull())) throw;
    qWarning().noquote() << "A commit was refused and rolled back:" << e.what();
    return false;
  }
}

bool PostAndCommitOrSay(TIBQuery* query, bool retaining) {
  if (PostAndCommit(query, retaining)) return true;
  SayChangeNotSaved();
  return false;
}

void SayChangeNotSaved() {
  CoreServices().ShowError(TextOr("_MsgErr_Change_Not_Saved", "The database refused your last change: it was not saved."));
}

bool TSQLOptimizer::ExecSQL(const QString& sql, int& rows, TIBDatabase* database, TQ* query,
                            const QVariantMap& params) {
  rows = -1;
  LastError.clear();
  m_lastForm = TForm::None;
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
      LastError = errorTextInQ(e);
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

  const sqlrewrite::TAnalysis analysis = sqlrewrite::Analyze(sql);
  if (!params.isEmpty()) {
    // Bound values stay parameters: the statement as written.
    if (!analysis.SubSelects.isEmpty()) m_lastForm = TForm::AsWritten;
    return runAsWritten(db, sql, analysis, rows, &LastError, params);
  }
  if (analysis.SubSelects.isEmpty()) return ExecuteSQL(sql, rows, db, &LastError);
  switch (chooseForm(db, sql, analysis)) {
    case TChoice::Invalid:
      LastError = QStringLiteral("The statement could not be prepared: ") + sql;
      return false;
    case TChoice::AsWritten:
      m_lastForm = TSQLOptimizer::TForm::AsWritten;
      return runAsWritten(db, sql, analysis, rows, &LastError);
    case TChoice::Literals:
      break;
    case TChoice::LiteralsIfFew: {
      // The values of every sub-select, up to a few; then whether the target outnumbers them.
      QHash<QString, QStringList> fetched;
      qint64 count = 0;
      bool few = true;
      for (const sqlrewrite::TInSubSelect& s : analysis.SubSelects) {
        QStringList literals;
        if (!exactLiterals(db, s.Text, &literals, kFewLiterals + 1) || literals.size() > kFewLiterals) {
          few = false;
          break;
        }
        count += literals.size();
        fetched.insert(s.Text, literals);
      }
      if (few && holdsAtLeast(db, analysis.Target, kRowsPerLiteral * count + 1)) {
        m_lastForm = TSQLOptimizer::TForm::Literals;
        return runWithLiterals(db, sql, rows, &LastError, fetched);
      }
      m_lastForm = TSQLOptimizer::TForm::AsWritten;
      return runAsWritten(db, sql, analysis, rows, &LastError);
    }
  }
  m_lastForm = TSQLOptimizer::TForm::Literals;
  return runWithLiterals(db, sql, rows, &LastError);
}
