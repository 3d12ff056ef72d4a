// Painting a full screen of the data grid over an in-memory table and paging through it, for
// 1,000 and 100,000 records in one run. A page (Page Down, then the paint of the whole client
// area) must stay well under one frame (16 ms) and must not grow with the record count: the
// grid reads only the records of its buffer window.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "platform/data/TMemTable.h"
#include "bench/support/PageBenchMain.h"

namespace {

struct Screen {
  explicit Screen(int records) : image(1024, 720, QImage::Format_ARGB32_Premultiplied) {
    const std::pair<const char*, TFieldType> defs[] = {{"ID", ftInteger},    {"NAME", ftString}, {"CODE", ftString},
                                                       {"LOAD", ftFloat},    {"ACTIVE", ftSmallint},
                                                       {"LEVEL", ftInteger}, {"NOTE", ftString}};
    for (auto [name, type] : defs) table.FieldDefs().Add(name, type, type == ftString ? 40 : 0);
    table.CreateTable();
    table.DisableControls();
    for (int i = 1; i <= records; ++i) {
      table.Append();
      table.Fields()[0]->SetAsInteger(i);
      table.Fields()[1]->SetAsString(QStringLiteral("Room %1 on the floor").arg(i));
      table.Fields()[2]->SetAsString(QStringLiteral("U-%1").arg(i % 97));
      table.Fields()[3]->SetAsFloat(i * 0.25);
      table.Fields()[4]->SetAsInteger(i % 2);
      table.Fields()[5]->SetAsInteger(i % 5);
      table.Fields()[6]->SetAsString(i % 3 ? QStringLiteral("a longer note that is cut with an ellipsis") : QString());
      table.Post();
    }
    table.First();
    table.EnableControls();
    source.SetDataSet(&table);
    grid.resize(1024, 720);
    grid.SetDefaultRowHeight(20);
    grid.SetAA_AlternateColor(QColor(211, 212, 213));
    TAA_DBGridKeyField& rule = grid.AA_KeyFields().Add();
    rule.FieldName = "LEVEL";
    rule.KeyValue = "0";
    grid.SetDataSource(&source);
    grid.Loaded();
    grid.show();
    QApplication::processEvents();
  }
  void Paint() { benchpage::PaintPage(grid, image); }
  bool AtEnd() { return table.Eof(); }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { benchpage::SendKey(grid, key, mods); }
  TMemTable table;
  TDataSource source;
  TAA_DBGrid grid;
  QImage image;
};

// One screen painted from scratch, in the middle of the data.
void BM_PaintScreen(benchmark::State& state) {
  Screen s(int(state.range(0)));
  s.table.SetRecNo(int(state.range(0)) / 2);
  for (auto _ : state) s.Paint();
  state.counters["records_shown"] = s.grid.DataLink()->RecordCount();
}

// Page Down and the paint of the new page; back to the first record at the end.
void BM_PageDown(benchmark::State& state) { benchpage::PageDown<Screen>(state); }

BENCHMARK(BM_PaintScreen)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDown)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return benchpage::RunPageBenchmarks(argc, argv, "records"); }
