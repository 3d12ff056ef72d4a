// The revision book of revisions of 5, 20 and 40 groupings, each with its selection sheet, piping
// and control-system drawings and power-supply list, then the equipment list: the whole run into
// one PDF, first without the appendix, then (20 groupings) with it: each grouping's stored check
// list and commissioning report and the product line's description document, which the real word
// processor prints to PDF (only when it is installed). Each time is checked as a ratio to as many
// report pages as the book of 20 groupings prints, laid out and written to one PDF in the same run
// (the goals, 20 groupings within 2 s and with the appendix within 10 s, carried over to it), and
// the growth: 40 groupings within 2.2 times 20, measured on pairs of the two books run one right
// after the other in this process (the median of the pairs' ratios). A run that fails or a figure
// over its limit makes the exit status non-zero.
// QV_BOOK_STEPS prints the time of each step to stderr.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/uDataModule_Main.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uPDF.h"
#include "app/uQ.h"
#include "app/ui/uForm_Draw.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchInserter.h"
#include "bench/support/BenchLimits.h"
#include "bench/support/EmptyReportPage.h"
#include "bench/support/FastestReporter.h"
#include "documents/core/uCommissionDocuments.h"
#include "documents/core/uMailing.h"
#include "documents/uDocumentPages.h"
#include "documents/uForm_Lokring_Quotation.h"
#include "documents/uForm_Product_Description.h"
#include "documents/uForm_Quotation.h"
#include "documents/uRevisionBook.h"
#include "drawings/electrical/uForm_Electrical_Drawing_1.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBSQL.h"
#include "platform/report/ui/ppPrint.h"
#include "selection/uDataModule_Selection.h"

