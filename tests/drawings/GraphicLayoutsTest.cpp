// The layout rules of the graphic-object drawings as tables: entity kinds, the grid walk over
// height levels and change-over boxes, remote-control groups, port cables, the control line with
// its box chains, the outdoor-unit port numbers and the system pictures.
#include <QSet>

#include <gtest/gtest.h>

#include "drawings/core/uDrawingTables.h"
#include "drawings/core/uDrawing_Calculation.h"
#include "drawings/core/uGraphicLayouts.h"
#include "tests/support/ScopedLocale.h"

namespace {

TGridRow gridRow(int id, double height, int kind, int group = -1) { return TGridRow{id, height, kind, group}; }

QString places(const QList<QPoint>& p) {
  QStringList out;
  for (const QPoint& q : p) out << QStringLiteral("%1,%2").arg(q.x()).arg(q.y());
  return out.join(QLatin1Char(' '));
}

}  // namespace

TEST(GraphicLayouts, EntityKindsOfBothDrawings) {
  // The split kind takes no packaged flag, the control kind does: QJX-2.0KVL3 is 12 when packaged
  // and 8 when not. Change-over box and multikit have split kind -1, as distinct from the 0 of a
  // stopper.
  struct Case {
    int item;
    const char* code;
    bool packaged;
    int control, split;
  } cases[] = {
      {ikOutdoorUnit, "VRO-16KPWA", false, 2, 2},   {ikOutdoorUnit, "VRO-14KVLY", true, 2, 2},
      {ikOutdoorUnit, "VRO-8KVL2", false, 1, 4},    {ikOutdoorUnit, "BSO-4BS1", true, 3, 3},
      {ikOutdoorUnit, "RVO-40VUQ2", true, 6, 4},    {ikOutdoorUnit, "RVO-130VUQ6", true, 7, 5},
      {ikChBox, "CHB-1", false, 14, -1},            {ikIndoorUnit, "ZQD3-16.0KVL3PE-1", false, 9, 11},
      {ikIndoorUnit, "ZQD3-16.0KVL3PE-2", true, 9, 11}, {ikIndoorUnit, "QJX-2.0KVL3", true, 12, 10},
      {ikIndoorUnit, "QJX-2.0KVL3", false, 8, 10},  {ikStopper, "", true, 0, 0},
      {ikMultikit, "MK", false, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ControlEntityKind(c.item, c.code, c.packaged), c.control) << c.code << " " << c.packaged;
    EXPECT_EQ(SplitEntityKind(c.item, c.code), c.split) << c.code;
  }
}

TEST(GraphicLayouts, SeventeenSystemPicturesAndTheFallback) {
  const auto& table = GraphicLayoutConfig().OutdoorPictures;
  ASSERT_EQ(table.size(), 17);
  QSet<QString> codes;
  for (const auto& [code, picture] : table) {
    codes << code;
    EXPECT_EQ(SplitOutdoorPicture(code), picture);
    // Each picture is the one named by the unit's capacity.
    const QString capacity = code.section(QLatin1Char('-'), 1).section(QStringLiteral("VUQ"), 0, 0);
    EXPECT_TRUE(picture.contains(capacity) || (picture == "Image_VUQ4055" && (capacity == "40" || capacity == "52" ||
                                                                             capacity == "55")))
        << code.toStdString() << " " << picture.toStdString();
  }
  EXPECT_EQ(codes.size(), 17);
  EXPECT_EQ(SplitOutdoorPicture("RVO-25VUNZB1"), "Image_VUN");  // not in the table, with VUN
  EXPECT_EQ(SplitOutdoorPicture("RVO-99VUQ9"), "");
  EXPECT_EQ(SplitOutdoorPicture(""), "");
}

