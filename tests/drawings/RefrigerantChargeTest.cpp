// The additional refrigerant charge: the rules as a table over plain values, then a stored
// drawing's charge written into its row and the drawings of a revision summed.
#include <gtest/gtest.h>

#include <functional>

#include "Comp/AA_Fonctions.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/core/uRefrigerant_Load_Calculation.h"
#include "tests/drawings/DrawingDocumentFixture.h"
#include "tests/support/ScopedLocale.h"

namespace qvtest {
namespace {

// Checks the charge rules at two levels. Plain inputs go straight into ComputeRefrigerantCharge:
// each table case starts from a fresh base(), its setUp changes only what the rule needs, and the
// expected figures rest on base's outdoor charge of 6.8 and its three size factors. The fixture
// test then runs one long sequence against a database, where later steps depend on the rows, flags
// and stored totals that earlier steps left behind.
TRefrigerantUnit unit(const QString& type, const QString& code, double hp, double load) {
  TRefrigerantUnit u;
  u.Type = type;
  u.Code = code;
  u.Known = true;
  u.HorsePower = hp;
  u.Load = load;
  return u;
}

// A size of 0 leaves HasSize false: such an item still adds its length to the total but needs no
// factor and is charged nothing.
TRefrigerantItem pipe(double length, double size, int kind = ikPipe, const QString& datas3 = {}) {
  TRefrigerantItem i;
  i.Kind = kind;
  i.HasLength = true;
  i.Length = length;
  i.HasSize = size > 0;
  i.Size = size;
  i.Datas3 = datas3;
  return i;
}

// A VRF outdoor unit with R410A factors, nothing preloaded, no compensation.
TRefrigerantInput base() {
  TRefrigerantInput in;
  in.HasOutdoorItem = true;
  in.OutdoorUnitCode = "VRO-8KVL2";
  TRefrigerantOutdoorUnit& o = in.OutdoorUnit;
  o.Found = true;
  o.Technology = "VRF2PKVL";
  o.RefrigerantCode = "R410A";
  o.RefrigerantReference = "R410A";
  o.Charge = 6.8;
  // The keys are size texts, and one is written with a comma, so the cases charging 9.52 also
  // check that both decimal separators are understood.
  in.Factors = {{"6.35", 0.022}, {"9,52", 0.06}, {"12.7", 0.12}};
  return in;
}

TEST(RefrigerantCharge, RulesAsATable) {
  // Only the indoor and piping parts vary by case; the loop checks the outdoor charge against 6.8
  // and derives the total from the three.
  struct Case {
    const char* name;
    std::function<void(TRefrigerantInput&)> setUp;
    double indoor, piping;
  };
  const Case cases[] = {
      {"charge table: the last row below the length",
       [](TRefrigerantInput& in) {
         // Rows are unit count, length, charge. The length is 12 + 8 = 20, and the row at 20 is
         // not below it, so {2, 0, 0.1} applies. The rows are unsorted on purpose of the lookup,
         // and the factors play no part: 12 m of 9.52 would give 0.72.
         in.Units = {unit("QJX", "A", 2, 0), unit("QJX", "B", 2, 0)};
         in.ChargeTable = {{2, 30, 0.5}, {2, 0, 0.1}, {2, 20, 0.3}, {3, 0, 9}};
         in.Items = {pipe(12, 9.52), pipe(8, 0)};
       },
       0, 0.1},
      {"charge table by the unit count", [](TRefrigerantInput& in) {
         // Three units select the rows starting with 3; 21 m lies past 0 but not past 50, hence
         // 0.7.
         in.Units = {unit("QJX", "A", 2, 0), unit("QJX", "B", 2, 0), unit("QJX", "C", 2, 0)};
         in.ChargeTable = {{2, 0, 0.1}, {3, 0, 0.7}, {3, 50, 2}};
         in.Items = {pipe(21, 9.52)};
       }, 0, 0.7},
      {"total equal to the preloaded length charges nothing",
       [](TRefrigerantInput& in) {
         in.OutdoorUnit.PreloadedLength = 30;
         in.Items = {pipe(20, 9.52), pipe(10, 6.35)};
       },
       0, 0},
      {"preloaded length 0: the whole length through the factors",
       [](TRefrigerantInput& in) { in.Items = {pipe(5, 9.52), pipe(10, 6.35), pipe(0, 12.7), pipe(4, 0)}; }, 0,
       0.52},
      {"the excess is charged from the smallest size up",
       [](TRefrigerantInput& in) {
         // 20 m less 12 leaves 8 m, all taken from the 6.35 pipe: 8 * 0.022 = 0.176, rounded to
         // 0.18. Starting with 9.52 would give 0.48.
         in.OutdoorUnit.PreloadedLength = 12;
         in.Items = {pipe(10, 9.52), pipe(10, 6.35)};
       },
       0, 0.18},
      {"compensation larger than the charge gives 0",
       [](TRefrigerantInput& in) {
         // The 5 m excess gives 5 * 0.06 = 0.3; taking off 1 would go negative, so the result
         // stops at 0.
         in.OutdoorUnit.PreloadedLength = 10;
         in.OutdoorUnit.Compensation = 1;
         in.Items = {pipe(15, 9.52)};
       },
       0, 0},
      {"compensation subtracted", [](TRefrigerantInput& in) {
         in.OutdoorUnit.Compensation = 0.2;
         in.Items = {pipe(10, 9.52)};
       }, 0, 0.4},
      {"units at or above the break add their load; unknown units nothing",
       [](TRefrigerantInput& in) {
         // A sits exactly on the break and adds 0.3, B at 1.5 stays below it, and the unknown
         // unit's load of 9 is ignored despite its 5 HP.
         in.OutdoorUnit.HorsePowerBreak = 2;
         TRefrigerantUnit unknown = unit("QJX", "X", 5, 9);
         unknown.Known = false;
         in.Units = {unit("QJX", "A", 2, 0.3), unit("QJX", "B", 1.5, 0.2), unknown};
       },
       0.3, 0},
      {"preloaded length with break 0: no indoor charge",
       [](TRefrigerantInput& in) {
         // Apart from the preloaded length, this unit would qualify: the same load of 0.3 is added
         // in the case above.
         in.OutdoorUnit.PreloadedLength = 50;
         in.Units = {unit("QJX", "A", 2, 0.3)};
       },
       0, 0},
      {"break 0 takes the preloaded units off first",
       [](TRefrigerantInput& in) {
         // The unit taken off is A, the smaller one, although it is listed second, which leaves
         // B's 0.6.
         in.OutdoorUnit.PreloadedUnits = 1;
         in.Units = {unit("QJX", "B", 3, 0.6), unit("QJX", "A", 2.5, 0.4)};
       },
       0.6, 0},
      {"units above the break are never taken as preloaded",
       [](TRefrigerantInput& in) {
         // Same units and preloaded count as the case before; with a break of 2 both loads count,
         // 0.6 + 0.4.
         in.OutdoorUnit.PreloadedUnits = 1;
         in.OutdoorUnit.HorsePowerBreak = 2;
         in.Units = {unit("QJX", "B", 3, 0.6), unit("QJX", "A", 2.5, 0.4)};
       },
       1.0, 0},
      {"two 2.0 cassettes below the break add 0.5",
       [](TRefrigerantInput& in) {
         // The load of 9 is a marker: below the break it must not show up, so the 0.5 comes from
         // the cassette rule alone.
         in.OutdoorUnit.HorsePowerBreak = 5;
         in.Units = {unit("QJX1", "QJX1-2.0KVL3", 2, 9), unit("QJX1", "QJX1-2.0KVL3", 2, 9)};
       },
       0.5, 0},
      {"four 2.0 cassettes add 1.0",
       [](TRefrigerantInput& in) {
         in.OutdoorUnit.HorsePowerBreak = 5;
         for (int i = 0; i < 4; ++i) in.Units << unit("QJX1", "QJX1-2.0KVL3", 2, 9);
       },
       1.0, 0},
      {"three 2.5 cassettes add 1.0",
       [](TRefrigerantInput& in) {
         in.OutdoorUnit.HorsePowerBreak = 5;
         // Three units give as much as four of the 2.0 size, so the odd one after a pair is not
         // dropped.
         for (int i = 0; i < 3; ++i) in.Units << unit("QJX1", "QJX1-2.5KVL3", 2.5, 9);
       },
       1.0, 0},
      {"large cassettes group by size, each alone adds 0.5",
       [](TRefrigerantInput& in) {
         in.OutdoorUnit.HorsePowerBreak = 5;
         // The 3.0 and the 4.0 each count as their own group, 0.5 + 0.5, and the 1.5 adds nothing.
         // Pooled like the pair of 2.0 units they would give only 0.5.
         in.Units = {unit("QJX1", "QJX1-3.0KVL3", 3, 9), unit("QJX1", "QJX1-4.0KVL3", 4, 9),
                     unit("QJX1", "QJX1-1.5KVL3Ek", 1.5, 9)};
       },
       1.0, 0},
      {"KVRT above 115 %: 1.0",
       [](TRefrigerantInput& in) {
         // There are no items, so the whole piping charge is the supplement for the connection
         // rate.
         in.OutdoorUnit.Technology = "VRF2PKVRT";
         in.ConnectionRate = 120;
       },
       0, 1.0},
      {"KVRT H variant above 115 %: 0.5",
       [](TRefrigerantInput& in) {
         in.OutdoorUnit.Technology = "VRF3PKVRTH";
         in.ConnectionRate = 120;
       },
       0, 0.5},
      {"KVRT1E above 115 %: 0.5",
       [](TRefrigerantInput& in) {
         in.OutdoorUnit.Technology = "VRF3PKVRT";
         // Here the outdoor unit's code brings the lower supplement; the technology carries no H.
         in.OutdoorUnitCode = "VRO-10KVRT1E";
         in.ConnectionRate = 116;
       },
       0, 0.5},
      {"KVRT at 100 %: nothing",
       [](TRefrigerantInput& in) {
         in.OutdoorUnit.Technology = "VRF2PKVRT";
         in.ConnectionRate = 100;
       },
       0, 0},
      {"two circuits with preloaded length 0: every metre of both circuits is charged",
       [](TRefrigerantInput& in) {
         // The pipe without a circuit marker counts too: 6.35 gets 15 + 5 = 20 m, and the unmarked
         // 30 m indoor item is charged at 12.7.
         in.TwoCircuit = true;
         in.Items = {pipe(15, 6.35, ikIndoorUnit, "#CON_NB1;"), pipe(25, 9.52, ikIndoorUnit, "#CON_NB4;"),
                     pipe(30, 12.7, ikIndoorUnit), pipe(5, 6.35)};
       },
       0, 20 * 0.022 + 25 * 0.06 + 30 * 0.12},
      {"two circuits: each circuit against the preloaded length",
       [](TRefrigerantInput& in) {
         // The first circuit exceeds its 10 m by 5, giving 5 * 0.022 = 0.11; the other has 5 m and
         // stays under. The unmarked 30 m adds nothing here, unlike in the case with preloaded
         // length 0.
         in.TwoCircuit = true;
         in.OutdoorUnit.PreloadedLength = 10;
         in.Items = {pipe(15, 6.35, ikIndoorUnit, "#CON_NB1;"), pipe(5, 6.35, ikIndoorUnit, "#CON_NB4;"),
                     pipe(30, 6.35, ikIndoorUnit)};
       },
       0, 0.11},
      {"multi-split lines charge the indoor-unit items only",
       [](TRefrigerantInput& in) {
         // The plain pipe would add 10 * 0.06 = 0.6; only the indoor item's 10 * 0.022 is
         // expected.
         in.OutdoorUnit.Technology = "MULTI";
         in.DrawingTotalLength = 20;
         in.Items = {pipe(10, 9.52), pipe(10, 6.35, ikIndoorUnit)};
       },
       0, 0.22},
      {"a size without factor on a VUN unit is skipped",
       [](TRefrigerantInput& in) {
         // The same missing factor raises an error for the unit in base(), as the test on missing
         // factors shows; here the 7.7 pipe is passed over and the other still charged.
         in.OutdoorUnitCode = "RVO-25VUNZB1";
         in.Items = {pipe(10, 7.7), pipe(10, 6.35)};
       },
       0, 0.22},
  };
  for (const Case& c : cases) {
    // A new input per case keeps one setUp from leaking into the next.
    TRefrigerantInput in = base();
    c.setUp(in);
    const TRefrigerantResult r = ComputeRefrigerantCharge(in);
    EXPECT_DOUBLE_EQ(r.OutdoorUnitCharge, 6.8) << c.name;
    EXPECT_NEAR(r.IndoorUnitCharge, c.indoor, 1e-9) << c.name;
    EXPECT_NEAR(r.PipingCharge, c.piping, 1e-9) << c.name;
    EXPECT_NEAR(r.TotalCharge, RoundTwoDecimals(6.8 + c.indoor + c.piping), 1e-9) << c.name;
  }
}

// Lengths and horse powers that add up to a bound on paper land a hair above it in binary
// (6.4 + 10.3 + 13.3 gives 30.000000000000004; eight units of 10 HP on a 10 HP unit a rate of
// 100.00000000000003): they meet the bound, they do not pass it.
TEST(RefrigerantCharge, SumsEqualToABoundOnPaperMeetIt) {
  // Adds in list order and divides before multiplying, so that the binary rounding error reaches
  // the calculation; a literal 100 would not test the bound.
  auto rate = [](std::initializer_list<double> horsePowers, double nominal) {
    double sum = 0;
    for (double hp : horsePowers) sum += hp;
    return sum / nominal * 100;
  };
  struct Case {
    const char* name;
    std::function<void(TRefrigerantInput&)> setUp;
    double piping;
    // Expected LongerThanPreloaded. The KVRT cases have no items and still expect true: with
    // nothing preloaded, even a length of 0 counts as longer.
    bool longer;
  };
  const Case cases[] = {
      {"charge table: a length adding up to a row's length takes the row below",
       [](TRefrigerantInput& in) {
         in.Units = {unit("QJX", "A", 2, 0), unit("QJX", "B", 2, 0)};
         // An exact comparison would see 30.000000000000004 as past 30 and take 1.2 instead of
         // 1.0.
         in.ChargeTable = {{2, 0, 1.0}, {2, 30, 1.2}};
         in.Items = {pipe(6.4, 0), pipe(10.3, 0), pipe(13.3, 0)};
       },
       1.0, true},
      {"charge table: a length past the row takes it",
       [](TRefrigerantInput& in) {
         in.Units = {unit("QJX", "A", 2, 0), unit("QJX", "B", 2, 0)};
         in.ChargeTable = {{2, 0, 1.0}, {2, 30, 1.2}};
         in.Items = {pipe(6.4, 0), pipe(10.3, 0), pipe(13.4, 0)};
       },
       1.2, true},
      {"a total adding up to the preloaded length is not longer",
       [](TRefrigerantInput& in) {
         // The flag is the telling check here: an excess of a few 1e-15 m would round to a charge
         // of 0 anyway.
         in.OutdoorUnit.PreloadedLength = 30;
         in.Items = {pipe(6.4, 9.52), pipe(10.3, 9.52), pipe(13.3, 9.52)};
       },
       0, false},
      {"KVRT: eight units adding up to the nominal horse power are no rate over 100 %",
       [rate](TRefrigerantInput& in) {
         in.OutdoorUnit.Technology = "VRF2PKVRT";
         in.ConnectionRate = rate({0.8, 0.8, 0.8, 1.0, 1.5, 1.5, 1.8, 1.8}, 10);
       },
       0, true},
      {"KVRT: units adding up to 115 % get the supplement over 100 % only",
       [rate](TRefrigerantInput& in) {
         in.OutdoorUnit.Technology = "VRF2PKVRT";
         // The powers add up to 11.5, a rate of 115 % on 10 HP. Passing 100 gives 0.5; only
         // passing 115 would give 1.0.
         in.ConnectionRate = rate({1.2, 1.5, 1.6, 2.4, 2.4, 2.4}, 10);
       },
       0.5, true},
      {"KVRT: a rate just over 100 % gets the supplement",
       [](TRefrigerantInput& in) {
         in.OutdoorUnit.Technology = "VRF2PKVRT";
         // Keeps the tolerance honest: it has to be smaller than 0.01, or this rate would be
         // treated as 100.
         in.ConnectionRate = 100.01;
       },
       0.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRefrigerantInput in = base();
    c.setUp(in);
    const TRefrigerantResult r = ComputeRefrigerantCharge(in);
    EXPECT_NEAR(r.PipingCharge, c.piping, 1e-9);
    EXPECT_NEAR(r.TotalCharge, RoundTwoDecimals(6.8 + c.piping), 1e-9);
    EXPECT_EQ(r.LongerThanPreloaded, c.longer);
  }
}

TEST(RefrigerantCharge, AMissingDiameterFactorNamesWhatIsMissing) {
  TRefrigerantInput in = base();
  // Nothing is preloaded, so all 10 m must be charged, and 7.7 is not among the factors.
  in.Items = {pipe(10, 7.7)};
  try {
    ComputeRefrigerantCharge(in);
    FAIL() << "no error";
  } catch (const ENo_CF_Refrigerant_Diameter& e) {
    EXPECT_EQ(e.Message(),
              "No Refrigerant Correction Factor has been found\r\nfor these Diameter, Refrigerant and Outdoor Unit."
              "\r\nRefrigerant :R410A\r\nDiameter :7.7\r\nOutdoor Unit :VRO-8KVL2");
  }
  // On a French desktop the size reads with a comma.
  {
    const ScopedLocale french("fr_FR");
    try {
      ComputeRefrigerantCharge(in);
      FAIL() << "no error";
    } catch (const ENo_CF_Refrigerant_Diameter& e) {
      EXPECT_TRUE(e.Message().contains("\r\nDiameter :7,7\r\n")) << e.Message().toStdString();
    }
  }
  // Without an outdoor-unit item: the drawing's own length, every piped item charged.
  TRefrigerantInput none;
  // The input has no factors at all, so even the usual 9.52 throws, which proves that the pipe is
  // charged without an outdoor unit.
  none.DrawingTotalLength = 40;
  none.Units = {unit("QJX", "A", 0, 0.25)};
  none.Items = {pipe(10, 9.52)};
  EXPECT_THROW(ComputeRefrigerantCharge(none), ENo_CF_Refrigerant_Diameter);
  // With the items gone the length is still 40, so it comes from DrawingTotalLength and not from a
  // sum. The unit has 0 HP and its load still counts.
  none.Items.clear();
  const TRefrigerantResult r = ComputeRefrigerantCharge(none);
  EXPECT_DOUBLE_EQ(r.TotalLength, 40);
  EXPECT_TRUE(r.LongerThanPreloaded);
  EXPECT_DOUBLE_EQ(r.IndoorUnitCharge, 0.25);
  EXPECT_DOUBLE_EQ(r.OutdoorUnitCharge, 0);
}

class RefrigerantStoreTest : public DrawingDocumentTest {
 protected:
  // Saves a drawing's items to the database, where the SQL updates below and the calculation find
  // them.
  void build(int drawingId) {
    TDrawingDocument doc;
    doc.LoadDrawing(drawingId, 0, false, 1);
    doc.Deactivate();
    doc.SaveItems();
  }
  // Reads the database row rather than the open dataset, so a value that was set but never posted
  // would be noticed.
  static double stored(const char* column, int drawingId) {
    return value(QStringLiteral("SELECT %1 FROM DRAWING WHERE DR_ID = %2").arg(column).arg(drawingId)).toDouble();
  }
};

TEST_F(RefrigerantStoreTest, StoredPerDrawingAndSummedPerRevision) {
  build(1);
  build(2);
  // The order matters: all lengths are cleared first, then the rows of type 1 get 10 m of 9.52.
  // That makes the expected piping charge a plain product.
  Exec(userPath, {"UPDATE DRAWING_ITEMS SET DI_PIPING_LENGTH = 0 WHERE DR_ID = 1",
                  "UPDATE DRAWING_ITEMS SET DI_PIPING_LENGTH = 10, DI_LIQUID_PIPE_SIZE = '9.52' WHERE DR_ID = 1 AND "
                  "DI_TYPE = 1",
                  "UPDATE DRAWING SET DR_QUANTITATIVE = 1 WHERE DR_ID IN (1, 2)"});
  const int pipes = count("SELECT COUNT(*) FROM DRAWING_ITEMS WHERE DR_ID = 1 AND DI_TYPE = 1");
  // Without pipes the expected piping charge would be 0 and the check on it would prove nothing.
  ASSERT_GT(pipes, 0);
  double indoor = 0;
  TMemTable* units = DataModule_Reference->kbmMemTable_Indoor_Unit;
  for (const char* code : {"QJX-1.0KVL3", "QJX-1.5KVL3", "QJX-2.0KVL3"}) {
    // The field read next belongs to the current row, so a failed search has to stop the test
    // instead of adding another unit's load.
    ASSERT_TRUE(units->Locate("IU_CODE", QString::fromLatin1(code)));
    indoor += units->FieldByName("IU_REFRIGERANT_LOAD")->AsFloat();
  }

  TDatamodule_Drawing drawings;
  drawings.OpenDrawings(1);
  // StoreInDrawing gets only the dataset, so the cursor must stand on the drawing meant.
  ASSERT_TRUE(drawings.IBQ_Drawing->Locate("DR_ID", 1));
  TRefrigerant_Load_Calculation calc;
  calc.StoreInDrawing(drawings.IBQ_Drawing);
  EXPECT_EQ(calc.RefrigerantReference, "R410A");
  EXPECT_DOUBLE_EQ(stored("DR_REFRIGERANT_LOAD_OU", 1), 6.8);
  EXPECT_NEAR(stored("DR_REFRIGERANT_LOAD_IU", 1), RoundTwoDecimals(indoor), 1e-9);
  // The parts are stored rounded to two decimals; each pipe brings 10 * 0.06 = 0.6.
  EXPECT_NEAR(stored("DR_REFRIGERANT_LOAD_PIPING", 1), RoundTwoDecimals(pipes * 10 * 0.06), 1e-9);
  EXPECT_NEAR(stored("DR_REFRIGERANT_LOAD_TOTAL", 1), calc.TotalCharge, 1e-9);
  // Unchanged: the row is left alone.
  int posts = 0;
  // Counts posts, because comparing values could not tell an untouched row from one rewritten with
  // the same figures.
  drawings.IBQ_Drawing->BeforePost = [&](TDataSet*) { ++posts; };
  calc.StoreInDrawing(drawings.IBQ_Drawing);
  EXPECT_EQ(posts, 0);
  // The handler holds a reference to the local posts, and drawings, declared earlier, outlives it;
  // later posts must not count either.
  drawings.IBQ_Drawing->BeforePost = nullptr;

  // Per revision: one row per refrigerant, or one per drawing with its grouping.
  TRefrigerant_Load_Calculation second;
  // Calculates drawing 2 on its own, without storing, as the reference for the R32 row below.
  second.Calculate(2);
  TMemTable table;
  table.FieldDefs().Add("RE_CODE", ftString, 20);
  table.FieldDefs().Add("RE_REFERENCE", ftString, 50);
  for (const char* f : {"FI_REFRIGERANT_LOAD_IU", "FI_REFRIGERANT_LOAD_OU", "FI_REFRIGERANT_LOAD_PIPING",
                        "FI_REFRIGERANT_LOAD_TOTAL"})
    table.FieldDefs().Add(QString::fromLatin1(f), ftFloat);
  table.FieldDefs().Add("GR_ID", ftInteger);
  table.CreateTable();
  // With false the rows are per refrigerant: drawing 1 gives R410A and drawing 2 gives R32.
  calc.CalculateRevision(1, &table, false);
  ASSERT_EQ(table.RecordCount(), 2);
  ASSERT_TRUE(table.Locate("RE_CODE", "R410A"));
  EXPECT_NEAR(table.FieldByName("FI_REFRIGERANT_LOAD_TOTAL")->AsFloat(), stored("DR_REFRIGERANT_LOAD_TOTAL", 1), 1e-9);
  ASSERT_TRUE(table.Locate("RE_CODE", "R32"));
  EXPECT_NEAR(table.FieldByName("FI_REFRIGERANT_LOAD_OU")->AsFloat(), second.OutdoorUnitCharge, 1e-9);
  // Both drawings of one refrigerant add up.
  Exec(userPath, {"UPDATE DRAWING SET DR_QUANTITATIVE = 1 WHERE DR_ID = 4",
                  "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_TYPE, DI_CODE) VALUES (9001, 4, 5, 'VRO-8KVL2')"});
  // The same table is filled again and must still hold two rows, so earlier results are replaced,
  // not appended. Drawing 4 now has the same outdoor unit as drawing 1: 6.8 + 6.8 = 13.6.
  calc.CalculateRevision(1, &table, false);
  ASSERT_EQ(table.RecordCount(), 2);
  ASSERT_TRUE(table.Locate("RE_CODE", "R410A"));
  EXPECT_NEAR(table.FieldByName("FI_REFRIGERANT_LOAD_OU")->AsFloat(), 13.6, 1e-9);
  // With true the two R410A drawings stay apart, which makes three rows.
  calc.CalculateRevision(1, &table, true);
  EXPECT_EQ(table.RecordCount(), 3);
  ASSERT_TRUE(table.Locate("GR_ID", 2));
  EXPECT_EQ(table.FieldByName("RE_CODE")->AsString(), "R32");

  // A size without factor: the message is shown and the stored row stays as it was.
  const double before = stored("DR_REFRIGERANT_LOAD_TOTAL", 1);
  Exec(userPath, {"UPDATE DRAWING_ITEMS SET DI_PIPING_LENGTH = 30, DI_LIQUID_PIPE_SIZE = '7.7' WHERE DR_ID = 1 AND "
                  "DI_TYPE = 1"});
  drawings.OpenDrawings(1);
  ASSERT_TRUE(drawings.IBQ_Drawing->Locate("DR_ID", 1));
  // Unlike ComputeRefrigerantCharge, this call lets no exception out; the failure arrives as an
  // entry in services.Errors.
  calc.StoreInDrawing(drawings.IBQ_Drawing);
  // Exactly one entry also means that none of the earlier steps reported an error, and it guards
  // the access to the first element.
  ASSERT_EQ(services.Errors.size(), 1) << services.Errors.join("|").toStdString();
  EXPECT_TRUE(services.Errors[0].contains("Diameter :7.7")) << services.Errors[0].toStdString();
  EXPECT_DOUBLE_EQ(stored("DR_REFRIGERANT_LOAD_TOTAL", 1), before);
}

}  // namespace
}  // namespace qvtest
