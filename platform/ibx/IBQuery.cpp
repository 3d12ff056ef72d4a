/*
 * Runs a SELECT into an in-memory dataset and writes edited records back through the statements of
 * an attached update object. Opening prepares the statement, copies matching master values into
 * its parameters, opens the cursor, defines the fields and loads the rows. Posting draws a
 * generator key if one is due, binds the record's old and new values by parameter name, executes,
 * and may read the row back. Query and update object point at each other, and each clears the
 * other's pointer when it goes. Prepared statements depend on the attachment, so they are freed
 * before the database changes or closes.
 */
#include "platform/ibx/IBQuery.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <firebird/Interface.h>

#include "platform/ibx/internal/FbStatement.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"

namespace {

// Integer columns with a negative scale hold decimals, so they become ftBCD: a SQL_LONG with scale
// -2 stores 12.34 as 1234. Text columns with binary content are treated as blobs.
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

// The size means characters for text, bytes for binary text and decimal places for scaled numbers
// (scale -2 gives 2). Other columns get 0.
int fieldSizeOf(const ibx::ColumnInfo& c) {
  if (c.sqlType == SQL_TEXT || c.sqlType == SQL_VARYING) return c.IsBinary() ? int(c.length) : c.CharLength();
  if (c.scale < 0) return -c.scale;
  return 0;
}

}  // namespace

// --- TIBUpdateSQL ----------------------------------------------------------

TIBUpdateSQL::TIBUpdateSQL() {
  for (int k = 0; k < 4; ++k) {
    m_stmts[k] = std::make_unique<ibx::Statement>();
    // A new text only sets a flag; runUpdate hands it to the statement at the next use. The
    // handler captures this, so the object must stay at its address.
    m_sql[k].OnChange = [this, k] { m_changed[k] = true; };
  }
}

TIBUpdateSQL::~TIBUpdateSQL() {
  if (m_dataSet) m_dataSet->m_updateObject = nullptr;
}

// For table T with columns ID and NAME and key ID, modify becomes "UPDATE T SET NAME = :NAME WHERE
// ID = :OLD_ID" and refresh "SELECT ID, NAME FROM T WHERE ID = :ID". Keys are compared
// case-sensitively, so spell them as in the column list. Names go into the SQL unquoted.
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
  const QString comma = QStringLiteral(", "), andText = QStringLiteral(" AND ");
  InsertSQL().SetText(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(comma), params.join(comma)));
  ModifySQL().SetText(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(comma), where.join(andText)));
  DeleteSQL().SetText(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where.join(andText)));
  RefreshSQL().SetText(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns.join(comma), table, whereNew.join(andText)));
}

void TIBUpdateSQL::unprepare() {
  // The texts and change flags stay, so runUpdate can prepare the same statements again.
  for (auto& s : m_stmts) s->Unprepare();
}

// --- TIBQuery --------------------------------------------------------------

TIBQuery::TIBQuery(QObject* owner) : TDataSet(owner), m_stmt(std::make_unique<ibx::Statement>()) {
  m_sql.OnChange = [this] { sqlChanged(); };
  m_binding.OnDatabaseClose = [this] { freeStatements(); };
  // A hard commit or rollback ends the cursor's transaction: the query closes.
  m_binding.OnTransactionEnd = [this] { Close(); };
}

TIBQuery::~TIBQuery() {
  try {
    // Close has to run here: once this destructor has finished, virtual calls no longer reach this
    // class's InternalClose.
    Close();
  } catch (...) {
    // A destructor may not raise; the cursor goes with the statement.
  }
  m_masterLink.SetDataSource(nullptr);
  if (m_updateObject) m_updateObject->m_dataSet = nullptr;
}

void TIBQuery::SetDatabase(TIBDatabase* database) {
  if (database == Database()) return;
  // Must come before the binding switches, while the old attachment is still the current one.
  freeStatements();
  m_binding.SetDatabase(database);
}

// Statements belong to the attachment: they are freed while it is still there.
void TIBQuery::freeStatements() {
  UnPrepare();
  // The update statements were prepared on the same attachment as the query's own.
  if (m_updateObject) m_updateObject->unprepare();
}

void TIBQuery::SetTransaction(TIBTransaction* transaction) {
  // Only the cursor is given up. The statement stays prepared and receives the new transaction's
  // handle at the next open.
  Close();
  m_binding.SetTransaction(transaction);
}

