// The packaged lines' combinations: the table of a line built from the catalogue's rows, the
// detail of one combination with its rooms, its check, and its application to the selection.
#include <QLocale>

#include <gtest/gtest.h>

#include "app/uManager.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "tests/selection_data/SelectionFixture.h"
#include "tests/support/ScopedLocale.h"

namespace qvtest {
namespace {

constexpr int kKelda = 4, kQj = 16, kMulti = 8;

QString cell(TDataSet* t, const QString& name) { return t->FieldByName(name)->AsString(); }

// The KELDA line's rows replaced by a small fixture: four outdoor units, so that the colour
// bands wrap, and indoor units whose minimum, nominal and maximum horse powers differ.
class CombinationTableTest : public SelectionTest {
 protected:
  void SetUp() override {
    createModules = false;
    SelectionTest::SetUp();
    QStringList sql{"DELETE FROM COMBINATION WHERE TC_CODE = 'KELDA'"};
    for (int i = 1; i <= 4; ++i)
      sql << QStringLiteral("INSERT INTO OUTDOOR_UNIT (OU_CODE, OU_REF_STATE, OU_REFERENCE, TC_CODE, "
                            "OU_MAXIMUM_NUMBER_OF_IU, OU_NOMINAL_HORSE_POWER) VALUES ('KEO-T%1', 0, 'KEO T%1', "
                            "'KELDA', 4, %1)")
                 .arg(i);
    sql << "INSERT INTO INDOOR_UNIT (IU_CODE, IU_REF_STATE, IU_REFERENCE, IT_CODE, IU_NOMINAL_HORSE_POWER, "
           "IU_MINIMUM_HORSE_POWER, IU_MAXIMUM_HORSE_POWER, IU_HEAT_EXCHANGER) VALUES ('KEI-T20A', 0, 'KEI T20A', "
           "'QJX', 2, 1.5, 2.5, 0)"
        << "INSERT INTO INDOOR_UNIT (IU_CODE, IU_REF_STATE, IU_REFERENCE, IT_CODE, IU_NOMINAL_HORSE_POWER, "
           "IU_MINIMUM_HORSE_POWER, IU_MAXIMUM_HORSE_POWER, IU_HEAT_EXCHANGER) VALUES ('KEI-T20B', 0, 'KEI T20B', "
           "'QJX', 2, 1.5, 2.5, 0)"
        << "INSERT INTO INDOOR_UNIT (IU_CODE, IU_REF_STATE, IU_REFERENCE, IT_CODE, IU_NOMINAL_HORSE_POWER, "
           "IU_MINIMUM_HORSE_POWER, IU_MAXIMUM_HORSE_POWER, IU_HEAT_EXCHANGER) VALUES ('KEI-T25', 0, 'KEI T25', "
           "'QJX', 2.5, 2, 3, 0)";
    const auto row = [](int ou, int sort, const char* iu, int comb, int sub, int nb, int mode, int group) {
      return QStringLiteral("INSERT INTO COMBINATION (OU_CODE, TC_CODE, CB_SORT_ORDER, IU_CODE, CB_COMB, CB_COMB_SUB, "
                            "CB_NB_IU, CB_IU_POWER_MODE, CB_IU_COOL_CAP, CB_IU_HEAT_CAP, CB_OU_HORSE_POWER, "
                            "CB_OU_COOL_CAP, CB_OU_HEAT_CAP, CB_COMB_GROUP) VALUES ('KEO-T%1', 'KELDA', %2, '%3', "
                            "%4, %5, %6, %7, 5.6, 6.3, %1, 11.2, 12.6, %8)")
          .arg(ou)
          .arg(sort)
          .arg(QLatin1String(iu))
          .arg(comb)
          .arg(sub)
          .arg(nb)
          .arg(mode)
          .arg(group);
    };
    // T1: 2.0 x2 + 2.5 x1 at nominal power; then two alternatives for the same two positions.
    sql << row(1, 1, "KEI-T20A", 3, 1, 2, 2, 1) << row(1, 2, "KEI-T25", 3, 1, 1, 2, 1)
        << row(1, 3, "KEI-T20A", 2, 1, 2, 2, 1) << row(1, 4, "KEI-T20B", 2, 1, 2, 2, 1);
    // T2: minimum and maximum power modes; a second group of the same size adds positions.
    sql << row(2, 1, "KEI-T20A", 2, 1, 1, 1, 1) << row(2, 2, "KEI-T20A", 2, 1, 1, 3, 1)
        << row(2, 3, "KEI-T25", 2, 2, 1, 2, 1) << row(2, 4, "KEI-T25", 2, 2, 1, 2, 2);
    // T3, T4: two combinations each; T4 has more units than positions.
    sql << row(3, 1, "KEI-T25", 1, 1, 1, 2, 1) << row(3, 2, "KEI-T25", 2, 1, 2, 2, 1)
        << row(4, 1, "KEI-T25", 1, 1, 1, 2, 1) << row(4, 2, "KEI-T20A", 5, 1, 5, 2, 1);
    Exec(refPath, sql);
    ASSERT_FALSE(HasFailure());
    CreateModules();
  }

