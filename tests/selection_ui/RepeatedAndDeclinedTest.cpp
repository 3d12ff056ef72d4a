// Paths a user takes often and no other test walks, on the started program: a click on what is
// already chosen, a "No" to a confirmation.
#include <QRadioButton>
#include <QScopeGuard>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGridEdit.h"
#include "app/uManager.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uWaitCursor.h"
#include "platform/data/DB.h"
#include "platform/data/TField.h"
#include "selection_ui/uForm_Selection.h"
#include "tests/selection_ui/IndoorStepFixture.h"
#include "tests/support/WindowActivation.h"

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
                        "%1, 'VRF2PKVL', 'QJX', 'QJX-2.0KVL3', 2, 1.5, 2, 'RC-1')")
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
    EXPECT_EQ(line("IS_HEAT_LOAD").toDouble(), 1.5);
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

// ---- the indoor-unit grid ----

// The catalogue gains "QJX-2.0KVL3X", a unit of the KDM range whose code starts with the code of
// QJX-2.0KVL3 and that comes first in the catalogue's order.
const QStringList kLongerCode = {
    "EXECUTE BLOCK AS DECLARE cols VARCHAR(8000) = ''; DECLARE vals VARCHAR(8000) = ''; DECLARE f VARCHAR(63); "
    "BEGIN FOR SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'INDOOR_UNIT' "
    "ORDER BY RDB$FIELD_POSITION INTO :f DO BEGIN "
    "IF (cols <> '') THEN BEGIN cols = cols || ', '; vals = vals || ', '; END "
    "cols = cols || f; "
    "vals = vals || CASE f WHEN 'IU_CODE' THEN '''QJX-2.0KVL3X''' WHEN 'IU_CODE_ULDO' THEN '''0''' "
    "WHEN 'IU_REFERENCE' THEN '''QJX 2.0KVL3X''' ELSE f END; END "
    "EXECUTE STATEMENT 'INSERT INTO INDOOR_UNIT (' || cols || ') SELECT ' || vals || "
    "' FROM INDOOR_UNIT WHERE IU_CODE = ''QJX-2.0KVL3'''; END",
    "INSERT INTO IU_TC (TC_CODE, IU_CODE) VALUES ('VRF3PKDM', 'QJX-2.0KVL3X')"};

// One Tessaly line by reference, type QJX, range VRF2PKVL, with the unit `unit`.
QStringList oneLine(const char* unit, const char* group = "NULL") {
  return {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 1)",
          QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                         "IS_IU_CODE, IS_POWER_MODE) VALUES (1, 1, %1, 'QJX', 'VRF2PKVL', '%2', 2)")
              .arg(QLatin1String(group), QLatin1String(unit)),
          "SET GENERATOR ROOM_ID TO 10", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 10"};
}

// Sets the line's range as a choice in the range list does.
void chooseRange(TMemTable* m, const char* category) {
  if (!IsEditMode(m->State())) m->Edit();
  m->FieldByName("IS_TECHNOLOGY_CATEGORY")->SetAsString(QString::fromLatin1(category));
  QApplication::processEvents();
}

class RangeChangeTest : public IndoorStepTest {
 protected:
  void SetUp() override {
    if (referenceSql.isEmpty()) referenceSql = kLongerCode;
    IndoorStepTest::SetUp();
  }
  bool readOnly(const char* field) const {
    for (int i = 0; i < grid()->Columns().Count(); ++i)
      if (grid()->Columns()[i]->FieldName() == QLatin1String(field)) return grid()->Columns()[i]->ReadOnly();
    return false;
  }
};

// A unit the new range offers stays, even when a longer code of that range starts with its code;
// a unit it does not offer brings the question, and No clears it.
TEST_F(RangeChangeTest, TheUnitStaysWhenTheNewRangeOffersIt) {
  struct Case {
    const char* unit;
    const char* range;
    bool asked;
    const char* after;
  } cases[] = {{"QJX-2.0KVL3", "VRF3PKDM", false, "QJX-2.0KVL3"}, {"QJX-2.0KVL3X", "VRF2PKVL", true, ""}};
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    if (first) {
      enter(2, 1, oneLine(c.unit));
      first = false;
    } else {
      lines()->Edit();
      lines()->FieldByName("IS_IU_CODE")->SetAsString(QString::fromLatin1(c.unit));
      lines()->Post();
    }
    const int before = dialogs.size();
    answerNext({mrNo});
    chooseRange(lines(), c.range);
    ASSERT_TRUE(qvtest::TimersFired({&Form_Selection->Timer_Event_Change_IS_IU_CODE, &Form_Selection->Timer_SetFocus}));
    const QStringList asked = dialogsSince(before);
    EXPECT_EQ(asked.contains("Do you also want migrate indoor unit ?"), c.asked) << asked.join('|').toStdString();
    EXPECT_EQ(lines()->FieldByName("IS_IU_CODE")->AsString(), QString::fromLatin1(c.after));
    EXPECT_EQ(lines()->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString(), QString::fromLatin1(c.range));
  }
}

