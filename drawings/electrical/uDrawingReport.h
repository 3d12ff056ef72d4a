#pragma once
// The drawing report of a drawing document: the firm's header, the drawing (a cell sheet as a
// picture, turned when it is wide, and cut over two more pages when asked; or the graphic
// objects), a drawing or part too small to be read printed instead in strips on pages of their
// own, then the legend page: the piping-rule table, the refrigerant load, the warnings and
// recommendations, or the control-system legend. One report per document, made when first asked.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "app/ui/uReportHeader.h"
#include "drawings/electrical/uppGO.h"

class TAA_DrawingContainer;
class TDataSet;
class TDrawingObject;
class TppJITPipeline;
class TppRichText;

// The cell sheet's drawing in sheet pixels: from the sheet's origin to the furthest cell or label.
QRect CellSheetExtent(const TAA_DrawingContainer& sheet);
// A part of the sheet as a picture: zoom 1 times quality (1 normal, 2 good, 3 best), without grid
// or margin, whatever the sheet's zoom on screen.
QImage RenderCellSheet(TAA_DrawingContainer& sheet, double zoom, const QRect& part, double quality);
// That picture's size, and the picture painted onto [0, size) of any painter (a PDF page gets
// it as vectors).
QSize CellSheetPictureSize(const QRect& part, double zoom, double quality);
void PaintCellSheet(QPainter& painter, TAA_DrawingContainer& sheet, double zoom, const QRect& part, double quality);
// The smallest scale the sheet prints at with the capitals of its smallest shown text still
// kReadableTextMm high, read from its labels' fonts as drawn at the sheet's zoom; 0 for a sheet
// without texts, readable at any scale.
double CellSheetReadableScale(const TAA_DrawingContainer& sheet, double zoom = 1);
// Where a picture of natural size goes in a frame: the largest size the frame holds, its aspect
// ratio kept (a small drawing grows to the frame, a large one shrinks into it).
QSizeF FitToFrame(const QSizeF& natural, const QSizeF& frame);
// A picture is turned a quarter only when turned it prints larger in the frame.
bool TurnsPicture(const QSizeF& picture, const QSizeF& frame);

// The cut of a picture of the given width (pixels at quality): at the cut line's position
// (rounded, no overlap) or, without a cut line, at the middle moved left to a cell boundary of
// 150 pixels with 30 pixels of overlap. The left part is [0, LeftWidth), the right one
// [RightStart, RightStart + RightWidth).
struct TDrawingCut {
  int Position = 0, Overlap = 0;
  int LeftWidth = 0, RightStart = 0, RightWidth = 0;
};
TDrawingCut CutOfDrawing(int pictureWidth, double quality, std::optional<double> cutLinePosition);

// "A4" and "A3" stand; any other paper prints on A4.
QString ReportPaper(const QString& paper);

// The report's title by drawing type (1 piping, 2 power supply, 3 control system, 4 control bus);
// another type keeps the current title.
QString DrawingTitle(int drawingType, const QString& current);

// One row of the piping-rule table.
struct TDrawingRuleRow {
  int Control = 0;  // the rule's number (DrawingRuleColumns[Control - 1])
  TppLabel* Caption = nullptr;
  TppLabel* Current = nullptr;
  TppLabel* Max = nullptr;
};

// The parts of the available-piping memo: with the KVRT line the first-multikit rule (raised or
// not), then each pipe size that is not available.
QStringList AvailablePipingTexts(bool kvrt, bool extendedLength, const bool pipeNotAvailable[4]);

class TDrawingReport : public QObject {
 public:
  explicit TDrawingReport(QObject* owner = nullptr);

  TppReport* ppReport_Drawing = nullptr;
  TReportHeader Header;
  TReportFooter Footer;
  TppLabel* ppLabel_Title = nullptr;
  // The whole drawing (title band), then each part of a cut (detail band, one record a part).
  TppGO* ppGO_Drawing_Full = nullptr;
  TppImage* ppImage_Drawing_Full = nullptr;
  TppImage* ppImage_Drawing_1 = nullptr;
  TppImage* ppImage_Drawing_2 = nullptr;
  // A graphic-object drawing too long to be read whole: its two halves, one record each.
  TppGO* ppGO_Drawing_1 = nullptr;
  TppGO* ppGO_Drawing_2 = nullptr;
  TppLabel* ppLabel_Drawing_Name = nullptr;
  TppLabel* ppLabel_Drawing_Name1 = nullptr;
  TppLabel* ppLabel_Drawing_Name2 = nullptr;
  TppJITPipeline* ppJITPipeline_Parts = nullptr;

