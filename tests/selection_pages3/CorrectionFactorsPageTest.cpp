// The correction-factors step driven by the mouse and the keyboard: which switches it offers,
// the bounds of its spin edits, the rules that tie the values together, the double question on
// a calculated grouping, and NEXT on a grouping of the control bus.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>
#include <QScopeGuard>
#include <QTest>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_StdControls.h"
#include "app/ui/uSkinManager.h"
#include "controls/uControlsPages.h"
#include "controls/ui/uForm_Selection_Regulation.h"
#include "platform/data/TDataSet.h"
#include "platform/i18n/LangManager.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "tests/selection_pages3/PagesFixture.h"
#include "tests/support/DoubleClickSites.h"
#include "tests/support/GridClicks.h"
#include "tests/support/UserGestures.h"

namespace qvtest {
namespace {

PageLine given(const char* category, const char* type, const char* unit) {
  PageLine l;
  l.category = category;
  l.type = type;
  l.unit = unit;
  return l;
}

const QStringList kAllSwitches = {"SE_USE_SENSIBLE_CF = 1", "SE_USE_TEMPERATURE_CF = 1", "SE_USE_LENGTH_CF = 1",
                                  "SE_USE_DEFROSTING_CF = 1"};

// Replaces a spin edit's text by typing, then leaves it with Tab.
void Type(QSpinBox* spin, const QString& text) {
  spin->setFocus();
  QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(spin, text);
  QTest::keyClick(spin, Qt::Key_Tab);
}

TEST_F(PagesTest, ASelectionAndGroupingWithEverySwitchOffShowsNoParameters) {
  Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3")});
  Show(Factors());
  EXPECT_FALSE(Factors()->Panel_Parameters->isVisible());
  EXPECT_EQ(ControlTag(Factors()->Panel_Parameters), 2);
}

TEST_F(PagesTest, AGroupingSwitchOffersItsFactorAlone) {
  Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3")}, {"GR_USE_DEFROSTING_CF = 1"});
  Show(Factors());
  TForm_Selection_Correction_Factors* p = Factors();
  EXPECT_TRUE(p->Panel_Parameters->isVisible());
  EXPECT_TRUE(p->AA_CheckBox_Defrosting->isVisible());
  EXPECT_TRUE(p->AA_CheckBox_Defrosting->isChecked());
  EXPECT_FALSE(p->AA_CheckBox_Temperature->isVisible());
  EXPECT_FALSE(p->Panel_Length_And_Height->isVisible());
  EXPECT_FALSE(p->AA_CheckBox_Sensible->isVisible());
}

// The bounds come from the catalogue: the temperature rows of the category's outdoor units and
// the VRF2PKVL units' piping limits (165 m to the farthest unit, 50 m above, 40 m below), with
// the rating length (5 m) as the least length.
TEST_F(PagesTest, SpinBoundsComeFromTheFactorRowsAndTheUnitsLimits) {
  Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3")}, {"GR_USE_TEMPERATURE_CF = 1", "GR_USE_LENGTH_CF = 1"}, kAllSwitches);
  Show(Factors());
  TForm_Selection_Correction_Factors* p = Factors();
  struct Case {
    QSpinBox* spin;
    int mode;
    const char* column;
  } cases[] = {{p->JvSpinEdit_Cooling_Indoor, 2, "CT_INDOOR_TEMPERATURE"},
               {p->JvSpinEdit_Cooling_Outdoor, 2, "CT_OUTDOOR_TEMPERATURE"},
               {p->JvSpinEdit_Heating_Indoor, 1, "CT_INDOOR_TEMPERATURE"},
               {p->JvSpinEdit_Heating_Outdoor, 1, "CT_OUTDOOR_TEMPERATURE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spin->objectName().toStdString());
    auto bound = [&](const char* f) {
      return Committed(refPath, QStringLiteral("SELECT %1(CT.%2) FROM CF_TEMPERATURE CT JOIN OUTDOOR_UNIT OU ON "
                                               "OU.OU_CODE = CT.OU_CODE WHERE OU.TC_CODE = 'VRF2PKVL' AND "
                                               "CT.CT_CH_MODE = %3")
                                    .arg(QLatin1String(f), QLatin1String(c.column))
                                    .arg(c.mode))
          .toDouble();
    };
    EXPECT_EQ(c.spin->minimum(), qRound(bound("MIN")));
    EXPECT_EQ(c.spin->maximum(), qRound(bound("MAX")));
    EXPECT_LT(c.spin->minimum(), c.spin->maximum());
  }
  EXPECT_EQ(p->JvSpinEdit_Piping_Max_Length->minimum(), 5);
  EXPECT_EQ(p->JvSpinEdit_Piping_Max_Length->maximum(), 165);
  EXPECT_EQ(p->JvSpinEdit_Piping_Max_Height->minimum(), -40);
  EXPECT_EQ(p->JvSpinEdit_Piping_Max_Height->maximum(), 50);
  EXPECT_EQ(p->Label_MaxLength->text(), "Max length");
}

// A category without temperature rows in the catalogue bounds nothing: the spin edits keep their
// own range and a change of another factor leaves the grouping's temperatures alone (a range of
// 0..0 wrote 0 °C into all four).
TEST_F(PagesTest, WithoutTemperatureRowsTheTemperaturesKeepTheirValues) {
  Exec(refPath, {"DELETE FROM CF_TEMPERATURE WHERE OU_CODE IN (SELECT OU_CODE FROM OUTDOOR_UNIT WHERE TC_CODE = "
                 "'VRF2PKVL')"});
  Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3")},
       {"GR_USE_TEMPERATURE_CF = 1", "GR_USE_LENGTH_CF = 1", "GR_PIPING_MAX_LENGTH = 30"}, kAllSwitches);
  Show(Factors());
  TForm_Selection_Correction_Factors* p = Factors();
  struct Case {
    QSpinBox* spin;
    const char* column;
    int stored;
  } cases[] = {{p->JvSpinEdit_Cooling_Indoor, "GR_INDOOR_COOLING_TEMP", 19},
               {p->JvSpinEdit_Cooling_Outdoor, "GR_OUTDOOR_COOLING_TEMP", 35},
               {p->JvSpinEdit_Heating_Indoor, "GR_INDOOR_HEATING_TEMP", 20},
               {p->JvSpinEdit_Heating_Outdoor, "GR_OUTDOOR_HEATING_TEMP", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(c.spin->minimum(), -50);
    EXPECT_EQ(c.spin->maximum(), 60);
    EXPECT_EQ(c.spin->value(), c.stored);
  }
  Type(p->JvSpinEdit_Piping_Max_Length, "40");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Groups()->FieldByName("GR_PIPING_MAX_LENGTH")->AsFloat(), 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(Groups()->FieldByName(c.column)->AsFloat(), c.stored);
  }
  // A temperature typed in stays as typed.
  Type(p->JvSpinEdit_Heating_Outdoor, "-15");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Groups()->FieldByName("GR_OUTDOOR_HEATING_TEMP")->AsFloat(), -15);
  EXPECT_EQ(Groups()->FieldByName("GR_INDOOR_COOLING_TEMP")->AsFloat(), 19);
}

// A height below the outdoor unit longer than the piping makes the piping that long.
TEST_F(PagesTest, AHeightBeyondTheLengthRaisesTheLength) {
  Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3")},
       {"GR_USE_LENGTH_CF = 1", "GR_PIPING_MAX_LENGTH = 30", "GR_PIPING_MAX_HEIGHT = 0"}, kAllSwitches);
  Show(Factors());
  TForm_Selection_Correction_Factors* p = Factors();
  Type(p->JvSpinEdit_Piping_Max_Height, "-40");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(p->JvSpinEdit_Piping_Max_Length->value(), 40);
  EXPECT_EQ(Groups()->FieldByName("GR_PIPING_MAX_HEIGHT")->AsFloat(), -40);
  EXPECT_EQ(Groups()->FieldByName("GR_PIPING_MAX_LENGTH")->AsFloat(), 40);
  // A height within the length leaves the length alone.
  Type(p->JvSpinEdit_Piping_Max_Height, "25");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Groups()->FieldByName("GR_PIPING_MAX_LENGTH")->AsFloat(), 40);
  EXPECT_EQ(Groups()->FieldByName("GR_PIPING_MAX_HEIGHT")->AsFloat(), 25);
  EXPECT_TRUE(lastUsedSteps.contains(qMakePair(9, true)));
  Picture("correction_factors_length.png");
}

