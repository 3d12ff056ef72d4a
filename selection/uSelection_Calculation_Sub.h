#pragma once
// The worker of one outdoor-unit calculation: the state of the run, the correction
// factors of the candidates, the built-in room-unit temperature factors and the counts
// of the lines by indoor-unit type. A fresh worker has every flag false, every number
// 0 and every text empty.

#include <QHash>
#include <QString>
#include <QVariant>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>

#include "selection/uIU_CHGroup_Distribution.h"

class TDataSet;
class TField;
class TMemTable;
class TQ_Reference;

class TSelection_Calculation_Sub {
 public:
  TSelection_Calculation_Sub();
  ~TSelection_Calculation_Sub();
  TSelection_Calculation_Sub(const TSelection_Calculation_Sub&) = delete;
  TSelection_Calculation_Sub& operator=(const TSelection_Calculation_Sub&) = delete;

  // Without a selection module to keep them: the query of the candidate search on the
  // reference connection (made on first use), and the rows the search gave for the
  // statement and values kept beside them.
  std::unique_ptr<TQ_Reference> ReferenceQuery;
  std::unique_ptr<TMemTable> CandidateRows;
  QString CandidateRowsSql;
  QVariantMap CandidateRowsValues;
  bool NoOutdoorUnitFound = false;
  bool CheckTotalCooling = false, CheckSensibleCooling = false, CheckHeating = false;
  // Built-in cooling factors of the room-unit series (IU_CODE, CT_CH_MODE,
  // CT_INDOOR_TEMPERATURE, CT_OUTDOOR_TEMPERATURE, CT_TEMPERATURE_CF); built when a unit
  // of the series is first examined (RoomUnits()).
  std::unique_ptr<TMemTable> RoomUnitTable;
  TMemTable* RoomUnits();
  TDataSet* Lines = nullptr;
  TDataSet* Parameters = nullptr;
  TDataSet* IndoorUnitReference = nullptr;
  bool IndoorUnitsGiven = false;
  bool HasGivenOutdoorUnit = false;
  QString FirstLineCategory;
  int IndoorUnitCount = 0, QjxCount = 0, Qjx1Count = 0, Kns2Count = 0, Kns2KvlhCount = 0;
  int ChBoxGroupCount = 0;
  std::unique_ptr<TIU_CHGroup_Distribution> Distribution;
  QString ChBoxDescriptor;
  double HeatLoadSum = 0, TotalCoolingLoadSum = 0, SensibleCoolingLoadSum = 0;
  double Margin = 0;
  bool RepeatChoice = false;
  QString HeatingChoice, CoolingChoice;
  bool ChosenFromHeatingTable = false;
  bool Done = false;
  bool UseTotalCoolingLoad = false, UseHeatingLoad = false, UseSensibleCoolingLoad = false;
  bool UseSensibleCF = false;
  int FanSpeed = 0;
  bool UseTemperatureCF = false, UseDefrostingCF = false, UseLengthCF = false;

  // ---- candidates, sums and limits (uSelection_Candidates.cpp) ----
  enum TSide { sdHeating, sdCooling };
  // What SumIndoorUnitPower and EvaluateCandidates compute for one candidate.
  struct TPowerSums {
    double HPSum = 0, HPSumSmall = 0, MinIUHP = 1e8, MaxIUHP = 0, MinQjxHP = 1e8, MaxQjxmKldHP = 0;
    int SmallCount = 0;
    double HeatCapSum = 0, CoolCapSum = 0;
  };
  // The nine packaged categories whose capacities come from their combinations.
  static bool IsCombinationCategory(const QString& category);

  void LoadCandidates(TDataSet* lines, TDataSet* loadSums, TMemTable* heating, TMemTable* cooling, int heatingSearchMode,
                      int coolingSearchMode);
  void BuildCandidateQuery(TDataSet* lines, TMemTable* heating, TMemTable* cooling, int heatingSearchMode,
                           int coolingSearchMode);
  bool EvaluateCandidates(bool withSums, bool choicePhase, TDataSet* lines, TMemTable* table, TSide side,
                          int heatingSearchMode, int coolingSearchMode);
  void RemoveDuplicateCandidates(TMemTable* heating, TMemTable* cooling);
  TPowerSums SumIndoorUnitPower(TDataSet* lines, const QString& outdoorUnit, double smallCapacity);
  static double CapacityOnFirstSegment(TSide side, double hp, double coolPerHP, double heatPerHP);
  static double CapacityOnLine(TSide side, double hp, double coolIntercept, double coolSlope, double heatIntercept,
                               double heatSlope);

