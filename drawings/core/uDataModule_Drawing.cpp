/*
 * Serves the DRAWING rows through one updatable query that is opened for a grouping and drawing
 * type. Creation and deletion each end in a retaining commit, or in a rollback and an error
 * message. A change of the mark DR_QUANTITATIVE runs through a field handler that writes the row
 * and reloads the query but leaves the commit to its caller. The flag quantitativeGuard_ links
 * creation and handler, so that presetting the mark on a new row does not set off that reload. The
 * current grouping, its outdoor unit code and the error dialog come through replaceable functions,
 * which must be in place before a drawing is created.
 */
#include "drawings/core/uDataModule_Drawing.h"

#include "app/uCoreServices.h"
#include "app/uStartupRegistry.h"

#include <QScopeGuard>

#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uSeams.h"
#include "app/uTextOr.h"
#include "platform/data/DB.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uSelection_Sql.h"

TDatamodule_Drawing* Datamodule_Drawing = nullptr;

namespace {
// Null when the module or its query is missing, closed or without rows, so both default services
// need one test before they fall back to 0 or an empty string.
TDataSet* currentGroups() {
  return DataModule_Selection && DataModule_Selection->IBQ_Groups && DataModule_Selection->IBQ_Groups->Active() &&
                 !DataModule_Selection->IBQ_Groups->IsEmpty()
             ? DataModule_Selection->IBQ_Groups
             : nullptr;
}

TIBTransaction* userTransaction() { return DataModule_Main ? DataModule_Main->IBTransaction_User : nullptr; }

// Runs inside the catch blocks of creation and deletion, so an exception of its own must not
// escape: it would skip the error message that follows. The retaining form keeps the transaction
// context open for further work.
void rollbackUser() {
  TIBTransaction* t = userTransaction();
  try {
    if (t && t->InTransaction()) t->RollbackRetaining();
  } catch (const std::exception&) {
    // The connection is gone; the server ends the transaction with it.
  }
}

}  // namespace

// Both statics are built on the first call, the services before the listing that refers to their
// members. Later calls return the same object, so a function assigned through the reference
// replaces the default for all callers.
TDrawingServices& DrawingServices() {
  static TDrawingServices services = [] {
    TDrawingServices s;
    s.CurrentGroupId = [] {
      TDataSet* g = currentGroups();
      return g ? g->FieldByName(QStringLiteral("GR_ID"))->AsInteger() : 0;
    };
    s.CurrentOutdoorUnitCode = [] {
      TDataSet* g = currentGroups();
      return g ? g->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString() : QString();
    };
    s.ShowError = [](const QString& t) { CoreServices().ShowError(t); };
    return s;
  }();
  // The defaults serve the program; tests set their own.
  static const bool listed = [] {
    ListSeam(QStringLiteral("TDrawingServices::CurrentGroupId"), services.CurrentGroupId, true);
    ListSeam(QStringLiteral("TDrawingServices::CurrentOutdoorUnitCode"), services.CurrentOutdoorUnitCode, true);
    ListSeam(QStringLiteral("TDrawingServices::ShowError"), services.ShowError, true);
    return true;
  }();
  (void)listed;
  return services;
}

void TDatamodule_Drawing::Register() {
  DrawingServices();  // made now, so its seams are listed with the others
  RegisterDataModule(Datamodule_Drawing, "TDatamodule_Drawing", TStartupStage::UserData, 40);
}

