#include "app/uIndexManager.h"

#include "platform/data/TMemTable.h"

TIndexManager* IndexManager = nullptr;

namespace {
// Created when the program loads and freed when it ends.
struct IndexManagerHolder {
  IndexManagerHolder() { IndexManager = new TIndexManager(); }
  ~IndexManagerHolder() {
    delete IndexManager;
    IndexManager = nullptr;
  }
} indexManagerHolder;
}  // namespace

TIndexManager::TIndexManager() : table_(std::make_unique<TMemTable>()) {
  table_->FieldDefs().Add(QStringLiteral("FI_TABLE_ID"), ftLargeint);
  table_->FieldDefs().Add(QStringLiteral("FI_TABLE_LAST_INDEX"), ftString, 50);
  table_->IndexDefs().Add(QStringLiteral("FI_TABLE_INDEX_Index"), QStringLiteral("FI_TABLE_ID"));
  table_->CreateTable();
  table_->SetIndexName(QStringLiteral("FI_TABLE_INDEX_Index"));
}

TIndexManager::~TIndexManager() = default;

void TIndexManager::Forget(qlonglong id) {
  if (table_ && table_->Locate(QStringLiteral("FI_TABLE_ID"), id)) table_->Delete();
}

void TIndexManager::SetIndex(TDataSet* table, const QString& indexName) {
  if (!table) return;
  const qlonglong id = qlonglong(reinterpret_cast<quintptr>(table));
  const bool known = table_->Locate(QStringLiteral("FI_TABLE_ID"), id);
  if (known) {
    table_->Edit();
  } else {
    table_->Append();
    table_->FieldByName(QStringLiteral("FI_TABLE_ID"))->SetAsLargeInt(id);
  }
  TField* last = table_->FieldByName(QStringLiteral("FI_TABLE_LAST_INDEX"));
  try {
    if (indexName != QLatin1String(RestoreLastIndex)) {
      last->SetAsString(table->IndexName());
      table->SetIndexName(indexName);
    } else {
      table->SetIndexName(last->AsString());  // empty: the natural order
    }
    table_->Post();
  } catch (...) {
    // A name the table refuses changes nothing: the remembered name stays as it was.
    table_->Cancel();
    throw;
  }
  // The identity is the table's address: forget it with the table, so that a table
  // made later at the same address starts without a remembered index.
  if (!known) QObject::connect(table, &QObject::destroyed, table_.get(), [this, id] { Forget(id); });
}
