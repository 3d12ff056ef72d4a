// Memory tables: indexes, ranges, copying, emptying; calculated and lookup fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/data/DataSetGuards.h"
#include "platform/data/TDataSource.h"
#include "tests/platform/data/DataTestUtil.h"

using namespace datatest;

namespace {

// Five rows, inserted in ID order, with repeated prices and groups and two names that differ only
// in case, so that the tie rules of an index show. The columns are ID, NAME, PRICE and GRP.
std::unique_ptr<TMemTable> Stock() {
  return MakeTable({{1, "pear", 2.0, 2},
                    {2, "Apple", 1.0, 1},
                    {3, "apple", 3.0, 1},
                    {4, "fig", 2.0, 3},
                    {5, "banana", 1.0, 2}});
}

TEST(MemTableIndexes, WalkingInIndexOrder) {
  struct Case {
    const char* index;
    QList<int> ids;
  };
  const Case cases[] = {
      {"", {1, 2, 3, 4, 5}},
      {"BY_NAME", {2, 3, 5, 4, 1}},           // "Apple" < "apple" in character order
      {"BY_NAME_CI", {2, 3, 5, 4, 1}},        // equal keys keep their insertion order
      {"BY_NAME_DESC", {1, 4, 5, 3, 2}},
      {"BY_PRICE_NAME", {2, 5, 4, 1, 3}},
      {"BY_GRP_PRICE_DESC", {4, 1, 5, 3, 2}},
  };
  auto t = Stock();
  t->IndexDefs().Add("BY_NAME", "NAME");
  t->IndexDefs().Add("BY_NAME_CI", "NAME", ixCaseInsensitive);
  t->IndexDefs().Add("BY_NAME_DESC", "NAME", ixDescending);
  // The name decides between equal prices: 2 and 5 at 1.0 come as "Apple", "banana", and 4 and 1
  // at 2.0 as "fig", "pear".
  t->IndexDefs().Add("BY_PRICE_NAME", "PRICE;NAME");
  // The descending option turns both fields round: group 3 comes first, then group 2 with price
  // 2.0 before 1.0, then group 1 with 3.0 before 1.0, which gives 4, 1, 5, 3, 2.
  t->IndexDefs().Add("BY_GRP_PRICE_DESC", "GRP;PRICE", ixDescending);
  t->UpdateIndexes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    t->SetIndexName(c.index);
    EXPECT_EQ(Ids(*t), c.ids);
  }
  // Naming the fields directly takes the place of the named index, which is why IndexName reads
  // empty afterwards.
  t->SetIndexFieldNames("GRP;ID");
  EXPECT_EQ(t->IndexName(), "");
  EXPECT_EQ(Ids(*t), QList<int>({2, 3, 1, 5, 4}));
}

TEST(MemTableIndexes, IndexesFollowEditsInsertsAndDeletes) {
  auto t = Stock();
  // ID as the second field makes the order of equal prices certain: 2 and 5 at 1.0, then 1 and 4
  // at 2.0, then 3.
  t->IndexDefs().Add("BY_PRICE", "PRICE;ID");
  t->SetIndexName("BY_PRICE");
  EXPECT_EQ(Ids(*t), QList<int>({2, 5, 1, 4, 3}));
  ASSERT_TRUE(t->Locate("ID", 3));
  t->Edit();
  // At 0.5 record 3 becomes the cheapest and moves from the last row to the first.
  t->FieldByName("PRICE")->SetAsFloat(0.5);
  t->Post();
  EXPECT_EQ(t->RecNo(), 1);  // the cursor follows the record to its new place
  t->Insert();
  t->FieldByName("ID")->SetAsInteger(6);
  // 1.5 falls after 3 at 0.5 and after 2 and 5 at 1.0, so the inserted record takes row 4 whatever
  // row Insert was called on.
  t->FieldByName("PRICE")->SetAsFloat(1.5);
  t->Post();
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 6);
  EXPECT_EQ(t->RecNo(), 4);
  ASSERT_TRUE(t->Locate("ID", 5));
  t->Delete();
  EXPECT_EQ(Ids(*t), QList<int>({3, 2, 6, 1, 4}));
  // Found through the current index's binary search.
  EXPECT_TRUE(t->Locate("PRICE;ID", QVariantList{1.5, 6}));
}

