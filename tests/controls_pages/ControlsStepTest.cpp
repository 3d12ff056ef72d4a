// The controls step in the main window over the catalogue: entered for grouping 1, its lines
// edited through the grid with real keys, the upper panel's picker chosen with the mouse, and
// the page left by NEXT, PREVIOUS and NEXT GROUPING.
#include <QApplication>
#include <QClipboard>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_DBControls/AA_DBGridEdit.h"
#include "Comp/grids/AA_GridEditors.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "tests/support/PlaceholderPage.h"
#include "app/uDataModule_Project.h"
#include "app/uSections.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uMessage_Manager.h"
#include "app/ui/uSkinManager.h"
#include "controls/core/uControlRules.h"
#include "controls/ui/uForm_Selection_Regulation_2.h"
#include "controls/ui/uForm_Selection_Select_CSS.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/uDrawingObject.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TMemTable.h"
#include "platform/i18n/LangManager.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "tests/drawings_electrical/GraphicObjectChecks.h"
#include "tests/selection_pages3/PagesFixture.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/GridClicks.h"
#include "tests/support/ModalWatch.h"
#include "tests/support/UserGestures.h"

// The page NEXT leads to outside the stand-alone edition, standing in for the piping menu.
QV_PLACEHOLDER_PAGE(TForm_Test_Piping_Menu, Form_Test_Piping_Menu, 7, 0)
const TPageClass TForm_Test_Piping_Menu::Class =
    PageClassOf<TForm_Test_Piping_Menu>("TForm_Test_Piping_Menu", 3, 13, 0, true, "Title_Drawing_Menu");
QPointer<TForm_Test_Piping_Menu> Form_Test_Piping_Menu;

namespace qvtest {
namespace {

PageLine line(const char* unit) { return PageLine{"VRF2PKVL", "QJX", unit, 2, {}, {}, {}}; }

class ControlsStepTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    if (HasFatalFailure()) return;
    static bool registered = false;
    if (!registered) {
      registered = true;
      RegisterStep(TForm_Test_Piping_Menu::Class);
    }
    savedForeground = MessageManager()->IsForeground;
    MessageManager()->IsForeground = [] { return true; };
  }
  void TearDown() override {
    MessageManager()->Clear(true);
    MessageManager()->IsForeground = savedForeground;
    delete Form_Test_Piping_Menu.data();
    delete Form_Selection_Select_CSS.data();
    DataModule_Project = nullptr;
    project.reset();
    PagesTest::TearDown();
  }
  // Two lines of grouping 1 in one room, then the project module on revision 1, then the page
  // entered forward with its parameters.
  void Enter(const QVariantList& params, const QStringList& groupAssignments = {"GR_CALCULATED = 1"},
             const std::vector<PageLine>& lines = {line("QJX-2.0KVL3"), line("QJX-2.0KVL3")}) {
    Load(lines, groupAssignments);
    Exec(userPath, QStringList{"UPDATE REVISION SET RE_DATE = '2026-01-05' WHERE RE_ID = 1"} + revisionChanges);
    project = std::make_unique<TDataModule_Project>(nullptr, false);
    DataModule_Project = project.get();
    project->OpenProject(1);
    ASSERT_TRUE(project->IBQuery_Revision->Locate("RE_ID", 1));
    ASSERT_TRUE(sel->IBQ_Groups->Active() || (sel->IBQ_Groups->Open(), true));
    Form_Test_Piping_Menu = TForm_Ancestor::CreateWithParams<TForm_Test_Piping_Menu>(qApp, nullptr);
    Page()->Params = params;
    Show(Page());
    ASSERT_TRUE(Settle());
  }
  TForm_Selection_Regulation_2* Page() const { return Form_Selection_Regulation_2; }
  TAA_DBGrid* Grid() const { return Page()->AA_DBGrid_Regulation; }
  TMemTable* Lines() const { return sel->MemT_Selection; }
  // What the user transaction holds for a line (work not committed yet included).
  QVariant Stored(int lineId, const char* column) const {
    TDataSet* rows = sel->IBQ_IU_Selection;
    return rows->Lookup("IS_ID", lineId, QString::fromLatin1(column));
  }
  QVariant Saved(const QString& sql) const { return Committed(userPath, sql); }
  static void ClickWidget(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  void Click(QWidget* w) {
    ClickWidget(w);
    ASSERT_TRUE(Settle());
  }
  // Types into the cell of the line's column, then Enter, as the user does.
  void TypeInto(int lineId, const char* field, const QString& text) {
    ASSERT_TRUE(Lines()->Locate("IS_ID", lineId));
    TAA_DBGrid* g = Grid();
    g->SetSelectedIndex(ColumnByFieldName(g, QString::fromLatin1(field))->Index());
    g->setFocus();
    g->ShowEditor();
    QApplication::processEvents();
    QWidget* target = g;
    if (QLineEdit* editor = g->Editor(); editor && editor->isVisible()) {
      editor->setFocus();
      editor->selectAll();
      target = editor;
    }
    QTest::keyClicks(target, text);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : g, Qt::Key_Return);
    ASSERT_TRUE(Settle());
  }
  // The USE CCS value reaches the grouping on a later turn of the event loop.
  void WaitPosted() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return Lines()->State() == dsBrowse && !Page()->Timer_PostCCS.isActive(); }, kWaitCeilingMs));
    ASSERT_TRUE(Settle());
  }

  std::unique_ptr<TDataModule_Project> project;
  std::function<bool()> savedForeground;
  // Statements on the revision row before the modules read it.
  QStringList revisionChanges;
};

