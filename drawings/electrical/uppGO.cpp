#include "drawings/electrical/uppGO.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include "canvas/objects/uGO_SharedPictures.h"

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

void TppGO::FillDrawCommand(TppDrawCommand& command, TppGenerateContext& context) {
  auto* draw = dynamic_cast<TppDrawGO*>(&command);
  if (!draw) return;
  if (Name().isEmpty()) SetName(QStringLiteral("ppGO1"));
  draw->Name = Name() + QString::number(DrawCount++);

  const double scale = PrinterDpi > 0 ? PrinterDpi / ppScreenDpi : 1.0;
  // Each unit model's picture is written once, however many units show it.
  TGO_SharedPictures pictures;
  std::unique_ptr<QPicture> metafile = m_renderer->ExportMetafile(false, scale, &pictures);
  const QRect whole(QPoint(0, 0), metafile->boundingRect().size());
  const QRect part = Part.isEmpty() ? whole
                                    : QRect(QPoint(int(std::lround(Part.left() * scale)), int(std::lround(Part.top() * scale))),
                                            QSize(int(std::lround(Part.width() * scale)), int(std::lround(Part.height() * scale))))
                                          .intersected(whole);
  const QSize drawing = part.size();

  TppCustomReport* report = context.Report ? context.Report : Report();
  // A sub-report prints on its parent's paper.
  while (auto* child = dynamic_cast<TppChildReport*>(report)) {
    TppCustomReport* parent = child->Parent() ? child->Parent()->Report() : nullptr;
    if (!parent) break;
    report = parent;
  }
  const QSize frame = Frame(report ? report->PrinterSetup.PaperName : QString());
  // A wide drawing takes the page's long side: turned to the left, its right edge at the top.
  const bool turn = frame.width() > 0 && drawing.width() >= drawing.height() && drawing.width() / scale > frame.width();
  const QSize size = turn ? drawing.transposed() : drawing;

  // The picture travels as SVG: replayed at any resolution, archived as text.
  QBuffer buffer(&draw->Data);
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
      painter.translate(0, drawing.width());
      painter.rotate(-90);
    }
    painter.translate(-part.topLeft());
    painter.setClipRect(part);
    painter.drawPicture(0, 0, *metafile);
  }
  buffer.close();
  draw->Data = pictures.Resolve(draw->Data);
  draw->Format = QStringLiteral("SVG");
  draw->ExportScale = double(scale);
  draw->ExportSize = size;
  draw->Turned = turn;
  draw->Part = part == whole ? QRect() : part;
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
  if (Turned) {
    p.translate(0, ExportSize.height());
    p.rotate(-90);
  }
  if (!Part.isEmpty()) {
    p.translate(-Part.topLeft());
    p.setClipRect(Part, Qt::IntersectClip);
  }
  go->Renderer()->ExportTo(p, false, ExportScale);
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

QList<QRect> GraphicDrawingParts(const QSize& drawing, const QSize& frame) {
  if (drawing.isEmpty() || GraphicDrawingScale(drawing, frame) >= kReadableGraphicScale) return {};
  if (drawing.width() >= drawing.height()) {
    const int cut = drawing.width() / 2;
    return {QRect(0, 0, std::min(drawing.width(), cut + kGraphicPartOverlap), drawing.height()),
            QRect(cut, 0, drawing.width() - cut, drawing.height())};
  }
  const int cut = drawing.height() / 2;
  return {QRect(0, 0, drawing.width(), std::min(drawing.height(), cut + kGraphicPartOverlap)),
          QRect(0, cut, drawing.width(), drawing.height() - cut)};
}

void RegisterGOReportCommands() {
  TppRegistry::RegisterCommand(QStringLiteral("TppDrawGO"), [] { return std::make_unique<TppDrawGO>(); });
}
