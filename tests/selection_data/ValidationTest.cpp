// The checks before a selection step is left, the market and line rules of the indoor-unit
// offer, and the mirroring of the lines' columns into the calculation copy.
#include <gtest/gtest.h>

#include <QScopeGuard>

#include "app/uDataModule_Identification.h"
#include "app/uManager.h"
#include "app/uTechnology.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uMarketExclusionFragments.h"
#include "tests/selection_data/SelectionFixture.h"

namespace qvtest {
namespace {

// Drives the selection module through its checks, its offer filter and its mirroring, and compares
// results, table contents and messages. The selection is loaded into MemT_Selection, and
// kbmMemTable_Calc_Selection holds a copy of its lines; ValidateSelection judges the copy, so many
// cases change only that one. Field changes in MemT_Selection reach the copy at once, except while
// Loading is set. Messages and their kinds gather in services, so a test clears them before each
// check it wants to see alone.
const char* const kUnfinished = "The selection must be finished to proceed to the next step.";

// One line for setGrouping to write. A chGroup of 0, the default, means that the line has no CH
// box group.
struct CalcLine {
  int id;
  const char* type;
  const char* code;
  const char* category;
  double hp;
  int chGroup = 0;
};

// Starts each test with the selection loaded and takes back what a test may leave open or set
// globally.
class ValidationTest : public SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    LoadSelection();
  }
  // setGrouping leaves an edit of the groupings open, and a failed ASSERT can skip the test's own
  // Cancel, so it is cancelled here before the base goes on. The language code belongs to the
  // program-wide Manager and is emptied for the next test.
  void TearDown() override {
    if (sel && sel->IBQ_Groups->Active() && IsEditMode(sel->IBQ_Groups->State())) sel->IBQ_Groups->Cancel();
    Manager->LanguageCode.clear();
    SelectionTest::TearDown();
  }

  // The calculation copy holds exactly these lines, of the grouping whose outdoor unit is given.
  void setGrouping(const QString& outdoorUnit, const std::vector<CalcLine>& lines) {
    TMemTable* calc = sel->kbmMemTable_Calc_Selection;
    // With a filter on, IsEmpty would see only the matching lines, and the hidden ones would stay
    // in the copy.
    calc->SetFiltered(false);
    while (!calc->IsEmpty()) {
      calc->First();
      calc->Delete();
    }
    for (const CalcLine& l : lines) {
      calc->Append();
      calc->FieldByName("IS_ID")->SetAsInteger(l.id);
      calc->FieldByName("GR_ID")->SetAsInteger(1);
      calc->FieldByName("IS_IU_TYPE")->SetAsString(l.type);
      calc->FieldByName("IS_IU_CODE")->SetAsString(l.code);
      calc->FieldByName("IS_TECHNOLOGY_CATEGORY")->SetAsString(l.category);
      calc->FieldByName("iu_selected_horse_power")->SetAsFloat(l.hp);
      // Without a group the field stays null instead of holding a 0.
      if (l.chGroup) calc->FieldByName("IS_CHBOX_GROUP")->SetAsInteger(l.chGroup);
      // The checks pick the lines of a product line by this bit, so it has to agree with the
      // category written above.
      calc->FieldByName("FI_TCS")->SetAsInteger(reference->GetTechnologyBit(l.category));
      calc->Post();
    }
    // The lines carry GR_ID 1, and the first row of the groupings is the one that receives the
    // outdoor unit.
    sel->IBQ_Groups->First();
    sel->IBQ_Groups->Edit();
    sel->IBQ_Groups->FieldByName("GR_OU_CODE")->SetAsString(outdoorUnit);
  }
};

