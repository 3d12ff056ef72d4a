// PDF files of the printed documents: joining and counting them (through the qpdf library), and
// turning a word-processor document into a PDF with the headless word processor.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// Appends the text to the program log (the sink start-up installs; the component log until then).
void WritePdfLog(const QString& text);
void SetPdfLogSink(std::function<void(const QString&)> sink);

// ForcePdfExtension is in uCommonRoutines.h.

// A list of files, each with the title it is listed under (the revision book's appendix).
using TTitledFileList = QList<QPair<QString, QString>>;

class TPDFManager {
 public:
  // Joins the files, in order, into a new PDF of the private temporary folder whose name starts
  // with the prefix, and returns its name. The file is written beside that name and moved there
  // only when whole: a missing or unreadable input leaves no file (the reason is logged), and
  // the callers test the file. Like every file of that folder it is deleted at the next start, so
  // it is not forced to the disk (a scratch file).
  QString MergePdfFiles(const QStringList& files, const QString& prefix);
  // The page count, -1 when the file is missing, damaged or not a PDF.
  int CountPdfPages(const QString& fileName);
  // Why the file cannot be read as a PDF, in the user's words (missing, protected by a password,
  // damaged or no PDF); empty when it can.
  QString PdfProblem(const QString& fileName);
};

TPDFManager& PDFManager();

// The revision book waits for a printed PDF: true once a file of ExpectedPdfFile's folder whose
// name begins with its whole name and ends with ".pdf" can be opened for reading (the name
// found replaces it); otherwise logs, waits a second and answers false.
extern QString ExpectedPdfFile;
extern bool PrintCancelled;
bool WaitForPdfFile();

// The headless word processor. The program (soffice) and the longest wait are settings; a run
// uses a profile of its own in the user's cache folder, so an open word processor of the user's
// is not disturbed.
struct TWordProcessorSettings {
  QString Program = QStringLiteral("soffice");
  int TimeoutMs = 300000;
};
TWordProcessorSettings& WordProcessorSettings();

// Converts the documents to PDF in the folder in one run of the word processor; the PDFs are
// named after the documents. False, with the cause in the user's words in *error (the detail
// logged), when the program is missing, fails, outlives the time limit or is cancelled (it is
// then ended with every process it started: it runs as a process group of its own) or leaves a
// PDF missing.
bool ConvertDocumentsToPdf(const QStringList& documents, const QString& outputFolder, QString* error = nullptr);
// Set, a running or coming run of the word processor ends at once (a progress window's Cancel);
// it stays set until taken back.
void CancelWordProcessor(bool cancel);
bool WordProcessorCancelled();

// What shows a document to the user (the desktop's default application); tests replace it.
void SetDocumentViewer(std::function<void(const QString&)> viewer);
// A file the desktop cannot show is said with the place it was saved, unless the caller says it.
void ShowDocumentToUser(const QString& fileName, bool sayWhereIfNotShown = true);

// With pdfMode: the document is printed to ForcePdfExtension(pdfName) (ExpectedWordPdf), which is
// added to the list with the title when a list is given. Without, or when the word processor
// fails: the document is shown to the user. Never raises; true when the PDF was produced (while
// a TWordPdfBatch is open: true, the document is printed when the batch finishes).
extern QString ExpectedWordPdf;
bool PrintWordDocumentToPdf(const QString& pdfName, const QString& documentFile, const QString& title,
                            TTitledFileList* list, bool pdfMode);
// True when ExpectedWordPdf (that exact name) can be opened for reading.
bool WaitForWordPdf();

// While one is open, PrintWordDocumentToPdf in PDF mode only takes its document down, and Finish
// prints them all in one run of the word processor: a run takes seconds to start, whatever it
// prints. A document whose PDF was not made is shown to the user, as one printed alone is
// (not after a cancelled run).
class TWordPdfBatch {
 public:
  struct TDocument {
    QString Document, Pdf;
    bool Made = false;
    QString Error;  // why its PDF was not made, in the user's words
  };
  TWordPdfBatch();
  // Finishes the batch when that was not done.
  ~TWordPdfBatch();
  TWordPdfBatch(const TWordPdfBatch&) = delete;
  TWordPdfBatch& operator=(const TWordPdfBatch&) = delete;

  // Closes the batch (documents asked for afterwards print at once) and prints its documents.
  void Finish();
  // The documents taken down, in order; after Finish, whether each PDF was made.
  const QList<TDocument>& Documents() const { return documents_; }
  // Takes a document down (PrintWordDocumentToPdf does it).
  void Add(const QString& document, const QString& pdf);

 private:
  QList<TDocument> documents_;
  TWordPdfBatch* outer_ = nullptr;
  bool open_ = true;
};

