/*
 * Runs the step of the selection in which the user picks control devices and accessories: six
 * blocks, each a Yes/No switch over a grid on a lookup query of the selection module.
 * LoadDefaultControls runs on each entry; it collects the codes that fit the current grouping,
 * binds the queries with this page's filters and scroll handlers, and ends in ControllerScrolled.
 * From then on clicks and scrolls refresh the dependent blocks, and two flags stop the
 * central-control and gateway blocks from updating each other without end. The queries belong to
 * the module, so detachLists must take the page's handlers off them when it leaves or dies.
 * NextParameters hands the chosen codes to the second regulation page.
 */
#include "controls/ui/uForm_Selection_Regulation.h"

#include <QLabel>
#include <QRadioButton>
#include <QScopedValueRollback>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/AA_StdControls.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uStartupRegistry.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uGridRoutines.h"
#include "controls/core/uControlRules.h"
#include "controls/ui/uForm_Selection_Regulation_2.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/sys/ErrorBoundary.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "selection_ui/uSelectionUiCommon.h"

const TPageClass TForm_Selection_Regulation::Class =
    PageClassOf<TForm_Selection_Regulation>("TForm_Selection_Regulation", 0, 0, 0, true, "");
QPointer<TForm_Selection_Regulation> Form_Selection_Regulation;

using selui::S;

