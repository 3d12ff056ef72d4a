/*
 * Keeps the reference database's tables in memory and answers the questions other code asks of
 * them: technology bits, pipe sizes, correction factors, unit types. The constructor only records
 * a statement and its indexes for each table; LoadDataWhenUsed then hooks loadTable to the table's
 * first use, while LoadData fills them all at once. The tables are shared, so a method that walks
 * one moves its cursor. Two results derived from them, the factor rows per outdoor unit and the
 * SQL conditions per technology bit, are built on first demand and dropped by the next
 * LoadDataWhenUsed. The indoor unit selection and the combinations are database queries instead,
 * and the labels of the former are calculated row by row.
 */
#include "app/uDataModule_Reference.h"

#include <cmath>

#include "Comp/AA_Fonctions.h"
#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Main.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "app/uStartupRegistry.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/NumberText.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

// The destructor sets this back to null, but only when it points to the module being destroyed, so
// a second instance can come and go without disturbing the global one.
TDataModule_Reference* DataModule_Reference = nullptr;

void TDataModule_Reference::Register() { RegisterDataModule(DataModule_Reference, "TDataModule_Reference", TStartupStage::ReferenceData, 10); }

namespace {

// The column by which a selection row names its technology. rowCategory reads it, and the row
// tests (RowBit, IsTrellisRow) rest on that.
const QString kCategory = QStringLiteral("IS_TECHNOLOGY_CATEGORY");

// INFRARED_RECEIVER_TYPE holds several sorts of accessory told apart by IR_TYPE. Each sort gets
// its own memory table through this statement, except types 1 and 3, which share kbmMemTable_Panel
// and have a statement of their own.
QString irType(int type) {
  return QStringLiteral("SELECT * FROM INFRARED_RECEIVER_TYPE WHERE IR_TYPE=%1 ORDER BY IR_CODE").arg(type);
}

// The selections of IBQ_IU_Reference: one row per unit of a technology and per power mode
// in which it can be chosen.
// The minimum mode walks the units and finds their lines through IX_IU_TC_IU (without it, all
// of IU_TC was scanned for each unit). The other modes keep the plan they had before that index
// by a PLAN clause: the rows' order (IU_TC's stored order) decides ties in the selection's indexes.
QString iuReferenceSql() {
  // Builds one SELECT of the union. The first arg call puts the mode number in both places of %1;
  // the second fills %2 (the capacity column), %3 (the condition) and %4 (the plan) together. A
  // unit with code X in mode 2 gets the key 'X~2' in IS_IU_POWER_MODE, which keeps its rows for
  // different modes apart. The parts must keep the same columns in the same order for UNION ALL.
  auto part = [](int mode, const char* capacity, const char* where) {
    return QStringLiteral(
               "SELECT IU_TC.TC_CODE, IU.IU_CODE, IU.IU_REF_STATE, IU.IU_CODE_ULDO, "
               "CAST(IU.IU_CODE || '~%1' AS VARCHAR(22)) IS_IU_POWER_MODE, IU.IT_CODE, IU.IU_REFERENCE, "
               "IU.IU_MINIMUM_HORSE_POWER, IU.IU_NOMINAL_HORSE_POWER, IU.IU_MAXIMUM_HORSE_POWER, "
               "IU.IU_MINIMUM_COOLING_CAPACITY, IU.IU_NOMINAL_COOLING_CAPACITY, IU.IU_MAXIMUM_COOLING_CAPACITY, "
               "IU.IU_MINIMUM_HEATING_CAPACITY, IU.IU_NOMINAL_HEATING_CAPACITY, IU.IU_MAXIMUM_HEATING_CAPACITY, "
               "CAST(IU.IU_%2_COOLING_CAPACITY AS VARCHAR(50)) COOLING_CAPACITY, "
               "CAST(IU.IU_%2_HEATING_CAPACITY AS VARCHAR(50)) HEATING_CAPACITY, "
               "CAST(%1 AS INTEGER) IU_POWER_MODE, IT.IT_SORT_ORDER, IT.IT_HEAT_EXCHANGER, IT.IT_DX_INTERFACE "
               "FROM IU_TC "
               "INNER JOIN INDOOR_UNIT IU ON IU.IU_CODE = IU_TC.IU_CODE "
               "INNER JOIN INDOOR_UNIT_TYPE IT ON IT.IT_CODE = IU.IT_CODE "
               "WHERE %3%4")
        .arg(mode)
        .arg(QLatin1String(capacity), QLatin1String(where),
             mode == 1 ? QString()
                       : QStringLiteral(" PLAN JOIN (IU_TC NATURAL, IU INDEX (PK_INDOOR_UNIT), IT INDEX (PK_INDOOR_UNIT_TYPE))"));
  };
  // Mode 0 takes the units without any horse power; modes 1 to 3 take those whose minimum, nominal
  // or maximum is set, since a null never passes <> 0. A unit with all three can thus give three
  // rows per technology. A minimum of 0.6 or less counts only for the three listed technologies:
  // 0.5 gives a mode 1 row there and none elsewhere, 0.8 gives one everywhere.
  return part(0, "NOMINAL",
              "IU.IU_MINIMUM_HORSE_POWER IS NULL AND IU.IU_NOMINAL_HORSE_POWER IS NULL AND "
              "IU.IU_MAXIMUM_HORSE_POWER IS NULL") +
         QStringLiteral(" UNION ALL ") +
         part(1, "MINIMUM",
              "IU.IU_MINIMUM_HORSE_POWER <> 0 AND (IU.IU_MINIMUM_HORSE_POWER > 0.6 OR "
              "IU_TC.TC_CODE IN ('VRF2PKVL', 'VRF2PKVRT', 'VRF3PKVRT'))") +
         QStringLiteral(" UNION ALL ") + part(2, "NOMINAL", "IU.IU_NOMINAL_HORSE_POWER <> 0") +
         QStringLiteral(" UNION ALL ") + part(3, "MAXIMUM", "IU.IU_MAXIMUM_HORSE_POWER <> 0");
}

// The COMBINATION rows of a packaged line.
QString combinationSql(TTechnology technology) {
  // The filter is a bare SQL condition from the technology's own description, set after WHERE as
  // it stands, so it may name only columns of COMBINATION.
  const char* condition = InfoOf(technology).CombinationFilter;
  return QStringLiteral(
             "SELECT OU_CODE, TC_CODE, CB_SORT_ORDER, IU_CODE, CB_COMB, CB_COMB_SUB, CB_NB_IU, CB_IU_POWER_MODE, "
             "CB_IU_COOL_CAP, CB_IU_HEAT_CAP, CB_OU_HORSE_POWER, CB_OU_COOL_CAP, CB_OU_HEAT_CAP, CB_COMB_GROUP "
             "FROM COMBINATION WHERE ") +
         QLatin1String(condition);
}

// Without a manager the language is empty and equals no code, so callers fall to their general
// case.
QString language() { return Manager ? Manager->LanguageCode : QString(); }

// The field type that holds a fetched value.
TFieldType typeOfValue(const QVariant& v) {
  // Types not listed, texts among them, become ftString. LoadRows calls this for non-null values
  // only, because a null value tells nothing about its column.
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
      return ftInteger;
    case QMetaType::LongLong:
      return ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
      return ftFloat;
    case QMetaType::Bool:
      return ftBoolean;
    case QMetaType::QDate:
      return ftDate;
    case QMetaType::QTime:
      return ftTime;
    case QMetaType::QDateTime:
      return ftDateTime;
    case QMetaType::QByteArray:
      return ftBlob;
    default:
      return ftString;
  }
}

}  // namespace

