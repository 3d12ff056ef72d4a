#include "selection_ui/uSelectionPages.h"

#include "app/uStartupRegistry.h"
#include "app/ui/uForm_Draw.h"

const TPageClass TForm_Selection_Groups::Class = PageClassOf<TForm_Selection_Groups>("TForm_Selection_Groups", 2, 8, 2, false, "Title_Selection_Groups");
QPointer<TForm_Selection_Groups> Form_Selection_Groups;
const TPageClass TForm_Selection_Correction_Factors::Class = PageClassOf<TForm_Selection_Correction_Factors>("TForm_Selection_Correction_Factors", 2, 9, 3, true, "Title_Group");
QPointer<TForm_Selection_Correction_Factors> Form_Selection_Correction_Factors;
const TPageClass TForm_Selection_Outdoor_Unit::Class = PageClassOf<TForm_Selection_Outdoor_Unit>("TForm_Selection_Outdoor_Unit", 2, 10, 4, false, "Title_Outdoor_Unit");
QPointer<TForm_Selection_Outdoor_Unit> Form_Selection_Outdoor_Unit;

void RegisterSelectionPages() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStepPage(Form_Selection_Type, TStartupStage::BeforeFirstPage, 10);
  RegisterStepPage(Form_Selection, TStartupStage::BeforeFirstPage, 20);
  RegisterStepPage(Form_Selection_Groups, TStartupStage::AfterFirstPage, 30);
  RegisterStepPage(Form_Selection_Correction_Factors, TStartupStage::AfterFirstPage, 40);
  RegisterStepPage(Form_Selection_Outdoor_Unit, TStartupStage::AfterFirstPage, 50);
}