namespace {

const QColor kTitleColor(189, 39, 46);
constexpr int kPictureWidth = 44, kReferenceWidth = 72;
const char* const kSection = "TForm_Selection_Regulation";
const char* const kCentralWarning =
    "Warning ! This central control system will be common to all the groupings of the revision number.\n"
    "And the selection cannot be modified further.";


// Throws instead of returning null, so LoadDefaultControls can use the result without a test.
// Methods that may run after the module has gone test DataModule_Selection themselves.
TDataModule_Selection* module() {
  if (!DataModule_Selection) throw EDatabaseError(S("The selection data are not loaded"));
  return DataModule_Selection;
}

// A missing module, a closed or empty query and an unknown field all give an empty text, which the
// callers read as "the revision fixes nothing here".
QString revisionText(const char* field) {
  TDataSet* r = DataModule_Project ? DataModule_Project->IBQuery_Revision : nullptr;
  if (!r || !r->Active() || r->IsEmpty()) return QString();
  TField* f = r->FindField(QString::fromLatin1(field));
  return f ? f->AsString() : QString();
}

// A list standing past its last row counts as having none, so the callers do not read a field
// without a current record.
bool hasRow(TDataSet* list) { return list && list->Active() && !list->IsEmpty() && !list->Eof(); }

QFont narrow(bool bold, int pixels) {
  QFont f;
  f.setFamilies({S("Liberation Sans Narrow"), S("Arial Narrow")});
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// The skin's panels of background variant 8 (uSkinManager.cpp): two rows of three in the wide
// tab, the first 362 high, the second 110, with a title band 12 below each panel's top.
QRect skinPanel(const QSize& window, int row, int column) {
  // With the window at 1024 x 743, column 2 of row 1 starts at left 197 + 8 + 266 + 266 = 737 and
  // top 60 + 32 + 362 + 24 = 478, and measures 260 x 110.
  const QRect wide(197, 60, window.width() - 221, window.height() - 209);
  static const int widths[3] = {266, 266, 260};
  int left = wide.left() + 8;
  for (int c = 0; c < column; ++c) left += widths[c];
  const int top = row == 0 ? wide.top() + 32 : wide.top() + 32 + 362 + 24;
  return QRect(left, top, widths[column], row == 0 ? 362 : 110);
}

}  // namespace

// Tells the position of the switch alone; the list may still have no row, which Chosen tests as
// well.
bool TForm_Selection_Regulation::TBlock::IsYes() const { return Yes && Yes->isChecked(); }

// Gives an empty text for a block set to No and for one without a current row, so the next page
// sees both as no device.
QString TForm_Selection_Regulation::TBlock::Chosen() const {
  if (!IsYes() || !hasRow(List)) return QString();
  return List->FieldByName(QString::fromLatin1(CodeField))->AsString();
}

TForm_Selection_Regulation::TForm_Selection_Regulation(QWidget* parent) : TForm_Main(parent) {
  setObjectName(S("Form_Selection_Regulation"));
  // Without a step of its own, the page's caption is the main window's title.
  FormTexts().AddConstant(S("_Caption_Default_Controls"), S("SELECTION : CONTROL AND ACCESSORIES"), [this](const QString& text) {
    SetCaption(text);
    OriginalCaption = text;
  });
  const auto heading = [this](const char* name, const char* text) {
    auto* label = new QLabel(S(text), this);
    label->setObjectName(S(name));
    label->setFont(narrow(true, 16));
    return label;
  };
  Label_Control_Systems = heading("Label_Control_Systems", "CONTROL SYSTEMS");
  Label_Accessories = heading("Label_Accessories", "ACCESSORIES");

  makeBlock(Controllers, "RCS", "REMOTE CONTROL SYSTEMS",
            "The selected remote control system will be applied by default to each room.", "RC_CODE", "RC_PICTURE",
            "RC_REFERENCE", "RC_DESCRIPTION");
  makeBlock(CentralControl, "CCS", "CENTRAL CONTROL SYSTEM", kCentralWarning, "SS_CODE", "SS_PICTURE", "SS_REFERENCE",
            "SS_DESCRIPTION");
  makeBlock(Gateway, "CCS_Gateway", "CCS GATEWAY", kCentralWarning, "SS_CODE", "SS_PICTURE", "SS_REFERENCE",
            "SS_DESCRIPTION");
  makeBlock(Timer, "Timer", "TIMER", "The selected timer will be applied by default to each remote control system.",
            "TI_CODE", "TI_PICTURE", "TI_REFERENCE", "TI_DESCRIPTION");
  makeBlock(Sensor, "RS", "REMOTE SENSOR", "The selected remote sensor will be applied by default to all compatible IU.",
            "RS_CODE", "RS_PICTURE", "RS_REFERENCE", "RS_DESCRIPTION");
  makeBlock(Kit, "DK", "DRAVOLENTI KIT", "The selected dravolenti kit will be applied by default to all compatible IU.",
            "DK_CODE", "DK_PICTURE", "DK_REFERENCE", "DK_DESCRIPTION");

  // The named members are second pointers to the widgets the blocks hold. They are copied after
  // the makeBlock calls, since before them the blocks have no widgets to copy.
  const auto name = [this](TBlockKind k, QLabel*& label, QRadioButton*& yes, QRadioButton*& no, TAA_DBGrid*& grid) {
    label = Blocks[k].Label;
    yes = Blocks[k].Yes;
    no = Blocks[k].No;
    grid = Blocks[k].Grid;
  };
  name(Controllers, Label_RCS, RadioButton_RCS_Yes, RadioButton_RCS_No, AA_DBGrid_RCS);
  name(CentralControl, Label_CCS, RadioButton_CCS_Yes, RadioButton_CCS_No, AA_DBGrid_CCS);
  name(Gateway, Label_CCS_Gateway, RadioButton_CCS_Gateway_Yes, RadioButton_CCS_Gateway_No, AA_DBGrid_CCS_Gateway);
  name(Timer, Label_Timer, RadioButton_Timer_Yes, RadioButton_Timer_No, AA_DBGrid_Timer);
  name(Sensor, Label_RS, RadioButton_RS_Yes, RadioButton_RS_No, AA_DBGrid_RS);
  name(Kit, Label_DK, RadioButton_DK_Yes, RadioButton_DK_No, AA_DBGrid_DK);
}

// Builds one block: label, switch, data source and grid, with object names made from the same
// suffix. FormCreate builds its text keys from the names of the buttons and the grid, so a changed
// suffix changes those keys too. The block starts at No with its list disabled and no query bound;
// LoadDefaultControls binds it later.
void TForm_Selection_Regulation::makeBlock(TBlockKind kind, const char* name, const char* label, const char* yesHint,
                                           const char* codeField, const char* pictureField, const char* referenceField,
                                           const char* descriptionField) {
  TBlock& b = Blocks[kind];
  const QString suffix = S(name);
  b.CodeField = codeField;
  b.Label = new QLabel(S(label), this);
  b.Label->setObjectName(S("Label_") + suffix);
  b.Label->setFont(narrow(true, 12));
  // FormResize lays the label and the switch over the panel's title band, hence the white text for
  // both.
  QPalette onBand = b.Label->palette();
  onBand.setColor(QPalette::WindowText, Qt::white);
  b.Label->setPalette(onBand);

  b.Panel = new TAA_PanelStd(this);
  b.Panel->setObjectName(S("Panel_") + suffix);
  // Both buttons have the same parent, which makes them exclude each other: checking one clears
  // the other.
  b.Yes = new QRadioButton(S("Yes"), b.Panel);
  b.Yes->setObjectName(S("RadioButton_") + suffix + S("_Yes"));
  b.Yes->setToolTip(QString::fromUtf8(yesHint));
  b.No = new QRadioButton(S("No"), b.Panel);
  b.No->setObjectName(S("RadioButton_") + suffix + S("_No"));
  b.No->setChecked(true);
  for (QRadioButton* r : {b.Yes, b.No}) {
    r->setFont(narrow(true, 11));
    r->setPalette(onBand);
    r->adjustSize();
  }
  b.No->move(b.Yes->width() + 4, 0);
  // QRect::right() is the last pixel inside the rectangle, so the width needs 1 more: a button at
  // x 40 and 35 wide has right() 74 and needs a panel of 75.
  b.Panel->resize(b.No->geometry().right() + 1, std::max(b.Yes->height(), b.No->height()));
  // The clicked signal comes from the user and not from setChecked, so setSwitch can move the
  // buttons during an update without running SwitchClicked again.
  connect(b.Yes, &QRadioButton::clicked, this, [this, kind] { sys::RunInBoundary([this, kind] { SwitchClicked(kind, true); }); });
  connect(b.No, &QRadioButton::clicked, this, [this, kind] { sys::RunInBoundary([this, kind] { SwitchClicked(kind, false); }); });

  b.Source = new TDataSource(this);
  b.Source->setObjectName(S("DataSource_") + suffix);
  b.Grid = new TAA_DBGrid(this);
  b.Grid->setObjectName(S("AA_DBGrid_") + suffix);
  b.Grid->SetOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect);
  b.Grid->SetReadOnly(true);
  b.Grid->SetAA_GridMenu(false);
  // The accessories' panels are low: their lists show two rows.
  b.Grid->SetDefaultRowHeight(kind >= Timer ? 21 : 40);
  // The test relies on the order of TBlockKind, where the timer, sensor and kit follow the three
  // control systems. A low panel leaves its grid 67 pixels: the title of 19 and two rows of 21
  // take 61 of them.
  b.Grid->SetAA_TitleHeight(kind >= Timer ? 19 : 22);
  b.Grid->SetScrollBars(TScrollStyle::ssVertical);
  b.Grid->setFont(narrow(false, 13));
  // The order matters elsewhere: FormCreate translates the titles of columns 1 and 2, and
  // FormResize stretches column 2, replacing the width of 100 given here.
  const struct {
    const char* field;
    const char* caption;
    int width;
  } columns[] = {{pictureField, "", kPictureWidth},
                 {referenceField, "REFERENCE", kReferenceWidth},
                 {descriptionField, "DESCRIPTION", 100}};
  for (const auto& c : columns) {
    TColumn* column = selui::AddColumn(b.Grid, c.field, S(c.caption), c.width, true);
    column->Title().SetColor(kTitleColor);
    column->Title().SetFontColor(Qt::white);
    column->Title().SetAlignment(taCenter);
  }
  b.Grid->SetDataSource(b.Source);
  // Matches the switch, which starts at No.
  b.Grid->setEnabled(false);
}

