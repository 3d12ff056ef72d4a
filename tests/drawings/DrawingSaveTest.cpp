// The drawing document's electrical data and saving on a fresh user database: address
// numbering, the accessory label, the parent-first save, the debounced save, a damaged tree,
// and cells and graphic objects written back into their rows.
#include <gtest/gtest.h>

#include "canvas/objects/uGO_Entity.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/core/uTypeTc.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/ScopedLocale.h"

namespace qvtest {
namespace {

// Checks how a drawing's items travel between the database, the document's memory table and the
// canvas. LoadDrawing fills Items(), tests change rows there or change cells and graphic objects,
// and the results are read back with value() from the database. StoreCell and StoreGOPositions
// carry canvas changes into the rows, and SaveItems writes the rows whose FI_DIRTY is 1. The table
// has one current row, shared by the tests and the document, so a row is located before it is read
// or edited.
class DrawingSaveTest : public DrawingDocumentTest {
 protected:
  static QString s(TDataSet* t, const char* name) { return t->FieldByName(QString::fromLatin1(name))->AsString(); }
  // Finds an item by its indoor unit line, not by its own DI_ID, and leaves it as the table's
  // current row.
  static bool locateLine(TDrawingDocument& d, int lineId) { return d.Items()->Locate("IS_ID", lineId); }
};

TEST_F(DrawingSaveTest, IndoorUnitAddressesCountPerOutdoorUnit) {
  TDrawingDocument doc;
  doc.LoadDrawing(1, 0, false, 1);
  TMemTable* t = doc.Items();
  ASSERT_TRUE(locateLine(doc, 1));
  struct Case {
    int perOutdoorUnit;
    QList<QPair<QString, QString>> addresses;  // first, second for the 1st, 2nd, ... unit
  };
  // Up to the limit a unit gets its running number as first address; beyond it the second address
  // holds the number modulo the limit. With 4, unit 5 gets 5 mod 4 = 1 and unit 8 gets 0. With 3,
  // unit 6 gets 0 and unit 7 starts again at 1. A limit of 0 gives "0" as first address and must
  // not lead to a division.
  const Case cases[] = {
      {4, {{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"", "1"}, {"", "2"}, {"", "3"}, {"", "0"}}},
      {3, {{"1", ""}, {"2", ""}, {"3", ""}, {"", "1"}, {"", "2"}, {"", "0"}, {"", "1"}}},
      {0, {{"0", ""}, {"0", ""}}},
  };
  for (const Case& c : cases) {
    doc.AddressesPerOutdoorUnit = c.perOutdoorUnit;
    // The counter runs on from call to call, so each case has to start it afresh.
    doc.IndoorUnitAddressCounter = 0;
    for (int i = 0; i < c.addresses.size(); ++i) {
      // The same row stands in for one unit after another: each call advances the document's
      // counter, whatever row it is given.
      doc.RefreshItemElectricalData(t);
      ASSERT_EQ(t->State(), dsEdit);
      EXPECT_EQ(s(t, "DI_E_ADDRESS_1"), c.addresses[i].first) << c.perOutdoorUnit << " unit " << i + 1;
      EXPECT_EQ(s(t, "DI_E_ADDRESS_2"), c.addresses[i].second) << c.perOutdoorUnit << " unit " << i + 1;
      // The call leaves the row in edit state. Cancelling drops the addresses, so the next round
      // starts from a clean row, but it does not take the counter back.
      t->Cancel();
    }
  }
}

TEST_F(DrawingSaveTest, HeatExchangerTakesTheSecondAddressAndTheLabelShowsTheControls) {
  Exec(userPath, {"UPDATE INDOOR_UNIT_SELECTION SET IS_RCS_GROUP = '2', IS_RC_CODE = 'KBR-7', IS_TI_CODE = 'TMR-W2', "
                  "IS_RS_CODE = 'NO-SUCH-SENSOR' WHERE IS_ID = 2"});
  TDrawingDocument doc;
  // The codes were changed in the database before this load, and the label is read from the row
  // straight after it.
  doc.LoadDrawing(1, 0, false, 1);
  TMemTable* t = doc.Items();
  // The line's controls: found references replace their part, a failed lookup keeps its text.
  ASSERT_TRUE(locateLine(doc, 2));
  TDiDataCell cell;
  cell.ParseText(s(t, "DI_DATAS"));
  // The controller and timer codes appear in their parts. The sensor code has no match in the
  // reference data, so its part stays the bare "/RS:", like the parts for which no code was set.
  EXPECT_EQ(cell.LabelText, "RCS:KBR-7 /IR: /Timer:TMR-W2 /RS: /DK:");
  EXPECT_TRUE(cell.LabelVisible);
  // The group number and the controller's code are joined with "~".
  EXPECT_EQ(s(t, "DI_DATAS2"), "RCSGRP(2~KBR-7)");

  // Takes the code of the first heat exchanger in the reference data, so the test does not depend
  // on a particular unit name.
  QString exchanger;
  TMemTable* units = DataModule_Reference->kbmMemTable_Indoor_Unit;
  for (units->First(); !units->Eof() && exchanger.isEmpty(); units->Next())
    if (units->FieldByName("IU_HEAT_EXCHANGER")->AsInteger() == 1) exchanger = s(units, "IU_CODE");
  ASSERT_FALSE(exchanger.isEmpty());
  ASSERT_TRUE(locateLine(doc, 1));
  t->Edit();
  t->FieldByName("DI_CODE")->SetValue(exchanger);
  // A marker value: an ordinary unit with the counter at 0 would get "1" here. A remaining "7"
  // shows that the first address was not touched.
  t->FieldByName("DI_E_ADDRESS_1")->SetValue("7");
  doc.AddressesPerOutdoorUnit = 4;
  doc.IndoorUnitAddressCounter = 0;
  doc.RefreshItemElectricalData(t);
  EXPECT_EQ(s(t, "DI_E_ADDRESS_2"), "1");
  EXPECT_EQ(s(t, "DI_E_ADDRESS_1"), "7");
  t->Cancel();
}

// A new item is known by two numbers. AppendItem returns its bookmark, which finds it in the
// memory table, while DI_PARENT holds the DI_ID of the parent.
TEST_F(DrawingSaveTest, AChildAppendedBeforeItsParentIsWrittenAfterIt) {
  TDrawingDocument doc;
  doc.LoadDrawing(1, 0, false, 1);
  doc.Deactivate();
  TMemTable* t = doc.Items();
  // The child is appended first on purpose, so a save in the order of appending would write it
  // before the row it refers to.
  const int child = doc.AppendItem(ikPipe, 2);
  const int parent = doc.AppendItem(ikMultikit, 2);
  ASSERT_GT(child, 10);
  ASSERT_GT(parent, 10);
  ASSERT_TRUE(doc.GotoBookmark(parent, true, false));
  const int parentId = t->FieldByName("DI_ID")->AsInteger();
  EXPECT_EQ(t->FieldByName("FI_BOOKMARK")->AsInteger(), parent);
  ASSERT_TRUE(doc.GotoBookmark(child, true, false));
  const int childId = t->FieldByName("DI_ID")->AsInteger();
  t->Edit();
  t->FieldByName("DI_PARENT")->SetValue(parentId);
  t->Post();

  QList<int> order;
  // The hook notes the order in which rows are posted to the database. It captures a local list by
  // reference, so it is removed again after each save.
  doc.IBQ_Items->BeforePost = [&](TDataSet* q) { order << q->FieldByName("DI_ID")->AsInteger(); };
  doc.SaveItems();
  doc.IBQ_Items->BeforePost = nullptr;
  ASSERT_TRUE(order.contains(parentId) && order.contains(childId));
  // Comparing positions is enough; other rows may be written before, between or after these two.
  EXPECT_LT(order.indexOf(parentId), order.indexOf(childId));
  EXPECT_EQ(value(QStringLiteral("SELECT DI_PARENT FROM DRAWING_ITEMS WHERE DI_ID = %1").arg(childId)).toInt(),
            parentId);
  // A successful save has to clear every mark, or the second save below would write rows again.
  for (t->First(); !t->Eof(); t->Next()) EXPECT_EQ(t->FieldByName("FI_DIRTY")->AsInteger(), 0);
  EXPECT_TRUE(services.Errors.isEmpty());
  // Nothing dirty: a second save writes nothing.
  order.clear();
  doc.IBQ_Items->BeforePost = [&](TDataSet* q) { order << q->FieldByName("DI_ID")->AsInteger(); };
  doc.SaveItems();
  doc.IBQ_Items->BeforePost = nullptr;
  EXPECT_TRUE(order.isEmpty());
}

// The save is all or nothing: one refused row also takes back the rows written before it, and the
// marks stay so that a later save can repeat the work.
TEST_F(DrawingSaveTest, AFailedSaveUndoesItsWritesAndKeepsTheRowsDirty) {
  TDrawingDocument doc;
  doc.LoadDrawing(1, 0, false, 1);
  doc.Deactivate();
  TMemTable* t = doc.Items();
  // The first row in table order is written fine, the second cannot be stored.
  t->First();
  const int good = t->FieldByName("DI_ID")->AsInteger();
  t->Edit();
  t->FieldByName("DI_COMMENT")->SetValue("written, then undone");
  // The row is edited directly in the table, so the test sets the mark itself to have SaveItems
  // pick the row up.
  t->FieldByName("FI_DIRTY")->SetValue(1);
  t->Post();
  t->Next();
  const int bad = t->FieldByName("DI_ID")->AsInteger();
  t->Edit();
  t->FieldByName("DR_ID")->SetValue(99999);  // no such drawing: the database refuses the row
  t->FieldByName("FI_DIRTY")->SetValue(1);
  t->Post();

  // The failure does not come out as an exception; it arrives as one message in the services, and
  // the call returns.
  doc.SaveItems();
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_EQ(services.Errors[0], "An error occurred when updating the drawing. Operation aborted.");
  // The flag has to come down on the failing path too, since the same document is saved again
  // below.
  EXPECT_FALSE(doc.Saving);
  const QString where = QStringLiteral(" FROM DRAWING_ITEMS WHERE DI_ID = %1");
  // This row was acceptable on its own. Its comment is missing because the write was undone
  // together with the refused one.
  EXPECT_TRUE(value("SELECT DI_COMMENT" + where.arg(good)).toString().isEmpty());
  for (int id : {good, bad}) {
    ASSERT_TRUE(t->Locate("DI_ID", id));
    EXPECT_EQ(t->FieldByName("FI_DIRTY")->AsInteger(), 1) << id;
  }
  // Put right, the next save writes both.
  t->Edit();
  // The loop above ended on the refused row, so this repairs that one. FI_DIRTY is not set again:
  // both rows still carry the mark from before the failure.
  t->FieldByName("DR_ID")->SetValue(1);
  t->Post();
  doc.SaveItems();
  // The count is still the 1 of the first attempt, so the second save reported nothing.
  EXPECT_EQ(services.Errors.size(), 1);
  EXPECT_EQ(value("SELECT DI_COMMENT" + where.arg(good)).toString(), "written, then undone");
}

TEST_F(DrawingSaveTest, TwoRequestsWithinTwoSecondsMakeOneSave) {
  TDrawingDocument doc;
  doc.LoadDrawing(1, 0, false, 1);
  // Stops whatever the load may have started, so that the saves counted from here come from the
  // two requests.
  doc.StopTimers();
  const int before = doc.SaveCount();
  doc.RequestSave();
  // Remembers when the first request's save would be due, because the second request restarts the
  // timer and that moment could no longer be read from it.
  const QDeadlineTimer firstDue(doc.TimerUpdateDatabase->remainingTime());
  // Half the delay runs; the second request comes while the first one's save is still due.
  ASSERT_TRUE(qvtest::WaitFor([&] { return doc.TimerUpdateDatabase->remainingTime() <= 1000; }));
  // An inactive QTimer reports a remaining time of -1, which also ends the wait above. This makes
  // sure the wait ended by reaching half time and not because the save had already run.
  ASSERT_EQ(doc.SaveCount(), before);
  // With the first save due at 2 s and this request at about 1 s, the save moves to about 3 s. The
  // check at 2 s must therefore still find nothing saved.
  doc.RequestSave();
  // A real interval: nothing may be saved when the first request's delay has run out.
  ASSERT_TRUE(qvtest::WaitFor([&] { return firstDue.hasExpired(); }));
  qvtest::Flush();
  EXPECT_EQ(doc.SaveCount(), before);  // the second request moved the save on
  EXPECT_TRUE(qvtest::WaitFor([&] { return doc.SaveCount() == before + 1; }));
  EXPECT_EQ(doc.SaveCount(), before + 1);
  // The one save answers both requests, so none is left waiting.
  EXPECT_FALSE(doc.SaveRequested);
}

TEST_F(DrawingSaveTest, ACycleInTheStoredTreeEndsEveryWalkCleanly) {
  {
    // The first document lives in its own scope, so it is gone before its rows are changed by SQL
    // and cannot write over them.
    TDrawingDocument doc;
    doc.LoadDrawing(1, 0, false, 1);
    doc.StopCalculation();
  }
  // The two multikits become each other's parent.
  const int a = value("SELECT MIN(DI_ID) FROM DRAWING_ITEMS WHERE DR_ID = 1 AND DI_TYPE = 2").toInt();
  const int b = value("SELECT MAX(DI_ID) FROM DRAWING_ITEMS WHERE DR_ID = 1 AND DI_TYPE = 2").toInt();
  // With a single multikit, MIN and MAX would name the same row and the updates would make it its
  // own parent, a different case from the one meant here.
  ASSERT_NE(a, b);
  Exec(userPath, {QStringLiteral("UPDATE DRAWING_ITEMS SET DI_PARENT = %1 WHERE DI_ID = %2").arg(b).arg(a),
                  QStringLiteral("UPDATE DRAWING_ITEMS SET DI_PARENT = %1 WHERE DI_ID = %2").arg(a).arg(b)});
  TDrawingDocument doc;
  doc.LoadDrawing(1, 0, false, 1);  // the branch walk meets the cycle
  doc.Deactivate();
  TMemTable* t = doc.Items();
  ASSERT_TRUE(t->Locate("DI_ID", a));
  const int bookmarkA = t->Bookmark().toInt();
  // A single step upwards still works in a damaged tree: the node above a is b, as stored. The
  // expected bookmark is looked up by b's id, and -1 stands for a row that was not loaded.
  EXPECT_EQ(doc.FindNodeAbove(bookmarkA, false), t->Locate("DI_ID", b) ? t->Bookmark().toInt() : -1);
  // Neither multikit is an outdoor unit, so the search would go from a to b and back to a without
  // end. The result is not checked: what counts is that the call returns and leaves an entry in
  // TreeErrors.
  doc.FindAncestorOfType(bookmarkA, ikOutdoorUnit);
  EXPECT_FALSE(doc.TreeErrors.isEmpty());

  // Both rows of the cycle are written by one save.
  doc.TreeErrors.clear();
  // Each row waits for the other as its parent, so a parent-first order has no place to start. The
  // save must still write both.
  for (int id : {a, b}) {
    ASSERT_TRUE(t->Locate("DI_ID", id));
    t->Edit();
    t->FieldByName("DI_COMMENT")->SetValue(QStringLiteral("kit %1").arg(id));
    t->FieldByName("FI_DIRTY")->SetValue(1);
    t->Post();
  }
  doc.SaveItems();
  // The damage is noted in TreeErrors, while the user gets no message, since the save itself
  // succeeds.
  EXPECT_FALSE(doc.TreeErrors.isEmpty());
  EXPECT_TRUE(services.Errors.isEmpty());
  for (int id : {a, b})
    EXPECT_EQ(value(QStringLiteral("SELECT DI_COMMENT FROM DRAWING_ITEMS WHERE DI_ID = %1").arg(id)).toString(),
              QStringLiteral("kit %1").arg(id));
}

// A unit's length and height labels read as the desktop writes numbers, and are edited so: on a
// French or German desktop "12,5"; written back, the row keeps the same number.
TEST_F(DrawingSaveTest, LengthAndHeightLabelsReadWithTheDesktopsSeparator) {
  int id = 0;
  {
    // Stores the two numbers once, in a scope of its own, so that each locale below starts from a
    // fresh load of the same row.
    Page page;
    TDrawingObject docView;
    docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
    docView.Document().Deactivate();
    ASSERT_TRUE(locateLine(docView.Document(), 1));
    TMemTable* t = docView.Document().Items();
    id = t->FieldByName("DI_ID")->AsInteger();
    t->Edit();
    t->FieldByName("DI_PIPING_LENGTH")->SetValue(12.5);
    t->FieldByName("DI_PIPING_HEIGHT")->SetValue(-2.25);
    t->FieldByName("FI_DIRTY")->SetValue(1);
    t->Post();
    docView.Document().SaveItems();
  }
  const QString where = QStringLiteral(" FROM DRAWING_ITEMS WHERE DI_ID = %1").arg(id);
  // Stops here if the starting value was not stored, since the label checks would then say nothing
  // about separators.
  ASSERT_DOUBLE_EQ(value("SELECT DI_PIPING_LENGTH" + where).toDouble(), 12.5);
  for (const char* name : kNumberLocales) {
    SCOPED_TRACE(name);
    // Set before the drawing is loaded, because the label texts are made during the load. It lasts
    // for one pass of the loop.
    const ScopedLocale locale(name);
    const bool comma = QString::fromLatin1(name) != "en_US";
    Page page;
    TDrawingObject docView;
    TDrawingDocument& doc = docView.Document();
    docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
    doc.Deactivate();
    ASSERT_TRUE(locateLine(doc, 1));
    TAA_CellObject* cell = docView.CellOfRow(doc.Items()->FieldByName("FI_BOOKMARK")->AsInteger());
    ASSERT_TRUE(cell);
    // Labels 2 and 3 carry the length and the height; the height is negative to cover the sign as
    // well.
    EXPECT_EQ(cell->GetLabel(2)->Value().toStdString(), comma ? "12,5" : "12.5");
    EXPECT_EQ(cell->GetLabel(3)->Value().toStdString(), comma ? "-2,25" : "-2.25");
    // Sends the label text back through the parser. A comma that was dropped or cut the number
    // short would turn 12.5 into 125 or 12 in the checks below.
    ASSERT_TRUE(docView.StoreCell(cell, true));
    EXPECT_DOUBLE_EQ(value("SELECT DI_PIPING_LENGTH" + where).toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(value("SELECT DI_PIPING_HEIGHT" + where).toDouble(), -2.25);
  }
}

// Position, texts and offsets of a cell each have their own column, and the test changes one of
// each kind before storing the cell once.
TEST_F(DrawingSaveTest, ACellIsWrittenBack) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  TMemTable* t = doc.Items();
  ASSERT_TRUE(locateLine(doc, 1));
  const int id = t->FieldByName("DI_ID")->AsInteger();
  TAA_CellObject* cell = docView.CellOfRow(t->FieldByName("FI_BOOKMARK")->AsInteger());
  ASSERT_TRUE(cell);
  cell->SetGridX(9);
  cell->SetGridY(7);
  cell->GetLabel(0)->SetValue("REF-X");
  cell->GetLabel(1)->SetValue("__");  // "__" keeps the column
  // The offset is stored apart from the text: DI_DESCRIPTION_X becomes 12 although the description
  // itself stays "Office".
  cell->GetLabel(1)->XOffset = 12;
  // A comma is accepted here although this test sets no locale of its own.
  cell->GetLabel(2)->SetValue("12,5");
  // The values are read from the database right after this call, with no SaveItems between.
  ASSERT_TRUE(docView.StoreCell(cell, true));
  const QString where = QStringLiteral(" FROM DRAWING_ITEMS WHERE DI_ID = %1").arg(id);
  EXPECT_EQ(value("SELECT DI_X" + where).toInt(), 9);
  EXPECT_EQ(value("SELECT DI_Y" + where).toInt(), 7);
  EXPECT_EQ(value("SELECT DI_REFERENCE" + where).toString(), "REF-X");
  EXPECT_EQ(value("SELECT DI_DESCRIPTION" + where).toString(), "Office");
  EXPECT_EQ(value("SELECT DI_DESCRIPTION_X" + where).toInt(), 12);
  EXPECT_DOUBLE_EQ(value("SELECT DI_PIPING_LENGTH" + where).toDouble(), 12.5);
  // Addresses are not this view's labels: a new drawing shows them, so they are marked visible.
  EXPECT_EQ(value("SELECT DI_E_ADDRESS_1_VISIBLE" + where).toInt(), 1);
}

// The row wins over the canvas here: a cell that was moved gets its container, grid place and
// parent back from the memory table, and the row itself is not edited.
TEST_F(DrawingSaveTest, CellsMovedOnTheCanvasGoBackToTheirRows) {
  Page page;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  doc.Deactivate();
  TMemTable* t = doc.Items();
  ASSERT_TRUE(locateLine(doc, 1));
  const int x = t->FieldByName("DI_X")->AsInteger(), y = t->FieldByName("DI_Y")->AsInteger();
  const int parent = t->FieldByName("DI_PARENT")->AsInteger();
  ASSERT_GT(parent, 0);
  TAA_CellObject* cell = docView.CellOfRow(t->FieldByName("FI_BOOKMARK")->AsInteger());
  ASSERT_TRUE(cell);
  ASSERT_EQ(cell->ContainerKind(), 2);
  // Makes a different row current than the one belonging to the cell, so the check at the end can
  // tell whether RestoreCellPlaces puts the cursor back after its walk.
  ASSERT_TRUE(locateLine(doc, 2));
  const int current = t->FieldByName("DI_ID")->AsInteger();

  // Upsets container, column and Tag together; Tag should return as the DI_ID of the parent item.
  cell->SetContainerKind(1);
  cell->SetGridX(x + 5);
  cell->Tag = 0;
  docView.RestoreCellPlaces();
  EXPECT_EQ(cell->ContainerKind(), 2);
  EXPECT_EQ(cell->Parent(), page.manager.GetContainer(2));
  EXPECT_EQ(cell->GridX(), x);
  EXPECT_EQ(cell->GridY(), y);
  EXPECT_EQ(cell->Tag, parent);
  EXPECT_EQ(t->FieldByName("DI_ID")->AsInteger(), current) << "the current row is kept";
  // Still browsing, so the restore left no row open for editing.
  EXPECT_EQ(t->State(), dsBrowse);
}

TEST_F(DrawingSaveTest, CommentBoxesWriteUnderTheirOwnUnit) {
  TGO_Painter painter;
  TGO_Manager manager;
  // The painter and the manager refer to each other, and both links are set before the drawing is
  // loaded into the manager.
  manager.Painter = &painter;
  painter.ObjectManager = &manager;
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(2, nullptr, &manager, 0, false, 3);  // the control-system drawing
  doc.Deactivate();
  TMemTable* t = doc.Items();
  ASSERT_TRUE(locateLine(doc, 4));
  const int first = t->FieldByName("DI_ID")->AsInteger();
  ASSERT_TRUE(locateLine(doc, 5));
  const int second = t->FieldByName("DI_ID")->AsInteger();
  // Graphic objects are found by the item's DI_ID, whereas cells are found by the row's bookmark.
  TGO_Entity* unit = manager.FindEntity(first);
  TGO_Entity* other = manager.FindEntity(second);
  ASSERT_TRUE(unit && other && unit->CommentBox);
  unit->Index = 3;
  unit->X = 100;
  unit->Y = 50.5;
  other->Index = 9;
  other->X = 400;
  // The comment comes to 12 + 396 + 4 = 412 characters. Cut to 300, it keeps the ";" after "Check"
  // and loses the four at the end; removing that one leaves 299. Removing before cutting would
  // leave 300, so the size checked below also fixes the order of the two steps.
  const QString long400 = QString(396, QLatin1Char('a')) + QStringLiteral(";;;;");
  unit->CommentBox->Text1 = QStringLiteral("Check; drain") + long400;
  unit->CommentBox->X = 110;
  unit->CommentBox->Y = 180;
  unit->CommentBox->Visible = true;
  ASSERT_TRUE(t->Locate("DI_ID", first));
  t->Edit();
  // A tag that the position code does not own. It must survive between the new place tags and the
  // comment tags; its own ";" and the one added after it give the ";;" in the expected text.
  t->FieldByName("DI_DATAS3")->SetValue("#CON_NB2;");
  t->Post();

  // Changes the rows in memory and marks them dirty; SaveItems further down takes them to the
  // database.
  docView.StoreGOPositions();
  ASSERT_TRUE(t->Locate("DI_ID", first));
  const QString text = s(t, "DI_DATAS3");
  EXPECT_TRUE(text.startsWith("#INDEX3;#X100;#Y50.5;#CON_NB2;;#X_COMMENT110;#Y_COMMENT180;#SHOWCOMMENT-1;#COMMENT"))
      << text.toStdString();
  // A ";" ends a tag's value, so one left inside the comment would cut it off when it is read back
  // here.
  const QString comment = GetTaggedValue(text, "#COMMENT");
  EXPECT_EQ(comment.size(), 299);  // 300 characters less the one ";" among them
  EXPECT_TRUE(comment.startsWith("Check drain"));
  EXPECT_EQ(t->FieldByName("FI_DIRTY")->AsInteger(), 1);
  ASSERT_TRUE(t->Locate("DI_ID", second));
  const QString otherText = s(t, "DI_DATAS3");
  // The second unit's row carries its own index and place, so the values were not written under
  // whichever row was current.
  EXPECT_TRUE(otherText.startsWith("#INDEX9;#X400;")) << otherText.toStdString();
  doc.SaveItems();

  // The split system's piping drawing shares these rows: it stores its lengths and heights and
  // leaves the control drawing's places and comment boxes alone.
  docView.LoadDrawing(2, nullptr, &manager, 0, false, 1);
  doc.Deactivate();
  // The table and the graphic object are fetched again after the reload, so nothing from the
  // previous view is used.
  t = doc.Items();
  unit = manager.FindEntity(first);
  ASSERT_TRUE(unit);
  unit->ValueA = 7.5;
  unit->ValueB = 2;
  // A move that must not be stored from this view: the text compared below still holds "#X100".
  unit->X = 900;
  docView.StoreGOPositions();
  ASSERT_TRUE(t->Locate("DI_ID", first));
  EXPECT_EQ(s(t, "DI_DATAS3"), text);
  EXPECT_DOUBLE_EQ(t->FieldByName("DI_PIPING_LENGTH")->AsFloat(), 7.5);
  EXPECT_DOUBLE_EQ(t->FieldByName("DI_PIPING_HEIGHT")->AsFloat(), 2);
  // The lengths did change, so the row is marked for saving even though its tagged text is the
  // same.
  EXPECT_EQ(t->FieldByName("FI_DIRTY")->AsInteger(), 1);
  ASSERT_TRUE(t->Locate("DI_ID", second));
  EXPECT_EQ(s(t, "DI_DATAS3"), otherText);
}

}  // namespace
}  // namespace qvtest