TEST_F(ControlsStepTest, EnteringShowsTheGroupingsLinesInTheGridBelowTheUpperPanel) {
  Enter({2});
  ASSERT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Page()));
  EXPECT_EQ(Grid()->GetDataSource()->DataSet(), Lines());
  EXPECT_EQ(Lines()->RecordCount(), 2);
  EXPECT_EQ(Page()->Mode, 2);
  // The columns in their order, the hidden ones hidden, the first three read-only.
  const struct {
    const char* field;
    int width;
  } columns[] = {{"RO_SHORT_NAME", 68},       {"lkup_Picture", 57},        {"lkup_IU_Reference", 114},
                 {"IS_IU_CORR_HEATING_CAPACITY", 0}, {"IS_IU_CORR_COOLING_CAPACITY", 0}, {"lkup_Picture_RCS", 51},
                 {"IS_RCS_GROUP", 28},        {"IS_SS_CODE", 28},          {"lkup_IU_Gateway", 50},
                 {"lkup_Picture_Timer", 40},  {"lkup_Picture_Remote_Sensor", 45}, {"lkup_Picture_Dravolenti_Kit", 35},
                 {"lkup_Panel", 65},          {"lkup_IR_Receiver", 60},    {"lkup_QTB4R", 65},
                 {"lkup_VOR_Exchanger", 0},   {"lkup_VOR_Attenuator", 80}, {"lkup_EEV", 65},
                 {"lkup_Dry_Contact", 70},    {"lkup_Motion_Sensor", 60}};
  ASSERT_EQ(Grid()->Columns().Count(), int(std::size(columns)));
  for (int i = 0; i < int(std::size(columns)); ++i) {
    SCOPED_TRACE(columns[i].field);
    TColumn* c = Grid()->Columns()[i];
    EXPECT_EQ(c->FieldName(), columns[i].field);
    EXPECT_EQ(c->GetVisible(), columns[i].width > 0);
    if (columns[i].width > 0) { EXPECT_EQ(c->Width(), columns[i].width); }
    EXPECT_EQ(c->ReadOnly(), i < 5 || columns[i].field == QLatin1String("IS_SS_CODE")) << "USE CCS without a CCS";
  }
  EXPECT_EQ(Grid()->GetSelectedIndex(), 6) << "the group column is current";
  // Nothing chosen for the revision: the panel says so and offers the change buttons.
  EXPECT_TRUE(Page()->Label_No_CCS->isVisible());
  EXPECT_FALSE(Page()->Label_CCS_Code->isVisible());
  EXPECT_TRUE(Page()->Label_No_CCS_Gateway->isVisible());
  EXPECT_TRUE(Page()->Label_No_GavitSMS->isVisible());
  EXPECT_TRUE(Page()->AA_ButtonEx_Change_CCS->isVisible());
  EXPECT_FALSE(Page()->AA_ButtonEx_Delete_CCS->isVisible());
  EXPECT_FALSE(Page()->Label_CCS_Timer->isVisible());
  EXPECT_FALSE(Page()->Label_Nb_CSS_R->isVisible());
  // Placement: NEXT GROUPING just left of PREVIOUS on NEXT's line; nothing on the section
  // buttons; the grid between the panel and the buttons, inside the window.
  EXPECT_EQ(Page()->AA_Button_Next_Grouping->y(), draw->AA_Button_Next->y());
  EXPECT_EQ(Page()->AA_Button_Next_Grouping->geometry().right() + 1, draw->AA_Button_Previous->x());
  for (QWidget* w : {static_cast<QWidget*>(Grid()), static_cast<QWidget*>(Page()->Label_CCS),
                     static_cast<QWidget*>(Page()->Label_No_CCS), static_cast<QWidget*>(Page()->AA_ButtonEx_Legend),
                 static_cast<QWidget*>(Page()->AA_ButtonEx_Change_Screen_CCS)}) {
    const QRect place(w->mapTo(draw, QPoint(0, 0)), w->size());
    EXPECT_TRUE(draw->rect().contains(place)) << w->objectName().toStdString();
    for (TAA_ButtonEx* button : draw->SectionButtons())
      EXPECT_FALSE(place.intersects(button->geometry())) << w->objectName().toStdString() << " on "
                                                          << button->objectName().toStdString();
  }
  EXPECT_LT(Grid()->geometry().bottom(), draw->AA_Button_Next->y());
  EXPECT_GT(Grid()->y(), Page()->Label_No_CCS_Gateway->geometry().bottom());
  Picture("controls_step.png");
}

TEST_F(ControlsStepTest, DefaultsOfTheParametersAreAppliedOnceAndStored) {
  Enter({1, "KBR-8", "", "", "", "", ""});
  EXPECT_EQ(Page()->GetParam0().toInt(), 0) << "consumed";
  // One room: the first line carries the controller, both share its group.
  EXPECT_EQ(Stored(11, "IS_RC_CODE").toString(), "KBR-8");
  EXPECT_EQ(Stored(11, "IS_RCS_GROUP").toInt(), 0);
  EXPECT_TRUE(Stored(12, "IS_RC_CODE").isNull());
  EXPECT_EQ(Stored(12, "IS_RCS_GROUP").toInt(), 0);
  EXPECT_TRUE(Saved("SELECT IS_RC_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11").isNull())
      << "committed only when the page is left";

  // The second line gets a group of its own through the grid: the rules give it a controller.
  TypeInto(12, "IS_RCS_GROUP", "5");
  EXPECT_EQ(Stored(12, "IS_RCS_GROUP").toInt(), 5);
  EXPECT_FALSE(Stored(12, "IS_RC_CODE").toString().isEmpty());

  // Leaving commits; coming back does not apply the defaults again.
  ASSERT_TRUE(draw->ShowPage(Factors(), nullptr, false));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Saved("SELECT IS_RCS_GROUP FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12").toInt(), 5);
  EXPECT_EQ(Saved("SELECT IS_RC_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11").toString(), "KBR-8");
  ASSERT_TRUE(draw->ShowPage(Page(), nullptr, false));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Page()->Mode, 0);
  ASSERT_TRUE(Lines()->Locate("IS_ID", 12));
  EXPECT_EQ(Lines()->FieldByName("IS_RCS_GROUP")->AsInteger(), 5);
  Picture("controls_step_defaults.png");
}

