// The revision book of a revision of 20 groupings, each with its selection sheet, piping and
// control-system drawings and power-supply list, then the equipment list: the whole run into one
// PDF without the appendix (no word processor). Under 3 s is expected; above, the benchmark fails.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/uDataModule_Main.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uPDF.h"
#include "app/ui/uForm_Draw.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchInserter.h"
#include "bench/support/BenchLimits.h"
#include "documents/uDocumentPages.h"
#include "documents/uForm_Lokring_Quotation.h"
#include "documents/uForm_Quotation.h"
#include "documents/uRevisionBook.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "platform/report/ui/ppPrint.h"
#include "selection/uDataModule_Selection.h"

namespace {

constexpr double kLimitMs = 3000;
constexpr int kGroupings = 20;
std::vector<double> timesMs;
int bookPages = 0;

// Per grouping: a room of four units, an outdoor unit and its quantitative piping drawing.
void makeRevision(TDataModule_Main* main) {
  TIBDatabase* db = main->IBDatabase_User;
  BenchInserter(db, "INSERT INTO USERS (US_ID, US_NAME) VALUES (1, 'Bench')").Run({});
  BenchInserter(db, "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Bench firm')").Run({});
  BenchInserter(db,
                "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'B', 'Bench project')")
      .Run({});
  BenchInserter(db, "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (1, 1, 'R1', CURRENT_DATE)")
      .Run({});
  BenchInserter(db, "INSERT INTO SELECTION (SE_ID, RE_ID, SE_QUOTATION_BY_GROUP) VALUES (1, 1, 0)").Run({});
  BenchInserter room(db, "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (?, 1, ?)");
  BenchInserter group(db,
                      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_OU_CODE, GR_CALCULATED, GR_OU_CONNEXION_RATE) "
                      "VALUES (?, ?, 'VRO-6KZB1', 1, 95.5)");
  BenchInserter line(db,
                     "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_IU_CODE, IS_RC_CODE) "
                     "VALUES (?, ?, ?, 'QJX', 'QJX-1.0KVL3', 'KBR-7')");
  BenchInserter drawing(db,
                        "INSERT INTO DRAWING (DR_ID, GR_ID, DR_TYPE, DR_QUANTITATIVE, DR_USE_LOKRING, DR_SHORT_NAME) "
                        "VALUES (?, ?, 1, 1, 0, ?)");
  BenchInserter item(
      db,
      "INSERT INTO DRAWING_ITEMS (DI_ID, DR_ID, DI_PARENT, IS_ID, DI_TYPE, DI_TARGET, DI_CODE, DI_X, DI_Y) "
      "VALUES (?, ?, ?, ?, ?, 2, ?, ?, ?)");
  int itemId = 1;
  for (int g = 1; g <= kGroupings; ++g) {
    room.Run({g, QString("Room %1").arg(g)});
    group.Run({g, QString("Group %1").arg(g)});
    drawing.Run({g, g, QString("DRAWING %1").arg(g)});
    const int root = itemId++;
    item.Run({root, g, QVariant(), QVariant(), 5, "VRO-6KZB1", 0, 0});
    for (int l = 0; l < 4; ++l) {
      const int lineId = (g - 1) * 4 + l + 1;
      line.Run({lineId, g, g});
      item.Run({itemId++, g, root, lineId, 1, "QJX-1.0KVL3", l, 2});
    }
  }
  main->IBTransaction_User->Commit();
}

struct Program {
  std::unique_ptr<TDataModule_Reference> reference;
  std::unique_ptr<TDataModule_Project> project;
  std::unique_ptr<TDataModule_Selection> selection;
  std::unique_ptr<TForm_Draw> draw;
};

void BM_RevisionBookOfTwentyGroupings(benchmark::State& state) {
  for (auto _ : state) {
    TRevisionBook book;
    book.RevisionId = 1;
    book.Options.PrinterManager = false;
    book.Options.ProductDescription = false;  // documents of the word processor: the appendix's
    QElapsedTimer clock;
    clock.start();
    QString lastText;
    qint64 last = 0;
    if (qEnvironmentVariableIsSet("QV_BOOK_STEPS"))
      book.OnProgress = [&](const QString& text, int) {
        std::fprintf(stderr, "%6lld ms  %s\n", clock.elapsed() - last, qPrintable(lastText));
        last = clock.elapsed();
        lastText = text;
      };
    const QString file = book.Run();
    state.PauseTiming();
    bookPages = PDFManager().CountPdfPages(file);
    if (bookPages < 2 + 4 * kGroupings) state.SkipWithError("the book misses pages");
    if (!book.Failures.isEmpty()) state.SkipWithError(qPrintable(book.Failures.join(u'\n')));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RevisionBookOfTwentyGroupings)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir cache;
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quarvelon"));
  ppInstallReportUi();
  BenchHome home;
  if (!home.Make({qvdb::DatabaseKind::Reference, qvdb::DatabaseKind::User})) return 1;
  TDataModule_Main* main = home.OpenMain();
  makeRevision(main);
  Manager->WorkingDir = cache.path() + QStringLiteral("/work/");
  QDir().mkpath(Manager->WorkingDir);
  SetDocumentViewer([](const QString&) {});
  SetPdfLogSink([](const QString&) {});

  Program program;
  program.reference = std::make_unique<TDataModule_Reference>(nullptr, true);
  DataModule_Reference = program.reference.get();
  program.project = std::make_unique<TDataModule_Project>(nullptr, false);
  DataModule_Project = program.project.get();
  program.project->OpenProject(1);
  SelectionServices().CurrentRevisionId = [] { return DataModule_Project->CurrentRevisionId(); };
  program.selection = std::make_unique<TDataModule_Selection>();
  DataModule_Selection = program.selection.get();
  RegisterDocumentPages();
  program.draw = std::make_unique<TForm_Draw>();
  program.draw->resize(1024, 743);
  if (!program.draw->OpenPage(Form_Quotation, nullptr, true) ||
      !program.draw->OpenPage(Form_Lokring_Quotation, nullptr, true)) {
    std::fprintf(stderr, "The equipment-list pages cannot be opened\n");
    return 1;
  }
  Form_Electrical_Drawing_1 = new TForm_Electrical_Drawing_1;

  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& r : runs)
        if (r.run_type == Run::RT_Iteration && !r.error_occurred) timesMs.push_back(r.GetAdjustedRealTime());
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  delete Form_Electrical_Drawing_1.data();
  delete Form_Quotation.data();
  delete Form_Lokring_Quotation.data();
  delete Form_Commission.data();
  program.draw.reset();
  DataModule_Selection = nullptr;
  program.selection.reset();
  DataModule_Project = nullptr;
  program.project.reset();
  DataModule_Reference = nullptr;
  program.reference.reset();
  if (timesMs.empty()) return 1;
  std::sort(timesMs.begin(), timesMs.end());
  const double median = timesMs[timesMs.size() / 2];
  std::printf("Revision book of %d groupings (%d pages, no appendix): min %.0f ms, max %.0f ms\n", kGroupings, bookPages,
              timesMs.front(), timesMs.back());
  BenchLimits limits;
  limits.Check("Revision book of 20 groupings, median", median, kLimitMs, "ms");
  return limits.ExitCode();
}
