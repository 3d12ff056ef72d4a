// The indoor-unit step: its grid, rooms, unit counts, loads, the product-line loop and the tip
// window, driven by keys and clicks on the started program.
#include <QClipboard>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QToolTip>

#include <csignal>
#include <unistd.h>

#include "Comp/AA_DBControls/AA_DBGridEdit.h"
#include "app/uManager.h"
#include "app/ui/uApplication.h"
#include "app/ui/uProgressPanel.h"
#include "platform/i18n/LangManager.h"
#include "platform/sys/ErrorBoundary.h"
#include "platform/sys/ShutdownWatcher.h"

#include "tests/selection_ui/IndoorStepFixture.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/UserGestures.h"
#include "tests/support/GridClicks.h"
#include "tests/support/ShippedLanguages.h"
#include "Comp/AA_DBControls/AA_DBLookupList.h"
#include "platform/data/DataSetGuards.h"

namespace {

using qvtest::grabDir;
using qvtest::IndoorStepTest;
using qvtest::SelectionUiTest;

TEST(SelectionGridTexts, LoadsAreEnteredInWattsAndStoredInKilowatts) {
  struct Case {
    const char* locale;
    const char* entered;
    QVariant stored;
    const char* shown;  // nullptr: refused
  } cases[] = {
      {"en_US", "1500", 1.5, "1500"},    {"en_US", "1499.6", 1.499, "1499"}, {"de_DE", "1499,6", 1.499, "1499"},
      {"en_US", "0", QVariant(), ""},    {"en_US", "0.4", QVariant(), ""},   {"en_US", "", QVariant(), ""},
      {"en_US", "abc", QVariant(), nullptr}, {"en_US", "-250", -0.25, "-250"}, {"en_US", "1,500", 1.5, "1500"},
      {"en_US", "1499,6", QVariant(), nullptr}, {"de_DE", "1.500", 1.5, "1500"}, {"de_DE", "1.5", QVariant(), nullptr},
      {"fr_FR", "1 500", 1.5, "1500"},   {"fr_FR", "1.500", QVariant(), nullptr}, {"fr_FR", "1499.6", 1.499, "1499"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.entered);
    const qvtest::ScopedLocale locale(c.locale);
    if (!c.shown) {
      EXPECT_THROW(LoadFromText(QString::fromLatin1(c.entered)), EDatabaseError);
      continue;
    }
    const QVariant v = LoadFromText(QString::fromLatin1(c.entered));
    EXPECT_EQ(v.isValid(), c.stored.isValid());
    if (c.stored.isValid()) { EXPECT_DOUBLE_EQ(v.toDouble(), c.stored.toDouble()); }
    EXPECT_EQ(LoadToText(v), QString::fromLatin1(c.shown));
  }
}

TEST(SelectionGridTexts, TheClosestUnitOfANewRange) {
  const QStringList catalogue = {"QJX-2.0KVL3H", "QJX-2.0KVRT", "ZQD-8.0KDMX1", "VOR-502KDM", "KNS-1.5KVL"};
  const auto offered = [&](const QString& prefix) {
    for (const QString& c : catalogue)
      if (c.startsWith(prefix)) return c;
    return QString();
  };
  struct Case {
    const char* code;
    const char* closest;
  } cases[] = {
      {"QJX-2.0KVL3H", "QJX-2.0KVL3H"},  // up to its first H
      {"ZQD-8.0KDMX2", "ZQD-8.0KDMX1"},  // up to its first X
      {"QJX-2.0KNS", "QJX-2.0KVL3H"},    // the bare size
      {"VOR-502KVL", "VOR-502KDM"},      // a VOR size runs from the fifth character
      {"KNS-2.5KVL", ""},                // nothing of that size
      {"PLAIN", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClosestUnitCode(QString::fromLatin1(c.code), offered), QString::fromLatin1(c.closest)) << c.code;
}

// The page's title after the language is chosen on the welcome page (the pages made before in
// English) reads as after a start in that language: the page's own caption, then its mode; the
// type page, which names itself nowhere, has its step's title.
TEST_F(IndoorStepTest, TheTitleAfterALanguageChangeIsTheOneAStartInItGives) {
  auto& lang = i18n::LangManager();
  lang.ScanForLangFiles(QStringLiteral(QV_LANGUAGE_DIR));  // once per program: later calls add none
  const auto english = qScopeGuard([&lang] {
    lang.SetLanguageID(i18n::DefaultLanguageID);
    Manager->RefreshStepTitles();
  });
  ASSERT_TRUE(Form_Selection) << "made at start-up, in English";
  const struct {
    quint32 id;
    const char *selection, *type;
  } cases[] = {{1036, "SÉLECTION : PAR CHARGE", "Type de sélection"},
               {1031, "AUSWAHL : NACH LAST", "Art der Auswahl"},
               {i18n::DefaultLanguageID, "SELECTION : BY LOAD", "Type of selection"}};
  bool entered = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // As the welcome page does: the language, then the steps' titles.
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    Manager->RefreshStepTitles();
    if (!entered) {
      enter(1, 1);
      entered = true;
    } else {
      previous();
      ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Selection_Type.data()) << dialogs.join('|').toStdString();
      EXPECT_EQ(Form_Draw->Label_Header_Title->text().toStdString(), c.type);
      next();
    }
    ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Selection.data());
    EXPECT_EQ(Form_Selection->Caption().toStdString(), c.selection);
    EXPECT_EQ(Form_Draw->Label_Header_Title->text().toStdString(), c.selection);
  }
}

