/*
 * Shows a modal dialog that estimates one room's cooling and heating load from its surfaces,
 * factors and the indoor and outdoor temperatures. Temperature changes restart a timer that
 * recalculates the whole room, while a cell edit is written to its stored item, computed at once
 * and followed by a queued rebuild of the grid. Both paths end in RefreshRoomView, which refills
 * the grid and publishes the totals as result 0. The Loading flag holds back calculation during
 * setup. Database work runs under a savepoint taken when the dialog is prepared: OK releases it
 * and commits, Cancel goes back to it.
 */
#include "selection_ui/uForm_selection_Load_Calculation.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>

#include <cmath>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uTextOr.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uGridRoutines.h"
#include "app/ui/uControlFactory.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSavepointScope.h"
#include "selection/uDataModule_Load_Calculation.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uSelection_Sql.h"
#include "selection_ui/uForm_selection_Load_Calculation_model.h"
#include "selection_ui/uLoadCalculationGrid.h"
#include "platform/sys/ErrorBoundary.h"

#include <QScopeGuard>

QPointer<TForm_selection_Load_Calculation> Form_selection_Load_Calculation;

namespace {

// Makes one temperature box, 46 pixels wide; the constructor counts the same 46 when it places the
// unit label, so the two must change together.
QSpinBox* spin(QWidget* parent, const char* name, int x, int y) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QString::fromLatin1(name));
  s->setGeometry(x, y, 46, 24);
  // Provisional limits: InitTemperatureRanges replaces them for all four boxes when the form is
  // created.
  s->setRange(-50, 60);
  // A typed temperature counts once it is complete, not digit by digit.
  s->setKeyboardTracking(false);
  return s;
}

// Rounds to the nearest whole number, where a plain cast would cut 6.99 down to 6. In the default
// rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int rounded(double v) { return int(std::nearbyint(v)); }

// The outdoor cooling temperature is the indoor one plus this (°C).
constexpr int kCoolingDifference = 7;

}  // namespace