// The same list feeds the SELECT and the generated update statements, so a column added here is
// both read and written. NewDrawing sets its defaults by these names; a name dropped here would
// make its FieldByName fail.
const QStringList& TDatamodule_Drawing::Columns() {
  static const QStringList columns = {
      "DR_ID", "GR_ID", "DR_SHORT_NAME", "DR_TYPE", "DR_DEFAULT_PIPING_NB_BRANCH", "DR_USE_COLLECTOR",
      "DR_CONSTANT_DIAMETER", "DR_REFRIGERANT_LOAD_IU", "DR_REFRIGERANT_LOAD_OU", "DR_REFRIGERANT_LOAD_PIPING",
      "DR_REFRIGERANT_LOAD_TOTAL", "DR_LEN_TOTAL", "DR_LEN_TOTAL_2", "DR_LEN_TOTAL_FIRST_MKIT_IU", "DR_LEN_OU_IU",
      "DR_LEN_OU_MK", "DR_LEN_FIRST_MKIT_IU", "DR_LEN_BTW_MKIT_AND_IU", "DR_LEN_BTW_MKIT_AND_IU_2HP",
      "DR_LEN_BTW_IU_SAME_CHBOX", "DR_LENGTH_BTW_IU_TWIN", "DR_LENGTH_BTW_IU_TRIPLE", "DR_LENGTH_BTW_IU_QUAD",
      "DR_HEIGHT_OU_IU", "DR_LOWEST_IU", "DR_HIGHTEST_IU", "DR_HEIGHT_BTW_IU", "DR_HEIGHT_BTW_MK_AND_IU",
      "DR_HEIGHT_BTW_CHBOX", "DR_HEIGHT_BTW_IU_SAME_CHBOX", "DR_OIL_TO_PROVIDE", "DR_BAL_RULE_RATIO",
      "DR_LEN_TOTAL_AFTER_CHBOX", "DR_BAL_RULE_LEN_F_L_IU", "DR_LEN_TOTAL_LIMIT", "DR_LEN_TOTAL_FIRST_MKIT_IU_LIMT",
      "DR_LEN_BTW_MKIT_AND_IU_LIMIT", "DR_QUANTITATIVE", "DR_DISPLAY_UNIT", "DR_PAPER_SIZE_1", "DR_PAPER_SIZE_2",
      "DR_SPLIT_X_1", "DR_SPLIT_X_2", "DR_DISPLAY_CUT_DRAWING_1", "DR_DISPLAY_CUT_DRAWING_2", "DR_USE_LOKRING",
      "DR_CONNECTOR_TYPE", "DR_OU_FLARE", "DR_IU_FLARE", "DR_REPLACE_INCH"};
  return columns;
}

TDatamodule_Drawing::TDatamodule_Drawing(QObject* owner) : TDataModule_Ancestor(owner) {
  update_ = std::make_unique<TIBUpdateSQL>();
  IBUSQL_Drawing = update_.get();
  // DR_ID is the key by which the generated statements find the row to change.
  IBUSQL_Drawing->SetTableStatements(QStringLiteral("DRAWING"), Columns(), {QStringLiteral("DR_ID")});
  IBQ_Drawing = NewBoundQuery(this, "IBQ_Drawing", TDatabaseKind::User,
                              QStringLiteral("SELECT %1 FROM DRAWING WHERE GR_ID = :GR_ID AND DR_TYPE = :DR_TYPE "
                                             "ORDER BY DR_ID")
                                  .arg(Columns().join(QStringLiteral(", "))));
  IBQ_Drawing->SetUpdateObject(IBUSQL_Drawing);
  // Persistent fields: the read-only state and the change handler outlive a reopening.
  new TField(IBQ_Drawing, QStringLiteral("DR_CONSTANT_DIAMETER"), ftSmallint);
  auto* quantitative = new TField(IBQ_Drawing, QStringLiteral("DR_QUANTITATIVE"), ftSmallint);
  quantitative->OnChange = [this](TField* f) { IBQ_DrawingDR_QUANTITATIVEChange(f); };
  if (Manager) Manager->ApplyLanguage();
}

TDatamodule_Drawing::~TDatamodule_Drawing() {
  // Cleared only when it points to this instance, so destroying a second module leaves the global
  // one reachable.
  if (Datamodule_Drawing == this) Datamodule_Drawing = nullptr;
  // Closed while its update object still exists: update_ is destroyed right after this body,
  // before the base class part.
  IBQ_Drawing->Close();
}

