#pragma once
// The code's own inventory of the program's windows: every popup and dialog the pages open, each
// made as its page makes it, and every page in step order. The layout, keyboard and entry checks
// all walk these, so a window added to the program is added once, here.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QWidget;
class TForm_Main;

namespace qvtest {

// The popups and dialogs the pages open, by class name, each made as its page makes it (a
// dialog made by its creation step, not yet shown). `prepared`: a dialog that shows the open
// project's data is also prepared with it, as the main window prepares it before showing it.
std::vector<std::pair<const char*, std::function<QWidget*()>>> ReachableWindows(bool prepared = false);

// The dialogs the welcome page opens itself (the firm's details, the design criteria), each made
// as the main window makes a dialog, not yet shown.
std::vector<std::pair<const char*, std::function<QWidget*()>>> WelcomeDialogs();

// The pages in step order, then those that are no step; each made as the program makes it.
QList<TForm_Main*> AllPages();

// A window's own class, whether it declares a meta-object of its own or not.
QString ClassOf(const QWidget* window);

// The classes of the program's code derived, directly or through another, from one of `bases`,
// found in its headers; a class only derived from (a base of its own) is left out.
QStringList ClassesInCodeDerivedFrom(const QStringList& bases);

}  // namespace qvtest
