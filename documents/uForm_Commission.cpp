/*
 * Drives the page as two linked levels: a scroll in the groupings reloads the drawings, and a
 * scroll in the drawings recomputes the charge and decides what is visible and whether NEXT is
 * enabled. EnterPage attaches two queries of the data modules to the page's data sources and hooks
 * their AfterScroll; Leave undoes both, so the handlers belong to the time between these calls.
 * GroupChanged runs RefreshDrawings before DrawingChanged because the first sets pending_ and the
 * second reads it. Import and export work on the current grouping's row, and export also refills
 * the shared merge record.
 */
#include "documents/uForm_Commission.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_Fonctions.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/pages/uForm_Project.h"
#include "app/pages/uPageControls.h"
#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uProjectFolders.h"
#include "app/uQ.h"
#include "app/uReportLayout.h"
#include "app/uTechnology.h"
#include "app/uTextOr.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uMessageDialog.h"
#include "controls/ui/uForm_Switch.h"
#include "documents/core/uCommissionDocuments.h"
#include "documents/core/uDocuments.h"
#include "documents/core/uMailing.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/core/uRefrigerant_Load_Calculation.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/uDrawingObject.h"
#include "drawings/electrical/uLokringRecapReport.h"
#include "drawings/ui/uForm_Technical_Data.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/report/ppReport.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/sys/System.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uSelectionUiCommon.h"

const TPageClass TForm_Commission::Class =
    PageClassOf<TForm_Commission>("TForm_Commission", 7, 22, 0, true, "Title_Commission");
// A QPointer turns null by itself when the page is destroyed, so other units can test it before
// use.
QPointer<TForm_Commission> Form_Commission;

namespace {

// Passed to SetLastUsedStep; it equals the 22 in the page class above, so the two have to change
// together.
constexpr int kStep = 22;

// Gives 0 for a null, closed or empty dataset and for a missing field, so callers can read 0 as
// "no row". RefreshDrawings relies on this when it looks for a drawing only if the remembered id
// is above 0.
int integer(TDataSet* d, const char* name) {
  TField* f = d && d->Active() && !d->IsEmpty() ? d->FindField(QString::fromLatin1(name)) : nullptr;
  return f ? f->AsInteger() : 0;
}

// For the load figures: they come from the drawing's row, where DrawingChanged has them
// calculated, and are not typed here. Right alignment keeps the figures in one column.
TAA_DBEdit* readOnlyEdit(QWidget* parent, const char* name, TDataSource* source, const char* field, const QRect& r) {
  TAA_DBEdit* e = NewDBEdit(parent, name, source, field, r);
  e->SetReadOnly(true);
  e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return e;
}

// The rectangle is in the parent's coordinates, and whatever is placed on the panel counts from
// the panel's own corner. The parent owns the frame.
QFrame* panel(QWidget* parent, const char* name, const QRect& r) {
  auto* f = new QFrame(parent);
  f->setObjectName(QString::fromLatin1(name));
  f->setGeometry(r);
  return f;
}

// The folder of the current grouping's commissioning documents.
QString documentsFolder(TDataSet* grouping) {
  // The title's spaces become underscores, so a title "Start up" gives the folder name "Start_up".
  // The name follows the language in use, and a null grouping is handed on as it is.
  return GetGroupFolder(nullptr, nullptr, grouping, TextOr("Title_Commission", "Commission").replace(u' ', u'_'));
}

}  // namespace

TForm_Commission::TForm_Commission(QWidget* parent) : TForm_Main(parent) {
  setObjectName(QStringLiteral("Form_Commission"));
}

TForm_Commission::~TForm_Commission() {
  // The popup was opened on DrawingDocument, a child of this page, so it goes first, while that
  // document still exists. Deleting a null pointer does nothing, which covers a popup that is not
  // open.
  delete Form_Technical_Data.data();
  // The data sources are null if FormCreate never ran. Otherwise they let go of the data modules'
  // queries here, also when the page is destroyed without Leave.
  if (DataSource_Grouping) DataSource_Grouping->SetDataSet(nullptr);
  if (DataSource_Drawing) DataSource_Drawing->SetDataSet(nullptr);
}

