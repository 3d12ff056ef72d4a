#pragma once
// The drawing report of a drawing document: its title and the graphic-object drawing fitted to
// the paper the drawing's print setup chose. One report per document, made when first asked.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>

#include "drawings/electrical/uppGO.h"

class TAA_DrawingContainer;
class TDrawingObject;

// The cell sheet's drawing in sheet pixels: from the sheet's origin to the furthest cell or label.
QRect CellSheetExtent(const TAA_DrawingContainer& sheet);
// The parts of the extent printed: the whole, or the two sides of the cut (sheet pixels) when the
// cut is on and falls inside the drawing.
QList<QRect> CellSheetParts(const QRect& extent, bool cut, int cutX);
// A part of the sheet as a picture: zoom 1 times quality (1 normal, 2 good, 3 best), without grid
// or margin, whatever the sheet's zoom on screen.
QImage RenderCellSheet(TAA_DrawingContainer& sheet, double zoom, const QRect& part, int quality);
// Where a picture of natural size goes in a frame: the natural size when it fits, else fitted
// with its aspect ratio kept.
QSizeF FitToFrame(const QSizeF& natural, const QSizeF& frame);

// What the legend page lists for a drawing.
struct TDrawingLegend {
  QStringList Legend;
  QStringList Warnings;
};
// The drawing's name and refrigerant charge.
TDrawingLegend DefaultDrawingLegend(TDrawingObject& document);

class TDrawingReport : public QObject {
 public:
  explicit TDrawingReport(QObject* owner = nullptr);

  TppReport* ppReport_Drawing = nullptr;
  TppLabel* ppLabel_Title = nullptr;
  TppGO* ppGO_Drawing_Full = nullptr;
  // A cell-sheet drawing: the whole on the first page, or its two parts on two pages.
  TppImage* ppImage_Drawing_Part1 = nullptr;
  TppImage* ppImage_Drawing_Part2 = nullptr;
  TppMemo* ppMemo_Legend = nullptr;
  TppMemo* ppMemo_Warnings = nullptr;

  // The legend and warnings of a document (the piping pages give theirs); without it the
  // drawing's name and refrigerant charge.
  static std::function<TDrawingLegend(TDrawingObject&)> LegendOf;

  // Paper "A4" or "A3" (anything else is A4) and the drawing band sized to it: A4 band 760,
  // picture 700; A3 band 1225, picture 1030 (screen pixels).
  void SetPaper(const QString& paper);
  // The document's paper, title and graphic objects (copied: the report never touches the
  // objects on screen).
  void Fill(TDrawingObject& document, int quality = 1);
  // A cell sheet at its zoom on screen, whole or cut at a position (drawing coordinates, zoom 1).
  void FillCellSheet(TAA_DrawingContainer& sheet, double zoom, bool cut, double cutPosition, int quality);
  // The legend page; none when both lists are empty.
  void FillLegend(const TDrawingLegend& legend);
  // The picture width and band height of the chosen paper (screen pixels).
  QSizeF Frame() const;
};

// The document's report (a child of the document).
TDrawingReport* DrawingReportOf(TDrawingObject* document);

// Saves the items, fills the report and prints it: to the screen preview, or to the device
// named (PDF with a file name for tests and the revision book). False with the report's error.
bool PrintDrawingReport(TDrawingObject* document, int quality, const QString& deviceType = ppDevice::Screen,
                        const QString& pdfFile = QString());