namespace {

// The revisions of the series: groupings, and the first grouping's and drawing's identifier.
struct Revision {
  int id;
  int groupings;
  int firstId;
};
constexpr Revision kRevisions[] = {{1, 20, 1}, {2, 5, 101}, {3, 40, 201}};
constexpr int kAppendixGroupings = 20;  // revision 1 with the word processor's documents
int pagesOf[4] = {};                    // pages of the last run, by revision
int appendixPages = 0;                  // the same with the appendix

// Per grouping: a room of four units, an outdoor unit and its quantitative piping drawing.
void makeRevisions(TDataModule_Main* main) {
  TIBDatabase* db = main->IBDatabase_User;
  BenchInserter(db, "INSERT INTO USERS (US_ID, US_NAME) VALUES (1, 'Bench')").Run({});
  BenchInserter(db, "INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Bench firm')").Run({});
  BenchInserter(db,
                "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'B', 'Bench project')")
      .Run({});
  BenchInserter revision(db, "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL, RE_DATE) VALUES (?, 1, ?, CURRENT_DATE)");
  BenchInserter selection(db, "INSERT INTO SELECTION (SE_ID, RE_ID, SE_QUOTATION_BY_GROUP) VALUES (?, ?, 0)");
  BenchInserter room(db, "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME) VALUES (?, ?, ?)");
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
  for (const Revision& r : kRevisions) {
    revision.Run({r.id, QString("R%1").arg(r.id)});
    selection.Run({r.id, r.id});
    for (int g = r.firstId; g < r.firstId + r.groupings; ++g) {
      room.Run({g, r.id, QString("Room %1").arg(g)});
      group.Run({g, QString("Group %1").arg(g)});
      drawing.Run({g, g, QString("DRAWING %1").arg(g)});
      const int root = itemId++;
      item.Run({root, g, QVariant(), QVariant(), 5, "VRO-6KZB1", 0, 0});
      for (int l = 0; l < 4; ++l) {
        const int lineId = g * 4 + l;
        line.Run({lineId, g, g});
        item.Run({itemId++, g, root, lineId, 1, "QJX-1.0KVL3", l, 2});
      }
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

// The time of one book: wall clock, the processor time of the thread that runs it, and the time
// of each of its steps (between two progress texts, named by the first; a text that comes back
// in the same book is a step of its own).
struct BookTime {
  double Ms = 0, CpuMs = 0;
  QHash<QString, double> Steps;
};

double threadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One book of the revision, timed from its start to its file; then its pages are counted. Empty,
// or why the run failed (a document left out, pages missing). QV_BOOK_STEPS prints each step's time.
QString oneBook(int revisionId, const TBookOptions& options, int minPages, int& pages, BookTime& time) {
  TRevisionBook book;
  book.RevisionId = revisionId;
  book.Options = options;
  QElapsedTimer clock;
  QString lastText;
  qint64 last = 0;
  QHash<QString, int> seen;
  const bool print = qEnvironmentVariableIsSet("QV_BOOK_STEPS");
  const auto step = [&] {
    const qint64 now = clock.nsecsElapsed();
    const int n = seen[lastText]++;
    time.Steps.insert(n ? lastText + QStringLiteral(" #%1").arg(n + 1) : lastText, double(now - last) / 1e6);
    if (print) std::fprintf(stderr, "%6lld ms  %s\n", (now - last) / 1000000, qPrintable(lastText));
    last = now;
  };
  book.OnProgress = [&](const QString& text, int) {
    step();
    lastText = text;
  };
  time.Steps.clear();
  const double cpu = threadCpuMs();
  clock.start();
  const QString file = book.Run();
  time.Ms = double(clock.nsecsElapsed()) / 1e6;
  time.CpuMs = threadCpuMs() - cpu;
  step();
  pages = PDFManager().CountPdfPages(file);
  if (!book.Failures.isEmpty()) return book.Failures.join(u'\n');
  if (pages < minPages) return QStringLiteral("the book has %1 pages, fewer than %2").arg(pages).arg(minPages);
  return QString();
}

// Runs the book of the revision; a run that left a document out fails.
void runBook(benchmark::State& state, int revisionId, const TBookOptions& options, int minPages, int& pages) {
  for (auto _ : state) {
    BookTime time;
    const QString error = oneBook(revisionId, options, minPages, pages, time);
    if (!error.isEmpty()) state.SkipWithError(qPrintable(error));
    state.SetIterationTime(time.Ms / 1e3);
  }
}

TBookOptions bookOptions() {
  TBookOptions o;
  o.PrinterManager = false;
  o.ProductDescription = false;  // the appendix's documents come with the word processor
  return o;
}

const Revision& revisionOf(int groupings) {
  for (const Revision& r : kRevisions)
    if (r.groupings == groupings) return r;
  return kRevisions[0];
}

// Argument: the groupings of the revision.
void BM_RevisionBook(benchmark::State& state) {
  const Revision& r = revisionOf(int(state.range(0)));
  runBook(state, r.id, bookOptions(), 2 + 4 * r.groupings, pagesOf[r.id]);
}

// The growth: books of 20 and 40 groupings in pairs, one right after the other and each pair in
// the other order than the one before, so that both books of a pair see the same load on the
// machine; a pair's ratio is the growth it measured. One book of 40 groupings runs first,
// untimed: the first book of a size takes the memory it needs from the system.
constexpr int kGrowthPairs = 9;
std::vector<BookTime> growthTimes[2];  // the books of 20 and of 40 groupings, in the pairs' order
std::vector<double> pairRatios, pairCpuRatios;

// The sum of each step's fastest time over the books of one size: the book as no burst of other
// load slowed it, step by step. Such a burst is shorter than a book, so the fastest whole book is
// still slowed by some, but each step is found undisturbed in some book.
double stepFloor(const std::vector<BookTime>& books) {
  QHash<QString, double> fastest;
  for (const BookTime& b : books)
    for (auto it = b.Steps.cbegin(); it != b.Steps.cend(); ++it) {
      const auto f = fastest.find(it.key());
      if (f == fastest.end()) fastest.insert(it.key(), it.value());
      else if (it.value() < *f) *f = it.value();
    }
  double sum = 0;
  for (const double ms : std::as_const(fastest)) sum += ms;
  return books.empty() ? -1 : sum;
}
void BM_BookGrowth(benchmark::State& state) {
  const Revision* sizes[2] = {&revisionOf(20), &revisionOf(40)};
  const auto book = [&](const Revision& r, BookTime& time) {
    const QString error = oneBook(r.id, bookOptions(), 2 + 4 * r.groupings, pagesOf[r.id], time);
    if (!error.isEmpty()) state.SkipWithError(qPrintable(error));
    return error.isEmpty();
  };
  BookTime warmUp;
  if (!book(*sizes[1], warmUp)) {
    for (auto _ : state) {
    }
    return;
  }
  int pair = 0;
  for (auto _ : state) {
    BookTime times[2];
    const int first = pair++ % 2;
    if (!book(*sizes[first], times[first]) || !book(*sizes[1 - first], times[1 - first])) break;
    for (int s = 0; s < 2; ++s) growthTimes[s].push_back(times[s]);
    pairRatios.push_back(times[1].Ms / times[0].Ms);
    pairCpuRatios.push_back(times[1].CpuMs / times[0].CpuMs);
    state.SetIterationTime((times[0].Ms + times[1].Ms) / 1e3);
  }
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The appendix as the commissioning model asks for it, with the product description.
void BM_RevisionBookWithTheWordProcessor(benchmark::State& state) {
  // A quarter of the drawings press-fitted: the press-fitting system's documents join the appendix.
  TQ_User pressFitted;
  pressFitted.SQL().SetText(
      QStringLiteral("UPDATE DRAWING SET DR_USE_LOKRING = 1 WHERE DR_ID <= %1 AND MOD(DR_ID, 4) = 0").arg(kAppendixGroupings));
  int rows = 0;
  if (!pressFitted.ExecInOwnTransaction(rows) || rows != kAppendixGroupings / 4) {
    state.SkipWithError("the drawings cannot be press-fitted");
    for (auto _ : state) {
    }
    return;
  }
  TBookOptions o = bookOptions();
  o.ProductDescription = o.Appendix = o.TechnicalData = o.CheckList = o.CommissioningReport = true;
  // Each stored document, the product line's and the press-fitting system's two after their title
  // pages.
  runBook(state, 1, o, 2 + 4 * kAppendixGroupings + 2 * (2 * kAppendixGroupings + 1) + 2 * 2, appendixPages);
}

// The floor: as many report pages as the book of 20 groupings prints, one record each, laid out
// and written to one PDF. Argument: the pages.
void BM_ReportPages(benchmark::State& state) {
  const QString file = Manager->WorkingDir + QStringLiteral("pages.pdf");
  for (auto _ : state)
    if (!PrintReportPages(file, int(state.range(0)))) state.SkipWithError("the pages were not written");
}
constexpr int kFloorPages = 132;  // the book of 20 groupings (its figure prints its pages)

// Each grouping's check list and commissioning report, the catalogue's English templates merged
// for it and stored as the commissioning page's import stores them.
bool storeCommissionDocuments(const QString& folder) {
  std::unique_ptr<TMemTable> fields(CreateMergeFields(nullptr));
  TQ_User store;
  for (const TCommissionDocument& document : CommissionDocuments()) {
    const QByteArray model = CommissionTemplate(QStringLiteral("VRF2PKVL"), QStringLiteral("EN"), document);
    const QString templ = folder + QStringLiteral("/model.odt");
    QFile t(templ);
    if (model.isEmpty() || !t.open(QIODevice::WriteOnly) || t.write(model) != model.size()) return false;
    t.close();
    store.SQL().SetText(QStringLiteral("UPDATE GROUPS SET %1 = :DOC WHERE GR_ID = :GR_ID")
                            .arg(QString::fromLatin1(document.Column)));
    for (int g = 1; g <= kAppendixGroupings; ++g) {
      FillMergeFields(fields.get(), 1, QStringLiteral("Group %1").arg(g));
      fields->First();
      const QString output = folder + QStringLiteral("/merged.odt");
      TMailing mailing;
      mailing.Merge(templ, output, fields.get());
      QFile merged(output);
      if (!mailing.Produced || !merged.open(QIODevice::ReadOnly)) return false;
      store.ParamByName(QStringLiteral("DOC")).SetValue(merged.readAll());
      store.ParamByName(QStringLiteral("GR_ID")).SetValue(g);
      int rows = 0;
      if (!store.ExecInOwnTransaction(rows) || rows != 1) return false;
    }
  }
  return true;
}

// The product line's description document, as the catalogue ships it: a page of text and the
// series' table, in the word processor's own format.
bool writeProductDocument(const QString& file) {
  QTextDocument text;
  QTextCursor cursor(&text);
  cursor.insertHtml(QStringLiteral("<h1>VRO KZB1 series</h1><p>Air-cooled outdoor units of variable refrigerant "
                                   "flow for two-pipe systems, heat pump.</p>"));
  for (int i = 0; i < 12; ++i)
    cursor.insertHtml(QStringLiteral("<p>The outdoor unit adapts its compressor speed to the load of the indoor "
                                     "units connected; paragraph %1 of the description.</p>")
                          .arg(i + 1));
  QTextTable* table = cursor.insertTable(4, 4);
  const char* const rows[][4] = {{"Model", "Cooling kW", "Heating kW", "Units"},
                                 {"VRO-4KZB1", "12.1", "13.5", "6"},
                                 {"VRO-5KZB1", "14.0", "16.0", "8"},
                                 {"VRO-6KZB1", "15.5", "18.0", "9"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) table->cellAt(r, c).firstCursorPosition().insertText(QString::fromLatin1(rows[r][c]));
  QTextDocumentWriter writer(file, "odf");
  return writer.write(&text);
}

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
  makeRevisions(main);
  Manager->WorkingDir = cache.path() + QStringLiteral("/work/");
  QDir().mkpath(Manager->WorkingDir);
  // The appendix's documents: the product line's in the catalogue's folder, the stored ones in
  // the groupings; the press-fitting system's documents as shipped.
  Manager->LanguageCode = QStringLiteral("EN");
  Manager->ProductDescDir = cache.path() + QStringLiteral("/desc/");
  Manager->PDFDir = QStringLiteral(QV_SHIPPED_PDF_DIR);
  QDir().mkpath(Manager->ProductDescDir);
  // Nothing is shown: a merged document is not opened in the desktop's program either.
  SetDocumentViewer([](const QString&) {});
  if (!writeProductDocument(Manager->ProductDescDir + QStringLiteral("VRO_4-5-6_KZB1_EN.odt")) ||
      !storeCommissionDocuments(cache.path())) {
    std::fprintf(stderr, "The appendix's documents cannot be made\n");
    return 1;
  }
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
  Form_Product_Description = TForm_Ancestor::CreateWithParams<TForm_Product_Description>(qApp, nullptr);

  benchmark::RegisterBenchmark("BM_ReportPages", BM_ReportPages)
      ->Arg(kFloorPages)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.5)
      ->Repetitions(3);
  // The book of 5 groupings first: it also takes the first run's costs (fonts, reference tables).
  benchmark::RegisterBenchmark("BM_RevisionBook", BM_RevisionBook)
      ->Arg(5)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(5);
  benchmark::RegisterBenchmark("BM_BookGrowth", BM_BookGrowth)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(kGrowthPairs);
  // Without the word processor the appendix is not measured (said so), not failed.
  const bool wordProcessor = !QStandardPaths::findExecutable(WordProcessorSettings().Program).isEmpty();
  if (wordProcessor)
    benchmark::RegisterBenchmark("BM_RevisionBookWithTheWordProcessor", BM_RevisionBookWithTheWordProcessor)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3);
  std::vector<char*> args(argv, argv + argc);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  delete Form_Product_Description.data();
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
  BenchLimits limits;
  reporter.ReportFailures(limits);
  if (!wordProcessor) std::printf("The book with the appendix is not measured: no word processor (soffice)\n");
  // The fastest runs, the least disturbed by other load, for the ratios to the floor; the pairs'
  // median ratio for the growth.
  const std::string floorName = "BM_ReportPages/" + std::to_string(kFloorPages);
  const double floor = reporter.Time(floorName);
  const std::string floorWhat = std::to_string(kFloorPages) + " report pages to PDF";
  if (floor >= 0)
    std::printf("The floor, %d report pages to PDF: min %.0f ms, median %.0f ms, max %.0f ms\n", kFloorPages, floor,
                reporter.Median(floorName), reporter.Slowest(floorName));
  const std::string fiveName = "BM_RevisionBook/5";
  const double five = reporter.Time(fiveName);
  if (five >= 0)
    std::printf("Revision book of 5 groupings without the appendix (%d pages): min %.0f ms, median %.0f ms, max %.0f ms\n",
                pagesOf[revisionOf(5).id], five, reporter.Median(fiveName), reporter.Slowest(fiveName));
  double fastest[2] = {-1, -1};
  for (int s = 0; s < 2; ++s) {
    std::vector<double> ms;
    for (const BookTime& t : growthTimes[s]) ms.push_back(t.Ms);
    if (ms.empty()) continue;
    fastest[s] = *std::min_element(ms.begin(), ms.end());
    const int groupings = s == 0 ? 20 : 40;
    std::printf("Revision book of %d groupings without the appendix (%d pages): min %.0f ms, median %.0f ms, max %.0f ms\n",
                groupings, pagesOf[revisionOf(groupings).id], fastest[s], medianOf(ms),
                *std::max_element(ms.begin(), ms.end()));
  }
  // The goals, 20 groupings within 2 s and with the appendix within 10 s, where the floor's pages
  // take about 37 ms in an optimised build (RelWithDebInfo), so 55 and 270 times. Measured there
  // in four runs, on two cores while the others were busy to very busy: the book 36-51 times, with
  // the appendix 123-154 times.
  limits.CheckRatio("Revision book of 20 groupings, fastest", fastest[0], floorWhat, floor, 55,
                    "the book of 20 groupings within 2 s");
  // The growth: the same statistic on both sides, over books run in pairs under the same load.
  // Checked: the median of the pairs' ratios, each of which compares two whole books run one right
  // after the other; the median leaves out the pairs one of whose books a burst of other load
  // slowed. Shown beside it: every pair's ratio, the ratio of the step floors (each step's fastest
  // time, summed over the book), the fastest books' ratio, the processor time's, and the book's
  // fixed part (a straight line through the fastest books of 5, 20 and 40 groupings), which makes
  // twice the groupings take a little less than twice the time.
  if (!pairRatios.empty()) {
    const double floors[2] = {stepFloor(growthTimes[0]), stepFloor(growthTimes[1])};
    std::printf("Growth, 40 / 20 groupings, each pair:");
    for (const double r : pairRatios) std::printf(" %.2f", r);
    std::printf("\nStep floors: 20 groupings %.0f ms, 40 groupings %.0f ms\n", floors[0], floors[1]);
    std::printf("Growth, 40 / 20 groupings: median of the pairs %.2f, step floors %.2f, fastest books %.2f, processor "
                "time (median of the pairs) %.2f times\n",
                medianOf(pairRatios), floors[1] / floors[0], fastest[1] / fastest[0], medianOf(pairCpuRatios));
    if (five > 0) {
      const double g[] = {5, 20, 40}, t[] = {five, fastest[0], fastest[1]};
      double mg = 0, mt = 0, sgg = 0, sgt = 0;
      for (int i = 0; i < 3; ++i) mg += g[i] / 3, mt += t[i] / 3;
      for (int i = 0; i < 3; ++i) sgg += (g[i] - mg) * (g[i] - mg), sgt += (g[i] - mg) * (t[i] - mt);
      const double perGrouping = sgt / sgg;
      std::printf("The book's fixed part: %.0f ms, then %.1f ms a grouping (fastest books of 5, 20, 40 groupings)\n",
                  mt - perGrouping * mg, perGrouping);
    }
    limits.Check("Growth: 40 groupings / 20 groupings, median of the pairs", medianOf(pairRatios), 2.2, "times",
                 "the book grows with its groupings, no faster: twice the groupings within 2.2 times the time");
  }
  const std::string appendix = "BM_RevisionBookWithTheWordProcessor";
  if (reporter.Time(appendix) >= 0)
    std::printf("Revision book of 20 groupings with the appendix (%d pages): min %.0f ms, median %.0f ms, max %.0f ms\n",
                appendixPages, reporter.Time(appendix), reporter.Median(appendix), reporter.Slowest(appendix));
  limits.CheckRatio("Revision book of 20 groupings with the word processor's documents, fastest",
                    reporter.Time(appendix), floorWhat, floor, 270, "the book of 20 groupings with its appendix within 10 s");
  return limits.ExitCode();
}
