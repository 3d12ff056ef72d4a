/*
 * Builds the equipment list report of the current revision, shows it in a page viewer, and prints
 * or exports it. Entering the page reopens the selection query for that revision, binds the check
 * box to its row and builds the list in the mode the row holds. A toggle of the box, or a click on
 * its label, builds the list again. Leaving takes away the click handler and the row, and Save
 * posts the row. The viewer, the print command and the export work from the one report that the
 * page owns.
 */
#include "documents/uForm_Quotation.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include "Comp/AA_DBControls/AA_DBControls.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uDataModule_Project.h"
#include "app/uCommonRoutines.h"
#include "app/uQ.h"
#include "app/uTextOr.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uReportHeader.h"
#include "documents/core/uEquipmentList.h"
#include "documents/core/uArticleReport.h"
#include "documents/uDocumentPages.h"
#include "documents/core/uEquipmentListReport.h"
#include "documents/uForm_Lokring_Quotation.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ppReport.h"
#include "platform/report/ui/ppViewer.h"
#include "selection/uDataModule_Selection.h"

const TPageClass TForm_Quotation::Class =
    PageClassOf<TForm_Quotation>("TForm_Quotation", 6, 20, 0, true, "Title_Quotation");
QPointer<TForm_Quotation> Form_Quotation;

namespace {

constexpr int kStepInFormQuotation = 20;

QString SFormQuotation(const char* text) { return QString::fromLatin1(text); }

}  // namespace

// Creates and connects the controls without opening a query or building a list; that waits for
// EnterPage. The buttons get their click handlers in FormCreate.
TForm_Quotation::TForm_Quotation(QWidget* parent) : TForm_Main(parent) {
  setObjectName(QStringLiteral("Form_Quotation"));
  ppViewer_Quantitative = NewPageViewer(this, "ppViewer_Quantitative");
  const TViewerPageButtons buttons =
      NewViewerPageButtons(this, "AA_ButtonEx_Print_Equipment_List", QStringLiteral("Print equipment list"));
  AA_ButtonEx_Previous_Page = buttons.Previous;
  AA_ButtonEx_Next_Page = buttons.Next;
  AA_ButtonEx_Print_Equipment_List = buttons.Print;
  AA_ButtonEx_Export_Equipment_List =
      NewViewerPageButton(this, "AA_ButtonEx_Export_Equipment_List", QStringLiteral("Export equipment list to file"));
  DataSource_Selection = new TDataSource(this);
  DataSource_Selection->setObjectName(QStringLiteral("DataSource_Selection"));
  AA_DBCheckBox_SortBy_Group = new TAA_DBCheckBox(this);
  AA_DBCheckBox_SortBy_Group->setObjectName(QStringLiteral("AA_DBCheckBox_SortBy_Group"));
  // The row's field holds 1 for a list per group and 0 for a single list. The data source has no
  // dataset until RefreshEquipmentList gives it one.
  AA_DBCheckBox_SortBy_Group->SetDataField(QStringLiteral("SE_QUOTATION_BY_GROUP"));
  AA_DBCheckBox_SortBy_Group->SetValueChecked(QStringLiteral("1"));
  AA_DBCheckBox_SortBy_Group->SetValueUnchecked(QStringLiteral("0"));
  AA_DBCheckBox_SortBy_Group->setGeometry(0, 0, 20, 22);
  AA_DBCheckBox_SortBy_Group->SetDataSource(DataSource_Selection);
  // It stands on the dark band of the viewer's buttons.
  Label_SortBy_Group = NewLabel(this, QStringLiteral("Label_SortBy_Group"), QStringLiteral("Sort by Group"), QRect(0, 0, 120, 22),
                                TTextLook().Coloured(Qt::white));
  // A QLabel has no click signal, so eventFilter watches its mouse events.
  Label_SortBy_Group->installEventFilter(this);
  OpenExportedFile = [](const QString& file) { OpenSavedDocument(file, true); };
  Report = new TEquipmentListReport(this);
  // Shortcuts to parts of Report, which stays their owner; do not delete them through these
  // members.
  ppReport_Main = Report->ppReport_Main;
  ppLabel_Group = Report->ppLabel_Group;
  ppDBPipeline_Group = Report->ppDBPipeline_Group;
  List = Report->List;
  ArticlePipelines = Report->ArticlePipelines;
  FormTexts().Constant(Label_SortBy_Group, SFormQuotation("_Lib_Sort_By_Group"));
  // The tool tip the button already has goes in as the text that belongs to the key, and the
  // setter puts a translation in its place.
  FormTexts().AddConstant(SFormQuotation("_Hint_Export_Equipment_List"), AA_ButtonEx_Export_Equipment_List->toolTip(),
                          [this](const QString& text) { AA_ButtonEx_Export_Equipment_List->setToolTip(text); });
  FormTexts().AddConstant(SFormQuotation("_Hint_Print_Equipment_List"), AA_ButtonEx_Print_Equipment_List->toolTip(),
                          [this](const QString& text) { AA_ButtonEx_Print_Equipment_List->setToolTip(text); });
  TranslateReportLabels(FormTexts(), ppReport_Main, TEquipmentListReport::LabelKeys());
}

TForm_Quotation::~TForm_Quotation() {
  // The links are cut here, while both ends still exist; Qt deletes the child objects only after
  // this body has run. The selection query belongs to the data module, not to the page.
  ppViewer_Quantitative->SetReport(nullptr);
  DataSource_Selection->SetDataSet(nullptr);
}

bool TForm_Quotation::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label_SortBy_Group && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Label_SortBy_GroupClick();
    // The release is consumed here; other events take the base class's way.
    return true;
  }
  return TForm_Main::eventFilter(watched, event);
}

