// Filter texts, the filter event, and navigation over the filtered records.
#include <gtest/gtest.h>

#include <functional>

#include "platform/data/TDataSource.h"
#include "tests/platform/data/DataTestUtil.h"

using namespace datatest;

namespace {

// Differs from Fruits in the last two rows: a name with a quote in it, to test doubled quotes, and
// a null name in group 8, to test how null compares.
std::unique_ptr<TMemTable> Lines() {
  return MakeTable({{1, "apple", 1.5, 1},
                    {2, "Banana", 0.5, 1},
                    {3, "cherry", 4.0, 2},
                    {4, "it's", 2.0, 2},
                    {5, nullptr, 3.0, 8}});
}

struct FilterCase {
  QString text;
  QList<int> ids;
  TFilterOptions options = {};
};

TEST(FilterText, ExpressionsSelectTheRightRecords) {
  // NOT takes in just the comparison after it: in "(GRP=1 OR GRP=2) AND NOT PRICE>1" the bracket
  // passes rows 1 to 4, and of these only row 2, at 0.5, is not above 1. A star at the end of a
  // text matches by its beginning unless foNoPartialCompare is set. Row 5 has no name, so
  // "NAME<>'a*'" leaves it out, while "NAME = ''" finds it.
  const FilterCase cases[] = {
      {"GRP=1", {1, 2}},
      {"GRP = 8", {5}},
      {"GRP<>1", {3, 4, 5}},
      {"GRP != 1", {3, 4, 5}},
      {"PRICE > 1.5", {3, 4, 5}},
      {"PRICE >= 1.5", {1, 3, 4, 5}},
      {"PRICE < 1,5", {}},  // "1,5" is not a number here: a syntax error would have raised
      {"GRP=2 AND PRICE<3", {4}},
      {"GRP=1 or GRP=8", {1, 2, 5}},
      {"NOT (GRP=1 OR GRP=2)", {5}},
      {"(GRP=1 OR GRP=2) AND NOT PRICE>1", {2}},
      {"NAME='cherry'", {3}},
      {"NAME = \"cherry\"", {3}},
      {"NAME='it''s'", {4}},
      {"NAME='CHERRY'", {}},
      {"NAME='CHERRY'", {3}, foCaseInsensitive},
      {"NAME='a*'", {1}},
      {"NAME='a*'", {}, foNoPartialCompare},
      {"NAME<>'a*'", {2, 3, 4}},
      {"NAME IS NULL", {5}},
      {"NAME is not null", {1, 2, 3, 4}},
      {"NAME = NULL", {5}},
      {"NAME = ''", {5}},
      {"NAME <> ''", {1, 2, 3, 4}},
      {"NAME <> NULL", {1, 2, 3, 4}},
      {"NAME > 'b'", {3, 4}},  // null never compares
      {"[GRP] = 2", {3, 4}},
      {"ID = '3'", {3}},
      {"PRICE > -1 AND GRP<>-8", {1, 2, 3, 4, 5}},
      {"PRICE < .6", {2}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // A new table for each case, so no filter or option carries over.
    auto t = Lines();
    // This text is refused when it is set, before any record is tested, so its empty id list is
    // never compared.
    if (c.text == "PRICE < 1,5") {
      EXPECT_THROW(t->SetFilter(c.text), EDatabaseError);
      continue;
    }
    t->SetFilterOptions(c.options);
    t->SetFilter(c.text);
    t->SetFiltered(true);
    EXPECT_EQ(Ids(*t), c.ids);
    // The count covers the visible records, not the five in the table.
    EXPECT_EQ(t->RecordCount(), c.ids.size());
  }
}

TEST(FilterText, BadTextRaisesAndKeepsTheFilterInForce) {
  auto t = Lines();
  t->SetFilter("GRP=1");
  t->SetFiltered(true);
  // Texts that break off, leave a quote or bracket open, or use an unknown operator. Each is set
  // over a working filter, which must go on showing its two rows.
  for (const char* bad : {"GRP=", "GRP = 'open", "(GRP=1", "GRP=1)", "GRP == 1", "AND", "GRP=1 AND", "GRP # 2"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(t->SetFilter(bad), EDatabaseError);
    EXPECT_EQ(t->Filter(), "GRP=1");
    EXPECT_EQ(t->RecordCount(), 2);
  }
  // An unknown field is reported when the filter applies, and the filter is not switched on.
  t->SetFiltered(false);
  // Accepted, because the text is well formed; while filtering is off, the field name is not
  // looked up.
  t->SetFilter("NOPE=1");
  EXPECT_THROW(t->SetFiltered(true), EDatabaseError);
  EXPECT_FALSE(t->Filtered());
  EXPECT_EQ(t->RecordCount(), 5);
}

TEST(FilterEvent, CombinesWithTheTextAndRunsInFilterState) {
  auto t = Lines();
  QList<TDataSetState> states;
  t->OnFilterRecord = [&](TDataSet* ds, bool& accept) {
    states << ds->State();
    accept = ds->FieldByName("PRICE")->AsFloat() < 3.5;
  };
  // Only row 3, at 4.0, fails the price test. Its absence also proves that the handler ran, which
  // the check of the states needs, as it would pass on an empty list.
  t->SetFiltered(true);
  EXPECT_EQ(Ids(*t), QList<int>({1, 2, 4, 5}));
  EXPECT_TRUE(std::all_of(states.begin(), states.end(), [](TDataSetState s) { return s == dsFilter; }));
  // A record must pass both: the text allows 3, 4 and 5, the handler 1, 2, 4 and 5, which leaves 4
  // and 5.
  t->SetFilter("GRP<>1");
  EXPECT_EQ(Ids(*t), QList<int>({4, 5}));
  t->OnFilterRecord = nullptr;  // detached: only the text applies
  // Builds the visible records again, so that they reflect the handler's removal.
  t->Resync();
  EXPECT_EQ(Ids(*t), QList<int>({3, 4, 5}));
}

TEST(FilterEvent, FilterChangesNavigationAndPosition) {
  auto t = Lines();
  ASSERT_TRUE(t->Locate("ID", 4));
  t->SetFilter("GRP=2");
  t->SetFiltered(true);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 4);  // still visible: stays
  // Record numbers count visible rows: with 3 and 4 showing, ID 4 is the second.
  EXPECT_EQ(t->RecNo(), 2);
  t->First();
  EXPECT_TRUE(t->Bof());
  t->Next();
  // The first Next reaches the last row, ID 4. The second finds nothing further, so it sets Eof
  // and stays on that row.
  t->Next();
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 4);
  t->SetFilter("GRP=1");
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 1);  // gone: first visible

