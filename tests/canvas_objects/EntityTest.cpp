// Unit symbols with their connectors and attached symbols, and the routes of cables.
#include "canvas/objects/uGO_Manager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds unit symbols, connectors and cables in a fresh TGO_Manager and compares their places,
// sizes, captions and routes with worked numbers. The unit tests go through addUnit, which leaves
// the size to the defaults, 130 x 120, so the expected coordinates rest on that size. The route
// tests skip units and put bare connectors into the manager with AddConnector, then join them with
// AddCable. Tests that move a unit assign X and Y first and then call Changed(), after which
// symbols and cables are expected at their new places.
TGO_Entity* addUnit(TGO_Manager& manager, int kind, TExtended x, TExtended y, int pinCount = 0, int owner = -1) {
  TGO_EntityOptions options;
  options.Kind = static_cast<std::uint8_t>(kind);
  options.X = x;
  options.Y = y;
  options.PinCount = pinCount;
  options.OwnerNumber = owner;
  return manager.AddEntity(options);
}

// One row per unit kind, checked against Connector1 alone. pinCount is what the caller asks for
// and pins what the connector ends up with: kind 6 given -1 gets 12, while kind 1 given 0 gets 4.
struct EntityCase {
  int kind;
  int pinCount;
  int connectorKind;  // -1: none
  int pins;
  bool downward;
  // Narrow connectors are centred on the unit: width 64 gives x = 100 + (130 - 64) / 2 = 133.
  // Kinds 6 and 7 start at the left edge, 100. Downward ones sit 3 above the bottom edge, 50 + 120
  // - 25 - 3 = 142, upward ones with a height 3 below the top, 53. Those of zero size lie at the
  // middle, 165, and 2 above the top, 48.
  TExtended width, height, x, y;  // connector of a unit at (100, 50), 130 x 120
  QString firstCaption;
};

TEST(GO_Entity, KindsGetTheirConnectorSizedAndPlaced) {
  const EntityCase cases[] = {
      {1, 0, 1, 4, true, 64, 25, 133, 142, "1"},     {2, 0, 2, 2, true, 30, 25, 150, 142, "1"},
      {3, 0, 3, 4, true, 80, 25, 125, 142, "A"},     {4, 0, -1, 0, false, 0, 0, 0, 0, ""},
      {5, 0, -1, 0, false, 0, 0, 0, 0, ""},          {6, 8, 4, 8, true, 200, 25, 100, 142, "C1"},
      {6, -1, 4, 12, true, 300, 25, 100, 142, "C1"}, {7, 0, 5, 4, true, 80, 25, 100, 142, "A"},
      {8, 0, 6, 4, false, 64, 25, 133, 53, "1"},     {9, 0, 7, 6, false, 120, 25, 105, 53, "A"},
      {10, 0, -1, 0, false, 0, 0, 0, 0, ""},         {11, 0, -1, 0, false, 0, 0, 0, 0, ""},
      {12, 0, 8, 4, false, 80, 25, 125, 53, "C5"},   {13, 0, 9, 6, false, 120, 25, 105, 53, "A5"},
      {14, 0, 10, 4, true, 64, 25, 133, 142, "1"},   {15, 0, 11, 1, false, 0, 0, 165, 48, ""},
      {16, 0, 13, 1, false, 0, 0, 165, 48, ""},      {17, 0, 15, 1, false, 0, 0, 165, 48, ""},
      {18, 0, 16, 1, false, 0, 0, 165, 48, ""},      {19, 0, -1, 0, false, 0, 0, 0, 0, ""},
  };
  for (const EntityCase& c : cases) {
    TGO_Manager manager;
    // Owner number 5 shows only in the captions of kinds 12 and 13, "C5" and "A5"; the other kinds
    // must ignore it.
    TGO_Entity* unit = addUnit(manager, c.kind, 100, 50, c.pinCount, 5);
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    // A kind without a connector must have no children at all, so the remaining columns of its row
    // are unused and the loop moves on.
    if (c.connectorKind < 0) {
      EXPECT_EQ(unit->Connector1, nullptr);
      EXPECT_TRUE(unit->Children.isEmpty());
      continue;
    }
    TGO_Connector* connector = unit->Connector1;
    // Fatal, because the lines below read through the pointer; a failure here also ends the test
    // for the kinds still to come.
    ASSERT_NE(connector, nullptr);
    EXPECT_EQ(connector->Parent, unit);
    EXPECT_FALSE(connector->TopLevel);
    EXPECT_EQ(connector->Kind, c.connectorKind);
    EXPECT_EQ(connector->PinCount, c.pins);
    EXPECT_EQ(connector->Downward, c.downward);
    // EXPECT_DOUBLE_EQ compares doubles, so TExtended values are converted on both sides.
    EXPECT_DOUBLE_EQ(double(connector->Width), double(c.width));
    EXPECT_DOUBLE_EQ(double(connector->Height), double(c.height));
    EXPECT_DOUBLE_EQ(double(connector->X), double(c.x));
    EXPECT_DOUBLE_EQ(double(connector->Y), double(c.y));
    EXPECT_EQ(connector->Pin(0)->Caption, c.firstCaption);
  }
}

