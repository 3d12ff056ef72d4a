// The model editor's edits worked out on the three-level tree: what they insert, renumber and
// delete, and what they refuse.
#include <gtest/gtest.h>

#include <algorithm>

#include "selection/uLoad_Calculation_Model.h"

namespace {

// Checks the model editor's insert, delete and move on an in-memory tree, without a database.
// Small builders make rows and a standard tree; an operation gets a level and a position row
// carrying codes only, changes the tree, and for inserts and deletes returns the changes to store
// or a refusal. The results are compared as short "code=sort" strings for one parent at a time.
// New codes come from a shared counter, so the tests that expect particular codes reset it first.
TLoadModelRow row(int level, const char* c1, const char* c2 = "", const char* c3 = "", int sort = 0) {
  TLoadModelRow r;
  r.Level = level;
  r.C1 = QString::fromLatin1(c1);
  r.C2 = QString::fromLatin1(c2);
  r.C3 = QString::fromLatin1(c3);
  r.SortOrder = sort;
  return r;
}

// Five groups A..E, each with sub-groups; group B has two sub-groups, B1 two items.
TLoadModelTree fiveGroups() {
  TLoadModelTree t;
  const char* groups[] = {"A", "B", "C", "D", "E"};
  // Each group starts with one sub-group "1" and one item "x", the smallest complete branch. The
  // same codes repeat in every group, so a search that ignores the parent would show.
  for (int i = 0; i < 5; ++i) {
    t.Rows << row(1, groups[i], "", "", i + 1) << row(2, groups[i], "1", "", 1) << row(3, groups[i], "1", "x", 1);
  }
  t.Rows << row(2, "B", "2", "", 2) << row(3, "B", "2", "x", 1) << row(3, "B", "1", "y", 2);
  // The closing rows form a branch of their own and sort at 99, behind the five real groups.
  t.Rows << row(1, "CodeEnd1", "", "", 99) << row(2, "CodeEnd1", "CodeEnd2", "", 99)
         << row(3, "CodeEnd1", "CodeEnd2", "CodeEnd3", 99);
  return t;
}

// "code=sort" of a level's rows under a parent, in sort order.
QString orders(const TLoadModelTree& t, int level, const char* c1 = "", const char* c2 = "") {
  QList<TLoadModelRow> rows;
  for (const TLoadModelRow& r : t.Rows)
    if (r.Level == level && (level < 2 || r.C1 == QLatin1String(c1)) && (level < 3 || r.C2 == QLatin1String(c2)))
      rows << r;
  // Sorted by order number because inserted and moved rows need not stand in that place in the
  // list.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.SortOrder < b.SortOrder; });
  QStringList out;
  for (const TLoadModelRow& r : rows) out << r.Code() + '=' + QString::number(r.SortOrder);
  return out.join(' ');
}

int counter = 0;
// Ignores the level it is given, so one series N1, N2, N3 runs through all levels and shows the
// order in which codes were asked for.
QString nextKey(int) { return QStringLiteral("N%1").arg(++counter); }

}  // namespace

TEST(LoadModelTree, InsertingAtLevel1ShiftsTheLaterGroupsAndAddsFirstChildren) {
  TLoadModelTree t = fiveGroups();
  counter = 0;
  const auto r = t.Insert(1, row(0, "B", "1", "x"), nextKey);
  EXPECT_EQ(r.Refusal, TLoadModelTree::TRefusal::None);
  // The new group goes directly after B, at 3. C, D and E move from 3, 4, 5 to 4, 5, 6, and the
  // closing row from 99 to 100, so it stays last.
  EXPECT_EQ(orders(t, 1), "A=1 B=2 N1=3 C=4 D=5 E=6 CodeEnd1=100");
  EXPECT_EQ(orders(t, 2, "N1"), "N2=1");
  EXPECT_EQ(orders(t, 3, "N1", "N2"), "N3=1");
  // The group comes first in the change list, ahead of its children, so a parent exists before
  // rows that refer to it are stored.
  EXPECT_EQ(r.Changes.first().Row.Name, "New C1 Level");
}

TEST(LoadModelTree, InsertsAtLevels2And3StayUnderTheirParent) {
  TLoadModelTree t = fiveGroups();
  counter = 0;
  t.Insert(2, row(0, "B", "1", "x"), nextKey);
  // N1 lands between the old 1 and 2, and the old 2 becomes 3. Group A's equally named sub-group
  // keeps its place.
  EXPECT_EQ(orders(t, 2, "B"), "1=1 N1=2 2=3");
  EXPECT_EQ(orders(t, 2, "A"), "1=1");
  t.Insert(3, row(0, "B", "1", "x"), nextKey);
  // The item is N3 rather than N2: the sub-group inserted before it already used N2 for its own
  // first item.
  EXPECT_EQ(orders(t, 3, "B", "1"), "x=1 N3=2 y=3");
  // A group without sub-groups (its grid row has no level-2 code) appends at the end.
  t.Rows << row(1, "F", "", "", 6);
  t.Insert(2, row(0, "F"), nextKey);
  EXPECT_EQ(orders(t, 2, "F"), "N4=1");
}

