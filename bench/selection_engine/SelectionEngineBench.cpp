// What every calculation pays before its first candidate: a worker, and the calculation object
// with its tables; the built-in room-unit table, made when a unit of the series is first
// examined; and a lookup in it. Each fastest time is checked as a ratio to a floor of the same
// run that does the same kind of work plainly: the worker's one member object made; the same
// tables defined and created as plain in-memory tables; as many rows appended to a plain table
// and indexed the same way; the same key looked up in a plain ordered index of the table's rows.
// A figure over its limit makes the exit status non-zero.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"

#include "platform/data/TMemTable.h"
#include "selection/uSelection_Calculation.h"
#include "selection/uSelection_Calculation_Sub.h"

namespace {

const QString kKeyFields = QStringLiteral("IU_CODE;CT_CH_MODE;CT_INDOOR_TEMPERATURE;CT_OUTDOOR_TEMPERATURE");
const QVariantList kKey{QStringLiteral("RAI-35VUOZA2"), 2, 19.0, 27.0};

// A table's field definitions, and whether it is created (open) or only defined.
struct TableShape {
  std::vector<TFieldDef> fields;
  bool created = false;
};

TableShape shapeOf(TMemTable* table) {
  TableShape shape;
  for (int i = 0; i < table->FieldDefs().Count(); ++i) shape.fields.push_back(table->FieldDefs()[i]);
  shape.created = table->Active();
  return shape;
}

// A plain in-memory table of the shape, defined and, as its model, created.
std::unique_ptr<TMemTable> plainTable(const TableShape& shape) {
  auto table = std::make_unique<TMemTable>();
  for (const TFieldDef& f : shape.fields) table->FieldDefs().Add(f.Name, f.DataType, f.Size);
  if (shape.created) table->CreateTable();
  return table;
}

void BM_WorkerConstruction(benchmark::State& state) {
  for (auto _ : state) {
    TSelection_Calculation_Sub worker;
    benchmark::DoNotOptimize(worker.Distribution.get());
  }
}
BENCHMARK(BM_WorkerConstruction)->Repetitions(3);

// The floor of "a worker made": its one member object that is made with it.
void BM_DistributionMade(benchmark::State& state) {
  for (auto _ : state) {
    auto distribution = std::make_unique<TIU_CHGroup_Distribution>();
    benchmark::DoNotOptimize(distribution.get());
  }
}
BENCHMARK(BM_DistributionMade)->Repetitions(3);

void BM_RoomUnitTable(benchmark::State& state) {
  for (auto _ : state) {
    TSelection_Calculation_Sub worker;
    benchmark::DoNotOptimize(worker.RoomUnits());
  }
}
BENCHMARK(BM_RoomUnitTable)->Repetitions(3);

// The floor of "the room-unit table made": as many rows of the same fields appended to a plain
// table with the values of a loop, then the same index.
void BM_PlainTableFilled(benchmark::State& state) {
  TSelection_Calculation_Sub built;
  TMemTable* model = built.RoomUnits();
  const TableShape shape = shapeOf(model);
  const int rows = model->RecordCount();
  for (auto _ : state) {
    std::unique_ptr<TMemTable> t = plainTable(shape);
    TField* code = t->Fields()[0];
    TField* mode = t->Fields()[1];
    TField* indoor = t->Fields()[2];
    TField* outdoor = t->Fields()[3];
    TField* factor = t->Fields()[4];
    for (int i = 0; i < rows; ++i) {
      t->Append();
      code->SetAsString(QStringLiteral("RAI-%1").arg(i / 14));
      mode->SetAsInteger(2);
      indoor->SetAsFloat(12 + (i / 2) % 7);
      outdoor->SetAsFloat(i % 2 ? 27.0 : 21.0);
      factor->SetAsFloat(1.0 + i * 1e-3);
      t->Post();
    }
    t->IndexDefs().Add(QStringLiteral("_index_1"), kKeyFields);
    t->SetIndexName(QStringLiteral("_index_1"));
    benchmark::DoNotOptimize(t.get());
  }
}
BENCHMARK(BM_PlainTableFilled)->Repetitions(3);

void BM_CalculationConstruction(benchmark::State& state) {
  for (auto _ : state) {
    TSelection_Calculation calc;
    benchmark::DoNotOptimize(calc.Lines);
  }
}
BENCHMARK(BM_CalculationConstruction)->Repetitions(3);

// The floor of "a calculation object made": its four tables defined (and created where it creates
// them) as plain tables.
void BM_PlainTablesMade(benchmark::State& state) {
  std::vector<TableShape> shapes;
  {
    TSelection_Calculation model;
    for (TMemTable* table : {model.HeatingCandidates, model.CoolingCandidates, model.Parameters, model.Lines})
      shapes.push_back(shapeOf(table));
  }
  for (auto _ : state) {
    for (const TableShape& shape : shapes) benchmark::DoNotOptimize(plainTable(shape).get());
  }
}
BENCHMARK(BM_PlainTablesMade)->Repetitions(3);

void BM_RoomUnitRowLocate(benchmark::State& state) {
  TSelection_Calculation_Sub worker;
  TMemTable* t = worker.RoomUnits();
  for (auto _ : state) benchmark::DoNotOptimize(t->Locate(kKeyFields, kKey));
}
BENCHMARK(BM_RoomUnitRowLocate)->Repetitions(3);

// The floor of "a room-unit row located": the same key looked up in a plain ordered index of the
// table's rows (key fields to row number).
void BM_PlainIndexLookup(benchmark::State& state) {
  TSelection_Calculation_Sub worker;
  TMemTable* t = worker.RoomUnits();
  std::map<std::tuple<QString, int, double, double>, int> index;
  int row = 0;
  for (t->First(); !t->Eof(); t->Next())
    index.emplace(std::make_tuple(t->Fields()[0]->AsString(), t->Fields()[1]->AsInteger(), t->Fields()[2]->AsFloat(),
                                  t->Fields()[3]->AsFloat()),
                  row++);
  const auto key = std::make_tuple(kKey[0].toString(), kKey[1].toInt(), kKey[2].toDouble(), kKey[3].toDouble());
  for (auto _ : state) benchmark::DoNotOptimize(index.find(key));
}
BENCHMARK(BM_PlainIndexLookup)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&argc, argv, limits);
  auto time = [&reporter](const char* name) { return reporter.Time(name); };
  // Every calculation (each edit of a grouping's lines starts one) makes a worker and a
  // calculation object before its first candidate, and the room-unit series' table when it meets
  // the series. The goals are shares of the recalculation's 3 ms, carried over to each floor's
  // time where they were set (a worker's distribution object 0.04 us, the four plain tables
  // 0.025 ms).
  constexpr double kWorkerGoalMs = 0.003, kDistributionMs = 0.00004;
  constexpr double kCalculationObjectGoalMs = 0.3, kPlainTablesMs = 0.025;
  limits.CheckRatio("a worker made", time("BM_WorkerConstruction"), "its distribution object made",
                    time("BM_DistributionMade"), kWorkerGoalMs / kDistributionMs,
                    "a worker made within a thousandth of the recalculation's 3 ms: its tables are made when first "
                    "needed");
  // The table is built from the program's own values: the same rows appended and indexed plainly.
  limits.CheckRatio("the room-unit table made", time("BM_RoomUnitTable"), "as many rows appended to a plain table",
                    time("BM_PlainTableFilled"), 2,
                    "the built-in table costs at most twice a plain fill of its rows and index");
  limits.CheckRatio("a calculation object made", time("BM_CalculationConstruction"), "its tables made plainly",
                    time("BM_PlainTablesMade"), kCalculationObjectGoalMs / kPlainTablesMs,
                    "a calculation object made within a tenth of the recalculation's 3 ms");
  // A calculation looks each unit's factor up at each temperature of each candidate: thousands of
  // lookups in one recalculation.
  limits.CheckRatio("a room-unit row located", time("BM_RoomUnitRowLocate"), "a plain ordered index lookup",
                    time("BM_PlainIndexLookup"), 20,
                    "a located row within 20 plain index lookups, so that the lookups of a recalculation stay "
                    "under a tenth of its 3 ms");
  return limits.ExitCode();
}
