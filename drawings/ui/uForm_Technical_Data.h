#pragma once
// The technical documents of a drawing: a popup listing the documents that apply, each opened
// with the shell. The printed-documents subsystem extends it; the drawing pages need this much.

#include <QPointer>
#include <QStringList>

#include "app/ui/uForm_Ancestor_Popup.h"

class TDrawingDocument;

// One document the popup lists: its caption and the file or address it opens.
struct TTechnicalDocument {
  QString Caption, Target;
};
// The documents of a drawing: a web link for "FR"; for a piping drawing outside "RU" the fitting
// system's note and assembly instructions found in the folder (English when the language's are
// missing) and, with press-fitted pieces, their recapitulative table.
QList<TTechnicalDocument> TechnicalDocuments(const QString& languageCode, const QString& pdfFolder, int drawingType,
                                             bool pressFitted);

class TForm_Technical_Data : public TForm_Ancestor_Popup {
 public:
  explicit TForm_Technical_Data(QWidget* owner = nullptr);
  // 1 when at least one document is listed, 0 otherwise.
  int InitPopup(QObject* owner) override;
  QList<TTechnicalDocument> Documents;
};

extern QPointer<TForm_Technical_Data> Form_Technical_Data;
