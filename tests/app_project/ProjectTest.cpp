// The current project and its revisions: chain statements, free revision labels, the
// defaults of a new revision and the last used step.
#include <gtest/gtest.h>

#include <QDate>

#include "app/uQ.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "tests/support/ProjectFixture.h"

namespace qvtest {
namespace {

TEST(ChainStatementsTest, JoinPathsNestInnermostFirstAndTakeTheKeyAsAParameter) {
  TProjectChainSQL sql;
  BuildProjectSQL(TProjectChainSQL::Delete, 1, sql);
  EXPECT_EQ(sql.Room,
            "DELETE FROM ROOM WHERE RO_ID IN (SELECT DISTINCT(RO.RO_ID) FROM ROOM RO  INNER JOIN SELECTION SE  "
            "INNER JOIN REVISION RE  ON SE.RE_ID=RE.RE_ID ON RO.SE_ID=SE.SE_ID WHERE RE.RE_ID=:CHAIN_KEY)");
  EXPECT_EQ(sql.DrawingItemsParent.left(66), "UPDATE DRAWING_ITEMS SET DI_PARENT=NULL WHERE DI_ID IN (SELECT DIS");
  EXPECT_TRUE(sql.Project.isEmpty());  // a revision has no project row to delete

  BuildProjectSQL(TProjectChainSQL::Delete, 0, sql);
  EXPECT_EQ(sql.Project, "DELETE FROM PROJECT WHERE PR_ID=:CHAIN_KEY");
  EXPECT_TRUE(sql.Revision.endsWith(" WHERE RE.PR_ID=:CHAIN_KEY)"));

  BuildProjectSQL(TProjectChainSQL::Select, 0, sql);
  EXPECT_EQ(sql.Selection, "SELECT DISTINCT SE.* FROM SELECTION SE  INNER JOIN REVISION RE  ON SE.RE_ID=RE.RE_ID WHERE RE.PR_ID=:CHAIN_KEY");
  EXPECT_EQ(sql.Project, "SELECT DISTINCT PR.* FROM PROJECT PR  WHERE PR_ID=:CHAIN_KEY");
  EXPECT_TRUE(sql.DrawingItemsParent.isEmpty());
  EXPECT_TRUE(sql.GroupKeys.isEmpty());

  for (auto [kind, level] : {std::pair{0, 0}, {1, 2}, {2, -1}}) {
    BuildProjectSQL(kind, level, sql);
    EXPECT_TRUE(sql.Revision.isEmpty() && sql.Room.isEmpty() && sql.Project.isEmpty()) << kind << " " << level;
  }
}

TEST(ChainStatementsTest, FormatSQLFillsNumberedArguments) {
  EXPECT_EQ(FormatSQL("%1:s-%0:s-%1:s-%4:s.", {"a", "b"}), "b-a-b-.");
}

// The select statements read every row of a project once, through the server itself (the
// exchange files copy what they give).
TEST_F(ProjectTest, SelectStatementsReadEachRowOfTheLevelOnce) {
  FillProjects();
  const QMap<QString, QStringList> all = Snapshot();
  struct Case {
    int level, key, from, to;  // the rows of the level have their first column in [from, to)
  } cases[] = {{0, 1000, 1000, 2000}, {1, 2100, 2100, 2200}};
  for (const Case& c : cases) {
    TProjectChainSQL sql;
    BuildProjectSQL(TProjectChainSQL::Select, c.level, sql);
    const QMap<QString, QString> statements = {
        {"PROJECT", sql.Project}, {"REVISION", sql.Revision}, {"SELECTION", sql.Selection}, {"ROOM", sql.Room},
        {"GROUPS", sql.Groups}, {"INDOOR_UNIT_SELECTION", sql.IndoorUnitSelection}, {"DRAWING", sql.Drawing},
        {"DRAWING_ITEMS", sql.DrawingItems}, {"DIP_SWITCH", sql.DipSwitch}, {"LOKRING_RECAP", sql.LokringRecap},
        {"LOAD_CALCULATION_1_ROOM", sql.LoadCalculation1Room}, {"LOAD_CALCULATION_2_ROOM", sql.LoadCalculation2Room},
        {"LOAD_CALCULATION_3_ROOM", sql.LoadCalculation3Room}};
    const QMap<QString, QStringList> expected = Only(all, c.from, c.to);
    for (auto it = statements.cbegin(); it != statements.cend(); ++it) {
      int rows = 0;
      if (!it.value().isEmpty()) {
        TQ_User q;
        q.SQL().SetText(it.value());
        q.ParamByName(ChainKeyParam).SetAsInteger(c.key);
        q.Open();
        rows = q.RecordCount();
        q.Close();
      }
      EXPECT_EQ(rows, expected[it.key()].size()) << it.key().toStdString() << " level " << c.level;
      if (it.key() != "PROJECT" || c.level == 0) { EXPECT_GT(rows, 0) << it.key().toStdString(); }
    }
  }
}

TEST_F(ProjectTest, NewRevisionLabelIsTheFirstFreeOne) {
  struct Case {
    QStringList labels;
    QString expected;
  } cases[] = {
      {{}, "Revision 1"},
      {{"Revision 1", "Revision 3"}, "Revision 2"},
      {{"Revision 2", "Revision 1"}, "Revision 3"},
      {{"A", "revision 1", "Revision 1 "}, "Revision 1"},  // exact and case-sensitive
  };
  int projectId = 10;
  for (const Case& c : cases) {
    QStringList statements{QStringLiteral("INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (%1, 1, 'P')").arg(projectId)};
    int revision = projectId * 10;
    for (const QString& label : c.labels)
      statements << QStringLiteral("INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (%1, %2, '%3', CURRENT_DATE)")
                        .arg(++revision)
                        .arg(projectId)
                        .arg(label);
    Exec(userPath, statements);
    project->OpenProject(projectId);
    EXPECT_EQ(project->GetNewRevisionLabel(), c.expected) << c.labels.join(", ").toStdString();
    ++projectId;
  }
}

// A new revision refers to its project, whose row the lock holds: it is written through
// RunWithLockReleased, which commits it, and the lock is held again afterwards.
TEST_F(ProjectTest, NewRevisionGetsItsDefaultsAndIsWrittenAroundTheLock) {
  Exec(userPath, {"INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (7, 1, 'P')",
                  "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (70, 7, 'Revision 1', '2025-05-05')"});
  project->OpenProject(7);
  project->LockProject();
  ASSERT_TRUE(project->HoldsLock());

  TIBQuery* revision = project->IBQuery_Revision;
  revision->Append();
  EXPECT_EQ(revision->FieldByName("PR_ID")->AsInteger(), 7);
  EXPECT_EQ(revision->FieldByName("RE_DATE")->Value().toDate(), QDate::currentDate());
  EXPECT_EQ(revision->FieldByName("RE_STATUS")->AsInteger(), 0);
  EXPECT_EQ(revision->FieldByName("RE_SHORT_LABEL")->AsString(), "Revision 2");
  EXPECT_GT(revision->FieldByName("RE_ID")->AsInteger(), 0);
  project->RunWithLockReleased([&] { revision->Post(); });
  EXPECT_TRUE(project->HoldsLock());
  EXPECT_TRUE(project->IsProjectLocked(7, true));
  EXPECT_EQ(Committed(userPath, "SELECT COUNT(*) FROM REVISION WHERE PR_ID = 7").toInt(), 2);

  // A failing write passes its error on, what it did is undone, and the lock is taken again.
  TIBQuery* row = project->IBQuery_Project;
  EXPECT_THROW(project->RunWithLockReleased([&] {
    row->Edit();
    row->FieldByName("PR_CITY")->SetAsString("Nowhere");
    row->Post();
    throw EDatabaseError("refused");
  }),
               EDatabaseError);
  EXPECT_TRUE(project->HoldsLock());
  dm->IBTransaction_User->CommitRetaining();
  EXPECT_TRUE(Committed(userPath, "SELECT PR_CITY FROM PROJECT WHERE PR_ID = 7").isNull());
  project->UnlockProject();
  EXPECT_FALSE(project->IsProjectLocked(7, true));
  // Without a lock held the write just runs, and is left for its caller to commit.
  project->RunWithLockReleased([&] {
    row->Edit();
    row->FieldByName("PR_CITY")->SetAsString("Here");
    row->Post();
  });
  EXPECT_FALSE(project->HoldsLock());
  EXPECT_TRUE(Committed(userPath, "SELECT PR_CITY FROM PROJECT WHERE PR_ID = 7").isNull());

  // The first revision of a project still being inserted belongs to that project.
  project->OpenProject(-5);
  row->Append();
  revision->Append();
  EXPECT_GT(row->FieldByName("PR_ID")->AsInteger(), 0);
  EXPECT_EQ(revision->FieldByName("PR_ID")->AsInteger(), row->FieldByName("PR_ID")->AsInteger());
  EXPECT_EQ(revision->FieldByName("RE_SHORT_LABEL")->AsString(), "Revision 1");
  revision->Cancel();
  row->Cancel();
}

TEST_F(ProjectTest, LockTestOfKeyZeroTouchesNoDatabaseAndOwnLockCounts) {
  dm->IBDatabase_User->Close();
  EXPECT_FALSE(project->IsProjectLocked(0, false));
  EXPECT_FALSE(project->IsProjectLocked(-1, false));
  Connect(dm->IBDatabase_User, userPath);
  Exec(userPath, {"INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (3, 1, 'P')"});
  EXPECT_FALSE(project->IsProjectLocked(3, false));
  project->LockProject(3);
  EXPECT_TRUE(project->IsProjectLocked(3, true));
  EXPECT_TRUE(services.Informations.isEmpty());
  EXPECT_TRUE(project->IsProjectLocked(3, false));
  EXPECT_EQ(services.Informations,
            QStringList{"This project is already open by another user. It cannot be opened by more than one user."});
  // A key without a row takes no lock of its own.
  project->UnlockProject();
  project->LockProject(99);
  EXPECT_FALSE(project->IsProjectLocked(3, true));
  project->UnlockProject();
  EXPECT_FALSE(project->HoldsLock());
}

TEST_F(ProjectTest, LastUsedStepRisesWithoutForceAndIsSetWithIt) {
  struct Case {
    QVariant stored;
    int step;
    bool force;
    int expected;
  } cases[] = {
      {QVariant(), 5, false, 5},  // null counts as 0
      {7, 3, false, 7},           // never lowered without force
      {7, 7, false, 7},
      {7, 9, false, 9},
      {7, 3, true, 3},            // force lowers it
      {7, 200, true, 200},
  };
  Exec(userPath, {"INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (5, 1, 'P')",
                  "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (50, 5, 'Revision 1', CURRENT_DATE)"});
  for (const Case& c : cases) {
    Exec(userPath, {QStringLiteral("UPDATE REVISION SET RE_LAST_USED_STEP = %1 WHERE RE_ID = 50")
                        .arg(c.stored.isNull() ? QStringLiteral("NULL") : c.stored.toString())});
    project->OpenProject(5);
    const int resets = services.ReachableResets;
    project->SetLastUsedStep(c.step, c.force);
    EXPECT_EQ(Committed(userPath, "SELECT RE_LAST_USED_STEP FROM REVISION WHERE RE_ID = 50").toInt(), c.expected)
        << c.stored.toString().toStdString() << " " << c.step << " " << c.force;
    EXPECT_EQ(services.ReachableResets - resets, c.force ? 1 : 0);
    EXPECT_EQ(project->IBQuery_Revision->State(), dsBrowse);
  }
  // Without an open revision only the reachable steps are reset.
  project->CloseProject();
  project->SetLastUsedStep(1, true);
  EXPECT_EQ(Committed(userPath, "SELECT RE_LAST_USED_STEP FROM REVISION WHERE RE_ID = 50").toInt(), 200);
  EXPECT_EQ(services.ReachableResets, 3);
}

}  // namespace
}  // namespace qvtest
