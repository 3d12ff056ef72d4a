/*
 * Holds the working tables of an outdoor-unit selection and the steps around the search: which
 * loads of the lines can be used, their sums, and which candidate is kept. CheckLineLoads decides
 * the three use flags in the worker, and SumLineLoads reads them, so the check must come first.
 * Candidates lie in two tables of one layout, one for heating and one for cooling; a mark in
 * IS_SELECTED carries the choice from SelectSingleCandidate to KeepSelectedCandidate. Most steps
 * walk the shared Lines table with its own cursor, so a caller must not count on its position
 * afterwards.
 */
#include "selection/uSelection_Calculation.h"

#include "app/uDataModule_Reference.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TMemTable.h"
#include "selection/uSelection_Calculation_Sub.h"
#include "selection/uSelection_Exceptions.h"

namespace {

// For display only: the stored values keep their full precision for the calculation.
const QString kFloatFormat = QStringLiteral("#0.00");

// Persistent fields: they and their display properties outlive closing the table.
void addFields(TMemTable* table, std::initializer_list<std::pair<const char*, TFieldType>> fields, int textSize = 20) {
  // A name already present is skipped, so a table can be defined again without duplicate fields;
  // the existing field then keeps its first type and size. The text size applies to string fields,
  // others get 0.
  for (const auto& [name, type] : fields)
    if (!table->FindField(QLatin1String(name))) new TField(table, QLatin1String(name), type, type == ftString ? textSize : 0);
}

// Null, zero and negative values all count as no load.
bool hasLoad(TField* field) { return !field->IsNull() && field->AsFloat() > 0; }

}  // namespace

// Parameters and Lines are created ready for use, whereas the candidate tables only get their
// fields here and stay closed. That is why the later steps test Active() on them before reading.
TSelection_Calculation::TSelection_Calculation(QObject* owner) : QObject(owner) {
  Worker = std::make_unique<TSelection_Calculation_Sub>();

  HeatingCandidates = new TMemTable(this);
  HeatingCandidates->setObjectName(QStringLiteral("HeatingCandidates"));
  DefineCandidateFields(HeatingCandidates);
  CoolingCandidates = new TMemTable(this);
  CoolingCandidates->setObjectName(QStringLiteral("CoolingCandidates"));
  DefineCandidateFields(CoolingCandidates);

  Parameters = new TMemTable(this);
  Parameters->setObjectName(QStringLiteral("Parameters"));
  addFields(Parameters, {{"USE_SENSIBLE_CF", ftBoolean}, {"USE_TEMPERATURE_CF", ftBoolean}, {"USE_LENGTH_CF", ftBoolean},
                         {"USE_DEFROSTING_CF", ftBoolean}, {"FAN_SPEED", ftInteger}, {"INDOOR_COOLING_TEMP", ftFloat},
                         {"OUTDOOR_COOLING_TEMP", ftFloat}, {"INDOOR_HEATING_TEMP", ftFloat},
                         {"OUTDOOR_HEATING_TEMP", ftFloat}, {"PIPING_MAX_LENGTH", ftFloat}, {"PIPING_MAX_HEIGHT", ftFloat}});
  Parameters->CreateTable();

  Lines = new TMemTable(this);
  Lines->setObjectName(QStringLiteral("Lines"));
  addFields(Lines, {{"IS_TECHNOLOGY_CATEGORY", ftString}, {"IS_IU_TYPE", ftString}, {"IS_HEAT_LOAD", ftFloat},
                    {"IS_TOTAL_COOLING_LOAD", ftFloat}, {"IS_SENSIBLE_COOLING_LOAD", ftFloat}, {"IS_IU_CODE", ftString},
                    {"IS_IU_REFERENCE", ftString}, {"IS_IU_MINIMUM_HORSE_POWER", ftFloat},
                    {"IS_IU_NOMINAL_HORSE_POWER", ftFloat}, {"IS_IU_MAXIMUM_HORSE_POWER", ftFloat},
                    {"IS_IU_MINIMUM_COOLING_CAPACITY", ftFloat}, {"IS_IU_NOMINAL_COOLING_CAPACITY", ftFloat},
                    {"IS_IU_MAXIMUM_COOLING_CAPACITY", ftFloat}, {"IS_IU_MINIMUM_HEATING_CAPACITY", ftFloat},
                    {"IS_IU_NOMINAL_HEATING_CAPACITY", ftFloat}, {"IS_IU_MAXIMUM_HEATING_CAPACITY", ftFloat},
                    {"IS_IU_CORR_COOLING_CAPACITY", ftFloat}, {"IS_IU_CORR_HEATING_CAPACITY", ftFloat},
                    {"IS_POWER_MODE", ftInteger}, {"GR_OU_CODE", ftString}, {"IS_CHBOX_GROUP", ftInteger},
                    {"FI_ORIGINAL", ftBoolean}, {"FI_MAX_IU", ftBoolean}});
  Lines->CreateTable();
  // Goes by type instead of by name, so a float field added to the list above gets the format too.
  for (TField* field : Lines->Fields())
    if (field->DataType() == ftFloat) field->SetDisplayFormat(kFloatFormat);
  // Hidden from display only; the load checks and sums still read these fields by name.
  for (const char* hidden :
       {"IS_HEAT_LOAD", "IS_TOTAL_COOLING_LOAD", "IS_IU_MINIMUM_HORSE_POWER", "IS_IU_NOMINAL_HORSE_POWER",
        "IS_IU_MAXIMUM_HORSE_POWER", "IS_IU_MINIMUM_COOLING_CAPACITY", "IS_IU_NOMINAL_COOLING_CAPACITY",
        "IS_IU_MAXIMUM_COOLING_CAPACITY", "IS_IU_MINIMUM_HEATING_CAPACITY", "IS_IU_NOMINAL_HEATING_CAPACITY",
        "IS_IU_MAXIMUM_HEATING_CAPACITY", "IS_TECHNOLOGY_CATEGORY", "IS_IU_REFERENCE", "IS_CHBOX_GROUP"})
    Lines->FieldByName(QLatin1String(hidden))->SetVisible(false);
}