// Creates the controls in code. The data sources come before the grids and edits because those
// take the pointer when they are set up; the datasets behind them are attached only in EnterPage.
void TForm_Commission::FormCreate() {
  TFormTexts& t = texts_;
  // Its step's title in capitals, in the language in use.
  t.AddConstant(QStringLiteral("Title_Commission"), QStringLiteral("Commission"), [this](const QString& text) {
    SetCaption(text.toUpper());
    OriginalCaption = Caption();
  });
  TForm_Main::FormCreate();
  SkinVariant = 4;
  DataSource_Grouping = new TDataSource(this);
  DataSource_Grouping->setObjectName(QStringLiteral("DataSource_Grouping"));
  DataSource_Drawing = new TDataSource(this);
  DataSource_Drawing->setObjectName(QStringLiteral("DataSource_Drawing"));

  // The skin's panel has two title bands: the groupings and drawings under the first, the charge
  // and the documents under the second.
  Label_Grouping = NewTitleLabel(this, "Label_Grouping", {225, 81, 240, 20});
  t.Caption(Label_Grouping, QStringLiteral("C/U GROUPING"));
  AA_DBGrid_Grouping = new TAA_DBGrid(this);
  AA_DBGrid_Grouping->setObjectName(QStringLiteral("AA_DBGrid_Grouping"));
  AA_DBGrid_Grouping->setGeometry(225, 106, 240, 166);
  AA_DBGrid_Grouping->SetOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection);
  AA_DBGrid_Grouping->SetReadOnly(true);
  selui::AddColumn(AA_DBGrid_Grouping, "GR_SHORT_NAME", QStringLiteral("GROUPING"), 216, true);
  // A column title is not a control of its own, so its translation goes through a setter. Index 0
  // is the one column added just above; a column inserted before it would receive this text
  // instead.
  t.Add(QStringLiteral("AA_DBGrid_Grouping.Columns[0].Title.Caption"), QStringLiteral("GROUPING"),
        [this](const QString& s) { AA_DBGrid_Grouping->Columns()[0]->Title().SetCaption(s); });
  AA_DBGrid_Grouping->SetDataSource(DataSource_Grouping);
  AA_DBGrid_Grouping->OnDrawColumnCell = selui::DrawGroupingCell;

  Label_Drawing = NewTitleLabel(this, "Label_Drawing", {480, 81, 240, 20});
  t.Caption(Label_Drawing, QStringLiteral("DRAWING REVISION NUMBER"));
  AA_DBGrid_Drawing_Revision_Number = new TAA_DBGrid(this);
  AA_DBGrid_Drawing_Revision_Number->setObjectName(QStringLiteral("AA_DBGrid_Drawing_Revision_Number"));
  AA_DBGrid_Drawing_Revision_Number->setGeometry(480, 106, 240, 108);
  AA_DBGrid_Drawing_Revision_Number->SetOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect |
                                                dgAlwaysShowSelection);
  AA_DBGrid_Drawing_Revision_Number->SetReadOnly(true);
  selui::AddColumn(AA_DBGrid_Drawing_Revision_Number, "DR_SHORT_NAME", QStringLiteral("DRAWING"), 216, true);
  t.Add(QStringLiteral("AA_DBGrid_Drawing_Revision_Number.Columns[0].Title.Caption"), QStringLiteral("DRAWING"),
        [this](const QString& s) { AA_DBGrid_Drawing_Revision_Number->Columns()[0]->Title().SetCaption(s); });
  AA_DBGrid_Drawing_Revision_Number->SetDataSource(DataSource_Drawing);
  // A double click on the drawings acts as NEXT while NEXT is enabled.
  AA_DBGrid_Drawing_Revision_Number->OnDblClick = [this](QObject*) {
    // showPanels sets NextEnabled, so on a grouping that is still pending the double click does
    // nothing.
    if (NextEnabled) NextClick(this);
  };
  for (TAA_DBGrid* g : {AA_DBGrid_Grouping, AA_DBGrid_Drawing_Revision_Number}) NarrowTitleFont(g);

  Label_Drawing_Revision_Name = NewLabel(this, "Label_Drawing_Revision_Name", {480, 224, 70, 22}, true);
  t.Caption(Label_Drawing_Revision_Name, QStringLiteral("Name"));
  DBEdit_Drawing_Name = NewDBEdit(this, "DBEdit_Drawing_Name", DataSource_Drawing, "DR_SHORT_NAME", {555, 222, 165, 24});
  DBEdit_Drawing_Name->SetReadOnly(true);

  // The charge: the outdoor unit's own (pre-charged), then what the installer adds.
  Panel_Refrigerant = panel(this, "Panel_Refrigerant", {217, 280, 510, 158});
  // One line of the charge panel: object name and caption of the label, object name and column of
  // the edit, and the address of the member that receives the created edit.
  struct Row {
    const char* label;
    const char* text;
    const char* edit;
    const char* field;
    TAA_DBEdit** target;
  };
  t.Caption(NewTitleLabel(Panel_Refrigerant, "Label_Refrigerant_Title", {8, 0, 130, 20}), QStringLiteral("REFRIGERANT"));
  Label_Refrigerant = NewTitleLabel(Panel_Refrigerant, "Label_Refrigerant", {140, 0, 150, 20});
  t.Caption(NewTitleLabel(Panel_Refrigerant, "Label_Load", {380, 0, 122, 20}), QStringLiteral("LOAD (Kg)"));
  Panel_OU = panel(Panel_Refrigerant, "Panel_OU", {8, 30, 364, 26});
  t.Caption(NewLabel(Panel_OU, "Label_Pre_Charged", {0, 2, 150, 22}), QStringLiteral("pre-charged"));
  Label_OU = NewLabel(Panel_OU, "Label_OU", {150, 2, 214, 22}, true);
  DBEdit_Outdoor_Unit =
      readOnlyEdit(Panel_Refrigerant, "DBEdit_Outdoor_Unit", DataSource_Drawing, "DR_REFRIGERANT_LOAD_OU", {380, 30, 100, 24});
  const Row rows[] = {
      {"Label_Indoor_Units", "For Indoor units", "DBEdit_Indoor_Units", "DR_REFRIGERANT_LOAD_IU", &DBEdit_Indoor_Units},
      {"Label_Piping", "For Piping", "DBEdit_Piping", "DR_REFRIGERANT_LOAD_PIPING", &DBEdit_Piping},
      {"Label_Total", "Total", "DBEdit_Total", "DR_REFRIGERANT_LOAD_TOTAL", &DBEdit_Total}};
  // The rows continue 32 below the outdoor unit's line at 30: edits at 62, 94 and 126, labels 2
  // lower at 64, 96 and 128. The last edit ends at 150, inside the panel's height of 158; a fourth
  // row would need a taller panel.
  int y = 62;
  for (const Row& r : rows) {
    // The name is wrapped in QLatin1String so that the text is compared; == on two plain char
    // pointers would compare addresses.
    t.Caption(NewLabel(Panel_Refrigerant, r.label, {8, y + 2, 364, 22}, QLatin1String(r.label) == "Label_Total"),
              QString::fromLatin1(r.text));
    *r.target = readOnlyEdit(Panel_Refrigerant, r.edit, DataSource_Drawing, r.field, {380, y, 100, 24});
    y += 32;
  }

  // The documents: import and export of each.
  Panel_Icon = panel(this, "Panel_Icon", {217, 444, 510, 90});
  t.Caption(NewLabel(Panel_Icon, "Label_CheckList", {8, 6, 364, 22}, true), QStringLiteral("Checklist"));
  t.Caption(NewLabel(Panel_Icon, "Label_Commissioning_Report", {8, 50, 364, 22}, true),
            QStringLiteral("Commissioning Report"));
  AA_ButtonEx_CheckList_Import =
      NewIconButton(Panel_Icon, "AA_ButtonEx_CheckList_Import", QString(), 2, QPoint(380, 0));
  AA_ButtonEx_CheckList_Export =
      NewIconButton(Panel_Icon, "AA_ButtonEx_CheckList_Export", QString(), 3, QPoint(430, 0));
  AA_ButtonEx_CommissionReport_Import =
      NewIconButton(Panel_Icon, "AA_ButtonEx_CommissionReport_Import", QString(), 2, QPoint(380, 44));
  AA_ButtonEx_CommissionReport_Export =
      NewIconButton(Panel_Icon, "AA_ButtonEx_CommissionReport_Export", QString(), 3, QPoint(430, 44));
  t.Hint(AA_ButtonEx_CheckList_Import, QStringLiteral("Import checklist"));
  t.Hint(AA_ButtonEx_CheckList_Export, QStringLiteral("Export checklist"));
  t.Hint(AA_ButtonEx_CommissionReport_Import, QStringLiteral("Import commissioning report"));
  t.Hint(AA_ButtonEx_CommissionReport_Export, QStringLiteral("Export commissioning report"));
  // The click handlers below keep references to these two entries, so the table has to stay in
  // place as long as the page lives. The order matters too: entry 0 feeds the checklist buttons,
  // entry 1 the report buttons.
  const TCommissionDocument& checkList = CommissionDocuments()[0];
  const TCommissionDocument& report = CommissionDocuments()[1];
  // Makes the click handler for one document. The title is looked up at each click, so it follows
  // a change of language, and the null grouping stands for the page's current one.
  auto exportClick = [this](const TCommissionDocument& d) {
    return [this, &d](QObject*) {
      ExportGroupDocument(nullptr, TextOr(d.ExportTitleKey, d.ExportTitleText), QString::fromLatin1(d.Column), false,
                          false);
    };
  };
  AA_ButtonEx_CheckList_Export->OnClick = exportClick(checkList);
  AA_ButtonEx_CommissionReport_Export->OnClick = exportClick(report);
  AA_ButtonEx_CheckList_Import->OnClick = [this, &checkList](QObject*) { ImportGroupDocument(checkList); };
  AA_ButtonEx_CommissionReport_Import->OnClick = [this, &report](QObject*) { ImportGroupDocument(report); };

  AA_ButtonEx_TechData = NewIconButton(this, "AA_ButtonEx_TechData", QString(), 6, QPoint(225, 540));
  t.Hint(AA_ButtonEx_TechData, QStringLiteral("Technical data"));
  AA_ButtonEx_TechData->OnClick = [this](QObject*) {
    // The same button opens and closes the popup, so the pointer may be null after this call; that
    // is why it is tested before the recap handler is set.
    TForm_Ancestor_Popup::TogglePopup(DrawingDocument, Form_Technical_Data, false);
    // Its recap row prints the drawing's connection-piece recap, as on the piping page.
    if (Form_Technical_Data)
      Form_Technical_Data->OnPrintConnectionRecap = [](TDrawingObject* document) {
        if (!PrintLokringRecap(document)) SayPrintFailure(*LokringRecapReportOf(document)->ppReport_Lokring_Recap);
      };
  };

  DrawingDocument = new TDrawingObject(this);
  DrawingDocument->setObjectName(QStringLiteral("DrawingDocument"));
  // A document without a view of its own: it stays hidden when the page is shown.
  SetControlTag(DrawingDocument, 2);
  MergeFields = CreateMergeFields(this);
}

