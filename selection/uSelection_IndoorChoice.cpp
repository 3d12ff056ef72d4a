// Indoor units chosen from the loads for every candidate outdoor unit, and each line's
// share of a candidate's corrected capacity.

#include <QVariant>

#include <array>
#include <vector>

#include "Comp/AA_Tolerance.h"
#include "app/uDataModule_Reference.h"
#include "platform/data/NumberText.h"
#include "platform/data/TMemTable.h"
#include "selection/uSelection_Calculation_Sub.h"
#include "selection/uSelection_Exceptions.h"

namespace {

// Picks an indoor unit from the reference table for the load lines of the candidate outdoor units,
// then works out what part of a candidate's corrected capacity a line receives. The lines are
// first copied per candidate, then the choice runs in passes: ChooseIndoorUnits moves short lines
// up to larger units, ComputeLineCapacities writes their corrected capacities, and the next pass
// compares those capacities with the loads again. Margin, RepeatChoice, Changed and the FI_MAX_IU
// mark carry the state between the steps. Reference lookups are cached per first-line category and
// dropped when that category changes. When a search has to start again, KeepLinesOfOutdoorUnit
// brings the lines back to their unchosen state.
QString S(const char* name) { return QLatin1String(name); }


// Maps the 1-based power mode to the word used in column names. Loops over array index m pass m +
// 1, so index 0 is MINIMUM, 1 is NOMINAL and 2 is MAXIMUM. A mode outside 1 to 3 falls back to
// NOMINAL.
const char* modeName(int powerMode) {
  switch (powerMode) {
    case 1: return "MINIMUM";
    case 3: return "MAXIMUM";
    default: return "NOMINAL";
  }
}

// The loads and capacities of the message as the user reads numbers.
QString number(double value) { return FormatFloat(QStringLiteral("#0.00"), value); }

}  // namespace

// The answer is kept per unit code, negative answers included, because the line loops ask for the
// same few units on every pass. Without a reference module the answer is false.
bool TSelection_Calculation_Sub::IsHeatExchangerUnitCached(const QString& indoorUnit) {
  auto it = HeatExchangerUnits.constFind(indoorUnit);
  if (it == HeatExchangerUnits.cend())
    it = HeatExchangerUnits.insert(indoorUnit,
                                   DataModule_Reference && DataModule_Reference->IsHeatExchangerUnit(indoorUnit));
  return it.value();
}

bool TSelection_Calculation_Sub::IsHeatExchangerTypeCached(const QString& type) {
  auto it = HeatExchangerTypes.constFind(type);
  if (it == HeatExchangerTypes.cend())
    it = HeatExchangerTypes.insert(type, DataModule_Reference && DataModule_Reference->IsHeatExchangerType(type));
  return it.value();
}

// Converted values hold for one category, since GetValueForTechnology takes the category as an
// argument. When FirstLineCategory has changed, the values are dropped together with
// UnitRatingsCache, whose entries were built from them.
double TSelection_Calculation_Sub::CapacityValue(const QString& text) {
  if (CapacityCategory != FirstLineCategory) {
    CapacityCategory = FirstLineCategory;
    CapacityValues.clear();
    UnitRatingsCache.clear();
  }
  auto it = CapacityValues.constFind(text);
  if (it == CapacityValues.cend())
    it = CapacityValues.insert(
        text, DataModule_Reference ? DataModule_Reference->GetValueForTechnology(text, FirstLineCategory) : 0.0);
  return it.value();
}