// A user clicks a line's group cell, types a number over it and presses Enter, again and again,
// on one line and from line to line: every click and type takes its keys and is stored.
TEST_F(ControlsStepTest, EachClickAndTypeInTheGroupCellIsStored) {
  Enter({2});
  struct Step {
    int line;
    const char* typed;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {{"one line", {{12, "7"}, {12, "0"}, {12, "3"}, {12, "5"}, {12, "0"}}},
               {"two lines", {{11, "7"}, {12, "3"}, {11, "5"}, {12, "0"}, {11, "2"}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(QString("line %1, typed %2").arg(step.line).arg(step.typed).toStdString());
      // The lines stand in the grid in the order of their ids, from its first row.
      UserClick(Grid()->viewport(), GridCellPoint(Grid(), "IS_RCS_GROUP", step.line - 10));
      UserType(Grid(), step.typed);
      UserWindowKey(Grid(), Qt::Key_Return);
      ASSERT_TRUE(Settle());
      EXPECT_EQ(Lines()->FieldByName("IS_ID")->AsInteger(), step.line);
      EXPECT_EQ(Stored(step.line, "IS_RCS_GROUP").toInt(), QString(step.typed).toInt());
    }
  }
  ASSERT_TRUE(draw->ShowPage(Factors(), nullptr, false));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Saved("SELECT IS_RCS_GROUP FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11").toInt(), 2);
  EXPECT_EQ(Saved("SELECT IS_RCS_GROUP FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12").toInt(), 0);
}

// Three cassettes: the rules give each its standard panel; a group with a wired controller of its
// own, typed on each line in turn, keeps every line's panel.
TEST_F(ControlsStepTest, PanelsStayWhenEachLineGetsItsOwnController) {
  Enter({2}, {"GR_CALCULATED = 1"}, {line("QJX-2.0KVL3"), line("QJX-2.0KVL3"), line("QJX-2.5KVL3")});
  for (int id : {11, 12, 13}) {
    SCOPED_TRACE(id);
    TypeInto(id, "IS_RCS_GROUP", QString::number(id - 10));
    EXPECT_FALSE(Stored(id, "IS_RC_CODE").toString().isEmpty());
    for (int other : {11, 12, 13}) EXPECT_EQ(Stored(other, "IS_IR_CODE_PANEL").toString(), "PNL-QJX") << other;
  }
  ASSERT_TRUE(draw->ShowPage(Factors(), nullptr, false));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Saved("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE IS_IR_CODE_PANEL = 'PNL-QJX'").toInt(), 3);
}

// Every unit of the catalogue's first line that takes a standard panel (a cassette's face),
// found from the catalogue: given a group of its own by a new number typed into its group cell,
// the line gets the first controller its list offers and keeps its panel, wired or wireless.
TEST_F(ControlsStepTest, EveryCassetteGivenAGroupOfItsOwnKeepsItsPanel) {
  const QList<QVariantList> units = ReadRows(
      refPath,
      "SELECT U.IU_CODE, U.IT_CODE, P.IR_CODE FROM INDOOR_UNIT U "
      "JOIN IU_TC T ON T.IU_CODE = U.IU_CODE AND T.TC_CODE = 'VRF2PKVL' "
      "JOIN IU_IR A ON A.IU_CODE = U.IU_CODE "
      "JOIN INFRARED_RECEIVER_TYPE P ON P.IR_CODE = A.IR_CODE AND P.IR_TYPE = 1 AND P.IR_OPTIONAL = 0 "
      "AND P.IR_REF_STATE = 0 WHERE U.IU_REF_STATE = 0 ORDER BY U.IU_CODE");
  ASSERT_GE(units.size(), 2);
  std::vector<PageLine> lines;
  for (const QVariantList& u : units) lines.push_back(PageLine{"VRF2PKVL", u[1].toString(), u[0].toString(), 2, {}, {}, {}});
  Enter({2}, {"GR_CALCULATED = 1"}, lines);
  for (int i = 0; i < units.size(); ++i) {
    const int id = 11 + i;
    SCOPED_TRACE(units[i][0].toString().toStdString());
    ASSERT_TRUE(Lines()->Locate("IS_ID", id));
    ASSERT_EQ(Lines()->FieldByName("IS_IU_CODE")->AsString(), units[i][0].toString());
    TypeInto(id, "IS_RCS_GROUP", QString::number(100 + i));
    EXPECT_FALSE(Stored(id, "IS_RC_CODE").toString().isEmpty());
    EXPECT_EQ(Stored(id, "IS_IR_CODE_PANEL").toString(), units[i][2].toString())
        << "controller " << Stored(id, "IS_RC_CODE").toString().toStdString() << ", receiver "
        << Stored(id, "IS_IR_CODE").toString().toStdString();
  }
}

TEST_F(ControlsStepTest, ALineWithoutControlsKeepsThePageAndSaysWhyInAMessageAndTheLog) {
  Enter({2});
  const QString error = "There is at least one indoor unit with no control system.";
  const struct {
    const char* name;
    QWidget* button;
  } presses[] = {{"NEXT", draw->AA_Button_Next},
                 {"PREVIOUS", draw->AA_Button_Previous},
                 {"NEXT GROUPING", Page()->AA_Button_Next_Grouping}};
  for (const auto& p : presses) {
    SCOPED_TRACE(p.name);
    dialogs.Texts.clear();
    Click(p.button);
    EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Page()));
    EXPECT_EQ(Page()->LastControlsError, 1);
    ASSERT_EQ(dialogs.Texts.size(), 1);
    EXPECT_TRUE(dialogs.Texts[0].startsWith(error)) << dialogs.Texts[0].toStdString();
  }
  EXPECT_EQ(ProgramLog().count(error), 3);
  Picture("controls_step_error.png");

  // Both lines in group 1 through the grid: NEXT GROUPING says the selection is done, NEXT goes on.
  TypeInto(11, "IS_RCS_GROUP", "1");
  TypeInto(12, "IS_RCS_GROUP", "1");
  EXPECT_EQ(Stored(11, "IS_RCS_GROUP").toInt(), 1);
  EXPECT_EQ(Stored(12, "IS_RCS_GROUP").toInt(), 1);
  dialogs.Texts.clear();
  Click(Page()->AA_Button_Next_Grouping);
  EXPECT_EQ(Page()->LastControlsError, 0);
  ASSERT_EQ(dialogs.Texts.size(), 1);
  EXPECT_EQ(dialogs.Texts[0], "The selection is finished. Click on \"Next\" to continue.");
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Page()));
  Click(draw->AA_Button_Next);
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Test_Piping_Menu.data()));
  EXPECT_EQ(Saved("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE IS_RCS_GROUP = 1").toInt(), 2);
}

