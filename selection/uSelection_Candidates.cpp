// Candidate outdoor units of a grouping: the search in the catalogue, the sums over the
// lines, the power curve, the limits that mark a candidate and the thinning out to the
// smallest suitable size.

#include <QVariant>

#include "Comp/AA_Tolerance.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uTechnology.h"
#include "platform/data/TMemTable.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uSelection_Calculation_Sub.h"
#include "selection/uMarketExclusionFragments.h"
#include "selection/uSelection_Exceptions.h"

namespace {

QString S(const char* name) { return QLatin1String(name); }

int bitOf(const QString& category) { return DataModule_Reference ? DataModule_Reference->GetTechnologyBit(category) : 0; }

// The flags that rule a unit out while another row passes them all. The small-unit,
// corrected-maximum and capacity flags are not listed here: they only stop a row from being fully
// valid, and such a row can still be kept as the fallback.
const char* const kHardErrors[] = {"ERR_OU_TOO_MANY_IU",       "ERR_OU_MIN_IU_CAPACITY",
                                   "ERR_OU_MIN_IU_CAPACITY_QJX", "ERR_OU_MAX_IU_CAPACITY_QJXM_KLD_KLDI",
                                   "ERR_IU_POWER_BALANCE",     "ERR_TOO_MANY_CHBOX",
                                   "ERR_CHBOX_DISTRIBUTION"};

// The fields of one candidate table by name, each resolved once for the calculation.
class TCandidateFields {
 public:
  TCandidateFields(TSelection_Calculation_Sub& worker, TDataSet* table) : m_worker(worker), m_table(table) {}
  // The name is passed on to a cache keyed by address, so callers hand over literals or entries of
  // static name arrays, never text built at run time.
  TField* operator()(const char* name) { return m_worker.FieldOf(m_table, name); }

 private:
  TSelection_Calculation_Sub& m_worker;
  TDataSet* m_table;
};

bool hasHardError(TCandidateFields& f) {
  for (const char* name : kHardErrors)
    if (f(name)->AsBoolean()) return true;
  return false;
}

// Stricter than the hard checks. The side decides which capacity flag counts: a row of the heating
// table is not refused for its cooling maximum, nor the other way round.
bool isFullyValid(TCandidateFields& f, TSelection_Calculation_Sub::TSide side) {
  return !hasHardError(f) && !f("ERR_OU_TOO_MANY_SMALL_IU")->AsBoolean() && !f("ERR_OU_CORRECTED_MAX_HP")->AsBoolean() &&
         !(side == TSelection_Calculation_Sub::sdHeating && f("ERR_OU_MAX_HEATING_CAPACITY")->AsBoolean()) &&
         !(side == TSelection_Calculation_Sub::sdCooling && f("ERR_OU_MAX_COOLING_CAPACITY")->AsBoolean());
}

}  // namespace

bool TSelection_Calculation_Sub::IsCombinationCategory(const QString& category) {
  static const QStringList nine = {QStringLiteral("WMB"),       QStringLiteral("KELDA"), QStringLiteral("MULTI"),
                                   QStringLiteral("MONO"),      QStringLiteral("QJ"),    QStringLiteral("DAVREL"),
                                   QStringLiteral("BRAVENTOL"), QStringLiteral("KORVALENTIS"),
                                   QStringLiteral("BRAVENTOLS")};
  return nine.contains(category);
}

double TSelection_Calculation_Sub::CapacityOnFirstSegment(TSide side, double hp, double coolPerHP, double heatPerHP) {
  return hp * (side == sdHeating ? heatPerHP : coolPerHP);
}

double TSelection_Calculation_Sub::CapacityOnLine(TSide side, double hp, double coolIntercept, double coolSlope,
                                                  double heatIntercept, double heatSlope) {
  return side == sdHeating ? hp * heatSlope + heatIntercept : hp * coolSlope + coolIntercept;
}

// Reads the load sums, has the tables filled and evaluated, and then leaves a unit found in both
// tables in one of them only. The order matters: the evaluation sets the Check flags that decide
// which table keeps the unit.
void TSelection_Calculation_Sub::LoadCandidates(TDataSet* lines, TDataSet* loadSums, TMemTable* heating,
                                                TMemTable* cooling, int heatingSearchMode, int coolingSearchMode) {
  try {
    // Reset first, because the sums stay 0 when the indoor units are given or no sums table is
    // passed, and the evaluation tests them against 0.
    HeatLoadSum = TotalCoolingLoadSum = SensibleCoolingLoadSum = 0;
    if (!IndoorUnitsGiven && loadSums) {
      if (!loadSums->Active()) loadSums->Open();
      loadSums->First();
      HeatLoadSum = loadSums->FieldByName(S("HEAT_LOAD_SUM"))->AsFloat();
      TotalCoolingLoadSum = loadSums->FieldByName(S("TOTAL_COOLING_SUM"))->AsFloat();
      SensibleCoolingLoadSum = loadSums->FieldByName(S("SENSIBLE_COOLING_SUM"))->AsFloat();
    }
    BuildCandidateQuery(lines, heating, cooling, heatingSearchMode, coolingSearchMode);
    // A table that was never opened counts as empty, since only the sides that take part are
    // filled.
    const bool none = (!heating->Active() || heating->IsEmpty()) && (!cooling->Active() || cooling->IsEmpty());
    if (none) throw ENoOutdoorUnitFound(SelectionText(S("_MsgErr_OU_Find")));
    RemoveDuplicateCandidates(heating, cooling);
  } catch (const ENoOutdoorUnitFound&) {
    // Set here as well because the refusal of a given unit and the empty result above throw
    // without setting it.
    NoOutdoorUnitFound = true;
    throw;
  }
}

