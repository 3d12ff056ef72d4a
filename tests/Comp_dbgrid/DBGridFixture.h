// An in-memory table of rooms with a lookup of unit types, shown in a data grid on a form; the
// error boundary records what the grid's handlers raise.
#pragma once

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <exception>
#include <memory>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_DBControls/AA_DBGridEdit.h"
#include "platform/data/TMemTable.h"
#include "platform/sys/ErrorBoundary.h"
#include "tests/support/WindowActivation.h"

namespace dbgridtest {

// Collects the messages of the errors that reach the boundary.
class BoundaryRecorder {
 public:
  // SetErrorBoundary hands back the handler it replaces, which is kept for the destructor. The new
  // handler captures this, so a recorder must stay at its address for as long as it is installed.
  BoundaryRecorder() {
    old_ = sys::SetErrorBoundary([this](std::exception_ptr e) {
      try {
        // An exception_ptr can only be inspected by throwing it again. The database error is
        // caught first so that its own Message() is recorded; an exception of a type outside both
        // clauses leaves the handler.
        std::rethrow_exception(e);
      } catch (const EDatabaseError& d) {
        messages.push_back(d.Message());
      } catch (const std::exception& x) {
        messages.push_back(QString::fromUtf8(x.what()));
      }
    });
  }
  ~BoundaryRecorder() { sys::SetErrorBoundary(old_); }
  QStringList messages;

 private:
  sys::TErrorBoundary old_;
};

// TYPES: CODE (key), NAME. ROOMS: ID, NAME, TYPE_CODE, TYPE_NAME (lookup), ACTIVE (small int),
// LEVEL (integer), NOTE (string).
struct Tables {
  // Declared ahead of rooms because members are destroyed in reverse: the lookup field in rooms
  // holds a pointer to types, so types has to go last.
  TMemTable types, rooms;
  TDataSource roomSource;
  Tables() {
    types.FieldDefs().Add("CODE", ftString, 10);
    types.FieldDefs().Add("NAME", ftString, 30);
    types.CreateTable();
    for (auto [code, name] : {std::pair{"A", "Ducted"}, {"B", "Cassette"}, {"C", "Wall"}, {"D", "Floor"}}) {
      types.Append();
      types.FieldByName("CODE")->SetAsString(code);
      types.FieldByName("NAME")->SetAsString(name);
      types.Post();
    }
    rooms.FieldDefs().Add("ID", ftInteger);
    rooms.FieldDefs().Add("NAME", ftString, 40);
    rooms.FieldDefs().Add("TYPE_CODE", ftString, 10);
    rooms.FieldDefs().Add("ACTIVE", ftSmallint);
    rooms.FieldDefs().Add("LEVEL", ftInteger);
    rooms.FieldDefs().Add("NOTE", ftString, 60);
    // The stored fields take indexes 0 to 5 and the lookup added next takes 6, an order that tests
    // reading columns by number depend on.
    for (int i = 0; i < rooms.FieldDefs().Count(); ++i) new TField(&rooms, rooms.FieldDefs()[i].Name, rooms.FieldDefs()[i].DataType, rooms.FieldDefs()[i].Size);
    // TYPE_CODE in a room is searched in CODE of types and the NAME found there is the value, so a
    // room with "C" reads "Wall".
    auto* lookup = new TField(&rooms, "TYPE_NAME", ftString, 30, fkLookup);
    lookup->SetKeyFields("TYPE_CODE");
    lookup->SetLookupDataSet(&types);
    lookup->SetLookupKeyFields("CODE");
    lookup->SetLookupResultField("NAME");
    rooms.CreateTable();
    roomSource.SetDataSet(&rooms);
  }
  void AddRooms(int count) {
    // Attached controls stay quiet during the fill and see only the end state, with the first
    // record current.
    rooms.DisableControls();
    for (int i = 1; i <= count; ++i) {
      rooms.Append();
      rooms.FieldByName("ID")->SetAsInteger(i);
      rooms.FieldByName("NAME")->SetAsString(QStringLiteral("Room %1").arg(i));
      // Tests count on these cycles: record 2 gets type "C", ACTIVE 0 and LEVEL 2; record 4 wraps
      // to "A", 0 and 1. NOTE is not set, so it stays null.
      rooms.FieldByName("TYPE_CODE")->SetAsString(QString(QChar('A' + (i % 4))));
      rooms.FieldByName("ACTIVE")->SetAsInteger(i % 2);
      rooms.FieldByName("LEVEL")->SetAsInteger(i % 3);
      rooms.Post();
    }
    rooms.First();
    rooms.EnableControls();
  }
};

class GridTest : public ::testing::Test {
 protected:
  // Destroyed last, after the tables, and as the Qt parent it then deletes the grid unless a test
  // already did.
  QWidget form;
  Tables t;
  TAA_DBGrid* grid = nullptr;
  BoundaryRecorder boundary;

