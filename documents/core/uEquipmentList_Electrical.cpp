// The electrical materials of the equipment list: cable sizes and circuit breakers of the units
// the list counts, read from the reference data.
#include <QList>

#include "app/uManager.h"
#include "app/uQ.h"
#include "documents/core/internal/uEquipmentListSql.h"
#include "documents/core/uEquipmentList.h"
#include "platform/data/NumberText.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"

namespace {

// Rebuilds two in-memory tables: cable sizes, one row per source and distinct size, and breaker
// ratings with their quantities. BuildElectricalLists reads the unit codes from the list's own
// tables and uses them as bound parameters to select reference rows. Cable rows need only a size
// and a purpose, so they are appended directly. Breaker rows are loaded family by family, given
// quantity and purpose, then merged with equal neighbours. Each merge rewrites the whole breaker
// table and relies on the sort order of the queries.
QString LEquipmentListElectrical(const char* text) { return QString::fromLatin1(text); }

// Without a Manager the key itself is returned, so a row still gets a purpose text.
QString translated(const char* key) { return Manager ? Manager->GetText(LEquipmentListElectrical(key)) : LEquipmentListElectrical(key); }

}  // namespace

// Writes one row per distinct size, not per unit: five codes that share two sizes give two rows,
// and no quantity is stored. Table and column names become part of the SQL text; only the codes
// are bound.
void TEquipmentList::addCableRows(const QString& table, const QString& column, const QString& codeColumn,
                                  const QStringList& codes, const QString& purposeKey) {
  if (codes.isEmpty()) return;
  TQ_Reference q;
  // A unit the catalogue gives no size for recommends no cable: no row with an empty size.
  q.SQL().SetText(QStringLiteral("SELECT DISTINCT %1 AS SIZE_CABLE FROM %2 WHERE %3 IN (%4) AND %1 IS NOT NULL")
                      .arg(column, table, codeColumn, equipment_list::CodeParams(codes)));
  // The placeholders were made from this same code list, so the values must come from it too, and
  // before the query opens.
  equipment_list::BindCodes(q, codes);
  q.Open();
  const QString purpose = translated(purposeKey.toLatin1().constData());
  for (; !q.Eof(); q.Next()) {
    kbmMemTable_Electric_Cable->Append();
    kbmMemTable_Electric_Cable->FieldByName(QStringLiteral("SIZE_CABLE"))
        ->SetValue(LocalizeNumberText(q.FieldByName(QStringLiteral("SIZE_CABLE"))->AsString(), true));
    kbmMemTable_Electric_Cable->FieldByName(QStringLiteral("FI_PURPOSE"))->SetValue(purpose);
    kbmMemTable_Electric_Cable->Post();
  }
}

void TEquipmentList::BuildElectricalLists() {
  TMemTable* cables = kbmMemTable_Electric_Cable;
  if (!cables->Active()) cables->CreateTable();
  cables->EmptyTable();
  const QStringList outdoor = QuotedCodeList(kbmMemTable_OU, QStringLiteral("GR_OU_CODE"));
  addCableRows(QStringLiteral("OUTDOOR_UNIT"), QStringLiteral("OU_POWER_SUPPLY_LINE_SIZE"), QStringLiteral("OU_CODE"),
               outdoor, QStringLiteral("_OU_Power_Supply_Line_Size"));
  // A filter on the indoor table could hide units from the code list. It is taken off first and
  // stays off when the method returns.
  kbmMemTable_IU->SetFiltered(false);
  const QStringList indoor = QuotedCodeList(kbmMemTable_IU, QStringLiteral("IS_IU_CODE"));
  addCableRows(QStringLiteral("INDOOR_UNIT"), QStringLiteral("IU_POWER_SUPPLY_LINE_SIZE"), QStringLiteral("IU_CODE"),
               indoor, QStringLiteral("_IU_Power_Supply_Line_Size"));
  const QStringList boxes = QuotedCodeList(kbmMemTable_CHBox, QStringLiteral("IS_CH_CODE"));
  addCableRows(QStringLiteral("CHBOX"), QStringLiteral("CH_POWER_SUPPLY_LINE_SIZE"), QStringLiteral("CH_CODE"), boxes,
               QStringLiteral("_CH_Power_Supply_Line_Size"));
  addCableRows(QStringLiteral("CENTRAL_STATION_SYSTEM"), QStringLiteral("SS_POWER_SUPPLY_LINE_SIZE"),
               QStringLiteral("SS_CODE"), QuotedCodeList(kbmMemTable_CSS, QStringLiteral("RE_CS_CODE")),
               QStringLiteral("_CCS_Power_Supply_Line_Size"));
  addCableRows(QStringLiteral("OUTDOOR_UNIT"), QStringLiteral("OU_COMMUNICATION_LINE_SIZE"), QStringLiteral("OU_CODE"),
               outdoor, QStringLiteral("_OU_Communication_Line_Size"));
  addCableRows(QStringLiteral("REMOTE_CONTROL_SWITCH"), QStringLiteral("RC_RCS_LINE_SIZE"), QStringLiteral("RC_CODE"),
               QuotedCodeList(kbmMemTable_RCS, QStringLiteral("IS_RC_CODE")), QStringLiteral("_RCS_Line_Size"));
  cables->First();

  TMemTable* breakers = kbmMemTable_Electric_Protection;
  if (!breakers->Active()) breakers->CreateTable();
  breakers->EmptyTable();
  // Each call appends its family below the earlier ones and merges, so this order is the row order
  // of the finished table.
  AddProtections(TProtectionFamily::Outdoor, outdoor);
  AddProtections(TProtectionFamily::Indoor, indoor);
  AddProtections(TProtectionFamily::Box, boxes);
}

