/*
 * Builds the equipment list of one project revision as a set of in-memory tables, one per kind of
 * article, and writes them out as CSV. The constructor creates every table from descriptors, with
 * lookup fields that read the reference catalogue by article code. A build empties the tables,
 * then fills them from the user database by counting selection lines, drawing items and revision
 * settings. The grouping mode decides whether rows are counted per grouping or once for the whole
 * revision, marked by grouping 0. In grouping mode the tables are finally linked as details of the
 * grouping table, so they show its current row only.
 */
#include "documents/core/uEquipmentList.h"

#include <QCoreApplication>

#include <map>
#include <utility>

#include "Comp/AA_Fonctions.h"
#include "app/uCommonRoutines.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uQ.h"
#include "documents/core/internal/uEquipmentListSql.h"
#include "drawings/core/uRefrigerant_Load_Calculation.h"
#include "platform/data/TDataSource.h"
#include "platform/data/NumberText.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "selection/uDataModule_Selection.h"

namespace {

// The selection lines of a revision: every line query keeps SE.RE_ID = :RE_ID.
const char* const kLines =
    "INDOOR_UNIT_SELECTION IUS JOIN ROOM RO ON RO.RO_ID = IUS.RO_ID "
    "JOIN SELECTION SE ON SE.SE_ID = RO.SE_ID";

// A drawing of the revision: its grouping has a line in one of the revision's rooms.
const char* const kDrawingOfRevision =
    "EXISTS (SELECT 1 FROM INDOOR_UNIT_SELECTION IUS JOIN ROOM RO ON RO.RO_ID = IUS.RO_ID "
    "JOIN SELECTION SE ON SE.SE_ID = RO.SE_ID WHERE IUS.GR_ID = DR.GR_ID AND SE.RE_ID = :RE_ID)";

// The one reference under which oil is listed. It is also the search key that merges all oil into
// a single row when the list is not split by grouping.
const char* const kOilReference = "FVC68D";

QString LEquipmentList(const char* text) { return QString::fromLatin1(text); }

// Takes a pointer to member so that the field descriptors can name a catalogue table without
// touching the data module. The result is null while DataModule_Reference does not exist, and
// callers that read the table test for that.
TMemTable* reference(TMemTable* TDataModule_Reference::*member) {
  return DataModule_Reference ? DataModule_Reference->*member : nullptr;
}

// The default of a per-technology value text: the number before the first "/".
double defaultValue(const QString& text) { return StrToFloatDotComma(text.section(u'/', 0, 0).trimmed(), true); }

}  // namespace

// The catalogue tables are attached to the lookup fields here, once, so DataModule_Reference has
// to exist before this object is created. Otherwise the lookup fields get a null data set.
TEquipmentList::TEquipmentList(QObject* owner) : QObject(owner) { defineTables(); }

// Goes through ArticleTables, the same list linkToGroupings uses, so each table that can have been
// linked is released. The tables are created with this object as owner and go after this body has
// run.
TEquipmentList::~TEquipmentList() {
  // Detail tables let go of the grouping table before it goes.
  for (TMemTable* t : ArticleTables()) t->SetMasterSource(nullptr);
}

