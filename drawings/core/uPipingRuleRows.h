#pragma once
// Which rows of the piping-rule table show, for the properties popup and the printed legend.

#include <QString>

class TDataSet;

// One row of the piping-rule table as the properties popup and the legend read it.
struct TRuleRowInput {
  int Row = 0;              // 1..22
  QString Current, Max;     // display texts of the column and column + "_MAX"
  bool Bit2 = false;        // the lines have technology bit 2
  bool Wmb = false;         // technology code "WMB"
  bool UsesChBox = false;
  int IndoorUnitItems = 0;  // items of type 6 and 10
};
// Whether the row shows on screen; previous is kept when the value or the maximum is empty.
bool RuleRowVisible(const TRuleRowInput& in, bool previous);
// The two steps of that choice: the rows a product line never shows (1 for bit 2 outside the
// special lines, 2 for them), then the rule by the texts, where an empty text is a value: an
// empty or "0" maximum hides the row (but row 10 with change-over boxes), and an empty or "0"
// difference between units hides rows 16 to 18 unless there are 2, 3 or 4 units.
bool RuleRowHiddenForLine(const TRuleRowInput& in);
bool RuleRowShownByValues(const TRuleRowInput& in);
// A rule value of the rule row (the column, or its "_MAX" text: a number or two joined by "/")
// as the user reads it, with the user's decimal separator; empty when the row or the column is
// missing or the value null.
QString RuleValueText(TDataSet* rules, const QString& column);
