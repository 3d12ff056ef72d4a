#pragma once
// The drawing report of a drawing document: its title and the graphic-object drawing fitted to
// the paper the drawing's print setup chose. One report per document, made when first asked.

#include <QObject>
#include <QPointer>

#include "drawings/electrical/uppGO.h"

class TDrawingObject;

class TDrawingReport : public QObject {
 public:
  explicit TDrawingReport(QObject* owner = nullptr);

  TppReport* ppReport_Drawing = nullptr;
  TppLabel* ppLabel_Title = nullptr;
  TppGO* ppGO_Drawing_Full = nullptr;

  // Paper "A4" or "A3" (anything else is A4) and the drawing band sized to it: A4 band 760,
  // picture 700; A3 band 1225, picture 1030 (screen pixels).
  void SetPaper(const QString& paper);
  // The document's paper, title and graphic objects (copied: the report never touches the
  // objects on screen).
  void Fill(TDrawingObject& document);
};

// The document's report (a child of the document).
TDrawingReport* DrawingReportOf(TDrawingObject* document);

// Saves the items, fills the report and prints it: to the screen preview, or to the device
// named (PDF with a file name for tests and the revision book). False with the report's error.
bool PrintDrawingReport(TDrawingObject* document, int quality, const QString& deviceType = ppDevice::Screen,
                        const QString& pdfFile = QString());
