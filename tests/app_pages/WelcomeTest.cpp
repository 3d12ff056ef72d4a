// The first run, the welcome page and the change-user dialog.
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QToolButton>
#include <QWindow>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "app/uDataModule_Project.h"
#include "platform/sys/System.h"
#include "tests/app_pages/PagesFixture.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"

namespace {

using qvtest::PagesTest;

// Plays a user's typing, keys and clicks on the running pages, then checks the outcome in the form
// shown, the rows read back from the database and the values kept in the registry. What is in the
// database when Start() runs decides the path: with nothing recorded it leads to the first run,
// and after RecordCompany() to the welcome page, so rows are seeded before it. The change-user
// tests go one page further, to a new project, and hand WhenDialog a handler before the click that
// opens the dialog. Expectations after that click see what the dialog left behind.
QVariant registryText(const char* name) {
  QVariant value;
  ReadRegistryValue(QString::fromLatin1(CurrentUserKey), QString::fromLatin1(name), QString(), value);
  return value;
}

TEST_F(PagesTest, TheFirstRunRecordsTheCompanyAndItsFirstUserAndLeadsToTheWelcomePage) {
  Start();
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_First_Run.data());
  TForm_First_Run* page = Form_First_Run;
  EXPECT_FALSE(NextEnabled()) << "nothing typed yet";
  Type(page->AA_DBEdit_Company, "acme heating");
  Type(page->AA_DBEdit_Address, "1 rue de la Paix");
  Type(page->AA_DBEdit_Postal_Code, "75002");
  Type(page->AA_DBEdit_City, "paris");
  // Choose takes no value to pick; the entry it lands on shows up in the COMPANY query below as
  // "Belgium".
  Choose(page->AA_DBLookupComboBox_Country);
  EXPECT_FALSE(page->AA_DBLookupComboBox_Country->Text().isEmpty());
  Type(page->AA_DBEdit_Name, "dupont");
  Type(page->AA_DBEdit_First_Name, "marie");
  Type(page->AA_DBEdit_Email, "marie@example.org");
  EXPECT_FALSE(NextEnabled()) << "the type of user is still missing";
  Choose(page->AA_DBLookupComboBox_TypeOfUser);
  EXPECT_TRUE(NextEnabled());
  Click(Form_Draw->AA_Button_Next);

  ASSERT_TRUE(Form_Welcome);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Welcome.data());
  // The fields capitalise what is typed: "acme heating" is stored as "Acme Heating" and "paris" as
  // "Paris". In SQL a NULL joined with || makes the whole result NULL, so one column left unset
  // fails the entire comparison.
  EXPECT_EQ(Read("SELECT CO_LONG_NAME || '|' || CO_CITY || '|' || CU_CODE FROM COMPANY").toString(),
            "Acme Heating|Paris|Belgium");
  // The e-mail keeps its lower case, unlike the names, and the first user is flagged as the
  // default one with 1.
  EXPECT_EQ(Read("SELECT US_NAME || '|' || US_FIRST_NAME || '|' || US_DEFAULT_USER || '|' || US_EMAIL FROM USERS")
                .toString(),
            "Dupont|Marie|1|marie@example.org");
  // The registry receives the stored spelling "Dupont", not the typed "dupont".
  EXPECT_EQ(registryText("Name").toString(), "Dupont");
  EXPECT_EQ(registryText("FirstName").toString(), "Marie");
  // No project yet: OPEN A PROJECT waits for one.
  EXPECT_FALSE(Form_Welcome->AA_Button_Open_Project->Enabled());
  EXPECT_TRUE(Form_Welcome->AA_Button_New_Project->Enabled());
}