// A reference table filled straight from a statement's rows: one copy of the values
// instead of a dataset's fetch followed by a copy, which keeps start-up short.
class TReferenceMemTable : public TMemTable {
 public:
  using TMemTable::TMemTable;

  // Reads every row before defining a field, because the column types and text sizes are taken
  // from the values themselves. The column order of the statement is kept throughout: names, row
  // values and field definitions match by position.
  void LoadRows(TIBSQL& query) {
    QStringList names;
    std::vector<QVariantList> rows;
    query.ExecQuery();
    for (int i = 0; i < query.FieldCount(); ++i) {
      QString name = query.Fields(i).Name();
      // Two columns of the same name, in upper or lower case, would clash as fields. The second
      // CODE becomes CODE_1, a third CODE_2; the number rises until the name is free.
      for (int n = 1; names.contains(name, Qt::CaseInsensitive); ++n) name = query.Fields(i).Name() + u'_' + QString::number(n);
      names << name;
    }
    for (; !query.Eof(); query.Next()) {
      QVariantList row;
      row.reserve(names.size());
      for (int i = 0; i < names.size(); ++i) row << query.Fields(i).Value();
      rows.push_back(std::move(row));
    }
    query.Close();
    // Each column takes the type of its first value; a column without values is text.
    Close();
    FieldDefs().Clear();
    for (int i = 0; i < names.size(); ++i) {
      // Text with size 0 means that no value has decided yet. The first non-null value sets the
      // type; any type but text ends the search at once, while a text column is read to its last
      // row to find the longest value. Lengths 3, 7 and null give a size of 7.
      TFieldType type = ftString;
      int size = 0;
      for (const QVariantList& row : rows) {
        if (row[i].isNull()) continue;
        if (type == ftString && size == 0) type = typeOfValue(row[i]);
        if (type != ftString) break;
        size = std::max(size, int(row[i].toString().size()));
      }
      // A text field gets a size of at least 1, which covers columns holding only nulls or empty
      // texts. Other types carry no size.
      FieldDefs().Add(names[i], type, type == ftString ? std::max(size, 1) : 0);
    }
    Open();
    for (const QVariantList& row : rows) AddRecord(row);
    RecordsChanged();
  }
};