  // A posted record that no longer passes leaves the visible records.
  t->Edit();
  t->FieldByName("GRP")->SetAsInteger(5);
  t->Post();
  // Row 1 is now in group 5, so only row 2 passes and the cursor moves to it.
  EXPECT_EQ(t->RecordCount(), 1);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 2);
  // A new record is visible while it is edited, whatever the filter.
  t->Append();
  // One visible record plus the new one, which is still blank and could not pass GRP=1 by itself.
  EXPECT_EQ(t->RecNo(), 2);
  t->FieldByName("ID")->SetAsInteger(9);
  t->FieldByName("GRP")->SetAsInteger(1);
  t->Post();
  EXPECT_EQ(Ids(*t), QList<int>({2, 9}));
  t->SetFiltered(false);
  // Five rows and the one added: the record that left the view was hidden, not deleted.
  EXPECT_EQ(t->RecordCount(), 6);
}

TEST(FilterEvent, EmptyResultIsBofAndEof) {
  auto t = Lines();
  t->SetFilter("GRP=99");
  t->SetFiltered(true);
  EXPECT_TRUE(t->IsEmpty());
  EXPECT_TRUE(t->Bof());
  EXPECT_TRUE(t->Eof());
  // With no current record a field reads as null, not as the row last visited.
  EXPECT_TRUE(t->FieldByName("ID")->IsNull());
}

