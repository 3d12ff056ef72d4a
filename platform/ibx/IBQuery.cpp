#include "platform/ibx/IBQuery.h"

#include <QSet>

#include <firebird/Interface.h>

#include "platform/ibx/FbStatement.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"

namespace {

TFieldType fieldTypeOf(const ibx::ColumnInfo& c) {
  switch (c.sqlType) {
    case SQL_TEXT:
    case SQL_VARYING:
      return c.IsBinary() ? ftBlob : ftString;
    case SQL_SHORT:
      return c.scale < 0 ? ftBCD : ftSmallint;
    case SQL_LONG:
      return c.scale < 0 ? ftBCD : ftInteger;
    case SQL_INT64:
      return c.scale < 0 ? ftBCD : ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return ftFloat;
    case SQL_TYPE_DATE:
      return ftDate;
    case SQL_TYPE_TIME:
      return ftTime;
    case SQL_TIMESTAMP:
      return ftDateTime;
    case SQL_BOOLEAN:
      return ftBoolean;
    case SQL_BLOB:
      return c.subType == 1 ? ftMemo : ftBlob;
    default:
      return ftUnknown;
  }
}

int fieldSizeOf(const ibx::ColumnInfo& c) {
  if (c.sqlType == SQL_TEXT || c.sqlType == SQL_VARYING) return c.IsBinary() ? int(c.length) : c.CharLength();
  if (c.scale < 0) return -c.scale;
  return 0;
}

}  // namespace

// --- TIBUpdateSQL ----------------------------------------------------------

TIBUpdateSQL::TIBUpdateSQL() {
  for (int k = 0; k < 4; ++k) {
    stmts_[k] = std::make_unique<ibx::Statement>();
    sql_[k].OnChange = [this, k] { changed_[k] = true; };
  }
}

TIBUpdateSQL::~TIBUpdateSQL() {
  if (dataSet_) dataSet_->updateObject_ = nullptr;
}

void TIBUpdateSQL::SetTableStatements(const QString& table, const QStringList& columns, const QStringList& keys) {
  QStringList params, sets, where, whereNew;
  for (const QString& c : columns) {
    params << u':' + c;
    if (!keys.contains(c)) sets << c + QStringLiteral(" = :") + c;
  }
  for (const QString& k : keys) {
    where << k + QStringLiteral(" = :OLD_") + k;
    whereNew << k + QStringLiteral(" = :") + k;
  }
  const QString comma = QStringLiteral(", "), and_ = QStringLiteral(" AND ");
  InsertSQL().SetText(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(comma), params.join(comma)));
  ModifySQL().SetText(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(comma), where.join(and_)));
  DeleteSQL().SetText(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where.join(and_)));
  RefreshSQL().SetText(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns.join(comma), table, whereNew.join(and_)));
}

void TIBUpdateSQL::unprepare() {
  for (auto& s : stmts_) s->Unprepare();
}

// --- TIBQuery --------------------------------------------------------------

TIBQuery::TIBQuery(QObject* owner) : TDataSet(owner), stmt_(std::make_unique<ibx::Statement>()) {
  sql_.OnChange = [this] { sqlChanged(); };
  binding_.OnDatabaseClose = [this] { freeStatements(); };
  // A hard commit or rollback ends the cursor's transaction: the query closes.
  binding_.OnTransactionEnd = [this] { Close(); };
}

TIBQuery::~TIBQuery() {
  try {
    Close();
  } catch (...) {
  }
  masterLink_.SetDataSource(nullptr);
  if (updateObject_) updateObject_->dataSet_ = nullptr;
}

void TIBQuery::SetDatabase(TIBDatabase* database) {
  if (database == Database()) return;
  freeStatements();
  binding_.SetDatabase(database);
}

// Statements belong to the attachment: they are freed while it is still there.
void TIBQuery::freeStatements() {
  UnPrepare();
  if (updateObject_) updateObject_->unprepare();
}

void TIBQuery::SetTransaction(TIBTransaction* transaction) {
  Close();
  binding_.SetTransaction(transaction);
}

void TIBQuery::sqlChanged() {
  Close();
  stmt_->SetSQL(sql_.Text(), paramCheck_);
}

void TIBQuery::SetParamCheck(bool check) {
  if (check == paramCheck_) return;
  paramCheck_ = check;
  sqlChanged();
}

int TIBQuery::ParamCount() const { return int(stmt_->Params().size()); }

TIBXSQLVAR& TIBQuery::Params(int index) {
  if (index < 0 || index >= ParamCount())
    throw EIBClientError(QStringLiteral("Parameter index %1 out of range").arg(index));
  return *stmt_->Params()[size_t(index)];
}

