/*
 * Builds a temporary reference and user database, fills the user one with a single project,
 * revision, selection, grouping and room, and opens the step pages in a main window over them.
 * SetUp creates the files and redirects the global services, Load writes the rows and then creates
 * the modules and pages, and Show brings up one page and waits for its timers. Load must therefore
 * come before Show or Settle. The pages, modules and services are globals, so TearDown undoes them
 * before the base class cleans up.
 */
#include "tests/selection_pages3/PagesFixture.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QThread>

#include "app/uManager.h"
#include "app/ui/uUiServices.h"
#include "controls/uControlsPages.h"
#include "controls/ui/uForm_Selection_Regulation.h"
#include "controls/ui/uForm_Selection_Regulation_2.h"
#include "platform/ibx/IBQuery.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "selection_ui/uSelectionPages.h"

namespace qvtest {

namespace {

// Turns a value into an SQL literal: unset becomes NULL, text gains apostrophes and a number stays
// bare, so 3.5 is written 3.5 and abc is written 'abc'.
QString sqlValue(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
  if (v.typeId() == QMetaType::QString) return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
  return v.toString();
}

}  // namespace

void PagesTest::SetUp() {
  AppDbTest::SetUp();
  refPath = CreateReferenceDatabase();
  userPath = CreateUserDatabase();
  ASSERT_FALSE(HasFailure());
  // Copied before the overrides below, because TearDown puts this copy back.
  savedServices = SelectionServices();
  // Matches the RE_ID of 1 that Load inserts.
  SelectionServices().CurrentRevisionId = [] { return 1; };
  SelectionServices().SetLastUsedStep = [this](int step, bool force) { lastUsedSteps << qMakePair(step, force); };
  UiServices().WorkingDir = [this] { return logs.path() + QLatin1Char('/'); };
  manager->PipingMaxLength = 5;
  manager->PipingMaxHeight = 0;
  RegisterSelectionPages();
  RegisterControlsPages();
  RegisterControlsStepPage();
}

// Tears down in reverse order of Load: pages, window, selection module, then reference module.
// Each module's global is cleared once its object is gone, so nothing is left pointing at freed
// memory.
void PagesTest::TearDown() {
  delete Form_Selection_Outdoor_Unit.data();
  delete Form_Selection_Correction_Factors.data();
  delete Form_Selection_Regulation_2.data();
  delete Form_Selection_Regulation.data();
  delete draw;
  draw = nullptr;
  sel.reset();
  DataModule_Selection = nullptr;
  reference.reset();
  DataModule_Reference = nullptr;
  // The replaced callbacks capture this fixture, so they must not outlive it.
  SelectionServices() = savedServices;
  UiServices().WorkingDir = nullptr;
  AppDbTest::TearDown();
}

QString PagesTest::ProgramLog() const {
  QFile file(logs.path() + QStringLiteral("/Quarvelon.log"));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void PagesTest::Load(const std::vector<PageLine>& lines, const QStringList& groupAssignments,
                     const QStringList& selectionAssignments) {
  // Rows holding another row's id come after that row. The grouping's piping values, 5 and 0,
  // equal those SetUp gives the manager.
  QStringList sql = {
      "INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Tester', 1)",
      "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower block')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL) VALUES (1, 1, 'A', 'First')",
      "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE, SE_FAN_SPEED, SE_SELECTION_TCS, SE_USE_SENSIBLE_CF, "
      "SE_USE_TEMPERATURE_CF, SE_USE_LENGTH_CF, SE_USE_DEFROSTING_CF, SE_INDOOR_COOLING_TEMP, "
      "SE_OUTDOOR_COOLING_TEMP, SE_INDOOR_HEATING_TEMP, SE_OUTDOOR_HEATING_TEMP) VALUES (1, 1, 2, 1, 1, 0, 0, 0, 0, "
      "19, 35, 20, 7)",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_SORT_ORDER, GR_CALCULATED, GR_USE_SENSIBLE_CF, "
      "GR_USE_TEMPERATURE_CF, GR_USE_LENGTH_CF, GR_USE_DEFROSTING_CF, GR_FAN_SPEED, GR_INDOOR_HEATING_TEMP, "
      "GR_OUTDOOR_HEATING_TEMP, GR_INDOOR_COOLING_TEMP, GR_OUTDOOR_COOLING_TEMP, GR_PIPING_MAX_LENGTH, "
      "GR_PIPING_MAX_HEIGHT) VALUES (1, 'West wing', 1, 0, 0, 0, 0, 0, 1, 20, 7, 19, 35, 5, 0)",
      QStringLiteral("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_FLOOR, RO_NUMBER_OF_IU) VALUES (1, 1, "
                     "'Office', '1', %1)")
          .arg(lines.size())};
  // Assignments are raw SQL such as "SE_MODE = 1", applied after the inserts so that they override
  // the defaults above.
  if (!selectionAssignments.isEmpty())
    sql << QStringLiteral("UPDATE SELECTION SET %1 WHERE SE_ID = 1").arg(selectionAssignments.join(QStringLiteral(", ")));
  if (!groupAssignments.isEmpty())
    sql << QStringLiteral("UPDATE GROUPS SET %1 WHERE GR_ID = 1").arg(groupAssignments.join(QStringLiteral(", ")));
  int id = 10;
  for (const PageLine& l : lines) {
    // Ids are incremented before use, so the first line is IS_ID 11 and the second 12. Each arg
    // call fills the lowest markers left: %1 the id, %2 to %7 the six texts, %8 the power mode. %7
    // has no quotes in the template because an empty unit must become a bare NULL.
    sql << QStringLiteral(
               "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_HEAT_LOAD, IS_TOTAL_COOLING_LOAD, "
               "IS_SENSIBLE_COOLING_LOAD, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, IS_POWER_MODE) VALUES (%1, "
               "1, 1, %2, %3, %4, '%5', '%6', %7, %8)")
               .arg(++id)
               .arg(sqlValue(l.heat), sqlValue(l.total), sqlValue(l.sensible), l.type, l.category,
                    l.unit.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + l.unit + QLatin1Char('\''))
               .arg(l.powerMode);
  }
  // Ids generated later start past 100, clear of the fixed ones for up to 90 lines.
  sql << "SET GENERATOR ROOM_ID TO 100" << "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 100";
  Exec(userPath, sql);

  Connect(dm->IBDatabase_Reference, refPath);
  Connect(dm->IBDatabase_User, userPath);
  reference = std::make_unique<TDataModule_Reference>(nullptr, true);
  // Set before the selection module is constructed, so code run by that constructor can already
  // reach it.
  DataModule_Reference = reference.get();
  sel = std::make_unique<TDataModule_Selection>();
  DataModule_Selection = sel.get();

  draw = new TForm_Draw;
  draw->CloseWaitAgreedMs = draw->CloseWaitRefusedMs = 0;
  draw->resize(1024, 743);
  draw->show();
  Form_Selection_Correction_Factors = TForm_Ancestor::CreateWithParams<TForm_Selection_Correction_Factors>(qApp, nullptr);
  Form_Selection_Outdoor_Unit = TForm_Ancestor::CreateWithParams<TForm_Selection_Outdoor_Unit>(qApp, nullptr);
  Form_Selection_Regulation_2 = TForm_Ancestor::CreateWithParams<TForm_Selection_Regulation_2>(qApp, nullptr);
  Form_Selection_Regulation = TForm_Ancestor::CreateWithParams<TForm_Selection_Regulation>(qApp, nullptr);
}

// A failed assertion leaves only this function; the calling test runs on unless it checks for
// fatal failures.
void PagesTest::Show(TForm_Main* page) {
  ASSERT_TRUE(draw->ShowPage(page, nullptr, true));
  ASSERT_TRUE(Settle());
}

TForm_Selection_Correction_Factors* PagesTest::Factors() const { return Form_Selection_Correction_Factors; }
TForm_Selection_Outdoor_Unit* PagesTest::Outdoor() const { return Form_Selection_Outdoor_Unit; }

// Pages that do not exist are skipped, and Form_Selection_Regulation contributes no timer.
bool PagesTest::Settle() const {
  QList<const QTimer*> timers;
  if (TForm_Selection_Correction_Factors* f = Form_Selection_Correction_Factors) timers << &f->Timer_SpinEdit_Change;
  if (TForm_Selection_Outdoor_Unit* o = Form_Selection_Outdoor_Unit)
    timers << &o->Timer_IU_Code_Change << &o->Timer_WarningMessage << &o->Timer_SetFocus;
  if (TForm_Selection_Regulation_2* r = Form_Selection_Regulation_2)
    timers << &r->Timer_SetFocus << &r->Timer_PostCCS << &r->Timer_Post;
  return TimersFired(timers);
}

// Events keep being processed meanwhile, so timers still fire; the short sleep avoids a busy loop.
// With 0 it returns without processing any.
void PagesTest::Wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
}

QVariant PagesTest::StoredGroup(const char* column) const {
  // The column name is pasted into the text, since SQL parameters can stand only for values.
  return Committed(userPath, QStringLiteral("SELECT %1 FROM GROUPS WHERE GR_ID = 1").arg(QLatin1String(column)));
}

void PagesTest::Picture(const QString& name) const {
  const QString dir = qEnvironmentVariable("QV_TEST_PICTURES");
  // The image format follows the suffix of the name, so it needs one such as .png.
  if (!dir.isEmpty()) draw->grab().save(QDir(dir).filePath(name));
}

}  // namespace qvtest
