// Company, users and parameters of the user database, with the reference look-ups, and the
// upgrade's fills reading the reference rows held in memory.
#include <gtest/gtest.h>

#include <QScopeGuard>

#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Parameters.h"
#include "app/uTextOr.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "tests/app_reference/ReferenceFixture.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ShippedLanguages.h"

namespace {

// Gives each test a fresh user database connected to the shared data module, with the reference
// rows loaded. The identification and parameters modules are left to the tests, because some need
// settings in place before the module is made.
class IdentificationTest : public qvtest::ReferenceTest {
 protected:
  void SetUp() override {
    ReferenceTest::SetUp();
    userPath = CreateUserDatabase();
    // A fatal assertion inside a helper leaves just that helper, so this check stops the set-up
    // before it connects to a database that was not created.
    ASSERT_FALSE(HasFailure());
    Connect(dm->IBDatabase_User, userPath);
    LoadReference();
  }
  void TearDown() override {
    // The global pointer is cleared before its module is destroyed, so nothing can reach a dead
    // object through it. Both modules go before the base class takes down what they were built on.
    DataModule_Identification = nullptr;
    identification.reset();
    DataModule_Parameters = nullptr;
    parameters.reset();
    ReferenceTest::TearDown();
  }
  void MakeIdentification() {
    // The test owns the module and the global pointer merely refers to it. The company query is
    // already open after this, while the user query has to be opened by the test.
    identification = std::make_unique<TDataModule_Identification>(nullptr, true);
    DataModule_Identification = identification.get();
  }
  QString userPath;
  std::unique_ptr<TDataModule_Identification> identification;
  std::unique_ptr<TDataModule_Parameters> parameters;
  qvtest::CoreServicesStub services;
};

TEST_F(IdentificationTest, CompanyWithLookupsAndGeneratedKey) {
  MakeIdentification();
  TIBQuery* company = identification->IBQuery_Company;
  ASSERT_TRUE(company->Active());
  EXPECT_TRUE(company->IsEmpty());
  company->Append();
  // The key is there right after Append, before anything is posted.
  EXPECT_GT(company->FieldByName("CO_ID")->AsInteger(), 0);
  EXPECT_EQ(company->FieldByName("CO_LONG_NAME")->DisplayLabel(), "Company");
  // Required fields refuse the post while empty.
  EXPECT_THROW(company->Post(), EDatabaseError);
  // The refused post leaves the new record in its insert state, so these values go into the same
  // record and no second Append is needed.
  company->FieldByName("CO_LONG_NAME")->SetAsString("Cold & Co");
  company->FieldByName("CO_POSTAL_CODE")->SetAsString("75001");
  company->FieldByName("CO_CITY")->SetAsString("Paris");
  company->FieldByName("CO_ADDRESS_LINE_1")->SetAsString("1 rue du Froid");
  company->FieldByName("CU_CODE")->SetAsString("Germany");
  // The distributor is taken from the reference data instead of being fixed here, so the test does
  // not depend on a particular code. At least one row with state 0 must exist.
  const auto distributors = Rows("SELECT FIRST 1 DI_CODE, DI_SHORT_NAME FROM DISTRIBUTOR WHERE DI_REF_STATE = 0");
  company->FieldByName("DI_CODE")->SetAsString(distributors[0][0].toString());
  // Both are look-up fields that follow the codes set above: they show the names before the record
  // is posted.
  EXPECT_EQ(company->FieldByName("country")->AsString(), "Germany");
  EXPECT_EQ(company->FieldByName("distributor")->AsString(), distributors[0][1].toString());
  ASSERT_TRUE(PostAndCommit(company, true));
  EXPECT_EQ(Committed(userPath, "SELECT CO_CITY FROM COMPANY").toString(), "Paris");
  EXPECT_EQ(identification->CompanyCountryCode(), "Germany");

  // German pipe sizes for a German company in German.
  manager->LanguageCode = "DE";
  // The country of the saved company and the language work together: 15.88 becomes 16 here, and
  // stays 15.88 below once the language is French, although the company is still German.
  EXPECT_EQ(ref->FormatPipeDiameter("15.88", 0, false), "16");
  // A size without a German form is shown with the desktop's separator, kept with "." for reading back.
  for (const char* name : qvtest::kNumberLocales) {
    SCOPED_TRACE(name);
    const qvtest::ScopedLocale locale(name);
    // Each listed locale but en_US is expected to write a decimal comma. Adding another locale
    // with a point to the list means changing this test.
    const bool comma = QString::fromLatin1(name) != "en_US";
    EXPECT_EQ(ref->PipeDiameterShown("44.45", 0, false), comma ? "44,45" : "44.45");
    EXPECT_EQ(ref->PipeDiameterShown("15.88", 0, true), "16 " + manager->GetText("_Text_Millimeter"));
    EXPECT_EQ(ref->FormatPipeDiameter("44.45", 0, false), "44.45");
  }
  manager->LanguageCode = "FR";
  EXPECT_EQ(ref->FormatPipeDiameter("15.88", 0, false), "15.88");
}

// A value refused on saving names its field by the label the user sees, in the language in use:
// the module is made at start-up and the language may be chosen after it (first run, welcome
// page), so the label follows the change.
TEST_F(IdentificationTest, RefusedValuesNameTheFieldInTheUsersLanguage) {
  const qvtest::ShippedLanguages languages;
  // The text source is global, so the guard takes it out again however the test ends, including by
  // a failed assertion. Being declared after the languages, it runs before they are destroyed.
  const auto restore = qScopeGuard([] { SetDataTexts(nullptr); });
  SetDataTexts(&TextOr);
  MakeIdentification();
  TIBQuery* company = identification->IBQuery_Company;
  TIBQuery* users = identification->IBQuery_User;
  users->Open();
  // The same two records are refused in French, then German, then English. Ending on the first
  // language shows that a label is not stuck on a translation it was given once.
  const struct {
    quint32 language;
    const char* locale;
    QString company;
    QString user;
  } cases[] = {
      {1036, "fr_FR", "Le champ « Société » doit avoir une valeur.", "Le champ « Nom » doit avoir une valeur."},
      {1031, "de_DE", "Das Feld „Firma“ muss einen Wert haben.", "Das Feld „Nachname“ muss einen Wert haben."},
      // Back to English: the label is English again.
      {i18n::DefaultLanguageID, "en_GB", "Field 'Company' must have a value.", "Field 'Surname' must have a value."},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE((*languages).SetLanguageID(c.language));
    const qvtest::ScopedLocale desktop(c.locale);
    SCOPED_TRACE(c.locale);
    // Tries to save an empty record and returns the text of the refusal. The record is cancelled
    // on both ways out, so the next language starts again from a clean Append and nothing is left
    // in the table.
    const auto refusal = [](TDataSet* data) {
      data->Append();
      try {
        data->Post();
        ADD_FAILURE() << "not refused";
      } catch (const EDatabaseError& e) {
        data->Cancel();
        return e.Message();
      }
      data->Cancel();
      return QString();
    };
    EXPECT_EQ(refusal(company), c.company);
    EXPECT_EQ(refusal(users), c.user);
  }
  EXPECT_TRUE(company->IsEmpty());
}

TEST_F(IdentificationTest, NewUserIsNotTheDefaultAndAUserOfAProjectIsKept) {
  MakeIdentification();
  const QStringList& errors = services.Errors;
  TIBQuery* users = identification->IBQuery_User;
  users->Open();
  users->Append();
  EXPECT_EQ(users->FieldByName("US_DEFAULT_USER")->AsInteger(), 0);
  // A null field also reads as 0, so this second check is what proves that the default was really
  // written.
  EXPECT_FALSE(users->FieldByName("US_DEFAULT_USER")->IsNull());
  users->FieldByName("US_NAME")->SetAsString("Martin");
  users->FieldByName("US_TYPE_OF_USER")->SetAsString("INSTALLER");
  EXPECT_EQ(users->FieldByName("typeofuser")->AsString(), "Installer");
  ASSERT_TRUE(PostAndCommit(users, true));
  const int id = users->FieldByName("US_ID")->AsInteger();
  int rows = 0;
  ASSERT_TRUE(ExecuteSQL(QString("INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL) VALUES (1, %1, 'P')").arg(id), rows));

  // The deletion is stopped with the silent EAbort, and the user hears the reason through the
  // services instead. The row must survive both in the open query and in the database after the
  // commit.
  EXPECT_THROW(users->Delete(), EAbort);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], "This user is on an existing project. The user cannot be deleted.");
  EXPECT_EQ(users->RecordCount(), 1);
  identification->IBTransaction_User->Commit();
  EXPECT_EQ(Committed(userPath, "SELECT COUNT(*) FROM USERS").toInt(), 1);

  // A user without projects goes.
  ASSERT_TRUE(ExecuteSQL("DELETE FROM PROJECT", rows));
  // The project's removal has to be committed before its user is deleted. The condition is there
  // because committing without an active transaction is an error.
  if (dm->IBTransaction_User->InTransaction()) dm->IBTransaction_User->Commit();
  // The commit above closed the query, so it is opened again before the second deletion.
  users->Open();
  users->Delete();
  identification->IBTransaction_User->Commit();
  EXPECT_EQ(Committed(userPath, "SELECT COUNT(*) FROM USERS").toInt(), 0);
  EXPECT_EQ(errors.size(), 1);
}

