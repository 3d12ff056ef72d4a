// The data grid over an in-memory table, driven by real key and mouse events on the offscreen
// platform: rows and titles, check-box cells, the buffer window, editing and posting, the
// lookup drop-down, key-field rules, the input lock, hints and balloons, row selection.
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <functional>
#include <vector>

#include "tests/Comp_dbgrid/DBGridFixture.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"

using namespace dbgridtest;

namespace {

class UnidirectionalTable : public TMemTable {
 public:
  bool IsUnidirectional() const override { return true; }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rows, columns, titles

TEST_F(GridTest, ShowsOneRecordPerRowWithTitlesAndOnlyTheVisibleRecordsBuffered) {
  Make();
  EXPECT_EQ(grid->TitleOffset(), 1);
  EXPECT_EQ(grid->ColumnCount(), 6);  // indicator + five
  EXPECT_EQ(grid->Columns()[1]->Title().Caption(), "NAME");
  EXPECT_EQ(grid->GetRowHeight(0), grid->AA_TitleHeight());
  const int buffered = grid->DataLink()->BufferCount();
  EXPECT_GT(buffered, 5);
  EXPECT_LT(buffered, 40);
  EXPECT_EQ(grid->RowCount(), 1 + buffered);
  EXPECT_EQ(grid->CurrentRecordRow(), 1);
  // The last row is fully visible: the window holds only what the client shows.
  const QRect last = grid->GetCellBounds(1, grid->RowCount() - 1);
  EXPECT_LE(last.bottom(), grid->viewport()->height());
  Grab("rows");
}

TEST_F(GridTest, LoadingWithoutColumnsMakesOneStoredColumnPerField) {
  form.resize(700, 400);
  grid = new TAA_DBGrid(&form);
  grid->BeginLoad();
  grid->SetDataSource(&t.roomSource);
  grid->Loaded();
  ASSERT_EQ(grid->Columns().Count(), t.rooms.FieldCount());
  EXPECT_EQ(grid->Columns().State(), TDBGridColumnsState::csCustomized);
  EXPECT_EQ(grid->Columns()[0]->FieldName(), "ID");
  EXPECT_EQ(grid->Columns()[6]->FieldName(), "TYPE_NAME");
}

TEST_F(GridTest, ColumnByFieldNameIsCaseSensitive) {
  Make();
  EXPECT_EQ(ColumnByFieldName(grid, "NAME"), grid->Columns()[1]);
  EXPECT_EQ(ColumnByFieldName(grid, "Name"), nullptr);
  EXPECT_EQ(ColumnByFieldName(nullptr, "NAME"), nullptr);
}

TEST_F(GridTest, UnidirectionalDataSetIsRefused) {
  UnidirectionalTable table;
  table.FieldDefs().Add("A", ftInteger);
  table.CreateTable();
  TDataSource source;
  source.SetDataSet(&table);
  Make();
  try {
    grid->SetDataSource(&source);
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Operation not allowed on a unidirectional dataset");
  }
  EXPECT_EQ(grid->GetDataSource(), &t.roomSource);
}

TEST_F(GridTest, RecordRowsKeepTheirHeightWithALargeFont) {
  Make();
  QFont big = grid->font();
  big.setPixelSize(30);
  grid->Columns()[1]->SetFont(big);
  EXPECT_EQ(grid->GetRowHeight(2), 16);
}

// ---------------------------------------------------------------------------------------------
// Text in cells

TEST(DrawCellTextTest, ShortensToTheLongestPrefixThatFits) {
  QImage img(200, 100, QImage::Format_ARGB32);
  QPainter p(&img);
  const QFontMetrics fm(p.font());
  const int flags = Qt::TextWordWrap;
  const QString text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda";
  int h = 0;
  const QString fitted = FitTextWithEllipsis(fm, text, 80, 2 * fm.height(), flags, &h);
  ASSERT_TRUE(fitted.endsWith("..."));
  const QString prefix = fitted.chopped(3);
  EXPECT_TRUE(text.startsWith(prefix));
  EXPECT_LE(h, 2 * fm.height());
  // One character more would not fit.
  const QString longer = text.left(prefix.length() + 1) + "...";
  const QRect r = fm.boundingRect(QRect(0, 0, 80, 1), flags, longer);
  EXPECT_TRUE(r.height() > 2 * fm.height() || r.width() > 80);
  // The one-character candidate is taken even when it overflows; one character is dropped.
  EXPECT_EQ(FitTextWithEllipsis(fm, "WW", 1, 1, flags), "W...");
  EXPECT_EQ(FitTextWithEllipsis(fm, "W", 1, 1, flags), "");
  EXPECT_EQ(FitTextWithEllipsis(fm, "", 100, 100, flags), "");
  EXPECT_EQ(FitTextWithEllipsis(fm, "ok", 100, 100, flags), "ok");
}

// ---------------------------------------------------------------------------------------------
// Check-box cells

TEST_F(GridTest, CheckBoxCellsShowTheirStateAndFlipOnAPress) {
  Make();
  const int col = Col("ACTIVE");
  t.rooms.First();
  t.rooms.Edit();
  t.rooms.FieldByName("ACTIVE")->Clear();  // record 1: null
  t.rooms.Post();
  t.rooms.Next();
  t.rooms.Edit();
  t.rooms.FieldByName("ACTIVE")->SetAsInteger(5);  // record 2: 5
  t.rooms.Post();
  t.rooms.First();
  // Null shows the grey box, 0 the empty box, other numbers the tick (flat-thin set: glyphs 8-11).
  const QImage shot = grid->viewport()->grab().toImage();
  auto shows = [&](int recNo, int glyph) {
    const QRect r = grid->GetCellBounds(col, RowOf(recNo));
    const QPoint origin(r.left() + (r.width() - 16) / 2, r.top() + (r.height() - 16) / 2);
    const QImage& strip = TAA_CustomDBGrid::CheckBoxStrip();
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const QColor g = strip.pixelColor(glyph * 16 + x, y);
        if (g.alpha() == 255 && shot.pixelColor(origin + QPoint(x, y)) != g) return false;
      }
    return true;
  };
  EXPECT_TRUE(shows(1, 8 + 3));
  EXPECT_TRUE(shows(2, 8 + 1));
  EXPECT_TRUE(shows(3, 8 + 1));
  EXPECT_TRUE(shows(4, 8 + 0));
  EXPECT_FALSE(shows(4, 8 + 1));
  Grab("checkboxes");

  struct Case {
    int recNo;
    QVariant before;
    int after;
  } cases[] = {{1, QVariant(), 1}, {2, 5, 0}, {4, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recNo);
    t.rooms.SetRecNo(c.recNo);
    Click(col, RowOf(c.recNo));
    EXPECT_FALSE(grid->Editor() && grid->Editor()->isVisible());
    EXPECT_EQ(t.rooms.FieldByName("ACTIVE")->AsInteger(), c.after);
    t.rooms.Post();
  }
  // A click that only makes the cell current flips it too; a double click flips once.
  GoToCell("NAME", 6);
  // What the window system sends for a double click: press, release, press, double click, release.
  const QPoint at = Centre(col, RowOf(6));
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    const bool down = type != QEvent::MouseButtonRelease;
    QMouseEvent e(type, QPointF(at), QPointF(grid->viewport()->mapToGlobal(at)), Qt::LeftButton,
                  down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &e);
  }
  EXPECT_EQ(t.rooms.RecNo(), 6);
  EXPECT_EQ(t.rooms.FieldByName("ACTIVE")->AsInteger(), 1);  // was 0
}

TEST_F(GridTest, RightAlignedCheckBoxIsCentred) {
  Make();
  ColumnByFieldName(grid, "ACTIVE")->SetAlignment(taRightJustify);
  ColumnByFieldName(grid, "ACTIVE")->SetWidth(80);
  t.rooms.SetRecNo(2);  // 2 % 2 == 0: unchecked
  QApplication::processEvents();
  const QRect r = grid->GetCellBounds(Col("ACTIVE"), RowOf(2));
  const QImage shot = grid->viewport()->grab().toImage();
  const QImage strip = TAA_CustomDBGrid::CheckBoxStrip();
  const int x = r.left() + (r.width() - 16) / 2, y = r.top() + (r.height() - 16) / 2;
  // The box's frame is where a centred glyph has it.
  EXPECT_EQ(shot.pixelColor(x + 2, y + 8), strip.pixelColor(8 * 16 + 2, 8));
}

