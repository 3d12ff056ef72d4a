/*
 * Makes the PDF book of a revision: the chosen documents are printed to report archives, the
 * archives are merged and printed as one PDF, and the appendix PDFs are joined behind it. Run sets
 * the order; produce looks up the producer function of a document, which hands a report to
 * PrintReport or PDF files to AddAppendixDocument. These steps share the archive list, the
 * contents rows and the running page number, so the order of calls is the order of the pages. A
 * document that fails in its producer is taken back and listed in Failures while the others go on.
 * Temporary files collect in one list that is emptied when the run ends, however it ends.
 */
#include "documents/uRevisionBook.h"

#include "app/uCoreServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QScopeGuard>

#include <memory>
#include <vector>

#include "app/uCommonRoutines.h"
#include "canvas/AA_DrawingManager.h"
#include "app/uDataModule_Project.h"
#include "app/uImportExport.h"
#include "app/uProjectFolders.h"
#include "platform/sys/System.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uReportLayout.h"
#include "app/uStartupRegistry.h"
#include "app/uTextOr.h"
#include "app/ui/uReportHeader.h"
#include "controls/core/uSwitchReport.h"
#include "documents/core/kuRAFMerge.h"
#include "documents/core/uCommissionDocuments.h"
#include "documents/core/uDocuments.h"
#include "documents/uForm_Lokring_Quotation.h"
#include "documents/core/uEquipmentListReport.h"
#include "documents/core/uLokringReport.h"
#include "documents/core/uProductDescriptionReport.h"
#include "documents/uForm_Technical_Data_Product_Description.h"
#include "documents/uRevisionBookReports.h"
#include "drawings/electrical/uDrawingReport.h"
#include "drawings/core/uPowerSupplyReport.h"
#include "drawings/electrical/uLokringRecapReport.h"
#include "drawings/uDrawingObject.h"
#include "drawings/ui/uForm_Technical_Data.h"
#include "platform/data/TField.h"
#include "platform/report/ppReport.h"
#include "selection/uDataModule_Selection.h"

namespace {

// Goes into the names of the book's temporary files and is given to the PDF merge for its result
// too.
const QString kPrefix = QStringLiteral("YBX");

// The reason is put in by replacing the mark rather than by a second formatting pass, so a percent
// sign in a path inside the reason stays as it is.
QString bookNotWritten(const QString& reason) {
  return TextOr("_MsgErr_Book_Not_Written",
                "The revision book could not be written. %1 No new book was made; a book already in the revision's "
                "folder was left as it was.")
      .replace(QStringLiteral("%1"), reason);
}

// A full disk under the private temporary folder fails every later step as well: the run ends
// there, saying so, rather than leaving each document out with a reason that hides the cause.
void endIfTempDiskFull() {
  // The folder measured is the one the book's temporary files go to, not the revision's folder,
  // which assemble deals with by itself.
  const QString folder = PrivateTempDirName();
  const qint64 free = FreeDiskBytes(folder);
  // A negative figure, or 65536 bytes and more, returns to the caller, which then gives its own
  // reason for the failure; 65535 bytes free would throw.
  if (free < 0 || free >= (1 << 16)) return;
  WritePdfLog(QStringLiteral("no room left in ") + folder);
  throw std::runtime_error(
      bookNotWritten(TextOr("_MsgErr_Temp_Folder_Full",
                            "The program cannot write its temporary files in %1: there is not enough free space on "
                            "its disk.")
                         .replace(QStringLiteral("%1"), QDir::toNativeSeparators(folder)))
          .toStdString());
}

// Starts in lower case because fail puts it after the document's title and a colon. PrintReport
// and printAppendixTitle share it; the report's own error goes to the log beside it.
QString pagesNotWritten() {
  return TextOr("_MsgErr_Book_Pages_Not_Written",
                "its pages could not be written in the temporary folder: check the free space of its disk and your rights there");
}

// Serves two cases: a document without a producer, and a loaded drawing that has no report to
// print.
QString notAvailable() { return TextOr("_Text_Document_Not_Available", "this document cannot be produced yet"); }

// Prints one drawing of a grouping: type 1 is the piping drawing, type 3 the control-system
// drawing. A view without a report throws, so that produce lists the drawing as left out and goes
// on.
void printDrawing(TRevisionBook& book, const TBookGrouping& g, int type, const QString& title) {
  TDrawingObject* document = book.LoadDrawing(g.DrawingId, type);
  TDrawingReport* report = DrawingReportOf(document);
  if (!report) throw EBookDocumentError(notAvailable());
  // A piping drawing prints with what its calculation finds now, as from its own page; the view
  // is read-only and the results stay in it.
  TDrawingDocument& d = document->Document();
  // A guard rather than a last line, because PrintReport can throw. The same view is used again
  // for the next drawing and must not carry over the results of this one.
  auto discard = qScopeGuard([&d] { d.DiscardPrintResults(); });
  // The work is passed as a function so that it runs inside PrintReport, after the progress step
  // and once the report is directed to its archive file.
  book.PrintReport(report->ppReport_Drawing, g.Name + QStringLiteral(" : ") + title, title, false, [document, report, &d] {
    // The calculation has to come before Fill, which puts the document into the report: the other
    // way round the pages would show the results from before it.
    if (d.DrawingType == 1) d.CalculateForPrint();
    report->Fill(*document, 1);
    return report->ppReport_Drawing->Print();
  });
}

// The order of the list becomes the order in the appendix; a file already there is skipped by
// AddAppendixDocument.
void addAppendixList(TRevisionBook& book, const TTitledFileList& list, const QString& prefix) {
  for (const auto& [file, title] : list) book.AddAppendixDocument(file, title, prefix);
}

// The grouping's stored check list or commissioning report, printed to PDF by the word processor.
void addCommissionDocument(TRevisionBook& book, const TBookGrouping& g, const QString& column, const QString& caption) {
  // The column is GR_CHECKLIST or GR_COMMISSION_REPORT, both read by the one query. An empty
  // column gives neither a document nor an error: the grouping simply adds nothing to the
  // appendix.
  TQ_User row;
  row.SQL().SetText(QStringLiteral(
      "SELECT GR_ID, GR_SHORT_NAME, GR_CHECKLIST, GR_COMMISSION_REPORT FROM GROUPS WHERE GR_ID = :GR_ID"));
  row.ParamByName(QStringLiteral("GR_ID")).SetValue(g.Id);
  row.Open();
  const QString title = caption + u' ' + g.Name;
  book.Progress(TextOr("_Text_Appendix", "APPENDIX") + QStringLiteral(" : ") + title);
  TTitledFileList list;
  const QString written = ProduceGroupDocument(&row, book.RevisionId, column, title, true, &list);
  // A stored document that could not even be written out is said, not passed over.
  if (written.isEmpty() && !row.IsEmpty() && !row.FieldByName(column)->AsBytes().isEmpty()) {
    endIfTempDiskFull();
    throw EBookDocumentError(TextOr("_MsgErr_Cant_Create", "Can not create") + QStringLiteral(" : ") +
                             QDir::toNativeSeparators(PrivateTempDirName()));
  }
  // Printed alone (no batch open), a stored document the word processor could not print was shown
  // instead (its file stays for the user); the book goes on without it.
  if (!written.isEmpty() && list.isEmpty())
    throw EBookDocumentError(TextOr("_Text_Pdf_Missing", "the PDF file is missing or cannot be read"));
  // Reached when nothing had to be left open for the user, so the document and its PDF may be
  // deleted at the end. In a batch the printing comes later; leaveOutUnprinted then takes a
  // document back from the list if it had to be shown after all.
  book.OwnTempFile(written);
  for (const auto& entry : std::as_const(list)) book.OwnTempFile(entry.first);
  addAppendixList(book, list, QString());
}

}  // namespace

