#include "app/uPDF.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>

#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <unistd.h>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Log.h"
#include "Comp/AA_Process.h"
#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uProjectFolders.h"
#include "app/uTextOr.h"
#include "platform/sys/System.h"

namespace {
std::function<void(const QString&)>& logSink() {
  static std::function<void(const QString&)> sink;
  return sink;
}

// Cleared while a document is shown whose place its caller says itself.
bool& sayWhereNotShown() {
  static bool say = true;
  return say;
}

std::function<void(const QString&)>& viewer() {
  static std::function<void(const QString&)> show = [](const QString& file) {
    if (QFileInfo(file).isDir() || !sayWhereNotShown()) OpenDocument(file, false);
    else OpenSavedDocument(file, false);
  };
  return show;
}

// Opens a PDF with qpdf; raises on a file qpdf cannot read without reconstructing it.
std::shared_ptr<QPDF> openPdf(const QString& fileName) {
  auto pdf = std::make_shared<QPDF>();
  pdf->setSuppressWarnings(true);
  // A damaged file is refused rather than guessed at: a rebuilt cross-reference table can lose pages.
  pdf->setAttemptRecovery(false);
  pdf->processFile(QFile::encodeName(fileName).constData());
  return pdf;
}

bool canOpenForReading(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly);
}

bool& cancelFlag() {
  static bool cancelled = false;
  return cancelled;
}

// The word processor starts helpers of its own: it runs as the leader of a process group, so
// that ending the group ends them too.
void startInOwnGroup(QProcess& process) {
  process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

// Ends whatever is left of the process's group: the leader politely, then the whole group for
// good (helpers outlive a leader that ended: its exit does not take them along).
void endGroup(QProcess& process, qint64 group) {
  if (group <= 0) return;
  if (process.state() != QProcess::NotRunning) {
    ::kill(-pid_t(group), SIGTERM);
    process.waitForFinished(2000);
  }
  if (::kill(-pid_t(group), SIGKILL) == 0) {
    QElapsedTimer clock;
    clock.start();
    while (::kill(-pid_t(group), 0) == 0 && clock.elapsed() < 2000) ::usleep(10000);
  }
  process.waitForFinished(5000);
}

enum class TWait { Finished, TimedOut, Cancelled };

// Waits for the process, the interface staying responsive; one that outlives the time, or whose
// run is cancelled, is ended with every process it started.
TWait waitForProcess(QProcess& process, int timeoutMs) {
  const qint64 group = process.processId();
  QElapsedTimer clock;
  clock.start();
  while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs && !cancelFlag()) {
    if (!process.waitForFinished(50)) ProcessMessages();
  }
  const TWait result = process.state() == QProcess::NotRunning ? TWait::Finished
                       : cancelFlag()                          ? TWait::Cancelled
                                                               : TWait::TimedOut;
  endGroup(process, group);
  return result;
}

// The "major.minor" version of the word processor ("7.4"), from its own answer; empty when it
// does not say.
QString wordProcessorVersion(const QString& program) {
  QProcess process;
  startInOwnGroup(process);
  process.start(program, {QStringLiteral("--version")});
  if (waitForProcess(process, qMin(WordProcessorSettings().TimeoutMs, 10000)) != TWait::Finished) {
    WritePdfLog(QStringLiteral("word processor : no answer to --version"));
    return QString();
  }
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("(\\d+)\\.(\\d+)")).match(QString::fromLocal8Bit(process.readAllStandardOutput()));
  return m.hasMatch() ? m.captured(1) + u'.' + m.captured(2) : QString();
}

