/*
 * Gives the electrical drawing pages their shared services and their place in start-up. Two
 * accessors each hand out one service object, and RegisterElectricalDrawingPages registers the
 * report commands, passes the members of both objects to ListSeam under their qualified names,
 * then registers the two step pages for the FirstOpen stage. Code that fills a service and code
 * that calls it meet through these accessors.
 */
#include "drawings/electrical/uElectricalPages.h"

#include "app/uSeams.h"
#include "app/uStartupRegistry.h"
#include "drawings/electrical/uDrawingReport.h"
#include "drawings/electrical/uElectricalPopups.h"
#include "drawings/electrical/uElectricalServices.h"
#include "drawings/electrical/uForm_PrintSetup.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "drawings/electrical/uForm_Electrical_Drawing_2.h"
#include "drawings/electrical/uppGO.h"

// The object is built on the first call and the same reference returned afterwards, so a function
// assigned by one caller is what the popups later find.
TElectricalDrawingServices& ElectricalDrawingServices() {
  static TElectricalDrawingServices services;
  return services;
}

TDrawingPrintServices& DrawingPrintServices() {
  static TDrawingPrintServices services;
  return services;
}

void RegisterElectricalDrawingPages() {
  // The flag is set before the work starts, so a repeated or nested call returns without
  // registering anything twice.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterGOReportCommands();
  TElectricalDrawingServices& drawing = ElectricalDrawingServices();
  ListSeam(QStringLiteral("TElectricalDrawingServices::PropertiesOf"), drawing.PropertiesOf);
  ListSeam(QStringLiteral("TElectricalDrawingServices::SelectUnit"), drawing.SelectUnit);
  ListSeam(QStringLiteral("TElectricalDrawingServices::SplitSystemMode"), drawing.SplitSystemMode);
  ListSeam(QStringLiteral("TElectricalDrawingServices::CentralControlCount"), drawing.CentralControlCount);
  ListSeam(QStringLiteral("TElectricalDrawingServices::HasTechnicalData"), drawing.HasTechnicalData);
  ListSeam(QStringLiteral("TElectricalDrawingServices::OpenTechnicalData"), drawing.OpenTechnicalData);
  ListSeam(QStringLiteral("TElectricalDrawingServices::CloseTechnicalData"), drawing.CloseTechnicalData);
  TDrawingPrintServices& print = DrawingPrintServices();
  ListSeam(QStringLiteral("TDrawingPrintServices::CutLineOf"), print.CutLineOf);
  ListSeam(QStringLiteral("TDrawingPrintServices::PanelHiddenWhilePrinting"), print.PanelHiddenWhilePrinting);
  ListSeam(QStringLiteral("TDrawingPrintServices::ExtendedLengthOf"), print.ExtendedLengthOf);
  RegisterStepPage(Form_Electrical_Drawing_2, TStartupStage::FirstOpen, 110);
  RegisterStepPage(Form_Electrical_Drawing_1, TStartupStage::FirstOpen, 120);
}