// Builds the catalogue search, obtains its rows and evaluates each side that takes part. With
// given indoor units only the heating table is examined, with sums over the lines; otherwise each
// side is examined when its load is in use.
void TSelection_Calculation_Sub::BuildCandidateQuery(TDataSet* lines, TMemTable* heating, TMemTable* cooling,
                                                     int heatingSearchMode, int coolingSearchMode) {
  // The last column is 1 for a unit given before the run, so its row arrives already selected, and
  // 0 for the rows of an open search.
  QString sql = QStringLiteral(
      "SELECT OU_CODE AS GR_OU_CODE, TC_CODE, OU_REFERENCE, OU_NOMINAL_HEATING_CAPACITY, OU_MINIMUM_HEATING_CAPACITY, "
      "OU_MAXIMUM_HEATING_CAPACITY, OU_NOMINAL_COOLING_CAPACITY, OU_MINIMUM_COOLING_CAPACITY, "
      "OU_MAXIMUM_COOLING_CAPACITY, OU_MAXIMUM_NUMBER_OF_IU, OU_RECOMMENDED_NUMBER_OF_IU, OU_NOMINAL_HORSE_POWER, "
      "OU_MINIMUM_HORSE_POWER, OU_MAXIMUM_HORSE_POWER, 0 AS CORRECTED_OU_MAX_HP, OU_VOLTAGE, OU_LENGTH, OU_DEPTH, "
      "OU_HEIGHT, OU_WEIGHT, OU_MIN_IU_CAPACITY, OU_SMALL_IU_CAPACITY, OU_HP_WITH_ALL_SMALL_IU, "
      "OU_NB_SMALL_IU_THRESHHOLD, OU_MAXIMUM_NUMBER_OF_CHBOX, %1 AS IS_SELECTED FROM OUTDOOR_UNIT "
      "WHERE TC_CODE = :TC_CODE AND OU_REF_STATE = 0 AND OU_MODULE IS NULL")
                    .arg(HasGivenOutdoorUnit ? 1 : 0);
  QVariantMap values{{S("TC_CODE"), FirstLineCategory}};
  if (HasGivenOutdoorUnit) {
    sql += QStringLiteral(" AND OU_CODE = :GIVEN_OU");
    // When a unit is given, HeatingChoice must already hold its code before this call.
    values.insert(S("GIVEN_OU"), HeatingChoice);
  }
  const QString language = Manager ? Manager->LanguageCode : QString();
  const QString country = DataModule_Identification ? DataModule_Identification->CompanyCountryCode() : QString();
  // The same exclusions as the lists that offer outdoor units by hand.
  const QStringList patterns = OutdoorUnitExclusionPatterns(language, country);
  for (int i = 0; i < patterns.size(); ++i) {
    // Each pattern needs a parameter name of its own: the third one, for example, is bound as
    // EXCLUDED_2.
    const QString name = QStringLiteral("EXCLUDED_%1").arg(i);
    sql += QStringLiteral(" AND OU_CODE NOT LIKE :%1").arg(name);
    values.insert(name, patterns[i]);
  }
  // The evaluation depends on this ascending order: it marks the last row as the biggest unit,
  // takes the first valid row as the smallest suitable one and keeps the last row as the fallback.
  sql += QStringLiteral(" ORDER BY OU_MAXIMUM_HORSE_POWER");

  // Every pass asks the same; the selection module keeps the rows of each search.
  TMemTable* candidates = nullptr;
  if (DataModule_Selection) {
    candidates = DataModule_Selection->CandidateRows(sql, values);
  } else {
    // The values are compared as well as the statement, because the category is a bound value: two
    // categories with the same exclusions share one text but need different rows.
    if (!CandidateRows || CandidateRowsSql != sql || CandidateRowsValues != values) {
      if (!ReferenceQuery) ReferenceQuery = std::make_unique<TQ_Reference>();
      CandidateRows = TDataModule_Selection::FetchReferenceRows(*ReferenceQuery, sql, values);
      CandidateRowsSql = sql;
      CandidateRowsValues = values;
    }
    candidates = CandidateRows.get();
  }
  // A unit picked by hand that the search does not offer (another market, a unit no longer
  // current) is refused rather than examined without its catalogue values.
  if (HasGivenOutdoorUnit && candidates->IsEmpty())
    throw ENoOutdoorUnitFound(SelectionText(S("_MsgErr_Cant_Change_OU")) + QLatin1String(kCrLf) +
                              SelectionText(S("_MsgErr_OU_Not_Offered")));

  auto fill = [&](TMemTable* table) {
    if (!table->Active()) table->Open();
    table->LoadFromDataSet(candidates, {});
  };
  if (IndoorUnitsGiven || UseHeatingLoad) {
    // A given unit's row is expected to be in the heating table already, so the table is evaluated
    // as it stands instead of being filled again.
    if (!HasGivenOutdoorUnit) fill(heating);
    EvaluateCandidates(IndoorUnitsGiven, false, lines, heating, sdHeating, heatingSearchMode, coolingSearchMode);
  }
  if (!IndoorUnitsGiven && (UseTotalCoolingLoad || UseSensibleCoolingLoad)) {
    fill(cooling);
    EvaluateCandidates(false, false, lines, cooling, sdCooling, heatingSearchMode, coolingSearchMode);
  }
}