// A number typed at a person's pace is handled once it is entered, not digit by digit: "58"
// typed with a pause after the 5 is not first raised to the height (12) and then extended to 128.
TEST_F(PagesTest, ANumberTypedWithPausesIsTakenWhenEntered) {
  Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3")},
       {"GR_USE_LENGTH_CF = 1", "GR_PIPING_MAX_LENGTH = 30", "GR_PIPING_MAX_HEIGHT = 12"}, kAllSwitches);
  Show(Factors());
  TForm_Selection_Correction_Factors* p = Factors();
  QSpinBox* length = p->JvSpinEdit_Piping_Max_Length;
  const std::pair<const char*, Qt::Key> confirmations[] = {{"Tab", Qt::Key_Tab}, {"Enter", Qt::Key_Return}};
  int typed = 58;
  for (const auto& [name, key] : confirmations) {
    SCOPED_TRACE(name);
    UserClick(length);
    UserWindowKey(length, Qt::Key_A, Qt::ControlModifier);
    for (const QChar digit : QString::number(typed)) {
      UserType(length, QString(digit));
      QTest::qWait(300);  // a person's pause between keys, longer than the page's change timer
    }
    EXPECT_EQ(length->text(), QString::number(typed));
    UserWindowKey(length, key);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(length->value(), typed);
    EXPECT_EQ(Groups()->FieldByName("GR_PIPING_MAX_LENGTH")->AsFloat(), typed);
    ++typed;
  }
}

