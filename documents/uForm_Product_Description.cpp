/*
 * Builds the product descriptions of the current revision as read-only rich text documents, shows
 * one at a time, and prints, saves or copies it. Entering the page starts a short timer, which
 * leads through ShowDescription to BuildDescription; that fills DocumentRows from the description
 * blocks and makes an edit control per row, tied to it by the FI_BOOKMARK number. Moving in the
 * grid then picks the control to show. Messages are processed during a build, so Cancelled and
 * buildSerial_ tell it when to stop. WriteProductDescription runs the same build silently and
 * prints all the documents in one go.
 */
#include "documents/uForm_Product_Description.h"

#include <QIODevice>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTextDocument>
#include <QTimer>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_Fonctions.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/ExRichEdit.h"
#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uStartupRegistry.h"
#include "app/uTextOr.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uFormTexts.h"
#include "app/ui/uReportHeader.h"
#include "app/ui/uViewerPage.h"
#include "app/ui/uControlFactory.h"
#include "documents/core/uDocuments.h"
#include "documents/core/uRtfWriter.h"
#include "documents/core/uArticleReport.h"
#include "documents/uDocumentPages.h"
#include "documents/uForm_Quotation.h"
#include "documents/uForm_Technical_Data_Product_Description.h"
#include "documents/core/uProductDescriptionReport.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ppReport.h"
#include "selection/uCCTP_Autonome.h"
#include "selection/uDataModule_Selection.h"

const TPageClass TForm_Product_Description::Class = PageClassOf<TForm_Product_Description>(
    "TForm_Product_Description", 5, 19, 0, true, "Title_Product_Description");
// Turns null when the page is deleted. WriteProductDescription hands it to EnsureStepPage to get a
// page to work with.
QPointer<TForm_Product_Description> Form_Product_Description;

namespace {

constexpr int kStepInFormProductDescription = 19;
// Top left corner of the shown document on the main window; FormResize derives the button and grid
// positions from it.
constexpr int kDocumentLeft = 205, kDocumentTop = 67;

// True while the separate specification edition is running, where this page has no onward
// navigation.
bool standAlone() { return CCTP_Autonome && CCTP_Autonome->Active; }

QString S(const char* text) { return QString::fromLatin1(text); }

}  // namespace

