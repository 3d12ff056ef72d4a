#pragma once
// Short field access shared by the selection's sources.

#include <QString>

#include <unordered_map>

#include "app/uDataModule_Reference.h"
#include "platform/data/DB.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"

namespace selection_fields {

// A field name given as a literal, made a text once: the same text each time finds its field
// without a search (the line handlers run for every line loaded).
inline const QString& fieldName(const char* field) {
  thread_local std::unordered_map<const char*, QString> names;
  QString& name = names[field];
  if (name != QLatin1String(field)) name = QString::fromLatin1(field);
  return name;
}
inline TField* fld(TDataSet* ds, const char* field) { return ds->FieldByName(fieldName(field)); }
inline QString str(TDataSet* ds, const char* field) { return fld(ds, field)->AsString(); }
inline QString S(const char* name) { return QLatin1String(name); }

inline TDataModule_Reference* reference() {
  if (!DataModule_Reference) throw EDatabaseError(QStringLiteral("The reference data are not loaded"));
  return DataModule_Reference;
}

}  // namespace selection_fields
