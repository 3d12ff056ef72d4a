#pragma once
// The product description step: one rich-text document per description block that the product
// lines of the revision's calculated groupings call for, made by the text-block engine. The user
// reads a document, copies from it, prints it or saves it as RTF; the revision book has the
// documents built without showing them and prints them all (WriteProductDescription).

#include <QList>
#include <QPointer>

#include <memory>

#include "app/ui/uForm_Ancestor.h"

class QLabel;
class QMenu;
class QProgressDialog;
class QTextDocument;
class QTimer;
class TAA_ButtonEx;
class TAA_DBGrid;
class TDataSource;
class TDocuments;
class TExRichEdit;
class TMemTable;
class TppJITPipeline;
class TppLabel;
class TppReport;
class TppRichText;
class TForm_Technical_Data_Product_Description;
class TFormTexts;
class TProductDescriptionReport;

class TForm_Product_Description : public TForm_Main {
  Q_OBJECT
 public:
  explicit TForm_Product_Description(QWidget* parent = nullptr);
  ~TForm_Product_Description() override;
  static const TPageClass Class;
  const TPageClass* PageClass() const override { return &Class; }

  TAA_ButtonEx* AA_ButtonEx_Print_Document = nullptr;
  TAA_ButtonEx* AA_ButtonEx_Save_Document = nullptr;
  TAA_ButtonEx* AA_ButtonEx_TechData = nullptr;
  TAA_DBGrid* AA_DBGrid_Product_Description = nullptr;
  QLabel* Label_No_Document = nullptr;
  TDataSource* DataSource_Product_Description = nullptr;
  QMenu* PopupMenuEdit = nullptr;
  QTimer* Timer_Product_Description_Focus = nullptr;
  QProgressDialog* JvProgressDialog_Product_Description = nullptr;
  // The report that prints the documents (its parts named below as well).
  TProductDescriptionReport* Report = nullptr;
  TppReport* ppReport_Main = nullptr;
  TppRichText* ppRichText_Document = nullptr;
  TppLabel* ppLabel_Group = nullptr;

  TDocuments* Documents = nullptr;
  // One row per document: BL_CODE, TC_SHORT_NAME (the product lines sharing it), FI_BOOKMARK.
  TMemTable* DocumentRows = nullptr;
  struct TDocumentControl {
    QPointer<TExRichEdit> Control;
    int Row;  // FI_BOOKMARK of its row
  };
  QList<TDocumentControl> DocumentControls;
  TExRichEdit* ShownDocument = nullptr;
  bool Cancelled = false;
  // Opens a saved file (its folder first); tests replace it.
  std::function<void(const QString& file)> OpenSavedFile;

  void FormCreate() override;
  void FormResize() override;
  void EnterPage() override;
  bool Leave(bool forward) override;
  void PreviousClick(QObject* sender) override;
  void NextClick(QObject* sender) override;

  void ShowDescription();
  // Rebuilds the rows and documents of the current revision; silent: no progress window and no
  // document shown (the revision book). False when cancelled.
  bool BuildDescription(bool silent);
  void ClearDocuments();
  void ShowCurrentDocument();
  // Prints one document with its title as the group label; nothing without a control.
  bool PrintDocument(TExRichEdit* control, const QString& title);
  // The print button: the shown document under the current row's product lines.
  void PrintShownDocument();
  // Saves the shown document as RTF through the save dialog.
  void SaveDocument();
  void CopySelection();
  void ToggleTechnicalData();
  // The documents of the report, in the order of DocumentControls, each starting a page and
  // titled with its product lines: sent to the device (a "PDF" or "ArchiveFile" file, or
  // "Printer"). False when there is nothing or the report fails (its message in LastError).
  bool PrintDocuments(const QList<std::pair<const QTextDocument*, QString>>& documents, const QString& device,
                      const QString& fileName);
  QString LastError;

 private:
  void enterPage();
  void loadDocuments(bool silent, int serial);
  void generateDocument(int serial);
  // Whether the build numbered serial is to stop: cancelled, or a later build started.
  bool stopped(int serial) const;
  TExRichEdit* newDocumentControl();
  std::unique_ptr<TFormTexts> texts_;
  int buildSerial_ = 0;
  bool showOnScroll_ = false;
};

extern QPointer<TForm_Product_Description> Form_Product_Description;

// The revision book's way in: builds the product description of the current revision without
// dialogs and writes every document into one file through the report engine's device ("PDF" or
// "ArchiveFile"). False when the revision has no document or the report fails.
[[nodiscard]] bool WriteProductDescription(const QString& fileName, const QString& device);
