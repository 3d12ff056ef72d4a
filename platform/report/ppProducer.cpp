#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

#include "platform/report/ppDevices.h"
#include "platform/report/ppReport.h"
#include "platform/report/ppViewer.h"

TppProducer::TppProducer(QObject* owner) : QObject(owner) {}

TppProducer::~TppProducer() {
  if (auto* form = static_cast<TppPreviewForm*>(m_preview.data())) {
    form->DetachProducer();
    delete form;
  }
}

void TppProducer::Reset() {
  m_pages.clear();
  m_generated = false;
  if (m_preview) static_cast<TppPreviewForm*>(m_preview.data())->Viewer()->Reset();
}

QWidget* TppProducer::PreviewForm() const { return m_preview; }

void TppProducer::ClosePreview() {
  if (m_preview) m_preview->close();
}

bool TppProducer::Print() {
  m_lastError.clear();
  ClosePreview();
  bool ok = true;
  if (DeviceType.compare(ppDevice::Screen, Qt::CaseInsensitive) == 0) {
    auto* form = new TppPreviewForm(this);
    m_preview = form;
    ok = form->Viewer()->RegenerateReport();
    if (OnPreviewFormCreate) OnPreviewFormCreate(this, form);
    form->show();
  } else {
    ok = SendToDevice(DeviceType, true);
  }
  if (AfterPrint) AfterPrint(this);
  return ok;
}

bool TppProducer::PrintToDevice(const QString& deviceType) {
  m_lastError.clear();
  return SendToDevice(deviceType, true);
}

bool TppProducer::SendToDevice(const QString& type, bool allowDialog) {
  if (!GeneratePages()) return false;
  const QString title = PDFSettings.Title.isEmpty() ? PrinterSetup.DocumentName : PDFSettings.Title;

  std::unique_ptr<QProgressDialog> progress;
  auto attachProgress = [&](TppDevice& device) {
    if (!ShowCancelDialog || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    progress = std::make_unique<QProgressDialog>(ppText(Language, "Printing"), ppText(Language, "Cancel"), 0,
                                                 AbsolutePageCount());
    progress->setWindowTitle(PrinterSetup.DocumentName);
    progress->setMinimumDuration(500);
    device.OnProgress = [&](int done, int) {
      progress->setValue(done);
      QCoreApplication::processEvents();
      return !progress->wasCanceled();
    };
  };
  auto run = [&](TppDevice& device) {
    attachProgress(device);
    const bool ok = device.Print(m_pages);
    if (!ok) m_lastError = device.LastError;
    return ok;
  };

  const bool pdfDevice = type.compare(ppDevice::PDF, Qt::CaseInsensitive) == 0;
  if (pdfDevice && !(ShowPrintDialog && allowDialog)) {
    TppPDFDevice pdf;
    pdf.FileName = PDFSettings.OutputFile;
    pdf.Title = title;
    pdf.ScaleImages = PDFSettings.ScaleImages;
    return run(pdf);
  }
  if (type.compare(ppDevice::ArchiveFile, Qt::CaseInsensitive) == 0) {
    TppArchiveDevice archive;
    archive.FileName = ArchiveFileName;
    return run(archive);
  }
  // The printer, or PDF through the print dialog preset to PDF output (the user may still
  // pick a printer there).
  if (pdfDevice || type.compare(ppDevice::Printer, Qt::CaseInsensitive) == 0) {
    QPrinter printer(QPrinter::HighResolution);
    if (pdfDevice) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(PDFSettings.OutputFile);
    } else if (!PrinterSetup.PrinterName.isEmpty()) {
      printer.setPrinterName(PrinterSetup.PrinterName);
    }
    printer.setDocName(PrinterSetup.DocumentName);
    printer.setCopyCount(std::max(1, PrinterSetup.Copies));
    if (!m_pages.empty()) printer.setPageLayout(ppPageLayout(*m_pages.front()));
    if (ShowPrintDialog && allowDialog) {
      QPrintDialog dialog(&printer);
      dialog.setWindowTitle(ppText(Language, "Print"));
      if (dialog.exec() != QDialog::Accepted) return true;  // the user chose not to print
    }
    // A PDF chosen in the dialog goes to the PDF device: same pages, title and pictures.
    if (printer.outputFormat() == QPrinter::PdfFormat) {
      TppPDFDevice pdf;
      pdf.FileName = printer.outputFileName();
      pdf.Title = title;
      pdf.ScaleImages = PDFSettings.ScaleImages;
      return run(pdf);
    }
    TppPrinterDevice device(printer);
    return run(device);
  }
  m_lastError = QStringLiteral("Unknown device type \"%1\".").arg(type);
  return false;
}