// The new range offers what the line's own unit list offers, market rules included: in France
// a unit that market does not get is not kept by a range that holds it.
TEST_F(RangeChangeTest, TheNewRangeOffersWhatTheLinesListOffers) {
  enter(2, 1,
        {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 1)",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
         "IS_POWER_MODE) VALUES (1, 1, 'QJXM', 'VRF2PKVL', 'QJXM-2.0KVL3', 2)",
         "SET GENERATOR ROOM_ID TO 10", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 10"});
  const QString language = EnsureManager()->LanguageCode;
  EnsureManager()->LanguageCode = QStringLiteral("FR");
  const auto back = qScopeGuard([language] { EnsureManager()->LanguageCode = language; });
  const int before = dialogs.size();
  answerNext({mrNo});
  chooseRange(lines(), "VRF2PKVRT");
  ASSERT_TRUE(qvtest::TimersFired({&Form_Selection->Timer_Event_Change_IS_IU_CODE, &Form_Selection->Timer_SetFocus}));
  const QStringList asked = dialogsSince(before);
  EXPECT_TRUE(asked.contains("Do you also want migrate indoor unit ?")) << asked.join('|').toStdString();
  EXPECT_EQ(lines()->FieldByName("IS_IU_CODE")->AsString(), QString());
  EXPECT_EQ(lines()->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString(), QStringLiteral("VRF2PKVRT"));
}

// After a range change the change-over-box columns can be entered only while the line is offered
// a box.
class NoBoxTest : public RangeChangeTest {
 protected:
  void SetUp() override {
    referenceSql = kLongerCode;
    referenceSql << "UPDATE CHBOX SET CH_REF_STATE = 1";
    RangeChangeTest::SetUp();
  }
};

TEST_F(RangeChangeTest, TheBoxColumnsOpenForALineOfferedABox) {
  enter(2, 1, oneLine("QJX-2.0KVL3"));
  chooseRange(lines(), "VRF3PKDM");
  ASSERT_TRUE(columnVisible("lkup_CHBox"));
  EXPECT_FALSE(readOnly("lkup_CHBox"));
  EXPECT_FALSE(readOnly("IS_CHBOX_GROUP"));
}

TEST_F(NoBoxTest, TheBoxColumnsAreReadOnlyWithoutABoxToOffer) {
  enter(2, 1, oneLine("QJX-2.0KVL3"));
  chooseRange(lines(), "VRF3PKDM");
  ASSERT_TRUE(columnVisible("lkup_CHBox"));
  EXPECT_TRUE(readOnly("lkup_CHBox"));
  EXPECT_TRUE(readOnly("IS_CHBOX_GROUP"));
  // Back to a range without boxes, then to one with: the lock follows the line.
  chooseRange(lines(), "VRF2PKVL");
}

// While a type change asks about the line's grouping, the hourglass shows and the grid does not
// follow the line table; No puts the type back.
TEST_F(IndoorStepTest, ATypeChangeWaitsWithTheGridHeld) {
  QStringList sql = oneLine("QJX-2.0KVL3", "1");
  sql << "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_SORT_ORDER, GR_CALCULATED) VALUES (1, 'West', 1, 1)";
  enter(2, 1, sql);
  bool waiting = false, held = false;
  answerer.Sequence.resize(answerer.Shown);
  for (auto& a : answerer.Sequence)
    if (!a) a = answerer.Default;
  answerer.Sequence.push_back([&](TMessageForm& d) {
    waiting = WaitCursorCount() > 0;
    held = lines()->ControlsDisabled();
    d.done(mrNo);
  });
  // The type cell entered, as the user does before choosing another type.
  for (int i = 0; i < grid()->Columns().Count(); ++i)
    if (grid()->Columns()[i]->FieldName() == QLatin1String("lkup_Picture")) grid()->SetSelectedIndex(i);
  QApplication::processEvents();
  const int before = dialogs.size();
  lines()->Edit();
  lines()->FieldByName("IS_IU_TYPE")->SetAsString("ZQD1");
  QApplication::processEvents();
  ASSERT_EQ(dialogs.size(), before + 1) << dialogs.join('|').toStdString();
  EXPECT_TRUE(waiting);
  EXPECT_TRUE(held);
  EXPECT_FALSE(lines()->ControlsDisabled());
  EXPECT_EQ(lines()->FieldByName("IS_IU_TYPE")->AsString(), "QJX");
  EXPECT_EQ(committed("SELECT GR_ID FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 1").toInt(), 1);
}

// Choosing in the type list the type the line already has changes nothing: no question about the
// line's calculated grouping, the unit stays. Another type asks; No puts the type back.
TEST_F(IndoorStepTest, TheTypeAlreadyChosenInTheListChangesNothing) {
  QStringList sql = oneLine("QJX-2.0KVL3", "1");
  sql << "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_SORT_ORDER, GR_CALCULATED) VALUES (1, 'West', 1, 1)";
  enter(2, 1, sql);
  const auto chooseType = [this](const QString& type) {
    TAA_DBGrid* g = grid();
    g->SetSelectedIndex(ColumnByFieldName(g, "lkup_Picture")->Index());
    g->setFocus();
    QTest::keyClick(g, Qt::Key_F2);
    auto* editor = qobject_cast<TDBGridInplaceEdit*>(g->Editor());
    ASSERT_TRUE(editor && editor->isVisible());
    if (!editor->ListVisible()) QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
    qvtest::AwaitPopupKeyboard();  // the hand's keys come once the list has the keyboard
    ASSERT_TRUE(editor->ListVisible());
    TAA_jvPopupDataList* list = editor->LookupList();
    for (int i = 0; i < 40 && list->KeyText() != type; ++i) QTest::keyClick(editor, Qt::Key_Down);
    for (int i = 0; i < 40 && list->KeyText() != type; ++i) QTest::keyClick(editor, Qt::Key_Up);
    ASSERT_EQ(list->KeyText(), type);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(qvtest::TimersFired({&Form_Selection->Timer_Event_Change_IS_IU_CODE, &Form_Selection->Timer_SetFocus}));
  };
  struct Case {
    const char* type;
    int questions;
  } cases[] = {{"QJX", 0}, {"QJX", 0}, {"ZQD1", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const int before = dialogs.size();
    answerNext({mrNo});
    chooseType(QString::fromLatin1(c.type));
    EXPECT_EQ(dialogs.size() - before, c.questions) << dialogsSince(before).join('|').toStdString();
    EXPECT_EQ(lines()->FieldByName("IS_IU_TYPE")->AsString(), "QJX");
    EXPECT_EQ(lines()->FieldByName("IS_IU_CODE")->AsString(), "QJX-2.0KVL3");
    EXPECT_EQ(committed("SELECT GR_ID FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 1").toInt(), 1);
  }
}

// ---- a line's figures from the catalogue ----

class EmptyCapacityTest : public IndoorStepTest {
 protected:
  void SetUp() override {
    referenceSql = {"UPDATE INDOOR_UNIT SET IU_NOMINAL_HEATING_CAPACITY = NULL WHERE IU_CODE = 'QJX-2.0KVL3'"};
    IndoorStepTest::SetUp();
  }
};

// A capacity the catalogue leaves empty shows empty, not 0, on loading and after a change.
TEST_F(EmptyCapacityTest, ACapacityTheCatalogueLeavesEmptyStaysEmpty) {
  enter(2, 1, oneLine("QJX-2.0KVL3"));
  TField* heating = lines()->FieldByName("iu_nominal_heating_capacity");
  EXPECT_TRUE(heating->IsNull()) << heating->AsString().toStdString();
  EXPECT_FALSE(lines()->FieldByName("iu_nominal_cooling_capacity")->IsNull());
  lines()->Edit();
  lines()->FieldByName("IS_IU_CODE")->SetAsString("QJX-1.0KVL3");
  EXPECT_FALSE(heating->IsNull());
  lines()->FieldByName("IS_IU_CODE")->SetAsString("QJX-2.0KVL3");
  EXPECT_TRUE(heating->IsNull()) << heating->AsString().toStdString();
  lines()->Cancel();
}

// A packaged line: rated by its grouping's combination when asked for, by the catalogue alone
// when not.
TEST_F(IndoorStepTest, TheCombinationRatesAPackagedLineOnlyWhenAskedFor) {
  enter(2, 1 | 8,
        {"INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE) VALUES (3, 'Flat A', 'RVO-40VUQ2')",
         "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (6, 1, 'Living A', 2)",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
         "IS_POWER_MODE) VALUES (61, 6, 3, 'VUM1', 'MULTI', 'RAI-25VUM1ZB1', 2)",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
         "IS_POWER_MODE) VALUES (62, 6, 3, 'VUM1', 'MULTI', 'RAI-20VUM1ZB1', 2)",
         "SET GENERATOR ROOM_ID TO 10", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 100"});
  TDataModule_Selection* d = DataModule_Selection;
  TMemTable* m = lines();
  d->ClearLineFilter();
  ASSERT_TRUE(m->Locate("IS_ID", 61));
  struct Case {
    int combination;
    double cool, heat;
  } cases[] = {{1, 2.7, 3.1}, {0, 2.8, 3.2}, {1, 2.7, 3.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.combination);
    d->RefreshLineUnitValues(c.combination);
    EXPECT_DOUBLE_EQ(m->FieldByName("iu_nominal_cooling_capacity")->AsFloat(), c.cool);
    EXPECT_DOUBLE_EQ(m->FieldByName("iu_nominal_heating_capacity")->AsFloat(), c.heat);
    m->Cancel();
  }
}


// A multi-split line keeps its combination's rating when the lines are read again while another
// product line is shown: here a grouped room of that line loses a unit and its grouping is reset.
TEST_F(IndoorStepTest, AReloadUnderAnotherProductLineKeepsTheCombinationsRating) {
  enter(2, 1 | 8,
        {"INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER, GR_CALCULATED) "
         "VALUES (3, 'Flat A', 'RVO-40VUQ2', 1, 1)",
         "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER, GR_CALCULATED) "
         "VALUES (4, 'West', 'VRO-54KVL2', 2, 1)",
         "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (6, 1, 'Living A', 2)",
         "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (7, 1, 'Office', 2)",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
         "IS_POWER_MODE, IS_COMBINATION_GROUP) VALUES (61, 6, 3, 'VUM1', 'MULTI', 'RAI-20VUM1ZB1', 2, 1)",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
         "IS_POWER_MODE, IS_COMBINATION_GROUP) VALUES (62, 6, 3, 'VUM1', 'MULTI', 'RAI-20VUM1ZB1', 2, 1)",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_TECHNOLOGY_CATEGORY, IS_IU_TYPE, IS_IU_CODE, "
         "IS_POWER_MODE) VALUES (71, 7, 4, 'VRF2PKVL', 'QJX', 'QJX-2.0KVL3', 2)",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_TECHNOLOGY_CATEGORY, IS_IU_TYPE, IS_IU_CODE, "
         "IS_POWER_MODE) VALUES (72, 7, 4, 'VRF2PKVL', 'QJX', 'QJX-2.0KVL3', 2)",
         "SET GENERATOR ROOM_ID TO 10", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 100",
         "SET GENERATOR GROUPS_ID TO 10"});
  // The capacities of the multi-split lines as the grid shows them, each line's pair.
  const auto multiSplitCapacities = [this] {
    QStringList shown;
    TMemTable* m = lines();
    for (m->First(); !m->Eof(); m->Next())
      shown << m->FieldByName("iu_nominal_cooling_capacity")->DisplayText() + '/' +
                   m->FieldByName("iu_nominal_heating_capacity")->DisplayText();
    return shown;
  };
  const QStringList rated{"2.3/2.5", "2.3/2.5"};  // the two-unit combination's row, not the catalogue's 2.2
  ASSERT_EQ(lines()->FieldByName("FI_TCS")->AsInteger(), 1) << "the step opens on the first product line";
  next();
  ASSERT_EQ(lines()->FieldByName("FI_TCS")->AsInteger(), 8);
  EXPECT_EQ(multiSplitCapacities(), rated) << "first visit";
  previous();
  ASSERT_TRUE(lines()->Locate("IS_ID", 71));
  const int before = dialogs.size();
  typeInto("RO_NUMBER_OF_IU", "1");
  ASSERT_TRUE(dialogsSince(before).value(0).contains("is affected to at least one grouping"))
      << dialogsSince(before).join('|').toStdString();
  ASSERT_EQ(storedLines(7), 1);
  next();
  ASSERT_EQ(lines()->FieldByName("FI_TCS")->AsInteger(), 8) << dialogsSince(before).join('|').toStdString();
  EXPECT_EQ(multiSplitCapacities(), rated) << "after the reload";
}

}  // namespace

