/*
 * Shows the switch settings of the current drawing as a report in a viewer and lets the user
 * change them from there. Entering the page takes the group and the drawing from the open queries,
 * has the report prepare its list and lays it out. A click on a mark in the report opens the
 * choose dialog, and a short timer then lays the report out again. Busy is held from that click to
 * the end of the new layout, so clicks cannot overlap.
 */
#include "controls/ui/uForm_Switch.h"

#include <QScopeGuard>
#include <QTimer>

#include "Comp/ui/AA_ButtonEx.h"
#include "app/pages/uForm_Project.h"
#include "app/uDataModule_Project.h"
#include "app/uStartupRegistry.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uReportHeader.h"
#include "controls/core/uSwitchReport.h"
#include "app/ui/uViewerPage.h"
#include "controls/core/AA_ppDipSwitch.h"
#include "controls/ui/uForm_Choose_Switch.h"
#include "drawings/core/uPowerSupply.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ui/ppViewer.h"
#include "selection/uDataModule_Selection.h"

const TPageClass TForm_Switch::Class = PageClassOf<TForm_Switch>("TForm_Switch", 7, 23, 1, true, "Title_Switch");
QPointer<TForm_Switch> Form_Switch;


// GroupName and Printing are references into Report, so the class must keep declaring Report
// before them: members are initialised in declaration order, not in the order written here.
TForm_Switch::TForm_Switch(QWidget* parent)
    : TForm_Main(parent), Report(new TSwitchReport(this)), GroupName(Report->GroupName), Printing(Report->Printing) {
  setObjectName(QStringLiteral("Form_Switch"));
  ppViewer_Switch = NewPageViewer(this, "ppViewer_Switch");
  const TViewerPageButtons buttons =
      NewViewerPageButtons(this, "AA_ButtonEx_Print_Switch", QStringLiteral("Print switches"));
  AA_ButtonEx_Previous_Page = buttons.Previous;
  AA_ButtonEx_Next_Page = buttons.Next;
  AA_ButtonEx_Print_Switch = buttons.Print;
  FormTexts().AddConstant(QStringLiteral("_Hint_Print_Switches"), AA_ButtonEx_Print_Switch->toolTip(),
                          [this](const QString& text) { AA_ButtonEx_Print_Switch->setToolTip(text); });
  DataSource_Switch = Report->DataSource_Switch;
  ppDBPipeline_Switch = Report->ppDBPipeline_Switch;
  ppReport_Main = Report->ppReport_Main;
  ppLabel_Warning = Report->ppLabel_Warning;
  ppImage_Entity = Report->ppImage_Entity;
  Label_Modify = Report->Label_Modify;
  Shape_Modify = Report->Shape_Modify;
  Report->OnModify = [this](int lineId) { Label_ModifyDrawCommandClick(lineId); };
  Timer_Switch = new QTimer(this);
  Timer_Switch->setObjectName(QStringLiteral("Timer_Switch"));
  Timer_Switch->setSingleShot(true);
  Timer_Switch->setInterval(10);
  DeferRecalculation(Timer_Switch);
  connect(Timer_Switch, &QTimer::timeout, this, [this] {
    Timer_Switch->stop();
    RefreshSwitchReport();
  });
  TranslateReportLabels(FormTexts(), ppReport_Main, TSwitchReport::LabelKeys());
}

// The viewer and the data source let go of the report and the list first, so neither is still
// attached when the rows are removed.
TForm_Switch::~TForm_Switch() {
  ppViewer_Switch->SetReport(nullptr);
  DataSource_Switch->SetDataSet(nullptr);
  // The list belongs to the page's report: closing the page empties it.
  if (DataModule_Switch && DataModule_Switch->kbmMemTable_Switch->Active())
    DataModule_Switch->kbmMemTable_Switch->EmptyTable();
}

void TForm_Switch::FormCreate() {
  TForm_Main::FormCreate();
  // Print goes through the page's own handler, not straight to the viewer, so that Printing is set
  // while it runs.
  SetUpViewerPage(this, ppViewer_Switch, viewerButtons(), [this] { AA_ButtonEx_Print_SwitchClick(); });
}