int TForm_Commission::revisionId() const { return DataModule_Project ? DataModule_Project->CurrentRevisionId() : 0; }

// Tells whether the current selection row is a trellis row. For such a grouping the charge and the
// documents are hidden but NEXT stays enabled, unlike a grouping that merely lacks a drawing or an
// outdoor unit.
bool TForm_Commission::busOnly() const {
  return DataModule_Reference && DataModule_Selection &&
         DataModule_Reference->IsTrellisRow(DataModule_Selection->MemT_Selection);
}

// Attaches the page to the shared queries. Without both data modules it does nothing, and the page
// stays unbound.
void TForm_Commission::EnterPage() {
  if (!DataModule_Selection || !Datamodule_Drawing) return;
  DataModule_Selection->OpenRevisionSelection();
  // With false the step is only noted as the last one used; RefreshDrawings passes true when the
  // later steps must become unreachable.
  if (DataModule_Project) DataModule_Project->SetLastUsedStep(kStep, false);
  DataSource_Drawing->SetDataSet(Datamodule_Drawing->IBQ_Drawing);
  DataSource_Grouping->SetDataSet(DataModule_Selection->IBQ_Groups);
  // The assignment replaces any handler set before. The lambda captures this page, so Leave has to
  // clear it before other pages scroll the same query.
  DataModule_Selection->IBQ_Groups->AfterScroll = [this](TDataSet*) { GroupChanged(); };
  Datamodule_Drawing->IBQ_Drawing->AfterScroll = [this](TDataSet*) { DrawingChanged(); };
  if (!DataModule_Selection->IBQ_Groups->Active()) DataModule_Selection->IBQ_Groups->Open();
  // Called directly because a query that was already open need not scroll here, and the page would
  // otherwise keep the state of its last visit.
  GroupChanged();
}

