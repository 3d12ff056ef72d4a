#pragma once
// The power-supply step: every powered unit of the current grouping's drawing with its picture,
// voltage, current, connection, protection and line size, as a report in a viewer inside the
// page (TPowerSupplyReport, which the revision book prints for every grouping without the page).

#include <QPointer>

#include <memory>

#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uViewerPage.h"
#include "platform/report/ppReport.h"

class TAA_ButtonEx;
class TDataSource;
class TMemTable;
class TppDBPipeline;
class TppViewer;
class TPowerSupplyReport;

class TForm_Electrical_Drawing_1 : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Electrical_Drawing_1(QWidget* parent = nullptr);
  ~TForm_Electrical_Drawing_1() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  TppViewer* ppViewer_Main = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Previous_Page = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Next_Page = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Print_Power_Supply = nullptr;
  TMemTable* kbmMemTable_Power_Supply = nullptr;
  TDataSource* DataSource_Power_Supply = nullptr;
  TppDBPipeline* DBPipeline_Power_Supply = nullptr;
  TppReport* ppReport_Main = nullptr;
  TppImage* ppImage_Picture = nullptr;
  TppImage* ppImage_Earth = nullptr;
  TppLabel* ppLabel_X = nullptr;
  TppDBText* ppDBText_Number = nullptr;
  TppLabel* ppLabel_Max_Current = nullptr;
  TppLabel* ppLabel_Group = nullptr;
  // The report the page shows (its components are named below as well).
  TPowerSupplyReport* Report;
  // True while the report goes to a printer (the report's own flag).
  bool& Printing;
  QString& GroupName;

  void FormCreate() override;
  void FormResize() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  void NextClick(QObject* sender) override;

  // Fills the table for the drawing and binds the data source; nothing for an id of 0 or less.
  void LoadPowerSupply(int drawingId, const QString& groupName);
  void RefreshPage();
  void AA_ButtonEx_Print_Power_SupplyClick();

 private:
  TViewerPageButtons viewerButtons() const;
};

extern QPointer<TForm_Electrical_Drawing_1> Form_Electrical_Drawing_1;
