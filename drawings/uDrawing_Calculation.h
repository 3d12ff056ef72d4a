#pragma once
// The piping calculation of one drawing: a run over a copy of the drawing's items measures the
// piping lengths and heights, sizes every pipe section and branch (multikit, header, change-over
// box, indoor unit) with its branch kit and raises the recommendation flags. The engine is a
// value: the document keeps one, copies it for a run on the worker thread and takes the
// results back on the interface thread. The reference tables are read once and shared, never
// changed, between the copies.

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class TDataSet;

// An item row as the calculation takes it: a copy it owns.
struct TCalculationItem {
  int Id = 0, Parent = 0, Kind = 0, Target = 0;
  QString Code;
  double PipingLength = 0, PipingHeight = 0;
  QString Datas3, Info;
  int InfoVisible = 0;
  int LineId = 0;  // IS_ID
  int X = 0;       // DI_X
};
// The rows of an items table in table order; the current row is kept. Columns the table does
// not have stay empty.
QList<TCalculationItem> ReadCalculationItems(TDataSet* items);

// ---- reference data the calculation reads ----
struct TCalcIndoorUnit {
  double HorsePower = 0;
  bool HeatExchanger = false;
  double LiquidRuleLength = 0;  // IU_LIQUID_PIPE_SIZE_RULE
  double LiquidRuleMm = 0, LiquidMm = 0, GasMm = 0;
};
struct TCalcOutdoorUnit {
  QString Technology, KitCode;
  double LiquidMm = 0, GasLpMm = 0, GasHpMm = 0;
  QString BalanceFirstLength, BalanceRatio, BalanceMaxBranches;  // texts as stored
};
struct TCalcChBox {
  QString KitCode;
  QString LiquidFromOutdoor;  // text: empty means none
  double GasLpFromOutdoor = 0, GasHpFromOutdoor = 0, LiquidToIndoor = 0;
};
struct TSectionDiameterRow {
  bool Header = false;
  QString OutdoorUnit, ChBox, KitCode;
  int Pipes = 0, FirstMultikit = 0;
  double Break = 0;
  double Liquid = 0, Gas = 0, GasHp = 0;
  bool HasGasHp = false;
  QString Polygon;
};
// A row of MAX_PIPE_HEIGHT_CHBOX (case 1: no indoor unit below the outdoor unit, 2: otherwise).
struct TChBoxHeightRow {
  QString OutdoorUnit;
  int Case = 0, ChBoxes = 0;
  double MaxHeight = 0;
};
// The press-fitted pieces: Loktubes (branch pieces) and connectors.
struct TLoktubeRow {
  QString Code, Reference;
  int RefState = 0, Collector = 0;
  double Inlet = 0, Outlet = 0;
};
struct TConnectorRow {
  QString Code, Reference;
  int RefState = 0, Flare = 0, WithoutLokring = 0, Stopper = 0;
  double Inlet = 0, Outlet = 0;
};
struct TCalculationReference {
  QHash<QString, TCalcIndoorUnit> IndoorUnits;
  QHash<QString, TCalcOutdoorUnit> OutdoorUnits;  // combined units only (no module rows)
  QHash<QString, TCalcChBox> ChBoxes;
  QList<TSectionDiameterRow> Sections;  // ascending horse-power break: the first fitting row wins
  QList<TChBoxHeightRow> ChBoxHeights;  // by outdoor unit, case and number of boxes
  QList<TLoktubeRow> Loktubes;          // by inlet, then outlet diameter
  QList<TConnectorRow> Connectors;      // by inlet, then outlet diameter
};
// Reads the tables from the reference database; a failing query raises.
std::shared_ptr<const TCalculationReference> LoadCalculationReference();

