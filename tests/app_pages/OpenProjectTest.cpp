// The open-project page: the search, opening under the lock and deleting.
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "app/pages/uForm_Dialogs.h"
#include "tests/app_pages/PagesFixture.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/EntryWays.h"
#include "tests/support/GridClicks.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"

namespace {

class OpenProjectTest : public qvtest::PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    RecordCompany();
    const QDate today = QDate::currentDate();
    auto day = [&](int daysBack) { return today.addDays(-daysBack).toString(Qt::ISODate); };
    old = today.addMonths(-14);
    // 1 a quotation for Martin, 2 an order for Durand, 3 no revision, 4 a revision too old,
    // 5 a project whose revision has indoor-unit lines.
    Exec({"INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (1, 1, 'Tower A')",
          "INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (2, 1, 'Tower B')",
          "INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (3, 1, 'Office 100%')",
          "INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (4, 1, 'Old tower')",
          "INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (5, 1, 'School')",
          QString("INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE, RE_STATUS, RE_CUSTOMER) VALUES "
                  "(11, 1, 'Revision 1', '%1', 0, 'Martin')").arg(day(10)),
          QString("INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE, RE_STATUS, RE_CUSTOMER) VALUES "
                  "(21, 2, 'Revision 1', '%1', 1, 'Durand')").arg(day(0)),
          QString("INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE, RE_STATUS, RE_CUSTOMER) VALUES "
                  "(41, 4, 'Revision 1', '%1', 0, 'Martin')").arg(old.toString(Qt::ISODate)),
          QString("INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE, RE_STATUS) VALUES "
                  "(51, 5, 'Revision 1', '%1', 0)").arg(day(1)),
          "INSERT INTO SELECTION (SE_ID, RE_ID) VALUES (51, 51)",
          "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (51, 51, 'Hall')",
          "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID) VALUES (51, 51)",
          "SET GENERATOR PROJECT_ID TO 5", "SET GENERATOR REVISION_ID TO 51"});
    Start();
    Click(Form_Welcome->AA_Button_Open_Project);
    page = Form_Open_Project;
    ASSERT_EQ(Form_Draw->CurrentPage.data(), page);
    ASSERT_TRUE(qvtest::TimersFired({&page->Timer_SetFocus}));  // the page's timer runs the first search
  }

  QStringList Found() {
    QStringList names;
    TIBQuery* q = page->DataModule->IBQuery_Project_Search;
    const int current = q->RecNo();
    for (q->First(); !q->Eof(); q->Next()) names << q->FieldByName("PR_LONG_LABEL")->AsString();
    q->SetRecNo(current);
    return names;
  }
  QString Title() { return page->AA_DBGrid_Search->Columns()[0]->Title().Caption(); }
  QString Current() { return page->DataModule->IBQuery_Project_Search->FieldByName("PR_LONG_LABEL")->AsString(); }
  void Search() { Key(page->Edit_Search_Name, Qt::Key_Return); }

  TForm_Open_Project* page = nullptr;
  QDate old;
};

TEST_F(OpenProjectTest, TheSearchFiltersByNameCustomerDatesAndStatusAndCountsInTheTitle) {
  EXPECT_EQ(Found(), (QStringList{"School", "Office 100%", "Tower B", "Tower A"})) << "newest first, old one left out";
  EXPECT_EQ(Title(), "PROJECTS FOUND (4)");
  qvtest::ExpectWhiteTitlesOnADarkBand(page->AA_DBGrid_Search);
  EXPECT_TRUE(NextEnabled());
  EXPECT_TRUE(page->Edit_Search_Name->hasFocus());

  QTest::keyClicks(page->Edit_Search_Name, "tower");
  Search();
  EXPECT_EQ(Found(), (QStringList{"Tower B", "Tower A"}));
  EXPECT_EQ(Title(), "PROJECTS FOUND (2)");

  Type(page->Edit_Search_Customer, "dur");
  Click(page->AA_Button_Search);
  EXPECT_EQ(Found(), QStringList{"Tower B"});

  // A revision dated on the first picker's day counts as inside.
  Type(page->Edit_Search_Customer, "mart");
  page->AA_DBDateTimePicker_Date1->setDate(old);
  Search();
  EXPECT_EQ(Found(), (QStringList{"Old tower", "Tower A"}));

  // Status: a project without revisions is always kept when its name matches.
  Type(page->Edit_Search_Name, "");
  Type(page->Edit_Search_Customer, "");
  Click(page->AA_RadioButton_Status_Execution);
  Search();
  EXPECT_EQ(Found(), (QStringList{"Office 100%", "Tower B"}));
  Click(page->AA_RadioButton_Status_Project);
  Search();
  EXPECT_EQ(Found(), (QStringList{"School", "Old tower", "Office 100%", "Tower A"}));
}