TEST_F(IndoorStepTest, AFreshTessalySelectionStartsWithOneRoomAndCountsFollowTheUnitCount) {
  enter(2, 1);
  EXPECT_EQ(visibleLines(), 1) << "a room is appended to an empty product line";
  EXPECT_EQ(storedLines(), 1);
  EXPECT_EQ(Form_Selection->Caption(), QStringLiteral("SELECTION : BY REFERENCE"));
  Form_Draw->grab().save(grabDir() + "/indoor-first-room.png");

  // Ctrl+N on the grid adds a room.
  grid()->setFocus();
  QTest::keyClick(grid(), Qt::Key_N, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(visibleLines(), 2);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM ROOM").toInt(), 2);

  // The first room's unit count: up to 4, down to 2, and 0 stores 1.
  ASSERT_TRUE(goToRoomLine(0));
  const int room = lines()->FieldByName("RO_ID")->AsInteger();
  typeInto("RO_NUMBER_OF_IU", "4");
  EXPECT_EQ(storedLines(room), 4) << dialogs.join('|').toStdString();
  EXPECT_EQ(visibleLines(), 5);
  EXPECT_EQ(Form_Selection->Label_Total_Number_Of_IU->text(), "5");
  ASSERT_TRUE(lines()->Locate("RO_ID;Not_First_Room", QVariantList{room, false}));
  typeInto("RO_NUMBER_OF_IU", "2");
  EXPECT_EQ(storedLines(room), 2);
  EXPECT_EQ(visibleLines(), 3);
  ASSERT_TRUE(lines()->Locate("RO_ID;Not_First_Room", QVariantList{room, false}));
  typeInto("RO_NUMBER_OF_IU", "0");
  EXPECT_EQ(lines()->FieldByName("RO_NUMBER_OF_IU")->AsInteger(), 1);
  EXPECT_EQ(storedLines(room), 1);
  EXPECT_EQ(committed(QStringLiteral("SELECT RO_NUMBER_OF_IU FROM ROOM WHERE RO_ID = %1").arg(room)).toInt(), 1);
  Form_Draw->grab().save(grabDir() + "/indoor-rooms.png");
}

// The database refuses a line whose heating load is above 9 kW.
class LineSaveRefusedTest : public IndoorStepTest {
 protected:
  void SetUp() override {
    extraSql = {"CREATE EXCEPTION LINE_REFUSED 'The line is refused'",
                "CREATE TRIGGER LINE_REFUSED FOR INDOOR_UNIT_SELECTION BEFORE UPDATE AS BEGIN "
                "IF (NEW.IS_HEAT_LOAD > 9) THEN EXCEPTION LINE_REFUSED; END"};
    IndoorStepTest::SetUp();
  }
};

// The room's new count is stored as soon as it is posted, before the room's last lines go: the
// deletes are stored at once too. A later refused save stores nothing and undoes only itself, and
// quitting then rolls back whatever is still open: deletes left open would come back with it,
// lines the grid no longer showed beside a count that no longer counts them.
TEST_F(LineSaveRefusedTest, ALoweredUnitCountOutlivesARefusedSaveAndQuitting) {
  enter(1, 1);
  ASSERT_TRUE(goToRoomLine(0));
  const int room = lines()->FieldByName("RO_ID")->AsInteger();
  typeInto("RO_NUMBER_OF_IU", "4");
  ASSERT_EQ(storedLines(room), 4) << dialogs.join('|').toStdString();
  ASSERT_TRUE(lines()->Locate("RO_ID;Not_First_Room", QVariantList{room, false}));
  typeInto("RO_NUMBER_OF_IU", "2");
  // Enter went on to the next cell, whose list opened by itself: Escape closes it.
  if (auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid()->Editor()); editor && editor->ListVisible())
    QTest::keyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  ASSERT_FALSE(Form_Selection->IsBusy());
  ASSERT_EQ(lines()->State(), dsEdit) << "the count's change leaves the room's line in edit state";

  // A load the database refuses, on the same line: quitting posts it, the save is refused.
  typeInto("IS_HEAT_LOAD", "9500");
  const int before = int(dialogs.size());
  Form_Draw->CloseWaitAgreedMs = Form_Draw->CloseWaitRefusedMs = 0;
  ASSERT_TRUE(Form_Draw->close());
  ASSERT_FALSE(dialogsSince(before).filter("The database refused a value").isEmpty()) << dialogs.join('|').toStdString();
  ASSERT_EQ(visibleLines(), 2);
  ShutDownApplication();
  EXPECT_EQ(storedLines(room), 2);
  EXPECT_EQ(committed(QStringLiteral("SELECT RO_NUMBER_OF_IU FROM ROOM WHERE RO_ID = %1").arg(room)).toInt(), 2);
}