TEST(GO_Entity, KindSixWithEightPinsHasC1ToD4AtItsLeftEdge) {
  TGO_Manager manager;
  TGO_Entity* unit = addUnit(manager, 6, 0, 0, 8);
  QStringList captions;
  // Children of this connector must all be TGO_Square: the static_cast checks nothing at run time.
  // Their order is the pin order, so the list also proves that C and D alternate.
  for (TGO* pin : unit->Connector1->Children) captions << static_cast<TGO_Square*>(pin)->Caption;
  EXPECT_EQ(captions, QStringList({"C1", "D1", "C2", "D2", "C3", "D3", "C4", "D4"}));
  // Eight pins at 25 each; twelve pins make the 300 in the table above.
  EXPECT_DOUBLE_EQ(double(unit->Connector1->Width), 200);
  EXPECT_DOUBLE_EQ(double(unit->Connector1->X), 0);
}

TEST(GO_Entity, CommentHeightGrowsWithItsLines) {
  // Up to two lines the height stays 40. From three lines on it is (40 / 3.1 + 1) times the line
  // count, about 13.903 a line: 41.71 for three and 55.61 for four.
  struct Case {
    QString text;
    TExtended height;
  } cases[] = {
      {"", 40},
      {"one line", 40},
      {"a\r\nb", 40},
      {"a\r\nb\r\nc", (40 / 3.1L + 1) * 3},
      {"a\r\nb\r\nc\r\nd", (40 / 3.1L + 1) * 4},
      {"a\nb\nc\nd", 40},  // only CR LF pairs break lines
  };
  TGO_Manager manager;
  TGO_Entity* unit = addUnit(manager, 8, 100, 50);
  for (const Case& c : cases) {
    EXPECT_NEAR(double(TGO_Entity::CommentHeight(c.text)), double(c.height), 1e-9) << c.text.toStdString();
  }
  // Given the place 0, 0, the box lands under the unit, at its left edge and 2 below its bottom,
  // and takes the unit's width. The next test passes 400, 20 and the box is found at x 400.
  TGO_Entity* box = unit->AddComment(false, "a\r\nb\r\nc\r\nd", 0, 0, true);
  EXPECT_NEAR(double(box->Height), 55.6129, 1e-4);
  EXPECT_DOUBLE_EQ(double(box->Width), 130);
  EXPECT_DOUBLE_EQ(double(box->X), 100);
  EXPECT_DOUBLE_EQ(double(box->Y), 50 + 120 + 2);
  EXPECT_TRUE(box->TopLevel);
  EXPECT_EQ(box->Kind, 19);
  EXPECT_EQ(unit->CommentBox, box);
}

