// A sheet of 600 cells with 12 labels each: its first paint after it is laid out (what a user
// waits for when the sheet opens; its goal of 60 ms carried over to the floor), painting it whole
// again, laying it out again after a zoom change, and painting it at the new zoom. The first paint
// is checked as a ratio to the floor of the same run: the same picture filled and one rectangle
// per cell and its twelve texts drawn with QPainter alone. A figure over its limit makes the exit
// status non-zero.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"
#include "canvas/AA_DrawingManager.h"

namespace {

struct Sheet {
  TAA_DrawingManager manager;
  TAA_DrawingBar bar;
  TAA_Drawing sheet;

  Sheet() {
    bar.SetDrawingManager(&manager);
    sheet.SetDrawingManager(&manager);
    sheet.resize(24 * 150, 25 * 112);
    QImage unit(110, 70, QImage::Format_RGB32);
    unit.fill(QColor(0xD3, 0xD4, 0xD5));
    for (int i = 0; i < 600; ++i) {
      TAA_CellObject* cell = manager.NewCell(i + 1);
      cell->SetContainerKind(2);
      cell->SetGridX(i % 24);
      cell->SetGridY(i / 24);
      cell->SetInputPipe(PipeWest);
      cell->SetOutputPipes(PipeBit(PipeEast) | PipeBit(PipeSouth));
      switch (i % 4) {
        case 0: cell->BranchGlyph = 11; break;
        case 1: cell->HeaderGlyph = 3; break;
        case 2: cell->SetPicture(unit); break;
        default: break;
      }
      for (int k = 0; k < 12; ++k) {
        TAA_Label* label = cell->GetLabel(k);
        label->OffsetOrigin = static_cast<TAA_OffsetOrigin>(k * 2);
        label->SetValue(QString::number(i * 12 + k));
        label->SetSuffix(QStringLiteral(" m"));
        label->ShowRect = k == 10;
      }
      manager.LayoutCell(&sheet, cell, false);
    }
  }
};

Sheet& sheet() {
  static Sheet s;
  return s;
}

// A new sheet each time, painted once: nothing drawn before.
void BM_FirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<Sheet>();
    QImage image(s->sheet.size(), QImage::Format_RGB32);
    image.fill(Qt::white);  // the picture's memory in place, as a window's back buffer is
    state.ResumeTiming();
    QPainter p(&image);
    s->sheet.Render(p, 1.0, {true, true});
    p.end();
    benchmark::DoNotOptimize(image.bits());
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}

void paintOnce(benchmark::State& state, double zoom) {
  Sheet& s = sheet();
  s.manager.SetZoom(zoom);
  QImage image(s.sheet.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&image);
    s.sheet.Render(p, 1.0, {true, true});
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}

void BM_PaintSheetZoom1(benchmark::State& state) { paintOnce(state, 1.0); }
void BM_PaintSheetAfterZoomChange(benchmark::State& state) { paintOnce(state, 0.5); }

// Each iteration changes the zoom: every cell, picture and label is laid out again.
void BM_RelayoutOnZoomChange(benchmark::State& state) {
  Sheet& s = sheet();
  double zoom = 1.0;
  for (auto _ : state) {
    zoom = zoom == 1.0 ? 0.5 : 1.0;
    s.manager.SetZoom(zoom);
  }
  s.manager.SetZoom(1.0);
}

// Laying out again at the same zoom (no pictures rebuilt).
void BM_RelayoutSameZoom(benchmark::State& state) {
  Sheet& s = sheet();
  s.manager.SetZoom(1.0);
  for (auto _ : state) s.manager.Relayout(false);
}

// The floor: the cells' rectangles and texts drawn straight into the same picture.
void BM_PlainPaint(benchmark::State& state) {
  QImage image(24 * 150, 25 * 112, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    for (int i = 0; i < 600; ++i) {
      const QRect cell((i % 24) * 150, (i / 24) * 112, 150, 112);
      p.drawRect(cell.adjusted(20, 20, -20, -20));
      for (int k = 0; k < 12; ++k)
        p.drawText(cell.x() + (k % 4) * 36, cell.y() + 12 + (k / 4) * 40, QString::number(i * 12 + k) + QStringLiteral(" m"));
    }
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}

BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_PlainPaint)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PaintSheetZoom1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintSheetAfterZoomChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayoutOnZoomChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayoutSameZoom)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  BenchLimits limits;
  reporter.ReportFailures(limits);
  limits.CheckRatio("first paint of a 600-cell sheet", reporter.Time("BM_FirstPaint"), "the plain paint of its shapes",
                    reporter.Time("BM_PlainPaint"), 2.4,
                    "a sheet of 600 cells shows within 60 ms of opening, under a tenth of a second");
  return limits.ExitCode();
}
