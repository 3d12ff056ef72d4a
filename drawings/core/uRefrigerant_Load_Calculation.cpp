/*
 * Works out the refrigerant charge of a piping drawing in two stages. ReadDrawing collects the
 * drawing, its items, its indoor units and the matching reference rows into plain values, and
 * ComputeRefrigerantCharge turns these into charges without touching the database. Calculate runs
 * both and leaves the result in the object's members, which StoreInDrawing and CalculateRevision
 * read straight after the call, so the members describe the last drawing calculated. A pipe size
 * without a factor ends the calculation with an exception, which those two methods catch and show.
 * Reference rows are read from shared tables at their current position, so a lookup has to come
 * right before its reads.
 */
#include "drawings/core/uRefrigerant_Load_Calculation.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <cmath>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Tolerance.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Reference.h"
#include "app/uQ.h"
#include "drawings/core/uDrawingTables.h"
#include "drawings/core/uTypeTc.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"

namespace {
// For these technologies the total length is summed from the items; for others the length stored
// with the drawing is used.
const QStringList& vrfCodes() {
  static const QStringList codes = {"VRF2PKVL",   "VRF3PKDM",   "VRF2PKVRT", "VRF3PKVRT",
                                    "VRF2PKVRTH", "VRF3PKVRTH", "KELDA_VRF", "WMB_VRF"};
  return codes;
}

// Connection number of an indoor-unit item; false when it has none.
bool connectionNumber(const QString& datas3, int& number) {
  bool ok = false;
  // Text that is not a whole number after trimming gives false and sets number to 0.
  number = GetTaggedValue(datas3, QStringLiteral("#CON_NB")).trimmed().toInt(&ok);
  return ok;
}

// Integer division puts connections 1 to 3 at 0, circuit A, and 4 at (4 - 1) / 3 = 1, circuit B.
bool inCircuitB(int connection) { return (connection - 1) / 3 > 0; }

// The count picks the column, and more than four units use the fourth. The code text is tested
// before the horse power, so a code with "2.5" uses its own row whatever its power: three such
// units give 1.0. A unit that matches no row adds nothing.
double cassetteSupplement(const TRefrigerantUnit& first, int count) {
  static const double twoHp[4] = {0, 0.5, 0.5, 1.0};
  static const double twoAndHalf[4] = {0, 0.5, 1.0, 1.5};
  static const double large[4] = {0.5, 1.0, 1.5, 2.0};
  const int column = std::clamp(count, 1, 4) - 1;
  if (first.Code.contains(QLatin1String("2.0"))) return twoHp[column];
  if (first.Code.contains(QLatin1String("2.5"))) return twoAndHalf[column];
  if (tol::Reaches(first.HorsePower, 3)) return large[column];
  return 0;
}

// Goes by type and code alone; the horse power plays no part here and is weighed by the callers.
bool isSmallCassette(const TRefrigerantUnit& u) {
  return u.Type == QLatin1String("QJX1") && !u.Code.contains(QLatin1String("KVL3Ek"));
}
}  // namespace

// Returns the list itself, not a copy, so a change made by a caller holds for later drawings.
// ReadDrawing compares whole codes with it.
QStringList& TwoCircuitOutdoorUnits() {
  static QStringList units = {QStringLiteral("RVO-72VUQ4"), QStringLiteral("RVO-130VUQ6")};
  return units;
}

