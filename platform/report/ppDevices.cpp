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

namespace {
// The PDF writer rounds its media boxes to whole points (A4 becomes 595 x 842). Each box is
// rewritten with the paper's exact size in the same number of bytes, so the file's cross
// references stay valid.
void ExactMediaBoxes(const QString& fileName, const TppPageList& pages) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadWrite)) return;
  QByteArray data = f.readAll();
  auto box = [](double w, double h) {
    return QByteArray("/MediaBox [0 0 ") + QByteArray::number(w, 'f', 6) + ' ' + QByteArray::number(h, 'f', 6) + ']';
  };
  qsizetype from = 0;
  bool changed = false;
  for (const auto& page : pages) {
    const double w = page->PaperWidth * 72.0 / ppMicronsPerInch, h = page->PaperHeight * 72.0 / ppMicronsPerInch;
    const QByteArray rounded = box(qRound(w), qRound(h)), exact = box(w, h);
    const qsizetype at = data.indexOf(rounded, from);
    if (at < 0) continue;
    if (exact.size() == rounded.size()) {
      data.replace(at, rounded.size(), exact);
      changed = true;
    }
    from = at + rounded.size();
  }
  if (changed && f.seek(0)) f.write(data);
}
}  // namespace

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
  ExactMediaBoxes(FileName, pages);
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