TEST_F(IndoorStepTest, DeletingLinesAndRooms) {
  enter(2, 1);
  ASSERT_TRUE(goToRoomLine(0));
  const int room = lines()->FieldByName("RO_ID")->AsInteger();
  typeInto("RO_NUMBER_OF_IU", "3");
  ASSERT_EQ(storedLines(room), 3);
  // "Delete" on the room's second line: the line goes and the room counts one unit less.
  ASSERT_TRUE(goToRoomLine(1));
  Form_Selection->PopupMenu_GridPopup();
  Form_Selection->pm_Delete_Line->trigger();
  QApplication::processEvents();
  EXPECT_EQ(storedLines(room), 2);
  EXPECT_EQ(committed(QStringLiteral("SELECT RO_NUMBER_OF_IU FROM ROOM WHERE RO_ID = %1").arg(room)).toInt(), 2);
  EXPECT_EQ(visibleLines(), 2);
  // Ctrl+D on the room's first line takes the whole room with it.
  ASSERT_TRUE(goToRoomLine(0));
  grid()->setFocus();
  QTest::keyClick(grid(), Qt::Key_D, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(storedLines(), 0);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM ROOM").toInt(), 0);
  EXPECT_EQ(visibleLines(), 0);
  EXPECT_FALSE(Form_Selection->NextEnabled) << "NEXT waits for a line";
}

TEST_F(IndoorStepTest, DeletingHalfOfAZqd3PairAppendsItsPartnerAgain) {
  enter(2, 1,
        {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Hall', 2)",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY) VALUES (1, 1, 'ZQD3', "
         "'VRF2PKVL')",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY) VALUES (2, 1, 'ZQD3', "
         "'VRF2PKVL')",
         "SET GENERATOR ROOM_ID TO 10", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 10"});
  ASSERT_EQ(visibleLines(), 2);
  ASSERT_TRUE(lines()->Locate("IS_ID", 2));
  grid()->setFocus();
  QTest::keyClick(grid(), Qt::Key_D, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(storedLines(1), 2) << "a unit of this type comes in pairs";
  EXPECT_EQ(committed("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 2").toInt(), 0);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE IS_IU_TYPE = 'ZQD3'").toInt(), 2);
  EXPECT_EQ(committed("SELECT RO_NUMBER_OF_IU FROM ROOM WHERE RO_ID = 1").toInt(), 2);
}

// Once the loads are typed, the range list of a line by load names each range with its
// capacities: opened, it is as wide as its longest row (within the screen), whichever rows it
// shows first, in each language.
TEST_F(IndoorStepTest, TheRangeListByLoadIsAsWideAsItsLongestRow) {
  ASSERT_NO_FATAL_FAILURE(loadsTypedAndFirstUnitTypeChosen());
  const qvtest::ShippedLanguages languages;
  for (const quint32 id : {i18n::DefaultLanguageID, 1036u, 1031u}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE((*languages).SetLanguageID(id));
    ASSERT_TRUE(goToRoomLine(0));
    qvtest::ClickGridCell(grid(), QStringLiteral("lkup_Range_Load"), 1);
    auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid()->Editor());
    ASSERT_TRUE(editor && editor->isVisible());
    if (!editor->ListVisible()) qvtest::UserKey(editor, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(editor->ListVisible());
    auto* list = editor->LookupList();
    ASSERT_TRUE(list && list->isVisible());
    const QFontMetrics fm(list->font());
    const int screen = list->screen()->availableGeometry().width();
    QStringList cut;
    int rows = 0;
    {
      TDataSet* data = list->ListLink()->DataSet();
      const TControlsDisabler quiet(data);
      const TBookmarkKeeper back(data);
      for (data->First(); !data->Eof(); data->Next()) {
        ++rows;
        QImage picture;
        int margin = 0;
        if (list->OnGetImage) list->OnGetImage(list, false, picture, margin);
        const QString text = list->DisplayField()->DisplayText();
        const int needed = std::max(margin, 0) + 2 + fm.horizontalAdvance(text);
        if (needed > list->viewport()->width() && list->width() < screen)
          cut << QStringLiteral("\"%1\" needs %2 px of %3").arg(text).arg(needed).arg(list->viewport()->width());
      }
    }
    EXPECT_GT(rows, 5);
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
  }
}

// The range chosen for a line by load is named with its capacities, longer than its cell: resting
// the pointer on the cell's editor shows the name whole, in each language; a name that fits
// leaves the grid's own hint.
TEST_F(IndoorStepTest, ARangeNameLongerThanItsCellShowsWholeInTheEditorsHint) {
  ASSERT_NO_FATAL_FAILURE(loadsTypedAndFirstUnitTypeChosen());
  const qvtest::ShippedLanguages languages;
  // Hints show over the active window.
  ASSERT_TRUE(qvtest::ShowActive(Form_Draw));
  int cut = 0;
  for (const quint32 id : {i18n::DefaultLanguageID, 1036u, 1031u}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE((*languages).SetLanguageID(id));
    // The ranges one after the other, as the list offers them, up to one whose name is cut.
    QString name;
    TDBGridInplaceEdit* editor = nullptr;
    for (int row = 1; row <= 12 && name.isEmpty(); ++row) {
      ASSERT_TRUE(goToRoomLine(0));
      qvtest::ClickGridCell(grid(), QStringLiteral("lkup_Range_Load"), 1);
      editor = qobject_cast<TDBGridInplaceEdit*>(grid()->Editor());
      ASSERT_TRUE(editor && editor->isVisible());
      if (!editor->ListVisible()) qvtest::UserKey(editor, Qt::Key_Down, Qt::AltModifier);
      ASSERT_TRUE(editor->ListVisible());
      QTest::keyClick(editor, Qt::Key_Home);
      for (int i = 1; i < row; ++i) QTest::keyClick(editor, Qt::Key_Down);
      QTest::keyClick(editor, Qt::Key_Return);
      QApplication::processEvents();
      ASSERT_TRUE(editor->isVisible());
      if (QFontMetrics(editor->font()).horizontalAdvance(editor->text()) > editor->width()) name = editor->text();
    }
    if (name.isEmpty()) continue;  // every name of this language fits
    ++cut;
    QToolTip::hideText();
    qvtest::UserHover(editor, editor->rect().center() + QPoint(-5, 0));
    qvtest::UserHover(editor);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == name; }, qvtest::kWaitCeilingMs))
        << "hint: \"" << QToolTip::text().toStdString() << "\" for \"" << name.toStdString() << "\"";
    QToolTip::hideText();
  }
  EXPECT_GT(cut, 0) << "no range name longer than its cell";
  // The room's name fits its cell: its editor leaves the grid's hint.
  ASSERT_TRUE(goToRoomLine(0));
  qvtest::ClickGridCell(grid(), QStringLiteral("RO_SHORT_NAME"), 1);
  auto* editor = qobject_cast<TInplaceEdit*>(grid()->Editor());
  ASSERT_TRUE(editor && editor->isVisible());
  ASSERT_FALSE(editor->text().isEmpty());
  qvtest::UserHover(editor, editor->rect().center() + QPoint(-5, 0));
  qvtest::UserHover(editor);
  // The grid may have no hint of its own: nothing shows then.
  (void)QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000);
  EXPECT_NE(QToolTip::text(), editor->text());
}