// Makes the controls and the report but loads nothing: the documents come with ShowDescription or
// BuildDescription. The button actions and the Documents generator are added in FormCreate.
TForm_Product_Description::TForm_Product_Description(QWidget* parent) : TForm_Main(parent) {
  setObjectName(S("Form_Product_Description"));
  AA_ButtonEx_Print_Document = NewViewerPageButton(this, "AA_ButtonEx_Print_Document", S("Print product description"));
  AA_ButtonEx_Save_Document = NewViewerPageButton(this, "AA_ButtonEx_Save_Document",
                                                  S("Save product description in Rich Text Format (RTF)"));
  AA_ButtonEx_TechData = NewViewerPageButton(this, "AA_ButtonEx_TechData", S("Product description"));

  // Said instead of an empty page when the revision calls for no document.
  Label_No_Document = NewLabel(this, S("Label_No_Document"), S("No calculated grouping of this revision has a product description."),
                               QRect(kDocumentLeft + 20, kDocumentTop + 20, 560, 40), TTextLook().Wrapped());

  DataSource_Product_Description = new TDataSource(this);
  DataSource_Product_Description->setObjectName(S("DataSource_Product_Description"));
  AA_DBGrid_Product_Description = new TAA_DBGrid(this);
  AA_DBGrid_Product_Description->setObjectName(S("AA_DBGrid_Product_Description"));
  // Whole rows are selected and nothing can be edited, so the grid serves purely as a list:
  // choosing a row scrolls DocumentRows, and its AfterScroll brings up the matching document.
  AA_DBGrid_Product_Description->SetOptions(dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection);
  AA_DBGrid_Product_Description->SetReadOnly(true);
  AA_DBGrid_Product_Description->SetDefaultRowHeight(20);
  TColumn* column = AA_DBGrid_Product_Description->Columns().Add();
  column->SetFieldName(S("TC_SHORT_NAME"));
  column->SetWidth(330);
  column->SetReadOnly(true);
  AA_DBGrid_Product_Description->setGeometry(kDocumentLeft, 520, 352, 64);
  AA_DBGrid_Product_Description->SetDataSource(DataSource_Product_Description);

  PopupMenuEdit = new QMenu(this);
  PopupMenuEdit->setObjectName(S("PopupMenuEdit"));
  QAction* copy = PopupMenuEdit->addAction(S("Copy"));
  copy->setObjectName(S("Menu_Copier"));
  connect(copy, &QAction::triggered, this, [this] { CopySelection(); });
  QAction* print = PopupMenuEdit->addAction(S("Print"));
  print->setObjectName(S("Menu_Print"));
  connect(print, &QAction::triggered, this, [this] { PrintShownDocument(); });
  QAction* save = PopupMenuEdit->addAction(S("Save"));
  save->setObjectName(S("Menu_SaveAs"));
  connect(save, &QAction::triggered, this, [this] { SaveDocument(); });

  Timer_Product_Description_Focus = new QTimer(this);
  Timer_Product_Description_Focus->setObjectName(S("Timer_Product_Description_Focus"));
  Timer_Product_Description_Focus->setInterval(100);
  // Single shot, so one entry to the page starts one build; enterPage starts the timer and Leave
  // stops it.
  Timer_Product_Description_Focus->setSingleShot(true);
  connect(Timer_Product_Description_Focus, &QTimer::timeout, this, [this] { ShowDescription(); });

  // The report that prints the documents.
  Report = new TProductDescriptionReport(this);
  // Shortcuts to parts of Report, which must stay alive as long as they are used.
  ppReport_Main = Report->ppReport_Main;
  ppRichText_Document = Report->ppRichText_Document;
  ppLabel_Group = Report->ppLabel_Group;
  TranslateReportLabels(FormTexts(), ppReport_Main, TProductDescriptionReport::LabelKeys());

  // Held in a member so that it can be replaced; SaveDocument tests it before calling, so it may
  // also be empty.
  OpenSavedFile = [](const QString& file) { OpenSavedDocument(file, true); };

  texts_ = std::make_unique<TFormTexts>(S("TForm_Product_Description"));
  // The hints and captions set above are registered as the starting texts, so this has to come
  // after the controls have been made.
  for (TAA_ButtonEx* b : {AA_ButtonEx_Print_Document, AA_ButtonEx_Save_Document, AA_ButtonEx_TechData})
    texts_->Hint(b, b->toolTip());
  texts_->Caption(Label_No_Document, Label_No_Document->text());
  for (QAction* a : {copy, print, save})
    texts_->Add(a->objectName() + S(".Caption"), a->text(), [a](const QString& t) { a->setText(t); });
}

TForm_Product_Description::~TForm_Product_Description() {
  // Set first, so that a build still on the call stack finds itself stopped. The grid is then
  // detached from the rows before the controls are deleted; a control already gone is a null
  // pointer here, and deleting null does nothing.
  Cancelled = true;
  DataSource_Product_Description->SetDataSet(nullptr);
  // The documents live on the main window: they go with the page.
  for (const TDocumentControl& d : DocumentControls) delete d.Control.data();
}

// Creates Documents, which generateDocument uses without a check, so this has to run before the
// first build.
void TForm_Product_Description::FormCreate() {
  TForm_Main::FormCreate();
  SkinStyle = 7;
  SkinVariant = 11;
  SkinButton(AA_ButtonEx_Print_Document, 10);
  SkinButton(AA_ButtonEx_Save_Document, 18);
  SkinButton(AA_ButtonEx_TechData, 6);
  SectionButtonsEnabled = !standAlone();
  AA_ButtonEx_Print_Document->OnClick = [this](QObject*) { PrintShownDocument(); };
  AA_ButtonEx_Save_Document->OnClick = [this](QObject*) { SaveDocument(); };
  AA_ButtonEx_TechData->OnClick = [this](QObject*) { ToggleTechnicalData(); };
  Documents = new TDocuments(this);
}

