#pragma once
// The selection of the current revision: its SELECTION row, rooms, indoor-unit lines and
// groupings in the user database, and in memory the line table MemT_Selection that the
// selection pages edit (one row per line, carrying its room's fields), its slimmer mirror
// for the calculation, copies of the indoor-unit reference and of the packaged lines'
// combination rows, and the lookups behind every code column.

#include <QList>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/uDataModule_Ancestor.h"
#include "platform/data/TDataSet.h"

class TDataSet;
class TDataSource;
class TField;
class TIBQuery;
class TIBSQL;
class TIBTransaction;
class TIBUpdateSQL;
class TMemTable;
class TQ_Reference;

// Next value of a user-database generator, drawn in the user transaction.
class TUserGenerator {
 public:
  explicit TUserGenerator(const QString& generator) : Generator(generator) {}
  QString Generator;
  qint64 Value(int increment = 1) const;
};

// The pages whose project caption differs (the main window sets the label).
enum class TCaptionPage { Welcome, OpenProject, EndOfProject, Project, Other };

// Services of modules built elsewhere that the selection module calls. Each has a plain
// default until its owner sets it.
struct TSelectionServices {
  // The project data module's current revision and the labels of the caption.
  std::function<int()> CurrentRevisionId;
  std::function<QString()> ProjectLongLabel;
  std::function<QString()> RevisionShortLabel;
  // Makes project PR_ID current in the project data module (project and revision queries).
  std::function<void(int projectId)> OpenProject;
  // Writes the main window's project caption; visible false hides it and its label.
  std::function<void(const QString& text, bool visible)> SetProjectCaption;
  // Writes line lineId's data into its drawing items (kind 0 controls, 1 room name, 2 indoor
  // unit, 3 CH box), in the running user transaction; a failure raises. The drawing module
  // installs it (InstallDrawingItemUpdates); by default nothing is written.
  std::function<void(int kind, int lineId, TDataSet* line)> UpdateDrawingItemsOfLine;
  // The main window forgets the visits of the steps after the current one.
  std::function<void()> ClearLaterSteps;
  // The project data module records the revision's last used step (with force: lowered too).
  std::function<void(int step, bool force)> SetLastUsedStep;
  // The revision row was changed in the database (its control fields cleared): the project
  // data module reads it again.
  std::function<void()> RevisionChanged;
  // The groupings step creates a grouping of the lines (IS_ID texts) with the outdoor unit and
  // its default name, and answers the name; unset, no grouping is made.
  std::function<QString(const QStringList& lineIds, const QString& outdoorUnit)> CreateGroup;
};
TSelectionServices& SelectionServices();

class TDataModule_Selection : public TDataModule_Ancestor {
 public:
  // With create: DataModuleCreate (the reference copies are built from DataModule_Reference).
  explicit TDataModule_Selection(QObject* owner = nullptr, bool create = true);
  // Adds the module to the objects start-up makes (uStartupRegistry.h).
  static void Register();
  ~TDataModule_Selection() override;

  // Packaged lines in the order the reference copies are built, with their bits.
  struct PackagedLine {
    const char* name;
    int bit;
  };
  static const std::vector<PackagedLine>& PackagedLines();

  // ---- user database ----
  TIBQuery* IBQ_Selection;
  TIBQuery* IBQ_Room;
  TIBQuery* IBQ_IU_Selection;
  TIBQuery* IBQ_Groups;
  TIBQuery* IBQ_lkup_Groups;
  TIBUpdateSQL* IBUSQL_Selection;
  TIBUpdateSQL* IBUSQL_Room;
  TIBUpdateSQL* IBUSQL_IU_Selection;
  TIBUpdateSQL* IBUSQL_Groups;
  TUserGenerator IBGenRoom{QStringLiteral("ROOM_ID")};
  TUserGenerator IBGenIUsel{QStringLiteral("INDOOR_UNIT_SELECTION_ID")};
  TUserGenerator IBGenerator_Group{QStringLiteral("GROUPS_ID")};
  TDataSource* DS_Selection;
  TDataSource* DS_Room;
  TDataSource* DS_IU_Selection;
  TDataSource* DS_Groups;
  TDataSource* DS_MemT_Selection;

