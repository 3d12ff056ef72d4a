#include "drawings/electrical/uElectricalPages.h"

#include "app/uSeams.h"
#include "app/uStartupRegistry.h"
#include "drawings/electrical/uDrawingReport.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/electrical/uForm_PrintSetup.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/electrical/uppGO.h"

void RegisterElectricalDrawingPages() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterGOReportCommands();
  ListSeam(QStringLiteral("TForm_Electrical_Drawing_2_Properties::PropertiesOf"), TForm_Electrical_Drawing_2_Properties::PropertiesOf);
  ListSeam(QStringLiteral("TForm_Electrical_Drawing_2_Properties::SelectUnit"), TForm_Electrical_Drawing_2_Properties::SelectUnit);
  ListSeam(QStringLiteral("TForm_Electrical_Drawing_2_Properties::SplitSystemMode"),
           TForm_Electrical_Drawing_2_Properties::SplitSystemMode);
  ListSeam(QStringLiteral("TForm_Electrical_Drawing_2_Legend::SplitSystemMode"), TForm_Electrical_Drawing_2_Legend::SplitSystemMode);
  ListSeam(QStringLiteral("TForm_Electrical_Drawing_2_Legend::CentralControlCount"),
           TForm_Electrical_Drawing_2_Legend::CentralControlCount);
  ListSeam(QStringLiteral("TForm_Electrical_Drawing_2::HasTechnicalData"), TForm_Electrical_Drawing_2::HasTechnicalData);
  ListSeam(QStringLiteral("TDrawingReport::ExtendedLengthOf"), TDrawingReport::ExtendedLengthOf);
  ListSeam(QStringLiteral("TForm_PrintSetup::CutLineOf"), TForm_PrintSetup::CutLineOf);
  ListSeam(QStringLiteral("TForm_PrintSetup::PanelHiddenWhilePrinting"), TForm_PrintSetup::PanelHiddenWhilePrinting);
  RegisterStepPage(Form_Electrical_Drawing_2, TStartupStage::FirstOpen, 110);
  RegisterStepPage(Form_Electrical_Drawing_1, TStartupStage::FirstOpen, 120);
}