// The type cell shows its type's picture, and its editor too: the editor holds no text, so what a
// user copies from it through its menu (Select All, then Copy) is never the picture's bytes read
// as text.
TEST_F(IndoorStepTest, TheTypeCellsEditorGivesNoPictureBytesAsText) {
  ASSERT_NO_FATAL_FAILURE(loadsTypedAndFirstUnitTypeChosen());
  ASSERT_TRUE(qvtest::ShowActive(Form_Draw));
  ASSERT_TRUE(goToRoomLine(0));
  qvtest::ClickGridCell(grid(), QStringLiteral("lkup_Picture"), 1);
  auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid()->Editor());
  ASSERT_TRUE(editor && editor->isVisible());
  ASSERT_TRUE(editor->IsPictureLookupFound()) << "the editor shows the type's picture";
  EXPECT_EQ(editor->text().toStdString(), "");
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  // An entry of the editor's own menu, opened by a right click on it.
  const auto menuEntry = [editor](const QString& text) {
    qvtest::UserClick(editor, {}, {}, Qt::RightButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
                                qvtest::kWaitCeilingMs));
    for (QAction* a : menu->actions())
      if (a->text().section(u'\t', 0, 0) == text) {
        if (a->isEnabled()) qvtest::UserClick(menu, menu->actionGeometry(a).center());
        else menu->close();
        QApplication::processEvents();
        return;
      }
    menu->close();
    FAIL() << "no entry " << text.toStdString();
  };
  ASSERT_NO_FATAL_FAILURE(menuEntry(QLineEdit::tr("Select All")));
  ASSERT_NO_FATAL_FAILURE(menuEntry(QLineEdit::tr("&Copy")));
  EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(QLatin1String("PNG")))
      << QGuiApplication::clipboard()->text().left(8).toStdString();
  QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(IndoorStepTest, LoadsAreTypedInWatts) {
  enter(1, 1);
  EXPECT_EQ(Form_Selection->Caption(), QStringLiteral("SELECTION : BY LOAD"));
  EXPECT_TRUE(columnVisible("IS_HEAT_LOAD"));
  EXPECT_TRUE(columnVisible("IS_TOTAL_COOLING_LOAD"));
  EXPECT_FALSE(columnVisible("IS_SENSIBLE_COOLING_LOAD"));
  EXPECT_FALSE(columnVisible("lkup_IU_Reference"));
  ASSERT_TRUE(goToRoomLine(0));
  const int line = lines()->FieldByName("IS_ID")->AsInteger();
  struct Case {
    const char* typed;
    QVariant stored;
  // Less than a watt but not none is refused: the line keeps its earlier load.
  } cases[] = {{"1500", 1.5}, {"1499.6", 1.499}, {"0.4", 1.499}, {"2750", 2.75}, {"0", QVariant()}};
  for (const Case& c : cases) {
    ASSERT_TRUE(lines()->Locate("IS_ID", line));
    typeInto("IS_HEAT_LOAD", QString::fromLatin1(c.typed));
    const QVariant stored = lines()->FieldByName("IS_HEAT_LOAD")->Value();
    EXPECT_EQ(stored.isValid() && !stored.isNull(), c.stored.isValid()) << c.typed;
    if (c.stored.isValid()) { EXPECT_NEAR(stored.toDouble(), c.stored.toDouble(), 1e-9) << c.typed; }
  }
  ASSERT_TRUE(lines()->Locate("IS_ID", line));
  typeInto("IS_HEAT_LOAD", "1500");
  EXPECT_EQ(lines()->FieldByName("IS_HEAT_LOAD")->DisplayText(), "1500");
  // A total cooling load clears the sensible one.
  lines()->Edit();
  lines()->FieldByName("IS_SENSIBLE_COOLING_LOAD")->SetAsFloat(1.0);
  lines()->Post();
  typeInto("IS_TOTAL_COOLING_LOAD", "3000");
  EXPECT_TRUE(lines()->FieldByName("IS_SENSIBLE_COOLING_LOAD")->IsNull());
  EXPECT_DOUBLE_EQ(lines()->FieldByName("IS_TOTAL_COOLING_LOAD")->AsFloat(), 3.0);
  if (IsEditMode(lines()->State())) lines()->Post();
  EXPECT_NEAR(committed(QStringLiteral("SELECT IS_TOTAL_COOLING_LOAD FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %1").arg(line)).toDouble(), 3.0, 1e-9);
  EXPECT_NEAR(committed(QStringLiteral("SELECT IS_HEAT_LOAD FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %1").arg(line)).toDouble(), 1.5, 1e-9);
  Form_Draw->grab().save(grabDir() + "/indoor-by-load.png");
}

