/*
 * Holds the open revision's selection twice: as stored rows behind live queries, and as one flat
 * memory table, MemT_Selection, with a row for each indoor unit line and its room's columns
 * repeated on it. LoadSelection fills that table from the database while Loading keeps the post
 * handlers quiet. Afterwards a posted line is mirrored into kbmMemTable_Calc_Selection and written
 * back by saveLine under a savepoint, committed at once or left to the outermost
 * TSelectionSaveBatch. Catalogue lookups and reference copies feed the lookup fields and the unit
 * values, and stay open between loads while their data is unchanged. The constructor must build
 * queries and reference tables before the line table, whose lookup fields point at them.
 */
#include "selection/uDataModule_Selection.h"

#include <QDebug>
#include <QScopeGuard>

#include <utility>

#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uFailureCause.h"
#include "app/uIndexManager.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uSeams.h"
#include "app/uStartupRegistry.h"
#include "app/uTechnology.h"
#include "app/uTextOr.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSavepointScope.h"
#include "platform/ibx/IBSQL.h"
#include "selection/internal/uSelectionFields.h"
#include "selection/uSelection_Sql.h"

using namespace selection_fields;

TDataModule_Selection* DataModule_Selection = nullptr;

void TDataModule_Selection::Register() { RegisterDataModule(DataModule_Selection, "TDataModule_Selection", TStartupStage::UserData, 30); }

namespace {

// Given to SetTableStatements together with the key SE_ID. IBQ_Selection itself reads with SELECT
// *, so a column missing here can still be read but is not part of the list the update object
// works from.
const QStringList kSelectionColumns = {
    "SE_ID", "RE_ID", "SE_MODE", "SE_SELECTION_TCS", "SE_USE_SENSIBLE_CF", "SE_USE_TEMPERATURE_CF",
    "SE_USE_LENGTH_CF", "SE_USE_DEFROSTING_CF", "SE_FAN_SPEED", "SE_OUTDOOR_COOLING_TEMP", "SE_OUTDOOR_HEATING_TEMP",
    "SE_INDOOR_COOLING_TEMP", "SE_INDOOR_HEATING_TEMP", "SE_QUOTATION_BY_GROUP"};

// One list serves three uses: the select list of IBQ_Room, its update statements, and the copying
// between a room and its memory lines. A name added here must exist in ROOM, and also in
// defineLineTable if it is to reach the memory line, because columnPairs passes over a column that
// one side lacks.
const QStringList kRoomColumns = {"RO_ID",      "SE_ID",     "RO_SHORT_NAME", "RO_FLOOR",
                                  "RO_SURFACE", "RO_VOLUME", "RO_NUMBER_OF_IU"};

// Used like the room list, for INDOOR_UNIT_SELECTION. LoadSelection also joins the names with an
// I. prefix for its single query over the whole selection, so every entry has to be a plain column
// name and not an expression.
const QStringList kLineColumns = {
    "IS_ID", "RO_ID", "GR_ID", "IS_ORIENTATION", "IS_HEAT_LOAD", "IS_TOTAL_COOLING_LOAD", "IS_SENSIBLE_COOLING_LOAD",
    "IS_IU_TYPE", "IS_TECHNOLOGY_CATEGORY", "IS_IU_CODE", "IS_POWER_MODE", "IS_CHBOX_GROUP", "IS_CH_CODE",
    "IS_DK_CODE", "IS_IU_CORR_HEATING_CAPACITY", "IS_IU_CORR_COOLING_CAPACITY", "IS_RC_CODE", "IS_RCS_GROUP",
    "IS_SS_CODE", "IS_TI_CODE", "IS_RS_CODE", "IS_IR_CODE", "IS_IR_CODE_PANEL", "IS_IR_CODE_GATEWAY",
    "IS_IR_CODE_VOR_ATTENUATOR", "IS_IR_CODE_VOR_EXCHANGER", "IS_IR_CODE_QTB4R", "IS_IR_CODE_EEV",
    "IS_IR_CODE_DRY_CONTACT", "IS_IR_CODE_MOTION_SENSOR", "IS_COMBINATION_GROUP"};

// The groupings are read through a join, so the constructor prefixes each name with G. and the
// entries must be plain columns of GROUPS.
const QStringList kGroupColumns = {
    "GR_ID", "GR_SHORT_NAME", "GR_LONG_NAME", "GR_SORT_ORDER", "GR_USE_SENSIBLE_CF", "GR_USE_TEMPERATURE_CF",
    "GR_USE_LENGTH_CF", "GR_USE_DEFROSTING_CF", "GR_FAN_SPEED", "GR_OUTDOOR_COOLING_TEMP", "GR_OUTDOOR_HEATING_TEMP",
    "GR_INDOOR_COOLING_TEMP", "GR_INDOOR_HEATING_TEMP", "GR_PIPING_MAX_LENGTH", "GR_PIPING_MAX_HEIGHT", "GR_OU_CODE",
    "GR_OU_CORR_HEATING_CAPACITY", "GR_OU_CORR_COOLING_CAPACITY", "GR_OU_AVAILABLE_HP", "GR_OU_CANT_USE_L_H_CF",
    "GR_OU_CONNEXION_RATE", "GR_CALCULATED", "GR_CHECKLIST", "GR_COMMISSION_REPORT", "GR_NB_GATEWAY"};

// The categories (TC) offered in the language of the parameter TL_LANGUAGE_CODE: those with
// their documents in it; a null language (none chosen yet) restricts nothing.
const QString kLanguageCondition = QStringLiteral(
    "EXISTS (SELECT 1 FROM TECHNO_CAT_DOCUMENT D WHERE D.TC_CODE = TC.TC_CODE AND "
    "(D.TL_LANGUAGE_CODE = :TL_LANGUAGE_CODE OR CAST(:TL_LANGUAGE_CODE AS VARCHAR(10)) IS NULL))");

// Bit 0: every category, in the language.
QString tcsSql(int bit) {
  // The condition fills the single place marker after WHERE: bit 4, for instance, gives
  // TC.TC_SELECTION = 4, while bit 0 puts in the language condition. Only the bit 0 text therefore
  // has the TL_LANGUAGE_CODE parameter, and only that query may be handed to applyLanguage.
  return QStringLiteral(
             "SELECT DISTINCT TC.TC_CODE, TC.TC_SHORT_NAME, TC.TC_REF_STATE, TC.TC_SELECTION, TC.TC_SORT_ORDER, "
             "IU.IT_CODE FROM TECHNOLOGY_CATEGORY TC JOIN IU_TC ON IU_TC.TC_CODE = TC.TC_CODE "
             "JOIN INDOOR_UNIT IU ON IU.IU_CODE = IU_TC.IU_CODE WHERE %1 ORDER BY TC.TC_SORT_ORDER, IU.IT_CODE")
      .arg(bit > 0 ? QStringLiteral("TC.TC_SELECTION = %1").arg(bit) : kLanguageCondition);
}

QString irSql(const QString& types) {
  // The types are pasted into the text as they stand, so "1, 3" becomes IN (1, 3). Pass fixed
  // lists of numbers only, never input.
  return QStringLiteral("SELECT * FROM INFRARED_RECEIVER_TYPE WHERE IR_TYPE IN (%1) ORDER BY IR_CODE, IR_TYPE")
      .arg(types);
}

}  // namespace

// ---- services ----

TSelectionServices& SelectionServices() {
  // Built at the first call and shared from then on. The reference returned is writable, so the
  // program can put its own functions in place of these. The defaults let callers here invoke a
  // service without testing it first: the revision is then 0, the labels are empty and the rest
  // does nothing.
  static TSelectionServices services = [] {
    TSelectionServices s;
    s.CurrentRevisionId = [] { return 0; };
    s.ProjectLongLabel = [] { return QString(); };
    s.RevisionShortLabel = [] { return QString(); };
    s.OpenProject = [](int) {};
    s.SetProjectCaption = [](const QString&, bool) {};
    s.UpdateDrawingItemsOfLine = [](int, int, TDataSet*) {};
    s.ClearLaterSteps = [] {};
    s.SetLastUsedStep = [](int, bool) {};
    s.RevisionChanged = [] {};
    return s;
  }();
  // The do-nothing defaults above count as empty; CreateGroup is the groupings page's own hook,
  // set while that page shows.
  static const bool listed = [] {
    // The initialiser of a local static runs once, so the services are listed at the first call
    // and not again. It comes after the services object because it hands over references to its
    // members.
    ListSeam(QStringLiteral("TSelectionServices::CurrentRevisionId"), services.CurrentRevisionId);
    ListSeam(QStringLiteral("TSelectionServices::ProjectLongLabel"), services.ProjectLongLabel);
    ListSeam(QStringLiteral("TSelectionServices::RevisionShortLabel"), services.RevisionShortLabel);
    ListSeam(QStringLiteral("TSelectionServices::OpenProject"), services.OpenProject);
    ListSeam(QStringLiteral("TSelectionServices::SetProjectCaption"), services.SetProjectCaption);
    ListSeam(QStringLiteral("TSelectionServices::UpdateDrawingItemsOfLine"), services.UpdateDrawingItemsOfLine);
    ListSeam(QStringLiteral("TSelectionServices::ClearLaterSteps"), services.ClearLaterSteps);
    ListSeam(QStringLiteral("TSelectionServices::SetLastUsedStep"), services.SetLastUsedStep);
    ListSeam(QStringLiteral("TSelectionServices::RevisionChanged"), services.RevisionChanged);
    return true;
  }();
  (void)listed;
  return services;
}

// Moves the generator on by the increment and returns the value reached: from 10, an increment of
// 1 gives 11, and an increment of 0 reads 10 without moving it. Generators stand outside
// transaction control, so a rollback leaves a gap rather than giving the number out again. The
// generator's name is pasted in because an identifier cannot be a parameter, and RDB$DATABASE is
// used for its single row.
qint64 TUserGenerator::Value(int increment) const {
  if (!DataModule_Main) throw EDatabaseError(QStringLiteral("The user database is not connected"));
  TIBSQL q(DataModule_Main->IBDatabase_User);
  q.SetTransaction(DataModule_Main->IBTransaction_User);
  q.SetSQL(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(Generator).arg(increment));
  q.ExecQuery();
  const qint64 value = q.Fields(0).AsInt64();
  q.Close();
  return value;
}

QString TDataModule_Selection::Text(const char* key, const char* fallback) { return TextOr(key, fallback); }

// The technologies that have a CombinationFilter, gathered once. Each bit listed here is used as a
// key elsewhere without a test for null: TcsLookup must return a query for it and
// loadCombinationCopy must have a source for it. Giving a further technology a CombinationFilter
// means extending both.
const std::vector<TDataModule_Selection::PackagedLine>& TDataModule_Selection::PackagedLines() {
  static const std::vector<PackagedLine> lines = [] {
    std::vector<PackagedLine> packaged;
    for (const TTechnologyInfo& t : Technologies)
      if (t.CombinationFilter) packaged.push_back({t.ShortName, BitOf(t.Technology)});
    return packaged;
  }();
  return lines;
}

// ---- creation ----

