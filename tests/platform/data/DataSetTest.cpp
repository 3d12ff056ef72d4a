// States, event order, aborts, navigation, posting errors, bookmarks and the subclass hooks.
#include <QSet>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>

#include "platform/data/TDataSource.h"
#include "tests/platform/data/DataTestUtil.h"

using namespace datatest;

namespace {

// Exercises a dataset through opening, editing, moving, deleting and closing, and checks what its
// handlers see and what remains after an abort or an error. Tests start from small tables built by
// MakeTable or Fruits and compare state, position, values and the list of IDs. Table-driven tests
// usually build a fresh dataset for each case, so a case inherits nothing from the one before.
// Handlers assigned to the dataset's event members interrupt or replace an operation halfway.
// StoreDataSet overrides the internal hooks to write through to a map, with a switch that makes
// its writes fail, which shows how store, records and state stay in step.
void SetName(TDataSet& t, const char* name) { t.FieldByName("NAME")->SetAsString(name); }

// One scripted action and what it must leave behind. The events are one comma-joined string in
// firing order, and recordCount is measured against a table that starts with three rows.
struct OrderCase {
  const char* name;
  std::function<void(TDataSet&)> action;
  QString events;
  TDataSetState state;
  int recordCount;
};

// A pending row is not counted: append alone leaves 3 records, and only append and post gives 4.
// An insert also moves the cursor, so its scroll events nest between BeforeInsert and AfterInsert.
TEST(DataSetEvents, StateTransitionsAndEventOrder) {
  const OrderCase cases[] = {
      {"append", [](TDataSet& t) { t.Append(); },
       "BeforeInsert,BeforeScroll,OnNewRecord,AfterInsert,AfterScroll", dsInsert, 3},
      {"insert", [](TDataSet& t) { t.Insert(); },
       "BeforeInsert,BeforeScroll,OnNewRecord,AfterInsert,AfterScroll", dsInsert, 3},
      {"append and post",
       [](TDataSet& t) {
         t.Append();
         t.FieldByName("ID")->SetAsInteger(9);
         t.Post();
       },
       "BeforeInsert,BeforeScroll,OnNewRecord,AfterInsert,AfterScroll,BeforePost,AfterPost", dsBrowse, 4},
      {"append and cancel",
       [](TDataSet& t) {
         t.Append();
         t.Cancel();
       },
       "BeforeInsert,BeforeScroll,OnNewRecord,AfterInsert,AfterScroll,BeforeCancel,AfterCancel", dsBrowse, 3},
      {"edit", [](TDataSet& t) { t.Edit(); }, "BeforeEdit,AfterEdit", dsEdit, 3},
      {"edit twice", [](TDataSet& t) { t.Edit(); t.Edit(); }, "BeforeEdit,AfterEdit", dsEdit, 3},
      {"edit and post",
       [](TDataSet& t) {
         t.Edit();
         SetName(t, "x");
         t.Post();
       },
       "BeforeEdit,AfterEdit,BeforePost,AfterPost", dsBrowse, 3},
      {"edit and cancel",
       [](TDataSet& t) {
         t.Edit();
         SetName(t, "x");
         t.Cancel();
       },
       "BeforeEdit,AfterEdit,BeforeCancel,AfterCancel", dsBrowse, 3},
      {"modified edit posts on scroll",
       [](TDataSet& t) {
         t.Edit();
         SetName(t, "x");
         // Leaving a changed row posts it first, which is why the post pair comes ahead of the
         // scroll pair.
         t.Next();
       },
       "BeforeEdit,AfterEdit,BeforePost,AfterPost,BeforeScroll,AfterScroll", dsBrowse, 3},
      {"untouched insert cancels on scroll",
       [](TDataSet& t) {
         t.Append();
         // Nothing was set since Append, so moving away cancels the new row instead of posting it,
         // and only then scrolls. The count stays at 3.
         t.Prior();
       },
       "BeforeInsert,BeforeScroll,OnNewRecord,AfterInsert,AfterScroll,BeforeCancel,AfterCancel,"
       "BeforeScroll,AfterScroll",
       dsBrowse, 3},
      {"delete", [](TDataSet& t) { t.Delete(); }, "BeforeDelete,BeforeScroll,AfterDelete,AfterScroll", dsBrowse, 2},
      {"delete while inserting cancels",
       [](TDataSet& t) {
         t.Insert();
         // The row being inserted was never stored, so deleting it amounts to a cancel: no delete
         // events fire and the three stored rows remain.
         t.Delete();
       },
       "BeforeInsert,BeforeScroll,OnNewRecord,AfterInsert,AfterScroll,BeforeCancel,AfterCancel", dsBrowse, 3},
      {"next", [](TDataSet& t) { t.Next(); }, "BeforeScroll,AfterScroll", dsBrowse, 3},
      {"cancel in browse does nothing", [](TDataSet& t) { t.Cancel(); }, "", dsBrowse, 3},
      {"close and open",
       [](TDataSet& t) {
         t.Close();
         // The rows do not survive a close of this table, so it reopens with a count of 0.
         t.Open();
       },
       "BeforeClose,AfterClose,BeforeOpen,AfterOpen", dsBrowse, 0},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = MakeTable({{1, "a", 1, 1}, {2, "b", 2, 1}, {3, "c", 3, 1}});
    // The log is attached once the table is open and filled, so the events of its setup do not
    // show up in the expected strings.
    EventLog log;
    log.Attach(*t);
    c.action(*t);
    EXPECT_EQ(log.Take(), c.events);
    EXPECT_EQ(t->State(), c.state);
    EXPECT_EQ(t->RecordCount(), c.recordCount);
  }
}

// Defaults set by the handler must not count as the user's input. Otherwise an insert nobody
// touched would be posted, not cancelled, when the cursor moves away.
TEST(DataSetEvents, OnNewRecordValuesDoNotMarkTheRecordModified) {
  auto t = Fruits();
  t->OnNewRecord = [](TDataSet* ds) { ds->FieldByName("GRP")->SetAsInteger(42); };
  t->Append();
  EXPECT_EQ(t->FieldByName("GRP")->AsInteger(), 42);
  EXPECT_FALSE(t->Modified());
  // The first value set after Append has returned is what turns Modified on.
  t->FieldByName("ID")->SetAsInteger(6);
  EXPECT_TRUE(t->Modified());
  t->Post();
  EXPECT_EQ(t->RecordCount(), 6);
}

// The event is held as a pointer to member, so a single loop can put the aborting handler on
// whichever event a case names.
struct AbortCase {
  const char* name;
  TDataSetNotifyEvent TDataSet::*event;
  std::function<void(TDataSet&)> prepare;
  std::function<void(TDataSet&)> action;
  TDataSetState state;  // expected after the abort
};

TEST(DataSetAbort, AnAbortInABeforeEventLeavesTheDataSetUnchanged) {
  auto none = [](TDataSet&) {};
  // Leaves the table in dsEdit with an unsaved name, so that the post and cancel cases have
  // something an abort could lose.
  auto editName = [](TDataSet& t) {
    t.Edit();
    SetName(t, "pending");
  };
  const AbortCase cases[] = {
      {"insert", &TDataSet::BeforeInsert, none, [](TDataSet& t) { t.Append(); }, dsBrowse},
      {"new record", &TDataSet::OnNewRecord, none, [](TDataSet& t) { t.Insert(); }, dsBrowse},
      {"edit", &TDataSet::BeforeEdit, none, [](TDataSet& t) { t.Edit(); }, dsBrowse},
      {"post", &TDataSet::BeforePost, editName, [](TDataSet& t) { t.Post(); }, dsEdit},
      {"cancel", &TDataSet::BeforeCancel, editName, [](TDataSet& t) { t.Cancel(); }, dsEdit},
      {"delete", &TDataSet::BeforeDelete, none, [](TDataSet& t) { t.Delete(); }, dsBrowse},
      {"scroll", &TDataSet::BeforeScroll, none, [](TDataSet& t) { t.Next(); }, dsBrowse},
      {"locate", &TDataSet::BeforeScroll, none, [](TDataSet& t) { t.Locate("ID", 3); }, dsBrowse},
      {"close", &TDataSet::BeforeClose, none, [](TDataSet& t) { t.Close(); }, dsBrowse},
  };
  for (const AbortCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = Fruits();
    // Starts from row 2, so a cursor that wrongly went back to the first row would show up as
    // RecNo 1.
    t->Next();
    // Runs while no handler is set, so only the action under test can meet the abort.
    c.prepare(*t);
    (t.get()->*c.event) = [](TDataSet*) { Abort(); };
    EXPECT_THROW(c.action(*t), EAbort);
    EXPECT_EQ(t->State(), c.state);
    EXPECT_EQ(t->RecNo(), 2);
    // An abort during an edit must keep the typed text, while in every other case the row shows
    // its stored name.
    EXPECT_EQ(t->FieldByName("NAME")->AsString(), c.state == dsEdit ? "pending" : "Banana");
    (t.get()->*c.event) = nullptr;
    // The handler has to be gone by now, or the BeforeCancel case would abort this call as well.
    // In browse state Cancel does nothing.
    t->Cancel();
    EXPECT_EQ(Ids(*t), QList<int>({1, 2, 3, 4, 5}));
  }
}

// Handlers that finish or undo the operation themselves leave nothing for it to do: it must
// neither write an emptied record nor reach a record that is gone.
TEST(DataSetAbort, HandlersThatEndTheOperationThemselves) {
  // The hook installs a handler on a fresh table, raises tells whether the action must end in
  // EDatabaseError, and ids lists the records left in natural order.
  struct Case {
    const char* name;
    std::function<void(TMemTable&)> hook;
    std::function<void(TDataSet&)> action;
    bool raises;
    QList<int> ids;
  };
  auto editName = [](TDataSet& t) {
    t.Edit();
    SetName(t, "pending");
  };
  const Case cases[] = {
      {"BeforePost cancels",
       [](TMemTable& t) { t.BeforePost = [](TDataSet* d) { d->Cancel(); }; },
       [&](TDataSet& t) {
         editName(t);
         t.Post();
       },
       false, {1, 2, 3, 4, 5}},
      {"OnPostError cancels and retries",
       [](TMemTable& t) {
         t.OnPostError = [](TDataSet* d, EDatabaseError&, TDataAction& action) {
           // After this Cancel there is no edit left, so the retry must end quietly without
           // writing the record whose ID was cleared.
           d->Cancel();
           action = daRetry;
         };
       },
       [&](TDataSet& t) {
         editName(t);
         t.FieldByName("ID")->Clear();  // required: the post fails
         t.Post();
       },
       false, {1, 2, 3, 4, 5}},
      {"BeforePost posts an insert itself",
       [](TMemTable& t) {
         t.BeforePost = [](TDataSet* d) {
           // The handler removes itself first, because the nested Post would otherwise call it
           // again without end. The outer Post then finds the row already stored and must not add
           // it twice: ID 6 appears once.
           d->BeforePost = nullptr;
           d->Post();
         };
       },
       [](TDataSet& t) {
         t.Append();
         t.FieldByName("ID")->SetAsInteger(6);
         t.Post();
       },
       false, {1, 2, 3, 4, 5, 6}},
      {"BeforeDelete empties the table",
       [](TMemTable& t) { t.BeforeDelete = [&t](TDataSet*) { t.EmptyTable(); }; },
       [](TDataSet& t) { t.Delete(); }, true, {}},
      {"BeforeEdit empties the table",
       [](TMemTable& t) { t.BeforeEdit = [&t](TDataSet*) { t.EmptyTable(); }; },
       [](TDataSet& t) { t.Edit(); }, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = Fruits();
    // An index on NAME is active during the action, so the records are also kept in a sorted order
    // that a cancelled or vanished row must not upset.
    t->SetIndexFieldNames("NAME");
    c.hook(*t);
    if (c.raises) EXPECT_THROW(c.action(*t), EDatabaseError);
    else EXPECT_NO_THROW(c.action(*t));
    EXPECT_EQ(t->State(), dsBrowse);
    // Returns to natural order, since the expected lists are written in that order and not by
    // name.
    t->SetIndexFieldNames("");
    EXPECT_EQ(Ids(*t), c.ids);
    // Finding apple shows that the edited name was not written. Where the table was emptied, the
    // search must find nothing.
    EXPECT_TRUE(t->Locate("NAME", "apple") == !c.ids.isEmpty());
    if (!c.ids.isEmpty()) {
      EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 1);
    }
  }
}

// The abort comes before any field is built, so the field count stays 0 although a definition for
// ID exists.
TEST(DataSetAbort, AbortInBeforeOpenKeepsItClosed) {
  TMemTable t;
  t.FieldDefs().Add("ID", ftInteger);
  t.BeforeOpen = [](TDataSet*) { Abort(); };
  EXPECT_THROW(t.Open(), EAbort);
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.FieldCount(), 0);
}

