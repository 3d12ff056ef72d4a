// The tree rules and moves of a piping drawing on item copies held in memory: drops accepted
// and refused, branch exchange, shifting a branch, header chains and capacity, horse-power sums,
// and the values a label edit accepts.
#include <gtest/gtest.h>

#include "platform/data/StoredBounds.h"

#include <QPoint>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include "drawings/core/uDrawingDocument.h"
#include "drawings/core/uDrawingTables.h"
#include "drawings/core/uPipingMoves.h"
#include "platform/data/TMemTable.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/ScopedLocale.h"

namespace qvtest {
namespace {

constexpr quint8 bit(int direction) { return static_cast<quint8>(1u << direction); }

// One item: id (bookmark id + 100), parent id, kind, place, input, outputs.
TMoveItem item(int id, int parent, int kind, int x, int y, int input = 0, quint8 outputs = 0) {
  TMoveItem i;
  i.Bookmark = id + 100;
  i.Id = id;
  i.Parent = parent;
  i.Kind = kind;
  i.X = x;
  i.Y = y;
  i.Input = input;
  i.Outputs = outputs;
  return i;
}
int bm(int id) { return id + 100; }

// OU(5,0) - pipe(5,1) - K3(5,2) - { IU4(5,3), pipe7(6,2) - K8(7,2) - { IU9(7,3), placeholder10(8,2) } }.
TMoveSheet kitTree() {
  TMoveSheet s;
  s.Items = {item(1, 0, ikOutdoorUnit, 5, 0, 0, bit(3)),
             item(2, 1, ikPipe, 5, 1, 1, bit(3)),
             item(3, 2, ikMultikit, 5, 2, 1, bit(2) | bit(3)),
             item(4, 3, ikIndoorUnit, 5, 3, 1),
             item(7, 3, ikPipe, 6, 2, 4, bit(2)),
             item(8, 7, ikMultikit, 7, 2, 4, bit(2) | bit(3)),
             item(9, 8, ikIndoorUnit, 7, 3, 1),
             item(10, 8, ikQMark, 8, 2, 4)};
  return s;
}

TDropTarget place(int x, int y) { return TDropTarget{0, x, y}; }
TDropTarget onto(int id) { return TDropTarget{bm(id), 0, 0}; }

TEST(PipingMovesTest, DropsAcceptedAndRefused) {
  struct Case {
    const char* name;
    int dragged;  // the dragged cell's data value
    TDropTarget target;
    bool accepted;
    int columns = 24;
  };
  const Case cases[] = {
      {"a unit to the free side of its kit", bm(4), place(4, 2), true},
      {"a unit diagonal to its kit", bm(4), place(4, 3), false},
      {"a unit two places away from its kit", bm(4), place(5, 4), false},
      {"a unit onto a side place that a pipe holds", bm(4), place(6, 2), false},
      {"a unit onto a placeholder of another kit", bm(4), onto(10), true},
      {"a kit and its branch exchanged with a unit", bm(8), onto(4), true},
      {"a kit onto an item of its own branch", bm(8), onto(9), false},
      {"a unit onto the kit above it", bm(9), onto(8), false},
      {"a pipe is not dragged onto a free place", bm(7), place(6, 1), false},
      {"a palette template never moves", ikIndoorUnit, place(4, 2), false},
      {"nothing goes onto a palette template", bm(4), TDropTarget{ikMultikit, 0, 0}, false},
      {"the outdoor unit one place right moves the whole drawing", bm(1), place(6, 0), true},
      {"... unless an item would leave the sheet", bm(1), place(6, 0), false, 9},
      {"the outdoor unit one place up leaves the sheet", bm(1), place(5, -1), false},
  };
  for (const Case& c : cases) {
    TMoveSheet s = kitTree();
    s.Columns = c.columns;
    const TMoveSheet before = s;
    EXPECT_EQ(CanAcceptDrop(s, c.dragged, c.target), c.accepted) << c.name;
    EXPECT_EQ(s.Items, before.Items) << c.name << ": the question changes nothing";
  }
}

// A DI_TYPE outside the kinds (a damaged row) is in no set of kinds: nothing may hang under it,
// and it hangs under nothing. Asking about a drop near it refuses instead of reading past the
// table of kinds.
TEST(PipingMovesTest, AKindOutsideTheTableIsInNoSet) {
  for (const auto& [kind, bits] : {std::pair{0, 1}, {6, 64}, {15, 1 << 15}, {16, 0}, {31, 0}, {32, 0}, {38, 0},
                                   {-1, 0}, {1 << 28, 0}})
    EXPECT_EQ(KindBit(kind), bits) << kind;
  for (const int damaged : {11, 38, 1 << 28, -3}) {
    EXPECT_FALSE(CanConnect(ikMultikit, damaged)) << damaged;
    EXPECT_FALSE(CanConnect(damaged, ikIndoorUnit)) << damaged;
    // The kit above unit 4 damaged: a unit dragged onto unit 4 is refused.
    TMoveSheet s = kitTree();
    s.Item(bm(3))->Kind = damaged;
    EXPECT_FALSE(CanAcceptDrop(s, bm(9), onto(4))) << damaged;
    // A damaged dragged item is not taken for a unit.
    TMoveSheet t = kitTree();
    t.Item(bm(9))->Kind = damaged;
    EXPECT_FALSE(CanAcceptDrop(t, bm(9), onto(10))) << damaged;
  }
}

TEST(PipingMovesTest, AUnitMovedBesideItsKitTurnsThePipe) {
  TMoveSheet s = kitTree();
  ASSERT_TRUE(MoveCellWithSubtree(s, bm(4), place(4, 2), DropExchanges(s, bm(4), place(4, 2))));
  const TMoveItem* unit = s.Item(bm(4));
  EXPECT_EQ(QPoint(unit->X, unit->Y), QPoint(4, 2));
  EXPECT_EQ(unit->Parent, 3);
  EXPECT_EQ(unit->Input, 2) << "the kit lies east of the unit";
  EXPECT_EQ(s.Item(bm(3))->Outputs, bit(2) | bit(4)) << "south output turned west";

  // A kit that already has an output on that side keeps its outputs.
  TMoveSheet t = kitTree();
  t.Items[2].Outputs = bit(2) | bit(3) | bit(4);
  t.Items.removeAt(4);  // no pipe east, so nothing takes the west place either
  t.Items.removeIf([](const TMoveItem& i) { return i.Parent == 7 || i.Parent == 8; });
  ASSERT_TRUE(MoveCellWithSubtree(t, bm(4), place(4, 2), false));
  EXPECT_EQ(t.Item(bm(3))->Outputs, bit(2) | bit(3) | bit(4));
}

TEST(PipingMovesTest, AnExchangeSwapsPlacesParentsAndInputs) {
  TMoveSheet s = kitTree();
  ASSERT_TRUE(MoveCellWithSubtree(s, bm(4), onto(10), DropExchanges(s, bm(4), onto(10))));
  const TMoveItem* unit = s.Item(bm(4));
  const TMoveItem* waiting = s.Item(bm(10));
  EXPECT_EQ(QPoint(unit->X, unit->Y), QPoint(8, 2));
  EXPECT_EQ(unit->Parent, 8);
  EXPECT_EQ(unit->Input, 4);
  EXPECT_EQ(QPoint(waiting->X, waiting->Y), QPoint(5, 3));
  EXPECT_EQ(waiting->Parent, 3);
  EXPECT_EQ(waiting->Input, 1);

  // A whole branch: the kit takes the unit's place with its units, the unit the kit's place.
  TMoveSheet b = kitTree();
  ASSERT_TRUE(MoveCellWithSubtree(b, bm(8), onto(4), true));
  EXPECT_EQ(QPoint(b.Item(bm(8))->X, b.Item(bm(8))->Y), QPoint(5, 3));
  EXPECT_EQ(QPoint(b.Item(bm(9))->X, b.Item(bm(9))->Y), QPoint(5, 4));
  EXPECT_EQ(QPoint(b.Item(bm(10))->X, b.Item(bm(10))->Y), QPoint(6, 3));
  EXPECT_EQ(QPoint(b.Item(bm(4))->X, b.Item(bm(4))->Y), QPoint(7, 2));
  EXPECT_EQ(b.Item(bm(8))->Parent, 3);
  EXPECT_EQ(b.Item(bm(4))->Parent, 7);
  EXPECT_TRUE(HasNoOverlap(b));
}

TEST(PipingMovesTest, KindRulesGroupsAndHeaderCapacity) {
  // OU - H3 (header "HD") - { IU4, placeholder5 }; OU - B6 (box, group 1) - { IU7 (group 1), placeholder8 };
  // OU - K9 - { IU10, placeholder11, B12 (box, group 2) - IU13 (group 2) }; every unit of 5 HP.
  auto tree = [] {
    TMoveSheet s;
    s.Items = {item(1, 0, ikOutdoorUnit, 5, 0), item(3, 1, ikHeader, 2, 1),     item(4, 3, ikIndoorUnit, 2, 2),
               item(5, 3, ikQMark, 1, 1),       item(6, 1, ikChBox, 5, 1),      item(7, 6, ikIndoorUnit, 5, 2),
               item(8, 6, ikQMark, 6, 1),       item(9, 1, ikMultikit, 8, 1),   item(10, 9, ikIndoorUnit, 8, 2),
               item(11, 9, ikQMark, 9, 1),      item(12, 9, ikChBox, 10, 1),    item(13, 12, ikIndoorUnit, 10, 2)};
    s.Items[1].Code = "HD";
    s.Items[4].ChBoxGroup = s.Items[5].ChBoxGroup = 1;
    s.Items[10].ChBoxGroup = s.Items[11].ChBoxGroup = 2;
    for (TMoveItem& i : s.Items)
      if (i.Kind == ikIndoorUnit) i.Horsepower = 50000;
    s.HeaderPolygons.insert("HD", "4=1,8=2");
    return s;
  };
  struct Case {
    const char* name;
    int dragged, target;
    bool useHeaders, packaged, accepted;
  };
  const Case cases[] = {
      {"a kit onto a header's placeholder", 9, 5, false, false, false},
      {"a unit of group 2 under a box of group 1", 13, 8, false, false, false},
      {"a unit of group 1 under a kit, outside its box", 7, 11, false, false, false},
      {"a unit of no group under a kit", 4, 11, false, false, true},
      {"a box under a box of group 1", 12, 8, false, false, false},
      {"two units of 5 HP under a header for 8 HP in two", 10, 5, true, false, false},
      {"... accepted in a packaged-line drawing", 10, 5, true, true, true},
      {"... and when headers are not in use", 10, 5, false, false, true},
      {"a unit moved among its header's outlets", 4, 5, true, false, true},
  };
  for (const Case& c : cases) {
    TMoveSheet s = tree();
    s.UseHeaders = c.useHeaders;
    s.Packaged = c.packaged;
    EXPECT_EQ(CanAcceptDrop(s, bm(c.dragged), onto(c.target)), c.accepted) << c.name;
  }
}

TEST(PipingMovesTest, HeaderCapacityFromThePolygon) {
  struct Case {
    const char* polygon;
    qint64 sum;
    int count;
    bool exact;
    qint64 expected;
  };
  const Case cases[] = {
      {"4=1,8=2,12=4", 50000, 2, false, 70000},   // the largest pair carrying two units: 12 HP - 5 HP
      {"4=1,8=4,12=2", 50000, 3, false, 30000},   // 12 HP carries only two: 8 HP - 5 HP
      {"4=1,8=2", 100000, 2, false, 0},           // over-full: no room, never less
      {"4=1,8=2", 50000, 3, false, 0},            // no pair carries three
      {"4=1,8=2", 80000, 2, true, 10000},         // full and exactly two: fits
      {"4=1,8=2", 60000, 3, true, 10000},         // room left: one unit more than the pair
      {"4=1,8=2", 80000, 3, true, 0},             // full with one too many
      {"4=1,8=2", 90000, 1, true, 0},             // above the largest limit
      {"", 0, 0, true, 0},
      {"4,x", 0, 1, false, 0},                    // no pair at all
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetHeaderRemainingCapacity(c.polygon, c.sum, c.count, c.exact), c.expected)
        << c.polygon << " " << c.sum << " " << c.count << " " << c.exact;
}

TEST(PipingMovesTest, HeaderChainsTopHeaderAndSums) {
  // OU1 - H2 - { pipe3 - H4 - { IU5, V6 }, IU7 }, OU1 - pipe8 - K9 - IU10.
  TMoveSheet s;
  s.UseHeaders = true;
  s.Items = {item(1, 0, ikOutdoorUnit, 5, 0), item(2, 1, ikHeader, 5, 1), item(3, 2, ikPipe, 5, 2),
             item(4, 3, ikHeader, 5, 3),      item(5, 4, ikIndoorUnit, 5, 4), item(6, 4, ikVirtualIU, 6, 3),
             item(7, 2, ikIndoorUnit, 6, 1),  item(8, 1, ikPipe, 4, 0),   item(9, 8, ikMultikit, 3, 0),
             item(10, 9, ikIndoorUnit, 3, 1)};
  s.Items[1].Code = "H-A";
  s.Items[3].Code = "H-B";
  s.Items[4].Horsepower = 25000;
  s.Items[5].Horsepower = 12500;
  s.Items[6].Horsepower = 40000;
  s.Items[9].Horsepower = 10000;
  struct Chain {
    int id;
    bool inChain;
    int top;
  };
  for (const Chain& c : {Chain{2, false, 2}, Chain{3, true, 2}, Chain{4, true, 2}, Chain{5, false, 2},
                         Chain{7, false, 2}, Chain{9, false, 0}, Chain{1, false, 0}}) {
    EXPECT_EQ(IsInHeaderChain(s, bm(c.id)), c.inChain) << c.id;
    EXPECT_EQ(FindTopHeader(s, bm(c.id)), c.top ? bm(c.top) : 0) << c.id;
  }
  s.UseHeaders = false;
  EXPECT_FALSE(IsInHeaderChain(s, bm(4))) << "headers not in use";

  struct Sum {
    int id;
    qint64 horsepower;
    int count;
  };
  for (const Sum& c : {Sum{1, 87500, 4}, Sum{2, 77500, 3}, Sum{4, 37500, 2}, Sum{9, 10000, 1}, Sum{5, 0, 0},
                       Sum{99, 0, 0}}) {
    qint64 hp = -1;
    int n = -1;
    SumSubtreeUnits(s, bm(c.id), hp, n);
    EXPECT_EQ(hp, c.horsepower) << c.id;
    EXPECT_EQ(n, c.count) << c.id;
  }
  qint64 virtualHp = 0;
  int units = 0;
  CountIndoorUnits(s, virtualHp, units);
  EXPECT_EQ(virtualHp, 12500);
  EXPECT_EQ(units, 4);

  // A unit below a header chain is not dragged out of it; a pipe inside a chain takes nothing.
  s.UseHeaders = true;
  EXPECT_FALSE(CanAcceptDrop(s, bm(4), place(4, 3)));
  EXPECT_FALSE(CanAcceptDrop(s, bm(10), onto(3)));
}

TEST(PipingMovesTest, ShiftingABranchByOnePlace) {
  struct Case {
    const char* name;
    int id, dx, dy;
    QList<int> moving;
    int kept;
    bool shifted;
  };
  const QList<int> branch7 = {bm(7), bm(8), bm(9), bm(10)};
  const Case cases[] = {
      {"the pipe's branch one place east, over its own places", 7, 1, 0, branch7, 0, true},
      {"... not where the kept cell stays", 7, 1, 0, branch7, bm(8), false},
      {"... not over places of items that stay", 3, 0, 1, {}, 0, false},
      {"a unit one place south", 4, 0, 1, {bm(4)}, 0, true},
      {"a unit off the sheet", 4, -6, 0, {bm(4)}, 0, false},
  };
  for (const Case& c : cases) {
    TMoveSheet s = kitTree();
    const TMoveSheet before = s;
    EXPECT_EQ(ShiftBranch(s, c.dx, c.dy, bm(c.id), c.moving, c.kept), c.shifted) << c.name;
    if (!c.shifted) {
      EXPECT_EQ(s.Items, before.Items) << c.name;
      continue;
    }
    for (int b : Subtree(before, bm(c.id))) {
      EXPECT_EQ(s.Item(b)->X, before.Item(b)->X + c.dx) << c.name;
      EXPECT_EQ(s.Item(b)->Y, before.Item(b)->Y + c.dy) << c.name;
    }
    EXPECT_TRUE(HasNoOverlap(s)) << c.name;
  }
}

TEST(PipingMovesTest, OverlapAndTreeValidation) {
  TMoveSheet s = kitTree();
  EXPECT_TRUE(HasNoOverlap(s));
  EXPECT_TRUE(ValidateOutdoorUnitTree(s));
  s.Items[3].X = 6;  // IU4 onto pipe7's place
  s.Items[3].Y = 2;
  EXPECT_FALSE(HasNoOverlap(s));
  s.Items[3].X = s.Items[4].X = 0;  // two items at (0, 0) do not count
  s.Items[3].Y = s.Items[4].Y = 0;
  EXPECT_TRUE(HasNoOverlap(s));
  s.Items[3].Target = 1;  // on the palette bar, no place on the sheet
  EXPECT_TRUE(HasNoOverlap(s));
  TMoveSheet noUnit = kitTree();
  noUnit.Items.removeFirst();
  EXPECT_FALSE(ValidateOutdoorUnitTree(noUnit));
  TMoveSheet wrongKind = kitTree();
  wrongKind.Items[6].Parent = 4;  // a unit under a unit
  EXPECT_FALSE(ValidateOutdoorUnitTree(wrongKind));
}

// Lengths and heights typed on the labels, with the user's separators: a text that is no number
// there, or reads two ways, is refused (it is no length of 0, nor "1.500" one of 1.5 m in German).
TEST(PipingMovesTest, LabelEditLimits) {
  struct Case {
    const char* locale;
    int label;
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"en_US", 2, "0", true},       {"en_US", 2, "500", true},       {"en_US", 2, "500.1", false},
      {"en_US", 2, "-0.5", false},   {"en_US", 2, "12.5", true},      {"en_US", 2, "12,5", false},
      {"en_US", 2, "abc", false},    {"en_US", 2, "", true},          {"en_US", 3, "-100", true},
      {"en_US", 3, "-100.5", false}, {"en_US", 3, "100", true},       {"en_US", 10, "any text", true},
      {"en_US", 0, "VRO", false},    {"en_US", 11, "1", false},       {"de_DE", 2, "12,5", true},
      {"de_DE", 2, "12.5", false},   {"de_DE", 2, "1.500", false},    {"de_DE", 3, "100,5", false},
      {"de_DE", 3, "-99,5", true},   {"fr_FR", 2, "12,5", true},      {"fr_FR", 2, "12.5", true},
      {"fr_FR", 2, "1 500", false},  {"fr_FR", 2, "1.500", false},
  };
  for (const Case& c : cases) {
    const qvtest::ScopedLocale locale(c.locale);
    EXPECT_EQ(LabelEditAccepted(c.label, c.text), c.accepted) << c.locale << " " << c.label << " " << c.text;
  }
  // The label's ends are the stored pipe's, read from where they are declared.
  const qvtest::ScopedLocale english("en_US");
  for (const auto& [label, column] : {std::pair{2, "DI_PIPING_LENGTH"}, std::pair{3, "DI_PIPING_HEIGHT"}}) {
    const TStoredBound* b = StoredBoundOf(QString::fromLatin1(column));
    ASSERT_NE(b, nullptr) << column;
    const auto text = [](double v) { return QString::number(v, 'g', 15); };
    EXPECT_TRUE(LabelEditAccepted(label, text(b->Minimum))) << column;
    EXPECT_TRUE(LabelEditAccepted(label, text(b->Maximum))) << column;
    EXPECT_TRUE(LabelEditAccepted(label, text(b->Maximum + 5e-5))) << column;
    EXPECT_FALSE(LabelEditAccepted(label, text(b->Minimum - 1e-3))) << column;
    EXPECT_FALSE(LabelEditAccepted(label, text(b->Maximum + 1e-3))) << column;
    EXPECT_FALSE(LabelEditAccepted(label, QStringLiteral("1e400"))) << column;
  }
}

TEST(PipingEditsTest, AKitOnAPlaceholderGetsItsOutputsAndPlaceholders) {
  struct Case {
    const char* name;
    QList<QPoint> blocked;  // places taken by other items
    quint8 outputs;
  };
  const Case cases[] = {{"east and south free", {}, static_cast<quint8>(bit(2) | bit(3))},
                        {"east taken: south and north", {QPoint(9, 2)}, static_cast<quint8>(bit(3) | bit(1))}};
  for (const Case& c : cases) {
    TMoveSheet s = kitTree();
    int id = 50;
    for (const QPoint& p : c.blocked) s.Items << item(id++, 1, ikStopper, p.x(), p.y());
    const TItemEdit e = InsertItem(s, ikMultikit, bm(10));
    ASSERT_TRUE(e.Error.isEmpty()) << c.name;
    EXPECT_EQ(e.Deleted, QList<int>{bm(10)}) << c.name;
    const TMoveItem* kit = e.Sheet.ItemOfId(e.Result);
    ASSERT_TRUE(kit) << c.name;
    EXPECT_EQ(QPoint(kit->X, kit->Y), QPoint(8, 2));
    EXPECT_EQ(kit->Parent, 8);
    EXPECT_EQ(kit->Input, 4) << c.name << ": fed from the west, where its parent is";
    EXPECT_EQ(kit->Outputs, c.outputs) << c.name;
    int waiting = 0;
    for (const TMoveItem* child : e.Sheet.ChildrenOf(kit)) {
      EXPECT_EQ(child->Kind, ikQMark);
      EXPECT_TRUE(kit->Outputs & bit(OppositeDirection(child->Input))) << c.name;
      ++waiting;
    }
    EXPECT_EQ(waiting, 2) << c.name;
    EXPECT_TRUE(HasNoOverlap(e.Sheet)) << c.name;
  }
}

TEST(PipingEditsTest, InsertionsRefused) {
  struct Case {
    const char* name;
    int kind, target;
    QList<QPoint> blocked;
    int unitParentOf10;  // when set, placeholder 10 hangs under that item
    const char* error;
  };
  const Case cases[] = {
      {"a kit with one free place around", ikMultikit, 9, {QPoint(6, 3), QPoint(8, 3)}, 0, "_MsgErr1006"},
      {"an outdoor unit under a kit", ikOutdoorUnit, 10, {}, 0, "_MsgErr1007"},
      {"an indoor unit under an indoor unit", ikIndoorUnit, 10, {}, 9, "_MsgErr1007"},
  };
  for (const Case& c : cases) {
    TMoveSheet s = kitTree();
    int id = 50;
    for (const QPoint& p : c.blocked) s.Items << item(id++, 1, ikStopper, p.x(), p.y());
    if (c.unitParentOf10) s.Items[7].Parent = c.unitParentOf10;
    const TItemEdit e = InsertItem(s, c.kind, bm(c.target));
    EXPECT_EQ(e.Error, c.error) << c.name;
  }
}

TEST(PipingEditsTest, APipePieceInsertedAndRemovedWithItsBranch) {
  // South of unit 4: the unit moves one place down behind the new pipe.
  TMoveSheet s = kitTree();
  TItemEdit e = InsertPipe(s, 3, bm(4));
  ASSERT_TRUE(e.Error.isEmpty());
  const TMoveItem* pipe = e.Sheet.ItemOfId(e.Result);
  ASSERT_TRUE(pipe);
  EXPECT_EQ(QPoint(pipe->X, pipe->Y), QPoint(5, 3));
  EXPECT_EQ(pipe->Parent, 3);
  EXPECT_EQ(pipe->Input, 1);
  EXPECT_EQ(pipe->Outputs, bit(3));
  const TMoveItem* unit = e.Sheet.Item(bm(4));
  EXPECT_EQ(QPoint(unit->X, unit->Y), QPoint(5, 4));
  EXPECT_EQ(unit->Parent, e.Result);
  EXPECT_EQ(unit->Input, 1);

  // East of kit 8: its branch moves on, unless an item of another branch stands in the way.
  e = InsertPipe(s, 2, bm(8));
  ASSERT_TRUE(e.Error.isEmpty());
  EXPECT_EQ(e.Sheet.Item(bm(10))->X, 9);
  TMoveSheet blocked = kitTree();
  blocked.Items << item(50, 1, ikStopper, 9, 2);
  e = InsertPipe(blocked, 2, bm(8));
  EXPECT_EQ(e.Error, "_MsgErr1010");

  // Removing pipe 7 pulls kit 8 and its branch one place west, into the pipe's place.
  e = DeletePipe(s, bm(7));
  ASSERT_TRUE(e.Error.isEmpty());
  EXPECT_EQ(e.Deleted, QList<int>{bm(7)});
  EXPECT_FALSE(e.Sheet.Item(bm(7)));
  const TMoveItem* kit = e.Sheet.Item(bm(8));
  EXPECT_EQ(QPoint(kit->X, kit->Y), QPoint(6, 2));
  EXPECT_EQ(kit->Parent, 3);
  EXPECT_EQ(kit->Input, 4);
  EXPECT_EQ(QPoint(e.Sheet.Item(bm(9))->X, e.Sheet.Item(bm(9))->Y), QPoint(6, 3));
  TMoveSheet stuck = kitTree();
  stuck.Items << item(50, 1, ikStopper, 6, 3);
  EXPECT_EQ(DeletePipe(stuck, bm(7)).Error, "_MsgErr1011");
  TMoveSheet lone = kitTree();
  lone.Items << item(11, 3, ikPipe, 4, 2, 2);
  e = DeletePipe(lone, bm(11));
  EXPECT_TRUE(e.Error.isEmpty());
  EXPECT_EQ(e.Deleted, QList<int>{bm(11)});
}

TEST(PipingEditsTest, RemovalsSendUnitsAndBoxesBackToThePalette) {
  // OU1 - B2 (box) - { IU3, pipe4 - K5 - { IU6, placeholder7 } }.
  TMoveSheet s;
  s.Items = {item(1, 0, ikOutdoorUnit, 5, 0, 0, bit(3)), item(2, 1, ikChBox, 5, 1, 1, bit(3) | bit(2)),
             item(3, 2, ikIndoorUnit, 5, 2, 1),          item(4, 2, ikPipe, 6, 1, 4, bit(2)),
             item(5, 4, ikMultikit, 7, 1, 4, bit(2) | bit(3)), item(6, 5, ikIndoorUnit, 7, 2, 1),
             item(7, 5, ikQMark, 8, 1, 4)};
  TItemEdit e = RemoveItem(s, bm(2));
  EXPECT_TRUE(e.Error.isEmpty());
  QList<int> deleted = e.Deleted;
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (QList<int>{bm(4), bm(5), bm(7)}));
  for (int id : {2, 3, 6}) {
    const TMoveItem* back = e.Sheet.ItemOfId(id);
    ASSERT_TRUE(back) << id;
    EXPECT_EQ(back->Target, 1) << id;
    EXPECT_EQ(back->Parent, 0) << id;
    EXPECT_EQ(back->Outputs, 0) << id;
  }