TEST(MemTableIndexes, UnknownIndexAndClearedDefinitions) {
  auto t = Stock();
  t->IndexDefs().Add("BY_NAME", "NAME");
  t->SetIndexName("BY_NAME");
  // The name is checked before the current index is given up, so a failed switch leaves both the
  // name and the order usable.
  EXPECT_THROW(t->SetIndexName("NOPE"), EDatabaseError);
  EXPECT_EQ(t->IndexName(), "BY_NAME");  // the old order stays
  EXPECT_EQ(Ids(*t), QList<int>({2, 3, 5, 4, 1}));
  // Index names are compared without regard to case, so this one clashes with BY_NAME.
  EXPECT_THROW(t->IndexDefs().Add("by_name", "ID"), EDatabaseError);
  EXPECT_THROW(t->IndexDefs().Add("X", ""), EDatabaseError);
  EXPECT_THROW(t->SetIndexFieldNames("NOPE"), EDatabaseError);
  // A list of nothing but blanks and separators names no field and is refused like an unknown
  // name.
  EXPECT_THROW(t->SetIndexFieldNames(" ; "), EDatabaseError);
  // Clearing the definitions also drops the selected index, and the rows fall back to the order of
  // insertion.
  t->IndexDefs().Clear();
  EXPECT_EQ(t->IndexName(), "");
  EXPECT_EQ(Ids(*t), QList<int>({1, 2, 3, 4, 5}));
  // Definitions survive Close; the index is selected again on Open.
  t->IndexDefs().Add("BY_NAME_DESC", "NAME", ixDescending);
  t->SetIndexName("BY_NAME_DESC");
  t->Close();
  // A memory table opens without rows, so two new ones are needed to show the order: descending by
  // name, "b" with ID 2 comes before "a" with ID 1.
  t->Open();
  t->Append();
  t->FieldByName("ID")->SetAsInteger(1);
  t->FieldByName("NAME")->SetAsString("a");
  t->Post();
  t->Append();
  t->FieldByName("ID")->SetAsInteger(2);
  t->FieldByName("NAME")->SetAsString("b");
  t->Post();
  EXPECT_EQ(Ids(*t), QList<int>({2, 1}));
}

TEST(MemTableIndexes, SwitchedOffIndexesShowTheNaturalOrderUntilRebuilt) {
  auto t = Stock();
  t->IndexDefs().Add("BY_NAME", "NAME");
  t->SetIndexName("BY_NAME");
  // The index stays selected by name but no longer orders the rows or takes in new ones.
  t->SetEnableIndexes(false);
  EXPECT_EQ(t->IndexName(), "BY_NAME");
  EXPECT_EQ(Ids(*t), QList<int>({1, 2, 3, 4, 5}));
  t->Append();  // bulk work without index upkeep
  t->FieldByName("ID")->SetAsInteger(6);
  t->FieldByName("NAME")->SetAsString("Zed");
  t->Post();
  t->UpdateIndexes();  // nothing while switched off
  EXPECT_EQ(Ids(*t), QList<int>({1, 2, 3, 4, 5, 6}));
  t->SetEnableIndexes(true);
  // The rebuild takes in the record posted meanwhile. In character order "Zed" stands between
  // "Apple" and "apple", so 6 comes second.
  t->UpdateIndexes();
  EXPECT_EQ(Ids(*t), QList<int>({2, 6, 3, 5, 4, 1}));
}

