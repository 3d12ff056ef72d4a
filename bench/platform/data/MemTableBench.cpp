// A memory table with an index: building it, Locate through the index and on a field without
// one, and a full walk. Row counts 5,000, 50,000 and 500,000: indexed Locate should grow with
// log(rows); repeated Locates on the field without an index get a search index of their own
// after the first few scans, so they grow with log(rows) too. Appending to an indexed table
// must stay within 1.5 times appending
// and indexing afterwards (50,000 rows) and grow as n log n; the run prints both and fails
// above them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"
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
  t->First();  // the table in index order, ready to read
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

BENCHMARK(BM_BuildIndexed)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_BuildThenIndex)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_LocateIndexed)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocateUnindexed)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Walk)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto time = [&](const char* name, int rows) { return reporter.Time(std::string(name) + "/" + std::to_string(rows)); };
  BenchLimits limits;
  reporter.ReportFailures(limits);
  limits.CheckRatio("indexed append of 50,000 rows", time("BM_BuildIndexed", 50000), "append then index",
                    time("BM_BuildThenIndex", 50000), 1.5,
                    "keeping an index while appending costs at most half again indexing the rows afterwards");
  // Time per (n log n) of each size against the smallest: flat for n log n growth. Twice the
  // smallest's leaves room for caches that hold 5,000 rows but not 500,000.
  const double base = time("BM_BuildIndexed", 5000);
  for (int rows : {50000, 500000}) {
    const double tn = time("BM_BuildIndexed", rows);
    if (base <= 0 || tn <= 0) continue;
    const double growth = (tn / (rows * std::log2(rows))) / (base / (5000 * std::log2(5000)));
    limits.Check("indexed append, time per n log n at " + std::to_string(rows) + " rows against 5,000", growth, 2.0,
                 "times", "an indexed table grows as n log n: a catalogue ten times larger loads in about ten times the time");
  }
  return limits.ExitCode();
}
