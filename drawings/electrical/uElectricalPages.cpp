#include "drawings/electrical/uElectricalPages.h"

#include "app/uStartupRegistry.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/electrical/uppGO.h"

void RegisterElectricalDrawingPages() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterGOReportCommands();
  RegisterStepPage(Form_Electrical_Drawing_2, TStartupStage::AfterFirstPage, 110);
  RegisterStepPage(Form_Electrical_Drawing_1, TStartupStage::AfterFirstPage, 120);
}
