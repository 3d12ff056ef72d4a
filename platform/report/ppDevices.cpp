#include "platform/report/ppDevices.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSize>

#include <memory>
#include <vector>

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
// rewritten with the paper's exact size (width and height in microns, page by page) in the same
// number of bytes, so the file's cross references stay valid.
void ExactMediaBoxes(QByteArray& data, const std::vector<QSize>& papers) {
  auto box = [](double w, double h) {
    return QByteArray("/MediaBox [0 0 ") + QByteArray::number(w, 'f', 6) + ' ' + QByteArray::number(h, 'f', 6) + ']';
  };
  qsizetype from = 0;
  for (const QSize& paper : papers) {
    const double w = paper.width() * 72.0 / ppMicronsPerInch, h = paper.height() * 72.0 / ppMicronsPerInch;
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
  return PaintPages(device, context, pages.size(), [&pages](size_t i) { return pages[i].get(); }, cancel);
}

bool TppDevice::PaintPages(QPagedPaintDevice& device, const TppDrawContext& context, size_t count,
                           const TPageAt& pageAt, const std::function<void()>& cancel) {
  // Qt's PDF writer compresses each page through two fresh buffers of 10 MB: kept, the next page
  // reuses them instead of faulting new memory in.
  sys::KeepFreedMemoryForReuse();
  const TppPage* page = pageAt(0);
  if (!page) return false;
  device.setPageLayout(ppPageLayout(*page));
  QPainter painter;
  if (!painter.begin(&device)) {
    LastError = QStringLiteral("The output could not be started.");
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      page = pageAt(i);
      if (!page) {
        cancel();
        painter.end();
        return false;
      }
      device.setPageLayout(ppPageLayout(*page));
      device.newPage();
    }
    ppPaintPage(painter, *page, context);  // the painter's origin is the paper's corner
    if (!Progress(int(i + 1), int(count))) {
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
  return Write(pages.size(), [&pages](size_t i) { return pages[i].get(); });
}

bool TppPDFDevice::PrintArchive(const QString& archiveFile, int* pageCount) {
  TppArchiveFile archive;
  if (!archive.Open(archiveFile, &LastError)) return false;
  std::unique_ptr<TppPage> current;
  const bool written = Write(archive.Count(), [&](size_t i) {
    current.reset();  // the page before is painted: it goes before the next one is read
    current = archive.Page(i, &LastError);
    return current.get();
  });
  if (written && pageCount) *pageCount = int(archive.Count());
  return written;
}

bool TppPDFDevice::Write(size_t count, const TPageAt& pageAt) {
  if (count == 0) return true;
  // Made whole in memory, then written beside its name and swapped in: a full disk or a killed
  // program never leaves a cut file where an earlier one stood.
  QBuffer made;
  made.open(QIODevice::WriteOnly);
  bool cancelled = false, unread = false;
  std::vector<QSize> papers;  // each page's, for its media box
  papers.reserve(count);
  {
    QPdfWriter writer(&made);
    writer.setTitle(Title);
    writer.setCreator(QStringLiteral("Quarvelon"));
    writer.setResolution(Resolution);
    TppDrawContext context;
    context.Kind = TppDeviceKind::dkPDF;
    context.Dpi = writer.resolution();
    context.ScaleImages = ScaleImages;
    const auto noted = [&](size_t i) {
      const TppPage* page = pageAt(i);
      if (page) papers.emplace_back(page->PaperWidth, page->PaperHeight);
      unread = !page;
      return page;
    };
    if (!PaintPages(writer, context, count, noted, [&] { cancelled = true; })) {
      if (!cancelled && !unread) LastError = QStringLiteral("Cannot write the PDF file %1.").arg(FileName);
      return false;
    }
  }
  // The buffer's own bytes, not a copy: the media boxes are rewritten where they are.
  made.close();
  QByteArray data = std::move(made.buffer());
  ExactMediaBoxes(data, papers);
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
