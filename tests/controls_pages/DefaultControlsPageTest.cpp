// The default-controls page in the main window over the catalogue: its six Yes/No blocks clicked
// as the user does, the lists filtered to the grouping and the revision, NEXT handing the choices
// to the controls step, and the outdoor-unit step's road to it.
#include <QApplication>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_StdControls.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/ui/uMessage_Manager.h"
#include "app/ui/uSkinManager.h"
#include "controls/ui/uForm_Selection_Regulation.h"
#include "controls/ui/uForm_Selection_Regulation_2.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TMemTable.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "tests/selection_pages3/PagesFixture.h"
#include "tests/support/GridClicks.h"

namespace qvtest {
namespace {

using TPage = TForm_Selection_Regulation;

PageLine lineInDefaultControlsPage(const char* unit, const char* type = "QJX", const char* category = "VRF2PKVL") {
  return PageLine{category, type, unit, 2, {}, {}, {}};
}

class DefaultControlsTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    if (HasFatalFailure()) return;
    savedForeground = MessageManager()->IsForeground;
    MessageManager()->IsForeground = [] { return true; };
    savedLanguage = manager->LanguageCode;
  }
  void TearDown() override {
    manager->LanguageCode = savedLanguage;
    MessageManager()->Clear(true);
    MessageManager()->IsForeground = savedForeground;
    DataModule_Project = nullptr;
    project.reset();
    PagesTest::TearDown();
  }
  // The catalogue changed first (referenceChanges), then grouping 1 with its lines, the user
  // database's statements (userChanges), the project module on revision 1; the page shown
  // forward unless `show` is false.
  void Enter(const std::vector<PageLine>& lines, const QStringList& userChanges = {},
             const QStringList& referenceChanges = {}, bool show = true) {
    if (!referenceChanges.isEmpty()) Exec(refPath, referenceChanges);
    Load(lines, {"GR_CALCULATED = 1"});
    Exec(userPath, QStringList{"UPDATE REVISION SET RE_DATE = '2026-01-05' WHERE RE_ID = 1"} + userChanges);
    project = std::make_unique<TDataModule_Project>(nullptr, false);
    DataModule_Project = project.get();
    project->OpenProject(1);
    ASSERT_TRUE(project->IBQuery_Revision->Locate("RE_ID", 1));
    if (!sel->IBQ_Groups->Active()) sel->IBQ_Groups->Open();
    if (show) Show(Page());
  }
  TPage* Page() const { return Form_Selection_Regulation; }
  const TPage::TBlock& Block(TPage::TBlockKind kind) const { return Page()->Blocks[kind]; }
  void Click(QRadioButton* r) {
    ASSERT_TRUE(r->isVisible()) << r->objectName().toStdString();
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
    ASSERT_TRUE(Settle());
  }
  void Yes(TPage::TBlockKind kind) { Click(Block(kind).Yes); }
  void No(TPage::TBlockKind kind) { Click(Block(kind).No); }
  void ClickButton(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    ASSERT_TRUE(Settle());
  }
  // The codes a list offers, read without moving the page's lists for good.
  QStringList Codes(TPage::TBlockKind kind) const {
    const TPage::TBlock& b = Block(kind);
    QStringList codes;
    TDataSet* list = b.List;
    if (!list || !list->Active()) return codes;
    const auto scrolled = list->AfterScroll;
    list->AfterScroll = nullptr;
    const TBookmark mark = list->GetBookmark();
    for (list->First(); !list->Eof(); list->Next()) codes << list->FieldByName(b.CodeField)->AsString();
    if (list->BookmarkValid(mark)) list->GotoBookmark(mark);
    list->AfterScroll = scrolled;
    return codes;
  }
  // A click on the row of the list that holds the code.
  void ChooseRow(TPage::TBlockKind kind, const QString& code) {
    const QStringList codes = Codes(kind);
    const int index = codes.indexOf(code);
    ASSERT_GE(index, 0) << code.toStdString() << " not in " << codes.join(',').toStdString();
    ClickGridCell(Block(kind).Grid, Block(kind).Grid->Columns()[1]->FieldName(), index + 1);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Block(kind).Chosen(), code);
  }
  bool Shown(QWidget* w) const { return w->isVisible(); }
  QVariant Stored(int lineId, const char* column) const {
    return sel->IBQ_IU_Selection->Lookup("IS_ID", lineId, QString::fromLatin1(column));
  }

  std::unique_ptr<TDataModule_Project> project;
  std::function<bool()> savedForeground;
  QString savedLanguage;
};