TEST(GO_Entity, AttachedSymbolsFollowTheUnit) {
  TGO_Manager manager;
  // The three kinds share one manager, so units of earlier rounds are still there and must not
  // disturb the later ones.
  for (int kind : {1, 8, 13}) {
    TGO_Entity* unit = addUnit(manager, kind, 100, 50);
    unit->AddRemoteSensorSymbol(-1, "sensor");
    unit->AddKitSymbol(-1, "kit");
    TGO_Entity* box = unit->AddComment(false, "note", 400, 20, true);
    unit->X = 300;
    unit->Y = 200;
    // The symbols are checked after this call, which comes once both coordinates are set.
    unit->Changed();
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    // Offsets from the moved unit at (300, 200): Connector2 is 2 left of it and 3 below its top,
    // Connector3 at 200 + 80 + 2 = 282, the kit symbol at the bottom edge, 200 + 120 = 320.
    EXPECT_DOUBLE_EQ(double(unit->Connector2->X), 298);
    EXPECT_DOUBLE_EQ(double(unit->Connector2->Y), 203);
    EXPECT_DOUBLE_EQ(double(unit->Connector3->Y), 200 + 120 / 1.5 + 2);
    EXPECT_DOUBLE_EQ(double(unit->SensorSymbol->X), 300);  // no picture: half size 0
    EXPECT_DOUBLE_EQ(double(unit->SensorSymbol->Y), 230);
    EXPECT_DOUBLE_EQ(double(unit->KitSymbol->Y), 320);
    EXPECT_DOUBLE_EQ(double(box->X), 400);  // a comment keeps its own place
  }
}

TEST(GO_Entity, ControllerCableUsesThePinsOfTheUnitKind) {
  struct Case {
    int kind;
    // A set of pins is a bit mask: 24 = 8 + 16 holds bits 3 and 4, 96 = 32 + 64 holds bits 5 and
    // 6.
    TGO_PinSet pins;
  } cases[] = {{8, 24}, {9, 96}, {12, 24}, {13, 24}};
  for (const Case& c : cases) {
    TGO_Manager manager;
    TGO_Entity* unit = addUnit(manager, c.kind, 100, 50);
    TGO_Entity* controller = unit->AddControllerSymbol(-1, "RC", "Wired", true);
    // Adding the controller symbol must create the cable by itself; the size is fatal because
    // Cables[0] is read next.
    ASSERT_EQ(manager.Cables.size(), 1) << c.kind;
    const TGO_Cable* cable = manager.Cables[0];
    EXPECT_EQ(cable->Connector1, unit->Connector1);
    EXPECT_EQ(cable->PinSet1, c.pins) << c.kind;
    EXPECT_EQ(cable->Connector2, controller->Connector1);
    EXPECT_EQ(cable->PinSet2, 2);
    EXPECT_EQ(cable->Color, QColor(0x80, 0x80, 0x80));
    // The controller stands 2 right of the unit, 100 + 130 + 2, and 40 below its top.
    EXPECT_DOUBLE_EQ(double(controller->X), 232);
    EXPECT_DOUBLE_EQ(double(controller->Y), 90);
    EXPECT_FALSE(controller->TopLevel);
  }
  TGO_Manager manager;
  TGO_Entity* split = addUnit(manager, 10, 0, 0);
  split->AddControllerSymbol(-1, "RC", "", true);  // no connector: no cable
  EXPECT_TRUE(manager.Cables.isEmpty());
}

TEST(GO_Entity, SetKindRebuildsTheChildren) {
  TGO_Manager manager;
  TGO_Entity* unit = addUnit(manager, 8, 0, 0);
  unit->AddControllerSymbol(-1, "RC", "", true);
  // Counted with the controller symbol and its cable in place, so the rebuilt unit must leave
  // fewer objects behind.
  const qsizetype before = manager.Objects.size();
  unit->SetKind(1);
  EXPECT_EQ(unit->ControllerSymbol, nullptr);
  EXPECT_TRUE(manager.Cables.isEmpty());  // the old connector took its cable along
  EXPECT_EQ(unit->Connector1->Kind, 1);
  EXPECT_LT(manager.Objects.size(), before);
}