// Loads the family's ratings with quantity 0, which FillPurposesAndMerge takes as the sign of a
// row still to be filled.
void TEquipmentList::AddProtections(TProtectionFamily family, const QStringList& codes) {
  if (codes.isEmpty()) return;
  QString sql;
  switch (family) {
    // The second sort key puts equal ratings of one voltage side by side, which the merge needs
    // since it compares only neighbours.
    case TProtectionFamily::Outdoor:
      // Three-phase units ("400/3/50") before single-phase ones ("230/1/50").
      sql = QStringLiteral("SELECT OU_CODE AS CODE, OU_CIRCUIT_BREAKER AS SIZE_CABLE, 0 AS FI_QUANTITY, OU_VOLTAGE "
                           "FROM OUTDOOR_UNIT WHERE OU_CODE IN (%1) ORDER BY OU_VOLTAGE DESC, OU_CIRCUIT_BREAKER");
      break;
    case TProtectionFamily::Indoor:
      sql = QStringLiteral("SELECT IU_CODE AS CODE, IU_CIRCUIT_BREAKER AS SIZE_CABLE, 0 AS FI_QUANTITY "
                           "FROM INDOOR_UNIT WHERE IU_CODE IN (%1) ORDER BY IU_CIRCUIT_BREAKER");
      break;
    case TProtectionFamily::Box:
      sql = QStringLiteral("SELECT CH_CODE AS CODE, CH_CIRCUIT_BREAKER AS SIZE_CABLE, 0 AS FI_QUANTITY "
                           "FROM CHBOX WHERE CH_CODE IN (%1) ORDER BY CH_CIRCUIT_BREAKER");
      break;
  }
  TQ_Reference q;
  q.SQL().SetText(sql.arg(equipment_list::CodeParams(codes)));
  equipment_list::BindCodes(q, codes);
  q.Open();
  kbmMemTable_Electric_Protection->LoadFromDataSet(&q, mtcpoAppend);
  FillPurposesAndMerge(family);
}

void TEquipmentList::FillPurposesAndMerge(TProtectionFamily family) {
  TMemTable* list = nullptr;
  QString key;
  switch (family) {
    case TProtectionFamily::Outdoor: list = kbmMemTable_OU, key = QStringLiteral("GR_OU_CODE"); break;
    case TProtectionFamily::Indoor: list = kbmMemTable_IU, key = QStringLiteral("IS_IU_CODE"); break;
    case TProtectionFamily::Box: list = kbmMemTable_CHBox, key = QStringLiteral("IS_CH_CODE"); break;
  }
  TMemTable* t = kbmMemTable_Electric_Protection;
  TField* code = t->FieldByName(QStringLiteral("CODE"));
  TField* size = t->FieldByName(QStringLiteral("SIZE_CABLE"));
  TField* purpose = t->FieldByName(QStringLiteral("FI_PURPOSE"));
  TField* quantity = t->FieldByName(QStringLiteral("FI_QUANTITY"));
  for (t->First(); !t->Eof(); t->Next()) {
    // The loop also passes rows of earlier families. A code absent from this family's list gives
    // an invalid value, and the row stays as it is.
    const QVariant lineQuantity = list->Lookup(key, code->AsString(), QStringLiteral("FI_QUANTITY"));
    if (!lineQuantity.isValid()) continue;
    t->Edit();
    // Only rows still at 0 take the listed quantity; a total from an earlier merge is kept.
    if (quantity->AsInteger() == 0) quantity->SetValue(lineQuantity.toInt());
    switch (family) {
      case TProtectionFamily::Outdoor: {
        const QString voltage = t->FieldByName(QStringLiteral("OU_VOLTAGE"))->AsString();
        QString text;
        // The middle part of the voltage gives the phases, 3 in "400/3/50". A voltage with neither
        // mark leaves the purpose empty.
        if (voltage.contains(QLatin1String("/3/"))) text = translated("_OU_Circuit_Breaker_ThreePhased");
        if (voltage.contains(QLatin1String("/1/"))) text = translated("_OU_Circuit_Breaker_SinglePhased");
        purpose->SetValue(text);
        break;
      }
      case TProtectionFamily::Indoor: purpose->SetValue(translated("_IU_Circuit_Breaker")); break;
      case TProtectionFamily::Box: purpose->SetValue(translated("_CH_Circuit_Breaker")); break;
    }
    t->Post();
  }
  // Consecutive rows of one rating and purpose become the first of them with their total.
  QList<QVariantList> rows;
  // Ratings 16, 16, 20 of one purpose with quantities 2, 3, 1 become 16 with 5 and 20 with 1. In
  // the order 16, 20, 16 they would stay three rows. Other fields, such as CODE, keep the first
  // row's values.
  for (t->First(); !t->Eof(); t->Next()) {
    QVariantList row;
    for (TField* f : t->Fields()) row << f->Value();
    if (!rows.isEmpty() && size->AsString() == rows.last().at(size->Index()).toString() &&
        purpose->AsString() == rows.last().at(purpose->Index()).toString()) {
      QVariant& total = rows.last()[quantity->Index()];
      total = total.toInt() + quantity->AsInteger();
      continue;
    }
    rows << row;
  }
  // The values were copied out above, so the table can be emptied and rewritten; each value goes
  // back by its field position.
  t->EmptyTable();
  for (const QVariantList& row : rows) {
    t->Append();
    for (int i = 0; i < row.size(); ++i) t->Fields()[i]->SetValue(row.at(i));
    t->Post();
  }
  t->First();
}