  // Removing an item through a waiting placeholder in its place: the kit goes, its unit to the
  // palette, the placeholder hangs where the kit was.
  e = InsertItem(s, ikQMark, bm(5));
  ASSERT_TRUE(e.Error.isEmpty());
  const TMoveItem* waiting = e.Sheet.ItemOfId(e.Result);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(QPoint(waiting->X, waiting->Y), QPoint(7, 1));
  EXPECT_EQ(waiting->Parent, 4);
  EXPECT_EQ(waiting->Outputs, 0);
  EXPECT_EQ(e.Sheet.ItemOfId(6)->Target, 1);
  EXPECT_TRUE(e.Deleted.contains(bm(5)) && e.Deleted.contains(bm(7)));

  // A unit of the palette bar put on a placeholder: it hangs there, the placeholder goes.
  TMoveSheet p = kitTree();
  TMoveItem spare = item(20, 0, ikIndoorUnit, 0, 0);
  spare.Target = 1;
  p.Items << spare;
  e = MoveItemInto(p, bm(20), bm(10));
  ASSERT_TRUE(e.Error.isEmpty());
  const TMoveItem* unit = e.Sheet.Item(bm(20));
  EXPECT_EQ(unit->Target, 2);
  EXPECT_EQ(QPoint(unit->X, unit->Y), QPoint(8, 2));
  EXPECT_EQ(unit->Parent, 8);
  EXPECT_EQ(unit->Input, 4);
  EXPECT_EQ(e.Deleted, QList<int>{bm(10)});
}