  // ---- reference lookups ----
  TIBQuery* IBQ_lkup_IU_Type;
  TIBQuery* IBQ_lkup_Range_Load;
  TIBQuery* IBQ_lkup_Range_Reference;
  TIBQuery* IBQ_lkup_Solvane_TCS;
  TIBQuery* IBQ_lkup_KELDA_TCS;
  TIBQuery* IBQ_lkup_MULTI_TCS;
  TIBQuery* IBQ_lkup_QJ_TCS;
  TIBQuery* IBQ_lkup_DAVREL_TCS;
  TIBQuery* IBQ_lkup_BRAVENTOL_TCS;
  TIBQuery* IBQ_lkup_KORVALENTIS_TCS;
  TIBQuery* IBQ_lkup_BRAVENTOLS_TCS;
  TIBQuery* IBQ_lkup_CHBox;
  TIBQuery* IBQ_lkup_Dravolenti_Kit;
  TIBQuery* IBQ_lkup_OU_By_TC;
  TIBQuery* IBQ_lkup_Panel;
  TIBQuery* IBQ_lkup_IR_Receiver;
  TIBQuery* IBQ_lkup_IU_Gateway;
  TIBQuery* IBQ_lkup_VOR_Attenuator;
  TIBQuery* IBQ_lkup_VOR_Exchanger;
  TIBQuery* IBQ_lkup_QTB4R;
  TIBQuery* IBQ_lkup_EEV;
  TIBQuery* IBQ_lkup_Dry_Contact;
  TIBQuery* IBQ_lkup_Motion_Sensor;
  TIBQuery* IBQ_lkup_RS;
  TIBQuery* IBQ_lkup_Timer;
  TIBQuery* IBQ_lkup_Screen;
  TIBQuery* IBQ_lkup_CCS;
  TIBQuery* IBQ_lkup_SMS_Gateway;
  TIBQuery* IBQ_lkup_CCS_Gateway;
  TIBQuery* IBQ_lkup_RCS;
  // The _TCS lookup of a packaged bit (2, 4, 8, 16, 32, 64, 256, 512); null for others.
  TIBQuery* TcsLookup(int bit) const;
  // Every reference lookup above, for opening, closing and clearing filters together.
  std::vector<TIBQuery*> LookupQueries() const;
  // Opens the lookups that are closed.
  void OpenLookups();

  // ---- memory tables ----
  TMemTable* MemT_Selection;
  TMemTable* kbmMemTable_Calc_Selection;
  TMemTable* kbmMemTable_IU_Reference;
  TMemTable* kbmMemTable_IU_Reference_Selection_Process;
  // kbmMemTable_Combination_ + line + _Selection, by bit.
  QMap<int, TMemTable*> CombinationCopies;

  // ---- state ----
  int CurrentTechnology = 0;
  bool Loading = false;
  // Set while NEXT of the groupings step, which has just purged and read the groupings again,
  // opens the next step: that step does not read them a second time.
  bool GroupsJustPurged = false;
  bool RoomAppending = false;
  bool MigratingLines = false;
  // Open save batches (TSelectionSaveBatch): line saves leave the commit to the outermost one.
  int SaveBatchDepth = 0;
  TDataSetState PostState = dsInactive;
  // The room columns the line being posted changed (edit of a room's further line).
  QStringList RoomColumnsEdited;
  int PreviousLineId = 0;
  int PreviousRoomId = 0;
  QString ChBoxFilterCategory;
  int ChBoxFilterMinUnits = 0;
  double ChBoxFilterMinCapacity = 0;
  // Guards of the fields the module sets with SetFieldGuarded.
  bool Guard_RO_SHORT_NAME = false, Guard_RO_FLOOR = false, Guard_RO_NUMBER_OF_IU = false;
  bool Guard_IS_IU_TYPE = false, Guard_IS_TECHNOLOGY_CATEGORY = false, Guard_IS_IT_CODE_TC_CODE = false;
  bool Guard_IS_IU_CODE = false, Guard_IS_IU_POWER_MODE = false;
  // Guards of the running key maintenance.
  bool TypeKeyGuard = false;     // type, category and combined type key
  bool UnitCodeGuard = false;
  bool PowerModeGuard = false;
  bool UnitKeyGuard = false;
  // Room_Alternate of the last room of each technology bit.
  QMap<int, int> AlternateFlags;