// ---------------------------------------------------------------------------------------------
// The buffer window over a large table

TEST_F(GridTest, ScrollsALargeTableThroughTheBufferWindow) {
  t.AddRooms(0);
  t.rooms.EmptyTable();
  t.AddRooms(20000);
  Make();
  const int page = grid->DataLink()->BufferCount();
  Key(Qt::Key_PageDown);
  EXPECT_EQ(t.rooms.RecNo(), 1 + page);
  EXPECT_EQ(grid->RowCount(), 1 + page);
  EXPECT_EQ(grid->verticalScrollBar()->value(), 1 + page);
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(t.rooms.RecNo(), 20000);
  EXPECT_EQ(grid->CurrentRecordRow(), page);  // the last row shows the last record
  EXPECT_EQ(grid->verticalScrollBar()->maximum(), 20000);
  // The bar's page step and line steps move by records.
  grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(t.rooms.RecNo(), 20000 - page);
  grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(t.rooms.RecNo(), 20000 - page - 1);  // the record above the first one shown
  grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(t.rooms.RecNo(), 1);
  Key(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(t.rooms.RecNo(), page);
  // Releasing the thumb goes to its record number.
  QScrollBar* bar = grid->verticalScrollBar();
  bar->setSliderPosition(12345);
  emit bar->sliderReleased();
  EXPECT_EQ(t.rooms.RecNo(), 12345);
  EXPECT_EQ(bar->value(), 12345);
  Grab("scrolled");
  // A move the data set refuses ends at the error boundary.
  t.rooms.BeforeScroll = [](TDataSet*) { DatabaseError("No scrolling now"); };
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(boundary.messages, QStringList{"No scrolling now"});
  EXPECT_EQ(t.rooms.RecNo(), 12345);
  t.rooms.BeforeScroll = nullptr;
}

// The record bar is the platform's bar over records 1 .. count with a page of the visible rows:
// a page that covers every record leaves nothing to scroll, so no bar takes room from the
// columns. A grid just wide enough for its columns then keeps its first column in view when a
// later one becomes current.
TEST_F(GridTest, TheRecordBarShowsOnlyWhenThereIsMoreThanOneRecordToScrollTo) {
  struct Case {
    int records;
    bool active;
    bool bar;
  };
  for (const Case& c : {Case{0, true, false}, Case{1, true, false}, Case{2, true, true}, Case{1, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.records << " records, active " << c.active);
    t.rooms.EmptyTable();
    t.AddRooms(c.records);
    auto* g = new TAA_DBGrid(&form);
    g->setGeometry(10, 10, 385, 120);
    g->SetAA_TitleHeight(40);
    g->SetDefaultRowHeight(18);
    g->SetGridLineWidth(2);
    g->BeginLoad();
    for (auto [field, width] : {std::pair{"NAME", 262}, {"TYPE_NAME", 100}}) {
      TColumn* col = g->Columns().Add();
      col->SetFieldName(field);
      col->SetWidth(width);
    }
    g->SetDataSource(&t.roomSource);
    g->Loaded();
    if (!c.active) t.rooms.Close();
    form.show();
    g->show();
    QApplication::processEvents();
    EXPECT_EQ(g->verticalScrollBar()->isVisible(), c.bar);
    if (c.active && !c.bar) {
      g->SetSelectedIndex(1);
      QApplication::processEvents();
      EXPECT_EQ(g->LeftColumn(), 1) << "the first column stays in view";
      EXPECT_FALSE(g->horizontalScrollBar()->isVisible());
    }
    delete g;
    if (!c.active) t.rooms.Open();
  }
}

// ---------------------------------------------------------------------------------------------
// Editing

TEST_F(GridTest, EditingACellPostsThroughTheDataSetWhenTheRowChanges) {
  Make();
  GoToCell("NAME", 3);
  Type("Kitchen");
  ASSERT_TRUE(grid->Editor() && grid->Editor()->isVisible());
  EXPECT_EQ(t.rooms.State(), dsEdit);
  Key(Qt::Key_Down);
  EXPECT_EQ(t.rooms.State(), dsBrowse);
  EXPECT_EQ(t.rooms.RecNo(), 4);
  t.rooms.SetRecNo(3);
  EXPECT_EQ(t.rooms.FieldByName("NAME")->AsString(), "Kitchen") << "typed over the cell";
  EXPECT_TRUE(boundary.messages.isEmpty());
}

TEST_F(GridTest, AClickMovesToItsCellWhileTheEditorHasTheFocus) {
  Make();
  GoToCell("NAME", 3);
  Key(Qt::Key_F2);
  ASSERT_TRUE(grid->Editor() && grid->Editor()->isVisible());
  ASSERT_EQ(QApplication::focusWidget(), grid->Editor()) << "the editor holds the focus, as after typing";
  Click(Col("LEVEL"), RowOf(5));
  EXPECT_EQ(t.rooms.RecNo(), 5);
  EXPECT_EQ(grid->CurrentColumn()->FieldName(), "LEVEL");
  // Another cell of the same row.
  Key(Qt::Key_F2);
  Click(Col("NAME"), RowOf(5));
  EXPECT_EQ(t.rooms.RecNo(), 5);
  EXPECT_EQ(grid->CurrentColumn()->FieldName(), "NAME");
}

TEST_F(GridTest, ARefusedPostKeepsTheEditAndItsMessageReachesTheBoundary) {
  Make();
  t.rooms.BeforePost = [](TDataSet*) { DatabaseError("The name is taken"); };
  GoToCell("NAME", 3);
  Key(Qt::Key_F2);
  Type("X");
  Key(Qt::Key_Down);
  ASSERT_EQ(boundary.messages, QStringList{"The name is taken"});
  EXPECT_EQ(t.rooms.State(), dsEdit);
  EXPECT_EQ(t.rooms.RecNo(), 3);
  EXPECT_EQ(t.rooms.FieldByName("NAME")->AsString(), "Room 3X");
  // Esc undoes it.
  t.rooms.BeforePost = nullptr;
  Key(Qt::Key_Escape);
  Key(Qt::Key_Escape);
  EXPECT_EQ(t.rooms.State(), dsBrowse);
  EXPECT_EQ(t.rooms.FieldByName("NAME")->AsString(), "Room 3");
}

// Escape closes what is open first and keeps the record's other changes; on the grid itself it
// undoes the record (a changed record returns to its values, a new one goes).
TEST_F(GridTest, EscapeClosesAnOpenListOrEditorFirstAndOnTheGridUndoesTheRecord) {
  struct Case {
    const char* name;
    std::function<void()> open;  // on record 3, its NAME already changed to "Room 3X"
    bool recordKept;
    QString level;  // LEVEL after the Escape
  };
  const QString level = [&] {
    t.rooms.SetRecNo(3);
    return t.rooms.FieldByName("LEVEL")->AsString();
  }();
  const Case cases[] = {
      {"open list",
       [&] {
         grid->SetSelectedIndex(ColumnByFieldName(grid, "TYPE_NAME")->Index());
         Key(Qt::Key_F2);
         Key(Qt::Key_Down, Qt::AltModifier);
         auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor());
         ASSERT_TRUE(editor && editor->ListVisible());
       },
       true, level},
      {"untouched editor",
       [&] {
         grid->SetSelectedIndex(ColumnByFieldName(grid, "LEVEL")->Index());
         Key(Qt::Key_F2);
         ASSERT_TRUE(grid->Editor()->isVisible());
       },
       true, level},
      {"typed editor",
       [&] {
         grid->SetSelectedIndex(ColumnByFieldName(grid, "LEVEL")->Index());
         Key(Qt::Key_F2);
         Type("7");
       },
       true, level},
      {"the grid", [&] { grid->HideEditor(); }, false, level},
  };
  Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (IsEditMode(t.rooms.State())) t.rooms.Cancel();
    grid->HideEditor();
    grid->setFocus();
    GoToCell("NAME", 3);
    Key(Qt::Key_F2);
    Type("X");
    Key(Qt::Key_Tab);
    ASSERT_EQ(t.rooms.FieldByName("NAME")->AsString(), "Room 3X");
    c.open();
    Key(Qt::Key_Escape);
    if (auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor())) { EXPECT_FALSE(editor->ListVisible()); }
    EXPECT_EQ(t.rooms.RecNo(), 3);
    EXPECT_EQ(t.rooms.State(), c.recordKept ? dsEdit : dsBrowse);
    EXPECT_EQ(t.rooms.FieldByName("NAME")->AsString(), c.recordKept ? "Room 3X" : "Room 3");
    EXPECT_EQ(t.rooms.FieldByName("LEVEL")->AsString(), c.level);
  }
  // A grid that always shows its editor: the Escape in the next cell's untouched editor keeps
  // the record's change.
  t.rooms.Cancel();
  grid->SetOptions(grid->Options() | dgAlwaysShowEditor);
  grid->setFocus();
  GoToCell("NAME", 3);
  Key(Qt::Key_F2);
  Type("X");
  Key(Qt::Key_Tab);
  ASSERT_TRUE(grid->Editor()->isVisible());
  Key(Qt::Key_Escape);
  EXPECT_EQ(t.rooms.State(), dsEdit);
  EXPECT_EQ(t.rooms.FieldByName("NAME")->AsString(), "Room 3X");
  grid->SetOptions(grid->Options() & ~dgAlwaysShowEditor);
  // A new record is cancelled by the Escape that closes its untouched editor.
  if (IsEditMode(t.rooms.State())) t.rooms.Cancel();
  grid->HideEditor();
  grid->setFocus();
  Key(Qt::Key_Insert);
  ASSERT_EQ(t.rooms.State(), dsInsert);
  grid->SetSelectedIndex(ColumnByFieldName(grid, "NAME")->Index());
  Key(Qt::Key_F2);
  ASSERT_TRUE(grid->Editor()->isVisible());
  Key(Qt::Key_Escape);
  EXPECT_EQ(t.rooms.State(), dsBrowse);
  EXPECT_EQ(t.rooms.RecordCount(), 40);
}

