#pragma once
// The commissioning step: for each grouping of the revision, its piping drawing's refrigerant
// charge, and its two word-processor documents, the check list and the commissioning report.
// Export gives back the stored document, or the catalogue's template merged with the project's
// data when none is stored; import stores the document the user filled in. NEXT leads to the
// switches page, or to the end of the project for a multi-split line.

#include <QPointer>

#include "app/uPDF.h"
#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uFormTexts.h"

class QFrame;
class QLabel;
class TAA_ButtonEx;
class TAA_DBEdit;
class TAA_DBGrid;
class TDataSet;
class TDataSource;
class TDrawingObject;
class TMemTable;
struct TCommissionDocument;

class TForm_Commission : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Commission(QWidget* parent = nullptr);
  ~TForm_Commission() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  void FormCreate() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  bool Save(bool forward) override;
  void NextClick(QObject* sender) override;

  void GroupChanged();
  void RefreshDrawings();
  void DrawingChanged();

  // The document kept in the grouping column: with no row source the page's current grouping.
  // Not silent: the save dialog, then the stored document, or the template merged when none is
  // stored, opened for the user. Silent: the stored document only, to a temporary file, printed
  // to PDF into AppendixList in PDF mode (the revision book), shown otherwise.
  void ExportGroupDocument(TDataSet* grouping, const QString& title, const QString& column, bool silent, bool pdf);
  // Asks for a file and stores it in the current grouping's column.
  void ImportGroupDocument(const TCommissionDocument& document);

  TAA_DBGrid *AA_DBGrid_Grouping = nullptr, *AA_DBGrid_Drawing_Revision_Number = nullptr;
  TDataSource *DataSource_Grouping = nullptr, *DataSource_Drawing = nullptr;
  QLabel *Label_Grouping = nullptr, *Label_Drawing = nullptr, *Label_Drawing_Revision_Name = nullptr;
  TAA_DBEdit* DBEdit_Drawing_Name = nullptr;
  QFrame *Panel_Refrigerant = nullptr, *Panel_OU = nullptr, *Panel_Icon = nullptr;
  TAA_DBEdit *DBEdit_Outdoor_Unit = nullptr, *DBEdit_Indoor_Units = nullptr, *DBEdit_Piping = nullptr,
             *DBEdit_Total = nullptr;
  QLabel *Label_Refrigerant = nullptr, *Label_OU = nullptr;
  TAA_ButtonEx *AA_ButtonEx_CheckList_Import = nullptr, *AA_ButtonEx_CheckList_Export = nullptr,
               *AA_ButtonEx_CommissionReport_Import = nullptr, *AA_ButtonEx_CommissionReport_Export = nullptr,
               *AA_ButtonEx_TechData = nullptr;

  // The merge record of the templates (one row, refilled before each export).
  TMemTable* MergeFields = nullptr;
  // The current drawing, for the technical-data popup.
  TDrawingObject* DrawingDocument = nullptr;
  // Set by the revision book before a silent export: the printed PDFs are added to it.
  TTitledFileList* AppendixList = nullptr;

 private:
  void writeGroupDocument(TDataSet* grouping, const TCommissionDocument& document, const QString& target);
  void showPanels(bool shown, bool nextEnabled);
  bool busOnly() const;
  int revisionId() const;
  bool drawingChanging_ = false;
  // The current grouping is not calculated or has no controls yet.
  bool pending_ = false;
  TFormTexts texts_{QStringLiteral("TForm_Commission")};
};

extern QPointer<TForm_Commission> Form_Commission;
