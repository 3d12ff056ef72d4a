// Correction factors of the candidate outdoor units: the switches of the calculation,
// the temperature, defrosting, piping and sensible factors, the fan-speed table and the
// power curve.

#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Tolerance.h"
#include "app/uDataModule_Reference.h"
#include "app/uOutdoorUnitLimit.h"
#include "app/uTechnology.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/NumberText.h"
#include "platform/data/TMemTable.h"
#include "selection/uCorrection_Factors.h"
#include "selection/uSelection_Calculation_Sub.h"
#include "selection/uSelection_Exceptions.h"

namespace {

using TRow = TFactorRow;

QString text(const char* key) { return SelectionText(QLatin1String(key)); }
QString crlf() { return QLatin1String(kCrLf); }

// Takes a pointer to member so that one helper serves all the reference tables, opening the table
// on first use. Returns null without the reference module, so callers test the result before
// locating a row.
TMemTable* referenceTable(TMemTable* TDataModule_Reference::*member) {
  if (!DataModule_Reference) return nullptr;
  TMemTable* table = DataModule_Reference->*member;
  if (table && !table->Active()) table->Open();
  return table;
}

double numberOf(const QString& text) { return StrToFloatDotComma(text, true); }

// "Temperature factor not found" with the asked indoor temperature only.
QString indoorTemperatureFactorMessage(const QString& outdoorUnit, double indoorTemp) {
  return text("_MsgErr_Temperature_Factor_not_found") + u' ' + outdoorUnit + crlf() + text("_MsgErr_Asked_In_Temp") +
         u' ' + FloatToStr(indoorTemp) + crlf() + text("_Text_UncheckCF");
}

}  // namespace

namespace {

// Table values around x among the values given: the smallest above and the largest below
// (or equal, when inclusive); either may be missing.
struct TBracket {
  // The flags tell a missing side from a real table value of 0, which is an ordinary temperature.
  bool hasLow = false, hasHigh = false;
  double low = 0, high = 0;
  // Exact comparison is right here because low and high are copies of table values, not computed
  // numbers.
  bool Contains(double v) const { return (hasLow && v == low) || (hasHigh && v == high); }
};

// One pass over unsorted values. For 16, 18, 20, 22 and x = 19 the bracket is 18 and 20. For x =
// 20 it is 18 and 22 when exclusive, but 20 on both sides when inclusive. Beyond the ends of the
// table one side stays missing, and an empty list leaves both missing.
template <typename Values>
TBracket BracketOf(const Values& values, double x, bool inclusive) {
  TBracket b;
  for (const double v : values) {
    if (inclusive ? v >= x : v > x) {
      if (!b.hasHigh || v < b.high) b.high = v;
      b.hasHigh = true;
    }
    if (inclusive ? v <= x : v < x) {
      if (!b.hasLow || v > b.low) b.low = v;
      b.hasLow = true;
    }
  }
  return b;
}

}  // namespace