void TIBQuery::sqlChanged() {
  Close();
  m_stmt->SetSQL(m_sql.Text(), m_paramCheck);
}

void TIBQuery::SetParamCheck(bool check) {
  if (check == m_paramCheck) return;
  m_paramCheck = check;
  // The flag is an argument of SetSQL, so the text has to be handed over again for it to take
  // effect.
  sqlChanged();
}

int TIBQuery::ParamCount() const { return int(m_stmt->Params().size()); }

TIBXSQLVAR& TIBQuery::Params(int index) { return m_stmt->Param(index); }

TIBXSQLVAR* TIBQuery::FindParam(const QString& name) { return m_stmt->FindParam(name); }

TIBXSQLVAR& TIBQuery::ParamByName(const QString& name) { return m_stmt->ParamByName(name); }

void TIBQuery::SetDataSource(TDataSource* source) {
  // A query that is its own master would close and reopen itself on its own record changes.
  if (source && source->DataSet() == this)
    throw EIBClientError(QStringLiteral("A query cannot take its parameters from itself"));
  m_masterLink.SetDataSource(source);
}

void TIBQuery::SetUpdateObject(TIBUpdateSQL* updateObject) {
  if (updateObject == m_updateObject) return;
  if (m_updateObject) m_updateObject->m_dataSet = nullptr;
  // An update object serves one query at a time, so its former query loses it.
  if (updateObject && updateObject->m_dataSet) updateObject->m_dataSet->m_updateObject = nullptr;
  m_updateObject = updateObject;
  if (m_updateObject) {
    m_updateObject->m_dataSet = this;
    m_updateObject->unprepare();
    // Makes runUpdate set every text again before its first use with this query.
    m_updateObject->m_changed.fill(true);
  }
}

void TIBQuery::Prepare() {
  TIBTransaction* t = m_binding.Ready();
  if (!m_stmt->Prepared()) m_stmt->Prepare(Database()->Attachment(), t->Handle());
}

void TIBQuery::UnPrepare() {
  Close();
  m_stmt->Unprepare();
}

bool TIBQuery::Prepared() const { return m_stmt->Prepared(); }

void TIBQuery::setMasterParams() {
  TDataSet* master = m_masterLink.DataSet();
  // Without an active master the parameters keep the values they have. With one, a field of the
  // same name overwrites a value set by hand; parameters that match no field are left alone.
  if (!master || !master->Active()) return;
  for (const auto& p : m_stmt->Params()) {
    if (TField* f = master->FindField(p->Name())) p->SetValue(f->Value());
  }
}

void TIBQuery::fetchAll() {
  // A stored '' is not null: the fields' empty-as-null rule is for what the user types,
  // not for what the database holds (else an unchanged post would write NULL).
  CreateFields();
  std::vector<TField*> textFields;
  for (TField* f : Fields()) {
    // Only fields that have the rule switched on are remembered, so the guard below does not turn
    // it on for others. The guard also runs when a fetch throws.
    if (f->FieldKind() == fkData && (f->DataType() == ftString || f->DataType() == ftMemo) && f->EmptyAsNull()) {
      f->SetEmptyAsNull(false);
      textFields.push_back(f);
    }
  }
  const auto restore = qScopeGuard([&] {
    for (TField* f : textFields) f->SetEmptyAsNull(true);
  });
  // Rows stay packed until first read: a large result costs a copy per row, and only the
  // records looked at are decoded.
  if (m_stmt->CanPackRows() && BeginRawRecords(m_stmt->PackedRows())) {
    while (m_stmt->FetchRow()) m_stmt->PackRow(AddRawRecord(m_stmt->PackedSize()));
    return;
  }
  const std::size_t columns = std::size_t(m_stmt->Columns().size());
  // Each row is moved into the dataset, so the next fetch needs a fresh vector of the same width.
  for (std::vector<QVariant> row(columns); m_stmt->Fetch(row.data()); row = std::vector<QVariant>(columns))
    AddRecordFrom(std::move(row));
}

