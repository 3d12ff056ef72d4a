#pragma once
// The started program (offscreen) on a fresh user database with the catalogue: project 1 open,
// its revision with a central station, a selection by reference, grouping 1 calculated on
// outdoor unit VRO-40KVL2 (two identical modules) with three lines of one indoor unit. A test
// adds its drawings and items, then opens the drawing steps in the main window.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/startup/uForm_Splash.h"
#include "app/startup/uStartup.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/ui/uForm_Draw.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/FirebirdTest.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/ModalWatch.h"
#include "tests/support/TestManager.h"

namespace qvtest {

class DrawingStepsTest : public FirebirdTest {
 protected:
  void SetUp() override {
    FirebirdTest::SetUp();
    TestManager()->DatabaseHost.clear();
    SplashClock = {[this] { return now; }, [this](int ms) { now += ms; }};
    aliasDir = RootDir() + QStringLiteral("/data/");
    QFile::remove(reference());
    QFile::remove(user());
    ASSERT_TRUE(QFile::copy(CreateReferenceDatabase(), reference()));
    ASSERT_TRUE(QFile::copy(CreateUserDatabase(), user()));
    QStringList sql = {
        "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')",
        "INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Tester', 1)",
        "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower block')",
        "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL, RE_CS_CODE, RE_NUMBER_OF_CSS, RE_DATE) "
        "VALUES (1, 1, 'A', 'First', 'MVQ-5S', 1, CURRENT_DATE)",
        "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE, SE_SELECTION_TCS) VALUES (1, 1, 2, 1)",
        "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER, GR_CALCULATED) "
        "VALUES (1, 'West wing', 'VRO-40KVL2', 1, 1)",
        "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 3)"};
    for (int i = 1; i <= 3; ++i)
      sql << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, "
                            "IS_TECHNOLOGY_CATEGORY, IS_POWER_MODE, IS_SS_CODE) VALUES (%1, 1, 1, 'QJX', "
                            "'QJX-2.0KVL3', 'VRF2PKVL', 0, 1)")
                 .arg(i);
    sql << "SET GENERATOR DRAWING_ID TO 100" << "SET GENERATOR DRAWING_ITEMS_ID TO 1000";
    AppDbTest::Exec(user(), sql + extraSql + rowsFromCatalogue(reference()));
    ASSERT_TRUE(StartApplication({}));
    Form_Draw->show();
    QApplication::processEvents();
    modals = std::make_unique<ModalWatch>();
  }
  void TearDown() override {
    if (modals) {
      EXPECT_TRUE(modals->Stray.isEmpty()) << "dialogs nobody answered: " << modals->Stray.join(", ").toStdString();
      modals.reset();
    }
    FreeApplicationObjects();
    ResetSplashClock();
    QFile::remove(reference());
    QFile::remove(user());
  }
  // Rows a test reads from the catalogue it starts on, run after extraSql.
  virtual QStringList rowsFromCatalogue(const QString& referencePath) {
    Q_UNUSED(referencePath);
    return {};
  }
  // Opens project 1 on its revision, as the project page does.
  void openProject() {
    DataModule_Project->OpenProject(1);
    ASSERT_EQ(DataModule_Project->CurrentRevisionId(), 1);
  }
  // A left click in the middle of a widget.
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
  }
  QString reference() const { return aliasDir + "REFERENCE.GDB"; }
  QString user() const { return aliasDir + "USER.GDB"; }
  void exec(const QStringList& sql) { AppDbTest::Exec(user(), sql); }
  QVariant committed(const QString& sql) const { return AppDbTest::Committed(user(), sql); }

  qint64 now = 0;
  QString aliasDir;
  QStringList extraSql;  // run before the program starts
  MessageDialogAnswerer answerer{MessageDialogAnswerer::Close(mrOk)};
  QStringList& dialogs = answerer.Texts;
  std::unique_ptr<ModalWatch> modals;
};

}  // namespace qvtest