// Gathers horse powers and converted capacities of a unit for the three modes, indexed by mode -
// 1. A unit that cannot be located is cached too, so the table is not searched again for it. The
// returned reference points into UnitRatingsCache, which a category change empties, so do not hold
// it across one.
const TSelection_Calculation_Sub::TUnitRatings& TSelection_Calculation_Sub::UnitRatings(const QString& indoorUnit) {
  // The call is made for its side effect of emptying both caches. It has to come before the lookup
  // below, or ratings converted for the previous category would be returned.
  if (CapacityCategory != FirstLineCategory) CapacityValue(QString());  // a new category: values read again
  auto it = UnitRatingsCache.constFind(indoorUnit);
  if (it != UnitRatingsCache.cend()) return it.value();
  TUnitRatings r;
  r.heatExchanger = IsHeatExchangerUnitCached(indoorUnit);
  TMemTable* units = DataModule_Reference ? DataModule_Reference->kbmMemTable_Indoor_Unit : nullptr;
  if (units && !indoorUnit.isEmpty() && units->Locate(S("IU_CODE"), indoorUnit)) {
    r.found = true;
    for (int m = 0; m < 3; ++m) {
      const QString mm = QLatin1String(modeName(m + 1));
      r.hp[m] = units->FieldByName(QStringLiteral("IU_%1_HORSE_POWER").arg(mm))->AsFloat();
      r.heat[m] = CapacityValue(units->FieldByName(QStringLiteral("IU_%1_HEATING_CAPACITY").arg(mm))->AsString());
      r.cool[m] = CapacityValue(units->FieldByName(QStringLiteral("IU_%1_COOLING_CAPACITY").arg(mm))->AsString());
    }
  }
  return UnitRatingsCache.insert(indoorUnit, r).value();
}

void TSelection_Calculation_Sub::DuplicateLinesForCandidates(TDataSet* lines, TDataSet* heating, TDataSet* cooling) {
  // Counted once, before anything is appended, so that copies are taken from the starting lines
  // and not from other copies. With 2 uncoded lines and 3 candidate rows, the first row claims the
  // 2 lines and the other two append 2 each, giving 6.
  const int n = lines->RecordCount();
  for (TDataSet* table : {heating, cooling}) {
    if (!table->Active()) continue;
    TField* code = table->FieldByName(S("GR_OU_CODE"));
    for (table->First(); !table->Eof(); table->Next()) DuplicateLinesForOutdoorUnit(lines, code->AsString(), n);
  }
}

// Gives one outdoor unit its own set of the first lineCount lines. A line that has no outdoor unit
// code yet is claimed in place; one already claimed is copied to the end of the table. Record
// numbers start at 1, and appending at the end leaves the numbers of the source lines as they
// were.
void TSelection_Calculation_Sub::DuplicateLinesForOutdoorUnit(TDataSet* lines, const QString& outdoorUnit,
                                                              int lineCount) {
  TField* ou = lines->FieldByName(S("GR_OU_CODE"));
  static const char* const copied[] = {"IS_TECHNOLOGY_CATEGORY", "IS_IU_TYPE", "IS_HEAT_LOAD", "IS_TOTAL_COOLING_LOAD",
                                       "IS_SENSIBLE_COOLING_LOAD"};
  for (int i = 1; i <= lineCount; ++i) {
    lines->SetRecNo(i);
    if (ou->AsString().isEmpty()) {
      lines->Edit();
      ou->SetAsString(outdoorUnit);
      lines->Post();
      continue;
    }
    // The values must be read before Append, which moves the cursor off the source line and onto
    // the new, blank one.
    QVariantList values;
    for (const char* name : copied) values << lines->FieldByName(S(name))->Value();
    lines->Append();
    for (int k = 0; k < int(std::size(copied)); ++k) lines->FieldByName(S(copied[k]))->SetValue(values[k]);
    ou->SetAsString(outdoorUnit);
    // Marks the record as a copy, so that KeepLinesOfOutdoorUnit deletes it when it goes back to
    // the original lines.
    lines->FieldByName(S("FI_ORIGINAL"))->SetAsBoolean(false);
    lines->FieldByName(S("FI_MAX_IU"))->SetAsBoolean(false);
    lines->Post();
  }
}

// Makes one pass over both candidate tables. Changed is reset here and set by chooseIndoorUnit
// when a line gets another unit or mode; Calculate repeats the pass while the result is true and
// lowers the margin once it is false.
bool TSelection_Calculation_Sub::ChooseIndoorUnits(TDataSet* heating, TDataSet* cooling) {
  Changed = false;
  ChooseIndoorUnitsOfTable(heating);
  ChooseIndoorUnitsOfTable(cooling);
  return Changed;
}

