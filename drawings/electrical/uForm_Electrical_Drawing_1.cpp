/*
 * Shows the power supply report in a viewer inside a page, with previous, next and print buttons.
 * The report object holds the table, data source, pipeline and labels; the page keeps pointers and
 * references to them, so both work on one shared state. On entry the page reads the current
 * drawing and group from the data modules, loads the report and regenerates the viewer. Leaving
 * unbinds the data source, and the next entry loads the report again.
 */
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"

#include <QScopeGuard>

#include "Comp/ui/AA_ButtonEx.h"
#include "app/uManager.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uReportHeader.h"
#include "app/ui/uViewerPage.h"
#include "drawings/core/uPowerSupplyReport.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/ibx/IBQuery.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ui/ppViewer.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uSelectionUiCommon.h"

const TPageClass TForm_Electrical_Drawing_1::Class = PageClassOf<TForm_Electrical_Drawing_1>(
    "TForm_Electrical_Drawing_1", 4, 17, 1, false, "Title_Electrical_Drawing_Power_Supply");
QPointer<TForm_Electrical_Drawing_1> Form_Electrical_Drawing_1;

namespace {

// NextClick looks up the page to show next by this step number.
constexpr int kProductDescriptionStep = 19;

}  // namespace

// Report must stay declared before Printing and GroupName in the class: members are initialised in
// declaration order, and the two references bind to fields of the report just created.
TForm_Electrical_Drawing_1::TForm_Electrical_Drawing_1(QWidget* parent)
    : TForm_Main(parent), Report(new TPowerSupplyReport(this)), Printing(Report->Printing), GroupName(Report->GroupName) {
  setObjectName(QStringLiteral("Form_Electrical_Drawing_1"));
  ppViewer_Main = NewPageViewer(this, "ppViewer_Main");
  const TViewerPageButtons buttons =
      NewViewerPageButtons(this, "AA_ButtonEx_Print_Power_Supply", QStringLiteral("Print"));
  AA_ButtonEx_Previous_Page = buttons.Previous;
  AA_ButtonEx_Next_Page = buttons.Next;
  AA_ButtonEx_Print_Power_Supply = buttons.Print;
  kbmMemTable_Power_Supply = Report->kbmMemTable_Power_Supply;
  DataSource_Power_Supply = Report->DataSource_Power_Supply;
  DBPipeline_Power_Supply = Report->DBPipeline_Power_Supply;
  ppReport_Main = Report->ppReport_Main;
  ppImage_Picture = Report->ppImage_Picture;
  ppImage_Earth = Report->ppImage_Earth;
  ppLabel_X = Report->ppLabel_X;
  ppDBText_Number = Report->ppDBText_Number;
  ppLabel_Max_Current = Report->ppLabel_Max_Current;
  ppLabel_Group = Report->ppLabel_Group;
  TranslateReportLabels(FormTexts(), ppReport_Main, TPowerSupplyReport::LabelKeys());
}

// The viewer lets go of the report first, so it holds no pointer to it while the page's children
// are destroyed.
TForm_Electrical_Drawing_1::~TForm_Electrical_Drawing_1() { ppViewer_Main->SetReport(nullptr); }

void TForm_Electrical_Drawing_1::FormCreate() {
  TForm_Main::FormCreate();
  SetUpViewerPage(this, ppViewer_Main, viewerButtons(), [this] { AA_ButtonEx_Print_Power_SupplyClick(); });
}

void TForm_Electrical_Drawing_1::FormResize() { LayoutViewerPage(ppViewer_Main, viewerButtons()); }

TViewerPageButtons TForm_Electrical_Drawing_1::viewerButtons() const {
  return {AA_ButtonEx_Previous_Page, AA_ButtonEx_Next_Page, AA_ButtonEx_Print_Power_Supply};
}

void TForm_Electrical_Drawing_1::LoadPowerSupply(int drawingId, const QString& groupName) {
  Report->Load(drawingId, groupName);
}

// The drawing id stays 0 when the drawing list is missing, closed or empty, and the group name
// stays empty in the same way when the group list gives none.
void TForm_Electrical_Drawing_1::RefreshPage() {
  int drawingId = 0;
  if (Datamodule_Drawing && Datamodule_Drawing->IBQ_Drawing && Datamodule_Drawing->IBQ_Drawing->Active() &&
      !Datamodule_Drawing->IBQ_Drawing->IsEmpty())
    drawingId = Datamodule_Drawing->IBQ_Drawing->FieldByName(QStringLiteral("DR_ID"))->AsInteger();
  QString group;
  if (DataModule_Selection && DataModule_Selection->IBQ_Groups && DataModule_Selection->IBQ_Groups->Active())
    if (TField* f = DataModule_Selection->IBQ_Groups->FindField(QStringLiteral("GR_SHORT_NAME"))) group = f->AsString();
  LoadPowerSupply(drawingId, group);
  Printing = false;
  ppViewer_Main->Reset();
  ppReport_Main->Reset();
  // Without a drawing the viewer stays reset and nothing is generated.
  if (drawingId > 0) {
    ppViewer_Main->SetReport(ppReport_Main);
    ppViewer_Main->RegenerateReport();
  }
}

void TForm_Electrical_Drawing_1::EnterPage() {
  RefreshPage();
}

// The base class may refuse to leave; the data source then stays bound, because the page is still
// in use.
bool TForm_Electrical_Drawing_1::Leave(bool forward) {
  if (!TForm_Main::Leave(forward)) return false;
  DataSource_Power_Supply->SetDataSet(nullptr);
  return true;
}

void TForm_Electrical_Drawing_1::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  if (TForm_Main* next = selui::StepPage(kProductDescriptionStep)) Form_Draw->ShowPage(next, this, true);
}

void TForm_Electrical_Drawing_1::AA_ButtonEx_Print_Power_SupplyClick() {
  Printing = true;
  // The guard lowers the flag even when printing throws, so later display on screen does not run
  // with Printing still set.
  auto clear = qScopeGuard([this] { Printing = false; });
  PrintPageViewer(ppViewer_Main);
}

// moc's code for the classes of uForm_Electrical_Drawing_1.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Electrical_Drawing_1.cpp"
