// The groupings step in the main window, driven by the mouse and the keyboard: a grouping made
// of two selected lines, automatic grouping, renaming onto a taken name, ungrouping, and NEXT
// refused while a line has no grouping.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uDataModule_Main.h"
#include "app/uManager.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uMessage_Manager.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection/uSelection_Exceptions.h"
#include "selection/uSelection_Sql.h"
#include "selection_ui/uForm_Selection_Groups.h"
#include "tests/selection_grouping/SelectionUiFixture.h"
#include "tests/support/EntryWays.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"

namespace qvtest {
namespace {

class GroupsPageTest : public SelectionUiTest {
 protected:
  // Lines 11.. of 2 HP in two rooms of product line 1, none grouped unless groupOf says so.
  void LoadLines(int count, const QStringList& extra = {}, int selectionTcs = 1) {
    QStringList sql = ProjectStatements(selectionTcs);
    sql << "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_FLOOR, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', '1', 2)"
        << "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_FLOOR, RO_NUMBER_OF_IU) VALUES (2, 1, 'Lobby', '0', 2)";
    for (int i = 1; i <= count; ++i)
      sql << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                            "IS_IU_CODE, IS_POWER_MODE) VALUES (%1, %2, 'QJX', 'VRF2PKVL', 'QJX-2.0KVL3', 2)")
                 .arg(10 + i)
                 .arg(i % 2 ? 1 : 2);
    sql << "SET GENERATOR GROUPS_ID TO 100" << extra;
    Load(sql);
    draw->CloseWaitAgreedMs = draw->CloseWaitRefusedMs = 0;
    draw->resize(1024, 743);
    draw->show();
    Form_Selection_Groups = TForm_Ancestor::CreateWithParams<TForm_Selection_Groups>(qApp, nullptr);
    Form_Selection_Correction_Factors =
        TForm_Ancestor::CreateWithParams<TForm_Selection_Correction_Factors>(qApp, nullptr);
    ASSERT_TRUE(draw->ShowPage(Form_Selection_Groups, nullptr, true));
    ASSERT_TRUE(Settle());
  }
  void SetUp() override {
    SelectionUiTest::SetUp();
    keptMaxIndoorUnits = manager->MaxIndoorUnits;
  }
  void TearDown() override {
    delete Form_Selection_Correction_Factors.data();
    delete Form_Selection_Groups.data();
    // The manager outlives the test: a limit lowered here must not reach the next one.
    manager->MaxIndoorUnits = keptMaxIndoorUnits;
    SelectionUiTest::TearDown();
  }
  int keptMaxIndoorUnits = 0;
  // Processes events until the page's focus timer has fired; false at the ceiling.
  bool Settle() const { return TimersFired({&page()->Timer_SetFocus, &page()->Timer_SelectionWarning}); }
  TForm_Selection_Groups* page() const { return Form_Selection_Groups; }
  TAA_DBGrid* grid() const { return page()->AA_DBGrid_IU_Groups; }
  // The centre of data row `row` (from 0) in the room column.
  QPoint RowPoint(int row) const {
    TColumn* room = ColumnByFieldName(grid(), QStringLiteral("RO_SHORT_NAME"));
    const int col = grid()->IndicatorOffset() + room->Index();
    return grid()->GetCellBounds(col, grid()->TitleOffset() + row).center();
  }
  void Click(int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, modifiers, RowPoint(row));
    ASSERT_TRUE(Settle());
  }
  // Right-clicks the row and answers the menu's command of that caption.
  void Command(int row, const QString& caption) {
    QContextMenuEvent menu(QContextMenuEvent::Mouse, RowPoint(row), grid()->viewport()->mapToGlobal(RowPoint(row)));
    QApplication::sendEvent(grid()->viewport(), &menu);
    ASSERT_TRUE(Settle());
    QAction* chosen = nullptr;
    for (QAction* a : page()->PopupMenu_Group->actions())
      if (a->text().startsWith(caption)) chosen = a;
    ASSERT_NE(chosen, nullptr) << caption.toStdString();
    page()->PopupMenu_Group->hide();
    chosen->trigger();
    ASSERT_TRUE(Settle());
  }
  // GR_ID of each line by IS_ID, as committed.
  QList<int> StoredGroups(int count) const {
    QList<int> groups;
    for (int i = 1; i <= count; ++i)
      groups << committed(QStringLiteral("SELECT COALESCE(GR_ID, 0) FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %1")
                              .arg(10 + i))
                    .toInt();
    return groups;
  }
  QVariant StoredName(int groupId) const {
    return committed(QStringLiteral("SELECT GR_SHORT_NAME FROM GROUPS WHERE GR_ID = %1").arg(groupId));
  }
  void Grab(const QString& name) { SelectionUiTest::Grab(draw, name); }