  // The table's row of a combination, as "FI_1,FI_2,FI_3,FI_4|colour|alt|disp".
  QString rowOf(const char* ou, int comb, int sub) {
    TMemTable* t = sel->CombinationTable(kKelda);
    if (!t->Locate("FI_OUTDOOR_UNIT;FI_COMBINATION;FI_COMBINATION_SUB", QVariantList{ou, comb, sub})) return "none";
    QStringList hp;
    for (int k = 1; k <= 4; ++k) hp << cell(t, QStringLiteral("FI_%1").arg(k));
    return hp.join(',') + '|' + cell(t, "FI_COLOR") + '|' + cell(t, "FI_ALT") + '|' +
           (t->FieldByName("FI_DISP_FLAG")->AsBoolean() ? "first" : "more");
  }
};

TEST_F(CombinationTableTest, RowsBecomePositionsColourBandsAndAlternation) {
  struct Case {
    const char* ou;
    int comb, sub;
    const char* expected;
  } cases[] = {
      // Power mode 2: the nominal horse power, CB_NB_IU positions each.
      {"KEO-T1", 3, 1, "2.0,2.0,2.5,|2|0|more"},
      // Alternatives of the same positions add them once.
      {"KEO-T1", 2, 1, "2.0,2.0,,|1|1|first"},
      // Mode 1 the minimum, mode 3 the maximum horse power.
      {"KEO-T2", 2, 1, "1.5,2.5,,|3|1|first"},
      // Another group of the same size adds its own positions.
      {"KEO-T2", 2, 2, "2.5,2.5,,|4|1|more"},
      {"KEO-T3", 1, 1, "2.5,,,|5|0|first"},
      {"KEO-T3", 2, 1, "2.5,2.5,,|6|1|more"},
      // The fourth outdoor unit starts the bands again; positions past the fourth are dropped.
      {"KEO-T4", 1, 1, "2.5,,,|1|0|first"},
      {"KEO-T4", 5, 1, "2.0,2.0,2.0,2.0|2|1|more"},
  };
  ASSERT_EQ(sel->CombinationTable(kKelda)->RecordCount(), 8);
  for (const Case& c : cases) EXPECT_EQ(rowOf(c.ou, c.comb, c.sub), c.expected) << c.ou << " " << c.comb;
}

// The outdoor unit's capacities in the combination grid read as the desktop writes numbers; the
// positions keep the point they are matched by.
TEST_F(CombinationTableTest, CapacitiesShowWithTheDesktopsSeparator) {
  for (const char* name : kNumberLocales) {
    SCOPED_TRACE(name);
    const ScopedLocale locale(name);
    const bool comma = QString::fromLatin1(name) != "en_US";
    sel->BuildCombinationTable(kKelda);
    TMemTable* t = sel->CombinationTable(kKelda);
    ASSERT_TRUE(t->Locate("FI_OUTDOOR_UNIT;FI_COMBINATION;FI_COMBINATION_SUB", QVariantList{"KEO-T1", 3, 1}));
    EXPECT_EQ(cell(t, "FI_OU_MAX_COOLING_CAPACITY").toStdString(), comma ? "11,2" : "11.2");
    EXPECT_EQ(cell(t, "FI_OU_MAX_HEATING_CAPACITY").toStdString(), comma ? "12,6" : "12.6");
    EXPECT_EQ(cell(t, "FI_OU_HORSE_POWER").toStdString(), "1");
    EXPECT_EQ(cell(t, "FI_3").toStdString(), "2.5");
  }
}

TEST_F(CombinationTableTest, TheTablesRefuseRowsFromAGrid) {
  for (TMemTable* t : {sel->CombinationTable(kKelda), sel->kbmMemTable_Combination_Detail,
                       sel->kbmMemTable_Combination_HeatExchanger}) {
    if (!t->Active()) t->CreateTable();
    const int before = t->RecordCount();
    EXPECT_THROW(t->Append(), EAbort) << t->objectName().toStdString();
    EXPECT_EQ(t->RecordCount(), before);
  }
}

TEST(FormatHorsePower, PointWhateverTheLocale) {
  const QLocale kept;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(TDataModule_Selection::FormatHorsePower(2.5), "2.5");
  EXPECT_EQ(TDataModule_Selection::FormatHorsePower(2), "2.0");
  QLocale::setDefault(kept);
}

// The catalogue's own combinations on the loaded selection.
class CombinationDetailTest : public SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    LoadSelection();
    sel->kbmMemTable_IU_Reference_Selection_Process->SetFilter("IT_HEAT_EXCHANGER=1");
    sel->kbmMemTable_IU_Reference_Selection_Process->SetFiltered(true);
    SelectionServices().CreateGroup = [this](const QStringList& lines, const QString& outdoorUnit) {
      grouped << lines.join(',') + " -> " + outdoorUnit;
      return QStringLiteral("Grouping 3");
    };
  }
  // Shows the combination as the dialog does.
  void show(int bit, const char* ou, int comb, int sub) {
    sel->CurrentTechnology = bit;
    sel->FilterByTechnology(bit);
    TMemTable* t = sel->CombinationTable(bit);
    ASSERT_TRUE(t->Locate("FI_OUTDOOR_UNIT;FI_COMBINATION;FI_COMBINATION_SUB", QVariantList{ou, comb, sub}));
    EXPECT_EQ(sel->BuildDetailOfCurrentCombination(bit), ou);
  }
  QStringList detailColumn(const char* name) {
    QStringList out;
    TMemTable* d = sel->kbmMemTable_Combination_Detail;
    for (d->First(); !d->Eof(); d->Next()) out << cell(d, name);
    d->First();
    return out;
  }
  QStringList grouped;
};

