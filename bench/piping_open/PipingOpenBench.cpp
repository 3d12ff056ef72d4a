// Opening the piping drawing of a grouping of 64 indoor units on its page's canvas, as the piping
// page does: LoadDrawing and the paint of the sheet's visible part, then the first calculation
// run until its results are applied. Each fastest opening is checked as a ratio to the floor of
// the same run, the plain fetch of the rows the opening reads (the drawing's items and its
// grouping's lines); an opening that fails or a figure over its limit makes the exit status
// non-zero.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/uDrawingObject.h"

namespace {

constexpr int kIndoorUnits = 64;

// The piping page's canvas: a manager with its palette bar and sheet.
struct Page {
  TAA_DrawingManager manager;
  TAA_DrawingBar bar;
  TAA_Drawing sheet;
  Page() {
    bar.SetDrawingManager(&manager);
    sheet.SetDrawingManager(&manager);
  }
};

// Loads drawing 1 and paints what a window of 1600 x 1000 shows of its sheet; false when the
// drawing has no cells.
bool OpenAndPaint(TDrawingObject& view, Page& page, QImage& screen) {
  view.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
  screen.fill(Qt::white);
  page.sheet.render(&screen, QPoint(), QRegion(screen.rect()));
  return page.manager.GetCellCount() >= kIndoorUnits;
}

// Processes events until the document's first run has applied its results; false after 30 s.
bool WaitForResults(const int& applied) {
  QElapsedTimer clock;
  clock.start();
  while (applied == 0) {
    if (clock.elapsed() > 30000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (applied == 0) QThread::usleep(200);
  }
  return true;
}

void Open(benchmark::State& state, bool untilResults) {
  Page page;
  QImage screen(1600, 1000, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    TDrawingObject view;
    TDrawingDocument& doc = view.Document();
    int applied = 0;
    doc.OnCalculationResult = [&applied](const QVariant&) { ++applied; };
    if (!OpenAndPaint(view, page, screen)) state.SkipWithError("the sheet holds no cells for the units");
    if (untilResults && !WaitForResults(applied)) state.SkipWithError("no results");
    state.PauseTiming();
    if (!untilResults && !WaitForResults(applied)) state.SkipWithError("no results");
    doc.StopCalculation();
    state.ResumeTiming();
  }
}

void BM_OpenToSheet(benchmark::State& state) { Open(state, false); }
void BM_OpenToResults(benchmark::State& state) { Open(state, true); }
BENCHMARK(BM_OpenToSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_OpenToResults)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);

// The floor: the drawing's items and the grouping's lines fetched through the client layer.
void BM_PlainFetch(benchmark::State& state) {
  for (auto _ : state) {
    qint64 values = PlainFetch(DataModule_Main->IBDatabase_User, "SELECT * FROM DRAWING_ITEMS WHERE DR_ID = 1 ORDER BY DI_ID");
    values += PlainFetch(DataModule_Main->IBDatabase_User, "SELECT * FROM INDOOR_UNIT_SELECTION WHERE GR_ID = 1 ORDER BY IS_ID");
    if (values == 0) state.SkipWithError("nothing fetched");
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(BM_PlainFetch)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  BenchHome home;
  if (!home.Make({qvdb::DatabaseKind::Reference, qvdb::DatabaseKind::User})) return 1;
  TDataModule_Main* main = home.OpenMain();
  QStringList seed = {
      "INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Bench', 1)",
      "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'P1', 'Tower block')",
      "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL) VALUES (1, 1, 'A')",
      "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE) VALUES (1, 1, 2)",
      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_SORT_ORDER) VALUES (1, 'West wing', 'VRO-54KVL2', 1)",
      "INSERT INTO DRAWING (DR_ID, GR_ID, DR_SHORT_NAME, DR_TYPE, DR_USE_COLLECTOR, DR_PAPER_SIZE_1) "
      "VALUES (1, 1, 'DRAWING 1', 1, 0, 'A3')"};
  // Offices of four units: cassettes and ducted units.
  for (int i = 0; i < kIndoorUnits; ++i) {
    const int room = i / 4 + 1;
    if (i % 4 == 0)
      seed << QString("INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_NUMBER_OF_IU) VALUES (%1, 1, 'Office %1', 4)").arg(room);
    const bool cassette = i % 2 == 0;
    seed << QString("INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, "
                    "IS_TECHNOLOGY_CATEGORY, IS_POWER_MODE, IS_SS_CODE) VALUES (%1, %2, 1, '%3', '%4', 'VRF2PKVL', 0, 1)")
                .arg(i + 1)
                .arg(room)
                .arg(cassette ? "QJX" : "KLD", cassette ? "QJX-1.0KVL3" : "KLD-2.0KVL3");
  }
  RunUserStatements(main, seed);
  auto reference = std::make_unique<TDataModule_Reference>(nullptr, true);
  DataModule_Reference = reference.get();
  DrawingServices().CurrentOutdoorUnitCode = [] { return QStringLiteral("VRO-54KVL2"); };
  {
    // The drawing is built and stored once, as after its first opening: the benchmark opens it.
    Page page;
    TDrawingObject view;
    view.LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
    view.Document().StopCalculation();
  }

  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&argc, argv, limits);
  // The goals in milliseconds, carried over to the fetch's time where they were set.
  constexpr double kFetchMs = 3.5;
  const double floor = reporter.Time("BM_PlainFetch");
  const std::string floorWhat = "the plain fetch of its rows";
  limits.CheckRatio("Piping drawing of 64 indoor units opened to the drawn sheet", reporter.Time("BM_OpenToSheet"),
                    floorWhat, floor, 100 / kFetchMs, "the drawing of the largest grouping shown within 100 ms of opening");
  limits.CheckRatio("Piping drawing of 64 indoor units opened to its results", reporter.Time("BM_OpenToResults"),
                    floorWhat, floor, 150 / kFetchMs, "its pipe sizes and warnings shown within 150 ms of opening");

  DataModule_Reference = nullptr;
  reference.reset();
  return limits.ExitCode();
}
