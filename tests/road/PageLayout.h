#pragma once
// What a user sees of a page hosted in the main window: its controls inside the page's frame,
// none over the section buttons or the bottom bar, none cut by the control holding it, and no
// caption, button text or grid title clipped in its own font, and no grid title band crossed by
// a column line. Each fault names the control.
#include <QString>
#include <QStringList>

class TForm_Main;

namespace qvtest {

// The faults of the page the main window shows now.
QStringList PageLayoutFaults(TForm_Main* page);

}  // namespace qvtest