// The heating row stays unless only cooling loads are being checked. With units A and B for
// heating, B and C for cooling and CheckHeating set, cooling is left with C. Nothing happens when
// either table is closed or empty.
void TSelection_Calculation_Sub::RemoveDuplicateCandidates(TMemTable* heating, TMemTable* cooling) {
  if (!heating->Active() || !cooling->Active() || heating->IsEmpty() || cooling->IsEmpty()) return;
  const bool coolingWins = (CheckTotalCooling || CheckSensibleCooling) && !CheckHeating;
  TMemTable* keep = coolingWins ? cooling : heating;
  TMemTable* drop = coolingWins ? heating : cooling;
  TField* keepCode = keep->FieldByName(S("GR_OU_CODE"));
  for (keep->First(); !keep->Eof(); keep->Next())
    if (drop->Locate(S("GR_OU_CODE"), keepCode->AsString())) drop->Delete();
}

// Adds up horse power and capacities of the lines that count for the outdoor unit, leaving out
// heat exchangers, and on the way writes the ratings of the current power mode into those lines.
// The walk leaves the cursor at the end. Without a line of positive horse power, MinIUHP and
// MinQjxHP keep their start value of 1e8, so the lower limits do not trip.
TSelection_Calculation_Sub::TPowerSums TSelection_Calculation_Sub::SumIndoorUnitPower(TDataSet* lines,
                                                                                     const QString& outdoorUnit,
                                                                                     double smallCapacity) {
  TPowerSums s;
  const bool combination = IsCombinationCategory(FirstLineCategory);
  const bool kvrt = FirstLineCategory == QLatin1String("VRF2PKVRT") || FirstLineCategory == QLatin1String("VRF3PKVRT");
  TField* lineOu = FieldOf(lines, "GR_OU_CODE");
  TField* lineIu = FieldOf(lines, "IS_IU_CODE");
  TField* lineType = FieldOf(lines, "IS_IU_TYPE");
  TField* lineMode = FieldOf(lines, "IS_POWER_MODE");
  TField* lineNomHP = FieldOf(lines, "IS_IU_NOMINAL_HORSE_POWER");
  TField* lineNomHeat = FieldOf(lines, "IS_IU_NOMINAL_HEATING_CAPACITY");
  TField* lineNomCool = FieldOf(lines, "IS_IU_NOMINAL_COOLING_CAPACITY");
  // [power mode - 1]: horse power, heating, cooling of the line.
  static const char* const hpNames[3] = {"IS_IU_MINIMUM_HORSE_POWER", "IS_IU_NOMINAL_HORSE_POWER",
                                         "IS_IU_MAXIMUM_HORSE_POWER"};
  TField* lineHP[3];
  for (int m = 0; m < 3; ++m) lineHP[m] = FieldOf(lines, hpNames[m]);
  const TModeCapacityFields capacities = ModeCapacityFields(lines);
  TField* const* lineHeat = capacities.heat;
  TField* const* lineCool = capacities.cool;
  const bool smallHPRule = kvrt && !outdoorUnit.contains(QLatin1String("KVRT1E")) && !outdoorUnit.contains(QLatin1String("KVL3E"));
  for (lines->First(); !lines->Eof(); lines->Next()) {
    const QString lineOuCode = lineOu->AsString();
    if (!outdoorUnit.isEmpty() && !LineCountsFor(lineOuCode, outdoorUnit)) continue;
    const QString iu = lineIu->AsString();
    const TUnitRatings& ratings = UnitRatings(iu);
    if (ratings.heatExchanger) continue;
    double hp = 0, heatCap = 0, coolCap = 0;
    if (ratings.found) {
      if (!combination) {
        int m = lineMode->AsInteger() - 1;
        // Modes 1 to 3 become indexes 0 to 2; a number outside that range is treated as the
        // nominal mode, index 1.
        if (m < 0 || m > 2) m = 1;
        hp = ratings.hp[m];
        heatCap = ratings.heat[m];
        coolCap = ratings.cool[m];
        // Written only when they differ: every candidate reads the same lines again.
        auto differs = [](TField* f, double v) { return f->IsNull() || f->AsFloat() != v; };
        // An unset field counts as different even from a rating of 0, so the line ends up holding
        // a real value.
        if (differs(lineHP[m], hp) || differs(lineHeat[m], heatCap) || differs(lineCool[m], coolCap)) {
          lines->Edit();
          lineHP[m]->SetAsFloat(hp);
          lineHeat[m]->SetAsFloat(heatCap);
          lineCool[m]->SetAsFloat(coolCap);
          lines->Post();
        }
        // These outdoor units count an indoor unit of 0.6 HP or less as 0.5 HP. A line at another
        // power mode holds no nominal horse power of its own: the unit's is the one that counts.
        const double nominalHP = lineNomHP->IsNull() ? ratings.hp[1] : lineNomHP->AsFloat();
        // This comes after the write above, so the line keeps its rated horse power while the
        // sums, the smallest and the largest use 0.5.
        if (smallHPRule && tol::AtMost(nominalHP, 0.6)) hp = 0.5;
      } else {
        // Combination categories take the nominal values already stored in the line and write
        // nothing back. A unit without ratings skips both branches and adds 0 to every sum.
        hp = lineNomHP->AsFloat();
        heatCap = lineNomHeat->AsFloat();
        coolCap = lineNomCool->AsFloat();
      }
    }
    double counted = 0;
    if (tol::Exceeds(hp, 0)) {
      counted = hp;
      if (tol::Below(hp, s.MinIUHP)) s.MinIUHP = hp;
      if (tol::Exceeds(hp, s.MaxIUHP)) s.MaxIUHP = hp;
      const QString type = lineType->AsString();
      if (type == QLatin1String("QJX") || type == QLatin1String("QJX1")) s.MinQjxHP = qMin(hp, s.MinQjxHP);
      if (type == QLatin1String("QJXM") || type == QLatin1String("KLD") || type == QLatin1String("KLDI"))
        s.MaxQjxmKldHP = qMax(hp, s.MaxQjxmKldHP);
      // A unit at or below the small capacity is counted as that capacity. With a small capacity
      // of 0.8, a 0.5 HP unit adds 0.5 to HPSum, 0.8 to HPSumSmall and 1 to SmallCount. A value of
      // -1 or less switches the rule off.
      if (smallCapacity > -1 && tol::Reaches(smallCapacity, hp)) {
        counted = smallCapacity;
        ++s.SmallCount;
      }
    }
    s.HPSum += hp;
    s.HPSumSmall += counted;
    s.HeatCapSum += heatCap;
    s.CoolCapSum += coolCap;
  }
  return s;
}

