// Laying out and writing to PDF a report of about 100 pages (the 2,600-record book: groups
// starting pages, stretching notes, kept-together sub-reports). The goal is under 3 ms a page
// for layout and PDF together, carried over to a ratio to the floor
// of the same run: a report page of one record to PDF. "time_per_page" prints each run's figure. Layout
// alone and PDF alone are measured beside it. A run that fails or a figure over its limit makes
// the exit status non-zero.
#include <QApplication>

#include <benchmark/benchmark.h>

#include "bench/support/BenchLimits.h"
#include "bench/support/BenchOutput.h"
#include "bench/support/EmptyReportPage.h"
#include "bench/support/FastestReporter.h"
#include "platform/report/ppDevices.h"
#include "tests/support/ReportFixture.h"

namespace {

constexpr int kRecords = 2600;
constexpr int kGroupSize = 260;
int layoutAndPdfPages = 0;

void Report(benchmark::State& state, int pages) {
  state.counters["pages"] = pages;
  // Seconds per page, printed with its SI prefix ("2.3ms").
  state.counters["time_per_page"] =
      benchmark::Counter(double(state.iterations()) * pages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LayoutAndPdf(benchmark::State& state) {
  reporttest::Book book(kRecords, kGroupSize);
  book.Report.ShowPrintDialog = false;
  book.Report.ShowCancelDialog = false;
  book.Report.PDFSettings.OutputFile = BenchOutputFolder() + QStringLiteral("/book.pdf");
  for (auto _ : state)
    if (!book.Report.PrintToDevice(ppDevice::PDF)) state.SkipWithError("PDF not written");
  layoutAndPdfPages = book.Report.AbsolutePageCount();
  Report(state, layoutAndPdfPages);
}
BENCHMARK(BM_LayoutAndPdf)->Unit(benchmark::kMillisecond);

void BM_LayoutOnly(benchmark::State& state) {
  reporttest::Book book(kRecords, kGroupSize);
  for (auto _ : state) book.Report.GeneratePages();
  Report(state, book.Report.AbsolutePageCount());
}
BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMillisecond);

void BM_PdfOnly(benchmark::State& state) {
  reporttest::Book book(kRecords, kGroupSize);
  book.Report.GeneratePages();
  TppPDFDevice pdf;
  pdf.FileName = BenchOutputFolder() + QStringLiteral("/pages.pdf");
  for (auto _ : state) pdf.Print(book.Report.Pages());
  Report(state, book.Report.AbsolutePageCount());
}
BENCHMARK(BM_PdfOnly)->Unit(benchmark::kMillisecond);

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
  const double ms = reporter.Time("BM_LayoutAndPdf");
  if (ms >= 0 && layoutAndPdfPages <= 0) limits.Fail("BM_LayoutAndPdf", "the report has no pages");
  if (ms >= 0 && layoutAndPdfPages > 0)
    limits.CheckRatio("report layout and PDF, per page", ms / layoutAndPdfPages, "a report page of one record to PDF",
                      reporter.Time("BM_EmptyReportPage"), 0.5,
                      "a page of a long report laid out and written within 3 ms, so that a book of a few hundred "
                      "pages prints in about a second");
  return limits.ExitCode();
}
