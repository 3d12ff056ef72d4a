// Correction factors of the candidate outdoor units: the switches of the calculation,
// the temperature, defrosting, piping and sensible factors, the fan-speed table and the
// power curve.

#include <QVariant>

#include <cmath>
#include <vector>

#include "Comp/AA_Fonctions.h"
#include "app/uDataModule_Reference.h"
#include "app/uOutdoorUnitLimit.h"
#include "app/uQ.h"
#include "app/uTechnology.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TMemTable.h"
#include "selection/uCorrection_Factors.h"
#include "selection/uSelection_Calculation_Sub.h"
#include "selection/uSelection_Exceptions.h"

namespace {

constexpr double kEps = 1e-4;
using TRow = TFactorRow;

QString text(const char* key) { return SelectionText(QLatin1String(key)); }
QString crlf() { return QLatin1String(kCrLf); }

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
         u' ' + FloatToStrDot(indoorTemp) + crlf() + text("_Text_UncheckCF");
}

}  // namespace

std::vector<TFactorRow> FetchFactorRows(TQ& query, const QString& sql, std::initializer_list<TFactorParam> params) {
  query.Close();
  query.SetParamCheck(true);
  query.SQL().SetText(sql);
  // Values the statement does not name are not bound.
  for (const TFactorParam& p : params)
    if (TIBXSQLVAR* param = query.FindParam(QLatin1String(p.name))) param->SetValue(p.value);
  query.Open();
  std::vector<TFactorRow> rows;
  for (query.First(); !query.Eof(); query.Next())
    rows.push_back({query.Fields()[0]->AsFloat(), query.Fields()[1]->AsFloat(), query.Fields()[2]->AsFloat()});
  query.Close();
  return rows;
}

double Interpolate(double x, double x1, double y1, double x2, double y2) { return y1 + (y2 - y1) * (x - x1) / (x2 - x1); }

QString TemperatureBracket(const char* column, const char* param, bool inclusive) {
  const QString sub = QStringLiteral(
      "(SELECT %1(%2) FROM CF_TEMPERATURE WHERE OU_CODE = :OU AND CT_CH_MODE = :MODE AND %2 %3 :%4)");
  const QString c = QLatin1String(column), p = QLatin1String(param);
  return QStringLiteral("(%1 = %2 OR %1 = %3)")
      .arg(c, sub.arg(QStringLiteral("MIN"), c, inclusive ? QStringLiteral(">=") : QStringLiteral(">"), p),
           sub.arg(QStringLiteral("MAX"), c, inclusive ? QStringLiteral("<=") : QStringLiteral("<"), p));
}

QString TemperatureSelect() {
  return QStringLiteral(
      "SELECT DISTINCT CT_INDOOR_TEMPERATURE, CT_OUTDOOR_TEMPERATURE, CT_TEMPERATURE_CF FROM CF_TEMPERATURE "
      "WHERE OU_CODE = :OU AND CT_CH_MODE = :MODE");
}

QString TemperatureFactorMessage(const QString& outdoorUnit, double outdoorTemp, double indoorTemp) {
  return text("_MsgErr_Temperature_Factor_not_found") + u' ' + outdoorUnit + crlf() + text("_MsgErr_Asked_Out_Temp") +
         u' ' + FloatToStrDot(outdoorTemp) + u' ' + text("_MsgErr_Asked_In_Temp") + u' ' + FloatToStrDot(indoorTemp) +
         crlf() + text("_Text_UncheckCF");
}

bool InterpolateBracketRows(const std::vector<TRow>& rows, double indoorTemp, double outdoorTemp, double& cf) {
  if (rows.size() == 1) {
    cf = rows[0].cf;
  } else if (rows.size() == 2) {
    if (rows[0].in != rows[1].in)
      cf = Interpolate(indoorTemp, rows[0].in, rows[0].cf, rows[1].in, rows[1].cf);
    else
      cf = Interpolate(outdoorTemp, rows[0].out, rows[0].cf, rows[1].out, rows[1].cf);
  } else if (rows.size() == 4) {
    const double atOut1 = Interpolate(indoorTemp, rows[0].in, rows[0].cf, rows[2].in, rows[2].cf);
    const double atOut2 = Interpolate(indoorTemp, rows[1].in, rows[1].cf, rows[3].in, rows[3].cf);
    cf = Interpolate(outdoorTemp, rows[0].out, atOut1, rows[1].out, atOut2);
  } else {
    return false;
  }
  return true;
}