  MessageDialogAnswerer dialogs{MessageDialogAnswerer::Close(mrYes)};
};

TEST_F(GroupsPageTest, TwoLinesSelectedWithCtrlBecomeOneGroupingAndNextWaitsForTheRest) {
  LoadLines(3);
  EXPECT_FALSE(page()->NextEnabled);
  Click(0);
  Click(1, Qt::ControlModifier);
  EXPECT_EQ(grid()->SelectedRows().Count(), 2);
  Command(1, QStringLiteral("New Grouping"));
  const QList<int> groups = StoredGroups(3);
  EXPECT_GT(groups[0], 0);
  EXPECT_EQ(groups.count(groups[0]), 2);
  EXPECT_EQ(StoredName(groups[0]).toString(), QStringLiteral("Grouping 1"));
  Grab(QStringLiteral("groups_created.png"));

  // One line is still without a grouping: NEXT stays where it is.
  EXPECT_FALSE(page()->NextEnabled);
  QTest::mouseClick(draw->AA_Button_Next, Qt::LeftButton);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(page()));

  // The last one alone, and NEXT leads on to the correction factors.
  TDataSet* lines = sel->MemT_Selection;
  int row = 0;
  for (lines->First(); !lines->Eof() && lines->FieldByName("GR_ID")->AsInteger() != 0; lines->Next()) ++row;
  grid()->ClearSelectedRows();
  Click(row);
  Command(row, QStringLiteral("New Grouping"));
  EXPECT_TRUE(page()->NextEnabled);
  EXPECT_EQ(StoredName(StoredGroups(3).value(row == 0 ? 0 : 2)).isValid(), true);
  QTest::mouseClick(draw->AA_Button_Next, Qt::LeftButton);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Selection_Correction_Factors.data()));
}

// When the lines cannot be moved into a new grouping, the grouping's row goes again: no empty
// grouping stays behind, and the next grouping takes the first default name.
TEST_F(GroupsPageTest, ANewGroupingWhoseLinesCannotMoveLeavesNoRow) {
  // Lines refuse a grouping while the generator is 0.
  LoadLines(2, {"CREATE GENERATOR LINES_REFUSE", "CREATE EXCEPTION LINE_REFUSED 'refused'",
                "CREATE TRIGGER LINE_REFUSES FOR INDOOR_UNIT_SELECTION BEFORE UPDATE AS BEGIN "
                "IF (GEN_ID(LINES_REFUSE, 0) = 0 AND NEW.GR_ID IS NOT NULL) THEN EXCEPTION LINE_REFUSED; END"});
  Click(0);
  Command(0, QStringLiteral("New Grouping"));
  EXPECT_EQ(StoredGroups(2), (QList<int>{0, 0}));
  EXPECT_EQ(committed("SELECT COUNT(*) FROM GROUPS").toInt(), 0);
  EXPECT_FALSE(page()->NextEnabled);
  // Once the lines may move, the grouping is made under the first default name.
  Exec(userPath, {"SET GENERATOR LINES_REFUSE TO 1"});
  Click(0);
  Command(0, QStringLiteral("New Grouping"));
  const QList<int> groups = StoredGroups(2);
  const int group = std::max(groups[0], groups[1]);
  EXPECT_EQ(groups.count(0), 1);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM GROUPS").toInt(), 1);
  EXPECT_EQ(StoredName(group).toString(), QStringLiteral("Grouping 1"));
}

