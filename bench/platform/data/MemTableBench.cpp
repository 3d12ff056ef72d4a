// A memory table with an index: building it, Locate through the index against a scan, and a
// full walk. Row counts 5,000 and 50,000 (and 500,000 for indexed Locate): indexed Locate
// should grow with log(rows), the scan with the rows.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/data/TMemTable.h"

namespace {

QString Code(int i) { return QStringLiteral("C%1").arg((qint64(i) * 7919) % 1000003, 7, 10, QLatin1Char('0')); }

std::unique_ptr<TMemTable> MakeTable(int rows, bool indexFirst) {
  auto t = std::make_unique<TMemTable>();
  t->FieldDefs().Add("ID", ftInteger);
  t->FieldDefs().Add("CODE", ftString, 20);
  t->FieldDefs().Add("POWER", ftFloat);
  t->IndexDefs().Add("BY_CODE", "CODE");
  t->CreateTable();
  if (indexFirst) t->SetIndexName("BY_CODE");
  t->DisableControls();
  for (int i = 0; i < rows; ++i) {
    t->Append();
    t->FieldByName("ID")->SetAsInteger(i);
    t->FieldByName("CODE")->SetAsString(Code(i));
    t->FieldByName("POWER")->SetAsFloat(i * 0.25);
    t->Post();
  }
  t->EnableControls();
  if (!indexFirst) {
    t->UpdateIndexes();
    t->SetIndexName("BY_CODE");
  }
  return t;
}

// Appending every row with the index kept up to date on each post.
void BM_BuildIndexed(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MakeTable(int(state.range(0)), true));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Appending in natural order, then building the index once.
void BM_BuildThenIndex(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MakeTable(int(state.range(0)), false));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Locate(benchmark::State& state, const char* field, bool byCode) {
  const int rows = int(state.range(0));
  auto t = MakeTable(rows, false);
  int i = 0;
  for (auto _ : state) {
    const int k = int((qint64(i) * 104729) % rows);
    ++i;
    const bool found = byCode ? t->Locate(field, Code(k)) : t->Locate(field, k);
    if (!found) state.SkipWithError("not found");
  }
}

void BM_LocateIndexed(benchmark::State& state) { Locate(state, "CODE", true); }
void BM_LocateUnindexed(benchmark::State& state) { Locate(state, "ID", false); }

void BM_Walk(benchmark::State& state) {
  auto t = MakeTable(int(state.range(0)), false);
  for (auto _ : state) {
    double sum = 0;
    t->First();
    while (!t->Eof()) {
      sum += t->FieldByName("POWER")->AsFloat();
      t->Next();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_BuildIndexed)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildThenIndex)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateIndexed)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocateUnindexed)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Walk)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
