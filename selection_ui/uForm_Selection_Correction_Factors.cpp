/*
 * Runs the page on which a grouping's correction factors (fan speed, temperatures, piping,
 * defrosting) are switched and set before the outdoor-unit step. RebuildPage opens the revision's
 * data, binds the two grids and hooks the groupings' scroll events; from then on ShowCurrentGroup
 * loads the current row into the controls. Clicks and spin changes go the other way: they ask
 * confirmUnselect first, then write into IBQ_Groups, whose row is posted by a scroll, Save or
 * Leave. The flags Building, Scrolling, CheckChanging, SpinChanging and Ready, read through
 * busy(), keep values the page sets itself from being taken for the user's. Leaving forward also
 * needs PrecalculateGroup to succeed.
 */
#include "selection_ui/uForm_Selection_Correction_Factors.h"

#include <QLabel>
#include <QPainter>
#include <QSpinBox>

#include <cmath>
#include <utility>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_Fonctions.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_StdControls.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uOutdoorUnitLimit.h"
#include "app/uQ.h"
#include "app/uStartupRegistry.h"
#include "app/uTechnology.h"
#include "app/ui/uAbort.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uGridRoutines.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uControlFactory.h"
#include "platform/data/DB.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/sys/ErrorBoundary.h"
#include "selection/uCCTP_Autonome.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uForm_Selection.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "selection_ui/uSelectionUiCommon.h"

const TPageClass TForm_Selection_Correction_Factors::Class = PageClassOf<TForm_Selection_Correction_Factors>(
    "TForm_Selection_Correction_Factors", 2, 9, 3, false, "Title_Group");
// A QPointer, so it reads null once the page object has been destroyed.
QPointer<TForm_Selection_Correction_Factors> Form_Selection_Correction_Factors;

using selui::S;
using selui::Text;

namespace {

// What a temperature spin edit accepts when the catalogue gives no bound for it.
constexpr int kLowestTemperature = -50, kHighestTemperature = 60;

// The parent widget owns the new box. The range given here holds until LoadTemperatureBounds or
// LoadPipingBounds replaces it. QSpinBox clamps setValue to its range, so the bounds have to be
// set before a stored value is shown.
QSpinBox* MakeSpin(QWidget* parent, const char* name, const QRect& place, int minimum, int maximum) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setGeometry(place);
  spin->setRange(minimum, maximum);
  // A number typed is one change, taken when it is entered (Enter, leaving the box, a confirming
  // button): digit by digit, the change timer would handle "5" of "58" at a person's typing pace.
  spin->setKeyboardTracking(false);
  return spin;
}

// Returns the widget with its own type, so that creating, naming and assigning it fit in one
// expression.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Rounds to the nearest whole number, halves away from zero: 19.5 gives 20 and -2.5 gives -3. The
// spin edits show stored values through it and Timer_SpinEdit_ChangeTimer compares through it, so
// a fraction in the row doesn't count as a change.
int Whole(double v) { return int(std::lround(v)); }

// Does nothing while no step service is set. Opening the page passes force = false; a changed
// factor or a grouping that isn't calculated passes true.
void ForceStep(int step, bool force) {
  if (SelectionServices().SetLastUsedStep) SelectionServices().SetLastUsedStep(step, force);
}

// Puts the grouping row into edit state ahead of a field write. A row already being edited is left
// as it is, so several changes can gather in it before it is posted.
void EditGroups() {
  TDataSet* g = DataModule_Selection->IBQ_Groups;
  if (g->State() == dsBrowse) g->Edit();
}

}  // namespace