TDataModule_Selection::TDataModule_Selection(QObject* owner, bool create) : TDataModule_Ancestor(owner) {
  // The unique pointers own the update objects, and the IBUSQL_ members are plain aliases for the
  // rest of the code. The destructor has to detach them from the queries again.
  updSelection_ = std::make_unique<TIBUpdateSQL>();
  updRoom_ = std::make_unique<TIBUpdateSQL>();
  updIU_ = std::make_unique<TIBUpdateSQL>();
  updGroups_ = std::make_unique<TIBUpdateSQL>();
  IBUSQL_Selection = updSelection_.get();
  IBUSQL_Room = updRoom_.get();
  IBUSQL_IU_Selection = updIU_.get();
  IBUSQL_Groups = updGroups_.get();
  IBUSQL_Selection->SetTableStatements(QStringLiteral("SELECTION"), kSelectionColumns, {QStringLiteral("SE_ID")});
  IBUSQL_Room->SetTableStatements(QStringLiteral("ROOM"), kRoomColumns, {QStringLiteral("RO_ID")});
  IBUSQL_IU_Selection->SetTableStatements(QStringLiteral("INDOOR_UNIT_SELECTION"), kLineColumns,
                                          {QStringLiteral("IS_ID")});
  IBUSQL_Groups->SetTableStatements(QStringLiteral("GROUPS"), kGroupColumns, {QStringLiteral("GR_ID")});

  // The data sources come first because the queries below name them as masters. Each one is given
  // its dataset once that query exists.
  DS_Selection = new TDataSource(this);
  DS_Room = new TDataSource(this);
  DS_IU_Selection = new TDataSource(this);
  DS_Groups = new TDataSource(this);
  DS_MemT_Selection = new TDataSource(this);

  // LoadSelection opens this query as it stands, without giving RE_ID a value itself, so the
  // revision has to be set on it beforehand. SE_ID of a new row comes from the SELECTION_ID
  // generator.
  IBQ_Selection = makeUserQuery("IBQ_Selection", QStringLiteral("SELECT * FROM SELECTION WHERE RE_ID=:RE_ID"));
  IBQ_Selection->SetUpdateObject(IBUSQL_Selection);
  IBQ_Selection->GeneratorField().Field = QStringLiteral("SE_ID");
  IBQ_Selection->GeneratorField().Generator = QStringLiteral("SELECTION_ID");
  IBQ_Selection->OnNewRecord = [this](TDataSet* ds) { IBQ_SelectionNewRecord(ds); };
  DS_Selection->SetDataSet(IBQ_Selection);

  // A chain of masters: the current selection supplies SE_ID to the rooms, and the current room
  // supplies RO_ID to the lines below. Moving in IBQ_Room therefore changes which lines
  // IBQ_IU_Selection holds, which is why code here locates the room before it looks for a line.
  IBQ_Room = makeUserQuery("IBQ_Room", QStringLiteral("SELECT %1 FROM ROOM WHERE SE_ID=:SE_ID ORDER BY RO_ID")
                                           .arg(kRoomColumns.join(QStringLiteral(", "))));
  IBQ_Room->SetUpdateObject(IBUSQL_Room);
  IBQ_Room->SetDataSource(DS_Selection);
  DS_Room->SetDataSet(IBQ_Room);

  IBQ_IU_Selection =
      makeUserQuery("IBQ_IU_Selection", QStringLiteral("SELECT %1 FROM INDOOR_UNIT_SELECTION WHERE RO_ID=:RO_ID "
                                                       "ORDER BY IS_ID")
                                            .arg(kLineColumns.join(QStringLiteral(", "))));
  IBQ_IU_Selection->SetUpdateObject(IBUSQL_IU_Selection);
  IBQ_IU_Selection->SetDataSource(DS_Room);

  // Groupings reached through the selection's lines. Blobs rule out DISTINCT on the groupings,
  // so the distinct keys come first, from the selection's rooms: a test of every grouping stored
  // (EXISTS) costs in proportion to all projects, and is run again at each reopening. The rooms
  // lead the join ("+ 0" leaves the engine no index from a line to its room): a database made by
  // the scripts has no index statistics, and the engine then walked every project's lines.
  const QString groupColumns = QStringLiteral("G.") + kGroupColumns.join(QStringLiteral(", G."));
  // The inner query yields each grouping key once, however many lines share it. With lines in
  // groupings 5, 5 and 7 and one without a grouping, K holds 5 and 7 and the join then fetches the
  // two full rows.
  const QString selectionGroups = QStringLiteral(
      "(SELECT DISTINCT I.GR_ID, R.SE_ID FROM ROOM R JOIN INDOOR_UNIT_SELECTION I ON I.RO_ID = R.RO_ID + 0 "
      "WHERE R.SE_ID = :SE_ID AND I.GR_ID IS NOT NULL) K JOIN GROUPS G ON G.GR_ID = K.GR_ID");
  IBQ_Groups = makeUserQuery("IBQ_Groups", QStringLiteral("SELECT %1, K.SE_ID FROM %2 ORDER BY G.GR_SORT_ORDER, G.GR_ID")
                                               .arg(groupColumns, selectionGroups));
  IBQ_Groups->SetUpdateObject(IBUSQL_Groups);
  // The lookup dataset is taken now, so the reference module must exist before this one is built.
  // Without it the field is left with no dataset to search, and nothing below sets one later.
  auto* ouReference = new TField(IBQ_Groups, QStringLiteral("lkup_OU_REFERENCE"), ftString, 20, fkLookup);
  ouReference->SetKeyFields(QStringLiteral("GR_OU_CODE"));
  ouReference->SetLookupDataSet(DataModule_Reference ? DataModule_Reference->kbmMemTable_Outdoor_Unit : nullptr);
  ouReference->SetLookupKeyFields(QStringLiteral("OU_CODE"));
  ouReference->SetLookupResultField(QStringLiteral("OU_REFERENCE"));
  IBQ_Groups->SetDataSource(DS_Selection);
  DS_Groups->SetDataSet(IBQ_Groups);
  IBQ_lkup_Groups = makeUserQuery(
      "IBQ_lkup_Groups",
      QStringLiteral("SELECT %1 FROM %2 ORDER BY G.GR_SORT_ORDER, G.GR_ID").arg(groupColumns, selectionGroups));
  // The selection's key, not the current grouping's: the same groupings, read again only when
  // the selection changes rather than at every move among the groupings.
  IBQ_lkup_Groups->SetDataSource(DS_Selection);

  // Reference lookups. The reference texts are translated in place; the three that take the
  // language offer only the categories with documents in it.
  IBQ_lkup_IU_Type = makeLookup(
      "IBQ_lkup_IU_Type",
      QStringLiteral("SELECT T.IT_CODE, T.IT_REF_STATE, T.IT_SORT_ORDER, T.TC_SELECTION, IT.IT_PICTURE FROM "
                     "(SELECT DISTINCT IT.IT_CODE, IT.IT_REF_STATE, IT.IT_SORT_ORDER, TC.TC_SELECTION "
                     "FROM INDOOR_UNIT_TYPE IT JOIN INDOOR_UNIT IU ON IU.IT_CODE = IT.IT_CODE "
                     "JOIN IU_TC ON IU_TC.IU_CODE = IU.IU_CODE JOIN TECHNOLOGY_CATEGORY TC ON TC.TC_CODE = IU_TC.TC_CODE "
                     "WHERE %1) T "
                     "JOIN INDOOR_UNIT_TYPE IT ON IT.IT_CODE = T.IT_CODE ORDER BY T.IT_SORT_ORDER, T.IT_CODE")
          .arg(kLanguageCondition));
  // The picture is joined on outside the inner DISTINCT, which works on the short columns only. A
  // type found under two TC_SELECTION values still gives two rows, and this handler decides which
  // of them are offered.
  IBQ_lkup_IU_Type->OnFilterRecord = [this](TDataSet* ds, bool& a) { IBQ_lkup_IU_TypeFilterRecord(ds, a); };

  // One row for each category and unit type, with the span of its units: nominal powers of 1, 2
  // and 5 give MIN_NOMIN_POWER 1 and MAX_NOMIN_POWER 5. Only categories with TC_SELECTION 1 and
  // units with IU_REF_STATE 0 take part.
  IBQ_lkup_Range_Load = makeLookup(
      "IBQ_lkup_Range_Load",
      QStringLiteral("SELECT TC.TC_CODE, TC.TC_REF_STATE, TC.TC_SHORT_NAME, TC.TC_SORT_ORDER, IU.IT_CODE, "
                     "MIN(IU.IU_MINIMUM_HORSE_POWER) MIN_POWER, MIN(IU.IU_NOMINAL_HORSE_POWER) MIN_NOMIN_POWER, "
                     "MAX(IU.IU_NOMINAL_HORSE_POWER) MAX_NOMIN_POWER, MAX(IU.IU_MAXIMUM_HORSE_POWER) MAX_POWER "
                     "FROM TECHNOLOGY_CATEGORY TC JOIN IU_TC ON IU_TC.TC_CODE = TC.TC_CODE "
                     "JOIN INDOOR_UNIT IU ON IU.IU_CODE = IU_TC.IU_CODE WHERE TC.TC_SELECTION = 1 AND IU.IU_REF_STATE = 0 "
                     "AND %1 GROUP BY TC.TC_CODE, TC.TC_REF_STATE, TC.TC_SHORT_NAME, TC.TC_SORT_ORDER, IU.IT_CODE "
                     "ORDER BY TC.TC_SORT_ORDER, IU.IT_CODE")
          .arg(kLanguageCondition));
  // lkup_Range_Load matches this calculated key against IS_IT_CODE_TC_CODE of the line, which
  // copyStoredLine builds as type, '~', category. Both sides have to use the same form or the
  // lookup finds nothing.
  new TField(IBQ_lkup_Range_Load, QStringLiteral("it_code_tc_code"), ftString, 41, fkCalculated);
  new TField(IBQ_lkup_Range_Load, QStringLiteral("lkup_Result_Range_Load"), ftString, 200, fkCalculated);
  IBQ_lkup_Range_Load->OnCalcFields = [this](TDataSet* ds) { IBQ_lkup_Range_LoadCalcFields(ds); };
  IBQ_lkup_Range_Load->OnFilterRecord = [this](TDataSet* ds, bool& a) { IBQ_lkup_Range_LoadFilterRecord(ds, a); };

  const auto rangeFilter = [this](TDataSet* ds, bool& a) { IBQ_lkup_Range_ReferenceFilterRecord(ds, a); };
  // This is the one category list restricted by language instead of by technology, hence bit 0.
  // The lists after it each hold a single technology's categories and take no parameter.
  IBQ_lkup_Range_Reference = makeLookup("IBQ_lkup_Range_Reference", tcsSql(0));
  IBQ_lkup_Range_Reference->OnFilterRecord = rangeFilter;
  IBQ_lkup_Solvane_TCS = makeLookup("IBQ_lkup_Solvane_TCS", tcsSql(BitOf(TTechnology::Wmb)));
  IBQ_lkup_KELDA_TCS = makeLookup("IBQ_lkup_KELDA_TCS", tcsSql(BitOf(TTechnology::Kelda)));
  IBQ_lkup_MULTI_TCS = makeLookup("IBQ_lkup_MULTI_TCS", tcsSql(BitOf(TTechnology::Multi)));
  IBQ_lkup_QJ_TCS = makeLookup("IBQ_lkup_QJ_TCS", tcsSql(BitOf(TTechnology::Qj)));
  IBQ_lkup_DAVREL_TCS = makeLookup("IBQ_lkup_DAVREL_TCS", tcsSql(BitOf(TTechnology::Davrel)));
  IBQ_lkup_BRAVENTOL_TCS = makeLookup("IBQ_lkup_BRAVENTOL_TCS", tcsSql(BitOf(TTechnology::Braventol)));
  IBQ_lkup_KORVALENTIS_TCS = makeLookup("IBQ_lkup_KORVALENTIS_TCS", tcsSql(BitOf(TTechnology::Korvalentis)));
  IBQ_lkup_BRAVENTOLS_TCS = makeLookup("IBQ_lkup_BRAVENTOLS_TCS", tcsSql(BitOf(TTechnology::Braventols)));
  // Packaged technologies share the filter of the general category list. TcsLookup is dereferenced
  // without a test, so its switch must know every bit PackagedLines returns.
  for (const auto& line : PackagedLines()) TcsLookup(line.bit)->OnFilterRecord = rangeFilter;

  // A box appears once for each category it serves. The order puts the smallest capacity first,
  // then the fewest units, so the first row left by the filter is the smallest box that passes it.
  IBQ_lkup_CHBox = makeLookup(
      "IBQ_lkup_CHBox",
      QStringLiteral("SELECT CT.TC_CODE, CH.CH_CODE, CH.CH_REF_STATE, CH.CH_REFERENCE, CH.CH_PICTURE, "
                     "CH.CH_MAXIMUM_CAPACITY_OF_IU, CH.CH_MAXIMUM_NUMBER_OF_IU FROM CH_TC CT JOIN CHBOX CH ON "
                     "CH.CH_CODE = CT.CH_CODE ORDER BY CH.CH_MAXIMUM_CAPACITY_OF_IU, CH.CH_MAXIMUM_NUMBER_OF_IU, CH.CH_CODE"));
  IBQ_lkup_CHBox->OnFilterRecord = [this](TDataSet* ds, bool& a) { IBQ_lkup_CHBoxFilterRecord(ds, a); };
  IBQ_lkup_Dravolenti_Kit = makeLookup(
      "IBQ_lkup_Dravolenti_Kit",
      QStringLiteral("SELECT DK.DK_CODE, DK.DK_REF_STATE, DK.DK_REFERENCE, DK.DK_PICTURE, DK.DK_DESCRIPTION, ITDK.IT_CODE FROM "
                     "DRAVOLENTI_KIT DK JOIN IT_DK ITDK ON ITDK.DK_CODE = DK.DK_CODE ORDER BY DK.DK_CODE, ITDK.IT_CODE"));
  IBQ_lkup_Dravolenti_Kit->OnFilterRecord = [this](TDataSet* ds, bool& a) {
    IBQ_lkup_Dravolenti_KitFilterRecord(ds, a);
  };
  // Three parameters have to be set before this query is opened, so OpenLookups leaves it out and
  // rememberLookupsRead does not count it. It returns outdoor units of one category that take at
  // least the given number of indoor units, are in state 0 or the state asked for and have no
  // OU_MODULE, the lowest nominal power first.
  IBQ_lkup_OU_By_TC = makeLookup(
      "IBQ_lkup_OU_By_TC",
      QStringLiteral("SELECT * FROM OUTDOOR_UNIT WHERE TC_CODE = :TC_CODE AND OU_MAXIMUM_NUMBER_OF_IU >= "
                     ":OU_MAX_NUMBER_OF_IU AND (OU_REF_STATE = 0 OR OU_REF_STATE = :OU_REF_STATE) AND OU_MODULE IS NULL "
                     "ORDER BY OU_NOMINAL_HORSE_POWER, OU_DEPTH, OU_CODE"));
  // Parameter checking is switched on for the lookups whose text holds parameters: this one, and
  // further down the three that take the language.
  IBQ_lkup_OU_By_TC->SetParamCheck(true);
  // These accessories all come from one table and are told apart by IR_TYPE. The panel list takes
  // two types and the others one each. They stay separate datasets so that each has its own
  // position and filter while the line's lookup fields search them.
  IBQ_lkup_Panel = makeLookup("IBQ_lkup_Panel", irSql(QStringLiteral("1, 3")));
  IBQ_lkup_IR_Receiver = makeLookup("IBQ_lkup_IR_Receiver", irSql(QStringLiteral("2")));
  IBQ_lkup_IU_Gateway = makeLookup("IBQ_lkup_IU_Gateway", irSql(QStringLiteral("4")));
  IBQ_lkup_VOR_Attenuator = makeLookup("IBQ_lkup_VOR_Attenuator", irSql(QStringLiteral("5")));
  IBQ_lkup_VOR_Exchanger = makeLookup("IBQ_lkup_VOR_Exchanger", irSql(QStringLiteral("6")));
  IBQ_lkup_QTB4R = makeLookup("IBQ_lkup_QTB4R", irSql(QStringLiteral("7")));
  IBQ_lkup_EEV = makeLookup("IBQ_lkup_EEV", irSql(QStringLiteral("8")));
  IBQ_lkup_Dry_Contact = makeLookup("IBQ_lkup_Dry_Contact", irSql(QStringLiteral("9")));
  IBQ_lkup_Motion_Sensor = makeLookup("IBQ_lkup_Motion_Sensor", irSql(QStringLiteral("10")));
  IBQ_lkup_RS = makeLookup("IBQ_lkup_RS", QStringLiteral("SELECT * FROM REMOTE_SENSOR WHERE RS_REF_STATE = 0 ORDER BY RS_CODE"));
  IBQ_lkup_Timer = makeLookup("IBQ_lkup_Timer", QStringLiteral("SELECT * FROM TIMER WHERE TI_REF_STATE = 0 ORDER BY TI_CODE"));
  IBQ_lkup_Screen = makeLookup("IBQ_lkup_Screen", QStringLiteral("SELECT * FROM SCREEN WHERE SC_REF_STATE = 0 ORDER BY SC_CODE"));
  const QString ssSql =
      QStringLiteral("SELECT * FROM CENTRAL_STATION_SYSTEM WHERE SS_REF_STATE = 0 AND SS_TYPE = %1 ORDER BY SS_CODE");
  IBQ_lkup_CCS = makeLookup("IBQ_lkup_CCS", ssSql.arg(0));
  IBQ_lkup_SMS_Gateway = makeLookup("IBQ_lkup_SMS_Gateway", ssSql.arg(0));
  IBQ_lkup_CCS_Gateway = makeLookup("IBQ_lkup_CCS_Gateway", ssSql.arg(1));
  // The inner query finds the categories each remote control can serve, through the unit types it
  // fits. A control that fits two categories therefore appears twice with the same data, and a
  // lookup on RC_CODE alone gets the same picture from either row.
  IBQ_lkup_RCS = makeLookup(
      "IBQ_lkup_RCS",
      QStringLiteral("SELECT RC.*, T.TC_CODE FROM REMOTE_CONTROL_SWITCH RC JOIN (SELECT DISTINCT RC_IT.RC_CODE, "
                     "IU_TC.TC_CODE FROM RC_IT JOIN INDOOR_UNIT IU ON IU.IT_CODE = RC_IT.IT_CODE JOIN IU_TC ON "
                     "IU_TC.IU_CODE = IU.IU_CODE) T ON T.RC_CODE = RC.RC_CODE WHERE RC.RC_REF_STATE = 0 "
                     "ORDER BY RC.RC_CODE, T.TC_CODE"));

  // Created before defineLineTable because lkup_IU_Reference points at it. It stays without data
  // until first used; see LoadData.
  kbmMemTable_IU_Reference = new TMemTable(this);
  kbmMemTable_IU_Reference->setObjectName(QStringLiteral("kbmMemTable_IU_Reference"));
  kbmMemTable_IU_Reference->OnFilterRecord = [this](TDataSet* ds, bool& a) {
    kbmMemTable_IU_ReferenceFilterRecord(ds, a);
  };
  MemT_Selection = new TMemTable(this);
  MemT_Selection->setObjectName(QStringLiteral("MemT_Selection"));
  DS_MemT_Selection->SetDataSet(MemT_Selection);
  // Has to follow the creation of the lookup queries, IBQ_lkup_Groups and
  // kbmMemTable_IU_Reference. The lookup fields store those pointers as they are at this moment,
  // so a table created later would be stored as null or an unset pointer.
  defineLineTable();
  BindControlsColumnHandlers();

  kbmMemTable_Calc_Selection = new TMemTable(this);
  kbmMemTable_Calc_Selection->setObjectName(QStringLiteral("kbmMemTable_Calc_Selection"));
  defineCalcTable();

  kbmMemTable_IU_Reference_Selection_Process = new TMemTable(this);
  kbmMemTable_IU_Reference_Selection_Process->setObjectName(
      QStringLiteral("kbmMemTable_IU_Reference_Selection_Process"));
  // Each packaged technology gets two tables under its bit: a plain copy of the catalogue's
  // combinations in CombinationCopies, and the table that BuildCombinationTable fills in
  // CombinationTables. LoadData attaches the loaders, so both maps must be complete before it
  // runs.
  for (const auto& line : PackagedLines()) {
    auto* table = new TMemTable(this);
    table->setObjectName(QStringLiteral("kbmMemTable_Combination_%1_Selection").arg(QLatin1String(line.name)));
    CombinationCopies.insert(line.bit, table);
    auto* combinations = new TMemTable(this);
    combinations->setObjectName(QStringLiteral("kbmMemTable_Combination_%1").arg(QLatin1String(line.name)));
    CombinationTables.insert(line.bit, combinations);
  }
  createCombinationObjects();

  // Comes before applyLanguage, which asks each of these queries for its parameter by name.
  for (TIBQuery* q : {IBQ_lkup_IU_Type, IBQ_lkup_Range_Load, IBQ_lkup_Range_Reference}) q->SetParamCheck(true);
  applyLanguage();
  // With create false the module has all its objects, but DataModuleCreate is not run: no loaders
  // are attached and the calculation table lacks the index that LoadSelection selects.
  if (create) DataModuleCreate();
}

