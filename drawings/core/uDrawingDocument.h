#pragma once
// The drawing document without its canvas: the in-memory form of one DRAWING row and its
// DRAWING_ITEMS. A load reads the drawing's settings, the grouping's outdoor unit and product
// line, keeps the items in step with the grouping's lines (creating the item tree of a new
// drawing in one of the layouts), copies them into the items memory table and arms saving
// and the calculation. It knows no widget: the views that show it (the page's sheet, the
// printed drawing; TDrawingObject in uDrawingObject.h) register as TDrawingDocumentView and
// hear of its changes through that interface alone. Calculation code and tests use this class
// without any view.

#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

#include "drawings/core/uCentralStationAddresses.h"
#include "drawings/core/uDrawingCalculationRunner.h"
#include "drawings/core/uDrawingLayouts.h"
#include "drawings/core/uDrawingTables.h"
#include "drawings/core/uDrawing_Calculation.h"
#include "drawings/core/uPipingMoves.h"

class QTimer;
class TDataSet;
class TIBQuery;
class TIBUpdateSQL;
class TMemTable;

// What a view of a drawing document hears from it. Every call is on the interface thread; a
// view reads what it shows from the document itself.
class TDrawingDocumentView {
 public:
  virtual ~TDrawingDocumentView() = default;
  // A load begins: the view drops what it showed and gets its canvas ready.
  virtual void LoadStarted() {}
  // The items memory table holds the loaded drawing's rows.
  virtual void ItemsLoaded() {}
  // The load's settings and items are all in place (before the branch check and the first run).
  virtual void LoadFinished() {}
  // The load is over, whether it ended well or not.
  virtual void LoadEnded() {}
  // The results of a run are applied between these two: the view does not paint meanwhile.
  virtual void ResultsStarting() {}
  virtual void ResultsApplied() {}
  // The items table stands on the row of an applied result (row null: only the row's texts changed).
  virtual void ItemResultApplied(const TSectionRow* row, int kind) {
    (void)row;
    (void)kind;
  }
  // Before the rows are written: the view puts the places it alone keeps into the rows.
  virtual void StorePositions() {}
};

class TDrawingDocument {
 public:
  TDrawingDocument();
  virtual ~TDrawingDocument();
  TDrawingDocument(const TDrawingDocument&) = delete;
  TDrawingDocument& operator=(const TDrawingDocument&) = delete;

  // ---- components ----
  TIBQuery* IBQ_Items = nullptr;  // the drawing's DRAWING_ITEMS (parameter DR_ID), ordered by DI_ID
  TIBUpdateSQL* IBUSQL_Items = nullptr;
  TIBQuery* IBQ_IUSel = nullptr;  // the grouping's lines (parameter GR_ID)
  TIBQuery* IBQ_Lokring_Recap = nullptr;
  TIBQuery* IBQ_Drawing_Controls = nullptr;
  TIBQuery* IBQ_Import_Drawing_Items = nullptr;
  TIBQuery* IBQ_OU_VOR_Items = nullptr;
  QTimer* TimerUpdateDatabase = nullptr;  // 2000 ms, single shot
  QTimer* TimerThreadCalc = nullptr;      // 100 ms, single shot
  QTimer* Timer_End_Defer = nullptr;      // 15000 ms
  TDrawing_Calculation Calculation;
  TDrawingCalculationRunner* CalculationRunner() const { return runner_.get(); }
  // The items memory table (null before the first load that reads items).
  TMemTable* Items() const { return items_.get(); }

