#pragma once
// What the units of the controls rules share: the reference module, lookups in the reference
// tables and the hook guards.
#include <QString>
#include <QVariant>

#include "app/uDataModule_Reference.h"
#include "platform/data/TDataSet.h"

namespace controlrules {

inline TDataModule_Reference* reference() {
  if (!DataModule_Reference) throw EDatabaseError(QStringLiteral("The reference data are not loaded"));
  return DataModule_Reference;
}

// Whether a row with these key values exists (keys "A;B" with a QVariantList of values).
inline bool exists(TDataSet* table, const QString& keys, const QVariant& values) {
  return table->Lookup(keys, values, keys.section(u';', 0, 0)).isValid();
}
// A column of the row with these key values (invalid when there is none or it is null).
inline QVariant valueOf(TDataSet* table, const QString& keys, const QVariant& values, const QString& result) {
  return table->Lookup(keys, values, result);
}

// Holds a guard for a scope, also when an exception passes; a guard already held stays held.
class TGuard {
 public:
  explicit TGuard(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
  ~TGuard() {
    if (!m_was) m_flag = false;
  }
  TGuard(const TGuard&) = delete;
  TGuard& operator=(const TGuard&) = delete;

 private:
  bool& m_flag;
  bool m_was;
};

}  // namespace controlrules