TEST(GO_Stopper, OutlineIsAQuarterTurnAboutItsPivot) {
  TGO_Manager manager;
  TGO_EntityOptions options;
  options.EntityClass = TGO_EntityOptions::Stopper;
  options.Kind = 4;
  TGO_Entity* entity = manager.AddEntity(options);
  // AddEntity returns the base type; the cast proves that EntityClass, not Kind, selected the
  // derived class.
  auto* stopper = dynamic_cast<TGO_Stopper*>(entity);
  ASSERT_NE(stopper, nullptr);
  ASSERT_EQ(stopper->OutlinePoints.size(), 42);
  // (33, 36) is 6 left of and 3 above the pivot (39, 39); turned anticlockwise it lies 6 below
  // and 3 left.
  EXPECT_DOUBLE_EQ(double(stopper->OutlinePoints[0].X), 36);
  // With y growing downward the turn takes an offset (dx, dy) from the pivot to (dy, -dx): (-6,
  // -3) becomes (-3, 6), hence (36, 45). Likewise (0, -9) becomes (-9, 0), hence (30, 39).
  EXPECT_DOUBLE_EQ(double(stopper->OutlinePoints[0].Y), 45);
  EXPECT_DOUBLE_EQ(double(stopper->OutlinePoints[2].X), 30);  // (39, 30): right of the pivot
  EXPECT_DOUBLE_EQ(double(stopper->OutlinePoints[2].Y), 39);
}

// ---------------------------------------------------------------------------------------------
// Cables

struct End {
  // A connector kind, as in the connectorKind column above, not a unit kind: it goes straight to
  // AddConnector.
  int kind;
  TExtended x, y, width;
  bool downward;
  // Bit mask of the pins the cable uses, a higher bit lying further right: in the last route, on
  // connectors 16 wide, set 4 leaves at 11 and set 2 arrives 4 from the left edge, at 20.
  TGO_PinSet pins;
};

struct RouteCase {
  const char* name;
  End from, to;
  // For kinds 1 and 6 the ends lie 5 outside the connector: 0 + 25 + 5 = 30 downward, 100 - 5 = 95
  // upward. Side legs keep 10 more away, such as 75 - 10 = 65. The six-point route between
  // separate connectors crosses midway in the gap, (64 + 200) / 2 = 132; the overlapping pair is
  // passed at 10 + 64 + 10 = 84.
  TAvPoints route;
  bool roundCorners;
};