// Fills the table that produce reads. A producer gets the grouping it prints, or null when the
// document covers the whole revision, which is why those leave the parameter unnamed. It may print
// reports, add appendix files, or return without doing either, which counts as nothing to print;
// an exception makes produce undo what it had begun.
TBookProducers DefaultBookProducers() {
  TBookProducers p;
  p[TBookDocument::Selection] = [](TRevisionBook& book, const TBookGrouping* g) {
    const QString title = book.Title(TBookDocument::Selection);
    // Lives until PrintReport has returned, by which time the report's earlier settings have been
    // put back.
    QObject owner;
    book.PrintReport(NewSelectionReport(&owner, title, *g, book.RevisionId), g->Name + QStringLiteral(" : ") + title, title);
  };
  p[TBookDocument::PipingDrawing] = [](TRevisionBook& book, const TBookGrouping* g) {
    QString title = book.Title(TBookDocument::PipingDrawing);
    // The addition goes into the contents row and the progress text alike, as both are made from
    // this title.
    if (g->PressFitted) title += QStringLiteral(" (") + TextOr("_Text_With_Lokring", "with VULKAN LOKRING") + u')';
    printDrawing(book, *g, 1, title);
  };
  p[TBookDocument::ControlDrawing] = [](TRevisionBook& book, const TBookGrouping* g) {
    printDrawing(book, *g, 3, book.Title(TBookDocument::ControlDrawing));
  };
  p[TBookDocument::PowerSupply] = [](TRevisionBook& book, const TBookGrouping* g) {
    const QString title = book.Title(TBookDocument::PowerSupply);
    TPowerSupplyReport report;
    report.Printing = true;  // the earth symbol for paper
    report.Load(g->DrawingId, g->Name);
    TranslateReportLabelsNow(report.ppReport_Main, TPowerSupplyReport::LabelKeys());
    book.PrintReport(report.ppReport_Main, g->Name + QStringLiteral(" : ") + title, title);
  };
  p[TBookDocument::Switches] = [](TRevisionBook& book, const TBookGrouping* g) {
    const QString title = book.Title(TBookDocument::Switches);
    TSwitchReport report;
    report.Printing = true;  // no "Modify" marks on paper
    report.Prepare(g->DrawingId, g->Name);
    TranslateReportLabelsNow(report.ppReport_Main, TSwitchReport::LabelKeys());
    book.PrintReport(report.ppReport_Main, g->Name + QStringLiteral(" : ") + title, title);
  };
  p[TBookDocument::EquipmentList] = [](TRevisionBook& book, const TBookGrouping*) {
    const QString title = book.Title(TBookDocument::EquipmentList);
    // The list is sorted as the revision's selection asks, whatever the page shows now.
    TQ_User q;
    q.SQL().SetText(QStringLiteral("SELECT SE_QUOTATION_BY_GROUP FROM SELECTION WHERE RE_ID = :RE_ID"));
    q.ParamByName(QStringLiteral("RE_ID")).SetValue(book.RevisionId);
    q.Open();
    // A revision without a SELECTION row counts as not sorted by grouping.
    const bool byGroup = !q.IsEmpty() && q.FieldByName(QStringLiteral("SE_QUOTATION_BY_GROUP"))->AsInteger() == 1;
    TEquipmentListReport report;
    // A plain return, so an empty list leaves no failure behind and takes no page or contents row.
    if (!report.Build(byGroup)) return;
    TranslateReportLabelsNow(report.ppReport_Main, TEquipmentListReport::LabelKeys());
    // The last argument makes the row a section title with a number of its own, on the same level
    // as the groupings.
    book.PrintReport(report.ppReport_Main, title, title, true);
  };
  p[TBookDocument::ConnectionList] = [](TRevisionBook& book, const TBookGrouping*) {
    TLokringReport report;
    if (!BuildConnectionPieceList(report.List, true)) return;
    TranslateReportLabelsNow(report.ppReport_Main, TLokringReport::LabelKeys());
    // TextOr takes and returns one text, so the memo's lines are joined with line feeds for the
    // call and split again afterwards. The memo's own lines serve as the text to fall back on.
    const QByteArray note = report.ppMemoInsert->Lines.join(u'\n').toUtf8();
    report.ppMemoInsert->Lines = TextOr(TLokringReport::InsertNoteKey().toUtf8().constData(), note.constData()).split(u'\n');
    // Its pages follow the equipment list's without a row of their own.
    book.PrintReport(report.ppReport_Main, book.Title(TBookDocument::EquipmentList), QString());
  };
  p[TBookDocument::TechnicalData] = [](TRevisionBook& book, const TBookGrouping* g) {
    // Without an outdoor unit there is nothing to describe; the grouping is passed over without a
    // failure.
    if (g->OutdoorCode.isEmpty()) return;
    TDrawingObject* view = book.LoadDrawing(g->DrawingId, 1);
    // Declared before the popup, which keeps a pointer to it, so that the list is destroyed after
    // the popup.
    TTitledFileList list;
    TForm_Technical_Data popup(view);
    popup.AppendixList = &list;
    // The list has to be attached before this call, since its files are taken over right after it.
    popup.InitPopup(view);
    addAppendixList(book, list, book.Title(TBookDocument::TechnicalData));
  };
  p[TBookDocument::ProductDocuments] = [](TRevisionBook& book, const TBookGrouping*) {
    TTitledFileList list;
    TForm_Technical_Data_Product_Description popup;
    popup.RevisionId = book.RevisionId;
    popup.AppendixList = &list;
    const QString prefix = book.Title(TBookDocument::ProductDescription);
    // Row -1 means all the rows. With no row at all the export is skipped, but the loop over
    // LeftOut below still runs, as building the rows may have left documents out already.
    if (popup.InitPopup(nullptr) == 1) popup.ExportDocuments(-1, true);
    // The files are owned before they are added to the appendix, so they are deleted at the end
    // even if a later step drops them from it.
    for (const auto& [file, title] : list) book.OwnTempFile(file);
    addAppendixList(book, list, prefix);
    // Recorded with LeaveOut instead of thrown: an exception would make produce take back the
    // documents that did come out as well.
    for (const auto& d : std::as_const(popup.LeftOut)) book.LeaveOut(prefix + QStringLiteral(" : ") + d.Codes, d.Reason);
  };
  p[TBookDocument::CheckList] = [](TRevisionBook& book, const TBookGrouping* g) {
    addCommissionDocument(book, *g, QStringLiteral("GR_CHECKLIST"), book.Title(TBookDocument::CheckList));
  };
  p[TBookDocument::CommissioningReport] = [](TRevisionBook& book, const TBookGrouping* g) {
    addCommissionDocument(book, *g, QStringLiteral("GR_COMMISSION_REPORT"),
                          book.Title(TBookDocument::CommissioningReport));
  };
  p[TBookDocument::ProductDescription] = [](TRevisionBook& book, const TBookGrouping*) {
    const QString title = book.Title(TBookDocument::ProductDescription);
    // The revision's whole selection, as the product description page reads it.
    if (DataModule_Selection) {
      // Both steps come before the product lines are read, so that a line filter left on by a page
      // does not shorten the description.
      DataModule_Selection->ClearLineFilter();
      DataModule_Selection->OpenRevisionSelection();
    }
    TDocuments engine;
    engine.ProjectID = DataModule_Project ? DataModule_Project->CurrentProjectId() : 0;
    engine.RevisionID = book.RevisionId;
    engine.LanguageCode = DocumentLanguageCode();
    const bool cancel = false;
    // Owns the texts while the list below holds bare pointers to them, so it must last until the
    // final page is printed. Growing the vector moves the owners, not the documents, and the
    // pointers stay valid.
    std::vector<std::unique_ptr<QTextDocument>> texts;
    TProductDescriptionReport::TDocumentList documents;
    for (const TDescriptionBlock& block : DescriptionBlocksOf(RevisionProductLines(book.RevisionId))) {
      // Blocks without a code, or for which no text comes back, are skipped without a failure.
      if (block.Code.isEmpty()) continue;
      engine.RefreshReferenceQueries();
      std::unique_ptr<QTextDocument> text = engine.Generate(block.Code, cancel);
      if (!text) continue;
      documents.append({text.get(), block.Names});
      texts.push_back(std::move(text));
    }
    if (documents.isEmpty()) return;
    // The section row is added before the first print so that it carries the page the first
    // description starts on, and after the check above so that no title stands without
    // descriptions. If one description fails, produce takes back this row and the descriptions
    // already printed with it.
    book.AddContentsTitle(title);
    TProductDescriptionReport report;
    TranslateReportLabelsNow(report.ppReport_Main, TProductDescriptionReport::LabelKeys());
    // One archive per document, so that each has its row and page.
    for (const auto& document : std::as_const(documents)) {
      TppReport* r = report.ppReport_Main;
      book.PrintReport(r, title + u' ' + document.second, document.second, false, [&report, r, document] {
        // The archive name is read when the function runs, not when it is made: PrintReport has
        // set it by then, and sets a new one for the next description.
        return report.Print({document}, ppDevice::ArchiveFile, r->ArchiveFileName);
      });
    }
  };
  p[TBookDocument::ConnectionRecap] = [](TRevisionBook& book, const TBookGrouping* g) {
    // Loaded afresh as type 1, because the shared view holds whatever drawing was asked for last.
    TDrawingObject* document = book.LoadDrawing(g->DrawingId, 1);
    TLokringRecapReport* report = LokringRecapReportOf(document);
    if (!report) throw EBookDocumentError(notAvailable());
    const QString title = book.Title(TBookDocument::ConnectionRecap);
    // The stored recap rows of the drawing, as its last calculation left them.
    book.PrintReport(report->ppReport_Lokring_Recap, g->Name + QStringLiteral(" : ") + title, title, false,
                     [document, report] {
                       report->Fill(*document);
                       return report->ppReport_Lokring_Recap->Print();
                     });
  };
  return p;
}