// Posts to an indexed table find their places lazily; whatever reads the table between two
// posts sees the order, position, bookmarks and window that placing each record at once gives.
TEST(MemTableIndexes, PostedRecordsTakeTheirPlaceWhateverReadsBetween) {
  // Each value names what is done between two posts. Nothing leaves all forty posts unread until
  // the end, and Position reads only the row number and the count.
  enum Probe { Nothing, Position, LocateEarlier, BookmarkBack, AppendCancelled, EditCurrent, DeleteCurrent, Window };
  for (Probe probe : {Nothing, Position, LocateEarlier, BookmarkBack, AppendCancelled, EditCurrent, DeleteCurrent, Window}) {
    SCOPED_TRACE(int(probe));
    auto t = MakeTable({});
    t->IndexDefs().Add("BY_PRICE", "PRICE");
    t->SetIndexName("BY_PRICE");
    // Records with GRP 0 are hidden, so row numbers and counts below are those of the visible rows
    // alone.
    t->OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("GRP")->AsInteger() != 0; };
    t->SetFiltered(true);
    TDataSource source;
    source.SetDataSet(t.get());
    TDataLink grid;
    if (probe == Window) {
      grid.SetDataSource(&source);
      grid.SetBufferCount(4);
    }
    // The visible records as (price, id), in index order: equal prices keep the order of posting.
    std::vector<std::pair<double, int>> shown;
    // The model the table is checked against. The comparison looks at the price alone, so
    // upper_bound gives the place after every equal price and keeps the order of posting; the
    // number paired with the price plays no part.
    auto place = [&](double price, int id) {
      shown.insert(std::upper_bound(shown.begin(), shown.end(), std::make_pair(price, 1 << 30),
                                    [](auto a, auto b) { return a.first < b.first; }),
                   {price, id});
    };
    // Gives the row counted from 1, as RecNo does. The record must be in the model: for a missing
    // one the result is one past the last row.
    auto rowOf = [&](int id) {
      return int(std::find_if(shown.begin(), shown.end(), [&](auto p) { return p.second == id; }) - shown.begin()) + 1;
    };
    int nextId = 1;
    for (int i = 0; i < 40; ++i) {
      const int id = nextId++;
      // Spreads whole prices from 0 to 22 out of order (0, 14, 5, 19, 10) and repeats them after
      // 23 records: 14 comes at i = 1 and again at i = 24, so equal keys are met too.
      const double price = (i * 37) % 23;
      // The first of every five records is hidden: i = 0, 5, 10 and so on.
      const bool visible = i % 5 != 0;
      t->Append();
      t->FieldByName("ID")->SetAsInteger(id);
      t->FieldByName("PRICE")->SetAsFloat(price);
      t->FieldByName("GRP")->SetAsInteger(visible ? 1 : 0);
      t->Post();
      if (visible) place(price, id);
      // Leaves before the checks below, because even reading RecNo would make the table settle the
      // new record's place.
      if (probe == Nothing) continue;
      // A hidden record leaves the cursor on the last row.
      const int expected = visible ? rowOf(id) : int(shown.size());
      // After the very first post the only record is hidden, so both the row and the count are 0.
      ASSERT_EQ(t->RecNo(), expected);
      ASSERT_EQ(t->RecordCount(), int(shown.size()));
      if (!visible) continue;
      switch (probe) {
        case LocateEarlier: {
          // Takes a row from changing parts of the model; it may also be the row just posted.
          const int earlier = shown[std::size_t(i * 7) % shown.size()].second;
          ASSERT_TRUE(t->Locate("ID", earlier));
          ASSERT_EQ(t->RecNo(), rowOf(earlier));
          break;
        }
        case BookmarkBack: {
          const TBookmark mark = t->Bookmark();
          t->Append();
          t->FieldByName("ID")->SetAsInteger(nextId);
          // Prices are whole numbers here, so half a unit less puts the new record just above the
          // rows of this price, for example 13.5 above 14. The marked row moves down by one, and
          // the bookmark must still find it.
          t->FieldByName("PRICE")->SetAsFloat(price - 0.5);
          t->FieldByName("GRP")->SetAsInteger(1);
          t->Post();
          place(price - 0.5, nextId++);
          ASSERT_TRUE(t->BookmarkValid(mark));
          t->GotoBookmark(mark);
          ASSERT_EQ(t->FieldByName("ID")->AsInteger(), id);
          ASSERT_EQ(t->RecNo(), rowOf(id));
          break;
        }
        case AppendCancelled:
          t->Append();
          t->Cancel();
          // A cancelled Append does not go back to the row it started from; the cursor stays on
          // the last row.
          ASSERT_EQ(t->RecNo(), int(shown.size()));
          break;
        case EditCurrent:
          if (i % 3 == 0) {
            t->Edit();
            t->FieldByName("PRICE")->SetAsFloat(price + 5);
            t->Post();
            // The old row has to leave the model before the new price is placed, since rowOf finds
            // a record by its ID alone. The edited record is the newest one, so placing it after
            // equal prices agrees with the order of insertion.
            shown.erase(shown.begin() + rowOf(id) - 1);
            place(price + 5, id);
            ASSERT_EQ(t->RecNo(), rowOf(id));
          }
          break;
        case DeleteCurrent:
          if (i % 4 == 1) {
            // Taken before the erase, after which rowOf could no longer find the record.
            const int row = rowOf(id);
            t->Delete();
            shown.erase(shown.begin() + row - 1);
            // The cursor moves to the record that takes over the row, or to the new last row if
            // the deleted one was last. At i = 1 the only visible record goes, and both sides are
            // 0.
            ASSERT_EQ(t->RecNo(), std::min(row, int(shown.size())));
          }
          break;
        case Window: {
          ASSERT_EQ(grid.RecordCount(), std::min(4, int(shown.size())));
          const int active = grid.ActiveRecord();
          ASSERT_TRUE(active >= 0 && active < grid.RecordCount());
          if (active > 0) {
            grid.SetActiveRecord(active - 1);  // the row the window shows above the current one
            // rowOf counts from 1, so one is taken off for the index into the model and one more
            // for the row above.
            ASSERT_EQ(t->FieldByName("ID")->AsInteger(), shown[std::size_t(rowOf(id) - 2)].second);
            // Puts the window back on the cursor's row; the ID check below would otherwise read
            // the row above.
            grid.SetActiveRecord(active);
          }
          ASSERT_EQ(t->FieldByName("ID")->AsInteger(), id);
          break;
        }
        default:
          break;
      }
    }
    // The last pass, i = 39, posts a visible record, and these two probes never move the cursor
    // afterwards, so it must stand on that record.
    if (probe == Nothing || probe == Position) { EXPECT_EQ(t->RecNo(), rowOf(nextId - 1)); }  // the last one posted
    QList<int> ids;
    for (auto p : shown) ids << p.second;
    // The final walk is made for every probe, so records whose places were left open until now are
    // checked as well.
    EXPECT_EQ(Ids(*t), ids);
    EXPECT_EQ(t->RecordCount(), int(shown.size()));
  }
}

TEST(MemTableRanges, RangeOnTheCurrentIndex) {
  struct Case {
    QVariantList from, to;
    QList<int> ids;
  };
  // A bound may name fewer fields than the index: {1} to {2} takes both groups at every price.
  // With both fields, {2, 2.0} leaves out record 5, of group 2 at 1.0, and begins at record 1.
  // Empty bounds restrict nothing.
  const Case cases[] = {
      {{1}, {1}, {2, 3}},
      {{1}, {2}, {2, 3, 5, 1}},
      {{2, 2.0}, {3, 9.0}, {1, 4}},
      {{5}, {9}, {}},
      {{}, {}, {2, 3, 5, 1, 4}},
  };
  auto t = Stock();
  t->SetIndexFieldNames("GRP;PRICE");
  for (const Case& c : cases) {
    SCOPED_TRACE(QVariant(c.from).toString().toStdString());
    t->SetRange(c.from, c.to);
    EXPECT_EQ(Ids(*t), c.ids);
  }
  t->SetRange({1}, {2});
  // The filter works on top of the range: of 2, 3, 5 and 1 only 3 and 1 cost more than 1.
  // Cancelling the range keeps the filter and lets in record 4.
  t->SetFilter("PRICE > 1");
  t->SetFiltered(true);
  EXPECT_EQ(Ids(*t), QList<int>({3, 1}));
  t->CancelRange();
  EXPECT_EQ(Ids(*t), QList<int>({3, 1, 4}));
  t->SetIndexFieldNames("");
  // A range is a stretch of the current index, so without one there is nothing to apply it to.
  EXPECT_THROW(t->SetRange({1}, {2}), EDatabaseError);
}