// Creates the controls at fixed places and registers their texts; apart from the timer's, the
// signals are connected in FormCreate. The two data sources get their datasets in RebuildPage, so
// the grids have nothing to show before that.
TForm_Selection_Correction_Factors::TForm_Selection_Correction_Factors(QWidget* parent) : TForm_Main(parent) {
  FormTexts().AddConstant(QStringLiteral("_Caption_Selection_Correction_Factors"), QStringLiteral("SELECTION : CORRECTION FACTORS"), [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  // The skin's three panels beside the section buttons, which stay in reach on this page: the
  // groupings at the top left, their parameters beside them, the grouping's lines below both.
  AA_DBGrid_Grouping = Named(new TAA_DBGrid(this), "AA_DBGrid_Grouping");
  AA_DBGrid_Grouping->setGeometry(215, 78, 293, 270);
  AA_DBGrid_Grouping->SetOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection);
  AA_DBGrid_Grouping->SetReadOnly(true);
  AA_DBGrid_Grouping->SetDefaultRowHeight(20);
  texts_.AddConstant(QStringLiteral("_Hint_Grouping_Grid"),
                     QStringLiteral("Select a grouping to proceed to outdoor unit and indoor unit calculation.\nDouble-click "
                                    "on a calculated grouping if you want to calculate it again."),
                     [this](const QString& text) { AA_DBGrid_Grouping->setToolTip(text); });
  selui::AddColumn(AA_DBGrid_Grouping, "GR_SHORT_NAME", QStringLiteral("GROUPING"), 120, true);
  selui::AddColumn(AA_DBGrid_Grouping, "GR_CALCULATED", QStringLiteral("CALC"), 40, true);
  selui::AddColumn(AA_DBGrid_Grouping, "lkup_OU_REFERENCE", QStringLiteral("OUTDOOR UNIT"), 112, true);
  TranslateColumnTitles(texts_, AA_DBGrid_Grouping, QStringLiteral("_Col_CF_Grouping_"));

  Panel_Parameters = Named(new TAA_PanelStd(this), "Panel_Parameters");
  Panel_Parameters->setGeometry(528, 78, 444, 270);
  texts_.Constant(NewLabel(Panel_Parameters, "Label_Default_Values", QStringLiteral("DEFAULT VALUES :"), QRect(0, 0, 160, 18),
                           TTextLook().Bolded()),
                  QStringLiteral("_Lib_Default_Values"));
  texts_.Constant(NewLabel(Panel_Parameters, "Label_Parameters_List", QStringLiteral("PARAMETERS LIST"), QRect(0, 20, 160, 18),
                           TTextLook().Bolded()),
                  QStringLiteral("_Lib_Parameters_List"));
  // To the panel's right edge.
  DBText_Group = NewLabel(Panel_Parameters, "DBText_Group", QString(), QRect(170, 20, 274, 18), TTextLook().Bolded());

  // The check box is a child of the parameters panel and not of Panel_Sensible: unticking hides
  // that panel, and the box must stay in reach to be ticked again. The temperature and length
  // switches are built the same way.
  AA_CheckBox_Sensible = Named(new TAA_CheckBox(Panel_Parameters), "AA_CheckBox_Sensible");
  AA_CheckBox_Sensible->setText(QStringLiteral("Use Sensible only"));
  AA_CheckBox_Sensible->setGeometry(0, 48, 130, 20);
  Panel_Sensible = Named(new TAA_PanelStd(Panel_Parameters), "Panel_Sensible");
  Panel_Sensible->setGeometry(0, 70, 130, 90);
  texts_.Constant(
      NewLabel(Panel_Sensible, QString(), QStringLiteral("FAN SPEED"), QRect(10, 0, 110, 18), TTextLook().Bolded()),
      QStringLiteral("_Lib_Fan_Speed"));
  AA_RadioButton_Fan_High = Named(new TAA_RadioButton(Panel_Sensible), "AA_RadioButton_Fan_High");
  AA_RadioButton_Fan_High->setText(QStringLiteral("High"));
  AA_RadioButton_Fan_High->setGeometry(10, 20, 150, 20);
  AA_RadioButton_Fan_Medium = Named(new TAA_RadioButton(Panel_Sensible), "AA_RadioButton_Fan_Medium");
  AA_RadioButton_Fan_Medium->setText(QStringLiteral("Medium"));
  AA_RadioButton_Fan_Medium->setGeometry(10, 42, 150, 20);
  AA_RadioButton_Fan_Low = Named(new TAA_RadioButton(Panel_Sensible), "AA_RadioButton_Fan_Low");
  AA_RadioButton_Fan_Low->setText(QStringLiteral("Low"));
  AA_RadioButton_Fan_Low->setGeometry(10, 64, 150, 20);

  AA_CheckBox_Temperature = Named(new TAA_CheckBox(Panel_Parameters), "AA_CheckBox_Temperature");
  AA_CheckBox_Temperature->setText(QStringLiteral("Use Temperature"));
  AA_CheckBox_Temperature->setGeometry(135, 48, 155, 20);
  Panel_Temperature = Named(new TAA_PanelStd(Panel_Parameters), "Panel_Temperature");
  Panel_Temperature->setGeometry(135, 70, 155, 160);
  QLabel* groupingTemperatures = NewLabel(Panel_Temperature, "Label_Grouping_Temperatures", QStringLiteral("GROUPING TEMPERATURES"),
                                          QRect(0, 0, 155, 18), TTextLook().Bolded());
  texts_.Constant(NewLabel(Panel_Temperature, QString(), QStringLiteral("COOLING MODE"), QRect(0, 20, 155, 18),
                           TTextLook().Bolded()),
                  QStringLiteral("_Lib_Cooling_Mode"));
  texts_.Constant(NewLabel(Panel_Temperature, "Label_Cooling_Indoor", QStringLiteral("Indoor (WB)"), QRect(0, 42, 90, 18)),
                  QStringLiteral("_Lib_Indoor_WB"));
  JvSpinEdit_Cooling_Indoor = MakeSpin(Panel_Temperature, "JvSpinEdit_Cooling_Indoor", QRect(92, 40, 55, 22), kLowestTemperature,
                                       kHighestTemperature);
  texts_.Constant(NewLabel(Panel_Temperature, "Label_Cooling_Outdoor", QStringLiteral("Outdoor (DB)"), QRect(0, 66, 90, 18)),
                  QStringLiteral("_Lib_Outdoor_DB"));
  JvSpinEdit_Cooling_Outdoor = MakeSpin(Panel_Temperature, "JvSpinEdit_Cooling_Outdoor", QRect(92, 64, 55, 22), kLowestTemperature,
                                       kHighestTemperature);
  texts_.Constant(NewLabel(Panel_Temperature, QString(), QStringLiteral("HEATING MODE"), QRect(0, 90, 155, 18),
                           TTextLook().Bolded()),
                  QStringLiteral("_Lib_Heating_Mode"));
  texts_.Constant(NewLabel(Panel_Temperature, "Label_Heating_Indoor", QStringLiteral("Indoor (DB)"), QRect(0, 112, 90, 18)),
                  QStringLiteral("_Lib_Indoor_DB"));
  JvSpinEdit_Heating_Indoor = MakeSpin(Panel_Temperature, "JvSpinEdit_Heating_Indoor", QRect(92, 110, 55, 22), kLowestTemperature,
                                       kHighestTemperature);
  texts_.Constant(NewLabel(Panel_Temperature, "Label_Heating_Outdoor", QStringLiteral("Outdoor (WB)"), QRect(0, 136, 90, 18)),
                  QStringLiteral("_Lib_Outdoor_WB"));
  JvSpinEdit_Heating_Outdoor = MakeSpin(Panel_Temperature, "JvSpinEdit_Heating_Outdoor", QRect(92, 134, 55, 22), kLowestTemperature,
                                       kHighestTemperature);
  // One long word in some languages: set smaller to fit the column, down to a readable size;
  // past it the title wraps and the temperatures under it move down.
  temperaturesTitle_ = groupingTemperatures;
  // Font and sizes are kept as designed, because placeTemperaturesTitle runs again at each text
  // change and resize. Starting from these values and not from the last result, repeated runs
  // don't add up.
  temperaturesTitleFont_ = groupingTemperatures->font();
  temperaturesTitleSize_ = groupingTemperatures->size();
  temperaturesPanelSize_ = Panel_Temperature->size();
  // Collects the controls below the title with their designed heights. This has to follow the
  // creation of the panel's last control and come before the text is registered, since placing the
  // title moves them. Direct children suffice: a spin box's inner line edit moves with its box.
  for (QWidget* w : Panel_Temperature->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != groupingTemperatures) underTemperaturesTitle_ << qMakePair(w, w->y());
  texts_.AddConstant(QStringLiteral("_Lib_Grouping_Temperatures"), QStringLiteral("GROUPING TEMPERATURES"),
                     [this](const QString& text) {
                       // The text is kept because FormResize fits the title again without a new
                       // text arriving.
                       temperaturesTitleText_ = text;
                       placeTemperaturesTitle();
                     });

  AA_CheckBox_Length_And_Height = Named(new TAA_CheckBox(Panel_Parameters), "AA_CheckBox_Length_And_Height");
  AA_CheckBox_Length_And_Height->setText(QStringLiteral("Use length and height"));
  AA_CheckBox_Length_And_Height->setGeometry(295, 48, 135, 20);
  Panel_Length_And_Height = Named(new TAA_PanelStd(Panel_Parameters), "Panel_Length_And_Height");
  Panel_Length_And_Height->setGeometry(295, 70, 135, 60);
  // Not registered as a fixed text like its neighbours: LoadPipingBounds chooses between "Total
  // length" and "Max length" by the technology of the current line.
  Label_MaxLength =
      NewLabel(Panel_Length_And_Height, "Label_MaxLength", QStringLiteral("Max length"), QRect(0, 4, 75, 18));
  JvSpinEdit_Piping_Max_Length = MakeSpin(Panel_Length_And_Height, "JvSpinEdit_Piping_Max_Length", QRect(76, 2, 55, 22), 0, 500);
  texts_.Constant(NewLabel(Panel_Length_And_Height, QString(), QStringLiteral("Max height"), QRect(0, 30, 75, 18)),
                  QStringLiteral("_Lib_Max_Height"));
  // The lower bound of 0 is provisional. LoadPipingBounds makes it negative where units may stand
  // below the indoor units.
  JvSpinEdit_Piping_Max_Height = MakeSpin(Panel_Length_And_Height, "JvSpinEdit_Piping_Max_Height", QRect(76, 28, 55, 22), 0, 500);

  // Has no panel of its own, as this factor is a plain yes or no without values.
  AA_CheckBox_Defrosting = Named(new TAA_CheckBox(Panel_Parameters), "AA_CheckBox_Defrosting");
  AA_CheckBox_Defrosting->setText(QStringLiteral("Use Defrosting"));
  AA_CheckBox_Defrosting->setGeometry(295, 140, 135, 20);
  // The texts the selection type page shows for the same settings.
  const std::pair<QWidget*, const char*> shared[] = {
      {AA_CheckBox_Sensible, "_Lib_Use_Sensible"},          {AA_RadioButton_Fan_High, "_Lib_High"},
      {AA_RadioButton_Fan_Medium, "_Lib_Medium"},           {AA_RadioButton_Fan_Low, "_Lib_Low"},
      {AA_CheckBox_Temperature, "_Lib_Use_Temperature"},    {AA_CheckBox_Length_And_Height, "_Lib_Use_Length"},
      {AA_CheckBox_Defrosting, "_Lib_Use_Defrosting"}};
  for (const auto& [control, key] : shared) texts_.Constant(control, QString::fromLatin1(key));

  AA_DBGrid_CF_Group = Named(new TAA_DBGrid(this), "AA_DBGrid_CF_Group");
  AA_DBGrid_CF_Group->setGeometry(215, 376, 765, 200);
  AA_DBGrid_CF_Group->SetOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect);
  AA_DBGrid_CF_Group->SetReadOnly(true);
  AA_DBGrid_CF_Group->SetDefaultRowHeight(30);
  AA_DBGrid_CF_Group->SetAA_TitleHeight(65);
  selui::AddLineColumns(AA_DBGrid_CF_Group);
  TranslateColumnTitles(texts_, AA_DBGrid_CF_Group, QStringLiteral("_Col_Line_"));

  // JvSpinEdit_Change restarts the timer at each change, so steps less than 100 ms apart end in
  // one timeout. Running from 20 to 25 with the arrow held asks the question once and stores 25.
  Timer_SpinEdit_Change.setSingleShot(true);
  Timer_SpinEdit_Change.setInterval(100);
  DeferRecalculation(&Timer_SpinEdit_Change);
  // The handler writes to the dataset and may throw. Qt doesn't support exceptions that leave a
  // slot through its event loop, so the call goes through the error boundary, as the click
  // handlers do.
  connect(&Timer_SpinEdit_Change, &QTimer::timeout, this, [this] { sys::RunInBoundary([this] { Timer_SpinEdit_ChangeTimer(); }); });
  DataSource_Group = new TDataSource(this);
  DataSource_Lines = new TDataSource(this);
}