TEST_F(GridTest, LeavingTheGridWritesThePendingEditOrDropsAnUntouchedNewRecord) {
  Make();
  auto* other = new QLineEdit(&form);
  other->setGeometry(10, 330, 100, 20);
  other->show();
  GoToCell("NAME", 2);
  Key(Qt::Key_F2);
  Type("b");
  other->setFocus();  // from the editor
  EXPECT_EQ(t.rooms.State(), dsEdit);
  EXPECT_EQ(t.rooms.FieldByName("NAME")->AsString(), "Room 2b");
  t.rooms.Post();
  grid->setFocus();
  Key(Qt::Key_Insert);
  EXPECT_EQ(t.rooms.State(), dsInsert);
  other->setFocus();  // from the grid
  EXPECT_EQ(t.rooms.State(), dsBrowse);
  EXPECT_EQ(t.rooms.RecordCount(), 40);
}

TEST_F(GridTest, DownOnTheLastRecordAppendsAndUpCancelsTheUntouchedRecord) {
  Make();
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  EXPECT_EQ(t.rooms.State(), dsInsert);
  EXPECT_EQ(t.rooms.RecordCount(), 40);
  Key(Qt::Key_Down);  // nothing on the untouched new record
  EXPECT_EQ(t.rooms.State(), dsInsert);
  Key(Qt::Key_Up);
  EXPECT_EQ(t.rooms.State(), dsBrowse);
  EXPECT_EQ(t.rooms.RecordCount(), 40);
  EXPECT_EQ(t.rooms.RecNo(), 40);
  // No key deletes a record.
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(t.rooms.RecordCount(), 40);
}

TEST_F(GridTest, EnterActsAsTabWithTheOption) {
  Make();
  GoToCell("NAME", 2);
  Key(Qt::Key_Return);  // without the option: the editor opens
  EXPECT_TRUE(grid->EditorMode());
  Key(Qt::Key_Escape);
  grid->SetAA_Options(grid->AA_Options() | AA_EntreeEgalTab);
  GoToCell("NAME", 2);
  Key(Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(grid->GetSelectedIndex(), 2);
}

// Tab moves from cell to cell; Ctrl+Tab and Ctrl+Shift+Tab leave the grid forward and back, from
// the grid or from its editor, with the old option or without it, as they leave Qt's own views.
// The keys come through the window, as the keyboard sends them.
TEST_F(GridTest, CtrlTabLeavesEveryGridForwardAndBack) {
  auto* before = new QLineEdit(&form);
  before->setObjectName("Edit_Before");
  Make();
  auto* after = new QLineEdit(&form);
  after->setObjectName("Edit_After");
  before->setGeometry(620, 10, 60, 20);
  after->setGeometry(10, 330, 100, 20);
  before->show();
  after->show();
  QWindow* window = form.windowHandle();
  ASSERT_NE(window, nullptr);
  for (const bool option : {false, true}) {
    SCOPED_TRACE(option ? "with the option" : "without it");
    if (option) grid->SetAA_Options(grid->AA_Options() | AA_SortieSurCtrlTab);
    for (const bool inEditor : {false, true}) {
      SCOPED_TRACE(inEditor ? "from the editor" : "from the grid");
      GoToCell("NAME", 2);
      grid->setFocus();
      if (inEditor) {
        QTest::keyClick(window, Qt::Key_F2);
        ASSERT_TRUE(grid->Editor() && grid->Editor()->hasFocus());
      }
      QTest::keyClick(window, Qt::Key_Tab);
      EXPECT_TRUE(grid->isAncestorOf(QApplication::focusWidget()) || grid->hasFocus()) << "Tab stays in the cells";
      QTest::keyClick(window, Qt::Key_Tab, Qt::ControlModifier);
      EXPECT_EQ(QApplication::focusWidget(), after);
      grid->setFocus();
      if (inEditor) QTest::keyClick(window, Qt::Key_F2);
      QTest::keyClick(window, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
      EXPECT_EQ(QApplication::focusWidget(), before)
          << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    }
  }
}

TEST_F(GridTest, ShiftDownExtendsTheSelectionAndShiftUpTakesItBack) {
  Make();
  grid->SetOptions(grid->Options() | dgMultiSelect);
  GoToCell("NAME", 2);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(grid->SelectedRows().Count(), 3);
  Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(grid->SelectedRows().Count(), 2);
  Key(Qt::Key_Down);
  EXPECT_EQ(grid->SelectedRows().Count(), 0);
}

TEST_F(GridTest, ColumnMovesAndColumnEvents) {
  Make();
  QStringList seen;
  grid->OnColExit = [&](TColumn* c) { seen << "exit " + c->FieldName(); };
  grid->OnColEnter = [&](TColumn* c) { seen << "enter " + c->FieldName(); };
  GoToCell("ID", 1);
  seen.clear();
  Key(Qt::Key_Right);
  EXPECT_EQ(seen, (QStringList{"exit ID", "enter NAME"}));
  Key(Qt::Key_Home);
  EXPECT_EQ(grid->GetSelectedIndex(), 0);
  Key(Qt::Key_End);
  EXPECT_EQ(grid->GetSelectedIndex(), 4);
}

// ---------------------------------------------------------------------------------------------
// Lookup cells

TEST_F(GridTest, LookupCellDropsItsListAndWritesTheKey) {
  Make();
  ColumnByFieldName(grid, "TYPE_NAME")->AA_DropDownWidth = 300;
  QStringList events;
  grid->OnDropDown = [&](TColumn* c) { events << "drop " + c->FieldName(); };
  grid->OnCloseUp = [&](TColumn* c) { events << "close " + c->FieldName(); };
  GoToCell("TYPE_NAME", 2);  // TYPE_CODE "C" (2 % 4)
  Key(Qt::Key_F2);
  auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor());
  ASSERT_TRUE(editor && editor->isVisible());
  EXPECT_TRUE(editor->UseDataList());
  Key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(editor->ListVisible());
  TAA_jvPopupDataList* list = editor->LookupList();
  ASSERT_TRUE(list && list->isVisible());
  EXPECT_EQ(list->width(), 300);
  EXPECT_EQ(list->KeyText(), "C");  // positioned on the key
  EXPECT_EQ(list->SelectedRow(), 2);
  list->grab().save(qEnvironmentVariable("QV_GRAB_DIR", "/nonexistent") + "/lookup-list.png");
  Grab("lookup-open");
  Key(Qt::Key_Down);
  EXPECT_EQ(list->KeyText(), "D");
  Key(Qt::Key_Return);
  EXPECT_FALSE(editor->ListVisible());
  EXPECT_EQ(t.rooms.FieldByName("TYPE_CODE")->AsString(), "D");
  EXPECT_EQ(t.rooms.FieldByName("TYPE_NAME")->AsString(), "Floor");
  EXPECT_EQ(events, (QStringList{"drop TYPE_NAME", "close TYPE_NAME"}));
  // Closing without accepting still raises the close-up and keeps the value.
  events.clear();
  Key(Qt::Key_Down, Qt::AltModifier);
  Key(Qt::Key_Up);
  Key(Qt::Key_Escape);
  EXPECT_EQ(t.rooms.FieldByName("TYPE_CODE")->AsString(), "D");
  EXPECT_EQ(events, (QStringList{"drop TYPE_NAME", "close TYPE_NAME"}));
}

// A cell's list opened again starts a new search: the letters typed into it before Enter closed
// it do not go before those typed now.
TEST_F(GridTest, ACellListOpenedAgainSearchesOnlyWhatIsTypedNow) {
  Make();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (const auto& [typed, code] : {std::pair{"fl", "D"}, {"ca", "B"}}) {
      GoToCell("TYPE_NAME", 2);
      Key(Qt::Key_F2);
      auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor());
      ASSERT_TRUE(editor && editor->isVisible());
      Key(Qt::Key_Down, Qt::AltModifier);
      ASSERT_TRUE(editor->ListVisible());
      Type(QString::fromLatin1(typed));
      Key(Qt::Key_Return);
      EXPECT_FALSE(editor->ListVisible());
      EXPECT_EQ(t.rooms.FieldByName("TYPE_CODE")->AsString(), code) << typed << " typed into the list";
    }
    t.rooms.Cancel();
  }
}

