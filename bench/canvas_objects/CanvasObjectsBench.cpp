// Painting and hit-testing a control-system drawing of 64 indoor units with their cables, as
// the painter does on every screen paint, layout and mouse event.
#include "canvas/objects/uGO_Painter.h"
#include "tests/support/GO_Layouts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

namespace {

struct Drawing {
  TGO_Manager manager;
  TGO_Painter painter;
  qvtest::GO_Layout layout;

  Drawing() {
    painter.ObjectManager = &manager;
    manager.Painter = &painter;
    layout = qvtest::BuildControlLayout(manager, 64);
    painter.LayoutObjects();
    painter.resize(painter.MaxX + 20, painter.MaxY + 20);
  }
  ~Drawing() { manager.Painter = nullptr; }
};

// One screen paint: the whole drawing into the back buffer.
void BM_PaintScreen(benchmark::State& state) {
  Drawing d;
  d.painter.SetZoom(state.range(0) / 100.0L);
  QImage buffer(d.painter.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    buffer.fill(Qt::white);
    QPainter canvas(&buffer);
    d.painter.DrawObjects(&canvas);
  }
  state.counters["objects"] = d.manager.Objects.size();
  state.counters["cables"] = d.manager.Cables.size();
}
BENCHMARK(BM_PaintScreen)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

// The layout that follows every zoom change and drag step.
void BM_Layout(benchmark::State& state) {
  Drawing d;
  for (auto _ : state) d.painter.LayoutObjects();
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMicrosecond);

// A mouse click: both picking passes over every object, on a unit and on empty space.
void BM_HitTestClick(benchmark::State& state) {
  Drawing d;
  const TGO_Entity* unit = d.layout.Indoor[37];
  const QPoint onUnit(unit->PixelX + 60, unit->PixelY + 60);
  const QPoint empty(d.painter.width() - 5, d.painter.height() - 5);
  bool flip = false;
  for (auto _ : state) {
    d.painter.BandStart = d.painter.BandEnd = flip ? onUnit : empty;
    d.painter.PickObjects(1, Qt::NoModifier);
    d.painter.Dragging = false;
    flip = !flip;
  }
}
BENCHMARK(BM_HitTestClick)->Unit(benchmark::kMicrosecond);

// One drag step of one unit: move, re-route its cables, lay out everything.
void BM_DragStep(benchmark::State& state) {
  Drawing d;
  d.manager.SelectByIdentifier(101 + 37, true);
  d.painter.LastMouse = {0, 0};
  int step = 1;
  for (auto _ : state) {
    d.painter.LastMouse = {0, 0};
    d.painter.DragSelection(step, 0);
    step = -step;
  }
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

// The picture a print or an SVG export replays, at scale 2.
void BM_ExportPicture(benchmark::State& state) {
  Drawing d;
  for (auto _ : state) benchmark::DoNotOptimize(d.painter.ExportMetafile(false, 2));
}
BENCHMARK(BM_ExportPicture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
