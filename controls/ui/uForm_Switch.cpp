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
#include "app/ui/uViewerPage.h"
#include "controls/core/AA_ppDipSwitch.h"
#include "controls/ui/uForm_Choose_Switch.h"
#include "drawings/electrical/uPowerSupply.h"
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

namespace {

// The bars of the units and banks: red 189, green 39, blue 46.
const QColor kBarColour(189, 39, 46);
constexpr double kColumnWidth = 85.99;  // millimetres

// The switches report's labels stand 2 mm above their half font size.
TppLabel* label(TppBand* band, const QString& caption, double left, double top, double width, double size,
                bool bold = false, QColor colour = Qt::black) {
  TppLabel* l = AddReportLabel(band, caption, left, top, width, size, bold, 2);
  l->Font.Color = colour;
  return l;
}

TppDBText* dbText(TppBand* band, TppDataPipeline* pipeline, const char* field, double left, double top, double width,
                  double size) {
  auto* t = new TppDBText(band);
  t->SetBand(band);
  t->DataPipeline = pipeline;
  t->DataField = QString::fromLatin1(field);
  t->Font.Size = size;
  t->Font.Bold = true;
  t->Font.Color = Qt::white;
  t->SetBoundsInUnits(left, top, width, size * 0.5 + 2);
  return t;
}

TppShape* bar(TppBand* band, double top, double height) {
  auto* s = new TppShape(band);
  s->SetBand(band);
  s->PenWidth = 0;
  s->BrushColor = kBarColour;
  s->SetBoundsInUnits(0, top, kColumnWidth, height);
  return s;
}

void line(TppBand* band, TppLinePosition position, double left, double top, double width, double height) {
  auto* l = new TppLine(band);
  l->SetBand(band);
  l->Position = position;
  l->Color = kBarColour;
  l->SetBoundsInUnits(left, top, width, height);
}

void sideLines(TppBand* band, double top, double height) {
  line(band, TppLinePosition::lpLeft, 0, top, 1, height);
  line(band, TppLinePosition::lpRight, kColumnWidth - 1, top, 1, height);
}

}  // namespace

TForm_Switch::TForm_Switch(QWidget* parent) : TForm_Main(parent) {
  setObjectName(QStringLiteral("Form_Switch"));
  ppViewer_Switch = NewPageViewer(this, "ppViewer_Switch");
  const TViewerPageButtons buttons =
      NewViewerPageButtons(this, "AA_ButtonEx_Print_Switch", QStringLiteral("Print switches"));
  AA_ButtonEx_Previous_Page = buttons.Previous;
  AA_ButtonEx_Next_Page = buttons.Next;
  AA_ButtonEx_Print_Switch = buttons.Print;
  DataSource_Switch = new TDataSource(this);
  DataSource_Switch->setObjectName(QStringLiteral("DataSource_Switch"));
  ppDBPipeline_Switch = new TppDBPipeline(this);
  ppDBPipeline_Switch->SetDataSource(DataSource_Switch);
  Timer_Switch = new QTimer(this);
  Timer_Switch->setObjectName(QStringLiteral("Timer_Switch"));
  Timer_Switch->setSingleShot(true);
  Timer_Switch->setInterval(10);
  connect(Timer_Switch, &QTimer::timeout, this, [this] {
    Timer_Switch->stop();
    RefreshSwitchReport();
  });
  buildReport();
  TranslateReportLabels(
      FormTexts(), ppReport_Main,
      {{QStringLiteral("SWITCHES"), QStringLiteral("_Report_Switches")},
       {QStringLiteral("Warning : adjustment of the switches must be checked and corrected if necesssary."),
        QStringLiteral("_Report_Switches_Warning")},
       {QStringLiteral("Modify"), QStringLiteral("_Report_Modify")},
       {QStringLiteral("The black square shows the switch position."), QStringLiteral("_Report_Switch_Position")}});
}

TForm_Switch::~TForm_Switch() {
  ppViewer_Switch->SetReport(nullptr);
  DataSource_Switch->SetDataSet(nullptr);
  // The list belongs to the page's report: closing the page empties it.
  if (DataModule_Switch && DataModule_Switch->kbmMemTable_Switch->Active())
    DataModule_Switch->kbmMemTable_Switch->EmptyTable();
}

