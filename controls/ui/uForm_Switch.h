#pragma once
// The switches step: every switch bank of the current drawing's outdoor and indoor units with
// its setting, as a report in a viewer inside the page (one column per unit). A "Modify" mark
// beside each adjustable bank opens the choose dialog. The report itself is TSwitchReport, which
// the revision book prints for every drawing without the page.

#include <QPointer>

#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uViewerPage.h"
#include "controls/core/uDataModule_Switch.h"
#include "platform/report/ppReport.h"

class QTimer;
class TAA_ButtonEx;
class TDataSource;
class TppDBPipeline;
class TppViewer;
class TSwitchReport;

class TForm_Switch : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Switch(QWidget* parent = nullptr);
  ~TForm_Switch() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  TppViewer* ppViewer_Switch = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Previous_Page = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Next_Page = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Print_Switch = nullptr;
  TDataSource* DataSource_Switch = nullptr;
  TppDBPipeline* ppDBPipeline_Switch = nullptr;
  TppReport* ppReport_Main = nullptr;
  TppLabel* ppLabel_Warning = nullptr;
  TppImage* ppImage_Entity = nullptr;
  TppLabel* Label_Modify = nullptr;
  TppShape* Shape_Modify = nullptr;
  QTimer* Timer_Switch = nullptr;

  // The drawing's values the choose dialog needs (indoor-unit count, length, lowest, highest).
  TSwitchDrawingValues DrawingValues;
  // The report the page shows (its components are named above as well).
  TSwitchReport* Report;
  QString& GroupName;
  // A choose dialog is open or the report is being regenerated: "Modify" does nothing.
  bool Busy = false;
  // The report goes to a printer: no "Modify" marks (the report's own flag).
  bool& Printing;

  void FormCreate() override;
  void FormResize() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  bool Save(bool forward) override;
  void NextClick(QObject* sender) override;

  // Builds the switch list of the drawing for the report (also for the revision book).
  void PrepareSwitchReport(int drawingId, const QString& groupName);
  void RefreshSwitchPage();
  void RefreshSwitchReport();
  // A click on a line's "Modify" mark (the line's DW_ID).
  void Label_ModifyDrawCommandClick(int lineId);
  void AA_ButtonEx_Print_SwitchClick();

 private:
  TViewerPageButtons viewerButtons() const;
};

extern QPointer<TForm_Switch> Form_Switch;

// Registers the switches page (its step and its place in start-up); later calls do nothing.
void RegisterSwitchPages();
