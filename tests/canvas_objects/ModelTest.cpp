// Graphic-object model: pixels of model values, overlap and segment hit tests, circles, pins,
// connectors and lines.
#include "canvas/objects/uGO_Manager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A value becomes a pixel as value times zoom, rounded to the nearest whole number with halves
// going to the even one. In export mode the scale multiplies too and the origin is added by kind:
// 7 for kind 1, 5 for kind 2, nothing for kind 0. So 1 at zoom 1.5 and scale 2 is 3, and 8 as kind
// 2.
TEST(GO_View, ModelToPixelRoundsHalvesToEvenAndAddsTheExportOrigin) {
  struct Case {
    TExtended zoom;
    bool exportMode;
    TExtended scale;
    int kind;
    TExtended value;
    int pixel;
  } cases[] = {
      {1, false, 1, 0, 2.5, 2},    {1, false, 1, 0, 3.5, 4},       {0.5, false, 1, 1, 5, 2},
      {2, false, 3, 1, 10, 20},    // the export scale counts only in export mode
      {1, true, 2, 0, 10.25, 20},  {1, true, 2, 1, 10, 27},        {1, true, 2, 2, 10, 25},
      {1.5, true, 2, 2, 1, 8},     {1, false, 1, 0, 0.5, 0},
  };
  for (const Case& c : cases) {
    TGO_View view;
    view.Zoom = c.zoom;
    view.ExportMode = c.exportMode;
    view.ExportScale = c.scale;
    view.ExportOrigin = QPoint(7, 5);
    EXPECT_EQ(view.ModelToPixel(c.kind, c.value), c.pixel) << double(c.value) << " kind " << c.kind;
  }
}

// The comparison is strict, so rectangles that share an edge do not meet: the first case starts at
// x 10, where the fixed one ends. Negative sizes count as drawn backwards, so 20 with width -15
// spans 5 to 20 and overlaps.
TEST(GO_Geometry, RectanglesOverlapOnlyWhenTheyShareArea) {
  struct Case {
    TExtended x, y, w, h;
    bool overlaps;
  } cases[] = {
      {10, 0, 10, 10, false},    // touching on the right edge
      {0, 10, 10, 10, false},    // touching on the bottom edge
      {9.9, 9.9, 10, 10, true},  // a corner inside
      {2, 2, 1, 1, true},        // inside
      {20, 20, -15, -15, true},  // drawn from the bottom right
      {5, 5, 0, 0, true},        // a point strictly inside
      {10, 5, 0, 0, false},      // a point on the edge
  };
  for (const Case& c : cases)
    EXPECT_EQ(RectsOverlap(0, 0, 10, 10, c.x, c.y, c.w, c.h), c.overlaps) << double(c.x) << "," << double(c.y);
}

// The distance is taken along the lesser axis, not at a right angle to the segment. On the
// diagonal, (50, 54) is 4 off the line and accepted; (50, 55) is refused at 5, though its true
// distance is about 3.5. The ends have no margin: one pixel beyond the span is a miss, and a
// segment of one point is not hit even on that point.
TEST(GO_Geometry, PointNearSegmentAcceptsFourPixelsAndRefusesFive) {
  struct Case {
    QPoint point, a, b;
    bool near;
  } cases[] = {
      {{50, 4}, {0, 0}, {100, 0}, true},      {{50, 5}, {0, 0}, {100, 0}, false},
      {{50, -4}, {0, 0}, {100, 0}, true},     {{101, 0}, {0, 0}, {100, 0}, false},  // beyond the span
      {{-1, 0}, {0, 0}, {100, 0}, false},     {{4, 50}, {0, 0}, {0, 100}, true},    // y-major
      {{5, 50}, {0, 0}, {0, 100}, false},     {{0, 101}, {0, 0}, {0, 100}, false},
      {{50, 54}, {0, 0}, {100, 100}, true},   {{50, 55}, {0, 0}, {100, 100}, false},
      {{3, 3}, {3, 3}, {3, 3}, false},  // a segment of one point
  };
  for (const Case& c : cases)
    EXPECT_EQ(PointNearSegment(c.point, c.a, c.b), c.near)
        << c.point.x() << "," << c.point.y() << " to " << c.a.x() << "," << c.a.y() << "-" << c.b.x() << "," << c.b.y();
}

