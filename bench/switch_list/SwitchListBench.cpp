// The DIP-switch list of a drawing of 64 indoor units of two models on one outdoor unit
// (BuildSwitchList), as the switches page and the revision book build it. The fastest build is
// checked as a ratio to the floor of the same run, the plain fetch of the drawing's items and the
// grouping's lines (the goal, 30 ms, was twice the figure at 13 times the fetch on a machine under
// load); a build that fails or a figure
// over its limit makes the exit status non-zero.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"
#include "controls/core/uDataModule_Switch.h"
#include "platform/data/TMemTable.h"

namespace {

constexpr int kIndoorUnits = 64;
std::unique_ptr<TDataModule_Switch> switches;

void BM_BuildSwitchList(benchmark::State& state) {
  const TSwitchListLabels labels{"Tower block", "A", "West wing", "DRAWING 1"};
  int lines = 0;
  for (auto _ : state) {
    switches->BuildSwitchList(1, labels);
    lines = switches->kbmMemTable_Switch->RecordCount();
  }
  state.counters["lines"] = lines;
  if (lines < kIndoorUnits) state.SkipWithError("fewer lines than indoor units");
}
BENCHMARK(BM_BuildSwitchList)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

// The floor: the drawing's items and the grouping's lines fetched through the client layer.
void BM_PlainFetch(benchmark::State& state) {
  for (auto _ : state) {
    qint64 values = PlainFetch(DataModule_Main->IBDatabase_User, "SELECT * FROM DRAWING_ITEMS WHERE DR_ID = 1 ORDER BY DI_ID");
    values += PlainFetch(DataModule_Main->IBDatabase_User, "SELECT * FROM INDOOR_UNIT_SELECTION WHERE GR_ID = 1 ORDER BY IS_ID");
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(BM_PlainFetch)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  BenchHome home;
  if (!home.Make({qvdb::DatabaseKind::Reference, qvdb::DatabaseKind::User})) return 1;
  TDataModule_Main* main = home.OpenMain();
  QStringList seed = {
      "INSERT INTO USERS (US_ID, US_NAME) VALUES (1, 'Bench')",
      "INSERT INTO PROJECT (PR_ID, US_ID) VALUES (1, 1)",
      "INSERT INTO REVISION (RE_ID, PR_ID) VALUES (1, 1)",
      "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (1, 1, 2)",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (1, 'West wing', 'VRO-54KVL2', 1)",
      "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_LEN_OU_IU, DR_LOWEST_IU, DR_HIGHTEST_IU) "
      "VALUES (1, 1, 'DRAWING 1', 1, 150, -12.5, 4)",
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, IS_ID, DI_TYPE, DI_CODE, DI_REFERENCE, DI_E_ADDRESS_1) "
      "VALUES (1, 1, NULL, 5, 'VRO-54KVL2', 'OU 1', '0')"};
  // Offices of four units: cassettes and ducted units.
  for (int i = 0; i < kIndoorUnits; ++i) {
    const int room = i / 4 + 1;
    if (i % 4 == 0)
      seed << QString("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (%1, 1, 'Office %1', 4)").arg(room);
    const bool cassette = i % 2 == 0;
    const QString code = cassette ? "QJX-1.0KVL3" : "KLD-2.0KVL3";
    seed << QString("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, "
                    "IS_TECHNOLOGY_CATEGORY, IS_POWER_MODE) VALUES (%1, %2, 1, '%3', '%4', 'VRF2PKVL', 2)")
                .arg(i + 1)
                .arg(room)
                .arg(cassette ? "QJX" : "KLD", code);
    seed << QString("INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, IS_ID, DI_TYPE, DI_CODE, DI_E_ADDRESS_1) "
                    "VALUES (%1, 1, %2, 6, '%3', '%4')")
                .arg(100 + i)
                .arg(i + 1)
                .arg(code)
                .arg(i + 1);
  }
  RunUserStatements(main, seed);
  auto reference = std::make_unique<TDataModule_Reference>(nullptr, true);
  DataModule_Reference = reference.get();
  switches = std::make_unique<TDataModule_Switch>();
  DataModule_Switch = switches.get();

  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&argc, argv, limits);
  limits.CheckRatio("BuildSwitchList, 64 indoor units of 2 models", reporter.Time("BM_BuildSwitchList"),
                    "the plain fetch of its rows", reporter.Time("BM_PlainFetch"), 26,
                    "the switches page of the largest grouping filled within 30 ms, no visible wait");

  DataModule_Switch = nullptr;
  switches.reset();
  DataModule_Reference = nullptr;
  reference.reset();
  return limits.ExitCode();
}