// A fresh grouping: every switch on "No", every list off, NEXT off; each "Yes" turns its list on
// and the first three turn NEXT on; NEXT hands the choices over and every line holds them.
TEST_F(DefaultControlsTest, EachYesEnablesItsListAndNextAppliesTheChoicesToEveryLine) {
  Enter({lineInDefaultControlsPage("QJX-2.0KVL3"), lineInDefaultControlsPage("QJX-2.5KVL3")});
  ASSERT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Page()));
  EXPECT_EQ(Page()->Caption(), "SELECTION : CONTROL AND ACCESSORIES");
  for (int k = 0; k < TPage::BlockCount; ++k) {
    SCOPED_TRACE(k);
    const TPage::TBlock& b = Block(TPage::TBlockKind(k));
    EXPECT_TRUE(b.No->isChecked());
    EXPECT_FALSE(b.Grid->isEnabled());
    EXPECT_EQ(b.Grid->GetDataSource()->DataSet(), b.List);
  }
  EXPECT_FALSE(draw->AA_Button_Next->Enabled());
  // With QV_GRAB_DIR set (a run under a real X server and window manager), the screen as the
  // user sees it.
  if (const QString dir = qEnvironmentVariable("QV_GRAB_DIR"); !dir.isEmpty()) {
    Yes(TPage::Controllers);
    QApplication::primaryScreen()->grabWindow(0).save(dir + "/default-controls.png");
    No(TPage::Controllers);
  }
  EXPECT_TRUE(Shown(Page()->Label_Accessories)) << "the units name a sensor and a kit";
  EXPECT_EQ(Codes(TPage::Sensor), QStringList{"RSN-1"});
  EXPECT_EQ(Codes(TPage::Kit), QStringList{"DVK-1"}) << "one row per kit";
  EXPECT_FALSE(Shown(Block(TPage::Timer).Grid)) << "nothing chosen can take a timer";
  // The central control and the gateway warn that the revision shares them.
  for (QRadioButton* yes : {Page()->RadioButton_CCS_Yes, Page()->RadioButton_CCS_Gateway_Yes})
    EXPECT_TRUE(yes->toolTip().startsWith("Warning ! This central control system will be common to all the groupings"));

  // Controllers: the list comes on, NEXT with it; "No" turns both off again.
  Yes(TPage::Controllers);
  EXPECT_TRUE(Block(TPage::Controllers).Grid->isEnabled());
  EXPECT_TRUE(draw->AA_Button_Next->Enabled());
  No(TPage::Controllers);
  EXPECT_FALSE(Block(TPage::Controllers).Grid->isEnabled());
  EXPECT_FALSE(draw->AA_Button_Next->Enabled());
  // Each block's "Yes" enables its own list and leaves the others as they were.
  for (TPage::TBlockKind kind : {TPage::CentralControl, TPage::Gateway, TPage::Sensor, TPage::Kit}) {
    SCOPED_TRACE(int(kind));
    Yes(kind);
    EXPECT_TRUE(Block(kind).Grid->isEnabled());
    EXPECT_TRUE(Block(kind).Yes->isChecked());
    No(kind);
    EXPECT_FALSE(Block(kind).Grid->isEnabled());
  }
  EXPECT_FALSE(draw->AA_Button_Next->Enabled());

  // A controller that takes a timer brings the timer block; a central control and a gateway
  // that pair; the sensor and the kit.
  Yes(TPage::Controllers);
  ChooseRow(TPage::Controllers, "KBR-8");
  ASSERT_TRUE(Shown(Block(TPage::Timer).Grid)) << "KBR-8 takes a timer";
  Yes(TPage::Timer);
  EXPECT_TRUE(Block(TPage::Timer).Grid->isEnabled());
  ChooseRow(TPage::Timer, "TMR-W2");
  Yes(TPage::CentralControl);
  ChooseRow(TPage::CentralControl, "MVQ-5S");
  Yes(TPage::Gateway);
  EXPECT_EQ(Codes(TPage::Gateway), (QStringList{"GAVIT-M2", "GAVIT-S7"})) << "the gateways that pair with MVQ-5S";
  ChooseRow(TPage::Gateway, "GAVIT-M2");
  Yes(TPage::Sensor);
  Yes(TPage::Kit);
  EXPECT_EQ(Page()->NextParameters(), (QVariantList{1, "KBR-8", "MVQ-5S", "GAVIT-M2", "TMR-W2", "RSN-1", "DVK-1"}));
  Picture("default_controls.png");

  ClickButton(draw->AA_Button_Next);
  ASSERT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Selection_Regulation_2.data()))
      << dialogs.Texts.join('|').toStdString() << services.Errors.join('|').toStdString();
  EXPECT_EQ(Form_Selection_Regulation_2->Mode, 1);
  // One room: the first line carries the controller, both share its group; both are on the
  // central control and carry the sensor and the kit.
  EXPECT_EQ(Stored(11, "IS_RC_CODE").toString(), "KBR-8");
  EXPECT_EQ(Stored(11, "IS_RCS_GROUP").toInt(), Stored(12, "IS_RCS_GROUP").toInt());
  for (int id : {11, 12}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Stored(id, "IS_SS_CODE").toInt(), 1);
    EXPECT_EQ(Stored(id, "IS_RS_CODE").toString(), "RSN-1");
    EXPECT_EQ(Stored(id, "IS_DK_CODE").toString(), "DVK-1");
  }
  EXPECT_EQ(project->IBQuery_Revision->FieldByName("RE_CS_CODE")->AsString(), "MVQ-5S");
  EXPECT_EQ(project->IBQuery_Revision->FieldByName("RE_CCS_GATEWAY")->AsString(), "GAVIT-M2");
  EXPECT_EQ(project->IBQuery_Revision->FieldByName("RE_CCS_TI_CODE")->AsString(), "TMR-W2")
      << "MVQ-5S carries the timer for its lines";
  EXPECT_TRUE(Page()->Blocks[TPage::Controllers].Source->DataSet() == nullptr) << "the lists went back";
  EXPECT_FALSE(sel->IBQ_lkup_CCS->Filtered());
}

// NEXT with only a controller hands over the controller and nothing else.
TEST_F(DefaultControlsTest, OnlyAControllerHandsOverOnlyTheController) {
  Enter({lineInDefaultControlsPage("QJX-2.0KVL3")});
  Yes(TPage::Controllers);
  const QString controller = Block(TPage::Controllers).Chosen();
  ASSERT_FALSE(controller.isEmpty());
  EXPECT_EQ(Page()->NextParameters(), (QVariantList{1, controller, "", "", "", "", ""}));
}

// Each list offers only what fits the grouping and the revision.
TEST_F(DefaultControlsTest, ControllersFitTheLinesRangeAndTheLanguage) {
  Enter({lineInDefaultControlsPage("QJX-2.0KVL3")});
  const QStringList english = Codes(TPage::Controllers);
  EXPECT_TRUE(english.contains("KBR-7"));
  for (const QString& code : english)
    EXPECT_TRUE(sel->IBQ_lkup_RCS->Locate("RC_CODE;TC_CODE", QVariantList{code, "VRF2PKVL"})) << code.toStdString();
  EXPECT_EQ(QStringList(english).removeDuplicates(), 0) << "one row per controller: the list follows the line's range";
  // In French KBR-7 is not offered.
  manager->LanguageCode = "FR";
  ClickButton(draw->AA_Button_Previous);
  Show(Page());
  const QStringList french = Codes(TPage::Controllers);
  EXPECT_FALSE(french.contains("KBR-7"));
  EXPECT_EQ(french.size(), english.size() - 1);
}

TEST_F(DefaultControlsTest, CentralControlsThatNeedAControllerComeWithControllersYes) {
  Enter({lineInDefaultControlsPage("QJX-2.0KVL3")}, {}, {"UPDATE CENTRAL_STATION_SYSTEM SET SS_MUST_USE_A_RCS = 1 WHERE SS_CODE = 'NORVA-W9'"});
  Yes(TPage::CentralControl);
  EXPECT_FALSE(Codes(TPage::CentralControl).contains("NORVA-W9")) << "controllers No";
  EXPECT_FALSE(Codes(TPage::CentralControl).contains("QRN-W1")) << "a line is not on the central control";
  Yes(TPage::Controllers);
  ASSERT_TRUE(Codes(TPage::CentralControl).contains("NORVA-W9"));
  // Choosing it forces controllers "Yes" and takes their switch away; another gives it back.
  ChooseRow(TPage::CentralControl, "NORVA-W9");
  EXPECT_TRUE(Block(TPage::Controllers).Yes->isChecked());
  EXPECT_FALSE(Block(TPage::Controllers).Yes->isVisible());
  EXPECT_FALSE(Block(TPage::Controllers).No->isVisible());
  ChooseRow(TPage::CentralControl, "MVQ-5S");
  EXPECT_TRUE(Block(TPage::Controllers).No->isVisible());
}

TEST_F(DefaultControlsTest, AGatewayAloneMustNotNeedACentralControl) {
  Enter({lineInDefaultControlsPage("QJX-2.0KVL3")});
  Yes(TPage::Gateway);
  EXPECT_EQ(Codes(TPage::Gateway), QStringList{"GAVIT-M2"}) << "GAVIT-S7 and QRN-G1 need their central control";
  EXPECT_TRUE(draw->AA_Button_Next->Enabled());
  // With a central control the gateways are those that pair with it, and back.
  Yes(TPage::CentralControl);
  ChooseRow(TPage::CentralControl, "NORVA-W9");
  EXPECT_EQ(Codes(TPage::Gateway), QStringList{"GAVIT-M2"});
  EXPECT_EQ(Codes(TPage::CentralControl), (QStringList{"MVQ-5S", "NORVA-W9"})) << "those that pair with GAVIT-M2";
  No(TPage::Gateway);
  EXPECT_EQ(Codes(TPage::CentralControl), (QStringList{"MVQ-5S", "NORVA-W9"}));
  // Each block brought the other up to date once, and let go of its guard.
  EXPECT_FALSE(Page()->CentralControlFlag);
  EXPECT_FALSE(Page()->GatewayFlag);
}

// A heat exchanger on the central control elsewhere in the selection rules out the gateway
// family that cannot serve it.
TEST_F(DefaultControlsTest, TheGatewayFamilyOfNoHeatExchangerIsNotOfferedWithOneOnTheCentralControl) {
  Enter({lineInDefaultControlsPage("QJX-2.0KVL3"), lineInDefaultControlsPage("VOR-502KVL", "VOR")}, {"UPDATE INDOOR_UNIT_SELECTION SET IS_SS_CODE = 1"});
  Yes(TPage::CentralControl);
  ChooseRow(TPage::CentralControl, "MVQ-5S");
  Yes(TPage::Gateway);
  EXPECT_EQ(Codes(TPage::Gateway), QStringList{"GAVIT-M2"});
}

// Sensors and kits are offered only when a unit of the grouping names one.
TEST_F(DefaultControlsTest, AccessoriesFollowTheGroupingsUnits) {
  struct Case {
    const char* unit;
    const char* type;
    bool sensor, kit;
  } cases[] = {{"QJX-2.0KVL3", "QJX", true, true}, {"KNS1-0.56KVL3", "KNS1", true, false},
               {"VOR-502KVL", "VOR", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    TearDown();
    SetUp();
    Enter({lineInDefaultControlsPage(c.unit, c.type)});
    EXPECT_EQ(Shown(Page()->Label_RS), c.sensor);
    EXPECT_EQ(Shown(Block(TPage::Sensor).Grid), c.sensor);
    EXPECT_EQ(Shown(Page()->Label_DK), c.kit);
    EXPECT_EQ(Shown(Block(TPage::Kit).Grid), c.kit);
    EXPECT_EQ(Shown(Page()->Label_Accessories), c.sensor || c.kit);
    EXPECT_TRUE(Block(TPage::Sensor).No->isChecked());
  }
}

TEST_F(DefaultControlsTest, ARevisionWithACentralControlShowsItFixed) {
  Enter({lineInDefaultControlsPage("QJX-2.0KVL3")}, {"UPDATE REVISION SET RE_CS_CODE = 'MVQ-5S' WHERE RE_ID = 1"});
  const TPage::TBlock& central = Block(TPage::CentralControl);
  EXPECT_TRUE(central.Yes->isChecked());
  EXPECT_FALSE(central.Yes->isVisible());
  EXPECT_FALSE(central.No->isVisible());
  EXPECT_TRUE(Shown(central.Grid));
  EXPECT_EQ(Codes(TPage::CentralControl), QStringList{"MVQ-5S"});
  EXPECT_FALSE(Block(TPage::Gateway).Yes->isChecked());
  EXPECT_FALSE(Shown(Block(TPage::Gateway).Grid));
  EXPECT_TRUE(draw->AA_Button_Next->Enabled());
  EXPECT_TRUE(Shown(Block(TPage::Timer).Grid)) << "MVQ-5S takes a timer";
  EXPECT_EQ(Page()->NextParameters().value(2).toString(), "MVQ-5S");
}

// The revision's central control stays the revision's even when the catalogue no longer offers
// it: its block keeps "Yes", and a model that needs a controller still forces controllers "Yes".
TEST_F(DefaultControlsTest, ARevisionsCentralControlOutOfTheCatalogueStaysFixed) {
  Enter({lineInDefaultControlsPage("QJX-2.0KVL3")}, {"UPDATE REVISION SET RE_CS_CODE = 'NORVA-W9' WHERE RE_ID = 1"},
        {"UPDATE CENTRAL_STATION_SYSTEM SET SS_MUST_USE_A_RCS = 1, SS_REF_STATE = 1 WHERE SS_CODE = 'NORVA-W9'"});
  const TPage::TBlock& central = Block(TPage::CentralControl);
  EXPECT_TRUE(Codes(TPage::CentralControl).isEmpty());
  EXPECT_TRUE(central.Yes->isChecked());
  EXPECT_FALSE(central.No->isVisible());
  EXPECT_TRUE(Block(TPage::Controllers).Yes->isChecked());
  EXPECT_FALSE(Block(TPage::Controllers).No->isVisible());
  EXPECT_TRUE(draw->AA_Button_Next->Enabled());
  EXPECT_EQ(Page()->NextParameters().value(2).toString(), "NORVA-W9");
}

// A room-air line (MULTI, MONO) has neither central control nor gateway.
TEST_F(DefaultControlsTest, RoomAirLinesHaveNoCentralControlBlocks) {
  Enter({lineInDefaultControlsPage("QJX-2.0KVL3", "QJX", "MULTI")});
  for (TPage::TBlockKind kind : {TPage::CentralControl, TPage::Gateway}) {
    EXPECT_FALSE(Shown(Block(kind).Label));
    EXPECT_FALSE(Shown(Block(kind).Grid));
    EXPECT_FALSE(Block(kind).IsYes());
  }
  EXPECT_TRUE(Shown(Block(TPage::Controllers).Grid));
}

// PREVIOUS goes back to the outdoor-unit step and discards the choices; entering again forward
// starts from "No".
TEST_F(DefaultControlsTest, PreviousGoesBackToTheOutdoorUnitStep) {
  Enter({lineInDefaultControlsPage("QJX-2.0KVL3")});
  Yes(TPage::Controllers);
  ClickButton(draw->AA_Button_Previous);
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Outdoor()));
  EXPECT_EQ(sel->IBQ_lkup_RCS->OnFilterRecord, nullptr);
  Show(Page());
  EXPECT_TRUE(Block(TPage::Controllers).No->isChecked());
}

// NEXT of the outdoor-unit step: a grouping with controls goes to the controls step to show
// them, a packaged line without controls to the controls step with its built-in defaults, any
// other grouping to this page.
TEST_F(DefaultControlsTest, TheOutdoorUnitStepGoesHereOnlyForAGroupingWithoutControlsOutsideThePackagedLines) {
  struct Case {
    const char* category;
    const char* type;
    bool controls;
    TForm_Main* (*expected)();
    int mode;
  } cases[] = {
      {"VRF2PKVL", "QJX", false, [] { return static_cast<TForm_Main*>(Form_Selection_Regulation.data()); }, 0},
      {"VRF2PKVL", "QJX", true, [] { return static_cast<TForm_Main*>(Form_Selection_Regulation_2.data()); }, 2},
      {"MULTI", "VUB", false, [] { return static_cast<TForm_Main*>(Form_Selection_Regulation_2.data()); }, 1},
      {"DAVREL", "ZQD1", false, [] { return static_cast<TForm_Main*>(Form_Selection_Regulation_2.data()); }, 1},
      {"BRAVENTOL", "KMW1", false, [] { return static_cast<TForm_Main*>(Form_Selection_Regulation_2.data()); }, 1},
      {"KORVALENTIS", "KNS2", false, [] { return static_cast<TForm_Main*>(Form_Selection_Regulation_2.data()); }, 1},
      {"BRAVENTOLS", "QJX", false, [] { return static_cast<TForm_Main*>(Form_Selection_Regulation_2.data()); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category + std::string(c.controls ? " with controls" : ""));
    TearDown();
    SetUp();
    Enter({lineInDefaultControlsPage("", c.type, c.category)},
          c.controls ? QStringList{"UPDATE INDOOR_UNIT_SELECTION SET IS_RC_CODE = 'KBR-8', IS_RCS_GROUP = 0"}
                     : QStringList{},
          {}, false);
    // The lines as the outdoor-unit step holds them.
    sel->OpenRevisionSelection();
    sel->FilterByCurrentGroup();
    Outdoor()->GoToControls();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(draw->CurrentPage.data(), c.expected());
    if (c.mode) { EXPECT_EQ(Form_Selection_Regulation_2->Mode, c.mode); }
  }
}

// The page in the main window: the six blocks inside the skin's panels, clear of the section
// buttons and of NEXT and PREVIOUS.
TEST_F(DefaultControlsTest, TheBlocksSitInsideTheSkinsPanels) {
  Enter({lineInDefaultControlsPage("QJX-2.0KVL3")});
  Yes(TPage::Controllers);
  ChooseRow(TPage::Controllers, "KBR-8");
  Yes(TPage::Timer);
  QList<QRect> panels;
  for (const TSkinPart& part : SkinManager()->PaintBackground(draw->Image_Background, Page()->SkinStyle,
                                                              Page()->SkinVariant, 0, draw->SkinContext()))
    if (part.Name == "Panel") panels << part.Area;
  ASSERT_EQ(panels.size(), 6);
  Picture("default_controls_hosted.png");
  for (int k = 0; k < TPage::BlockCount; ++k) {
    const TPage::TBlock& b = Block(TPage::TBlockKind(k));
    SCOPED_TRACE(b.Label->objectName().toStdString());
    for (QWidget* w : {static_cast<QWidget*>(b.Label), static_cast<QWidget*>(b.Panel), static_cast<QWidget*>(b.Grid)}) {
      ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
      EXPECT_EQ(w->parentWidget(), static_cast<QWidget*>(draw)) << "hosted in the main window";
      const QRect place(w->mapTo(draw, QPoint(0, 0)), w->size());
      EXPECT_TRUE(panels[k].contains(place)) << "inside its panel";
      for (TAA_ButtonEx* button : draw->SectionButtons())
        EXPECT_FALSE(place.intersects(button->geometry())) << button->objectName().toStdString();
      EXPECT_FALSE(place.intersects(draw->AA_Button_Next->geometry()));
    }
    // The label fits its band, the switch beside it.
    EXPECT_LE(b.Label->fontMetrics().horizontalAdvance(b.Label->text()), b.Label->width());
    EXPECT_LT(b.Label->geometry().right(), b.Panel->x());
    EXPECT_GT(b.Grid->y(), b.Panel->geometry().bottom());
  }
}

}  // namespace
}  // namespace qvtest