// Bof and Eof tell that a move reached or tried to pass an end, not merely that the cursor is on
// the first or last row. MoveBy returns the distance really covered, with its sign.
TEST(DataSetNavigation, BofEofAndRecNo) {
  auto t = Fruits();
  EXPECT_TRUE(t->Bof());
  EXPECT_FALSE(t->Eof());
  EXPECT_EQ(t->RecNo(), 1);
  EXPECT_EQ(t->MoveBy(3), 3);
  EXPECT_EQ(t->RecNo(), 4);
  EXPECT_EQ(t->MoveBy(10), 1);  // stops on the last row
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 5);
  t->Next();
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecNo(), 5);
  t->Prior();
  EXPECT_FALSE(t->Eof());
  EXPECT_EQ(t->RecNo(), 4);
  // From row 4 only three rows lie before the cursor, so the result is -3 and Bof is set.
  EXPECT_EQ(t->MoveBy(-10), -3);
  EXPECT_TRUE(t->Bof());
  t->Last();
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecNo(), 5);
  t->SetRecNo(2);
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Banana");
  // A number past the end is limited to the last row instead of raising.
  t->SetRecNo(99);
  EXPECT_EQ(t->RecNo(), 5);
}

TEST(DataSetNavigation, MoveByTheWholeIntRange) {
  struct Case {
    int startRecNo, distance, moved, recNo;
    bool bof, eof;
  };
  // Plain addition would overflow here: 2 + INT_MAX and 5 + (INT_MAX - 3) both exceed an int, and
  // INT_MIN cannot be negated. The move must be limited by the rows available before any such sum
  // is made.
  const Case cases[] = {
      {2, INT_MAX, 3, 5, false, true},
      {4, INT_MIN, -3, 1, true, false},
      {5, INT_MAX - 3, 0, 5, false, true},  // on the last row: stays, now at Eof
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("from %1 by %2").arg(c.startRecNo).arg(c.distance).toStdString());
    auto t = Fruits();
    t->SetRecNo(c.startRecNo);
    EXPECT_EQ(t->MoveBy(c.distance), c.moved);
    EXPECT_EQ(t->RecNo(), c.recNo);
    EXPECT_EQ(t->Bof(), c.bof);
    EXPECT_EQ(t->Eof(), c.eof);
  }
}

