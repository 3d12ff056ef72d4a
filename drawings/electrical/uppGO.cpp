#include "drawings/electrical/uppGO.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include "canvas/objects/uGO_SharedPictures.h"

#include <algorithm>
#include <cmath>

namespace {
int ScreenPixelsToMicrons(double px) { return int(std::lround(px * ppMicronsPerInch / ppScreenDpi)); }
}  // namespace

TppGO::TppGO(QObject* owner)
    : TppCustomComponent(owner), m_manager(std::make_unique<TGO_Manager>()), m_renderer(std::make_unique<TGO_Renderer>()) {
  m_renderer->ObjectManager = m_manager.get();
  SetBounds(QRect(0, 0, ScreenPixelsToMicrons(350), ScreenPixelsToMicrons(200)));
}

TppGO::~TppGO() {
  m_renderer.reset();  // the renderer refers to the manager
  m_manager.reset();
}

QSize TppGO::Frame(const QString& paperName) {
  if (paperName == QLatin1String("A4")) return {700, 760};
  if (paperName == QLatin1String("A3")) return {1030, 760};
  return {0, 0};
}

void TppGO::ReportStart() {
  TppCustomComponent::ReportStart();
  DrawCount = 0;
}

std::unique_ptr<TppDrawCommand> TppGO::CreateDrawCommand() { return std::make_unique<TppDrawGO>(); }

namespace {

// The paper the report prints on: a sub-report prints on its parent's.
QSize FrameOf(TppCustomReport* report) {
  while (auto* child = dynamic_cast<TppChildReport*>(report)) {
    TppCustomReport* parent = child->Parent() ? child->Parent()->Report() : nullptr;
    if (!parent) break;
    report = parent;
  }
  return TppGO::Frame(report ? report->PrinterSetup.PaperName : QString());
}

// A picture of the metafile's drawing as SVG, size pixels from origin of the drawing (turned a
// quarter to the left with turn).
QByteArray Svg(const QPicture& metafile, const QPoint& origin, const QSize& size, bool turn, int drawingWidth) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  {
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    // The generator writes the size in millimetres and Qt's SVG reader turns millimetres back
    // into pixels at 90 per inch: at that resolution the picture reads back at its pixel size.
    generator.setResolution(90);
    QPainter painter(&generator);
    if (turn) {
      painter.translate(0, drawingWidth);
      painter.rotate(-90);
    }
    painter.translate(-origin);
    // A picture plays scaled from its own resolution to the device's, which is not the screen's
    // here: undone, so that its pixels land on the SVG's.
    const double unscale = double(metafile.logicalDpiX()) / generator.logicalDpiX();
    painter.scale(unscale, unscale);
    painter.drawPicture(0, 0, metafile);
  }
  buffer.close();
  return data;
}

}  // namespace

void TppGO::FillDrawCommand(TppDrawCommand& command, TppGenerateContext& context) {
  auto* draw = dynamic_cast<TppDrawGO*>(&command);
  if (!draw) return;
  if (Name().isEmpty()) SetName(QStringLiteral("ppGO1"));
  draw->Name = Name() + QString::number(DrawCount++);

  const double scale = PrinterDpi > 0 ? PrinterDpi / ppScreenDpi : 1.0;
  // Each unit model's picture is written once, however many units show it.
  TGO_SharedPictures pictures;
  std::unique_ptr<QPicture> metafile = m_renderer->ExportMetafile(false, scale, &pictures);
  const QSize drawing = metafile->boundingRect().size();
  const QSize frame = FrameOf(context.Report ? context.Report : Report());
  // A wide drawing takes the page's long side: turned to the left, its right edge at the top.
  const bool turn = frame.width() > 0 && drawing.width() >= drawing.height() && drawing.width() / scale > frame.width();
  const QSize size = turn ? drawing.transposed() : drawing;

  // The picture travels as SVG: replayed at any resolution, archived as text.
  draw->Data = pictures.Resolve(Svg(*metafile, QPoint(0, 0), size, turn, drawing.width()));
  draw->Format = QStringLiteral("SVG");
  draw->ExportScale = double(scale);
  draw->ExportSize = size;
  draw->Turned = turn;
  draw->Pieces.clear();
  draw->PieceGap = 0;
  draw->DrawingRevision = m_manager->Revision;
  draw->Stretch = true;
  draw->MaintainAspectRatio = true;
  draw->Center = true;

  const double naturalWidth = size.width() / scale;
  const double naturalHeight = size.height() / scale;
  double width = frame.width(), height = frame.height();
  if (frame.width() >= naturalWidth && frame.height() >= naturalHeight) {
    width = std::round(naturalWidth);
    height = std::round(naturalHeight);
  }
  QRect bounds = Bounds();
  bounds.setSize(QSize(ScreenPixelsToMicrons(width), ScreenPixelsToMicrons(height)));
  SetBounds(bounds);
  draw->Rect.setSize(bounds.size());
}

