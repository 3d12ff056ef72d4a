// Indoor units chosen from the loads for every candidate outdoor unit, and each line's
// share of a candidate's corrected capacity.

#include <QVariant>

#include "app/uDataModule_Reference.h"
#include "platform/data/TMemTable.h"
#include "selection/uSelection_Calculation_Sub.h"
#include "selection/uSelection_Exceptions.h"

namespace {

constexpr double kTol = 1e-4;

QString S(const char* name) { return QLatin1String(name); }

bool isHeatExchangerUnit(const QString& code) {
  return DataModule_Reference && DataModule_Reference->IsHeatExchangerUnit(code);
}

const char* modeName(int powerMode) {
  switch (powerMode) {
    case 1: return "MINIMUM";
    case 3: return "MAXIMUM";
    default: return "NOMINAL";
  }
}

QString number(double value) { return QString::number(value, 'f', 2); }

}  // namespace

void TSelection_Calculation_Sub::DuplicateLinesForCandidates(TDataSet* lines, TDataSet* heating, TDataSet* cooling) {
  const int n = lines->RecordCount();
  for (TDataSet* table : {heating, cooling}) {
    if (!table->Active()) continue;
    TField* code = table->FieldByName(S("GR_OU_CODE"));
    for (table->First(); !table->Eof(); table->Next()) DuplicateLinesForOutdoorUnit(lines, code->AsString(), n);
  }
}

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
    QVariantList values;
    for (const char* name : copied) values << lines->FieldByName(S(name))->Value();
    lines->Append();
    for (int k = 0; k < int(std::size(copied)); ++k) lines->FieldByName(S(copied[k]))->SetValue(values[k]);
    ou->SetAsString(outdoorUnit);
    lines->FieldByName(S("FI_ORIGINAL"))->SetAsBoolean(false);
    lines->FieldByName(S("FI_MAX_IU"))->SetAsBoolean(false);
    lines->Post();
  }
}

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

void TSelection_Calculation_Sub::ChooseIndoorUnitsForCandidate(TDataSet* candidate) {
  const QString code = candidate->FieldByName(S("GR_OU_CODE"))->AsString();
  TField* ou = Lines->FieldByName(S("GR_OU_CODE"));
  for (Lines->First(); !Lines->Eof(); Lines->Next())
    if (ou->AsString() == code) ChooseIndoorUnitOfLine(candidate, Lines);
}

