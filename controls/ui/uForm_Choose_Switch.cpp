/*
 * Dialog that lets the user pick a bank's setting from a list of combinations or set its switches
 * by hand. PrepareDialog finds the bank's line in the data module's switch list, loads the
 * combinations for the unit's model and derives the rule lock, which then governs what the list
 * and the manual bank permit. Manual edits go straight into the line as a pending edit; a pick
 * from the list reaches it only on OK. Saving posts the line, then copies it to the stored choice,
 * while Cancel drops the pending edit. FormCreate has to run before PrepareDialog, since it
 * creates the query.
 */
#include "controls/ui/uForm_Choose_Switch.h"

#include <QLabel>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/DbHdrCtrlGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_StdControls.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uTextOr.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uControlFactory.h"
#include "controls/core/uDataModule_Switch.h"
#include "controls/ui/AA_DipSwitch.h"
#include "platform/data/TDataSource.h"
#include "platform/data/NumberText.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"

// A QPointer turns null by itself when the dialog is destroyed, so it can be tested at any time.
QPointer<TForm_Choose_Switch> Form_Choose_Switch;

namespace {

constexpr int kPanelHeight = 125;
constexpr int kClientHeight = 563;
// The hint ends at 366 + 34 = 400 and the manual bank starts at 404, so this height cuts the
// window just above the bank.
constexpr int kClientHeightWithoutManual = 400;
const QColor kSelected(219, 225, 240);
const QColor kSilver(192, 192, 192);

QFont narrowFont(int pixelSize, bool bold) {
  QFont f(QStringLiteral("Liberation Sans Narrow"));
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

// Null while the data module does not exist; callers test the result before using it.
TMemTable* switchList() { return DataModule_Switch ? DataModule_Switch->kbmMemTable_Switch : nullptr; }


}  // namespace

TForm_Choose_Switch::TForm_Choose_Switch(QWidget* parent) : TForm_Ancestor_Modal(parent) {
  setObjectName(QStringLiteral("Form_Choose_Switch"));
  SetCaption(TextOr("_Caption_Select_Switch", "SELECT A SWITCH"));
  resize(351, kClientHeight);
  setFont(narrowFont(13, false));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  const TTextLook heading = TTextLook().InFamily(QStringLiteral("Liberation Sans Narrow")).Sized(14).Bolded();
  Label_AvailableCombinations = NewLabel(this, QStringLiteral("Label_AvailableCombinations"),
                                         TextOr("_Lib_Available_Combinations", "AVAILABLE COMBINATIONS"),
                                         QRect(12, 40, 327, 20), heading);

  DataSource_Choose_Switch = new TDataSource(this);
  DataSource_Choose_Switch->setObjectName(QStringLiteral("DataSource_Choose_Switch"));
  DataSource_Switch_Manual = new TDataSource(this);
  DataSource_Switch_Manual->setObjectName(QStringLiteral("DataSource_Switch_Manual"));

  DbHdrCtrlGrid_Switch_Auto = new TDbHdrCtrlGrid(this);
  DbHdrCtrlGrid_Switch_Auto->setObjectName(QStringLiteral("DbHdrCtrlGrid_Switch_Auto"));
  DbHdrCtrlGrid_Switch_Auto->setGeometry(12, 62, 327, 270);
  DbHdrCtrlGrid_Switch_Auto->SetPanelHeight(kPanelHeight);
  DbHdrCtrlGrid_Switch_Auto->SetAllowInsert(false);
  DbHdrCtrlGrid_Switch_Auto->SetAllowDelete(false);
  DbHdrCtrlGrid_Switch_Auto->SetDataSource(DataSource_Choose_Switch);
  DbHdrCtrlGrid_Switch_Auto->OnPaintPanel = [](TDbHdrCtrlGrid*, int) {};

  // A read-only edit dressed as a label: no frame, no focus, and a transparent background that
  // lets the panel's colour show through.
  DBText_Description = new TAA_DBEdit;
  DBText_Description->setObjectName(QStringLiteral("DBText_Description"));
  DBText_Description->SetDataField(QStringLiteral("DS_DESCRIPTION"));
  DBText_Description->SetReadOnly(true);
  DBText_Description->setFrame(false);
  DBText_Description->setFocusPolicy(Qt::NoFocus);
  DBText_Description->setFont(narrowFont(13, true));
  DBText_Description->setStyleSheet(QStringLiteral("background: transparent"));
  DBText_Description->setGeometry(6, 4, 290, 20);
  DbHdrCtrlGrid_Switch_Auto->InsertControl(DBText_Description);
  // Never given a position field, so it only displays: the bank passes mouse presses on instead of
  // changing switches.
  AA_DipSwitch_Available = new TAA_DipSwitch;
  AA_DipSwitch_Available->setObjectName(QStringLiteral("AA_DipSwitch_Available"));
  AA_DipSwitch_Available->setGeometry(6, 28, 300, kPanelHeight - 32);
  DbHdrCtrlGrid_Switch_Auto->InsertControl(AA_DipSwitch_Available);

  AA_CheckBox_Manual = new TAA_CheckBox(this);
  AA_CheckBox_Manual->setObjectName(QStringLiteral("AA_CheckBox_Manual"));
  AA_CheckBox_Manual->setGeometry(12, 344, 18, 18);
  Label_ManualSetting = NewLabel(this, QStringLiteral("Label_ManualSetting"), TextOr("_Lib_Manual_Setting", "MANUAL SETTING"),
                                 QRect(34, 343, 200, 20), heading);
  Label_Hint = NewLabel(this, QStringLiteral("Label_Hint"),
                        TextOr("_Lib_Switch_Copy_Hint", "To carry out the adjustment, copy a combination from the list above."),
                        QRect(12, 366, 327, 34), TTextLook().Wrapped());
  AA_DipSwitch_Manual_Setting = new TAA_DipSwitch(this);
  AA_DipSwitch_Manual_Setting->setObjectName(QStringLiteral("AA_DipSwitch_Manual_Setting"));
  AA_DipSwitch_Manual_Setting->setGeometry(18, 404, 315, 80);
  Label_Not_Available = NewLabel(this, QStringLiteral("Label_Not_Available"),
                                 TextOr("_Lib_Setting_Not_Allowed", "THIS SETTING IS NOT ALLOWED"), QRect(12, 486, 327, 20),
                                 TTextLook(heading).Coloured(QColor(255, 0, 0)));
  // Shown and hidden by the manual test alone, whatever showing the dialog does.
  SetTag(Label_Not_Available, 1);
  Label_Not_Available->hide();
}

TForm_Choose_Switch::~TForm_Choose_Switch() {
  // The list belongs to the data module and the combinations to this dialog: the controls let go first.
  DataSource_Switch_Manual->SetDataSet(nullptr);
  // combinations_ is destroyed as a member right after this body, while the data sources, as
  // children, live until the QWidget base is destroyed. Without this they would point to a deleted
  // query in between.
  DataSource_Choose_Switch->SetDataSet(nullptr);
}

void TForm_Choose_Switch::FormCreate() {
  TForm_Ancestor_Modal::FormCreate();
  AA_CheckBox_Manual->setChecked(false);
  // clicked comes from the user only; setChecked does not emit it. Code that sets the box must
  // call the handler itself, as PrepareDialog does.
  connect(AA_CheckBox_Manual, &QCheckBox::clicked, this, [this] { AA_CheckBox_ManualClick(); });
  AA_DipSwitch_Manual_Setting->OnChangeSwitch = [this](QObject*, quint32 position, bool& accept) {
    AA_DipSwitch_Manual_SettingChangeSwitch(position, accept);
  };
  Lock = {};
  combinations_ = std::make_unique<TQ_Reference>();
  combinations_->setObjectName(QStringLiteral("IBQuery_Choose_Switch"));
}

// Positions both the list and the line, and settles whether the manual part is offered. The order
// matters: the lock needs the loaded settings, and the checkbox handler at the end needs the lock
// and the bound manual bank.
void TForm_Choose_Switch::PrepareDialog() {
  TForm_Ancestor_Modal::PrepareDialog();
  // An empty parameter leaves the member at the value it already has.
  if (!IsParamEmpty(0)) LineId = GetParam(0).toInt();
  if (!IsParamEmpty(1)) IndoorUnitCount = GetParam(1).toInt();
  if (!IsParamEmpty(2)) Length = GetParam(2).toDouble();
  if (!IsParamEmpty(3)) Lowest = GetParam(3).toDouble();
  if (!IsParamEmpty(4)) Highest = GetParam(4).toDouble();

  TMemTable* line = switchList();
  // The located line stays the current record for the dialog's whole life: the checkbox handler
  // and save read and write it without locating it again.
  lineFound_ = line && line->Active() && line->Locate(QStringLiteral("DW_ID"), LineId);
  if (!lineFound_) {
    hideManualPart();
    return;
  }
  // The bank's settings for the line's unit model: the indoor unit's when the line has one.
  const QString indoorCode = line->FieldByName("IU_CODE")->AsString().trimmed();
  const bool indoor = !indoorCode.isEmpty();
  TQ_Reference* q = combinations_.get();
  q->Close();
  // The one arg call fills every %1 with the same column name, one of two fixed texts; the values
  // themselves go in as parameters. CONCAC joins switch count, style and position into the text
  // the bank reads, such as "8,0,5" for position 5. The order by DS_NUMBER matters, because the
  // matchers take the first setting that fits.
  q->SQL().SetText(
      QStringLiteral("SELECT DISTINCT ds.DS_POSITION, ds.DS_NUMBER, ds.DS_POLYGON, ds.DS_DESCRIPTION, "
                     "dw.DW_NUMBER_OF_SWITCH, dw.DW_STYLE, "
                     "dw.DW_NUMBER_OF_SWITCH || ',' || dw.DW_STYLE || ',' || ds.DS_POSITION AS CONCAC, ds.DS_VALUE_1 "
                     "FROM DIP_SWITCH_SET ds JOIN DIP_SWITCH dw ON dw.DW_CODE = ds.DW_CODE AND dw.%1 = ds.%1 "
                     "WHERE ds.DW_CODE = :DW_CODE AND ds.%1 = :MODEL ORDER BY ds.DS_NUMBER")
          .arg(indoor ? QStringLiteral("iu_code") : QStringLiteral("ou_code")));
  q->ParamByName(QStringLiteral("DW_CODE")).SetAsString(line->FieldByName("DW_CODE")->AsString());
  q->ParamByName(QStringLiteral("MODEL")).SetAsString(indoor ? indoorCode : line->FieldByName("OU_CODE")->AsString().trimmed());
  q->Open();
  // The catalogue writes its settings' numbers with a point ("22.4 kW"): shown as the user reads them.
  if (TField* description = q->FindField(QStringLiteral("DS_DESCRIPTION")))
    description->OnGetText = [](TField*, QString& text, bool) { text = LocalizeNumberText(text); };
  Settings.clear();
  for (q->First(); !q->Eof(); q->Next()) {
    TSwitchSetting s;
    s.Number = q->FieldByName("DS_NUMBER")->AsInteger();
    s.Position = q->FieldByName("DS_POSITION")->AsInteger();
    s.Polygon = q->FieldByName("DS_POLYGON")->AsString();
    s.Description = q->FieldByName("DS_DESCRIPTION")->AsString();
    // The one value the rules read; the other three keep their zeros.
    s.Values[0] = q->FieldByName(QStringLiteral("DS_VALUE_1"))->AsFloat();
    Settings << s;
  }
  DataSource_Choose_Switch->SetDataSet(q);
  AA_DipSwitch_Available->SetDataField(QStringLiteral("CONCAC"));

  Lock = SwitchRuleLockOf(line->FieldByName("SR_CODE")->AsString().trimmed(), Settings, IndoorUnitCount, Length, Lowest, Highest);

  const bool stored = DataModule_Switch->LocateStored(line->FieldByName("DI_ID")->AsInteger(), line->FieldByName("DW_CODE")->AsString());
  // A stored number of -1 marks a manual setting, as save writes it; 0 here means that nothing is
  // stored.
  const int storedNumber = stored ? DataModule_Switch->IBQuery_Dip_Switch_User->FieldByName("DW_NUMBER")->AsInteger() : 0;
  q->First();
  if (stored) q->Locate(QStringLiteral("DS_NUMBER"), storedNumber);

  // Manual setting is offered only for banks that permit it. The bank then edits the line itself:
  // a drag writes both DS_POSITION and NBSWITCHPOS.
  if (line->FieldByName("DW_MANUAL_SETTING")->AsInteger() == 1) {
    DataSource_Switch_Manual->SetDataSet(line);
    AA_DipSwitch_Manual_Setting->SetDataSource(DataSource_Switch_Manual);
    AA_DipSwitch_Manual_Setting->SetDataField(QStringLiteral("NBSWITCHPOS"));
    AA_DipSwitch_Manual_Setting->SetDataField_Position(QStringLiteral("DS_POSITION"));
    // Manual mode opens when the rule imposes a setting or when the stored choice was manual.
    // Unticking the box under an imposed setting locks the list on that setting.
    AA_CheckBox_Manual->setChecked(Lock.ImposedNumber() >= 0 || (stored && storedNumber == -1));
    AA_CheckBox_ManualClick();
    return;
  }
  if (Lock.ImposedNumber() >= 0) setListState(TListState::Locked);
  else setListState(TListState::Free);
  hideManualPart();
}

void TForm_Choose_Switch::hideManualPart() {
  AA_CheckBox_Manual->setChecked(false);
  for (QWidget* w : {static_cast<QWidget*>(AA_CheckBox_Manual), static_cast<QWidget*>(Label_ManualSetting),
                     static_cast<QWidget*>(Label_Hint), static_cast<QWidget*>(Label_Not_Available),
                     static_cast<QWidget*>(AA_DipSwitch_Manual_Setting)}) {
    SetTag(w, 2);
    w->hide();
  }
  resize(width(), kClientHeightWithoutManual);
  // Lays the form out again for the reduced height.
  FormResize();
}

// Locked disables the list so that the user cannot leave the current combination. Manual keeps it
// enabled but paints rows and selection in the same silver, so no row stands out as the choice.
// The manual bank reacts only in the Manual state.
void TForm_Choose_Switch::setListState(TListState state) {
  const bool manual = state == TListState::Manual;
  DbHdrCtrlGrid_Switch_Auto->setEnabled(state != TListState::Locked);
  DbHdrCtrlGrid_Switch_Auto->SetColor(manual ? kSilver : QColor(Qt::white));
  DbHdrCtrlGrid_Switch_Auto->SetSelectedColor(manual ? kSilver : kSelected);
  AA_DipSwitch_Manual_Setting->setEnabled(manual);
}

void TForm_Choose_Switch::lockOn(int number) {
  // The move comes before the lock, because save takes whatever combination is current.
  if (TQ_Reference* q = combinations_.get(); q->Active()) q->Locate(QStringLiteral("DS_NUMBER"), number);
  setListState(TListState::Locked);
}

void TForm_Choose_Switch::AA_CheckBox_ManualClick() {
  if (AA_CheckBox_Manual->isChecked()) {
    setListState(TListState::Manual);
    TMemTable* line = switchList();
    if (lineFound_ && line) {
      bool accept = true;
      // Puts the line's present position through the same test as a user's edit, so the label and
      // ManualAllowed are right before any switch is touched.
      AA_DipSwitch_Manual_SettingChangeSwitch(quint32(line->FieldByName("DS_POSITION")->AsInteger()), accept);
      if (!accept) {
        // The handler returns early on a refusal without updating either of these. Here the
        // refused position is the one on display, so both are set by hand.
        ManualAllowed = false;
        Label_Not_Available->show();
      }
    }
  } else if (Lock.ValueHolds) {
    lockOn(Lock.ValueCandidate);
  } else if (Lock.PolygonHolds) {
    lockOn(Lock.PolygonNumber);
  } else {
    setListState(TListState::Free);
  }
  // During PrepareDialog the dialog may not be visible yet, in which case the focus is left alone.
  if (DbHdrCtrlGrid_Switch_Auto->isEnabled() && DbHdrCtrlGrid_Switch_Auto->isVisible())
    DbHdrCtrlGrid_Switch_Auto->setFocus();
}

void TForm_Choose_Switch::AA_DipSwitch_Manual_SettingChangeSwitch(quint32 position, bool& accept) {
  const TManualPositionCheck check = CheckManualSwitchPosition(Settings, Lock, qint32(position));
  accept = check.Accept;
  // On a refusal the bank goes back to its stored value, so the earlier verdict and label still
  // describe what is shown and must stay as they are.
  if (!accept) return;
  ManualAllowed = check.Allowed;
  Label_Not_Available->setVisible(!check.Allowed);
}

int TForm_Choose_Switch::currentNumber() const {
  TQ_Reference* q = combinations_.get();
  // The -1 for a closed or empty list cannot pass for a candidate, since the OK handler first
  // requires a candidate of 0 or more.
  return q->Active() && !q->IsEmpty() ? q->FieldByName("DS_NUMBER")->AsInteger() : -1;
}

void TForm_Choose_Switch::AA_Button_OKClick(QObject* sender) {
  const bool manual = AA_CheckBox_Manual->isChecked();
  bool allowed = true;
  if (manual) {
    allowed = ManualAllowed;
  } else if (Lock.ValueCandidate >= 0 && !Lock.ValueHolds && currentNumber() == Lock.ValueCandidate) {
    ShowMessageDialog(Label_Not_Available->text(), mtWarning, mbOK);
    return;
  }
  // A manual position that is not allowed stops here without a message; the red label already
  // tells the user.
  if (!allowed) return;
  save(manual);
  TForm_Ancestor_Modal::AA_Button_OKClick(sender);
}

void TForm_Choose_Switch::save(bool manual) {
  TQ_Reference* q = combinations_.get();
  TMemTable* line = switchList();
  // Without a located line there is nothing to write, and OK goes on to the ancestor's handling
  // with no change made.
  if (!q->Active() || !lineFound_ || !line) return;
  if (!manual && q->IsEmpty()) return;
  // A drag on the manual bank may already have put the line in edit state; that edit is carried
  // on, not started afresh.
  if (line->State() != dsEdit) line->Edit();
  if (manual) {
    // Only the description is missing in manual mode: the bank wrote position and value text
    // during the drag. A pick from the list has to copy all three.
    line->FieldByName(QStringLiteral("DS_DESCRIPTION"))->SetAsString(TextOr("_Text_Switch_Manual_Setting", "Manual setting"));
  } else {
    line->FieldByName(QStringLiteral("DS_POSITION"))->SetAsInteger(q->FieldByName("DS_POSITION")->AsInteger());
    line->FieldByName(QStringLiteral("DS_DESCRIPTION"))->SetAsString(q->FieldByName("DS_DESCRIPTION")->AsString());
    line->FieldByName(QStringLiteral("NBSWITCHPOS"))->SetAsString(q->FieldByName("CONCAC")->AsString());
  }
  line->Post();
  // The stored row is updated only if one exists. It copies position and description from the line
  // just posted, so this must follow the writes above.
  if (DataModule_Switch->LocateStored(line->FieldByName("DI_ID")->AsInteger(), line->FieldByName("DW_CODE")->AsString())) {
    TIBQuery* stored = DataModule_Switch->IBQuery_Dip_Switch_User;
    stored->Edit();
    stored->FieldByName(QStringLiteral("DW_POSITION"))->SetAsInteger(line->FieldByName("DS_POSITION")->AsInteger());
    // The -1 is what PrepareDialog looks for to reopen the dialog in manual mode.
    stored->FieldByName(QStringLiteral("DW_NUMBER"))->SetAsInteger(manual ? -1 : q->FieldByName("DS_NUMBER")->AsInteger());
    stored->FieldByName(QStringLiteral("DW_DESCRIPTION_SET"))->SetAsString(line->FieldByName("DS_DESCRIPTION")->AsString());
    stored->Post();
  }
}

void TForm_Choose_Switch::AA_Button_CancelClick(QObject* sender) {
  TMemTable* line = switchList();
  // Takes back switches dragged by hand since the line was last posted. Picks in the list need no
  // undoing, as they reach the line only in save.
  if (line && (line->State() == dsEdit || line->State() == dsInsert)) line->Cancel();
  TForm_Ancestor_Modal::AA_Button_CancelClick(sender);
}

// moc's code for the classes of uForm_Choose_Switch.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Choose_Switch.cpp"
