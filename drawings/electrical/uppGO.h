#pragma once
// A report component that prints a free-placement drawing (graphic objects) fitted into the
// printable frame of the paper; a drawing wider than high and wider than the frame is turned a
// quarter first, as a piping drawing's picture is, so that it takes the page's long side. It owns
// its own manager and a renderer without widgets; the drawing document copies its objects into
// the manager before printing, so the report never touches the objects on screen.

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

  // The printable frame for a paper, in screen pixels: 700 x 760 (A4), 1030 x 760 (A3), else 0 x 0.
  static QSize Frame(const QString& paperName);

  void ReportStart() override;
  std::unique_ptr<TppDrawCommand> CreateDrawCommand() override;
  void FillDrawCommand(TppDrawCommand& command, TppGenerateContext& context) override;

 private:
  std::unique_ptr<TGO_Manager> m_manager;
  std::unique_ptr<TGO_Renderer> m_renderer;
};

// Makes TppDrawGO known to archive readers and the PDF device; call once at start-up.
void RegisterGOReportCommands();