// Declares the tables and queries. With load false no fill is arranged for the tables and no
// language is applied; that is left to a later LoadData or LoadDataWhenUsed.
TDataModule_Reference::TDataModule_Reference(QObject* owner, bool load) : TDataModule_Ancestor(owner) {
  // This table has no statement and is not in tables_: fillOrientation writes its rows, with
  // labels in the language of that moment.
  kbmMemTable_Orientation = makeTable("kbmMemTable_Orientation");
  kbmMemTable_Orientation->FieldDefs().Add(QStringLiteral("Orientation_ID"), ftInteger);
  kbmMemTable_Orientation->FieldDefs().Add(QStringLiteral("Orientation_lib"), ftString, 50);

  // Makes the table, stores it in the member and records how to fill it. The order of the calls is
  // the order in which LoadData fills the tables, and the place of a field list in indexes gives
  // the index its number, so reordering a list renames its indexes.
  auto add = [this](TMemTable*& member, const char* name, const QString& sql, const QStringList& indexes) {
    member = makeTable(name);
    tables_.push_back({member, sql, indexes});
  };
  const auto s = [](const char* text) { return QString::fromLatin1(text); };
  // The constant 0.0000 only makes room for MM_FLOAT; loadTable writes the real numbers after the
  // fill. The single index on that column must stay first, because loadTable selects it by its
  // name ending in _Index_1.
  add(kbmMemTable_MM_INCH, "kbmMemTable_MM_INCH", s("SELECT MM,INCH,0.0000 MM_FLOAT,MM_DE,LOKPREP_ML FROM MM_INCH ORDER BY MM"),
      {s("MM_FLOAT")});
  add(kbmMemTable_Disconnect, "kbmMemTable_Disconnect", s("SELECT * FROM DISCONNECT_BREAKER ORDER BY DC_NB_PHASE,DC_VALUE"),
      {s("DC_NB_PHASE")});
  add(kbmMemTable_Units, "kbmMemTable_Units", s("SELECT * FROM UNITS ORDER BY UN_SORT_ORDER"), {s("UN_CODE")});
  add(kbmMemTable_TypeOfUser, "kbmMemTable_TypeOfUser", s("SELECT * FROM TYPE_OF_USER ORDER BY TU_CODE"), {s("TU_CODE")});
  add(kbmMemTable_Distributor, "kbmMemTable_Distributor",
      s("SELECT * FROM DISTRIBUTOR WHERE DI_REF_STATE=0 ORDER BY DI_CODE"), {s("DI_CODE")});
  add(kbmMemTable_Country, "kbmMemTable_Country", s("SELECT * FROM COUNTRY WHERE CU_REF_STATE=0 ORDER BY CU_COUNTRY"),
      {s("CU_CODE")});
  add(kbmMemTable_Technology_Category, "kbmMemTable_Technology_Category",
      s("SELECT * FROM TECHNOLOGY_CATEGORY ORDER BY TC_SORT_ORDER"), {s("TC_CODE")});
  // The join serves the sort by type and drops a unit whose type does not exist. The three indexes
  // match lookups by unit alone and by unit with a DK_CODE or an RS_CODE.
  add(kbmMemTable_Indoor_Unit, "kbmMemTable_Indoor_Unit",
      s("SELECT IU.* FROM INDOOR_UNIT IU, INDOOR_UNIT_TYPE IT WHERE IU.IT_CODE = IT.IT_CODE ORDER BY IT.IT_SORT_ORDER, "
        "IU.IU_NOMINAL_HORSE_POWER, IU.IU_CODE"),
      {s("IU_CODE"), s("IU_CODE;DK_CODE"), s("IU_CODE;RS_CODE")});
  // Only rows whose OU_MODULE is null are loaded, so a lookup here does not find an outdoor unit
  // that has one.
  add(kbmMemTable_Outdoor_Unit, "kbmMemTable_Outdoor_Unit",
      s("SELECT OU.* FROM OUTDOOR_UNIT OU, TECHNOLOGY_CATEGORY TC WHERE OU.TC_CODE=TC.TC_CODE AND OU.OU_MODULE IS NULL "
        "ORDER BY TC.TC_SORT_ORDER,OU.OU_NOMINAL_HORSE_POWER, OU.OU_DEPTH,OU.OU_CODE"),
      {s("OU_CODE")});
  add(kbmMemTable_IU_Type, "kbmMemTable_IU_Type", s("SELECT * FROM INDOOR_UNIT_TYPE ORDER BY IT_SORT_ORDER"),
      {s("IT_CODE")});
  add(kbmMemTable_CF_Power, "kbmMemTable_CF_Power", s("SELECT * FROM CF_POWER ORDER BY OU_CODE"),
      {s("OU_CODE;CP_CH_MODE")});
  add(kbmMemTable_CF_Sensible, "kbmMemTable_CF_Sensible", s("SELECT * FROM CF_SENSIBLE ORDER BY IU_CODE"),
      {s("IU_CODE;CS_FAN_SPEED")});
  // The factor tables are read by unit through FactorRowsOf, which indexes them itself.
  add(kbmMemTable_CF_Temperature, "kbmMemTable_CF_Temperature",
      s("SELECT * FROM CF_TEMPERATURE ORDER BY OU_CODE, CT_CH_MODE, CT_INDOOR_TEMPERATURE, CT_OUTDOOR_TEMPERATURE"), {});
  add(kbmMemTable_CF_Defrosting, "kbmMemTable_CF_Defrosting",
      s("SELECT * FROM CF_DEFROSTING ORDER BY OU_CODE, CD_OUTDOOR_TEMPERATURE"), {});
  add(kbmMemTable_CF_Length_And_Height, "kbmMemTable_CF_Length_And_Height",
      s("SELECT * FROM CF_LENGTH_AND_HEIGHT ORDER BY OU_CODE"), {});
  add(kbmMemTable_IT_DK, "kbmMemTable_IT_DK", s("SELECT * FROM IT_DK ORDER BY IT_CODE"), {s("IT_CODE;DK_CODE")});
  add(kbmMemTable_RCS, "kbmMemTable_RCS", s("SELECT * FROM REMOTE_CONTROL_SWITCH ORDER BY RC_CODE"), {s("RC_CODE")});
  add(kbmMemTable_CH_TC, "kbmMemTable_CH_TC",
      s("SELECT T1.*,T2.CH_REF_STATE FROM CH_TC T1,CHBOX T2 WHERE T2.CH_CODE = T1.CH_CODE ORDER BY TC_CODE"),
      {s("TC_CODE;CH_CODE")});
  add(kbmMemTable_Parameters, "kbmMemTable_Parameters", s("SELECT * FROM PARAMETERS ORDER BY PA_CODE"), {s("PA_CODE")});
  add(kbmMemTable_Central_Station_System, "kbmMemTable_Central_Station_System",
      s("SELECT * FROM CENTRAL_STATION_SYSTEM ORDER BY SS_CODE"), {s("SS_CODE")});
  add(kbmMemTable_GASS_SS, "kbmMemTable_GASS_SS",
      s("SELECT DISTINCT GASS_SS.SS_CODE,GASS_SS.GA_SS_CODE,GASS_SS.GS_MANDATORY FROM GASS_SS ORDER BY "
        "GASS_SS.SS_CODE,GASS_SS.GA_SS_CODE"),
      {s("SS_CODE;GA_SS_CODE")});
  add(kbmMemTable_Timer, "kbmMemTable_Timer", s("SELECT * FROM TIMER ORDER BY TI_CODE"), {s("TI_CODE")});
  add(kbmMemTable_Screen, "kbmMemTable_Screen", s("SELECT * FROM SCREEN ORDER BY SC_CODE"), {s("SC_CODE")});
  add(kbmMemTable_CF_Refrigerant_Diameter, "kbmMemTable_CF_Refrigerant_Diameter",
      s("SELECT * FROM CF_REFRIGERANT_DIAMETER ORDER BY RE_CODE, OU_CODE"), {s("RE_CODE;OU_CODE")});
  add(kbmMemTable_Refrigerant, "kbmMemTable_Refrigerant", s("SELECT * FROM REFRIGERANT ORDER BY RE_CODE"),
      {s("RE_CODE")});
  add(kbmMemTable_ChBox, "kbmMemTable_ChBox", s("SELECT * FROM CHBOX ORDER BY CH_CODE"), {s("CH_CODE")});
  // MULTIKIT is split by MK_COLLECTOR into this table (0) and kbmMemTable_Header (1); a code has
  // to be sought in the one that fits.
  add(kbmMemTable_MK, "kbmMemTable_MK", s("SELECT * FROM MULTIKIT WHERE MK_COLLECTOR = 0 ORDER BY MK_CODE"),
      {s("MK_CODE")});
  add(kbmMemTable_Header, "kbmMemTable_Header", s("SELECT * FROM MULTIKIT WHERE MK_COLLECTOR = 1 ORDER BY MK_CODE"),
      {s("MK_CODE")});
  add(kbmMemTable_Dravolenti_Kit, "kbmMemTable_Dravolenti_Kit", s("SELECT * FROM DRAVOLENTI_KIT ORDER BY DK_CODE"),
      {s("DK_CODE")});
  add(kbmMemTable_Remote_Sensor, "kbmMemTable_Remote_Sensor", s("SELECT * FROM REMOTE_SENSOR ORDER BY RS_CODE"),
      {s("RS_CODE")});
  add(kbmMemTable_Infrared_Receiver, "kbmMemTable_Infrared_Receiver", irType(2), {s("IR_CODE")});
  add(kbmMemTable_Panel, "kbmMemTable_Panel",
      s("SELECT * FROM INFRARED_RECEIVER_TYPE WHERE IR_TYPE=1 OR IR_TYPE=3 ORDER BY IR_CODE"), {s("IR_CODE")});
  add(kbmMemTable_IU_Gateway, "kbmMemTable_IU_Gateway", irType(4), {s("IR_CODE")});
  add(kbmMemTable_VOR_Attenuator, "kbmMemTable_VOR_Attenuator", irType(5), {s("IR_CODE")});
  add(kbmMemTable_VOR_Exchanger, "kbmMemTable_VOR_Exchanger", irType(6), {s("IR_CODE")});
  add(kbmMemTable_QTB4R, "kbmMemTable_QTB4R", irType(7), {s("IR_CODE")});
  add(kbmMemTable_EEV, "kbmMemTable_EEV", irType(8), {s("IR_CODE")});
  add(kbmMemTable_Dry_Contact, "kbmMemTable_Dry_Contact", irType(9), {s("IR_CODE")});
  add(kbmMemTable_Motion_Sensor, "kbmMemTable_Motion_Sensor", irType(10), {s("IR_CODE")});
  // IR_TYPE is joined in so that a unit's accessories can be found by their code or by their type,
  // one index for each way.
  add(kbmMemTable_IU_IR, "kbmMemTable_IU_IR",
      s("SELECT DISTINCT IU_IR.IU_CODE,IU_IR.IR_CODE,INFRARED_RECEIVER_TYPE.IR_TYPE FROM IU_IR INNER JOIN "
        "INFRARED_RECEIVER_TYPE ON IU_IR.IR_CODE=INFRARED_RECEIVER_TYPE.IR_CODE ORDER BY IU_IR.IU_CODE,IU_IR.IR_CODE"),
      {s("IU_CODE;IR_CODE"), s("IU_CODE;IR_TYPE")});
  add(kbmMemTable_Connexion, "kbmMemTable_Connexion", s("SELECT * FROM CONNEXION ORDER BY CO_CODE"), {s("CO_CODE")});
  // A diameter row is found either by outdoor unit or by CH_CODE, always together with MD_HEADER
  // and MK_CODE; hence the two indexes.
  add(MemT_Section_And_Multikit_Diameter, "MemT_Section_And_Multikit_Diameter",
      s("SELECT * FROM SECTION_AND_MULTIKIT_DIAMETER ORDER BY OU_CODE,CH_CODE,MD_HEADER,MD_IU_HORSE_POWER_BREAK"),
      {s("MD_HEADER;OU_CODE;MK_CODE"), s("MD_HEADER;CH_CODE;MK_CODE")});
  add(kbmMemTable_RC_IR, "kbmMemTable_RC_IR", s("SELECT * FROM RC_IR ORDER BY RC_CODE,IR_CODE"), {s("RC_CODE;IR_CODE")});
  add(kbmMemTable_RC_IT, "kbmMemTable_RC_IT", s("SELECT * FROM RC_IT ORDER BY RC_CODE,IT_CODE"), {s("RC_CODE;IT_CODE")});
  // UNION without ALL removes repeats: a horse power that is the nominal of one unit and the
  // minimum of another appears once. ORDER BY 1 sorts the merged list, from the smallest up.
  add(kbmMemTable_IU_Available_HP, "kbmMemTable_IU_Available_HP",
      s("SELECT IU_NOMINAL_HORSE_POWER HP FROM INDOOR_UNIT WHERE IU_REF_STATE=0 AND IU_NOMINAL_HORSE_POWER>0 "
        "UNION SELECT IU_MINIMUM_HORSE_POWER HP FROM INDOOR_UNIT WHERE IU_REF_STATE=0 AND IU_MINIMUM_HORSE_POWER>0 "
        "UNION SELECT IU_MAXIMUM_HORSE_POWER HP FROM INDOOR_UNIT WHERE IU_REF_STATE=0 AND IU_MAXIMUM_HORSE_POWER>0 "
        "ORDER BY 1"),
      {s("HP")});
  add(kbmMemTable_Refrigerant_Quantity, "kbmMemTable_Refrigerant_Quantity",
      s("SELECT * FROM REFRIGERANT_QUANTITY ORDER BY RE_CODE,OU_CODE,RQ_COMBINATION,RQ_PIPING_LENGTH"),
      {s("RE_CODE;OU_CODE;RQ_COMBINATION")});
  add(kbmMemTable_Loktube, "kbmMemTable_Loktube", s("SELECT * FROM LOKTUBE ORDER BY LT_CODE"), {s("LT_CODE")});
  add(kbmMemTable_Lokring_Connector, "kbmMemTable_Lokring_Connector",
      s("SELECT * FROM LOKRING_CONNECTOR ORDER BY LC_CODE"), {s("LC_CODE")});
  add(kbmMemTable_Lokring_Insert, "kbmMemTable_Lokring_Insert", s("SELECT * FROM LOKRING_INSERT ORDER BY LI_CODE"),
      {s("LI_CODE")});
  add(kbmMemTable_Lokprep, "kbmMemTable_Lokprep", s("SELECT * FROM LOKPREP ORDER BY LP_CODE"), {s("LP_CODE")});

  IBQ_IU_Reference = makeReferenceQuery("IBQ_IU_Reference", iuReferenceSql());
  // Both fields exist only in the program, not in the statement. iuReferenceCalcFields gives them
  // their values for each row, so the handler below must stay attached for the labels to appear.
  iuResultField_ = new TField(IBQ_IU_Reference, QStringLiteral("lkup_Result_IU_Reference"), ftString, 50, fkCalculated);
  iuSelectedHpField_ = new TField(IBQ_IU_Reference, QStringLiteral("iu_selected_horse_power"), ftFloat, 0, fkCalculated);
  IBQ_IU_Reference->OnCalcFields = [this](TDataSet* ds) { iuReferenceCalcFields(ds); };
  IBQ_Combination_KELDA = makeReferenceQuery("IBQ_Combination_KELDA", combinationSql(TTechnology::Kelda));
  IBQ_Combination_MULTI = makeReferenceQuery("IBQ_Combination_MULTI", combinationSql(TTechnology::Multi));
  IBQ_Combination_QJ = makeReferenceQuery("IBQ_Combination_QJ", combinationSql(TTechnology::Qj));
  IBQ_Combination_DAVREL = makeReferenceQuery("IBQ_Combination_DAVREL", combinationSql(TTechnology::Davrel));
  IBQ_Combination_BRAVENTOL = makeReferenceQuery("IBQ_Combination_BRAVENTOL", combinationSql(TTechnology::Braventol));
  // The Solvane query takes the filter of TTechnology::Wmb; the two names stand for the same
  // combinations here.
  IBQ_Combination_Solvane = makeReferenceQuery("IBQ_Combination_Solvane", combinationSql(TTechnology::Wmb));
  IBQ_Combination_KORVALENTIS = makeReferenceQuery("IBQ_Combination_KORVALENTIS", combinationSql(TTechnology::Korvalentis));
  IBQ_Combination_BRAVENTOLS = makeReferenceQuery("IBQ_Combination_BRAVENTOLS", combinationSql(TTechnology::Braventols));

  // Packaged outdoor units of the catalogue that the drawing code treats apart.
  OutdoorUnitList1Fragments = {QStringLiteral("VUQ3"), QStringLiteral("VUQ4"), QStringLiteral("VUQ6")};
  OutdoorUnitList1Codes = {QStringLiteral("RVO-25VUNZB1"), QStringLiteral("RVO-35VUNZB1")};
  OutdoorUnitList2Codes = {QStringLiteral("RVO-40VUQ2"), QStringLiteral("RVO-50VUNZC7")};

  // The main module reaches these two tables through callbacks. They capture this module, so the
  // destructor must clear them, and they are set only if the main module already exists at this
  // point.
  if (DataModule_Main) {
    DataModule_Main->ReferenceOutdoorUnits = [this] { return static_cast<TDataSet*>(kbmMemTable_Outdoor_Unit); };
    DataModule_Main->ReferenceDistributors = [this] { return static_cast<TDataSet*>(kbmMemTable_Distributor); };
  }

  // No statement of a reference table runs here: the tables are only prepared and each is read
  // when first used, which keeps the construction short.
  if (load) {
    LoadDataWhenUsed();
    EnsureManager()->ApplyLanguage();
  }
}

