// Deleting a project or a revision walks the ownership chain: every row under it goes, other
// projects' rows stay, and a failure on the way leaves every row where it was.
#include <gtest/gtest.h>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "tests/support/ProjectFixture.h"

namespace qvtest {
namespace {

class ProjectDeleteTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    FillProjects();
    before = Snapshot();
  }
  // What the caller does after a delete: commit the user transaction.
  void CommitUserWork() {
    if (dm->IBTransaction_User->InTransaction()) dm->IBTransaction_User->CommitRetaining();
  }

  QMap<QString, QStringList> before;
};

TEST_F(ProjectDeleteTest, DeletingAProjectRemovesEveryRowOfItAndNoOtherRow) {
  project->OpenProject(1000);
  EXPECT_TRUE(project->Delete(0, 1000, true));
  EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join("\n").toStdString();
  EXPECT_FALSE(project->IBQuery_Project->Active());  // the deleted project is closed
  CommitUserWork();
  const QMap<QString, QStringList> after = Snapshot();
  EXPECT_EQ(after, Only(before, 2000, 3000));
  for (auto it = after.cbegin(); it != after.cend(); ++it) EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
}

// The project page deletes the project it holds locked: with the lock let go for the write.
TEST_F(ProjectDeleteTest, TheLockedCurrentProjectIsDeletedAroundItsLock) {
  project->OpenProject(1000);
  project->LockProject();
  EXPECT_FALSE(project->Delete(0, 1000, true));  // the lock holds the row
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_TRUE(services.Errors[0].startsWith("The project could not be deleted.")) << services.Errors[0].toStdString();
  CommitUserWork();
  EXPECT_EQ(Snapshot(), before);

  bool deleted = false;
  project->RunWithLockReleased([&] { deleted = project->Delete(0, 1000, true); }, 1000);
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(project->IsProjectLocked(1000, true));
  project->UnlockProject();
  EXPECT_EQ(Snapshot(), Only(before, 2000, 3000));  // committed by RunWithLockReleased
}

TEST_F(ProjectDeleteTest, OwnerRowsStayWhenAskedAndRevisionsGoAlone) {
  struct Case {
    const char* what;
    int level, key;
    bool withOwner;
    QList<QPair<int, int>> gone;  // key ranges of the first column that disappear
    QStringList kept;             // a row that stays although its range goes (the owner row)
  } cases[] = {
      {"project emptied of its revisions", 0, 2000, false, {{2000, 3000}}, {"PROJECT"}},
      {"revision emptied of its selection", 1, 1100, false, {{1100, 1200}}, {"REVISION"}},
      {"revision with its row", 1, 2200, true, {{2200, 2300}}, {}},
  };
  for (const Case& c : cases) {
    const QMap<QString, QStringList> start = Snapshot();
    project->OpenProject(c.level == 0 ? c.key : c.key / 1000 * 1000);
    EXPECT_TRUE(project->Delete(c.level, c.key, c.withOwner)) << c.what;
    CommitUserWork();
    const QMap<QString, QStringList> after = Snapshot();
    for (auto it = start.cbegin(); it != start.cend(); ++it) {
      QStringList expected;
      for (const QString& row : it.value()) {
        const int key = row.section(u'|', 0, 0).toInt();
        bool goes = false;
        for (const auto& [from, to] : c.gone) goes = goes || (key >= from && key < to);
        // The owner row is the first row of its table in the range.
        if (goes && c.kept.contains(it.key()) && key == c.key) goes = false;
        if (!goes) expected << row;
      }
      EXPECT_EQ(after[it.key()], expected) << c.what << ": " << it.key().toStdString();
    }
    if (c.level == 1 && c.withOwner) { EXPECT_FALSE(project->IBQuery_Revision->Locate("RE_ID", c.key)) << c.what; }
  }
}

// A statement that fails half-way (a trigger refuses it) leaves both projects exactly as they
// were, even after the user transaction is committed by a later action; work pending before
// the delete stays.
TEST_F(ProjectDeleteTest, AFailureHalfWayLeavesBothProjectsAsTheyWere) {
  struct Case {
    const char* table;
    int level, key;
    bool withOwner;
    const char* message;
  } cases[] = {
      {"DRAWING", 0, 1000, true, "The project could not be deleted. Nothing was changed."},
      {"GROUPS", 1, 1200, true, "The revision could not be deleted. Nothing was changed."},
      {"PROJECT", 0, 1000, true, "The project could not be deleted. Nothing was changed."},
  };
  Exec(userPath, {"CREATE EXCEPTION QV_INJECTED 'injected failure'"});
  for (const Case& c : cases) {
    const QString trigger = QStringLiteral("QV_FAIL_%1").arg(QLatin1String(c.table));
    Exec(userPath, {QStringLiteral("CREATE TRIGGER %1 FOR %2 BEFORE DELETE AS BEGIN EXCEPTION QV_INJECTED; END")
                        .arg(trigger, QLatin1String(c.table))});
    services.Errors.clear();
    project->OpenProject(c.key / 1000 * 1000);
    // Work of another action, pending in the user transaction.
    TIBQuery* projectRow = project->IBQuery_Project;
    projectRow->Edit();
    projectRow->FieldByName("PR_CITY")->SetAsString(c.table);
    projectRow->Post();

    EXPECT_FALSE(project->Delete(c.level, c.key, c.withOwner)) << c.table;
    ASSERT_EQ(services.Errors.size(), 1) << c.table;
    EXPECT_TRUE(services.Errors[0].startsWith(c.message)) << services.Errors[0].toStdString();
    EXPECT_TRUE(services.Errors[0].contains("injected failure")) << services.Errors[0].toStdString();
    CommitUserWork();
    QMap<QString, QStringList> expected = before;
    QMap<QString, QStringList> after = Snapshot();
    ASSERT_EQ(after["PROJECT"].size(), 2);
    EXPECT_TRUE(after["PROJECT"][c.key < 2000 ? 0 : 1].contains(c.table)) << "the pending work was lost";
    after.remove("PROJECT");
    expected.remove("PROJECT");
    EXPECT_EQ(after, expected) << c.table;
    Exec(userPath, {QStringLiteral("DROP TRIGGER %1").arg(trigger)});
  }
}

TEST_F(ProjectDeleteTest, AnUnknownLevelDeletesNothing) {
  EXPECT_FALSE(project->Delete(2, 1000, true));
  CommitUserWork();
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace qvtest
