// STAND-INS: see the header. Replace each body by a call to the module that owns it.
#include "selection_ui/uSelectionStandIns.h"

#include <QLabel>
#include <QSet>

#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uMessageDialog.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "selection/uDataModule_Selection.h"

namespace standin {

// While true, ConfirmReset answers yes without showing its dialog.
bool BatchUpdate = false;

namespace {

// Gives 0 when the query is closed or empty; the callers take 0 as "no selection" and leave
// without touching the database.
int selectionId(TDataModule_Selection* dm) {
  TIBQuery* q = dm->IBQ_Selection;
  return q->Active() && !q->IsEmpty() ? q->FieldByName(QStringLiteral("SE_ID"))->AsInteger() : 0;
}

// Runs a statement with its parameters in the user transaction.
QList<QVariantList> run(const QString& sql, const QVariantMap& params, bool commit) {
  TIBTransaction* tr = DataModule_Main->IBTransaction_User;
  // Joins a transaction that is already open, so the statement also sees that transaction's
  // uncommitted work.
  if (!tr->InTransaction()) tr->StartTransaction();
  TIBSQL q(DataModule_Main->IBDatabase_User);
  q.SetTransaction(tr);
  q.SetSQL(sql);
  for (auto it = params.begin(); it != params.end(); ++it) q.ParamByName(it.key()).SetValue(it.value());
  q.ExecQuery();
  QList<QVariantList> rows;
  // Rows are collected only when the text begins with SELECT, leading blanks and letter case
  // aside; an UPDATE returns an empty list.
  if (sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) {
    while (!q.Eof()) {
      QVariantList row;
      for (int i = 0; i < q.FieldCount(); ++i) row << q.Fields(i).Value();
      rows << row;
      q.Next();
    }
  }
  q.Close();
  // Commits everything pending in the shared user transaction, not just this statement, and keeps
  // the transaction open for the next one.
  if (commit) tr->CommitRetaining();
  return rows;
}

// Turns a category code into its technology bits. A missing reference module, an empty code or an
// unknown one gives 0, which matches no mask.
int technologyOf(const QString& category) {
  if (!DataModule_Reference || category.isEmpty()) return 0;
  const QVariant v = DataModule_Reference->kbmMemTable_Technology_Category->Lookup(
      QStringLiteral("TC_CODE"), category, QStringLiteral("TC_SELECTION"));
  return v.isValid() ? v.toInt() : 0;
}

QString lineText(TDataModule_Selection* dm, const char* field) {
  return dm->MemT_Selection->FieldByName(QString::fromLatin1(field))->AsString();
}

}  // namespace

void SetLastUsedStep(int step, bool force) {
  const int revision = SelectionServices().CurrentRevisionId ? SelectionServices().CurrentRevisionId() : 0;
  // Comes before the revision check, so a forced step reaches the main form even when there is no
  // current revision to store it in.
  if (force && Form_Draw) Form_Draw->UpdateReachableSteps(true, step);
  if (revision <= 0) return;
  // With 3 stored, step 2 unforced leaves 3 and step 5 writes 5; forced, step 2 is written as
  // well. A null column takes whatever step comes first.
  run(QStringLiteral("UPDATE REVISION SET RE_LAST_USED_STEP = :STEP WHERE RE_ID = :RE_ID AND "
                     "(:FORCED = 1 OR RE_LAST_USED_STEP IS NULL OR RE_LAST_USED_STEP < :STEP)"),
      {{QStringLiteral("STEP"), step}, {QStringLiteral("RE_ID"), revision}, {QStringLiteral("FORCED"), force ? 1 : 0}},
      true);
}

QString RevisionShortLabel() {
  return SelectionServices().RevisionShortLabel ? SelectionServices().RevisionShortLabel() : QString();
}

void ClearLineFilter(TDataModule_Selection* dm) { dm->ClearSelectionFilters(); }

void FilterByTechnology(TDataModule_Selection* dm, int bit) {
  // An equality, not a mask test: bit 4 filters on FI_TCS=4, so pass a single bit rather than a
  // combination.
  dm->SetSelectionFilter(QStringLiteral("FI_TCS=%1").arg(bit), true, false);
}

bool HasLinesOfTechnology(TDataModule_Selection* dm, int bits) {
  const int se = selectionId(dm);
  if (!se) return false;
  // Lines are tied to a selection only through their room, hence the join. The rows hold category
  // codes, so the bits are tested here after a lookup: bits 6 accepts a category of 2 or of 4.
  // DISTINCT saves looking up the same code twice.
  const auto rows = run(QStringLiteral("SELECT DISTINCT I.IS_TECHNOLOGY_CATEGORY FROM INDOOR_UNIT_SELECTION I "
                                       "JOIN ROOM R ON R.RO_ID = I.RO_ID WHERE R.SE_ID = :SE_ID"),
                        {{QStringLiteral("SE_ID"), se}}, false);
  for (const QVariantList& row : rows)
    if (technologyOf(row.value(0).toString()) & bits) return true;
  return false;
}

bool HasGroups(TDataModule_Selection* dm, int kind, int bits) {
  const int se = selectionId(dm);
  if (!se) return false;
  // Kind 0 asks the database about the whole selection; the other kinds start from the current
  // record of MemT_Selection and answer no when it has none.
  if (kind == 0) {
    const auto rows = run(QStringLiteral("SELECT I.IS_TECHNOLOGY_CATEGORY FROM INDOOR_UNIT_SELECTION I "
                                         "JOIN ROOM R ON R.RO_ID = I.RO_ID WHERE R.SE_ID = :SE_ID AND I.GR_ID IS NOT NULL"),
                          {{QStringLiteral("SE_ID"), se}}, false);
    // With bits 0 the first grouped line settles it, even one whose category is unknown.
    for (const QVariantList& row : rows)
      if (!bits || (technologyOf(row.value(0).toString()) & bits)) return true;
    return false;
  }
  TMemTable* m = dm->MemT_Selection;
  if (!m->Active() || m->IsEmpty()) return false;
  // Appended to the end of both queries below, so each must finish inside its WHERE clause and
  // name GROUPS as G.
  const QString calculated = QStringLiteral(" AND G.GR_CALCULATED = 1");
  if (kind == 2) {
    // One row is enough to prove existence, so the query stops at the first and only emptiness is
    // tested.
    return !run(QStringLiteral("SELECT FIRST 1 1 FROM INDOOR_UNIT_SELECTION I JOIN GROUPS G ON G.GR_ID = I.GR_ID "
                               "WHERE I.RO_ID = :RO_ID") + calculated,
                {{QStringLiteral("RO_ID"), m->FieldByName(QStringLiteral("RO_ID"))->AsInteger()}}, false)
                .isEmpty();
  }
  // A line outside a grouping answers no here. Kind 3 needs nothing more than the reference; the
  // remaining kind also needs the grouping to be marked calculated.
  if (m->FieldByName(QStringLiteral("GR_ID"))->IsNull()) return false;
  if (kind == 3) return true;
  return !run(QStringLiteral("SELECT FIRST 1 1 FROM GROUPS G WHERE G.GR_ID = :GR_ID") + calculated,
              {{QStringLiteral("GR_ID"), m->FieldByName(QStringLiteral("GR_ID"))->AsInteger()}}, false)
              .isEmpty();
}

// Each label may be null and is then skipped. A closed table shows 0 and 0.0; a sum of 8 is
// written as 8.0.
void ShowUnitTotals(TDataModule_Selection* dm, QLabel* count, QLabel* power, QLabel* unit) {
  int units = 0;
  double horsePower = 0;
  if (dm->MemT_Selection->Active()) dm->CountUnitsAndPower(units, horsePower, dm->MemT_Selection, true);
  if (count) count->setText(QString::number(units));
  if (power) power->setText(QString::number(horsePower, 'f', 1));
  if (unit) unit->setText(QStringLiteral("HP"));
}

bool LinesUseChBoxes(TDataModule_Selection* dm) {
  TMemTable* m = dm->MemT_Selection;
  if (!m->Active() || m->IsEmpty() || !DataModule_Reference) return false;
  // The categories of the lines shown.
  QSet<QString> categories;
  // The loop moves the cursor that the pages share, so the place is marked first and the controls
  // are frozen. The cursor goes back before the controls are enabled again, which keeps the walk
  // out of sight; leaving the loop early would skip both steps.
  const TBookmark mark = m->GetBookmark();
  m->DisableControls();
  for (m->First(); !m->Eof(); m->Next()) categories << lineText(dm, "IS_TECHNOLOGY_CATEGORY");
  m->GotoBookmark(mark);
  m->EnableControls();
  // Collected in a set, so each category is put to the reference module once, however many lines
  // use it.
  for (const QString& c : categories)
    if (!c.isEmpty() && DataModule_Reference->TechnologyUsesChBox(c)) return true;
  return false;
}

bool ConfirmReset(TDataModule_Selection*, int, const QString& text, int, int) {
  if (text.isEmpty() || BatchUpdate) return true;
  // Only Yes counts as consent; any other way of leaving the dialog returns false.
  return ShowMessageDialog(text, mtConfirmation, mbYesNo, 0, 1, mrYes, 0) == mrYes;
}

void ResetLinesOnModeChange(TDataModule_Selection* dm, int mode) {
  const int se = selectionId(dm);
  if (!se) return;
  // Mode 1 clears the power mode along with the indoor unit; any other value clears all three
  // loads.
  const QString set = mode == 1 ? QStringLiteral("IS_IU_CODE = NULL, IS_POWER_MODE = NULL")
                                : QStringLiteral("IS_HEAT_LOAD = NULL, IS_TOTAL_COOLING_LOAD = NULL, "
                                                 "IS_SENSIBLE_COOLING_LOAD = NULL");
  // Writes and commits straight to the database for every room of the selection; MemT_Selection is
  // not changed here.
  run(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET ") + set +
          QStringLiteral(" WHERE RO_ID IN (SELECT RO_ID FROM ROOM WHERE SE_ID = :SE_ID)"),
      {{QStringLiteral("SE_ID"), se}}, true);
}

void ClearCoolingLoad(TDataModule_Selection* dm, bool sensibleOnly) {
  const int se = selectionId(dm);
  if (!se) return;
  // The names cross on purpose: sensibleOnly keeps the sensible load and clears the total, false
  // does the reverse. The heating load is left alone in both cases.
  const QString column = sensibleOnly ? QStringLiteral("IS_TOTAL_COOLING_LOAD") : QStringLiteral("IS_SENSIBLE_COOLING_LOAD");
  run(QStringLiteral("UPDATE INDOOR_UNIT_SELECTION SET ") + column +
          QStringLiteral(" = NULL WHERE RO_ID IN (SELECT RO_ID FROM ROOM WHERE SE_ID = :SE_ID)"),
      {{QStringLiteral("SE_ID"), se}}, true);
}

bool ValidateSelection(TDataModule_Selection*, int) { return true; }

bool CheckCentralControlCompatibility(const QString&, const QString&) { return true; }

}  // namespace standin
