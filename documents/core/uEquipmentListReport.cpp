/*
 * Lays out the printed equipment list and feeds it from the in-memory tables of a TEquipmentList.
 * A constant table describes the article kinds; each entry becomes a section with its own
 * pipeline, whose field requests answerArticle turns into table columns. The constructor creates
 * the list and then the layout; Build refills the tables later and chooses between one list per
 * grouping and one for the whole revision. That choice is held in the main report's DataPipeline,
 * which the header text and the detail band test while printing, so Build has to run first. Field
 * providings and electrical materials bypass answerArticle and read their tables through plain
 * database pipelines.
 */
#include "documents/core/uEquipmentListReport.h"

#include "app/uReportLayout.h"
#include "documents/core/uEquipmentList.h"
#include "documents/core/uArticleReport.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/report/ppPipeline.h"
#include "platform/report/ppReport.h"

namespace {

// Decodes as Latin-1, so it suits plain ASCII names and titles; a UTF-8 text such as "dm³" would
// come out garbled and needs fromUtf8 or QStringLiteral instead.
QString SEquipmentListReport(const char* text) { return QString::fromLatin1(text); }

// Field names are compared without regard to case, so a request for "fi_quantity" is answered like
// "FI_QUANTITY".
bool same(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// A number of 0 prints as an empty cell.
QVariant blankZero(const QVariant& v) {
  // A missing value and a numeric zero both end as the same empty QVariant; a value that passes
  // keeps its original type.
  if (!v.isValid() || v.isNull()) return {};
  bool ok = false;
  const double d = v.toDouble(&ok);
  // The type test spares text: an integer 0 is blanked, but the string "0" converts to 0 as well
  // and is still returned, since it may be a code or a name.
  if (ok && d == 0 && v.typeId() != QMetaType::QString) return {};
  return v;
}

// What one article pipeline answers: the reference, the article code under its report name,
// the quantity and the description, and any column of its table by name.
struct TArticleSpec {
  const char* name;  // after "ppJITPipeline_"
  const char* title;
  // A pointer to member, not a table: the constant entries exist before any TEquipmentList does,
  // and the table is looked up in the report's own list when it is needed.
  TMemTable* TEquipmentList::*table;
  const char* reference;
  // The name the report asks for, which differs from the table column that holds the code;
  // answerArticle maps it to codeSource.
  const char* codeName;
  // Null when the table has no code column to read: the code cell is then answered with an empty
  // string.
  const char* codeSource;
  const char* quantity;     // null: always 1
  const char* description;  // null: none
  // Heading of the description column. Without it the section gets no such column, even if
  // description is set, as for CHBox and Remote_Sensor.
  const char* descriptionCaption;
  // False leaves out the total line, as for EXV, whose section has no quantity column to add up.
  bool total = true;
  // True passes the quantity on as it is, so that a 0 is printed and not blanked; Pipe_Kit uses
  // it.
  bool zeroQuantityShown = false;
};

using E = TEquipmentList;
// The order of the entries is the order of the sections on paper and of ArticlePipelines. The
// pipelines keep references to these entries, so the array must stay in static storage. IU and EXV
// share one table and differ by the filter set in buildArticleSections.
const TArticleSpec kArticles[] = {
    {"OU", "Outdoor Units", &E::kbmMemTable_OU, "OU_REFERENCE", "OU_CODE_ULDO", "lkup_ou_code_uldo", "FI_QUANTITY",
     nullptr, nullptr},
    {"IU", "Indoor Units", &E::kbmMemTable_IU, "lkup_iu_reference", "IU_CODE_ULDO", "lkup_iu_code_uldo",
     "FI_QUANTITY", nullptr, nullptr},
    {"EXV", "Heat exchanger volumes adapted to DX-Kit", &E::kbmMemTable_IU, "lkup_iu_reference", "IU_CODE_ULDO",
     "lkup_iu_code_uldo", "FI_QUANTITY", nullptr, nullptr, false},
    {"CHBox", "CH Box", &E::kbmMemTable_CHBox, "lkup_ch_reference", "CH_CODE_ULDO", "lkup_ch_code_uldo",
     "FI_QUANTITY", "lkup_ch_description", nullptr},
    {"RCS", "Remote Control System", &E::kbmMemTable_RCS, "lkup_rc_reference", "RC_CODE_ULDO", "lkup_rc_code_uldo",
     "FI_QUANTITY", "lkup_rc_description", "Type of remote control system"},
    {"CSS", "Central Control System", &E::kbmMemTable_CSS, "lkup_ss_reference", "CSS_CODE_ULDO", "lkup_ss_code_uldo",
     "RE_NUMBER_OF_CSS", "lkup_ss_description", "Type of central control system"},
    {"CCS_Gateway", "Central Control System Gateway", &E::kbmMemTable_CCS_Gateway, "lkup_ccs_gateway_reference",
     "CSS_GATEWAY_CODE_ULDO", "lkup_ccs_gateway_code_uldo", "RE_NUMBER_OF_CSS", "lkup_ccs_gateway_description",
     "Type of central control system gateway"},
    {"SMS_Gateway", "Optional Central Control System", &E::kbmMemTable_SMS_Gateway, "lkup_sms_gateway_reference",
     "SMS_GATEWAY_CODE_ULDO", "lkup_sms_gateway_code_uldo", nullptr, "lkup_sms_gateway_description",
     "Type of central control system"},
    {"IU_Gateway", "Indoor units gateway", &E::kbmMemTable_IU_Gateway, "lkup_ir_reference", "IR_CODE_ULDO",
     "lkup_ir_code_uldo", "FI_QUANTITY", "lkup_ir_description", "TYPE"},
    {"Timer", "Control system accessories : Timer", &E::kbmMemTable_Timer, "lkup_ti_reference", "TI_CODE_ULDO",
     "lkup_ti_code_uldo", "FI_QUANTITY", nullptr, nullptr},
    {"Screen", "Control system accessories : Screen", &E::kbmMemTable_Screen, "lkup_sc_reference", "SC_CODE_ULDO",
     "lkup_sc_code_uldo", "FI_QUANTITY", nullptr, nullptr},
    {"Dravolenti_Kit", "Control system accessories : Dravolenti Kit", &E::kbmMemTable_Dravolenti_Kit,
     "lkup_dk_reference", "DK_CODE_ULDO", "lkup_dk_code_uldo", "FI_QUANTITY", nullptr, nullptr},
    {"Remote_Sensor", "Control system accessories : Remote Sensor", &E::kbmMemTable_Remote_Sensor, "RS_REFERENCE",
     "RS_CODE_ULDO", "lkup_rs_code_uldo", "FI_QUANTITY", "FI_DESCRIPTION", nullptr},
    {"Panel", "Control system accessories : Panels", &E::kbmMemTable_Panel, "lkup_ir_reference", "IR_CODE_ULDO",
     "lkup_ir_code_uldo", "FI_QUANTITY", "lkup_ir_description", "TYPE"},
    {"Infrared_Receiver", "Control system accessories : Infrared Receivers", &E::kbmMemTable_Infrared_Receiver,
     "lkup_ir_reference", "IR_CODE_ULDO", "lkup_ir_code_uldo", "FI_QUANTITY", "lkup_ir_description", "TYPE"},
    {"Motion_Sensor", "Control system accessories : Motion Sensor", &E::kbmMemTable_Motion_Sensor,
     "lkup_ir_reference", "IR_CODE_ULDO", "lkup_ir_code_uldo", "FI_QUANTITY", "lkup_ir_description", "TYPE"},
    {"VOR_Attenuator", "Control system accessories : VOR Attenuators", &E::kbmMemTable_VOR_Attenuator,
     "lkup_ir_reference", "IR_CODE_ULDO", "lkup_ir_code_uldo", "FI_QUANTITY", "lkup_ir_description", "TYPE"},
    {"VOR_Exchanger", "Control system accessories : VOR Exchangers", &E::kbmMemTable_VOR_Exchanger,
     "lkup_ir_reference", "IR_CODE_ULDO", "lkup_ir_code_uldo", "FI_QUANTITY", "lkup_ir_description", "TYPE"},
    {"QTB4R", "Control system accessories : QTB4R", &E::kbmMemTable_QTB4R, "lkup_ir_reference", "IR_CODE_ULDO",
     "lkup_ir_code_uldo", "FI_QUANTITY", "lkup_ir_description", "TYPE"},
    {"EEV", "Control system accessories : EEV", &E::kbmMemTable_EEV, "lkup_ir_reference", "IR_CODE_ULDO",
     "lkup_ir_code_uldo", "FI_QUANTITY", "lkup_ir_description", "TYPE"},
    {"Dry_Contact", "Control system accessories : Dry Contact Kit", &E::kbmMemTable_Dry_Contact, "lkup_ir_reference",
     "IR_CODE_ULDO", "lkup_ir_code_uldo", "FI_QUANTITY", "lkup_ir_description", "TYPE"},
    {"Pipe_Kit", "Branch Kit : Pipe Connection Kit", &E::kbmMemTable_Pipe_Kit, "OU_INTER_MODULE_KIT", "CODE_ULDO",
     nullptr, "FI_QUANTITY", nullptr, nullptr, true, true},
    {"MultiKit", "Branch Kit : MultiKit", &E::kbmMemTable_MultiKit, "DI_REFERENCE", "MK_CODE_ULDO",
     "lkup_mk_code_uldo", "FI_QUANTITY", nullptr, nullptr},
    {"Header", "Branch Kit : Header branch", &E::kbmMemTable_Header, "DI_REFERENCE", "MK_CODE_ULDO",
     "lkup_mk_code_uldo", "FI_QUANTITY", nullptr, nullptr},
};

// The report's other texts with their constants.
const std::pair<const char*, const char*> kReportTexts[] = {
    {"EQUIPMENT LIST", "_Report_Equipment_List"},
    {"PUBLISHED BY", "_Report_Published_By"},
    {"PRODUCT REFERENCE", "_Report_Col_Product_Reference"},
    {"VELTORA CODE", "_Report_Col_Veltora_Code"},
    {"QUANTITY", "_Report_Col_Quantity"},
    {"TOTAL", "_Report_Total"},
    {"Nominal Cooling Capacity (kW)", "_Report_Col_Nominal_Cooling"},
    {"Nominal Heating Capacity (kW)", "_Report_Col_Nominal_Heating"},
    {"Min - Max volume (dm³)", "_Report_Col_Volume"},
    {"Minimum Cooling Capacity (kW)", "_Report_Col_Min_Cooling"},
    {"Maximum Heating Capacity (kW)", "_Report_Col_Max_Heating"},
    {"Type of remote control system", "_Report_Col_RCS_Type"},
    {"Type of central control system", "_Report_Col_CCS_Type"},
    {"Type of central control system gateway", "_Report_Col_CCS_Gateway_Type"},
    {"TYPE", "_Report_Col_Type"},
    {"1- VELTORA AIR CONDITIONING EQUIPMENT", "_Report_Section_Equipment"},
    {"2- FIELD PROVIDINGS", "_Report_Section_Field"},
    {"Electrical Materials", "_Report_Section_Electrical"},
    {"Piping Materials", "_Report_Title_Piping"},
    {"PIPE SIZE", "_Report_Col_Pipe_Size"},
    {"TOTAL LENGTH (m)", "_Report_Col_Total_Length"},
    {"Refrigerant", "_Report_Title_Refrigerant"},
    {"REFRIGERANT TYPE", "_Report_Col_Refrigerant_Type"},
    {"QUANTITY to be provided (kg) ", "_Report_Col_Refrigerant_Quantity"},
    {"Oil", "_Report_Title_Oil"},
    {"OIL TYPE", "_Report_Col_Oil_Type"},
    {"QUANTITY to be provided (l) ", "_Report_Col_Oil_Quantity"},
    {"Electrical cables", "_Report_Title_Cables"},
    {"RECOMMENDED ELECTRICAL CABLE SIZE", "_Report_Col_Cable_Size"},
    {"PURPOSE", "_Report_Col_Purpose"},
    {"Electrical protection", "_Report_Title_Protection"},
    {"CIRCUIT BREAKER CAPACITY", "_Report_Col_Breaker"},
};

// Columns of the indoor-unit pipelines that come from the calculated capacities.
const std::pair<const char*, const char*> kIndoorExtras[] = {{"IU_NOMIN_COOL_CAP", "lkup_iu_nomin_cool_cap"},
                                                             {"IU_NOMIN_HEAT_CAP", "lkup_iu_nomin_heat_cap"},
                                                             {"IU_MIN_COOL_CAP", "lkup_iu_min_cool_cap"},
                                                             {"IU_MAX_HEAT_CAP", "lkup_iu_max_heat_cap"}};

// Translates a report field into a value of the table's current row. The fixed report names are
// tried first, then the indoor capacities, and last a column of that very name, so a fixed name
// hides a table column that is called the same. An unknown name gives an empty value, not an
// error.
QVariant answerArticle(const TArticleSpec& spec, TDataSet* t, const QString& field) {
  if (same(field, "FI_REFERENCE")) {
    // The test below is on the table and not on the entry's name, so it covers both IU and EXV:
    // "KVL3PE-1" loses its last two characters and is answered as "KVL3PE".
    QString reference = t->FieldByName(SEquipmentListReport(spec.reference))->AsString();
    // The two-part unit is listed under its common reference.
    if (spec.table == &E::kbmMemTable_IU && reference.contains(QLatin1String("KVL3PE-1"))) reference.chop(2);
    return reference;
  }
  // Pipe_Kit takes the empty branch: it names CODE_ULDO as its code but has no source column.
  if (same(field, spec.codeName)) return spec.codeSource ? t->FieldByName(SEquipmentListReport(spec.codeSource))->AsString() : QString();
  if (same(field, "FI_QUANTITY")) {
    // SMS_Gateway has no quantity column, so each of its rows counts as one piece and the
    // section's total still has something to add.
    if (!spec.quantity) return 1;
    const QVariant v = t->FieldByName(SEquipmentListReport(spec.quantity))->Value();
    return spec.zeroQuantityShown ? v : blankZero(v);
  }
  // When the entry has no description source, the request falls through to the column lookup at
  // the end.
  if (same(field, "FI_DESCRIPTION") && spec.description) return t->FieldByName(SEquipmentListReport(spec.description))->AsString();
  if (same(field, "IU_HE_VOLUME")) return t->FieldByName(QStringLiteral("lkup_iu_he_volume"))->AsString();
  // These requests lack the "lkup_" prefix of the real columns: IU_NOMIN_COOL_CAP reads
  // lkup_iu_nomin_cool_cap. A capacity of 0 is left blank.
  for (const auto& [name, source] : kIndoorExtras)
    if (same(field, name)) return blankZero(t->FieldByName(SEquipmentListReport(source))->Value());
  // Serves the columns asked for under their own names, such as OU_NOMINAL_COOLING_CAPACITY and
  // the OU_GROUP fields. FindField is tested for null, so a column the table lacks just leaves the
  // cell empty.
  if (TField* f = t->FindField(field)) return blankZero(f->Value());
  return {};
}

}  // namespace

// The list must exist before build(), which binds pipelines to its grouping source and its tables.
// Being its parent, the report object also deletes it.
TEquipmentListReport::TEquipmentListReport(QObject* parent) : QObject(parent) {
  List = new TEquipmentList(this);
  build();
}

QList<QPair<QString, QString>> TEquipmentListReport::LabelKeys() {
  // The article kinds' titles, then the shared texts.
  QList<QPair<QString, QString>> keys;
  // An article title's key is made from the entry's name: "Outdoor Units" of the entry "OU" gets
  // "_Report_Title_OU". Renaming an entry therefore changes its key too.
  for (const TArticleSpec& spec : kArticles) keys << qMakePair(SEquipmentListReport(spec.title), QStringLiteral("_Report_Title_") + SEquipmentListReport(spec.name));
  // The English text is read as UTF-8 because of the "³" in the volume caption; the keys are plain
  // ASCII.
  for (const auto& [english, key] : kReportTexts) keys << qMakePair(QString::fromUtf8(english), SEquipmentListReport(key));
  return keys;
}

// The mode has to be set before the list is built, because the tables are filled according to it.
// A result of false does not mean empty tables: the other articles are built even without outdoor
// units.
bool TEquipmentListReport::Build(bool byGroup) {
  List->GroupingMode = byGroup;
  const bool hasOutdoorUnits = List->BuildEquipmentList();
  // Besides driving the main report, this is the flag that the header and detail handlers compare
  // with ppDBPipeline_Group. With null, no grouping name is shown and the electrical tables stay
  // as the build filled them.
  ppReport_Main->DataPipeline = List->GroupingMode ? ppDBPipeline_Group : nullptr;
  return hasOutdoorUnits;
}

// Turns each kArticles entry into a pipeline and a section in the given band. The table is fetched
// through List when the pipeline asks for it, and the cell values come from answerArticle.
void TEquipmentListReport::buildArticleSections(TppBand* band) {
  for (const TArticleSpec& spec : kArticles) {
    const bool exv = QLatin1String(spec.name) == QLatin1String("EXV");
    const bool iu = QLatin1String(spec.name) == QLatin1String("IU");
    // Stays empty for kinds with a table of their own; the two that share the indoor-unit table
    // need it to set the right filter.
    std::function<void(TDataSet*)> prepare;
    if (exv || iu)
      prepare = [exv](TDataSet* t) {
        // The heat-exchanger section reads the indoor units of type "EXV" only.
        if (exv) {
          // Both the flag and the text are checked, so a different filter is replaced while the
          // right one is left alone.
          if (!t->Filtered() || t->Filter() != QLatin1String("IS_IU_TYPE='EXV'")) {
            t->SetFilter(QStringLiteral("IS_IU_TYPE='EXV'"));
            t->SetFiltered(true);
          }
        } else if (t->Filtered()) {
          // Undoes the filter of the EXV section. Without this, a later pass over the indoor units
          // would list the "EXV" type alone.
          t->SetFiltered(false);
        }
      };
    // Capturing spec by reference is sound because it refers to an element of the static
    // kArticles, which outlives the loop.
    TppJITPipeline* p = NewTablePipeline(
        this, QStringLiteral("ppJITPipeline_") + SEquipmentListReport(spec.name), [this, &spec]() -> TDataSet* { return List->*spec.table; },
        [&spec](TDataSet* t, const QString& field) { return answerArticle(spec, t, field); }, prepare);
    ArticlePipelines << p;
    // The widths of a full row add up to the section width of 184.6: 50 + 30 + 25 + 40 + 39.6 for
    // units, 50 + 30 + 25 + 79.6 with a description, and 50 + 30 + 35 + 35 + 34.6 for EXV. A
    // changed width has to be balanced in the same row.
    QList<TArticleColumn> columns = {{QStringLiteral("PRODUCT REFERENCE"), QStringLiteral("FI_REFERENCE"), 50},
                                     {QStringLiteral("VELTORA CODE"), SEquipmentListReport(spec.codeName), 30}};
    if (exv) {
      columns << TArticleColumn{QStringLiteral("Min - Max volume (dm³)"), QStringLiteral("IU_HE_VOLUME"), 35}
              << TArticleColumn{QStringLiteral("Minimum Cooling Capacity (kW)"), QStringLiteral("IU_MIN_COOL_CAP"), 35}
              << TArticleColumn{QStringLiteral("Maximum Heating Capacity (kW)"), QStringLiteral("IU_MAX_HEAT_CAP"), 34.6};
    } else {
      columns << TArticleColumn{QStringLiteral("QUANTITY"), QStringLiteral("FI_QUANTITY"), 25};
      if (iu || QLatin1String(spec.name) == QLatin1String("OU")) {
        const bool outdoor = !iu;
        // Outdoor capacities are columns of the table itself, while the indoor names go through
        // kIndoorExtras.
        columns << TArticleColumn{QStringLiteral("Nominal Cooling Capacity (kW)"),
                                  outdoor ? QStringLiteral("OU_NOMINAL_COOLING_CAPACITY") : QStringLiteral("IU_NOMIN_COOL_CAP"), 40}
                << TArticleColumn{QStringLiteral("Nominal Heating Capacity (kW)"),
                                  outdoor ? QStringLiteral("OU_NOMINAL_HEATING_CAPACITY") : QStringLiteral("IU_NOMIN_HEAT_CAP"), 39.6};
      } else if (spec.description && spec.descriptionCaption) {
        columns << TArticleColumn{SEquipmentListReport(spec.descriptionCaption), QStringLiteral("FI_DESCRIPTION"), 79.6, true};
      }
    }
    TppSubReport* sub = AddArticleSection(band, QStringLiteral("ppSubReport_") + SEquipmentListReport(spec.name), SEquipmentListReport(spec.title), p,
                                          columns, spec.total ? QStringLiteral("FI_QUANTITY") : QString());
    // What follows applies to outdoor units alone, the one kind whose rows can be modules of a
    // combined unit.
    if (QLatin1String(spec.name) != QLatin1String("OU")) continue;
    // A combined unit's line above its modules: reference, number and capacities.
    TppChildReport* child = sub->ChildReport();
    // Rows with the same OU_GROUP_REF in succession form one group, so the modules of a combined
    // unit have to be adjacent in the table.
    TppGroup* group = child->AddGroup(QStringLiteral("OU_GROUP_REF"));
    group->KeepTogether = true;
    TppBand* header = group->HeaderBand();
    header->SetHeight(5);
    // The offsets repeat the column positions of the section above: quantity starts at 50 + 30 =
    // 80, cooling at 80 + 25 = 105 and heating at 105 + 40 = 145. Move them together with the
    // outdoor column widths.
    const std::pair<const char*, double> fields[] = {{"OU_GROUP_REF", 0},
                                                     {"OU_GROUP_QTY", 80},
                                                     {"OU_GROUP_NOM_COOL_CAP", 105},
                                                     {"OU_GROUP_NOM_HEAT_CAP", 145}};
    for (const auto& [field, left] : fields) {
      auto* t = new TppDBText(header);
      t->SetBand(header);
      t->DataPipeline = p;
      t->DataField = SEquipmentListReport(field);
      t->Font.Size = 8;
      t->Font.Bold = true;
      t->SetBoundsInUnits(left, 0.5, 38, 4);
    }
    TppBand* footer = group->FooterBand();
    footer->SetHeight(1.5);
    auto* line = new TppLine(footer);
    line->SetBand(footer);
    line->Style = TppPenStyle::psDot;
    line->SetBoundsInUnits(0, 0.5, 184.6, 1);
    // Single units print without a group line.
    const auto combined = [p](TppBand* b) {
      // Visibility is set anew at each print of the band, since a single unit that hid it may be
      // followed by a combined one.
      b->Visible = !p->GetFieldValue(QStringLiteral("OU_GROUP")).toString().isEmpty();
    };
    header->BeforePrint = combined;  // ppGroupHeaderBandOUBeforePrint
    footer->BeforePrint = combined;
  }
}

// Creates the fixed layout once, from the constructor, before any data is loaded. Whatever depends
// on the grouping mode is therefore decided in handlers that run during printing, not here.
void TEquipmentListReport::build() {
  TppReport* r = ppReport_Main = new TppReport(this);
  r->PrinterSetup.DocumentName = QStringLiteral("EQUIPMENT LIST");
  r->NoDataBehaviors = ndBlankReport;
  ppDBPipeline_Group = new TppDBPipeline(this);
  ppDBPipeline_Group->SetName(QStringLiteral("ppDBPipeline_Group"));
  ppDBPipeline_Group->SetDataSource(List->DataSource_Group);
  // ppHeaderBand_MainBeforePrint: the grouping's name under the title in grouping mode.
  ppLabel_Group = AddListHeaderAndFooter(r, QStringLiteral("EQUIPMENT LIST"), [this] {
    // Compared when the text is asked for, because Build sets DataPipeline only after this layout
    // exists.
    return ppReport_Main->DataPipeline == ppDBPipeline_Group
               ? ppDBPipeline_Group->GetFieldValue(QStringLiteral("GR_SHORT_NAME")).toString()
               : QString();
  });
  // Each grouping's list starts a page and numbers its pages from 1.
  TppGroup* perGrouping = r->AddGroup(QStringLiteral("GR_ID"));
  perGrouping->NewPage = true;
  perGrouping->ResetPageNo = true;

  TppBand* detail = r->DetailBand();
  detail->SetHeight(0);
  // ppDetailBand_MainBeforePrint: each grouping's own cables and breakers.
  detail->BeforePrint = [this](TppBand*) {
    // The electrical tables are derived from the unit tables' current lines, which change with the
    // grouping. They must be recounted before section 3 of the grouping prints, or it would show
    // the cables and breakers of other lines.
    if (ppReport_Main->DataPipeline == ppDBPipeline_Group) List->BuildElectricalLists();
  };

  // The three sections, each a record of its own so that sections 1 and 2 open a page.
  auto* sections = new TppJITPipeline(this);
  sections->SetName(QStringLiteral("ppJITPipeline_Sections"));
  // Nothing is read from a table here: the three records are just the numbers of the sections.
  sections->OnOpenDataSet = [](TppJITPipeline* p) { p->SetRecordCount(3); };
  sections->OnGetFieldValue = [](TppJITPipeline* p, const QString& field) -> QVariant {
    // Records 0, 1 and 2 give pages 1, 2 and 2. The value changes between sections 1 and 2, which
    // starts a page, but not between 2 and 3, so the electrical materials follow the field
    // providings directly.
    if (same(field, "FI_PAGE")) return p->RecordIndex() == 0 ? 1 : 2;
    // Any other field name, FI_SECTION among them, gets the section number from 1 to 3.
    return p->RecordIndex() + 1;
  };
  auto* holder = new TppSubReport(detail);
  holder->SetBand(detail);
  holder->SetName(QStringLiteral("ppSubReport_Sections"));
  TppChildReport* body = holder->ChildReport();
  body->DataPipeline = sections;
  // A new page starts when FI_PAGE changes, which is why that field and not FI_SECTION is the
  // group's key.
  body->AddGroup(QStringLiteral("FI_PAGE"))->NewPage = true;
  TppBand* bodyDetail = body->DetailBand();
  bodyDetail->SetHeight(0);
  // Adds a numbered section with its heading and returns the detail band that its article sections
  // go into. The number must match the FI_SECTION of a record, or the section never shows.
  auto sectionOf = [bodyDetail, sections](int number, const char* name, const QString& heading) {
    auto* sub = new TppSubReport(bodyDetail);
    sub->SetBand(bodyDetail);
    sub->SetName(SEquipmentListReport(name));
    // The tops are 0.01, 0.02 and 0.03, so the three lie practically on one another; this works
    // because OnPrint shows a single one per record.
    sub->SetBoundsInUnits(0, number * 0.01, 184.6, 1);
    sub->OnPrint = [sections, number](TppComponent* c) {
      // On record 1, for example, FI_SECTION is 2: the field providings are shown and the other
      // two hidden.
      c->SetVisible(sections->GetFieldValue(QStringLiteral("FI_SECTION")).toInt() == number);
    };
    TppChildReport* child = sub->ChildReport();
    TppBand* title = child->TitleBand();
    title->SetHeight(10);
    AddReportLabel(title, heading, 0, 1, 184.6, 12, true);
    child->DetailBand()->SetHeight(0);
    return child->DetailBand();
  };
  buildArticleSections(sectionOf(1, "ppSubReport_Section1", QStringLiteral("1- VELTORA AIR CONDITIONING EQUIPMENT")));

  TppBand* piping = sectionOf(2, "ppSubReport_Piping", QStringLiteral("2- FIELD PROVIDINGS"));
  // For tables whose columns print as they are, so blankZero is not applied to them. Unlike the
  // article pipelines, which look up their table on request, these are bound to the table object
  // here once; a rebuild must refill that object and not replace it.
  auto dbPipeline = [this](TMemTable* table, const char* name) {
    auto* source = new TDataSource(this);
    source->SetDataSet(table);
    auto* p = new TppDBPipeline(this);
    p->SetName(SEquipmentListReport(name));
    p->SetDataSource(source);
    return p;
  };
  // FI_QUANTITY holds metres per pipe size in this table, not a number of pieces.
  AddArticleSection(piping, QStringLiteral("ppSubReport_Piping_Materials"), QStringLiteral("Piping Materials"),
                    dbPipeline(List->kbmMemTable_Piping, "ppDBPipeline_Piping"),
                    {{QStringLiteral("PIPE SIZE"), QStringLiteral("PIPE_SIZE_DISPLAY"), 60},
                     {QStringLiteral("TOTAL LENGTH (m)"), QStringLiteral("FI_QUANTITY"), 40}},
                    QString(), true);
  // The quantity caption ends in a space, as it does in kReportTexts. Keep the two spellings
  // identical, so that the printed text still equals the one LabelKeys returns; the oil caption is
  // the same case.
  AddArticleSection(piping, QStringLiteral("ppSubReport_Refrigerant"), QStringLiteral("Refrigerant"),
                    dbPipeline(List->kbmMemTable_Refrigerant_Load, "ppDBPipeline_Refrigerant"),
                    {{QStringLiteral("REFRIGERANT TYPE"), QStringLiteral("RE_REFERENCE"), 60},
                     {QStringLiteral("QUANTITY to be provided (kg) "), QStringLiteral("FI_REFRIGERANT_LOAD_PROVIDING"), 60}},
                    QString(), true);
  AddArticleSection(piping, QStringLiteral("ppSubReport_Oil"), QStringLiteral("Oil"),
                    dbPipeline(List->kbmMemTable_Oil_To_Provide, "ppDBPipeline_Oil"),
                    {{QStringLiteral("OIL TYPE"), QStringLiteral("FI_OIL_REFERENCE"), 60},
                     {QStringLiteral("QUANTITY to be provided (l) "), QStringLiteral("FI_QUANTITY"), 60}},
                    QString(), true);

  TppBand* electric = sectionOf(3, "ppSubReport_Electric", QStringLiteral("Electrical Materials"));
  AddArticleSection(electric, QStringLiteral("ppSubReport_Electric_Cable"), QStringLiteral("Electrical cables"),
                    dbPipeline(List->kbmMemTable_Electric_Cable, "ppDBPipeline_Electric_Cable"),
                    {{QStringLiteral("RECOMMENDED ELECTRICAL CABLE SIZE"), QStringLiteral("SIZE_CABLE"), 60},
                     {QStringLiteral("PURPOSE"), QStringLiteral("FI_PURPOSE"), 124.6, true}},
                    QString(), true);
  // SIZE_CABLE is also the column name in the breaker table, where it is printed as the breaker's
  // capacity. Unlike the cables, the breakers have a quantity, and the purpose column is 25
  // narrower to make room for it.
  AddArticleSection(electric, QStringLiteral("ppSubReport_Electric_Protection"), QStringLiteral("Electrical protection"),
                    dbPipeline(List->kbmMemTable_Electric_Protection, "ppDBPipeline_Electric_Protection"),
                    {{QStringLiteral("CIRCUIT BREAKER CAPACITY"), QStringLiteral("SIZE_CABLE"), 60},
                     {QStringLiteral("QUANTITY"), QStringLiteral("FI_QUANTITY"), 25},
                     {QStringLiteral("PURPOSE"), QStringLiteral("FI_PURPOSE"), 99.6, true}},
                    QString(), true);
}