// An empty dataset is at both ends at once, has record number 0 and reads its fields as null. A
// closed one refuses to move or insert, yet still answers RecordCount with 0.
TEST(DataSetNavigation, EmptyAndClosedDataSets) {
  auto t = MakeTable({});
  EXPECT_TRUE(t->IsEmpty());
  EXPECT_TRUE(t->Bof());
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecNo(), 0);
  EXPECT_TRUE(t->FieldByName("ID")->IsNull());
  EXPECT_THROW(t->Delete(), EDatabaseError);
  t->Edit();  // editing an empty dataset inserts
  EXPECT_EQ(t->State(), dsInsert);
  t->Cancel();
  t->Close();
  EXPECT_THROW(t->First(), EDatabaseError);
  EXPECT_THROW(t->Append(), EDatabaseError);
  EXPECT_EQ(t->RecordCount(), 0);
}

TEST(DataSetEditing, InsertPlacesTheRowBeforeTheCurrentOneAndCancelReturns) {
  auto t = Fruits();
  t->SetRecNo(3);
  t->Insert();
  // The pending row takes over position 3 and pushes the former third row down.
  EXPECT_EQ(t->RecNo(), 3);
  EXPECT_EQ(t->RecordCount(), 5);  // the pending row is not counted
  t->FieldByName("ID")->SetAsInteger(10);
  t->Post();
  EXPECT_EQ(Ids(*t), QList<int>({1, 2, 10, 3, 4, 5}));
  t->SetRecNo(3);
  t->Insert();
  t->Cancel();
  // Cancel returns to the row that was current before Insert, which by now is ID 10 at position 3.
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 10);
  t->Last();
  t->Delete();
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 4);  // deleting the last row shows the new last
  // The cursor was placed on the new last row by the delete, not by a move past the end, so Eof is
  // off.
  EXPECT_TRUE(t->Eof() == false);
}