TEST_F(IdentificationTest, ParametersAreWrittenInTheirOwnTransactionAndFeedTheManager) {
  parameters = std::make_unique<TDataModule_Parameters>();
  DataModule_Parameters = parameters.get();
  TIBQuery* q = parameters->IBQuery_Parameters;
  q->Open();
  q->Append();
  q->FieldByName("PA_CODE")->SetAsString("coolindoortemp");
  q->FieldByName("PA_NUMERIC_1")->SetAsFloat(21.5);
  q->Post();
  // The post opens the parameters' own transaction and leaves the shared user transaction idle, so
  // saving a parameter neither commits nor waits for other pending work.
  EXPECT_TRUE(parameters->IBTransaction_Parameters->InTransaction());
  EXPECT_FALSE(dm->IBTransaction_User->InTransaction());
  // Retaining keeps the query open, which lets the next line locate the row without reopening it.
  parameters->IBTransaction_Parameters->CommitRetaining();
  ASSERT_TRUE(q->Locate("PA_CODE", "coolindoortemp"));
  q->Edit();
  // The update must look the row up by the code it had when read. Searching by the new code would
  // match nothing, and the rename would be lost.
  q->FieldByName("PA_CODE")->SetAsString("heatindoortemp");  // keyed by the old code
  q->Post();
  parameters->IBTransaction_Parameters->Commit();
  EXPECT_EQ(Committed(userPath, "SELECT PA_NUMERIC_1 FROM PARAMETERS WHERE PA_CODE = 'heatindoortemp'").toDouble(), 21.5);
  EXPECT_TRUE(Committed(userPath, "SELECT PA_NUMERIC_1 FROM PARAMETERS WHERE PA_CODE = 'coolindoortemp'").isNull());

  // The manager's defaults come from the reference rows in memory, the user's from this query.
  manager->LoadDesignParameters();
  // Renaming the row moved 21.5 from cooling to heating. Cooling therefore has no user value left
  // and falls back to the reference default, as the last check shows.
  EXPECT_DOUBLE_EQ(manager->HeatIndoorTemp, 21.5);
  const double referenceCool =
      ref->kbmMemTable_Parameters->Lookup("PA_CODE", "coolindoortemp", "PA_NUMERIC_1").toDouble();
  EXPECT_DOUBLE_EQ(manager->DefaultCoolIndoorTemp, referenceCool);
  EXPECT_DOUBLE_EQ(manager->CoolIndoorTemp, referenceCool);
}