TEST_F(PagesTest, UncheckingTemperatureBringsBackTheSelectionsTemperatures) {
  Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3")},
       {"GR_USE_TEMPERATURE_CF = 1", "GR_INDOOR_COOLING_TEMP = 24", "GR_OUTDOOR_COOLING_TEMP = 30",
        "GR_INDOOR_HEATING_TEMP = 18", "GR_OUTDOOR_HEATING_TEMP = -5"},
       kAllSwitches);
  Show(Factors());
  TForm_Selection_Correction_Factors* p = Factors();
  ASSERT_TRUE(p->AA_CheckBox_Temperature->isChecked());
  EXPECT_EQ(p->JvSpinEdit_Heating_Outdoor->value(), -5);
  QTest::mouseClick(p->AA_CheckBox_Temperature, Qt::LeftButton, {}, QPoint(6, p->AA_CheckBox_Temperature->height() / 2));
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(p->AA_CheckBox_Temperature->isChecked());
  EXPECT_FALSE(p->Panel_Temperature->isVisible());
  EXPECT_EQ(Groups()->FieldByName("GR_USE_TEMPERATURE_CF")->AsInteger(), 0);
  const std::pair<const char*, int> expected[] = {{"GR_INDOOR_COOLING_TEMP", 19},
                                                  {"GR_OUTDOOR_COOLING_TEMP", 35},
                                                  {"GR_INDOOR_HEATING_TEMP", 20},
                                                  {"GR_OUTDOOR_HEATING_TEMP", 7}};
  for (const auto& [column, value] : expected) EXPECT_EQ(Groups()->FieldByName(column)->AsFloat(), value) << column;
  EXPECT_EQ(p->JvSpinEdit_Heating_Outdoor->value(), 7);
  // Saved when the page is left.
  ASSERT_TRUE(p->Save(true));
  EXPECT_EQ(StoredGroup("GR_OUTDOOR_HEATING_TEMP").toDouble(), 7);
}

// A calculated grouping: a change asks twice; No to either question keeps the stored value and
// the calculation.
TEST_F(PagesTest, AChangeOnACalculatedGroupingAsksTwice) {
  Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3")},
       {"GR_CALCULATED = 1", "GR_OU_CODE = 'VRO-8KVL2'", "GR_USE_DEFROSTING_CF = 0"}, kAllSwitches);
  Show(Factors());
  TForm_Selection_Correction_Factors* p = Factors();
  QCheckBox* box = p->AA_CheckBox_Defrosting;
  for (const std::deque<bool>& answers : {std::deque<bool>{false}, std::deque<bool>{true, false}}) {
    services.Answers = answers;
    services.Questions.clear();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(services.Questions.size(), int(answers.size()));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(Groups()->FieldByName("GR_CALCULATED")->AsInteger(), 1);
    EXPECT_EQ(Groups()->FieldByName("GR_USE_DEFROSTING_CF")->AsInteger(), 0);
  }
  ASSERT_FALSE(services.Questions.isEmpty());
  EXPECT_TRUE(services.Questions[0].startsWith("Do you want to do the selection calculation"));
  // Yes twice undoes the calculation and the change stands.
  services.Answers = {true, true};
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(Groups()->FieldByName("GR_CALCULATED")->AsInteger(), 0);
  EXPECT_EQ(Groups()->FieldByName("GR_USE_DEFROSTING_CF")->AsInteger(), 1);
  EXPECT_EQ(StoredGroup("GR_CALCULATED").toInt(), 0);
}

