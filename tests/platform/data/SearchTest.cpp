// Locate and Lookup, with and without a matching index.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/data/TLocateObject.h"
#include "tests/platform/data/DataTestUtil.h"

using namespace datatest;

namespace {

std::unique_ptr<TMemTable> Catalogue() {
  return MakeTable({{1, "apple", 1.5, 1},
                    {2, "Banana", 0.5, 1},
                    {3, "cherry", 4.0, 2},
                    {4, "Apricot", 2.0, 2},
                    {5, "apricot", 3.0, 3},
                    {6, nullptr, 9.0, 3}});
}

struct LocateCase {
  const char* fields;
  QVariant values;
  TLocateOptions options;
  int expectedId;  // 0: not found
};

// The order a matching index imposes: which of several matches comes first.
enum class Order { Natural, IndexedByName, IndexedByNameCaseInsensitive, IndexedByNameDescending, OtherIndexCurrent };

void Prepare(TMemTable& t, Order setup) {
  t.IndexDefs().Add("BY_NAME", "NAME");
  t.IndexDefs().Add("BY_NAME_CI", "NAME", ixCaseInsensitive);
  t.IndexDefs().Add("BY_NAME_DESC", "NAME;GRP", ixDescending);
  t.IndexDefs().Add("BY_GRP_NAME", "GRP;NAME");
  switch (setup) {
    case Order::Natural:
      break;
    case Order::IndexedByName:
      t.SetIndexName("BY_NAME");
      break;
    case Order::IndexedByNameCaseInsensitive:
      t.SetIndexName("BY_NAME_CI");
      break;
    case Order::IndexedByNameDescending:
      t.SetIndexName("BY_NAME_DESC");
      break;
    case Order::OtherIndexCurrent:
      t.UpdateIndexes();  // every index built; the order stays natural
      break;
  }
}

TEST(Locate, EachOptionOnIndexedAndUnindexedFields) {
  const LocateCase cases[] = {
      {"NAME", "apricot", {}, 5},
      {"NAME", "APRICOT", {}, 0},
      {"NAME", "Cherry", loCaseInsensitive, 3},
      {"NAME", "apr", loPartialKey, 5},
      {"NAME", "ap", loPartialKey, 0},  // depends on order: checked below
      {"NAME", "BAN", loCaseInsensitive | loPartialKey, 2},
      {"NAME", "ban", loPartialKey, 0},
      {"NAME", "kiwi", loCaseInsensitive | loPartialKey, 0},
      {"NAME", QVariant(), {}, 6},  // null finds the null
      {"ID", 3, {}, 3},
      {"ID", "4", {}, 4},       // text converted to the field's type
      {"ID", "four", {}, 0},    // not convertible: not found, no error
      {"GRP;NAME", QVariantList{2, "apricot"}, {}, 0},
      {"GRP;NAME", QVariantList{2, "apricot"}, loCaseInsensitive, 4},
      {"GRP;NAME", QVariantList{3, "apr"}, loPartialKey, 5},
      {"NAME;GRP", QVariantList{"apr", 3}, loPartialKey | loCaseInsensitive, 5},
      {"PRICE", 2.0, {}, 4},
  };
  for (Order setup : {Order::Natural, Order::IndexedByName, Order::IndexedByNameCaseInsensitive,
                      Order::IndexedByNameDescending, Order::OtherIndexCurrent}) {
    for (const LocateCase& c : cases) {
      SCOPED_TRACE(QString("setup %1, %2 = %3, options %4")
                       .arg(int(setup))
                       .arg(c.fields, c.values.toString())
                       .arg(int(c.options))
                       .toStdString());
      auto t = Catalogue();
      Prepare(*t, setup);
      t->Last();
      const bool found = t->Locate(c.fields, c.values, c.options);
      if (QString(c.fields) == "NAME" && c.values == QVariant("ap")) {
        // "apple", "apricot" and "Apricot" start with "ap" case-sensitively; the first in the
        // visible order wins.
        ASSERT_TRUE(found);
        const int first = setup == Order::IndexedByNameDescending ? 5 : 1;
        EXPECT_EQ(t->FieldByName("ID")->AsInteger(), first);
        continue;
      }
      EXPECT_EQ(found, c.expectedId != 0);
      if (found) EXPECT_EQ(t->FieldByName("ID")->AsInteger(), c.expectedId);
      else EXPECT_TRUE(t->Eof());  // a failed Locate stays put
    }
  }
}

TEST(Locate, FindsTheFirstMatchInTheVisibleOrderAndRespectsFilters) {
  auto t = Catalogue();
  t->IndexDefs().Add("BY_NAME_CI", "NAME", ixCaseInsensitive);
  t->IndexDefs().Add("BY_PRICE_DESC", "PRICE", ixDescending);
  t->UpdateIndexes();
  t->SetIndexName("BY_PRICE_DESC");
  // Both apricots match case-insensitively; in price-descending order id 5 (3.0) comes first.
  ASSERT_TRUE(t->Locate("NAME", "APRICOT", loCaseInsensitive));
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 5);
  t->SetFilter("GRP <> 3");
  t->SetFiltered(true);
  ASSERT_TRUE(t->Locate("NAME", "APRICOT", loCaseInsensitive));
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 4);
  EXPECT_FALSE(t->Locate("ID", 6));
}