TEST(GraphicLayouts, AddressCaptionsOfTheControlDrawing) {
  RefillDrawingTables([](const QString& key) {
    static const QHash<QString, QString> t = {{"_PrefLibEA1", "A"}, {"_PrefLibEA2", "/A"}, {"_SuffLibEA1", ""},
                                              {"_SuffLibEA2", ""}};
    return t.value(key);
  });
  // An outdoor unit's address follows its name, as in OU:1. An indoor unit's stands between prefix
  // and outdoor number: A, 3 and 1 give A3:1. When the first address is empty the second drops its
  // slash, as in A4:0. For a heat exchanger a1 7 and a2 5 give A5:7, and neither outdoor number is
  // used.
  struct Case {
    int item;
    bool exchanger;
    const char* a1;
    const char* a2;
    int ou1, ou2;
    const char* first;
    const char* second;
  } cases[] = {
      {ikOutdoorUnit, false, "1", "", 0, 0, "OU:1", ""},
      {ikOutdoorUnit, false, "1", "2", 0, 0, "OU:1", "/2"},
      {ikOutdoorUnit, false, "", "2", 0, 0, "", "OU:2"},
      {ikIndoorUnit, false, "3", "", 1, 0, "A3:1", ""},
      {ikIndoorUnit, false, "3", "4", 1, 2, "A3:1", "/A4:2"},
      {ikIndoorUnit, false, "", "4", 0, 0, "", "A4:0"},
      {ikIndoorUnit, true, "7", "5", 1, 2, "A5:7", ""},
      {ikIndoorUnit, false, "", "", 1, 2, "", ""},
  };
  for (const Case& c : cases) {
    const TAddressCaptions a = ControlAddressCaptions(c.item, c.exchanger, "OU", c.a1, c.a2, c.ou1, c.ou2);
    EXPECT_EQ(a.First, c.first) << c.a1 << "/" << c.a2;
    EXPECT_EQ(a.Second, c.second) << c.a1 << "/" << c.a2;
  }
  EXPECT_EQ(ControlAddressCaptions(ikIndoorUnit, false, "", "3", "4", 1, 2).Joined(), "A3:1 /A4:2");
  // The tables are shared, so the manager's texts go back in before another test reads a prefix.
  RefillDrawingTables(ManagerTextSource());
}

// A split system's unit shows its length and height as the desktop writes numbers.
TEST(GraphicLayouts, LengthAndHeightCaptionWithTheDesktopsSeparator) {
  // The prefixes are taken as they stand in the shared tables, so the check is about the numbers:
  // 12 and 0 come out without decimals.
  const QString length = LabelKinds()[2].Prefix, height = LabelKinds()[3].Prefix;
  for (const char* name : qvtest::kNumberLocales) {
    SCOPED_TRACE(name);
    const qvtest::ScopedLocale locale(name);
    const bool comma = QString::fromLatin1(name) != "en_US";
    EXPECT_EQ(LengthHeightCaption(7.5, -1.25).toStdString(),
              (length + (comma ? "7,5" : "7.5") + height + (comma ? "-1,25" : "-1.25")).toStdString());
    EXPECT_EQ(LengthHeightCaption(12, 0).toStdString(), (length + "12" + height + "0").toStdString());
  }
}

TEST(GraphicLayouts, GridWalk) {
  struct Case {
    const char* name;
    QList<TGridRow> rows;
    const char* expected;
  };
  // Ten columns make a row: the outdoor unit and nine units fill columns 0 to 9, and the last
  // three go back from column 9 on the next row. Height 0.5 is within 1 m of 0, so no new level
  // starts.
  QList<TGridRow> twelve = {gridRow(1, 0, 1)};
  for (int i = 0; i < 12; ++i) twelve << gridRow(10 + i, 0.5, 8);
  // From height 0 to 3 the walk drops one row and stays in column 2, the last one used. 3.5 is
  // within 1 m of 3 and goes on along the row; 8 starts the third row under column 4.
  QList<TGridRow> levels = {gridRow(1, 0, 1), gridRow(2, 0, 8), gridRow(3, 0, 8), gridRow(4, 3, 8), gridRow(5, 3, 8),
                            gridRow(6, 3.5, 8), gridRow(7, 8, 8)};
  // Kind 14 is the box here. Box 1 stands on row 0 with its two units on row 1; box 2 goes back up
  // to row 0 in the next column. The unit without a box goes on along row 1.
  QList<TGridRow> boxes = {gridRow(1, 0, 1),      gridRow(2, 0, 14, 1),   gridRow(3, 0, 8, 1),
                           gridRow(4, 0, 8, 1),   gridRow(5, 0, 14, 2),   gridRow(6, 0, 8, 2),
                           gridRow(7, 0, 8, -1)};
  // A single unit on a level: the next level starts again at column 0, going right.
  QList<TGridRow> single = {gridRow(1, 0, 1), gridRow(2, 5, 8), gridRow(3, 10, 8), gridRow(4, 10, 8)};
  const Case cases[] = {
      {"twelve on one level snake back on the next row", twelve,
       "0,0 1,0 2,0 3,0 4,0 5,0 6,0 7,0 8,0 9,0 9,1 8,1 7,1"},
      {"a height more than 1 m away starts a new row", levels, "0,0 1,0 2,0 2,1 3,1 4,1 4,2"},
      {"box above its units, the next box back up", boxes, "0,0 1,0 1,1 2,1 3,0 3,1 4,1"},
      {"after a single-row level, column 0 going right", single, "0,0 0,1 0,2 1,2"},
  };
  for (const Case& c : cases) {
    // A new grid for each case, because the places recorded in a grid count as taken.
    TControlGrid grid;
    EXPECT_EQ(places(ControlGridPlaces(c.rows, &grid)), QString::fromLatin1(c.expected)) << c.name;
    EXPECT_EQ(grid.Count(), c.rows.size()) << c.name;
  }
}

