/*
 * Registers the section's five pages with their start-up stage and order number; a static flag
 * makes repeated calls return before registering anything twice.
 */
#include "app/pages/uProjectPages.h"

#include "app/uStartupRegistry.h"

void RegisterProjectPages() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStepPage(Form_Welcome, TStartupStage::FirstOpen, 10);
  RegisterStepPage(Form_Open_Project, TStartupStage::FirstOpen, 10);
  RegisterStepPage(Form_Project, TStartupStage::FirstOpen, 20);
  RegisterStepPage(Form_Project_End, TStartupStage::FirstOpen, 180);
  RegisterStepPage(Form_First_Run, TStartupStage::FirstOpen, 20);
}