// Works from descriptors: the lists below describe the tables, and one loop near the end creates
// them, assigns the members and attaches the lookups. A new column normally needs only an entry in
// a list. The field names are also those used by the SQL aliases, by appendRow and by WriteExport,
// so a renamed field has to be changed in all of them.
void TEquipmentList::defineTables() {
  using R = TDataModule_Reference;
  // A table's fields in their order: data, calculated, or looked up in a catalogue table by key.
  struct TFieldSpec {
    QByteArray name;
    // The size matters for ftString only; the creation loop passes 0 for the other types.
    TFieldType type;
    int size = 0;
    TFieldKind kind = fkData;
    // Used by lookup fields only: the field of the same table that holds the code to look up.
    QByteArray key;
    // The catalogue table to search, named by pointer to member; sourceKey is the column matched
    // there and result the column whose value is shown.
    TMemTable* R::*source = nullptr;
    QByteArray sourceKey;
    QByteArray result;
  };
  struct TTableSpec {
    // The member that receives the created table, so a descriptor can be written before the table
    // exists.
    TMemTable* TEquipmentList::*table;
    const char* name;
    std::vector<TFieldSpec> fields;
  };
  const auto D = [](const char* name, TFieldType type, int size = 0) {
    return TFieldSpec{name, type, size, fkData, {}, nullptr, {}, {}};
  };
  // A calculated field has no stored value. The OnCalcFields handler of its table has to fill it,
  // or it stays without one.
  const auto C = [](const char* name, TFieldType type) {
    return TFieldSpec{name, type, 0, fkCalculated, {}, nullptr, {}, {}};
  };
  // Reads as: show the result column of the source row whose sourceKey equals this table's key
  // field.
  const auto Lk = [](const char* name, TFieldType type, int size, const char* key, TMemTable* R::*source,
                     const char* sourceKey, const char* result) {
    return TFieldSpec{name, type, size, fkLookup, key, source, sourceKey, result};
  };
  // The four columns of an article looked up by its code: reference, order code, then the code
  // itself after the quantity.
  const auto article = [&](const char* prefix, const char* key, TMemTable* R::*source, const char* sourceKey,
                           int keySize = 20) {
    // The prefix gives both the field names and the catalogue columns. With "iu",
    // lkup_iu_reference shows IU_REFERENCE and lkup_iu_code_uldo shows IU_CODE_ULDO. A catalogue
    // table whose columns do not follow this pattern needs its fields written out.
    const QByteArray p(prefix), column = p.toUpper();
    return std::vector<TFieldSpec>{
        TFieldSpec{"lkup_" + p + "_reference", ftString, 50, fkLookup, key, source, sourceKey, column + "_REFERENCE"},
        TFieldSpec{"lkup_" + p + "_code_uldo", ftString, 50, fkLookup, key, source, sourceKey, column + "_CODE_ULDO"},
        D("FI_QUANTITY", ftInteger), D(key, ftString, keySize)};
  };
  const auto join = [](std::vector<TFieldSpec> a, const std::vector<TFieldSpec>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The field that ties a row to its grouping. Each table returned by ArticleTables needs it, as
  // linkToGroupings uses it as the detail field.
  const TFieldSpec group = D("GR_ID", ftInteger);

  // Lookups may build on each other: in the outdoor-unit table TC_CODE is looked up from
  // GR_OU_CODE, and TC_SHORT_NAME is then looked up from TC_CODE. The same table has two keys into
  // one catalogue: GR_OU_CODE for the listed unit or module, and OU_GROUP for the combination it
  // belongs to.
  std::vector<TTableSpec> tables = {
      {&TEquipmentList::kbmMemTable_Group, "kbmMemTable_Group", {group, D("GR_SHORT_NAME", ftString, 20)}},
      {&TEquipmentList::kbmMemTable_OU,
       "kbmMemTable_OU",
       {D("OU_GROUP", ftString, 20),
        Lk("OU_GROUP_REF", ftString, 50, "OU_GROUP", &R::kbmMemTable_Outdoor_Unit, "OU_CODE", "OU_REFERENCE"),
        D("OU_GROUP_QTY", ftInteger),
        Lk("OU_REFERENCE", ftString, 50, "GR_OU_CODE", &R::kbmMemTable_Outdoor_Unit, "OU_CODE", "OU_REFERENCE"),
        Lk("lkup_ou_code_uldo", ftString, 50, "GR_OU_CODE", &R::kbmMemTable_Outdoor_Unit, "OU_CODE", "OU_CODE_ULDO"),
        D("FI_QUANTITY", ftInteger), D("GR_OU_CODE", ftString, 20),
        Lk("OU_NOMINAL_COOLING_CAPACITY", ftFloat, 0, "GR_OU_CODE", &R::kbmMemTable_Outdoor_Unit, "OU_CODE",
           "OU_NOMINAL_COOLING_CAPACITY"),
        Lk("OU_NOMINAL_HEATING_CAPACITY", ftFloat, 0, "GR_OU_CODE", &R::kbmMemTable_Outdoor_Unit, "OU_CODE",
           "OU_NOMINAL_HEATING_CAPACITY"),
        Lk("TC_CODE", ftString, 20, "GR_OU_CODE", &R::kbmMemTable_Outdoor_Unit, "OU_CODE", "TC_CODE"),
        Lk("TC_SHORT_NAME", ftString, 50, "TC_CODE", &R::kbmMemTable_Technology_Category, "TC_CODE", "TC_SHORT_NAME"),
        Lk("lkup_ou_power_supply_line_size", ftString, 50, "GR_OU_CODE", &R::kbmMemTable_Outdoor_Unit, "OU_CODE",
           "OU_POWER_SUPPLY_LINE_SIZE"),
        Lk("lkup_ou_electrical_protection", ftString, 50, "GR_OU_CODE", &R::kbmMemTable_Outdoor_Unit, "OU_CODE",
           "OU_CIRCUIT_BREAKER"),
        Lk("lkup_ou_communication_line_size", ftString, 50, "GR_OU_CODE", &R::kbmMemTable_Outdoor_Unit, "OU_CODE",
           "OU_COMMUNICATION_LINE_SIZE"),
        Lk("OU_GROUP_NOM_COOL_CAP", ftFloat, 0, "OU_GROUP", &R::kbmMemTable_Outdoor_Unit, "OU_CODE",
           "OU_NOMINAL_COOLING_CAPACITY"),
        Lk("OU_GROUP_NOM_HEAT_CAP", ftFloat, 0, "OU_GROUP", &R::kbmMemTable_Outdoor_Unit, "OU_CODE",
           "OU_NOMINAL_HEATING_CAPACITY"),
        group}},
      {&TEquipmentList::kbmMemTable_Pipe_Kit,
       "kbmMemTable_Pipe_Kit",
       {D("OU_INTER_MODULE_KIT", ftString, 20), D("FI_QUANTITY", ftInteger), group}},
      {&TEquipmentList::kbmMemTable_IU,
       "kbmMemTable_IU",
       join(article("iu", "IS_IU_CODE", &R::kbmMemTable_Indoor_Unit, "IU_CODE"),
            {D("IS_IU_TYPE", ftString, 20), C("lkup_iu_nomin_cool_cap", ftFloat), C("lkup_iu_nomin_heat_cap", ftFloat),
             C("lkup_iu_min_cool_cap", ftFloat), C("lkup_iu_max_heat_cap", ftFloat),
             Lk("lkup_iu_power_supply_line_size", ftString, 50, "IS_IU_CODE", &R::kbmMemTable_Indoor_Unit, "IU_CODE",
                "IU_POWER_SUPPLY_LINE_SIZE"),
             Lk("lkup_iu_electrical_protection", ftString, 50, "IS_IU_CODE", &R::kbmMemTable_Indoor_Unit, "IU_CODE",
                "IU_CIRCUIT_BREAKER"),
             Lk("lkup_iu_he_volume", ftString, 50, "IS_IU_CODE", &R::kbmMemTable_Indoor_Unit, "IU_CODE",
                "IU_ELECTRIC_HEATER_CAPACITY"),
             group})},
      {&TEquipmentList::kbmMemTable_CHBox,
       "kbmMemTable_CHBox",
       join(article("ch", "IS_CH_CODE", &R::kbmMemTable_ChBox, "CH_CODE"),
            {Lk("lkup_ch_description", ftString, 500, "IS_CH_CODE", &R::kbmMemTable_ChBox, "CH_CODE", "CH_DESCRIPTION"),
             Lk("lkup_ch_power_supply_line_size", ftString, 50, "IS_CH_CODE", &R::kbmMemTable_ChBox, "CH_CODE",
                "CH_POWER_SUPPLY_LINE_SIZE"),
             Lk("lkup_ch_electrical_protection", ftString, 50, "IS_CH_CODE", &R::kbmMemTable_ChBox, "CH_CODE",
                "CH_CIRCUIT_BREAKER"),
             group})},
      {&TEquipmentList::kbmMemTable_RCS,
       "kbmMemTable_RCS",
       join(article("rc", "IS_RC_CODE", &R::kbmMemTable_RCS, "RC_CODE"),
            {Lk("lkup_rc_description", ftString, 500, "IS_RC_CODE", &R::kbmMemTable_RCS, "RC_CODE", "RC_DESCRIPTION"),
             Lk("lkup_rc_rcs_line_size", ftString, 50, "IS_RC_CODE", &R::kbmMemTable_RCS, "RC_CODE", "RC_RCS_LINE_SIZE"),
             group})},
      {&TEquipmentList::kbmMemTable_CSS,
       "kbmMemTable_CSS",
       {Lk("lkup_ss_reference", ftString, 50, "RE_CS_CODE", &R::kbmMemTable_Central_Station_System, "SS_CODE",
           "SS_REFERENCE"),
        Lk("lkup_ss_code_uldo", ftString, 50, "RE_CS_CODE", &R::kbmMemTable_Central_Station_System, "SS_CODE",
           "SS_CODE_ULDO"),
        D("RE_NUMBER_OF_CSS", ftInteger), D("RE_CS_CODE", ftString, 50), D("RE_CCS_TI_CODE", ftString, 20),
        Lk("lkup_ss_description", ftString, 500, "RE_CS_CODE", &R::kbmMemTable_Central_Station_System, "SS_CODE",
           "SS_DESCRIPTION"),
        D("RE_CCS_SC_CODE", ftString, 50), group}},
      {&TEquipmentList::kbmMemTable_CCS_Gateway,
       "kbmMemTable_CCS_Gateway",
       {Lk("lkup_ccs_gateway_reference", ftString, 50, "RE_CCS_GATEWAY", &R::kbmMemTable_Central_Station_System,
           "SS_CODE", "SS_REFERENCE"),
        Lk("lkup_ccs_gateway_code_uldo", ftString, 50, "RE_CCS_GATEWAY", &R::kbmMemTable_Central_Station_System,
           "SS_CODE", "SS_CODE_ULDO"),
        D("RE_NUMBER_OF_CSS", ftInteger), D("RE_CCS_GATEWAY", ftString, 50),
        Lk("lkup_ccs_gateway_description", ftString, 500, "RE_CCS_GATEWAY", &R::kbmMemTable_Central_Station_System,
           "SS_CODE", "SS_DESCRIPTION"),
        group}},
      {&TEquipmentList::kbmMemTable_SMS_Gateway,
       "kbmMemTable_SMS_Gateway",
       {Lk("lkup_sms_gateway_reference", ftString, 50, "RE_GAVIT_SMS", &R::kbmMemTable_Central_Station_System,
           "SS_CODE", "SS_REFERENCE"),
        Lk("lkup_sms_gateway_code_uldo", ftString, 50, "RE_GAVIT_SMS", &R::kbmMemTable_Central_Station_System,
           "SS_CODE", "SS_CODE_ULDO"),
        D("RE_GAVIT_SMS", ftString, 50),
        Lk("lkup_sms_gateway_description", ftString, 500, "RE_GAVIT_SMS", &R::kbmMemTable_Central_Station_System,
           "SS_CODE", "SS_DESCRIPTION"),
        group}},
      {&TEquipmentList::kbmMemTable_Timer, "kbmMemTable_Timer",
       join(article("ti", "IS_TI_CODE", &R::kbmMemTable_Timer, "TI_CODE"), {group})},
      {&TEquipmentList::kbmMemTable_Screen, "kbmMemTable_Screen",
       join(article("sc", "IS_SC_CODE", &R::kbmMemTable_Screen, "SC_CODE", 50), {group})},
      {&TEquipmentList::kbmMemTable_Dravolenti_Kit, "kbmMemTable_Dravolenti_Kit",
       join(article("dk", "IS_DK_CODE", &R::kbmMemTable_Dravolenti_Kit, "DK_CODE"), {group})},
      {&TEquipmentList::kbmMemTable_Remote_Sensor,
       "kbmMemTable_Remote_Sensor",
       {Lk("RS_REFERENCE", ftString, 50, "RS_CODE", &R::kbmMemTable_Remote_Sensor, "RS_CODE", "RS_REFERENCE"),
        Lk("lkup_rs_code_uldo", ftString, 50, "RS_CODE", &R::kbmMemTable_Remote_Sensor, "RS_CODE", "RS_CODE_ULDO"),
        D("FI_QUANTITY", ftInteger), D("RS_CODE", ftString, 20),
        Lk("FI_DESCRIPTION", ftString, 500, "RS_CODE", &R::kbmMemTable_Remote_Sensor, "RS_CODE", "RS_DESCRIPTION"),
        group}},
  };
  // The accessories of the indoor units: one table each, all alike.
  const struct {
    TMemTable* TEquipmentList::*table;
    const char* name;
    // The field of the code in the equipment table, which has the same name as the column of the
    // selection lines it is loaded from.
    const char* key;
    TMemTable* R::*source;
  } accessories[] = {
      {&TEquipmentList::kbmMemTable_Infrared_Receiver, "kbmMemTable_Infrared_Receiver", "IS_IR_CODE",
       &R::kbmMemTable_Infrared_Receiver},
      {&TEquipmentList::kbmMemTable_Panel, "kbmMemTable_Panel", "IS_IR_CODE_PANEL", &R::kbmMemTable_Panel},
      {&TEquipmentList::kbmMemTable_IU_Gateway, "kbmMemTable_IU_Gateway", "IS_IR_CODE_GATEWAY", &R::kbmMemTable_IU_Gateway},
      {&TEquipmentList::kbmMemTable_VOR_Attenuator, "kbmMemTable_VOR_Attenuator", "IS_IR_CODE_VOR_ATTENUATOR",
       &R::kbmMemTable_VOR_Attenuator},
      {&TEquipmentList::kbmMemTable_VOR_Exchanger, "kbmMemTable_VOR_Exchanger", "IS_IR_CODE_VOR_EXCHANGER",
       &R::kbmMemTable_VOR_Exchanger},
      {&TEquipmentList::kbmMemTable_QTB4R, "kbmMemTable_QTB4R", "IS_IR_CODE_QTB4R", &R::kbmMemTable_QTB4R},
      {&TEquipmentList::kbmMemTable_EEV, "kbmMemTable_EEV", "IS_IR_CODE_EEV", &R::kbmMemTable_EEV},
      {&TEquipmentList::kbmMemTable_Dry_Contact, "kbmMemTable_Dry_Contact", "IS_IR_CODE_DRY_CONTACT",
       &R::kbmMemTable_Dry_Contact},
      {&TEquipmentList::kbmMemTable_Motion_Sensor, "kbmMemTable_Motion_Sensor", "IS_IR_CODE_MOTION_SENSOR",
       &R::kbmMemTable_Motion_Sensor},
  };
  // All accessories use the prefix "ir", whatever their catalogue table. They therefore share
  // their lookup field names, and WriteExport can use one column list for all of them.
  for (const auto& a : accessories)
    tables.push_back({a.table, a.name,
                      join(article("ir", a.key, a.source, "IR_CODE"),
                           {Lk("lkup_ir_description", ftString, 500, a.key, a.source, "IR_CODE", "IR_DESCRIPTION"),
                            Lk("lkup_ir_type", ftInteger, 0, a.key, a.source, "IR_CODE", "IR_TYPE"), group})});
  // In the header table the loaded count goes into FI_QUANTITY_START, because FI_QUANTITY is
  // calculated from it. The two electrical tables have no GR_ID, which is why they stay out of
  // ArticleTables and are never linked to a grouping.
  tables.insert(
      tables.end(),
      {{&TEquipmentList::kbmMemTable_MultiKit,
        "kbmMemTable_MultiKit",
        {D("DI_REFERENCE", ftString, 50),
         Lk("lkup_mk_code_uldo", ftString, 50, "DI_CODE", &R::kbmMemTable_MK, "MK_CODE", "MK_CODE_ULDO"),
         D("FI_QUANTITY", ftInteger), D("DI_CODE", ftString, 20), group}},
       {&TEquipmentList::kbmMemTable_Header,
        "kbmMemTable_Header",
        {D("DI_REFERENCE", ftString, 50),
         Lk("lkup_mk_code_uldo", ftString, 50, "DI_CODE", &R::kbmMemTable_Header, "MK_CODE", "MK_CODE_ULDO"),
         C("FI_QUANTITY", ftInteger), D("FI_QUANTITY_START", ftInteger),
         Lk("lkup_mk_nboutpipe", ftInteger, 0, "DI_CODE", &R::kbmMemTable_Header, "MK_CODE", "MK_NUMBER_OF_OUT_PIPE"),
         D("DI_CODE", ftString, 20), group}},
       {&TEquipmentList::kbmMemTable_Piping,
        "kbmMemTable_Piping",
        {D("PIPE_SIZE", ftString, 10), D("FI_QUANTITY", ftFloat), D("PIPE_SIZE_DISPLAY", ftString, 20), group}},
       {&TEquipmentList::kbmMemTable_Refrigerant_Load,
        "kbmMemTable_Refrigerant_Load",
        {D("RE_CODE", ftString, 20), D("RE_REFERENCE", ftString, 20), D("FI_REFRIGERANT_LOAD_IU", ftFloat),
         D("FI_REFRIGERANT_LOAD_OU", ftFloat), D("FI_REFRIGERANT_LOAD_PIPING", ftFloat),
         D("FI_REFRIGERANT_LOAD_TOTAL", ftFloat), C("FI_REFRIGERANT_LOAD_PROVIDING", ftFloat), group}},
       {&TEquipmentList::kbmMemTable_Oil_To_Provide,
        "kbmMemTable_Oil_To_Provide",
        {D("FI_OIL_REFERENCE", ftString, 50), D("FI_QUANTITY", ftFloat), group}},
       {&TEquipmentList::kbmMemTable_Electric_Cable,
        "kbmMemTable_Electric_Cable",
        {D("SIZE_CABLE", ftString, 50), D("FI_PURPOSE", ftString, 200)}},
       {&TEquipmentList::kbmMemTable_Electric_Protection,
        "kbmMemTable_Electric_Protection",
        {D("SIZE_CABLE", ftString, 50), D("FI_PURPOSE", ftString, 200), D("FI_QUANTITY", ftInteger),
         D("CODE", ftString, 50), D("OU_VOLTAGE", ftString, 50)}}});

  // The members are null until this loop has run, so the data source and the handlers that use
  // them come after it.
  for (const TTableSpec& spec : tables) {
    auto* table = new TMemTable(this);
    table->setObjectName(LEquipmentList(spec.name));
    this->*spec.table = table;
    for (const TFieldSpec& f : spec.fields) {
      auto* field = new TField(table, QString::fromLatin1(f.name), f.type, f.type == ftString ? f.size : 0, f.kind);
      if (f.kind != fkLookup) continue;
      field->SetKeyFields(QString::fromLatin1(f.key));
      field->SetLookupDataSet(reference(f.source));
      field->SetLookupKeyFields(QString::fromLatin1(f.sourceKey));
      field->SetLookupResultField(QString::fromLatin1(f.result));
    }
  }
  // The master of the links made by linkToGroupings: its current row decides which detail rows are
  // visible.
  DataSource_Group = new TDataSource(this);
  DataSource_Group->setObjectName(QStringLiteral("DataSource_Group"));
  DataSource_Group->SetDataSet(kbmMemTable_Group);

// Fills the four capacity fields from the catalogue row of the unit. Each early return leaves them
// without a value, as for a missing code or type, a closed catalogue or a unit the catalogue
// lacks.
kbmMemTable_IU->OnCalcFields = [](TDataSet* ds) {
    const QString code = ds->FieldByName(QStringLiteral("IS_IU_CODE"))->AsString();
    if (code.isEmpty() || ds->FieldByName(QStringLiteral("IS_IU_TYPE"))->AsString().isEmpty()) return;
    TMemTable* units = reference(&TDataModule_Reference::kbmMemTable_Indoor_Unit);
    if (!units || !units->Active()) return;
    static const char* const sources[] = {"IU_NOMINAL_COOLING_CAPACITY", "IU_NOMINAL_HEATING_CAPACITY",
                                          "IU_MINIMUM_COOLING_CAPACITY", "IU_MAXIMUM_HEATING_CAPACITY",
                                          "IU_NOMINAL_HORSE_POWER"};
    QStringList names;
    for (const char* s : sources) names << LEquipmentList(s);
    // One lookup for several columns: the names are joined with ";" and the values come back as a
    // list in the same order. The size test below guards the fixed indexes used afterwards.
    const QVariant found = units->Lookup(QStringLiteral("IU_CODE"), code, names.join(u';'));
    if (!found.isValid()) return;
    const QVariantList values = found.toList();
    if (values.size() != 5) return;
    // The fifth value, the nominal horse power, serves only this test: a VOR line without a
    // positive horse power shows no capacities.
    if (ds->FieldByName(QStringLiteral("IS_IU_TYPE"))->AsString() == QLatin1String("VOR") &&
        StrToFloatDotComma(values.at(4).toString(), true) <= 0)
      return;
    // The two-part unit is listed once, under its first part, with the capacity of both.
    const double factor = code.contains(QLatin1String("KVL3PE-1")) ? 2 : 1;
    // Must stay in the order of the first four entries of sources, as the loop pairs them by
    // index.
    const char* const targets[] = {"lkup_iu_nomin_cool_cap", "lkup_iu_nomin_heat_cap", "lkup_iu_min_cool_cap",
                                   "lkup_iu_max_heat_cap"};
    // A catalogue text can hold one value per technology, and the first one counts. For "2.8/3.1"
    // the field gets 2.8, or 5.6 for the first part of a two-part unit, where the factor is 2.
    for (int i = 0; i < 4; ++i)
      ds->FieldByName(LEquipmentList(targets[i]))->SetValue(defaultValue(values.at(i).toString()) * factor);
  };
  kbmMemTable_Header->OnCalcFields = [](TDataSet* ds) {
    // A header item set counts one header per full set of outlets.
    const int outlets = ds->FieldByName(QStringLiteral("lkup_mk_nboutpipe"))->AsInteger();
    // The division is between integers: 12 items of a header with 4 outlets make 3 headers, and 10
    // items make 2. Without an outlet count the quantity is left unset, which also avoids a
    // division by zero.
    if (outlets != 0)
      ds->FieldByName(QStringLiteral("FI_QUANTITY"))
          ->SetValue(ds->FieldByName(QStringLiteral("FI_QUANTITY_START"))->AsInteger() / outlets);
  };
  kbmMemTable_Refrigerant_Load->OnCalcFields = [](TDataSet* ds) {
    // The load to provide is that of the piping and the indoor units. The outdoor load has its own
    // field and is not part of this sum.
    ds->FieldByName(QStringLiteral("FI_REFRIGERANT_LOAD_PROVIDING"))
        ->SetValue(ds->FieldByName(QStringLiteral("FI_REFRIGERANT_LOAD_PIPING"))->AsFloat() +
                   ds->FieldByName(QStringLiteral("FI_REFRIGERANT_LOAD_IU"))->AsFloat());
  };

  // The tables are created only now, when their fields, lookups and calculation handlers are all
  // in place.
  kbmMemTable_Group->CreateTable();
  for (TMemTable* t : ArticleTables()) t->CreateTable();
  kbmMemTable_Electric_Cable->CreateTable();
  kbmMemTable_Electric_Protection->CreateTable();
}

// The tables that carry GR_ID and are handled as one set: resetTables empties them,
// linkToGroupings links them and the destructor releases them. A new article table has to be added
// here, or it keeps its rows from one build to the next and does not follow the current grouping.
// The grouping table and the two electrical tables are left out and handled by name.
QList<TMemTable*> TEquipmentList::ArticleTables() const {
  return {kbmMemTable_OU,          kbmMemTable_Pipe_Kit,       kbmMemTable_IU,
          kbmMemTable_CHBox,       kbmMemTable_RCS,            kbmMemTable_CSS,
          kbmMemTable_CCS_Gateway, kbmMemTable_SMS_Gateway,    kbmMemTable_Timer,
          kbmMemTable_Screen,      kbmMemTable_Dravolenti_Kit, kbmMemTable_Remote_Sensor,
          kbmMemTable_Infrared_Receiver, kbmMemTable_Panel,    kbmMemTable_IU_Gateway,
          kbmMemTable_VOR_Attenuator, kbmMemTable_VOR_Exchanger, kbmMemTable_QTB4R,
          kbmMemTable_EEV,         kbmMemTable_Dry_Contact,    kbmMemTable_Motion_Sensor,
          kbmMemTable_MultiKit,    kbmMemTable_Header,         kbmMemTable_Piping,
          kbmMemTable_Refrigerant_Load, kbmMemTable_Oil_To_Provide};
}

// Handles pending events between two parts of the build, so the interface keeps responding. Code
// run by those events finds the tables only partly filled.
void TEquipmentList::step() { QCoreApplication::processEvents(); }

// Builds for the project's current revision in the mode last set in GroupingMode. Without a
// project module the revision is 0.
bool TEquipmentList::BuildEquipmentList() {
  // The list shows every line of the revision, under the page's own caption.
  if (DataModule_Selection) {
    DataModule_Selection->ClearLineFilter();
    DataModule_Selection->UpdateProjectCaption(TCaptionPage::Other);
  }
  return BuildEquipmentList(DataModule_Project ? DataModule_Project->CurrentRevisionId() : 0, GroupingMode);
}

// The order of the calls matters. Groupings come first because revision-wide articles are put
// under the first of them. The central controls come before the gateway quantity and the central
// timer and screen, which read their rows. Linking comes last. The result only tells whether the
// revision has an outdoor unit; the other tables are filled in either case.
bool TEquipmentList::BuildEquipmentList(int revisionId, bool groupingMode) {
  GroupingMode = groupingMode;
  // Also removes the links of an earlier build. With them in place the loads and searches below
  // would work on tables restricted to one grouping.
  resetTables();
  step();
  RevisionId = revisionId;
  addGroupings();
  step();
  const bool hasOutdoorUnits = addOutdoorUnits();
  step();
  // Change-over boxes: one per box group carrying the code.
  loadCount(kbmMemTable_CHBox, QStringLiteral("IUS.IS_CH_CODE, COUNT(DISTINCT IUS.IS_CHBOX_GROUP) AS FI_QUANTITY"),
            LEquipmentList(kLines), QStringLiteral("SE.RE_ID = :RE_ID AND IUS.IS_CH_CODE IS NOT NULL AND IUS.IS_CH_CODE <> ''"),
            QStringLiteral("IUS.IS_CH_CODE"), QStringLiteral("IUS.GR_ID"));
  step();
  // Counted by code and type together, so a code selected under two types gives two rows.
  loadCount(kbmMemTable_IU, QStringLiteral("IUS.IS_IU_CODE, IUS.IS_IU_TYPE, COUNT(IUS.IS_ID) AS FI_QUANTITY"),
            LEquipmentList(kLines), QStringLiteral("SE.RE_ID = :RE_ID AND IUS.IS_IU_CODE IS NOT NULL AND IUS.IS_IU_CODE <> ''"),
            QStringLiteral("IUS.IS_IU_CODE, IUS.IS_IU_TYPE"), QStringLiteral("IUS.GR_ID"));
  // The second part of a two-part unit is listed with its first part.
  for (kbmMemTable_IU->First(); !kbmMemTable_IU->Eof();) {
    // Deleting moves the cursor to the following row, so Next is called only for a row that is
    // kept; calling it in both cases would skip rows. The capacity of the removed part is not
    // lost, as the calculation handler doubles that of the first part.
    if (kbmMemTable_IU->FieldByName(QStringLiteral("IS_IU_CODE"))->AsString().contains(QLatin1String("KVL3PE-2")))
      kbmMemTable_IU->Delete();
    else
      kbmMemTable_IU->Next();
  }
  kbmMemTable_IU->First();
  step();
  loadLineCount(kbmMemTable_Dravolenti_Kit, QStringLiteral("IS_DK_CODE"), QStringLiteral("IS_DK_CODE"));
  step();
  addCentralControls();
  step();
  // Replaces the count taken from the revision's row, so it has to follow addCentralControls.
  SetGatewayQuantity();
  step();
  addOptionalCentralControl();
  step();
  // Reads the central control's row for its timer, screen and count, so that row must already be
  // there.
  AddCentralTimerAndScreen();
  step();
  loadLineCount(kbmMemTable_Remote_Sensor, QStringLiteral("IS_RS_CODE"), QStringLiteral("RS_CODE"));
  step();
  const std::pair<TMemTable*, const char*> accessories[] = {
      {kbmMemTable_Infrared_Receiver, "IS_IR_CODE"},
      {kbmMemTable_Panel, "IS_IR_CODE_PANEL"},
      {kbmMemTable_IU_Gateway, "IS_IR_CODE_GATEWAY"},
      {kbmMemTable_VOR_Attenuator, "IS_IR_CODE_VOR_ATTENUATOR"},
      {kbmMemTable_VOR_Exchanger, "IS_IR_CODE_VOR_EXCHANGER"},
      {kbmMemTable_QTB4R, "IS_IR_CODE_QTB4R"},
      {kbmMemTable_EEV, "IS_IR_CODE_EEV"},
      {kbmMemTable_Dry_Contact, "IS_IR_CODE_DRY_CONTACT"},
      {kbmMemTable_Motion_Sensor, "IS_IR_CODE_MOTION_SENSOR"},
  };
  for (const auto& [table, column] : accessories) {
    loadLineCount(table, LEquipmentList(column), LEquipmentList(column));
    step();
  }
  loadLineCount(kbmMemTable_RCS, QStringLiteral("IS_RC_CODE"), QStringLiteral("IS_RC_CODE"));
  step();
  addBranchKits();
  step();
  AddRefrigerantToProvide();
  step();
  AddOilToProvide();
  step();
  AddPipeLengths();
  step();
  BuildElectricalLists();
  step();
  // Once linked, a table shows only the rows of the current grouping, so everything that loads,
  // searches or totals rows has to be done before.
  if (GroupingMode) linkToGroupings();
  return hasOutdoorUnits;
}

void TEquipmentList::resetTables() {
  for (TMemTable* t : ArticleTables()) {
    // The link and the filter are removed before the table is emptied, so that no row is hidden
    // while the list is rebuilt.
    t->SetMasterSource(nullptr);
    t->SetMasterFields(QString());
    t->SetDetailFields(QString());
    t->SetFiltered(false);
    if (!t->Active()) t->CreateTable();
    t->EmptyTable();
  }
  // These tables are never details of another, so there is no link to undo.
  for (TMemTable* t : {kbmMemTable_Group, kbmMemTable_Electric_Cable, kbmMemTable_Electric_Protection}) {
    if (!t->Active()) t->CreateTable();
    t->EmptyTable();
  }
}

// Loads the groupings that have an outdoor unit and at least one line in the revision. The join
// gives one row per line, and DISTINCT brings a grouping with five lines back to one row. The
// table is filled in both modes, because firstGroupingId reads it in both.
void TEquipmentList::addGroupings() {
  TQ_User q;
  // An empty outdoor-unit code is no outdoor unit (as a module prefix it would match every module).
  q.SQL().SetText(QStringLiteral("SELECT DISTINCT G.GR_ID, G.GR_SHORT_NAME FROM GROUPS G JOIN %1 ON IUS.GR_ID = G.GR_ID "
                                 "WHERE SE.RE_ID = :RE_ID AND G.GR_OU_CODE IS NOT NULL AND G.GR_OU_CODE <> '' "
                                 "ORDER BY G.GR_ID")
                      .arg(LEquipmentList(kLines)));
  q.ParamByName(QStringLiteral("RE_ID")).SetValue(RevisionId);
  q.Open();
  kbmMemTable_Group->LoadFromDataSet(&q, mtcpoAppend);
  kbmMemTable_Group->First();
}

// The grouping with the lowest id, as the table is loaded in that order. It is null when the
// revision has none, and the rows built with it then have no grouping. The call moves the cursor
// of the grouping table to its first row.
QVariant TEquipmentList::firstGroupingId() const {
  if (kbmMemTable_Group->IsEmpty()) return QVariant();
  kbmMemTable_Group->First();
  return kbmMemTable_Group->FieldByName(QStringLiteral("GR_ID"))->Value();
}

// Counts groupings per outdoor unit, then replaces a combined unit by the modules it is made of.
// Returns false, with the table left empty, when no grouping of the revision has an outdoor unit.
bool TEquipmentList::addOutdoorUnits() {
  TQ_User q;
  // The constant 0 stands in for the grouping when the whole revision is counted together. The
  // column is still returned as GR_ID, so the loop below reads both modes alike.
  const QString grouping = GroupingMode ? QStringLiteral("G.GR_ID") : QStringLiteral("0");
  q.SQL().SetText(QStringLiteral("SELECT G.GR_OU_CODE, COUNT(DISTINCT G.GR_ID) AS FI_QUANTITY, %2 AS GR_ID "
                                 "FROM GROUPS G JOIN %1 ON IUS.GR_ID = G.GR_ID "
                                 "WHERE SE.RE_ID = :RE_ID AND G.GR_OU_CODE IS NOT NULL AND G.GR_OU_CODE <> '' "
                                 "GROUP BY %3G.GR_OU_CODE ORDER BY %3G.GR_OU_CODE")
                      .arg(LEquipmentList(kLines), grouping, GroupingMode ? QStringLiteral("G.GR_ID, ") : QString()));
  q.ParamByName(QStringLiteral("RE_ID")).SetValue(RevisionId);
  q.Open();
  if (q.Eof()) return false;
  TQ_Reference modules;
  // The modules of a combination are the catalogue rows whose code begins with the combination's
  // code and that name a module. This is why an empty code must never get here: each module row
  // would match it.
  modules.SQL().SetText(QStringLiteral("SELECT OU_CODE, OU_MODULE FROM OUTDOOR_UNIT WHERE OU_CODE STARTING WITH :CODE "
                                       "AND OU_MODULE IS NOT NULL ORDER BY OU_POSITION, OU_CODE"));
  TMemTable* reference = DataModule_Reference ? DataModule_Reference->kbmMemTable_Outdoor_Unit : nullptr;
  for (; !q.Eof(); q.Next()) {
    const QString code = q.FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
    const int count = q.FieldByName(QStringLiteral("FI_QUANTITY"))->AsInteger();
    const int grouping = q.FieldByName(QStringLiteral("GR_ID"))->AsInteger();
    // The same query serves each unit, so it is closed before the next code is bound and it is
    // opened again.
    modules.Close();
    modules.ParamByName(QStringLiteral("CODE")).SetValue(code);
    modules.Open();
    // A unit without module rows is itself the article. It is listed with an empty combined code
    // and needs no inter-module kit.
    if (modules.Eof()) {
      AddOutdoorUnitLine(code, count, grouping, QString());
      continue;
    }
    // A module that occurs twice in the combination comes twice here, and AddOutdoorUnitLine adds
    // the two up. For 3 groupings with a unit made of modules A, A and B, the list gets 6 of A and
    // 3 of B.
    for (; !modules.Eof(); modules.Next())
      AddOutdoorUnitLine(modules.FieldByName(QStringLiteral("OU_MODULE"))->AsString(), count, grouping, code);
    const QVariant kit =
        reference ? reference->Lookup(QStringLiteral("OU_CODE"), code, QStringLiteral("OU_INTER_MODULE_KIT")) : QVariant();
    AddInterModuleKitLine(kit.toString(), count, grouping);
  }
  kbmMemTable_OU->First();
  return true;
}

// Adds a quantity to the row of this unit or module, or creates the row. The combined code is part
// of the key, so a module used in two combinations keeps one row for each.
void TEquipmentList::AddOutdoorUnitLine(const QString& code, int quantity, int groupingId,
                                        const QString& combinedCode) {
  TMemTable* t = kbmMemTable_OU;
  if (t->Locate(QStringLiteral("GR_ID;OU_GROUP;GR_OU_CODE"), QVariantList{groupingId, combinedCode, code})) {
    t->Edit();
    t->FieldByName(QStringLiteral("FI_QUANTITY"))->SetValue(t->FieldByName(QStringLiteral("FI_QUANTITY"))->AsInteger() +
                                                            quantity);
  } else {
    t->Append();
    t->FieldByName(QStringLiteral("GR_ID"))->SetValue(groupingId);
    t->FieldByName(QStringLiteral("GR_OU_CODE"))->SetValue(code);
    t->FieldByName(QStringLiteral("FI_QUANTITY"))->SetValue(quantity);
    // Set only when the row is created: it counts the combinations, not the modules. With 3
    // combinations of two equal modules, FI_QUANTITY ends at 6 while this stays at 3.
    t->FieldByName(QStringLiteral("OU_GROUP_QTY"))->SetValue(quantity);
  }
  t->FieldByName(QStringLiteral("OU_GROUP"))->SetValue(combinedCode);
  t->Post();
}

// One kit per combined unit. Different combinations that use the same kit share a row within the
// grouping, so counts of 2 and 1 give 3. An empty code means the combination needs no kit and adds
// no row.
void TEquipmentList::AddInterModuleKitLine(const QString& kit, int quantity, int groupingId) {
  if (kit.isEmpty()) return;
  TMemTable* t = kbmMemTable_Pipe_Kit;
  if (t->Locate(QStringLiteral("GR_ID;OU_INTER_MODULE_KIT"), QVariantList{groupingId, kit})) {
    t->Edit();
    t->FieldByName(QStringLiteral("FI_QUANTITY"))->SetValue(t->FieldByName(QStringLiteral("FI_QUANTITY"))->AsInteger() +
                                                            quantity);
  } else {
    t->Append();
    t->FieldByName(QStringLiteral("GR_ID"))->SetValue(groupingId);
    t->FieldByName(QStringLiteral("OU_INTER_MODULE_KIT"))->SetValue(kit);
    t->FieldByName(QStringLiteral("FI_QUANTITY"))->SetValue(quantity);
  }
  t->Post();
}

// Counts articles in one statement and appends the result to the table. In grouping mode the
// grouping column is put first in GROUP BY and ORDER BY; otherwise a constant 0 is returned as
// GR_ID. The texts are inserted into the SQL as they are, so they must be column names and
// conditions from the code, never data. The condition has to contain :RE_ID, as that parameter is
// bound in each call.
void TEquipmentList::loadCount(TMemTable* table, const QString& selectColumns, const QString& from,
                               const QString& where, const QString& groupColumns, const QString& groupingColumn) {
  TQ_User q;
  const QString grouping = GroupingMode ? groupingColumn : QStringLiteral("0");
  const QString byGrouping = GroupingMode ? groupingColumn + QStringLiteral(", ") : QString();
  q.SQL().SetText(QStringLiteral("SELECT %1, %2 AS GR_ID FROM %3 WHERE %4 GROUP BY %5%6 ORDER BY %5%6")
                      .arg(selectColumns, grouping, from, where, byGrouping, groupColumns));
  q.ParamByName(QStringLiteral("RE_ID")).SetValue(RevisionId);
  q.Open();
  table->LoadFromDataSet(&q, mtcpoAppend);
  table->First();
}

// Counts the selection lines per code of one column, leaving out null and empty codes. The second
// name is the field of the target table, which may differ: IS_RS_CODE of the lines is loaded as
// RS_CODE of the sensor table.
void TEquipmentList::loadLineCount(TMemTable* table, const QString& column, const QString& as) {
  loadCount(table, QStringLiteral("IUS.%1 AS %2, COUNT(IUS.IS_ID) AS FI_QUANTITY").arg(column, as), LEquipmentList(kLines),
            QStringLiteral("SE.RE_ID = :RE_ID AND IUS.%1 IS NOT NULL AND IUS.%1 <> ''").arg(column),
            QStringLiteral("IUS.%1").arg(column), QStringLiteral("IUS.GR_ID"));
}

namespace {

// The revision's row, for the revision-wide controls.
struct TRevisionControls {
  QString CentralControl, Gateway, OptionalCentralControl, Timer, Screen;
  int CentralCount = 0, GatewayCount = 0;
};

// A revision that is not found gives empty codes and zero counts, so callers need only test
// whether a code is empty.
TRevisionControls readRevision(int revisionId) {
  TQ_User q;
  q.SQL().SetText(QStringLiteral("SELECT RE_CS_CODE, RE_NUMBER_OF_CSS, RE_CCS_TI_CODE, RE_CCS_SC_CODE, RE_CCS_GATEWAY, "
                                 "RE_NB_CCS_GATEWAY, RE_GAVIT_SMS FROM REVISION WHERE RE_ID = :RE_ID"));
  q.ParamByName(QStringLiteral("RE_ID")).SetValue(revisionId);
  q.Open();
  TRevisionControls r;
  if (q.Eof()) return r;
  auto text = [&q](const char* name) { return q.FieldByName(LEquipmentList(name))->AsString(); };
  r.CentralControl = text("RE_CS_CODE");
  r.CentralCount = q.FieldByName(QStringLiteral("RE_NUMBER_OF_CSS"))->AsInteger();
  r.Timer = text("RE_CCS_TI_CODE");
  r.Screen = text("RE_CCS_SC_CODE");
  r.Gateway = text("RE_CCS_GATEWAY");
  r.GatewayCount = q.FieldByName(QStringLiteral("RE_NB_CCS_GATEWAY"))->AsInteger();
  r.OptionalCentralControl = text("RE_GAVIT_SMS");
  return r;
}

// One matching line is enough, so the statement stops at the first instead of counting them.
bool hasCentralControlLines(int revisionId) {
  TQ_User q;
  q.SQL().SetText(QStringLiteral("SELECT FIRST 1 IUS.IS_ID FROM %1 WHERE SE.RE_ID = :RE_ID AND IUS.IS_SS_CODE = 1")
                      .arg(LEquipmentList(kLines)));
  q.ParamByName(QStringLiteral("RE_ID")).SetValue(revisionId);
  q.Open();
  return !q.Eof();
}

// The names must be fields of the table. A null value leaves the field null, which is how a row
// without a grouping is written.
void appendRow(TMemTable* table, const QList<std::pair<const char*, QVariant>>& values) {
  table->Append();
  for (const auto& [name, value] : values) table->FieldByName(LEquipmentList(name))->SetValue(value);
  table->Post();
}

}  // namespace

// The central control and its gateway are listed only when at least one line of the revision is on
// the central control, even if the revision's row names them. Each gives at most one row, and the
// gateway does not depend on a central control being named.
void TEquipmentList::addCentralControls() {
  if (!hasCentralControlLines(RevisionId)) return;
  const TRevisionControls r = readRevision(RevisionId);
  // Revision-wide articles go under the first grouping.
  const QVariant grouping = firstGroupingId();
  if (!r.CentralControl.isEmpty())
    appendRow(kbmMemTable_CSS, {{"RE_CS_CODE", r.CentralControl},
                                {"RE_NUMBER_OF_CSS", r.CentralCount},
                                {"RE_CCS_TI_CODE", r.Timer},
                                {"RE_CCS_SC_CODE", r.Screen},
                                {"GR_ID", grouping}});
  if (!r.Gateway.isEmpty())
    appendRow(kbmMemTable_CCS_Gateway,
              {{"RE_CCS_GATEWAY", r.Gateway}, {"RE_NUMBER_OF_CSS", r.GatewayCount}, {"GR_ID", grouping}});
}

// Applies to gateways whose catalogue row has a positive SS_MAX_NB_PER_OU: the quantity becomes
// the sum of the gateways of the groupings concerned. For any other gateway the count stored with
// the revision stays.
void TEquipmentList::SetGatewayQuantity() {
  TMemTable* t = kbmMemTable_CCS_Gateway;
  if (t->IsEmpty()) return;
  const QStringList codes = QuotedCodeList(t, QStringLiteral("RE_CCS_GATEWAY"));
  if (codes.isEmpty()) return;
  TQ_Reference limit;
  limit.SQL().SetText(QStringLiteral("SELECT SS_MAX_NB_PER_OU FROM CENTRAL_STATION_SYSTEM WHERE SS_CODE IN (%1)")
                          .arg(equipment_list::CodeParams(codes)));
  equipment_list::BindCodes(limit, codes);
  limit.Open();
  if (limit.Eof() || limit.FieldByName(QStringLiteral("SS_MAX_NB_PER_OU"))->AsInteger() <= 0) return;
  // Gateways per outdoor unit: each grouping with a line on the central control counts once.
  TQ_User sum;
  // EXISTS tests the lines without joining them. In a join, a grouping with 2 gateways and 4 such
  // lines would add 8 to the sum instead of 2.
  sum.SQL().SetText(QStringLiteral("SELECT SUM(G.GR_NB_GATEWAY) AS FI_GATEWAYS FROM GROUPS G WHERE EXISTS (SELECT 1 FROM %1 "
                                   "WHERE IUS.GR_ID = G.GR_ID AND SE.RE_ID = :RE_ID AND IUS.IS_SS_CODE = 1)")
                        .arg(LEquipmentList(kLines)));
  sum.ParamByName(QStringLiteral("RE_ID")).SetValue(RevisionId);
  sum.Open();
  const int gateways = sum.Eof() ? 0 : sum.FieldByName(QStringLiteral("FI_GATEWAYS"))->AsInteger();
  // addCentralControls writes at most one gateway row, so the total goes into the first.
  t->First();
  t->Edit();
  t->FieldByName(QStringLiteral("RE_NUMBER_OF_CSS"))->SetValue(gateways);
  t->Post();
}

// Unlike the central control, this one is listed whether or not a line is on the central control.
// It has no quantity field.
void TEquipmentList::addOptionalCentralControl() {
  const TRevisionControls r = readRevision(RevisionId);
  if (!r.OptionalCentralControl.isEmpty())
    appendRow(kbmMemTable_SMS_Gateway, {{"RE_GAVIT_SMS", r.OptionalCentralControl}, {"GR_ID", firstGroupingId()}});
}

// Timers come from two sources: those chosen on the lines are loaded first, then those of the
// central control are added to them. The screen comes from the central control's row only.
void TEquipmentList::AddCentralTimerAndScreen() {
  loadLineCount(kbmMemTable_Timer, QStringLiteral("IS_TI_CODE"), QStringLiteral("IS_TI_CODE"));
  TMemTable* css = kbmMemTable_CSS;
  QString timer, screen;
  int count = 0;
  for (css->First(); !css->Eof(); css->Next()) {
    const int n = css->FieldByName(QStringLiteral("RE_NUMBER_OF_CSS"))->AsInteger();
    // A central control with a count of zero brings no timer, and neither does one without a timer
    // code.
    if (n > 0 && !css->FieldByName(QStringLiteral("RE_CCS_TI_CODE"))->AsString().isEmpty()) {
      timer = css->FieldByName(QStringLiteral("RE_CCS_TI_CODE"))->AsString();
      screen = css->FieldByName(QStringLiteral("RE_CCS_SC_CODE"))->AsString();
      count = n;
      break;
    }
  }
  if (!timer.isEmpty()) {
    const QVariant grouping = firstGroupingId();
    TMemTable* t = kbmMemTable_Timer;
    // The central timer is added to the row of the first grouping. When the whole revision is
    // counted together the code alone is compared, because the loaded rows carry grouping 0 and
    // not the id of the first grouping. With 4 timers on the lines and 2 central controls using
    // the same one, the row ends at 6.
    const bool found = GroupingMode ? t->Locate(QStringLiteral("GR_ID;IS_TI_CODE"), QVariantList{grouping, timer})
                                    : t->Locate(QStringLiteral("IS_TI_CODE"), timer);
    if (found) {
      t->Edit();
      t->FieldByName(QStringLiteral("FI_QUANTITY"))->SetValue(t->FieldByName(QStringLiteral("FI_QUANTITY"))->AsInteger() +
                                                              count);
      t->Post();
    } else {
      appendRow(t, {{"IS_TI_CODE", timer}, {"FI_QUANTITY", count}, {"GR_ID", grouping}});
    }
    t->First();
  }
  css->First();
  if (css->IsEmpty()) return;
  // Read again from the first row, because a central control without a timer can still have a
  // screen.
  screen = css->FieldByName(QStringLiteral("RE_CCS_SC_CODE"))->AsString();
  count = css->FieldByName(QStringLiteral("RE_NUMBER_OF_CSS"))->AsInteger();
  if (!screen.isEmpty() && count > 0)
    appendRow(kbmMemTable_Screen, {{"IS_SC_CODE", screen}, {"FI_QUANTITY", count}, {"GR_ID", firstGroupingId()}});
}

// Counts the branch items of the revision's quantitative drawings: type 2 goes into the kit table,
// type 3 into the header table.
void TEquipmentList::addBranchKits() {
  const QString from = QStringLiteral("DRAWING_ITEMS DI JOIN DRAWING DR ON DR.DR_ID = DI.DR_ID");
  // %1 is the item type and %2 the DI_MULTIKIT value that is still counted when the drawing has
  // DR_USE_LOKRING set; without that setting, null included, all items of the type count. The
  // appended condition limits the drawings to the revision and brings the :RE_ID that loadCount
  // binds.
  const QString where = QStringLiteral(
                            "DI.DI_TYPE = %1 AND DR.DR_QUANTITATIVE = 1 AND (COALESCE(DR.DR_USE_LOKRING, 0) = 0 OR "
                            "DI.DI_MULTIKIT = %2) AND ") +
                        LEquipmentList(kDrawingOfRevision);
  loadCount(kbmMemTable_MultiKit,
            QStringLiteral("DI.DI_REFERENCE, DI.DI_CODE, COUNT(DISTINCT DI.DI_ID) AS FI_QUANTITY"), from,
            where.arg(2).arg(2), QStringLiteral("DI.DI_REFERENCE, DI.DI_CODE"), QStringLiteral("DR.GR_ID"));
  // Loaded as FI_QUANTITY_START: these are drawing items, and the header table's handler turns
  // them into headers by dividing by the number of outlets.
  loadCount(kbmMemTable_Header,
            QStringLiteral("DI.DI_REFERENCE, DI.DI_CODE, COUNT(DISTINCT DI.DI_ID) AS FI_QUANTITY_START"), from,
            where.arg(3).arg(1), QStringLiteral("DI.DI_REFERENCE, DI.DI_CODE"), QStringLiteral("DR.GR_ID"));
}

// The calculation writes its rows straight into the table. The table is emptied first, so the
// method can be called again without doubling them.
void TEquipmentList::AddRefrigerantToProvide() {
  kbmMemTable_Refrigerant_Load->EmptyTable();
  TRefrigerant_Load_Calculation calculation;
  calculation.CalculateRevision(RevisionId, kbmMemTable_Refrigerant_Load, GroupingMode);
  kbmMemTable_Refrigerant_Load->First();
}

// Reads the oil quantity stored with the quantitative drawings; drawings with none are left out by
// the statement. Emptying the table first lets the method be called again on its own.
void TEquipmentList::AddOilToProvide() {
  TMemTable* t = kbmMemTable_Oil_To_Provide;
  t->EmptyTable();
  TQ_User q;
  q.SQL().SetText(QStringLiteral("SELECT DISTINCT G.GR_ID, G.GR_OU_CODE, DR.DR_OIL_TO_PROVIDE FROM DRAWING DR "
                                 "JOIN GROUPS G ON G.GR_ID = DR.GR_ID WHERE DR.DR_QUANTITATIVE = 1 AND "
                                 "G.GR_OU_CODE IS NOT NULL AND DR.DR_OIL_TO_PROVIDE > 0 AND ") +
                  LEquipmentList(kDrawingOfRevision) + QStringLiteral(" ORDER BY G.GR_ID"));
  q.ParamByName(QStringLiteral("RE_ID")).SetValue(RevisionId);
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const QString unit = q.FieldByName(QStringLiteral("GR_OU_CODE"))->AsString();
    // Only these series take oil on site.
    if (!unit.contains(QLatin1String("KPWA")) && !unit.contains(QLatin1String("KVLY"))) continue;
    const double oil = q.FieldByName(QStringLiteral("DR_OIL_TO_PROVIDE"))->AsFloat();
    // For the whole revision there is one row, so 1.5 and 2 give a single line of 3.5. In grouping
    // mode the search is skipped and each drawing row read gives its own line under its grouping.
    if (!GroupingMode && t->Locate(QStringLiteral("FI_OIL_REFERENCE"), LEquipmentList(kOilReference))) {
      t->Edit();
      t->FieldByName(QStringLiteral("FI_QUANTITY"))->SetValue(t->FieldByName(QStringLiteral("FI_QUANTITY"))->AsFloat() + oil);
      t->Post();
    } else {
      appendRow(t, {{"FI_OIL_REFERENCE", LEquipmentList(kOilReference)},
                    {"FI_QUANTITY", oil},
                    {"GR_ID", GroupingMode ? q.FieldByName(QStringLiteral("GR_ID"))->Value() : QVariant(0)}});
    }
  }
  t->First();
}