// The one page every user must pass, with the keyboard alone: Tab goes from field to field and
// never to a control off the screen; Enter presses NEXT once it is open, and not before.
TEST_F(PagesTest, TheFirstRunIsPassedWithTheKeyboard) {
  Start();
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_First_Run.data());
  TForm_First_Run* page = Form_First_Run;
  // Gives the Tab walk a known starting field.
  Click(page->AA_DBEdit_Company);
  const QRect screen(QPoint(0, 0), Form_Draw->size());
  QSet<QWidget*> reached;
  // Thirty steps let the walk wrap round the page; reached is a set, so a control met twice does
  // no harm.
  for (int i = 0; i < 30; ++i) {
    qvtest::UserWindowKey(Form_Draw, Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    // Must be fatal, because the next checks dereference focus.
    ASSERT_TRUE(focus) << "Tab " << i << " left no control with the keyboard";
    EXPECT_NE(focus, Form_Draw->Edit_Focus) << "Tab " << i << " reached the hidden focus edit";
    // The control's position is mapped into Form_Draw's coordinates to compare it with screen.
    // Only its centre has to lie inside, so a control slightly cut by the edge still passes.
    EXPECT_TRUE(screen.contains(QRect(focus->mapTo(Form_Draw, QPoint(0, 0)), focus->size()).center()))
        << "Tab " << i << " reached " << focus->objectName().toStdString() << ", off the screen";
    reached << focus;
  }
  // A field that hands its focus to an inner widget is reported by Qt as that widget, so the field
  // or its focus proxy counts as reached.
  for (QWidget* field : std::initializer_list<QWidget*>{page->AA_DBEdit_Company, page->AA_DBEdit_Name, page->AA_DBEdit_Email})
    EXPECT_TRUE(reached.contains(field) || reached.contains(field->focusProxy())) << field->objectName().toStdString();

  // Only the e-mail is filled in, so NEXT is still shut when Enter arrives.
  Type(page->AA_DBEdit_Email, "marie@example.org");
  qvtest::UserWindowKey(Form_Draw, Qt::Key_Return);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), page) << "Enter with NEXT shut stays";
  FillFirstRun(page);
  ASSERT_TRUE(NextEnabled());
  Click(page->AA_DBEdit_Email);
  // Enter held down from an earlier field: its repeats reach the last field and press nothing.
  QWindow* window = Form_Draw->windowHandle();
  // The last argument marks the press, and then the release, as auto-repeat.
  QTest::simulateEvent(window, true, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
  QTest::simulateEvent(window, false, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
  qvtest::Flush();
  EXPECT_EQ(Form_Draw->CurrentPage.data(), page) << "a held Enter's repeat pressed NEXT";
  // The same repeat as a busy program sees it: not flagged, a release and a press of one instant.
  for (const auto& [type, time] : {std::pair{QEvent::KeyRelease, 424242}, {QEvent::KeyPress, 424242}, {QEvent::KeyRelease, 424282}}) {
    // Built without the auto-repeat argument, so the event claims to be an ordinary key stroke.
    QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // Only the times give the repeat away: release and press both carry 424242, a gap of zero,
    // while the closing release comes 40 later.
    key.setTimestamp(time);
    QApplication::sendEvent(window, &key);
  }
  qvtest::Flush();
  EXPECT_EQ(Form_Draw->CurrentPage.data(), page) << "a held Enter's repeat seen apart pressed NEXT";
  // The double Enter below has to start from the last field; had the focus moved, it would test
  // something else.
  ASSERT_EQ(QApplication::focusWidget(), page->AA_DBEdit_Email);
  // Enter struck twice, the second waiting in the queue while the first's NEXT runs: NEXT is
  // pressed once and the welcome page is left as it opens.
  const int messages = answerer.Shown;
  for (int i = 0; i < 2; ++i) {
    // All four events are queued before any is handled, so the second stroke is already waiting
    // when the first changes the page. postEvent takes ownership of its event, hence new here,
    // where sendEvent above could use a local one.
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
  }
  qvtest::Flush();
  ASSERT_TRUE(Form_Welcome);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Welcome.data());
  // A second stroke acting on the welcome page could bring up a message, so the count must not
  // have moved.
  EXPECT_EQ(answerer.Shown, messages) << answerer.Texts.join(" | ").toStdString();
  // A NEXT that ran twice would show as a second row here or in COMPANY.
  EXPECT_EQ(Read("SELECT COUNT(*) FROM USERS").toInt(), 1);
  EXPECT_EQ(Read("SELECT COUNT(*) FROM COMPANY").toInt(), 1);
  EXPECT_EQ(Read("SELECT US_EMAIL FROM USERS").toString(), "marie@example.org") << "the field typed last is stored";
}