// The item-tree walk of a removal, on an edit already under way: by bookmark or by id, the
// children first; a unit goes back to the palette bar, the rest is deleted.
TEST(PipingEditsTest, TheRemovalWalkRunsOnAnEditUnderWay) {
  const TMoveSheet s = kitTree();
  TItemEdit byBookmark{s, {}, {}, 0, {}, {}};
  RemoveItemTree(byBookmark, bm(8), false);
  TItemEdit byId{s, {}, {}, 0, {}, {}};
  RemoveItemTree(byId, 8, true);
  for (const TItemEdit* e : {&byBookmark, &byId}) {
    QList<int> deleted = e->Deleted;
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (QList<int>{bm(8), bm(10)}));
    ASSERT_TRUE(e->Sheet.ItemOfId(9));
    EXPECT_EQ(e->Sheet.ItemOfId(9)->Target, 1);
    EXPECT_FALSE(e->Sheet.ItemOfId(8));
  }
  EXPECT_EQ(RemoveItem(s, bm(8)).Deleted.size(), 2);
}

TEST(PipingEditsTest, AHeaderChainInPlaceOfAPlaceholder) {
  // Placeholder 10 at (8, 2), fed from the west by kit 8: a header of n outputs needs (8, 3)
  // and, for each further output b, (8 + b, 2) and (8 + b, 3).
  struct Case {
    const char* name;
    int outputs;
    QList<QPoint> blocked;
    bool accepted;
  };
  const Case cases[] = {
      {"three outputs on free places", 3, {}, true},
      {"one output", 1, {}, true},
      {"the place below the placeholder taken", 3, {QPoint(8, 3)}, false},
      {"the last header's place taken", 3, {QPoint(10, 2)}, false},
      {"the last placeholder's place taken", 3, {QPoint(10, 3)}, false},
      {"the chain leaving the sheet", 3, {}, false},
  };
  const QVariantMap columns{{"DI_CODE", "RZH-4H1"}, {"DI_REFERENCE", "RZH 4H1"}};
  for (const Case& c : cases) {
    TMoveSheet s = kitTree();
    if (QLatin1String(c.name) == QLatin1String("the chain leaving the sheet")) s.Columns = 10;
    int id = 50;
    for (const QPoint& p : c.blocked) s.Items << item(id++, 1, ikStopper, p.x(), p.y());
    const TItemEdit e = InsertHeader(s, bm(10), c.outputs, columns);
    if (!c.accepted) {
      EXPECT_EQ(e.Error, "_MsgErr_NoSpaceHeader") << c.name;
      continue;
    }
    ASSERT_TRUE(e.Error.isEmpty()) << c.name;
    EXPECT_EQ(e.Deleted, QList<int>{bm(10)}) << c.name;
    int parent = 8;
    for (int i = 0; i < c.outputs; ++i) {
      const TMoveItem* header = e.Sheet.GetSheetCellAt(8 + i, 2);
      ASSERT_TRUE(header && header->Kind == ikHeader) << c.name << " header " << i;
      EXPECT_EQ(header->Parent, parent) << c.name << " header " << i;
      EXPECT_EQ(header->Input, 4) << c.name << " header " << i;  // the first takes the placeholder's
      EXPECT_EQ(header->Outputs, i == c.outputs - 1 ? bit(3) : bit(2) | bit(3)) << c.name << " header " << i;
      EXPECT_EQ(e.Columns.value(header->Id), columns) << c.name;
      const TMoveItem* waiting = e.Sheet.GetSheetCellAt(8 + i, 3);
      ASSERT_TRUE(waiting && waiting->Kind == ikQMark) << c.name << " placeholder " << i;
      EXPECT_EQ(waiting->Parent, header->Id) << c.name;
      EXPECT_EQ(waiting->Input, 1) << c.name;
      parent = header->Id;
    }
    EXPECT_EQ(e.Result, e.Sheet.GetSheetCellAt(8, 2)->Id) << c.name;
    EXPECT_TRUE(HasNoOverlap(e.Sheet)) << c.name;
  }

  // In place of a unit under a kit fed from the north: the first header takes that input, the
  // unit goes back to the palette bar.
  const TItemEdit e = InsertHeader(kitTree(), bm(9), 2, columns);
  ASSERT_TRUE(e.Error.isEmpty());
  EXPECT_EQ(e.Sheet.GetSheetCellAt(7, 3)->Input, 1);
  EXPECT_EQ(e.Sheet.GetSheetCellAt(8, 3)->Input, 4);
  EXPECT_EQ(e.Sheet.Item(bm(9))->Target, 1);
  EXPECT_TRUE(e.Deleted.isEmpty());
}