// Connects the controls to their handlers and sets the look of the grids. The handlers reach the
// groupings through DataModule_Selection; busy() turns them away while that is null.
void TForm_Selection_Correction_Factors::FormCreate() {
  TForm_Main::FormCreate();
  // Skin style 6 with its three panels.
  SkinStyle = 6;
  SkinVariant = 6;
  for (TAA_DBGrid* g : {AA_DBGrid_Grouping, AA_DBGrid_CF_Group}) selui::UseNarrowFont(g);
  AA_DBGrid_Grouping->OnDrawColumnCell = selui::DrawGroupingCell;
  SectionButtonsEnabled = !(CCTP_Autonome && CCTP_Autonome->Active);
  // Uses clicked and not toggled: setChecked doesn't emit clicked, so showStoredSwitches and the
  // handlers themselves can set a check box without starting its handler.
  auto click = [this](QAbstractButton* b, void (TForm_Selection_Correction_Factors::*handler)()) {
    connect(b, &QAbstractButton::clicked, this, [this, handler] { sys::RunInBoundary([&] { (this->*handler)(); }); });
  };
  click(AA_CheckBox_Sensible, &TForm_Selection_Correction_Factors::AA_CheckBox_SensibleClick);
  click(AA_CheckBox_Temperature, &TForm_Selection_Correction_Factors::AA_CheckBox_Temperature_Click);
  click(AA_CheckBox_Length_And_Height, &TForm_Selection_Correction_Factors::AA_CheckBox_LengthAndHeight_Click);
  click(AA_CheckBox_Defrosting, &TForm_Selection_Correction_Factors::AA_CheckBox_Defrosting_Click);
  for (TAA_RadioButton* r : {AA_RadioButton_Fan_High, AA_RadioButton_Fan_Medium, AA_RadioButton_Fan_Low})
    connect(r, &QAbstractButton::clicked, this, [this, r] { sys::RunInBoundary([&] { AA_RadioButton_Fan_Click(r); }); });
  for (QSpinBox* s : {JvSpinEdit_Cooling_Indoor, JvSpinEdit_Cooling_Outdoor, JvSpinEdit_Heating_Indoor,
                      JvSpinEdit_Heating_Outdoor, JvSpinEdit_Piping_Max_Length, JvSpinEdit_Piping_Max_Height}) {
    // Unlike clicked, valueChanged is also emitted by setValue, so code that sets a spin edit
    // needs Building or SpinChanging raised. editingFinished comes even when the value stayed the
    // same; the comparison in the timer's handler drops that case. Both signals restart the same
    // timer, so one entry is handled once.
    connect(s, &QSpinBox::valueChanged, this, [this] { JvSpinEdit_Change(); });
    connect(s, &QSpinBox::editingFinished, this, [this] { JvSpinEdit_Change(); });
  }
  AA_DBGrid_Grouping->OnDblClick = [this](QObject*) { AA_DBGrid_GroupingDblClick(); };
}

// Fits the title and shifts what lies under it by the height the title gained. With 18 gained, a
// spin edit designed at y = 40 moves to 58 and the panel grows from 160 to 178; with 0 gained, the
// designed layout comes back.
void TForm_Selection_Correction_Factors::placeTemperaturesTitle() {
  const int grown = FitLabelText(temperaturesTitle_, temperaturesTitleText_, temperaturesTitleFont_, temperaturesTitleSize_);
  for (const auto& [control, y] : underTemperaturesTitle_) control->move(control->x(), y + grown);
  Panel_Temperature->resize(temperaturesPanelSize_.width(), temperaturesPanelSize_.height() + grown);
}

void TForm_Selection_Correction_Factors::FormResize() {
  // Hosted in the main window now, in the font the page shows.
  placeTemperaturesTitle();
  if (!Form_Draw) return;
  TAA_DBGrid* g = AA_DBGrid_CF_Group;
  // The grid fills what the main window leaves, 42 from its right edge and 63 above the Next
  // button. At x = 215 in a window 1024 wide it becomes 1024 - 215 - 42 = 767 wide. The floors of
  // 200 and 60 prevent a negative or unusably small size in a small window.
  g->resize(std::max(200, Form_Draw->width() - g->x() - 42), std::max(60, Form_Draw->AA_Button_Next->y() - g->y() - 63));
}

void TForm_Selection_Correction_Factors::EnterPage() {
  RebuildPage();
}

// The base page can refuse first, and then nothing is posted here. Without a data module there is
// no row to post, which counts as success.
bool TForm_Selection_Correction_Factors::Save(bool forward) {
  if (!TForm_Main::Save(forward)) return false;
  return !DataModule_Selection || PostAndCommitOrSay(DataModule_Selection->IBQ_Groups, true);
}

// The technology bit of the current line. The lines are filtered by the current grouping, so this
// speaks for the grouping only after FilterByCurrentGroup has run. Without lines it is 0, which
// equals none of the bits 1, 128 and 1024 tested on this page.
int TForm_Selection_Correction_Factors::currentBit() const {
  TDataSet* lines = DataModule_Selection->MemT_Selection;
  return lines->Active() && !lines->IsEmpty() ? lines->FieldByName("FI_TCS")->AsInteger() : 0;
}

