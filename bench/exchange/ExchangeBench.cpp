// Export and import of a project of 1,000 indoor-unit lines with their drawings (piping and
// control bus per grouping, item trees, switch settings, press-fitted pieces, checklists). Each
// median is checked as a ratio to the floor of the same run: the plain fetch of the project's
// rows. An export or import that fails, or a figure over its limit, makes the exit status
// non-zero.
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/uDataModule_Main.h"
#include "app/uImportExport.h"
#include "app/uManager.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchInserter.h"
#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"
#include "db/DbMake.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"

namespace {

// Set once in main, before any benchmark runs. The export benchmark writes this same path again on
// each run and the import benchmark reads it, so both work on one file.
QString exportFile;

void BM_ExportProject(benchmark::State& state) {
  TImportExport exchange;
  for (auto _ : state) {
    if (!exchange.ExportToFile(0, 1, ExchangeFormatCurrent, exportFile)) state.SkipWithError("export failed");
  }
}

// Reads the file that main exported beforehand, or the one a later export run wrote over it, so it
// does not depend on the export benchmark having been selected.
void BM_ImportProject(benchmark::State& state) {
  TImportExport exchange;
  for (auto _ : state) {
    if (!exchange.Import(0, 1, false, exportFile)) state.SkipWithError("import failed");
  }
}

// The floor: every row the export reads, fetched through the client layer.
void BM_PlainFetch(benchmark::State& state) {
  TIBDatabase* db = DataModule_Main->IBDatabase_User;
  for (auto _ : state) {
    qint64 values = 0;
    // The upper bounds are the last ids makeProject gives out: 50 rooms and groupings, 1,000
    // lines, and drawings 2 to 101. Rows numbered from the generators start above 100000 and fall
    // outside those bounds. If makeProject's counts change, these bounds must change with them, or
    // the floor no longer matches the exported project.
    for (const char* sql :
         {"SELECT * FROM REVISION WHERE PR_ID = 1", "SELECT * FROM SELECTION", "SELECT * FROM ROOM WHERE RO_ID <= 50",
          "SELECT * FROM INDOOR_UNIT_SELECTION WHERE IS_ID <= 1000", "SELECT * FROM GROUPS WHERE GR_ID <= 50",
          "SELECT * FROM DRAWING WHERE DR_ID <= 101", "SELECT * FROM DRAWING_ITEMS WHERE DR_ID <= 101",
          "SELECT * FROM DIP_SWITCH WHERE DI_ID < 100000", "SELECT * FROM LOKRING_RECAP WHERE DR_ID <= 101"})
      values += PlainFetch(db, sql);
    // Uses the sum, so that the compiler cannot drop the work behind it as having no effect.
    benchmark::DoNotOptimize(values);
  }
}

// One iteration per repetition makes each of the five samples a single whole export, and the
// median is taken over these. The import is registered the same way.
BENCHMARK(BM_ExportProject)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ImportProject)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
// The fetch is short, so each repetition loops for at least 0.3 s to give a steadier time per
// fetch.
BENCHMARK(BM_PlainFetch)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5);


