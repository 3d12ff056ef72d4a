// What is typed is what is stored, in every control a user types into outside the grids: each
// line edit, spin box, date field and list of every window and page the code's inventory finds
// (tests/road/ProgramWindows.h), walked from its widget tree. Each control gets a value of its
// own limits typed in the desktop's language (LANG: its separators and date format) after a
// click, after Tab, after a click and Ctrl+A and after a double click, confirmed by Tab, Enter, a
// click on another control, waiting, and the window's own OK, NEXT or PREVIOUS pressed at once.
// What is stored (a data-aware control's field) or handed over (the control's value when the
// dialog is accepted or the page left) is what the control showed once typed, or a message says
// why not. Every control meets each way and each confirmation; the first of each kind meets
// every pair. The pages are walked from the last step back: a value typed on an early step may
// undo what the later ones hold (a correction factor undoes its grouping's calculation and
// controls). Says how many windows and controls of each kind it found.
#pragma once
#include <QString>

namespace qvtest {

class MessageDialogAnswerer;

struct TTypedEntryCounts {
  int Windows = 0;  // windows and pages with a control typed into
  int Controls = 0;
  int LineEdits = 0;
  int Entries = 0;
  int Faults = 0;
};

// Types into every control of the pages (and, with `withWindows`, of the windows the inventory
// makes alone) on the project open now, named `project` in what it says; each fault is a test
// failure naming the window, control, way and confirmation, and so is a page the program does
// not open. `withData`: the project has calculated groupings (their later steps come first).
TTypedEntryCounts TypedEntryWalk(MessageDialogAnswerer& answerer, bool withWindows, bool withData, const QString& project);

// The same on the first-run page, typed as on the very first start: on a user database with no
// firm yet, every entry on the page's empty rows with its required fields filled; its NEXT stores
// the firm and its user, read back from the database on the page entered again, and the first start
// comes back for the next entry.
TTypedEntryCounts TypedEntryWalkOnFirstRun(MessageDialogAnswerer& answerer);

// The same on the dialogs the welcome page opens itself (the firm's details, the design
// criteria), walked with no project open, as a user reaches them: their OK commits the user's
// transaction, which would close an open project's rows.
TTypedEntryCounts TypedEntryWalkOnWelcome(MessageDialogAnswerer& answerer);

}  // namespace qvtest
