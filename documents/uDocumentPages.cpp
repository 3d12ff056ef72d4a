/*
 * Puts four pages into the start-up registry's first-open stage, with numbers rising from 130 to
 * 160.
 */
#include "documents/uDocumentPages.h"

#include "app/uStartupRegistry.h"
#include "app/ui/uForm_Draw.h"
#include "documents/uForm_Lokring_Quotation.h"
#include "documents/uForm_Product_Description.h"
#include "documents/uForm_Quotation.h"

void RegisterDocumentPages() {
  static bool done = false;
  if (done) return;
  // Set before the registrations, so a call made during them would return at once.
  done = true;
  RegisterStepPage(Form_Product_Description, TStartupStage::FirstOpen, 130);
  RegisterStepPage(Form_Quotation, TStartupStage::FirstOpen, 140);
  RegisterStepPage(Form_Lokring_Quotation, TStartupStage::FirstOpen, 150);
  RegisterStepPage(Form_Commission, TStartupStage::FirstOpen, 160);
}