// Several records share the key and the index searched is not the visible order: the first
// match in the natural order wins, also once a record was inserted before the others.
TEST(Locate, DuplicateKeysThroughAnIndexThatIsNotTheOrderFindTheFirstVisible) {
  struct Case {
    const char* name;
    bool definedIndex;   // else the index made for repeated searches
    bool insertBefore;   // a record with the key inserted before the first of them
    int expectedId;
  };
  const Case cases[] = {
      {"defined index", true, false, 2},
      {"defined index, inserted before", true, true, 99},
      {"search index", false, false, 2},
      {"search index, inserted before", false, true, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = std::make_unique<TMemTable>();
    t->FieldDefs().Add("ID", ftInteger);
    t->FieldDefs().Add("GRP", ftInteger);
    if (c.definedIndex) t->IndexDefs().Add("BY_GRP", "GRP");
    t->CreateTable();
    for (int id = 1; id <= 20; ++id) {  // enough records for a search index of their own
      t->Append();
      t->FieldByName("ID")->SetAsInteger(id);
      t->FieldByName("GRP")->SetAsInteger(id % 4);
      t->Post();
    }
    if (c.definedIndex) t->UpdateIndexes();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(t->Locate("GRP", 3));  // the search index is made by now
    if (c.insertBefore) {
      ASSERT_TRUE(t->Locate("ID", 2));
      t->Insert();
      t->FieldByName("ID")->SetAsInteger(99);
      t->FieldByName("GRP")->SetAsInteger(2);
      t->Post();
    }
    t->Last();
    ASSERT_TRUE(t->Locate("GRP", 2));
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), c.expectedId);
    EXPECT_EQ(t->Lookup("GRP", 2, "ID").toInt(), c.expectedId);
  }
}

TEST(Locate, PostsAPendingEditAndKeepsIndexesCurrent) {
  auto t = Catalogue();
  t->SetIndexFieldNames("NAME");
  ASSERT_TRUE(t->Locate("ID", 3));
  t->Edit();
  t->FieldByName("NAME")->SetAsString("zucchini");
  ASSERT_TRUE(t->Locate("NAME", "zucchini"));
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 3);
  EXPECT_FALSE(t->Locate("NAME", "cherry"));
  EXPECT_EQ(t->RecNo(), t->RecordCount());  // sorted last
}