TEST(LoadModelTree, RefusalsOnClosingRowsAndLastChildren) {
  struct Case {
    const char* name;
    int op;  // 0 insert, 1 delete
    int level;
    TLoadModelRow at;
    TLoadModelTree::TRefusal refusal;
  } cases[] = {
      {"insert level 2 on the end row", 0, 2, row(0, "CodeEnd1", "CodeEnd2", "CodeEnd3"),
       TLoadModelTree::TRefusal::SelectLevel1},
      {"insert level 3 on the end row", 0, 3, row(0, "CodeEnd1", "CodeEnd2", "CodeEnd3"),
       TLoadModelTree::TRefusal::SelectLevel1},
      {"delete the end row", 1, 1, row(0, "CodeEnd1", "CodeEnd2", "CodeEnd3"), TLoadModelTree::TRefusal::Nothing},
      {"only sub-group", 1, 2, row(0, "A", "1", "x"), TLoadModelTree::TRefusal::DeleteLevel1First},
      {"only item", 1, 3, row(0, "A", "1", "x"), TLoadModelTree::TRefusal::DeleteLevel2First},
      {"no level", 1, 4, row(0, "A", "1", "x"), TLoadModelTree::TRefusal::Nothing},
  };
  for (const Case& c : cases) {
    // A fresh tree for each case, so a wrongly accepted change cannot affect the cases after it.
    TLoadModelTree t = fiveGroups();
    const int before = t.Rows.size();
    const auto r = c.op == 0 ? t.Insert(c.level, c.at, nextKey) : t.Delete(c.level, c.at);
    EXPECT_EQ(r.Refusal, c.refusal) << c.name;
    // A refusal must be complete: no change to store and no row added to or taken from the tree,
    // or the editor and the database would drift apart.
    EXPECT_TRUE(r.Changes.isEmpty()) << c.name;
    EXPECT_EQ(t.Rows.size(), before) << c.name;
  }
}


TEST(LoadModelTree, DeletingAGroupTakesItsDescendantsAndClosesTheGap) {
  TLoadModelTree t;
  for (int i = 1; i <= 4; ++i) {
    // Makes the codes A to D from the loop number. This tree has no closing rows, so a delete has
    // to work without them.
    const QByteArray c = QByteArray(1, char('A' + i - 1));
    t.Rows << row(1, c, "", "", i) << row(2, c, "1", "", 1) << row(3, c, "1", "x", 1);
  }
  const auto r = t.Delete(1, row(0, "B", "1", "x"));
  // B's place 2 is taken up again: C goes from 3 to 2 and D from 4 to 3. Of the 12 rows, the
  // group, its sub-group and its item are gone, leaving 9.
  EXPECT_EQ(orders(t, 1), "A=1 C=2 D=3");
  EXPECT_EQ(t.Rows.size(), 9);
  // Deepest rows go first, so no statement leaves an orphan behind.
  QStringList deleted;
  for (const TLoadModelChange& c : r.Changes)
    if (c.Kind == TLoadModelChange::TKind::Delete) deleted << QString::number(c.Row.Level);
  EXPECT_EQ(deleted, (QStringList{"3", "2", "1"}));
  // Sub-groups and items renumber their later siblings.
  TLoadModelTree u = fiveGroups();
  u.Delete(3, row(0, "B", "1", "x"));
  // With x gone, y moves from 2 to 1. Deleting x was allowed because y remains; an only item is
  // refused.
  EXPECT_EQ(orders(u, 3, "B", "1"), "y=1");
}

// A move exchanges the order numbers of two neighbours, so B up from 2 gives B=1 and A=2 with no
// other row renumbered. At either end nothing changes. The closing row counts as an end: E cannot
// go below it, and it cannot be moved itself.
TEST(LoadModelTree, MovesSwapWithTheNeighbourButNeverPastTheEnds) {
  struct Case {
    const char* name;
    bool up;
    int level;
    TLoadModelRow at;
    const char* expected;  // level-1 orders, or B's items at level 3
  } cases[] = {
      {"second up", true, 1, row(0, "B"), "B=1 A=2 C=3 D=4 E=5 CodeEnd1=99"},
      {"first up", true, 1, row(0, "A"), "A=1 B=2 C=3 D=4 E=5 CodeEnd1=99"},
      {"last down stays before the end row", false, 1, row(0, "E"), "A=1 B=2 C=3 D=4 E=5 CodeEnd1=99"},
      {"fourth down", false, 1, row(0, "D"), "A=1 B=2 C=3 E=4 D=5 CodeEnd1=99"},
      {"end row", false, 1, row(0, "CodeEnd1"), "A=1 B=2 C=3 D=4 E=5 CodeEnd1=99"},
      {"item down", false, 3, row(0, "B", "1", "x"), "y=1 x=2"},
      {"last item down", false, 3, row(0, "B", "1", "y"), "x=1 y=2"},
  };
  for (const Case& c : cases) {
    TLoadModelTree t = fiveGroups();
    if (c.up)
      t.MoveUp(c.level, c.at);
    else
      t.MoveDown(c.level, c.at);
    // Level-1 cases compare the whole group order, the level-3 cases the items of B's first
    // sub-group.
    EXPECT_EQ(c.level == 1 ? orders(t, 1) : orders(t, 3, "B", "1"), c.expected) << c.name;
  }
}
