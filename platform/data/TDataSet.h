#pragma once
// TDataSet: a cursor over records held in memory, with states, events, fields, filters,
// calculated and lookup fields, named indexes, ranges and master/detail links.
//
// Subclasses supply the rows and write changes through: they override InternalOpen
// (fill FieldDefs, then AddRecord for each row, or AddRawRecord for rows decoded only when
// read), InternalPost/InternalDelete (write the
// pending change to their store; raising keeps the dataset unchanged) and
// InternalRefresh (ClearRecords, then AddRecord again). The base keeps records, indexes,
// the visible order and the cursor.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/data/DB.h"
#include "platform/data/TField.h"

class TDataSet;
class TDataSource;
class TDataLink;
class TMasterDataLink;
namespace dataimpl {
class FilterExpr;
struct Index;
}

using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
using TFilterRecordEvent = std::function<void(TDataSet*, bool& accept)>;
using TDataSetErrorEvent = std::function<void(TDataSet*, EDatabaseError&, TDataAction&)>;

// Turns a row a dataset keeps as its store delivered it (TDataSet::AddRawRecord) into values,
// in FieldDefs order. Called when the record is first read; must not raise.
class TRowDecoder {
 public:
  virtual ~TRowDecoder() = default;
  // Every value: out[0..FieldDefs().Count()), which start null.
  virtual void Decode(const unsigned char* row, QVariant* out) const = 0;
  // One value, of the definition at column, into out (null).
  virtual void Value(const unsigned char* row, int column, QVariant& out) const = 0;
};

struct TIndexDef {
  QString Name;
  QString Fields;  // "A;B"
  TIndexOptions Options;
};

class TIndexDefs {
 public:
  explicit TIndexDefs(TDataSet* owner) : m_owner(owner) {}
  TIndexDef& Add(const QString& name, const QString& fields, TIndexOptions options = {});
  void Clear();
  int Count() const { return int(m_defs.size()); }
  const TIndexDef& operator[](int index) const { return m_defs.at(index); }
  int IndexOf(const QString& name) const;  // case-insensitive
  const TIndexDef* Find(const QString& name) const;

 private:
  TDataSet* m_owner;
  std::vector<TIndexDef> m_defs;
};

class TDataSet : public QObject {
 public:
  explicit TDataSet(QObject* owner = nullptr);
  ~TDataSet() override;

  // Opening and closing.
  void Open();
  void Close();
  bool Active() const {
    Loaded();
    return m_state != dsInactive;
  }
  void SetActive(bool active);
  TDataSetState State() const;  // dsCalcFields / dsFilter while those run
  virtual void FetchAll() {}
  virtual bool IsSequenced() const { return true; }
  virtual bool IsUnidirectional() const { return false; }
  // Reads the records again. With key fields (RefreshKeyFields), a record found again by its
  // key keeps its identity: the cursor stays on it and its bookmarks stay valid, whatever rows
  // came or went before it; without, the cursor keeps its row number.
  void Refresh();
  // The fields whose values identify a record (";" between names); empty by default.
  const QString& KeyFieldNames() const {
    Loaded();
    return m_keyFieldNames;
  }
  void SetKeyFieldNames(const QString& names) {
    Loaded();
    m_keyFieldNames = names;
  }

  // Navigation over the visible records (filter, range and master applied).
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Eof() const {
    Loaded();
    return m_eof;
  }
  bool Bof() const {
    Loaded();
    return m_bof;
  }
  int RecNo() const;  // 1-based; 0 when empty
  void SetRecNo(int recNo);
  int RecordCount() const;
  bool IsEmpty() const { return RecordCount() == 0; }

  // Fields.
  TFields& Fields() {
    Loaded();
    return m_fields;
  }
  const TFields& Fields() const {
    Loaded();
    return m_fields;
  }
  int FieldCount() const { return Fields().Count(); }
  TFieldDefs& FieldDefs() {
    Loaded();
    return m_fieldDefs;
  }
  TField* FindField(const QString& name) const { return Fields().FindField(name); }
  TField* FieldByName(const QString& name) const { return Fields().FieldByName(name); }
  QVariant FieldValues(const QString& names) const;  // one value, or a list for "A;B"