// Tab on a cell's open list takes the row the user went to, closes the list and moves on to the
// next cell, as Tab does on every open list of the program; Shift+Tab the same backwards.
TEST_F(GridTest, TabOnACellsOpenListTakesItsRowAndMovesOn) {
  Make();
  const struct {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    int column;
  } cases[] = {{"Tab", Qt::NoModifier, 1}, {"Shift+Tab", Qt::ShiftModifier, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GoToCell("TYPE_NAME", 2);  // TYPE_CODE "C"
    const int at = grid->GetSelectedIndex();
    Key(Qt::Key_F2);
    auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor());
    ASSERT_TRUE(editor && editor->isVisible());
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(editor->ListVisible());
    Type(QStringLiteral("fl"));
    Key(Qt::Key_Tab, c.modifiers);
    EXPECT_FALSE(editor->ListVisible());
    EXPECT_FALSE(editor->LookupList()->isVisible());
    EXPECT_EQ(t.rooms.FieldByName("TYPE_CODE")->AsString(), "D");
    EXPECT_EQ(grid->GetSelectedIndex(), at + c.column) << "the next cell";
    t.rooms.Cancel();
  }
}

// An open list of a cell (a lookup list or a pick list) closes on a press anywhere outside it
// without a choice, though nothing there takes the focus from the cell, and the press reaches
// what it was aimed at. Every press goes through the window, as a user's.
TEST_F(GridTest, AnOpenCellListClosesOnAPressOutsideItWithoutAChoice) {
  Make();
  auto* label = new QLabel("Rooms", &form);
  label->setGeometry(620, 10, 70, 20);
  auto* button = new QPushButton("Cancel", &form);
  button->setGeometry(620, 40, 70, 28);
  button->setFocusPolicy(Qt::NoFocus);  // as the skinned buttons: the focus stays in the cell
  label->show();
  button->show();
  int pressed = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
  QStringList events;
  grid->OnCloseUp = [&](TColumn* c) { events << "close " + c->FieldName(); };
  const struct {
    const char* name;
    QWidget* target;
    int pressed;
  } cases[] = {{"a label", label, 0}, {"a button that takes no focus", button, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GoToCell("TYPE_NAME", 2);  // TYPE_CODE "C"
    Key(Qt::Key_F2);
    auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor());
    ASSERT_TRUE(editor && editor->isVisible());
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(editor->ListVisible());
    Key(Qt::Key_Down);  // the list's cursor moves: closing from outside must not choose it
    ASSERT_EQ(editor->LookupList()->KeyText(), "D");
    events.clear();
    ASSERT_EQ(QApplication::widgetAt(c.target->mapToGlobal(c.target->rect().center())), c.target);
    qvtest::UserClick(c.target);
    EXPECT_FALSE(editor->ListVisible());
    EXPECT_FALSE(editor->LookupList()->isVisible());
    EXPECT_EQ(events, QStringList{"close TYPE_NAME"});
    EXPECT_EQ(t.rooms.FieldByName("TYPE_CODE")->AsString(), "C");
    EXPECT_EQ(pressed, c.pressed);
    t.rooms.Cancel();
  }
}

// A row whose text grows while the list is open (its texts follow a recalculation) widens the
// list again, as the list was widened for its rows when it opened.
TEST_F(GridTest, AnOpenListWidensForARowThatGrows) {
  Make();
  GoToCell("TYPE_NAME", 1);
  Key(Qt::Key_F2);
  auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor());
  ASSERT_TRUE(editor && editor->isVisible());
  Key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(editor->ListVisible());
  auto* list = editor->LookupList();
  const int before = list->width();
  const QString longName = QStringLiteral("Wall unit with heat recovery");
  ASSERT_GT(QFontMetrics(list->font()).horizontalAdvance(longName) + 2, list->viewport()->width());
  ASSERT_TRUE(t.types.Locate("CODE", QStringLiteral("B")));
  t.types.Edit();
  t.types.FieldByName("NAME")->SetAsString(longName);
  t.types.Post();
  QApplication::processEvents();
  EXPECT_TRUE(editor->ListVisible());
  EXPECT_GT(list->width(), before);
  EXPECT_LE(QFontMetrics(list->font()).horizontalAdvance(longName) + 2, list->viewport()->width());
  Key(Qt::Key_Escape);
}

// A list whose rows are wider than its column opens at their width: a window shown narrower and
// widened at once may be put back to its first size by the window system's late reply.
TEST_F(GridTest, AListOpensAtItsRowsWidth) {
  Make();
  const QString longName = QStringLiteral("Wall unit with heat recovery");
  ASSERT_TRUE(t.types.Locate("CODE", QStringLiteral("B")));
  t.types.Edit();
  t.types.FieldByName("NAME")->SetAsString(longName);
  t.types.Post();
  GoToCell("TYPE_NAME", 1);
  Key(Qt::Key_F2);
  auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor());
  ASSERT_TRUE(editor && editor->isVisible());
  auto* list = editor->LookupList();
  ASSERT_TRUE(list);
  struct ShownWidth : QObject {
    int width = -1;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Show) width = static_cast<QWidget*>(watched)->width();
      return false;
    }
  } shown;
  list->installEventFilter(&shown);
  Key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(editor->ListVisible());
  ASSERT_GT(QFontMetrics(list->font()).horizontalAdvance(longName) + 2, editor->width());
  EXPECT_EQ(shown.width, list->width());
  list->removeEventFilter(&shown);
  EXPECT_LE(QFontMetrics(list->font()).horizontalAdvance(longName) + 2, list->viewport()->width());
  Key(Qt::Key_Escape);
}

