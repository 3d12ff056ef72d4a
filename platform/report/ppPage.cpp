/*
 * Holds the drawing commands a page is made of, text, image, line and shape, and paints them on
 * any QPainter. Rectangles are kept in microns and become device pixels only in Draw, through
 * TppDrawContext. Each command writes its properties by name, reads them back under the same names
 * and compares them. TppRegistry turns a class name into a new command and may hold a PDF renderer
 * for it; ppPaintPage asks for that renderer on PDF output and otherwise calls Draw. Rasters,
 * recordings and decoded pictures are made on first use and then kept.
 */
#include "platform/report/ppPage.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QPicture>
#include <QSvgRenderer>

#include <optional>

#include "platform/report/ppArchive.h"
#include "platform/report/ppText.h"

// Position and size stay fractional, so nothing is rounded to whole pixels at this point.
QRectF TppDrawContext::Map(const QRect& r) const {
  return QRectF(Origin.x() + Px(r.x()), Origin.y() + Px(r.y()), Px(r.width()), Px(r.height()));
}

// ---- base command

void TppDrawCommand::WriteProperties(TppPropWriter& w) const {
  w.Integer("Left", Rect.x());
  w.Integer("Top", Rect.y());
  w.Integer("Width", Rect.width());
  w.Integer("Height", Rect.height());
}

// Returns false for a name it does not know. Derived classes try their own names first and end
// here. moveLeft and moveTop keep the size, where setLeft would change the width, so the four
// values can arrive in any order.
bool TppDrawCommand::ReadProperty(const QString& name, const TppPropValue& v) {
  if (name == QLatin1String("Left")) Rect.moveLeft(v.Int);
  else if (name == QLatin1String("Top")) Rect.moveTop(v.Int);
  else if (name == QLatin1String("Width")) Rect.setWidth(v.Int);
  else if (name == QLatin1String("Height")) Rect.setHeight(v.Int);
  else return false;
  return true;
}

// Compares class and place only; the component and the click value play no part.
bool TppDrawCommand::Equals(const TppDrawCommand& o) const { return ClassName() == o.ClassName() && Rect == o.Rect; }

void TppDrawCommand::Assign(const TppDrawCommand& s) {
  Rect = s.Rect;
  Component = s.Component;
  ClickValue = s.ClickValue;
}

namespace {
QString AlignmentName(TppTextAlignment a) {
  switch (a) {
    case TppTextAlignment::taRightJustify: return QStringLiteral("taRightJustify");
    case TppTextAlignment::taCenter: return QStringLiteral("taCenter");
    case TppTextAlignment::taLeftJustify: break;
  }
  return QStringLiteral("taLeftJustify");
}
// An unknown name reads as left-justified.
TppTextAlignment AlignmentFromName(const QString& s) {
  if (s == QLatin1String("taRightJustify")) return TppTextAlignment::taRightJustify;
  if (s == QLatin1String("taCenter")) return TppTextAlignment::taCenter;
  return TppTextAlignment::taLeftJustify;
}
// The stored integer is signed, so it is taken back to 32 unsigned bits first; fromRgba keeps the
// alpha part, which the plain QRgb constructor would drop.
QColor ColorOf(const TppPropValue& v) { return QColor::fromRgba(quint32(v.Int)); }

// A device-pixel font: points at the painter's device resolution, which QPainter applies itself.
QFont DeviceFont(const TppFont& f, QPainter& p) {
  Q_UNUSED(p);
  return ppFont(f);
}

// Printable Latin-1 only: laid out on one line, such a text has no character replaced or
// expanded (controls, tabs) and takes its line height from its own font alone.
bool PlainLine(const QString& s) {
  // Refused are the controls below 0x20, the range 0x7f to 0x9f and everything above 0xff. An
  // empty string passes.
  for (const QChar ch : s) {
    const char16_t c = ch.unicode();
    if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c > 0xff) return false;
  }
  return true;
}
}  // namespace

// ---- text