  // Editing.
  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  bool CanModify() const { return GetCanModify(); }
  bool ReadOnly() const { return m_readOnly; }
  void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
  bool Modified() const {
    Loaded();
    return m_modified;
  }
  void UpdateRecord();
  void CheckBrowseMode();
  // Cancels the edit or insert of every dataset of the calling thread that has one, each inside
  // its own guard: when the database behind them is gone, what their controls show goes back to
  // what was read (nothing was stored). The number of edits cancelled.
  static int CancelEveryEdit();
  void CheckActive() const;

  // Searching. Values: one QVariant for one field, a QVariantList for several; they are
  // converted to the fields' types. Both search the visible records, Locate through a built
  // index whose leading fields are the key fields when there is one, else by a scan.
  bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {});
  QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

  // What a walk over the visible records reads: the same stamp twice means the same records in
  // the same order with the same data values, so what was read from them may be kept. A new
  // stamp comes with every record added, posted, deleted or dropped (open, close, refresh) and
  // every change of the visible order; no two datasets ever share one.
  quint64 DataStamp() const {
    Loaded();
    return m_dataStamp;
  }

  // Bookmarks.
  TBookmark Bookmark() const;
  void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
  TBookmark GetBookmark() const { return Bookmark(); }
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark&) {}
  bool BookmarkValid(const TBookmark& bookmark) const;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

  // Data-aware controls.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return m_disableCount > 0; }

  // Filters: the expression text and the record event both apply while Filtered.
  const QString& Filter() const {
    Loaded();
    return m_filterText;
  }
  void SetFilter(const QString& text);
  bool Filtered() const {
    Loaded();
    return m_filtered;
  }
  void SetFiltered(bool filtered);
  TFilterOptions FilterOptions() const {
    Loaded();
    return m_filterOptions;
  }
  void SetFilterOptions(TFilterOptions options);
  // Re-applies filter, range and master restriction (after state the filter event reads changed).
  void Resync();

  // Calculated fields.
  bool AutoCalcFields() const { return m_autoCalcFields; }
  void SetAutoCalcFields(bool on) { m_autoCalcFields = on; }
  // Off: calculated and lookup values are computed once per record and kept.
  bool RecalcOnFetch() const { return m_recalcOnFetch; }
  void SetRecalcOnFetch(bool on) { m_recalcOnFetch = on; }

  // Indexes: a named definition, or IndexFieldNames for an ad-hoc ascending order.
  TIndexDefs& IndexDefs() {
    Loaded();
    return m_indexDefs;
  }
  const QString& IndexName() const {
    Loaded();
    return m_indexName;
  }
  void SetIndexName(const QString& name);
  const QString& IndexFieldNames() const {
    Loaded();
    return m_indexFieldNames;
  }
  void SetIndexFieldNames(const QString& names);
  void UpdateIndexes();  // rebuilds every defined index
  // Off: no index is kept up to date and the records show in their natural order; the
  // definitions and IndexName stay. Switching on selects the current index again.
  bool EnableIndexes() const {
    Loaded();
    return m_enableIndexes;
  }
  void SetEnableIndexes(bool on);
  // Ranges on the current index's leading fields (inclusive bounds).
  void SetRange(const QVariantList& startValues, const QVariantList& endValues);
  void CancelRange();

  // Master/detail: the visible records are those whose DetailFields (default: the
  // current index's leading fields, else MasterFields) equal the master's MasterFields.
  TDataSource* MasterSource() const;
  void SetMasterSource(TDataSource* source);
  const QString& MasterFields() const {
    Loaded();
    return m_masterFields;
  }
  void SetMasterFields(const QString& names);
  const QString& DetailFields() const {
    Loaded();
    return m_detailFields;
  }
  void SetDetailFields(const QString& names);

  // Events, in the platform's order.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TFilterRecordEvent OnFilterRecord;
  TDataSetErrorEvent OnPostError, OnDeleteError;

  // Fills the dataset when it is first used rather than now: the loader runs once, before the
  // first thing anyone asks of the dataset (its state, fields, records, order, filter or
  // master), and not at all if nothing does. It is dropped before it runs, so it fills the
  // dataset through the dataset's own calls; if it raises, the dataset stays as it was. A new
  // loader replaces one still pending; destroying the dataset drops it unrun.
  void LoadWhenFirstUsed(std::function<void()> loader);
  bool LoadPending() const { return m_pendingLoad != nullptr; }

 protected:
  struct RawRows;
  struct TRecord {
    quint64 id = 0;
    static constexpr int kPendingPos = 0x7fffffff;  // visible, its place not settled yet
    int viewPos = -1;  // -1 when hidden; else its visible position, renumbered lazily (ViewPos)
    bool calcDone = false;

   private:
    // Beside calcDone, so that a record takes no more room than its values need.
    mutable bool raw = false;  // not decoded yet: its row follows it (RawRow)
    bool inRawRows = false;  // placed in its RawRows' memory, which goes with them
    mutable std::uint16_t rawReads = 0;  // values read one by one from the row

   public:
    // One slot per field. A record stored raw is decoded when first read whole.
    std::vector<QVariant>& Values() const {
      if (raw) [[unlikely]] Decode();
      return values;
    }
    // The value in one slot (null past the last). A raw record decodes the value alone, until it
    // has been read more often than it has fields: then it is decoded whole.
    QVariant Value(int slot) const {
      if (raw) [[unlikely]] return RawValue(slot);
      return std::size_t(slot) < values.size() ? values[std::size_t(slot)] : QVariant();
    }
    void SetValues(std::vector<QVariant>&& v) {
      values = std::move(v);
      raw = false;
    }

   private:
    friend class TDataSet;
    friend struct RawRows;
    friend struct dataimpl::Index;  // decodes records as they enter, then reads values directly
    friend struct TRecordDeleter;
    void Decode() const;
    QVariant RawValue(int slot) const;
    // The row of a record placed in its RawRows, after the pointer to them.
    const unsigned char* RawRow() const {
      return reinterpret_cast<const unsigned char*>(this + 1) + sizeof(RawRows*);
    }
    mutable std::vector<QVariant> values;
  };
  struct TRecordDeleter {
    void operator()(TRecord* record) const {
      if (record->inRawRows)
        record->~TRecord();  // the memory goes with its RawRows
      else
        delete record;
    }
  };
  using TRecordPtr = std::unique_ptr<TRecord, TRecordDeleter>;

  // Hooks for subclasses.
  virtual void InternalOpen() {}
  virtual void InternalClose() {}
  // A new record in insert state, before OnNewRecord: the place for default values such as
  // generated keys (it runs even while controls are disabled).
  virtual void InternalInitRecord() {}
  // Called with the pending values readable through the fields (state edit/insert);
  // OldValue gives the stored ones. Raise to refuse; the dataset stays in its state.
  virtual void InternalPost(bool inserting) {}
  virtual void InternalDelete() {}
  virtual void InternalRefresh() {}
  // The key Refresh finds records again by: KeyFieldNames unless a subclass knows better.
  virtual QString RefreshKeyFields() const { return m_keyFieldNames; }
  virtual bool GetCanModify() const { return !m_readOnly; }

  // Record storage for subclasses (while opening or refreshing).
  // Values follow FieldDefs order and are converted to the fields' types.
  void AddRecord(const QVariantList& values);
  // As AddRecord, taking the values over: those already of their field's type are not copied.
  void AddRecordFrom(std::vector<QVariant>&& values);
  // Rows kept as the store delivered them and decoded (by decoder) into values when a record is
  // first read: a large fetch costs a copy per row. Decoded values are stored as their fields
  // hold them, except that an empty text stays empty. False, and nothing changes, when a data
  // field's type differs from its definition: a conversion that can fail must happen while
  // adding, through AddRecordFrom.
  bool BeginRawRecords(std::shared_ptr<const TRowDecoder> decoder);
  // Space for one raw row of size bytes (after BeginRawRecords), filled by the caller at once.
  unsigned char* AddRawRecord(std::size_t size);
  void ClearRecords();
  // Creates data fields for the FieldDefs that have none (done by Open after InternalOpen).
  void CreateFields();
  // After AddRecord outside Open/Refresh: re-applies order, filter and position.
  void RecordsChanged() { if (Active()) { RebuildIndexes(); ApplyViewChange(); } }

  void DataEvent(TDataEvent event, const void* info = nullptr);

 private:
  friend class TField;
  friend class TIndexDefs;
  friend class TDataSource;
  friend class TDataLink;
  friend class TMasterDataLink;
  friend class dataimpl::FilterExpr;
  friend struct dataimpl::Index;

  void AddField(TField* field);
  void BindFields();
  void DropAutoFields();
  void SetState(TDataSetState state);

  // Active buffer access for fields.
  const std::vector<QVariant>* ReadBuffer() const;
  QVariant GetFieldValue(const TField* field) const;
  QVariant GetOldValue(const TField* field) const;
  void SetFieldValue(TField* field, const QVariant& value);

  TRecord* CurrentRecord() const;
  TRecord* NewRecord(std::vector<QVariant> values);
  TRecord* RecordById(quint64 id) const;  // null when there is none
  void DoInsert(bool append);
  void DropInserted();
  void CheckRequiredFields();
  void CalculateFields(std::vector<QVariant>& values);
  void FetchCalcFields(TRecord* record);
  bool HasCalcFields() const { return m_calcFieldCount > 0; }
  QVariant LookupValue(const TField* field, const std::vector<QVariant>& values);

  // Visible order.
  void RebuildView();
  int PlaceRecord(TRecord* record);  // new visible position (kPendingPos when queued), -1 when hidden
  int ViewPos(TRecord* record) const;  // -1 when hidden
  // Puts the records queued by PlaceRecord into their places in m_view (and the cursor with them).
  void SettleView();
  // The cursor on the view's first row (none when empty), at the beginning.
  void CursorToFirstRow();
  void ApplyViewChange();
  void ApplyViewChangeOrRestore(const std::function<void()>& restore);
  bool Accepts(TRecord* record);
  // The master's and the range's part of Accepts: what a record shows whatever the filter.
  bool AcceptsUnfiltered(TRecord* record);
  void Reposition(TRecord* preferred, int fallbackPos);
  void AfterCursorMove();
  bool MasterRestricts() const;
  void PrepareMasterValues();
  void MasterChanged();

  // Indexes.
  dataimpl::Index* BuildIndex(const QString& name, const QString& fields, TIndexOptions options);
  void SelectCurrentIndex();
  void ChangeOrder(const QString& oldName, const QString& oldFields);
  void RebuildIndexes();
  void IndexInsert(TRecord* record);
  void IndexRemove(TRecord* record);
  void DropIndexes();
  void IndexDefsChanged();
  dataimpl::Index* MatchingIndex(const std::vector<TField*>& fields, TLocateOptions options) const;
  dataimpl::Index* SearchIndex(const std::vector<TField*>& fields, TLocateOptions options);
  // The records a search looks at: those the cursor moves over, or those the master and the
  // range let through whatever the filter hides (a lookup field's value: a filter narrows what a
  // list offers, not what a stored key shows).
  enum class TSearchScope { Visible, Unfiltered };
  TRecord* FindRecord(const QStringList& names, const QVariantList& values, TLocateOptions options,
                      TSearchScope scope);
  TRecord* FindRecord(const std::vector<TField*>& fields, const QVariantList& values, TLocateOptions options,
                      TSearchScope scope);
  bool RecordMatches(TRecord* record, const std::vector<TField*>& fields, const QVariantList& values,
                     TLocateOptions options);

  // Links.
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void NotifyLinks(TDataEvent event, const void* info);

  void Loaded() const {
    if (m_pendingLoad) [[unlikely]] RunPendingLoad();
  }
  // After a change of the records or of the visible order.
  void DataChanged() { m_dataStamp = NewDataStamp(); }
  static quint64 NewDataStamp();
  void RunPendingLoad() const;

  void Fire(const TDataSetNotifyEvent& event) { if (event) event(this); }
  void DoAfterScroll();
  void DoBeforeScroll();

  mutable std::unique_ptr<std::function<void()>> m_pendingLoad;
  TDataSetState m_state = dsInactive;
  quint64 m_dataStamp = NewDataStamp();
  TFields m_fields;
  std::vector<std::unique_ptr<TField>> m_ownedFields;
  TFieldDefs m_fieldDefs;
  std::vector<int> m_defSlots;  // field slot of each FieldDef, -1 when it has no data field
  bool m_defSlotsInOrder = false;  // FieldDef i fills slot i, and there are no other slots
  int m_calcFieldCount = 0;
  std::vector<TField*> m_calcFields;  // the calculated and lookup fields, in field order
  bool m_readOnly = false;
  bool m_modified = false;
  bool m_autoCalcFields = true;
  bool m_recalcOnFetch = true;

  // Before m_records: records placed in them go first.
  std::unique_ptr<RawRows> m_rawRows;  // the raw rows of m_records, until ClearRecords
  std::vector<std::unique_ptr<RawRows>> m_retiredRawRows;  // earlier fetches' rows still held
  std::vector<TRecordPtr> m_records;  // natural order
  mutable std::unordered_map<quint64, TRecord*> m_byId;
  mutable bool m_byIdComplete = true;  // false: m_byId is rebuilt when next asked
  bool m_idsInNaturalOrder = true;  // record ids rise along m_records (no Insert in between, no ids kept by Refresh)
  quint64 m_nextId = 11;  // bookmarks of 10 or less are never valid
  QString m_keyFieldNames;
  std::vector<TRecord*> m_view;  // visible records in the current order
  mutable int m_viewPosValidTo = 0;  // m_view[i]->viewPos is exact below this
  // Visible records posted in index order but not yet placed in m_view (viewPos kPendingPos):
  // a run of posts costs one merge when the order is next read. Only a pending append may
  // stand after them, at the end of m_view.
  std::vector<TRecord*> m_viewPending;
  TRecord* m_cursorRecord = nullptr;  // the current record while it is queued (m_cursor unknown)
  int m_cursor = -1;
  bool m_bof = true;
  bool m_eof = true;
  TRecord* m_inserted = nullptr;  // pending insert, already placed in m_view
  std::vector<QVariant> m_editBuffer;
  std::vector<QVariant>* m_tempBuffer = nullptr;  // calc fields / filter evaluation
  TRecord* m_linkRecord = nullptr;  // a data link's ActiveRecord override
  TDataSetState m_tempState = dsInactive;

  QString m_filterText;
  std::unique_ptr<dataimpl::FilterExpr> m_filterExpr;
  bool m_filtered = false;
  TFilterOptions m_filterOptions;

  TIndexDefs m_indexDefs{this};
  QString m_indexName;
  QString m_indexFieldNames;
  std::vector<std::unique_ptr<dataimpl::Index>> m_indexes;
  dataimpl::Index* m_currentIndex = nullptr;
  QHash<QString, int> m_searchScans;  // scans by key fields, until they earn an index
  // The name lists Lookup was last given, resolved to fields while the field list stays.
  struct NamedLookup {
    quint64 fieldsGeneration = 0;
    QString keyFields, resultFields;
    std::vector<TField*> keys, results;
    bool calcResult = false;
  };
  std::array<std::shared_ptr<const NamedLookup>, 8> m_namedLookups;  // kept alive by a search using one
  std::size_t m_nextNamedLookup = 0;
  bool m_enableIndexes = true;
  bool m_rangeActive = false;
  QVariantList m_rangeStart, m_rangeEnd;

  std::unique_ptr<TMasterDataLink> m_masterLink;
  QString m_masterFields;
  QString m_detailFields;
  std::vector<int> m_detailSlots;  // set while a master restricts the records
  QVariantList m_masterValues;

  std::vector<TDataSource*> m_dataSources;
  int m_disableCount = 0;
  TDataSetState m_disableState = dsInactive;
  bool m_enableEventPending = false;
  bool m_enableStatePending = false;
};
