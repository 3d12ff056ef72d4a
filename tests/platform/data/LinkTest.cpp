// Data sources and data links: notifications, field links, buffer windows, master/detail.
#include <gtest/gtest.h>

#include <functional>

#include "platform/data/TDataSource.h"
#include "tests/platform/data/DataTestUtil.h"

using namespace datatest;

namespace {

// Turns each overridden notification into a short text in one list, so a test compares both the
// order and the number of calls as a single string.
class RecordingLink : public TDataLink {
 public:
  QStringList log;
  // Returns the entries joined by commas and empties the log, so the next check sees only what
  // came after this one.
  QString Take() {
    const QString s = log.join(QLatin1Char(','));
    log.clear();
    return s;
  }

 protected:
  void ActiveChanged() override { log << QString("Active(%1)").arg(Active()); }
  void CheckBrowseMode() override { log << "CheckBrowseMode"; }
  void DataSetChanged() override { log << "DataSetChanged"; }
  void DataSetScrolled(int distance) override { log << QString("Scrolled(%1)").arg(distance); }
  void LayoutChanged() override { log << "LayoutChanged"; }
  void EditingChanged() override { log << QString("Editing(%1)").arg(Editing()); }
  // A null field means that the whole record changed, not one field; it is logged as "*".
  void RecordChanged(TField* field) override { log << QString("RecordChanged(%1)").arg(field ? field->FieldName() : "*"); }
  void UpdateData() override { log << "UpdateData"; }
};

struct NotifyCase {
  const char* name;
  std::function<void(TDataSet&)> action;
  QString expected;
};

TEST(DataLinkNotifications, ArriveInOrder) {
  const NotifyCase cases[] = {
      {"next", [](TDataSet& t) { t.Next(); }, "CheckBrowseMode,Scrolled(1)"},
      {"prior at the first row", [](TDataSet& t) { t.Prior(); }, "CheckBrowseMode"},
      {"last", [](TDataSet& t) { t.Last(); }, "CheckBrowseMode,DataSetChanged"},
      {"edit", [](TDataSet& t) { t.Edit(); }, "CheckBrowseMode,Editing(1),RecordChanged(*)"},
      {"field change",
       [](TDataSet& t) {
         t.Edit();
         t.FieldByName("NAME")->SetAsString("x");
       },
       "CheckBrowseMode,Editing(1),RecordChanged(*),RecordChanged(NAME)"},
      {"post",
       [](TDataSet& t) {
         t.Edit();
         // Post asks the links for pending text through UpdateData before it leaves edit mode, so
         // a control can still write to the record at that point.
         t.Post();
       },
       "CheckBrowseMode,Editing(1),RecordChanged(*),UpdateData,CheckBrowseMode,Editing(0),DataSetChanged"},
      {"cancel",
       [](TDataSet& t) {
         t.Edit();
         t.Cancel();
       },
       "CheckBrowseMode,Editing(1),RecordChanged(*),CheckBrowseMode,Editing(0),DataSetChanged"},
      {"append", [](TDataSet& t) { t.Append(); }, "CheckBrowseMode,Editing(1),DataSetChanged"},
      {"delete", [](TDataSet& t) { t.Delete(); }, "CheckBrowseMode,DataSetChanged"},
      {"locate", [](TDataSet& t) { t.Locate("ID", 3); }, "CheckBrowseMode,DataSetChanged"},
      {"filter", [](TDataSet& t) { t.SetFilter("GRP=2"); t.SetFiltered(true); }, "CheckBrowseMode,DataSetChanged"},
      {"close and open",
       [](TDataSet& t) {
         t.Close();
         t.Open();
       },
       "Active(0),Active(1)"},
      {"a field's look changes", [](TDataSet& t) { t.FieldByName("NAME")->SetVisible(false); }, "LayoutChanged"},
      {"a field's format changes", [](TDataSet& t) { t.FieldByName("PRICE")->SetDisplayFormat("0.00"); },
       "DataSetChanged"},
      {"disabled controls hear one change at the end",
       [](TDataSet& t) {
         // Between the two calls the scroll, the edit, the field change and the post reach no
         // link; EnableControls then sums them up in one DataSetChanged.
         t.DisableControls();
         t.Next();
         t.Edit();
         t.FieldByName("NAME")->SetAsString("x");
         t.Post();
         t.Last();
         t.EnableControls();
       },
       "DataSetChanged"},
      {"disabled controls still hear a close",
       [](TDataSet& t) {
         // Closing is the exception to the silence: Active(0) still arrives, so a link does not go
         // on believing in an open dataset. EnableControls has nothing to add after it.
         t.DisableControls();
         t.Close();
         t.EnableControls();
       },
       "Active(0)"},
  };
  for (const NotifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = Fruits();
    TDataSource source;
    source.SetDataSet(t.get());
    RecordingLink link;
    link.SetDataSource(&source);
    // Linking to an open dataset reports Active(1) at once. Taking it here keeps it out of the
    // action's expected text.
    EXPECT_EQ(link.Take(), "Active(1)");
    c.action(*t);
    EXPECT_EQ(link.Take(), c.expected);
  }
}

TEST(DataSource, StateAndDataChangeEvents) {
  auto t = Fruits();
  TDataSource source;
  QStringList log;
  source.OnStateChange = [&](TDataSource* s) { log << QString("state %1").arg(int(s->State())); };
  source.OnDataChange = [&](TDataSource*, TField* f) { log << QString("data %1").arg(f ? f->FieldName() : "*"); };
  source.SetDataSet(t.get());
  // Attaching an open dataset raises the state event first and then a data event for the whole
  // record.
  EXPECT_EQ(log.join(';'), QString("state %1;data *").arg(int(dsBrowse)));
  log.clear();
  // With AutoEdit on, the source's Edit puts the dataset into edit mode; with it off, further
  // down, the same call leaves the dataset browsing.
  source.Edit();  // AutoEdit
  EXPECT_EQ(t->State(), dsEdit);
  t->FieldByName("NAME")->SetAsString("x");
  EXPECT_EQ(log.join(';'), QString("state %1;data *;data NAME").arg(int(dsEdit)));
  t->Cancel();
  source.SetAutoEdit(false);
  source.Edit();
  EXPECT_EQ(t->State(), dsBrowse);
  log.clear();
  // A disabled source reports itself inactive while its dataset stays open. The scroll that
  // follows raises no data event, so the log holds the state change alone.
  source.SetEnabled(false);
  EXPECT_EQ(source.State(), dsInactive);
  t->Next();
  EXPECT_EQ(log.join(';'), QString("state %1").arg(int(dsInactive)));
  // The log is declared after the source and so is destroyed before it, while the handlers refer
  // to it. Detaching here lets any event of the detachment find the log alive.
  source.SetDataSet(nullptr);
}

TEST(DataSource, DestroyingEitherSideUnhooksTheOther) {
  // Declared outside the block, the link outlives both the dataset and the source and must have
  // dropped its pointer to the source by then.
  RecordingLink link;
  {
    auto t = Fruits();
    auto source = std::make_unique<TDataSource>();
    source->SetDataSet(t.get());
    link.SetDataSource(source.get());
    t.reset();  // the dataset goes first
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    source.reset();
    EXPECT_EQ(link.DataSource(), nullptr);
  }
  auto t = Fruits();
  {
    TDataSource source;
    source.SetDataSet(t.get());
  }
  t->Next();  // no dangling source to notify
  EXPECT_EQ(t->RecNo(), 2);
}

TEST(FieldDataLink, FollowsItsFieldAndEditsOnlyWhenItCan) {
  auto t = Fruits();
  TDataSource source;
  source.SetDataSet(t.get());
  TFieldDataLink link;
  QStringList log;
  // The handler checks for a null field because the link can notify while it has none.
  link.OnDataChange = [&](TFieldDataLink* l) { log << "data " + (l->Field() ? l->Field()->AsString() : QString()); };
  link.OnEditingChange = [&](TFieldDataLink* l) { log << QString("editing %1").arg(l->Editing()); };
  link.OnUpdateData = [&](TFieldDataLink* l) { l->Field()->SetAsString("typed"); };
  link.SetDataSource(&source);
  link.SetFieldName("NAME");
  // Attaching the source alone logged nothing, as the link had no field yet; naming the field
  // brings its first value.
  EXPECT_EQ(log.join(';'), "data apple");
  log.clear();

  t->Edit();
  t->FieldByName("PRICE")->SetAsFloat(9);  // another field: no notification
  EXPECT_EQ(log.join(';'), "editing 1;data apple");
  log.clear();
  // Marks the link as holding text that is not yet in the record. Post then calls OnUpdateData,
  // which writes "typed"; the log shows one data entry, after editing has ended, and none for the
  // write itself.
  link.SetModified();
  t->Post();  // the control writes its text back first, without hearing its own change
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "typed");
  EXPECT_EQ(log.join(';'), "editing 0;data typed");
  log.clear();

  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(t->State(), dsEdit);
  t->Cancel();
  // A read-only field makes the link refuse: Edit returns false and the dataset is not moved into
  // edit mode either.
  t->FieldByName("NAME")->SetReadOnly(true);
  EXPECT_FALSE(link.CanModify());
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(t->State(), dsBrowse);
  t->Edit();
  EXPECT_FALSE(link.Editing());  // the dataset edits, the field cannot
  t->Cancel();