void TForm_Switch::FormResize() { LayoutViewerPage(ppViewer_Switch, viewerButtons()); }

TViewerPageButtons TForm_Switch::viewerButtons() const {
  return {AA_ButtonEx_Previous_Page, AA_ButtonEx_Next_Page, AA_ButtonEx_Print_Switch};
}

void TForm_Switch::PrepareSwitchReport(int drawingId, const QString& groupName) {
  Busy = false;
  GroupLabel = groupName;
  DrawingValues = Report->Prepare(drawingId, groupName);
}

void TForm_Switch::RefreshSwitchPage() {
  ppViewer_Switch->Reset();
  QString group;
  if (DataModule_Selection && DataModule_Selection->IBQ_Groups && DataModule_Selection->IBQ_Groups->Active())
    if (TField* f = DataModule_Selection->IBQ_Groups->FindField(QStringLiteral("GR_SHORT_NAME"))) group = f->AsString();
  // Stays 0 when no drawing query is open or it has no row; the report is still prepared, with
  // that id.
  int drawingId = 0;
  if (Datamodule_Drawing && Datamodule_Drawing->IBQ_Drawing && Datamodule_Drawing->IBQ_Drawing->Active() &&
      !Datamodule_Drawing->IBQ_Drawing->IsEmpty())
    drawingId = Datamodule_Drawing->IBQ_Drawing->FieldByName(QStringLiteral("DR_ID"))->AsInteger();
  PrepareSwitchReport(drawingId, group);
  if (DataModule_Project) DataModule_Project->SetLastUsedStep(23, false);
  Printing = false;
  ppViewer_Switch->Reset();
  RefreshSwitchReport();
}

void TForm_Switch::RefreshSwitchReport() {
  // Clears Busy on every way out, so a layout that throws does not leave the marks dead.
  const auto idle = qScopeGuard([this] { Busy = false; });
  ppReport_Main->Reset();
  ppViewer_Switch->SetReport(ppReport_Main);
  ppViewer_Switch->RegenerateReport();
}

void TForm_Switch::EnterPage() {
  RefreshSwitchPage();
}

bool TForm_Switch::Leave(bool forward) {
  // When the base class refuses, the page stays open and must keep its data source attached.
  if (!TForm_Main::Leave(forward)) return false;
  DataSource_Switch->SetDataSet(nullptr);
  return true;
}

bool TForm_Switch::Save(bool forward) {
  if (!TForm_Main::Save(forward)) return false;
  // Without the data module there is nothing to store, which counts as saved; a failed store makes
  // the whole save fail.
  return !DataModule_Switch || DataModule_Switch->SaveStoredSettings();
}

void TForm_Switch::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  if (Form_Draw) Form_Draw->OpenPage(Form_Project_End, this, true);
}

// Busy stays true after this returns: a second click before the timer fires is dropped. The
// dialog's result is not looked at, so the report is laid out again after a cancel too.
void TForm_Switch::Label_ModifyDrawCommandClick(int lineId) {
  if (Busy || !Form_Draw) return;
  Busy = true;
  // The drawing's values are those kept by the last PrepareSwitchReport; they are not read again
  // for each click.
  TForm_Infos infos(TForm_Params{lineId, DrawingValues.IndoorUnitCount, DrawingValues.Length, DrawingValues.Lowest,
                                 DrawingValues.Highest});
  try {
    Form_Draw->ShowModalForm(Form_Choose_Switch, this, &infos);
  } catch (...) {
    // Without this start, Busy would stay true after a failed dialog and "Modify" would be ignored
    // until the page is prepared again.
    Timer_Switch->start();
    throw;
  }
  // The report is laid out again once the click has returned (it is the report's own command).
  Timer_Switch->start();
}

void TForm_Switch::AA_ButtonEx_Print_SwitchClick() {
  Printing = true;
  // The flag is cleared even when printing throws; otherwise later layouts would still be made as
  // for a printer.
  const auto clear = qScopeGuard([this] { Printing = false; });
  PrintPageViewer(ppViewer_Switch);
}

void RegisterSwitchPages() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStepPage(Form_Switch, TStartupStage::FirstOpen, 170);
}

// moc's code for the classes of uForm_Switch.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Switch.cpp"
