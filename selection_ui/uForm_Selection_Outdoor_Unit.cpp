/*
 * Calculates the outdoor unit of the current grouping and shows it as a card beside a list of
 * alternative units and above the grouping's indoor-unit lines. RefreshPage opens the selection,
 * runs CalculateGroup and then binds the grids; accepted results, from there or from a choice of
 * the user, end in KeepCalculation, which owns the result and has StoreOutdoorUnit write it back
 * and refresh card, warnings and lists. A unit picked by the user is first tried by TryCalculation
 * on a copy of the grouping row, and the stored grouping is reset once the engine has accepted it.
 * The handlers put on the shared line table while the page is open are taken off again by Leave.
 * The popup class at the end words the connection-rate warning from the page's flags.
 */
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"

#include <algorithm>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_DBControls/DbHdrCtrlGrid.h"
#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Tolerance.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_StdControls.h"
#include "Comp/ui/CaptionButton.h"
#include "app/uTextOr.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uOutdoorUnitLimit.h"
#include "app/uQ.h"
#include "app/uTechnology.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uGridRoutines.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uControlFactory.h"
#include "platform/data/DB.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uCCTP_Autonome.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uGroup_Recalculation.h"
#include "selection/uSelection_Calculation.h"
#include "platform/sys/ErrorBoundary.h"
#include "selection_ui/uSelectionCardEdit.h"
#include "selection_ui/uSelectionPageServices.h"
#include "selection_ui/uSelectionUiCommon.h"

const TPageClass TForm_Selection_Outdoor_Unit::Class = PageClassOf<TForm_Selection_Outdoor_Unit>(
    "TForm_Selection_Outdoor_Unit", 2, 10, 4, false, "Title_Outdoor_Unit");
// A QPointer, so it reads null by itself once the page object is destroyed.
QPointer<TForm_Selection_Outdoor_Unit> Form_Selection_Outdoor_Unit;

using selui::S;
using selui::Text;

namespace {

// The categories whose card shows the unit's maximum corrected loads.
bool ShowsMaximumLoads(const QString& category) {
  // The whole code has to match, which is why KELDA and KELDA_VRF each have their own entry.
  static const QStringList codes = {"XOJ", "OXK", "WMB", "WMB_VRF", "KELDA", "KELDA_VRF", "QJ"};
  return codes.contains(category);
}

// Compares for equality and does not test a mask: 128 qualifies, 129 would not, and neither does
// the 0 that CurrentBit returns without a line.
bool IsVrfBit(int bit) { return bit == 1 || bit == 128 || bit == 1024; }

}  // namespace