// The current line's technology category, the key for the catalogue queries of both bounds
// loaders. It depends on the line filter in the same way as currentBit and is empty without lines.
QString TForm_Selection_Correction_Factors::currentCategory() const {
  TDataSet* lines = DataModule_Selection->MemT_Selection;
  return lines->Active() && !lines->IsEmpty() ? lines->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString() : QString();
}

// False when the reference data or the lines are absent, so callers then take the ordinary route.
bool TForm_Selection_Correction_Factors::currentLineIsBusOnly() const {
  TDataSet* lines = DataModule_Selection->MemT_Selection;
  return DataModule_Reference && lines->Active() && !lines->IsEmpty() && DataModule_Reference->IsTrellisRow(lines);
}

// Tells a handler to ignore its event. Leaving, building, scrolling and an absent data module
// block all handlers. Spin edits and fan buttons are also blocked before Ready and during
// SpinChanging, check boxes during CheckChanging. The two groups don't look at each other's flag,
// so a check box handler that sets spin edits must raise SpinChanging itself.
bool TForm_Selection_Correction_Factors::busy(bool spinOrFan) const {
  if (Leaving || Building || Scrolling || !DataModule_Selection) return true;
  if (spinOrFan) return SpinChanging || !Ready;
  return CheckChanging;
}

// Installs or removes the page's handlers on the groupings. Two of them capture this page and the
// dataset belongs to the data module, so Leave has to remove them before other pages move through
// the rows.
void TForm_Selection_Correction_Factors::hookGroups(bool own) {
  TDataSet* g = DataModule_Selection->IBQ_Groups;
  if (!own) {
    g->BeforeInsert = nullptr;
    g->BeforeScroll = nullptr;
    g->AfterScroll = nullptr;
    return;
  }
  // Groupings can't be added from this page: the exception stops the insert before a row exists.
  g->BeforeInsert = [](TDataSet*) { throw EAbort(); };
  // Scrolling goes up before the row changes and comes down at the end of ShowCurrentGroup, so
  // control changes in between aren't stored. The post comes here because the pending edits belong
  // to the row being left.
  g->BeforeScroll = [this](TDataSet* ds) {
    Scrolling = true;
    if (IsEditMode(ds->State())) ds->Post();
  };
  g->AfterScroll = [this](TDataSet*) { ShowCurrentGroup(); };
}

// Opens or refreshes the data and shows the current grouping. The order matters: the revision's
// row supplies the mode, the technologies and the key for the groupings, and the groupings must be
// open before they are searched and bound. Building stays up until the end, whichever way the
// method is left.
void TForm_Selection_Correction_Factors::RebuildPage() {
  TDataModule_Selection* sel = DataModule_Selection;
  if (!sel) return;
  Building = true;
  const auto done = qScopeGuard([this] { Building = false; });
  sel->OpenRevisionSelection();
  SelectionMode = sel->IBQ_Selection->FieldByName("SE_MODE")->AsInteger();
  // A bit mask of the revision's technologies. A value of 129 is 128 + 1, so Line1 and Line128 are
  // set and Line1024 isn't. GoToPreviousStep reads the three to find its way back.
  const int tcs = sel->IBQ_Selection->FieldByName("SE_SELECTION_TCS")->AsInteger();
  Line1 = tcs & 1;
  Line128 = tcs & 128;
  Line1024 = tcs & 1024;
  selui::SetLineIndex(sel->MemT_Selection);
  // Reads and clears the flag in one step: a purge that has just been done is skipped once, and
  // the next visit purges again.
  if (!std::exchange(sel->GroupsJustPurged, false)) sel->PurgeGroups();
  if (!sel->IBQ_Groups->Active()) {
    sel->IBQ_Groups->ParamByName(S("SE_ID")).SetValue(sel->IBQ_Selection->FieldByName(S("SE_ID"))->Value());
    sel->IBQ_Groups->Open();
  }
  // The walk over the groupings comes before anything is stored: stopped at the system's
  // request, it leaves the revision's last step as it was.
  const bool unfinished = sel->FindUnfinishedGroup();
  DataSource_Group->SetDataSet(sel->IBQ_Groups);
  AA_DBGrid_Grouping->SetDataSource(DataSource_Group);
  DataSource_Lines->SetDataSet(sel->MemT_Selection);
  AA_DBGrid_CF_Group->SetDataSource(DataSource_Lines);
  Ready = true;
  ForceStep(9, false);
  sel->UpdateProjectCaption(TCaptionPage::Other);
  // With no unfinished grouping the page starts at the first; otherwise the cursor stays where the
  // search left it.
  if (!unfinished) sel->IBQ_Groups->First();
  // Hooked after the search and First(), so those moves don't each run ShowCurrentGroup. The call
  // that follows does it once for the final row.
  hookGroups(true);
  ShowCurrentGroup();
  FormResize();
}

// Loads the current grouping into the page; runs as the AfterScroll handler and directly from
// RebuildPage and the double click. The guard lowers Scrolling on the early return as well,
// otherwise the handlers would stay blocked after a scroll to nothing.
void TForm_Selection_Correction_Factors::ShowCurrentGroup() {
  TDataModule_Selection* sel = DataModule_Selection;
  const auto done = qScopeGuard([this] { Scrolling = false; });
  TDataSet* g = sel->IBQ_Groups;
  if (!g->Active() || g->IsEmpty()) {
    // Tag 2 marks the panel as not offered and 0 as offered, the same values ShowFactorSwitches
    // uses. Without a grouping there is nothing to set.
    SetControlTag(Panel_Parameters, 2);
    return;
  }
  // The filter comes first: currentBit, currentCategory and currentLineIsBusOnly read the current
  // line and would otherwise answer for another grouping's line.
  sel->FilterByCurrentGroup();
  sel->UpdateProjectCaption(TCaptionPage::Other);
  sel->CurrentTechnology = currentBit();
  DBText_Group->setText(g->FieldByName(S("GR_SHORT_NAME"))->AsString());

  // The lines grid shows the columns of the indoor-unit step for the line and the mode.
  TForm_Selection::ConfigureColumns(AA_DBGrid_CF_Group, SelectionMode);
  selui::ShowChBoxColumns(AA_DBGrid_CF_Group);
  AA_DBGrid_CF_Group->raise();

  // Must run before showStoredSwitches, which reads the tags set here to decide which controls to
  // load.
  ShowFactorSwitches();
  // A calculated grouping passes "visited" for step 10, except for a bus-only line in mode 2, the
  // same case in which NextClick goes straight to the controls. A grouping not yet calculated
  // brings the last step back to 9.
  if (g->FieldByName("GR_CALCULATED")->AsInteger() == 1) {
    if (Form_Draw) Form_Draw->SetStepVisited(!(currentLineIsBusOnly() && SelectionMode == 2), 10);
  } else {
    ForceStep(9, true);
  }
  showStoredSwitches();
}

