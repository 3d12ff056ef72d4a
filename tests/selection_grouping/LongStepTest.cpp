// NEXT of the groupings step on a large project: the step shows its progress in the main window,
// and SIGTERM during it ends it between two groupings, with nothing stored half-way, so that the
// window closes at the system's request instead of after the step.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <unistd.h>

#include "app/ui/uForm_Draw.h"
#include "app/ui/uProgressPanel.h"
#include "platform/sys/ShutdownWatcher.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Groups.h"
#include "tests/selection_grouping/SelectionUiFixture.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/Waits.h"

namespace qvtest {
namespace {

constexpr int kGroupings = 60;

class LongStepTest : public SelectionUiTest {
 protected:
  // Groupings of four lines each, one room each, every one calculated and with its controls, so
  // that the step walks them all before it opens the correction factors.
  void LoadProject() {
    QStringList sql = ProjectStatements(1);
    sql << QStringLiteral(
               "EXECUTE BLOCK AS DECLARE G INTEGER = 1; DECLARE L INTEGER; BEGIN WHILE (G <= %1) DO BEGIN "
               "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_FLOOR, RO_NUMBER_OF_IU) VALUES (:G, 1, 'Room ' || :G, "
               "'1', 4); "
               "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_CALCULATED, GR_OU_CODE) VALUES (:G, 'Grouping ' || :G, 1, "
               "'VRO-54KVL2'); "
               "L = 0; WHILE (L < 4) DO BEGIN "
               "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
               "IS_POWER_MODE, IS_HEAT_LOAD, IS_RCS_GROUP, IS_SS_CODE) VALUES (:G * 100 + :L, :G, :G, 'QJX', "
               "'VRF2PKVL', 'QJX-2.0KVL3', 2, 2.0, 1, 1); "
               "L = L + 1; END G = G + 1; END END")
               .arg(kGroupings);
    sql << QStringLiteral("SET GENERATOR GROUPS_ID TO %1").arg(kGroupings + 1);
    Load(sql);
    draw->CloseWaitAgreedMs = draw->CloseWaitRefusedMs = 0;
    draw->resize(1024, 743);
    draw->show();
    Form_Selection_Groups = TForm_Ancestor::CreateWithParams<TForm_Selection_Groups>(qApp, nullptr);
    Form_Selection_Correction_Factors =
        TForm_Ancestor::CreateWithParams<TForm_Selection_Correction_Factors>(qApp, nullptr);
    ASSERT_TRUE(draw->ShowPage(Form_Selection_Groups, nullptr, true));
    ASSERT_TRUE(TimersFired({&Form_Selection_Groups->Timer_SetFocus}));
  }
  void TearDown() override {
    delete Form_Selection_Correction_Factors.data();
    delete Form_Selection_Groups.data();
    SelectionUiTest::TearDown();
  }
  // Every grouping and line as committed.
  QList<QVariantList> Stored() const {
    QList<QVariantList> rows = ReadRows(userPath, "SELECT GR_ID, GR_CALCULATED, GR_OU_CODE FROM GROUPS ORDER BY GR_ID");
    rows << ReadRows(userPath, "SELECT IS_ID, GR_ID, IS_RCS_GROUP, IS_SS_CODE FROM INDOOR_UNIT_SELECTION ORDER BY IS_ID");
    return rows;
  }
  MessageDialogAnswerer dialogs{MessageDialogAnswerer::Close(mrYes)};
};

// What the progress panel showed at each position of the step's bar.
struct Seen {
  QStringList texts;
  int highest = -1;
  int maximum = 0;
  bool shown = false;
};

// The panel exists before the step (made once per window) so that its bar can be watched.
TProgressPanel* WatchPanel(TForm_Draw* draw, Seen& seen, const std::function<void(int)>& atPosition = {}) {
  WindowProgress().Begin(draw, QString(), 0);
  WindowProgress().End();
  TProgressPanel* panel = WindowProgress().Panel();
  if (!panel) return nullptr;
  QObject::connect(panel->ProgressBar_Work, &QProgressBar::valueChanged, panel, [panel, &seen, atPosition](int value) {
    seen.shown = seen.shown || panel->isVisible();
    if (!seen.texts.contains(panel->Label_Progress->text())) seen.texts << panel->Label_Progress->text();
    seen.highest = std::max(seen.highest, value);
    seen.maximum = panel->ProgressBar_Work->maximum();
    if (atPosition) atPosition(value);
  });
  return panel;
}

TEST_F(LongStepTest, TheStepShowsItsProgressGroupingByGroupingAndOpensTheCorrectionFactors) {
  LoadProject();
  ASSERT_TRUE(Form_Selection_Groups->NextEnabled);
  Seen seen;
  TProgressPanel* panel = WatchPanel(draw, seen);
  ASSERT_NE(panel, nullptr);
  QTest::mouseClick(draw->AA_Button_Next, Qt::LeftButton);
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Selection_Correction_Factors.data()));
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(seen.texts, QStringList{QString::fromUtf8("Checking the groupings\u2026")});
  EXPECT_EQ(seen.maximum, kGroupings);
  EXPECT_EQ(seen.highest, kGroupings - 1);
  EXPECT_FALSE(panel->isVisible());  // gone with the step
}

// SIGTERM while the step walks the groupings: the walk stops at the next grouping, the
// correction factors do not open, nothing is stored, and the window closes at the watcher's
// request (the step no longer holds it).
TEST_F(LongStepTest, SigtermDuringTheStepEndsItBetweenTwoGroupingsWithNothingStored) {
  LoadProject();
  ASSERT_TRUE(Form_Selection_Groups->NextEnabled);
  sys::TShutdownWatcher watcher;
  ASSERT_TRUE(watcher.IsActive());
  QObject::connect(&watcher, &sys::TShutdownWatcher::closeRequested, draw, [this] {
    draw->CloseAtSystemRequest();
  });
  const QList<QVariantList> before = Stored();
  const QVariant lastStep = committed("SELECT RE_LAST_USED_STEP FROM REVISION WHERE RE_ID = 1");
  Seen seen;
  constexpr int kSignalAt = 5;
  ASSERT_NE(WatchPanel(draw, seen, [](int value) {
              if (value == kSignalAt) ::kill(::getpid(), SIGTERM);
            }),
            nullptr);
  QTest::mouseClick(draw->AA_Button_Next, Qt::LeftButton);
  EXPECT_TRUE(seen.shown);
  // The walk went no further than the grouping after the signal.
  EXPECT_GE(seen.highest, kSignalAt);
  EXPECT_LE(seen.highest, kSignalAt + 1);
  EXPECT_NE(draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Selection_Correction_Factors.data()));
  // A request that finds the step still busy is taken again once it is done: the window closes.
  ASSERT_TRUE(WaitFor([&] { return !draw->isVisible(); }));
  EXPECT_TRUE(watcher.Ending());
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(committed("SELECT RE_LAST_USED_STEP FROM REVISION WHERE RE_ID = 1"), lastStep);
}

}  // namespace
}  // namespace qvtest