TIBXSQLVAR& TIBQuery::ParamByName(const QString& name) {
  TIBXSQLVAR* p = stmt_->FindParam(name);
  if (!p) throw EIBClientError(QStringLiteral("Parameter \"%1\" not found").arg(name));
  return *p;
}

void TIBQuery::SetDataSource(TDataSource* source) {
  if (source && source->DataSet() == this)
    throw EIBClientError(QStringLiteral("A query cannot take its parameters from itself"));
  masterLink_.SetDataSource(source);
}

void TIBQuery::SetUpdateObject(TIBUpdateSQL* updateObject) {
  if (updateObject == updateObject_) return;
  if (updateObject_) updateObject_->dataSet_ = nullptr;
  if (updateObject && updateObject->dataSet_) updateObject->dataSet_->updateObject_ = nullptr;
  updateObject_ = updateObject;
  if (updateObject_) {
    updateObject_->dataSet_ = this;
    updateObject_->unprepare();
    updateObject_->changed_.fill(true);
  }
}

void TIBQuery::Prepare() {
  TIBTransaction* t = binding_.Ready();
  if (!stmt_->Prepared()) stmt_->Prepare(Database()->Attachment(), t->Handle());
}

void TIBQuery::UnPrepare() {
  Close();
  stmt_->Unprepare();
}

bool TIBQuery::Prepared() const { return stmt_->Prepared(); }

void TIBQuery::setMasterParams() {
  TDataSet* master = masterLink_.DataSet();
  if (!master || !master->Active()) return;
  for (const auto& p : stmt_->Params()) {
    if (TField* f = master->FindField(p->Name())) p->SetValue(f->Value());
  }
}

