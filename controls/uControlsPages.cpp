#include "controls/uControlsPages.h"

#include "app/uStartupRegistry.h"
#include "app/ui/uForm_Draw.h"
#include "controls/core/AA_ppDipSwitch.h"

const TPageClass TForm_Selection_Regulation::Class = PageClassOf<TForm_Selection_Regulation>("TForm_Selection_Regulation", 0, 0, 0, true, "");
QPointer<TForm_Selection_Regulation> Form_Selection_Regulation;

void RegisterControlsPages() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterDipSwitchReportCommands();
  RegisterStepPage(Form_Selection_Regulation, TStartupStage::AfterFirstPage, 60);
}
