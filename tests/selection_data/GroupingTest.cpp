// Groupings of lines and the cascades that undo them, on a fresh user database holding two
// projects: each cascade removes exactly its own rows, one failing statement leaves both
// projects as they were, and the in-memory filters and combination matches as tables of cases.
#include <gtest/gtest.h>

#include <QLocale>
#include <QScopeGuard>

#include <functional>

#include "app/uTextOr.h"
#include "drawings/core/uDrawingItemsOfLine.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "selection/uSelection_Sql.h"
#include "selection/uSelection_Exceptions.h"
#include "tests/selection_data/SelectionFixture.h"
#include "tests/support/ConnectionRecordCount.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ShippedLanguages.h"

namespace qvtest {
namespace {

// Tests act through the modules (sel, dm) and judge the outcome by reading the user database on
// its own through committed(), rows() and snapshot(). A cascade is therefore measured by what it
// stored, not by what the datasets on screen show, unless a test asks a dataset directly.
class GroupingTest : public SelectionTest {
 protected:
  void SetUp() override {
    // The modules are created on the filled database, which is filled once per process.
    createModules = false;
    SelectionTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // looked for here. Without this check the filling would run on a half-prepared database and
    // report errors that hide the first one.
    ASSERT_FALSE(HasFailure());
    FillOnce(userPath, QStringLiteral("GroupingTest"), [this] { fillGroupings(); });
    ASSERT_FALSE(HasFailure());
    CreateModules();
  }
  void fillGroupings() {
    // Ids follow their owners: drawing 10 of grouping 1 holds items 100 and 101, drawing 20 of
    // grouping 2 holds item 200, drawing 90 of grouping 9 holds item 900 and drawing 70 of
    // grouping 7 holds item 700. Parents are inserted before the rows that carry their ids. Tests
    // rely on the totals of four groupings and four drawings, so a row added here means revisiting
    // those counts.
    Exec(userPath,
         {// The refusing trigger of the fixture stands aside; tests add their own faults.
          "DROP TRIGGER T_REFUSE",
          // Loading leaves the rooms as they are.
          "DELETE FROM ROOM WHERE RO_ID = 3", "UPDATE ROOM SET RO_NUMBER_OF_IU = 1 WHERE RO_ID = 2",
          "UPDATE GROUPS SET GR_CALCULATED = 1, GR_OU_CORR_HEATING_CAPACITY = 25, GR_OU_CORR_COOLING_CAPACITY = 22.4, "
          "GR_OU_AVAILABLE_HP = 1.5 WHERE GR_ID = 1",
          "UPDATE INDOOR_UNIT_SELECTION SET IS_IU_CORR_HEATING_CAPACITY = 3.5, IS_IU_CORR_COOLING_CAPACITY = 3.1, "
          "IS_RC_CODE = 'RC-1', IS_RCS_GROUP = 1, IS_SS_CODE = 2 WHERE IS_ID IN (11, 12, 41)",
          "UPDATE ROOM SET RO_SHORT_NAME = 'O''Brien''s office' WHERE RO_ID = 1",
          "UPDATE REVISION SET RE_CS_CODE = 'CS1', RE_NUMBER_OF_CSS = 2 WHERE RE_ID = 1",
          // Drawings of groupings 1 and 2: an outdoor unit with an indoor unit under it.
          "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE) VALUES (10, 1, 1)",
          "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE) VALUES (20, 2, 1)",
          "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE, DI_REFERENCE, DI_DESCRIPTION) VALUES "
          "(100, 10, 5, 'VRO-8KVL2', 'VRO-8 KVL2', 'West')",
          "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_PARENT, DI_TYPE, IS_ID, DI_DATAS, DI_DATAS2) VALUES "
          "(101, 10, 100, 6, 11, 'IP(4)OP(2)LABELS(old~5~-3~1)', 'RCSGRP(9~X)')",
          "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE) VALUES (200, 20, 5)",
          "INSERT INTO DIP_SWITCH (DI_ID, DW_CODE) VALUES (100, 'SW1')",
          "INSERT INTO DIP_SWITCH (DI_ID, DW_CODE) VALUES (101, 'SW2')",
          "INSERT INTO DIP_SWITCH (DI_ID, DW_CODE) VALUES (200, 'SW3')",
          "INSERT INTO LOKRING_RECAP (LR_ID, DI_ID, DR_ID) VALUES (1, 101, 10)",
          // A second project, another user's, with a calculated grouping and its drawing.
          "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (2, 1, 'P2', 'Harbour')",
          "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_LONG_LABEL, RE_CS_CODE) VALUES (2, 2, 'A', 'One', "
          "'CS2')",
          "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (2, 2, 2)",
          "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_CALCULATED, GR_OU_AVAILABLE_HP) VALUES (9, "
          "'Quay', 'VRO-8KVL2', 1, 2.5)",
          "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (9, 2, 'O''Neil''s room', 1)",
          "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (8, 2, 'Empty', 0)",
          "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
          "IS_IU_CORR_HEATING_CAPACITY, IS_RC_CODE) VALUES (91, 9, 9, 'VRF2PKVL', 'QJX-1.0KVL3', 3.3, 'RC-1')",
          "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE) VALUES (90, 9, 1)",
          "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, IS_ID, DI_DESCRIPTION) VALUES (900, 90, 6, 91, "
          "'O''Neil''s room')",
          "INSERT INTO DIP_SWITCH (DI_ID, DW_CODE) VALUES (900, 'SW9')",
          "INSERT INTO LOKRING_RECAP (LR_ID, DI_ID, DR_ID) VALUES (9, 900, 90)",
          // A grouping of nobody's lines, with a drawing.
          "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME) VALUES (7, 'Orphan')",
          "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE) VALUES (70, 7, 1)",
          "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE) VALUES (700, 70, 5)"});
  }