void TSelection_Calculation_Sub::ReadCalculationParameters() {
  FanSpeed = Parameters->FieldByName(QStringLiteral("FAN_SPEED"))->AsInteger();
  UseSensibleCF = Parameters->FieldByName(QStringLiteral("USE_SENSIBLE_CF"))->AsBoolean();
  UseTemperatureCF = Parameters->FieldByName(QStringLiteral("USE_TEMPERATURE_CF"))->AsBoolean();
  DecideDefrosting();
  UseLengthCF = Parameters->FieldByName(QStringLiteral("USE_LENGTH_CF"))->AsBoolean();

  if (!Lines->Active()) Lines->Open();
  Lines->First();
  FirstLineCategory = Lines->FieldByName(QStringLiteral("IS_TECHNOLOGY_CATEGORY"))->AsString();

  ChBoxDescriptor = ChBoxDescriptorSource ? ChBoxDescriptorSource() : QString();
  ChBoxGroupCount = 0;
  if (Distribution->ParseDescriptor(ChBoxDescriptor)) ChBoxGroupCount = Distribution->GroupCount;

  CountIndoorUnitTypes(Lines);
}

void TSelection_Calculation_Sub::DecideDefrosting() {
  UseDefrostingCF =
      Parameters->FieldByName(QStringLiteral("USE_DEFROSTING_CF"))->AsBoolean() && (IndoorUnitsGiven || UseHeatingLoad);
}

void TSelection_Calculation_Sub::ComputeTemperatureCF(TDataSet* candidate) {
  const double indoorHeating = Parameters->FieldByName(QStringLiteral("INDOOR_HEATING_TEMP"))->AsFloat();
  const double outdoorHeating = Parameters->FieldByName(QStringLiteral("OUTDOOR_HEATING_TEMP"))->AsFloat();
  const double indoorCooling = Parameters->FieldByName(QStringLiteral("INDOOR_COOLING_TEMP"))->AsFloat();
  const double outdoorCooling = Parameters->FieldByName(QStringLiteral("OUTDOOR_COOLING_TEMP"))->AsFloat();
  const QString code = candidate->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();

  TQ_Reference query;
  double heating = temperatureCF(query, code, indoorHeating, outdoorHeating, 1);
  double cooling = temperatureCF(query, code, indoorCooling, outdoorCooling, 2);

  const QString category = candidate->FieldByName(QStringLiteral("TC_CODE"))->AsString();
  const int bit = DataModule_Reference ? DataModule_Reference->GetTechnologyBit(category) : 0;
  if (IsMakerVrfBit(bit) && UseSensibleCF && FanSpeed > 1) {
    const double hp = candidate->FieldByName(QStringLiteral("OU_NOMINAL_HORSE_POWER"))->AsFloat();
    heating *= GetFanSpeedFactor(false, hp);
    cooling *= GetFanSpeedFactor(true, hp);
  }
  const bool own = !IsEditMode(candidate->State());
  if (own) candidate->Edit();
  candidate->FieldByName(QStringLiteral("HEATING_TEMPERATURE_CF"))->SetAsFloat(heating);
  candidate->FieldByName(QStringLiteral("COOLING_TEMPERATURE_CF"))->SetAsFloat(cooling);
  if (own) candidate->Post();
}

double TSelection_Calculation_Sub::GetTemperatureCF(const QString& outdoorUnit, double indoorTemp, double outdoorTemp,
                                                    int mode) {
  TQ_Reference query;
  return temperatureCF(query, outdoorUnit, indoorTemp, outdoorTemp, mode);
}

