/*
 * Builds a calculation object from a grouping's row and lines, runs it when the grouping has no
 * stored result, and stores the outcome back into the same datasets. RecalculateGroup fills the
 * parameters and lines first; when the outdoor unit is already known, it then puts that unit as a
 * selected row into the heating candidates. WriteBackCalculation and ConnectionRateWithinBounds
 * both read the first row of the table that ChosenFromHeatingTable points to. Lines are paired by
 * position on the way back, so groupLines must keep its order between recalculation and
 * write-back.
 */
#include "selection/uGroup_Recalculation.h"

#include <QCoreApplication>
#include <QVariant>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Tolerance.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Reference.h"
#include "app/uTechnology.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uAutoGrouping.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uSelection_Calculation.h"
#include "selection/uSelection_Calculation_Sub.h"
#include "selection/uSelection_Exceptions.h"
#include "selection/internal/uSelectionFields.h"

using namespace selection_fields;

namespace {

// Restores the lines' position and calculated fields however the recalculation ends.
class LinesGuard {
 public:
  // The bookmark is taken only from an open dataset with rows; otherwise it stays empty and the
  // destructor leaves the position alone.
  explicit LinesGuard(TDataSet* lines) : lines_(lines) {
    autoCalc_ = lines->AutoCalcFields();
    recalc_ = lines->RecalcOnFetch();
    if (lines->Active() && !lines->IsEmpty()) mark_ = lines->GetBookmark();
  }
  // The two switches are restored before the jump, so the dataset arrives on its old row with its
  // normal settings. A dataset that was closed meanwhile, or a row that is gone, is not an error:
  // the jump is skipped.
  ~LinesGuard() {
    lines_->SetAutoCalcFields(autoCalc_);
    lines_->SetRecalcOnFetch(recalc_);
    if (!mark_.isEmpty() && lines_->Active() && lines_->BookmarkValid(mark_)) lines_->GotoBookmark(mark_);
  }

 private:
  TDataSet* lines_;
  TBookmark mark_;
  bool autoCalc_ = true, recalc_ = true;
};

// The value travels as a variant, so one helper serves text and number fields alike.
void copyField(TDataSet* from, const char* fromName, TDataSet* to, const char* toName) {
  to->FieldByName(S(toName))->SetValue(from->FieldByName(S(fromName))->Value());
}

// Declared ahead because WriteBackCalculation calls it before its definition further down.
void writeBack(TSelection_Calculation* calc, TDataSet* group, TDataSet* groupLines);

// The nominal values of a packaged grouping's outdoor unit are those of the combination its
// lines make with it (a mono-split's capacities those of its indoor unit); left unset when the
// lines make none.
void setCombinationNominals(TDataSet* heating, TDataSet* groupLines, const QString& category, const QString& unit) {
  TDataModule_Selection* sel = DataModule_Selection;
  if (!sel || !DataModule_Reference || groupLines->IsEmpty() || !groupLines->FindField(S("iu_selected_horse_power")))
    return;
  const int bit = DataModule_Reference->GetTechnologyBit(category);
  TMemTable* combinations = sel->CombinationTable(bit);
  if (!combinations) return;
  // Both the grouping id and the indoor unit's capacities below are read from the last line, which
  // is also the line the caller's category comes from. The row is not restored here; the caller's
  // LinesGuard does that.
  groupLines->Last();
  const int groupId = groupLines->FieldByName(S("GR_ID"))->AsInteger();
  if (!sel->LocateCombination(groupLines, groupId, bit, false, unit, nullptr) || combinations->Eof()) return;
  // Reads the current row of the combination table, so it may only be called after the locate
  // above has succeeded.
  auto number = [combinations](const char* name) {
    return StrToFloatDotComma(combinations->FieldByName(S(name))->AsString(), true);
  };
  // Both the grouping's category and the combination found must be MONO for the line's capacities
  // to be used. The horse power comes from the combination in either case.
  const bool mono = category == QLatin1String("MONO") &&
                    combinations->FieldByName(S("FI_TECHNO_CAT"))->AsString() == QLatin1String("MONO");
  TField* lineHeat = groupLines->FindField(S("iu_nominal_heating_capacity"));
  TField* lineCool = groupLines->FindField(S("iu_nominal_cooling_capacity"));
  heating->FieldByName(S("OU_NOMINAL_HEATING_CAPACITY"))
      ->SetValue(mono ? (lineHeat ? lineHeat->Value() : QVariant()) : QVariant(number("FI_OU_MAX_HEATING_CAPACITY")));
  heating->FieldByName(S("OU_NOMINAL_COOLING_CAPACITY"))
      ->SetValue(mono ? (lineCool ? lineCool->Value() : QVariant()) : QVariant(number("FI_OU_MAX_COOLING_CAPACITY")));
  heating->FieldByName(S("OU_NOMINAL_HORSE_POWER"))->SetAsFloat(number("FI_OU_HORSE_POWER"));
}

}  // namespace

