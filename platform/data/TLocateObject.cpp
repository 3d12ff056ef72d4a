/*
 * Finds a record by one field's text: string and memo fields go to the dataset's own Locate, other
 * types are scanned row by row, and an EDatabaseError from either path becomes false.
 */
#include "platform/data/TLocateObject.h"

#include "platform/data/TDataSet.h"

bool TLocateObject::Locate(const QString& fieldName, const QString& text, bool exact, bool caseSensitive) {
  if (!m_dataSet) return false;
  try {
    TField* field = m_dataSet->FieldByName(fieldName);
    if (field->DataType() == ftString || field->DataType() == ftMemo) {
      TLocateOptions options;
      if (!exact) options |= loPartialKey;
      if (!caseSensitive) options |= loCaseInsensitive;
      return m_dataSet->Locate(fieldName, text, options);
    }
    // Other types compare by their text, as the user sees it.
    m_dataSet->CheckBrowseMode();
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The scan moves the current record, so the starting place is kept for a search that finds
    // nothing.
    const TBookmark start = m_dataSet->Bookmark();
    m_dataSet->DisableControls();
    bool found = false;
    try {
      for (m_dataSet->First(); !m_dataSet->Eof(); m_dataSet->Next()) {
        const QString value = field->AsString();
        // Without exact, "12" stops at 12 or 125, whichever comes first, and an empty text matches
        // the first row.
        if (exact ? value.compare(text, cs) == 0 : value.startsWith(text, cs)) {
          found = true;
          break;
        }
      }
      if (!found && m_dataSet->BookmarkValid(start)) m_dataSet->GotoBookmark(start);
    } catch (...) {
      // Pairs with DisableControls before the exception leaves; types other than EDatabaseError go
      // on to the caller.
      m_dataSet->EnableControls();
      throw;
    }
    m_dataSet->EnableControls();
    return found;
  } catch (const EDatabaseError&) {
    // A value the field cannot hold finds no record.
    return false;
  }
}
