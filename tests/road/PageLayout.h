#pragma once
// What a user sees of a page hosted in the main window: its controls inside the page's frame,
// none over the section buttons or the bottom bar, none cut by the control holding it, and no
// caption, button text or grid title clipped in its own font, and no grid title band crossed by
// a column line; no control under another or written in the colour of what lies under it, the
// project caption clear of the step's title, and a title on every title band the skin draws;
// no text running into the control beside it, no line of a wrapped text holding only a sign, no
// control over the skin's logo, and no window of the program (a popup, a hint) over a button of
// the page or of the main window's bars or over a grid's rows. Each fault names the control.
#include <QString>
#include <QStringList>

class TForm_Main;
class TAA_JvDBLookupList;
class TppCustomReport;
class QWidget;

namespace qvtest {

// The faults of the page the main window shows now.
QStringList PageLayoutFaults(TForm_Main* page);

// The faults of a window of its own (a dialog, a popup) as it shows: its controls inside it,
// their texts whole and none running into another, each named "where/control".
QStringList WindowLayoutFaults(QWidget* window, const QString& where);

// The texts of a report as it printed last that do not show whole: a word broken over two lines,
// a line of nothing but a sign (a colon dropped under its caption), a one-line text longer than
// its place (cut, or run into what stands beside it); each named "where/component".
QStringList PrintedTextFaults(TppCustomReport* report, const QString& where);

// The rows of an open lookup list of one column whose text runs past the list's right edge.
QStringList LookupListFaults(TAA_JvDBLookupList* list, const QString& where);

}  // namespace qvtest
