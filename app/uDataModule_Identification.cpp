/*
 * Sets up two editable queries on the user database, one for the company and one for its users,
 * with fields and update statements both taken from the table specs below. Lookup fields add
 * readable names from the in-memory tables of DataModule_Reference. The company query runs in
 * DataModule_Main's transaction and the user query in one owned here, so users can be committed
 * apart from the company. The constructor reads both other modules through their global pointers
 * once, so they must exist before this one for the queries to be bound. Only the company query is
 * opened here, and only on request.
 */
#include "app/uDataModule_Identification.h"

#include <QDebug>

#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uStartupRegistry.h"
#include "app/uTableColumns.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"

TDataModule_Identification* DataModule_Identification = nullptr;

void TDataModule_Identification::Register() { RegisterDataModule(DataModule_Identification, "TDataModule_Identification", TStartupStage::UserData, 10); }

namespace {

// The same spec feeds AddFields and SetStatements, so a column changed here changes for the
// query's fields and for its update statements together. The two lookup fields are not columns of
// the table and are therefore added apart.
const TTableSpec& companyTable() {
  static const TTableSpec spec{QStringLiteral("COMPANY"),
                               {{"CO_ID", ftInteger, 0, false, nullptr},
                                {"CO_LONG_NAME", ftString, 200, true, "_Field_Company", "Company"},
                                {"CO_POSTAL_CODE", ftString, 10, true, "_Field_Postal_Code", "Postal Code"},
                                {"CO_CITY", ftString, 200, true, "_Field_City", "City"},
                                {"DI_CODE", ftString, 20, false, "_Field_Distributor", "Distributor"},
                                {"CO_ADDRESS_LINE_1", ftString, 200, true, "_Field_Address", "Address"},
                                {"CO_ADDRESS_LINE_2", ftString, 200, false, "_Field_Address", "Address"},
                                {"CO_LOGO", ftGraphic, 0, false, nullptr},
                                {"CU_CODE", ftString, 50, true, nullptr}},
                               {QStringLiteral("CO_ID")}};
  return spec;
}

const TTableSpec& usersTable() {
  static const TTableSpec spec{QStringLiteral("USERS"),
                               {{"US_ID", ftInteger, 0, false, nullptr},
                                {"US_NAME", ftString, 200, true, "_Field_Surname", "Surname"},
                                {"US_FIRST_NAME", ftString, 200, false, "_Field_First_Name", "First name"},
                                {"US_EMAIL", ftString, 200, false, "_Field_Email", "Email"},
                                {"US_FAX", ftString, 20, false, "_Text_Fax", "Fax"},
                                {"US_DEFAULT_USER", ftSmallint, 0, false, "_Field_Default_User", "Default user"},
                                {"US_PHONE", ftString, 20, false, nullptr},
                                {"US_TYPE_OF_USER", ftString, 50, true, nullptr},
                                {"US_JOB_TITLE", ftString, 50, false, nullptr}},
                               {QStringLiteral("US_ID")}};
  return spec;
}

// Adds a field that is looked up instead of stored. For "typeofuser" the row's US_TYPE_OF_USER is
// searched in TU_CODE of the source table, and TU_TYPE_OF_USER of the row found is the value. The
// field is returned so that the caller can go on setting it up, as with SetRequired.
TField* addLookup(TIBQuery* query, const char* name, int size, const char* key, TDataSet* source,
                  const char* sourceKey, const char* result, const char* labelKey, const char* label) {
  auto* f = new TField(query, QString::fromLatin1(name), ftString, size, fkLookup);
  f->SetKeyFields(QString::fromLatin1(key));
  f->SetLookupDataSet(source);
  f->SetLookupKeyFields(QString::fromLatin1(sourceKey));
  f->SetLookupResultField(QString::fromLatin1(result));
  // A null key leaves the field without a display label of its own.
  if (labelKey) f->SetDisplayLabel(labelKey, label);
  return f;
}

}  // namespace