// The product line QJ takes one remote-control group; a heat-exchanger unit must be in one even
// on the central control.
TEST_F(ControlsStepTest, TheProductLinesOwnGroupRulesKeepThePage) {
  Enter({2}, {"GR_CALCULATED = 1"}, {PageLine{"QJ", "QJX", "QCI-2.0QJ1C", 2, {}, {}, {}},
                                     PageLine{"QJ", "QJX", "QCI-2.0QJ1C", 2, {}, {}, {}}});
  TypeInto(11, "IS_RCS_GROUP", "1");
  TypeInto(12, "IS_RCS_GROUP", "2");
  ASSERT_EQ(Stored(12, "IS_RCS_GROUP").toInt(), 2);
  Click(draw->AA_Button_Next);
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Page()));
  EXPECT_EQ(Page()->LastControlsError, 2);
  EXPECT_EQ(dialogs.Texts, QStringList{"You can not use more then one RCS group."});
  // One group for both: the page may be left.
  TypeInto(12, "IS_RCS_GROUP", "1");
  Click(draw->AA_Button_Next);
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Test_Piping_Menu.data()));
}

TEST_F(ControlsStepTest, AHeatExchangerOnTheCentralControlStillNeedsAGroup) {
  revisionChanges << "UPDATE REVISION SET RE_CS_CODE = 'MVQ-5S' WHERE RE_ID = 1";
  Enter({2}, {"GR_CALCULATED = 1"}, {PageLine{"QJ", "QJX", "QCI-2.0QJ1C", 2, {}, {}, {}},
                                     PageLine{"QJ", "VOR", "VOR-502KVL", 2, {}, {}, {}}});
  ASSERT_FALSE(ColumnByFieldName(Grid(), "IS_SS_CODE")->ReadOnly());
  ASSERT_TRUE(Lines()->Locate("IS_ID", 12));
  ClickGridCell(Grid(), "IS_SS_CODE", Lines()->RecNo());
  WaitPosted();
  ASSERT_EQ(Stored(12, "IS_SS_CODE").toInt(), 1);
  Click(draw->AA_Button_Next);
  EXPECT_EQ(Page()->LastControlsError, 3);
  EXPECT_EQ(dialogs.Texts, QStringList{"VOR must use in a RCS Group"});
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Page()));
}

// Controls chosen on the step (three lines: two in group 1 under the default controller, one in a
// group of its own), then the grouping's control-system drawing shown by its page: each group's
// controller on its master, "S" on the slaves, grey links within a group, the control line
// through every unit, every cable on its units' connectors; saved and reopened identical.
TEST_F(ControlsStepTest, ControlsChosenOnTheStepMakeTheControlSystemDrawing) {
  using namespace gochecks;
  Enter({1, "KBR-8", "", "", "", "", ""}, {"GR_CALCULATED = 1", "GR_OU_CODE = 'VRO-8KVL2'"},
        {line("QJX-2.0KVL3"), line("QJX-2.0KVL3"), line("QJX-2.5KVL3")});
  TypeInto(11, "IS_RCS_GROUP", "1");
  TypeInto(12, "IS_RCS_GROUP", "1");
  TypeInto(13, "IS_RCS_GROUP", "2");
  Click(draw->AA_Button_Next);
  ASSERT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Test_Piping_Menu.data())) << dialogs.Texts.join('|').toStdString();
  // What the step stored, as the drawing reads it.
  struct Stored {
    int group;
    QString controller;
  };
  QHash<int, Stored> lines;
  for (int id : {11, 12, 13})
    lines.insert(id, {Saved(QString("SELECT IS_RCS_GROUP FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %1").arg(id)).toInt(),
                      Saved(QString("SELECT IS_RC_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %1").arg(id)).toString()});
  ASSERT_EQ(lines[11].group, 1);
  ASSERT_EQ(lines[12].group, 1);
  ASSERT_EQ(lines[13].group, 2);
  ASSERT_NE(lines[11].controller.isEmpty(), lines[12].controller.isEmpty()) << "one master in group 1";
  ASSERT_FALSE(lines[13].controller.isEmpty()) << "a group of its own gets a controller";

  // The piping drawing of the grouping current in the selection makes the items, the
  // control-system view draws them.
  Exec(userPath, {"INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_USE_COLLECTOR) VALUES (1, 1, 'D1', 1, 0)"});
  dm->IBTransaction_User->Commit();
  if (!Groups()->Active()) Groups()->Open();
  ASSERT_TRUE(Groups()->Locate("GR_ID", 1));
  {
    TDrawingDocument piping;
    piping.LoadDrawing(1, 0, false, 1);
    piping.Deactivate();
    piping.SaveItems();
  }
  auto itemOfLine = [&](int id) {
    return Saved(QString("SELECT DI_ID FROM DRAWING_ITEMS WHERE DR_ID = 1 AND IS_ID = %1").arg(id)).toInt();
  };
  QStringList first;
  {
    // The control-system page shows the drawing.
    QPointer<TForm_Electrical_Drawing_2> page = TForm_Ancestor::CreateWithParams<TForm_Electrical_Drawing_2>(qApp, nullptr);
    const auto freePage = qScopeGuard([&] { delete page.data(); });
    page->resize(1000, 700);
    page->LoadCurrentDrawing(1);
    page->ApplyZoom(true);
    TDrawingObject& view = *page->Document();
    TGO_Manager* m = page->GOManager();
    ASSERT_TRUE(m);
    ASSERT_EQ(units(m).size(), 4) << "the outdoor unit and three indoor units";
    for (int id : {11, 12, 13}) {
      SCOPED_TRACE(id);
      const TGO_Entity* unit = m->FindEntity(itemOfLine(id));
      ASSERT_TRUE(unit && unit->ControllerSymbol);
      const bool master = !lines[id].controller.isEmpty();
      EXPECT_EQ(unit->ControllerSymbol->Text2, QString(master ? "M%1" : "S%1").arg(lines[id].group));
      if (master) { EXPECT_EQ(unit->ControllerSymbol->Text1, lines[id].controller); }
    }
    int groupLinks = 0, controlLine = 0;
    for (TGO_Cable* c : m->Cables) {
      if (c->Color == QColor(128, 128, 128) && c->PinSet1 == 24 && c->PinSet2 == 24) ++groupLinks;
      if (c->Color == QColor(0, 0, 255) && c->PinSet1 == 6 && c->PinSet2 == 6) ++controlLine;
    }
    EXPECT_EQ(groupLinks, 1) << "the master and slave of group 1";
    EXPECT_EQ(controlLine, 3);
    expectCablesOnConnectors(m);
    expectNoOverlap(m);
    first = snapshot(m);
    view.Document().Deactivate();
    view.StoreGOPositions();
    view.Document().SaveItems();
  }
  TDrawingObject again;
  again.LoadDrawing(1, nullptr, nullptr, 0, false, 3);
  EXPECT_EQ(snapshot(again.GOManager()), first);
}