// Settings that cannot be written (their file's name taken by a folder): the first user is
// recorded in the database, and the user is told that the settings keep their earlier values.
TEST_F(PagesTest, TheFirstRunSaysWhenTheLastUserCannotBeRemembered) {
  // The QSettings object serves only to learn the path of the settings file.
  const QString settings =
      QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Veltora"), QStringLiteral("Quarvelon"))
          .fileName();
  // mkpath cannot create a folder where a file of that name exists, so the file goes first.
  QFile::remove(settings);
  ASSERT_TRUE(QDir().mkpath(settings));
  // Runs on an early return from a failed ASSERT too; a folder left behind would keep the settings
  // unwritable for later tests.
  const auto restore = qScopeGuard([&settings] { QDir(settings).removeRecursively(); });
  Start();
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_First_Run.data());
  TForm_First_Run* page = Form_First_Run;
  FillFirstRun(page);
  // Drops the messages gathered so far, so that the text found below comes from NEXT.
  answerer.Texts.clear();
  Click(Form_Draw->AA_Button_Next);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Welcome.data());
  EXPECT_EQ(Read("SELECT US_NAME || '|' || US_FIRST_NAME FROM USERS").toString(), "Dupont|Marie");
  EXPECT_TRUE(answerer.Texts.contains("Your settings could not be saved: the settings file could not be written whole. "
                                      "The earlier settings are kept."))
      << answerer.Texts.join('\n').toStdString();
}

// The bound choices are required: a clear button would only empty them into a value that the
// database refuses on NEXT.
TEST_F(PagesTest, TheFirstRunPagesBoundChoicesOfferNoClearButton) {
  Start();
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_First_Run.data());
  TForm_First_Run* page = Form_First_Run;
  for (TAA_DBLookupComboBox* combo : {page->AA_DBLookupComboBox_Country, page->AA_DBLookupComboBox_TypeOfUser}) {
    SCOPED_TRACE(combo->objectName().toStdString());
    // A value is chosen first, so that a missing clear button cannot be put down to an empty
    // combo.
    Choose(combo);
    EXPECT_FALSE(combo->Text().isEmpty());
    EXPECT_FALSE(combo->AA_AllowClear());
    EXPECT_FALSE(combo->ClearButton()->isVisible());
  }
}

TEST_F(PagesTest, TheWelcomePageOpensProjectsOnlyWhenThereAreSome) {
  RecordCompany();
  // Inserted before Start() so that the project exists when the welcome page opens; it belongs to
  // user 1, the one RecordCompany() adds.
  Exec({"INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (5, 1, 'Tower')"});
  Start();
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Welcome.data());
  EXPECT_EQ(Form_Welcome->AA_Button_Open_Project->Caption(), "OPEN A PROJECT");
  EXPECT_TRUE(Form_Welcome->AA_Button_Open_Project->Enabled());
  EXPECT_FALSE(Form_Draw->AA_Button_Next->isVisible());
  Click(Form_Welcome->AA_Button_Open_Project);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Open_Project.data());
}

TEST_F(PagesTest, TheLicenceDocumentFallsBackToEnglishAndTakesOnlyPlainLanguageCodes) {
  QTemporaryDir dir;
  // File names are appended directly to the folder, so it has to end with a slash.
  const QString folder = dir.path() + '/';
  // With not even the English document present, the result is an empty string, not a path to a
  // missing file.
  EXPECT_EQ(TForm_Welcome::LicenseFile(folder, "FR"), QString()) << "no document at all";
  QFile(folder + "LICENSE_EN.pdf").open(QIODevice::WriteOnly);
  QFile(folder + "LICENSE_FR.pdf").open(QIODevice::WriteOnly);
  QFile(folder + "LICENSE_../x.pdf").open(QIODevice::WriteOnly);
  const struct {
    const char* code;
    const char* file;
  } cases[] = {{"FR", "LICENSE_FR.pdf"}, {"DE", "LICENSE_EN.pdf"}, {"fr", "LICENSE_EN.pdf"},
               {"../x", "LICENSE_EN.pdf"}, {"", "LICENSE_EN.pdf"}, {"FRA", "LICENSE_EN.pdf"}};
  // "FR" has its own document and "DE" is well formed but has none, so it gets English. "fr",
  // "../x", "" and "FRA" are not two capital letters and get English as well.
  for (const auto& c : cases)
    EXPECT_EQ(TForm_Welcome::LicenseFile(folder, c.code), folder + c.file) << c.code;
}