// If the base class refuses, the page stays fully bound and usable; the detaching starts only once
// leaving is certain.
bool TForm_Commission::Leave(bool forward) {
  if (!TForm_Main::Leave(forward)) return false;
  DataSource_Grouping->SetDataSet(nullptr);
  DataSource_Drawing->SetDataSet(nullptr);
  if (DataModule_Selection) DataModule_Selection->IBQ_Groups->AfterScroll = nullptr;
  if (Datamodule_Drawing) Datamodule_Drawing->IBQ_Drawing->AfterScroll = nullptr;
  // The popup shows this page's drawing document, so it does not outlive the visit.
  delete Form_Technical_Data.data();
  return true;
}

// The calculated charge may still be an unposted edit in the drawing's row; this is where it is
// committed. With no drawing query, or a closed one, there is nothing to save and the answer is
// true.
bool TForm_Commission::Save(bool forward) {
  if (!TForm_Main::Save(forward)) return false;
  TIBQuery* q = Datamodule_Drawing ? Datamodule_Drawing->IBQ_Drawing : nullptr;
  return !q || !q->Active() || PostAndCommitOrSay(q, true);
}

// Brings everything that depends on the grouping in line with its current row. The selection is
// filtered first because busOnly, asked further on, looks at the selection's current row.
void TForm_Commission::GroupChanged() {
  if (!DataModule_Selection) return;
  DataModule_Selection->FilterByCurrentGroup();
  DataModule_Selection->UpdateProjectCaption(TCaptionPage::Other);
  TDataSet* groups = DataModule_Selection->IBQ_Groups;
  // Puts the shared outdoor unit table on this grouping's unit; with no grouping row there is no
  // code to look for and the table stays where it is.
  if (DataModule_Reference && groups->Active() && !groups->IsEmpty())
    DataModule_Reference->kbmMemTable_Outdoor_Unit->Locate("OU_CODE", groups->FieldByName("GR_OU_CODE")->AsString());
  RefreshDrawings();
  // Also needed when no scroll event came, for example because RefreshDrawings closed the query:
  // the panels and NEXT must still be set.
  DrawingChanged();
}