// The queries can outlive the page while their handlers hold its pointer, so they must be unbound
// here if Leave has not done it. An exception must not get out of a destructor, hence the catch.
TForm_Selection_Regulation::~TForm_Selection_Regulation() {
  try {
    detachLists();
  } catch (...) {
    // the selection module went first
  }
}

void TForm_Selection_Regulation::FormCreate() {
  TForm_Main::FormCreate();
  SkinStyle = 6;
  // skinPanel holds the measures of this variant; another variant here would need other numbers
  // there.
  SkinVariant = 8;
  // Each text is registered with its present wording as the default and a target or callback that
  // applies a translation.
  texts_ = std::make_unique<TFormTexts>(S(kSection));
  TFormTexts* texts = texts_.get();
  texts->Caption(Label_Control_Systems, Label_Control_Systems->text());
  texts->Caption(Label_Accessories, Label_Accessories->text());
  for (TBlock& b : Blocks) {
    SetGridTitleFont(b.Grid, S("Arial Narrow"));
    texts->Caption(b.Label, b.Label->text());
    // The switch keeps to its texts' width in each language.
    for (QRadioButton* r : {b.Yes, b.No})
      texts->Add(r->objectName() + QStringLiteral(".Caption"), r->text(), [this, r, &b](const QString& text) {
        r->setText(text);
        r->adjustSize();
        b.No->move(b.Yes->width() + 4, 0);
        b.Panel->resize(b.No->geometry().right() + 1, std::max(b.Yes->height(), b.No->height()));
        // The panel's width decides its left edge and the room left for the label, so a new
        // language needs a new layout once the page is on show.
        if (Shown) FormResize();
      });
    texts->Hint(b.Yes, b.Yes->toolTip());
    // Column 0 holds the picture and has no title to translate.
    for (int i = 1; i < 3; ++i) {
      TColumn* c = b.Grid->Columns()[i];
      texts->Add(b.Grid->objectName() + QStringLiteral(".Columns[%1].Title.Caption").arg(i), c->Title().Caption(),
                 [c](const QString& text) { c->Title().SetCaption(text); });
    }
  }
}

// Lays the blocks out from the size of the main window, not of this page, with 1024 x 743 standing
// in when there is no main window.
void TForm_Selection_Regulation::FormResize() {
  const QSize window = Form_Draw ? Form_Draw->size() : QSize(1024, 743);
  // Both tables are indexed by TBlockKind: the control systems fill the upper row, the accessories
  // the lower one. A new or moved kind must be changed here too.
  const int rows[BlockCount] = {0, 0, 0, 1, 1, 1};
  const int columns[BlockCount] = {0, 1, 2, 0, 1, 2};
  for (int k = 0; k < BlockCount; ++k) {
    TBlock& b = Blocks[k];
    const QRect panel = skinPanel(window, rows[k], columns[k]);
    // The band carries the label at its left and the switch at its right.
    const QRect band(panel.left() + 12, panel.top() + 12, panel.width() - 24, 22);
    // In the first block the band starts at 217, is 242 wide and has right() 458. A switch 80 wide
    // then goes to x 458 - 4 - 80 = 374, and the label runs from 223 for 147 pixels, ending 4
    // short of it.
    b.Panel->move(band.right() - 4 - b.Panel->width(), band.top() + (band.height() - b.Panel->height()) / 2);
    b.Label->setGeometry(band.left() + 6, band.top(), b.Panel->x() - band.left() - 10, band.height());
    // For a low panel at top 478 the band covers 490 to 511, the grid starts at 515 and its height
    // is 587 - 5 - 515 = 67.
    const int top = band.bottom() + 4;
    b.Grid->setGeometry(band.left(), top, band.width(), panel.bottom() - 5 - top);
    // The description takes the rest of the row, beside the vertical scroll bar.
    b.Grid->Columns()[2]->SetWidth(band.width() - kPictureWidth - kReferenceWidth - 24);
  }
  // The headings stand above the first panel of each row. The upper row ends at 92 + 362 = 454 and
  // the lower starts at 478, so the accessories' heading, 24 high, just fills the gap.
  const QRect first = skinPanel(window, 0, 0), second = skinPanel(window, 1, 0);
  Label_Control_Systems->setGeometry(first.left() + 4, first.top() - 26, 300, 24);
  Label_Accessories->setGeometry(second.left() + 4, second.top() - 24, 300, 24);
}