int TppGO::Generate(TppGenerateContext& context, int top, TppDrawCommandList& out) {
  if (Pieces.isEmpty()) return TppCustomComponent::Generate(context, top, out);
  if (Name().isEmpty()) SetName(QStringLiteral("ppGO1"));
  const double scale = PrinterDpi > 0 ? PrinterDpi / ppScreenDpi : 1.0;
  TGO_SharedPictures pictures;
  std::unique_ptr<QPicture> metafile = m_renderer->ExportMetafile(false, scale, &pictures);
  const QRect whole(QPoint(0, 0), metafile->boundingRect().size());
  QList<QRect> pieces;
  for (const QRect& piece : Pieces) {
    const QRect r = QRect(QPoint(int(std::lround(piece.left() * scale)), int(std::lround(piece.top() * scale))),
                          QSize(int(std::lround(piece.width() * scale)), int(std::lround(piece.height() * scale))))
                        .intersected(whole);
    if (!r.isEmpty()) pieces << r;
  }
  if (pieces.isEmpty()) return 0;
  const int gap = int(std::lround(kGraphicPieceGap * scale));
  const TGraphicPiecesLayout layout = GraphicPiecesLayout(pieces, gap);

  // The pieces as one picture, fitted into the frame as a whole drawing is and centred in it.
  const QSize frame = FrameOf(context.Report ? context.Report : Report());
  const QSizeF natural(layout.Size.width() / scale, layout.Size.height() / scale);
  const bool fits = frame.width() >= natural.width() && frame.height() >= natural.height();
  const QSizeF box = fits ? QSizeF(std::round(natural.width()), std::round(natural.height())) : QSizeF(frame);
  const double k = std::min(box.width() / natural.width(), box.height() / natural.height());
  const QPointF origin((box.width() - natural.width() * k) / 2, (box.height() - natural.height() * k) / 2);
  const auto microns = [](double px) { return int(std::lround(px * ppMicronsPerInch / ppScreenDpi)); };

  // One picture a piece, ending at its cuts.
  for (int i = 0; i < pieces.size(); ++i) {
    auto draw = std::make_unique<TppDrawGO>();
    draw->Name = Name() + QString::number(DrawCount++);
    draw->Data = pictures.Resolve(Svg(*metafile, pieces[i].topLeft(), pieces[i].size(), false, 0));
    draw->Format = QStringLiteral("SVG");
    draw->ExportScale = scale;
    draw->ExportSize = pieces[i].size();
    draw->Pieces = {pieces[i]};
    draw->PieceGap = gap;
    draw->DrawingRevision = m_manager->Revision;
    draw->Stretch = true;
    draw->MaintainAspectRatio = true;
    draw->Center = true;
    const QPointF at = origin + QPointF(layout.Places[i]) * (k / scale);
    const QSizeF shown = QSizeF(pieces[i].size()) * (k / scale);
    const int left = m_bounds.left() + microns(at.x()), topAt = top + microns(at.y());
    draw->Rect = QRect(QPoint(left, topAt), QPoint(m_bounds.left() + microns(at.x() + shown.width()) - 1,
                                                   top + microns(at.y() + shown.height()) - 1));
    Emit(out, std::move(draw));
  }
  QRect bounds = Bounds();
  bounds.setSize(QSize(microns(box.width()), microns(box.height())));
  SetBounds(bounds);
  return bounds.height();
}

