#pragma once
// The program's windows as the checks of every window find them: its pages in step order, and the
// popups and dialogs those pages open, each made as its page makes it.
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class TForm_Main;

namespace qvtest {

// The popups and dialogs the pages open, each named by its class and made as its page makes it.
std::vector<std::pair<const char*, std::function<QWidget*()>>> ReachableWindows();

// The pages in step order, then those that are no step; each made as the program makes it.
QList<TForm_Main*> AllPages();

// The classes of the program's code derived, directly or through another, from `base`, found in
// its headers; a class only derived from (a base of its own) is left out.
QStringList ClassesInCodeDerivedFrom(const QStringList& bases);

}  // namespace qvtest