// Each call uses up a number. Generators stand outside transactions, so a creation rolled back
// leaves a gap in the ids.
qint64 TDatamodule_Drawing::IBGen_Drawing() const { return TUserGenerator(QStringLiteral("DRAWING_ID")).Value(1); }

void TDatamodule_Drawing::OpenDrawings(int groupId, int drawingType) {
  IBQ_Drawing->Close();
  IBQ_Drawing->ParamByName(QStringLiteral("GR_ID")).SetAsInteger(groupId);
  IBQ_Drawing->ParamByName(QStringLiteral("DR_TYPE")).SetAsInteger(drawingType);
  IBQ_Drawing->Open();
}

void TDatamodule_Drawing::NewDrawing(int drawingType, int useHeaders) {
  IBQ_Drawing->DisableControls();
  const auto enable = qScopeGuard([this] { IBQ_Drawing->EnableControls(); });
  try {
    // A pending edit is stored first, so that a row still being inserted counts in the number
    // below. It shares the transaction with the new drawing and is committed or rolled back with
    // it.
    if (IBQ_Drawing->State() == dsEdit || IBQ_Drawing->State() == dsInsert) IBQ_Drawing->Post();
    int diameterMode = 2;
    const QString ouCode = DrawingServices().CurrentOutdoorUnitCode();
    TDataSet* units = DataModule_Reference ? DataModule_Reference->kbmMemTable_Outdoor_Unit : nullptr;
    // Locate moves the current row of the shared outdoor unit table and nothing here moves it
    // back. Without a code or a match, mode 2 stays.
    if (units && !ouCode.isEmpty() && units->Locate(QStringLiteral("OU_CODE"), ouCode))
      diameterMode = units->FieldByName(QStringLiteral("OU_DIAMETER_SELECTION"))->AsInteger();
    // Both values are taken before Append, which would itself make the set non-empty. With two
    // rows loaded, the new one is named with 3 and is not marked; with none, it is named with 1
    // and marked.
    const bool first = IBQ_Drawing->IsEmpty();
    const int before = IBQ_Drawing->RecordCount();
    IBQ_Drawing->Append();
    auto set = [this](const char* name, const QVariant& value) {
      IBQ_Drawing->FieldByName(QString::fromLatin1(name))->SetValue(value);
    };
    {
      // Not a change of the user's: the other drawings keep their mark.
      quantitativeGuard_ = true;
      const auto release = qScopeGuard([this] { quantitativeGuard_ = false; });
      set("DR_QUANTITATIVE", first ? 1 : 0);
    }
    set("DR_ID", IBGen_Drawing());
    set("GR_ID", DrawingServices().CurrentGroupId());
    set("DR_TYPE", drawingType);
    set("DR_SHORT_NAME", TextOr("_cDrawing", "DRAWING") + QLatin1Char(' ') + QString::number(before + 1));
    set("DR_DEFAULT_PIPING_NB_BRANCH", 1);
    set("DR_USE_COLLECTOR", useHeaders);
    set("DR_DISPLAY_UNIT", Manager ? Manager->DisplayUnit : 1);
    set("DR_USE_LOKRING", 0);
    set("DR_CONNECTOR_TYPE", 0);
    set("DR_OU_FLARE", 1);
    set("DR_IU_FLARE", 1);
    set("DR_REPLACE_INCH", 1);
    // The field object is persistent, so a lock set for an earlier drawing is still on and must be
    // lifted before the value is written. Mode 0 stores 1 and locks, mode 1 stores 0 and locks,
    // mode 2 stores 0 and leaves the field editable.
    TField* constant = IBQ_Drawing->FieldByName(QStringLiteral("DR_CONSTANT_DIAMETER"));
    constant->SetReadOnly(false);
    if (diameterMode == 0)
      constant->SetValue(1);
    else if (diameterMode == 1 || diameterMode == 2)
      constant->SetValue(0);
    constant->SetReadOnly(diameterMode != 2);
    IBQ_Drawing->Post();
    userTransaction()->CommitRetaining();
  } catch (const std::exception&) {
    // The unfinished row is dropped before the rollback, so the query is back in browse state when
    // the message appears.
    if (IBQ_Drawing->State() == dsInsert || IBQ_Drawing->State() == dsEdit) IBQ_Drawing->Cancel();
    rollbackUser();
    DrawingServices().ShowError(TextOr("_MsgErr1003", "An error occurred when creating the drawing. Operation aborted."));
  }
}