  // Every row of a statement, one line per row.
  QString rows(const QString& sql) const {
    CommittedReader reader(userPath);
    return rows(reader, sql);
  }
  // Takes the reader from the caller, so that several statements can share one view of the data;
  // the overload above opens a reader for a single statement.
  static QString rows(CommittedReader& reader, const QString& sql) {
    QStringList out;
    for (const QVariantList& row : reader.Rows(sql)) {
      QStringList values;
      // NULL is written as a word, because an empty string would otherwise look the same. A
      // cascade that stored '' in place of NULL, or the reverse, then changes the text.
      for (const QVariant& v : row) values << (v.isNull() || !v.isValid() ? QStringLiteral("null") : v.toString());
      out << values.join('|');
    }
    return out.join('\n');
  }

  // What the cascades may touch, for one project's selection, or the whole database.
  QString snapshot(const QString& selectionCondition = QStringLiteral("SE_ID > 0")) const {
    // The condition is put directly behind "R." here and used bare on ROOM further down, so it
    // must be one comparison that starts with a column of ROOM: "SE_ID = 2" becomes "R.SE_ID = 2".
    // The prefix is needed for RO_ID, which both joined tables have. In a compound condition only
    // the first column would be qualified.
    const QString lines =
        QStringLiteral("SELECT L.IS_ID FROM INDOOR_UNIT_SELECTION L JOIN ROOM R ON R.RO_ID = L.RO_ID WHERE R.") +
        selectionCondition;
    // Groupings are reached through their lines, and drawings, items and switches through those
    // groupings. A line that loses its GR_ID thus takes its grouping out of the text, which shows
    // up as a difference. A grouping without lines, such as 7, does not appear, so tests count its
    // rows separately.
    const QString groups = QStringLiteral("SELECT L.GR_ID FROM INDOOR_UNIT_SELECTION L JOIN ROOM R ON R.RO_ID = "
                                          "L.RO_ID WHERE R.") + selectionCondition;
    const QString drawings = QStringLiteral("SELECT DR_ID FROM DRAWING WHERE GR_ID IN (%1)").arg(groups);
    const QString items = QStringLiteral("SELECT DI_ID FROM DRAWING_ITEMS WHERE DR_ID IN (%1)").arg(drawings);
    // Eight reads of one moment: one connection, one transaction.
    CommittedReader reader(userPath);
    // Sections are joined by a "#" line in a fixed order: 0 lines, 1 groupings, 2 drawings, 3
    // items, 4 switches, 5 LOKRING_RECAP, 6 rooms, 7 revisions. Callers pick sections by these
    // positions, so a new one belongs at the end. Each statement has an ORDER BY, since two equal
    // states must give equal text.
    return rows(reader, QStringLiteral("SELECT * FROM INDOOR_UNIT_SELECTION WHERE IS_ID IN (%1) ORDER BY IS_ID").arg(lines)) +
           "\n#\n" + rows(reader, QStringLiteral("SELECT * FROM GROUPS WHERE GR_ID IN (%1) ORDER BY GR_ID").arg(groups)) +
           "\n#\n" + rows(reader, QStringLiteral("SELECT * FROM DRAWING WHERE DR_ID IN (%1) ORDER BY DR_ID").arg(drawings)) +
           "\n#\n" +
           rows(reader, QStringLiteral("SELECT DI_ID, DR_ID, DI_PARENT, DI_TYPE, DI_CODE, DI_REFERENCE, DI_DESCRIPTION, "
                               "DI_DATAS, DI_DATAS2 FROM DRAWING_ITEMS WHERE DI_ID IN (%1) ORDER BY DI_ID")
                    .arg(items)) +
           "\n#\n" + rows(reader, QStringLiteral("SELECT * FROM DIP_SWITCH WHERE DI_ID IN (%1) ORDER BY DI_ID").arg(items)) +
           "\n#\n" +
           rows(reader, QStringLiteral("SELECT * FROM LOKRING_RECAP WHERE DR_ID IN (%1) ORDER BY LR_ID").arg(drawings)) +
           "\n#\n" + rows(reader, QStringLiteral("SELECT * FROM ROOM WHERE ") + selectionCondition.mid(0) +
                          QStringLiteral(" ORDER BY RO_ID")) +
           "\n#\n" + rows(reader, QStringLiteral("SELECT RE_ID, RE_CS_CODE, RE_NUMBER_OF_CSS FROM REVISION ORDER BY RE_ID"));
  }
  // Beside the rows of selection 2 this holds the revisions of both projects, because the last
  // section has no condition. A test that expects revision 1 to change has to leave that section
  // out of its comparison.
  QString otherProject() const { return snapshot(QStringLiteral("SE_ID = 2")); }
  // A NULL converts to 0 here, so a result of 0 does not tell the two apart; isNull() answers that
  // question.
  int count(const QString& sql) const { return committed(sql).toInt(); }
  bool isNull(const QString& sql) const { return committed(sql).isNull(); }
};

// ---- reset kinds ----

struct ResetCase {
  const char* name;
  std::function<void(TDataModule_Selection*)> run;
  // What is expected on grouping 1: GR_ID of its lines becomes NULL, their corrected capacities
  // become NULL, their IS_RC_CODE and IS_SS_CODE become NULL, the grouping drops its calculated
  // mark and available horse power, and the grouping's own row goes. With deletesGroup set,
  // clearsGroupResult is not looked at, as no row is left to read.
  bool releasesLines, clearsResults, clearsControls, clearsGroupResult, deletesGroup;
};

// Joins the database fixture with the parameter, so that the TEST_P below can use snapshot() and
// sel together with its case.
class ResetKinds : public GroupingTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetKinds, ClearWhatTheKindUndoesAndKeepTheRest) {
  const ResetCase& c = GetParam();
  const QString before = otherProject();
  const QString groupTwo = snapshot(QStringLiteral("RO_ID = 2"));
  // No commit follows, so the cascade has to commit its own work for the checks below to see it.
  // The two snapshots are taken before this call and compared after it, which catches rows changed
  // outside grouping 1.
  c.run(sel.get());
  EXPECT_EQ(otherProject(), before);
  EXPECT_EQ(snapshot(QStringLiteral("RO_ID = 2")), groupTwo);