// The message names the working folder in the system's own path style; without a manager the name
// is left empty.
QString ProjectExportText() {
  const QString folder = Manager ? QDir::toNativeSeparators(QDir::cleanPath(Manager->WorkingDir)) : QString();
  return TextOr("_Text_Export_Dir", "The file (.qpr) is exported in %1").replace(QStringLiteral("%1"), folder);
}

// Estimates the end of the progress scale from g groupings and l selection lines; it limits
// nothing. Two groupings with 10 lines, cover, selection and equipment list, without the printer
// manager: 80 for the groupings, 40 for the cover, 40 * (2 + 3) = 200 for the selection, 160 for
// the list and 120 at the end, 600 in all. A weight changed here should be changed in the matching
// Progress call too.
int BookProgressMaximum(const TBookOptions& o, int g, int l) {
  const int s = g + qMin(l, 3);
  int max = 40 * g;
  if (o.Cover) max += 40;
  if (o.Contents) max += 40;
  if (o.Selection) max += 40 * s;
  if (o.PipingDrawing) max += 160 * g;
  if (o.PowerSupply) max += 80 * g;
  if (o.ControlDrawing) max += 160 * g;
  // Whole-number division: two groupings with 5 lines count 40 * (2 + 2) = 160.
  if (o.Switches) max += 40 * (g + l / 2);
  if (o.EquipmentList) max += 160;
  if (o.ProductDescription) max += 40 * (g + 8 + l / 4);
  const bool appendix = o.Appendix && !o.PrinterManager;  // the print dialog takes no appendix
  if (appendix && o.TechnicalData) max += 800 * g;
  if (appendix && o.CheckList) max += 800 * g;
  if (appendix && o.CommissioningReport) max += 800 * g;
  if (!o.PrinterManager) max += 40 * g + 40;
  return max;
}

