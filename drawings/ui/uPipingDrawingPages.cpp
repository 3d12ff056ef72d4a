/*
 * Announces the optional services of the piping drawing and registers its three pages for
 * start-up, once per program run.
 */
#include "drawings/ui/uPipingDrawingPages.h"

#include "app/uSeams.h"
#include "app/uStartupRegistry.h"
#include "app/ui/uForm_Draw.h"
#include "drawings/ui/uForm_Lokring_Menu.h"
#include "drawings/ui/uForm_Piping_Drawing.h"
#include "drawings/ui/uForm_Piping_Drawing_Menu.h"

void RegisterPipingDrawingPages() {
  // The flag is set before the work starts, so a repeated or nested call returns at once.
  static bool done = false;
  if (done) return;
  done = true;
  TPipingDrawingServices& services = PipingDrawingServices();
  // The text is not checked against the member beside it, so renaming a service means changing
  // both.
  ListSeam(QStringLiteral("TPipingDrawingServices::PrintSetup"), services.PrintSetup);
  ListSeam(QStringLiteral("TPipingDrawingServices::PrintSetupOpen"), services.PrintSetupOpen);
  ListSeam(QStringLiteral("TPipingDrawingServices::PrintConnectionRecap"), services.PrintConnectionRecap);
  ListSeam(QStringLiteral("TPipingDrawingServices::ShowCadExport"), services.ShowCadExport);
  ListSeam(QStringLiteral("TPipingDrawingServices::OpenItemData"), services.OpenItemData);
  ListSeam(QStringLiteral("TPipingDrawingServices::RefreshItemData"), services.RefreshItemData);
  ListSeam(QStringLiteral("TPipingDrawingServices::CloseItemData"), services.CloseItemData);
  // The pages share one stage and differ in the last number, which is highest for the drawing.
  RegisterStepPage(Form_Piping_Drawing_Menu, TStartupStage::FirstOpen, 80);
  RegisterStepPage(Form_Lokring_Menu, TStartupStage::FirstOpen, 90);
  RegisterStepPage(Form_Piping_Drawing, TStartupStage::FirstOpen, 100);
}
