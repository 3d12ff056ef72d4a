// What every calculation pays before its first candidate: a worker, and the calculation
// object with its tables; the built-in room-unit table, made when a unit of the series is
// first examined; and a built-in lookup. Each fastest time is checked as a ratio to the floor of
// the same run: a plain walk of the room-unit table comparing each row with the looked-up key.
// A figure over its limit makes the exit status non-zero.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"

#include "platform/data/TMemTable.h"
#include "selection/uSelection_Calculation.h"
#include "selection/uSelection_Calculation_Sub.h"

static void BM_WorkerConstruction(benchmark::State& state) {
  for (auto _ : state) {
    TSelection_Calculation_Sub worker;
    benchmark::DoNotOptimize(worker.Distribution.get());
  }
}
BENCHMARK(BM_WorkerConstruction)->Repetitions(3);

static void BM_RoomUnitTable(benchmark::State& state) {
  for (auto _ : state) {
    TSelection_Calculation_Sub worker;
    benchmark::DoNotOptimize(worker.RoomUnits());
  }
}
BENCHMARK(BM_RoomUnitTable)->Repetitions(3);

static void BM_CalculationConstruction(benchmark::State& state) {
  for (auto _ : state) {
    TSelection_Calculation calc;
    benchmark::DoNotOptimize(calc.Lines);
  }
}
BENCHMARK(BM_CalculationConstruction)->Repetitions(3);

static void BM_RoomUnitRowLocate(benchmark::State& state) {
  TSelection_Calculation_Sub worker;
  TMemTable* t = worker.RoomUnits();
  const QString fields = QStringLiteral("IU_CODE;CT_CH_MODE;CT_INDOOR_TEMPERATURE;CT_OUTDOOR_TEMPERATURE");
  const QVariantList key{QStringLiteral("RAI-35VUOZA2"), 2, 19.0, 27.0};
  for (auto _ : state) benchmark::DoNotOptimize(t->Locate(fields, key));
}
BENCHMARK(BM_RoomUnitRowLocate)->Repetitions(3);

// The floor: every row of the same table read and compared with the key.
static void BM_PlainWalk(benchmark::State& state) {
  TSelection_Calculation_Sub worker;
  TMemTable* t = worker.RoomUnits();
  const QStringList names = {"IU_CODE", "CT_CH_MODE", "CT_INDOOR_TEMPERATURE", "CT_OUTDOOR_TEMPERATURE"};
  const QVariantList key{QStringLiteral("RAI-35VUOZA2"), 2, 19.0, 27.0};
  for (auto _ : state) {
    int found = 0;
    for (t->First(); !t->Eof(); t->Next()) {
      bool same = true;
      for (int i = 0; i < names.size() && same; ++i) same = t->FieldByName(names[i])->Value() == key[i];
      found += same;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_PlainWalk)->Repetitions(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  BenchLimits limits;
  reporter.ReportFailures(limits);
  const double floor = reporter.Time("BM_PlainWalk");
  const std::string floorWhat = "a plain walk of the room-unit table";
  // Limits: the largest ratio of five runs on a machine under load (its floor, a few microseconds,
  // moves by half), with half as much again.
  limits.CheckRatio("a worker made", reporter.Time("BM_WorkerConstruction"), floorWhat, floor, 0.0036);
  limits.CheckRatio("the room-unit table made", reporter.Time("BM_RoomUnitTable"), floorWhat, floor, 35);
  limits.CheckRatio("a calculation object made", reporter.Time("BM_CalculationConstruction"), floorWhat, floor, 180);
  limits.CheckRatio("a room-unit row located", reporter.Time("BM_RoomUnitRowLocate"), floorWhat, floor, 0.043);
  return limits.ExitCode();
}
