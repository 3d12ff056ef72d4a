// The entries of an indoor-unit line on the grid: an Escape that closes an open list or editor
// keeps them, adding a room keeps the line being edited, new rooms get names of their own.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>

#include <functional>

#include "Comp/AA_DBControls/AA_DBGridEdit.h"
#include "app/uDataModule_Reference.h"
#include "app/ui/uApplication.h"
#include "platform/data/NumberText.h"
#include "platform/data/TDataSource.h"
#include "platform/sys/ErrorBoundary.h"
#include "selection/uDataModule_Selection.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/selection_ui/IndoorStepFixture.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/GridClicks.h"
#include "tests/support/UserGestures.h"

namespace {

using qvtest::IndoorStepTest;

class IndoorGridEntriesTest : public IndoorStepTest {
 protected:
  // The room's second line (the first room made with two units), current.
  void secondLine() {
    enter(1, 1);
    ASSERT_TRUE(goToRoomLine(0));
    typeInto("RO_NUMBER_OF_IU", "2");
    ASSERT_EQ(visibleLines(), 2);
    ASSERT_TRUE(goToRoomLine(1));
    lineId = lines()->FieldByName("IS_ID")->AsInteger();
  }
  void select(const char* field) {
    for (int i = 0; i < grid()->Columns().Count(); ++i)
      if (grid()->Columns()[i]->FieldName() == QLatin1String(field)) grid()->SetSelectedIndex(i);
    grid()->setFocus();
  }
  QString shown(const char* field) const {
    if (!lines()->Locate("IS_ID", lineId)) return QStringLiteral("<line gone>");
    return lines()->FieldByName(QString::fromLatin1(field))->DisplayText();
  }
  int lineId = 0;
};

// Entries of the room's second line still pending when a room is added: each is stored with the
// line, and the new room takes a name of its own.
TEST_F(IndoorGridEntriesTest, AddingARoomStoresTheLineBeingEditedFirst) {
  struct Case {
    const char* name;
    std::function<void()> add;
    bool escapeFirst;  // an Escape closes the untouched editor of the next cell before
  };
  const Case cases[] = {
      {"menu, the entry in its editor", [] { Form_Selection->pm_Add_Room->trigger(); }, false},
      {"Ctrl+N after an Escape that closed an editor",
       [this] {
         grid()->setFocus();
         QTest::keyClick(grid(), Qt::Key_N, Qt::ControlModifier);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    secondLine();
    typeInto("IS_HEAT_LOAD", "3600");
    select("IS_TOTAL_COOLING_LOAD");
    grid()->setFocus();
    QTest::keyClicks(grid(), "4000");  // typed over the cell
    auto* editor = qobject_cast<QLineEdit*>(grid()->Editor());
    ASSERT_TRUE(editor && editor->isVisible());
    if (c.escapeFirst) {
      QTest::keyClick(editor, Qt::Key_Tab);
      QApplication::processEvents();
      grid()->ShowEditor();
      QApplication::processEvents();
      QTest::keyClick(grid()->Editor(), Qt::Key_Escape);
      QApplication::processEvents();
    }
    c.add();
    QApplication::processEvents();
    EXPECT_EQ(visibleLines(), 3);
    EXPECT_EQ(shown("IS_HEAT_LOAD"), "3600");
    EXPECT_EQ(shown("IS_TOTAL_COOLING_LOAD"), "4000");
    const QString stored = QStringLiteral("SELECT %1 FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %2");
    EXPECT_NEAR(committed(stored.arg("IS_HEAT_LOAD").arg(lineId)).toDouble(), 3.6, 1e-9);
    EXPECT_NEAR(committed(stored.arg("IS_TOTAL_COOLING_LOAD").arg(lineId)).toDouble(), 4.0, 1e-9);
    EXPECT_EQ(committed("SELECT COUNT(DISTINCT RO_SHORT_NAME) FROM ROOM").toInt(), 2);
  }
}

// Loads typed into the by-load grid as a user types them (a click on the cell, the keys, Return),
// with the program's own error dialog: a negative load, a megawatt, and numbers too large or too
// small for a load are refused once, naming the range in watts; the line keeps its earlier load,
// shown and stored; a good load is taken at once after.
TEST_F(IndoorGridEntriesTest, LoadsPastTheirRangeAreRefusedAndTheEarlierLoadKept) {
  const sys::TErrorBoundary previous = sys::SetErrorBoundary(&ShowException);
  const auto boundary = qScopeGuard([previous] { sys::SetErrorBoundary(previous); });
  enter(1, 1);
  ASSERT_TRUE(goToRoomLine(0));
  lineId = lines()->FieldByName("IS_ID")->AsInteger();
  const auto type = [this](const char* field, const QString& text) {
    ASSERT_TRUE(lines()->Locate("IS_ID", lineId));
    // The cell reached with the keys: Home, then Right until the load's column.
    TAA_DBGrid* g = grid();
    qvtest::UserWindowKey(g, Qt::Key_Home, {}, g);
    for (int i = 0; i < g->Columns().Count() && g->GetSelectedField() &&
                    g->GetSelectedField()->FieldName() != QLatin1String(field);
         ++i)
      qvtest::UserWindowKey(g, Qt::Key_Right, {}, g);
    ASSERT_EQ(g->GetSelectedField() ? g->GetSelectedField()->FieldName() : QString(), QLatin1String(field));
    // F2 opens the cell's editor with its text; Backspace takes the text away.
    qvtest::UserWindowKey(g, Qt::Key_F2);
    QApplication::processEvents();
    for (int i = 0; i < 24; ++i) qvtest::UserWindowKey(g, Qt::Key_Backspace);
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : g;
    qvtest::UserType(focus, text);
    qvtest::UserWindowKey(QApplication::focusWidget() ? QApplication::focusWidget() : grid(), Qt::Key_Return);
    QApplication::processEvents();
  };
  const QString stored = QStringLiteral("SELECT %1 FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %2");
  for (const char* field : {"IS_HEAT_LOAD"}) {
    SCOPED_TRACE(field);
    type(field, QStringLiteral("3000"));
    ASSERT_EQ(shown(field), "3000") << dialogs.join('|').toStdString();
    for (const char* typed : {"-3500", "1e9", "99999999999", "1e400", "1e-9", "200001"}) {
      SCOPED_TRACE(typed);
      dialogs.clear();
      type(field, QString::fromLatin1(typed));
      ASSERT_EQ(dialogs.size(), 1) << dialogs.join('|').toStdString();
      EXPECT_TRUE(dialogs[0].contains(QLatin1String("200000"))) << dialogs[0].toStdString();
      EXPECT_EQ(shown(field), "3000");
      EXPECT_NEAR(committed(stored.arg(QLatin1String(field)).arg(lineId)).toDouble(), 3.0, 1e-9);
    }
    dialogs.clear();
    type(field, QStringLiteral("200000"));
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();
    EXPECT_EQ(shown(field), "200000");
  }
}

// A load typed over its cell after a click, past its range, confirmed with Enter: refused once,
// the earlier load kept; the keyboard leaving the grid says nothing more.
TEST_F(IndoorGridEntriesTest, ALoadTypedOverItsCellPastItsRangeIsRefusedOnce) {
  const sys::TErrorBoundary previous = sys::SetErrorBoundary(&ShowException);
  const auto boundary = qScopeGuard([previous] { sys::SetErrorBoundary(previous); });
  enter(1, 1);
  ASSERT_TRUE(goToRoomLine(0));
  lineId = lines()->FieldByName("IS_ID")->AsInteger();
  TAA_DBGrid* g = grid();
  const auto clickCell = [&](const char* field) {
    ASSERT_TRUE(lines()->Locate("IS_ID", lineId));
    qvtest::UserClick(g->viewport(), qvtest::GridCellPoint(g, QString::fromLatin1(field), lines()->RecNo()));
  };
  for (const char* field : {"IS_TOTAL_COOLING_LOAD", "IS_HEAT_LOAD"}) {
    SCOPED_TRACE(field);
    clickCell(field);
    qvtest::UserType(g, QStringLiteral("3000"));
    qvtest::UserWindowKey(g, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(shown(field), "3000") << dialogs.join('|').toStdString();
    // Typed over again at once, the next value taken.
    clickCell(field);
    qvtest::UserType(g, QStringLiteral("2500"));
    qvtest::UserWindowKey(g, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(shown(field), "2500") << dialogs.join('|').toStdString();
    dialogs.clear();
    clickCell(field);
    qvtest::UserType(g, QStringLiteral("400000"));
    qvtest::UserWindowKey(g, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(dialogs.size(), 1) << dialogs.join('|').toStdString();
    EXPECT_EQ(shown(field), "2500");
    qvtest::UserWindowKey(g, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(dialogs.size(), 1) << dialogs.join('|').toStdString();
  }
}

// The unit-type list shows pictures: each row's tool-tip names its type, and so does the cell.
TEST_F(IndoorGridEntriesTest, TheTypePicturesAreNamed) {
  enter(2, 1);
  ASSERT_TRUE(goToRoomLine(0));
  select("lkup_Picture");
  QTest::keyClick(grid(), Qt::Key_F2);
  QApplication::processEvents();
  auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid()->Editor());
  ASSERT_TRUE(editor && editor->isVisible());
  editor->DropDown();
  QApplication::processEvents();
  ASSERT_TRUE(editor->ListVisible());
  TAA_jvPopupDataList* list = editor->LookupList();
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    const QString type = list->KeyTextOfDataRow(row);
    ASSERT_FALSE(type.isEmpty());
    const QString own = Manager->GetText("_Hint_IU_" + type);
    const QString name =
        DataModule_Reference->kbmMemTable_IU_Type->Lookup("IT_CODE", type, "IT_SHORT_NAME").toString();
    editor->ShowListHint(QPoint(4, row * list->ItemHeight() + list->ItemHeight() / 2));
    EXPECT_EQ(list->toolTip(), own.isEmpty() ? name : own);
    EXPECT_FALSE(list->toolTip().isEmpty());
  }
  QTest::keyClick(editor, Qt::Key_Escape);
}

// The pointer resting on a row of a drop-down list (real mouse moves over the open list, no
// button held) shows the row's hint: the unit-type list names each type, and the range lists of a
// 'VOR' line explain its VRF2PKVL, VRF3PKDM and TRELLIS rows, by load and by reference.
TEST_F(IndoorGridEntriesTest, ThePointerRestingOnAListRowShowsItsHint) {
  const qvtest::TListHintSite site{"selection_ui/uForm_Selection.cpp", "g"};
  SCOPED_TRACE(site.Wiring);
  static const QMap<QString, QString> vorRanges = {
      {"VRF2PKVL", "_Hint_VOR_TC_KVL"}, {"VRF3PKDM", "_Hint_VOR_TC_KDM"}, {"TRELLIS", "_Hint_VOR_TC_Trellis"}};
  struct Case {
    const char* name;
    int mode;
    const char* column;
    // The hint a row should show, from the list's own row.
    std::function<QString(TAA_jvPopupDataList*, int row, TDataSet* list)> expected;
  };
  const auto typeHint = [](TAA_jvPopupDataList* list, int row, TDataSet*) {
    const QString type = list->KeyTextOfDataRow(row);
    const QString own = Manager->GetText("_Hint_IU_" + type);
    return own.isEmpty() ? DataModule_Reference->kbmMemTable_IU_Type->Lookup("IT_CODE", type, "IT_SHORT_NAME").toString()
                         : own;
  };
  const auto rangeHint = [](TAA_jvPopupDataList*, int, TDataSet* list) {
    const QString code = list->FieldByName("TC_CODE")->AsString();
    return vorRanges.contains(code) ? TDataModule_Selection::Text(vorRanges[code].toLatin1().constData(), "") : QString();
  };
  const Case cases[] = {{"unit types", 1, "lkup_Picture", typeHint},
                        {"ranges by load", 1, "lkup_Range_Load", rangeHint},
                        {"ranges by reference", 2, "lkup_Range_Reference", rangeHint}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    enter(c.mode, 1,
          {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Plant', 1)",
           "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE) VALUES (1, 1, 'VOR')",
           "SET GENERATOR ROOM_ID TO 10", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 10"});
    ASSERT_TRUE(goToRoomLine(0));
    select(c.column);
    grid()->ShowEditor();
    QApplication::processEvents();
    auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid()->Editor());
    ASSERT_TRUE(editor && editor->isVisible());
    if (!editor->ListVisible()) qvtest::UserKey(editor, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(editor->ListVisible());
    TAA_jvPopupDataList* list = editor->LookupList();
    TDataLink* link = list->ListLink();
    ASSERT_GT(link->RecordCount(), 0);
    int hinted = 0;
    for (int row = 0; row < link->RecordCount(); ++row) {
      const int kept = link->ActiveRecord();
      link->SetActiveRecord(row);
      const QString expected = c.expected(list, row, link->DataSet());
      link->SetActiveRecord(kept);
      const int y = (row + (list->EmptyItem() ? 1 : 0)) * list->ItemHeight() + list->ItemHeight() / 2;
      QTest::mouseMove(list->window()->windowHandle(), list->viewport()->mapTo(list->window(), QPoint(8, y)));
      QApplication::processEvents();
      EXPECT_EQ(list->toolTip(), expected) << "row " << row;
      if (!expected.isEmpty()) ++hinted;
    }
    EXPECT_GT(hinted, 0) << "rows with a hint";
    QTest::keyClick(editor, Qt::Key_Escape);
  }
}

// Every room added takes the next free name.
TEST_F(IndoorGridEntriesTest, NewRoomsAreNumberedOnward) {
  enter(2, 1);
  for (int i = 0; i < 2; ++i) {
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_N, Qt::ControlModifier);
    QApplication::processEvents();
  }
  QStringList names;
  for (const QVariantList& row : qvtest::AppDbTest::ReadRows(user(), "SELECT RO_SHORT_NAME FROM ROOM ORDER BY RO_ID"))
    names << row.value(0).toString();
  EXPECT_EQ(names, (QStringList{"Room 01", "Room 02", "Room 03"}));
}

// A room deleted on the page gives its name back to the next room added.
TEST_F(IndoorGridEntriesTest, ADeletedRoomsNameIsFreeAgain) {
  enter(2, 1);
  const auto addRoom = [this] {
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_N, Qt::ControlModifier);
    QApplication::processEvents();
  };
  addRoom();
  ASSERT_EQ(lines()->FieldByName("RO_SHORT_NAME")->AsString(), "Room 02");
  grid()->setFocus();
  QTest::keyClick(grid(), Qt::Key_D, Qt::ControlModifier);
  QApplication::processEvents();
  ASSERT_EQ(committed("SELECT COUNT(*) FROM ROOM WHERE RO_SHORT_NAME = 'Room 02'").toInt(), 0);
  addRoom();
  EXPECT_EQ(lines()->FieldByName("RO_SHORT_NAME")->AsString(), "Room 02");
  EXPECT_EQ(committed("SELECT COUNT(*) FROM ROOM WHERE RO_SHORT_NAME = 'Room 02'").toInt(), 1);
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();
}

// The range column of every line shows the line's own range at all times: while the list of
// another type's line is open (it offers that type's ranges only) and after a range is chosen
// there. The stored rows are left as they were.
TEST_F(IndoorGridEntriesTest, EveryLineShowsItsOwnRangeWhateverTheOpenListOffers) {
  enter(1, 1,
        {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 2)",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY) VALUES (1, 1, 'QJX', 'VRF2PKVL')",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE) VALUES (2, 1, 'KNS1')",
         "SET GENERATOR ROOM_ID TO 10", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 10"});
  ASSERT_EQ(visibleLines(), 2);
  // What the grid paints in the range column of each line shown.
  const auto shownRanges = [this] {
    QMap<int, QString> shown;
    TGridDataLink* link = grid()->DataLink();
    const int active = link->ActiveRecord();
    for (int row = 0; row < link->RecordCount(); ++row) {
      link->SetActiveRecord(row);
      shown[lines()->FieldByName("IS_ID")->AsInteger()] = lines()->FieldByName("lkup_Range_Load")->DisplayText();
    }
    link->SetActiveRecord(active);
    return shown;
  };
  const QMap<int, QString> before = shownRanges();
  ASSERT_EQ(before.size(), 2);
  ASSERT_FALSE(before[1].isEmpty());
  ASSERT_TRUE(before[2].isEmpty()) << "no range chosen yet";

  // The second line's list: open, it offers the KNS1 ranges only.
  ASSERT_TRUE(lines()->Locate("IS_ID", 2));
  select("lkup_Range_Load");
  grid()->ShowEditor();
  QApplication::processEvents();
  auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid()->Editor());
  ASSERT_TRUE(editor && editor->isVisible());
  if (!editor->ListVisible()) qvtest::UserKey(editor, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(editor->ListVisible());
  grid()->viewport()->repaint();
  EXPECT_EQ(shownRanges(), before) << "while the list is open";
  // Its first range chosen by keys: the line is edited.
  QTest::keyClick(editor, Qt::Key_Down);
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_FALSE(lines()->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString().isEmpty());
  // On to the first line's load and back: the grid paints again.
  ASSERT_TRUE(goToRoomLine(0));
  select("IS_HEAT_LOAD");
  QApplication::processEvents();
  grid()->viewport()->repaint();
  const QMap<int, QString> after = shownRanges();
  EXPECT_EQ(after[1], before[1]) << "the QJX line after the KNS1 line's edit";
  EXPECT_FALSE(after[2].isEmpty());
  EXPECT_EQ(committed("SELECT IS_TECHNOLOGY_CATEGORY FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 1").toString(), "VRF2PKVL");
  EXPECT_EQ(committed("SELECT IS_IU_TYPE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 1").toString(), "QJX");
}

// A range longer than its cell shows from its start in the cell's editor, as in the cell: the
// character at the editor's left edge is the text's first.
TEST_F(IndoorGridEntriesTest, TheRangeEditorShowsItsTextFromTheStart) {
  enter(1, 1,
        {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 1)",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY) VALUES (1, 1, 'QJX', 'VRF2PKVL')"});
  ASSERT_TRUE(goToRoomLine(0));
  const QString range = lines()->FieldByName("lkup_Range_Load")->DisplayText();
  ASSERT_FALSE(range.isEmpty());
  // A cell narrower than the text, as a longer translation makes it.
  TColumn* column = ColumnByFieldName(grid(), "lkup_Range_Load");
  ASSERT_TRUE(column);
  column->SetWidth(QFontMetrics(column->Font()).horizontalAdvance(range) / 2);
  for (int round = 0; round < 2; ++round) {  // shown, and shown again on the same cell
    SCOPED_TRACE(round);
    select("lkup_Range_Load");
    grid()->ShowEditor();
    QApplication::processEvents();
    auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid()->Editor());
    ASSERT_TRUE(editor && editor->isVisible());
    ASSERT_EQ(editor->text(), range);
    editor->repaint();
    EXPECT_EQ(editor->cursorPositionAt(QPoint(3, editor->height() / 2)), 0)
        << "the text starts left of the editor's edge: \"" << range.toStdString() << "\"";
    grid()->HideEditor();
  }
}

// A line with cooling and heating loads shows its range with both capacities whole, in each
// language: in the current line's editor and in each row of the open range list.
TEST_F(IndoorGridEntriesTest, TheRangeShowsBothCapacitiesWholeInEachLanguage) {
  const qvtest::ShippedLanguages languages;
  for (const quint32 id : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
    SCOPED_TRACE(id);
    TearDown();
    SetUp();
    ASSERT_TRUE((*languages).SetLanguageID(id));
    enter(1, 1,
          {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 1)",
           "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_TOTAL_COOLING_LOAD, "
           "IS_HEAT_LOAD) VALUES (1, 1, 'QJX', 'VRF2PKVL', 3, 3.5)"});
    ASSERT_TRUE(goToRoomLine(0));
    const QString range = lines()->FieldByName("lkup_Range_Load")->DisplayText();
    ASSERT_TRUE(range.contains(Manager->GetText("_Text_Heat"))) << range.toStdString();
    select("lkup_Range_Load");
    grid()->ShowEditor();
    QApplication::processEvents();
    auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid()->Editor());
    ASSERT_TRUE(editor && editor->isVisible());
    ASSERT_EQ(editor->text(), range);
    // The editor's text area: its width less the frame and the list button.
    const int needed = QFontMetrics(editor->font()).horizontalAdvance(range);
    const QRect text = editor->contentsRect().marginsRemoved(editor->textMargins());
    EXPECT_LE(needed + 4, text.width()) << "the editor cuts \"" << range.toStdString() << "\"";
    if (!editor->ListVisible()) qvtest::UserKey(editor, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(editor->ListVisible());
    TAA_jvPopupDataList* list = editor->LookupList();
    TDataLink* link = list->ListLink();
    ASSERT_GT(link->RecordCount(), 0);
    const int active = link->ActiveRecord();
    for (int row = 0; row < link->RecordCount(); ++row) {
      link->SetActiveRecord(row);
      const QString shown = list->DisplayField()->DisplayText();
      EXPECT_LE(2 + QFontMetrics(list->font()).horizontalAdvance(shown), list->viewport()->width())
          << "the list cuts \"" << shown.toStdString() << "\"";
    }
    link->SetActiveRecord(active);
    QTest::keyClick(editor, Qt::Key_Escape);
    grid()->HideEditor();
  }
}

// A load typed into its cell and left with Tab or Enter changes the line's range text at once, in
// each language, as the grid shows it: the range cell on the screen is the one the grid draws for
// the line now (it kept the text drawn before the load changed until the line was left).
TEST_F(IndoorGridEntriesTest, TheRangeCellFollowsTheLoadsTypedOnItsLine) {
  struct Case {
    const char* name;
    const char* field;
    const char* typed;  // empty: the cell's text is deleted
    Qt::Key leave;
    Qt::KeyboardModifiers held;
    bool cool, heat;  // the parts the range shows afterwards
  };
  // Shift+Tab from the cooling load: Tab would enter the heating load's column, whose entry lays
  // the load columns out again and so draws the whole grid.
  const Case cases[] = {
      {"a heating load, Tab", "IS_HEAT_LOAD", "3000", Qt::Key_Tab, {}, true, true},
      {"a heating load, Enter", "IS_HEAT_LOAD", "3000", Qt::Key_Return, {}, true, true},
      {"the heating load deleted", "IS_HEAT_LOAD", "", Qt::Key_Tab, {}, true, false},
      {"the cooling load deleted, Shift+Tab", "IS_TOTAL_COOLING_LOAD", "", Qt::Key_Tab, Qt::ShiftModifier, false, true},
  };
  const qvtest::ShippedLanguages languages;
  for (const quint32 id : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << id << ": " << c.name);
      TearDown();
      SetUp();
      ASSERT_TRUE((*languages).SetLanguageID(id));
      // The heating load of the line is there before, unless it is the one typed.
      const bool heatBefore = QLatin1String(c.field) != QLatin1String("IS_HEAT_LOAD") || !*c.typed;
      enter(1, 1,
            {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 1)",
             QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                            "IS_TOTAL_COOLING_LOAD, IS_HEAT_LOAD) VALUES (1, 1, 'QJX', 'VRF2PKVL', 4, %1)")
                 .arg(heatBefore ? "4.5" : "NULL")});
      // The tip, closed by a press of the button on it (its window goes with the press): on a
      // desktop it could cover the grid.
      ASSERT_TRUE(waitFor([] { return Form_TC_Info && Form_TC_Info->isVisible(); }));
      QTest::mousePress(qvtest::GestureWindow(Form_TC_Info), Qt::LeftButton, {},
                        qvtest::GesturePoint(Form_TC_Info, {}));
      ASSERT_TRUE(waitFor([] { return !Form_TC_Info; }));
      ASSERT_TRUE(goToRoomLine(0));
      const auto columnOf = [this](const char* field) {
        for (int i = 0; i < grid()->Columns().Count(); ++i)
          if (grid()->Columns()[i]->FieldName() == QLatin1String(field)) return i + grid()->IndicatorOffset();
        return -1;
      };
      const int loadColumn = columnOf(c.field), rangeColumn = columnOf("lkup_Range_Load");
      ASSERT_GE(loadColumn, 0);
      ASSERT_GE(rangeColumn, 0);
      // The window the user clicks in is active (the window manager's part, done by hand offscreen).
      ASSERT_TRUE(qvtest::ShowActive(grid()->window()));
      qvtest::UserClick(grid()->viewport(), grid()->GetCellBounds(loadColumn, grid()->CurrentRecordRow()).center());
      QApplication::processEvents();
      auto* editor = qobject_cast<QLineEdit*>(grid()->Editor());
      ASSERT_TRUE(editor && editor->isVisible() && editor->hasFocus());
      ASSERT_EQ(grid()->GetSelectedIndex() + grid()->IndicatorOffset(), loadColumn);
      // Ctrl+A selects the cell's text, so that the first key replaces it; its text is the control
      // character the X server sends with it (QTest would send an "a", which the load cell refuses).
      QTest::sendKeyEvent(QTest::Click, qvtest::GestureWindow(grid()), Qt::Key_A, QString(QChar(1)),
                          Qt::ControlModifier);
      ASSERT_EQ(editor->selectedText(), editor->text());
      if (*c.typed)
        qvtest::UserType(grid(), QString::fromLatin1(c.typed));
      else
        qvtest::UserWindowKey(grid(), Qt::Key_Backspace);
      qvtest::UserWindowKey(grid(), c.leave, c.held);
      QApplication::processEvents();