TEST_F(IndoorStepTest, SensibleOnlyShowsTheSensibleCoolingColumn) {
  storeSelection(1, 1 | 16);
  qvtest::AppDbTest::Exec(user(), {"UPDATE SELECTION SET SE_USE_SENSIBLE_CF = '1'"});
  openTypePage();
  next();
  ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Selection.data());
  EXPECT_TRUE(columnVisible("IS_SENSIBLE_COOLING_LOAD"));
  EXPECT_FALSE(columnVisible("IS_TOTAL_COOLING_LOAD"));
  EXPECT_EQ(Form_Selection->Caption(), QStringLiteral("SELECTION")) << "two product lines: the caption alone";
}

TEST_F(IndoorStepTest, NextAndPreviousWalkTheChosenProductLines) {
  // The loop's neighbours for several choices.
  struct Case {
    int chosen, from, next, previous;
  } cases[] = {
      {1 | 1024, 1, 1024, 0},  {1 | 1024, 1024, 0, 1},   {16 | 8, 16, 8, 0},     {16 | 8, 8, 0, 16},
      {4 | 32, 32, 0, 4},      {4 | 128 | 2, 128, 2, 4}, {2047, 64, 256, 32},    {512 | 1, 512, 0, 1},
  };
  enter(2, 1);
  for (const Case& c : cases) {
    Form_Selection->ChosenBits = c.chosen;
    EXPECT_EQ(Form_Selection->NeighbourLine(c.from, 1), c.next) << c.chosen << " from " << c.from;
    EXPECT_EQ(Form_Selection->NeighbourLine(c.from, -1), c.previous) << c.chosen << " from " << c.from;
  }
}