// The database refuses a new grouping's row (a check, a lock, the server): NEW GROUPING and
// GROUP ALL store nothing, say so in the user's language, and GROUP ALL's account names no
// grouping.
TEST_F(GroupsPageTest, AGroupingTheDatabaseRefusesIsSaidAndNothingIsReportedMade) {
  LoadLines(2, {"CREATE EXCEPTION GROUPING_REFUSED 'refused'",
                "CREATE TRIGGER GROUPING_REFUSES FOR GROUPS BEFORE INSERT AS BEGIN EXCEPTION GROUPING_REFUSED; END"});
  const QString said = QStringLiteral(
      "The grouping could not be saved: the database refused it. The groupings shown are those stored.");
  const struct {
    const char* name;
    std::function<void()> command;
  } cases[] = {
      {"NEW GROUPING",
       [this] {
         Click(0);
         Command(0, QStringLiteral("New Grouping"));
       }},
      {"GROUP ALL",
       [this] {
         page()->AutoGroup(TAutoGroupMode::All);
         ASSERT_TRUE(Settle());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.Texts.clear();
    MessageManager()->Clear(false);
    c.command();
    EXPECT_EQ(StoredGroups(2), (QList<int>{0, 0}));
    EXPECT_EQ(committed("SELECT COUNT(*) FROM GROUPS").toInt(), 0);
    EXPECT_EQ(dialogs.Texts.filter(said).size(), 1) << dialogs.Texts.join('|').toStdString();
    EXPECT_FALSE(MessageManager()->LastMessage.contains(QStringLiteral("End of")))
        << MessageManager()->LastMessage.toStdString();
    EXPECT_FALSE(page()->NextEnabled);
  }
}

TEST_F(GroupsPageTest, AutomaticGroupingGroupsEveryLineAndUngroupAllUndoesIt) {
  LoadLines(4);
  page()->AutoGroup(TAutoGroupMode::All);
  ASSERT_TRUE(Settle());
  const QList<int> groups = StoredGroups(4);
  EXPECT_GT(groups[0], 0);
  EXPECT_EQ(groups.count(groups[0]), 4);
  EXPECT_TRUE(page()->NextEnabled);
  Grab(QStringLiteral("groups_auto.png"));

  // By room: the two rooms make two groupings once the old ones are erased (Yes, Yes, Yes).
  page()->AutoGroup(TAutoGroupMode::Room);
  ASSERT_TRUE(Settle());
  const QList<int> byRoom = StoredGroups(4);
  EXPECT_EQ(byRoom[0], byRoom[2]);
  EXPECT_EQ(byRoom[1], byRoom[3]);
  EXPECT_NE(byRoom[0], byRoom[1]);
  EXPECT_NE(byRoom[0], groups[0]);

  page()->UngroupAll();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(StoredGroups(4), (QList<int>{0, 0, 0, 0}));
  EXPECT_FALSE(page()->NextEnabled);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM GROUPS").toInt(), 0);
}

TEST_F(GroupsPageTest, UngroupAllAnsweredNoKeepsTheGroupings) {
  LoadLines(2);
  page()->AutoGroup(TAutoGroupMode::All);
  ASSERT_TRUE(Settle());
  dialogs.Default = MessageDialogAnswerer::Close(mrNo);
  page()->UngroupAll();
  ASSERT_TRUE(Settle());
  const QList<int> groups = StoredGroups(2);
  EXPECT_GT(groups[0], 0);
  EXPECT_EQ(groups[0], groups[1]);
}

TEST_F(GroupsPageTest, RenamingOntoATakenNameStoresTheFirstFreeDefaultName) {
  LoadLines(2);
  Click(0);
  Command(0, QStringLiteral("New Grouping"));
  grid()->ClearSelectedRows();
  Click(1);
  Command(1, QStringLiteral("New Grouping"));
  const QList<int> groups = StoredGroups(2);
  ASSERT_NE(groups[0], groups[1]);

  // The first becomes "Office units" through the dialog, typed in.
  sel->MemT_Selection->Locate("IS_ID", 11);
  auto rename = [&](const QString& typed, bool ok) {
    WhenShown<TForm_Rename_Group>(Form_Rename_Group, [&](TForm_Rename_Group* d) {
      Grab(QStringLiteral("groups_rename.png"));
      d->Edit_New_Group_Name->setFocus();
      QTest::keyClick(d->Edit_New_Group_Name, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(d->Edit_New_Group_Name, typed);
      if (ok) QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton);
      else QTest::mouseClick(d->AA_Button_Cancel, Qt::LeftButton);
    });
    page()->RenameCurrentGroup();
    ASSERT_TRUE(Settle());
  };
  rename(QStringLiteral("  Office units "), true);
  EXPECT_EQ(StoredName(groups[0]).toString(), QStringLiteral("Office units"));
  rename(QStringLiteral("Cancelled"), false);
  EXPECT_EQ(StoredName(groups[0]).toString(), QStringLiteral("Office units"));

  // The second ("Grouping 1", its lines come first) asks for the first's name and gets the first
  // default name that no grouping has, its own old one included.
  ASSERT_EQ(StoredName(groups[1]).toString(), QStringLiteral("Grouping 1"));
  sel->MemT_Selection->Locate("IS_ID", 12);
  rename(QStringLiteral("Office units"), true);
  EXPECT_EQ(StoredName(groups[1]).toString(), QStringLiteral("Grouping 2"));
  EXPECT_EQ(StoredName(groups[0]).toString(), QStringLiteral("Office units"));
}

// A grouping's name holds 50 characters (its column's length): the rename dialog refuses a longer
// one however it arrives, and two wishes that differ only past the 50th character are told apart
// on the name as stored, so two groupings never share one name (nor one folder).
TEST_F(GroupsPageTest, TheRenameDialogHoldsTheNamesLengthAndNamesStayUnique) {
  LoadLines(2);
  Click(0);
  Command(0, QStringLiteral("New Grouping"));
  grid()->ClearSelectedRows();
  Click(1);
  Command(1, QStringLiteral("New Grouping"));
  const QList<int> groups = StoredGroups(2);
  ASSERT_NE(groups[0], groups[1]);
  const QString fifty = QString("Bureaux du deuxième étage, aile ").repeated(2).left(50);
  ASSERT_EQ(fifty.size(), 50);

  // The first: 57 characters refused every way, the edit keeps what it held; 50 pasted go in,
  // and a key more is refused.
  sel->MemT_Selection->Locate("IS_ID", 11);
  const QString before = StoredName(groups[0]).toString();
  WhenShown<TForm_Rename_Group>(Form_Rename_Group, [&](TForm_Rename_Group* d) {
    QLineEdit* edit = d->Edit_New_Group_Name;
    edit->setFocus();
    for (const EntryWay way : kWholeEntryWays) {
      SCOPED_TRACE(EntryWayName(way));
      edit->selectAll();
      EnterText(edit, way, fifty + "ord-Est");
      EXPECT_EQ(edit->text(), before);
    }
    edit->selectAll();
    EnterText(edit, EntryWay::PasteKeys, fifty);
    EXPECT_EQ(edit->text(), fifty);
    EnterText(edit, EntryWay::Typed, "o");
    EXPECT_EQ(edit->text(), fifty);
    QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton);
  });
  page()->RenameCurrentGroup();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(StoredName(groups[0]).toString(), fifty);

  // The second asks (from another page, without the dialog) for the same 50 and more: stored cut
  // to 50 it would be the first's name, so it gets the first free default name instead.
  sel->MemT_Selection->Locate("IS_ID", 12);
  page()->RenameGroup(fifty + "ord-Est");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(StoredName(groups[0]).toString(), fifty);
  EXPECT_NE(StoredName(groups[1]).toString(), fifty);
  EXPECT_EQ(StoredName(groups[1]).toString(), QStringLiteral("Grouping 2"));
}

TEST_F(GroupsPageTest, SelectingMoreLinesThanAGroupingTakesWarnsAndLeavesTheLastOneOut) {
  manager->MaxIndoorUnits = 2;
  LoadLines(3);
  dialogs.Default = MessageDialogAnswerer::Close(mrOk);
  Click(0);
  Click(1, Qt::ControlModifier);
  EXPECT_EQ(dialogs.Shown, 0);
  Click(2, Qt::ControlModifier);
  EXPECT_EQ(dialogs.Texts, QStringList{"Too many Indoor Units selected."});
  EXPECT_EQ(grid()->SelectedRows().Count(), 2);
  EXPECT_FALSE(grid()->SelectedRows().GetCurrentRowSelected());
}

// The lines of the first selected line's range, up to the unit limit, are all that any gesture
// selects: Shift with the arrows, Shift with a click, Ctrl with a click, in each language; the
// grouping made from the menu holds those only.
class GroupsSelectionTest : public GroupsPageTest {
 protected:
  // Two lines of each of two ranges of product line 1, in the grid's order (range, then room:
  // the Lobby before the Office): rows 0 and 1 (12, 11) of VRF2PKVL, rows 2 and 3 (22, 21) of
  // VRF2PKVRT.
  void LoadTwoRanges() {
    LoadLines(2, {"INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
                  "IS_POWER_MODE) VALUES (21, 1, 'QJX', 'VRF2PKVRT', 'QJX-2.0KVL3', 2)",
                  "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
                  "IS_POWER_MODE) VALUES (22, 2, 'QJX', 'VRF2PKVRT', 'QJX-2.0KVL3', 2)"});
  }
  // A pause between two gestures, so that a click on the row clicked last is no double click.
  static void Pause() { QTest::qWait(QApplication::doubleClickInterval() + 50); }
  void UserRowClick(int row, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton) {
    UserClick(grid()->viewport(), RowPoint(row), modifiers, button);
    ASSERT_TRUE(Settle());
  }
  void UserGridKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    UserWindowKey(grid(), key, modifiers, grid());
    ASSERT_TRUE(Settle());
  }
  // IS_ID of each selected line, in the grid's order.
  QList<int> SelectedLines() {
    QList<int> ids;
    TDataSet* lines = sel->MemT_Selection;
    const TBookmarkKeeper keep(lines);
    for (lines->First(); !lines->Eof(); lines->Next())
      if (grid()->SelectedRows().GetCurrentRowSelected()) ids << lines->FieldByName("IS_ID")->AsInteger();
    return ids;
  }
  // Right-clicks the row and clicks the menu's item of that text (a key's translation).
  void UserMenuCommand(int row, const QString& text) {
    UserRowClick(row, {}, Qt::RightButton);
    QMenu* menu = page()->PopupMenu_Group;
    ASSERT_TRUE(menu->isVisible());
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions())
      if (a->text().startsWith(text)) chosen = a;
    ASSERT_NE(chosen, nullptr) << text.toStdString();
    UserClick(menu, menu->actionGeometry(chosen).center());
    ASSERT_TRUE(Settle());
  }
};