      const QString range = lines()->FieldByName("lkup_Range_Load")->DisplayText();
      EXPECT_EQ(range.contains(Manager->GetText("_Text_Cool") + ':'), c.cool) << range.toStdString();
      EXPECT_EQ(range.contains(Manager->GetText("_Text_Heat") + ':'), c.heat) << range.toStdString();
      // The range cell as it is on the screen and as the grid draws it now.
      ASSERT_NE(grid()->GetSelectedIndex() + grid()->IndicatorOffset(), rangeColumn);  // no editor over the cell
      const QRect cell = grid()->GetCellBounds(rangeColumn, grid()->CurrentRecordRow());
      ASSERT_FALSE(cell.isEmpty());
      const QPoint at = grid()->viewport()->mapTo(grid()->window(), cell.topLeft());
      const QImage onScreen = grid()->screen()
                                  ->grabWindow(grid()->window()->winId(), at.x(), at.y(), cell.width(), cell.height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
      const QImage drawn = grid()->viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);
      ASSERT_FALSE(onScreen.isNull());
      EXPECT_TRUE(onScreen == drawn) << "the range cell on the screen is not the grid's \"" << range.toStdString()
                                     << "\"";
    }
  }
}

// A load typed into its cell, reached with a click, its text selected with Ctrl+A and left with
// Enter, is read with the separators of the user's locale: "1.500" is fifteen hundred watts in
// German. A text that is no number there, or reads two ways, is refused with a message and the
// line keeps its load.
TEST_F(IndoorGridEntriesTest, ALoadIsTypedWithTheUsersSeparators) {
  struct Case {
    const char* typed;
    double stored;  // kW; 0: refused, the load before stays
    const char* shown = nullptr;  // the cell's text when it is not the typed one
  };
  struct Locale {
    const char* name;
    std::vector<Case> cases;
  };
  const Locale locales[] = {
      {"en_US", {{"1,500", 1.5}, {"2750.9", 2.75}, {"1,5", 0}, {"3,200.5", 3.2}, {"1.2.3", 0}}},
      // The grid enters a full stop as the decimal comma where the full stop means nothing else.
      {"fr_FR", {{"1 500", 1.5}, {"2750,9", 2.75}, {"1 50", 0}, {"3 200,5", 3.2}, {"2.5", 0.002, "2,5"}, {"1,5,0", 0}}},
      {"de_DE", {{"1.500", 1.5}, {"2750,9", 2.75}, {"1.5", 0}, {"3.200,5", 3.2}, {"12.50", 0}}},
  };
  // An error of an event handler is shown as the program shows it.
  const sys::TErrorBoundary earlier = sys::SetErrorBoundary(&ShowException);
  const auto restore = qScopeGuard([&] { sys::SetErrorBoundary(earlier); });
  for (const Locale& l : locales) {
    SCOPED_TRACE(l.name);
    TearDown();
    SetUp();
    const qvtest::ScopedLocale locale(l.name);
    QElapsedTimer sinceClick;
    enter(1, 1,
          {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', 1)",
           "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
           "IS_TOTAL_COOLING_LOAD, IS_HEAT_LOAD) VALUES (1, 1, 'QJX', 'VRF2PKVL', 4, 4.5)"});
    ASSERT_TRUE(waitFor([] { return Form_TC_Info && Form_TC_Info->isVisible(); }));
    QTest::mousePress(qvtest::GestureWindow(Form_TC_Info), Qt::LeftButton, {}, qvtest::GesturePoint(Form_TC_Info, {}));
    ASSERT_TRUE(waitFor([] { return !Form_TC_Info; }));
    for (const Case& c : l.cases) {
      SCOPED_TRACE(c.typed);
      ASSERT_TRUE(goToRoomLine(0));
      int column = -1;
      for (int i = 0; i < grid()->Columns().Count(); ++i)
        if (grid()->Columns()[i]->FieldName() == QLatin1String("IS_HEAT_LOAD")) column = i + grid()->IndicatorOffset();
      ASSERT_GE(column, 0);
      const int shownBefore = dialogs.size();
      // The window the user clicks in is active (the window manager's part, done by hand offscreen).
      ASSERT_TRUE(qvtest::ShowActive(grid()->window()));
      // A click of its own, not the second of a double click.
      if (sinceClick.isValid())
        (void)QTest::qWaitFor([&] { return sinceClick.elapsed() > QApplication::doubleClickInterval(); }, 5000);
      sinceClick.start();
      qvtest::UserClick(grid()->viewport(), grid()->GetCellBounds(column, grid()->CurrentRecordRow()).center());
      QApplication::processEvents();
      auto* editor = qobject_cast<QLineEdit*>(grid()->Editor());
      ASSERT_TRUE(editor && editor->isVisible() && editor->hasFocus());
      QTest::sendKeyEvent(QTest::Click, qvtest::GestureWindow(grid()), Qt::Key_A, QString(QChar(1)), Qt::ControlModifier);
      qvtest::UserType(grid(), QString::fromUtf8(c.typed));
      EXPECT_EQ(editor->text(), QString::fromUtf8(c.shown ? c.shown : c.typed)) << "the cell shows what was typed";
      qvtest::UserWindowKey(grid(), Qt::Key_Return);
      QApplication::processEvents();
      if (c.stored > 0) {
        EXPECT_EQ(dialogs.size(), shownBefore) << dialogs.join('|').toStdString();
      } else {
        ASSERT_GT(dialogs.size(), shownBefore) << "refused with a message";
        for (int i = shownBefore; i < dialogs.size(); ++i) EXPECT_EQ(dialogs[i], dialogs.back()) << "one refusal said";
        EXPECT_TRUE(dialogs.back().contains(QString::fromUtf8(c.typed))) << dialogs.back().toStdString();
        EXPECT_TRUE(dialogs.back().contains(TypedNumberExample())) << dialogs.back().toStdString();
        // The user gives the entry up.
        if (QApplication::focusWidget()) qvtest::UserWindowKey(grid(), Qt::Key_Escape);
        QApplication::processEvents();
        if (IsEditMode(lines()->State())) lines()->Cancel();
      }
      ASSERT_TRUE(lines()->Locate("IS_ID", 1));
      EXPECT_NEAR(lines()->FieldByName("IS_HEAT_LOAD")->AsFloat(), c.stored > 0 ? c.stored : 4.5, 1e-9);
      // The next entry starts from the first load again.
      if (IsEditMode(lines()->State())) lines()->Post();
      lines()->Edit();
      lines()->FieldByName("IS_HEAT_LOAD")->SetAsFloat(4.5);
      lines()->Post();
    }
  }
}

}  // namespace