// A double click on a calculated grouping, through the window (press, release, double click,
// release), asks once whether to calculate it again; No keeps the calculation. On a grouping not
// calculated it asks nothing.
TEST_F(PagesTest, ADoubleClickOnACalculatedGroupingAsksOnce) {
  const qvtest::TDoubleClickSite site{"selection_ui/uForm_Selection_Correction_Factors.cpp", "AA_DBGrid_Grouping"};
  SCOPED_TRACE(site.Wiring);
  for (const bool calculated : {true, false}) {
    SCOPED_TRACE(calculated ? "calculated" : "not calculated");
    TearDown();
    SetUp();
    Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3")},
         {calculated ? "GR_CALCULATED = 1" : "GR_CALCULATED = 0", "GR_OU_CODE = 'VRO-8KVL2'"}, kAllSwitches);
    Show(Factors());
    TAA_DBGrid* grid = Factors()->AA_DBGrid_Grouping;
    services.Answers = {false};
    services.Questions.clear();
    qvtest::UserDoubleClick(grid->viewport(), qvtest::GridCellPoint(grid, "GR_SHORT_NAME", 1));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(services.Questions.size(), calculated ? 1 : 0);
    if (calculated) {
      EXPECT_TRUE(services.Questions.value(0).startsWith("Do you want to do the selection calculation"));
    }
    EXPECT_EQ(StoredGroup("GR_CALCULATED").toInt(), calculated ? 1 : 0);
  }
}

// On a calculated grouping, what changes nothing asks nothing and keeps the calculation: a click
// on the fan speed already chosen, leaving a spin edit, a value typed back to what it was.
TEST_F(PagesTest, WhatChangesNothingOnACalculatedGroupingAsksNothing) {
  Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3")},
       {"GR_CALCULATED = 1", "GR_OU_CODE = 'VRO-8KVL2'", "GR_USE_SENSIBLE_CF = 1", "GR_FAN_SPEED = 2",
        "GR_USE_TEMPERATURE_CF = 1", "GR_USE_LENGTH_CF = 1", "GR_PIPING_MAX_LENGTH = 30"},
       kAllSwitches);
  Show(Factors());
  TForm_Selection_Correction_Factors* p = Factors();
  const std::function<void()> nothing[] = {
      [p] {
        QAbstractButton* medium = p->AA_RadioButton_Fan_Medium;
        QTest::mouseClick(medium, Qt::LeftButton, {}, QPoint(6, medium->height() / 2));
      },
      [p] {
        p->JvSpinEdit_Cooling_Outdoor->setFocus();
        QTest::keyClick(p->JvSpinEdit_Cooling_Outdoor, Qt::Key_Tab);
      },
      [p] { Type(p->JvSpinEdit_Piping_Max_Length, "30"); },
      [p] { Type(p->JvSpinEdit_Heating_Outdoor, "7"); }};
  int n = 0;
  for (const auto& action : nothing) {
    SCOPED_TRACE(n++);
    services.Questions.clear();
    services.Answers = {true, true};
    action();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(services.Questions.isEmpty()) << services.Questions.join(" | ").toStdString();
    EXPECT_EQ(Groups()->FieldByName("GR_CALCULATED")->AsInteger(), 1);
  }
  EXPECT_TRUE(p->AA_RadioButton_Fan_Medium->isChecked());
  // A real change asks; No keeps the stored value and the calculation.
  services.Questions.clear();
  services.Answers = {false};
  Type(p->JvSpinEdit_Heating_Outdoor, "3");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(services.Questions.size(), 1);
  EXPECT_EQ(p->JvSpinEdit_Heating_Outdoor->value(), 7);
  EXPECT_EQ(Groups()->FieldByName("GR_OUTDOOR_HEATING_TEMP")->AsFloat(), 7);
  EXPECT_EQ(Groups()->FieldByName("GR_CALCULATED")->AsInteger(), 1);
}

// Leaving forward with the rating length asks OK or Ignore; only Ignore leaves.
TEST_F(PagesTest, TheRatingLengthLeftUnchangedIsWarnedBeforeLeaving) {
  Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3")}, {"GR_USE_LENGTH_CF = 1", "GR_PIPING_MAX_LENGTH = 5"}, kAllSwitches);
  Show(Factors());
  dialogs.Sequence = {MessageDialogAnswerer::Close(1)};
  EXPECT_FALSE(Factors()->CheckMaxLengthChanged());
  dialogs.Sequence.push_back(MessageDialogAnswerer::Close(5));
  EXPECT_TRUE(Factors()->CheckMaxLengthChanged());
  ASSERT_EQ(dialogs.Texts.size(), 2);
  EXPECT_TRUE(dialogs.Texts[0].startsWith("The maximum piping length of this scheme has not been filled in."));
}