double TSelection_Calculation_Sub::temperatureCF(TQ& query, const QString& outdoorUnit, double indoorTemp,
                                                 double outdoorTemp, int mode) {
  double cf = 0;
  if (GetRoomUnitTemperatureCF(cf, outdoorUnit, indoorTemp, outdoorTemp, mode, query)) return cf;

  auto run = [&](const QString& where, const QString& order) {
    return FetchFactorRows(query, TemperatureSelect() + where + order,
                     {{"OU", outdoorUnit}, {"MODE", mode}, {"TIN", indoorTemp}, {"TOUT", outdoorTemp}});
  };
  const QString atIndoor = QStringLiteral(" AND CT_INDOOR_TEMPERATURE = :TIN");
  const QString atOutdoor = QStringLiteral(" AND CT_OUTDOOR_TEMPERATURE = :TOUT");
  const QString byIndoor = QStringLiteral(" ORDER BY CT_INDOOR_TEMPERATURE");
  const QString byOutdoor = QStringLiteral(" ORDER BY CT_OUTDOOR_TEMPERATURE");
  const QString byBoth = QStringLiteral(" ORDER BY CT_INDOOR_TEMPERATURE, CT_OUTDOOR_TEMPERATURE");
  const QString outdoorBracket = QStringLiteral(" AND ") + TemperatureBracket("CT_OUTDOOR_TEMPERATURE", "TOUT", false);
  const QString indoorBracket = QStringLiteral(" AND ") + TemperatureBracket("CT_INDOOR_TEMPERATURE", "TIN", false);

  const bool indoorIsTableValue = !run(atIndoor, QString()).empty();
  const bool outdoorIsTableValue = !run(atOutdoor, QString()).empty();

  if (!indoorIsTableValue && !outdoorIsTableValue) {
    const std::vector<TRow> rows = run(outdoorBracket + indoorBracket, byBoth);
    // No row, or three corners of a grid that misses its fourth: no factor to use.
    if (!InterpolateBracketRows(rows, indoorTemp, outdoorTemp, cf))
      throw EFatalError(TemperatureFactorMessage(outdoorUnit, outdoorTemp, indoorTemp));
    return cf;
  }
  if (!indoorIsTableValue) {
    const std::vector<TRow> rows = run(atOutdoor + indoorBracket, byIndoor);
    if (rows.empty()) throw EFatalError(indoorTemperatureFactorMessage(outdoorUnit, indoorTemp));
    const TRow& a = rows[0];
    const TRow& b = rows.size() > 1 ? rows[1] : rows[0];
    return std::fabs(a.in - b.in) <= kEps ? a.cf : Interpolate(indoorTemp, a.in, a.cf, b.in, b.cf);
  }
  if (!outdoorIsTableValue) {
    const std::vector<TRow> rows = run(atIndoor + outdoorBracket, byOutdoor);
    if (rows.empty()) throw EFatalError(TemperatureFactorMessage(outdoorUnit, outdoorTemp, indoorTemp));
    const TRow& a = rows[0];
    const TRow& b = rows.size() > 1 ? rows[1] : rows[0];
    return std::fabs(a.out - b.out) <= kEps ? a.cf : Interpolate(outdoorTemp, a.out, a.cf, b.out, b.cf);
  }
  // Both are table values; a grid without that crossing gives 0, which counts as 1.
  const std::vector<TRow> rows = run(atIndoor + atOutdoor, QString());
  return rows.empty() ? 0.0 : rows[0].cf;
}

double TSelection_Calculation_Sub::GetFanSpeedFactor(bool cooling, double horsePower) const {
  // Columns: below 8 HP, exactly 8 HP, above 8 HP.
  static const double speed2Cooling[] = {0.98, 0.94, 0.94};
  static const double speed2Heating[] = {0.98, 0.86, 0.86};
  static const double speed3Cooling[] = {0.95, 0.86, 0.87};
  static const double speed3Heating[] = {0.97, 0.77, 0.76};
  const int column = horsePower < 8 ? 0 : (horsePower == 8 ? 1 : 2);
  switch (FanSpeed) {
    case 2: return cooling ? speed2Cooling[column] : speed2Heating[column];
    case 3: return cooling ? speed3Cooling[column] : speed3Heating[column];
    default: return 1;
  }
}

