#include "platform/data/TDataSet.h"

#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <mutex>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "platform/data/internal/DataImpl.h"
#include "platform/data/TDataSource.h"

using dataimpl::CompareValues;
using dataimpl::Index;

// Follows the master dataset for a detail dataset.
class TMasterDataLink : public TDataLink {
 public:
  explicit TMasterDataLink(TDataSet* detail) : m_detail(detail) { m_isMasterLink = true; }

 protected:
  void ActiveChanged() override { Changed(); }
  // A pending detail edit is posted before the master leaves its record.
  void CheckBrowseMode() override {
    if (m_detail->Active()) m_detail->CheckBrowseMode();
  }
  void DataSetChanged() override { Changed(); }
  void DataSetScrolled(int) override { Changed(); }
  void RecordChanged(TField* field) override {
    if (!field) {
      Changed();
      return;
    }
    for (const QString& n : SplitFieldNames(m_detail->MasterFields()))
      if (n.compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
        Changed();
        return;
      }
  }

 private:
  void Changed() {
    if (!m_detail->Active()) {
      m_known = false;  // the detail reads the master afresh when it opens
      return;
    }
    QVariantList values = CurrentValues();
    if (m_known && values == m_values) return;
    m_known = true;
    m_values = values;
    m_detail->MasterChanged();
  }
  QVariantList CurrentValues() const {
    QVariantList values;
    TDataSet* master = DataSet();
    if (!Active() || !master) return values;
    for (const QString& n : SplitFieldNames(m_detail->MasterFields()))
      values << master->FieldByName(n)->Value();
    values << QVariant(true);  // marks an active master
    return values;
  }

  friend class TDataSet;
  TDataSet* m_detail;
  bool m_known = false;
  QVariantList m_values;
};

namespace {

// Puts a variable back to the value it has now when the scope ends, however it ends.
template <class T>
[[nodiscard]] auto keepValue(T& variable) {
  return qScopeGuard([&variable, saved = variable] { variable = saved; });
}

QVariantList KeyList(const QStringList& names, const QVariant& keyValues) {
  QVariantList values;
  if (names.size() == 1 && keyValues.typeId() != QMetaType::QVariantList) values << keyValues;
  else values = keyValues.toList();
  if (values.size() != names.size())
    DatabaseError(QStringLiteral("Wrong number of key values: %1 fields, %2 values")
                      .arg(names.size())
                      .arg(values.size()));
  return values;
}

// False when converting a key to the field's type would change it (a text longer than the
// field, a fraction for an integer field): no stored value can equal such a key.
bool KeyFitsField(const TField* f, const QVariant& key) {
  switch (f->DataType()) {
    case ftString:
      return f->Size() <= 0 || key.typeId() != QMetaType::QString || dataimpl::TextLength(key.toString()) <= f->Size();
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
      if (key.typeId() == QMetaType::Double || key.typeId() == QMetaType::Float) {
        const double d = key.toDouble();
        return std::trunc(d) == d;
      }
      return true;
    default:
      return true;
  }
}

QString NotEditing() {
  return dataimpl::Message("_MsgErr_Data_Not_Editing", "The record is not being edited: the change was not kept.");
}
QString EmptyDataSet() { return dataimpl::Message("_MsgErr_Data_Empty", "There is no record to work on."); }
QString ReadOnlyDataSet() {
  return dataimpl::Message("_MsgErr_Data_Read_Only", "These data are read-only: they cannot be modified.");
}
QString ClosedDataSet() { return dataimpl::Message("_MsgErr_Data_Closed", "These data are not open."); }

}  // namespace

// ---- TIndexDefs ----

TIndexDef& TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options) {
  if (name.trimmed().isEmpty()) DatabaseError(QStringLiteral("Index name missing"));
  if (IndexOf(name) >= 0) DatabaseError(QStringLiteral("Duplicate index name '%1'").arg(name));
  if (SplitFieldNames(fields).isEmpty())
    DatabaseError(QStringLiteral("Index '%1' has no fields").arg(name));
  m_defs.push_back(TIndexDef{name, fields, options});
  return m_defs.back();
}

void TIndexDefs::Clear() {
  m_defs.clear();
  m_owner->IndexDefsChanged();
}