// Tag 0 shows a control and tag 2 hides it. The technical data button is only ever hidden here;
// DrawingChanged shows it again afterwards, once it knows that there is data for it.
void TForm_Commission::showPanels(bool shown, bool nextEnabled) {
  for (QWidget* w : {static_cast<QWidget*>(Panel_Icon), static_cast<QWidget*>(Label_Drawing_Revision_Name),
                     static_cast<QWidget*>(DBEdit_Drawing_Name), static_cast<QWidget*>(Panel_Refrigerant)})
    SetControlTag(w, shown ? 0 : 2);
  if (!shown) SetControlTag(AA_ButtonEx_TechData, 2);
  SetHiddenTitleBand(1, !shown);  // the refrigerant panel's band
  // Set before UpdateNavigation so that the navigation is updated from the new value.
  NextEnabled = nextEnabled;
  UpdateNavigation();
}

// Reopens the drawings for the current grouping and tries to return to the drawing that was
// current before. Closing the query is how it tells DrawingChanged that there is no drawing.
void TForm_Commission::RefreshDrawings() {
  if (!DataModule_Selection || !Datamodule_Drawing) return;
  TIBQuery* q = Datamodule_Drawing->IBQ_Drawing;
  TDataSet* groups = DataModule_Selection->IBQ_Groups;
  // The tests run from left to right, so IsGroupPending is asked only when there is a current
  // grouping row.
  pending_ = !groups->Active() || groups->IsEmpty() || DataModule_Selection->IsGroupPending(true);
  const bool bus = busOnly();
  try {
    // Reopening the query would drop an edit in progress, such as a charge just stored in the row,
    // so it is posted first. The commit is left to Save.
    if (q->Active() && (q->State() == dsEdit || q->State() == dsInsert)) q->Post();
    // Read before the query is reopened, since the old row is gone afterwards. If drawing 12 was
    // current and the same grouping is loaded again, the Locate below goes back to 12; its result
    // is ignored because another grouping need not contain that id.
    const int remembered = integer(q, "DR_ID");
    if (!pending_) Datamodule_Drawing->OpenDrawings(integer(groups, "GR_ID"), 1);
    if (pending_ || q->IsEmpty()) {
      // Nothing to commission here: the later steps cannot be reached from this grouping.
      if (DataModule_Project) DataModule_Project->SetLastUsedStep(kStep, true);
      // Left closed so that the Active tests here and in DrawingChanged give "no drawing".
      q->Close();
    } else if (remembered > 0) {
      q->Locate("DR_ID", remembered);
    }
  } catch (...) {
    // Brings the page into a consistent state before the error goes on to the caller: panels
    // hidden, and NEXT enabled only for a trellis grouping that is not pending.
    showPanels(false, !pending_ && bus);
    throw;
  }
  const bool drawing = q->Active() && !q->IsEmpty();
  // The case left out, a drawing on a grouping that is not a trellis one, is settled by
  // DrawingChanged, since it also depends on the outdoor unit found by the calculation.
  if (pending_ || (!drawing && !bus))
    showPanels(false, false);
  else if (bus)
    showPanels(false, true);
}

