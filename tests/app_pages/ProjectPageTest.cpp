// The project page: a new project, its edits and revisions, deleting, and the end page.
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "app/ui/uApplication.h"
#include "app/ui/uUiServices.h"
#include "platform/sys/ErrorBoundary.h"
#include "platform/data/TMemTable.h"
#include "tests/app_pages/PagesFixture.h"
#include "tests/support/EntryWays.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/Skips.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TestNamespace.h"
#include "tests/support/UserGestures.h"
#include "tests/support/WindowActivation.h"

namespace {

class ProjectPageTest : public qvtest::PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    RecordCompany();
    Exec({"INSERT INTO USERS (US_ID, US_NAME, US_FIRST_NAME, US_DEFAULT_USER, US_TYPE_OF_USER) VALUES "
          "(2, 'Second', 'Sam', 0, 'DESIGNER')",
          "SET GENERATOR USERS_ID TO 2", "SET GENERATOR PROJECT_ID TO 40"});
  }
  void NewProject() {
    Start();
    Click(Form_Welcome->AA_Button_New_Project);
    page = Form_Project;
    ASSERT_EQ(Form_Draw->CurrentPage.data(), page);
  }
  static void StoreUser(const QString& name, const QString& firstName) {
    ASSERT_TRUE(WriteRegistryValue(QString::fromLatin1(CurrentUserKey), "Name", name, QString(), kindString));
    ASSERT_TRUE(WriteRegistryValue(QString::fromLatin1(CurrentUserKey), "FirstName", firstName, QString(), kindString));
  }
  TIBQuery* revisions() { return DataModule_Project->IBQuery_Revision; }
  TForm_Project* page = nullptr;
};

TEST_F(ProjectPageTest, ANewProjectIsNamedAfterItsKeyWithAFirstRevisionAndIsLocked) {
  NewProject();
  EXPECT_EQ(page->AA_DBEdit_Project_Name->text(), "Project 41");
  EXPECT_EQ(page->AA_DBEdit_Label->text(), "Revision 1");
  EXPECT_EQ(page->AA_DBDateTimePicker_Date->date(), QDate::currentDate());
  EXPECT_TRUE(page->AA_RadioButton_Status_Project->isChecked());
  EXPECT_EQ(page->AA_DBEdit_Name->text(), "Owner") << "the default user";
  EXPECT_TRUE(NextEnabled());
  EXPECT_FALSE(page->AA_ButtonEx_Delete_Project->isVisible()) << "a new project hides its buttons";
  EXPECT_TRUE(page->AA_ButtonEx_ChangeUser->isVisible());
  EXPECT_EQ(Read("SELECT RE_SHORT_LABEL || '|' || RE_STATUS FROM REVISION WHERE PR_ID = 41").toString(),
            "Revision 1|0");
  TDataModule_Project other(nullptr, false);
  EXPECT_TRUE(other.IsProjectLocked(41, true));
  EXPECT_EQ(page->Params, (TForm_Params{2, 41})) << "a later entry opens the project";
}

// A new project is made whole or not at all: when its first revision cannot be stored (its key
// is taken), the user reads why and no project without a revision is left, even after a later
// commit of the user's work; the next try makes both.
TEST_F(ProjectPageTest, ANewProjectWhoseRevisionCannotBeStoredLeavesNothingAndSaysWhy) {
  Exec({"INSERT INTO PROJECT (PR_ID, PR_LONG_LABEL) VALUES (7, 'Older')",
        "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL) VALUES (5, 7, 'Revision 1')",
        "SET GENERATOR REVISION_ID TO 4"});
  Start();
  Click(Form_Welcome->AA_Button_New_Project);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Welcome.data())) << "the welcome page stays";
  ASSERT_EQ(answerer.Texts.size(), 1);
  EXPECT_TRUE(answerer.Texts[0].contains("The database refused a value")) << answerer.Texts[0].toStdString();
  EXPECT_FALSE(DataModule_Project->IBQuery_Project->Active() && DataModule_Project->IBQuery_Project->State() != dsBrowse);
  // The next try (the revision keys have moved past the clash) commits the user's work.
  Click(Form_Welcome->AA_Button_New_Project);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Project.data()));
  EXPECT_EQ(Read("SELECT COUNT(*) FROM PROJECT").toInt(), 2) << "the older project and the new one";
  EXPECT_EQ(Read("SELECT COUNT(*) FROM PROJECT P WHERE NOT EXISTS (SELECT 1 FROM REVISION R WHERE R.PR_ID = P.PR_ID)")
                .toInt(),
            0);
  EXPECT_EQ(Read("SELECT RE_SHORT_LABEL FROM REVISION WHERE PR_ID = 42").toString(), "Revision 1");
}