TRevisionBook::TRevisionBook() = default;

// Returns the book's own view, not a copy. The next call loads another drawing into the same
// object, so a caller must be done with the result before asking again, and must not delete it.
TDrawingObject* TRevisionBook::LoadDrawing(int drawingId, int type) {
  // One view for the run: its document reads the piping reference tables once and plans the
  // revision's central-station addresses once.
  if (!drawing_) {
    drawing_ = std::make_unique<TDrawingObject>();
    drawing_->Document().KeepAddressPlan = true;
  }
  drawing_->LoadDrawing(drawingId, nullptr, nullptr, -1, true, type);
  return drawing_.get();
}

// Run empties the list itself; this catches files that were added outside a run.
TRevisionBook::~TRevisionBook() { removeTempFiles(); }

// A title set in Titles wins, even an empty one, since the test is whether it is there. The
// connection list shares the equipment list's title, and the product documents share that of the
// product description.
QString TRevisionBook::Title(TBookDocument document) const {
  if (Titles.contains(document)) return Titles.value(document);
  switch (document) {
    case TBookDocument::Cover:
      return TextOr("_Text_Cover", "COVER");
    case TBookDocument::Contents:
      return TextOr("_Text_Contents", "CONTENTS");
    case TBookDocument::Selection:
      return TextOr("_Text_Selection", "SELECTION");
    case TBookDocument::PipingDrawing:
      return TextOr("_Piping_Type_Drawing_Title", "Piping drawing");
    case TBookDocument::ConnectionRecap:
      return TextOr("_Data_LOKRING_Recapitulative_Tab", "VULKAN LOKRING recapitulative table");
    case TBookDocument::ControlDrawing:
      return TextOr("_Regulation_Drawing_Type_Title", "Control-system drawing");
    case TBookDocument::PowerSupply:
      return TextOr("_Power_Supply_Drawing_Type_Title", "Power supply");
    case TBookDocument::Switches:
      return TextOr("_Switches_Title", "Switch settings");
    case TBookDocument::EquipmentList:
      return TextOr("_Equipment_List_Title", "Equipment list");
    case TBookDocument::ConnectionList:
      return TextOr("_Equipment_List_Title", "Equipment list");
    case TBookDocument::ProductDescription:
      return TextOr("_Product_Description_Title", "Product description");
    case TBookDocument::TechnicalData:
      return TextOr("_Text_Technical_Data", "TECHNICAL DATA");
    case TBookDocument::CheckList:
      return TextOr("_Text_Check_List", "CHECK LIST");
    case TBookDocument::CommissioningReport:
      return TextOr("_Text_Commissioning_Report", "COMMISSIONING REPORT");
    case TBookDocument::ProductDocuments:
      return TextOr("_Product_Description_Title", "Product description");
  }
  return QString();
}

// Moves the progress on by the weight and lets waiting events run, which is where a click on
// Cancel arrives. Hence the two checks: the first stops a run cancelled since the last step, the
// second one cancelled during these events. Callers must expect an exception here and leave their
// cleaning up to guards.
void TRevisionBook::Progress(const QString& text, int weight) {
  endIfCancelled();
  position_ += weight;
  if (OnProgress) OnProgress(text, position_);
  QCoreApplication::processEvents();
  // The system ends the program: the run stops as its Cancel stops it, leaving no book.
  if (!CoreServices().Progress(position_)) Cancel();
  endIfCancelled();
}

// Sets a flag and does not throw, so it can be called from an event handler; the run ends at its
// next endIfCancelled. The word processor is told at once because the run may be waiting for it.
// Further calls do nothing.
void TRevisionBook::Cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  CancelWordProcessor(true);
  WritePdfLog(QStringLiteral("print cancelled"));
}

void TRevisionBook::endIfCancelled() const {
  if (cancelled_)
    throw EBookCancelled(TextOr("_MsgInfo_Book_Cancelled", "The revision book was cancelled: no new book was made."));
}

// Returns a new name in the temporary folder, already listed for deletion. With a suffix, both the
// plain name and the longer one are listed, so neither stays behind. Throws when no name can be
// had.
QString TRevisionBook::NewTempFile(const QString& suffix) {
  const QString name = MakeTempFileName(kPrefix);
  if (name.isEmpty()) {
    QString why;  // the folder itself, when it is what cannot be made
    // Tries to make the folder just to learn the cause. If that works the folder is not the
    // trouble, and the text is cleared so as not to blame it.
    if (sys::MakeFolder(PrivateTempDirName(), &why)) why.clear();
    throw std::runtime_error(CantCreateText(PrivateTempDirName(), why).toStdString());
  }
  temps_ << name;
  if (suffix.isEmpty()) return name;
  temps_ << name + suffix;
  return name + suffix;
}

// From here on the file is deleted at the end of the run. Adding a name twice does no harm, and an
// empty one is ignored.
void TRevisionBook::OwnTempFile(const QString& file) {
  if (!file.isEmpty()) temps_ << file;
}

void TRevisionBook::removeTempFiles() {
  // The result is not looked at: a listed file may never have been written or may be gone already,
  // as the merge deletes its sources.
  for (const QString& f : std::as_const(temps_)) QFile::remove(f);
  temps_.clear();
}

// For a producer that loses part of its documents and wants to keep the rest: it records the loss
// without ending the producer.
void TRevisionBook::LeaveOut(const QString& title, const QString& reason) { fail(title, reason); }

// Records and returns; whether the work goes on is up to the caller. Failures is what the user can
// be shown, the log gets the same text.
void TRevisionBook::fail(const QString& title, const QString& reason) {
  Failures << title + QStringLiteral(": ") + reason;
  WritePdfLog(QStringLiteral("left out of the book: ") + title + QStringLiteral(" (") + reason + u')');
}

void TRevisionBook::AddContentsTitle(const QString& title) { addContentsEntry(title, true, 0); }

