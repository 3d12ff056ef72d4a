/*
 * Runs one SQL statement at a time and exposes its current row as a list of named fields, without
 * a dataset. ExecQuery prepares on demand, then either opens a cursor and fetches the first row or
 * executes and stores the returned values. Next moves forward and replaces the field values in
 * place. The open and end flags guard the cursor, and losing the transaction or database resets
 * them. GenId uses such a statement to draw a generator value.
 */
#include "platform/ibx/IBSQL.h"

#include <QRegularExpression>

#include "platform/ibx/internal/FbStatement.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"

TIBSQL::TIBSQL(TIBDatabase* database) : m_stmt(std::make_unique<ibx::Statement>()) {
  m_sql.OnChange = [this] { sqlChanged(); };
  m_binding.OnDatabaseClose = [this] {
    // Statements belong to the attachment: free them while it is still there.
    m_open = false;
    // With these flags set, Next returns false and a later Close leaves the freed cursor alone.
    m_eof = true;
    m_stmt->Unprepare();
  };
  m_binding.OnTransactionEnd = [this] { Close(); };
  SetDatabase(database);
}

TIBSQL::~TIBSQL() = default;

void TIBSQL::SetDatabase(TIBDatabase* database) {
  if (database == Database()) return;
  Unprepare();
  m_binding.SetDatabase(database);
}

void TIBSQL::SetTransaction(TIBTransaction* transaction) {
  Close();
  m_binding.SetTransaction(transaction);
}

void TIBSQL::sqlChanged() {
  Close();
  m_stmt->SetSQL(m_sql.Text(), m_paramCheck);
  // The fields described the old text; Prepare builds new ones. References obtained from Fields
  // earlier are no longer valid.
  m_fields.clear();
}

void TIBSQL::SetParamCheck(bool check) {
  if (check == m_paramCheck) return;
  m_paramCheck = check;
  sqlChanged();
}

int TIBSQL::ParamCount() const { return int(m_stmt->Params().size()); }

TIBXSQLVAR& TIBSQL::Params(int index) { return m_stmt->Param(index); }

TIBXSQLVAR& TIBSQL::ParamByName(const QString& name) { return m_stmt->ParamByName(name); }

void TIBSQL::Prepare() {
  if (m_stmt->Prepared()) return;
  TIBTransaction* t = m_binding.Ready();
  m_stmt->Prepare(Database()->Attachment(), t->Handle());
  m_fields.clear();
  for (const ibx::ColumnInfo& c : m_stmt->Columns()) m_fields.emplace_back(c.name);
}

bool TIBSQL::Prepared() const { return m_stmt->Prepared(); }

QString TIBSQL::Plan() {
  Prepare();
  return m_stmt->Plan();
}

void TIBSQL::Unprepare() {
  Close();
  m_stmt->Unprepare();
}

void TIBSQL::fillFields(const QList<QVariant>& row) {
  // Stops at the shorter of the two lists, so fields beyond the row keep their values.
  for (size_t i = 0; i < m_fields.size() && i < size_t(row.size()); ++i) m_fields[i].SetValue(row[qsizetype(i)]);
}

void TIBSQL::ExecQuery() {
  Close();
  TIBTransaction* t = m_binding.Ready();
  Prepare();
  // A SELECT leaves -1, meaning no count.
  m_rowsAffected = -1;
  if (m_stmt->IsSelect()) {
    m_stmt->Open(t->Handle());
    m_binding.Bind(t);
    m_open = true;
    m_eof = false;
    // The first row is loaded at once, so callers read the fields before calling Next. An empty
    // result is at its end straight away.
    Next();
  } else {
    QList<QVariant> row;
    t->DataWritten();
    m_stmt->Execute(t->Handle(), &row);
    fillFields(row);
    m_rowsAffected = m_stmt->RowsAffected();
  }
}

bool TIBSQL::Next() {
  if (!m_open || m_eof) return false;
  m_row.resize(qsizetype(m_fields.size()));
  if (m_stmt->Fetch(m_row.data())) {
    fillFields(m_row);
    return true;
  }
  m_eof = true;
  // Past the last row the fields are emptied, so the final row cannot be read twice by mistake.
  for (auto& f : m_fields) f.Clear();
  return false;
}

void TIBSQL::Close() {
  // Works on a closed statement as well: the cursor call is skipped and the state is reset. Field
  // values are kept.
  if (m_open) m_stmt->CloseCursor();
  m_open = false;
  m_eof = true;
  m_binding.Bind(nullptr);
}

TIBXSQLVAR& TIBSQL::Fields(int index) {
  if (index < 0 || index >= FieldCount())
    throw EIBClientError(QStringLiteral("Field index %1 out of range").arg(index));
  return m_fields[size_t(index)];
}

TIBXSQLVAR* TIBSQL::FindField(const QString& name) {
  // With duplicate column names the first one wins.
  for (auto& f : m_fields) {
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
  // The name becomes part of the SQL text, since an identifier cannot be a parameter. Only a
  // letter followed by up to 62 letters, digits, "_" or "$" is accepted.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
  if (!plain.match(generator).hasMatch())
    throw EIBClientError(QStringLiteral("\"%1\" is not a generator name").arg(generator));
  TIBSQL q(database);
  if (transaction) q.SetTransaction(transaction);
  // RDB$DATABASE has exactly one row, so the generator advances once. At 10 with an increment of 5
  // the result is 15; an increment of 0 reads the value without changing it. Upper case matches
  // how unquoted names are stored.
  q.SetSQL(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(generator.toUpper()).arg(increment));
  q.ExecQuery();
  return q.Fields(0).AsInt64();
}
