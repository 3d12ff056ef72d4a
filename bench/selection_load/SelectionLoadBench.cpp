// Loading a selection of many lines into the line table (LoadSelection) against a plain
// fetch of the same rooms and lines through the client layer. Prints the ratio of the fastest
// runs and fails above 3. The repetitions of the two run interleaved, so that both meet the
// machine in the same state: run one after the other, a change of load between them moved
// the ratio by more than the code did.
#include <QDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "db/DbMake.h"
#include "platform/data/TMemTable.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "selection/uDataModule_Selection.h"

namespace {

std::unique_ptr<TDataModule_Selection> selection;

void BM_LoadSelection(benchmark::State& state) {
  for (auto _ : state) {
    selection->LoadSelection(1);
    benchmark::DoNotOptimize(selection->MemT_Selection->RecordCount());
  }
}

void BM_PlainFetch(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainFetch(DataModule_Main->IBDatabase_User,
                                        "SELECT R.*, I.* FROM ROOM R JOIN INDOOR_UNIT_SELECTION I ON I.RO_ID = R.RO_ID "
                                        "WHERE R.SE_ID = 1 ORDER BY R.RO_ID, I.IS_ID"));
  }
}

BENCHMARK(BM_PlainFetch)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(9);
BENCHMARK(BM_LoadSelection)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(9);

}  // namespace

int main(int argc, char** argv) {
  BenchHome home;
  if (!home.Make({qvdb::DatabaseKind::Reference, qvdb::DatabaseKind::User})) return 1;
  TDataModule_Main* main = home.OpenMain();

  // 100 rooms of five lines each.
  QStringList seed = {"INSERT INTO USERS (US_ID, US_NAME) VALUES (1, 'Bench')",
                      "INSERT INTO PROJECT (PR_ID, US_ID) VALUES (1, 1)",
                      "INSERT INTO REVISION (RE_ID, PR_ID) VALUES (1, 1)",
                      "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (1, 1, 2)"};
  for (int room = 1; room <= 100; ++room) {
    seed << QString("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (%1, 1, 'Room %1', 5)").arg(room);
    for (int line = 0; line < 5; ++line)
      seed << QString("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_HEAT_LOAD, IS_IU_TYPE, "
                      "IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, IS_POWER_MODE) VALUES (%1, %2, 1, 2.5, 'QJX', 'VRF2PKVL', "
                      "'QJX-1.0KVL3', 2)")
                  .arg(room * 10 + line)
                  .arg(room);
  }
  RunUserStatements(main, seed);
  auto reference = std::make_unique<TDataModule_Reference>(nullptr, true);
  DataModule_Reference = reference.get();
  selection = std::make_unique<TDataModule_Selection>();
  DataModule_Selection = selection.get();
  selection->IBQ_Selection->ParamByName("RE_ID").SetAsInteger(1);
  selection->IBQ_Selection->Open();

  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);  // a later argument still overrides it
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  DataModule_Selection = nullptr;
  selection.reset();
  DataModule_Reference = nullptr;
  reference.reset();
  BenchLimits limits;
  reporter.ReportFailures(limits);
  limits.CheckRatio("LoadSelection of 500 lines", reporter.Time("BM_LoadSelection"), "the plain fetch of its rows",
                    reporter.Time("BM_PlainFetch"), 3.0,
                    "the line table of a selection costs at most twice its rows' fetch on top of the fetch");
  return limits.ExitCode();
}
