// The reference tables in memory against the catalogue: loading, indexes, technology
// conditions and predicates, per-technology values, pipe sizes and the unit reference query.
#include <gtest/gtest.h>

#include "app/uDataModule_Reference.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "tests/app_reference/ReferenceFixture.h"
#include "tests/support/ScopedLocale.h"

namespace {

using qvtest::kNumberLocales;
using qvtest::ReferenceTest;
using qvtest::ScopedLocale;

// These are powers of two from 2^0 to 2^10. Tests below require at least one category for each,
// and one of them takes the first category of each bit without checking that there is one.
const int kBits[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};

// The expected count comes from the table's own statement wrapped in a COUNT(*) and run on another
// connection, so a filter in the statement counts on both sides and only rows lost or doubled by
// the load show up.
TEST_F(ReferenceTest, EveryTableLoadsAllRowsOfItsStatementWithItsIndexes) {
  LoadReference();
  // Pins the number of definitions: a table dropped from the list would otherwise just not be
  // visited by the loop and go unnoticed.
  ASSERT_EQ(ref->ReferenceTables().size(), 50u);
  // Fifty counts of what nothing changes meanwhile: one connection reads them.
  CommittedReader reader(referencePath);
  for (const auto& def : ref->ReferenceTables()) {
    const QString name = def.table->objectName();
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(def.table->Active());
    const int expected = reader.Rows("SELECT COUNT(*) FROM (" + def.sql + ")").first().first().toInt();
    EXPECT_EQ(def.table->RecordCount(), expected);
    // Stops the test on a difference, because the loop below runs to the size of def.indexes and
    // reads IndexDefs at the same positions.
    ASSERT_EQ(def.table->IndexDefs().Count(), def.indexes.size());
    for (int i = 0; i < def.indexes.size(); ++i) {
      const TIndexDef& index = def.table->IndexDefs()[i];
      // Index names count from 1 in the order of the definition's list, so the second entry of a
      // table ends in "_Index_2". Reordering that list renames the indexes for whoever selects
      // them by name.
      EXPECT_EQ(index.Name, name + "_Index_" + QString::number(i + 1));
      EXPECT_EQ(index.Fields, def.indexes[i]);
      // Each index orders by its first field.
      def.table->SetIndexName(index.Name);
      // Later fields of an index only order rows within one value of the first, so over the whole
      // table they may go down again and are not compared.
      const QString first = SplitFieldNames(index.Fields).first();
      QVariant previous;
      for (def.table->First(); !def.table->Eof(); def.table->Next()) {
        const QVariant v = def.table->FieldByName(first)->Value();
        // A null on either side skips the comparison. It also becomes the new previous value, so
        // the rows just before and just after a null are not compared with each other.
        if (previous.isValid() && v.isValid()) {
          // Equal neighbours pass, since an index may hold duplicates; only a step downwards
          // fails.
          EXPECT_NE(QVariant::compare(previous, v), QPartialOrdering::Greater) << first.toStdString();
        }
        previous = v;
      }
    }
  }
  // The tables that the product range fills hold rows.
  for (TMemTable* t : {ref->kbmMemTable_Indoor_Unit, ref->kbmMemTable_Outdoor_Unit, ref->kbmMemTable_Technology_Category,
                       ref->kbmMemTable_Country, ref->kbmMemTable_Parameters, ref->kbmMemTable_IU_IR,
                       ref->kbmMemTable_IU_Available_HP, ref->kbmMemTable_MM_INCH})
    EXPECT_GT(t->RecordCount(), 0) << t->objectName().toStdString();
  // Only current rows, and no module rows of combined outdoor units.
  for (ref->kbmMemTable_Outdoor_Unit->First(); !ref->kbmMemTable_Outdoor_Unit->Eof(); ref->kbmMemTable_Outdoor_Unit->Next())
    EXPECT_TRUE(ref->kbmMemTable_Outdoor_Unit->FieldByName("OU_MODULE")->IsNull());
  EXPECT_TRUE(ref->kbmMemTable_Outdoor_Unit->Locate("OU_CODE", "VRO-54KVL2"));
  EXPECT_FALSE(ref->kbmMemTable_Outdoor_Unit->Locate("OU_CODE", "VRO-54KVL2-1"));
  // The distinct horse powers, each once.
  QList<double> hp;
  for (ref->kbmMemTable_IU_Available_HP->First(); !ref->kbmMemTable_IU_Available_HP->Eof(); ref->kbmMemTable_IU_Available_HP->Next())
    hp << ref->kbmMemTable_IU_Available_HP->FieldByName("HP")->AsFloat();
  // Strictly less tests order and uniqueness together: 2, 2 fails just as 2, 1.5 does. A list
  // without rows would pass here, which the row count above rules out.
  for (int i = 1; i < hp.size(); ++i) EXPECT_LT(hp[i - 1], hp[i]);
}

// Loads the same module twice. A load that appended would show 18 orientations instead of 9, and
// one that defined its indexes again would show more than 3 on the indoor units.
TEST_F(ReferenceTest, LoadDataReplacesRowsInsteadOfAddingThem) {
  LoadReference();
  const int units = ref->kbmMemTable_Indoor_Unit->RecordCount();
  ref->LoadData();
  EXPECT_EQ(ref->kbmMemTable_Indoor_Unit->RecordCount(), units);
  EXPECT_EQ(ref->kbmMemTable_Indoor_Unit->IndexDefs().Count(), 3);
  EXPECT_EQ(ref->kbmMemTable_Orientation->RecordCount(), 9);
}

// The factor rows of one outdoor unit are those of the database, in the tables' order;
// a unit without rows has none, and a new load indexes them again.
TEST_F(ReferenceTest, FactorRowsOfAnOutdoorUnit) {
  LoadReference();
  const auto& rows = ref->FactorRowsOf("VRO-8KVL2");
  // The sort by mode, indoor and outdoor temperature matches the order in which the module keeps
  // its rows, so the two lists can be compared position by position.
  const auto temperature = Rows(
      "SELECT CT_CH_MODE, CT_INDOOR_TEMPERATURE, CT_OUTDOOR_TEMPERATURE, CT_TEMPERATURE_CF FROM CF_TEMPERATURE "
      "WHERE OU_CODE = 'VRO-8KVL2' ORDER BY CT_CH_MODE, CT_INDOOR_TEMPERATURE, CT_OUTDOOR_TEMPERATURE");
  ASSERT_EQ(rows.Temperature.size(), size_t(temperature.size()));
  for (size_t i = 0; i < rows.Temperature.size(); ++i) {
    // Exact equality is right even for the doubles below: both sides come from the same stored
    // values with no arithmetic in between.
    EXPECT_EQ(rows.Temperature[i].mode, temperature[int(i)][0].toInt());
    EXPECT_EQ(rows.Temperature[i].indoor, temperature[int(i)][1].toDouble());
    EXPECT_EQ(rows.Temperature[i].outdoor, temperature[int(i)][2].toDouble());
    EXPECT_EQ(rows.Temperature[i].cf, temperature[int(i)][3].toDouble());
  }
  const auto defrosting = Rows(
      "SELECT CD_OUTDOOR_TEMPERATURE, CD_DEFROSTING_CF FROM CF_DEFROSTING WHERE OU_CODE = 'VRO-8KVL2' "
      "ORDER BY CD_OUTDOOR_TEMPERATURE");
  ASSERT_EQ(rows.Defrosting.size(), size_t(defrosting.size()));
  EXPECT_EQ(rows.Defrosting.front().first, defrosting.first()[0].toDouble());
  EXPECT_EQ(rows.Defrosting.front().second, defrosting.first()[1].toDouble());
  const auto piping = Rows("SELECT CL_HEATING_POS_100, CL_COOLING_NEG_RATE FROM CF_LENGTH_AND_HEIGHT WHERE OU_CODE = 'VRO-8KVL2'");
  // A piping row is addressed by position, not by name: 0 holds CL_HEATING_POS_100 and 11 holds
  // CL_COOLING_NEG_RATE. Checking two places far apart catches a column inserted or moved between
  // them.
  ASSERT_EQ(rows.Piping.size(), 1u);
  EXPECT_EQ(rows.Piping[0][0], piping.first()[0].toDouble());
  EXPECT_EQ(rows.Piping[0][11], piping.first()[1].toDouble());

  // An unknown code gives a result with three empty lists instead of an error, so a caller can
  // loop over it without asking first.
  const auto& none = ref->FactorRowsOf("NO-SUCH-UNIT");
  EXPECT_TRUE(none.Temperature.empty() && none.Defrosting.empty() && none.Piping.empty());

  Exec({"DELETE FROM CF_DEFROSTING WHERE OU_CODE = 'VRO-8KVL2'"});
  // The deletion was committed on another connection, and a transaction still open since the first
  // load could go on showing the rows as they were. Ending it makes the next load start from the
  // present state; the test before it covers the case that none is open.
  if (dm->IBTransaction_Reference->InTransaction()) dm->IBTransaction_Reference->Commit();  // to see the change
  ref->LoadData();
  // The factor rows are asked for again because those in rows were obtained before the second
  // load.
  EXPECT_TRUE(ref->FactorRowsOf("VRO-8KVL2").Defrosting.empty());
  // The deletion touched one table only, so the same unit must keep its rows from the others.
  EXPECT_FALSE(ref->FactorRowsOf("VRO-8KVL2").Temperature.empty());
}

TEST_F(ReferenceTest, OrientationRowsCarryTheTextsOfTheLanguage) {
  LoadReference();
  TMemTable* t = ref->kbmMemTable_Orientation;
  ASSERT_EQ(t->RecordCount(), 9);
  QStringList texts;
  for (t->First(); !t->Eof(); t->Next()) {
    // RecNo counts from 1 and the ids from 0, so the ids run from 0 to 8 in table order: "North"
    // is record 1 with id 0, "Blind" record 9 with id 8.
    EXPECT_EQ(t->FieldByName("Orientation_ID")->AsInteger(), t->RecNo() - 1);
    texts << t->FieldByName("Orientation_lib")->AsString();
  }
  EXPECT_EQ(texts, (QStringList{"North", "North-East", "East", "South-East", "South", "South-West", "West",
                                "North-West", "Blind"}));
}

TEST_F(ReferenceTest, MillimetreSizesAreReadAsNumbersAndOrderTheTable) {
  LoadReference();
  TMemTable* t = ref->kbmMemTable_MM_INCH;
  // The index must already be active after the load. The loop below selects none and relies on
  // this one for its order.
  EXPECT_EQ(t->IndexName(), "kbmMemTable_MM_INCH_Index_1");
  // Starting at 0 also makes the first row prove itself: a size that failed to convert and came
  // out as 0 would not be greater.
  double previous = 0;
  for (t->First(); !t->Eof(); t->Next()) {
    const double mm = t->FieldByName("MM_FLOAT")->AsFloat();
    EXPECT_DOUBLE_EQ(mm, t->FieldByName("MM")->AsString().toDouble());
    EXPECT_GT(mm, previous);  // numeric order: "6.35" before "12.7"
    previous = mm;
  }
}

TEST_F(ReferenceTest, ConditionsSelectExactlyTheCategoriesOfTheirBit) {
  LoadReference();
  CommittedReader reader(referencePath);  // the catalogue, read twice per bit, is not changed meanwhile
  for (int bit : TDataModule_Reference::LineConditionBits) {
    SCOPED_TRACE(bit);
    // The condition is a fragment of SQL, opening with a blank and a bracket so that it can follow
    // an AND directly. The bracket keeps its OR terms together; without it the OR would escape the
    // conditions in front.
    const QString condition = ref->LineCondition(bit);
    ASSERT_TRUE(condition.startsWith(" (")) << condition.toStdString();
    ASSERT_TRUE(condition.endsWith(")"));
    // Run as the selection code appends it, on a stand-in for the lines' table.
    const auto matched = reader.Rows("SELECT IUS.IS_TECHNOLOGY_CATEGORY FROM (SELECT TC_CODE IS_TECHNOLOGY_CATEGORY, "
                                     "TC_SORT_ORDER FROM TECHNOLOGY_CATEGORY) IUS WHERE 1=1 AND " + condition +
                                     " ORDER BY IUS.TC_SORT_ORDER");
    const auto expected =
        reader.Rows(QString("SELECT TC_CODE FROM TECHNOLOGY_CATEGORY WHERE TC_SELECTION = %1 ORDER BY TC_SORT_ORDER").arg(bit));
    EXPECT_EQ(matched, expected);
    // Two empty lists would be equal as well, so each line bit must own at least one category for
    // the comparison to mean anything.
    EXPECT_FALSE(expected.isEmpty());
  }
  for (int bit : TDataModule_Reference::CombinationConditionBits) {
    SCOPED_TRACE(bit);
    // Counts the combinations that the condition leaves out, and compares them with those having
    // no category of this bit.
    const auto matched =
        reader.Rows("SELECT COUNT(*) FROM COMBINATION CB WHERE NOT (" + ref->CombinationCondition(bit) + ")");
    const auto expected = reader.Rows(QString("SELECT COUNT(*) FROM COMBINATION CB WHERE NOT EXISTS (SELECT 1 FROM "
                                              "TECHNOLOGY_CATEGORY TC WHERE TC.TC_CODE = CB.TC_CODE AND "
                                              "TC.TC_SELECTION = %1)")
                                          .arg(bit));
    EXPECT_EQ(matched, expected);
  }
  // A bit that has no condition of its kind gives an empty text, not a bracket that is always
  // true. A caller must therefore test for it, as an AND with nothing after it is not valid SQL.
  EXPECT_EQ(ref->CombinationCondition(128), "");
  EXPECT_EQ(ref->LineCondition(1), "");
  // Two categories of one bit: both terms joined by " OR " inside the bracket.
  EXPECT_EQ(ref->LineCondition(8), " ( IUS.IS_TECHNOLOGY_CATEGORY='MULTI' OR  IUS.IS_TECHNOLOGY_CATEGORY='MONO')");
  EXPECT_EQ(ref->CombinationCondition(8), " ( CB.TC_CODE='MULTI' OR  CB.TC_CODE='MONO')");
}

TEST_F(ReferenceTest, PredicatesAnswerForEveryTechnologyBit) {
  LoadReference();
  using Pred = bool (TDataModule_Reference::*)(const QString&) const;
  using RowPred = bool (TDataModule_Reference::*)(const TDataSet*) const;
  // Ties each bit to its two predicates, one asking by code and one by the row of a dataset, so
  // that both are held to the same answer for every category.
  const struct {
    int bit;
    Pred code;
    RowPred row;
  } preds[] = {
      {1, &TDataModule_Reference::IsTessalyCode, &TDataModule_Reference::IsTessalyRow},
      {2, &TDataModule_Reference::IsWmbCode, &TDataModule_Reference::IsWmbRow},
      {4, &TDataModule_Reference::IsKeldaCode, &TDataModule_Reference::IsKeldaRow},
      {8, &TDataModule_Reference::IsMultiCode, &TDataModule_Reference::IsMultiRow},
      {16, &TDataModule_Reference::IsQjCode, &TDataModule_Reference::IsQjRow},
      {32, &TDataModule_Reference::IsDavrelCode, &TDataModule_Reference::IsDavrelRow},
      {64, &TDataModule_Reference::IsBraventolCode, &TDataModule_Reference::IsBraventolRow},
      {128, &TDataModule_Reference::IsKeldaVrfCode, &TDataModule_Reference::IsKeldaVrfRow},
      {256, &TDataModule_Reference::IsKorvalentisCode, &TDataModule_Reference::IsKorvalentisRow},
      {512, &TDataModule_Reference::IsBraventolsCode, &TDataModule_Reference::IsBraventolsRow},
      {1024, &TDataModule_Reference::IsWmbVrfCode, &TDataModule_Reference::IsWmbVrfRow},
  };
  // A line of the selection: only its category column matters.
  TMemTable line;
  line.FieldDefs().Add("IS_TECHNOLOGY_CATEGORY", ftString, 20);
  line.CreateTable();
  // Creates the single row that the loop below edits for each category in turn.
  line.Append();
  line.Post();

  QSet<int> seen;
  for (const auto& row : Rows("SELECT TC_CODE, TC_SELECTION, TC_USE_CHBOX FROM TECHNOLOGY_CATEGORY")) {
    const QString code = row[0].toString();
    const int bit = row[1].toInt();
    SCOPED_TRACE(code.toStdString());
    seen.insert(bit);
    EXPECT_EQ(ref->GetTechnologyBit(code), bit);
    EXPECT_EQ(ref->TechnologyUsesChBox(code), row[2].toInt() == 1);
    line.Edit();
    line.FieldByName("IS_TECHNOLOGY_CATEGORY")->SetAsString(code);
    line.Post();
    for (const auto& p : preds) {
      // Checks the refusals as well as the match: MULTI and MONO share bit 8, so both must satisfy
      // IsMultiCode and none of the other ten.
      EXPECT_EQ((ref.get()->*p.code)(code), p.bit == bit) << p.bit;
      EXPECT_EQ((ref.get()->*p.row)(&line), p.bit == bit) << p.bit;
    }
    // This predicate goes by the code and not by the bit, so a category sharing the bit of TRELLIS
    // must still be refused.
    EXPECT_EQ(ref->IsTrellisRow(&line), code == "TRELLIS");
  }
  // Without a category for a bit, its predicates would only have been tested for the answer false.
  for (int bit : kBits) EXPECT_TRUE(seen.contains(bit)) << "no category of bit " << bit;

  // An unknown code, an empty one, a row without the column: everything false or 0.
  for (const QString code : {"NO_SUCH", "", "vrf2pkvl"}) {
    // The lower-case "vrf2pkvl" must be as unknown as "NO_SUCH": the look-up of codes is
    // case-sensitive.
    EXPECT_EQ(ref->GetTechnologyBit(code), 0);
    for (const auto& p : preds) EXPECT_FALSE((ref.get()->*p.code)(code));
    EXPECT_FALSE(ref->TechnologyUsesChBox(code));
  }
  for (const auto& p : preds) EXPECT_FALSE((ref.get()->*p.row)(ref->kbmMemTable_Units));
  EXPECT_FALSE(ref->IsTrellisRow(nullptr));
}

TEST_F(ReferenceTest, UnitTypeAndHeatExchangerLookups) {
  LoadReference();
  TMemTable line;
  line.FieldDefs().Add("IS_TECHNOLOGY_CATEGORY", ftString, 20);
  line.CreateTable();
  line.Append();
  line.Post();
  // Rewrites the one row and hands back the table, so it can stand inside a call. Each use
  // overwrites the last, and the pointer shows only the latest category; two results must not be
  // held side by side.
  auto category = [&line](const char* code) {
    line.Edit();
    line.FieldByName("IS_TECHNOLOGY_CATEGORY")->SetAsString(code);
    line.Post();
    return &line;
  };
  EXPECT_TRUE(ref->IsHeatExchangerType("VOR"));
  EXPECT_FALSE(ref->IsHeatExchangerType("QJX"));
  EXPECT_TRUE(ref->IsDxInterfaceType("EXV"));
  EXPECT_FALSE(ref->IsDxInterfaceType("VOR"));
  EXPECT_FALSE(ref->IsDxInterfaceType("NO_SUCH"));
  // For one and the same type the row's category decides: VOR stands alone in VRF2PKVL and is
  // linked in the three categories below. The two predicates exclude each other in each of these
  // cases.
  EXPECT_TRUE(ref->IsStandaloneHeatExchanger("VOR", category("VRF2PKVL")));
  EXPECT_FALSE(ref->IsLinkedHeatExchanger("VOR", category("VRF2PKVL")));
  for (const char* linked : {"TRELLIS", "KELDA_VRF", "WMB_VRF"}) {
    EXPECT_FALSE(ref->IsStandaloneHeatExchanger("VOR", category(linked))) << linked;
    EXPECT_TRUE(ref->IsLinkedHeatExchanger("VOR", category(linked))) << linked;
  }
  // The category alone is not enough; a type that is no heat exchanger is refused even where VOR
  // was accepted.
  EXPECT_FALSE(ref->IsStandaloneHeatExchanger("QJX", category("VRF2PKVL")));
  const auto units = Rows("SELECT FIRST 1 IU_CODE FROM INDOOR_UNIT WHERE IU_HEAT_EXCHANGER = 1");
  ASSERT_FALSE(units.isEmpty());
  EXPECT_TRUE(ref->IsHeatExchangerUnit(units[0][0].toString()));
  EXPECT_FALSE(ref->IsHeatExchangerUnit("QJX-1.0KVL3"));
  EXPECT_FALSE(ref->IsHeatExchangerUnit("NO_SUCH"));
}

TEST_F(ReferenceTest, PerTechnologyValueTexts) {
  LoadReference();
  // A text holds a default and then items of the form "/bit:value". For "1.5/4:2.0/128:3" and
  // KELDA, bit 4, the search for "/4:" finds 2.0; QJ, bit 16, finds no item and gets 1.5. The
  // slash and the colon are part of the search, which keeps bit 2 from matching the end of 512.
  const struct {
    const char* text;
    const char* technology;
    double expected;
  } cases[] = {
      {"5.6/128:5.0", "KELDA_VRF", 5.0},   // bit 128
      {"5.6/128:5.0", "VRF2PKVL", 5.6},    // bit 1: the default
      {"5.6/128:5.0", "NO_SUCH", 5.6},     // unknown technology: the default
      {"1.5/4:2.0/128:3", "KELDA", 2.0},   // an item in the middle ends at the next "/"
      {"1.5/4:2.0/128:3", "KELDA_VRF", 3},
      {"1.5/4:2.0/128:3", "QJ", 1.5},
      {"1.5/512:9", "WMB", 1.5},           // "/2:" is not found inside "/512:"
      {"1.5", "KELDA", 1.5},
      {"5,6/128:5,0", "KELDA_VRF", 5.0},   // either decimal separator
      {"", "KELDA", 0},
      {"  ", "KELDA", 0},
      {"abc/128:x", "KELDA_VRF", 0},       // not a number
      {"abc/128:x", "KELDA", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.technology);
    EXPECT_DOUBLE_EQ(ref->GetValueForTechnology(c.text, c.technology), c.expected);
  }
  // A catalogue unit's capacity, as the selection reads it.
  const QVariant text = ref->kbmMemTable_Indoor_Unit->Lookup("IU_CODE", "QJX-2.0KVL3", "IU_NOMINAL_COOLING_CAPACITY");
  // Pins the catalogue's text, since the 5.3 and 5.6 expected below are read off it.
  EXPECT_EQ(text.toString(), "5.6/128:5.3");
  for (int bit : kBits) {
    const auto codes = Rows(QString("SELECT FIRST 1 TC_CODE FROM TECHNOLOGY_CATEGORY WHERE TC_SELECTION = %1").arg(bit));
    EXPECT_DOUBLE_EQ(ref->GetValueForTechnology(text.toString(), codes[0][0].toString()), bit == 128 ? 5.3 : 5.6) << bit;
  }
}

TEST_F(ReferenceTest, PipeSizesWallThicknessAndPreparationQuantity) {
  LoadReference();
  // The size is given in millimetres for both systems; the flag only chooses which text of the
  // matching row comes back. The metric text is a trade size and not the number printed: 15.88
  // gives "16" while 44.45 stays. 12.75 lies 0.05 from 12.7 and matches, 13.0 lies 0.3 away and
  // gives an empty text.
  const struct {
    bool metric;
    double size;
    const char* expected;
  } sizes[] = {
      {false, 12.7, "1/2\""},  {true, 12.7, "12"},    {false, 12.75, "1/2\""},  // within 0.1
      {false, 13.0, ""},       {false, 6.0, ""},      {false, 60, ""},          // too far from every row
      {true, 44.45, "44.45"},  {false, 28.58, "1 1/8\""}, {true, 15.88, "16"},
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(ref->GetPipeSizeText(c.metric, c.size), c.expected);
  }
  EXPECT_EQ(ref->FormatPipeDiameter("", 1, true), "");
  EXPECT_EQ(ref->FormatPipeDiameter("12,7", 1, true), "1/2\"");
  // In millimetres, unit 0, the given text is kept, whereas GetPipeSizeText turns the same 12.7
  // into "12". The two are not interchangeable.
  EXPECT_EQ(ref->FormatPipeDiameter("12.7", 0, false), "12.7");
  EXPECT_EQ(ref->FormatPipeDiameter("12.7", 0, true), "12.7 " + manager->GetText("_Text_Millimeter"));

  // Shown, a size reads with the desktop's decimal separator; the text the calculation reads back
  // keeps the catalogue's ".", and an inch size has no decimals to change.
  const QString mm = " " + manager->GetText("_Text_Millimeter");
  for (const char* name : kNumberLocales) {
    SCOPED_TRACE(name);
    const ScopedLocale locale(name);
    const bool comma = QString::fromLatin1(name) != "en_US";
    const struct {
      const char* diameter;
      int unit;
      bool addUnit;
      QString shown;
    } shown[] = {
        {"9.52", 0, false, comma ? "9,52" : "9.52"},         {"15.88", 0, true, (comma ? "15,88" : "15.88") + mm},
        {"12", 0, false, "12"},
        {"9.52", 1, false, "3/8\""},                        {"28.58", 1, true, "1 1/8\""},
        {"", 0, true, ""},
    };
    for (const auto& c : shown) {
      SCOPED_TRACE(c.diameter);
      EXPECT_EQ(ref->PipeDiameterShown(c.diameter, c.unit, c.addUnit), c.shown);
    }
    EXPECT_EQ(ref->FormatPipeDiameter("9.52", 0, false), "9.52");
    EXPECT_EQ(ref->GetPipeSizeText(true, 44.45), "44.45");
  }

  // Wall thickness depends on the language as well as the diameter: 16 mm gives 0.9 for EN but 1.0
  // for DE and FR.
  const struct {
    const char* language;
    double d;
    double expected;
  } walls[] = {
      {"EN", 16, 0.9}, {"DE", 16, 1.0}, {"DE", 35, 1.5}, {"NL", 10, 0.7}, {"EN", 8, 0.7},  {"EN", 12, 0.8},
      {"FR", 16, 1.0}, {"FR", 10, 0.8}, {"FR", 30, 1.2}, {"DE", 10, 1.0}, {"NL", 20, 1.0}, {"EN", 35, 1.2},
  };
  for (const auto& c : walls) {
    // The method takes only the diameter and reads the language from the manager, so it has to be
    // set before each call.
    manager->LanguageCode = c.language;
    EXPECT_DOUBLE_EQ(ref->GetTubeWallThickness(c.d), c.expected) << c.language << " " << c.d;
  }
  manager->LanguageCode = "EN";

  // The tolerance is wider here than for pipe sizes: 12.9 is 0.2 from 12.7 and still gets its
  // quantity, though it would get no size text. Beyond it the answer is 0, not the nearest row's
  // value.
  EXPECT_DOUBLE_EQ(ref->GetLokprepQuantity(12.7), 0.2);
  EXPECT_DOUBLE_EQ(ref->GetLokprepQuantity(12.9), 0.2);  // within 0.3
  EXPECT_DOUBLE_EQ(ref->GetLokprepQuantity(14.0), 0);
  EXPECT_DOUBLE_EQ(ref->GetLokprepQuantity(100), 0);
}

TEST_F(ReferenceTest, AverageSensibleFactorTakesTheCodeAsAValue) {
  LoadReference();
  const auto expected = Rows(
      "SELECT AVG(CFS.CS_SENSIBLE_COOLING_CF) FROM CF_SENSIBLE CFS WHERE EXISTS(SELECT IU_TC.IU_CODE FROM IU_TC "
      "WHERE IU_TC.IU_CODE = CFS.IU_CODE AND IU_TC.TC_CODE = 'VRF2P') AND CS_FAN_SPEED=1");
  // An average over no rows is null, which would read as 0 and agree with a method that found
  // nothing.
  ASSERT_FALSE(expected[0][0].isNull());
  EXPECT_DOUBLE_EQ(ref->GetAverageSensibleFactor("VRF2P", 1), expected[0][0].toDouble());
  EXPECT_DOUBLE_EQ(ref->GetAverageSensibleFactor("NO_SUCH", 1), 0);
  // Passed as a value, this is merely a code that no category has. Pasted into the statement, its
  // quotes would end the literal and the rest would become part of the condition.
  EXPECT_DOUBLE_EQ(ref->GetAverageSensibleFactor("x') OR 1=1 OR ('", 1), 0);
}

TEST_F(ReferenceTest, OutdoorUnitLists) {
  LoadReference();
  // List 1 matches in two ways: a fragment may occur within a code, while a whole code must be
  // equal, so the trailing X two lines below is enough to refuse it.
  EXPECT_TRUE(ref->MatchesOutdoorUnitList1("RVO-72VUQ4"));    // fragment
  EXPECT_TRUE(ref->MatchesOutdoorUnitList1("RVO-25VUNZB1"));  // whole code
  EXPECT_FALSE(ref->MatchesOutdoorUnitList1("RVO-25VUNZB1X"));
  EXPECT_FALSE(ref->MatchesOutdoorUnitList1("VRO-8KVL2"));
  EXPECT_TRUE(ref->MatchesOutdoorUnitList2("RVO-40VUQ2"));
  EXPECT_FALSE(ref->MatchesOutdoorUnitList2("RVO-72VUQ4"));
  // The configured codes exist in the catalogue.
  for (const QString& code : ref->OutdoorUnitList1Codes + ref->OutdoorUnitList2Codes)
    EXPECT_TRUE(ref->kbmMemTable_Outdoor_Unit->Locate("OU_CODE", code)) << code.toStdString();
}

TEST_F(ReferenceTest, UnitReferenceQueryRowsPerPowerModeAndTheirTexts) {
  LoadReference();
  TIBQuery* q = ref->IBQ_IU_Reference;
  q->Open();
  ASSERT_GT(q->RecordCount(), 0);
  // Rows are found by unit and mode joined with "~", as in "QJX-2.0KVL3~2". A missing row gives an
  // invalid value, and a row without text gives a valid empty one. The call also moves the query's
  // cursor.
  auto text = [q](const char* code, int mode) -> QVariant {
    if (!q->Locate("IS_IU_POWER_MODE", QString("%1~%2").arg(code).arg(mode))) return QVariant();
    return q->FieldByName("lkup_Result_IU_Reference")->AsString();
  };
  // A unit with all three horse powers: modes 1, 2 and 3 (minimum above 0.6).
  EXPECT_EQ(text("QJX-2.0KVL3", 1).toString(), "QJX-2.0 KVL3 (1.6<-2)");
  EXPECT_EQ(text("QJX-2.0KVL3", 2).toString(), "QJX-2.0 KVL3 (2)");
  ASSERT_TRUE(q->Locate("IS_IU_POWER_MODE", "QJX-2.0KVL3~2"));
  EXPECT_DOUBLE_EQ(q->FieldByName("iu_selected_horse_power")->AsFloat(), 2.0);
  EXPECT_EQ(q->FieldByName("COOLING_CAPACITY")->AsString(), "5.6/128:5.3");
  // An invalid value would read as "" too; it is the Locate of the "~3" row below that proves the
  // row exists and only its text is empty.
  EXPECT_EQ(text("QJX-2.0KVL3", 3).toString(), "");  // the maximum gives no text
  EXPECT_FALSE(text("QJX-2.0KVL3", 0).isValid());
  ASSERT_TRUE(q->Locate("IS_IU_POWER_MODE", "QJX-2.0KVL3~3"));
  // The capacity follows the power mode: mode 2 carries 5.6 and mode 3 carries 7, each with its
  // own item for bit 128.
  EXPECT_EQ(q->FieldByName("COOLING_CAPACITY")->AsString(), "7/128:6.7");

  // "KLD" unit of 0.64 minimum horse power: no text outside French.
  EXPECT_EQ(text("KLD-0.8KVL3", 1).toString(), "");
  manager->LanguageCode = "FR";
  // Opened afresh so that no text worked out under the earlier language is left in the rows.
  q->Close();
  q->Open();
  EXPECT_EQ(text("KLD-0.8KVL3", 1).toString(), "KLD-0.8 KVL3 (0.64<-0.8)");
  manager->LanguageCode = "EN";
  q->Close();

  // The horse powers read with the desktop's decimal separator; the reference keeps its own text.
  for (const char* name : kNumberLocales) {
    SCOPED_TRACE(name);
    const ScopedLocale locale(name);
    const bool comma = QString::fromLatin1(name) != "en_US";
    q->Close();
    q->Open();
    // Only the numbers in brackets follow the locale; the 1.5 within the unit's name is part of a
    // code and keeps its point.
    EXPECT_EQ(text("QJX-1.5KVL3", 1).toString(), comma ? "QJX-1.5 KVL3 (1,2<-1,5)" : "QJX-1.5 KVL3 (1.2<-1.5)");
    EXPECT_EQ(text("QJX-1.5KVL3", 2).toString(), comma ? "QJX-1.5 KVL3 (1,5)" : "QJX-1.5 KVL3 (1.5)");
  }
  q->Close();

  // Every unit with a minimum of at most 0.6 has no mode-1 row outside the three technologies.
  for (const auto& row : Rows("SELECT IU_TC.TC_CODE, IU.IU_CODE FROM IU_TC JOIN INDOOR_UNIT IU ON IU.IU_CODE = IU_TC.IU_CODE "
                              "WHERE IU.IU_MINIMUM_HORSE_POWER <= 0.6 AND IU.IU_MINIMUM_HORSE_POWER <> 0")) {
    const bool allowed = QStringList{"VRF2PKVL", "VRF2PKVRT", "VRF3PKVRT"}.contains(row[0].toString());
    q->Open();
    // The unit and mode alone do not say which technology a row belongs to, and a unit may be
    // listed under several, so the category must be part of the search.
    const bool found = q->Locate("TC_CODE;IS_IU_POWER_MODE", QVariantList{row[0], row[1].toString() + "~1"});
    // Works both ways: the three technologies must have the row, and the others must not.
    EXPECT_EQ(found, allowed) << row[0].toString().toStdString() << " " << row[1].toString().toStdString();
  }
}

TEST_F(ReferenceTest, CombinationQueriesReadTheirLines) {
  LoadReference();
  // Pairs each query with the categories it should cover, written as a list for SQL's IN. The
  // MULTI query covers two, as the condition for bit 8 does.
  const struct {
    TIBQuery* query;
    const char* codes;
  } cases[] = {
      {ref->IBQ_Combination_KELDA, "'KELDA'"},          {ref->IBQ_Combination_MULTI, "'MULTI','MONO'"},
      {ref->IBQ_Combination_QJ, "'QJ'"},                {ref->IBQ_Combination_DAVREL, "'DAVREL'"},
      {ref->IBQ_Combination_BRAVENTOL, "'BRAVENTOL'"},  {ref->IBQ_Combination_Solvane, "'WMB'"},
      {ref->IBQ_Combination_KORVALENTIS, "'KORVALENTIS'"}, {ref->IBQ_Combination_BRAVENTOLS, "'BRAVENTOLS'"},
  };
  CommittedReader reader(referencePath);  // the catalogue is only read here
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query->objectName().toStdString());
    c.query->Open();
    EXPECT_EQ(c.query->RecordCount(),
              reader.Rows(QString("SELECT COUNT(*) FROM COMBINATION WHERE TC_CODE IN (%1)").arg(c.codes))[0][0].toInt());
    EXPECT_EQ(c.query->FieldCount(), 14);
    c.query->Close();
  }
}

TEST_F(ReferenceTest, AFailingStatementRaisesToTheCaller) {
  // Builds the module without loading it, as LoadReference would do, so that the failures below
  // come from the calls under test.
  ref = std::make_unique<TDataModule_Reference>(nullptr, false);
  DataModule_Reference = ref.get();
  TMemTable table;
  table.setObjectName("kbmMemTable_Broken");
  EXPECT_THROW(ref->LoadMemTable(&table, "SELECT * FROM NO_SUCH_TABLE", {"A"}), EDatabaseError);
  // A table missing from the database stops the whole load.
  Exec({"DROP TABLE LOKPREP"});
  // One missing table is enough: the error reaches the caller instead of leaving that table empty
  // and the load seemingly complete.
  EXPECT_THROW(ref->LoadData(), EDatabaseError);
}

}  // namespace
