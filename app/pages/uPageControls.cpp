/*
 * Builds the data-bound controls of the project section and answers its questions about deletion
 * and existing rows. A control gets its data source and field here, so the caller only keeps the
 * pointer. The two database checks differ in their transaction: one joins the user database's
 * shared transaction, the other opens and ends its own.
 */
#include "app/pages/uPageControls.h"

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "app/uDataModule_Main.h"
#include "app/uManager.h"
#include "app/ui/uGridRoutines.h"
#include "app/ui/uMessageDialog.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"

// The new control is a child of parent, which deletes it with its other children.
TAA_DBEdit* NewDBEdit(QWidget* parent, const char* name, TDataSource* source, const char* field,
                      const QRect& geometry, TCaseMode caseMode) {
  auto* edit = new TAA_DBEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetDataSource(source);
  edit->SetDataField(QString::fromLatin1(field));
  edit->SetAA_CaseMode(caseMode);
  edit->setGeometry(geometry);
  return edit;
}

TAA_DBLookupComboBox* NewDBLookup(QWidget* parent, const char* name, TDataSource* source, const char* field,
                                  const QRect& geometry) {
  auto* combo = new TAA_DBLookupComboBox(parent);
  combo->setObjectName(QString::fromLatin1(name));
  combo->SetDataSource(source);
  combo->SetDataField(QString::fromLatin1(field));
  // A bound choice is required: clearing it would only leave an empty value that the database
  // refuses.
  combo->SetAA_AllowClear(false);
  combo->setGeometry(geometry);
  return combo;
}

void NarrowTitleFont(TAA_DBGrid* grid) {
  QFont title = grid->TitleFont();
  title.setFamily(QStringLiteral("Liberation Sans Narrow"));
  grid->SetTitleFont(title);
}

void ListTitles(TAA_DBGrid* grid) {
  SetGridTitleFont(grid, QStringLiteral("Liberation Sans Narrow"));
  // The colour is set on each column, so the columns must exist before the call; one added later
  // does not get the dark band from here.
  for (int i = 0; i < grid->Columns().Count(); ++i) grid->Columns()[i]->Title().SetColor(QColor(96, 96, 96));
}

bool ConfirmDelete(bool hasLines, const char* singleKey) {
  TManager* manager = EnsureManager();
  if (!hasLines)
    return ShowMessageDialog(manager->GetText(QString::fromLatin1(singleKey)), mtConfirmation, mbOKCancel) == mrOk;
  // Any answer but OK ends the loop at once: OK, OK, Cancel returns false. singleKey is not used
  // on this path.
  for (int answer = 0; answer < 3; ++answer)
    if (ShowMessageDialog(manager->GetText(QStringLiteral("_MsgConf_Erase_Group_Groups")), mtConfirmation,
                          mbOKCancel) != mrOk)
      return false;
  return true;
}

bool UserQueryHasRows(const QString& sql, const QVariant& key) {
  TIBTransaction* transaction = DataModule_Main->IBTransaction_User;
  // A transaction started here stays open after the return, and one already running is joined, so
  // the query also sees that transaction's uncommitted changes.
  if (!transaction->InTransaction()) transaction->StartTransaction();
  TIBSQL q(DataModule_Main->IBDatabase_User);
  q.SetTransaction(transaction);
  q.SetSQL(sql);
  q.ParamByName(QStringLiteral("KEY")).SetValue(key);
  q.ExecQuery();
  const bool rows = !q.Eof();
  q.Close();
  return rows;
}

bool ProjectsExist() {
  TIBTransaction transaction(DataModule_Main->IBDatabase_User);
  transaction.Params() = {QStringLiteral("concurrency"), QStringLiteral("nowait")};
  transaction.StartTransaction();
  TIBSQL q(DataModule_Main->IBDatabase_User);
  q.SetTransaction(&transaction);
  q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM PROJECT"));
  q.ExecQuery();
  // COUNT(*) gives one row even for an empty table, so the number decides, not the presence of a
  // row.
  const bool any = !q.Eof() && q.Fields(0).Value().toLongLong() != 0;
  q.Close();
  // Nothing was written, so a rollback is enough to end the transaction.
  transaction.Rollback();
  return any;
}