// A grouping still to calculate: NEXT asks, No goes on, Yes goes back to the correction
// factors; NEXT GROUPING goes back at once.
class UnfinishedGroupingTest : public ControlsStepTest {
 protected:
  void Run(bool nextGrouping, int answer, bool toFactors) {
    Enter({1, "KBR-8", "", "", "", "", ""}, {"GR_CALCULATED = 0"});
    dialogs.Texts.clear();
    dialogs.Sequence = {MessageDialogAnswerer::Close(answer)};
    Click(nextGrouping ? static_cast<QWidget*>(Page()->AA_Button_Next_Grouping) : draw->AA_Button_Next);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(dialogs.Texts.size(), nextGrouping ? 0 : 1) << dialogs.Texts.join('|').toStdString();
    if (!nextGrouping && !dialogs.Texts.isEmpty()) {
      EXPECT_EQ(dialogs.Texts[0],
                "The selection is not finished. Do you want to finish it before proceed to piping drawings ?"); }
    TForm_Main* expected = toFactors ? static_cast<TForm_Main*>(Factors()) : Form_Test_Piping_Menu.data();
    EXPECT_EQ(draw->CurrentPage.data(), expected);
  }
};

TEST_F(UnfinishedGroupingTest, NextAndNoGoesOnToThePipingDrawings) { Run(false, mrNo, false); }
TEST_F(UnfinishedGroupingTest, NextAndYesGoesBackToTheCorrectionFactors) { Run(false, mrYes, true); }
TEST_F(UnfinishedGroupingTest, NextGroupingGoesBackToTheCorrectionFactorsAtOnce) { Run(true, 0, true); }

// Grouping 1 gets its controls on the step; grouping 2 is calculated, but its line has none: the
// walk over the groupings reads each grouping's own lines, so grouping 2 is found.
class GroupingWithoutControlsTest : public ControlsStepTest {
 protected:
  void Run(bool nextGrouping, int answer, bool toFactors) {
    revisionChanges = {
        "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_SORT_ORDER, GR_CALCULATED, GR_USE_SENSIBLE_CF, "
        "GR_USE_TEMPERATURE_CF, GR_USE_LENGTH_CF, GR_USE_DEFROSTING_CF, GR_FAN_SPEED, GR_INDOOR_HEATING_TEMP, "
        "GR_OUTDOOR_HEATING_TEMP, GR_INDOOR_COOLING_TEMP, GR_OUTDOOR_COOLING_TEMP, GR_PIPING_MAX_LENGTH, "
        "GR_PIPING_MAX_HEIGHT) VALUES (2, 'East wing', 2, 1, 0, 0, 0, 0, 1, 20, 7, 19, 35, 5, 0)",
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_HEAT_LOAD, IS_TOTAL_COOLING_LOAD, "
        "IS_SENSIBLE_COOLING_LOAD, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, IS_POWER_MODE, IS_SS_CODE) "
        "VALUES (21, 1, 2, NULL, NULL, NULL, 'QJX', 'VRF2PKVL', 'QJX-2.0KVL3', 2, 0)",
        "UPDATE ROOM SET RO_NUMBER_OF_IU = 3 WHERE RO_ID = 1"};
    Enter({1, "KBR-8", "", "", "", "", ""});
    ASSERT_EQ(Groups()->FieldByName("GR_ID")->AsInteger(), 1);
    ASSERT_EQ(Lines()->RecordCount(), 2) << "grouping 1's lines only";
    dialogs.Texts.clear();
    dialogs.Sequence = {MessageDialogAnswerer::Close(answer)};
    Click(nextGrouping ? static_cast<QWidget*>(Page()->AA_Button_Next_Grouping) : draw->AA_Button_Next);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(dialogs.Texts.size(), nextGrouping ? 0 : 1) << dialogs.Texts.join('|').toStdString();
    if (!nextGrouping && !dialogs.Texts.isEmpty()) {
      EXPECT_EQ(dialogs.Texts[0],
                "The selection is not finished. Do you want to finish it before proceed to piping drawings ?"); }
    TForm_Main* expected = toFactors ? static_cast<TForm_Main*>(Factors()) : Form_Test_Piping_Menu.data();
    EXPECT_EQ(draw->CurrentPage.data(), expected);
    if (toFactors) { EXPECT_EQ(Groups()->FieldByName("GR_ID")->AsInteger(), 2); }
  }
};

TEST_F(GroupingWithoutControlsTest, NextGroupingOpensTheSecondGrouping) { Run(true, 0, true); }
TEST_F(GroupingWithoutControlsTest, NextAsksAndYesOpensTheSecondGrouping) { Run(false, mrYes, true); }
TEST_F(GroupingWithoutControlsTest, NextAsksAndNoGoesOnToThePipingDrawings) { Run(false, mrNo, false); }

