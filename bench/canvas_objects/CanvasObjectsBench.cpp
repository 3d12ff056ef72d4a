// Painting and hit-testing a control-system drawing of 64 indoor units with their cables, as
// the painter does on every screen paint, layout and mouse event. Each fastest time is checked as
// a ratio to the floor of the same run: the same buffer filled and one rectangle and one text
// drawn per object and one line per cable, with QPainter alone. A figure over its limit makes the
// exit status non-zero.
#include "canvas/objects/uGO_Painter.h"
#include "tests/support/GO_Layouts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"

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
BENCHMARK(BM_PaintScreen)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The layout that follows every zoom change and drag step.
void BM_Layout(benchmark::State& state) {
  Drawing d;
  for (auto _ : state) d.painter.LayoutObjects();
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMicrosecond)->Repetitions(3);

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
BENCHMARK(BM_HitTestClick)->Unit(benchmark::kMicrosecond)->Repetitions(3);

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
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond)->Repetitions(3);

// The picture a print or an SVG export replays, at scale 2.
void BM_ExportPicture(benchmark::State& state) {
  Drawing d;
  for (auto _ : state) benchmark::DoNotOptimize(d.painter.ExportMetafile(false, 2));
}
BENCHMARK(BM_ExportPicture)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The floor: as many rectangles, texts and lines as the drawing has objects and cables, drawn
// into the same buffer.
void BM_PlainPaint(benchmark::State& state) {
  Drawing d;
  QImage buffer(d.painter.size(), QImage::Format_RGB32);
  const int objects = int(d.manager.Objects.size()), cables = int(d.manager.Cables.size());
  const int columns = 16;
  for (auto _ : state) {
    buffer.fill(Qt::white);
    QPainter canvas(&buffer);
    for (int i = 0; i < objects; ++i) {
      const QRect r((i % columns) * 120 + 10, (i / columns) * 120 + 10, 100, 80);
      canvas.drawRect(r);
      canvas.drawText(r, Qt::AlignCenter, QStringLiteral("Unit %1").arg(i));
    }
    for (int i = 0; i < cables; ++i) canvas.drawLine((i % columns) * 120 + 60, 0, (i % columns) * 120 + 60, buffer.height());
  }
}
BENCHMARK(BM_PlainPaint)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&argc, argv, limits);
  const double floor = reporter.Time("BM_PlainPaint");
  const std::string floorWhat = "the plain paint of as many shapes";
  // The goals in milliseconds, carried over to the plain paint's time where they were set.
  constexpr double kPlainPaintMs = 10;
  const struct {
    const char* name;
    const char* what;
    double goalMs;
    const char* goal;
  } figures[] = {
      {"BM_PaintScreen/100", "screen paint of 64 units and their cables, zoom 100 %", 16,
       "a screen of the drawing painted within a frame, 16 ms, as it scrolls"},
      {"BM_PaintScreen/50", "the same at zoom 50 %", 16, "the same at half size within a frame"},
      {"BM_Layout", "layout of every object", 2, "every object laid out again within 2 ms of a zoom or an edit"},
      {"BM_HitTestClick", "a click's picking passes", 1, "a click answered within 1 ms"},
      {"BM_DragStep", "one drag step", 1, "a drag step within 1 ms, so that with its paint it keeps up with the mouse"},
      {"BM_ExportPicture", "the picture a print replays, scale 2", 150,
       "the picture of a print within 150 ms, half the drawing's PDF goal"}};
  for (const auto& f : figures)
    limits.CheckRatio(f.what, reporter.Time(f.name), floorWhat, floor, f.goalMs / kPlainPaintMs, f.goal);
  return limits.ExitCode();
}