  // ---- lifecycle ----
  void DataModuleCreate();
  void LoadData() override;
  void IBQ_SelectionNewRecord(TDataSet* dataSet);
  QString ProjectCaption(TCaptionPage page, const QString& projectNameEdit, bool* visible = nullptr) const;
  void UpdateProjectCaption(TCaptionPage page, const QString& projectNameEdit = QString());
  void CloseSelection(bool keepSelection);
  // Loads the rooms and lines of the open SELECTION row into the line table. The pages pass
  // the selection's mode (SE_MODE): 0 does nothing, any other value loads.
  void LoadSelection(int mode);
  void MemT_SelectionBeforeInsert(TDataSet* dataSet);
  void MemT_SelectionBeforePost(TDataSet* dataSet);
  void MemT_SelectionBeforeScroll(TDataSet* dataSet);
  void MemT_SelectionAfterPost(TDataSet* dataSet);
  // Attaches the before-insert handler again after the module's own appends.
  void AttachBeforeInsert();
  void DetachBeforeInsert();

  // ---- operations of the rest of the engine used here ----
  void ClearLookupFilters();
  bool DeleteEmptyRooms();
  // A room whose unit count differs from its stored lines (left so by a program ended between
  // two commits of an earlier version) takes the count of its lines; true when one was changed.
  bool RepairUnitCounts();
  void ClearSelectionFilters();
  void SetSelectionFilter(const QString& filter, bool filtered, bool keepPosition);
  // The current line's nominal capacities and selected horse power from the catalogue; with
  // `combination`, a packaged line's from its place in its grouping's combination.
  void RefreshLineUnitValues(int combination = 0);
  void MirrorCurrentLine();
  // Values in the order of the calculation copy's mirrored columns; an invalid QVariant
  // clears, Unchanged() leaves the column as it is.
  struct MirrorValues {
    QVariant IS_IU_TYPE, IS_IU_CODE, IS_HEAT_LOAD, IS_TI_CODE, IS_SS_CODE, IS_IR_CODE, IS_IR_CODE_PANEL, IS_RC_CODE,
        IS_RCS_GROUP, IS_CH_CODE, IS_CHBOX_GROUP, iu_selected_horse_power, FI_TCS, IS_TECHNOLOGY_CATEGORY;
  };
  static QVariant Unchanged() { return QVariant(-1); }
  static MirrorValues AllUnchanged();
  void MirrorLineToCalc(const MirrorValues& values);
  // A figure of the change-over box groups (group -1: the current line's): 0 the highest group,
  // 1 a group's lines, 2 their horse power, 3 the boxes of the visible lines, 4 the descriptor
  // "units,grouped,N=C,..." of the visible lines (C counted over all lines).
  void GetChBoxGroupInfo(int kind, int group, QVariant& result);
  // Lines of the table (the calculation copy when null): all of them, or those that are not
  // heat-exchanger units; and the sum of their iu_selected_horse_power.
  void CountUnitsAndPower(int& count, double& horsePower, TDataSet* table = nullptr, bool allLines = false);
  // Line lineId (0: the current line) into its drawing items; false when it failed (logged).
  bool UpdateDrawingItemsOfLine(int kind, int lineId = 0);

  // ---- combination tables of the packaged lines (one row per combination) ----
  // kbmMemTable_Combination_ + line, by bit; FI_OUTDOOR_UNIT, FI_COMBINATION,
  // FI_COMBINATION_SUB, FI_NB_IU and the positions FI_1 .. FI_n ("#0.0" horse powers).
  QMap<int, TMemTable*> CombinationTables;
  TMemTable* CombinationTable(int bit) const { return CombinationTables.value(bit); }
  // Positions of a bit's combinations: 6 for the multi-split line, 4 for the others.
  static int CombinationPositions(int bit);
  // Rebuilds the bit's combination table from the reference COMBINATION rows.
  void BuildCombinationTable(int bit);
  // The one outdoor unit whose combinations count their units in FI_NB_IU (configuration).
  QString SingleCountOutdoorUnit;
  // The WMB outdoor unit whose combinations put every position into one new room
  // (configuration).
  QString SingleRoomOutdoorUnit = QStringLiteral("WCO-5WMB1");
  // "#0.0" with "." whatever the locale: the key a position and a line are matched by.
  static QString FormatHorsePower(double value);
  // The field holding such keys shows and edits them with the user's decimal separator.
  static void ShowHorsePowerThroughLocale(TField* field);