TEST_F(CombinationDetailTest, NewRoomsPerLine) {
  struct Case {
    int bit;
    const char* ou;
    int comb;
    QStringList hp, rooms;
  } cases[] = {
      // QJ: all positions in one new room.
      {kQj, "QCO-6QJ1", 3, {"2.0", "2.0", "2.0"}, {"Room- 01", "Room- 01", "Room- 01"}},
      // KELDA: one new room per position; alternatives make one position.
      {kKelda, "KEO-5KE1", 3, {"2.0", "1.5", "1.5"}, {"Room- 01", "Room- 02", "Room- 03"}},
  };
  for (const Case& c : cases) {
    show(c.bit, c.ou, c.comb, 1);
    EXPECT_EQ(detailColumn("FI_IU_HP"), c.hp) << c.ou;
    EXPECT_EQ(detailColumn("FI_LOOKUP_ROOM"), c.rooms) << c.ou;
    // The offered rooms are the line's rooms with lines, then the new ones; none is stored.
    TMemTable* rooms = sel->CombinationRoomTable(c.bit);
    EXPECT_EQ(rooms->RecordCount(), (c.bit == kKelda ? 1 : 0) + QSet<QString>(c.rooms.begin(), c.rooms.end()).size());
    EXPECT_EQ(committed("SELECT COUNT(*) FROM ROOM WHERE RO_SHORT_NAME STARTING WITH 'Room-'").toInt(), 0);
    EXPECT_EQ(sel->kbmMemTable_Combination_HeatExchanger->RecordCount(), 4);
  }
}