// Axis 1 means y = slope * x + intercept, for the flatter line: 10 / 20 = 0.5. Axis 2 swaps the
// roles, x = slope * y + intercept, for the steeper one: 10 / 40 = 0.25. Axis 0 says the points
// coincide and there is no line, so axis has to be looked at before the other two.
TEST(GO_Geometry, LineEquationPicksTheMainAxis) {
  TExtended slope = 9, intercept = 9;
  int axis = 9;
  LineEquation({0, 0}, {0, 0}, slope, axis, intercept);
  EXPECT_EQ(axis, 0);
  LineEquation({0, 10}, {20, 20}, slope, axis, intercept);
  EXPECT_EQ(axis, 1);
  EXPECT_DOUBLE_EQ(double(slope), 0.5);
  EXPECT_DOUBLE_EQ(double(intercept), 10);
  LineEquation({10, 0}, {20, 40}, slope, axis, intercept);
  EXPECT_EQ(axis, 2);
  EXPECT_DOUBLE_EQ(double(slope), 0.25);
  EXPECT_DOUBLE_EQ(double(intercept), 10);
}

TEST(GO_Line, IsLongAboveFiftyUnits) {
  TGO_Manager manager;
  for (auto [end, isLong] : {std::pair<TExtended, bool>{50, false}, {50.01L, true}, {10, false}}) {
    auto* line = new TGO_Line(&manager);
    line->X = 0;
    line->Y = 20;
    // Width and Height of a line hold its end point, not a size. With Y and Height both 20 the
    // line is level and its length equals its end x; read as a size, 50 would give a length of
    // about 53.9.
    line->Width = end;
    line->Height = 20;
    line->Changed();
    EXPECT_EQ(line->IsLong, isLong) << double(end);
    EXPECT_DOUBLE_EQ(double(line->Length), double(end));
  }
}

TEST(GO_Line, HitTestUsesTheSegmentNotItsBox) {
  TGO_Manager manager;
  TGO_Line line(&manager);
  line.X = 0, line.Y = 0, line.Width = 100, line.Height = 100;
  line.Changed();
  TGO_View view;
  // HitTest works in pixels, so Layout has to place the line for a view first. At (50, 53) the
  // point is 3 off the diagonal, at (50, 90) it is 40 off.
  line.Layout(view);
  EXPECT_TRUE(line.HitTest(50, 53));
  EXPECT_FALSE(line.HitTest(50, 90));  // inside the bounding box, far from the segment
}

TEST(GO_Circle, ZeroSizeCircleSitsAtItsPlace) {
  TGO_Manager manager;
  TGO_Circle circle(&manager);
  circle.X = 30, circle.Y = 40, circle.Width = 0, circle.Height = 0;
  circle.ArcStyle = 1;
  circle.Changed();
  EXPECT_EQ(double(circle.Corner1.X), 30);
  EXPECT_EQ(double(circle.Corner2.X), 30);
  EXPECT_EQ(double(circle.Corner2.Y), 40);
  TAvPoint point;
  circle.GetAttachPoint(1, point);
  EXPECT_EQ(double(point.X), 30);
  EXPECT_EQ(double(point.Y), 40.5);  // upward: its top moved by the line width
  circle.Downward = true;
  circle.GetAttachPoint(1, point);
  EXPECT_EQ(double(point.Y), 39.5);
}

// Styles 1 and 2 join the middles of the left and right edges, in opposite directions. Styles 3 to
// 6 run between neighbouring edges, and at least one end passes the middle by one unit: 5.125 + 1
// = 6.125, or 5.125 - 1 = 4.125 in style 6.
TEST(GO_Circle, ArcPointsByStyle) {
  struct Case {
    int style;
    TExtended sx, sy, ex, ey;
  } cases[] = {
      // corners (0, 0) and (10.25, 10.25), middle 5.125
      {1, 10.25, 5.125, 0, 5.125},  {2, 0, 5.125, 10.25, 5.125}, {3, 6.125, 0, 0, 6.125},
      {4, 10.25, 6.125, 5.125, 0},  {5, 0, 5.125, 6.125, 10.25}, {6, 5.125, 10.25, 10.25, 4.125},
  };
  TGO_Manager manager;
  for (const Case& c : cases) {
    TGO_Circle circle(&manager);
    circle.ArcStyle = static_cast<std::uint8_t>(c.style);
    circle.Changed();
    EXPECT_DOUBLE_EQ(double(circle.ArcStart.X), double(c.sx)) << c.style;
    EXPECT_DOUBLE_EQ(double(circle.ArcStart.Y), double(c.sy)) << c.style;
    EXPECT_DOUBLE_EQ(double(circle.ArcEnd.X), double(c.ex)) << c.style;
    EXPECT_DOUBLE_EQ(double(circle.ArcEnd.Y), double(c.ey)) << c.style;
  }
}