// One case per check code: the product line it tests and the message of its unfinished line.
TEST_F(ValidationTest, EachCheckCodeTestsItsLineAndNamesTheUnfinishedSelection) {
  struct Case {
    int code;
    TTechnology line;
    const char* category;
    const char* type;
  } cases[] = {{3, TTechnology::Wmb, "WMB", "QJX"},        {4, TTechnology::WmbVrf, "WMB_VRF", "QJX"},
               {5, TTechnology::Kelda, "KELDA", "QJX"},    {6, TTechnology::KeldaVrf, "KELDA_VRF", "QJX"},
               {7, TTechnology::Multi, "MULTI", "VUM1"},   {8, TTechnology::Qj, "QJ", "QJX"},
               {9, TTechnology::Davrel, "DAVREL", "ZQDM"}, {10, TTechnology::Braventol, "BRAVENTOL", "QJX"},
               {11, TTechnology::Korvalentis, "KORVALENTIS", "KNS2"},
               {12, TTechnology::Braventols, "BRAVENTOLS", "QJX"}};
  TMemTable* calc = sel->kbmMemTable_Calc_Selection;
  // The KELDA line 21 of a wall unit, complete.
  ASSERT_TRUE(sel->MemT_Selection->Locate("IS_ID", 21));
  sel->MemT_Selection->Edit();
  sel->MemT_Selection->FieldByName("IS_IU_TYPE")->SetAsString("KNS2");
  sel->MemT_Selection->Post();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A single product line's bit together with 2 gives that line's own code, 3 to 12 in this
    // table.
    EXPECT_EQ(TDataModule_Selection::ValidationCodeOf(BitOf(c.line), 2), c.code);
    // An unfinished line of another product line does not count.
    calc->Append();
    // The numbers 903 to 912 keep clear of the selection's own lines. No unit code is written, and
    // that is what makes the line unfinished.
    calc->FieldByName("IS_ID")->SetAsInteger(900 + c.code);
    calc->FieldByName("IS_IU_TYPE")->SetAsString(c.type);
    calc->FieldByName("IS_TECHNOLOGY_CATEGORY")->SetAsString(c.category);
    calc->FieldByName("FI_TCS")->SetAsInteger(BitOf(c.line));
    calc->Post();
    services.Messages.clear();
    EXPECT_FALSE(sel->ValidateSelection(c.code));
    ASSERT_EQ(services.Messages.size(), 1);
    EXPECT_EQ(services.Messages[0], kUnfinished);
    EXPECT_EQ(services.MessageKinds[0], TCoreServices::mkError);
    // The lines of bit 1 fail as well (line 41 has no unit), whatever the others.
    services.Messages.clear();
    EXPECT_FALSE(sel->ValidateSelection(0));
    ASSERT_TRUE(calc->Locate("IS_ID", 900 + c.code));
    calc->Delete();
  }
  // Finished: the KELDA line 21 alone passes.
  services.Messages.clear();
  EXPECT_TRUE(sel->ValidateSelection(5));
  EXPECT_TRUE(services.Messages.isEmpty());
  // Bit 1 has two codes, chosen by the second argument: 1 gives code 1, the check of the range,
  // and 2 gives code 0, the check of the unit. A 3 combines two bits, is no single product line
  // and gives -1.
  EXPECT_EQ(TDataModule_Selection::ValidationCodeOf(1, 1), 1);
  EXPECT_EQ(TDataModule_Selection::ValidationCodeOf(1, 2), 0);
  EXPECT_EQ(TDataModule_Selection::ValidationCodeOf(3, 2), -1);
}

TEST_F(ValidationTest, ByLoadTestsTheRangeAndByReferenceTheUnit) {
  // Line 41 has its range but no unit.
  EXPECT_TRUE(sel->ValidateSelection(1));
  EXPECT_TRUE(services.Messages.isEmpty());
  EXPECT_FALSE(sel->ValidateSelection(0));
  EXPECT_EQ(services.Messages, QStringList{kUnfinished});
  // The filter of both tables comes back, and the line.
  sel->SetSelectionFilter("GR_ID=1", true, false);
  ASSERT_TRUE(sel->MemT_Selection->Locate("IS_ID", 12));
  TMemTable* calc = sel->kbmMemTable_Calc_Selection;
  ASSERT_TRUE(calc->Locate("IS_ID", 41));
  calc->Edit();
  calc->FieldByName("IS_TECHNOLOGY_CATEGORY")->Clear();
  calc->Post();
  services.Messages.clear();
  EXPECT_FALSE(sel->ValidateSelection(1));
  EXPECT_EQ(services.Messages, QStringList{kUnfinished});
  EXPECT_EQ(sel->MemT_Selection->Filter(), "GR_ID=1");
  EXPECT_TRUE(sel->kbmMemTable_Calc_Selection->Filtered());
  EXPECT_EQ(sel->kbmMemTable_Calc_Selection->Filter(), "GR_ID=1");
  EXPECT_EQ(sel->MemT_Selection->FieldByName("IS_ID")->AsInteger(), 12);
  // Controls are switched off during the check and have to be on again afterwards, on the failing
  // path too.
  EXPECT_FALSE(sel->MemT_Selection->ControlsDisabled());
}

