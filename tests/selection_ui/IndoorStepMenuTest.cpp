// The indoor-unit step's menu commands and box cells: the combinations dialog of a packaged
// line, the room load calculation, renaming a grouping from its room, the change-over-box
// cells, deleting a packaged combination and migrating Tessaly lines to another range.
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>

#include "Comp/AA_DBControls/AA_DBGridEdit.h"

#include "app/uDataModule_Reference.h"
#include "selection_ui/uForm_Selection_Groups.h"
#include "selection_ui/uForm_Selection_KELDA.h"
#include "selection_ui/uForm_Selection_Type.h"
#include "selection_ui/uForm_selection_Load_Calculation.h"
#include "selection_ui/uForm_selection_Load_Calculation_model.h"
#include "selection_ui/uSelectionUiCommon.h"
#include "tests/selection_ui/IndoorStepFixture.h"
#include "tests/support/GridClicks.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/WindowActivation.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/ui/uForm_Resource.h"
#include "platform/i18n/LangManager.h"
#include "selection/uDataModule_Load_Calculation.h"

namespace {

using qvtest::grabDir;
using qvtest::IndoorStepTest;

TEST(RoomLoadShare, ARoomLoadSpreadOverItsUnits) {
  struct Case {
    double room;
    int units;
    double factor, share;
  } cases[] = {
      {3.0, 2, 1, 1.5},     // 3000 W over two units
      {1.0, 3, 1, 0.333},   // three decimals
      {2.0, 3, 1, 0.667},   // rounded, not cut
      {3.0, 2, 0.8, 1.2},   // with a sensible factor
      {4.5, 1, 1, 4.5},
      {3.0, 0, 1, 0},       // a room without units takes nothing
  };
  for (const char* name : qvtest::kNumberLocales) {
    const qvtest::ScopedLocale locale(name);  // the share is the same number on any desktop
    for (const Case& c : cases)
      EXPECT_DOUBLE_EQ(RoomLoadShare(c.room, c.units, c.factor), c.share)
          << name << " " << c.room << "/" << c.units << "*" << c.factor;
  }
}

// The outdoor-unit page's length and height warning fills its "%g" with the limits as the
// desktop writes numbers.
TEST(LengthAndHeightWarning, LimitsWithTheDesktopsSeparator) {
  const QString text = "Max length=%g m\nabove=%g m\nbelow=%g m (100%)";
  {
    const qvtest::ScopedLocale english("en_US");
    EXPECT_EQ(selui::FormatG(text, {62.5, 30, 7.25}).toStdString(), "Max length=62.5 m\nabove=30 m\nbelow=7.25 m (100%)");
  }
  const qvtest::ScopedLocale french("fr_FR");
  EXPECT_EQ(selui::FormatG(text, {62.5, 30, 7.25}).toStdString(), "Max length=62,5 m\nabove=30 m\nbelow=7,25 m (100%)");
  EXPECT_EQ(selui::FormatG("%g %g", {1}).toStdString(), "1 %g");  // a placeholder without a value stays
}

// ---- the combinations dialog ----

class CombinationsFromStepTest : public IndoorStepTest {
 protected:
  // Chooses the first QJ combination (each position has one unit) and closes with OK.
  void chooseFirstCombination() {
    whenDialog<TForm_Selection_KELDA>([this](TForm_Selection_KELDA* d) {
      bits << d->Bit;
      qvtest::ClickGridCell(d->AA_DBGrid_Combination, "FI_1", 1);
      EXPECT_TRUE(qvtest::TimersFired({d->Timer_SetFocus}));
      d->grab().save(grabDir() + "/indoor-combinations-dialog.png");
      // Not re-entrant: a second opening while the dialog runs does nothing.
      Form_Selection->OpenCombinationsDialog(false);
      EXPECT_EQ(QApplication::activeModalWidget(), d);
      press(d->AA_Button_OK);
    });
  }
  void cancelDialog() {
    whenDialog<TForm_Selection_KELDA>([this](TForm_Selection_KELDA* d) {
      bits << d->Bit;
      press(d->AA_Button_Cancel);
    });
  }
  QList<int> bits;
};

TEST_F(CombinationsFromStepTest, AnEmptyPackagedLineOpensItsCombinationsAndOkAddsTheChosenOne) {
  chooseFirstCombination();
  enter(2, 16);
  ASSERT_TRUE(waitFor([this] { return seen == 1 && !Form_Selection->CombinationsOpen; }, 6000));
  EXPECT_EQ(bits, QList<int>{16});
  EXPECT_GT(visibleLines(), 0) << dialogs.join('|').toStdString();
  EXPECT_EQ(storedLines(), visibleLines());
  EXPECT_EQ(committed("SELECT COUNT(*) FROM GROUPS WHERE GR_OU_CODE = 'QCO-4QJ1'").toInt(), 1);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE GR_ID IS NULL").toInt(), 0);
  EXPECT_TRUE(Form_Selection->NextEnabled);
  EXPECT_EQ(lines()->FieldByName("FI_TCS")->AsInteger(), 16);
  EXPECT_FALSE(lines()->FieldByName("lkup_GroupName")->AsString().isEmpty());
  Form_Draw->grab().save(grabDir() + "/indoor-packaged-line.png");

  // The menu adds one more combination.
  Form_Selection->PopupMenu_GridPopup();
  ASSERT_TRUE(Form_Selection->pm_Combination_Selection->isVisible());
  EXPECT_EQ(Form_Selection->pm_Combination_Selection->text(), "Add a new grouping");
  const int before = storedLines();
  chooseFirstCombination();
  Form_Selection->pm_Combination_Selection->trigger();
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(storedLines(), 2 * before);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM GROUPS").toInt(), 2);
}

// Every form made applies the language again (the combinations dialog among them): the page
// keeps the titles of its line, whose capacities are maximum capacities, in each language.
TEST_F(CombinationsFromStepTest, ThePageKeepsItsLinesCapacityTitlesWhenTheLanguageIsApplied) {
  const auto title = [this](const char* field) {
    for (int i = 0; i < grid()->Columns().Count(); ++i)
      if (grid()->Columns()[i]->FieldName() == QLatin1String(field)) return grid()->Columns()[i]->Title().Caption();
    return QString();
  };
  cancelDialog();
  enter(2, 16);
  ASSERT_TRUE(waitFor([this] { return seen == 1 && !Form_Selection->CombinationsOpen; }, 6000));
  EXPECT_EQ(title("iu_nominal_cooling_capacity"), "MAXIMUM COOLING CAPACITY (kW)");
  const qvtest::ShippedLanguages languages;
  for (const quint32 id : {1036u, 1031u, i18n::DefaultLanguageID}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE((*languages).SetLanguageID(id));
    const auto text = [](const char* key, const char* english) {
      const QString t = i18n::LangManager().GetConstant(QString::fromLatin1(key));
      return t.isEmpty() ? QString::fromLatin1(english) : t;
    };
    EXPECT_EQ(title("iu_nominal_cooling_capacity"), text("_Title_Max_Cooling_Cap", "MAXIMUM COOLING CAPACITY (kW)"));
    EXPECT_EQ(title("iu_nominal_heating_capacity"), text("_Title_Max_Heating_Cap", "MAXIMUM HEATING CAPACITY (kW)"));
    EXPECT_TRUE(title("iu_nominal_cooling_capacity").contains("MAX")) << title("iu_nominal_cooling_capacity").toStdString();
  }
}

// No hint stays over the dialog: the line's tip, due as the dialog opens, does not show over it.
TEST_F(CombinationsFromStepTest, NoHintStaysOverTheDialog) {
  QStringList over;
  whenDialog<TForm_Selection_KELDA>([&](TForm_Selection_KELDA* d) {
    EXPECT_TRUE(waitFor([] { return !Form_TC_Info || !Form_TC_Info->TimerShow.isActive(); }));
    QApplication::processEvents();
    const auto inside = [d](const QWidget* w) {
      for (; w; w = w->parentWidget())
        if (w == d) return true;
      return false;
    };
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !inside(w) && (w->windowType() == Qt::ToolTip || w == Form_TC_Info.data()))
        over << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
    press(d->AA_Button_Cancel);
  });
  enter(2, 16);
  ASSERT_TRUE(waitFor([this] { return seen == 1 && !Form_Selection->CombinationsOpen; }, 6000));
  EXPECT_TRUE(over.isEmpty()) << over.join(", ").toStdString();
}