void TDatamodule_Drawing::DeleteDrawing() {
  IBQ_Drawing->DisableControls();
  const auto enable = qScopeGuard([this] { IBQ_Drawing->EnableControls(); });
  try {
    if (!IBQ_Drawing->Active() || IBQ_Drawing->IsEmpty()) return;
    // Read before the cascade and the delete, after which the current row is another one.
    const int id = IBQ_Drawing->FieldByName(QStringLiteral("DR_ID"))->AsInteger();
    // Every step runs in the one user transaction; the first failure undoes them all.
    userTransaction()->EnsureStarted();
    // The dependent rows go before the drawing itself, while its id still identifies them. A step
    // that throws skips the remaining ones and the commit.
    for (const TSqlStatement& step :
         DrawingContentCascade(TSqlStatement(QStringLiteral(":DR_ID")).Bind(QStringLiteral("DR_ID"), id)))
      ExecUserStatement(step);
    IBQ_Drawing->Delete();
    userTransaction()->CommitRetaining();
  } catch (const std::exception&) {
    rollbackUser();
    // The deleted row comes back from the database.
    try {
      if (IBQ_Drawing->Active()) {
        // This is the row current at the time of failure: the drawing itself if a cascade step
        // failed, possibly a neighbour if the row had already left the query.
        const QVariant id = IBQ_Drawing->IsEmpty() ? QVariant() : IBQ_Drawing->FieldByName(QStringLiteral("DR_ID"))->Value();
        IBQ_Drawing->Close();
        IBQ_Drawing->Open();
        if (id.isValid()) IBQ_Drawing->Locate(QStringLiteral("DR_ID"), id);
      }
    } catch (const std::exception&) {
      // The connection is gone; the message below says the drawing was not deleted.
    }
    DrawingServices().ShowError(TextOr("_MsgErr1004", "An error occurred when deleting the drawing. Operation aborted."));
  }
}

void TDatamodule_Drawing::IBQ_DrawingDR_QUANTITATIVEChange(TField* field) {
  // The guard stops the handler from entering itself while it posts and reloads, and silences it
  // while NewDrawing presets the mark.
  if (quantitativeGuard_) return;
  quantitativeGuard_ = true;
  const auto release = qScopeGuard([this] { quantitativeGuard_ = false; });
  // Both ids are copied before the query closes. A row without a positive id or grouping is left
  // in its edit, neither posted nor reloaded.
  const int id = IBQ_Drawing->FieldByName(QStringLiteral("DR_ID"))->AsInteger();
  const int group = IBQ_Drawing->FieldByName(QStringLiteral("GR_ID"))->AsInteger();
  if (id <= 0 || group <= 0) return;
  if (field->AsInteger() == 1) {
    int rows = -1;
    QString error;
    // The filter has no DR_TYPE, so the mark is cleared on the grouping's drawings of other types
    // too, including those this query does not show.
    if (!ExecuteSQL(QStringLiteral("UPDATE DRAWING SET DR_QUANTITATIVE = 0 WHERE GR_ID = %1 AND DR_ID <> %2")
                        .arg(group)
                        .arg(id),
                    rows, nullptr, &error))
      throw EDatabaseError(error);
  }
  // The changed row is posted before closing, which would otherwise lose the edit. Reopening then
  // fetches the marks the UPDATE cleared behind the query's back, and Locate returns to the user's
  // row. Clearing a mark skips the UPDATE but takes the same path.
  IBQ_Drawing->Post();
  IBQ_Drawing->Close();
  IBQ_Drawing->Open();
  IBQ_Drawing->Locate(QStringLiteral("DR_ID"), id);
}
