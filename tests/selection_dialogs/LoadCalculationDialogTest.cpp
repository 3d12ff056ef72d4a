// The room load calculation and the model editor on a fresh user database with the catalogue,
// driven through their widgets.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include "Comp/grids/AA_GridEditors.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/ui/uApplication.h"
#include "platform/data/TMemTable.h"
#include "platform/sys/ErrorBoundary.h"
#include "selection/uDataModule_Load_Calculation.h"
#include "selection/uSelection_Sql.h"
#include "selection_ui/uForm_selection_Load_Calculation.h"
#include "selection_ui/uForm_selection_Load_Calculation_model.h"
#include "tests/selection_dialogs/DialogFixture.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/GridClicks.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"

namespace qvtest {
namespace {

TEST(LoadTemperatureFactors, CoolingAndHeating) {
  struct Case {
    double outdoor;
    double factor;
  } cooling[] = {{35, 1}, {40, 1.15}, {30, 0.85}, {46, 1.33}};
  for (const Case& c : cooling)
    EXPECT_EQ(TDataModule_Load_Calculation::CoolingTemperatureFactor(c.outdoor), c.factor) << c.outdoor;
  struct HeatCase {
    double indoor, outdoor, factor;
  } heating[] = {{20, -5, 25}, {20, 25, 5}, {25, 20, 5}, {20, 20, 0}};
  for (const HeatCase& c : heating)
    EXPECT_EQ(TDataModule_Load_Calculation::HeatingTemperatureFactor(c.indoor, c.outdoor), c.factor) << c.indoor;
}

// Room 1 ("Office") against a model of one item: 100 W/m² cooling, 2 W/m²/K heating.
class RoomLoadTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Exec(userPath, {"INSERT INTO LOAD_CALCULATION_1 VALUES ('OFF', 'Offices', 1)",
                    "INSERT INTO LOAD_CALCULATION_1 VALUES ('CodeEnd1', 'End', 99)",
                    "INSERT INTO LOAD_CALCULATION_2 VALUES ('OFF', 'WALL', 'Walls', 1)",
                    "INSERT INTO LOAD_CALCULATION_2 VALUES ('CodeEnd1', 'CodeEnd2', 'End', 99)",
                    "INSERT INTO LOAD_CALCULATION_3 VALUES ('OFF', 'WALL', 'BRICK', 'Brick', 1, 100, 2, 'msquare')",
                    "INSERT INTO LOAD_CALCULATION_3 VALUES ('CodeEnd1', 'CodeEnd2', 'CodeEnd3', 'End', 99, 0, 0, 'nounit')",
                    "INSERT INTO PARAMETERS (PA_CODE, PA_NUMERIC_1) VALUES ('heatindoortemp', 20)",
                    "INSERT INTO PARAMETERS (PA_CODE, PA_NUMERIC_1) VALUES ('heatOutdoortemp', -5)",
                    "UPDATE SELECTION SET SE_INDOOR_COOLING_TEMP = 24, SE_OUTDOOR_COOLING_TEMP = 31, "
                    "SE_INDOOR_HEATING_TEMP = 20, SE_OUTDOOR_HEATING_TEMP = 0"});
    LoadSelection();
  }
  int open(std::function<void(TForm_selection_Load_Calculation*)> steps) {
    During([steps] {
      Activate(Form_selection_Load_Calculation);
      steps(Form_selection_Load_Calculation);
    });
    infos = TForm_Infos(TForm_Params{1});
    return draw->ShowModalForm(Form_selection_Load_Calculation, nullptr, &infos);
  }
  // Types a temperature into a spin box as a user does.
  static void typeInto(QSpinBox* box, int value) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Tab);
  }
  static void typeMeasure(TForm_selection_Load_Calculation* d, const char* text) {
    ClickCell(d->AA_DBGrid_Visu_Room, "R3_SURFACE", 1);
    QTest::keyClicks(Focused(d->AA_DBGrid_Visu_Room), text);
    QTest::keyClick(Focused(d->AA_DBGrid_Visu_Room), Qt::Key_Tab);
    EXPECT_TRUE(TimersFired({d->Timer_Calc_Load}));
  }
  TForm_Infos infos;
};