// ---- entering and leaving ----

void TForm_Selection_Regulation::EnterForward() {
  TForm_Main::EnterForward();
  // Next stays off while the lists load; UpdateNextButton decides about it at the end of
  // LoadDefaultControls.
  if (Form_Draw) Form_Draw->AA_Button_Next->SetEnabled(false);
  // A forward entry starts with every block at No. This comes before the load, because the station
  // filters and the block updates read the switches.
  for (int k = 0; k < BlockCount; ++k) setSwitch(TBlockKind(k), false);
  LoadDefaultControls();
}

// Coming back leaves the switches as the user set them, apart from what the block updates change,
// but the lists must be bound again since Leave released them.
void TForm_Selection_Regulation::EnterBackward() {
  TForm_Main::EnterBackward();
  LoadDefaultControls();
}

void TForm_Selection_Regulation::AfterShow() {
  for (TBlock& b : Blocks)
    for (QRadioButton* r : {b.Yes, b.No}) r->update();
}

bool TForm_Selection_Regulation::Leave(bool forward) {
  // The base page may refuse to leave; the lists are released after that test, so a refused step
  // leaves the page working.
  if (!TForm_Main::Leave(forward)) return false;
  detachLists();
  if (TDataModule_Selection* m = DataModule_Selection) {
    m->FilterByCurrentGroup();
    m->UpdateProjectCaption(TCaptionPage::Other);
  }
  return true;
}

// Gives the shared queries back. The flag is cleared first, which makes a second call return at
// once and makes updateStationBlock ignore scroll events raised on the way. The grids are cut off
// before the filters go, so they do not follow the changes.
void TForm_Selection_Regulation::detachLists() {
  if (!attached_) return;
  attached_ = false;
  for (TBlock& b : Blocks) b.Source->SetDataSet(nullptr);
  TDataModule_Selection* m = DataModule_Selection;
  if (!m) return;
  for (TBlock& b : Blocks) {
    if (!b.List) continue;
    // The handlers go before the filter is switched off, so that this change cannot call back into
    // the page.
    b.List->OnFilterRecord = nullptr;
    b.List->AfterScroll = nullptr;
    b.List->SetFilter(QString());
    b.List->SetFiltered(false);
    b.List = nullptr;
  }
  // LoadDefaultControls put its own filter on the kit query; the module's filter is put back here.
  // It captures the module and not the page, so it stays valid after the page is gone.
  m->IBQ_lkup_Dravolenti_Kit->OnFilterRecord = [m](TDataSet* ds, bool& accept) {
    m->IBQ_lkup_Dravolenti_KitFilterRecord(ds, accept);
  };
  // Both values describe the line this page worked on and would otherwise stay in force for other
  // users of the module.
  m->FilterIUType.clear();
  m->FilterTechnology.clear();
}

// Reads the current row of the selection lines. Without a module, an open table or a row the text
// is empty, which updateStationBlock treats like any technology other than MULTI or MONO.
QString TForm_Selection_Regulation::lineText(const char* field) const {
  TMemTable* lines = DataModule_Selection ? DataModule_Selection->MemT_Selection : nullptr;
  if (!lines || !lines->Active() || lines->IsEmpty()) return QString();
  return lines->FieldByName(field)->AsString();
}

bool TForm_Selection_Regulation::lineIsBusOnly() const {
  TMemTable* lines = DataModule_Selection ? DataModule_Selection->MemT_Selection : nullptr;
  return lines && lines->Active() && !lines->IsEmpty() && DataModule_Reference &&
         DataModule_Reference->IsTrellisRow(lines);
}