void TppDrawGO::Draw(QPainter& p, const TppDrawContext& c) const {
  auto* go = dynamic_cast<TppGO*>(Component.data());
  if (!go || ExportScale <= 0 || ExportSize.isEmpty() || go->ObjectManager()->Revision != DrawingRevision) {
    TppDrawImage::Draw(p, c);  // a read archive, or a drawing changed since
    return;
  }
  const QSizeF natural(ExportSize.width() * ppMicronsPerInch / ppScreenDpi,
                       ExportSize.height() * ppMicronsPerInch / ppScreenDpi);
  const QRectF um = TargetRect(natural);
  const QRectF target(c.Origin.x() + c.Px(um.x()), c.Origin.y() + c.Px(um.y()), c.Px(um.width()), c.Px(um.height()));
  p.save();
  p.setClipRect(c.Map(Rect), Qt::IntersectClip);
  p.translate(target.topLeft());
  p.scale(target.width() / ExportSize.width(), target.height() / ExportSize.height());
  if (Pieces.isEmpty()) {
    if (Turned) {
      p.translate(0, ExportSize.height());
      p.rotate(-90);
    }
    go->Renderer()->ExportTo(p, false, ExportScale);
  }
  for (const QRect& piece : Pieces) {
    p.save();
    p.setClipRect(QRect(QPoint(0, 0), piece.size()), Qt::IntersectClip);
    p.translate(-piece.topLeft());
    go->Renderer()->ExportTo(p, false, ExportScale);
    p.restore();
  }
  p.restore();
}

bool TurnsGraphicDrawing(const QSize& drawing, const QSize& frame) {
  return frame.width() > 0 && drawing.width() >= drawing.height() && drawing.width() > frame.width();
}

double GraphicDrawingScale(const QSize& drawing, const QSize& frame) {
  if (drawing.isEmpty() || frame.isEmpty()) return 0;
  const QSizeF size = TurnsGraphicDrawing(drawing, frame) ? QSizeF(drawing.transposed()) : QSizeF(drawing);
  return std::min({1.0, frame.width() / size.width(), frame.height() / size.height()});
}

TGraphicPiecesLayout GraphicPiecesLayout(const QList<QRect>& pieces, int gap) {
  TGraphicPiecesLayout layout;
  // The pieces of a wide drawing share its height and follow each other to the right: they go
  // one under the other. A tall drawing's go side by side.
  layout.UnderEachOther = pieces.size() < 2 || pieces[1].left() != pieces[0].left();
  int at = 0;
  for (const QRect& piece : pieces) {
    if (layout.UnderEachOther) {
      layout.Places << QPoint(0, at);
      at += piece.height() + gap;
      layout.Size = QSize(std::max(layout.Size.width(), piece.width()), at - gap);
    } else {
      layout.Places << QPoint(at, 0);
      at += piece.width() + gap;
      layout.Size = QSize(at - gap, std::max(layout.Size.height(), piece.height()));
    }
  }
  return layout;
}

