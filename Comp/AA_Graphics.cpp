/*
 * Decodes pictures of six formats from a stream or a byte array, fits them into a rectangle and
 * paints them, and turns 32-bit bitmaps through raw row addresses. Drawing is one path: load,
 * compute the box, paint. The name of the format that loaded travels along it, because only "bmp"
 * pictures get white made transparent. Rotation stands apart and relies on FillScanLines having
 * brought both bitmaps to 32 bits.
 */
#include "Comp/AA_Graphics.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cmath>

#include "Comp/AA_Fonctions.h"

// Content detection is off, so the stream is decoded as the named format or not at all. The rewind
// is needed because an earlier failed try may have consumed bytes; picture changes only on
// success.
bool TryLoadGraphic(QImage& picture, QIODevice& stream, const char* format) {
  if (!stream.seek(0)) return false;
  QImageReader reader(&stream, format);
  reader.setDecideFormatFromContent(false);
  reader.setAutoDetectImageFormat(false);
  QImage image;
  if (!reader.read(&image) || image.isNull()) return false;
  picture = image;
  return true;
}

bool TryLoadBitmap(QImage& picture, QIODevice& stream) { return TryLoadGraphic(picture, stream, "bmp"); }
bool TryLoadJpeg(QImage& picture, QIODevice& stream) { return TryLoadGraphic(picture, stream, "jpeg"); }
bool TryLoadGif(QImage& picture, QIODevice& stream) { return TryLoadGraphic(picture, stream, "gif"); }
bool TryLoadMetafile(QImage& picture, QIODevice& stream) { return TryLoadGraphic(picture, stream, "svg"); }
bool TryLoadIcon(QImage& picture, QIODevice& stream) { return TryLoadGraphic(picture, stream, "ico"); }
bool TryLoadPng(QImage& picture, QIODevice& stream) { return TryLoadGraphic(picture, stream, "png"); }

// A closed stream is opened here and left open. One that cannot seek fails, as each loader rewinds
// first.
bool LoadPictureFromStream(QImage& picture, QIODevice* stream, QByteArray* format) {
  picture = QImage();
  if (format) format->clear();
  if (!stream || stream->size() == 0) return false;
  if (!stream->isOpen() && !stream->open(QIODevice::ReadOnly)) return false;
  struct Loader {
    const char* format;
    bool (*load)(QImage&, QIODevice&);
  };
  static const Loader loaders[] = {{"bmp", TryLoadBitmap}, {"jpeg", TryLoadJpeg}, {"gif", TryLoadGif},
                                   {"svg", TryLoadMetafile}, {"ico", TryLoadIcon}, {"png", TryLoadPng}};
  for (const Loader& l : loaders) {
    if (l.load(picture, *stream)) {
      if (format) *format = l.format;
      return true;
    }
  }
  return false;
}

bool LoadPictureFromBytes(QImage& picture, const QByteArray& data, QByteArray* format) {
  QByteArray copy = data;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  return LoadPictureFromStream(picture, &buffer, format);
}

// Takes the smaller of the two scales, so both sides fit. A 200x100 picture in a 120x80 rectangle
// with margin 10 has 100x80 available: sx is 0.5 and sy 0.8, so the box is 100x50, 10 from the
// left and 15 from the top.
QRect PictureBoxInRect(QSize picture, int margin, const QRect& rect, bool* resample) {
  const int w = picture.width(), h = picture.height();
  const int availW = rect.width() - 2 * margin, availH = rect.height();
  int aw = availW, ah = availH;
  // A small picture is not enlarged along its longer side.
  if (h < w) {
    if (aw > w) aw = w;
  } else if (ah > h) {
    ah = h;
  }
  const double sx = w == 0 ? 0.0 : double(aw) / w;
  const double sy = h == 0 ? 0.0 : double(ah) / h;
  int dw, dh;
  double scale;
  if (sy >= sx) {
    dw = aw;
    dh = int(RoundHalfEven(sx * h));
    scale = sx;
  } else {
    dw = int(RoundHalfEven(sy * w));
    dh = ah;
    scale = sy;
  }
  // Within 5 percent of full size counts as unscaled: 0.96 gives false, 0.94 true.
  if (resample) *resample = std::abs(scale - 1.0) > 0.05;
  const int left = rect.left() + margin + (availW - dw) / 2;
  const int top = rect.top() + (availH - dh) / 2;
  return QRect(left, top, dw, dh);
}