// Builds the controls in code, in two passes for the temperature columns: all captions are created
// and measured first, then placed, because both columns share the width of the longest caption.
// Nothing here reads the database; the ranges, data module and click handlers come in FormCreate.
TForm_selection_Load_Calculation::TForm_selection_Load_Calculation(QWidget* parent) : TForm_Ancestor_Modal(parent) {
  setObjectName(QStringLiteral("Form_selection_Load_Calculation"));
  SetCaption(TextOr("Title_Room_Load_Calculation", "ROOM SIMPLE LOAD CALCULATION"));
  resize(1024, 700);
  CheckBox_Cooling = new QCheckBox(TextOr("_Lib_Cooling_Mode", "COOLING MODE"), this);
  CheckBox_Cooling->setObjectName(QStringLiteral("CheckBox_Cooling"));
  CheckBox_Cooling->move(16, 44);
  CheckBox_Heating = new QCheckBox(TextOr("_Lib_Heating_Mode", "HEATING MODE"), this);
  CheckBox_Heating->setObjectName(QStringLiteral("CheckBox_Heating"));
  // Each mode's temperatures: the captions, the boxes after the longest caption of the language in
  // use, then the unit; the heating column follows the cooling one, and the disclaimer both.
  QFont small = font();
  small.setPixelSize(10);
  small = ScaledFont(small, 1, this);
  struct TColumn {
    QLabel *Indoor, *Outdoor, *DegreeIndoor, *DegreeOutdoor;
  };
  std::vector<TColumn> columns;
  int captionWidth = 0, unitWidth = 0;
  for (int i = 0; i < 2; ++i) {
    TColumn c{NewFittedLabel(this, "Label_Indoor", TextOr("_Lib_Indoor_DB", "Indoor (DB)"), QPoint()),
              NewFittedLabel(this, "Label_Outdoor", TextOr("_Lib_Outdoor_WB", "Outdoor (WB)"), QPoint()),
              NewFittedLabel(this, "Label_Degree", QStringLiteral("°C"), QPoint()),
              NewFittedLabel(this, "Label_Degree", QStringLiteral("°C"), QPoint())};
    // The font must be set before adjustSize, as the widths read just below decide the layout of
    // both columns.
    for (QLabel* l : {c.Indoor, c.Outdoor, c.DegreeIndoor, c.DegreeOutdoor}) {
      l->setFont(small);
      l->adjustSize();
    }
    captionWidth = std::max({captionWidth, c.Indoor->width(), c.Outdoor->width()});
    unitWidth = std::max(unitWidth, c.DegreeIndoor->width());
    columns.push_back(c);
  }
  // Offsets within a column. With captions 80 wide and a unit 12 wide, the boxes start at 86, the
  // unit at 86 + 46 + 4 = 136, and a column takes 136 + 12 + 12 = 160. Short captions fall back to
  // the minimums of 67 and 138.
  const int spinLeft = std::max(67, captionWidth + 6), unitLeft = spinLeft + 46 + 4;
  const int columnWidth = std::max(138, unitLeft + unitWidth + 12);
  // First index: 0 cooling, 1 heating. Second index: 0 indoor, 1 outdoor. The names below and the
  // member assignments after the loop rely on this order.
  QSpinBox* spins[2][2] = {};
  const char* const spinNames[2][2] = {{"JvSpinEdit_Cooling_Indoor", "JvSpinEdit_Cooling_Outdoor"},
                                       {"JvSpinEdit_Heating_Indoor", "JvSpinEdit_Heating_Outdoor"}};
  for (int i = 0; i < 2; ++i) {
    const int x = 16 + i * columnWidth;
    columns[i].Indoor->move(x, 83);
    columns[i].Outdoor->move(x, 115);
    columns[i].DegreeIndoor->move(x + unitLeft, 83);
    columns[i].DegreeOutdoor->move(x + unitLeft, 115);
    spins[i][0] = spin(this, spinNames[i][0], x + spinLeft, 78);
    spins[i][1] = spin(this, spinNames[i][1], x + spinLeft, 110);
  }
  CheckBox_Heating->move(16 + columnWidth, 44);
  JvSpinEdit_Cooling_Indoor = spins[0][0];
  JvSpinEdit_Cooling_Outdoor = spins[0][1];
  JvSpinEdit_Heating_Indoor = spins[1][0];
  JvSpinEdit_Heating_Outdoor = spins[1][1];
  // Left edge of what stands beside the columns. With the widths of the example above it is 16 +
  // 160 + 136 + 12 + 16 = 340, and the disclaimer then gets 1017 - 340 = 677 pixels.
  const int right = std::max(304, 16 + columnWidth + unitLeft + unitWidth + 16);
  Label_Disclaimer = NewLabel(this, QStringLiteral("Label_Disclaimer"), QRect(right, 40, 1017 - right, 52));
  Label_Disclaimer->setText(TextOr("_Lib_Load_Disclaimer",
                                "This load calculation method is provided for help.\nIt is based on a Dt of 7°c between "
                                "indoor and outdoor temperatures, OT = 35°C\nBy using this method, VELTORA cannot be "
                                "held responsible for an incorrect load evaluation."));
  AA_Button_Restore_From_Model = new TAA_ButtonEx(this);
  AA_Button_Restore_From_Model->setObjectName(QStringLiteral("AA_Button_Restore_From_Model"));
  AA_Button_Restore_From_Model->SetCaption(TextOr("_Btn_Restore_User_Model", "RESTORE FROM USER MODEL"));
  // A first position only: FormCreate moves both buttons once their captions have been fitted
  // beside the icons.
  AA_Button_Restore_From_Model->setGeometry(right + 24, 104, 230, 32);
  AA_Button_Edit_Model = new TAA_ButtonEx(this);
  AA_Button_Edit_Model->setObjectName(QStringLiteral("AA_Button_Edit_Model"));
  AA_Button_Edit_Model->SetCaption(TextOr("_Btn_Edit_User_Model", "EDIT USER MODEL"));
  AA_Button_Edit_Model->setGeometry(right + 274, 104, 200, 32);
  AA_DBGrid_Visu_Room = new TAA_DBGrid(this);
  AA_DBGrid_Visu_Room->setObjectName(QStringLiteral("AA_DBGrid_Visu_Room"));
  AA_DBGrid_Visu_Room->setGeometry(8, 152, 1001, 400);
  AA_DBGrid_Visu_Room->SetOptions(AA_DBGrid_Visu_Room->Options() & ~TDBGridOptions(dgIndicator));
  Label_ECC = NewFittedLabel(this, "Label_ECC", TextOr("_Lib_Estimated_Cooling", "ESTIMATED COOLING CAPACITY (W)"),
                             QPoint(16, 600));
  Label_EHC = NewFittedLabel(this, "Label_EHC", TextOr("_Lib_Estimated_Heating", "ESTIMATED HEATING CAPACITY (W)"),
                             QPoint(304, 600));
  Label_Tot_Cool = NewFittedLabel(this, "Label_Tot_Cool", QStringLiteral("0.00"), QPoint(16, 620));
  Label_Tot_Heat = NewFittedLabel(this, "Label_Tot_Heat", QStringLiteral("0.00"), QPoint(304, 620));
  // The labels are created around "0.00" and a label outside a layout does not grow with its text,
  // so room for longer totals is reserved here.
  for (QLabel* l : {Label_Tot_Cool, Label_Tot_Heat}) l->setMinimumWidth(200);
  Timer_Calc_Load = new QTimer(this);
  Timer_Calc_Load->setObjectName(QStringLiteral("Timer_Calc_Load"));
  Timer_Calc_Load->setInterval(500);
  // The timer repeats by itself, so Timer_Calc_LoadTimer has to stop it on each timeout.
  Timer_Calc_Load->setSingleShot(false);
  DeferRecalculation(Timer_Calc_Load);
}

