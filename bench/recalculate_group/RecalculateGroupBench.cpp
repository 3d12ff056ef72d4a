// A grouping of 64 indoor units selected by load, recalculated on the catalogue held in
// memory: the whole outdoor-unit calculation as the outdoor-unit page runs it, with the
// correction factors off and with every factor switched on (temperature, piping, defrosting and
// sensible). Each time per calculation is checked as a ratio to the floor of the same run: a walk
// of the catalogue's outdoor units reading every line's load for each. A calculation that fails
// or chooses another unit than expected fails the benchmark; so does a figure over its limit.
#include <QDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>
#include <memory>

#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "db/DbMake.h"
#include "platform/data/TMemTable.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchLimits.h"
#include "bench/support/BenchSelectionTables.h"
#include "bench/support/FastestReporter.h"
#include "platform/ibx/IBDatabase.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uGroup_Recalculation.h"
#include "selection/uSelection_Calculation.h"

namespace {

TMemTable* group = nullptr;
TMemTable* groupWithFactors = nullptr;
TMemTable* lines = nullptr;

TMemTable* makeGroup(bool factors) {
  TMemTable* group = qvbench::MakeGroupingTable();
  group->Append();
  const int on = factors ? 1 : 0;
  const std::pair<const char*, QVariant> values[] = {
      {"GR_CALCULATED", 0},          {"GR_USE_SENSIBLE_CF", on},     {"GR_USE_TEMPERATURE_CF", on},
      {"GR_USE_LENGTH_CF", on},      {"GR_USE_DEFROSTING_CF", on},   {"GR_FAN_SPEED", 1},
      {"GR_INDOOR_HEATING_TEMP", 20}, {"GR_OUTDOOR_HEATING_TEMP", 5}, {"GR_INDOOR_COOLING_TEMP", 19},
      {"GR_OUTDOOR_COOLING_TEMP", 35}, {"GR_PIPING_MAX_LENGTH", 60},  {"GR_PIPING_MAX_HEIGHT", 10}};
  for (const auto& [name, v] : values) group->FieldByName(QLatin1String(name))->SetValue(v);
  group->Post();
  return group;
}

void makeGrouping() {
  group = makeGroup(false);
  groupWithFactors = makeGroup(true);
  lines = qvbench::MakeGroupingLinesTable();
  // Offices of different sizes on the 2-pipe range, with cassettes and wall units.
  for (int i = 0; i < 64; ++i) {
    lines->Append();
    lines->FieldByName("IS_TECHNOLOGY_CATEGORY")->SetAsString("VRF2PKVL");
    lines->FieldByName("IS_IU_TYPE")->SetAsString(i % 2 ? "KNS2" : "QJX");
    lines->FieldByName("IS_HEAT_LOAD")->SetAsFloat(1.5 + (i % 5) * 0.4);
    lines->FieldByName("GR_ID")->SetAsInteger(1);
    lines->Post();
  }
}

void run(benchmark::State& state, TMemTable* grouping, const QString& expected) {
  int failures = 0;
  QString chosen;
  for (auto _ : state) {
    TSelection_Calculation* calc = nullptr;
    if (!RecalculateGroup(calc, rmByLoad, false, lines, grouping, lines)) ++failures;
    chosen = calc ? calc->ChosenOutdoorUnit : QString();
    delete calc;
  }
  state.counters["failures"] = failures;
  // A fast wrong answer is no result.
  if (failures)
    state.SkipWithError(qPrintable(QStringLiteral("%1 of %2 calculations failed").arg(failures).arg(state.iterations())));
  else if (chosen != expected)
    state.SkipWithError(qPrintable(QStringLiteral("chose %1 instead of %2").arg(chosen, expected)));
}
void BM_RecalculateGroup(benchmark::State& state) { run(state, group, QStringLiteral("VRO-54KVL2")); }
void BM_RecalculateGroupWithFactors(benchmark::State& state) { run(state, groupWithFactors, QStringLiteral("VRO-54KVL2")); }
BENCHMARK(BM_RecalculateGroup)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_RecalculateGroupWithFactors)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);

// The floor: every outdoor unit of the catalogue held against every line's load.
void BM_WalkTheSameData(benchmark::State& state) {
  TMemTable* units = DataModule_Reference->kbmMemTable_Outdoor_Unit;
  for (auto _ : state) {
    double sum = 0;
    for (units->First(); !units->Eof(); units->Next()) {
      sum += units->FieldByName("OU_CODE")->AsString().size();
      for (lines->First(); !lines->Eof(); lines->Next()) sum += lines->FieldByName("IS_HEAT_LOAD")->AsFloat();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_WalkTheSameData)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  BenchHome home;
  if (!home.Make({qvdb::DatabaseKind::Reference})) return 1;
  home.OpenMain();
  auto reference = std::make_unique<TDataModule_Reference>(nullptr, true);
  DataModule_Reference = reference.get();
  auto selection = std::make_unique<TDataModule_Selection>();
  DataModule_Selection = selection.get();
  makeGrouping();
  // A calculation that fails here says why on the console.
  struct : TCoreServices {
    void CalculationFailed(const QString& text) override { std::fprintf(stderr, "failure: %s\n", qPrintable(text)); }
  } services;
  TCoreServices* before = SetCoreServices(&services);

  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);  // a later argument still overrides it
  int count = int(args.size());
  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&count, args.data(), limits);
  // The goals in milliseconds, carried over to the walk's time where they were set: each edit of a
  // grouping's lines recalculates it, so that the outdoor unit follows the typing.
  constexpr double kWalkMs = 0.35;
  const double floor = reporter.Time("BM_WalkTheSameData");
  const std::string floorWhat = "the walk of the same units and lines";
  limits.CheckRatio("RecalculateGroup, 64 indoor units by load, per calculation", reporter.Time("BM_RecalculateGroup"),
                    floorWhat, floor, 3 / kWalkMs, "the largest grouping recalculated within 3 ms of an edit");
  limits.CheckRatio("the same with every correction factor on", reporter.Time("BM_RecalculateGroupWithFactors"),
                    floorWhat, floor, 5 / kWalkMs, "the same with every correction factor within 5 ms");

  SetCoreServices(before);
  delete lines;
  delete group;
  delete groupWithFactors;
  DataModule_Selection = nullptr;
  selection.reset();
  DataModule_Reference = nullptr;
  reference.reset();
  return limits.ExitCode();
}