void TSelection_Calculation_Sub::ComputeDefrostingCF(TDataSet* candidate) {
  const QString code = candidate->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
  const double cf = GetDefrostingCF(code, Parameters->FieldByName(QStringLiteral("OUTDOOR_HEATING_TEMP"))->AsFloat());
  const bool own = !IsEditMode(candidate->State());
  if (own) candidate->Edit();
  candidate->FieldByName(QStringLiteral("DEFROSTING_CF"))->SetAsFloat(cf);
  if (own) candidate->Post();
}

double TSelection_Calculation_Sub::GetDefrostingCF(const QString& outdoorUnit, double outdoorTemp) {
  TQ_Reference query;
  const QString select = QStringLiteral(
      "SELECT CAST(0 AS DOUBLE PRECISION), CD_OUTDOOR_TEMPERATURE, CD_DEFROSTING_CF FROM CF_DEFROSTING WHERE OU_CODE = :OU");
  std::vector<TRow> rows =
      FetchFactorRows(query, select + QStringLiteral(" AND CD_OUTDOOR_TEMPERATURE = :T"), {{"OU", outdoorUnit}, {"T", outdoorTemp}});
  if (!rows.empty()) return rows[0].cf;
  const QString sub =
      QStringLiteral("(SELECT %1(CD_OUTDOOR_TEMPERATURE) FROM CF_DEFROSTING WHERE OU_CODE = :OU AND CD_OUTDOOR_TEMPERATURE %2 :T)");
  rows = FetchFactorRows(query,
                   select + QStringLiteral(" AND (CD_OUTDOOR_TEMPERATURE = %1 OR CD_OUTDOOR_TEMPERATURE = %2)")
                                .arg(sub.arg(QStringLiteral("MIN"), QStringLiteral(">")),
                                     sub.arg(QStringLiteral("MAX"), QStringLiteral("<"))) +
                       QStringLiteral(" ORDER BY CD_OUTDOOR_TEMPERATURE"),
                   {{"OU", outdoorUnit}, {"T", outdoorTemp}});
  if (rows.empty())
    throw EFatalError(text("_MsgErr_Defrosting_Factor_not_found") + u' ' + outdoorUnit + crlf() +
                      text("_MsgErr_asked_Out_Temp") + u' ' + FloatToStrDot(outdoorTemp) + crlf() + text("_Text_UncheckCF"));
  const TRow& a = rows[0];
  const TRow& b = rows.size() > 1 ? rows[1] : rows[0];
  return std::fabs(a.out - b.out) <= kEps ? a.cf : Interpolate(outdoorTemp, a.out, a.cf, b.out, b.cf);
}

int TSelection_Calculation_Sub::groupingLineCount() const {
  if (!Lines || !Lines->Active()) return 0;
  TField* original = Lines->FindField(QStringLiteral("FI_ORIGINAL"));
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
  double coefficient = 1.25;
  if (categories && categories->Locate(QStringLiteral("TC_CODE"), lineCategory))
    coefficient = categories->FieldByName(QStringLiteral("TC_EQUIV_LEN_COEF"))->AsFloat();
  const double length = Parameters->FieldByName(QStringLiteral("PIPING_MAX_LENGTH"))->AsFloat();
  const double equivalentLength = length * coefficient;
  const double height = Parameters->FieldByName(QStringLiteral("PIPING_MAX_HEIGHT"))->AsFloat();
  // The rating piping (5 m, no height) needs no correction.
  if (std::fabs(length - 5) < kEps && std::fabs(height) < kEps) return;

  const QString code = candidate->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
  TMemTable* units = referenceTable(&TDataModule_Reference::kbmMemTable_Outdoor_Unit);
  if (!units || !units->Locate(QStringLiteral("OU_CODE"), code)) return;

  const int count = groupingLineCount();
  const bool totalLength = FirstLineCategory == QLatin1String("MULTI") || FirstLineCategory == QLatin1String("MONO");
  auto limitOf = [&](int kind) {
    QString limit;
    GetOutdoorUnitLimit(units, kind, count, limit, 0);
    return numberOf(limit);
  };
  const bool refused =
      length > limitOf(totalLength ? 2 : 1) + kEps || height > limitOf(4) + kEps ||
      height + kEps < -numberOf(units->FieldByName(QStringLiteral("OU_MAX_HEIGHT_BTW_OU_UNDER_IU"))->AsString());
  // Looked up before the row is edited: a missing factor row leaves the candidate untouched.
  double heating = 0, cooling = 0;
  if (!refused) {
    heating = GetPipingCF(code, equivalentLength, height, 1);
    cooling = GetPipingCF(code, equivalentLength, height, 2);
  }

  const bool own = !IsEditMode(candidate->State());
  if (own) candidate->Edit();
  if (refused) {
    candidate->FieldByName(QStringLiteral("CANT_USE_LENGTH_AND_HEIGHT_CF"))->SetAsBoolean(true);
  } else {
    candidate->FieldByName(QStringLiteral("HEAT_PIPE_CF"))->SetAsFloat(heating);
    candidate->FieldByName(QStringLiteral("COOL_PIPE_CF"))->SetAsFloat(cooling);
  }
  if (own) candidate->Post();
}