// Brings the whole page in line with the current revision, grouping and line. The order matters:
// the codes are collected first, then the lists are bound with their handlers held back, and one
// call of ControllerScrolled at the end updates the blocks.
void TForm_Selection_Regulation::LoadDefaultControls() {
  TDataModule_Selection* m = module();
  if (!rules_) rules_ = std::make_unique<TControlRules>(m);
  m->OpenRevisionSelection();
  // Without an open selection the mode is 0. PreviousClick compares it with 2 to find the page to
  // go back to.
  SelectionMode = m->IBQ_Selection->Active() && !m->IBQ_Selection->IsEmpty()
                      ? m->IBQ_Selection->FieldByName("SE_MODE")->AsInteger()
                      : 0;
  // If either code is filled, both station blocks merely show the revision's devices and cannot be
  // switched.
  RevisionCentralControl = revisionText("RE_CS_CODE");
  RevisionGateway = revisionText("RE_CCS_GATEWAY");

  // The sensors and kits named by the grouping's indoor-unit models.
  SensorCodes.clear();
  // Both lists are built anew on each load, since the grouping may have changed since the last
  // one.
  KitCodes.clear();
  TMemTable* calc = m->kbmMemTable_Calc_Selection;
  TMemTable* units = DataModule_Reference ? DataModule_Reference->kbmMemTable_Indoor_Unit : nullptr;
  const QVariant grouping =
      m->IBQ_Groups->Active() && !m->IBQ_Groups->IsEmpty() ? m->IBQ_Groups->FieldByName("GR_ID")->Value() : QVariant();
  if (calc->Active() && units && grouping.isValid()) {
    // The walk below drops the table's filter and moves its cursor, and other code shares this
    // table; the two keepers hold both for the length of the block.
    const TFilterKeeper keptFilter(calc);
    const TBookmarkKeeper position(calc);
    // The current filter could hide lines of the grouping, so the walk goes over the whole table
    // and compares GR_ID itself.
    calc->SetFiltered(false);
    for (calc->First(); !calc->Eof(); calc->Next()) {
      if (calc->FieldByName("GR_ID")->Value() != grouping) continue;
      const QString unit = calc->FieldByName("IS_IU_CODE")->AsString();
      if (unit.isEmpty()) continue;
      // Finds the unit's model in the catalogue and takes one column from it. Models without a
      // code add nothing and a repeated code is added once: three units that name the same kit
      // give one entry.
      const auto add = [&](const char* column, QStringList& codes) {
        const QString code = units->Lookup(S("IU_CODE"), unit, S(column)).toString();
        if (!code.isEmpty() && !codes.contains(code)) codes << code;
      };
      add("DK_CODE", KitCodes);
      add("RS_CODE", SensorCodes);
    }
  }

  // The lists, each with its filter and scroll handler; their handlers wait until every list is
  // bound, then the controller list brings the blocks up to date.
  detachLists();
  // Must be set before the closing ControllerScrolled, as updateStationBlock does nothing without
  // it. Set this early, it also lets detachLists clean up after a load that failed halfway.
  attached_ = true;
  // The order must be that of TBlockKind, because the loop pairs list and block by index.
  TIBQuery* lists[BlockCount] = {m->IBQ_lkup_RCS,   m->IBQ_lkup_CCS, m->IBQ_lkup_CCS_Gateway,
                                 m->IBQ_lkup_Timer, m->IBQ_lkup_RS,  m->IBQ_lkup_Dravolenti_Kit};
  for (int k = 0; k < BlockCount; ++k) {
    Blocks[k].List = lists[k];
    if (!lists[k]->Active()) lists[k]->Open();
    lists[k]->OnFilterRecord = nullptr;
    lists[k]->AfterScroll = nullptr;
    lists[k]->SetFilter(QString());
    lists[k]->SetFiltered(false);
  }
  // One row per kit: the kit list holds a row for each unit type a kit fits.
  kitFirstType_.clear();
  TIBQuery* kits = m->IBQ_lkup_Dravolenti_Kit;
  // Notes the first unit type met for each kit, while the list is still unfiltered. Rows K1/A,
  // K1/B and K2/B give K1 to A and K2 to B, so the filter below keeps K1/A and K2/B and drops
  // K1/B.
  for (kits->First(); !kits->Eof(); kits->Next()) {
    const QString code = kits->FieldByName("DK_CODE")->AsString();
    if (!kitFirstType_.contains(code)) kitFirstType_.insert(code, kits->FieldByName("IT_CODE")->AsString());
  }
  // The two filters take effect when UpdateAccessoryBlock turns filtering on, so those calls must
  // come after them.
  m->IBQ_lkup_RS->OnFilterRecord = [this](TDataSet* row, bool& accept) {
    accept = SensorCodes.contains(row->FieldByName("RS_CODE")->AsString());
  };
  kits->OnFilterRecord = [this](TDataSet* row, bool& accept) {
    const QString code = row->FieldByName("DK_CODE")->AsString();
    accept = KitCodes.contains(code) && kitFirstType_.value(code) == row->FieldByName("IT_CODE")->AsString();
  };
  UpdateAccessoryBlock(Kit, KitCodes);
  UpdateAccessoryBlock(Sensor, SensorCodes);
  // Tag 2 is the mark showBlock gives a hidden block; the heading gets it when the sensor and the
  // kit block both have it.
  SetControlTag(Label_Accessories, ControlTag(Label_RS) == 2 && ControlTag(Label_DK) == 2 ? 2 : 0);

  {
    // Filtering, binding and First can all raise scroll events. With both flags up the two station
    // handlers return at once; the flags drop at the closing brace, before the first real update.
    const QScopedValueRollback<bool> central(CentralControlFlag, true), gateway(GatewayFlag, true);
    m->IBQ_lkup_CCS->OnFilterRecord = [this](TDataSet* row, bool& accept) { CentralControlFilter(row, accept); };
    m->IBQ_lkup_CCS->AfterScroll = [this](TDataSet*) { CentralControlScrolled(); };
    m->IBQ_lkup_CCS_Gateway->OnFilterRecord = [this](TDataSet* row, bool& accept) { GatewayFilter(row, accept); };
    m->IBQ_lkup_CCS_Gateway->AfterScroll = [this](TDataSet*) { GatewayScrolled(); };
    for (TBlock& b : Blocks) {
      if (b.List == m->IBQ_lkup_CCS || b.List == m->IBQ_lkup_CCS_Gateway) b.List->SetFiltered(true);
      b.Source->SetDataSet(b.List);
      b.List->First();
    }
  }
  m->FilterByCurrentGroup();
  m->UpdateProjectCaption(TCaptionPage::Other);

  TIBQuery* controllers = m->IBQ_lkup_RCS;
  controllers->OnFilterRecord = [this](TDataSet* row, bool& accept) { ControllerFilter(row, accept); };
  // Type and technology are stored in the module before the controller filter is turned on, so
  // whatever that filter reads there already belongs to this line. The type stays empty unless the
  // line is bus-only.
  m->FilterIUType = lineIsBusOnly() ? lineText("IS_IU_TYPE") : QString();
  m->FilterTechnology = lineText("IS_TECHNOLOGY_CATEGORY");
  controllers->SetFiltered(true);
  controllers->First();
  // Attached after First, so that the positioning does not start an update; the direct call then
  // runs it once, even for an empty list that raises no scroll event.
  controllers->AfterScroll = [this](TDataSet*) { ControllerScrolled(); };
  ControllerScrolled();
}