TDataModule_Reference::~TDataModule_Reference() {
  // Clears the callbacks set in the constructor, which would otherwise point to a destroyed
  // module. The main module may already be gone, hence the test.
  if (DataModule_Main) {
    DataModule_Main->ReferenceOutdoorUnits = nullptr;
    DataModule_Main->ReferenceDistributors = nullptr;
  }
  if (DataModule_Reference == this) DataModule_Reference = nullptr;
}

// The table is made as TReferenceMemTable, which LoadMemTable recognises to take its direct path.
// The object name is needed as well: the index names are built from it.
TMemTable* TDataModule_Reference::makeTable(const char* name) {
  auto* table = new TReferenceMemTable(this);
  table->setObjectName(QString::fromLatin1(name));
  return table;
}

TIBQuery* TDataModule_Reference::makeReferenceQuery(const char* name, const QString& sql) {
  return NewBoundQuery(this, name, TDatabaseKind::Reference, sql, false);
}

// Refills a table and rebuilds its indexes. The old indexes go first, as the new rows may come
// with other columns. A table made by makeTable is filled straight from the statement; any other
// memory table goes through a query and LoadFromDataSet. Afterwards no index is selected, so the
// rows stand in the statement's order.
void TDataModule_Reference::LoadMemTable(TMemTable* table, const QString& sql, const QStringList& indexLists) {
  table->IndexDefs().Clear();
  table->SetIndexName(QString());
  if (auto* own = dynamic_cast<TReferenceMemTable*>(table)) {
    if (!DataModule_Main) throw EIBClientError(QStringLiteral("The reference database is not connected"));
    TIBSQL query(DataModule_Main->IBDatabase_Reference);
    // Switched off before the text is set, so that a colon inside the statement is not taken for a
    // parameter.
    query.SetParamCheck(false);
    query.SetSQL(sql);
    own->LoadRows(query);
  } else {
    TQ_Reference query;
    query.SQL().SetText(sql);
    query.Open();
    table->LoadFromDataSet(&query, mtcpoStructure);
    query.Close();
  }
  // The numbers start at 1 in the order of the list: the second list of kbmMemTable_Indoor_Unit
  // becomes kbmMemTable_Indoor_Unit_Index_2. Code that selects an index by name depends on this.
  for (int i = 0; i < indexLists.size(); ++i)
    table->IndexDefs().Add(table->objectName() + QStringLiteral("_Index_") + QString::number(i + 1), indexLists[i]);
  table->UpdateIndexes();
  table->First();
}

