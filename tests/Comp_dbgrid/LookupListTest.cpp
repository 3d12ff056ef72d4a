// The lookup list on its own: bound to a lookup field, the empty item, moving with keys,
// searching while typing, formats.
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBLookupList.h"
#include "tests/Comp_dbgrid/DBGridFixture.h"
#include "tests/support/WindowActivation.h"

using namespace dbgridtest;

namespace {

struct LookupList : ::testing::Test {
  Tables t;
  QWidget form;
  TAA_JvDBLookupList* list = nullptr;
  qint64 now = 100000;
  std::function<qint64()> oldTick;

  void SetUp() override {
    t.AddRooms(3);
    oldTick = TAA_JvLookupControl::TickCount;
    TAA_JvLookupControl::TickCount = [this] { return now; };
    form.resize(300, 300);
    list = new TAA_JvDBLookupList(&form);
    list->SetDataSource(&t.roomSource);
    list->SetDataField("TYPE_NAME");
    ASSERT_TRUE(qvtest::ShowActive(&form));
    list->setFocus();
  }
  void TearDown() override { TAA_JvLookupControl::TickCount = oldTick; }
  void Key(Qt::Key k) { QTest::keyClick(list, k); }
  // The list on no data source, showing the names of the types table by their codes.
  void ListTypes() {
    list->SetDataSource(nullptr);
    typeSource.SetDataSet(&t.types);
    list->SetLookupSource(&typeSource);
    list->SetLookupField("CODE");
    list->SetLookupDisplay("NAME");
  }
  TDataSource typeSource;
};

}  // namespace

TEST_F(LookupList, BoundToALookupFieldItShowsAndWritesTheKey) {
  EXPECT_TRUE(list->LookupMode());
  EXPECT_TRUE(list->LookupField().isEmpty());  // defined by the lookup field
  EXPECT_EQ(list->KeyText(), "B");              // room 1: 1 % 4
  EXPECT_EQ(list->ShownText(), "Cassette");
  Key(Qt::Key_Down);
  EXPECT_EQ(t.rooms.FieldByName("TYPE_CODE")->AsString(), "C");
  EXPECT_EQ(t.rooms.State(), dsEdit);
  Key(Qt::Key_End);
  EXPECT_EQ(t.rooms.FieldByName("TYPE_CODE")->AsString(), "D");
  try {
    list->SetLookupField("CODE");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Property already defined by lookup field");
  }
}

TEST_F(LookupList, TheEmptyItemClearsTheFieldOrWritesTheEmptyValue) {
  list->SetDisplayEmpty("(none)");
  int clicks = 0;
  list->OnClick = [&](QObject*) { ++clicks; };
  t.rooms.Edit();
  t.rooms.FieldByName("TYPE_CODE")->SetAsString("A");  // the first data row
  Key(Qt::Key_Up);
  EXPECT_TRUE(t.rooms.FieldByName("TYPE_CODE")->IsNull());
  EXPECT_FALSE(list->GetValueVariant().isValid());
  EXPECT_EQ(clicks, 1);
  Key(Qt::Key_Down);
  EXPECT_EQ(t.rooms.FieldByName("TYPE_CODE")->AsString(), "A");
  Key(Qt::Key_Down);
  Key(Qt::Key_Home);  // a data record is chosen: Home takes the first record
  EXPECT_EQ(t.rooms.FieldByName("TYPE_CODE")->AsString(), "A");
  list->SetEmptyValue("0");
  Key(Qt::Key_Up);
  EXPECT_EQ(t.rooms.FieldByName("TYPE_CODE")->AsString(), "0");
}

TEST_F(LookupList, SearchWhileTypingNarrowsByPrefixAndRestartsAfterAPause) {
  ListTypes();
  QTest::keyClicks(list, "ca");
  EXPECT_EQ(list->KeyText(), "B");
  EXPECT_EQ(list->TypedText(), "Ca");  // takes the record's case
  QTest::keyClicks(list, "x");         // not found: stays
  EXPECT_EQ(list->TypedText(), "Ca");
  now += 2500;
  QTest::keyClicks(list, "w");
  EXPECT_EQ(list->KeyText(), "C");
  Key(Qt::Key_Backspace);  // empties the search: the first record
  EXPECT_EQ(list->KeyText(), "A");
  EXPECT_TRUE(list->TypedText().isEmpty());
}

