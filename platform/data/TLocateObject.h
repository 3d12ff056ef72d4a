#pragma once
// Finds a record by the text of one field, for lookup lists that search while the user
// types: exact or by prefix, with or without case.

#include <QString>

class TDataSet;

class TLocateObject {
 public:
  explicit TLocateObject(TDataSet* dataSet = nullptr) : m_dataSet(dataSet) {}
  TDataSet* DataSet() const { return m_dataSet; }
  void SetDataSet(TDataSet* dataSet) { m_dataSet = dataSet; }
  // Kept for callers that set it; a matching index is used whenever one exists.
  bool IndexSwitch() const { return m_indexSwitch; }
  void SetIndexSwitch(bool on) { m_indexSwitch = on; }

  // Moves to the first visible record whose field text matches; stays put when none does.
  // Errors (unknown field, closed dataset) count as not found.
  bool Locate(const QString& fieldName, const QString& text, bool exact, bool caseSensitive);

 private:
  TDataSet* m_dataSet;
  bool m_indexSwitch = true;
};