double TSelection_Calculation_Sub::GetPipingCF(const QString& outdoorUnit, double length, double height, int mode) {
  // An outdoor unit at the height of its indoor units counts as below them.
  const QString prefix = QStringLiteral("CL_%1_%2_")
                             .arg(mode == 1 ? QStringLiteral("HEATING") : QStringLiteral("COOLING"),
                                  height > 0 ? QStringLiteral("POS") : QStringLiteral("NEG"));
  TQ_Reference query;
  const std::vector<TRow> rows =
      FetchFactorRows(query,
                QStringLiteral("SELECT ") + prefix + QStringLiteral("100, ") + prefix + QStringLiteral("0, ") + prefix +
                    QStringLiteral("RATE FROM CF_LENGTH_AND_HEIGHT WHERE OU_CODE = :OU"),
                {{"OU", outdoorUnit}});
  if (rows.empty())
    throw EFatalError(text("_MsgErr_Piping_Correction_Factor_Not_Found") + u' ' + outdoorUnit + crlf() +
                      text("_Text_UncheckCF"));
  const double l100 = rows[0].in, l0 = rows[0].out, rate = rows[0].cf;
  if (l0 == l100 || rate == 0) return 1;
  return (l0 + height / rate - length) / (l0 - l100);
}

double TSelection_Calculation_Sub::GetSensibleCF(const QString& indoorUnit) const {
  TMemTable* sensible = referenceTable(&TDataModule_Reference::kbmMemTable_CF_Sensible);
  if (!sensible || !sensible->Locate(QStringLiteral("IU_CODE;CS_FAN_SPEED"), QVariantList{indoorUnit, FanSpeed}))
    return 1;
  return sensible->FieldByName(QStringLiteral("CS_SENSIBLE_COOLING_CF"))->AsFloat();
}

TSelection_Calculation_Sub::TPowerCurve TSelection_Calculation_Sub::ReadPowerCurve(const QString& outdoorUnit, int mode,
                                                                                    double nominalHP, double nominal,
                                                                                    double maximumHP, double maximum) const {
  TPowerCurve curve;
  curve.Break = nominalHP;
  TMemTable* power = referenceTable(&TDataModule_Reference::kbmMemTable_CF_Power);
  if (power && power->Locate(QStringLiteral("OU_CODE;CP_CH_MODE"), QVariantList{outdoorUnit, mode})) {
    curve.Rate2 = power->FieldByName(QStringLiteral("CP_SECOND_RATE"))->AsFloat();
    curve.Break = power->FieldByName(QStringLiteral("CP_SECOND_TO_THIRD_RATE_BREAK"))->AsFloat();
  }
  curve.B1 = nominal - curve.Rate2 * nominalHP;
  const double run = curve.Break - maximumHP;
  curve.Slope3 = run == 0 ? 1 : (curve.Rate2 * curve.Break + curve.B1 - maximum) / run;
  curve.B3 = maximum - curve.Slope3 * maximumHP;
  return curve;
}