// Sums the pipe lengths by diameter, in one pass per size column. An item has one length but up to
// three pipes, so its length counts once for each size it has: 5 m with a liquid and a gas pipe
// adds 5 m to each of the two diameters.
void TEquipmentList::AddPipeLengths() {
  TMemTable* t = kbmMemTable_Piping;
  t->EmptyTable();
  const int unit = Manager ? Manager->DisplayUnit : 0;
  for (const char* column : {"DI_LIQUID_PIPE_SIZE", "DI_LP_GAZ_PIPE_SIZE", "DI_HP_GAZ_PIPE_SIZE"}) {
    // Each item once; sizes are texts, read with either decimal separator and summed by value.
    TQ_User q;
    q.SQL().SetText(QStringLiteral("SELECT DISTINCT DI.DI_ID, DR.GR_ID, DI.%1 AS PIPE_SIZE, DI.DI_PIPING_LENGTH "
                                   "FROM DRAWING_ITEMS DI JOIN DRAWING DR ON DR.DR_ID = DI.DR_ID "
                                   "WHERE DR.DR_QUANTITATIVE = 1 AND DI.DI_TARGET = 2 AND DI.%1 IS NOT NULL AND ")
                        .arg(LEquipmentList(column)) +
                    LEquipmentList(kDrawingOfRevision));
    q.ParamByName(QStringLiteral("RE_ID")).SetValue(RevisionId);
    q.Open();
    // Keyed by grouping and numeric size, so "9,52" and "9.52" fall under one diameter. The map
    // also sorts the new rows of each pass by grouping, then by size.
    std::map<std::pair<int, double>, double> lengths;
    for (; !q.Eof(); q.Next()) {
      const double size = StrToFloatDotComma(q.FieldByName(QStringLiteral("PIPE_SIZE"))->AsString().trimmed(), true);
      // A size that reads as zero is no pipe and gets no row.
      if (size == 0) continue;
      const int grouping = GroupingMode ? q.FieldByName(QStringLiteral("GR_ID"))->AsInteger() : 0;
      lengths[{grouping, size}] += q.FieldByName(QStringLiteral("DI_PIPING_LENGTH"))->AsFloat();
    }
    for (const auto& [key, length] : lengths) {
      // The number is written back in one fixed form with a decimal point, such as "15.88". The
      // search by text below depends on it to recognise a size added by an earlier pass.
      const QString size = QString::number(key.second);
      const bool found = GroupingMode ? t->Locate(QStringLiteral("GR_ID;PIPE_SIZE"), QVariantList{key.first, size})
                                      : t->Locate(QStringLiteral("PIPE_SIZE"), size);
      // The diameter was already listed from another column: 10 m of liquid pipe and 4 m of gas
      // pipe of the same size make one row of 14 m.
      if (found) {
        t->Edit();
        t->FieldByName(QStringLiteral("FI_QUANTITY"))->SetValue(t->FieldByName(QStringLiteral("FI_QUANTITY"))->AsFloat() +
                                                                length);
        t->Post();
        continue;
      }
      // Read beside the lengths, with the desktop's decimal separator as they are.
      const QString display =
          DataModule_Reference ? DataModule_Reference->PipeDiameterShown(size, unit, unit == 0) : LocalizeNumberText(size);
      appendRow(t, {{"PIPE_SIZE", size},
                    {"PIPE_SIZE_DISPLAY", display},
                    {"FI_QUANTITY", length},
                    {"GR_ID", GroupingMode ? QVariant(key.first) : QVariant()}});
    }
  }
  t->First();
}

