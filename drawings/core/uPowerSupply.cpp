/*
 * Gathers the electrical supply data of a drawing's units into an in-memory table ordered for a
 * report. FillPowerSupplyTable walks the drawing's items, takes a code from the item or its
 * selection line, checks it against the loaded reference tables, reads the unit's values by query
 * and hands them to AddPowerSupplyRow, which appends a row or raises a count. The labels come from
 * the caller; CurrentPowerSupplyLabels reads them from the open data modules. The table needs its
 * fields before a row is added, so the filler defines them when the table is inactive.
 * EarthPicture stands apart from this and only draws a symbol.
 */
#include "drawings/core/uPowerSupply.h"

#include <QPainter>

#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uQ.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "platform/data/NumberText.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "selection/uDataModule_Selection.h"

namespace {

// A null dataset and a missing field both give an empty text, so callers need no checks of their
// own.
QString str(TDataSet* d, const char* f) {
  TField* field = d ? d->FindField(QString::fromLatin1(f)) : nullptr;
  return field ? field->AsString() : QString();
}

// The code is a current unit of the reference data held in memory.
bool inReference(TMemTable* table, const char* codeField, const QString& code) {
  if (!table) return true;  // nothing loaded: the reference query alone decides
  // Locate moves the table's current record when it finds the code, so the shared reference table
  // does not keep its position.
  return table->Locate(QString::fromLatin1(codeField), code);
}

}  // namespace

void DefinePowerSupplyTable(TMemTable* table) {
  table->Close();
  table->FieldDefs().Clear();
  for (const char* f : {"FI_CODE", "FI_REFERENCE", "FI_PROJECT", "FI_REVISION", "FI_GROUP", "FI_DRAWING"})
    table->FieldDefs().Add(QString::fromLatin1(f), ftString, 50);
  table->FieldDefs().Add(QStringLiteral("FI_PICTURE"), ftBlob);
  for (const char* f : {"FI_VOLTAGE", "FI_MAXIMUM_INTENSITY", "FI_CODE_POWER_SUPPLY", "FI_ELECTRICAL_PROT", "FI_POWER_SUPPLY_LINE"})
    table->FieldDefs().Add(QString::fromLatin1(f), ftString, 50);
  table->FieldDefs().Add(QStringLiteral("FI_SORT_ORDER"), ftInteger);
  table->FieldDefs().Add(QStringLiteral("FI_NUMBER"), ftInteger);
  // The index definitions are not cleared as the field definitions are, so this test keeps a
  // second call from adding the index twice.
  if (table->IndexDefs().IndexOf(QStringLiteral("Sort_Order")) < 0)
    table->IndexDefs().Add(QStringLiteral("Sort_Order"), QStringLiteral("FI_SORT_ORDER"));
  table->CreateTable();
}

void AddPowerSupplyRow(TMemTable* table, const TPowerSupplyLabels& labels, const TPowerSupplyValues& v) {
  // The modules of one combined unit share their code but not their reference: each is a row
  // of its own, two identical modules included.
  if (table->Locate(QStringLiteral("FI_CODE;FI_REFERENCE"), QVariantList{v.Code, v.Reference})) {
    // Only the count changes here; labels, picture and values stay as the first unit wrote them.
    // Three units of one code and reference leave one row whose FI_NUMBER went 1, 2, 3.
    table->Edit();
    table->FieldByName(QStringLiteral("FI_NUMBER"))->SetAsInteger(table->FieldByName(QStringLiteral("FI_NUMBER"))->AsInteger() + 1);
    table->Post();
    return;
  }
  table->Append();
  auto set = [table](const char* f, const QString& value) { table->FieldByName(QString::fromLatin1(f))->SetAsString(value); };
  set("FI_CODE", v.Code);
  set("FI_REFERENCE", v.Reference);
  set("FI_PROJECT", labels.Project);
  set("FI_REVISION", labels.Revision);
  set("FI_GROUP", labels.Group);
  set("FI_DRAWING", labels.Drawing);
  // A unit without a picture leaves the field of the new row unset.
  if (!v.Picture.isEmpty()) table->FieldByName(QStringLiteral("FI_PICTURE"))->SetAsBytes(v.Picture);
  // The catalogue's electrical texts are read on screen and paper: their numbers as numbers are shown.
  set("FI_VOLTAGE", LocalizeNumberText(v.Voltage));
  set("FI_MAXIMUM_INTENSITY", LocalizeNumberText(v.MaximumIntensity));
  set("FI_CODE_POWER_SUPPLY", v.Connection);
  set("FI_ELECTRICAL_PROT", LocalizeNumberText(v.CircuitBreaker));
  set("FI_POWER_SUPPLY_LINE", LocalizeNumberText(v.PowerSupplyLine, true));
  table->FieldByName(QStringLiteral("FI_SORT_ORDER"))->SetAsInteger(v.SortOrder);
  table->FieldByName(QStringLiteral("FI_NUMBER"))->SetAsInteger(1);
  table->Post();
}

