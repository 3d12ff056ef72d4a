#pragma once
// Remembers, per in-memory table, the index it had before the last change, so that a
// routine can switch a table's order and put the previous one back afterwards.

#include <QObject>
#include <QString>

#include <memory>

class TDataSet;
class TMemTable;

class TIndexManager {
 public:
  // Passed as the name: gives the table back the index it had before the last change.
  static constexpr const char* RestoreLastIndex = "#%SET_LAST_INDEX%#";

  TIndexManager();
  ~TIndexManager();

  void SetIndex(TDataSet* table, const QString& indexName);

 private:
  void Forget(qlonglong id);
  std::unique_ptr<TMemTable> table_;  // FI_TABLE_ID, FI_TABLE_LAST_INDEX
};

extern TIndexManager* IndexManager;