// The word processor runs its graphics self-tests at each start until the profile records its
// version as seen, which only its interactive start does: seconds of every headless run. The
// profile is told the version once per session (an upgrade is then seen too).
void recordWordProcessorVersion(const QString& profile, const QString& program) {
  static QString recorded;
  if (recorded == program) return;
  recorded = program;
  const QString version = wordProcessorVersion(program);
  if (version.isEmpty()) return;
  const QString item = QStringLiteral(
                           "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
                           "oor:op=\"fuse\"><value>%1</value></prop></item>")
                           .arg(version);
  const QString file = profile + QStringLiteral("/user/registrymodifications.xcu");
  QFile in(file);
  QString text = in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
  in.close();
  const QRegularExpression old(QStringLiteral("<item oor:path=\"/org.openoffice.Setup/Product\"><prop "
                                              "oor:name=\"ooSetupLastVersion\"[^\\n]*?</item>"));
  if (text.contains(old))
    text.replace(old, item);
  else if (text.contains(QLatin1String("</oor:items>")))
    text.replace(QLatin1String("</oor:items>"), item + QStringLiteral("\n</oor:items>"));
  else
    text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items "
                          "xmlns:oor=\"http://openoffice.org/2001/registry\" "
                          "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n") +
           item + QStringLiteral("\n</oor:items>\n");
  QDir().mkpath(profile + QStringLiteral("/user"));
  QString why;
  if (!sys::WriteWholeFile(file, {text.toUtf8()}, &why))
    WritePdfLog(QStringLiteral("word processor : cannot write ") + file + QStringLiteral(" : ") + why);
}

// The user's own profile folder for the headless word processor (never the user's everyday one).
QString wordProcessorProfile(const QString& program) {
  QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
  const QString folder = cache + QStringLiteral("/Quarvelon/word-processor");
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  recordWordProcessorVersion(folder, program);
  return folder;
}
}  // namespace

void SetPdfLogSink(std::function<void(const QString&)> sink) { logSink() = std::move(sink); }

void WritePdfLog(const QString& text) {
  if (logSink())
    logSink()(text);
  else
    AA_Log().WriteMessage(text, 6, 1);
}

TPDFManager& PDFManager() {
  static TPDFManager manager;
  return manager;
}

QString TPDFManager::MergePdfFiles(const QStringList& files, const QString& prefix) {
  const QString result = ForcePdfExtension(MakeTempFileName(prefix));
  WritePdfLog(QStringLiteral("merge pdf files : ") + files.join(QStringLiteral(" | ")) + QStringLiteral(" => ") +
              result);
  // MakeTempFileName made the name's file (without ".pdf"); only the PDF is wanted.
  if (result.endsWith(QStringLiteral(".pdf"))) QFile::remove(result.left(result.size() - 4));
  try {
    QPDF out;
    out.emptyPDF();
    QPDFPageDocumentHelper outPages(out);
    // The inputs stay open until the result is written: their pages are copied from them then.
    std::vector<std::shared_ptr<QPDF>> inputs;
    for (const QString& file : files) {
      ProcessMessages();
      inputs.push_back(openPdf(file));
      for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*inputs.back()).getAllPages())
        outPages.addPage(page, false);
    }
    QPDFWriter writer(out);
    writer.setOutputMemory();
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    const auto size = static_cast<qint64>(buffer->getSize());
    QString why;
    if (!sys::WriteWholeFile(result, {QByteArray::fromRawData(reinterpret_cast<const char*>(buffer->getBuffer()), size)},
                             &why, sys::TFileAccess::AsUmask, sys::TFileDurability::Scratch))
      throw std::runtime_error(why.toStdString());
  } catch (const std::exception& e) {
    QFile::remove(result);
    WritePdfLog(QStringLiteral("merge pdf failed : ") + QString::fromUtf8(e.what()));
  }
  return result;
}

int TPDFManager::CountPdfPages(const QString& fileName) {
  // The whole file is read: a large one takes a moment.
  TWaitScope wait;
  try {
    std::shared_ptr<QPDF> pdf = openPdf(fileName);
    return static_cast<int>(QPDFPageDocumentHelper(*pdf).getAllPages().size());
  } catch (const std::exception& e) {
    WritePdfLog(QStringLiteral("count pdf pages failed : ") + fileName + QStringLiteral(" : ") +
                QString::fromUtf8(e.what()));
    return -1;
  }
}

QString TPDFManager::PdfProblem(const QString& fileName) {
  if (!QFileInfo(fileName).isFile()) return TextOr("_Text_Pdf_Missing_File", "the PDF file is missing");
  try {
    openPdf(fileName);
    return QString();
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password)
      return TextOr("_Text_Pdf_Password", "the PDF file is protected by a password");
  } catch (const std::exception&) {
    // Any other failure: the file is taken as damaged, which the caller says.
  }
  return TextOr("_Text_Pdf_Damaged", "the PDF file is damaged or is no PDF");
}