QString TDataModule_Selection::languageCode() const { return Manager ? Manager->LanguageCode : QString(); }

// Sets the language on the three lookups that use it. An empty code is passed as null, since null
// is the value at which kLanguageCondition stops restricting. The new value counts at the next
// opening, which is why CloseSelection calls this after closing them.
void TDataModule_Selection::applyLanguage() {
  const QString language = languageCode();
  for (TIBQuery* q : {IBQ_lkup_IU_Type, IBQ_lkup_Range_Load, IBQ_lkup_Range_Reference}) {
    TIBXSQLVAR& param = q->ParamByName(QStringLiteral("TL_LANGUAGE_CODE"));
    if (language.isEmpty())
      param.SetValue(QVariant());
    else
      param.SetAsString(language);
  }
}

// Runs the SQL and returns its rows as a detached memory table that the caller owns; the query is
// closed again and can be reused at once. The values should name every parameter in the text, as
// this function sets no others.
std::unique_ptr<TMemTable> TDataModule_Selection::FetchReferenceRows(TQ_Reference& query, const QString& sql,
                                                                     const QVariantMap& values) {
  query.Close();
  query.SetParamCheck(true);
  if (query.SQL().Text() != sql) query.SQL().SetText(sql);  // a new text would prepare again
  for (auto it = values.cbegin(); it != values.cend(); ++it) query.ParamByName(it.key()).SetValue(it.value());
  query.Open();
  auto rows = std::make_unique<TMemTable>();
  rows->LoadFromDataSet(&query, mtcpoStructure);
  query.Close();
  return rows;
}

// Returns the rows of a query from a cache, reading them the first time. The key is the SQL
// followed by a line such as TC_CODE=AB for each parameter; the map iterates in key order, so
// equal values always build the same key. The cache owns the table and hands the same one to all
// callers, who share its position and filter. If the read throws, the entry stays null and the
// next call tries again.
TMemTable* TDataModule_Selection::CandidateRows(const QString& sql, const QVariantMap& values) {
  QString key = sql;
  for (auto it = values.cbegin(); it != values.cend(); ++it) key += u'\n' + it.key() + u'=' + it.value().toString();
  std::shared_ptr<TMemTable>& rows = candidateRows_[key];
  if (!rows) {
    if (!candidateQuery_) candidateQuery_ = std::make_unique<TQ_Reference>();
    rows = FetchReferenceRows(*candidateQuery_, sql, values);
  }
  return rows.get();
}

// Clears the global only if it still points at this instance, so destroying a second module leaves
// the registered one reachable.
TDataModule_Selection::~TDataModule_Selection() {
  if (DataModule_Selection == this) DataModule_Selection = nullptr;
  // The update objects go before the queries that point at them.
  for (TIBQuery* q : {IBQ_Selection, IBQ_Room, IBQ_IU_Selection, IBQ_Groups}) {
    q->Close();
    q->SetUpdateObject(nullptr);
  }
}

TIBQuery* TDataModule_Selection::makeUserQuery(const char* name, const QString& sql) {
  return NewBoundQuery(this, name, TDatabaseKind::User, sql);
}

TIBQuery* TDataModule_Selection::makeLookup(const char* name, const QString& sql) {
  return NewBoundQuery(this, name, TDatabaseKind::Reference, sql, false);
}

// Maps a technology bit to its category list, or to null for a bit without one. The constructor
// relies on a result for every packaged line.
TIBQuery* TDataModule_Selection::TcsLookup(int bit) const {
  switch (bit) {
    case BitOf(TTechnology::Wmb): return IBQ_lkup_Solvane_TCS;
    case BitOf(TTechnology::Kelda): return IBQ_lkup_KELDA_TCS;
    case BitOf(TTechnology::Multi): return IBQ_lkup_MULTI_TCS;
    case BitOf(TTechnology::Qj): return IBQ_lkup_QJ_TCS;
    case BitOf(TTechnology::Davrel): return IBQ_lkup_DAVREL_TCS;
    case BitOf(TTechnology::Braventol): return IBQ_lkup_BRAVENTOL_TCS;
    case BitOf(TTechnology::Korvalentis): return IBQ_lkup_KORVALENTIS_TCS;
    case BitOf(TTechnology::Braventols): return IBQ_lkup_BRAVENTOLS_TCS;
    default: return nullptr;
  }
}

// The catalogue lookups that are opened, closed, unfiltered and checked for freshness together. A
// new lookup has to be added here, or CloseSelection would leave it open with old rows and
// ClearLookupFilters would leave its filter on. IBQ_lkup_Groups is absent because it reads user
// data and is closed by closeLineQueries at every load.
std::vector<TIBQuery*> TDataModule_Selection::LookupQueries() const {
  return {IBQ_lkup_IU_Type,       IBQ_lkup_Range_Load,     IBQ_lkup_Range_Reference, IBQ_lkup_Solvane_TCS,
          IBQ_lkup_KELDA_TCS,     IBQ_lkup_MULTI_TCS,      IBQ_lkup_QJ_TCS,          IBQ_lkup_DAVREL_TCS,
          IBQ_lkup_BRAVENTOL_TCS, IBQ_lkup_KORVALENTIS_TCS, IBQ_lkup_BRAVENTOLS_TCS, IBQ_lkup_CHBox,
          IBQ_lkup_Dravolenti_Kit, IBQ_lkup_OU_By_TC,      IBQ_lkup_Panel,           IBQ_lkup_IR_Receiver,
          IBQ_lkup_IU_Gateway,    IBQ_lkup_VOR_Attenuator, IBQ_lkup_VOR_Exchanger,   IBQ_lkup_QTB4R,
          IBQ_lkup_EEV,           IBQ_lkup_Dry_Contact,    IBQ_lkup_Motion_Sensor,   IBQ_lkup_RS,
          IBQ_lkup_Timer,         IBQ_lkup_Screen,         IBQ_lkup_CCS,             IBQ_lkup_SMS_Gateway,
          IBQ_lkup_CCS_Gateway,   IBQ_lkup_RCS};
}

// Queries already open are passed over, so after a load that kept its lookups this opens nothing
// again.
void TDataModule_Selection::OpenLookups() {
  for (TIBQuery* q : LookupQueries())
    if (q != IBQ_lkup_OU_By_TC && !q->Active()) q->Open();
}

// Adds a field to the line table that shows a value from another dataset: the line's keyField is
// searched in lookupKey, and the row found supplies result. Lookup may be null, as it is for the
// orientation when there is no reference module.
void TDataModule_Selection::addLookupField(const char* name, TFieldType type, int size, const char* keyField,
                                           TDataSet* lookup, const char* lookupKey, const char* result) {
  auto* f = new TField(MemT_Selection, QString::fromLatin1(name), type, size, fkLookup);
  f->SetKeyFields(QString::fromLatin1(keyField));
  f->SetLookupDataSet(lookup);
  f->SetLookupKeyFields(QString::fromLatin1(lookupKey));
  f->SetLookupResultField(QString::fromLatin1(result));
}