  // On an open dataset an unknown name is refused at once; on a closed one the check waits for
  // Open, as the next test shows.
  EXPECT_THROW(link.SetFieldName("NOPE"), EDatabaseError);
}

TEST(FieldDataLink, MissingFieldRaisesWhenTheDataSetOpens) {
  auto t = Fruits();
  t->Close();
  TDataSource source;
  source.SetDataSet(t.get());
  TFieldDataLink link;
  link.SetDataSource(&source);
  // Accepted for now, because a closed dataset has no fields to look the name up in.
  link.SetFieldName("NOPE");
  try {
    t->Open();
    // Reached only if Open did not raise. The explicit try and catch is there to compare the
    // message as well as the type.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'NOPE' not found");
  }
}

TEST(DataLinkWindow, BufferCountAndActiveRecord) {
  auto t = Fruits();
  TDataSource source;
  source.SetDataSet(t.get());
  RecordingLink grid;
  grid.SetDataSource(&source);
  // The window holds at most three rows, and ActiveRecord is the cursor's place in it, counted
  // from 0.
  grid.SetBufferCount(3);
  EXPECT_EQ(grid.RecordCount(), 3);
  EXPECT_EQ(grid.ActiveRecord(), 0);
  t->MoveBy(3);  // cursor on row 4: the window shows rows 2..4
  EXPECT_EQ(grid.ActiveRecord(), 2);
  // SetActiveRecord makes the fields read another row of the window without moving the cursor: 0
  // reads row 2 and 1 reads row 3.
  grid.SetActiveRecord(0);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 2);
  grid.SetActiveRecord(1);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 3);
  // ActiveRecord still gives the cursor's own place, 2, so passing it back makes the fields read
  // row 4 again. Code that paints rows has to end this way, or later reads come from the wrong
  // row.
  grid.SetActiveRecord(grid.ActiveRecord());
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 4);
  t->First();
  EXPECT_EQ(grid.ActiveRecord(), 0);
  t->Last();
  EXPECT_EQ(grid.ActiveRecord(), 2);
  // Row 2 of the window moves to row 1 without scrolling the window, and the return value is the
  // distance really moved.
  EXPECT_EQ(grid.MoveBy(-1), -1);
  EXPECT_EQ(grid.ActiveRecord(), 1);
  t->SetFilter("GRP=2");
  t->SetFiltered(true);
  // Only two rows pass the filter, so the count falls below the window's size of three.
  EXPECT_EQ(grid.RecordCount(), 2);
  t->Append();  // the new row takes a place in the window
  EXPECT_EQ(grid.RecordCount(), 3);
  EXPECT_EQ(grid.ActiveRecord(), 2);
}