TEST_F(CombinationsFromStepTest, CancelAddsNothingAndNextWaitsForALine) {
  cancelDialog();
  enter(2, 16);
  ASSERT_TRUE(waitFor([this] { return seen == 1 && !Form_Selection->CombinationsOpen; }, 6000));
  EXPECT_EQ(visibleLines(), 0);
  EXPECT_EQ(storedLines(), 0);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM GROUPS").toInt(), 0);
  EXPECT_FALSE(Form_Selection->NextEnabled);
}

TEST_F(CombinationsFromStepTest, NextIntoAnEmptyPackagedLineOpensItsCombinations) {
  enter(2, 1 | 16,
        {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Hall', 1)",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
         "IS_POWER_MODE) VALUES (1, 1, 'QJX', 'VRF2PKVL', 'QJX-2.0KVL3', 0)",
         "SET GENERATOR ROOM_ID TO 10", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 10"});
  EXPECT_EQ(seen, 0) << "Tessaly comes first and has its room";
  cancelDialog();
  next();
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(bits, QList<int>{16});
  EXPECT_EQ(DataModule_Selection->CurrentTechnology, 16);
}

// ---- the room load calculation ----

// A Tessaly room "Office" of two units by load, and a load model of one item: 100 W/m² cooling,
// 2 W/m²/K heating.
class RoomLoadFromStepTest : public IndoorStepTest {
 protected:
  void enterOffice(bool sensible, bool calculatedGrouping = false) {
    QStringList sql = {
        "INSERT INTO LOAD_CALCULATION_1 VALUES ('OFF', 'Offices', 1)",
        "INSERT INTO LOAD_CALCULATION_2 VALUES ('OFF', 'WALL', 'Walls', 1)",
        "INSERT INTO LOAD_CALCULATION_3 VALUES ('OFF', 'WALL', 'BRICK', 'Brick', 1, 100, 2, 'msquare')",
        "INSERT INTO PARAMETERS (PA_CODE, PA_NUMERIC_1) VALUES ('heatindoortemp', 20)",
        "INSERT INTO PARAMETERS (PA_CODE, PA_NUMERIC_1) VALUES ('heatOutdoortemp', -5)",
        "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU, RO_VOLUME) VALUES (1, 1, 'Office', 2, 90)",
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY) VALUES (1, 1, "
        "NULL, 'QJX', 'VRF2PKVL')",
        "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY) VALUES (2, 1, "
        "NULL, 'QJX', 'VRF2PKVL')",
        "SET GENERATOR ROOM_ID TO 10",
        "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 10"};
    if (sensible) sql << "UPDATE SELECTION SET SE_USE_SENSIBLE_CF = 1";
    if (calculatedGrouping)
      sql << "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_CALCULATED, GR_OU_CODE) VALUES (5, 'Floor 1', 1, 'X')"
          << "UPDATE INDOOR_UNIT_SELECTION SET GR_ID = 5";
    enter(1, 1, sql);
  }
  // Opens the room's load calculation from the menu; in the dialog a 30 m² measure gives
  // 3000 W of cooling and 1500 W of heating.
  void runCalculation(bool ok) {
    whenDialog<TForm_selection_Load_Calculation>([ok](TForm_selection_Load_Calculation* d) {
      // 28 °C inside gives 35 °C outside: a temperature factor of 1.
      d->JvSpinEdit_Cooling_Indoor->setMaximum(30);
      d->JvSpinEdit_Cooling_Outdoor->setMaximum(37);
      d->JvSpinEdit_Cooling_Indoor->setFocus();
      d->JvSpinEdit_Cooling_Indoor->selectAll();
      QTest::keyClicks(d->JvSpinEdit_Cooling_Indoor, "28");
      QTest::keyClick(d->JvSpinEdit_Cooling_Indoor, Qt::Key_Tab);
      EXPECT_EQ(d->JvSpinEdit_Cooling_Outdoor->value(), 35);
      qvtest::ClickGridCell(d->AA_DBGrid_Visu_Room, "R3_SURFACE", 1);
      QWidget* editor = QApplication::focusWidget() ? QApplication::focusWidget() : d->AA_DBGrid_Visu_Room;
      QTest::keyClicks(editor, "30");
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : editor, Qt::Key_Tab);
      EXPECT_TRUE(qvtest::TimersFired({d->Timer_Calc_Load}));
      EXPECT_EQ(d->Label_Tot_Cool->text(), "3000.00");
      EXPECT_EQ(d->Label_Tot_Heat->text(), "1500.00");
      d->grab().save(grabDir() + "/indoor-room-load-calculation.png");
      press(ok ? d->AA_Button_OK : d->AA_Button_Cancel);
    });
    ASSERT_TRUE(lines()->Locate("IS_ID", 1));
    Form_Selection->PopupMenu_GridPopup();
    ASSERT_TRUE(Form_Selection->pm_Load_Calculation->isVisible()) << "Tessaly by load";
    Form_Selection->pm_Load_Calculation->trigger();
    QApplication::processEvents();
  }
  QVariant load(int line, const char* field) {
    return committed(QStringLiteral("SELECT %1 FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %2").arg(field).arg(line));
  }
};

TEST_F(RoomLoadFromStepTest, OkSpreadsTheRoomLoadsOverItsUnits) {
  enterOffice(false);
  runCalculation(true);
  EXPECT_EQ(seen, 1);
  for (int line : {1, 2}) {
    EXPECT_NEAR(load(line, "IS_TOTAL_COOLING_LOAD").toDouble(), 1.5, 1e-9) << line;
    EXPECT_NEAR(load(line, "IS_HEAT_LOAD").toDouble(), 0.75, 1e-9) << line;
    EXPECT_TRUE(load(line, "IS_SENSIBLE_COOLING_LOAD").isNull()) << line;
  }
  ASSERT_TRUE(lines()->Locate("IS_ID", 2));
  EXPECT_EQ(lines()->FieldByName("IS_TOTAL_COOLING_LOAD")->DisplayText(), "1500");
  EXPECT_EQ(lines()->FieldByName("IS_HEAT_LOAD")->DisplayText(), "750");
  EXPECT_FALSE(grid()->IsInputLocked());
  Form_Draw->grab().save(grabDir() + "/indoor-room-loads.png");
}

namespace {

// What keeps a picture button's caption from being read: drawn over its icon, on more than one
// line, cut at its right, or too near the picture's colour.
QStringList captionFaults(TAA_ButtonEx* b) {
  QStringList faults;
  const QString name = b->objectName() + QStringLiteral(" \"") + b->Caption() + u'"';
  const QImage with = b->grab().toImage();
  const QString caption = b->Caption();
  b->SetCaption(QString());
  const QImage without = b->grab().toImage();
  b->SetCaption(caption);
  QRect text;
  long contrast = 0, inked = 0;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x)
      if (with.pixel(x, y) != without.pixel(x, y)) {
        text |= QRect(x, y, 1, 1);
        contrast += std::abs(qGray(with.pixel(x, y)) - qGray(without.pixel(x, y)));
        ++inked;
      }
  if (inked == 0) return {name + ": no caption drawn"};
  if (text.left() < kSkinIconSize) faults << name + QStringLiteral(": written over the icon from x %1").arg(text.left());
  if (text.height() > QFontMetrics(b->font()).height())
    faults << name + QStringLiteral(": on more than one line (%1 px high)").arg(text.height());
  if (text.right() >= b->width() - 2) faults << name + QStringLiteral(": cut at the right");
  if (contrast / inked < 80) faults << name + QStringLiteral(": stands out by %1 grey levels").arg(contrast / inked);
  return faults;
}

}  // namespace

