// The drawing rows of a grouping on a fresh user database: a new drawing's defaults, the
// equipment-list mark, and the delete cascade with its single transaction.
#include <gtest/gtest.h>

#include <memory>

#include "app/uDataModule_Reference.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"
#include "tests/support/AppDbFixture.h"

namespace qvtest {
namespace {

// Drives TDatamodule_Drawing against a database file and checks each step twice over: in the
// stored rows, through committed() and count(), and in the module's open query, through field().
// SetUp fills the user database, connects both databases, builds the reference module and replaces
// the DrawingServices callbacks with lambdas that read groupId and ouCode and collect messages in
// errors. A test therefore steers the next NewDrawing by assigning those members, and an empty
// errors list means nothing was reported. TearDown takes things apart in the reverse direction.
class DrawingRowsTest : public AppDbTest {
 protected:
  void SetUp() override {
    AppDbTest::SetUp();
    refPath = CreateReferenceDatabase();
    userPath = CreateUserDatabase();
    // A fatal assertion inside a helper ends only that helper, so this line is what stops SetUp
    // when one of the databases could not be created.
    ASSERT_FALSE(HasFailure());
    // Rows go in parent first, from user down to indoor unit line. GROUPS carries no selection
    // key: grouping 1 belongs to selection 1 through its indoor unit line, whose room names the
    // selection. Grouping 2 has neither a line nor an outdoor unit code.
    Exec(userPath,
         {"INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Tester', 1)",
          "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower block')",
          "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL) VALUES (1, 1, 'A', 'First')",
          "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (1, 1, 2)",
          "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (1, 'West wing', 'VRO-8KVL2', 1)",
          "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_SORT_ORDER) VALUES (2, 'East wing', 2)",
          "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 1)",
          "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID) VALUES (1, 1, 1)"});
    Connect(dm->IBDatabase_Reference, refPath);
    Connect(dm->IBDatabase_User, userPath);
    // Built after the connections are open, because the tests find outdoor units in its memory
    // table without loading anything themselves.
    reference = std::make_unique<TDataModule_Reference>(nullptr, true);
    DataModule_Reference = reference.get();
    // DrawingServices() is one shared object and the lambdas below capture this fixture. Without
    // the copy put back in TearDown they would outlive it and read a destroyed object. One test
    // also takes the default callbacks from this copy.
    saved = DrawingServices();
    DrawingServices().CurrentGroupId = [this] { return groupId; };
    DrawingServices().CurrentOutdoorUnitCode = [this] { return ouCode; };
    DrawingServices().ShowError = [this](const QString& t) { errors << t; };
    drawing = std::make_unique<TDatamodule_Drawing>();
    Datamodule_Drawing = drawing.get();
    drawing->OpenDrawings(1);
  }
  void TearDown() override {
    // The drawing module goes first, while its callbacks and the reference module still exist.
    drawing.reset();
    DrawingServices() = saved;
    reference.reset();
    DataModule_Reference = nullptr;
    AppDbTest::TearDown();
  }
  QVariant committed(const QString& sql) const { return Committed(userPath, sql); }
  // Also used to read single integer columns. A null converts to 0, so an expected 0 covers an
  // empty column too.
  int count(const QString& sql) const { return committed(sql).toInt(); }
  TField* field(const char* name) const { return drawing->IBQ_Drawing->FieldByName(QString::fromLatin1(name)); }
  // Changes the outdoor unit's row in the reference module's memory table. An assertion failing
  // here leaves this helper but not the calling test.
  void setDiameterMode(const QVariant& mode) {
    TMemTable* units = reference->kbmMemTable_Outdoor_Unit;
    ASSERT_TRUE(units->Locate(QStringLiteral("OU_CODE"), QStringLiteral("VRO-8KVL2")));
    units->Edit();
    units->FieldByName(QStringLiteral("OU_DIAMETER_SELECTION"))->SetValue(mode);
    units->Post();
  }