// The first date limit typed as the page shows it on a French or German desktop (one-digit day
// and month, separators typed), reached with Tab from the customer: the search counts from that
// very day, so the old revision of that day is found.
class LocaleOpenProjectTest : public OpenProjectTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Set before the program starts: its pages take the desktop's format when they are made.
  qvtest::ScopedLocale locale{GetParam()};
};

TEST_P(LocaleOpenProjectTest, ADateLimitTypedAsShownIsTheDayTheSearchCountsFrom) {
  TAA_DBDateTimePicker* from = page->AA_DBDateTimePicker_Date1;
  // The day as the desktop writes it, without leading zeros: "17/10/2025", "17.10.2025", "10/17/2025".
  const QString format = QLocale().dateFormat(QLocale::ShortFormat);
  const QString separator = format.contains(u'.') ? "." : "/";
  const auto written = [&](const QDate& d) {
    const QString day = QString::number(d.day()), month = QString::number(d.month());
    const bool monthFirst = format.indexOf(u'M') < format.indexOf(u'd');
    return (monthFirst ? month : day) + separator + (monthFirst ? day : month) + separator + QString::number(d.year());
  };
  const auto typeFrom = [&](const QDate& d) {
    qvtest::UserWindowKey(from, Qt::Key_Tab, {}, page->Edit_Search_Customer);
    ASSERT_TRUE(from->hasFocus());
    qvtest::UserType(from, written(d));
    qvtest::UserWindowKey(from, Qt::Key_Tab);
    EXPECT_EQ(from->date(), d) << written(d).toStdString() << " shown as " << from->text().toStdString();
  };
  // A project without revisions is always kept; the customer leaves one tower out.
  Type(page->Edit_Search_Customer, "mart");
  typeFrom(old);
  Search();
  EXPECT_EQ(Found(), (QStringList{"Old tower", "Office 100%", "Tower A"}));
  // A day later, the old revision is left out.
  typeFrom(old.addDays(1));
  Search();
  EXPECT_EQ(Found(), (QStringList{"Office 100%", "Tower A"}));
}