// The grouping temperatures' title, made smaller to fit its column, stops at a readable size
// (8 pt); a text that does not fit then wraps and the temperatures under it move down. In every
// language, and back in English, the title shows whole and readable over the temperatures, all of
// them inside their panel.
TEST_F(PagesTest, TheTemperaturesTitleStaysReadableAndWholeInEveryLanguage) {
  Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3")}, {"GR_USE_TEMPERATURE_CF = 1"}, kAllSwitches);
  i18n::TLanguageManager& lang = i18n::LangManager();
  ASSERT_GE(lang.ScanForLangFiles(SourcePath("resources/lang")), 2);
  const auto english = qScopeGuard([&lang] { lang.SetLanguageID(i18n::DefaultLanguageID); });
  Show(Factors());
  TForm_Selection_Correction_Factors* p = Factors();
  ASSERT_TRUE(p->Panel_Temperature->isVisible());
  auto* title = p->Panel_Temperature->findChild<QLabel*>("Label_Grouping_Temperatures");
  ASSERT_TRUE(title);
  const int designedTop = p->JvSpinEdit_Cooling_Indoor->y(), designedHeight = p->Panel_Temperature->height();
  const struct {
    quint32 id;
    const char* text;
  } cases[] = {{1036, "TEMPÉRATURES DU GROUPEMENT"},
               {1031, "GRUPPIERUNGSTEMPERATUREN"},
               {i18n::DefaultLanguageID, "GROUPING TEMPERATURES"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(title->text(), text);
    const QFont font = title->font();
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / title->logicalDpiY();
    EXPECT_GE(points, 8 - 1e-4) << "drawn at " << points << " pt";
    const QFontMetrics metrics(font);
    const QRect box = title->contentsRect();
    if (title->wordWrap()) {
      for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
        EXPECT_LE(metrics.horizontalAdvance(word), box.width()) << word.toStdString();
      EXPECT_LE(metrics.boundingRect(QRect(0, 0, box.width(), 10000), Qt::TextWordWrap, text).height(), box.height());
    } else {
      EXPECT_LE(metrics.horizontalAdvance(text), box.width());
      EXPECT_LE(metrics.height(), box.height());
    }
    for (QWidget* w : p->Panel_Temperature->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (w == title || !w->isVisible()) continue;
      SCOPED_TRACE(w->objectName().toStdString());
      EXPECT_GT(w->y(), title->geometry().bottom()) << "under the title";
      EXPECT_TRUE(p->Panel_Temperature->rect().contains(w->geometry())) << "inside the panel";
    }
    EXPECT_TRUE(p->Panel_Parameters->rect().contains(p->Panel_Temperature->geometry()));
  }
  // Back in English the temperatures stand where they stood before.
  EXPECT_EQ(p->JvSpinEdit_Cooling_Indoor->y(), designedTop);
  EXPECT_EQ(p->Panel_Temperature->height(), designedHeight);
}

// The page sits in the skin's three panels beside the section buttons: the groupings at the top
// left, their parameters beside them and the grouping's lines below both.
TEST_F(PagesTest, TheGridsAndParametersSitInTheSkinsPanelsBesideTheSectionButtons) {
  Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3")}, {"GR_USE_LENGTH_CF = 1"}, kAllSwitches);
  Show(Factors());
  TForm_Selection_Correction_Factors* p = Factors();
  QList<QRect> panels;
  for (const TSkinPart& part :
       SkinManager()->PaintBackground(draw->Image_Background, p->SkinStyle, p->SkinVariant, 0, draw->SkinContext()))
    if (part.Name == "Panel") panels << part.Area;
  ASSERT_EQ(panels.size(), 3);
  const struct {
    QWidget* control;
    int panel;
  } cases[] = {{p->AA_DBGrid_Grouping, 0}, {p->Panel_Parameters, 1}, {p->AA_DBGrid_CF_Group, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    ASSERT_TRUE(c.control->isVisible());
    const QRect place(c.control->mapTo(draw, QPoint(0, 0)), c.control->size());
    EXPECT_TRUE(panels[c.panel].contains(place)) << "inside its panel";
    for (TAA_ButtonEx* button : draw->SectionButtons())
      EXPECT_FALSE(place.intersects(button->geometry())) << button->objectName().toStdString();
  }
  EXPECT_FALSE(p->AA_DBGrid_CF_Group->horizontalScrollBar()->isVisible()) << "the lines' columns fit";
  Picture("correction_factors_panels.png");
}

// A grouping of the control bus by reference goes from NEXT past the outdoor-unit step, stored
// as calculated without an outdoor unit, to its default controls; their PREVIOUS comes back here.
TEST_F(PagesTest, NextOnABusOnlyGroupingSkipsTheOutdoorUnitStep) {
  Load({given("TRELLIS", "QJX", "QJX-2.0KVL3")}, {}, {"SE_MODE = 2"});
  Show(Factors());
  QTest::mouseClick(draw->AA_Button_Next, Qt::LeftButton, {}, draw->AA_Button_Next->rect().center());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Form_Selection_Regulation.data()));
  EXPECT_EQ(StoredGroup("GR_CALCULATED").toInt(), 1);
  EXPECT_TRUE(StoredGroup("GR_OU_CODE").isNull());
  EXPECT_EQ(StoredGroup("GR_OU_CONNEXION_RATE").toDouble(), 0);
  QTest::mouseClick(draw->AA_Button_Previous, Qt::LeftButton, {}, draw->AA_Button_Previous->rect().center());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(draw->CurrentPage.data(), static_cast<TForm_Main*>(Factors()));
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// Pixels of the groupings' red inside a rectangle of a grabbed grid.
int RedPixels(const QImage& shot, const QRect& rect) {
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++n;
    }
  return n;
}

