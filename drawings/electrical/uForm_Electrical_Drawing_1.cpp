#include "drawings/electrical/uForm_Electrical_Drawing_1.h"

#include <QBuffer>
#include <QScopeGuard>

#include "Comp/ui/AA_ButtonEx.h"
#include "app/uManager.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uReportHeader.h"
#include "app/ui/uViewerPage.h"
#include "drawings/electrical/uPowerSupply.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ui/ppViewer.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uSelectionUiCommon.h"

const TPageClass TForm_Electrical_Drawing_1::Class = PageClassOf<TForm_Electrical_Drawing_1>(
    "TForm_Electrical_Drawing_1", 4, 17, 1, false, "Title_Electrical_Drawing_Power_Supply");
QPointer<TForm_Electrical_Drawing_1> Form_Electrical_Drawing_1;

namespace {

constexpr int kProductDescriptionStep = 19;

// The power-supply report's labels stand 2 mm above their half font size.
TppLabel* label(TppBand* band, const QString& caption, double left, double top, double width, double size = 9) {
  return AddReportLabel(band, caption, left, top, width, size, false, 2);
}

TppDBText* dbText(TppBand* band, TppDataPipeline* pipeline, const char* field, double left, double top, double width) {
  auto* t = new TppDBText(band);
  t->SetBand(band);
  t->DataPipeline = pipeline;
  t->DataField = QString::fromLatin1(field);
  t->Font.Size = 9;
  t->SetBoundsInUnits(left, top, width, 6.5);
  return t;
}

QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

TForm_Electrical_Drawing_1::TForm_Electrical_Drawing_1(QWidget* parent) : TForm_Main(parent) {
  setObjectName(QStringLiteral("Form_Electrical_Drawing_1"));
  ppViewer_Main = NewPageViewer(this, "ppViewer_Main");
  const TViewerPageButtons buttons =
      NewViewerPageButtons(this, "AA_ButtonEx_Print_Power_Supply", QStringLiteral("Print"));
  AA_ButtonEx_Previous_Page = buttons.Previous;
  AA_ButtonEx_Next_Page = buttons.Next;
  AA_ButtonEx_Print_Power_Supply = buttons.Print;
  kbmMemTable_Power_Supply = new TMemTable(this);
  kbmMemTable_Power_Supply->setObjectName(QStringLiteral("kbmMemTable_Power_Supply"));
  DefinePowerSupplyTable(kbmMemTable_Power_Supply);
  DataSource_Power_Supply = new TDataSource(this);
  DBPipeline_Power_Supply = new TppDBPipeline(this);
  DBPipeline_Power_Supply->SetDataSource(DataSource_Power_Supply);
  buildReport();
  TranslateReportLabels(FormTexts(), ppReport_Main,
                        {{QStringLiteral("POWER SUPPLY"), QStringLiteral("_Power_Supply_Drawing_Type_Title")},
                         {QStringLiteral("Connection :"), QStringLiteral("_Report_Connection")},
                         {QStringLiteral("Voltage :"), QStringLiteral("_Report_Voltage")},
                         {QStringLiteral("Max current :"), QStringLiteral("_Report_Max_Current")},
                         {QStringLiteral("Elect. Prot. Size :"), QStringLiteral("_Report_Protection_Size")},
                         {QStringLiteral("Power Supply Line Size :"), QStringLiteral("_Report_Supply_Line_Size")},
                         {QStringLiteral("The above wire size and protections are selected at the maximum current of the "
                                         "unit according to EN-60 335-1.Adapt this data to local codes and field configuration."),
                          QStringLiteral("_Report_Wire_Size_Note")},
                         {QStringLiteral("If nominal voltage of indoor units is 240V, change the primary voltage of the "
                                         "tranformer by using connector CN20 instead of CN21."),
                          QStringLiteral("_Report_Transformer_Note")}});
}

TForm_Electrical_Drawing_1::~TForm_Electrical_Drawing_1() { ppViewer_Main->SetReport(nullptr); }

void TForm_Electrical_Drawing_1::buildReport() {
  TppReport* r = ppReport_Main = new TppReport(this);
  r->PrinterSetup.DocumentName = QStringLiteral("POWER SUPPLY");
  r->DataPipeline = DBPipeline_Power_Supply;
  r->NoDataBehaviors = ndBlankReport;
  ppLabel_Group = AddReportHeader(r, QStringLiteral("POWER SUPPLY"), [this] { return GroupName; }).ppLabel_Group;

  TppBand* detail = r->DetailBand();
  detail->SetHeight(36);
  auto* reference = dbText(detail, DBPipeline_Power_Supply, "FI_REFERENCE", 0, 1, 120);
  reference->Font.Bold = true;
  reference->Font.Size = 10;
  ppImage_Picture = new TppImage(detail);
  ppImage_Picture->SetBand(detail);
  ppImage_Picture->DataPipeline = DBPipeline_Power_Supply;
  ppImage_Picture->DataField = QStringLiteral("FI_PICTURE");
  ppImage_Picture->Stretch = true;
  ppImage_Picture->MaintainAspectRatio = true;
  ppImage_Picture->Center = true;
  ppImage_Picture->SetBoundsInUnits(0, 8, 30, 26);
  ppImage_Earth = new TppImage(detail);
  ppImage_Earth->SetBand(detail);
  ppImage_Earth->Stretch = true;
  ppImage_Earth->SetBoundsInUnits(34, 14, 8, 8);
  ppLabel_X = label(detail, QStringLiteral("X"), 34, 26, 4);
  ppDBText_Number = dbText(detail, DBPipeline_Power_Supply, "FI_NUMBER", 38, 26, 10);
  // The count shows only above 1 (read from its text; no integer counts as 0).
  auto countAboveOne = [this] {
    bool ok = false;
    const int n = DBPipeline_Power_Supply->GetFieldValue(QStringLiteral("FI_NUMBER")).toString().toInt(&ok);
    return ok && n > 1;
  };
  ppLabel_X->OnPrint = [countAboveOne](TppComponent* c) { c->SetVisible(countAboveOne()); };
  ppDBText_Number->OnPrint = [countAboveOne](TppComponent* c) { c->SetVisible(countAboveOne()); };
  const struct {
    const char* caption;
    const char* field;
  } values[] = {{"Connection :", "FI_CODE_POWER_SUPPLY"},
                {"Voltage :", "FI_VOLTAGE"},
                {"Max current :", "FI_MAXIMUM_INTENSITY"},
                {"Elect. Prot. Size :", "FI_ELECTRICAL_PROT"},
                {"Power Supply Line Size :", "FI_POWER_SUPPLY_LINE"}};
  double top = 8;
  for (const auto& v : values) {
    TppLabel* caption = label(detail, QString::fromLatin1(v.caption), 60, top, 45);
    dbText(detail, DBPipeline_Power_Supply, v.field, 106, top, 78);
    if (QLatin1String(v.field) == QLatin1String("FI_MAXIMUM_INTENSITY")) {
      ppLabel_Max_Current = caption;
      caption->SetName(QStringLiteral("ppLabel_Max_Current"));
      caption->OnPrint = [this](TppComponent* c) {
        c->SetVisible(!DBPipeline_Power_Supply->GetFieldValue(QStringLiteral("FI_MAXIMUM_INTENSITY")).toString().isEmpty());
      };
    }
    top += 5.2;
  }
  r->BeforePrint = [this](TppProducer*) { ppImage_Earth->LoadPicture(png(EarthPicture(Printing))); };

  // The firm's footer under the two notes on the wire sizes.
  TppBand* footer = AddReportFooter(r).Band;
  for (TppComponent* c : footer->Objects()) c->SetTop(c->Top() + 20);
  footer->SetHeight(footer->Height() + 20);
  auto* note1 = label(footer, QStringLiteral("The above wire size and protections are selected at the maximum current of the unit "
                                             "according to EN-60 335-1.Adapt this data to local codes and field configuration."),
                      0, 0, 184.6, 8);
  note1->WordWrap = true;
  note1->SetHeight(9);
  label(footer, QStringLiteral("If nominal voltage of indoor units is 240V, change the primary voltage of the tranformer "
                               "by using connector CN20 instead of CN21."),
        0, 10, 184.6, 8)
      ->WordWrap = true;
}

void TForm_Electrical_Drawing_1::FormCreate() {
  TForm_Main::FormCreate();
  SetUpViewerPage(this, ppViewer_Main, viewerButtons(), [this] { AA_ButtonEx_Print_Power_SupplyClick(); });
}

void TForm_Electrical_Drawing_1::FormResize() { LayoutViewerPage(ppViewer_Main, viewerButtons()); }

TViewerPageButtons TForm_Electrical_Drawing_1::viewerButtons() const {
  return {AA_ButtonEx_Previous_Page, AA_ButtonEx_Next_Page, AA_ButtonEx_Print_Power_Supply};
}

void TForm_Electrical_Drawing_1::LoadPowerSupply(int drawingId, const QString& groupName) {
  if (drawingId <= 0) return;
  GroupName = groupName;
  FillPowerSupplyTable(drawingId, kbmMemTable_Power_Supply, CurrentPowerSupplyLabels(drawingId));
  DataSource_Power_Supply->SetDataSet(kbmMemTable_Power_Supply);
}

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
  if (drawingId > 0) {
    ppViewer_Main->SetReport(ppReport_Main);
    ppViewer_Main->RegenerateReport();
  }
}

void TForm_Electrical_Drawing_1::EnterPage() {
  RefreshPage();
}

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
  auto clear = qScopeGuard([this] { Printing = false; });
  ppViewer_Main->Print();
}
