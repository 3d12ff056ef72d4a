#pragma once
// The revision book: every document of a revision in one PDF. The run prints each report into a
// report archive of the private temporary folder, joins the archives into one with the pages
// numbered for the book, prints that to PDF, adds the appendix (a title page before each existing
// PDF document) and copies the whole into the revision's folder.
//
// Each kind of document is made by one producer of a table (DefaultBookProducers). A producer
// that is not there says the document is not available; one that raises leaves its document out.
// Either way the run goes on with the rest, logs why and lists the documents left out at the end.
// Everything runs on the interface thread; OnProgress hears which document is being made and the
// run lets the event loop turn between documents and during every wait.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

#include "app/uPDF.h"
#include "documents/core/uDataModule_Print_Revision.h"

class TDrawingObject;
class TppProducer;
class TppReport;
class TRevisionBook;

// The documents of the book, in the order they come.
enum class TBookDocument {
  Cover,
  Contents,
  Selection,
  PipingDrawing,
  ConnectionRecap,  // the piping drawing's press-fitted connection pieces
  ControlDrawing,
  PowerSupply,
  Switches,
  EquipmentList,
  ConnectionList,  // the equipment list's press-fitted connection pieces
  ProductDescription,
  TechnicalData,  // appendix: the press-fitting system's documents of the drawings
  CheckList,      // appendix: the groupings' stored check lists
  CommissioningReport,
  ProductDocuments,  // appendix: the documents describing the outdoor units
};

// What the user chose in the dialog.
struct TBookOptions {
  bool Cover = true, Contents = true, Selection = true, PipingDrawing = true, ControlDrawing = true, PowerSupply = true,
       Switches = false, EquipmentList = true, ProductDescription = true, Appendix = false, TechnicalData = false,
       CheckList = false, CommissioningReport = false;
  // Ticked: the joined reports go to the print dialog preset to PDF output, and the run ends there.
  bool PrinterManager = true;
  // Number of the first page after the cover and the contents.
  int PageStart = 1;
};

// A document a producer could not make: its reason reaches the list shown at the end.
class EBookDocumentError : public std::runtime_error {
 public:
  explicit EBookDocumentError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& Message() const { return m_message; }

 private:
  QString m_message;
};

// The run was cancelled by the user: nothing new was made.
class EBookCancelled : public std::runtime_error {
 public:
  explicit EBookCancelled(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Makes one kind of document: for a grouping (the grouping documents) or for the revision (null).
using TBookProducer = std::function<void(TRevisionBook& book, const TBookGrouping* grouping)>;
using TBookProducers = QMap<TBookDocument, TBookProducer>;
// The producers of what the program has; a kind without one is not available.
TBookProducers DefaultBookProducers();

// Where the run exports the project's exchange file, as the dialog and the progress say it.
QString ProjectExportText();

// The progress window's maximum for the options (the documents' weights).
int BookProgressMaximum(const TBookOptions& options, int groupCount, int lineCount);

// The run keeps its queries and its contents list in the print data module.
class TRevisionBook : public TDataModule_Print_Revision {
 public:
  TRevisionBook();
  ~TRevisionBook();

  TBookOptions Options;
  TBookProducers Producers = DefaultBookProducers();
  // The title of each document (the dialog's captions as shown); a missing one has its default.
  QMap<TBookDocument, QString> Titles;
  int RevisionId = 0;
  // Hears the text of the step under way and the progress position.
  std::function<void(const QString& text, int position)> OnProgress;
  // The run's progress is over: the joined reports go to the print dialog, which the user answers.
  std::function<void()> OnFinishProgress;

  // Runs the book. The finished file in the revision's folder (empty when the printer manager
  // took the pages). Raises for what ends the run (a folder that cannot be made, a damaged
  // archive, a book that cannot be written or a full disk under the private temporary folder,
  // each with its cause, an earlier book left whole; a run none of whose documents printed);
  // the temporary files are removed in every case.
  QString Run();
  // Ends the run under way at its next step (a running word processor at once, with everything
  // it started): Run raises EBookCancelled, no book is made, nothing is shown.
  void Cancel();
  bool Cancelled() const { return cancelled_; }

  // What the last run left out, each "title: reason".
  QStringList Failures;
  int CoverPages = 0, ContentsPages = 0;
  int ProgressMax = 0;

  // ---- for the producers ----
  QString Title(TBookDocument document) const;
  // Prints the report into a new archive of the book and adds its contents row (none when
  // contentsTitle is empty; a group-title row when groupTitle). print makes the pages
  // (default: the report's Print); the report's routing is put back afterwards. Raises
  // EBookDocumentError when the printing fails or makes no page.
  void PrintReport(TppProducer* report, const QString& progressText, const QString& contentsTitle,
                   bool groupTitle = false, const std::function<bool()>& print = {});
  // A group-title row of the contents, pointing at the page the next document starts on.
  void AddContentsTitle(const QString& title);
  // Lists a document left out of the book with its cause (in Failures, and logged).
  void LeaveOut(const QString& title, const QString& reason);
  // Adds an existing PDF to the appendix under a title (a file met before is added once).
  void AddAppendixDocument(const QString& file, const QString& title, const QString& prefix);
  // Shows the text of the step under way and lets the event loop turn; raises EBookCancelled
  // once the run is cancelled.
  void Progress(const QString& text, int weight = 0);
  // A temporary file of the run ("YBX..." in the private temporary folder), removed at the end.
  QString NewTempFile(const QString& suffix = QString());
  // Remembers a file made elsewhere (a merge's result) to remove it at the end.
  void OwnTempFile(const QString& file);
  int CurrentPage() const { return currentPage_; }
  // The drawing loaded read-only into the run's own view (the pages keep theirs).
  TDrawingObject* LoadDrawing(int drawingId, int type);

 private:
  struct TAppendixDocument {
    QString File, Title, Prefix;
    QString Source;  // the grouping's document that listed it, for the list of those left out
    QString Name() const { return Prefix.isEmpty() ? Title : Prefix + QStringLiteral(" : ") + Title; }
  };
  void produce(TBookDocument document, const TBookGrouping* grouping, const QString& title);
  void fail(const QString& title, const QString& reason);
  void addContentsEntry(const QString& title, bool groupTitle, int pages);
  // Takes out of the contents a section title without pages or rows of its own (an appendix
  // whose documents all failed or were none).
  void dropEmptySections();
  void runGroupings();
  void buildAppendix();
  QString printAppendixTitle(const TAppendixDocument& document, const QString& title);
  void leaveOutUnprinted(const TWordPdfBatch& wordProcessor);
  QString assemble(const QStringList& sources);
  void removeTempFiles();

  void endIfCancelled() const;

  bool cancelled_ = false;
  int currentPage_ = 1;
  int contentsGroup_ = 0;
  int position_ = 0;
  std::unique_ptr<TDrawingObject> drawing_;
  QSet<int> unavailable_;  // documents said not available in this run
  QStringList archives_;
  QStringList temps_;
  QList<TAppendixDocument> appendix_;
  QStringList appendixPdfs_;  // title page, document, title page, ...
  QString contentsArchive_;
};