// The grid is a child widget, deleted by the base destructor after the members, DataModule among
// them, are gone. Cutting the link first keeps the grid from reaching for a data source that no
// longer exists.
TForm_selection_Load_Calculation::~TForm_selection_Load_Calculation() { AA_DBGrid_Visu_Room->SetDataSource(nullptr); }

// One-time setup. The data module must exist before the grid is bound to it and its columns are
// set up, and the temperature ranges are in place before PrepareDialog puts values into the boxes.
void TForm_selection_Load_Calculation::FormCreate() {
  SetGridTitleFont(AA_DBGrid_Visu_Room, QStringLiteral("Arial Narrow"));
  if (Form_Draw) {
    resize(1024, Form_Draw->height());
    move(Form_Draw->x() - 1, Form_Draw->y() - 1);
  }
  TForm_Ancestor_Modal::FormCreate();
  // Connected before the ranges are set, so the tie between the two cooling boxes already works
  // when InitTemperatureRanges enters the selection's values. Loading does not suppress this
  // handler, only the calculation behind it.
  for (QSpinBox* s : {JvSpinEdit_Cooling_Indoor, JvSpinEdit_Cooling_Outdoor, JvSpinEdit_Heating_Indoor, JvSpinEdit_Heating_Outdoor})
    connect(s, &QSpinBox::valueChanged, this, [this, s] { JvSpinEdit_Change(s); });
  connect(Timer_Calc_Load, &QTimer::timeout, this, [this] { sys::RunInBoundary([this] { Timer_Calc_LoadTimer(); }); });
  Loading = true;
  InitTemperatureRanges();
  Loading = false;
  DataModule = std::make_unique<TDataModule_Load_Calculation>();
  AA_DBGrid_Visu_Room->SetDataSource(DataModule->DataSource_Visu_Room);
  SetupRoomGridColumns(AA_DBGrid_Visu_Room);
  // An invalid value means LOAD_CALCULATION_1 has no row yet. The user model is then filled from
  // the reference, so that PrepareDialog has something to copy into a new room.
  if (!SelectUserValue(TSqlStatement(QStringLiteral("SELECT FIRST 1 C1_CODE FROM LOAD_CALCULATION_1"))).isValid()) {
    const TWaitScope wait;
    DataModule->RestoreModelFromReference();
  }
  SkinButton(AA_Button_Restore_From_Model, 29);
  SkinButton(AA_Button_Edit_Model, 27);
  for (TAA_ButtonEx* b : {AA_Button_Restore_From_Model, AA_Button_Edit_Model}) FitCaptionBesideIcon(b);
  AA_Button_Restore_From_Model->move(328, 104);
  // Placed from the fitted width of the first button. QRect::right() is x + width - 1, so adding
  // 21 leaves a gap of 20 pixels: at 328 with a width of 230, right() is 557 and this button
  // starts at 578.
  AA_Button_Edit_Model->move(AA_Button_Restore_From_Model->geometry().right() + 21, 104);
  AA_Button_Restore_From_Model->OnClick = [this](QObject*) { AA_Button_Restore_From_ModelClick(); };
  AA_Button_Edit_Model->OnClick = [this](QObject*) { AA_Button_Edit_ModelClick(); };
  // The clicked signal is not emitted by setChecked, so PrepareDialog can tick both boxes without
  // starting these handlers.
  connect(CheckBox_Cooling, &QCheckBox::clicked, this, [this] { CheckBox_CoolingClick(); });
  connect(CheckBox_Heating, &QCheckBox::clicked, this, [this] { CheckBox_HeatingClick(); });
  if (Manager) Manager->ApplyLanguage();
}