// Both date limits take a date typed as the desktop writes it after a click anywhere in the
// field (its first, middle or last section, with Ctrl+A or a double click), confirmed by Tab or by
// a click on another field, as they take it after Tab.
TEST_P(LocaleOpenProjectTest, ADateLimitTypedAfterAClickAnywhereIsTheDayTyped) {
  const QString format = QLocale().dateFormat(QLocale::ShortFormat);
  const QString separator = format.contains(u'.') ? "." : "/";
  const bool monthFirst = format.indexOf(u'M') < format.indexOf(u'd');
  const auto written = [&](const QDate& d) {
    const QString day = QStringLiteral("%1").arg(d.day(), 2, 10, QChar('0'));
    const QString month = QStringLiteral("%1").arg(d.month(), 2, 10, QChar('0'));
    return (monthFirst ? month : day) + separator + (monthFirst ? day : month) + separator + QString::number(d.year());
  };
  enum class Reach { ClickFirst, ClickMiddle, ClickLast, ClickCtrlA, DoubleClick };
  const QDate dates[] = {{2026, 11, 15}, {2025, 9, 13}};
  int n = 0;
  for (TAA_DBDateTimePicker* picker : {page->AA_DBDateTimePicker_Date1, page->AA_DBDateTimePicker_Date2})
    for (const Reach reach : {Reach::ClickFirst, Reach::ClickMiddle, Reach::ClickLast, Reach::ClickCtrlA, Reach::DoubleClick})
      for (const bool tab : {true, false}) {
        const QDate date = dates[n++ % 2];
        SCOPED_TRACE(testing::Message() << picker->objectName().toStdString() << " reach " << int(reach) << " "
                                        << (tab ? "Tab" : "click elsewhere") << " " << written(date).toStdString());
        QLineEdit* text = picker->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        const int width = text->fontMetrics().horizontalAdvance(text->text());
        const auto at = [&](double part) { return QPoint(4 + int(width * part), text->height() / 2); };
        page->Edit_Search_Customer->setFocus();
        switch (reach) {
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
        qvtest::UserType(picker, written(date));
        if (tab)
          qvtest::UserWindowKey(picker, Qt::Key_Tab);
        else
          qvtest::UserClick(page->Edit_Search_Customer);
        EXPECT_FALSE(picker->hasFocus());
        EXPECT_EQ(picker->date().toString(Qt::ISODate).toStdString(), date.toString(Qt::ISODate).toStdString())
            << "shown as " << picker->text().toStdString();
      }
}

INSTANTIATE_TEST_SUITE_P(Desktops, LocaleOpenProjectTest, ::testing::Values("fr_FR", "de_DE", "en_US"));

TEST_F(OpenProjectTest, TypedTextsAreBoundSoQuotesAndWildcardsAreJustSearched) {
  const struct {
    const char* name;
    QStringList found;
  } cases[] = {{"O'Brien", {}},
               {"100%", {"Office 100%"}},
               {"%", {"School", "Office 100%", "Tower B", "Tower A"}},
               {"' OR 1=1 --", {}},
               {"TOWER B", {"Tower B"}}};
  for (const auto& c : cases) {
    Type(page->Edit_Search_Name, c.name);
    Search();
    EXPECT_EQ(Found(), c.found) << c.name;
    EXPECT_EQ(Title(), QString("PROJECTS FOUND (%1)").arg(c.found.size())) << c.name;
    EXPECT_EQ(NextEnabled(), !c.found.isEmpty()) << c.name;
  }
}

// The search boxes hold the length of what they are compared with (200 characters): 230 pasted,
// dropped or given by an input method are refused where they enter, so Enter searches instead of
// meeting the server's truncation error; 200 typed or pasted fit, and a key more is refused.
TEST_F(OpenProjectTest, TheSearchBoxesTakeNoMoreThanWhatTheSearchCompares) {
  const QString tooLong = QString("Tower ").repeated(40).left(230);
  const QString fits = QString("Tower ").repeated(40).left(200);
  // Nothing has such a name or customer; a project without revisions stays found by customer.
  for (const auto& [box, found] : {std::pair{static_cast<QLineEdit*>(page->Edit_Search_Name), 0},
                                   std::pair{static_cast<QLineEdit*>(page->Edit_Search_Customer), 1}}) {
    SCOPED_TRACE(box->objectName().toStdString());
    for (const qvtest::EntryWay way : qvtest::kWholeEntryWays) {
      SCOPED_TRACE(qvtest::EntryWayName(way));
      Type(box, "");
      qvtest::EnterText(box, way, tooLong);
      EXPECT_EQ(box->text(), "");
      Key(box, Qt::Key_Return);
      EXPECT_TRUE(answerer.Texts.isEmpty()) << answerer.Texts.join('|').toStdString();
      answerer.Texts.clear();
    }
    Type(box, "");
    qvtest::EnterText(box, qvtest::EntryWay::PasteKeys, fits);
    EXPECT_EQ(box->text(), fits);
    QTest::keyClick(box, Qt::Key_X);
    EXPECT_EQ(box->text(), fits) << "a key beyond the limit is refused";
    Key(box, Qt::Key_Return);
    EXPECT_TRUE(answerer.Texts.isEmpty()) << answerer.Texts.join('|').toStdString();
    answerer.Texts.clear();
    EXPECT_EQ(Title(), QString("PROJECTS FOUND (%1)").arg(found));
    Type(box, "");
  }
}

TEST_F(OpenProjectTest, AProjectOpenElsewhereIsRefusedAndAFreeOneOpensUnderTheLock) {
  ASSERT_TRUE(page->DataModule->IBQuery_Project_Search->Locate("PR_ID", 2));
  TDataModule_Project other(nullptr, false);
  other.LockProject(2);
  Click(Form_Draw->AA_Button_Next);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), page);
  ASSERT_EQ(answerer.Texts.size(), 1);
  EXPECT_EQ(answerer.Texts[0], manager->GetText("_MsgErr_Project_Already_Open"));
  // Nor is it deleted.
  Click(page->AA_ButtonEx_Delete_Project);
  EXPECT_EQ(answerer.Texts.size(), 2);
  EXPECT_EQ(Read("SELECT COUNT(*) FROM PROJECT WHERE PR_ID = 2").toInt(), 1);

  other.UnlockProject();
  Click(Form_Draw->AA_Button_Next);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Project.data());
  EXPECT_EQ(DataModule_Project->CurrentProjectId(), 2);
  EXPECT_TRUE(DataModule_Project->HoldsLock());
  EXPECT_TRUE(other.IsProjectLocked(2, true)) << "other workstations see the project locked";
  // Going back to the search releases it.
  Click(Form_Draw->AA_Button_Previous);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), page);
  EXPECT_FALSE(DataModule_Project->HoldsLock());
  EXPECT_FALSE(other.IsProjectLocked(2, true));
}