TEST_F(ControlsStepTest, TheCentralControlIsChosenWithThePickerAndDeletedAgain) {
  Enter({2});
  ModalWatch modals;
  QString offered;
  modals.Expect("TForm_Select_Reference_List", [&](QWidget* w) {
    auto* d = static_cast<TForm_Select_Reference_List*>(w);
    ClickGridCell(d->Grid, d->Grid->Columns()[1]->FieldName(), 1);
    offered = d->ChosenCode();
    ClickWidget(d->AA_Button_OK);
  });
  Click(Page()->AA_ButtonEx_Change_CCS);
  EXPECT_TRUE(modals.Unanswered().isEmpty());
  EXPECT_TRUE(modals.Stray.isEmpty());
  ASSERT_EQ(offered, "MVQ-5S");
  EXPECT_EQ(project->IBQuery_Revision->FieldByName("RE_CS_CODE")->AsString(), "MVQ-5S");
  EXPECT_EQ(Page()->Rules->PageCentralControl, "MVQ-5S");
  EXPECT_TRUE(Page()->Label_CCS_Code->isVisible());
  EXPECT_EQ(Page()->Label_CCS_Code->text(), "MVQ-5S");
  EXPECT_FALSE(Page()->Label_No_CCS->isVisible());
  // It takes a timer and a screen, and the lines may now go on it.
  EXPECT_TRUE(Page()->Label_CCS_Timer->isVisible());
  EXPECT_TRUE(Page()->Label_No_Timer->isVisible());
  EXPECT_TRUE(Page()->AA_ButtonEx_Change_Screen_CCS->isVisible());
  EXPECT_TRUE(Page()->Label_Nb_CSS_R->isVisible());
  EXPECT_FALSE(ColumnByFieldName(Grid(), "IS_SS_CODE")->ReadOnly());
  Picture("controls_step_central.png");

  // The lines go on it through the USE CCS column: the grouping's other line follows.
  ASSERT_TRUE(Lines()->Locate("IS_ID", 11));
  ClickGridCell(Grid(), "IS_SS_CODE", Lines()->RecNo());
  WaitPosted();
  EXPECT_EQ(Stored(11, "IS_SS_CODE").toInt(), 1);
  EXPECT_EQ(Stored(12, "IS_SS_CODE").toInt(), 1) << "the grouping follows the line";
  EXPECT_EQ(project->IBQuery_Revision->FieldByName("RE_NUMBER_OF_CSS")->AsInteger(), 1);
  // The counts beside their captions: what the revision has, not what one device takes.
  const TCentralCounts& counts = Page()->Rules->Panel.Counts;
  EXPECT_EQ(counts.Units, 2);
  EXPECT_GT(counts.UnitCeiling, 0);
  const struct {
    QLabel* label;
    int value;
  } shown[] = {{Page()->Label_Nb_CSS_R, 1},
               {Page()->Label_Nb_IU_R, 2},
               {Page()->Label_Nb_OU_R, counts.Addresses},
               {Page()->Label_Nb_RCS_Gr_R, counts.Groups}};
  for (const auto& s : shown) {
    EXPECT_TRUE(s.label->isVisible()) << s.label->objectName().toStdString();
    EXPECT_EQ(s.label->text(), QString::number(s.value)) << s.label->objectName().toStdString();
  }
  EXPECT_GE(counts.Groups, 1);
  EXPECT_FALSE(Page()->Label_NB_PCB_R->isVisible()) << "a central control alone has no boards";

  // No line on it again (a click later than a double click), then "Delete CCS" empties the
  // revision's choice.
  // A real interval: the click must come too late to pair with the one before as a double click.
  Wait(QApplication::doubleClickInterval() + 50);
  ASSERT_TRUE(Lines()->Locate("IS_ID", 11));
  ClickGridCell(Grid(), "IS_SS_CODE", Lines()->RecNo());
  WaitPosted();
  EXPECT_EQ(Stored(11, "IS_SS_CODE").toInt(), 0);
  EXPECT_EQ(Stored(12, "IS_SS_CODE").toInt(), 0);
  ASSERT_TRUE(Page()->AA_ButtonEx_Delete_CCS->isVisible());
  Click(Page()->AA_ButtonEx_Delete_CCS);
  EXPECT_TRUE(project->IBQuery_Revision->FieldByName("RE_CS_CODE")->IsNull());
  EXPECT_TRUE(Page()->Label_No_CCS->isVisible());
  EXPECT_TRUE(ColumnByFieldName(Grid(), "IS_SS_CODE")->ReadOnly());
}