// Works in three steps: collect the rows of the mode, filter them by both columns, then sort and
// remove duplicates. Without the reference module the result is empty, which callers treat as a
// factor not found.
std::vector<TFactorRow> TemperatureRows(const QString& outdoorUnit, int mode, TTemperatureMatch indoor, double indoorTemp,
                                        TTemperatureMatch outdoor, double outdoorTemp) {
  std::vector<TFactorRow> all;
  if (DataModule_Reference)
    for (const auto& r : DataModule_Reference->FactorRowsOf(outdoorUnit).Temperature)
      if (r.mode == mode) all.push_back({r.indoor, r.outdoor, r.cf});
  // Builds the test for one column. The bracket is computed once from all the rows of the mode,
  // before the other column restricts anything, so the two bracket values need not both have a row
  // at the temperature asked in the other column. The returned lambda captures by value because
  // the locals here are gone when it runs.
  auto matcher = [&all](TTemperatureMatch match, double x, double TFactorRow::*column) {
    std::vector<double> values;
    values.reserve(all.size());
    for (const TFactorRow& r : all) values.push_back(r.*column);
    const TBracket b = BracketOf(values, x, match == TTemperatureMatch::BracketInclusive);
    return [match, x, b, column](const TFactorRow& r) {
      switch (match) {
        case TTemperatureMatch::Any: return true;
        case TTemperatureMatch::Equal: return r.*column == x;
        default: return b.Contains(r.*column);
      }
    };
  };
  const auto indoorOk = matcher(indoor, indoorTemp, &TFactorRow::in);
  const auto outdoorOk = matcher(outdoor, outdoorTemp, &TFactorRow::out);
  std::vector<TFactorRow> rows;
  for (const TFactorRow& r : all)
    if (indoorOk(r) && outdoorOk(r)) rows.push_back(r);
  auto key = [](const TFactorRow& r) { return std::tie(r.in, r.out, r.cf); };
  std::sort(rows.begin(), rows.end(), [&](const TFactorRow& a, const TFactorRow& b) { return key(a) < key(b); });
  // std::unique removes only adjacent duplicates, so it depends on the sort above. Rows with the
  // same temperatures but different factors both stay, the smaller factor first.
  rows.erase(std::unique(rows.begin(), rows.end(), [&](const TFactorRow& a, const TFactorRow& b) { return key(a) == key(b); }),
             rows.end());
  return rows;
}

// Straight line through two points; x1 and x2 must differ, as their difference is the divisor. For
// x = 4 between (2, 0.90) and (7, 1.00) it gives 0.90 + 0.10 * 2 / 5 = 0.94.
double Interpolate(double x, double x1, double y1, double x2, double y2) { return y1 + (y2 - y1) * (x - x1) / (x2 - x1); }

QString TemperatureFactorMessage(const QString& outdoorUnit, double outdoorTemp, double indoorTemp) {
  return text("_MsgErr_Temperature_Factor_not_found") + u' ' + outdoorUnit + crlf() + text("_MsgErr_Asked_Out_Temp") +
         u' ' + FloatToStr(outdoorTemp) + u' ' + text("_MsgErr_Asked_In_Temp") + u' ' + FloatToStr(indoorTemp) +
         crlf() + text("_Text_UncheckCF");
}

bool InterpolateBracketRows(const std::vector<TRow>& rows, double indoorTemp, double outdoorTemp, double& cf) {
  // A single row is what remains when the asked point lies outside the table on the bracketed
  // sides; its factor is used unchanged, without extrapolation.
  if (rows.size() == 1) {
    cf = rows[0].cf;
  } else if (rows.size() == 2) {
    if (rows[0].in != rows[1].in)
      cf = Interpolate(indoorTemp, rows[0].in, rows[0].cf, rows[1].in, rows[1].cf);
    else
      cf = Interpolate(outdoorTemp, rows[0].out, rows[0].cf, rows[1].out, rows[1].cf);
  } else if (rows.size() == 4) {
    // The ordering puts the corners at 0 = (in1, out1), 1 = (in1, out2), 2 = (in2, out1), 3 =
    // (in2, out2), so 0 and 2 share an outdoor value, as do 1 and 3. With factors 1.0, 1.2, 0.8,
    // 1.0 and a point midway on both axes, the steps give 0.9, then 1.1, then 1.0.
    const double atOut1 = Interpolate(indoorTemp, rows[0].in, rows[0].cf, rows[2].in, rows[2].cf);
    const double atOut2 = Interpolate(indoorTemp, rows[1].in, rows[1].cf, rows[3].in, rows[3].cf);
    cf = Interpolate(outdoorTemp, rows[0].out, atOut1, rows[1].out, atOut2);
  } else {
    return false;
  }
  return true;
}