QStringList ABConnectionFragments() {
  // The "Ek" heads take their supply through the outdoor unit's A-B terminals.
  static const QStringList fragments{QStringLiteral("KVL3Ek")};
  return fragments;
}

// Earlier rows are dropped first, so filling again does not add to old counts. Items that lack a
// code or a reference row are skipped one by one and the walk goes on.
void FillPowerSupplyTable(int drawingId, TMemTable* table, const TPowerSupplyLabels& labels) {
  if (!table->Active()) DefinePowerSupplyTable(table);
  table->EmptyTable();
  // Without the reference module these pointers stay null, and inReference then lets every code
  // through to the query.
  TMemTable* refOU = DataModule_Reference ? DataModule_Reference->kbmMemTable_Outdoor_Unit : nullptr;
  TMemTable* refIU = DataModule_Reference ? DataModule_Reference->kbmMemTable_Indoor_Unit : nullptr;
  TMemTable* refCH = DataModule_Reference ? DataModule_Reference->kbmMemTable_ChBox : nullptr;
  TMemTable* refSS = DataModule_Reference ? DataModule_Reference->kbmMemTable_Central_Station_System : nullptr;
  const QStringList abFragments = ABConnectionFragments();

  TQ_User items;
  // The left join keeps items that have no selection line: types 5 and 8 are read by their own
  // DI_CODE. Repeated units are not grouped here, because AddPowerSupplyRow does the counting.
  items.SQL().SetText(QStringLiteral(
      "SELECT D.DI_TYPE, D.DI_CODE, I.IS_IU_CODE, I.IS_CH_CODE FROM DRAWING_ITEMS D "
      "LEFT JOIN INDOOR_UNIT_SELECTION I ON I.IS_ID = D.IS_ID "
      "WHERE D.DR_ID = :DR_ID AND D.DI_TYPE IN (4, 5, 6, 8) ORDER BY D.DI_TYPE, D.DI_ID"));
  items.ParamByName(QStringLiteral("DR_ID")).SetAsInteger(drawingId);
  // Two queries are needed because modules must keep its place in the loop over a combined unit
  // while ref is reopened for each module.
  TQ_Reference ref;
  TQ_Reference modules;
  // Reopening discards the previous result, so a row's values must be read before the next call on
  // the same query. False means that no row has the code.
  auto open = [](TQ& q, const QString& sql, const QString& code) {
    q.Close();
    q.SQL().SetText(sql);
    q.ParamByName(QStringLiteral("CODE")).SetAsString(code);
    q.Open();
    return !q.IsEmpty();
  };
  const QString ouSql = QStringLiteral(
      "SELECT O.OU_REFERENCE, O.OU_PICTURE, O.OU_VOLTAGE, O.OU_MAXIMUM_INTENSITY, C.CO_REFERENCE, O.OU_CIRCUIT_BREAKER, "
      "O.OU_POWER_SUPPLY_LINE_SIZE FROM OUTDOOR_UNIT O LEFT JOIN CONNEXION C ON C.CO_CODE = O.CO_CODE_POWER_SUPPLY "
      "WHERE O.OU_CODE = :CODE");
  // Reads the row ref stands on, so a successful open with ouSql must come first. Code and
  // reference are passed in because a module's row shows a composed reference instead of its own.
  auto ouValues = [&](const QString& code, const QString& reference) {
    TPowerSupplyValues v;
    v.Code = code;
    v.Reference = reference;
    v.Picture = ref.FieldByName(QStringLiteral("OU_PICTURE"))->AsBytes();
    v.Voltage = str(&ref, "OU_VOLTAGE");
    v.MaximumIntensity = str(&ref, "OU_MAXIMUM_INTENSITY");
    v.Connection = str(&ref, "CO_REFERENCE");
    v.CircuitBreaker = str(&ref, "OU_CIRCUIT_BREAKER");
    v.PowerSupplyLine = str(&ref, "OU_POWER_SUPPLY_LINE_SIZE");
    v.SortOrder = 2;
    return v;
  };

  for (items.Open(); !items.Eof(); items.Next()) {
    const int type = items.FieldByName(QStringLiteral("DI_TYPE"))->AsInteger();
    const QString diCode = str(&items, "DI_CODE").trimmed();
    if (type == 4) {
      const QString code = str(&items, "IS_CH_CODE").trimmed();
      if (code.isEmpty() || !inReference(refCH, "CH_CODE", code)) continue;
      // The connection is an inner join here, so a box without a matching CONNEXION row is
      // skipped; the outdoor and indoor queries keep such a unit with an empty connection.
      if (!open(ref, QStringLiteral(
                          "SELECT H.CH_REFERENCE, H.CH_PICTURE, H.CH_VOLTAGE, H.CH_MAXIMUM_INTENSITY, C.CO_REFERENCE, "
                          "H.CH_CIRCUIT_BREAKER, H.CH_POWER_SUPPLY_LINE_SIZE FROM CHBOX H "
                          "JOIN CONNEXION C ON C.CO_CODE = H.CO_CODE_POWER_SUPPLY WHERE H.CH_CODE = :CODE"),
                code))
        continue;
      // The braces fill TPowerSupplyValues by position, so this order must follow the order of the
      // struct's fields. The same holds for the other brace lists below.
      AddPowerSupplyRow(table, labels,
                        {code, str(&ref, "CH_REFERENCE"), ref.FieldByName(QStringLiteral("CH_PICTURE"))->AsBytes(),
                         str(&ref, "CH_VOLTAGE"), str(&ref, "CH_MAXIMUM_INTENSITY"), str(&ref, "CO_REFERENCE"),
                         str(&ref, "CH_CIRCUIT_BREAKER"), str(&ref, "CH_POWER_SUPPLY_LINE_SIZE"), 4});
    } else if (type == 5) {
      if (diCode.isEmpty()) continue;
      // The modules: rows whose code starts with the unit's code and that name a module.
      open(modules, QStringLiteral("SELECT OU_CODE, OU_REFERENCE, OU_MODULE FROM OUTDOOR_UNIT "
                                   "WHERE OU_CODE STARTING WITH :CODE AND OU_MODULE IS NOT NULL ORDER BY OU_CODE"),
           diCode);
      // No module rows means the unit is supplied as a whole and is listed under its own code and
      // reference.
      if (modules.IsEmpty()) {
        if (!inReference(refOU, "OU_CODE", diCode) || !open(ref, ouSql, diCode)) continue;
        AddPowerSupplyRow(table, labels, ouValues(diCode, str(&ref, "OU_REFERENCE")));
        continue;
      }
      for (; !modules.Eof(); modules.Next()) {
        // OU_MODULE holds the code of another OUTDOOR_UNIT row. The electrical values come from
        // that row, not from the combined unit's.
        const QString module = str(&modules, "OU_MODULE").trimmed();
        if (!inReference(refOU, "OU_CODE", module) || !open(ref, ouSql, module)) continue;
        // The reference joins both names: a combined unit A with modules B and C gives "A (B)" and
        // "A (C)". The same module under another combined unit therefore gets a separate row.
        AddPowerSupplyRow(table, labels,
                          ouValues(module, str(&modules, "OU_REFERENCE") + QStringLiteral(" (") + str(&ref, "OU_REFERENCE") +
                                               QStringLiteral(")")));
      }
    } else if (type == 6) {
      // The code comes from the selection line, so an indoor item without a line has an empty code
      // and adds nothing.
      const QString code = str(&items, "IS_IU_CODE").trimmed();
      if (code.isEmpty() || !inReference(refIU, "IU_CODE", code)) continue;
      // Picture and connection belong to the unit's type, the other values to the unit itself. A
      // unit without its type row is skipped, one without a connection is not.
      if (!open(ref, QStringLiteral(
                          "SELECT U.IU_REFERENCE, T.IT_PICTURE, U.IU_VOLTAGE, U.IU_MAXIMUM_INTENSITY, C.CO_REFERENCE, "
                          "U.IU_CIRCUIT_BREAKER, U.IU_POWER_SUPPLY_LINE_SIZE FROM INDOOR_UNIT U "
                          "JOIN INDOOR_UNIT_TYPE T ON T.IT_CODE = U.IT_CODE "
                          "LEFT JOIN CONNEXION C ON C.CO_CODE = T.CO_CODE_POWER_SUPPLY WHERE U.IU_CODE = :CODE"),
                code))
        continue;
      QString connection = str(&ref, "CO_REFERENCE");
      for (const QString& fragment : abFragments)
        if (code.contains(fragment)) {
          // The break keeps the prefix single even if several fragments match. With no connection
          // reference the text is just "AB".
          connection = QStringLiteral("AB") + connection;
          break;
        }
      AddPowerSupplyRow(table, labels,
                        {code, str(&ref, "IU_REFERENCE"), ref.FieldByName(QStringLiteral("IT_PICTURE"))->AsBytes(),
                         str(&ref, "IU_VOLTAGE"), str(&ref, "IU_MAXIMUM_INTENSITY"), connection,
                         str(&ref, "IU_CIRCUIT_BREAKER"), str(&ref, "IU_POWER_SUPPLY_LINE_SIZE"), 3});
    } else if (type == 8) {
      if (diCode.isEmpty() || !inReference(refSS, "SS_CODE", diCode)) continue;
      if (!open(ref, QStringLiteral(
                          "SELECT S.SS_REFERENCE, S.SS_PICTURE, S.SS_VOLTAGE, C.CO_REFERENCE, S.SS_POWER_SUPPLY_LINE_SIZE "
                          "FROM CENTRAL_STATION_SYSTEM S JOIN CONNEXION C ON C.CO_CODE = S.CO_CODE_POWER_SUPPLY "
                          "WHERE S.SS_CODE = :CODE"),
                diCode))
        continue;
      // The query reads no maximum current or circuit breaker for a station, so the first stays
      // empty and the second is the fixed text "3A".
      AddPowerSupplyRow(table, labels,
                        {diCode, str(&ref, "SS_REFERENCE"), ref.FieldByName(QStringLiteral("SS_PICTURE"))->AsBytes(),
                         str(&ref, "SS_VOLTAGE"), QString(), str(&ref, "CO_REFERENCE"), QStringLiteral("3A"),
                         str(&ref, "SS_POWER_SUPPLY_LINE_SIZE"), 1});
    }
  }
  // The index puts the rows in FI_SORT_ORDER, which differs from the order of the walk: stations
  // (type 8) are added last but come first with 1, and boxes (type 4) move to the end with 4.
  table->SetIndexName(QStringLiteral("Sort_Order"));
  table->First();
}