TEST_F(RoomLoadTest, MeasuresGiveTheRoomTotalsInKilowatts) {
  const int result = open([](TForm_selection_Load_Calculation* d) {
    // The selection's cooling pair; the heating pair from the user's parameters.
    EXPECT_EQ(d->JvSpinEdit_Cooling_Indoor->value(), 24);
    EXPECT_EQ(d->JvSpinEdit_Cooling_Outdoor->value(), 31);
    // The room starts with the model's item, not its end rows.
    EXPECT_EQ(d->DataModule->kbmMemTable_Visu_Room->RecordCount(), 1);
    EXPECT_EQ(d->JvSpinEdit_Heating_Indoor->value(), 20);
    EXPECT_EQ(d->JvSpinEdit_Heating_Outdoor->value(), -5);
    d->JvSpinEdit_Cooling_Indoor->setMaximum(30);
    d->JvSpinEdit_Cooling_Outdoor->setMaximum(37);
    typeInto(d->JvSpinEdit_Cooling_Indoor, 28);
    EXPECT_EQ(d->JvSpinEdit_Cooling_Outdoor->value(), 35);
    typeMeasure(d, "20");
    EXPECT_EQ(d->Label_Tot_Cool->text(), "2000.00");
    EXPECT_EQ(d->Label_Tot_Heat->text(), "1000.00");
    Grab(d, "room-load-calculation");
    Click(d->AA_Button_OK);
  });
  ASSERT_EQ(result, 1);
  const auto totals = infos.Result<TRoomLoadTotals>(0);
  EXPECT_DOUBLE_EQ(totals.HeatingKw, 1);
  EXPECT_DOUBLE_EQ(totals.CoolingKw, 2);
  EXPECT_EQ(committed("SELECT R3_COOLING_CAPACITY FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = 1").toDouble(), 2000);
}