void TForm_Quotation::FormCreate() {
  TForm_Main::FormCreate();
  SetUpViewerPage(this, ppViewer_Quantitative, viewerButtons(), [this] { AA_ButtonEx_Print_Equipment_ListClick(); });
  AA_ButtonEx_Export_Equipment_List->OnClick = [this](QObject*) { AA_ButtonEx_Export_Equipment_ListClick(); };
}

// FormCreate and FormResize both take the buttons from here, so that set-up and layout work on the
// same set.
TViewerPageButtons TForm_Quotation::viewerButtons() const {
  TViewerPageButtons b{AA_ButtonEx_Previous_Page, AA_ButtonEx_Next_Page, AA_ButtonEx_Print_Equipment_List};
  b.Export = AA_ButtonEx_Export_Equipment_List;
  b.Left = 300;
  return b;
}

void TForm_Quotation::FormResize() {
  LayoutViewerPage(ppViewer_Quantitative, viewerButtons());
  // Read only after LayoutViewerPage, which places the button. QRect::right() is the last pixel
  // inside: a button over x 300 to 399 puts the box at 420, and the box, 20 wide, puts the label
  // at 440.
  const QRect e = AA_ButtonEx_Export_Equipment_List->geometry();
  AA_DBCheckBox_SortBy_Group->move(e.right() + 1 + 20, e.top() + 5);
  Label_SortBy_Group->move(AA_DBCheckBox_SortBy_Group->geometry().right() + 1, e.top() + 5);
}

bool TForm_Quotation::BuildEquipmentList() {
  // Counts attempts, so a build that returns false is counted too.
  ++BuildCount;
  return Report->Build(AA_DBCheckBox_SortBy_Group->isChecked());
}

void TForm_Quotation::showList() {
  // The data must be in place before RegenerateReport makes the pages from it.
  BuildEquipmentList();
  ppViewer_Quantitative->Reset();
  ppReport_Main->Reset();
  ppViewer_Quantitative->SetReport(ppReport_Main);
  ppViewer_Quantitative->RegenerateReport();
}

void TForm_Quotation::RefreshEquipmentList() {
  if (DataModule_Project) DataModule_Project->SetLastUsedStep(kStepInFormQuotation, false);
  TIBQuery* selection = DataModule_Selection ? DataModule_Selection->IBQ_Selection : nullptr;
  // Taken before the row is bound, to tell afterwards whether binding changed the box. Unchecked
  // before and a row holding 1 takes the click handler's path; an unchanged box takes showList
  // directly.
  const bool before = AA_DBCheckBox_SortBy_Group->isChecked();
  if (selection) {
    // Closed first, so that the query runs again with the new revision. Without a project module
    // the revision is 0.
    selection->Close();
    selection->ParamByName(QStringLiteral("RE_ID")).SetValue(DataModule_Project ? DataModule_Project->CurrentRevisionId() : 0);
    selection->Open();
  }
  // Set on every entry, because Leave clears it.
  AA_DBCheckBox_SortBy_Group->OnClick = [this](QObject*) { AA_DBCheckBox_SortBy_GroupClick(); };
  DataSource_Selection->SetDataSet(selection);
  // A box that changed with the row has its click run, which builds the list; else build here.
  if (AA_DBCheckBox_SortBy_Group->isChecked() != before) AA_DBCheckBox_SortBy_GroupClick();
  else showList();
}

void TForm_Quotation::Label_SortBy_GroupClick() {
  TDataSet* row = DataSource_Selection->DataSet();
  // Without a row there is nowhere to store the choice, so the label does nothing.
  if (!row || !row->Active() || row->IsEmpty()) return;
  // A click on the box: it turns over what it shows (a click on the box just before may not be
  // in the row yet) and runs its click handler.
  AA_DBCheckBox_SortBy_Group->click();
}

void TForm_Quotation::AA_DBCheckBox_SortBy_GroupClick() {
  // A change of the box while the page is being left must not build a list.
  if (Leaving) return;
  showList();
}

void TForm_Quotation::EnterPage() {
  RefreshEquipmentList();
}

bool TForm_Quotation::Leave(bool forward) {
  // When the base class refuses, the page stays as it is, with box and row still bound.
  if (!TForm_Main::Leave(forward)) return false;
  // The handler goes before the dataset, so a box that changes on losing its row cannot start a
  // build.
  AA_DBCheckBox_SortBy_Group->OnClick = nullptr;
  DataSource_Selection->SetDataSet(nullptr);
  return true;
}

bool TForm_Quotation::Save(bool forward) {
  if (!TForm_Main::Save(forward)) return false;
  TIBQuery* selection = DataModule_Selection ? DataModule_Selection->IBQ_Selection : nullptr;
  // No query, or a closed one, has nothing to store and counts as saved; otherwise the result of
  // posting decides.
  return !selection || !selection->Active() || PostAndCommitOrSay(selection, true);
}

void TForm_Quotation::NextClick(QObject* sender) {
  TForm_Main::NextClick(sender);
  if (!Form_Draw) return;
  if (RevisionHasConnectionPieces())
    Form_Draw->OpenPage(Form_Lokring_Quotation, this, true);
  else
    Form_Draw->OpenPage(Form_Commission, this, true);
}

void TForm_Quotation::AA_ButtonEx_Print_Equipment_ListClick() { PrintPageViewer(ppViewer_Quantitative); }

void TForm_Quotation::AA_ButtonEx_Export_Equipment_ListClick() {
  // Writes the list of the last build, so the file has the grouping that the viewer shows.
  ExportListToFile(TextOr("_Hint_Export_Equipment_List", "Export equipment list to file"),
                   [this](QIODevice* stream) { List->WriteExport(stream); }, OpenExportedFile);
}

// moc's code for the classes of uForm_Quotation.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Quotation.cpp"
