#pragma once
// TDataSource joins a dataset to its data links (controls, grids, detail datasets);
// TDataLink receives the dataset's notifications and keeps a window of records for
// controls that show several at once.

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

#include "platform/data/DB.h"

class TDataSet;
class TDataLink;
class TField;

class TDataSource : public QObject {
 public:
  explicit TDataSource(QObject* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return m_dataSet; }
  void SetDataSet(TDataSet* dataSet);  // raises "Circular datalinks are not allowed"
  bool Enabled() const { return m_enabled; }
  void SetEnabled(bool enabled);
  bool AutoEdit() const { return m_autoEdit; }
  void SetAutoEdit(bool on) { m_autoEdit = on; }
  TDataSetState State() const;
  void Edit();  // starts editing when AutoEdit and browsing
  // True when dataSet reaches this source through its chain of master sources.
  bool IsLinkedTo(const TDataSet* dataSet) const;

  std::function<void(TDataSource*, TField*)> OnDataChange;
  std::function<void(TDataSource*)> OnStateChange;
  std::function<void(TDataSource*)> OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, const void* info);
  void NotifyState();

  TDataSet* m_dataSet = nullptr;
  bool m_enabled = true;
  bool m_autoEdit = true;
  TDataSetState m_lastState = dsInactive;
  std::vector<TDataLink*> m_links;
};

class TDataLink {
 public:
  TDataLink();
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return m_dataSource; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return m_active; }
  bool Editing() const { return m_editing; }
  bool ReadOnly() const { return m_readOnly; }
  void SetReadOnly(bool readOnly);
  bool Edit();  // starts editing; true when the dataset is then in edit or insert state
  void UpdateRecord();

  // The window of records: BufferCount rows starting at the visible record that is
  // first in the window; ActiveRecord is the current record's row, and setting it
  // makes the fields read that row until it is set back.
  int BufferCount() const { return m_bufferCount; }
  void SetBufferCount(int count);
  int ActiveRecord() const;
  void SetActiveRecord(int row);
  int RecordCount() const;  // rows of the window that hold a record
  int MoveBy(int distance);

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField*) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;
  friend class TMasterDataLink;
  void DataEvent(TDataEvent event, const void* info);
  void UpdateState();
  void SetActive(bool active);
  void SetEditing(bool editing);
  int UpdateWindow();  // returns how many rows the window moved (forward > 0)

  TDataSource* m_dataSource = nullptr;
  bool m_active = false;
  bool m_editing = false;
  bool m_readOnly = false;
  bool m_updating = false;
  bool m_isMasterLink = false;  // a detail dataset's link: notified before the controls
  int m_bufferCount = 1;
  int m_first = 0;  // visible position of the window's first row
};

// A link to one field, for single-field controls.
class TFieldDataLink : public TDataLink {
 public:
  const QString& FieldName() const { return m_fieldName; }
  void SetFieldName(const QString& name);
  TField* Field() const { return m_field; }
  bool CanModify() const;
  // Editing: the dataset edits and this field can be modified; OnEditingChange on each flip.
  bool Editing() const { return m_fieldEditing; }
  bool Edit();
  bool Modified() const { return m_modified; }
  void SetModified() { m_modified = true; }  // the control's text changed
  void Reset();  // re-reads the field into the control

  std::function<void(TFieldDataLink*)> OnDataChange;
  std::function<void(TFieldDataLink*)> OnEditingChange;
  std::function<void(TFieldDataLink*)> OnUpdateData;
  std::function<void(TFieldDataLink*)> OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();

  void SetFieldEditing(bool editing);

  QString m_fieldName;
  TField* m_field = nullptr;
  bool m_fieldEditing = false;
  bool m_modified = false;
};