// The way back depends on the line: a bus-only line in mode 2 returns to the correction factors,
// anything else to the outdoor unit.
void TForm_Selection_Regulation::PreviousClick(QObject*) {
  if (!CanGoPrevious() || !Form_Draw) return;
  TForm_Main* target = nullptr;
  if (lineIsBusOnly() && SelectionMode == 2)
    target = EnsureStepPage(Form_Selection_Correction_Factors);
  else
    target = EnsureStepPage(Form_Selection_Outdoor_Unit);
  if (target) Form_Draw->ShowPage(target, this, false);
}

// The next page receives these values by position: a leading 1, then controller, central control,
// gateway, timer, sensor and kit, with an empty text for a device not chosen. The stations go
// through stationChosen, since a revision's device may have no row in the list.
QVariantList TForm_Selection_Regulation::NextParameters() const {
  return {1,
          Blocks[Controllers].Chosen(),
          stationChosen(CentralControl),
          stationChosen(Gateway),
          Blocks[Timer].Chosen(),
          Blocks[Sensor].Chosen(),
          Blocks[Kit].Chosen()};
}

void TForm_Selection_Regulation::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  if (!Form_Draw) return;
  // The parameters are read before leaving unbinds the lists.
  EnsureStepPage(Form_Selection_Regulation_2)->Params = NextParameters();
  Form_Draw->ShowPage(Form_Selection_Regulation_2, this, true);
}

// ---- the blocks ----

void TForm_Selection_Regulation::setSwitch(TBlockKind kind, bool yes) {
  TBlock& b = Blocks[kind];
  (yes ? b.Yes : b.No)->setChecked(true);
  // The list follows the switch here because setChecked does not run SwitchClicked, which does the
  // same for a click.
  enableList(kind, yes);
}

void TForm_Selection_Regulation::enableList(TBlockKind kind, bool enabled) {
  TAA_DBGrid* g = Blocks[kind].Grid;
  g->setEnabled(enabled);
  // An enabled list shows its chosen row, a disabled one none.
  g->SetOptions(enabled ? g->Options() | dgAlwaysShowSelection : g->Options() & ~TDBGridOptions(dgAlwaysShowSelection));
  g->update();
}

// Hides or shows a block through its tags, 2 for hidden and 0 for shown, without moving its
// switch. Callers that hide a block set it to No first, or its device would still count as chosen.
void TForm_Selection_Regulation::showBlock(TBlockKind kind, bool shown) {
  TBlock& b = Blocks[kind];
  for (QWidget* w : {static_cast<QWidget*>(b.Label), static_cast<QWidget*>(b.Panel), static_cast<QWidget*>(b.Grid)}) {
    SetControlTag(w, shown ? 0 : 2);
    w->setEnabled(shown);
  }
  SetHiddenTitleBand(kind, !shown);  // the block's panel carries the variant's band of its rank
  // The loop above enabled the grid along with the rest; a block shown at No must have its list
  // disabled again.
  if (shown) enableList(kind, b.IsYes());
}

// Hiding the buttons fixes the choice: their position stays and still counts, but the user cannot
// change it.
void TForm_Selection_Regulation::showSwitchButtons(TBlockKind kind, bool shown) {
  for (QRadioButton* r : {Blocks[kind].Yes, Blocks[kind].No}) {
    r->setEnabled(shown);
    r->setVisible(shown);
  }
}

// Has the filter test the rows again after something it depends on has changed, since an active
// filter does not notice that by itself. The list goes to its first row before the search, so a
// code that no longer passes leaves the first accepted row current.
void TForm_Selection_Regulation::refilter(TIBQuery* list, const char* codeField, const QString& code) {
  if (!list->Active()) list->Open();
  if (list->Filtered())
    list->Resync();
  else
    list->SetFiltered(true);
  list->First();
  if (!code.isEmpty()) list->Locate(QString::fromLatin1(codeField), code);
}