// Takes the limits of each box from the temperatures in CF_TEMPERATURE, narrows the cooling pair
// to values that fit together, then enters the temperatures of the current selection if there is
// one.
void TForm_selection_Load_Calculation::InitTemperatureRanges() {
  TQ_Reference q;
  q.SQL().SetText(QStringLiteral(
      "SELECT CT_CH_MODE, MIN(CT_INDOOR_TEMPERATURE), MAX(CT_INDOOR_TEMPERATURE), MIN(CT_OUTDOOR_TEMPERATURE), "
      "MAX(CT_OUTDOOR_TEMPERATURE) FROM CF_TEMPERATURE GROUP BY CT_CH_MODE"));
  // A mode without rows in the table keeps this range, which holds its boxes at 0.
  for (QSpinBox* s : {JvSpinEdit_Cooling_Indoor, JvSpinEdit_Cooling_Outdoor, JvSpinEdit_Heating_Indoor, JvSpinEdit_Heating_Outdoor})
    s->setRange(0, 0);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const int mode = q.Fields()[0]->AsInteger();
    // CT_CH_MODE 2 is cooling and 1 is heating; rows with another mode are skipped.
    QSpinBox* indoor = mode == 2 ? JvSpinEdit_Cooling_Indoor : mode == 1 ? JvSpinEdit_Heating_Indoor : nullptr;
    QSpinBox* outdoor = mode == 2 ? JvSpinEdit_Cooling_Outdoor : mode == 1 ? JvSpinEdit_Heating_Outdoor : nullptr;
    if (!indoor) continue;
    indoor->setRange(rounded(q.Fields()[1]->AsFloat()), rounded(q.Fields()[2]->AsFloat()));
    outdoor->setRange(rounded(q.Fields()[3]->AsFloat()), rounded(q.Fields()[4]->AsFloat()));
  }
  q.Close();
  // The cooling pair is tied (outdoor = indoor + 7): each takes only the values the other can
  // follow, so a value typed in range is kept as typed instead of being moved by the tie.
  QSpinBox* indoor = JvSpinEdit_Cooling_Indoor;
  QSpinBox* outdoor = JvSpinEdit_Cooling_Outdoor;
  // The outdoor limits are shifted down by 7 and intersected with the indoor ones. Indoor 18 to 32
  // with outdoor 20 to 35 gives max(18, 13) = 18 and min(32, 28) = 28, so indoor becomes 18 to 28
  // and outdoor 25 to 35. If nothing overlaps, both keep the ranges read from the table.
  const int indoorLow = std::max(indoor->minimum(), outdoor->minimum() - kCoolingDifference);
  const int indoorHigh = std::min(indoor->maximum(), outdoor->maximum() - kCoolingDifference);
  if (indoorLow <= indoorHigh) {
    indoor->setRange(indoorLow, indoorHigh);
    outdoor->setRange(indoorLow + kCoolingDifference, indoorHigh + kCoolingDifference);
  }
  TDataSet* selection = DataModule_Selection ? DataModule_Selection->IBQ_Selection : nullptr;
  if (!selection || !selection->Active() || selection->IsEmpty()) return;
  const auto value = [selection](const char* name) {
    return rounded(selection->FieldByName(QString::fromLatin1(name))->AsFloat());
  };
  // Each cooling value pulls the other along, so the outdoor one, entered last, decides the pair.
  // In the ranges 18 to 28 and 25 to 35, a stored 27 and 35 ends as 28 and 35.
  setTemperature(JvSpinEdit_Cooling_Indoor, value("SE_INDOOR_COOLING_TEMP"));
  setTemperature(JvSpinEdit_Cooling_Outdoor, value("SE_OUTDOOR_COOLING_TEMP"));
  setTemperature(JvSpinEdit_Heating_Indoor, value("SE_INDOOR_HEATING_TEMP"));
  setTemperature(JvSpinEdit_Heating_Outdoor, value("SE_OUTDOOR_HEATING_TEMP"));
}