  EXPECT_EQ(isNull("SELECT GR_ID FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12"), c.releasesLines);
  EXPECT_EQ(isNull("SELECT IS_IU_CORR_HEATING_CAPACITY FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12"), c.clearsResults);
  EXPECT_EQ(isNull("SELECT IS_IU_CORR_COOLING_CAPACITY FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11"), c.clearsResults);
  EXPECT_EQ(isNull("SELECT IS_RC_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12"), c.clearsControls);
  EXPECT_EQ(isNull("SELECT IS_SS_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 41"), c.clearsControls);
  EXPECT_EQ(count("SELECT COUNT(*) FROM GROUPS WHERE GR_ID = 1"), c.deletesGroup ? 0 : 1);
  if (!c.deletesGroup) {
    EXPECT_EQ(count("SELECT GR_CALCULATED FROM GROUPS WHERE GR_ID = 1"), c.clearsGroupResult ? 0 : 1);
    EXPECT_EQ(isNull("SELECT GR_OU_AVAILABLE_HP FROM GROUPS WHERE GR_ID = 1"), c.clearsGroupResult);
  }
  // Every kind removes grouping 1's drawings with everything under them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 10"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DIP_SWITCH WHERE DI_ID IN (100, 101)"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM LOKRING_RECAP WHERE DR_ID = 10"), 0);
  // Line 21's grouping and drawing are another grouping's.
  EXPECT_EQ(count("SELECT COUNT(*) FROM DIP_SWITCH WHERE DI_ID = 200"), 1);
}

// ResetGroup and ResetGroupOfLine number their kinds differently: kind 1 of the first clears
// results and controls, while kind 1 of the second removes the drawings and leaves lines and
// grouping alone. LineKind0 releases the lines and deletes the grouping but keeps the corrected
// capacities. The last lambda turns the case name into the test's name, so names must be unique
// and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cascades, ResetKinds,
    ::testing::Values(
        ResetCase{"RoomKind0", [](TDataModule_Selection* s) { s->ResetGroup(0, 1, 0); }, true, true, true, true, true},
        ResetCase{"RoomKind1", [](TDataModule_Selection* s) { s->ResetGroup(1, 1, 0); }, false, true, true, true, false},
        ResetCase{"LineKind0", [](TDataModule_Selection* s) { s->ResetGroupOfLine(0, 1); }, true, false, true, true,
                  true},
        ResetCase{"LineKind1", [](TDataModule_Selection* s) { s->ResetGroupOfLine(1, 1); }, false, false, false, false,
                  false},
        ResetCase{"LineKind2", [](TDataModule_Selection* s) { s->ResetGroupOfLine(2, 1); }, false, true, true, true,
                  false},
        ResetCase{"ById", [](TDataModule_Selection* s) { s->ResetGroupById(1); }, false, true, true, true, false},
        ResetCase{"Delete", [](TDataModule_Selection* s) { s->DeleteGroup(1); }, true, true, true, true, true},
        ResetCase{"OfLines", [](TDataModule_Selection* s) { s->ResetGroupsOfLines(nullptr, 1); }, false, true, true,
                  true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The reset by id is followed by a new read of the groupings; the line's reset closes them first.
TEST_F(GroupingTest, ResetByIdLeavesTheGroupingQueriesOpen) {
  struct Case {
    const char* name;
    std::function<void(TDataModule_Selection*)> run;
    bool staysOpen;
  } cases[] = {
      {"ById", [](TDataModule_Selection* s) { s->ResetGroupById(1); }, true},
      {"LineKind2", [](TDataModule_Selection* s) { s->ResetGroupOfLine(2, 1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded anew in each round, because the case before has changed the grouping and may have
    // closed the queries.
    LoadSelection();
    // The look-up need not be open after loading. It is opened here so that both outcomes, staying
    // open and being closed, can be observed.
    if (!sel->IBQ_lkup_Groups->Active()) sel->IBQ_lkup_Groups->Open();
    ASSERT_TRUE(sel->IBQ_Groups->Active());
    c.run(sel.get());
    EXPECT_EQ(sel->IBQ_Groups->Active(), c.staysOpen);
    EXPECT_EQ(sel->IBQ_lkup_Groups->Active(), c.staysOpen);
    EXPECT_TRUE(isNull("SELECT GR_OU_AVAILABLE_HP FROM GROUPS WHERE GR_ID = 1"));
  }
}

// ---- one failing statement undoes the whole cascade ----

struct FaultCase {
  const char* name;
  // Complete DDL for one trigger that raises E_HALF_WAY. The test creates that exception first,
  // since the trigger's body names it.
  const char* trigger;  // the statement that fails
  std::function<void(TDataModule_Selection*)> run;
};

class FailedCascades : public GroupingTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FailedCascades, LeaveBothProjectsAsTheyWere) {
  const FaultCase& c = GetParam();
  Exec(userPath, {"CREATE EXCEPTION E_HALF_WAY 'refused half-way'", QString::fromLatin1(c.trigger)});
  const QString before = snapshot();
  // Any exception will do, as what counts is the state afterwards: the first snapshot shows that
  // nothing of the cascade has been committed.
  EXPECT_ANY_THROW(c.run(sel.get()));
  EXPECT_EQ(snapshot(), before);
  // A transaction may still be open after the failure. The count covers all four drawings,
  // including number 70, which the snapshot cannot reach because its grouping has no lines.
  EXPECT_FALSE(dm->IBTransaction_User->InTransaction() &&
               count("SELECT COUNT(*) FROM DRAWING") != 4);  // nothing half-done is committed later either
  // Commits on purpose whatever the failed cascade left pending. Deletes or updates that were
  // neither rolled back nor committed would become visible now, and the second snapshot would
  // differ.
  if (dm->IBTransaction_User->InTransaction()) dm->IBTransaction_User->Commit();
  EXPECT_EQ(snapshot(), before);
}

// The four triggers share the name T_HALF, so one test can install only one of them. This one
// stops a cascade at its first deleted drawing item.
const char* kItemsRefused =
    "CREATE TRIGGER T_HALF FOR DRAWING_ITEMS BEFORE DELETE AS BEGIN EXCEPTION E_HALF_WAY; END";
const char* kLinesRefused =
    "CREATE TRIGGER T_HALF FOR INDOOR_UNIT_SELECTION BEFORE UPDATE AS BEGIN IF (OLD.IS_ID = 41) THEN EXCEPTION "
    "E_HALF_WAY; END";
// Covers update and delete, because some cascades keep the grouping's row and clear it while
// others remove it.
const char* kGroupsRefused = "CREATE TRIGGER T_HALF FOR GROUPS BEFORE UPDATE OR DELETE AS BEGIN EXCEPTION E_HALF_WAY; END";
const char* kRevisionRefused = "CREATE TRIGGER T_HALF FOR REVISION BEFORE UPDATE AS BEGIN EXCEPTION E_HALF_WAY; END";

// Each cascade is stopped at a different table to vary how much work is already done. By the table
// of reset kinds above, RoomGroups and OfLinesGroups keep the grouping and meet kGroupsRefused on
// an update, while LineGroups and DeleteGroups remove it.
INSTANTIATE_TEST_SUITE_P(
    Cascades, FailedCascades,
    ::testing::Values(
        FaultCase{"RoomItems", kItemsRefused, [](TDataModule_Selection* s) { s->ResetGroup(0, 1, 0); }},
        FaultCase{"RoomLines", kLinesRefused, [](TDataModule_Selection* s) { s->ResetGroup(0, 1, 0); }},
        FaultCase{"RoomGroups", kGroupsRefused, [](TDataModule_Selection* s) { s->ResetGroup(1, 1, 0); }},
        FaultCase{"LineItems", kItemsRefused, [](TDataModule_Selection* s) { s->ResetGroupOfLine(2, 1); }},
        FaultCase{"LineGroups", kGroupsRefused, [](TDataModule_Selection* s) { s->ResetGroupOfLine(0, 1); }},
        FaultCase{"DeleteGroups", kGroupsRefused, [](TDataModule_Selection* s) { s->DeleteGroup(1); }},
        FaultCase{"OfLinesGroups", kGroupsRefused, [](TDataModule_Selection* s) { s->ResetGroupsOfLines(nullptr, 1); }},
        FaultCase{"TechnologyRevision", kRevisionRefused,
                  [](TDataModule_Selection* s) { s->ResetTechnologyGroups(1, 2, 1); }},
        FaultCase{"ModeRevision", kRevisionRefused,
                  [](TDataModule_Selection* s) {
                    // The modules have only just been created when run is called, so the case
                    // opens the query itself. The parameter is set before Open, as the query is
                    // executed with the value it has at that moment.
                    s->IBQ_Selection->ParamByName("RE_ID").SetAsInteger(1);
                    s->IBQ_Selection->Open();
                    s->ResetLinesOnModeChange(1);
                  }},
        FaultCase{"AssignLines", kGroupsRefused,
                  [](TDataModule_Selection* s) {
                    s->IBQ_Selection->ParamByName("RE_ID").SetAsInteger(1);
                    s->IBQ_Selection->Open();
                    s->LoadSelection(2);
                    s->AssignLinesToGroup(2, {"11"}, nullptr, true);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the cascades one by one ----

TEST_F(GroupingTest, TechnologyResetTakesOnlyThatLineOfTheSelection) {
  const QString before = otherProject();
  sel->ResetTechnologyGroups(1, 1, 1);  // the VRF lines of selection 1, mode 1
  // section() includes both ends, so 0 to 5 compares lines, groupings, drawings, items, switches
  // and LOKRING_RECAP. The revisions in section 7 must stay out: revision 1 is meant to lose its
  // controls, and it is listed in this snapshot too.
  EXPECT_EQ(otherProject().section("\n#\n", 0, 5), before.section("\n#\n", 0, 5));
  EXPECT_TRUE(isNull("SELECT GR_ID FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11"));
  EXPECT_TRUE(isNull("SELECT IS_IU_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11"));  // mode 1: the unit goes
  // The entered load stays although the unit chosen for it is gone, so the line can be selected
  // again from the same demand.
  EXPECT_EQ(committed("SELECT IS_HEAT_LOAD FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11").toDouble(), 3.2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM GROUPS WHERE GR_ID = 1"), 0);
  EXPECT_EQ(count("SELECT GR_ID FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 21"), 2);  // packaged line kept
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 2"), 1);
  // Groupings without lines go, the orphan of nobody's lines too; the revision loses its controls.
  EXPECT_EQ(count("SELECT COUNT(*) FROM GROUPS WHERE GR_ID = 7"), 0);
  EXPECT_TRUE(isNull("SELECT RE_CS_CODE FROM REVISION WHERE RE_ID = 1"));
  EXPECT_EQ(committed("SELECT RE_CS_CODE FROM REVISION WHERE RE_ID = 2").toString(), "CS2");
}

TEST_F(GroupingTest, OrphanGroupingsGoWithTheirDrawings) {
  const QString before = otherProject();
  EXPECT_TRUE(sel->DeleteOrphanGroups());
  // DeleteOrphanGroups leaves the commit to its caller. Without this line the reads below would
  // still find grouping 7.
  dm->IBTransaction_User->Commit();
  EXPECT_EQ(count("SELECT COUNT(*) FROM GROUPS WHERE GR_ID = 7"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DI_ID = 700"), 0);
  // Groupings 1, 2 and 9 remain, the ones that have lines.
  EXPECT_EQ(count("SELECT COUNT(*) FROM GROUPS"), 3);
  EXPECT_EQ(otherProject(), before);
}

TEST_F(GroupingTest, UnselectingKeepsTheDrawingsButNotTheirSwitchSettings) {
  LoadSelection();
  // UnselectCurrentGroup works from the current rows, so both cursors are placed first: the
  // groupings on 1 and the lines on 11, which belongs to it.
  ASSERT_TRUE(sel->IBQ_Groups->Locate("GR_ID", 1));
  goToLine(11);
  sel->UnselectCurrentGroup(9);
  // BatchUpdate silences confirmations, so it must be off again afterwards; left on, later resets
  // would go ahead without asking.
  EXPECT_FALSE(sel->BatchUpdate);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 10"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DIP_SWITCH WHERE DI_ID IN (100, 101)"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM LOKRING_RECAP WHERE DR_ID = 10"), 1);
  // Item 100 keeps its row and its place in the drawing but loses the code of the outdoor unit,
  // which is no longer chosen.
  EXPECT_TRUE(isNull("SELECT DI_CODE FROM DRAWING_ITEMS WHERE DI_ID = 100"));
  EXPECT_TRUE(isNull("SELECT IS_IU_CORR_HEATING_CAPACITY FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11"));
  EXPECT_EQ(count("SELECT GR_CALCULATED FROM GROUPS WHERE GR_ID = 1"), 0);
  // A VRF grouping loses its outdoor unit; the screen follows.
  EXPECT_TRUE(isNull("SELECT GR_OU_CODE FROM GROUPS WHERE GR_ID = 1"));
  // Both cursors must be back where the user left them once the data has been read again.
  EXPECT_EQ(sel->IBQ_Groups->FieldByName("GR_ID")->AsInteger(), 1);
  EXPECT_EQ(sel->MemT_Selection->FieldByName("IS_ID")->AsInteger(), 11);
}

TEST_F(GroupingTest, ClearingThePackagedResultKeepsItsOutdoorUnit) {
  // Gives grouping 2 an outdoor unit and a calculated mark, so that there is something to clear
  // and something to keep.
  Exec(userPath, {"UPDATE GROUPS SET GR_OU_CODE = 'RVO-40VUQ2', GR_CALCULATED = 1 WHERE GR_ID = 2"});
  LoadSelection();
  ASSERT_TRUE(sel->IBQ_Groups->Locate("GR_ID", 2));
  goToLine(21);
  sel->ClearGroupResult();
  EXPECT_EQ(sel->IBQ_Groups->FieldByName("GR_OU_CODE")->AsString(), "RVO-40VUQ2");
  EXPECT_EQ(sel->IBQ_Groups->FieldByName("GR_CALCULATED")->AsInteger(), 0);
}

TEST_F(GroupingTest, ConfirmationsDecideAndABatchAsksNothing) {
  int lastStep = 0;
  // Records the step only when it is forced. A call without force would show as -1, and 0 means
  // that no call was made.
  SelectionServices().SetLastUsedStep = [&](int step, bool force) { lastStep = force ? step : -1; };
  LoadSelection();
  goToLine(12);
  services.ConfirmAnswer = false;
  // Refusing the question has to stop everything: the drawing stays and no step is recorded.
  EXPECT_FALSE(sel->ConfirmReset(2, 2, 7, QString(), 1, 2, nullptr, 12, 1, 1));
  EXPECT_EQ(services.Confirmations.size(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 1"), 1);
  EXPECT_EQ(lastStep, 0);

  sel->BatchUpdate = true;
  // ConfirmAnswer is still false here, so success proves that the batch did not ask. The number of
  // confirmations staying at 1 says the same.
  EXPECT_TRUE(sel->ConfirmReset(2, 2, 7, QString(), 1, 2, nullptr, 12, 1, 1));
  sel->BatchUpdate = false;
  EXPECT_EQ(services.Confirmations.size(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 1"), 0);
  EXPECT_EQ(lastStep, 7);

  // A room's reset names the room, apostrophes and all, and reloads on the line.
  services.ConfirmAnswer = true;
  EXPECT_TRUE(sel->ConfirmReset(1, 0, 8, "ask", 1, 2, nullptr, 12, 0, 1));
  ASSERT_EQ(services.Confirmations.size(), 2);
  // The doubled apostrophe in the filling is SQL notation; the stored name has a single one, and
  // the message must show it that way.
  EXPECT_TRUE(services.Confirmations[1].startsWith("Room \"O'Brien's office\" ")) << services.Confirmations[1].toStdString();
  EXPECT_EQ(sel->MemT_Selection->FieldByName("IS_ID")->AsInteger(), 12);
  EXPECT_TRUE(sel->MemT_Selection->FieldByName("GR_ID")->IsNull());
  EXPECT_EQ(lastStep, 8);
}

TEST_F(GroupingTest, AResetOfARoomWithoutGroupingsChangesNoRow) {
  Exec(userPath, {"UPDATE INDOOR_UNIT_SELECTION SET GR_ID = NULL WHERE IS_ID = 21"});
  const QString before = snapshot();
  int lastStep = 0;
  SelectionServices().SetLastUsedStep = [&](int step, bool) { lastStep = step; };
  LoadSelection();
  // Having nothing to reset counts as success, and the step is still recorded, so the caller can
  // go on.
  EXPECT_TRUE(sel->ConfirmReset(1, 0, 7, QString(), 2, 2, nullptr, 0, 0, 1));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(lastStep, 7);
}

// ---- drawing items of a line ----

TEST_F(GroupingTest, DrawingItemsFollowTheLineWithApostrophesAsTheyAre) {
  InstallDrawingItemUpdates();
  LoadSelection();
  goToLine(11);
  sel->MemT_Selection->Edit();
  sel->MemT_Selection->FieldByName("RO_SHORT_NAME")->SetAsString("Maggie's 'den'");
  sel->MemT_Selection->Post();
  EXPECT_EQ(committed("SELECT DI_DESCRIPTION FROM DRAWING_ITEMS WHERE DI_ID = 101").toString(), "Maggie's 'den'");
  EXPECT_EQ(committed("SELECT DI_DESCRIPTION FROM DRAWING_ITEMS WHERE DI_ID = 900").toString(), "O'Neil's room");

  // Controls: the label is rebuilt, its place and the pipes stay.
  EXPECT_TRUE(sel->UpdateDrawingItemsOfLine(0, 11));
  // Makes the change readable from outside while the transaction's context, and with it the open
  // datasets, lives on.
  dm->IBTransaction_User->CommitRetaining();
  const QString datas = committed("SELECT DI_DATAS FROM DRAWING_ITEMS WHERE DI_ID = 101").toString();
  // The filling stored "IP(4)OP(2)LABELS(old~5~-3~1)". Only "old" is replaced by the new label
  // text; the pipes before it and "~5~-3~1" behind it have to come through unchanged.
  EXPECT_TRUE(datas.startsWith("IP(4)OP(2)LABELS(RCS:")) << datas.toStdString();
  EXPECT_TRUE(datas.endsWith(" /IR: /Timer: /RS: /DK:~5~-3~1)")) << datas.toStdString();
  // "RCSGRP(9~X)" is rewritten from the line itself, whose IS_RCS_GROUP is 1 and whose IS_RC_CODE
  // is "RC-1".
  EXPECT_EQ(committed("SELECT DI_DATAS2 FROM DRAWING_ITEMS WHERE DI_ID = 101").toString(), "RCSGRP(1~RC-1)");
}

// ---- assigning lines ----

TEST_F(GroupingTest, ARefusedAssignmentLeavesTheLinesWhereTheyWere) {
  Exec(userPath, {"CREATE EXCEPTION E_HALF_WAY 'refused half-way'", kGroupsRefused});
  LoadSelection();
  EXPECT_ANY_THROW(sel->AssignLinesToGroup(2, {"11", "12"}, nullptr, false));
  // The table in memory is checked as well as the database. If it kept the new grouping after the
  // refusal, the screen would show an assignment that was not stored.
  goToLine(11);
  EXPECT_EQ(sel->MemT_Selection->FieldByName("GR_ID")->AsInteger(), 1);
  EXPECT_EQ(count("SELECT GR_ID FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11"), 1);
}

TEST_F(GroupingTest, AssigningLinesWritesTheirGroupingAndResetsIt) {
  LoadSelection();
  // A list of nothing but blanks changes nothing.
  const QString before = snapshot();
  sel->AssignLinesToGroup(2, {" ", ""}, nullptr, true);
  EXPECT_EQ(snapshot(), before);

  // A selected line with a CH box brings its mates, each once.
  Exec(userPath, {"UPDATE INDOOR_UNIT_SELECTION SET IS_CH_CODE = 'CH-4', IS_CHBOX_GROUP = 1 WHERE IS_ID IN (11, 41)"});
  // Exec changed the rows behind the loaded table, so the CH box values have to be read in before
  // the lines are selected.
  LoadSelection();
  goToLine(11);
  TDataModule_Selection::TSelectedRows selected{sel->MemT_Selection->Bookmark()};
  goToLine(41);
  selected << sel->MemT_Selection->Bookmark();
  // Grouping 2 holds a line of another range: the lines are refused, nothing is stored, its
  // drawings stay.
  const QString unmixed = snapshot();
  EXPECT_THROW(sel->AssignLinesToGroup(2, {}, &selected, false), EGroupingRefused);
  EXPECT_EQ(snapshot(), unmixed);
  EXPECT_EQ(count("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE GR_ID = 2"), 1);
  // Once that line is out, they go in.
  Exec(userPath, {"UPDATE INDOOR_UNIT_SELECTION SET GR_ID = NULL WHERE IS_ID = 21"});
  LoadSelection();
  goToLine(11);
  // The selection is built again, because LoadSelection has refilled the table from which the
  // earlier bookmarks were taken.
  selected = {sel->MemT_Selection->Bookmark()};
  goToLine(41);
  selected << sel->MemT_Selection->Bookmark();
  sel->AssignLinesToGroup(2, {}, &selected, false);
  EXPECT_EQ(count("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE GR_ID = 2"), 2);
  EXPECT_EQ(count("SELECT GR_ID FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12"), 1);
  // Grouping 2 has new lines, so its old drawing no longer fits and is removed with the reset.
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING WHERE GR_ID = 2"), 0);
  goToLine(41);
  EXPECT_EQ(sel->MemT_Selection->FieldByName("GR_ID")->AsInteger(), 2);
  EXPECT_EQ(sel->MemT_Selection->FieldByName("IS_ID")->AsInteger(), 41);

  // A grouping of -1 takes the lines out: GR_ID is stored as NULL, not as -1.
  sel->AssignLinesToGroup(-1, {"11", "41"}, nullptr, false);
  EXPECT_EQ(count("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE GR_ID IS NULL AND IS_ID IN (11, 41)"), 2);
}

// ---- filters ----

TEST(LineFilters, TextsOfTechnologyAndGrouping) {
  // An existing FI_TCS term is replaced where it stands, otherwise one is added with AND, so
  // repeated choices do not pile up. "FI_TCS=1024" with bit 1 must give "FI_TCS=1": the whole
  // number is exchanged, with no digits left over.
  struct Case {
    const char* current;
    int bit;
    const char* expected;
  } cases[] = {{"", 4, "FI_TCS=4"},
               {"GR_ID=7", 4, "GR_ID=7 AND FI_TCS=4"},
               {"FI_TCS=1 AND GR_ID=7", 4, "FI_TCS=4 AND GR_ID=7"},
               {"GR_ID=7 AND FI_TCS=16", 2, "GR_ID=7 AND FI_TCS=2"},
               {"FI_TCS=1024", 1, "FI_TCS=1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(TDataModule_Selection::TechnologyFilterText(c.current, c.bit), c.expected);
  }
  EXPECT_EQ(TDataModule_Selection::GroupFilterText(7), "GR_ID=7");
  EXPECT_EQ(FilterValue(QStringLiteral("O'Brien")), "'O''Brien'");
  EXPECT_EQ(FilterValue(QVariant()), "NULL");
  EXPECT_EQ(FilterValue(2.5), "2.5");
}

TEST_F(GroupingTest, FiltersRestrictBothLineTables) {
  LoadSelection();
  ASSERT_TRUE(sel->IBQ_Groups->Locate("GR_ID", 1));
  goToLine(12);
  sel->FilterByCurrentGroup();
  EXPECT_EQ(sel->MemT_Selection->Filter(), "GR_ID=1");
  EXPECT_EQ(sel->kbmMemTable_Calc_Selection->Filter(), "GR_ID=1");
  EXPECT_EQ(sel->MemT_Selection->RecordCount(), 3);
  EXPECT_EQ(sel->MemT_Selection->FieldByName("IS_ID")->AsInteger(), 12);
  sel->FilterByTechnology(1);
  EXPECT_EQ(sel->kbmMemTable_Calc_Selection->Filter(), "GR_ID=1 AND FI_TCS=1");
  EXPECT_EQ(sel->MemT_Selection->RecordCount(), 3);
  const auto totals = sel->UnitTotals();
  EXPECT_EQ(totals.Count, "3");
  EXPECT_EQ(totals.Unit, "HP");
  {
    // The horse powers' sum as the desktop writes numbers: "#0.00", with a comma in German.
    const ScopedLocale english("en_US");
    const QString point = sel->UnitTotals().HorsePower;
    // Without a decimal point the replacement below would change nothing, and the German
    // comparison would pass without testing the comma.
    ASSERT_TRUE(point.contains('.')) << point.toStdString();
    const ScopedLocale german("de_DE");
    EXPECT_EQ(sel->UnitTotals().HorsePower.toStdString(), QString(point).replace('.', ',').toStdString());
  }
  sel->ClearLineFilter();
  EXPECT_FALSE(sel->MemT_Selection->Filtered());
  EXPECT_TRUE(sel->kbmMemTable_Calc_Selection->Filter().isEmpty());
}

// The total of a line's units sums their horse powers on every product line the catalogue offers,
// so its unit is the horse power's, in each language.
TEST_F(GroupingTest, UnitTotalsAreHorsePowersOnEveryLine) {
  LoadSelection();
  const qvtest::ShippedLanguages languages;
  // The bits come from the reference database, so a product line added to the catalogue is tested
  // without touching this code.
  QList<int> bits;
  for (const QVariantList& row : ReadRows(refPath, "SELECT DISTINCT TC_SELECTION FROM TECHNOLOGY_CATEGORY"))
    bits << row.value(0).toInt();
  ASSERT_TRUE(bits.contains(8)) << "the multi-split line";
  const int keep = sel->CurrentTechnology;
  // Runs on every way out, including the early return of a failing ASSERT in the loop.
  const auto restore = qScopeGuard([&] { sel->CurrentTechnology = keep; });
  for (const quint32 language : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
    ASSERT_TRUE((*languages).SetLanguageID(language)) << language;
    // Must be read after the language is set, since the expected text and the one from UnitTotals
    // have to come from the same language.
    const QString horsePower = TextOr("_HorsePowerUnit", "HP");
    for (const int bit : bits) {
      sel->CurrentTechnology = bit;
      EXPECT_EQ(sel->UnitTotals().Unit, horsePower) << "line " << bit << ", language " << language;
    }
  }
}

// Rows this connection's engine has read in sequence so far (a table walked whole rather than
// reached through an index).
qint64 sequentialReads(TIBDatabase* db) { return qvtest::ConnectionRecordCount(db, "R.MON$RECORD_SEQ_READS"); }

// The selection's groupings, and the questions NEXT of the groupings step asks about them, reach
// the lines through the selection's rooms: a database made by the scripts has no index
// statistics, and a join the engine was left to order walked every project's lines instead.
TEST_F(GroupingTest, TheGroupingsAreReadThroughTheSelectionsRoomsNotEveryProjectsLines) {
  // The other project as large as a real one: the engine weighs a table by its pages.
  Exec(userPath, {"EXECUTE BLOCK AS DECLARE R INTEGER = 1000; DECLARE L INTEGER; BEGIN WHILE (R < 1300) DO BEGIN "
                  "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (:R, 2, 'Floor', 10); "
                  "L = 0; WHILE (L < 10) DO BEGIN INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, "
                  "IS_TECHNOLOGY_CATEGORY, IS_IU_CODE) VALUES (:R * 10 + :L, :R, 9, 'VRF2PKVL', 'QJX-1.0KVL3'); "
                  "L = L + 1; END R = R + 1; END END"});
  LoadSelection();
  TIBDatabase* db = dm->IBDatabase_User;
  // The count's own reading of the monitoring tables, measured as it is then made.
  const qint64 before = sequentialReads(db);
  // Taking the count itself reads rows in sequence. The difference of two counts with nothing
  // between them is the price of one measurement, and each case below is held against it.
  const qint64 own = sequentialReads(db) - before;
  const struct {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"the groupings reopened", [this] { sel->RefreshGroups(); }},
      {"their look-up reopened", [this] { sel->RefreshGroupLookup(); }},
      {"an unfinished grouping sought", [this] { EXPECT_TRUE(sel->FindUnfinishedGroup()); }},
      {"whether the selection has groupings", [this] { EXPECT_TRUE(sel->HasGroups(0, nullptr, 0, 1)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qint64 start = sequentialReads(db);
    c.run();
    // Equality leaves no room for a single extra row. The block above added 300 rooms of 10 lines
    // each, so a walk through every project's lines would add at least 3,000.
    EXPECT_EQ(sequentialReads(db) - start, own);
  }
}

TEST_F(GroupingTest, QuestionsAboutGroupings) {
  LoadSelection();
  EXPECT_TRUE(sel->HasLinesOfTechnology(0, 1));
  EXPECT_FALSE(sel->HasLinesOfTechnology(1, 1));
  EXPECT_TRUE(sel->HasLinesOfTechnology(0, 4));
  EXPECT_FALSE(sel->HasLinesOfTechnology(0, 16));
  EXPECT_TRUE(sel->HasGroups(0, nullptr, 0, 1));
  EXPECT_FALSE(sel->HasGroups(0, nullptr, 0, 16));
  goToLine(11);
  // From here on the answers depend on the current line, here 11 of grouping 1. The last argument
  // can narrow the question to a technology: 1 finds the grouping, 4 does not.
  EXPECT_TRUE(sel->HasGroups(1, nullptr, 0, -1));
  EXPECT_TRUE(sel->HasGroups(2, nullptr, 0, -1));
  EXPECT_TRUE(sel->HasGroups(3, nullptr, 0, 1));
  EXPECT_FALSE(sel->HasGroups(3, nullptr, 0, 4));
  EXPECT_TRUE(sel->HasGroups(4, nullptr, 0, 1));
  EXPECT_FALSE(sel->HasGroups(5, nullptr, 0, -1));
  EXPECT_FALSE(sel->HasGroups(5, nullptr, 2, -1));
  EXPECT_TRUE(sel->HasGroups(5, nullptr, 1, -1));
  goToLine(21);
  TDataModule_Selection::TSelectedRows selected{sel->MemT_Selection->Bookmark()};
  EXPECT_FALSE(sel->HasGroups(5, &selected, 0, -1));
  EXPECT_FALSE(sel->HasGroups(9, nullptr, 0, -1));

  // Grouping 1 is calculated and its lines have controls; grouping 2 is not calculated.
  ASSERT_TRUE(sel->IBQ_Groups->Locate("GR_ID", 1));
  goToLine(11);
  EXPECT_TRUE(sel->GroupHasControls());
  EXPECT_FALSE(sel->IsGroupPending(true));
  // The search moves IBQ_Groups to the grouping it finds, starting here from grouping 1, so the
  // position is part of the result.
  EXPECT_TRUE(sel->FindUnfinishedGroup());
  EXPECT_EQ(sel->IBQ_Groups->FieldByName("GR_ID")->AsInteger(), 2);
}

// A calculated grouping whose lines have no controls is found while the lines stand on another
// grouping's line; the lines keep the restriction they had.
TEST_F(GroupingTest, AGroupingWithoutControlsIsFoundFromAnotherGroupingsLine) {
  Exec(userPath, {"UPDATE GROUPS SET GR_OU_CODE = 'RVO-40VUQ2', GR_CALCULATED = 1 WHERE GR_ID = 2"});
  LoadSelection();
  ASSERT_TRUE(sel->IBQ_Groups->Locate("GR_ID", 1));
  sel->FilterByCurrentGroup();
  goToLine(11);
  ASSERT_TRUE(sel->GroupHasControls());
  EXPECT_TRUE(sel->FindUnfinishedGroup());
  EXPECT_EQ(sel->IBQ_Groups->FieldByName("GR_ID")->AsInteger(), 2);
  EXPECT_EQ(sel->MemT_Selection->Filter(), "GR_ID=1");
  EXPECT_EQ(sel->kbmMemTable_Calc_Selection->Filter(), "GR_ID=1");
  EXPECT_EQ(sel->MemT_Selection->FieldByName("IS_ID")->AsInteger(), 11);
}

// ---- matching combinations ----

struct MatchCase {
  const char* name;
  std::vector<double> lines;      // horse powers of the grouping's lines
  // "3,2.0,3.0,2.0" stands for a count of 3 with FI_1 = 2.0, FI_2 = 3.0 and FI_3 = 2.0. The count
  // is a value of its own and need not agree with the number of positions.
  std::vector<const char*> rows;  // combination rows: count, then positions
  bool matches;
};

class MatchCombinationCases : public GroupingTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchCombinationCases, MultisetOfHorsePowers) {
  const MatchCase& c = GetParam();
  TMemTable lines;
  lines.FieldDefs().Add("IS_ID", ftInteger);
  lines.FieldDefs().Add("GR_ID", ftInteger);
  lines.FieldDefs().Add("IS_IU_CODE", ftString, 20);
  lines.FieldDefs().Add("iu_selected_horse_power", ftFloat);
  lines.CreateTable();
  int id = 1;
  for (double hp : c.lines) {
    lines.Append();
    lines.FieldByName("IS_ID")->SetAsInteger(id++);
    lines.FieldByName("GR_ID")->SetAsInteger(5);
    lines.FieldByName("IS_IU_CODE")->SetAsString("KEI-1.5KNSE");
    lines.FieldByName("iu_selected_horse_power")->SetAsFloat(hp);
    lines.Post();
  }
  // A heat exchanger of the grouping never counts.
  lines.Append();
  // Its horse power of 1 would spoil the result if it were counted: SameMultiset would have four
  // lines against a count of 3, and NoLinesCountZero would have one line against 0.
  lines.FieldByName("IS_ID")->SetAsInteger(99);
  lines.FieldByName("GR_ID")->SetAsInteger(5);
  lines.FieldByName("IS_IU_CODE")->SetAsString("VOR-502KVL");
  lines.FieldByName("iu_selected_horse_power")->SetAsFloat(1);
  lines.Post();

  TMemTable* table = sel->CombinationTable(4);
  ASSERT_TRUE(table->Active());
  table->BeforeInsert = nullptr;  // filled here, as the builder does
  while (!table->IsEmpty()) table->Delete();
  for (const char* row : c.rows) {
    // Part 0 goes to FI_COMBINATION and the rest to FI_1 onwards, so the loop starts at 1. A row
    // of just "0" fills no position.
    const QStringList parts = QString::fromLatin1(row).split(',');
    table->Append();
    table->FieldByName("FI_OUTDOOR_UNIT")->SetAsString("OU-1");
    table->FieldByName("FI_COMBINATION")->SetAsString(parts[0]);
    for (int i = 1; i < parts.size(); ++i) table->FieldByName(QStringLiteral("FI_%1").arg(i))->SetAsString(parts[i]);
    table->Post();
  }
  EXPECT_EQ(sel->MatchCombination(&lines, 5, nullptr, QString(), 0, 4), c.matches);
  // After a match the table stands on the row found, so the caller can read the combination from
  // it; a cursor at the end would mean the row was lost.
  if (c.matches) { EXPECT_FALSE(table->Eof()); }
  // All rows belong to OU-1, so asking for OU-2 must fail in each case, even where the horse
  // powers agree.
  EXPECT_FALSE(sel->MatchCombination(&lines, 5, nullptr, "OU-2", 1, 4));
}

// Order does not matter but repetition does: 2, 2, 3 fits "2.0,3.0,2.0" and not "2.0,3.0,3.0",
// though both hold the same two values. In Rounded, 1.25 is not accepted for 1.2, so the second
// decimal is not simply cut off.
INSTANTIATE_TEST_SUITE_P(
    Groupings, MatchCombinationCases,
    ::testing::Values(MatchCase{"SameMultiset", {2.0, 2.0, 3.0}, {"3,3.0,2.0,2.0"}, true},
                      MatchCase{"OtherMultiset", {2.0, 2.0, 3.0}, {"3,2.0,3.0,3.0"}, false},
                      MatchCase{"SecondRowMatches", {2.0, 2.0, 3.0}, {"3,2.0,3.0,3.0", "3,2.0,3.0,2.0"}, true},
                      MatchCase{"CountDiffers", {2.0, 2.0}, {"3,2.0,2.0"}, false},
                      MatchCase{"Rounded", {1.25, 0.8}, {"2,0.8,1.2"}, false},
                      MatchCase{"NoLinesCountZero", {}, {"0"}, true},
                      MatchCase{"NoLinesCountOne", {}, {"1,2.0"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvtest
