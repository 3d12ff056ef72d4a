// The outdoor-unit chooser: its layout by the numbers of candidates, a card marked by a click and
// confirmed by OK, the ways out without a choice, and the engine reaching it.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/DbHdrCtrlGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/CaptionButton.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uGroup_Recalculation.h"
#include "selection/uSelection_Calculation.h"
#include "selection_ui/uForm_Selection_Choose_OU.h"
#include "tests/selection_grouping/SelectionUiFixture.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/UserGestures.h"

namespace qvtest {
namespace {

class ChooseOutdoorUnitTest : public SelectionUiTest {
 protected:
  void SetUp() override {
    SelectionUiTest::SetUp();
    Load(ProjectStatements(1));
    for (TMemTable** t : {&heating, &cooling}) {
      *t = new TMemTable;
      TSelection_Calculation::DefineCandidateFields(*t);
      (*t)->Open();
    }
  }
  void TearDown() override {
    delete heating;
    delete cooling;
    SelectionUiTest::TearDown();
  }
  static void Fill(TMemTable* t, const QStringList& codes) {
    for (const QString& code : codes) {
      t->Append();
      t->FieldByName("GR_OU_CODE")->SetAsString(code);
      t->FieldByName("OU_REFERENCE")->SetAsString(code + " ref");
      t->FieldByName("OU_NOMINAL_COOLING_CAPACITY")->SetAsFloat(28);
      t->FieldByName("OU_NOMINAL_HEATING_CAPACITY")->SetAsFloat(31.5);
      t->FieldByName("OU_MAXIMUM_COOLING_CAPACITY")->SetAsFloat(33);
      t->FieldByName("OU_MAXIMUM_HEATING_CAPACITY")->SetAsFloat(36);
      t->FieldByName("OU_HEIGHT")->SetAsFloat(1690);
      t->FieldByName("OU_LENGTH")->SetAsFloat(990);
      t->FieldByName("OU_DEPTH")->SetAsFloat(790);
      t->FieldByName("OU_WEIGHT")->SetAsFloat(245);
      t->FieldByName("IS_SELECTED")->SetAsInteger(0);
      t->Post();
    }
  }
  static QStringList Selected(TMemTable* t) {
    QStringList codes;
    for (t->First(); !t->Eof(); t->Next())
      if (t->FieldByName("IS_SELECTED")->AsInteger() == 1) codes << t->FieldByName("GR_OU_CODE")->AsString();
    return codes;
  }
  // A point in the card of a row of the grid, beside its picture.
  static QPoint CardPoint(TDbHdrCtrlGrid* grid, int slot, int y = 8) {
    return QPoint(260, grid->SlotRect(slot).top() + y);
  }
  TMemTable* heating = nullptr;
  TMemTable* cooling = nullptr;
};

struct LayoutCase {
  const char* name;
  int coolingRows, heatingRows;
  QSize size;
  bool coolingShown, heatingShown;
  int heatingLeft;
  const char* coolingTitle;
  bool maxCoolingRowShown;
};

class ChooserLayout : public ChooseOutdoorUnitTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ChooserLayout, ByTheNumbersOfCandidates) {
  const LayoutCase& c = GetParam();
  const QStringList codes = {"VRO-8KVL2", "VRO-10KVL2", "VRO-10KVLS2"};
  Fill(cooling, codes.mid(0, c.coolingRows));
  Fill(heating, codes.mid(0, c.heatingRows));
  WhenShown<TForm_Selection_Choose_OU>(Form_Selection_Choose_OU, [&](TForm_Selection_Choose_OU* d) {
    Grab(d, QStringLiteral("chooser_%1.png").arg(c.name));
    EXPECT_EQ(d->size(), c.size);
    EXPECT_EQ(d->DbHdrCtrlGrid_OU->isVisible(), c.coolingShown);
    EXPECT_EQ(d->DbHdrCtrlGrid_OU_Heat->isVisible(), c.heatingShown);
    if (c.heatingShown) {
      EXPECT_EQ(d->DbHdrCtrlGrid_OU_Heat->x(), c.heatingLeft);
    }
    EXPECT_EQ(d->Label_COU->text(), c.coolingTitle);
    EXPECT_EQ(d->AA_DBEdit_Max_Cooling_Capacity->isVisibleTo(d->DbHdrCtrlGrid_OU_Heat), c.maxCoolingRowShown);
    EXPECT_EQ(d->Label_Max_Cooling_Capacity->isVisibleTo(d->DbHdrCtrlGrid_OU_Heat), c.maxCoolingRowShown);
    // OK and CANCEL under the cards, side by side; OK waits for a card.
    EXPECT_TRUE(d->AA_Button_OK->isVisible());
    EXPECT_TRUE(d->AA_Button_Cancel->isVisible());
    EXPECT_FALSE(d->AA_Button_OK->Enabled());
    for (TDbHdrCtrlGrid* g : {d->DbHdrCtrlGrid_OU, d->DbHdrCtrlGrid_OU_Heat}) {
      if (g->isVisible()) {
        EXPECT_LT(g->geometry().bottom(), d->AA_Button_OK->y());
      }
    }
    EXPECT_LT(d->AA_Button_OK->geometry().right(), d->AA_Button_Cancel->x());
    EXPECT_LE(d->AA_Button_Cancel->geometry().right(), d->width());
    // The first card of the first column that shows.
    TDbHdrCtrlGrid* grid = c.coolingShown ? d->DbHdrCtrlGrid_OU : d->DbHdrCtrlGrid_OU_Heat;
    // The pointer and a tip tell that a card is to be clicked.
    EXPECT_EQ(grid->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(grid->toolTip(), "Click the outdoor unit you want to use.");
    QTest::mouseClick(grid, Qt::LeftButton, {}, CardPoint(grid, 0, 100));
    EXPECT_TRUE(d->isVisible()) << "a click marks the card, OK confirms it";
    EXPECT_TRUE(d->AA_Button_OK->Enabled());
    QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton);
  });
  ShowChooseOutdoorUnitForm(heating, cooling);
  EXPECT_EQ(Selected(c.coolingRows ? cooling : heating), QStringList{"VRO-8KVL2"});
}

// The designed cards are 222 px; "Maximum heating capacity" takes two lines in the program's
// font, so each card is 5 px longer and the dialog follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooserLayout,
    ::testing::Values(LayoutCase{"Both", 3, 2, QSize(670, 592), true, true, 343, "COOLING OUTDOOR UNIT", true},
                      LayoutCase{"CoolingOnly", 2, 0, QSize(342, 592), true, false, 0, "COOLING OUTDOOR UNIT", true},
                      LayoutCase{"HeatingOnly", 0, 3, QSize(342, 592), false, true, 12, "OUTDOOR UNIT", false},
                      LayoutCase{"OneOfEach", 1, 1, QSize(670, 365), true, true, 343, "COOLING OUTDOOR UNIT", true}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Every caption of a card shows whole (a long one on two lines), every row inside its card, in
// each language: the French captions of two lines keep the weight inside the first card.
TEST_F(ChooseOutdoorUnitTest, CardCaptionsShowWhole) {
  Fill(cooling, {"VRO-8KVL2", "VRO-10KVL2"});
  Fill(heating, {"VRO-10KVLS2"});
  ShippedLanguages languages;
  for (const quint32 language : {i18n::DefaultLanguageID, quint32(1036), quint32(1031)}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE((*languages).SetLanguageID(language));
    WhenShown<TForm_Selection_Choose_OU>(Form_Selection_Choose_OU, [&](TForm_Selection_Choose_OU* d) {
      // Two cards of a column show whole, one above the other.
      EXPECT_GE(d->DbHdrCtrlGrid_OU->height(), 2 * d->DbHdrCtrlGrid_OU->PanelHeight());
      for (TDbHdrCtrlGrid* grid : {d->DbHdrCtrlGrid_OU, d->DbHdrCtrlGrid_OU_Heat})
        for (QWidget* w : grid->findChildren<QWidget*>()) {
          auto* label = qobject_cast<QLabel*>(w);
          if (!label && !qobject_cast<TAA_DBEdit*>(w)) continue;
          SCOPED_TRACE(w->objectName().toStdString());
          EXPECT_LE(w->geometry().bottom(), grid->PanelHeight() - 1);
          if (!label || label->text().isEmpty()) continue;
          const QFontMetrics fm(label->font());
          const QRect needed = fm.boundingRect(QRect(0, 0, label->width(), 1000),
                                               label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine, label->text());
          EXPECT_LE(needed.width(), label->width()) << label->text().toStdString();
          EXPECT_LE(needed.height(), label->height()) << label->text().toStdString();
        }
      // A value and its unit read as two words ("31,50 kW"): a space's width between them at least.
      for (TDbHdrCtrlGrid* grid : {d->DbHdrCtrlGrid_OU, d->DbHdrCtrlGrid_OU_Heat})
        for (QLabel* unit : grid->findChildren<QLabel*>()) {
          if (!unit->objectName().endsWith(u"_Unit") && !unit->objectName().endsWith(u"_kw")) continue;
          TAA_DBEdit* value = nullptr;
          for (TAA_DBEdit* e : grid->findChildren<TAA_DBEdit*>())
            if (e->parentWidget() == unit->parentWidget() && e->y() == unit->y() && e->geometry().right() < unit->x()) value = e;
          ASSERT_TRUE(value) << unit->objectName().toStdString();
          EXPECT_GE(unit->x() - value->geometry().right() - 1, QFontMetrics(unit->font()).horizontalAdvance(u' '))
              << unit->objectName().toStdString();
        }
      if (language == i18n::DefaultLanguageID) {
        EXPECT_TRUE(d->Label_Max_Heating_Capacity->wordWrap()) << "the longest caption takes two lines";
      }
      if (const QString pictures = qEnvironmentVariable("QV_TEST_PICTURES"); !pictures.isEmpty())
        d->grab().save(QStringLiteral("%1/choose-outdoor-unit-%2.png").arg(pictures).arg(language));
      QTest::keyClick(d, Qt::Key_Escape);
    });
    ShowChooseOutdoorUnitForm(heating, cooling);
  }
}

// Enter without a marked card and a click on the weight row leave the dialog open; a click on a
// capacity caption of the second card marks that card, a click on another moves the mark, and
// Enter confirms the card marked last.
TEST_F(ChooseOutdoorUnitTest, AClickMarksACardAndOkConfirmsIt) {
  Fill(cooling, {"VRO-8KVL2", "VRO-10KVL2"});
  Fill(heating, {"VRO-10KVLS2"});
  bool stillOpen = false;
  WhenShown<TForm_Selection_Choose_OU>(Form_Selection_Choose_OU, [&](TForm_Selection_Choose_OU* d) {
    UserWindowKey(d, Qt::Key_Return, {}, d->AA_Button_OK);
    auto* weight = d->DbHdrCtrlGrid_OU->findChild<QLabel*>("Label_Weight");
    auto* weightValue = d->DbHdrCtrlGrid_OU->findChild<TAA_DBEdit*>("AA_DBEdit_Weight");
    if (weight && weightValue) {
      QTest::mouseClick(weight, Qt::LeftButton);
      QTest::mouseClick(weightValue, Qt::LeftButton);
    }
    stillOpen = d->isVisible() && weight && weightValue && !d->ChosenTable();
    QTest::mouseClick(d->DbHdrCtrlGrid_OU_Heat, Qt::LeftButton, {}, CardPoint(d->DbHdrCtrlGrid_OU_Heat, 0, 100));
    EXPECT_EQ(d->ChosenTable(), d->HeatingTable);
    // The caption of the nominal heating row of the second cooling card.
    auto* caption = d->DbHdrCtrlGrid_OU->findChild<QLabel*>("Label_Nominal_Heating");
    const QPoint at = caption ? caption->geometry().center() + QPoint(0, d->DbHdrCtrlGrid_OU->SlotRect(1).top())
                              : CardPoint(d->DbHdrCtrlGrid_OU, 1);
    QTest::mouseClick(d->DbHdrCtrlGrid_OU, Qt::LeftButton, {}, at);
    EXPECT_EQ(d->ChosenCode(), "VRO-10KVL2");
    Grab(d, QStringLiteral("chooser_marked.png"));
    // Enter where the keyboard is, the card clicked last: OK.
    UserWindowKey(d, Qt::Key_Return);
  });
  ShowChooseOutdoorUnitForm(heating, cooling);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(Selected(cooling), QStringList{"VRO-10KVL2"});
  EXPECT_TRUE(Selected(heating).isEmpty());
  EXPECT_EQ(cooling->State(), dsBrowse);
  EXPECT_EQ(heating->State(), dsBrowse);
}

// The cards with the keyboard alone, every key through the window, from the first column: Tab goes
// to the other, the arrows go from card to card, Space or
// F2 marks the card as a click does, and Enter is OK: it confirms the marked card, and does
// nothing while none is marked (Escape then leaves).
TEST_F(ChooseOutdoorUnitTest, TheKeyboardChoosesACardAndEnterConfirmsIt) {
  const struct {
    const char* name;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    const char* cooling;  // the confirmed card, in either column; none: nothing confirmed
    const char* heating;
  } cases[] = {
      {"Down, Space, Enter", {{Qt::Key_Down, {}}, {Qt::Key_Space, {}}, {Qt::Key_Return, {}}}, "VRO-10KVL2", nullptr},
      {"Down, F2, Enter on the keypad", {{Qt::Key_Down, {}}, {Qt::Key_F2, {}}, {Qt::Key_Enter, Qt::KeypadModifier}},
       "VRO-10KVL2", nullptr},
      {"Down, Space, Up, Enter", {{Qt::Key_Down, {}}, {Qt::Key_Space, {}}, {Qt::Key_Up, {}}, {Qt::Key_Return, {}}},
       "VRO-10KVL2", nullptr},
      {"Space, then Tab to the heating column and Enter", {{Qt::Key_Space, {}}, {Qt::Key_Tab, {}}, {Qt::Key_Return, {}}},
       "VRO-8KVL2", nullptr},
      {"Tab to the heating column, Space, Enter", {{Qt::Key_Tab, {}}, {Qt::Key_Space, {}}, {Qt::Key_Return, {}}}, nullptr,
       "VRO-10KVLS2"},
      {"Enter with no card marked, then Escape", {{Qt::Key_Down, {}}, {Qt::Key_Return, {}}, {Qt::Key_Escape, {}}}, nullptr,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cooling->EmptyTable();
    heating->EmptyTable();
    Fill(cooling, {"VRO-8KVL2", "VRO-10KVL2"});
    Fill(heating, {"VRO-10KVLS2"});
    int confirmations = 0;
    bool closed = false;
    WhenShown<TForm_Selection_Choose_OU>(Form_Selection_Choose_OU, [&](TForm_Selection_Choose_OU* d) {
      QObject::connect(d, &QDialog::accepted, d, [&confirmations] { ++confirmations; });
      if (QApplication::focusWidget() != d->DbHdrCtrlGrid_OU) d->DbHdrCtrlGrid_OU->setFocus(Qt::TabFocusReason);
      for (const auto& [key, modifiers] : c.keys) {
        if (!d->isVisible()) break;
        UserWindowKey(d, key, modifiers);
      }
      closed = !d->isVisible();
    });
    ShowChooseOutdoorUnitForm(heating, cooling);
    EXPECT_TRUE(closed) << "the keys left the dialog open";
    EXPECT_EQ(confirmations, c.cooling || c.heating ? 1 : 0);
    EXPECT_EQ(Selected(cooling), c.cooling ? QStringList{c.cooling} : QStringList{});
    EXPECT_EQ(Selected(heating), c.heating ? QStringList{c.heating} : QStringList{});
  }
}

// A double click through the window (press, release, double click, release) on a card, on its
// background or on its picture, marks that card and confirms it, once.
TEST_F(ChooseOutdoorUnitTest, ADoubleClickConfirmsTheCard) {
  const struct {
    TDoubleClickSite site;
    bool heatingGrid;
    int slot;
    bool onPicture;  // else the card's background, at its foot
    const char* chosen;
  } rows[] = {{{"selection_ui/uForm_Selection_Choose_OU.cpp", "DbHdrCtrlGrid_OU"}, false, 1, false, "VRO-10KVL2"},
              {{"selection_ui/uForm_Selection_Choose_OU.cpp", "DbHdrCtrlGrid_OU_Heat"}, true, 0, false, "VRO-10KVLS2"},
              {{"selection_ui/uForm_Selection_Choose_OU.cpp", "TForm_Selection_Choose_OU::eventFilter"}, false, 1, true,
               "VRO-10KVL2"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.site.Wiring);
    cooling->EmptyTable();
    heating->EmptyTable();
    Fill(cooling, {"VRO-8KVL2", "VRO-10KVL2"});
    Fill(heating, {"VRO-10KVLS2"});
    int confirmations = 0;
    WhenShown<TForm_Selection_Choose_OU>(Form_Selection_Choose_OU, [&](TForm_Selection_Choose_OU* d) {
      QObject::connect(d, &QDialog::accepted, d, [&confirmations] { ++confirmations; });
      TDbHdrCtrlGrid* grid = row.heatingGrid ? d->DbHdrCtrlGrid_OU_Heat : d->DbHdrCtrlGrid_OU;
      const QRect card = grid->SlotRect(row.slot);
      const QPoint at = row.onPicture ? QPoint(60, card.top() + 100) : QPoint(card.right() - 4, card.bottom() - 3);
      UserDoubleClick(grid, at);
    });
    ShowChooseOutdoorUnitForm(heating, cooling);
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(Selected(row.heatingGrid ? heating : cooling), QStringList{row.chosen});
    EXPECT_TRUE(Selected(row.heatingGrid ? cooling : heating).isEmpty());
  }
}

// Every way out but OK leaves each candidate unmarked, even with a card marked before.
TEST_F(ChooseOutdoorUnitTest, CancelEscapeAndCloseChooseNothing) {
  const struct {
    const char* way;
    std::function<void(TForm_Selection_Choose_OU*)> leave;
  } ways[] = {
      {"CANCEL", [](TForm_Selection_Choose_OU* d) { QTest::mouseClick(d->AA_Button_Cancel, Qt::LeftButton); }},
      {"Escape", [](TForm_Selection_Choose_OU* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"Escape in the list",
       [](TForm_Selection_Choose_OU* d) {
         d->DbHdrCtrlGrid_OU->setFocus();
         QTest::keyClick(d->DbHdrCtrlGrid_OU, Qt::Key_Escape);
       }},
      {"the close button", [](TForm_Selection_Choose_OU* d) { QTest::mouseClick(d->CaptionButton_Close, Qt::LeftButton); }},
      {"a close request", [](TForm_Selection_Choose_OU* d) { d->close(); }},
  };
  Fill(cooling, {"VRO-8KVL2", "VRO-10KVL2"});
  Fill(heating, {"VRO-10KVLS2"});
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    bool closed = false;
    WhenShown<TForm_Selection_Choose_OU>(Form_Selection_Choose_OU, [&](TForm_Selection_Choose_OU* d) {
      EXPECT_TRUE(d->CaptionButton_Close->isVisible());
      QTest::mouseClick(d->DbHdrCtrlGrid_OU, Qt::LeftButton, {}, CardPoint(d->DbHdrCtrlGrid_OU, 1, 100));
      w.leave(d);
      closed = !d->isVisible();
      if (!closed) d->reject();
    });
    ShowChooseOutdoorUnitForm(heating, cooling);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Selected(cooling).isEmpty());
    EXPECT_TRUE(Selected(heating).isEmpty());
    EXPECT_EQ(cooling->State(), dsBrowse);
  }
}

// The engine's main loop on a grouping with two candidates asks the chooser; the card confirmed
// is the unit the calculation keeps, and a cancelled choice ends the run saying so.
class ChooserInTheEngine : public ChooseOutdoorUnitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChooserInTheEngine, OnAGroupingWithSeveralCandidates) {
  const bool cancel = GetParam();
  QStringList sql = {
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_CALCULATED, GR_USE_SENSIBLE_CF, GR_USE_TEMPERATURE_CF, "
      "GR_USE_LENGTH_CF, GR_USE_DEFROSTING_CF, GR_FAN_SPEED, GR_INDOOR_HEATING_TEMP, GR_OUTDOOR_HEATING_TEMP, "
      "GR_INDOOR_COOLING_TEMP, GR_OUTDOOR_COOLING_TEMP, GR_PIPING_MAX_LENGTH, GR_PIPING_MAX_HEIGHT) "
      "VALUES (1, 'West wing', 0, 0, 0, 0, 0, 1, 20, 5, 19, 35, 5, 0)",
      "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_FLOOR, RO_NUMBER_OF_IU) VALUES (1, 1, 'Office', '1', 6)"};
  for (int i = 1; i <= 6; ++i)
    sql << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                          "IS_IU_CODE, IS_POWER_MODE) VALUES (%1, 1, 1, 'QJX', 'VRF2PKVL', 'QJX-2.0KVL3', 2)")
               .arg(10 + i);
  Exec(userPath, sql);
  sel->IBQ_Selection->Close();
  sel->IBQ_Selection->Open();
  sel->MemT_Selection->Close();
  sel->LoadSelection(2);
  ASSERT_EQ(sel->MemT_Selection->RecordCount(), 6);
  sel->IBQ_Groups->Close();
  sel->IBQ_Groups->ParamByName("SE_ID").SetAsInteger(1);
  sel->IBQ_Groups->Open();
  ASSERT_TRUE(sel->IBQ_Groups->Locate("GR_ID", 1));

  QStringList offered;
  QString clicked;
  WhenShown<TForm_Selection_Choose_OU>(Form_Selection_Choose_OU, [&](TForm_Selection_Choose_OU* d) {
    Grab(d, QStringLiteral("chooser_engine.png"));
    EXPECT_FALSE(d->DbHdrCtrlGrid_OU->isVisible());
    EXPECT_EQ(d->Label_COU->text(), "OUTDOOR UNIT");
    TDataSet* t = d->HeatingTable;
    for (t->First(); !t->Eof(); t->Next()) offered << t->FieldByName("GR_OU_CODE")->AsString();
    t->First();
    QTest::mouseClick(d->DbHdrCtrlGrid_OU_Heat, Qt::LeftButton, {}, CardPoint(d->DbHdrCtrlGrid_OU_Heat, 1, 100));
    clicked = t->FieldByName("GR_OU_CODE")->AsString();
    if (cancel) QTest::mouseClick(d->AA_Button_Cancel, Qt::LeftButton);
    else QTest::mouseClick(d->AA_Button_OK, Qt::LeftButton);
  });
  MessageDialogAnswerer dialogs(MessageDialogAnswerer::Close(mrOk));
  TSelection_Calculation* calc = nullptr;
  const bool ok = RecalculateGroup(calc, rmGivenUnits, false, sel->MemT_Selection, sel->IBQ_Groups);
  offered.sort();
  EXPECT_EQ(offered, (QStringList{"VRO-10KVL2", "VRO-10KVLS2"}));
  ASSERT_FALSE(clicked.isEmpty());
  if (cancel) {
    // The run ends without a result and the user is told that no unit was chosen.
    EXPECT_FALSE(ok);
    EXPECT_TRUE(calc->ChosenOutdoorUnit.isEmpty());
    EXPECT_EQ(dialogs.Texts, QStringList{"No outdoor unit was chosen: the grouping is not calculated."});
  } else {
    EXPECT_TRUE(ok);
    EXPECT_EQ(calc->ChosenOutdoorUnit, clicked);
    EXPECT_TRUE(dialogs.Texts.isEmpty());
  }
  delete calc;
}

INSTANTIATE_TEST_SUITE_P(OkOrCancel, ChooserInTheEngine, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "Cancel" : "Ok"); });

}  // namespace
}  // namespace qvtest
