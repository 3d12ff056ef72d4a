#pragma once
// What a user sees of a page hosted in the main window: its controls inside the page's frame,
// none over the section buttons or the bottom bar, none cut by the control holding it, and no
// caption, button text or grid title clipped in its own font, and no grid title band crossed by
// a column line; no control under another or written in the colour of what lies under it, the
// project caption clear of the step's title, and a title on every title band the skin draws.
// Each fault names the control.
#include <QString>
#include <QStringList>

class TForm_Main;
class TAA_JvDBLookupList;

namespace qvtest {

// The faults of the page the main window shows now.
QStringList PageLayoutFaults(TForm_Main* page);

// The rows of an open lookup list of one column whose text runs past the list's right edge.
QStringList LookupListFaults(TAA_JvDBLookupList* list, const QString& where);

}  // namespace qvtest