  QString refPath, userPath;
  std::unique_ptr<TDataModule_Reference> reference;
  std::unique_ptr<TDatamodule_Drawing> drawing;
  TDrawingServices saved;
  QStringList errors;
  // Read through this at the moment of the callback, so an assignment in a test counts from the
  // next call on.
  int groupId = 1;
  QString ouCode = QStringLiteral("VRO-8KVL2");
};

TEST_F(DrawingRowsTest, NewDrawingStoresItsDefaultsAndOnlyTheFirstFeedsTheLists) {
  // Fixes the unit setting, so that the expected DR_DISPLAY_UNIT below, the third number of the
  // joined string, is 0.
  manager->DisplayUnit = 0;
  // The second argument comes back as DR_USE_COLLECTOR: 1 for this drawing, 0 for the next.
  drawing->NewDrawing(1, 1);
  drawing->NewDrawing(1, 0);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  ASSERT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 1"), 2);
  EXPECT_EQ(committed("SELECT DR_QUANTITATIVE FROM DRAWING WHERE DR_SHORT_NAME = 'DRAWING 1'").toInt(), 1);
  EXPECT_EQ(committed("SELECT DR_QUANTITATIVE FROM DRAWING WHERE DR_SHORT_NAME = 'DRAWING 2'").toInt(), 0);
  EXPECT_EQ(committed("SELECT DR_USE_COLLECTOR FROM DRAWING WHERE DR_SHORT_NAME = 'DRAWING 1'").toInt(), 1);
  EXPECT_EQ(committed("SELECT DR_USE_COLLECTOR FROM DRAWING WHERE DR_SHORT_NAME = 'DRAWING 2'").toInt(), 0);
  // One joined string checks eight columns at once. In SQL a null operand makes the whole
  // concatenation null, so a default that was never stored fails the comparison as well.
  EXPECT_EQ(committed("SELECT DR_TYPE || '/' || DR_DEFAULT_PIPING_NB_BRANCH || '/' || DR_DISPLAY_UNIT || '/' || "
                      "DR_USE_LOKRING || '/' || DR_CONNECTOR_TYPE || '/' || DR_OU_FLARE || '/' || DR_IU_FLARE || '/' "
                      "|| DR_REPLACE_INCH FROM DRAWING WHERE DR_SHORT_NAME = 'DRAWING 2'")
                .toString(),
            "1/1/0/0/0/1/1/1");
  // The new row stays current.
  EXPECT_EQ(field("DR_SHORT_NAME")->AsString(), "DRAWING 2");
}

TEST_F(DrawingRowsTest, NamesFollowTheCountAndNeedNotBeUnique) {
  drawing->NewDrawing(1, 0);
  drawing->NewDrawing(1, 0);
  // Creation leaves the newest row current, so the test must step back to delete DRAWING 1 and not
  // DRAWING 2.
  drawing->IBQ_Drawing->First();
  drawing->DeleteDrawing();
  // One drawing is left, so the new one is numbered 1 + 1 = 2, the name the remaining drawing
  // already has. Numbering by gaps would give DRAWING 1 and a count of 1 below.
  drawing->NewDrawing(1, 0);
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE DR_SHORT_NAME = 'DRAWING 2'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING"), 2);
}

// The unit's mode decides both the stored value and whether the user may change it. Mode 0 stores
// 1 and mode 1 stores 0, both locked; mode 2 stores 0 and stays editable; mode 3 stores nothing
// and is locked.
TEST_F(DrawingRowsTest, ConstantDiameterFollowsTheOutdoorUnit) {
  struct Case {
    QVariant mode;
    bool unitKnown;
    QVariant stored;  // null: left empty
    bool readOnly;
  };
  // The last case keeps mode 0, which gives a locked 1 for a known unit. Getting an editable 0
  // shows that the failed lookup decides, not the mode left in the table.
  const Case cases[] = {
      {0, true, 1, true}, {1, true, 0, true}, {2, true, 0, false}, {3, true, QVariant(), true}, {0, false, 0, false}};
  for (const Case& c : cases) {
    setDiameterMode(c.mode);
    ouCode = c.unitKnown ? QStringLiteral("VRO-8KVL2") : QStringLiteral("NO-SUCH-UNIT");
    drawing->NewDrawing(1, 0);
    // Drawings pile up over the cases, so the stored value is read by the id of the row just
    // created.
    const int id = field("DR_ID")->AsInteger();
    const QVariant stored = committed(QStringLiteral("SELECT DR_CONSTANT_DIAMETER FROM DRAWING WHERE DR_ID = %1").arg(id));
    const std::string where = "mode " + c.mode.toString().toStdString() + (c.unitKnown ? "" : " (unit missing)");
    // Null and 0 both convert to 0, so whether a value exists is compared before the number.
    EXPECT_EQ(stored.isValid(), c.stored.isValid()) << where;
    if (c.stored.isValid()) {
      EXPECT_EQ(stored.toInt(), c.stored.toInt()) << where;
    }
    // The lock belongs to the field, not to the row, and the cases share one query. Mode 2 follows
    // two locked cases, so this also checks that a lock is released.
    EXPECT_EQ(field("DR_CONSTANT_DIAMETER")->ReadOnly(), c.readOnly) << where;
  }
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DrawingRowsTest, MarkingADrawingForTheListsClearsTheOthersOnly) {
  // The first drawing of a grouping starts marked, so grouping 1 begins with the marks 1 and 0.
  drawing->NewDrawing(1, 0);
  drawing->NewDrawing(1, 0);
  // Both are switched: groupId answers the callback for the new row's grouping, OpenDrawings
  // chooses the rows the query shows.
  groupId = 2;
  drawing->OpenDrawings(2);
  drawing->NewDrawing(1, 0);  // another grouping's equipment-list drawing
  drawing->OpenDrawings(1);
  ASSERT_TRUE(drawing->IBQ_Drawing->Locate(QStringLiteral("DR_SHORT_NAME"), QStringLiteral("DRAWING 2")));
  drawing->IBQ_Drawing->Edit();
  // Setting the value is the whole action. The test makes no Post of its own and relies on the
  // field's change handler to clear DRAWING 1.
  field("DR_QUANTITATIVE")->SetValue(1);
  // The handler posted and reopened the query on the same row; the page's save commits.
  EXPECT_EQ(field("DR_SHORT_NAME")->AsString(), "DRAWING 2");
  // CommitRetaining makes the rows visible to count() and keeps the transaction context, so the
  // query stays open for the second half.
  DataModule_Main->IBTransaction_User->CommitRetaining();
  EXPECT_EQ(count("SELECT DR_QUANTITATIVE FROM DRAWING WHERE GR_ID = 1 AND DR_SHORT_NAME = 'DRAWING 1'"), 0);
  EXPECT_EQ(count("SELECT DR_QUANTITATIVE FROM DRAWING WHERE GR_ID = 1 AND DR_SHORT_NAME = 'DRAWING 2'"), 1);
  EXPECT_EQ(count("SELECT DR_QUANTITATIVE FROM DRAWING WHERE GR_ID = 2"), 1);

  // Clearing the mark clears nothing elsewhere.
  drawing->IBQ_Drawing->Edit();
  // Grouping 1 may end with no marked drawing at all: the marks add up to 0 + 0, and DRAWING 1
  // does not get its mark back.
  field("DR_QUANTITATIVE")->SetValue(0);
  DataModule_Main->IBTransaction_User->CommitRetaining();
  EXPECT_EQ(count("SELECT SUM(DR_QUANTITATIVE) FROM DRAWING WHERE GR_ID = 1"), 0);
  EXPECT_EQ(count("SELECT SUM(DR_QUANTITATIVE) FROM DRAWING WHERE GR_ID = 2"), 1);
}

TEST_F(DrawingRowsTest, ByDefaultTheGroupingIsTheSelectionModulesCurrentOne) {
  // ShowError stays replaced, so messages still land in errors while the other two callbacks are
  // the defaults.
  DrawingServices().CurrentGroupId = saved.CurrentGroupId;
  DrawingServices().CurrentOutdoorUnitCode = saved.CurrentOutdoorUnitCode;
  drawing->NewDrawing(1, 0);  // no grouping open: refused by the database, reported
  EXPECT_EQ(errors.size(), 1);
  auto selection = std::make_unique<TDataModule_Selection>();
  DataModule_Selection = selection.get();
  // The revision must be set before the query opens; revision 1 leads to selection 1 and from
  // there to grouping 1.
  selection->IBQ_Selection->ParamByName(QStringLiteral("RE_ID")).SetAsInteger(1);
  selection->IBQ_Selection->Open();
  selection->IBQ_Groups->Open();
  setDiameterMode(0);
  drawing->NewDrawing(1, 0);
  EXPECT_EQ(errors.size(), 1);
  // The refused attempt left no row, so this reads a single drawing. The first 1 is the grouping,
  // the second the diameter for mode 0, which needs the right outdoor unit code; together they
  // prove both default callbacks.
  EXPECT_EQ(committed("SELECT GR_ID || '/' || DR_CONSTANT_DIAMETER FROM DRAWING").toString(), "1/1");
  // The default callbacks depend on the selection module, so the drawing module is destroyed
  // before it. The reset in TearDown then finds an empty pointer and does nothing.
  drawing.reset();
  selection.reset();
  DataModule_Selection = nullptr;
}

// Adds two drawings with dependent rows in three tables, so that a delete can be checked for what
// it removes and for what it must leave.
class DrawingCascadeTest : public DrawingRowsTest {
 protected:
  // Drawing 1 with items 10 (root) and 11 (child of 10), a switch row on 11 and a piece
  // list row; drawing 2 with item 20 and its own rows, which must survive.
  void fill(bool withSwitches) {
    // The SQL below names the drawings as 1 and 2, so the id generator has to stand at 0 when this
    // runs.
    drawing->NewDrawing(1, 0);
    drawing->NewDrawing(1, 0);
    QStringList sql = {
        "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE) VALUES (10, 1, 5)",
        "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_PARENT, DI_TYPE) VALUES (11, 1, 10, 6)",
        "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE) VALUES (20, 2, 5)",
        "INSERT INTO LOKRING_RECAP (LR_ID, DI_ID, DR_ID) VALUES (1, 11, 1)",
        "INSERT INTO LOKRING_RECAP (LR_ID, DI_ID, DR_ID) VALUES (2, 20, 2)",
        "INSERT INTO DIP_SWITCH (DI_ID, DW_CODE) VALUES (20, 'SW2')"};
    // Item 20 has its switch row either way, so the table is not empty even when drawing 1 has no
    // switches.
    if (withSwitches) sql << "INSERT INTO DIP_SWITCH (DI_ID, DW_CODE) VALUES (11, 'SW1')";
    Exec(userPath, sql);
    ASSERT_EQ(count("SELECT MIN(DR_ID) FROM DRAWING"), 1);
    // NewDrawing left drawing 2 current, and DeleteDrawing works on the current row.
    drawing->OpenDrawings(1);
    ASSERT_TRUE(drawing->IBQ_Drawing->Locate(QStringLiteral("DR_ID"), 1));
  }
  void expectDrawingTwoIntact() {
    EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE DR_ID = 2"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 2"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOKRING_RECAP WHERE DR_ID = 2"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DIP_SWITCH WHERE DI_ID = 20"), 1);
  }
};