TEST(DataSetEditing, CancelRestoresTheStoredValuesAndOldValueShowsThem) {
  auto t = Fruits();
  t->Edit();
  SetName(*t, "changed");
  EXPECT_EQ(t->FieldByName("NAME")->OldValue().toString(), "apple");
  EXPECT_TRUE(t->Modified());
  t->Cancel();
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "apple");
  EXPECT_FALSE(t->Modified());
}

// The same pending insert runs through the whole test. It fails without a handler, then under
// daFail and daAbort, and each time must stay open for the next attempt.
TEST(DataSetEditing, RequiredFieldsAndPostErrors) {
  auto t = Fruits();
  t->Append();
  SetName(*t, "no id");
  try {
    t->Post();
    FAIL() << "posted without a required value";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "A value is required.");  // a field without a label is not named by its column
  }
  EXPECT_EQ(t->State(), dsInsert);  // nothing lost: still editing
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "no id");

  struct Case {
    TDataAction action;
    bool throwsDatabaseError;
    bool throwsAbort;
  };
  // The order matters: daRetry comes last because it is the one that stores the row and ends the
  // insert.
  for (const Case c : {Case{daFail, true, false}, Case{daAbort, false, true}, Case{daRetry, false, false}}) {
    SCOPED_TRACE(int(c.action));
    int calls = 0;
    t->OnPostError = [&](TDataSet* ds, EDatabaseError&, TDataAction& action) {
      ++calls;
      action = c.action;
      if (c.action == daRetry) ds->FieldByName("ID")->SetAsInteger(77);  // fix it and retry
    };
    bool dbError = false, aborted = false;
    try {
      t->Post();
    } catch (const EDatabaseError&) {
      dbError = true;
    } catch (const EAbort&) {
      aborted = true;
    }
    // Once even for daRetry: the handler fills in ID 77, so the second attempt succeeds and
    // reports no further error.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dbError, c.throwsDatabaseError);
    EXPECT_EQ(aborted, c.throwsAbort);
  }
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 77);
}

