#pragma once
// The calculation of one grouping's outdoor unit: its parameters, its working copy of
// the grouping's lines, the two tables of candidate outdoor units (examined against the
// heating and against the cooling side) and the load check. The worker holds the state
// of the run and the lookups.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TDataSet;
class TMemTable;
class TSelection_Calculation_Sub;

class TSelection_Calculation : public QObject {
 public:
  // Makes the worker, the two candidate tables (defined, not opened), Parameters and
  // Lines (opened, empty).
  explicit TSelection_Calculation(QObject* owner = nullptr);
  ~TSelection_Calculation() override;

  // One row of load sums, made by SumLineLoads; owned by this object.
  TMemTable* LoadSums = nullptr;
  QString ChosenOutdoorUnit;
  std::unique_ptr<TSelection_Calculation_Sub> Worker;
  TMemTable* Lines;
  TMemTable* HeatingCandidates;
  TMemTable* CoolingCandidates;
  TMemTable* Parameters;
  // Asks the user to choose: returns with exactly one row of one table carrying
  // IS_SELECTED = 1, or none when the user cancelled (the run then fails saying so).
  std::function<void(TDataSet* heating, TDataSet* cooling)> ChooseCallback;
  bool HeatInconsistent = false, TotalCoolingInconsistent = false, SensibleInconsistent = false;
  bool NoLoadOnFirstLine = false, BothCoolingLoads = false;
  bool ChosenFromHeatingTable = false;

  // Sets the worker's three Use flags from the lines' loads; raises EFirstLineEmpty,
  // EFatalError or EALL_HEAT_EXCHANGER when the loads cannot be used.
  void CheckLineLoads();
  // Builds LoadSums from the used loads of the lines that are not heat exchangers.
  void SumLineLoads();
  // True when the first heating candidate names an outdoor unit (given before the run).
  bool ReadGivenOutdoorUnit();
  int CountCandidates() const;
  // Marks the first row when exactly one of the two tables has rows.
  void SelectSingleCandidate();
  // Keeps the selected rows only; a selected cooling row wins over a heating one.
  void KeepSelectedCandidate();
  // The 52 fields of a candidate table, with their display formats.
  static void DefineCandidateFields(TMemTable* table);

  // Runs the calculation once: true when an outdoor unit was chosen and accepted; false
  // when a failure was shown (its text stays in FailureMessage).
  bool Calculate(bool indoorUnitsGiven);
  QString FailureMessage;
  // The indoor units the choice may use; none means the selection module's process table.
  TDataSet* IndoorUnitReference = nullptr;

  // A line whose indoor-unit type is a heat-exchanger type.
  bool IsHeatExchangerLine() const;
  // Every line is of a heat-exchanger type.
  bool OnlyHeatExchangerLines() const;
};