// Defined here, where the worker's class is complete, because the unique_ptr needs the full type
// to delete it.
TSelection_Calculation::~TSelection_Calculation() = default;

// Leaves the table closed, so whoever calls it has to open or create the table before adding rows.
// Being persistent, the fields survive the clearing of the definitions.
void TSelection_Calculation::DefineCandidateFields(TMemTable* table) {
  if (table->Active()) table->Close();
  table->FieldDefs().Clear();
  addFields(table, {{"GR_OU_CODE", ftString}, {"TC_CODE", ftString}, {"OU_REFERENCE", ftString},
                    {"OU_NOMINAL_HEATING_CAPACITY", ftFloat}, {"OU_MINIMUM_HEATING_CAPACITY", ftFloat},
                    {"OU_MAXIMUM_HEATING_CAPACITY", ftFloat}, {"OU_NOMINAL_COOLING_CAPACITY", ftFloat},
                    {"OU_MINIMUM_COOLING_CAPACITY", ftFloat}, {"OU_MAXIMUM_COOLING_CAPACITY", ftFloat},
                    {"OU_MAXIMUM_NUMBER_OF_IU", ftInteger}, {"OU_RECOMMENDED_NUMBER_OF_IU", ftInteger},
                    {"OU_MAXIMUM_NUMBER_OF_CHBOX", ftInteger}, {"OU_NOMINAL_HORSE_POWER", ftFloat},
                    {"OU_MINIMUM_HORSE_POWER", ftFloat}, {"OU_MAXIMUM_HORSE_POWER", ftFloat}});
  // A separate call because these texts get 50 characters instead of the default 20.
  addFields(table, {{"OU_VOLTAGE", ftString}, {"OU_LENGTH", ftString}, {"OU_DEPTH", ftString}, {"OU_HEIGHT", ftString},
                    {"OU_WEIGHT", ftString}},
            50);
  addFields(table, {{"OU_MIN_IU_CAPACITY", ftFloat}, {"OU_SMALL_IU_CAPACITY", ftFloat},
                    {"OU_HP_WITH_ALL_SMALL_IU", ftFloat}, {"OU_NB_SMALL_IU_THRESHHOLD", ftInteger},
                    {"GR_OU_CORR_HEATING_CAPACITY", ftFloat}, {"GR_OU_CORR_COOLING_CAPACITY", ftFloat},
                    {"CORRECTED_OU_MAX_HP", ftFloat}, {"AVAILABLE_HP", ftFloat}, {"CONNECTION_RATE_HP", ftFloat},
                    {"MIN_CONNECTION_RATE_HP", ftFloat}, {"MAX_CONNECTION_RATE_HP", ftFloat},
                    {"CONNECTION_RATE_HEATING_CAPACITY", ftFloat}, {"CONNECTION_RATE_COOLING_CAPACITY", ftFloat},
                    {"HEATING_TEMPERATURE_CF", ftFloat}, {"COOLING_TEMPERATURE_CF", ftFloat}, {"DEFROSTING_CF", ftFloat},
                    {"HEAT_PIPE_CF", ftFloat}, {"COOL_PIPE_CF", ftFloat}, {"CANT_USE_LENGTH_AND_HEIGHT_CF", ftBoolean},
                    {"IS_SELECTED", ftInteger}, {"IS_BIGGEST_OU", ftBoolean}, {"ERR_OU_TOO_MANY_IU", ftBoolean},
                    {"ERR_OU_MIN_IU_CAPACITY", ftBoolean}, {"ERR_OU_MIN_IU_CAPACITY_QJX", ftBoolean},
                    {"ERR_OU_MAX_IU_CAPACITY_QJXM_KLD_KLDI", ftBoolean}, {"ERR_IU_POWER_BALANCE", ftBoolean},
                    {"ERR_TOO_MANY_CHBOX", ftBoolean}, {"ERR_CHBOX_DISTRIBUTION", ftBoolean},
                    {"ERR_OU_CORRECTED_MAX_HP", ftBoolean}, {"ERR_OU_TOO_MANY_SMALL_IU", ftBoolean},
                    {"ERR_OU_MAX_HEATING_CAPACITY", ftBoolean}, {"ERR_OU_MAX_COOLING_CAPACITY", ftBoolean}});
  // Listed by name because not every float belongs here: the correction factors are left out,
  // since two decimals would show 0.8992 as 0.90.
  for (const char* name : {"OU_NOMINAL_HEATING_CAPACITY", "OU_MINIMUM_HEATING_CAPACITY", "OU_MAXIMUM_HEATING_CAPACITY",
                           "OU_NOMINAL_COOLING_CAPACITY", "OU_MINIMUM_COOLING_CAPACITY", "OU_MAXIMUM_COOLING_CAPACITY",
                           "OU_NOMINAL_HORSE_POWER", "OU_MINIMUM_HORSE_POWER", "OU_MAXIMUM_HORSE_POWER",
                           "GR_OU_CORR_HEATING_CAPACITY", "GR_OU_CORR_COOLING_CAPACITY", "CORRECTED_OU_MAX_HP",
                           "AVAILABLE_HP", "CONNECTION_RATE_HP", "MIN_CONNECTION_RATE_HP", "MAX_CONNECTION_RATE_HP",
                           "CONNECTION_RATE_HEATING_CAPACITY", "CONNECTION_RATE_COOLING_CAPACITY"})
    table->FieldByName(QLatin1String(name))->SetDisplayFormat(kFloatFormat);
}

