#include "documents/uForm_Lokring_Quotation.h"

#include "Comp/ui/AA_ButtonEx.h"
#include "app/uCommonRoutines.h"
#include "app/uDataModule_Project.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uReportHeader.h"
#include "documents/core/uLokringList.h"
#include "documents/uArticleReport.h"
#include "documents/uDocumentPages.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ppReport.h"
#include "platform/report/ui/ppViewer.h"

const TPageClass TForm_Lokring_Quotation::Class = PageClassOf<TForm_Lokring_Quotation>(
    "TForm_Lokring_Quotation", 6, 21, 1, false, "Title_Lokring_Quotation");
QPointer<TForm_Lokring_Quotation> Form_Lokring_Quotation;

namespace {

constexpr int kStep = 21;

const char* const kPipelineNames[TLokringList::SectionCount] = {
    "ppJITPipeline_LoktubeYT", "ppJITPipeline_LoktubeYP", "ppJITPipeline_Loktube",        "ppJITPipeline_Straight",
    "ppJITPipeline_Reducer",   "ppJITPipeline_Flare",     "ppJITPipeline_Without_Lokring", "ppJITPipeline_Stopper",
    "ppJITPipeline_Insert",    "ppJITPipeline_Lokprep"};

}  // namespace

TForm_Lokring_Quotation::TForm_Lokring_Quotation(QWidget* parent) : TForm_Main(parent) {
  setObjectName(QStringLiteral("Form_Lokring_Quotation"));
  ppViewer_Quantitative = NewPageViewer(this, "ppViewer_Quantitative");
  const TViewerPageButtons buttons =
      NewViewerPageButtons(this, "AA_ButtonEx_Print_Equipment_List", QStringLiteral("Print equipment list"));
  AA_ButtonEx_Previous_Page = buttons.Previous;
  AA_ButtonEx_Next_Page = buttons.Next;
  AA_ButtonEx_Print_Equipment_List = buttons.Print;
  AA_ButtonEx_Export_Equipment_List = NewViewerPageButton(this, "AA_ButtonEx_Export_Equipment_List",
                                                          QStringLiteral("Export Vulkan Lokring equipment list to file"));
  OpenExportedFile = [](const QString& file) { OpenDocument(file, true); };
  List = new TLokringList(this);
  buildReport();
  QList<QPair<QString, QString>> keys = {
      {QStringLiteral("VULKAN LOKRING EQUIPMENT LIST"), QStringLiteral("_Report_Lokring_Equipment_List")},
      {QStringLiteral("DESIGNATION"), QStringLiteral("_Report_Col_Designation")},
      {QStringLiteral("QTY"), QStringLiteral("_Report_Col_Qty")},
      {QStringLiteral("REFERENCE"), QStringLiteral("_Report_Col_Reference")},
      {QStringLiteral("TOTAL"), QStringLiteral("_Report_Total")}};
  for (int s = 0; s < TLokringList::SectionCount; ++s)
    keys << qMakePair(TLokringList::SectionTitle(TLokringList::TSection(s)), QStringLiteral("_Report_Lokring_Section_%1").arg(s));
  TranslateReportLabels(FormTexts(), ppReport_Main, keys);
  FormTexts().AddConstant(QStringLiteral("_Report_Insert_Note"), ppMemoInsert->Lines.join(u'\n'),
                          [this](const QString& text) { ppMemoInsert->Lines = text.split(u'\n'); });
}

TForm_Lokring_Quotation::~TForm_Lokring_Quotation() { ppViewer_Quantitative->SetReport(nullptr); }