// Loads the switches the factor methods read from members, so it has to run before them: FanSpeed
// selects the sensible and fan-speed factors, and FirstLineCategory the length limit in
// ComputePipingCF.
void TSelection_Calculation_Sub::ReadCalculationParameters() {
  FanSpeed = Parameters->FieldByName(QStringLiteral("FAN_SPEED"))->AsInteger();
  UseSensibleCF = Parameters->FieldByName(QStringLiteral("USE_SENSIBLE_CF"))->AsBoolean();
  UseTemperatureCF = Parameters->FieldByName(QStringLiteral("USE_TEMPERATURE_CF"))->AsBoolean();
  DecideDefrosting();
  UseLengthCF = Parameters->FieldByName(QStringLiteral("USE_LENGTH_CF"))->AsBoolean();

  if (!Lines->Active()) Lines->Open();
  // The category is taken from the first line only, and the cursor has to be moved there before
  // the field is read.
  Lines->First();
  FirstLineCategory = Lines->FieldByName(QStringLiteral("IS_TECHNOLOGY_CATEGORY"))->AsString();

  ChBoxDescriptor = ChBoxDescriptorSource ? ChBoxDescriptorSource() : QString();
  // Reset first, so that a descriptor that cannot be parsed leaves 0 and not the count of an
  // earlier calculation.
  ChBoxGroupCount = 0;
  if (Distribution->ParseDescriptor(ChBoxDescriptor)) ChBoxGroupCount = Distribution->GroupCount;

  CountIndoorUnitTypes(Lines);

  LinesMayHoldHeatExchangerTypes = false;
  {
    TField* type = Lines->FieldByName(QStringLiteral("IS_IU_TYPE"));
    const TBookmarkKeeper position(Lines);
    // The scan stops at the first heat exchanger type, since one is enough to set the flag. It
    // moves the cursor, hence the bookmark keeper around it.
    for (Lines->First(); !Lines->Eof() && !LinesMayHoldHeatExchangerTypes; Lines->Next())
      LinesMayHoldHeatExchangerTypes = IsHeatExchangerTypeCached(type->AsString());
  }
}

// The user's switch counts only when indoor units are given or the heating load is used; otherwise
// defrosting stays off even if it is ticked.
void TSelection_Calculation_Sub::DecideDefrosting() {
  UseDefrostingCF =
      Parameters->FieldByName(QStringLiteral("USE_DEFROSTING_CF"))->AsBoolean() && (IndoorUnitsGiven || UseHeatingLoad);
}

// Both factors are looked up before the row is edited, so a lookup that throws leaves the
// candidate as it was. Mode 1 is heating and mode 2 cooling, each with its own pair of
// temperatures.
void TSelection_Calculation_Sub::ComputeTemperatureCF(TDataSet* candidate) {
  const double indoorHeating = Parameters->FieldByName(QStringLiteral("INDOOR_HEATING_TEMP"))->AsFloat();
  const double outdoorHeating = Parameters->FieldByName(QStringLiteral("OUTDOOR_HEATING_TEMP"))->AsFloat();
  const double indoorCooling = Parameters->FieldByName(QStringLiteral("INDOOR_COOLING_TEMP"))->AsFloat();
  const double outdoorCooling = Parameters->FieldByName(QStringLiteral("OUTDOOR_COOLING_TEMP"))->AsFloat();
  const QString code = candidate->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();

  double heating = GetTemperatureCF(code, indoorHeating, outdoorHeating, 1);
  double cooling = GetTemperatureCF(code, indoorCooling, outdoorCooling, 2);

  const QString category = candidate->FieldByName(QStringLiteral("TC_CODE"))->AsString();
  const int bit = DataModule_Reference ? DataModule_Reference->GetTechnologyBit(category) : 0;
  // The fan-speed table applies only to these technologies, with the sensible switch on and a
  // speed above 1. It multiplies the temperature factor instead of having a field of its own.
  if (IsMakerVrfBit(bit) && UseSensibleCF && FanSpeed > 1) {
    const double hp = candidate->FieldByName(QStringLiteral("OU_NOMINAL_HORSE_POWER"))->AsFloat();
    heating *= GetFanSpeedFactor(false, hp);
    cooling *= GetFanSpeedFactor(true, hp);
  }
  // Edits and posts only if the caller has not already put the row in edit mode; a caller that has
  // keeps control of its own post.
  const bool own = !IsEditMode(candidate->State());
  if (own) candidate->Edit();
  candidate->FieldByName(QStringLiteral("HEATING_TEMPERATURE_CF"))->SetAsFloat(heating);
  candidate->FieldByName(QStringLiteral("COOLING_TEMPERATURE_CF"))->SetAsFloat(cooling);
  if (own) candidate->Post();
}