  // ---- a combination's detail and its application (uSelection_Combinations.cpp) ----
  // The positions of the combination shown by the combinations dialog, the heat exchangers
  // added to it, and per line the rooms offered for them (FI_RO_ID, FI_ROOM).
  TMemTable* kbmMemTable_Combination_Detail;
  TMemTable* kbmMemTable_Combination_HeatExchanger;
  TDataSource* DS_Combination_Detail;
  TDataSource* DS_Combination_HeatExchanger;
  QMap<int, TMemTable*> CombinationRoomTables;       // kbmMemTable_<line>_Room by bit
  QMap<int, TDataSource*> CombinationSources;        // DS_Combination_<line> by bit
  TMemTable* CombinationRoomTable(int bit) const { return CombinationRoomTables.value(bit); }
  // The indoor units of one combination (OU_CODE, CB_COMB, CB_COMB_SUB) with Calc_IU_Ref; its
  // record filter keeps those that fit the current detail row.
  TIBQuery* IBQ_lkup_Comb_IUREF;
  // The outdoor units (OU_CODE, TC_SELECTION) that have combinations of a packaged line.
  TIBQuery* IBQ_OU_KELDA_MULTI;
  TDataSource* DS_OU_KELDA_MULTI;
  // The bit of a packaged category code ("MONO" and "MULTI" are both 8); 0 for others.
  static int CombinationBitOfCategory(const QString& category);
  // The category written on the lines of a bit's combination ("MONO" for the "VUN" units).
  static QString CombinationLineCategory(int bit, const QString& outdoorUnit);
  // Fills the detail, room and heat-exchanger tables for one combination; the lists hold one
  // item per position separated by "/".
  void BuildCombinationDetail(const QString& horsePowers, const QString& category, const QString& outdoorUnit,
                              int comb, int combSub, const QStringList& preselected, const QString& powerModes,
                              const QString& coolingCapacities, const QString& heatingCapacities,
                              const QString& groups, const QString& nominalHorsePowers);
  // BuildCombinationDetail for the current row of the bit's combination table (the lists read
  // from its positions FI_1 .., up to the first empty one); answers its outdoor unit. Without a
  // row the detail is emptied and the outdoor unit is empty.
  QString BuildDetailOfCurrentCombination(int bit);
  // The dialog's OK check; a failure is shown (except for a closed or empty detail).
  bool ValidateCombinationDetail();
  // Appends a line per filled position and heat exchanger, commits, and has the new lines
  // grouped under the outdoor unit (SelectionServices().CreateGroup). Returns the line ids.
  QStringList ApplyCombination(const QString& outdoorUnit);
  // Adds to a closed memory table a lookup field of type ftString (size), ftSmallint,
  // ftInteger, ftBoolean or ftFloat.
  static TField* AddLookupField(TMemTable* table, TFieldType type, const QString& fieldName, int size,
                                const QString& keyFields, TDataSet* lookupDataSet, const QString& resultField,
                                const QString& lookupKeyFields);
  void HeatExchangerUnitChange(TField* field);
  void IBQ_lkup_OU_By_TCFilterRecord(TDataSet* dataSet, bool& accept);
  void IBQ_lkup_Comb_IUREFCalcFields(TDataSet* dataSet);
  void IBQ_lkup_Comb_IUREFFilterRecord(TDataSet* dataSet, bool& accept);
  // The insert guard of the tables the module fills itself: refuses silently.
  static void RefuseGridInsert(TDataSet* dataSet);