TEST(MemTableCopy, LoadFromDataSetMatchesFieldsByName) {
  auto source = Stock();
  source->SetFilter("GRP <> 3");
  source->SetFiltered(true);
  // Puts the source on a row other than the first, so the later checks can tell whether copying
  // returned it there.
  ASSERT_TRUE(source->Locate("ID", 5));

  TMemTable copy;
  // The structure option gives the empty target the source's fields, with their sizes, before the
  // rows are copied.
  copy.LoadFromDataSet(source.get(), mtcpoStructure);
  EXPECT_EQ(copy.FieldCount(), 4);
  EXPECT_EQ(copy.FieldByName("NAME")->Size(), 20);
  EXPECT_EQ(Ids(copy), QList<int>({1, 2, 3, 5}));  // the rows the filter shows
  EXPECT_EQ(source->FieldByName("ID")->AsInteger(), 5);  // the source keeps its place

  // Appending adds the four visible rows to the four already there; without options, below, the
  // old rows are replaced and four remain.
  copy.LoadFromDataSet(source.get(), mtcpoAppend);
  EXPECT_EQ(copy.RecordCount(), 8);
  copy.LoadFromDataSet(source.get(), {});
  EXPECT_EQ(copy.RecordCount(), 4);

  // A table of other fields takes only the matching ones.
  TMemTable narrow;
  // Three characters are too few for "pear", which is cut to "pea" and raises no error.
  narrow.FieldDefs().Add("NAME", ftString, 3);
  narrow.FieldDefs().Add("OTHER", ftInteger);
  // Matches GRP although the case differs, and the number 2 is converted to the text "2".
  narrow.FieldDefs().Add("grp", ftString, 5);
  narrow.CreateTable();
  narrow.LoadFromDataSet(source.get(), {});
  narrow.First();
  EXPECT_EQ(narrow.FieldByName("NAME")->AsString(), "pea");
  EXPECT_TRUE(narrow.FieldByName("OTHER")->IsNull());
  EXPECT_EQ(narrow.FieldByName("GRP")->AsString(), "2");

  // A value that does not fit leaves the rows as they were.
  TMemTable numbers;
  // "pear" cannot become an integer, so the copy fails on a value, after the target has been
  // accepted. The earlier row with 7 must survive, and the source must return to its row.
  numbers.FieldDefs().Add("NAME", ftInteger);
  numbers.CreateTable();
  numbers.Append();
  numbers.FieldByName("NAME")->SetAsInteger(7);
  numbers.Post();
  EXPECT_THROW(numbers.LoadFromDataSet(source.get(), {}), EDatabaseError);
  EXPECT_EQ(numbers.RecordCount(), 1);
  EXPECT_EQ(numbers.FieldByName("NAME")->AsInteger(), 7);
  EXPECT_EQ(source->FieldByName("ID")->AsInteger(), 5);

  // A table cannot be its own source, and a closed dataset is refused too.
  EXPECT_THROW(copy.LoadFromDataSet(&copy, {}), EDatabaseError);
  source->Close();
  EXPECT_THROW(copy.LoadFromDataSet(source.get(), {}), EDatabaseError);
  EXPECT_EQ(copy.RecordCount(), 4);  // nothing lost on a refused copy
}

TEST(MemTableCopy, EmptyTableAndCopyStructure) {
  auto t = Stock();
  t->SetIndexFieldNames("NAME");
  int events = 0;
  // Counts the events of single deletions. EmptyTable clears the rows without raising any, and
  // leaves the table open with its index still able to take new rows.
  t->BeforeDelete = [&](TDataSet*) { ++events; };
  t->EmptyTable();
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(t->IsEmpty());
  EXPECT_TRUE(t->Active());
  t->Append();
  t->FieldByName("ID")->SetAsInteger(1);
  t->Post();
  EXPECT_EQ(t->RecordCount(), 1);

  TMemTable shape;
  // Takes the four fields and none of the rows, though the original holds one by now.
  shape.CopyStructure(t.get());
  EXPECT_EQ(shape.FieldCount(), 4);
  EXPECT_TRUE(shape.IsEmpty());
}

TEST(MemTableCopy, PersistentFieldsDefineTheTable) {
  TMemTable t;
  // The constructor hooks the field into the table, so the pointer need not be kept; the field is
  // found by name later.
  new TField(&t, "CODE", ftString, 10);
  new TField(&t, "QTY", ftInteger);
  // No definitions were given, so CreateTable derives them from the fields already attached.
  t.CreateTable();
  EXPECT_EQ(t.FieldDefs().Count(), 2);
  t.Append();
  t.FieldByName("QTY")->SetAsInteger(3);
  t.Post();
  t.Close();
  EXPECT_EQ(t.FieldCount(), 2);  // persistent fields stay after Close
  // Names must be unique within a table, and fields can be added only while it is closed.
  EXPECT_THROW(new TField(&t, "QTY", ftInteger), EDatabaseError);
  t.Open();
  EXPECT_THROW(new TField(&t, "MORE", ftInteger), EDatabaseError);  // not while open
  TMemTable none;
  // With neither definitions nor fields there is nothing to build a table from.
  EXPECT_THROW(none.CreateTable(), EDatabaseError);
}