// A data module that does not exist leaves its labels empty instead of failing.
TPowerSupplyLabels CurrentPowerSupplyLabels(int drawingId) {
  TPowerSupplyLabels labels;
  if (DataModule_Project) {
    labels.Project = str(DataModule_Project->IBQuery_Project, "PR_LONG_LABEL");
    labels.Revision = str(DataModule_Project->IBQuery_Revision, "RE_SHORT_LABEL");
  }
  if (DataModule_Selection) labels.Group = str(DataModule_Selection->IBQ_Groups, "GR_SHORT_NAME");
  TDataSet* list = Datamodule_Drawing ? Datamodule_Drawing->IBQ_Drawing : nullptr;
  // When the drawing is found, the shared list is left standing on it.
  if (list && list->Active() && list->Locate(QStringLiteral("DR_ID"), drawingId)) {
    labels.Drawing = str(list, "DR_SHORT_NAME");
  } else {
    // No open list holds the drawing (the revision book's case): its row is read on its own,
    // leaving the shared list where its page keeps it.
    TQ_User row;
    row.SQL().SetText(QStringLiteral("SELECT DR_SHORT_NAME FROM DRAWING WHERE DR_ID = :DR_ID"));
    row.ParamByName(QStringLiteral("DR_ID")).SetAsInteger(drawingId);
    row.Open();
    if (!row.IsEmpty()) labels.Drawing = str(&row, "DR_SHORT_NAME");
  }
  return labels;
}

QImage EarthPicture(bool printer) {
  // 24 x 24 screen pixels; the printer variant holds the same drawing at 600 dpi.
  const double scale = printer ? 600.0 / 96.0 : 1.0;
  QImage image(int(24 * scale), int(24 * scale), QImage::Format_RGB32);
  // A new QImage has undefined pixels, so the background must be filled before drawing.
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, printer);
  // Scaling the painter lets both variants share the 24 x 24 coordinates below. The pen grows with
  // it, from 1.5 to about 9.4 pixels for the printer.
  p.scale(scale, scale);
  p.setPen(QPen(QColor(0x00, 0x80, 0x00), 1.5));
  p.drawLine(QPointF(12, 2), QPointF(12, 12));
  // The three bars are centred on x = 12 and shorten downwards: 16, 10 and 4 units wide.
  p.drawLine(QPointF(4, 12), QPointF(20, 12));
  p.drawLine(QPointF(7, 16), QPointF(17, 16));
  p.drawLine(QPointF(10, 20), QPointF(14, 20));
  return image;
}