TEST_F(GroupsSelectionTest, NoGestureSelectsALineOfAnotherRange) {
  LoadTwoRanges();
  const struct {
    const char* name;
    std::function<void()> gesture;
    QList<int> selected;
  } cases[] = {
      {"Shift+Down three times",
       [&] {
         UserRowClick(0);
         for (int i = 0; i < 3; ++i) UserGridKey(Qt::Key_Down, Qt::ShiftModifier);
       },
       {12, 11}},
      {"Shift+click on the last line",
       [&] {
         UserRowClick(0);
         UserRowClick(3, Qt::ShiftModifier);
       },
       {12, 11}},
      {"Shift+click, then Shift+Up back over the other range",
       [&] {
         UserRowClick(0);
         UserRowClick(3, Qt::ShiftModifier);
         UserGridKey(Qt::Key_Up, Qt::ShiftModifier);
       },
       {12, 11}},
      {"Ctrl+click on a line of the other range",
       [&] {
         UserRowClick(1);
         UserRowClick(2, Qt::ControlModifier);
       },
       {11}},
      {"Shift+Up from the other range",
       [&] {
         UserRowClick(3);
         for (int i = 0; i < 3; ++i) UserGridKey(Qt::Key_Up, Qt::ShiftModifier);
       },
       {22, 21}},
      {"Ctrl+click off both lines, then on the other range",
       [&] {
         UserRowClick(0);
         UserRowClick(1, Qt::ControlModifier);
         UserRowClick(0, Qt::ControlModifier);
         UserRowClick(1, Qt::ControlModifier);
         UserRowClick(2, Qt::ControlModifier);
       },
       {22}},
  };
  ShippedLanguages languages;
  for (quint32 language : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
    ASSERT_TRUE((*languages).SetLanguageID(language));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(language));
      grid()->ClearSelectedRows();
      Pause();
      c.gesture();
      EXPECT_EQ(SelectedLines(), c.selected);
    }
  }
  EXPECT_EQ(dialogs.Shown, 0) << dialogs.Texts.join(u'|').toStdString();

  // The grouping made of the Shift+Down selection holds the first range's lines only.
  grid()->ClearSelectedRows();
  Pause();
  UserRowClick(0);
  for (int i = 0; i < 3; ++i) UserGridKey(Qt::Key_Down, Qt::ShiftModifier);
  UserMenuCommand(0, Manager->GetText("_Text_Group_New_Group"));
  const int group = committed("SELECT COALESCE(GR_ID, 0) FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11").toInt();
  EXPECT_GT(group, 0);
  EXPECT_EQ(committed("SELECT COALESCE(GR_ID, 0) FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12").toInt(), group);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE GR_ID IS NOT NULL").toInt(), 2);

  // Asked by the program, a grouping of both ranges is refused where it is stored: no row stays.
  EXPECT_THROW(SelectionServices().CreateGroup({"21", "12"}, QString()), EGroupingRefused);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM GROUPS").toInt(), 1);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE GR_ID IS NOT NULL").toInt(), 2);
}

