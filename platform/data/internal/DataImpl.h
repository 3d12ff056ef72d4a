#pragma once
// Internals of the dataset layer: value comparison, sorted indexes and the filter
// expression evaluator. Not for use outside platform/data.

#include <QString>
#include <QVariant>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/data/TDataSet.h"

namespace dataimpl {

// A value of a numeric type; Booleans count as numbers only where asked.
bool IsNumeric(const QVariant& v, bool withBool = true);

// A text's length in characters, as a string field's size counts it: a character outside the
// basic plane is one character but two QChars.
qsizetype TextLength(const QString& text);
// The text cut to its first `characters` characters, never inside a surrogate pair.
QString TextLeft(const QString& text, qsizetype characters);

// A message in the user's language, its %1..%9 filled from args.
QString Message(const char* key, const char* english, const QStringList& args = {});
// A message about a field in the user's language. A field with a display label is named by it
// (namedKey, the label as %1, args after it); one without has no name a user would know, so the
// plain form (key, args from %1) is used.
QString FieldMessage(const TField* field, const char* key, const char* english, const char* namedKey,
                     const char* namedEnglish, const QStringList& args = {});

// Orders two stored values: null first, numbers by value, texts by text, dates by time.
int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive = false);

// A record's key keySlots compared against given values: whole values, or (partial) the
// leading characters of texts.
struct KeyCompare {
  bool caseInsensitive = false;
  bool partial = false;
};

struct Index {
  using Record = TDataSet::TRecord;
  QString name;  // empty for an IndexFieldNames order
  QString fields;
  TIndexOptions options;
  std::vector<int> keySlots;
  bool usesCalcFields = false;
  bool automatic = false;  // built for repeated searches, never the current order

  int CompareRecords(const Record* a, const Record* b) const;
  bool Less(const Record* a, const Record* b) const { return CompareRecords(a, b) < 0; }
  // Sign of (record key - values) in index order, over the first values.size() key fields.
  int CompareKey(const Record* r, const QVariantList& values, KeyCompare how) const;
  // Records in key order, ties by record id.
  const std::vector<Record*>& Rows() const {
    Settle();
    return m_rows;
  }
  // Inserting only queues the record: a run of inserts costs one sort and one merge when the
  // order is next read, not a shift of the whole list per record.
  void Insert(Record* r);
  void Remove(Record* r);
  void Clear();
  void Build(const std::vector<TDataSet::TRecordPtr>& records, const Record* skip);
  // The first row whose leading key is not below values; equal keys follow it.
  std::size_t LowerBound(const QVariantList& values, KeyCompare how) const;

 private:
  void Settle() const;

  mutable std::vector<Record*> m_rows;
  mutable std::vector<Record*> m_pending;  // inserted, not yet in m_rows
};

// Merges records not yet placed into a list kept sorted by less (both ordered by the same total
// order): a few go in by binary search, many by one sort and one merge. Returns the first
// position whose record changed: those before it stay where they were.
template <class T, class Less>
std::size_t MergePending(std::vector<T*>& sorted, std::vector<T*>& pending, Less less) {
  std::size_t first = sorted.size();
  if (pending.size() < 16) {
    for (T* r : pending) {
      const auto at = std::upper_bound(sorted.begin(), sorted.end(), r, less);
      first = std::min(first, std::size_t(at - sorted.begin()));
      sorted.insert(at, r);
    }
  } else {
    std::sort(pending.begin(), pending.end(), less);
    first = std::size_t(std::upper_bound(sorted.begin(), sorted.end(), pending.front(), less) - sorted.begin());
    std::vector<T*> merged;
    merged.reserve(sorted.size() + pending.size());
    std::merge(sorted.begin(), sorted.end(), pending.begin(), pending.end(), std::back_inserter(merged), less);
    sorted.swap(merged);
  }
  pending.clear();
  return first;
}

// A parsed filter text. Field names are resolved on each Bind.
class FilterExpr {
 public:
  static std::unique_ptr<FilterExpr> Parse(const QString& text);  // raises on a syntax error
  ~FilterExpr();
  void Bind(TDataSet* dataSet);  // raises when a field is unknown
  bool Evaluate(TDataSet* dataSet, TFilterOptions options) const;
  // Whether a field the expression reads is calculated or looked up (known once bound): only
  // then must a record's calculated fields be computed before it is tested.
  bool ReadsCalculated() const { return m_readsCalculated; }

  struct Node;

 private:
  std::unique_ptr<Node> m_root;
  bool m_readsCalculated = true;
};

}  // namespace dataimpl
