// Small helpers the selection pages share: texts, grid columns, the lines' index and the
// change-over-box columns, the step pages found by their step.
#pragma once

#include <QString>

#include <initializer_list>

#include "Comp/grids/AA_Grids.h"

class QLabel;
class QObject;
class QPainter;
class QRect;
class TAA_DBGrid;
class TColumn;
class TDataSet;
class TDataModule_Selection;
class TForm_Main;

namespace selui {

inline QString S(const char* name) { return QString::fromLatin1(name); }
// The translated text of a key, else the built-in one.
QString Text(const char* key, const char* fallback);
// Replaces each "%g" of a text, in order, by the next value (shortest general format).
QString FormatG(const QString& text, std::initializer_list<double> values);
// Appends a column of a field to a grid.
TColumn* AddColumn(TAA_DBGrid* grid, const char* field, const QString& caption, int width, bool readOnly);
// Appends the read-only columns of an indoor-unit line (room, loads, unit, capacities, box), as
// the groupings and correction-factors pages show them.
void AddLineColumns(TAA_DBGrid* grid);
// The draw-cell handler of the groupings grids (correction factors, piping-drawing menu,
// commissioning), for the grid's cell-drawing event: in the first column, a grouping not yet
// calculated is written in red and the current grouping is framed in red.
void DrawGroupingCell(QObject* sender, QPainter& painter, const QRect& rect, int dataCol, TColumn* column,
                      TGridDrawState state);
// The totals under the grids from the selection module: unit count, horse-power sum and its unit.
void ShowUnitTotals(TDataModule_Selection* selection, QLabel* count, QLabel* horsePower, QLabel* unit);
// The grids of the selection pages write in the narrow face.
void UseNarrowFont(TAA_DBGrid* grid);
// The selection lines in their room order (index MemT_Selection_Index_1) when the table has it.
void SetLineIndex(TDataSet* lines);
// The change-over-box columns shown (with their widths) only when the selection uses boxes.
void ShowChBoxColumns(TAA_DBGrid* grid);
// Filters the change-over-box list for the current line: boxes of its category that carry its
// box group (or the line alone), and, with `withCapacity`, the group's (or line's) horse power.
// A category without boxes offers none.
void FilterChBoxListForLine(bool withCapacity);
// Puts the "Current technology" caption and the product line's logo in the skin's technology
// frame under the main window's last section button.
void PlaceInTechnologyFrame(QLabel* caption, QLabel* logo);
// The bit whose logo a product line shows: the VRF variants show their family's logo.
constexpr int LogoBitOf(int bit) { return bit == 128 ? 4 : bit == 1024 ? 2 : bit; }
// The product line's name shown beside the page's title.
QString ProductLineName(int bit);
// The page of a step of the selection section, or null.
TForm_Main* StepPage(int stepId);

}  // namespace selui
