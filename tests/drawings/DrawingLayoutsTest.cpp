// The layouts of a new drawing as functions from the grouping's lines to placed items: the
// automatic snake (mode 0) with its turns, headers and change-over boxes, the three branch
// templates and the copy of another drawing.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include "drawings/core/uDrawingLayouts.h"
#include "drawings/core/uDrawingTables.h"

namespace {

constexpr int N = 1, E = 2, S = 3, W = 4;
TPipeDirections out(std::initializer_list<int> d) {
  TPipeDirections r = 0;
  for (int v : d) r |= DirBit(v);
  return r;
}

QList<TLayoutLine> plainLines(int count) {
  QList<TLayoutLine> lines;
  for (int i = 1; i <= count; ++i) lines.append({i, QStringLiteral("IU%1").arg(i), 0, {}, false, QStringLiteral("R%1").arg(i)});
  return lines;
}

TLayoutContext context() {
  TLayoutContext c;
  c.OutdoorUnitCode = QStringLiteral("OU");
  return c;
}

// "kind@x,y<input>outputs^parent" for each item, so a case reads as the drawing does.
QStringList describe(const TLayoutItems& items) {
  QStringList list;
  for (const TLayoutItem& i : items) {
    QString outs;
    for (int d = 1; d <= 4; ++d)
      if (i.Outputs & DirBit(d)) outs += QString::number(d);
    list << QStringLiteral("%1@%2,%3<%4>%5^%6%7%8")
                .arg(i.Kind)
                .arg(i.X)
                .arg(i.Y)
                .arg(i.Input)
                .arg(outs)
                .arg(i.Parent)
                .arg(i.Target == 2 ? QString() : QStringLiteral(" t%1").arg(i.Target))
                .arg(i.LineId ? QStringLiteral(" L%1").arg(i.LineId) : QString());
  }
  return list;
}

const TLayoutItem* unitOf(const TLayoutItems& items, int line) {
  for (const TLayoutItem& i : items)
    if (i.Kind == ikIndoorUnit && i.LineId == line) return &i;
  return nullptr;
}

TEST(AutomaticLayout, ThreeLinesWithoutKitOrBoxes) {
  const QStringList expected = {"5@0,0<0>3^-1",      "1@0,1<1>2^0",       "2@1,1<4>23^1",     "6@1,2<1>^2 L1",
                                "2@2,1<4>23^2",      "6@2,2<1>^4 L2",     "6@3,1<4>^4 L3"};
  EXPECT_EQ(describe(AutomaticLayout(context(), plainLines(3))), expected);
}

TEST(AutomaticLayout, NoOutdoorUnitWithoutACode) {
  TLayoutContext c = context();
  c.OutdoorUnitCode.clear();
  const TLayoutItems items = AutomaticLayout(c, plainLines(1));
  ASSERT_FALSE(items.isEmpty());
  EXPECT_EQ(items[0].Kind, ikPipe);
  EXPECT_EQ(items[0].Parent, -1);
}

TEST(AutomaticLayout, HeadersOnEveryPipedLineTheLastOneOutputsSouthOnly) {
  TLayoutContext c = context();
  c.Kits = true;
  c.KitKind = ikHeader;
  c.KitCode = QStringLiteral("HDR-3");
  const TLayoutItems items = AutomaticLayout(c, plainLines(3));
  QList<const TLayoutItem*> headers;
  for (const TLayoutItem& i : items)
    if (i.Kind == ikHeader) headers << &i;
  ASSERT_EQ(headers.size(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(headers[k]->X, k + 1);
    EXPECT_EQ(headers[k]->Y, 1);
    EXPECT_EQ(headers[k]->Code, "HDR-3");
    EXPECT_DOUBLE_EQ(headers[k]->PipingLength, k == 0 ? 1.0 : 0.0);
  }
  EXPECT_EQ(headers[2]->Outputs, out({S}));
  // Every unit hangs below its header cell: none at the end of the row.
  for (int line = 1; line <= 3; ++line) {
    const TLayoutItem* u = unitOf(items, line);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->X, line);
    EXPECT_EQ(u->Y, 2);
    EXPECT_EQ(u->Input, N);
  }
}

TEST(AutomaticLayout, TheTenthBranchTurnsTheRowTwoRowsLower) {
  const TLayoutItems items = AutomaticLayout(context(), plainLines(12));
  const QStringList d = describe(items);
  // Line 10's branch at x = 10 still outputs east and south; the turn pipes are on column 11.
  EXPECT_TRUE(d.contains("2@10,1<4>23^18")) << d.join(' ').toStdString();
  EXPECT_TRUE(d.contains("1@11,1<4>3^20"));
  EXPECT_TRUE(d.contains("1@11,2<1>3^22"));
  EXPECT_TRUE(d.contains("1@11,3<1>4^23"));
  // The next run goes west on row 3; the end line's unit continues the run.
  EXPECT_TRUE(d.contains("2@10,3<2>34^24"));
  const TLayoutItem* last = unitOf(items, 12);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->X, 9);
  EXPECT_EQ(last->Y, 3);
  EXPECT_EQ(last->Input, E);
}

