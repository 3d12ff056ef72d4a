#pragma once
// One statement prepared once and run with the values given: how the benchmarks seed their rows.

#include <QString>
#include <QVariantList>

#include "platform/ibx/IBSQL.h"

class BenchInserter {
 public:
  BenchInserter(TIBDatabase* db, const QString& sql) : q_(db) {
    q_.SetSQL(sql);
    q_.Prepare();
  }
  void Run(const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) q_.Params(i).SetValue(values[i]);
    q_.ExecQuery();
  }

 private:
  TIBSQL q_;
};
