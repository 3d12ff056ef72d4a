// The load-calculation model: edits of the model grid written through to the user's copy.
#include <gtest/gtest.h>

#include <QScopeGuard>

#include "app/uTextOr.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "selection/uDataModule_Load_Calculation.h"
#include "tests/selection_data/SelectionFixture.h"
#include "tests/support/ShippedLanguages.h"

namespace {

// Tests the load-calculation model as one flat grid over three tables, with edits written back to
// the level they belong to. SetUp stores two branches before the module is made and loaded, so the
// grid starts from known rows. A field edit and Post in the grid lead to an update in the user
// transaction, which the tests read back with pending(), while committed() shows that nothing has
// gone further. The popup flag records what the module asks of its grid menu while a row is being
// inserted.
class LoadCalculationTest : public qvtest::SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    // Codes repeat under different parents: only the whole key tells the rows apart.
    Exec(userPath, {"INSERT INTO LOAD_CALCULATION_1 VALUES ('WALL', 'Walls', 1)",
                    "INSERT INTO LOAD_CALCULATION_1 VALUES ('WIN', 'Windows', 2)",
                    "INSERT INTO LOAD_CALCULATION_2 VALUES ('WALL', 'N', 'North walls', 1)",
                    "INSERT INTO LOAD_CALCULATION_2 VALUES ('WIN', 'N', 'North windows', 1)",
                    "INSERT INTO LOAD_CALCULATION_3 VALUES ('WALL', 'N', 'A', 'Brick', 1, 0.02, 0.03, 'msquare')",
                    "INSERT INTO LOAD_CALCULATION_3 VALUES ('WIN', 'N', 'A', 'Single glazing', 1, 0.2, 0.3, 'msquare')"});
    // Created after the rows are in the database and the base fixture is up, because the load that
    // follows reads them straight away.
    lc = std::make_unique<TDataModule_Load_Calculation>();
    lc->SetGridPopupMenu = [this](bool on) { popup = on; };
    lc->LoadVisuFromModel();
  }
  void TearDown() override {
    // The module goes before the base fixture takes down the databases it works on.
    lc.reset();
    SelectionTest::TearDown();
  }
  // Read in the user transaction: the handlers leave the commit to the dialog.
  QVariant pending(const QString& sql) {
    TIBSQL q(dm->IBDatabase_User);
    q.SetSQL(sql);
    q.ExecQuery();
    // A query without a row gives a null variant, which a test can tell from a stored empty text.
    const QVariant v = q.Eof() ? QVariant() : q.Fields(0).Value();
    q.Close();
    return v;
  }
  void goTo(const char* c1, const char* c2) {
    // Both codes are needed: "N" exists under WALL and under WIN. A failed ASSERT leaves only this
    // helper, so the test goes on with whatever row is current.
    ASSERT_TRUE(lc->kbmMemTable_visu->Locate("C1_CODE;C2_CODE", QVariantList{c1, c2}));
  }
  std::unique_ptr<TDataModule_Load_Calculation> lc;
  // Starts true, so the false seen after an Append must have come from the module's callback.
  bool popup = true;
};

}  // namespace

TEST_F(LoadCalculationTest, GridShowsTheUsersModelFlattened) {
  TMemTable* visu = lc->kbmMemTable_visu;
  // Six stored rows become two grid rows, one for each level-3 item with its parents' names beside
  // it.
  ASSERT_EQ(visu->RecordCount(), 2);
  goTo("WIN", "N");
  EXPECT_EQ(visu->FieldByName("C3_SHORT_NAME")->AsString(), "Single glazing");
  // The stored code is "msquare"; the lookup field shows its sign instead.
  EXPECT_EQ(visu->FieldByName("lkup_unit")->AsString(), "m²");
  EXPECT_EQ(visu->FieldByName("C2_SHORT_NAME")->DisplayLabel(), "Level 2 title");
}

