// Vector polylines: directions, rotation, mirroring, nearest points and the drawn points.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <numbers>

#include "canvas/uVO.h"

namespace {
constexpr long double PiGeometry = std::numbers::pi_v<long double>;

// Angles grow anticlockwise as seen on the screen, where y runs downwards: (0, -5) lies above the
// centre and gives Pi / 2. Results run from 0 to below 2 Pi, and a point on the centre itself
// gives 0. The centre is (10, 20), so a result that ignored it would show.
TEST(VectorGeometry, AngleOfAPointSeenFromACentre) {
  struct Case {
    long double x, y, expected;
  };
  const Case cases[] = {{0, 0, 0},       {5, 0, 0},      {-5, 0, PiGeometry},   {0, 5, 3 * PiGeometry / 2}, {0, -5, PiGeometry / 2},
                        {5, -5, PiGeometry / 4}, {-5, -5, 3 * PiGeometry / 4}, {-5, 5, 5 * PiGeometry / 4}, {5, 5, 7 * PiGeometry / 4}};
  for (const Case& c : cases)
    EXPECT_NEAR(static_cast<double>(AngleBetweenPoints(TPointVO(10 + c.x, 20 + c.y), TPointVO(10, 20))),
                static_cast<double>(c.expected), 1e-12)
        << c.x << "," << c.y;
}

TEST(VectorGeometry, PolarOffsetRunsAnticlockwiseOnTheScreen) {
  // A quarter turn points up the screen, so y falls by the distance: 10 - 4 = 6.
  const TPointVO up = TPointVO(10, 10).PolarOffset(PiGeometry / 2, 4);
  EXPECT_NEAR(static_cast<double>(up.X), 10, 1e-12);
  EXPECT_NEAR(static_cast<double>(up.Y), 6, 1e-12);
}

// The tests pick corners by index: 0 is the top left and the rest follow clockwise on the screen,
// so 1 is (10, 0) and 3 is (0, 10).
TVO square() {
  TVO vo;
  vo.Transformed = true;
  for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {10, 10}, {0, 10}}) vo.AddPoint(TPointVO(x, y));
  return vo;
}

TEST(VectorGeometry, RotateTurnsAboutThePivotAndStartsFromTheOutline) {
  TVO vo = square();
  vo.Rotate(0, 0, PiGeometry / 2);  // (10, 0) turns to (0, -10): up on the screen
  EXPECT_NEAR(static_cast<double>(vo.TransformedPoints[1].X), 0, 1e-9);
  EXPECT_NEAR(static_cast<double>(vo.TransformedPoints[1].Y), -10, 1e-9);
  vo.Mirror(39, -1);
  vo.Rotate(5, 5, 0);  // a rotation replaces the earlier rotation and mirror
  for (std::size_t i = 0; i < vo.Points.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(vo.TransformedPoints[i].X), static_cast<double>(vo.Points[i].X), 1e-9);
    EXPECT_NEAR(static_cast<double>(vo.TransformedPoints[i].Y), static_cast<double>(vo.Points[i].Y), 1e-9);
  }
  TVO empty;
  empty.Rotate(1, 1, 1);
  EXPECT_TRUE(empty.TransformedPoints.empty());
}

TEST(VectorGeometry, MirrorReflectsOnlyTheGivenAxes) {
  TVO vo = square();
  // -1 leaves an axis alone, so with both at -1 nothing moves.
  vo.Mirror(-1, -1);
  EXPECT_EQ(static_cast<double>(vo.TransformedPoints[1].X), 10);
  // Reflection about x = 39 maps x to 2 x 39 - x, which takes 0 to 78.
  vo.Mirror(39, -1);
  EXPECT_EQ(static_cast<double>(vo.TransformedPoints[0].X), 78);
  EXPECT_EQ(static_cast<double>(vo.TransformedPoints[0].Y), 0);
  vo.Mirror(-1, 5);
  EXPECT_EQ(static_cast<double>(vo.TransformedPoints[3].Y), 0);  // 2 x 5 - 10
}

TEST(VectorGeometry, NearestPointAndInsertion) {
  TVO vo;
  EXPECT_EQ(vo.NearestPoint(TPointVO(1, 1)), -1);
  vo.AddPoint(TPointVO(0, 0), true);  // an empty polyline appends
  ASSERT_EQ(vo.Points.size(), 1u);
  vo.AddPoint(TPointVO(10, 0));
  // Of two equally near points the first wins; an insertion lands right after the nearest.
  EXPECT_EQ(vo.NearestPoint(TPointVO(5, 0)), 0);
  // (4, 1) is about 4.1 from (0, 0) and 6.1 from (10, 0), so it goes in after the first point. The
  // transformed points must receive it at the same index.
  vo.AddPoint(TPointVO(4, 1), true);
  ASSERT_EQ(vo.Points.size(), 3u);
  EXPECT_EQ(static_cast<double>(vo.Points[1].X), 4);
  EXPECT_EQ(vo.TransformedPoints.size(), vo.Points.size());
  EXPECT_EQ(static_cast<double>(vo.TransformedPoints[1].X), 4);
  // Points a million units away or more are never found.
  TVO far;
  far.AddPoint(TPointVO(2000000, 0));
  EXPECT_EQ(far.NearestPoint(TPointVO(0, 0)), -1);
}

TEST(VectorGeometry, DrawnPointsRoundHalvesToEvenAndFollowTransformed) {
  TVO vo = square();
  vo.Rotate(0, 0, PiGeometry);
  // With the half turn applied, (10, 0) would land left of the offset, at 98; without it, it lands
  // at 100 + 2 = 102.
  vo.Transformed = false;  // the outline is drawn whatever the rotation
  const auto pts = vo.DevicePoints(100, 200, 0.25);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_EQ(pts[1], QPoint(102, 200));  // 2.5 -> 2
  EXPECT_EQ(pts[2], QPoint(102, 202));

  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  TVO line;
  line.AddPoint(TPointVO(0, 10));
  line.AddPoint(TPointVO(30, 10));
  // Scaled by 0.5 and moved 2 to the right, the line runs along row 5 from x = 2 to x = 17. Row 6
  // staying white shows that it is one pixel thick.
  line.Paint(p, 2, 0, 0.5, Qt::red);
  p.end();
  EXPECT_EQ(image.pixelColor(10, 5), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(10, 6), QColor(Qt::white));
}

TEST(VectorGeometry, BitmapPixelFormat) {
  QImage image(4, 4, QImage::Format_ARGB32);
  // The image is converted in place, through the reference.
  SetBitmapPixelFormat(image, QImage::Format_RGB888);
  EXPECT_EQ(image.format(), QImage::Format_RGB888);
}

}  // namespace