// Drawing 1 of the fixture: OU 2 - pipe 3 - K4 - (IU 5, K6 - (IU 7, IU 8)), by DI_ID.
class PipingDropTest : public DrawingDocumentTest {
 protected:
  // A free side place of the item, and a free place diagonal to it.
  static bool freePlaces(const TMoveSheet& s, const TMoveItem* item, QPoint& side, QPoint& diagonal) {
    bool found = false;
    for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
      const QPoint p(item->X + d.x(), item->Y + d.y());
      if (!found && s.Inside(p.x(), p.y()) && !s.GetSheetCellAt(p.x(), p.y())) side = p, found = true;
    }
    for (const QPoint d : {QPoint(-1, -1), QPoint(1, 1), QPoint(-1, 1), QPoint(1, -1)}) {
      const QPoint p(item->X + d.x(), item->Y + d.y());
      if (s.Inside(p.x(), p.y()) && !s.GetSheetCellAt(p.x(), p.y())) {
        diagonal = p;
        return found;
      }
    }
    return false;
  }
};

TEST_F(PipingDropTest, ADropWritesTheMovedRowsARefusalNothing) {
  TDrawingDocument doc;
  doc.LoadDrawing(1, 0, false, 1);
  doc.Deactivate();
  const TMoveSheet before = doc.MoveSheet();
  const TMoveItem* unit = before.ItemOfId(5);
  const TMoveItem* kit = before.ItemOfId(4);
  ASSERT_TRUE(unit && kit);
  ASSERT_EQ(unit->Parent, 4);
  QPoint side, diagonal;
  ASSERT_TRUE(freePlaces(before, kit, side, diagonal));

  EXPECT_TRUE(doc.DropItem(unit->Bookmark, TDropTarget{0, diagonal.x(), diagonal.y()}).isEmpty());
  EXPECT_EQ(doc.MoveSheet().Items, before.Items) << "a refused drop leaves every row";
  doc.Saving = true;
  EXPECT_FALSE(doc.CanAcceptDrop(unit->Bookmark, TDropTarget{0, side.x(), side.y()})) << "busy";
  doc.Saving = false;

  ASSERT_TRUE(doc.CanAcceptDrop(unit->Bookmark, TDropTarget{0, side.x(), side.y()}));
  const QList<int> changed = doc.DropItem(unit->Bookmark, TDropTarget{0, side.x(), side.y()});
  EXPECT_TRUE(changed.contains(unit->Bookmark));
  const TMoveSheet after = doc.MoveSheet();
  EXPECT_EQ(QPoint(after.ItemOfId(5)->X, after.ItemOfId(5)->Y), side);
  EXPECT_NE(after.ItemOfId(5)->Input, 0);
  EXPECT_TRUE(after.ItemOfId(4)->Outputs & (1u << OppositeDirection(after.ItemOfId(5)->Input)));
  EXPECT_TRUE(doc.TimerThreadCalc->isActive()) << "a calculation is asked for";
  doc.SaveItems();
  EXPECT_EQ(value("SELECT DI_X FROM DRAWING_ITEMS WHERE DI_ID = 5").toInt(), side.x());
  EXPECT_EQ(value("SELECT DI_Y FROM DRAWING_ITEMS WHERE DI_ID = 5").toInt(), side.y());
}

