#pragma once
// A report component that prints a free-placement drawing (graphic objects) fitted into the
// printable frame of the paper; a drawing wider than high and wider than the frame is turned a
// quarter first, as a piping drawing's picture is, so that it takes the page's long side; a
// component may print one part of the drawing only (a long drawing's half on a page of its own). It owns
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
// unit picture is stored once in a PDF.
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
  bool Turned = false;  // the drawing is turned a quarter to the left in the SVG
  QRect Part;           // the part printed, in the export's pixels (empty: the whole drawing)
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
  // The part of the drawing printed, in pixels at zoom 1 (empty: the whole drawing); a part is
  // turned and fitted into the frame as a whole drawing is.
  QRect Part;

  // The printable frame for a paper, in screen pixels: 700 x 760 (A4), 1030 x 760 (A3), else 0 x 0.
  static QSize Frame(const QString& paperName);

  void ReportStart() override;
  std::unique_ptr<TppDrawCommand> CreateDrawCommand() override;
  void FillDrawCommand(TppDrawCommand& command, TppGenerateContext& context) override;

 private:
  std::unique_ptr<TGO_Manager> m_manager;
  std::unique_ptr<TGO_Renderer> m_renderer;
};

// Whether a drawing (or part) of this size, in pixels at zoom 1, is turned a quarter in the frame:
// as wide as high or wider, and wider than the frame.
bool TurnsGraphicDrawing(const QSize& drawing, const QSize& frame);
// The scale a drawing (or part) prints at in the frame: 1 when it fits, else fitted (turned when
// it turns) with its aspect ratio kept.
double GraphicDrawingScale(const QSize& drawing, const QSize& frame);
// The parts a drawing prints on after its whole, each on a page of its own: none when the whole
// prints at kReadableGraphicScale or more (its smallest texts, some 2.7 mm on screen at zoom 1,
// then keep 1.8 mm on paper); else its two halves across its long side, overlapping by
// kGraphicPartOverlap pixels so that nothing on the cut is lost. Two, as the report holds four
// pages with the legend's.
inline constexpr double kReadableGraphicScale = 0.7;
inline constexpr int kGraphicPartOverlap = 30;
QList<QRect> GraphicDrawingParts(const QSize& drawing, const QSize& frame);

// Makes TppDrawGO known to archive readers and the PDF device; call once at start-up.
void RegisterGOReportCommands();