// The refusal covers edits, inserts and deletes alike, and each field reports it too through
// CanModify.
TEST(DataSetEditing, ReadOnlyDataSetRefusesChanges) {
  auto t = Fruits();
  t->SetReadOnly(true);
  EXPECT_THROW(t->Edit(), EDatabaseError);
  EXPECT_THROW(t->Append(), EDatabaseError);
  EXPECT_THROW(t->Delete(), EDatabaseError);
  EXPECT_FALSE(t->FieldByName("NAME")->CanModify());
  EXPECT_EQ(t->RecordCount(), 5);
}

// Bookmarks belong to records and not to positions. A row is added and another deleted in between,
// so a bookmark that stored a row number would end up on the wrong record.
TEST(DataSetBookmarks, BookmarksSurviveInsertsDeletesAndReordering) {
  for (const char* order : {"", "NAME"}) {
    SCOPED_TRACE(order);
    auto t = Fruits();
    t->SetIndexFieldNames(order);
    ASSERT_TRUE(t->Locate("ID", 3));
    const TBookmark cherry = t->Bookmark();
    ASSERT_TRUE(t->Locate("ID", 4));
    const TBookmark apricot = t->Bookmark();
    t->First();
    t->Insert();
    t->FieldByName("ID")->SetAsInteger(20);
    SetName(*t, "aaa");
    t->Post();
    ASSERT_TRUE(t->Locate("ID", 1));
    t->Delete();
    EXPECT_TRUE(t->BookmarkValid(cherry));
    t->GotoBookmark(cherry);
    EXPECT_EQ(t->FieldByName("NAME")->AsString(), "cherry");
    EXPECT_LT(t->CompareBookmarks(t->Bookmark(), t->Bookmark()), 1);
    EXPECT_EQ(t->CompareBookmarks(cherry, cherry), 0);
    // Comparison follows the active order: by entry cherry (ID 3) precedes apricot (ID 4), which
    // gives 1, while by name apricot comes first, which gives -1.
    EXPECT_EQ(t->CompareBookmarks(apricot, cherry), QString(order).isEmpty() ? 1 : -1);
    t->GotoBookmark(apricot);
    t->Delete();
    EXPECT_FALSE(t->BookmarkValid(apricot));
    EXPECT_THROW(t->GotoBookmark(apricot), EDatabaseError);
    // Holds in both orders. By name it relies on case-sensitive sorting, which puts Banana ahead
    // of the lowercase names and not between apricot and blueberry.
    EXPECT_EQ(t->FieldByName("NAME")->AsString(), "blueberry");  // the next row takes its place
    EXPECT_FALSE(t->BookmarkValid(TBookmark()));
  }
}