TRefrigerantResult ComputeRefrigerantCharge(const TRefrigerantInput& in) {
  TRefrigerantResult r;
  // A drawing without a known outdoor unit is calculated with an empty one, whose numbers are all
  // 0 and whose technology is blank.
  const TRefrigerantOutdoorUnit ou = in.HasOutdoorItem && in.OutdoorUnit.Found ? in.OutdoorUnit
                                                                                : TRefrigerantOutdoorUnit();
  r.MaxAdditionalCharge = ou.MaxAdditionalCharge;
  const bool twoCircuit = ou.Found && in.TwoCircuit;

  // 1. The units by selected horse power, ties in reading order.
  QList<TRefrigerantUnit> units = in.Units;
  std::stable_sort(units.begin(), units.end(),
                   [](const TRefrigerantUnit& a, const TRefrigerantUnit& b) { return a.HorsePower < b.HorsePower; });
  // Counted before the preloaded units are taken out, because the charge table in step 6 is looked
  // up by the full number of units.
  r.IndoorUnitCount = static_cast<int>(units.size());

  // 3. The preloaded indoor units leave the table, smallest first.
  if (ou.PreloadedUnits != 0) {
    int removed = 0;
    // The index moves on only past a unit that is kept, since a removal brings the next unit to
    // the same place. With 2 preloaded units, a break of 3 and powers of 1, 1.5, 2 and 4, the
    // units of 1 and 1.5 go. Units that reach the break are not covered by the preload, and a
    // break of 0 lets any unit be removed.
    for (int i = 0; i < units.size() && removed < ou.PreloadedUnits;) {
      const TRefrigerantUnit& u = units[i];
      const bool keep = ou.HorsePowerBreak > 0 &&
                        (tol::Reaches(u.HorsePower, ou.HorsePowerBreak) ||
                         (isSmallCassette(u) && ou.Technology == QLatin1String("VRF2PKVRTH")));
      if (keep) {
        ++i;
      } else {
        units.removeAt(i);
        ++removed;
      }
    }
  }

  // 4. Lengths. The circuits start at 0, also when the preloaded length ends the step early.
  const bool vrf = ou.Found && vrfCodes().contains(ou.Technology);
  double itemsLength = 0;
  for (const TRefrigerantItem& i : in.Items)
    if (i.HasLength) itemsLength += i.Length;
  // The charge table in step 6 goes by the items' sum even where this total comes from the
  // drawing.
  r.TotalLength = vrf ? itemsLength : in.DrawingTotalLength;
  // With nothing preloaded any length counts as longer, and the circuit lengths stay at 0; step 6
  // therefore does not use them in this case.
  if (ou.PreloadedLength == 0) {
    r.LongerThanPreloaded = true;
  } else {
    if (twoCircuit)
      for (const TRefrigerantItem& i : in.Items) {
        int connection = 0;
        // Pipes of other kinds, and indoor units without a connection number, belong to neither
        // circuit length.
        if (i.Kind != ikIndoorUnit || !connectionNumber(i.Datas3, connection)) continue;
        (inCircuitB(connection) ? r.CircuitB : r.CircuitA) += i.HasLength ? i.Length : 0;
      }
    // Lengths are sums of the items' lengths: one equal to the preloaded length on paper is not longer.
    r.LongerThanPreloaded = twoCircuit ? tol::Exceeds(r.CircuitA, ou.PreloadedLength) ||
                                             tol::Exceeds(r.CircuitB, ou.PreloadedLength)
                                       : tol::Exceeds(r.TotalLength, ou.PreloadedLength);
  }

  // 5. Indoor units.
  double indoor = 0;
  // A preloaded length without a horse-power break means no charge for indoor units. If both are
  // 0, each known unit reaches the break of 0 and adds its full load.
  if (!(ou.PreloadedLength > 0 && ou.HorsePowerBreak == 0)) {
    for (int i = 0; i < units.size(); ++i) {
      // A copy, because the removals below change the list while this unit is still needed.
      const TRefrigerantUnit first = units[i];
      // A unit missing from the reference data has no load or power to go by, yet it was counted
      // in IndoorUnitCount.
      if (!first.Known) continue;
      if (tol::Reaches(first.HorsePower, ou.HorsePowerBreak)) {
        indoor += first.Load;
      } else if (isSmallCassette(first)) {
        int count = 1;
        // Later cassettes that belong with the first are counted and removed, so the outer loop
        // does not charge them again. They belong together when the code is the same or when both
        // reach 3 horse power. Two units of one code with "2.5" thus give a single supplement of
        // 0.5, not one each.
        for (int j = i + 1; j < units.size();) {
          const TRefrigerantUnit& u = units[j];
          if (u.Code == first.Code ||
              (tol::Reaches(first.HorsePower, 3) && tol::Reaches(u.HorsePower, 3) &&
               u.Type == QLatin1String("QJX1"))) {
            units.removeAt(j);
            ++count;
          } else {
            ++j;
          }
        }
        indoor += cassetteSupplement(first, count);
      }
    }
  }

  // 6. Piping.
  double piping = 0;
  QList<TRefrigerantQuantityRow> rows;
  // Only rows made for exactly this number of indoor units count. If there are any, the table
  // alone decides the piping charge and the diameter factors are not used.
  for (const TRefrigerantQuantityRow& q : in.ChargeTable)
    if (q.Combination == r.IndoorUnitCount) rows << q;
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TRefrigerantQuantityRow& a, const TRefrigerantQuantityRow& b) { return a.Length < b.Length; });
  if (!rows.isEmpty()) {
    // The length is a sum: a row of that length on paper is not below it.
    for (const TRefrigerantQuantityRow& q : rows) {
      // The last row shorter than the pipes wins. With rows at 10, 20 and 30 m, a length of 25
      // takes the charge of the 20 m row, a length of 20 that of the 10 m row, and a length of 8
      // none.
      if (!tol::Below(q.Length, itemsLength)) break;
      piping = q.Charge;
    }
  } else if (r.LongerThanPreloaded) {
    // A circuit shorter than the preloaded length has nothing to charge (never a negative excess).
    double excessA = 0, excessB = 0;
    if (twoCircuit && ou.PreloadedLength == 0) {
      // Nothing is preloaded: every metre of either circuit is charged.
      excessA = excessB = itemsLength;
    } else if (twoCircuit) {
      excessA = std::max(0.0, r.CircuitA - ou.PreloadedLength);
      excessB = std::max(0.0, r.CircuitB - ou.PreloadedLength);
    } else {
      excessA = std::max(0.0, r.TotalLength - ou.PreloadedLength);
    }
    // Sorted by size so that the excess is charged to the thinnest pipes first; the order decides
    // which factors apply.
    QList<TRefrigerantItem> items = in.Items;
    std::stable_sort(items.begin(), items.end(), [](const TRefrigerantItem& a, const TRefrigerantItem& b) {
      if (a.HasSize != b.HasSize) return !a.HasSize;  // empty sizes first, as the database orders them
      return a.Size < b.Size;
    });
    const QString outdoorCode = in.HasOutdoorItem ? in.OutdoorUnitCode : QString();
    for (const TRefrigerantItem& i : items) {
      // Stops once both excesses are used up, so a thicker pipe that is not charged needs no
      // factor and raises no error.
      if (!(tol::Exceeds(excessA, 0) || tol::Exceeds(excessB, 0))) break;
      if (i.Kind == ikOutdoorUnit) continue;
      // For this technology only the pipes of indoor units carry the charge.
      if (ou.Technology == QLatin1String("MULTI") && i.Kind != ikIndoorUnit) continue;
      if (!i.HasLength || !i.HasSize || i.Length <= 0 || i.Size <= 0) continue;
      int connection = 0;
      // A reference, so that the pipe draws down the excess of its own circuit. Pipes without a
      // connection number, and those of a single-circuit unit, draw on excessA.
      double& excess =
          twoCircuit && connectionNumber(i.Datas3, connection) && inCircuitB(connection) ? excessB : excessA;
      const TRefrigerantFactorRow* factor = nullptr;
      // The stored diameter is text and is compared within 0.1, so 6.35 matches 6.4. The first
      // matching row wins, which makes the order of the rows matter.
      for (const TRefrigerantFactorRow& f : in.Factors)
        if (std::fabs(StrToFloatDotComma(f.Diameter, true) - i.Size) <= 0.1) {
          factor = &f;
          break;
        }
      if (factor) {
        // An excess of 12 m over pipes of 5 m and 10 m charges 5 m at the first factor and the
        // remaining 7 m at the second.
        piping += std::min(i.Length, excess) * factor->Factor;
        excess = std::max(0.0, excess - i.Length);
        continue;
      }
      // For these outdoor units a pipe without a factor is passed over: it adds no charge and
      // leaves the excess as it was.
      if (outdoorCode.contains(QLatin1String("VUN"))) continue;
      throw ENo_CF_Refrigerant_Diameter(
          DrawingText("_MsgErr_No_Diameter_Correction_Factor",
                      "No Refrigerant Correction Factor has been found\r\nfor these Diameter, Refrigerant and Outdoor "
                      "Unit.") +
          QStringLiteral("\r\n") + DrawingText("_MsgRefrigerant", "Refrigerant :") + ou.RefrigerantReference +
          QStringLiteral("\r\n") + DrawingText("_MsgDiameter", "Diameter :") + FloatToStr(i.Size) +
          QStringLiteral("\r\n") + DrawingText("_MsgOUCode", "Outdoor Unit :") + outdoorCode);
    }
  }
  // Taken off before the supplement below, so the compensation cannot reduce that supplement.
  if (ou.Compensation > 0) piping = std::max(0.0, piping - ou.Compensation);

  // 7. Connection-rate supplement of the KVRT lines. The rate is a ratio of horse-power sums: one of
  // 100 % on paper is not above 100.
  if (IsKvrtCategory(ou.Technology)) {
    // A rate of 120 adds 1.0 for the two technologies named here, but 0.5 for a KVRT1E code or
    // another technology of the category. A rate of 110 adds 0.5, and exactly 100 adds nothing.
    if (tol::Exceeds(in.ConnectionRate, 115) &&
        (ou.Technology == QLatin1String("VRF2PKVRT") || ou.Technology == QLatin1String("VRF3PKVRT")) &&
        !in.OutdoorUnitCode.contains(QLatin1String("KVRT1E")))
      piping += 1.0;
    else if (tol::Exceeds(in.ConnectionRate, 100))
      piping += 0.5;
  }

  // The parts are rounded before they are summed so that the total agrees with the parts shown:
  // three parts of 1.004 give 3.00, not 3.01. The last rounding clears the remainder of the
  // floating-point sum.
  r.OutdoorUnitCharge = RoundTwoDecimals(ou.Charge);
  r.IndoorUnitCharge = RoundTwoDecimals(indoor);
  r.PipingCharge = RoundTwoDecimals(piping);
  r.TotalCharge = RoundTwoDecimals(r.OutdoorUnitCharge + r.IndoorUnitCharge + r.PipingCharge);
  return r;
}

