#pragma once
// The only way into the outdoor-unit calculation of a grouping: a new calculation object
// from the grouping's row and lines, with its stored or hand-picked outdoor unit, run
// when the grouping is not calculated yet; and the results written back to the grouping.

#include <functional>

class TDataSet;
class TSelection_Calculation;

// Mode 1: lines of technology bit 1 get their indoor units from their loads; 2: the lines'
// indoor units are taken unchanged.
enum TRecalculationMode { rmByLoad = 1, rmGivenUnits = 2 };

// Frees the object held in calculation and stores a new one, which the caller owns from
// then on. True unless the calculation ran and failed. groupLines returns to its row.
// countTable none means the selection module's calculation copy.
bool RecalculateGroup(TSelection_Calculation*& calculation, int mode, bool manualOutdoorUnit, TDataSet* groupLines,
                      TDataSet* group, TDataSet* countTable = nullptr);

// False for a grouping of the control-bus category (its last line's), which has no
// outdoor unit and is not recalculated; lines keep their row.
bool GroupingNeedsOutdoorUnit(TDataSet* groupLines);

// Lets the user choose between the candidates of both tables: returns with exactly one row
// carrying IS_SELECTED = 1, or none when the user cancelled the choice. Asks through
// CoreServices().ChooseOutdoorUnit; without a user interface, or cancelled, no candidate is
// taken and the calculation fails, saying that no outdoor unit was chosen.
void ShowChooseOutdoorUnitDialog(TDataSet* heating, TDataSet* cooling);

// The outdoor-unit page's write-back after a successful calculation: the chosen unit,
// its corrected capacities, available horse power, connection rate and piping flag into
// the group row (marked calculated), and each line's chosen indoor unit, power mode and
// corrected capacities into groupLines, row by row in order. Both datasets are put in
// edit and posted, all in one save batch of the selection module: committed together, or,
// when any write fails, none stored and both datasets showing what is stored (the failure
// propagates).
void WriteBackCalculation(TSelection_Calculation* calculation, TDataSet* group, TDataSet* groupLines);
// The chosen unit's connection rate lies within its bounds (tolerance 1e-4).
bool ConnectionRateWithinBounds(TSelection_Calculation* calculation);