// A grouping of both ranges stored before the rule held (or imported) goes no further than the
// groupings step: NEXT stays shut and says why, in each language; the correction factors never
// calculate it.
TEST_F(GroupsSelectionTest, AStoredGroupingOfTwoRangesKeepsNextShutAndSaysWhy) {
  LoadLines(2, {"INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_CALCULATED, GR_OU_CODE) VALUES "
                "(5, 'Old', 1, 'VRO-8KVL2')",
                "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                "IS_IU_CODE, IS_POWER_MODE) VALUES (21, 1, 5, 'QJX', 'VRF2PKVRT', 'QJX-2.0KVL3', 2)",
                "UPDATE INDOOR_UNIT_SELECTION SET GR_ID = 5"});
  ShippedLanguages languages;
  for (quint32 language : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE((*languages).SetLanguageID(language));
    page()->RefreshGroupsPage();
    EXPECT_FALSE(page()->NextEnabled);
    EXPECT_EQ(MessageManager()->LastMessage, Manager->GetText("_MsgErr_Grouping_Two_Categories"));
    UserClick(draw->AA_Button_Next);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(page()));
  }
}

// Past the unit limit no gesture selects a line more, and the user is told once, in the
// language chosen.
TEST_F(GroupsSelectionTest, NoGestureSelectsMoreLinesThanAGroupingTakes) {
  manager->MaxIndoorUnits = 2;
  LoadLines(4);
  dialogs.Default = MessageDialogAnswerer::Close(mrOk);
  const struct {
    const char* name;
    std::function<void()> gesture;
    int warnings;  // one a gesture that met the limit
  } cases[] = {
      {"Shift+Down three times",
       [&] {
         UserRowClick(0);
         for (int i = 0; i < 3; ++i) UserGridKey(Qt::Key_Down, Qt::ShiftModifier);
       },
       2},
      {"Shift+click on the last line",
       [&] {
         UserRowClick(0);
         UserRowClick(3, Qt::ShiftModifier);
       },
       1},
      {"Ctrl+click on a third line",
       [&] {
         UserRowClick(0);
         UserRowClick(1, Qt::ControlModifier);
         UserRowClick(3, Qt::ControlModifier);
       },
       1},
  };
  ShippedLanguages languages;
  for (quint32 language : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
    ASSERT_TRUE((*languages).SetLanguageID(language));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(language));
      grid()->ClearSelectedRows();
      dialogs.Texts.clear();
      Pause();
      c.gesture();
      EXPECT_EQ(grid()->SelectedRows().Count(), 2);
      EXPECT_EQ(dialogs.Texts, QStringList(c.warnings, Manager->GetText("_MsgWarn0001")));
    }
  }
  EXPECT_EQ(dialogs.Texts.value(0), QStringLiteral("Zu viele Innengeräte ausgewählt."));
}