// The row takes the page before the count moves on: at page 5 with 3 pages it says 5, and the next
// document starts at 8. An empty title adds no row but still counts its pages, or later rows would
// point too early. A section title raises the section number, which the rows after it carry as
// well.
void TRevisionBook::addContentsEntry(const QString& title, bool groupTitle, int pages) {
  if (!title.isEmpty()) {
    if (groupTitle) ++contentsGroup_;
    Contents << TContentsEntry{title, currentPage_, contentsGroup_, groupTitle};
  }
  currentPage_ += pages;
}

// Prints a report into an archive of its own, adds the archive to the book and its pages to the
// contents. The report is borrowed: its output settings are changed for the print and put back
// afterwards. The archive and the contents row are added last, so a failed print leaves nothing in
// either list.
void TRevisionBook::PrintReport(TppProducer* report, const QString& progressText, const QString& contentsTitle,
                                bool groupTitle, const std::function<bool()>& print) {
  Progress(progressText);
  const QString archive = NewTempFile();
  WritePdfLog(QStringLiteral("add ") + archive + QStringLiteral(" to source print"));
  const QString device = report->DeviceType, archiveName = report->ArchiveFileName;
  const bool printDialog = report->ShowPrintDialog, cancelDialog = report->ShowCancelDialog;
  const bool scratch = report->ScratchOutput;
  // Copies the old values and the pointer, and runs on an exception too, so the report must
  // outlive this call. A drawing's own report would otherwise keep pointing at a temporary file.
  auto restore = qScopeGuard([=] {
    report->DeviceType = device;
    report->ArchiveFileName = archiveName;
    report->ShowPrintDialog = printDialog;
    report->ShowCancelDialog = cancelDialog;
    report->ScratchOutput = scratch;
  });
  report->DeviceType = ppDevice::ArchiveFile;
  report->ArchiveFileName = archive;
  report->ScratchOutput = true;  // read back by the merge and deleted
  report->ShowPrintDialog = false;
  report->ShowCancelDialog = false;
  // A function given by the caller replaces the plain print, for reports that must be filled or
  // calculated first; it has to print this same report, whose pages are counted below.
  const bool printed = print ? print() : report->Print();
  // Asked before the reasons below, so that an empty or missing archive is not put down to the
  // report when the disk is full.
  if (!printed || report->AbsolutePageCount() <= 0 || !QFileInfo(archive).size()) endIfTempDiskFull();
  if (!printed) {
    // The report's own words name the book's temporary file and are English: the log keeps them,
    // the user reads the cause in the language in use.
    if (report->LastError().isEmpty()) throw EBookDocumentError(TextOr("_Error_Print", "the report could not be printed"));
    WritePdfLog(QStringLiteral("report not printed: ") + report->LastError());
    throw EBookDocumentError(pagesNotWritten());
  }
  const int pages = report->AbsolutePageCount();
  // A print that reports success but has no page or leaves an empty file counts as a failure, so
  // the merge is not handed an empty archive.
  if (pages <= 0 || !QFileInfo(archive).size())
    throw EBookDocumentError(TextOr("_Text_No_Page", "no page was printed"));
  archives_ << archive;
  addContentsEntry(contentsTitle, groupTitle, pages);
}

// Files are told apart by their path as written. The first entry stays with its title and prefix;
// one added again under another title is dropped, so a document shared by groupings appears once.
void TRevisionBook::AddAppendixDocument(const QString& file, const QString& title, const QString& prefix) {
  for (const TAppendixDocument& d : std::as_const(appendix_))
    if (d.File == file) return;
  appendix_ << TAppendixDocument{file, title, prefix, QString()};
}

// Runs one producer as a unit: either what it added stays, or the lists and the page number return
// to where they were and the reason goes to Failures.
void TRevisionBook::produce(TBookDocument document, const TBookGrouping* grouping, const QString& title) {
  const QString name = grouping ? grouping->Name + QStringLiteral(" : ") + title : title;
  const TBookProducer producer = Producers.value(document);
  if (!producer) {
    // Said once for the book, not once per grouping.
    if (!unavailable_.contains(int(document))) fail(title, notAvailable());
    unavailable_.insert(int(document));
    return;
  }
  // Marks the state to return to. Producers add at the end of these lists, so cutting back to the
  // old lengths is enough to undo them.
  const qsizetype archives = archives_.size(), contents = Contents.size(), appendix = appendix_.size();
  const int page = currentPage_, group = contentsGroup_;
  QString error;
  try {
    producer(*this, grouping);
    if (grouping)
      for (qsizetype i = appendix; i < appendix_.size(); ++i) appendix_[i].Source = name;
    return;
  } catch (const EBookCancelled&) {
    // Passed on, or cancelling would count as one failed document and the run would continue with
    // the next.
    throw;
  } catch (const std::exception& e) {  // EBookDocumentError, EFolderError...: what() holds the message
    error = QString::fromUtf8(e.what());
  }
  // What the document had begun is left out with it.
  archives_.resize(archives);
  Contents.resize(contents);
  appendix_.resize(appendix);
  currentPage_ = page;
  contentsGroup_ = group;
  fail(name, error.isEmpty() ? TextOr("_Error_Print", "the report could not be printed") : error);
}

// Takes out section titles that have neither rows nor pages. It has to run after the last document
// and before the contents are printed.
void TRevisionBook::dropEmptySections() {
  // A section has pages when the next section (or the end of the book) starts after it.
  for (qsizetype i = Contents.size() - 1; i >= 0; --i) {
    if (!Contents.at(i).GroupTitle) continue;
    qsizetype next = i + 1;
    while (next < Contents.size() && !Contents.at(next).GroupTitle) ++next;
    const int end = next < Contents.size() ? Contents.at(next).Page : currentPage_;
    // An appendix title at page 12 with nothing after it and the book ending at 12 goes. An
    // equipment list at page 9 followed by a section at 12 stays, although it has no rows below
    // it, because it has pages.
    if (end <= Contents.at(i).Page && next == i + 1) Contents.removeAt(i);
  }
}