  // More records than the 300-pixel grid can show, so the buffer window is smaller than the table.
  void SetUp() override { t.AddRooms(40); }
  // A grid with the given columns (all fields when empty), 600 x 300.
  void Make(const QStringList& fields = {"ID", "NAME", "TYPE_NAME", "ACTIVE", "LEVEL"}) {
    form.resize(700, 400);
    grid = new TAA_DBGrid(&form);
    grid->setObjectName("AA_DBGrid_Rooms");
    grid->setGeometry(10, 10, 600, 300);
    grid->BeginLoad();
    for (const QString& f : fields) {
      TColumn* c = grid->Columns().Add();
      c->SetFieldName(f);
      if (f == "NAME" || f == "NOTE") c->SetWidth(150);
      if (f == "TYPE_NAME") c->SetWidth(120);
    }
    grid->SetDataSource(&t.roomSource);
    grid->Loaded();
    // A failed ASSERT returns from Make only; the calling test goes on.
    ASSERT_TRUE(qvtest::ShowActive(&form));
    grid->setFocus();
    QApplication::processEvents();
  }
  // Once a cell is being edited its editor has the focus, so keys must go there and not to the
  // grid.
  QWidget* Focus() const {
    QWidget* w = QApplication::focusWidget();
    return w ? w : grid;
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(Focus(), key, m); }
  void Type(const QString& text) { QTest::keyClicks(Focus(), text); }
  // Grid columns count the indicator: NAME at index 1 is grid column 2 while the indicator shows.
  // The field must have a column, as the lookup result is used unchecked.
  int Col(const QString& field) const { return ColumnByFieldName(grid, field)->Index() + grid->IndicatorOffset(); }
  QPoint Centre(int col, int row) const { return grid->GetCellBounds(col, row).center(); }
  // Row of the grid that shows a record number.
  int RowOf(int recNo) const { return grid->TitleOffset() + recNo - (t.rooms.RecNo() - grid->DataLink()->ActiveRecord()); }
  void Click(int col, int row, Qt::KeyboardModifiers m = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseClick(grid->viewport(), b, m, Centre(col, row));
  }
  void GoToCell(const QString& field, int recNo) {
    t.rooms.SetRecNo(recNo);
    grid->SetSelectedIndex(ColumnByFieldName(grid, field)->Index());
  }
  QImage Grab(const QString& name) {
    const QImage img = grid->grab().toImage();
    // Images are written only when this variable names a directory.
    const QString dir = qEnvironmentVariable("QV_GRAB_DIR");
    if (!dir.isEmpty()) img.save(dir + "/" + name + ".png");
    return img;
  }
  // A pixel of a cell, by default near its top-right corner where no text is written.
  QColor CellPixel(int col, int row, QPoint offset = {-1, -1}) {
    const QImage img = grid->viewport()->grab().toImage();
    const QRect r = grid->GetCellBounds(col, row);
    // (-1, -1) stands for "no offset given". A cell 150 wide is then sampled at x 146, y 2.
    if (offset == QPoint(-1, -1)) offset = QPoint(r.width() - 4, 2);
    return img.pixelColor(r.topLeft() + offset);
  }
};

}  // namespace dbgridtest
