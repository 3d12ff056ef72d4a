// Painting one screen of a drawn grid and paging through it, for 1,000 and 100,000 rows in one
// run. A page (Page Down, then the paint of the whole client area) must stay well under one
// frame (16 ms) and must not grow with the row count: the grid paints only the cells it shows.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "Comp/grids/AA_Grids.h"
#include "bench/support/PageBenchMain.h"

namespace {

constexpr int kColumns = 12;

// Draws each cell's text from its coordinates, as a data grid draws its field texts.
class TextGrid : public TAA_CustomGrid {
 public:
  explicit TextGrid(int rows) {
    SetColumnCount(kColumns);
    SetRowCount(rows);
    SetColumnWidth(1, 140);
  }

 protected:
  void DrawCellContent(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state) override {
    const QString text = col == 0 ? QString::number(row) : QStringLiteral("Cell %1.%2").arg(row).arg(col);
    p.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
  }
};

struct Screen {
  explicit Screen(int rows) : grid(rows), image(1024, 720, QImage::Format_ARGB32_Premultiplied) {
    grid.resize(1024, 720);
    grid.show();
    QApplication::processEvents();
  }
  void Paint() { benchpage::PaintPage(grid, image); }
  bool AtEnd() { return grid.CurrentRow() == grid.RowCount() - 1; }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { benchpage::SendKey(grid, key, mods); }
  TextGrid grid;
  QImage image;
};

// One screen painted from scratch.
void BM_PaintScreen(benchmark::State& state) {
  Screen s(int(state.range(0)));
  s.Key(Qt::Key_End, Qt::ControlModifier);  // the far end of the data
  for (auto _ : state) s.Paint();
  state.counters["rows_shown"] = s.grid.GetVisibleRowCount();
}

// Page Down and the paint of the new page; back to the top when the end is reached.
void BM_PageDown(benchmark::State& state) { benchpage::PageDown<Screen>(state); }

BENCHMARK(BM_PaintScreen)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDown)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return benchpage::RunPageBenchmarks(argc, argv, "rows"); }