// A revision without a date, and one of the oldest files that carries 31/12/1899 instead, show an
// empty date picker; any other date shows.
TEST_F(ProjectPageTest, ARevisionWithoutADateShowsAnEmptyDatePicker) {
  const struct {
    const char* stored;
    bool empty;
  } cases[] = {{"'1899-12-31'", true}, {"'1899-12-30'", false}, {"'2024-05-06'", false}, {"NULL", true}};
  NewProject();
  Click(Form_Draw->AA_Button_Next);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Exec({QString("UPDATE REVISION SET RE_DATE = %1 WHERE PR_ID = 41").arg(c.stored)});
    Form_Draw->OpenPage(Form_Project, nullptr, false);
    ASSERT_EQ(Form_Draw->CurrentPage.data(), page);
    EXPECT_EQ(page->AA_DBDateTimePicker_Date->ShowsNull(), c.empty);
    if (!c.empty) {
      EXPECT_EQ(page->AA_DBDateTimePicker_Date->date(), QDate::fromString(QString(c.stored).mid(1, 10), Qt::ISODate));
    }
    Click(Form_Draw->AA_Button_Next);
    ASSERT_NE(Form_Draw->CurrentPage.data(), page) << "the page was left unchanged";
  }
  EXPECT_TRUE(answerer.Texts.isEmpty()) << answerer.Texts.join('|').toStdString();
}

// The revision's date typed as the picker shows it on a French, German or American desktop,
// reached with Tab and left with Tab, is the date NEXT stores.
TEST_F(ProjectPageTest, ARevisionDateTypedAsShownIsTheDateStored) {
  const struct {
    const char* locale;
    const char* typed;
    QDate stored;
  } cases[] = {{"fr_FR", "15/03/2024", {2024, 3, 15}},
               {"de_DE", "15.03.2024", {2024, 3, 15}},
               {"de_DE", "5.3.2024", {2024, 3, 5}},
               {"en_US", "10/28/2026", {2026, 10, 28}}};
  int project = 41;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
    const qvtest::ScopedLocale locale(c.locale);
    NewProject();  // the pages are made under the desktop's format
    TAA_DBDateTimePicker* picker = page->AA_DBDateTimePicker_Date;
    // The control the Tab comes from: the one before the picker in the focus chain.
    QWidget* before = picker->previousInFocusChain();
    while (before && before != picker &&
           (picker->isAncestorOf(before) || !before->isVisible() || !before->isEnabled() ||
            !(before->focusPolicy() & Qt::TabFocus)))
      before = before->previousInFocusChain();
    ASSERT_TRUE(before && before != picker);
    qvtest::UserWindowKey(picker, Qt::Key_Tab, {}, before);
    ASSERT_TRUE(picker->hasFocus());
    qvtest::UserType(picker, QString::fromLatin1(c.typed));
    qvtest::UserWindowKey(picker, Qt::Key_Tab);
    qvtest::UserClick(Form_Draw->AA_Button_Next);
    QApplication::processEvents();
    ASSERT_NE(Form_Draw->CurrentPage.data(), page) << answerer.Texts.join('|').toStdString();
    EXPECT_EQ(Read(QString("SELECT RE_DATE FROM REVISION WHERE PR_ID = %1").arg(project)).toDate(), c.stored);
    FreeApplicationObjects();
    ++project;
  }
}

