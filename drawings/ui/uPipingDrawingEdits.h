#pragma once
// Edits of a piping drawing made from the cell menu, through the drawing document.

class TAA_CellObject;
class TDrawingObject;
struct TCellMenuItem;

// A press-fitted choice of the menu on a multikit or header cell: the connector (its number) into
// the cell's item; a header of five outputs or more is refused with a warning. True when it changed.
bool ChangeCellKit(TDrawingObject* drawing, TAA_CellObject* cell, const TCellMenuItem& item);
// Runs a command of the context menu on the clicked cell: a label toggle, "Remove", a pipe piece,
// a multikit, a header chain, a stopper, a planned (virtual) unit, a unit or change-over box of
// the palette bar, a press-fitted choice. The cells
// are rebuilt after an edit of the tree. True when the drawing changed.
bool RunCellMenuCommand(TDrawingObject* drawing, TAA_CellObject* cell, const TCellMenuItem& item);
