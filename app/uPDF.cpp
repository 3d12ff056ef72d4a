#include "app/uPDF.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Log.h"
#include "Comp/AA_Process.h"
#include "app/uCommonRoutines.h"
#include "app/uProjectFolders.h"

namespace {
std::function<void(const QString&)>& logSink() {
  static std::function<void(const QString&)> sink;
  return sink;
}

std::function<void(const QString&)>& viewer() {
  static std::function<void(const QString&)> show = [](const QString& file) { OpenDocument(file, false); };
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

// The user's own profile folder for the headless word processor (never the user's everyday one).
QString wordProcessorProfile() {
  QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
  const QString folder = cache + QStringLiteral("/Quarvelon/word-processor");
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
    QSaveFile target(result);
    if (!target.open(QIODevice::WriteOnly)) throw std::runtime_error(target.errorString().toStdString());
    QPDFWriter writer(out);
    writer.setOutputMemory();
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    const auto size = static_cast<qint64>(buffer->getSize());
    if (target.write(reinterpret_cast<const char*>(buffer->getBuffer()), size) != size || !target.commit())
      throw std::runtime_error(target.errorString().toStdString());
  } catch (const std::exception& e) {
    QFile::remove(result);
    WritePdfLog(QStringLiteral("merge pdf failed : ") + QString::fromUtf8(e.what()));
  }
  return result;
}

int TPDFManager::CountPdfPages(const QString& fileName) {
  try {
    std::shared_ptr<QPDF> pdf = openPdf(fileName);
    return static_cast<int>(QPDFPageDocumentHelper(*pdf).getAllPages().size());
  } catch (const std::exception& e) {
    WritePdfLog(QStringLiteral("count pdf pages failed : ") + fileName + QStringLiteral(" : ") +
                QString::fromUtf8(e.what()));
    return -1;
  }
}

QString ExpectedPdfFile;
bool PrintCancelled = false;

bool WaitForPdfFile() {
  if (PrintCancelled) return true;
  const QFileInfo expected(ExpectedPdfFile);
  const QString folder = expected.absolutePath() + u'/';
  const QString name = expected.fileName();
  WritePdfLog(QStringLiteral("looking for file : ") + folder + name + QStringLiteral("*.pdf"));
  const QStringList candidates = QDir(folder).entryList({name + QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
  for (const QString& candidate : candidates) {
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

bool ConvertDocumentsToPdf(const QStringList& documents, const QString& outputFolder, QString* error) {
  auto fail = [&](const QString& reason) {
    WritePdfLog(QStringLiteral("word processor : ") + reason);
    if (error) *error = reason;
    return false;
  };
  if (documents.isEmpty()) return true;
  const TWordProcessorSettings settings = WordProcessorSettings();
  QString program = settings.Program;
  if (!QFileInfo(program).isAbsolute()) program = QStandardPaths::findExecutable(program);
  if (program.isEmpty() || !QFileInfo(program).isExecutable())
    return fail(QStringLiteral("the word processor (%1) is not installed").arg(settings.Program));
  QStringList arguments{
      QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(wordProcessorProfile()).toString(),
      QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
      QStringLiteral("pdf"), QStringLiteral("--outdir"), outputFolder};
  arguments += documents;
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start();
  if (!process.waitForStarted(10000)) return fail(QStringLiteral("cannot start %1: %2").arg(program, process.errorString()));
  QElapsedTimer clock;
  clock.start();
  // The interface stays responsive while the word processor works.
  while (process.state() != QProcess::NotRunning && clock.elapsed() < settings.TimeoutMs) {
    if (!process.waitForFinished(50)) ProcessMessages();
  }
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(5000);
    return fail(QStringLiteral("no answer after %1 s, ended").arg(settings.TimeoutMs / 1000));
  }
  const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return fail(QStringLiteral("failed (status %1): %2").arg(process.exitCode()).arg(output));
  for (const QString& document : documents) {
    const QString pdf = outputFolder + u'/' + QFileInfo(document).completeBaseName() + QStringLiteral(".pdf");
    if (!QFileInfo(pdf).isFile() || QFileInfo(pdf).size() == 0)
      return fail(QStringLiteral("no PDF made of %1: %2").arg(document, output));
  }
  return true;
}

void SetDocumentViewer(std::function<void(const QString&)> show) { viewer() = std::move(show); }

void ShowDocumentToUser(const QString& fileName) {
  try {
    if (viewer()) viewer()(fileName);
  } catch (const std::exception& e) {
    WritePdfLog(QStringLiteral("cannot show ") + fileName + QStringLiteral(" : ") + QString::fromUtf8(e.what()));
  }
}

QString ExpectedWordPdf;

bool PrintWordDocumentToPdf(const QString& pdfName, const QString& documentFile, const QString& title,
                            TTitledFileList* list, bool pdfMode) {
  if (!pdfMode) {
    ShowDocumentToUser(documentFile);
    return false;
  }
  ExpectedWordPdf = ForcePdfExtension(pdfName);
  if (list) list->append({ExpectedWordPdf, title});
  // The word processor names its PDF after the document: it writes in a folder of its own, and
  // the PDF moves to the expected name once whole.
  QTemporaryDir work(QFileInfo(ExpectedWordPdf).absolutePath() + QStringLiteral("/YBXwp-XXXXXX"));
  QString error;
  bool made = work.isValid() && ConvertDocumentsToPdf({documentFile}, work.path(), &error);
  if (made) {
    const QString produced = work.path() + u'/' + QFileInfo(documentFile).completeBaseName() + QStringLiteral(".pdf");
    QFile::remove(ExpectedWordPdf);
    made = QFile::rename(produced, ExpectedWordPdf) && WaitForWordPdf();
    if (!made) WritePdfLog(QStringLiteral("cannot move the PDF to ") + ExpectedWordPdf);
  }
  if (!made) {
    WritePdfLog(QStringLiteral("no PDF of ") + documentFile + QStringLiteral(", shown instead"));
    ShowDocumentToUser(documentFile);
  }
  return made;
}

bool WaitForWordPdf() {
  if (!ExpectedWordPdf.isEmpty() && canOpenForReading(ExpectedWordPdf)) return true;
  return false;
}