// Tries the room-unit extension first and falls back on the reference table only when that returns
// false. The table is then treated by whether each asked temperature occurs in it, giving four
// cases: neither, only outdoor, only indoor, or both.
double TSelection_Calculation_Sub::GetTemperatureCF(const QString& outdoorUnit, double indoorTemp, double outdoorTemp,
                                                    int mode) {
  double cf = 0;
  if (GetRoomUnitTemperatureCF(cf, outdoorUnit, indoorTemp, outdoorTemp, mode)) return cf;

  using M = TTemperatureMatch;
  auto rows = [&](M indoor, M outdoor) {
    return TemperatureRows(outdoorUnit, mode, indoor, indoorTemp, outdoor, outdoorTemp);
  };
  // Each test ignores the other column: it asks whether the temperature occurs anywhere for this
  // unit and mode, not whether the crossing of the two has a row.
  const bool indoorIsTableValue = !rows(M::Equal, M::Any).empty();
  const bool outdoorIsTableValue = !rows(M::Any, M::Equal).empty();

  if (!indoorIsTableValue && !outdoorIsTableValue) {
    // No row, or three corners of a grid that misses its fourth: no factor to use.
    if (!InterpolateBracketRows(rows(M::Bracket, M::Bracket), indoorTemp, outdoorTemp, cf))
      throw EFatalError(TemperatureFactorMessage(outdoorUnit, outdoorTemp, indoorTemp));
    return cf;
  }
  if (!indoorIsTableValue) {
    const std::vector<TRow> r = rows(M::Bracket, M::Equal);
    if (r.empty()) throw EFatalError(indoorTemperatureFactorMessage(outdoorUnit, indoorTemp));
    const TRow& a = r[0];
    // With one row both ends are the same, and the equality test below returns its factor instead
    // of dividing by zero. That happens when the asked temperature is beyond the table, or when
    // only one of the bracket values has a row at this outdoor temperature.
    const TRow& b = r.size() > 1 ? r[1] : r[0];
    return tol::Equal(a.in, b.in) ? a.cf : Interpolate(indoorTemp, a.in, a.cf, b.in, b.cf);
  }
  if (!outdoorIsTableValue) {
    const std::vector<TRow> r = rows(M::Equal, M::Bracket);
    if (r.empty()) throw EFatalError(TemperatureFactorMessage(outdoorUnit, outdoorTemp, indoorTemp));
    const TRow& a = r[0];
    const TRow& b = r.size() > 1 ? r[1] : r[0];
    // The indoor value is fixed here, so the rows are ordered by outdoor temperature and a is the
    // lower end. For factors 0.8 at 0 and 1.0 at 10, asking 5 gives 0.9.
    return tol::Equal(a.out, b.out) ? a.cf : Interpolate(outdoorTemp, a.out, a.cf, b.out, b.cf);
  }
  // Both are table values; a grid without that crossing gives 0, which counts as 1.
  const std::vector<TRow> r = rows(M::Equal, M::Equal);
  return r.empty() ? 0.0 : r[0].cf;
}