// Recalculates the charge of the current drawing, then sets the panels, NEXT and the technical
// data button. The flag drops a nested call, should storing the charge or loading the drawing make
// the query scroll again.
void TForm_Commission::DrawingChanged() {
  if (drawingChanging_ || !Datamodule_Drawing) return;
  drawingChanging_ = true;
  // Clears the flag on every way out, the early return and exceptions included; if it stayed set,
  // later scrolls would be ignored.
  auto done = qScopeGuard([this] { drawingChanging_ = false; });
  TIBQuery* q = Datamodule_Drawing->IBQ_Drawing;
  const bool drawing = q->Active() && !q->IsEmpty();
  const bool bus = busOnly();
  bool outdoorUnit = false;
  // The load figures reach the screen through the drawing's row and its data source, while the two
  // reference labels are not bound to data and are set by hand.
  if (drawing && !bus) {
    TRefrigerant_Load_Calculation charge;
    charge.StoreInDrawing(q);
    Label_Refrigerant->setText(charge.RefrigerantReference);
    Label_OU->setText(u' ' + charge.OutdoorUnitReference + u' ');
    outdoorUnit = !charge.OutdoorUnitCode.isEmpty();
  }
  // The order of the tests is the rule: pending wins over trellis, so a trellis grouping that is
  // pending still blocks NEXT. The full page needs both a drawing and an outdoor unit code.
  if (pending_)
    showPanels(false, false);
  else if (bus)
    showPanels(false, true);
  else if (!drawing || !outdoorUnit)
    showPanels(false, false);
  else
    showPanels(true, true);
  // The button for the technical data is already hidden by then, as each outcome without a drawing
  // passes false to showPanels.
  if (!drawing) return;
  // Loaded before the probe below, which is asked about this document.
  DrawingDocument->LoadDrawing(integer(q, "DR_ID"), nullptr, nullptr, -1, true, 5);
  // The drawing's technical data stay at hand whenever the popup has rows for it, also where there
  // is nothing to commission.
  // A popup of its own, made and freed at once: the one the user may have open stays.
  QPointer<TForm_Technical_Data> probe;
  const bool technicalData = TForm_Ancestor_Popup::TogglePopup(DrawingDocument, probe, true) == 1;
  // Has to follow showPanels, which hides this button whenever the panels are hidden; set earlier,
  // it would be lost for a drawing without a charge.
  SetControlTag(AA_ButtonEx_TechData, technicalData ? 0 : 2);
}

