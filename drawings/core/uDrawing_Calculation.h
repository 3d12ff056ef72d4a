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

#include <functional>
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
  int DrawingId = 0;  // DR_ID
  int Multikit = 0;   // DI_MULTIKIT: the press-fitted piece chosen for a branch
  QString LiquidSize, GasLpSize, GasHpSize;  // the stored pipe sizes, as text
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
  // The piping-limit columns (OU_MAX_...), texts as stored; a missing column reads empty.
  QHash<QString, QString> Limits;
  QString Limit(const char* column) const { return Limits.value(QString::fromLatin1(column)); }
};
struct TCalcChBox {
  QString KitCode;
  QString LiquidFromOutdoor;  // text: empty means none
  double GasLpFromOutdoor = 0, GasHpFromOutdoor = 0, LiquidToIndoor = 0;
  double GasLpToIndoor = 0;  // CH_GAZ_PIPE_SIZE_LP_TO_IU_MM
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

// What the branch table takes from an indoor-unit line (INDOOR_UNIT_SELECTION).
struct TBranchLine {
  int ChBoxGroup = -1, RcsGroup = -1;  // -1 when null
  int RcsMaster = 0;                   // 1 when the line has no remote controller
  bool UseCcs = false;                 // on the central control
  QString IuType;
};
// The lines of a dataset of INDOOR_UNIT_SELECTION rows by IS_ID; the current row is kept.
QHash<int, TBranchLine> ReadBranchLines(TDataSet* lines);

// A row of the branch table: the items in branch order from the start item, with their
// cumulative length and height and the layout values of the graphic-object drawings.
struct TBranchRow {
  int Id = 0, Kind = 0, Target = 0, SortOrder = 0, X = 0;
  int Branch = 0, BranchPos = 0;
  int BranchStart = -1;  // the position of a branch-start multikit, -1 for other rows
  double Length = 0, Height = 0;
  // The tagged values of DI_DATAS3 (0, false or empty when missing).
  int Index = 0;
  double TagX = 0, TagY = 0, CommentX = 0, CommentY = 0;
  bool CommentShow = false;
  QString Comment;
  // Filled from the unit's line for change-over boxes and indoor units whose line was handed over.
  bool HasLine = false;
  TBranchLine Line;
  int Go = 0;  // left to the control-system drawing
};

// One piping rule compared with the outdoor unit's limit. Numbers are written with "." as
// their decimal separator; the ratio rules (12 and 21) hold two numbers joined by "/".
struct TPipingControl {
  int Id = 0;       // 1 to 21
  QString Current;  // the measured value
  QString Maximum;  // the limit, possibly empty
  bool ControlOk = true;
  QString Msg;      // rule 21 only
  // The DRAWING column of the rule and, with the suffixes "_MAX", "_CT" and "_MSG", of its limit,
  // state and message.
  QString Column() const;
};
// The DRAWING columns of the rules, in rule order; the 22nd has no rule row.
const QStringList& PipingControlColumns();
// Two ratios "a/b": fails when the first current number is above the first maximum, or, strict,
// when the second is above the second maximum, else when it is below it. A maximum without
// "/" or texts that are not two parts always pass.
bool CompareRatioText(const QString& current, const QString& maximum, bool strict);

// One LOKRING_RECAP row as a run writes it: an item's piece and connectors on one line. Empty
// codes were not found this run and leave a stored row's values as they are.
struct TLokringRecapRow {
  int ItemId = 0, DrawingId = 0, Type = 0, Line = 0, Number = 0;
  QString Code, CodeA, CodeB, CodeC, CodeA2, CodeB2, CodeC2;
};
// A step of the recap: the rows of an item to write, or to delete (Rows empty).
struct TLokringRecapStep {
  int ItemId = 0;
  bool Delete = false;
  QList<TLokringRecapRow> Rows;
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
  bool ChargeAboveMaximum = false;  // indoor-unit and piping charge above the outdoor unit's maximum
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
  // The additional refrigerant charge (kg), kept from the last charge computed.
  double RefrigerantTotal = 0, RefrigerantOutdoor = 0, RefrigerantIndoorAndPiping = 0;
  // Writes a run leaves for the interface thread (StoreRunWrites): the connection-piece recap
  // of a press-fitted drawing and, when asked, the refrigerant charge.
  bool RecapPending = false, ChargePending = false;
  int RecapStart = 0;  // DI_ID of the first change-over box, else of the first branch
  // The piping-rule control table (BuildPipingControls) and the change-over-box height limit.
  QList<TPipingControl> Controls;
  double ChBoxHeightLimit = 0;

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
  // One run. Without the outdoor unit in the reference data nothing changes. The run touches no
  // database: the recap and the charge it asks for wait for StoreRunWrites.
  void RunCalculation(bool constantDiameter, bool withRefrigerantCharge);
  // On the interface thread, after a run: writes the recap rows through the drawing's recap
  // dataset (LOKRING_RECAP rows of the drawing, with its update statements and key generator)
  // and, when the run asked for it, stores the refrigerant charge. A database error raises;
  // the rows posted before it stay.
  void StoreRunWrites(TDataSet* recap);
  // The charge of the items' drawing stored into its DRAWING row and kept by the engine.
  // Without a DR_ID nothing changes.
  void CalcRefrigerantCharge();
  // The same charge kept by the engine only, nothing written; false (nothing changed) when it
  // cannot be computed.
  bool ComputeRefrigerantCharge();
  // The recap steps of the last run's drawing from its start item; sizes given as text are
  // turned into millimetres by toMm (the numbers of the run's sizes are written with ".").
  QList<TLokringRecapStep> BuildLokringRecap(const std::function<double(const QString&)>& toMm) const;
  // The successors an item is recapped with: pipes (and headers, through headers) are walked
  // through; multikits, headers, change-over boxes and indoor units are kept.
  QList<int> CollectRecapChildren(int itemId, bool throughHeaders) const;