// Builds the controls, the text callbacks and the timers. The data sources are created empty here;
// datasets and grids are joined in RefreshPage and StoreOutdoorUnit.
TForm_Selection_Outdoor_Unit::TForm_Selection_Outdoor_Unit(QWidget* parent) : TForm_Main(parent) {
  const auto tr = [this](QWidget* control, const char* key, const char* designed) {
    FormTexts().Constant(control, S(key), QString::fromUtf8(designed));
  };
  FormTexts().AddConstant(QStringLiteral("_Caption_Selection_Outdoor_Unit"), QStringLiteral("SELECTION : OUTDOOR UNIT"), [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  // Holds text, not a picture: RefreshPage writes the name of the product line into it.
  Image_Logo = NewLabel(this, "Image_Logo", QString(), QRect(39, 532, 140, 18), TTextLook().Bolded());
  Label_TCS = NewLabel(this, "Label_TCS", QString(), QRect(39, 512, 140, 16));
  tr(Label_TCS, "_Lib_Current_Technology", "Current technology");
  Label_OutdoorUnit = NewLabel(this, "Label_OutdoorUnit", QString(), QRect(213, 72, 200, 18), TTextLook().Bolded());
  tr(Label_OutdoorUnit, "_Title_Outdoor_Unit_Upper", "OUTDOOR UNIT");

  DbHdrCtrlGrid_OU = new TDbHdrCtrlGrid(this);
  DbHdrCtrlGrid_OU->setObjectName("DbHdrCtrlGrid_OU");
  DbHdrCtrlGrid_OU->setGeometry(213, 92, 560, 248);
  // 222 is the lower edge of Panel_Dim in its lowest position, 128 + 94.
  DbHdrCtrlGrid_OU->SetPanelHeight(222);
  DbHdrCtrlGrid_OU->SetAllowInsert(false);
  DbHdrCtrlGrid_OU->SetAllowDelete(false);
  // The selected colour equals the normal one, so the card does not change its look when it
  // becomes the current row.
  DbHdrCtrlGrid_OU->SetColor(QColor(0xF0, 0xE1, 0xDB));
  DbHdrCtrlGrid_OU->SetSelectedColor(QColor(0xF0, 0xE1, 0xDB));
  // The header gives the card its width.
  TdhcgHeader* header = DbHdrCtrlGrid_OU->Headers()->Add();
  header->Section(0)->SetWidth(535);
  FormTexts().AddConstant(S("_Title_Outdoor_Unit_Upper"), QStringLiteral("OUTDOOR UNIT"), [header](const QString& text) {
    header->Section(0)->SetText(text);
    header->Update();
  });
  QWidget* card = DbHdrCtrlGrid_OU->Panel();
  AA_DBEdit_OU_Code = selui::MakeCardEdit(DbHdrCtrlGrid_OU, card, "AA_DBEdit_OU_Code", "OU_REFERENCE", QRect(170, 4, 200, 20));

  // The card's labels sit on its three panels; its edits belong to the card itself (the grid
  // paints them), placed over their panel by placeCardEdits.
  auto panel = [&](const char* name, const QRect& place) {
    auto* p = new TAA_PanelStd(card);
    p->setObjectName(QString::fromLatin1(name));
    p->setGeometry(place);
    return p;
  };
  Panel_Conn_Rate = panel("Panel_Conn_Rate", QRect(170, 26, 360, 52));
  Panel_Corr_Volt = panel("Panel_Corr_Volt", QRect(170, 80, 360, 34));
  Panel_Dim = panel("Panel_Dim", QRect(170, 128, 360, 94));
  // Builds one row of caption, edit and unit. The edit is created at a dummy position, and its
  // place relative to the panel is recorded in cardEdits_ for placeCardEdits. A null key leaves
  // the caption to other code. With shown false the row still binds its field but stays invisible.
  // The caption label is returned so that the caller can move or rename it.
  auto row = [&](TAA_PanelStd* on, int y, const char* key, const char* caption, const char* name, const char* field,
                 const QString& unit, bool shown = true) {
    QLabel* label = NewLabel(on, QStringLiteral("Label_") + S(field), QString(), QRect(0, y + 2, 180, 18));
    if (key) tr(label, key, caption);
    QLabel* unitLabel = NewLabel(on, QString(), unit, QRect(254, y + 2, 30, 18));
    QLineEdit* e = selui::MakeCardEdit(DbHdrCtrlGrid_OU, card, name, field, QRect(0, 0, 70, 20));
    // The offset counts from the panel's corner: the connection rate has y 4 on a panel at (170,
    // 26), so its edit lands at (170 + 180, 26 + 4) = (350, 30) on the card.
    cardEdits_.push_back({e, on, QPoint(180, y), shown});
    label->setVisible(shown);
    unitLabel->setVisible(shown);
    return label;
  };
  // The hidden row may share its space with the connection rate at y 4, because none of its three
  // controls is displayed.
  row(Panel_Conn_Rate, 0, "_Text_Available_Power", "Available power", "AA_DBEdit_Available_HP", "AVAILABLE_HP", "HP", false);
  row(Panel_Conn_Rate, 4, "_Text_Connection_Rate", "Connection rate", "AA_DBEdit_Connection_Rate", "CONNECTION_RATE_HP", "%");
  row(Panel_Conn_Rate, 28, "_Lib_Max_Connection_Rate", "Max connection rate", "AA_DBEdit_Max_Connection_Rate",
      "MAX_CONNECTION_RATE_HP", "%");
  // Both capacity rows are created at y 0; the statements after them push the heating caption,
  // edit and unit down to form the second row.
  Label_GR_OU_CORR_COOLING_CAPACITY = row(Panel_Corr_Volt, 0, nullptr, nullptr, "AA_DBEdit_Corr_Cooling",
                                          "GR_OU_CORR_COOLING_CAPACITY", "kW");
  Label_GR_OU_CORR_COOLING_CAPACITY->setObjectName("Label_GR_OU_CORR_COOLING_CAPACITY");
  Label_GR_OU_CORR_HEATING_CAPACITY = row(Panel_Corr_Volt, 0, nullptr, nullptr, "AA_DBEdit_Corr_Heating",
                                          "GR_OU_CORR_HEATING_CAPACITY", "kW");
  Label_GR_OU_CORR_HEATING_CAPACITY->setObjectName("Label_GR_OU_CORR_HEATING_CAPACITY");
  // The second row's edit starts at 24 and is 20 high, ending at 44, so the designed height of 34
  // would cut it off.
  Panel_Corr_Volt->resize(360, 46);
  Label_GR_OU_CORR_HEATING_CAPACITY->move(0, 26);
  // The captions of the corrected loads change with the product line (RefreshPage).
  FormTexts().AddConstant(S("_Lib_Corrected_Cooling_Load"), QStringLiteral("Corrected cooling load"), [this](const QString& text) {
    // Kept apart from the label so that RefreshPage can return to this caption after a product
    // line that shows the maximum loads.
    capacityCoolCaption_ = text;
    Label_GR_OU_CORR_COOLING_CAPACITY->setText(text);
  });
  FormTexts().AddConstant(S("_Lib_Corrected_Heating_Load"), QStringLiteral("Corrected heating load"), [this](const QString& text) {
    capacityHeatCaption_ = text;
    Label_GR_OU_CORR_HEATING_CAPACITY->setText(text);
  });
  // back() is still the heating edit at this point. This has to stay before the next call of row,
  // which appends another entry.
  cardEdits_.back().offset = QPoint(180, 24);
  // The panel's labels come in order of creation: cooling caption, cooling unit, heating caption,
  // heating unit. Index 3 is therefore the heating unit, and a label added earlier on this panel
  // would shift it.
  Panel_Corr_Volt->findChildren<QLabel*>().at(3)->move(254, 26);
  row(Panel_Dim, 0, "_Lib_Weight", "Weight", "AA_DBEdit_Weight", "OU_WEIGHT", "kg");
  tr(NewLabel(Panel_Dim, "Label_Dimensions", QString(), QRect(0, 26, 90, 18), TTextLook().Bolded()), "_Lib_Dimensions",
     "Dimensions");
  // The three size captions start at x 90 to leave the left part to the Dimensions heading, which
  // is 90 pixels wide.
  row(Panel_Dim, 24, "_Lib_Height", "Height", "AA_DBEdit_Height", "OU_HEIGHT", "mm")->move(90, 26);
  row(Panel_Dim, 48, "_Lib_Width", "Width", "AA_DBEdit_Width", "OU_LENGTH", "mm")->move(90, 50);
  row(Panel_Dim, 72, "_Lib_Depth", "Depth", "AA_DBEdit_Depth", "OU_DEPTH", "mm")->move(90, 74);
  tr(NewLabel(card, "Label_Voltage", QString(), QRect(10, 196, 60, 18)), "_Lib_Voltage", "Voltage");
  selui::MakeCardEdit(DbHdrCtrlGrid_OU, card, "AA_DBEdit_Voltage", "OU_VOLTAGE", QRect(70, 194, 90, 20));
  // Comes after the last row, when cardEdits_ is complete and the heating offset has been
  // corrected.
  placeCardEdits();
  // Paints the unit's picture in the left part of the card. The card's row supplies the unit code,
  // and the picture bytes come from the reference table, whose cursor is moved by the Locate
  // below.
  DbHdrCtrlGrid_OU->OnPaintPanel = [](TDbHdrCtrlGrid* grid, int) {
    TDataSet* row = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!row || !row->Active() || row->IsEmpty() || !DataModule_Reference) return;
    TMemTable* units = DataModule_Reference->kbmMemTable_Outdoor_Unit;
    const QRect place(8, 8, 150, 180);
    // Filled before the lookup, so a unit that is not found or has no readable picture leaves a
    // plain white area.
    grid->Canvas()->fillRect(place, Qt::white);
    if (!units->Locate(S("OU_CODE"), row->FieldByName(S("GR_OU_CODE"))->AsString())) return;
    TField* picture = units->FindField(S("OU_PICTURE"));
    QImage image;
    if (!picture || picture->IsNull() || !image.loadFromData(picture->AsBytes())) return;
    // The picture is fitted into 142 x 172, the area less 8 pixels each way, with its proportions
    // kept: one of 284 x 172 becomes 142 x 86. The next line centres it.
    const QImage scaled = image.scaled(place.size() - QSize(8, 8), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    grid->Canvas()->drawImage(place.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
  };

  Label_ManualSelection = NewLabel(this, "Label_ManualSelection", QString(), QRect(781, 72, 203, 18), TTextLook().Bolded());
  tr(Label_ManualSelection, "_Lib_Manual_Selection", "MANUAL SELECTION");
  AA_DBGrid_Manual_Selection = new TAA_DBGrid(this);
  AA_DBGrid_Manual_Selection->setObjectName("AA_DBGrid_Manual_Selection");
  AA_DBGrid_Manual_Selection->setGeometry(781, 92, 203, 140);
  AA_DBGrid_Manual_Selection->SetOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection);
  AA_DBGrid_Manual_Selection->SetReadOnly(true);
  selui::AddColumn(AA_DBGrid_Manual_Selection, "OU_REFERENCE", QStringLiteral("OU REFERENCE"), 180, true);
  TranslateColumnTitles(FormTexts(), AA_DBGrid_Manual_Selection, S("_Col_OU_Manual_"));

  AA_DBGrid_Selection_Calculation_IU = new TAA_DBGrid(this);
  AA_DBGrid_Selection_Calculation_IU->setObjectName("AA_DBGrid_Selection_Calculation_IU");
  AA_DBGrid_Selection_Calculation_IU->setGeometry(213, 348, 771, 200);
  AA_DBGrid_Selection_Calculation_IU->SetOptions(dgEditing | dgTitles | dgColLines | dgRowLines | dgTabs |
                                                 dgAlwaysShowSelection);
  AA_DBGrid_Selection_Calculation_IU->SetAA_TitleHeight(65);
  AA_DBGrid_Selection_Calculation_IU->SetDefaultRowHeight(30);
  {
    TAA_DBGrid* g = AA_DBGrid_Selection_Calculation_IU;
    selui::AddColumn(g, "RO_SHORT_NAME", QStringLiteral("ROOM"), 110, true);
    selui::AddColumn(g, "lkup_Picture", QStringLiteral("IU TYPE"), 65, true);
    TColumn* selection = selui::AddColumn(g, "lkup_IU_Reference", QStringLiteral("SELECTION"), 120, false);
    FormTexts().AddConstant(S("_Hint_IU_Capacity_Change"),
                            QStringLiteral("The indoor unit capacity can be modified to the lower or upper capacity."),
                            [this, selection](const QString& text) {
                              // The text is stored even when the column shows no hint, because
                              // RefreshPage needs it when a product line with a changeable unit
                              // comes up.
                              selectionHint_ = text;
                              // An empty hint means the unit cannot be changed on the current
                              // product line, so a new text must not bring it back.
                              if (!selection->AA_Hint.isEmpty()) selection->AA_Hint = text;
                            });
    // The callback skips a column whose hint is still empty, so the first text has to be handed
    // over here.
    selection->AA_Hint = selectionHint_;
    selui::AddColumn(g, "IS_IU_CORR_COOLING_CAPACITY", QStringLiteral("CORRECTED COOLING CAPACITY (kW)"), 82, true);
    selui::AddColumn(g, "IS_IU_CORR_HEATING_CAPACITY", QStringLiteral("CORRECTED HEATING CAPACITY (kW)"), 82, true);
    selui::AddColumn(g, "IS_TOTAL_COOLING_LOAD", QStringLiteral("REQUIRED TOTAL COOLING LOAD (W)"), 72, true);
    selui::AddColumn(g, "IS_SENSIBLE_COOLING_LOAD", QStringLiteral("REQUIRED SENSIBLE COOLING LOAD (W)"), 72, true);
    selui::AddColumn(g, "IS_HEAT_LOAD", QStringLiteral("REQUIRED HEATING LOAD (W)"), 72, true);
    TColumn* chGroup = selui::AddColumn(g, "IS_CHBOX_GROUP", QStringLiteral("CH BOX GROUP"), 50, false);
    FormTexts().AddConstant(S("_Hint_CH_Box_Group_Change"),
                            QStringLiteral("The CH Box group can be modified and CH Box reference will be automatically adjusted."),
                            [chGroup](const QString& text) { chGroup->AA_Hint = text; });
    selui::AddColumn(g, "lkup_CHBox", QStringLiteral("CH BOX"), 55, false);
    TranslateColumnTitles(FormTexts(), g, S("_Col_OU_Line_"));
    // The two change-over-box cells are blank and read-only on heat-exchanger lines.
    TAA_DBGridKeyField& rule = g->AA_KeyFields().Add();
    // Starts from an empty list, so that the two box columns added below are the rule's whole
    // content.
    rule.Fields.clear();
    rule.FieldName = QStringLiteral("FI_IS_HEAT_EXCHANGER");
    rule.KeyValue = QStringLiteral("True");
    for (const char* name : {"IS_CHBOX_GROUP", "lkup_CHBox"}) {
      TAA_Field& f = rule.AddEntry(QString::fromLatin1(name));
      f.ReadOnly = true;
      f.ShowValue = false;
    }
  }

  Panel_Sum = new TAA_PanelStd(this);
  Panel_Sum->setObjectName("Panel_Sum");
  Panel_Sum->setGeometry(213, 560, 500, 22);
  tr(NewLabel(Panel_Sum, "Label_Number_Of_IU_Title", QString(), QRect(0, 2, 70, 18)), "_Lib_No_Of_IU", "No of IU :");
  Label_Total_Number_Of_IU =
      NewLabel(Panel_Sum, "Label_Total_Number_Of_IU", QString(), QRect(72, 2, 40, 18), TTextLook().Bolded());
  tr(NewLabel(Panel_Sum, "Label_Total_IU_Power_Title", QString(), QRect(130, 2, 100, 18)), "_Lib_Total_IU_Power",
     "Total IU Power :");
  Label_Total_IU_Power =
      NewLabel(Panel_Sum, "Label_Total_IU_Power", QString(), QRect(232, 2, 60, 18), TTextLook().Bolded());
  Label_PowerUnit = NewLabel(Panel_Sum, "Label_PowerUnit", QStringLiteral("HP"), QRect(296, 2, 30, 18));

  AA_ButtonEx_Warning = new TAA_ButtonEx(this);
  AA_ButtonEx_Warning->setObjectName("AA_ButtonEx_Warning");
  FormTexts().AddConstant(S("SMsgDlgWarning"), QStringLiteral("Warning"),
                          [this](const QString& text) { AA_ButtonEx_Warning->setToolTip(text); });
  AA_ButtonEx_Warning->SetCaption(QStringLiteral("!"));
  AA_ButtonEx_Warning->setGeometry(781, 262, 40, 40);
  AA_ButtonEx_Warning->SetAutoSize(false);
  // On this page tag 2 stands for a control that is not offered and tag 0 for one that is. The
  // warning button waits for CheckConnectionRate, the message label for Timer_WarningMessageTimer
  // and the check box for RefreshPage.
  SetTag(AA_ButtonEx_Warning, 2);
  LabelWarningMessage2 = NewLabel(this, "LabelWarningMessage2", QString(), QRect(825, 262, 159, 78));
  LabelWarningMessage2->setWordWrap(true);
  LabelWarningMessage2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LabelWarningMessage2->setFont(ScaledFont(LabelWarningMessage2->font(), 0.8, LabelWarningMessage2));
  SetTag(LabelWarningMessage2, 2);
  Chk_ConstantDiameter = new QCheckBox(this);
  tr(Chk_ConstantDiameter, "_Lib_Constant_Diameter", "Constant diameter ?");
  Chk_ConstantDiameter->setObjectName("Chk_ConstantDiameter");
  Chk_ConstantDiameter->setGeometry(781, 238, 203, 18);
  SetTag(Chk_ConstantDiameter, 2);

  // Timer_Blink is left out because it has to repeat until it is stopped.
  for (QTimer* t : {&Timer_IU_Code_Change, &Timer_WarningMessage, &Timer_SetFocus}) t->setSingleShot(true);
  // The delay is there to leave the field's change event before the recalculation begins, not to
  // wait for more input.
  Timer_IU_Code_Change.setInterval(10);
  DeferRecalculation(&Timer_IU_Code_Change);
  Timer_WarningMessage.setInterval(100);
  Timer_SetFocus.setInterval(100);
  Timer_Blink.setInterval(500);
  // The handler does database and engine work that can throw, and Qt does not support exceptions
  // that leave a slot, so it runs inside the boundary.
  connect(&Timer_IU_Code_Change, &QTimer::timeout, this, [this] { sys::RunInBoundary([this] { Timer_IU_Code_ChangeTimer(); }); });
  connect(&Timer_WarningMessage, &QTimer::timeout, this, [this] { sys::RunInBoundary([this] { Timer_WarningMessageTimer(); }); });
  connect(&Timer_SetFocus, &QTimer::timeout, this, [this] {
    // On other product lines the unit column is read-only, so there is no reason to pull the focus
    // there.
    if (!IsVrfBit(CurrentBit())) return;
    // Index 2 is lkup_IU_Reference, the third column added above. Inserting a column before it
    // changes this number and those tested in OnMouseDownAA.
    AA_DBGrid_Selection_Calculation_IU->SetSelectedIndex(2);
    AA_DBGrid_Selection_Calculation_IU->setFocus();
  });
  connect(&Timer_Blink, &QTimer::timeout, this, [this] {
    // Flips between red and black every 500 ms, a full cycle per second.
    blinkOn_ = !blinkOn_;
    QPalette p = LabelWarningMessage2->palette();
    p.setColor(QPalette::WindowText, blinkOn_ ? QColor(189, 39, 46) : Qt::black);
    LabelWarningMessage2->setPalette(p);
  });

  DataSource_OU = new TDataSource(this);
  DataSource_Lines = new TDataSource(this);
  DataSource_OU_Manuel = new TDataSource(this);
}

// The popup may already be gone, in which case the QPointer yields null and the delete does
// nothing. The calculation goes next, while the data source that FreeCalculationKept has to detach
// still exists.
TForm_Selection_Outdoor_Unit::~TForm_Selection_Outdoor_Unit() {
  delete Recommendation.data();
  FreeCalculationKept();
}

// Puts the edits over their panels, since they are children of the card and do not follow a panel
// by themselves. Call it after a panel was moved or its visibility changed. With Panel_Dim at y
// 104 instead of 128, the weight edit goes from (350, 128) to (350, 104).
void TForm_Selection_Outdoor_Unit::placeCardEdits() {
  for (const CardEdit& c : cardEdits_) {
    c.edit->move(c.panel->pos() + c.offset);
    // isHidden reports just the panel's own state. isVisible would also be false while the whole
    // page is not yet on screen, and the edits would then be hidden for good.
    c.edit->setVisible(c.shown && !c.panel->isHidden());
  }
}

void TForm_Selection_Outdoor_Unit::FreeCalculationKept() {
  // The data source may point at a candidate table that belongs to the calculation, so it is
  // detached before the delete. Calling this twice is harmless, because the pointer is nulled
  // below.
  if (DataSource_OU) DataSource_OU->SetDataSet(nullptr);
  delete CalculationKept;
  CalculationKept = nullptr;
}

void TForm_Selection_Outdoor_Unit::FormCreate() {
  TForm_Main::FormCreate();
  // As the other selection steps: the tab right of the section buttons, the product line under them.
  SkinStyle = 6;
  SkinVariant = 5;
  SkinButton(AA_ButtonEx_Warning, 19);
  for (TAA_DBGrid* g : {AA_DBGrid_Manual_Selection, AA_DBGrid_Selection_Calculation_IU}) selui::UseNarrowFont(g);
  SectionButtonsEnabled = !(CCTP_Autonome && CCTP_Autonome->Active);
  AA_ButtonEx_Warning->OnClick = [this](QObject*) { ToggleRecommendation(); };
  AA_DBGrid_Manual_Selection->OnDblClick = [this](QObject*) { ChooseManualOutdoorUnit(); };
  AA_DBGrid_Selection_Calculation_IU->OnDropDown = [](TColumn* column) {
    TDataModule_Selection* sel = DataModule_Selection;
    if (!sel || !column) return;
    // Filters left from another column's list are dropped first, so that just the list being
    // opened is narrowed.
    sel->ClearLookupFilters();
    if (column->FieldName() == QLatin1String("lkup_IU_Reference"))
      sel->kbmMemTable_IU_Reference->SetFiltered(true);
    else if (column->FieldName() == QLatin1String("lkup_CHBox"))
      selui::FilterChBoxListForLine(true);
  };
  // Ends the narrowing with the list: the lookup tables are shared and are filtered for no longer
  // than it is open.
  AA_DBGrid_Selection_Calculation_IU->OnCloseUp = [](TColumn*) {
    if (DataModule_Selection) DataModule_Selection->ClearLookupFilters();
  };
  AA_DBGrid_Selection_Calculation_IU->OnMouseDownAA = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    // Columns 2, 8 and 9 are the indoor unit, the box group and the box, the ones a user can
    // change. A click elsewhere sends the focus back to the unit column after 100 ms.
    const int index = AA_DBGrid_Selection_Calculation_IU->GetSelectedIndex();
    if (IsVrfBit(CurrentBit()) && index != 2 && index != 8 && index != 9) Timer_SetFocus.start();
  };
}

// Fits the lines between the card and the totals. As designed, the card's bottom() is 92 + 248 - 1
// = 339, so the lines start at 348. With NEXT at y 700 the tab ends at 655, the totals sit at 623
// and the lines get 623 - 4 - 348 = 271 pixels.
void TForm_Selection_Outdoor_Unit::FormResize() {
  if (!Form_Draw) return;
  TAA_DBGrid* g = AA_DBGrid_Selection_Calculation_IU;
  // The lines take the card's place when a control-bus grouping has no outdoor unit.
  const int top = CurrentLineIsBusOnly() ? DbHdrCtrlGrid_OU->y() : DbHdrCtrlGrid_OU->geometry().bottom() + 9;
  // Inside the tab, whose bottom lies 45 pixels above NEXT; the totals under the lines.
  const int tabBottom = Form_Draw->AA_Button_Next->y() - 45;
  const int right = Form_Draw->width() - 40;
  // Placed before the lines, whose height is taken from the new y of this panel.
  Panel_Sum->setGeometry(g->x(), tabBottom - 8 - 24, right - g->x(), 24);
  // At least 60 pixels stay for the lines, even when a low window leaves less room or a negative
  // height.
  g->setGeometry(g->x(), top, right - g->x(), std::max(60, Panel_Sum->y() - 4 - top));
}

void TForm_Selection_Outdoor_Unit::EnterPage() {
  RefreshPage();
}

// True when there is both a grouping and at least one line in it; a grouping without lines counts
// as none.
bool TForm_Selection_Outdoor_Unit::HasGrouping() const {
  TDataModule_Selection* sel = DataModule_Selection;
  return sel && sel->IBQ_Groups->Active() && !sel->IBQ_Groups->IsEmpty() && sel->MemT_Selection->Active() &&
         !sel->MemT_Selection->IsEmpty();
}

// Reads the technology from the line the cursor stands on. Without an open, filled line table it
// gives 0, which no VRF test accepts.
int TForm_Selection_Outdoor_Unit::CurrentBit() const {
  TDataModule_Selection* sel = DataModule_Selection;
  if (!sel || !sel->MemT_Selection->Active() || sel->MemT_Selection->IsEmpty()) return 0;
  return sel->MemT_Selection->FieldByName(S("FI_TCS"))->AsInteger();
}

// Such a grouping gets no outdoor unit: CalculateGroup skips the engine for it, and
// StoreOutdoorUnit marks it calculated with empty results.
bool TForm_Selection_Outdoor_Unit::CurrentLineIsBusOnly() const {
  TDataModule_Selection* sel = DataModule_Selection;
  return sel && DataModule_Reference && sel->MemT_Selection->Active() && !sel->MemT_Selection->IsEmpty() &&
         DataModule_Reference->IsTrellisRow(sel->MemT_Selection);
}

// Returns the candidate table the chosen unit came from, or null when no calculation is kept. The
// table belongs to CalculationKept, so fetch it again after KeepCalculation or FreeCalculationKept
// instead of holding on to the pointer.
TDataSet* TForm_Selection_Outdoor_Unit::CardTable() const {
  if (!CalculationKept) return nullptr;
  return CalculationKept->ChosenFromHeatingTable ? CalculationKept->HeatingCandidates : CalculationKept->CoolingCandidates;
}

// Switches the change handlers of three fields in the shared line table between this page (true)
// and the selection module (false). The selection module must exist. RefreshPage and Leave call it
// as a pair, since the first handler refers to this page.
void TForm_Selection_Outdoor_Unit::hookLineFields(bool own) {
  TDataModule_Selection* sel = DataModule_Selection;
  TMemTable* lines = sel->MemT_Selection;
  if (own) {
    lines->FieldByName(S("IS_IU_CODE"))->OnChange = [this](TField* f) { IndoorUnitCodeChanged(f); };
    lines->FieldByName(S("IS_CHBOX_GROUP"))->OnChange = [sel](TField* f) { sel->CheckChBoxGroupChange(f); };
    lines->FieldByName(S("IS_CH_CODE"))->OnChange = [sel](TField* f) { sel->CheckChBoxCodeChange(f); };
  } else {
    lines->FieldByName(S("IS_IU_CODE"))->OnChange = [sel](TField* f) { sel->MemT_SelectionIS_IU_CODEChange(f); };
    lines->FieldByName(S("IS_CHBOX_GROUP"))->OnChange = [sel](TField* f) { sel->MemT_SelectionIS_CHBOX_GROUPChange(f); };
    lines->FieldByName(S("IS_CH_CODE"))->OnChange = [sel](TField* f) { sel->MemT_SelectionIS_CH_CODEChange(f); };
  }
}

// Brings the page up for the current grouping, in an order that matters: open the data, filter to
// the grouping, calculate, then bind the grids and install the page's own handlers.
void TForm_Selection_Outdoor_Unit::RefreshPage() {
  TDataModule_Selection* sel = DataModule_Selection;
  if (!sel) return;
  TMemTable* lines = sel->MemT_Selection;
  TControlsDisabler linesOff(lines);
  // Runs on each way out from here on, the early return and exceptions included. Being declared
  // after linesOff it is destroyed first, so refresh and cursor move happen while the controls are
  // still disabled.
  const auto finish = qScopeGuard([&] {
    if (lines->Active()) {
      lines->Refresh();
      if (!lines->IsEmpty() && DataModule_Reference &&
          DataModule_Reference->TechnologyUsesChBox(lines->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString()))
        sel->RecheckChBoxGroups();
      lines->First();
    }
    Timer_SetFocus.start();
  });
  // Comes before HasGrouping, which judges the datasets opened here.
  sel->OpenRevisionSelection();
  // A revision without groupings has nothing to show.
  if (!HasGrouping()) {
    // A result kept from an earlier grouping must not stay on the card.
    FreeCalculationKept();
    // Passing true is used here simply to take away the card and the manual list, as for a
    // grouping that has only a control bus.
    showCard(true);
    return;
  }
  SelectionMode = sel->IBQ_Selection->FieldByName(S("SE_MODE"))->AsInteger();
  // A format that a field already has is left alone; just an empty one is filled.
  for (const char* name : {"IS_IU_CORR_COOLING_CAPACITY", "IS_IU_CORR_HEATING_CAPACITY"})
    if (TField* f = lines->FindField(S(name)); f && f->DisplayFormat().isEmpty()) f->SetDisplayFormat(S("#0.00"));
  sel->FilterByCurrentGroup();
  sel->UpdateProjectCaption(TCaptionPage::Other);
  sel->CurrentStep = TDataModule_Selection::OutdoorUnitStep;

  // Runs before hookLineFields, so on a first entry the engine's writes reach the module's
  // handlers and not IndoorUnitCodeChanged. On a repeated refresh storingLines_ protects the
  // write-back.
  CalculateGroup(SelectionMode, false, false);

  selui::SetLineIndex(lines);
  DataSource_Lines->SetDataSet(lines);
  AA_DBGrid_Selection_Calculation_IU->SetDataSource(DataSource_Lines);
  DbHdrCtrlGrid_OU->SetDataSource(DataSource_OU);
  sel->CurrentStep = TDataModule_Selection::OutdoorUnitStep;
  hookLineFields(true);

  sel->UpdateProjectCaption(TCaptionPage::Other);
  // IndoorUnitCodeChanged ignores changes while one of these is set, so a leftover flag would
  // swallow the user's next choice.
  sel->UnitCodeGuard = false;
  unitChangePending_ = false;
  RefreshManualList();
  SetupLineColumns();
  selui::ShowChBoxColumns(AA_DBGrid_Selection_Calculation_IU);

  if (CCTP_Autonome && CCTP_Autonome->Active) {
    // The check box is offered in this mode alone. The argument -1 asks for the grouping's stored
    // answer, where Leave passes 1 or 0 to set it.
    SetControlTag(Chk_ConstantDiameter, 0);
    Chk_ConstantDiameter->setChecked(
        CCTP_Autonome->ConstantDiameterOfGroup(sel->IBQ_Groups->FieldByName(S("GR_ID"))->AsInteger(), -1) == 1);
  }

  const int bit = CurrentBit();
  Image_Logo->setText(selui::ProductLineName(bit));
  const bool vrf = IsVrfBit(bit);
  if (TColumn* c = ColumnByFieldName(AA_DBGrid_Selection_Calculation_IU, S("lkup_IU_Reference"))) {
    // Clearing the hint together with the edit right also tells the text callback in the
    // constructor not to set it again.
    c->SetReadOnly(!vrf);
    c->AA_Hint = vrf ? selectionHint_ : QString();
  }
  // Without the connection rates the two lower panels move up by 24 pixels, from 80 to 56 and from
  // 128 to 104, which keeps the distance of 48 between them.
  Panel_Conn_Rate->setVisible(vrf);
  Panel_Corr_Volt->move(Panel_Corr_Volt->x(), vrf ? 80 : 56);
  // Two rows of corrected loads take 48 pixels.
  Panel_Dim->move(Panel_Dim->x(), vrf ? 128 : 104);
  // The panels have just been moved or hidden, and their edits have to follow.
  placeCardEdits();
  const QString category = lines->Active() && !lines->IsEmpty()
                               ? lines->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString()
                               : QString();
  const bool maximum = ShowsMaximumLoads(category);
  // Set on each refresh in both directions, since the previous grouping may have been of the other
  // kind.
  Label_GR_OU_CORR_COOLING_CAPACITY->setText(
      maximum ? Text("_Text_Max_Corrected_Cool_Load", "Max corrected cooling load") : capacityCoolCaption_);
  Label_GR_OU_CORR_HEATING_CAPACITY->setText(
      maximum ? Text("_Text_Max_Corrected_Heat_Load", "Max corrected heating load") : capacityHeatCaption_);
  // The top of the lines depends on whether this grouping is bus-only, so the layout is redone
  // with the new data.
  FormResize();
}

// Runs the engine on the current grouping and keeps an accepted result. Returns false without a
// grouping or when the engine refuses. A bus-only grouping counts as accepted with a null result,
// so KeepCalculation drops the previous calculation and StoreOutdoorUnit stores the empty outcome.
bool TForm_Selection_Outdoor_Unit::CalculateGroup(int mode, bool fixedChoice, bool recheckChBoxes) {
  TDataModule_Selection* sel = DataModule_Selection;
  if (!sel || !HasGrouping()) return false;
  TSelection_Calculation* temporary = nullptr;
  TMemTable* lines = sel->MemT_Selection;
  TControlsDisabler linesOff(lines);
  lines->AfterPost = [sel](TDataSet* ds) { sel->MemT_SelectionAfterPost(ds); };
  bool ok = true;
  try {
    if (!CurrentLineIsBusOnly()) ok = RecalculateGroup(temporary, mode, fixedChoice, lines, sel->IBQ_Groups);
  } catch (...) {
    // The engine may have created the object before throwing, and it belongs to this method until
    // KeepCalculation takes it.
    delete temporary;
    throw;
  }
  if (ok) {
    KeepCalculation(temporary, recheckChBoxes);
  } else {
    delete temporary;
    // Still needed after a refusal, so that card, warnings and manual list are brought into line
    // with what CalculationKept holds.
    StoreOutdoorUnit();
  }
  return ok;
}

// Writes the kept result into a grouping whose GR_CALCULATED is 0; one already calculated is just
// displayed. In both cases the card, the rate check, the totals, the delayed message and the
// manual list are renewed afterwards.
void TForm_Selection_Outdoor_Unit::StoreOutdoorUnit() {
  TDataModule_Selection* sel = DataModule_Selection;
  TDataSet* groups = sel->IBQ_Groups;
  // The engine's results written into the lines are not the user's choice of a unit (the
  // selection module keeps its own unit guard for the lines' keys, which must follow).
  storingLines_ = true;
  const auto guard = qScopeGuard([this] { storingLines_ = false; });
  const bool already = groups->FieldByName(S("GR_CALCULATED"))->AsInteger() != 0;
  TDataSet* card = CardTable();
  Warning = false;
  const bool busOnly = CurrentLineIsBusOnly();
  {
    // Held by pointer because there may be no card table to disable. The block ends before the
    // table is bound to the card below.
    std::unique_ptr<TControlsDisabler> cardOff(card ? new TControlsDisabler(card) : nullptr);
    if (!already) {
      if (Form_Draw) Form_Draw->UpdateReachableSteps(true, 0);
      if (card && !card->IsEmpty()) {
        // The grouping and its lines are stored together; a refusal was shown and nothing
        // is stored.
        try {
          WriteBackCalculation(CalculationKept, groups, sel->MemT_Selection);
        } catch (const EAbort&) {
          // The refusal was said; nothing is stored.
        }
      } else if (busOnly) {
        // Marks the grouping as calculated and empties unit and figures, so values of a former
        // unit do not remain beside a grouping that has none.
        groups->Edit();
        groups->FieldByName(S("GR_CALCULATED"))->SetAsInteger(1);
        groups->FieldByName(S("GR_OU_CODE"))->Clear();
        for (const char* name : {"GR_OU_CORR_HEATING_CAPACITY", "GR_OU_CORR_COOLING_CAPACITY", "GR_OU_AVAILABLE_HP",
                                 "GR_OU_CONNEXION_RATE", "GR_OU_CANT_USE_L_H_CF"})
          groups->FieldByName(S(name))->SetAsFloat(0);
        // Refused: said; the grouping stays uncalculated as stored.
        (void)PostAndCommitOrSay(sel->IBQ_Groups, true);
      }
    }
  }
  // A null table is allowed here and leaves the card without data.
  DataSource_OU->SetDataSet(card);
  CheckConnectionRate();
  selui::ShowUnitTotals(sel, Label_Total_Number_Of_IU, Label_Total_IU_Power, Label_PowerUnit);

  LabelWarningMessage2->clear();
  SetControlTag(LabelWarningMessage2, 2);
  Timer_Blink.stop();
  // The check is delayed because it can open a message dialog, which should not interrupt this
  // method before the card and lists are up to date.
  Timer_WarningMessage.start();

  showCard(busOnly);
  RefreshManualList();
}

void TForm_Selection_Outdoor_Unit::showCard(bool busOnly) {
  if (busOnly) {
    for (QWidget* w : std::initializer_list<QWidget*>{DbHdrCtrlGrid_OU, Label_OutdoorUnit, AA_ButtonEx_Warning,
                                                      AA_DBGrid_Manual_Selection, Label_ManualSelection})
      SetControlTag(w, 2);
  } else {
    // The warning button is missing from this list on purpose: CheckConnectionRate decides about
    // it from the rate.
    for (QWidget* w : std::initializer_list<QWidget*>{DbHdrCtrlGrid_OU, Label_OutdoorUnit, AA_DBGrid_Manual_Selection,
                                                      Label_ManualSelection})
      SetControlTag(w, 0, true);
  }
}

// Both limits go through the tolerance helpers, since two doubles that are equal on paper can
// differ in their last digits and a plain comparison would then raise a warning.
bool TForm_Selection_Outdoor_Unit::RateTooHighFor(double rate, double maximum) { return tol::Exceeds(rate, maximum); }
bool TForm_Selection_Outdoor_Unit::RateTooLowFor(double rate, double minimum) { return tol::Below(rate, minimum); }

// Sets at most one of the two rate flags, and Warning when either is set. A rate of 135 with a
// maximum of 130 is too high, and the minimum is then not looked at. Packaged product lines and an
// empty card skip the check.
void TForm_Selection_Outdoor_Unit::CheckConnectionRate() {
  // Cleared first, so a skipped check leaves no warning from the previous unit.
  Warning = RateTooHigh = RateTooLow = false;
  TDataSet* card = CardTable();
  if (!IsPackagedBit(CurrentBit()) && card && card->Active() && !card->IsEmpty()) {
    card->First();
    const double rate = card->FieldByName(S("CONNECTION_RATE_HP"))->AsFloat();
    RateTooHigh = RateTooHighFor(rate, card->FieldByName(S("MAX_CONNECTION_RATE_HP"))->AsFloat());
    if (!RateTooHigh) RateTooLow = RateTooLowFor(rate, card->FieldByName(S("MIN_CONNECTION_RATE_HP"))->AsFloat());
    Warning = RateTooHigh || RateTooLow;
  }
  SetControlTag(AA_ButtonEx_Warning, Warning ? 0 : 2);
  // Comes after the flags are final, because the popup reads them to choose its text.
  UpdateRecommendation();
}

// An existing popup is initialised again to pick up the new flags and is shown if there is a
// warning. Without a popup, a warning has ToggleRecommendation bring one up.
void TForm_Selection_Outdoor_Unit::UpdateRecommendation() {
  if (Recommendation) {
    Recommendation->InitPopup(this);
    if (Warning) Recommendation->show();
  } else if (Warning) {
    ToggleRecommendation();
  }
}

void TForm_Selection_Outdoor_Unit::ToggleRecommendation() {
  if (Recommendation) {
    TForm_Ancestor_Popup::TogglePopup(this, Recommendation, false);
    return;
  }
  // Only while this page's step is the current one (it is already while the page is entered).
  TMain_Section* section = Manager ? Manager->Sections->CurrentSection() : nullptr;
  // The section, or its current step, may be missing; no popup is created then.
  const TStep* current = section ? section->Steps.GetCurrentStep() : nullptr;
  if (!current || current->StepId != StepId()) return;
  TForm_Ancestor_Popup::TogglePopup(this, Recommendation, false);
}

// Warns when the result says that the length and height correction cannot be used. It gathers the
// unit's limits from the reference table, shows them once in a dialog and leaves the same text
// blinking on the page.
void TForm_Selection_Outdoor_Unit::Timer_WarningMessageTimer() {
  Timer_WarningMessage.stop();
  TDataSet* card = CardTable();
  if (!card || !card->Active() || card->IsEmpty() || !DataModule_Reference) return;
  // The first candidate is the row this page judges, as in CheckConnectionRate.
  card->First();
  if (!card->FieldByName(S("CANT_USE_LENGTH_AND_HEIGHT_CF"))->AsBoolean()) return;
  TMemTable* units = DataModule_Reference->kbmMemTable_Outdoor_Unit;
  if (!units->Locate(S("OU_CODE"), card->FieldByName(S("GR_OU_CODE"))->AsString())) return;
  const int count = DataModule_Selection->MemT_Selection->RecordCount();
  // The limit arrives as text and is converted to a number for the message. The count of lines is
  // passed along with the unit and the kind of limit.
  auto limit = [&](int kind) {
    QString text;
    GetOutdoorUnitLimit(units, kind, count, text, 0);
    return StrToFloatDotComma(text, true);
  };
  const double length = limit(CurrentBit() == BitOf(TTechnology::Multi) ? 2 : 1);
  const double above = limit(4);
  const double below = StrToFloatDotComma(units->FieldByName(S("OU_MAX_HEIGHT_BTW_OU_UNDER_IU"))->AsString(), true);
  // The order length, above, below has to agree with the placeholders of the message text.
  LengthAndHeightMessage = selui::FormatG(Text("_MsgWarn_Length_And_Height", ""), {length, above, below});
  ShowMessageDialog(LengthAndHeightMessage, mtWarning, mbOK, -1, 1, 6, 0);
  LabelWarningMessage2->setText(LengthAndHeightMessage);
  SetControlTag(LabelWarningMessage2, 0);
  Timer_Blink.start();
}

// Reloads the units offered for the grouping's category and number of indoor units, puts the
// cursor on the current unit and decides whether the list is offered at all. Without lines nothing
// changes.
void TForm_Selection_Outdoor_Unit::RefreshManualList() {
  TDataModule_Selection* sel = DataModule_Selection;
  TMemTable* lines = sel->MemT_Selection;
  if (!lines->Active() || lines->IsEmpty()) return;
  TIBQuery* list = sel->IBQ_lkup_OU_By_TC;
  int count = 0;
  double horsePower = 0;
  sel->CountUnitsAndPower(count, horsePower, sel->kbmMemTable_Calc_Selection, false);
  int rows = 0;
  {
    TControlsDisabler listOff(list);
    // Closed before the parameters are set, so that Open runs the query with the new values.
    list->Close();
    list->SetFiltered(false);
    list->ParamByName(S("TC_CODE")).SetValue(lines->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString());
    list->ParamByName(S("OU_MAX_NUMBER_OF_IU")).SetValue(count);
    list->ParamByName(S("OU_REF_STATE")).SetValue(0);
    list->Open();
    list->SetFiltered(true);
    // Counted by walking through the list with its filter on, so the number covers just the rows
    // the user would see.
    for (list->First(); !list->Eof(); list->Next()) ++rows;
    TDataSet* card = CardTable();
    const QString code = card && card->Active() && !card->IsEmpty() ? card->FieldByName(S("GR_OU_CODE"))->AsString() : QString();
    // With no unit on the card, or one that is not in the list, the cursor goes to the first row.
    if (code.isEmpty() || !list->Locate(S("OU_CODE"), code)) list->First();
  }
  DataSource_OU_Manuel->SetDataSet(list);
  AA_DBGrid_Manual_Selection->SetDataSource(DataSource_OU_Manuel);
  const int bit = CurrentBit();
  // With fewer than two rows there is nothing to choose between. Wmb, a bit that is no known
  // technology and bus-only groupings do not get the list either.
  const bool offered = bit != BitOf(TTechnology::Wmb) && TechnologyOfBit(bit) && rows >= 2 && !CurrentLineIsBusOnly();
  SetControlTag(Label_ManualSelection, offered ? 0 : 2);
  SetControlTag(AA_DBGrid_Manual_Selection, offered ? 0 : 2, true);
  if (!offered) AA_DBGrid_Manual_Selection->hide();
}

// Replaces the calculated unit by the one double-clicked in the manual list. After the user's
// consent the choice is tried with fixedChoice set; on acceptance the grouping is reset and the
// trial kept, otherwise nothing but a refresh of the lines happens.
void TForm_Selection_Outdoor_Unit::ChooseManualOutdoorUnit() {
  TDataModule_Selection* sel = DataModule_Selection;
  TMemTable* lines = sel->MemT_Selection;
  {
    TControlsDisabler linesOff(lines);
    TWaitScope wait;
    if (CoreServices().Confirm(Text("_MsgConf_UnSelect_Group", ""), TCoreServices::mkWarning, 2) && HasGrouping()) {
      TIBQuery* list = sel->IBQ_lkup_OU_By_TC;
      // Remembered now, because the reset further down can close the list or move its cursor.
      const QString chosen = list->FieldByName(S("OU_CODE"))->AsString();
      // The unit is tried before anything is reset: a unit the engine refuses leaves the
      // grouping, its lines, its drawings and their switch settings exactly as they were.
      if (std::unique_ptr<TSelection_Calculation> trial = TryCalculation(true)) {
        sel->UnselectCurrentGroup(10);
        sel->ClearGroupResult();
        if (Form_Draw) Form_Draw->UpdateReachableSteps(true, 0);
        // The reset reloads the lines; the list is put back on the unit the user chose.
        if (!list->Active() || list->FieldByName(S("OU_CODE"))->AsString() != chosen) {
          // The filter is off for the search, so the chosen unit can be found even if the filter
          // would hide it at this moment.
          list->SetFiltered(false);
          if (!list->Active()) list->Open();
          list->Locate(S("OU_CODE"), chosen);
        }
        // The page takes over the trial here. StoreOutdoorUnit, reached from this call, writes to
        // a grouping only when its GR_CALCULATED is 0, so the reset has to come first.
        KeepCalculation(trial.release(), false);
      }
    }
    lines->Refresh();
  }
}

// Runs the engine with the given units and returns the result, owned by the caller, or null when
// it is refused. Just the grouping row is a copy; the lines handed to the engine are those of the
// selection itself.
std::unique_ptr<TSelection_Calculation> TForm_Selection_Outdoor_Unit::TryCalculation(bool fixedChoice) {
  TDataModule_Selection* sel = DataModule_Selection;
  TDataSet* groups = sel->IBQ_Groups;
  // The engine reads the grouping's settings from a copy of its row marked as not calculated,
  // so that it searches as it will after the reset, while the stored row stays untouched.
  TMemTable group;
  group.CopyStructure(groups);
  group.Open();
  group.Append();
  // Fields are matched by name, and one the copy does not have is skipped.
  for (TField* field : groups->Fields())
    if (TField* copy = group.FindField(field->FieldName())) copy->SetValue(field->Value());
  // Has to follow the loop, which has just copied the stored value into this field.
  group.FieldByName(S("GR_CALCULATED"))->SetAsInteger(0);
  group.Post();
  TMemTable* lines = sel->MemT_Selection;
  TControlsDisabler linesOff(lines);
  TSelection_Calculation* calculated = nullptr;
  bool accepted = false;
  try {
    accepted = RecalculateGroup(calculated, rmGivenUnits, fixedChoice, lines, &group);
  } catch (...) {
    delete calculated;
    throw;
  }
  std::unique_ptr<TSelection_Calculation> trial(calculated);
  // A refused calculation may still have produced an object; it is deleted here, so null is the
  // one sign of refusal for the callers.
  if (!accepted) trial.reset();
  return trial;
}

// Takes ownership of the calculation, which may be null, in place of the previous one and stores
// its outcome. Do not use or delete the pointer after the call other than through CalculationKept.
void TForm_Selection_Outdoor_Unit::KeepCalculation(TSelection_Calculation* calculation, bool recheckChBoxes) {
  TDataModule_Selection* sel = DataModule_Selection;
  TMemTable* lines = sel->MemT_Selection;
  TControlsDisabler linesOff(lines);
  lines->AfterPost = [sel](TDataSet* ds) { sel->MemT_SelectionAfterPost(ds); };
  // Frees the old result and unbinds the card before the pointer is replaced.
  FreeCalculationKept();
  CalculationKept = calculation;
  StoreOutdoorUnit();
  // Requested after a change of indoor unit. The group check is called by hand with the current
  // line's field, as if the user had edited it.
  if (recheckChBoxes && !lines->IsEmpty() && DataModule_Reference &&
      DataModule_Reference->TechnologyUsesChBox(lines->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString()))
    sel->CheckChBoxGroupChange(lines->FieldByName(S("IS_CHBOX_GROUP")));
}

// Passes a changed unit code on to the selection module, then, if the change is the user's own,
// notes the old values and starts the timer that recalculates the grouping.
void TForm_Selection_Outdoor_Unit::IndoorUnitCodeChanged(TField* field) {
  TDataModule_Selection* sel = DataModule_Selection;
  if (sel->Loading) return;
  sel->MemT_SelectionIS_IU_CODEChange(field);
  // Sorts out changes that are not a new choice: values written by the engine, a change already
  // waiting for the timer, and fields set by the selection module under its guards.
  if (storingLines_ || unitChangePending_ || sel->UnitCodeGuard || sel->ChBoxGroupGuard || sel->ChBoxCodeGuard) return;
  unitChangePending_ = true;
  // The unit and power mode before the user's choice, put back when the reset is refused.
  TDataSet* line = field->DataSet();
  // The line is remembered by its key, since the cursor can be on another line by the time the
  // timer fires.
  changedLine_ = line->FieldByName(S("IS_ID"))->AsInteger();
  // Has to be read during the change: once the row is posted, the new unit has become the stored
  // value.
  previousUnit_ = field->OldValue();
  previousPowerMode_ = line->FieldByName(S("IS_POWER_MODE"))->OldValue();
  // The recalculation posts, resets and reloads this very table, which must not happen inside the
  // change event of one of its fields.
  Timer_IU_Code_Change.start();
}

// Carries out the change noted by IndoorUnitCodeChanged. It asks for consent, tries the grouping
// with the new unit and either resets it and keeps the trial or puts the previous unit back.
void TForm_Selection_Outdoor_Unit::Timer_IU_Code_ChangeTimer() {
  Timer_IU_Code_Change.stop();
  TDataModule_Selection* sel = DataModule_Selection;
  // The flag stays set until the method ends, on each way out. Restoring the old unit further down
  // fires the field's handler again, and without the flag that would start another round.
  const auto release = qScopeGuard([this] { unitChangePending_ = false; });
  TMemTable* lines = sel->MemT_Selection;
  if (!lines->Active() || lines->IsEmpty()) return;
  const QString code = lines->FieldByName(S("IS_IU_CODE"))->AsString();
  const QString category = lines->FieldByName(S("IS_TECHNOLOGY_CATEGORY"))->AsString();
  // A heat exchanger replaces the unit without a new calculation; at most the line's box is
  // cleared, as such lines have none.
  if (DataModule_Reference && DataModule_Reference->IsHeatExchangerUnit(code)) {
    if (DataModule_Reference->TechnologyUsesChBox(category)) sel->ClearLineChBox();
    return;
  }
  TControlsDisabler linesOff(lines);
  TWaitScope wait;
  const int lineId = lines->FieldByName(S("IS_ID"))->AsInteger();
  bool accepted = false;
  if (CoreServices().Confirm(Text("_MsgConf_UnSelect_Group", ""), TCoreServices::mkWarning, 2) && HasGrouping()) {
    // The new unit is still in the edit buffer and has to be posted before the engine goes through
    // the lines.
    if (IsEditMode(lines->State())) lines->Post();
    // The grouping with the new unit is calculated before anything is reset: a unit the engine
    // refuses leaves the grouping, its drawings and their switch settings as they were.
    if (std::unique_ptr<TSelection_Calculation> trial = TryCalculation(false)) {
      accepted = true;
      sel->UnselectCurrentGroup(10);
      // The line's own drawing items are updated between the two resets, while the trial result is
      // not yet stored.
      sel->UpdateDrawingItemsOfLine(2, lineId);
      sel->ClearGroupResult();
      if (Form_Draw) Form_Draw->UpdateReachableSteps(true, 0);
      // With true, the box group of the current line is checked again, since the new unit may call
      // for another box.
      KeepCalculation(trial.release(), true);
    }
  }
  if (!accepted) {
    // The previous unit and power mode come back (and are stored again).
    if (lines->Locate(S("IS_ID"), changedLine_)) {
      if (!IsEditMode(lines->State())) lines->Edit();
      // Writing the unit runs its change handler at once. The power mode is written after it, so
      // the remembered mode is what stands when the row is posted.
      lines->FieldByName(S("IS_IU_CODE"))->SetValue(previousUnit_);
      lines->FieldByName(S("IS_POWER_MODE"))->SetValue(previousPowerMode_);
      lines->Post();
    }
  }
  lines->Refresh();
}

// Chooses the visible load columns from the selection mode, the sensible-load setting and the
// current line. In mode 1, with sensible loads on, a sensible load of 2500 and a heat load of 0,
// the sensible column is shown while the total and heating columns are hidden.
void TForm_Selection_Outdoor_Unit::SetupLineColumns() {
  TDataModule_Selection* sel = DataModule_Selection;
  TAA_DBGrid* g = AA_DBGrid_Selection_Calculation_IU;
  TDataSet* line = sel->MemT_Selection;
  const bool sensible = sel->IBQ_Selection->FieldByName(S("SE_USE_SENSIBLE_CF"))->AsInteger() == 1;
  auto set = [&](const char* field, bool visible, int width, const QString& caption = QString()) {
    TColumn* c = ColumnByFieldName(g, S(field));
    if (!c) return;
    c->SetVisible(visible);
    // A width of 0 keeps the present width, as used for the columns being hidden.
    if (width > 0) c->SetWidth(width);
    if (!caption.isEmpty()) c->Title().SetCaption(caption);
  };
  // Looks at the current line alone, and without lines it says no, so the load columns are then
  // hidden.
  auto has = [&](const char* field) { return !line->IsEmpty() && line->FieldByName(S(field))->AsFloat() != 0; };
  const QString cooling = Text("_Column_Caption_Corrected_Cooling_Capacity", "CORRECTED COOLING CAPACITY (kW)");
  // Each title's longest word ("CORRECTED", "REQUIRED") whole on its line.
  constexpr int kLoadWidth = 72, kCapacityWidth = 82;
  if (SelectionMode == 1) {
    set("IS_HEAT_LOAD", has("IS_HEAT_LOAD"), kLoadWidth);
    set("IS_TOTAL_COOLING_LOAD", !sensible && has("IS_TOTAL_COOLING_LOAD"), kLoadWidth);
    set("IS_SENSIBLE_COOLING_LOAD", sensible && has("IS_SENSIBLE_COOLING_LOAD"), kLoadWidth);
    set("IS_IU_CORR_COOLING_CAPACITY", true, kCapacityWidth,
        sensible && CurrentBit() == BitOf(TTechnology::Tessaly)
            ? Text("_Column_Caption_Corrected_Sensible_Cooling_Capacity", "CORRECTED SENSIBLE COOLING CAPACITY (kW)")
            : cooling);
  } else {
    set("IS_IU_CORR_COOLING_CAPACITY", true, kCapacityWidth, cooling);
    for (const char* load : {"IS_HEAT_LOAD", "IS_TOTAL_COOLING_LOAD", "IS_SENSIBLE_COOLING_LOAD"}) set(load, false, 0);
  }
  set("IS_IU_CORR_HEATING_CAPACITY", true, kCapacityWidth);
}

// Leads on to the regulation page when the grouping has no controls yet and its product line is
// not in the list below; otherwise, or if that page cannot be had, to the controls page.
void TForm_Selection_Outdoor_Unit::GoToControls() {
  TDataModule_Selection* sel = DataModule_Selection;
  if (!Form_Draw || !sel) return;
  const bool hasControls = sel->GroupHasControls();
  const int bit = CurrentBit();
  static const QList<int> noDefaults = {8, 32, 64, 256, 512};
  const auto& regulationPage = SelectionPageServices().RegulationPage;
  // The service may be unset and may also return no page; both cases fall through to the controls
  // page.
  if (!hasControls && !noDefaults.contains(bit) && regulationPage) {
    if (TForm_Main* page = regulationPage()) {
      Form_Draw->ShowPage(page, this, true);
      return;
    }
  }
  if (TForm_Main* controls = selui::StepPage(12)) {
    // Set before ShowPage, so that the page finds its parameter on entry: 2 with existing
    // controls, 1 without.
    controls->Params = TForm_Params{hasControls ? 2 : 1};
    Form_Draw->ShowPage(controls, this, true);
  }
}

bool TForm_Selection_Outdoor_Unit::ConfirmLeaveWithWarning() {
  if (!Warning) return true;
  // One answer: OK leaves, Cancel stays (the same question again after an OK said nothing new).
  return ShowMessageDialog(Text("_MsgWarn_HPRate_Dlg", ""), mtWarning, mbOKCancel) == mrOk;
}

// Asks the base class first, then checks VRF groupings when going forward, and detaches the page
// from the shared data last. A refusal thus returns before anything is unbound, and the page keeps
// working.
bool TForm_Selection_Outdoor_Unit::Leave(bool forward) {
  if (!TForm_Main::Leave(forward)) return false;
  TDataModule_Selection* sel = DataModule_Selection;
  if (forward && sel && IsVrfBit(CurrentBit())) {
    if (!sel->ValidateSelection(2)) return false;
    if (!ConfirmLeaveWithWarning()) return false;
    if (CCTP_Autonome && CCTP_Autonome->Active)
      CCTP_Autonome->ConstantDiameterOfGroup(sel->IBQ_Groups->FieldByName(S("GR_ID"))->AsInteger(),
                                             Chk_ConstantDiameter->isChecked() ? 1 : 0);
  }
  // Stopped so that no message appears and nothing blinks after the page has been left.
  Timer_WarningMessage.stop();
  Timer_Blink.stop();
  SetControlTag(AA_ButtonEx_Warning, 2);
  DbHdrCtrlGrid_OU->SetDataSource(nullptr);
  AA_DBGrid_Selection_Calculation_IU->SetDataSource(nullptr);
  AA_DBGrid_Manual_Selection->SetDataSource(nullptr);
  if (sel) {
    // Gives the line fields back to the selection module and removes the post handler set by
    // CalculateGroup and KeepCalculation.
    hookLineFields(false);
    sel->MemT_Selection->AfterPost = nullptr;
  }
  if (Recommendation) TForm_Ancestor_Popup::TogglePopup(this, Recommendation, false);
  return true;
}

void TForm_Selection_Outdoor_Unit::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  GoToControls();
}

