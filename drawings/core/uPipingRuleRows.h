#pragma once
// Which rows of the piping-rule table show, for the properties popup and the printed legend.

#include <QString>

// One row of the piping-rule table as the properties popup and the legend read it.
struct TRuleRowInput {
  int Row = 0;              // 1..22
  QString Current, Max;     // display texts of the column and column + "_MAX"
  bool Bit2 = false;        // the lines have technology bit 2
  bool Wmb = false;         // technology code "WMB"
  bool UsesChBox = false;
  int IndoorUnitItems = 0;  // items of type 6 and 10
};
// Whether the row shows; previous is kept when the value or the maximum is empty.
bool RuleRowVisible(const TRuleRowInput& in, bool previous);