// The counts beside the optional central control read as they are named (the central controls,
// the units and the outdoor-unit addresses controlled, the remote-control groups, the boards), in
// each language: each caption whole beside its value, none over another control, all of them
// inside the optional central control's frame, and nothing of the panel cut.
TEST_F(ControlsStepTest, TheCountsReadAsNamedAndWholeInEachLanguage) {
  revisionChanges = {"UPDATE REVISION SET RE_CS_CODE = 'MVQ-5S', RE_CCS_GATEWAY = 'GAVIT-M2', RE_GAVIT_SMS = 'NORVA-W9' "
                     "WHERE RE_ID = 1",
                     "UPDATE INDOOR_UNIT_SELECTION SET IS_SS_CODE = 1"};
  i18n::TLanguageManager& lang = i18n::LangManager();
  ASSERT_GE(lang.ScanForLangFiles(SourcePath("resources/lang")), 2);
  const auto english = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  Enter({2});
  TForm_Selection_Regulation_2* page = Page();
  // The frame as the skin paints it: the panel under the optional central control's title.
  QRect frame;
  const QPoint title = page->Label_SMSGATEWAY->geometry().center();
  for (const TSkinPart& part : SkinManager()->PaintBackground(draw->Image_Background, page->SkinStyle, page->SkinVariant, 0,
                                                              draw->SkinContext()))
    if (part.Name == "Panel" && part.Area.contains(title)) frame = part.Area;
  ASSERT_FALSE(frame.isEmpty());
  const struct {
    quint32 id;
    const char *centrals, *units, *addresses, *groups, *boards;
  } cases[] = {{i18n::DefaultLanguageID, "NB OF CCS", "NB IU CONTROLLED", "NB OU CONTROLLED", "NB RCS GROUP", "NB PCB"},
               {1036, "NB DE CCS", "NB UI CONTRÔLÉES", "NB UE CONTRÔLÉES", "NB GROUPES RCS", "NB CARTES"},
               {1031, "ANZ. CCS", "ANZ. GESTEUERTE IG", "ANZ. GESTEUERTE AG", "ANZ. RCS-GRUPPEN", "ANZ. PCB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    const struct {
      QLabel *caption, *value;
      const char* text;
    } counts[] = {{page->Label_Nb_CSS, page->Label_Nb_CSS_R, c.centrals},
                  {page->Label_Nb_IU, page->Label_Nb_IU_R, c.units},
                  {page->Label_Nb_OU, page->Label_Nb_OU_R, c.addresses},
                  {page->Label_Nb_RCS_Gr, page->Label_Nb_RCS_Gr_R, c.groups},
                  {page->Label_NB_PCB, page->Label_NB_PCB_R, c.boards}};
    // Everything else the frame shows: the optional central control, its buttons, its title.
    QList<QWidget*> others;
    for (QWidget* w : page->FormControls())
      if (w->isVisible() && frame.intersects(w->geometry())) others << w;
    for (const auto& count : counts) {
      SCOPED_TRACE(count.text);
      others.removeAll(count.caption);
      others.removeAll(count.value);
    }
    ASSERT_TRUE(others.contains(page->Label_GAVITSMS_Ref));
    QList<QRect> placed;
    for (const auto& count : counts) {
      SCOPED_TRACE(count.text);
      ASSERT_TRUE(count.caption->isVisible());
      ASSERT_TRUE(count.value->isVisible());
      EXPECT_EQ(count.caption->text(), QString::fromUtf8(count.text));
      EXPECT_FALSE(count.value->text().isEmpty());
      for (QLabel* label : {count.caption, count.value}) {
        const QFontMetrics metrics(label->font());
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width()) << "cut: " << label->text().toStdString();
        EXPECT_LE(metrics.height(), label->contentsRect().height() + 1) << "cut: " << label->text().toStdString();
        EXPECT_TRUE(frame.contains(label->geometry())) << "outside the frame: " << label->objectName().toStdString();
        for (const QRect& other : std::as_const(placed))
          EXPECT_FALSE(other.intersects(label->geometry())) << "over another count: " << label->objectName().toStdString();
        for (QWidget* other : std::as_const(others))
          EXPECT_FALSE(other->geometry().intersects(label->geometry()))
              << label->objectName().toStdString() << " over " << other->objectName().toStdString();
        placed << label->geometry();
      }
    }
    // Nothing of the panel above the grid is cut, the notes of the absent timer and screen
    // included.
    ASSERT_TRUE(page->Label_No_Timer->isVisible());
    for (QWidget* w : page->FormControls()) {
      auto* label = qobject_cast<QLabel*>(w);
      if (!label || !label->isVisible() || label->text().isEmpty() || label->y() >= Grid()->y()) continue;
      SCOPED_TRACE(label->objectName().toStdString());
      const QFontMetrics metrics(label->font());
      const QRect box = label->contentsRect();
      if (label->wordWrap()) {
        for (const QString& word : label->text().split(u' ', Qt::SkipEmptyParts))
          EXPECT_LE(metrics.horizontalAdvance(word), box.width()) << word.toStdString();
        EXPECT_LE(metrics.boundingRect(QRect(0, 0, box.width(), 10000), Qt::TextWordWrap, label->text()).height(), box.height())
            << "cut: " << label->text().toStdString();
      } else {
        EXPECT_LE(metrics.horizontalAdvance(label->text()), box.width()) << "cut: " << label->text().toStdString();
      }
    }
    Picture(QStringLiteral("controls_step_counts_%1.png").arg(c.id));
  }
}

