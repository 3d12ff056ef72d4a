#pragma once
// A double-click action of the program as its code wires it: the source file (from the source
// folder) and what it is wired on, the widget's expression or, for an event filter or an
// override, the handler's name. The tables of real double clicks name their rows by it, and
// tests/app_ui/DoubleClickSitesTest.cpp fails for a site of the code that no table names.
namespace qvtest {

struct TDoubleClickSite {
  const char* File;
  const char* Wiring;
};

}  // namespace qvtest
