// Paths a user takes often and no other test walks, on the started program: a click on what is
// already chosen, a "No" to a confirmation.
#include <QRadioButton>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uWaitCursor.h"
#include "platform/data/DB.h"
#include "platform/data/TField.h"
#include "selection_ui/uForm_Selection.h"
#include "tests/selection_ui/IndoorStepFixture.h"

namespace {

using qvtest::IndoorStepTest;
using qvtest::SelectionUiTest;

class SelectionModeTest : public SelectionUiTest {
 protected:
  // A Tessaly selection in `mode` with one line holding a unit, its loads and a control choice;
  // with `grouped` the line belongs to a grouping.
  void store(int mode, bool grouped, const char* sensible = "0") {
    qvtest::AppDbTest::Exec(
        user(),
        {QStringLiteral("INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE, SE_FAN_SPEED, SE_SELECTION_TCS, "
                        "SE_USE_SENSIBLE_CF) VALUES (1, 1, %1, 1, 1, '%2')")
             .arg(mode)
             .arg(QLatin1String(sensible)),
         "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 1)",
         "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_SORT_ORDER, GR_CALCULATED) VALUES (1, 'West', 1, 0)",
         QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_TECHNOLOGY_CATEGORY, IS_IU_TYPE, "
                        "IS_IU_CODE, IS_POWER_MODE, IS_HEAT_LOAD, IS_TOTAL_COOLING_LOAD, IS_RC_CODE) VALUES (1, 1, "
                        "%1, 'VRF2PKVL', 'QJX', 'QJX-2.0KVL3', 2, 1500, 2000, 'RC-1')")
             .arg(grouped ? "1" : "NULL"),
         "SET GENERATOR SELECTION_ID TO 10", "SET GENERATOR GROUPS_ID TO 10"});
  }
  QString line(const char* column) const {
    return committed(QStringLiteral("SELECT %1 FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 1").arg(QLatin1String(column)))
        .toString();
  }
  int groupings() const { return committed("SELECT COUNT(*) FROM GROUPS").toInt(); }
  // Opens the type page, or enters it again when it is shown already.
  void enterTypePage() {
    if (Form_Draw->CurrentPage.data() == Form_Selection_Type.data() && Form_Selection_Type)
      Form_Selection_Type->RefreshPage();
    else
      openTypePage();
  }
  // Answers "No" to the first `no` questions, then "Yes".
  void answerNoThenYes(int no) {
    answerer.Default = [this, no](TMessageForm& d) {
      d.done(!d.Button(mrYes) ? mrOk : answerer.Shown <= no ? mrNo : mrYes);
    };
  }
};

// A click on the mode already chosen changes nothing: no question, the lines keep their unit,
// power mode, loads and control choices, the grouping stays.
TEST_F(SelectionModeTest, AClickOnTheChosenModeDoesNothing) {
  struct Case {
    int mode;
    bool grouped;
  } cases[] = {{1, false}, {2, false}, {1, true}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.grouped ? " grouped" : ""));
    qvtest::AppDbTest::Exec(user(), {"DELETE FROM INDOOR_UNIT_SELECTION", "DELETE FROM GROUPS", "DELETE FROM ROOM",
                             "DELETE FROM SELECTION"});
    store(c.mode, c.grouped);
    enterTypePage();
    TForm_Selection_Type* page = Form_Selection_Type;
    QRadioButton* chosen = c.mode == 1 ? page->AA_RadioButton_By_Load : page->AA_RadioButton_By_Reference;
    ASSERT_TRUE(chosen->isChecked());
    dialogs.clear();
    click(chosen);
    click(chosen);
    EXPECT_TRUE(chosen->isChecked());
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(" | ").toStdString();
    EXPECT_EQ(line("IS_IU_CODE"), "QJX-2.0KVL3");
    EXPECT_EQ(line("IS_POWER_MODE"), "2");
    EXPECT_EQ(line("IS_HEAT_LOAD").toDouble(), 1500);
    EXPECT_EQ(line("IS_RC_CODE"), "RC-1");
    EXPECT_EQ(groupings(), 1);
    ASSERT_TRUE(page->Save(false));
  }
}

// Declining the question of a mode change puts the other button back; a click on it afterwards
// is a click on the chosen mode. Without groupings a real change resets the lines at once.
TEST_F(SelectionModeTest, ADeclinedModeChangeKeepsEverything) {
  store(1, true);
  openTypePage();
  TForm_Selection_Type* page = Form_Selection_Type;
  answerNoThenYes(99);
  click(page->AA_RadioButton_By_Reference);
  EXPECT_EQ(dialogs.size(), 1);
  EXPECT_TRUE(page->AA_RadioButton_By_Load->isChecked());
  click(page->AA_RadioButton_By_Load);
  EXPECT_EQ(dialogs.size(), 1);
  EXPECT_EQ(line("IS_IU_CODE"), "QJX-2.0KVL3");
  EXPECT_EQ(groupings(), 1);

  // Without the grouping, the change to by-reference clears the loads once; back to by-load
  // clears the unit.
  qvtest::AppDbTest::Exec(user(), {"UPDATE INDOOR_UNIT_SELECTION SET GR_ID = NULL", "DELETE FROM GROUPS"});
  click(page->AA_RadioButton_By_Reference);
  EXPECT_TRUE(line("IS_HEAT_LOAD").isEmpty());
  EXPECT_EQ(line("IS_IU_CODE"), "QJX-2.0KVL3");
  click(page->AA_RadioButton_By_Reference);
  EXPECT_EQ(line("IS_IU_CODE"), "QJX-2.0KVL3");
  click(page->AA_RadioButton_By_Load);
  EXPECT_TRUE(line("IS_IU_CODE").isEmpty());
  EXPECT_EQ(dialogs.size(), 1);
}

// "No" to the sensible question puts the box back and asks nothing more; the grouping stays.
// "Yes" deletes the groupings.
TEST_F(SelectionModeTest, DecliningSensibleOnlyPutsTheBoxBackOnce) {
  struct Case {
    const char* stored;
    bool yes;
  } cases[] = {{"0", false}, {"1", false}, {"0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << (c.yes ? " yes" : " no"));
    qvtest::AppDbTest::Exec(user(), {"DELETE FROM INDOOR_UNIT_SELECTION", "DELETE FROM GROUPS", "DELETE FROM ROOM",
                             "DELETE FROM SELECTION"});
    store(1, true, c.stored);
    enterTypePage();
    TForm_Selection_Type* page = Form_Selection_Type;
    const bool was = page->AA_CheckBox_Sensible->isChecked();
    ASSERT_EQ(was, QLatin1String(c.stored) == "1");
    dialogs.clear();
    answerer.Shown = 0;
    answerNoThenYes(c.yes ? 0 : 3);  // more than one "No" before the fix: the box asked again
    click(page->AA_CheckBox_Sensible);
    if (c.yes) {
      EXPECT_EQ(page->AA_CheckBox_Sensible->isChecked(), !was);
      EXPECT_EQ(groupings(), 0);
    } else {
      EXPECT_EQ(dialogs.size(), 1) << dialogs.join(" | ").toStdString();
      EXPECT_EQ(page->AA_CheckBox_Sensible->isChecked(), was);
      EXPECT_EQ(groupings(), 1);
    }
    ASSERT_TRUE(page->Save(false));
    EXPECT_EQ(committed("SELECT SE_USE_SENSIBLE_CF FROM SELECTION").toString() == "1", c.yes ? !was : was);
  }
}

}  // namespace
