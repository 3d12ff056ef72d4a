/*
 * Keeps a polyline as two parallel lists, the outline and a transformed copy, and turns one of
 * them into device points for drawing. Rotate rebuilds the copy from the outline while Mirror
 * changes the copy in place, so a mirror must come after the rotation it is combined with. Neither
 * sets Transformed, and until that is set the plain outline is drawn.
 */
#include "canvas/uVO.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <numbers>

#include "Comp/AA_Fonctions.h"

TPointVO TPointVO::PolarOffset(long double angle, long double distance) const {
  // The sine is subtracted because y grows downwards: from (0, 0), angle pi/2 and distance 10 give
  // (0, -10).
  return TPointVO(X + distance * std::cos(angle), Y - distance * std::sin(angle));
}

long double AngleBetweenPoints(const TPointVO& point, const TPointVO& centre) {
  const long double dx = point.X - centre.X;
  const long double dy = point.Y - centre.Y;
  if (dx == 0 && dy == 0) return 0;
  // Level points are settled here because the lines below divide by dy.
  if (dy == 0) return dx > 0 ? 0 : std::numbers::pi_v<long double>;
  // The arctangent lies within pi/2 either side of 0, so this covers the lower half: dx = 1, dy =
  // 1 gives pi/4 + 3*pi/2 = 7*pi/4.
  if (dy > 0) return std::atan(dx / dy) + 3 * std::numbers::pi_v<long double> / 2;
  return std::atan(dx / dy) + std::numbers::pi_v<long double> / 2;
}

void SetBitmapPixelFormat(QImage& bitmap, QImage::Format format) {
  if (bitmap.format() != format) bitmap = bitmap.convertToFormat(format);
}

void TVO::AddPoint(const TPointVO& point, bool insertAtNearest) {
  if (!insertAtNearest || Points.empty()) {
    Points.push_back(point);
    TransformedPoints.push_back(point);
    return;
  }
  // With no point near enough this is -1, and the new point goes to the front. Both lists take it
  // at the same index to stay parallel.
  const int nearest = NearestPoint(point);
  const auto at = static_cast<std::ptrdiff_t>(nearest + 1);
  Points.insert(Points.begin() + at, point);
  TransformedPoints.insert(TransformedPoints.begin() + at, point);
}

int TVO::NearestPoint(const TPointVO& point) const {
  long double best = 1000000;
  int index = -1;
  for (std::size_t i = 0; i < Points.size(); ++i) {
    const long double d = std::hypot(Points[i].X - point.X, Points[i].Y - point.Y);
    // On a tie the earlier point wins.
    if (d < best) {
      best = d;
      index = static_cast<int>(i);
    }
  }
  return index;
}

void TVO::Rotate(long double pivotX, long double pivotY, long double angle) {
  if (Points.empty()) return;
  const TPointVO centre(pivotX, pivotY);
  for (std::size_t i = 0; i < Points.size(); ++i) {
    const TPointVO& p = Points[i];
    const long double d = std::hypot(p.X - centre.X, p.Y - centre.Y);
    const long double a = AngleBetweenPoints(p, centre);
    TransformedPoints[i] = centre.PolarOffset(a + angle, d);
  }
}

void TVO::Mirror(long double axisX, long double axisY) {
  if (Points.empty()) return;
  for (TPointVO& p : TransformedPoints) {
    // An x of 4 mirrored about 10 becomes 16. As -1 means no axis, a mirror about -1 itself cannot
    // be asked for.
    if (axisX != -1) p.X = 2 * axisX - p.X;
    if (axisY != -1) p.Y = 2 * axisY - p.Y;
  }
}

std::vector<QPoint> TVO::DevicePoints(int xOffset, int yOffset, double zoom) const {
  const std::vector<TPointVO>& list = Transformed ? TransformedPoints : Points;
  std::vector<QPoint> out;
  out.reserve(list.size());
  // The offset is added after rounding, so moving the symbol never changes its shape.
  for (const TPointVO& p : list)
    out.emplace_back(xOffset + static_cast<int>(RoundHalfEven(static_cast<double>(zoom * p.X))),
                     yOffset + static_cast<int>(RoundHalfEven(static_cast<double>(zoom * p.Y))));
  return out;
}

void TVO::Paint(QPainter& canvas, int xOffset, int yOffset, double zoom, const QColor& color) const {
  const std::vector<QPoint> pts = DevicePoints(xOffset, yOffset, zoom);
  if (pts.empty()) return;
  canvas.save();
  canvas.setPen(QPen(color, 1, Qt::SolidLine));
  canvas.setBrush(Qt::NoBrush);
  // The line is not closed: a closed outline must repeat its first point at the end.
  canvas.drawPolyline(pts.data(), static_cast<int>(pts.size()));
  canvas.restore();
}
