/*
 * Runs the page where the user gives each indoor-unit line its control devices in a grid and sets
 * the grouping's central devices on a panel above it. Entering binds the page and its
 * TControlRules object to the shared selection module; a forward entry also applies the previous
 * page's choices. An edited line is posted to the memory table, StoreLineControls copies it to the
 * stored query, and the rules then recompute the panel, which ShowPanel draws. The panel's buttons
 * take the other way in: they change a Page field of the rules and ask for the same recomputation.
 * Leaving must undo the hooks, because the module's tables outlive the visit.
 */
#include "controls/ui/uForm_Selection_Regulation_2.h"

#include <algorithm>

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QSpinBox>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uStartupRegistry.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uGridRoutines.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uMessage_Manager.h"
#include "app/ui/uSkinManager.h"
#include "controls/core/uControlRules.h"
#include "controls/ui/uForm_Selection_Regulation.h"
#include "controls/ui/uForm_Selection_Select_CSS.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/sys/ErrorBoundary.h"
#include "selection/uCCTP_Autonome.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "selection_ui/uSelectionPageServices.h"
#include "selection_ui/uSelectionUiCommon.h"

const TPageClass TForm_Selection_Regulation_2::Class = PageClassOf<TForm_Selection_Regulation_2>(
    "TForm_Selection_Regulation_2", 2, 12, 5, false, "Title_Regulation");
QPointer<TForm_Selection_Regulation_2> Form_Selection_Regulation_2;

using selui::S;

namespace {

// The steps NEXT leads to.
constexpr int kPipingDrawingMenuStep = 13;
// NEXT leads here when standAlone() holds, and to step 13 otherwise.
constexpr int kProductDescriptionStep = 19;
// LoadControlsPage adds this index to the lines' table once and selects it at each entry.
const char* const kLineIndex = "IndexIUGroups_Room";
// The order of the grid's lines: technology category first, then the group and unit code, then the
// room. IS_ID comes last, so lines equal in the other fields still have a settled order.
const char* const kLineIndexFields = "IS_TECHNOLOGY_CATEGORY;IS_CHBOX_GROUP;IS_CH_CODE;RO_SHORT_NAME;RO_ID;Not_First_Room;IS_ID";

// The stored columns of a line that this step owns.
const char* const kControlColumns[] = {
    "IS_RC_CODE", "IS_RCS_GROUP", "IS_TI_CODE", "IS_SS_CODE", "IS_RS_CODE", "IS_DK_CODE", "IS_IR_CODE",
    "IS_IR_CODE_PANEL", "IS_IR_CODE_GATEWAY", "IS_IR_CODE_VOR_ATTENUATOR", "IS_IR_CODE_VOR_EXCHANGER",
    "IS_IR_CODE_QTB4R", "IS_IR_CODE_EEV", "IS_IR_CODE_DRY_CONTACT", "IS_IR_CODE_MOTION_SENSOR"};

// One grid column as designed. The readOnly flag locks the column and also picks the colour of its
// title.
struct ColumnDef {
  const char* field;
  const char* caption;
  int width;  // 0: hidden
  bool readOnly;
};
// The order here is the order in the grid, and kGroupColumn counts into it from 0 with the hidden
// columns included: the two capacities at 3 and 4 are hidden, yet IS_RCS_GROUP is still number 6.
// Inserting a column before it means changing that constant.
const ColumnDef kColumns[] = {
    {"RO_SHORT_NAME", "ROOM", 68, true},
    {"lkup_Picture", "IU TYPE", 57, true},
    {"lkup_IU_Reference", "SELECTION", 114, true},
    {"IS_IU_CORR_HEATING_CAPACITY", "Corrected heating capacity (kW)", 0, true},
    {"IS_IU_CORR_COOLING_CAPACITY", "Corrected cooling capacity (kW)", 0, true},
    {"lkup_Picture_RCS", "RCS", 51, false},
    {"IS_RCS_GROUP", "RCS GR.", 28, false},
    {"IS_SS_CODE", "USE CCS", 28, false},
    {"lkup_IU_Gateway", "IU GATEWAY", 50, false},
    {"lkup_Picture_Timer", "TIMER", 40, false},
    {"lkup_Picture_Remote_Sensor", "REMOTE SENSOR", 45, false},
    {"lkup_Picture_Dravolenti_Kit", "DRAV. KIT", 35, false},
    {"lkup_Panel", "PANEL", 65, false},
    {"lkup_IR_Receiver", "IR", 60, false},
    {"lkup_QTB4R", "QTB4R", 65, false},
    {"lkup_VOR_Exchanger", "VOR EXCHANGER", 0, false},
    {"lkup_VOR_Attenuator", "VOR ATTENUATOR", 80, false},
    {"lkup_EEV", "EEV", 65, false},
    {"lkup_Dry_Contact", "DRY CONTACT KIT", 70, false},
    {"lkup_Motion_Sensor", "MOTION SENSOR", 60, false},
};
// The column made current when the page shows (the group number).
constexpr int kGroupColumn = 6;

// A skinned button takes its picture's size when it paints: take it now, so that the layout
// places it at the size it will have.
void fitToPicture(TAA_ButtonEx* button) {
  // Without AutoSize, or without a usable picture, the button keeps the size it was made with.
  const QPixmap* picture = button->CurrentPicture();
  if (button->AutoSize() && picture && !picture->isNull()) button->resize(picture->size());
}

QString T(const char* key, const char* fallback) { return TControlRules::Text(key, fallback); }


// CCTP_Autonome may be null, which counts as not running alone.
bool standAlone() { return CCTP_Autonome && CCTP_Autonome->Active; }

TDataSet* revisionRow() { return DataModule_Project ? DataModule_Project->IBQuery_Revision : nullptr; }

// Gives an empty text when there is no revision, when its query is closed or empty, or when the
// field is missing. Callers therefore treat "no revision" and "nothing chosen in the revision"
// alike.
QString revisionTextInFormSelectionRegulation2(const char* field) {
  TDataSet* r = revisionRow();
  if (!r || !r->Active() || r->IsEmpty()) return QString();
  TField* f = r->FindField(QString::fromLatin1(field));
  return f ? f->AsString() : QString();
}

// Looks the code up by its own key column and asks for that same column back, so a valid result
// means the row exists. An empty code is refused before the table is searched.
bool inTable(TDataSet* table, const char* key, const QString& code) {
  return table && !code.isEmpty() && table->Lookup(QString::fromLatin1(key), code, QString::fromLatin1(key)).isValid();
}

// The page's labels wrap their text.
const TTextLook kText = TTextLook().Wrapped();
const TTextLook kBoldText = TTextLook().Bolded().Wrapped();

// The lookup list behind a column, null for a column without one.
TIBQuery* listOfColumn(TDataModule_Selection* m, const QString& field) {
  // Pointers to members, not to the lists themselves: the table is built once, while the module is
  // passed in at each call and may be another object by then.
  static const QList<QPair<const char*, TIBQuery* TDataModule_Selection::*>> lists = {
      {"lkup_Picture_RCS", &TDataModule_Selection::IBQ_lkup_RCS},
      {"lkup_Picture_Timer", &TDataModule_Selection::IBQ_lkup_Timer},
      {"lkup_Picture_Remote_Sensor", &TDataModule_Selection::IBQ_lkup_RS},
      {"lkup_Picture_Dravolenti_Kit", &TDataModule_Selection::IBQ_lkup_Dravolenti_Kit},
      {"lkup_Panel", &TDataModule_Selection::IBQ_lkup_Panel},
      {"lkup_IR_Receiver", &TDataModule_Selection::IBQ_lkup_IR_Receiver},
      {"lkup_IU_Gateway", &TDataModule_Selection::IBQ_lkup_IU_Gateway},
      {"lkup_VOR_Attenuator", &TDataModule_Selection::IBQ_lkup_VOR_Attenuator},
      {"lkup_VOR_Exchanger", &TDataModule_Selection::IBQ_lkup_VOR_Exchanger},
      {"lkup_QTB4R", &TDataModule_Selection::IBQ_lkup_QTB4R},
      {"lkup_EEV", &TDataModule_Selection::IBQ_lkup_EEV},
      {"lkup_Dry_Contact", &TDataModule_Selection::IBQ_lkup_Dry_Contact},
      {"lkup_Motion_Sensor", &TDataModule_Selection::IBQ_lkup_Motion_Sensor}};
  for (const auto& l : lists)
    if (field == QLatin1String(l.first)) return m->*(l.second);
  // Reached for plain columns such as IS_RCS_GROUP and IS_SS_CODE; dropDown then has no list to
  // filter.
  return nullptr;
}

// A picture control of the panel, empty until the panel shows a device.
TImage* NewPicture(QWidget* page, const char* name, const QRect& at) {
  // The page is the picture's parent, so Qt deletes it together with the page.
  auto* image = new TImage(page);
  image->setObjectName(QString::fromLatin1(name));
  image->setGeometry(at);
  return image;
}

}  // namespace

