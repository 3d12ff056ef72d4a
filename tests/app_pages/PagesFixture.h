#pragma once
// The program started for real (offscreen) on fresh databases, with its main window shown and
// active, so the pages are driven with mouse clicks and key presses as a user drives them.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "Comp/AA_DBControls/AA_DBGrids.h"
#include "Comp/AA_Registry.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/pages/uProjectPages.h"
#include "app/startup/uForm_Splash.h"
#include "app/startup/uStartup.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Project.h"
#include "platform/ibx/IBQuery.h"
#include "app/uManager.h"
#include "app/ui/uForm_Draw.h"
#include "platform/i18n/LangManager.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/FirebirdTest.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/TestManager.h"
#include "tests/support/WindowActivation.h"

namespace qvtest {

class PagesTest : public FirebirdTest {
 protected:
  void SetUp() override {
    FirebirdTest::SetUp();
    manager = TestManager();
    manager->LanguageCode.clear();
    manager->LanguageID = 0;
    manager->LanguageAvailable = false;
    SplashClock = {[this] { return now; }, [this](int ms) { now += ms; }};
    aliasDir = RootDir() + QStringLiteral("/data/");
    QFile::remove(reference());
    QFile::remove(user());
    ASSERT_TRUE(QFile::copy(CreateReferenceDatabase(), reference()));
    ASSERT_TRUE(QFile::copy(CreateUserDatabase(), user()));
  }
  void TearDown() override {
    FreeApplicationObjects();
    ResetSplashClock();
    i18n::LangManager().SetLanguageID(i18n::DefaultLanguageID);
    for (const char* key : {"Software\\Veltora\\Quarvelon\\Locales", "Software\\Veltora\\Quarvelon\\CurrentUser"}) {
      TAA_Registry registry;
      if (registry.OpenKey(QString::fromLatin1(key), false)) {
        for (const QString& value : {QStringLiteral("LanguageCode"), QStringLiteral("LanguageID"), QStringLiteral("Name"),
                                     QStringLiteral("FirstName")})
          registry.DeleteValue(value);
      }
    }
    QFile::remove(reference());
    QFile::remove(user());
  }

  QString reference() const { return aliasDir + "REFERENCE.GDB"; }
  QString user() const { return aliasDir + "USER.GDB"; }
  void Exec(const QStringList& statements) { AppDbTest::Exec(user(), statements); }
  QVariant Read(const QString& sql) { return AppDbTest::Committed(user(), sql); }

  // A company and its default user, so the program starts on the welcome page.
  void RecordCompany() {
    Exec({"INSERT INTO COMPANY (CO_ID, CO_LONG_NAME, CO_ADDRESS_LINE_1, CO_POSTAL_CODE, CO_CITY, CU_CODE) VALUES "
          "(1, 'Firm', 'Street 1', '75001', 'Paris', 'France')",
          "INSERT INTO USERS (US_ID, US_NAME, US_FIRST_NAME, US_DEFAULT_USER, US_TYPE_OF_USER) VALUES "
          "(1, 'Owner', 'Olga', 1, 'INSTALLER')",
          "SET GENERATOR USERS_ID TO 1", "SET GENERATOR COMPANY_ID TO 1"});
  }

  void Start() {
    ASSERT_TRUE(StartApplication({}));
    ASSERT_TRUE(qvtest::ShowActive(Form_Draw));
  }

  // Lets the event loop run (timers of the pages).
  static void Wait(int ms) { QTest::qWait(ms); }
  static void Click(QWidget* widget) {
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    // A check or radio button reacts on its box and text, at its left.
    const bool box = qobject_cast<QAbstractButton*>(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, box ? QPoint(8, widget->height() / 2) : widget->rect().center());
    QApplication::processEvents();
  }
  // Clicks into the control, selects what it shows and types the text.
  static void Type(QWidget* control, const QString& text) {
    Click(control);
    QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) QTest::keyClick(control, Qt::Key_Delete);
    for (const QChar ch : text) {
      // Letters beyond ASCII come as the text of a key without a key code, as from a keyboard layout.
      if (ch.unicode() < 128) QTest::keyClick(control, ch.toLatin1());
      else QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }
  static void Key(QWidget* control, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(control, key, modifiers);
    QApplication::processEvents();
  }
  // Drops the lookup's list down with a click and takes its first entry (or the one after the
  // current) with the arrow key and Enter.
  static void Choose(QWidget* lookup) {
    Click(lookup);
    Key(lookup, Qt::Key_Down);
    Key(lookup, Qt::Key_Return);
  }
  // Every field the first-run page requires but the e-mail, typed and chosen through the window.
  static void FillFirstRun(TForm_First_Run* page) {
    Type(page->AA_DBEdit_Company, "acme heating");
    Type(page->AA_DBEdit_Address, "1 rue de la Paix");
    Type(page->AA_DBEdit_Postal_Code, "75002");
    Type(page->AA_DBEdit_City, "paris");
    Choose(page->AA_DBLookupComboBox_Country);
    Type(page->AA_DBEdit_Name, "dupont");
    Type(page->AA_DBEdit_First_Name, "marie");
    Choose(page->AA_DBLookupComboBox_TypeOfUser);
  }
  static bool NextEnabled() { return Form_Draw->AA_Button_Next->Enabled(); }

  // Runs the action on the modal dialog of the given class once it shows (the next turn of the
  // event loop inside its own loop); the test fails when another window is modal then.
  template <class Dialog>
  void WhenDialog(std::function<void(Dialog*)> act) {
    // Owned by the case: a dialog that never came leaves no timer to fire in the next case.
    QTimer::singleShot(0, &caseTimers, [act] {
      auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
      if (!dialog) {
        ADD_FAILURE() << "the expected dialog is not the modal window";
        return;
      }
      // On a desktop the window manager activates the dialog a moment after it shows: the user
      // types into it once it has the keyboard.
      EXPECT_TRUE(qvtest::ShowActive(dialog));
      act(dialog);
    });
  }

  // Parent of the case's single-shot timers; they go with it when the case ends.
  QObject caseTimers;
  TManager* manager = nullptr;
  qint64 now = 0;
  QString aliasDir;
  MessageDialogAnswerer answerer{MessageDialogAnswerer::Close(mrOk)};
};

// A list's titles as the pages' grid titles are: white, bold, 11 px and narrow, on a band dark
// enough to read them.
inline void ExpectWhiteTitlesOnADarkBand(TAA_CustomDBGrid* grid) {
  ASSERT_TRUE(grid);
  SCOPED_TRACE(grid->objectName().toStdString());
  EXPECT_EQ(grid->TitleFontColor(), QColor(Qt::white));
  ASSERT_GT(grid->Columns().Count(), 0);
  for (int i = 0; i < grid->Columns().Count(); ++i) {
    const TColumnTitle& title = grid->Columns()[i]->Title();
    EXPECT_TRUE(title.Font().bold());
    EXPECT_EQ(title.Font().pixelSize(), 11);
    EXPECT_EQ(title.FontColor(), QColor(Qt::white));
    EXPECT_LT(title.Color().lightness(), 128) << "white on a light band cannot be read";
  }
}

}  // namespace qvtest