TEST_F(IdentificationTest, UpgradeFillsReadTheReferenceTablesInMemory) {
  // An old-format database with a company whose country the upgrade fills from its distributor.
  const QString oldPath = CreateUserEmpty10("OLD.GDB");
  ASSERT_FALSE(HasFailure());
  const auto distributor = Rows("SELECT FIRST 1 DI_CODE FROM DISTRIBUTOR WHERE DI_REF_STATE = 0")[0][0].toString();
  TIBDatabase old;
  TIBTransaction tr(&old);
  old.SetDefaultTransaction(&tr);
  Connect(&old, oldPath);
  {
    TIBSQL q(&old);
    // The country is left out, so it is null and the upgrade has something to fill.
    q.SetSQL("INSERT INTO COMPANY (CO_ID, CO_LONG_NAME, DI_CODE) VALUES (1, 'C', '" + distributor + "')");
    q.ExecQuery();
    // Committed before the upgrade runs, so that it finds the row and starts without this
    // transaction pending.
    tr.Commit();
  }
  // A country only the memory holds shows where the fill looked.
  TMemTable* distributors = ref->kbmMemTable_Distributor;
  ASSERT_TRUE(distributors->Locate("DI_CODE", distributor));
  // The edit changes the table in memory and not the reference database, so the two sources now
  // disagree about this distributor's country.
  distributors->Edit();
  distributors->FieldByName("CU_CODE")->SetAsString("InMemory");
  distributors->Post();
  EXPECT_EQ(dm->ReferenceDistributors(), distributors);
  EXPECT_EQ(dm->ReferenceOutdoorUnits(), ref->kbmMemTable_Outdoor_Unit);
  dm->UpgradeUserDatabase(&old, "001000.000000.000000.000033");
  old.Close();
  EXPECT_EQ(Committed(oldPath, "SELECT CU_CODE FROM COMPANY WHERE CO_ID = 1").toString(), "InMemory");

  // Without the module the fills have nothing in memory to read.
  ref.reset();
  DataModule_Reference = nullptr;
  // There are no parentheses here: the members are function objects, called above and now tested
  // for being empty. Left set, they would still lead to tables of the destroyed module.
  EXPECT_FALSE(dm->ReferenceDistributors);
  EXPECT_FALSE(dm->ReferenceOutdoorUnits);
}

}  // namespace