  // ---- groupings of lines ----
  // Rows of MemT_Selection that a grid has selected.
  using TSelectedRows = QList<TBookmark>;
  // Puts lines (the IS_ID texts of lineIds when it holds any, else the selected rows with their
  // CH-box mates) into grouping targetGroupId (-1: none), removes the target's drawings, resets
  // its results (its outdoor unit too with clearOutdoorUnit) and commits, all in one
  // transaction; a failure raises and the database keeps what it had.
  // Lines that may not make one grouping (GroupingRefusal) raise EGroupingRefused.
  void AssignLinesToGroup(int targetGroupId, const QStringList& lineIds, const TSelectedRows* selected,
                          bool clearOutdoorUnit);
  // The category of each line of a grouping as stored (in the running user transaction); only
  // which categories and how many lines are told, not which line has which.
  QStringList GroupLineCategories(int groupId);
  // True when a combination of the bit's table holds exactly the horse powers of the grouping's
  // lines (heat exchangers left out) and the selected rows; restorePosition 0 leaves the
  // combination table on the matching row (past the last when none).
  bool MatchCombination(TDataSet* lines, int groupId, const TSelectedRows* selected, const QString& outdoorUnit,
                       int restorePosition, int bit);
  // The same search under the name and argument order the selection engine calls it by.
  bool LocateCombination(TDataSet* lines, int groupId, int bit, bool keepPosition, const QString& outdoorUnit,
                         const TSelectedRows* selected) {
    return MatchCombination(lines, groupId, selected, outdoorUnit, keepPosition ? 1 : 0, bit);
  }
  bool MatchGroupingsToCombinations(TDataSet* lines, int groupId, const TSelectedRows* selected,
                                    const QString& outdoorUnit);
  // The filter text that restricts a table filtered by `current` to technology bit.
  static QString TechnologyFilterText(const QString& current, int bit);
  static QString GroupFilterText(const QVariant& groupId);
  void FilterByTechnology(int bit);
  void FilterByCurrentGroup();
  // Filters the lines and their calculation copy anew (the new filter from the table's own),
  // keeping the current line when it stays visible.
  void RefilterLines(const std::function<QString(const QString&)>& filterOf);
  void ClearLineFilter();
  void DropLineFilters();
  void SetLineFilter(const QString& filter, bool filtered, bool keepPosition) {
    SetSelectionFilter(filter, filtered, keepPosition);
  }
  bool HasLinesOfTechnology(int kind, int bit);
  bool HasGroups(int kind, const TSelectedRows* selected, int groupId, int bit);
  void RefreshGroups();
  void RefreshGroupLookup();
  void OpenRevisionSelection();
  bool GroupHasControls();
  bool IsGroupPending(bool checkControls);
  bool FindUnfinishedGroup();
  // Removes the current line from both memory tables, adding its CH-box group to chGroups.
  void DeleteCurrentLine(QStringList* chGroups);
  // The totals under the grids: unit count, horse-power sum "#0.00" and its unit ("kW" for the
  // packaged lines rated in kilowatts, else "HP").
  struct TUnitTotals {
    QString Count, HorsePower, Unit;
  };
  TUnitTotals UnitTotals();

  // ---- resets and delete cascades ----
  // Each runs in one transaction: the first failing statement undoes all of it and raises.
  bool BatchUpdate = false;
  bool KeepDrawings = false;
  bool ConfirmReset(int kind, int resetKind, int step, const QString& text, int roomId, int mode,
                    const TSelectedRows* selected, int lineId, int groupId, int bit);
  void ResetTechnologyGroups(int selectionId, int mode, int bit);
  void ResetLinesOnModeChange(int mode);
  void ResetGroup(int resetKind, int roomId, int lineId);
  void ResetGroupOfLine(int resetKind, int groupId);
  void ResetGroupsOfLines(const TSelectedRows* selected, int groupId);
  void ResetGroupById(int groupId);
  void DeleteGroup(int groupId);
  void UnselectCurrentGroup(int step);
  void ClearGroupResult();
  // Kind 0 the groupings with a line in room roomId, 1 grouping groupId, 2 the groupings listed
  // (comma-separated ids). Runs in the caller's transaction; raises on a failure.
  void DeleteGroupDrawings(int kind, int roomId, int groupId, const QString& groupIds);
  // Groupings without lines and their drawings; runs in the caller's transaction.
  bool DeleteOrphanGroups();
  // Deletes the grouping when no line belongs to it (a new grouping whose lines could not be
  // assigned) and commits; the grouping list follows. True when it was deleted.
  bool DiscardEmptyGroup(int groupId);
  void PurgeGroups();