void TDataModule_Reference::fillOrientation() {
  // The place in this list is the stored Orientation_ID: 0 is north, 2 east, 8 blind. Moving an
  // entry changes the meaning of the numbers.
  static const char* const keys[] = {"Orientation_N", "Orientation_NE", "Orientation_E",
                                     "Orientation_SE", "Orientation_S",  "Orientation_SW",
                                     "Orientation_W", "Orientation_NW", "Orientation_Blind"};
  TMemTable* t = kbmMemTable_Orientation;
  if (!t->Active()) t->CreateTable();
  // Emptied first, so that a repeated load replaces the nine rows instead of adding nine more.
  t->EmptyTable();
  for (int i = 0; i < 9; ++i) {
    t->Append();
    t->FieldByName(QStringLiteral("Orientation_ID"))->SetAsInteger(i);
    t->FieldByName(QStringLiteral("Orientation_lib"))
        ->SetAsString(Manager ? Manager->GetText(QString::fromLatin1(keys[i])) : QString());
    t->Post();
  }
  t->First();
}

// The fill that runs when a table is first used. All tables go through LoadMemTable; only MM_INCH
// needs the second pass below.
void TDataModule_Reference::loadTable(const TReferenceTable& def) {
  LoadMemTable(def.table, def.sql, def.indexes);
  if (def.table != kbmMemTable_MM_INCH) return;
  // The sizes are texts; MM_FLOAT carries them as numbers for the ordered walks.
  TMemTable* t = kbmMemTable_MM_INCH;
  TField* mm = t->FieldByName(QStringLiteral("MM"));
  TField* mmFloat = t->FieldByName(QStringLiteral("MM_FLOAT"));
  {
    const TControlsDisabler controlsOff(t);
    for (t->First(); !t->Eof(); t->Next()) {
      t->Edit();
      mmFloat->SetAsFloat(StrToFloatDotComma(mm->AsString(), true));
      t->Post();
    }
  }
  // Selected only after the walk: with the index active, each change of MM_FLOAT would move the
  // row under the cursor and the loop could skip or repeat rows. The numeric order matters because
  // as texts 12.7 sorts before 6.35, and the pipe size searches stop early on the assumption that
  // sizes rise.
  t->SetIndexName(QStringLiteral("kbmMemTable_MM_INCH_Index_1"));
  t->First();
}

// Prepares the tables afresh, then fills them one by one. Waiting events are handled between two
// tables, never during a fill.
void TDataModule_Reference::LoadData() {
  LoadDataWhenUsed();
  ProcessMessages();
  for (const TReferenceTable& def : tables_) {
    (void)def.table->Active();  // fills it now
    ProcessMessages();
  }
  // Called for its effect: the technology bits and conditions are built now instead of at the
  // first question.
  conditions();
}