// Copies the row's stored factors into the controls that are offered. It is also the way back when
// the user declines a spin change: the controls return to what the row holds.
void TForm_Selection_Correction_Factors::showStoredSwitches() {
  TDataSet* g = DataModule_Selection->IBQ_Groups;
  if (ControlTag(Panel_Parameters) != 0) return;
  // Restores the earlier value and doesn't simply clear it: within RebuildPage the flag is already
  // up and must outlast this call.
  const bool wasBuilding = Building;
  Building = true;
  const auto done = qScopeGuard([&] { Building = wasBuilding; });
  if (ControlTag(AA_CheckBox_Sensible) == 0) {
    const bool on = g->FieldByName("GR_USE_SENSIBLE_CF")->AsInteger() == 1;
    AA_CheckBox_Sensible->setChecked(on);
    Panel_Sensible->setVisible(on);
    selectFanButton(g->FieldByName("GR_FAN_SPEED")->AsInteger());
  }
  if (ControlTag(AA_CheckBox_Temperature) == 0) {
    // The bounds are set before the values because the box clamps. With an old upper bound of 20
    // still in place, a stored 43 would be shown as 20 and could later be written back.
    LoadTemperatureBounds();
    const bool on = g->FieldByName("GR_USE_TEMPERATURE_CF")->AsInteger() == 1;
    AA_CheckBox_Temperature->setChecked(on);
    Panel_Temperature->setVisible(on);
    JvSpinEdit_Cooling_Indoor->setValue(Whole(g->FieldByName("GR_INDOOR_COOLING_TEMP")->AsFloat()));
    JvSpinEdit_Cooling_Outdoor->setValue(Whole(g->FieldByName("GR_OUTDOOR_COOLING_TEMP")->AsFloat()));
    JvSpinEdit_Heating_Indoor->setValue(Whole(g->FieldByName("GR_INDOOR_HEATING_TEMP")->AsFloat()));
    JvSpinEdit_Heating_Outdoor->setValue(Whole(g->FieldByName("GR_OUTDOOR_HEATING_TEMP")->AsFloat()));
  }
  if (ControlTag(AA_CheckBox_Length_And_Height) == 0) {
    LoadPipingBounds();
    const bool on = g->FieldByName("GR_USE_LENGTH_CF")->AsInteger() == 1;
    AA_CheckBox_Length_And_Height->setChecked(on);
    Panel_Length_And_Height->setVisible(on);
    JvSpinEdit_Piping_Max_Length->setValue(Whole(g->FieldByName("GR_PIPING_MAX_LENGTH")->AsFloat()));
    JvSpinEdit_Piping_Max_Height->setValue(Whole(g->FieldByName("GR_PIPING_MAX_HEIGHT")->AsFloat()));
  }
  if (ControlTag(AA_CheckBox_Defrosting) == 0) AA_CheckBox_Defrosting->setChecked(g->FieldByName("GR_USE_DEFROSTING_CF")->AsInteger() == 1);
}

// Offers a factor when the revision uses it or the grouping itself does. With 1 in the revision
// and 0 in the grouping, the switch is shown unticked. With 0 and 1 it is shown ticked, and after
// unticking it is gone the next time the grouping is shown, as both are then 0.
void TForm_Selection_Correction_Factors::ShowFactorSwitches() {
  TDataModule_Selection* sel = DataModule_Selection;
  TDataSet* s = sel->IBQ_Selection;
  TDataSet* g = sel->IBQ_Groups;
  auto offered = [&](const char* selectionField, const char* groupField) {
    return s->FieldByName(selectionField)->AsInteger() == 1 || g->FieldByName(groupField)->AsInteger() == 1;
  };
  // The switches live on the parameters panel: their tags say whether they are offered.
  auto offer = [](QWidget* w, bool on) {
    SetTag(w, on ? 0 : 2);
    w->setVisible(on);
  };
  const bool sensible = offered("SE_USE_SENSIBLE_CF", "GR_USE_SENSIBLE_CF");
  offer(AA_CheckBox_Sensible, sensible);
  // This shows the panel whenever the factor is offered; showStoredSwitches hides it again if the
  // grouping has the factor unticked.
  offer(Panel_Sensible, sensible);
  AA_CheckBox_Sensible->setEnabled(!(SelectionMode == 1 && currentBit() == BitOf(TTechnology::Tessaly)));
  const bool temperature = offered("SE_USE_TEMPERATURE_CF", "GR_USE_TEMPERATURE_CF");
  offer(AA_CheckBox_Temperature, temperature);
  offer(Panel_Temperature, temperature);
  const bool length = offered("SE_USE_LENGTH_CF", "GR_USE_LENGTH_CF");
  offer(AA_CheckBox_Length_And_Height, length);
  offer(Panel_Length_And_Height, length);
  const bool defrosting = offered("SE_USE_DEFROSTING_CF", "GR_USE_DEFROSTING_CF");
  offer(AA_CheckBox_Defrosting, defrosting);
  const bool any = sensible || temperature || length || defrosting;
  // The whole panel goes when no factor is offered, and for a bus-only line even if one is.
  SetControlTag(Panel_Parameters, any && !currentLineIsBusOnly() ? 0 : 2);
}

// Sets the spin edits' ranges to the span of temperatures in the catalogue over the outdoor units
// of the line's category. The same query runs twice, with mode 2 for cooling and 1 for heating. A
// narrower range can change a box's value and emit valueChanged, so the caller has Building
// raised.
void TForm_Selection_Correction_Factors::LoadTemperatureBounds() {
  const QString category = currentCategory();
  TQ_Reference q;
  q.SQL().SetText(QStringLiteral(
      "SELECT MAX(CT.CT_INDOOR_TEMPERATURE), MIN(CT.CT_INDOOR_TEMPERATURE), MAX(CT.CT_OUTDOOR_TEMPERATURE), "
      "MIN(CT.CT_OUTDOOR_TEMPERATURE) FROM CF_TEMPERATURE CT JOIN OUTDOOR_UNIT OU ON OU.OU_CODE = CT.OU_CODE "
      "WHERE OU.TC_CODE = :TC_CODE AND CT.CT_CH_MODE = :CT_CH_MODE"));
  auto bounds = [&](int mode, QSpinBox* indoor, QSpinBox* outdoor) {
    q.Close();
    q.ParamByName(S("TC_CODE")).SetValue(category);
    q.ParamByName(S("CT_CH_MODE")).SetValue(mode);
    q.Open();
    // A category without temperature rows gives no bound (the aggregates are empty), not 0:
    // a range of 0..0 would write 0 °C into the grouping at the next change.
    auto value = [&](int i, int none) {
      return q.IsEmpty() || q.Fields()[i]->IsNull() ? none : Whole(q.Fields()[i]->AsFloat());
    };
    // The query returns each maximum ahead of its minimum: columns 0 and 1 are indoor, 2 and 3
    // outdoor. Hence the lower bound comes from the odd column. Where both are null the range
    // falls back to -50..60.
    indoor->setRange(value(1, kLowestTemperature), value(0, kHighestTemperature));
    outdoor->setRange(value(3, kLowestTemperature), value(2, kHighestTemperature));
  };
  bounds(2, JvSpinEdit_Cooling_Indoor, JvSpinEdit_Cooling_Outdoor);
  bounds(1, JvSpinEdit_Heating_Indoor, JvSpinEdit_Heating_Outdoor);
  q.Close();
}