// QSpinBox moves a value outside its range to the nearest limit. A real change emits valueChanged,
// so the cooling tie and the timer restart in JvSpinEdit_Change follow from here too.
void TForm_selection_Load_Calculation::setTemperature(QSpinBox* box, int value) { box->setValue(value); }

// Looks the room up in the selection's lines in memory. The volume stays 0 when there are no open
// lines, the room is not among them or its volume is null; InitRoomFromUserModel is then given
// that 0.
void TForm_selection_Load_Calculation::readRoomVolume() {
  RoomVolume = 0;
  TDataSet* lines = DataModule_Selection ? DataModule_Selection->MemT_Selection : nullptr;
  if (!lines || !lines->Active()) return;
  const QVariant volume = lines->Lookup(QStringLiteral("RO_ID"), RoomId, QStringLiteral("RO_VOLUME"));
  RoomVolume = volume.isValid() && !volume.isNull() ? volume.toDouble() : 0;
}

void TForm_selection_Load_Calculation::PrepareDialog() {
  TForm_Ancestor_Modal::PrepareDialog();
  Loading = true;
  // Clears the flag on every way out, exceptions included; left set, it would keep RecalculateAll
  // and ComputeLineLoad from doing anything.
  const auto done = qScopeGuard([this] { Loading = false; });
  // Without a parameter RoomId keeps the value it had.
  if (!IsParamEmpty(0)) RoomId = GetParam0().toInt();
  // Taken before the user model may be copied into the room below, so that Cancel undoes that copy
  // as well.
  savepoint_ = std::make_unique<TIBSavepointScope>(DataModule_Main->IBTransaction_User);
  readRoomVolume();
  const auto parameter = [](const char* code, double fallback) {
    TSqlStatement st(QStringLiteral("SELECT PA_NUMERIC_1 FROM PARAMETERS WHERE PA_CODE = :CODE"));
    const QVariant v = SelectUserValue(st.Bind(QStringLiteral("CODE"), QString::fromLatin1(code)));
    return v.isValid() && !v.isNull() ? v.toDouble() : fallback;
  };
  // The heating pair comes from PARAMETERS here, replacing what FormCreate took from the
  // selection; a missing or null parameter falls back to the Manager's default, or to 20 and -5
  // without a Manager. The cooling pair is left as it is.
  setTemperature(JvSpinEdit_Heating_Indoor, rounded(parameter("heatindoortemp", Manager ? Manager->DefaultHeatIndoorTemp : 20)));
  setTemperature(JvSpinEdit_Heating_Outdoor, rounded(parameter("heatOutdoortemp", Manager ? Manager->DefaultHeatOutdoorTemp : -5)));
  CheckBox_Cooling->setChecked(true);
  CheckBox_Heating->setChecked(true);
  TMemTable* view = DataModule->kbmMemTable_Visu_Room;
  // These handlers carry a cell edit to the stored items. editedItem ignores a change unless the
  // view is in dsEdit state.
  view->FieldByName(QStringLiteral("R3_SURFACE"))->OnChange = [this](TField* f) { SurfaceChange(f); };
  view->FieldByName(QStringLiteral("R3_COOLING_FACTOR"))->OnChange = [this](TField* f) { CoolingFactorChange(f); };
  view->FieldByName(QStringLiteral("R3_HEATING_FACTOR"))->OnChange = [this](TField* f) { HeatingFactorChange(f); };
  view->BeforeInsert = &TDataModule_Load_Calculation::RefuseInsert;
  DataModule->OpenRoomQueries(RoomId);
  // Only a room without calculation rows gets a copy of the user model; rows from an earlier
  // calculation are kept.
  if (DataModule->IBQuery_Room_Calc1->IsEmpty()) DataModule->InitRoomFromUserModel(RoomId, RoomVolume);
  // Loading is still set, so this only shows what is stored and does not zero the capacities; the
  // timer started at the end brings the recalculation.
  RefreshRoomView();
  if (!view->IsEmpty()) view->First();
  AA_DBGrid_Visu_Room->SetSelectedIndex(ColumnByFieldName(AA_DBGrid_Visu_Room, QStringLiteral("R3_SURFACE"))->Index());
  // The temperatures just set count as changes: the room is calculated again with them once
  // the dialog shows, as its stored capacities may come from other temperatures.
  Timer_Calc_Load->stop();
  Timer_Calc_Load->start();
}

