// The tree queries of the piping calculation (junctions, the branch table's layout values), the
// rule control table against an outdoor unit's limits, the press-fitted connection pieces of a
// run, and the writes a run leaves: on item trees held in memory and on a real user database.
#include <gtest/gtest.h>

#include <QSet>

#include "Comp/AA_Fonctions.h"
#include "app/uCoreServices.h"
#include "app/uOutdoorUnitLimit.h"
#include "app/uQ.h"
#include "drawings/core/uDrawing_Calculation.h"
#include "drawings/core/uDrawingTables.h"
#include "drawings/core/uTypeTc.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/CoreServicesStub.h"

namespace qvtest {
namespace {

// The items as a table, the way the document holds them.
std::unique_ptr<TMemTable> itemsTable(const QList<TCalculationItem>& items) {
  auto t = std::make_unique<TMemTable>();
  // These four integer columns are all the table carries, so only queries on the tree's shape can
  // run on it; sizes, lengths and layout tags of the items are not copied.
  for (const char* f : {"DI_ID", "DI_PARENT", "DI_TYPE", "DI_TARGET"}) t->FieldDefs().Add(f, ftInteger);
  t->CreateTable();
  for (const TCalculationItem& i : items) {
    t->Append();
    t->FieldByName("DI_ID")->SetValue(i.Id);
    // A root item has parent 0 and gets no value here, so its DI_PARENT stays null in the table,
    // while the list form of the same item holds 0.
    if (i.Parent) t->FieldByName("DI_PARENT")->SetValue(i.Parent);
    t->FieldByName("DI_TYPE")->SetValue(i.Kind);
    t->FieldByName("DI_TARGET")->SetValue(i.Target);
    t->Post();
  }
  return t;
}

// Installs a stub as the core services for one test and puts the former services back at the end.
// Services is declared before previous_, so the stub is fully built before its address is handed
// out. The destructor body runs before the members are destroyed, so nothing is left pointing at a
// dead stub. Swapping the two members would break the first half of that.
class ServicesScope {
 public:
  ServicesScope() : previous_(SetCoreServices(&Services)) {}
  ~ServicesScope() { SetCoreServices(previous_); }
  CoreServicesStub Services;