// Sets the ranges for piping length and height from the limits of the outdoor units in question,
// taking the largest value found for each. The box for the height also reaches below zero, for
// units placed under the indoor units.
void TForm_Selection_Correction_Factors::LoadPipingBounds() {
  TDataModule_Selection* sel = DataModule_Selection;
  const QString category = currentCategory();
  const int bit = currentBit();
  QStringList codes;
  const QString groupUnit = sel->IBQ_Groups->FieldByName(S("GR_OU_CODE"))->AsString();
  // Outside the bits 1, 128 and 1024, a unit already stored in the grouping sets the limits alone.
  // For those three bits, or with no unit stored, the category's units without an OU_MODULE are
  // taken together.
  if (bit != 1 && bit != 128 && bit != 1024 && !groupUnit.isEmpty()) {
    codes << groupUnit;
  } else {
    TQ_Reference q;
    q.SQL().SetText(QStringLiteral("SELECT OU_CODE FROM OUTDOOR_UNIT WHERE OU_MODULE IS NULL AND TC_CODE = :TC_CODE"));
    q.ParamByName(S("TC_CODE")).SetValue(category);
    q.Open();
    for (; !q.Eof(); q.Next()) codes << q.Fields()[0]->AsString();
    q.Close();
  }
  const int count = sel->MemT_Selection->RecordCount();
  double maxLength = 0, maxHeight = 0, maxUnder = 0;
  TMemTable* units = DataModule_Reference ? DataModule_Reference->kbmMemTable_Outdoor_Unit : nullptr;
  for (const QString& code : codes) {
    // A code absent from the reference table is skipped. If none is found, the maxima stay 0 and
    // the ranges below shrink accordingly.
    if (!units || !units->Locate(S("OU_CODE"), code)) continue;
    QString text;
    // The limit comes back as text, hence the conversion that accepts a dot or a comma. Multi asks
    // for kind 2, which the label below calls total length; the others ask for kind 1. Kind 4 is
    // the height.
    GetOutdoorUnitLimit(units, bit == BitOf(TTechnology::Multi) ? 2 : 1, count, text, 0);
    maxLength = std::max(maxLength, StrToFloatDotComma(text, true));
    GetOutdoorUnitLimit(units, 4, count, text, 0);
    maxHeight = std::max(maxHeight, StrToFloatDotComma(text, true));
    maxUnder = std::max(maxUnder, StrToFloatDotComma(units->FieldByName(S("OU_MAX_HEIGHT_BTW_OU_UNDER_IU"))->AsString(), true));
  }
  Label_MaxLength->setText(bit == BitOf(TTechnology::Multi) ? Text("_Text_TotalLength", "Total length")
                                                            : Text("_Text_MaxLength", "Max length"));
  const int lengthMinimum = Manager ? Whole(Manager->PipingMaxLength) : 0;
  // The inner max keeps the upper bound from falling below the lower. With a default length of 5
  // and a limit of 50 the range is 5..50; with no limit found it is 5..5 and not 5..0.
  JvSpinEdit_Piping_Max_Length->setRange(lengthMinimum, std::max(lengthMinimum, Whole(maxLength)));
  // With 15 allowed under the indoor units and 30 above, the range is -15..30. The sign gives the
  // direction, so comparisons with the length use the absolute value.
  JvSpinEdit_Piping_Max_Height->setRange(-Whole(maxUnder), Whole(maxHeight));
}

// Asks before a change that discards a grouping's calculation, and unselects it on consent. A
// grouping not calculated passes without a question. On false nothing has been changed, and the
// caller must put its control back. Callers read the control's new state before the call and set
// it again afterwards, so it survives whatever the unselection does to the controls.
bool TForm_Selection_Correction_Factors::confirmUnselect() {
  TDataModule_Selection* sel = DataModule_Selection;
  if (sel->IBQ_Groups->FieldByName("GR_CALCULATED")->AsInteger() != 1) return true;
  if (!CoreServices().Confirm(Text("_MsgConf_UnSelect_Group", ""), TCoreServices::mkWarning, 2)) return false;
  const bool wasBuilding = Building;
  Building = true;
  const auto done = qScopeGuard([&] { Building = wasBuilding; });
  sel->UnselectCurrentGroup(9);
  return true;
}

// The pattern shared by the four switches: read the new state, ask, put the box back from the row
// on refusal, otherwise write the flag into the row. CheckChanging keeps a second click from
// entering while the question is open.
void TForm_Selection_Correction_Factors::AA_CheckBox_SensibleClick() {
  if (busy(false)) return;
  CheckChanging = true;
  const auto done = qScopeGuard([this] { CheckChanging = false; });
  const bool ticked = AA_CheckBox_Sensible->isChecked();
  TDataSet* g = DataModule_Selection->IBQ_Groups;
  if (!confirmUnselect()) {
    if (AA_CheckBox_Sensible->isVisible()) AA_CheckBox_Sensible->setChecked(g->FieldByName("GR_USE_SENSIBLE_CF")->AsInteger() == 1);
    return;
  }
  AA_CheckBox_Sensible->setChecked(ticked);
  Panel_Sensible->setVisible(ticked);
  ForceStep(9, true);
  EditGroups();
  g->FieldByName(S("GR_USE_SENSIBLE_CF"))->SetAsInteger(ticked ? 1 : 0);
  if (!ticked) {
    // Without the factor the grouping goes back to the revision's fan speed, so ticking it again
    // starts from that speed and not from the earlier choice.
    const int speed = DataModule_Selection->IBQ_Selection->FieldByName("SE_FAN_SPEED")->AsInteger();
    g->FieldByName(S("GR_FAN_SPEED"))->SetAsInteger(speed);
    selectFanButton(speed);
  }
}

// Follows the pattern of the sensible switch. Unticking also returns the four temperatures to the
// revision's values, in the row and in the boxes.
void TForm_Selection_Correction_Factors::AA_CheckBox_Temperature_Click() {
  if (busy(false)) return;
  CheckChanging = true;
  const auto done = qScopeGuard([this] { CheckChanging = false; });
  const bool ticked = AA_CheckBox_Temperature->isChecked();
  TDataModule_Selection* sel = DataModule_Selection;
  TDataSet* g = sel->IBQ_Groups;
  if (!confirmUnselect()) {
    if (AA_CheckBox_Temperature->isVisible()) AA_CheckBox_Temperature->setChecked(g->FieldByName("GR_USE_TEMPERATURE_CF")->AsInteger() == 1);
    return;
  }
  AA_CheckBox_Temperature->setChecked(ticked);
  Panel_Temperature->setVisible(ticked);
  ForceStep(9, true);
  EditGroups();
  g->FieldByName(S("GR_USE_TEMPERATURE_CF"))->SetAsInteger(ticked ? 1 : 0);
  if (!ticked) {
    TDataSet* s = sel->IBQ_Selection;
    const std::pair<const char*, QSpinBox*> temperatures[] = {{"INDOOR_COOLING_TEMP", JvSpinEdit_Cooling_Indoor},
                                                             {"OUTDOOR_COOLING_TEMP", JvSpinEdit_Cooling_Outdoor},
                                                             {"INDOOR_HEATING_TEMP", JvSpinEdit_Heating_Indoor},
                                                             {"OUTDOOR_HEATING_TEMP", JvSpinEdit_Heating_Outdoor}};
    // The setValue calls below emit valueChanged. JvSpinEdit_Change doesn't look at CheckChanging,
    // so without this flag the reset would start the timer as if the user had typed.
    SpinChanging = true;
    const auto spinDone = qScopeGuard([this] { SpinChanging = false; });
    for (const auto& [name, spin] : temperatures) {
      const QVariant value = s->FieldByName(QStringLiteral("SE_") + S(name))->Value();
      // The revision's value is copied as it is and rounded just for display: 19.5 is stored as
      // 19.5 and shown as 20. The later comparison rounds too and sees no change.
      g->FieldByName(QStringLiteral("GR_") + S(name))->SetValue(value);
      spin->setValue(Whole(value.toDouble()));
    }
  }
}