TEST_F(CombinationDetailTest, OnlyUnitsFittingThePositionAreOffered) {
  show(kKelda, "KEO-5KE1", 3, 1);
  TIBQuery* units = sel->IBQ_lkup_Comb_IUREF;
  const auto offered = [units] {
    QStringList out;
    units->SetFiltered(true);
    for (units->First(); !units->Eof(); units->Next()) out << cell(units, "Calc_IU_Ref");
    units->SetFiltered(false);
    return out;
  };
  EXPECT_EQ(offered(), (QStringList{"KEI-2.0QJXE (2)", "KEI-2.0ZQDE (2)"}));
  sel->kbmMemTable_Combination_Detail->Next();
  EXPECT_EQ(offered(), (QStringList{"KEI-1.5QJXE (1.5)", "KEI-1.5KNSE (1.5)"}));
}

TEST_F(CombinationDetailTest, TheCheckWantsEveryPositionAndNoFloorMix) {
  show(kKelda, "KEO-5KE1", 3, 1);
  EXPECT_FALSE(sel->ValidateCombinationDetail());
  ASSERT_EQ(services.Warnings.size(), 1);
  EXPECT_EQ(services.Warnings[0], "The selection must be finished to proceed to the next step.");
  TMemTable* d = sel->kbmMemTable_Combination_Detail;
  for (const char* code : {"KEI-2.0QJXE", "KEI-1.5QJXE", "KEI-1.5KNSE"}) {
    d->Edit();
    d->FieldByName("FI_IU_CODE")->SetAsString(code);
    d->Post();
    d->Next();
  }
  EXPECT_TRUE(sel->ValidateCombinationDetail());
  // The floor-type rule is the WMB line's.
  sel->CurrentTechnology = 2;
  d->First();
  d->Edit();
  d->FieldByName("FI_IU_CODE")->SetAsString("WCI-2.5KLDW");
  d->Post();
  EXPECT_FALSE(sel->ValidateCombinationDetail());
  EXPECT_EQ(services.Warnings.last(), "Floor concoaled type can not be used with other unit types");
  // A closed detail fails without a word.
  d->Close();
  const int shown = services.Warnings.size();
  EXPECT_FALSE(sel->ValidateCombinationDetail());
  EXPECT_EQ(services.Warnings.size(), shown);
}

TEST_F(CombinationDetailTest, ApplyingAppendsTheLinesAndGroupsThem) {
  show(kKelda, "KEO-5KE1", 3, 1);
  TMemTable* d = sel->kbmMemTable_Combination_Detail;
  for (const char* code : {"KEI-2.0ZQDE", "KEI-1.5QJXE", "KEI-1.5KNSE"}) {
    d->Edit();
    d->FieldByName("FI_IU_CODE")->SetAsString(code);
    d->Post();
    d->Next();
  }
  // One heat exchanger, put in the first new room; an empty row makes no line.
  TMemTable* he = sel->kbmMemTable_Combination_HeatExchanger;
  sel->CombinationRoomTable(kKelda)->Locate("FI_ROOM", "Room- 01");
  he->First();
  he->Edit();
  he->FieldByName("FI_IU_CODE")->SetAsString("VOR-502KVL");
  he->Post();
  EXPECT_FALSE(he->FieldByName("FI_RO_ID")->IsNull());

  const QString filter = sel->MemT_Selection->Filter();
  const QStringList lines = sel->ApplyCombination("KEO-5KE1");
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(grouped, QStringList{lines.join(',') + " -> KEO-5KE1"});
  EXPECT_EQ(sel->MemT_Selection->Filter(), filter);
  EXPECT_FALSE(d->Active());
  EXPECT_FALSE(he->Active());
  // Stored and committed: three rooms, the units with their type, power mode and group.
  EXPECT_EQ(committed("SELECT COUNT(*) FROM ROOM WHERE RO_SHORT_NAME STARTING WITH 'Room-'").toInt(), 3);
  EXPECT_EQ(committed("SELECT LIST(R.RO_SHORT_NAME || ':' || I.IS_IU_CODE || ':' || I.IS_IU_TYPE || ':' || "
                      "I.IS_POWER_MODE || ':' || I.IS_COMBINATION_GROUP || ':' || I.IS_TECHNOLOGY_CATEGORY, ' ') FROM "
                      "(SELECT * FROM INDOOR_UNIT_SELECTION ORDER BY IS_ID) I JOIN ROOM R ON R.RO_ID = I.RO_ID "
                      "WHERE I.IS_ID > 100")
                .toString(),
            "Room- 01:KEI-2.0ZQDE:ZQDM:2:1:KELDA Room- 02:KEI-1.5QJXE:QJX:2:1:KELDA "
            "Room- 03:KEI-1.5KNSE:KNS2:2:1:KELDA Room- 01:VOR-502KVL:VOR:0:0:KELDA");
  EXPECT_EQ(committed("SELECT LIST(RO_NUMBER_OF_IU, ',') FROM (SELECT RO_NUMBER_OF_IU FROM ROOM WHERE RO_SHORT_NAME "
                      "STARTING WITH 'Room-' ORDER BY RO_SHORT_NAME)")
                .toString(),
            "2,1,1");
}