double TSelection_Calculation_Sub::GetFanSpeedFactor(bool cooling, double horsePower) const {
  // Columns: below 8 HP, exactly 8 HP, above 8 HP.
  static const double speed2Cooling[] = {0.98, 0.94, 0.94};
  static const double speed2Heating[] = {0.98, 0.86, 0.86};
  static const double speed3Cooling[] = {0.95, 0.86, 0.87};
  static const double speed3Heating[] = {0.97, 0.77, 0.76};
  // Exactly 8 HP has its own column, so the comparison order matters. At speed 3 in heating, 6 HP
  // gives 0.97, 8 HP gives 0.77 and 10 HP gives 0.76; speeds other than 2 and 3 give 1.
  const int column = horsePower < 8 ? 0 : (horsePower == 8 ? 1 : 2);
  switch (FanSpeed) {
    case 2: return cooling ? speed2Cooling[column] : speed2Heating[column];
    case 3: return cooling ? speed3Cooling[column] : speed3Heating[column];
    default: return 1;
  }
}

void TSelection_Calculation_Sub::ComputeDefrostingCF(TDataSet* candidate) {
  const QString code = candidate->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
  // Looked up before the edit, so a missing factor throws with the row untouched. Only the outdoor
  // heating temperature matters here.
  const double cf = GetDefrostingCF(code, Parameters->FieldByName(QStringLiteral("OUTDOOR_HEATING_TEMP"))->AsFloat());
  const bool own = !IsEditMode(candidate->State());
  if (own) candidate->Edit();
  candidate->FieldByName(QStringLiteral("DEFROSTING_CF"))->SetAsFloat(cf);
  if (own) candidate->Post();
}

double TSelection_Calculation_Sub::GetDefrostingCF(const QString& outdoorUnit, double outdoorTemp) {
  // The empty list stands in when there is no reference data, so the search ends in the same "not
  // found" error as for a unit without rows.
  const std::vector<std::pair<double, double>> none;
  const auto& all = DataModule_Reference ? DataModule_Reference->FactorRowsOf(outdoorUnit).Defrosting : none;
  // An exact table value is returned at once, which is why the bracket below can be exclusive.
  for (const auto& [t, cf] : all)
    if (t == outdoorTemp) return cf;
  std::vector<double> temperatures;
  for (const auto& row : all) temperatures.push_back(row.first);
  const TBracket bracket = BracketOf(temperatures, outdoorTemp, false);
  std::vector<std::pair<double, double>> rows;
  for (const auto& row : all)
    if (bracket.Contains(row.first)) rows.push_back(row);
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (rows.empty())
    throw EFatalError(text("_MsgErr_Defrosting_Factor_not_found") + u' ' + outdoorUnit + crlf() +
                      text("_MsgErr_asked_Out_Temp") + u' ' + FloatToStr(outdoorTemp) + crlf() + text("_Text_UncheckCF"));
  const auto& a = rows[0];
  // Beyond the coldest or warmest row only one side of the bracket exists; that row serves as both
  // ends and its factor is used unchanged.
  const auto& b = rows.size() > 1 ? rows[1] : rows[0];
  return tol::Equal(a.first, b.first) ? a.second : Interpolate(outdoorTemp, a.first, a.second, b.first, b.second);
}

int TSelection_Calculation_Sub::groupingLineCount() const {
  if (!Lines || !Lines->Active()) return 0;
  TField* original = Lines->FindField(QStringLiteral("FI_ORIGINAL"));
  // Without the FI_ORIGINAL column there is no way to tell copies apart, so every record counts.
  // Where the column exists, a null counts as an original line.
  if (!original) return Lines->RecordCount();
  // Copies made for other candidates are not lines of the grouping.
  int count = 0;
  const TControlsDisabler controlsOff(Lines);
  const TBookmarkKeeper position(Lines);
  for (Lines->First(); !Lines->Eof(); Lines->Next())
    if (original->IsNull() || original->AsBoolean()) ++count;
  return count;
}