QList<QList<QRect>> GraphicDrawingPages(const QSize& drawing, const QSize& frame, const QList<int>& ink, int maxPages,
                                        double readableScale) {
  if (drawing.isEmpty() || frame.isEmpty()) return {};
  // Drawings whose smallest texts need more than their own size to be read are printed larger,
  // as far as that.
  const double largest = std::max(1.0, readableScale);
  const QSizeF turned = TurnsGraphicDrawing(drawing, frame) ? QSizeF(drawing.transposed()) : QSizeF(drawing);
  const double wholeScale = std::min({largest, frame.width() / turned.width(), frame.height() / turned.height()});
  if (wholeScale >= readableScale) return {};
  const bool wide = drawing.width() >= drawing.height();
  const int length = wide ? drawing.width() : drawing.height();
  const int breadth = wide ? drawing.height() : drawing.width();
  // The frame's room along the pieces and across them.
  const int along = wide ? frame.width() : frame.height();
  const int across = wide ? frame.height() : frame.width();
  // What is drawn near each place of the long side: a cut then falls in the middle of a gap.
  QList<qint64> near(length, 0);
  if (ink.size() == length) {
    constexpr int kReach = 24;
    qint64 sum = 0;
    for (int i = 0; i < length + kReach; ++i) {
      if (i < length) sum += ink[i];
      if (i - 2 * kReach - 1 >= 0) sum -= ink[i - 2 * kReach - 1];
      if (i - kReach >= 0) near[i - kReach] = sum;
    }
  }
  const auto inkAt = [&](int i) { return near[i]; };

  // Where n pieces begin, and the drawing's end: each cut near its even share, where the least
  // is drawn (a tie goes to the nearest).
  const auto boundsFor = [&](int n) {
    QList<int> bounds{0};
    for (int k = 1; k < n; ++k) {
      const int ideal = int(qint64(k) * length / n);
      const int window = length / (4 * n);
      const int lo = std::max(bounds.last() + 1, ideal - window), hi = std::min(length - 1, ideal + window);
      int best = std::clamp(ideal, lo, std::max(lo, hi));
      for (int i = lo; i <= hi; ++i)
        if (inkAt(i) < inkAt(best) || (inkAt(i) == inkAt(best) && std::abs(i - ideal) < std::abs(best - ideal))) best = i;
      bounds << best;
    }
    bounds << length;
    return bounds;
  };
  // The scale the pieces from first on print at, count on a page.
  const auto pageScale = [&](const QList<int>& bounds, int first, int count) {
    int longest = 0;
    for (int i = first; i < first + count; ++i) longest = std::max(longest, bounds[i + 1] - bounds[i]);
    const double height = double(count) * breadth + double(count - 1) * kGraphicPieceGap;
    return std::min({largest, along / double(longest), across / height});
  };

  QList<int> bestBounds;
  int bestPages = 0;
  double bestScale = 0;
  for (int pages = 1; pages <= std::clamp(maxPages, 1, kMaxGraphicPages); ++pages) {
    // Another page only for a drawing that fewer cannot show readably, and only when it shows it
    // clearly larger.
    if (pages > 1 && bestScale >= readableScale) break;
    QList<int> pageBounds;
    double pageBest = 0;
    for (int perPage = 1; perPage <= 8; ++perPage) {
      const int n = pages * perPage;
      if (n < 2 || n > length / 10) continue;
      const QList<int> bounds = boundsFor(n);
      double scale = 1;
      for (int page = 0; page < pages; ++page) scale = std::min(scale, pageScale(bounds, page * perPage, perPage));
      if (scale > pageBest) pageBest = scale, pageBounds = bounds;
    }
    if (pages == 1 || pageBest > bestScale * 1.1) bestScale = pageBest, bestBounds = pageBounds, bestPages = pages;
  }
  // Cut only for a clear gain over the whole, or to be read at all.
  if (bestPages == 0 || (bestScale < wholeScale * 1.25 && bestScale < readableScale)) return {};
  const int pieces = int(bestBounds.size()) - 1, perPage = pieces / bestPages;
  QList<QList<QRect>> result(bestPages);
  for (int i = 0; i < pieces; ++i) {
    const int start = bestBounds[i], extent = bestBounds[i + 1] - start;
    result[i / perPage] << (wide ? QRect(start, 0, extent, breadth) : QRect(0, start, breadth, extent));
  }
  return result;
}

QList<QList<QRect>> GraphicDrawingPages(TGO_Renderer& renderer, const QSize& frame) {
  renderer.LayoutObjects();
  const QSize drawing(std::max(0, renderer.MaxX), std::max(0, renderer.MaxY));
  if (drawing.isEmpty() || GraphicDrawingScale(drawing, frame) >= kReadableGraphicScale) return {};
  QImage picture(drawing, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter painter(&picture);
    renderer.ExportTo(painter, false, 1.0);
  }
  return GraphicDrawingPages(drawing, frame, GraphicDrawingInk(picture));
}

QList<int> GraphicDrawingInk(const QImage& image) {
  const QImage picture = image.convertToFormat(QImage::Format_RGB32);
  const bool wide = picture.width() >= picture.height();
  QList<int> ink(wide ? picture.width() : picture.height(), 0);
  for (int y = 0; y < picture.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      if ((line[x] & 0xffffff) != 0xffffff) ++ink[wide ? x : y];
  }
  return ink;
}

void RegisterGOReportCommands() {
  TppRegistry::RegisterCommand(QStringLiteral("TppDrawGO"), [] { return std::make_unique<TppDrawGO>(); });
}