// Answers true whenever the category cannot be determined: dataset closed, no lines, or reference
// data not loaded. The position keeper has to exist before the move to the last line, as that is
// the row it must return to.
bool GroupingNeedsOutdoorUnit(TDataSet* groupLines) {
  if (!groupLines->Active() || groupLines->IsEmpty() || !DataModule_Reference) return true;
  const TBookmarkKeeper position(groupLines);
  groupLines->Last();
  return !DataModule_Reference->IsTrellisRow(groupLines);
}

void ShowChooseOutdoorUnitDialog(TDataSet* heating, TDataSet* cooling) {
  CoreServices().ChooseOutdoorUnit(heating, cooling);
  // Lets pending events be handled before the calculation goes on with the choice.
  QCoreApplication::processEvents();
}

// Two things decide the path. A grouping marked calculated has its stored results copied and is
// not run again, so the answer is true; any other is filled according to mode and then calculated.
// A manual choice replaces the unit search with the row the unit list currently stands on.
bool RecalculateGroup(TSelection_Calculation*& calculation, int mode, bool manualOutdoorUnit, TDataSet* groupLines,
                      TDataSet* group, TDataSet* countTable) {
  bool result = true;
  // Created before anything touches groupLines, so every way out, including the early refusal and
  // exceptions, restores its row and switches.
  LinesGuard guard(groupLines);
  const bool calculated = group->FieldByName(S("GR_CALCULATED"))->AsInteger() == 1;

  delete calculation;
  // Cleared before the new object is built: if its construction throws, the caller is left with
  // null and not with a pointer to the freed object.
  calculation = nullptr;
  calculation = new TSelection_Calculation(nullptr);
  TSelection_Calculation* calc = calculation;
  calc->ChooseCallback = ShowChooseOutdoorUnitDialog;

  TMemTable* p = calc->Parameters;
  p->Append();
  // Each parameter takes the group field of the same name with GR_ in front, for example
  // USE_LENGTH_CF from GR_USE_LENGTH_CF. Only a stored 1 turns a flag on.
  for (const char* flag : {"USE_SENSIBLE_CF", "USE_TEMPERATURE_CF", "USE_LENGTH_CF", "USE_DEFROSTING_CF"})
    p->FieldByName(S(flag))->SetAsBoolean(group->FieldByName(QStringLiteral("GR_%1").arg(S(flag)))->AsInteger() == 1);
  for (const char* name : {"FAN_SPEED", "INDOOR_HEATING_TEMP", "OUTDOOR_HEATING_TEMP", "INDOOR_COOLING_TEMP",
                           "OUTDOOR_COOLING_TEMP", "PIPING_MAX_LENGTH", "PIPING_MAX_HEIGHT"})
    p->FieldByName(S(name))->SetValue(group->FieldByName(QStringLiteral("GR_%1").arg(S(name)))->Value());
  p->Post();

  // Switched off before the dataset may be opened, so that opening and the scan below both run
  // without recomputing fields on each row.
  groupLines->SetAutoCalcFields(false);
  groupLines->SetRecalcOnFetch(false);
  if (!groupLines->Active()) groupLines->Open();
  TMemTable* lines = calc->Lines;
  // Fields resolved once: a grouping may hold many lines.
  TSelection_Calculation_Sub& w = *calc->Worker;
  // Works on the current row of both datasets, so it is valid only between Append and Post of a
  // line.
  auto copy = [&](const char* from, const char* to) { w.FieldOf(lines, to)->SetValue(w.FieldOf(groupLines, from)->Value()); };
  // After the loop this holds the last line's category, or stays empty without lines. The unit
  // list, the nominal values and the choice of calculation below all use it.
  QString category;
  QStringList categories;
  for (groupLines->First(); !groupLines->Eof(); groupLines->Next()) {
    category = w.FieldOf(groupLines, "IS_TECHNOLOGY_CATEGORY")->AsString();
    categories << category;
    const bool bit1 = DataModule_Reference && DataModule_Reference->GetTechnologyBit(category) == BitOf(TTechnology::Tessaly);
    lines->Append();
    w.FieldOf(lines, "FI_ORIGINAL")->SetAsBoolean(true);
    w.FieldOf(lines, "FI_MAX_IU")->SetAsBoolean(false);
    for (const char* name : {"IS_TECHNOLOGY_CATEGORY", "IS_CHBOX_GROUP", "IS_IU_TYPE"}) copy(name, name);
    auto copyLoads = [&] {
      for (const char* name : {"IS_HEAT_LOAD", "IS_TOTAL_COOLING_LOAD", "IS_SENSIBLE_COOLING_LOAD"}) copy(name, name);
    };
    // What is copied tells the calculation what is fixed. A calculated line brings loads, unit,
    // power mode and corrected capacities. An uncalculated bit 1 line in mode 1 brings only its
    // loads, while in mode 2 it brings its unit and power mode. A line of another technology
    // brings its unit in every mode, even mode 1.
    if (calculated) {
      copyLoads();
      copy("IS_IU_CODE", "IS_IU_CODE");
      copy("IS_POWER_MODE", "IS_POWER_MODE");
      // A corrected capacity stored as 0 means none.
      for (const char* name : {"IS_IU_CORR_HEATING_CAPACITY", "IS_IU_CORR_COOLING_CAPACITY"}) {
        const double v = w.FieldOf(groupLines, name)->AsFloat();
        if (v != 0) w.FieldOf(lines, name)->SetAsFloat(v);
      }
    } else if (mode == rmByLoad && bit1) {
      copyLoads();
    } else if (mode != rmGivenUnits && bit1) {
      // nothing more
    } else {
      copy("IS_IU_CODE", "IS_IU_CODE");
      copy("IS_POWER_MODE", "IS_POWER_MODE");
      if (TSelection_Calculation_Sub::IsCombinationCategory(category)) {
        const std::pair<const char*, const char*> nominal[] = {
            {"iu_nominal_cooling_capacity", "IS_IU_NOMINAL_COOLING_CAPACITY"},
            {"iu_nominal_heating_capacity", "IS_IU_NOMINAL_HEATING_CAPACITY"},
            {"iu_selected_horse_power", "IS_IU_NOMINAL_HORSE_POWER"}};
        // A dataset without one of these columns is accepted; the matching nominal value is then
        // left unset.
        for (const auto& [from, to] : nominal)
          if (groupLines->FindField(S(from))) copyField(groupLines, from, lines, to);
      }
    }
    lines->Post();
  }

  // A grouping of two categories or past its unit limit (made before the rule held, or
  // imported) gets no unit chosen for one of its categories, nor keeps the one it was given.
  if (const QString refusal = GroupingRefusal(categories, "_MsgErr_IU_Number_Too_High"); !refusal.isEmpty()) {
    const QLatin1String crlf(kCrLf);
    w.NoOutdoorUnitFound = true;
    calc->FailureMessage = SelectionText(S("_MsgErr_OU_Find")) + crlf + refusal + crlf +
                           SelectionText(S("_MsgErr_Make_More_Groups"));
    CoreServices().CalculationFailed(calc->FailureMessage);
    QCoreApplication::processEvents();
    return false;
  }

  TDataModule_Selection* sel = DataModule_Selection;
  int count = 0;
  double horsePower = 0;
  if (sel) sel->CountUnitsAndPower(count, horsePower, countTable, false);
  TIBQuery* list = sel ? sel->IBQ_lkup_OU_By_TC : nullptr;
  // With a manual choice the list must not be touched: its current row is the user's unit and is
  // read below.
  if (!manualOutdoorUnit && list) {
    // The reference data do not change while the program runs: a list already open on
    // the same values is only put back unfiltered on its first row.
    const bool same = list->Active() && list->ParamByName(S("TC_CODE")).Value() == QVariant(category) &&
                      list->ParamByName(S("OU_MAX_NUMBER_OF_IU")).Value() == QVariant(count) &&
                      list->ParamByName(S("OU_REF_STATE")).Value() == QVariant(1);
    if (same) {
      list->SetFiltered(false);
      list->First();
    } else {
      // The parameters are changed while the query is closed, so that Open fetches the rows for
      // the new values. Dropping the filter keeps the stored unit from being hidden from the
      // Locate below.
      list->Close();
      list->SetFiltered(false);
      list->ParamByName(S("TC_CODE")).SetValue(category);
      list->ParamByName(S("OU_MAX_NUMBER_OF_IU")).SetValue(count);
      list->ParamByName(S("OU_REF_STATE")).SetValue(1);
      list->Open();
    }
  }

  if (calculated || manualOutdoorUnit) {
    // The known unit goes into the heating table whichever way it was found, so later readers have
    // to be pointed there.
    calc->ChosenFromHeatingTable = true;
    TMemTable* heating = calc->HeatingCandidates;
    if (!heating->Active()) heating->Open();
    heating->Append();
    // Writes into the row just appended, so it may only be used until the Post at the end of this
    // block.
    auto set = [heating](const char* name, const QVariant& v) { heating->FieldByName(S(name))->SetValue(v); };
    bool found = false;
    // A manual choice wins over a stored unit, and the stored capacities and rates are then not
    // copied, since they belong to the previous unit.
    if (manualOutdoorUnit) {
      set("GR_OU_CODE", list ? list->FieldByName(S("OU_CODE"))->Value() : QVariant());
      found = list != nullptr;
    } else {
      const QString code = group->FieldByName(S("GR_OU_CODE"))->AsString();
      set("GR_OU_CODE", code);
      // Besides testing for the unit, this moves the list to its row, from which the unit's fields
      // are read below.
      found = list && list->Active() && list->Locate(S("OU_CODE"), code);
      set("GR_OU_CORR_HEATING_CAPACITY", group->FieldByName(S("GR_OU_CORR_HEATING_CAPACITY"))->Value());
      set("GR_OU_CORR_COOLING_CAPACITY", group->FieldByName(S("GR_OU_CORR_COOLING_CAPACITY"))->Value());
      set("AVAILABLE_HP", group->FieldByName(S("GR_OU_AVAILABLE_HP"))->Value());
      set("CONNECTION_RATE_HP", group->FieldByName(S("GR_OU_CONNEXION_RATE"))->Value());
      set("CANT_USE_LENGTH_AND_HEIGHT_CF", group->FieldByName(S("GR_OU_CANT_USE_L_H_CF"))->AsInteger() != 0);
      if (found) {
        // The worker has no category yet: each line's power is read at its power mode.
        const auto sums = calc->Worker->SumIndoorUnitPower(lines, code, list->FieldByName(S("OU_SMALL_IU_CAPACITY"))->AsFloat());
        // The power of the small indoor units is added back to the stored available power. With 9
        // available and 1 from small units the corrected maximum is 10; for a nominal 8 and a
        // minimum 4 the bounds become 4 / 8 * 100 = 50 and 10 / 8 * 100 = 125.
        const double corrected = group->FieldByName(S("GR_OU_AVAILABLE_HP"))->AsFloat() + sums.HPSumSmall;
        set("CORRECTED_OU_MAX_HP", corrected);
        const double nominal = list->FieldByName(S("OU_NOMINAL_HORSE_POWER"))->AsFloat();
        // A nominal of 0 would mean dividing by zero, so both bounds are left unset.
        if (nominal != 0) {
          set("MIN_CONNECTION_RATE_HP", list->FieldByName(S("OU_MINIMUM_HORSE_POWER"))->AsFloat() / nominal * 100);
          set("MAX_CONNECTION_RATE_HP", corrected / nominal * 100);
        }
      }
    }
    if (found) {
      for (const char* name : {"TC_CODE", "OU_REFERENCE"}) set(name, list->FieldByName(S(name))->Value());
      // The packaged categories take their nominal values from their combinations.
      if (!TSelection_Calculation_Sub::IsCombinationCategory(category))
        for (const char* name : {"OU_NOMINAL_HEATING_CAPACITY", "OU_NOMINAL_COOLING_CAPACITY", "OU_NOMINAL_HORSE_POWER"})
          set(name, list->FieldByName(S(name))->Value());
      else
        setCombinationNominals(heating, groupLines, category, heating->FieldByName(S("GR_OU_CODE"))->AsString());
      for (const char* name :
           {"OU_MINIMUM_HEATING_CAPACITY", "OU_MAXIMUM_HEATING_CAPACITY", "OU_MINIMUM_COOLING_CAPACITY",
            "OU_MAXIMUM_COOLING_CAPACITY", "OU_MAXIMUM_NUMBER_OF_IU", "OU_RECOMMENDED_NUMBER_OF_IU",
            "OU_MINIMUM_HORSE_POWER", "OU_MAXIMUM_HORSE_POWER", "OU_VOLTAGE", "OU_LENGTH", "OU_DEPTH", "OU_HEIGHT",
            "OU_WEIGHT", "OU_MIN_IU_CAPACITY", "OU_SMALL_IU_CAPACITY", "OU_HP_WITH_ALL_SMALL_IU",
            "OU_NB_SMALL_IU_THRESHHOLD", "OU_MAXIMUM_NUMBER_OF_CHBOX"})
        set(name, list->FieldByName(S(name))->Value());
    }
    set("IS_SELECTED", 1);
    heating->Post();
  }

  if (!calculated) {
    // These two categories are calculated with their indoor units as given, whatever the mode.
    const bool given = mode == rmGivenUnits || category == QLatin1String("KELDA_VRF") || category == QLatin1String("WMB_VRF");
    result = calc->Calculate(given);
  }
  return result;
}