// Works in two passes: the first writes factors, capacities, rates and error flags into every row,
// the second thins the table out. The surviving first row becomes the side's choice if it passes
// the hard checks; if no row passes them, an exception carries the reasons. A closed or empty
// table counts as success.
bool TSelection_Calculation_Sub::EvaluateCandidates(bool withSums, bool choicePhase, TDataSet* lines, TMemTable* table,
                                                    TSide side, int heatingSearchMode, int coolingSearchMode) {
  if (!table->Active() || table->IsEmpty()) return true;
  const int bit = bitOf(FirstLineCategory);
  // Only Tessaly skips the line sums when withSums is false; the other categories sum the lines
  // regardless. In this phase the sums keep their start values, so limits based on horse power
  // cannot be judged yet.
  const bool loadPhase = !withSums && bit == BitOf(TTechnology::Tessaly);
  const bool vrfOwnMax = IsMakerVrfBit(bit);
  bool anyFullyValid = false, anyPassesHardChecks = false;
  TCandidateFields f(*this, table);
  auto setFlag = [&](const char* name, bool value) { f(name)->SetAsBoolean(value); };

  const int rowCount = table->RecordCount();
  int recNo = 0;
  for (table->First(); !table->Eof(); table->Next()) {
    ++recNo;
    // The row stays in edit state until the Post at the end of the loop, because flags, factors
    // and results are written to it one after another.
    table->Edit();
    // Not repeated in the choice phase: by then the table has been thinned out, and its last row
    // need not be the biggest unit of the search.
    if (!choicePhase && recNo == rowCount) setFlag("IS_BIGGEST_OU", true);
    const QString code = f("GR_OU_CODE")->AsString();
    const double smallCapacity = f("OU_SMALL_IU_CAPACITY")->AsFloat();
    const double allSmallHP = f("OU_HP_WITH_ALL_SMALL_IU")->AsFloat();
    const int threshold = f("OU_NB_SMALL_IU_THRESHHOLD")->AsInteger();
    const int maxIU = f("OU_MAXIMUM_NUMBER_OF_IU")->AsInteger();
    const int recIU = f("OU_RECOMMENDED_NUMBER_OF_IU")->AsInteger();
    const double nomHP = f("OU_NOMINAL_HORSE_POWER")->AsFloat();
    const double minHP = f("OU_MINIMUM_HORSE_POWER")->AsFloat();
    const double maxHP = f("OU_MAXIMUM_HORSE_POWER")->AsFloat();
    const double nomHeat = f("OU_NOMINAL_HEATING_CAPACITY")->AsFloat();
    const double nomCool = f("OU_NOMINAL_COOLING_CAPACITY")->AsFloat();
    const double maxHeat = f("OU_MAXIMUM_HEATING_CAPACITY")->AsFloat();
    const double maxCool = f("OU_MAXIMUM_COOLING_CAPACITY")->AsFloat();

    static const char* const factorFields[] = {"HEATING_TEMPERATURE_CF", "COOLING_TEMPERATURE_CF", "DEFROSTING_CF",
                                               "HEAT_PIPE_CF", "COOL_PIPE_CF", "CANT_USE_LENGTH_AND_HEIGHT_CF"};
    if (UseTemperatureCF || UseDefrostingCF || UseLengthCF) {
      // Values are stored and restored by position in factorFields, under the unit's code alone. A
      // new factor has to join that array, or a row served from the cache would lack it.
      auto cached = FactorCache.constFind(code);
      if (cached != FactorCache.cend()) {
        for (int i = 0; i < int(std::size(factorFields)); ++i) f(factorFields[i])->SetValue(cached.value()[i]);
      } else {
        if (UseTemperatureCF) ComputeTemperatureCF(table);
        if (UseDefrostingCF) ComputeDefrostingCF(table);
        if (UseLengthCF) ComputePipingCF(table);
        QVariantList values;
        for (const char* name : factorFields) values << f(name)->Value();
        FactorCache.insert(code, values);
      }
    }
    auto factor = [&](const char* name) {
      // An unset factor reads 0 and would wipe out the capacity, so it counts as 1: a temperature
      // factor of 0.9, no piping factor and a defrosting factor of 0.95 give 0.855.
      const double v = f(name)->AsFloat();
      return v == 0 ? 1.0 : v;
    };
    const double heatFactor = factor("HEATING_TEMPERATURE_CF") * factor("HEAT_PIPE_CF") * factor("DEFROSTING_CF");
    const double coolFactor = factor("COOLING_TEMPERATURE_CF") * factor("COOL_PIPE_CF");

    // Slope of the first curve segment: 28 of nominal capacity at 10 HP gives 2.8 per HP. A
    // nominal horse power of 0 would divide by zero, so 1 is used.
    const double heatPerHP = nomHP == 0 ? 1 : nomHeat / nomHP;
    const double coolPerHP = nomHP == 0 ? 1 : nomCool / nomHP;
    const TPowerCurve heatCurve = ReadPowerCurve(code, 1, nomHP, nomHeat, maxHP, maxHeat);
    const TPowerCurve coolCurve = ReadPowerCurve(code, 2, nomHP, nomCool, maxHP, maxCool);

    TPowerSums s;
    if (!loadPhase) s = SumIndoorUnitPower(lines, code, smallCapacity);
    // For these categories the outdoor unit's own nominal capacities replace the sums over the
    // lines; the horse-power sums remain those of the lines.
    if (IsCombinationCategory(FirstLineCategory)) {
      s.HeatCapSum = nomHeat;
      s.CoolCapSum = nomCool;
    }

    // The capacity the indoor units' horse power gives on the outdoor unit's power curve.
    auto basisOn = [&](TSide sd) {
      // With 10 HP nominal and 2.8 cooling per HP, indoor units of 8 HP together give 22.4 here; a
      // larger sum moves on to the second or third line of the curve.
      if (tol::AtMost(s.HPSum, nomHP)) return CapacityOnFirstSegment(sd, s.HPSum, coolPerHP, heatPerHP);
      if (tol::AtMost(s.HPSum, coolCurve.Break))
        return CapacityOnLine(sd, s.HPSum, coolCurve.B1, coolCurve.Rate2, heatCurve.B1, heatCurve.Rate2);
      return CapacityOnLine(sd, s.HPSum, coolCurve.B3, coolCurve.Slope3, heatCurve.B3, heatCurve.Slope3);
    };
    const bool onCurve = bit == BitOf(TTechnology::Tessaly);
    const double coolBasis = onCurve ? basisOn(sdCooling) : s.CoolCapSum;
    const double heatBasis = onCurve ? basisOn(sdHeating) : s.HeatCapSum;
    // The basis depends on the category: the catalogue maximum for the maker's VRF categories, the
    // power curve for Tessaly, otherwise the summed capacity. The correction factors apply to each
    // of them.
    const double corrCool = vrfOwnMax ? maxCool * coolFactor : coolBasis * coolFactor;
    const double corrHeat = vrfOwnMax ? maxHeat * heatFactor : heatBasis * heatFactor;
    f("GR_OU_CORR_COOLING_CAPACITY")->SetAsFloat(corrCool);
    f("GR_OU_CORR_HEATING_CAPACITY")->SetAsFloat(corrHeat);

    // Number of indoor units; some models count a type against the recommended number.
    bool tooMany;
    // A grouping made up of QJX1 units alone is held to the threshold instead of the maximum. With
    // a threshold of 4 and a maximum of 6, five QJX1 units are too many, while four and one of
    // another type are judged by the later branches.
    if (vrfOwnMax && Qjx1Count > 0 && IndoorUnitCount == Qjx1Count)
      tooMany = IndoorUnitCount > threshold;
    else if (code.contains(QLatin1String("KPWA")) || code.contains(QLatin1String("KVLY")))
      tooMany = Kns2Count > recIU || IndoorUnitCount > maxIU;
    else if (code.contains(QLatin1String("KVLM")))
      tooMany = Kns2KvlhCount > recIU || IndoorUnitCount > maxIU;
    else
      tooMany = IndoorUnitCount > maxIU;
    setFlag("ERR_OU_TOO_MANY_IU", tooMany);
    setFlag("ERR_OU_MIN_IU_CAPACITY", tol::Below(s.MinIUHP, f("OU_MIN_IU_CAPACITY")->AsFloat()));

    bool balance = false;
    // Applies once the largest indoor unit reaches 8 HP. A single unit always passes; two or three
    // need a 10 HP outdoor unit and a listed sum. So 10 + 1.5 + 1.5 = 13 passes, but 10 + 2 + 1 =
    // 13 fails because its smallest unit is under 1.5. A largest unit between 8 and 10 HP passes
    // only alone.
    if (bit == BitOf(TTechnology::WmbVrf) && tol::Reaches(s.MaxIUHP, 8)) {
      const int n = IndoorUnitCount;
      const bool big = tol::Reaches(s.MaxIUHP, 10), small = tol::AtMost(s.MaxIUHP, 8);
      const bool ok =
          n == 1 ||
          (nomHP == 10 && big && n == 2 && (tol::Equal(s.HPSum, 12) || tol::Equal(s.HPSum, 13))) ||
          (nomHP == 10 && big && n == 3 &&
           ((tol::Equal(s.HPSum, 12) && tol::Reaches(s.MinIUHP, 1)) ||
            (tol::Equal(s.HPSum, 13) && tol::Reaches(s.MinIUHP, 1.5)))) ||
          (nomHP == 10 && small && n == 2 && (tol::Equal(s.HPSum, 10) || tol::Equal(s.HPSum, 11))) ||
          (nomHP == 10 && small && n == 3 &&
           ((tol::Equal(s.HPSum, 10) && tol::Reaches(s.MinIUHP, 1)) ||
            (tol::Equal(s.HPSum, 11) && tol::Reaches(s.MinIUHP, 1.5)) ||
            (tol::Equal(s.HPSum, 12) && tol::Reaches(s.MinIUHP, 2))));
      balance = !ok;
    }
    setFlag("ERR_IU_POWER_BALANCE", balance);
    setFlag("ERR_OU_MIN_IU_CAPACITY_QJX", bit == BitOf(TTechnology::KeldaVrf) && nomHP == 2.5 &&
                                              QjxCount + Qjx1Count > 0 && tol::Below(s.MinQjxHP, 1.5));
    // MaxQjxmKldHP stays 0 when the single unit is of another type, so the flag then stays false.
    setFlag("ERR_OU_MAX_IU_CAPACITY_QJXM_KLD_KLDI",
            bit == BitOf(TTechnology::KeldaVrf) && IndoorUnitCount == 1 && tol::Exceeds(s.MaxQjxmKldHP, 1.5));

    if (ChBoxGroupCount > 0) {
      TField* boxes = f("OU_MAXIMUM_NUMBER_OF_CHBOX");
      // An empty maximum in the catalogue means no limit on the number of boxes.
      setFlag("ERR_TOO_MANY_CHBOX", !boxes->IsNull() && boxes->AsInteger() < ChBoxGroupCount);
      setFlag("ERR_CHBOX_DISTRIBUTION", !Distribution->CheckDistribution(code, ChBoxDescriptor));
    } else {
      // Cleared explicitly, because the same row can be evaluated again in a later pass.
      setFlag("ERR_TOO_MANY_CHBOX", false);
      setFlag("ERR_CHBOX_DISTRIBUTION", false);
    }

    // Small-unit rule: the usable maximum falls linearly from MaxHP at Threshold small
    // units to OU_HP_WITH_ALL_SMALL_IU at MaxIU small units.
    double maxHPCorr = maxHP;
    if (!loadPhase) {
      if (tol::Exceeds(allSmallHP, 0) && s.SmallCount > threshold) {
        // With a maximum of 16 HP, 10 HP for all small units, a threshold of 4 and at most 10
        // units, the slope is 6 / -6 = -1 and the intercept 20, so 7 small units leave 13 HP.
        // Equal limits would divide by zero; the maximum then stays unchanged.
        const double d = double(threshold - maxIU);
        if (d != 0) {
          const double slope = (maxHP - allSmallHP) / d;
          const double intercept = maxHP - threshold * slope;
          maxHPCorr = s.SmallCount * slope + intercept;
        }
        setFlag("ERR_OU_TOO_MANY_SMALL_IU", false);
      } else {
        // Without a horse power for all small units there is no line to lower the maximum along,
        // so a count between the two limits flags the row instead.
        setFlag("ERR_OU_TOO_MANY_SMALL_IU", s.SmallCount > threshold && s.SmallCount < maxIU);
      }
    }
    // This overrides whatever the small-unit rule gave: beyond the threshold, or with QJX1 units
    // alone, the nominal horse power becomes the maximum.
    if (vrfOwnMax && IndoorUnitCount > 0 && threshold < maxIU &&
        (IndoorUnitCount > threshold || IndoorUnitCount == Qjx1Count))
      maxHPCorr = nomHP;
    f("CORRECTED_OU_MAX_HP")->SetAsFloat(maxHPCorr);

    double indoorCorrHeatSum = 0, indoorCorrCoolSum = 0;
    // Needs the corrected outdoor capacities from above; the two sums it gives back feed the
    // capacity connection rates below.
    ComputeLineCapacities(table, side, lines, s.CoolCapSum, s.HeatCapSum, corrCool, corrHeat, code, indoorCorrHeatSum,
                          indoorCorrCoolSum);

    // Negative when the indoor units ask for too much: 13 HP usable against 14 counted gives -1. A
    // usable maximum of 0 shows 0.
    f("AVAILABLE_HP")->SetAsFloat(tol::Exceeds(maxHPCorr, 0) ? maxHPCorr - s.HPSumSmall : 0);
    auto rate = [](double a, double b) { return b == 0 ? 0.0 : a / b * 100; };
    f("CONNECTION_RATE_HP")->SetAsFloat(rate(s.HPSumSmall, nomHP));
    f("MIN_CONNECTION_RATE_HP")->SetAsFloat(rate(minHP, nomHP));
    f("MAX_CONNECTION_RATE_HP")->SetAsFloat(rate(maxHPCorr, nomHP));
    f("CONNECTION_RATE_HEATING_CAPACITY")->SetAsFloat(rate(indoorCorrHeatSum, corrHeat));
    f("CONNECTION_RATE_COOLING_CAPACITY")->SetAsFloat(rate(indoorCorrCoolSum, corrCool));

    // Without line sums there is nothing to compare, so the flag already in the row is carried
    // over.
    bool overMax = loadPhase ? f("ERR_OU_CORRECTED_MAX_HP")->AsBoolean() : tol::Below(maxHPCorr, s.HPSumSmall);
    const int searchMode = side == sdHeating ? heatingSearchMode : coolingSearchMode;
    if (!overMax && searchMode != 0) {
      const QString previous = side == sdHeating ? HeatingChoice : CoolingChoice;
      TMemTable* outdoor = DataModule_Reference ? DataModule_Reference->kbmMemTable_Outdoor_Unit : nullptr;
      if (!previous.isEmpty() && outdoor && outdoor->Locate(S("OU_CODE"), previous)) {
        const double prevMaxHP = outdoor->FieldByName(S("OU_MAXIMUM_HORSE_POWER"))->AsFloat();
        // Mode 1 accepts a unit as large as the previous choice, while the other non-zero modes
        // ask for a larger one. After a 16 HP choice, mode 1 still takes 16 and mode 2 does not.
        // The outcome lands in the corrected-maximum flag, so a refused unit is no longer fully
        // valid but can remain as the fallback.
        overMax = searchMode == 1 ? tol::Below(maxHP, prevMaxHP) : tol::Reaches(prevMaxHP, maxHP);
      }
    }
    setFlag("ERR_OU_CORRECTED_MAX_HP", overMax);

    if (loadPhase) {
      // These flags belong to the worker, not to the row: they are only switched on here and later
      // tell RemoveDuplicateCandidates which table keeps a shared unit.
      if (tol::Exceeds(HeatLoadSum, 0)) CheckHeating = true;
      if (tol::Exceeds(TotalCoolingLoadSum, 0)) CheckTotalCooling = true;
      if (tol::Exceeds(SensibleCoolingLoadSum, 0)) CheckSensibleCooling = UseSensibleCF;
      setFlag("ERR_OU_MAX_HEATING_CAPACITY", false);
      setFlag("ERR_OU_MAX_COOLING_CAPACITY", false);
    } else {
      CheckHeating = true;
    }
    table->Post();
    if (!hasHardError(f)) anyPassesHardChecks = true;
    if (isFullyValid(f, side)) anyFullyValid = true;
  }

  // Thinning out: the valid rows of the smallest suitable size, else the largest that
  // passes the hard checks, else the last row (for the message).
  table->First();
  while (!table->Eof()) {
    // Both totals must be known for the whole table before the first deletion, which is why this
    // is a separate pass. Delete moves on to the following row by itself, so Next is called only
    // for a row that stays.
    const bool drop = anyFullyValid ? !isFullyValid(f, side) : anyPassesHardChecks ? hasHardError(f) : false;
    if (drop)
      table->Delete();
    else
      table->Next();
  }
  if (!anyFullyValid && !anyPassesHardChecks) {
    while (table->RecordCount() > 1) {
      table->First();
      table->Delete();
    }
  }
  if (anyFullyValid) {
    table->First();
    // The first remaining row is the smallest, and further units of the same nominal size stay
    // beside it: rows of 10, 10 and 12 HP leave the two of 10.
    const double size = f("OU_NOMINAL_HORSE_POWER")->AsFloat();
    table->Next();
    while (!table->Eof()) {
      if (!tol::Equal(f("OU_NOMINAL_HORSE_POWER")->AsFloat(), size))
        table->Delete();
      else
        table->Next();
    }
  } else {
    // Deleting from the front leaves the last row, the one with the largest maximum horse power.
    while (table->RecordCount() > 1) {
      table->First();
      table->Delete();
    }
  }
  table->First();
  // A later search compares sizes with this choice. When no row passes the hard checks, the
  // earlier choice is left as it was.
  if (anyPassesHardChecks) (side == sdHeating ? HeatingChoice : CoolingChoice) = f("GR_OU_CODE")->AsString();

  // IS_BIGGEST_OU still holds the mark of the earlier search pass, because the choice phase does
  // not write it. The call does not return.
  if (choicePhase && !IndoorUnitsGiven && !anyFullyValid && !f("IS_BIGGEST_OU")->AsBoolean())
    RaiseSumExceedsMaxOU(side, lines);

  if (!anyPassesHardChecks) {
    const QString crlf = QLatin1String(kCrLf);
    QString message;
    if (loadPhase) {
      message = SelectionText(S("_MsgErr_OU_Find")) + crlf + SelectionText(S("_MsgErr_IU_Number_Too_High")) + crlf +
                SelectionText(S("_MsgErr_Make_More_Groups"));
    } else {
      message = SelectionText(HasGivenOutdoorUnit ? S("_MsgErr_Cant_Change_OU") : S("_MsgErr_OU_Find")) + crlf;
      // Exactly one row is left here, and each flag set on it adds its sentence. The small-unit
      // flag is no hard error, but it is reported along with the one that failed the row.
      const std::pair<const char*, const char*> texts[] = {
          {"ERR_OU_TOO_MANY_IU", "_MsgErr_IU_Number_Too_High"},
          {"ERR_OU_MIN_IU_CAPACITY", "_MsgErr_IU_Too_Small"},
          {"ERR_OU_MIN_IU_CAPACITY_QJX", "_MsgErr_IU_Too_Small_QJX"},
          {"ERR_OU_MAX_IU_CAPACITY_QJXM_KLD_KLDI", "_MsgErr_IU_Too_High_QJXM_KLD_KLDI"},
          {"ERR_IU_POWER_BALANCE", "_MsgErr_IU_Power_Balance"},
          {"ERR_TOO_MANY_CHBOX", "_MsgErr_Too_Many_CHBOX"},
          {"ERR_CHBOX_DISTRIBUTION", "_MsgErr_Bad_IU_CHGroup_Distrib_OU_Calc"},
          {"ERR_OU_TOO_MANY_SMALL_IU", "_MsgErr_Too_Many_Min_Cap_IU"}};
      for (const auto& [flag, key] : texts)
        if (f(flag)->AsBoolean()) message += SelectionText(S(key)) + crlf;
      if (!HasGivenOutdoorUnit) message += SelectionText(S("_MsgErr_Make_More_Groups"));
    }
    // Set before throwing, so the worker also carries the result when this method is called
    // outside LoadCandidates.
    NoOutdoorUnitFound = true;
    throw ENoOutdoorUnitFound(message);
  }
  return anyPassesHardChecks;
}
