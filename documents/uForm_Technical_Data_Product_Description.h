#pragma once
// The product-description documents of a revision: one row per word-processor document that
// describes an outdoor unit of the revision's calculated groupings; a row copies its document into
// the revision's folder and opens it. The revision book prints them all to PDF instead.

#include <QPointer>
#include <QStringList>

#include "app/uPDF.h"
#include "app/ui/uForm_Ancestor_Popup.h"

// One document and the outdoor-unit codes it describes.
struct TProductDocument {
  QString Path;
  QString Codes;  // joined by " / "
};

// The documents of the folder that describe the codes, in the order the codes come: for a code
// "P-K S" the first file P_<capacities>_S_<language> (".odt" or ".doc") whose capacities, split at
// "-" or blanks, hold K. Codes sharing a document share its row. The codes no document describes
// go to undescribed when given.
QList<TProductDocument> FindProductDocuments(const QString& folder, const QStringList& outdoorCodes,
                                             const QString& languageCode, QStringList* undescribed = nullptr);

class TForm_Technical_Data_Product_Description : public TForm_Ancestor_Popup {
 public:
  explicit TForm_Technical_Data_Product_Description(QWidget* owner = nullptr);
  // 1 when there is at least one row, else 0.
  int InitPopup(QObject* owner) override;
  bool BuildRows();
  // One row's document (row >= 0) or all: copied into the revision's folder and opened, or, in
  // PDF mode, printed to PDF files added to AppendixList.
  void ExportDocuments(int row, bool pdfMode);

  QList<TProductDocument> Documents;
  // Documents left out by the last BuildRows (a folder that is gone, a unit's document absent) or
  // ExportDocuments (a file that is gone, unreadable, no whole document, or that cannot be
  // copied), with the cause.
  struct TLeftOut {
    QString Codes;
    QString Reason;
  };
  QList<TLeftOut> LeftOut;
  TTitledFileList* AppendixList = nullptr;
  // The revision whose groupings are read (the current one unless set).
  int RevisionId = 0;

 private:
  QList<QWidget*> rowWidgets_;
};

extern QPointer<TForm_Technical_Data_Product_Description> Form_Technical_Data_Product_Description;
