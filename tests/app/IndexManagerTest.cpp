// The index memory of in-memory tables, and the outdoor-unit piping limits.
#include <gtest/gtest.h>

#include "app/uIndexManager.h"
#include "app/uOutdoorUnitLimit.h"
#include "platform/data/TMemTable.h"
#include "tests/support/QtPrinters.h"

namespace {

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
  EXPECT_ANY_THROW(IndexManager->SetIndex(t.get(), "NoSuchIndex"));
  EXPECT_EQ(t->IndexName(), "ByB");
  IndexManager->SetIndex(t.get(), TIndexManager::RestoreLastIndex);
  EXPECT_EQ(t->IndexName(), "ByA");

  auto unseen = tableWithIndexes();
  unseen->SetIndexName("ByBA");
  EXPECT_ANY_THROW(IndexManager->SetIndex(unseen.get(), "NoSuchIndex"));
  IndexManager->SetIndex(unseen.get(), TIndexManager::RestoreLastIndex);
  EXPECT_EQ(unseen->IndexName(), "");  // still never changed through the manager
}

TEST(IndexManager, RestoringAnUnseenTableLeavesItWithoutIndex) {
  auto t = tableWithIndexes();
  t->SetIndexName("ByA");
  IndexManager->SetIndex(t.get(), TIndexManager::RestoreLastIndex);
  EXPECT_EQ(t->IndexName(), "");
}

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

TEST(OutdoorUnitLimit, ReadsTheColumnOfItsKind) {
  TMemTable ou;
  ou.FieldDefs().Add("OU_MAX_LEN_BTW_OU_AND_FAR_IU", ftString, 50);
  ou.FieldDefs().Add("OU_MAX_LEN_FROM_OU_TO_ALL_IU", ftString, 50);
  ou.FieldDefs().Add("OU_MAX_HEIGHT_BTW_OU_AND_IU", ftString, 50);
  ou.CreateTable();
  ou.Append();
  ou.FieldByName("OU_MAX_LEN_BTW_OU_AND_FAR_IU")->SetAsString("1:100/10:150");
  ou.FieldByName("OU_MAX_LEN_FROM_OU_TO_ALL_IU")->SetAsString("300");
  ou.FieldByName("OU_MAX_HEIGHT_BTW_OU_AND_IU")->SetAsString("50");
  ou.Post();
  QString limit;
  GetOutdoorUnitLimit(&ou, 1, 12, limit, 0);
  EXPECT_EQ(limit, "150");
  GetOutdoorUnitLimit(&ou, 2, 12, limit, 0);
  EXPECT_EQ(limit, "300");
  GetOutdoorUnitLimit(&ou, 4, 12, limit, 0);
  EXPECT_EQ(limit, "50");
  GetOutdoorUnitLimit(&ou, 3, 12, limit, 0);
  EXPECT_EQ(limit, "");
}

}  // namespace