// ---- results ----
// One sized item. A size of 0 is no size.
struct TSectionRow {
  int Id = 0, Parent = 0, Kind = 0;
  double CumulPower = 0;
  QString KitCode;
  double Liquid = 0, GasLp = 0, GasHp = 0;
  int CorrectRule = -1;  // indoor units: 0 when the length rule raised the liquid size, else 1
  int CorrectLengthHeightRule = 1;
  QString MainBranch;
};

// A row of the branch table: the items in branch order from the start item, with their
// cumulative length and height.
struct TBranchRow {
  int Id = 0, Kind = 0, Target = 0, SortOrder = 0, X = 0;
  int Branch = 0, BranchPos = 0;
  int BranchStart = -1;  // the position of a branch-start multikit, -1 for other rows
  double Length = 0, Height = 0;
};

// The measured values of the piping rules, named after the DRAWING columns that receive them.
struct TPipingMeasures {
  double LenOuIu = 0, LenTotal = 0, LenTotalFirstMkitIu = 0, HeightOuIu = 0, HeightBtwIu = 0;
  double LenFirstMkitIu = 0, LowestIu = 0, HighestIu = 0, LenBtwMkitAndIu = 0, HeightBtwChBox = 0;
  double HeightBtwIuSameChBox = 0, HeightBtwMkAndIu = 0, LenOuMk = 0, OilToProvide = 0;
  double LengthBtwIuTwin = 0;  // also the triple and quad lengths
  double LenTotal2 = 0, LenBtwMkitAndIu2Hp = 0;
  QString LenTotalAfterChBox = QStringLiteral("0/0");  // 6 HP boxes / 10 HP boxes
  QString BalanceRatio;
};

class TDrawing_Calculation {
 public:
  // ---- inputs, set by the document's load ----
  QString OutdoorUnitCode, TechnologyCategory;
  bool UsesChBox = false;  // three-pipe system
  bool UseHeaders = false, PressFitted = false, OutdoorFlare = false, IndoorFlare = false, ReplaceInch = false;
  int ConnectorType = 0;

  // ---- recommendation flags ----
  // A pipe size not available: 1 inch, 1 1/2 inch, 1 5/8 inch, 3/4 inch.
  bool PipeNotAvailable[4] = {false, false, false, false};
  bool LengthsNotFilled = false;  // no sheet item longer than 1 m
  bool UnitsNotOnDrawing = false;
  // Set and cleared by the drawing editor's branch checks; a run leaves them alone.
  bool WarnMultikitsBeforeBranch = false;
  bool WarnBranchCount = false;
  bool BranchRestriction1 = false, BranchRestriction2 = false;
  bool ChargeAboveMaximum = false;
  bool FirstGroupSet() const {
    return PipeNotAvailable[0] || PipeNotAvailable[1] || PipeNotAvailable[2] || PipeNotAvailable[3];
  }
  bool SecondGroupSet() const { return LengthsNotFilled || UnitsNotOnDrawing; }
  bool ThirdGroupSet() const {
    return WarnMultikitsBeforeBranch || WarnBranchCount || BranchRestriction1 || BranchRestriction2 ||
           ChargeAboveMaximum;
  }

  // ---- results of the last run (kept until the next run that finds its outdoor unit) ----
  QList<TSectionRow> Sections;
  bool HasSections = false;
  TPipingMeasures Measures;
  int IndoorUnitCount = 0, ChBoxCount = 0, SheetChBoxCount = 0, FreeMultikitCount = 0;
  int BranchStartCount = 0, FirstBranchStart = 0, FirstBranchStartPos = 0;
  int FirstBranch = 0, FirstChBox = 0;  // DI_IDs, 0 when none
  int FarthestIndoorUnit = 0, IndoorUnitOverBalancingLength = 0;
  bool UseReducer = false, BalancingRuleApplies = false, NoIndoorUnitBelow = true;

  // ---- reference tables ----
  bool HasReference() const { return static_cast<bool>(reference_); }
  const TCalculationReference* Reference() const { return reference_.get(); }
  void LoadReferenceTables() { reference_ = LoadCalculationReference(); }
  void SetReference(std::shared_ptr<const TCalculationReference> reference) { reference_ = std::move(reference); }