void TForm_selection_Load_Calculation::FormResize() {
  TForm_Ancestor_Modal::FormResize();
  // A resize can arrive before the constructor has created the labels.
  if (!Label_ECC) return;
  // Works upwards from the bottom edge. With a height of 700 and an OK button 32 high, the labels
  // start at 700 - 60 - 32 - 20 = 588, and the grid is 588 - 7 - 152 = 429 high, ending 7 pixels
  // above them.
  const int labelsTop = height() - 60 - AA_Button_OK->height() - 20;
  Label_ECC->move(16, labelsTop);
  Label_EHC->move(304, labelsTop);
  Label_Tot_Cool->move(16, labelsTop + Label_ECC->height() + 2);
  Label_Tot_Heat->move(304, labelsTop + Label_ECC->height() + 2);
  AA_DBGrid_Visu_Room->setGeometry(8, 152, width() - 23, labelsTop - 7 - 152);
}

// The outdoor temperature alone is enough, because the indoor one is tied 7 degrees below it.
// Heating has no such tie, so its factor takes both temperatures.
double TForm_selection_Load_Calculation::CoolingFactor() const {
  return TDataModule_Load_Calculation::CoolingTemperatureFactor(JvSpinEdit_Cooling_Outdoor->value());
}
double TForm_selection_Load_Calculation::HeatingFactor() const {
  return TDataModule_Load_Calculation::HeatingTemperatureFactor(JvSpinEdit_Heating_Indoor->value(),
                                                                JvSpinEdit_Heating_Outdoor->value());
}

void TForm_selection_Load_Calculation::JvSpinEdit_Change(QSpinBox* sender) {
  if (sender == JvSpinEdit_Cooling_Indoor || sender == JvSpinEdit_Cooling_Outdoor) {
    QSpinBox* other = sender == JvSpinEdit_Cooling_Indoor ? JvSpinEdit_Cooling_Outdoor : JvSpinEdit_Cooling_Indoor;
    const int delta = sender == JvSpinEdit_Cooling_Indoor ? kCoolingDifference : -kCoolingDifference;
    const int before = other->value();
    // This calls the handler again for the other box, but the recursion ends there because
    // setValue emits nothing when the value stays the same. Indoor going from 25 to 26 moves
    // outdoor from 32 to 33; the nested call finds indoor already at 26 and changes nothing.
    other->setValue(sender->value() + delta);
    // The other one was already tied or is held at a limit: this one follows it instead.
    if (other->value() == before) sender->setValue(other->value() - delta);
  }
  // Restarting puts the timeout off, so a run of quick changes leads to one recalculation after
  // the last of them.
  Timer_Calc_Load->stop();
  Timer_Calc_Load->start();
}

void TForm_selection_Load_Calculation::Timer_Calc_LoadTimer() {
  Timer_Calc_Load->stop();
  // The room's lines are filled again: not under a surface or factor the user is typing, which
  // the refill would replace with its old value.
  QPointer<TForm_selection_Load_Calculation> self = this;
  // The refill may be put off until typing ends, hence the guarded pointer: the dialog can be gone
  // by then.
  AA_DBGrid_Visu_Room->RefillAfterTyping([self] {
    if (self) self->RecalculateAll();
  });
}

// No item is passed in: both callers first place IBQuery_Room_Calc3 on the item to compute. A
// ticked box tells the data module to compute that mode with its temperature factor.
void TForm_selection_Load_Calculation::ComputeLineLoad() {
  if (Loading) return;
  DataModule->ComputeLineLoad(CheckBox_Cooling->isChecked(), CoolingFactor(), CheckBox_Heating->isChecked(),
                              HeatingFactor());
}

// Computes every stored item of the room, then rebuilds the view once at the end rather than after
// each item. The queries are reopened if they are found closed. Without a data module, as early in
// FormCreate, it does nothing.
void TForm_selection_Load_Calculation::RecalculateAll() {
  if (Loading || !DataModule) return;
  TIBQuery* items = DataModule->IBQuery_Room_Calc3;
  if (!items->Active()) DataModule->OpenRoomQueries(RoomId);
  for (items->First(); !items->Eof(); items->Next()) ComputeLineLoad();
  RefreshRoomView();
}