// Defines the flat line table. Columns named as in the room and line lists are filled by name, so
// a different spelling here would silently drop them from loading and saving. The combined keys
// IS_IT_CODE_TC_CODE and IS_IU_POWER_MODE, the FI_ fields, Room_Alternate, Not_First_Room and the
// three iu_ values are not in those lists, so they live in memory only and are worked out again at
// each load.
void TDataModule_Selection::defineLineTable() {
  struct Def {
    const char* name;
    TFieldType type;
    int size;
  };
  static const Def defs[] = {
      {"RO_ID", ftInteger, 0},           {"SE_ID", ftInteger, 0},
      {"IS_ID", ftInteger, 0},           {"GR_ID", ftInteger, 0},
      {"RO_SHORT_NAME", ftString, 50},   {"RO_FLOOR", ftString, 20},
      {"RO_SURFACE", ftFloat, 0},        {"RO_VOLUME", ftFloat, 0},
      {"RO_NUMBER_OF_IU", ftInteger, 0}, {"IS_ORIENTATION", ftInteger, 0},
      {"IS_HEAT_LOAD", ftFloat, 0},      {"IS_TOTAL_COOLING_LOAD", ftFloat, 0},
      {"IS_SENSIBLE_COOLING_LOAD", ftFloat, 0}, {"IS_IU_TYPE", ftString, 20},
      {"IS_TECHNOLOGY_CATEGORY", ftString, 20}, {"IS_IT_CODE_TC_CODE", ftString, 40},
      {"IS_IU_CODE", ftString, 20},      {"IS_POWER_MODE", ftInteger, 0},
      {"IS_IU_POWER_MODE", ftString, 25}, {"IS_CHBOX_GROUP", ftInteger, 0},
      {"IS_CH_CODE", ftString, 20},      {"IS_DK_CODE", ftString, 20},
      {"IS_IU_CORR_HEATING_CAPACITY", ftFloat, 0}, {"IS_IU_CORR_COOLING_CAPACITY", ftFloat, 0},
      {"IS_RC_CODE", ftString, 20},      {"IS_IR_CODE_PANEL", ftString, 20},
      {"IS_IR_CODE", ftString, 20},      {"IS_IR_CODE_GATEWAY", ftString, 20},
      {"IS_IR_CODE_VOR_ATTENUATOR", ftString, 20}, {"IS_IR_CODE_VOR_EXCHANGER", ftString, 20},
      {"IS_IR_CODE_QTB4R", ftString, 20}, {"IS_IR_CODE_EEV", ftString, 20},
      {"IS_IR_CODE_DRY_CONTACT", ftString, 20}, {"IS_IR_CODE_MOTION_SENSOR", ftString, 20},
      {"IS_TI_CODE", ftString, 20},      {"IS_RS_CODE", ftString, 20},
      {"IS_RCS_GROUP", ftInteger, 0},    {"IS_SS_CODE", ftSmallint, 0},
      {"IS_COMBINATION_GROUP", ftInteger, 0}, {"FI_IS_CHBOX_TC", ftBoolean, 0},
      {"FI_IS_HEAT_EXCHANGER", ftBoolean, 0}, {"FI_IS_DX_INTERFACE", ftBoolean, 0},
      {"FI_TCS", ftInteger, 0},          {"Room_Alternate", ftInteger, 0},
      {"Not_First_Room", ftBoolean, 0},  {"iu_nominal_cooling_capacity", ftFloat, 0},
      {"iu_nominal_heating_capacity", ftFloat, 0}, {"iu_selected_horse_power", ftFloat, 0}};
  for (const Def& d : defs) new TField(MemT_Selection, QString::fromLatin1(d.name), d.type, d.size);
  MemT_Selection->FieldByName(QStringLiteral("RO_SHORT_NAME"))->SetDisplayLabel("_Text_Room", "Room");
  MemT_Selection->FieldByName(QStringLiteral("RO_NUMBER_OF_IU"))->SetDisplayLabel("_Title_RO_NUMBER_OF_IU", "No. IU");

  addLookupField("lkup_Picture", ftBlob, 0, "IS_IU_TYPE", IBQ_lkup_IU_Type, "IT_CODE", "IT_PICTURE");
  addLookupField("lkup_Range_Load", ftString, 200, "IS_IT_CODE_TC_CODE", IBQ_lkup_Range_Load, "it_code_tc_code",
                 "lkup_Result_Range_Load");
  addLookupField("lkup_Range_Reference", ftString, 50, "IS_TECHNOLOGY_CATEGORY", IBQ_lkup_Range_Reference, "TC_CODE",
                 "TC_SHORT_NAME");
  // Searches for the unit code and power mode joined as code~mode, the form copyStoredLine writes
  // into IS_IU_POWER_MODE.
  addLookupField("lkup_IU_Reference", ftString, 50, "IS_IU_POWER_MODE", kbmMemTable_IU_Reference,
                 "IS_IU_POWER_MODE", "lkup_Result_IU_Reference");
  addLookupField("lkup_Orientation", ftString, 50, "IS_ORIENTATION",
                 DataModule_Reference ? DataModule_Reference->kbmMemTable_Orientation : nullptr, "Orientation_ID",
                 "Orientation_lib");
  addLookupField("lkup_CHBox", ftString, 20, "IS_CH_CODE", IBQ_lkup_CHBox, "CH_CODE", "CH_REFERENCE");
  // Both grouping lookups use IBQ_lkup_Groups and not IBQ_Groups, so showing a line's grouping
  // cannot disturb which grouping is current.
  addLookupField("lkup_GroupName", ftString, 50, "GR_ID", IBQ_lkup_Groups, "GR_ID", "GR_SHORT_NAME");
  addLookupField("lkup_ou_code", ftString, 20, "GR_ID", IBQ_lkup_Groups, "GR_ID", "GR_OU_CODE");
  addLookupField("lkup_Picture_RCS", ftBlob, 0, "IS_RC_CODE", IBQ_lkup_RCS, "RC_CODE", "RC_PICTURE");
  addLookupField("lkup_Picture_Timer", ftBlob, 0, "IS_TI_CODE", IBQ_lkup_Timer, "TI_CODE", "TI_PICTURE");
  addLookupField("lkup_Picture_Remote_Sensor", ftBlob, 0, "IS_RS_CODE", IBQ_lkup_RS, "RS_CODE", "RS_PICTURE");
  addLookupField("lkup_Picture_Dravolenti_Kit", ftBlob, 0, "IS_DK_CODE", IBQ_lkup_Dravolenti_Kit, "DK_CODE",
                 "DK_PICTURE");
  addLookupField("lkup_IR_Receiver", ftString, 20, "IS_IR_CODE", IBQ_lkup_IR_Receiver, "IR_CODE", "IR_REFERENCE");
  addLookupField("lkup_Panel", ftString, 20, "IS_IR_CODE_PANEL", IBQ_lkup_Panel, "IR_CODE", "IR_REFERENCE");
  addLookupField("lkup_IU_Gateway", ftString, 20, "IS_IR_CODE_GATEWAY", IBQ_lkup_IU_Gateway, "IR_CODE", "IR_REFERENCE");
  addLookupField("lkup_VOR_Attenuator", ftString, 20, "IS_IR_CODE_VOR_ATTENUATOR", IBQ_lkup_VOR_Attenuator, "IR_CODE",
                 "IR_REFERENCE");
  addLookupField("lkup_VOR_Exchanger", ftString, 20, "IS_IR_CODE_VOR_EXCHANGER", IBQ_lkup_VOR_Exchanger, "IR_CODE",
                 "IR_REFERENCE");
  addLookupField("lkup_QTB4R", ftString, 20, "IS_IR_CODE_QTB4R", IBQ_lkup_QTB4R, "IR_CODE", "IR_REFERENCE");
  addLookupField("lkup_EEV", ftString, 20, "IS_IR_CODE_EEV", IBQ_lkup_EEV, "IR_CODE", "IR_REFERENCE");
  addLookupField("lkup_Dry_Contact", ftString, 20, "IS_IR_CODE_DRY_CONTACT", IBQ_lkup_Dry_Contact, "IR_CODE",
                 "IR_REFERENCE");
  addLookupField("lkup_Motion_Sensor", ftString, 20, "IS_IR_CODE_MOTION_SENSOR", IBQ_lkup_Motion_Sensor, "IR_CODE",
                 "IR_REFERENCE");

  // The stored callback outlives this function, so it takes the handler by value; a reference to
  // the parameter would dangle.
  auto hook = [this](const char* name, void (TDataModule_Selection::*handler)(TField*)) {
    MemT_Selection->FieldByName(QString::fromLatin1(name))->OnChange = [this, handler](TField* f) { (this->*handler)(f); };
  };
  hook("IS_IU_TYPE", &TDataModule_Selection::MemT_SelectionIS_IU_TYPEChange);
  hook("IS_TECHNOLOGY_CATEGORY", &TDataModule_Selection::MemT_SelectionIS_TECHNOLOGY_CATEGORYChange);
  hook("IS_IT_CODE_TC_CODE", &TDataModule_Selection::MemT_SelectionIS_IT_CODE_TC_CODEChange);
  hook("IS_IU_CODE", &TDataModule_Selection::MemT_SelectionIS_IU_CODEChange);
  hook("IS_POWER_MODE", &TDataModule_Selection::MemT_SelectionIS_POWER_MODEChange);
  hook("IS_IU_POWER_MODE", &TDataModule_Selection::MemT_SelectionIS_IU_POWER_MODEChange);

  // A copy of the handler is kept in a member because loading removes it from the table, and
  // AttachBeforeInsert needs something to put back.
  beforeInsert_ = [this](TDataSet* ds) { MemT_SelectionBeforeInsert(ds); };
  MemT_Selection->BeforeInsert = beforeInsert_;
  MemT_Selection->BeforePost = [this](TDataSet* ds) { MemT_SelectionBeforePost(ds); };
  MemT_Selection->BeforeScroll = [this](TDataSet* ds) { MemT_SelectionBeforeScroll(ds); };
  MemT_Selection->AfterPost = [this](TDataSet* ds) { MemT_SelectionAfterPost(ds); };
}

// Defines the small table that totals are counted from, with one row per line under the same
// IS_ID. Only definitions are added here; the fields exist once LoadSelection has called
// CreateTable. FI_KNS_TYPE has no counterpart in the line table: MirrorLineToCalc derives it from
// the unit code.
void TDataModule_Selection::defineCalcTable() {
  struct Def {
    const char* name;
    TFieldType type;
    int size;
  };
  static const Def defs[] = {{"IS_ID", ftInteger, 0},           {"GR_ID", ftInteger, 0},
                             {"IS_IU_TYPE", ftString, 20},      {"IS_IU_CODE", ftString, 20},
                             {"IS_TECHNOLOGY_CATEGORY", ftString, 20}, {"iu_selected_horse_power", ftFloat, 0},
                             {"IS_CHBOX_GROUP", ftInteger, 0},  {"IS_CH_CODE", ftString, 20},
                             {"IS_RCS_GROUP", ftInteger, 0},    {"IS_RC_CODE", ftString, 20},
                             {"IS_IR_CODE_PANEL", ftString, 20}, {"IS_IR_CODE", ftString, 20},
                             {"IS_SS_CODE", ftSmallint, 0},     {"IS_TI_CODE", ftString, 20},
                             {"FI_KNS_TYPE", ftInteger, 0},     {"IS_HEAT_LOAD", ftFloat, 0},
                             {"FI_TCS", ftInteger, 0},          {"IS_COMBINATION_GROUP", ftInteger, 0}};
  for (const Def& d : defs) kbmMemTable_Calc_Selection->FieldDefs().Add(QString::fromLatin1(d.name), d.type, d.size);
}

// LoadSelection selects this index by name right after creating the table, so the definition must
// be in place before the first load. MirrorLineToCalc and removeCalcLine search by the same field.
void TDataModule_Selection::DataModuleCreate() {
  kbmMemTable_Calc_Selection->IndexDefs().Add(QStringLiteral("kbmMemTable_Calc_Selection_Index_1"),
                                              QStringLiteral("IS_ID"));
  LoadData();
  EnsureManager()->ApplyLanguage();
}

// Replaces the contents and structure of target with those of source, then builds its indexes.
// Names and fields are paired by position, so both lists need the same length; the first index
// becomes the current order. Filter and old indexes are removed beforehand because they may refer
// to fields of the structure being replaced.
void TDataModule_Selection::copyReference(TMemTable* target, TDataSet* source, const QStringList& indexNames,
                                          const QStringList& indexFields) {
  // A source that was already open belongs to someone else and stays open. One opened here is
  // closed again, on failure too.
  const bool opened = !source->Active();
  if (opened) source->Open();
  try {
    target->SetFiltered(false);
    target->IndexDefs().Clear();
    target->SetIndexName(QString());
    target->LoadFromDataSet(source, mtcpoStructure | mtcpoCalculated);
  } catch (...) {
    if (opened) source->Close();
    throw;
  }
  if (opened) source->Close();
  for (int i = 0; i < indexNames.size(); ++i) target->IndexDefs().Add(indexNames[i], indexFields[i]);
  target->UpdateIndexes();
  if (!indexNames.isEmpty()) target->SetIndexName(indexNames[0]);
  target->First();
}

void TDataModule_Selection::LoadData() {
  TDataModule_Ancestor::LoadData();
  // Each copy of the catalogue is made when first used, from the catalogue as it is then. The
  // process table is copied through the indoor-unit copy's own filter, so both are made together,
  // before anyone else can filter that copy.
  kbmMemTable_IU_Reference->LoadWhenFirstUsed([this] {
    // The process table's own loader is taken off first. Filling that table below would otherwise
    // count as its first use and call back into this load.
    kbmMemTable_IU_Reference_Selection_Process->LoadWhenFirstUsed(nullptr);
    loadIuReference();
    loadSelectionProcess();
  });
  // Using the process table first only touches the unit copy. That triggers the loader above,
  // which fills both tables, so either one may be used first with the same result.
  kbmMemTable_IU_Reference_Selection_Process->LoadWhenFirstUsed([this] { (void)kbmMemTable_IU_Reference->Active(); });
  for (const PackagedLine& line : PackagedLines()) {
    // The line and the bit are captured by value, because the loader runs long after this loop has
    // ended.
    CombinationCopies.value(line.bit)->LoadWhenFirstUsed([this, line] { loadCombinationCopy(line); });
    CombinationTable(line.bit)->LoadWhenFirstUsed([this, bit = line.bit] { BuildCombinationTable(bit); });
  }
}

// The first index gives the order in which units are listed. The second covers IS_IU_POWER_MODE,
// the key that lkup_IU_Reference and RefreshLineUnitValues search by.
void TDataModule_Selection::loadIuReference() {
  kbmMemTable_IU_Reference->SetFiltered(false);
  copyReference(kbmMemTable_IU_Reference, reference()->IBQ_IU_Reference,
                {QStringLiteral("kbmMemTable_IU_Reference_Index_0"), QStringLiteral("kbmMemTable_IU_Reference_Index_1"),
                 QStringLiteral("kbmMemTable_IU_Reference_Index_2")},
                {QStringLiteral("TC_CODE;IT_SORT_ORDER;IU_CODE_ULDO;iu_selected_horse_power;IU_NOMINAL_HORSE_POWER;IU_CODE"),
                 QStringLiteral("IS_IU_POWER_MODE"), QStringLiteral("IU_CODE;IU_POWER_MODE")});
}

// The process table holds the rows of kbmMemTable_IU_Reference that the copy-mode filter accepts.
void TDataModule_Selection::loadSelectionProcess() {
  TMemTable* process = kbmMemTable_IU_Reference_Selection_Process;
  // The mode has to be set before the filter is switched on, since the filter handler decides by
  // it. Both are put back on success and on failure; a mode left at 1 would make later filters on
  // the unit copy work by the copy rule.
  ReferenceFilterMode = 1;
  try {
    kbmMemTable_IU_Reference->SetFiltered(true);
    process->IndexDefs().Clear();
    process->SetIndexName(QString());
    process->LoadFromDataSet(kbmMemTable_IU_Reference, mtcpoStructure);
  } catch (...) {
    kbmMemTable_IU_Reference->SetFiltered(false);
    ReferenceFilterMode = 0;
    throw;
  }
  kbmMemTable_IU_Reference->SetFiltered(false);
  ReferenceFilterMode = 0;
  process->IndexDefs().Add(QStringLiteral("kbmMemTable_IU_Reference_Selection_Process_Index_0"),
                           QStringLiteral("TC_CODE;IT_SORT_ORDER;iu_selected_horse_power;IU_NOMINAL_HORSE_POWER;IU_CODE"));
  process->IndexDefs().Add(QStringLiteral("kbmMemTable_IU_Reference_Selection_Process_Index_1"),
                           QStringLiteral("TC_CODE;iu_selected_horse_power;IT_SORT_ORDER"));
  process->UpdateIndexes();
  process->SetIndexName(QStringLiteral("kbmMemTable_IU_Reference_Selection_Process_Index_0"));
  process->First();
}

