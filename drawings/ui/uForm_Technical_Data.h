#pragma once
// The technical documents of a drawing: a popup listing the press-fitting system's documents and
// the drawing's connection-piece recap (and, in French, a link to the firm's web documentation);
// each row opens its document, the print button joins them all into one PDF. The revision book
// makes it without showing it, to collect its documents into the book's appendix.

#include <QPointer>
#include <QStringList>

#include <functional>

#include "app/uPDF.h"
#include "app/ui/uForm_Ancestor_Popup.h"

class TAA_ButtonEx;
class TDrawingDocument;
class TDrawingObject;

// The address the French link opens (a setting; this is its default).
QString TechnicalDataLinkAddress();

class TForm_Technical_Data : public TForm_Ancestor_Popup {
 public:
  explicit TForm_Technical_Data(QWidget* owner = nullptr);
  // 1 when at least one row was added, else the base result (nothing to show).
  int InitPopup(QObject* owner) override;
  // Adds a row of the kind the key names (nothing when the key is empty or the row not enabled).
  void AddRow(bool enabled, const QString& key, const QString& caption);
  // Joins every listed document into one PDF and opens it.
  void PrintAll();
  void OpenRowDocument(int row);
  void PrintConnectionRecap();

  TAA_ButtonEx* AA_ButtonEx_Print_TechData = nullptr;
  // The rows' documents, each with its row number.
  QList<QPair<QString, int>> Files;
  // Set by the revision book: every document row adds its file there once, under its caption.
  TTitledFileList* AppendixList = nullptr;
  int RowCount = 0;
  int ContentWidth = 0;
  // Prints the drawing's connection-piece recap; the piping page sets it.
  std::function<void(TDrawingObject*)> OnPrintConnectionRecap;
  // What the rows open and the print button shows (the desktop's application); tests replace it.
  std::function<void(const QString&)> OpenFile;

 private:
  TDrawingDocument* drawing_ = nullptr;
  QPointer<TDrawingObject> view_;
  QString language_;
};

extern QPointer<TForm_Technical_Data> Form_Technical_Data;
