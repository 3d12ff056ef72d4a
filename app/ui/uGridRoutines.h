// Routines the pages share for their data grids.
#pragma once

#include <QString>

class TAA_CustomDBGrid;

// The pages' title look: the grid's title font and every column's title font become the face,
// bold, 11-pixel characters, written in white. Nothing without a grid.
void SetGridTitleFont(TAA_CustomDBGrid* grid, const QString& fontName);
