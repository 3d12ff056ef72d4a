// Built-in cooling factors of the room-unit series below the outdoor range of the
// reference table, per indoor unit, at 21 and 27 degrees outdoors.

#include <QVariant>

#include <algorithm>

#include "platform/data/TMemTable.h"
#include "selection/uCorrection_Factors.h"
#include "selection/uSelection_Calculation_Sub.h"
#include "selection/uSelection_Exceptions.h"

namespace {

// The indoor temperatures are the shared index of the four factor arrays below: position 4 is 19
// degrees in each of them, so kBase21[4] = 1.1384 is the factor at 19 indoors and 21 outdoors. The
// build loop runs to a fixed 7, so another temperature needs a value in each array and a new loop
// bound.
const double kIndoor[] = {12, 14, 16, 18, 19, 22, 24};

// Factors of the reference family at 21 and at 27 degrees outdoors, by indoor temperature.
const double kBase21[] = {0.8992, 0.966, 1.0332, 1.1, 1.1384, 1.2628, 1.3488};
const double kBase27[] = {0.832, 0.8992, 0.9564, 1.014, 1.052, 1.1668, 1.2436};
// The largest models of the older series, measured apart.
const double kLarge21[] = {0.5958, 0.6402, 0.6846, 0.729, 0.7544, 0.8368, 0.8938};
const double kLarge27[] = {0.5516, 0.5958, 0.634, 0.672, 0.6974, 0.7734, 0.8242};

struct TFamily {
  double scale;  // of the reference family; 0 for the separately measured one
  std::initializer_list<const char*> codes;
};

// A unit code stands in one group only. The lookup reads a single factor per unit, mode and
// temperature pair, so a code listed twice would leave two competing rows.
const TFamily kFamilies[] = {
    {1.00, {"RAI-25VUM1ZB1", "RAI-25VUM1ZB0"}},
    {0.97, {"RAI-35VUM1ZB1", "RAI-35VUM1ZB0"}},
    {0.94, {"RAI-50VUM1ZB2", "RAI-50VUM1ZB0"}},
    {0.91, {"RAI-20VUM1ZB1", "RAI-20VUM1ZB0"}},
    {0.88, {"RAI-25VUM225ZC", "RAI-35VUM235ZC", "RAI-25VUM2ZC0", "RAI-35VUM2ZC0"}},
    {0.85, {"RAI-25VUZZC7", "RAI-35VUZZC9", "RAI-25VUZZC0", "RAI-35VUZZC0"}},
    {0.82, {"RAI-35VUZ1ZA1"}},
    {0.78, {"RAI-25VUB45ZD", "RAI-35VUB55ZD", "RAI-25VUBZD0"}},
    {0.74, {"RAI-35VUOZA2", "RAI-50VUOZA3", "RAI-25VUOZA0"}},
    {0.70, {"RAI-20VUN1ZB0", "RAI-25VUN1ZB0", "RAI-35VUN1ZB0"}},
    {0.0, {"RAI-50VUN1ZB0", "RAI-60VUN1ZB0", "RAI-70VUN1ZB0"}},
};

double round4(double x) { return std::round(x * 10000.0) / 10000.0; }

// Linear interpolation that keeps the lower value when the bracket has collapsed to one
// bound (an asked temperature outside the built-in rows).
double between(double x, double x1, double y1, double x2, double y2) {
  // The equality test also keeps a zero-width bracket from reaching the interpolation.
  return x1 == x2 ? y1 : Interpolate(x, x1, y1, x2, y2);
}

// Serves both as index and as lookup key, so the value list in roomUnitFactor must keep this field
// order.
const QString kIndexFields = QStringLiteral("IU_CODE;CT_CH_MODE;CT_INDOOR_TEMPERATURE;CT_OUTDOOR_TEMPERATURE");

}  // namespace

// Both fragments must occur, anywhere in the code and in this case: "RAI-20VUN1ZB0" holds "VUN"
// but neither "ZB1" nor "ZB2", so it is refused.
bool TSelection_Calculation_Sub::IsRoomUnitSeries(const QString& outdoorUnit) {
  return outdoorUnit.contains(QLatin1String("VUN")) &&
         (outdoorUnit.contains(QLatin1String("ZB1")) || outdoorUnit.contains(QLatin1String("ZB2")));
}

