// The catalogue read as a designer of such systems reads it: electrical protection that holds,
// correction factors that move the right way, one refrigerant per line, indoor units a line's
// outdoor units can take, and the rules on preloaded charge and small units exercised somewhere.
#include <QMap>

#include <utility>

#include <gtest/gtest.h>

#include "tests/db/CatalogueFixture.h"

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
      const double current = r[1].toString().toDouble();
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

}  // namespace
