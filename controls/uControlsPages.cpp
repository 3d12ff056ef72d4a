#include "controls/uControlsPages.h"

#include "controls/core/AA_ppDipSwitch.h"
#include "controls/core/uControlRules.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uSelectionPageServices.h"

void RegisterControlsPages() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterDipSwitchReportCommands();
  // The indoor-unit step's check of a line against the revision's central control or gateway:
  // the controls rules over the selection's lines, with their message on the step.
  SelectionPageServices().CentralControlCompatibility = [](const QString& code) {
    if (!DataModule_Selection) return true;
    TControlRules rules(DataModule_Selection);
    return rules.CheckCentralControlCompatibility(code, false, false, true, false);
  };
}