void TForm_Product_Description::EnterPage() {
  enterPage();
}

// Resets the navigation and hides the page's own controls, then leaves the build to the timer.
// ShowDescription brings back the controls that apply.
void TForm_Product_Description::enterPage() {
  // The stand-alone specification edition ends here: no NEXT, no section buttons.
  NextEnabled = SectionButtonsEnabled = !standAlone();
  UpdateNavigation();
  if (Form_Draw) Form_Draw->UpdateSectionButtons();
  if (DataModule_Project) DataModule_Project->SetLastUsedStep(kStepInFormProductDescription, false);
  if (DataModule_Selection) DataModule_Selection->UpdateProjectCaption(TCaptionPage::Other);
  // Hidden until the build shows what there is; a build that is stopped leaves them hidden.
  for (QWidget* w : std::initializer_list<QWidget*>{AA_ButtonEx_Print_Document, AA_ButtonEx_Save_Document,
                                                    AA_ButtonEx_TechData, AA_DBGrid_Product_Description, Label_No_Document})
    SetControlTag(w, 2);
  // The page is painted before the build starts.
  Timer_Product_Description_Focus->start();
}

// Runs the build with its progress window, then decides what to show from the result. A stopped
// build returns at once, because the page may have been left or a newer build may own the
// documents.
void TForm_Product_Description::ShowDescription() {
  TWaitScope wait;
  if (!BuildDescription(false)) return;
  // The list is shown for two documents or more; with a single one there is nothing to choose.
  SetControlTag(AA_DBGrid_Product_Description, DocumentRows && DocumentRows->RecordCount() > 1 ? 0 : 2);
  SetControlTag(Label_No_Document, DocumentControls.isEmpty() ? 0 : 2);
  // A popup of its own, made and freed at once: the one the user may have open stays.
  QPointer<TForm_Technical_Data_Product_Description> probe;
  // The page offers the technical data button only when this trial call returns 1.
  const int offered = TForm_Ancestor_Popup::TogglePopup(this, probe, true);
  SetControlTag(AA_ButtonEx_TechData, offered == 1 ? 0 : 2);
  if (ShownDocument) {
    SetControlTag(AA_ButtonEx_Print_Document, 0);
    SetControlTag(AA_ButtonEx_Save_Document, 0);
    ShownDocument->setFocus();
  }
  // Called last, when the tags and the shown document are settled, since the positions depend on
  // both.
  FormResize();
}

