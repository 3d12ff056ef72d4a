#pragma once
// The main of a paging benchmark: runs BM_PaintScreen and BM_PageDown (each at 1,000 and 100,000
// of what the grid shows) on the offscreen platform, then checks each one's time per page at both
// sizes as a ratio to the floor of the same run: an empty widget of the same size painted into the
// same picture (the goal, one frame of 16 ms, carried over to it). A run that fails or a page
// over its limit makes the exit status non-zero.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"

namespace benchpage {

// The grid's client area painted from scratch into the picture of a screen.
template <class Grid>
void PaintPage(Grid& grid, QImage& image) {
  image.fill(Qt::white);
  grid.viewport()->render(&image);
}

// A key pressed in the widget.
inline void SendKey(QWidget& widget, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(&widget, &press);
}

// Page Down and the paint of the new page, back to the top at the end of the data (the
// screen's AtEnd()).
template <class Screen>
void PageDown(benchmark::State& state) {
  Screen s(int(state.range(0)));
  int pages = 0;
  for (auto _ : state) {
    if (s.AtEnd()) s.Key(Qt::Key_Home, Qt::ControlModifier);
    s.Key(Qt::Key_PageDown);
    s.Paint();
    ++pages;
  }
  state.counters["pages"] = pages;
}

// The floor: an empty widget of the screen's size painted into the picture of a screen.
inline void EmptyScreen(benchmark::State& state) {
  QWidget widget;
  widget.resize(1024, 720);
  widget.show();
  QApplication::processEvents();
  QImage image(1024, 720, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    widget.render(&image);
  }
}

// items: what a page shows, in the printed comparison ("rows", "records").
inline int RunPageBenchmarks(int argc, char** argv, const char* items) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RegisterBenchmark("BM_EmptyScreen", EmptyScreen)->Unit(benchmark::kMicrosecond)->Repetitions(3);
  benchmark::Initialize(&argc, argv);
  FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  BenchLimits limits;
  reporter.ReportFailures(limits);
  const double floor = reporter.Time("BM_EmptyScreen");
  for (const char* name : {"BM_PaintScreen", "BM_PageDown"}) {
    const double small = reporter.Time(std::string(name) + "/1000");
    const double large = reporter.Time(std::string(name) + "/100000");
    if (small > 0 && large > 0) std::printf("%s: ratio 100,000 / 1,000 %s %.2f\n", name, items, large / small);
    // One frame, 16 ms, where the empty screen takes 0.22 ms (the slowest page, 4.8 ms, was 22 times it).
    const std::string goal = "a page shown within one frame, 16 ms, whatever the number of " + std::string(items);
    limits.CheckRatio(std::string(name) + " per page at 1,000 " + items, small, "an empty screen painted", floor, 70, goal);
    limits.CheckRatio(std::string(name) + " per page at 100,000 " + items, large, "an empty screen painted", floor, 70,
                      goal);
  }
  benchmark::Shutdown();
  return limits.ExitCode();
}

}  // namespace benchpage