// The revision's date typed as the picker shows it, after a click anywhere in the field (with or
// without Ctrl+A, or a double click), or after Tab, is the date stored, whether it is confirmed by
// Tab, by a click on another field or by NEXT pressed at once.
TEST_F(ProjectPageTest, ARevisionDateTypedAfterAClickAnywhereIsTheDateStored) {
  enum class Reach { Tab, ClickFirst, ClickMiddle, ClickLast, ClickCtrlA, DoubleClick };
  enum class Confirm { Tab, ClickElsewhere, NextAtOnce };
  const struct {
    const char* locale;
    const char* typed;
    QDate stored;
  } dates[] = {{"fr_FR", "15/11/2026", {2026, 11, 15}},
               {"de_DE", "15.11.2026", {2026, 11, 15}},
               {"en_US", "11/15/2026", {2026, 11, 15}},
               {"fr_FR", "13/09/2026", {2026, 9, 13}}};
  const std::pair<Reach, Confirm> ways[] = {
      {Reach::ClickFirst, Confirm::Tab},        {Reach::ClickMiddle, Confirm::Tab},
      {Reach::ClickLast, Confirm::Tab},         {Reach::ClickCtrlA, Confirm::Tab},
      {Reach::DoubleClick, Confirm::Tab},       {Reach::Tab, Confirm::ClickElsewhere},
      {Reach::ClickMiddle, Confirm::ClickElsewhere}, {Reach::ClickFirst, Confirm::NextAtOnce},
      {Reach::ClickLast, Confirm::NextAtOnce},  {Reach::Tab, Confirm::NextAtOnce}};
  int project = 41;
  for (const auto& d : dates)
    for (const auto& [reach, confirm] : ways) {
      SCOPED_TRACE(testing::Message() << d.locale << " " << d.typed << " reach " << int(reach) << " confirm "
                                      << int(confirm));
      const qvtest::ScopedLocale locale(d.locale);
      NewProject();
      TAA_DBDateTimePicker* picker = page->AA_DBDateTimePicker_Date;
      QLineEdit* text = picker->findChild<QLineEdit*>();
      ASSERT_NE(text, nullptr);
      QWidget* before = picker->previousInFocusChain();
      while (before && before != picker &&
             (picker->isAncestorOf(before) || !before->isVisible() || !before->isEnabled() ||
              !(before->focusPolicy() & Qt::TabFocus)))
        before = before->previousInFocusChain();
      ASSERT_TRUE(before && before != picker);
      // Where a click lands in the shown date: its first, middle or last section.
      const int width = text->fontMetrics().horizontalAdvance(text->text());
      const auto at = [&](double part) { return QPoint(4 + int(width * part), text->height() / 2); };
      switch (reach) {
        case Reach::Tab: qvtest::UserWindowKey(picker, Qt::Key_Tab, {}, before); break;
        case Reach::ClickFirst: qvtest::UserClick(text, at(0.08)); break;
        case Reach::ClickMiddle: qvtest::UserClick(text, at(0.45)); break;
        case Reach::ClickLast: qvtest::UserClick(text, at(0.9)); break;
        case Reach::ClickCtrlA:
          qvtest::UserClick(text, at(0.45));
          qvtest::UserWindowKey(picker, Qt::Key_A, Qt::ControlModifier);
          break;
        case Reach::DoubleClick: qvtest::UserDoubleClick(text, at(0.45)); break;
      }
      ASSERT_TRUE(picker->hasFocus());
      qvtest::UserType(picker, QString::fromLatin1(d.typed));
      switch (confirm) {
        case Confirm::Tab: qvtest::UserWindowKey(picker, Qt::Key_Tab); break;
        case Confirm::ClickElsewhere: qvtest::UserClick(before); break;
        case Confirm::NextAtOnce: break;
      }
      qvtest::UserClick(Form_Draw->AA_Button_Next);
      QApplication::processEvents();
      ASSERT_NE(Form_Draw->CurrentPage.data(), page) << answerer.Texts.join('|').toStdString();
      EXPECT_EQ(Read(QString("SELECT RE_DATE FROM REVISION WHERE PR_ID = %1").arg(project)).toDate().toString(Qt::ISODate).toStdString(),
                d.stored.toString(Qt::ISODate).toStdString());
      FreeApplicationObjects();
      ++project;
    }
}

