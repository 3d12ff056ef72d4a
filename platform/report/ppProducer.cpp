/*
 * Turns a report into output on screen, PDF, archive or printer and keeps what went wrong. Print
 * and PrintToDevice clear the last failure, then SendToDevice picks the target, has the pages
 * generated and runs a device on them through RunDevice, which copies the device's failure details
 * back. Preview, progress and printer work go through one presenter shared by the whole program;
 * direct PDF and archive output can do without it.
 */
#include <QDebug>

#include <algorithm>

#include "platform/report/ppDevices.h"
#include "platform/report/ppReport.h"

namespace {
TppPresenter* g_presenter = nullptr;

std::function<void(const TppProducer&)>& failureNotice() {
  static std::function<void(const TppProducer&)> notice;
  return notice;
}
}  // namespace

void ppSetPresenter(TppPresenter* presenter) { g_presenter = presenter; }
TppPresenter* ppPresenter() { return g_presenter; }

void ppSetPrintFailureNotice(std::function<void(const TppProducer&)> notice) { failureNotice() = std::move(notice); }

void ppSayPrintFailure(const TppProducer& producer) {
  // A cancelled run also ends as a failure, but the user already knows, so nothing is said.
  if (producer.LastCancelled()) return;
  if (failureNotice()) failureNotice()(producer);
  else qWarning().noquote() << producer.LastError();
}

TppProducer::TppProducer(QObject* owner) : QObject(owner) {}

// The derived report is already destroyed at this point, so Forget can rely on the base part
// alone.
TppProducer::~TppProducer() {
  if (g_presenter) g_presenter->Forget(*this);
}

void TppProducer::Reset() {
  m_pages.clear();
  m_printedPages = 0;
  m_generated = false;
  if (g_presenter) g_presenter->ResetPreview(*this);
}

QWidget* TppProducer::PreviewForm() const { return g_presenter ? g_presenter->PreviewOf(*this) : nullptr; }

void TppProducer::ClosePreview() {
  if (g_presenter) g_presenter->ClosePreview(*this);
}

void TppProducer::ClearLastFailure() {
  m_lastError.clear();
  m_lastPdfFile.clear();
  m_lastCancelled = false;
  m_lastFailedFile.clear();
  m_lastFailedWhy.clear();
  m_lastFailedBytes = 0;
  m_lastNoPrinter = false;
}

void TppProducer::FailNoPrinter() {
  m_lastError = QStringLiteral("No printer is installed.");
  m_lastNoPrinter = true;
}

bool TppProducer::Print() {
  ClearLastFailure();
  ClosePreview();
  bool ok = true;
  if (DeviceType.compare(ppDevice::Screen, Qt::CaseInsensitive) == 0) {
    if (g_presenter) {
      ok = g_presenter->Preview(*this);
    } else {
      m_lastError = QStringLiteral("No report viewer is installed.");
      ok = false;
    }
  } else {
    ok = SendToDevice(DeviceType, true);
  }
  // Called after a failure as well, so a handler has to look at the last error rather than assume
  // success.
  if (AfterPrint) AfterPrint(this);
  return ok;
}

bool TppProducer::PrintToDevice(const QString& deviceType) {
  ClearLastFailure();
  return SendToDevice(deviceType, true);
}

bool TppProducer::RunDevice(TppDevice& device) {
  return RunDevice(device, [this, &device] { return device.Print(m_pages); });
}

// The progress watcher lives as long as this call: it is released on return, after the failure
// details are copied. The PDF file name is noted before printing, so it is known after a failed
// run too.
bool TppProducer::RunDevice(TppDevice& device, const std::function<bool()>& print) {
  std::shared_ptr<void> progress;
  if (ShowCancelDialog && g_presenter) progress = g_presenter->WatchProgress(*this, device);
  if (const auto* pdf = dynamic_cast<const TppPDFDevice*>(&device)) m_lastPdfFile = pdf->FileName;
  const bool ok = print();
  if (!ok) {
    m_lastError = device.LastError;
    m_lastCancelled = device.Cancelled;
    m_lastFailedFile = device.LastFile;
    m_lastFailedWhy = device.LastWhy;
    m_lastFailedBytes = device.LastFileBytes;
  }
  return ok;
}

// Generating the pages belongs here and not in SendToDevice, because the archive reader overrides
// this to print without loading its pages first.
bool TppProducer::PrintPdf(TppPDFDevice& pdf) {
  if (!GeneratePages()) return false;
  return RunDevice(pdf);
}

bool TppProducer::SendToDevice(const QString& type, bool allowDialog) {
  const bool pdfDevice = type.compare(ppDevice::PDF, Qt::CaseInsensitive) == 0;
  // PDF goes straight to a file unless a print dialog is both wanted and allowed; with the dialog
  // it joins the printer path below.
  if (pdfDevice && !(ShowPrintDialog && allowDialog)) {
    TppPDFDevice pdf;
    pdf.FileName = PDFSettings.OutputFile;
    pdf.Title = PDFSettings.Title.isEmpty() ? PrinterSetup.DocumentName : PDFSettings.Title;
    pdf.ScaleImages = PDFSettings.ScaleImages;
    pdf.Scratch = ScratchOutput;
    return PrintPdf(pdf);
  }
  if (!GeneratePages()) return false;
  if (type.compare(ppDevice::ArchiveFile, Qt::CaseInsensitive) == 0) {
    TppArchiveDevice archive;
    archive.FileName = ArchiveFileName;
    archive.Scratch = ScratchOutput;
    return RunDevice(archive);
  }
  // The printer, or PDF through the print dialog preset to PDF output.
  if (pdfDevice || type.compare(ppDevice::Printer, Qt::CaseInsensitive) == 0) {
    if (g_presenter) return g_presenter->PrintPages(*this, pdfDevice, allowDialog);
    m_lastError = QStringLiteral("No printer service is installed.");
    return false;
  }
  m_lastError = QStringLiteral("Unknown device type \"%1\".").arg(type);
  return false;
}