// Master/detail.
class MasterDetail : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fourth value of a row is GRP, which in the detail rows holds a master's ID. Master 4 has
    // no detail rows.
    master = MakeTable({{1, "one", 0, 0}, {2, "two", 0, 0}, {3, "three", 0, 0}, {4, "four", 0, 0}});
    detail = MakeTable({{10, "a", 1, 1}, {11, "b", 1, 2}, {12, "c", 1, 1}, {13, "d", 1, 3}, {14, "e", 1, 2}});
    source.SetDataSet(master.get());
    // The master's ID is matched with GRP, the first field of this index, and the second field
    // orders the rows within a group: master 2 selects 11, then 14.
    detail->SetIndexFieldNames("GRP;ID");
    detail->SetMasterFields("ID");
    detail->SetMasterSource(&source);
  }
  // The tables go before the source: its destruction would fire the detail's handlers,
  // which capture locals of a test body that has ended.
  void TearDown() override {
    detail.reset();
    master.reset();
  }
  // Members are destroyed in reverse order, so without TearDown the source would go before the
  // tables.
  std::unique_ptr<TMemTable> master, detail;
  TDataSource source;
};

TEST_F(MasterDetail, DetailFollowsTheMastersScroll) {
  // Master 4 empties the detail, and the return to 1 checks that the rows come back after an empty
  // selection.
  const std::pair<int, QList<int>> cases[] = {{1, {10, 12}}, {2, {11, 14}}, {3, {13}}, {4, {}}, {1, {10, 12}}};
  for (const auto& [masterId, detailIds] : cases) {
    SCOPED_TRACE(masterId);
    ASSERT_TRUE(master->Locate("ID", masterId));
    EXPECT_EQ(detail->RecordCount(), detailIds.size());
    EXPECT_EQ(Ids(*detail), detailIds);
  }
}