// The second pass shows that a drawing without switch rows is deleted just as quietly.
TEST_F(DrawingCascadeTest, DeleteRemovesEverythingThatHangsOffTheDrawing) {
  for (const bool withSwitches : {true, false}) {
    SCOPED_TRACE(withSwitches ? "with switch settings" : "without switch settings");
    // Children go before their parents, and the parent links among items are cleared first because
    // item 11 points at item 10. The generator returns to 0 so that fill() gets the ids 1 and 2
    // again.
    Exec(userPath, {"DELETE FROM DIP_SWITCH", "DELETE FROM LOKRING_RECAP", "UPDATE DRAWING_ITEMS SET DI_PARENT = NULL",
                    "DELETE FROM DRAWING_ITEMS", "DELETE FROM DRAWING", "SET GENERATOR DRAWING_ID TO 0"});
    drawing->OpenDrawings(1);
    fill(withSwitches);
    drawing->DeleteDrawing();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE DR_ID = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOKRING_RECAP WHERE DR_ID = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DIP_SWITCH WHERE DI_ID = 11"), 0);
    expectDrawingTwoIntact();
    // The test does not reopen the query: the module itself must have dropped the deleted row from
    // view.
    EXPECT_EQ(drawing->IBQ_Drawing->RecordCount(), 1);
  }
}

