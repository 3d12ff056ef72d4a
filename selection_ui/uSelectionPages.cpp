/*
 * Ties the selection wizard to the application: lists the hooks that other parts may fill,
 * installs the outdoor-unit chooser and registers the five step pages with their start-up stages.
 * The type and selection pages come before the first page, the groupings page after it, and the
 * last two wait for their first opening. The hooks sit in one shared object, read through
 * SelectionPageServices.
 */
#include "selection_ui/uSelectionPages.h"

#include "app/uSeams.h"
#include "app/uStartupRegistry.h"
#include "app/ui/uForm_Draw.h"
#include "selection_ui/uForm_Selection.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "selection_ui/uForm_Selection_Choose_OU.h"
#include "selection_ui/uSelectionPageServices.h"

TSelectionPageServices& SelectionPageServices() {
  // Built on the first call, so a registration can fill it whatever the order of static
  // initialisation.
  static TSelectionPageServices services;
  return services;
}

void RegisterSelectionPages() {
  static bool done = false;
  if (done) return;
  done = true;
  ListSeam(QStringLiteral("TFramePageServices::ChooseOutdoorUnit"), FramePageServices().ChooseOutdoorUnit);
  TSelectionPageServices& services = SelectionPageServices();
  ListSeam(QStringLiteral("TSelectionPageServices::RegulationPage"), services.RegulationPage);
  ListSeam(QStringLiteral("TSelectionPageServices::CentralControlCompatibility"), services.CentralControlCompatibility);
  RegisterOutdoorUnitChooser();
  RegisterStepPage(Form_Selection_Type, TStartupStage::BeforeFirstPage, 10);
  RegisterStepPage(Form_Selection, TStartupStage::BeforeFirstPage, 20);
  // Made at start-up: the groupings it creates for the indoor-unit page's combinations go through
  // the hook it installs when made.
  RegisterStepPage(Form_Selection_Groups, TStartupStage::AfterFirstPage, 30);
  RegisterStepPage(Form_Selection_Correction_Factors, TStartupStage::FirstOpen, 40);
  RegisterStepPage(Form_Selection_Outdoor_Unit, TStartupStage::FirstOpen, 50);
}