// The product line's restriction joins the one the tables have: with the lines restricted to a
// grouping, a line of that product line in another grouping is not checked.
TEST_F(ValidationTest, TheProductLineJoinsTheTablesOwnRestriction) {
  TMemTable* calc = sel->kbmMemTable_Calc_Selection;
  calc->SetFiltered(false);
  ASSERT_TRUE(calc->Locate("IS_ID", 41));
  calc->Edit();
  // Only the copy moves to grouping 2. That is enough, since the check takes its lines from there.
  calc->FieldByName("GR_ID")->SetAsInteger(2);
  calc->Post();
  sel->SetSelectionFilter("GR_ID=1", true, false);
  services.Messages.clear();
  EXPECT_TRUE(sel->ValidateSelection(0));
  EXPECT_TRUE(services.Messages.isEmpty());
  EXPECT_EQ(sel->MemT_Selection->Filter(), "GR_ID=1");
  EXPECT_EQ(calc->Filter(), "GR_ID=1");
  // Unrestricted, the line of the other grouping is checked too.
  sel->SetSelectionFilter(QString(), false, false);
  EXPECT_FALSE(sel->ValidateSelection(0));
  EXPECT_EQ(services.Messages, QStringList{kUnfinished});
}

TEST_F(ValidationTest, ACodeOfAnotherTypeIsTakenFromItsLine) {
  TMemTable* memT = sel->MemT_Selection;
  ASSERT_TRUE(memT->Locate("IS_ID", 11));
  // Stored as a compact wall unit, the line keeps a cassette's code.
  sel->Loading = true;
  memT->Edit();
  memT->FieldByName("IS_IU_TYPE")->SetAsString("KNS2");
  memT->Post();
  sel->Loading = false;
  sel->MirrorCurrentLine();
  ASSERT_TRUE(memT->Locate("IS_ID", 12));
  EXPECT_FALSE(sel->ValidateSelection(0));
  EXPECT_EQ(services.Messages, QStringList{kUnfinished});
  ASSERT_TRUE(memT->Locate("IS_ID", 11));
  EXPECT_TRUE(memT->FieldByName("IS_IU_CODE")->IsNull());
  EXPECT_TRUE(committed("SELECT IS_IU_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 11").isNull());
  ASSERT_TRUE(sel->kbmMemTable_Calc_Selection->Locate("IS_ID", 11));
  EXPECT_TRUE(sel->kbmMemTable_Calc_Selection->FieldByName("IS_IU_CODE")->IsNull());
  EXPECT_EQ(committed("SELECT IS_IU_CODE FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12").toString(), "QJX-1.25KVL3");
}