 private:
  TCoreServices* previous_;
};

// ---------------------------------------------------------------- junctions

TEST(PipingJunctions, SuccessorsDecideAJunction) {
  TDrawing_Calculation c;
  c.OutdoorUnitCode = "OU-8";
  // Item 2 is the one asked about in each case. Pipes and change-over boxes between it and the
  // next kit do not count as successors, a header counts like a multikit, and a single indoor unit
  // among the successors or a third kit makes the answer false.
  struct Case {
    const char* name;
    QList<TCalculationItem> items;
    bool junction;
  } cases[] = {
      {"a multikit and a header through pipes",
       {CalcItem(1, 0, ikOutdoorUnit), CalcItem(2, 1, ikMultikit), CalcItem(3, 2, ikPipe), CalcItem(4, 3, ikMultikit),
        CalcItem(5, 2, ikPipe), CalcItem(6, 5, ikHeader)},
       true},
      {"a multikit and an indoor unit",
       {CalcItem(1, 0, ikOutdoorUnit), CalcItem(2, 1, ikMultikit), CalcItem(3, 2, ikMultikit), CalcItem(4, 2, ikIndoorUnit)},
       false},
      {"a change-over box is passed through",
       {CalcItem(1, 0, ikOutdoorUnit), CalcItem(2, 1, ikMultikit), CalcItem(3, 2, ikChBox), CalcItem(4, 3, ikMultikit),
        CalcItem(5, 2, ikMultikit)},
       true},
      {"three kits below",
       {CalcItem(1, 0, ikOutdoorUnit), CalcItem(2, 1, ikMultikit), CalcItem(3, 2, ikMultikit), CalcItem(4, 2, ikMultikit),
        CalcItem(5, 2, ikHeader)},
       false},
  };
  // The list and the table built from it go through separate overloads of IsJunction, and both
  // have to give the same answer, so a change to one rule must be made in both.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(c.IsJunction(k.items, 2), k.junction);
    auto table = itemsTable(k.items);
    EXPECT_EQ(c.IsJunction(table.get(), 2), k.junction);
  }
}

TEST(PipingJunctions, CountedAndLimitedOnTheItemsTable) {
  // Catches the messages that CheckJunctionLimit reports, so the test can count and read them.
  ServicesScope scope;
  TDrawing_Calculation c;
  // OU - K2 - (K3 - (K5, K6), K4 - (K7 - (K9, K10), K8)): K2, K3 and K4 are junctions, K7 too.
  QList<TCalculationItem> items = {CalcItem(1, 0, ikOutdoorUnit), CalcItem(2, 1, ikMultikit), CalcItem(3, 2, ikMultikit),
                                   CalcItem(4, 2, ikMultikit),    CalcItem(5, 3, ikMultikit), CalcItem(6, 3, ikMultikit),
                                   CalcItem(7, 4, ikMultikit),    CalcItem(8, 4, ikMultikit), CalcItem(9, 7, ikMultikit),
                                   CalcItem(10, 7, ikIndoorUnit)};
  auto table = itemsTable(items);
  // Items 2, 3 and 4 each lead to two multikits. Item 7 leads to multikit 9 and indoor unit 10,
  // which is a mixed pair as in the second case of the test above, and the remaining kits have
  // nothing below them. That gives 3.
  EXPECT_EQ(c.CountJunctions(items), 3);
  // The table keeps its row and its filter, and every row counts whatever the filter.
  table->SetFilter("DI_TYPE = 2");
  table->SetFiltered(true);
  // The cursor is moved off the first row on purpose: a count that walks the table and leaves it
  // at the top would otherwise go unnoticed.
  table->First();
  table->Next();
  const int current = table->FieldByName("DI_ID")->AsInteger();
  EXPECT_EQ(c.CountJunctions(table.get()), 3);
  EXPECT_EQ(table->FieldByName("DI_ID")->AsInteger(), current);
  EXPECT_TRUE(table->Filtered());
  EXPECT_EQ(table->Filter(), "DI_TYPE = 2");

  // The limit is exclusive: three junctions pass against 4 and are refused against 3. Only the
  // refusal reports a message, which is why the error list is still empty after the first call.
  EXPECT_TRUE(c.CheckJunctionLimit(table.get(), 4));
  EXPECT_TRUE(scope.Services.Errors.isEmpty());
  EXPECT_FALSE(c.CheckJunctionLimit(table.get(), 3));
  ASSERT_EQ(scope.Services.Errors.size(), 1);
  EXPECT_TRUE(scope.Services.Errors[0].endsWith(" (3)")) << scope.Services.Errors[0].toStdString();
  // No items table (no drawing loaded): nothing to refuse, even with a limit of 0.
  TMemTable closed;
  // Both forms of a missing table are tried, a null pointer and a table object that was never
  // created. The limit of 0 would refuse even a count of zero junctions if the exclusive
  // comparison were reached, so the check has to return before it.
  EXPECT_TRUE(c.CheckJunctionLimit(nullptr, 0));
  EXPECT_TRUE(c.CheckJunctionLimit(&closed, 0));
  EXPECT_EQ(scope.Services.Errors.size(), 1);
}

// ---------------------------------------------------------------- the branch table

TEST(PipingBranchTable, LayoutValuesAndLines) {
  TDrawing_Calculation c;
  c.OutdoorUnitCode = "OU-8";
  // OU - K2 - (pipe 5 m - IU4 3 m, CH5 - IU6); IU4 has the usual layout tags.
  QList<TCalculationItem> items = {CalcItem(1, 0, ikOutdoorUnit), CalcItem(2, 1, ikMultikit, {}, 2), CalcItem(3, 2, ikPipe, {}, 5),
                                   CalcItem(4, 3, ikIndoorUnit, {}, 3), CalcItem(5, 2, ikChBox, {}, 1),
                                   CalcItem(6, 5, ikIndoorUnit, {}, 2)};
  // The tags follow one another as name and value up to the semicolon. "#X" is also the beginning
  // of "#X_COMMENT", so a reader that searches for the short tag depends on the plain one standing
  // first. The X value has a decimal point and the Y value a decimal comma, and both must be read.
  items[3].Datas3 = "#INDEX7;#X10.5;#Y2,5;#CON_NB1;#X_COMMENT3;#Y_COMMENT4;#SHOWCOMMENTTrue;#COMMENT;";
  // A show flag other than "True" has to read as false, and the text after "#COMMENT" may contain
  // a space.
  items[5].Datas3 = "#SHOWCOMMENTmaybe;#COMMENTLift shaft;";
  QHash<int, TBranchLine> lines;
  TBranchLine line;
  line.ChBoxGroup = 2;
  line.RcsMaster = 1;
  line.UseCcs = true;
  line.IuType = "QJX";
  // The lines are looked up by a key of their own and not by the item's Id: item 4 finds its line
  // under 40 and item 5 under 50. Nothing is inserted that item 6 could find.
  lines.insert(40, line);  // IU4's line
  lines.insert(50, TBranchLine{3, 1, 0, false, {}});
  const QList<TBranchRow> rows = c.BuildBranchTable(items, true, false, &lines);
  // Six items give five rows because the pipe piece is passed through and gets no row of its own.
  ASSERT_EQ(rows.size(), 5);
  QHash<int, TBranchRow> byId;
  // Indexing by Id keeps the checks free of the row order. For an unknown Id, QHash::value returns
  // a default row, so it is the filled values, such as the index 7 of item 4, that prove a row was
  // there.
  for (const TBranchRow& r : rows) byId.insert(r.Id, r);
  const TBranchRow iu = byId.value(4);
  EXPECT_EQ(iu.Index, 7);
  EXPECT_DOUBLE_EQ(iu.TagX, 10.5);  // the first "#X" is the plain one
  EXPECT_DOUBLE_EQ(iu.TagY, 2.5);
  EXPECT_DOUBLE_EQ(iu.CommentX, 3);
  EXPECT_DOUBLE_EQ(iu.CommentY, 4);
  EXPECT_TRUE(iu.CommentShow);
  EXPECT_EQ(iu.Comment, "");
  // The pipe piece passed through adds nothing: the multikit's 2 m and the unit's own 3 m.
  EXPECT_DOUBLE_EQ(iu.Length, 5);
  ASSERT_TRUE(iu.HasLine);
  EXPECT_EQ(iu.Line.ChBoxGroup, 2);
  // The test left this field of the line unset; -1 is its default and has to come through
  // unchanged, since 0 is a value a group can have.
  EXPECT_EQ(iu.Line.RcsGroup, -1);
  EXPECT_EQ(iu.Line.RcsMaster, 1);
  EXPECT_TRUE(iu.Line.UseCcs);
  EXPECT_EQ(iu.Line.IuType, "QJX");
  EXPECT_TRUE(byId.value(5).HasLine);  // a change-over box takes its line as well
  EXPECT_EQ(byId.value(5).Line.ChBoxGroup, 3);
  EXPECT_FALSE(byId.value(6).HasLine);  // no line handed over for it
  EXPECT_FALSE(byId.value(6).CommentShow);
  EXPECT_EQ(byId.value(6).Comment, "Lift shaft");
  EXPECT_FALSE(byId.value(2).HasLine);  // multikits take no line
  EXPECT_EQ(byId.value(1).Index, 0);

  // Without lines nothing of them is filled; a damaged "#INDEX" reads as 0, the rest as written.
  EXPECT_FALSE(c.BuildBranchTable(items, true, false).at(2).HasLine);
  items[5].Datas3 = "#INDEXtwo;#X4;";
  QList<TBranchRow> damaged;
  // The word after "#INDEX" is no number. The conversion must not throw, because one damaged item
  // would then cost the whole branch table, and the tags after it must still be read.
  EXPECT_NO_THROW(damaged = c.BuildBranchTable(items, true, false));
  int found = 0;
  for (const TBranchRow& r : damaged)
    if (r.Id == items[5].Id) {
      ++found;
      EXPECT_EQ(r.Index, 0);
      EXPECT_DOUBLE_EQ(r.TagX, 4);
    }
  // Proves that the loop above really met the item once; without it a missing row would skip both
  // checks and the test would still pass.
  EXPECT_EQ(found, 1);
}

// ReadBranchLines keys its result by IS_ID and turns raw columns into the fields that
// BuildBranchTable copies to its rows. The two rows are chosen as opposites: the first has a
// remote control code and no box group, the second a box group and no code.
TEST(PipingBranchTable, LinesReadFromTheirTable) {
  TMemTable t;
  for (const char* f : {"IS_ID", "IS_CHBOX_GROUP", "IS_RCS_GROUP"}) t.FieldDefs().Add(f, ftInteger);
  for (const char* f : {"IS_RC_CODE", "IS_SS_CODE", "IS_IU_TYPE"}) t.FieldDefs().Add(f, ftString, 20);
  t.CreateTable();
  t.Append();
  t.FieldByName("IS_ID")->SetValue(1);
  t.FieldByName("IS_RCS_GROUP")->SetValue(4);
  t.FieldByName("IS_RC_CODE")->SetValue("RC-1");
  t.FieldByName("IS_SS_CODE")->SetValue("1");
  t.FieldByName("IS_IU_TYPE")->SetValue("QJX");
  t.Post();
  t.Append();
  t.FieldByName("IS_ID")->SetValue(2);
  // A stored 0 has to stay 0, whereas the null of the first row becomes -1. Treating both alike
  // would lose the difference between group 0 and no group.
  t.FieldByName("IS_CHBOX_GROUP")->SetValue(0);
  t.FieldByName("IS_SS_CODE")->SetValue("x");
  t.Post();
  const QHash<int, TBranchLine> lines = ReadBranchLines(&t);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[1].ChBoxGroup, -1);
  EXPECT_EQ(lines[1].RcsGroup, 4);
  // The master flag is derived from IS_RC_CODE: the row with "RC-1" gives 0, and the row where the
  // code was left null gives 1.
  EXPECT_EQ(lines[1].RcsMaster, 0);
  // Only the text "1" in IS_SS_CODE has been seen to switch this on; the "x" of the second row
  // reads as false.
  EXPECT_TRUE(lines[1].UseCcs);
  EXPECT_EQ(lines[1].IuType, "QJX");
  EXPECT_EQ(lines[2].ChBoxGroup, 0);
  EXPECT_EQ(lines[2].RcsMaster, 1);
  EXPECT_FALSE(lines[2].UseCcs);
}

