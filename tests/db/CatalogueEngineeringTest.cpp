// The catalogue read as a designer of such systems reads it: electrical protection that holds,
// correction factors that move the right way, one refrigerant per line, indoor units a line's
// outdoor units can take, and the rules on preloaded charge and small units exercised somewhere.
#include <QBuffer>
#include <QFile>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <utility>

#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include "tests/db/CatalogueFixture.h"
#include "tests/support/FirebirdTest.h"

namespace {

// "25A" -> 25; "5G6" -> 6 (the cross-section in mm²); a plain number -> itself.
double amps(const QString& text) { return QString(text).remove('A').trimmed().toDouble(); }
double crossSection(const QString& cable) { return cable.section('G', 1).toDouble(); }
int cores(const QString& cable) { return cable.section('G', 0, 0).toInt(); }

// Units whose breaker is below their current, or whose cable is thinner than that of a unit of
// the same phases with less current ("table code: why").
QStringList electricalFaults(dbtest::Connection& db) {
  QStringList faults;
  const struct {
    const char* table;
    const char* prefix;
  } tables[] = {{"OUTDOOR_UNIT", "OU"}, {"INDOOR_UNIT", "IU"}, {"CHBOX", "CH"}};
  for (const auto& t : tables) {
    const auto rows = db.Query(QStringLiteral("SELECT %1_CODE, %1_MAXIMUM_INTENSITY, %1_CIRCUIT_BREAKER, %1_POWER_SUPPLY_LINE_SIZE "
                                              "FROM %2 WHERE %1_MAXIMUM_INTENSITY IS NOT NULL")
                                   .arg(t.prefix, t.table));
    if (rows.empty()) faults << QStringLiteral("%1: no rows %2").arg(t.table, db.Error());
    // cores -> current -> thinnest and thickest cable at that current
    QMap<int, QMap<double, std::pair<double, double>>> cables;
    for (const auto& r : rows) {
      const QString code = r[0].toString();
      const double current = amps(r[1].toString());
      if (amps(r[2].toString()) + 1e-9 < current)
        faults << QStringLiteral("%1 %2: breaker %3 below %4 A").arg(t.table, code, r[2].toString(), r[1].toString());
      const QString cable = r[3].toString();
      if (cores(cable) != 3 && cores(cable) != 5) faults << QStringLiteral("%1 %2: cable %3").arg(t.table, code, cable);
      auto& range = cables[cores(cable)][current];
      const double mm2 = crossSection(cable);
      range = range.second == 0 ? std::make_pair(mm2, mm2) : std::make_pair(qMin(range.first, mm2), qMax(range.second, mm2));
    }
    for (auto phase = cables.cbegin(); phase != cables.cend(); ++phase) {
      double most = 0, at = 0;
      for (auto it = phase->cbegin(); it != phase->cend(); ++it) {
        if (it.value().first + 1e-9 < most)
          faults << QStringLiteral("%1: %2 A on %3 mm² after %4 A on %5 mm²").arg(t.table).arg(it.key()).arg(it.value().first).arg(at).arg(most);
        if (it.value().second > most) most = it.value().second, at = it.key();
      }
    }
  }
  return faults;
}

TEST_F(CatalogueTest, BreakersCoverTheCurrentAndCablesGrowWithIt) {
  EXPECT_EQ(electricalFaults(*db_), QStringList());
  // Three-phase outdoor units of different powers are not all fed by one cable.
  EXPECT_GT(db_->Column("SELECT DISTINCT OU_POWER_SUPPLY_LINE_SIZE FROM OUTDOOR_UNIT WHERE OU_VOLTAGE CONTAINING '/3/'").size(), 3);

  dbtest::Connection broken(CreateReferenceDatabase("BROKEN.GDB"));
  for (const char* sql : {"UPDATE OUTDOOR_UNIT SET OU_CIRCUIT_BREAKER = '63A' WHERE OU_CODE = 'VRO-54KVL2'",
                          "UPDATE INDOOR_UNIT SET IU_POWER_SUPPLY_LINE_SIZE = '3G0.75' WHERE IU_CODE = 'KMW1-2.5KVL3'"})
    ASSERT_TRUE(broken.Execute(sql)) << broken.Error().toStdString();
  const QStringList found = electricalFaults(broken);
  ASSERT_EQ(found.size(), 2) << found.join("\n").toStdString();
  EXPECT_TRUE(found[0].startsWith("OUTDOOR_UNIT VRO-54KVL2: breaker 63A below")) << found[0].toStdString();
  EXPECT_TRUE(found[1].startsWith("INDOOR_UNIT: ")) << found[1].toStdString();
}

// Each current of the power-supply list reads as its breaker does, a number and its unit
// ("22A" beside "25A"), and every unit the list can show has one: outdoor unit models (the rows a
// combined unit's modules name), indoor units and change-over boxes.
QStringList currentsWithoutUnit(dbtest::Connection& db) {
  static const QRegularExpression withUnit("^\\d+(\\.\\d+)?A$");
  QStringList faults;
  const struct {
    const char* table;
    const char* prefix;
    const char* where;
  } tables[] = {{"OUTDOOR_UNIT", "OU", "OU_MODULE IS NULL"}, {"INDOOR_UNIT", "IU", "1 = 1"}, {"CHBOX", "CH", "1 = 1"}};
  for (const auto& t : tables) {
    const auto rows = db.Query(QStringLiteral("SELECT %1_CODE, %1_MAXIMUM_INTENSITY, %1_CIRCUIT_BREAKER FROM %2 WHERE %3")
                                   .arg(t.prefix, t.table, t.where));
    if (rows.empty()) faults << QStringLiteral("%1: no rows %2").arg(t.table, db.Error());
    for (const auto& r : rows)
      for (int c = 1; c <= 2; ++c)
        if (r[c].isNull() || !withUnit.match(r[c].toString()).hasMatch())
          faults << QStringLiteral("%1 %2: %3 '%4'").arg(t.table, r[0].toString(), c == 1 ? "current" : "breaker",
                                                       r[c].isNull() ? "<null>" : r[c].toString());
  }
  return faults;
}

TEST_F(CatalogueTest, EveryCurrentHasItsValueAndItsUnit) {
  EXPECT_EQ(currentsWithoutUnit(*db_).join("\n").toStdString(), "");
  dbtest::Connection broken(CreateReferenceDatabase("BROKEN.GDB"));
  for (const char* sql : {"UPDATE OUTDOOR_UNIT SET OU_MAXIMUM_INTENSITY = '22' WHERE OU_CODE = 'VRO-8KVL2'",
                          "UPDATE INDOOR_UNIT SET IU_MAXIMUM_INTENSITY = NULL WHERE IU_CODE = 'QJX-1.0KVL3'",
                          "UPDATE CHBOX SET CH_CIRCUIT_BREAKER = '6 A' WHERE CH_CODE = 'XB-6.0R1'"})
    ASSERT_TRUE(broken.Execute(sql)) << broken.Error().toStdString();
  QStringList found = currentsWithoutUnit(broken);
  found.sort();
  EXPECT_EQ(found, (QStringList{"CHBOX XB-6.0R1: breaker '6 A'", "INDOOR_UNIT QJX-1.0KVL3: current '<null>'",
                                "OUTDOOR_UNIT VRO-8KVL2: current '22'"}));
}

TEST_F(CatalogueTest, FactorsMoveTheWayThePhysicsDoes) {
  // Piping factor = (L0 + H / rate - L) / (L0 - L100): with H > 0 (outdoor unit above) the "POS"
  // rate, else the "NEG" one; the height difference must lower it in both modes.
  EXPECT_EQ(Offenders("SELECT OU_CODE FROM CF_LENGTH_AND_HEIGHT WHERE "
                      "(CL_HEATING_POS_0 <> CL_HEATING_POS_100 AND CL_HEATING_POS_RATE > 0) "
                      "OR (CL_COOLING_POS_0 <> CL_COOLING_POS_100 AND CL_COOLING_POS_RATE > 0) "
                      "OR (CL_HEATING_NEG_0 <> CL_HEATING_NEG_100 AND CL_HEATING_NEG_RATE < 0) "
                      "OR (CL_COOLING_NEG_0 <> CL_COOLING_NEG_100 AND CL_COOLING_NEG_RATE < 0)"),
            QStringList());
  // The sensible share of the cooling falls with the fan speed (1 high, 3 low).
  EXPECT_EQ(Offenders("SELECT A.IU_CODE, A.CS_FAN_SPEED FROM CF_SENSIBLE A JOIN CF_SENSIBLE B ON B.IU_CODE = A.IU_CODE "
                      "AND B.CS_FAN_SPEED > A.CS_FAN_SPEED WHERE B.CS_SENSIBLE_COOLING_CF > A.CS_SENSIBLE_COOLING_CF "
                      "OR A.CS_SENSIBLE_COOLING_CF NOT BETWEEN 0.5 AND 1"),
            QStringList());
}

TEST_F(CatalogueTest, EachLineIsConsistentWithItsOutdoorUnits) {
  // One refrigerant per line: its indoor units with refrigerant share the outdoor units' one.
  EXPECT_EQ(Offenders("SELECT DISTINCT T.TC_CODE, U.IU_CODE, U.RE_CODE, O.RE_CODE FROM IU_TC T "
                      "JOIN INDOOR_UNIT U ON U.IU_CODE = T.IU_CODE JOIN OUTDOOR_UNIT O ON O.TC_CODE = T.TC_CODE "
                      "WHERE O.OU_MODULE IS NULL AND U.IU_HEAT_EXCHANGER = 0 AND U.RE_CODE <> O.RE_CODE"),
            QStringList());
  // No indoor unit larger than the line's largest outdoor unit takes.
  EXPECT_EQ(Offenders("SELECT T.TC_CODE, U.IU_CODE FROM IU_TC T JOIN INDOOR_UNIT U ON U.IU_CODE = T.IU_CODE "
                      "WHERE U.IU_NOMINAL_HORSE_POWER > (SELECT MAX(O.OU_MAXIMUM_HORSE_POWER) FROM OUTDOOR_UNIT O "
                      "WHERE O.TC_CODE = T.TC_CODE AND O.OU_MODULE IS NULL AND O.OU_REF_STATE = 0)"),
            QStringList());
  // The ventilation range has pure heat exchangers and units with a coil.
  EXPECT_EQ(db_->Column("SELECT DISTINCT U.IU_HEAT_EXCHANGER FROM INDOOR_UNIT U JOIN INDOOR_UNIT_TYPE T "
                        "ON T.IT_CODE = U.IT_CODE WHERE T.IT_HEAT_EXCHANGER = 1 ORDER BY 1"),
            (QStringList{"0", "1"}));
  // A unit with a coil is rated and piped; a pure exchanger is neither.
  EXPECT_EQ(Offenders("SELECT IU_CODE FROM INDOOR_UNIT WHERE IU_HEAT_EXCHANGER = 0 AND IT_CODE = 'VOR' AND "
                      "(IU_NOMINAL_COOLING_CAPACITY = '0' OR IU_LIQUID_PIPE_SIZE_MM IS NULL)"),
            QStringList());
}

TEST_F(CatalogueTest, ChargeAndSmallUnitRulesHaveUnitsToRunOn) {
  // Preloaded indoor units come with a horse-power break; compensations stay below the unit's charge.
  EXPECT_FALSE(db_->Column("SELECT OU_CODE FROM OUTDOOR_UNIT WHERE OU_NUMBER_OF_PRELOADED_IU > 0").isEmpty());
  EXPECT_FALSE(db_->Column("SELECT OU_CODE FROM OUTDOOR_UNIT WHERE OU_COMPENSATING_RATE > 0").isEmpty());
  EXPECT_EQ(Offenders("SELECT OU_CODE FROM OUTDOOR_UNIT WHERE (OU_NUMBER_OF_PRELOADED_IU > 0 AND OU_USED_IU_HORSE_POWER_BREAK <= 0) "
                      "OR OU_COMPENSATING_RATE >= OU_REFRIGERANT_LOAD OR OU_NUMBER_OF_PRELOADED_IU > OU_MAXIMUM_NUMBER_OF_IU"),
            QStringList());
  // Small-unit rules: a small size, a threshold below the maximum count, and an all-small power
  // that does not exceed the unit's maximum.
  EXPECT_GE(db_->Column("SELECT OU_CODE FROM OUTDOOR_UNIT WHERE OU_SMALL_IU_CAPACITY > 0 AND OU_HP_WITH_ALL_SMALL_IU > 0").size(), 5);
  EXPECT_EQ(Offenders("SELECT OU_CODE FROM OUTDOOR_UNIT WHERE OU_MODULE IS NULL AND OU_HP_WITH_ALL_SMALL_IU > 0 AND NOT "
                      "(OU_SMALL_IU_CAPACITY > 0 AND OU_NB_SMALL_IU_THRESHHOLD < OU_MAXIMUM_NUMBER_OF_IU "
                      "AND OU_HP_WITH_ALL_SMALL_IU <= OU_MAXIMUM_HORSE_POWER)"),
            QStringList());
  // Indoor units add charge only where they have a coil, and more for the larger ones.
  EXPECT_EQ(Offenders("SELECT A.IU_CODE, B.IU_CODE FROM INDOOR_UNIT A JOIN INDOOR_UNIT B ON B.IT_CODE = A.IT_CODE "
                      "AND B.RE_CODE = A.RE_CODE AND B.IU_NOMINAL_HORSE_POWER > A.IU_NOMINAL_HORSE_POWER "
                      "AND B.IU_HEAT_EXCHANGER = A.IU_HEAT_EXCHANGER WHERE B.IU_REFRIGERANT_LOAD < A.IU_REFRIGERANT_LOAD "
                      "UNION ALL SELECT IU_CODE, '' FROM INDOOR_UNIT WHERE IU_HEAT_EXCHANGER = 1 AND IU_REFRIGERANT_LOAD <> 0"),
            QStringList());
}

// Section rows of one table of one outdoor unit or box ("the table"): same unit, box, header flag,
// pipe count and first-multikit flag, plain kits only (rows naming real headers serve the layout).
const char* const kSameTable =
    "B.OU_CODE IS NOT DISTINCT FROM A.OU_CODE AND B.CH_CODE IS NOT DISTINCT FROM A.CH_CODE AND B.MD_HEADER = A.MD_HEADER "
    "AND B.MD_NB_PIPES = A.MD_NB_PIPES AND B.MD_FIRST_MULTIKIT = A.MD_FIRST_MULTIKIT";
QString sectionsShrinkingWithPower(dbtest::Connection& db) {
  return CatalogueTest::Offenders(
             db, QStringLiteral("SELECT A.OU_CODE, A.CH_CODE, A.MD_IU_HORSE_POWER_BREAK, B.MD_IU_HORSE_POWER_BREAK "
                                "FROM SECTION_AND_MULTIKIT_DIAMETER A JOIN SECTION_AND_MULTIKIT_DIAMETER B ON %1 "
                                "AND B.MD_IU_HORSE_POWER_BREAK > A.MD_IU_HORSE_POWER_BREAK "
                                "JOIN MULTIKIT KA ON KA.MK_CODE = A.MK_CODE JOIN MULTIKIT KB ON KB.MK_CODE = B.MK_CODE "
                                "WHERE KA.MK_COLLECTOR = 0 AND KB.MK_COLLECTOR = 0 AND ("
                                "CAST(B.MD_LIQUID_PIPE_DIAMETER_MM AS DOUBLE PRECISION) < CAST(A.MD_LIQUID_PIPE_DIAMETER_MM AS DOUBLE PRECISION) "
                                "OR CAST(B.MD_GAZ_PIPE_DIAMETER_MM AS DOUBLE PRECISION) < CAST(A.MD_GAZ_PIPE_DIAMETER_MM AS DOUBLE PRECISION) "
                                "OR CAST(B.MD_GAZ_HP_PIPE_DIAMETER_MM AS DOUBLE PRECISION) < CAST(A.MD_GAZ_HP_PIPE_DIAMETER_MM AS DOUBLE PRECISION))")
                     .arg(kSameTable))
      .join("\n");
}

TEST_F(CatalogueTest, PipeSectionsForEveryUnitAndBoxGrowWithCapacity) {
  // Every piped outdoor unit (multi-split units take their indoor units' sizes) has its main-pipe
  // row and branch rows reaching its largest power (or unit count on the count-sized lines);
  // three-pipe units also have three-pipe rows; header lines have headers where four units fit.
  EXPECT_EQ(Offenders("SELECT O.OU_CODE FROM OUTDOOR_UNIT O JOIN TECHNOLOGY_CATEGORY T ON T.TC_CODE = O.TC_CODE "
                      "WHERE O.OU_MODULE IS NULL AND O.TC_CODE NOT IN ('MULTI', 'MONO') AND ("
                      "NOT EXISTS (SELECT 1 FROM SECTION_AND_MULTIKIT_DIAMETER S WHERE S.OU_CODE = O.OU_CODE AND S.MD_FIRST_MULTIKIT = 1 AND S.MD_NB_PIPES = 2) "
                      "OR NOT EXISTS (SELECT 1 FROM SECTION_AND_MULTIKIT_DIAMETER S WHERE S.OU_CODE = O.OU_CODE AND S.MD_FIRST_MULTIKIT = 0 "
                      "AND S.MD_HEADER = 0 AND S.MD_NB_PIPES = 2 AND S.MD_IU_HORSE_POWER_BREAK >= "
                      "IIF(O.TC_CODE IN ('QJ', 'KELDA_VRF'), O.OU_MAXIMUM_NUMBER_OF_IU, O.OU_MAXIMUM_HORSE_POWER)) "
                      "OR (T.TC_USE_CHBOX = 1 AND NOT EXISTS (SELECT 1 FROM SECTION_AND_MULTIKIT_DIAMETER S WHERE S.OU_CODE = O.OU_CODE "
                      "AND S.MD_NB_PIPES = 3 AND S.MD_FIRST_MULTIKIT = 0 AND S.MD_GAZ_HP_PIPE_DIAMETER_MM IS NOT NULL)) "
                      "OR (O.TC_CODE IN ('KELDA', 'KELDA_VRF', 'WMB', 'WMB_VRF') AND O.OU_MAXIMUM_NUMBER_OF_IU >= 4 AND NOT EXISTS (SELECT 1 FROM SECTION_AND_MULTIKIT_DIAMETER S "
                      "JOIN MULTIKIT K ON K.MK_CODE = S.MK_CODE WHERE S.OU_CODE = O.OU_CODE AND S.MD_HEADER = 1 AND K.MK_COLLECTOR = 1)))"),
            QStringList());
  // Every change-over box: branches below it and the gas sizes of its own connections.
  EXPECT_EQ(Offenders("SELECT CH_CODE FROM CHBOX C WHERE NOT EXISTS (SELECT 1 FROM SECTION_AND_MULTIKIT_DIAMETER S "
                      "WHERE S.CH_CODE = C.CH_CODE AND S.MD_NB_PIPES = 2 AND S.MD_FIRST_MULTIKIT = 0 AND S.MD_IU_HORSE_POWER_BREAK >= C.CH_MAXIMUM_CAPACITY_OF_IU) "
                      "OR NOT EXISTS (SELECT 1 FROM SECTION_AND_MULTIKIT_DIAMETER S WHERE S.CH_CODE = C.CH_CODE AND S.MD_NB_PIPES = 3 "
                      "AND S.MD_FIRST_MULTIKIT = 0 AND S.MD_HEADER = 0 AND S.MD_IU_HORSE_POWER_BREAK >= C.CH_MAXIMUM_CAPACITY_OF_IU)"),
            QStringList());
  // Rows name a kit, an outdoor unit or a box (one of them), and sizes that have an inch form.
  EXPECT_EQ(Offenders("SELECT OU_CODE, CH_CODE, MK_CODE FROM SECTION_AND_MULTIKIT_DIAMETER WHERE MK_CODE NOT IN (SELECT MK_CODE FROM MULTIKIT) "
                      "OR (OU_CODE IS NULL) = (CH_CODE IS NULL) OR OU_CODE NOT IN (SELECT OU_CODE FROM OUTDOOR_UNIT WHERE OU_MODULE IS NULL) "
                      "OR CH_CODE NOT IN (SELECT CH_CODE FROM CHBOX) OR MD_NB_PIPES NOT IN (2, 3) "
                      "OR MD_LIQUID_PIPE_DIAMETER_MM NOT IN (SELECT MM FROM MM_INCH) OR MD_GAZ_PIPE_DIAMETER_MM NOT IN (SELECT MM FROM MM_INCH) "
                      "OR MD_GAZ_HP_PIPE_DIAMETER_MM NOT IN (SELECT MM FROM MM_INCH)"),
            QStringList());
  // A branch never gets a larger pipe than the unit's own connection.
  EXPECT_EQ(Offenders("SELECT S.OU_CODE, S.MD_IU_HORSE_POWER_BREAK FROM SECTION_AND_MULTIKIT_DIAMETER S JOIN OUTDOOR_UNIT O "
                      "ON O.OU_CODE = S.OU_CODE WHERE S.MD_FIRST_MULTIKIT = 0 AND ("
                      "CAST(S.MD_LIQUID_PIPE_DIAMETER_MM AS DOUBLE PRECISION) > CAST(O.OU_LIQUID_PIPE_SIZE_MM AS DOUBLE PRECISION) "
                      "OR CAST(S.MD_GAZ_PIPE_DIAMETER_MM AS DOUBLE PRECISION) > CAST(O.OU_GAZ_PIPE_SIZE_LP_MM AS DOUBLE PRECISION))"),
            QStringList());
  EXPECT_EQ(sectionsShrinkingWithPower(*db_), "");

  dbtest::Connection broken(CreateReferenceDatabase("BROKEN.GDB"));
  ASSERT_TRUE(broken.Execute("UPDATE SECTION_AND_MULTIKIT_DIAMETER SET MD_LIQUID_PIPE_DIAMETER_MM = '6.35' "
                             "WHERE OU_CODE = 'VRO-20KVL2' AND MD_IU_HORSE_POWER_BREAK BETWEEN 16 AND 16.02 AND MD_NB_PIPES = 2"))
      << broken.Error().toStdString();
  const QString found = sectionsShrinkingWithPower(broken);
  EXPECT_TRUE(found.contains("VRO-20KVL2 | <null> | 12.01 | 16.01")) << found.toStdString();
}

TEST_F(CatalogueTest, LengthLimitsAndBoxSizesFitTheSystemsTheyServe) {
  // The pipes after the first branch, added up, lie between the longest single run after it and
  // the whole system's total; with branch kits, below that total (the main pipe has a length)
  // and long enough for every unit the outdoor unit takes on a short branch of 5 m.
  const char* const number = "CAST(%1 AS DOUBLE PRECISION)";
  const QString afterFirst = QString(number).arg("O.OU_MAX_LEN_FIRST_MKIT_TO_ALL_IU");
  const QString total = QString(number).arg("O.OU_MAX_LEN_FROM_OU_TO_ALL_IU");
  const QString longest = QString(number).arg("O.OU_MAX_LEN_BTW_FIRST_MKIT_N_IU");
  EXPECT_EQ(Offenders(QStringLiteral("SELECT O.OU_CODE, O.OU_MAX_LEN_FIRST_MKIT_TO_ALL_IU FROM OUTDOOR_UNIT O "
                                     "WHERE O.OU_MODULE IS NULL AND (O.OU_MAX_LEN_FIRST_MKIT_TO_ALL_IU IS NULL OR %1 < %3 OR %1 > %2 "
                                     "OR (O.MK_CODE IS NOT NULL AND (%1 >= %2 OR %1 < 5 * O.OU_MAXIMUM_NUMBER_OF_IU)))")
                          .arg(afterFirst, total, longest)),
            QStringList());
  // A change-over box gets no pipe from the outdoor unit larger than the main pipe of a unit
  // that can fill it.
  QStringList larger;
  for (const char* pair : {"CH_LIQUID_SIZE_FROM_OU_MM,OU_LIQUID_PIPE_SIZE_MM", "CH_GAZ_SIZE_LP_FROM_OU_MM,OU_GAZ_PIPE_SIZE_LP_MM",
                           "CH_GAZ_SIZE_HP_FROM_OU_MM,OU_GAZ_PIPE_SIZE_HP_MM"})
    larger << QString(number).arg("C." + QString(pair).section(',', 0, 0)) + " > " +
                  QString(number).arg("O." + QString(pair).section(',', 1, 1));
  EXPECT_EQ(Offenders("SELECT C.CH_CODE, O.OU_CODE FROM CHBOX C JOIN CH_TC T ON T.CH_CODE = C.CH_CODE "
                      "JOIN OUTDOOR_UNIT O ON O.TC_CODE = T.TC_CODE AND O.OU_MODULE IS NULL AND O.OU_MAXIMUM_NUMBER_OF_CHBOX > 0 "
                      "WHERE O.OU_NOMINAL_HORSE_POWER >= C.CH_MAXIMUM_CAPACITY_OF_IU AND (" +
                      larger.join(" OR ") + ")"),
            QStringList());
}

TEST_F(CatalogueTest, BoxHeightsAndChargeTablesCoverTheirUnits) {
  // Height between change-over boxes: both cases for every change-over unit, up to its box
  // count, never higher for more boxes.
  EXPECT_EQ(Offenders("SELECT O.OU_CODE, C.MP_CASE FROM OUTDOOR_UNIT O JOIN TECHNOLOGY_CATEGORY T ON T.TC_CODE = O.TC_CODE "
                      "CROSS JOIN (SELECT 1 MP_CASE FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE) C "
                      "WHERE T.TC_USE_CHBOX = 1 AND O.OU_MODULE IS NULL AND NOT EXISTS (SELECT 1 FROM MAX_PIPE_HEIGHT_CHBOX M "
                      "WHERE M.OU_CODE = O.OU_CODE AND M.MP_CASE = C.MP_CASE AND M.MP_NUMBER_OF_CHBOX >= O.OU_MAXIMUM_NUMBER_OF_CHBOX)"),
            QStringList());
  EXPECT_EQ(Offenders("SELECT A.OU_CODE FROM MAX_PIPE_HEIGHT_CHBOX A JOIN MAX_PIPE_HEIGHT_CHBOX B ON B.OU_CODE = A.OU_CODE "
                      "AND B.MP_CASE = A.MP_CASE AND B.MP_NUMBER_OF_CHBOX > A.MP_NUMBER_OF_CHBOX "
                      "WHERE B.MP_MAX_HEIGHT_BETWEEN_CHBOX > A.MP_MAX_HEIGHT_BETWEEN_CHBOX OR A.MP_CASE NOT IN (1, 2) "
                      "OR A.OU_CODE NOT IN (SELECT OU_CODE FROM OUTDOOR_UNIT)"),
            QStringList());
  // Charge tables: every multi-split unit, every number of rooms from 2, a charge that never falls
  // as the piping grows, in the unit's refrigerant.
  EXPECT_EQ(Offenders("SELECT O.OU_CODE FROM OUTDOOR_UNIT O WHERE O.TC_CODE = 'MULTI' AND O.OU_MODULE IS NULL AND "
                      "(SELECT COUNT(DISTINCT Q.RQ_COMBINATION) FROM REFRIGERANT_QUANTITY Q WHERE Q.OU_CODE = O.OU_CODE "
                      "AND Q.RE_CODE = O.RE_CODE) <> O.OU_MAXIMUM_NUMBER_OF_IU - 1"),
            QStringList());
  EXPECT_EQ(Offenders("SELECT A.OU_CODE, A.RQ_COMBINATION, A.RQ_PIPING_LENGTH FROM REFRIGERANT_QUANTITY A JOIN REFRIGERANT_QUANTITY B "
                      "ON B.OU_CODE = A.OU_CODE AND B.RQ_COMBINATION = A.RQ_COMBINATION AND B.RQ_PIPING_LENGTH > A.RQ_PIPING_LENGTH "
                      "WHERE B.RQ_REFRIGERANT_CHARGE < A.RQ_REFRIGERANT_CHARGE OR A.RQ_COMBINATION > "
                      "(SELECT OU_MAXIMUM_NUMBER_OF_IU FROM OUTDOOR_UNIT O WHERE O.OU_CODE = A.OU_CODE)"),
            QStringList());
}

// Wall thicknesses the program asks an insert for, by language: base 0.8 below 15 mm, 1.2 above
// 29, else 1.0; English 0.7 below 9 and 0.9 between 15 and 17; German 1.0 below 15 and 1.5 above
// 28; Dutch 0.7 below 15.
QList<double> wallThicknesses(double d) {
  const double base = d < 15 ? 0.8 : (d > 29 ? 1.2 : 1.0);
  const double en = d < 9 ? 0.7 : (d > 15 && d < 17 ? 0.9 : base);
  const double de = d < 15 ? 1.0 : (d > 28 ? 1.5 : base);
  const double nl = d < 15 ? 0.7 : base;
  return {base, en, de, nl};
}

TEST_F(CatalogueTest, PressFittedPiecesJoinEverySizeTheDrawingsUse) {
  // Every pipe size of the sections, units and boxes (1" lines take the 28.6 pieces).
  const QStringList sizes = db_->Column(
      "SELECT DISTINCT CAST(S AS DOUBLE PRECISION) FROM ("
      "SELECT MD_LIQUID_PIPE_DIAMETER_MM S FROM SECTION_AND_MULTIKIT_DIAMETER UNION SELECT MD_GAZ_PIPE_DIAMETER_MM FROM SECTION_AND_MULTIKIT_DIAMETER "
      "UNION SELECT MD_GAZ_HP_PIPE_DIAMETER_MM FROM SECTION_AND_MULTIKIT_DIAMETER UNION SELECT OU_LIQUID_PIPE_SIZE_MM FROM OUTDOOR_UNIT "
      "UNION SELECT OU_GAZ_PIPE_SIZE_LP_MM FROM OUTDOOR_UNIT UNION SELECT OU_GAZ_PIPE_SIZE_HP_MM FROM OUTDOOR_UNIT "
      "UNION SELECT IU_LIQUID_PIPE_SIZE_MM FROM INDOOR_UNIT UNION SELECT IU_GAZ_PIPE_SIZE_MM FROM INDOOR_UNIT "
      "UNION SELECT CH_GAZ_SIZE_LP_FROM_OU_MM FROM CHBOX UNION SELECT CH_GAZ_PIPE_SIZE_LP_TO_IU_MM FROM CHBOX) WHERE S IS NOT NULL");
  ASSERT_GT(sizes.size(), 6) << db_->Error().toStdString();
  QStringList missing;
  auto has = [&](const QString& sql) { return !db_->Column(sql).isEmpty(); };
  for (const QString& text : sizes) {
    double d = text.toDouble();
    if (std::abs(d - 25.4) < 0.5 || std::abs(d - 28.58) < 0.1) d = 28.6;
    const QString near = QStringLiteral("BETWEEN %1 AND %2").arg(d - 0.1).arg(d + 0.1);
    if (!has(QStringLiteral("SELECT LC_CODE FROM LOKRING_CONNECTOR WHERE LC_CODE CONTAINING 'NK' AND LC_INLET_DIAMETER_MM %1 AND LC_OUTLET_DIAMETER_MM %1").arg(near)))
      missing << "straight joint " + text;
    if (!has(QStringLiteral("SELECT LC_CODE FROM LOKRING_CONNECTOR WHERE LC_STOPPER = 1 AND LC_INLET_DIAMETER_MM %1").arg(near)))
      missing << "stopper " + text;
    if (d >= 9 && !has(QStringLiteral("SELECT LT_CODE FROM LOKTUBE WHERE LT_CODE CONTAINING 'LOKTUBEYT' AND LT_REFERENCE STARTING WITH 'LOKTUBE YT' "
                                      "AND LT_COLLECTOR = 0 AND LT_INLET_DIAMETER_MM %1").arg(near)))
      missing << "Y tube piece " + text;
    if (d < 20 && !has(QStringLiteral("SELECT LC_CODE FROM LOKRING_CONNECTOR WHERE LC_FLARE = 1 AND LC_WITHOUT_LOKRING = 0 AND LC_INLET_DIAMETER_MM %1").arg(near)))
      missing << "flare " + text;
    if (d < 20 && !has(QStringLiteral("SELECT LC_CODE FROM LOKRING_CONNECTOR WHERE LC_CODE CONTAINING 'TUBE' AND LC_WITHOUT_LOKRING = 1 AND LC_INLET_DIAMETER_MM %1").arg(near)))
      missing << "flare without press ring " + text;
  }
  EXPECT_EQ(missing, QStringList());
  // A tube piece joins every smaller size through a reducer.
  EXPECT_EQ(Offenders("SELECT T.LT_CODE, C.LC_OUTLET_DIAMETER_MM FROM LOKTUBE T CROSS JOIN (SELECT DISTINCT LC_OUTLET_DIAMETER_MM FROM LOKRING_CONNECTOR "
                      "WHERE LC_CODE CONTAINING 'NK') C WHERE C.LC_OUTLET_DIAMETER_MM < T.LT_INLET_DIAMETER_MM - 0.3 AND NOT EXISTS ("
                      "SELECT 1 FROM LOKRING_CONNECTOR R WHERE R.LC_CODE CONTAINING 'NR' AND ABS(R.LC_INLET_DIAMETER_MM - T.LT_INLET_DIAMETER_MM) < 0.1 "
                      "AND ABS(R.LC_OUTLET_DIAMETER_MM - C.LC_OUTLET_DIAMETER_MM) < 0.3)"),
            QStringList());
  // Each joint is of one kind by its code; header tube pieces are apart from the Y families.
  EXPECT_EQ(Offenders("SELECT LC_CODE FROM LOKRING_CONNECTOR WHERE IIF(LC_CODE CONTAINING 'NK', 1, 0) + IIF(LC_CODE CONTAINING 'NR', 1, 0) "
                      "+ IIF(LC_CODE CONTAINING 'FLARE', 1, 0) + IIF(LC_CODE CONTAINING 'VS', 1, 0) <> 1 "
                      "OR (LC_CODE CONTAINING 'VS') <> (LC_STOPPER = 1) OR (LC_CODE CONTAINING 'FLARE') <> (LC_FLARE = 1) "
                      "OR (LC_CODE CONTAINING 'TUBE') <> (LC_WITHOUT_LOKRING = 1) "
                      "UNION ALL SELECT LT_CODE FROM LOKTUBE WHERE LT_CODE NOT CONTAINING 'LOKTUBE' OR (LT_COLLECTOR = 1) <> "
                      "(LT_CODE NOT CONTAINING 'LOKTUBEYT' AND LT_CODE NOT CONTAINING 'LOKTUBEYP')"),
            QStringList());
  EXPECT_TRUE(has("SELECT LT_CODE FROM LOKTUBE WHERE LT_COLLECTOR = 1 AND LT_NUMBER_OF_OUT_PIPE = 4"));
  // A 1" line left in inches takes the 28.6 tube piece and a reducer back to 25.4.
  EXPECT_TRUE(has("SELECT LC_CODE FROM LOKRING_CONNECTOR WHERE LC_CODE CONTAINING 'NR' AND ABS(LC_INLET_DIAMETER_MM - 28.6) < 0.1 "
                  "AND ABS(LC_OUTLET_DIAMETER_MM - 25.4) < 0.3"));
  // An insert for every joint and tube diameter at every wall thickness asked for.
  QStringList noInsert;
  const QStringList diameters = db_->Column("SELECT LC_INLET_DIAMETER_MM FROM LOKRING_CONNECTOR UNION SELECT LC_OUTLET_DIAMETER_MM FROM LOKRING_CONNECTOR "
                                            "UNION SELECT LT_INLET_DIAMETER_MM FROM LOKTUBE UNION SELECT LT_OUTLET_DIAMETER_MM FROM LOKTUBE");
  for (const QString& text : diameters) {
    for (double t : wallThicknesses(text.toDouble())) {
      if (!has(QStringLiteral("SELECT LI_CODE FROM LOKRING_INSERT WHERE LI_CODE CONTAINING 'VH' AND LI_DIAMETER_MM = %1 "
                              "AND ABS(LI_THICKNESS_MM - %2) < 0.001").arg(text).arg(t)))
        noInsert << QStringLiteral("%1 x %2").arg(text).arg(t);
    }
  }
  EXPECT_EQ(noInsert, QStringList());
  EXPECT_EQ(db_->Column("SELECT LP_CAPACITY_ML FROM LOKPREP WHERE LP_CODE CONTAINING 'LOKPREP' ORDER BY 1"), (QStringList{"15", "50"}));
}

// Banks or settings that break the switch rules, as "code bank: why".
QStringList switchFaults(dbtest::Connection& db) {
  QStringList faults;
  const QString unitOf = "COALESCE(S.OU_CODE, S.IU_CODE)";
  const QString sameBank = "S.DW_CODE = D.DW_CODE AND S.OU_CODE IS NOT DISTINCT FROM D.OU_CODE AND S.IU_CODE IS NOT DISTINCT FROM D.IU_CODE";
  const struct {
    const char* why;
    QString sql;
  } checks[] = {
      {"bank of no unit", "SELECT COALESCE(OU_CODE, IU_CODE, '?'), DW_CODE FROM DIP_SWITCH WHERE (OU_CODE IS NULL) = (IU_CODE IS NULL) "
                          "OR OU_CODE NOT IN (SELECT OU_CODE FROM OUTDOOR_UNIT) OR IU_CODE NOT IN (SELECT IU_CODE FROM INDOOR_UNIT)"},
      {"rule unknown for its side",
       "SELECT COALESCE(OU_CODE, IU_CODE), DW_CODE FROM DIP_SWITCH WHERE (OU_CODE IS NOT NULL AND SR_CODE NOT IN "
       "('OUTYPE', 'OUOPT', 'OULENGTH', 'OUHEIGHT', 'OULENHEI', 'OUEA', 'IUOUEA', 'OUIU')) OR (IU_CODE IS NOT NULL AND SR_CODE NOT IN "
       "('IUHP', 'IUTYPE', 'IUEA', 'IUOUEA', 'IUOPT')) OR DW_STYLE NOT BETWEEN 0 AND 4 OR DW_NUMBER_OF_SWITCH NOT BETWEEN 1 AND 64"},
      {"bank without settings", QStringLiteral("SELECT COALESCE(D.OU_CODE, D.IU_CODE), D.DW_CODE FROM DIP_SWITCH D WHERE NOT EXISTS "
                                               "(SELECT 1 FROM DIP_SWITCH_SET S WHERE %1)").arg(sameBank)},
      {"setting without bank", QStringLiteral("SELECT %1, S.DW_CODE FROM DIP_SWITCH_SET S WHERE NOT EXISTS (SELECT 1 FROM DIP_SWITCH D WHERE %2)")
                                   .arg(unitOf, sameBank)},
      {"position beyond the bank",
       QStringLiteral("SELECT %1, S.DW_CODE, S.DS_NUMBER FROM DIP_SWITCH_SET S JOIN DIP_SWITCH D ON %2 WHERE S.DS_POSITION < 0 OR "
                      "(D.DW_STYLE IN (0, 2, 3) AND S.DS_POSITION >= POWER(2, D.DW_NUMBER_OF_SWITCH)) OR (D.DW_STYLE = 1 AND S.DS_POSITION >= D.DW_NUMBER_OF_SWITCH) "
                      "OR (D.DW_STYLE = 4 AND S.DS_POSITION >= 64)")
           .arg(unitOf, sameBank)},
      {"not exactly one default",
       QStringLiteral("SELECT COALESCE(D.OU_CODE, D.IU_CODE), D.DW_CODE FROM DIP_SWITCH D WHERE D.SR_CODE IN ('OUTYPE', 'OUOPT', 'IUOPT', 'OUIU') "
                      "AND (SELECT COUNT(*) FROM DIP_SWITCH_SET S WHERE %1 AND S.DS_DEFAULT = 1) <> 1")
           .arg(sameBank)},
      {"address settings not numbered from address 0",
       QStringLiteral("SELECT %1, S.DW_CODE, S.DS_NUMBER FROM DIP_SWITCH_SET S JOIN DIP_SWITCH D ON %2 WHERE D.SR_CODE IN ('OUEA', 'IUOUEA', 'IUEA', 'IUHP') "
                      "AND (S.DS_NUMBER < 1 OR (D.SR_CODE <> 'IUHP' AND D.SR_CODE <> 'OUEA' AND S.DS_POSITION <> S.DS_NUMBER - 1))")
           .arg(unitOf, sameBank)},
      {"length and height banks without polygons",
       QStringLiteral("SELECT %1, S.DW_CODE, S.DS_NUMBER FROM DIP_SWITCH_SET S JOIN DIP_SWITCH D ON %2 WHERE D.SR_CODE IN ('OULENGTH', 'OUHEIGHT', 'OULENHEI') "
                      "AND (S.DS_POLYGON IS NULL OR S.DS_POLYGON NOT LIKE '(%,%|%,%|%,%)')")
           .arg(unitOf, sameBank)},
      {"options without a free bit or a polygon bit",
       QStringLiteral("SELECT D.OU_CODE, D.DW_CODE FROM DIP_SWITCH D WHERE D.SR_CODE = 'OUOPT' AND (NOT EXISTS (SELECT 1 FROM DIP_SWITCH_SET S "
                      "WHERE %1 AND S.DS_POLYGON IS NULL AND S.DS_POSITION > 0) OR NOT EXISTS (SELECT 1 FROM DIP_SWITCH_SET S WHERE %1 AND S.DS_POLYGON IS NOT NULL))")
           .arg(sameBank)},
      {"count rule without a threshold",
       QStringLiteral("SELECT D.OU_CODE, D.DW_CODE FROM DIP_SWITCH D WHERE D.SR_CODE = 'OUIU' AND NOT EXISTS (SELECT 1 FROM DIP_SWITCH_SET S "
                      "WHERE %1 AND S.DS_VALUE_1 > 0)").arg(sameBank)},
      {"unit commissioned without banks",
       "SELECT O.OU_CODE, '' FROM OUTDOOR_UNIT O WHERE O.TC_CODE NOT IN ('MULTI', 'MONO') AND O.OU_INTER_MODULE_KIT IS NULL "
       "AND NOT EXISTS (SELECT 1 FROM DIP_SWITCH D WHERE D.OU_CODE = O.OU_CODE AND D.SR_CODE = 'OUTYPE') "
       "UNION ALL SELECT U.IU_CODE, '' FROM INDOOR_UNIT U WHERE U.IT_CODE NOT STARTING WITH 'VU' "
       "AND NOT EXISTS (SELECT 1 FROM DIP_SWITCH D WHERE D.IU_CODE = U.IU_CODE AND D.SR_CODE = 'IUHP')"},
  };
  for (const auto& c : checks) {
    for (const QString& row : CatalogueTest::Offenders(db, c.sql)) faults << row + ": " + c.why;
  }
  return faults;
}

TEST_F(CatalogueTest, SwitchBanksFollowTheirRules) {
  EXPECT_EQ(switchFaults(*db_), QStringList());
  // Every rule the settings engine knows has a model to run on.
  EXPECT_EQ(db_->Column("SELECT DISTINCT SR_CODE FROM DIP_SWITCH ORDER BY 1"),
            (QStringList{"IUEA", "IUHP", "IUOPT", "IUOUEA", "IUTYPE", "OUEA", "OUHEIGHT", "OUIU", "OULENGTH", "OULENHEI", "OUOPT", "OUTYPE"}));
  // A combined unit's banks are read per module.
  EXPECT_FALSE(db_->Column("SELECT DW_CODE FROM DIP_SWITCH WHERE OU_CODE = 'VRO-30KVL2-1' AND SR_CODE = 'OUTYPE'").isEmpty());
  // Address banks reach the largest address: 64 indoor units.
  EXPECT_EQ(db_->Column("SELECT MAX(DS_NUMBER) FROM DIP_SWITCH_SET WHERE IU_CODE = 'QJX-2.0KVL3' AND DW_CODE = 'S3'"), QStringList{"64"});

  dbtest::Connection broken(CreateReferenceDatabase("BROKEN.GDB"));
  for (const char* sql : {"UPDATE DIP_SWITCH_SET SET DS_DEFAULT = 1 WHERE OU_CODE = 'VRO-10KVL2' AND DW_CODE = 'SW1'",
                          "UPDATE DIP_SWITCH_SET SET DS_POSITION = 4 WHERE OU_CODE = 'VRO-10KVL2' AND DW_CODE = 'SW2' AND DS_NUMBER = 2",
                          "DELETE FROM DIP_SWITCH_SET WHERE IU_CODE = 'KLD-2.0KVL3' AND DW_CODE = 'S5'"})
    ASSERT_TRUE(broken.Execute(sql)) << broken.Error().toStdString();
  QStringList found = switchFaults(broken);
  found.sort();
  EXPECT_EQ(found.join("\n").toStdString(), QStringList({"KLD-2.0KVL3 | S5: bank without settings", "KLD-2.0KVL3 | S5: not exactly one default",
                                                         "VRO-10KVL2 | SW1: not exactly one default", "VRO-10KVL2 | SW2 | 2: position beyond the bank"})
                                                 .join("\n")
                                                 .toStdString());
}

TEST_F(CatalogueTest, DocumentBlocksRunAndNameWhatExists) {
  // Every product line with outdoor units has its document; documents and nested blocks name blocks
  // that exist, with a text in every language.
  EXPECT_EQ(Offenders("SELECT TC_CODE FROM TECHNOLOGY_CATEGORY T WHERE TC_CODE <> 'TRELLIS' AND NOT EXISTS "
                      "(SELECT 1 FROM DOCUMENT D WHERE D.TC_CODE = T.TC_CODE) "
                      "UNION ALL SELECT BL_CODE || ' ' || TC_CODE FROM DOCUMENT WHERE BL_CODE NOT IN (SELECT BL_CODE FROM BLOCK) "
                      "OR TC_CODE NOT IN (SELECT TC_CODE FROM TECHNOLOGY_CATEGORY) "
                      "UNION ALL SELECT B.BL_CODE || ' ' || L.TL_LANGUAGE_CODE FROM BLOCK B CROSS JOIN TRANSLATION_LANGUAGE L "
                      "WHERE NOT EXISTS (SELECT 1 FROM BLOCK_CONTENT C WHERE C.BL_CODE = B.BL_CODE AND C.TL_LANGUAGE_CODE = L.TL_LANGUAGE_CODE)"),
            QStringList());
  const auto contents = db_->Query("SELECT BL_CODE, TL_LANGUAGE_CODE, CAST(SUBSTRING(BC_CONTENT FROM 1 FOR 8000) AS VARCHAR(8000)) FROM BLOCK_CONTENT");
  ASSERT_FALSE(contents.empty()) << db_->Error().toStdString();
  const QStringList blocks = db_->Column("SELECT BL_CODE FROM BLOCK");
  // Blocks are HTML: the tags of nested blocks are text in it, written with entities.
  static const QRegularExpression nested("&lt;#CODBLOCK_([^&]*)&gt;", QRegularExpression::CaseInsensitiveOption);
  QStringList faults;
  for (const auto& row : contents) {
    const QString text = row[2].toString();
    if (!text.startsWith("<html>") || !text.endsWith("</html>") || text.count("<table") != text.count("</table>"))
      faults << row[0].toString() + " " + row[1].toString() + ": not rich text";
    for (auto it = nested.globalMatch(text); it.hasNext();) {
      const QString code = it.next().captured(1);
      if (!blocks.contains(code)) faults << row[0].toString() + " " + row[1].toString() + ": no block " + code;
    }
  }
  EXPECT_EQ(faults, QStringList());
  // Each block's statement runs on a user database, with the engine's parameters bound.
  dbtest::Connection user(CreateUserDatabase());
  ASSERT_TRUE(user.IsOpen()) << user.Error().toStdString();
  const auto statements = db_->Query("SELECT BL_CODE, CAST(BL_SQL AS VARCHAR(4000)) FROM BLOCK WHERE BL_SQL IS NOT NULL");
  EXPECT_GE(statements.size(), 10u) << db_->Error().toStdString();
  for (const auto& row : statements) {
    QString sql = row[1].toString();
    sql.replace(":PR_ID", "1").replace(":RE_ID", "1").replace(":OU_CODE", "'VRO-10KVL2'").replace(":IU_CODE", "'QJX-2.0KVL3'");
    user.Query(sql);
    EXPECT_EQ(user.Error(), QString()) << row[0].toString().toStdString();
  }
  // The check-list and commissioning templates: an OpenDocument text for every line and language.
  EXPECT_EQ(Offenders("SELECT TC_CODE, TL_LANGUAGE_CODE FROM TECHNO_CAT_DOCUMENT WHERE TD_CHECK_LIST_MODELE IS NULL "
                      "OR TD_COMMISSIONING_MODELE IS NULL OR SUBSTRING(TD_CHECK_LIST_MODELE FROM 1 FOR 2) <> 'PK' "
                      "OR POSITION('mimetypeapplication/vnd.oasis.opendocument.text' IN TD_CHECK_LIST_MODELE) = 0 "
                      "OR POSITION('mimetypeapplication/vnd.oasis.opendocument.text' IN TD_COMMISSIONING_MODELE) = 0"),
            QStringList());
}

// The check-list and commissioning templates head each group with its name and a colon as the
// language writes it: "Installateur :" in French, "Installer:" and "Installateur:" otherwise. Read
// from the catalogue's data as the database is made from it.
TEST(CatalogueData, TheTemplatesWriteTheColonAsTheirLanguageDoes) {
  QFile data(qvtest::SourcePath(QStringLiteral("db/reference/data/documents.sql")));
  ASSERT_TRUE(data.open(QIODevice::ReadOnly));
  const QString sql = QString::fromUtf8(data.readAll());
  const QRegularExpression update(QStringLiteral(
      R"(UPDATE TECHNO_CAT_DOCUMENT SET TD_CHECK_LIST_MODELE = x'([0-9A-F]+)', TD_COMMISSIONING_MODELE = x'([0-9A-F]+)' WHERE TL_LANGUAGE_CODE = '(\w+)')"));
  const QRegularExpression head(QStringLiteral(R"(<text:p text:style-name="Head">([^<]*?)( ?):)"));
  int heads = 0;
  QStringList languages;
  for (auto u = update.globalMatch(sql); u.hasNext();) {
    const auto found = u.next();
    const QString language = found.captured(3);
    languages << language;
    for (int column : {1, 2}) {
      QByteArray bytes = QByteArray::fromHex(found.captured(column).toLatin1());
      QBuffer buffer(&bytes);
      QuaZip zip(&buffer);
      ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
      ASSERT_TRUE(zip.setCurrentFile(QStringLiteral("content.xml")));
      QuaZipFile content(&zip);
      ASSERT_TRUE(content.open(QIODevice::ReadOnly));
      const QString xml = QString::fromUtf8(content.readAll());
      for (auto m = head.globalMatch(xml); m.hasNext();) {
        const auto group = m.next();
        ++heads;
        EXPECT_EQ(group.captured(2), language == u"FR" ? QStringLiteral(" ") : QString())
            << language.toStdString() << ": \"" << group.captured(1).toStdString() << group.captured(2).toStdString() << ":\"";
      }
    }
  }
  EXPECT_EQ(languages, QStringList({"EN", "FR", "DE"}));
  EXPECT_GT(heads, 0) << "the groups' heads were found";
}

TEST_F(CatalogueTest, EveryProductShownHasItsPicture) {
  const struct {
    const char* table;
    const char* key;
    const char* picture;
    const char* which;
  } tables[] = {{"OUTDOOR_UNIT", "OU_CODE", "OU_PICTURE", "OU_MODULE IS NULL"},
                {"INDOOR_UNIT_TYPE", "IT_CODE", "IT_PICTURE", "1 = 1"},
                {"CHBOX", "CH_CODE", "CH_PICTURE", "1 = 1"},
                {"MULTIKIT", "MK_CODE", "MK_PICTURE", "1 = 1"},
                {"REMOTE_CONTROL_SWITCH", "RC_CODE", "RC_PICTURE", "1 = 1"},
                {"CENTRAL_STATION_SYSTEM", "SS_CODE", "SS_PICTURE", "1 = 1"},
                {"TIMER", "TI_CODE", "TI_PICTURE", "1 = 1"},
                {"SCREEN", "SC_CODE", "SC_PICTURE", "1 = 1"},
                {"REMOTE_SENSOR", "RS_CODE", "RS_PICTURE", "1 = 1"},
                {"DRAVOLENTI_KIT", "DK_CODE", "DK_PICTURE", "1 = 1"},
                {"INFRARED_RECEIVER_TYPE", "IR_CODE", "IR_PICTURE", "1 = 1"}};
  for (const auto& t : tables) {
    // A PNG file: its signature, and small enough for a card or a drawing cell.
    EXPECT_EQ(Offenders(QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND (%4 IS NULL OR SUBSTRING(%4 FROM 2 FOR 3) <> 'PNG' "
                                       "OR OCTET_LENGTH(%4) > 20000)")
                            .arg(t.key, t.table, t.which, t.picture)),
              QStringList())
        << t.table;
  }
}

TEST_F(CatalogueTest, EveryTextOfATranslatedColumnHasItsTranslations) {
  // Figures and figures with a unit ("22.4 kW", "12") read the same in every language.
  static const QRegularExpression figure("^[0-9]+([.,][0-9]+)?( kW)?$");
  const int languages = db_->Column("SELECT TL_LANGUAGE_CODE FROM TRANSLATION_LANGUAGE").size();
  QStringList untranslated;
  for (const auto& t : db_->Query("SELECT TRIM(TT_TABLE_NAME), TRIM(TT_TABLE_FIELDS) FROM TRANSLATION_TABLE")) {
    const QString table = t[0].toString(), column = t[1].toString();
    for (const QString& text : db_->Column(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL AND %1 <> ''").arg(column, table))) {
      if (figure.match(text).hasMatch()) continue;
      const auto rows = db_->Query(QStringLiteral("SELECT COUNT(DISTINCT T.TL_LANGUAGE_CODE) FROM TRANSLATION T WHERE T.TR_LABEL_CODE IN "
                                                  "(SELECT S.TR_LABEL_CODE FROM TRANSLATION S WHERE S.TR_LABEL = '%1')")
                                       .arg(QString(text).replace('\'', "''")));
      if (rows.empty() || rows[0][0].toInt() != languages) untranslated << table + "." + column + ": " + text;
    }
  }
  EXPECT_EQ(untranslated.join("\n").toStdString(), "");
}

// A limit text's value for the most indoor units: a plain number, or the last "count:value" item.
double limitForMostUnits(const QString& text) { return text.split('/').last().split(':').last().toDouble(); }

TEST_F(CatalogueTest, LimitsAndRatingsGrowWithCapacityWithinALine) {
  const QStringList columns = {"OU_MAX_LEN_FROM_OU_TO_ALL_IU", "OU_MAX_LEN_BTW_OU_AND_FAR_IU", "OU_MAX_HEIGHT_BTW_OU_AND_IU",
                               "OU_MAXIMUM_NUMBER_OF_IU", "OU_REFRIGERANT_LOAD", "OU_MAX_ADDITIONAL_REFRIGERANT",
                               "OU_MAXIMUM_INTENSITY", "OU_LIQUID_PIPE_SIZE_MM", "OU_GAZ_PIPE_SIZE_LP_MM"};
  const auto rows = db_->Query("SELECT TC_CODE, OU_CODE, OU_NOMINAL_HORSE_POWER, OU_VOLTAGE, " + columns.join(", ") +
                               " FROM OUTDOOR_UNIT WHERE OU_MODULE IS NULL AND OU_REF_STATE = 0 ORDER BY TC_CODE, OU_NOMINAL_HORSE_POWER");
  ASSERT_GT(rows.size(), 40u) << db_->Error().toStdString();
  QStringList shrinking;
  const qsizetype current = columns.indexOf("OU_MAXIMUM_INTENSITY");
  for (size_t i = 1; i < rows.size(); ++i) {
    const auto &a = rows[i - 1], &b = rows[i];
    // Same line, more power; single- and three-phase units draw different currents.
    if (a[0] != b[0] || b[2].toDouble() <= a[2].toDouble()) continue;
    for (int c = 0; c < columns.size(); ++c) {
      if (columns[c] == "OU_MAXIMUM_INTENSITY" && a[3] != b[3]) continue;
      const auto figure = [&](const QString& text) { return c == current ? amps(text) : limitForMostUnits(text); };
      const double before = figure(a[4 + c].toString()), after = figure(b[4 + c].toString());
      if (after + 1e-9 < before)
        shrinking << QStringLiteral("%1 %2 -> %3: %4 %5 -> %6").arg(a[0].toString(), a[1].toString(), b[1].toString(), columns[c])
                         .arg(before).arg(after);
    }
  }
  EXPECT_EQ(shrinking.join("\n").toStdString(), "");
}

}  // namespace
