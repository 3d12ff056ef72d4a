#pragma once
// Edits of a piping drawing made from the cell menu, through the drawing document.

class TAA_CellObject;
class TDrawingObject;
struct TCellMenuItem;

// Adds a pipe item continuing the cell in the direction (1 north .. 4 west) on the free
// neighbouring place, child of the cell's item, and writes both cells back. The new cell, or
// null with "_MsgErr1010" shown when the place is taken or outside the sheet.
TAA_CellObject* AddPipeFromCell(TDrawingObject* drawing, int direction, TAA_CellObject* cell);
// A branch kit or header item of the menu: the press-fitted connector (its number) or the
// reference kit (its code) of the cell's item. True when something changed.
bool ChangeCellKit(TDrawingObject* drawing, TAA_CellObject* cell, const TCellMenuItem& item);