// Makes each article table a detail of the grouping table through GR_ID. From here on, moving in
// the grouping table changes the rows the others show. resetTables undoes this before the next
// build.
void TEquipmentList::linkToGroupings() {
  for (TMemTable* t : ArticleTables()) {
    t->SetMasterSource(DataSource_Group);
    t->SetMasterFields(QStringLiteral("GR_ID"));
    t->SetDetailFields(QStringLiteral("GR_ID"));
  }
  kbmMemTable_Group->First();
}

// Returns the distinct codes of a column in the order met, without empty ones. The codes carry no
// quotes, as they are meant to be bound as parameters. A closed table is opened, a null one gives
// an empty list, and the cursor is left on the first row.
QStringList TEquipmentList::QuotedCodeList(TDataSet* table, const QString& column) {
  QStringList codes;
  if (!table) return codes;
  if (!table->Active()) table->Open();
  TField* f = table->FieldByName(column);
  for (table->First(); !table->Eof(); table->Next()) {
    const QString code = f->AsString();
    if (!code.isEmpty() && !codes.contains(code)) codes << code;
  }
  table->First();
  return codes;
}

// Writes what the last build left in the tables and reads no selection data itself. GroupingMode
// must still be that of the build, because the split by grouping relies on the links made then.
void TEquipmentList::WriteExport(QIODevice* stream) {
  // Reference, article code and quantity of each table (the header branches export their item
  // count, the optional central control no quantity).
  const auto columns = [](std::initializer_list<const char*> names) {
    QStringList list;
    for (const char* n : names) list << LEquipmentList(n);
    return list;
  };
  const QStringList ir = columns({"lkup_ir_reference", "lkup_ir_code_uldo", "FI_QUANTITY"});
  // The export follows this order and contains only these tables; adding a table to ArticleTables
  // does not export it.
  const QList<std::pair<TMemTable*, QStringList>> tables = {
      {kbmMemTable_OU, columns({"OU_REFERENCE", "lkup_ou_code_uldo", "FI_QUANTITY"})},
      {kbmMemTable_IU, columns({"lkup_iu_reference", "lkup_iu_code_uldo", "FI_QUANTITY"})},
      {kbmMemTable_CHBox, columns({"lkup_ch_reference", "lkup_ch_code_uldo", "FI_QUANTITY"})},
      {kbmMemTable_RCS, columns({"lkup_rc_reference", "lkup_rc_code_uldo", "FI_QUANTITY"})},
      {kbmMemTable_CSS, columns({"lkup_ss_reference", "lkup_ss_code_uldo", "RE_NUMBER_OF_CSS"})},
      {kbmMemTable_CCS_Gateway,
       columns({"lkup_ccs_gateway_reference", "lkup_ccs_gateway_code_uldo", "RE_NUMBER_OF_CSS"})},
      {kbmMemTable_SMS_Gateway, columns({"lkup_sms_gateway_reference", "lkup_sms_gateway_code_uldo"})},
      {kbmMemTable_IU_Gateway, ir},
      {kbmMemTable_Timer, columns({"lkup_ti_reference", "lkup_ti_code_uldo", "FI_QUANTITY"})},
      {kbmMemTable_Dravolenti_Kit, columns({"lkup_dk_reference", "lkup_dk_code_uldo", "FI_QUANTITY"})},
      {kbmMemTable_Remote_Sensor, columns({"RS_REFERENCE", "lkup_rs_code_uldo", "FI_QUANTITY"})},
      {kbmMemTable_Panel, ir},
      {kbmMemTable_Infrared_Receiver, ir},
      {kbmMemTable_Motion_Sensor, ir},
      {kbmMemTable_VOR_Attenuator, ir},
      {kbmMemTable_VOR_Exchanger, ir},
      {kbmMemTable_QTB4R, ir},
      {kbmMemTable_EEV, ir},
      {kbmMemTable_Dry_Contact, ir},
      {kbmMemTable_Pipe_Kit, columns({"OU_INTER_MODULE_KIT", "FI_QUANTITY"})},
      {kbmMemTable_MultiKit, columns({"DI_REFERENCE", "lkup_mk_code_uldo", "FI_QUANTITY"})},
      {kbmMemTable_Header, columns({"DI_REFERENCE", "lkup_mk_code_uldo", "FI_QUANTITY_START"})},
  };
  // A filter left on the table would keep rows out of the export. It is not put back afterwards.
  kbmMemTable_IU->SetFiltered(false);  // the heat-exchanger section's filter
  const auto writeAll = [&] {
    for (const auto& [table, names] : tables) WriteMemTableCsv(table, stream, names);
  };
  // Without groupings the tables are not linked, so one pass writes all their rows.
  if (!GroupingMode) {
    writeAll();
    return;
  }
  // Each grouping's block in turn: the tables follow the grouping table's current row.
  for (kbmMemTable_Group->First(); !kbmMemTable_Group->Eof(); kbmMemTable_Group->Next()) writeAll();
  // Puts the linked tables back on the first grouping, as they were after the build.
  kbmMemTable_Group->First();
}
