#pragma once
// Edits of a piping drawing made from the cell menu, through the drawing document.

class TAA_CellObject;
class TDrawingObject;
struct TCellMenuItem;

// A branch kit or header item of the menu: the press-fitted connector (its number) or the
// reference kit (its code) of the cell's item. True when something changed.
bool ChangeCellKit(TDrawingObject* drawing, TAA_CellObject* cell, const TCellMenuItem& item);
// Runs a command of the context menu on the clicked cell: a label toggle, "Remove", a pipe piece,
// a multikit, a stopper, a unit or change-over box of the palette bar, a kit choice. The cells
// are rebuilt after an edit of the tree. True when the drawing changed.
bool RunCellMenuCommand(TDrawingObject* drawing, TAA_CellObject* cell, const TCellMenuItem& item);