  // ---- state set by the load ----
  int DrawingId = 0;
  int DrawingType = 0;
  bool ReadOnly = false;
  int LayoutMode = -1;
  int ImportSource = -1;
  QString DrawingName;
  bool UseHeaders = false, ConstantDiameter = false, PressFitted = false;
  bool OutdoorFlare = false, IndoorFlare = false, ReplaceInch = false;
  int ConnectorType = 0;
  double RefrigerantTotal = 0, RefrigerantOutdoor = 0, RefrigerantIndoorAndPiping = 0;
  QString PaperSize;
  double CutPosition = 0;
  bool PrintCut = false;
  QString GroupingName;
  double PipingMaxLength = 0, PipingMaxHeight = 0, AvailableHorsePower = 0;
  QString OutdoorUnitCode;
  // The grouping's GR_OU_CODE as stored (OutdoorUnitCode is empty when it is not a reference unit).
  QString GroupingOutdoorUnitCode;
  double OilTrapHeight = 0;
  int MaxIndoorUnits = 0;
  int AddressesPerOutdoorUnit = 0;
  QString TechnologyCategory;
  // The ten product-line flags, by technology bit.
  bool Bit2 = false, Bit1024 = false, Bit4 = false, Bit128 = false, Bit8 = false, Bit16 = false, Bit32 = false,
       Bit64 = false, Bit256 = false, Bit512 = false;
  bool UsesChBox = false;
  int PipeCount = 2;
  TSeriesFlags Series;
  // Branch limits: multikits before a branch (warning, largest), branches (warning, largest),
  // both branch limits stored minus one.
  int WarnMultikitsBeforeBranch = 0, MaxMultikitsBeforeBranch = 0, WarnBranches = 0, MaxBranches = 0;
  // The most junctions a piping drawing of the line may hold as the page is left (the editor
  // adds one while fewer than MaxBranches stand; headers of the two VRF lines allow one more).
  int AllowedJunctions() const;
  bool BalanceRule = false;
  QString CentralStationMaxOutdoorUnits, CentralStationMaxIndoorUnits;
  quint8 RecommendationLevel = 0, RuleWarningLevel = 0;
  bool CalculationEnabled = false;
  bool CalculationAgain = false;
  bool SaveRequested = false;
  bool Saving = false;
  bool CalculationDeferred = false;
  // Set by the synchronisation.
  bool BuiltNow = false;
  int RevisionId = 0;
  QString CentralStationCode, CentralStationGateway, CentralStationReference, NumberOfStations;
  bool CcsTimer5T = false, CcsStation5S = false, CcsInfraredGateway = false, CcsWebControl = false,
       CcsEither = false, CcsGatewayModel = false;
  bool HasHeatExchangerType = false, HasDxInterface = false, HasPipedUnit = false;
  int PipedUnitCount = 0;
  bool HasKnsKvl2m = false, HasKnsOther = false, HasZqdm = false;
  int IndoorUnitAddressCounter = 0;
  // The font height the default label places are computed with.
  int FontHeight = -11;
  // How long closing, saving and printing wait for a running calculation.
  int CalculationWaitMs = 5000;

  // ---- load ----
  // The load without canvas: DrawingManager and GOManager belong to TDrawingObject.
  void LoadDrawing(int drawingId, int option, bool readOnly, int drawingType);
  void LoadItems(int drawingId, int groupId, bool withPictures, bool build);
  void CreateItemsTable(bool withPictures);
  // True when the drawing had no items, build was set and the items were created now.
  bool SyncDrawingItems(int drawingId, int groupId, bool build);
  // Appends and posts one DRAWING_ITEMS row through IBQ_Items; returns its DI_ID.
  int AddItem(int drawingId, int parentKey, double pipingHeight, double pipingLength, const QString& data2Text,
              const QString& cellText, const QVariant& length, const QVariant& height, const QVariant& y,
              const QVariant& x, int target, int kind, const QVariant& code, const QVariant& lineId);
  // Writes the revision's central-station addresses that differ from the stored ones.
  void AssignCentralStationAddresses(int revisionId);
  // Set for a view that loads the drawings of one revision one after another for a print (the
  // revision book): the revision's central-station addresses are planned at its first load,
  // which writes those that differ, and the later loads of the same revision apply that plan
  // instead of reading the whole revision again; a load that builds items or sets an outdoor
  // unit's code plans again.
  bool KeepAddressPlan = false;
  // The item-row column defaults of the label kinds, on a dataset positioned on an item row.
  void ResetLabelPositions(TDataSet* row);