// The requested number of pins counts for kind 4, where -1 gives twelve and 8 gives eight, while
// kind 17 ignores its 5. The owner is the number put behind the letters, A7 for 7, and -1 leaves
// them bare; CN and 18 take no number.
struct ConnectorCase {
  int kind;
  int requested;
  int owner;
  QStringList captions;
};

TEST(GO_Connector, KindsGetTheirPinsAndCaptions) {
  const ConnectorCase cases[] = {
      {0, 0, -1, {}},
      {1, 0, -1, {"1", "2", "3", "4"}},
      {2, 0, -1, {"1", "2"}},
      {3, 0, 7, {"A7", "B7", "C7", "D7"}},
      {3, 0, -1, {"A", "B", "C", "D"}},
      {4, -1, -1, {"C1", "D1", "C2", "D2", "C3", "D3", "C4", "D4", "C5", "D5", "C6", "D6"}},
      {4, 8, -1, {"C1", "D1", "C2", "D2", "C3", "D3", "C4", "D4"}},
      {5, 0, 2, {"A2", "B2", "C2", "D2"}},
      {6, 0, -1, {"1", "2", "A", "B"}},
      {7, 0, 3, {"A3", "B3", "C3", "D3", "CN", "18"}},
      {8, 0, 2, {"C2", "D2", "CN", "18"}},
      {9, 0, -1, {"A", "B", "C", "D", "CN", "18"}},
      {10, 0, -1, {"1", "2", "3", "4"}},
      {11, 0, -1, {""}},
      {12, 0, -1, {"", "", ""}},
      {13, 0, -1, {""}},
      {14, 0, -1, {"", "", ""}},
      {15, 0, -1, {""}},
      {16, 0, -1, {""}},
      {17, 5, -1, {}},
  };
  TGO_Manager manager;
  for (const ConnectorCase& c : cases) {
    TGO_Connector* connector = manager.AddConnector(c.kind, false, 0, 0, 120, 25, false, c.requested, c.owner);
    QStringList captions;
    for (int i = 0; i < connector->Children.size(); ++i) captions << connector->Pin(i)->Caption;
    EXPECT_EQ(captions, c.captions) << "kind " << c.kind;
    EXPECT_EQ(connector->PinCount, c.captions.size()) << "kind " << c.kind;
    for (int i = 0; i < captions.size(); ++i)
      EXPECT_EQ(connector->Pin(i)->OpenLeft, captions[i] == "18") << "kind " << c.kind << " pin " << i;
  }
}

// Four pins in a width of 80 make 20 each. Plain pins stand 19 apart, so neighbours share one
// unit. Paired pins are 16 wide and 15 apart within a pair; the second pair starts at 42, leaving
// 7 after the first, which ends at 19 + 16 = 35.
TEST(GO_Connector, PairedKindsHaveNarrowerPinsInPairs) {
  TGO_Manager manager;
  TGO_Connector* paired = manager.AddConnector(3, true, 0, 0, 80, 25, false, 0, -1);
  TGO_Connector* plain = manager.AddConnector(1, true, 0, 0, 80, 25, false, 0, -1);
  const TExtended pairedX[] = {4, 19, 42, 57};
  const TExtended plainX[] = {0, 19, 38, 57};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(double(paired->Pin(i)->X), double(pairedX[i])) << i;
    EXPECT_DOUBLE_EQ(double(paired->Pin(i)->Width), 16);
    EXPECT_DOUBLE_EQ(double(plain->Pin(i)->X), double(plainX[i])) << i;
    EXPECT_DOUBLE_EQ(double(plain->Pin(i)->Width), 20);
  }
}