TEST_F(GridTest, DropDownWidthFollowsTheColumnSetting) {
  Make();
  TColumn* c = ColumnByFieldName(grid, "TYPE_NAME");
  c->AA_DropDownWidth = -1;
  GoToCell("TYPE_NAME", 1);
  Key(Qt::Key_F2);
  auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor());
  ASSERT_TRUE(editor);
  editor->DropDown();
  EXPECT_EQ(editor->LookupList()->width(), editor->width() + editor->ButtonWidthValue());
  editor->CloseUp(false);
  // An empty key opens the list unpositioned.
  t.rooms.Edit();
  t.rooms.FieldByName("TYPE_CODE")->Clear();
  editor->DropDown();
  EXPECT_TRUE(editor->LookupList()->KeyText().isEmpty());
  EXPECT_EQ(editor->LookupList()->SelectedRow(), -1);
  editor->CloseUp(false);
}

TEST_F(GridTest, DeleteClearsALookupKeyWithTheOption) {
  Make();
  GoToCell("TYPE_NAME", 3);
  Key(Qt::Key_Delete);
  EXPECT_FALSE(t.rooms.FieldByName("TYPE_CODE")->IsNull());
  grid->SetAA_Options(grid->AA_Options() | AA_SupprEffaceChampLookup);
  Key(Qt::Key_Delete);
  EXPECT_TRUE(t.rooms.FieldByName("TYPE_CODE")->IsNull());
  EXPECT_EQ(t.rooms.State(), dsEdit);
  // Not on an ordinary text cell.
  t.rooms.Cancel();
  GoToCell("NAME", 3);
  Key(Qt::Key_Delete);
  EXPECT_EQ(t.rooms.FieldByName("NAME")->AsString(), "Room 3");
  // With Ctrl too: the key deletes no record, and the option still clears the lookup's key.
  for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
    t.rooms.Cancel();
    GoToCell("TYPE_NAME", 4);
    ASSERT_FALSE(t.rooms.FieldByName("TYPE_CODE")->IsNull());
    Key(key, Qt::ControlModifier);
    EXPECT_TRUE(t.rooms.FieldByName("TYPE_CODE")->IsNull()) << key;
    EXPECT_EQ(t.rooms.RecordCount(), 40);
  }
}

TEST_F(GridTest, LeftPressIsReportedAndSuppressedPaintingLeavesTheScreen) {
  Make();
  QList<QPoint> presses;
  grid->OnMouseDownAA = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) { presses << QPoint(x, y); };
  Click(Col("NAME"), RowOf(2));
  Click(Col("NAME"), RowOf(3), {}, Qt::RightButton);
  ASSERT_EQ(presses.size(), 1);
  EXPECT_EQ(presses[0], Centre(Col("NAME"), RowOf(2)));
  grid->SuppressPaint = true;
  QImage img(grid->viewport()->size(), QImage::Format_ARGB32);
  img.fill(Qt::magenta);
  grid->viewport()->render(&img);
  EXPECT_EQ(img.pixelColor(50, 50), QColor(Qt::magenta));
  grid->SuppressPaint = false;
}

// A lookup cell is chosen from its list, not typed: its editor shows no caret, whether the list is
// dropped down or not; a text cell shows one again.
TEST_F(GridTest, LookupCellsShowNoCaret) {
  const struct {
    const char* field;
    bool dropDown;
    bool caret;
  } cases[] = {{"TYPE_NAME", false, false}, {"TYPE_NAME", true, false}, {"NAME", false, true}, {"TYPE_NAME", true, false}};
  Make();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + (c.dropDown ? " dropped down" : ""));
    GoToCell(c.field, 2);
    Key(Qt::Key_F2);
    auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor());
    ASSERT_TRUE(editor && editor->isVisible());
    if (c.dropDown) {
      editor->DropDown();
      ASSERT_TRUE(editor->ListVisible());
    }
    EXPECT_EQ(editor->CaretHidden(), !c.caret);
    EXPECT_EQ(editor->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, editor) > 0, c.caret);
    if (c.dropDown) editor->CloseUp(false);
  }
}

TEST_F(GridTest, WheelScrollsTheOpenListNotTheRecords) {
  Make();
  GoToCell("TYPE_NAME", 1);  // "B"
  Key(Qt::Key_F2);
  auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor());
  editor->DropDown();
  ASSERT_TRUE(editor->ListVisible());
  EXPECT_TRUE(grid->DoMouseWheel(-120, {}, {}));
  EXPECT_EQ(editor->LookupList()->KeyText(), "C");
  EXPECT_EQ(t.rooms.RecNo(), 1);
  editor->CloseUp(false);
  EXPECT_TRUE(grid->DoMouseWheel(-120, {}, {}));
  EXPECT_EQ(t.rooms.RecNo(), 5);
  grid->SetAA_Options(grid->AA_Options() & ~TAA_DBGridOptions(AA_MouseWheel));
  EXPECT_FALSE(grid->DoMouseWheel(-120, {}, {}));
}

// Four records per notch of 120 units: small touchpad steps add up to a notch, a fast turn
// holds several, and a turn back starts counting afresh.
TEST_F(GridTest, WheelMovesFourRecordsPerNotch) {
  const struct {
    const char* name;
    std::vector<int> deltas;
    int recNo;  // from record 9
  } cases[] = {
      {"one notch down", {-120}, 13},
      {"one notch up", {120}, 5},
      {"two notches in one turn", {-240}, 17},
      {"three small steps make a notch", {-40, -40, -40}, 13},
      {"two small steps move nothing yet", {-40, -40}, 9},
      {"a step back drops what was short of a notch", {-60, 30, -60}, 9},
      {"one and a half notches, then half a notch", {-180, -60}, 17},
  };
  Make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.rooms.SetRecNo(9);
    grid->DoMouseWheel(120, {}, {});  // clears what a case before left short of a notch
    grid->DoMouseWheel(-120, {}, {});
    t.rooms.SetRecNo(9);
    for (int delta : c.deltas) EXPECT_TRUE(grid->DoMouseWheel(delta, {}, {}));
    EXPECT_EQ(t.rooms.RecNo(), c.recNo);
  }
}

// ---------------------------------------------------------------------------------------------
// Key-field rules

namespace {
TAA_DBGridKeyField& EqualityRule(TAA_DBGrid* grid, const QString& field, const QString& value) {
  TAA_DBGridKeyField& rule = grid->AA_KeyFields().Add();
  rule.FieldName = field;
  rule.KeyValue = value;
  for (TAA_Field& e : rule.Fields) e.Color = QColor(Qt::black);  // leaves the background alone
  return rule;
}
TAA_Field& EntryOf(TAA_DBGridKeyField& rule, const QString& field) {
  for (TAA_Field& e : rule.Fields)
    if (e.FieldName == field) return e;
  return rule.AddEntry(field);
}
}  // namespace

TEST_F(GridTest, RulesMatchByValueAndTheLastOneWins) {
  Make();
  TAA_DBGridKeyField& zero = EqualityRule(grid, "LEVEL", "0");
  EntryOf(zero, "NAME").Color = QColor(200, 0, 0);
  TAA_DBGridKeyField& later = EqualityRule(grid, "LEVEL", "0");
  EntryOf(later, "NAME").Color = QColor(0, 0, 200);
  grid->SetAA_AlternateColor(Qt::black);  // off
  struct Case {
    int recNo;
    QColor background;
  } cases[] = {{3, QColor(0, 0, 200)}, {6, QColor(0, 0, 200)}, {1, grid->Color()}, {2, grid->Color()}};
  t.rooms.SetRecNo(1);
  grid->clearFocus();
  QApplication::processEvents();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recNo);
    EXPECT_EQ(CellPixel(Col("NAME"), RowOf(c.recNo)), c.background);
  }
  // First and last entries.
  t.rooms.SetRecNo(3);
  EXPECT_EQ(grid->FindKeyFieldEntry(ColumnByFieldName(grid, "NAME"), true), &grid->AA_KeyFields()[0].Fields[1]);
  EXPECT_EQ(grid->FindKeyFieldEntry(ColumnByFieldName(grid, "NAME"), false), &grid->AA_KeyFields()[1].Fields[1]);
  Grab("rules");
}