TEST(GraphicLayouts, PlaceChecksAndPositions) {
  TControlGrid grid;
  struct Case {
    int x, y;
    bool free;
  };
  // Columns are limited to 0 to 9, while the rows tried show no limit: 50 and even -3 are free.
  grid.Record(7, 3, 1);
  for (const Case& c : {Case{3, 1, false}, Case{3, 2, true}, Case{0, 50, true}, Case{9, 0, true}, Case{10, 0, false},
                        Case{-1, 0, false}, Case{4, -3, true}})
    EXPECT_EQ(grid.IsControlPlaceFree(c.x, c.y), c.free) << c.x << "," << c.y;
  EXPECT_EQ(grid.PlaceOf(7), QPoint(3, 1));
  EXPECT_EQ(grid.PlaceOf(8), QPoint(-1, -1));
  // A taken place: first one row down, then along the row in the walk's direction.
  TControlGrid taken;
  // Column 0 is taken on rows 0 and 1. The outdoor unit finds 0,0 and then 0,1 occupied and moves
  // along row 1 to 1,1; the next unit follows at 2,1.
  taken.Record(99, 0, 0);
  taken.Record(98, 0, 1);
  EXPECT_EQ(places(ControlGridPlaces({gridRow(1, 0, 1), gridRow(2, 0, 8)}, &taken)), "1,1 2,1");

  EXPECT_EQ(ControlPosition({0, 0}), QPointF(40, 20));
  // Columns are 240 apart and rows 200, and the first place is at 40, 20. The small terms are
  // shifts that differ from place to place: 4,2 comes to 1001, 424 and 9,1 to 2200, 220.
  EXPECT_EQ(ControlPosition({4, 2}), QPointF(240 * 4 + 1 + 40, 400 + 4 + 20));
  EXPECT_EQ(ControlPosition({9, 1}), QPointF(240 * 9 + 0 + 40, 200 + 0 + 20));
  EXPECT_EQ(SplitPosition(0, 1), QPointF(40, 220));
  // Split columns are 130 apart: 40 + 3 * 130 = 430.
  EXPECT_EQ(SplitPosition(3, 0), QPointF(430, 20));
}

TEST(GraphicLayouts, SortedByHeightGroupKindAndRemoteGroupUntilPlacesAreStored) {
  auto row = [](int id, double height, int order, int group = -1, int rcs = -1, int master = 0, int x = 0) {
    TBranchRow r;
    r.Id = id;
    r.Height = height;
    r.SortOrder = order;
    r.X = x;
    r.HasLine = order != 1;
    r.Line.ChBoxGroup = group;
    r.Line.RcsGroup = rcs;
    r.Line.RcsMaster = master;
    return r;
  };
  // At height 0 the outdoor unit comes first, then the rows without a box: 8 at X 2 before 7 at X
  // 4, then remote group 2 with master 0 before master 1. Box 3 and its unit 4 follow, and 5 at
  // height 2 is last.
  QList<TBranchRow> rows = {row(5, 2, 3), row(4, 0, 3, 1), row(3, 0, 2, 1), row(2, 0, 3, -1, 2, 1),
                            row(6, 0, 3, -1, 2, 0), row(1, 0, 1), row(7, 0, 3, -1, -1, 0, 4), row(8, 0, 3, -1, -1, 0, 2)};
  // Copied before sorting, since the indexes below go by this first order.
  QList<TBranchRow> stored = rows;
  SortForLayout(rows);
  QStringList ids;
  for (const TBranchRow& r : rows) ids << QString::number(r.Id);
  EXPECT_EQ(ids.join(' '), "1 8 7 6 2 3 4 5");
  // Places stored: the order of the stored layout, a unit without index (new) last.
  const int index[] = {3, 1, 0, 2, 5, 4, 7, 6};
  for (int i = 0; i < stored.size(); ++i) stored[i].Index = index[i];
  SortForLayout(stored);
  ids.clear();
  for (const TBranchRow& r : stored) ids << QString::number(r.Id);
  EXPECT_EQ(ids.join(' '), "4 2 5 1 6 8 7 3");
}