// The groupings grid: a grouping not yet calculated has its name written in red in the first
// column only, on the cell's own background; the current grouping is framed in red, and the
// frame follows it.
TEST_F(PagesTest, TheGroupingsGridWritesPendingGroupingsInRedAndFramesTheCurrentOne) {
  Load({given("VRF2PKVL", "QJX", "QJX-2.0KVL3"), given("VRF2PKVL", "QJX", "QJX-2.0KVL3")});
  Exec(userPath, {"INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_SORT_ORDER, GR_CALCULATED, GR_OU_CODE) VALUES (2, "
                  "'East wing', 2, 1, 'VRO-8KVL2')",
                  "UPDATE INDOOR_UNIT_SELECTION SET GR_ID = 2 WHERE IS_ID = 12"});
  Show(Factors());
  TAA_DBGrid* grid = Factors()->AA_DBGrid_Grouping;
  ASSERT_EQ(Groups()->RecordCount(), 2);
  ASSERT_TRUE(Groups()->Locate("GR_ID", 1));
  const int title = grid->TitleOffset(), indicator = grid->IndicatorOffset();
  auto cell = [&](int col, int recNo) { return grid->GetCellBounds(indicator + col, title + recNo - 1); };
  // Inside the frame: what the cell itself shows.
  auto inner = [&](int col, int recNo) { return cell(col, recNo).adjusted(3, 3, -3, -3); };
  auto frameRed = [](const QImage& shot, const QRect& r) {
    return RedPixels(shot, QRect(r.left() + 1, r.top() + 1, r.width() - 2, 1)) >= r.width() - 4 &&
           RedPixels(shot, QRect(r.left() + 1, r.top() + 1, 1, r.height() - 2)) >= r.height() - 4;
  };

  QImage shot = grid->viewport()->grab().toImage();
  const int text = RedPixels(shot, inner(0, 1));
  EXPECT_GT(text, 0) << "the pending grouping's name in red";
  EXPECT_LT(text, inner(0, 1).width() * inner(0, 1).height() / 4) << "the text red, not the cell";
  for (int col : {1, 2}) EXPECT_EQ(RedPixels(shot, cell(col, 1)), 0) << "column " << col;
  EXPECT_EQ(RedPixels(shot, inner(0, 2)), 0) << "a calculated grouping";
  EXPECT_TRUE(frameRed(shot, cell(0, 1))) << "the current grouping is framed";
  EXPECT_FALSE(frameRed(shot, cell(0, 2)));

  // The frame follows the current grouping.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(1, 2).center());
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Groups()->FieldByName("GR_ID")->AsInteger(), 2);
  shot = grid->viewport()->grab().toImage();
  EXPECT_FALSE(frameRed(shot, cell(0, 1)));
  EXPECT_TRUE(frameRed(shot, cell(0, 2)));
  EXPECT_GT(RedPixels(shot, inner(0, 1)), 0);
  Picture("groupings_grid_marks.png");
}

}  // namespace
}  // namespace qvtest