void TSelection_Calculation_Sub::ChooseIndoorUnitsOfTable(TDataSet* table) {
  if (!table->Active()) return;
  for (table->First(); !table->Eof(); table->Next()) ChooseIndoorUnitsForCandidate(table);
}

// The fields the choice reads and writes.
struct TSelection_Calculation_Sub::TChoiceFields {
  TDataSet *lines, *ref;
  TField *iu, *type, *heat, *total, *sensible, *corrCool, *corrHeat, *mode, *maxIU, *reference, *ou;
  TField* hp[3];
  TField* cap[3][2];  // [power mode - 1][cooling, heating]
  TField *refTc, *refType, *refMode, *refSelected, *refCode, *refReference, *refMinHP, *refNomHP;
  TField* refHP[3];
  TField* refCap[3][2];
  TChoiceFields(TDataSet* line, TDataSet* reference_) : lines(line), ref(reference_) {
    auto l = [line](const char* n) { return line->FieldByName(S(n)); };
    auto r = [this](const char* n) { return ref->FieldByName(S(n)); };
    iu = l("IS_IU_CODE"), type = l("IS_IU_TYPE"), heat = l("IS_HEAT_LOAD"), total = l("IS_TOTAL_COOLING_LOAD");
    sensible = l("IS_SENSIBLE_COOLING_LOAD"), corrCool = l("IS_IU_CORR_COOLING_CAPACITY");
    corrHeat = l("IS_IU_CORR_HEATING_CAPACITY"), mode = l("IS_POWER_MODE"), maxIU = l("FI_MAX_IU");
    reference = l("IS_IU_REFERENCE"), ou = l("GR_OU_CODE");
    refTc = r("TC_CODE"), refType = r("IT_CODE"), refMode = r("IU_POWER_MODE");
    refSelected = r("iu_selected_horse_power"), refCode = r("IU_CODE"), refReference = r("IU_REFERENCE");
    refMinHP = r("IU_MINIMUM_HORSE_POWER"), refNomHP = r("IU_NOMINAL_HORSE_POWER");
    // Column names are put together from mode and side: m = 0 with side = 1 gives
    // IS_IU_MINIMUM_HEATING_CAPACITY in the lines and IU_MINIMUM_HEATING_CAPACITY in the
    // reference.
    for (int m = 0; m < 3; ++m) {
      const QString mm = QLatin1String(modeName(m + 1));
      hp[m] = line->FieldByName(QStringLiteral("IS_IU_%1_HORSE_POWER").arg(mm));
      refHP[m] = ref->FieldByName(QStringLiteral("IU_%1_HORSE_POWER").arg(mm));
      for (int side = 0; side < 2; ++side) {
        const QString ss = side == 0 ? QStringLiteral("COOLING") : QStringLiteral("HEATING");
        cap[m][side] = line->FieldByName(QStringLiteral("IS_IU_%1_%2_CAPACITY").arg(mm, ss));
        refCap[m][side] = ref->FieldByName(QStringLiteral("IU_%1_%2_CAPACITY").arg(mm, ss));
      }
    }
  }
};

// Looks the fields up by name once and reuses them for as long as both dataset pointers stay the
// same. Only the pointers are compared, so the field objects must live as long as the cache entry.
const TSelection_Calculation_Sub::TChoiceFields& TSelection_Calculation_Sub::ChoiceFields() {
  if (!ChoiceFieldCache || ChoiceFieldCache->lines != Lines || ChoiceFieldCache->ref != IndoorUnitReference)
    ChoiceFieldCache = std::make_shared<TChoiceFields>(Lines, IndoorUnitReference);
  return *ChoiceFieldCache;
}

