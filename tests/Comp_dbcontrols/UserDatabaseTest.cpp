// The revisions of a project on a fresh user database, shown as cards with their label, date
// and description; edits made in the cards are written back through the query's statements.
#include <QScrollBar>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/DbHdrCtrlGrid.h"
#include "app/uQ.h"
#include "tests/support/AppDbFixture.h"
#include "tests/support/WindowActivation.h"

#include <QTest>

namespace {

// The same five columns the query below selects; keep the two lists in step, because the update
// statements are built from this one.
const QStringList kRevisionColumns = {"RE_ID", "PR_ID", "RE_SHORT_LABEL", "RE_DATE", "RE_DESCRIPTION"};

// Puts three revisions of one project on screen, one card each. Rows flow from the query through
// the data source to the grid, which hands that source to its controls; edits go back through the
// update object.
class RevisionCardsTest : public qvtest::AppDbTest {
 protected:
  void SetUp() override {
    AppDbTest::SetUp();
    path = CreateUserDatabase();
    // A fatal assertion inside a helper only returns from that helper, so setup has to stop here
    // itself.
    ASSERT_FALSE(HasFailure());
    // Parents go in before the rows that refer to them. The three revisions cover an ordinary
    // date, a NULL and 31 December 1899.
    Exec(path, {"INSERT INTO USERS (US_ID, US_NAME) VALUES (1, 'Dupont')",
                "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL) VALUES (1, 1, 'Tower')",
                "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE, RE_DESCRIPTION) VALUES (1, 1, 'A', '2026-01-15', 'first')",
                "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE, RE_DESCRIPTION) VALUES (2, 1, 'B', NULL, NULL)",
                "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE, RE_DESCRIPTION) VALUES (3, 1, 'C', '1899-12-31', 'third')"});
    Connect(dm->IBDatabase_User, path);
    query = std::make_unique<TQ_User>();
    query->SQL().SetText("SELECT RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE, RE_DESCRIPTION FROM REVISION WHERE PR_ID = :PR_ID ORDER BY RE_ID");
    // RE_ID is the key that finds the row to write.
    update.SetTableStatements("REVISION", kRevisionColumns, {"RE_ID"});
    query->SetUpdateObject(&update);
    query->ParamByName("PR_ID").SetAsInteger(1);
    query->Open();
    source.SetDataSet(query.get());

    form = std::make_unique<QWidget>();
    form->resize(420, 330);
    grid = new TDbHdrCtrlGrid(form.get());
    grid->setGeometry(10, 10, 400, 310);
    grid->SetBorderSingle(false);
    // 310 / 100 gives three whole panels, so all three revisions are visible without scrolling.
    grid->SetPanelHeight(100);
    grid->SetPanelBorder(gbRaised);
    grid->SetAllowInsert(false);
    // The controls get a field but no data source of their own: the grid supplies its source to
    // them.
    label = new TAA_DBEdit;
    label->setGeometry(8, 8, 120, 24);
    label->SetDataField("RE_SHORT_LABEL");
    grid->InsertControl(label);
    date = new TAA_DBDateTimePicker;
    date->setGeometry(140, 8, 140, 24);
    date->SetDataField("RE_DATE");
    // Day 0 is 30 December 1899, so 1.0 is the date stored in the third revision.
    date->SetNullValue(1.0);
    date->SetAllowClear(false);
    grid->InsertControl(date);
    memo = new TAA_DBMemo;
    memo->setGeometry(8, 40, 270, 50);
    memo->SetDataField("RE_DESCRIPTION");
    memo->SetMaxLength(500);
    grid->InsertControl(memo);
    grid->SetDataSource(&source);
    ASSERT_TRUE(qvtest::ShowActive(form.get()));
  }
  void TearDown() override {
    // The controls go first, while the source and query they use still exist. The query goes
    // before the update object it points to, which is a member declared after it and would
    // otherwise be destroyed earlier.
    form.reset();
    source.SetDataSet(nullptr);
    query.reset();
    AppDbTest::TearDown();
  }

  QString path;
  std::unique_ptr<TQ_User> query;
  TIBUpdateSQL update;
  TDataSource source;
  std::unique_ptr<QWidget> form;
  TDbHdrCtrlGrid* grid = nullptr;
  TAA_DBEdit* label = nullptr;
  TAA_DBDateTimePicker* date = nullptr;
  TAA_DBMemo* memo = nullptr;
};

TEST_F(RevisionCardsTest, CardsShowTheRowsAndWriteTheEditsBack) {
  EXPECT_EQ(grid->RecordCount(), 3);
  EXPECT_EQ(label->text(), "A");
  EXPECT_EQ(date->date(), QDate(2026, 1, 15));
  const QString dir = qEnvironmentVariable("QV_TEST_PICTURES");
  if (!dir.isEmpty()) grid->grab().save(dir + "/revision-cards.png");

  // A null date and 31 December 1899 (the null value 1.0) both look empty.
  query->Next();
  EXPECT_TRUE(date->ShowsNull());
  query->Next();
  EXPECT_TRUE(date->ShowsNull());
  query->First();

  // Edit the first card's label and description, then click the second card.
  QTest::mouseClick(label, Qt::LeftButton);
  // The click leaves the caret where it landed; End makes the result "A1".
  QTest::keyClick(label, Qt::Key_End);
  QTest::keyClicks(label, "1");
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_End);
  QTest::keyClicks(memo, " draft");
  // The controls end at x = 280, so 290 hits the bare card. Changing the record is what posts the
  // first card's edits.
  QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(290, grid->SlotRect(1).top() + 50));
  EXPECT_EQ(query->RecNo(), 2);
  EXPECT_EQ(label->text(), "B");
  // The posted edits belong to this transaction, so it is committed before the rows are read back.
  dm->IBTransaction_User->Commit();
  EXPECT_EQ(Committed(path, "SELECT RE_SHORT_LABEL FROM REVISION WHERE RE_ID = 1").toString(), "A1");
  EXPECT_EQ(Committed(path, "SELECT RE_DESCRIPTION FROM REVISION WHERE RE_ID = 1").toString(), "first draft");
  // This record became current and its picker showed empty; the column must still be NULL, not the
  // picker's null value.
  EXPECT_FALSE(Committed(path, "SELECT RE_DATE FROM REVISION WHERE RE_ID = 2").isValid());  // never touched
}

// A lookup combo box whose list query is closed while its connection is open opens it once the
// form is built.
TEST_F(RevisionCardsTest, ComboOpensItsClosedListQuery) {
  TQ_User users;
  users.SQL().SetText("SELECT US_ID, US_NAME FROM USERS ORDER BY US_NAME");
  TDataSource usersSource;
  usersSource.SetDataSet(&users);
  TAA_DBLookupComboBox box(form.get());
  box.SetListSource(&usersSource);
  box.SetKeyField("US_ID");
  box.SetListField("US_NAME");
  // The key is set while the list is closed, so the name can only be found after the list opens.
  box.SetKeyValue(1);
  EXPECT_FALSE(box.ListActive());
  // Called by hand because the box is built in code; it opens the list, where key 1 gives
  // "Dupont".
  box.Loaded();
  EXPECT_TRUE(users.Active());
  EXPECT_EQ(box.Text(), "Dupont");
  box.SetListSource(nullptr);
}

}  // namespace