TEST_F(GridTest, HiddenCellTakesTheFirstRuleColourUnlessItOwnsOne) {
  Make();
  TAA_DBGridKeyField& first = EqualityRule(grid, "LEVEL", "0");
  EntryOf(first, "NOTE");
  EntryOf(first, "NAME").Color = QColor(10, 200, 10);
  TAA_DBGridKeyField& second = EqualityRule(grid, "LEVEL", "0");
  EntryOf(second, "NAME").ShowValue = false;
  EntryOf(second, "NAME").Color = QColor(250, 250, 0);
  grid->SetAA_AlternateColor(Qt::black);
  grid->clearFocus();
  t.rooms.SetRecNo(1);
  QApplication::processEvents();
  EXPECT_EQ(CellPixel(Col("NAME"), RowOf(3), {20, 5}), QColor(10, 200, 10));
  EntryOf(second, "NAME").OwnsColor = true;
  grid->viewport()->repaint();
  EXPECT_EQ(CellPixel(Col("NAME"), RowOf(3), {20, 5}), QColor(250, 250, 0));
  // No editor on a hidden value.
  GoToCell("NAME", 3);
  Key(Qt::Key_F2);
  EXPECT_FALSE(grid->Editor() && grid->Editor()->isVisible());
  // The current cell of the focused grid keeps the entry's colour: the hidden value is only filled.
  grid->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(grid->TAA_CustomGrid::CurrentColumn(), Col("NAME"));
  ASSERT_EQ(grid->TAA_CustomGrid::CurrentRow(), RowOf(3));
  grid->viewport()->repaint();
  EXPECT_EQ(CellPixel(Col("NAME"), RowOf(3), {20, 5}), QColor(250, 250, 0));
}

// The dropped list takes the cell's background but writes in the column's font colour, not in the
// colour a rule gives the cell's text.
TEST_F(GridTest, TheListWritesInTheColumnsFontColourOnTheCellsBackground) {
  Make();
  TAA_DBGridKeyField& rule = EqualityRule(grid, "LEVEL", "0");
  EntryOf(rule, "TYPE_NAME").Color = QColor(250, 250, 0);
  EntryOf(rule, "TYPE_NAME").FontColor = QColor(200, 0, 0);
  GoToCell("TYPE_NAME", 3);  // LEVEL 0
  Key(Qt::Key_F2);
  auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor());
  ASSERT_TRUE(editor && editor->isVisible());
  editor->DropDown();
  ASSERT_TRUE(editor->ListVisible());
  const QPalette list = editor->LookupList()->palette();
  EXPECT_EQ(list.color(QPalette::Base), QColor(250, 250, 0));
  EXPECT_EQ(list.color(QPalette::Text), grid->palette().color(QPalette::Text));
  editor->CloseUp(false);
}

// A grid that always shows its editor, a read-only column after the one typed in: Tab leaves the
// cell for one that takes no editor, and the editor goes with it, so each click back on the cell
// types over it again.
TEST_F(GridTest, EachClickBackOnACellLeftForAReadOnlyOneTypesOverIt) {
  Make({"ID", "NAME", "LEVEL"});
  grid->SetOptions(grid->Options() | dgAlwaysShowEditor | dgTabs);
  ColumnByFieldName(grid, "LEVEL")->SetReadOnly(true);
  for (const char* typed : {"Hall", "Attic", "Cellar"}) {
    SCOPED_TRACE(typed);
    qvtest::UserClick(grid->viewport(), Centre(Col("NAME"), RowOf(2)));
    qvtest::UserType(grid, typed);
    qvtest::UserWindowKey(grid, Qt::Key_Tab);
    EXPECT_EQ(t.rooms.RecNo(), 2);
    EXPECT_EQ(t.rooms.FieldByName("NAME")->AsString().toStdString(), typed);
    EXPECT_EQ(grid->GetSelectedField()->FieldName().toStdString(), "LEVEL");
    EXPECT_FALSE(grid->Editor()->isVisible()) << "left over the cell it no longer edits";
  }
}

TEST_F(GridTest, ReadOnlyEntriesRefuseEditsAndNullRulesOnlyColour) {
  Make();
  TAA_DBGridKeyField& rule = EqualityRule(grid, "LEVEL", "1");
  EntryOf(rule, "NAME").ReadOnly = true;
  GoToCell("NAME", 1);  // LEVEL 1
  Type("abc");
  EXPECT_EQ(t.rooms.State(), dsBrowse);
  EXPECT_EQ(t.rooms.FieldByName("NAME")->AsString(), "Room 1");
  // A "Null" rule matches a null for drawing but its read-only entry does not stop a change.
  grid->AA_KeyFields().Clear();
  TAA_DBGridKeyField& nullRule = EqualityRule(grid, "NOTE", "Null");
  EntryOf(nullRule, "NAME").ReadOnly = true;
  EntryOf(nullRule, "NAME").Color = QColor(1, 2, 250);
  EXPECT_NE(grid->FindKeyFieldEntry(ColumnByFieldName(grid, "NAME"), false), nullptr);
  GoToCell("NAME", 1);
  Key(Qt::Key_Escape);
  Type("Z");
  EXPECT_EQ(t.rooms.State(), dsEdit);
}

// A memo cell is edited only where its field takes a typed text through a set-text handler; a
// plain memo, blob or picture is never written from the cell's line.
TEST_F(GridTest, AMemoCellIsEditedOnlyThroughASetTextHandler) {
  TMemTable notes;
  notes.FieldDefs().Add("ID", ftInteger);
  notes.FieldDefs().Add("REMARK", ftMemo);
  for (int i = 0; i < notes.FieldDefs().Count(); ++i)
    new TField(&notes, notes.FieldDefs()[i].Name, notes.FieldDefs()[i].DataType, notes.FieldDefs()[i].Size);
  notes.CreateTable();
  for (int id : {1, 2}) {
    notes.Append();
    notes.FieldByName("ID")->SetAsInteger(id);
    notes.FieldByName("REMARK")->SetAsString("note");
    notes.Post();
  }
  notes.First();
  t.roomSource.SetDataSet(&notes);
  Make({"ID", "REMARK"});
  TField* remark = notes.FieldByName("REMARK");
  const auto firstRemark = [&] {
    notes.First();
    grid->SetSelectedIndex(1);
  };

  firstRemark();
  Type("x");
  EXPECT_EQ(notes.State(), dsBrowse);
  EXPECT_EQ(remark->AsString(), "note");

  remark->OnSetText = [](TField* field, const QString& text) { field->SetAsString(text.toUpper()); };
  firstRemark();
  Type("x");
  EXPECT_EQ(notes.State(), dsEdit);
  Key(Qt::Key_Down);
  EXPECT_EQ(notes.State(), dsBrowse);
  notes.First();
  EXPECT_EQ(remark->AsString(), "X") << "typed over the cell";
  EXPECT_TRUE(boundary.messages.isEmpty());
  grid->SetDataSource(nullptr);
  t.roomSource.SetDataSet(&t.rooms);
}