void TIBQuery::InternalOpen() {
  Prepare();
  if (!m_stmt->IsSelect()) throw EIBClientError(QStringLiteral("The query has no result set; use ExecSQL"));
  TIBTransaction* t = Transaction();
  // Parameters must have their values before the cursor opens, as the engine evaluates the SELECT
  // with them.
  setMasterParams();
  m_stmt->Open(t->Handle());
  m_binding.Bind(t);
  FieldDefs().Clear();
  QSet<QString> used;
  for (const ibx::ColumnInfo& c : m_stmt->Columns()) {
    // Two columns of the same name (expressions without alias) get distinct field names.
    QString name = c.name;
    // Three columns named COUNT become COUNT, COUNT_1 and COUNT_2. Names are compared in upper
    // case, so "Sum" and "SUM" also clash.
    for (int n = 1; used.contains(name.toUpper()); ++n) name = c.name + QLatin1Char('_') + QString::number(n);
    used.insert(name.toUpper());
    FieldDefs().Add(name, fieldTypeOf(c), fieldSizeOf(c), !c.nullable);
  }
  // The generator fills its field, so an empty key is not a missing value.
  if (m_generatorField.IsComplete()) {
    const int i = FieldDefs().IndexOf(m_generatorField.Field);
    if (i >= 0) FieldDefs().Items(i).Required = false;
    // A field object may already exist apart from its definition, so both are relaxed.
    if (TField* f = FindField(m_generatorField.Field)) f->SetRequired(false);
  }
  // Closes the cursor if loading fails part way. After success it stays open until InternalClose.
  auto closeOnFailure = qScopeGuard([this] { m_stmt->CloseCursor(); });
  fetchAll();
  closeOnFailure.dismiss();
}

void TIBQuery::InternalClose() {
  m_stmt->CloseCursor();
  m_binding.Bind(nullptr);
}

void TIBQuery::InternalRefresh() {
  TIBTransaction* t = m_binding.Ready();
  Prepare();
  setMasterParams();
  m_stmt->Open(t->Handle());
  m_binding.Bind(t);
  // The old records go only after the cursor has opened, so a failing open leaves them in place.
  // Field definitions are not rebuilt.
  ClearRecords();
  fetchAll();
}

void TIBQuery::ExecSQL() {
  Close();
  TIBTransaction* t = m_binding.Ready();
  Prepare();
  setMasterParams();
  if (m_stmt->IsSelect()) {
    m_stmt->Open(t->Handle());
    QVariantList row(m_stmt->Columns().size());
    // Just one row is fetched, so a SELECT with five rows reports 1 and an empty one 0.
    m_rowsAffected = m_stmt->Fetch(row.data()) ? 1 : 0;
    m_stmt->CloseCursor();
    return;
  }
  // Reported before execution, so the transaction is told even if the statement then fails. The
  // SELECT branch above does not report a write.
  t->DataWritten();
  m_stmt->Execute(t->Handle());
  m_rowsAffected = m_stmt->RowsAffected();
}

QString TIBQuery::RefreshKeyFields() const {
  if (!KeyFieldNames().isEmpty() || !m_updateObject) return KeyFieldNames();
  static const QRegularExpression oldParam(QStringLiteral(":OLD_(\\w+)"), QRegularExpression::CaseInsensitiveOption);
  // ModifySQL is tried first and DeleteSQL only if it has no ":OLD_" parameter. "WHERE ID =
  // :OLD_ID AND LINE = :OLD_LINE" gives "ID;LINE"; repeated names count once, whatever their case.
  for (TIBStrings* sql : {&m_updateObject->ModifySQL(), &m_updateObject->DeleteSQL()}) {
    QStringList names;
    for (auto it = oldParam.globalMatch(sql->Text()); it.hasNext();) {
      const QString name = it.next().captured(1);
      if (!names.contains(name, Qt::CaseInsensitive)) names << name;
    }
    if (!names.isEmpty()) return names.join(u';');
  }
  return QString();
}

bool TIBQuery::GetCanModify() const { return !ReadOnly() && m_updateObject != nullptr; }

void TIBQuery::masterChanged() {
  // The flag stops a second reopen if closing or opening makes the master report a change again.
  if (!Active() || m_refreshingFromMaster) return;
  m_refreshingFromMaster = true;
  const auto done = qScopeGuard([this] { m_refreshingFromMaster = false; });
  try {
    DisableControls();
    Close();
    Open();
    EnableControls();
  } catch (...) {
    // Each DisableControls needs its EnableControls, also when the reopen fails.
    EnableControls();
    throw;
  }
}