TEST_F(DrawingCascadeTest, AFailedStepRollsTheWholeCascadeBack) {
  fill(true);
  // The items cannot go: a rule of the database refuses it after the earlier steps ran.
  Exec(userPath, {"CREATE EXCEPTION E_KEEP 'item kept'",
                  "CREATE TRIGGER T_KEEP FOR DRAWING_ITEMS BEFORE DELETE AS BEGIN EXCEPTION E_KEEP; END"});
  // The trigger raises on the first item to be deleted, so the delete fails with the cascade
  // partly done.
  drawing->DeleteDrawing();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], "An error occurred when deleting the drawing. Operation aborted.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE DR_ID = 1"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DIP_SWITCH WHERE DI_ID = 11"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM LOKRING_RECAP WHERE DR_ID = 1"), 1);
  // Had the link been cleared for the delete and left so, count() would read the null as 0 instead
  // of 10.
  EXPECT_EQ(count("SELECT DI_PARENT FROM DRAWING_ITEMS WHERE DI_ID = 11"), 10);
  expectDrawingTwoIntact();
  // The query still shows the drawing, current.
  EXPECT_EQ(field("DR_ID")->AsInteger(), 1);
  EXPECT_EQ(drawing->IBQ_Drawing->RecordCount(), 2);
}

TEST_F(DrawingRowsTest, AFailedCreationRollsBackAndTellsTheUser) {
  groupId = 999;  // no such grouping: the key constraint refuses the row
  drawing->NewDrawing(1, 0);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], "An error occurred when creating the drawing. Operation aborted.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING"), 0);
  // The refused row must not stay behind as a pending insert, or the next action on the query
  // would meet it again.
  EXPECT_EQ(drawing->IBQ_Drawing->State(), dsBrowse);
}

}  // namespace
}  // namespace qvtest