// Builds the controls at their designed places and connects them. No selection data is read here:
// the grid gets its data source in LoadControlsPage, and the panel its contents in ShowPanel.
TForm_Selection_Regulation_2::TForm_Selection_Regulation_2(QWidget* parent) : TForm_Main(parent) {
  setObjectName(S("Form_Selection_Regulation_2"));
  // The callback renews the caption and OriginalCaption together, so the two stay equal after a
  // language change.
  FormTexts().AddConstant(QStringLiteral("_Caption_Default_Controls"), QStringLiteral("SELECTION : CONTROL AND ACCESSORIES"), [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  Label_TCS = NewLabel(this, "Label_TCS", S("Current technology"), QRect(20, 600, 140, 16), kText);
  Image_Logo = NewLabel(this, "Image_Logo", QString(), QRect(20, 620, 140, 18), kBoldText);
  Image_Logo->setAlignment(Qt::AlignCenter);

  // The upper panel, in the skin's three frames: central control and gateway, the optional
  // central control with the counts, timer and screen. Each item: its label, then its change and
  // delete buttons.
  Label_CCS = NewLabel(this, "Label_CCS", S("CENTRAL CONTROL SYSTEM AND GATEWAY"), QRect(222, 82, 340, 16), kBoldText);
  // This note lies on the same place as the device's picture and reference below. ShowPanel shows
  // either the note or the device according to CentralKnown; the gateway, optional, timer and
  // screen rows are built the same way.
  Label_No_CCS =
      NewLabel(this, "Label_No_CCS", S("There is no central control system selected. Click on this button to add one."),
               QRect(215, 100, 138, 40), kText);
  // A device's picture at the left of its row, its reference beside it.
  Image_CCS = NewPicture(this, "Image_CCS", QRect(215, 100, 53, 40));
  // Starts 3 pixels right of the picture: 215 + 53 + 3 = 271.
  Label_CCS_Code = NewLabel(this, "Label_CCS_Code", QString(), QRect(271, 100, 84, 40), kBoldText);
  AA_ButtonEx_Change_CCS = NewButton(this, "AA_ButtonEx_Change_CCS", QRect(358, 100, 34, 34), S("Change CCS"));
  AA_ButtonEx_Delete_CCS = NewButton(this, "AA_ButtonEx_Delete_CCS", QRect(396, 100, 34, 34), S("Delete CCS"));
  Label_No_CCS_Gateway =
      NewLabel(this, "Label_No_CCS_Gateway", S("There is no CCS gateway selected. Click on this button to add one."),
               QRect(215, 142, 138, 40), kText);
  Image_CCS_Gateway = NewPicture(this, "Image_CCS_Gateway", QRect(215, 142, 53, 40));
  Label_CCS_Gateway_Code = NewLabel(this, "Label_CCS_Gateway_Code", QString(), QRect(271, 142, 84, 40), kBoldText);
  AA_ButtonEx_Change_CCS_Gateway =
      NewButton(this, "AA_ButtonEx_Change_CCS_Gateway", QRect(358, 142, 34, 34), S("Change CCS Gateway"));
  AA_ButtonEx_Delete_CCS_Gateway =
      NewButton(this, "AA_ButtonEx_Delete_CCS_Gateway", QRect(396, 142, 34, 34), S("Delete CCS Gateway"));
  // The gateway count has two forms: this label with the spin box, which the user can change, and
  // Label_Nb_Gateway_R, which just states the number. The rules' panel data decide which is shown.
  Label_Nb_Gateway = NewLabel(this, "Label_Nb_Gateway", S("NB GATEWAY"), QRect(215, 186, 90, 18), kText);
  JvSpinEdit_Nb_Gateway = new QSpinBox(this);
  JvSpinEdit_Nb_Gateway->setObjectName(S("JvSpinEdit_Nb_Gateway"));
  JvSpinEdit_Nb_Gateway->setGeometry(305, 184, 50, 22);
  // With a range of 0 to 0 the arrows can do nothing until ShowPanel sets the real maximum.
  JvSpinEdit_Nb_Gateway->setRange(0, 0);
  // Counted with its arrows only: no number is typed, pasted or dropped into it.
  if (auto* text = JvSpinEdit_Nb_Gateway->findChild<QLineEdit*>()) text->setReadOnly(true);
  Label_Nb_Gateway_R = NewLabel(this, "Label_Nb_Gateway_R", S("NB CCS GATEWAY"), QRect(360, 186, 200, 18), kText);

  Label_SMSGATEWAY = NewLabel(this, "Label_SMSGATEWAY", S("OPTIONAL CCS"), QRect(592, 82, 170, 16), kBoldText);
  Label_No_GavitSMS =
      NewLabel(this, "Label_No_GavitSMS", S("There is no optional CCS. Click on this button to add one."),
               QRect(585, 100, 105, 52), kText);
  // The optional one's reference beside its picture, under its buttons: the counts take the
  // frame's width under them, one a line.
  Image_GavitSMS = NewPicture(this, "Image_GavitSMS", QRect(585, 100, 53, 40));
  Label_GAVITSMS_Ref = NewLabel(this, "Label_GAVITSMS_Ref", QString(), QRect(641, 136, 125, 14), kBoldText);
  AA_ButtonEx_Change_GavitSMS =
      NewButton(this, "AA_ButtonEx_Change_GavitSMS", QRect(694, 100, 34, 34), S("Change optional CCS"));
  AA_ButtonEx_Delete_GavitSMS =
      NewButton(this, "AA_ButtonEx_Delete_GavitSMS", QRect(732, 100, 34, 34), S("Delete optional CCS"));

  // Holds the addresses of the page's label members, so the loop below can create each pair and
  // store it in its own member.
  const struct {
    QLabel** caption;
    QLabel** value;
    const char* captionName;
    const char* valueName;
    const char* text;
  } counts[] = {{&Label_Nb_CSS, &Label_Nb_CSS_R, "Label_Nb_CSS", "Label_Nb_CSS_R", "NB OF CCS"},
                {&Label_Nb_IU, &Label_Nb_IU_R, "Label_Nb_IU", "Label_Nb_IU_R", "NB IU CONTROLLED"},
                {&Label_Nb_OU, &Label_Nb_OU_R, "Label_Nb_OU", "Label_Nb_OU_R", "NB OU CONTROLLED"},
                {&Label_Nb_RCS_Gr, &Label_Nb_RCS_Gr_R, "Label_Nb_RCS_Gr", "Label_Nb_RCS_Gr_R", "NB RCS GROUP"},
                {&Label_NB_PCB, &Label_NB_PCB_R, "Label_NB_PCB", "Label_NB_PCB_R", "NB PCB"}};
  for (int row = 0; row < int(std::size(counts)); ++row) {
    const auto& c = counts[row];
    // Rows follow each other every 13 pixels: the first at 152, the fifth at 152 + 13 * 4 = 204.
    // The last one ends at 217, above the grid's top at 236.
    const int y = 152 + 13 * row;
    *c.caption = NewLabel(this, c.captionName, S(c.text), QRect(585, y, 140, 13), kText);
    *c.value = NewLabel(this, c.valueName, QString(), QRect(727, y, 38, 13), kBoldText);
  }

  Label_CCS_Timer = NewLabel(this, "Label_CCS_Timer", S("CCS TIMER AND SCREEN"), QRect(792, 82, 185, 16), kBoldText);
  Label_No_Timer =
      NewLabel(this, "Label_No_Timer", S("There is no timer on this CCS. Click on this button to add one."),
               QRect(785, 100, 120, 52), kText);
  Image_CCS_Timer = NewPicture(this, "Image_CCS_Timer", QRect(785, 100, 53, 40));
  Label_CCS_TI_REF = NewLabel(this, "Label_CCS_TI_REF", QString(), QRect(841, 100, 66, 40), kBoldText);
  AA_ButtonEx_Change_Timer_CCS = NewButton(this, "AA_ButtonEx_Change_Timer_CCS", QRect(910, 100, 34, 34),
                                           S("Change timer on central control system"));
  AA_ButtonEx_Delete_Timer_On_CCS = NewButton(this, "AA_ButtonEx_Delete_Timer_On_CCS", QRect(948, 100, 34, 34),
                                              S("Delete timer on central control system"));
  // Four lines for the notes in some languages: the screen's row under the timer's note.
  Label_No_Screen =
      NewLabel(this, "Label_No_Screen", S("There is no screen on this CCS. Click on this button to add one."),
               QRect(785, 156, 120, 52), kText);
  Image_CCS_Screen = NewPicture(this, "Image_CCS_Screen", QRect(785, 156, 53, 40));
  Label_CCS_SC_REF = NewLabel(this, "Label_CCS_SC_REF", QString(), QRect(841, 156, 66, 40), kBoldText);
  AA_ButtonEx_Change_Screen_CCS = NewButton(this, "AA_ButtonEx_Change_Screen_CCS", QRect(910, 156, 34, 34),
                                            S("Change screen on central control system"));
  AA_ButtonEx_Delete_Screen_CCS = NewButton(this, "AA_ButtonEx_Delete_Screen_CCS", QRect(948, 156, 34, 34),
                                            S("Delete screen on central control system"));
  // The frames' titles are written on the skin's dark bands.
  for (QLabel* title : {Label_CCS, Label_SMSGATEWAY, Label_CCS_Timer}) {
    // A copy of the label's own palette, so that the text colour changes and the other colours
    // stay as they were.
    QPalette onBand = title->palette();
    onBand.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(onBand);
  }
  // Works on the labels that exist at this point, so a label added to the panel later in the
  // constructor would keep its full size. The frame titles and the two technology labels are left
  // out on purpose by the test below.
  for (QLabel* l : findChildren<QLabel*>()) {
    if (l == Label_CCS || l == Label_SMSGATEWAY || l == Label_CCS_Timer || l == Label_TCS || l == Image_Logo) continue;
    l->setFont(ScaledFont(l->font(), 0.85, l));
  }
  // Beside NEXT (placed with it in FormResize).
  AA_ButtonEx_Detail = NewButton(this, "AA_ButtonEx_Detail", QRect(0, 0, 34, 34), S("Click here to show detail."));
  AA_ButtonEx_Legend = NewButton(this, "AA_ButtonEx_Legend", QRect(0, 0, 34, 34), S("Legend"));
  AA_Button_Next_Grouping = NewButton(this, "AA_Button_Next_Grouping", QRect(0, 0, 130, 36));
  AA_Button_Next_Grouping->SetCaption(S("NEXT GROUPING"));

  AA_DBGrid_Regulation = new TAA_DBGrid(this);
  TAA_DBGrid* g = AA_DBGrid_Regulation;
  g->setObjectName(S("AA_DBGrid_Regulation"));
  g->setGeometry(215, 236, 765, 360);
  g->SetOptions(dgEditing | dgAlwaysShowEditor | dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                dgCancelOnExit);
  g->SetScrollBars(TScrollStyle::ssHorizontal);
  g->SetDefaultRowHeight(35);
  g->SetAA_TitleHeight(65);
  g->SetAA_Options(AA_EntreeEgalTab | AA_PointEgalVirgule | AA_SupprEffaceChampLookup | AA_AutoDropDown | AA_MouseWheel);
  // A column of width 0 is still added, hidden, so that column numbers match kColumns.
  for (const ColumnDef& d : kColumns) {
    TColumn* c = g->Columns().Add();
    c->SetFieldName(QString::fromLatin1(d.field));
    c->Title().SetCaption(QString::fromUtf8(d.caption));
    c->SetAlignment(taCenter);
    c->Title().SetAlignment(taCenter);
    // The unit's own columns in the rooms' colour, the controls in the selection pages' red.
    c->Title().SetColor(d.readOnly ? QColor(210, 145, 122) : QColor(189, 39, 46));
    c->SetReadOnly(d.readOnly);
    c->SetVisible(d.width > 0);
    if (d.width > 0) c->SetWidth(d.width);
  }
  // Has to follow the loop, because it works on the titles of columns already in the grid.
  TranslateColumnTitles(FormTexts(), g, S("_Title_Regulation_"));

  // The designed texts above, by their constants, renewed at every language change.
  const std::pair<QWidget*, const char*> captions[] = {
      {Label_TCS, "_Lib_Current_Technology"},
      {Label_CCS, "_Lib_CCS_And_Gateway"},
      {Label_No_CCS, "_Lib_No_CCS"},
      {Label_No_CCS_Gateway, "_Lib_No_CCS_Gateway"},
      {Label_Nb_Gateway, "_Lib_Nb_Gateway"},
      {Label_SMSGATEWAY, "_Lib_Optional_CCS"},
      {Label_No_GavitSMS, "_Lib_No_Optional_CCS"},
      {Label_Nb_IU, "_Lib_Nb_IU"},
      {Label_Nb_OU, "_Lib_Nb_OU"},
      {Label_Nb_RCS_Gr, "_Lib_Nb_RCS_Group"},
      {Label_Nb_CSS, "_Lib_Nb_CCS"},
      {Label_NB_PCB, "_Lib_Nb_PCB"},
      {Label_CCS_Timer, "_Lib_CCS_Timer_And_Screen"},
      {Label_No_Timer, "_Lib_No_CCS_Timer"},
      {Label_No_Screen, "_Lib_No_CCS_Screen"},
      {AA_Button_Next_Grouping, "_Btn_Next_Grouping"}};
  // The English text given at creation stays in the control until its constant supplies another.
  for (const auto& [control, key] : captions) FormTexts().Constant(control, S(key));
  const std::pair<QWidget*, const char*> hints[] = {
      {AA_ButtonEx_Change_CCS, "_Hint_Change_CCS"},
      {AA_ButtonEx_Delete_CCS, "_Hint_Delete_CCS"},
      {AA_ButtonEx_Change_CCS_Gateway, "_Hint_Change_CCS_Gateway"},
      {AA_ButtonEx_Delete_CCS_Gateway, "_Hint_Delete_CCS_Gateway"},
      {AA_ButtonEx_Change_GavitSMS, "_Hint_Change_Optional_CCS"},
      {AA_ButtonEx_Delete_GavitSMS, "_Hint_Delete_Optional_CCS"},
      {AA_ButtonEx_Change_Timer_CCS, "_Hint_Change_CCS_Timer"},
      {AA_ButtonEx_Delete_Timer_On_CCS, "_Hint_Delete_CCS_Timer"},
      {AA_ButtonEx_Change_Screen_CCS, "_Hint_Change_CCS_Screen"},
      {AA_ButtonEx_Delete_Screen_CCS, "_Hint_Delete_CCS_Screen"},
      {AA_ButtonEx_Detail, "_Hint_Show_Detail"},
      {AA_ButtonEx_Legend, "_Hint_Legend"}};
  for (const auto& [control, key] : hints) {
    // The callback is kept by the form texts and may be called after the button is gone. The
    // QPointer turns null in that case and the text is dropped.
    QPointer<QWidget> target(control);
    FormTexts().AddConstant(S(key), control->toolTip(), [target](const QString& text) {
      if (target) target->setToolTip(text);
    });
  }
  // The list is filtered at the moment it opens, since what it may offer depends on the line being
  // edited.
  g->OnDropDown = [this](TColumn* column) { dropDown(column); };
  // Takes the filters off again when the list closes, so that a restriction meant for one line
  // does not stay on the shared lookup lists.
  g->OnCloseUp = [](TColumn*) {
    if (DataModule_Selection) DataModule_Selection->ClearLookupFilters();
  };
  // Each picture column names what it shows: the line's code in the cell, the row's code in its list.
  static const QHash<QString, const char*> pictureCodes = {{QStringLiteral("lkup_Picture_RCS"), "IS_RC_CODE"},
                                                           {QStringLiteral("lkup_Picture_Timer"), "IS_TI_CODE"},
                                                           {QStringLiteral("lkup_Picture_Remote_Sensor"), "IS_RS_CODE"},
                                                           {QStringLiteral("lkup_Picture_Dravolenti_Kit"), "IS_DK_CODE"}};
  g->OnShowHintAA = [](TColumn* column, TGridCoord, QString& hint) {
    if (column && pictureCodes.contains(column->FieldName()) && DataModule_Selection &&
        DataModule_Selection->MemT_Selection->Active())
      hint = DataModule_Selection->MemT_Selection->FieldByName(pictureCodes.value(column->FieldName()))->DisplayText();
  };
  g->OnShowListHintAA = [](TColumn* column, TGridCoord, const QString& value, QString& hint) {
    if (column && pictureCodes.contains(column->FieldName())) hint = value;
  };

  // Starting a single-shot timer that is already running restarts it, so several requests in quick
  // succession end in one run.
  for (QTimer* t : {&Timer_SetFocus, &Timer_PostCCS, &Timer_Post}) t->setSingleShot(true);
  Timer_SetFocus.setInterval(100);
  Timer_PostCCS.setInterval(1);
  Timer_Post.setInterval(1);
  // The line is posted before its group's flag is applied, as their 1 ms timers would.
  DeferRecalculation(&Timer_Post);
  DeferRecalculation(&Timer_PostCCS);
  // The column is selected just when the grid has a data source, which unhook takes away. A timer
  // that fires late then finds nothing to do there.
  connect(&Timer_SetFocus, &QTimer::timeout, this, [this] {
    // An exception must not travel through Qt's event dispatch, so the work of timers, buttons and
    // the spin box runs inside the boundary.
    sys::RunInBoundary([this] {
      if (AA_DBGrid_Regulation->isVisible()) AA_DBGrid_Regulation->setFocus();
      if (AA_DBGrid_Regulation->GetDataSource()) AA_DBGrid_Regulation->SetSelectedIndex(kGroupColumn);
    });
  });
  connect(&Timer_PostCCS, &QTimer::timeout, this, [this] {
    sys::RunInBoundary([this] {
      if (Rules && hooked_) Rules->ApplyCentralFlagToGrouping();
    });
  });
  connect(&Timer_Post, &QTimer::timeout, this, [this] {
    sys::RunInBoundary([this] {
      TDataModule_Selection* m = DataModule_Selection;
      // The line may have been posted in the meantime, by Save for example; Post is for a table
      // that is still in an edit state.
      if (hooked_ && m && IsEditMode(m->MemT_Selection->State())) m->MemT_Selection->Post();
    });
  });

  // The work is copied into the button's handler, so the lambdas passed below need not outlive the
  // constructor.
  const auto click = [this](TAA_ButtonEx* button, std::function<void()> work) {
    button->OnClick = [work](QObject*) { sys::RunInBoundary(work); };
  };
  // The numbers are shared by ChangeClick and DeleteClick: 1 central control, 2 gateway, 3
  // optional central control, 4 timer, 5 screen. Both methods send numbers past 4 to the screen.
  click(AA_ButtonEx_Change_CCS, [this] { ChangeClick(1); });
  click(AA_ButtonEx_Change_CCS_Gateway, [this] { ChangeClick(2); });
  click(AA_ButtonEx_Change_GavitSMS, [this] { ChangeClick(3); });
  click(AA_ButtonEx_Change_Timer_CCS, [this] { ChangeClick(4); });
  click(AA_ButtonEx_Change_Screen_CCS, [this] { ChangeClick(5); });
  click(AA_ButtonEx_Delete_CCS, [this] { DeleteClick(1); });
  click(AA_ButtonEx_Delete_CCS_Gateway, [this] { DeleteClick(2); });
  click(AA_ButtonEx_Delete_GavitSMS, [this] { DeleteClick(3); });
  click(AA_ButtonEx_Delete_Timer_On_CCS, [this] { DeleteClick(4); });
  click(AA_ButtonEx_Delete_Screen_CCS, [this] { DeleteClick(5); });
  click(AA_Button_Next_Grouping, [this] { NextGroupingClick(); });
  click(AA_ButtonEx_Legend, [this] { LegendClick(); });
  connect(JvSpinEdit_Nb_Gateway, &QSpinBox::valueChanged, this, [this](int value) {
    sys::RunInBoundary([this, value] {
      // A value counts as the user's when the page is bound to the data and the box is visible.
      // ShowPanel blocks the signal for the values it sets itself.
      if (Rules && hooked_ && JvSpinEdit_Nb_Gateway->isVisible()) {
        Rules->SetGatewayCount(value);
        Rules->UpdateCentralControl();
      }
    });
  });
}

TForm_Selection_Regulation_2::~TForm_Selection_Regulation_2() {
  // An exception leaving a destructor would end the program, so a failure while unhooking is
  // swallowed.
  try {
    unhook();
  } catch (...) {
    // the selection module went first
  }
  // The popup may already have been destroyed; the pointer is null then, and deleting null does
  // nothing.
  delete Legend.data();
}

void TForm_Selection_Regulation_2::FormCreate() {
  TForm_Main::FormCreate();
  SkinStyle = 6;
  SkinVariant = 9;
  // The five change buttons share one skin and the five delete buttons another, so the two kinds
  // are told apart by their icon.
  for (TAA_ButtonEx* b : {AA_ButtonEx_Change_CCS, AA_ButtonEx_Change_CCS_Gateway, AA_ButtonEx_Change_GavitSMS,
                          AA_ButtonEx_Change_Timer_CCS, AA_ButtonEx_Change_Screen_CCS})
    skinIconButton(b, 19);
  for (TAA_ButtonEx* b : {AA_ButtonEx_Delete_CCS, AA_ButtonEx_Delete_CCS_Gateway, AA_ButtonEx_Delete_GavitSMS,
                          AA_ButtonEx_Delete_Timer_On_CCS, AA_ButtonEx_Delete_Screen_CCS})
    skinIconButton(b, 1);
  SkinButton(AA_ButtonEx_Detail, 34);
  skinIconButton(AA_ButtonEx_Legend, 11);
  SkinButton(AA_Button_Next_Grouping, 31);
  // Its caption stands beside its arrow, whatever its length in the language in use.
  CaptionBesideIcon(AA_Button_Next_Grouping);
  SetGridTitleFont(AA_DBGrid_Regulation, S("Arial Narrow"));
  for (const auto& c : AA_DBGrid_Regulation->Columns()) c->Title().SetFontColor(Qt::white);
  // When the selection runs alone the section buttons are switched off.
  SectionButtonsEnabled = !standAlone();
  // Level with the top of the spin box, which also stands at 184.
  Label_Nb_Gateway_R->move(Label_Nb_Gateway_R->x(), 184);
}

// The panel's buttons show only the square icon at the left of their skin's pictures: the upper
// panel has no room for the skin's wide captioned buttons.
void TForm_Selection_Regulation_2::skinIconButton(TAA_ButtonEx* button, int skin) {
  // Gives the button a picture for each state, cut from the skin's set. Picture names are made of
  // the state and the set's name, as in ImageIdle_ followed by the set.
  const QString set = SkinSetName(skin);
  const auto icon = [this, &set](const char* state) -> const QPixmap* {
    const QPixmap* picture = FormResource()->Picture(QString::fromLatin1(state) + u'_' + set);
    // A missing or empty picture is passed on as it is, so nothing is copied for that state.
    if (!picture || picture->isNull()) return picture;
    // The shorter side gives the square: a picture of 130 by 34 is cut to its left 34 by 34.
    const int side = std::min(picture->width(), picture->height());
    // The button receives a pointer to the copy held in icons_. The container must therefore keep
    // its elements in place when it grows, and entries may not be removed while a button uses
    // them.
    icons_.push_back(picture->copy(0, 0, side, side));
    return &icons_.back();
  };
  button->SetPictureIdle(icon("ImageIdle"));
  button->SetPictureDown(icon("ImageDown"));
  button->SetPictureDownOver(icon("ImageDown"));
  button->SetPictureDisabled(icon("ImageDsbld"));
  button->SetPictureFocus(icon("ImageFocus"));
  button->SetPictureOver(icon("ImageOver"));
  // Comes after the pictures are set, since the button takes its size from the current one.
  fitToPicture(button);
}

void TForm_Selection_Regulation_2::FormResize() {
  // The places below are worked out from the frame's NEXT and PREVIOUS buttons, so without the
  // frame there is nothing to align to.
  if (!Form_Draw) return;
  selui::PlaceInTechnologyFrame(Label_TCS, Image_Logo);
  // The sizes must be settled first: the moves below centre and align by the buttons' width and
  // height.
  for (TAA_ButtonEx* b : {AA_Button_Next_Grouping, AA_ButtonEx_Detail}) fitToPicture(b);
  const QRect next = Form_Draw->AA_Button_Next->geometry();
  AA_ButtonEx_Detail->move(next.right() + 20, next.center().y() - AA_ButtonEx_Detail->height() / 2);
  AA_ButtonEx_Legend->move(AA_ButtonEx_Detail->geometry().right() + 8, next.center().y() - AA_ButtonEx_Legend->height() / 2);
  // Puts its right edge against the left edge of PREVIOUS, however wide its picture is.
  AA_Button_Next_Grouping->move(Form_Draw->AA_Button_Previous->x() - AA_Button_Next_Grouping->width(),
                                Form_Draw->AA_Button_Next->y());
  TAA_DBGrid* g = AA_DBGrid_Regulation;
  // The grid fills what the frame leaves, but never less than 200 by 60. With its corner at (215,
  // 236), a frame 1024 wide gives 1024 - 215 - 42 = 767, and a NEXT button at 660 gives a height
  // of 660 - 236 - 63 = 361.
  g->resize(std::max(200, Form_Draw->width() - g->x() - 42), std::max(60, Form_Draw->AA_Button_Next->y() - g->y() - 63));
}

// The order matters: loading creates the rules and reads the revision's own devices, the
// parameters then fill what the revision leaves open, and the refresh uses the defaults and clears
// them.
void TForm_Selection_Regulation_2::EnterForward() {
  TForm_Main::EnterForward();
  LoadControlsPage();
  ApplyEntryParameters();
  RefreshControlsPanel();
}

// Coming back applies no defaults, so the controls already chosen on the lines are kept.
void TForm_Selection_Regulation_2::EnterBackward() {
  TForm_Main::EnterBackward();
  LoadControlsPage();
  RefreshControlsPanel();
}

// Binds the page to the selection module for one visit. Everything hooked here is released by
// unhook, which Leave and the destructor call.
void TForm_Selection_Regulation_2::LoadControlsPage() {
  TDataModule_Selection* m = DataModule_Selection;
  if (!m) throw EDatabaseError(S("The selection data are not loaded"));
  PreviousPage = EnsureStepPage(Form_Selection_Outdoor_Unit);
  // The mode is taken from parameter 0 and the parameter is then set to 0, so a later entry with
  // the same parameters does not apply them a second time.
  if (!IsParamEmpty(0) && !IsParamZero(0)) {
    Mode = GetParam0().toInt();
    SetParam0(0);
  }
  // The rules object is kept between visits. That is why its page fields are set or cleared one by
  // one below: a value from an earlier grouping would otherwise return.
  if (!Rules) Rules = std::make_unique<TControlRules>(m);
  TControlRules& r = *Rules;
  r.Revision = revisionRow();
  r.PageCentralControl = revisionTextInFormSelectionRegulation2("RE_CS_CODE");
  r.PageGateway = revisionTextInFormSelectionRegulation2("RE_CCS_GATEWAY");
  r.PageOptionalCentralControl = revisionTextInFormSelectionRegulation2("RE_GAVIT_SMS");
  r.DefaultController.clear();
  r.PageTimer.clear();
  r.DefaultSensor.clear();
  r.DefaultKit.clear();
  r.PageScreen.clear();
  MessageManager()->AttachButton(T("_Caption_Control_Detail", "RCS Control detail"), AA_ButtonEx_Detail);

  m->OpenRevisionSelection();
  // An unopened selection counts as mode 0.
  r.SelectionMode = m->IBQ_Selection->Active() ? m->IBQ_Selection->FieldByName("SE_MODE")->AsInteger() : 0;
  m->FilterByCurrentGroup();
  m->UpdateProjectCaption(TCaptionPage::Other);
  m->OpenLookups();

  // The rules name three columns by short titles, which are translated to field names here; other
  // names are taken as field names already. When the column does not exist or the grid is hidden,
  // the text goes out as an ordinary message, so it is not lost.
  r.Notices.ColumnBalloon = [this](const QString& column, const QString& text, TCoreServices::TMessageKind kind) {
    TColumn* c = ColumnByFieldName(AA_DBGrid_Regulation, column == QLatin1String("RCS")        ? S("lkup_Picture_RCS")
                                                         : column == QLatin1String("TIMER")    ? S("lkup_Picture_Timer")
                                                         : column == QLatin1String("USE CCS") ? S("IS_SS_CODE")
                                                                                               : column);
    if (c && AA_DBGrid_Regulation->isVisible())
      AA_DBGrid_Regulation->ShowTitleBalloon(Form_Draw, text, c->Index(), kind == TCoreServices::mkInformation ? 1 : 2);
    else
      CoreServices().ShowMessage(text, kind);
  };
  r.Notices.PanelBalloon = [this](TControlNotices::TAnchor anchor, const QString& text, TCoreServices::TMessageKind kind) {
    MessageManager()->ShowMessage(text, false, true, panelAnchor(anchor), kind == TCoreServices::mkInformation ? 1 : 2,
                                  anchor == TControlNotices::GatewayPicture || anchor == TControlNotices::ChangeGatewayButton ? 2 : 1);
  };
  // These two just start timers, so the work runs from the event loop once the current call has
  // ended, not in the middle of it.
  r.Notices.PostLineSoon = [this] { Timer_Post.start(); };
  r.Notices.ApplyCentralFlagSoon = [this] { Timer_PostCCS.start(); };
  r.Notices.PanelChanged = [this] { ShowPanel(); };

  TMemTable* lines = m->MemT_Selection;
  // The page's AfterPost and AfterScroll are assigned after this call, so they are the handlers in
  // force whatever the rules installed.
  r.InstallHooks();
  lines->AfterPost = [this](TDataSet* ds) { StoreLineControls(ds); };
  lines->AfterScroll = [](TDataSet*) {};
  // Set once the handlers are in place. The timers and the spin box test it before they touch the
  // data.
  hooked_ = true;

  TIndexDefs& indexes = lines->IndexDefs();
  // The definition stays with the module's table after the page is left, so it is added when
  // missing and not at each entry.
  if (indexes.IndexOf(S(kLineIndex)) < 0) indexes.Add(S(kLineIndex), S(kLineIndexFields));
  if (lines->Active()) lines->SetIndexName(S(kLineIndex));
  AA_DBGrid_Regulation->SetDataSource(m->DS_MemT_Selection);
  if (lines->Active()) {
    // Starts the user at the first line in the order of the index just chosen.
    lines->First();
    lines->Refresh();
  }
  // The logo text follows the first line's FI_TCS, or 0 when there are no lines. If no name comes
  // back, the label keeps its former text.
  const int bit = lines->Active() && !lines->IsEmpty() ? lines->FieldByName("FI_TCS")->AsInteger() : 0;
  const QString name = selui::ProductLineName(selui::LogoBitOf(bit));
  if (!name.isEmpty()) Image_Logo->setText(name);
}

// Reads the choices of the default-controls page from parameters 1 to 6, when parameter 0 was 1. A
// code is accepted if the reference table holds it; an unknown or missing one leaves its field
// untouched.
void TForm_Selection_Regulation_2::ApplyEntryParameters() {
  if (Mode != 1 || !Rules) return;
  TDataModule_Reference* ref = DataModule_Reference;
  if (!ref) return;
  TControlRules& r = *Rules;
  // An unset parameter becomes an empty text, which inTable refuses.
  const auto param = [this](int i) { return IsParamEmpty(i) ? QString() : GetParam(i).toString(); };
  const QString controller = param(1);
  if (inTable(ref->kbmMemTable_RCS, "RC_CODE", controller)) r.DefaultController = controller;
  TMemTable* stations = ref->kbmMemTable_Central_Station_System;
  const QString central = param(2);
  // The revision's own central control wins over the handed one; the gateway below follows the
  // same rule.
  if (r.PageCentralControl.isEmpty() && inTable(stations, "SS_CODE", central)) {
    r.PageCentralControl = central;
    // The two abilities are set together with the code, because ApplyControlDefaults runs before
    // RefreshControlsPanel asks for the first UpdateCentralControl of this entry.
    r.CentralCanUseTimer =
        stations->Lookup(S("SS_CODE"), central, S("SS_CAN_USE_A_TIMER")).toInt() == 1;
    r.CentralCanUseScreen =
        stations->Lookup(S("SS_CODE"), central, S("SS_CAN_USE_A_SCREEN")).toInt() == 1;
  }
  const QString gateway = param(3);
  if (r.PageGateway.isEmpty() && inTable(stations, "SS_CODE", gateway)) r.PageGateway = gateway;
  const QString timer = param(4);
  if (inTable(ref->kbmMemTable_Timer, "TI_CODE", timer)) r.PageTimer = timer;
  const QString sensor = param(5);
  if (inTable(ref->kbmMemTable_Remote_Sensor, "RS_CODE", sensor)) r.DefaultSensor = sensor;
  const QString kit = param(6);
  if (inTable(ref->kbmMemTable_Dravolenti_Kit, "DK_CODE", kit)) r.DefaultKit = kit;
  // Parameter 4 is tried against the screens as well as the timers, so a code found in the screen
  // table goes to PageScreen.
  if (inTable(ref->kbmMemTable_Screen, "SC_CODE", timer)) r.PageScreen = timer;
  // Comes last, when the fields it works from have been filled.
  r.ApplyControlDefaults();
}

void TForm_Selection_Regulation_2::RefreshControlsPanel() {
  if (Rules) {
    // Runs while the timer and screen fields still hold their values. They are cleared right
    // after, together with the defaults, so that they serve one entry and are not applied again.
    Rules->UpdateCentralControl();
    Rules->DefaultController.clear();
    Rules->PageTimer.clear();
    Rules->DefaultSensor.clear();
    Rules->DefaultKit.clear();
    Rules->PageScreen.clear();
  }
  // Draws the panel from what the rules hold now, whether or not they reported a change.
  ShowPanel();
  Timer_SetFocus.start();
}

// Copies the rules' panel data into the controls and changes no selection data. Texts are set even
// for hidden controls, so what appears later is already current.
void TForm_Selection_Regulation_2::ShowPanel() {
  if (!Rules) return;
  const TCentralPanel& p = Rules->Panel;
  const auto show = [](QWidget* w, bool visible) { SetControlTag(w, visible ? 0 : 2); };
  // A device's picture from the catalogue, fitted into its box; hidden when it has none.
  const auto picture = [&show](TImage* image, const QByteArray& data, bool visible) {
    // Data that cannot be read as an image gives a null image, which is treated like a device
    // without a picture.
    const QImage read = visible && !data.isEmpty() ? QImage::fromData(data) : QImage();
    image->Picture = read.isNull() ? QPixmap()
                                   : QPixmap::fromImage(read.scaled(image->size(), Qt::KeepAspectRatio,
                                                                    Qt::SmoothTransformation));
    image->update();
    // Visibility follows the resulting picture and not the wish to show it: a known device without
    // a picture shows its reference alone.
    show(image, !image->Picture.isNull());
  };
  picture(Image_CCS, p.CentralPicture, p.CentralKnown);
  picture(Image_CCS_Gateway, p.GatewayPicture, p.GatewayKnown);
  picture(Image_GavitSMS, p.OptionalPicture, p.OptionalKnown);
  picture(Image_CCS_Timer, p.TimerPicture, p.ShowTimerAndScreen && p.ShowTimer);
  picture(Image_CCS_Screen, p.ScreenPicture, p.ShowTimerAndScreen && p.ShowScreen);
  show(Label_CCS_Code, p.CentralKnown);
  show(Label_No_CCS, !p.CentralKnown);
  // The code stands in when the catalogue gives no reference, so a known device is never shown
  // blank; the other device labels do the same.
  Label_CCS_Code->setText(p.CentralReference.isEmpty() ? p.CentralCode : p.CentralReference);
  show(AA_ButtonEx_Delete_CCS, p.CanDeleteCentral);
  show(Label_CCS_Gateway_Code, p.GatewayKnown);
  show(Label_No_CCS_Gateway, !p.GatewayKnown);
  Label_CCS_Gateway_Code->setText(p.GatewayReference.isEmpty() ? p.GatewayCode : p.GatewayReference);
  show(AA_ButtonEx_Delete_CCS_Gateway, p.CanDeleteGateway);
  show(Label_Nb_Gateway, p.ShowGatewaySpin);
  show(JvSpinEdit_Nb_Gateway, p.ShowGatewaySpin);
  if (p.ShowGatewaySpin) {
    // Without the blocker, setting the range or value would fire valueChanged, which sets the
    // gateway count and recomputes the panel, and so leads back into this method.
    const QSignalBlocker quiet(JvSpinEdit_Nb_Gateway);
    // The range goes before the value, because a spin box forces its value into the range: with
    // the initial maximum of 0, a value of 3 would become 0.
    JvSpinEdit_Nb_Gateway->setRange(0, p.GatewaySpinMax);
    JvSpinEdit_Nb_Gateway->setValue(p.GatewaySpinValue);
  }
  show(Label_Nb_Gateway_R, p.ShowGatewayCount);
  Label_Nb_Gateway_R->setText(T("_Lib_Nb_CCS_Gateway", "NB CCS GATEWAY") + S(" : ") +
                              QString::number(p.Counts.GatewayCount));
  show(Label_GAVITSMS_Ref, p.OptionalKnown);
  show(Label_No_GavitSMS, !p.OptionalKnown);
  Label_GAVITSMS_Ref->setText(p.OptionalReference.isEmpty() ? p.OptionalCode : p.OptionalReference);
  show(AA_ButtonEx_Delete_GavitSMS, p.OptionalKnown);
  show(Label_CCS_Timer, p.ShowTimerAndScreen);
  SetHiddenTitleBand(2, !p.ShowTimerAndScreen);  // the timer and screen panel's band
  show(Label_CCS_TI_REF, p.ShowTimerAndScreen && p.ShowTimer);
  Label_CCS_TI_REF->setText(p.TimerReference.isEmpty() ? p.TimerCode : p.TimerReference);
  show(AA_ButtonEx_Delete_Timer_On_CCS, p.ShowTimerAndScreen && p.ShowTimer);
  show(AA_ButtonEx_Change_Timer_CCS, p.ShowTimerAndScreen && p.ShowTimerChange);
  show(Label_No_Timer, p.ShowTimerAndScreen && p.ShowNoTimer);
  show(Label_CCS_SC_REF, p.ShowTimerAndScreen && p.ShowScreen);
  Label_CCS_SC_REF->setText(p.ScreenReference.isEmpty() ? p.ScreenCode : p.ScreenReference);
  show(AA_ButtonEx_Delete_Screen_CCS, p.ShowTimerAndScreen && p.ShowScreen);
  show(AA_ButtonEx_Change_Screen_CCS, p.ShowTimerAndScreen && p.ShowScreenChange);
  show(Label_No_Screen, p.ShowTimerAndScreen && p.ShowNoScreen);
  const TCentralCounts& c = p.Counts;
  for (QLabel* l : {Label_Nb_IU, Label_Nb_IU_R, Label_Nb_OU, Label_Nb_OU_R, Label_Nb_RCS_Gr, Label_Nb_RCS_Gr_R,
                    Label_Nb_CSS, Label_Nb_CSS_R})
    show(l, p.ShowCounts);
  // The board count has its own switch and may be hidden while the other counts are shown.
  show(Label_NB_PCB, p.ShowBoards);
  show(Label_NB_PCB_R, p.ShowBoards);
  Label_Nb_IU_R->setText(QString::number(c.Units));
  Label_Nb_OU_R->setText(QString::number(c.Addresses));
  Label_Nb_RCS_Gr_R->setText(QString::number(c.Groups));
  Label_Nb_CSS_R->setText(QString::number(c.CentralCount));
  Label_NB_PCB_R->setText(QString::number(c.Boards));
  // The column is designed as editable; each refresh decides again whether the user may change it.
  if (TColumn* flag = ColumnByFieldName(AA_DBGrid_Regulation, S("IS_SS_CODE"))) flag->SetReadOnly(p.UseCentralReadOnly);
}

// Finds the control a balloon should point at. A hidden control has no use as an anchor, so the
// picture is tried first, then the reference, then the note that takes their place when no device
// is known.
QWidget* TForm_Selection_Regulation_2::panelAnchor(int anchor) const {
  switch (anchor) {
    case TControlNotices::CentralControlPicture:
      // The cast gives the branches a common type; TImage and QLabel pointers have none by
      // themselves.
      return Image_CCS->isVisible() ? static_cast<QWidget*>(Image_CCS)
             : Label_CCS_Code->isVisible() ? Label_CCS_Code : Label_No_CCS;
    case TControlNotices::GatewayPicture:
      return Image_CCS_Gateway->isVisible() ? static_cast<QWidget*>(Image_CCS_Gateway)
             : Label_CCS_Gateway_Code->isVisible() ? Label_CCS_Gateway_Code : Label_No_CCS_Gateway;
    case TControlNotices::ChangeCentralButton: return AA_ButtonEx_Change_CCS;
    case TControlNotices::ChangeGatewayButton: return AA_ButtonEx_Change_CCS_Gateway;
    default: return AA_DBGrid_Regulation;
  }
}

void TForm_Selection_Regulation_2::dropDown(TColumn* column) {
  TDataModule_Selection* m = DataModule_Selection;
  if (!m || !column) return;
  // Cleared before the column is examined, so values left from another line or column cannot
  // narrow this list.
  m->ClearLookupFilters();
  TIBQuery* list = listOfColumn(m, column->FieldName());
  if (!list) return;
  if (column->FieldName() == QLatin1String("lkup_Picture_RCS")) {
    // Only the controller list depends on the line's unit type and technology. The values must be
    // set before the list is opened or read again below, as its filter works from them.
    m->FilterIUType = m->MemT_Selection->FieldByName("IS_IU_TYPE")->AsString();
    m->FilterTechnology = m->MemT_Selection->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString();
  }
  if (!list->Active()) list->Open();
  // A list that is already filtered is read again so that its rows are judged by the new values;
  // otherwise switching the filter on has the same effect.
  if (list->Filtered())
    list->Resync();
  else
    list->SetFiltered(true);
}

// Runs after a line of the memory table is posted and carries its control columns to the stored
// line. Other columns of the stored line are left alone.
void TForm_Selection_Regulation_2::StoreLineControls(TDataSet* lines) {
  TDataModule_Selection* m = DataModule_Selection;
  if (!m || !Rules) return;
  // While the rules reload the lines, the values come from storage, so just the drawing is brought
  // up to date and nothing is written back.
  if (Rules->Reloading) {
    m->UpdateDrawingItemsOfLine(0);
    return;
  }
  if (m->Loading) return;
  TIBQuery* rooms = m->IBQ_Room;
  TIBQuery* stored = m->IBQ_IU_Selection;
  // The room is made current before the line is looked for among the stored ones. If either is not
  // found, the method ends without writing.
  if (!rooms->Active() || !rooms->Locate(S("RO_ID"), lines->FieldByName("RO_ID")->Value())) return;
  if (!stored->Active() || !stored->Locate(S("IS_ID"), lines->FieldByName("IS_ID")->Value())) return;
  stored->Edit();
  for (const char* column : kControlColumns) stored->FieldByName(column)->SetValue(lines->FieldByName(column)->Value());
  stored->Post();
  m->UpdateDrawingItemsOfLine(0);
  // Done last, once the stored line holds the new values, since a changed line can alter what the
  // panel shows.
  Rules->UpdateCentralControl();
}

// Returns 0 when the grouping is in order, 1 for a line with neither a group nor central control,
// 2 for a second group where one is allowed, and 3 for a heat-exchanger unit without a group. The
// first line that fails decides, so a grouping with several errors reports one at a time.
int TForm_Selection_Regulation_2::CheckGroupingControls() {
  TDataModule_Selection* m = DataModule_Selection;
  if (!m) return 0;
  TMemTable* calc = m->kbmMemTable_Calc_Selection;
  TMemTable* lines = m->MemT_Selection;
  TIBQuery* groups = m->IBQ_Groups;
  // Without a grouping there is nothing of a grouping to check.
  if (!calc->Active() || !groups->Active() || groups->IsEmpty()) return 0;
  // The grouping checked is the one whose lines the page shows: when NEXT GROUPING has found the
  // next grouping to finish, the groupings already stand on it while this page is left. A line
  // not yet in a grouping names none.
  QVariant groupingId = groups->FieldByName("GR_ID")->Value();
  if (lines->Active() && !lines->IsEmpty() && !lines->FieldByName("GR_ID")->IsNull())
    groupingId = lines->FieldByName("GR_ID")->Value();
  // Taken from the current line and applied to the whole grouping.
  const bool oneGroupOnly = lines->Active() && !lines->IsEmpty() && lines->FieldByName("FI_TCS")->AsInteger() == 16;
  // Puts the table back on its row at each way out of the loop, the early returns included.
  const TBookmarkKeeper position(calc);
  QVariant firstGroup;
  for (calc->First(); !calc->Eof(); calc->Next()) {
    // The table may hold lines of other groupings; they are passed over.
    if (calc->FieldByName("GR_ID")->Value() != groupingId) continue;
    TField* group = calc->FieldByName("IS_RCS_GROUP");
    // Null and -1 both mean "no group"; 0 counts as a group.
    const bool hasGroup = !group->IsNull() && group->AsInteger() != -1;
    // A line without a group passes if IS_SS_CODE is 1. With any other value it ends the check
    // with 1.
    if (!hasGroup && calc->FieldByName("IS_SS_CODE")->AsInteger() != 1) return 1;
    if (oneGroupOnly && hasGroup) {
      // The first group met is the measure for the rest: groups 1, 1, 2 pass twice and return 2 at
      // the third line.
      if (!firstGroup.isValid())
        firstGroup = group->AsInteger();
      else if (firstGroup.toInt() != group->AsInteger())
        return 2;
    }
    // Lines reaching this test without a group are under central control, as the others have
    // already returned 1. For a heat-exchanger unit that is not enough.
    if (!hasGroup && DataModule_Reference && DataModule_Reference->IsHeatExchangerUnit(calc->FieldByName("IS_IU_CODE")->AsString()))
      return 3;
  }
  return 0;
}

void TForm_Selection_Regulation_2::ShowControlsError(int error) {
  // Kept for an unknown number too, although such a number shows no message.
  LastControlsError = error;
  QString text;
  switch (error) {
    case 1:
      text = T("_MsgErr_EmptyLine_Regulation",
               "There is at least one indoor unit with no control system.\nAdd it into a RCS group, or Check the Use "
               "CCS column.");
      break;
    case 2: text = T("_MsgErr_Solvane_OneRCSGroup", "You can not use more then one RCS group."); break;
    case 3: text = T("_MsgErr_VOR_Must_Use_RCS", "VOR must use in a RCS Group"); break;
    default: return;
  }
  // The page stays: the user must learn why at once, not from a passing balloon.
  ShowLoggedMessage(text, mtError);
}

bool TForm_Selection_Regulation_2::Save(bool forward) {
  if (!TForm_Main::Save(forward)) return false;
  TDataModule_Selection* m = DataModule_Selection;
  if (!m) return true;
  // A line still being edited is posted first, so that AfterPost copies it to the stored line
  // before the commit below.
  if (m->MemT_Selection->Active() && IsEditMode(m->MemT_Selection->State())) m->MemT_Selection->Post();
  if (const int error = CheckGroupingControls()) {
    ShowControlsError(error);
    // Returning false refuses the save, and nothing is committed.
    return false;
  }
  LastControlsError = 0;
  // CommitRetaining makes the changes permanent and keeps the transaction's context, so the open
  // queries stay usable. The revision is committed after it because its query may belong to
  // another transaction.
  if (TIBTransaction* t = m->IBQ_IU_Selection->Transaction(); t && t->InTransaction()) t->CommitRetaining();
  if (TIBQuery* revision = DataModule_Project ? DataModule_Project->IBQuery_Revision : nullptr)
    if (TIBTransaction* t = revision->Transaction(); t && t->InTransaction()) t->CommitRetaining();
  return true;
}

// Can be called twice, as when the page is left and later destroyed: the flag makes the second
// call do nothing.
void TForm_Selection_Regulation_2::unhook() {
  if (!hooked_) return;
  hooked_ = false;
  // A timer already started would otherwise fire after the page has let go of the tables.
  Timer_Post.stop();
  Timer_PostCCS.stop();
  AA_DBGrid_Regulation->SetDataSource(nullptr);
  // Without the module there is nothing left to put back.
  TDataModule_Selection* m = DataModule_Selection;
  if (!m) return;
  m->MemT_Selection->AfterPost = nullptr;
  m->MemT_Selection->AfterScroll = nullptr;
  // Follows the two assignments above, so a handler that RemoveHooks may put back is not wiped by
  // them.
  if (Rules) Rules->RemoveHooks();
}

bool TForm_Selection_Regulation_2::Leave(bool forward) {
  // When the base class refuses, the page stays open with its hooks still working.
  if (!TForm_Main::Leave(forward)) return false;
  // The next entry starts without a mode unless its parameters bring one, so old defaults are not
  // applied.
  Mode = 0;
  Timer_SetFocus.stop();
  unhook();
  if (Legend) TForm_Ancestor_Popup::TogglePopup(this, Legend, false);
  return true;
}

// True means that the caller may go on to the next step. False means that the page stays because
// of an error, or that the frame has already been sent to the correction factors for an unfinished
// grouping.
bool TForm_Selection_Regulation_2::FinishGroupingControls(bool fromNextGroupingButton) {
  if (const int error = CheckGroupingControls()) {
    ShowControlsError(error);
    return false;
  }
  LastControlsError = 0;
  TDataModule_Selection* m = DataModule_Selection;
  if (m && m->FindUnfinishedGroup()) {
    // The button's wish is clear, so it goes to the next grouping without asking; NEXT asks first,
    // because the user may want to leave the selection unfinished.
    if (fromNextGroupingButton) {
      if (Form_Draw) Form_Draw->ShowPage(EnsureStepPage(Form_Selection_Correction_Factors), this, true);
      return false;
    }
    const int answer = ShowMessageDialog(T("_MsgConf_ContinueSelection",
                                           "The selection is not finished. Do you want to finish it before proceed "
                                           "to piping drawings ?"),
                                         mtConfirmation, mbYesNo);
    if (answer == mrYes) {
      if (Form_Draw) Form_Draw->ShowPage(EnsureStepPage(Form_Selection_Correction_Factors), this, true);
      return false;
    }
    // Answering No goes on to the next step with groupings still unfinished.
    return true;
  }
  if (fromNextGroupingButton)
    ShowMessageDialog(T("_MsgInfo_SelectionDone", "The selection is finished. Click on \"Next\" to continue."),
                      mtInformation, mbOK);
  return true;
}

void TForm_Selection_Regulation_2::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  // On false the message or the change of page has already happened, so nothing more is done here.
  if (!FinishGroupingControls(false) || !Form_Draw) return;
  if (TForm_Main* next = selui::StepPage(standAlone() ? kProductDescriptionStep : kPipingDrawingMenuStep))
    Form_Draw->ShowPage(next, this, true);
}

void TForm_Selection_Regulation_2::NextGroupingClick() {
  // A focused control that cannot be left stops the click before the check runs.
  if (Form_Draw && !Form_Draw->CanLeaveFocusedControl()) return;
  // The result is not used: the method itself changes the page or tells the user that the
  // selection is finished.
  FinishGroupingControls(true);
}

void TForm_Selection_Regulation_2::LegendClick() { TForm_Ancestor_Popup::TogglePopup(this, Legend, false); }

void TForm_Selection_Regulation_2::ChangeClick(int kind) {
  if (!Rules || !Form_Draw) return;
  // Gives the focus back to the grid on each way out below, also when the dialog is cancelled.
  const auto refocus = qScopeGuard([this] { Timer_SetFocus.start(); });
  TDataModule_Selection* m = DataModule_Selection;
  // The first three kinds share one dialog, and the parameter tells it which device to offer. The
  // timer and screen dialogs are forms of their own and receive 0.
  TForm_Infos infos(TForm_Params{kind <= 3 ? kind : 0});
  int result = 0;
  if (kind <= 3)
    result = Form_Draw->ShowModalForm(Form_Selection_Select_CSS, this, &infos);
  else if (kind == 4)
    result = Form_Draw->ShowModalForm(Form_Selection_Select_Timer_CSS, this, &infos);
  else
    result = Form_Draw->ShowModalForm(Form_Selection_Select_Screen_CSS, this, &infos);
  // Any result but 1 leaves the devices as they were.
  if (result != 1) return;
  const TWaitScope wait;
  TControlRules& r = *Rules;
  // The choice is the row on which the dialog left its list. A closed or empty list gives an empty
  // code, which clears the device.
  const auto code = [](TIBQuery* list, const char* field) {
    return list && list->Active() && !list->IsEmpty() ? list->FieldByName(field)->AsString() : QString();
  };
  switch (kind) {
    case 1:
      MessageManager()->ClearToolTips(1);
      r.PageCentralControl = code(TForm_Selection_Select_CSS::ListOfKind(1), "SS_CODE");
      break;
    case 2: r.PageGateway = code(TForm_Selection_Select_CSS::ListOfKind(2), "SS_CODE"); break;
    case 3:
      MessageManager()->ClearToolTips(2);
      r.PageOptionalCentralControl = code(TForm_Selection_Select_CSS::ListOfKind(3), "SS_CODE");
      break;
    case 4: r.PageTimer = code(m->IBQ_lkup_Timer, "TI_CODE"); break;
    default: r.PageScreen = code(m->IBQ_lkup_Screen, "SC_CODE"); break;
  }
  // The new code has no effect on the panel until the rules work through it here.
  r.UpdateCentralControl();
}

void TForm_Selection_Regulation_2::DeleteClick(int kind) {
  if (!Rules) return;
  const auto refocus = qScopeGuard([this] { Timer_SetFocus.start(); });
  const TWaitScope wait;
  TControlRules& r = *Rules;
  switch (kind) {
    case 1: r.PageCentralControl.clear(); break;
    case 2: r.PageGateway.clear(); break;
    case 3: r.PageOptionalCentralControl.clear(); break;
    // The timer and screen fields are emptied as routine at each entry, so an empty text cannot
    // stand for a deletion; the text NULL marks it instead.
    case 4: r.PageTimer = S("NULL"); break;
    default: r.PageScreen = S("NULL"); break;
  }
  r.UpdateCentralControl();
}

// ---------------------------------------------------------------------------------------------

TForm_Selection_Regulation_2_Legend::TForm_Selection_Regulation_2_Legend(QWidget* owner)
    : TForm_Ancestor_Popup(owner) {
  setObjectName(S("Form_Selection_Regulation_2_Legend"));
  SetCaption(T("_Caption_Abbreviations", "Abbreviations"));
  SetIcon(S("ImageIdle_Legend"));
  resize(300, 150);
  Label_Lines = NewLabel(this, S("Label_Lines"), QRect(16, 50, 270, 90));
  Label_Lines->setText(QStringList{T("_Legend_RCS", "RCS = Remote control system"),
                                   T("_Legend_RCS_GR", "RCS GR. = Remote control system group"),
                                   T("_Legend_CCS", "CCS = Central control system"),
                                   T("_Legend_IR", "IR = Infrared receiver")}
                           .join(u'\n'));
  // Each line whole on its own line: a language whose lines are longer widens the popup.
  const int gained = std::max(0, Label_Lines->sizeHint().width() - Label_Lines->width());
  // The label and the popup grow by the same amount, which keeps the margins: a line needing 310
  // pixels gives 310 - 270 = 40, so the label becomes 310 wide and the popup 340.
  Label_Lines->resize(Label_Lines->width() + gained, Label_Lines->height());
  resize(width() + gained, height());
}

int TForm_Selection_Regulation_2_Legend::InitPopup(QObject*) {
  // Placed before it is shown, so it does not appear elsewhere first and then jump.
  PlacePopup();
  show();
  return 0;
}

void RegisterControlsStepPage() {
  // Further calls return at once, so the pages are registered a single time.
  static bool done = false;
  if (done) return;
  done = true;
  // No step of its own: the outdoor-unit step makes it when it first asks for it.
  RegisterStepPage(Form_Selection_Regulation, TStartupStage::FirstOpen, 60);
  RegisterStepPage(Form_Selection_Regulation_2, TStartupStage::FirstOpen, 70);
  SelectionPageServices().RegulationPage = []() -> TForm_Main* { return EnsureStepPage(Form_Selection_Regulation); };
}

// moc's code for the classes of uForm_Selection_Regulation_2.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Selection_Regulation_2.cpp"
