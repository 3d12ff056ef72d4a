#pragma once
// TIBQuery: a dataset over a SELECT with named parameters. Open fetches every row
// into the dataset; edits are written back through an update object (TIBUpdateSQL)
// in the query's transaction; a generator field draws new keys. A hard commit or
// rollback of the transaction closes the query; the retaining forms keep it open.

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/ibx/IBBinding.h"
#include "platform/ibx/IBStrings.h"
#include "platform/ibx/IBXSQLVar.h"

class TIBDatabase;
class TIBTransaction;
class TIBQuery;
namespace ibx { class Statement; }

// Statements that write a query's changes. Parameters name fields of the query:
// ":NAME" is the new value, ":OLD_NAME" the value before the edit.
class TIBUpdateSQL {
 public:
  TIBUpdateSQL();
  ~TIBUpdateSQL();
  TIBUpdateSQL(const TIBUpdateSQL&) = delete;
  TIBUpdateSQL& operator=(const TIBUpdateSQL&) = delete;

  TIBStrings& ModifySQL() { return m_sql[Modify]; }
  TIBStrings& InsertSQL() { return m_sql[Insert]; }
  TIBStrings& DeleteSQL() { return m_sql[Delete]; }
  // Reads the posted row back (values set by triggers); its parameters are those of ModifySQL.
  TIBStrings& RefreshSQL() { return m_sql[Refresh]; }

  TIBQuery* DataSet() const { return m_dataSet; }

  // The four statements of one table that write every listed column, each row found by
  // its key columns (":OLD_" values for modify and delete, the posted ones for refresh).
  void SetTableStatements(const QString& table, const QStringList& columns, const QStringList& keys);

 private:
  friend class TIBQuery;
  enum Kind { Modify, Insert, Delete, Refresh };
  void unprepare();

  std::array<TIBStrings, 4> m_sql;
  std::array<std::unique_ptr<ibx::Statement>, 4> m_stmts;
  std::array<bool, 4> m_changed{true, true, true, true};
  TIBQuery* m_dataSet = nullptr;
};

enum TIBGeneratorApplyEvent { gamOnNewRecord, gamOnPost, gamOnServer };

// The key of a new record drawn from a generator: at Append/Insert (before
// OnNewRecord; on post as well if the field was emptied), or only on post;
// gamOnServer leaves it to a trigger.
struct TIBGeneratorField {
  QString Field;
  QString Generator;
  int IncrementBy = 1;
  TIBGeneratorApplyEvent ApplyEvent = gamOnNewRecord;
  bool IsComplete() const { return !Field.isEmpty() && !Generator.isEmpty(); }
};

class TIBQuery : public TDataSet {
 public:
  explicit TIBQuery(QObject* owner = nullptr);
  ~TIBQuery() override;

  TIBDatabase* Database() const { return m_binding.Database(); }
  void SetDatabase(TIBDatabase* database);
  // The database's default transaction when none is set.
  TIBTransaction* Transaction() const { return m_binding.Transaction(); }
  void SetTransaction(TIBTransaction* transaction);

  // Changing the text closes and unprepares the query; parameters keep values by name.
  TIBStrings& SQL() { return m_sql; }
  bool ParamCheck() const { return m_paramCheck; }
  void SetParamCheck(bool check);
  int ParamCount() const;
  TIBXSQLVAR& Params(int index);
  TIBXSQLVAR& ParamByName(const QString& name);  // raises for an unknown name
  TIBXSQLVAR* FindParam(const QString& name);     // nullptr for a name the statement does not use

  // Master source: parameters named like one of its fields take that field's value,
  // and the query reopens when the master moves to another record.
  TDataSource* DataSource() const { return m_masterLink.DataSource(); }
  void SetDataSource(TDataSource* source);

  void Prepare();
  void UnPrepare();
  bool Prepared() const;

  // Runs a statement without a result set; a SELECT is run and its first row counted.
  void ExecSQL();
  qint64 RowsAffected() const { return m_rowsAffected; }

  TIBUpdateSQL* UpdateObject() const { return m_updateObject; }
  void SetUpdateObject(TIBUpdateSQL* updateObject);

  TIBGeneratorField& GeneratorField() { return m_generatorField; }

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitRecord() override;
  void InternalPost(bool inserting) override;
  void InternalDelete() override;
  void InternalRefresh() override;
  // KeyFieldNames, else the fields whose old values the update statements match rows by.
  QString RefreshKeyFields() const override;
  bool GetCanModify() const override;

 private:
  friend class TIBUpdateSQL;
  // Hears the master source move.
  class MasterLink : public TDataLink {
   public:
    explicit MasterLink(TIBQuery* query) : m_query(query) {}

   protected:
    void ActiveChanged() override;
    // A pending change of the query is posted before the master leaves its record.
    void CheckBrowseMode() override;
    void RecordChanged(TField* field) override;

   private:
    TIBQuery* m_query;
  };

  void sqlChanged();
  void freeStatements();
  void setMasterParams();
  void fetchAll();
  void masterChanged();
  void applyGenerator(bool onPost);
  void bindUpdateParams(ibx::Statement& stmt);
  void runUpdate(int kind, bool checkRows);
  void refreshPosted();

  TIBStrings m_sql;
  bool m_paramCheck = true;
  std::unique_ptr<ibx::Statement> m_stmt;
  qint64 m_rowsAffected = -1;
  TIBUpdateSQL* m_updateObject = nullptr;
  TIBGeneratorField m_generatorField;
  MasterLink m_masterLink{this};
  bool m_refreshingFromMaster = false;
  // Last, so its listeners go first when the query is destroyed.
  ibx::Binding m_binding{QStringLiteral("Query")};
};