// ---------------------------------------------------------------- the stored drawing

namespace {
// A null pointer or a null value reads as 0. Text columns go through a conversion that takes a dot
// or a comma, so the result does not hang on the column's type.
double number(TField* f) {
  if (!f || f->IsNull()) return 0;
  return f->DataType() == ftString ? StrToFloatDotComma(f->AsString(), true)
                                                                     : f->AsFloat();
}
TField* fieldOf(TDataSet* ds, const char* name) { return ds->FindField(QString::fromLatin1(name)); }

// On success the table stands on the row found, and callers read its fields from there. An empty
// code or a closed table counts as not found.
bool locate(TMemTable* table, const char* key, const QString& code) {
  return table && table->Active() && !code.isEmpty() && table->Locate(QString::fromLatin1(key), code);
}
}  // namespace

// Without the reference module the indoor units stay unknown and the outdoor unit is not found,
// but lengths and items are still read.
TRefrigerantInput TRefrigerant_Load_Calculation::ReadDrawing(int drawingId) const {
  TRefrigerantInput in;
  TDataModule_Reference* reference = DataModule_Reference;

  TQ_User drawing;
  // The left join keeps a drawing that has no group; its connection rate then reads as 0.
  drawing.SQL().SetText(QStringLiteral(
      "SELECT DR.DR_LEN_TOTAL, G.GR_OU_CONNEXION_RATE FROM DRAWING DR LEFT JOIN GROUPS G ON G.GR_ID = DR.GR_ID "
      "WHERE DR.DR_ID = :DR_ID"));
  drawing.ParamByName(QStringLiteral("DR_ID")).SetValue(drawingId);
  drawing.Open();
  if (!drawing.IsEmpty()) {
    in.DrawingTotalLength = number(fieldOf(&drawing, "DR_LEN_TOTAL"));
    in.ConnectionRate = number(fieldOf(&drawing, "GR_OU_CONNEXION_RATE"));
  }

  TQ_User items;
  items.SQL().SetText(QStringLiteral(
      "SELECT DI_TYPE, DI_CODE, DI_REFERENCE, DI_PIPING_LENGTH, DI_LIQUID_PIPE_SIZE, DI_DATAS3 FROM DRAWING_ITEMS "
      "WHERE DR_ID = :DR_ID ORDER BY DI_ID"));
  items.ParamByName(QStringLiteral("DR_ID")).SetValue(drawingId);
  items.Open();
  for (; !items.Eof(); items.Next()) {
    TRefrigerantItem i;
    i.Kind = fieldOf(&items, "DI_TYPE")->AsInteger();
    TField* length = fieldOf(&items, "DI_PIPING_LENGTH");
    // A missing length is kept apart from a length of 0, because the calculation tests HasLength
    // before it adds or charges a pipe.
    i.HasLength = !length->IsNull();
    i.Length = length->AsFloat();
    const QString size = fieldOf(&items, "DI_LIQUID_PIPE_SIZE")->AsString().trimmed();
    i.HasSize = !size.isEmpty();
    i.Size = StrToFloatDotComma(size, true);
    i.Datas3 = fieldOf(&items, "DI_DATAS3")->AsString();
    // Only the first outdoor unit by DI_ID counts; later ones stay in the items without changing
    // the code.
    if (i.Kind == ikOutdoorUnit && !in.HasOutdoorItem) {
      in.HasOutdoorItem = true;
      in.OutdoorUnitCode = fieldOf(&items, "DI_CODE")->AsString();
      in.OutdoorUnitReference = fieldOf(&items, "DI_REFERENCE")->AsString();
    }
    in.Items << i;
  }

  TQ_User lines;
  // The order by DI_ID sets the reading order that the sort by horse power keeps for equal units.
  lines.SQL().SetText(QStringLiteral(
      "SELECT IUS.IS_IU_TYPE, IUS.IS_IU_CODE, IUS.IS_POWER_MODE FROM DRAWING_ITEMS DI JOIN INDOOR_UNIT_SELECTION IUS "
      "ON IUS.IS_ID = DI.IS_ID WHERE DI.DR_ID = :DR_ID AND DI.DI_TYPE = 6 ORDER BY DI.DI_ID"));
  lines.ParamByName(QStringLiteral("DR_ID")).SetValue(drawingId);
  lines.Open();
  for (; !lines.Eof(); lines.Next()) {
    TRefrigerantUnit u;
    u.Type = fieldOf(&lines, "IS_IU_TYPE")->AsString();
    u.Code = fieldOf(&lines, "IS_IU_CODE")->AsString();
    // Left out here, heat exchangers neither use up a preloaded place nor change the unit count
    // that selects the charge table.
    if (reference && reference->IsHeatExchangerUnit(u.Code)) continue;
    TMemTable* units = reference ? reference->kbmMemTable_Indoor_Unit : nullptr;
    if (locate(units, "IU_CODE", u.Code)) {
      u.Known = true;
      u.Load = number(fieldOf(units, "IU_REFRIGERANT_LOAD"));
      switch (fieldOf(&lines, "IS_POWER_MODE")->AsInteger()) {
        case 1: u.HorsePower = number(fieldOf(units, "IU_MINIMUM_HORSE_POWER")); break;
        case 2: u.HorsePower = number(fieldOf(units, "IU_NOMINAL_HORSE_POWER")); break;
        case 3: u.HorsePower = number(fieldOf(units, "IU_MAXIMUM_HORSE_POWER")); break;
        default: break;
      }
    }
    in.Units << u;
  }

  TMemTable* outdoor = reference ? reference->kbmMemTable_Outdoor_Unit : nullptr;
  // The charge table and the factors are loaded only for a known outdoor unit, because both are
  // filtered by its refrigerant.
  if (in.HasOutdoorItem && locate(outdoor, "OU_CODE", in.OutdoorUnitCode)) {
    TRefrigerantOutdoorUnit& o = in.OutdoorUnit;
    o.Found = true;
    o.Technology = fieldOf(outdoor, "TC_CODE")->AsString();
    o.RefrigerantCode = fieldOf(outdoor, "RE_CODE")->AsString();
    o.PreloadedUnits = static_cast<int>(number(fieldOf(outdoor, "OU_NUMBER_OF_PRELOADED_IU")));
    o.Charge = number(fieldOf(outdoor, "OU_REFRIGERANT_LOAD"));
    o.HorsePowerBreak = number(fieldOf(outdoor, "OU_USED_IU_HORSE_POWER_BREAK"));
    o.PreloadedLength = number(fieldOf(outdoor, "OU_PRELOADED_LENGTH"));
    o.Compensation = number(fieldOf(outdoor, "OU_COMPENSATING_RATE"));
    o.MaxAdditionalCharge = number(fieldOf(outdoor, "OU_MAX_ADDITIONAL_REFRIGERANT"));
    if (locate(reference->kbmMemTable_Refrigerant, "RE_CODE", o.RefrigerantCode))
      o.RefrigerantReference = fieldOf(reference->kbmMemTable_Refrigerant, "RE_REFERENCE")->AsString();
    in.TwoCircuit = TwoCircuitOutdoorUnits().contains(in.OutdoorUnitCode);
    // Takes the rows that match both refrigerant and outdoor unit, in table order. RefrigerantCode
    // must be set before the first call.
    auto rowsOf = [&](TMemTable* table, const std::function<void(TMemTable*)>& take) {
      if (!table || !table->Active()) return;
      for (table->First(); !table->Eof(); table->Next())
        if (fieldOf(table, "RE_CODE")->AsString() == o.RefrigerantCode &&
            fieldOf(table, "OU_CODE")->AsString() == in.OutdoorUnitCode)
          take(table);
    };
    rowsOf(reference->kbmMemTable_Refrigerant_Quantity, [&](TMemTable* t) {
      in.ChargeTable << TRefrigerantQuantityRow{fieldOf(t, "RQ_COMBINATION")->AsInteger(),
                                                number(fieldOf(t, "RQ_PIPING_LENGTH")),
                                                number(fieldOf(t, "RQ_REFRIGERANT_CHARGE"))};
    });
    rowsOf(reference->kbmMemTable_CF_Refrigerant_Diameter, [&](TMemTable* t) {
      in.Factors << TRefrigerantFactorRow{fieldOf(t, "CR_DIAMETER_MM")->AsString(), number(fieldOf(t, "CR_CF_VALUE"))};
    });
  }
  return in;
}