// ---------------------------------------------------------------- the rule control table

TEST(PipingControls, RatioTexts) {
  // With strict set, each number must stay at or below its maximum: 12/11 against 15/10 fails on
  // the 11. Without it the second number is a lower bound instead: 58/42 meets 60/40, but 60/39
  // fails because 39 is below 40. A text that does not split into exactly two numbers, such as
  // "15", "5" or "1/2/3", passes, and a decimal comma equals a decimal point.
  struct Case {
    const char *current, *maximum;
    bool strict, ok;
  } cases[] = {
      {"12/0", "15/10", true, true},   {"12/11", "15/10", true, false}, {"16/0", "15/10", true, false},
      {"99/99", "15", true, true},     {"55/45", "60/40", false, true}, {"65/35", "60/40", false, false},
      {"58/42", "60/40", false, true}, {"60/39", "60/40", false, false}, {"5", "60/40", false, true},
      {"1/2/3", "60/40", false, true}, {"12,5/0", "12.5/1", true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.current << " against " << k.maximum);
    EXPECT_EQ(CompareRatioText(k.current, k.maximum, k.strict), k.ok);
  }
}

// A catalogue with a single outdoor unit. The caller chooses its limits and, where the code itself
// matters, its name; an engine with any other OutdoorUnitCode finds no limits in it.
std::shared_ptr<TCalculationReference> limitsCatalogue(const QHash<QString, QString>& limits,
                                                       const QString& code = "OU-8") {
  auto r = std::make_shared<TCalculationReference>();
  TCalcOutdoorUnit ou;
  ou.Technology = "VRF2PKVL";
  ou.Limits = limits;
  ou.BalanceRatio = "60/40";
  ou.BalanceMaxBranches = "2";
  r->OutdoorUnits.insert(code, ou);
  // The fields are unit code, case, number of boxes and height. The row used is the one with the
  // smallest box count that still covers the drawing: three boxes in case 1 skip the row for 2 and
  // take the row for 4, so 10. The OU-9 row with its 99 is there to show up if the unit code were
  // ignored, since five boxes on OU-8 must find no row.
  r->ChBoxHeights = {{"OU-8", 1, 2, 15}, {"OU-8", 1, 4, 10}, {"OU-8", 2, 4, 5}, {"OU-9", 1, 8, 99}};
  return r;
}

// Returns a reference into the engine's Controls, so it is valid only until the next
// BuildPipingControls on that engine. A caller that rebuilds has to ask again.
const TPipingControl& control(const TDrawing_Calculation& c, int id) {
  // Static, so that the reference returned for a missing rule outlives the call. ADD_FAILURE marks
  // the test as failed but does not stop it, hence something must be returned.
  static const TPipingControl none;
  for (const TPipingControl& r : c.Controls)
    if (r.Id == id) return r;
  ADD_FAILURE() << "no control " << id;
  return none;
}

