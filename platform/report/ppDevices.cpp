#include "platform/report/ppDevices.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include "platform/report/ppArchive.h"
#include "platform/sys/System.h"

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
void ExactMediaBoxes(QByteArray& data, const TppPageList& pages) {
  auto box = [](double w, double h) {
    return QByteArray("/MediaBox [0 0 ") + QByteArray::number(w, 'f', 6) + ' ' + QByteArray::number(h, 'f', 6) + ']';
  };
  qsizetype from = 0;
  for (const auto& page : pages) {
    const double w = page->PaperWidth * 72.0 / ppMicronsPerInch, h = page->PaperHeight * 72.0 / ppMicronsPerInch;
    const QByteArray rounded = box(qRound(w), qRound(h)), exact = box(w, h);
    const qsizetype at = data.indexOf(rounded, from);
    if (at < 0) continue;
    if (exact.size() == rounded.size()) data.replace(at, rounded.size(), exact);
    from = at + rounded.size();
  }
}
}  // namespace

// Paints every page on a paged device (PDF writer or printer), each page with its own layout.
bool TppDevice::PaintPages(QPagedPaintDevice& device, const TppDrawContext& context, const TppPageList& pages,
                           const std::function<void()>& cancel) {
  // Qt's PDF writer compresses each page through two fresh buffers of 10 MB: kept, the next page
  // reuses them instead of faulting new memory in.
  sys::KeepFreedMemoryForReuse();
  device.setPageLayout(ppPageLayout(*pages.front()));
  QPainter painter;
  if (!painter.begin(&device)) {
    LastError = QStringLiteral("The output could not be started.");
    return false;
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) {
      device.setPageLayout(ppPageLayout(*pages[i]));
      device.newPage();
    }
    ppPaintPage(painter, *pages[i], context);  // the painter's origin is the paper's corner
    if (!Progress(int(i + 1), int(pages.size()))) {
      cancel();
      painter.end();
      Cancelled = true;
      LastError = QStringLiteral("Printing cancelled.");
      return false;
    }
  }
  painter.end();
  return true;
}

bool TppPDFDevice::Print(const TppPageList& pages) {
  if (pages.empty()) return true;
  // Made whole in memory, then written beside its name and swapped in: a full disk or a killed
  // program never leaves a cut file where an earlier one stood.
  QBuffer made;
  made.open(QIODevice::WriteOnly);
  bool cancelled = false;
  {
    QPdfWriter writer(&made);
    writer.setTitle(Title);
    writer.setCreator(QStringLiteral("Quarvelon"));
    writer.setResolution(Resolution);
    TppDrawContext context;
    context.Kind = TppDeviceKind::dkPDF;
    context.Dpi = writer.resolution();
    context.ScaleImages = ScaleImages;
    if (!PaintPages(writer, context, pages, [&] { cancelled = true; })) {
      if (!cancelled) LastError = QStringLiteral("Cannot write the PDF file %1.").arg(FileName);
      return false;
    }
  }
  QByteArray data = made.data();
  ExactMediaBoxes(data, pages);
  QString why;
  if (!sys::WriteWholeFile(FileName, {data}, &why, sys::TFileAccess::AsUmask,
                           Scratch ? sys::TFileDurability::Scratch : sys::TFileDurability::Durable)) {
    LastError = QStringLiteral("Cannot write the PDF file %1: %2").arg(FileName, why);
    LastFile = FileName;
    LastWhy = why;
    LastFileBytes = data.size();
    return false;
  }
  return true;
}

bool TppArchiveDevice::Print(const TppPageList& pages) {
  if (ppWriteArchive(FileName, pages, &LastError, Scratch)) return true;
  LastFile = FileName;
  return false;
}