TEST(AutomaticLayout, ATurnOnTheSecondToLastLineAddsNoPipes) {
  const TLayoutItems items = AutomaticLayout(context(), plainLines(11));
  for (const TLayoutItem& i : items)
    if (i.Kind == ikPipe) { EXPECT_EQ(i.X, 0) << "turn pipe at " << i.X << "," << i.Y; }
  const TLayoutItem* last = unitOf(items, 11);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->X, 11);
  EXPECT_EQ(last->Y, 1);
  EXPECT_EQ(last->Input, W);
}

TEST(AutomaticLayout, ChangeOverBoxGroups) {
  // A group of two: the box, a placeholder below it, both units on the palette.
  QList<TLayoutLine> two = {{1, "IU1", 1, "CH-4", false, "A"}, {2, "IU2", 1, "CH-4", false, "B"}};
  EXPECT_EQ(describe(AutomaticLayout(context(), two)),
            QStringList({"5@0,0<0>3^-1", "1@0,1<1>2^0", "4@1,1<4>3^1 L1", "0@1,2<1>^2", "6@0,0<0>^-1 t1 L1",
                         "6@0,0<0>^-1 t1 L2"}));
  // A group of one: the box with its unit below.
  QList<TLayoutLine> one = {{1, "IU1", 1, "CH-4", false, "A"}};
  EXPECT_EQ(describe(AutomaticLayout(context(), one)),
            QStringList({"5@0,0<0>3^-1", "1@0,1<1>2^0", "4@1,1<4>3^1 L1", "6@1,2<1>^2 L1"}));
  // A heat-exchanger unit is shown nowhere and takes no branch.
  QList<TLayoutLine> vent = {{1, "VOR-1", 0, {}, true, "A"}};
  EXPECT_EQ(describe(AutomaticLayout(context(), vent)).mid(2), QStringList({"6@0,0<0>^-1 t0 L1"}));
}

TEST(AutomaticLayout, ABoxInARunMakesTheTurnOneRowLonger) {
  // Ten ungrouped lines, then a group of one and a last ungrouped line after it.
  QList<TLayoutLine> lines = plainLines(9);
  lines.append({10, "IU10", 5, "CH-4", false, "R10"});
  lines.append({11, "IU11", 0, {}, false, "R11"});
  lines.append({12, "IU12", 0, {}, false, "R12"});
  const QStringList d = describe(AutomaticLayout(context(), lines));
  // The group branches at x = 10 (a line without a group follows it) and turns with four pipes.
  EXPECT_TRUE(d.filter("4@10,2").size() == 1) << d.join(' ').toStdString();
  EXPECT_EQ(d.filter(QRegularExpression("^1@11,")).size(), 4);
  EXPECT_EQ(d.filter(QRegularExpression("^2@10,4")).size(), 1);  // the next run is three rows lower
}

TEST(TemplateLayout, ModeOnePlacesFourQualifyingUnitsOrFourPlaceholders) {
  TLayoutContext c = context();
  c.TemplateTakesUnits = true;
  EXPECT_EQ(describe(TemplateLayout(1, c, plainLines(4))),
            QStringList({"5@2,0<0>3^-1", "2@2,1<1>24^0", "2@1,1<2>34^1", "6@0,1<2>^2 L1", "6@1,2<1>^2 L2",
                         "2@3,1<4>23^1", "6@4,1<4>^5 L3", "6@3,2<1>^5 L4"}));
  EXPECT_EQ(describe(TemplateLayout(1, c, plainLines(3))),
            QStringList({"6@0,0<0>^-1 t1 L1", "6@0,0<0>^-1 t1 L2", "6@0,0<0>^-1 t1 L3", "5@2,0<0>3^-1",
                         "2@2,1<1>24^3", "2@1,1<2>34^4", "0@0,1<2>^5", "0@1,2<1>^5", "2@3,1<4>23^4", "0@4,1<4>^8",
                         "0@3,2<1>^8"}));
  c.TemplateTakesUnits = false;
  EXPECT_EQ(TemplateLayout(1, c, plainLines(4)).count(), 4 + 8);
}