TEST_F(IndoorStepTest, TheTipWindowNamesTheLineAndClosesByItself) {
  enter(2, 1);
  ASSERT_TRUE(waitFor([] { return Form_TC_Info && Form_TC_Info->isVisible(); }));
  EXPECT_EQ(Form_TC_Info->Label_TC_Info->text(), "Use right click to open a menu to manage data in the grid.");
  Form_TC_Info->grab().save(grabDir() + "/indoor-tip.png");
  EXPECT_TRUE(waitFor([] { return !Form_TC_Info; }, 5600)) << "closed 5 s after it showed";
  // A click closes the next one.
  Form_Selection->SwitchTechnology(1);
  ASSERT_TRUE(waitFor([] { return Form_TC_Info && Form_TC_Info->isVisible(); }));
  QTest::mouseClick(Form_TC_Info, Qt::LeftButton);
  EXPECT_TRUE(waitFor([] { return !Form_TC_Info; }, 500));
}

TEST_F(IndoorStepTest, TheContextMenuFollowsTheLine) {
  enter(2, 1);
  Form_Selection->PopupMenu_GridPopup();
  EXPECT_TRUE(Form_Selection->pm_Add_Room->isVisible());
  EXPECT_TRUE(Form_Selection->pm_Delete_Line->isVisible());
  EXPECT_FALSE(Form_Selection->pm_Combination_Selection->isVisible());
  EXPECT_FALSE(Form_Selection->pm_Load_Calculation->isVisible()) << "by reference";
  EXPECT_TRUE(Form_Selection->pm_Extra) << "Tessaly lines offer their migration";
}

}  // namespace