TEST_F(MasterDetail, DetailScrollEventsAndNewRowsTakeTheMasterKey) {
  int scrolls = 0;
  detail->AfterScroll = [&](TDataSet*) { ++scrolls; };
  master->Next();
  // One step of the master moves the detail's cursor to its new first row and counts as a single
  // scroll, however many rows were exchanged.
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(detail->FieldByName("ID")->AsInteger(), 11);
  // Copies the master's current ID, 2, into GRP. Without it row 15 would belong to no selected
  // group and would vanish from the detail once posted.
  detail->OnNewRecord = [&](TDataSet* d) { d->FieldByName("GRP")->SetValue(master->FieldByName("ID")->Value()); };
  detail->Append();
  detail->FieldByName("ID")->SetAsInteger(15);
  detail->Post();
  EXPECT_EQ(Ids(*detail), QList<int>({11, 14, 15}));
  // Editing the master's key re-selects the details.
  master->Edit();
  // The detail follows the value before it is posted: 3 selects row 13, and Cancel brings back 2
  // with its three rows.
  master->FieldByName("ID")->SetAsInteger(3);
  EXPECT_EQ(Ids(*detail), QList<int>({13}));
  master->Cancel();
  EXPECT_EQ(Ids(*detail), QList<int>({11, 14, 15}));
}

TEST_F(MasterDetail, PendingDetailEditIsPostedBeforeTheMasterMoves) {
  QStringList order;
  // Records where the master stands at the moment of the post. It must still be 1, the row that
  // the edited detail belongs to.
  detail->AfterPost = [&](TDataSet*) { order << QString("detail posted, master on %1").arg(master->FieldByName("ID")->AsInteger()); };
  detail->Edit();
  detail->FieldByName("NAME")->SetAsString("changed");
  master->Next();
  EXPECT_EQ(order, QStringList({"detail posted, master on 1"}));
  // Going back to master 1 shows that the change was stored with its own group.
  master->Prior();
  EXPECT_EQ(detail->FieldByName("NAME")->AsString(), "changed");
}

TEST_F(MasterDetail, ClosedMasterShowsAllAndUnlinkingRestores) {
  // A closed master restricts nothing, so all five details show. Reopened, it is active but has no
  // row to give a key, so none do.
  master->Close();
  EXPECT_EQ(detail->RecordCount(), 5);
  master->Open();  // an empty master now
  EXPECT_EQ(detail->RecordCount(), 0);
  detail->SetMasterSource(nullptr);
  EXPECT_EQ(detail->RecordCount(), 5);
}

TEST_F(MasterDetail, ClosedDetailCatchesUpWhenItOpens) {
  detail->Close();
  master->Next();
  detail->Open();
  EXPECT_EQ(Ids(*detail), QList<int>());  // a memory table opens empty
  detail->Append();
  detail->FieldByName("ID")->SetAsInteger(20);
  // The new row belongs to master 1 while the master stands on 2, so it is stored but hidden until
  // the master steps back.
  detail->FieldByName("GRP")->SetAsInteger(1);
  detail->Post();
  EXPECT_EQ(detail->RecordCount(), 0);  // master is on 2
  master->Prior();
  EXPECT_EQ(Ids(*detail), QList<int>({20}));
}

TEST_F(MasterDetail, CircularLinksAreRefused) {
  TDataSource detailSource;
  // The detail already takes its rows from source, and so from master. Making master follow this
  // source would close the loop.
  detailSource.SetDataSet(detail.get());
  try {
    master->SetMasterSource(&detailSource);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Circular datalinks are not allowed");
  }
  EXPECT_EQ(master->MasterSource(), nullptr);
  // The shortest loop: a dataset as its own master.
  TDataSource self;
  self.SetDataSet(detail.get());
  EXPECT_THROW(detail->SetMasterSource(&self), EDatabaseError);
  EXPECT_THROW(source.SetDataSet(detail.get()), EDatabaseError);  // detail's master is source
  // The question is asked from the dataset upwards: detail has source as its master source, so the
  // answer is yes.
  EXPECT_TRUE(source.IsLinkedTo(detail.get()));
}

}  // namespace