// With a device fixed by the revision the code comes from the revision and not from the list,
// which may lack it. If the revision has a central control but no gateway, the gateway block
// stands at No and gives an empty text.
QString TForm_Selection_Regulation::stationChosen(TBlockKind kind) const {
  if (!RevisionCentralControl.isEmpty() || !RevisionGateway.isEmpty())
    return Blocks[kind].IsYes() ? (kind == CentralControl ? RevisionCentralControl : RevisionGateway) : QString();
  return Blocks[kind].Chosen();
}

// Unlike Chosen, this ignores the switch, so a block at No can keep its row through a refilter.
QString TForm_Selection_Regulation::currentCode(TBlockKind kind) const {
  const TBlock& b = Blocks[kind];
  return hasRow(b.List) ? b.List->FieldByName(QString::fromLatin1(b.CodeField))->AsString() : QString();
}

// Without a code for the grouping the block goes to No and is hidden with its filter off. With
// codes it is shown and filtered again, and the switch stays as it was.
void TForm_Selection_Regulation::UpdateAccessoryBlock(TBlockKind kind, const QStringList& codes) {
  TBlock& b = Blocks[kind];
  if (codes.isEmpty()) {
    setSwitch(kind, false);
    showSwitchButtons(kind, false);
    showBlock(kind, false);
    if (b.List) b.List->SetFiltered(false);
    return;
  }
  showSwitchButtons(kind, true);
  showBlock(kind, true);
  if (b.List) refilter(b.List, b.CodeField, QString());
}

void TForm_Selection_Regulation::UpdateCentralControlBlock() { updateStationBlock(CentralControl); }

void TForm_Selection_Regulation::UpdateGatewayBlock() { updateStationBlock(Gateway); }

// The central-control block and the gateway block work alike, each with its own re-entry flag;
// the other block is brought up to date through the scroll handler with the other flag raised.
void TForm_Selection_Regulation::updateStationBlock(TBlockKind kind) {
  const bool central = kind == CentralControl;
  bool& ownFlag = central ? CentralControlFlag : GatewayFlag;
  bool& otherFlag = central ? GatewayFlag : CentralControlFlag;
  // Stops the circle: a call that comes back while this block's flag is up ends here, as does one
  // made while the lists are unbound.
  if (ownFlag || !attached_) return;
  TBlock& b = Blocks[kind];
  const QString& revisionCode = central ? RevisionCentralControl : RevisionGateway;
  // One code is enough to fix both blocks: a revision with a central control and no gateway shows
  // the gateway at No.
  const bool fixed = !RevisionCentralControl.isEmpty() || !RevisionGateway.isEmpty();
  // MULTI and MONO lines get no station blocks. Other values, the empty text included, show them
  // and leave the switch alone.
  const QString category = lineText("IS_TECHNOLOGY_CATEGORY");
  if (fixed) {
    // The revision's devices are shown, not chosen.
    setSwitch(kind, !revisionCode.isEmpty());
    showSwitchButtons(kind, false);
    SetControlTag(b.Label, 0);
    SetControlTag(b.Panel, 0);
    // Label and panel stay visible for a fixed block, while the list is shown if the revision has
    // a device of this kind.
    SetControlTag(b.Grid, b.IsYes() ? 0 : 2);
    enableList(kind, false);
  } else if (category != QLatin1String("MULTI") && category != QLatin1String("MONO")) {
    showSwitchButtons(kind, true);
    showBlock(kind, true);
  } else {
    setSwitch(kind, false);
    showBlock(kind, false);
  }
  // Read before refilter, which moves the list to its first row and would lose the user's choice.
  const QString remembered = currentCode(kind);
  {
    // Keeps the scroll events of refilter from running this block's own handler while its list is
    // being rebuilt.
    const QScopedValueRollback<bool> guard(ownFlag, true);
    refilter(b.List, b.CodeField, remembered);
    // The revision's device stays chosen even when the catalogue no longer lists it.
    if (!fixed && b.List->IsEmpty()) setSwitch(kind, false);
  }
  // With the other flag up, the handler's call to update the other block returns at once, and what
  // remains is the controller, timer and Next updates. That is why ControllerScrolled and
  // SwitchClicked call both block updates themselves.
  const QScopedValueRollback<bool> guard(otherFlag, true);
  if (central)
    CentralControlScrolled();
  else
    GatewayScrolled();
}

// When a chosen station must use groups, the controllers go to Yes and their buttons disappear, so
// the user cannot take that back. Once no station asks for it the buttons return, but the switch
// stays at Yes.
void TForm_Selection_Regulation::ForceControllerChoice() {
  const bool must = TControlRules::StationMustUseGroups(stationChosen(CentralControl)) ||
                    TControlRules::StationMustUseGroups(stationChosen(Gateway));
  if (must) setSwitch(Controllers, true);
  showSwitchButtons(Controllers, !must);
}