// The batch is opened before the first write, so the group row and all lines fall inside it. On
// failure, edits not yet posted are cancelled before the rollback, and the exception is passed on
// to the caller.
void WriteBackCalculation(TSelection_Calculation* calc, TDataSet* group, TDataSet* groupLines) {
  // The grouping and its lines are stored together or not at all.
  if (!DataModule_Selection) throw EDatabaseError(QStringLiteral("The selection data are not loaded"));
  TSelectionSaveBatch batch(DataModule_Selection);
  try {
    writeBack(calc, group, groupLines);
    batch.Commit();
  } catch (...) {
    if (IsEditMode(group->State())) group->Cancel();
    if (IsEditMode(groupLines->State())) groupLines->Cancel();
    batch.Rollback();
    throw;
  }
}

namespace {
// Takes the outdoor unit from the first row of the chosen table, so the selected candidate has to
// be that row.
void writeBack(TSelection_Calculation* calc, TDataSet* group, TDataSet* groupLines) {
  TDataSet* chosen = calc->ChosenFromHeatingTable ? calc->HeatingCandidates : calc->CoolingCandidates;
  chosen->First();
  group->Edit();
  copyField(chosen, "GR_OU_CODE", group, "GR_OU_CODE");
  copyField(chosen, "GR_OU_CORR_HEATING_CAPACITY", group, "GR_OU_CORR_HEATING_CAPACITY");
  copyField(chosen, "GR_OU_CORR_COOLING_CAPACITY", group, "GR_OU_CORR_COOLING_CAPACITY");
  copyField(chosen, "AVAILABLE_HP", group, "GR_OU_AVAILABLE_HP");
  copyField(chosen, "CONNECTION_RATE_HP", group, "GR_OU_CONNEXION_RATE");
  group->FieldByName(S("GR_OU_CANT_USE_L_H_CF"))
      ->SetAsInteger(chosen->FieldByName(S("CANT_USE_LENGTH_AND_HEIGHT_CF"))->AsBoolean() ? 1 : 0);
  // From now on RecalculateGroup copies the stored values and does not calculate again.
  group->FieldByName(S("GR_CALCULATED"))->SetAsInteger(1);
  group->Post();

  TMemTable* lines = calc->Lines;
  lines->First();
  // Line n of the calculation goes to line n of the grouping, with no key compared. This works
  // because RecalculateGroup appended them in this order; the loop ends with the shorter of the
  // two.
  for (groupLines->First(); !groupLines->Eof() && !lines->Eof(); groupLines->Next(), lines->Next()) {
    groupLines->Edit();
    for (const char* name : {"IS_IU_CODE", "IS_POWER_MODE", "IS_IU_CORR_HEATING_CAPACITY", "IS_IU_CORR_COOLING_CAPACITY"})
      copyField(lines, name, groupLines, name);
    groupLines->Post();
  }
}
}  // namespace

// An empty or closed candidate table counts as out of bounds. The rate and both bounds are
// percentages: 110 lies within 50 to 125, 130 does not.
bool ConnectionRateWithinBounds(TSelection_Calculation* calc) {
  TDataSet* chosen = calc->ChosenFromHeatingTable ? calc->HeatingCandidates : calc->CoolingCandidates;
  if (!chosen->Active() || chosen->IsEmpty()) return false;
  chosen->First();
  const double rate = chosen->FieldByName(S("CONNECTION_RATE_HP"))->AsFloat();
  return tol::Reaches(rate, chosen->FieldByName(S("MIN_CONNECTION_RATE_HP"))->AsFloat()) &&
         tol::AtMost(rate, chosen->FieldByName(S("MAX_CONNECTION_RATE_HP"))->AsFloat());
}
