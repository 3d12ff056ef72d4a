// The main loop of the calculation: check the loads, load and examine the candidates,
// choose the indoor units of a load-based grouping, let the user (or the single
// survivor) decide, and check the change-over box branches of the chosen unit.

#include <QCoreApplication>
#include <QVariant>

#include "Comp/AA_Tolerance.h"
#include "app/uDataModule_Reference.h"
#include "app/uCoreServices.h"
#include "app/uTechnology.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uSelection_Calculation.h"
#include "selection/uSelection_Calculation_Sub.h"
#include "selection/uSelection_Exceptions.h"


namespace {

// Each margin step ends when no line changes; a choice only ever moves a line up its
// finite list of units, so this bound is never reached by a sound catalogue.
constexpr int kMaxChoicePassesPerMargin = 1000;
// A restarted search must move to a larger unit each time; a search that keeps
// restarting without one is given up as finding no unit.
constexpr int kMaxSearchPasses = 200;

bool HasSelectedRow(TMemTable* table) {
  if (!table->Active()) return false;
  for (table->First(); !table->Eof(); table->Next())
    if (table->FieldByName(QStringLiteral("IS_SELECTED"))->AsInteger() == 1) return true;
  return false;
}

}  // namespace

bool TSelection_Calculation::Calculate(bool indoorUnitsGiven) {
  TSelection_Calculation_Sub& w = *Worker;
  int heatingSearchMode = 0, coolingSearchMode = 0;
  w.Lines = Lines;
  w.Parameters = Parameters;
  w.HasGivenOutdoorUnit = ReadGivenOutdoorUnit();
  if (w.HasGivenOutdoorUnit) w.HeatingChoice = HeatingCandidates->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
  w.IndoorUnitsGiven = indoorUnitsGiven;
  if (!w.ChBoxDescriptorSource && DataModule_Selection)
    w.ChBoxDescriptorSource = [] {
      QVariant descriptor;
      DataModule_Selection->GetChBoxGroupInfo(4, -1, descriptor);
      return descriptor.toString();
    };
  w.ReadCalculationParameters();
  w.IndoorUnitReference = IndoorUnitReference;
  if (!w.IndoorUnitReference && DataModule_Selection)
    w.IndoorUnitReference = DataModule_Selection->kbmMemTable_IU_Reference_Selection_Process;

  const bool bit1 = DataModule_Reference && DataModule_Reference->GetTechnologyBit(w.FirstLineCategory) == BitOf(TTechnology::Tessaly);
  const bool loadBased = !indoorUnitsGiven && bit1;
  using Side = TSelection_Calculation_Sub::TSide;
  auto evaluate = [&] {
    if (indoorUnitsGiven || w.UseHeatingLoad)
      w.EvaluateCandidates(true, true, Lines, HeatingCandidates, Side::sdHeating, heatingSearchMode, coolingSearchMode);
    if (!indoorUnitsGiven && (w.UseTotalCoolingLoad || w.UseSensibleCoolingLoad) && bit1)
      w.EvaluateCandidates(true, true, Lines, CoolingCandidates, Side::sdCooling, heatingSearchMode, coolingSearchMode);
  };

  try {
    // Heat exchangers alone need no outdoor unit of their own: chosen by load, every line
    // is of a heat-exchanger type; given, every unit is a heat exchanger.
    if (!Lines->IsEmpty() && (loadBased ? OnlyHeatExchangerLines() : w.IndoorUnitCount == 0))
      throw EALL_HEAT_EXCHANGER();
    if (loadBased) {
      CheckLineLoads();
      SumLineLoads();
    } else {
      w.UseHeatingLoad = true;
    }
    // The switches were read before the loads were known.
    w.DecideDefrosting();
    w.Done = false;
    int searchPasses = 0;
    while (!w.Done) {
      if (++searchPasses > kMaxSearchPasses) throw ENoOutdoorUnitFound(SelectionText(QStringLiteral("_MsgErr_OU_Find")));
      try {
        w.LoadCandidates(Lines, loadBased ? LoadSums : nullptr, HeatingCandidates, CoolingCandidates,
                         heatingSearchMode, coolingSearchMode);
        heatingSearchMode = 1;
        coolingSearchMode = 1;
        if (loadBased) w.DuplicateLinesForCandidates(Lines, HeatingCandidates, CoolingCandidates);
        w.RepeatChoice = true;
        w.Margin = 0.3;
        int passes = 0;
        while (w.RepeatChoice) {
          w.RepeatChoice = loadBased && w.ChooseIndoorUnits(HeatingCandidates, CoolingCandidates);
          evaluate();
          if (!loadBased) break;
          if (!w.RepeatChoice) {
            passes = 0;
            if (tol::Equal(w.Margin, 0.3))
              w.Margin = 0.05;
            else if (tol::Equal(w.Margin, 0.05))
              w.Margin = 0;
            else
              break;
            w.RepeatChoice = true;
          } else if (++passes > kMaxChoicePassesPerMargin) {
            throw ENoIndoorUnitFound(SelectionText(QStringLiteral("_MsgErr_IU_Find")));
          }
        }
        if (!w.HasGivenOutdoorUnit) {
          if (CountCandidates() == 1)
            SelectSingleCandidate();
          else if (ChooseCallback) {
            ChooseCallback(HeatingCandidates, CoolingCandidates);
            // The user cancelled the choice: the run ends without a result, and says why.
            if (!HasSelectedRow(HeatingCandidates) && !HasSelectedRow(CoolingCandidates))
              throw ENoOutdoorUnitFound(SelectionText(QStringLiteral("_MsgErr_OU_Choice_Cancelled")));
          }
        }
        KeepSelectedCandidate();
        w.ChosenFromHeatingTable = ChosenFromHeatingTable;
        if (!w.HasGivenOutdoorUnit) evaluate();

        TMemTable* outdoor = DataModule_Reference ? DataModule_Reference->kbmMemTable_Outdoor_Unit : nullptr;
        if (ChosenOutdoorUnit.isEmpty() || !outdoor ||
            !outdoor->Locate(QStringLiteral("OU_CODE"), ChosenOutdoorUnit))
          throw ENoOutdoorUnitFound(SelectionText(QStringLiteral("_MsgErr_OU_Find")));
        if (loadBased) w.KeepLinesOfOutdoorUnit(ChosenOutdoorUnit, Lines);
        const QString category = outdoor->FieldByName(QStringLiteral("TC_CODE"))->AsString();
        if (DataModule_Reference->TechnologyUsesChBox(category)) {
          TIU_CHGroup_Distribution distribution;
          const QString descriptor = w.ChBoxDescriptorSource ? w.ChBoxDescriptorSource() : QString();
          const int r = distribution.CheckBranches(w.FirstLineCategory, descriptor);
          if (r == 1 || r == 2)
            throw EIU_CHGroup_Distribution::ForBranches(r, distribution.MultiGroupCount, distribution.MaxBranches);
        }
        w.Done = true;
        return true;
      } catch (const EIU_HP_SUM_EXCEED_MAX_OU_HP_Heat&) {
        // Too much for one outdoor unit: the search goes on in its next mode.
        heatingSearchMode = 2;
      } catch (const EIU_HP_SUM_EXCEED_MAX_OU_HP_Cool&) {
        // Too much for one outdoor unit: the search goes on in its next mode.
        coolingSearchMode = 2;
      }
    }
  } catch (const std::exception& e) {
    w.Done = true;
    FailureMessage = ExceptionMessage(e);
    CoreServices().CalculationFailed(FailureMessage);
    QCoreApplication::processEvents();
  }
  return false;
}
