// The drawing document's tables and mappings as tables of cases: the creation option, the
// item kinds that may hang under each other, the label kinds, the series flags and the
// central-station addressing with its modulo.
#include <gtest/gtest.h>

#include <QHash>

#include "drawings/core/uCentralStationAddresses.h"
#include "drawings/core/uDrawingTables.h"

namespace {

// Below 100 the tested options are the layout mode themselves, with import source -1. From 100 on
// the mode is 4 and the source is what exceeds 100, so 105 gives mode 4 and source 5.
TEST(DrawingTables, OptionMapsToLayoutModeAndImportSource) {
  struct Case {
    int option, mode, source;
  };
  const Case cases[] = {{-1, -1, -1}, {0, 0, -1}, {1, 1, -1}, {3, 3, -1}, {99, 99, -1}, {100, 4, 0}, {105, 4, 5}};
  for (const Case& c : cases) {
    const TLayoutOption o = LayoutOptionOf(c.option);
    EXPECT_EQ(o.LayoutMode, c.mode) << c.option;
    EXPECT_EQ(o.ImportSource, c.source) << c.option;
  }
}

TEST(DrawingTables, ItemKindsAllowOnlyConnectionsBothSidesAccept) {
  // The source answers one key and gives a null string for the rest, so this refill empties the
  // other captions. The tables are shared between tests, and what is filled here stays until the
  // next refill.
  RefillDrawingTables([](const QString& key) { return key == "_ItemPipe" ? QStringLiteral(" Pipe ") : QString(); });
  EXPECT_EQ(ItemKinds()[ikPipe].Caption, "Pipe");  // trimmed
  struct Case {
    int parent, child;
    bool allowed;
  };
  // Order counts: a pipe may carry an indoor unit, but not the reverse. Parent -1 and child 11 lie
  // outside the kinds 0 to 10 and must be refused.
  const Case cases[] = {
      {ikOutdoorUnit, ikPipe, true},     {ikPipe, ikIndoorUnit, true},      {ikMultikit, ikHeader, true},
      {ikHeader, ikMultikit, false},     // a multikit never hangs under a header
      {ikChBox, ikChBox, false},         // nor a change-over box under another
      {ikChBox, ikMultikit, true},       {ikIndoorUnit, ikPipe, false},     {ikPipe, ikOutdoorUnit, false},
      {ikOutdoorUnit, ikChBox, true},    {ikMultikit, ikStopper, true},     {ikPipe, ikVirtualIU, true},
      {ikStopper, ikPipe, false},        {ikCentralStation, ikPipe, false}, {ikPipe, ikNone, false},
      {ikHeader, ikQMark, true},         {-1, ikPipe, false},               {ikPipe, 11, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CanConnect(c.parent, c.child), c.allowed) << c.parent << " -> " << c.child;
  // One value per item kind, by index. The loop runs to ItemKindCount, so a new kind needs its
  // value here too, or the read passes the end of the array.
  const int connections[] = {1, 2, 3, 2, 2, 1, 1, 0, 0, 1, 1};
  for (int k = 0; k < ItemKindCount; ++k) EXPECT_EQ(ItemKinds()[k].PipeConnections, connections[k]) << k;
}

TEST(DrawingTables, LabelKindsTakeTheirColumnsAndTranslatedAffixes) {
  // The blanks matter to the result: "Ref " is stored trimmed, " L: " keeps both blanks, and "H="
  // gains one in front. A key not in the hash gives an empty text.
  const QHash<QString, QString> texts = {{"_PrefLibPipeH", "H="},  {"_PrefLibLPipeS", " L: "}, {"_SuffLibPipeL", " m"},
                                         {"_MnuLibComment", "Comment"}, {"_PrefLibRef", "Ref "}, {"_LibHeaderOrientV", "Vertical"}};
  RefillDrawingTables([&](const QString& key) { return texts.value(key); });
  struct Case {
    int index;
    const char* column;
    const char* prefix;
    const char* suffix;
  };
  // Label 6 gets none of the texts above and still has a prefix of two blanks. Label 9 has no
  // column, so users of the table must expect an empty one.
  const Case cases[] = {{0, "DI_REFERENCE", "Ref", ""},       {2, "DI_PIPING_LENGTH", "", "m"},
                        {3, "DI_PIPING_HEIGHT", " H=", ""},   {4, "DI_LIQUID_PIPE_SIZE", " L: ", ""},
                        {6, "DI_HP_GAZ_PIPE_SIZE", "  ", ""}, {9, "", "", ""},
                        {10, "DI_COMMENT", "", ""},           {11, "DI_INFO", "", ""}};
  for (const Case& c : cases) {
    const TLabelKindRow& row = LabelKinds()[c.index];
    EXPECT_EQ(row.Column, c.column) << c.index;
    EXPECT_EQ(row.Prefix, c.prefix) << c.index;
    EXPECT_EQ(row.Suffix, c.suffix) << c.index;
  }
  EXPECT_EQ(LabelKinds()[10].MenuCaption, "Comment");
  EXPECT_EQ(HeaderCaptions().OrientV, "Vertical");
}

TEST(DrawingTables, OppositeDirections) {
  // 1 and 3 swap, as do 2 and 4; the other values tried, from -1 to 6, give 0.
  const int expected[] = {0, 3, 4, 1, 2, 0, 0};
  for (int d = 0; d <= 6; ++d) EXPECT_EQ(OppositeDirection(d), expected[d]) << d;
  EXPECT_EQ(OppositeDirection(-1), 0);
}

TEST(DrawingTables, SeriesFlagsOfCategoryAndOutdoorUnit) {
  const QStringList packaged = {"RVO-25VUNZB1"};
  auto list1 = [](const QString& c) { return c.contains("VUQ3"); };
  auto list2 = [](const QString& c) { return c == "RVO-40VUQ2"; };
  struct Case {
    const char* category;
    const char* code;
    TSeriesFlags expected;
  };
  auto flags = [](auto set) {
    TSeriesFlags f;
    set(f);
    return f;
  };
  // Category and code add up: VRF2PKVL gives KvlKdm, and the code VRO-16KPWA adds OilSeries to it.
  // WMB and WMB_VRF raise separate flags, neither implying the other.
  const Case cases[] = {
      {"VRF2PKVL", "VRO-8KVL2", flags([](TSeriesFlags& f) { f.KvlKdm = true; })},
      {"VRF3PKDM", "VRO-6KDM3", flags([](TSeriesFlags& f) { f.KvlKdm = true; })},
      {"vrf2pkvl", "VRO-8KVL2", {}},  // case-sensitive
      {"VRF2PKZB", "VRO-5KZB1", flags([](TSeriesFlags& f) { f.Kzb = true; })},
      {"VRF2PKVL", "VRO-16KPWA", flags([](TSeriesFlags& f) { f.KvlKdm = f.OilSeries = true; })},
      {"VRF2PKVL", "VRO-14KVLY", flags([](TSeriesFlags& f) { f.KvlKdm = f.OilSeries = true; })},
      {"X", "A-PLQT1-PLQTS-PLOV", flags([](TSeriesFlags& f) { f.Plqt1 = f.Plqts = f.Plov = true; })},
      {"MONO", "RVO-25VUNZB1", flags([](TSeriesFlags& f) { f.PackagedModels = true; })},
      {"XOJ", "", flags([](TSeriesFlags& f) { f.Xoj = true; })},
      {"OXK", "", flags([](TSeriesFlags& f) { f.Oxk = true; })},
      {"WMB", "", flags([](TSeriesFlags& f) { f.Wmb = true; })},
      {"WMB_VRF", "", flags([](TSeriesFlags& f) { f.WmbVrf = true; })},
      {"KELDA", "", flags([](TSeriesFlags& f) { f.Kelda = true; })},
      {"KELDA_VRF", "", flags([](TSeriesFlags& f) { f.KeldaVrf = true; })},
      {"MULTI", "RVO-52VUQ3", flags([](TSeriesFlags& f) { f.OuList1 = true; })},
      {"MULTI", "RVO-40VUQ2", flags([](TSeriesFlags& f) { f.OuList2 = true; })},
      {"VRF2PKVRT", "", flags([](TSeriesFlags& f) { f.Kvrt = true; })},
      {"VRF3PKVRTH", "", flags([](TSeriesFlags& f) { f.Kvrt = true; })},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(SeriesFlagsOf(c.category, c.code, packaged, list1, list2) == c.expected) << c.category << " " << c.code;
}

TEST(CentralStationAddresses, CountModuloTheStationsOutdoorUnits) {
  // The default item id is group * 100, so rows of different groups are different units unless an
  // item is passed.
  auto ou = [](int group, int ss = 1, int item = 0) {
    TAddressRow r;
    r.Kind = 5;
    r.GroupId = group;
    r.ItemId = item ? item : group * 100;
    r.StationControlled = ss;
    return r;
  };
  // first, second and written run parallel to rows. For a row that is not written, the numbers in
  // first and second are fillers that are not compared.
  struct Case {
    const char* name;
    QList<TAddressRow> rows;
    int max;
    QList<int> first;
    QList<int> second;
    QList<bool> written;
  };
  TAddressRow vent;
  vent.Kind = 6;
  vent.GroupId = 2;
  vent.ItemId = 250;
  vent.HeatExchanger = true;
  vent.StationControlled = 1;
  // Shares group 2 with the heat exchanger row but has its own item id. The exchanger takes number
  // 2 after the two outdoor units, while this row is written with 0.
  TAddressRow sameGroupUnit = vent;
  sameGroupUnit.HeatExchanger = false;
  sameGroupUnit.ItemId = 251;
  // This unit takes two numbers in a row: after unit 1 has 0 it gets 1 and 2, and the next unit
  // gets 3.
  TAddressRow twoAddresses = ou(3);
  twoAddresses.IndoorUnitItems = 5;
  twoAddresses.TwoAddresses = 3;
  TAddressRow twoUncontrolled = twoAddresses;
  twoUncontrolled.StationControlled = 0;
  // Numbers count up from 0 and wrap at max: with 4, the fifth unit has 4 modulo 4, again 0. A max
  // of 0 must give 0 instead of a division by zero. A repeated item id is neither written nor
  // counted.
  const Case cases[] = {
      {"modulo", {ou(1), ou(2), ou(3), ou(4), ou(5)}, 4, {0, 1, 2, 3, 0}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}},
      {"no station", {ou(1), ou(2)}, 0, {0, 0}, {0, 0}, {1, 1}},
      {"not controlled takes none", {ou(1), ou(2, 0), ou(3)}, 8, {0, 0, 1}, {0, 0, 0}, {1, 1, 1}},
      {"repeat of an outdoor unit", {ou(1, 1, 7), ou(1, 0, 7), ou(2)}, 8, {0, 0, 1}, {0, 0, 0}, {1, 0, 1}},
      {"ventilation unit takes its own", {ou(1), ou(2), vent, sameGroupUnit}, 8, {0, 1, 2, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}},
      {"second address", {ou(1), twoAddresses, ou(4)}, 4, {0, 1, 3}, {0, 2, 0}, {1, 1, 1}},
      {"second address without station control", {twoUncontrolled}, 4, {0}, {1}, {1}},
  };
  for (const Case& c : cases) {
    const QList<TAddressAnswer> a = AssignCentralStationAddresses(c.rows, c.max);
    ASSERT_EQ(a.size(), c.rows.size()) << c.name;
    for (int i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].Written, c.written[i]) << c.name << " row " << i;
      if (!a[i].Written) continue;
      EXPECT_EQ(a[i].First, c.first[i]) << c.name << " row " << i;
      EXPECT_EQ(a[i].Second, c.second[i]) << c.name << " row " << i;
    }
  }
}

}  // namespace