// Expands the families into 14 rows per unit (seven indoor by two outdoor temperatures), all for
// mode 2. Any other mode therefore finds no built-in row.
void TSelection_Calculation_Sub::BuildRoomUnitTemperatureTable() {
  RoomUnitTable = std::make_unique<TMemTable>();
  TMemTable* t = RoomUnitTable.get();
  t->FieldDefs().Add(QStringLiteral("IU_CODE"), ftString, 20);
  t->FieldDefs().Add(QStringLiteral("CT_CH_MODE"), ftInteger);
  t->FieldDefs().Add(QStringLiteral("CT_INDOOR_TEMPERATURE"), ftFloat);
  t->FieldDefs().Add(QStringLiteral("CT_OUTDOOR_TEMPERATURE"), ftFloat);
  t->FieldDefs().Add(QStringLiteral("CT_TEMPERATURE_CF"), ftFloat);
  t->CreateTable();
  TField* code = t->FieldByName(QStringLiteral("IU_CODE"));
  TField* mode = t->FieldByName(QStringLiteral("CT_CH_MODE"));
  TField* indoor = t->FieldByName(QStringLiteral("CT_INDOOR_TEMPERATURE"));
  TField* outdoor = t->FieldByName(QStringLiteral("CT_OUTDOOR_TEMPERATURE"));
  TField* factor = t->FieldByName(QStringLiteral("CT_TEMPERATURE_CF"));
  for (const TFamily& family : kFamilies) {
    for (const char* unit : family.codes) {
      for (int i = 0; i < 7; ++i) {
        for (const double out : {21.0, 27.0}) {
          // A scale of 0 selects the large-model arrays, whose values are stored as they are;
          // multiplying by it would give 0.
          const double base = out == 21.0 ? (family.scale > 0 ? kBase21[i] : kLarge21[i])
                                          : (family.scale > 0 ? kBase27[i] : kLarge27[i]);
          t->Append();
          code->SetAsString(QLatin1String(unit));
          mode->SetAsInteger(2);
          indoor->SetAsFloat(kIndoor[i]);
          outdoor->SetAsFloat(out);
          factor->SetAsFloat(family.scale > 0 ? round4(base * family.scale) : base);
          t->Post();
        }
      }
    }
  }
  // The bracket walk depends on this order: a unit's rows lie together, rising by indoor and then
  // outdoor temperature (12/21, 12/27, 14/21 ...).
  t->IndexDefs().Add(QStringLiteral("_index_1"), kIndexFields);
  t->SetIndexName(QStringLiteral("_index_1"));
  t->First();
  // Starting bounds of the bracket search. They must be temperatures that exist in the table,
  // because the corners are looked up by exact value.
  RoomUnitLowestIndoor = 12.0;
  RoomUnitLowestOutdoor = 21.0;
  RoomUnitHighestOutdoor = 27.0;
}

// Exact comparison of the temperatures works because the caller passes bounds taken from the
// table, not the asked values. The lookup moves the table's cursor; an absent row gives 0.
double TSelection_Calculation_Sub::roomUnitFactor(const QString& indoorUnit, int mode, double indoorTemp,
                                                  double outdoorTemp) const {
  TMemTable* t = RoomUnitTable.get();  // built by the caller
  if (!t->Locate(kIndexFields, QVariantList{indoorUnit, mode, indoorTemp, outdoorTemp})) return 0;
  return t->FieldByName(QStringLiteral("CT_TEMPERATURE_CF"))->AsFloat();
}