int TIndexDefs::IndexOf(const QString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (m_defs[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

const TIndexDef* TIndexDefs::Find(const QString& name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : &m_defs[i];
}

// ---- construction, fields ----

namespace {
// Every live dataset, for CancelEveryEdit.
std::mutex g_dataSetsMutex;
QSet<TDataSet*>& liveDataSets() {
  static QSet<TDataSet*> sets;
  return sets;
}
}  // namespace

TDataSet::TDataSet(QObject* owner) : QObject(owner) {
  const std::lock_guard<std::mutex> lock(g_dataSetsMutex);
  liveDataSets().insert(this);
}

int TDataSet::CancelEveryEdit() {
  QList<TDataSet*> editing;
  {
    const std::lock_guard<std::mutex> lock(g_dataSetsMutex);
    // Only this thread's: a dataset of another thread is that thread's to change.
    for (TDataSet* d : std::as_const(liveDataSets()))
      if (d->thread() == QThread::currentThread() && !d->m_pendingLoad && IsEditMode(d->m_state)) editing << d;
  }
  int cancelled = 0;
  for (TDataSet* d : editing) {
    {
      // A handler of an earlier cancel may have freed it.
      const std::lock_guard<std::mutex> lock(g_dataSetsMutex);
      if (!liveDataSets().contains(d)) continue;
    }
    try {
      d->Cancel();
      ++cancelled;
    } catch (...) {
      // a handler of its own failed: the other datasets are cancelled all the same
    }
  }
  return cancelled;
}

void TDataSet::LoadWhenFirstUsed(std::function<void()> loader) {
  m_pendingLoad = loader ? std::make_unique<std::function<void()>>(std::move(loader)) : nullptr;
}

void TDataSet::RunPendingLoad() const {
  const std::unique_ptr<std::function<void()>> load = std::move(m_pendingLoad);
  (*load)();
}

TDataSet::~TDataSet() {
  {
    const std::lock_guard<std::mutex> lock(g_dataSetsMutex);
    liveDataSets().remove(this);
  }
  m_masterLink.reset();
  const auto sources = m_dataSources;
  for (TDataSource* s : sources) s->SetDataSet(nullptr);
}

TDataSetState TDataSet::State() const {
  Loaded();
  return m_tempBuffer ? m_tempState : m_state;
}

// Called from TField's constructor: raising there makes the new-expression free the field.
void TDataSet::AddField(TField* field) {
  if (Active()) DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
  if (m_fields.FindField(field->FieldName()))
    DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(field->FieldName()));
  m_ownedFields.emplace_back(field);
  m_fields.m_list.push_back(field);
  // Its name matches none of the others in any case: the positions the name look-ups hold stay
  // right and the names stay as distinct as they were, so neither is made again (for a table of
  // dozens of fields, each added after a look-up of its name, that was quadratic).
  m_fields.m_generation = TFields::NewGeneration();
}

void TDataSet::CreateFields() {
  if (Active()) return;  // fields stay as they are while open
  std::vector<TField*> ordered;
  std::vector<TField*> rest = m_fields.m_list;
  for (int i = 0; i < m_fieldDefs.Count(); ++i) {
    const TFieldDef& def = m_fieldDefs[i];
    auto it = std::find_if(rest.begin(), rest.end(), [&](TField* f) {
      return f->FieldKind() == fkData && f->FieldName().compare(def.Name, Qt::CaseInsensitive) == 0;
    });
    if (it != rest.end()) {
      ordered.push_back(*it);
      rest.erase(it);
      continue;
    }
    auto* f = new TField(nullptr, def.Name, def.DataType, def.Size, fkData);
    f->m_dataSet = this;
    f->m_required = def.Required;
    f->m_autoCreated = true;
    m_ownedFields.emplace_back(f);
    ordered.push_back(f);
  }
  ordered.insert(ordered.end(), rest.begin(), rest.end());
  if (ordered != m_fields.m_list) {
    m_fields.m_list = ordered;
    m_fields.Changed();
  }
  BindFields();
  // Definition i has the data field at position i: the fields above were laid out that way.
  m_defSlots.resize(std::size_t(m_fieldDefs.Count()));
  for (int i = 0; i < m_fieldDefs.Count(); ++i) m_defSlots[std::size_t(i)] = i;
  m_defSlotsInOrder = m_fieldDefs.Count() == m_fields.Count();
}

void TDataSet::BindFields() {
  m_calcFieldCount = 0;
  m_calcFields.clear();
  for (int i = 0; i < m_fields.Count(); ++i) {
    m_fields.m_list[i]->m_bufferIndex = i;
    if (m_fields.m_list[i]->FieldKind() != fkData) {
      ++m_calcFieldCount;
      m_calcFields.push_back(m_fields.m_list[i]);
    }
  }
}

void TDataSet::DropAutoFields() {
  auto& list = m_fields.m_list;
  list.erase(std::remove_if(list.begin(), list.end(), [](TField* f) { return f->m_autoCreated; }),
             list.end());
  m_fields.Changed();
  m_ownedFields.erase(std::remove_if(m_ownedFields.begin(), m_ownedFields.end(),
                                     [](const std::unique_ptr<TField>& f) { return f->m_autoCreated; }),
                      m_ownedFields.end());
  for (TField* f : list) f->m_bufferIndex = -1;
}

QVariant TDataSet::FieldValues(const QString& names) const {
  Loaded();
  const QStringList list = SplitFieldNames(names);
  if (list.size() == 1) return FieldByName(list[0])->Value();
  QVariantList values;
  for (const QString& n : list) values << FieldByName(n)->Value();
  return values;
}

// ---- records ----

quint64 TDataSet::NewDataStamp() {
  static std::atomic<quint64> next{1};
  return next++;
}

TDataSet::TRecord* TDataSet::NewRecord(std::vector<QVariant> values) {
  DataChanged();
  TRecordPtr r(new TRecord);
  r->id = m_nextId++;
  r->values = std::move(values);
  TRecord* raw = r.get();
  if (m_byIdComplete) m_byId[raw->id] = raw;
  m_records.push_back(std::move(r));
  return raw;
}

TDataSet::TRecord* TDataSet::RecordById(quint64 id) const {
  if (!m_byIdComplete) {
    // Records added in bulk are found by id only once a bookmark is asked for.
    m_byId.clear();
    m_byId.reserve(m_records.size());
    for (const auto& r : m_records) m_byId.emplace(r->id, r.get());
    m_byIdComplete = true;
  }
  const auto it = m_byId.find(id);
  return it == m_byId.end() ? nullptr : it->second;
}

// The raw rows of a fetch: their bytes in blocks, each row preceded by a pointer to this object,
// and what turns a row into a record's values.
struct TDataSet::RawRows {
  std::shared_ptr<const TRowDecoder> decoder;
  std::vector<TField*> fields;  // the data field of each definition (at the definition's slot)
  // Per definition: the character limit of a text field (0: none), or -1: the field's own
  // conversion, which cannot fail for a value of its own type.
  std::vector<int> textLimits;
  int width = 0;  // slots of a record
  int decodeAfter = 0;  // single reads of a record before it is decoded whole
  int readAlone = 0, readAgain = 0;  // records read value by value; of those, decoded whole later

  // Whether the next value read from a record (reads: its values read so far) is decoded alone.
  // A record read more often than it has fields is decoded whole; once most records read value
  // by value came to that, the rest of the fetch is decoded whole at a record's first read.
  bool ReadAlone(std::uint16_t& reads) {
    if (reads == 0) {
      if (readAlone >= 8 && 2 * readAgain > readAlone) return false;
      ++readAlone;
    }
    if (++reads < decodeAfter) return true;
    ++readAgain;
    return false;
  }

  static RawRows* Of(const unsigned char* row) {
    RawRows* rows;
    std::memcpy(&rows, row - sizeof rows, sizeof rows);
    return rows;
  }

  // A decoded value of definition i as its field holds it.
  void Store(std::size_t i, QVariant& v) const {
    if (!v.isValid()) return;
    const int limit = textLimits[i];
    if (limit < 0) {
      if (!fields[i]->Holds(v)) v = fields[i]->Convert(v);
    } else if (limit > 0 && v.typeId() == QMetaType::QString &&
               static_cast<const QString*>(v.constData())->size() > limit) {
      v = dataimpl::TextLeft(v.toString(), limit);
    }
  }

  // A record with room for its row of size bytes after it (record->raw), side by side with
  // the records before it. Blocks grow from small (most results have a few rows) to kMaxBlock.
  TRecord* Allocate(std::size_t size) {
    static_assert(sizeof(TRecord) % alignof(RawRows*) == 0 && alignof(TRecord) <= alignof(std::max_align_t));
    static constexpr std::size_t kAlign = alignof(TRecord), kMaxBlock = 256 * 1024;
    const std::size_t need = (sizeof(TRecord) + sizeof(RawRows*) + size + kAlign - 1) & ~(kAlign - 1);
    if (used + need > blockSize) {
      blockSize = std::max(need, std::min(kMaxBlock, blockSize * 2));
      blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(blockSize));
      used = 0;
    }
    unsigned char* at = blocks.back().get() + used;
    used += need;
    auto* record = new (at) TRecord;
    record->inRawRows = true;
    record->raw = true;
    RawRows* self = this;
    std::memcpy(at + sizeof(TRecord), &self, sizeof self);
    return record;
  }

 private:
  std::vector<std::unique_ptr<unsigned char[]>> blocks;
  std::size_t blockSize = 2048, used = 2048;  // the first block is twice this
};

void TDataSet::TRecord::Decode() const {
  const unsigned char* row = RawRow();
  const RawRows* rows = RawRows::Of(row);
  std::vector<QVariant> decoded(std::size_t(rows->width));
  rows->decoder->Decode(row, decoded.data());
  for (std::size_t i = 0; i < rows->fields.size(); ++i) rows->Store(i, decoded[i]);
  values = std::move(decoded);
  raw = false;
}

QVariant TDataSet::TRecord::RawValue(int slot) const {
  // One result object, so that it is built in the caller's place.
  QVariant v;
  const unsigned char* row = RawRow();
  RawRows* rows = RawRows::Of(row);
  if (std::size_t(slot) < rows->fields.size() && rows->ReadAlone(rawReads)) {
    rows->decoder->Value(row, slot, v);
    rows->Store(std::size_t(slot), v);
  } else {
    Decode();
    if (std::size_t(slot) < values.size()) v = values[std::size_t(slot)];
  }
  return v;
}

bool TDataSet::BeginRawRecords(std::shared_ptr<const TRowDecoder> decoder) {
  if (m_fields.m_list.empty() || m_fields.m_list.front()->m_bufferIndex < 0 ||
      int(m_defSlots.size()) != m_fieldDefs.Count())
    CreateFields();
  auto rows = std::make_unique<RawRows>();
  for (int i = 0; i < m_fieldDefs.Count(); ++i) {
    const int slot = m_defSlots[std::size_t(i)];
    TField* f = slot >= 0 ? m_fields[slot] : nullptr;
    if (!f || slot != i || f->DataType() != m_fieldDefs[i].DataType) return false;
    rows->fields.push_back(f);
    const bool text = f->DataType() == ftString || f->DataType() == ftMemo;
    rows->textLimits.push_back(!text ? -1 : (f->DataType() == ftString && f->Size() > 0 ? f->Size() : 0));
  }
  rows->decoder = std::move(decoder);
  rows->width = m_fields.Count();
  rows->decodeAfter = std::min(0xffff, int(rows->fields.size()) + 1);
  // Rows of an earlier fetch keep their own decoder: a dataset refreshed without ClearRecords
  // keeps those records.
  if (m_rawRows) m_retiredRawRows.push_back(std::move(m_rawRows));
  m_rawRows = std::move(rows);
  return true;
}

unsigned char* TDataSet::AddRawRecord(std::size_t size) {
  DataChanged();
  TRecordPtr r(m_rawRows->Allocate(size));
  r->id = m_nextId++;
  m_byIdComplete = false;
  m_records.push_back(std::move(r));
  return const_cast<unsigned char*>(m_records.back()->RawRow());
}


void TDataSet::AddRecord(const QVariantList& values) {
  AddRecordFrom(std::vector<QVariant>(values.begin(), values.end()));
}

void TDataSet::AddRecordFrom(std::vector<QVariant>&& values) {
  if (m_fields.m_list.empty() || m_fields.m_list.front()->m_bufferIndex < 0 ||
      int(m_defSlots.size()) != m_fieldDefs.Count())
    CreateFields();
  // Convert first: a value the field cannot hold raises before anything is stored.
  const int n = std::min<int>(int(values.size()), int(m_defSlots.size()));
  for (int i = 0; i < n; ++i) {
    const int slot = m_defSlots[i];
    if (slot >= 0 && !m_fields[slot]->Holds(values[i])) values[i] = m_fields[slot]->Convert(values[i]);
  }
  std::vector<QVariant> row;
  if (m_defSlotsInOrder && values.size() == m_defSlots.size()) {
    row = std::move(values);
  } else {
    row.resize(m_fields.Count());
    for (int i = 0; i < n; ++i)
      if (m_defSlots[i] >= 0) row[m_defSlots[i]] = std::move(values[i]);
  }
  m_byIdComplete = false;
  NewRecord(std::move(row));
}

void TDataSet::ClearRecords() {
  DataChanged();
  for (auto& idx : m_indexes) idx->Clear();
  m_view.clear();
  m_viewPending.clear();
  m_cursorRecord = nullptr;
  m_byId.clear();
  m_byIdComplete = true;
  m_idsInNaturalOrder = true;
  m_records.clear();
  m_rawRows.reset();
  m_retiredRawRows.clear();
  m_inserted = nullptr;
  m_linkRecord = nullptr;
  m_viewPosValidTo = 0;
  m_cursor = -1;
  m_bof = m_eof = true;
}

TDataSet::TRecord* TDataSet::CurrentRecord() const {
  if (m_cursorRecord) return m_cursorRecord;
  if (m_cursor < 0 || m_cursor >= int(m_view.size())) return nullptr;
  return m_view[m_cursor];
}

// ---- buffers ----

const std::vector<QVariant>* TDataSet::ReadBuffer() const {
  if (m_tempBuffer) return m_tempBuffer;
  if (m_linkRecord) return &m_linkRecord->Values();
  if (IsEditMode(m_state)) return &m_editBuffer;
  TRecord* r = CurrentRecord();
  return r ? &r->Values() : nullptr;
}

QVariant TDataSet::GetFieldValue(const TField* field) const {
  if (field->m_bufferIndex < 0) return QVariant();
  if (!m_tempBuffer && (m_linkRecord || !IsEditMode(m_state))) {
    // A stored record, read one value at a time (ReadBuffer would decode it whole).
    const TRecord* r = m_linkRecord ? m_linkRecord : CurrentRecord();
    return r ? r->Value(field->m_bufferIndex) : QVariant();
  }
  const std::vector<QVariant>* buf = ReadBuffer();
  if (!buf || field->m_bufferIndex >= int(buf->size())) return QVariant();
  return (*buf)[field->m_bufferIndex];
}

QVariant TDataSet::GetOldValue(const TField* field) const {
  if (field->m_bufferIndex < 0 || m_state == dsInsert) return QVariant();
  TRecord* r = CurrentRecord();
  return r ? r->Value(field->m_bufferIndex) : QVariant();
}

void TDataSet::SetFieldValue(TField* field, const QVariant& value) {
  if (field->m_bufferIndex < 0) DatabaseError(ClosedDataSet());
  const TDataSetState state = State();
  if (state == dsCalcFields) {
    if (field->FieldKind() == fkData) DatabaseError(NotEditing());
    (*m_tempBuffer)[field->m_bufferIndex] = field->Convert(value);
    return;
  }
  if (!IsEditMode(state) || m_tempBuffer) DatabaseError(NotEditing());
  if (field->FieldKind() == fkData && field->ReadOnly())
    DatabaseError(dataimpl::FieldMessage(field, "_MsgErr_Data_Value_Read_Only", "This value cannot be modified.",
                                         "_MsgErr_Data_Field_Read_Only", "Field '%1' cannot be modified."));
  if (field->FieldKind() == fkLookup) {
    // Writing a lookup field chooses the lookup row: its keys go into KeyFields.
    const QStringList keys = SplitFieldNames(field->KeyFields());
    QVariantList keyValues;
    if (value.isValid()) {
      TDataSet* lookup = field->LookupDataSet();
      if (!lookup) DatabaseError(QStringLiteral("Field '%1' has no lookup dataset").arg(field->DisplayName()));
      const QVariant found = lookup->Lookup(field->LookupResultField(), value, field->LookupKeyFields());
      if (!found.isValid())
        DatabaseError(dataimpl::FieldMessage(field, "_MsgErr_Data_Invalid_Value", "'%1' is not a valid value.",
                                             "_MsgErr_Data_Field_Invalid_Value",
                                             "'%2' is not a valid value for field '%1'.", {value.toString()}));
      keyValues = keys.size() == 1 ? QVariantList{found} : found.toList();
    }
    for (int i = 0; i < keys.size(); ++i) FieldByName(keys[i])->SetValue(keyValues.value(i));
    return;
  }
  QVariant converted = field->Convert(value);
  // A bound holds for every write; a row stored before it was declared keeps its own value.
  if (field->HasBounds() && !(state == dsEdit && converted == GetOldValue(field))) field->CheckBounds(converted);
  m_editBuffer[field->m_bufferIndex] = std::move(converted);
  if (field->FieldKind() == fkData) {
    m_modified = true;
    if (m_autoCalcFields && HasCalcFields()) CalculateFields(m_editBuffer);
  }
  if (field->OnChange) field->OnChange(field);
  DataEvent(deFieldChange, field);
}

// ---- calculated and lookup fields ----

void TDataSet::CalculateFields(std::vector<QVariant>& values) {
  const auto keepBuffer = keepValue(m_tempBuffer);
  const auto keepState = keepValue(m_tempState);
  m_tempBuffer = &values;
  m_tempState = dsCalcFields;
  for (TField* f : m_calcFields) {
    QVariant& v = values[f->m_bufferIndex];
    if (v.isValid()) v = QVariant();
  }
  for (TField* f : m_calcFields)
    if (f->FieldKind() == fkLookup) values[f->m_bufferIndex] = LookupValue(f, values);
  if (OnCalcFields) OnCalcFields(this);
}

QVariant TDataSet::LookupValue(const TField* field, const std::vector<QVariant>& values) {
  TDataSet* lookup = field->LookupDataSet();
  if (!lookup || !lookup->Active()) return QVariant();
  // Every record looks up with the same names: they are resolved once per field list.
  std::unique_ptr<TField::LookupPlan>& plan = field->m_lookupPlan;
  if (!plan) plan = std::make_unique<TField::LookupPlan>();
  if (plan->ownFields != m_fields.m_generation) {
    plan->ownFields = 0;
    plan->lookup = nullptr;
    plan->keys.clear();
    for (const QString& n : SplitFieldNames(field->KeyFields())) {
      TField* k = FindField(n);
      if (!k) {
        plan->keys.clear();
        break;  // the search by names below reports it where it did
      }
      plan->keys.push_back(k);
    }
    if (!plan->keys.empty()) plan->ownFields = m_fields.m_generation;
  }
  if (plan->ownFields == m_fields.m_generation) {
    QVariantList keys;
    for (const TField* k : plan->keys) {
      const QVariant& v = values[k->m_bufferIndex];
      if (!v.isValid()) return QVariant();
      keys << v;
    }
    if (plan->lookup != lookup || plan->lookupFields != lookup->m_fields.m_generation) {
      plan->lookup = nullptr;
      const QStringList names = SplitFieldNames(field->LookupKeyFields());
      KeyList(names, keys.size() == 1 ? keys[0] : QVariant(keys));  // raises on a count mismatch
      plan->lookupKeys.clear();
      for (const QString& n : names) plan->lookupKeys.push_back(lookup->FieldByName(n));
      plan->results.clear();
      plan->calcResult = false;
      for (const QString& n : SplitFieldNames(field->LookupResultField())) {
        TField* r = lookup->FindField(n);
        plan->results.push_back(r);
        plan->calcResult |= r && r->FieldKind() != fkData;
      }
      plan->lookup = lookup;
      plan->lookupFields = lookup->m_fields.m_generation;
    }
    TRecord* r = lookup->FindRecord(plan->lookupKeys, keys, {}, TSearchScope::Unfiltered);
    if (!r) return QVariant();
    QVariantList out;
    for (std::size_t i = 0; i < plan->results.size(); ++i)
      if (!plan->results[i]) lookup->FieldByName(SplitFieldNames(field->LookupResultField())[int(i)]);  // raises
    // A calculated key had the search calculate the record it found, results with it.
    const bool calculated = std::any_of(plan->lookupKeys.begin(), plan->lookupKeys.end(),
                                        [](const TField* k) { return k->FieldKind() != fkData; });
    if (plan->calcResult && !calculated) lookup->FetchCalcFields(r);
    if (plan->results.size() == 1) return r->Values()[plan->results[0]->m_bufferIndex];
    for (const TField* f : plan->results) out << r->Values()[f->m_bufferIndex];
    return out;
  }

  QVariantList keys;
  for (const QString& n : SplitFieldNames(field->KeyFields())) {
    TField* k = FindField(n);
    if (!k) DatabaseError(QStringLiteral("Field '%1' not found").arg(n));
    const QVariant v = values[k->m_bufferIndex];
    if (!v.isValid()) return QVariant();
    keys << v;
  }
  if (keys.isEmpty()) return QVariant();
  return lookup->Lookup(field->LookupKeyFields(), keys.size() == 1 ? keys[0] : QVariant(keys),
                        field->LookupResultField());
}

void TDataSet::FetchCalcFields(TRecord* record) {
  if (!record || !HasCalcFields() || record == m_inserted) return;
  if (!m_recalcOnFetch && record->calcDone) return;
  CalculateFields(record->Values());
  record->calcDone = true;
}

// ---- open, close, refresh ----

void TDataSet::SetActive(bool active) {
  Loaded();
  if (active) Open();
  else Close();
}

void TDataSet::Open() {
  Loaded();
  if (Active()) return;
  Fire(BeforeOpen);
  // A failure leaves the dataset closed, with the subclass's store closed too.
  bool opened = false;
  auto undo = [&] {
    m_state = dsInactive;
    if (opened) {
      try {
        InternalClose();
      } catch (...) {
        // The open's own failure is the one passed on.
      }
    }
    ClearRecords();
    DropIndexes();
    DropAutoFields();
  };
  try {
    ClearRecords();
    InternalOpen();
    opened = true;
    CreateFields();
    if (m_filterExpr && m_filtered) m_filterExpr->Bind(this);
    m_state = dsBrowse;
    m_modified = false;
    SelectCurrentIndex();
    RebuildView();
  } catch (...) {
    undo();
    throw;
  }
  CursorToFirstRow();
  FetchCalcFields(CurrentRecord());
  DataEvent(deUpdateState);
  Fire(AfterOpen);
  if (!IsEmpty()) DoAfterScroll();
}

void TDataSet::Close() {
  Loaded();
  if (!Active()) return;
  Fire(BeforeClose);
  m_inserted = nullptr;  // a pending insert is dropped with the records
  m_editBuffer.clear();
  m_linkRecord = nullptr;
  m_state = dsInactive;
  m_modified = false;
  auto dropRecords = [this] {
    ClearRecords();
    DropIndexes();
    DropAutoFields();
  };
  // The controls hear of the close while the fields they are bound to still exist: a control's
  // handler may read another control's field before that control has heard. The notice may
  // raise; the store is closed and the records go all the same, and the first error is passed on
  // (not a scope guard: a destructor could not pass that error on).
  try {
    DataEvent(deUpdateState);
  } catch (...) {
    try {
      InternalClose();
    } catch (...) {
      // The notice's failure is the one passed on.
    }
    dropRecords();
    throw;
  }
  try {
    InternalClose();
  } catch (...) {
    dropRecords();
    throw;
  }
  dropRecords();
  Fire(AfterClose);
}

namespace {
// One text per key: the values with their types, so that 1 and "1" and null stay apart.
QString keyText(const std::vector<QVariant>& values, const std::vector<int>& keySlots) {
  QString text;
  for (const int slot : keySlots) {
    const QVariant& v = values[size_t(slot)];
    text += v.isNull() ? QStringLiteral("\x01") : QString::number(v.typeId()) + u':' + v.toString();
    text += QChar(0x1f);
  }
  return text;
}
}  // namespace

void TDataSet::Refresh() {
  Loaded();
  CheckBrowseMode();
  SettleView();
  const int pos = m_cursor;
  // Records found again by their key keep their identity (the cursor's record, bookmarks).
  std::vector<int> keySlots;
  for (const QString& name : SplitFieldNames(RefreshKeyFields())) {
    TField* f = FindField(name);
    if (!f || f->FieldKind() != fkData || f->m_bufferIndex < 0) {
      keySlots.clear();
      break;
    }
    keySlots.push_back(f->m_bufferIndex);
  }
  std::unordered_map<QString, quint64> oldIds;
  if (!keySlots.empty())
    for (const auto& r : m_records) oldIds.emplace(keyText(r->Values(), keySlots), r->id);
  const TRecord* current = CurrentRecord();
  const quint64 currentId = current ? current->id : 0;
  const auto keepIdentities = [&] {
    if (keySlots.empty()) return;
    for (const auto& r : m_records) {
      const auto it = oldIds.find(keyText(r->Values(), keySlots));
      if (it == oldIds.end()) continue;
      m_byId.erase(r->id);
      r->id = it->second;
      m_idsInNaturalOrder = false;
      m_byId[r->id] = r.get();
      oldIds.erase(it);  // a key met twice: only the first takes the identity
    }
  };
  const auto preferred = [&]() -> TRecord* {
    const auto it = m_byId.find(currentId);
    return keySlots.empty() || it == m_byId.end() ? nullptr : it->second;
  };
  try {
    InternalRefresh();
  } catch (...) {
    // Show what the store gave before failing.
    keepIdentities();
    RebuildIndexes();
    RebuildView();
    Reposition(preferred(), pos);
    DataEvent(deDataSetChange);
    throw;
  }
  keepIdentities();
  RebuildIndexes();
  RebuildView();
  Reposition(preferred(), pos);
  FetchCalcFields(CurrentRecord());
  DataEvent(deDataSetChange);
}

void TDataSet::CheckActive() const {
  Loaded();
  if (!Active()) DatabaseError(ClosedDataSet());
}

void TDataSet::SetState(TDataSetState state) {
  if (m_state == state) return;
  m_state = state;
  m_modified = false;
  DataEvent(deUpdateState);
}

// ---- navigation ----

void TDataSet::DoBeforeScroll() { Fire(BeforeScroll); }
void TDataSet::DoAfterScroll() { Fire(AfterScroll); }

void TDataSet::CursorToFirstRow() {
  m_cursor = m_view.empty() ? -1 : 0;
  m_bof = true;
  m_eof = m_view.empty();
}

void TDataSet::First() {
  Loaded();
  CheckBrowseMode();
  DoBeforeScroll();
  SettleView();
  CursorToFirstRow();
  AfterCursorMove();
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  Loaded();
  CheckBrowseMode();
  DoBeforeScroll();
  SettleView();
  m_cursor = int(m_view.size()) - 1;
  m_eof = true;
  m_bof = m_view.empty();
  AfterCursorMove();
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  Loaded();
  CheckBrowseMode();
  DoBeforeScroll();
  SettleView();
  int moved = 0;
  const int n = int(m_view.size());
  if (n > 0 && ((distance > 0 && !m_eof) || (distance < 0 && !m_bof))) {
    m_bof = m_eof = false;
    // In 64 bits: a distance near INT_MAX or INT_MIN must not overflow.
    qint64 target = qint64(m_cursor) + distance;
    if (target >= n) {
      target = n - 1;
      m_eof = true;
    } else if (target < 0) {
      target = 0;
      m_bof = true;
    }
    moved = int(target) - m_cursor;
    m_cursor = int(target);
    AfterCursorMove();
    DataEvent(deDataSetScroll);
  }
  DoAfterScroll();
  return moved;
}

int TDataSet::RecNo() const {
  Loaded();
  const_cast<TDataSet*>(this)->SettleView();
  if (!Active() || m_cursor < 0) return 0;
  return m_cursor + 1;
}

void TDataSet::SetRecNo(int recNo) {
  Loaded();
  CheckBrowseMode();
  SettleView();
  if (m_view.empty()) return;
  const int target = std::clamp(recNo, 1, int(m_view.size())) - 1;
  if (target == m_cursor) return;
  DoBeforeScroll();
  SettleView();
  m_cursor = target;
  m_bof = m_eof = false;
  AfterCursorMove();
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

int TDataSet::RecordCount() const {
  Loaded();
  if (!Active()) return 0;
  return int(m_view.size() + m_viewPending.size()) - (m_inserted ? 1 : 0);
}

void TDataSet::AfterCursorMove() {
  m_linkRecord = nullptr;
  FetchCalcFields(CurrentRecord());
}

// ---- editing ----

void TDataSet::Append() {
  Loaded();
  DoInsert(true);
}
void TDataSet::Insert() {
  Loaded();
  DoInsert(false);
}

void TDataSet::DoInsert(bool append) {
  CheckActive();
  if (!CanModify()) DatabaseError(ReadOnlyDataSet());
  CheckBrowseMode();
  Fire(BeforeInsert);
  DoBeforeScroll();
  // An append goes last, after any queued records; an insert needs the settled position.
  if (!append) SettleView();
  TRecord* current = CurrentRecord();
  TRecord* r = NewRecord(std::vector<QVariant>(m_fields.Count()));  // at the end of the natural order
  if (!append && current) {
    // Insert places the record before the current one in the natural order.
    auto it = std::find_if(m_records.begin(), m_records.end(),
                           [&](const TRecordPtr& p) { return p.get() == current; });
    TRecordPtr owned = std::move(m_records.back());
    m_records.pop_back();
    m_records.insert(it, std::move(owned));
    m_idsInNaturalOrder = false;
  }
  const int pos = append || m_cursor < 0 ? int(m_view.size()) : m_cursor;
  m_view.insert(m_view.begin() + pos, r);
  r->viewPos = pos;
  m_viewPosValidTo = std::min(m_viewPosValidTo, pos);
  m_inserted = r;
  m_cursorRecord = nullptr;
  m_cursor = pos;
  m_bof = m_eof = false;
  m_linkRecord = nullptr;
  m_editBuffer.assign(m_fields.Count(), QVariant());
  SetState(dsInsert);
  try {
    InternalInitRecord();
    if (OnNewRecord) OnNewRecord(this);
    if (HasCalcFields()) CalculateFields(m_editBuffer);
  } catch (...) {
    DropInserted();
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    throw;
  }
  m_modified = false;
  DataEvent(deDataSetChange);
  Fire(AfterInsert);
  DoAfterScroll();
}

void TDataSet::DropInserted() {
  TRecord* r = m_inserted;
  if (!r) return;
  DataChanged();
  SettleView();
  m_inserted = nullptr;
  const int pos = ViewPos(r);
  m_view.erase(m_view.begin() + pos);
  m_viewPosValidTo = std::min(m_viewPosValidTo, pos);
  if (m_byIdComplete) m_byId.erase(r->id);
  m_records.erase(std::find_if(m_records.begin(), m_records.end(),
                               [&](const TRecordPtr& p) { return p.get() == r; }));
  m_editBuffer.clear();
  m_cursor = m_view.empty() ? -1 : std::clamp(pos, 0, int(m_view.size()) - 1);
  m_bof = m_eof = m_view.empty();
}

void TDataSet::Edit() {
  Loaded();
  if (IsEditMode(m_state)) return;
  CheckActive();
  if (RecordCount() == 0) {
    Insert();
    return;
  }
  if (!CanModify()) DatabaseError(ReadOnlyDataSet());
  CheckBrowseMode();
  Fire(BeforeEdit);
  TRecord* r = CurrentRecord();
  if (!r) DatabaseError(EmptyDataSet());  // the handler removed every record
  FetchCalcFields(r);
  m_editBuffer = r->Values();
  m_linkRecord = nullptr;
  SetState(dsEdit);
  DataEvent(deRecordChange);
  Fire(AfterEdit);
}

void TDataSet::CheckRequiredFields() {
  for (TField* f : m_fields)
    if (f->FieldKind() == fkData && f->Required() && !f->ReadOnly() && !m_editBuffer[f->m_bufferIndex].isValid())
      DatabaseError(dataimpl::FieldMessage(f, "_MsgErr_Data_Required", "A value is required.",
                                           "_MsgErr_Data_Field_Required", "Field '%1' must have a value."));
}

void TDataSet::Post() {
  Loaded();
  UpdateRecord();
  if (!IsEditMode(m_state)) return;
  DataEvent(deCheckBrowseMode);
  Fire(BeforePost);
  bool inserting = false;
  for (;;) {
    // A BeforePost or OnPostError handler may have ended the edit itself (Cancel, Post):
    // nothing is left to write.
    if (!IsEditMode(m_state)) return;
    inserting = m_state == dsInsert;
    try {
      CheckRequiredFields();
      InternalPost(inserting);
      break;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (OnPostError) OnPostError(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
  // The store has the change: keep the record, indexes and view consistent even when a
  // calculated-field or filter handler fails, and report that failure afterwards.
  std::exception_ptr handlerError;
  if (!inserting) SettleView();
  TRecord* r = inserting ? m_inserted : CurrentRecord();
  // A pending append stands after the queued records.
  const int pos = m_cursor + (inserting ? int(m_viewPending.size()) : 0);
  if (!inserting) IndexRemove(r);
  DataChanged();
  r->SetValues(std::move(m_editBuffer));
  try {
    if (HasCalcFields()) CalculateFields(r->Values());
    r->calcDone = true;
  } catch (...) {
    handlerError = std::current_exception();
  }
  if (inserting && !m_view.empty() && m_view.back() == r) {
    // A posted append leaves the end of the view without settling the records queued before it.
    m_view.pop_back();
    r->viewPos = -1;
  }
  m_inserted = nullptr;
  IndexInsert(r);
  m_editBuffer.clear();
  m_state = dsBrowse;
  m_modified = false;
  try {
    PlaceRecord(r);
  } catch (...) {
    if (!handlerError) handlerError = std::current_exception();
  }
  Reposition(r, pos);
  m_linkRecord = nullptr;
  DataEvent(deUpdateState);
  if (handlerError) {
    DataEvent(deDataSetChange);
    std::rethrow_exception(handlerError);
  }
  AfterCursorMove();
  DataEvent(deDataSetChange);
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  Loaded();
  if (!IsEditMode(m_state)) return;
  DataEvent(deCheckBrowseMode);
  Fire(BeforeCancel);
  if (m_state == dsInsert) DropInserted();
  m_editBuffer.clear();
  SetState(dsBrowse);
  AfterCursorMove();
  DataEvent(deDataSetChange);
  Fire(AfterCancel);
}

void TDataSet::Delete() {
  Loaded();
  CheckActive();
  if (m_state == dsInsert) {
    Cancel();
    return;
  }
  if (RecordCount() == 0) DatabaseError(EmptyDataSet());
  if (!CanModify()) DatabaseError(ReadOnlyDataSet());
  DataEvent(deCheckBrowseMode);
  Fire(BeforeDelete);
  DoBeforeScroll();
  if (RecordCount() == 0) DatabaseError(EmptyDataSet());  // the handlers removed every record
  for (;;) {
    try {
      InternalDelete();
      break;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (OnDeleteError) OnDeleteError(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
  SettleView();
  DataChanged();
  TRecord* r = CurrentRecord();
  const int pos = m_cursor;
  IndexRemove(r);
  m_view.erase(m_view.begin() + pos);
  m_viewPosValidTo = std::min(m_viewPosValidTo, pos);
  if (m_byIdComplete) m_byId.erase(r->id);
  m_records.erase(std::find_if(m_records.begin(), m_records.end(),
                               [&](const TRecordPtr& p) { return p.get() == r; }));
  m_editBuffer.clear();
  m_cursor = m_view.empty() ? -1 : std::min(pos, int(m_view.size()) - 1);
  m_bof = m_eof = m_view.empty();
  SetState(dsBrowse);
  AfterCursorMove();
  DataEvent(deDataSetChange);
  Fire(AfterDelete);
  DoAfterScroll();
}

void TDataSet::UpdateRecord() {
  Loaded();
  if (!IsEditMode(m_state)) DatabaseError(NotEditing());
  DataEvent(deUpdateRecord);
}

void TDataSet::CheckBrowseMode() {
  Loaded();
  CheckActive();
  DataEvent(deCheckBrowseMode);
  if (IsEditMode(m_state)) {
    UpdateRecord();
    if (m_modified) Post();
    else Cancel();
  }
}

// ---- searching ----

bool TDataSet::RecordMatches(TRecord* record, const std::vector<TField*>& fields,
                             const QVariantList& values, TLocateOptions options) {
  const bool ci = options.testFlag(loCaseInsensitive);
  const bool partial = options.testFlag(loPartialKey);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const QVariant& rv = record->Values()[fields[i]->m_bufferIndex];
    const QVariant& kv = values[int(i)];
    if (!kv.isValid() || !rv.isValid()) {
      if (kv.isValid() != rv.isValid()) return false;
      continue;
    }
    if (partial && rv.typeId() == QMetaType::QString) {
      if (!rv.toString().startsWith(kv.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive)) return false;
      continue;
    }
    if (CompareValues(rv, kv, ci) != 0) return false;
  }
  return true;
}

TDataSet::TRecord* TDataSet::FindRecord(const QStringList& names, const QVariantList& values,
                                        TLocateOptions options, TSearchScope scope) {
  std::vector<TField*> fields;
  fields.reserve(std::size_t(names.size()));
  for (const QString& n : names) fields.push_back(FieldByName(n));
  return FindRecord(fields, values, options, scope);
}

TDataSet::TRecord* TDataSet::FindRecord(const std::vector<TField*>& fields, const QVariantList& values,
                                        TLocateOptions options, TSearchScope scope) {
  const bool visibleOnly = scope == TSearchScope::Visible;
  bool calcKey = false;
  // Values already of their fields' types (the usual case) are searched for as given.
  bool asGiven = !options.testFlag(loPartialKey);
  for (int i = 0; i < int(fields.size()); ++i) {
    const TField* f = fields[std::size_t(i)];
    if (f->FieldKind() != fkData) calcKey = true;
    if (asGiven && !f->Holds(values[i])) asGiven = false;
  }
  QVariantList converted;
  for (int i = 0; i < int(fields.size()); ++i) {
    TField* f = fields[std::size_t(i)];
    if (asGiven) {
      if (!KeyFitsField(f, values[i])) return nullptr;
      continue;
    }
    // Key values take the field's type, so "5" finds 5; a value the field cannot hold finds nothing.
    QVariant v;
    try {
      v = f->Holds(values[i]) ? values[i] : f->Convert(values[i]);
    } catch (const EDatabaseError&) {
      // A value the field cannot hold finds no record.
      return nullptr;
    }
    if (!KeyFitsField(f, values[i])) return nullptr;
    if (options.testFlag(loPartialKey) && values[i].typeId() == QMetaType::QString &&
        (f->DataType() == ftString || f->DataType() == ftMemo))
      v = values[i].toString().isEmpty() ? QVariant(QString()) : values[i];
    converted << v;
  }
  const QVariantList& keys = asGiven ? values : converted;
  SettleView();
  if (calcKey) {
    // Each record is calculated as the search reaches it: those after the first match are not
    // calculated for nothing (a lookup on a calculated key runs for every record shown).
    if (visibleOnly) {
      for (TRecord* r : m_view) {
        if (r == m_inserted) continue;
        FetchCalcFields(r);
        if (RecordMatches(r, fields, keys, options)) return r;
      }
    } else {
      for (const auto& r : m_records) {
        if (r.get() == m_inserted) continue;
        FetchCalcFields(r.get());
        if (AcceptsUnfiltered(r.get()) && RecordMatches(r.get(), fields, keys, options)) return r.get();
      }
    }
    return nullptr;
  }

  // An index whose leading fields are the key fields finds the candidates by binary search.
  if (!calcKey) {
    Index* idx = MatchingIndex(fields, options);
    if (!idx) idx = SearchIndex(fields, options);
    if (idx) {
      dataimpl::KeyCompare how;
      how.caseInsensitive = options.testFlag(loCaseInsensitive);
      how.partial = options.testFlag(loPartialKey);
      // Compared exactly, on exactly the key fields, the index's equality is the match.
      const bool keyMatches = !how.caseInsensitive && !how.partial && !idx->options.testFlag(ixCaseInsensitive);
      TRecord* best = nullptr;
      int bestPos = -1;
      const std::vector<TRecord*>& rows = idx->Rows();
      for (std::size_t i = idx->LowerBound(keys, how); i < rows.size(); ++i) {
        TRecord* r = rows[i];
        if (idx->CompareKey(r, keys, how) != 0) break;
        if (visibleOnly ? r->viewPos < 0 : r == m_inserted || !AcceptsUnfiltered(r)) continue;
        if (!keyMatches && !RecordMatches(r, fields, keys, options)) continue;
        if (!best) {
          best = r;
          if (visibleOnly) bestPos = ViewPos(r);
        } else if (visibleOnly) {
          const int pos = ViewPos(r);
          if (pos < bestPos) {
            best = r;
            bestPos = pos;
          }
        }
        // Among equal keys the index keeps record ids in order: the first found is the one
        // wanted unless the visible order differs from the index's.
        if (!visibleOnly || idx == m_currentIndex || (!m_currentIndex && m_idsInNaturalOrder)) break;
      }
      return best;
    }
  }
  if (visibleOnly) {
    for (TRecord* r : m_view)
      if (r != m_inserted && RecordMatches(r, fields, keys, options)) return r;
  } else {
    for (const auto& r : m_records)
      if (r.get() != m_inserted && AcceptsUnfiltered(r.get()) && RecordMatches(r.get(), fields, keys, options))
        return r.get();
  }
  return nullptr;
}

// Searches repeated on the same fields of a table with no index for them (lookup fields, a
// Locate per line) get an index of their own, kept up to date like the others and never
// the current order: each search is then a binary search instead of a scan.
Index* TDataSet::SearchIndex(const std::vector<TField*>& fields, TLocateOptions options) {
  constexpr int kScansBeforeIndex = 4;
  constexpr std::size_t kRecordsWorthIndex = 16;
  if (!m_enableIndexes || options.testFlag(loCaseInsensitive) || options.testFlag(loPartialKey) ||
      m_records.size() < kRecordsWorthIndex)
    return nullptr;
  QStringList names;
  for (const TField* f : fields) {
    if (f->IsBlob() && f->DataType() != ftMemo) return nullptr;
    names << f->FieldName();
  }
  const QString key = names.join(QLatin1Char(';'));
  if (++m_searchScans[key] < kScansBeforeIndex) return nullptr;
  Index* idx = BuildIndex(QString(), key, {});
  idx->automatic = true;
  return idx;
}

Index* TDataSet::MatchingIndex(const std::vector<TField*>& fields, TLocateOptions options) const {
  const bool ci = options.testFlag(loCaseInsensitive);
  const bool partial = options.testFlag(loPartialKey);
  auto isText = [](const TField* f) { return f->DataType() == ftString || f->DataType() == ftMemo; };
  // A partial key keeps matches together only on the last field.
  if (partial)
    for (std::size_t i = 0; i + 1 < fields.size(); ++i)
      if (isText(fields[i])) return nullptr;
  bool anyText = false;
  for (const TField* f : fields) anyText |= isText(f);
  Index* found = nullptr;
  for (const auto& idx : m_indexes) {
    if (idx->usesCalcFields || idx->keySlots.size() < fields.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < fields.size() && match; ++i) match = idx->keySlots[i] == fields[i]->m_bufferIndex;
    if (!match) continue;
    if (ci && anyText && !idx->options.testFlag(ixCaseInsensitive)) continue;
    if (idx.get() == m_currentIndex) return idx.get();
    if (!found) found = idx.get();
  }
  return found;
}

bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  Loaded();
  CheckBrowseMode();
  const QStringList names = SplitFieldNames(keyFields);
  const QVariantList values = KeyList(names, keyValues);
  DoBeforeScroll();
  TRecord* r = FindRecord(names, values, options, TSearchScope::Visible);
  if (!r) return false;
  m_cursor = ViewPos(r);
  m_bof = m_eof = false;
  AfterCursorMove();
  DataEvent(deDataSetChange);
  DoAfterScroll();
  return true;
}

QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
  Loaded();
  CheckActive();
  std::shared_ptr<const NamedLookup> plan;
  for (const auto& kept : m_namedLookups)
    if (kept && kept->fieldsGeneration == m_fields.m_generation && kept->keyFields == keyFields &&
        kept->resultFields == resultFields) {
      plan = kept;
      break;
    }
  if (!plan) {
    // Names that all exist are kept resolved; any other call takes the way below and reports
    // what is wrong where it always did.
    auto made = std::make_shared<NamedLookup>();
    NamedLookup& resolved = *made;
    for (const QString& n : SplitFieldNames(keyFields)) resolved.keys.push_back(FindField(n));
    for (const QString& n : SplitFieldNames(resultFields)) resolved.results.push_back(FindField(n));
    const auto missing = [](const std::vector<TField*>& fields) {
      return std::find(fields.begin(), fields.end(), nullptr) != fields.end();
    };
    if (!resolved.keys.empty() && !resolved.results.empty() && !missing(resolved.keys) && !missing(resolved.results)) {
      for (const TField* f : resolved.results) resolved.calcResult |= f->FieldKind() != fkData;
      resolved.fieldsGeneration = m_fields.m_generation;
      resolved.keyFields = keyFields;
      resolved.resultFields = resultFields;
      plan = made;
      m_namedLookups[m_nextNamedLookup++ % m_namedLookups.size()] = std::move(made);
    }
  }
  if (plan) {
    QVariantList values;
    if (plan->keys.size() == 1 && keyValues.typeId() != QMetaType::QVariantList) values << keyValues;
    else values = keyValues.toList();
    if (values.size() != qsizetype(plan->keys.size()))
      DatabaseError(QStringLiteral("Wrong number of key values: %1 fields, %2 values")
                        .arg(plan->keys.size())
                        .arg(values.size()));
    TRecord* r = FindRecord(plan->keys, values, {}, TSearchScope::Visible);
    if (!r) return QVariant();
    if (plan->calcResult) FetchCalcFields(r);
    if (plan->results.size() == 1) return r->Values()[plan->results[0]->m_bufferIndex];
    QVariantList out;
    for (const TField* f : plan->results) out << r->Values()[f->m_bufferIndex];
    return out;
  }
  const QStringList names = SplitFieldNames(keyFields);
  TRecord* r = FindRecord(names, KeyList(names, keyValues), {}, TSearchScope::Visible);
  if (!r) return QVariant();
  const QStringList results = SplitFieldNames(resultFields);
  QVariantList out;
  bool calc = false;
  for (const QString& n : results) calc |= FieldByName(n)->FieldKind() != fkData;
  if (calc) FetchCalcFields(r);
  for (const QString& n : results) out << r->Values()[FieldByName(n)->m_bufferIndex];
  return out.size() == 1 ? out[0] : QVariant(out);
}

// ---- bookmarks ----

TBookmark TDataSet::Bookmark() const {
  Loaded();
  // A data link's ActiveRecord names the record that the fields read.
  TRecord* r = m_linkRecord ? m_linkRecord : CurrentRecord();
  if (!Active() || !r || r == m_inserted) return TBookmark();
  return QByteArray::number(r->id);
}

static quint64 BookmarkId(const TBookmark& b) {
  bool ok = false;
  const quint64 id = b.toULongLong(&ok);
  return ok ? id : 0;
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  Loaded();
  if (!Active() || bookmark.isEmpty()) return false;
  const TRecord* r = RecordById(BookmarkId(bookmark));
  return r && r->viewPos >= 0 && r != m_inserted;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  Loaded();
  CheckBrowseMode();
  if (!BookmarkValid(bookmark)) DatabaseError(dataimpl::Message("_MsgErr_Data_Record_Not_Found", "The record was not found."));
  DoBeforeScroll();
  SettleView();
  m_cursor = ViewPos(RecordById(BookmarkId(bookmark)));
  m_bof = m_eof = false;
  AfterCursorMove();
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  Loaded();
  if (a.isEmpty() || b.isEmpty()) return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
  const quint64 ia = BookmarkId(a), ib = BookmarkId(b);
  TRecord* ra = RecordById(ia);
  TRecord* rb = RecordById(ib);
  if (ra && rb) {
    if (ra->viewPos >= 0 && rb->viewPos >= 0) {
      const int pa = ViewPos(ra), pb = ViewPos(rb);
      return pa < pb ? -1 : (pa > pb ? 1 : 0);
    }
    // A hidden record keeps its place in the current order, so the order stays consistent
    // for lists of bookmarks kept sorted across a filter change.
    if (m_currentIndex) {
      ra->Values(), rb->Values();  // decoded before the index compares them
      const int c = m_currentIndex->CompareRecords(ra, rb);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    for (const auto& r : m_records) {
      if (r.get() == ra) return r.get() == rb ? 0 : -1;
      if (r.get() == rb) return 1;
    }
  }
  return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

// ---- controls ----

void TDataSet::DisableControls() {
  if (m_disableCount == 0) {
    m_disableState = m_state;
    m_enableEventPending = false;
    m_enableStatePending = false;
  }
  ++m_disableCount;
}

void TDataSet::EnableControls() {
  if (m_disableCount == 0) return;
  if (--m_disableCount > 0) return;
  if (m_enableStatePending || m_disableState != m_state) NotifyLinks(deUpdateState, nullptr);
  if (m_enableEventPending && m_state != dsInactive) NotifyLinks(deDataSetChange, nullptr);
  m_enableEventPending = m_enableStatePending = false;
}

void TDataSet::DataEvent(TDataEvent event, const void* info) {
  if (m_disableCount > 0) {
    if (event == deUpdateState) {
      m_enableStatePending = true;
      if (m_state != dsInactive) return;  // links learn of a close at once
    } else {
      if (event != deUpdateRecord && event != deCheckBrowseMode && event != deFocusControl)
        m_enableEventPending = true;
      return;
    }
  }
  NotifyLinks(event, info);
}

void TDataSet::AddDataSource(TDataSource* source) {
  if (std::find(m_dataSources.begin(), m_dataSources.end(), source) == m_dataSources.end())
    m_dataSources.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  m_dataSources.erase(std::remove(m_dataSources.begin(), m_dataSources.end(), source), m_dataSources.end());
}

void TDataSet::NotifyLinks(TDataEvent event, const void* info) {
  const auto sources = m_dataSources;
  // Every source hears of a new state even when one raises (the first error is passed on after):
  // one that missed a close would keep the fields the close frees. Other events stop at an error
  // (a refused check of browse mode stops a move).
  std::exception_ptr error;
  for (TDataSource* s : sources) {
    if (std::find(m_dataSources.begin(), m_dataSources.end(), s) == m_dataSources.end()) continue;
    if (event != deUpdateState) {
      s->DataEvent(event, info);
      continue;
    }
    try {
      s->DataEvent(event, info);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

// ---- filters and the visible order ----

void TDataSet::SetFilter(const QString& text) {
  Loaded();
  if (text == m_filterText) return;
  std::unique_ptr<dataimpl::FilterExpr> expr;
  if (!text.trimmed().isEmpty()) {
    expr = dataimpl::FilterExpr::Parse(text);
    if (Active() && m_filtered) expr->Bind(this);
  }
  QString oldText = std::exchange(m_filterText, text);
  std::unique_ptr<dataimpl::FilterExpr> oldExpr = std::exchange(m_filterExpr, std::move(expr));
  if (Active() && m_filtered)
    ApplyViewChangeOrRestore([&] {
      m_filterText = oldText;
      m_filterExpr = std::move(oldExpr);
    });
}

void TDataSet::SetFiltered(bool filtered) {
  Loaded();
  if (filtered == m_filtered) return;
  if (Active() && filtered && m_filterExpr) m_filterExpr->Bind(this);
  m_filtered = filtered;
  if (Active()) ApplyViewChangeOrRestore([&] { m_filtered = !filtered; });
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
  Loaded();
  if (options == m_filterOptions) return;
  const TFilterOptions old = std::exchange(m_filterOptions, options);
  if (Active() && m_filtered) ApplyViewChangeOrRestore([&] { m_filterOptions = old; });
}

void TDataSet::Resync() {
  Loaded();
  if (!Active()) return;
  ApplyViewChange();
}

// For a setting that changed what is visible: when the view cannot follow (a pending edit
// that fails to post, a failing handler), the old setting is put back and the view rebuilt
// for it, so the rows shown always match the settings in force.
void TDataSet::ApplyViewChangeOrRestore(const std::function<void()>& restore) {
  try {
    ApplyViewChange();
  } catch (...) {
    restore();
    ApplyViewChange();  // may raise again; the old setting is back either way
    throw;
  }
}

// Rebuilds the visible records after the filter, range, order or master changed; the
// dataset stays on the same record when it is still visible, else goes to the first.
void TDataSet::ApplyViewChange() {
  CheckBrowseMode();
  TRecord* current = CurrentRecord();
  RebuildView();
  if (current && current->viewPos >= 0) {
    m_cursor = ViewPos(current);
    m_bof = m_eof = false;
  } else {
    CursorToFirstRow();
  }
  AfterCursorMove();
  DataEvent(deDataSetChange);
}

bool TDataSet::AcceptsUnfiltered(TRecord* record) {
  if (MasterRestricts()) {
    for (std::size_t i = 0; i < m_detailSlots.size(); ++i)
      if (CompareValues(record->Values()[m_detailSlots[i]], m_masterValues[int(i)]) != 0) return false;
  }
  if (m_rangeActive && m_currentIndex) {
    dataimpl::KeyCompare how;
    const bool desc = m_currentIndex->options.testFlag(ixDescending);
    int lo = m_currentIndex->CompareKey(record, m_rangeStart, how);
    int hi = m_currentIndex->CompareKey(record, m_rangeEnd, how);
    if (desc) lo = -lo, hi = -hi;
    if (lo < 0 || hi > 0) return false;
  }
  return true;
}

bool TDataSet::Accepts(TRecord* record) {
  const bool master = MasterRestricts();
  if (!m_filtered && !m_rangeActive && !master) return true;
  // A filter that reads only stored fields tests a record without its calculated fields: on a
  // large table with look-ups, computing them for every record made each change of filter cost
  // as much as a full recalculation.
  const bool rangeOnCalculated = m_rangeActive && m_currentIndex && m_currentIndex->usesCalcFields;
  if (m_filtered && HasCalcFields() &&
      (rangeOnCalculated || OnFilterRecord || !m_filterExpr || m_filterExpr->ReadsCalculated()))
    FetchCalcFields(record);
  if (!AcceptsUnfiltered(record)) return false;
  if (!m_filtered) return true;
  const auto keepBuffer = keepValue(m_tempBuffer);
  const auto keepState = keepValue(m_tempState);
  m_tempBuffer = &record->Values();
  m_tempState = dsFilter;
  bool accept = true;
  if (m_filterExpr) accept = m_filterExpr->Evaluate(this, m_filterOptions);
  if (accept && OnFilterRecord) OnFilterRecord(this, accept);
  return accept;
}

void TDataSet::RebuildView() {
  DataChanged();
  SettleView();
  PrepareMasterValues();
  std::vector<TRecord*> view;
  view.reserve(m_records.size());
  if (!m_filtered && !m_rangeActive && !MasterRestricts()) {
    // Every record shows: numbered in the same pass (the usual case on opening).
    auto add = [&view](TRecord* r) {
      r->viewPos = int(view.size());
      view.push_back(r);
    };
    if (m_currentIndex) {
      for (TRecord* r : m_currentIndex->Rows()) add(r);
    } else {
      for (const auto& r : m_records)
        if (r.get() != m_inserted) add(r.get());
    }
    m_view.swap(view);
    if (m_inserted) {
      const int pos = std::clamp(m_cursor, 0, int(m_view.size()));
      m_view.insert(m_view.begin() + pos, m_inserted);
      for (int i = pos; i < int(m_view.size()); ++i) m_view[i]->viewPos = i;
    }
  } else {
    if (m_currentIndex) {
      for (TRecord* r : m_currentIndex->Rows())
        if (Accepts(r)) view.push_back(r);
    } else {
      for (const auto& r : m_records)
        if (r.get() != m_inserted && Accepts(r.get())) view.push_back(r.get());
    }
    for (const auto& r : m_records) r->viewPos = -1;
    m_view.swap(view);
    if (m_inserted) {
      const int pos = std::clamp(m_cursor, 0, int(m_view.size()));
      m_view.insert(m_view.begin() + pos, m_inserted);
    }
    for (int i = 0; i < int(m_view.size()); ++i) m_view[i]->viewPos = i;
  }
  m_viewPosValidTo = int(m_view.size());
  m_linkRecord = nullptr;
}

int TDataSet::ViewPos(TRecord* record) const {
  if (!record || record->viewPos < 0) return -1;
  const_cast<TDataSet*>(this)->SettleView();
  const int pos = record->viewPos;
  if (pos < int(m_view.size()) && m_view[pos] == record) return pos;
  for (int i = m_viewPosValidTo; i < int(m_view.size()); ++i) m_view[i]->viewPos = i;
  m_viewPosValidTo = int(m_view.size());
  return record->viewPos;
}

// Moves one changed record to its place among the visible records, or out of them, without
// re-filtering the others.
int TDataSet::PlaceRecord(TRecord* record) {
  DataChanged();
  PrepareMasterValues();
  const int oldPos = ViewPos(record);
  if (oldPos >= 0) m_view.erase(m_view.begin() + oldPos);
  record->viewPos = -1;
  int newPos = -1;
  std::exception_ptr filterError;
  bool accepted = true;  // a failing filter handler leaves the record visible
  try {
    accepted = Accepts(record);
  } catch (...) {
    filterError = std::current_exception();
  }
  if (accepted) {
    if (m_currentIndex) record->Values();  // decoded before the index compares it
    if (m_currentIndex && !m_currentIndex->usesCalcFields) {
      // Queued: its place among the others is found when the order is next read.
      m_viewPending.push_back(record);
      newPos = TRecord::kPendingPos;
    } else if (m_currentIndex) {
      // The visible records are a subsequence of the index order.
      auto it = std::upper_bound(m_view.begin(), m_view.end(), record, [this](const TRecord* a, const TRecord* b) {
        return m_currentIndex->CompareRecords(a, b) < 0;
      });
      newPos = int(it - m_view.begin());
    } else if (oldPos >= 0) {
      newPos = oldPos;  // the natural order does not change with the values
    } else {
      newPos = int(m_view.size());  // not visible before: goes last until the next rebuild
    }
    if (newPos != TRecord::kPendingPos) m_view.insert(m_view.begin() + newPos, record);
    record->viewPos = newPos;
  }
  // Positions between the old and the new place shifted; they are renumbered when asked for.
  const int from = oldPos < 0 ? newPos : (newPos < 0 ? oldPos : std::min(oldPos, newPos));  // kPendingPos: none
  if (from >= 0) m_viewPosValidTo = std::min(m_viewPosValidTo, from);
  if (filterError) std::rethrow_exception(filterError);
  return newPos;
}

void TDataSet::Reposition(TRecord* preferred, int fallbackPos) {
  if (preferred && preferred->viewPos == TRecord::kPendingPos) {
    m_cursorRecord = preferred;
    m_cursor = -1;
    m_bof = m_eof = false;
    return;
  }
  SettleView();
  if (m_view.empty()) {
    m_cursor = -1;
    m_bof = m_eof = true;
    return;
  }
  const int pos = ViewPos(preferred);
  m_cursor = pos >= 0 ? pos : std::clamp(fallbackPos, 0, int(m_view.size()) - 1);
  m_bof = m_eof = false;
}

void TDataSet::SettleView() {
  if (m_viewPending.empty()) return;
  TRecord* current = CurrentRecord();
  TRecord* tail = m_inserted && !m_view.empty() && m_view.back() == m_inserted ? m_inserted : nullptr;
  if (tail) m_view.pop_back();
  std::size_t first = m_view.size();
  if (const Index* idx = m_currentIndex)
    first = dataimpl::MergePending(m_view, m_viewPending,
                                   [idx](const TRecord* a, const TRecord* b) { return idx->Less(a, b); });
  if (!m_viewPending.empty()) {  // no index to place them by: they keep the order they came in
    m_view.insert(m_view.end(), m_viewPending.begin(), m_viewPending.end());
    m_viewPending.clear();
  }
  if (tail) m_view.push_back(tail);
  // The records before the first one placed keep their positions: the rest are renumbered
  // when next asked (ViewPos), so posts in key order cost no renumbering of the whole view.
  m_viewPosValidTo = std::min(m_viewPosValidTo, int(first));
  m_cursorRecord = nullptr;
  if (current) m_cursor = ViewPos(current);
}

// ---- master/detail ----

TDataSource* TDataSet::MasterSource() const { return m_masterLink ? m_masterLink->DataSource() : nullptr; }

void TDataSet::SetMasterSource(TDataSource* source) {
  Loaded();
  if (source == MasterSource()) return;
  for (TDataSource* s = source; s && s->DataSet(); s = s->DataSet()->MasterSource())
    if (s->DataSet() == this) DatabaseError(QStringLiteral("Circular datalinks are not allowed"));
  if (Active()) CheckBrowseMode();  // a pending edit that fails to post keeps the old master
  if (!source) {
    m_masterLink.reset();
  } else {
    if (!m_masterLink) m_masterLink = std::make_unique<TMasterDataLink>(this);
    m_masterLink->m_known = false;
    m_masterLink->SetDataSource(source);
  }
  if (Active()) ApplyViewChange();
}

void TDataSet::SetMasterFields(const QString& names) {
  Loaded();
  if (names == m_masterFields) return;
  const QString old = std::exchange(m_masterFields, names);
  if (m_masterLink) m_masterLink->m_known = false;
  if (Active()) ApplyViewChangeOrRestore([&] { m_masterFields = old; });
}

void TDataSet::SetDetailFields(const QString& names) {
  Loaded();
  if (names == m_detailFields) return;
  const QString old = std::exchange(m_detailFields, names);
  if (Active()) ApplyViewChangeOrRestore([&] { m_detailFields = old; });
}

bool TDataSet::MasterRestricts() const { return !m_detailSlots.empty(); }

void TDataSet::PrepareMasterValues() {
  m_detailSlots.clear();
  m_masterValues.clear();
  if (!m_masterLink || !m_masterLink->Active() || !m_masterLink->DataSet()) return;
  const QStringList masterNames = SplitFieldNames(m_masterFields);
  if (masterNames.isEmpty()) return;
  QStringList detailNames = SplitFieldNames(m_detailFields);
  if (detailNames.isEmpty() && m_currentIndex) {
    const QStringList indexNames = SplitFieldNames(m_currentIndex->fields);
    if (indexNames.size() >= masterNames.size()) detailNames = indexNames.mid(0, masterNames.size());
  }
  if (detailNames.isEmpty()) detailNames = masterNames;
  if (detailNames.size() != masterNames.size())
    DatabaseError(QStringLiteral("The detail fields \"%1\" do not match the master fields \"%2\"")
                      .arg(detailNames.join(QLatin1Char(';')), m_masterFields));
  TDataSet* master = m_masterLink->DataSet();
  for (int i = 0; i < masterNames.size(); ++i) {
    TField* df = FieldByName(detailNames[i]);
    m_detailSlots.push_back(df->m_bufferIndex);
    QVariant v = master->FieldByName(masterNames[i])->Value();
    try {
      v = df->Convert(v);
    } catch (const EDatabaseError&) {
      // A master value the detail field cannot hold filters as it is: no row matches.
    }
    m_masterValues << v;
  }
}

void TDataSet::MasterChanged() {
  CheckBrowseMode();
  DoBeforeScroll();
  RebuildView();
  CursorToFirstRow();
  AfterCursorMove();
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

// ---- indexes ----

Index* TDataSet::BuildIndex(const QString& name, const QString& fields, TIndexOptions options) {
  auto idx = std::make_unique<Index>();
  idx->name = name;
  idx->fields = fields;
  idx->options = options;
  if (SplitFieldNames(fields).isEmpty()) DatabaseError(QStringLiteral("An index needs at least one field"));
  for (const QString& n : SplitFieldNames(fields)) {
    TField* f = FieldByName(n);
    if (f->IsBlob() && f->DataType() != ftMemo)
      DatabaseError(QStringLiteral("Field '%1' cannot be indexed").arg(f->FieldName()));
    idx->keySlots.push_back(f->m_bufferIndex);
    if (f->FieldKind() != fkData) idx->usesCalcFields = true;
  }
  if (idx->usesCalcFields)
    for (const auto& r : m_records) FetchCalcFields(r.get());
  idx->Build(m_records, m_inserted);
  m_indexes.push_back(std::move(idx));
  return m_indexes.back().get();
}

void TDataSet::SelectCurrentIndex() {
  SettleView();  // queued records are placed by the order they were queued for
  m_currentIndex = nullptr;
  if (!m_enableIndexes) return;
  if (!m_indexName.isEmpty()) {
    const TIndexDef* def = m_indexDefs.Find(m_indexName);
    if (!def) DatabaseError(QStringLiteral("Index '%1' not found").arg(m_indexName));
    for (const auto& idx : m_indexes)
      if (idx->name.compare(def->Name, Qt::CaseInsensitive) == 0) m_currentIndex = idx.get();
    if (!m_currentIndex) m_currentIndex = BuildIndex(def->Name, def->Fields, def->Options);
  } else if (!m_indexFieldNames.isEmpty()) {
    for (const auto& idx : m_indexes)
      if (idx->name.isEmpty() && !idx->automatic && idx->fields == m_indexFieldNames) m_currentIndex = idx.get();
    if (!m_currentIndex) m_currentIndex = BuildIndex(QString(), m_indexFieldNames, {});
  }
}

void TDataSet::SetIndexName(const QString& name) {
  Loaded();
  if (name == m_indexName && m_indexFieldNames.isEmpty()) return;
  const QString oldName = m_indexName, oldFields = m_indexFieldNames;
  m_indexName = name;
  m_indexFieldNames.clear();
  ChangeOrder(oldName, oldFields);
}

void TDataSet::SetIndexFieldNames(const QString& names) {
  Loaded();
  if (names == m_indexFieldNames && m_indexName.isEmpty()) return;
  const QString oldName = m_indexName, oldFields = m_indexFieldNames;
  m_indexFieldNames = names;
  m_indexName.clear();
  ChangeOrder(oldName, oldFields);
}

void TDataSet::ChangeOrder(const QString& oldName, const QString& oldFields) {
  m_rangeActive = false;
  if (!Active()) return;
  auto restore = [&] {
    m_indexName = oldName;
    m_indexFieldNames = oldFields;
    SelectCurrentIndex();
  };
  try {
    CheckBrowseMode();
    SelectCurrentIndex();
  } catch (...) {
    restore();
    throw;
  }
  ApplyViewChangeOrRestore(restore);
}

void TDataSet::SetEnableIndexes(bool on) {
  Loaded();
  if (on == m_enableIndexes) return;
  if (!Active()) {
    m_enableIndexes = on;
    return;
  }
  CheckBrowseMode();
  m_enableIndexes = on;
  if (!on) DropIndexes();
  SelectCurrentIndex();
  ApplyViewChange();
}

void TDataSet::UpdateIndexes() {
  Loaded();
  if (!Active() || !m_enableIndexes) return;
  CheckBrowseMode();
  SettleView();
  // Drop indexes whose definition is gone, rebuild the others, build the new ones.
  std::vector<std::unique_ptr<Index>> kept;
  for (auto& idx : m_indexes)
    if (idx->name.isEmpty() ? idx.get() == m_currentIndex : m_indexDefs.IndexOf(idx->name) >= 0)
      kept.push_back(std::move(idx));
  m_indexes.swap(kept);
  for (auto& idx : m_indexes) {
    if (!idx->name.isEmpty()) {
      const TIndexDef* def = m_indexDefs.Find(idx->name);
      idx->fields = def->Fields;
      idx->options = def->Options;
      idx->keySlots.clear();
      idx->usesCalcFields = false;
      for (const QString& n : SplitFieldNames(def->Fields)) {
        TField* f = FieldByName(n);
        idx->keySlots.push_back(f->m_bufferIndex);
        if (f->FieldKind() != fkData) idx->usesCalcFields = true;
      }
    }
    if (idx->usesCalcFields)
      for (const auto& r : m_records) FetchCalcFields(r.get());
    idx->Build(m_records, m_inserted);
  }
  for (int i = 0; i < m_indexDefs.Count(); ++i) {
    const TIndexDef& def = m_indexDefs[i];
    bool built = false;
    for (const auto& idx : m_indexes) built |= idx->name.compare(def.Name, Qt::CaseInsensitive) == 0;
    if (!built) BuildIndex(def.Name, def.Fields, def.Options);
  }
  if (!m_indexName.isEmpty() && !m_indexDefs.Find(m_indexName)) m_indexName.clear();
  SelectCurrentIndex();
  ApplyViewChange();
}

void TDataSet::RebuildIndexes() {
  for (auto& idx : m_indexes) {
    if (idx->usesCalcFields)
      for (const auto& r : m_records) FetchCalcFields(r.get());
    idx->Build(m_records, m_inserted);
  }
}

void TDataSet::IndexDefsChanged() {
  SettleView();
  // Clearing the definitions drops their indexes; the current order falls back to natural.
  if (!m_indexName.isEmpty() && !m_indexDefs.Find(m_indexName)) {
    m_indexName.clear();
    m_rangeActive = false;
  }
  std::vector<std::unique_ptr<Index>> kept;
  for (auto& idx : m_indexes)
    if (idx->name.isEmpty() || m_indexDefs.IndexOf(idx->name) >= 0) kept.push_back(std::move(idx));
  m_indexes.swap(kept);
  if (Active()) {
    SelectCurrentIndex();
    ApplyViewChange();
  }
}

void TDataSet::IndexInsert(TRecord* record) {
  for (auto& idx : m_indexes) idx->Insert(record);
}

void TDataSet::IndexRemove(TRecord* record) {
  for (auto& idx : m_indexes) idx->Remove(record);
}

void TDataSet::DropIndexes() {
  SettleView();
  m_indexes.clear();
  m_searchScans.clear();
  m_currentIndex = nullptr;
  m_rangeActive = false;
}

void TDataSet::SetRange(const QVariantList& startValues, const QVariantList& endValues) {
  Loaded();
  CheckActive();
  if (!m_currentIndex) DatabaseError(QStringLiteral("No index is active for a range"));
  if (startValues.size() > int(m_currentIndex->keySlots.size()) || endValues.size() > int(m_currentIndex->keySlots.size()))
    DatabaseError(QStringLiteral("A range has more values than the index has fields"));
  auto typed = [&](const QVariantList& values) {
    QVariantList out;
    for (int i = 0; i < values.size(); ++i) out << m_fields[m_currentIndex->keySlots[i]]->Convert(values[i]);
    return out;
  };
  QVariantList start = typed(startValues), end = typed(endValues);
  QVariantList oldStart = std::exchange(m_rangeStart, std::move(start));
  QVariantList oldEnd = std::exchange(m_rangeEnd, std::move(end));
  const bool oldActive = std::exchange(m_rangeActive, true);
  ApplyViewChangeOrRestore([&] {
    m_rangeStart = oldStart;
    m_rangeEnd = oldEnd;
    m_rangeActive = oldActive;
  });
}

void TDataSet::CancelRange() {
  Loaded();
  if (!m_rangeActive) return;
  m_rangeActive = false;
  if (Active()) ApplyViewChangeOrRestore([&] { m_rangeActive = true; });
}