// The rules of a grouping (code 2) and the rules every code shares, as the message each shows.
TEST_F(ValidationTest, GroupingRulesAndTheirMessages) {
  // In the passing case the two lines without a box have 2.5 each, 5.0 together, which is exactly
  // half of the outdoor unit's 10. The third line is in group 1 and does not count.
  const char* noBoxReminder = "2 IU are without CH Box, they will work in only cooling mode.";
  // With 3.0 and 2.5 the sum is 5.5, over the 5.0 that half of 10 allows. Reaching the limit
  // passes, exceeding it does not.
  const char* noBoxHalf = "Take care; the number of IU dedicated for only cooling is limited to 50% of the OU capacity.";
  // For the other heat recovery units the number of lines counts, not their power: two lines of
  // 2.0 are just half of 8 and are refused all the same.
  const char* noBoxMany = "You cannot select more than one IU without a CH Box. To go to the next step, write a number "
                          "on the CH box group.";
  // A single line without a box is let through with this warning.
  const char* noBoxOne =
      "Warning ! There is one indoor unit without CH Box. This indoor unit will use cooling mode only.";
  // The exchanger's 2.5 is measured against the outdoor unit's 8, which is about 31 % and too
  // much.
  const char* activeVor =
      "Take care; the total capacity of installed Active VORs can never exceed the 30% of the total system capacity.";
  // Applies when ordinary units are present: a kit of 4.0 beside a unit of 2.0 takes 50 % of 8.
  const char* dx30 = "Take care; the total capacity of installed DX Kits can never exceed the 30% of the total system "
                     "capacity.";
  // Applies when the grouping has kits only: 8.0 and 2.0 make 10.0, or 125 % of 8. Two kits of 2.0
  // take 50 % and pass, although the 30 % rule would refuse them.
  const char* dx100 = "Take care; the total capacity of installed DX Kits can never exceed the 100% of the total "
                      "system capacity.";
  // One kit as the only line is refused whatever its power; a second kit lifts the rule.
  const char* mono = "MonoSplit DX Kit is forbidden.";
  // Parts ending in 1 and 2 must be equal in number within each size. Two first parts and one
  // second part of 16.0 fail, and so do a first part of 16.0 and a second part of 20.0, although
  // the totals match. The order of the lines does not matter. These cases use code 0, as the rule
  // is not tied to the grouping check.
  const char* part = "Your selection is invalid. Missing part of ZQD block.";
  // The exchanger's 1.5 of 8 is below 30 %, so the refusal comes only from the absence of an
  // indoor unit.
  const char* onlyExchangers = "Your selection is invalid. There are only heat exchangers.";
  // A grouping without lines is an error of its own and does not pass for lack of anything to
  // object to.
  const char* noUnit = "Your selection is invalid. Add rooms to your selection.";
  using K = TCoreServices::TMessageKind;
  // passes is kept apart from kinds because the kind does not decide the result: a warning lets
  // the line without a box through but stops the single DX kit.
  struct Case {
    const char* name;
    int code;
    const char* outdoorUnit;
    std::vector<CalcLine> lines;
    bool passes;
    QStringList messages;
    QList<K> kinds;
  } cases[] = {
      {"3-pipe KVRT: half the power without box is a reminder", 2, "VRO-10KVRT3",
       {{1, "QJX", "QJX-2.5KVL3", "VRF3PKVRT", 2.5}, {2, "QJX", "QJX-2.5KVL3", "VRF3PKVRT", 2.5},
        {3, "QJX", "QJX-4.0KVL3", "VRF3PKVRT", 4.0, 1}},
       true, {noBoxReminder}, {K::mkReminder}},
      {"3-pipe KVRT: more than half is out of range", 2, "VRO-10KVRT3",
       {{1, "QJX", "QJX-3.0KVL3", "VRF3PKVRT", 3.0}, {2, "QJX", "QJX-2.5KVL3", "VRF3PKVRT", 2.5}},
       false, {noBoxHalf}, {K::mkOutOfRange}},
      {"other heat recovery: two lines without box", 2, "VRO-8KDM3",
       {{1, "QJX", "QJX-2.0KVL3", "VRF3PKDM", 2.0}, {2, "QJX", "QJX-2.0KVL3", "VRF3PKDM", 2.0}},
       false, {noBoxMany}, {K::mkError}},
      {"other heat recovery: one line without box warns", 2, "VRO-8KDM3",
       {{1, "QJX", "QJX-2.0KVL3", "VRF3PKDM", 2.0}, {2, "QJX", "QJX-2.0KVL3", "VRF3PKDM", 2.0, 1}},
       true, {noBoxOne}, {K::mkWarning}},
      {"active exchangers above 30 %", 2, "VRO-8KVL2",
       {{1, "QJX", "QJX-2.0KVL3", "VRF2PKVL", 2.0}, {2, "VOR", "VOR-1002DKVL", "VRF2PKVL", 2.5}},
       false, {activeVor}, {K::mkOutOfRange}},
      {"active exchangers at 30 % pass", 2, "VRO-10KVL2",
       {{1, "QJX", "QJX-2.0KVL3", "VRF2PKVL", 2.0}, {2, "VOR", "VOR-802DKVL", "VRF2PKVL", 2.0}},
       true, {}, {}},
      {"DX kits above 30 % beside ordinary units", 2, "VRO-8KVL2",
       {{1, "QJX", "QJX-2.0KVL3", "VRF2PKVL", 2.0}, {2, "EXV", "EXV-4.0KVL3", "VRF2PKVL", 4.0}},
       false, {dx30}, {K::mkOutOfRange}},
      {"DX kits alone above the outdoor unit", 2, "VRO-8KVL2",
       {{1, "EXV", "EXV-8.0KVL3", "VRF2PKVL", 8.0}, {2, "EXV", "EXV-2.0KVL3", "VRF2PKVL", 2.0}},
       false, {dx100}, {K::mkOutOfRange}},
      {"one DX kit alone", 2, "VRO-8KVL2", {{1, "EXV", "EXV-2.0KVL3", "VRF2PKVL", 2.0}}, false, {mono},
       {K::mkWarning}},
      {"two DX kits alone", 2, "VRO-8KVL2",
       {{1, "EXV", "EXV-2.0KVL3", "VRF2PKVL", 2.0}, {2, "EXV", "EXV-2.0KVL3", "VRF2PKVL", 2.0}},
       true, {}, {}},
      {"parts of a two-part unit missing", 0, "",
       {{1, "ZQD3", "ZQD3-16.0KVL3PE-1", "VRF2PKVL", 8.0}, {2, "ZQD3", "ZQD3-16.0KVL3PE-1", "VRF2PKVL", 8.0},
        {3, "ZQD3", "ZQD3-16.0KVL3PE-2", "VRF2PKVL", 8.0}},
       false, {part}, {K::mkError}},
      {"parts of each size counted apart", 0, "",
       {{1, "ZQD3", "ZQD3-16.0KVL3PE-1", "VRF2PKVL", 8.0}, {2, "ZQD3", "ZQD3-20.0KVL3PE-2", "VRF2PKVL", 10.0}},
       false, {part}, {K::mkError}},
      {"two-part units complete", 0, "",
       {{1, "ZQD3", "ZQD3-16.0KVL3PE-1", "VRF2PKVL", 8.0}, {2, "ZQD3", "ZQD3-16.0KVL3PE-2", "VRF2PKVL", 8.0},
        {3, "ZQD3", "ZQD3-20.0KVL3PE-2", "VRF2PKVL", 10.0}, {4, "ZQD3", "ZQD3-20.0KVL3PE-1", "VRF2PKVL", 10.0}},
       true, {}, {}},
      {"only heat exchangers", 2, "VRO-8KVL2", {{1, "VOR", "VOR-502KVL", "VRF2PKVL", 1.5}}, false, {onlyExchangers},
       {K::mkError}},
      {"no line", 2, "VRO-8KVL2", {}, false, {noUnit}, {K::mkError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setGrouping(c.outdoorUnit, c.lines);
    services.Messages.clear();
    services.MessageKinds.clear();
    EXPECT_EQ(sel->ValidateSelection(c.code), c.passes);
    // Whole lists are compared, so a second message from another rule fails the case as well.
    EXPECT_EQ(services.Messages, c.messages);
    EXPECT_EQ(services.MessageKinds, c.kinds);
    // Drops the outdoor unit that was never posted and ends the edit, so that the next setGrouping
    // can open its own.
    sel->IBQ_Groups->Cancel();
  }
}

// The offer by market: the interface language and the company's country against the model codes.
TEST(MarketFilter, LanguageAndCountryAgainstTheOfferedUnits) {
  // Code and type are both given because the rules look at both: in the second market a code
  // ending in ZC7 is refused as VUM1 and offered as VUZ.
  struct Unit {
    const char* code;
    const char* type;
  } units[] = {{"RAI-25VUM1ZB1", "VUM1"}, {"RAI-35VUOZA2", "VUO"},  {"RAI-25VUB45ZD", "VUB"},
               {"RAI-50VUM1ZB2", "VUM1"}, {"RAI-35VUZZC9", "VUZ"},  {"RAI-25VUZZC7", "VUZ"},
               {"RAI-25VUM1ZC7", "VUM1"}, {"RAI-35VUM235ZC", "VUM2"}, {"RAI-35VUB35ZC", "VUB"},
               {"QJXM-2.0KVL3", "QJXM"},  {"QJXM-1.5KVL3", "QJXM"}};
  // An offered string has to be as long as the list of units and in the same order. For French and
  // Germany the tenth letter is a dash, so the tenth unit, QJXM-2.0KVL3, is refused. A unit added
  // above needs a letter in every row here.
  struct Market {
    const char* language;
    const char* country;
    const char* offered;  // one letter per unit above: o offered, - refused
  } markets[] = {
      {"EN", "Germany", "o--oooooooo"},  // default market: the "ZA" and large "ZD" heads hidden
      {"EN", "", "o--oooooooo"},
      {"FR", "Germany", "o--oooooo-o"},  // France also hides one cassette model
      {"FR", "", "o--oooooo-o"},
      {"FR", "DOM-TOM", "o--oooooooo"},  // ... but not for the overseas territories
      {"FR", "Marocco", "ooo--o-o-oo"},  // second market by the country
      {"FR", "Tunisia", "ooo--o-o-oo"},
      {"RU", "Germany", "ooo--o-o-oo"},  // second market by the language
      {"RU", "", "ooo--o-o-oo"},
      {"EN", "Marocco", "ooo--o-o-oo"},
  };
  for (const Market& m : markets) {
    for (size_t i = 0; i < std::size(units); ++i) {
      // Names language, country and unit, since one table position alone would not tell which pair
      // failed.
      SCOPED_TRACE(QStringLiteral("%1/%2 %3").arg(m.language, m.country, units[i].code).toStdString());
      EXPECT_EQ(IsIndoorUnitOfferedOnMarket(units[i].code, units[i].type, m.language, m.country),
                m.offered[i] == 'o');
    }
  }
  // The configuration names families the catalogue has.
  EXPECT_EQ(MarketExclusionFragments().DefaultMarket.size(), 5);
  EXPECT_EQ(MarketExclusionFragments().SecondMarket.size(), 2);
}

// The reference filter of a line: type, range, market (language and company) and, for a packaged
// line, the combinations that hold the unit at that power mode.
TEST_F(ValidationTest, ReferenceFilterOfTheCurrentLine) {
  Exec(userPath, {"INSERT INTO COMPANY (CO_ID, CO_LONG_NAME, CU_CODE) VALUES (1, 'Firm', 'Germany')"});
  // The filter takes the company's country from this module through the global pointer, so the
  // company row has to be written before the module is created.
  TDataModule_Identification identification(nullptr, true);
  DataModule_Identification = &identification;
  // Declared after the module, the guard runs before the module is destroyed, and the global
  // pointer never outlives what it points to.
  const auto unset = qScopeGuard([] { DataModule_Identification = nullptr; });
  TMemTable* refs = sel->kbmMemTable_IU_Reference;
  // Switches the filter on just for the walk and gives the power mode keys that pass, such as
  // QJXM-2.0KVL3~2. Each call evaluates the filter anew for the current line, language and
  // company.
  const auto offered = [&] {
    QStringList codes;
    refs->SetFiltered(true);
    for (refs->First(); !refs->Eof(); refs->Next()) codes << refs->FieldByName("IS_IU_POWER_MODE")->AsString();
    refs->SetFiltered(false);
    return codes;
  };
  TMemTable* memT = sel->MemT_Selection;
  ASSERT_TRUE(memT->Locate("IS_ID", 12));
  // Keeps the type change from setting off the handling of an edit, so that only the filter's
  // input changes.
  sel->Loading = true;
  memT->Edit();
  memT->FieldByName("IS_IU_TYPE")->SetAsString("QJXM");
  memT->Post();
  sel->Loading = false;
  sel->CurrentTechnology = 1;
  Manager->LanguageCode = "EN";
  QStringList codes = offered();
  EXPECT_TRUE(codes.contains("QJXM-2.0KVL3~2"));
  for (const QString& c : codes) EXPECT_TRUE(c.startsWith("QJXM-")) << c.toStdString();
  Manager->LanguageCode = "FR";
  codes = offered();
  // The same line in French loses the 2.0 model and keeps the 1.5 one, so the market rule hides
  // one model and not the type.
  EXPECT_FALSE(codes.contains("QJXM-2.0KVL3~2"));
  EXPECT_TRUE(codes.contains("QJXM-1.5KVL3~2"));
  identification.IBQuery_Company->Edit();
  // The change is not posted. The filter already sees the value in the open company row, and
  // Cancel brings Germany back.
  identification.IBQuery_Company->FieldByName("CU_CODE")->SetAsString("DOM-TOM");
  EXPECT_TRUE(offered().contains("QJXM-2.0KVL3~2"));
  identification.IBQuery_Company->Cancel();
  // Every current reference while the copies are built.
  sel->ReferenceFilterMode = 1;
  // The codes compared here are those of the French list, limited to one type; mode 1 lifts such
  // limits.
  EXPECT_GT(offered().size(), codes.size());
  sel->ReferenceFilterMode = 0;

  // A packaged line: only what its combinations hold at the row's power mode.
  Manager->LanguageCode = "EN";
  ASSERT_TRUE(memT->Locate("IS_ID", 21));
  sel->Loading = true;
  memT->Edit();
  memT->FieldByName("IS_IU_TYPE")->SetAsString("QJX");
  memT->Post();
  sel->Loading = false;
  sel->CurrentTechnology = 4;
  codes = offered();
  // An empty list would let the loop below pass without checking a single unit.
  ASSERT_FALSE(codes.isEmpty());
  TMemTable* kelda = sel->CombinationCopies.value(4);
  for (const QString& c : codes) {
    const QStringList parts = c.split('~');
    // The key is split at the tilde into unit code and mode, so KEI-2.5QJXE~2 asks for a
    // combination with that unit at power mode 2. A combination with the same unit at another mode
    // is not enough.
    EXPECT_TRUE(kelda->Lookup("IU_CODE;CB_IU_POWER_MODE", QVariantList{parts[0], parts[1].toInt()}, "IU_CODE").isValid())
        << c.toStdString();
  }
  // A unit no combination holds any more is no longer offered.
  kelda->SetFiltered(false);
  while (kelda->Locate("IU_CODE", "KEI-2.5QJXE")) kelda->Delete();
  // This list was read before the rows were deleted and proves that the unit had been offered. The
  // next call reads again and must miss it.
  ASSERT_TRUE(codes.contains("KEI-2.5QJXE~2"));
  EXPECT_FALSE(offered().contains("KEI-2.5QJXE~2"));
  sel->CurrentTechnology = 0;
}

// Each controls column mirrors into the calculation copy: unchanged, cleared or set.
TEST_F(ValidationTest, ControlsColumnsMirrorIntoTheCalculationCopy) {
  struct Column {
    const char* name;
    QVariant value;
  } columns[] = {{"IS_RCS_GROUP", 3},        {"IS_RC_CODE", "RC-1"}, {"IS_IR_CODE_PANEL", "PN-1"},
                 {"IS_IR_CODE", "IR-1"},     {"IS_SS_CODE", 2},      {"IS_TI_CODE", "TI-1"},
                 {"IS_CHBOX_GROUP", 4},      {"IS_CH_CODE", "XB-6.0R1"}, {"IS_HEAT_LOAD", 2.5}};
  TMemTable* memT = sel->MemT_Selection;
  TMemTable* calc = sel->kbmMemTable_Calc_Selection;
  ASSERT_TRUE(memT->Locate("IS_ID", 12));
  const auto calcValue = [&](const char* name) {
    EXPECT_TRUE(calc->Locate("IS_ID", 12));
    return calc->FieldByName(name)->Value();
  };
  for (const Column& c : columns) {
    SCOPED_TRACE(c.name);
    // The unit code stands for the columns that are not being changed: mirroring one column must
    // not overwrite it.
    const QVariant before = calcValue("IS_IU_CODE");
    memT->Edit();
    memT->FieldByName(c.name)->SetValue(c.value);  // set
    // The value is in the copy before any Post, so the change of the field itself mirrors it. Both
    // sides are compared as text because the field's type may differ from the table's.
    EXPECT_EQ(calcValue(c.name).toString(), c.value.toString());
    EXPECT_EQ(calcValue("IS_IU_CODE"), before);  // the others unchanged
    memT->FieldByName(c.name)->Clear();  // cleared
    EXPECT_TRUE(calcValue(c.name).isNull() || !calcValue(c.name).isValid());
    memT->Cancel();
  }
  // The gateway is not mirrored, and nothing is while loading.
  memT->Edit();
  memT->FieldByName("IS_IR_CODE_GATEWAY")->SetAsString("GW-1");
  sel->Loading = true;
  memT->FieldByName("IS_RC_CODE")->SetAsString("RC-2");
  sel->Loading = false;
  // RC-2 was written while Loading was set, so the copy must not have it even after Loading is off
  // again.
  EXPECT_FALSE(calcValue("IS_RC_CODE").toString() == "RC-2");
  memT->Cancel();

  // The unit code sets the wall-unit kind.
  struct Kns {
    const char* code;
    int kind;
  } kinds[] = {{"KNS2-1.0KVL3", 2}, {"KNS1-1.0QJX", 1}, {"QJX-1.0KVL3", 0}};
  for (const Kns& k : kinds) {
    // Begins with every column marked as unchanged, so that only the unit code set next is written
    // to the copy.
    TDataModule_Selection::MirrorValues values = TDataModule_Selection::AllUnchanged();
    values.IS_IU_CODE = QString::fromLatin1(k.code);
    sel->MirrorLineToCalc(values);
    EXPECT_EQ(calcValue("FI_KNS_TYPE").toInt(), k.kind) << k.code;
  }
  TDataModule_Selection::MirrorValues cleared = TDataModule_Selection::AllUnchanged();
  // An empty QVariant means clear the column, which is not the same as the unchanged mark. The
  // wall-unit kind falls back to 0 with it.
  cleared.IS_IU_CODE = QVariant();
  sel->MirrorLineToCalc(cleared);
  EXPECT_FALSE(calcValue("IS_IU_CODE").isValid());
  EXPECT_EQ(calcValue("FI_KNS_TYPE").toInt(), 0);
}

// The argument chooses the load: true clears the total one, false the sensible one, and the other
// must stay as it is.
TEST_F(ValidationTest, ClearingACoolingLoadClearsItOnEveryLineOfTheSelection) {
  Exec(userPath, {"DROP TRIGGER T_REFUSE",
                  "UPDATE INDOOR_UNIT_SELECTION SET IS_TOTAL_COOLING_LOAD = 2, IS_SENSIBLE_COOLING_LOAD = 1.5"});
  // The loads were written to the database behind the tables' back, so the selection is loaded
  // again before the module works on it.
  LoadSelection();
  sel->ClearCoolingLoad(true);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE IS_TOTAL_COOLING_LOAD IS NOT NULL").toInt(), 0);
  // No sensible load has become null, so the first call touched the total load alone.
  EXPECT_EQ(committed("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE IS_SENSIBLE_COOLING_LOAD IS NULL").toInt(), 0);
  // A line saved afterwards does not write the old load back.
  TMemTable* memT = sel->MemT_Selection;
  ASSERT_TRUE(memT->Locate("IS_ID", 12));
  // The loaded line has to be cleared along with the database; otherwise the Post below would
  // store its old 2 again.
  EXPECT_TRUE(memT->FieldByName("IS_TOTAL_COOLING_LOAD")->IsNull());
  memT->Edit();
  memT->FieldByName("IS_HEAT_LOAD")->SetAsFloat(1);
  memT->Post();
  EXPECT_TRUE(committed("SELECT IS_TOTAL_COOLING_LOAD FROM INDOOR_UNIT_SELECTION WHERE IS_ID = 12").isNull());
  sel->ClearCoolingLoad(false);
  EXPECT_EQ(committed("SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION WHERE IS_SENSIBLE_COOLING_LOAD IS NOT NULL").toInt(),
            0);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// Sets each context to something other than its empty state first, so that a part the clearing
// forgets still shows its old value.
TEST_F(ValidationTest, ClearingTheLookupFiltersEmptiesTheBoxAndControllerContexts) {
  // Category, least number of units and least capacity are kept in three fields beside the filter
  // itself, and all of them have to be reset.
  sel->FilterChBoxes("VRF3PKDM", 3, 2.5);
  sel->FilterIUType = "QJX";
  sel->FilterTechnology = "VRF2PKVL";
  sel->IBQ_lkup_RCS->SetFilter("RC_CODE='X'");
  sel->IBQ_lkup_RCS->SetFiltered(true);
  sel->kbmMemTable_IU_Reference->SetFiltered(true);
  sel->ClearLookupFilters();
  EXPECT_FALSE(sel->IBQ_lkup_CHBox->Filtered());
  EXPECT_TRUE(sel->ChBoxFilterCategory.isEmpty());
  EXPECT_EQ(sel->ChBoxFilterMinUnits, 0);
  EXPECT_EQ(sel->ChBoxFilterMinCapacity, 0);
  EXPECT_TRUE(sel->FilterIUType.isEmpty());
  EXPECT_TRUE(sel->FilterTechnology.isEmpty());
  EXPECT_FALSE(sel->IBQ_lkup_RCS->Filtered());
  // The filter text has to go as well as the switch, or turning the filter on later would bring
  // back the old condition.
  EXPECT_TRUE(sel->IBQ_lkup_RCS->Filter().isEmpty());
  EXPECT_FALSE(sel->kbmMemTable_IU_Reference->Filtered());
}

}  // namespace
}  // namespace qvtest