TEST(DataSetBookmarks, BookmarksAreNumbersAboveTenNeverReused) {
  auto t = Fruits();
  QSet<qint64> seen;
  for (t->First(); !t->Eof(); t->Next()) {
    const qint64 n = t->Bookmark().toLongLong();
    EXPECT_GT(n, 10);
    seen << n;
  }
  t->Last();
  // Remembers the number of a record about to be deleted. If the row added next received it again,
  // an old bookmark would silently lead to the new record.
  const qint64 last = t->Bookmark().toLongLong();
  t->Delete();
  t->Append();
  t->FieldByName("ID")->SetAsInteger(6);
  t->Post();
  EXPECT_FALSE(seen.contains(t->Bookmark().toLongLong()));
  EXPECT_FALSE(t->BookmarkValid(QByteArray::number(last)));
  // Checks the lower limit from the other side: numbers up to and including 10 must not be valid
  // bookmarks.
  for (qint64 n : {0, 5, 10}) EXPECT_FALSE(t->BookmarkValid(QByteArray::number(n)));
}

// Bookmarks compare in the current order whether their records are visible or filtered out,
// so a list of bookmarks kept sorted (a grid's selection) stays sorted across a filter.
TEST(DataSetBookmarks, CompareFollowsTheCurrentOrderForHiddenRecordsToo) {
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed);
    // Indexed by NAME: a, b, x. Natural order with x inserted before b: a, x, b.
    auto t = MakeTable({{1, "b", 0, 1}, {3, "a", 0, 1}});
    ASSERT_TRUE(t->Locate("ID", 1));
    t->Insert();
    t->FieldByName("ID")->SetAsInteger(2);
    t->FieldByName("NAME")->SetAsString("x");
    t->FieldByName("GRP")->SetAsInteger(2);
    t->Post();
    if (indexed) t->SetIndexFieldNames("NAME");
    else EXPECT_EQ(Ids(*t), QList<int>({2, 1, 3}));
    // The bookmarks are taken before the filter is set, because Locate must still be able to reach
    // ID 2.
    std::map<int, TBookmark> mark;
    for (int id : {1, 2, 3}) {
      ASSERT_TRUE(t->Locate("ID", id));
      mark[id] = t->Bookmark();
    }
    const QList<int> order = indexed ? QList<int>({3, 1, 2}) : QList<int>({2, 1, 3});
    t->SetFilter("GRP = 1");  // hides ID 2
    t->SetFiltered(true);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(QString("%1 vs %2").arg(order[i]).arg(order[j]).toStdString());
        // The position in the expected order decides the sign. In natural order {2, 1, 3}, the
        // pair i = 0, j = 1 compares hidden ID 2 with visible ID 1 and must give -1.
        EXPECT_EQ(t->CompareBookmarks(mark[order[i]], mark[order[j]]), i < j ? -1 : (i > j ? 1 : 0));
      }
  }
}

// A bookmark to a hidden record counts as invalid only while the filter is on. The record itself
// still exists, so switching the filter off makes the same bookmark valid again.
TEST(DataSetBookmarks, FilteredOutRecordIsNotReachable) {
  auto t = Fruits();
  ASSERT_TRUE(t->Locate("ID", 3));
  const TBookmark b = t->Bookmark();
  t->SetFilter("GRP = 1");
  t->SetFiltered(true);
  EXPECT_FALSE(t->BookmarkValid(b));
  t->SetFiltered(false);
  EXPECT_TRUE(t->BookmarkValid(b));
}

// A dataset over a store of its own, as a database-backed subclass writes through.
class StoreDataSet : public TDataSet {
 public:
  // Stands for the database, keyed by K. It outlives the dataset's records, so a reopen or refresh
  // can load them again.
  std::map<int, QString> store;
  // One line for each post that got through, such as "update 5 old=1".
  QStringList log;
  // Makes the post and delete hooks raise before they touch the store.
  bool failWrites = false;
  int closes = 0;

 protected:
  void InternalOpen() override {
    // The same object is opened more than once in these tests, and without this the definitions of
    // K and V would be added a second time.
    FieldDefs().Clear();
    FieldDefs().Add("K", ftInteger);
    FieldDefs().Add("V", ftString, 10);
    CreateFields();
    for (const auto& [k, v] : store) AddRecord({k, v});
  }
  void InternalPost(bool inserting) override {
    if (failWrites) DatabaseError("write refused");
    const int k = FieldByName("K")->AsInteger();
    log << QString("%1 %2 old=%3").arg(inserting ? "insert" : "update").arg(k).arg(FieldByName("K")->OldValue().toString());
    // The key itself may have been edited, so the row under its old key has to go first. Changing
    // K from 1 to 5 would otherwise leave both 1 and 5 in the store.
    if (!inserting) store.erase(FieldByName("K")->OldValue().toInt());
    store[k] = FieldByName("V")->AsString();
  }
  void InternalDelete() override {
    if (failWrites) DatabaseError("delete refused");
    store.erase(FieldByName("K")->AsInteger());
  }
  void InternalClose() override { ++closes; }
  // This default must be in place before OnNewRecord runs, and setting it must not mark the record
  // as modified.
  void InternalInitRecord() override { FieldByName("V")->SetAsString("new"); }
  // Rebuilds the records from the store alone, which is how rows changed there directly become
  // visible.
  void InternalRefresh() override {
    ClearRecords();
    for (const auto& [k, v] : store) AddRecord({k, v});
  }
};

