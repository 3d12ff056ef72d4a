// The control-system drawing of 64 indoor units printed to PDF on one A3 page through the
// graphic-object report component. The fastest print is checked as a ratio to the floor of the
// same run, a report page of one record to PDF (its goal of 300 ms carried over to it); then the
// file's size (goal 300 KB) and how many pictures it stores against the distinct pictures the
// drawing uses, which no machine changes. A print that fails or a figure over its limit makes
// the exit status non-zero.
#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include "bench/support/BenchLimits.h"
#include "bench/support/BenchOutput.h"
#include "bench/support/EmptyReportPage.h"
#include "bench/support/FastestReporter.h"
#include "drawings/electrical/uppGO.h"
#include "tests/support/GO_Layouts.h"

namespace {

QString pdfFile;

void BM_ControlDrawingPdf(benchmark::State& state) {
  TppReport report;
  report.PrinterSetup.PaperName = QStringLiteral("A3");
  report.ShowPrintDialog = false;
  report.ShowCancelDialog = false;
  auto* go = new TppGO(&report);
  go->SetName(QStringLiteral("ppGO_Drawing_Full"));
  go->SetBand(report.TitleBand());
  qvtest::BuildControlLayout(*go->ObjectManager(), 64);
  report.DeviceType = ppDevice::PDF;
  pdfFile = BenchOutputFolder() + QStringLiteral("/control.pdf");
  report.PDFSettings.OutputFile = pdfFile;
  for (auto _ : state)
    if (!report.Print()) state.SkipWithError(qPrintable(report.LastError()));
}
BENCHMARK(BM_ControlDrawingPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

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
  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&argc, argv, limits);
  limits.CheckRatio("control-system drawing of 64 indoor units to PDF, one A3 page", reporter.Time("BM_ControlDrawingPdf"),
                    "a report page of one record to PDF", reporter.Time("BM_EmptyReportPage"), 40,
                    "the control-system drawing printed to PDF within 300 ms");
  QFile pdf(pdfFile);
  if (!pdfFile.isEmpty() && pdf.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = pdf.readAll();
    limits.Check("its PDF file", bytes.size() / 1024.0, 300, "KB", "a drawing's PDF small enough to mail: 300 KB");
    // The layout's pictures: the indoor unit's, the outdoor unit's and the controller's.
    limits.Check("pictures stored in it", bytes.count("/Subtype /Image"), 3, "pictures",
                 "each distinct picture stored once, however often the drawing shows it");
  }
  return limits.ExitCode();
}