TEST(GO_Cable, RoutesByTheDirectionsOfItsEnds) {
  const RouteCase cases[] = {
      {"two upward side by side: the leg above the higher exit",
       {6, 0, 100, 64, false, 6},
       {6, 200, 80, 64, false, 6},
       {{15.5, 95}, {15.5, 65}, {215.5, 65}, {215.5, 75}},
       true},
      {"two downward side by side: the leg below the lower exit",
       {1, 0, 0, 64, true, 6},
       {1, 200, 20, 64, true, 6},
       {{15.5, 30}, {15.5, 60}, {215.5, 60}, {215.5, 50}},
       true},
      {"downward above upward: four points, the leg half-way",
       {1, 0, 0, 64, true, 6},
       {6, 200, 200, 64, false, 6},
       {{15.5, 30}, {15.5, 112.5}, {215.5, 112.5}, {215.5, 195}},
       true},
      {"downward below upward: six points around both",
       {1, 0, 300, 64, true, 6},
       {6, 200, 0, 64, false, 6},
       {{15.5, 330}, {15.5, 340}, {132, 340}, {132, -15}, {215.5, -15}, {215.5, -5}},
       true},
      {"two upward overlapping: a detour right of the lower one",
       {6, 0, 100, 64, false, 6},
       {6, 10, 0, 64, false, 6},
       {{15.5, 95}, {15.5, 85}, {84, 85}, {84, -15}, {25.5, -15}, {25.5, -5}},
       true},
      {"six points with a short middle leg: square corners",
       {1, 0, 0, 64, true, 6},
       {6, 200, 50, 64, false, 6},
       {{15.5, 30}, {15.5, 40}, {132, 40}, {132, 35}, {215.5, 35}, {215.5, 45}},
       false},
      {"four points with a short middle leg: square corners",
       {2, 0, 0, 16, true, 4},
       {2, 16, 200, 16, false, 2},
       {{11, 22.5}, {11, 112.5}, {20, 112.5}, {20, 202.5}},
       false},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TGO_Manager manager;
    TGO_Connector* a = manager.AddConnector(c.from.kind, c.from.downward, c.from.x, c.from.y, c.from.width, 25, false, 0, -1);
    TGO_Connector* b = manager.AddConnector(c.to.kind, c.to.downward, c.to.x, c.to.y, c.to.width, 25, false, 0, -1);
    TGO_Cable* cable = manager.AddCable(a, c.from.pins, b, c.to.pins, Qt::red, true);
    // Fatal, since the loop indexes both lists by the expected size.
    ASSERT_EQ(cable->Route.size(), c.route.size());
    for (int i = 0; i < c.route.size(); ++i) {
      EXPECT_NEAR(double(cable->Route[i].X), double(c.route[i].X), 1e-9) << "point " << i;
      EXPECT_NEAR(double(cable->Route[i].Y), double(c.route[i].Y), 1e-9) << "point " << i;
    }
    QList<TGO_Line*> lines;
    int cornerJoints = 0;
    for (TGO* child : cable->Children) {
      if (auto* line = dynamic_cast<TGO_Line*>(child)) lines.append(line);
      // Only circles with ArcStyle 3 or more count as corner joints; other circles among the
      // children are passed over.
      if (auto* circle = dynamic_cast<TGO_Circle*>(child); circle && circle->ArcStyle >= 3) ++cornerJoints;
      EXPECT_EQ(child->Color, QColor(Qt::red));
    }
    ASSERT_EQ(lines.size(), c.route.size() - 1);
    // The inner points are the corners: two for a route of four points, four for one of six. The
    // square cases have a middle leg of 5 or 9, less than the 10 that a cut of 5 at both ends
    // would take.
    EXPECT_EQ(cornerJoints, c.roundCorners ? c.route.size() - 2 : 0);
    // Rounded corners shorten the segments by 5 units at every corner.
    const TExtended cut = c.roundCorners ? 5 : 0;
    EXPECT_NEAR(double(lines[0]->Start.Y), double(c.route[0].Y), 1e-9);
    const TAvPoint& p1 = c.route[1];
    const TAvPoint& p0 = c.route[0];
    // The first segment is vertical, so only Y is cut, back towards the start. Going up from 95 to
    // 65 it ends at 65 + 5 = 70; going down from 30 to 60 it ends at 55.
    const TExtended expectedEndY = p1.Y - cut * (p1.Y > p0.Y ? 1 : -1);
    EXPECT_NEAR(double(lines[0]->End.Y), double(expectedEndY), 1e-9);
    EXPECT_NEAR(double(lines.last()->End.X), double(c.route.last().X), 1e-9);
    EXPECT_NEAR(double(lines.last()->End.Y), double(c.route.last().Y), 1e-9);
  }
}

TEST(GO_Cable, ParallelCablesStepTwoUnitsApartInACycleOfFour) {
  struct Case {
    const char* name;
    End from, to;
    // Y of Route[1] for the first cable of the pair, before any offset; the values are those of
    // the matching routes above.
    TExtended baseY;
    int direction;  // how the offset moves the middle leg
  } cases[] = {
      {"two downward: further down", {1, 0, 0, 64, true, 6}, {1, 200, 20, 64, true, 6}, 60, +1},
      {"two upward: nearer", {6, 0, 100, 64, false, 6}, {6, 200, 80, 64, false, 6}, 65, +1},
      {"six points: further out", {1, 0, 300, 64, true, 6}, {6, 200, 0, 64, false, 6}, 340, +1},
  };
  const int offsets[] = {0, 2, 4, 6, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGO_Manager manager;
    TGO_Connector* a = manager.AddConnector(c.from.kind, c.from.downward, c.from.x, c.from.y, c.from.width, 25, false, 0, -1);
    TGO_Connector* b = manager.AddConnector(c.to.kind, c.to.downward, c.to.x, c.to.y, c.to.width, 25, false, 0, -1);
    // All five cables join the same pins in one manager, as the offset depends on the cables
    // already there. From base 60 the legs lie at 60, 62, 64, 66 and again 60.
    for (int i = 0; i < 5; ++i) {
      TGO_Cable* cable = manager.AddCable(a, c.from.pins, b, c.to.pins, Qt::black, true);
      EXPECT_NEAR(double(cable->Route[1].Y), double(c.baseY + c.direction * offsets[i]), 1e-9) << "cable " << i;
    }
  }
}