  // ---- calculation and saving ----
  // An edit asks for a run: the 100 ms timer starts again, so edits closer than that make one
  // run; a request during a run makes one further run when it ends.
  // With EndDeferral a deferral counting down ends: the run is not held.
  void RequestCalculation(bool EndDeferral);
  // With a deferral on and not immediate, the deferral's 15 s start again; otherwise the
  // deferral timer stops.
  void RestartDeferTimer(bool immediate);
  // Deferral on: each edit holds the calculation until the deferral timer has run 15 s without
  // another edit; off: the pending calculation runs at once.
  void SetCalculationDeferred(bool deferred);
  // The end of one deferral: the calculation held back runs; the deferral itself stays as the
  // user set it, so the next edit is held again.
  void FinishDeferral();
  bool StopCalculation();
  void Deactivate();
  void StopTimers();
  void WaitForCalculationStart();
  void WaitForCalculation();
  void KillCalculation();
  void RequestSave();
  bool CalculationRunning() const;
  // An edit, a save or a write-back is going on; unless IgnoreCalculation, a run too.
  bool IsBusy(bool IgnoreCalculation) const { return Busy() || (!IgnoreCalculation && CalculationRunning()); }
  // ---- the results of a run, on the interface thread ----
  // The section result on the item row the items table stands on (the outdoor-unit pass takes
  // no row): references, information and sizes into the row, then its cell.
  void ApplyItemResult(const TSectionRow* row, bool outdoorUnitPass);
  // One rule of the control table into the drawing's DRAWING row (through IBQ_Drawing_Controls,
  // whose _MAX, _CT and _MSG columns live only in its buffer); raises RuleWarningLevel to 2
  // for a broken rule with a limit, to 3 for the oil rule alone.
  void ApplyRuleRow(const TPipingControl& control);
  // Writes one rule (current value unless read only, "_MAX", "_CT", "_MSG") into the rule query
  // and posts it; false when the query has no row. Unposted (post false), the rule with its
  // current value stays in the query's edit buffer.
  bool WriteRuleRow(const TPipingControl& control, bool post = true);
  // Before a print: the calculation run now on this thread on the items as they stand, its
  // connection-piece recap rows written, the charge copied into the document and the rule table
  // written into IBQ_Drawing_Controls (busy or not; the warning levels stay). False without an
  // open items table: nothing ran.
  bool CheckPipingRules();
  // The same before a print that saves nothing (the revision book's of a drawing loaded read
  // only): the run's rule table with its measured values is put into IBQ_Drawing_Controls' edit
  // buffer and its charge into the document; no recap row, charge or rule is written. The
  // buffer stays in edit until DiscardPrintResults (or the next load). False as above.
  bool CalculateForPrint();
  void DiscardPrintResults();
  // A change-over box's description numbered by its connection piece: "(n) " put in front, or
  // an earlier number replaced (the text from the box's code on is kept).
  static QString NumberedChBoxDescription(const QString& description, const QString& code, int number);
  // Runs whose results were not applied because they failed (logged).
  int FailedRuns = 0;
  // The rows of the items memory table as the calculation takes them.
  QList<TCalculationItem> SnapshotItems() const;
  // The work a run does on its snapshot; by default nothing is computed.
  std::function<QVariant(const QList<TCalculationItem>& items, const std::atomic<bool>& cancel)> CalculationWork;
  // Called on the interface thread with the result of the current run.
  std::function<void(const QVariant& result)> OnCalculationResult;
  // Called after every calculation request that is taken (a deferred one too).
  std::function<void()> OnCalculationRequested;
  // The page shows the calculation as busy or idle.
  std::function<void(bool busy)> OnCalculationBusy;
  int GetBookmark() const;
  bool GotoBookmark(int bookmark, bool go, bool freeIt);

  // ---- electrical data, saving (uDrawingDocumentSave.cpp) ----
  // Writes every dirty row of the items memory table, parents first, and commits once. Refused
  // while a save runs; a failure rolls back, leaves the rows dirty and shows "_MsgErr1002".
  virtual void SaveItems();
  // Rewrites DI_DATAS, DI_DATAS2 and the electronic addresses of the row (IBQ_Items or the
  // items memory table) from the selection; a written row is left in edit state.
  virtual void RefreshItemElectricalData(TDataSet* row);
  // Appends a row of the kind at the target (0 nowhere, 1 palette, 2 sheet) to the items memory
  // table; its bookmark, 0 when refused (a save running, no table).
  int AppendItem(int kind, int target);
  // The views write the places they keep into the rows (DI_DATAS3 of the graphic objects).
  void StoreViewPositions();
  // True while a save, an append or a write-back runs: timers and handlers wait.
  bool Busy() const { return busyDepth_ > 0 || Saving; }
  // How many saves ran (written or not) since the document was made.
  int SaveCount() const { return saveCount_; }