void TIBQuery::MasterLink::ActiveChanged() {
  // A master that closes does not touch the query, whose rows stay as they are.
  if (Active()) m_query->masterChanged();
}

void TIBQuery::MasterLink::CheckBrowseMode() {
  if (m_query->Active()) m_query->CheckBrowseMode();
}

void TIBQuery::MasterLink::RecordChanged(TField* field) {
  // A null field stands for the whole record; a change to a single master field does not reopen
  // the query.
  if (!field) m_query->masterChanged();
}

void TIBQuery::InternalInitRecord() { applyGenerator(false); }

// With gamOnNewRecord the key is drawn on insert, and on post only if the field is null by then.
// With gamOnPost it is drawn on post and replaces any value already there.
void TIBQuery::applyGenerator(bool onPost) {
  const TIBGeneratorField& g = m_generatorField;
  if (!g.IsComplete() || g.ApplyEvent == gamOnServer) return;
  if (!onPost && g.ApplyEvent != gamOnNewRecord) return;
  TField* f = FindField(g.Field);
  if (!f) throw EIBClientError(QStringLiteral("Generator field \"%1\" not found").arg(g.Field));
  if (onPost && g.ApplyEvent == gamOnNewRecord && !f->IsNull()) return;
  // Generators ignore rollback, so a number drawn for a cancelled record is not given out again
  // and leaves a gap.
  f->SetValue(GenId(Database(), Transaction(), g.Generator, g.IncrementBy));
}

// OLD_PRICE takes the old value of field PRICE. If there is no PRICE, the whole name is tried, so
// a field really called OLD_PRICE still binds, with its current value. A parameter that matches no
// field raises an error before anything is executed.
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
  if (!m_updateObject) throw EIBClientError(QStringLiteral("The query has no update object"));
  TIBStrings& text = m_updateObject->m_sql[kind];
  // The order must match the Kind enum, which indexes this array.
  static const char* names[] = {"ModifySQL", "InsertSQL", "DeleteSQL", "RefreshSQL"};
  if (text.IsEmpty()) throw EIBClientError(QStringLiteral("The update object has no %1").arg(QLatin1String(names[kind])));
  ibx::Statement& stmt = *m_updateObject->m_stmts[kind];
  if (m_updateObject->m_changed[kind]) {
    stmt.SetSQL(text.Text(), true);
    m_updateObject->m_changed[kind] = false;
  }
  TIBTransaction* t = m_binding.Ready();
  if (!stmt.Prepared()) stmt.Prepare(Database()->Attachment(), t->Handle());
  bindUpdateParams(stmt);
  if (stmt.IsSelect()) {
    // RefreshSQL: the posted row as the database holds it now.
    stmt.Open(t->Handle());
    QVariantList row(stmt.Columns().size());
    const bool found = stmt.Fetch(row.data());
    stmt.CloseCursor();
    // No row came back, so the record keeps the values that were posted.
    if (!found) return;
    for (int i = 0; i < stmt.Columns().size(); ++i) {
      TField* f = FindField(stmt.Columns()[i].name);
      // Only values that differ are assigned; calculated and read-only fields are skipped.
      if (f && f->FieldKind() == fkData && !f->ReadOnly() && f->Value() != row[i]) f->SetValue(row[i]);
    }
    return;
  }
  t->DataWritten();
  stmt.Execute(t->Handle());
  // An update that finds no row would pass for a saved change.
  if (checkRows && (stmt.Type() == isc_info_sql_stmt_update || stmt.Type() == isc_info_sql_stmt_delete) &&
      stmt.RowsAffected() == 0)
    throw EIBClientError(DataText("_MsgErr_Record_Changed", "The record was not found or was changed by another user."));
}

void TIBQuery::InternalPost(bool inserting) {
  // The key must be in its field before the insert binds its parameters.
  if (inserting) applyGenerator(true);
  // The row check is requested for inserts too, but it acts only on UPDATE and DELETE statements.
  runUpdate(inserting ? TIBUpdateSQL::Insert : TIBUpdateSQL::Modify, true);
  if (m_updateObject && !m_updateObject->m_sql[TIBUpdateSQL::Refresh].IsEmpty()) runUpdate(TIBUpdateSQL::Refresh, false);
}

void TIBQuery::InternalDelete() { runUpdate(TIBUpdateSQL::Delete, true); }