// The double-click actions of the open-project and project pages, through the window (press,
// release, double click, release): a double click on a project opens it as NEXT does, once; one on
// a revision goes on as NEXT does, once; one on the description opens its zoom window, once.
TEST_F(OpenProjectTest, TheProjectPagesDoubleClicksActOnce) {
  TIBQuery* found = page->DataModule->IBQuery_Project_Search;
  ASSERT_TRUE(found->Locate("PR_ID", 2));
  {
    const qvtest::TDoubleClickSite site{"app/pages/uForm_Open_Project.cpp", "AA_DBGrid_Search"};
    SCOPED_TRACE(site.Wiring);
    qvtest::UserDoubleClick(page->AA_DBGrid_Search->viewport(),
                            qvtest::GridCellPoint(page->AA_DBGrid_Search, "PR_LONG_LABEL", found->RecNo()));
    QApplication::processEvents();
    ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Project.data());
    EXPECT_EQ(DataModule_Project->CurrentProjectId(), 2);
  }
  TForm_Project* project = Form_Project;
  Click(Form_Draw->AA_Button_Next);
  TForm_Main* afterNext = Form_Draw->CurrentPage.data();
  ASSERT_NE(afterNext, project);
  Click(Form_Draw->AA_Button_Previous);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), project);
  {
    const qvtest::TDoubleClickSite site{"app/pages/uForm_Project.cpp", "AA_DBGrid_Revision"};
    SCOPED_TRACE(site.Wiring);
    qvtest::UserDoubleClick(project->AA_DBGrid_Revision->viewport(),
                            qvtest::GridCellPoint(project->AA_DBGrid_Revision, "RE_SHORT_LABEL", 1));
    QApplication::processEvents();
    EXPECT_EQ(Form_Draw->CurrentPage.data(), afterNext);
  }
  Click(Form_Draw->AA_Button_Previous);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), project);
  {
    const qvtest::TDoubleClickSite site{"app/pages/uForm_Project.cpp", "AA_DBMemo_Description"};
    SCOPED_TRACE(site.Wiring);
    TAA_DBMemo* memo = project->AA_DBMemo_Description;
    qvtest::UserDoubleClick(memo->viewport());
    QApplication::processEvents();
    ASSERT_NE(memo->ZoomForm(), nullptr);
    int zooms = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) zooms += qobject_cast<TAA_ZipForm*>(w) && w->isVisible();
    EXPECT_EQ(zooms, 1);
    QTest::mouseClick(memo->ZoomForm()->OKButton, Qt::LeftButton);
  }
  EXPECT_TRUE(answerer.Texts.isEmpty()) << answerer.Texts.join(" | ").toStdString();
}