// Returns false when the build was cancelled or overtaken by a newer one. A revision without
// documents still gives true, with an empty DocumentControls. With silent set there is no progress
// window, and no document is brought up.
bool TForm_Product_Description::BuildDescription(bool silent) {
  TMemTable* lines = DataModule_Selection ? DataModule_Selection->MemT_Selection : nullptr;
  // Keeps controls bound to the selection from following each move during the build. The guard
  // below undoes it on each way out, so the calls stay paired.
  if (lines) lines->DisableControls();
  Cancelled = false;
  // Cancelled alone is not enough, because a new build clears it. If build 4 is waiting in
  // ProcessMessages while the page is left and entered again, build 5 sets Cancelled back to
  // false, but build 4 then sees 4 != 5 and still stops.
  const int serial = ++buildSerial_;
  const auto finish = qScopeGuard([this, lines, silent] {
    if (!silent && JvProgressDialog_Product_Description) {
      JvProgressDialog_Product_Description->hide();
      ProcessMessages();
    }
    if (lines) lines->EnableControls();
  });
  if (!silent) {
    ProcessMessages();
    // Made at the first visible build and reused afterwards; the timer inside it belongs to the
    // dialog and goes with it.
    if (!JvProgressDialog_Product_Description) {
      JvProgressDialog_Product_Description = new QProgressDialog(Form_Draw ? static_cast<QWidget*>(Form_Draw) : this);
      JvProgressDialog_Product_Description->setObjectName(S("JvProgressDialog_Product_Description"));
      // There is no cancel button: the user stops the build with the page's navigation buttons,
      // which is why the window must not be modal.
      JvProgressDialog_Product_Description->setCancelButton(nullptr);
      JvProgressDialog_Product_Description->setRange(0, 100);
      JvProgressDialog_Product_Description->setMinimumDuration(0);
      JvProgressDialog_Product_Description->setWindowModality(Qt::NonModal);
      auto* tick = new QTimer(JvProgressDialog_Product_Description);
      tick->setInterval(100);
      // Only while shown: a hidden dialog's setValue back to 0 would start its own show timer again.
      connect(tick, &QTimer::timeout, JvProgressDialog_Product_Description, [d = JvProgressDialog_Product_Description] {
        // Counts 0 to 99 and starts over, as the length of the build is not known. It never
        // reaches the maximum of 100, at which the dialog would by default reset and hide itself.
        if (d->isVisible()) d->setValue((d->value() + 1) % 100);
      });
      tick->start();
    }
    // A stored text may hold a backslash followed by n as two characters; they are turned into a
    // real line break for the label.
    JvProgressDialog_Product_Description->setLabelText(
        TextOr("_Info_Prod_Desc_in_progress", "Loading product description, please wait ...\n(Click NEXT button to cancel)")
            .replace(QLatin1String("\\n"), QLatin1String("\n")));
    JvProgressDialog_Product_Description->setValue(0);
    JvProgressDialog_Product_Description->show();
    ProcessMessages();
  }
  // The old documents go before the selection is opened again. ClearDocuments processes messages
  // too, so the build may already be stopped when it returns; loadDocuments checks that first.
  ClearDocuments();
  if (DataModule_Selection) {
    // The filter is cleared before the selection is opened, so it does not narrow what the test
    // for an empty selection sees.
    DataModule_Selection->ClearLineFilter();
    DataModule_Selection->UpdateProjectCaption(TCaptionPage::Other);
    DataModule_Selection->OpenRevisionSelection();
  }
  if (lines && lines->Active() && !lines->IsEmpty()) loadDocuments(silent, serial);
  return !stopped(serial);
}

// The one test for giving up a build; it has to be asked again after each call that may process
// messages.
bool TForm_Product_Description::stopped(int serial) const { return Cancelled || serial != buildSerial_; }

// Makes the row table from the description blocks, then one document per row. A stopped build
// simply returns; what it has made so far is already in the members, where ClearDocuments finds
// it.
void TForm_Product_Description::loadDocuments(bool silent, int serial) {
  // Every step lets messages through first: a page switch may have ended this build meanwhile.
  const auto stop = [this, serial] {
    ProcessMessages();
    return stopped(serial);
  };
  if (stop()) return;
  ClearDocuments();
  const int revision = DataModule_Project ? DataModule_Project->CurrentRevisionId() : 0;
  // The product lines of the revision's calculated groupings.
  const QStringList lines = RevisionProductLines(revision);
  // The stop test comes first because it also lets messages through. Without product lines
  // DocumentRows stays null, and ShowDescription then shows the label saying there is no document.
  if (stop() || lines.isEmpty()) return;
  // Their documents in the lines' order; a block shared by several lines is one document.
  auto* rows = new TMemTable(this);
  rows->setObjectName(S("DocumentRows"));
  new TField(rows, S("BL_CODE"), ftString, 20);
  new TField(rows, S("TC_SHORT_NAME"), ftString, 200);
  new TField(rows, S("FI_BOOKMARK"), ftInteger);
  rows->CreateTable();
  // Bookmarks start at 1 and follow the order of the blocks: three blocks get 1, 2 and 3. They
  // link a row to its control, and since none is negative, ShowCurrentDocument can use -1 for no
  // row.
  int bookmark = 0;
  for (const TDescriptionBlock& block : DescriptionBlocksOf(lines)) {
    rows->Append();
    rows->FieldByName(S("BL_CODE"))->SetAsString(block.Code);
    rows->FieldByName(S("TC_SHORT_NAME"))->SetAsString(block.Names);
    rows->FieldByName(S("FI_BOOKMARK"))->SetAsInteger(++bookmark);
    rows->Post();
  }
  // Stored before the loop, because generateDocument reads the current row through DocumentRows.
  DocumentRows = rows;
  DataSource_Product_Description->SetDataSet(rows);
  // A message handled during the loop may clear the documents and with them this table. The guard
  // is tested after each document, before rows->Next() would touch a deleted object.
  const QPointer<TMemTable> guard(rows);
  for (rows->First(); !rows->Eof(); rows->Next()) {
    generateDocument(serial);
    if (stopped(serial) || !guard) return;
  }
  rows->First();
  if (silent) return;
  // Hooked up only after the loop, so that stepping through the rows while building does not flick
  // through unfinished documents. The first document is then shown by a direct call.
  showOnScroll_ = true;
  rows->AfterScroll = [this](TDataSet*) {
    if (showOnScroll_ && !Cancelled) ShowCurrentDocument();
  };
  ShowCurrentDocument();
}