// A negative measure, with the program's own error dialog: refused once, naming the range; the
// room keeps its earlier measure and totals, and OK hands the line no negative load and stores
// none.
TEST_F(RoomLoadTest, ANegativeMeasureIsRefusedAndNoNegativeLoadIsHanded) {
  const sys::TErrorBoundary previous = sys::SetErrorBoundary(&ShowException);
  const auto boundary = qScopeGuard([previous] { sys::SetErrorBoundary(previous); });
  MessageDialogAnswerer dialogs;
  const int result = open([&dialogs](TForm_selection_Load_Calculation* d) {
    d->JvSpinEdit_Cooling_Indoor->setMaximum(30);
    d->JvSpinEdit_Cooling_Outdoor->setMaximum(37);
    typeInto(d->JvSpinEdit_Cooling_Indoor, 28);
    typeMeasure(d, "20");
    dialogs.Texts.clear();
    ClickCell(d->AA_DBGrid_Visu_Room, "R3_SURFACE", 1);
    // F2 opens the cell's editor with its text; Backspace takes the text away.
    QTest::keyClick(Focused(d->AA_DBGrid_Visu_Room), Qt::Key_F2);
    for (int i = 0; i < 8; ++i) QTest::keyClick(Focused(d->AA_DBGrid_Visu_Room), Qt::Key_Backspace);
    QTest::keyClicks(Focused(d->AA_DBGrid_Visu_Room), "-20");
    QTest::keyClick(Focused(d->AA_DBGrid_Visu_Room), Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_EQ(dialogs.Texts.size(), 1) << dialogs.Texts.join('|').toStdString();
    EXPECT_TRUE(dialogs.Texts[0].startsWith(QLatin1String("-20 ")) && dialogs.Texts[0].contains(QLatin1String("100000")))
        << dialogs.Texts[0].toStdString();
    EXPECT_EQ(d->Label_Tot_Cool->text(), "2000.00");
    EXPECT_EQ(d->Label_Tot_Heat->text(), "1000.00");
    Click(d->AA_Button_OK);
  });
  ASSERT_EQ(result, 1);
  const auto totals = infos.Result<TRoomLoadTotals>(0);
  EXPECT_DOUBLE_EQ(totals.CoolingKw, 2);
  EXPECT_DOUBLE_EQ(totals.HeatingKw, 1);
  EXPECT_EQ(committed("SELECT MIN(R3_COOLING_CAPACITY) FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = 1").toDouble(), 2000);
  EXPECT_EQ(committed("SELECT MIN(R3_HEATING_CAPACITY) FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = 1").toDouble(), 1000);
}

// On a German desktop a measure is typed with a comma and the totals read with one.
TEST_F(RoomLoadTest, AGermanDesktopTypesAndReadsCommas) {
  const ScopedLocale german("de_DE");
  const int result = open([](TForm_selection_Load_Calculation* d) {
    d->JvSpinEdit_Cooling_Indoor->setMaximum(30);
    d->JvSpinEdit_Cooling_Outdoor->setMaximum(37);
    typeInto(d->JvSpinEdit_Cooling_Indoor, 28);
    typeMeasure(d, "20,5");
    EXPECT_EQ(d->Label_Tot_Cool->text().toStdString(), "2050,00");
    EXPECT_EQ(d->Label_Tot_Heat->text().toStdString(), "1025,00");
    Click(d->AA_Button_OK);
  });
  ASSERT_EQ(result, 1);
  EXPECT_DOUBLE_EQ(infos.Result<TRoomLoadTotals>(0).CoolingKw, 2.05);
  EXPECT_EQ(committed("SELECT R3_COOLING_CAPACITY FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = 1").toDouble(), 2050);
}

// A temperature typed, then OK pressed at once (the recalculation still waiting on its timer),
// hands over the loads of the typed temperature: OK takes the typed value and runs the waiting
// recalculation first. Measure 30 m²: cooling 3000 W × 0.88 at 24/31, × 0.76 at 20/27; heating
// 30 × 2 W/m²/K × (indoor - outdoor).
TEST_F(RoomLoadTest, ATemperatureTypedThenOkAtOnceHandsOverItsLoads) {
  enum class Reach { DoubleClick, ClickCtrlA, Tab };
  enum class Confirm { OkAtOnce, EnterThenOk, TabThenOk };
  const struct {
    bool heating;
    Reach reach;
    Confirm confirm;
    double coolingKw, heatingKw;
  } cases[] = {
      {false, Reach::DoubleClick, Confirm::OkAtOnce, 2.28, 1.5},    {false, Reach::ClickCtrlA, Confirm::OkAtOnce, 2.28, 1.5},
      {false, Reach::ClickCtrlA, Confirm::EnterThenOk, 2.28, 1.5},  {false, Reach::DoubleClick, Confirm::TabThenOk, 2.28, 1.5},
      {false, Reach::Tab, Confirm::OkAtOnce, 2.28, 1.5},            {true, Reach::DoubleClick, Confirm::OkAtOnce, 2.64, 1.62},
      {true, Reach::ClickCtrlA, Confirm::EnterThenOk, 2.64, 1.62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "heating " << c.heating << " reach " << int(c.reach) << " confirm " << int(c.confirm));
    const int result = open([&c](TForm_selection_Load_Calculation* d) {
      typeMeasure(d, "30");
      EXPECT_EQ(d->Label_Tot_Cool->text().toStdString(), "2640.00");
      QSpinBox* box = c.heating ? d->JvSpinEdit_Heating_Indoor : d->JvSpinEdit_Cooling_Indoor;
      switch (c.reach) {
        case Reach::DoubleClick: UserDoubleClick(box->findChild<QLineEdit*>()); break;
        case Reach::ClickCtrlA:
          UserClick(box->findChild<QLineEdit*>());
          UserWindowKey(box, Qt::Key_A, Qt::ControlModifier);
          break;
        case Reach::Tab: {
          QWidget* before = box->previousInFocusChain();
          while (before && (box->isAncestorOf(before) || !before->isVisible() || !(before->focusPolicy() & Qt::TabFocus)))
            before = before->previousInFocusChain();
          UserWindowKey(box, Qt::Key_Tab, {}, before);
          break;
        }
      }
      EXPECT_TRUE(box->hasFocus());
      UserType(box, c.heating ? "22" : "20");
      if (c.confirm == Confirm::EnterThenOk) UserWindowKey(box, Qt::Key_Return);
      if (c.confirm == Confirm::TabThenOk) UserWindowKey(box, Qt::Key_Tab);
      PostedUserClick(d->AA_Button_OK);
    });
    ASSERT_EQ(result, 1);
    const auto totals = infos.Result<TRoomLoadTotals>(0);
    EXPECT_NEAR(totals.CoolingKw, c.coolingKw, 1e-9);
    EXPECT_NEAR(totals.HeatingKw, c.heatingKw, 1e-9);
    EXPECT_NEAR(committed("SELECT R3_COOLING_CAPACITY FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = 1").toDouble(),
                c.coolingKw * 1000, 1e-6);
  }
}

// A measure typed while the recalculation of a temperature just typed waits on its timer: the
// timer's refill of the room's lines comes while the measure is still in the cell's editor, and
// what is typed is kept, however the cell was reached and the measure confirmed; one beyond its
// bound is refused with its message. Cooling indoor 20 (20/27): 100 W/m² × 0.76; heating 2 W/m²/K
// × 25.
TEST_F(RoomLoadTest, AMeasureTypedWhileTheRoomIsRecalculatedIsKept) {
  const sys::TErrorBoundary previous = sys::SetErrorBoundary(&ShowException);
  const auto boundary = qScopeGuard([previous] { sys::SetErrorBoundary(previous); });
  enum class Reach { Click, F2, DoubleClick };
  enum class Confirm { Tab, Enter, OkAtOnce };
  const struct {
    Reach reach;
    Confirm confirm;
    double measure;  // 0: "-20", beyond the bound
  } cases[] = {
      {Reach::Click, Confirm::Tab, 40.5},      {Reach::Click, Confirm::Enter, 40.5},
      {Reach::Click, Confirm::OkAtOnce, 40.5}, {Reach::F2, Confirm::Tab, 40.5},
      {Reach::DoubleClick, Confirm::Enter, 40.5}, {Reach::DoubleClick, Confirm::OkAtOnce, 40.5},
      {Reach::Click, Confirm::Enter, 0},       {Reach::F2, Confirm::Tab, 0},
  };
  for (const char* locale : {"en_US", "de_DE"}) {
    const ScopedLocale scoped(locale);
    for (const auto& c : cases) {
      const QString typed = c.measure > 0 ? QLocale().toString(c.measure, 'f', 1) : QStringLiteral("-20");
      SCOPED_TRACE(testing::Message() << locale << " reach " << int(c.reach) << " confirm " << int(c.confirm) << " typed "
                                      << typed.toStdString());
      MessageDialogAnswerer dialogs;
      const int result = open([&](TForm_selection_Load_Calculation* d) {
        // A step that fails leaves the dialog: it is closed rather than waited on.
        QTimer::singleShot(4 * kWaitCeilingMs, d, [d] { d->reject(); });
        typeMeasure(d, "30");
        dialogs.Texts.clear();
        dialogs.Shown = 0;
        // The recalculation is held on its timer until the measure is in the editor, then its tick
        // comes: as when the user types within the half second after the temperature.
        d->Timer_Calc_Load->setInterval(3600 * 1000);
        QLineEdit* temperature = d->JvSpinEdit_Cooling_Indoor->findChild<QLineEdit*>();
        UserDoubleClick(temperature);
        UserType(temperature, QStringLiteral("20"));
        UserWindowKey(temperature, Qt::Key_Tab);
        EXPECT_TRUE(d->Timer_Calc_Load->isActive()) << "the temperature asked for no recalculation";
        TAA_DBGrid* grid = d->AA_DBGrid_Visu_Room;
        const QPoint cell = GridCellPoint(grid, "R3_SURFACE", 1);
        if (c.reach == Reach::DoubleClick) {
          UserDoubleClick(grid->viewport(), cell);
        } else {
          UserClick(grid->viewport(), cell);
          if (c.reach == Reach::F2) UserWindowKey(grid, Qt::Key_F2);
        }
        if (c.reach != Reach::Click) {
          EXPECT_TRUE(grid->Editor() && grid->Editor()->isVisible());
          if (grid->Editor())
            for (qsizetype i = grid->Editor()->text().size(); i > 0; --i) UserWindowKey(grid, Qt::Key_Backspace);
        }
        UserType(grid, typed);
        QTimerEvent tick(d->Timer_Calc_Load->timerId());
        QCoreApplication::sendEvent(d->Timer_Calc_Load, &tick);
        switch (c.confirm) {
          case Confirm::Tab: UserWindowKey(grid, Qt::Key_Tab); break;
          case Confirm::Enter: UserWindowKey(grid, Qt::Key_Return); break;
          case Confirm::OkAtOnce: break;
        }
        Flush();
        PostedUserClick(d->AA_Button_OK);
      });
      ASSERT_EQ(result, 1);
      const double measure = c.measure > 0 ? c.measure : 30;
      const auto totals = infos.Result<TRoomLoadTotals>(0);
      EXPECT_NEAR(totals.CoolingKw, measure * 100 * 0.76 / 1000, 1e-9);
      EXPECT_NEAR(totals.HeatingKw, measure * 2 * 25 / 1000, 1e-9);
      EXPECT_NEAR(committed("SELECT R3_SURFACE FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = 1").toDouble(), measure, 1e-9);
      EXPECT_EQ(dialogs.Shown, c.measure > 0 ? 0 : 1) << dialogs.Texts.join(QStringLiteral(" | ")).toStdString();
    }
  }
}

TEST_F(RoomLoadTest, TheCoolingPairStaysSevenDegreesApartWithinItsLimits) {
  open([](TForm_selection_Load_Calculation* d) {
    d->JvSpinEdit_Cooling_Indoor->setRange(10, 30);
    d->JvSpinEdit_Cooling_Outdoor->setRange(-5, 46);
    typeInto(d->JvSpinEdit_Cooling_Indoor, 27);
    EXPECT_EQ(d->JvSpinEdit_Cooling_Outdoor->value(), 34);
    typeInto(d->JvSpinEdit_Cooling_Outdoor, 40);
    EXPECT_EQ(d->JvSpinEdit_Cooling_Indoor->value(), 30);
    EXPECT_EQ(d->JvSpinEdit_Cooling_Outdoor->value(), 37);
    d->JvSpinEdit_Cooling_Outdoor->setMaximum(30);
    typeInto(d->JvSpinEdit_Cooling_Indoor, 27);
    EXPECT_EQ(d->JvSpinEdit_Cooling_Outdoor->value(), 30);
    EXPECT_EQ(d->JvSpinEdit_Cooling_Indoor->value(), 23);
    // The heating pair has no tie.
    typeInto(d->JvSpinEdit_Heating_Indoor, 22);
    EXPECT_EQ(d->JvSpinEdit_Heating_Outdoor->value(), -5);
    Click(d->AA_Button_Cancel);
  });
}

TEST_F(RoomLoadTest, CoolingOffZeroesTheRoomsCoolingAndHidesItsColumns) {
  open([](TForm_selection_Load_Calculation* d) {
    typeMeasure(d, "20");
    EXPECT_GT(Pending("SELECT R3_COOLING_CAPACITY FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = 1").toDouble(), 0);
    Click(d->CheckBox_Cooling);
    EXPECT_FALSE(d->CheckBox_Cooling->isChecked());
    EXPECT_FALSE(d->JvSpinEdit_Cooling_Outdoor->isEnabled());
    EXPECT_FALSE(ColumnByFieldName(d->AA_DBGrid_Visu_Room, "R3_COOLING_CAPACITY")->GetVisible());
    EXPECT_EQ(Pending("SELECT R3_COOLING_CAPACITY FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = 1").toDouble(), 0);
    EXPECT_EQ(d->Label_Tot_Cool->text(), "0.00");
    Grab(d, "room-load-calculation-heating-only");
    Click(d->AA_Button_Cancel);
  });
}

// A room calculated at 35 °C outside, opened with the selection's 31 °C: once its temperatures
// are set the room is calculated again with them, and OK hands those totals over.
TEST_F(RoomLoadTest, OpeningCalculatesTheRoomAgainWithTheTemperaturesShown) {
  Exec(userPath, {"INSERT INTO LOAD_CALCULATION_1_ROOM (RO_ID, R1_CODE, R1_SHORT_NAME, R1_SORT_ORDER) "
                  "VALUES (1, 'OFF', 'Offices', 1)",
                  "INSERT INTO LOAD_CALCULATION_2_ROOM (RO_ID, R1_CODE, R2_CODE, R2_SHORT_NAME, R2_SORT_ORDER) "
                  "VALUES (1, 'OFF', 'WALL', 'Walls', 1)",
                  "INSERT INTO LOAD_CALCULATION_3_ROOM (RO_ID, R1_CODE, R2_CODE, R3_CODE, R3_SHORT_NAME, "
                  "R3_SORT_ORDER, R3_UNIT, R3_COOLING_FACTOR, R3_HEATING_FACTOR, R3_SURFACE, R3_COOLING_CAPACITY, "
                  "R3_HEATING_CAPACITY) VALUES (1, 'OFF', 'WALL', 'BRICK', 'Brick', 1, 'msquare', 100, 2, 20, 2000, "
                  "1000)"});
  const int result = open([](TForm_selection_Load_Calculation* d) {
    EXPECT_EQ(d->JvSpinEdit_Cooling_Outdoor->value(), 31);
    // The opening starts the calculation's timer; it may have fired already while the window
    // system activated the dialog. The totals at 31 °C (not the stored 2000 at 35 °C) show it ran.
    EXPECT_TRUE(TimersFired({d->Timer_Calc_Load}));
    EXPECT_EQ(d->Label_Tot_Cool->text(), "1760.00");
    EXPECT_EQ(d->Label_Tot_Heat->text(), "1000.00");
    Click(d->AA_Button_OK);
  });
  ASSERT_EQ(result, 1);
  EXPECT_DOUBLE_EQ(infos.Result<TRoomLoadTotals>(0).CoolingKw, 1.76);
  EXPECT_EQ(committed("SELECT R3_COOLING_CAPACITY FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = 1").toDouble(), 1760);
}

TEST_F(RoomLoadTest, CancelUndoesTheRoomButNotTheCallersEarlierWork) {
  ExecUserStatement(TSqlStatement("UPDATE ROOM SET RO_FLOOR = '9' WHERE RO_ID = 4"));
  const int result = open([](TForm_selection_Load_Calculation* d) {
    typeMeasure(d, "20");
    Click(d->AA_Button_Cancel);
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(Pending("SELECT COUNT(*) FROM LOAD_CALCULATION_3_ROOM WHERE RO_ID = 1").toInt(), 0);
  EXPECT_EQ(Pending("SELECT RO_FLOOR FROM ROOM WHERE RO_ID = 4").toString(), "9");
}

// The model editor over the firm's model copied into the fresh user database.
class ModelEditorTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    TDataModule_Load_Calculation lc;
    ASSERT_TRUE(lc.RestoreModelFromReference());
  }
  int open(std::function<void(TForm_selection_Load_Calculation_model*)> steps) {
    During([steps] {
      Activate(Form_selection_Load_Calculation_model);
      steps(Form_selection_Load_Calculation_model);
    });
    return draw->ShowModalForm(Form_selection_Load_Calculation_model, nullptr);
  }
  static QString levelOne() {
    return Pending("SELECT LIST(C1_CODE || '=' || C1_SORT_ORDER, ' ') FROM (SELECT * FROM LOAD_CALCULATION_1 "
                   "ORDER BY C1_SORT_ORDER)")
        .toString();
  }
  // The record of the grid row showing a level-1 group's first item.
  static int recordOf(TForm_selection_Load_Calculation_model* d, const char* c1) {
    TMemTable* v = d->DataModule->kbmMemTable_visu;
    EXPECT_TRUE(v->Locate("C1_CODE", c1));
    const int rec = v->RecNo();
    v->First();
    return rec;
  }
};

TEST_F(ModelEditorTest, InsertMoveDeleteAndCancel) {
  const QString before = levelOne();
  EXPECT_EQ(before, "ROOM=1 GLAZING=2 GAINS=3 CodeEnd1=99");
  open([this](TForm_selection_Load_Calculation_model* d) {
    // Insert on the second group: the new one comes third with its first children.
    ClickCell(d->AA_DBGrid_Visu, "C1_SHORT_NAME", recordOf(d, "GLAZING"));
    EXPECT_EQ(d->CurrentLevel(), 1);
    d->pmInsert->trigger();
    const QString added =
        Pending("SELECT C1_CODE FROM LOAD_CALCULATION_1 WHERE C1_SHORT_NAME = 'New C1 Level'").toString();
    ASSERT_FALSE(added.isEmpty());
    EXPECT_EQ(levelOne(), "ROOM=1 GLAZING=2 " + added + "=3 GAINS=4 CodeEnd1=100");
    EXPECT_EQ(Pending("SELECT COUNT(*) FROM LOAD_CALCULATION_3 WHERE C1_CODE = '" + added + "'").toInt(), 1);
    // The grid stays on the item; the up button moves it above GLAZING.
    EXPECT_EQ(d->DataModule->kbmMemTable_visu->FieldByName("C1_CODE")->AsString(), "GLAZING");
    ClickCell(d->AA_DBGrid_Visu, "C1_SHORT_NAME", recordOf(d, added.toLatin1()));
    Click(d->AA_ButtonEx_Up);
    EXPECT_EQ(levelOne(), "ROOM=1 " + added + "=2 GLAZING=3 GAINS=4 CodeEnd1=100");
    // The only item of a sub-group is not deleted.
    ClickCell(d->AA_DBGrid_Visu, "C3_SHORT_NAME", recordOf(d, added.toLatin1()));
    d->mmDelete->trigger();
    EXPECT_EQ(services.Warnings.value(0), "Please delete level 2 first.");
    // A factor column is no level: nothing happens.
    ClickCell(d->AA_DBGrid_Visu, "C3_COOLING_FACTOR", 1);
    d->pmInsert->trigger();
    EXPECT_EQ(levelOne(), "ROOM=1 " + added + "=2 GLAZING=3 GAINS=4 CodeEnd1=100");
    // Deleting the first group closes the gap.
    ClickCell(d->AA_DBGrid_Visu, "C1_SHORT_NAME", 1);
    d->mmDelete->trigger();
    EXPECT_EQ(levelOne(), added + "=1 GLAZING=2 GAINS=3 CodeEnd1=99");
    Grab(d, "load-calculation-model");
    Click(d->AA_Button_Cancel);
  });
  EXPECT_EQ(levelOne(), before);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM LOAD_CALCULATION_3").toInt(),
            Pending("SELECT COUNT(*) FROM LOAD_CALCULATION_3").toInt());
}

