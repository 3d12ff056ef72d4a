#pragma once
// A site of the program's code that a table of real gestures drives, named by its source file
// (from the source folder) and what it is wired on: the widget's expression or, for an event
// filter or an override, the handler's name. tests/app_ui/DoubleClickSitesTest.cpp finds the
// sites in the code and fails for one that no table names.
namespace qvtest {

// A double-click action, driven by real double clicks (press, release, double click, release).
struct TDoubleClickSite {
  const char* File;
  const char* Wiring;
};

// A grid whose drop-down lists show a hint for the row under the resting pointer, driven by real
// mouse moves over the open list.
struct TListHintSite {
  const char* File;
  const char* Wiring;
};

}  // namespace qvtest