TEST(TemplateLayout, ModesTwoAndThreeAndBoxesOncePerGroup) {
  QList<TLayoutLine> lines = {{1, "IU1", 2, "CH-4", false, "A"}, {2, "IU2", 2, "CH-4", false, "B"},
                              {3, "VOR-1", 0, {}, true, "C"}};
  EXPECT_EQ(describe(TemplateLayout(2, context(), lines)),
            QStringList({"6@0,0<0>^-1 t1 L1", "4@0,0<0>^-1 t1 L1", "6@0,0<0>^-1 t1 L2", "6@0,0<0>^-1 t0 L3",
                         "5@0,0<0>3^-1", "2@0,1<1>23^4", "2@1,1<4>23^5", "0@2,1<4>^6", "0@1,2<1>^6",
                         "1@0,2<1>3^5", "1@0,3<1>2^9", "2@1,3<4>23^10", "0@2,3<4>^11", "0@1,4<1>^11"}));
  const QStringList three = describe(TemplateLayout(3, context(), {}));
  EXPECT_EQ(three, QStringList({"5@0,0<0>3^-1", "2@0,1<1>23^0", "2@1,1<4>23^1", "0@2,1<4>^2", "0@1,2<1>^2",
                               "1@0,2<1>3^1", "2@0,3<1>23^5", "2@1,3<4>23^6", "0@2,3<4>^7", "0@1,4<1>^7",
                               "1@0,4<1>3^6", "1@0,5<1>2^10", "2@1,5<4>23^11", "0@2,5<4>^12", "0@1,6<1>^12"}));
  EXPECT_TRUE(TemplateLayout(5, context(), plainLines(2)).isEmpty());
}

TEST(CopyLayout, TakesTheStructureAndFillsUnitsByRoomAndCode) {
  // Source: outdoor unit, pipe, multikit with a unit (room R1, IU1) and a placeholder, a header.
  QList<TSourceItem> source = {
      {10, 0, ikOutdoorUnit, 0, 0, 0, out({S}), 1, 0, 0, "SRC-OU", {}},
      {11, 10, ikPipe, 0, 1, N, out({E}), 2.5, 0, 0, {}, {}},
      {12, 11, ikMultikit, 1, 1, W, out({E, S}), 1, 0, 0, {}, {}},
      {13, 12, ikIndoorUnit, 1, 2, N, 0, 4, 1.5, 99, "IU1", "R1"},
      {14, 12, ikQMark, 2, 1, W, 0, 3, 0.5, 0, {}, {}},
      {15, 11, ikHeader, 0, 3, N, out({S}), 1, 0, 0, "HDR", {}},
  };
  QList<TLayoutLine> lines = {{1, "IU2", 0, {}, false, "R2"},
                              {2, "IU1", 0, {}, false, "R1"},
                              {3, "IU3", 0, {}, false, "R3"},
                              {4, "IU4", 0, {}, false, "R4"}};
  const TLayoutItems items = CopyLayout(context(), lines, source);
  EXPECT_EQ(describe(items), QStringList({"5@0,0<0>3^-1", "1@0,1<1>2^0", "2@1,1<4>23^1", "0@0,3<1>^1",
                                          "6@1,2<1>^2 L2", "6@2,1<4>^2 L1", "6@0,0<0>^-1 t1 L3",
                                          "6@0,0<0>^-1 t1 L4"}));
  EXPECT_EQ(items[0].Code, "OU");  // this drawing's outdoor unit
  EXPECT_DOUBLE_EQ(items[1].PipingLength, 2.5);
  EXPECT_DOUBLE_EQ(items[4].PipingLength, 4);  // the unit kept its place, length and height
  EXPECT_DOUBLE_EQ(items[4].PipingHeight, 1.5);
  // A line put at a placeholder's place starts from the default length and height.
  EXPECT_DOUBLE_EQ(items[5].PipingLength, 1.0);
  EXPECT_DOUBLE_EQ(items[5].PipingHeight, 0.0);
  // Without an outdoor unit in the source nothing is created.
  source.removeFirst();
  EXPECT_TRUE(CopyLayout(context(), lines, source).isEmpty());
  EXPECT_TRUE(CopyLayout(context(), lines, {}).isEmpty());
}

}  // namespace
