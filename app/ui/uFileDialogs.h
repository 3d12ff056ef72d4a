#pragma once
// The program's open and save dialogs, made from a file choice of the core (TFileChoice).

#include <QStringList>

#include "app/uCoreServices.h"

class QFileDialog;
class QWidget;

// "Name (*.a)|*.a|Other|*.b;*.c" as the dialog's name filters: {"Name (*.a)", "Other (*.b *.c)"}.
QStringList FileDialogFilters(const QString& filter);
// A dialog set up for the choice (title, folder, proposed name, filters with the chosen one
// selected, default extension; a save dialog asks before overwriting).
QFileDialog* MakeFileDialog(const TFileChoice& choice, QWidget* parent);
// Shows it modally; on OK the chosen path and filter index go back into the choice.
bool ShowFileDialog(TFileChoice& choice, QWidget* parent);