TExRichEdit* TForm_Product_Description::newDocumentControl() {
  auto* edit = new TExRichEdit(this);
  // The control is not in the list yet, so size() is its index: the first one is
  // RichEdit_Document_0.
  edit->setObjectName(QStringLiteral("RichEdit_Document_%1").arg(DocumentControls.size()));
  edit->setReadOnly(true);
  edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  edit->setFrameShape(QFrame::NoFrame);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit->setAutoFillBackground(true);
  edit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(edit, &QWidget::customContextMenuRequested, this,
          [this, edit](const QPoint& at) { PopupMenuEdit->popup(edit->mapToGlobal(at)); });
  // Kept far outside the window until ShowCurrentDocument moves it into place, so it does not
  // flash up while being adopted.
  edit->setGeometry(-5000, -5000, 600, 400);
  // Onto the main window at once, hidden until it is the shown document.
  AdoptControls();
  edit->hide();
  return edit;
}

// Works on the current row of DocumentRows. A row without a code gets no control, so there can be
// fewer controls than rows.
void TForm_Product_Description::generateDocument(int serial) {
  const QString code = DocumentRows->FieldByName(S("BL_CODE"))->AsString();
  if (code.isEmpty()) return;
  const int row = DocumentRows->FieldByName(S("FI_BOOKMARK"))->AsInteger();
  QPointer<TExRichEdit> edit = newDocumentControl();
  // Listed before its text is generated, so that ClearDocuments and the destructor can free it
  // even if the build stops halfway.
  DocumentControls << TDocumentControl{edit, row};
  Documents->RefreshReferenceQueries();
  Documents->ProjectID = DataModule_Project ? DataModule_Project->CurrentProjectId() : 0;
  Documents->RevisionID = DataModule_Project ? DataModule_Project->CurrentRevisionId() : 0;
  Documents->LanguageCode = DocumentLanguageCode();
  // Generate is given Cancelled, and may return null. By the time it returns the page may have
  // been cleared, so the build, the control and the text are each tested before use; on an early
  // return the unique_ptr frees the text.
  std::unique_ptr<QTextDocument> text = Documents->Generate(code, Cancelled);
  if (stopped(serial) || !edit || !text) return;
  // The control takes the document as it is: its pictures are its own resources.
  text->setParent(edit);
  edit->setDocument(text.release());
}

