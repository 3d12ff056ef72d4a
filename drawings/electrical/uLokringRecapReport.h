#pragma once
// The connection-piece recap of a press-fitted piping drawing: the drawing's LOKRING_RECAP rows
// by kind of fitting (multikits, headers, change-over boxes) and by line (LP gas, liquid, HP gas),
// with the references of the pieces and their connectors, under the firm's header. One report
// per document, made when first asked.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "app/ui/uReportHeader.h"
#include "platform/report/ppTypes.h"

class TDataSet;
class TDrawingObject;
class TppJITPipeline;
class TppLabel;
class TppReport;
class TppSubReport;

// One recap row with its looked-up references: LR_TYPE, LR_LINE, LR_NUMBER, ReferenceLoktube,
// RefLokringLoktube, ReferenceChBox, ReferenceA ... ReferenceC2.
using TLokringRecapLine = QVariantMap;
// The drawing's recap rows of one kind of fitting (2 multikits, 3 headers, 4 change-over boxes)
// by line and number, with the reference data's texts for their codes.
QList<TLokringRecapLine> ReadLokringRecap(TDataSet* recap, int kind);
// The line caption of LR_LINE: 1 LP gas, 2 liquid, 3 HP gas; another value keeps current.
QString LokringLineCaption(int line, const QString& current);

class TLokringRecapReport : public QObject {
 public:
  explicit TLokringRecapReport(QObject* owner = nullptr);

  TppReport* ppReport_Lokring_Recap = nullptr;
  TReportHeader Header;
  TReportFooter Footer;
  TppSubReport* ppSubReport_LR_Multikit = nullptr;
  TppSubReport* ppSubReport_LR_Header = nullptr;
  TppSubReport* ppSubReport_LR_ChBox = nullptr;
  // The rows each section prints (filled from the document's recap query).
  QList<TLokringRecapLine> Lines[3];

  // The drawing's recap rows and grouping, the captions in the language in use; a section
  // without rows prints nothing.
  void Fill(TDrawingObject& document);

 private:
  TppSubReport* addSection(int index, const char* name, const QString& title, const QStringList& captions,
                           const QStringList& fields);
  QString groupName_;
  // Each fixed caption with its text's key and English text, read again at every fill.
  struct TCaption {
    TppLabel* Label;
    QString Key, English;
  };
  QList<TCaption> captions_;
};

TLokringRecapReport* LokringRecapReportOf(TDrawingObject* document);

// Prints the drawing's connection-piece recap: waits for a running calculation, saves the items,
// runs the calculation (which rebuilds the recap rows), then prints to the device named (with a
// file, a PDF or an archive, without dialogs; without: the preview). False with the report's error.
[[nodiscard]] bool PrintLokringRecap(TDrawingObject* document, const QString& deviceType = ppDevice::Screen,
                       const QString& outputFile = QString());
