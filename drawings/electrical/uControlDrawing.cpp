/*
 * Holds the zoom arithmetic of the control-system drawing and keeps its table of indoor units in
 * step with the document. FillPropertiesTable copies the indoor units from the document's items
 * into the table. SelectPropertyRows and MarkPropertyRow then change only the selection flag of
 * its rows, and SyncLengthHeight hands the current row's edits back to the document. The DI_ID
 * column ties a row to its unit, so it must stay the item's own number.
 */
#include "drawings/electrical/uControlDrawing.h"

#include <algorithm>
#include <cmath>

#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Entity.h"
#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/core/uDrawingDocument.h"
#include "drawings/uDrawingObject.h"
#include "drawings/core/uDrawingTables.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"

std::optional<double> ParseZoomPercent(const QString& text) {
  QString t = text.trimmed();
  // The percent sign is removed wherever it stands, and the second trim lets "150 %" through. The
  // rest must be a whole number, so "12.5%" gives none.
  t.remove(QLatin1Char('%'));
  bool ok = false;
  const int value = t.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return ClampZoom(value / 100.0);
}

double FitZoom(int clientWidth, int scrollBarWidth, int maxX, int maxY, double current) {
  // Without a height the current zoom caps the fit instead of 1; without a width it is the fit.
  const double cap = maxY > 0 ? 1.0 : current;
  // A client width of 1074 with a scroll bar of 16 leaves 1000. A drawing 2000 wide then fits at
  // 0.5, while one 500 wide would fit at 2 and is held at the cap of 1.
  const double fit = maxX > 0 ? double(clientWidth - scrollBarWidth - 58) / maxX : current;
  return std::min(cap, fit);
}

void FillPropertiesTable(TDrawingDocument& document, TMemTable* table) {
  // The columns and their bounds are set up only while the table is closed; later fills reuse them
  // and replace just the rows.
  if (!table->Active()) {
    table->FieldDefs().Clear();
    table->FieldDefs().Add(QStringLiteral("DI_ID"), ftInteger);
    table->FieldDefs().Add(QStringLiteral("DI_PICTURE"), ftBlob);
    table->FieldDefs().Add(QStringLiteral("DI_SELECTED"), ftBoolean);
    table->FieldDefs().Add(QStringLiteral("DI_READ_ONLY"), ftBoolean);
    table->FieldDefs().Add(QStringLiteral("FI_LENGTH"), ftFloat);
    table->FieldDefs().Add(QStringLiteral("FI_HEIGHT"), ftFloat);
    table->FieldDefs().Add(QStringLiteral("FI_DESC_1"), ftString, 100);
    table->FieldDefs().Add(QStringLiteral("FI_DESC_2"), ftString, 100);
    table->FieldDefs().Add(QStringLiteral("FI_ADDRESS"), ftString, 20);
    table->CreateTable();
    // The grid's cells are the stored pipe's: they refuse what the drawing would refuse.
    table->FieldByName(QStringLiteral("FI_LENGTH"))->SetBoundsOf(QStringLiteral("DI_PIPING_LENGTH"));
    table->FieldByName(QStringLiteral("FI_HEIGHT"))->SetBoundsOf(QStringLiteral("DI_PIPING_HEIGHT"));
  }
  // Emptying comes before the check of the items, so a document without open items leaves an empty
  // table and not the rows of the previous one.
  table->EmptyTable();
  TMemTable* items = document.Items();
  if (!items || !items->Active()) return;
  TBookmarkKeeper keep(items);
  for (items->First(); !items->Eof(); items->Next()) {
    if (items->FieldByName(QStringLiteral("DI_TYPE"))->AsInteger() != ikIndoorUnit) continue;
    // These columns may be absent from the items, in which case their cells are filled with an
    // empty text.
    auto str = [items](const char* f) {
      TField* field = items->FindField(QString::fromLatin1(f));
      return field ? field->AsString().trimmed() : QString();
    };
    table->Append();
    table->FieldByName(QStringLiteral("DI_ID"))->SetAsInteger(items->FieldByName(QStringLiteral("DI_ID"))->AsInteger());
    // A unit without a picture leaves the cell unset.
    if (TField* picture = items->FindField(QStringLiteral("DI_PICTURE")))
      if (!picture->IsNull()) table->FieldByName(QStringLiteral("DI_PICTURE"))->SetAsBytes(picture->AsBytes());
    table->FieldByName(QStringLiteral("DI_SELECTED"))->SetValue(false);
    table->FieldByName(QStringLiteral("DI_READ_ONLY"))->SetValue(document.ReadOnly);
    table->FieldByName(QStringLiteral("FI_LENGTH"))->SetAsFloat(items->FieldByName(QStringLiteral("DI_PIPING_LENGTH"))->AsFloat());
    table->FieldByName(QStringLiteral("FI_HEIGHT"))->SetAsFloat(items->FieldByName(QStringLiteral("DI_PIPING_HEIGHT"))->AsFloat());
    table->FieldByName(QStringLiteral("FI_DESC_1"))->SetAsString(str("DI_REFERENCE"));
    table->FieldByName(QStringLiteral("FI_DESC_2"))->SetAsString(str("RO_SHORT_NAME"));
    const QString a1 = str("DI_E_ADDRESS_1"), a2 = str("DI_E_ADDRESS_2");
    // The addresses 3 and 12 show as "3:12". Without a first address the cell stays empty, even
    // when the second is there.
    table->FieldByName(QStringLiteral("FI_ADDRESS"))->SetAsString(a1.isEmpty() ? QString() : a1 + QLatin1Char(':') + a2);
    table->Post();
  }
  table->First();
}

void SelectPropertyRows(TMemTable* table, bool byHeight, const std::function<void(int id, bool selected)>& select) {
  if (!table || !table->Active() || table->IsEmpty()) return;
  // Both values are taken before the loop, since it moves the table away from the current row.
  const int currentId = table->FieldByName(QStringLiteral("DI_ID"))->AsInteger();
  const double currentHeight = table->FieldByName(QStringLiteral("FI_HEIGHT"))->AsFloat();
  for (table->First(); !table->Eof(); table->Next()) {
    const int id = table->FieldByName(QStringLiteral("DI_ID"))->AsInteger();
    // The comparison is exact and within one column, so the current row matches itself. With
    // heights 3, 3 and 5 and the first row current, two rows are selected.
    const bool match = byHeight ? table->FieldByName(QStringLiteral("FI_HEIGHT"))->AsFloat() == currentHeight : id == currentId;
    table->Edit();
    table->FieldByName(QStringLiteral("DI_SELECTED"))->SetValue(match);
    table->Post();
    // The callback also hears of the rows that are not selected, so the drawing can drop its old
    // selection.
    if (select) select(id, match);
  }
  table->Locate(QStringLiteral("DI_ID"), currentId);
}

void MarkPropertyRow(TMemTable* table, int id, bool selected) {
  if (!table || !table->Active()) return;
  TBookmarkKeeper keep(table);
  // An id without a row, such as that of an object that is no indoor unit, changes nothing.
  if (!table->Locate(QStringLiteral("DI_ID"), id)) return;
  table->Edit();
  table->FieldByName(QStringLiteral("DI_SELECTED"))->SetValue(selected);
  table->Post();
}

void SyncLengthHeight(TDrawingObject& document, TMemTable* properties) {
  // Without a current row there is nothing to copy, and the document must not be touched.
  if (!properties || !properties->Active() || properties->IsEmpty()) return;
  // The entity list's write-back, which also asks for the calculation of the new lengths.
  document.ApplyEntityListRow(true, properties);
}