TEST_F(ProjectPageTest, TheLastIdentifiedUserBecomesANewProjectsUser) {
  const struct {
    const char* name;
    const char* firstName;
    int user;
  } cases[] = {{"second", "SAM", 2}, {"Second", "Other", 2}, {"Nobody", "", 1}};
  for (const auto& c : cases) {
    StoreUser(c.name, c.firstName);
    NewProject();
    EXPECT_EQ(DataModule_Project->IBQuery_Project->FieldByName("US_ID")->AsInteger(), c.user) << c.name;
    FreeApplicationObjects();
  }
}

TEST_F(ProjectPageTest, EditsAreSavedOnNextAndFileNameCharactersAreNotTyped) {
  NewProject();
  Type(page->AA_DBEdit_Project_Name, "tower: a/b");
  EXPECT_EQ(page->AA_DBEdit_Project_Name->text(), "tower ab");
  EXPECT_TRUE(page->AA_DBEdit_Project_Name->hasFocus());
  EXPECT_TRUE(Form_Draw->Label_Top_Left->text().contains("tower ab") ||
              Form_Draw->Label_Project->text().contains("tower ab"))
      << "the caption follows the typing: " << Form_Draw->Label_Top_Left->text().toStdString() << " / "
      << Form_Draw->Label_Project->text().toStdString();
  Type(page->AA_DBEdit_Label, "Rev*1?");
  EXPECT_EQ(page->AA_DBEdit_Label->text(), "Rev1");
  Type(page->AA_DBEdit_Customer, "béraud");
  Click(page->AA_RadioButton_Status_Execution);
  Click(Form_Draw->AA_Button_Next);
  EXPECT_NE(Form_Draw->CurrentPage.data(), page) << "the selection follows";
  EXPECT_EQ(Read("SELECT PR_LONG_LABEL FROM PROJECT WHERE PR_ID = 41").toString(), "tower ab");
  EXPECT_EQ(Read("SELECT RE_SHORT_LABEL || '|' || RE_CUSTOMER || '|' || RE_STATUS FROM REVISION WHERE PR_ID = 41")
                .toString(),
            "Rev1|Béraud|1");
  EXPECT_TRUE(DataModule_Project->HoldsLock()) << "the project stays locked on the following pages";
  // An empty project name keeps NEXT disabled.
  Click(Form_Draw->AA_Button_Previous);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), page);
  Type(page->AA_DBEdit_Project_Name, "");
  EXPECT_FALSE(NextEnabled());
}

// A text of `length` characters in words, as a long comment is.
QString Comment(int length) {
  QString text;
  while (text.size() < length) text += QStringLiteral("cooling %1 ").arg(text.size());
  return text.left(length);
}

// The revision's description holds 500 characters however its text comes: 600 pasted, dropped or
// given by an input method are refused whole where they are entered, so nothing is stored and
// nothing cut; 500 go in and are stored whole.
TEST_F(ProjectPageTest, TheDescriptionRefusesTextBeyondItsLimitEveryWay) {
  NewProject();
  TAA_DBMemo* memo = page->AA_DBMemo_Description;
  for (const qvtest::EntryWay way : qvtest::kWholeEntryWays) {
    SCOPED_TRACE(qvtest::EntryWayName(way));
    Click(memo);
    qvtest::EnterText(memo, way, Comment(600));
    EXPECT_EQ(memo->toPlainText(), "");
  }
  Click(Form_Draw->AA_Button_Next);
  ASSERT_NE(Form_Draw->CurrentPage.data(), page);
  EXPECT_TRUE(Read("SELECT RE_DESCRIPTION FROM REVISION WHERE PR_ID = 41").isNull()) << "nothing stored, nothing cut";

  Click(Form_Draw->AA_Button_Previous);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), page);
  Click(memo);
  qvtest::EnterText(memo, qvtest::EntryWay::PasteKeys, Comment(500));
  EXPECT_EQ(memo->toPlainText(), Comment(500));
  Click(Form_Draw->AA_Button_Next);
  EXPECT_EQ(Read("SELECT RE_DESCRIPTION FROM REVISION WHERE PR_ID = 41").toString(), Comment(500));
  EXPECT_TRUE(answerer.Texts.isEmpty()) << answerer.Texts.join('|').toStdString();
}