// Prints the documents grouping by grouping, so that those of one grouping stand together under
// its name. The drawings, power supply and switches need a stored drawing, the selection does not.
void TRevisionBook::runGroupings() {
  const TBookOptions& o = Options;
  for (const TBookGrouping& g : std::as_const(Groupings)) {
    const bool drawing = g.DrawingId >= 1;
    // Where the grouping's own row will be, if it gets one; used below with the first page to tell
    // whether anything was printed.
    const qsizetype titleRow = Contents.size();
    const int firstPage = currentPage_;
    if (o.Selection || (o.PipingDrawing && drawing) || o.PowerSupply || (o.ControlDrawing && drawing) || o.Switches)
      addContentsEntry(g.Name, true, 0);
    if (o.Selection) produce(TBookDocument::Selection, &g, Title(TBookDocument::Selection));
    // A piping drawing needs an outdoor unit as well as a drawing. The recap follows for
    // press-fitted groupings, and is tried even if the drawing itself failed.
    if (o.PipingDrawing && drawing && !g.OutdoorCode.isEmpty()) {
      produce(TBookDocument::PipingDrawing, &g, Title(TBookDocument::PipingDrawing));
      if (g.PressFitted) produce(TBookDocument::ConnectionRecap, &g, Title(TBookDocument::ConnectionRecap));
    }
    if (o.ControlDrawing && drawing) produce(TBookDocument::ControlDrawing, &g, Title(TBookDocument::ControlDrawing));
    if (o.PowerSupply && drawing) produce(TBookDocument::PowerSupply, &g, Title(TBookDocument::PowerSupply));
    if (o.Switches && drawing) produce(TBookDocument::Switches, &g, Title(TBookDocument::Switches));
    // A grouping whose documents all failed keeps no row that would point at the next one's page.
    if (currentPage_ == firstPage && Contents.size() > titleRow) {
      // The failed documents have already taken back their own rows, so the title is the one row
      // left to remove. Its section number is given back for the next grouping to use.
      Contents.resize(titleRow);
      --contentsGroup_;
    }
    // The share of 40 per grouping that BookProgressMaximum starts from.
    Progress(g.Name, 40);
  }
}

// Prints the page that goes in front of an appendix document, straight to PDF because the appendix
// is joined as PDF files and not as archives. It shows the current page number, so it must be
// called before the document's own pages are counted.
QString TRevisionBook::printAppendixTitle(const TAppendixDocument& document, const QString& title) {
  QStringList lines;
  if (!document.Prefix.isEmpty()) lines << document.Prefix;
  lines << document.Title;
  QObject owner;
  TppReport* report = NewAppendixTitleReport(&owner, lines, currentPage_);
  const QString pdf = NewTempFile(QStringLiteral(".pdf"));
  report->DeviceType = ppDevice::PDF;
  report->ShowPrintDialog = false;
  report->ShowCancelDialog = false;
  report->PDFSettings.OutputFile = pdf;
  report->ScratchOutput = true;
  report->PDFSettings.Title = title;
  if (!report->Print()) {
    endIfTempDiskFull();
    WritePdfLog(QStringLiteral("report not printed: ") + report->LastError());
    throw EBookDocumentError(pagesNotWritten());
  }
  return pdf;
}

// Works in three steps: the producers collect files, the word processor prints what is waiting,
// and then the pages are counted and the title pages made. The counting cannot come earlier, as
// the waiting PDFs do not exist until the batch is finished.
void TRevisionBook::buildAppendix() {
  const TBookOptions& o = Options;
  if (!o.Appendix) return;
  const QString appendixTitle = TextOr("_Text_Appendix", "APPENDIX");
  Progress(appendixTitle);
  // Added before it is known whether anything follows; dropEmptySections removes it if nothing
  // does.
  addContentsEntry(appendixTitle, true, 0);
  // The word processor prints the documents of the appendix in one run once all are known: each
  // run takes seconds to start.
  TWordPdfBatch wordProcessor;
  if (o.TechnicalData)
    for (const TBookGrouping& g : std::as_const(Groupings)) {
      if (g.DrawingId > 0) produce(TBookDocument::TechnicalData, &g, Title(TBookDocument::TechnicalData));
      // The 800 is counted for a grouping without a drawing too, as BookProgressMaximum reckons
      // with all groupings.
      Progress(appendixTitle + QStringLiteral(" : ") + Title(TBookDocument::TechnicalData) + u' ' + g.Name, 800);
    }
  for (const TBookGrouping& g : std::as_const(Groupings)) {
    if (o.CheckList) produce(TBookDocument::CheckList, &g, Title(TBookDocument::CheckList));
    if (o.CommissioningReport)
      produce(TBookDocument::CommissioningReport, &g, Title(TBookDocument::CommissioningReport));
  }
  if (o.ProductDescription) {
    Progress(appendixTitle + QStringLiteral(" : ") + Title(TBookDocument::ProductDocuments));
    produce(TBookDocument::ProductDocuments, nullptr, Title(TBookDocument::ProductDocuments));
  }
  if (!wordProcessor.Documents().isEmpty())
    Progress(appendixTitle + QStringLiteral(" : ") + TextOr("_Text_Printing_PDF_file", "Printing the PDF file"));
  wordProcessor.Finish();
  // A cancelled word processor leaves documents unprinted; without this check they would be listed
  // as failures instead of ending the run.
  endIfCancelled();
  leaveOutUnprinted(wordProcessor);
  // Each document after its title page, which carries the page it starts on.
  for (const TAppendixDocument& d : std::as_const(appendix_)) {
    const QString title = d.Name();
    // A negative count marks a file that cannot be used. It is left out before a title page is
    // printed for it.
    const int pages = PDFManager().CountPdfPages(d.File);
    if (pages < 0) {
      const QString problem = PDFManager().PdfProblem(d.File);
      fail(appendixTitle + QStringLiteral(" : ") + title,
           problem.isEmpty() ? TextOr("_Text_Pdf_Missing", "the PDF file is missing or cannot be read") : problem);
      continue;
    }
    try {
      const QString titlePage = printAppendixTitle(d, title);
      // Added as a pair and after the title page has printed, so a document whose title page fails
      // is left out with it.
      appendixPdfs_ << titlePage << d.File;
      // One page more for the title page: a document of 3 pages reached at page 20 has its title
      // on 20 and its own pages on 21 to 23, and the next title page is 24.
      addContentsEntry(title, false, 1 + pages);
    } catch (const EBookDocumentError& e) {
      fail(appendixTitle + QStringLiteral(" : ") + title, e.Message());
    }
  }
}

