#pragma once
// STAND-INS, replaced when the modules that own them join the tree.
//
// The selection pages call these operations of the selection data (groupings, validation,
// reset cascades), of the project data module and of the controls step by their own names.
// Until those modules exist, this file is the one place that answers for them, each with the
// least behaviour the pages need. Replace each body by a call to the owner and delete what is
// left; no other file of selection_ui implements any of them.

#include <QString>

class QLabel;
class TDataModule_Selection;

namespace standin {

// ---- project data module ----
// TDataModule_Project.SetLastUsedStep: stores the step in the revision's RE_LAST_USED_STEP when
// forced or higher than the stored one; force also clears the later steps' visited marks.
void SetLastUsedStep(int step, bool force);
// The current revision's RE_SHORT_LABEL.
QString RevisionShortLabel();

// ---- selection data: groupings ----
void ClearLineFilter(TDataModule_Selection* dm);
void FilterByTechnology(TDataModule_Selection* dm, int bit);
// Whether the selection still holds lines of one of the bits.
bool HasLinesOfTechnology(TDataModule_Selection* dm, int bits);
// Kinds: 0 lines of the bits in a grouping (bits 0: any line); 2 the current line's room has a
// calculated grouping; 3 the current line has a grouping; 4 the current line has a calculated
// grouping.
bool HasGroups(TDataModule_Selection* dm, int kind, int bits);
// Number of lines and their horse power into the two labels, the unit into the third.
void ShowUnitTotals(TDataModule_Selection* dm, QLabel* count, QLabel* power, QLabel* unit);
// Shows the change-over-box columns while the shown lines use boxes.
bool LinesUseChBoxes(TDataModule_Selection* dm);

// ---- selection data: reset cascades ----
// Asks the text (unless empty or a batch update runs); Yes resets the groupings concerned.
bool ConfirmReset(TDataModule_Selection* dm, int kind, const QString& text, int modeOrBit, int step);
// Switching to load (1) clears the lines' indoor units, to reference (2) their loads.
void ResetLinesOnModeChange(TDataModule_Selection* dm, int mode);
extern bool BatchUpdate;

// ---- selection data: validation ----
// Clears on every stored line the cooling load that the sensible switch leaves out.
void ClearCoolingLoad(TDataModule_Selection* dm, bool sensibleOnly);
// Checks the lines of a product line (kinds of the leave check); true when they pass.
bool ValidateSelection(TDataModule_Selection* dm, int kind);

// ---- controls step ----
bool CheckCentralControlCompatibility(const QString& category, const QString& code);

}  // namespace standin