TEST(GraphicLayouts, RemoteControlGroups) {
  // One master and two slaves of group 1, a lone unit, a master of group 2 after them.
  const TRcsLayout l = RemoteControlGroups(
      {{"1", "RC-E5"}, {"", ""}, {"1", ""}, {"2", "RC-E5"}, {"1", ""}}, "M", "S");
  EXPECT_EQ(l.Captions, (QStringList{"M1", "", "S1", "M2", "S1"}));
  ASSERT_EQ(l.Links.size(), 2);
  EXPECT_EQ(l.Links[0], (TLayoutCable{0, PinsRemote, 2, PinsRemote, TCableColour::Grey}));
  EXPECT_EQ(l.Links[1], (TLayoutCable{2, PinsRemote, 4, PinsRemote, TCableColour::Grey}));
  EXPECT_TRUE(RemoteControlGroups({}).Links.isEmpty());
}

TEST(GraphicLayouts, PortCables) {
  // Port p uses the bits 2p - 1 and 2p: port 3 gives 32 + 64 = 96.
  EXPECT_EQ(PortPins(1), 6);   // pins 1 and 2
  EXPECT_EQ(PortPins(3), 96);  // pins 5 and 6
  EXPECT_EQ(PortPins(0), 0);
  EXPECT_EQ(PortPins(8), 0);  // beyond the connector's pin sets
  // Row 1 goes to port 3. Row 2 has port -1 and gets no cable. The flag of row 3 adds a second
  // cable between the remote pins, so three rows give three cables.
  const QList<TLayoutCable> c = PortCables(0, {{1, 3, false}, {2, -1, false}, {3, 1, true}});
  ASSERT_EQ(c.size(), 3);
  EXPECT_EQ(c[0], (TLayoutCable{0, 96, 1, PinsControl, TCableColour::Blue}));
  EXPECT_EQ(c[1], (TLayoutCable{0, 6, 3, PinsControl, TCableColour::Blue}));
  EXPECT_EQ(c[2], (TLayoutCable{0, PinsRemote, 3, PinsRemote, TCableColour::Blue}));
  EXPECT_TRUE(PortCables(-1, {{1, 3, false}}).isEmpty());  // no outdoor entity
}

TEST(GraphicLayouts, ControlLineAndBoxChains) {
  auto blue = [](int a, int b) { return TLayoutCable{a, PinsControl, b, PinsControl, TCableColour::Blue}; };
  auto red = [](int a, TCablePins p, int b) { return TLayoutCable{a, p, b, PinsControl, TCableColour::Red}; };
  // OU, box 1 with two units, a free unit, a ventilation unit off and one on the central control.
  const TControlLine l = ControlLine({{0, ikOutdoorUnit},
                                      {1, ikChBox, 1},
                                      {2, ikIndoorUnit, 1},
                                      {3, ikIndoorUnit, 1},
                                      {4, ikIndoorUnit, -1},
                                      {5, ikIndoorUnit, -1, true, false},
                                      {6, ikIndoorUnit, -1, true, true}});
  EXPECT_EQ(l.Cables, (QList<TLayoutCable>{blue(0, 1), blue(1, 4), blue(4, 6), red(1, PinsRemote, 2), red(2, PinsControl, 3)}));
  EXPECT_EQ(l.StartEnd, -1);
  EXPECT_EQ(l.EndEnd, -1);

  // Without outdoor unit: line ends at both ends of the chain.
  const TControlLine free = ControlLine({{0, ikIndoorUnit}, {1, ikIndoorUnit}});
  EXPECT_EQ(free.Cables, (QList<TLayoutCable>{blue(0, 1)}));
  EXPECT_EQ(free.StartEnd, 0);
  EXPECT_EQ(free.EndEnd, 1);

  // Units of a box before it (the sorted table put them there) are reached backwards; units
  // after the box and then before it are reached by wrapping round.
  const TControlLine back = ControlLine({{0, ikIndoorUnit, 3}, {1, ikIndoorUnit, 3}, {2, ikChBox, 3}});
  EXPECT_EQ(back.Cables, (QList<TLayoutCable>{red(2, PinsRemote, 1), red(1, PinsControl, 0)}));
  EXPECT_EQ(back.StartEnd, 2);
  const TControlLine round = ControlLine({{0, ikIndoorUnit, 3}, {1, ikChBox, 3}, {2, ikIndoorUnit, 3}});
  EXPECT_EQ(round.Cables, (QList<TLayoutCable>{red(1, PinsRemote, 2), red(2, PinsControl, 0)}));
}