  // ---- branch rules and the item tree (uDrawingBranchRules.cpp) ----
  // Every walk carries the rows it visited: a damaged tree (a cycle of parents) ends the walk
  // with an error in the log. Rows are named by their bookmark; 10 or less is no row.
  void UpdateWarningLevel();
  virtual bool CheckBranchRules();
  // The popups of the piping page, set by the page; without them only the levels change.
  struct TWarningPopups {
    std::function<bool()> PipingExists, PropertiesExists;
    std::function<void()> RefreshPiping, ShowPiping, RefreshProperties, ShowProperties;
    std::function<void()> ProcessMessages;
  } WarningPopups;
  virtual void ShowRuleWarnings(bool silent, int mode);
  // The bookmark of the nearest branch-node ancestor (multikit, header, change-over box unless
  // skipped, outdoor unit); 0 when none.
  int FindNodeAbove(int bookmark, bool skipChBoxes);
  // The kind of the first branch node reached down the first children; 7 when none.
  int FindNodeBelow(int bookmark);
  int FindAncestorOfType(int bookmark, int kind);
  // The DI_CODE of the nearest ancestor of the kind; empty when none.
  QString GetRelatedCode(int bookmark, int kind);
  // A new junction under the branch node above the row: refused with "_MsgErr1008" or the
  // branch check's "_MsgErr1009".
  bool CanJoinBranch(int bookmark, int maxMultikits, int maxBranches);
  // Logs an error of the item tree and keeps it in TreeErrors.
  void treeError(const QString& message);
  void parentCycle(int id);  // treeError for a cycle of parents met at DI_ID id
  // Marks the document busy (Busy()) while a view writes into the items.
  struct TBusyScope {
    explicit TBusyScope(TDrawingDocument* d) : d_(d) { ++d_->busyDepth_; }
    ~TBusyScope() { --d_->busyDepth_; }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;
    TDrawingDocument* d_;
  };

  // ---- moves and tree rules (uDrawingDocumentMoves.cpp) ----
  // The items as the tree rules read them: places, parents, pipes, codes, horse powers, the
  // change-over-box groups of their lines and the header polygons of the outdoor unit.
  TMoveSheet MoveSheet();
  // The drop question: refused while busy, in drawings of type 3 and 4, and where the rules
  // refuse; nothing of the items changes.
  bool CanAcceptDrop(int dragged, const TDropTarget& target);
  // Moves the dragged item with its subtree (exchanging branches onto an item) when the rules
  // allow it, and requests a calculation. A drop that would make a new junction is first judged
  // by the branch check (CanJoinBranch on the target), which says why it refuses. The bookmarks
  // of the rows written; empty when the drop was refused (then nothing changed).
  QList<int> DropItem(int dragged, const TDropTarget& target);
  // The junctions of a copy of the items, as the leave check counts them.
  int CountJunctions(const TMoveSheet& sheet) const;
  // Shifts the item and everything below it by (dx, dy) when every place is usable; with
  // testOnly nothing is written. The rows written go into changed.
  bool ShiftBranch(int dx, int dy, int bookmark, const QList<int>& moving, int keptBookmark, bool testOnly,
                   QList<int>* changed = nullptr);
  // Writes the places, parents, targets and pipes that differ between the two copies into the
  // items table; a failure puts back the rows already written and raises again.
  QList<int> ApplyMoveSheet(const TMoveSheet& before, const TMoveSheet& after);

  // Carries out an insertion or removal decided on a copy of the items: deletes the rows that
  // go (their connection pieces first) in the database, appends the new rows, writes the changed
  // ones. A failure rolls the database back, puts the memory rows back and raises again. The
  // bookmark of the edit's result item (0 when none).
  int ApplyItemEdit(const TMoveSheet& before, const TItemEdit& edit);
  // Runs an edit of the items (refused while busy or read-only): a refusal shows its message and
  // changes nothing; the bookmark of the result item, -1 when refused or failed.
  int RunItemEdit(const std::function<TItemEdit(const TMoveSheet&)>& decide);