// Copies one technology's combinations from the reference module. The map must have an entry for
// every packaged bit, because a missing one would pass a null source to copyReference. The first
// index, by unit, becomes the current one; the second runs through an outdoor unit's combinations
// in order.
void TDataModule_Selection::loadCombinationCopy(const PackagedLine& line) {
  TDataModule_Reference* ref = reference();
  const QMap<int, TIBQuery*> sources = {{BitOf(TTechnology::Wmb), ref->IBQ_Combination_Solvane},   {BitOf(TTechnology::Kelda), ref->IBQ_Combination_KELDA},
                                        {BitOf(TTechnology::Qj), ref->IBQ_Combination_QJ},       {BitOf(TTechnology::Davrel), ref->IBQ_Combination_DAVREL},
                                        {BitOf(TTechnology::Braventol), ref->IBQ_Combination_BRAVENTOL}, {BitOf(TTechnology::Multi), ref->IBQ_Combination_MULTI},
                                        {BitOf(TTechnology::Korvalentis), ref->IBQ_Combination_KORVALENTIS},
                                        {BitOf(TTechnology::Braventols), ref->IBQ_Combination_BRAVENTOLS}};
  const QString prefix = QStringLiteral("_ckbmMemTable_Combination_%1_Index_").arg(QLatin1String(line.name));
  copyReference(CombinationCopies.value(line.bit), sources.value(line.bit), {prefix + '0', prefix + '1'},
                {QStringLiteral("IU_CODE;CB_IU_POWER_MODE"),
                 QStringLiteral("OU_CODE;CB_COMB;CB_COMB_SUB;IU_CODE;CB_IU_POWER_MODE")});
}

// Fills a new selection from the program's current settings, so that later changes to those
// settings do not alter it. The on and off settings are stored as 1 and 0. SE_ID is not set here
// because the query's generator supplies it.
void TDataModule_Selection::IBQ_SelectionNewRecord(TDataSet* ds) {
  TManager* m = EnsureManager();
  ds->FieldByName(QStringLiteral("RE_ID"))->SetAsInteger(SelectionServices().CurrentRevisionId());
  ds->FieldByName(QStringLiteral("SE_MODE"))->SetAsInteger(2);
  ds->FieldByName(QStringLiteral("SE_USE_SENSIBLE_CF"))->SetAsInteger(m->SensibleCalc ? 1 : 0);
  ds->FieldByName(QStringLiteral("SE_USE_TEMPERATURE_CF"))->SetAsInteger(m->TempCalc ? 1 : 0);
  ds->FieldByName(QStringLiteral("SE_USE_LENGTH_CF"))->SetAsInteger(m->PipingCalc ? 1 : 0);
  ds->FieldByName(QStringLiteral("SE_USE_DEFROSTING_CF"))->SetAsInteger(m->DefrostingCalc ? 1 : 0);
  ds->FieldByName(QStringLiteral("SE_FAN_SPEED"))->SetAsInteger(1);
  ds->FieldByName(QStringLiteral("SE_INDOOR_COOLING_TEMP"))->SetAsFloat(m->CoolIndoorTemp);
  ds->FieldByName(QStringLiteral("SE_OUTDOOR_COOLING_TEMP"))->SetAsFloat(m->CoolOutdoorTemp);
  ds->FieldByName(QStringLiteral("SE_INDOOR_HEATING_TEMP"))->SetAsFloat(m->HeatIndoorTemp);
  ds->FieldByName(QStringLiteral("SE_OUTDOOR_HEATING_TEMP"))->SetAsFloat(m->HeatOutdoorTemp);
  ds->FieldByName(QStringLiteral("SE_QUOTATION_BY_GROUP"))->SetAsInteger(0);
}

// Builds the caption and, when visible is given, says whether to show it. The project page shows
// the name as it is being typed; the others use the stored labels in capitals. Labels Office and
// rev a with grouping g1 and outdoor unit x10 give OFFICE - REV A - G1 - X10.
QString TDataModule_Selection::ProjectCaption(TCaptionPage page, const QString& projectNameEdit, bool* visible) const {
  if (page == TCaptionPage::Welcome || page == TCaptionPage::OpenProject || page == TCaptionPage::EndOfProject) {
    if (visible) *visible = false;
    return QString();
  }
  if (visible) *visible = true;
  QString text = page == TCaptionPage::Project ? projectNameEdit
                                               : SelectionServices().ProjectLongLabel().toUpper() + QStringLiteral(" - ") +
                                                     SelectionServices().RevisionShortLabel().toUpper();
  // The grouping is named only while the line table is filtered, that is, when the view is
  // narrowed; over all lines the current grouping would say nothing about what is shown. Empty
  // names are left out together with their dash.
  if (IBQ_Groups->Active() && MemT_Selection->Active() && MemT_Selection->Filtered() && !IBQ_Groups->IsEmpty()) {
    const QString name = IBQ_Groups->FieldByName(QStringLiteral("GR_SHORT_NAME"))->AsString();
    if (!name.isEmpty()) text += QStringLiteral(" - ") + name.toUpper();
    const QString ou = IBQ_Groups->FieldByName(QStringLiteral("lkup_OU_REFERENCE"))->AsString();
    if (!ou.isEmpty()) text += QStringLiteral(" - ") + ou.toUpper();
  }
  return text;
}

void TDataModule_Selection::UpdateProjectCaption(TCaptionPage page, const QString& projectNameEdit) {
  bool visible = false;
  const QString text = ProjectCaption(page, projectNameEdit, &visible);
  SelectionServices().SetProjectCaption(text, visible);
}

// Closes everything that depends on the current selection, lines before the rooms they follow.
// IBQ_Selection and the catalogue lookups are left to the caller.
void TDataModule_Selection::closeLineQueries() {
  IBQ_Groups->Close();
  IBQ_lkup_Groups->Close();
  IBQ_IU_Selection->Close();
  IBQ_Room->Close();
  MemT_Selection->Close();
  kbmMemTable_Calc_Selection->Close();
}

// The read stamps are dropped because they describe open lookups. The language goes in while the
// lookups are closed, so their next opening uses the current one. LoadSelection passes true, as it
// continues with the same selection row.
void TDataModule_Selection::CloseSelection(bool keepSelection) {
  closeLineQueries();
  lookupsRead_.clear();
  for (TIBQuery* q : LookupQueries()) q->Close();
  applyLanguage();
  if (!keepSelection) IBQ_Selection->Close();
}

// True only if reopening the lookups would read the same rows: the language is the same and each
// query is still open in the same running transaction, whose data stamp has not moved since the
// read. One lookup that fails the test is enough to have them all reopened. An empty list means
// nothing is known, so the answer is false.
bool TDataModule_Selection::lookupsStillCurrent() const {
  if (lookupsRead_.empty() || lookupsLanguage_ != languageCode()) return false;
  for (const TReadStamp& read : lookupsRead_) {
    TIBTransaction* t = read.query->Transaction();
    if (!read.query->Active() || t != read.transaction || !t || !t->InTransaction() || t->DataStamp() != read.stamp)
      return false;
  }
  return true;
}

// Records under which transaction and stamp each lookup was read. It must be called after
// OpenLookups: a single closed lookup or idle transaction empties the list, and the next load then
// reads them all again rather than trusting a partial record.
void TDataModule_Selection::rememberLookupsRead() {
  lookupsRead_.clear();
  for (TIBQuery* q : LookupQueries()) {
    if (q == IBQ_lkup_OU_By_TC) continue;  // opened with its own parameters when needed
    TIBTransaction* t = q->Transaction();
    if (!q->Active() || !t || !t->InTransaction()) {
      lookupsRead_.clear();
      return;
    }
    lookupsRead_.push_back({q, t, t->DataStamp()});
  }
  lookupsLanguage_ = languageCode();
}

// With the handler attached, every insert into the line table is aborted. Code that really adds
// lines must detach it first and attach it again afterwards, also when it fails.
void TDataModule_Selection::AttachBeforeInsert() { MemT_Selection->BeforeInsert = beforeInsert_; }
void TDataModule_Selection::DetachBeforeInsert() { MemT_Selection->BeforeInsert = nullptr; }

// Returns 0 both for an unknown category and for a bit that is not a single known technology. This
// differs from FI_TCS, where copyStoredLine replaces 0 with 1.
int TDataModule_Selection::technologyOfCategory(const QString& category) const {
  const int bit = DataModule_Reference ? DataModule_Reference->GetTechnologyBit(category) : 0;
  return TechnologyOfBit(bit) ? bit : 0;
}

void TDataModule_Selection::copyRoomColumns(TDataSet* from, TDataSet* to) { copyColumns(roomColumnPairs(from, to)); }

// The stored room's columns into the room's other memory lines (while Loading: nothing is
// written again).
void TDataModule_Selection::copyRoomToOtherLines(int roomId, int lineId, const QStringList& columns) {
  // IBQ_Room must stand on the room in question, as its columns are the source. The line named by
  // lineId is passed over because it already shows the new values.
  TMemTable* memT = MemT_Selection;
  FlagScope loading(Loading);
  // Walking the table fires BeforeScroll, which overwrites these two. The guard is declared before
  // the bookmark keeper and so runs after it, which means the move back to the old position is
  // undone here as well.
  const int previousLine = PreviousLineId, previousRoom = PreviousRoomId;
  const auto restorePrevious = qScopeGuard([&] {
    PreviousLineId = previousLine;
    PreviousRoomId = previousRoom;
  });
  TControlsDisabler quiet(memT);
  TBookmarkKeeper keep(memT);
  for (memT->First(); !memT->Eof(); memT->Next()) {
    if (memT->FieldByName(QStringLiteral("RO_ID"))->AsInteger() != roomId ||
        memT->FieldByName(QStringLiteral("IS_ID"))->AsInteger() == lineId)
      continue;
    memT->Edit();
    copyColumns(columnPairs(columns, IBQ_Room, memT, QString()));
    memT->Post();
  }
}

TDataModule_Selection::TFieldPairs TDataModule_Selection::roomColumnPairs(TDataSet* from, TDataSet* to) {
  return columnPairs(kRoomColumns, from, to, QString());
}

// The stored line's columns into the current memory line (in edit, while Loading), with the
// combined keys and the technology bit that loading derives from them.
void TDataModule_Selection::copyStoredLine(TDataSet* line, const TFieldPairs* columns) {
  // LoadSelection passes field pairs resolved once for all its lines; without them the columns are
  // matched by name at each call. RO_ID is left out either way, since the room's own columns
  // supply it.
  TMemTable* memT = MemT_Selection;
  if (columns)
    copyColumns(*columns);
  else
    copyLineColumns(line, memT, true);
  const QString type = line->FieldByName(QStringLiteral("IS_IU_TYPE"))->AsString();
  const QString category = line->FieldByName(QStringLiteral("IS_TECHNOLOGY_CATEGORY"))->AsString();
  const QString code = line->FieldByName(QStringLiteral("IS_IU_CODE"))->AsString();
  TField* typeKey = memT->FieldByName(QStringLiteral("IS_IT_CODE_TC_CODE"));
  // Type A and category B give the key A~B. With either part empty the key is cleared, as half a
  // key could match nothing.
  if (!type.isEmpty() && !category.isEmpty())
    typeKey->SetAsString(type + '~' + category);
  else
    typeKey->Clear();
  TField* unitKey = memT->FieldByName(QStringLiteral("IS_IU_POWER_MODE"));
  // Code X with power mode 2 gives X~2, and a power mode that is null reads as 0 and gives X~0. No
  // code means no key, so the line shows no unit.
  if (!code.isEmpty())
    unitKey->SetAsString(code + '~' + QString::number(line->FieldByName(QStringLiteral("IS_POWER_MODE"))->AsInteger()));
  else
    unitKey->Clear();
  // A category the reference does not know counts as bit 1, so FI_TCS of a loaded line is never 0.
  const int lineBit = DataModule_Reference ? DataModule_Reference->GetTechnologyBit(category) : 0;
  memT->FieldByName(QStringLiteral("FI_TCS"))->SetAsInteger(lineBit ? lineBit : 1);
}

void TDataModule_Selection::copyLineColumns(TDataSet* from, TDataSet* to, bool skipRoomId) {
  copyColumns(lineColumnPairs(from, to, skipRoomId));
}

TDataModule_Selection::TFieldPairs TDataModule_Selection::lineColumnPairs(TDataSet* from, TDataSet* to,
                                                                          bool skipRoomId) {
  return columnPairs(kLineColumns, from, to, skipRoomId ? QStringLiteral("RO_ID") : QString());
}

// The columns of the list that both tables have, but the one skipped.
TDataModule_Selection::TFieldPairs TDataModule_Selection::columnPairs(const QStringList& columns, TDataSet* from,
                                                                      TDataSet* to, const QString& skipped) {
  // The pairs hold plain field pointers, so they are usable only while both datasets keep their
  // fields. LoadSelection therefore builds them after opening the lines and creating the memory
  // table.
  TFieldPairs pairs;
  for (const QString& c : columns) {
    if (c == skipped) continue;
    TField* src = from->FindField(c);
    TField* dst = to->FindField(c);
    if (src && dst) pairs.emplace_back(src, dst);
  }
  return pairs;
}

void TDataModule_Selection::copyColumns(const TFieldPairs& columns) {
  // The value travels as a variant and not as a number or text, so a null column arrives as null
  // instead of 0 or an empty string.
  for (const auto& [src, dst] : columns) dst->SetValue(src->Value());
}