TEST_F(ControlsStepTest, EachCentralDeviceShowsItsPictureAndTheBalloonPointsAtTheCentralControls) {
  revisionChanges = {"UPDATE REVISION SET RE_CS_CODE = 'MVQ-5S', RE_CCS_GATEWAY = 'GAVIT-M2', RE_GAVIT_SMS = 'NORVA-W9', "
                     "RE_CCS_TI_CODE = 'MVQ-5T', RE_CCS_SC_CODE = 'SCR-7' WHERE RE_ID = 1"};
  Enter({2});
  TForm_Selection_Regulation_2* page = Page();
  const struct {
    const char* name;
    TImage* image;
    QLabel* reference;
    const char* text;
  } devices[] = {{"central control", page->Image_CCS, page->Label_CCS_Code, "MVQ-5S"},
                 {"gateway", page->Image_CCS_Gateway, page->Label_CCS_Gateway_Code, "GAVIT-M2"},
                 {"optional central control", page->Image_GavitSMS, page->Label_GAVITSMS_Ref, "NORVA-W9"},
                 {"timer", page->Image_CCS_Timer, page->Label_CCS_TI_REF, "MVQ-5T"},
                 {"screen", page->Image_CCS_Screen, page->Label_CCS_SC_REF, "SCR-7"}};
  for (const auto& d : devices) {
    EXPECT_TRUE(d.image->isVisible()) << d.name;
    EXPECT_FALSE(d.image->Picture.isNull()) << d.name;
    EXPECT_LE(d.image->Picture.width(), d.image->width()) << d.name;
    EXPECT_LE(d.image->Picture.height(), d.image->height()) << d.name;
    EXPECT_TRUE(d.reference->isVisible()) << d.name;
    EXPECT_EQ(d.reference->text(), d.text) << d.name;
    EXPECT_FALSE(d.reference->geometry().intersects(d.image->geometry())) << d.name;
  }
  // The central control's picture (a panel) is not the gateway's (a box).
  EXPECT_NE(page->Image_CCS->Picture.toImage(), page->Image_CCS_Gateway->Picture.toImage());
  Picture("controls_step_pictures.png");

  // A warning about the central control points at its picture, one about the gateway at its own.
  for (const auto& [anchor, image] : {std::pair{TControlNotices::CentralControlPicture, page->Image_CCS},
                                      std::pair{TControlNotices::GatewayPicture, page->Image_CCS_Gateway}}) {
    MessageManager()->ClearToolTips(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page->Rules->Notices.PanelBalloon(anchor, "The CCS need to be linked to a RCS Group", TCoreServices::mkWarning);
    const QList<TAA_ToolTip*> tips = MessageManager()->ToolTips();
    ASSERT_EQ(tips.size(), 1);
    const QPoint at = image->mapToGlobal(QPoint(image->width() / 2, image->height()));
    EXPECT_EQ(tips.last()->pos(), at + QPoint(-16, 2)) << image->objectName().toStdString();
  }

  // Without its timer the timer's picture goes with its reference.
  Click(page->AA_ButtonEx_Delete_Timer_On_CCS);
  EXPECT_TRUE(project->IBQuery_Revision->FieldByName("RE_CCS_TI_CODE")->IsNull());
  EXPECT_FALSE(page->Image_CCS_Timer->isVisible());
  EXPECT_TRUE(page->Image_CCS_Timer->Picture.isNull());
  EXPECT_TRUE(page->Label_No_Timer->isVisible());
  EXPECT_TRUE(page->Image_CCS_Screen->isVisible());
}

// In French and German every column title of the grid is the language's own word (codes apart)
// and shows whole in its column.
TEST_F(ControlsStepTest, TheGridsTitlesSpeakTheLanguageAndShowWhole) {
  auto& lang = i18n::LangManager();
  lang.ScanForLangFiles(SourcePath(QStringLiteral("resources/lang")));  // later calls add none
  const auto english = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  Enter({2});
  // The titles as the page designs them, in English.
  QMap<QString, QString> designed;
  for (const auto& column : Grid()->Columns()) designed[column->FieldName()] = column->Title().Caption();
  const QStringList codes = {"RCS", "IR", "QTB4R", "EEV"};
  for (const quint32 language : {1036u, 1031u}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(lang.SetLanguageID(language));
    Grid()->viewport()->repaint();
    const bool lines = (Grid()->Options() & dgColLines) && (Grid()->Options() & dgRowLines);
    for (const auto& owned : Grid()->Columns()) {
      TColumn* column = owned.get();
      if (!column->GetVisible() || column->Width() <= 0) continue;
      const QString caption = column->Title().Caption();
      const std::string name = column->FieldName().toStdString();
      if (!codes.contains(caption)) {
        EXPECT_NE(caption, designed[column->FieldName()]) << name << ": \"" << caption.toStdString() << "\" left in English";
      }
      QRect cell = Grid()->GetCellBounds(column->Index() + Grid()->IndicatorOffset(), 0);
      if (cell.isEmpty()) cell = QRect(0, 0, column->Width(), Grid()->GetRowHeight(0));
      if (lines) cell.adjust(1, 1, -1, -1);
      const QFont font = column->Title().Font().resolve(Grid()->viewport()->font());
      EXPECT_EQ(CellTextShown(QFontMetrics(font, Grid()->viewport()), cell, caption, lines ? 1 : 2, 0, true, 0, 0).toStdString(),
                caption.toStdString())
          << name << " in " << column->Width() << " px";
    }
  }
}

// The pointer resting on a row of the remote controllers' picture list (real mouse moves over
// the open list, no button held) names the row's controller.
TEST_F(ControlsStepTest, ThePointerRestingOnAPictureListRowNamesItsController) {
  const qvtest::TListHintSite site{"controls/ui/uForm_Selection_Regulation_2.cpp", "g"};
  SCOPED_TRACE(site.Wiring);
  Enter({1, "KBR-8", "", "", "", "", ""});
  ASSERT_TRUE(Lines()->Locate("IS_ID", 11));
  TAA_DBGrid* g = Grid();
  g->SetSelectedIndex(ColumnByFieldName(g, QStringLiteral("lkup_Picture_RCS"))->Index());
  g->setFocus();
  g->ShowEditor();
  QApplication::processEvents();
  auto* editor = qobject_cast<TDBGridInplaceEdit*>(g->Editor());
  ASSERT_TRUE(editor && editor->isVisible());
  if (!editor->ListVisible()) qvtest::UserKey(editor, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(editor->ListVisible());
  TAA_jvPopupDataList* list = editor->LookupList();
  const int rows = list->ListLink()->RecordCount();
  ASSERT_GT(rows, 0);
  for (int row = 0; row < rows; ++row) {
    const QString code = list->KeyTextOfDataRow(row);
    const int y = (row + (list->EmptyItem() ? 1 : 0)) * list->ItemHeight() + list->ItemHeight() / 2;
    QTest::mouseMove(list->window()->windowHandle(), list->viewport()->mapTo(list->window(), QPoint(8, y)));
    QApplication::processEvents();
    EXPECT_FALSE(code.isEmpty()) << "row " << row;
    EXPECT_EQ(list->toolTip(), code) << "row " << row;
  }
  QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(ControlsStepTest, LegendOpensBesideTheMainWindowAndClosesOnTheSecondClick) {
  Enter({2});
  Click(Page()->AA_ButtonEx_Legend);
  ASSERT_TRUE(Page()->Legend);
  EXPECT_TRUE(Page()->Legend->Label_Lines->text().contains("RCS GR. = Remote control system group"));
  EXPECT_FALSE(Page()->Legend->Image_Icon->pixmap().isNull()) << "the legend picture as its icon";
  Click(Page()->AA_ButtonEx_Legend);
  EXPECT_FALSE(Page()->Legend);
}

// The gateways of a grouping are counted with the arrows only: a typed, pasted or dropped number
// does not reach the grouping.
TEST_F(ControlsStepTest, TheGatewayCountMovesByItsArrowsOnly) {
  revisionChanges = {"UPDATE REVISION SET RE_CS_CODE = 'MVQ-5S', RE_CCS_GATEWAY = 'GAVIT-M2' WHERE RE_ID = 1"};
  Enter({2});
  TForm_Selection_Regulation_2* page = Page();
  QSpinBox* count = page->JvSpinEdit_Nb_Gateway;
  ASSERT_TRUE(count->isVisible());
  ASSERT_EQ(count->maximum(), 1);
  ASSERT_EQ(count->value(), 0);
  count->selectAll();
  QTest::keyClicks(count, "1");
  EXPECT_EQ(count->value(), 0) << "typed";
  count->setValue(0);
  QApplication::clipboard()->setText("1");
  count->selectAll();
  QTest::keyClick(count, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(count->value(), 0) << "pasted";
  count->stepUp();
  EXPECT_EQ(count->value(), 1) << "its arrow";
}

}  // namespace
}  // namespace qvtest