void TDataModule_Reference::LoadDataWhenUsed() {
  // The call names the base class on purpose. A plain LoadData() would call this class's own
  // version, which calls this method again without end.
  TDataModule_Ancestor::LoadData();
  // Both caches are copies of table rows and would outlive a reload with old values. References
  // handed out earlier by FactorRowsOf and conditions() are no longer valid after this.
  factorRows_.clear();
  factorRowsIndexed_ = false;
  conditions_.reset();
  fillOrientation();
  // No events are processed while a table fills: it may be first used in the middle of any code.
  for (std::size_t i = 0; i < tables_.size(); ++i) tables_[i].table->LoadWhenFirstUsed([this, i] { loadTable(tables_[i]); });
}

// Gives a unit's correction factors from the index built at the first call. The reference stays
// good until the next LoadDataWhenUsed; a unit without factors gets a shared empty entry, so the
// caller need not test for absence.
const TDataModule_Reference::TFactorRows& TDataModule_Reference::FactorRowsOf(const QString& outdoorUnit) const {
  if (!factorRowsIndexed_) {
    // One walk over each table; the engine looks a unit's rows up for every candidate.
    factorRowsIndexed_ = true;
    // Calls take once per row with the row's unit code while the cursor stands on it, so take can
    // read its other fields directly. The tables are shared, so the cursor is put back where it
    // was and bound controls do not follow the walk.
    auto walk = [](TMemTable* t, const auto& take) {
      if (!t || !t->Active()) return;
      const TControlsDisabler controlsOff(t);
      const TBookmarkKeeper position(t);
      TField* code = t->FieldByName(QStringLiteral("OU_CODE"));
      for (t->First(); !t->Eof(); t->Next()) take(code->AsString());
    };
    {
      TMemTable* t = kbmMemTable_CF_Temperature;
      TField *mode = t->FindField(QStringLiteral("CT_CH_MODE")), *in = t->FindField(QStringLiteral("CT_INDOOR_TEMPERATURE")),
             *out = t->FindField(QStringLiteral("CT_OUTDOOR_TEMPERATURE")), *cf = t->FindField(QStringLiteral("CT_TEMPERATURE_CF"));
      walk(t, [&](const QString& code) {
        // A row lacking either temperature gives no point, since it would otherwise be read as 0
        // degrees. The points keep the order of the statement: for each unit by mode, then indoor,
        // then outdoor temperature, rising.
        if (in->IsNull() || out->IsNull()) return;
        factorRows_[code].Temperature.push_back({mode->AsInteger(), in->AsFloat(), out->AsFloat(), cf->AsFloat()});
      });
    }
    {
      TMemTable* t = kbmMemTable_CF_Defrosting;
      TField *temp = t->FindField(QStringLiteral("CD_OUTDOOR_TEMPERATURE")), *cf = t->FindField(QStringLiteral("CD_DEFROSTING_CF"));
      walk(t, [&](const QString& code) {
        if (!temp->IsNull()) factorRows_[code].Defrosting.push_back({temp->AsFloat(), cf->AsFloat()});
      });
    }
    {
      TMemTable* t = kbmMemTable_CF_Length_And_Height;
      // Readers of Piping find a value by its place here. Places 0 to 5 are the POS columns and 6
      // to 11 the NEG ones; each half has heating then cooling, and each of those 100, 0, RATE.
      // CL_COOLING_NEG_0 is thus 6 + 3 + 1 = 10. The order must not change without the readers.
      static const char* const columns[12] = {
          "CL_HEATING_POS_100", "CL_HEATING_POS_0", "CL_HEATING_POS_RATE", "CL_COOLING_POS_100",
          "CL_COOLING_POS_0",   "CL_COOLING_POS_RATE", "CL_HEATING_NEG_100", "CL_HEATING_NEG_0",
          "CL_HEATING_NEG_RATE", "CL_COOLING_NEG_100", "CL_COOLING_NEG_0",  "CL_COOLING_NEG_RATE"};
      TField* fields[12];
      for (int i = 0; i < 12; ++i) fields[i] = t->FindField(QLatin1String(columns[i]));
      walk(t, [&](const QString& code) {
        std::array<double, 12> row{};
        // A column the table does not have counts as 0, so the other values of the row are still
        // used.
        for (int i = 0; i < 12; ++i) row[size_t(i)] = fields[i] ? fields[i]->AsFloat() : 0.0;
        factorRows_[code].Piping.push_back(row);
      });
    }
  }
  static const TFactorRows none;
  const auto it = factorRows_.constFind(outdoorUnit);
  return it == factorRows_.cend() ? none : it.value();
}

// Builds, once per load, the bit of each technology code and the SQL conditions that select the
// technologies of a bit. The conditions use the aliases IUS and CB, which the statement they are
// put into must define.
const TDataModule_Reference::TConditions& TDataModule_Reference::conditions() const {
  if (conditions_) return *conditions_;
  TConditions built;
  QMap<int, QString> line, combination;
  // Only the bits listed here get a condition. A category with another bit is still found by
  // GetTechnologyBit but adds nothing to the texts.
  for (int bit : LineConditionBits) line[bit] = QStringLiteral(" (");
  for (int bit : CombinationConditionBits) combination[bit] = QStringLiteral(" (");

  TMemTable* t = kbmMemTable_Technology_Category;
  TField* code = t->FieldByName(QStringLiteral("TC_CODE"));
  TField* selection = t->FieldByName(QStringLiteral("TC_SELECTION"));
  for (t->First(); !t->Eof(); t->Next()) {
    const int bit = selection->AsInteger();
    // Codes come from the reference rows; doubling quotes keeps a stray quote inside the literal.
    const QString literal = code->AsString().replace(u'\'', QStringLiteral("''"));
    // The code is stored as it is, not with doubled quotes, because callers look it up by the
    // plain code.
    built.bits.insert(code->AsString(), bit);
    if (line.contains(bit)) line[bit] += QStringLiteral(" IUS.IS_TECHNOLOGY_CATEGORY='") + literal + QStringLiteral("' OR ");
    if (combination.contains(bit)) combination[bit] += QStringLiteral(" CB.TC_CODE='") + literal + QStringLiteral("' OR ");
  }
  t->First();
  // Drop the trailing " OR " and close the bracket; a bit without categories matches nothing.
  auto close = [](const QString& condition) {
    // An untouched text is just " (", two characters. Categories A and B of one bit give " (
    // IUS.IS_TECHNOLOGY_CATEGORY='A' OR  IUS.IS_TECHNOLOGY_CATEGORY='B')" once the last four
    // characters are dropped. The empty case needs a false condition, since " ()" would be a
    // syntax error.
    return condition.size() > 2 ? condition.chopped(4) + u')' : QStringLiteral(" (1=0)");
  };
  for (auto it = line.begin(); it != line.end(); ++it) built.line[it.key()] = close(it.value());
  for (auto it = combination.begin(); it != combination.end(); ++it) built.combination[it.key()] = close(it.value());
  // Stored only when complete: if a step above raises, nothing is kept and the next call builds it
  // again.
  conditions_ = std::move(built);
  return *conditions_;
}