void TForm_Selection_Correction_Factors::AA_CheckBox_LengthAndHeight_Click() {
  if (busy(false)) return;
  CheckChanging = true;
  const auto done = qScopeGuard([this] { CheckChanging = false; });
  const bool ticked = AA_CheckBox_Length_And_Height->isChecked();
  TDataSet* g = DataModule_Selection->IBQ_Groups;
  if (!confirmUnselect()) {
    if (AA_CheckBox_Length_And_Height->isVisible()) AA_CheckBox_Length_And_Height->setChecked(g->FieldByName("GR_USE_LENGTH_CF")->AsInteger() == 1);
    return;
  }
  AA_CheckBox_Length_And_Height->setChecked(ticked);
  Panel_Length_And_Height->setVisible(ticked);
  ForceStep(9, true);
  EditGroups();
  g->FieldByName(S("GR_USE_LENGTH_CF"))->SetAsInteger(ticked ? 1 : 0);
  // The defaults for length and height come from Manager. Without it the flag is still cleared and
  // the grouping keeps its stored lengths.
  if (!ticked && Manager) {
    SpinChanging = true;
    const auto spinDone = qScopeGuard([this] { SpinChanging = false; });
    g->FieldByName(S("GR_PIPING_MAX_LENGTH"))->SetAsFloat(Manager->PipingMaxLength);
    g->FieldByName(S("GR_PIPING_MAX_HEIGHT"))->SetAsFloat(Manager->PipingMaxHeight);
    JvSpinEdit_Piping_Max_Length->setValue(Whole(Manager->PipingMaxLength));
    JvSpinEdit_Piping_Max_Height->setValue(Whole(Manager->PipingMaxHeight));
  }
}

// Just the flag is written, as there are no values to return to a default.
void TForm_Selection_Correction_Factors::AA_CheckBox_Defrosting_Click() {
  if (busy(false)) return;
  CheckChanging = true;
  const auto done = qScopeGuard([this] { CheckChanging = false; });
  const bool ticked = AA_CheckBox_Defrosting->isChecked();
  TDataSet* g = DataModule_Selection->IBQ_Groups;
  if (!confirmUnselect()) {
    if (AA_CheckBox_Defrosting->isVisible()) AA_CheckBox_Defrosting->setChecked(g->FieldByName("GR_USE_DEFROSTING_CF")->AsInteger() == 1);
    return;
  }
  AA_CheckBox_Defrosting->setChecked(ticked);
  EditGroups();
  g->FieldByName(S("GR_USE_DEFROSTING_CF"))->SetAsInteger(ticked ? 1 : 0);
  ForceStep(9, true);
}

// Gives 2 for Medium, 3 for Low and 1 for High, which also stands for no button checked.
int TForm_Selection_Correction_Factors::fanSpeedOfButtons() const {
  if (AA_RadioButton_Fan_Medium->isChecked()) return 2;
  if (AA_RadioButton_Fan_Low->isChecked()) return 3;
  return 1;
}

// The reverse of fanSpeedOfButtons: 2 is Medium, 3 is Low, and other numbers, such as the 0 of an
// empty field, select High. It checks one button and relies on the buttons excluding one another.
void TForm_Selection_Correction_Factors::selectFanButton(int speed) {
  (speed == 2 ? AA_RadioButton_Fan_Medium : speed == 3 ? AA_RadioButton_Fan_Low : AA_RadioButton_Fan_High)
      ->setChecked(true);
}

// Stores the clicked speed in the grouping. The button passed in isn't used; the speed is read
// from the buttons' state.
void TForm_Selection_Correction_Factors::AA_RadioButton_Fan_Click(TAA_RadioButton*) {
  if (busy(true)) return;
  SpinChanging = true;
  const auto done = qScopeGuard([this] { SpinChanging = false; });
  const int speed = fanSpeedOfButtons();
  TDataSet* g = DataModule_Selection->IBQ_Groups;
  // A click on the speed already stored changes nothing (none stored counts as High).
  const int stored = g->FieldByName(S("GR_FAN_SPEED"))->AsInteger();
  // Brings the stored number into the range 1 to 3 before comparing. With 0 stored and High
  // clicked, both sides are 1 and the method ends without a question.
  if (speed == (stored == 2 || stored == 3 ? stored : 1)) return;
  if (!confirmUnselect()) {
    selectFanButton(g->FieldByName("GR_FAN_SPEED")->AsInteger());
    AA_DBGrid_Grouping->setFocus();
    return;
  }
  selectFanButton(speed);
  EditGroups();
  if (AA_CheckBox_Sensible->isVisible()) g->FieldByName(S("GR_FAN_SPEED"))->SetAsInteger(speed);
  ForceStep(9, true);
}

// Doesn't store anything itself; it restarts the wait. Changes made by the page are dropped here,
// when the signal arrives, because the flags may be down again by the time the timer fires.
void TForm_Selection_Correction_Factors::JvSpinEdit_Change() {
  if (busy(true)) return;
  Timer_SpinEdit_Change.start();
}

// Takes over the spin edits' values once they have come to rest. It checks for a real difference
// first, then asks, then writes both sets of values as far as their switches are shown. Flags are
// tested again, since the page may have begun to scroll or leave during the wait.
void TForm_Selection_Correction_Factors::Timer_SpinEdit_ChangeTimer() {
  Timer_SpinEdit_Change.stop();
  if (busy(true)) return;
  SpinChanging = true;
  const auto done = qScopeGuard([this] { SpinChanging = false; });
  QSpinBox* const spins[] = {JvSpinEdit_Cooling_Indoor,  JvSpinEdit_Cooling_Outdoor,   JvSpinEdit_Heating_Indoor,
                             JvSpinEdit_Heating_Outdoor, JvSpinEdit_Piping_Max_Length, JvSpinEdit_Piping_Max_Height};
  int values[6];
  // Taken before the question, because unselecting the grouping may touch the boxes; the loop
  // after the question puts these values back. The array's order fixes the indexes used below: 0
  // to 3 are the temperatures, 4 the length and 5 the height.
  for (int i = 0; i < 6; ++i) values[i] = spins[i]->value();
  TDataSet* g = DataModule_Selection->IBQ_Groups;
  // Leaving a spin edit, or a run of changes that ends where it began, changes nothing: no
  // question, nothing written.
  const auto differs = [g](const char* column, int value) {
    TField* f = g->FieldByName(S(column));
    // An empty field counts as different, so the value shown gets stored. A stored 19.6 against a
    // box showing 20 doesn't, as both are 20 when rounded.
    return f->IsNull() || Whole(f->AsFloat()) != value;
  };
  const bool temperatures = AA_CheckBox_Temperature->isVisible() &&
                            (differs("GR_INDOOR_COOLING_TEMP", values[0]) || differs("GR_OUTDOOR_COOLING_TEMP", values[1]) ||
                             differs("GR_INDOOR_HEATING_TEMP", values[2]) || differs("GR_OUTDOOR_HEATING_TEMP", values[3]));
  // The last condition catches a stored pair that breaks the rule between length and height: with
  // a length of 10 and a height of -15 neither value differs from the row, yet the length still
  // has to be raised.
  const bool piping = AA_CheckBox_Length_And_Height->isVisible() &&
                      (differs("GR_PIPING_MAX_LENGTH", values[4]) || differs("GR_PIPING_MAX_HEIGHT", values[5]) ||
                       std::abs(values[5]) > values[4]);
  if (!temperatures && !piping) return;
  if (!confirmUnselect()) {
    showStoredSwitches();
    AA_DBGrid_Grouping->setFocus();
    return;
  }
  for (int i = 0; i < 6; ++i) spins[i]->setValue(values[i]);
  EditGroups();
  if (AA_CheckBox_Temperature->isVisible()) {
    g->FieldByName(S("GR_INDOOR_COOLING_TEMP"))->SetAsFloat(values[0]);
    g->FieldByName(S("GR_OUTDOOR_COOLING_TEMP"))->SetAsFloat(values[1]);
    g->FieldByName(S("GR_INDOOR_HEATING_TEMP"))->SetAsFloat(values[2]);
    g->FieldByName(S("GR_OUTDOOR_HEATING_TEMP"))->SetAsFloat(values[3]);
  }
  if (AA_CheckBox_Length_And_Height->isVisible()) {
    // The piping is at least as long as the height it climbs or falls.
    const int height = JvSpinEdit_Piping_Max_Height->value();
    // With a height of -15 and a length of 10, the length becomes 15. If the box's maximum is 12
    // it is raised to 15 first, since setValue would otherwise stop at 12. The length is read back
    // from the box afterwards, so the row gets the raised value.
    if (std::abs(height) > JvSpinEdit_Piping_Max_Length->value()) {
      if (JvSpinEdit_Piping_Max_Length->maximum() < std::abs(height))
        JvSpinEdit_Piping_Max_Length->setMaximum(std::abs(height));
      JvSpinEdit_Piping_Max_Length->setValue(std::abs(height));
    }
    g->FieldByName(S("GR_PIPING_MAX_LENGTH"))->SetAsFloat(JvSpinEdit_Piping_Max_Length->value());
    g->FieldByName(S("GR_PIPING_MAX_HEIGHT"))->SetAsFloat(height);
  }
  ForceStep(9, true);
}