// Fills the user database with one project: 50 groupings with two drawings each, 50 rooms and
// 1,000 lines. Ids are computed here rather than drawn from the generators, so that rows can refer
// to each other without a query.
void makeProject(TDataModule_Main* main) {
  TIBDatabase* db = main->IBDatabase_User;
  BenchInserter(db, "INSERT INTO USERS (US_ID, US_NAME) VALUES (1, 'Bench')").Run({});
  BenchInserter(db, "INSERT INTO PROJECT (PR_ID, US_ID, PR_LONG_LABEL) VALUES (1, 1, 'Bench project')").Run({});
  BenchInserter(db, "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (1, 1, 'Revision 1', CURRENT_DATE)").Run({});
  BenchInserter(db, "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (1, 1, 2)").Run({});
  BenchInserter room(db, "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_SURFACE) VALUES (?, 1, ?, ?)");
  BenchInserter group(db, "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_CALCULATED, GR_OU_CONNEXION_RATE, GR_CHECKLIST) "
                     "VALUES (?, ?, 'OU-20', 1, ?, ?)");
  BenchInserter line(db, "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_HEAT_LOAD, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                    "IS_IU_CODE, IS_POWER_MODE, IS_IU_CORR_HEATING_CAPACITY) VALUES (?, ?, ?, ?, 'QJX', 'VRF2PKVL', 'QJX-1.0KVL3', 2, ?)");
  BenchInserter drawing(db, "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_LEN_TOTAL) VALUES (?, ?, ?, ?)");
  BenchInserter item(db, "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_PARENT, IS_ID, DI_TYPE, DI_X, DI_Y, DI_PIPING_LENGTH, DI_DATAS, "
                    "DI_REFERENCE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  BenchInserter dip(db, "INSERT INTO DIP_SWITCH (DI_ID, DW_CODE, DW_NUMBER_OF_SWITCH, DW_POSITION) VALUES (?, ?, 8, 5)");
  BenchInserter lokring(db, "INSERT INTO LOKRING_RECAP (LR_ID, DI_ID, DR_ID, LR_CODE, LR_NUMBER) VALUES (?, ?, ?, 'LK-10', 2)");
  const QByteArray checklist(20000, 'c');
  const QString data = QString("cell data ").repeated(20);
  int itemId = 1, lokringId = 1;
  for (int g = 1; g <= 50; ++g) {
    group.Run({g, QString("Group %1").arg(g), 97.5 + g / 100.0, checklist});
    for (int type : {1, 4}) {
      // Two consecutive ids per grouping: grouping 3 gets drawing 6 for type 1 and drawing 7 for
      // type 4.
      const int drawingId = g * 2 + (type == 4 ? 1 : 0);
      drawing.Run({drawingId, g, type, 123.25});
      const int root = itemId++;
      // The root has neither a parent nor a line, so both are bound as null.
      item.Run({root, drawingId, QVariant(), QVariant(), 5, 0, 0, 0.0, data, "OU-20"});
      dip.Run({root, "SW1"});
      dip.Run({root, "SW2"});
      int parent = root;
      for (int l = 0; l < 20; ++l) {
        // The room loop below uses the same formula, so this item's line id matches a line that is
        // inserted only later.
        const int lineId = (g - 1) * 20 + l + 1;
        if (type == 1) {
          const int branch = itemId++;
          item.Run({branch, drawingId, parent, QVariant(), 3, l, 1, 2.5, data, "BK"});
          lokring.Run({lokringId++, branch, drawingId});
          // Each branch becomes the parent of the next, so type 1 is a chain 20 branches deep,
          // while in type 4 all units hang on the root. In grouping 1, type 1 has root 1, branch 2
          // under it, unit 3 and branch 4 under 2, and so on to unit 41; type 4 has root 42 with
          // units 43 to 62.
          parent = branch;
        }
        const int unit = itemId++;
        item.Run({unit, drawingId, parent, lineId, 1, l, 2, 4.75, data, "QJX-1.0KVL3"});
        if (type == 1) dip.Run({unit, "SW1"});
      }
    }
  }
  for (int r = 1; r <= 50; ++r) {
    room.Run({r, QString("Room %1").arg(r), 42.5});
    for (int l = 0; l < 20; ++l) {
      const int lineId = (r - 1) * 20 + l + 1;
      line.Run({lineId, r, (lineId - 1) / 20 + 1, 2.5, 2.8});
    }
  }
  // Moves the generators past the ids written by hand, the highest being item 3100, so that an id
  // drawn later cannot collide with one of them.
  for (const char* g : {"PROJECT_ID", "REVISION_ID", "SELECTION_ID", "ROOM_ID", "GROUPS_ID", "INDOOR_UNIT_SELECTION_ID",
                        "DRAWING_ID", "DRAWING_ITEMS_ID", "LOKRING_RECAP_ID"})
    BenchInserter(db, QString("SET GENERATOR %1 TO 100000").arg(g)).Run({});
  main->IBTransaction_User->Commit();
}

}  // namespace

int main(int argc, char** argv) {
  // Private temporary copies go to the benchmark's own cache folder.
  QTemporaryDir cache;
  // Set before the databases are made and opened, so that whatever looks up the cache folder from
  // then on finds this one. The folder is deleted with its contents when main returns.
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
  BenchHome home;
  if (!home.Make({qvdb::DatabaseKind::Reference, qvdb::DatabaseKind::User, qvdb::DatabaseKind::UserEmpty})) return 1;
  TDataModule_Main* main = home.OpenMain();
  // absolutePath() returns the folder without a trailing slash, so it is added here.
  Manager->DataDir = QFileInfo(home.DatabasePath(qvdb::DatabaseKind::UserEmpty)).absolutePath() + '/';
  makeProject(main);
  exportFile = cache.path() + "/bench.qpr";
  {
    // An untimed export that gives the import benchmark its file even when a filter leaves the
    // export benchmark out. A failure here ends the program before anything is measured.
    TImportExport exchange;
    if (!exchange.ExportToFile(0, 1, ExchangeFormatCurrent, exportFile)) {
      std::fprintf(stderr, "The first export failed\n");
      return 1;
    }
  }
  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&argc, argv, limits);
  const double floor = reporter.Median("BM_PlainFetch");
  const std::string floorWhat = "the plain fetch of the project's rows";
  // The goals in milliseconds, carried over to the fetch's time where they were set.
  constexpr double kFetchMs = 50;
  // The limit is 1000 / 50 = 20 times the fetch of this run: with a fetch of 40 ms the export may
  // take 800 ms.
  limits.CheckRatio("Export of 1,000 lines with their drawings, median", reporter.Median("BM_ExportProject"), floorWhat,
                    floor, 1000 / kFetchMs, "a project of 1,000 lines exported within 1 s");
  limits.CheckRatio("Import of the same, median", reporter.Median("BM_ImportProject"), floorWhat, floor, 1000 / kFetchMs,
                    "the same imported within 1 s");
  return limits.ExitCode();
}
