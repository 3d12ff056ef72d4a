// The road a new user walks, on the real main window with real clicks and keys: first run, a new
// project, the type of selection, six units by load in three rooms. At each step it checks what
// the user sees: the page's title, its grid holding the project's rows and NEXT leading on.
// QV_ROAD_SHOTS names a folder for a screenshot of every step.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/grids/AA_GridEditors.h"
#include "Comp/AA_DBControls/AA_DBGridEdit.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/pages/uForm_Project.h"
#include "app/pages/uProjectPages.h"
#include "selection/uDataModule_Selection.h"
#include "platform/data/TMemTable.h"
#include "selection_ui/uForm_Selection.h"
#include "selection_ui/uForm_Selection_Type.h"
#include "selection_ui/uSelectionPages.h"
#include "tests/road/RoadFixture.h"
#include "tests/support/GridClicks.h"

namespace {

class Road : public qvtest::RoadFixture {
 protected:
  // A left click in the middle of a widget; check boxes and radio buttons on their mark.
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString() << " is not shown";
    const bool mark = w->inherits("QAbstractButton") && !w->inherits("TAA_ButtonEx");
    QTest::mouseClick(w, Qt::LeftButton, {}, mark ? QPoint(8, w->height() / 2) : w->rect().center());
    QTest::qWait(20);
  }
  // Replaces the field's text, as the user selects it and types over it.
  static void type(QWidget* edit, const QString& text) {
    ASSERT_TRUE(edit);
    click(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::qWait(10);
  }
  // Opens a lookup list and takes its first entry, as the user does with the keyboard.
  static void choose(QWidget* lookup) {
    click(lookup);
    QTest::keyClick(lookup, Qt::Key_Down);
    QTest::qWait(20);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : lookup, Qt::Key_Return);
    QTest::qWait(20);
  }
  // NEXT, as the user presses it; then the step's entry messages have their turn.
  void next() {
    click(Form_Draw->AA_Button_Next);
    QTest::qWait(200);
  }
  // What the user sees of the step: its title in the main window's header, NEXT shown.
  void arrivedAt(TForm_Main* page, const char* step) {
    ++stepNumber;
    SCOPED_TRACE(step);
    // A dialog closed on the way gives the activation back to the main window, as a window manager does.
    if (QApplication::activeWindow() != Form_Draw) {
      QApplication::setActiveWindow(Form_Draw);
      Form_Draw->activateWindow();
      QTest::qWaitForWindowActive(Form_Draw, 1000);
    }
    ASSERT_EQ(Form_Draw->CurrentPage.data(), page)
        << "at " << (Form_Draw->CurrentPage ? Form_Draw->CurrentPage->metaObject()->className() : "no page")
        << "; messages: " << answerer.Texts.join(" | ").toStdString();
    EXPECT_EQ(Form_Draw->Label_Header_Title->text(), page->DisplayCaption);
    EXPECT_FALSE(page->DisplayCaption.isEmpty());
    EXPECT_TRUE(Form_Draw->Label_Header_Title->isVisible() || page->SkinStyle <= 4);
    if (const QString shots = qEnvironmentVariable("QV_ROAD_SHOTS"); !shots.isEmpty()) {
      QApplication::processEvents();
      QScreen* screen = Form_Draw->screen();
      const QPixmap shot = screen ? screen->grabWindow(Form_Draw->winId()) : QPixmap();
      (shot.isNull() ? Form_Draw->grab() : shot)
          .save(QStringLiteral("%1/road-%2-%3.png").arg(shots).arg(stepNumber, 2, 10, QLatin1Char('0')).arg(QString::fromLatin1(step)));
    }
  }
  // A click on the line's cell, then the text typed into its editor and Enter.
  static void typeIntoCell(TAA_DBGrid* grid, int recNo, const char* field, const QString& text) {
    qvtest::ClickGridCell(grid, QString::fromLatin1(field), recNo);
    QTest::qWait(20);
    grid->ShowEditor();
    QWidget* target = grid;
    if (QLineEdit* editor = grid->Editor(); editor && editor->isVisible()) {
      editor->selectAll();
      target = editor;
    }
    QTest::keyClicks(target, text);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Return);
    QTest::qWait(20);
  }
  // Waits, as a user waits, until the grid takes input again (it refuses it while a change is
  // being applied).
  static void waitForGrid(TAA_DBGrid* grid) {
    EXPECT_TRUE(QTest::qWaitFor([grid] { return !grid->IsInputLocked(); }, 2000)) << "the grid stays locked";
  }
  // A click on the line's cell, its list opened (the click opens it) and the first entry taken
  // by keys.
  static void chooseInCell(TAA_DBGrid* grid, int recNo, const char* field) {
    waitForGrid(grid);
    qvtest::ClickGridCell(grid, QString::fromLatin1(field), recNo);
    QTest::qWait(20);
    auto* editor = qobject_cast<TDBGridInplaceEdit*>(grid->Editor());
    ASSERT_TRUE(editor && editor->isVisible()) << field;
    EXPECT_EQ(grid->CurrentColumn()->FieldName(), field);
    if (!editor->ListVisible()) QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(editor->ListVisible()) << field;
    QTest::keyClick(editor, Qt::Key_Down);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(20);
  }
  static bool nextLeadsOn() { return Form_Draw->AA_Button_Next->isVisible() && Form_Draw->AA_Button_Next->isEnabled(); }
  template <class T = QWidget>
  static T* control(const char* name) {
    return Form_Draw->findChild<T*>(QString::fromLatin1(name));
  }
  int stepNumber = 0;
};