QString ExpectedPdfFile;
bool PrintCancelled = false;

bool WaitForPdfFile() {
  if (PrintCancelled) return true;
  const QFileInfo expected(ExpectedPdfFile);
  const QString folder = expected.absolutePath() + u'/';
  const QString name = expected.fileName();
  WritePdfLog(QStringLiteral("looking for file : ") + folder + name + QStringLiteral("*.pdf"));
  // The name itself or a longer one the printer made of it, a PDF either way.
  const QStringList found = QDir(folder).entryList({name + u'*'}, QDir::Files, QDir::Name);
  for (const QString& candidate : found) {
    if (!candidate.endsWith(QLatin1String(".pdf"))) continue;
    WritePdfLog(QStringLiteral("try to open ") + folder + candidate);
    if (canOpenForReading(folder + candidate)) {
      WritePdfLog(folder + candidate + QStringLiteral(" opened successfully"));
      ExpectedPdfFile = folder + candidate;
      return true;
    }
  }
  WritePdfLog(QStringLiteral("error opening PDF => waiting 1s"));
  WaitAndProcessMessages(1000, true, {});
  return false;
}

TWordProcessorSettings& WordProcessorSettings() {
  static TWordProcessorSettings settings;
  return settings;
}

void CancelWordProcessor(bool cancel) { cancelFlag() = cancel; }

bool WordProcessorCancelled() { return cancelFlag(); }

bool ConvertDocumentsToPdf(const QStringList& documents, const QString& outputFolder, QString* error) {
  // The log keeps the detail; the caller gets the cause in the user's words.
  auto fail = [&](const QString& detail, const QString& cause) {
    WritePdfLog(QStringLiteral("word processor : ") + detail);
    if (error) *error = cause;
    return false;
  };
  if (documents.isEmpty()) return true;
  const TWordProcessorSettings settings = WordProcessorSettings();
  auto cancelled = [&] {
    return fail(QStringLiteral("cancelled"), TextOr("_MsgErr_Word_Processor_Cancelled", "the printing was cancelled"));
  };
  if (cancelFlag()) return cancelled();
  QString program = settings.Program;
  if (!QFileInfo(program).isAbsolute()) program = QStandardPaths::findExecutable(program);
  if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
    const QString missing = TextOr("_MsgErr_Word_Processor_Missing", "the word processor (%1) is not installed")
                                .replace(QStringLiteral("%1"), settings.Program);
    return fail(missing, missing);
  }
  const QString profile = wordProcessorProfile(program);
  if (cancelFlag()) return cancelled();
  QStringList arguments{
      QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
      QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
      QStringLiteral("pdf"), QStringLiteral("--outdir"), outputFolder};
  arguments += documents;
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::MergedChannels);
  startInOwnGroup(process);
  process.start();
  if (!process.waitForStarted(10000)) {
    const QString detail = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
    return fail(detail, TextOr("_MsgErr_Word_Processor_Not_Started", "the word processor (%1) could not be started")
                            .replace(QStringLiteral("%1"), settings.Program));
  }
  switch (waitForProcess(process, settings.TimeoutMs)) {
    case TWait::Cancelled: return cancelled();
    case TWait::TimedOut:
      return fail(QStringLiteral("no answer after %1 s, ended").arg(settings.TimeoutMs / 1000),
                  TextOr("_MsgErr_Word_Processor_No_Answer", "the word processor did not answer within %1 s and was ended")
                      .replace(QStringLiteral("%1"), QString::number(settings.TimeoutMs / 1000)));
    case TWait::Finished: break;
  }
  const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return fail(QStringLiteral("failed (status %1): %2").arg(process.exitCode()).arg(output),
                TextOr("_MsgErr_Word_Processor_Failed", "the word processor failed (status %1)")
                    .replace(QStringLiteral("%1"), QString::number(process.exitCode())));
  for (const QString& document : documents) {
    const QString pdf = outputFolder + u'/' + QFileInfo(document).completeBaseName() + QStringLiteral(".pdf");
    if (!QFileInfo(pdf).isFile() || QFileInfo(pdf).size() == 0)
      return fail(QStringLiteral("no PDF made of %1: %2").arg(document, output),
                  TextOr("_MsgErr_Word_Processor_No_Pdf", "the word processor made no PDF of the document"));
  }
  return true;
}