  // ---- a run ----
  // The copy of the items a run works on; the text of the main-branch mark is taken here, on
  // the interface thread.
  void CopyDrawingItems(TDataSet* items) { CopyDrawingItems(ReadCalculationItems(items)); }
  void CopyDrawingItems(QList<TCalculationItem> items);
  // The copy as the last run left it (main-branch marks of multikits changed).
  const QList<TCalculationItem>& ItemsCopy() const { return items_; }
  // One run. Without the outdoor unit in the reference data nothing changes. The refrigerant
  // charge is not part of this run yet.
  void RunCalculation(bool constantDiameter, bool withRefrigerantCharge);
  // Takes the results of a run made on a copy; the inputs and the editor's two branch flags stay.
  void TakeResults(const TDrawing_Calculation& run);
  const TSectionRow* SectionOf(int itemId) const;

  // ---- the item tree ----
  // Multikits and headers right below the item (through pipes and change-over boxes), in the
  // items' order; their ids (and, for a KVRT category, the indoor units reached) go to keys.
  int CountBranchSuccessors(const QList<TCalculationItem>& items, int itemId, QStringList* keys = nullptr) const;
  int CountBranchKits(TDataSet* items, int itemKey, QStringList* keys = nullptr) const;
  bool IsBranchPoint(TDataSet* items, int itemKey) const { return CountBranchKits(items, itemKey) == 2; }
  // The number of multikits that are branch points is below the limit; otherwise shows
  // "_MsgErr1009" with the limit and answers false. The current row is kept.
  bool CheckMaxBranches(TDataSet* items, int limit) const;
  // The branch table from the outdoor unit (from the first indoor unit without an outdoor-unit
  // code).
  QList<TBranchRow> BuildBranchTable(const QList<TCalculationItem>& items, bool excludeStoppers,
                                     bool excludeMultikits) const;

  // ---- rules, public for their tests ----
  struct TSizes {
    QString KitCode;
    double Liquid = 0, GasLp = 0, GasHp = 0;
  };
  // The kit and diameters of a branch whose parent node is of nodeType; branchId is the item
  // sized (its section rows below are the downstream sizes).
  TSizes SelectMultikitAndDiameters(int nodeType, int indoorUnitCount, const QString& chBoxCode,
                                    bool constantDiameter, bool twoPipe, double horsePower, int branchId);
  void ApplyInchReplacement(TSectionRow& row);
  void CapKitsToFirstMultikit();

 private:
  struct TChainRow {
    QString Code;
    double Length = 0, Height = 0;
    bool IsChBox = false, FoundMultikit = false;
  };
  using TChain = QList<TChainRow>;

  void index();
  const TCalculationItem* item(int id) const;
  QList<int> childrenOf(int id) const;  // table order
  double CalcBranch(int itemIndex, QString chBoxCode, bool constantDiameter, int& indoorUnits, double& liquid,
                    bool& twoPipe, TChain* callerChain, QSet<int>& walked);
  bool MergeChain(const TChain& own, TChain& parent, double branchHeight, double branchLength) const;
  void UpdateChBoxLengths(const TChain& chain, const QString& chBoxCode);
  void CalcHeightBetweenChBoxes(const TChain& chain);
  int MarkMainBranches(int itemId, QSet<int>& visited);
  void CalcBalancingRatio();
  const TCalcOutdoorUnit* outdoorUnit() const;

  std::shared_ptr<const TCalculationReference> reference_;
  QList<TCalculationItem> items_;
  QHash<int, int> byId_;           // DI_ID -> index in items_
  QMultiHash<int, int> children_;  // DI_PARENT -> indexes
  QString mainBranchText_;
};

Q_DECLARE_METATYPE(std::shared_ptr<TDrawing_Calculation>)