// The old values go first and the codes are set before the charges are computed. If a factor is
// missing, the object names the right unit and refrigerant with charges of 0, not those of the
// drawing before.
void TRefrigerant_Load_Calculation::Calculate(int drawingId) {
  OutdoorUnitCode.clear();
  OutdoorUnitReference.clear();
  RefrigerantCode.clear();
  RefrigerantReference.clear();
  OutdoorUnitCharge = IndoorUnitCharge = PipingCharge = TotalCharge = MaxAdditionalCharge = 0;
  const TRefrigerantInput in = ReadDrawing(drawingId);
  OutdoorUnitCode = in.OutdoorUnitCode;
  OutdoorUnitReference = in.OutdoorUnitReference;
  RefrigerantCode = in.OutdoorUnit.RefrigerantCode;
  RefrigerantReference = in.OutdoorUnit.RefrigerantReference;
  const TRefrigerantResult r = ComputeRefrigerantCharge(in);
  OutdoorUnitCharge = r.OutdoorUnitCharge;
  IndoorUnitCharge = r.IndoorUnitCharge;
  PipingCharge = r.PipingCharge;
  TotalCharge = r.TotalCharge;
  MaxAdditionalCharge = r.MaxAdditionalCharge;
}

// The row must carry DR_ID and the four charge columns.
void TRefrigerant_Load_Calculation::StoreInDrawing(TDataSet* q) {
  if (!q || !q->Active() || q->IsEmpty()) return;
  try {
    Calculate(q->FieldByName(QStringLiteral("DR_ID"))->AsInteger());
  } catch (const ENo_CF_Refrigerant_Diameter& e) {
    CoreServices().ShowError(e.Message());
    return;
  }
  const std::pair<const char*, double> values[] = {{"DR_REFRIGERANT_LOAD_IU", IndoorUnitCharge},
                                                   {"DR_REFRIGERANT_LOAD_OU", OutdoorUnitCharge},
                                                   {"DR_REFRIGERANT_LOAD_PIPING", PipingCharge},
                                                   {"DR_REFRIGERANT_LOAD_TOTAL", TotalCharge}};
  // The stored values are rounded like the new ones before comparing, so a row whose charges are
  // the same is neither edited nor posted.
  bool changed = false;
  for (const auto& [column, value] : values)
    if (!tol::Equal(RoundTwoDecimals(q->FieldByName(QString::fromLatin1(column))->AsFloat()), value))
      changed = true;
  if (!changed) return;
  // A row the caller is already editing is used as it is, and the Post below then saves the
  // caller's pending changes too.
  if (q->State() != dsEdit && q->State() != dsInsert) q->Edit();
  for (const auto& [column, value] : values) q->FieldByName(QString::fromLatin1(column))->SetValue(value);
  q->Post();
}

