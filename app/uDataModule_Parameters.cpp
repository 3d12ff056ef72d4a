/*
 * Sets up one updatable query over PARAMETERS, sorted by PA_CODE, and gives it a transaction that
 * nothing else here shares. The constructor ties together the query, the transaction and the
 * update object, and draws the fields and the update statements from a single column list. The
 * query points to the two other objects, so the destructor takes it down first and commits
 * afterwards.
 */
#include "app/uDataModule_Parameters.h"

#include "app/uDataModule_Main.h"
#include "app/uManager.h"
#include "app/uStartupRegistry.h"
#include "app/uTableColumns.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"

TDataModule_Parameters* DataModule_Parameters = nullptr;

void TDataModule_Parameters::Register() { RegisterDataModule(DataModule_Parameters, "TDataModule_Parameters", TStartupStage::ReferenceData, 20); }

TDataModule_Parameters::TDataModule_Parameters(QObject* owner)
    : TDataModule_Ancestor(owner),
      transaction_(std::make_unique<TIBTransaction>()),
      update_(std::make_unique<TIBUpdateSQL>()) {
  // Without DataModule_Main the database is null; the objects are still built, only bound to no
  // database.
  TIBDatabase* user = DataModule_Main ? DataModule_Main->IBDatabase_User : nullptr;
  IBTransaction_Parameters = transaction_.get();
  IBTransaction_Parameters->SetDefaultDatabase(user);
  // With rec_version a read gets the last committed row even while another transaction is changing
  // it, and nowait turns a write conflict into an immediate error instead of a wait.
  IBTransaction_Parameters->Params() = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                        QStringLiteral("nowait")};

  IBQuery_Parameters = new TIBQuery(this);
  IBQuery_Parameters->setObjectName(QStringLiteral("IBQuery_Parameters"));
  IBQuery_Parameters->SetDatabase(user);
  IBQuery_Parameters->SetTransaction(IBTransaction_Parameters);
  IBQuery_Parameters->SQL().SetText(QStringLiteral("SELECT * FROM PARAMETERS ORDER BY PA_CODE"));
  static const TTableSpec parameters{QStringLiteral("PARAMETERS"),
                                     {{"PA_CODE", ftString, 20, true},
                                      {"PA_SHORT_NAME", ftString, 50},
                                      {"PA_LONG_NAME", ftString, 200},
                                      {"PA_STRING_1", ftString, 200},
                                      {"PA_STRING_2", ftString, 200},
                                      {"PA_INTEGER_1", ftInteger},
                                      {"PA_INTEGER_2", ftInteger},
                                      {"PA_NUMERIC_1", ftFloat},
                                      {"PA_NUMERIC_2", ftFloat}},
                                     {QStringLiteral("PA_CODE")}};
  parameters.AddFields(IBQuery_Parameters);
  parameters.SetStatementsWritingKeys(update_.get());
  IBQuery_Parameters->SetUpdateObject(update_.get());

  // The manager's design defaults read the user's rows through this query (DataModule_Parameters).
  EnsureManager()->ApplyLanguage();
}

TDataModule_Parameters::~TDataModule_Parameters() {
  // Deleted by hand although it is a child of this object: QObject would delete it only after
  // transaction_ and update_, which it points to, are gone.
  delete IBQuery_Parameters;
  try {
    if (IBTransaction_Parameters->InTransaction()) IBTransaction_Parameters->Commit();
  } catch (const std::exception&) {
    // the connection is gone; the server discards the work
  }
  if (DataModule_Parameters == this) DataModule_Parameters = nullptr;
}