// A key the field could only store changed (cut to the field's size, rounded to an integer)
// matches nothing, with or without an index.
TEST(Locate, KeysTheFieldCannotHoldFindNothing) {
  struct Case {
    const char* field;
    QVariant key;
    TLocateOptions options;
  };
  const QString full20 = "abcdefghijklmnopqrst";  // NAME holds 20 characters
  const Case cases[] = {
      {"NAME", full20 + "u", {}},
      {"NAME", full20 + "U", loCaseInsensitive},
      {"NAME", full20 + "u", loPartialKey},
      {"ID", 2.5, {}},
      {"ID", 1.6, {}},
  };
  for (bool indexed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(QString("%1 = %2, indexed %3").arg(c.field, c.key.toString()).arg(indexed).toStdString());
      auto t = MakeTable({{1, "abcdefghijklmnopqrst", 1, 1}, {2, "b", 2, 2}, {3, "c", 3, 3}});
      if (indexed) t->SetIndexFieldNames(c.field);
      t->Last();
      EXPECT_FALSE(t->Locate(c.field, c.key, c.options));
      EXPECT_TRUE(t->Eof());
      EXPECT_FALSE(t->Lookup(c.field, c.key, "ID").isValid());
    }
  }
  auto t = MakeTable({{1, "abcdefghijklmnopqrst", 1, 1}, {2, "b", 2, 2}});
  EXPECT_TRUE(t->Locate("NAME", full20));  // the whole value still matches
  // Twenty characters outside the basic plane fill the field too (forty QChars).
  QString wide;
  for (int i = 0; i < 20; ++i) wide += QString::fromUtf8("\U0001F600");
  t->Edit();
  t->FieldByName("NAME")->SetAsString(wide);
  t->Post();
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), wide);
  EXPECT_TRUE(t->Locate("NAME", wide));
  EXPECT_FALSE(t->Locate("NAME", wide + "u"));
  EXPECT_TRUE(t->Locate("ID", 2.0));
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 2);
}

// A NaN is a value of its own: it matches no number, and an index over it stays sorted.
TEST(Locate, NaNMatchesNoNumber) {
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed);
    auto t = MakeTable({{1, "nan", 0, 1}, {2, "one", 1.0, 1}, {3, "two", 2.0, 1}, {4, "half", 0.5, 1}});
    t->Edit();
    t->FieldByName("PRICE")->SetAsFloat(std::nan(""));
    t->Post();
    if (indexed) t->SetIndexFieldNames("PRICE");
    for (double price : {0.5, 1.0, 2.0}) {
      ASSERT_TRUE(t->Locate("PRICE", price));
      EXPECT_EQ(t->FieldByName("PRICE")->AsFloat(), price);
    }
    EXPECT_FALSE(t->Locate("PRICE", 3.0));
    t->SetFilter("PRICE = 1");
    t->SetFiltered(true);
    EXPECT_EQ(Ids(*t), QList<int>({2}));
    t->SetFiltered(false);
    if (indexed) {
      EXPECT_EQ(Ids(*t), QList<int>({1, 4, 2, 3}));
    }
  }
}

TEST(Locate, BadArgumentsRaise) {
  auto t = Catalogue();
  EXPECT_THROW(t->Locate("NOPE", 1), EDatabaseError);
  EXPECT_THROW(t->Locate("ID;NAME", 1), EDatabaseError);
  EXPECT_THROW(t->Locate("ID;NAME", QVariantList{1}), EDatabaseError);
}

TEST(LocateObject, SearchesTheTextOfAField) {
  struct Case {
    const char* field;
    QString text;
    bool exact, caseSensitive;
    int expectedId;  // 0: not found, the record stays
  };
  const Case cases[] = {
      {"NAME", "apr", false, true, 5},
      {"NAME", "APR", false, false, 4},
      {"NAME", "APR", false, true, 0},
      {"NAME", "cherry", true, true, 3},
      {"NAME", "cher", true, true, 0},
      {"PRICE", "4", true, true, 3},  // numbers by their text
      {"PRICE", "0.", false, true, 2},
      {"ID", "7", true, true, 0},
      {"NOPE", "x", true, true, 0},  // an error is not found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((QString(c.field) + " " + c.text).toStdString());
    auto t = Catalogue();
    t->SetIndexFieldNames("NAME");
    t->SetRecNo(2);
    const int before = t->FieldByName("ID")->AsInteger();
    TLocateObject locator(t.get());
    EXPECT_EQ(locator.Locate(c.field, c.text, c.exact, c.caseSensitive), c.expectedId != 0);
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), c.expectedId ? c.expectedId : before);
  }
}

