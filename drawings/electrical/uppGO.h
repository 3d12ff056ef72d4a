#pragma once
// A report component that prints a free-placement drawing (graphic objects) at the largest size
// its printable frame holds; turned a quarter first when it prints larger so, as a piping
// drawing's picture is; a
// component may print pieces of the drawing instead (a long drawing cut into strips laid one
// under the other, upright, on a page of their own). It owns
// its own manager and a renderer without widgets; the drawing document copies its objects into
// the manager before printing, so the report never touches the objects on screen.

#include <QList>
#include <QRect>

#include "canvas/objects/uGO_Manager.h"
#include "canvas/objects/uGO_Renderer.h"
#include "platform/report/ppReport.h"

#include <memory>

// The draw command: an SVG picture under its own class name (archived and replayed like any
// picture). While the component that made it still holds the same drawing, the command paints
// that drawing itself instead: its texts stay texts (an SVG's come out as outlines) and each
// unit picture is stored once in a PDF. A piece of a drawing is a command of its own, its
// picture ending at the piece's cuts: replayed from an archive, nothing past a cut shows.
class TppDrawGO : public TppDrawImage {
 public:
  TppDrawGO() { Format = QStringLiteral("SVG"); }
  QString ClassName() const override { return QStringLiteral("TppDrawGO"); }
  std::unique_ptr<TppDrawCommand> Clone() const override { return std::make_unique<TppDrawGO>(*this); }
  void Draw(QPainter& painter, const TppDrawContext& context) const override;

  // Live only (never archived): the export the SVG was made from, and the drawing's revision
  // then (TGO_Manager::Revision).
  double ExportScale = 0;  // 0: not made by a component in this run
  QSize ExportSize;        // the SVG's size, in its pixels (turned when Turned)
  quint64 DrawingRevision = 0;
  bool Turned = false;   // the drawing is turned a quarter to the left in the SVG
  QList<QRect> Pieces;   // the piece printed, in the export's pixels (none: the whole drawing)
  int PieceGap = 0;      // between two pieces on their page, in the export's pixels
};

class TppGO : public TppCustomComponent {
 public:
  explicit TppGO(QObject* owner = nullptr);
  ~TppGO() override;

  TGO_Renderer* Renderer() const { return m_renderer.get(); }
  TGO_Manager* ObjectManager() const { return m_manager.get(); }
  int DrawCount = 0;
  // Resolution of the printer the report lays out for; 0 when there is none (scale 1).
  double PrinterDpi = ppPrinterDpi;
  // The pieces of the drawing printed, in pixels at zoom 1 (none: the whole drawing): laid out
  // as GraphicPiecesLayout places them, never turned, and fitted into the frame as a whole is;
  // one draw command each.
  QList<QRect> Pieces;
  // The frame it prints in, in screen pixels (its report's printable area); empty: the paper's
  // default frame.
  QSize FrameSize;

  // The default frame for a paper, in screen pixels: 700 x 760 (A4), 1030 x 760 (A3), else 0 x 0.
  static QSize Frame(const QString& paperName);

  void ReportStart() override;
  int Generate(TppGenerateContext& context, int top, TppDrawCommandList& out) override;
  std::unique_ptr<TppDrawCommand> CreateDrawCommand() override;
  void FillDrawCommand(TppDrawCommand& command, TppGenerateContext& context) override;

 private:
  std::unique_ptr<TGO_Manager> m_manager;
  std::unique_ptr<TGO_Renderer> m_renderer;
};

// Whether a drawing (or part) of this size, in pixels at zoom 1, is turned a quarter in the frame:
// only when it prints larger turned.
bool TurnsGraphicDrawing(const QSize& drawing, const QSize& frame);
// The scale a drawing (or part) prints at in the frame: the largest the frame holds (turned when
// it turns), its aspect ratio kept.
double GraphicDrawingScale(const QSize& drawing, const QSize& frame);
// The scale at which the drawing's smallest capitals print kReadableTextMm high, read from the
// fonts its texts are drawn in at zoom 1; kReadableGraphicScale for a drawing without text.
double GraphicDrawingReadableScale(TGO_Renderer& drawing);
// A long drawing whose whole prints below kReadableGraphicScale (its smallest texts, some 2.7 mm
// on screen at zoom 1, then keep 1.8 mm on paper) is printed instead cut across its long side
// into pieces laid one under the other (a wide drawing) or side by side (a tall one), upright, on
// one page or, when one page cannot hold them readably, on more (at most maxPages). A readable
// scale above 1 lets the pieces print larger than their own size, up to it. Cuts go where the
// drawing has the least ink near their place, between units, so that no unit is cut.
inline constexpr double kReadableGraphicScale = 0.7;
inline constexpr double kReadableTextMm = 1.8;  // the smallest text a reader reads on paper
inline constexpr int kMaxGraphicPages = 6;  // of pieces, whatever is asked
inline constexpr int kGraphicPieceGap = 24;  // pixels at zoom 1 between two pieces on a page
// Where each piece goes on its page and the size of the page's picture, in pixels at zoom 1.
struct TGraphicPiecesLayout {
  QList<QPoint> Places;
  QSize Size;
  bool UnderEachOther = true;  // a wide drawing's pieces; a tall one's stand side by side
};
TGraphicPiecesLayout GraphicPiecesLayout(const QList<QRect>& pieces, int gap = kGraphicPieceGap);
// The pieces of each page after the whole (none when the whole is readable or cutting gains
// nothing), on at most maxPages pages; readable when printed at readableScale or larger. ink[i]
// is how much is drawn across the long side at i (a column of a wide drawing, a row of a tall
// one), one entry per pixel of the long side.
QList<QList<QRect>> GraphicDrawingPages(const QSize& drawing, const QSize& frame, const QList<int>& ink, int maxPages = 2,
                                        double readableScale = kReadableGraphicScale);
// The ink of a picture of a drawing on white: how many pixels are drawn in each column of a
// wide picture (as wide as high or wider), in each row of a tall one.
QList<int> GraphicDrawingInk(const QImage& picture);
// The same for the drawing of a renderer, its ink measured on a picture of it at zoom 1, readable
// at GraphicDrawingReadableScale.
QList<QList<QRect>> GraphicDrawingPages(TGO_Renderer& drawing, const QSize& frame);

// Makes TppDrawGO known to archive readers and the PDF device; call once at start-up.
void RegisterGOReportCommands();
