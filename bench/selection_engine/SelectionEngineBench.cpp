// What every calculation pays before its first candidate: a worker, and the calculation
// object with its tables; the built-in room-unit table, made when a unit of the series is
// first examined; and a built-in lookup.

#include <benchmark/benchmark.h>

#include "platform/data/TMemTable.h"
#include "selection/uSelection_Calculation.h"
#include "selection/uSelection_Calculation_Sub.h"

static void BM_WorkerConstruction(benchmark::State& state) {
  for (auto _ : state) {
    TSelection_Calculation_Sub worker;
    benchmark::DoNotOptimize(worker.Distribution.get());
  }
}
BENCHMARK(BM_WorkerConstruction);

static void BM_RoomUnitTable(benchmark::State& state) {
  for (auto _ : state) {
    TSelection_Calculation_Sub worker;
    benchmark::DoNotOptimize(worker.RoomUnits());
  }
}
BENCHMARK(BM_RoomUnitTable);

static void BM_CalculationConstruction(benchmark::State& state) {
  for (auto _ : state) {
    TSelection_Calculation calc;
    benchmark::DoNotOptimize(calc.Lines);
  }
}
BENCHMARK(BM_CalculationConstruction);

static void BM_RoomUnitRowLocate(benchmark::State& state) {
  TSelection_Calculation_Sub worker;
  TMemTable* t = worker.RoomUnits();
  const QString fields = QStringLiteral("IU_CODE;CT_CH_MODE;CT_INDOOR_TEMPERATURE;CT_OUTDOOR_TEMPERATURE");
  const QVariantList key{QStringLiteral("RAI-35VUOZA2"), 2, 19.0, 27.0};
  for (auto _ : state) benchmark::DoNotOptimize(t->Locate(fields, key));
}
BENCHMARK(BM_RoomUnitRowLocate);

BENCHMARK_MAIN();