// A control's handler may look at the other controls of its form while the dataset closes (the
// required-field check does): the fields those controls are bound to must still be the
// dataset's. A notice that raises still reaches every control and leaves the store closed and the
// records gone.
TEST(DataSetSubclass, ControlsHearOfACloseBeforeItsFieldsGo) {
  for (const bool raises : {false, true}) {
    SCOPED_TRACE(raises ? "a control raises" : "the controls take it");
    StoreDataSet ds;
    ds.store = {{1, "one"}};
    ds.Open();
    TDataSource source;
    source.SetDataSet(&ds);
    TFieldDataLink first, second;
    QStringList seen;
    first.OnDataChange = [&](TFieldDataLink*) {
      // Notices that arrive while the dataset is open are skipped, so only the close is recorded.
      if (ds.Active()) return;
      // The second link has not heard yet: it still holds its field.
      seen << QString("%1 %2").arg(second.Field() == ds.FindField("V")).arg(ds.FindField("V") != nullptr);
      if (raises) DatabaseError("control refused");
    };
    first.SetDataSource(&source);
    first.SetFieldName("K");
    second.SetDataSource(&source);
    second.SetFieldName("V");
    if (raises) {
      EXPECT_THROW(ds.Close(), EDatabaseError);
    } else {
      ds.Close();
    }
    // Exactly one notice was recorded, with the second link still bound to V and V still among the
    // dataset's fields.
    EXPECT_EQ(seen.join(';'), "1 1");
    EXPECT_FALSE(ds.Active());
    // The store is closed once, even when the notice to the first control raised.
    EXPECT_EQ(ds.closes, 1);
    EXPECT_EQ(ds.FieldCount(), 0);
    EXPECT_EQ(first.Field(), nullptr);
    EXPECT_EQ(second.Field(), nullptr);  // it heard too, though the first control raised
    // Removed before the dataset opens again and is later destroyed, so no further notice can
    // raise or add to seen.
    first.OnDataChange = nullptr;
    ds.Open();  // and it opens again
    // The link was given a field name, so it binds to the newly created V without being set up
    // again.
    EXPECT_EQ(second.Field(), ds.FindField("V"));
    EXPECT_EQ(second.Field()->AsString(), "one");
  }
}

// With daFail and daAbort both the record and its stored row must stay, 2 of each. With daRetry
// both go down to 1 together.
TEST(DataSetSubclass, OnDeleteErrorDecidesWhatAFailedDeleteDoes) {
  struct Case {
    TDataAction action;
    bool throwsDatabaseError, throwsAbort;
    int recordsLeft;
  };
  for (const Case c : {Case{daFail, true, false, 2}, Case{daAbort, false, true, 2}, Case{daRetry, false, false, 1}}) {
    SCOPED_TRACE(int(c.action));
    StoreDataSet ds;
    ds.store = {{1, "one"}, {2, "two"}};
    ds.Open();
    ds.failWrites = true;
    QStringList after;
    ds.AfterDelete = [&](TDataSet*) { after << "deleted"; };
    ds.OnDeleteError = [&](TDataSet*, EDatabaseError& e, TDataAction& action) {
      EXPECT_EQ(e.Message(), "delete refused");
      action = c.action;
      ds.failWrites = false;  // a retry succeeds
    };
    bool dbError = false, aborted = false;
    try {
      ds.Delete();
    } catch (const EDatabaseError&) {
      dbError = true;
    } catch (const EAbort&) {
      aborted = true;
    }
    EXPECT_EQ(dbError, c.throwsDatabaseError);
    EXPECT_EQ(aborted, c.throwsAbort);
    EXPECT_EQ(ds.RecordCount(), c.recordsLeft);
    EXPECT_EQ(int(ds.store.size()), c.recordsLeft);
    // AfterDelete may run only when the row is really gone, so it is expected just for the retry.
    EXPECT_EQ(after.size(), c.recordsLeft == 1 ? 1 : 0);
  }
}