void TRefrigerant_Load_Calculation::CalculateRevision(int revisionId, TMemTable* table, bool perGroup) {
  if (!table) return;
  if (!table->IsEmpty()) table->EmptyTable();
  TQ_User drawings;
  // The joins reach the revision through the indoor units, which yields a drawing once for each
  // unit. DISTINCT brings that back to one row; without it the drawing's charge would be added
  // several times.
  drawings.SQL().SetText(QStringLiteral(
      "SELECT DISTINCT DR.DR_ID, G.GR_ID, G.GR_OU_CODE FROM DRAWING DR JOIN GROUPS G ON G.GR_ID = DR.GR_ID "
      "JOIN INDOOR_UNIT_SELECTION IUS ON IUS.GR_ID = G.GR_ID JOIN ROOM RO ON RO.RO_ID = IUS.RO_ID "
      "JOIN SELECTION SE ON SE.SE_ID = RO.SE_ID WHERE SE.RE_ID = :RE_ID AND DR.DR_QUANTITATIVE = 1"));
  drawings.ParamByName(QStringLiteral("RE_ID")).SetValue(revisionId);
  drawings.Open();
  TMemTable* outdoor = DataModule_Reference ? DataModule_Reference->kbmMemTable_Outdoor_Unit : nullptr;
  for (; !drawings.Eof(); drawings.Next()) {
    // Drawings whose group has an outdoor unit outside the reference data are passed over, and
    // without the reference module the table stays empty.
    if (!locate(outdoor, "OU_CODE", fieldOf(&drawings, "GR_OU_CODE")->AsString())) continue;
    try {
      Calculate(fieldOf(&drawings, "DR_ID")->AsInteger());
    } catch (const ENo_CF_Refrigerant_Diameter& e) {
      CoreServices().ShowError(e.Message());
      // Rows already written for earlier drawings stay in the table.
      return;
    }
    const std::pair<const char*, double> values[] = {{"FI_REFRIGERANT_LOAD_IU", IndoorUnitCharge},
                                                     {"FI_REFRIGERANT_LOAD_OU", OutdoorUnitCharge},
                                                     {"FI_REFRIGERANT_LOAD_PIPING", PipingCharge},
                                                     {"FI_REFRIGERANT_LOAD_TOTAL", TotalCharge}};
    // Locate leaves the table on the refrigerant's row, and the charges are added to it: drawings
    // of 1.2 and 0.8 with the same refrigerant end as one row of 2.0. Per group no row is looked
    // for, so each drawing gets its own.
    if (!perGroup && table->Locate(QStringLiteral("RE_CODE"), RefrigerantCode)) {
      table->Edit();
      for (const auto& [column, value] : values) {
        TField* f = table->FieldByName(QString::fromLatin1(column));
        f->SetValue(f->AsFloat() + value);
      }
    } else {
      table->Append();
      table->FieldByName(QStringLiteral("RE_CODE"))->SetValue(RefrigerantCode);
      table->FieldByName(QStringLiteral("RE_REFERENCE"))->SetValue(RefrigerantReference);
      for (const auto& [column, value] : values) table->FieldByName(QString::fromLatin1(column))->SetValue(value);
      if (perGroup) table->FieldByName(QStringLiteral("GR_ID"))->SetValue(fieldOf(&drawings, "GR_ID")->AsInteger());
    }
    table->Post();
  }
}