namespace {
// Index memory of the line table: through the index manager when the program has one.
void saveIndex(TDataSet* table, QString& kept) {
  // The index is taken off while lines are loaded, so appended rows keep the order in which they
  // are added. The name is kept in both cases, but restoreIndex needs it only when there is no
  // index manager, which remembers the last index itself.
  kept = table->IndexName();
  if (IndexManager)
    IndexManager->SetIndex(table, QString());
  else
    table->SetIndexName(QString());
}
void restoreIndex(TDataSet* table, const QString& kept) {
  if (IndexManager)
    IndexManager->SetIndex(table, QString::fromLatin1(TIndexManager::RestoreLastIndex));
  else
    table->SetIndexName(kept);
}
}  // namespace

// Rebuilds the line table from the database. Mode 0 does nothing and all other modes load alike.
// The order matters: settings are noted, old rows closed, stored rooms tidied, handlers and index
// taken off, queries opened, and then rooms and lines merged into memory. The restore step runs on
// success and on failure, so a failed load leaves the table's settings and handlers as they were
// before the error is passed on.
void TDataModule_Selection::LoadSelection(int mode) {
  if (mode == 0) return;
  Loading = true;
  TMemTable* memT = MemT_Selection;
  const QString keptFilter = memT->Filter();
  const bool keptFiltered = memT->Filtered();
  const bool keptAutoCalc = memT->AutoCalcFields();
  const bool keptRecalc = memT->RecalcOnFetch();
  const TDataSetNotifyEvent keptGroupsScroll = IBQ_Groups->AfterScroll;
  QString keptIndex;
  bool controlsDisabled = false, indexSaved = false, changed = false;
  // The range lookup is keyed on a calculated field of the range rows that stays empty while
  // loading (IBQ_lkup_Range_LoadCalcFields), so it finds nothing then: it is not searched,
  // which would calculate every range row for every line.
  TField* rangeLoad = memT->FieldByName(QStringLiteral("lkup_Range_Load"));
  const QPointer<TDataSet> rangeLookup = rangeLoad->LookupDataSet();

  // Puts back what the load changed. An unfinished row is cancelled before the filter and index
  // return, and the two flags tell whether the load got far enough for the index and the controls
  // to need it. Loading is cleared last, so that events raised by these steps are not taken for a
  // user's change.
  const auto restore = [&] {
    rangeLoad->SetLookupDataSet(rangeLookup);
    IBQ_Groups->AfterScroll = keptGroupsScroll;
    if (memT->Active() && IsEditMode(memT->State())) memT->Cancel();
    memT->SetFilter(keptFilter);
    memT->SetFiltered(keptFiltered);
    if (indexSaved) restoreIndex(memT, keptIndex);
    AttachBeforeInsert();
    if (memT->Active()) memT->First();
    if (controlsDisabled) memT->EnableControls();
    memT->SetAutoCalcFields(keptAutoCalc);
    memT->SetRecalcOnFetch(keptRecalc);
    loadMemo_.Clear();
    Loading = false;
  };

  try {
    // Reference lookups that would read the same rows again stay open: reopening them is most
    // of a load's work. A language change or a commit in their transaction (a translation of
    // the catalogue) reopens them all.
    const bool keepLookups = lookupsStillCurrent();
    // The short way closes only the selection's own data. The outdoor unit query is closed by hand
    // because it is not covered by the freshness check, while CloseSelection would have closed it
    // with the rest.
    if (keepLookups) {
      closeLineQueries();
      IBQ_lkup_OU_By_TC->Close();
    } else {
      CloseSelection(true);
    }
    // Lookups that stay open keep the filters of their last use, which would hide rows from the
    // lookup fields of the new lines.
    ClearLookupFilters();
    // Both run before IBQ_Room is opened, so the rooms are read in their corrected state. Each
    // reports whether it changed rows, which decides on the commit at the end.
    if (DeleteEmptyRooms()) changed = true;
    if (RepairUnitCounts()) changed = true;

    // Filter, automatic calculation, controls and event handlers would each do work for every
    // appended row, and the BeforeInsert handler would abort the first append outright.
    memT->SetFiltered(false);
    memT->SetFilter(QString());
    memT->DisableControls();
    controlsDisabled = true;
    memT->SetAutoCalcFields(false);
    memT->SetRecalcOnFetch(false);
    rangeLoad->SetLookupDataSet(nullptr);
    DetachBeforeInsert();
    IBQ_Groups->AfterScroll = nullptr;
    saveIndex(memT, keptIndex);
    indexSaved = true;

    // The rooms and groupings take SE_ID from this row, so it must be open and not empty before
    // they are opened. Without a row the load ends with a message instead of an empty table.
    if (!IBQ_Selection->Active()) IBQ_Selection->Open();
    if (IBQ_Selection->IsEmpty())
      throw EDatabaseError(
          Text("_MsgErr_No_Selection_Row", "This revision holds no selection: its rooms and indoor units cannot be shown."));

    // CreateTable needs the tables closed, which the closing step above has done. The calculation
    // table's index can be selected only once the table exists.
    kbmMemTable_Calc_Selection->CreateTable();
    kbmMemTable_Calc_Selection->SetIndexName(QStringLiteral("kbmMemTable_Calc_Selection_Index_1"));
    memT->CreateTable();
    IBQ_Room->Open();
    IBQ_Groups->Open();
    IBQ_lkup_Groups->Open();
    OpenLookups();
    if (keepLookups) {
      // Each where reopening would have left it.
      for (const TReadStamp& read : lookupsRead_) read.query->First();
    }
    rememberLookupsRead();
    AlternateFlags.clear();

    // Every line of the selection in one statement, in the rooms' order and each room's line
    // order: the line query follows the rooms only once they are all read, instead of running
    // again for each room. The order is the query's own index: the server sorts the wide line
    // rows at several times the cost.
    // Kept from load to load: it stays prepared.
    if (!linesQuery_) {
      // Created without an owner or a master, so it belongs to the unique pointer alone and SE_ID
      // has to be set by hand at each load.
      linesQuery_.reset(NewBoundQuery(nullptr, "lines", TDatabaseKind::User,
                                      QStringLiteral("SELECT I.%1 FROM INDOOR_UNIT_SELECTION I JOIN ROOM R ON "
                                                     "R.RO_ID = I.RO_ID WHERE R.SE_ID = :SE_ID")
                                          .arg(kLineColumns.join(QStringLiteral(", I.")))));
      linesQuery_->SetIndexFieldNames(QStringLiteral("RO_ID;IS_ID"));
    }
    TIBQuery* lines = linesQuery_.get();
    lines->Close();
    const auto closeLines = qScopeGuard([lines] {
      try {
        lines->Close();
      } catch (...) {  // nothing is bound to it; the next load closes it again
      }
    });
    lines->ParamByName(QStringLiteral("SE_ID")).SetValue(IBQ_Selection->FieldByName(QStringLiteral("SE_ID"))->Value());
    lines->Open();
    TField* lineRoom = lines->FieldByName(QStringLiteral("RO_ID"));
    const TFieldPairs lineColumns = lineColumnPairs(lines, memT, true);
    const TFieldPairs roomColumns = roomColumnPairs(IBQ_Room, memT);
    // Steps through the lines in parallel with the rooms. It depends on both being in ascending
    // RO_ID order, by ORDER BY for the rooms and by the index for the lines. With rooms 3, 5 and 7
    // and lines in rooms 3, 3 and 7, room 3 takes two lines, room 5 none, and the line cursor
    // waits at 7 until that room comes up.
    const auto roomHasLine = [&](int roomId) {
      while (!lines->Eof() && lineRoom->AsInteger() < roomId) lines->Next();
      return !lines->Eof() && lineRoom->AsInteger() == roomId;
    };

    loadMemo_.Clear();
    loadMemo_.active = true;
    IBQ_Room->First();
    while (!IBQ_Room->Eof()) {
      const int roomId = IBQ_Room->FieldByName(QStringLiteral("RO_ID"))->AsInteger();
      bool lineLeft = roomHasLine(roomId);
      // A room's technology is that of its first line; a room without lines has bit 0.
      const int bit = !lineLeft ? 0
                                : technologyOfCategory(
                                      lines->FieldByName(QStringLiteral("IS_TECHNOLOGY_CATEGORY"))->AsString());
      // The flag flips once per room, separately for each technology. Rooms with bits 1, 2, 1, 1
      // get the flags 1, 1, 0, 1, so neighbouring rooms of one technology alternate. Bit 0 never
      // flips and always gives 0.
      if (bit) AlternateFlags[bit] = 1 - AlternateFlags.value(bit, 0);

      bool first = true;
      // The body runs at least once, so a room without lines still gets a memory row with its room
      // columns filled.
      do {
        memT->Append();
        copyColumns(roomColumns);
        if (lineLeft) {
          copyStoredLine(lines, &lineColumns);
        }
        memT->FieldByName(QStringLiteral("Room_Alternate"))->SetAsInteger(AlternateFlags.value(bit, 0));
        // False on the room's first row only. saveLine goes by this: the first line writes the
        // whole room, the further ones only the room columns edited on them.
        memT->FieldByName(QStringLiteral("Not_First_Room"))->SetAsBoolean(!first);
        memT->FieldByName(QStringLiteral("RO_ID"))->SetAsInteger(roomId);
        memT->FieldByName(QStringLiteral("SE_ID"))->SetValue(IBQ_Room->FieldByName(QStringLiteral("SE_ID"))->Value());
        // Its grouping's other lines are not all in yet: the combination rates it once they are.
        RefreshLineUnitValues(0);
        memT->Post();
        first = false;
        if (lineLeft) {
          lines->Next();
          lineLeft = roomHasLine(roomId);
        }
      } while (lineLeft);
      IBQ_Room->Next();
    }
    // Needs the complete table, because a packaged line's values depend on the other lines in its
    // grouping.
    refreshPackagedLines();
    // The line query as following the rooms left it: the last room's lines, past the last.
    IBQ_IU_Selection->Open();
    IBQ_IU_Selection->Last();
    // Repaired unit counts and deleted empty rooms are kept.
    if (changed && DataModule_Main->IBTransaction_User->InTransaction())
      DataModule_Main->IBTransaction_User->CommitRetaining();
  } catch (...) {
    // The line query follows the room reached, as it did while the rooms were read.
    if (IBQ_Room->Active() && !IBQ_IU_Selection->Active()) {
      try {
        IBQ_IU_Selection->Open();
      } catch (...) {  // the first failure is the one reported
      }
    }
    restore();
    throw;
  }
  restore();
}

// The table's rows come from loading or from code that detaches this handler first. An insert from
// anywhere else, such as a grid, is stopped here.
void TDataModule_Selection::MemT_SelectionBeforeInsert(TDataSet*) { Abort(); }

void TDataModule_Selection::MemT_SelectionBeforePost(TDataSet* ds) {
  if (Loading) return;
  // AfterPost runs when the table is no longer in edit or insert, so the state must be noted here
  // for saveLine to know what kind of post it was. The changed room columns are collected here
  // too, while OldValue still holds the value from before the edit. Only edits on a further line
  // need that, because a first line writes all its room columns anyway.
  PostState = ds->State();
  RoomColumnsEdited.clear();
  if (PostState != dsEdit || !ds->FieldByName(QStringLiteral("Not_First_Room"))->AsBoolean()) return;
  for (const QString& column : kRoomColumns) {
    const TField* f = ds->FindField(column);
    if (f && column != QLatin1String("RO_ID") && column != QLatin1String("SE_ID") && f->Value() != f->OldValue())
      RoomColumnsEdited << column;
  }
}

void TDataModule_Selection::MemT_SelectionBeforeScroll(TDataSet* ds) {
  // Remembers the line and room about to be left. An empty or closed table has no current row to
  // read, so the earlier values stand.
  if (!ds->Active() || ds->IsEmpty()) return;
  PreviousLineId = ds->FieldByName(QStringLiteral("IS_ID"))->AsInteger();
  PreviousRoomId = ds->FieldByName(QStringLiteral("RO_ID"))->AsInteger();
}

// Nothing happens while loading, since the rows have just come from the database. While
// MigratingLines is set, the calculation mirror is still kept up but the line is not stored.
void TDataModule_Selection::MemT_SelectionAfterPost(TDataSet*) {
  if (Loading) return;
  MirrorCurrentLine();
  if (MigratingLines) return;
  saveLine();
}