namespace {
QImage whiteTransparent(const QImage& image) {
  QImage result = image.convertToFormat(QImage::Format_ARGB32);
  const QImage mask = image.createMaskFromColor(qRgb(255, 255, 255), Qt::MaskOutColor);
  result.setAlphaChannel(mask.convertToFormat(QImage::Format_Grayscale8));
  return result;
}

void drawPicture(QPainter& canvas, const QImage& picture, const QByteArray& format, int margin, const QRect& rect) {
  canvas.fillRect(rect, canvas.brush());
  if (picture.isNull()) return;
  bool resample = false;
  const QRect box = PictureBoxInRect(picture.size(), margin, rect, &resample);
  if (format == "bmp") {
    if (resample) {
      // Scaling comes before the white test, so edge pixels blended with white are no longer
      // exactly 255,255,255 and stay opaque.
      const QImage scaled = picture.convertToFormat(QImage::Format_RGB888)
                                .scaled(box.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      canvas.drawImage(box.topLeft(), whiteTransparent(scaled));
    } else {
      canvas.drawImage(box, whiteTransparent(picture));
    }
    return;
  }
  canvas.drawImage(box, picture);
}
}  // namespace

void DrawPictureInRect(QPainter& canvas, QIODevice* stream, int margin, const QRect& rect) {
  // Without a stream the rectangle keeps what it showed; a stream that fails to load still has it
  // filled.
  if (!stream) return;
  QImage picture;
  QByteArray format;
  LoadPictureFromStream(picture, stream, &format);
  drawPicture(canvas, picture, format, margin, rect);
}

void DrawPictureInRect(QPainter& canvas, const QByteArray& data, int margin, const QRect& rect) {
  QImage picture;
  QByteArray format;
  LoadPictureFromBytes(picture, data, &format);
  drawPicture(canvas, picture, format, margin, rect);
}

// The addresses point into the bitmap's own pixels and hold only until it is reassigned, resized
// or detached from a shared copy.
void FillScanLines(QImage& bitmap, bscan& lines) {
  if (bitmap.format() != QImage::Format_ARGB32 && bitmap.format() != QImage::Format_RGB32)
    bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
  lines.resize(bitmap.height());
  for (int r = 0; r < bitmap.height(); ++r) lines[r] = bitmap.scanLine(r);
}

// The target is neither resized nor cleared, so pixels that no source point reaches keep their
// colour. With angle pi/2, c is 0 and s is 65536: source (3,0) lands on (cx, cy+3), a clockwise
// turn on screen.
void RotateBitmap(int cx, int cy, QImage& source, QImage& target, double angle) {
  bscan src, dst;
  FillScanLines(source, src);
  FillScanLines(target, dst);
  const qint64 c = RoundHalfEven(std::cos(angle) * 65536.0);
  const qint64 s = RoundHalfEven(std::sin(angle) * 65536.0);
  const int tw = target.width(), th = target.height();
  // Right to left matters: at angle 0, column 5 writes 5 and 4, then column 4 puts its own pixel
  // over the filler.
  for (int x = source.width() - 1; x >= 0; --x) {
    for (int y = source.height() - 1; y >= 0; --y) {
      // Integer division truncates toward zero, as the fixed-point rule wants.
      const qint64 tx = cx + (c * x - s * y) / 65536;
      const qint64 ty = cy + (c * y + s * x) / 65536;
      if (tx < 0 || ty < 0 || tx >= tw || ty >= th) continue;
      const quint32 pixel = reinterpret_cast<const quint32*>(src[y])[x];
      auto* row = reinterpret_cast<quint32*>(dst[int(ty)]);
      row[tx] = pixel;
      if (tx > 0) row[tx - 1] = pixel;  // fills the gaps truncation leaves
    }
  }
}
