/*
 * Checks the polygon helpers, from reading the text form to deciding whether a point lies inside.
 * ParsePolygon turns decimal text into whole points a hundred times larger and closes the outline;
 * PointInPolygon is then fed with those outlines, so its test points are in hundredths as well.
 */
#include "Comp/AA_Fonctions.h"

#include <gtest/gtest.h>

namespace {

// The first point is repeated at the end even when the text already closes the outline. A pair
// with one number missing empties the whole polygon. -1.255 becomes -125.5 and is cut to -125.
TEST(Polygons, ParsePolygon) {
  struct Case {
    const char* text;
    TArrayOfPoint expected;
  } cases[] = {
      {"(1.5,2|3,4|5,6)", {{150, 200}, {300, 400}, {500, 600}, {150, 200}}},
      {"(1,2|3)", {}},
      {"", {}},
      {"()", {}},
      {"(0,0|10,0|10,10|0,0)", {{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}, {0, 0}}},
      {"(-1.255,2.999|x,4)", {{-125, 299}, {0, 400}, {-125, 299}}},  // truncated toward zero; no number is 0
      {"1,2|3,4", {{100, 200}, {300, 400}, {100, 200}}},
      {"((1,,2)||(3,4))", {{100, 200}, {300, 400}, {100, 200}}},  // empty items are skipped
  };
  for (const Case& c : cases) {
    // Holds a point beforehand, so text without a polygon must clear it.
    TArrayOfPoint polygon = {{9, 9}};
    ParsePolygon(c.text, polygon);
    EXPECT_EQ(polygon, c.expected) << c.text;
  }
}

// The position is 0 beside the line, 1 before the first end, 2 on the segment with its ends, and 3
// beyond the second end.
TEST(Polygons, PointSegmentPositionAndCrossSign) {
  struct Case {
    QPoint p1, p2, p;
    int expected;
  } cases[] = {
      {{0, 0}, {10, 0}, {5, 0}, 2},    // on the segment
      {{0, 0}, {10, 0}, {15, 0}, 3},   // beyond the second end
      {{0, 0}, {10, 0}, {-5, 0}, 1},   // beyond the first end
      {{0, 0}, {10, 0}, {5, 3}, 0},    // beside it
      {{0, 0}, {10, 10}, {5, 5}, 2},   // diagonal
      {{0, 0}, {0, 10}, {0, 10}, 2},   // an end point
      {{0, 0}, {10, 10}, {20, 20}, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(PointSegmentPosition(c.p1, c.p2, c.p), c.expected) << c.p.x() << "," << c.p.y();
  // The product 10*5 - 0*5 = 50 is positive, hence 1. A point on the line gives -1, not 0, so
  // callers cannot tell it from the negative side.
  EXPECT_EQ(CrossSign({0, 0}, {10, 0}, {5, 5}), 1);
  EXPECT_EQ(CrossSign({0, 0}, {10, 0}, {5, -5}), -1);
  EXPECT_EQ(CrossSign({0, 0}, {10, 0}, {20, 0}), -1);  // collinear
  EXPECT_TRUE(SegmentsCross({0, 5}, {20, 5}, {10, 0}, {10, 10}));
  EXPECT_FALSE(SegmentsCross({0, 5}, {20, 5}, {10, 6}, {10, 10}));
}

// Points on an edge or a vertex count as inside. In the concave shape the notch's right side runs
// from (200,100) to (400,400) and is at about x = 367 for y = 350, so 380 is inside and 300 is
// not.
TEST(Polygons, PointInPolygon) {
  TArrayOfPoint square;
  ParsePolygon("(0,0|1,0|1,1|0,1)", square);  // 0..100 after scaling
  TArrayOfPoint concave;
  ParsePolygon("(0,0|4,0|4,4|2,1|0,4)", concave);  // a notch from the top down to (200,100)
  struct Case {
    const TArrayOfPoint* polygon;
    QPoint p;
    bool inside;
  } cases[] = {
      {&square, {50, 50}, true},    {&square, {0, 0}, true},      // a vertex
      {&square, {100, 100}, true},  {&square, {50, 0}, true},     // an edge
      {&square, {100, 30}, true},   {&square, {0, 70}, true},     // the closing edge
      {&square, {101, 50}, false},  {&square, {-1, 50}, false},   {&square, {50, 150}, false},
      {&concave, {100, 100}, true}, {&concave, {200, 300}, false},  // inside the notch
      {&concave, {200, 50}, true},  {&concave, {380, 350}, true},  {&concave, {300, 350}, false},   {&concave, {350, 100}, true},
      {&concave, {200, 100}, true},                                  // the notch's vertex
  };
  for (const Case& c : cases) EXPECT_EQ(PointInPolygon(*c.polygon, c.p), c.inside) << c.p.x() << "," << c.p.y();
  EXPECT_FALSE(PointInPolygon({}, {0, 0}));
}

TEST(Polygons, BoundsAreHalfOpen) {
  // The second argument is the last index, not a count. With 2 the box spans (0,5) to (30,40), and
  // both of these corners count as inside. With 1 it shrinks to x 10 to 30 and y 5 to 20, which
  // leaves (5,40) out.
  const QList<QPoint> points = {{10, 20}, {30, 5}, {0, 40}};
  QRect bounds;
  EXPECT_TRUE(PointInPolygonBounds(points, 2, {0, 5}, bounds));
  EXPECT_EQ(bounds, QRect(QPoint(0, 5), QPoint(30, 40)));
  EXPECT_TRUE(PointInPolygonBounds(points, 2, {30, 40}, bounds));
  EXPECT_FALSE(PointInPolygonBounds(points, 2, {31, 40}, bounds));
  EXPECT_FALSE(PointInPolygonBounds(points, 2, {-1, 10}, bounds));
  // Only the points up to the last index count.
  EXPECT_FALSE(PointInPolygonBounds(points, 1, {5, 40}, bounds));
}

}  // namespace
