// The table of typed values (TypedEntryTable.h): the dialogs of the welcome page, then on a new,
// empty project every window the code's inventory makes and every page.
#include <QTest>

#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "app/pages/uForm_Project.h"
#include "app/pages/uForm_Welcome.h"
#include "app/ui/uForm_Draw.h"
#include "tests/road/DialogGuard.h"
#include "tests/road/RoadFixture.h"
#include "tests/road/TypedEntryTable.h"
#include "tests/support/PageTimers.h"
#include "tests/support/UserGestures.h"

namespace {

class TypedValues : public qvtest::RoadFixture {};

TEST_F(TypedValues, WhatIsTypedIsWhatIsStoredInEveryControl) {
  // A user as the program makes one: with the type of user it asks for.
  Exec("INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Firm')");
  Exec("INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER, US_TYPE_OF_USER) VALUES (1, 'Owner', 1, 'DISTRIBUTOR')");
  ASSERT_TRUE(StartApplication({}));
  Form_Draw->show();
  EXPECT_TRUE(qvtest::ShowActive(Form_Draw));
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Welcome.data()) << "the program opens on its welcome page";
  {
    // The firm's details and the design criteria, opened from the welcome page with no project open.
    qvtest::DialogGuard dialogs(5000);
    answerer.Default = qvtest::MessageDialogAnswerer::Close(mrOk);
    const qvtest::TTypedEntryCounts welcome = qvtest::TypedEntryWalkOnWelcome(answerer);
    EXPECT_EQ(welcome.Windows, 2) << "both dialogs have controls typed into";
    EXPECT_EQ(welcome.Controls, 9) << "the firm's five fields and the four design temperatures";
  }
  Form_Welcome->NewProjectClick();
  ASSERT_NE(Form_Draw->CurrentPage.data(), Form_Welcome.data()) << "a new project opens";
  TAA_DBEdit* name = Form_Project->AA_DBEdit_Project_Name;
  qvtest::UserClick(name);
  qvtest::UserType(name, QStringLiteral("Tower"));
  qvtest::UserWindowKey(name, Qt::Key_Tab);
  EXPECT_TRUE(qvtest::PageTimersFired());
  qvtest::DialogGuard dialogs(5000);
  answerer.Default = qvtest::MessageDialogAnswerer::Close(mrOk);

  const qvtest::TTypedEntryCounts counts = qvtest::TypedEntryWalk(answerer, true, false, QStringLiteral("a new project"));
  EXPECT_GT(counts.LineEdits, 5) << "the line edits were found";
}

// The first-run page, typed into as on the very first start: a user database with no firm.
TEST_F(TypedValues, WhatIsTypedOnTheFirstStartIsStored) {
  ASSERT_TRUE(StartApplication({}));
  Form_Draw->show();
  EXPECT_TRUE(qvtest::ShowActive(Form_Draw));
  ASSERT_TRUE(Form_First_Run);
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_First_Run.data()) << "the program opens on its first-run page";
  qvtest::DialogGuard dialogs(5000);
  answerer.Default = qvtest::MessageDialogAnswerer::Close(mrOk);
  const qvtest::TTypedEntryCounts counts = qvtest::TypedEntryWalkOnFirstRun(answerer);
  EXPECT_EQ(counts.Windows, 1);
  EXPECT_EQ(counts.Controls, 12) << "the firm's and its user's ten line edits and two lookup lists";
}

}  // namespace