// A double-click on PREVIOUS, through the window (press, release, double click, release): its
// first click leads to the welcome page, its second click does not reach the button the welcome
// page has under the pointer; a later click does.
TEST_F(OpenProjectTest, TheSecondClickOfADoubleClickOnPreviousStopsAtTheWelcomePage) {
  const qvtest::TDoubleClickSite site{"app/ui/uForm_Draw.cpp", "TForm_Draw::swallowClickThrough"};
  SCOPED_TRACE(site.Wiring);
  QWidget* previous = Form_Draw->AA_Button_Previous;
  const QPoint global = previous->mapToGlobal(previous->rect().center());
  int opened = 0;
  QTimer::singleShot(0, &caseTimers, [&opened] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      ++opened;
      dialog->done(QDialog::Rejected);
    }
  });
  qvtest::UserDoubleClick(previous);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Welcome.data()));
  QWidget* under = Form_Draw->childAt(Form_Draw->mapFromGlobal(global));
  ASSERT_TRUE(under && (under == Form_Welcome->AA_Button_Parameters || Form_Welcome->AA_Button_Parameters->isAncestorOf(under)));
  QApplication::processEvents();
  EXPECT_EQ(opened, 0);
  // A real interval: the next click must come too late to pair with the two before it.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  bool later = false;
  WhenDialog<TForm_Parameters>([&later](TForm_Parameters* dialog) {
    later = true;
    Click(dialog->AA_Button_Cancel);
  });
  Click(Form_Welcome->AA_Button_Parameters);
  EXPECT_TRUE(later);
}

TEST_F(OpenProjectTest, DeletingAsksOnceWithoutLinesAndThreeTimesWithLines) {
  using Answerer = qvtest::MessageDialogAnswerer;
  // School (the first row) has lines: a Cancel at the second question keeps it.
  ASSERT_EQ(Current(), "School");
  answerer.Sequence = {Answerer::Close(mrOk), Answerer::Close(mrCancel)};
  Click(page->AA_ButtonEx_Delete_Project);
  EXPECT_EQ(answerer.Shown, 2);
  EXPECT_EQ(answerer.Texts[0], manager->GetText("_MsgConf_Erase_Group_Groups"));
  EXPECT_EQ(Read("SELECT COUNT(*) FROM PROJECT WHERE PR_ID = 5").toInt(), 1);
  // Three OK answers delete it with its rows; the list starts again at its first row.
  answerer.Shown = 0;
  answerer.Texts.clear();
  answerer.Sequence.clear();
  Click(page->AA_ButtonEx_Delete_Project);
  EXPECT_EQ(answerer.Shown, 3);
  EXPECT_EQ(Read("SELECT COUNT(*) FROM PROJECT WHERE PR_ID = 5").toInt(), 0);
  EXPECT_EQ(Read("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION").toInt(), 0);
  EXPECT_EQ(Current(), "Office 100%");
  EXPECT_EQ(Title(), "PROJECTS FOUND (3)");
  // Tower B (third row) has no lines: one question; the row before it becomes current.
  Key(page->AA_DBGrid_Search, Qt::Key_Down);
  ASSERT_EQ(Current(), "Tower B");
  answerer.Shown = 0;
  answerer.Texts.clear();
  Click(page->AA_ButtonEx_Delete_Project);
  EXPECT_EQ(answerer.Texts, QStringList{manager->GetText("_MsgConf_Delete_Project")});
  EXPECT_EQ(Read("SELECT COUNT(*) FROM PROJECT WHERE PR_ID = 2").toInt(), 0);
  EXPECT_EQ(Current(), "Office 100%");
  EXPECT_EQ(Found(), (QStringList{"Office 100%", "Tower A"}));
}

TEST_F(OpenProjectTest, AnEmptyResultLeavesNextDeleteAndExportIdle) {
  Type(page->Edit_Search_Name, "nothing like this");
  Search();
  EXPECT_EQ(Title(), "PROJECTS FOUND (0)");
  EXPECT_FALSE(NextEnabled());
  Click(page->AA_ButtonEx_Delete_Project);
  EXPECT_EQ(answerer.Shown, 0);
  QTest::mouseDClick(page->AA_DBGrid_Search->viewport(), Qt::LeftButton);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), page);
  // The new-project button still works.
  Click(page->AA_ButtonEx_New_Project);
  EXPECT_EQ(Form_Draw->CurrentPage.data(), Form_Project.data());
  EXPECT_EQ(DataModule_Project->CurrentProjectId(), 6);
}

}  // namespace