// Where a grouping is stored, lines that would pass its limit are refused with the same words,
// whatever chose them: a move from the menu onto a full grouping stores nothing.
TEST_F(GroupsSelectionTest, AMoveOntoAFullGroupingIsRefusedAndStoresNothing) {
  manager->MaxIndoorUnits = 2;
  LoadLines(3);
  dialogs.Default = MessageDialogAnswerer::Close(mrOk);
  ASSERT_FALSE(SelectionServices().CreateGroup({"11", "12"}, QString()).isEmpty());
  ASSERT_TRUE(Settle());
  const int full = committed("SELECT GR_ID FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11").toInt();
  const QString name = StoredName(full).toString();
  TDataSet* lines = sel->MemT_Selection;
  int row = 0;
  for (lines->First(); !lines->Eof() && lines->FieldByName("IS_ID")->AsInteger() != 13; lines->Next()) ++row;
  ShippedLanguages languages;
  for (quint32 language : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE((*languages).SetLanguageID(language));
    grid()->ClearSelectedRows();
    dialogs.Texts.clear();
    Pause();
    UserRowClick(row);
    UserMenuCommand(row, name);
    EXPECT_EQ(dialogs.Texts, QStringList{Manager->GetText("_MsgWarn0001")});
    EXPECT_EQ(StoredGroups(3), (QList<int>{full, full, 0}));
  }
  // The program's own request for a third line is refused the same way.
  EXPECT_THROW(sel->AssignLinesToGroup(full, {"13"}, nullptr, true), EGroupingRefused);
  EXPECT_EQ(StoredGroups(3), (QList<int>{full, full, 0}));
}