  // ---- indoor-unit choice and line capacities (uSelection_IndoorChoice.cpp) ----
  void DuplicateLinesForCandidates(TDataSet* lines, TDataSet* heating, TDataSet* cooling);
  void DuplicateLinesForOutdoorUnit(TDataSet* lines, const QString& outdoorUnit, int lineCount);
  bool ChooseIndoorUnits(TDataSet* heating, TDataSet* cooling);
  void ChooseIndoorUnitsOfTable(TDataSet* table);
  void ChooseIndoorUnitsForCandidate(TDataSet* candidate);
  void ChooseIndoorUnitOfLine(TDataSet* candidate, TDataSet* line);
  // Writes each line's corrected capacities; gives the sums of them.
  void ComputeLineCapacities(TDataSet* candidate, TSide side, TDataSet* lines, double coolCapSum, double heatCapSum,
                             double corrCool, double corrHeat, const QString& outdoorUnit, double& indoorCorrHeatSum,
                             double& indoorCorrCoolSum);
  bool CoversLoad(double load, double capacity) const;
  void KeepLinesOfOutdoorUnit(const QString& outdoorUnit, TDataSet* lines);
  // Back to the original lines; raises that the indoor units ask more than the side's
  // largest outdoor unit gives.
  [[noreturn]] void RaiseSumExceedsMaxOU(TSide side, TDataSet* lines);
  // A line's heating and cooling capacity fields by power mode ([power mode - 1]).
  struct TModeCapacityFields {
    TField* heat[3];
    TField* cool[3];
  };
  TModeCapacityFields ModeCapacityFields(TDataSet* lines);
  // Set by ChooseIndoorUnits when a line's unit or power mode really changed.
  bool Changed = false;
  // Within one calculation the parameters are fixed: a candidate's correction factors
  // depend on the unit alone, and the reference table does not change.
  QHash<QString, QVariantList> FactorCache;
  // Row number of the first reference row of a type in ReferenceFirstRowCategory; 0 when
  // there is none.
  QHash<QString, int> ReferenceFirstRow;
  QString ReferenceFirstRowCategory;
  // The six capacities of a reference row (by row number) for ReferenceFirstRowCategory:
  // [power mode - 1][cooling, heating].
  QHash<int, std::array<double, 6>> ReferenceCapacities;
  // ChooseIndoorUnitOfLine with the fields already resolved and the candidate's smallest
  // indoor-unit horse power read.
  struct TChoiceFields;
  void chooseIndoorUnit(TDataSet* line, const TChoiceFields& fields, double minIUCapacity);
  // The fields of Lines and of IndoorUnitReference that the choice uses, resolved once.
  const TChoiceFields& ChoiceFields();
  std::shared_ptr<TChoiceFields> ChoiceFieldCache;
  // Reference look-ups of the lines, remembered for the calculation.
  bool IsHeatExchangerUnitCached(const QString& indoorUnit);
  bool IsHeatExchangerTypeCached(const QString& type);
  // A capacity text's value for the grouping's category.
  double CapacityValue(const QString& text);
  QHash<QString, bool> HeatExchangerUnits, HeatExchangerTypes;
  // False once ReadCalculationParameters found no line of a heat-exchanger type (the lines'
  // types do not change during a calculation).
  bool LinesMayHoldHeatExchangerTypes = true;
  // A field of one of the calculation's tables, resolved once (names are literals, kept
  // by address): the tables are walked row by row many times in a calculation.
  TField* FieldOf(TDataSet* table, const char* name);
  // A line counts for an outdoor unit when it belongs to it or to none yet. The power sums also
  // take every line when no outdoor unit is named; the capacity shares are always given one.
  static bool LineCountsFor(const QString& lineOutdoorUnit, const QString& outdoorUnit) {
    return lineOutdoorUnit.isEmpty() || lineOutdoorUnit == outdoorUnit;
  }
  std::unordered_map<const TDataSet*, std::unordered_map<const char*, TField*>> FieldsByTable;
  // By capacity text, for CapacityCategory.
  QHash<QString, double> CapacityValues;
  QString CapacityCategory;
  // What the sums read of an indoor unit of the in-memory table, by power mode, for
  // CapacityCategory.
  struct TUnitRatings {
    bool found = false, heatExchanger = false;
    double hp[3] = {}, heat[3] = {}, cool[3] = {};
  };
  const TUnitRatings& UnitRatings(const QString& indoorUnit);
  QHash<QString, TUnitRatings> UnitRatingsCache;
  // Sensible factors by indoor unit at SensibleFanSpeed.
  mutable QHash<QString, double> SensibleFactors;
  mutable int SensibleFanSpeed = 0;