// Calculated and lookup fields: lines that look up their group's name.
class CalcLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    groups = MakeTable({{1, "fruit", 0, 0}, {2, "nut", 0, 0}, {3, "berry", 0, 0}});
    lines.FieldDefs().Add("ID", ftInteger);
    lines.FieldDefs().Add("QTY", ftInteger);
    lines.FieldDefs().Add("PRICE", ftFloat);
    lines.FieldDefs().Add("GRP", ftInteger);
    total = new TField(&lines, "TOTAL", ftFloat, 0, fkCalculated);
    groupName = new TField(&lines, "GROUP_NAME", ftString, 20, fkLookup);
    // The lookup takes GRP of the line, finds the group with that ID and shows its NAME. It is
    // described in full before the table is created.
    groupName->SetKeyFields("GRP");
    groupName->SetLookupDataSet(groups.get());
    groupName->SetLookupKeyFields("ID");
    groupName->SetLookupResultField("NAME");
    lines.OnCalcFields = [this](TDataSet* ds) {
      ++calcCalls;
      states << ds->State();
      ds->FieldByName("TOTAL")->SetAsFloat(ds->FieldByName("QTY")->AsInteger() * ds->FieldByName("PRICE")->AsFloat());
    };
    lines.CreateTable();
    for (auto [id, qty, price, grp] :
         std::initializer_list<std::tuple<int, int, double, int>>{{1, 2, 1.5, 1}, {2, 1, 4.0, 2}, {3, 3, 1.0, 9}}) {
      lines.Append();
      lines.FieldByName("ID")->SetAsInteger(id);
      lines.FieldByName("QTY")->SetAsInteger(qty);
      lines.FieldByName("PRICE")->SetAsFloat(price);
      lines.FieldByName("GRP")->SetAsInteger(grp);
      lines.Post();
    }
    lines.First();
  }
  // Declared before the lines, so at the end of a test the lookup table outlives the table that
  // refers to it.
  std::unique_ptr<TMemTable> groups;
  TMemTable lines;
  TField* total = nullptr;
  TField* groupName = nullptr;
  int calcCalls = 0;
  QList<TDataSetState> states;
};

TEST_F(CalcLookup, ValuesFollowTheRecord) {
  struct Case {
    int id;
    double total;
    QVariant group;
  };
  for (const Case& c : {Case{1, 3.0, "fruit"}, Case{2, 4.0, "nut"}, Case{3, 3.0, QVariant()}}) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(lines.Locate("ID", c.id));
    EXPECT_DOUBLE_EQ(total->AsFloat(), c.total);
    EXPECT_EQ(groupName->Value(), c.group);
  }
  // The event runs in a state of its own, the one in which a calculated field may be written; the
  // assignment that follows, made in browse state, is refused.
  EXPECT_TRUE(std::all_of(states.begin(), states.end(), [](TDataSetState s) { return s == dsCalcFields; }));
  EXPECT_THROW(total->SetAsFloat(1), EDatabaseError);  // calculated outside its event
  // Several result fields come back as a list in the order named, computed ones included.
  EXPECT_EQ(lines.Lookup("ID", 2, "TOTAL;GROUP_NAME"), QVariant(QVariantList{4.0, "nut"}));
}

TEST_F(CalcLookup, EditingRecalculatesAtOnceOrOnPost) {
  lines.Edit();
  // With automatic calculation on, both computed fields follow the edit before any post: 10 * 1.5
  // = 15.0, and group 3 reads "berry". Cancel restores them with the record.
  lines.FieldByName("QTY")->SetAsInteger(10);
  lines.FieldByName("GRP")->SetAsInteger(3);
  EXPECT_DOUBLE_EQ(total->AsFloat(), 15.0);
  EXPECT_EQ(groupName->AsString(), "berry");
  lines.Cancel();
  EXPECT_DOUBLE_EQ(total->AsFloat(), 3.0);

  // Now a change in the edit buffer leaves the total at 3.0, and the calculation waits for Post.
  lines.SetAutoCalcFields(false);
  lines.Edit();
  lines.FieldByName("QTY")->SetAsInteger(10);
  EXPECT_DOUBLE_EQ(total->AsFloat(), 3.0);  // not yet
  lines.Post();
  EXPECT_DOUBLE_EQ(total->AsFloat(), 15.0);
}