// Takes the page back to having no documents, and may be called when there are none. The scroll
// handler and the grid are cut off first, so that neither reaches for documents on their way out.
void TForm_Product_Description::ClearDocuments() {
  showOnScroll_ = false;
  DataSource_Product_Description->SetDataSet(nullptr);
  if (DocumentRows) {
    DocumentRows->AfterScroll = nullptr;
    // deleteLater, not delete, because a build further up the call stack may still be stepping
    // through this table. The member is cleared at once, so new code no longer sees it.
    DocumentRows->deleteLater();
    DocumentRows = nullptr;
  }
  ShownDocument = nullptr;
  for (int i = int(DocumentControls.size()) - 1; i >= 0; --i)
    if (TExRichEdit* c = DocumentControls[i].Control) {
      c->hide();
      c->deleteLater();
    }
  DocumentControls.clear();
  // Messages handled here can start or cancel a build, so a caller has to check its own state
  // again afterwards.
  ProcessMessages();
}

// Shows the control whose Row equals the bookmark of the current record and hides the others.
// Without a current record the number is -1, nothing matches, and ShownDocument stays null.
void TForm_Product_Description::ShowCurrentDocument() {
  const int row = DocumentRows && DocumentRows->Active() && !DocumentRows->IsEmpty()
                      ? DocumentRows->FieldByName(S("FI_BOOKMARK"))->AsInteger()
                      : -1;
  ShownDocument = nullptr;
  for (const TDocumentControl& d : DocumentControls) {
    // Controls are held by weak pointers, so an entry may outlive its control.
    if (!d.Control) continue;
    if (d.Row == row && !ShownDocument) {
      ShownDocument = d.Control;
      d.Control->move(kDocumentLeft, kDocumentTop);
      SetControlTag(d.Control, 0);
      d.Control->show();
      d.Control->raise();
    } else {
      SetControlTag(d.Control, 2);
      d.Control->hide();
    }
  }
  FormResize();
}

// Fits the document between its fixed corner and the close button, then places the buttons and the
// list below it. It does nothing without a shown document or a main window.
void TForm_Product_Description::FormResize() {
  if (!ShownDocument || !Form_Draw) return;
  const int width = Form_Draw->width() - kDocumentLeft - 31;
  const int closeTop = Form_Draw->AA_Button_Close ? Form_Draw->AA_Button_Close->y() : Form_Draw->height() - 40;
  // Leaves 68 below the document for the button row. With a main window 1200 wide and the close
  // button at 700, the document is 1200 - 205 - 31 = 964 wide and 700 - 67 - 68 = 565 high, the
  // buttons stand at 650 and the list at 643.
  const int height = closeTop - kDocumentTop - 68;
  if (width <= 0 || height <= 0) return;
  ShownDocument->setGeometry(kDocumentLeft, kDocumentTop, width, height);
  const int below = kDocumentTop + height;
  AA_ButtonEx_Print_Document->move(200, below + 18);
  // right() is the last pixel of the button, so + 1 gives the first free one and + 10 is the gap.
  // Each button depends on the one before it, so the moves must keep this order.
  AA_ButtonEx_Save_Document->move(AA_ButtonEx_Print_Document->geometry().right() + 1 + 10, below + 18);
  AA_ButtonEx_TechData->move(AA_ButtonEx_Save_Document->geometry().right() + 1 + 10, below + 18);
  // The list of documents right of the buttons, under the document.
  const int gridLeft = AA_ButtonEx_TechData->geometry().right() + 1 + 20;
  // With the figures above the list gets 700 - 632 - 11 - 6 = 51 in height; it is never made lower
  // than 24.
  AA_DBGrid_Product_Description->setGeometry(gridLeft, below + 11, 352, std::max(24, closeTop - below - 11 - 6));
}

void TForm_Product_Description::CopySelection() {
  if (ShownDocument) ShownDocument->copy();
}

// The title comes from the current row and the text from ShownDocument; the two agree because
// scrolling the rows changes the shown document.
void TForm_Product_Description::PrintShownDocument() {
  if (DocumentRows && DocumentRows->Active() && !DocumentRows->IsEmpty())
    PrintDocument(ShownDocument, DocumentRows->FieldByName(S("TC_SHORT_NAME"))->AsString());
}

