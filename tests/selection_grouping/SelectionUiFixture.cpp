/*
 * Builds the surroundings a selection page needs in a test and takes them down again. SetUp makes
 * the databases and the main window, but the data modules exist only once the test calls Load with
 * its own rows. The global module pointers and the services are shared state, so TearDown clears
 * or restores them for the next test.
 */
#include "tests/selection_grouping/SelectionUiFixture.h"

#include <QCoreApplication>
#include <QDir>

#include "app/uCoreServices.h"
#include "app/ui/uForm_Draw.h"
#include "platform/ibx/IBQuery.h"
#include "selection_ui/uSelectionPages.h"

namespace qvtest {

// Each row refers to id 1 of the row before it, so the order is parent first; tests append rows
// that rely on SE_ID 1.
QStringList ProjectStatements(int selectionTcs) {
  return {"INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Tester', 1)",
          "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower block')",
          "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL) VALUES (1, 1, 'A', 'First')",
          QStringLiteral("INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE, SE_FAN_SPEED, SE_SELECTION_TCS, "
                         "SE_USE_SENSIBLE_CF, SE_USE_TEMPERATURE_CF, SE_USE_LENGTH_CF, SE_USE_DEFROSTING_CF, "
                         "SE_INDOOR_COOLING_TEMP, SE_OUTDOOR_COOLING_TEMP, SE_INDOOR_HEATING_TEMP, "
                         "SE_OUTDOOR_HEATING_TEMP) VALUES (1, 1, 2, 1, %1, 0, 0, 0, 0, 19, 35, 20, 5)")
              .arg(selectionTcs)};
}

// The services are copied before CurrentRevisionId is replaced, so that TearDown can put them
// back.
void SelectionUiTest::SetUp() {
  AppDbTest::SetUp();
  refPath = CreateReferenceDatabase();
  userPath = CreateUserDatabase();
  ASSERT_FALSE(HasFailure());
  savedServices = SelectionServices();
  SelectionServices().CurrentRevisionId = [] { return 1; };
  draw = new TForm_Draw;
  InstallUserServices();
  RegisterSelectionPages();
}

// The window goes first, while the modules still exist, and pending deferred deletes are run
// before those modules are destroyed.
void SelectionUiTest::TearDown() {
  delete draw;
  draw = nullptr;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetCoreServices(nullptr);
  sel.reset();
  DataModule_Selection = nullptr;
  reference.reset();
  DataModule_Reference = nullptr;
  SelectionServices() = savedServices;
  AppDbTest::TearDown();
}

// The rows are written before the modules' connections open. RE_ID is set while the query is
// closed, so Open reads revision 1.
void SelectionUiTest::Load(const QStringList& statements) {
  Exec(userPath, statements);
  Connect(dm->IBDatabase_Reference, refPath);
  Connect(dm->IBDatabase_User, userPath);
  reference = std::make_unique<TDataModule_Reference>(nullptr, true);
  DataModule_Reference = reference.get();
  sel = std::make_unique<TDataModule_Selection>();
  DataModule_Selection = sel.get();
  sel->IBQ_Selection->Close();
  sel->IBQ_Selection->ParamByName(QStringLiteral("RE_ID")).SetAsInteger(1);
  sel->IBQ_Selection->Open();
  sel->LoadSelection(2);
}

// An unset or empty variable means no picture, and a failed save does not fail the test.
void SelectionUiTest::Grab(QWidget* widget, const QString& name) {
  const QString dir = qEnvironmentVariable("QV_TEST_PICTURES");
  if (!dir.isEmpty() && widget) widget->grab().save(QDir(dir).filePath(name));
}

}  // namespace qvtest