// ---------------------------------------------------------------------------------------------

TForm_Selection_OU_Recommendation::TForm_Selection_OU_Recommendation(QWidget* owner) : TForm_Ancestor_Popup(owner) {
  SetCaption(TextOr("_Caption_OU_Selection_Warning", "OUTDOOR UNIT SELECTION WARNING"));
  resize(360, 260);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("ScrollBox");
  scroll->setGeometry(16, 70, 328, 176);
  scroll->setWidgetResizable(true);
  // Has no parent at first; setWidget below gives it to the scroll area, which then owns it.
  auto* inner = new QWidget;
  auto* layout = new QVBoxLayout(inner);
  Label_Warning_HPRate_Inf = new QLabel(inner);
  Label_Warning_HPRate_Inf->setObjectName("Label_Warning_HPRate_Inf");
  Label_Warning_HPRate_Sup = new QLabel(inner);
  Label_Warning_HPRate_Sup->setObjectName("Label_Warning_HPRate_Sup");
  for (QLabel* l : {Label_Warning_HPRate_Inf, Label_Warning_HPRate_Sup}) {
    l->setWordWrap(true);
    layout->addWidget(l);
  }
  // Takes up the spare height, so that a single visible text stays at the top.
  layout->addStretch();
  scroll->setWidget(inner);
  NewLabel(this, "Label_Warning", TextOr("_Title_Warning", "WARNING"), QRect(70, 40, 200, 20));
  // A caption longer than the title band's room widens the popup and its scroll box: the title
  // ends 4 px before the close button.
  const int needed = Label_Title->x() + Label_Title->sizeHint().width() + 4 + CaptionButton_Close->width() + CaptionButton_Close->y();
  // If 400 pixels are needed at a width of 360, the popup and its scroll box both grow by 40; a
  // title that fits gives 0 and leaves the size unchanged.
  const int gained = std::max(0, needed - width());
  resize(width() + gained, height());
  scroll->resize(scroll->width() + gained, scroll->height());
}