void TForm_Switch::buildReport() {
  TppReport* r = ppReport_Main = new TppReport(this);
  r->PrinterSetup.DocumentName = QStringLiteral("SWITCHES");
  r->DataPipeline = ppDBPipeline_Switch;
  r->NoDataBehaviors = ndBlankReport;
  r->Columns = 2;
  r->ColumnPositions = {19050, 105040};
  r->ColumnWidth = 85990;

  const TReportHeader firm = AddReportHeader(r, QStringLiteral("SWITCHES"), [this] { return GroupName; });
  TppBand* header = firm.Band;
  const double firmHeight = header->Height();
  header->SetHeight(firmHeight + 7);
  ppLabel_Warning = label(header, QStringLiteral("Warning : adjustment of the switches must be checked and corrected if necesssary."),
                          0, firmHeight, 172, 8, true, kBarColour);
  ppLabel_Warning->SetName(QStringLiteral("ppLabel_Warning"));
  ppLabel_Warning->SetVisible(false);

  // One unit per column: its label on a bar, its picture below.
  TppGroup* unit = r->AddGroup(QStringLiteral("FI_NBIU"));
  unit->NewColumn = true;
  TppBand* unitHeader = unit->HeaderBand();
  unitHeader->SetHeight(40);
  bar(unitHeader, 0, 7);
  auto* code = dbText(unitHeader, ppDBPipeline_Switch, "RP_CODE", 2, 1, kColumnWidth - 4, 10);
  code->SetName(QStringLiteral("ppDBText_RP_CODE"));
  ppImage_Entity = new TppImage(unitHeader);
  ppImage_Entity->SetBand(unitHeader);
  ppImage_Entity->SetName(QStringLiteral("ppImage_Entity"));
  ppImage_Entity->DataPipeline = ppDBPipeline_Switch;
  ppImage_Entity->DataField = QStringLiteral("RP_PICTURE");
  ppImage_Entity->Stretch = true;
  ppImage_Entity->MaintainAspectRatio = true;
  ppImage_Entity->Center = true;
  ppImage_Entity->SetBoundsInUnits(20, 8.5, 46, 30);
  sideLines(unitHeader, 7, 33);

  // One bank: its code and setting on a bar, the bank drawn below, the "Modify" mark at the left.
  TppBand* detail = r->DetailBand();
  detail->SetHeight(31);
  bar(detail, 0, 8.5);
  dbText(detail, ppDBPipeline_Switch, "DW_CODE", 2, 1.5, 16, 9);
  auto* description = dbText(detail, ppDBPipeline_Switch, "DS_DESCRIPTION", 20, 0.5, kColumnWidth - 22, 8);
  description->WordWrap = true;
  description->SetHeight(7.5);
  auto* bank = new TAA_ppDipSwitch(detail);
  bank->SetBand(detail);
  bank->SetName(QStringLiteral("AA_ppDipSwitch_Switch"));
  bank->DataPipeline = ppDBPipeline_Switch;
  bank->DataField = QStringLiteral("NBSWITCHPOS");
  bank->SetBoundsInUnits(20.373, 10, 64.823, 19.579);
  Shape_Modify = new TppShape(detail);
  Shape_Modify->SetBand(detail);
  Shape_Modify->SetName(QStringLiteral("Shape_Modify"));
  Shape_Modify->Shape = TppShapeType::stRoundRect;
  Shape_Modify->PenColor = QColor(255, 0, 0);
  Shape_Modify->BrushClear = true;
  Shape_Modify->SetBoundsInUnits(2, 15.5, 15.5, 6);
  Label_Modify = label(detail, QStringLiteral("Modify"), 3.5, 16.5, 12.5, 8, true, QColor(255, 0, 0));
  Label_Modify->SetName(QStringLiteral("Label_Modify"));
  Label_Modify->Alignment = TppTextAlignment::taCenter;
  for (TppComponent* mark : {static_cast<TppComponent*>(Shape_Modify), static_cast<TppComponent*>(Label_Modify)}) {
    mark->OnPrint = [this](TppComponent* c) { c->SetVisible(markShown()); };
    // The command carries its line, which a click reports.
    mark->OnDrawCommandCreate = [this](TppComponent*, TppDrawCommand* command) {
      command->ClickValue = ppDBPipeline_Switch->GetFieldValue(QStringLiteral("DW_ID"));
    };
    mark->OnDrawCommandClick = [this](TppComponent*, TppDrawCommand* command) {
      if (command->ClickValue.isValid()) Label_ModifyDrawCommandClick(command->ClickValue.toInt());
    };
  }
  sideLines(detail, 8.5, 22.5);
  line(detail, TppLinePosition::lpBottom, 0, 30, kColumnWidth, 1);

  TppBand* footer = r->FooterBand();
  footer->SetHeight(16);
  label(footer, QStringLiteral("The black square shows the switch position."), 0, 0, 172, 8);
  auto* project = label(footer, QString(), 0, 8, 120, 8);
  project->OnGetText = [this](TppComponent*, QString& text) {
    TDataSet* t = DataSource_Switch->DataSet();
    if (!t || !t->Active() || t->IsEmpty()) return;
    text = t->FieldByName(QStringLiteral("FI_PROJECT"))->AsString() + QStringLiteral(" - ") +
           t->FieldByName(QStringLiteral("FI_REVISION"))->AsString() + QStringLiteral(" - ") +
           t->FieldByName(QStringLiteral("FI_DRAWING"))->AsString();
  };
  auto* page = new TppSystemVariable(footer);
  page->SetBand(footer);
  page->VarType = TppSystemVarType::vtPageNoDesc;
  page->Font.Size = 8;
  page->Alignment = TppTextAlignment::taRightJustify;
  page->SetBoundsInUnits(130, 8, 42, 5);
}