TDataModule_Identification::TDataModule_Identification(QObject* owner, bool open)
    : TDataModule_Ancestor(owner),
      userTransaction_(std::make_unique<TIBTransaction>()),
      companyUpdate_(std::make_unique<TIBUpdateSQL>()),
      userUpdate_(std::make_unique<TIBUpdateSQL>()) {
  TIBDatabase* user = DataModule_Main ? DataModule_Main->IBDatabase_User : nullptr;
  IBTransaction_User = userTransaction_.get();
  IBTransaction_User->SetDefaultDatabase(user);
  // With these settings a read sees the latest committed version of a row, and a lock conflict
  // fails at once instead of waiting for the other transaction.
  IBTransaction_User->Params() = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                  QStringLiteral("nowait")};

  IBQuery_Company = new TIBQuery(this);
  IBQuery_Company->setObjectName(QStringLiteral("IBQuery_Company"));
  IBQuery_Company->SetDatabase(user);
  if (DataModule_Main) IBQuery_Company->SetTransaction(DataModule_Main->IBTransaction_User);
  IBQuery_Company->SQL().SetText(QStringLiteral("select * from COMPANY"));
  // Pairs the key column with the generator that numbers new rows.
  IBQuery_Company->GeneratorField() = {QStringLiteral("CO_ID"), QStringLiteral("COMPANY_ID")};
  companyTable().AddFields(IBQuery_Company);
  TDataModule_Reference* reference = DataModule_Reference;
  addLookup(IBQuery_Company, "distributor", 50, "DI_CODE", reference ? reference->kbmMemTable_Distributor : nullptr,
            "DI_CODE", "DI_SHORT_NAME", nullptr, nullptr);
  addLookup(IBQuery_Company, "country", 200, "CU_CODE", reference ? reference->kbmMemTable_Country : nullptr,
            "CU_CODE", "CU_COUNTRY", nullptr, nullptr)
      ->SetRequired(true);
  companyTable().SetStatements(companyUpdate_.get());
  // Edits are posted through the update object's statements. The module owns that object, not the
  // query, so it has to outlive the query.
  IBQuery_Company->SetUpdateObject(companyUpdate_.get());

  IBQuery_User = new TIBQuery(this);
  IBQuery_User->setObjectName(QStringLiteral("IBQuery_User"));
  IBQuery_User->SetDatabase(user);
  // Unlike the company query, this one gets the module's own transaction, even when
  // DataModule_Main is absent.
  IBQuery_User->SetTransaction(IBTransaction_User);
  IBQuery_User->SQL().SetText(QStringLiteral("select * from USERS order by US_ID"));
  IBQuery_User->GeneratorField() = {QStringLiteral("US_ID"), QStringLiteral("USERS_ID")};
  usersTable().AddFields(IBQuery_User);
  addLookup(IBQuery_User, "typeofuser", 200, "US_TYPE_OF_USER", reference ? reference->kbmMemTable_TypeOfUser : nullptr,
            "TU_CODE", "TU_TYPE_OF_USER", "_Field_Type_Of_User", "Type of user")
      ->SetRequired(true);
  usersTable().SetStatements(userUpdate_.get());
  IBQuery_User->SetUpdateObject(userUpdate_.get());
  // Both handlers capture this, which holds because the destructor deletes the query while the
  // module is still whole.
  IBQuery_User->OnNewRecord = [this](TDataSet*) { IBQuery_UserNewRecord(); };
  IBQuery_User->OnDeleteError = [this](TDataSet*, EDatabaseError& e, TDataAction& action) {
    IBQuery_UserDeleteError(e, action);
  };

  if (open) {
    IBQuery_Company->Open();
    // Comes last, when the fields and their labels exist.
    EnsureManager()->ApplyLanguage();
  }
}

// The queries are children of this object, but ~QObject would delete them only after the
// unique_ptr members, when their transaction and update objects are already gone. Hence the
// explicit deletes in the body. The company query is bound to DataModule_Main's transaction, so
// this module should go before that one.
TDataModule_Identification::~TDataModule_Identification() {
  // The queries go first: they let go of the transaction they are bound to.
  delete IBQuery_User;
  delete IBQuery_Company;
  try {
    // Only the users' transaction is ended here. Company edits belong to DataModule_Main's
    // transaction, which that module rolls back if it is still running when the module is
    // destroyed. An exception must not leave a destructor, or the program would be terminated.
    if (IBTransaction_User->InTransaction()) IBTransaction_User->Commit();
  } catch (const std::exception&) {
    // the connection is gone; the server discards the work
  }
  // The global is cleared only if it names this instance, so destroying a second one leaves it
  // intact.
  if (DataModule_Identification == this) DataModule_Identification = nullptr;
}

void TDataModule_Identification::IBQuery_UserNewRecord() {
  // Gives a new row a definite 0 here instead of null.
  IBQuery_User->FieldByName(QStringLiteral("US_DEFAULT_USER"))->SetAsInteger(0);
}

void TDataModule_Identification::IBQuery_UserDeleteError(EDatabaseError& error, TDataAction& action) {
  // The cast gives null for an error that did not come from the database engine. That case and
  // other engine codes return with action untouched, so the usual error handling goes on.
  const auto* ib = dynamic_cast<const EIBError*>(&error);
  if (!ib || !ib->HasErrorCode(ibx::kForeignKeyViolation)) return;
  CoreServices().ShowError(EnsureManager()->GetText(QStringLiteral("_MsgErr0004")));
  // The user has just read the reason, so the abort adds no second message.
  action = daAbort;
}

QString TDataModule_Identification::CompanyCountryCode() const {
  // A closed query, as after construction with open = false, and an empty table give the same
  // empty string.
  if (!IBQuery_Company->Active() || IBQuery_Company->IsEmpty()) return QString();
  return IBQuery_Company->FieldByName(QStringLiteral("CU_CODE"))->AsString();
}