// An unknown or empty code gives 0.
int TDataModule_Reference::GetTechnologyBit(const QString& technologyCode) const {
  return conditions().bits.value(technologyCode, 0);
}

// No row, a closed dataset or one without the category column all give an empty text. RowBit then
// gives 0 and IsTrellisRow false, so callers may pass any dataset.
QString TDataModule_Reference::rowCategory(const TDataSet* row) const {
  if (!row || !row->Active()) return QString();
  TField* f = row->FindField(kCategory);
  return f ? f->AsString() : QString();
}

int TDataModule_Reference::RowBit(const TDataSet* row) const { return GetTechnologyBit(rowCategory(row)); }

bool TDataModule_Reference::IsTrellisRow(const TDataSet* row) const {
  return rowCategory(row) == QLatin1String("TRELLIS");
}

namespace {
// The integer column of the row whose key equals the value; 0 when absent or null.
// Literal names (the same text each call) find their fields without a search.
int lookupInt(TMemTable* table, const QString& key, const QString& value, const QString& result) {
  // Asking Active() also fills the table if this is its first use.
  if (!table->Active() || value.isEmpty()) return 0;
  const QVariant v = table->Lookup(key, value, result);
  return v.isValid() && !v.isNull() ? v.toInt() : 0;
}
}  // namespace

bool TDataModule_Reference::IsDxInterfaceType(const QString& typeCode) const {
  return lookupInt(kbmMemTable_IU_Type, QStringLiteral("IT_CODE"), typeCode, QStringLiteral("IT_DX_INTERFACE")) != 0;
}

bool TDataModule_Reference::IsHeatExchangerType(const QString& typeCode) const {
  return lookupInt(kbmMemTable_IU_Type, QStringLiteral("IT_CODE"), typeCode, QStringLiteral("IT_HEAT_EXCHANGER")) != 0;
}

// With IsLinkedHeatExchanger this splits the heat exchanger types in two: for such a type exactly
// one of them is true, for any other type both are false. A technology added to one test must be
// added to the other.
bool TDataModule_Reference::IsStandaloneHeatExchanger(const QString& typeCode, const TDataSet* row) const {
  return IsHeatExchangerType(typeCode) && !IsTrellisRow(row) && !IsKeldaVrfRow(row) && !IsWmbVrfRow(row);
}

bool TDataModule_Reference::IsLinkedHeatExchanger(const QString& typeCode, const TDataSet* row) const {
  return IsHeatExchangerType(typeCode) && (IsTrellisRow(row) || IsKeldaVrfRow(row) || IsWmbVrfRow(row));
}

bool TDataModule_Reference::IsHeatExchangerUnit(const QString& indoorUnitCode) const {
  return lookupInt(kbmMemTable_Indoor_Unit, QStringLiteral("IU_CODE"), indoorUnitCode, QStringLiteral("IU_HEAT_EXCHANGER")) == 1;
}

bool TDataModule_Reference::TechnologyUsesChBox(const QString& technologyCode) const {
  return lookupInt(kbmMemTable_Technology_Category, QStringLiteral("TC_CODE"), technologyCode, QStringLiteral("TC_USE_CHBOX")) == 1;
}

// Reads a text holding one general value and, after it, values for single bits. With
// "12/4:15/8:9", bit 4 gives 15, bit 8 gives 9 and bit 16, which is not listed, gives the general
// 12. A text without a slash is one value for all bits, and a blank one is 0.
double TDataModule_Reference::ValueForBit(const QString& text, int bit) {
  if (text.trimmed().isEmpty()) return 0;
  QString value = text;
  const int firstSlash = text.indexOf(u'/');
  if (firstSlash >= 0) {
    // The slash and the colon belong to the search, so that bit 4 is not found inside "/14:" or
    // "/40:".
    const QString item = QStringLiteral("/") + QString::number(bit) + QStringLiteral(":");
    const int at = text.indexOf(item);
    if (at >= 0) {
      const int start = at + item.size();
      const int end = text.indexOf(u'/', start);
      // The last entry has no slash after it; the length -1 then takes the rest of the text.
      value = text.mid(start, end < 0 ? -1 : end - start);
    } else {
      value = text.left(firstSlash);
    }
  }
  return StrToFloatDotComma(value.trimmed(), true);
}

double TDataModule_Reference::GetValueForTechnology(const QString& text, const QString& technologyCode) const {
  return ValueForBit(text, GetTechnologyBit(technologyCode));
}

// Finds the row within 0.1 of the size and gives its text in inches or millimetres, or an empty
// text when there is none. It relies on the rising MM_FLOAT order set by loadTable, and leaves the
// table's cursor where the search ended.
QString TDataModule_Reference::GetPipeSizeText(bool metric, double sizeMm) const {
  TMemTable* t = kbmMemTable_MM_INCH;
  if (!t->Active()) return QString();
  TField* mmFloat = t->FieldByName(QStringLiteral("MM_FLOAT"));
  for (t->First(); !t->Eof(); t->Next()) {
    const double mm = mmFloat->AsFloat();
    if (std::fabs(mm - sizeMm) < 0.1) {
      if (!metric) return t->FieldByName(QStringLiteral("INCH"))->AsString();
      const double de = t->FieldByName(QStringLiteral("MM_DE"))->AsFloat();
      // In metric, MM_DE goes before MM when the row has one greater than 0.
      return de > 0 ? t->FieldByName(QStringLiteral("MM_DE"))->AsString() : FloatToStrDot(mm);
    }
    // Tested after the match, so a row slightly above the size still counts: 9.52 is found for
    // 9.5. For 10 the walk ends at the first larger size that does not match, as all later ones
    // are further away.
    if (mm >= sizeMm) break;
  }
  return QString();
}

// Unit 1 gives the inch text alone, whatever addUnit says, and nothing for a size not in the
// table. Other units keep the text as it was passed in, except when the language is DE and the
// company is in Germany: then the size comes from the table, where MM_DE has priority.
QString TDataModule_Reference::FormatPipeDiameter(const QString& diameter, int unit, bool addUnit) const {
  if (diameter.isEmpty()) return QString();
  const double size = StrToFloatDotComma(diameter, true);
  if (unit == 1) return GetPipeSizeText(false, size);
  QString text = diameter;
  if (language() == QLatin1String("DE") && DataModule_Identification &&
      DataModule_Identification->CompanyCountryCode() == QLatin1String("Germany"))
    text = GetPipeSizeText(true, size);
  if (addUnit) text += u' ' + (Manager ? Manager->GetText(QStringLiteral("_Text_Millimeter")) : QString());
  return text;
}