void SetDocumentViewer(std::function<void(const QString&)> show) { viewer() = std::move(show); }

void ShowDocumentToUser(const QString& fileName, bool sayWhereIfNotShown) {
  const bool said = sayWhereNotShown();
  sayWhereNotShown() = sayWhereIfNotShown;
  auto back = qScopeGuard([said] { sayWhereNotShown() = said; });
  try {
    if (viewer()) viewer()(fileName);
  } catch (const std::exception& e) {
    WritePdfLog(QStringLiteral("cannot show ") + fileName + QStringLiteral(" : ") + QString::fromUtf8(e.what()));
  }
}

QString ExpectedWordPdf;

namespace {
TWordPdfBatch*& openBatch() {
  static TWordPdfBatch* batch = nullptr;
  return batch;
}

// Prints the documents to their PDFs in one run of the word processor; those not made are shown
// to the user instead. The word processor names each PDF after its document: each document is
// copied into a folder of the run under its number, so that two documents of one name do not
// meet, and each PDF moves to its name once whole.
void printWordDocuments(QList<TWordPdfBatch::TDocument>& documents) {
  if (documents.isEmpty()) return;
  QTemporaryDir work(QFileInfo(documents.first().Pdf).absolutePath() + QStringLiteral("/YBXwp-XXXXXX"));
  QStringList copies;
  for (qsizetype i = 0; i < documents.size(); ++i) {
    const QString copy = work.path() + u'/' + QString::number(i) + u'.' + QFileInfo(documents[i].Document).suffix();
    if (work.isValid() && sys::CopyWholeFile(documents[i].Document, copy)) copies << copy;
  }
  QString error;
  if (!copies.isEmpty()) ConvertDocumentsToPdf(copies, work.path(), &error);
  for (qsizetype i = 0; i < documents.size(); ++i) {
    TWordPdfBatch::TDocument& d = documents[i];
    const QString produced = work.path() + u'/' + QString::number(i) + QStringLiteral(".pdf");
    if (work.isValid() && QFileInfo(produced).size() > 0) {
      // Renamed over an earlier PDF of that name, which stays when the rename fails.
      d.Made = std::rename(QFile::encodeName(produced).constData(), QFile::encodeName(d.Pdf).constData()) == 0 &&
               canOpenForReading(d.Pdf);
      if (!d.Made) WritePdfLog(QStringLiteral("cannot move the PDF to ") + d.Pdf);
    }
    if (d.Made) continue;
    d.Error = !error.isEmpty() ? error
                               : TextOr("_MsgErr_Word_Processor_No_Pdf", "the word processor made no PDF of the document");
    // A cancelled run shows nothing: the user asked to stop.
    if (cancelFlag()) continue;
    WritePdfLog(QStringLiteral("no PDF of ") + d.Document + QStringLiteral(", shown instead"));
    ShowDocumentToUser(d.Document);
  }
}
}  // namespace

bool PrintWordDocumentToPdf(const QString& pdfName, const QString& documentFile, const QString& title,
                            TTitledFileList* list, bool pdfMode) {
  if (!pdfMode) {
    ShowDocumentToUser(documentFile);
    return false;
  }
  ExpectedWordPdf = ForcePdfExtension(pdfName);
  if (list) list->append({ExpectedWordPdf, title});
  if (TWordPdfBatch* batch = openBatch()) {
    batch->Add(documentFile, ExpectedWordPdf);
    return true;
  }
  QList<TWordPdfBatch::TDocument> one{{documentFile, ExpectedWordPdf, false, QString()}};
  printWordDocuments(one);
  return one.first().Made;
}

TWordPdfBatch::TWordPdfBatch() : outer_(openBatch()) { openBatch() = this; }

TWordPdfBatch::~TWordPdfBatch() { Finish(); }

void TWordPdfBatch::Add(const QString& document, const QString& pdf) { documents_.append({document, pdf, false, QString()}); }

void TWordPdfBatch::Finish() {
  if (!open_) return;
  open_ = false;
  if (openBatch() == this) openBatch() = outer_;
  printWordDocuments(documents_);
}

bool WaitForWordPdf() {
  if (!ExpectedWordPdf.isEmpty() && canOpenForReading(ExpectedWordPdf)) return true;
  return false;
}