  // ---- line editing ----
  // kind 1 text, 3 integer, 32 any value; another kind sets nothing.
  void SetFieldGuarded(TMemTable* table, const QString& fieldName, bool& guard, const QVariant& value, int kind);
  bool IsIdle() const { return !Loading && !RoomAppending && !MigratingLines; }
  void CopyStoredLineValues(int lineId, int roomId);
  void MakeUniqueRoomName(const QString& prefix, const QString& proposed, QString& name);
  void AppendRoom(int roomId, int bit);
  void AppendRoomLine(int roomId);
  void MemT_SelectionIS_IU_TYPEChange(TField* field);
  void MemT_SelectionIS_TECHNOLOGY_CATEGORYChange(TField* field);
  void MemT_SelectionIS_IT_CODE_TC_CODEChange(TField* field);
  void MemT_SelectionIS_IU_CODEChange(TField* field);
  void MemT_SelectionIS_POWER_MODEChange(TField* field);
  void MemT_SelectionIS_IU_POWER_MODEChange(TField* field);
  void IBQ_lkup_IU_TypeFilterRecord(TDataSet* dataSet, bool& accept);
  void IBQ_lkup_Range_LoadFilterRecord(TDataSet* dataSet, bool& accept);
  void IBQ_lkup_Dravolenti_KitFilterRecord(TDataSet* dataSet, bool& accept);
  void IBQ_lkup_CHBoxFilterRecord(TDataSet* dataSet, bool& accept);
  void IBQ_lkup_Range_ReferenceFilterRecord(TDataSet* dataSet, bool& accept);
  void IBQ_lkup_Range_LoadCalcFields(TDataSet* dataSet);
  void kbmMemTable_IU_ReferenceFilterRecord(TDataSet* dataSet, bool& accept);

  // The texts shown by the module: the translated key, else the built-in text.
  static QString Text(const char* key, const char* fallback);

  // The rows of a reference statement with its values bound, copied into a new table.
  static std::unique_ptr<TMemTable> FetchReferenceRows(TQ_Reference& query, const QString& sql,
                                                       const QVariantMap& values);
  // The rows of the calculations' outdoor-unit candidate search for a statement and its
  // values: the reference data do not change while the program runs, so each search is
  // fetched once (on a query kept prepared) and kept.
  TMemTable* CandidateRows(const QString& sql, const QVariantMap& values);

  // ---- checks, reference filter, mirroring of the controls columns, change-over boxes ----
  // (uDataModule_Selection_Validation.cpp, uDataModule_Selection_ChBox.cpp)
  // kbmMemTable_IU_Reference's filter: 0 the current line's offer, 1 every current reference.
  int ReferenceFilterMode = 0;
  // Step number of the selection page in use (10: the outdoor unit's).
  int CurrentStep = 0;
  static constexpr int OutdoorUnitStep = 10;
  // The context of the controller list's filter: the unit type and technology category of the
  // line it is filtered for; empty = no restriction. Cleared with the lookup filters.
  QString FilterIUType;
  QString FilterTechnology;
  // Held while the module itself writes IS_CHBOX_GROUP or IS_CH_CODE.
  bool ChBoxGroupGuard = false;
  bool ChBoxCodeGuard = false;

  // True when the lines of the check code's product line (0-12; 2: the current grouping) may
  // leave the step; the first failure is shown. Clears codes no longer of their line's type.
  bool ValidateSelection(int checkCode);
  // The check code of a product line's lines (bit 1: 1 by load, else by reference; -1 none).
  static int ValidationCodeOf(int bit, int selectionMode);
  // Clears the total (or sensible) cooling load of every line of the open selection; commits.
  void ClearCoolingLoad(bool total);
  // Change handlers of MemT_Selection's controls columns: each mirrors its column.
  void MemT_SelectionIS_RCS_GROUPChange(TField* field);
  void MemT_SelectionIS_RC_CODEChange(TField* field);
  void MemT_SelectionIS_IR_CODE_PANELChange(TField* field);
  void MemT_SelectionIS_IR_CODEChange(TField* field);
  void MemT_SelectionIS_SS_CODEChange(TField* field);
  void MemT_SelectionIS_TI_CODEChange(TField* field);
  void MemT_SelectionIS_CHBOX_GROUPChange(TField* field);
  void MemT_SelectionIS_CH_CODEChange(TField* field);
  void MemT_SelectionIS_HEAT_LOADChange(TField* field);
  void MemT_SelectionIS_IR_CODE_GATEWAYChange(TField* field);
  // Binds the handlers above to their fields (the module's own binding; pages put them back).
  void BindControlsColumnHandlers();