TEST_F(GridTest, TabPassesOverLockedColumnsAndComparisonRules) {
  Make({"ID", "NAME", "NOTE", "LEVEL"});
  TAA_DBGridKeyField& rule = EqualityRule(grid, "LEVEL", "2");
  EntryOf(rule, "NOTE").ReadOnly = true;
  GoToCell("NAME", 2);  // LEVEL 2
  Key(Qt::Key_Tab);
  EXPECT_EQ(grid->GetSelectedIndex(), 3);  // NOTE passed over
  GoToCell("NAME", 1);  // LEVEL 1
  Key(Qt::Key_Tab);
  EXPECT_EQ(grid->GetSelectedIndex(), 2);
  EXPECT_EQ(grid->LastEditableColumn(), ColumnByFieldName(grid, "LEVEL"));
  // Comparison rules read both fields as numbers; different needs two values.
  grid->AA_KeyFields().Clear();
  TAA_DBGridKeyField& cmp = grid->AA_KeyFields().Add();
  cmp.FieldName = "ID";
  cmp.FieldNameComparaison = "LEVEL";
  TColumn* name = ColumnByFieldName(grid, "NAME");
  struct Case {
    TTypeComparaison type;
    int recNo;
    bool match;
  } cases[] = {{TTypeComparaison::tcSup, 4, true},   {TTypeComparaison::tcInf, 4, false},
               {TTypeComparaison::tcEgal, 1, true},  {TTypeComparaison::tcInfEgal, 2, true},
               {TTypeComparaison::tcAucun, 4, false}, {TTypeComparaison::tcDifferent, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    cmp.TypeComparaison = c.type;
    t.rooms.SetRecNo(c.recNo);
    EXPECT_EQ(grid->FindKeyFieldEntry(name, false) != nullptr, c.match);
  }
  t.rooms.SetRecNo(4);
  t.rooms.Edit();
  t.rooms.FieldByName("LEVEL")->Clear();
  EXPECT_EQ(grid->FindKeyFieldEntry(name, false), nullptr);  // different with a null
  t.rooms.Cancel();
  EXPECT_EQ(cmp.DisplayName(), "ID <> LEVEL");
}

TEST_F(GridTest, GroupTitleBandsAndNoColumnMoves) {
  Make();
  grid->SetAA_TitleHeight(40);
  TAA_DBGridKeyField& group = grid->AA_KeyFields().Add();
  group.GroupTitle = true;
  group.FieldName = "Room";
  group.Fields.clear();
  group.AddEntry("ID");
  group.AddEntry("NAME");
  group.Color = QColor(189, 39, 46);
  group.FontColor = Qt::white;
  QApplication::processEvents();
  const QRect id = grid->GetCellBounds(Col("ID"), 0);
  const QImage shot = grid->viewport()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(id.left() + 3, id.top() + 3), QColor(189, 39, 46));
  EXPECT_NE(shot.pixelColor(id.left() + 3, id.bottom() - 3), QColor(189, 39, 46));
  // One band over both columns: no column line inside it, the line kept under it.
  EXPECT_EQ(shot.pixelColor(id.right() + 1, id.top() + 3), QColor(189, 39, 46));
  EXPECT_EQ(shot.pixelColor(id.right() + 1, id.bottom() - 3), QColor(Qt::black));
  const QRect level = grid->GetCellBounds(Col("LEVEL"), 0);
  EXPECT_NE(shot.pixelColor(level.left() + 3, level.top() + 3), QColor(189, 39, 46));
  Grab("group-titles");
  // Dragging a title moves nothing.
  const QPoint from = id.center(), to = grid->GetCellBounds(Col("LEVEL"), 0).center();
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(grid->viewport(), to);
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, to);
  EXPECT_EQ(grid->Columns()[0]->FieldName(), "ID");
}

TEST_F(GridTest, FixedColumnsAreClampedAndKeptWhileInactive) {
  Make();
  grid->SetAA_FixedCols(10);
  EXPECT_EQ(grid->AA_FixedCols(), 4);  // count - 1 - indicator
  grid->SetAA_FixedCols(1);
  EXPECT_EQ(grid->AA_FixedCols(), 1);
  EXPECT_FALSE(grid->GetColumnTabStop(1));
  Key(Qt::Key_Home);
  EXPECT_EQ(grid->GetSelectedIndex(), 1);
  Key(Qt::Key_Left);
  EXPECT_EQ(grid->GetSelectedIndex(), 1);
  t.rooms.Close();
  EXPECT_EQ(grid->AA_FixedCols(), 1);
  grid->SetAA_FixedCols(-3);
  EXPECT_EQ(grid->AA_FixedCols(), 0);
}

// ---------------------------------------------------------------------------------------------
// Input lock, hints, balloon, menu

TEST_F(GridTest, InputLockDropsKeysAndPressesButNotReleases) {
  Make();
  GoToCell("NAME", 1);
  grid->LockInput();
  EXPECT_TRUE(grid->IsInputLocked());
  Key(Qt::Key_Down);
  EXPECT_EQ(t.rooms.RecNo(), 1);
  Click(Col("NAME"), RowOf(4));
  EXPECT_EQ(t.rooms.RecNo(), 1);
  int clicks = 0;
  grid->OnCellClick = [&](TColumn*) { ++clicks; };
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, Centre(Col("NAME"), RowOf(1)));
  EXPECT_EQ(clicks, 1);
  grid->UnlockInput();
  grid->UnlockInput();  // never below 0
  EXPECT_FALSE(grid->IsInputLocked());
  grid->LockInput();
  EXPECT_TRUE(grid->IsInputLocked());
  grid->UnlockInput();
  Key(Qt::Key_Down);
  EXPECT_EQ(t.rooms.RecNo(), 2);
}