// The room of a room's first line (or the room columns edited on a further line) and the line
// itself are written together under a savepoint of the shared user transaction, then committed
// with whatever else is pending. A room edited on a further line shows its new values on its
// other lines too, so that none of them writes the old ones back. A refusal
// undoes only this save: the memory line shows what is stored again (a line never stored
// leaves the table), the user is told and the post is aborted.
void TDataModule_Selection::saveLine() {
  TIBTransaction* transaction = DataModule_Main->IBTransaction_User;
  TMemTable* memT = MemT_Selection;
  if (PostState == dsEdit || PostState == dsInsert) {
    const int roomId = memT->FieldByName(QStringLiteral("RO_ID"))->AsInteger();
    const int lineId = memT->FieldByName(QStringLiteral("IS_ID"))->AsInteger();
    try {
      // Lives inside the try block, so when a step throws, its destructor has already undone the
      // database work by the time the catch block rereads the stored rows.
      TIBSavepointScope savepoint(transaction);
      if (!memT->FieldByName(QStringLiteral("Not_First_Room"))->AsBoolean()) {
        if (IBQ_Room->Locate(QStringLiteral("RO_ID"), roomId))
          IBQ_Room->Edit();
        else
          IBQ_Room->Append();
        copyRoomColumns(memT, IBQ_Room);
        IBQ_Room->Post();
        SelectionServices().UpdateDrawingItemsOfLine(1, lineId, memT);
      } else if (!RoomColumnsEdited.isEmpty() && IBQ_Room->Locate(QStringLiteral("RO_ID"), roomId)) {
        IBQ_Room->Edit();
        copyColumns(columnPairs(RoomColumnsEdited, memT, IBQ_Room, QString()));
        IBQ_Room->Post();
        SelectionServices().UpdateDrawingItemsOfLine(1, lineId, memT);
      }
      // Moves IBQ_Room to the line's room, and with it the line query that follows it. Without
      // this the next search would run among another room's lines, miss the line and append it a
      // second time.
      if (!IBQ_Room->Locate(QStringLiteral("RO_ID"), roomId))
        throw EDatabaseError(QStringLiteral("Room %1 is not stored").arg(roomId));
      if (IBQ_IU_Selection->Locate(QStringLiteral("IS_ID"), lineId))
        IBQ_IU_Selection->Edit();
      else
        IBQ_IU_Selection->Append();
      copyLineColumns(memT, IBQ_IU_Selection, true);
      // copyLineColumns was told to skip RO_ID, so the room is set explicitly. This also covers a
      // newly appended line.
      IBQ_IU_Selection->FieldByName(QStringLiteral("RO_ID"))->SetAsInteger(roomId);
      IBQ_IU_Selection->Post();
      savepoint.Release();
      // Within a batch the line is noted, so that a rollback of the batch can put the memory row
      // back although its own savepoint has been released.
      if (SaveBatchDepth > 0) BatchSavedLines.append({roomId, lineId});
      // The list is emptied before the other lines are posted. Those posts happen while Loading,
      // when BeforePost returns before clearing it.
      if (!RoomColumnsEdited.isEmpty()) copyRoomToOtherLines(roomId, lineId, std::exchange(RoomColumnsEdited, {}));
    } catch (const std::exception& e) {
      // The message is put together before the rows are reread, since rereading may fail in turn
      // and its error is only logged.
      const QString text =
          FailureText(Text("_MsgErr_Save_Selection", "The line could not be saved. Your last change was not stored."), e);
      try {
        showStoredLine(roomId, lineId);
      } catch (const std::exception& restoreError) {
        // the connection is gone: reloading the selection shows what is stored
        qWarning().noquote() << "The stored line could not be shown again:" << restoreError.what();
      }
      CoreServices().ShowError(text);
      Abort();
    }
  }
  // Inside a batch the commit is left to the outermost Commit; committing here would make it
  // impossible to undo the batch. The retaining form keeps the transaction context going, so the
  // open queries stay usable. A failed save does not get this far, because Abort leaves by an
  // exception.
  if (SaveBatchDepth == 0 && transaction->InTransaction()) transaction->CommitRetaining();
}

// After a save was undone: the room and line queries reread, and the memory line (and its
// calculation mirror) put back to the stored row, or removed when the line is not stored.
void TDataModule_Selection::showStoredLine(int roomId, int lineId) {
  // Pending edits are cancelled first, lines before rooms, because the queries cannot be reread
  // with a refused row still in edit. A line found in neither the database nor the memory table
  // needs nothing more.
  TMemTable* memT = MemT_Selection;
  for (TDataSet* ds : {static_cast<TDataSet*>(IBQ_IU_Selection), static_cast<TDataSet*>(IBQ_Room)})
    if (ds->Active() && IsEditMode(ds->State())) ds->Cancel();
  bool stored = false;
  if (IBQ_Room->Active()) {
    IBQ_Room->Close();
    IBQ_Room->Open();
    IBQ_IU_Selection->Open();
    stored = IBQ_Room->Locate(QStringLiteral("RO_ID"), roomId) &&
             IBQ_IU_Selection->Locate(QStringLiteral("IS_ID"), lineId);
  }
  if (IsEditMode(memT->State())) memT->Cancel();
  if (memT->FieldByName(QStringLiteral("IS_ID"))->AsInteger() != lineId &&
      !memT->Locate(QStringLiteral("IS_ID"), lineId))
    return;
  if (!stored) {
    memT->Delete();
    removeCalcLine(lineId);
    return;
  }
  // Loading keeps the post below from saving the line it has just read. BeforePost and AfterPost
  // both return at once, and the calculation mirror is brought up to date by RefreshLineUnitValues
  // instead.
  FlagScope loading(Loading);
  memT->Edit();
  copyRoomColumns(IBQ_Room, memT);
  copyStoredLine(IBQ_IU_Selection);
  RefreshLineUnitValues(1);
  memT->Post();
}

// ---- save batches ----

TSelectionSaveBatch::TSelectionSaveBatch(TDataModule_Selection* module) : m_module(module) {
  // The savepoint is taken before the depth is raised, so if it cannot be set the module is left
  // unchanged. The first line marks where this batch's entries begin in the shared list: if an
  // outer batch has saved 2 lines, this one owns the entries from position 2 on.
  m_savepoint = std::make_unique<TIBSavepointScope>(DataModule_Main->IBTransaction_User);
  ++m_module->SaveBatchDepth;
  m_firstLine = int(m_module->BatchSavedLines.size());
}

// Only the depth and the list are put right here. To have the memory lines show the stored values
// again as well, call Rollback.
TSelectionSaveBatch::~TSelectionSaveBatch() {
  // Left without Commit or Rollback: the savepoint scope undoes the database work.
  if (m_open) end();
}

// Removes just the entries this batch added and leaves those of an outer batch. Commit and
// Rollback therefore copy their entries out before calling it.
void TSelectionSaveBatch::end() {
  m_open = false;
  --m_module->SaveBatchDepth;
  while (m_module->BatchSavedLines.size() > m_firstLine) m_module->BatchSavedLines.removeLast();
}

// Keeps the batch's work. end has already lowered the depth when it is tested: an inner batch goes
// from 2 to 1 and hands its lines to the outer one, and the outer batch goes from 1 to 0 and
// commits. If the release throws, the batch still counts as open and its destructor closes it. A
// second call does nothing.
void TSelectionSaveBatch::Commit() {
  if (!m_open) return;
  m_savepoint->Release();
  const QList<QPair<int, int>> saved = m_module->BatchSavedLines.mid(m_firstLine);
  end();
  TIBTransaction* transaction = DataModule_Main->IBTransaction_User;
  if (m_module->SaveBatchDepth == 0) {
    if (transaction->InTransaction()) transaction->CommitRetaining();
  } else {
    m_module->BatchSavedLines.append(saved);  // the outer batch may still undo them
  }
}

// Undoes the batch in the database first and then in memory, since the rows are put back from what
// is stored. The groupings are reread with their position kept, as the batch may have changed
// them. A line saved twice is listed twice; the second pass sets the same values again, or finds
// the line gone and returns.
void TSelectionSaveBatch::Rollback() {
  if (!m_open) return;
  m_savepoint->Rollback();
  const QList<QPair<int, int>> saved = m_module->BatchSavedLines.mid(m_firstLine);
  end();
  TIBQuery* groups = m_module->IBQ_Groups;
  if (groups->Active()) {
    if (IsEditMode(groups->State())) groups->Cancel();
    const QVariant groupId = groups->IsEmpty() ? QVariant() : groups->FieldByName(QStringLiteral("GR_ID"))->Value();
    groups->Refresh();
    if (groupId.isValid()) groups->Locate(QStringLiteral("GR_ID"), groupId);
  }
  for (const auto& [roomId, lineId] : saved) m_module->showStoredLine(roomId, lineId);
}

// The filter is taken off because a row it hides would not be found and would go on counting in
// the totals. The keeper puts it back on return.
void TDataModule_Selection::removeCalcLine(int lineId) {
  TMemTable* calc = kbmMemTable_Calc_Selection;
  if (!calc->Active()) return;
  const TFilterKeeper keptFilter(calc);
  calc->SetFiltered(false);
  if (calc->Locate(QStringLiteral("IS_ID"), lineId)) calc->Delete();
}

// ---- operations of the rest of the engine ----

void TDataModule_Selection::ClearLookupFilters() {
  for (TIBQuery* q : LookupQueries()) {
    q->SetFiltered(false);
    q->SetFilter(QString());
  }
  kbmMemTable_IU_Reference->SetFiltered(false);
  kbmMemTable_IU_Reference->SetFilter(QString());
  // These values steer the filter handlers in code, apart from the filter texts, so they have to
  // be reset along with them or the next filter would start from the last line's criteria.
  ChBoxFilterCategory.clear();
  ChBoxFilterMinUnits = 0;
  ChBoxFilterMinCapacity = 0;
  FilterIUType.clear();
  FilterTechnology.clear();
}

// The open selection's rooms without lines go, with the rows of their load calculations,
// all together or not at all; other selections' rooms are not this module's business.
bool TDataModule_Selection::DeleteEmptyRooms() {
  if (!IBQ_Selection->Active()) IBQ_Selection->Open();
  if (IBQ_Selection->IsEmpty()) return false;
  const int selectionId = IBQ_Selection->FieldByName(QStringLiteral("SE_ID"))->AsInteger();
  // The same condition serves the search and every delete. It is evaluated anew each time, so a
  // room that gains a line is not touched.
  const QString emptyRooms = QStringLiteral(
      "SELECT R.RO_ID FROM ROOM R WHERE R.SE_ID = :SE_ID AND NOT EXISTS "
      "(SELECT 1 FROM INDOOR_UNIT_SELECTION I WHERE I.RO_ID = R.RO_ID)");
  QStringList statements;
  // The calculation rows go before the rooms. Once the rooms were deleted, the subquery would find
  // none of them and their calculation rows would be left behind.
  for (const char* table : {"LOAD_CALCULATION_3_ROOM", "LOAD_CALCULATION_2_ROOM", "LOAD_CALCULATION_1_ROOM"})
    statements << QStringLiteral("DELETE FROM %1 WHERE RO_ID IN (%2)").arg(QLatin1String(table), emptyRooms);
  statements << QStringLiteral("DELETE FROM ROOM WHERE RO_ID IN (%1)").arg(emptyRooms);

  // Most loads find no empty room: one search then spares the deletes and their savepoint.
  try {
    // Kept prepared from load to load, and made again only when the user database object is a
    // different one.
    if (!emptyRoomsProbe_ || emptyRoomsProbe_->Database() != DataModule_Main->IBDatabase_User) {
      emptyRoomsProbe_ = std::make_unique<TIBSQL>(DataModule_Main->IBDatabase_User);
      emptyRoomsProbe_->SetSQL(emptyRooms);
    }
    TIBSQL& probe = *emptyRoomsProbe_;
    if (probe.Transaction() != DataModule_Main->IBTransaction_User)
      probe.SetTransaction(DataModule_Main->IBTransaction_User);
    probe.ParamByName(QStringLiteral("SE_ID")).SetAsInteger(selectionId);
    probe.ExecQuery();
    const bool none = probe.Eof();
    probe.Close();
    if (none) return false;
  } catch (const std::exception&) {
    // the deletes below report what fails
  }

  TIBSavepointScope savepoint(DataModule_Main->IBTransaction_User);
  // Overwritten by each statement, so after the loop it holds the count of the last one, the
  // delete from ROOM. Calculation rows alone do not make the result true.
  int rows = -1;
  for (const QString& sql : statements) {
    TQ_User q;
    q.SetTransaction(DataModule_Main->IBTransaction_User);
    q.SQL().SetText(sql);
    q.ParamByName(QStringLiteral("SE_ID")).SetAsInteger(selectionId);
    if (!q.ExecInTransaction(rows)) {
      qWarning().noquote() << "The empty rooms of the selection could not be deleted:" << q.LastError;
      // Returning without Release lets the savepoint scope undo the deletes already made. The load
      // goes on with the empty rooms still there.
      return false;
    }
  }
  savepoint.Release();
  return rows > 0;
}

// Sets a room's stored unit count to the number of its lines. With 2 lines, a stored 3 or null
// becomes 2 and a stored 2 is left alone, IS DISTINCT FROM being the comparison that treats null
// as different. A room without lines is passed over whatever its count. The return value asks
// LoadSelection to commit.
bool TDataModule_Selection::RepairUnitCounts() {
  if (!IBQ_Selection->Active()) IBQ_Selection->Open();
  if (IBQ_Selection->IsEmpty()) return false;
  const int selectionId = IBQ_Selection->FieldByName(QStringLiteral("SE_ID"))->AsInteger();
  const QString lines = QStringLiteral("(SELECT COUNT(*) FROM INDOOR_UNIT_SELECTION I WHERE I.RO_ID = R.RO_ID)");
  const QString wrong = QStringLiteral("R.SE_ID = :SE_ID AND R.RO_NUMBER_OF_IU IS DISTINCT FROM %1 AND %1 > 0").arg(lines);
  // Most loads find every count right: one search spares the update.
  if (!SelectUserValue(TSqlStatement(QStringLiteral("SELECT FIRST 1 R.RO_ID FROM ROOM R WHERE ") + wrong)
                           .Bind(QStringLiteral("SE_ID"), selectionId))
           .isValid())
    return false;
  const int rooms = ExecUserStatement(
      TSqlStatement(QStringLiteral("UPDATE ROOM R SET RO_NUMBER_OF_IU = %1 WHERE ").arg(lines) + wrong)
          .Bind(QStringLiteral("SE_ID"), selectionId));
  qWarning().noquote() << "Unit counts repaired from their lines:" << rooms << "room(s)";
  return rooms > 0;
}

// Only a table that has a filter is touched, because resetting one makes the table go through its
// rows again.
void TDataModule_Selection::ClearSelectionFilters() {
  for (TDataSet* t : {static_cast<TDataSet*>(MemT_Selection), static_cast<TDataSet*>(kbmMemTable_Calc_Selection)}) {
    if (t->Filtered() || !t->Filter().isEmpty()) {
      t->SetFiltered(false);
      t->SetFilter(QString());
    }
  }
}

