// Scope objects for the paired calls of a dataset: what one of them changes is put back
// however the scope is left, a throwing FieldByName included.
#pragma once

#include <QString>

#include "platform/data/TDataSet.h"

// DisableControls now, EnableControls when the scope ends (or at Release, once).
class TControlsDisabler {
 public:
  explicit TControlsDisabler(TDataSet* dataSet) : m_dataSet(dataSet) {
    if (m_dataSet) m_dataSet->DisableControls();
  }
  ~TControlsDisabler() { Release(); }
  TControlsDisabler(const TControlsDisabler&) = delete;
  TControlsDisabler& operator=(const TControlsDisabler&) = delete;

  void Release() {
    if (!m_dataSet) return;
    TDataSet* dataSet = m_dataSet;
    m_dataSet = nullptr;
    dataSet->EnableControls();
  }

 private:
  TDataSet* m_dataSet;
};

// Remembers the current record and goes back to it when the scope ends, when the dataset is
// still open and the record still there.
class TBookmarkKeeper {
 public:
  explicit TBookmarkKeeper(TDataSet* dataSet) : m_dataSet(dataSet) {
    if (m_dataSet && m_dataSet->Active()) m_bookmark = m_dataSet->IsEmpty() ? TBookmark() : m_dataSet->Bookmark();
    else m_dataSet = nullptr;
  }
  ~TBookmarkKeeper() {
    if (!m_dataSet) return;
    try {
      if (!m_bookmark.isEmpty() && m_dataSet->Active() && m_dataSet->BookmarkValid(m_bookmark)) m_dataSet->GotoBookmark(m_bookmark);
    } catch (...) {
      // the record went away while the scope ran; the cursor stays where it is
    }
  }
  TBookmarkKeeper(const TBookmarkKeeper&) = delete;
  TBookmarkKeeper& operator=(const TBookmarkKeeper&) = delete;

  const TBookmark& Bookmark() const { return m_bookmark; }
  // The scope ends without moving the cursor.
  void Dismiss() { m_dataSet = nullptr; }

 private:
  TDataSet* m_dataSet;
  TBookmark m_bookmark;
};

// Remembers the filter text and Filtered and puts both back when the scope ends.
class TFilterKeeper {
 public:
  explicit TFilterKeeper(TDataSet* dataSet)
      : m_dataSet(dataSet),
        m_filter(dataSet ? dataSet->Filter() : QString()),
        m_filtered(dataSet && dataSet->Filtered()) {}
  ~TFilterKeeper() {
    if (!m_dataSet) return;
    try {
      if (m_dataSet->Filter() != m_filter) m_dataSet->SetFilter(m_filter);
      if (m_dataSet->Filtered() != m_filtered) m_dataSet->SetFiltered(m_filtered);
    } catch (...) {
      // the filter was valid when it was read; a closed dataset keeps the text it has
    }
  }
  TFilterKeeper(const TFilterKeeper&) = delete;
  TFilterKeeper& operator=(const TFilterKeeper&) = delete;

 private:
  TDataSet* m_dataSet;
  QString m_filter;
  bool m_filtered;
};

// Remembers the current index name and selects it again when the scope ends.
class TIndexKeeper {
 public:
  explicit TIndexKeeper(TDataSet* dataSet)
      : m_dataSet(dataSet), m_indexName(dataSet ? dataSet->IndexName() : QString()) {}
  ~TIndexKeeper() {
    if (!m_dataSet) return;
    try {
      if (m_dataSet->IndexName() != m_indexName) m_dataSet->SetIndexName(m_indexName);
    } catch (...) {
      // the index existed when it was read
    }
  }
  TIndexKeeper(const TIndexKeeper&) = delete;
  TIndexKeeper& operator=(const TIndexKeeper&) = delete;

 private:
  TDataSet* m_dataSet;
  QString m_indexName;
};