QString TDataModule_Reference::PipeDiameterShown(const QString& diameter, int unit, bool addUnit) const {
  return LocalizeNumberText(FormatPipeDiameter(diameter, unit, addUnit));
}

// Searches like GetPipeSizeText but with a wider tolerance of 0.3; the first row within it, from
// the smallest size up, is taken. A diameter without a row gives 0, the same as a row whose
// quantity is 0.
double TDataModule_Reference::GetLokprepQuantity(double diameterMm) const {
  TMemTable* t = kbmMemTable_MM_INCH;
  if (!t->Active()) return 0;
  TField* mmFloat = t->FieldByName(QStringLiteral("MM_FLOAT"));
  for (t->First(); !t->Eof(); t->Next()) {
    const double mm = mmFloat->AsFloat();
    if (std::fabs(mm - diameterMm) < 0.3) return t->FieldByName(QStringLiteral("LOKPREP_ML"))->AsFloat();
    if (mm > diameterMm) break;
  }
  return 0;
}

double TDataModule_Reference::GetTubeWallThickness(double d) const {
  // The general thickness: 0.8 below 15, 1.0 from 15 to 29, 1.2 above 29. The language then
  // replaces it for some ranges only: a diameter of 12 gives 0.8 in general and in EN, 1.0 in DE
  // and 0.7 in NL; 28.5 gives 1.5 in DE and 1.0 elsewhere. Exactly 15 is 1.0 in every case.
  double wall = d < 15 ? 0.8 : (d > 29 ? 1.2 : 1.0);
  const QString lang = language();
  if (lang == QLatin1String("EN")) {
    if (d < 9) wall = 0.7;
    else if (d > 15 && d < 17) wall = 0.9;
  } else if (lang == QLatin1String("DE")) {
    if (d < 15) wall = 1.0;
    else if (d > 28) wall = 1.5;
  } else if (lang == QLatin1String("NL")) {
    if (d < 15) wall = 0.7;
  }
  return wall;
}

// Queries the database at each call, as nothing is kept. EXISTS, rather than a join, counts a
// factor once even if the unit is listed more than once for the technology.
double TDataModule_Reference::GetAverageSensibleFactor(const QString& technologyCode, int fanSpeed) const {
  TQ_Reference q;
  // Has to be on before the text is set, so that the two parameters filled below are recognised.
  q.SetParamCheck(true);
  q.SQL().SetText(QStringLiteral(
      "SELECT AVG(CFS.CS_SENSIBLE_COOLING_CF) FROM CF_SENSIBLE CFS WHERE EXISTS(SELECT IU_TC.IU_CODE FROM IU_TC "
      "WHERE IU_TC.IU_CODE = CFS.IU_CODE AND IU_TC.TC_CODE = :TC_CODE) AND CS_FAN_SPEED = :FAN_SPEED"));
  q.ParamByName(QStringLiteral("TC_CODE")).SetAsString(technologyCode);
  q.ParamByName(QStringLiteral("FAN_SPEED")).SetAsInteger(fanSpeed);
  q.Open();
  // AVG over no rows still returns one row, holding null; the null test is what gives 0 for a
  // technology or fan speed without factors.
  const double value = q.IsEmpty() || q.Fields().Fields(0)->IsNull() ? 0.0 : q.Fields().Fields(0)->AsFloat();
  q.Close();
  return value;
}

// The fragments match anywhere in the code, while the full codes must be equal: any code with VUQ3
// in it belongs to the list, but RVO-25VUNZB1 only as written.
bool TDataModule_Reference::MatchesOutdoorUnitList1(const QString& code) const {
  // Every text contains the empty one, so an empty fragment in the list would match all units; it
  // is passed over. The second list has the same guard.
  for (const QString& f : OutdoorUnitList1Fragments)
    if (!f.isEmpty() && code.contains(f)) return true;
  return OutdoorUnitList1Codes.contains(code);
}

// Unlike the full codes of the first list, these match as part of a longer code too, so a variant
// with a suffix is included.
bool TDataModule_Reference::MatchesOutdoorUnitList2(const QString& code) const {
  for (const QString& c : OutdoorUnitList2Codes)
    if (!c.isEmpty() && code.contains(c)) return true;
  return false;
}

// Writes the label and the chosen horse power of one selection row. The label is cleared first, so
// every way out that sets none leaves it empty.
void TDataModule_Reference::iuReferenceCalcFields(TDataSet* ds) {
  iuResultField_->Clear();
  const QString reference = ds->FieldByName(QStringLiteral("IU_REFERENCE"))->AsString();
  if (reference.trimmed().isEmpty()) return;
  TField* minimum = ds->FieldByName(QStringLiteral("IU_MINIMUM_HORSE_POWER"));
  TField* nominal = ds->FieldByName(QStringLiteral("IU_NOMINAL_HORSE_POWER"));
  // The horse powers in the text read as numbers are shown; the tests on them stay on the stored form.
  const QString minText = minimum->AsString().trimmed();
  const QString nomText = nominal->AsString().trimmed();
  const QString minShown = LocalizeNumberText(minText), nomShown = LocalizeNumberText(nomText);
  switch (ds->FieldByName(QStringLiteral("IU_POWER_MODE"))->AsInteger()) {
    case 0:
      iuSelectedHpField_->Clear();
      iuResultField_->SetAsString(reference);
      break;
    case 1:
      // A minimum that is missing or 0 gives no label, as there is no such mode to offer.
      if (minText.isEmpty() || minText == QLatin1String("0") || minimum->IsNull()) break;
      // Outside the French language, a unit whose code contains KLD gets no minimum label at 1
      // horse power or less: a minimum of 0.8 is labelled in FR and left empty in EN.
      if (language() != QLatin1String("FR") && ds->FieldByName(QStringLiteral("IU_CODE"))->AsString().contains(QLatin1String("KLD")) &&
          minimum->AsFloat() <= 1)
        break;
      iuSelectedHpField_->SetAsFloat(minimum->AsFloat());
      // Shows the minimum with the nominal it comes from: reference R with minimum 2 and nominal 3
      // reads "R (2<-3)". In mode 2 the same unit reads "R (3)".
      iuResultField_->SetAsString(reference + QStringLiteral(" (") + minShown + QStringLiteral("<-") + nomShown +
                                  QStringLiteral(")"));
      break;
    case 2:
      if (nomText.isEmpty() || nomText == QLatin1String("0") || nominal->IsNull()) break;
      iuSelectedHpField_->SetAsFloat(nominal->AsFloat());
      iuResultField_->SetAsString(reference + QStringLiteral(" (") + nomShown + QStringLiteral(")"));
      break;
    default:
      break;
  }
}