namespace {
// Changes only what differs, since each change makes the table filter its rows again. When
// switching on, the text goes in first; when switching off, the filter is disabled first, so the
// rows are never run through a text that is not wanted. A closed table has no rows or position and
// just takes the settings.
void applyFilter(TDataSet* t, const QString& filter, bool filtered, bool keepPosition) {
  if (!t->Active()) {
    t->SetFilter(filter);
    t->SetFiltered(filtered);
    return;
  }
  const TBookmark mark = !keepPosition || t->IsEmpty() ? TBookmark() : t->Bookmark();
  if (filtered) {
    if (t->Filter() != filter) t->SetFilter(filter);
    if (!t->Filtered()) t->SetFiltered(true);
  } else {
    if (t->Filtered()) t->SetFiltered(false);
    if (t->Filter() != filter) t->SetFilter(filter);
  }
  // The row may have been hidden by the new filter; the position is restored only if the bookmark
  // still leads to a row.
  if (keepPosition && !mark.isEmpty() && t->BookmarkValid(mark)) t->GotoBookmark(mark);
}
}  // namespace

// Both tables get the same text, so that totals from the calculation table cover the lines shown.
// The filter may therefore use only fields that exist in both, such as GR_ID or FI_TCS.
void TDataModule_Selection::SetSelectionFilter(const QString& filter, bool filtered, bool keepPosition) {
  applyFilter(MemT_Selection, filter, filtered, keepPosition);
  applyFilter(kbmMemTable_Calc_Selection, filter, filtered, keepPosition);
}

QString TDataModule_Selection::lineText(const char* field) const {
  return MemT_Selection->FieldByName(QString::fromLatin1(field))->AsString();
}

// Fills the current line's capacities and horse power from the unit catalogue and then mirrors the
// line. It puts the row into edit and leaves it there, so the caller has to post. A combination of
// 0 skips the rating by combination, which LoadSelection needs while a grouping is still
// incomplete.
void TDataModule_Selection::RefreshLineUnitValues(int combination) {
  TMemTable* memT = MemT_Selection;
  if (!memT->Active()) return;
  if (!IsEditMode(memT->State())) memT->Edit();
  const QString key = memT->FieldByName(QStringLiteral("IS_IU_POWER_MODE"))->AsString();
  const QString category = memT->FieldByName(QStringLiteral("IS_TECHNOLOGY_CATEGORY"))->AsString();
  TMemTable* ref = kbmMemTable_IU_Reference;
  // The first use of the unit copy loads it. The filter is lifted for the search, because the unit
  // of an existing line may be outside what is currently offered, and put back afterwards.
  if (ref->Active()) {
    const bool filtered = ref->Filtered();
    ref->SetFiltered(false);
    // One reference row per category and power mode: the line's category first.
    bool found = !key.isEmpty() && ref->Locate(QStringLiteral("IS_IU_POWER_MODE;TC_CODE"), QVariantList{key, category});
    // If the unit is not listed under the line's own category, a row of any category with the same
    // code and power mode is accepted.
    if (!found && !key.isEmpty()) found = ref->Locate(QStringLiteral("IS_IU_POWER_MODE"), key);
    if (!found) {
      // No unit, or one the reference does not know: nothing of it may count in the totals.
      for (const char* name : {"iu_nominal_cooling_capacity", "iu_nominal_heating_capacity", "iu_selected_horse_power"})
        memT->FieldByName(QString::fromLatin1(name))->Clear();
    } else {
      // The capacities of the row's power mode; one the catalogue leaves empty stays empty, not 0.
      for (auto [from, to] : {std::pair{"COOLING_CAPACITY", "iu_nominal_cooling_capacity"},
                              std::pair{"HEATING_CAPACITY", "iu_nominal_heating_capacity"}}) {
        const QString text = ref->FieldByName(QString::fromLatin1(from))->AsString();
        TField* capacity = memT->FieldByName(QString::fromLatin1(to));
        if (text.trimmed().isEmpty())
          capacity->Clear();
        else
          capacity->SetAsFloat(valueForTechnology(text, category));
      }
      // A horse power of 0 is stored as null, so the field shows empty; in the totals it adds 0
      // either way.
      const double horsePower = ref->FieldByName(QStringLiteral("iu_selected_horse_power"))->AsFloat();
      if (horsePower != 0)
        memT->FieldByName(QStringLiteral("iu_selected_horse_power"))->SetAsFloat(horsePower);
      else
        memT->FieldByName(QStringLiteral("iu_selected_horse_power"))->Clear();
      // Asked for, a packaged line is rated by its place in its grouping's combination, once there
      // is one.
      const int bit = DataModule_Reference ? DataModule_Reference->GetTechnologyBit(category) : 0;
      if (combination && IsPackagedBit(bit)) {
        double combinationCooling = 0, combinationHeating = 0;
        // Three outcomes: a rated combination replaces both capacities and keeps the horse power,
        // a line outside its grouping's combination has all three values cleared so that it adds
        // nothing, and in the two remaining cases the catalogue values set above stand.
        switch (combinationCapacities(bit, combinationCooling, combinationHeating)) {
          case TCombinationRating::Combination:
            memT->FieldByName(QStringLiteral("iu_nominal_cooling_capacity"))->SetAsFloat(combinationCooling);
            memT->FieldByName(QStringLiteral("iu_nominal_heating_capacity"))->SetAsFloat(combinationHeating);
            break;
          case TCombinationRating::NotInCombination:
            for (const char* name :
                 {"iu_nominal_cooling_capacity", "iu_nominal_heating_capacity", "iu_selected_horse_power"})
              memT->FieldByName(QString::fromLatin1(name))->Clear();
            break;
          case TCombinationRating::Reference:
          case TCombinationRating::NoMatch:
            break;
        }
      }
    }
    ref->SetFiltered(filtered);
  }
  MirrorCurrentLine();
}

// Once every line is in: packaged lines rated by their grouping's combination.
void TDataModule_Selection::refreshPackagedLines() {
  TMemTable* memT = MemT_Selection;
  // Lines of other technologies and lines without a grouping keep the values they were loaded
  // with. This runs while Loading, so the posts change only memory.
  for (memT->First(); !memT->Eof(); memT->Next()) {
    if (!IsPackagedBit(memT->FieldByName(QStringLiteral("FI_TCS"))->AsInteger()) ||
        memT->FieldByName(QStringLiteral("GR_ID"))->AsInteger() <= 0)
      continue;
    memT->Edit();
    RefreshLineUnitValues(1);
    memT->Post();
  }
}

// A starting point for updating a few columns: set the ones that changed and pass the rest on, and
// MirrorLineToCalc leaves those alone. The initialiser goes by position, so a member added to
// MirrorValues needs its own entry here, or it would be null and clear its column.
TDataModule_Selection::MirrorValues TDataModule_Selection::AllUnchanged() {
  const QVariant u = Unchanged();
  return {u, u, u, u, u, u, u, u, u, u, u, u, u, u};
}

void TDataModule_Selection::MirrorCurrentLine() {
  TMemTable* m = MemT_Selection;
  if (!m->Active()) return;
  // Literal names: the same text each time finds its field without a search.
  auto v = [m](const QString& name) { return m->FieldByName(name)->Value(); };
  // The values are matched to MirrorValues by position, so the order here must follow its
  // declaration. Swapping two would put data into the wrong column without any error.
  MirrorLineToCalc({v(QStringLiteral("IS_IU_TYPE")), v(QStringLiteral("IS_IU_CODE")), v(QStringLiteral("IS_HEAT_LOAD")),
                    v(QStringLiteral("IS_TI_CODE")), v(QStringLiteral("IS_SS_CODE")), v(QStringLiteral("IS_IR_CODE")),
                    v(QStringLiteral("IS_IR_CODE_PANEL")), v(QStringLiteral("IS_RC_CODE")),
                    v(QStringLiteral("IS_RCS_GROUP")), v(QStringLiteral("IS_CH_CODE")),
                    v(QStringLiteral("IS_CHBOX_GROUP")), v(QStringLiteral("iu_selected_horse_power")),
                    v(QStringLiteral("FI_TCS")), v(QStringLiteral("IS_TECHNOLOGY_CATEGORY"))});
}

// Writes the given values to the calculation row with the current line's IS_ID, adding the row if
// there is none. A line without an IS_ID is ignored, as nothing could identify its row.
void TDataModule_Selection::MirrorLineToCalc(const MirrorValues& values) {
  TMemTable* calc = kbmMemTable_Calc_Selection;
  TMemTable* memT = MemT_Selection;
  if (!calc->Active() || !memT->Active()) return;
  const QVariant lineId = memT->FieldByName(QStringLiteral("IS_ID"))->Value();
  if (!lineId.isValid()) return;
  const QString keptFilter = calc->Filter();
  const bool keptFiltered = calc->Filtered();
  // Only a whole number -1 means leave alone. A null variant is a real value and clears the
  // column, and a heat load of -1.0 would be written because it is a floating-point number. The
  // integer -1 is thus reserved and cannot be mirrored as data.
  const auto isUnchanged = [](const QVariant& v) {
    return v.isValid() && (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) && v.toLongLong() == -1;
  };
  const auto put = [&](const QString& name, const QVariant& v) {
    if (!isUnchanged(v)) calc->FieldByName(name)->SetValue(v);
  };
  // Gives the table its filter back and returns to the mirrored line. When the filter hides that
  // line the search finds nothing, which is harmless, as the row has already been posted.
  const auto restore = [&] {
    if (IsEditMode(calc->State())) calc->Cancel();
    applyFilter(calc, keptFilter, keptFiltered, false);
    // A posted line stays current: searching again for it is needed only when the filter moved.
    if (calc->IsEmpty() || calc->FieldByName(QStringLiteral("IS_ID"))->Value() != lineId)
      calc->Locate(QStringLiteral("IS_ID"), lineId);
  };
  try {
    // Without this, a row hidden by the filter would not be found, and the line would be appended
    // a second time and counted twice.
    calc->SetFiltered(false);
    if (calc->Locate(QStringLiteral("IS_ID"), lineId)) {
      calc->Edit();
    } else {
      // Grouping and combination group are taken over only when the row is created. For a row that
      // already exists, whoever changes them on the line has to update them here separately.
      calc->Append();
      calc->FieldByName(QStringLiteral("IS_ID"))->SetValue(lineId);
      calc->FieldByName(QStringLiteral("GR_ID"))->SetValue(memT->FieldByName(QStringLiteral("GR_ID"))->Value());
      calc->FieldByName(QStringLiteral("IS_COMBINATION_GROUP"))
          ->SetValue(memT->FieldByName(QStringLiteral("IS_COMBINATION_GROUP"))->Value());
    }
    put(QStringLiteral("IS_IU_TYPE"), values.IS_IU_TYPE);
    if (!isUnchanged(values.IS_IU_CODE)) {
      const QString code = values.IS_IU_CODE.toString();
      calc->FieldByName(QStringLiteral("IS_IU_CODE"))->SetValue(values.IS_IU_CODE);
      // Sorts units by their code: KNS-KVL10 gives 2, KNS10 gives 1, and a code that starts
      // otherwise, or none at all, gives 0. It is worked out only when the code is written, so the
      // two always agree.
      int kns = 0;
      if (values.IS_IU_CODE.isValid() && code.startsWith(QLatin1String("KNS")))
        kns = code.contains(QLatin1String("KVL")) ? 2 : 1;
      calc->FieldByName(QStringLiteral("FI_KNS_TYPE"))->SetAsInteger(kns);
    }
    put(QStringLiteral("IS_HEAT_LOAD"), values.IS_HEAT_LOAD);
    put(QStringLiteral("IS_TI_CODE"), values.IS_TI_CODE);
    put(QStringLiteral("IS_SS_CODE"), values.IS_SS_CODE);
    put(QStringLiteral("IS_IR_CODE"), values.IS_IR_CODE);
    put(QStringLiteral("IS_IR_CODE_PANEL"), values.IS_IR_CODE_PANEL);
    put(QStringLiteral("IS_RC_CODE"), values.IS_RC_CODE);
    put(QStringLiteral("IS_RCS_GROUP"), values.IS_RCS_GROUP);
    put(QStringLiteral("IS_CH_CODE"), values.IS_CH_CODE);
    put(QStringLiteral("IS_CHBOX_GROUP"), values.IS_CHBOX_GROUP);
    put(QStringLiteral("iu_selected_horse_power"), values.iu_selected_horse_power);
    put(QStringLiteral("FI_TCS"), values.FI_TCS);
    put(QStringLiteral("IS_TECHNOLOGY_CATEGORY"), values.IS_TECHNOLOGY_CATEGORY);
    calc->Post();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// Counts the rows the table shows, so a filter on it limits the result, and the caller's position
// is kept. Without a table the calculation table is used, and a closed table gives 0 and 0. Heat
// exchanger units are left out of the count but not of the power: powers of 2, 3 and 1, the last a
// heat exchanger, give a count of 2 and a power of 6, or a count of 3 with allLines.
void TDataModule_Selection::CountUnitsAndPower(int& count, double& horsePower, TDataSet* table, bool allLines) {
  count = 0;
  horsePower = 0;
  TDataSet* t = table ? table : kbmMemTable_Calc_Selection;
  if (!t->Active()) return;
  const TControlsDisabler controlsOff(t);
  const TBookmarkKeeper position(t);
  for (t->First(); !t->Eof(); t->Next()) {
    const QString code = t->FieldByName(QStringLiteral("IS_IU_CODE"))->AsString();
    if (allLines || !(DataModule_Reference && DataModule_Reference->IsHeatExchangerUnit(code))) ++count;
    horsePower += t->FieldByName(QStringLiteral("iu_selected_horse_power"))->AsFloat();
  }
}

// Here a failure is logged and returned as false, so the caller can go on. saveLine calls the
// service directly instead, inside its savepoint, so there the same failure undoes the save.
bool TDataModule_Selection::UpdateDrawingItemsOfLine(int kind, int lineId) {
  try {
    SelectionServices().UpdateDrawingItemsOfLine(kind, lineId, MemT_Selection);
    return true;
  } catch (const std::exception& e) {
    qWarning().noquote() << "The drawing items of the line could not be updated:" << e.what();
    return false;
  }
}
