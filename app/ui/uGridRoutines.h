// Routines the pages share for their data grids.
#pragma once

#include <QString>

class TAA_CustomDBGrid;

// The pages' title look: the grid's title font and every column's title font become the face,
// bold, 11-pixel characters, written in white. Nothing without a grid.
void SetGridTitleFont(TAA_CustomDBGrid* grid, const QString& fontName);

class TFormTexts;

// Every column title the grid has now becomes the constant "<keyPrefix><field name>" (the title
// as it is when the language has none), renewed at each language change through the form's texts.
void TranslateColumnTitles(TFormTexts& texts, TAA_CustomDBGrid* grid, const QString& keyPrefix);
