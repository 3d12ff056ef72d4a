// Loading the whole catalogue into memory (LoadData) against a plain fetch of the same rows
// through the client layer; prints the ratio of the two and exits non-zero above 1.5.
#include <QDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "db/DbMake.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"

namespace {

std::unique_ptr<TDataModule_Reference> reference;

void BM_LoadData(benchmark::State& state) {
  for (auto _ : state) reference->LoadData();
}

void BM_PlainFetch(benchmark::State& state) {
  for (auto _ : state) {
    qint64 values = 0;
    for (const auto& def : reference->ReferenceTables()) values += PlainFetch(DataModule_Main->IBDatabase_Reference, def.sql);
    benchmark::DoNotOptimize(values);
  }
}

// Interleaved repetitions: the machine's load drifts, and the ratio compares the best runs.
BENCHMARK(BM_PlainFetch)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_LoadData)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(false);

}  // namespace

int main(int argc, char** argv) {
  BenchHome home;
  if (!home.Make({qvdb::DatabaseKind::Reference})) return 1;
  TDataModule_Main* main = home.OpenMain();
  reference = std::make_unique<TDataModule_Reference>(nullptr, false);
  DataModule_Reference = reference.get();

  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&argc, argv, limits);
  limits.CheckRatio("LoadData of the whole catalogue", reporter.Time("BM_LoadData"), "the plain fetch of its rows",
                    reporter.Time("BM_PlainFetch"), 1.5,
                    "holding the catalogue in memory costs at most half again fetching its rows");

  DataModule_Reference = nullptr;
  reference.reset();
  main->IBTransaction_Reference->Commit();
  return limits.ExitCode();
}