  // Bounds of the built-in room-unit rows.
  double RoomUnitLowestIndoor = 0, RoomUnitLowestOutdoor = 0, RoomUnitHighestOutdoor = 0;

  // The change-over box group descriptor of the grouping's lines; set by whoever holds
  // the selection's lines. Unset, the grouping has no change-over box groups.
  std::function<QString()> ChBoxDescriptorSource;

  // Reads the switches, the first line's category, the change-over box groups and the
  // type counts. Needs Lines, Parameters and IndoorUnitsGiven.
  void ReadCalculationParameters();
  // The defrosting factor applies when its switch is on and the heating side takes part:
  // given indoor units, or a heating load. Decided again once the loads are checked.
  void DecideDefrosting();
  // IndoorUnitCount (the result) and the four type counts over Lines; heat-exchanger
  // units are not counted.
  int CountIndoorUnitTypes(TDataSet* lines);

  // Correction factors of the current row of a candidate table. A factor left unset reads 0.
  void ComputeTemperatureCF(TDataSet* candidate);
  void ComputeDefrostingCF(TDataSet* candidate);
  void ComputePipingCF(TDataSet* candidate);
  // Mode 1 heating, 2 cooling. Raise EFatalError when the table has no row to use.
  double GetTemperatureCF(const QString& outdoorUnit, double indoorTemp, double outdoorTemp, int mode);
  double GetDefrostingCF(const QString& outdoorUnit, double outdoorTemp);
  double GetPipingCF(const QString& outdoorUnit, double length, double height, int mode);
  double GetFanSpeedFactor(bool cooling, double horsePower) const;
  // 1 when the indoor unit has no row at the calculation's fan speed.
  double GetSensibleCF(const QString& indoorUnit) const;

  // Power curve of an outdoor unit on one side (mode 1 heating, 2 cooling): capacity
  // HP x nominal/nominal HP up to the nominal HP, then HP x Rate2 + B1 up to Break, then
  // the line through the break point and (maximum HP, maximum capacity). Without a
  // CF_POWER row: Rate2 1, Break at the nominal HP.
  struct TPowerCurve {
    double Rate2 = 1, Break = 0, B1 = 0, Slope3 = 1, B3 = 0;
  };
  TPowerCurve ReadPowerCurve(const QString& outdoorUnit, int mode, double nominalHP, double nominal,
                             double maximumHP, double maximum) const;
  // The CF_POWER row of a unit by mode (index mode - 1), remembered for the calculation.
  struct TPowerRow {
    bool found = false;
    double rate2 = 1, breakHP = 0;
  };
  mutable QHash<QString, TPowerRow> PowerRows[2];

  // The room-unit series: outdoor-unit code fragments, all matched case-sensitively.
  static bool IsRoomUnitSeries(const QString& outdoorUnit);
  void BuildRoomUnitTemperatureTable();
  // True with the factor when the outdoor unit belongs to the room-unit series.
  bool GetRoomUnitTemperatureCF(double& cf, const QString& outdoorUnit, double indoorTemp, double outdoorTemp,
                                int mode);

 private:
  double roomUnitFactor(const QString& indoorUnit, int mode, double indoorTemp, double outdoorTemp) const;
  int groupingLineCount() const;
};