TEST_F(CombinationDetailTest, MultiLineCategoryFollowsTheOutdoorUnit) {
  EXPECT_EQ(TDataModule_Selection::CombinationLineCategory(kMulti, "RVO-25VUNZB1"), "MONO");
  EXPECT_EQ(TDataModule_Selection::CombinationLineCategory(kMulti, "RVO-52VUQ3"), "MULTI");
  EXPECT_EQ(TDataModule_Selection::CombinationLineCategory(kKelda, "KEO-5KE1"), "KELDA");
  EXPECT_EQ(TDataModule_Selection::CombinationBitOfCategory("MONO"), kMulti);
  EXPECT_EQ(TDataModule_Selection::CombinationBitOfCategory("VRF2PKVL"), 0);
}

TEST_F(CombinationDetailTest, MarketsHideMultiSplitOutdoorUnits) {
  const auto units = [this] {
    QStringList out;
    TMemTable* t = sel->CombinationTable(kMulti);
    for (t->First(); !t->Eof(); t->Next())
      if (!out.contains(cell(t, "FI_OUTDOOR_UNIT"))) out << cell(t, "FI_OUTDOOR_UNIT");
    return out;
  };
  EXPECT_TRUE(units().contains("RVO-25VUNZB1"));
  Manager->LanguageCode = "RU";
  sel->BuildCombinationTable(kMulti);
  EXPECT_FALSE(units().contains("RVO-25VUNZB1"));
  EXPECT_TRUE(units().contains("RVO-50VUNZC7"));
  Manager->LanguageCode = "EN";
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

TEST_F(CombinationDetailTest, OutdoorUnitsOfferedForAGrouping) {
  TMemTable units;
  units.FieldDefs().Add("OU_CODE", ftString, 20);
  units.CreateTable();
  const auto accepted = [&](const char* code) {
    units.Append();
    units.FieldByName("OU_CODE")->SetAsString(code);
    units.Post();
    bool accept = false;
    sel->IBQ_lkup_OU_By_TCFilterRecord(&units, accept);
    return accept;
  };
  // A VRF line: only the markets and the Russian-only family.
  goToLine(11);
  EXPECT_TRUE(accepted("VRO-8KVL2"));
  EXPECT_FALSE(accepted("VRO-8KVL1"));
  EXPECT_FALSE(accepted("VRO-8ZA1"));
  Manager->LanguageCode = "RU";
  EXPECT_TRUE(accepted("VRO-8KVL1"));
  EXPECT_TRUE(accepted("VRO-8ZA1"));
  EXPECT_FALSE(accepted("VRO-8ZB1"));
  Manager->LanguageCode = "EN";
  // A packaged line: only units with a combination of its own line that holds the grouping's
  // lines; no KELDA combination is a single 1.5 HP unit.
  sel->RefreshGroups();
  ASSERT_TRUE(sel->IBQ_Groups->Locate("GR_ID", 2));
  goToLine(21);
  for (const char* unit : {"KEO-2.5KE1", "KEO-4KE1", "KEO-6KE1"}) EXPECT_FALSE(accepted(unit)) << unit;
}

}  // namespace
}  // namespace qvtest