// Sorts out the finished batch: printed documents become temporary files, the others are taken out
// of the appendix with the reason. Must run before the pages are counted, or the missing PDFs
// would be reported a second time.
void TRevisionBook::leaveOutUnprinted(const TWordPdfBatch& wordProcessor) {
  for (const TWordPdfBatch::TDocument& d : wordProcessor.Documents()) {
    if (d.Made) {
      OwnTempFile(d.Document);
      continue;
    }
    // Shown to the user instead: the document stays for them.
    temps_.removeAll(d.Document);
    for (qsizetype i = 0; i < appendix_.size(); ++i) {
      const TAppendixDocument& a = appendix_.at(i);
      if (a.File != d.Pdf) continue;
      // Names the grouping and document where the entry has a source, otherwise the appendix and
      // the entry's own title.
      fail(a.Source.isEmpty() ? TextOr("_Text_Appendix", "APPENDIX") + QStringLiteral(" : ") + a.Name() : a.Source,
           d.Error.isEmpty() ? TextOr("_Text_Pdf_Missing", "the PDF file is missing or cannot be read") : d.Error);
      // Steps back so that the entry moving into this place is looked at too.
      appendix_.removeAt(i--);
    }
  }
}

// Joins the PDFs in the order given, copies the result into the revision's folder and returns its
// path. The sources must not be empty, as the first is read at once. Failing to join or to copy
// ends the run with an exception.
QString TRevisionBook::assemble(const QStringList& sources) {
  Progress(TextOr("_Text_Merging_PDF_files", "Merging PDF files"));
  WritePdfLog(QStringLiteral("begin merging pdf : ") + sources.join(u','));
  // A book without an appendix is its main PDF as printed: joining it alone would only read it
  // whole and write it again, which takes longer the more pages it has.
  QString merged = sources.first();
  if (sources.size() > 1) {
    merged = PDFManager().MergePdfFiles(sources, kPrefix);
    OwnTempFile(merged);
  }
  WritePdfLog(QStringLiteral("end merging pdf"));
  if (merged.isEmpty() || !QFileInfo::exists(merged)) endIfTempDiskFull();
  if (merged.isEmpty() || !QFileInfo::exists(merged))
    throw std::runtime_error(
        TextOr("_Error_Merge_Pdf", "The documents could not be joined into one PDF file.").toStdString());
  // Written beside its final name and moved there only when whole; an earlier book is replaced.
  const QString target = GetRevisionFolder() + GetRevisionFolderName() + QStringLiteral(".pdf");
  WritePdfLog(QStringLiteral("start copy file ") + merged + QStringLiteral(" to ") + target);
  QString why;
  // The technical cause goes to the log; the user gets the reason worked out for the target file.
  if (!sys::CopyWholeFile(merged, target, &why)) {
    // Nothing new is shown: the earlier book, left whole, would pass for it.
    const QString reason = WriteFailureReason(target, QFileInfo(merged).size());
    WritePdfLog(QStringLiteral("file copy error: ") + reason + QStringLiteral(" (") + why + u')');
    throw std::runtime_error(bookNotWritten(reason).toStdString());
  }
  WritePdfLog(QStringLiteral("file copy successfull"));
  // Its folder first, where the user will look for it again, then the book itself.
  ShowDocumentToUser(QFileInfo(target).absolutePath());
  ShowDocumentToUser(target, false);  // the dialog's message says where the book is
  return target;
}