// Answers for the current row of Lines, so its result changes as a loop moves the cursor.
bool TSelection_Calculation::IsHeatExchangerLine() const {
  return Worker->IsHeatExchangerTypeCached(Lines->FieldByName(QStringLiteral("IS_IU_TYPE"))->AsString());
}

// True also for an empty table, as no line contradicts it. The scan moves the shared cursor, hence
// the bookmark guard, whose scope covers both returns.
bool TSelection_Calculation::OnlyHeatExchangerLines() const {
  const TBookmarkKeeper position(Lines);
  for (Lines->First(); !Lines->Eof(); Lines->Next())
    if (!IsHeatExchangerLine()) return false;
  return true;
}

// Works in three stages: find which loads occur at all, find the lines that lack one of them, then
// drop incomplete loads as long as another can carry the selection. The flags are cleared before
// an exception leaves, so whoever catches it sees the loads already dropped.
void TSelection_Calculation::CheckLineLoads() {
  TSelection_Calculation_Sub& w = *Worker;
  w.UseHeatingLoad = w.UseTotalCoolingLoad = w.UseSensibleCoolingLoad = false;
  HeatInconsistent = TotalCoolingInconsistent = SensibleInconsistent = false;
  NoLoadOnFirstLine = BothCoolingLoads = false;
  TField* heat = Lines->FieldByName(QStringLiteral("IS_HEAT_LOAD"));
  TField* total = Lines->FieldByName(QStringLiteral("IS_TOTAL_COOLING_LOAD"));
  TField* sensible = Lines->FieldByName(QStringLiteral("IS_SENSIBLE_COOLING_LOAD"));

  for (Lines->First(); !Lines->Eof(); Lines->Next()) {
    // One line with a value is enough to bring a load into use. Heating on a heat exchanger does
    // not count, but its cooling loads do.
    if (!IsHeatExchangerLine() && hasLoad(heat)) w.UseHeatingLoad = true;
    if (hasLoad(total)) w.UseTotalCoolingLoad = true;
    if (hasLoad(sensible)) w.UseSensibleCoolingLoad = true;
  }
  Lines->First();
  // The cursor must be back on the first line here, because the heat exchanger test reads the
  // current row.
  if (!w.UseHeatingLoad && !w.UseTotalCoolingLoad && !w.UseSensibleCoolingLoad && !IsHeatExchangerLine()) {
    NoLoadOnFirstLine = true;
    throw EFirstLineEmpty();
  }
  for (Lines->First(); !Lines->Eof(); Lines->Next()) {
    const bool exchanger = IsHeatExchangerLine();
    // With heating in use, a normal line without it is the gap: loads of 2.0 and 0 are
    // inconsistent. With heating not in use, only a heat exchanger can still carry a value, and
    // that is marked as well.
    if (w.UseHeatingLoad ? (!exchanger && !hasLoad(heat)) : hasLoad(heat)) HeatInconsistent = true;
    if (w.UseTotalCoolingLoad && !exchanger && !hasLoad(total)) TotalCoolingInconsistent = true;
    if (w.UseSensibleCoolingLoad && !exchanger && !hasLoad(sensible)) SensibleInconsistent = true;
    if (w.UseTotalCoolingLoad && w.UseSensibleCoolingLoad) BothCoolingLoads = true;
  }

  auto fatal = [](const char* key) { return EFatalError(SelectionText(QLatin1String(key))); };
  // Total and sensible loads exclude each other, even when both are complete. Both are dropped and
  // the selection goes on with heating alone, provided each normal line has it.
  if (BothCoolingLoads) {
    w.UseTotalCoolingLoad = w.UseSensibleCoolingLoad = false;
    if (HeatInconsistent || !w.UseHeatingLoad) throw fatal("_MsgErr_TooCool_BadHeat");
  }
  // Incomplete heating is given up if one cooling load is complete. Heating 3.0 and 0 with total
  // cooling 2.5 and 2.0 goes on as a cooling-only selection; with total cooling 2.5 and 0 it ends
  // in the error.
  if (HeatInconsistent) {
    w.UseHeatingLoad = false;
    if ((TotalCoolingInconsistent || !w.UseTotalCoolingLoad) && (SensibleInconsistent || !w.UseSensibleCoolingLoad)) {
      w.UseTotalCoolingLoad = w.UseSensibleCoolingLoad = false;
      throw fatal("_MsgErr_HeatEmpty_BadCool");
    }
  }
  // Incomplete heating together with incomplete cooling has already thrown above, so this error
  // arises when no heating is in use: total cooling 2.5 and 0 without any heating.
  if (TotalCoolingInconsistent) {
    w.UseTotalCoolingLoad = false;
    if (HeatInconsistent || !w.UseHeatingLoad) throw fatal("_MsgErr_totalEmpty_BadHeat");
  }
  if (SensibleInconsistent) {
    w.UseSensibleCoolingLoad = false;
    if (HeatInconsistent || !w.UseHeatingLoad) throw fatal("_MsgErr_SensibleEmpty_BadHeat");
  }
  // Each branch above that drops a load leaves another in use or throws. All three are therefore
  // false here only if none was found at the start and the first line is a heat exchanger.
  if (!w.UseHeatingLoad && !w.UseTotalCoolingLoad && !w.UseSensibleCoolingLoad) throw EALL_HEAT_EXCHANGER();
}