TEST(GraphicLayouts, OutdoorUnitPorts) {
  auto line = [](int id, int group, const char* hp, bool known = true) { return TPortLine{id, group, hp, known}; };
  struct Case {
    const char* name;
    QList<TPortLine> lines;
    int maxUnits;
    QHash<int, int> ports;
    QList<int> stoppers;
  };
  // On six ports group 1 has 1 to 3 and group 2 has 4 to 6, filled from the upper end: two units
  // of group 1 take 2 and 3. Within a range 1.5 comes before 1, and 1 before 2; equal powers keep
  // their line order. The stoppers are not simply the free ports: the four-port case leaves 3 open
  // and expects one stopper, at 4.
  const Case cases[] = {
      {"5 lines, group 1 of 2: ports 2 and 3, a stopper at 1",
       {line(1, 1, "2.0"), line(2, 1, "1.5"), line(3, 2, "1"), line(4, 2, "1"), line(5, 2, "1.5")}, 6,
       {{2, 2}, {1, 3}, {5, 4}, {3, 5}, {4, 6}}, {1}},
      {"6 lines, group 1 of 3: ports 1 to 3, no stopper",
       {line(1, 1, "1"), line(2, 1, "2"), line(3, 1, "1.5"), line(4, 2, "1"), line(5, 2, "1"), line(6, 2, "1")}, 6,
       {{3, 1}, {1, 2}, {2, 3}, {4, 4}, {5, 5}, {6, 6}}, {}},
      {"4 lines, group 2 of 2: ports 5 and 6, a stopper at 4",
       {line(1, 1, "1"), line(2, 1, "1"), line(3, 2, "2.5"), line(4, 2, "10")}, 6,
       {{1, 2}, {2, 3}, {4, 5}, {3, 6}}, {1, 4}},
      {"the horse power read as text: 10 before 2.5", {line(1, 0, "2.5"), line(2, 0, "10")}, 2, {{2, 1}, {1, 2}}, {}},
      {"one unit on a two-port unit: port 2, a stopper at 1", {line(7, 0, "2.0")}, 2, {{7, 2}}, {1}},
      {"a unit missing from the reference data is not counted", {line(1, 0, "2.0"), line(2, 0, "", false)}, 3,
       {{1, 3}}, {1, 2}},
      {"a group that does not fit its range takes the lowest free ports",
       {line(1, 1, "1"), line(2, 1, "1"), line(3, 1, "1")}, 6, {{1, 1}, {2, 2}, {3, 3}}, {}},
      {"more units than free ports stay unnumbered", {line(1, 1, "1"), line(2, 1, "1"), line(3, 1, "1")}, 2, {}, {1}},
      // The outdoor unit's own ports bound every range: a small outdoor unit's units are each
      // on a terminal it has.
      {"group 1 of 2 on a two-port unit: ports 1 and 2", {line(1, 1, "0.8"), line(2, 1, "0.8")}, 2,
       {{1, 1}, {2, 2}}, {}},
      {"group 1 of 1 on a one-port unit: port 1", {line(1, 1, "1.0")}, 1, {{1, 1}}, {}},
      {"group 2 of 2 on a four-port unit: ports 1 and 2, a stopper at 4", {line(1, 2, "1"), line(2, 2, "1.3")}, 4,
       {{2, 1}, {1, 2}}, {4}},
      {"group 1 and another group meeting on a three-port unit",
       {line(1, 0, "1"), line(2, 1, "1"), line(3, 1, "1.3")}, 3, {{1, 3}, {3, 1}, {2, 2}}, {}},
  };
  for (const Case& c : cases) {
    const TPortPlan p = NumberPorts(c.lines, c.maxUnits);
    EXPECT_EQ(p.Ports, c.ports) << c.name;
    EXPECT_EQ(p.Stoppers, c.stoppers) << c.name;
  }
}