// The dialog's two model buttons read in each language: the caption light on the dark picture,
// beside its icon, whole on one line. The page keeps its caption of a line by load.
TEST_F(RoomLoadFromStepTest, TheModelButtonsReadInEachLanguage) {
  enterOffice(false);
  const qvtest::ShippedLanguages languages;
  for (const quint32 id : {i18n::DefaultLanguageID, 1036u, 1031u}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE((*languages).SetLanguageID(id));
    const QString caption = Form_Selection->Caption();
    QStringList faults;
    seen = 0;
    whenDialog<TForm_selection_Load_Calculation>([&](TForm_selection_Load_Calculation* d) {
      for (TAA_ButtonEx* b : {d->AA_Button_Restore_From_Model, d->AA_Button_Edit_Model}) faults << captionFaults(b);
      EXPECT_FALSE(d->AA_Button_Restore_From_Model->geometry().intersects(d->AA_Button_Edit_Model->geometry()));
      press(d->AA_Button_Cancel);
    });
    ASSERT_TRUE(lines()->Locate("IS_ID", 1));
    Form_Selection->PopupMenu_GridPopup();
    Form_Selection->pm_Load_Calculation->trigger();
    QApplication::processEvents();
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    EXPECT_EQ(Form_Selection->Caption(), caption) << "the page's caption of its state";
    EXPECT_TRUE(Form_Selection->Caption().contains(" : ")) << Form_Selection->Caption().toStdString();
  }
}

