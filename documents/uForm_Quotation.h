#pragma once
// The equipment list step: every article of the revision, one list for the revision or one per
// grouping ("Sort by Group", stored on the selection row), as a report in a viewer; printed and
// exported as text. NEXT leads to the connection-piece list when the revision has press-fitted
// pieces, else to the commissioning page.

#include <QPointer>

#include <functional>

#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uViewerPage.h"

class QLabel;
class TAA_ButtonEx;
class TAA_DBCheckBox;
class TDataSource;
class TEquipmentList;
class TEquipmentListReport;
class TppDBPipeline;
class TppJITPipeline;
class TppLabel;
class TppReport;
class TppViewer;

class TForm_Quotation : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Quotation(QWidget* parent = nullptr);
  ~TForm_Quotation() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  TppViewer* ppViewer_Quantitative = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Previous_Page = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Next_Page = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Print_Equipment_List = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Export_Equipment_List = nullptr;
  TAA_DBCheckBox* AA_DBCheckBox_SortBy_Group = nullptr;
  QLabel* Label_SortBy_Group = nullptr;
  TDataSource* DataSource_Selection = nullptr;
  // The report the page shows (its parts named below as well).
  TEquipmentListReport* Report = nullptr;
  TppReport* ppReport_Main = nullptr;
  TppLabel* ppLabel_Group = nullptr;
  TppDBPipeline* ppDBPipeline_Group = nullptr;
  TEquipmentList* List = nullptr;
  QList<TppJITPipeline*> ArticlePipelines;
  // Builds of the list since the page was made (a toggle or an entry builds once).
  int BuildCount = 0;

  // Opens the exported file (its folder first); tests replace it.
  std::function<void(const QString& file)> OpenExportedFile;

  void FormCreate() override;
  void FormResize() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  bool Save(bool forward) override;
  void NextClick(QObject* sender) override;

  // Builds the list in the check box's mode (the revision book too).
  bool BuildEquipmentList();
  void RefreshEquipmentList();
  void Label_SortBy_GroupClick();
  void AA_DBCheckBox_SortBy_GroupClick();
  void AA_ButtonEx_Print_Equipment_ListClick();
  void AA_ButtonEx_Export_Equipment_ListClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TViewerPageButtons viewerButtons() const;
  void showList();
};

extern QPointer<TForm_Quotation> Form_Quotation;