bool TForm_Switch::markShown() const {
  if (Printing) return false;
  return ppDBPipeline_Switch->GetFieldValue(QStringLiteral("DW_READ_ONLY")).toInt() != 1;
}

void TForm_Switch::FormCreate() {
  TForm_Main::FormCreate();
  SetUpViewerPage(this, ppViewer_Switch, viewerButtons(), [this] { AA_ButtonEx_Print_SwitchClick(); });
}

void TForm_Switch::FormResize() { LayoutViewerPage(ppViewer_Switch, viewerButtons()); }

TViewerPageButtons TForm_Switch::viewerButtons() const {
  return {AA_ButtonEx_Previous_Page, AA_ButtonEx_Next_Page, AA_ButtonEx_Print_Switch};
}

void TForm_Switch::PrepareSwitchReport(int drawingId, const QString& groupName) {
  Busy = false;
  GroupName = groupName;
  GroupLabel = groupName;
  if (!DataModule_Switch) return;
  if (DataModule_Selection) DataModule_Selection->OpenRevisionSelection();
  DataSource_Switch->SetDataSet(DataModule_Switch->kbmMemTable_Switch);
  const TPowerSupplyLabels l = CurrentPowerSupplyLabels(drawingId);
  DrawingValues = DataModule_Switch->BuildSwitchList(drawingId, {l.Project, l.Revision, groupName, l.Drawing});
}

void TForm_Switch::RefreshSwitchPage() {
  ppViewer_Switch->Reset();
  QString group;
  if (DataModule_Selection && DataModule_Selection->IBQ_Groups && DataModule_Selection->IBQ_Groups->Active())
    if (TField* f = DataModule_Selection->IBQ_Groups->FindField(QStringLiteral("GR_SHORT_NAME"))) group = f->AsString();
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
  const auto idle = qScopeGuard([this] { Busy = false; });
  ppReport_Main->Reset();
  ppViewer_Switch->SetReport(ppReport_Main);
  ppViewer_Switch->RegenerateReport();
}

void TForm_Switch::EnterPage() {
  RefreshSwitchPage();
}

bool TForm_Switch::Leave(bool forward) {
  if (!TForm_Main::Leave(forward)) return false;
  DataSource_Switch->SetDataSet(nullptr);
  return true;
}

bool TForm_Switch::Save(bool forward) {
  if (!TForm_Main::Save(forward)) return false;
  return !DataModule_Switch || DataModule_Switch->SaveStoredSettings();
}

void TForm_Switch::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  if (Form_Draw) Form_Draw->OpenPage(Form_Project_End, this, true);
}

void TForm_Switch::Label_ModifyDrawCommandClick(int lineId) {
  if (Busy || !Form_Draw) return;
  Busy = true;
  TForm_Infos infos(TForm_Params{lineId, DrawingValues.IndoorUnitCount, DrawingValues.Length, DrawingValues.Lowest,
                                 DrawingValues.Highest});
  try {
    Form_Draw->ShowModalForm(Form_Choose_Switch, this, &infos);
  } catch (...) {
    Timer_Switch->start();
    throw;
  }
  // The report is laid out again once the click has returned (it is the report's own command).
  Timer_Switch->start();
}

void TForm_Switch::AA_ButtonEx_Print_SwitchClick() {
  Printing = true;
  const auto clear = qScopeGuard([this] { Printing = false; });
  ppViewer_Switch->Print();
}

void RegisterSwitchPages() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStepPage(Form_Switch, TStartupStage::FirstOpen, 170);
}
