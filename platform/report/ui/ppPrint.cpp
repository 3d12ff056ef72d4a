/*
 * Connects the report layer to Qt widgets: it paints pages on a QPrinter, opens preview windows
 * and shows a cancel dialog during a run. ppInstallReportUi registers one presenter, which keeps a
 * weak pointer to the preview of each producer, so the other calls find the window by its
 * producer. PrintPages sets up a QPrinter, picks the PDF or the printer device and hands it to the
 * producer's RunDevice. A producer must be given to Forget before it goes, since its preview
 * points back at it.
 */
#include "platform/report/ui/ppPrint.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QWindow>

#include "platform/report/ppReport.h"
#include "platform/report/ui/ppViewer.h"

bool TppPrinterDevice::Print(const TppPageList& pages) {
  // No pages counts as success, and the printer is left untouched.
  if (pages.empty()) return true;
  // Puts the origin at the corner of the paper instead of the printable area, so the printer's own
  // margins do not shift the page.
  m_printer.setFullPage(true);
  TppDrawContext context;
  context.Kind = TppDeviceKind::dkPrinter;
  context.Dpi = m_printer.resolution();
  return PaintPages(m_printer, context, pages, [this] { m_printer.abort(); });
}

namespace {

class TWidgetPresenter final : public TppPresenter {
 public:
  std::function<QRect()> PreviewArea;

  // Lays out the report before the window is placed and shown. The window opens even when that
  // fails; the result only tells the caller.
  bool Preview(TppProducer& producer) override {
    auto* form = new TppPreviewForm(&producer);
    m_previews.insert(&producer, form);
    const bool ok = form->Viewer()->RegenerateReport();
    if (producer.OnPreviewFormCreate) {
      producer.OnPreviewFormCreate(&producer, form);
    } else if (PreviewArea) {
      const QRect area = PreviewArea();
      if (area.isValid()) form->setGeometry(area);
    }
    // Over the window the user printed from, as its dialogs are.
    if (QWidget* owner = QApplication::activeWindow(); owner && owner != form) {
      // Asking for the id creates the native window; before that windowHandle() may be null and
      // there would be nothing to set the parent on.
      form->winId();
      if (QWindow* handle = form->windowHandle()) handle->setTransientParent(owner->window()->windowHandle());
    }
    form->show();
    return ok;
  }

  QWidget* PreviewOf(const TppProducer& producer) const override { return m_previews.value(&producer); }

  void ClosePreview(TppProducer& producer) override {
    if (QWidget* form = PreviewOf(producer)) form->close();
  }

  void ResetPreview(TppProducer& producer) override {
    if (TppPreviewForm* form = m_previews.value(&producer)) form->Viewer()->Reset();
  }

  // Takes the entry out first, then cuts the window's links to the producer, so that nothing run
  // by the deletion can reach it.
  void Forget(TppProducer& producer) override {
    if (TppPreviewForm* form = m_previews.take(&producer)) {
      form->DetachProducer();
      delete form;
    }
  }

  bool PrintPages(TppProducer& producer, bool pdf, bool allowDialog) override {
    QPrinter printer(QPrinter::HighResolution);
    if (pdf) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(producer.PDFSettings.OutputFile);
    } else if (!producer.PrinterSetup.PrinterName.isEmpty()) {
      printer.setPrinterName(producer.PrinterSetup.PrinterName);
    }
    printer.setDocName(producer.PrinterSetup.DocumentName);
    printer.setCopyCount(std::max(1, producer.PrinterSetup.Copies));
    // The first page's layout is set before the dialog opens, so the dialog starts from the
    // report's paper.
    if (!producer.Pages().empty()) printer.setPageLayout(ppPageLayout(*producer.Pages().front()));
    if (producer.ShowPrintDialog && allowDialog) {
      QPrintDialog dialog(&printer);
      dialog.setWindowTitle(ppText(producer.Language, "Print"));
      if (dialog.exec() != QDialog::Accepted) return true;  // the user chose not to print
    }
    // Without any printer, Qt's printer is a PDF file of no name: that is no printer, not a file
    // that could not be written.
    if (!pdf && printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
      producer.FailNoPrinter();
      return false;
    }
    // A PDF chosen in the dialog goes to the PDF device: same pages, title and pictures.
    if (printer.outputFormat() == QPrinter::PdfFormat) {
      TppPDFDevice device;
      device.FileName = printer.outputFileName();
      device.Title = producer.PDFSettings.Title.isEmpty() ? producer.PrinterSetup.DocumentName
                                                          : producer.PDFSettings.Title;
      device.ScaleImages = producer.PDFSettings.ScaleImages;
      return producer.RunDevice(device);
    }
    // The device keeps only a reference to the printer, so both have to live until RunDevice
    // returns.
    TppPrinterDevice device(printer);
    return producer.RunDevice(device);
  }

  // The callback holds a bare pointer to the dialog. The caller must keep the returned pointer for
  // as long as the device may report progress; letting go of it removes the dialog.
  std::shared_ptr<void> WatchProgress(TppProducer& producer, TppDevice& device) override {
    // Without a widget application no dialog can exist, so the run goes on unwatched.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    auto progress = std::make_shared<QProgressDialog>(ppText(producer.Language, "Printing"),
                                                      ppText(producer.Language, "Cancel"), 0,
                                                      producer.AbsolutePageCount());
    progress->setWindowTitle(producer.PrinterSetup.DocumentName);
    progress->setMinimumDuration(500);
    QProgressDialog* dialog = progress.get();
    device.OnProgress = [dialog](int done, int) {
      dialog->setValue(done);
      // Lets a click on Cancel arrive while the run keeps this thread busy; the callback then
      // returns false.
      QCoreApplication::processEvents();
      return !dialog->wasCanceled();
    };
    return progress;
  }

 private:
  // A preview deletes itself when closed; the weak pointer then reads null.
  QHash<const TppProducer*, QPointer<TppPreviewForm>> m_previews;
};

}  // namespace

void ppInstallReportUi(std::function<QRect()> previewArea) {
  // Never freed: producers that outlive the program's objects still tell it they go.
  static TWidgetPresenter* presenter = new TWidgetPresenter;
  // A call without an area keeps the one set earlier.
  if (previewArea) presenter->PreviewArea = std::move(previewArea);
  ppSetPresenter(presenter);
}