void TppDrawText::WriteProperties(TppPropWriter& w) const {
  TppDrawCommand::WriteProperties(w);
  w.String("FontName", Font.Name);
  // Stored in hundredths, so a size of 10.5 is written as 1050 and ReadProperty divides it back.
  w.Integer("FontSize", qint32(qRound(Font.Size * 100)));
  w.Bool("FontBold", Font.Bold);
  w.Bool("FontItalic", Font.Italic);
  w.Bool("FontUnderline", Font.Underline);
  w.Color("FontColor", Font.Color);
  w.Ident("Alignment", AlignmentName(Alignment));
  w.Integer("LineHeight", LineHeight);
  w.Bool("Transparent", Transparent);
  w.Color("BackColor", BackColor);
  // The text, then its kind, end the command: the merge finds a kind's text just before it.
  w.String("Text", Text());
  if (Kind != TppPageNumberKind::pkNone) w.Ident("Kind", ppPageKindName(Kind));
}

// Text is split at CR LF, so an empty text comes back as one empty line, not as no lines. A
// missing Kind leaves the field as it was, matching the writer, which omits pkNone.
bool TppDrawText::ReadProperty(const QString& n, const TppPropValue& v) {
  if (n == QLatin1String("FontName")) Font.Name = v.Str;
  else if (n == QLatin1String("FontSize")) Font.Size = v.Int / 100.0;
  else if (n == QLatin1String("FontBold")) Font.Bold = v.Bool();
  else if (n == QLatin1String("FontItalic")) Font.Italic = v.Bool();
  else if (n == QLatin1String("FontUnderline")) Font.Underline = v.Bool();
  else if (n == QLatin1String("FontColor")) Font.Color = ColorOf(v);
  else if (n == QLatin1String("Alignment")) Alignment = AlignmentFromName(v.Str);
  else if (n == QLatin1String("LineHeight")) LineHeight = v.Int;
  else if (n == QLatin1String("Transparent")) Transparent = v.Bool();
  else if (n == QLatin1String("BackColor")) BackColor = ColorOf(v);
  else if (n == QLatin1String("Text")) Lines = v.Str.split(QStringLiteral("\r\n"));
  else if (n == QLatin1String("Kind")) Kind = ppPageKindFromName(v.Str);
  else return TppDrawCommand::ReadProperty(n, v);
  return true;
}

// Draws line by line at a fixed pitch, choosing one of three ways for each: narrowed, at the
// baseline, or through the rectangle form. The background is filled even when there are no lines.
void TppDrawText::Draw(QPainter& p, const TppDrawContext& c) const {
  const QRectF r = c.Map(Rect);
  if (!Transparent) p.fillRect(r, BackColor);
  if (Lines.isEmpty()) return;
  p.setFont(DeviceFont(Font, p));
  p.setPen(Font.Color);
  // Without a line height the frame is shared out evenly among the lines.
  const double lh = LineHeight > 0 ? c.Px(LineHeight) : r.height() / Lines.size();
  Qt::Alignment flags = Qt::AlignTop;
  flags |= Alignment == TppTextAlignment::taCenter        ? Qt::AlignHCenter
           : Alignment == TppTextAlignment::taRightJustify ? Qt::AlignRight
                                                           : Qt::AlignLeft;
  // Raster devices draw hinted glyphs that can run wider than the reference measure the lines
  // were broken by; such a line is narrowed to its measured width so it stays in its frame.
  const bool fit = c.Kind != TppDeviceKind::dkPDF;
  const QFontMetricsF deviceMetrics = fit ? QFontMetricsF(p.font(), p.device()) : QFontMetricsF(p.font());
  const bool plainLeft = Alignment == TppTextAlignment::taLeftJustify && !Font.Underline &&
                         p.layoutDirection() != Qt::RightToLeft;
  double ascent = -1;
  for (int i = 0; i < Lines.size(); ++i) {
    const QRectF lr(r.x(), r.y() + i * lh, r.width(), lh);
    const double deviceWidth = fit ? deviceMetrics.horizontalAdvance(Lines[i]) : 0;
    const double measured = fit ? c.Px(ppTextWidth(Font, Lines[i])) : 0;
    // Half a percent of excess is tolerated. A line measured at 200 pixels that the device would
    // draw 210 wide is scaled by 200/210; at 201 it is left alone. Lines that come out narrower
    // are not stretched.
    if (fit && deviceWidth > measured * 1.005 && measured > 0) {
      const double sx = measured / deviceWidth;
      // The alignment is worked out by hand, because the scaled text is drawn from the left edge
      // of its own rectangle.
      const double x = Alignment == TppTextAlignment::taCenter        ? lr.center().x() - measured / 2
                       : Alignment == TppTextAlignment::taRightJustify ? lr.right() - measured
                                                                       : lr.left();
      // Saved and restored for each line, or the scaling would carry over to the next one.
      p.save();
      p.translate(x, lr.top());
      p.scale(sx, 1);
      p.drawText(QRectF(0, 0, deviceWidth, lh), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine),
                 Lines[i]);
      p.restore();
    } else if (plainLeft && PlainLine(Lines[i])) {
      // Drawn at its baseline, where the one-line layout of the rectangle form would put it
      // (the top cut to 1/64 pixel, then the font's ascent), without breaking it into lines.
      if (ascent < 0) ascent = QFontMetricsF(p.font()).ascent();
      p.drawText(QPointF(lr.x(), int(lr.y() * 64) / 64.0 + ascent), Lines[i]);
    } else {
      p.drawText(lr, int(flags | Qt::TextDontClip | Qt::TextSingleLine), Lines[i]);
    }
  }
}