TEST(GO_Connector, CablesOnOnePinAttachOneUnitApart) {
  TGO_Manager manager;
  TGO_Connector* a = manager.AddConnector(1, true, 0, 0, 64, 25, false, 0, -1);
  TGO_Connector* b = manager.AddConnector(6, false, 0, 200, 64, 25, false, 0, -1);
  TGO_Cable* first = manager.AddCable(a, 2, b, 2, Qt::black, true);
  TAvPoints alone;
  a->CollectAttachPoints(first->Number, 2, alone);
  ASSERT_EQ(alone.size(), 1);
  // The middle of the contact's lower edge: pin 0 is 16 wide, its contact 6.25 high.
  EXPECT_DOUBLE_EQ(double(alone[0].X), 8);
  EXPECT_DOUBLE_EQ(double(alone[0].Y), 22.5);

  TGO_Cable* second = manager.AddCable(a, 2, b, 2, Qt::black, true);
  TAvPoints p1, p2;
  a->CollectAttachPoints(first->Number, 2, p1);
  a->CollectAttachPoints(second->Number, 2, p2);
  EXPECT_DOUBLE_EQ(double(p2[0].X - p1[0].X), 1);
  EXPECT_DOUBLE_EQ(double(p2[0].Y), double(p1[0].Y));
}

TEST(GO_Connector, CollectsAttachPointsOfTheSetPinsInOrder) {
  TGO_Manager manager;
  TGO_Connector* c = manager.AddConnector(1, true, 0, 0, 64, 25, false, 0, -1);
  TAvPoints points;
  // Pins are 16 wide and overlap by one, so they start at 0, 15, 30 and 45; half a width further
  // lie 8, 38 and 53. Cable 1 need not be attached for its points to be asked for.
  c->CollectAttachPoints(1, 2 | 8 | 16, points);  // pins 0, 2 and 3
  ASSERT_EQ(points.size(), 3);
  EXPECT_DOUBLE_EQ(double(points[0].X), 8);
  EXPECT_DOUBLE_EQ(double(points[1].X), 38);
  EXPECT_DOUBLE_EQ(double(points[2].X), 53);
  points.clear();
  c->CollectAttachPoints(1, 1 | 64, points);  // bit 0 stands for no pin; pin 5 does not exist
  EXPECT_TRUE(points.isEmpty());
}

// Unlike RectsOverlap, which counts a point strictly inside, IntersectsRect refuses an object
// without area even in the middle of the band. Layout comes first because the band is compared
// with pixels.
TEST(GO_Object, ZeroSizeObjectNeverMeetsABandByItself) {
  TGO_Manager manager;
  TGO_Connector* point = manager.AddConnector(0, false, 50, 50, 0, 0, true, 0, -1);
  TGO_View view;
  point->Layout(view);
  EXPECT_FALSE(point->IntersectsRect({0, 0}, {100, 100}));
  TGO_Connector* box = manager.AddConnector(0, false, 50, 50, 10, 10, true, 0, -1);
  box->Layout(view);
  EXPECT_TRUE(box->IntersectsRect({0, 0}, {100, 100}));
  EXPECT_FALSE(box->IntersectsRect({0, 0}, {50, 50}));  // touching corner
}

// SetSelected goes down through pins to their contacts but reports just for a top-level object
// whose state changes: the second call on top changes nothing, and inner was added with the
// top-level flag off. Silent keeps the report back.
TEST(GO_Object, SelectionReachesChildrenAndOnlyTopLevelObjectsReport) {
  TGO_Manager manager;
  QList<std::pair<int, bool>> reports;
  manager.OnSelect = [&](int id, bool selected) { reports.append({id, selected}); };
  TGO_Connector* top = manager.AddConnector(1, true, 0, 0, 64, 25, true, 0, -1);
  top->Identifier = 5;
  TGO_Connector* inner = manager.AddConnector(1, true, 0, 0, 64, 25, false, 0, -1);
  top->SetSelected(true);
  top->SetSelected(true);
  inner->SetSelected(true);
  EXPECT_TRUE(top->Pin(3)->Selected);
  EXPECT_TRUE(top->Pin(3)->Contact->Selected);
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0], std::make_pair(5, true));
  top->Silent = true;
  top->SetSelected(false);
  EXPECT_EQ(reports.size(), 1);
}

}  // namespace