void TForm_selection_Load_Calculation::RefreshRoomView() {
  const TWaitScope wait;
  // A mode that is switched off has its stored capacities zeroed before the view is loaded, so
  // they do not count in the totals. During PrepareDialog this is skipped and the stored figures
  // stay.
  if (!Loading) DataModule->ZeroRoomCapacities(RoomId, !CheckBox_Cooling->isChecked(), !CheckBox_Heating->isChecked());
  double heat = 0, cool = 0;
  DataModule->LoadRoomView(RoomId, CheckBox_Cooling->isChecked(), CoolingFactor(), CheckBox_Heating->isChecked(),
                           HeatingFactor(), heat, cool);
  // LoadRoomView hands back watts. The labels show them as they are, while the caller gets
  // kilowatts: 3450 W appears as 3450.00 and is returned as 3.45.
  Totals.HeatingKw = heat / 1000;
  Totals.CoolingKw = cool / 1000;
  Label_Tot_Cool->setText(FormatFloat(QStringLiteral("#0.00"), cool));
  Label_Tot_Heat->setText(FormatFloat(QStringLiteral("#0.00"), heat));
  SetResult(0, QVariant::fromValue(Totals));
}

// Carries one changed cell of the view over to the stored item and computes it. The view is only
// an in-memory copy, so an edit that is not written here would be lost at the next rebuild.
void TForm_selection_Load_Calculation::editedItem(TField* field) {
  TMemTable* view = DataModule->kbmMemTable_Visu_Room;
  if (view->State() != dsEdit) return;
  const QString code = view->FieldByName(QStringLiteral("R3_CODE"))->AsString();
  const QString c1 = view->FieldByName(QStringLiteral("R1_CODE"))->AsString();
  const QString c2 = view->FieldByName(QStringLiteral("R2_CODE"))->AsString();
  const QVariant value = field->Value();
  TIBQuery* items = DataModule->IBQuery_Room_Calc3;
  if (!items->Active()) DataModule->OpenRoomQueries(RoomId);
  // The three codes and the room identify the item; if it is not found, nothing is written or
  // computed.
  if (!items->Locate(QStringLiteral("RO_ID;R1_CODE;R2_CODE;R3_CODE"), QVariantList{RoomId, c1, c2, code})) return;
  items->Edit();
  // The view and the query use the same field names, which lets one routine serve the surface and
  // both factors.
  items->FieldByName(field->FieldName())->SetValue(value);
  items->Post();
  ComputeLineLoad();
  // The view is rebuilt after the edit ends: the change handler runs inside the grid's post.
  // Keys typed on meanwhile into the next cell are not put under the rebuilt view.
  QTimer::singleShot(0, this, [this, c1, c2, code] {
    sys::RunInBoundary([&] {
      QPointer<TForm_selection_Load_Calculation> self = this;
      AA_DBGrid_Visu_Room->RefillAfterTyping([self, c1, c2, code] {
        if (!self) return;
        self->RefreshRoomView();
        // The rebuild loses the grid's position, so the edited row is found again by its codes.
        // They were captured by value because the view's current row may be another one by now.
        self->DataModule->kbmMemTable_Visu_Room->Locate(QStringLiteral("R1_CODE;R2_CODE;R3_CODE"), QVariantList{c1, c2, code});
      });
    });
  });
}

void TForm_selection_Load_Calculation::SurfaceChange(TField* field) { editedItem(field); }
void TForm_selection_Load_Calculation::CoolingFactorChange(TField* field) { editedItem(field); }
void TForm_selection_Load_Calculation::HeatingFactorChange(TField* field) { editedItem(field); }

// Unticking disables the temperatures, hides the cooling columns and, through RecalculateAll and
// RefreshRoomView, zeroes the stored cooling capacities. Ticking again computes them afresh from
// the surfaces and factors. CheckBox_HeatingClick does the same for heating.
void TForm_selection_Load_Calculation::CheckBox_CoolingClick() {
  const bool on = CheckBox_Cooling->isChecked();
  JvSpinEdit_Cooling_Indoor->setEnabled(on);
  JvSpinEdit_Cooling_Outdoor->setEnabled(on);
  for (const char* f : {"R3_COOLING_FACTOR", "FI_CF_COOL", "R3_COOLING_CAPACITY"})
    ColumnByFieldName(AA_DBGrid_Visu_Room, QString::fromLatin1(f))->SetVisible(on);
  RecalculateAll();
}