TEST_F(RoomLoadFromStepTest, WithSensibleOnlyTheCoolingShareIsSensible) {
  enterOffice(true);
  const double factor = DataModule_Reference->GetAverageSensibleFactor("VRF2P", 1);
  runCalculation(true);
  for (int line : {1, 2}) {
    EXPECT_NEAR(load(line, "IS_SENSIBLE_COOLING_LOAD").toDouble(), RoomLoadShare(3.0, 2, factor), 1e-9) << line;
    EXPECT_TRUE(load(line, "IS_TOTAL_COOLING_LOAD").isNull()) << line;
  }
}

TEST_F(RoomLoadFromStepTest, CancelLeavesTheLoads) {
  enterOffice(false);
  runCalculation(false);
  EXPECT_EQ(seen, 1);
  for (int line : {1, 2}) EXPECT_TRUE(load(line, "IS_TOTAL_COOLING_LOAD").isNull()) << line;
  EXPECT_EQ(committed("SELECT COUNT(*) FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = 1").toInt(), 0);
}

TEST_F(RoomLoadFromStepTest, ARoomOfACalculatedGroupingAsksFirst) {
  enterOffice(false, true);
  // No: no calculation, the grouping keeps its result.
  int from = dialogs.size();
  answerNext({mrNo});
  runCalculation(true);
  EXPECT_EQ(seen, 0);
  ASSERT_EQ(dialogsSince(from).size(), 1);
  EXPECT_TRUE(dialogsSince(from)[0].startsWith("Room \"Office\" is affected to at least one grouping."));
  EXPECT_EQ(committed("SELECT GR_CALCULATED FROM GROUPS WHERE GR_ID = 5").toInt(), 1);
  EXPECT_TRUE(load(1, "IS_TOTAL_COOLING_LOAD").isNull());
  // Yes twice: the grouping is reset and the calculation opens.
  answerNext({mrYes, mrYes});
  runCalculation(true);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(committed("SELECT GR_CALCULATED FROM GROUPS WHERE GR_ID = 5").toInt(), 0);
  EXPECT_NEAR(load(1, "IS_TOTAL_COOLING_LOAD").toDouble(), 1.5, 1e-9);
}