  // ---- the legend page (summary band), laid out top to bottom, hidden parts taking no room ----
  TppLabel* ppLabel_Title_Legend = nullptr;
  TppRichText* ppRichText_RCS = nullptr;
  // Control system.
  TppLabel *ppLabel_Title_RCS_Legend = nullptr, *ppLabel_RCS_Legend_1 = nullptr, *ppLabel_RCS_Legend_2 = nullptr;
  TppLabel* ppLabel_MS_Connection[3] = {};
  TppLabel* ppLabel_Title_Trellis_Legend = nullptr;
  TppLabel* ppLabel_Trellis_Legend[6] = {};
  TppImage *ppImage_RCS_Link = nullptr, *ppImage_Trellis_Legend_1 = nullptr;
  QList<TppImage*> Bullets;
  // Piping rules.
  TppLabel *ppLabel_Length_Rules = nullptr, *ppLabel_Height_Rules = nullptr;
  QList<TppLabel*> ColumnCaptions;  // "Current", "Max" of each section
  QList<TDrawingRuleRow> RuleRows;
  TppLabel* ppLabel21Msg = nullptr;
  TppLabel *ppLabel_OilTrap = nullptr, *ppLabelOilTrap = nullptr;
  TppLabel* ppLabel_Oil_Provided = nullptr;
  // Refrigerant load: captions and values.
  TppLabel* ppLabel_Load_Caption[3] = {};
  TppLabel *ppLabel_Load_OU = nullptr, *ppLabel_Load_Provided = nullptr, *ppLabel_Load_Total = nullptr;
  TppLabel* ppLabel_Title_Recommendation = nullptr;
  TppMemo *ppMemo_Warning_Nb_Branch = nullptr, *ppMemo_Warning_Nb_MK_Bef_Branch = nullptr,
          *ppMemo_Warning_Branch_Restriction = nullptr, *ppMemo_Warning_Branch_Restriction2 = nullptr,
          *ppMemo_Warning_IU_Not_On_Drawing = nullptr, *ppMemo_Warning_No_Length = nullptr,
          *ppMemo_Warning_Exceed_Length = nullptr, *ppMemo_Warning_Additional_Refrigerant = nullptr,
          *ppMemo_AvailablePiping = nullptr;
  QList<TppLabel*> PipingLegend;  // the four size colours
  TppLabel* ppLabel_Main_Branch = nullptr;

  // Paper "A4" or "A3" (anything else is A4) and the frame sized to it: the page's printable
  // area under the firm's header and above its footer (screen pixels); the drawing's name stands
  // at its bottom right.
  void SetPaper(const QString& paper);
  QSizeF Frame() const;
  // The document's paper (stored back as "A4" when it was another), title and drawing; then the
  // legend from the rule query and the last calculation.
  void Fill(TDrawingObject& document, double quality = 1);
  // A cell sheet at its zoom on screen: the whole, and its two parts when cut (at the cut line's
  // position when there is one, else in the middle), each printed as large as its frame holds it,
  // turned where that prints it larger. A whole too small for its smallest capitals to be read
  // (CellSheetReadableScale) gives way to its strips on pages of their own (GraphicDrawingPages), or to
  // the parts of its cut; a part too small on its page is printed in strips on pages of its own.
  void FillCellSheet(TAA_DrawingContainer& sheet, double zoom, bool cut, std::optional<double> cutLinePosition,
                     double quality);
  // The graphic objects of the whole drawing component, or its pieces on a page or two of their
  // own instead when the whole would print too small to be read (GraphicDrawingPages).
  void FillGraphicDrawing(const TGO_Manager* objects);
  // The legend page of the document's type; the piping rules from the rule row (DRAWING columns
  // with their "_MAX", "_CT" and "_MSG" companions).
  void FillLegend(TDrawingObject& document, TDataSet* rules);
  // The legend's components placed one below the other; the page shows when anything does.
  void LayoutLegend();

 private:
  // A whole too small to be read is not printed: its strips or the parts of its cut are.
  void dropWhole();
  // The pages of strips of a drawing too small to be read whole, one a record: the picture and
  // its size on the page.
  struct TStripsPage {
    std::shared_ptr<const TppPaintedPicture> Picture;
    QSizeF Shown;
  };
  QList<TStripsPage> strips_;
  QString paper_ = QStringLiteral("A4");
  QString groupName_;
  QList<TppComponent*> legendOrder_;
};

// The document's report (a child of the document).
TDrawingReport* DrawingReportOf(TDrawingObject* document);

// Prints a document's drawing: waits for a running calculation, saves the items, runs the
// piping calculation for the legend (CheckPipingRules), fills the report and sends it to the
// device named; with a file (a PDF, or the archive of the "ArchiveFile" device) without the
// print and cancel dialogs, else the preview on screen. The revision book calls it with quality
// 1 and its own file. False with the report's error.
[[nodiscard]] bool PrintDrawingReport(TDrawingObject* document, double quality, const QString& deviceType = ppDevice::Screen,
                        const QString& outputFile = QString());
