// A piping cell sheet of 128 cells (16 x 8, each with its unit picture and pipes) put into the
// drawing report at quality 2 and printed to PDF, as the piping page's print does. The fastest run
// is checked as a ratio to the floor of the same run, a report page of one record to PDF (its goal
// of 250 ms carried over to it); a print that fails or a figure over its limit makes the exit
// status non-zero. Then the PDF's size (kept in the folder QV_KEEP_PDF names, when set).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "app/uManager.h"
#include "bench/support/BenchLimits.h"
#include "bench/support/BenchOutput.h"
#include "bench/support/EmptyReportPage.h"
#include "bench/support/FastestReporter.h"
#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "drawings/electrical/uDrawingReport.h"

namespace {

QString pdfFile;

// columns x rows cells joined by pipes, as the piping page holds them.
struct CellSheet {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  TAA_DrawingManager* manager = new TAA_DrawingManager(window.get());
  TAA_Drawing* sheet = new TAA_Drawing(window.get());
  CellSheet(int columns, int rows) {
    sheet->SetDrawingManager(manager);
    QImage unit(100, 80, QImage::Format_RGB32);
    unit.fill(QColor(0xDB, 0xE1, 0xF0));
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
    manager->SetZoom(1.0);
    sheet->resize(columns * 150 + 200, rows * 112 + 200);
    manager->Relayout(true);
  }
};

void BM_CellSheetToPdf(benchmark::State& state) {
  CellSheet s(16, 8);
  TDrawingReport report;
  report.SetPaper(QStringLiteral("A3"));
  report.ppLabel_Title->Caption = QStringLiteral("Grouping 1 - Piping");
  TppReport* r = report.ppReport_Drawing;
  r->DeviceType = ppDevice::PDF;
  r->ShowPrintDialog = false;
  r->ShowCancelDialog = false;
  pdfFile = BenchOutputFolder() + QStringLiteral("/sheet.pdf");
  r->PDFSettings.OutputFile = pdfFile;
  for (auto _ : state) {
    report.FillCellSheet(*s.sheet, 1.0, false, 600, 2);
    if (!r->Print()) state.SkipWithError(qPrintable(r->LastError()));
  }
}
BENCHMARK(BM_CellSheetToPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The floor: a report page of one record to PDF.
void BM_EmptyReportPage(benchmark::State& state) {
  const QString file = BenchOutputFolder() + QStringLiteral("/empty.pdf");
  for (auto _ : state)
    if (!PrintEmptyReportPage(file)) state.SkipWithError("the empty page was not written");
}
BENCHMARK(BM_EmptyReportPage)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quarvelon"));
  QTemporaryDir folders;
  for (const char* dir : {"exe", "cur", "temp", "docs"}) QDir().mkpath(folders.filePath(dir));
  Manager = new TManager({folders.filePath("exe"), folders.filePath("cur"), folders.filePath("temp"), folders.filePath("docs"),
                          folders.filePath("data")});
  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&argc, argv, limits);
  limits.CheckRatio("piping cell sheet of 128 cells to PDF, quality 2", reporter.Time("BM_CellSheetToPdf"),
                    "a report page of one record to PDF", reporter.Time("BM_EmptyReportPage"), 27,
                    "a piping sheet of 128 cells printed to PDF within 250 ms, a quarter of a second");
  if (!pdfFile.isEmpty() && QFileInfo::exists(pdfFile)) {
    std::printf("its PDF file: %.1f KB\n", QFileInfo(pdfFile).size() / 1024.0);
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
      QFile::copy(pdfFile, qEnvironmentVariable("QV_KEEP_PDF") + QStringLiteral("/sheet.pdf"));
  }
  return limits.ExitCode();
}