  // ---- views ----
  // A view hears of the document's changes until it is removed; the document does not own it.
  void AddView(TDrawingDocumentView* view);
  void RemoveView(TDrawingDocumentView* view);
  const QList<TDrawingDocumentView*>& Views() const { return views_; }

  // Errors met by the walks (a cycle), also written to the log.
  QStringList TreeErrors;
  // Packaged lines: each indoor unit's port on the outdoor unit ("#CON_NB" of DI_DATAS3, and for
  // multi-split lines its DI_X); a multi-split drawing without stoppers gets one under the
  // outdoor unit for each port left free before a combination's ports.
  void NumberMultiConnections(int drawingId);
  // The synchronisation's step for the packaged lines: the ports numbered, free outlets stopped.
  void SyncCombinationItems(int drawingId) { NumberMultiConnections(drawingId); }
  void ItemsAfterPost(TDataSet* dataSet);

 protected:
  // One item's stored central-station addresses and the assignment's answer for it.
  struct TPlannedAddress {
    int ItemId = 0;
    QString First, Second;
    TAddressAnswer Answer;
  };
  QList<TPlannedAddress> planAddresses(int revisionId);
  // With KeepAddressPlan: the revision planned and written, and its plan with each written answer
  // as stored.
  int plannedRevision_ = 0;
  QList<TPlannedAddress> keptPlan_;
  // Writes the planned addresses that differ from the stored ones, in the running transaction;
  // with KeepAddressPlan the revision's plan is kept for its next load.
  void writeAddresses(int revisionId, const QList<TPlannedAddress>& planned);

  // Tells every view (a view may remove itself meanwhile).
  void notifyViews(const std::function<void(TDrawingDocumentView*)>& call);

  // The lines of IBQ_IUSel as the layouts take them.
  QList<TLayoutLine> layoutLines();
  TLayoutContext layoutContext(const QList<TLayoutLine>& lines);
  void writeLayout(int drawingId, const TLayoutItems& items);
  // The junctions a layout would hold once written.
  int layoutJunctions(const TLayoutItems& items) const;
  void chooseKit(int pipedLines, int& kind, QString& code);
  QList<TSourceItem> importSource(int sourceDrawing);
  void fillOutdoorUnitColumns(TDataSet* row);
  // Starts a run on a copy of the items; false when refused (disabled, deferred, busy, no items).
  bool startCalculation();
  void calculationTimerFired();
  void requestFirstCalculation();
  // The completion handler of a run, on the interface thread.
  void FinishCalculation(const QVariant& result);
  // The end of a completion whose results were applied: the warnings and the page's commit.
  void AfterCalculation(const QVariant& result);
  void applyRunResults(const TDrawing_Calculation& run);
  void syncPageDrawingRow();
  void waitUntil(const std::function<bool()>& done, int timeoutMs);
  void hookAfterPost(bool on);

  // The row with DI_ID id of the items memory table; its bookmark, 0 when none.
  int bookmarkOfId(int id) const;
  int busyDepth_ = 0;
  int saveCount_ = 0;
  bool completing_ = false;  // the completion handler is running
  int loadGeneration_ = 0;  // a load's early start of its first run serves that load only

  std::unique_ptr<TMemTable> items_;
  std::unique_ptr<TIBUpdateSQL> itemsUpdate_;
  std::unique_ptr<TIBUpdateSQL> recapUpdate_;
  std::unique_ptr<TIBUpdateSQL> controlsUpdate_;
  std::unique_ptr<TDrawingCalculationRunner> runner_;
  std::unique_ptr<QObject> owner_;  // owns the queries and timers
  QList<TDrawingDocumentView*> views_;
};

// What a run that raised hands back instead of its results.
struct TCalculationRunError {
  QString Message;
};
Q_DECLARE_METATYPE(TCalculationRunError)

// The DRAWING_ITEMS columns, as the items query declares them.
const QStringList& DrawingItemColumns();