// Opens a calculated grouping for a new calculation, after the question; on others a double click
// does nothing.
void TForm_Selection_Correction_Factors::AA_DBGrid_GroupingDblClick() {
  if (busy(false)) return;
  if (DataModule_Selection->IBQ_Groups->FieldByName("GR_CALCULATED")->AsInteger() != 1) return;
  // The answer isn't needed here: the page is shown anew from the row in either case.
  confirmUnselect();
  ShowCurrentGroup();
}

// True means the page may be left. The warning appears when the length factor is ticked but the
// length still equals the default, say 5 against 5. Ignore goes on, while OK keeps the user here
// to enter a length.
bool TForm_Selection_Correction_Factors::CheckMaxLengthChanged() {
  if (!AA_CheckBox_Length_And_Height->isChecked() || !Manager) return true;
  if (JvSpinEdit_Piping_Max_Length->value() != Whole(Manager->PipingMaxLength)) return true;
  return ShowMessageDialog(Text("_MsgWarn_Max_Length_Not_Changed", ""), mtWarning, mbOK | mbIgnore, -1, 1, 6, 0) ==
         mrIgnore;
}

// Runs the calculation the outdoor-unit page needs; false makes Leave stay on this page. The route
// depends on the current line: bits 1, 128 and 1024 calculate directly, packaged ones need a
// stored unit, and the bus-only category calculates without one. Other lines return false.
bool TForm_Selection_Correction_Factors::PrecalculateGroup() {
  TForm_Selection_Outdoor_Unit* outdoor = EnsureStepPage(Form_Selection_Outdoor_Unit);
  if (outdoor) outdoor->FreeCalculationKept();
  // When the application is closing at the system's request, leaving must not be held up, so this
  // reports success without calculating.
  if (Form_Draw && Form_Draw->ClosingForSystem()) return true;
  if (!outdoor) return false;
  // A revision without groupings has nothing to calculate.
  if (!outdoor->HasGrouping()) return true;
  TDataModule_Selection* sel = DataModule_Selection;
  const int bit = currentBit();
  if (bit == 1 || bit == 128 || bit == 1024) return outdoor->CalculateGroup(SelectionMode, false, false);
  if (IsPackagedBit(bit)) {
    TIBQuery* list = sel->IBQ_lkup_OU_By_TC;
    // The list is closed before its parameters change and its filter is switched off, so the
    // search below runs over the full result for this category.
    list->Close();
    list->SetFiltered(false);
    list->ParamByName(S("TC_CODE")).SetValue(currentCategory());
    list->ParamByName(S("OU_MAX_NUMBER_OF_IU")).SetValue(0);
    list->ParamByName(S("OU_REF_STATE")).SetValue(1);
    list->Open();
    const QString unit = sel->IBQ_Groups->FieldByName(S("GR_OU_CODE"))->AsString();
    // The stored unit has to be found in the list as well. An empty code or a unit that isn't
    // listed gives false, and no calculation is started.
    if (!unit.isEmpty() && list->Locate(S("OU_CODE"), unit)) return outdoor->CalculateGroup(2, true, false);
    return false;
  }
  // The bus-only category needs no outdoor unit.
  return currentLineIsBusOnly() && outdoor->CalculateGroup(SelectionMode, false, false);
}

// Checks first, takes the page apart afterwards. A refusal by the base page, the post, the length
// warning or the calculation returns before the grids and handlers are released, so the page goes
// on working.
bool TForm_Selection_Correction_Factors::Leave(bool forward) {
  if (!TForm_Main::Leave(forward)) return false;
  TDataModule_Selection* sel = DataModule_Selection;
  if (!sel) return true;
  // The post comes ahead of the calculation, so the factors just set are in the stored row by
  // then. It is also done when going back.
  if (!PostAndCommitOrSay(sel->IBQ_Groups, true)) return false;
  if (forward && (!CheckMaxLengthChanged() || !PrecalculateGroup())) return false;
  // A timeout still pending would otherwise run after the page has let go of its data.
  Timer_SpinEdit_Change.stop();
  AA_DBGrid_Grouping->SetDataSource(nullptr);
  AA_DBGrid_CF_Group->SetDataSource(nullptr);
  hookGroups(false);
  // Going back shows the lines of the whole revision, so the filter on one grouping is lifted.
  // Going forward keeps it for the grouping being calculated.
  if (!forward) sel->ClearLineFilter();
  // Blocks the spin and fan handlers until RebuildPage has bound the data again.
  Ready = false;
  return true;
}

void TForm_Selection_Correction_Factors::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  if (!Form_Draw) return;
  // A bus-only line in mode 2 skips the outdoor-unit page and goes to the controls through that
  // page's own method.
  if (currentLineIsBusOnly() && SelectionMode == 2) {
    EnsureStepPage(Form_Selection_Outdoor_Unit)->GoToControls();
    return;
  }
  Form_Draw->OpenPage(Form_Selection_Outdoor_Unit, this, true);
}

// With one of the technologies 1, 128 or 1024 in the revision, the base page decides the way back.
// Otherwise step 7 is shown directly, and if that page isn't available this one stays.
void TForm_Selection_Correction_Factors::GoToPreviousStep() {
  if (Line1 || Line128 || Line1024) {
    TForm_Main::GoToPreviousStep();
    return;
  }
  if (TForm_Main* lines = selui::StepPage(7)) Form_Draw->ShowPage(lines, this, false);
}

// moc's code for the classes of uForm_Selection_Correction_Factors.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Selection_Correction_Factors.cpp"