// The description's zoom window holds the same limit: a paste of 600 characters there is refused,
// and OK writes nothing beyond 500; a text that fits goes back whole.
TEST_F(ProjectPageTest, TheDescriptionsZoomWindowHoldsItsLimit) {
  NewProject();
  TAA_DBMemo* memo = page->AA_DBMemo_Description;
  for (const QString& pasted : {Comment(600), Comment(500)}) {
    SCOPED_TRACE(pasted.size());
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
    TAA_ZipForm* zoom = memo->ZoomForm();
    ASSERT_NE(zoom, nullptr);
    zoom->Memo->selectAll();
    qvtest::EnterText(zoom->Memo, qvtest::EntryWay::PasteKeys, pasted);
    QTest::mouseClick(zoom->OKButton, Qt::LeftButton);
    Click(Form_Draw->AA_Button_Next);
    ASSERT_NE(Form_Draw->CurrentPage.data(), page);
    const QVariant stored = Read("SELECT RE_DESCRIPTION FROM REVISION WHERE PR_ID = 41");
    if (pasted.size() > 500) {
      EXPECT_TRUE(stored.isNull()) << stored.toString().size() << " characters stored";
    } else {
      EXPECT_EQ(stored.toString(), pasted);
    }
    Click(Form_Draw->AA_Button_Previous);
    ASSERT_EQ(Form_Draw->CurrentPage.data(), page);
  }
}

// A letter made with a dead key comes as an input method's text: at the start of a proper-case
// name it is capitalised as a typed letter is, and so is a pasted name's.
TEST_F(ProjectPageTest, AProperCaseNameCapitalisesDeadKeyAndPastedLetters) {
  NewProject();
  const struct {
    qvtest::EntryWay way;
    QString entered, shown;
  } cases[] = {
      {qvtest::EntryWay::InputMethod, QString::fromUtf8("ê"), QString::fromUtf8("Êlise")},
      {qvtest::EntryWay::PasteKeys, QString::fromUtf8("élise"), QString::fromUtf8("Élise")},
      {qvtest::EntryWay::Typed, QString::fromUtf8("ê"), QString::fromUtf8("Êlise")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qvtest::EntryWayName(c.way));
    Type(page->AA_DBEdit_Customer, "");
    qvtest::EnterText(page->AA_DBEdit_Customer, c.way, c.entered);
    if (c.entered.size() == 1) QTest::keyClicks(page->AA_DBEdit_Customer, "lise");
    EXPECT_EQ(page->AA_DBEdit_Customer->text(), c.shown);
  }
  Click(Form_Draw->AA_Button_Next);
  EXPECT_EQ(Read("SELECT RE_CUSTOMER FROM REVISION WHERE PR_ID = 41").toString(), QString::fromUtf8("Êlise"));
}

// Project names and revision labels refuse the characters a file name may not hold however they
// come, not only typed.
TEST_F(ProjectPageTest, FileNameCharactersAreRefusedHoweverTheyCome) {
  NewProject();
  for (TAA_DBEdit* edit : {page->AA_DBEdit_Project_Name, page->AA_DBEdit_Label})
    for (const qvtest::EntryWay way : qvtest::kWholeEntryWays) {
      SCOPED_TRACE(edit->objectName().toStdString() + ", " + qvtest::EntryWayName(way));
      Type(edit, "tower");
      qvtest::EnterText(edit, way, "a/b:c");
      EXPECT_EQ(edit->text(), "tower");
      qvtest::EnterText(edit, way, " 2");
      EXPECT_EQ(edit->text(), "tower 2");
    }
  Click(Form_Draw->AA_Button_Next);
  EXPECT_EQ(Read("SELECT PR_LONG_LABEL FROM PROJECT WHERE PR_ID = 41").toString(), "tower 2");
}

