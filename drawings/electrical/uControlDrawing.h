#pragma once

#include "drawings/core/uDrawingZoom.h"
// The control-system drawing's rules without widgets: the zoom typed or fitted, the units'
// properties table and the selection of its rows by unit or by height.

#include <QString>

#include <functional>
#include <optional>

class TDrawingDocument;
class TDrawingObject;
class TMemTable;

// A typed zoom: "150%" or "150" gives 1.5 (clamped to 0.3 .. 2); anything else none.
std::optional<double> ParseZoomPercent(const QString& text);
// The fit zoom: min(1, (clientWidth - scrollBarWidth - 58) / maxX); the current zoom when the
// drawing has no height, or instead of the quotient when maxX is 0.
double FitZoom(int clientWidth, int scrollBarWidth, int maxX, int maxY, double current);

// The properties table: DI_ID, DI_PICTURE, DI_SELECTED, DI_READ_ONLY, FI_LENGTH, FI_HEIGHT,
// FI_DESC_1 (unit), FI_DESC_2 (room), FI_ADDRESS; one row per indoor unit of the document.
void FillPropertiesTable(TDrawingDocument& document, TMemTable* table);
// Marks the rows matching the current one (same DI_ID, or exactly the same FI_HEIGHT by height)
// selected and the others not, tells select about each, and returns to the current row.
void SelectPropertyRows(TMemTable* table, bool byHeight, const std::function<void(int id, bool selected)>& select);
// Marks the row of a unit selected or not (the drawing's selection reported to the grid).
void MarkPropertyRow(TMemTable* table, int id, bool selected);
// Copies the length and height of the properties table's current row into the document: the
// unit's graphic object and its item row (marked dirty, so the drawing's save keeps them); the
// piping calculation is then requested.
void SyncLengthHeight(TDrawingObject& document, TMemTable* properties);