// Returns false for a null control, so PrintShownDocument can pass ShownDocument on without
// testing it.
bool TForm_Product_Description::PrintDocument(TExRichEdit* control, const QString& title) {
  if (!control) return false;
  GroupLabel = title;
  return PrintDocuments({{control->document(), title}}, ppDevice::Printer, QString());
}

// Used both for a single document from the page and for the whole set in the book. The report's
// error is copied to LastError, where it can be read after a false result.
bool TForm_Product_Description::PrintDocuments(const QList<std::pair<const QTextDocument*, QString>>& documents,
                                               const QString& device, const QString& fileName) {
  const bool ok = Report->Print(documents, device, fileName);
  LastError = Report->LastError;
  return ok;
}

// Writes the document as RTF through the export routine. The second function tests ShownDocument
// again, because the page may have changed by the time the file is saved.
void TForm_Product_Description::SaveDocument() {
  if (!ShownDocument) return;
  QTextDocument* doc = ShownDocument->document();
  ExportListToFile(
      TextOr("_Text_Save_ProductDesc", "Save product description in Rich Text Format (RTF)"),
      [doc](QIODevice* stream) { stream->write(DocumentToRtf(*doc)); },
      [this](const QString& file) {
        if (ShownDocument) ShownDocument->document()->setModified(false);
        if (OpenSavedFile) OpenSavedFile(file);
      },
      TExportFile{TextOr("_Text_Export_ProductDesc", "Product Description"), S("RTF"), S("RTF"), true});
}

void TForm_Product_Description::ToggleTechnicalData() {
  TForm_Ancestor_Popup::TogglePopup(this, Form_Technical_Data_Product_Description, false);
}

// Cancelled is set before the base class decides, so a running build stops even if leaving is
// refused. The rest is torn down only once the page is really left.
bool TForm_Product_Description::Leave(bool forward) {
  Cancelled = true;
  if (!TForm_Main::Leave(forward)) return false;
  // A timer still pending would otherwise start a build on a page that has just been left.
  Timer_Product_Description_Focus->stop();
  ClearDocuments();
  if (Form_Technical_Data_Product_Description) {
    delete Form_Technical_Data_Product_Description.data();
    Form_Technical_Data_Product_Description = nullptr;
  }
  return true;
}

void TForm_Product_Description::PreviousClick(QObject* sender) {
  Cancelled = true;
  TForm_Main::PreviousClick(sender);
}

// The build is cancelled before the base class acts, which is how NEXT stops a long load; the
// quotation page is opened afterwards.
void TForm_Product_Description::NextClick(QObject* sender) {
  Cancelled = true;
  TForm_Main::NextClick(sender);
  if (Form_Draw) Form_Draw->OpenPage(Form_Quotation, this, true);
}

// Prints the descriptions for the revision book, using the step page as a workshop. It returns
// false when the build was stopped, otherwise the result of the printing.
bool WriteProductDescription(const QString& fileName, const QString& device) {
  TForm_Product_Description* page = EnsureStepPage(Form_Product_Description);
  if (!page->BuildDescription(true)) return false;
  QList<std::pair<const QTextDocument*, QString>> documents;
  for (const auto& d : page->DocumentControls) {
    // The title is found by bookmark rather than by position, because rows without a code have no
    // control. A control whose row cannot be found is left out.
    if (!d.Control || !page->DocumentRows) continue;
    if (!page->DocumentRows->Locate(QStringLiteral("FI_BOOKMARK"), d.Row)) continue;
    documents << std::pair<const QTextDocument*, QString>{
        d.Control->document(), page->DocumentRows->FieldByName(QStringLiteral("TC_SHORT_NAME"))->AsString()};
  }
  // The list holds plain pointers to documents owned by the controls, so printing has to finish
  // before the documents are cleared or built again below.
  const bool ok = page->PrintDocuments(documents, device, fileName);
  // Nothing of the build stays behind the page the book runs from; a page on show shows its
  // documents again.
  if (page->Shown) page->ShowDescription();
  else page->ClearDocuments();
  return ok;
}

// moc's code for the classes of uForm_Product_Description.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Product_Description.cpp"