// Handles the lines that carry this candidate's code, which DuplicateLinesForCandidates gave them.
// It moves the cursor of Lines, so a caller must not rely on its position afterwards.
void TSelection_Calculation_Sub::ChooseIndoorUnitsForCandidate(TDataSet* candidate) {
  if (!IndoorUnitReference) return;
  const QString code = candidate->FieldByName(S("GR_OU_CODE"))->AsString();
  const double minIUCapacity = candidate->FieldByName(S("OU_MIN_IU_CAPACITY"))->AsFloat();
  const TChoiceFields& fields = ChoiceFields();
  for (Lines->First(); !Lines->Eof(); Lines->Next())
    if (fields.ou->AsString() == code) chooseIndoorUnit(Lines, fields, minIUCapacity);
}

// Does the same choice for the current record of the given dataset. The fields are looked up
// afresh, so the cached set for Lines is left alone.
void TSelection_Calculation_Sub::ChooseIndoorUnitOfLine(TDataSet* candidate, TDataSet* line) {
  if (!IndoorUnitReference) return;
  const TChoiceFields fields(line, IndoorUnitReference);
  chooseIndoorUnit(line, fields, candidate->FieldByName(S("OU_MIN_IU_CAPACITY"))->AsFloat());
}

// Keeps, picks or enlarges the unit of the current line. A line moves up at most one step in horse
// power per call, and its corrected capacities are not touched here, so ComputeLineCapacities has
// to run before the next call can judge the new unit. Example: for a load of 5.0, a capacity of
// 4.8 is enough at margin 0.3 (4.7 needed), but at margin 0.05 (4.95 needed) the line goes on to a
// larger unit.
void TSelection_Calculation_Sub::chooseIndoorUnit(TDataSet* line, const TChoiceFields& F, double minIUCapacity) {
  // No capacity known yet: the first choice. Otherwise a line whose capacities cover
  // every compared load within the margin keeps its unit (the usual case, so it is
  // decided first).
  const double corrCool = F.corrCool->AsFloat();
  const double corrHeat = F.corrHeat->AsFloat();
  const bool firstChoice = tol::AtMost(corrCool, 0) && tol::AtMost(corrHeat, 0);
  if (!firstChoice) {
    bool shortOfLoad = false;
    auto shortOf = [&](double load, double capacity) {
      if (tol::Below(capacity, load - Margin)) shortOfLoad = true;
    };
    if (CheckSensibleCooling) shortOf(F.sensible->AsFloat(), corrCool);
    if (CheckTotalCooling) shortOf(F.total->AsFloat(), corrCool);
    if (CheckHeating) shortOf(F.heat->AsFloat(), corrHeat);
    if (!shortOfLoad) return;
  }

  const QString currentUnit = F.iu->AsString();
  // A heat exchanger already on the line is kept, whatever the loads say.
  if (IsHeatExchangerUnitCached(currentUnit)) return;
  TDataSet* ref = IndoorUnitReference;
  const QString type = F.type->AsString();
  const int currentMode = F.mode->AsInteger();
  // A mode outside 1 to 3 has no horse power column to read. With 0 as the current power, the
  // first reference row with a positive selected power counts as larger.
  const double currentHP = currentMode >= 1 && currentMode <= 3 ? F.hp[currentMode - 1]->AsFloat() : 0;

  // Both caches depend on the category: the first rows are located within it, and the capacities
  // are converted for it by CapacityValue. They are keyed by type and by record number, so the
  // rows of the reference table must keep their places while the caches are in use.
  if (ReferenceFirstRowCategory != FirstLineCategory) {
    ReferenceFirstRowCategory = FirstLineCategory;
    ReferenceFirstRow.clear();
    ReferenceCapacities.clear();
  }
  auto first = ReferenceFirstRow.constFind(type);
  if (first == ReferenceFirstRow.cend())
    first = ReferenceFirstRow.insert(
        type, ref->Locate(S("TC_CODE;IT_CODE"), QVariantList{FirstLineCategory, type}) ? ref->RecNo() : 0);
  if (first.value() == 0) return;  // no unit of the type in the category: the line stays as it is

  ref->SetRecNo(first.value());
  bool take = false;
  // The walk starts at the first row of the type and stops where category or type changes, so the
  // rows of one type must stand together. They must also run from small to large, because the
  // first acceptable row is taken.
  while (!ref->Eof() && F.refTc->AsString() == FirstLineCategory && F.refType->AsString() == type) {
    bool acceptable;
    if (firstChoice) {
      // The smallest unit that reaches the outdoor unit's minimum indoor-unit power.
      const int mode = F.refMode->AsInteger();
      // The mode of the row decides which power is compared. With a minimum of 1.5, a mode 1 row
      // of minimum power 1.0 is passed over and a mode 2 row of nominal power 1.5 is taken; a mode
      // 3 row is accepted without a comparison.
      acceptable = !((mode == 1 && F.refMinHP->AsFloat() < minIUCapacity) ||
                     (mode == 2 && F.refNomHP->AsFloat() < minIUCapacity));
    } else {
      acceptable = tol::Exceeds(F.refSelected->AsFloat(), currentHP);  // the next larger unit
    }
    if (acceptable) {
      take = true;
      break;
    }
    ref->Next();
  }
  // Past the last unit of the type: back to it, the largest one (at the end of the table
  // the cursor still stands on it).
  const bool largest = !take;
  if (largest && !ref->Eof()) ref->Prior();

  const QString unit = F.refCode->AsString();
  const int mode = F.refMode->AsInteger();
  // A line already on its largest row comes back to that same row, so unit and mode are equal and
  // Changed stays as it was. That lets the passes end even though the line is still short of its
  // load.
  if (unit != currentUnit || mode != currentMode) Changed = true;
  line->Edit();
  F.iu->SetAsString(unit);
  F.reference->SetValue(F.refReference->Value());
  // The six converted capacities are kept per reference row at index m * 2 + side, so nominal
  // heating is at 1 * 2 + 1 = 3. Reading and writing below must use the same order.
  auto capacities = ReferenceCapacities.constFind(ref->RecNo());
  if (capacities == ReferenceCapacities.cend()) {
    std::array<double, 6> values;
    for (int m = 0; m < 3; ++m)
      for (int side = 0; side < 2; ++side) values[size_t(m * 2 + side)] = CapacityValue(F.refCap[m][side]->AsString());
    capacities = ReferenceCapacities.insert(ref->RecNo(), values);
  }
  for (int m = 0; m < 3; ++m) {
    F.hp[m]->SetValue(F.refHP[m]->Value());
    for (int side = 0; side < 2; ++side) F.cap[m][side]->SetAsFloat((*capacities)[size_t(m * 2 + side)]);
  }
  F.mode->SetAsInteger(mode);
  // Set for the final check in ComputeLineCapacities, which looks only at lines known to have no
  // larger unit left.
  if (largest) F.maxIU->SetAsBoolean(true);
  line->Post();
}