// Needs the flags of a successful CheckLineLoads. They guarantee that each line added below has a
// value above zero for a load in use, so no null enters a sum.
void TSelection_Calculation::SumLineLoads() {
  TSelection_Calculation_Sub& w = *Worker;
  if (!LoadSums) {
    LoadSums = new TMemTable(this);
    LoadSums->setObjectName(QStringLiteral("LoadSums"));
    addFields(LoadSums, {{"HEAT_LOAD_SUM", ftFloat}, {"TOTAL_COOLING_SUM", ftFloat}, {"SENSIBLE_COOLING_SUM", ftFloat}});
  }
  LoadSums->CreateTable();
  TField* heatSum = LoadSums->FieldByName(QStringLiteral("HEAT_LOAD_SUM"));
  TField* totalSum = LoadSums->FieldByName(QStringLiteral("TOTAL_COOLING_SUM"));
  TField* sensibleSum = LoadSums->FieldByName(QStringLiteral("SENSIBLE_COOLING_SUM"));
  // The single row starts at zero, so a load that is not in use reads as 0 and not as null.
  LoadSums->Append();
  heatSum->SetAsFloat(0);
  totalSum->SetAsFloat(0);
  sensibleSum->SetAsFloat(0);
  LoadSums->Post();
  TField* heat = Lines->FieldByName(QStringLiteral("IS_HEAT_LOAD"));
  TField* total = Lines->FieldByName(QStringLiteral("IS_TOTAL_COOLING_LOAD"));
  TField* sensible = Lines->FieldByName(QStringLiteral("IS_SENSIBLE_COOLING_LOAD"));
  for (Lines->First(); !Lines->Eof(); Lines->Next()) {
    // Heat exchangers add nothing, not even a cooling load that helped to set a flag. Heating
    // loads of 2.0 and 3.5 with an exchanger between them give 5.5.
    if (IsHeatExchangerLine()) continue;
    LoadSums->Edit();
    if (w.UseHeatingLoad) heatSum->SetAsFloat(heatSum->AsFloat() + heat->AsFloat());
    if (w.UseTotalCoolingLoad) totalSum->SetAsFloat(totalSum->AsFloat() + total->AsFloat());
    if (w.UseSensibleCoolingLoad) sensibleSum->SetAsFloat(sensibleSum->AsFloat() + sensible->AsFloat());
    LoadSums->Post();
  }
}