TEST_F(CalcLookup, FailingCalculationAfterAPostKeepsTheRecordAndOrder) {
  lines.SetIndexFieldNames("QTY");
  EXPECT_EQ(Ids(lines), QList<int>({2, 1, 3}));
  auto calc = lines.OnCalcFields;
  // Wraps the fixture's handler. It is captured by value, because a reference to OnCalcFields
  // would by then be this very handler and would call itself.
  lines.OnCalcFields = [calc](TDataSet* ds) {
    if (ds->FieldByName("QTY")->AsInteger() == 99) DatabaseError("cannot price");
    calc(ds);
  };
  ASSERT_TRUE(lines.Locate("ID", 2));
  // Keeps the failure out of the assignment of 99, where automatic calculation would run the
  // handler, and moves it to Post.
  lines.SetAutoCalcFields(false);
  lines.Edit();
  lines.FieldByName("QTY")->SetAsInteger(99);
  EXPECT_THROW(lines.Post(), EDatabaseError);
  EXPECT_EQ(lines.State(), dsBrowse);  // posted: the failure came after
  EXPECT_EQ(lines.FieldByName("ID")->AsInteger(), 2);
  // The record stays posted and in its place in the index: 99 is the largest quantity, so row 3.
  EXPECT_EQ(lines.RecNo(), 3);
  // The handler that raises has to go before the walk, which visits the record with 99 again.
  lines.OnCalcFields = calc;
  EXPECT_EQ(Ids(lines), QList<int>({1, 3, 2}));
  EXPECT_TRUE(lines.Locate("QTY", 99));
}

TEST_F(CalcLookup, WritingALookupFieldChoosesTheKey) {
  lines.Edit();
  // The text is searched in the lookup table's NAME, and the ID of the row found, 2, goes into
  // GRP. Text without a match raises and leaves the key alone; clearing the field clears the key.
  groupName->SetAsString("nut");
  EXPECT_EQ(lines.FieldByName("GRP")->AsInteger(), 2);
  EXPECT_THROW(groupName->SetAsString("stone"), EDatabaseError);
  EXPECT_EQ(lines.FieldByName("GRP")->AsInteger(), 2);
  groupName->Clear();
  EXPECT_TRUE(lines.FieldByName("GRP")->IsNull());
  lines.Cancel();
  EXPECT_TRUE(groupName->CanModify());
}