// Writes the corrected capacities of the lines that count for outdoorUnit and returns their sums.
// The sums start at zero on every call and leave out heat exchanger units. In the final check it
// can throw instead of returning, and the lines may then already have been reduced and cleared by
// RaiseSumExceedsMaxOU.
void TSelection_Calculation_Sub::ComputeLineCapacities(TDataSet* candidate, TSide side, TDataSet* lines,
                                                       double coolCapSum, double heatCapSum, double corrCool,
                                                       double corrHeat, const QString& outdoorUnit,
                                                       double& indoorCorrHeatSum, double& indoorCorrCoolSum) {
  indoorCorrHeatSum = indoorCorrCoolSum = 0;
  const bool combination = IsCombinationCategory(FirstLineCategory);
  const double nomHeat = FieldOf(candidate, "OU_NOMINAL_HEATING_CAPACITY")->AsFloat();
  const double nomCool = FieldOf(candidate, "OU_NOMINAL_COOLING_CAPACITY")->AsFloat();
  TField* ou = FieldOf(lines, "GR_OU_CODE");
  TField* iu = FieldOf(lines, "IS_IU_CODE");
  TField* corrHeatField = FieldOf(lines, "IS_IU_CORR_HEATING_CAPACITY");
  TField* corrCoolField = FieldOf(lines, "IS_IU_CORR_COOLING_CAPACITY");
  TField* typeField = FieldOf(lines, "IS_IU_TYPE");
  TField* modeField = FieldOf(lines, "IS_POWER_MODE");
  TField* maxIUField = FieldOf(lines, "FI_MAX_IU");
  TField* heatLoadField = FieldOf(lines, "IS_HEAT_LOAD");
  TField* totalLoadField = FieldOf(lines, "IS_TOTAL_COOLING_LOAD");
  TField* sensibleLoadField = FieldOf(lines, "IS_SENSIBLE_COOLING_LOAD");
  const TModeCapacityFields capacities = ModeCapacityFields(lines);
  // With both sums at 0 there is nothing to divide by. The stored corrected capacities are then
  // left unchanged and merely added up.
  const bool share = coolCapSum != 0 || heatCapSum != 0;
  // The check must wait for a load-based choice that has settled at margin 0. Earlier, a short
  // line may still be moved to a larger unit by the next pass.
  const bool finalCheck = !IndoorUnitsGiven && !RepeatChoice && tol::AtMost(Margin, 0);
  for (lines->First(); !lines->Eof(); lines->Next()) {
    // Nothing to share and nothing to check: only the lines' corrected capacities count.
    if (!share && corrHeatField->IsNull() && corrCoolField->IsNull() && !(finalCheck && maxIUField->AsBoolean()))
      continue;
    const QString lineOu = ou->AsString();
    if (!LineCountsFor(lineOu, outdoorUnit)) continue;
    const QString unit = iu->AsString();
    if (IsHeatExchangerUnitCached(unit)) continue;
    if (share) {
      const double sensF = UseSensibleCF ? GetSensibleCF(unit) : 1;
      // Turns mode 1 to 3 into index 0 to 2. Combination categories use nominal capacities
      // whatever the line's mode, and an out-of-range mode also falls back to nominal.
      int m = combination ? 1 : modeField->AsInteger() - 1;
      if (m < 0 || m > 2) m = 1;
      const double lineHeat = capacities.heat[m]->AsFloat();
      const double lineCool = capacities.cool[m]->AsFloat();
      // Read only where a share is taken.
      auto exchangerType = [&] {
        return LinesMayHoldHeatExchangerTypes && IsHeatExchangerTypeCached(typeField->AsString());
      };
      // An invalid value stands for null.
      QVariant heat, cool;
      // The indoor units ask for at least what the outdoor unit gives (within the
      // tolerance): each line gets its share; otherwise its own capacity.
      if (heatCapSum != 0 && lineHeat != 0) {
        double v = lineHeat;
        if (tol::Reaches(heatCapSum, corrHeat)) {
          // A line of 4 in a sum of 16, with a corrected capacity of 12, gets 4 * 12 / 16 = 3. For
          // a heat exchanger type the line instead keeps its own capacity less its part of the
          // drop from nominal to corrected: with a nominal 14 that is 4 + 3 - 14 * 4 / 16 = 3.5.
          v = lineHeat * corrHeat / heatCapSum;
          if (exchangerType()) v = lineHeat + v - nomHeat * lineHeat / heatCapSum;
        }
        heat = v;
      }
      // Only the sensible part of a line's cooling counts, whichever way it is found.
      if (coolCapSum != 0 && lineCool != 0) {
        // With a line capacity of 4 and a factor of 0.8, the line counts as 3.2 on its own. If the
        // sum is 16 and the corrected capacity 12, the share becomes 4 * 0.8 * 12 / 16 = 2.4.
        double v = lineCool * sensF;
        if (tol::Reaches(coolCapSum, corrCool)) {
          v = lineCool * sensF * corrCool / coolCapSum;
          if (exchangerType()) v = lineCool + v - nomCool * lineCool * sensF / coolCapSum;
        }
        cool = v;
      }
      // Avoids an Edit and Post when neither value differs. A null field matches only a missing
      // value, so a stored 0 is not taken for null.
      auto same = [](TField* f, const QVariant& v) {
        return v.isValid() ? !f->IsNull() && f->AsFloat() == v.toDouble() : f->IsNull();
      };
      if (!same(corrHeatField, heat) || !same(corrCoolField, cool)) {
        lines->Edit();
        // A side without a value is cleared, so that a share from an earlier pass does not remain
        // and enter the sums or the load checks.
        if (heat.isValid()) corrHeatField->SetAsFloat(heat.toDouble()); else corrHeatField->Clear();
        if (cool.isValid()) corrCoolField->SetAsFloat(cool.toDouble()); else corrCoolField->Clear();
        lines->Post();
      }
    }

    // At margin 0, once the choice has settled: a line on its largest unit that still
    // falls short needs a larger outdoor unit, or there is none.
    if (finalCheck && maxIUField->AsBoolean()) {
      const double heatLoad = heatLoadField->AsFloat();
      const double totalLoad = totalLoadField->AsFloat();
      const double sensibleLoad = sensibleLoadField->AsFloat();
      bool covered = true;
      if (CheckSensibleCooling) covered = CoversLoad(sensibleLoad, corrCoolField->AsFloat());
      if (CheckTotalCooling) covered = covered && CoversLoad(totalLoad, corrCoolField->AsFloat());
      if (CheckHeating) covered = covered && CoversLoad(heatLoad, corrHeatField->AsFloat());
      if (!covered) {
        // RaiseSumExceedsMaxOU throws, so the message below is built only when the candidate is
        // marked as the biggest outdoor unit. For a smaller one, Calculate catches the exception
        // and searches again in mode 2 for that side.
        if (!candidate->FieldByName(S("IS_BIGGEST_OU"))->AsBoolean()) RaiseSumExceedsMaxOU(side, lines);
        const QString crlf = QLatin1String(kCrLf);
        QString shortName = FirstLineCategory;
        if (DataModule_Reference) {
          const QVariant v = DataModule_Reference->kbmMemTable_Technology_Category->Lookup(
              S("TC_CODE"), FirstLineCategory, S("TC_SHORT_NAME"));
          if (!v.isNull()) shortName = v.toString();
        }
        QString m = SelectionText(S("_MsgErr_OU_Find")) + crlf + SelectionText(S("_MsgErr_Make_More_Groups")) + crlf +
                    QStringLiteral("-") + crlf + SelectionText(S("_MsgErr_IU_Find")) + crlf +
                    SelectionText(S("_MsgTechnology")) + u' ' + shortName + crlf + SelectionText(S("_MsgOUCode")) +
                    u' ' + outdoorUnit + crlf + SelectionText(S("_MsgType")) + u' ' +
                    lines->FieldByName(S("IS_IU_TYPE"))->AsString() + crlf;
        const QString total = SelectionText(S("_MsgTotalCoolLoad")) + u' ' + number(totalLoad) + crlf;
        const QString sensible = SelectionText(S("_MsgSensibleCoolLoad")) + u' ' + number(sensibleLoad) + crlf;
        const QString heat = SelectionText(S("_MsgHeatLoad")) + u' ' + number(heatLoad) + crlf;
        // One cooling load is reported: the total when it is checked, and the sensible one only
        // when the total is not.
        if (CheckTotalCooling)
          m += total;
        else if (CheckSensibleCooling)
          m += sensible;
        if (CheckHeating) m += heat;
        m += SelectionText(S("_Text_Max_Corrected_Cool_Load")) + QStringLiteral(" : ") +
             number(corrCoolField->AsFloat()) + crlf + SelectionText(S("_Text_Max_Corrected_Heat_Load")) +
             QStringLiteral(" : ") + number(corrHeatField->AsFloat());
        throw ENoIndoorUnitFound(m);
      }
    }
    // Read back from the fields, so a line whose share was not recomputed adds its stored value.
    indoorCorrHeatSum += corrHeatField->AsFloat();
    indoorCorrCoolSum += corrCoolField->AsFloat();
  }
}

