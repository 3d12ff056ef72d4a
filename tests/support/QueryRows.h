#pragma once
// Every row a query of the user database gives, all columns, as text: what a step must leave as
// it was, compared before and after.
#include <QString>
#include <QStringList>

#include "app/uQ.h"
#include "platform/data/TField.h"

namespace qvtest {

inline QString QueryRows(const QString& sql) {
  TQ_User q;
  q.SQL().SetText(sql);
  q.Open();
  QStringList rows;
  for (q.First(); !q.Eof(); q.Next()) {
    QStringList row;
    for (TField* f : q.Fields()) row << f->FieldName() + '=' + f->AsString();
    rows << row.join(',');
  }
  return rows.join('\n');
}

}  // namespace qvtest