// Selects the text from the flags of the page that owns the popup, so it has to be called again
// after they change. An owner of another type counts as no warning, and both texts are hidden.
int TForm_Selection_OU_Recommendation::InitPopup(QObject* owner) {
  const int result = TForm_Ancestor_Popup::InitPopup(owner);
  auto* page = qobject_cast<TForm_Selection_Outdoor_Unit*>(owner);
  const bool high = page && page->RateTooHigh, low = page && page->RateTooLow;
  Label_Warning_HPRate_Sup->setText(QStringLiteral("- ") + Text("_MsgWarn_HPRate_Sup", ""));
  Label_Warning_HPRate_Inf->setText(QStringLiteral("- ") + Text("_MsgWarn_HPRate_Inf", ""));
  Label_Warning_HPRate_Sup->setVisible(high);
  Label_Warning_HPRate_Inf->setVisible(low);
  return result;
}

// Aligns the popup with the upper right corner of the drawing window: at x 100 with a width of
// 1024, a popup 360 wide goes to x 764.
void TForm_Selection_OU_Recommendation::PlacePopup() {
  if (!Form_Draw) return;
  move(Form_Draw->x() + Form_Draw->width() - width(), Form_Draw->y());
}

// moc's code for the classes of uForm_Selection_Outdoor_Unit.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Selection_Outdoor_Unit.cpp"