void TSelection_Calculation_Sub::ChooseIndoorUnitOfLine(TDataSet* candidate, TDataSet* line) {
  const QString currentUnit = line->FieldByName(S("IS_IU_CODE"))->AsString();
  if (isHeatExchangerUnit(currentUnit)) return;
  TDataSet* ref = IndoorUnitReference;
  if (!ref) return;
  const QString type = line->FieldByName(S("IS_IU_TYPE"))->AsString();
  const double heatLoad = line->FieldByName(S("IS_HEAT_LOAD"))->AsFloat();
  const double totalLoad = line->FieldByName(S("IS_TOTAL_COOLING_LOAD"))->AsFloat();
  const double sensibleLoad = line->FieldByName(S("IS_SENSIBLE_COOLING_LOAD"))->AsFloat();
  const double corrCool = line->FieldByName(S("IS_IU_CORR_COOLING_CAPACITY"))->AsFloat();
  const double corrHeat = line->FieldByName(S("IS_IU_CORR_HEATING_CAPACITY"))->AsFloat();
  const int currentMode = line->FieldByName(S("IS_POWER_MODE"))->AsInteger();
  double currentHP = 0;
  if (currentMode >= 1 && currentMode <= 3)
    currentHP = line->FieldByName(QStringLiteral("IS_IU_%1_HORSE_POWER").arg(QLatin1String(modeName(currentMode))))->AsFloat();

  if (!ref->Locate(S("TC_CODE;IT_CODE"), QVariantList{FirstLineCategory, type})) return;
  TField* refTc = ref->FieldByName(S("TC_CODE"));
  TField* refType = ref->FieldByName(S("IT_CODE"));
  TField* refMode = ref->FieldByName(S("IU_POWER_MODE"));
  TField* refSelected = ref->FieldByName(S("iu_selected_horse_power"));
  const double minIUCapacity = candidate->FieldByName(S("OU_MIN_IU_CAPACITY"))->AsFloat();
  const bool firstChoice = corrCool < kTol && corrHeat < kTol;

  bool found = false, take = false, largest = false;
  while (!ref->Eof() && refTc->AsString() == FirstLineCategory && refType->AsString() == type) {
    bool acceptable = true;
    if (firstChoice) {
      found = true;
      const int mode = refMode->AsInteger();
      if ((mode == 1 && ref->FieldByName(S("IU_MINIMUM_HORSE_POWER"))->AsFloat() < minIUCapacity) ||
          (mode == 2 && ref->FieldByName(S("IU_NOMINAL_HORSE_POWER"))->AsFloat() < minIUCapacity))
        acceptable = false;
    } else {
      auto shortOf = [&](double load, double capacity) {
        if (capacity + kTol >= load - Margin) return;
        found = true;
        if (acceptable) acceptable = refSelected->AsFloat() > currentHP + kTol;
      };
      if (CheckSensibleCooling) shortOf(sensibleLoad, corrCool);
      if (CheckTotalCooling) shortOf(totalLoad, corrCool);
      if (CheckHeating) shortOf(heatLoad, corrHeat);
    }
    if (acceptable) {
      take = true;
      break;
    }
    ref->Next();
  }
  if (!take) {
    // Past the last unit of the type: back to it, the largest one (at the end of the
    // table the cursor still stands on it).
    if (!ref->Eof()) ref->Prior();
    found = largest = true;
  }
  if (!found) return;

  const QString unit = ref->FieldByName(S("IU_CODE"))->AsString();
  const int mode = refMode->AsInteger();
  if (unit != currentUnit || mode != currentMode) Changed = true;
  line->Edit();
  line->FieldByName(S("IS_IU_CODE"))->SetAsString(unit);
  line->FieldByName(S("IS_IU_REFERENCE"))->SetValue(ref->FieldByName(S("IU_REFERENCE"))->Value());
  for (const char* m : {"MINIMUM", "NOMINAL", "MAXIMUM"}) {
    const QString mm = QLatin1String(m);
    line->FieldByName(QStringLiteral("IS_IU_%1_HORSE_POWER").arg(mm))
        ->SetValue(ref->FieldByName(QStringLiteral("IU_%1_HORSE_POWER").arg(mm))->Value());
    for (const char* side : {"COOLING", "HEATING"}) {
      const QString s = QLatin1String(side);
      const QString text = ref->FieldByName(QStringLiteral("IU_%1_%2_CAPACITY").arg(mm, s))->AsString();
      line->FieldByName(QStringLiteral("IS_IU_%1_%2_CAPACITY").arg(mm, s))
          ->SetAsFloat(DataModule_Reference->GetValueForTechnology(text, FirstLineCategory));
    }
  }
  line->FieldByName(S("IS_POWER_MODE"))->SetAsInteger(mode);
  if (largest) line->FieldByName(S("FI_MAX_IU"))->SetAsBoolean(true);
  line->Post();
}