// A filter on the lookup table narrows what it offers (a list, a lookup field written), not
// what a stored key shows: every line keeps its group's name, searched by a scan or through an
// index, while the filter hides the group; a master's restriction still holds.
TEST_F(CalcLookup, AFilteredLookupTableStillNamesEveryStoredKey) {
  struct Case {
    const char* name;
    std::function<void(TMemTable&)> narrow;
  };
  const Case cases[] = {
      {"expression", [](TMemTable& t) { t.SetFilter("ID = 2"); }},
      {"event", [](TMemTable& t) { t.OnFilterRecord = [](TDataSet* d, bool& accept) { accept = d->FieldByName("ID")->AsInteger() == 2; }; }},
      {"expression, indexed",
       [](TMemTable& t) {
         // With an order on ID the key can be found through the index; the other cases leave the
         // rows unordered.
         t.SetIndexFieldNames("ID");
         t.SetFilter("ID = 2");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with a fresh table. The assignment destroys the previous one, so the field
    // has to be given the new table again.
    groups = MakeTable({{1, "fruit", 0, 0}, {2, "nut", 0, 0}, {3, "berry", 0, 0}});
    groupName->SetLookupDataSet(groups.get());
    c.narrow(*groups);
    groups->SetFiltered(true);
    ASSERT_EQ(Ids(*groups), QList<int>({2}));
    QStringList shown;
    for (lines.First(); !lines.Eof(); lines.Next()) shown << groupName->AsString();
    EXPECT_EQ(shown, QStringList({"fruit", "nut", ""}));
    // What the table offers stays narrowed: a hidden group is neither found nor chosen.
    EXPECT_FALSE(groups->Locate("ID", 1));
    EXPECT_EQ(groups->Lookup("ID", 1, "NAME"), QVariant());
    ASSERT_TRUE(lines.Locate("ID", 2));
    lines.Edit();
    // Choosing by text obeys the filter where showing a stored key does not: "fruit" is refused
    // and the key remains 2.
    EXPECT_THROW(groupName->SetAsString("fruit"), EDatabaseError);
    EXPECT_EQ(lines.FieldByName("GRP")->AsInteger(), 2);
    lines.Cancel();
  }
  groupName->SetLookupDataSet(nullptr);
}

// A lookup table that is the detail of a master shows only the master's rows, to a lookup too.
TEST_F(CalcLookup, ADetailLookupTableNamesOnlyItsMastersRows) {
  auto kinds = MakeTable({{1, "solid", 0, 0}, {2, "liquid", 0, 0}});
  groups = MakeTable({{1, "fruit", 0, 1}, {2, "nut", 0, 2}});
  TDataSource master;
  master.SetDataSet(kinds.get());
  groups->SetMasterSource(&master);
  groups->SetMasterFields("ID");
  // Names the detail's side of the link outright, so no index on GRP is needed.
  groups->SetDetailFields("GRP");
  groupName->SetLookupDataSet(groups.get());
  ASSERT_TRUE(kinds->Locate("ID", 2));
  ASSERT_EQ(Ids(*groups), QList<int>({2}));
  groups->SetFilter("ID = 99");
  groups->SetFiltered(true);
  QStringList shown;
  for (lines.First(); !lines.Eof(); lines.Next()) shown << groupName->AsString();
  EXPECT_EQ(shown, QStringList({"", "nut", ""})) << "the filter set aside, the master's restriction holds";
  groupName->SetLookupDataSet(nullptr);
  // The master source and its table are locals that end with this test, while the groups belong to
  // the fixture.
  groups->SetMasterSource(nullptr);
}

TEST_F(CalcLookup, FiltersIndexesAndCopiesSeeCalculatedValues) {
  lines.SetFilter("GROUP_NAME IS NOT NULL AND TOTAL > 3.5");
  lines.SetFiltered(true);
  EXPECT_EQ(Ids(lines), QList<int>({2}));
  lines.SetFiltered(false);
  lines.SetIndexFieldNames("TOTAL;ID");
  EXPECT_EQ(Ids(lines), QList<int>({1, 3, 2}));
  EXPECT_TRUE(lines.Locate("GROUP_NAME", "nut"));
  EXPECT_EQ(lines.FieldByName("ID")->AsInteger(), 2);

  TMemTable flat;
  // The options carry the calculated and the lookup field over as plain data fields, so the copy
  // keeps their values without the event or the lookup table.
  flat.LoadFromDataSet(&lines, mtcpoStructure | mtcpoCalculated | mtcpoLookup);
  EXPECT_EQ(flat.FieldByName("TOTAL")->FieldKind(), fkData);
  ASSERT_TRUE(flat.Locate("ID", 2));
  EXPECT_DOUBLE_EQ(flat.FieldByName("TOTAL")->AsFloat(), 4.0);
  EXPECT_EQ(flat.FieldByName("GROUP_NAME")->AsString(), "nut");
}

TEST_F(CalcLookup, RecalcOnFetchOffKeepsComputedValues) {
  // Moves over the rows while fetching still recalculates, so their computed values are in place
  // before the count is taken.
  lines.Last();
  lines.First();
  const int before = calcCalls;
  lines.SetRecalcOnFetch(false);
  groups->Locate("ID", 1);
  groups->Edit();
  // Renames the group behind the lines. The old name may go on showing only while recalculation on
  // fetch is off.
  groups->FieldByName("NAME")->SetAsString("FRUIT");
  groups->Post();
  lines.Next();
  lines.Prior();
  EXPECT_EQ(groupName->AsString(), "fruit");  // kept from the last calculation
  EXPECT_EQ(calcCalls, before);
  lines.SetRecalcOnFetch(true);
  lines.Next();
  lines.Prior();
  EXPECT_EQ(groupName->AsString(), "FRUIT");
  groups->Close();  // a closed lookup dataset gives null
  lines.Next();
  lines.Prior();
  EXPECT_TRUE(groupName->IsNull());
}

TEST_F(CalcLookup, DestroyedLookupDataSetIsForgotten) {
  // The field must drop its pointer to the destroyed table; the next fetch then gives null.
  groups.reset();
  EXPECT_EQ(groupName->LookupDataSet(), nullptr);
  lines.Next();
  EXPECT_TRUE(groupName->IsNull());
}

}  // namespace

namespace {

// A table filled when first used, by a loader that counts its runs: Stock's rows, with an index
// by name that the loader defines and selects.
struct LoadOnUse {
  TMemTable table;
  int runs = 0;
  LoadOnUse() {
    // Only stores the loader. It captures this, so the object must stay where it was built. The
    // loader uses the table itself, and that use does not start another load: the tests find one
    // run.
    table.LoadWhenFirstUsed([this] {
      ++runs;
      auto rows = Stock();
      table.LoadFromDataSet(rows.get(), mtcpoStructure);
      table.IndexDefs().Add("BY_NAME", "NAME");
      table.SetIndexName("BY_NAME");
      // Leaves the cursor on the first row by name, "Apple", which a first use that reads a field
      // then sees.
      table.First();
    });
  }
};

TEST(MemTableLoadOnUse, TheFirstUseOfAnyKindFillsTheTableOnce) {
  struct Case {
    const char* use;
    std::function<void(TMemTable&)> act;
  };
  const Case cases[] = {
      {"Active", [](TMemTable& t) { EXPECT_TRUE(t.Active()); }},
      {"RecordCount", [](TMemTable& t) { EXPECT_EQ(t.RecordCount(), 5); }},
      {"FieldByName", [](TMemTable& t) { EXPECT_EQ(t.FieldByName("NAME")->AsString(), "Apple"); }},
      {"Locate", [](TMemTable& t) { EXPECT_TRUE(t.Locate("ID", 4)); }},
      {"Lookup", [](TMemTable& t) { EXPECT_EQ(t.Lookup("ID", 5, "NAME").toString(), "banana"); }},
      {"Eof", [](TMemTable& t) { EXPECT_FALSE(t.Eof()); }},
      {"IndexName", [](TMemTable& t) { EXPECT_EQ(t.IndexName(), "BY_NAME"); }},
      // Settings made before the first use apply to the filled table, not to an empty one that the
      // loader would then reset.
      {"SetIndexFieldNames", [](TMemTable& t) { t.SetIndexFieldNames("PRICE;ID"); EXPECT_EQ(Ids(t), QList<int>({2, 5, 1, 4, 3})); }},
      {"SetFilter", [](TMemTable& t) { t.SetFilter("GRP = 1"); t.SetFiltered(true); EXPECT_EQ(Ids(t), QList<int>({2, 3})); }},
      {"Close", [](TMemTable& t) { t.Close(); t.Open(); EXPECT_EQ(t.FieldCount(), 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.use);
    LoadOnUse lazy;
    // Asking whether a load is pending is not a use and does not start one.
    EXPECT_TRUE(lazy.table.LoadPending());
    EXPECT_EQ(lazy.runs, 0);
    c.act(lazy.table);
    EXPECT_EQ(lazy.runs, 1);
    EXPECT_FALSE(lazy.table.LoadPending());
    // A later use finds the table filled and does not run the loader again.
    lazy.table.First();
    EXPECT_EQ(lazy.runs, 1);
  }
}

TEST(MemTableLoadOnUse, ALookupFieldFillsItsLookupTable) {
  LoadOnUse groups;
  TMemTable lines;
  lines.FieldDefs().Add("GRP_ID", ftInteger);
  auto* name = new TField(&lines, "GROUP_NAME", ftString, 20, fkLookup);
  name->SetKeyFields("GRP_ID");
  name->SetLookupDataSet(&groups.table);
  name->SetLookupKeyFields("ID");
  name->SetLookupResultField("NAME");
  lines.CreateTable();
  lines.Append();
  lines.FieldByName("GRP_ID")->SetAsInteger(4);
  lines.Post();
  // Key 4 names Stock's "fig", so the lookup read filled rows although nothing here touched the
  // groups directly.
  EXPECT_EQ(name->AsString(), "fig");
  EXPECT_EQ(groups.runs, 1);
}

TEST(MemTableLoadOnUse, AFailingLoaderRaisesOnceAndLeavesTheTableClosed) {
  TMemTable table;
  int runs = 0;
  table.LoadWhenFirstUsed([&] {
    ++runs;
    DatabaseError(QStringLiteral("no catalogue"));
  });
  // The loader's error reaches whoever made the first use.
  EXPECT_THROW(table.First(), EDatabaseError);
  // Asking for Active would itself start a pending load; the count of one after it shows that a
  // failed loader is not tried again.
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(runs, 1);
}

TEST(MemTableLoadOnUse, ALoaderIsReplacedOrDroppedUnrun) {
  int first = 0, second = 0;
  {
    TMemTable table;
    table.LoadWhenFirstUsed([&] { ++first; });
    // Takes the place of the first loader, which is dropped without running. This one builds the
    // table directly from a definition.
    table.LoadWhenFirstUsed([&] {
      ++second;
      table.FieldDefs().Add("ID", ftInteger);
      table.CreateTable();
    });
    EXPECT_TRUE(table.Active());
    // The table is already filled, so this loader only waits, and the end of the block drops it;
    // the counters live outside to be read afterwards.
    table.LoadWhenFirstUsed([&] { ++first; });
  }  // destroyed with a loader pending
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

}  // namespace

// The data stamp tells whether a walk over the table still reads what it read: every change of the
// rows or of the visible order gives a new one, reading gives none.
TEST(MemTableDataStamp, ChangesWithTheRowsOrTheirOrderAndNotWithReading) {
  struct Case {
    const char* what;
    std::function<void(TMemTable&)> act;
    bool changes;
  };
  const Case cases[] = {
      {"a walk, a search and a look-up",
       [](TMemTable& t) {
         (void)Ids(t);
         EXPECT_TRUE(t.Locate("NAME", "fig"));
         EXPECT_EQ(t.Lookup("ID", 2, "NAME").toString(), "Apple");
       },
       false},
      {"a bookmark kept and gone back to",
       [](TMemTable& t) {
         const TBookmarkKeeper keep(&t);
         t.Last();
       },
       false},
      {"an edit cancelled",
       [](TMemTable& t) {
         t.Edit();
         t.FieldByName("PRICE")->SetAsFloat(9);
         // The edit changed only the record being edited and never the stored rows, so the stamp
         // stays.
         t.Cancel();
       },
       false},
      {"an edit posted",
       [](TMemTable& t) {
         t.Edit();
         t.FieldByName("PRICE")->SetAsFloat(9);
         t.Post();
       },
       true},
      {"a row appended",
       [](TMemTable& t) {
         t.Append();
         t.FieldByName("ID")->SetAsInteger(6);
         t.Post();
       },
       true},
      {"a row deleted", [](TMemTable& t) { t.Delete(); }, true},
      {"emptied", [](TMemTable& t) { t.EmptyTable(); }, true},
      {"closed and opened again",
       [](TMemTable& t) {
         t.Close();
         t.Open();
       },
       true},
      {"filtered",
       [](TMemTable& t) {
         t.SetFilter("GRP = 1");
         t.SetFiltered(true);
       },
       true},
      {"another order", [](TMemTable& t) { t.SetIndexFieldNames("NAME"); }, true},
      {"a range",
       [](TMemTable& t) {
         t.SetIndexFieldNames("GRP");
         // Setting the order has already changed the stamp, so the range is measured from here to
         // show that it gives a new one of its own.
         const quint64 ordered = t.DataStamp();
         t.SetRange({1}, {1});
         EXPECT_NE(t.DataStamp(), ordered);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = Stock();
    const quint64 before = t->DataStamp();
    c.act(*t);
    // Stamps are compared only for being equal or not; nothing here relies on their size or on one
    // being larger than another.
    EXPECT_EQ(t->DataStamp() != before, c.changes);
  }
  // Two tables holding the same rows still differ: a stamp names one table's state.
  EXPECT_NE(Stock()->DataStamp(), Stock()->DataStamp());
}