// A column that belongs to no commissioning document, or the lack of a current row, ends the call
// without a message. A grouping dataset that is passed in takes precedence over the page's own.
void TForm_Commission::ExportGroupDocument(TDataSet* grouping, const QString& title, const QString& column, bool silent,
                                           bool pdf) {
  const TCommissionDocument* document = CommissionDocumentOf(column);
  TDataSet* row = grouping ? grouping : (DataModule_Selection ? DataModule_Selection->IBQ_Groups : nullptr);
  if (!document || !row || !row->Active() || row->IsEmpty()) return;
  if (silent) {
    ProduceGroupDocument(row, revisionId(), column, title, pdf, AppendixList);
    return;
  }
  // Filled before the dialog because the proposed file name is built from the same merge record.
  FillMergeFields(MergeFields, revisionId(), row->FieldByName(QStringLiteral("GR_SHORT_NAME"))->AsString());
  // A stored document keeps its own kind; a merged one is an OpenDocument text.
  QString extension = WordDocumentExtension(row->FieldByName(column)->AsBytes());
  if (extension.isEmpty()) extension = QStringLiteral("odt");
  TFileChoice choice;
  choice.Save = true;
  choice.Title = title;
  choice.Directory = documentsFolder(grouping);
  choice.FileName = SafeFolderName(CommissionDocumentName(MergeFields, *document)) + u'.' + extension;
  // For odt this gives "odt (*.odt)|*.odt", so the dialog offers just the kind of file that will
  // be written.
  choice.Filter = extension + QStringLiteral(" (*.") + extension + QStringLiteral(")|*.") + extension;
  choice.DefaultExtension = extension;
  if (!CoreServices().ChooseFile(choice) || choice.FileName.isEmpty()) return;
  ProcessMessages();
  writeGroupDocument(row, *document, choice.FileName);
  ProcessMessages();
}

// Takes one of two ways: a stored document is written out as it is, otherwise a template is merged
// into the target.
void TForm_Commission::writeGroupDocument(TDataSet* grouping, const TCommissionDocument& document,
                                          const QString& target) {
  const QString column = QString::fromLatin1(document.Column);
  // An empty value counts as no document, just like a null one; import asks before replacing by
  // the same rule.
  if (!grouping->FieldByName(column)->IsNull() && !grouping->FieldByName(column)->AsBytes().isEmpty()) {
    QString why;
    const QString written = WriteStoredGroupDocument(grouping, column, target, &why);
    // An empty path means failure, with the reason in why. On success the returned path, not the
    // requested target, is the one opened.
    if (written.isEmpty()) {
      CoreServices().ShowError(CantCreateText(target, why));
      return;
    }
    ShowDocumentToUser(QFileInfo(written).absolutePath());
    ShowDocumentToUser(written);
    return;
  }
  // No stored document: the catalogue's template of the grouping's product line, merged.
  const QString code = grouping->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
  TMemTable* units = DataModule_Reference ? DataModule_Reference->kbmMemTable_Outdoor_Unit : nullptr;
  QString technology;
  // If the unit is not in the table, technology stays empty and the template search decides. For
  // the page's current grouping this Locate lands on the unit GroupChanged already chose, so the
  // shared table does not move to another one.
  if (units && units->Locate("OU_CODE", code)) technology = units->FieldByName(QStringLiteral("TC_CODE"))->AsString();
  const QByteArray model = CommissionTemplate(technology, DocumentLanguageCode(), document);
  if (model.isEmpty()) {
    CoreServices().ShowError(TextOr("_MsgErr_No_Document_Template",
                                    "There is no document model for this product line in the language in use."));
    return;
  }
  // The merge reads its template from a file, while the model is held in memory, hence the
  // temporary copy.
  const QString templateFile = MakeTempFileName(QStringLiteral("YBX"));
  // Set up before the write so that a partly written file is removed too, on each way out of the
  // function.
  auto removeTemplate = qScopeGuard([&templateFile] {
    if (!templateFile.isEmpty()) QFile::remove(templateFile);
  });
  QString why;
  // With an empty name the write is not tried, and the two failures get different messages: one
  // names the temporary folder, the other the file and its size.
  if (templateFile.isEmpty() || !sys::WriteWholeFile(templateFile, {model}, &why)) {
    CoreServices().ShowError(templateFile.isEmpty() ? CantCreateText(PrivateTempDirName(), why)
                                                    : WriteFailureReason(templateFile, model.size()));
    return;
  }
  ShowDocumentToUser(QFileInfo(target).absolutePath());
  // Puts the merge record on its row before the merge reads it.
  MergeFields->First();
  TMailing mailing;
  try {
    mailing.Merge(templateFile, target, MergeFields);
  } catch (const ECannot_Open_File& e) {  // its data file: what() says why
    CoreServices().ShowError(QString::fromUtf8(e.what()));
  }
}