void TIBQuery::fetchAll() {
  // A stored '' is not null: the fields' empty-as-null rule is for what the user types,
  // not for what the database holds (else an unchanged post would write NULL).
  CreateFields();
  std::vector<TField*> textFields;
  for (TField* f : Fields()) {
    if (f->FieldKind() == fkData && (f->DataType() == ftString || f->DataType() == ftMemo) && f->EmptyAsNull()) {
      f->SetEmptyAsNull(false);
      textFields.push_back(f);
    }
  }
  auto restore = [&] {
    for (TField* f : textFields) f->SetEmptyAsNull(true);
  };
  try {
    QVariantList row(stmt_->Columns().size());
    while (stmt_->Fetch(row.data())) AddRecord(row);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TIBQuery::InternalOpen() {
  Prepare();
  if (!stmt_->IsSelect()) throw EIBClientError(QStringLiteral("The query has no result set; use ExecSQL"));
  TIBTransaction* t = Transaction();
  setMasterParams();
  stmt_->Open(t->Handle());
  binding_.Bind(t);
  FieldDefs().Clear();
  QSet<QString> used;
  for (const ibx::ColumnInfo& c : stmt_->Columns()) {
    // Two columns of the same name (expressions without alias) get distinct field names.
    QString name = c.name;
    for (int n = 1; used.contains(name.toUpper()); ++n) name = c.name + QLatin1Char('_') + QString::number(n);
    used.insert(name.toUpper());
    FieldDefs().Add(name, fieldTypeOf(c), fieldSizeOf(c), !c.nullable);
  }
  // The generator fills its field, so an empty key is not a missing value.
  if (generatorField_.IsComplete()) {
    const int i = FieldDefs().IndexOf(generatorField_.Field);
    if (i >= 0) FieldDefs().Items(i).Required = false;
    if (TField* f = FindField(generatorField_.Field)) f->SetRequired(false);
  }
  try {
    fetchAll();
  } catch (...) {
    stmt_->CloseCursor();
    throw;
  }
}

void TIBQuery::InternalClose() {
  stmt_->CloseCursor();
  binding_.Bind(nullptr);
}

void TIBQuery::InternalRefresh() {
  TIBTransaction* t = binding_.Ready();
  Prepare();
  setMasterParams();
  stmt_->Open(t->Handle());
  binding_.Bind(t);
  ClearRecords();
  fetchAll();
}

void TIBQuery::ExecSQL() {
  Close();
  TIBTransaction* t = binding_.Ready();
  Prepare();
  setMasterParams();
  if (stmt_->IsSelect()) {
    stmt_->Open(t->Handle());
    QVariantList row(stmt_->Columns().size());
    rowsAffected_ = stmt_->Fetch(row.data()) ? 1 : 0;
    stmt_->CloseCursor();
    return;
  }
  stmt_->Execute(t->Handle());
  rowsAffected_ = stmt_->RowsAffected();
}

bool TIBQuery::GetCanModify() const { return !ReadOnly() && updateObject_ != nullptr; }

void TIBQuery::masterChanged() {
  if (!Active() || refreshingFromMaster_) return;
  refreshingFromMaster_ = true;
  try {
    DisableControls();
    Close();
    Open();
    EnableControls();
  } catch (...) {
    EnableControls();
    refreshingFromMaster_ = false;
    throw;
  }
  refreshingFromMaster_ = false;
}

void TIBQuery::MasterLink::ActiveChanged() {
  if (Active()) query_->masterChanged();
}

void TIBQuery::MasterLink::CheckBrowseMode() {
  if (query_->Active()) query_->CheckBrowseMode();
}

void TIBQuery::MasterLink::RecordChanged(TField* field) {
  if (!field) query_->masterChanged();
}

void TIBQuery::InternalInitRecord() { applyGenerator(false); }

void TIBQuery::applyGenerator(bool onPost) {
  const TIBGeneratorField& g = generatorField_;
  if (!g.IsComplete() || g.ApplyEvent == gamOnServer) return;
  if (!onPost && g.ApplyEvent != gamOnNewRecord) return;
  TField* f = FindField(g.Field);
  if (!f) throw EIBClientError(QStringLiteral("Generator field \"%1\" not found").arg(g.Field));
  if (onPost && g.ApplyEvent == gamOnNewRecord && !f->IsNull()) return;
  f->SetValue(GenId(Database(), Transaction(), g.Generator, g.IncrementBy));
}

void TIBQuery::bindUpdateParams(ibx::Statement& stmt) {
  for (const auto& p : stmt.Params()) {
    const QString name = p->Name();
    if (name.startsWith(QLatin1String("OLD_"))) {
      if (TField* f = FindField(name.mid(4))) {
        p->SetValue(f->OldValue());
        continue;
      }
    }
    if (name.startsWith(QLatin1String("NEW_"))) {
      if (TField* f = FindField(name.mid(4))) {
        p->SetValue(f->Value());
        continue;
      }
    }
    TField* f = FindField(name);
    if (!f) throw EIBClientError(QStringLiteral("No field for parameter \"%1\"").arg(name));
    p->SetValue(f->Value());
  }
}

void TIBQuery::runUpdate(int kind, bool checkRows) {
  if (!updateObject_) throw EIBClientError(QStringLiteral("The query has no update object"));
  TIBStrings& text = updateObject_->sql_[kind];
  static const char* names[] = {"ModifySQL", "InsertSQL", "DeleteSQL", "RefreshSQL"};
  if (text.IsEmpty()) throw EIBClientError(QStringLiteral("The update object has no %1").arg(QLatin1String(names[kind])));
  ibx::Statement& stmt = *updateObject_->stmts_[kind];
  if (updateObject_->changed_[kind]) {
    stmt.SetSQL(text.Text(), true);
    updateObject_->changed_[kind] = false;
  }
  TIBTransaction* t = binding_.Ready();
  if (!stmt.Prepared()) stmt.Prepare(Database()->Attachment(), t->Handle());
  bindUpdateParams(stmt);
  if (stmt.IsSelect()) {
    // RefreshSQL: the posted row as the database holds it now.
    stmt.Open(t->Handle());
    QVariantList row(stmt.Columns().size());
    const bool found = stmt.Fetch(row.data());
    stmt.CloseCursor();
    if (!found) return;
    for (int i = 0; i < stmt.Columns().size(); ++i) {
      TField* f = FindField(stmt.Columns()[i].name);
      if (f && f->FieldKind() == fkData && !f->ReadOnly() && f->Value() != row[i]) f->SetValue(row[i]);
    }
    return;
  }
  stmt.Execute(t->Handle());
  // An update that finds no row would pass for a saved change.
  if (checkRows && (stmt.Type() == isc_info_sql_stmt_update || stmt.Type() == isc_info_sql_stmt_delete) &&
      stmt.RowsAffected() == 0)
    throw EIBClientError(QStringLiteral("Record not found or changed by another user"));
}

void TIBQuery::InternalPost(bool inserting) {
  if (inserting) applyGenerator(true);
  runUpdate(inserting ? TIBUpdateSQL::Insert : TIBUpdateSQL::Modify, true);
  if (updateObject_ && !updateObject_->sql_[TIBUpdateSQL::Refresh].IsEmpty()) runUpdate(TIBUpdateSQL::Refresh, false);
}

void TIBQuery::InternalDelete() { runUpdate(TIBUpdateSQL::Delete, true); }