// False means the outdoor unit is of another series and cf is untouched; true means cf is set.
// Missing or unusable reference rows raise EFatalError.
bool TSelection_Calculation_Sub::GetRoomUnitTemperatureCF(double& cf, const QString& outdoorUnit, double indoorTemp,
                                                          double outdoorTemp, int mode) {
  if (!IsRoomUnitSeries(outdoorUnit)) return false;

  const std::vector<TFactorRow> rows =
      TemperatureRows(outdoorUnit, mode, TTemperatureMatch::BracketInclusive, indoorTemp,
                      TTemperatureMatch::BracketInclusive, outdoorTemp);
  if (rows.empty()) throw EFatalError(TemperatureFactorMessage(outdoorUnit, outdoorTemp, indoorTemp));
  auto fromReference = [&] {
    if (!InterpolateBracketRows(rows, indoorTemp, outdoorTemp, cf))
      throw EFatalError(TemperatureFactorMessage(outdoorUnit, outdoorTemp, indoorTemp));
    return true;
  };
  const double out1 = rows[0].out;
  // The built-in rows come in only when the reference bracket has fewer than four corners and the
  // asked outdoor temperature lies under its first row.
  if (!(rows.size() < 4 && outdoorTemp < out1)) return fromReference();

  // Below the reference rows: the built-in rows of the line's indoor unit.
  TMemTable* t = RoomUnits();
  double inLo = RoomUnitLowestIndoor, outLo = RoomUnitLowestOutdoor, outHi = RoomUnitHighestOutdoor;
  // The unit is that of the current row of Lines, so the caller must have positioned it. Without a
  // line the code is empty, matches no built-in unit and the reference result applies.
  const QString indoorUnit = Lines && Lines->Active() && !Lines->IsEmpty()
                                 ? Lines->FieldByName(QStringLiteral("IS_IU_CODE"))->AsString()
                                 : QString();
  if (!t->Locate(QStringLiteral("IU_CODE;CT_CH_MODE"), QVariantList{indoorUnit, mode})) return fromReference();
  TField* code = t->FieldByName(QStringLiteral("IU_CODE"));
  TField* rowMode = t->FieldByName(QStringLiteral("CT_CH_MODE"));
  TField* indoor = t->FieldByName(QStringLiteral("CT_INDOOR_TEMPERATURE"));
  TField* outdoor = t->FieldByName(QStringLiteral("CT_OUTDOOR_TEMPERATURE"));
  auto sameUnit = [&] { return !t->Eof() && code->AsString() == indoorUnit && rowMode->AsInteger() == mode; };
  // Narrows the bracket row by row. For 20 indoors and 24 outdoors it stops at the 22-degree row
  // with inLo = 19, outLo = 21 and outHi = 27.
  while (sameUnit() && indoor->AsFloat() <= indoorTemp) {
    inLo = indoor->AsFloat();
    if (outdoorTemp < outdoor->AsFloat())
      outHi = std::min(outHi, outdoor->AsFloat());
    else
      outLo = std::max(outLo, outdoor->AsFloat());
    t->Next();
  }
  // An exact hit needs no upper bound: at 21 outdoors the walk has left outHi at 27, and it is
  // pulled down to 21.
  if (outdoorTemp == outLo) outHi = outLo;
  // Must be read before the factor lookups below move the cursor. Above 24 degrees the walk has
  // run past the unit's rows, so inHi falls back to inLo and the factor stays that of 24.
  const double inHi = sameUnit() && indoorTemp != inLo ? indoor->AsFloat() : inLo;

  const double fLoLo = roomUnitFactor(indoorUnit, mode, inLo, outLo);
  const double fLoHi = roomUnitFactor(indoorUnit, mode, inLo, outHi);
  const double fHiLo = roomUnitFactor(indoorUnit, mode, inHi, outLo);
  const double fHiHi = roomUnitFactor(indoorUnit, mode, inHi, outHi);

  // Corners: (lower indoor, upper indoor) at the lower and at the upper outdoor value.
  double in1, in2, o1, o2, f11, f21, f12, f22;
  if (outdoorTemp > outHi) {
    // Between the built-in 27 degrees and the reference table's lowest outdoor temperature.
    const TFactorRow& r1 = rows[0];
    // With a single reference row both corners are the same row, and the indoor interpolation at
    // o2 yields its factor.
    const TFactorRow& r2 = rows.size() > 1 ? rows[1] : rows[0];
    in1 = r1.in;
    in2 = r2.in;
    o1 = outHi;
    o2 = out1;
    f11 = fLoHi;
    f21 = fHiHi;
    f12 = r1.cf;
    f22 = r2.cf;
  } else {
    in1 = inLo;
    in2 = inHi;
    o1 = outLo;
    o2 = outHi;
    f11 = fLoLo;
    f21 = fHiLo;
    f12 = fLoHi;
    f22 = fHiHi;
  }
  // Indoor temperature first, outdoor second. For "RAI-25VUM1ZB1" at 20 indoors and 24 outdoors:
  // 1.1384 to 1.2628 gives 1.1799 at 21, 1.052 to 1.1668 gives 1.0903 at 27, and halfway between
  // them cf is about 1.135.
  const double atO1 = indoorTemp == in2 ? f21 : between(indoorTemp, in1, f11, in2, f21);
  const double atO2 = indoorTemp == in2 ? f22 : between(indoorTemp, in1, f12, in2, f22);
  cf = outdoorTemp == o2 ? atO2 : between(outdoorTemp, o1, atO1, o2, atO2);
  return true;
}
