#pragma once
// A table's columns written once: the fields of the query that reads the table and the
// statements that write it back both come from the same list.

#include <QString>
#include <QStringList>

#include <vector>

#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/ibx/IBQuery.h"

struct TColumnSpec {
  const char* Name;
  TFieldType Type;
  int Size = 0;
  bool Required = false;
  // The display label's key in the language files and its English text; no key keeps the
  // column name.
  const char* LabelKey = nullptr;
  const char* Label = nullptr;
};

struct TTableSpec {
  QString Table;
  std::vector<TColumnSpec> Columns;
  QStringList Keys;

  QStringList ColumnNames() const {
    QStringList names;
    for (const TColumnSpec& c : Columns) names << QString::fromLatin1(c.Name);
    return names;
  }
  // A persistent field for each column, with its size, required flag and label.
  void AddFields(TDataSet* dataSet) const {
    for (const TColumnSpec& c : Columns) {
      auto* f = new TField(dataSet, QString::fromLatin1(c.Name), c.Type, c.Size);
      f->SetRequired(c.Required);
      if (c.LabelKey) f->SetDisplayLabel(c.LabelKey, c.Label);
    }
  }
  // The insert, modify, delete and refresh statements of every column, rows found by the keys.
  void SetStatements(TIBUpdateSQL* update) const { update->SetTableStatements(Table, ColumnNames(), Keys); }
  // The insert, modify and delete statements of a table whose keys are edited too: modify
  // writes every column, the keys included, and finds the row by the old key values.
  void SetStatementsWritingKeys(TIBUpdateSQL* update) const {
    const QStringList names = ColumnNames();
    QStringList params, sets, where;
    for (const QString& c : names) {
      params << u':' + c;
      sets << c + QStringLiteral(" = :") + c;
    }
    for (const QString& k : Keys) where << k + QStringLiteral(" = :OLD_") + k;
    const QString comma = QStringLiteral(", "), and_ = QStringLiteral(" AND ");
    update->InsertSQL().SetText(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(Table, names.join(comma), params.join(comma)));
    update->ModifySQL().SetText(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(Table, sets.join(comma), where.join(and_)));
    update->DeleteSQL().SetText(QStringLiteral("DELETE FROM %1 WHERE %2").arg(Table, where.join(and_)));
  }
};
