#include "platform/report/ppDevices.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include "platform/report/ppArchive.h"

QPageLayout ppPageLayout(const TppPage& page) {
  const double w = std::min(page.PaperWidth, page.PaperHeight) / 1000.0;
  const double h = std::max(page.PaperWidth, page.PaperHeight) / 1000.0;
  const QPageSize size(QSizeF(w, h), QPageSize::Millimeter, page.PaperName, QPageSize::FuzzyMatch);
  return QPageLayout(size, page.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

bool TppPDFDevice::Print(const TppPageList& pages) {
  if (pages.empty()) return true;
  QPdfWriter writer(FileName);
  writer.setTitle(Title);
  writer.setCreator(QStringLiteral("Quarvelon"));
  writer.setResolution(Resolution);
  writer.setPageLayout(ppPageLayout(*pages.front()));
  QPainter painter;
  if (!painter.begin(&writer)) {
    LastError = QStringLiteral("Cannot write the PDF file %1.").arg(FileName);
    return false;
  }
  TppDrawContext context;
  context.Kind = TppDeviceKind::dkPDF;
  context.Dpi = writer.resolution();
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) {
      writer.setPageLayout(ppPageLayout(*pages[i]));
      writer.newPage();
    }
    ppPaintPage(painter, *pages[i], context);
    if (!Progress(int(i + 1), int(pages.size()))) {
      painter.end();
      QFile::remove(FileName);
      LastError = QStringLiteral("Printing cancelled.");
      return false;
    }
  }
  painter.end();
  return true;
}

bool TppPrinterDevice::Print(const TppPageList& pages) {
  if (pages.empty()) return true;
  m_printer.setFullPage(true);
  m_printer.setPageLayout(ppPageLayout(*pages.front()));
  QPainter painter;
  if (!painter.begin(&m_printer)) {
    LastError = QStringLiteral("The printer could not be started.");
    return false;
  }
  TppDrawContext context;
  context.Kind = TppDeviceKind::dkPrinter;
  context.Dpi = m_printer.resolution();
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) {
      m_printer.setPageLayout(ppPageLayout(*pages[i]));
      m_printer.newPage();
    }
    // Full-page mode: the painter's origin is the paper's corner.
    ppPaintPage(painter, *pages[i], context);
    if (!Progress(int(i + 1), int(pages.size()))) {
      m_printer.abort();
      LastError = QStringLiteral("Printing cancelled.");
      return false;
    }
  }
  painter.end();
  return true;
}

bool TppArchiveDevice::Print(const TppPageList& pages) { return ppWriteArchive(FileName, pages, &LastError); }
