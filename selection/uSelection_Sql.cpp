/*
 * Builds the SQL text for selections and drawings together with its parameters, and runs it in the
 * one transaction of the user database. Values travel beside the text in a TSqlStatement until
 * prepare binds them by name. Running a statement starts the transaction if needed but does not
 * commit, so several calls form one unit that the caller ends. The cascade builders execute
 * nothing: they return lists that must be run in order, because later statements remove rows the
 * earlier ones search through.
 */
#include "selection/uSelection_Sql.h"

#include <QStringList>

#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uQ.h"
#include "app/uSQLRewrite.h"
#include "app/uTechnology.h"
#include "platform/data/DB.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"

namespace {
TIBTransaction* userTransactionInSelectionSql() {
  if (!DataModule_Main) throw EDatabaseError(QStringLiteral("The user database is not connected"));
  return DataModule_Main->IBTransaction_User;
}

void prepare(TIBSQL& q, const TSqlStatement& statement) {
  q.SetTransaction(userTransactionInSelectionSql());
  q.SetSQL(statement.Text);
  for (const auto& [name, value] : statement.Params) {
    // A missing or null value is bound as SQL NULL.
    if (!value.isValid() || value.isNull())
      q.ParamByName(name).Clear();
    else
      q.ParamByName(name).SetValue(value);
  }
}

// The categories of a bit, from the reference data in memory.
QStringList categoriesOf(int bit) {
  // The list is also empty when the reference data is not loaded, which categoryPredicate turns
  // into a false condition. The scan moves the cursor of the shared table and leaves it at the
  // end.
  QStringList codes;
  if (!DataModule_Reference) return codes;
  TMemTable* t = DataModule_Reference->kbmMemTable_Technology_Category;
  if (!t->Active()) return codes;
  for (t->First(); !t->Eof(); t->Next())
    if (t->FieldByName(QStringLiteral("TC_SELECTION"))->AsInteger() == bit)
      codes << t->FieldByName(QStringLiteral("TC_CODE"))->AsString();
  return codes;
}

// "(IUS.IS_TECHNOLOGY_CATEGORY IN (:P0, ...))", or a false condition for no category.
TSqlStatement categoryPredicate(int bit, const QString& prefix, int& counter) {
  TSqlStatement p;
  const QStringList codes = categoriesOf(bit);
  // "IN ()" is not valid SQL. "(1=0)" matches no line, and behind NOT it excludes none.
  if (codes.isEmpty()) {
    p.Text = QStringLiteral("(1=0)");
    return p;
  }
  QStringList names;
  for (const QString& code : codes) {
    // The counter belongs to the caller and runs on across predicates: after TC0 and TC1 the next
    // one starts at TC2, so names stay unique within a statement.
    const QString name = prefix + QString::number(counter++);
    names << u':' + name;
    p.Bind(name, code);
  }
  p.Text = QStringLiteral("(IUS.IS_TECHNOLOGY_CATEGORY IN (%1))").arg(names.join(QStringLiteral(", ")));
  return p;
}
}  // namespace

int ExecUserStatement(const TSqlStatement& statement) {
  TIBTransaction* transaction = userTransactionInSelectionSql();
  transaction->EnsureStarted();
  TIBSQL q(DataModule_Main->IBDatabase_User);
  prepare(q, statement);
  q.ExecQuery();
  const int rows = q.RowsAffected();
  q.Close();
  return rows;
}

QVariant SelectUserValue(const TSqlStatement& statement) {
  TIBTransaction* transaction = userTransactionInSelectionSql();
  transaction->EnsureStarted();
  TIBSQL q(DataModule_Main->IBDatabase_User);
  prepare(q, statement);
  q.ExecQuery();
  // Read before Close, while the row is still available.
  const QVariant value = q.Eof() ? QVariant() : q.Fields(0).Value();
  q.Close();
  return value;
}

// With two categories for the bit the result is " AND (IUS.IS_TECHNOLOGY_CATEGORY IN (:TC0,
// :TC1))".
TSqlStatement TechnologyCondition(int bit, const QString& prefix) {
  TSqlStatement c;
  if (bit == -1) return c;
  int counter = 0;
  if (bit != BitOf(TTechnology::Tessaly)) {
    c.Text = QStringLiteral(" AND ");
    c.Append(categoryPredicate(bit, prefix, counter));
    return c;
  }
  // Every other technology, in the order of the line conditions.
  for (int other : {2, 4, 8, 16, 32, 64, 128, 1024, 256, 512}) {
    c.Text += QStringLiteral(" AND NOT ");
    c.Append(categoryPredicate(other, prefix, counter));
  }
  return c;
}

QString FilterValue(const QVariant& value) {
  // The filter parser reads plain decimal numbers, not the server's exact double form.
  if (!value.isNull() && (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float))
    return QString::number(value.toDouble(), 'g', 15);
  return sqlrewrite::Literal(value);
}

// The switch settings go first because they are found through the items. Parent links are cut
// before the items are deleted, so no item still points at another. The DRAWING rows remain.
QList<TSqlStatement> DrawingContentCascade(const TSqlStatement& drawingCondition) {
  const QString items = QStringLiteral("SELECT DI.DI_ID FROM DRAWING_ITEMS DI WHERE DI.DR_ID IN (%1)");
  QList<TSqlStatement> s;
  auto make = [&](const QString& text) {
    TSqlStatement st(text);
    st.Params = drawingCondition.Params;
    s << st;
  };
  make(QStringLiteral("DELETE FROM DIP_SWITCH WHERE DI_ID IN (%1)").arg(items.arg(drawingCondition.Text)));
  make(QStringLiteral("DELETE FROM LOKRING_RECAP WHERE DR_ID IN (%1)").arg(drawingCondition.Text));
  make(QStringLiteral("UPDATE DRAWING_ITEMS SET DI_PARENT = NULL WHERE DR_ID IN (%1)").arg(drawingCondition.Text));
  make(QStringLiteral("DELETE FROM DRAWING_ITEMS WHERE DR_ID IN (%1)").arg(drawingCondition.Text));
  return s;
}

// "D." is put directly before the condition, so it must begin with the bare column: "GR_ID =
// :GR_ID" becomes "D.GR_ID = :GR_ID". The drawings go last, as the other four statements find
// their rows through them.
QList<TSqlStatement> DrawingCascade(const TSqlStatement& groupCondition) {
  TSqlStatement drawings(QStringLiteral("SELECT D.DR_ID FROM DRAWING D WHERE D.") + groupCondition.Text);
  drawings.Params = groupCondition.Params;
  QList<TSqlStatement> s = DrawingContentCascade(drawings);
  TSqlStatement last(QStringLiteral("DELETE FROM DRAWING WHERE ") + groupCondition.Text);
  last.Params = groupCondition.Params;
  s << last;
  return s;
}