// A kit moved onto a unit under another kit gives that kit a second branch: a new junction,
// judged as the menu's kit is (the line's number of junctions), with its message.
TEST_F(PipingDropTest, ADropThatMakesAJunctionIsJudgedByTheBranchCheck) {
  for (const int allowed : {0, 1}) {
    SCOPED_TRACE(allowed);
    TDrawingDocument doc;
    doc.LoadDrawing(1, 0, false, 1);
    doc.Deactivate();
    // K6's unit 8 becomes a kit K of its own: OU - pipe - K4 - (IU 5, K6 - (IU 7, K)).
    const int unit8 = doc.MoveSheet().ItemOfId(8)->Bookmark;
    ASSERT_GT(doc.RunItemEdit([&](const TMoveSheet& s) { return InsertItem(s, ikMultikit, unit8); }), 10);
    // Unit 7 moved to K6's north side, so that K's branch has room under K4.
    const TMoveItem* unit7 = doc.MoveSheet().ItemOfId(7);
    ASSERT_FALSE(doc.DropItem(unit7->Bookmark, TDropTarget{0, 2, 0}).isEmpty());
    const TMoveSheet before = doc.MoveSheet();
    const TMoveItem* kit = nullptr;
    for (const TMoveItem& i : before.Items)
      if (i.Kind == ikMultikit && i.Id != 4 && i.Id != 6) kit = &i;
    ASSERT_TRUE(kit);
    const TMoveItem* unit5 = before.ItemOfId(5);
    ASSERT_EQ(doc.CountJunctions(before), 0);
    const TDropTarget onUnit5{unit5->Bookmark, unit5->X, unit5->Y};
    ASSERT_TRUE(doc.CanAcceptDrop(kit->Bookmark, onUnit5)) << "the exchange itself is allowed";
    TMoveSheet trial = before;
    ASSERT_TRUE(MoveCellWithSubtree(trial, kit->Bookmark, onUnit5, true));
    ASSERT_EQ(doc.CountJunctions(trial), 1) << "K4 holds K6 and the moved kit";

    doc.MaxBranches = allowed;
    services.Errors.clear();
    const QList<int> changed = doc.DropItem(kit->Bookmark, onUnit5);
    if (allowed == 0) {
      EXPECT_TRUE(changed.isEmpty());
      EXPECT_TRUE(doc.MoveSheet().Items == before.Items) << "a refused drop leaves every row";
      EXPECT_EQ(doc.MoveSheet().ItemOfId(kit->Id)->Parent, kit->Parent);
      ASSERT_EQ(services.Errors.size(), 1);
      EXPECT_TRUE(services.Errors[0].contains("(0)")) << services.Errors[0].toStdString();
    } else {
      EXPECT_FALSE(changed.isEmpty());
      EXPECT_TRUE(services.Errors.isEmpty()) << services.Errors.join(" | ").toStdString();
      EXPECT_EQ(doc.CountJunctions(doc.MoveSheet()), 1);
    }
  }
}

