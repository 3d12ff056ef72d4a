#pragma once
// What is typed in a data grid's cell is what its field holds: every column of a grid that takes
// typing, reached as a user reaches a cell (a click, the arrow keys, a double click, F2) and
// confirmed as a user confirms it (Tab, Enter, a click on another cell, the window's own button
// at once or after a wait), read back from its field: exactly the value typed, or a refusal said
// once. The values come from the column's field: its stored bounds, its type, its pick list.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TAA_DBGrid;
class TColumn;
class QWidget;

namespace qvtest {

class MessageDialogAnswerer;

// A column of a grid that takes typing, as the grid's and the field's own settings say.
struct TTypedColumn {
  TAA_DBGrid* Grid = nullptr;
  TColumn* Column = nullptr;
  QString Field;
};

// Every grid of the program's kind among the widgets (and their children), shown or not.
QList<TAA_DBGrid*> GridsOf(const QList<QWidget*>& widgets);
// The columns of the grid a user types in: editable grid, column and field, no check box, no blob.
QList<TTypedColumn> TypedColumns(TAA_DBGrid* grid);

// The window's own button that confirms (NEXT, OK...), pressed as the user presses it; then what
// brings the grid back in sight when the button left it. Empty: the window has none.
struct TConfirmingButton {
  QString Name;
  std::function<void()> Press;
  std::function<void()> ComeBack;
};

struct TGridEntryCounts {
  int Grids = 0;
  int Columns = 0;
  int Entries = 0;
  int Refusals = 0;
};

// Types into every typed column of the grids with rows, each entry way with each confirmation;
// returns the faults, each naming the window, field, way, confirmation, the text typed and what
// the field holds. `settled`, when given, says the window's own work besides its timers has
// ended (a drawing's calculation, which refills the grid): each entry starts and is read back
// once it has, as the user waits for the result.
QStringList GridEntryFaults(const QString& window, const QList<TAA_DBGrid*>& grids, const TConfirmingButton& button,
                            MessageDialogAnswerer& answerer, TGridEntryCounts& counts,
                            const std::function<bool()>& settled = {});

}  // namespace qvtest
