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

  TIBStrings& ModifySQL() { return sql_[Modify]; }
  TIBStrings& InsertSQL() { return sql_[Insert]; }
  TIBStrings& DeleteSQL() { return sql_[Delete]; }
  // Reads the posted row back (values set by triggers); its parameters are those of ModifySQL.
  TIBStrings& RefreshSQL() { return sql_[Refresh]; }

  TIBQuery* DataSet() const { return dataSet_; }

  // The four statements of one table that write every listed column, each row found by
  // its key columns (":OLD_" values for modify and delete, the posted ones for refresh).
  void SetTableStatements(const QString& table, const QStringList& columns, const QStringList& keys);

 private:
  friend class TIBQuery;
  enum Kind { Modify, Insert, Delete, Refresh };
  void unprepare();

  std::array<TIBStrings, 4> sql_;
  std::array<std::unique_ptr<ibx::Statement>, 4> stmts_;
  std::array<bool, 4> changed_{true, true, true, true};
  TIBQuery* dataSet_ = nullptr;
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

  TIBDatabase* Database() const { return binding_.Database(); }
  void SetDatabase(TIBDatabase* database);
  // The database's default transaction when none is set.
  TIBTransaction* Transaction() const { return binding_.Transaction(); }
  void SetTransaction(TIBTransaction* transaction);

  // Changing the text closes and unprepares the query; parameters keep values by name.
  TIBStrings& SQL() { return sql_; }
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool check);
  int ParamCount() const;
  TIBXSQLVAR& Params(int index);
  TIBXSQLVAR& ParamByName(const QString& name);  // raises for an unknown name

  // Master source: parameters named like one of its fields take that field's value,
  // and the query reopens when the master moves to another record.
  TDataSource* DataSource() const { return masterLink_.DataSource(); }
  void SetDataSource(TDataSource* source);

  void Prepare();
  void UnPrepare();
  bool Prepared() const;

  // Runs a statement without a result set; a SELECT is run and its first row counted.
  void ExecSQL();
  qint64 RowsAffected() const { return rowsAffected_; }

  TIBUpdateSQL* UpdateObject() const { return updateObject_; }
  void SetUpdateObject(TIBUpdateSQL* updateObject);

  TIBGeneratorField& GeneratorField() { return generatorField_; }

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitRecord() override;
  void InternalPost(bool inserting) override;
  void InternalDelete() override;
  void InternalRefresh() override;
  bool GetCanModify() const override;

 private:
  friend class TIBUpdateSQL;
  // Hears the master source move.
  class MasterLink : public TDataLink {
   public:
    explicit MasterLink(TIBQuery* query) : query_(query) {}

   protected:
    void ActiveChanged() override;
    // A pending change of the query is posted before the master leaves its record.
    void CheckBrowseMode() override;
    void RecordChanged(TField* field) override;

   private:
    TIBQuery* query_;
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

  TIBStrings sql_;
  bool paramCheck_ = true;
  std::unique_ptr<ibx::Statement> stmt_;
  qint64 rowsAffected_ = -1;
  TIBUpdateSQL* updateObject_ = nullptr;
  TIBGeneratorField generatorField_;
  MasterLink masterLink_{this};
  bool refreshingFromMaster_ = false;
  // Last, so its listeners go first when the query is destroyed.
  ibx::Binding binding_{QStringLiteral("Query")};
};
