#include "drawings/ui/uForm_Technical_Data.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

#include "app/uCommonRoutines.h"
#include "app/uManager.h"
#include "app/ui/uUiServices.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/core/uDrawingDocument.h"
#include "drawings/uDrawingObject.h"
#include "drawings/ui/uPipingDrawingRules.h"

QPointer<TForm_Technical_Data> Form_Technical_Data;

QList<TTechnicalDocument> TechnicalDocuments(const QString& language, const QString& pdfFolder, int drawingType,
                                             bool pressFitted) {
  QList<TTechnicalDocument> docs;
  if (language == "FR") docs << TTechnicalDocument{"Documentation technique", "https://www.veltora.example/fr/documentation"};
  if (drawingType == 1 && language != "RU") {
    const QString note = FindShippedDocument(pdfFolder, "VULKAN_LOKRING_", language);
    if (!note.isEmpty()) docs << TTechnicalDocument{"VULKAN LOKRING", note};
    const QString assembly = FindShippedDocument(pdfFolder, "LOKRING_ASSEMBLY_INSTRUCTIONS_", language);
    if (!assembly.isEmpty()) docs << TTechnicalDocument{UiGetText("_Data_LOKRING_Assembly"), assembly};
    if (pressFitted) docs << TTechnicalDocument{"VULKAN LOKRING recapitulative table", QString()};
  }
  return docs;
}

TForm_Technical_Data::TForm_Technical_Data(QWidget* owner) : TForm_Ancestor_Popup(owner) {
  setObjectName("Form_Technical_Data");
  setAttribute(Qt::WA_DeleteOnClose);
  SetCaption("Technical data");
  resize(320, 60);
}

int TForm_Technical_Data::InitPopup(QObject* owner) {
  auto* doc = dynamic_cast<TDrawingObject*>(owner);
  if (!doc) return 0;
  Documents = TechnicalDocuments(Manager ? Manager->LanguageCode : QString(), Manager ? Manager->PDFDir : QString(),
                                 doc->Document().DrawingType, doc->Document().PressFitted);
  int y = 36;
  for (int i = 0; i < Documents.size(); ++i) {
    auto* l = new QLabel(this);
    l->setObjectName(QString("Label_Document_%1").arg(i + 1));
    const TTechnicalDocument d = Documents[i];
    l->setText(d.Target.isEmpty() ? d.Caption : QString("<a href='#'>%1</a>").arg(d.Caption.toHtmlEscaped()));
    l->setGeometry(14, y, 292, 20);
    connect(l, &QLabel::linkActivated, this, [d] {
      if (d.Target.startsWith("http"))
        QDesktopServices::openUrl(QUrl(d.Target));
      else
        OpenDocument(d.Target, false);
    });
    y += 24;
  }
  resize(width(), y + 12);
  return Documents.isEmpty() ? 0 : 1;
}