void TSelection_Calculation_Sub::ComputePipingCF(TDataSet* candidate) {
  TMemTable* categories = referenceTable(&TDataModule_Reference::kbmMemTable_Technology_Category);
  const QString lineCategory = Lines && Lines->Active() && !Lines->IsEmpty()
                                   ? Lines->FieldByName(QStringLiteral("IS_TECHNOLOGY_CATEGORY"))->AsString()
                                   : QString();
  // Default ratio of equivalent to real piping length, kept when the category of the current line
  // is not in the table.
  double coefficient = 1.25;
  if (categories && categories->Locate(QStringLiteral("TC_CODE"), lineCategory))
    coefficient = categories->FieldByName(QStringLiteral("TC_EQUIV_LEN_COEF"))->AsFloat();
  const double length = Parameters->FieldByName(QStringLiteral("PIPING_MAX_LENGTH"))->AsFloat();
  // Limits are checked against the real length, factors are read with the equivalent one: 40 m at
  // 1.25 is tested as 40 but corrected as 50.
  const double equivalentLength = length * coefficient;
  const double height = Parameters->FieldByName(QStringLiteral("PIPING_MAX_HEIGHT"))->AsFloat();
  // The rating piping (5 m, no height) needs no correction.
  if (tol::Equal(length, 5) && tol::Equal(height, 0)) return;

  const QString code = candidate->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
  TMemTable* units = referenceTable(&TDataModule_Reference::kbmMemTable_Outdoor_Unit);
  // Locating also leaves the table on this unit's row, which the limit and height reads below
  // depend on. Nothing is written for a unit that is not found.
  if (!units || !units->Locate(QStringLiteral("OU_CODE"), code)) return;

  const int count = groupingLineCount();
  const bool totalLength = FirstLineCategory == QLatin1String("MULTI") || FirstLineCategory == QLatin1String("MONO");
  // The limit comes back as text through the output parameter and is turned into a number for the
  // comparisons. The number of grouping lines is passed along, which is why copies must not be
  // counted.
  auto limitOf = [&](int kind) {
    QString limit;
    GetOutdoorUnitLimit(units, kind, count, limit, 0);
    return numberOf(limit);
  };
  // Positive and negative heights have separate limits. With 40 in OU_MAX_HEIGHT_BTW_OU_UNDER_IU,
  // a height of -45 is below -40 and refuses the candidate.
  const bool refused =
      tol::Exceeds(length, limitOf(totalLength ? 2 : 1)) || tol::Exceeds(height, limitOf(4)) ||
      tol::Below(height, -numberOf(units->FieldByName(QStringLiteral("OU_MAX_HEIGHT_BTW_OU_UNDER_IU"))->AsString()));
  // Looked up before the row is edited: a missing factor row leaves the candidate untouched.
  double heating = 0, cooling = 0;
  if (!refused) {
    heating = GetPipingCF(code, equivalentLength, height, 1);
    cooling = GetPipingCF(code, equivalentLength, height, 2);
  }

  const bool own = !IsEditMode(candidate->State());
  if (own) candidate->Edit();
  // A refused candidate is only flagged; its two piping factors are not written and keep their
  // previous values.
  if (refused) {
    candidate->FieldByName(QStringLiteral("CANT_USE_LENGTH_AND_HEIGHT_CF"))->SetAsBoolean(true);
  } else {
    candidate->FieldByName(QStringLiteral("HEAT_PIPE_CF"))->SetAsFloat(heating);
    candidate->FieldByName(QStringLiteral("COOL_PIPE_CF"))->SetAsFloat(cooling);
  }
  if (own) candidate->Post();
}

double TSelection_Calculation_Sub::GetPipingCF(const QString& outdoorUnit, double length, double height, int mode) {
  const std::vector<std::array<double, 12>> none;
  const auto& rows = DataModule_Reference ? DataModule_Reference->FactorRowsOf(outdoorUnit).Piping : none;
  if (rows.empty())
    throw EFatalError(text("_MsgErr_Piping_Correction_Factor_Not_Found") + u' ' + outdoorUnit + crlf() +
                      text("_Text_UncheckCF"));
  // Columns: heating above, cooling above, heating below, cooling below (100, 0, rate each).
  // An outdoor unit at the height of its indoor units counts as below them.
  const size_t first = (height > 0 ? 0 : 6) + (mode == 1 ? 0 : 3);
  const double l100 = rows[0][first], l0 = rows[0][first + 1], rate = rows[0][first + 2];
  // These two values are divisors below; when either division would be by zero the piping is left
  // uncorrected.
  if (l0 == l100 || rate == 0) return 1;
  // A straight line in length that is 1 at l100 and 0 at l0, shifted by the height. With l100 = 5,
  // l0 = 205 and rate = 2, a length of 45 gives 160 / 200 = 0.8 at height 0 and 165 / 200 = 0.825
  // at height 10. The result is not clamped.
  return (l0 + height / rate - length) / (l0 - l100);
}

