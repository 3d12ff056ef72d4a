// The index memory of in-memory tables, and the outdoor-unit piping limits.
#include <gtest/gtest.h>

#include "app/uIndexManager.h"
#include "app/uOutdoorUnitLimit.h"
#include "platform/data/TMemTable.h"
#include "tests/support/QtPrinters.h"

namespace {

// Three rows with A = 3, 2, 1 and B = a, b, c in the order of insertion. ByA therefore reverses
// the natural order, while ByB agrees with it: a first row with A = 3 rules out ByA but does not
// tell ByB from no index.
std::unique_ptr<TMemTable> tableWithIndexes() {
  auto t = std::make_unique<TMemTable>();
  t->FieldDefs().Add("A", ftInteger);
  t->FieldDefs().Add("B", ftString, 10);
  t->IndexDefs().Add("ByA", "A");
  t->IndexDefs().Add("ByB", "B");
  t->IndexDefs().Add("ByBA", "B;A");
  t->CreateTable();
  for (int i = 0; i < 3; ++i) {
    t->Append();
    t->FieldByName("A")->SetAsInteger(3 - i);
    t->FieldByName("B")->SetAsString(QString(QChar('a' + i)));
    t->Post();
  }
  return t;
}

// The remembered name is the one in force before the latest change. Going from ByA to ByB
// remembers ByA; going on to ByBA replaces that with ByB, which the restore then sets.
TEST(IndexManager, RestoreGivesTheIndexBeforeTheLastChange) {
  ASSERT_NE(IndexManager, nullptr);
  auto t = tableWithIndexes();
  IndexManager->SetIndex(t.get(), "ByA");
  IndexManager->SetIndex(t.get(), "ByB");
  EXPECT_EQ(t->IndexName(), "ByB");
  IndexManager->SetIndex(t.get(), "ByBA");
  IndexManager->SetIndex(t.get(), TIndexManager::RestoreLastIndex);
  EXPECT_EQ(t->IndexName(), "ByB");  // only one name is remembered
  t->First();
  EXPECT_EQ(t->FieldByName("B")->AsString(), "a");
}

// The calls for the two tables are interleaved, so a memory shared between them would give a wrong
// name. The second table had no index before its single change, and restoring it must bring back
// the empty name.
TEST(IndexManager, TablesAreRememberedApart) {
  auto one = tableWithIndexes();
  auto two = tableWithIndexes();
  IndexManager->SetIndex(one.get(), "ByA");
  IndexManager->SetIndex(two.get(), "ByB");
  IndexManager->SetIndex(one.get(), "ByBA");
  IndexManager->SetIndex(one.get(), TIndexManager::RestoreLastIndex);
  IndexManager->SetIndex(two.get(), TIndexManager::RestoreLastIndex);
  EXPECT_EQ(one->IndexName(), "ByA");
  EXPECT_EQ(two->IndexName(), "");
  two->First();
  EXPECT_EQ(two->FieldByName("A")->AsInteger(), 3);  // natural order again
}

TEST(IndexManager, AnIndexNameTheTableRefusesIsNotRemembered) {
  auto t = tableWithIndexes();
  IndexManager->SetIndex(t.get(), "ByA");
  IndexManager->SetIndex(t.get(), "ByB");
  // The refused call must leave both the current index and the memory alone. Had it stored ByB
  // before failing, the restore below would give ByB instead of ByA.
  EXPECT_ANY_THROW(IndexManager->SetIndex(t.get(), "NoSuchIndex"));
  EXPECT_EQ(t->IndexName(), "ByB");
  IndexManager->SetIndex(t.get(), TIndexManager::RestoreLastIndex);
  EXPECT_EQ(t->IndexName(), "ByA");

  // Here the index is set on the table directly, so the manager has no entry for it. The failing
  // call must not create one holding ByBA, or the restore would bring that name back.
  auto unseen = tableWithIndexes();
  unseen->SetIndexName("ByBA");
  EXPECT_ANY_THROW(IndexManager->SetIndex(unseen.get(), "NoSuchIndex"));
  IndexManager->SetIndex(unseen.get(), TIndexManager::RestoreLastIndex);
  EXPECT_EQ(unseen->IndexName(), "");  // still never changed through the manager
}

// A restore without a remembered name clears the index; it does not keep one that was set directly
// on the table.
TEST(IndexManager, RestoringAnUnseenTableLeavesItWithoutIndex) {
  auto t = tableWithIndexes();
  t->SetIndexName("ByA");
  IndexManager->SetIndex(t.get(), TIndexManager::RestoreLastIndex);
  EXPECT_EQ(t->IndexName(), "");
}

// The number before ":" is the count from which an item applies. For "1:10/4:20/8:30" a count of 5
// has reached 1 and 4 but not 8, which gives 20; a count of 8 already takes the last item. In
// "a:7/3:5" the first start is read as 0, so a count of 1 gives 7.
TEST(OutdoorUnitLimit, PerCountItems) {
  struct Case {
    const char* stored;
    int count;
    const char* expected;
  } cases[] = {
      {"25", 5, "25"},
      {"1:10/4:20/8:30", 5, "20"},
      {"1:10/4:20/8:30", 8, "30"},
      {"1:10/4:20/8:30", 0, "1:10/4:20/8:30"},  // no item applies: the whole text
      {"x/3:5", 3, "5"},                          // an item without ":" is passed over
      {"a:7/3:5", 1, "7"},                        // a number that is not whole counts as 0
      {"", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(OutdoorUnitLimitForCount(c.stored, c.count), c.expected);
  }
}

// Keys must match exactly, unlike the counts above: for "0:40/1:30" the key 2 gives the whole
// text, where a lower bound would have given 30.
TEST(OutdoorUnitLimit, PerKeyItems) {
  struct Case {
    const char* stored;
    int key;
    const char* expected;
  } cases[] = {
      {"0:40/1:30", 1, "30"},
      {"0:40/1:30", 0, "40"},
      {"0:40/1:30", 2, "0:40/1:30"},  // no item with the key: the whole text
      {"1:30/0:40", 1, "30"},         // any order: every item is read
      {"1:30/1:35", 1, "35"},         // the last match wins
      {"x:20/1:30", 0, "20"},         // a key that is no integer counts as 0
      {"40", 1, "40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(OutdoorUnitLimitForKey(c.stored, c.key), c.expected);
  }
}

TEST(OutdoorUnitLimit, ReadsTheColumnOfItsKind) {
  TMemTable ou;
  for (const char* column : {"OU_MAX_LEN_BTW_OU_AND_FAR_MK", "OU_MAX_LEN_BTW_OU_AND_FAR_IU", "OU_MAX_LEN_FROM_OU_TO_ALL_IU",
                             "OU_MAX_LEN_BTW_IU_TWIN", "OU_MAX_LEN_BTW_IU_TRIPLE", "OU_MAX_LEN_BTW_IU_QUAD",
                             "OU_MAX_HEIGHT_BTW_OU_AND_IU", "OU_MAX_LEN_BTW_MKIT_AND_IU"})
    ou.FieldDefs().Add(column, ftString, 50);
  ou.CreateTable();
  ou.Append();
  ou.FieldByName("OU_MAX_LEN_BTW_OU_AND_FAR_MK")->SetAsString("1:40/9:60");
  ou.FieldByName("OU_MAX_LEN_BTW_OU_AND_FAR_IU")->SetAsString("1:100/17:120/33:150");
  ou.FieldByName("OU_MAX_LEN_FROM_OU_TO_ALL_IU")->SetAsString("165");
  ou.FieldByName("OU_MAX_LEN_BTW_IU_TWIN")->SetAsString("8");
  ou.FieldByName("OU_MAX_LEN_BTW_IU_TRIPLE")->SetAsString("1:9/2:10");  // plain text: no list rule
  ou.FieldByName("OU_MAX_LEN_BTW_IU_QUAD")->SetAsString("12");
  ou.FieldByName("OU_MAX_HEIGHT_BTW_OU_AND_IU")->SetAsString("50");
  ou.FieldByName("OU_MAX_LEN_BTW_MKIT_AND_IU")->SetAsString("0:40/1:30");
  ou.Post();
  // The kind picks the column, and for kind 3 the count picks it too: 1 and 2 read the twin
  // column, 3 the triple, 4 the quad, and 5 has none. Kinds 0 and 1 apply the count rule, so 20 in
  // "1:100/17:120/33:150" gives 120. Kind 5 applies the key rule; 257 reduced to a byte is 1,
  // hence 30. Kind 6 gives an empty text.
  struct Case {
    int kind, count, key;
    const char* expected;
  } cases[] = {
      {0, 12, 0, "60"},
      {1, 20, 0, "120"},
      {1, 40, 0, "150"},
      {1, 0, 0, "1:100/17:120/33:150"},
      {2, 1, 0, "165"},
      {2, 64, 0, "165"},
      {3, 1, 0, "8"},
      {3, 2, 0, "8"},
      {3, 3, 0, "1:9/2:10"},
      {3, 4, 0, "12"},
      {3, 5, 0, ""},
      {4, 12, 0, "50"},
      {5, 0, 1, "30"},
      {5, 0, 2, "0:40/1:30"},
      {5, 0, 257, "30"},  // the key is a byte
      {6, 12, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " count " << c.count << " key " << c.key);
    // Starting from a non-empty text shows that the function overwrites the result even when no
    // limit is found.
    QString limit = "stale";
    GetOutdoorUnitLimit(&ou, c.kind, c.count, limit, c.key);
    EXPECT_EQ(limit, c.expected);
  }
  QString limit = "stale";
  // Without a table the result is emptied as well, although kind 1 is a valid kind.
  GetOutdoorUnitLimit(nullptr, 1, 1, limit, 0);
  EXPECT_EQ(limit, "");
}

}  // namespace
