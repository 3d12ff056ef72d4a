// A cell-sheet drawing in the drawing report: the parts of a cut, the picture's resolution by
// quality and zoom, and the report printed to PDF whole and cut (pages, paper, a look at page 1).
#include <QImage>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "drawings/electrical/uDrawingReport.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestManager.h"

namespace {

// A sheet of columns x rows cells joined by pipes, as the piping page holds it.
struct CellSheet {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  TAA_DrawingManager* manager = new TAA_DrawingManager(window.get());
  TAA_Drawing* sheet = new TAA_Drawing(window.get());
  CellSheet(int columns, int rows, double zoom = 1.0) {
    sheet->SetDrawingManager(manager);
    QImage unit(100, 80, QImage::Format_RGB32);
    unit.fill(Qt::darkBlue);
    for (int x = 0; x < columns; ++x)
      for (int y = 0; y < rows; ++y) {
        TAA_CellObject* cell = manager->NewCell(x * 100 + y);
        cell->SetContainerKind(2);
        cell->SetGridX(x);
        cell->SetGridY(y);
        cell->SetPicture(unit);
        cell->SetInputPipe(4);
        cell->SetOutputPipes(PipeBit(2));
        manager->LayoutCell(sheet, cell, false);
      }
    SetZoom(zoom);
  }
  void SetZoom(double zoom) {
    manager->SetZoom(zoom);
    sheet->resize(int(3600 * zoom), int(2688 * zoom));
    manager->Relayout(true);
  }
};

int DarkPixels(const QImage& image, int step = 2) {
  int dark = 0;
  for (int y = 0; y < image.height(); y += step)
    for (int x = 0; x < image.width(); x += step) dark += qGray(image.pixel(x, y)) < 128;
  return dark;
}

}  // namespace

TEST(CellSheetReport, PartsOfTheCut) {
  const QRect extent(0, 0, 1200, 336);
  struct Case {
    bool cut;
    int x;
    QList<QRect> parts;
  } cases[] = {
      {false, 600, {extent}},
      {true, 600, {QRect(0, 0, 600, 336), QRect(600, 0, 600, 336)}},
      {true, 0, {extent}},     // at the left edge: nothing to cut
      {true, 1200, {extent}},  // at or beyond the right edge
      {true, -5, {extent}},
  };
  for (const Case& c : cases) EXPECT_EQ(CellSheetParts(extent, c.cut, c.x), c.parts) << c.cut << " " << c.x;
  EXPECT_TRUE(CellSheetParts(QRect(), true, 10).isEmpty());
}

TEST(CellSheetReport, FitToFrame) {
  EXPECT_EQ(FitToFrame({300, 200}, {700, 760}), QSizeF(300, 200));
  EXPECT_EQ(FitToFrame({1400, 336}, {700, 760}), QSizeF(700, 168));
  EXPECT_EQ(FitToFrame({600, 1520}, {700, 760}), QSizeF(300, 760));
  EXPECT_EQ(FitToFrame({0, 0}, {700, 760}), QSizeF(0, 0));
}

TEST(CellSheetReport, PictureFollowsQualityNotTheScreenZoom) {
  CellSheet s(4, 2);
  const QRect extent = CellSheetExtent(*s.sheet);
  EXPECT_EQ(extent, QRect(0, 0, 600, 224));
  const QImage normal = RenderCellSheet(*s.sheet, 1.0, extent, 1);
  const QImage best = RenderCellSheet(*s.sheet, 1.0, extent, 3);
  EXPECT_EQ(normal.size(), QSize(600, 224));
  EXPECT_EQ(best.size(), QSize(1800, 672));
  EXPECT_GT(DarkPixels(normal), 100);
  // At half zoom on screen the picture is the same drawing at the same resolution.
  s.SetZoom(0.5);
  const QRect half = CellSheetExtent(*s.sheet);
  EXPECT_EQ(half, QRect(0, 0, 300, 112));
  const QImage zoomed = RenderCellSheet(*s.sheet, 0.5, half, 1);
  EXPECT_EQ(zoomed.size(), QSize(600, 224));
  EXPECT_NEAR(DarkPixels(zoomed), DarkPixels(normal), DarkPixels(normal) / 10);
}

TEST(CellSheetReport, PrintedWholeAndCutToPdf) {
  qvtest::TestManager();
  QTemporaryDir dir;
  struct Case {
    const char* paper;
    bool cut;
    double zoom;
    const char* pages;
    const char* width;  // points
  } cases[] = {
      {"A4", false, 1.0, "2", "595.2"},  // the drawing fitted to one page, then the legend
      {"A4", true, 1.0, "3", "595.2"},   // cut: each part on its own page
      {"A3", true, 0.5, "3", "841.8"},
  };
  for (const Case& c : cases) {
    CellSheet s(8, 3, c.zoom);
    TDrawingReport report;
    report.SetPaper(c.paper);
    report.ppLabel_Title->Caption = QStringLiteral("Grouping 1 - Piping");
    report.FillCellSheet(*s.sheet, c.zoom, c.cut, 600, 2);
    report.FillLegend({{QStringLiteral("Refrigerant charge: 12.50 kg")}, {QStringLiteral("Pipe lengths are not filled in")}});
    EXPECT_TRUE(report.ppImage_Drawing_Part1->Visible());
    EXPECT_EQ(report.ppImage_Drawing_Part2->Visible(), c.cut);
    // The whole sheet (1200 wide) is fitted; each half (600) prints at its natural width.
    EXPECT_NEAR(report.ppImage_Drawing_Part1->Width(), c.cut ? 600 : 700, 0.5);
    EXPECT_EQ(QImage::fromData(report.ppImage_Drawing_Part1->PictureData()).width(), c.cut ? 1200 : 2400);

    TppReport* r = report.ppReport_Drawing;
    r->DeviceType = ppDevice::PDF;
    r->ShowPrintDialog = false;
    r->ShowCancelDialog = false;
    const QString pdf = dir.filePath(QStringLiteral("sheet_%1_%2.pdf").arg(c.paper).arg(c.cut));
    r->PDFSettings.OutputFile = pdf;
    ASSERT_TRUE(r->Print()) << r->LastError().toStdString();
    EXPECT_EQ(pdftools::Info(pdf, "Pages"), c.pages) << pdf.toStdString();
    EXPECT_TRUE(pdftools::Info(pdf, "Page size").startsWith(c.width)) << pdftools::Info(pdf, "Page size").toStdString();
    const QString text = pdftools::Text(pdf);
    EXPECT_TRUE(text.contains("Refrigerant charge: 12.50 kg"));
    EXPECT_TRUE(text.contains("Pipe lengths are not filled in"));
    const QImage page(pdftools::FirstPagePng(pdf));
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(DarkPixels(page), 50);
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
      QFile::copy(pdf, qEnvironmentVariable("QV_KEEP_PDF") + "/" + QFileInfo(pdf).fileName());
  }
}