// A refill of the grid's data (what a calculation or a timer brings) asked while a cell's editor
// holds typed text waits until that text is written or undone: else the refill puts the field's
// old value back under the user's fingers. Asked while nothing is typed, or twice, it runs once.
TEST_F(GridTest, ARefillAskedWhileACellIsTypedWaitsForTheTypingToEnd) {
  Make({"ID", "NAME", "LEVEL"});
  int refills = 0;
  // As the program's refills do: the edit under way dropped, the rows read again.
  const auto refill = [&] {
    ++refills;
    if (IsEditMode(t.rooms.State())) t.rooms.Cancel();
    t.rooms.DisableControls();
    t.rooms.SetRecNo(3);
    t.rooms.Edit();
    t.rooms.FieldByName("NOTE")->SetAsString(QStringLiteral("refilled %1").arg(refills));
    t.rooms.Post();
    t.rooms.SetRecNo(2);
    t.rooms.EnableControls();
  };
  grid->RefillAfterTyping(refill);
  EXPECT_EQ(refills, 1) << "nothing typed: at once";
  const struct {
    Qt::Key confirm;
    const char* typed;
    const char* held;
  } cases[] = {{Qt::Key_Return, "Hall", "Hall"}, {Qt::Key_Tab, "Attic", "Attic"}, {Qt::Key_Escape, "Cellar", "Attic"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const int before = refills;
    qvtest::UserClick(grid->viewport(), Centre(Col("NAME"), RowOf(2)));
    qvtest::UserType(grid, c.typed);
    EXPECT_TRUE(grid->HoldsTypedText());
    grid->RefillAfterTyping(refill);
    grid->RefillAfterTyping(refill);
    qvtest::Flush();
    EXPECT_EQ(refills, before) << "refilled under the typing";
    ASSERT_TRUE(grid->Editor() && grid->Editor()->isVisible());
    EXPECT_EQ(grid->Editor()->text().toStdString(), c.typed);
    qvtest::UserWindowKey(grid, c.confirm);
    EXPECT_FALSE(grid->HoldsTypedText());
    qvtest::Flush();
    EXPECT_EQ(refills, before + 1) << "the waiting refill runs once the typing ends, once";
    t.rooms.SetRecNo(2);
    EXPECT_EQ(t.rooms.FieldByName("NAME")->AsString().toStdString(), c.held);
    if (IsEditMode(t.rooms.State())) t.rooms.Post();
  }
}

TEST_F(GridTest, HintsFollowTheColumnAndTheRecordUnderThePointer) {
  Make();
  grid->setToolTip("grid hint");
  ColumnByFieldName(grid, "NAME")->AA_Hint = "name hint";
  QString seenName;
  grid->OnShowHintAA = [&](TColumn* c, TGridCoord cell, QString& hint) {
    seenName = t.rooms.FieldByName("NAME")->AsString();
    if (c && c->FieldName() == "LEVEL") hint = "level of " + seenName;
  };
  // On a desktop the pointer's move comes back from the X server a moment later.
  const auto hintBecomes = [&](const QString& hint) {
    return QTest::qWaitFor([&] { return grid->toolTip() == hint; }, qvtest::kWaitCeilingMs) ? hint : grid->toolTip();
  };
  QTest::mouseMove(grid->viewport(), Centre(Col("NAME"), RowOf(3)));
  EXPECT_EQ(hintBecomes("name hint"), "name hint");
  EXPECT_EQ(seenName, "Room 3");
  EXPECT_EQ(t.rooms.RecNo(), 1);  // the current record is back
  QTest::mouseMove(grid->viewport(), Centre(Col("LEVEL"), RowOf(5)));
  EXPECT_EQ(hintBecomes("level of Room 5"), "level of Room 5");
  QTest::mouseMove(grid->viewport(), Centre(Col("ID"), 0));
  EXPECT_EQ(hintBecomes("grid hint"), "grid hint");
}

TEST_F(GridTest, TitleBalloonPointsAtTheColumnTitle) {
  Make();
  const QRect name = grid->GetCellBounds(Col("NAME"), 0);
  const QPoint p = grid->TitleBalloonPoint(1);
  EXPECT_NEAR(p.x(), name.center().x(), 2);
  EXPECT_EQ(p.y(), grid->AA_TitleHeight() / 2);
  grid->SetAA_FixedCols(1);
  EXPECT_EQ(grid->TitleBalloonPoint(0).x(), -1);
  grid->ShowTitleBalloon(&form, "Too many units", 2, 1);
  grid->ShowTitleBalloon(&form, "Check the room", 1, 3);
  const auto balloons = form.findChildren<QWidget*>("AA_ToolTip", Qt::FindDirectChildrenOnly);
  int visible = 0;
  for (QWidget* b : balloons) visible += b->isVisible() ? 1 : 0;
  EXPECT_EQ(visible, 1);
  grid->ShowTitleBalloon(&form, "nothing", -1, 1);
  grid->ShowTitleBalloon(&form, "nothing", 99, 1);
}

// The balloon shows the icon of its kind at its top left, on its background colour.
TEST_F(GridTest, TitleBalloonShowsTheIconOfItsKind) {
  Make();
  const struct {
    int kind;
    QStyle::StandardPixmap icon;
    QColor colour;
  } kinds[] = {{1, QStyle::SP_MessageBoxInformation, grid->AA_ToolTip_Info_Color},
               {2, QStyle::SP_MessageBoxWarning, grid->AA_ToolTip_Warning_Color},
               {3, QStyle::SP_MessageBoxCritical, grid->AA_ToolTip_Error_Color}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    grid->ShowTitleBalloon(&form, "Check the room", 1, k.kind);
    QWidget* balloon = nullptr;
    for (QWidget* b : form.findChildren<QWidget*>("AA_ToolTip", Qt::FindDirectChildrenOnly))
      if (b->isVisible()) balloon = b;
    ASSERT_TRUE(balloon);
    const QImage shot = balloon->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(16, 16, QImage::Format_RGB32);
    expected.fill(k.colour);
    {
      QPainter p(&expected);
      p.drawPixmap(0, 0, balloon->style()->standardIcon(k.icon, nullptr, balloon).pixmap(16, 16));
    }
    EXPECT_EQ(shot.copy(8, 6, 16, 16), expected);
  }
}

TEST_F(GridTest, CornerMenuReportsActionsOnly) {
  Make();
  ASSERT_EQ(grid->IndicatorOffset(), 1);
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, Centre(0, 0));
  EXPECT_TRUE(grid->CornerPressed());
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, Centre(0, 0));
  EXPECT_FALSE(grid->CornerPressed());
  EXPECT_FALSE(grid->GridPopupMenu()->isVisible());  // no OnActionAA: no menu
  QList<TAA_DBGridAction> actions;
  grid->OnActionAA = [&](QObject*, TAA_DBGridAction a) { actions << a; };
  const QList<QAction*> entries = grid->GridPopupMenu()->actions();
  ASSERT_EQ(entries.size(), 10);
  entries[0]->trigger();
  entries[9]->trigger();
  EXPECT_EQ(actions, (QList<TAA_DBGridAction>{TAA_DBGridAction::aaCopierLigne, TAA_DBGridAction::aaImprimer}));
}

TEST_F(GridTest, FrameSurroundsTheGridOnItsParent) {
  Make();
  grid->SetGridLineWidth(2);
  grid->SetAA_BorderShape(true);
  QFrame* frame = grid->BorderFrame();
  ASSERT_EQ(frame->parentWidget(), &form);
  EXPECT_EQ(frame->geometry(), QRect(8, 9, 604, 303));
  EXPECT_TRUE(frame->isVisible());
  grid->SetAA_BorderShape(false);
  EXPECT_FALSE(frame->isVisible());
}

// ---------------------------------------------------------------------------------------------
// Row selection

TEST_F(GridTest, ShiftClickSelectsTheRangeOfRecordNumbersAndCtrlToggles) {
  Make();
  grid->SetOptions(grid->Options() | dgMultiSelect);
  Click(Col("NAME"), RowOf(3));
  ASSERT_EQ(grid->SelectedRows().Count(), 1);
  EXPECT_EQ(grid->SelectedRows().RecNoAt(0), 3);
  Click(Col("NAME"), RowOf(7), Qt::ShiftModifier);
  ASSERT_EQ(grid->SelectedRows().Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(grid->SelectedRows().RecNoAt(i), 3 + i);
  EXPECT_EQ(t.rooms.RecNo(), 7);
  Click(Col("NAME"), RowOf(5), Qt::ControlModifier);
  EXPECT_EQ(grid->SelectedRows().Count(), 4);
  // Every cell of a selected record is highlighted, check boxes included; the others are not.
  const QColor highlight = grid->palette().color(QPalette::Highlight);
  for (const char* field : {"ID", "ACTIVE"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ(CellPixel(Col(field), RowOf(3), {1, 1}), highlight);
    EXPECT_NE(CellPixel(Col(field), RowOf(5), {1, 1}), highlight);
  }
  Grab("selection");
  grid->ClearSelectedRows();
  EXPECT_EQ(grid->SelectedRows().Count(), 0);
  t.rooms.Close();
  try {
    grid->SelectedRows().GetCurrentRowSelected();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Cannot perform this operation on a closed dataset");
  }
}

TEST_F(GridTest, MouseChoosesRecordsOnlyWithTheOption) {
  Make();
  grid->SetAA_Options(grid->AA_Options() | AA_DesactiverLaSouris);
  GoToCell("LEVEL", 1);
  Click(Col("NAME"), RowOf(4));
  EXPECT_EQ(t.rooms.RecNo(), 4);
  EXPECT_EQ(grid->GetSelectedIndex(), 0);
  Click(Col("ACTIVE"), RowOf(4));
  EXPECT_EQ(t.rooms.State(), dsBrowse);  // no check-box flip
}

// The horizontal bar shows only while the shown columns are wider than the view: hiding a
// column, which changes no stored width without the indicator, counts as much as a new width.
TEST_F(GridTest, TheHorizontalBarShowsOnlyWhileTheColumnsAreWiderThanTheView) {
  for (const bool indicator : {true, false}) {
    SCOPED_TRACE(indicator ? "with the indicator" : "without the indicator");
    Make();
    grid->show();  // the second grid comes after the form is shown
    TDBGridOptions options = dgTitles | dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection;
    if (indicator) options |= dgIndicator;
    grid->SetOptions(options);
    QScrollBar* bar = grid->horizontalScrollBar();
    TColumn* name = ColumnByFieldName(grid, "NAME");
    const struct {
      const char* step;
      std::function<void()> act;
      bool shown;
    } steps[] = {
        {"the columns fit", [] {}, false},
        {"a column wider than the view", [&] { name->SetWidth(500); }, true},
        {"the wide column hidden", [&] { name->SetVisible(false); }, false},
        {"shown again", [&] { name->SetVisible(true); }, true},
        {"narrow again", [&] { name->SetWidth(150); }, false},
        {"a narrower view", [&] { grid->resize(400, 300); }, true},
        {"the view wide again", [&] { grid->resize(600, 300); }, false},
    };
    for (const auto& s : steps) {
      s.act();
      QApplication::processEvents();
      EXPECT_EQ(bar->isVisible(), s.shown) << s.step;
      EXPECT_EQ(bar->maximum() > 0, s.shown) << s.step;
    }
    delete grid;
    grid = nullptr;
  }
}