void TSelection_Calculation_Sub::ComputeLineCapacities(TDataSet* candidate, TSide side, TDataSet* lines,
                                                       double coolCapSum, double heatCapSum, double corrCool,
                                                       double corrHeat, const QString& outdoorUnit,
                                                       double& indoorCorrHeatSum, double& indoorCorrCoolSum) {
  indoorCorrHeatSum = indoorCorrCoolSum = 0;
  const bool combination = IsCombinationCategory(FirstLineCategory);
  const double nomHeat = candidate->FieldByName(S("OU_NOMINAL_HEATING_CAPACITY"))->AsFloat();
  const double nomCool = candidate->FieldByName(S("OU_NOMINAL_COOLING_CAPACITY"))->AsFloat();
  TField* ou = lines->FieldByName(S("GR_OU_CODE"));
  TField* iu = lines->FieldByName(S("IS_IU_CODE"));
  TField* corrHeatField = lines->FieldByName(S("IS_IU_CORR_HEATING_CAPACITY"));
  TField* corrCoolField = lines->FieldByName(S("IS_IU_CORR_COOLING_CAPACITY"));
  for (lines->First(); !lines->Eof(); lines->Next()) {
    const QString lineOu = ou->AsString();
    if (!lineOu.isEmpty() && lineOu != outdoorUnit) continue;
    if (isHeatExchangerUnit(iu->AsString())) continue;
    const double sensF = UseSensibleCF ? GetSensibleCF(iu->AsString()) : 1;
    const QString mode =
        QLatin1String(combination ? "NOMINAL" : modeName(lines->FieldByName(S("IS_POWER_MODE"))->AsInteger()));
    const double lineHeat = lines->FieldByName(QStringLiteral("IS_IU_%1_HEATING_CAPACITY").arg(mode))->AsFloat();
    const double lineCool = lines->FieldByName(QStringLiteral("IS_IU_%1_COOLING_CAPACITY").arg(mode))->AsFloat();
    const bool exchangerType =
        DataModule_Reference && DataModule_Reference->IsHeatExchangerType(lines->FieldByName(S("IS_IU_TYPE"))->AsString());
    if (coolCapSum != 0 || heatCapSum != 0) {
      lines->Edit();
      if (heatCapSum == 0 || lineHeat == 0) {
        corrHeatField->Clear();
      } else if (heatCapSum >= corrHeat) {
        double v = lineHeat * corrHeat / heatCapSum;
        if (exchangerType) v = lineHeat + v - nomHeat * lineHeat / heatCapSum;
        corrHeatField->SetAsFloat(v);
      } else {
        corrHeatField->SetAsFloat(lineHeat);
      }
      if (coolCapSum == 0 || lineCool == 0) {
        corrCoolField->Clear();
      } else if (coolCapSum >= corrCool) {
        double v = lineCool * sensF * corrCool / coolCapSum;
        if (exchangerType) v = lineCool + v - nomCool * lineCool * sensF / coolCapSum;
        corrCoolField->SetAsFloat(v);
      } else {
        corrCoolField->SetAsFloat(lineCool);
      }
      lines->Post();
    }

    // At margin 0, once the choice has settled: a line on its largest unit that still
    // falls short needs a larger outdoor unit, or there is none.
    if (!IndoorUnitsGiven && !RepeatChoice && Margin <= kTol && lines->FieldByName(S("FI_MAX_IU"))->AsBoolean()) {
      const double heatLoad = lines->FieldByName(S("IS_HEAT_LOAD"))->AsFloat();
      const double totalLoad = lines->FieldByName(S("IS_TOTAL_COOLING_LOAD"))->AsFloat();
      const double sensibleLoad = lines->FieldByName(S("IS_SENSIBLE_COOLING_LOAD"))->AsFloat();
      bool covered = true;
      if (CheckSensibleCooling) covered = CoversLoad(sensibleLoad, corrCoolField->AsFloat());
      if (CheckTotalCooling) covered = covered && CoversLoad(totalLoad, corrCoolField->AsFloat());
      if (CheckHeating) covered = covered && CoversLoad(heatLoad, corrHeatField->AsFloat());
      if (!covered) {
        if (!candidate->FieldByName(S("IS_BIGGEST_OU"))->AsBoolean()) {
          KeepLinesOfOutdoorUnit(QString(), lines);
          if (side == sdHeating) throw EIU_HP_SUM_EXCEED_MAX_OU_HP_Heat();
          throw EIU_HP_SUM_EXCEED_MAX_OU_HP_Cool();
        }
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
    indoorCorrHeatSum += corrHeatField->AsFloat();
    indoorCorrCoolSum += corrCoolField->AsFloat();
  }
}

void TSelection_Calculation_Sub::KeepLinesOfOutdoorUnit(const QString& outdoorUnit, TDataSet* lines) {
  if (!lines->Active() || lines->IsEmpty()) return;
  TField* ou = lines->FieldByName(S("GR_OU_CODE"));
  TField* original = lines->FieldByName(S("FI_ORIGINAL"));
  lines->First();
  while (!lines->Eof()) {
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
  for (lines->First(); !lines->Eof(); lines->Next()) {
    lines->Edit();
    ou->Clear();
    if (outdoorUnit.isEmpty())
      for (const char* name : cleared) lines->FieldByName(S(name))->Clear();
    lines->Post();
  }
}
