// The piping calculation: the sizing rules as tables of cases over a small catalogue held in
// memory, the measures and flags of a run on hand-built item trees, and one run of a drawing
// document over the catalogue of a real reference database.
#include <gtest/gtest.h>

#include <functional>

#include "drawings/core/uDrawing_Calculation.h"
#include "drawings/core/uRefrigerant_Load_Calculation.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/ScopedLocale.h"

namespace qvtest {
namespace {

// Builds a catalogue row for a two-pipe system. HasGasHp follows from gasHp, so leaving out that
// argument gives a row without a high-pressure gas size. Three-pipe and change-over box rows start
// here too, and the caller then sets Pipes and ChBox.
TSectionDiameterRow section(const QString& ou, int first, double hpBreak, const QString& kit, double liquid,
                            double gas, double gasHp = 0, const QString& polygon = {}) {
  TSectionDiameterRow s;
  s.OutdoorUnit = ou;
  s.Pipes = 2;
  s.FirstMultikit = first;
  s.Break = hpBreak;
  s.KitCode = kit;
  s.Liquid = liquid;
  s.Gas = gas;
  s.GasHp = gasHp;
  s.HasGasHp = gasHp > 0;
  s.Polygon = polygon;
  return s;
}

// Leaves the liquid rule and the heat exchanger flag at their defaults, so the catalogue sets them
// afterwards on the entries that need them.
TCalcIndoorUnit unit(double hp, double liquid, double gas) {
  TCalcIndoorUnit u;
  u.HorsePower = hp;
  u.LiquidMm = liquid;
  u.GasMm = gas;
  return u;
}

// A two-pipe outdoor unit "OU-8" (kit RZ-450Y1, 12.7 / 28.58) with the rows of an 8 HP unit,
// a three-pipe "OU-3P" with its change-over boxes, and a few indoor units.
std::shared_ptr<TCalculationReference> catalogue() {
  // Each call makes a new object, so a case can change rows, breaks or balancing values without
  // touching the catalogue of another case.
  auto r = std::make_shared<TCalculationReference>();
  TCalcOutdoorUnit ou;
  ou.Technology = "VRF2PKVL";
  ou.KitCode = "RZ-450Y1";
  ou.LiquidMm = 12.7;
  ou.GasLpMm = 28.58;
  r->OutdoorUnits.insert("OU-8", ou);
  TCalcOutdoorUnit three = ou;
  three.Technology = "VRF3PKDM";
  three.KitCode = "RZ3-450Y3";
  three.GasHpMm = 22.22;
  r->OutdoorUnits.insert("OU-3P", three);
  r->IndoorUnits.insert("IU-1", unit(1, 6.35, 12.7));
  r->IndoorUnits.insert("IU-2", unit(2, 6.35, 12.7));
  r->IndoorUnits.insert("IU-5", unit(5, 9.52, 19.05));
  r->IndoorUnits.insert("IU-5.6", unit(5.6, 9.52, 19.05));
  TCalcIndoorUnit ruled = unit(2, 6.35, 12.7);
  ruled.LiquidRuleLength = 15;
  ruled.LiquidRuleMm = 9.52;
  r->IndoorUnits.insert("IU-RULE", ruled);
  TCalcIndoorUnit exchanger = unit(1, 6.35, 12.7);
  exchanger.HeatExchanger = true;
  r->IndoorUnits.insert("HX-1", exchanger);
  // Tests reach into this list by position, so new rows belong at the end. Index 1 is the 4.01
  // row, 2 the 6.01 row, 3 the first-multikit row and 4 the 12.01 row. The ordinary rows stand by
  // rising break because the sizing takes the first one that fits: 3 HP passes 2.01 and stops at
  // 4.01, which gives RZ-112Y1.
  r->Sections = {section("OU-8", 0, 2.01, "RZ-56Y1", 6.35, 12.7), section("OU-8", 0, 4.01, "RZ-112Y1", 9.52, 15.88),
                 section("OU-8", 0, 6.01, "RZ-224Y1", 9.52, 19.05), section("OU-8", 1, 10.4, "RZ-224Y1", 9.52, 19.05),
                 section("OU-8", 0, 12.01, "RZ-224Y1", 9.52, 22.22)};
  TCalcChBox box;
  box.KitCode = "RZ-224Y1";
  box.LiquidFromOutdoor = "9.52";
  box.GasLpFromOutdoor = 19.05;
  box.GasHpFromOutdoor = 15.88;
  box.LiquidToIndoor = 9.52;
  // Both codes get equal sizes, but a section row is added below for XB-10.0R1 alone. That is how
  // a test tells a box sized from its row (22.22 / 19.05) from one sized from this entry (19.05 /
  // 15.88).
  r->ChBoxes.insert("XB-6.0R1", box);
  r->ChBoxes.insert("XB-10.0R1", box);
  TSectionDiameterRow threeFirst = section("OU-3P", 1, 30, "RZ3-450Y3", 12.7, 28.58, 22.22);
  threeFirst.Pipes = 3;
  // The row names no outdoor unit and is found through its box code. Its liquid is 0, so a box
  // matched to it must still get its 9.52 liquid from the box entry.
  TSectionDiameterRow boxGas = section("", 0, 8, "RZ-224Y1", 0, 22.22, 19.05);
  boxGas.ChBox = "XB-10.0R1";
  boxGas.Pipes = 3;
  r->Sections << threeFirst << boxGas;
  return r;
}

// Gives a calculation its own catalogue, an outdoor unit and a technology, but no items. A test
// must still call CopyDrawingItems before RunCalculation. A test that needs a changed catalogue
// replaces this one with SetReference.
TDrawing_Calculation engine(const QString& ou = "OU-8", const QString& technology = "VRF2PKVL") {
  TDrawing_Calculation c;
  c.SetReference(catalogue());
  c.OutdoorUnitCode = ou;
  c.TechnologyCategory = technology;
  return c;
}

// OU 1 - K2 (10 m) - (IU3 2 HP 5 m, K4 4 m - (IU5 2 HP 3 m, IU6 1 HP 3 m)).
QList<TCalculationItem> twoKits() {
  // The positions in this list matter as well as the ids: the edge cases change items[1] (K2),
  // items[2] (IU3) and items[4] (IU5). The number after the code is the length of the piece
  // leading to the item, followed where given by its height and by a 1 for an item still on the
  // palette.
  return {CalcItem(1, 0, ikOutdoorUnit, "OU-8"), CalcItem(2, 1, ikMultikit, {}, 10), CalcItem(3, 2, ikIndoorUnit, "IU-2", 5),
          CalcItem(4, 2, ikMultikit, {}, 4),     CalcItem(5, 4, ikIndoorUnit, "IU-2", 3), CalcItem(6, 4, ikIndoorUnit, "IU-1", 3)};
}

// Checks one run by hand-computed numbers. The outdoor unit gets no section row, so six items give
// five rows. K4 carries 2 + 1 = 3 HP and K2 adds IU3's 2 HP to make 5. A kit's power is known only
// once its subtree is summed, and K2's row accordingly comes last.
TEST(DrawingCalculation, SizesEveryBranchAndMeasuresTheTree) {
  TDrawing_Calculation c = engine();
  c.CopyDrawingItems(twoKits());
  c.RunCalculation(false, false);
  ASSERT_TRUE(c.HasSections);
  ASSERT_EQ(c.Sections.size(), 5);
  // Rows follow their subtrees; the first multikit comes from the first-multikit rows.
  const TSectionRow* k4 = c.SectionOf(4);
  const TSectionRow* k2 = c.SectionOf(2);
  ASSERT_TRUE(k4 && k2);
  EXPECT_EQ(k4->KitCode, "RZ-112Y1");
  EXPECT_DOUBLE_EQ(k4->CumulPower, 3);
  EXPECT_EQ(k4->Parent, 2);
  EXPECT_EQ(k2->KitCode, "RZ-224Y1");
  EXPECT_DOUBLE_EQ(k2->CumulPower, 5);
  EXPECT_DOUBLE_EQ(k2->GasLp, 19.05);
  EXPECT_EQ(k2->Parent, 1);
  const TSectionRow* iu = c.SectionOf(5);
  ASSERT_TRUE(iu);
  EXPECT_EQ(iu->Parent, 4);
  EXPECT_DOUBLE_EQ(iu->Liquid, 6.35);
  EXPECT_EQ(iu->CorrectRule, 1);
  EXPECT_TRUE(c.Sections.last().Id == 2);

  const TPipingMeasures& m = c.Measures;
  // The farthest unit is 10 + 4 + 3 = 17 m away, and all pieces add up to 10 + 5 + 4 + 3 + 3 = 25
  // m. The two measures from the first multikit leave out K2's own 10 m, which gives 25 - 10 = 15
  // and 17 - 10 = 7.
  EXPECT_DOUBLE_EQ(m.LenOuIu, 17);
  EXPECT_DOUBLE_EQ(m.LenTotal, 25);
  EXPECT_DOUBLE_EQ(m.LenTotalFirstMkitIu, 15);
  EXPECT_DOUBLE_EQ(m.LenFirstMkitIu, 7);
  EXPECT_DOUBLE_EQ(m.LenBtwMkitAndIu, 5);
  EXPECT_DOUBLE_EQ(m.LenBtwMkitAndIu2Hp, 5);
  // The farthest multikit is K4 at 10 + 4 = 14 m. The twin length is the spread between units seen
  // from the first multikit: 7 m to IU5 or IU6 less 5 m to IU3 gives 2.
  EXPECT_DOUBLE_EQ(m.LenOuMk, 14);
  EXPECT_DOUBLE_EQ(m.LengthBtwIuTwin, 2);
  EXPECT_EQ(c.IndoorUnitCount, 3);
  EXPECT_EQ(c.FreeMultikitCount, 2);
  EXPECT_EQ(c.FirstBranch, 2);
  EXPECT_FALSE(c.LengthsNotFilled);
  // All heights are 0 here, and a unit level with the outdoor unit does not count as below it.
  EXPECT_TRUE(c.NoIndoorUnitBelow);
  EXPECT_EQ(m.BalanceRatio, "0/0");
}

// Each case alters the standard two-kit tree or the engine and checks what the run makes of it.
// setUp works on the list before it is copied into the calculation, since later changes to the
// list would not reach the run.
TEST(DrawingCalculation, EdgesOfARun) {
  struct Case {
    const char* name;
    std::function<void(TDrawing_Calculation&, QList<TCalculationItem>&)> setUp;
    std::function<void(const TDrawing_Calculation&)> check;
  };
  const Case cases[] = {
      {"no sheet item longer than 1 m leaves the lengths unfilled",
       [](TDrawing_Calculation&, QList<TCalculationItem>& items) {
         for (TCalculationItem& i : items) i.PipingLength = 1;
       },
       [](const TDrawing_Calculation& c) { EXPECT_TRUE(c.LengthsNotFilled); }},
      {"a heat exchanger still on the palette is not missing",
       [](TDrawing_Calculation&, QList<TCalculationItem>& items) {
         // Parent 0 and the final 1 make this a palette item without a place in the tree. The
         // three palette cases differ in the unit's code alone, so the catalogue entry decides: a
         // known heat exchanger is let off, an ordinary unit and an unknown code are not.
         items << CalcItem(7, 0, ikIndoorUnit, "HX-1", 0, 0, 1);
       },
       [](const TDrawing_Calculation& c) { EXPECT_FALSE(c.UnitsNotOnDrawing); }},
      {"another unit on the palette is missing",
       [](TDrawing_Calculation&, QList<TCalculationItem>& items) {
         items << CalcItem(7, 0, ikIndoorUnit, "IU-1", 0, 0, 1);
       },
       [](const TDrawing_Calculation& c) { EXPECT_TRUE(c.UnitsNotOnDrawing); }},
      {"a unit unknown to the catalogue on the palette is missing",
       [](TDrawing_Calculation&, QList<TCalculationItem>& items) {
         items << CalcItem(7, 0, ikIndoorUnit, "NO-SUCH", 0, 0, 1);
       },
       [](const TDrawing_Calculation& c) { EXPECT_TRUE(c.UnitsNotOnDrawing); }},
      {"heights: positive is below the outdoor unit",
       [](TDrawing_Calculation&, QList<TCalculationItem>& items) {
         items[1].PipingHeight = 2;   // K2
         items[2].PipingHeight = -6;  // IU3: -4
         items[4].PipingHeight = 3;   // IU5: 5
       },
       [](const TDrawing_Calculation& c) {
         // Heights add up along the path, and the larger value is the lower one. IU5 ends at 2 + 0
         // + 3 = 5 and IU3 at 2 - 6 = -4, so the units are 9 m apart. The multikit-to-unit height
         // looks at the last piece alone and takes its size without the sign: 6 for IU3.
         EXPECT_DOUBLE_EQ(c.Measures.LowestIu, 5);
         EXPECT_DOUBLE_EQ(c.Measures.HighestIu, -4);
         EXPECT_DOUBLE_EQ(c.Measures.HeightOuIu, 5);
         EXPECT_DOUBLE_EQ(c.Measures.HeightBtwIu, 9);
         EXPECT_DOUBLE_EQ(c.Measures.HeightBtwMkAndIu, 6);
         EXPECT_FALSE(c.NoIndoorUnitBelow);
       }},
      {"a first branch that is a change-over box",
       [](TDrawing_Calculation&, QList<TCalculationItem>& items) {
         items = {CalcItem(1, 0, ikOutdoorUnit, "OU-8"), CalcItem(2, 1, ikPipe, {}, 8), CalcItem(3, 2, ikChBox, "XB-6.0R1", 5),
                  CalcItem(4, 3, ikIndoorUnit, "IU-2", 4)};
       },
       [](const TDrawing_Calculation& c) {
         // Without a multikit there is no first branch, and the measures taken from it stay 0
         // instead of starting at the box. The length to the unit still counts pipe and box: 8 + 5
         // + 4 = 17.
         EXPECT_EQ(c.FirstBranch, 0);
         EXPECT_EQ(c.FirstChBox, 3);
         EXPECT_DOUBLE_EQ(c.Measures.LenTotalFirstMkitIu, 0);
         EXPECT_DOUBLE_EQ(c.Measures.LenFirstMkitIu, 0);
         EXPECT_DOUBLE_EQ(c.Measures.LenOuIu, 17);
       }},
      {"oil above 80 m of an oil series",
       [](TDrawing_Calculation& c, QList<TCalculationItem>& items) {
         // The other pieces add up to 5 + 4 + 3 + 3 = 15 m, so 66 makes a total of 81 m, just over
         // the bound. The next case uses 65 to land on exactly 80.
         items[1].PipingLength = 66;
         auto r = catalogue();
         // The new code is a copy of OU-8. It has no section rows of its own, as those are filed
         // under OU-8, so this case suits checks of measures and oil but not of kits.
         r->OutdoorUnits.insert("OU-KPWA", r->OutdoorUnits.value("OU-8"));
         c.SetReference(r);
         c.OutdoorUnitCode = "OU-KPWA";
       },
       [](const TDrawing_Calculation& c) {
         EXPECT_DOUBLE_EQ(c.Measures.LenTotal, 81);
         EXPECT_DOUBLE_EQ(c.Measures.OilToProvide, 0.4);
       }},
      {"exactly 80 m gives no oil",
       [](TDrawing_Calculation& c, QList<TCalculationItem>& items) {
         items[1].PipingLength = 65;
         auto r = catalogue();
         r->OutdoorUnits.insert("OU-KVLY", r->OutdoorUnits.value("OU-8"));
         c.SetReference(r);
         c.OutdoorUnitCode = "OU-KVLY";
       },
       [](const TDrawing_Calculation& c) {
         EXPECT_DOUBLE_EQ(c.Measures.LenTotal, 80);
         EXPECT_DOUBLE_EQ(c.Measures.OilToProvide, 0);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TDrawing_Calculation c = engine();
    QList<TCalculationItem> items = twoKits();
    k.setUp(c, items);
    c.CopyDrawingItems(items);
    c.RunCalculation(false, false);
    k.check(c);
  }
}

// Lengths and horse powers summed along the tree that equal a rule's bound on paper land a hair
// above or below it in binary (10 + 30 + 24.4 - 24.4 gives 40.000000000000007, 89.9 + 0.1 + 38.2
// - 38.2 gives 89.99999999999999, 6.4 + 10.3 + 13.3 gives 30.000000000000004): they meet the
// bound, they do not pass it or fall short of it.
TEST(DrawingCalculation, SumsEqualToABoundOnPaperMeetIt) {
  // OU - K2 (first) - (IU3 1 HP 5 m, K4 30 m - (IU5 1 HP, IU6 1 HP, far)).
  auto balanced = [](double first, double far) {
    // K4 always carries 2 HP, which the 2.01 row sizes as RZ-56Y1 unless the balancing rule steps
    // in. The distance past the first branch is 30 + far whatever the first length is. Changing
    // first therefore changes the rounding error in the sum but not the length on paper.
    return QList<TCalculationItem>{CalcItem(1, 0, ikOutdoorUnit, "OU-8"), CalcItem(2, 1, ikMultikit, {}, first),
                                   CalcItem(3, 2, ikIndoorUnit, "IU-1", 5),    CalcItem(4, 2, ikMultikit, {}, 30),
                                   CalcItem(5, 4, ikIndoorUnit, "IU-1", far),  CalcItem(6, 4, ikIndoorUnit, "IU-1", far)};
  };
  // OU - K2 38.2 m - (K3 0.1 m - (IU4, IU5 89.9 m), K6 0.1 m - (IU7, IU8 89.9 m)).
  auto ninety = [] {
    QList<TCalculationItem> items = {CalcItem(1, 0, ikOutdoorUnit, "OU-8"), CalcItem(2, 1, ikMultikit, {}, 38.2)};
    // Kits 3 and 6 take the units numbered one and two above them, so ids 4, 5, 7 and 8 must stay
    // free. The loop variable hides the unit() helper inside the loop.
    for (int kit : {3, 6}) {
      items << CalcItem(kit, 2, ikMultikit, {}, 0.1);
      for (int unit = 1; unit <= 2; ++unit) items << CalcItem(kit + unit, kit, ikIndoorUnit, "IU-1", 89.9);
    }
    return items;
  };
  struct Case {
    const char* name;
    QString technology, balanceFirst, ratio;
    std::function<QList<TCalculationItem>()> items;
    std::function<void(const TDrawing_Calculation&)> check;
  };
  // The fatal check leaves this lambda alone, so a missing row is reported without being read, and
  // the checks that follow the call in a case still run.
  auto kitOf = [](const TDrawing_Calculation& c, int id, const char* kit, double liquid, double gas) {
    const TSectionRow* r = c.SectionOf(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->KitCode, QString::fromLatin1(kit));
    EXPECT_DOUBLE_EQ(r->Liquid, liquid);
    EXPECT_DOUBLE_EQ(r->GasLp, gas);
  };
  const Case cases[] = {
      {"40 m rule: a unit 40 m past a 10 m first branch keeps its kit", "VRF2PKVL", "40", "",
       [&] { return balanced(10, 10); },
       [&](const TDrawing_Calculation& c) {
         // A whole-number first length gives an exact 40, so this case fixes the plain meaning of
         // the bound: 40 m is still within it. The next case reaches the same 40 m with an error
         // in the last digits and must get the same kit.
         EXPECT_DOUBLE_EQ(c.Measures.LenFirstMkitIu, 40);
         kitOf(c, 4, "RZ-56Y1", 6.35, 12.7);
       }},
      {"40 m rule: a unit 40 m past a 24.4 m first branch keeps its kit", "VRF2PKVL", "40", "",
       [&] { return balanced(24.4, 10); },
       [&](const TDrawing_Calculation& c) {
         EXPECT_NEAR(c.Measures.LenFirstMkitIu, 40, 1e-9);
         kitOf(c, 4, "RZ-56Y1", 6.35, 12.7);
         EXPECT_FALSE(c.UseReducer);
       }},
      {"40 m rule: a unit 40.1 m past the first branch takes a size up", "VRF2PKVL", "40", "",
       [&] { return balanced(24.4, 10.1); }, [&](const TDrawing_Calculation& c) { kitOf(c, 4, "RZ-112Y1", 9.52, 15.88); }},
      {"KVRT 40 m rule: a unit 40 m past the first branch is not over it", "VRF2PKVRT", "40", "",
       [&] { return balanced(24.4, 10); },
       [](const TDrawing_Calculation& c) { EXPECT_EQ(c.IndoorUnitOverBalancingLength, 0); }},
      {"KVRT 40 m rule: a unit 40.1 m past the first branch is over it", "VRF2PKVRT", "40", "",
       [&] { return balanced(24.4, 10.1); },
       [](const TDrawing_Calculation& c) { EXPECT_EQ(c.IndoorUnitOverBalancingLength, 5); }},
      {"90 m rules: units 90 m past the first branch meet them", "VRF2PKVRT", "90", "60/40", ninety,
       [](const TDrawing_Calculation& c) {
         // Reaching 90 m selects the second restriction, which two main branches are enough to
         // raise. If the binary sum of 89.99999999999999 were taken as short of 90, the flags
         // would come out differently.
         EXPECT_NEAR(c.Measures.LenFirstMkitIu, 90, 1e-9);
         EXPECT_FALSE(c.BranchRestriction1);
         EXPECT_TRUE(c.BranchRestriction2);
         EXPECT_TRUE(c.BalancingRuleApplies);
       }},
      {"a branch of 30 m is no main branch", "VRF2PKVRT", "10", "",
       [] {
         // OU - K2 5 m - (K3 6.4 m - (IU4 10.3 m, IU5 13.3 m), K6 35 m - (IU7, IU8 31 m)).
         return QList<TCalculationItem>{CalcItem(1, 0, ikOutdoorUnit, "OU-8"), CalcItem(2, 1, ikMultikit, {}, 5),
                                        CalcItem(3, 2, ikMultikit, {}, 6.4),     CalcItem(4, 3, ikIndoorUnit, "IU-1", 10.3),
                                        CalcItem(5, 3, ikIndoorUnit, "IU-1", 13.3), CalcItem(6, 2, ikMultikit, {}, 35),
                                        CalcItem(7, 6, ikIndoorUnit, "IU-1", 31), CalcItem(8, 6, ikIndoorUnit, "IU-1", 31)};
       },
       [](const TDrawing_Calculation& c) {
         // K3's branch counts its own piece and everything below it: 6.4 + 10.3 + 13.3 = 30 m,
         // which is not over 30. K2 is left with one long branch, K6, and is not marked. K6 itself
         // leads to two units of 31 m each and is.
         EXPECT_EQ(c.ItemsCopy()[1].InfoVisible, 0);  // K2: the branch of K3 is 30 m
         EXPECT_EQ(c.ItemsCopy()[5].InfoVisible, 1);  // K6
         EXPECT_FALSE(c.BranchRestriction2);          // one main branch
       }},
      {"units equally far on paper: the first stays the farthest", "VRF2PKVRT", "", "",
       [] {
         // OU - K2 10 m - (IU3 4.6 m, K4 0.2 m - (IU5 4.4 m, IU6 1 m)): 14.6 m and 14.600000000000001 m.
         return QList<TCalculationItem>{CalcItem(1, 0, ikOutdoorUnit, "OU-8"), CalcItem(2, 1, ikMultikit, {}, 10),
                                        CalcItem(3, 2, ikIndoorUnit, "IU-1", 4.6), CalcItem(4, 2, ikMultikit, {}, 0.2),
                                        CalcItem(5, 4, ikIndoorUnit, "IU-1", 4.4), CalcItem(6, 4, ikIndoorUnit, "IU-1", 1)};
       },
       [](const TDrawing_Calculation& c) {
         // The nearness check allows for the last digits, but the id has to be exact. A later unit
         // replaces the farthest one only when it is farther by more than rounding error, so the
         // answer does not hang on the order of additions.
         EXPECT_NEAR(c.Measures.LenOuIu, 14.6, 1e-9);
         EXPECT_EQ(c.FarthestIndoorUnit, 3);
       }},
      {"heights adding up to 0 put no unit below the outdoor unit", "VRF2PKVL", "", "",
       [] {
         // OU - K2 h -0.3 - K4 h 0.1 - (IU5 h 0.2, IU6 h -1): IU5 lies 5.6e-17 m below on its sum.
         return QList<TCalculationItem>{CalcItem(1, 0, ikOutdoorUnit, "OU-8"), CalcItem(2, 1, ikMultikit, {}, 10, -0.3),
                                        CalcItem(4, 2, ikMultikit, {}, 2, 0.1),  CalcItem(5, 4, ikIndoorUnit, "IU-1", 3, 0.2),
                                        CalcItem(6, 4, ikIndoorUnit, "IU-1", 3, -1)};
       },
       [](const TDrawing_Calculation& c) { EXPECT_TRUE(c.NoIndoorUnitBelow); }},
      {"80 m of an oil series in decimals give no oil", "VRF2PKVL", "", "",
       [] {
         // The pieces add up to 10.6 + 13.3 + 37.2 + 3 + 15.9 = 80 m on paper. The outdoor item
         // carries the oil series code because the loop below takes the engine's unit from the
         // first item.
         return QList<TCalculationItem>{CalcItem(1, 0, ikOutdoorUnit, "OU-KPWA"), CalcItem(2, 1, ikMultikit, {}, 10.6),
                                        CalcItem(3, 2, ikIndoorUnit, "IU-2", 13.3),  CalcItem(4, 2, ikMultikit, {}, 37.2),
                                        CalcItem(5, 4, ikIndoorUnit, "IU-2", 3),     CalcItem(6, 4, ikIndoorUnit, "IU-1", 15.9)};
       },
       [](const TDrawing_Calculation& c) {
         EXPECT_NEAR(c.Measures.LenTotal, 80, 1e-9);
         EXPECT_DOUBLE_EQ(c.Measures.OilToProvide, 0);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto r = catalogue();
    // The balancing values go into OU-8 before it is copied to OU-KPWA, so both codes follow the
    // same rule. In the other order the copy would keep the empty values.
    r->OutdoorUnits["OU-8"].BalanceFirstLength = k.balanceFirst;
    r->OutdoorUnits["OU-8"].BalanceRatio = k.ratio;
    r->OutdoorUnits.insert("OU-KPWA", r->OutdoorUnits.value("OU-8"));
    const QList<TCalculationItem> items = k.items();
    TDrawing_Calculation c = engine(items[0].Code, k.technology);
    c.SetReference(r);
    c.CopyDrawingItems(items);
    c.RunCalculation(false, false);
    k.check(c);
  }
}

// Horse powers summed under a branch that equal a section row's break on paper (1.2 + 1.6 + 2.4
// + 0.8 gives 5.999999999999999, 1.6 + 3.2 + 2.4 + 0.8 gives 8.000000000000002) are sized as
// that break.
TEST(DrawingCalculation, HorsePowersEqualToABreakOnPaperMeetIt) {
  // Adds strictly in the given order. Binary addition depends on the order, so sorting or
  // regrouping the numbers could give an exact 6 or 8, and the test would no longer cover the
  // error it is about.
  auto sum = [](std::initializer_list<double> horsePowers) {
    double s = 0;
    for (double hp : horsePowers) s += hp;
    return s;
  };
  {
    // A kit's row: its break must be above the horse power; 6 HP is not below a break of 6.
    auto r = catalogue();
    r->Sections[2].Break = 6;
    TDrawing_Calculation c = engine();
    c.SetReference(r);
    // Taken as it is, 5.999999999999999 would fit under the break of 6 and give 19.05. Read as 6
    // it passes that row, skips the first-multikit row and takes the 12.01 row with 22.22. Both
    // rows name RZ-224Y1, so the gas size is what tells them apart.
    const TDrawing_Calculation::TSizes s = c.SelectMultikitAndDiameters(2, 4, {}, false, true, sum({1.2, 1.6, 2.4, 0.8}), 99);
    EXPECT_EQ(s.KitCode, "RZ-224Y1");
    EXPECT_DOUBLE_EQ(s.GasLp, 22.22);
  }
  {
    // A box's row: its break must be at least the box's horse power; 8 HP is not above a break of 8.
    auto r = catalogue();
    // The codes are the numbers written by QString::number, which uses a decimal point in any
    // locale. The item codes "1.6", "3.2", "2.4" and "0.8" below must match that text.
    for (double hp : {1.6, 3.2, 2.4, 0.8}) r->IndoorUnits.insert(QString::number(hp), unit(hp, 6.35, 12.7));
    TDrawing_Calculation c = engine("OU-3P", "VRF3PKDM");
    c.SetReference(r);
    c.UsesChBox = true;
    c.CopyDrawingItems({CalcItem(1, 0, ikOutdoorUnit, "OU-3P"), CalcItem(2, 1, ikMultikit, {}, 10),
                        CalcItem(3, 2, ikChBox, "XB-10.0R1", 6), CalcItem(4, 3, ikIndoorUnit, "1.6", 4),
                        CalcItem(5, 3, ikIndoorUnit, "3.2", 4), CalcItem(6, 3, ikIndoorUnit, "2.4", 4),
                        CalcItem(7, 3, ikIndoorUnit, "0.8", 4), CalcItem(8, 2, ikIndoorUnit, "IU-1", 3)});
    c.RunCalculation(false, false);
    const TSectionRow* box = c.SectionOf(3);
    ASSERT_TRUE(box);
    EXPECT_DOUBLE_EQ(box->GasLp, 22.22);  // the box's own row, not its sizes from the outdoor unit
    EXPECT_DOUBLE_EQ(box->GasHp, 19.05);
  }
}

// A run whose outdoor unit is not in the catalogue must leave the last good results standing,
// neither clearing them nor mixing them with the new items.
TEST(DrawingCalculation, AnUnknownOutdoorUnitKeepsThePreviousResults) {
  TDrawing_Calculation c = engine();
  c.CopyDrawingItems(twoKits());
  c.RunCalculation(false, false);
  ASSERT_EQ(c.Sections.size(), 5);
  c.OutdoorUnitCode = "NO-SUCH-UNIT";
  QList<TCalculationItem> items = twoKits();
  // Dropping IU6 makes a fresh result visible: a real run on this list would give four rows, 22 m
  // and two indoor units. The old 5, 25 and 3 therefore show that nothing was recomputed.
  items.removeLast();
  c.CopyDrawingItems(items);
  c.RunCalculation(false, false);
  EXPECT_EQ(c.Sections.size(), 5);
  EXPECT_DOUBLE_EQ(c.Measures.LenTotal, 25);
  EXPECT_EQ(c.IndoorUnitCount, 3);

  // With no earlier run there is nothing to keep, so the calculation stays without sections.
  TDrawing_Calculation fresh = engine("NO-SUCH-UNIT");
  fresh.CopyDrawingItems(items);
  fresh.RunCalculation(false, false);
  EXPECT_FALSE(fresh.HasSections);
  EXPECT_TRUE(fresh.Sections.isEmpty());
}

// A run can work on a copy while the document's calculation goes on changing, and TakeResults
// brings back only what the run produced. Sections and measures come over, while the outdoor unit,
// the header setting and the branch warning stay as they are in the document.
TEST(DrawingCalculation, ResultsTakenFromARunOnACopy) {
  TDrawing_Calculation doc = engine();
  doc.CopyDrawingItems(twoKits());
  // The copy is made after CopyDrawingItems, so it carries the items. Its branch warning is still
  // false, and assigning the whole copy back would wipe the warning raised below.
  TDrawing_Calculation run = doc;
  run.RunCalculation(false, false);
  // Meanwhile the editor raised a branch warning and a load changed the inputs.
  doc.WarnBranchCount = true;
  doc.OutdoorUnitCode = "OU-3P";
  doc.UseHeaders = true;
  doc.TakeResults(run);
  EXPECT_EQ(doc.Sections.size(), 5);
  EXPECT_DOUBLE_EQ(doc.Measures.LenTotal, 25);
  EXPECT_TRUE(doc.WarnBranchCount);
  EXPECT_EQ(doc.OutdoorUnitCode, "OU-3P");
  EXPECT_TRUE(doc.UseHeaders);
}

TEST(DrawingCalculation, PortsOfATwoCircuitUnit) {
  // Ports 1 and 2 on circuit A, port 5 on B: total max(22, 8), second total max(12, 8).
  auto r = catalogue();
  const QString code = TwoCircuitOutdoorUnits().first();
  r->OutdoorUnits.insert(code, r->OutdoorUnits.value("OU-8"));
  TDrawing_Calculation c;
  c.SetReference(r);
  c.OutdoorUnitCode = code;
  c.TechnologyCategory = "MULTI";
  QList<TCalculationItem> items = {CalcItem(1, 0, ikOutdoorUnit, code), CalcItem(2, 1, ikIndoorUnit, "IU-1", 10),
                                   CalcItem(3, 1, ikIndoorUnit, "IU-1", 12), CalcItem(4, 1, ikIndoorUnit, "IU-2", 8)};
  // The port is read from the number after #CON_NB and not from #INDEX. The last unit has index 3
  // but port 5, and it is the port that puts its 8 m on the other circuit.
  items[1].Datas3 = "#INDEX1;#CON_NB1;";
  items[2].Datas3 = "#INDEX2;#CON_NB2;";
  items[3].Datas3 = "#INDEX3;#CON_NB5;";
  c.CopyDrawingItems(items);
  c.RunCalculation(false, false);
  EXPECT_DOUBLE_EQ(c.Measures.LenTotal, 22);
  EXPECT_DOUBLE_EQ(c.Measures.LenTotal2, 12);
  // A multi-split unit's indoor units keep their own sizes.
  ASSERT_TRUE(c.SectionOf(4));
  EXPECT_DOUBLE_EQ(c.SectionOf(4)->Liquid, 6.35);
  EXPECT_DOUBLE_EQ(c.SectionOf(4)->GasLp, 12.7);

  // A damaged port reads as 0 (circuit A) and the run goes on: 10 + 12 + 8 on A.
  items[3].Datas3 = "#CON_NBx;";
  c.CopyDrawingItems(items);
  EXPECT_NO_THROW(c.RunCalculation(false, false));
  EXPECT_DOUBLE_EQ(c.Measures.LenTotal, 30);
  // The second total stays at 12 m: the 8 m line now lies on circuit A, where the 12 m line is
  // still the longest.
  EXPECT_DOUBLE_EQ(c.Measures.LenTotal2, 12);
}

// Checks the size and the two rule flags of a single indoor unit beside a plain one. CorrectRule
// falls to 0 when the unit's length rule replaces its liquid size, but stays 1 when the technology
// alone changes the gas size.
TEST(DrawingCalculation, IndoorUnitSizes) {
  struct Case {
    const char* name;
    QString technology, code;
    double length, height;
    double liquid, gas;
    int correctRule, lengthHeightRule;
  };
  // Both bounds include their own value. The liquid rule needs more than 15 m, so 15 keeps 6.35
  // and 16 takes 9.52. A piece must be at least as long as its height without the sign, so 5 m
  // covers a height of -5 and 4.9 m does not. An unknown unit still gets a row, with sizes 0 and
  // both flags met.
  const Case cases[] = {
      {"5.0 HP on a 5/8 inch gas line", "WMB", "IU-5", 3, 0, 9.52, 15.88, 1, 1},
      {"5.6 HP keeps its own gas size", "WMB", "IU-5.6", 3, 0, 9.52, 19.05, 1, 1},
      {"5.0 HP outside those lines keeps its own", "QJ", "IU-5", 3, 0, 9.52, 19.05, 1, 1},
      {"16 m over a 15 m rule takes the rule's liquid", "VRF2PKVL", "IU-RULE", 16, 0, 9.52, 12.7, 0, 1},
      {"exactly 15 m keeps the unit's liquid", "VRF2PKVL", "IU-RULE", 15, 0, 6.35, 12.7, 1, 1},
      {"a height of -5 over 5 m", "VRF2PKVL", "IU-2", 5, -5, 6.35, 12.7, 1, 1},
      {"a height of -5 over 4.9 m", "VRF2PKVL", "IU-2", 4.9, -5, 6.35, 12.7, 1, 0},
      {"a unit unknown to the catalogue", "VRF2PKVL", "NO-SUCH", 3, 0, 0, 0, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TDrawing_Calculation c = engine("OU-8", k.technology);
    c.CopyDrawingItems({CalcItem(1, 0, ikOutdoorUnit, "OU-8"), CalcItem(2, 1, ikMultikit, {}, 10),
                        CalcItem(3, 2, ikIndoorUnit, k.code, k.length, k.height), CalcItem(4, 2, ikIndoorUnit, "IU-1", 2)});
    c.RunCalculation(false, false);
    const TSectionRow* r = c.SectionOf(3);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->Liquid, k.liquid);
    EXPECT_DOUBLE_EQ(r->GasLp, k.gas);
    EXPECT_EQ(r->CorrectRule, k.correctRule);
    EXPECT_EQ(r->CorrectLengthHeightRule, k.lengthHeightRule);
  }
}

// Calls the row choice directly, without a run, so the measures it reads are the ones a case sets
// by hand. The expected kit or size shows which row was taken.
TEST(DrawingCalculation, ChoiceOfTheSectionRow) {
  struct Case {
    const char* name;
    std::function<void(TDrawing_Calculation&, TCalculationReference&)> setUp;
    int nodeType, units;
    QString chBox;
    bool constant;
    double hp;
    QString kit;
    double liquid, gas;
  };
  // A break has to be strictly above the horse power: 4.01 HP does not fit the 4.01 row and moves
  // on to 6.01. In the QJ case the three units decide and not the 1.5 HP: 3 passes 2.01 and takes
  // the 4.01 row, where 1.5 would have given RZ-56Y1.
  const Case cases[] = {
      {"the first row whose break is above the horse power", nullptr, 2, 2, {}, false, 4.01, "RZ-224Y1", 9.52, 19.05},
      {"below the outdoor unit: the first-multikit row", nullptr, 5, 2, {}, false, 3, "RZ-224Y1", 9.52, 19.05},
      {"constant diameter: the first-multikit row everywhere", nullptr, 2, 2, {}, true, 3, "RZ-224Y1", 9.52, 19.05},
      {"QJ with constant diameter: by the unit count, not the first row",
       [](TDrawing_Calculation& c, TCalculationReference&) { c.TechnologyCategory = "QJ"; }, 2, 3, {}, true, 1.5,
       "RZ-112Y1", 9.52, 15.88},
      {"KELDA without headers: the kit of the row, the outdoor unit's sizes",
       [](TDrawing_Calculation& c, TCalculationReference&) { c.TechnologyCategory = "KELDA"; }, 2, 2, {}, true, 3,
       "RZ-112Y1", 12.7, 28.58},
      {"no row fits: the outdoor unit's kit and sizes", nullptr, 2, 2, {}, false, 20, "RZ-450Y1", 12.7, 28.58},
      {"a polygon that leaves the drawing out skips its row",
       [](TDrawing_Calculation&, TCalculationReference& r) { r.Sections[1].Polygon = "(50,0|60,0|60,10|50,10)"; }, 2,
       2, {}, false, 3, "RZ-224Y1", 9.52, 19.05},
      {"a polygon around the drawing keeps its row",
       [](TDrawing_Calculation&, TCalculationReference& r) { r.Sections[1].Polygon = "(0,-10|60,-10|60,10|0,10)"; },
       2, 2, {}, false, 3, "RZ-112Y1", 9.52, 15.88},
      {"header pairs are no polygon",
       [](TDrawing_Calculation&, TCalculationReference& r) { r.Sections[1].Polygon = "4=2,8=3"; }, 2, 2, {}, false,
       3, "RZ-112Y1", 9.52, 15.88},
      {"the balancing rule takes a size up",
       [](TDrawing_Calculation& c, TCalculationReference& r) {
         // 1 HP alone would take RZ-56Y1. At 45 m, over the 40 m balancing length, the choice
         // moves one row up to RZ-112Y1.
         r.OutdoorUnits["OU-8"].BalanceFirstLength = "40";
         c.Measures.LenFirstMkitIu = 45;
       },
       2, 2, {}, false, 1, "RZ-112Y1", 9.52, 15.88},
      {"a lowest and a highest unit equally far on paper: the tie takes the highest",
       [](TDrawing_Calculation& c, TCalculationReference& r) {
         // The polygon is tested with the farthest length across and a height upwards, the height
         // being whichever of lowest and highest lies farther from 0. This one lies around -5. If
         // the rounding error let the lowest unit win with +5, the point would fall outside and
         // the row would be skipped for RZ-224Y1.
         c.Measures.LowestIu = 4.4;
         c.Measures.LowestIu += 0.4;
         c.Measures.LowestIu += 0.2;  // 5.000000000000001
         c.Measures.HighestIu = -5;
         r.Sections[1].Polygon = "(-1,-6|1,-6|1,-4|-1,-4)";
       },
       2, 2, {}, false, 3, "RZ-112Y1", 9.52, 15.88},
      {"a farthest unit 6 m away on paper is 600 cm for the polygon",
       [](TDrawing_Calculation& c, TCalculationReference& r) {
         // The polygon starts at 6, and a point on its edge counts as inside. The sum has to be
         // brought to 6.00 m first, as 5.999999999999999 would lie just outside and lose the row.
         c.Measures.LenOuIu = 1.2;
         for (double length : {1.6, 2.4, 0.8}) c.Measures.LenOuIu += length;  // 5.999999999999999
         r.Sections[1].Polygon = "(6,-1|7,-1|7,1|6,1)";
       },
       2, 2, {}, false, 3, "RZ-112Y1", 9.52, 15.88},
      {"under a change-over box without a row: the box's kit and sizes", nullptr, 2, 2, "XB-6.0R1", false, 3,
       "RZ-224Y1", 9.52, 19.05},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto r = catalogue();
    TDrawing_Calculation c = engine();
    // Several cases have no setUp, and calling an empty std::function would throw.
    if (k.setUp) k.setUp(c, *r);
    c.SetReference(r);
    const TDrawing_Calculation::TSizes s =
        c.SelectMultikitAndDiameters(k.nodeType, k.units, k.chBox, k.constant, true, k.hp, 99);
    EXPECT_EQ(s.KitCode, k.kit);
    EXPECT_DOUBLE_EQ(s.Liquid, k.liquid);
    EXPECT_DOUBLE_EQ(s.GasLp, k.gas);
  }
}

// A pipe must not get narrower towards the outdoor unit. When the row chosen for a kit is smaller
// than the branch below it, the kit takes the outdoor unit's own kit and sizes.
TEST(DrawingCalculation, ARowSmallerThanTheBranchBelowFallsBack) {
  // The first-multikit row is narrower than K4's row: K2 takes the outdoor unit's kit.
  auto r = catalogue();
  r->Sections[3].Gas = 15.88;
  TDrawing_Calculation c = engine();
  c.SetReference(r);
  QList<TCalculationItem> items = twoKits();
  // K4 now carries 2 + 1 + 5 = 8 HP and takes the 12.01 row. K2 carries 10 HP, still under the
  // first-multikit break of 10.4, so its row does fit by power and is turned down for its width
  // alone.
  items << CalcItem(7, 4, ikIndoorUnit, "IU-5", 3);  // K4 carries 8 HP: RZ-224Y1, 22.22
  c.CopyDrawingItems(items);
  c.RunCalculation(false, false);
  ASSERT_TRUE(c.SectionOf(4) && c.SectionOf(2));
  EXPECT_DOUBLE_EQ(c.SectionOf(4)->GasLp, 22.22);
  EXPECT_EQ(c.SectionOf(2)->KitCode, "RZ-450Y1");
  EXPECT_DOUBLE_EQ(c.SectionOf(2)->Liquid, 12.7);
  EXPECT_DOUBLE_EQ(c.SectionOf(2)->GasLp, 28.58);
}

// A branch whose 1 1/8" gas pipe became 28.6 fits a row of 28.58 above it: the same tube.
TEST(DrawingCalculation, AReplacedInchSizeFitsTheSameTubeAbove) {
  auto r = catalogue();
  r->Sections[3].Liquid = 12.7;  // the first multikit's row: 12.7 / 28.58
  r->Sections[3].Gas = 28.58;
  // K4 carries 8 HP: 1 1/8", 28.58 as the catalogue writes it...
  TDrawing_Calculation c = engine();
  c.SetReference(r);
  c.PressFitted = true;
  c.ReplaceInch = true;
  QList<TCalculationItem> items = twoKits();
  items << CalcItem(7, 4, ikIndoorUnit, "IU-5", 3);
  // ...or as 1", which the replacement makes 28.6.
  for (double rowGas : {28.58, 25.4}) {
    SCOPED_TRACE(rowGas);
    // The calculation shares this catalogue and does not copy it, so a change made here after
    // SetReference is seen by the next run.
    r->Sections[4].Gas = rowGas;
    c.CopyDrawingItems(items);
    c.RunCalculation(false, false);
    ASSERT_TRUE(c.SectionOf(4) && c.SectionOf(2));
    // The range is wide enough for both 28.58 and 28.6. Their difference of 0.02 mm must not count
    // as narrower above, while the 0.17 mm of the 28.75 row further down must.
    EXPECT_NEAR(c.SectionOf(4)->GasLp, 28.59, 0.011);
    EXPECT_EQ(c.SectionOf(2)->KitCode, "RZ-224Y1");
    EXPECT_DOUBLE_EQ(c.SectionOf(2)->GasLp, 28.58);
  }
  // A row really narrower still falls back to the outdoor unit's kit.
  r->Sections[4].Gas = 28.75;
  c.CopyDrawingItems(items);
  c.RunCalculation(false, false);
  ASSERT_TRUE(c.SectionOf(2));
  EXPECT_EQ(c.SectionOf(2)->KitCode, "RZ-450Y1");
}

// Replaces inch sizes in one row and raises a flag for sizes that cannot be had. The flags depend
// on the technology, the replacement setting and, for flared connections, on the row being an
// indoor unit.
TEST(DrawingCalculation, InchSizes) {
  struct Case {
    const char* name;
    QString technology;
    bool pressFitted, replace, indoorFlare;
    int kind;
    double liquid, gas;
    double liquidOut, gasOut;
    bool oneInch, oneAndHalf, oneFiveEighths, threeQuarters;
  };
  const Case cases[] = {
      {"1 1/4 inch becomes 34.92 and raises nothing", "VRF2PKVL", true, true, false, 2, 31.75, 12.7, 34.92, 12.7,
       false, false, false, false},
      {"1 1/2 inch becomes 34.92", "VRF2PKVL", true, true, false, 2, 9.52, 38.1, 9.52, 34.92, false, false, false,
       false},
      {"1 inch without replacement stays and is flagged", "KELDA_VRF", false, false, false, 2, 9.52, 25.4, 9.52, 25.4,
       true, false, false, false},
      {"1 inch with replacement becomes 28.6", "KELDA_VRF", true, true, false, 2, 9.52, 25.4, 9.52, 28.6, false,
       false, false, false},
      {"1 1/2 inch kept on an inch-flag line", "VRF2PKVL", false, false, false, 2, 9.52, 38.1, 9.52, 38.1, false,
       true, false, false},
      {"no flag outside the inch-flag lines", "QJ", false, false, false, 2, 9.52, 25.4, 9.52, 25.4, false, false,
       false, false},
      {"over 41.17 is not available", "QJ", true, true, false, 2, 15.88, 41.28, 15.88, 41.28, false, false, true,
       false},
      {"a flared indoor unit over 18.95", "QJ", true, true, true, 6, 9.52, 19.05, 9.52, 19.05, false, false, false,
       true},
      {"a flared multikit over 18.95 is no indoor unit", "QJ", true, true, true, 2, 9.52, 19.05, 9.52, 19.05, false,
       false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new engine for each case matters because the flags are kept in the calculation and not in
    // the row, so one raised by an earlier case would show up in the next.
    TDrawing_Calculation c = engine("OU-8", k.technology);
    c.PressFitted = k.pressFitted;
    c.ReplaceInch = k.replace;
    c.IndoorFlare = k.indoorFlare;
    TSectionRow row;
    row.Kind = k.kind;
    row.Liquid = k.liquid;
    row.GasLp = k.gas;
    // Changes the row in place. Replacement comes before the flag: 25.4 turned into 28.6 raises
    // nothing, while 25.4 left alone on an inch-flag line does. Sizes over 41.17 have no
    // replacement, so 41.28 stays as it is and is flagged.
    c.ApplyInchReplacement(row);
    EXPECT_DOUBLE_EQ(row.Liquid, k.liquidOut);
    EXPECT_DOUBLE_EQ(row.GasLp, k.gasOut);
    EXPECT_EQ(c.PipeNotAvailable[0], k.oneInch);
    EXPECT_EQ(c.PipeNotAvailable[1], k.oneAndHalf);
    EXPECT_EQ(c.PipeNotAvailable[2], k.oneFiveEighths);
    EXPECT_EQ(c.PipeNotAvailable[3], k.threeQuarters);
  }
}

// Kits below the first multikit may not be larger than it. The code is replaced only within the
// same series and by capacity, while the diameters are cut down whatever happens to the code.
TEST(DrawingCalculation, KitsCappedToTheFirstMultikit) {
  struct Case {
    const char* name;
    QString first, below;
    QString expected;
  };
  // Kits are compared by the number in their code, with one exception. RZ-56 counts as 4, so RZ-10
  // is the larger of the two and is replaced, although 10 is less than 56.
  const Case cases[] = {
      {"a larger kit of the same series becomes the first one", "RZ-112Y1", "RZ-224Y1", "RZ-112Y1"},
      {"a smaller kit stays", "RZ-224Y1", "RZ-112Y1", "RZ-112Y1"},
      {"another series stays", "RZ-112Y1", "RZ-224Y3", "RZ-224Y3"},
      {"RZ 56 compares as 4", "RZ-56Y1", "RZ-10Y1", "RZ-56Y1"},
      {"a code without a capacity stays", "RZ-112Y1", "HEADERKIT", "HEADERKIT"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TDrawing_Calculation c = engine();
    TSectionRow below, first, unit;
    below.Id = 3;
    below.Kind = ikMultikit;
    below.KitCode = k.below;
    below.Liquid = 12.7;
    below.GasLp = 28.58;
    below.GasHp = 22.22;
    unit.Id = 4;
    unit.Kind = ikIndoorUnit;
    unit.Liquid = 15.88;
    first.Id = 2;
    first.Kind = ikMultikit;
    first.KitCode = k.first;
    first.Liquid = 9.52;
    first.GasLp = 22.22;
    first.GasHp = 19.05;
    // The first multikit stands last, as a run leaves its rows with subtrees before their kit.
    c.Sections = {below, unit, first};
    c.CapKitsToFirstMultikit();
    EXPECT_EQ(c.Sections[0].KitCode, k.expected);
    // These three hold in every case, including those where the kit code stays: 12.7, 28.58 and
    // 22.22 come down to the first multikit's sizes.
    EXPECT_DOUBLE_EQ(c.Sections[0].Liquid, 9.52);
    EXPECT_DOUBLE_EQ(c.Sections[0].GasLp, 22.22);
    EXPECT_DOUBLE_EQ(c.Sections[0].GasHp, 19.05);
    EXPECT_DOUBLE_EQ(c.Sections[1].Liquid, 15.88);  // units are not capped
  }
}

// Follows a three-pipe tree in which the units hang behind boxes, so lengths and heights have to
// be taken from the box for some measures and through it for others.
TEST(DrawingCalculation, ThreePipeChainsThroughChangeOverBoxes) {
  // OU - K2 (10 m) - (B3 6 HP box 5 m, h 2 - (IU4 4 m h -1, IU5 7 m h 3), B6 10 HP box 6 m h -2 - IU7 9 m).
  TDrawing_Calculation c = engine("OU-3P", "VRF3PKDM");
  c.UsesChBox = true;
  c.CopyDrawingItems({CalcItem(1, 0, ikOutdoorUnit, "OU-3P"), CalcItem(2, 1, ikMultikit, {}, 10),
                      CalcItem(3, 2, ikChBox, "XB-6.0R1", 5, 2), CalcItem(4, 3, ikIndoorUnit, "IU-2", 4, -1),
                      CalcItem(5, 3, ikIndoorUnit, "IU-5", 7, 3), CalcItem(6, 2, ikChBox, "XB-10.0R1", 6, -2),
                      CalcItem(7, 6, ikIndoorUnit, "IU-1", 9)});
  c.RunCalculation(false, false);
  EXPECT_EQ(c.ChBoxCount, 2);
  // One figure per box, in tree order, each the longest piece behind it: 7 m of IU5 for the first
  // box and 9 m of IU7 for the second.
  EXPECT_EQ(c.Measures.LenTotalAfterChBox, "7/9");
  // Within the first box the units sit at 3 and -1, which are 4 apart. The boxes themselves sit at
  // 2 and -2, also 4 apart.
  EXPECT_DOUBLE_EQ(c.Measures.HeightBtwIuSameChBox, 4);
  EXPECT_DOUBLE_EQ(c.Measures.HeightBtwChBox, 4);
  // The lone unit behind the 10 HP box: box length + unit length from the multikit.
  EXPECT_DOUBLE_EQ(c.Measures.LenBtwMkitAndIu, 15);
  EXPECT_DOUBLE_EQ(c.Measures.LenBtwMkitAndIu2Hp, 15);
  const TSectionRow* b6 = c.SectionOf(6);
  ASSERT_TRUE(b6);
  // The box's section row holds a liquid size of 0, so this 9.52 shows that the liquid is taken
  // from the box entry even when the gas sizes come from the row.
  EXPECT_DOUBLE_EQ(b6->Liquid, 9.52);
  EXPECT_DOUBLE_EQ(b6->GasLp, 22.22);  // the box's own row
  EXPECT_DOUBLE_EQ(b6->GasHp, 19.05);
  const TSectionRow* b3 = c.SectionOf(3);
  ASSERT_TRUE(b3);
  EXPECT_DOUBLE_EQ(b3->GasLp, 19.05);  // no row: the box's sizes from the outdoor unit
  EXPECT_DOUBLE_EQ(b3->GasHp, 15.88);
  const TSectionRow* k2 = c.SectionOf(2);
  ASSERT_TRUE(k2);
  EXPECT_EQ(k2->KitCode, "RZ3-450Y3");
  EXPECT_DOUBLE_EQ(k2->GasHp, 22.22);
  // The power is summed through the boxes: 2 + 5 behind the first and 1 behind the second make 8.
  EXPECT_DOUBLE_EQ(k2->CumulPower, 8);
}

// Checks which of the two branch restrictions a KVRT line raises and how the kit that leads to the
// main branches is marked. The farthest unit lies 35 + 31 = 66 m past K2, so go by the numbers: 66
// is short of the 90 in the first case, which raises restriction 1, and past the 10 in the second,
// which raises restriction 2.
TEST(DrawingCalculation, MainBranchesOfTheKvrtLines) {
  // OU - K2 (5 m) - (K3 35 m, K6 32 m, K9 31 m), each with two units 31 m away: four main branches.
  auto tree = [] {
    QList<TCalculationItem> items = {CalcItem(1, 0, ikOutdoorUnit, "OU-8"), CalcItem(2, 1, ikMultikit, {}, 5)};
    int id = 3;
    for (double length : {35.0, 32.0, 31.0}) {
      const int kit = id++;
      items << CalcItem(kit, 2, ikMultikit, {}, length);
      for (int unit = 0; unit < 2; ++unit) items << CalcItem(id++, kit, ikIndoorUnit, "IU-1", 31);
    }
    return items;
  };
  struct Case {
    const char* name;
    QString technology, balanceFirst;
    bool restriction1, restriction2, marked;
  };
  const Case cases[] = {
      {"above the balancing length: more than two main branches", "VRF2PKVRT", "90", true, false, true},
      {"below it: two or more", "VRF3PKVRT", "10", false, true, true},
      {"VRF2PKVRTH counts nothing", "VRF2PKVRTH", "90", false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto r = catalogue();
    r->OutdoorUnits["OU-8"].BalanceFirstLength = k.balanceFirst;
    TDrawing_Calculation c = engine("OU-8", k.technology);
    c.SetReference(r);
    c.CopyDrawingItems(tree());
    c.RunCalculation(false, false);
    EXPECT_EQ(c.BranchRestriction1, k.restriction1);
    EXPECT_EQ(c.BranchRestriction2, k.restriction2);
    // K2 leads to three branches over 30 m (each with its two units): 97 + 94 + 93 m.
    const TCalculationItem& k2 = c.ItemsCopy()[1];
    // The copied items keep the order they were given in, so index 1 is K2. VRF2PKVRTH has the
    // same long branches but leaves the kit unmarked.
    EXPECT_EQ(k2.InfoVisible == 1, k.marked);
    if (k.marked) {
      EXPECT_EQ(k2.Info, "Total piping length : 284m");
      ASSERT_TRUE(c.SectionOf(2));
      EXPECT_EQ(c.SectionOf(2)->MainBranch, k2.Info);
    }
  }
}

// The main branch's caption gives its total length as the desktop writes numbers.
TEST(DrawingCalculation, TheMainBranchCaptionWritesItsLengthWithTheDesktopsSeparator) {
  // OU - K2 (5 m) - (K3 35.5 m, K6 32 m, K9 31 m), each with two units 31 m away.
  QList<TCalculationItem> items = {CalcItem(1, 0, ikOutdoorUnit, "OU-8"), CalcItem(2, 1, ikMultikit, {}, 5)};
  int id = 3;
  for (double length : {35.5, 32.0, 31.0}) {
    const int kit = id++;
    items << CalcItem(kit, 2, ikMultikit, {}, length);
    for (int unit = 0; unit < 2; ++unit) items << CalcItem(id++, kit, ikIndoorUnit, "IU-1", 31);
  }
  for (const char* name : kNumberLocales) {
    SCOPED_TRACE(name);
    // The locale has to be in place before the run, because the caption is written during it and
    // stored as text. It is put back at the end of each pass.
    const ScopedLocale locale(name);
    auto r = catalogue();
    r->OutdoorUnits["OU-8"].BalanceFirstLength = "90";
    TDrawing_Calculation c = engine("OU-8", "VRF2PKVRT");
    c.SetReference(r);
    c.CopyDrawingItems(items);
    c.RunCalculation(false, false);
    const TCalculationItem& k2 = c.ItemsCopy()[1];
    ASSERT_EQ(k2.InfoVisible, 1);
    // The branches are 35.5 + 62, 32 + 62 and 31 + 62 m, together 284.5. The half metre is there
    // to bring out the separator, which is a point for en_US and a comma for the other locales in
    // the list.
    EXPECT_EQ(k2.Info.toStdString(), QString::fromLatin1(name) == "en_US" ? "Total piping length : 284.5m"
                                                                             : "Total piping length : 284,5m");
  }
}

TEST(DrawingCalculation, BalancingRatioOfTheFirstBranchStart) {
  // K2 is a junction of K3 (3 HP) and K6 (5 HP): 62.5 % and 37.5 % of its 8 HP, halves to even.
  auto r = catalogue();
  TCalcOutdoorUnit& ou = r->OutdoorUnits["OU-8"];
  // A ratio has to be set for the rule to apply at all, and a first length of 0 lets this short
  // tree reach it.
  ou.BalanceRatio = "60/40";
  ou.BalanceFirstLength = "0";
  ou.BalanceMaxBranches = "2";
  TDrawing_Calculation c = engine();
  c.SetReference(r);
  c.CopyDrawingItems({CalcItem(1, 0, ikOutdoorUnit, "OU-8"), CalcItem(2, 1, ikMultikit, {}, 10),
                      CalcItem(3, 2, ikMultikit, {}, 5), CalcItem(4, 3, ikIndoorUnit, "IU-2", 2),
                      CalcItem(5, 3, ikIndoorUnit, "IU-1", 2), CalcItem(6, 2, ikMultikit, {}, 5),
                      CalcItem(7, 6, ikIndoorUnit, "IU-5", 2)});
  c.RunCalculation(false, false);
  EXPECT_TRUE(c.BalancingRuleApplies);
  EXPECT_EQ(c.BranchStartCount, 1);
  EXPECT_EQ(c.FirstBranchStart, 2);
  // The larger share comes first although its branch K6 comes second in the tree. Rounding halves
  // to even turns 62.5 into 62 and 37.5 into 38, which still add up to 100; rounding both up would
  // give 101.
  EXPECT_EQ(c.Measures.BalanceRatio, "62/38");
}

// A share that is a half on paper is rounded as a half (to even), also when its ratio of horse
// powers lands a hair under it: 1.2 of 3.2 HP gives 37.49999999999999 %.
TEST(DrawingCalculation, ABalancingShareOfAHalfOnPaperRoundsToEven) {
  auto r = catalogue();
  TCalcOutdoorUnit& ou = r->OutdoorUnits["OU-8"];
  ou.BalanceRatio = "60/40";
  ou.BalanceFirstLength = "0";
  ou.BalanceMaxBranches = "2";
  // With 1.2 and 2 HP the shares are 1.2 / 3.2 = 37.5 % and 2 / 3.2 = 62.5 %. Rounded straight
  // from its binary value of 37.49999999999999, the smaller one would become 37 and the shares
  // would add up to 99.
  r->IndoorUnits.insert("IU-1.2", unit(1.2, 6.35, 12.7));
  TDrawing_Calculation c = engine();
  c.SetReference(r);
  c.CopyDrawingItems({CalcItem(1, 0, ikOutdoorUnit, "OU-8"), CalcItem(2, 1, ikMultikit, {}, 10),
                      CalcItem(3, 2, ikMultikit, {}, 5), CalcItem(4, 3, ikIndoorUnit, "IU-1.2", 2),
                      CalcItem(5, 2, ikMultikit, {}, 5), CalcItem(6, 5, ikIndoorUnit, "IU-2", 2)});
  c.RunCalculation(false, false);
  ASSERT_TRUE(c.BalancingRuleApplies);
  EXPECT_EQ(c.Measures.BalanceRatio, QString("62/38"));  // 62.5 and 37.5 %, halves to even
}

// Counts the next branching items under K2, looking through what merely passes the line on: K4 is
// found behind pipe 3 and header 6 behind box 5. The list receives the found items' own ids, not
// those of the pipe and box.
TEST(DrawingCalculation, BranchSuccessorsPassPipesAndBoxes) {
  TDrawing_Calculation c = engine();
  const QList<TCalculationItem> items = {CalcItem(1, 0, ikOutdoorUnit), CalcItem(2, 1, ikMultikit), CalcItem(3, 2, ikPipe),
                                         CalcItem(4, 3, ikMultikit),    CalcItem(5, 2, ikChBox),   CalcItem(6, 5, ikHeader),
                                         CalcItem(7, 2, ikIndoorUnit)};
  QStringList keys;
  EXPECT_EQ(c.CountBranchSuccessors(items, 2, &keys), 2);
  EXPECT_EQ(keys, QStringList({"4", "6"}));
  c.TechnologyCategory = "VRF2PKVRT";
  keys.clear();
  // On this line the unit hung directly on K2 joins the list but not the count, so the returned
  // number and the length of the list may differ.
  EXPECT_EQ(c.CountBranchSuccessors(items, 2, &keys), 2);
  EXPECT_EQ(keys, QStringList({"4", "6", "7"}));
}

// Checks the flattened branch table: the order of rows, the branch numbers and the values added up
// from the outdoor unit.
TEST(DrawingCalculation, BranchTableInBranchOrder) {
  // OU - K2 - (pipe 5 m - K4 - (IU5, IU6), K7 - (IU8, IU9)), IU10 still on the palette.
  TDrawing_Calculation c = engine();
  QList<TCalculationItem> items = {CalcItem(1, 0, ikOutdoorUnit, "OU-8"), CalcItem(2, 1, ikMultikit, {}, 2),
                                   CalcItem(3, 2, ikPipe, {}, 5),           CalcItem(4, 3, ikMultikit, {}, 1),
                                   CalcItem(5, 4, ikIndoorUnit, {}, 3),     CalcItem(6, 4, ikIndoorUnit, {}, 3),
                                   CalcItem(7, 2, ikMultikit, {}, 2),       CalcItem(8, 7, ikIndoorUnit, {}, 4, -2),
                                   CalcItem(9, 7, ikIndoorUnit, {}, 4),     CalcItem(10, 0, ikIndoorUnit, {}, 0, 0, 1)};
  const QList<TBranchRow> rows = c.BuildBranchTable(items, true, false);
  struct Expected {
    int id, pos, branch, start;
    double length, height;
  };
  // The junction K2 starts branches 1 and 2; the pipe piece passed through adds nothing; the
  // unit without parent joins the first row whose scan meets it (IU5's, depth first), with its
  // place and cumulative values.
  const Expected expected[] = {{1, 0, 0, -1, 0, 0}, {2, 1, 0, 1, 2, 0},  {4, 2, 1, -1, 3, 0},
                               {5, 3, 1, -1, 6, 0}, {10, 3, 1, -1, 6, 0}, {6, 3, 1, -1, 6, 0},
                               {7, 2, 2, -1, 4, 0}, {8, 3, 2, -1, 8, -2}, {9, 3, 2, -1, 8, 0}};
  // Fatal, because the loop reads expected[i] for every row and a longer table would run past its
  // end.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (int i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].Id, expected[i].id);
    EXPECT_EQ(rows[i].BranchPos, expected[i].pos);
    EXPECT_EQ(rows[i].Branch, expected[i].branch);
    // -1 marks a row that starts no branch. K2 is the one junction here and holds 1, the first of
    // the two branches that begin at it.
    EXPECT_EQ(rows[i].BranchStart, expected[i].start);
    // Lengths add up along the path without pipe 3: K4 is at 2 + 1 = 3 m and not 8, and IU5 at 3 +
    // 3 = 6. Unit 10 has no length of its own and shows the 6 m of the row it joined.
    EXPECT_DOUBLE_EQ(rows[i].Length, expected[i].length);
    EXPECT_DOUBLE_EQ(rows[i].Height, expected[i].height);
  }
  EXPECT_EQ(rows[0].SortOrder, 1);
  EXPECT_EQ(rows[1].SortOrder, 4);
  EXPECT_EQ(rows[3].SortOrder, 3);
  // The row after IU5 is unit 10, and Target keeps its palette mark, so it can still be told from
  // a placed unit.
  EXPECT_EQ(rows[4].Target, 1);
  // Without multikits the kits leave no row; their units keep their places.
  const QList<TBranchRow> units = c.BuildBranchTable(items, true, true);
  ASSERT_EQ(units.size(), 6);
  EXPECT_EQ(units[1].Id, 5);
  EXPECT_EQ(units[1].BranchPos, 3);
}

// ---------------------------------------------------------------- a drawing of the catalogue

TEST_F(DrawingDocumentTest, TheReferenceTablesAsTheCalculationReadsThem) {
  TDrawing_Calculation c;
  c.LoadReferenceTables();
  const TCalculationReference* r = c.Reference();
  ASSERT_TRUE(r);
  const TCalcOutdoorUnit ou = r->OutdoorUnits.value("VRO-8KVL2");
  EXPECT_EQ(ou.Technology, "VRF2PKVL");
  EXPECT_EQ(ou.KitCode, "RZ-224Y1");
  EXPECT_DOUBLE_EQ(ou.LiquidMm, 9.52);
  EXPECT_DOUBLE_EQ(ou.GasLpMm, 19.05);
  EXPECT_TRUE(ou.BalanceFirstLength.isEmpty());
  const TCalcOutdoorUnit kvrt = r->OutdoorUnits.value("VRO-12KVRT2");
  EXPECT_EQ(kvrt.BalanceFirstLength, "90");
  EXPECT_EQ(kvrt.BalanceRatio, "60/40");
  EXPECT_EQ(kvrt.BalanceMaxBranches, "2");
  EXPECT_DOUBLE_EQ(r->IndoorUnits.value("QJX-1.5KVL3").HorsePower, 1.5);
  EXPECT_EQ(r->ChBoxes.value("XB-10.0R1").LiquidFromOutdoor, "9.52");
  // Section rows by ascending break; the rows naming a header kit serve the layout, not the sizing.
  ASSERT_FALSE(r->Sections.isEmpty());
  // The ascending order is a condition of the sizing, which takes the first row whose break fits.
  // With rows out of order a branch could get a larger kit than it needs.
  for (int i = 1; i < r->Sections.size(); ++i) EXPECT_LE(r->Sections[i - 1].Break, r->Sections[i].Break);
  for (const TSectionDiameterRow& s : r->Sections) EXPECT_FALSE(s.KitCode.startsWith("RZH")) << s.KitCode.toStdString();
  ASSERT_FALSE(r->ChBoxHeights.isEmpty());
  for (int i = 1; i < r->ChBoxHeights.size(); ++i) {
    // The order is by outdoor unit first and by case within it, so equal cases may follow each
    // other but a case may not go back within one unit.
    const TChBoxHeightRow &a = r->ChBoxHeights[i - 1], &b = r->ChBoxHeights[i];
    EXPECT_TRUE(a.OutdoorUnit < b.OutdoorUnit || (a.OutdoorUnit == b.OutdoorUnit && a.Case <= b.Case));
  }
  ASSERT_FALSE(r->Loktubes.isEmpty());
  ASSERT_FALSE(r->Connectors.isEmpty());
  for (int i = 1; i < r->Loktubes.size(); ++i) EXPECT_LE(r->Loktubes[i - 1].Inlet, r->Loktubes[i].Inlet);
  for (int i = 1; i < r->Connectors.size(); ++i) EXPECT_LE(r->Connectors[i - 1].Inlet, r->Connectors[i].Inlet);
}

// Loading is costly enough to be shared: two calls on one connection return the same object.
// Closing and reopening the catalogue must give a new one.
TEST_F(DrawingDocumentTest, TheReferenceTablesAreReadOncePerConnectionOfTheCatalogue) {
  const auto first = LoadCalculationReference();
  EXPECT_EQ(LoadCalculationReference(), first);
  // A catalogue connected again may be another one: its tables are read again.
  dm->IBDatabase_Reference->Close();
  Connect(dm->IBDatabase_Reference, refPath);
  const auto again = LoadCalculationReference();
  ASSERT_TRUE(again);
  // The first tables are still read after the reconnection, so they have to outlive it for whoever
  // holds them. An equal number of units shows that the new object was really filled.
  EXPECT_NE(again, first);
  EXPECT_EQ(again->IndoorUnits.size(), first->IndoorUnits.size());
}

// The indoor-unit and piping charge against the outdoor unit's maximum: 1.1 + 2.2 kg give
// 3.3000000000000003 in binary, which is no charge above 3.3 kg.
TEST_F(DrawingDocumentTest, AChargeAddingUpToTheMaximumIsNotAboveIt) {
  // Drawing 1: its outdoor unit, its three lines' units (QJX-2.0KVL3 the only one with a load)
  // and one 6.35 mm pipe of 0.022 kg a metre.
  Exec(userPath, {"INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE) VALUES (9001, 1, 5, 'VRO-8KVL2')",
                  "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE, IS_ID) VALUES (9002, 1, 6, 'QJX-1.0KVL3', 1)",
                  "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE, IS_ID) VALUES (9003, 1, 6, 'QJX-1.5KVL3', 2)",
                  "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE, IS_ID) VALUES (9004, 1, 6, 'QJX-2.0KVL3', 3)",
                  "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_LIQUID_PIPE_SIZE) VALUES (9005, 1, 1, '6.35')"});
  // The pipe adds 0.022 kg for each metre: 100 m give 2.2 kg and 105 m give 2.31 kg. For 95.45 m
  // the product is 2.0999, so the expected 2.3 kg relies on rounding as well as on the comparison
  // with the maximum. A maximum of 0 means that there is none, and 3.41 kg is then not above it.
  struct Case {
    const char* name;
    double maximum, load, length, charge;
    bool above;
  } cases[] = {
      {"1.1 + 2.2 kg against 3.3 kg", 3.3, 1.1, 100, 3.3, false},
      {"1.1 + 2.31 kg against 3.3 kg", 3.3, 1.1, 105, 3.41, true},
      {"0.2 + 2.1 kg against 2.3 kg", 2.3, 0.2, 95.45, 2.3, false},
      {"no maximum", 0, 1.1, 105, 3.41, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The reference module goes first, then the connection, and both are set up again after the
    // update. The global pointer is cleared so that nothing reaches the destroyed module in
    // between, and the reopened connection makes the changed maximum and load count.
    reference.reset();
    DataModule_Reference = nullptr;
    dm->IBDatabase_Reference->Close();
    Exec(refPath, {QStringLiteral("UPDATE OUTDOOR_UNIT SET OU_MAX_ADDITIONAL_REFRIGERANT = %1 WHERE OU_CODE = 'VRO-8KVL2'")
                       .arg(k.maximum),
                   QStringLiteral("UPDATE INDOOR_UNIT SET IU_REFRIGERANT_LOAD = %1 WHERE IU_CODE = 'QJX-2.0KVL3'").arg(k.load)});
    // QString's plain %1 writes numbers with a decimal point in any locale, as SQL needs.
    Exec(userPath, {QStringLiteral("UPDATE DRAWING_ITEMS SET DI_PIPING_LENGTH = %1 WHERE DI_ID = 9005").arg(k.length)});
    Connect(dm->IBDatabase_Reference, refPath);
    reference = std::make_unique<TDataModule_Reference>(nullptr, true);
    DataModule_Reference = reference.get();
    TDrawing_Calculation c;
    // The calculation is given nothing but the outdoor unit. The indoor units and the pipe count
    // towards the charge through the DRAWING_ITEMS rows inserted above.
    c.CopyDrawingItems({CalcItem(1, 0, ikOutdoorUnit, "VRO-8KVL2")});
    ASSERT_TRUE(c.ComputeRefrigerantCharge());
    EXPECT_NEAR(c.RefrigerantIndoorAndPiping, k.charge, 1e-9);
    EXPECT_EQ(c.ChargeAboveMaximum, k.above);
  }
}

// Takes a stored drawing through the document's own path: load, edit the items, request a
// calculation, wait, and read the results the document has taken over.
TEST_F(DrawingDocumentTest, ACalculationRunSizesTheDrawingFromTheReferenceDatabase) {
  TDrawingDocument doc;
  int results = 0;
  doc.OnCalculationResult = [&](const QVariant&) { ++results; };
  doc.LoadDrawing(1, 0, false, 1);
  // Loading brings on a calculation of its own. It has to be over before the items are edited, or
  // its result could be counted as that of the request below. Starting and finishing are waited
  // for separately, since a request does not start its run at once.
  doc.WaitForCalculationStart();
  doc.WaitForCalculation();
  ASSERT_TRUE(doc.Calculation.HasReference());
  // The grouping's layout: OU 2 - pipe 3 - K4 - (IU 5, K6 - (IU 7, IU 8)); lengths and heights
  // entered on the items.
  const QHash<int, QPair<double, double>> entered = {{3, {20, 0}}, {4, {2, 0}}, {5, {6, 2}},
                                                     {6, {5, 0}},  {7, {4, -4}}, {8, {7, 5}}};
  TMemTable* t = doc.Items();
  int kinds[9] = {};
  for (t->First(); !t->Eof(); t->Next()) {
    const int id = t->FieldByName("DI_ID")->AsInteger();
    // The array is indexed by item id, so the range check keeps other ids from writing outside it.
    // Places 0 and 1 are unused, and the comparison below starts at 2.
    if (id >= 1 && id <= 8) kinds[id] = t->FieldByName("DI_TYPE")->AsInteger();
    if (!entered.contains(id)) continue;
    t->Edit();
    t->FieldByName("DI_PIPING_LENGTH")->SetValue(entered[id].first);
    t->FieldByName("DI_PIPING_HEIGHT")->SetValue(entered[id].second);
    t->Post();
  }
  // Every number further down depends on this layout, so a change in the stored drawing stops the
  // test here and does not show up as a row of wrong measures.
  ASSERT_EQ(QList<int>(kinds + 2, kinds + 9), QList<int>({ikOutdoorUnit, ikPipe, ikMultikit, ikIndoorUnit, ikMultikit,
                                                           ikIndoorUnit, ikIndoorUnit}));
  const int before = results;
  doc.RequestCalculation(false);
  doc.WaitForCalculationStart();
  doc.WaitForCalculation();
  // One request gives exactly one result.
  ASSERT_EQ(results, before + 1);

  const TDrawing_Calculation& c = doc.Calculation;
  const TPipingMeasures& m = c.Measures;
  // IU 8 is the farthest unit at 20 + 2 + 5 + 7 = 34 m, and all pieces together make 44 m.
  EXPECT_DOUBLE_EQ(m.LenOuIu, 34);
  EXPECT_DOUBLE_EQ(m.LenTotal, 44);
  // Only the first multikit's own 2 m are left out. The 20 m pipe in front of it stays in, which
  // gives 44 - 2 = 42 and 34 - 2 = 32.
  EXPECT_DOUBLE_EQ(m.LenTotalFirstMkitIu, 42);
  EXPECT_DOUBLE_EQ(m.LenFirstMkitIu, 32);
  EXPECT_DOUBLE_EQ(m.HeightOuIu, 5);
  EXPECT_DOUBLE_EQ(m.LowestIu, 5);
  EXPECT_DOUBLE_EQ(m.HighestIu, -4);
  EXPECT_DOUBLE_EQ(m.LenBtwMkitAndIu, 7);
  EXPECT_DOUBLE_EQ(m.LenOuMk, 27);
  EXPECT_DOUBLE_EQ(m.HeightBtwIu, 9);
  // From K4 the farthest unit is 5 + 7 = 12 m away and the nearest 6 m, a spread of 6.
  EXPECT_DOUBLE_EQ(m.LengthBtwIuTwin, 6);
  EXPECT_DOUBLE_EQ(m.HeightBtwMkAndIu, 5);
  EXPECT_EQ(c.IndoorUnitCount, 3);
  EXPECT_FALSE(c.LengthsNotFilled);
  EXPECT_FALSE(c.UnitsNotOnDrawing);

  // Every branch and unit sized, the kits from the outdoor unit's rows of the catalogue.
  ASSERT_EQ(c.Sections.size(), 5);
  for (int id : {4, 5, 6, 7, 8}) {
    const TSectionRow* r = c.SectionOf(id);
    ASSERT_TRUE(r) << id;
    EXPECT_GT(r->Liquid, 0) << id;
    EXPECT_GT(r->GasLp, 0) << id;
  }
  EXPECT_EQ(c.SectionOf(4)->KitCode, "RZ-224Y1");
  EXPECT_DOUBLE_EQ(c.SectionOf(4)->CumulPower, 4.5);
  // The item directly above K4 is pipe 3, but a section row names the nearest item that is not a
  // pipe, here the outdoor unit.
  EXPECT_EQ(c.SectionOf(4)->Parent, 2);
  EXPECT_EQ(c.SectionOf(6)->KitCode, "RZ-112Y1");
  EXPECT_DOUBLE_EQ(c.SectionOf(6)->CumulPower, 3.5);
  EXPECT_EQ(c.SectionOf(7)->Parent, 6);
  // IU 7 has 4 m of pipe for a height of -4, which just meets the rule that a piece is at least as
  // long as its height.
  EXPECT_EQ(c.SectionOf(7)->CorrectLengthHeightRule, 1);
}

}  // namespace
}  // namespace qvtest