// A filter, range, order or master setting that cannot take effect (a pending edit that fails
// to post, a failing filter handler) keeps the old setting, and the rows shown are those of the
// setting in force: re-applying it changes nothing.
TEST(ViewSettings, ASettingThatCannotApplyLeavesTheViewInStep) {
  // The two ways a change can fail: a pending edit must be posted before the view changes and
  // cannot be, or the handler raises while the records are being filtered again.
  enum Failure { PostFails, HandlerFails };
  struct Case {
    const char* name;
    std::function<void(TMemTable&, TDataSource&)> setup, change;
    Failure failure;
    QList<int> ids;
  };
  // The ids are the rows under the setting made by setup, chosen so that most changes would show.
  // With "NAME = 'b*'" only blueberry matches; ignoring case would add Banana. With master field
  // ID, the master's 3 selects row 5; with GRP its value is 2 and would select rows 3 and 4.
  const Case cases[] = {
      {"filter text", [](TMemTable& t, TDataSource&) { t.SetFilter("GRP <> 3"); },
       [](TMemTable& t, TDataSource&) { t.SetFilter("GRP = 1"); }, PostFails, {1, 2, 3, 4}},
      {"filter text", [](TMemTable& t, TDataSource&) { t.SetFilter("GRP <> 3"); },
       [](TMemTable& t, TDataSource&) { t.SetFilter("GRP = 1"); }, HandlerFails, {1, 2, 3, 4}},
      {"filter options", [](TMemTable& t, TDataSource&) { t.SetFilter("NAME = 'b*'"); },
       [](TMemTable& t, TDataSource&) { t.SetFilterOptions(foCaseInsensitive); }, PostFails, {5}},
      {"range", [](TMemTable& t, TDataSource&) { t.SetIndexFieldNames("GRP"); },
       [](TMemTable& t, TDataSource&) { t.SetRange({1}, {1}); }, PostFails, {1, 2, 3, 4, 5}},
      {"cancelled range",
       [](TMemTable& t, TDataSource&) {
         t.SetIndexFieldNames("GRP");
         t.SetRange({2}, {3});
       },
       [](TMemTable& t, TDataSource&) { t.CancelRange(); }, PostFails, {3, 4, 5}},
      {"order", [](TMemTable&, TDataSource&) {},
       [](TMemTable& t, TDataSource&) { t.SetIndexFieldNames("NAME"); }, HandlerFails, {1, 2, 3, 4, 5}},
      {"master fields",
       [](TMemTable& t, TDataSource& master) {
         t.SetDetailFields("GRP");
         t.SetMasterFields("ID");
         t.SetMasterSource(&master);
       },
       [](TMemTable& t, TDataSource&) { t.SetMasterFields("GRP"); }, PostFails, {5}},
      {"master source",
       [](TMemTable& t, TDataSource&) {
         t.SetDetailFields("GRP");
         t.SetMasterFields("ID");
       },
       [](TMemTable& t, TDataSource& master) { t.SetMasterSource(&master); }, PostFails, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.failure == PostFails ? ", post fails" : ", handler fails"));
    auto master = MakeTable({{1, "m1", 0, 1}, {2, "m2", 0, 1}, {3, "m3", 0, 2}});
    master->SetRecNo(3);  // ID 3, GRP 2
    TDataSource masterSource;
    masterSource.SetDataSet(master.get());
    auto t = MakeTable({{1, "apple", 1.5, 1}, {2, "Banana", 0.5, 1}, {3, "cherry", 4.0, 2},
                        {4, "apricot", 2.0, 2}, {5, "blueberry", 3.0, 3}});
    bool fail = false;
    // Leaves accept as it is given, so until fail is set the handler has no say in which rows
    // show.
    t->OnFilterRecord = [&](TDataSet*, bool&) {
      if (fail) DatabaseError("filter failed");
    };
    // Switched on in each case, even those without a filter text, because the handler runs only
    // while filtering is on.
    t->SetFiltered(true);
    c.setup(*t, masterSource);
    // Stops here if setup did not give the expected view, as the checks after the failure would
    // then mean nothing.
    ASSERT_EQ(Ids(*t), c.ids);
    const QString filter = t->Filter();
    const TFilterOptions options = t->FilterOptions();
    const QString order = t->IndexFieldNames(), masterFields = t->MasterFields();
    TDataSource* source = t->MasterSource();
    if (c.failure == PostFails) {
      t->Edit();
      t->FieldByName("ID")->Clear();  // required
    } else {
      fail = true;
    }
    EXPECT_THROW(c.change(*t, masterSource), EDatabaseError);
    // The handler has to work again before the rows are read, or the checks below would raise too.
    fail = false;
    // Drops the edit with the emptied ID, which would otherwise block the next move or Resync in
    // the same way.
    t->Cancel();
    EXPECT_EQ(t->Filter(), filter);
    EXPECT_EQ(t->FilterOptions(), options);
    EXPECT_EQ(t->IndexFieldNames(), order);
    EXPECT_EQ(t->MasterFields(), masterFields);
    EXPECT_EQ(t->MasterSource(), source);
    EXPECT_EQ(Ids(*t), c.ids);
    // The rows are compared before and after applying the settings again. A view already switched
    // to the refused setting would fail the first check, and a refused setting kept inside would
    // show in the second.
    t->Resync();
    EXPECT_EQ(Ids(*t), c.ids);
    t.reset();  // before the source it may follow
  }
}

}  // namespace
