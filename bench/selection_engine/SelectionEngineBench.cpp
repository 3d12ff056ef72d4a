// What every calculation pays before its first candidate: a worker with its built-in
// room-unit table, and the calculation object with its tables; and a built-in lookup.

#include <benchmark/benchmark.h>

#include "platform/data/TMemTable.h"
#include "selection/uSelection_Calculation.h"
#include "selection/uSelection_Calculation_Sub.h"

static void BM_WorkerConstruction(benchmark::State& state) {
  for (auto _ : state) {
    TSelection_Calculation_Sub worker;
    benchmark::DoNotOptimize(worker.RoomUnitTable.get());
  }
}
BENCHMARK(BM_WorkerConstruction);

static void BM_CalculationConstruction(benchmark::State& state) {
  for (auto _ : state) {
    TSelection_Calculation calc;
    benchmark::DoNotOptimize(calc.Lines);
  }
}
BENCHMARK(BM_CalculationConstruction);

static void BM_RoomUnitRowLocate(benchmark::State& state) {
  TSelection_Calculation_Sub worker;
  TMemTable* t = worker.RoomUnitTable.get();
  const QString fields = QStringLiteral("IU_CODE;CT_CH_MODE;CT_INDOOR_TEMPERATURE;CT_OUTDOOR_TEMPERATURE");
  const QVariantList key{QStringLiteral("RAI-35VUOZA2"), 2, 19.0, 27.0};
  for (auto _ : state) benchmark::DoNotOptimize(t->Locate(fields, key));
}
BENCHMARK(BM_RoomUnitRowLocate);

BENCHMARK_MAIN();