// The welcome page's documents, clicked and double-clicked through the window (press, release,
// double click, release): USER MANUAL and the licence link open their document once per gesture,
// and nothing while disabled.
TEST_F(PagesTest, TheWelcomePagesDocumentsOpenOncePerClickAndPerDoubleClick) {
  RecordCompany();
  Start();
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Welcome.data());
  QTemporaryDir dir;
  const QString folder = dir.path() + '/';
  for (const char* name : {"USER_MANUAL.pdf", "LICENSE_EN.pdf"}) QFile(folder + name).open(QIODevice::WriteOnly);
  // Manager outlives this test, so its folders are kept here and put back by the guard.
  const QString keptManual = Manager->UserManualDir, keptExe = Manager->ExeDir;
  Manager->UserManualDir = Manager->ExeDir = folder;
  QStringList opened;
  // Stands in for the system's viewer: it notes the file name and reports success, so nothing is
  // launched.
  sys::SetShellOpener([&opened](const QString& path) {
    opened << QFileInfo(path).fileName();
    return true;
  });
  // Declared after opened, so it is destroyed first: the opener, which holds a reference to
  // opened, is gone before the list is.
  const auto restore = qScopeGuard([&] {
    sys::SetShellOpener({});
    Manager->UserManualDir = keptManual;
    Manager->ExeDir = keptExe;
  });
  const struct {
    qvtest::TDoubleClickSite site;
    QWidget* control;
    const char* document;
  } rows[] = {
      {{"app/pages/uForm_Welcome.cpp", "AA_Button_User_Manual"}, Form_Welcome->AA_Button_User_Manual, "USER_MANUAL.pdf"},
      {{"app/pages/uForm_Welcome.cpp", "PJHotLabel_License"}, Form_Welcome->PJHotLabel_License, "LICENSE_EN.pdf"},
  };
  // Inside this test the enumerator Click hides the fixture's Click(), which is why the loop calls
  // qvtest::UserClick.
  enum Gesture { Click, DoubleClick, ClickWhileDisabled };
  for (const auto& row : rows) {
    // The number is how many openings the gesture should cause: a double click counts 1, not 2,
    // although it contains two presses.
    for (const auto& [gesture, times] : {std::pair{Click, 1}, {DoubleClick, 1}, {ClickWhileDisabled, 0}}) {
      SCOPED_TRACE(testing::Message() << row.site.Wiring << ", gesture " << gesture);
      opened.clear();
      row.control->setEnabled(gesture != ClickWhileDisabled);
      if (gesture == DoubleClick) qvtest::UserDoubleClick(row.control);
      else qvtest::UserClick(row.control);
      // Lets an opening that was deferred to the event loop happen before the count is checked.
      QApplication::processEvents();
      // QStringList(times, name) holds the name that many times, so 0 expects an empty list.
      EXPECT_EQ(opened, QStringList(times, QString::fromLatin1(row.document)));
    }
    row.control->setEnabled(true);
  }
}

// Starts each test on the page of a new project, with user 1 from RecordCompany() and a second
// user to choose or delete.
class ChangeUserTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    RecordCompany();
    // Rows inserted with explicit ids do not advance the generator, so it is set to 2 by hand;
    // otherwise a new user could be given an id already taken.
    Exec({"INSERT INTO USERS (US_ID, US_NAME, US_FIRST_NAME, US_DEFAULT_USER, US_TYPE_OF_USER) VALUES "
          "(2, 'Second', 'Sam', 0, 'DESIGNER')",
          "SET GENERATOR USERS_ID TO 2"});
    Start();
    Click(Form_Welcome->AA_Button_New_Project);
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on the
    // wrong page.
    ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Project.data());
  }
};