  // Change-over boxes. Kind 0: some line is of a CH-box category; 1: such a line has a group.
  bool UsesChBoxes(int kind);
  // Whether the pages show the CH-box columns of their grids (lkup_CHBox width 55,
  // IS_CHBOX_GROUP width 40).
  bool ChBoxColumnsVisible() { return UsesChBoxes(0); }
  void FilterChBoxes(const QString& category, int minUnits, double minCapacity);
  void UnfilterChBoxes();
  // The smallest CH box of the category that takes the group (empty for group 0 or none).
  QString SmallestChBox(int group, const QString& category);
  void ClearLineChBox();
  bool ChBoxFitsGroup();
  bool FindChBoxGroupCode(int group, QString& chCode);
  bool ChBoxGroupInGrouping(int group, int& groupId);
  bool ChBoxGroupInOtherCategory(int group);
  void SetChBoxGroupCode(const QString& chCode, int group);
  bool ConfirmChBoxChange(const QString& newCode, int newGroup, int oldGroup, int& otherGroupId, int& resetKind);
  bool GroupHasDrawings();
  void ResetAfterChBoxChange(int lineGroupId, int otherGroupId, int resetKind);
  bool ApplyChBoxGroup(int newGroup, int oldGroup);
  bool CheckChBoxDistribution(int kind, bool secondWarning);
  // Hooks the indoor-unit page installs on IS_CH_CODE, the indoor-unit and outdoor-unit pages on
  // IS_CHBOX_GROUP, in place of the plain handlers (which they call first).
  void CheckChBoxCodeChange(TField* field);
  void CheckChBoxGroupChange(TField* field);
  // When the outdoor-unit page is built: re-fits every line whose box no longer takes its group.
  void RecheckChBoxGroups();

 private:
  friend class TSelectionSaveBatch;
  // Holds a flag for a scope and clears it on leaving, also when an exception passes, unless
  // it was already held.
  struct FlagScope {
    bool& flag;
    bool was;
    explicit FlagScope(bool& f) : flag(f), was(f) { flag = true; }
    ~FlagScope() {
      if (!was) flag = false;
    }
  };

  // The lines (room and line ids) stored during the open save batches, shown as stored again
  // when a batch is undone.
  QList<QPair<int, int>> BatchSavedLines;