TEST_F(Road, ANewUserWalksFromTheFirstRunToTheIndoorUnits) {
  ASSERT_TRUE(StartApplication({}));
  Form_Draw->show();
  Form_Draw->activateWindow();
  QTest::qWaitForWindowActive(Form_Draw, 2000);

  // First run: the firm and its user.
  arrivedAt(Form_First_Run, "first-run");
  type(control("AA_DBEdit_Company"), "Cool Air");
  type(control("AA_DBEdit_Address"), "1 Main Street");
  type(control("AA_DBEdit_Postal_Code"), "75001");
  type(control("AA_DBEdit_City"), "Paris");
  choose(control("AA_DBLookupComboBox_Country"));
  type(control("AA_DBEdit_Name"), "Martin");
  choose(control("AA_DBLookupComboBox_TypeOfUser"));
  EXPECT_TRUE(nextLeadsOn());
  next();

  // Welcome: a new project.
  arrivedAt(Form_Welcome, "welcome");
  click(Form_Welcome->AA_Button_New_Project);
  arrivedAt(Form_Project, "project");
  type(Form_Project->AA_DBEdit_Project_Name, "Tower A");
  EXPECT_EQ(Form_Project->AA_DBEdit_Project_Name->text(), "Tower A");
  next();

  // Type of selection: by load, one product line.
  arrivedAt(Form_Selection_Type, "selection-type");
  click(Form_Selection_Type->AA_CheckBox_TessalySelection);
  click(Form_Selection_Type->AA_RadioButton_By_Load);
  EXPECT_TRUE(Form_Selection_Type->AA_RadioButton_By_Load->isChecked());
  EXPECT_TRUE(Form_Selection_Type->AA_CheckBox_TessalySelection->isChecked());
  next();

  arrivedAt(Form_Selection, "indoor-units");
  TAA_DBGrid* grid = Form_Selection->AA_DBGrid_IU_Selection;
  TMemTable* lines = DataModule_Selection->MemT_Selection;
  EXPECT_EQ(lines->RecordCount(), 1) << "a new selection starts with one room";
  // Three rooms (Ctrl+N adds one), two units in each.
  for (int room = 0; room < 3; ++room) {
    if (room > 0) {
      grid->setFocus();
      QTest::keyClick(grid, Qt::Key_N, Qt::ControlModifier);
      QTest::qWait(20);
    }
    typeIntoCell(grid, lines->RecNo(), "RO_NUMBER_OF_IU", "2");
  }
  EXPECT_EQ(lines->RecordCount(), 6) << answerer.Texts.join(" | ").toStdString();
  // Each unit's loads, typed in watts.
  for (int recNo = 1; recNo <= 6; ++recNo) {
    typeIntoCell(grid, recNo, "IS_TOTAL_COOLING_LOAD", "3000");
    typeIntoCell(grid, recNo, "IS_HEAT_LOAD", "3500");
  }
  int loaded = 0;
  for (lines->First(); !lines->Eof(); lines->Next())
    if (lines->FieldByName("IS_TOTAL_COOLING_LOAD")->AsFloat() == 3.0 && lines->FieldByName("IS_HEAT_LOAD")->AsFloat() == 3.5)
      ++loaded;
  EXPECT_EQ(loaded, 6);
  arrivedAt(Form_Selection, "indoor-units-loads");
  // The project's name and revision in the caption. (On the type-of-selection step, just after
  // the project page, the caption is still empty.)
  EXPECT_EQ(Form_Draw->Label_Top_Left->text(), "TOWER A - REVISION 1");
  // Each unit's type and range, chosen from the cells' lists by keys.
  for (int recNo = 1; recNo <= 6; ++recNo) {
    SCOPED_TRACE(recNo);
    chooseInCell(grid, recNo, "lkup_Picture");
    EXPECT_FALSE(lines->FieldByName("IS_IU_TYPE")->AsString().isEmpty());
    chooseInCell(grid, recNo, "lkup_Range_Load");
    EXPECT_FALSE(lines->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString().isEmpty());
  }
}

}  // namespace