TEST_F(PipingDropTest, AMoveThatFailsPartWayPutsItsRowsBack) {
  TDrawingDocument doc;
  doc.LoadDrawing(1, 0, false, 1);
  doc.Deactivate();
  const TMoveSheet before = doc.MoveSheet();
  const TMoveItem* outdoor = before.ItemOfId(2);
  ASSERT_TRUE(outdoor);
  const TDropTarget right{0, outdoor->X + 1, outdoor->Y};
  ASSERT_TRUE(doc.CanAcceptDrop(outdoor->Bookmark, right)) << "the whole drawing one place right";
  int posts = 0;
  doc.Items()->BeforePost = [&](TDataSet*) {
    if (++posts == 3) throw std::runtime_error("no room left");
  };
  EXPECT_THROW(doc.DropItem(outdoor->Bookmark, right), std::runtime_error);
  doc.Items()->BeforePost = nullptr;
  EXPECT_EQ(doc.MoveSheet().Items, before.Items);
  EXPECT_FALSE(doc.Busy());
}

TEST_F(PipingDropTest, AKitRemovedLeavesAPlaceholderAndItsUnitsOnThePalette) {
  TDrawingDocument doc;
  doc.LoadDrawing(1, 0, false, 1);
  doc.Deactivate();
  doc.SaveItems();
  const int kit = doc.MoveSheet().ItemOfId(6)->Bookmark;
  const int placed = doc.RunItemEdit([&](const TMoveSheet& s) { return InsertItem(s, ikQMark, kit); });
  ASSERT_GT(placed, 10);
  const TMoveSheet after = doc.MoveSheet();
  EXPECT_FALSE(after.ItemOfId(6));
  for (int unit : {7, 8}) {
    EXPECT_EQ(after.ItemOfId(unit)->Target, 1) << unit;
    EXPECT_EQ(after.ItemOfId(unit)->Parent, 0) << unit;
  }
  const TMoveItem* waiting = after.Item(placed);
  EXPECT_EQ(waiting->Kind, ikQMark);
  EXPECT_EQ(waiting->Parent, 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DI_ID = 6"), 0) << "deleted at once";
  doc.SaveItems();
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 1 AND DI_TYPE = 0"), 1);
  EXPECT_EQ(value("SELECT DI_TARGET FROM DRAWING_ITEMS WHERE DI_ID = 7").toInt(), 1);
  EXPECT_EQ(value("SELECT DI_PARENT FROM DRAWING_ITEMS WHERE DI_ID = 7"), QVariant());
  EXPECT_TRUE(services.Errors.isEmpty());

  // A refused edit shows its message and changes nothing.
  const TMoveSheet before = doc.MoveSheet();
  EXPECT_EQ(doc.RunItemEdit([&](const TMoveSheet& s) { return InsertItem(s, ikOutdoorUnit, placed); }), -1);
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_EQ(services.Errors[0], "The object cannot be connected to the objects around it.");
  EXPECT_EQ(doc.MoveSheet().Items, before.Items);
}

TEST_F(PipingDropTest, AnEditThatFailsPartWayLeavesTheRowsAndTheDatabase) {
  TDrawingDocument doc;
  doc.LoadDrawing(1, 0, false, 1);
  doc.Deactivate();
  doc.SaveItems();
  const TMoveSheet before = doc.MoveSheet();
  const int rows = doc.Items()->RecordCount();
  int posts = 0;
  doc.Items()->BeforePost = [&](TDataSet*) {
    if (++posts == 4) throw std::runtime_error("no room left");
  };
  const int kit = before.ItemOfId(6)->Bookmark;
  EXPECT_EQ(doc.RunItemEdit([&](const TMoveSheet& s) { return InsertItem(s, ikQMark, kit); }), -1);
  doc.Items()->BeforePost = nullptr;
  EXPECT_EQ(doc.MoveSheet().Items, before.Items);
  EXPECT_EQ(doc.Items()->RecordCount(), rows);
  EXPECT_EQ(count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DI_ID = 6"), 1) << "the deletion was rolled back";
  ASSERT_EQ(services.Errors.size(), 1);
  EXPECT_TRUE(services.Errors[0].startsWith("An error occurs"));
  EXPECT_FALSE(doc.Busy());
}

TEST_F(PipingDropTest, AFailedPlacementPutsBackTheUnitsLabelPlaces) {
  TDrawingDocument doc;
  doc.LoadDrawing(1, 0, false, 1);
  doc.Deactivate();
  doc.SaveItems();
  // Kit 6 removed: its units wait on the palette bar; unit 7's length label moved by hand.
  const int kit = doc.MoveSheet().ItemOfId(6)->Bookmark;
  const int waiting = doc.RunItemEdit([&](const TMoveSheet& s) { return InsertItem(s, ikQMark, kit); });
  ASSERT_GT(waiting, 10);
  TMemTable* t = doc.Items();
  ASSERT_TRUE(t->Locate("DI_ID", 7));
  t->Edit();
  t->FieldByName("DI_PIPING_LENGTH_X")->SetValue(33);
  t->Post();
  const TMoveSheet before = doc.MoveSheet();
  const int unit = before.ItemOfId(7)->Bookmark;
  // The placeholder's row cannot go, after the unit's labels went back to their places.
  bool reset = false;
  doc.Items()->BeforePost = [&](TDataSet* ds) {
    if (ds->FieldByName("DI_ID")->AsInteger() == 7 && ds->FieldByName("DI_PIPING_LENGTH_X")->AsInteger() == 0) reset = true;
  };
  doc.Items()->BeforeDelete = [&](TDataSet*) { throw std::runtime_error("the row is locked"); };
  EXPECT_EQ(doc.RunItemEdit([&](const TMoveSheet& s) { return MoveItemInto(s, unit, waiting); }), -1);
  doc.Items()->BeforePost = nullptr;
  doc.Items()->BeforeDelete = nullptr;
  ASSERT_TRUE(reset);
  EXPECT_EQ(doc.MoveSheet().Items, before.Items);
  ASSERT_TRUE(t->Locate("DI_ID", 7));
  EXPECT_EQ(t->FieldByName("DI_PIPING_LENGTH_X")->AsInteger(), 33);
}

}  // namespace
}  // namespace qvtest