double TSelection_Calculation_Sub::GetSensibleCF(const QString& indoorUnit) const {
  // The fan speed is fixed for the calculation: one look-up per indoor unit.
  if (SensibleFanSpeed != FanSpeed) {
    SensibleFactors.clear();
    SensibleFanSpeed = FanSpeed;
  }
  auto it = SensibleFactors.constFind(indoorUnit);
  if (it != SensibleFactors.cend()) return it.value();
  double cf = 1;
  TMemTable* sensible = referenceTable(&TDataModule_Reference::kbmMemTable_CF_Sensible);
  if (sensible && sensible->Locate(QStringLiteral("IU_CODE;CS_FAN_SPEED"), QVariantList{indoorUnit, FanSpeed}))
    cf = sensible->FieldByName(QStringLiteral("CS_SENSIBLE_COOLING_CF"))->AsFloat();
  // The default of 1 is stored too, so a unit without a row is not searched for again.
  SensibleFactors.insert(indoorUnit, cf);
  return cf;
}

// Describes capacity over horsepower as two straight lines that meet at Break: Rate2 with B1
// passes through the nominal point, Slope3 with B3 through the maximum point.
TSelection_Calculation_Sub::TPowerCurve TSelection_Calculation_Sub::ReadPowerCurve(const QString& outdoorUnit, int mode,
                                                                                    double nominalHP, double nominal,
                                                                                    double maximumHP, double maximum) const {
  TPowerCurve curve;
  curve.Break = nominalHP;
  // Heating and cooling have separate caches keyed by outdoor unit. Only the table values are
  // cached; the lines are computed on each call because the nominal and maximum points are
  // arguments.
  QHash<QString, TPowerRow>& rows = PowerRows[mode == 1 ? 0 : 1];
  auto it = rows.constFind(outdoorUnit);
  if (it == rows.cend()) {
    TPowerRow row;
    TMemTable* power = referenceTable(&TDataModule_Reference::kbmMemTable_CF_Power);
    if (power && power->Locate(QStringLiteral("OU_CODE;CP_CH_MODE"), QVariantList{outdoorUnit, mode})) {
      row.found = true;
      row.rate2 = power->FieldByName(QStringLiteral("CP_SECOND_RATE"))->AsFloat();
      row.breakHP = power->FieldByName(QStringLiteral("CP_SECOND_TO_THIRD_RATE_BREAK"))->AsFloat();
    }
    // A unit without a row is cached with found unset, so the table is searched once per unit and
    // mode. Its curve keeps the default Rate2 and breaks at the nominal horsepower.
    it = rows.insert(outdoorUnit, row);
  }
  if (it->found) {
    curve.Rate2 = it->rate2;
    curve.Break = it->breakHP;
  }
  curve.B1 = nominal - curve.Rate2 * nominalHP;
  const double run = curve.Break - maximumHP;
  // Slope from the break to the maximum point. With nominal 28 at 10 HP, Rate2 = 2, Break = 12 and
  // maximum 34 at 14 HP, B1 is 8, the first line reaches 32 at the break, Slope3 is (32 - 34) /
  // (12 - 14) = 1 and B3 is 20. When the break falls on the maximum, the slope is set to 1 to
  // avoid dividing by zero.
  curve.Slope3 = run == 0 ? 1 : (curve.Rate2 * curve.Break + curve.B1 - maximum) / run;
  curve.B3 = maximum - curve.Slope3 * maximumHP;
  return curve;
}