// A group just inserted is named and given its factors in the grid like any other.
TEST_F(ModelEditorTest, WhatIsTypedIntoAnInsertedGroupIsKept) {
  QString added;
  open([&added](TForm_selection_Load_Calculation_model* d) {
    ClickCell(d->AA_DBGrid_Visu, "C1_SHORT_NAME", recordOf(d, "GLAZING"));
    d->pmInsert->trigger();
    added = Pending("SELECT C1_CODE FROM LOAD_CALCULATION_1 WHERE C1_SHORT_NAME = 'New C1 Level'").toString();
    ASSERT_FALSE(added.isEmpty());
    const auto type = [d, &added](const char* column, const char* text) {
      ClickCell(d->AA_DBGrid_Visu, column, recordOf(d, added.toLatin1()));
      // Typed over the cell: the first key replaces its text.
      QTest::keyClicks(Focused(d->AA_DBGrid_Visu), text);
      QLineEdit* editor = d->AA_DBGrid_Visu->Editor();
      ASSERT_TRUE(editor && editor->isVisible());
      QTest::keyClick(editor, Qt::Key_Return);
    };
    type("C1_SHORT_NAME", "Skylights");
    type("C3_COOLING_FACTOR", "120");
    Click(d->AA_Button_OK);
  });
  EXPECT_EQ(committed("SELECT C1_SHORT_NAME FROM LOAD_CALCULATION_1 WHERE C1_CODE = '" + added + "'").toString(),
            "Skylights");
  EXPECT_EQ(committed("SELECT C3_COOLING_FACTOR FROM LOAD_CALCULATION_3 WHERE C1_CODE = '" + added + "'").toDouble(),
            120.0);
}

