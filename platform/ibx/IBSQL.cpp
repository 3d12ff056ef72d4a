#include "platform/ibx/IBSQL.h"

#include <QRegularExpression>

#include "platform/ibx/FbStatement.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"

TIBSQL::TIBSQL(TIBDatabase* database) : stmt_(std::make_unique<ibx::Statement>()) {
  sql_.OnChange = [this] { sqlChanged(); };
  binding_.OnDatabaseClose = [this] {
    // Statements belong to the attachment: free them while it is still there.
    open_ = false;
    eof_ = true;
    stmt_->Unprepare();
  };
  binding_.OnTransactionEnd = [this] { Close(); };
  SetDatabase(database);
}

TIBSQL::~TIBSQL() = default;

void TIBSQL::SetDatabase(TIBDatabase* database) {
  if (database == Database()) return;
  Unprepare();
  binding_.SetDatabase(database);
}

void TIBSQL::SetTransaction(TIBTransaction* transaction) {
  Close();
  binding_.SetTransaction(transaction);
}

void TIBSQL::sqlChanged() {
  Close();
  stmt_->SetSQL(sql_.Text(), paramCheck_);
  fields_.clear();
}

void TIBSQL::SetParamCheck(bool check) {
  if (check == paramCheck_) return;
  paramCheck_ = check;
  sqlChanged();
}

int TIBSQL::ParamCount() const { return int(stmt_->Params().size()); }

TIBXSQLVAR& TIBSQL::Params(int index) {
  if (index < 0 || index >= ParamCount())
    throw EIBClientError(QStringLiteral("Parameter index %1 out of range").arg(index));
  return *stmt_->Params()[size_t(index)];
}

TIBXSQLVAR& TIBSQL::ParamByName(const QString& name) {
  TIBXSQLVAR* p = stmt_->FindParam(name);
  if (!p) throw EIBClientError(QStringLiteral("Parameter \"%1\" not found").arg(name));
  return *p;
}

void TIBSQL::Prepare() {
  if (stmt_->Prepared()) return;
  TIBTransaction* t = binding_.Ready();
  stmt_->Prepare(Database()->Attachment(), t->Handle());
  fields_.clear();
  for (const ibx::ColumnInfo& c : stmt_->Columns()) fields_.emplace_back(c.name);
}

bool TIBSQL::Prepared() const { return stmt_->Prepared(); }

void TIBSQL::Unprepare() {
  Close();
  stmt_->Unprepare();
}

void TIBSQL::fillFields(const QList<QVariant>& row) {
  for (size_t i = 0; i < fields_.size() && i < size_t(row.size()); ++i) fields_[i].SetValue(row[qsizetype(i)]);
}

void TIBSQL::ExecQuery() {
  Close();
  TIBTransaction* t = binding_.Ready();
  Prepare();
  rowsAffected_ = -1;
  if (stmt_->IsSelect()) {
    stmt_->Open(t->Handle());
    binding_.Bind(t);
    open_ = true;
    eof_ = false;
    Next();
  } else {
    QList<QVariant> row;
    stmt_->Execute(t->Handle(), &row);
    fillFields(row);
    rowsAffected_ = stmt_->RowsAffected();
  }
}

bool TIBSQL::Next() {
  if (!open_ || eof_) return false;
  row_.resize(qsizetype(fields_.size()));
  if (stmt_->Fetch(row_.data())) {
    fillFields(row_);
    return true;
  }
  eof_ = true;
  for (auto& f : fields_) f.Clear();
  return false;
}

void TIBSQL::Close() {
  if (open_) stmt_->CloseCursor();
  open_ = false;
  eof_ = true;
  binding_.Bind(nullptr);
}

TIBXSQLVAR& TIBSQL::Fields(int index) {
  if (index < 0 || index >= FieldCount())
    throw EIBClientError(QStringLiteral("Field index %1 out of range").arg(index));
  return fields_[size_t(index)];
}

TIBXSQLVAR* TIBSQL::FindField(const QString& name) {
  for (auto& f : fields_) {
    if (f.Name().compare(name, Qt::CaseInsensitive) == 0) return &f;
  }
  return nullptr;
}

TIBXSQLVAR& TIBSQL::FieldByName(const QString& name) {
  TIBXSQLVAR* f = FindField(name);
  if (!f) throw EIBClientError(QStringLiteral("Field \"%1\" not found").arg(name));
  return *f;
}

qint64 GenId(TIBDatabase* database, TIBTransaction* transaction, const QString& generator, qint64 increment) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
  if (!plain.match(generator).hasMatch())
    throw EIBClientError(QStringLiteral("\"%1\" is not a generator name").arg(generator));
  TIBSQL q(database);
  if (transaction) q.SetTransaction(transaction);
  q.SetSQL(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(generator.toUpper()).arg(increment));
  q.ExecQuery();
  return q.Fields(0).AsInt64();
}