// Whatever the model editor did (its OK and its restore of the firm's model commit the user
// transaction), the room dialog's OK keeps and its Cancel undoes the room work done after it.
TEST_F(RoomLoadFromStepTest, TheRoomDialogCancelsAndKeepsWhateverTheModelEditorDid) {
  struct Case {
    bool restore, editorOk, roomOk;
    QVariant stored;  // the measure typed after the editor, as committed afterwards
    bool roomRestore = false;  // the room's own RESTORE FROM USER MODEL before the editor
  } cases[] = {{true, false, false, QVariant()}, {true, false, true, 30.0},     {false, true, false, QVariant()},
               {true, true, true, 30.0},         {false, false, false, QVariant()}, {false, false, true, 30.0},
               {false, true, true, 30.0},        {false, false, true, 30.0, true}};
  enterOffice(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "restore " << c.restore << ", editor OK " << c.editorOk << ", room OK "
                                    << c.roomOk << ", room restore " << c.roomRestore);
    // The room starts again from the user's one-item model (a restore replaced it by the firm's).
    qvtest::AppDbTest::Exec(user(), {"DELETE FROM LOAD_CALCULATION_3_ROOM", "DELETE FROM LOAD_CALCULATION_2_ROOM",
                                     "DELETE FROM LOAD_CALCULATION_1_ROOM", "DELETE FROM LOAD_CALCULATION_3",
                                     "DELETE FROM LOAD_CALCULATION_2", "DELETE FROM LOAD_CALCULATION_1",
                                     "INSERT INTO LOAD_CALCULATION_1 VALUES ('OFF', 'Offices', 1)",
                                     "INSERT INTO LOAD_CALCULATION_2 VALUES ('OFF', 'WALL', 'Walls', 1)",
                                     "INSERT INTO LOAD_CALCULATION_3 VALUES ('OFF', 'WALL', 'BRICK', 'Brick', 1, 100, 2, "
                                     "'msquare')"});
    seen = 0;
    bool closed = false;
    double cooling = 0, expected = 0;
    const QVariant lineLoadBefore = load(1, "IS_TOTAL_COOLING_LOAD");
    whenDialog<TForm_selection_Load_Calculation>([&](TForm_selection_Load_Calculation* d) {
      waiting_ = nullptr;  // this wait is running: the next one must not delete it
      whenDialog<TForm_selection_Load_Calculation_model>([&](TForm_selection_Load_Calculation_model* editor) {
        if (c.restore) press(editor->AA_Button_Restore_From_Veltora_Model);  // the question: Yes
        press(c.editorOk ? editor->AA_Button_OK : editor->AA_Button_Cancel);
      });
      if (c.roomRestore) press(d->AA_Button_Restore_From_Model);  // the question: Yes
      press(d->AA_Button_Edit_Model);
      // The closed editor gives the activation back to the dialog, as a window manager does.
      ASSERT_TRUE(qvtest::ShowActive(d));
      // A summer's outdoor temperature: the stored selection has none, and 0 °C would give a
      // negative cooling load, which no line takes.
      d->JvSpinEdit_Cooling_Outdoor->setFocus();
      QTest::keyClick(d->JvSpinEdit_Cooling_Outdoor, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(d->JvSpinEdit_Cooling_Outdoor, "35");
      QTest::keyClick(d->JvSpinEdit_Cooling_Outdoor, Qt::Key_Tab);
      qvtest::ClickGridCell(d->AA_DBGrid_Visu_Room, "R3_SURFACE", 1);
      QWidget* editor = QApplication::focusWidget() ? QApplication::focusWidget() : d->AA_DBGrid_Visu_Room;
      QTest::keyClicks(editor, "30");
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : editor, Qt::Key_Tab);
      EXPECT_TRUE(qvtest::TimersFired({d->Timer_Calc_Load}));
      cooling = d->Label_Tot_Cool->text().toDouble();
      expected = 30 * 100 * TDataModule_Load_Calculation::CoolingTemperatureFactor(d->JvSpinEdit_Cooling_Outdoor->value());
      press(c.roomOk ? d->AA_Button_OK : d->AA_Button_Cancel);
      closed = !d->isVisible();
    });
    ASSERT_TRUE(lines()->Locate("IS_ID", 1));
    Form_Selection->PopupMenu_GridPopup();
    Form_Selection->pm_Load_Calculation->trigger();
    QApplication::processEvents();
    EXPECT_EQ(seen, 2);
    EXPECT_TRUE(closed) << "the button closes the dialog";
    // What a later commit of the shared transaction writes.
    DataModule_Main->IBTransaction_User->CommitRetaining();
    const QVariant stored = committed("SELECT R3_SURFACE FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = 1 AND R3_CODE = 'BRICK'");
    if (c.stored.isValid())
      EXPECT_EQ(stored.toDouble(), c.stored.toDouble());
    else
      EXPECT_TRUE(!stored.isValid() || stored.isNull()) << stored.toString().toStdString();
    // OK hands the room's loads to its lines (kW, shared by its two units); Cancel leaves them.
    const QVariant lineLoad = load(1, "IS_TOTAL_COOLING_LOAD");
    EXPECT_NEAR(cooling, expected, 0.005) << "the typed measure reaches the room's item";
    if (c.roomOk) {
      EXPECT_NEAR(lineLoad.toDouble(), cooling / 1000 / 2, 1e-5);  // the label shows 0.01 W
    } else {
      EXPECT_EQ(lineLoad, lineLoadBefore);
    }
  }
}

// ---- groupings named after their room ----