  std::unique_ptr<TQ_Reference> candidateQuery_;
  QHash<QString, std::shared_ptr<TMemTable>> candidateRows_;
  TIBQuery* makeUserQuery(const char* name, const QString& sql);
  TIBQuery* makeLookup(const char* name, const QString& sql);
  void defineLineTable();
  void createCombinationObjects();
  void defineCalcTable();
  void addLookupField(const char* name, TFieldType type, int size, const char* keyField, TDataSet* lookup,
                      const char* lookupKey, const char* result);
  void loadIuReference();
  void loadSelectionProcess();
  void loadCombinationCopy(const PackagedLine& line);
  void copyReference(TMemTable* target, TDataSet* source, const QStringList& indexNames,
                     const QStringList& indexFields);
  // TL_LANGUAGE_CODE of the three lookups that take it: the manager's language code.
  void applyLanguage();
  QString languageCode() const;
  // The line, room and grouping queries and the line tables closed (CloseSelection without
  // the lookups and the selection).
  void closeLineQueries();
  // Whether the open reference lookups still hold what reopening them would read: same
  // language and nothing committed, rolled back or written in their transactions since.
  bool lookupsStillCurrent() const;
  void rememberLookupsRead();
  struct TReadStamp {
    TIBQuery* query;
    TIBTransaction* transaction;
    quint64 stamp;
  };
  std::unique_ptr<TIBQuery> linesQuery_;  // every line of the selection, read by LoadSelection
  std::unique_ptr<TIBSQL> emptyRoomsProbe_;  // kept prepared: asked at every load
  // Answers of the reference catalogue asked for line after line while a selection loads: the
  // catalogue does not change meanwhile, and most lines share their types, units and categories.
  // Kept only while LoadSelection reads the rows (active), emptied when it ends.
  struct TLoadReferenceMemo {
    bool active = false;
    QHash<QString, bool> heatExchangerType, dxInterfaceType, heatExchangerUnit, usesChBox;
    QHash<QString, QHash<QString, double>> valueForTechnology;  // by category, then text
    void Clear() {
      active = false;
      heatExchangerType.clear();
      dxInterfaceType.clear();
      heatExchangerUnit.clear();
      usesChBox.clear();
      valueForTechnology.clear();
    }
  };
  TLoadReferenceMemo loadMemo_;
  // The capacities the range texts show (IBQ_lkup_Range_LoadCalcFields), asked for again by
  // every range row each time a line is calculated: while the reference units table holds the
  // same rows (its DataStamp) and the language stays, each is looked up once.
  enum class THorsePowerColumn { Minimum, Nominal, Maximum };
  struct TRangeCapacityKey {
    QString type;
    int bit;
    THorsePowerColumn column;
    quint64 horsePower;  // the value's bits: the search, not the key, applies the tolerance
    bool operator==(const TRangeCapacityKey&) const = default;
    friend size_t qHash(const TRangeCapacityKey& k, size_t seed = 0) {
      return qHashMulti(seed, k.type, k.bit, int(k.column), k.horsePower);
    }
  };
  struct TRangeCapacityMemo {
    quint64 unitsStamp = 0;
    QString language;
    QHash<TRangeCapacityKey, std::pair<double, double>> capacities;  // cooling, heating
  };
  TRangeCapacityMemo rangeMemo_;
  // The cooling and heating capacities of the first unit of state 0 and the type whose
  // horse-power column equals the value (0 and 0 without one), for the category's technology.
  std::pair<double, double> rangeCapacities(TMemTable* units, const QString& type, const QString& category,
                                            THorsePowerColumn column, double horsePower);
  bool isHeatExchangerType(const QString& type);
  bool isDxInterfaceType(const QString& type);
  bool isHeatExchangerUnit(const QString& code);
  bool technologyUsesChBox(const QString& category);
  double valueForTechnology(const QString& text, const QString& category);
  std::vector<TReadStamp> lookupsRead_;  // empty: the lookups are reopened by the next load
  QString lookupsLanguage_;
  // How the current packaged line is rated once its grouping matched a combination.
  enum class TCombinationRating { NoMatch, Combination, Reference, NotInCombination };
  TCombinationRating combinationCapacities(int bit, double& cooling, double& heating);
  // The selected rows' field values (MemT_Selection), in order.
  QList<QVariant> selectedValues(const TSelectedRows* selected, const char* field);
  void closeGroupQueries();
  void clearRevisionControls();
  void reloadLines(int mode, int lineId);
  void refreshPackagedLines();
  void saveLine();
  void showStoredLine(int roomId, int lineId);
  void removeCalcLine(int lineId);
  // Source and target fields of the columns copied.
  using TFieldPairs = std::vector<std::pair<TField*, TField*>>;
  // With the columns already paired (lineColumnPairs of line and MemT_Selection) when given.
  void copyStoredLine(TDataSet* line, const TFieldPairs* columns = nullptr);
  void copyRoomColumns(TDataSet* from, TDataSet* to);
  void copyRoomToOtherLines(int roomId, int lineId, const QStringList& columns);
  void copyLineColumns(TDataSet* from, TDataSet* to, bool skipRoomId);
  static TFieldPairs lineColumnPairs(TDataSet* from, TDataSet* to, bool skipRoomId);
  static TFieldPairs roomColumnPairs(TDataSet* from, TDataSet* to);
  static TFieldPairs columnPairs(const QStringList& columns, TDataSet* from, TDataSet* to, const QString& skipped);
  static void copyColumns(const TFieldPairs& columns);
  int technologyOfCategory(const QString& category) const;
  QString lineText(const char* field) const;

  std::unique_ptr<TIBUpdateSQL> updSelection_, updRoom_, updIU_, updGroups_;
  TDataSetNotifyEvent beforeInsert_;
  TDataSetNotifyEvent groupsAfterScroll_;
};

extern TDataModule_Selection* DataModule_Selection;

class TIBSavepointScope;

// Several writes to the selection's rows as one piece of work (a grouping's results and all
// its lines): they run under one savepoint of the user transaction, the lines' own saves
// commit nothing meanwhile, and Commit stores them all (committing the transaction, retaining,
// when it is the outermost batch). Rollback undoes them all and shows the groupings and the
// saved lines as stored again; leaving the scope without either undoes the database work only.
class TSelectionSaveBatch {
 public:
  explicit TSelectionSaveBatch(TDataModule_Selection* module);
  ~TSelectionSaveBatch();
  TSelectionSaveBatch(const TSelectionSaveBatch&) = delete;
  TSelectionSaveBatch& operator=(const TSelectionSaveBatch&) = delete;

  void Commit();
  void Rollback();

 private:
  void end();

  TDataModule_Selection* m_module;
  std::unique_ptr<TIBSavepointScope> m_savepoint;
  int m_firstLine = 0;
  bool m_open = true;
};