// Makes the book and returns its path. The result is empty when the print dialog took over or when
// there was nothing to print and nothing failed; cancelling and errors that concern the whole book
// come out as exceptions.
QString TRevisionBook::Run() {
  WritePdfLog(QStringLiteral("start print"));
  cancelled_ = false;
  // Clears a stop left from before, as the word processor would otherwise still be told to cancel.
  CancelWordProcessor(false);
  // Runs on every way out, exceptions included. It deletes the temporary files, so the finished
  // book has to be in its own folder by then.
  auto end = qScopeGuard([this] {
    CancelWordProcessor(false);
    removeTempFiles();
    WritePdfLog(QStringLiteral("end print"));
    WritePdfLog(QString());
  });
  Failures.clear();
  unavailable_.clear();
  archives_.clear();
  appendix_.clear();
  appendixPdfs_.clear();
  CoverPages = ContentsPages = 0;
  contentsGroup_ = 0;
  position_ = 0;
  // The first numbered page. Cover and contents are printed with this count too, but it is set
  // back after them.
  currentPage_ = Options.PageStart;
  Open(RevisionId);
  int lines = 0;
  for (const TBookGrouping& g : std::as_const(Groupings)) lines += g.LineCount;
  // Needs the groupings and their lines, so it comes after Open and before the first progress
  // step.
  ProgressMax = BookProgressMaximum(Options, int(Groupings.size()), lines);
  WritePdfLog(QStringLiteral("Print to PDF"));

  // The project's exchange file goes beside the book; a failing export says why itself.
  WritePdfLog(QStringLiteral("export project"));
  Progress(ProjectExportText());
  if (DataModule_Project) {
    try {
      TImportExport exchange;
      exchange.Execute(DataModule_Project->IBQuery_Project, nullptr, true, 0, 1);
    } catch (const std::exception& e) {
      // Logged and not passed on: the book does not depend on the exchange file.
      WritePdfLog(QStringLiteral("export project failed: ") + QString::fromUtf8(e.what()));
    }
  }
  const QString folderName = GetRevisionFolderName();

  QObject owner;
  if (Options.Cover) {
    const QString title = Title(TBookDocument::Cover);
    const qsizetype before = Contents.size();
    const int page = currentPage_;
    try {
      PrintReport(
          NewCoverReport(&owner, ReadCoverTexts(RevisionId), folderName, HasConnectionRecaps(RevisionId)),
          title, QString());
      // Read from the page count before it is set back; the merge needs it to begin numbering
      // early enough.
      CoverPages = currentPage_ - page;
    } catch (const EBookDocumentError& e) {
      fail(title, e.Message());
    }
    // The cover's pages come before the numbered ones.
    Contents.resize(before);
    currentPage_ = page;
    Progress(title, 40);
  }
  // The contents' place comes after the cover; it is printed once all its rows exist.
  if (Options.Contents) {
    // The name alone holds the place among the archives; the file behind it is never merged. Later
    // failures cut the list back no further than their own start, so the place survives them.
    contentsArchive_ = NewTempFile();
    archives_ << contentsArchive_;
  }
  runGroupings();
  if (Options.EquipmentList) {
    produce(TBookDocument::EquipmentList, nullptr, Title(TBookDocument::EquipmentList));
    produce(TBookDocument::ConnectionList, nullptr, Title(TBookDocument::EquipmentList));
    Progress(Title(TBookDocument::EquipmentList), 160);
  }
  if (Options.ProductDescription)
    produce(TBookDocument::ProductDescription, nullptr, Title(TBookDocument::ProductDescription));
  // The print dialog takes the reports alone: an appendix would be listed in the contents and not
  // be in the book.
  if (Options.Appendix && Options.PrinterManager)
    fail(TextOr("_Text_Appendix", "APPENDIX"),
         TextOr("_Text_Appendix_Needs_Own_Pdf",
                "the appendix is joined only to a book made with the program's own PDF output (printer manager "
                "unticked)"));
  else
    buildAppendix();

  dropEmptySections();
  if (Options.Contents) {
    const QString title = Title(TBookDocument::Contents);
    TppReport* report = NewContentsReport(&owner, title, &Contents);
    const int page = currentPage_;
    const qsizetype index = archives_.indexOf(contentsArchive_);
    // Taken out before printing, so that a contents list that fails leaves no empty place for the
    // merge to read.
    archives_.removeAt(index);
    try {
      PrintReport(report, title, QString());
      // Into the place kept for it.
      archives_.move(archives_.size() - 1, index);
      ContentsPages = currentPage_ - page;
    } catch (const EBookDocumentError& e) {
      fail(title, e.Message());
    }
    // The contents' pages are not counted among the numbered ones, so the rows just printed remain
    // right.
    currentPage_ = page;
  }

  QString mainPdf;
  if (!archives_.isEmpty()) {
    Progress(TextOr("_Text_Merging_Reports", "Merging reports"));
    TkuRAFMerge merge;
    merge.SourceFiles = archives_;
    // Starts so far back that the first page after cover and contents gets PageStart. With a start
    // of 1, one cover page and two contents pages the merge begins at -2, these three take -2, -1
    // and 0, and the next page is 1, as the contents say.
    merge.PageStart = Options.PageStart - CoverPages - ContentsPages;
    merge.RenumberPages = true;
    SetReportPageNumberTexts(merge.PageNumberTexts);
    merge.DeleteSourceFiles = true;
    merge.DestinationFile = NewTempFile();
    merge.ScratchDestination = true;
    try {
      merge.Merge();
    } catch (const ERAFMergeError&) {
      // A full disk is named as the cause where it is one; otherwise the merge's own error goes on
      // unchanged.
      endIfTempDiskFull();
      throw;
    }
    archives_.clear();

    TppArchiveReader reader;
    reader.ArchiveFileName = merge.DestinationFile;
    reader.DeviceType = ppDevice::PDF;
    reader.PDFSettings.ScaleImages = false;
    reader.PDFSettings.Title = folderName;
    reader.PrinterSetup.DocumentName = folderName;
    mainPdf = ForcePdfExtension(merge.DestinationFile + QStringLiteral(".pdf"));
    // Listed before it is printed, so that a half-written file is deleted too.
    OwnTempFile(mainPdf);
    reader.PDFSettings.OutputFile = mainPdf;
    Progress(TextOr("_Text_Printing_PDF_file", "Printing the PDF file"));
    WritePdfLog(QStringLiteral("start printing ") + merge.DestinationFile);
    if (Options.PrinterManager) {
      // The print dialog, preset to PDF output into the revision's folder, takes it from here; it
      // speaks the user's language.
      SetReportLanguage(&reader);
      // Replaces the temporary output name set above: in this mode the dialog's output is the book
      // itself, and assemble is not called.
      reader.PDFSettings.OutputFile = GetRevisionFolder() + folderName + QStringLiteral(".pdf");
      reader.ShowPrintDialog = true;
      if (OnFinishProgress) OnFinishProgress();
      if (!reader.Print()) {
        WritePdfLog(QStringLiteral("printing failed: ") + reader.LastError());
        // Compares with the report's own wording. If that text changes, closing the dialog would
        // be shown as a printing error.
        if (reader.LastError() == QLatin1String("Printing cancelled.")) return QString();  // the user's choice
        // The device writes beside the chosen file and swaps it in only when whole: an earlier
        // book there is left as it was, and the user is told why no new one was made.
        const QString chosen = reader.LastPdfFile();
        if (!chosen.isEmpty()) {
          endIfTempDiskFull();
          throw std::runtime_error(
              bookNotWritten(WriteFailureReason(chosen, QFileInfo(merge.DestinationFile).size())).toStdString());
        }
        // No printer, or a printer that failed: the cause in the language in use, the report's
        // own words in the log.
        throw std::runtime_error(PrintFailureText(reader).toStdString());
      }
      return QString();
    }
    reader.ShowPrintDialog = false;
    reader.ShowCancelDialog = false;
    reader.ScratchOutput = true;  // joined with the appendix into the book, which alone is kept
    if (!reader.Print()) {
      WritePdfLog(QStringLiteral("printing failed: ") + reader.LastError());
      endIfTempDiskFull();
    }
  }
  // Reached in this mode when there was no archive to print; there is no dialog to open and no
  // book to join.
  if (Options.PrinterManager) return QString();

  // The main PDF first, then title page and document in turn, as the contents number them.
  QStringList sources;
  if (!mainPdf.isEmpty() && QFileInfo::exists(mainPdf)) {
    WritePdfLog(QStringLiteral("add ") + mainPdf + QStringLiteral(" (main file) to final pdf"));
    sources << mainPdf;
  } else {
    WritePdfLog(mainPdf + QStringLiteral(" (main file) not found"));
  }
  for (const QString& f : std::as_const(appendixPdfs_)) {
    if (QFileInfo::exists(f)) {
      WritePdfLog(QStringLiteral("add ") + f + QStringLiteral(" (appendix file) to pdf"));
      sources << f;
    } else {
      WritePdfLog(f + QStringLiteral(" (appendix file) not found"));
    }
  }
  if (sources.isEmpty()) {
    // No source and no failure means that nothing chosen had any content, which is not an error.
    if (Failures.isEmpty()) return QString();
    // Said as the run's end, not as documents left out of a book that does not exist.
    throw std::runtime_error((TextOr("_MsgErr_Book_Nothing_Made",
                                     "No revision book was made: none of its documents could be printed.") +
                              QStringLiteral("\n\n") + Failures.join(u'\n'))
                                 .toStdString());
  }
  return assemble(sources);
}