// The grid as the form gives it: 25-pixel rows under 65-pixel titles.
TEST_F(ModelEditorTest, TheGridsRowsAndTitlesAreAsTheFormGivesThem) {
  open([](TForm_selection_Load_Calculation_model* d) {
    EXPECT_EQ(d->AA_DBGrid_Visu->DefaultRowHeight(), 25);
    EXPECT_EQ(d->AA_DBGrid_Visu->AA_TitleHeight(), 65);
    Click(d->AA_Button_Cancel);
  });
}

TEST_F(ModelEditorTest, OkKeepsTheEditsAndRestoreBringsTheFirmsModelBack) {
  const QString before = levelOne();
  open([](TForm_selection_Load_Calculation_model* d) {
    ClickCell(d->AA_DBGrid_Visu, "C1_SHORT_NAME", 1);
    Click(d->AA_ButtonEx_Down);
    Click(d->AA_Button_OK);
  });
  EXPECT_EQ(committed("SELECT C1_SORT_ORDER FROM LOAD_CALCULATION_1 WHERE C1_CODE = 'ROOM'").toInt(), 2);
  services.Answers = {true};
  open([](TForm_selection_Load_Calculation_model* d) {
    Click(d->AA_Button_Restore_From_Veltora_Model);
    Click(d->AA_Button_Cancel);
  });
  // The restored copy is committed as it is made: Cancel leaves it.
  EXPECT_EQ(levelOne(), before);
  EXPECT_EQ(committed("SELECT C1_SORT_ORDER FROM LOAD_CALCULATION_1 WHERE C1_CODE = 'ROOM'").toInt(), 1);
}

}  // namespace
}  // namespace qvtest