void TForm_Lokring_Quotation::buildReport() {
  TppReport* r = ppReport_Main = new TppReport(this);
  r->PrinterSetup.DocumentName = QStringLiteral("VULKAN LOKRING EQUIPMENT LIST");
  r->NoDataBehaviors = ndBlankReport;
  // The firm's header, then the press-fitting system's logo on the right, as on the recap.
  const TReportHeader header = AddReportHeader(r, QStringLiteral("VULKAN LOKRING EQUIPMENT LIST"));
  AddReportFooter(r);
  r->HeaderBand()->BeforePrint = [header](TppBand*) {
    PrepareHeader(header, {});
    SetReportImageFromResource(header.ppImage_Title_Right, QStringLiteral("ImageLokringInside"));
    header.ppImage_Title_Right->MaintainAspectRatio = true;
  };

  // The note on the inserts' codes stands above the page number.
  TppBand* footer = r->FooterBand();
  for (TppComponent* c : footer->Objects()) c->SetTop(c->Top() + 16);
  footer->SetHeight(footer->Height() + 16);
  ppMemoInsert = new TppMemo(footer);
  ppMemoInsert->SetBand(footer);
  ppMemoInsert->SetName(QStringLiteral("ppMemoInsert"));
  ppMemoInsert->Font.Size = 7;
  ppMemoInsert->Lines = {
      QStringLiteral("* The last two figures of a stabilisation insert's code give the wall thickness of the tube: "
                     "\"6,35 VH Ms 10\" is the insert of a 1/4 inch copper tube with a 1.0 mm wall; with a 0.8 mm "
                     "wall it is \"6,35 VH Ms 08\"."),
      QStringLiteral("For wall thicknesses greater than 1.5 mm, stabilisation inserts are not necessary.")};
  ppMemoInsert->SetBoundsInUnits(0, 1, 184.6, 14);

  TppBand* detail = r->DetailBand();
  detail->SetHeight(0);
  for (int s = 0; s < TLokringList::SectionCount; ++s) {
    const auto section = TLokringList::TSection(s);
    TppJITPipeline* p = NewTablePipeline(
        this, QString::fromLatin1(kPipelineNames[s]), [this, section]() -> TDataSet* { return List->Table(section); },
        [](TDataSet* t, const QString& field) -> QVariant {
          if (field.compare(QLatin1String("FI_REFERENCE"), Qt::CaseInsensitive) == 0)
            return t->FieldByName(QStringLiteral("lkup_reference"))->AsString();
          if (field.compare(QLatin1String("FI_DESIGNATION"), Qt::CaseInsensitive) == 0)
            return t->FieldByName(QStringLiteral("lkup_designation"))->AsString();
          if (field.compare(QLatin1String("FI_QUANTITY"), Qt::CaseInsensitive) == 0)
            return t->FieldByName(QStringLiteral("FI_QUANTITY"))->Value();
          return {};
        });
    p->SetFieldNames({QStringLiteral("FI_REFERENCE"), QStringLiteral("FI_QUANTITY"), QStringLiteral("FI_DESIGNATION")});
    Pipelines << p;
    AddArticleSection(detail, QStringLiteral("ppSubReport_%1").arg(QString::fromLatin1(kPipelineNames[s]).mid(14)),
                      TLokringList::SectionTitle(section), p,
                      {{QStringLiteral("DESIGNATION"), QStringLiteral("FI_DESIGNATION"), 90},
                       {QStringLiteral("QTY"), QStringLiteral("FI_QUANTITY"), 25},
                       {QStringLiteral("REFERENCE"), QStringLiteral("FI_REFERENCE"), 69.6}},
                      QStringLiteral("FI_QUANTITY"));
  }
}

void TForm_Lokring_Quotation::FormCreate() {
  TForm_Main::FormCreate();
  SetUpViewerPage(this, ppViewer_Quantitative, viewerButtons(), [this] { AA_ButtonEx_Print_Equipment_ListClick(); });
  AA_ButtonEx_Export_Equipment_List->OnClick = [this](QObject*) { AA_ButtonEx_Export_Equipment_ListClick(); };
}

void TForm_Lokring_Quotation::FormResize() { LayoutViewerPage(ppViewer_Quantitative, viewerButtons()); }

TViewerPageButtons TForm_Lokring_Quotation::viewerButtons() const {
  TViewerPageButtons b{AA_ButtonEx_Previous_Page, AA_ButtonEx_Next_Page, AA_ButtonEx_Print_Equipment_List};
  b.Export = AA_ButtonEx_Export_Equipment_List;
  return b;
}

bool TForm_Lokring_Quotation::BuildLokringList(bool fill) {
  const bool hasPieces = List->BuildLokringList(fill);
  if (Form_Draw) Form_Draw->SetStepVisited(hasPieces, kStep);
  return hasPieces;
}

bool RevisionHasConnectionPieces() {
  if (Form_Lokring_Quotation) return Form_Lokring_Quotation->BuildLokringList(false);
  TLokringList list;
  const bool hasPieces = list.BuildLokringList(false);
  if (Form_Draw) Form_Draw->SetStepVisited(hasPieces, kStep);
  return hasPieces;
}

void TForm_Lokring_Quotation::RefreshPage() {
  if (DataModule_Project) DataModule_Project->SetLastUsedStep(kStep, false);
  BuildLokringList(true);
  ppViewer_Quantitative->Reset();
  ppReport_Main->Reset();
  ppViewer_Quantitative->SetReport(ppReport_Main);
  ppViewer_Quantitative->RegenerateReport();
}

void TForm_Lokring_Quotation::EnterPage() {
  RefreshPage();
}

void TForm_Lokring_Quotation::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  if (Form_Draw) Form_Draw->OpenPage(Form_Commission, this, true);
}

void TForm_Lokring_Quotation::AA_ButtonEx_Print_Equipment_ListClick() { ppViewer_Quantitative->Print(); }

void TForm_Lokring_Quotation::AA_ButtonEx_Export_Equipment_ListClick() {
  ExportListToFile(QStringLiteral("Export Vulkan Lokring equipment list to file"),
                   [this](QIODevice* stream) { List->WriteExport(stream); }, OpenExportedFile);
}
