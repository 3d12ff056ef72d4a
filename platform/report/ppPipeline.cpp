/*
 * Feeds reports record by record, either by moving a dataset's cursor or by stepping an index
 * whose values a callback supplies. The dataset variant keeps two flags beside the cursor:
 * m_singleDone ends a one-record traversal without moving the dataset, and m_heldAtEnd takes back
 * a Next that reached the end. Open and First clear both, and Eof weighs them against the cursor.
 */
#include "platform/report/ppPipeline.h"

#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"

TDataSet* TppDBPipeline::DataSet() const { return m_dataSource ? m_dataSource->DataSet() : nullptr; }

void TppDBPipeline::Open() {
  m_singleDone = false;
  m_heldAtEnd = false;
  if (TDataSet* ds = DataSet(); ds && !ds->Active()) ds->Open();
}

// The dataset is left active, also when Open was what activated it.
void TppDBPipeline::Close() {}

void TppDBPipeline::First() {
  m_singleDone = false;
  m_heldAtEnd = false;
  if (TDataSet* ds = DataSet(); ds && ds->Active() && !CurrentRecordOnly) ds->First();
}

void TppDBPipeline::Next() {
  if (m_heldAtEnd) m_heldAtEnd = false;
  else if (CurrentRecordOnly) m_singleDone = true;
  else if (TDataSet* ds = DataSet(); ds && ds->Active()) ds->Next();
}

// With 3 records the third Next reaches the end; Prior then only sets the flag, so Eof is false
// and record 3 can be read again. The following Next just clears the flag and Eof is true once
// more.
void TppDBPipeline::Prior() {
  TDataSet* ds = DataSet();
  if (CurrentRecordOnly) m_singleDone = false;
  else if (ds && ds->Active() && ds->Eof()) m_heldAtEnd = true;  // the cursor stays on the last record
  else if (ds && ds->Active()) ds->Prior();
}

bool TppDBPipeline::Eof() const {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) return true;
  if (m_heldAtEnd) return false;
  return CurrentRecordOnly ? m_singleDone : ds->Eof();
}

int TppDBPipeline::RecordCount() const {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return 0;
  return CurrentRecordOnly ? (ds->IsEmpty() ? 0 : 1) : ds->RecordCount();
}

QVariant TppDBPipeline::GetFieldValue(const QString& fieldName) const {
  TDataSet* ds = DataSet();
  TField* f = ds ? ds->FindField(fieldName) : nullptr;
  return f && !f->IsNull() ? f->Value() : QVariant();
}

bool TppDBPipeline::HasField(const QString& fieldName) const {
  TDataSet* ds = DataSet();
  return ds && ds->FindField(fieldName);
}

void TppJITPipeline::Open() {
  m_recordIndex = 0;
  if (OnOpenDataSet) OnOpenDataSet(this);
}

void TppJITPipeline::Close() {
  if (OnClose) OnClose(this);
  m_recordIndex = 0;
}

QVariant TppJITPipeline::GetFieldValue(const QString& fieldName) const {
  if (Eof() || !OnGetFieldValue) return {};
  return OnGetFieldValue(const_cast<TppJITPipeline*>(this), fieldName);
}

bool TppJITPipeline::HasField(const QString& fieldName) const {
  // With no declared names, any field counts as present as long as a value callback is set.
  if (m_fieldNames.isEmpty()) return bool(OnGetFieldValue);
  for (const QString& n : m_fieldNames)
    if (n.compare(fieldName, Qt::CaseInsensitive) == 0) return true;
  return false;
}