// Offers the timer if at least one switched-on device can use one: the current controller by its
// list row, or a station by the catalogue. Otherwise the block goes to No, so a timer chosen
// earlier is not passed on.
void TForm_Selection_Regulation::UpdateTimerBlock() {
  const auto canUseTimer = [this](TBlockKind kind, const char* column) {
    const TBlock& b = Blocks[kind];
    return b.IsYes() && hasRow(b.List) && b.List->FieldByName(QString::fromLatin1(column))->AsInteger() == 1;
  };
  // A station's capability comes from the catalogue held in memory, which keeps the models no
  // longer offered that a revision may still have.
  const auto stationCanUseTimer = [this](TBlockKind kind) {
    const QString code = stationChosen(kind);
    TMemTable* stations = DataModule_Reference ? DataModule_Reference->kbmMemTable_Central_Station_System : nullptr;
    return !code.isEmpty() && stations &&
           stations->Lookup(S("SS_CODE"), code, S("SS_CAN_USE_A_TIMER")).toInt() == 1;
  };
  const bool offered = canUseTimer(Controllers, "RC_CAN_USE_A_TIMER") || stationCanUseTimer(CentralControl) ||
                       stationCanUseTimer(Gateway);
  if (!offered) {
    setSwitch(Timer, false);
    showBlock(Timer, false);
    return;
  }
  showBlock(Timer, true);
  // A revision that already has a timer code takes the choice away, though the block stays
  // visible.
  showSwitchButtons(Timer, revisionText("RE_CCS_TI_CODE").isEmpty());
}

void TForm_Selection_Regulation::UpdateNextButton() {
  if (!Form_Draw) return;
  // One control system set to Yes is enough; accessories alone do not open the next step.
  Form_Draw->AA_Button_Next->SetEnabled(Blocks[Controllers].IsYes() || Blocks[CentralControl].IsYes() ||
                                        Blocks[Gateway].IsYes());
}

// The stations come first because their filters depend on the controller switch; the timer and
// Next then read the settled state of the three blocks.
void TForm_Selection_Regulation::ControllerScrolled() {
  UpdateCentralControlBlock();
  UpdateGatewayBlock();
  UpdateTimerBlock();
  UpdateNextButton();
}

// When the user scrolls this list, the gateways are filtered against the new row while this list
// itself is not refiltered, so the row just picked stays.
void TForm_Selection_Regulation::CentralControlScrolled() {
  if (CentralControlFlag) return;
  UpdateGatewayBlock();
  ForceControllerChoice();
  UpdateTimerBlock();
  UpdateNextButton();
}

void TForm_Selection_Regulation::GatewayScrolled() {
  if (GatewayFlag) return;
  UpdateCentralControlBlock();
  ForceControllerChoice();
  UpdateTimerBlock();
  UpdateNextButton();
}

void TForm_Selection_Regulation::SwitchClicked(TBlockKind kind, bool yes) {
  // The clicked block is refreshed before its partner, so the partner is filtered against a row
  // that is already settled. A controller click refreshes both stations, since some of them need a
  // controller.
  enableList(kind, yes);
  switch (kind) {
    case Controllers:
    case CentralControl:
      UpdateCentralControlBlock();
      UpdateGatewayBlock();
      break;
    case Gateway:
      UpdateGatewayBlock();
      UpdateCentralControlBlock();
      break;
    // Timer, sensor and kit do not influence another block or the Next button.
    default: return;
  }
  UpdateTimerBlock();
  UpdateNextButton();
}

// ---- the filters ----

void TForm_Selection_Regulation::ControllerFilter(TDataSet* row, bool& accept) {
  if (rules_)
    rules_->ControllerFilterRecord(row, accept);
  else
    accept = true;
}

// The test both station lists share. With a device fixed by the revision its code alone passes;
// otherwise a station that needs a controller is dropped while the controllers stand at No, and
// the rules judge the rest.
bool TForm_Selection_Regulation::stationAccepted(TDataSet* row, const QString& revisionCode) {
  const QString code = row->FieldByName("SS_CODE")->AsString();
  if (!revisionCode.isEmpty()) return code == revisionCode;
  const bool must = row->FieldByName("SS_MUST_USE_A_RCS")->AsInteger() == 1;
  if (must && !Blocks[Controllers].IsYes()) return false;
  return !rules_ || rules_->CheckCentralControlCompatibility(code, must, true, false, false);
}

void TForm_Selection_Regulation::CentralControlFilter(TDataSet* row, bool& accept) {
  accept = stationAccepted(row, RevisionCentralControl);
  if (!accept || !RevisionCentralControl.isEmpty()) return;
  // The pair is tested when both blocks are at Yes and the gateway list has a current row; without
  // a partner there is nothing to compare.
  if (Blocks[CentralControl].IsYes() && Blocks[Gateway].IsYes() && hasRow(Blocks[Gateway].List))
    accept = TControlRules::PairAllowed(row->FieldByName("SS_CODE")->AsString(), currentCode(Gateway));
}

void TForm_Selection_Regulation::GatewayFilter(TDataSet* row, bool& accept) {
  accept = stationAccepted(row, RevisionGateway);
  if (!accept || !RevisionGateway.isEmpty()) return;
  const QString code = row->FieldByName("SS_CODE")->AsString();
  // Goes further than the central-control filter: with the central control at No, gateways that
  // need one are dropped. If that empties the list, updateStationBlock sets the gateway block back
  // to No.
  const bool central = Blocks[CentralControl].IsYes(), gateway = Blocks[Gateway].IsYes();
  if (central && gateway && hasRow(Blocks[CentralControl].List))
    accept = TControlRules::PairAllowed(currentCode(CentralControl), code);
  else if (gateway && !central)
    accept = !TControlRules::GatewayNeedsCentralControl(code);
}

// moc's code for the classes of uForm_Selection_Regulation.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Selection_Regulation.cpp"
