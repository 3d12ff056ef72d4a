#pragma once
// Data pipelines feed reports record by record: over a data source (honouring the dataset's
// filters, ranges and master/detail links) or from the caller (just-in-time).

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

#include "platform/data/TDataSource.h"

class TDataSet;

class TppDataPipeline : public QObject {
 public:
  explicit TppDataPipeline(QObject* owner = nullptr) : QObject(owner) {}
  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }

  virtual void Open() = 0;
  virtual void Close() {}
  virtual void First() = 0;
  virtual void Next() = 0;
  // Back over the last Next, also one that reached the end (group footers read the group's
  // last record); the following Next returns where that Next went.
  virtual void Prior() = 0;
  virtual bool Eof() const = 0;
  virtual int RecordCount() const = 0;
  virtual QVariant GetFieldValue(const QString& fieldName) const = 0;  // names match ignoring case
  virtual bool HasField(const QString& fieldName) const = 0;
  bool IsEmpty() const { return RecordCount() == 0; }

  // Traverse only the record the data stands on (a report printed once per master row).
  bool CurrentRecordOnly = false;
};

class TppDBPipeline : public TppDataPipeline {
 public:
  explicit TppDBPipeline(QObject* owner = nullptr) : TppDataPipeline(owner) {}
  TDataSource* DataSource() const { return m_dataSource; }
  void SetDataSource(TDataSource* source) { m_dataSource = source; }
  TDataSet* DataSet() const;

  void Open() override;
  void Close() override;
  void First() override;
  void Next() override;
  void Prior() override;
  bool Eof() const override;
  int RecordCount() const override;
  QVariant GetFieldValue(const QString& fieldName) const override;
  bool HasField(const QString& fieldName) const override;

 private:
  QPointer<TDataSource> m_dataSource;
  bool m_singleDone = false;
  bool m_heldAtEnd = false;  // backed over a Next that reached the end
};

// Records come from the caller: the record count is set when the pipeline opens
// (OnOpenDataSet), and OnGetFieldValue answers for the current RecordIndex (0-based).
class TppJITPipeline : public TppDataPipeline {
 public:
  explicit TppJITPipeline(QObject* owner = nullptr) : TppDataPipeline(owner) {}
  int RecordCount() const override { return m_recordCount; }
  void SetRecordCount(int count) { m_recordCount = count; }
  int RecordIndex() const { return m_recordIndex; }
  void SetFieldNames(const QStringList& names) { m_fieldNames = names; }

  void Open() override;
  void Close() override;
  void First() override { m_recordIndex = 0; }
  void Next() override { ++m_recordIndex; }
  void Prior() override { if (m_recordIndex > 0) --m_recordIndex; }
  bool Eof() const override { return m_recordIndex >= m_recordCount; }
  QVariant GetFieldValue(const QString& fieldName) const override;
  bool HasField(const QString& fieldName) const override;
  void Reset() { m_recordIndex = 0; }

  std::function<void(TppJITPipeline*)> OnOpenDataSet;
  std::function<QVariant(TppJITPipeline*, const QString& fieldName)> OnGetFieldValue;
  std::function<void(TppJITPipeline*)> OnClose;

 private:
  int m_recordCount = 0;
  int m_recordIndex = 0;
  QStringList m_fieldNames;  // empty: every name is answered by OnGetFieldValue
};