class PackagedGroupingTest : public IndoorStepTest {
 protected:
  // A room of the given line whose one line belongs to grouping 7 ("Hall"), with a drawing and
  // the room's load-calculation copy.
  void enterHall(int bit, const char* category, int calculated = 0) {
    // The centrifugal line's variant is asked on the type step: the combination as chosen.
    if (bit == 2) whenDialog<TForm_Selection_Type_Centrifuge>([](TForm_Selection_Type_Centrifuge* d) { press(d->AA_Button_OK); });
    enter(2, bit,
          {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Hall', 1)",
           "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_CALCULATED, GR_OU_CODE) VALUES (7, 'Hall', " +
               QString::number(calculated) + ", 'X')",
           QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY) "
                          "VALUES (1, 1, 7, 'QJX', '%1')")
               .arg(category),
           "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE) VALUES (3, 7, 1)",
           "INSERT INTO LOAD_CALCULATION_1_ROOM (RO_ID, R1_CODE, R1_SHORT_NAME) VALUES (1, 'OFF', 'Offices')",
           "SET GENERATOR ROOM_ID TO 10", "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 10",
           "SET GENERATOR GROUPS_ID TO 10"});
    ASSERT_EQ(visibleLines(), 1);
  }
  QString groupName() const { return committed("SELECT GR_SHORT_NAME FROM GROUPS WHERE GR_ID = 7").toString(); }
};

TEST_F(PackagedGroupingTest, RenamingACentrifugalRoomRenamesItsGrouping) {
  enterHall(2, "WMB");
  ASSERT_TRUE(lines()->Locate("IS_ID", 1));
  typeInto("RO_SHORT_NAME", "Lobby");
  if (IsEditMode(lines()->State())) lines()->Post();
  EXPECT_EQ(committed("SELECT RO_SHORT_NAME FROM ROOM WHERE RO_ID = 1").toString(), "Lobby");
  EXPECT_EQ(groupName(), "Lobby");
  EXPECT_EQ(DataModule_Selection->CurrentTechnology, 2) << "the step keeps its product line";
  EXPECT_EQ(lines()->FieldByName("lkup_GroupName")->AsString(), "Lobby");
}

TEST_F(PackagedGroupingTest, TheMenuOfAGroupedLineClearsOrRenamesItsGrouping) {
  enterHall(16, "QJ");
  ASSERT_TRUE(lines()->Locate("IS_ID", 1));
  Form_Selection->PopupMenu_GridPopup();
  EXPECT_EQ(Form_Selection->pm_Delete_Line->text(), "Clear Grouping : \"Hall\"");
  ASSERT_TRUE(Form_Selection->pm_Extra);
  EXPECT_EQ(Form_Selection->pm_Extra->text(), "Rename : \"Hall\"");
  EXPECT_FALSE(Form_Selection->pm_Add_Room->isVisible());
  EXPECT_FALSE(Form_Selection->pm_Load_Calculation->isVisible());
  Form_Selection->PopupMenu_Grid->popup(grid()->mapToGlobal(QPoint(40, 80)));
  ASSERT_TRUE(QTest::qWaitFor([] { return Form_Selection->PopupMenu_Grid->isVisible(); }, qvtest::kWaitCeilingMs));
  Form_Selection->PopupMenu_Grid->grab().save(grabDir() + "/indoor-packaged-menu.png");
  Form_Selection->PopupMenu_Grid->close();

  whenDialog<TForm_Rename_Group>([](TForm_Rename_Group* d) {
    EXPECT_EQ(d->Edit_Old_Group_Name->text(), "Hall");
    d->Edit_New_Group_Name->setFocus();
    d->Edit_New_Group_Name->selectAll();
    QTest::keyClicks(d->Edit_New_Group_Name, "Atrium");
    press(d->AA_Button_OK);
  });
  Form_Selection->pm_Extra->trigger();
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(groupName(), "Atrium");
  EXPECT_EQ(DataModule_Selection->CurrentTechnology, 16);
  // The next popup builds a fresh rename item with the new name.
  Form_Selection->PopupMenu_GridPopup();
  EXPECT_EQ(Form_Selection->pm_Extra->text(), "Rename : \"Atrium\"");
}

// ---- deleting a packaged combination ----

TEST_F(PackagedGroupingTest, DeletingAnUncalculatedCombinationTakesItsGroupingRoomAndCopies) {
  enterHall(16, "QJ");
  ASSERT_TRUE(lines()->Locate("IS_ID", 1));
  const int from = dialogs.size();
  grid()->setFocus();
  QTest::keyClick(grid(), Qt::Key_D, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_TRUE(dialogsSince(from).isEmpty()) << dialogsSince(from).join('|').toStdString();
  EXPECT_EQ(storedLines(), 0);
  EXPECT_EQ(visibleLines(), 0);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM GROUPS").toInt(), 0);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM DRAWING").toInt(), 0);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM ROOM").toInt(), 0);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM LOAD_CALCULATION_1_ROOM").toInt(), 0);
  EXPECT_FALSE(Form_Selection->NextEnabled);
}