// NEXT on product line 1 goes on to product line 128 on the same page once every line of 1 is
// grouped; PREVIOUS comes back to product line 1.
TEST_F(GroupsPageTest, NextAndPreviousWalkTheChosenVrfProductLines) {
  LoadLines(1,
            {"INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
             "IS_POWER_MODE) VALUES (31, 2, 'QJX', 'KELDA_VRF', 'QJX-1.0KVL3', 2)"},
            1 | 128);
  EXPECT_EQ(page()->CurrentBit, 1);
  EXPECT_EQ(sel->MemT_Selection->RecordCount(), 1);
  Click(0);
  Command(0, QStringLiteral("New Grouping"));
  ASSERT_TRUE(page()->NextEnabled);
  QTest::mouseClick(draw->AA_Button_Next, Qt::LeftButton);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(page()));
  EXPECT_EQ(page()->CurrentBit, 128);
  EXPECT_EQ(sel->MemT_Selection->RecordCount(), 1);
  EXPECT_EQ(sel->MemT_Selection->FieldByName("IS_ID")->AsInteger(), 31);
  EXPECT_FALSE(page()->NextEnabled);
  Grab(QStringLiteral("groups_line128.png"));
  QTest::mouseClick(draw->AA_Button_Previous, Qt::LeftButton);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(page()));
  EXPECT_EQ(page()->CurrentBit, 1);
  EXPECT_EQ(sel->MemT_Selection->FieldByName("IS_ID")->AsInteger(), 11);
}

