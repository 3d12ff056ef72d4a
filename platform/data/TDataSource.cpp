/*
 * Carries a dataset's state and data events to the links attached to a source, and through them to
 * controls and detail datasets. A source remembers the last state it announced, passes on only
 * real changes, and ignores data events while that state is inactive. Each link turns the state
 * into its own active and editing flags and keeps a window of rows that follows the dataset's
 * cursor. A field link narrows this to one field and writes back only what was marked modified.
 */
#include "platform/data/TDataSource.h"

#include <QScopeGuard>

#include <algorithm>
#include <exception>

#include "platform/data/TDataSet.h"

// ---- TDataSource ----

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

// The links are walked in a copy because each SetDataSource(nullptr) erases its link from m_links.
// With its source gone, the link's UpdateState turns it inactive.
TDataSource::~TDataSource() {
  if (m_dataSet) m_dataSet->RemoveDataSource(this);
  m_dataSet = nullptr;
  const auto links = m_links;
  for (TDataLink* l : links) l->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == m_dataSet) return;
  if (dataSet && IsLinkedTo(dataSet)) DatabaseError(QStringLiteral("Circular datalinks are not allowed"));
  if (m_dataSet) m_dataSet->RemoveDataSource(this);
  m_dataSet = dataSet;
  if (m_dataSet) m_dataSet->AddDataSource(this);
  NotifyState();
}

// Climbs from the dataset through its master source to that source's dataset, and so on, until it
// meets this source (a cycle) or a dataset without a master.
bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
  while (dataSet) {
    const TDataSource* master = dataSet->MasterSource();
    if (!master) return false;
    if (master == this) return true;
    dataSet = master->DataSet();
  }
  return false;
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  NotifyState();
}

TDataSetState TDataSource::State() const {
  if (!m_enabled || !m_dataSet) return dsInactive;
  return m_dataSet->State();
}

void TDataSource::Edit() {
  if (m_autoEdit && State() == dsBrowse) m_dataSet->Edit();
}