// The model's level titles are named in the language chosen after the module was made.
TEST_F(LoadCalculationTest, LevelTitlesAreNamedInTheUsersLanguage) {
  const qvtest::ShippedLanguages languages;
  // The text source is global, so it is removed again at the end, even after a failed assertion.
  const auto restore = qScopeGuard([] { SetDataTexts(nullptr); });
  SetDataTexts(&TextOr);
  // The grid was made in SetUp, before any language below is chosen. The labels must therefore be
  // looked up when they are read, not fixed at creation.
  TMemTable* visu = lc->kbmMemTable_visu;
  const struct {
    quint32 language;
    QStringList titles;
  } cases[] = {
      {1036, {"Titre du niveau 1", "Titre du niveau 2", "Titre du niveau 3"}},
      {1031, {"Bezeichnung der Ebene 1", "Bezeichnung der Ebene 2", "Bezeichnung der Ebene 3"}},
      {i18n::DefaultLanguageID, {"Level 1 title", "Level 2 title", "Level 3 title"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE((*languages).SetLanguageID(c.language));
    SCOPED_TRACE(c.language);
    EXPECT_EQ(QStringList({visu->FieldByName("C1_SHORT_NAME")->DisplayLabel(), visu->FieldByName("C2_SHORT_NAME")->DisplayLabel(),
                           visu->FieldByName("C3_SHORT_NAME")->DisplayLabel()}),
              c.titles);
  }
}

TEST_F(LoadCalculationTest, EditsReachOnlyTheRowOfTheWholeKey) {
  TMemTable* visu = lc->kbmMemTable_visu;
  // A grid field with its new value, a query for the row that must change and one for the row that
  // must not. The second row shares the codes N and A at levels 2 and 3, so an update keyed by the
  // last code alone would change both.
  struct Case {
    const char* field;
    QVariant value;
    const char* sqlChanged;
    const char* sqlOther;
    QVariant otherBefore;
  } cases[] = {
      {"C1_SHORT_NAME", "Glass", "SELECT C1_SHORT_NAME FROM LOAD_CALCULATION_1 WHERE C1_CODE = 'WIN'",
       "SELECT C1_SHORT_NAME FROM LOAD_CALCULATION_1 WHERE C1_CODE = 'WALL'", "Walls"},
      {"C2_SHORT_NAME", "North glass", "SELECT C2_SHORT_NAME FROM LOAD_CALCULATION_2 WHERE C1_CODE = 'WIN'",
       "SELECT C2_SHORT_NAME FROM LOAD_CALCULATION_2 WHERE C1_CODE = 'WALL'", "North walls"},
      {"C3_SHORT_NAME", "Double glazing", "SELECT C3_SHORT_NAME FROM LOAD_CALCULATION_3 WHERE C1_CODE = 'WIN'",
       "SELECT C3_SHORT_NAME FROM LOAD_CALCULATION_3 WHERE C1_CODE = 'WALL'", "Brick"},
      {"C3_COOLING_FACTOR", 0.15, "SELECT C3_COOLING_FACTOR FROM LOAD_CALCULATION_3 WHERE C1_CODE = 'WIN'",
       "SELECT C3_COOLING_FACTOR FROM LOAD_CALCULATION_3 WHERE C1_CODE = 'WALL'", 0.02},
      {"C3_HEATING_FACTOR", 0.25, "SELECT C3_HEATING_FACTOR FROM LOAD_CALCULATION_3 WHERE C1_CODE = 'WIN'",
       "SELECT C3_HEATING_FACTOR FROM LOAD_CALCULATION_3 WHERE C1_CODE = 'WALL'", 0.03},
      {"C3_UNIT", "watt", "SELECT C3_UNIT FROM LOAD_CALCULATION_3 WHERE C1_CODE = 'WIN'",
       "SELECT C3_UNIT FROM LOAD_CALCULATION_3 WHERE C1_CODE = 'WALL'", "msquare"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    goTo("WIN", "N");
    visu->Edit();
    // Each field goes to the table of its level: the C1 name to the first, the C2 name to the
    // second, and the C3 name, factors and unit to the third.
    visu->FieldByName(c.field)->SetValue(c.value);
    visu->Post();
    // Compared as text, because the database may return another numeric type than the one
    // assigned.
    EXPECT_EQ(pending(c.sqlChanged).toString(), c.value.toString());
    EXPECT_EQ(pending(c.sqlOther).toString(), c.otherBefore.toString());
  }
  // Nothing is committed by the module: the dialog commits.
  EXPECT_EQ(committed("SELECT C1_SHORT_NAME FROM LOAD_CALCULATION_1 WHERE C1_CODE = 'WIN'").toString(), "Windows");
}

TEST_F(LoadCalculationTest, EndRowsAndRowsBeingInsertedWriteNothing) {
  TMemTable* visu = lc->kbmMemTable_visu;
  goTo("WIN", "N");
  visu->Edit();
  // Turns the current row into a closing row by its level-2 code. The name typed next then has no
  // stored sub-group to go to, and the count of 0 shows that no other row took it.
  visu->FieldByName("C2_CODE")->SetAsString(TDataModule_Load_Calculation::CodeEnd2);
  visu->FieldByName("C2_SHORT_NAME")->SetAsString("changed");
  visu->Post();
  EXPECT_EQ(pending("SELECT COUNT(*) FROM LOAD_CALCULATION_2 WHERE C2_SHORT_NAME = 'changed'").toInt(), 0);

  // Inserting a row switches the grid menu off until the row is finished, by Cancel or by Post;
  // both ways out are checked.
  visu->Append();
  EXPECT_FALSE(popup);
  visu->FieldByName("C1_CODE")->SetAsString("WALL");
  // The code WALL matches a stored group, so writing through at this point would rename it to
  // "typed".
  visu->FieldByName("C1_SHORT_NAME")->SetAsString("typed");
  EXPECT_EQ(pending("SELECT C1_SHORT_NAME FROM LOAD_CALCULATION_1 WHERE C1_CODE = 'WALL'").toString(), "Walls");
  visu->Cancel();
  EXPECT_TRUE(popup);
  visu->Append();
  EXPECT_FALSE(popup);
  visu->FieldByName("C1_CODE")->SetAsString("NEW");
  visu->Post();
  EXPECT_TRUE(popup);
}