// Index 0 is minimum, 1 nominal and 2 maximum, matching a line's power mode minus 1.
TSelection_Calculation_Sub::TModeCapacityFields TSelection_Calculation_Sub::ModeCapacityFields(TDataSet* lines) {
  static const char* const heatNames[3] = {"IS_IU_MINIMUM_HEATING_CAPACITY", "IS_IU_NOMINAL_HEATING_CAPACITY",
                                           "IS_IU_MAXIMUM_HEATING_CAPACITY"};
  static const char* const coolNames[3] = {"IS_IU_MINIMUM_COOLING_CAPACITY", "IS_IU_NOMINAL_COOLING_CAPACITY",
                                           "IS_IU_MAXIMUM_COOLING_CAPACITY"};
  TModeCapacityFields fields;
  for (int m = 0; m < 3; ++m) {
    fields.heat[m] = FieldOf(lines, heatNames[m]);
    fields.cool[m] = FieldOf(lines, coolNames[m]);
  }
  return fields;
}

// Accepts a capacity that is short by no more than Margin, with the tolerance on top. At margin
// 0.05 a load of 5.0 is covered by 4.95; in the final check Margin is down to 0 and only the
// tolerance remains.
bool TSelection_Calculation_Sub::CoversLoad(double load, double capacity) const {
  return tol::Reaches(capacity, load - Margin);
}

