#pragma once
// One statement without a dataset: DML, DDL (run as written with ParamCheck off),
// a procedure, or a SELECT read row by row through Fields.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "platform/ibx/IBBinding.h"
#include "platform/ibx/IBStrings.h"
#include "platform/ibx/IBXSQLVar.h"

class TIBDatabase;
class TIBTransaction;
namespace ibx { class Statement; }

class TIBSQL {
 public:
  explicit TIBSQL(TIBDatabase* database = nullptr);
  ~TIBSQL();
  TIBSQL(const TIBSQL&) = delete;
  TIBSQL& operator=(const TIBSQL&) = delete;

  TIBDatabase* Database() const { return m_binding.Database(); }
  void SetDatabase(TIBDatabase* database);
  // The database's default transaction when none is set.
  TIBTransaction* Transaction() const { return m_binding.Transaction(); }
  void SetTransaction(TIBTransaction* transaction);

  // Changing the text closes and unprepares; parameters with the same name keep their values.
  TIBStrings& SQL() { return m_sql; }
  const TIBStrings& SQL() const { return m_sql; }
  void SetSQL(const QString& sql) { m_sql.SetText(sql); }
  // Off: the text is sent as written (":" in PSQL bodies), without parameters.
  bool ParamCheck() const { return m_paramCheck; }
  void SetParamCheck(bool check);

  int ParamCount() const;
  TIBXSQLVAR& Params(int index);
  // Throws EIBClientError for an unknown name.
  TIBXSQLVAR& ParamByName(const QString& name);

  void Prepare();
  bool Prepared() const;
  void Unprepare();
  // The engine's access plan (prepares the statement when needed): one "PLAN ..." line per
  // query the statement holds, the sub-queries before the statement's own.
  QString Plan();

  // Runs the statement (starting the transaction when needed). A SELECT opens its
  // cursor and reads the first row; other statements fill Fields from a singleton
  // output (RETURNING, procedure) when there is one.
  void ExecQuery();
  bool Open() const { return m_open; }
  bool Eof() const { return m_eof; }
  // Next row of a SELECT; false and Eof at the end.
  bool Next();
  void Close();

  int FieldCount() const { return int(m_fields.size()); }
  TIBXSQLVAR& Fields(int index);
  // Throws EIBClientError for an unknown name.
  TIBXSQLVAR& FieldByName(const QString& name);
  TIBXSQLVAR* FindField(const QString& name);

  // Rows inserted, updated or deleted by the last ExecQuery.
  qint64 RowsAffected() const { return m_rowsAffected; }

 private:
  void fillFields(const QList<QVariant>& row);
  void sqlChanged();

  bool m_paramCheck = true;
  TIBStrings m_sql;
  std::unique_ptr<ibx::Statement> m_stmt;
  std::vector<TIBXSQLVAR> m_fields;
  QList<QVariant> m_row;
  bool m_open = false;
  bool m_eof = true;
  qint64 m_rowsAffected = -1;
  // Last, so its listeners go first when the component is destroyed.
  ibx::Binding m_binding{QStringLiteral("TIBSQL")};
};

// Draws the next value of a generator (GEN_ID) in the transaction (default: the
// database's). The name must be a plain identifier; it cannot travel as a parameter.
qint64 GenId(TIBDatabase* database, TIBTransaction* transaction, const QString& generator, qint64 increment = 1);