// A text too long for its field that reaches the data layer is refused with a message in the
// user's language (start-up gives the layer the program's texts), not cut.
TEST_F(ProjectPageTest, ATextTooLongForItsFieldIsSaidInTheUsersLanguage) {
  Start();
  ASSERT_GT(i18n::LangManager().ScanForLangFiles(QV_LANGUAGE_DIR), 0);
  const struct {
    quint32 language;
    const char* message;
  } cases[] = {
      {i18n::DefaultLanguageID,
       "The text entered is too long: it holds 7 characters, at most 5 fit. Nothing was stored; shorten it."},
      {1036,
       "Le texte saisi est trop long : il compte 7 caractères, 5 au plus sont possibles. Rien n'a été enregistré ; "
       "raccourcissez-le."},
      {1031,
       "Der eingegebene Text ist zu lang: Er hat 7 Zeichen, höchstens 5 sind möglich. Nichts wurde gespeichert; "
       "kürzen Sie ihn."},
  };
  TMemTable table;
  table.FieldDefs().Add("CODE", ftString, 5);
  table.CreateTable();
  table.Append();
  table.FieldByName("CODE")->SetAsString("abc");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(i18n::LangManager().SetLanguageID(c.language));
    try {
      table.FieldByName("CODE")->SetText("abcdefg");
      ADD_FAILURE() << "not refused";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
    }
    EXPECT_EQ(table.FieldByName("CODE")->AsString(), "abc");
  }
}

TEST_F(ProjectPageTest, RevisionsAreAddedAndDeletedWithTheirConfirmations) {
  using Answerer = qvtest::MessageDialogAnswerer;
  NewProject();
  // Leave and open it again so the project's buttons show.
  Click(Form_Draw->AA_Button_Next);
  Form_Draw->OpenPage(Form_Project, nullptr, false);
  ASSERT_TRUE(page->AA_ButtonEx_New_Revision->isVisible());
  Click(page->AA_ButtonEx_New_Revision);
  EXPECT_EQ(page->AA_DBEdit_Label->text(), "Revision 2");
  EXPECT_EQ(Read("SELECT COUNT(*) FROM REVISION WHERE PR_ID = 41").toInt(), 2);
  const int second = revisions()->FieldByName("RE_ID")->AsInteger();
  Exec({QString("INSERT INTO SELECTION (SE_ID, RE_ID) VALUES (900, %1)").arg(second),
        "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (900, 900, 'Hall')",
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID) VALUES (900, 900)"});
  // With lines: a Cancel at the second question keeps the revision.
  answerer.Sequence = {Answerer::Close(mrOk), Answerer::Close(mrCancel)};
  Click(page->AA_ButtonEx_Delete_Revision);
  EXPECT_EQ(answerer.Shown, 2);
  EXPECT_EQ(Read("SELECT COUNT(*) FROM REVISION WHERE PR_ID = 41").toInt(), 2);
  // Three OK answers delete it with its rows.
  answerer.Shown = 0;
  answerer.Sequence.clear();
  Click(page->AA_ButtonEx_Delete_Revision);
  EXPECT_EQ(answerer.Shown, 3);
  EXPECT_EQ(Read("SELECT COUNT(*) FROM REVISION WHERE PR_ID = 41").toInt(), 1);
  EXPECT_EQ(Read("SELECT COUNT(*) FROM ROOM").toInt(), 0);
  // The last one: a single question, then NEXT has nothing to work on.
  answerer.Shown = 0;
  Click(page->AA_ButtonEx_Delete_Revision);
  EXPECT_EQ(answerer.Shown, 1);
  EXPECT_EQ(answerer.Texts.last(), manager->GetText("_MsgConf_Delete_Revision"));
  EXPECT_EQ(Read("SELECT COUNT(*) FROM REVISION WHERE PR_ID = 41").toInt(), 0);
  EXPECT_FALSE(NextEnabled());
}

TEST_F(ProjectPageTest, DeletingTheProjectGoesBackAndReleasesIt) {
  NewProject();
  Click(Form_Draw->AA_Button_Next);
  Form_Draw->OpenPage(Form_Project, nullptr, false);
  ASSERT_TRUE(DataModule_Project->HoldsLock());
  Click(page->AA_ButtonEx_Delete_Project);
  EXPECT_EQ(answerer.Texts, QStringList{manager->GetText("_MsgConf_Delete_Project")});
  EXPECT_EQ(Read("SELECT COUNT(*) FROM PROJECT WHERE PR_ID = 41").toInt(), 0);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Open_Project.data());
  EXPECT_FALSE(DataModule_Project->HoldsLock());
}