// Tells whether a unit was given, by the first heating row alone: an empty table or a blank code
// there means no. The table is left open on that row for the caller to read.
bool TSelection_Calculation::ReadGivenOutdoorUnit() {
  if (!HeatingCandidates->Active()) HeatingCandidates->Open();
  HeatingCandidates->First();
  return !HeatingCandidates->IsEmpty() &&
         !HeatingCandidates->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString().isEmpty();
}

// A closed table counts as empty. A unit present in both tables counts twice, since rows are added
// up and codes are not compared.
int TSelection_Calculation::CountCandidates() const {
  return (HeatingCandidates->Active() ? HeatingCandidates->RecordCount() : 0) +
         (CoolingCandidates->Active() ? CoolingCandidates->RecordCount() : 0);
}

void TSelection_Calculation::SelectSingleCandidate() {
  const bool heating = HeatingCandidates->Active() && !HeatingCandidates->IsEmpty();
  const bool cooling = CoolingCandidates->Active() && !CoolingCandidates->IsEmpty();
  // Acts only when exactly one table has rows. With both filled there is a choice to make, with
  // both empty there is nothing to mark. Only emptiness is tested: of three rows in that table,
  // the first would be marked.
  if (heating == cooling) return;
  TMemTable* table = heating ? HeatingCandidates : CoolingCandidates;
  table->First();
  table->Edit();
  table->FieldByName(QStringLiteral("IS_SELECTED"))->SetAsInteger(1);
  table->Post();
}

// Deletes the unmarked rows, so it must run after the marks are set; without any mark both tables
// end up empty and the chosen unit keeps its former value.
void TSelection_Calculation::KeepSelectedCandidate() {
  for (TMemTable* table : {HeatingCandidates, CoolingCandidates}) {
    if (!table->Active()) continue;
    TField* selected = table->FieldByName(QStringLiteral("IS_SELECTED"));
    table->First();
    while (!table->Eof()) {
      if (selected->AsInteger() == 0) {
        // Deleting brings the following row under the cursor, so a Next() here would skip a row
        // unchecked.
        table->Delete();
        continue;
      }
      // The last marked row wins. As the heating table is walked first, a mark in the cooling
      // table replaces a choice made in the heating one.
      ChosenOutdoorUnit = table->FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
      ChosenFromHeatingTable = table == HeatingCandidates;
      table->Next();
    }
  }
}