TEST(Lookup, ReturnsValuesWithoutMoving) {
  auto t = Catalogue();
  t->SetRecNo(2);
  int scrolls = 0;
  t->AfterScroll = [&](TDataSet*) { ++scrolls; };
  EXPECT_EQ(t->Lookup("ID", 3, "NAME"), QVariant("cherry"));
  EXPECT_EQ(t->Lookup("GRP;NAME", QVariantList{2, "Apricot"}, "ID;PRICE"), QVariant(QVariantList{4, 2.0}));
  EXPECT_FALSE(t->Lookup("ID", 42, "NAME").isValid());
  EXPECT_EQ(t->RecNo(), 2);
  EXPECT_EQ(scrolls, 0);
}

}  // namespace

namespace {

// The first visible record (walking the current order) whose GRP and NAME are the ones given.
int FirstByWalking(TMemTable& t, int group, const QString& name) {
  const TBookmark mark = t.Bookmark();
  int found = 0;
  for (t.First(); !t.Eof() && !found; t.Next())
    if (t.FieldByName("GRP")->AsInteger() == group && t.FieldByName("NAME")->AsString() == name)
      found = t.FieldByName("ID")->AsInteger();
  if (t.BookmarkValid(mark)) t.GotoBookmark(mark);
  return found;
}

}  // namespace

// Searches repeated on fields no index serves are answered by an index built for them: they
// still find the first visible match in the current order while records change between them.
TEST(Locate, RepeatedSearchesFindWhatAScanFinds) {
  auto t = MakeTable({});
  for (int i = 1; i <= 60; ++i) {
    t->Append();
    t->FieldByName("ID")->SetAsInteger(i);
    t->FieldByName("NAME")->SetAsString(QString("n%1").arg(i % 7));
    t->FieldByName("PRICE")->SetAsFloat((i * 13) % 17);
    t->FieldByName("GRP")->SetAsInteger(i % 3);
    t->Post();
  }
  t->IndexDefs().Add("BY_PRICE", "PRICE");
  t->SetIndexName("BY_PRICE");
  t->SetFilter("PRICE <> 5");
  t->SetFiltered(true);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    for (int group = 0; group < 3; ++group)
      for (int n = 0; n < 8; ++n) {  // n7 matches nothing
        const QString name = QString("n%1").arg(n);
        const int expected = FirstByWalking(*t, group, name);
        ASSERT_EQ(t->Locate("GRP;NAME", QVariantList{group, name}), expected != 0);
        if (expected) { ASSERT_EQ(t->FieldByName("ID")->AsInteger(), expected); }
        ASSERT_EQ(t->Lookup("GRP;NAME", QVariantList{group, name}, "ID"), expected ? QVariant(expected) : QVariant());
      }
    // Changes between the searches: a key edited, a record deleted, one appended.
    if (t->Locate("ID", 10 + round)) {  // unless the filter hides it
      t->Edit();
      t->FieldByName("NAME")->SetAsString(QString("n%1").arg(round % 7));
      t->FieldByName("GRP")->SetAsInteger((round + 1) % 3);
      t->Post();
    }
    if (t->Locate("ID", 30 + round)) t->Delete();
    t->Append();
    t->FieldByName("ID")->SetAsInteger(100 + round);
    t->FieldByName("NAME")->SetAsString(QString("n%1").arg((round * 3) % 7));
    t->FieldByName("PRICE")->SetAsFloat(round % 4);
    t->FieldByName("GRP")->SetAsInteger(round % 3);
    t->Post();
  }
  // The order of the table is still the current index's.
  t->SetIndexFieldNames("GRP;NAME");
  int lastGroup = -1;
  QString lastName;
  for (t->First(); !t->Eof(); t->Next()) {
    const int group = t->FieldByName("GRP")->AsInteger();
    const QString name = t->FieldByName("NAME")->AsString();
    ASSERT_TRUE(group > lastGroup || (group == lastGroup && name >= lastName));
    lastGroup = group;
    lastName = name;
  }
}
