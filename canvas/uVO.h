#pragma once
// Zoomable vector symbols: a polyline in its own coordinates (y downwards) with a copy
// that is rotated about a pivot and mirrored, drawn at an offset and a zoom factor.

#include <QColor>
#include <QImage>

#include <memory>
#include <vector>

class QPainter;

// Angles run anticlockwise on the screen although y grows downwards.
class TPointVO {
 public:
  TPointVO() = default;
  TPointVO(long double x, long double y) : X(x), Y(y) {}
  long double X = 0;
  long double Y = 0;
  // The point at distance from this one in the direction angle (radians).
  TPointVO PolarOffset(long double angle, long double distance) const;
};

// Direction of point as seen from centre, in [0, 2*pi): right 0, above pi/2, left pi,
// below 3*pi/2; a point on the centre gives 0.
long double AngleBetweenPoints(const TPointVO& point, const TPointVO& centre);

// Converts the bitmap to the pixel format (24-bit RGB888 or 32-bit ARGB32).
void SetBitmapPixelFormat(QImage& bitmap, QImage::Format format);

class TVO {
 public:
  TVO() = default;
  virtual ~TVO() = default;

  std::vector<TPointVO> Points;
  std::vector<TPointVO> TransformedPoints;  // entry i derives from Points[i]
  TPointVO HalfSize;
  TPointVO Pivot;
  bool Transformed = false;

  // Appends the point, or with insertAtNearest inserts it right after the nearest one.
  void AddPoint(const TPointVO& point, bool insertAtNearest = false);
  // Index of the nearest outline point; -1 when empty or none lies within 1,000,000.
  int NearestPoint(const TPointVO& point) const;
  // Transformed points := outline points turned by angle (radians, anticlockwise) about
  // the pivot; replaces any earlier rotation or mirror.
  void Rotate(long double pivotX, long double pivotY, long double angle);
  // Reflects the transformed points about x = axisX and/or y = axisY; -1 leaves an axis.
  void Mirror(long double axisX, long double axisY);
  // The device points of the polyline drawn at the offset and zoom.
  std::vector<QPoint> DevicePoints(int xOffset, int yOffset, double zoom) const;
  // Draws the polyline (not filled) in colour.
  virtual void Paint(QPainter& canvas, int xOffset, int yOffset, double zoom, const QColor& color) const;
};