TEST_F(PackagedGroupingTest, DeletingACalculatedCombinationIsConfirmedTwice) {
  enterHall(16, "QJ", 1);
  ASSERT_TRUE(lines()->Locate("IS_ID", 1));
  int from = dialogs.size();
  answerNext({mrNo});
  Form_Selection->PopupMenu_GridPopup();
  Form_Selection->pm_Delete_Line->trigger();
  QApplication::processEvents();
  ASSERT_EQ(dialogsSince(from).size(), 1);
  EXPECT_TRUE(dialogsSince(from)[0].startsWith("This Indoor Unit is affected to one grouping.")) << dialogsSince(from)[0].toStdString();
  EXPECT_EQ(storedLines(), 1);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM DRAWING").toInt(), 1);
  from = dialogs.size();
  answerNext({mrYes, mrYes});
  ASSERT_TRUE(lines()->Locate("IS_ID", 1));
  Form_Selection->PopupMenu_GridPopup();
  Form_Selection->pm_Delete_Line->trigger();
  QApplication::processEvents();
  EXPECT_EQ(dialogsSince(from).size(), 2);
  EXPECT_EQ(storedLines(), 0);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM GROUPS").toInt(), 0);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM DRAWING").toInt(), 0);
}

// ---- change-over-box cells ----

// Five Tessaly heat-recovery rooms of one 2 HP unit each, by reference.
class ChBoxCellsTest : public IndoorStepTest {
 protected:
  void SetUp() override {
    IndoorStepTest::SetUp();
    QStringList sql;
    for (int i = 1; i <= 5; ++i)
      sql << QStringLiteral("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (%1, 1, 'R%1', 1)").arg(i)
          << QStringLiteral("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                            "IS_IU_CODE, IS_POWER_MODE) VALUES (%1, %1, 'QJX', 'VRF3PKDM', 'QJX-2.0KVL3', 2)")
                 .arg(i);
    sql << "SET GENERATOR ROOM_ID TO 10" << "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 10";
    enter(2, 1, sql);
  }
  QString box(int line) const {
    return committed(QStringLiteral("SELECT IS_CH_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %1").arg(line)).toString();
  }
};

TEST_F(ChBoxCellsTest, AGroupTakesItsSmallestBoxAndFitsAgainAfterADelete) {
  EXPECT_TRUE(columnVisible("IS_CHBOX_GROUP"));
  EXPECT_TRUE(columnVisible("lkup_CHBox"));
  // A box chosen for a line without a group opens a new group for it.
  ASSERT_TRUE(lines()->Locate("IS_ID", 1));
  lines()->Edit();
  lines()->FieldByName("IS_CH_CODE")->SetAsString("XB-6.0R1");  // what the box list writes
  if (IsEditMode(lines()->State())) lines()->Post();
  EXPECT_EQ(committed("SELECT IS_CHBOX_GROUP FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 1").toInt(), 1);
  // Typing the group number line after line: the group's box grows with it (6 HP and four units,
  // then 10 HP, then eight units).
  struct Step {
    int line;
    const char* box;  // every line of the group after the step
  } steps[] = {{1, "XB-6.0R1"}, {2, "XB-6.0R1"}, {3, "XB-6.0R1"}, {4, "XB-10.0R1"}, {5, "XB-10.0R2"}};
  for (const Step& s : steps) {
    ASSERT_TRUE(lines()->Locate("IS_ID", s.line));
    typeInto("IS_CHBOX_GROUP", "1");
    if (IsEditMode(lines()->State())) lines()->Post();
    for (int l = 1; l <= s.line; ++l) EXPECT_EQ(box(l), s.box) << "after line " << s.line << ", line " << l;
  }
  Form_Draw->grab().save(grabDir() + "/indoor-chbox-groups.png");

  // The box list offers what carries the group: its category, its five units and 10 HP.
  ASSERT_TRUE(lines()->Locate("IS_ID", 5));
  for (int i = 0; i < grid()->Columns().Count(); ++i)
    if (grid()->Columns()[i]->FieldName() == "lkup_CHBox") grid()->SetSelectedIndex(i);
  grid()->setFocus();
  QTest::keyClick(grid(), Qt::Key_F2);
  QApplication::processEvents();
  QWidget* editor = grid()->Editor();
  ASSERT_TRUE(editor && editor->isVisible());
  ASSERT_EQ(grid()->CurrentColumn()->FieldName(), "lkup_CHBox");
  // The cell's drop-down button.
  auto* list = qobject_cast<TDBGridInplaceEdit*>(editor);
  ASSERT_TRUE(list);
  list->DropDown();
  QApplication::processEvents();
  EXPECT_TRUE(Form_Selection->ListOpen);
  EXPECT_EQ(DataModule_Selection->ChBoxFilterCategory, "VRF3PKDM");
  EXPECT_EQ(DataModule_Selection->ChBoxFilterMinUnits, 5);
  EXPECT_DOUBLE_EQ(DataModule_Selection->ChBoxFilterMinCapacity, 10);
  Form_Draw->grab().save(grabDir() + "/indoor-chbox-list.png");
  QTest::keyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(Form_Selection->ListOpen);
  EXPECT_TRUE(DataModule_Selection->ChBoxFilterCategory.isEmpty());

  // Deleting two rooms: the three lines left fit the smallest box again, without a question.
  const int from = dialogs.size();
  for (int line : {5, 4}) {
    ASSERT_TRUE(lines()->Locate("IS_ID", line));
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_D, Qt::ControlModifier);
    QApplication::processEvents();
  }
  EXPECT_TRUE(dialogsSince(from).isEmpty()) << dialogsSince(from).join('|').toStdString();
  EXPECT_EQ(storedLines(), 3);
  for (int l = 1; l <= 3; ++l) EXPECT_EQ(box(l), "XB-6.0R1") << l;
}

