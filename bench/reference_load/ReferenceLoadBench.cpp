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

// Keeps each benchmark's best time per iteration over its repetitions, for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const double t = run.GetAdjustedRealTime();
      auto it = times.find(run.run_name.function_name);
      if (it == times.end() || t < it->second) times[run.run_name.function_name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  BenchHome home;
  if (!home.Make({qvdb::DatabaseKind::Reference})) return 1;
  TDataModule_Main* main = home.OpenMain();
  reference = std::make_unique<TDataModule_Reference>(nullptr, false);
  DataModule_Reference = reference.get();

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double load = reporter.times["BM_LoadData"], fetch = reporter.times["BM_PlainFetch"];
  BenchLimits limits;
  if (load > 0 && fetch > 0) limits.Check("LoadData / plain fetch", load / fetch, 1.5, "times");

  DataModule_Reference = nullptr;
  reference.reset();
  main->IBTransaction_Reference->Commit();
  return limits.ExitCode();
}