bool TppDrawText::SameProperties(const TppDrawText& t) const {
  // The background colour counts only when it is painted: two transparent texts that differ just
  // in BackColor are the same.
  return Font == t.Font && Alignment == t.Alignment && Lines == t.Lines && LineHeight == t.LineHeight &&
         Transparent == t.Transparent && (Transparent || BackColor == t.BackColor) && Kind == t.Kind;
}

// ---- image

void TppPaintedPicture::Paint(QPainter& painter) const {
  if (m_paint) m_paint(painter);
}

// Painted once on white and kept, so later calls do not run the paint function again. An empty
// size gives a null image.
const QImage& TppPaintedPicture::Raster() const {
  if (m_raster.isNull() && !m_size.isEmpty()) {
    m_raster = QImage(m_size, QImage::Format_RGB32);
    m_raster.fill(Qt::white);
    QPainter painter(&m_raster);
    Paint(painter);
  }
  return m_raster;
}

const QByteArray& TppPaintedPicture::Png() const {
  // The call to Raster() in the test also fills m_raster, which is saved below.
  if (m_png.isEmpty() && !Raster().isNull()) {
    QBuffer buffer(&m_png);
    buffer.open(QIODevice::WriteOnly);
    m_raster.save(&buffer, "PNG");
  }
  return m_png;
}

const QByteArray& TppPaintedPicture::Recording() const {
  if (m_recording.isEmpty() && !m_size.isEmpty()) {
    QPicture picture;
    {
      QPainter painter(&picture);
      // On white, as its raster is: the recording's bounds are then its whole size.
      painter.fillRect(QRect(QPoint(0, 0), m_size), Qt::white);
      Paint(painter);
    }
    // Read only after the painter's block has ended, since the picture is complete once its
    // painter is gone. The bytes are copied, as the picture itself is local.
    m_recording = QByteArray(picture.data(), qsizetype(picture.size()));
  }
  return m_recording;
}

void TppDrawImage::WriteProperties(TppPropWriter& w) const {
  TppDrawCommand::WriteProperties(w);
  w.String("Name", Name);
  // A painted picture is kept as its recording: drawn again on paper at the paper's resolution.
  w.Ident("Format", ArchivedFormat());
  w.Bool("Stretch", Stretch);
  w.Bool("MaintainAspectRatio", MaintainAspectRatio);
  w.Bool("Center", Center);
  w.Binary("Picture", Picture());
}

// The picture's bytes go to Data and Painted is not touched, so a painted picture comes back as a
// recording, recognised by its Format.
bool TppDrawImage::ReadProperty(const QString& n, const TppPropValue& v) {
  if (n == QLatin1String("Name")) Name = v.Str;
  else if (n == QLatin1String("Format")) Format = v.Str;
  else if (n == QLatin1String("Stretch")) Stretch = v.Bool();
  else if (n == QLatin1String("MaintainAspectRatio")) MaintainAspectRatio = v.Bool();
  else if (n == QLatin1String("Center")) Center = v.Bool();
  else if (n == QLatin1String("Picture")) Data = v.Bytes;
  else return TppDrawCommand::ReadProperty(n, v);
  return true;
}

namespace {
bool isSvg(const QString& format) { return format.compare(QLatin1String("SVG"), Qt::CaseInsensitive) == 0; }
QSizeF svgSizeMicrons(const QSvgRenderer& svg) {
  const QSizeF s = svg.defaultSize();  // SVG user units are screen pixels
  return QSizeF(s.width() * ppMicronsPerInch / ppScreenDpi, s.height() * ppMicronsPerInch / ppScreenDpi);
}
}  // namespace