// Nothing in the database is touched until the file has been read, accepted and, where it replaces
// another, confirmed. From then on the document is either committed or the change is undone and an
// error shown.
void TForm_Commission::ImportGroupDocument(const TCommissionDocument& document) {
  TDataSet* groups = DataModule_Selection ? DataModule_Selection->IBQ_Groups : nullptr;
  if (!groups || !groups->Active() || groups->IsEmpty()) return;
  TFileChoice choice;
  choice.Title = TextOr(document.ImportTitleKey, document.ImportTitleText);
  choice.Directory = documentsFolder(nullptr);
  choice.Filter = QStringLiteral("Documents (*.odt;*.doc;*.docx)|*.odt;*.doc;*.docx");
  if (!CoreServices().ChooseFile(choice) || choice.FileName.isEmpty()) return;
  // Only a whole document the word processor opens replaces the stored one.
  QString refused;
  const QByteArray bytes = ReadDocumentToStore(choice.FileName, &refused);
  if (bytes.isEmpty()) {
    WritePdfLog(QStringLiteral("import of ") + choice.FileName + QStringLiteral(" refused : ") + refused);
    CoreServices().ShowError(refused);
    return;
  }
  const QString column = QString::fromLatin1(document.Column);
  TField* field = groups->FieldByName(column);
  // The question is asked only when there is something to replace; any answer but OK leaves the
  // stored document as it is.
  if (!field->IsNull() && !field->AsBytes().isEmpty() &&
      ShowMessageDialog(TextOr("_MsgWarn_EraseFile", "WARNING ! This will replace your current file version."),
                        mtWarning, mbOKCancel) != mrOk)
    return;
  auto* query = dynamic_cast<TIBQuery*>(groups);
  // Turns true only after a successful commit, so a false result, an exception and a dataset that
  // is not a TIBQuery all end in the same clean-up below.
  bool stored = false;
  try {
    // Edit is called only from browse state; a row already being edited just takes the new value.
    if (groups->State() == dsBrowse) groups->Edit();
    field->SetAsBytes(bytes);
    stored = query && PostAndCommit(query, true);
  } catch (const std::exception& e) {
    WritePdfLog(QStringLiteral("import of ") + choice.FileName + QStringLiteral(" failed : ") + QString::fromUtf8(e.what()));
  }
  if (!stored) {
    // Cancel drops the change in the row, and the rollback then undoes what may have reached the
    // database. The retaining form keeps the transaction's context, so the open queries stay
    // usable.
    if (groups->State() == dsEdit) groups->Cancel();
    try {
      if (query && query->Transaction() && query->Transaction()->InTransaction()) query->Transaction()->RollbackRetaining();
    } catch (const std::exception&) {
      // the connection is gone; nothing was stored
    }
    CoreServices().ShowError(TextOr("_MsgErr_Cant_Save_Document", "The document could not be stored."));
    return;
  }
  CoreServices().ShowInformation(TextOr(document.ImportedKey, document.ImportedText));
}

// Picks the next page by the technology of the current selection row. With no row the line is
// empty, and without the reference module the bit is 0; a bit other than that of Multi leads to
// the switches page.
void TForm_Commission::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  if (!Form_Draw) return;
  const QString line = DataModule_Selection && DataModule_Selection->MemT_Selection->Active() &&
                               !DataModule_Selection->MemT_Selection->IsEmpty()
                           ? DataModule_Selection->MemT_Selection->FieldByName("IS_TECHNOLOGY_CATEGORY")->AsString()
                           : QString();
  const int bit = DataModule_Reference ? DataModule_Reference->GetTechnologyBit(line) : 0;
  if (bit == BitOf(TTechnology::Multi))
    Form_Draw->OpenPage(Form_Project_End, this, true);
  else
    Form_Draw->OpenPage(Form_Switch, this, true);
}

// moc's code for the classes of uForm_Commission.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Commission.cpp"