namespace {

// Types into the current line's cell as the keyboard does, through the window: the cell's editor
// opened, its text replaced, then Enter.
void UserTypeIntoCell(TAA_DBGrid* g, const QString& field, const QString& text) {
  g->HideEditor();
  for (int i = 0; i < g->Columns().Count(); ++i)
    if (g->Columns()[i]->FieldName() == field) g->SetSelectedIndex(i);
  g->setFocus();
  QApplication::processEvents();
  // Typed over the cell: the first key replaces its text.
  qvtest::UserType(g, text);
  qvtest::UserWindowKey(g, Qt::Key_Return);
  QApplication::processEvents();
}

// A unit count past the most units an outdoor unit of the catalogue takes (a mistyped 4500) is
// refused at once, in the user's language: no line is made, the room keeps its count. The most
// itself is taken.
TEST_F(IndoorStepTest, AUnitCountNoOutdoorUnitTakesIsRefusedInTheUsersLanguage) {
  auto& lang = i18n::LangManager();
  lang.ScanForLangFiles(QStringLiteral(QV_LANGUAGE_DIR));
  const auto english = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  enter(2, 1);
  ASSERT_TRUE(goToRoomLine(0));
  const int room = lines()->FieldByName("RO_ID")->AsInteger();
  const int most = Manager->MaxIndoorUnits;
  ASSERT_EQ(most, 64) << "the catalogue's largest outdoor unit";
  const struct {
    quint32 id;
    const char* said;
  } cases[] = {{i18n::DefaultLanguageID, "A room takes 1 to 64 indoor units: no outdoor unit takes more."},
               {1036, "Une pièce reçoit de 1 à 64 unités intérieures : aucune unité extérieure n'en accepte davantage."},
               {1031, "Ein Raum erhält 1 bis 64 Innengeräte: Kein Außengerät versorgt mehr."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    dialogs.clear();
    ASSERT_TRUE(lines()->Locate("RO_ID", room));
    UserTypeIntoCell(grid(), "RO_NUMBER_OF_IU", "4500");
    EXPECT_EQ(dialogs, QStringList{QString::fromUtf8(c.said)});
    EXPECT_EQ(storedLines(room), 1);
    EXPECT_EQ(visibleLines(), 1);
    EXPECT_EQ(lines()->FieldByName("RO_NUMBER_OF_IU")->AsInteger(), 1);
    EXPECT_EQ(committed(QStringLiteral("SELECT RO_NUMBER_OF_IU FROM ROOM WHERE RO_ID = %1").arg(room)).toInt(), 1);
  }
  dialogs.clear();
  ASSERT_TRUE(lines()->Locate("RO_ID", room));
  UserTypeIntoCell(grid(), "RO_NUMBER_OF_IU", QString::number(most));
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();
  EXPECT_EQ(storedLines(room), most);
  EXPECT_EQ(committed(QStringLiteral("SELECT RO_NUMBER_OF_IU FROM ROOM WHERE RO_ID = %1").arg(room)).toInt(), most);
}

// The same count typed as a user types it, with the program's own error dialog in place: a click
// on the cell, the keys, Return. The room's message is the only one said, in the user's
// language; no error of the data comes before it, and the line takes a good count at once after.
TEST_F(IndoorStepTest, AUnitCountPastTheMostTypedInTheCellSaysOnlyWhy) {
  const sys::TErrorBoundary previous = sys::SetErrorBoundary(&ShowException);
  const auto boundary = qScopeGuard([previous] { sys::SetErrorBoundary(previous); });
  auto& lang = i18n::LangManager();
  lang.ScanForLangFiles(QStringLiteral(QV_LANGUAGE_DIR));
  const auto english = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  enter(2, 1);
  ASSERT_TRUE(goToRoomLine(0));
  const int room = lines()->FieldByName("RO_ID")->AsInteger();
  const struct {
    quint32 id;
    const char* said;
  } cases[] = {{i18n::DefaultLanguageID, "A room takes 1 to 64 indoor units: no outdoor unit takes more."},
               {1036, "Une pièce reçoit de 1 à 64 unités intérieures : aucune unité extérieure n'en accepte davantage."},
               {1031, "Ein Raum erhält 1 bis 64 Innengeräte: Kein Außengerät versorgt mehr."}};
  // The message dialog takes the keyboard as the window manager gives it to a new window: the
  // grid loses it while the count is being written.
  answerer.Default = [](TMessageForm& dialog) {
    QApplication::setActiveWindow(&dialog);
    dialog.activateWindow();
    dialog.setFocus();
    QApplication::processEvents();
    dialog.done(mrOk);
  };
  const auto typeCount = [this](const QString& count) {
    TAA_DBGrid* g = grid();
    // The cell reached with the keys: Home, then Right until the count's column.
    qvtest::UserWindowKey(g, Qt::Key_Home, {}, g);
    for (int i = 0; i < g->Columns().Count() && g->GetSelectedField() &&
                    g->GetSelectedField()->FieldName() != QLatin1String("RO_NUMBER_OF_IU");
         ++i)
      qvtest::UserWindowKey(g, Qt::Key_Right, {}, g);
    ASSERT_EQ(g->GetSelectedField() ? g->GetSelectedField()->FieldName() : QString(), "RO_NUMBER_OF_IU");
    // F2 opens the cell's editor with its text; Backspace takes the text away.
    qvtest::UserWindowKey(g, Qt::Key_F2);
    QApplication::processEvents();
    for (int i = 0; i < 24; ++i) qvtest::UserWindowKey(g, Qt::Key_Backspace);
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : g;
    qvtest::UserType(focus, count);
    qvtest::UserWindowKey(QApplication::focusWidget() ? QApplication::focusWidget() : g, Qt::Key_Return);
    QApplication::processEvents();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    dialogs.clear();
    ASSERT_TRUE(lines()->Locate("RO_ID", room));
    typeCount(QStringLiteral("4500"));
    EXPECT_EQ(dialogs, QStringList{QString::fromUtf8(c.said)});
    EXPECT_EQ(storedLines(room), 1);
    EXPECT_EQ(lines()->FieldByName("RO_NUMBER_OF_IU")->AsInteger(), 1);
    EXPECT_EQ(committed(QStringLiteral("SELECT RO_NUMBER_OF_IU FROM ROOM WHERE RO_ID = %1").arg(room)).toInt(), 1);
  }
  dialogs.clear();
  ASSERT_TRUE(lines()->Locate("RO_ID", room));
  typeCount(QStringLiteral("2"));
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();
  EXPECT_EQ(storedLines(room), 2);
}

// Making a room's lines shows its progress in the window, and SIGTERM meanwhile stops it with the
// room as it was stored: no line of the new count, the old count, the window closing at the
// system's request.
TEST_F(IndoorStepTest, SigtermWhileARoomsLinesAreMadeLeavesTheRoomAsItWas) {
  enter(2, 1);
  ASSERT_TRUE(goToRoomLine(0));
  const int room = lines()->FieldByName("RO_ID")->AsInteger();
  sys::TShutdownWatcher watcher;
  ASSERT_TRUE(watcher.IsActive());
  bool closed = false;
  QObject::connect(&watcher, &sys::TShutdownWatcher::closeRequested, Form_Draw, [&closed] {
    closed = Form_Draw->CloseAtSystemRequest();
  });
  // The panel exists before the work (made once per window) so that its bar can be watched.
  WindowProgress().Begin(Form_Draw, QString(), 0);
  WindowProgress().End();
  TProgressPanel* panel = WindowProgress().Panel();
  ASSERT_NE(panel, nullptr);
  constexpr int kSignalAt = 5;
  int highest = -1;
  QString said;
  QObject::connect(panel->ProgressBar_Work, &QProgressBar::valueChanged, panel, [&](int value) {
    said = panel->Label_Progress->text();
    highest = std::max(highest, value);
    if (value == kSignalAt) ::kill(::getpid(), SIGTERM);
  });
  UserTypeIntoCell(grid(), "RO_NUMBER_OF_IU", "40");
  EXPECT_EQ(said, QString::fromUtf8("Adding the room's indoor units\u2026"));
  EXPECT_GE(highest, kSignalAt);
  EXPECT_LE(highest, kSignalAt + 1);
  EXPECT_EQ(storedLines(room), 1);
  EXPECT_EQ(committed(QStringLiteral("SELECT RO_NUMBER_OF_IU FROM ROOM WHERE RO_ID = %1").arg(room)).toInt(), 1);
  EXPECT_EQ(visibleLines(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, qvtest::kWaitCeilingMs));
  EXPECT_TRUE(watcher.Ending());
}

}  // namespace
