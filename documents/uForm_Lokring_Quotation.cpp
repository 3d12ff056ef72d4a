/*
 * Joins a list of connection pieces, the report laid over it and a viewer into one page. The
 * constructor creates them and registers their texts, FormCreate connects the buttons, and each
 * entry to the page goes through RefreshPage, which fills the list before the report is generated.
 * The list is shared state: the export writes it as last filled, and RevisionHasConnectionPieces
 * works on the same list once the page exists.
 */
#include "documents/uForm_Lokring_Quotation.h"

#include "Comp/ui/AA_ButtonEx.h"
#include "app/uCommonRoutines.h"
#include "app/uDataModule_Project.h"
#include "app/uTextOr.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uReportHeader.h"
#include "documents/core/uLokringList.h"
#include "documents/core/uArticleReport.h"
#include "documents/uDocumentPages.h"
#include "documents/core/uLokringReport.h"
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

// Equals the 21 in the page class above; the two have to change together.
constexpr int kStepInFormLokringQuotation = 21;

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
  FormTexts().AddConstant(QStringLiteral("_Hint_Print_Equipment_List"), AA_ButtonEx_Print_Equipment_List->toolTip(),
                          [this](const QString& text) { AA_ButtonEx_Print_Equipment_List->setToolTip(text); });
  FormTexts().AddConstant(QStringLiteral("_Hint_Export_Lokring_Equipment_List"),
                          AA_ButtonEx_Export_Equipment_List->toolTip(),
                          [this](const QString& text) { AA_ButtonEx_Export_Equipment_List->setToolTip(text); });
  OpenExportedFile = [](const QString& file) { OpenSavedDocument(file, true); };
  Report = new TLokringReport(this);
  // These members only point at parts of Report, so they are valid just as long as it is. The
  // texts below are registered after them because they reach into the report.
  ppReport_Main = Report->ppReport_Main;
  ppMemoInsert = Report->ppMemoInsert;
  List = Report->List;
  Pipelines = Report->Pipelines;
  TranslateReportLabels(FormTexts(), ppReport_Main, TLokringReport::LabelKeys());
  // The note's lines travel as one text joined by line feeds and are split again on return, so a
  // translation "a\nb" gives two lines and may have more or fewer than the original.
  FormTexts().AddConstant(TLokringReport::InsertNoteKey(), ppMemoInsert->Lines.join(u'\n'),
                          [this](const QString& text) { ppMemoInsert->Lines = text.split(u'\n'); });
}

// The viewer lets go of the report while both still exist; the page's children are deleted only
// after this body.
TForm_Lokring_Quotation::~TForm_Lokring_Quotation() { ppViewer_Quantitative->SetReport(nullptr); }

void TForm_Lokring_Quotation::FormCreate() {
  TForm_Main::FormCreate();
  SetUpViewerPage(this, ppViewer_Quantitative, viewerButtons(), [this] { AA_ButtonEx_Print_Equipment_ListClick(); });
  AA_ButtonEx_Export_Equipment_List->OnClick = [this](QObject*) { AA_ButtonEx_Export_Equipment_ListClick(); };
}

void TForm_Lokring_Quotation::FormResize() { LayoutViewerPage(ppViewer_Quantitative, viewerButtons()); }

// Used by both FormCreate and FormResize, so the same four buttons are set up and laid out.
TViewerPageButtons TForm_Lokring_Quotation::viewerButtons() const {
  TViewerPageButtons b{AA_ButtonEx_Previous_Page, AA_ButtonEx_Next_Page, AA_ButtonEx_Print_Equipment_List};
  b.Export = AA_ButtonEx_Export_Equipment_List;
  return b;
}

bool TForm_Lokring_Quotation::BuildLokringList(bool fill) { return BuildConnectionPieceList(List, fill); }

bool BuildConnectionPieceList(TLokringList* list, bool fill) {
  const bool hasPieces = list->BuildLokringList(fill);
  // The answer is passed on when it is false as well, so the step's mark follows the current
  // revision.
  if (Form_Draw) Form_Draw->SetStepVisited(hasPieces, kStepInFormLokringQuotation);
  return hasPieces;
}

bool RevisionHasConnectionPieces() {
  if (Form_Lokring_Quotation) return Form_Lokring_Quotation->BuildLokringList(false);
  // Before the page exists a temporary list is enough, as only the answer is wanted.
  TLokringList list;
  return BuildConnectionPieceList(&list, false);
}

// The order matters: the list is filled first, then viewer and report drop their earlier pages,
// and only then is the report generated from the new data.
void TForm_Lokring_Quotation::RefreshPage() {
  if (DataModule_Project) DataModule_Project->SetLastUsedStep(kStepInFormLokringQuotation, false);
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

void TForm_Lokring_Quotation::AA_ButtonEx_Print_Equipment_ListClick() { PrintPageViewer(ppViewer_Quantitative); }

void TForm_Lokring_Quotation::AA_ButtonEx_Export_Equipment_ListClick() {
  // Writes the list itself, not the report's pages, so the export holds what the last RefreshPage
  // filled in.
  ExportListToFile(TextOr("_Hint_Export_Lokring_Equipment_List", "Export Vulkan Lokring equipment list to file"),
                   [this](QIODevice* stream) { List->WriteExport(stream); }, OpenExportedFile);
}

// moc's code for the classes of uForm_Lokring_Quotation.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Lokring_Quotation.cpp"
