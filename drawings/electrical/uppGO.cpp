#include "drawings/electrical/uppGO.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QSvgGenerator>

#include "canvas/objects/uGO_SharedPictures.h"

#include <algorithm>
#include <climits>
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
QSize FrameOf(const TppGO& go, TppCustomReport* report) {
  if (!go.FrameSize.isEmpty()) return go.FrameSize;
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
  const QSize frame = FrameOf(*this, context.Report ? context.Report : Report());
  // Turned to the left, its right edge at the top, where that prints it larger.
  const bool turn = TurnsGraphicDrawing(drawing, frame);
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

  // As large as the frame holds it (its picture keeps its shape, centred).
  const double width = frame.width(), height = frame.height();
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

  // The pieces as one picture, as large as the frame holds it, as a whole drawing is, and centred.
  const QSize frame = FrameOf(*this, context.Report ? context.Report : Report());
  const QSizeF natural(layout.Size.width() / scale, layout.Size.height() / scale);
  const QSizeF box(frame);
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
  if (drawing.isEmpty() || frame.isEmpty()) return false;
  const double upright = std::min(double(frame.width()) / drawing.width(), double(frame.height()) / drawing.height());
  const double turned = std::min(double(frame.width()) / drawing.height(), double(frame.height()) / drawing.width());
  return turned > upright * (1 + 1e-4);
}

double GraphicDrawingScale(const QSize& drawing, const QSize& frame) {
  if (drawing.isEmpty() || frame.isEmpty()) return 0;
  const QSizeF size = TurnsGraphicDrawing(drawing, frame) ? QSizeF(drawing.transposed()) : QSizeF(drawing);
  return std::min(frame.width() / size.width(), frame.height() / size.height());
}

namespace {

// A paint device that draws nothing and keeps the smallest capital height of the texts drawn on
// it, in its pixels (screen pixels).
class TTextSizes : public QPaintDevice {
 public:
  double Smallest = 0;
  QPaintEngine* paintEngine() const override { return &m_engine; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: case PdmHeight: return 100000;
      case PdmWidthMM: case PdmHeightMM: return int(100000 * 25.4 / ppScreenDpi);
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return int(ppScreenDpi);
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  class TEngine : public QPaintEngine {
   public:
    explicit TEngine(TTextSizes& device) : QPaintEngine(QPaintEngine::AllFeatures), m_device(device) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF&, const QTextItem& text) override {
      if (text.text().trimmed().isEmpty()) return;
      // The painter's scale counts: a text drawn smaller on paper is smaller.
      const QTransform t = state ? state->transform() : QTransform();
      const double cap = QFontMetricsF(text.font(), &m_device).capHeight() * std::sqrt(std::abs(t.determinant()));
      if (cap > 0 && (m_device.Smallest == 0 || cap < m_device.Smallest)) m_device.Smallest = cap;
    }
    Type type() const override { return QPaintEngine::User; }

   private:
    TTextSizes& m_device;
  };
  mutable TEngine m_engine{*this};
};

}  // namespace

double GraphicDrawingReadableScale(TGO_Renderer& drawing) {
  TTextSizes sizes;
  {
    QPainter painter(&sizes);
    drawing.ExportTo(painter, false, 1.0);
  }
  if (sizes.Smallest <= 0) return kReadableGraphicScale;
  return kReadableTextMm / (sizes.Smallest * 25.4 / ppScreenDpi);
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
  // The whole prints as large as its frame holds it.
  const double wholeScale = GraphicDrawingScale(drawing, frame);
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
    return std::min(along / double(longest), across / height);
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
  const double readable = GraphicDrawingReadableScale(renderer);
  if (drawing.isEmpty() || GraphicDrawingScale(drawing, frame) >= readable) return {};
  QImage picture(drawing, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter painter(&picture);
    renderer.ExportTo(painter, false, 1.0);
  }
  return GraphicDrawingPages(drawing, frame, GraphicDrawingInk(picture), 2, readable);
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