TEST(PipingControls, EveryRuleAgainstItsLimit) {
  // Some limits are lists of "from:value" steps. "1:100/17:120/33:150" with 20 indoor units falls
  // into the step from 17 and gives 120; "0:40/1:30" is picked by whether headers are used. The
  // entry "bad" is no number and has to read as 0, so that anything measured against it fails.
  const QHash<QString, QString> limits = {
      {"OU_MAX_LEN_BTW_OU_AND_FAR_IU", "1:100/17:120/33:150"},
      {"OU_MAX_LEN_FROM_OU_TO_ALL_IU", "300"},
      {"OU_MAX_LEN_FIRST_MKIT_TO_ALL_IU", "40"},
      {"OU_MAX_HEIGHT_BTW_OU_AND_IU", "50"},
      {"OU_MAX_HEIGHT_BTW_OU_UNDER_IU", "15"},
      {"OU_MAX_HEIGHT_BTW_EACH_IU", "bad"},
      {"OU_MAX_LEN_BTW_FIRST_MKIT_N_IU", "40"},
      {"OU_MAX_LEN_BTW_MKIT_AND_IU", "0:40/1:30"},
      {"OU_MAX_HEIGHT_BTW_IU_SAME_CHBOX", "15"},
      {"OU_MAX_LEN_BTW_IU_SAME_CHBOX", "15/10"},
      {"OU_MAX_HEIGHT_BTW_MK_AND_IU", "30"},
      {"OU_MAX_LEN_BTW_OU_AND_FAR_MK", "1:40/9:60"},
      {"OU_MAX_LEN_BTW_IU_TWIN", "8"},
      {"OU_MAX_LEN_BTW_IU_TRIPLE", "9"},
      {"OU_MAX_LEN_BTW_IU_QUAD", "10"},
      {"OU_MAX_LEN_BTW_MKIT_AND_IU_2HP", "15"},
  };
  // A case changes a fresh engine through set, then names one rule and what it must show. Current
  // and maximum are compared as text, so the number formatting is tested too. Heights carry a
  // sign: units above the outdoor unit are negative, so rule 8 shows its limit 15 as -15 and
  // accepts -12 but not -16.
  struct Case {
    const char* name;
    std::function<void(TDrawing_Calculation&)> set;
    int id;
    const char *current, *maximum;
    bool ok;
  } cases[] = {
      {"farthest unit within the count's limit", [](auto& c) { c.Measures.LenOuIu = 118; }, 1, "118", "120", true},
      {"farthest unit over it", [](auto& c) { c.Measures.LenOuIu = 121; }, 1, "121", "120", false},
      {"total length", [](auto& c) { c.Measures.LenTotal = 250.5; }, 2, "250.5", "300", true},
      {"first multikit to all units", [](auto& c) { c.Measures.LenTotalFirstMkitIu = 41; }, 3, "41", "40", false},
      {"height: the larger of both limits", [](auto& c) { c.Measures.HeightOuIu = 50; }, 4, "50", "50", true},
      {"a limit that is no number fails", [](auto& c) { c.Measures.HeightBtwIu = 0.5; }, 5, "0.5", "0", false},
      {"nothing measured meets an empty limit", [](auto&) {}, 5, "0", "0", true},
      {"first multikit to the farthest unit", [](auto& c) { c.Measures.LenFirstMkitIu = 40; }, 6, "40", "40", true},
      {"a length within 1e-4 of its limit meets it", [](auto& c) { c.Measures.LenFirstMkitIu = 40.00005; }, 6,
       "40.00005", "40", true},
      {"a length 2e-4 over its limit fails", [](auto& c) { c.Measures.LenFirstMkitIu = 40.0002; }, 6, "40.0002",
       "40", false},
      {"lowest unit below", [](auto& c) { c.Measures.LowestIu = 49; }, 7, "49", "50", true},
      {"lowest unit above the outdoor unit counts 0", [](auto& c) { c.Measures.LowestIu = -3; }, 7, "0", "50", true},
      {"highest unit 12 m above", [](auto& c) { c.Measures.HighestIu = -12; }, 8, "-12", "-15", true},
      {"highest unit 16 m above", [](auto& c) { c.Measures.HighestIu = -16; }, 8, "-16", "-15", false},
      {"highest unit within 1e-4 of 15 m above", [](auto& c) { c.Measures.HighestIu = -15.00005; }, 8, "-15.00005",
       "-15", true},
      {"lowest unit within 1e-4 of 50 m below", [](auto& c) { c.Measures.LowestIu = 50.00005; }, 7, "50.00005", "50",
       true},
      {"highest unit below counts 0", [](auto& c) { c.Measures.HighestIu = 4; }, 8, "0", "-15", true},
      {"multikit to unit, without headers", [](auto& c) { c.Measures.LenBtwMkitAndIu = 35; }, 9, "35", "40", true},
      {"multikit to unit, with headers",
       [](auto& c) {
         // Headers switch "0:40/1:30" from its first to its second value, so the 35 that passed in
         // the case before now exceeds 30.
         c.UseHeaders = true;
         c.Measures.LenBtwMkitAndIu = 35;
       },
       9, "35", "30", false},
      {"boxes, no unit below: case 1",
       [](auto& c) {
         // Three boxes lie between the catalogue's rows for 2 and 4, and the row for 4 applies
         // with its height of 10. The row for 2 would allow 15 and let 11 pass.
         c.ChBoxCount = 3;
         c.Measures.HeightBtwChBox = 11;
       },
       10, "11", "10", false},
      {"boxes, a unit below: case 2",
       [](auto& c) {
         c.ChBoxCount = 3;
         // A unit below moves the lookup to case 2, whose row allows 5 instead of 10. A height
         // equal to the limit is still accepted.
         c.NoIndoorUnitBelow = false;
         c.Measures.HeightBtwChBox = 5;
       },
       10, "5", "5", true},
      {"more boxes than any row: no limit", [](auto& c) { c.ChBoxCount = 5; }, 10, "0", "0", true},
      {"units of a box", [](auto& c) { c.Measures.HeightBtwIuSameChBox = 16; }, 11, "16", "15", false},
      {"lengths after boxes met", [](auto& c) { c.Measures.LenTotalAfterChBox = "12/0"; }, 12, "12/0", "15/10", true},
      {"lengths after boxes over", [](auto& c) { c.Measures.LenTotalAfterChBox = "12/11"; }, 12, "12/11", "15/10",
       false},
      {"multikit to unit height", [](auto& c) { c.Measures.HeightBtwMkAndIu = 30; }, 13, "30", "30", true},
      {"farthest multikit by count",
       [](auto& c) {
         // Nine is exactly where the second step of "1:40/9:60" begins, so the start of a step
         // belongs to it: 55 passes against 60 and would fail against 40.
         c.IndoorUnitCount = 9;
         c.Measures.LenOuMk = 55;
       },
       14, "55", "60", true},
      {"no oil to provide", [](auto&) {}, 15, "0", "-1", true},
      {"oil to provide", [](auto& c) { c.Measures.OilToProvide = 0.4; }, 15, "0.4", "-1", false},
      {"twin with two units",
       [](auto& c) {
         // Rules 16, 17 and 18 share the one measure LengthBtwIuTwin, and the number of indoor
         // units decides which of them shows it.
         c.IndoorUnitCount = 2;
         c.Measures.LengthBtwIuTwin = 9;
       },
       16, "9", "8", false},
      {"twin with three units",
       [](auto& c) {
         // With three units the length of 9 belongs to rule 17, so rule 16 has to show 0 although
         // the measure is filled and would exceed its limit of 8.
         c.IndoorUnitCount = 3;
         c.Measures.LengthBtwIuTwin = 9;
       },
       16, "0", "8", true},
      {"triple with three units",
       [](auto& c) {
         c.IndoorUnitCount = 3;
         c.Measures.LengthBtwIuTwin = 9;
       },
       17, "9", "9", true},
      {"quad of a packaged line without headers",
       [](auto& c) {
         // For this technology the rule is switched off without headers: both the current value
         // and the limit read 0, although 11 was measured and the catalogue has a limit of 10.
         c.TechnologyCategory = "KELDA";
         c.IndoorUnitCount = 4;
         c.Measures.LengthBtwIuTwin = 11;
       },
       18, "0", "0", true},
      {"quad of a packaged line with headers",
       [](auto& c) {
         c.TechnologyCategory = "KELDA";
         // The only difference in kind from the case before: headers bring the rule back, and 11
         // against 10 fails.
         c.UseHeaders = true;
         c.IndoorUnitCount = 4;
         c.Measures.LengthBtwIuTwin = 11;
       },
       18, "11", "10", false},
      {"second total of a single-circuit unit", [](auto& c) { c.Measures.LenTotal2 = 1; }, 19, "1", "0", false},
      {"2 HP units", [](auto& c) { c.Measures.LenBtwMkitAndIu2Hp = 15; }, 20, "15", "15", true},
      {"balancing ratio met",
       [](auto& c) {
         // All three settings are needed: the rule must apply, the number of branch starts must be
         // below the unit's maximum of 2, and only then does the ratio decide. When the rule does
         // not apply, the limit stays empty and the control passes, as the last case shows.
         c.BalancingRuleApplies = true;
         c.BranchStartCount = 1;
         c.Measures.BalanceRatio = "55/45";
       },
       21, "55/45", "60/40", true},
      {"balancing ratio off on both numbers",
       [](auto& c) {
         c.BalancingRuleApplies = true;
         c.BranchStartCount = 1;
         c.Measures.BalanceRatio = "65/35";
       },
       21, "65/35", "60/40", false},
      {"balancing rule not applying", [](auto& c) { c.Measures.BalanceRatio = "0/0"; }, 21, "0/0", "", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new engine for each case, since a measure left from the one before could make another rule
    // fail or pass.
    TDrawing_Calculation c;
    c.SetReference(limitsCatalogue(limits));
    c.OutdoorUnitCode = "OU-8";
    c.TechnologyCategory = "VRF2PKVL";
    // Set before the case's own changes, so that a case can replace the count. Twenty keeps the
    // twin, triple and quad rules out of play unless a case asks for them.
    c.IndoorUnitCount = 20;
    k.set(c);
    c.BuildPipingControls(false);
    // The fixed size and order are part of the contract: Id n stands at index n - 1. Both are
    // asserted, not just expected, because the lines after them index the list.
    ASSERT_EQ(c.Controls.size(), 21);
    for (int i = 0; i < 21; ++i) ASSERT_EQ(c.Controls[i].Id, i + 1);
    const TPipingControl& r = control(c, k.id);
    EXPECT_EQ(r.Current, k.current);
    EXPECT_EQ(r.Maximum, k.maximum);
    // The result is checked on its own and not worked out from the two texts, because they do not
    // always tell it: rule 15 shows 0 against -1 and passes, and fails as soon as any oil has to
    // be provided.
    EXPECT_EQ(r.ControlOk, k.ok);
    EXPECT_EQ(r.Column(), PipingControlColumns()[k.id - 1]);
    // Rule 21 is left out here because it can carry a message, which the next test looks at.
    if (k.id != 21) {
      EXPECT_TRUE(r.Msg.isEmpty());
    }
  }
  // One column more than there are rules. The additional one stands last, so the mapping of a rule
  // to column Id - 1 is not shifted by it.
  EXPECT_EQ(PipingControlColumns().size(), 22);
  EXPECT_EQ(PipingControlColumns().last(), "DR_BAL_RULE_LEN_F_L_IU");
}

TEST(PipingControls, BranchStartsOfTheBalancingRule) {
  TDrawing_Calculation c;
  c.SetReference(limitsCatalogue({}));
  c.OutdoorUnitCode = "OU-8";
  c.BalancingRuleApplies = true;
  // This ratio meets the catalogue's 60/40, so the number of branch starts alone decides the
  // outcome in both halves of the test.
  c.Measures.BalanceRatio = "55/45";
  c.BranchStartCount = 1;
  c.BuildPipingControls(false);
  EXPECT_TRUE(control(c, 21).ControlOk);
  EXPECT_TRUE(control(c, 21).Msg.isEmpty());
  // Two branch starts fail whatever the ratio, with the message: the unit allows one more than
  // its count of branch starts.
  c.BranchStartCount = 2;
  c.BuildPipingControls(false);
  EXPECT_FALSE(control(c, 21).ControlOk);
  // The number in the text is the catalogue's maximum less one: 2 - 1 = 1.
  EXPECT_EQ(control(c, 21).Msg, "Only 1 main branch allowed, which must be the first multikit.");
}

TEST(PipingControls, LimitsSetOnTheDrawingWin) {
  TDrawing_Calculation c;
  c.SetReference(limitsCatalogue({{"OU_MAX_LEN_FROM_OU_TO_ALL_IU", "300"},
                                  {"OU_MAX_LEN_BTW_FIRST_MKIT_N_IU", "40"},
                                  {"OU_MAX_LEN_BTW_MKIT_AND_IU", "40"},
                                  {"OU_MAX_LEN_BTW_IU_TWIN", "8"}},
                                 "RVO-72VUQ4"));
  c.OutdoorUnitCode = "RVO-72VUQ4";  // a two-circuit unit: its second total is limited
  // Stands in for the stored drawing row. The middle column is created but given no value, so it
  // is null and must fall back to the outdoor unit's 40; reading the null as 0 would make the rule
  // fail for any length.
  TMemTable drawing;
  for (const char* f : {"DR_LEN_TOTAL_LIMIT", "DR_LEN_TOTAL_FIRST_MKIT_IU_LIMT", "DR_LEN_BTW_MKIT_AND_IU_LIMIT"})
    drawing.FieldDefs().Add(f, ftFloat);
  drawing.CreateTable();
  drawing.Append();
  drawing.FieldByName("DR_LEN_TOTAL_LIMIT")->SetValue(250);
  drawing.FieldByName("DR_LEN_BTW_MKIT_AND_IU_LIMIT")->SetValue(45);
  drawing.Post();
  c.BuildPipingControls(false, &drawing);
  EXPECT_EQ(control(c, 2).Maximum, "250");
  EXPECT_EQ(control(c, 6).Maximum, "40");  // null: the outdoor unit's
  EXPECT_EQ(control(c, 9).Maximum, "45");
  // No limit or drawing field set in this test holds 35. It goes with the two-circuit unit; a
  // single-circuit unit such as OU-8 shows 0 in this rule.
  EXPECT_EQ(control(c, 19).Maximum, "35");
  // Without a known outdoor unit every limit is empty and only measured values fail.
  c.OutdoorUnitCode = "NONE";
  // One measure is set and the others stay 0. Against the empty limit 0, the measured 1 fails in
  // rule 1 while the unmeasured length of rule 3 passes.
  c.Measures.LenOuIu = 1;
  c.BuildPipingControls(false);
  EXPECT_EQ(control(c, 1).Maximum, "0");
  EXPECT_FALSE(control(c, 1).ControlOk);
  EXPECT_TRUE(control(c, 3).ControlOk);
}

// ---------------------------------------------------------------- press-fitted connection pieces

TLoktubeRow tube(const QString& code, const QString& reference, int collector, double inlet, double outlet) {
  // The fields are filled by position, so this line has to follow any change in the order of the
  // struct's members.
  return TLoktubeRow{code, reference, 0, collector, inlet, outlet};
}
TConnectorRow connector(const QString& code, double inlet, double outlet, int flare = 0, int withoutLokring = 0,
                        int stopper = 0) {
  // The struct takes the two sizes last, after the flags, while this helper takes them right after
  // the code so that the flags can be left out in the usual case. One code fills both text fields.
  return TConnectorRow{code, code, 0, flare, withoutLokring, stopper, inlet, outlet};
}

std::shared_ptr<TCalculationReference> piecesCatalogue() {
  auto r = std::make_shared<TCalculationReference>();
  r->Loktubes = {tube("YT-9", "LOKTUBE YT 9", 0, 9.52, 9.52),      tube("YP-15", "LOKTUBE YP 15", 0, 15.88, 15.88),
                 tube("YT-15", "LOKTUBE YT 15", 0, 15.88, 15.88),  tube("YT-22", "LOKTUBE YT 22", 0, 22.22, 22.22),
                 tube("YT-28", "LOKTUBE YT 28", 0, 28.6, 28.6),    tube("YT-35", "LOKTUBE YT 35", 0, 34.92, 34.92),
                 tube("H-15", "LOKTUBE H 15", 1, 15.88, 12.7),     tube("H-22", "LOKTUBE H 22", 1, 22.22, 15.88),
                 tube("H-22B", "LOKTUBE H 22B", 1, 22.22, 19.05)};
  TLoktubeRow retired = tube("YT-22-OLD", "LOKTUBE YT 22", 0, 22.22, 22.22);
  retired.RefState = 1;
  // Index 3 is the place of the current YT-22, so the retired piece lands directly before it with
  // the same reference and sizes. A search that ignored RefState would meet it first and return
  // YT-22-OLD.
  r->Loktubes.insert(3, retired);
  r->Connectors = {connector("C22-15", 22.22, 15.88), connector("C22-19", 22.22, 19.05),
                   connector("C22-22", 22.22, 22.22), connector("C28-22", 28.6, 22.22),
                   connector("C28-25", 28.6, 25.4),   connector("C28-15", 28.6, 15.88),
                   connector("F22-15", 22.22, 15.88, 1), connector("S22", 22.22, 0, 0, 0, 1),
                   connector("S19", 19.05, 0, 0, 0, 1), connector("C19-15", 19.05, 15.88),
                   connector("C19-12", 19.05, 12.7),  connector("F15-X", 15.88, 15.88, 1),
                   connector("W15", 15.88, 9.52, 0, 1), connector("C15-9", 15.88, 9.52),
                   connector("C15-12", 15.88, 12.7),  connector("C15-15", 15.88, 15.88),
                   connector("S15", 15.88, 0, 0, 0, 1), connector("C9-15", 9.52, 15.88)};
  // The box's own pipe sizes, against which the sizes of the drawing are compared. The key must
  // equal the code of the box item in the test that uses it.
  TCalcChBox box;
  box.GasLpFromOutdoor = 15.88;
  box.GasLpToIndoor = 9.52;
  r->ChBoxes.insert("XB-6.0R1", box);
  return r;
}

// Sizes stored on the items as text; a size of 0 is a free outlet.
TCalculationItem sized(TCalculationItem i, const QString& liquid, const QString& gas, const QString& gasHp = {}) {
  i.LiquidSize = liquid;
  i.GasLpSize = gas;
  i.GasHpSize = gasHp;
  return i;
}

// Sets by hand what the recap needs apart from the items: the item to start from and the counts
// from which the pieces are numbered. The kit count must include headers and kits that are no
// press-fitted pieces, or the numbers will not end at 1 for the top piece.
TDrawing_Calculation recapEngine(const QList<TCalculationItem>& items, int start, int multikits, int boxes = 0) {
  TDrawing_Calculation c;
  c.SetReference(piecesCatalogue());
  c.CopyDrawingItems(items);
  c.RecapStart = start;
  c.FreeMultikitCount = multikits;
  c.SheetChBoxCount = boxes;
  return c;
}

// Handed to BuildLokringRecap as its reader for size texts, because the items hold their sizes as
// text.
double plain(const QString& text) { return StrToFloatDotComma(text, true); }

// Finds a row by item and pipe line: 1 is the gas line, 3 the high-pressure line, and a
// change-over box has its row under 0. The pointer goes into the caller's list, so the list must
// stay alive, and it is null when there is no such row.
const TLokringRecapRow* rowOf(const QList<TLokringRecapStep>& steps, int id, int line) {
  for (const TLokringRecapStep& s : steps)
    for (const TLokringRecapRow& r : s.Rows)
      if (r.ItemId == id && r.Line == line) return &r;
  return nullptr;
}

TEST(LokringRecap, YPiecesByTheirLargestSize) {
  // The largest size picks the piece, and the connectors then lead from the piece's size to each
  // pipe. In the first case 22.22 picks YT-22; A joins 22.22 to 22.22, B goes to the 15.88 of item
  // 3 and C to the 19.05 of item 4. When no connector fits, its code stays empty even though a
  // piece was chosen, as with 41.3, which falls back to YT-35.
  struct Case {
    const char* name;
    QString inlet, outletA, outletB;
    int family;
    const char *code, *a, *b, *c;
    // Cases that leave this out keep the catalogue's 28.6. A pipe of 25.4 has no piece of its own
    // size and takes the one whose inlet is 28.6; with 28.62 the match fails, and the row is still
    // planned but without codes.
    double oneInchPiece = 28.6;  // the inlet of the catalogue's 28.6 piece
  } cases[] = {
      {"22.22 with 15.88 and 19.05", "22.22", "19.05", "15.88", 0, "YT-22", "C22-22", "C22-15", "C22-19"},
      {"one inch takes the 28.6 piece", "25.4", "22.22", "15.88", 0, "YT-28", "C28-25", "C28-15", "C28-22"},
      {"a piece of 28.62 is not the one-inch piece", "25.4", "22.22", "15.88", 0, "", "", "", "", 28.62},
      {"the YP family", "15.88", "9.52", "9.52", 1, "YP-15", "C15-15", "C15-9", "C15-9"},
      {"no piece of the size: the last", "41.3", "9.52", "9.52", 0, "YT-35", "", "", ""},
      {"small sizes: the first", "6.35", "6.35", "6.35", 0, "YT-9", "", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // OU - K2 - (IU3, IU4): the kit's gas line lists its own size and then its outlets, the last
    // successor first.
    TCalculationItem kit = sized(CalcItem(2, 1, ikMultikit), "9.52", k.inlet);
    kit.Multikit = k.family;
    const QList<TCalculationItem> items = {CalcItem(1, 0, ikOutdoorUnit), kit,
                                           sized(CalcItem(3, 2, ikIndoorUnit), "6.35", k.outletB),
                                           sized(CalcItem(4, 2, ikIndoorUnit), "6.35", k.outletA)};
    auto catalogue = piecesCatalogue();
    // Each call of piecesCatalogue builds a new object, so changing a row here does not reach
    // other cases.
    for (TLoktubeRow& t : catalogue->Loktubes)
      if (t.Code == QLatin1String("YT-28")) t.Inlet = k.oneInchPiece;
    TDrawing_Calculation engine = recapEngine(items, 2, 1);
    // Replaces the unchanged catalogue that recapEngine has just set.
    engine.SetReference(catalogue);
    const QList<TLokringRecapStep> steps = engine.BuildLokringRecap(plain);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_FALSE(steps[0].Delete);
    ASSERT_EQ(steps[0].Rows.size(), 2);  // no high-pressure line
    const TLokringRecapRow* gas = rowOf(steps, 2, 1);
    ASSERT_TRUE(gas);
    EXPECT_EQ(gas->Type, ikMultikit);
    EXPECT_EQ(gas->Number, 1);
    EXPECT_EQ(gas->DrawingId, 1);
    EXPECT_EQ(gas->Code, k.code);
    EXPECT_EQ(gas->CodeA, k.a);
    EXPECT_EQ(gas->CodeB, k.b);
    EXPECT_EQ(gas->CodeC, k.c);
    EXPECT_TRUE(rowOf(steps, 2, 2));
  }
}

TEST(LokringRecap, SuccessorsFirstAndNumberedFromTheTop) {
  // OU - K2 - (pipe - K4 [not a press-fitted piece] - (K6 - (IU8, IU9), IU7), IU3); sizes of a
  // run win over the stored ones.
  TCalculationItem k4 = sized(CalcItem(4, 5, ikMultikit), "9.52", "19.05");
  // On a multikit, 0 and 1 choose between the two piece families and 2 means no press-fitted
  // piece. On a header it is already 1 that means this, as the header test shows.
  k4.Multikit = 2;
  const QList<TCalculationItem> items = {CalcItem(1, 0, ikOutdoorUnit),
                                         sized(CalcItem(2, 1, ikMultikit), "9.52", "22.22", "19.05"),
                                         sized(CalcItem(3, 2, ikIndoorUnit), "6.35", "15.88"),
                                         sized(CalcItem(5, 2, ikPipe), "", ""),
                                         k4,
                                         sized(CalcItem(6, 4, ikMultikit), "9.52", "15.88"),
                                         sized(CalcItem(7, 4, ikIndoorUnit), "6.35", "12.7"),
                                         sized(CalcItem(8, 6, ikIndoorUnit), "6.35", "9.52"),
                                         sized(CalcItem(9, 6, ikIndoorUnit), "6.35", "9.52")};
  TDrawing_Calculation c = recapEngine(items, 2, 3);
  // Id is the item the run's sizes belong to. They replace the stored 15.88 of item 6 by 22.22,
  // which changes the chosen piece from a 15.88 one to YT-22.
  TSectionRow run;
  run.Id = 6;
  run.Liquid = 9.52;
  run.GasLp = 22.22;
  c.Sections << run;
  const QList<TLokringRecapStep> steps = c.BuildLokringRecap(plain);
  ASSERT_EQ(steps.size(), 3);
  // The walk finishes everything below a kit before the kit itself: 6 is below 4, and 4 is below
  // 2.
  EXPECT_EQ(steps[0].ItemId, 6);
  EXPECT_EQ(steps[1].ItemId, 4);
  // The step is still planned, with no rows, because rows stored for this kit by an earlier run
  // have to be removed.
  EXPECT_TRUE(steps[1].Delete);
  EXPECT_TRUE(steps[1].Rows.isEmpty());
  EXPECT_EQ(steps[2].ItemId, 2);
  // The deepest pieces get the highest numbers.
  EXPECT_EQ(rowOf(steps, 6, 1)->Number, 3);
  // Numbers count down from 3 along the steps. Item 4 uses up number 2 although it has no rows; if
  // it were skipped, the top kit would end at 2.
  EXPECT_EQ(rowOf(steps, 2, 1)->Number, 1);
  EXPECT_EQ(rowOf(steps, 6, 1)->Code, "YT-22");  // the run's 22.22, not the stored 15.88
  // A high-pressure line only where a size above 0 exists.
  EXPECT_TRUE(rowOf(steps, 2, 3));
  EXPECT_FALSE(rowOf(steps, 6, 3));
  // The pipe, item 5, is replaced by what follows it, so item 4 is returned as a successor of item
  // 2 next to the directly attached unit 3.
  EXPECT_EQ(c.CollectRecapChildren(2, false), QList<int>({3, 4}));
}

TEST(LokringRecap, HeadersTakeStoppersOnFreeOutlets) {
  // OU - H2 - (IU3 12.7, IU4 15.88, IU5 15.88): four outlets with the header's own 22.22 inlet,
  // the fourth free.
  const QList<TCalculationItem> items = {CalcItem(1, 0, ikOutdoorUnit), sized(CalcItem(2, 1, ikHeader), "9.52", "22.22"),
                                         sized(CalcItem(3, 2, ikIndoorUnit), "6.35", "12.7"),
                                         sized(CalcItem(4, 2, ikIndoorUnit), "6.35", "15.88"),
                                         sized(CalcItem(5, 2, ikIndoorUnit), "6.35", "15.88")};
  const QList<TLokringRecapStep> steps = recapEngine(items, 2, 1).BuildLokringRecap(plain);
  const TLokringRecapRow* gas = rowOf(steps, 2, 1);
  ASSERT_TRUE(gas);
  EXPECT_EQ(gas->Type, ikHeader);
  // Inlet 22.22 and largest outlet 15.88 pick the collector piece of those sizes.
  EXPECT_EQ(gas->Code, "H-22");
  EXPECT_EQ(gas->CodeA, "C22-22");
  EXPECT_EQ(gas->CodeA2, "S22");
  // Outlets in the order B (entry 1), B2 (entry 2), C (entry 3), C2 (entry 4, free: a stopper);
  // flare connectors never serve a header.
  EXPECT_EQ(gas->CodeB, "C15-15");
  EXPECT_EQ(gas->CodeB2, "C15-15");
  EXPECT_EQ(gas->CodeC, "C15-12");
  EXPECT_EQ(gas->CodeC2, "S15");
  // A header marked as no press-fitted piece loses its rows.
  QList<TCalculationItem> plainHeader = items;
  // Writing to the copied list detaches it, so the original items keep their value.
  plainHeader[1].Multikit = 1;
  const QList<TLokringRecapStep> none = recapEngine(plainHeader, 2, 1).BuildLokringRecap(plain);
  ASSERT_EQ(none.size(), 1);
  EXPECT_TRUE(none[0].Delete);
}

TEST(LokringRecap, ChangeOverBoxesAdaptTheirPipes) {
  // OU - CH2 (gas 15.88 from the outdoor unit, 9.52 to the units) - IU3; the box is the start.
  const QList<TCalculationItem> items = {CalcItem(1, 0, ikOutdoorUnit), sized(CalcItem(2, 1, ikChBox, "XB-6.0R1"), "9.52", "9.52"),
                                         sized(CalcItem(3, 2, ikIndoorUnit), "6.35", "12.7")};
  const QList<TLokringRecapStep> steps = recapEngine(items, 2, 0, 1).BuildLokringRecap(plain);
  ASSERT_EQ(steps.size(), 1);
  const TLokringRecapRow* box = rowOf(steps, 2, 0);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Type, ikChBox);
  EXPECT_EQ(box->Number, 1);
  EXPECT_EQ(box->Code, "XB-6.0R1");
  EXPECT_EQ(box->CodeA, "F15-X");   // its own 9.52 is the box's size: the flare connector
  EXPECT_EQ(box->CodeA2, "");
  EXPECT_EQ(box->CodeB, "W15");      // 12.7 to the unit: the connector without press ring
  EXPECT_EQ(box->CodeB2, "C15-12");  // and the adapter from the box's 15.88
  EXPECT_EQ(box->CodeC, "");         // no high-pressure size: left empty
  EXPECT_EQ(box->CodeC2, "");
}

// ---------------------------------------------------------------- a drawing of the catalogue

class PipingRulesDbTest : public DrawingDocumentTest {};

TEST_F(PipingRulesDbTest, StoredRowModeReadsTheStoredDrawing) {
  // Fills a few columns of the stored row with values that the engine's own measures do not have,
  // so the source of each control can be told. The ratio columns hold text and must come through
  // as written.
  Exec(userPath, {"UPDATE DRAWING SET DR_LEN_OU_IU = 130, DR_LOWEST_IU = 7, DR_LEN_TOTAL_AFTER_CHBOX = '3/4', "
                  "DR_BAL_RULE_RATIO = '70/30' WHERE DR_ID = 1"});
  TDrawing_Calculation c;
  c.LoadReferenceTables();
  c.OutdoorUnitCode = "VRO-8KVL2";
  c.CopyDrawingItems({CalcItem(1, 0, ikOutdoorUnit, "VRO-8KVL2")});
  // Differs from the stored 130 on purpose: with true handed to BuildPipingControls, the stored
  // row must win over this measure.
  c.Measures.LenOuIu = 12;
  c.BuildPipingControls(true);
  EXPECT_EQ(control(c, 1).Current, "130");
  EXPECT_EQ(control(c, 7).Current, "7");
  EXPECT_EQ(control(c, 2).Current, "0");  // null
  EXPECT_EQ(control(c, 12).Current, "3/4");
  EXPECT_EQ(control(c, 21).Current, "70/30");
  // The outdoor unit's limit comes from the catalogue.
  TQ_Reference q;
  q.SQL().SetText("SELECT OU_MAX_LEN_BTW_OU_AND_FAR_IU FROM OUTDOOR_UNIT WHERE OU_CODE = 'VRO-8KVL2'");
  q.Open();
  ASSERT_FALSE(q.IsEmpty());
  // The catalogue's text can be a list of steps by unit count. It is resolved here for a count of
  // 0, because the engine's IndoorUnitCount was not set.
  EXPECT_DOUBLE_EQ(control(c, 1).Maximum.toDouble(),
                   StrToFloatDotComma(OutdoorUnitLimitForCount(q.Fields()[0]->AsString(), 0), true));
  // A drawing that is not stored reads as nothing.
  c.CopyDrawingItems({[] {
    TCalculationItem i = CalcItem(1, 0, ikOutdoorUnit);
    // The stored row is found through the drawing Id of the items, so an Id without a row is
    // enough to test the missing drawing. Numbers then read "0" and the ratio reads empty, with no
    // value left from the build before.
    i.DrawingId = 999;
    return i;
  }()});
  c.BuildPipingControls(true);
  EXPECT_EQ(control(c, 1).Current, "0");
  EXPECT_EQ(control(c, 21).Current, "");
}

TEST_F(PipingRulesDbTest, ARunWritesTheRecapAndTheChargeOfItsDrawing) {
  // Has to be stored before the drawing is loaded, since the document takes its PressFitted
  // setting from there.
  Exec(userPath, {"UPDATE DRAWING SET DR_USE_LOKRING = 1 WHERE DR_ID = 1"});
  TDrawingDocument doc;
  doc.LoadDrawing(1, 0, false, 1);
  doc.WaitForCalculationStart();
  doc.WaitForCalculation();
  ASSERT_TRUE(doc.PressFitted);
  // Requests a calculation, then waits first for its start and then for its end. The database is
  // read only after both, because the rows are written as part of the run.
  auto run = [&] {
    doc.RequestCalculation(false);
    doc.WaitForCalculationStart();
    doc.WaitForCalculation();
  };
  // The grouping's layout: OU 2 - pipe 3 - K4 - (IU 5, K6 - (IU 7, IU 8)).
  auto recapRows = [] {
    QList<QList<QVariant>> rows;
    TQ_User q;
    // The column order gives the indexes used below: 0 is the row's Id, 1 the item, 2 the line, 3
    // the type, 4 the number, 5 the code and 6 the C2 code. The sorting makes rows 0 and 1 belong
    // to item 4 and rows 2 and 3 to item 6.
    q.SQL().SetText("SELECT LR_ID, DI_ID, LR_LINE, LR_TYPE, LR_NUMBER, LR_CODE, LR_CODE_C2 FROM LOKRING_RECAP "
                    "WHERE DR_ID = 1 ORDER BY DI_ID, LR_LINE");
    q.Open();
    for (; !q.Eof(); q.Next()) {
      QList<QVariant> r;
      for (TField* f : q.Fields()) r << f->Value();
      rows << r;
    }
    return rows;
  };
  const QList<QList<QVariant>> first = recapRows();
  ASSERT_EQ(first.size(), 4);
  // Item, line, type and number of each row. There are two lines per kit, as no high-pressure line
  // is stored here.
  const int expected[4][4] = {{4, 1, 2, 1}, {4, 2, 2, 1}, {6, 1, 2, 2}, {6, 2, 2, 2}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(first[i][1].toInt(), expected[i][0]);
    EXPECT_EQ(first[i][2].toInt(), expected[i][1]);
    EXPECT_EQ(first[i][3].toInt(), expected[i][2]);
    EXPECT_EQ(first[i][4].toInt(), expected[i][3]);  // the deeper kit gets the higher number
    EXPECT_FALSE(first[i][5].toString().isEmpty());
  }
  // The same as the engine plans for the run's sizes.
  const QList<TLokringRecapStep> plan =
      doc.Calculation.BuildLokringRecap([](const QString& t) { return StrToFloatDotComma(t, true); });
  ASSERT_EQ(plan.size(), 2);
  EXPECT_EQ(plan[0].Rows[0].Code, first[2][5].toString());
  // The charge of the lines that carry one, stored and kept.
  EXPECT_DOUBLE_EQ(value("SELECT DR_REFRIGERANT_LOAD_OU FROM DRAWING WHERE DR_ID = 1").toDouble(), 6.8);
  EXPECT_DOUBLE_EQ(doc.Calculation.RefrigerantOutdoor, 6.8);
  EXPECT_NEAR(doc.Calculation.RefrigerantTotal,
              value("SELECT DR_REFRIGERANT_LOAD_TOTAL FROM DRAWING WHERE DR_ID = 1").toDouble(), 1e-9);
  EXPECT_FALSE(doc.Calculation.RecapPending || doc.Calculation.ChargePending);

  // A second run updates the rows in place; a code it does not find keeps the stored one.
  {
    TDataSet* recap = doc.IBQ_Lokring_Recap;
    ASSERT_TRUE(recap->Locate("LR_ID", first[0][0]));
    recap->Edit();
    // A marker text that no catalogue lookup would give, written through the document's own
    // dataset. If it is still there after the next run, the run did not overwrite the column with
    // an empty code.
    recap->FieldByName("LR_CODE_C2")->SetValue("KEPT");
    recap->Post();
  }
  run();
  const QList<QList<QVariant>> second = recapRows();
  ASSERT_EQ(second.size(), 4);
  // Equal row Ids show that the rows were updated; deleting and inserting them again would have
  // been visible here.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(second[i][0], first[i][0]);
  EXPECT_EQ(second[0][6].toString(), "KEPT");

  // A kit marked as no press-fitted piece loses its rows; the other keeps them.
  TMemTable* t = doc.Items();
  ASSERT_TRUE(t->Locate("DI_ID", 6));
  t->Edit();
  // Changes the items in memory only; the next run has to work from them. The value 2 turns the
  // step for item 6 into a deletion.
  t->FieldByName("DI_MULTIKIT")->SetValue(2);
  t->Post();
  run();
  const QList<QList<QVariant>> third = recapRows();
  ASSERT_EQ(third.size(), 2);
  EXPECT_EQ(third[0][1].toInt(), 4);
  EXPECT_EQ(third[1][1].toInt(), 4);
  // The remaining kit is still the top one and keeps number 1, since the marked kit goes on using
  // its own number.
  EXPECT_EQ(third[0][4].toInt(), 1);
}

}  // namespace
}  // namespace qvtest