void TDataSource::NotifyState() {
  const TDataSetState state = State();
  if (state == m_lastState) return;
  const TDataSetState prior = m_lastState;
  // Stored before anyone is told, so a nested call that finds the same state returns at once.
  m_lastState = state;
  // Every link hears of the new state even when one raises (the first error is passed on after):
  // a link that missed a close would keep the fields the close frees.
  const auto links = m_links;
  std::exception_ptr error;
  for (TDataLink* l : links) {
    // An earlier link's reaction may have detached this one, so the copy is checked against the
    // live list before each call.
    if (std::find(m_links.begin(), m_links.end(), l) == m_links.end()) continue;
    try {
      l->UpdateState();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
  if (OnStateChange) OnStateChange(this);
  // Leaving the inactive state means a record may now be showing, so data handlers run with no
  // particular field.
  if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, const void* info) {
  if (event == deUpdateState) {
    NotifyState();
    return;
  }
  if (m_lastState == dsInactive) return;
  // Detail datasets follow their master before the controls see the change.
  const auto links = m_links;
  for (int pass = 0; pass < 2; ++pass)
    for (TDataLink* l : links) {
      const bool detail = l->m_isMasterLink;
      // Pass 0 skips links that are not master links, pass 1 skips those that are.
      if ((pass == 0) != detail) continue;
      if (std::find(m_links.begin(), m_links.end(), l) != m_links.end()) l->DataEvent(event, info);
    }
  switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      // Only deFieldChange passes its info on as a field; the other events report null.
      if (OnDataChange) OnDataChange(this, event == deFieldChange ? static_cast<TField*>(const_cast<void*>(info)) : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

// ---- TDataLink ----

TDataLink::TDataLink() = default;

// Unhooks itself directly: SetDataSource would run the change hooks when the derived part is
// already destroyed. The dataset's row override is dropped too.
TDataLink::~TDataLink() {
  if (m_dataSource) {
    auto& links = m_dataSource->m_links;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
    if (TDataSet* ds = m_dataSource->m_dataSet) ds->m_linkRecord = nullptr;
  }
}

TDataSet* TDataLink::DataSet() const { return m_dataSource ? m_dataSource->DataSet() : nullptr; }

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == m_dataSource) return;
  if (m_dataSource) {
    auto& links = m_dataSource->m_links;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  m_dataSource = source;
  if (m_dataSource) m_dataSource->m_links.push_back(this);
  UpdateState();
}

void TDataLink::SetReadOnly(bool readOnly) {
  if (readOnly == m_readOnly) return;
  m_readOnly = readOnly;
  UpdateState();
}

// The answer is the flag UpdateState maintains, so it is true only if the dataset's state change
// has reached this link.
bool TDataLink::Edit() {
  if (!m_readOnly && m_dataSource) m_dataSource->Edit();
  return m_editing;
}

void TDataLink::UpdateRecord() {
  // While set, field and record changes caused by UpdateData are not sent back to RecordChanged.
  // The guard resets it even when UpdateData raises.
  m_updating = true;
  const auto done = qScopeGuard([this] { m_updating = false; });
  UpdateData();
}

void TDataLink::UpdateState() {
  // Activity is settled first because the editing test reads m_active, which also keeps it from
  // using a null source.
  SetActive(m_dataSource && m_dataSource->State() != dsInactive);
  SetEditing(m_active && IsEditMode(m_dataSource->State()) && !m_readOnly);
}

void TDataLink::SetActive(bool active) {
  if (active == m_active) return;
  m_active = active;
  m_first = 0;
  if (active) UpdateWindow();
  ActiveChanged();
}

void TDataLink::SetEditing(bool editing) {
  if (editing == m_editing) return;
  m_editing = editing;
  EditingChanged();
}

void TDataLink::SetBufferCount(int count) {
  m_bufferCount = std::max(1, count);
  if (m_active) UpdateWindow();
}

// Scrolls the window just enough to hold the cursor and returns how far it moved. With 10 rows
// from 0 and the cursor at 12 of 20 records, m_first becomes 3 and the result is 3.
int TDataLink::UpdateWindow() {
  TDataSet* ds = DataSet();
  if (!ds) return 0;
  ds->SettleView();
  const int old = m_first;
  const int n = int(ds->m_view.size());
  const int cur = std::max(ds->m_cursor, 0);
  if (cur < m_first) m_first = cur;
  else if (cur >= m_first + m_bufferCount) m_first = cur - m_bufferCount + 1;
  // Keeps the window full when records vanish: 10 rows from 8 with 15 records left start at 5.
  // With fewer records than rows it starts at 0.
  m_first = std::max(0, std::min(m_first, n - m_bufferCount));
  return m_first - old;
}

int TDataLink::ActiveRecord() const {
  TDataSet* ds = DataSet();
  if (!m_active || !ds) return 0;
  ds->SettleView();
  if (ds->m_cursor < 0) return 0;
  return ds->m_cursor - m_first;
}

// Makes the dataset read from another row of the window without moving its cursor. The override
// stays until it is replaced or cleared; passing the cursor's own row, or one outside the view,
// clears it.
void TDataLink::SetActiveRecord(int row) {
  TDataSet* ds = DataSet();
  if (!m_active || !ds) return;
  ds->SettleView();
  const int pos = m_first + row;
  if (pos == ds->m_cursor || pos < 0 || pos >= int(ds->m_view.size())) {
    ds->m_linkRecord = nullptr;
    return;
  }
  TDataSet::TRecord* r = ds->m_view[pos];
  ds->FetchCalcFields(r);
  ds->m_linkRecord = r;
}

int TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  if (!m_active || !ds) return 0;
  ds->SettleView();
  // Rows actually filled: 12 records with the window at 3 and 10 rows give 9.
  return std::clamp(int(ds->m_view.size()) - m_first, 0, m_bufferCount);
}

int TDataLink::MoveBy(int distance) {
  TDataSet* ds = DataSet();
  return ds ? ds->MoveBy(distance) : 0;
}

void TDataLink::DataEvent(TDataEvent event, const void* info) {
  if (!m_active) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!m_updating) RecordChanged(static_cast<TField*>(const_cast<void*>(info)));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      // The window moves before the hooks run, so they see the new m_first; only a scroll passes
      // the distance on.
      const int distance = UpdateWindow();
      if (event == deDataSetChange) DataSetChanged();
      else if (event == deDataSetScroll) DataSetScrolled(distance);
      else LayoutChanged();
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(static_cast<TField*>(const_cast<void*>(info)));
      break;
    default:
      break;
  }
}

// ---- TFieldDataLink ----

void TFieldDataLink::SetFieldName(const QString& name) {
  if (name == m_fieldName) return;
  m_fieldName = name;
  UpdateField();
}

void TFieldDataLink::UpdateField() {
  TField* field = nullptr;
  // An inactive link resolves to null, so the field pointer is let go when the dataset closes.
  if (Active() && !m_fieldName.isEmpty()) field = DataSet()->FieldByName(m_fieldName);
  if (field == m_field) return;
  m_field = field;
  // Editing is worked out again first, since CanModify depends on the field just set.
  EditingChanged();
  RecordChanged(nullptr);
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && m_field && m_field->CanModify(); }

bool TFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  // Returns this link's own flag, which also requires that the field can be modified.
  return m_fieldEditing;
}

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLink::EditingChanged() { SetFieldEditing(TDataLink::Editing() && CanModify()); }

void TFieldDataLink::SetFieldEditing(bool editing) {
  if (editing == m_fieldEditing) return;
  m_fieldEditing = editing;
  m_modified = false;
  if (OnEditingChange) OnEditingChange(this);
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* field) {
  // A null field stands for the whole record and always gets through; changes of other fields are
  // ignored.
  if (field && field != m_field) return;
  if (OnDataChange) OnDataChange(this);
  // Cleared after the handler, so a mark set while it loads the value does not remain.
  m_modified = false;
}

void TFieldDataLink::UpdateData() {
  if (!m_modified) return;
  if (m_field && OnUpdateData) OnUpdateData(this);
  // Reached only if the handler did not raise; otherwise the edit stays marked and is offered
  // again at the next update.
  m_modified = false;
}