void TForm_selection_Load_Calculation::CheckBox_HeatingClick() {
  const bool on = CheckBox_Heating->isChecked();
  JvSpinEdit_Heating_Indoor->setEnabled(on);
  JvSpinEdit_Heating_Outdoor->setEnabled(on);
  for (const char* f : {"R3_HEATING_FACTOR", "FI_CF_HEAT", "R3_HEATING_CAPACITY"})
    ColumnByFieldName(AA_DBGrid_Visu_Room, QString::fromLatin1(f))->SetVisible(on);
  RecalculateAll();
}

void TForm_selection_Load_Calculation::AA_Button_Restore_From_ModelClick() {
  if (!CoreServices().Confirm(TextOr("_MsgConf_Erase_Simple",
                                  "Warning ! The system will erase your simple load calculation. Do you want to continue ?"),
                              TCoreServices::mkConfirmation, 1))
    return;
  QApplication::processEvents();
  readRoomVolume();
  DataModule->InitRoomFromUserModel(RoomId, RoomVolume);
  // This comes between the copy and the recalculation, so that the capacities written next are
  // again covered by a savepoint.
  renewLostSavepoint();  // a failed copy rolls the transaction back
  RecalculateAll();
}

void TForm_selection_Load_Calculation::AA_Button_Edit_ModelClick() {
  QPointer<TForm_selection_Load_Calculation_model>& editor = Form_selection_Load_Calculation_model;
  TForm_Infos infos;
  if (Form_Draw) Form_Draw->ShowModalForm(editor, this, &infos);
  // The editor's OK, and its restore of the firm's model even when it is cancelled, commit the
  // user transaction, which drops this dialog's savepoint with the room work before it: the
  // room's later work is undone on its own.
  renewLostSavepoint();
}

// A savepoint that still holds is kept, so Cancel goes back to the opening of the dialog. Once it
// is lost, the new one marks the present moment, and Cancel undoes only what follows it.
void TForm_selection_Load_Calculation::renewLostSavepoint() {
  if (!savepoint_ || savepoint_->Lost())
    savepoint_ = std::make_unique<TIBSavepointScope>(DataModule_Main->IBTransaction_User);
}

void TForm_selection_Load_Calculation::AA_Button_OKClick(QObject* sender) {
  // Posting first brings a cell still being edited into the calculation through its change
  // handler.
  if (IsEditMode(DataModule->kbmMemTable_Visu_Room->State())) DataModule->kbmMemTable_Visu_Room->Post();
  // Gives the rebuild that editedItem queues with a zero delay a chance to run, so that Totals
  // takes in the last entry before it is returned.
  QApplication::processEvents();
  // Release keeps the work done since the savepoint; dropping the savepoint without it, as Cancel
  // does, undoes that work. It therefore has to come before reset and the commit.
  if (savepoint_) savepoint_->Release();
  savepoint_.reset();
  DataModule_Main->IBTransaction_User->CommitRetaining();
  SetResult(0, QVariant::fromValue(Totals));
  TForm_Ancestor_Modal::AA_Button_OKClick(sender);
}

void TForm_selection_Load_Calculation::AA_Button_CancelClick(QObject* sender) {
  // A recalculation still pending must not write to the room after its work has been undone.
  Timer_Calc_Load->stop();
  // The open edit is discarded, not posted, so its change handler does not write to the items just
  // before they are rolled back.
  if (IsEditMode(DataModule->kbmMemTable_Visu_Room->State())) DataModule->kbmMemTable_Visu_Room->Cancel();
  savepoint_.reset();  // back to where the dialog opened
  TForm_Ancestor_Modal::AA_Button_CancelClick(sender);
}

// Escape is CANCEL, as in every dialog; Enter stays with the grid's entries and does not close.
void TForm_selection_Load_Calculation::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    TForm_Ancestor_Modal::keyPressEvent(event);
    return;
  }
  // Only Escape without modifiers reaches the base class; other keys that arrive here are left
  // unhandled, so the base dialog cannot take Enter as OK.
  event->ignore();
}

// moc's code for the classes of uForm_selection_Load_Calculation.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_selection_Load_Calculation.cpp"