TEST_F(ProjectPageTest, TheEndPageLeadsBackToTheWelcomePage) {
  NewProject();
  Form_Draw->OpenPage(Form_Project_End, page, true);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Project_End.data());
  EXPECT_FALSE(Form_Draw->AA_Button_Next->isVisible());
  EXPECT_FALSE(Form_Project_End->Label_End->isVisible());
  EXPECT_EQ(Form_Project_End->AA_Button_Go_To_Welcome->Caption(), "BACK TO START");
  Click(Form_Project_End->AA_Button_Go_To_Welcome);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Welcome.data());
  EXPECT_FALSE(DataModule_Project->HoldsLock()) << "the welcome page released the project";
  EXPECT_TRUE(Form_Welcome->AA_Button_Open_Project->Enabled());
}

// The server restarts while the project page holds a typed, unsaved value: NEXT meets the lost
// connection, which is said once in the program's words and ends the program, never swallowed.
// Against the tests' own server, in a network namespace of their own.
TEST(ProjectPageConnectionLost, AServerRestartedUnderATypedValueIsSaidOnceAndEndsTheProgram) {
  const QString unavailable = qvtest::NetNamespaceUnavailable();
  if (!unavailable.isEmpty()) {
    QV_SKIP_UNLESS_CI(unavailable.toStdString());
  }
  QString output;
  const int status =
      qvtest::RunTestInNetNamespace("ProjectPageTest.DISABLED_ServerRestartedInNamespace", 300000, &output);
  EXPECT_EQ(status, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(ProjectPageTest, DISABLED_ServerRestartedInNamespace) {
  if (!qvtest::InTestNetNamespace()) GTEST_SKIP() << "runs only in a network namespace of the tests";
  QString error;
  ASSERT_TRUE(qvtest::LoopbackWithAddresses({}, &error)) << error.toStdString();
  std::unique_ptr<qvtest::FirebirdServer> server = qvtest::FirebirdServer::Start(&error);
  ASSERT_TRUE(server) << error.toStdString();
  // The workstation's databases are the server's.
  ASSERT_TRUE(QFile::copy(reference(), server->DataDir() + "REFERENCE.GDB"));
  ASSERT_TRUE(QFile::copy(user(), server->DataDir() + "USER.GDB"));
  qputenv("QUARVELON_DATABASE_PASSWORD", server->Password().toUtf8());
  const auto forget = qScopeGuard([] { qunsetenv("QUARVELON_DATABASE_PASSWORD"); });
  const sys::TErrorBoundary earlier = sys::SetErrorBoundary(&ShowException);
  int ends = 0;
  SetConnectionLostEnd([&ends] { ++ends; });
  const auto restore = qScopeGuard([&] {
    SetConnectionLostEnd(nullptr);
    sys::SetErrorBoundary(earlier);
  });

  ASSERT_TRUE(StartApplication({QStringLiteral("127.0.0.1/%1").arg(server->Port())}));
  ASSERT_EQ(DataModule_Main->IBDatabase_User->DatabaseName(),
            QStringLiteral("127.0.0.1/%1:QUARVELON_USER").arg(server->Port()));
  ASSERT_TRUE(qvtest::ShowActive(Form_Draw));
  Click(Form_Welcome->AA_Button_New_Project);
  page = Form_Project;
  ASSERT_EQ(Form_Draw->CurrentPage.data(), page);
  answerer.Texts.clear();

  Type(page->AA_DBEdit_Customer, "Dupont");
  ASSERT_TRUE(server->Restart(&error)) << error.toStdString();
  Click(Form_Draw->AA_Button_Next);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ends != 0; }, 20000));

  // One message, in the program's words, and the program's end.
  EXPECT_EQ(answerer.Texts, QStringList{UiGetText(QStringLiteral("_MsgErr_Connection_Lost_End"))});
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(ConnectionLostSaid());
  EXPECT_EQ(Form_Draw->CurrentPage.data(), page) << "the next page did not open on a lost connection";
}

}  // namespace