// "Migration to..." on a grouped line, chosen from the right-click menu: after the two erase
// confirmations the lines of that grouping (and only those) change category; the grouping keeps
// its lines and loses its outdoor unit, and the other grouping is left as it was.
TEST_F(GroupsPageTest, MigrationFromTheMenuMovesTheGroupingsLinesToTheChosenCategory) {
  LoadLines(3);
  Click(0);
  Click(1, Qt::ControlModifier);
  Command(1, QStringLiteral("New Grouping"));
  const int migrated = StoredGroups(3)[0];
  ASSERT_GT(migrated, 0);
  ASSERT_EQ(StoredGroups(3)[1], migrated);
  ASSERT_EQ(StoredGroups(3)[2], 0);
  // The third line in a grouping of its own; both groupings calculated.
  TDataSet* lines = sel->MemT_Selection;
  int row = 0;
  for (lines->First(); !lines->Eof() && lines->FieldByName("GR_ID")->AsInteger() != 0; lines->Next()) ++row;
  grid()->ClearSelectedRows();
  Click(row);
  Command(row, QStringLiteral("New Grouping"));
  const int other = StoredGroups(3)[2];
  ASSERT_GT(other, 0);
  ASSERT_NE(other, migrated);
  ExecUserStatement(TSqlStatement("UPDATE GROUPS SET GR_CALCULATED = 1, GR_OU_CODE = 'VRO-8KVL2'"));
  DataModule_Main->IBTransaction_User->CommitRetaining();

  // Right-click on the first line of the first grouping, then the category in the submenu.
  row = 0;
  for (lines->First(); !lines->Eof() && lines->FieldByName("GR_ID")->AsInteger() != migrated; lines->Next()) ++row;
  grid()->ClearSelectedRows();
  Click(row);
  const QPoint at = RowPoint(row);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, grid()->viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid()->viewport(), &menu);
  ASSERT_TRUE(Settle());
  QMenu* migration = page()->PopupMenu_Group->findChild<QMenu*>("PopupMenu_Group_Migration");
  ASSERT_NE(migration, nullptr);
  EXPECT_EQ(migration->title(), QStringLiteral("Migration to..."));
  QAction* target = nullptr;
  QStringList offered;
  for (QAction* a : migration->actions()) {
    offered << a->objectName();
    if (a->objectName() == QLatin1String("VRF2PKVRT")) target = a;
  }
  ASSERT_NE(target, nullptr) << offered.join(u',').toStdString();
  EXPECT_EQ(target->text(), QStringLiteral("Tessaly KVRT 2-pipe"));
  Grab(QStringLiteral("groups_migration_menu.png"));
  page()->PopupMenu_Group->hide();
  dialogs.Texts.clear();
  target->trigger();
  ASSERT_TRUE(Settle());

  ASSERT_EQ(dialogs.Texts.size(), 3) << dialogs.Texts.join(u'|').toStdString();
  EXPECT_TRUE(dialogs.Texts[0].startsWith(QStringLiteral("Warning ! If you change the type of selection")));
  EXPECT_EQ(dialogs.Texts[2], QStringLiteral("Do you also want migrate indoor units and CH boxes ?"));
  auto category = [&](int id) {
    return committed(QStringLiteral("SELECT IS_TECHNOLOGY_CATEGORY FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %1").arg(id))
        .toString();
  };
  EXPECT_EQ(category(11), QStringLiteral("VRF2PKVRT"));
  EXPECT_EQ(category(12), QStringLiteral("VRF2PKVRT"));
  EXPECT_EQ(category(13), QStringLiteral("VRF2PKVL"));
  // The unit exists in the new category: it stays.
  EXPECT_EQ(committed("SELECT IS_IU_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11").toString(),
            QStringLiteral("QJX-2.0KVL3"));
  EXPECT_EQ(StoredGroups(3), (QList<int>{migrated, migrated, other}));
  const auto result = [&](int group) {
    return committed(QStringLiteral("SELECT GR_CALCULATED || ':' || COALESCE(GR_OU_CODE, '') FROM GROUPS "
                                    "WHERE GR_ID = %1").arg(group)).toString();
  };
  EXPECT_EQ(result(migrated), QStringLiteral("0:"));
  EXPECT_EQ(result(other), QStringLiteral("1:VRO-8KVL2"));
  EXPECT_EQ(sel->MemT_Selection->Lookup("IS_ID", 11, "GR_ID").toInt(), migrated);
  EXPECT_EQ(sel->MemT_Selection->Lookup("IS_ID", 11, "lkup_GroupName").toString(), StoredName(migrated).toString());
  EXPECT_TRUE(page()->NextEnabled);

  // Choosing the line's own category asks nothing and changes nothing.
  lines->Locate("IS_ID", 11);
  dialogs.Texts.clear();
  page()->MigrateGroupTechnology(QStringLiteral("VRF2PKVRT"));
  EXPECT_TRUE(dialogs.Texts.isEmpty());
  EXPECT_EQ(category(11), QStringLiteral("VRF2PKVRT"));
}

TEST_F(GroupsPageTest, CreatingAGroupingIsOfferedToTheCombinationTables) {
  LoadLines(2);
  ASSERT_TRUE(SelectionServices().CreateGroup);
  const QString name = SelectionServices().CreateGroup({"11", "12"}, QStringLiteral("VRO-10KVL2"));
  EXPECT_EQ(name, QStringLiteral("Grouping 1"));
  const QList<int> groups = StoredGroups(2);
  EXPECT_EQ(groups[0], groups[1]);
  EXPECT_EQ(committed(QStringLiteral("SELECT GR_OU_CODE FROM GROUPS WHERE GR_ID = %1").arg(groups[0])).toString(),
            QStringLiteral("VRO-10KVL2"));
}

}  // namespace
}  // namespace qvtest