  // ---- piping rules ----
  // The control table of the last run against the outdoor unit's limits. drawingControls is the
  // drawing's DRAWING row with the stored limit overrides (null values or no dataset: none);
  // in stored-row mode the current values come from the stored DRAWING row of the items.
  void BuildPipingControls(bool storedRowMode, TDataSet* drawingControls = nullptr);
  // The change-over-box height limit of the outdoor unit for case 1 (no indoor unit below the
  // outdoor unit) or 2, for the boxes the sizing walk counted.
  void GetMaxHeightBetweenChBoxes(int caseNumber);
  // One limit of the outdoor unit (kinds of GetOutdoorUnitLimit), as text.
  QString OutdoorUnitLimit(int kind, int count, int key) const;
  // Takes the results of a run made on a copy; the inputs and the editor's two branch flags stay.
  void TakeResults(const TDrawing_Calculation& run);
  const TSectionRow* SectionOf(int itemId) const;

  // ---- the item tree ----
  // Multikits and headers right below the item (through pipes and change-over boxes), in the
  // items' order; their ids (and, for a KVRT category, the indoor units reached) go to keys.
  // The dataset forms read every row of the items table and keep its row and filter.
  int CountBranchSuccessors(const QList<TCalculationItem>& items, int itemId, QStringList* keys = nullptr) const;
  int CountBranchSuccessors(TDataSet* items, int itemId, QStringList* keys = nullptr) const;
  // A junction: a multikit or header with exactly two branch successors.
  bool IsJunction(const QList<TCalculationItem>& items, int itemId) const {
    return CountBranchSuccessors(items, itemId) == 2;
  }
  bool IsJunction(TDataSet* items, int itemId) const;
  // The multikits of the table that are junctions.
  int CountJunctions(const QList<TCalculationItem>& items) const;
  int CountJunctions(TDataSet* items) const;
  // Before a junction is added: true when the junctions are below the limit (or there is no
  // open items table); otherwise shows "_MsgErr1009" with the limit and answers false.
  bool CheckJunctionLimit(TDataSet* items, int limit) const;
  // A drawing as it stands: true when its junctions are at most the largest number allowed (or
  // there is no open items table); otherwise shows "_MsgErr1009" with that number and answers false.
  bool CheckJunctionCount(TDataSet* items, int maximum) const;
  // A new, empty branch table with room for the rows of that many items.
  static QList<TBranchRow> CreateBranchTable(qsizetype items);
  // The branch table from the outdoor unit (from the first indoor unit without an outdoor-unit
  // code). With lines, change-over boxes and indoor units get their line's values. A "#INDEX"
  // that is no integer raises EConvertError.
  QList<TBranchRow> BuildBranchTable(const QList<TCalculationItem>& items, bool excludeStoppers, bool excludeMultikits,
                                     const QHash<int, TBranchLine>* lines = nullptr) const;
  // The same on the items table and, when given, a table of the grouping's lines.
  QList<TBranchRow> BuildBranchTable(TDataSet* items, bool excludeStoppers, bool excludeMultikits,
                                     TDataSet* lines = nullptr) const;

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