// ---- migration of Tessaly lines ----

struct MigrationCase {
  const char* name;
  int line;  // 1: VOR-502XKVL of VRF2PKVL; 2: QJX-2.0KVL3 of VRF3PKDM in box group 1
  const char* target;
  std::vector<int> answers;  // erase the groupings (twice), then carry units and boxes over
  const char* category;      // the line's category afterwards
  const char* code;          // its unit code afterwards
  bool boxCleared, drawingKept;
};

class MigrationTest : public IndoorStepTest, public testing::WithParamInterface<MigrationCase> {};

TEST_P(MigrationTest, MigratesTheLinesOfTheCurrentRange) {
  const MigrationCase& c = GetParam();
  enter(2, 1,
        {"INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (1, 1, 'Hall', 1)",
         "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (2, 1, 'Shop', 1)",
         "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_CALCULATED) VALUES (9, 'G9', 0)",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
         "IS_POWER_MODE) VALUES (1, 1, 9, 'VOR', 'VRF2PKVL', 'VOR-502XKVL', 0)",
         "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, "
         "IS_POWER_MODE, IS_CHBOX_GROUP, IS_CH_CODE) VALUES (2, 2, 9, 'QJX', 'VRF3PKDM', 'QJX-2.0KVL3', 2, 1, "
         "'XB-6.0R1')",
         "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE) VALUES (3, 9, 1)", "SET GENERATOR ROOM_ID TO 10",
         "SET GENERATOR INDOOR_UNIT_SELECTION_ID TO 10", "SET GENERATOR GROUPS_ID TO 10"});
  ASSERT_TRUE(lines()->Locate("IS_ID", c.line));
  Form_Selection->PopupMenu_GridPopup();
  ASSERT_TRUE(Form_Selection->pm_Extra);
  QMenu* ranges = Form_Selection->pm_Extra->menu<QMenu*>();
  ASSERT_TRUE(ranges);
  QAction* target = ranges->findChild<QAction*>(QString::fromLatin1(c.target));
  ASSERT_TRUE(target) << c.target;
  const int from = dialogs.size();
  answerNext(c.answers);
  target->trigger();
  QApplication::processEvents();

  const QStringList asked = dialogsSince(from);
  ASSERT_EQ(asked.size(), int(c.answers.size())) << asked.join('|').toStdString();
  EXPECT_TRUE(asked[0].startsWith("Warning ! If you change the type of selection")) << asked[0].toStdString();
  if (asked.size() == 3) { EXPECT_EQ(asked[2], "Do you also want migrate indoor units and CH boxes ?"); }
  const QString row = QStringLiteral(" FROM INDOOR_UNIT_SELECTION WHERE IS_ID = %1").arg(c.line);
  EXPECT_EQ(committed("SELECT IS_TECHNOLOGY_CATEGORY" + row).toString(), c.category);
  EXPECT_EQ(committed("SELECT IS_IU_CODE" + row).toString(), c.code);
  if (c.line == 2) {
    EXPECT_EQ(committed("SELECT IS_CH_CODE" + row).isNull(), c.boxCleared);
    EXPECT_EQ(committed("SELECT IS_CHBOX_GROUP" + row).isNull(), c.boxCleared);
  }
  EXPECT_EQ(committed("SELECT COUNT(*) FROM DRAWING WHERE DR_ID = 3").toInt(), c.drawingKept ? 1 : 0);
  EXPECT_FALSE(DataModule_Selection->BatchUpdate);
  EXPECT_FALSE(DataModule_Selection->KeepDrawings);
  EXPECT_FALSE(DataModule_Selection->ChBoxGroupGuard || DataModule_Selection->ChBoxCodeGuard);
  EXPECT_FALSE(Form_Selection->MigrateCarry);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, MigrationTest,
    testing::Values(
        // Both without boxes: the drawings stay; the unit follows to the closest one.
        MigrationCase{"CarryUnits", 1, "VRF2PKVRT", {mrYes, mrYes, mrYes}, "VRF2PKVRT", "VOR-502KVL", false, true},
        MigrationCase{"DropUnits", 1, "VRF2PKVRT", {mrYes, mrYes, mrNo}, "VRF2PKVRT", "", false, true},
        // To a range with boxes: the drawings go; the unit is offered there as it is.
        MigrationCase{"IntoBoxes", 1, "VRF3PKDM", {mrYes, mrYes, mrYes}, "VRF3PKDM", "VOR-502XKVL", false, false},
        // Out of a range with boxes: the line's box goes too.
        MigrationCase{"OutOfBoxes", 2, "VRF2PKVL", {mrYes, mrYes, mrYes}, "VRF2PKVL", "QJX-2.0KVL3", true, false},
        // The groupings not given up: nothing changes and nothing more is asked.
        MigrationCase{"Declined", 1, "VRF2PKVRT", {mrYes, mrNo}, "VRF2PKVL", "VOR-502XKVL", false, true}),
    [](const testing::TestParamInfo<MigrationCase>& info) { return std::string(info.param.name); });

}  // namespace