// Gives the size the picture has when it is not stretched. 3780 dots per metre, about 96 per inch,
// stands in where an image states no resolution: 378 pixels then make 100000 microns. A picture
// that cannot be decoded gives an empty size, and TargetRect answers that with the whole box.
QSizeF TppDrawImage::NaturalSizeMicrons() const {
  if (isSvg(Format)) return svgSizeMicrons(QSvgRenderer(Data));
  if (Painted) return QSizeF(Painted->Size()) * (1e6 / 3780);  // screen pixels, as a PNG of it says
  if (IsRecording()) return QSizeF(Replayed().boundingRect().size()) * (1e6 / 3780);
  const QImage& decoded = Decoded();
  if (decoded.isNull()) return {};
  const double dpmX = decoded.dotsPerMeterX() > 0 ? decoded.dotsPerMeterX() : 3780;
  const double dpmY = decoded.dotsPerMeterY() > 0 ? decoded.dotsPerMeterY() : 3780;
  return QSizeF(decoded.width() * 1e6 / dpmX, decoded.height() * 1e6 / dpmY);
}

// The decoded image is kept and a later change of Data does not clear it, so Data must be set
// before the first call. A recording has no image here and yields a null one.
const QImage& TppDrawImage::Decoded() const {
  if (Painted) return Painted->Raster();
  if (m_decoded.isNull() && !IsRecording()) m_decoded = QImage::fromData(Data);
  return m_decoded;
}

// Empty data gives an empty picture, whose empty bounding box makes Draw paint nothing.
const QPicture& TppDrawImage::Replayed() const {
  if (!m_replayed) {
    auto picture = std::make_shared<QPicture>();
    if (!Data.isEmpty()) picture->setData(Data.constData(), uint(Data.size()));
    m_replayed = std::move(picture);
  }
  return *m_replayed;
}

// Works in microns. A natural size of 10000 by 10000 in a box of 40000 by 20000, stretched with
// its proportions kept, becomes 20000 by 20000, and Center moves it 10000 to the right. Without
// Stretch the result may be larger than the box; centring then gives a negative offset, and the
// clip in Draw trims both sides alike.
QRectF TppDrawImage::TargetRect(QSizeF natural) const {
  const QRectF box(Rect);
  if (natural.isEmpty()) return box;
  QSizeF size = natural;
  if (Stretch) size = MaintainAspectRatio ? natural.scaled(box.size(), Qt::KeepAspectRatio) : box.size();
  QPointF at = box.topLeft();
  if (Center) at += QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2);
  return QRectF(at, size);
}