TEST(DataSetSubclass, HooksWriteThroughAndFailuresKeepTheState) {
  StoreDataSet ds;
  ds.store = {{1, "one"}, {2, "two"}};
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.FieldByName("V")->AsString(), "one");

  ds.Edit();
  ds.FieldByName("K")->SetAsInteger(5);
  ds.Post();
  // Taking the entry out leaves the log empty, so the next check sees only the following post.
  EXPECT_EQ(ds.log.takeFirst(), "update 5 old=1");
  EXPECT_EQ(ds.store.count(1), 0u);
  EXPECT_EQ(ds.store.at(5), "one");

  ds.DisableControls();
  // Runs with the controls disabled, which must not hold back the defaults or this event.
  ds.OnNewRecord = [](TDataSet* d) { EXPECT_EQ(d->FieldByName("V")->AsString(), "new"); };
  ds.Append();
  ds.EnableControls();
  EXPECT_FALSE(ds.Modified());  // defaults are not a change
  ds.FieldByName("K")->SetAsInteger(7);
  ds.FieldByName("V")->SetAsString("seven");
  ds.Post();
  // A new record has no earlier value, so the old key prints as empty.
  EXPECT_EQ(ds.log.takeFirst(), "insert 7 old=");

  ds.failWrites = true;
  ds.Edit();
  ds.FieldByName("V")->SetAsString("lost?");
  EXPECT_THROW(ds.Post(), EDatabaseError);
  // The refused post keeps the edit open with its text, so the user can correct it or cancel.
  EXPECT_EQ(ds.State(), dsEdit);
  EXPECT_EQ(ds.FieldByName("V")->AsString(), "lost?");
  ds.Cancel();
  EXPECT_THROW(ds.Delete(), EDatabaseError);
  // Two rows at the start plus inserted 7 make three, since changing key 1 to 5 replaced a row.
  // The refused delete removed none of them.
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.failWrites = false;
  ds.Delete();
  EXPECT_EQ(ds.store.size(), 2u);

  ds.store[9] = "nine";  // changed behind the dataset's back
  ds.Refresh();
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_TRUE(ds.Locate("K", 9));
  ds.Close();
  EXPECT_EQ(ds.closes, 1);
  EXPECT_EQ(ds.FieldCount(), 0);  // fields made from definitions go with Close

  // An open that fails after the store opened closes the store again.
  ds.SetIndexName("NO_SUCH_INDEX");
  // The hook has already opened the store when the unknown index is found, so closes rises from 1
  // to 2.
  EXPECT_THROW(ds.Open(), EDatabaseError);
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.closes, 2);
  EXPECT_EQ(ds.FieldCount(), 0);
  // Without the bad index name the open succeeds, and the three rows come back from the store.
  ds.SetIndexName("");
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 3);
}

}  // namespace

namespace {

// The database behind the datasets is gone: every open edit and insert of this thread goes back
// to what was read; a table not loaded yet stays unloaded, a browsing one untouched.
TEST(DataSetCancelEveryEdit, EditsAndInsertsGoBackTablesNotLoadedStayThat) {
  auto editing = MakeTable({{1, "pear", 2.0, 2}, {2, "fig", 1.0, 1}});
  auto inserting = MakeTable({{1, "pear", 2.0, 2}});
  auto browsing = MakeTable({{1, "pear", 2.0, 2}});
  TMemTable unloaded;
  int loads = 0;
  // Counts how often the table is really loaded. It must stay 0, since a table without loaded
  // records has no edit to cancel and should not be fetched for that.
  unloaded.LoadWhenFirstUsed([&] { ++loads; });
  ASSERT_TRUE(editing->Locate("ID", 2));
  editing->Edit();
  SetName(*editing, "typed, never stored");
  inserting->Append();
  inserting->FieldByName("ID")->SetAsInteger(9);
  // The result counts the datasets that were taken out of an edit or insert: here two, with the
  // browsing and the unloaded table left out.
  EXPECT_EQ(TDataSet::CancelEveryEdit(), 2);
  EXPECT_EQ(editing->State(), dsBrowse);
  EXPECT_EQ(editing->FieldByName("NAME")->AsString(), "fig");
  EXPECT_EQ(inserting->State(), dsBrowse);
  EXPECT_EQ(inserting->RecordCount(), 1);
  EXPECT_EQ(browsing->State(), dsBrowse);
  EXPECT_EQ(loads, 0);
  EXPECT_TRUE(unloaded.LoadPending());
  EXPECT_EQ(TDataSet::CancelEveryEdit(), 0);  // nothing left to cancel
}

}  // namespace