TEST(GO_Cable, ControlLineEndIsDottedFromItsMiddleAndDropsTheLastPoint) {
  TGO_Manager manager;
  TGO_Entity* unit = addUnit(manager, 8, 100, 300);
  TGO_Entity* end = unit->AddLineEnd(false);
  // The line end stands one and a half unit widths right of the unit's left edge: 100 + 195 = 295.
  EXPECT_DOUBLE_EQ(double(end->X), 100 + 3 * 130 / 2.0);
  ASSERT_EQ(manager.Cables.size(), 1);
  const TGO_Cable* cable = manager.Cables[0];
  EXPECT_EQ(cable->Color, QColor(Qt::blue));
  ASSERT_EQ(cable->Route.size(), 4);
  QList<TGO_Line*> lines;
  for (TGO* child : cable->Children)
    if (auto* line = dynamic_cast<TGO_Line*>(child)) lines.append(line);
  // Route keeps its four points while only the drawing stops at the third, so the last line must
  // end at Route[2].
  ASSERT_EQ(lines.size(), 2);  // three points drawn of four
  EXPECT_FALSE(lines[0]->Dotted);
  EXPECT_TRUE(lines[1]->Dotted);
  EXPECT_NEAR(double(lines[1]->End.X), double(cable->Route[2].X), 1e-9);
  EXPECT_NEAR(double(lines[1]->End.Y), double(cable->Route[2].Y), 1e-9);
}

TEST(GO_Cable, LongSegmentsShowOneMark) {
  TGO_Manager manager;
  TGO_Connector* a = manager.AddConnector(1, true, 0, 0, 64, 25, false, 0, -1);
  TGO_Connector* b = manager.AddConnector(6, false, 200, 200, 64, 25, false, 0, -1);
  TGO_Cable* cable = manager.AddCable(a, 6, b, 6, Qt::black, true);
  int marks = 0;
  TGO_Line* first = nullptr;
  for (TGO* child : cable->Children)
    if (auto* line = dynamic_cast<TGO_Line*>(child)) {
      if (line->ShowMark) ++marks;
      // Takes the first long line in child order, so the test pins down which segment carries the
      // single mark, not only how many do.
      if (!first && line->IsLong) first = line;
    }
  EXPECT_EQ(marks, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->ShowMark);
}

TEST(GO_Cable, FollowsAMovedUnitAndLeavesWithItsConnector) {
  TGO_Manager manager;
  TGO_Entity* outdoor = addUnit(manager, 1, 0, 0);
  TGO_Entity* indoor = addUnit(manager, 8, 300, 300);
  TGO_Cable* cable = manager.AddCable(outdoor->Connector1, 6, indoor->Connector1, 6, Qt::black, true);
  // A copy, not a reference, so the old end point survives the rerouting of the same cable.
  const TAvPoint before = cable->Route.last();
  indoor->X += 40;
  indoor->Changed();
  EXPECT_NEAR(double(cable->Route.last().X), double(before.X + 40), 1e-9);
  EXPECT_EQ(outdoor->Connector1->CableNumbers, QStringList({"1"}));
  // Deleting the unit takes its connector along, and with it the cable; the connector at the other
  // end must also drop the cable's number.
  delete indoor;
  EXPECT_TRUE(manager.Cables.isEmpty());
  EXPECT_TRUE(outdoor->Connector1->CableNumbers.isEmpty());
}

}  // namespace