TEST_F(ChangeUserTest, ANewUserChosenWithOkBecomesTheProjectsUserAndKeepsThePagesEdits) {
  TForm_Project* page = Form_Project;
  // An edit of the project user on the page, not saved yet.
  Type(page->AA_DBEdit_Phone_Number, "0102030405");
  int result = 0;
  // The handler runs while the dialog is open, during the click on ChangeUser further down, and
  // has to close the dialog itself.
  WhenDialog<TForm_Change_User>([&](TForm_Change_User* dialog) {
    EXPECT_EQ(dialog->AA_DBGrid_Users->Columns()[0]->Title().Caption(), "NAME");
    qvtest::ExpectWhiteTitlesOnADarkBand(dialog->AA_DBGrid_Users);
    Click(dialog->AA_ButtonEx_New_User);
    EXPECT_FALSE(dialog->AA_Button_OK->Enabled()) << "a new user has no name yet";
    Type(dialog->AA_DBEdit_Name, "newman");
    Choose(dialog->AA_DBLookupComboBox_TypeOfUser);
    EXPECT_TRUE(dialog->AA_Button_OK->Enabled());
    Click(dialog->AA_Button_OK);
  });
  Click(page->AA_ButtonEx_ChangeUser);
  (void)result;
  const int newUser = Read("SELECT US_ID FROM USERS WHERE US_NAME = 'Newman'").toInt();
  // A user who was not stored reads as 0, so this catches a missing row as well as a reused id.
  ASSERT_GT(newUser, 2);
  EXPECT_EQ(DataModule_Project->IBQuery_Project->FieldByName("US_ID")->AsInteger(), newUser);
  EXPECT_EQ(page->AA_DBEdit_Name->text(), "Newman");
  EXPECT_EQ(registryText("Name").toString(), "Newman");
  // The phone number was typed while user 1 was the project's user, so it must land in that row
  // and not in the new user's.
  EXPECT_EQ(Read("SELECT US_PHONE FROM USERS WHERE US_ID = 1").toString(), "0102030405")
      << "the page's own edit was saved, not lost";
}

TEST_F(ChangeUserTest, TheTypeOfUserOffersNoClearButton) {
  // Proves that the handler ran; if no dialog opened, its expectations would be skipped and the
  // test would pass without checking anything.
  bool shown = false;
  WhenDialog<TForm_Change_User>([&](TForm_Change_User* dialog) {
    shown = true;
    TAA_DBLookupComboBox* combo = dialog->AA_DBLookupComboBox_TypeOfUser;
    EXPECT_FALSE(combo->Text().isEmpty());
    EXPECT_FALSE(combo->ClearButton()->isVisible());
    Click(dialog->AA_Button_Cancel);
  });
  Click(Form_Project->AA_ButtonEx_ChangeUser);
  EXPECT_TRUE(shown);
}

TEST_F(ChangeUserTest, DeletingAUserAsksFirstAndCancellingTheNewRowOnlyCancelsIt) {
  WhenDialog<TForm_Change_User>([&](TForm_Change_User* dialog) {
    TIBQuery* users = dialog->DataModule->IBQuery_User;
    // A row being created is only cancelled, without a question.
    Click(dialog->AA_ButtonEx_New_User);
    Click(dialog->AA_ButtonEx_Delete_User);
    EXPECT_EQ(answerer.Shown, 0);
    // Both stored users remain once the new row is cancelled.
    EXPECT_EQ(users->RecordCount(), 2);
    // The second user: the question comes first; Cancel keeps the user.
    ASSERT_TRUE(users->Locate("US_ID", 2));
    // Sequence holds one answer, for the first question only. The second deletion is answered by
    // the answerer's default, which confirms.
    answerer.Sequence = {qvtest::MessageDialogAnswerer::Close(mrCancel)};
    Click(dialog->AA_ButtonEx_Delete_User);
    EXPECT_EQ(answerer.Shown, 1);
    EXPECT_EQ(users->RecordCount(), 2);
    // OK deletes it, while this workstation keeps its lock on the open project.
    Click(dialog->AA_ButtonEx_Delete_User);
    EXPECT_EQ(answerer.Shown, 2);
    EXPECT_EQ(users->RecordCount(), 1);
    Click(dialog->AA_Button_Cancel);
  });
  Click(Form_Project->AA_ButtonEx_ChangeUser);
  // The deletion stands although the dialog was closed with Cancel.
  EXPECT_EQ(Read("SELECT COUNT(*) FROM USERS").toInt(), 1);
  EXPECT_TRUE(DataModule_Project->HoldsLock());
  EXPECT_EQ(Form_Project->AA_DBEdit_Name->text(), "Owner") << "the project keeps its user";
}

}  // namespace
