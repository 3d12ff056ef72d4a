#pragma once
// The main of a paging benchmark: runs BM_PaintScreen and BM_PageDown (each at 1,000 and 100,000
// of what the grid shows) on the offscreen platform, then prints each one's time per page at both
// sizes against one frame (16 ms); exits non-zero when a page takes longer.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/BenchLimits.h"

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

// Keeps each run's time per iteration to print the comparison at the end.
class PageReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred)
        failures.emplace_back(r.benchmark_name(), r.error_message);
      else
        times[r.benchmark_name()] = r.GetAdjustedRealTime() / 1000.0;  // ms
    }
  }
  std::map<std::string, double> times;
  std::vector<std::pair<std::string, std::string>> failures;
};

// items: what a page shows, in the printed comparison ("rows", "records").
inline int RunPageBenchmarks(int argc, char** argv, const char* items) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  PageReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  BenchLimits limits;
  for (const auto& [name, reason] : reporter.failures) limits.Fail(name, reason);
  for (const char* name : {"BM_PaintScreen", "BM_PageDown"}) {
    const auto time = [&](const std::string& key) {
      const auto it = reporter.times.find(key);
      return it == reporter.times.end() ? -1.0 : it->second;
    };
    const double small = time(std::string(name) + "/1000");
    const double large = time(std::string(name) + "/100000");
    if (small > 0 && large > 0) std::printf("%s: ratio 100,000 / 1,000 %s %.2f\n", name, items, large / small);
    limits.Check((std::string(name) + " per page at 1,000 " + items).c_str(), small, 16, "ms");
    limits.Check((std::string(name) + " per page at 100,000 " + items).c_str(), large, 16, "ms");
  }
  benchmark::Shutdown();
  return limits.ExitCode();
}

}  // namespace benchpage