TEST_F(LookupList, FormatsAreCheckedAndClearedWhenTheyAskForMoreFields) {
  ListTypes();
  for (auto [format, message] : {std::pair{"%d items", "Invalid format: \"%d\" not allowed"},
                                 {"end %", "Invalid format: % not allowed"}}) {
    try {
      list->SetLookupFormat(format);
      ADD_FAILURE() << format;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  list->SetLookupFormat("%s - %s");
  EXPECT_TRUE(list->LookupFormat().isEmpty());  // two placeholders, one display field
  list->SetLookupDisplay("NAME;CODE");
  list->SetLookupFormat("%s (%s)");
  EXPECT_EQ(list->LookupFormat(), "%s (%s)");
}

TEST_F(LookupList, RowCountAndHeightStayInStep) {
  list->SetRowCount(99);
  EXPECT_EQ(list->RowCount(), 50);
  list->SetRowCount(3);
  EXPECT_EQ(list->height(), list->BorderHeight() + 3 * list->ItemHeight());
  list->SetItemHeight(1);
  EXPECT_EQ(list->ItemHeight(), list->fontMetrics().height());
}

TEST_F(LookupList, SevenRowsWithAnEmptyItemOverSevenRecordsShowNoBar) {
  list->SetDataSource(nullptr);
  for (const char* code : {"E", "F", "G"}) {
    t.types.Append();
    t.types.FieldByName("CODE")->SetAsString(code);
    t.types.FieldByName("NAME")->SetAsString(QStringLiteral("Type ") + code);
    t.types.Post();
  }
  TDataSource types;
  types.SetDataSet(&t.types);
  list->SetRowCount(7);
  list->SetDisplayEmpty("(none)");
  list->SetLookupSource(&types);
  list->SetLookupField("CODE");
  list->SetLookupDisplay("NAME");
  list->SetValueVariant("A");
  EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
  for (int i = 0; i < 6; ++i) Key(Qt::Key_Down);
  EXPECT_EQ(list->KeyText(), "G");  // the 7th record
  QApplication::processEvents();
  list->grab().save(qEnvironmentVariable("QV_GRAB_DIR", "/nonexistent") + "/lookup-empty-item.png");
}

// A key scrolled out of the rows in view: a key brings the list back to it and drops the move;
// the key's record is chosen again (its click raised), nothing else.
TEST_F(LookupList, AKeyOutOfViewIsBroughtBackAndChosenAgain) {
  ListTypes();
  list->SetRowCount(2);
  list->SetValueVariant("D");
  list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  ASSERT_EQ(list->KeyText(), "D");  // scrolling keeps the key
  for (const Qt::Key pressed : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End}) {
    SCOPED_TRACE(QKeySequence(pressed).toString().toStdString());
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    int clicks = 0;
    list->OnClick = [&](QObject*) { ++clicks; };
    Key(pressed);
    EXPECT_EQ(list->KeyText(), "D");
    EXPECT_EQ(clicks, 1);
    list->OnClick = nullptr;
  }
}

// The arrow keys move on from the key chosen; with nothing chosen yet, or a key the list does not
// hold (a cell whose value the list's filter left out), they start from the first record.
TEST_F(LookupList, KeysMoveFromTheChosenKeyOrFromTheStart) {
  ListTypes();
  const struct {
    const char* key;  // nullptr: nothing chosen
    Qt::Key press;
    const char* chosen;
  } cases[] = {{nullptr, Qt::Key_Down, "A"}, {nullptr, Qt::Key_Up, "A"},  {nullptr, Qt::Key_End, "D"},
               {"Z", Qt::Key_Down, "A"},     {"B", Qt::Key_Down, "C"},    {"B", Qt::Key_Up, "A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key ? c.key : "(none)") + " " + QKeySequence(c.press).toString().toStdString());
    list->SetValueVariant(c.key ? QVariant(QString::fromLatin1(c.key)) : QVariant());
    Key(c.press);
    EXPECT_EQ(list->KeyText(), c.chosen);
  }
}
