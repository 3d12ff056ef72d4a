#pragma once
// Sets of codes in the equipment list's statements: one bound parameter per code, so a code
// never becomes statement text.
#include <QString>
#include <QStringList>

#include "platform/ibx/IBQuery.h"

namespace equipment_list {

// ":C0, :C1, ..." for the codes, bound by BindCodes.
inline QString CodeParams(const QStringList& codes) {
  QStringList names;
  for (int i = 0; i < codes.size(); ++i) names << QStringLiteral(":C%1").arg(i);
  return names.join(QStringLiteral(", "));
}

inline void BindCodes(TIBQuery& query, const QStringList& codes) {
  for (int i = 0; i < codes.size(); ++i) query.ParamByName(QStringLiteral("C%1").arg(i)).SetValue(codes.at(i));
}

}  // namespace equipment_list