// Resets the lines before throwing, because Calculate reacts by loading candidates and duplicating
// the lines again, which needs original lines without an outdoor unit code. The side selects the
// exception type, and with it which search mode is raised.
void TSelection_Calculation_Sub::RaiseSumExceedsMaxOU(TSide side, TDataSet* lines) {
  KeepLinesOfOutdoorUnit(QString(), lines);
  if (side == sdHeating) throw EIU_HP_SUM_EXCEED_MAX_OU_HP_Heat();
  throw EIU_HP_SUM_EXCEED_MAX_OU_HP_Cool();
}

// Works in two ways. With a code it keeps that unit's lines together with their chosen indoor
// units; with an empty code it keeps the original lines and wipes the choice made on them.
// Inactive or empty tables are left alone.
void TSelection_Calculation_Sub::KeepLinesOfOutdoorUnit(const QString& outdoorUnit, TDataSet* lines) {
  if (!lines->Active() || lines->IsEmpty()) return;
  TField* ou = lines->FieldByName(S("GR_OU_CODE"));
  TField* original = lines->FieldByName(S("FI_ORIGINAL"));
  lines->First();
  while (!lines->Eof()) {
    // Delete leaves the cursor on the following record, so Next is called only when the record is
    // kept; calling it after both would skip records.
    if (outdoorUnit.isEmpty() ? !original->AsBoolean() : ou->AsString() != outdoorUnit)
      lines->Delete();
    else
      lines->Next();
  }
  static const char* const cleared[] = {
      "IS_IU_CODE",  "IS_IU_REFERENCE", "IS_IU_MINIMUM_HORSE_POWER", "IS_IU_NOMINAL_HORSE_POWER",
      "IS_IU_MAXIMUM_HORSE_POWER", "IS_IU_MINIMUM_COOLING_CAPACITY", "IS_IU_NOMINAL_COOLING_CAPACITY",
      "IS_IU_MAXIMUM_COOLING_CAPACITY", "IS_IU_MINIMUM_HEATING_CAPACITY", "IS_IU_NOMINAL_HEATING_CAPACITY",
      "IS_IU_MAXIMUM_HEATING_CAPACITY", "IS_IU_CORR_COOLING_CAPACITY", "IS_IU_CORR_HEATING_CAPACITY",
      "IS_POWER_MODE", "FI_MAX_IU"};
  std::vector<TField*> clearedFields;
  // Wiping the corrected capacities makes chooseIndoorUnit treat the line as a first choice again,
  // and wiping FI_MAX_IU keeps an old mark from setting off the final check.
  if (outdoorUnit.isEmpty())
    for (const char* name : cleared) clearedFields.push_back(lines->FieldByName(S(name)));
  for (lines->First(); !lines->Eof(); lines->Next()) {
    lines->Edit();
    // Cleared in both cases. After a reset, DuplicateLinesForOutdoorUnit relies on the empty code
    // to claim the line in place instead of copying it.
    ou->Clear();
    for (TField* field : clearedFields) field->Clear();
    lines->Post();
  }
}