// The kinds are tried in a fixed order: SVG, painted picture off the screen, recording, then
// decoded image. Whichever applies is clipped to the command's rectangle, since TargetRect may
// reach past it.
void TppDrawImage::Draw(QPainter& p, const TppDrawContext& c) const {
  // An SVG picture is read once, for its size and its painting: reading one decodes every
  // picture it holds.
  const bool svgPicture = isSvg(Format);
  std::optional<QSvgRenderer> svg;
  if (svgPicture) svg.emplace(Data);
  const QRectF um = TargetRect(svgPicture ? svgSizeMicrons(*svg) : NaturalSizeMicrons());
  const QRectF target(c.Origin.x() + c.Px(um.x()), c.Origin.y() + c.Px(um.y()), c.Px(um.width()), c.Px(um.height()));
  p.save();
  p.setClipRect(c.Map(Rect), Qt::IntersectClip);
  if (svgPicture) {
    // Qt's SVG renderer paints what lies past the picture's view box too: the picture ends at
    // its box, as a raster one does.
    p.setClipRect(target, Qt::IntersectClip);
    svg->render(&p, target);
  } else if (Painted && c.Kind != TppDeviceKind::dkScreen && !Painted->Size().isEmpty()) {
    // Paper gets it painted at its own resolution; the screen its raster.
    p.translate(target.topLeft());
    // The paint function works in its own pixels, from 0 to Size(); this scale spreads them over
    // the target.
    p.scale(target.width() / Painted->Size().width(), target.height() / Painted->Size().height());
    Painted->Paint(p);
  } else if (IsRecording()) {
    const QPicture& picture = Replayed();
    const QRect box = picture.boundingRect();
    if (!box.isEmpty() && p.device()) {
      p.setClipRect(target, Qt::IntersectClip);
      // A point passes these transforms from the last to the first: the resolution is undone, the
      // recording's corner goes to the origin, the box is scaled to the target's size and then
      // moved to its place. Changing their order would shift the picture.
      p.translate(target.topLeft());
      p.scale(target.width() / box.width(), target.height() / box.height());
      p.translate(-box.topLeft());
      // A picture replays scaled by the device's resolution over the screen's: undone here, it
      // fills the target.
      p.scale(double(picture.logicalDpiX()) / p.device()->logicalDpiX(),
              double(picture.logicalDpiY()) / p.device()->logicalDpiY());
      p.drawPicture(QPointF(0, 0), picture);
    }
  } else {
    const QImage& decoded = Decoded();
    if (!decoded.isNull()) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      const QSize printed = target.size().toSize();
      // An image is reduced beforehand only if it shrinks in both directions: 3000 by 2000 pixels
      // printed at 600 by 400 are drawn as 600 by 400. The aspect ratio can be ignored because the
      // target already carries the wanted proportions.
      if (c.ScaleImages && printed.isValid() && printed.width() < decoded.width() && printed.height() < decoded.height())
        p.drawImage(target, decoded.scaled(printed, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      else
        p.drawImage(target, decoded);
    }
  }
  p.restore();
}

bool TppDrawImage::SameProperties(const TppDrawImage& t) const {
  // With the same Painted pointer, or none on either side, the raw data decides. Otherwise the
  // bytes from Picture() are compared, so a painted picture can equal one read back from an
  // archive.
  const bool samePicture = Painted == t.Painted ? Data == t.Data : Picture() == t.Picture();
  return samePicture && ArchivedFormat() == t.ArchivedFormat() && Stretch == t.Stretch && MaintainAspectRatio == t.MaintainAspectRatio &&
         Center == t.Center && Name == t.Name;
}

// ---- line

namespace {
// These tables are indexed by the enum's value when writing and searched when reading, so their
// order must follow the enum declarations.
const char* const kLinePositions[] = {"lpTop", "lpBottom", "lpLeft", "lpRight"};
const char* const kPenStyles[] = {"psSolid", "psDash", "psDot"};
const char* const kShapes[] = {"stRectangle", "stRoundRect", "stEllipse"};
// The array length is deduced, so a longer table needs no change here. An unknown name gives the
// first value.
template <typename E, size_t N>
E EnumFromName(const char* const (&names)[N], const QString& s) {
  for (size_t i = 0; i < N; ++i)
    if (s == QLatin1String(names[i])) return E(i);
  return E(0);
}
Qt::PenStyle QtPenStyle(TppPenStyle s) {
  return s == TppPenStyle::psDash ? Qt::DashLine : s == TppPenStyle::psDot ? Qt::DotLine : Qt::SolidLine;
}
}  // namespace

void TppDrawLine::WriteProperties(TppPropWriter& w) const {
  TppDrawCommand::WriteProperties(w);
  w.Ident("Position", QLatin1String(kLinePositions[int(Position)]));
  w.Integer("Weight", Weight);
  w.Color("Color", Color);
  w.Ident("Style", QLatin1String(kPenStyles[int(Style)]));
}

bool TppDrawLine::ReadProperty(const QString& n, const TppPropValue& v) {
  if (n == QLatin1String("Position")) Position = EnumFromName<TppLinePosition>(kLinePositions, v.Str);
  else if (n == QLatin1String("Weight")) Weight = v.Int;
  else if (n == QLatin1String("Color")) Color = ColorOf(v);
  else if (n == QLatin1String("Style")) Style = EnumFromName<TppPenStyle>(kPenStyles, v.Str);
  else return TppDrawCommand::ReadProperty(n, v);
  return true;
}

// A line is at least one pixel wide, however thin its weight. The flat cap keeps its ends from
// running past the rectangle.
void TppDrawLine::Draw(QPainter& p, const TppDrawContext& c) const {
  const QRectF r = c.Map(Rect);
  const double w = std::max(c.Px(Weight), 1.0);
  QPen pen(Color, w, QtPenStyle(Style), Qt::FlatCap);
  p.setPen(pen);
  // A pen 4 pixels wide on a top edge at 10 is centred at 12 and covers 10 to 14.
  const double h = w / 2;  // the line lies inside the rectangle, along its edge
  switch (Position) {
    case TppLinePosition::lpTop: p.drawLine(QPointF(r.left(), r.top() + h), QPointF(r.right(), r.top() + h)); break;
    case TppLinePosition::lpBottom: p.drawLine(QPointF(r.left(), r.bottom() - h), QPointF(r.right(), r.bottom() - h)); break;
    case TppLinePosition::lpLeft: p.drawLine(QPointF(r.left() + h, r.top()), QPointF(r.left() + h, r.bottom())); break;
    case TppLinePosition::lpRight: p.drawLine(QPointF(r.right() - h, r.top()), QPointF(r.right() - h, r.bottom())); break;
  }
}

bool TppDrawLine::SameProperties(const TppDrawLine& t) const {
  return Position == t.Position && Weight == t.Weight && Color == t.Color && Style == t.Style;
}

// ---- shape

void TppDrawShape::WriteProperties(TppPropWriter& w) const {
  TppDrawCommand::WriteProperties(w);
  w.Ident("Shape", QLatin1String(kShapes[int(Shape)]));
  w.Integer("PenWidth", PenWidth);
  w.Color("PenColor", PenColor);
  w.Bool("BrushClear", BrushClear);
  w.Color("BrushColor", BrushColor);
  w.Integer("CornerRadius", CornerRadius);
}

bool TppDrawShape::ReadProperty(const QString& n, const TppPropValue& v) {
  if (n == QLatin1String("Shape")) Shape = EnumFromName<TppShapeType>(kShapes, v.Str);
  else if (n == QLatin1String("PenWidth")) PenWidth = v.Int;
  else if (n == QLatin1String("PenColor")) PenColor = ColorOf(v);
  else if (n == QLatin1String("BrushClear")) BrushClear = v.Bool();
  else if (n == QLatin1String("BrushColor")) BrushColor = ColorOf(v);
  else if (n == QLatin1String("CornerRadius")) CornerRadius = v.Int;
  else return TppDrawCommand::ReadProperty(n, v);
  return true;
}

void TppDrawShape::Draw(QPainter& p, const TppDrawContext& c) const {
  // A width of 0 means no outline at all, while any other width gives at least one pixel.
  const double w = PenWidth > 0 ? std::max(c.Px(PenWidth), 1.0) : 0;
  // A pen is centred on its path, so the path is drawn in by half its width on each side: a pen of
  // 4 on a frame 100 wide follows a path of 96, and the outline ends at the frame.
  const QRectF r = c.Map(Rect).adjusted(w / 2, w / 2, -w / 2, -w / 2);
  p.setPen(PenWidth > 0 ? QPen(PenColor, w) : QPen(Qt::NoPen));
  p.setBrush(BrushClear ? QBrush(Qt::NoBrush) : QBrush(BrushColor));
  // Only the curved shapes are smoothed; the setting is switched off again after drawing.
  p.setRenderHint(QPainter::Antialiasing, Shape != TppShapeType::stRectangle);
  switch (Shape) {
    case TppShapeType::stRectangle: p.drawRect(r); break;
    case TppShapeType::stRoundRect: p.drawRoundedRect(r, c.Px(CornerRadius), c.Px(CornerRadius)); break;
    case TppShapeType::stEllipse: p.drawEllipse(r); break;
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

bool TppDrawShape::SameProperties(const TppDrawShape& t) const {
  // BrushColor counts even when BrushClear is set, unlike the background of a transparent text.
  return Shape == t.Shape && PenWidth == t.PenWidth && PenColor == t.PenColor && BrushClear == t.BrushClear &&
         BrushColor == t.BrushColor && CornerRadius == t.CornerRadius;
}

// ---- page

TppPage::TppPage(const TppPage& o)
    : PaperWidth(o.PaperWidth), PaperHeight(o.PaperHeight), Landscape(o.Landscape), PaperName(o.PaperName),
      AbsolutePageNo(o.AbsolutePageNo), PageNo(o.PageNo), PageCount(o.PageCount) {
  // Every command is cloned, so the two pages share none and either can be changed alone.
  Commands.reserve(o.Commands.size());
  for (const auto& c : o.Commands) Commands.push_back(c->Clone());
}

// The paper's name and the page numbers are left out of the comparison. Commands are compared
// pairwise in painting order, so the same ones in another order make the pages differ.
bool TppPage::Equals(const TppPage& o) const {
  if (PaperWidth != o.PaperWidth || PaperHeight != o.PaperHeight || Landscape != o.Landscape ||
      Commands.size() != o.Commands.size())
    return false;
  for (size_t i = 0; i < Commands.size(); ++i)
    if (!Commands[i]->Equals(*o.Commands[i])) return false;
  return true;
}

// Each command gets its own save and restore, so a pen, clip or transform it leaves behind cannot
// reach the next one. Later commands cover earlier ones.
void ppPaintPage(QPainter& p, const TppPage& page, const TppDrawContext& c) {
  p.save();
  p.fillRect(c.Map(QRect(0, 0, page.PaperWidth, page.PaperHeight)), Qt::white);
  for (const auto& cmd : page.Commands) {
    p.save();
    if (c.Kind == TppDeviceKind::dkPDF) {
      // A command without a registered renderer, as the four built-in ones are at first, falls
      // back to its own Draw.
      if (TppPDFRenderer r = TppRegistry::PDFRenderer(cmd->ClassName())) r(*cmd, p, c);
      else cmd->Draw(p, c);
    } else {
      cmd->Draw(p, c);
    }
    p.restore();
  }
  p.restore();
}

QImage ppRenderPage(const TppPage& page, double dpi, TppDeviceKind kind) {
  // Rounded up, so a fraction of a pixel at the right or bottom edge still belongs to the image.
  const QSize size(qCeil(ppMicronsToPixels(page.PaperWidth, dpi)), qCeil(ppMicronsToPixels(page.PaperHeight, dpi)));
  QImage image(size, QImage::Format_RGB32);
  // Must be set before the painter opens: fonts sized in points take their scale from the image's
  // resolution. 300 dpi gives 11811 dots per metre.
  const int dpm = qRound(dpi / 0.0254);
  image.setDotsPerMeterX(dpm);
  image.setDotsPerMeterY(dpm);
  image.fill(Qt::white);
  QPainter p(&image);
  TppDrawContext c;
  c.Kind = kind;
  c.Dpi = dpi;
  ppPaintPage(p, page, c);
  return image;
}

// ---- registry

namespace {
struct RegistryEntry {
  TppDrawCommandFactory Factory;
  TppPDFRenderer Renderer;
};
// Built on first use, so a registration made during program start finds the map ready. Callers
// must hold RegistryLock() while they use the reference.
QHash<QString, RegistryEntry>& Registry() {
  static QHash<QString, RegistryEntry> map = {
      {QStringLiteral("TppDrawText"), {[] { return std::make_unique<TppDrawText>(); }, {}}},
      {QStringLiteral("TppDrawImage"), {[] { return std::make_unique<TppDrawImage>(); }, {}}},
      {QStringLiteral("TppDrawLine"), {[] { return std::make_unique<TppDrawLine>(); }, {}}},
      {QStringLiteral("TppDrawShape"), {[] { return std::make_unique<TppDrawShape>(); }, {}}},
  };
  return map;
}
QMutex& RegistryLock() {
  static QMutex m;
  return m;
}
}  // namespace

// Replaces the whole entry of a known name, so adding a renderer to a built-in command means
// passing its factory again.
void TppRegistry::RegisterCommand(const QString& className, TppDrawCommandFactory factory, TppPDFRenderer renderer) {
  QMutexLocker lock(&RegistryLock());
  Registry().insert(className, {std::move(factory), std::move(renderer)});
}

// Returns null for an unknown name or an entry without a factory. The factory runs under the lock,
// which is not recursive, so it must not call the registry itself.
std::unique_ptr<TppDrawCommand> TppRegistry::CreateCommand(const QString& className) {
  QMutexLocker lock(&RegistryLock());
  auto it = Registry().constFind(className);
  return it == Registry().constEnd() || !it->Factory ? nullptr : it->Factory();
}

// Returns a copy, so the renderer is called after the lock is released and may use the registry.
// An unknown name gives an empty one, which ppPaintPage tests for.
TppPDFRenderer TppRegistry::PDFRenderer(const QString& className) {
  QMutexLocker lock(&RegistryLock());
  auto it = Registry().constFind(className);
  return it == Registry().constEnd() ? TppPDFRenderer() : it->Renderer;
}
