// The program's whole start as a user waits it: each run is a new process in a fresh data home
// (databases copied from ones made once from db/; settings, caches and documents in the run's own
// folders, never the user's) that starts as main() does, the database engine's first load
// included, timed by the parent from the moment it spawns the process to the moment the process
// has painted its first page (the child reads the same monotonic clock and prints it). The
// splash's minimum showing time is left out (a clock that says the minimum has passed): it is a
// wait by design, not work. The floor, in the same run and timed the same way: a process of the
// same program file that shows an empty window and paints it; and the engine's share, the empty
// window painted while the engine loads and both databases are attached as start-up does them
// (what no cut in the program's own work can go below). The limits are what the user waits: the
// start, hidden under the splash's minimum, within twice the engine's share (the program's own
// work no longer than the engine's), and after the minimum the first page shown within an empty
// window's own start. Prints min/median/max of each,
// where the start's time goes (process to main(), main() to the main window made, to the page
// painted) and how many pages start-up made. A start that fails or a figure over its limit makes
// the exit status non-zero.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <ctime>

#include <unistd.h>

#include "app/startup/uForm_Splash.h"
#include "app/startup/uStartup.h"
#include "app/uDataModule_Main.h"
#include "app/uManager.h"
#include "app/uStartupRegistry.h"
#include "app/ui/uApplication.h"
#include "app/ui/uForm_Ancestor.h"
#include "app/ui/uForm_Draw.h"
#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"
#include "db/DbMake.h"
#include "platform/ibx/FbClient.h"
#include "platform/ibx/FbRoot.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"

namespace {

constexpr char kRunOption[] = "--start";
constexpr char kEmptyOption[] = "--empty-window";
constexpr char kEngineOption[] = "--engine-window";

// The clock both processes read: the parent's spawn and the child's first paint on one time line.
double monotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A run's folders: everything the program would keep in the user's home goes under `home`.
QProcessEnvironment runEnvironment(const QString& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("QUARVELON_HOME"), home + QStringLiteral("/share/Quarvelon"));
  for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
    environment.insert(QLatin1String(variable), home + u'/' + QString::fromLatin1(variable).mid(4).toLower());
  // The engine's lock folder is the run's own root's, as for a user who starts the program.
  for (const char* variable : {"FIREBIRD", "FIREBIRD_LOCK", "FIREBIRD_TMP"}) environment.remove(QLatin1String(variable));
  for (const char* dir : {"documents", "current", "temp"}) QDir().mkpath(home + u'/' + QLatin1String(dir));
  return environment;
}

QString dataFolder(const QString& home) { return home + QStringLiteral("/share/Quarvelon/Data/"); }

// ---- One start, in a process of its own -------------------------------------------------------

// Every Now() is a minimum later than the one before: the splash may always close, and start-up
// never sleeps for it.
void skipSplashMinimum() {
  static qint64 now = 0;
  SplashClock = {[] { return now += TForm_Splash::MinimumShowMs; }, [](int) {}};
}

int pagesMade() {
  int pages = 0;
  for (const QString& name : StartupCreationOrder())
    if (name.startsWith(QLatin1String("TForm_")) && name != u"TForm_Draw" && name != u"TForm_Splash") ++pages;
  return pages;
}

int stepPages() {
  int pages = 0;
  for (TStartupStage stage : {TStartupStage::BeforeFirstPage, TStartupStage::FirstOpen, TStartupStage::AfterFirstPage})
    pages += int(StartupRegistry().Stage(stage).size());
  return pages;
}

// Sees the first paint event a widget gets.
class TFirstPaint : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

// Shows `window` and processes events until `widget` has been painted once: the filter sees the
// paint event before the widget paints, and the window's whole tree is painted within the same
// event processing, so it is done when this returns. False after 20 s or when the widget went away.
bool showUntilPainted(QWidget* window, QWidget* widget) {
  if (!widget) return false;
  TFirstPaint first;
  widget->installEventFilter(&first);
  QPointer<QWidget> watched = widget;
  window->show();
  const double until = monotonicMs() + 20000;
  while (!first.painted && watched && monotonicMs() < until) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  if (watched) widget->removeEventFilter(&first);
  return first.painted;
}

// The process set up as main() sets it up, on the run's folders set by the parent.
std::unique_ptr<TQvApplication> programProcess(int& argc, char** argv) {
  const QString home = qEnvironmentVariable("HOME");
  ibx::UseFirebirdRoot(DataHome() + QStringLiteral("/firebird"));
  auto app = std::make_unique<TQvApplication>(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quarvelon"));
  for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, home + QStringLiteral("/config"));
    QSettings::setPath(format, QSettings::SystemScope, home + QStringLiteral("/system"));
  }
  Manager = new TManager({QCoreApplication::applicationDirPath(), home + QStringLiteral("/current"),
                          home + QStringLiteral("/temp"), home + QStringLiteral("/documents"), DataHome()});
  Manager->DataDir = DataHome() + QStringLiteral("/Data/");
  return app;
}

// As main() does, on the run's folders set by the parent; prints, on the monotonic clock, "<main()
// reached> <main window made> <first page painted> <pages made> <step pages> <cpu ms>".
[[noreturn]] void startOnce(int argc, char** argv) {
  const double mainAt = monotonicMs();
  const std::unique_ptr<TQvApplication> app = programProcess(argc, argv);
  InstallUserServices();
  skipSplashMinimum();
  int status = 1;
  if (StartApplication({})) {
    const double madeAt = monotonicMs();
    // A page's controls lie on the main window (the page adopts them onto it): they are painted
    // in the window's first paint.
    if (Form_Draw->CurrentPage && showUntilPainted(Form_Draw, Form_Draw)) {
      const double paintedAt = monotonicMs();
      std::printf("%.3f %.3f %.3f %d %d %.3f\n", mainAt, madeAt, paintedAt, pagesMade(), stepPages(), processCpuMs());
      status = 0;
    } else {
      std::fprintf(stderr, "The first page was not painted\n");
    }
  }
  std::fflush(nullptr);
  ShutDownApplication();
  std::fflush(nullptr);
  _exit(status);
}

// The floor: an empty window of the main window's size shown and painted; prints "<main()
// reached> <painted>" on the monotonic clock.
[[noreturn]] void showEmptyWindow(int argc, char** argv) {
  const double mainAt = monotonicMs();
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1024, 743);
  const bool painted = showUntilPainted(&window, &window);
  if (painted) std::printf("%.3f %.3f\n", mainAt, monotonicMs());
  std::fflush(nullptr);
  _exit(painted ? 0 : 1);
}

// The engine's share of the start: the empty window, while the database engine is loaded and
// both databases are attached (their schema pages read) on threads as start-up does; done when
// the window is painted and both are attached. Prints "<main() reached> <done>".
[[noreturn]] void showEngineWindow(int argc, char** argv) {
  const double mainAt = monotonicMs();
  const std::unique_ptr<TQvApplication> app = programProcess(argc, argv);
  bool done = false;
  double doneAt = 0;
  {
    TAttachAhead ahead([] { return ibx::LoadClientLibrary(); }, QString());
    QWidget window;
    window.resize(1024, 743);
    const bool painted = showUntilPainted(&window, &window);
    std::unique_ptr<TIBDatabase> reference = ahead.Take(TDatabaseKind::Reference);
    std::unique_ptr<TIBDatabase> user = ahead.Take(TDatabaseKind::User);
    doneAt = monotonicMs();
    done = painted && reference && user;
    if (!done) std::fprintf(stderr, "The engine floor: %s\n", painted ? "a database was not attached" : "not painted");
    for (TIBDatabase* database : {reference.get(), user.get()})
      if (database) database->Close();
  }
  if (done) std::printf("%.3f %.3f\n", mainAt, doneAt);
  std::fflush(nullptr);
  ibx::ShutDownClientLibrary(5000);
  _exit(done ? 0 : 1);
}

// ---- The benchmark: one process per run ------------------------------------------------------

QString templateHome;  // the home every run copies: databases made from db/, one start done in it

struct Runs {
  std::vector<double> whole, toMain, toWindow, toPaint, cpu, spawned;
};
Runs starts, empties, engines;
int pages = -1, registered = -1;

// A firm: start-up opens the welcome page, as it does for a user.
bool addFirm(const QString& userDatabase) {
  TIBDatabase db;
  db.SetDatabaseName(userDatabase);
  db.Params() = QStringList{QStringLiteral("user_name=sysdba")};
  db.Open();
  TIBTransaction transaction;
  transaction.SetDefaultDatabase(&db);
  db.SetDefaultTransaction(&transaction);
  transaction.StartTransaction();
  TIBSQL q(&db);
  q.SetTransaction(&transaction);
  q.SetSQL(QStringLiteral("INSERT INTO COMPANY (CO_ID, CO_LONG_NAME) VALUES (1, 'Bench firm')"));
  q.ExecQuery();
  q.Close();
  transaction.Commit();
  db.Close();
  return true;
}

// The program's Firebird root of a run home, its aliases on the home's own databases.
bool makeFirebirdRoot(const QString& home) {
  QString error;
  if (!ibx::MakeFirebirdRoot(home + QStringLiteral("/share/Quarvelon/firebird"), ibx::ProgramAliases(dataFolder(home)),
                             &error)) {
    std::fprintf(stderr, "Firebird root: %s\n", qPrintable(error));
    return false;
  }
  return true;
}

QList<double> spawn(const char* option, const QString& home, int figures);

// The databases made from db/ with a firm, and one start of the program in the home: each run
// starts as a user's every start but the first does, with the settings and folders the first
// start left behind.
bool makeTemplate(const QString& home) {
  QString error;
  const QString share = home + QStringLiteral("/share/Quarvelon");
  if (!qvdb::MakeDataHome(share, nullptr, &error)) {
    std::fprintf(stderr, "Data home: %s\n", qPrintable(error));
    return false;
  }
  ibx::UseFirebirdRoot(share + QStringLiteral("/firebird"));
  if (!addFirm(dataFolder(home) + qvdb::FileName(qvdb::DatabaseKind::User))) return false;
  if (spawn(kRunOption, home, 6).isEmpty()) {
    std::fprintf(stderr, "The first start in the template home failed\n");
    return false;
  }
  templateHome = home;
  return true;
}

// A fresh home: a copy of the template's files but its Firebird root (links and the engine's lock
// folder), which is made anew with the aliases on the copy's databases.
bool makeRunHome(const QString& home) {
  const QString root = QDir(templateHome).filePath(QStringLiteral("share/Quarvelon/firebird"));
  QDirIterator files(templateHome, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    if (file.startsWith(root + u'/')) continue;
    const QString copy = home + file.mid(templateHome.size());
    if (!QDir().mkpath(QFileInfo(copy).path()) || !QFile::copy(file, copy)) return false;
  }
  return makeFirebirdRoot(home);
}

// Spawns this program with `option` in `home`'s folders and reads its figures: the spawn time
// and the times it printed, or nothing when it failed.
QList<double> spawn(const char* option, const QString& home, int figures) {
  QProcess run;
  run.setProcessEnvironment(runEnvironment(home));
  run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const double spawnedAt = monotonicMs();
  run.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(option)});
  const bool ended = run.waitForFinished(60000);
  const QStringList printed = QString::fromLatin1(run.readAllStandardOutput()).trimmed().split(u' ');
  if (!ended || run.exitCode() != 0 || printed.size() != figures) return {};
  QList<double> values{spawnedAt};
  for (const QString& figure : printed) values << figure.toDouble();
  return values;
}

// One run of `option` in a fresh run home: its figures, or nothing, the benchmark told why.
QList<double> runInFreshHome(benchmark::State& state, const char* option, int figures, const char* failure) {
  QTemporaryDir home;
  if (!home.isValid() || !makeRunHome(home.path())) {
    state.SkipWithError("no run home");
    return {};
  }
  const QList<double> f = spawn(option, home.path(), figures);
  if (f.isEmpty()) state.SkipWithError(failure);
  return f;
}

void BM_WholeStart(benchmark::State& state) {
  for (auto _ : state) {
    const QList<double> f = runInFreshHome(state, kRunOption, 6, "start-up failed");
    if (f.isEmpty()) break;
    const double spawnedAt = f[0];
    starts.toMain.push_back(f[1] - spawnedAt);
    starts.toWindow.push_back(f[2] - f[1]);
    starts.toPaint.push_back(f[3] - f[2]);
    starts.whole.push_back(f[3] - spawnedAt);
    starts.spawned.push_back(spawnedAt);
    pages = int(f[4]);
    registered = int(f[5]);
    starts.cpu.push_back(f[6]);
    state.SetIterationTime((f[3] - spawnedAt) / 1000);
  }
}
BENCHMARK(BM_WholeStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7);

void BM_EmptyWindow(benchmark::State& state) {
  for (auto _ : state) {
    QTemporaryDir home;
    const QList<double> f = home.isValid() ? spawn(kEmptyOption, home.path(), 2) : QList<double>();
    if (f.isEmpty()) {
      state.SkipWithError("the empty window was not painted");
      break;
    }
    empties.toMain.push_back(f[1] - f[0]);
    empties.whole.push_back(f[2] - f[0]);
    empties.spawned.push_back(f[0]);
    state.SetIterationTime((f[2] - f[0]) / 1000);
  }
}
BENCHMARK(BM_EmptyWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7);

void BM_EngineWindow(benchmark::State& state) {
  for (auto _ : state) {
    const QList<double> f = runInFreshHome(state, kEngineOption, 2, "the engine's share failed");
    if (f.isEmpty()) break;
    engines.toMain.push_back(f[1] - f[0]);
    engines.whole.push_back(f[2] - f[0]);
    engines.spawned.push_back(f[0]);
    state.SetIterationTime((f[2] - f[0]) / 1000);
  }
}
BENCHMARK(BM_EngineWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7);

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Each run of `figure` to the run of `floor` spawned nearest it in time (the kinds of run alternate):
// a machine busy for a while slows a run and its floor alike, which a ratio of two medians taken
// over different moments does not cancel.
std::vector<double> pairedRatios(const Runs& figure, const Runs& floor) {
  std::vector<double> ratios;
  if (floor.whole.empty()) return ratios;
  for (size_t i = 0; i < figure.whole.size(); ++i) {
    size_t nearest = 0;
    for (size_t j = 1; j < floor.whole.size(); ++j)
      if (std::abs(floor.spawned[j] - figure.spawned[i]) < std::abs(floor.spawned[nearest] - figure.spawned[i]))
        nearest = j;
    if (floor.whole[nearest] > 0) ratios.push_back(figure.whole[i] / floor.whole[nearest]);
  }
  return ratios;
}

void printRange(const char* what, std::vector<double> v, const char* unit = "ms") {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  std::printf("%s, %zu runs: min %.2f %s, median %.2f %s, max %.2f %s\n", what, v.size(), v.front(), unit,
              v[v.size() / 2], unit, v.back(), unit);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 2 && qstrcmp(argv[1], kRunOption) == 0) startOnce(1, argv);
  if (argc == 2 && qstrcmp(argv[1], kEmptyOption) == 0) showEmptyWindow(1, argv);
  if (argc == 2 && qstrcmp(argv[1], kEngineOption) == 0) showEngineWindow(1, argv);

  QTemporaryDir home;
  if (!home.isValid()) return 1;
  // The template's databases are made under the benchmark's own folders, never the user's.
  const QProcessEnvironment own = runEnvironment(home.path());
  for (const QString& variable : own.keys())
    if (variable == u"HOME" || variable.startsWith(QLatin1String("XDG_")) || variable == u"QUARVELON_HOME")
      qputenv(qPrintable(variable), QFile::encodeName(own.value(variable)));
  QCoreApplication app(argc, argv);
  if (!makeTemplate(home.path() + QStringLiteral("/template"))) return 1;
  std::printf("Each run starts in a copy of a home where the program has started once.\n");

  // The two kinds of run alternate, so that both meet the machine in the same state.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);  // a later argument still overrides it
  int count = int(args.size());
  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&count, args.data(), limits);
  printRange("Whole start, process spawned to the first page painted (less the splash minimum)", starts.whole);
  printRange("  of which: spawned to main()", starts.toMain);
  printRange("  of which: main() to the main window made (the engine loaded, both databases open)", starts.toWindow);
  printRange("  of which: the main window shown to its first page painted", starts.toPaint);
  printRange("  processor time of the start (every thread of the process)", starts.cpu);
  printRange("Empty window, process spawned to the window painted", empties.whole);
  printRange("  of which: spawned to main()", empties.toMain);
  printRange("The engine's share: the empty window painted while the engine loads and attaches both databases",
             engines.whole);
  if (!engines.whole.empty() && !empties.whole.empty() && !starts.whole.empty())
    std::printf("Medians: the engine's share %.2f x the empty window; the whole start %.1f ms past the engine's share\n",
                median(engines.whole) / median(empties.whole), median(starts.whole) - median(engines.whole));
  if (pages >= 0) std::printf("Pages made by start-up: %d of %d step pages\n", pages, registered);
  if (starts.whole.empty() && empties.whole.empty()) return limits.Failed() ? limits.ExitCode() : 1;
  // Each start to the empty window next to it; the engine's share beside the limit: what of the
  // start no cut in the program's own work reaches.
  const std::vector<double> ratios = pairedRatios(starts, empties);
  const std::vector<double> engineRatios = pairedRatios(engines, empties);
  printRange("Whole start to the empty window spawned next to it", ratios, "x");
  printRange("The engine's share to the empty window spawned next to it", engineRatios, "x");
  std::string engineShare;
  if (!engineRatios.empty()) {
    char text[160];
    std::snprintf(text, sizeof text, "; the engine's share alone %.2f x, %.1f ms", median(engineRatios),
                  median(engines.whole));
    engineShare = text;
  }
  // What the user waits: the splash's minimum showing time (1.5 s), under which the whole start
  // runs, then the main window shown with its first page. The start is measured against the
  // engine's share, not an empty window alone: the engine's load and attachments take 2.1 to 2.6
  // times an empty window by themselves, so 3 times would leave a fraction of an empty window's
  // start for all of the program's own work, none of which the user sees.
  if (!ratios.empty())
    std::printf("Whole start to the empty window spawned next to it, median: %.2f x (for the record)\n", median(ratios));
  const std::vector<double> overEngine = pairedRatios(starts, engines);
  printRange("Whole start to the engine's share spawned next to it", overEngine, "x");
  limits.Check("Whole start to the first page painted, to the engine's share spawned next to it, median",
               overEngine.empty() ? -1 : median(overEngine), 2, "x",
               "under the splash, the program's own start within the engine's own share" + engineShare);
  if (overEngine.empty() && !starts.whole.empty())
    limits.Fail("Whole start to the engine's share", "the engine's share was not measured");
  limits.CheckRatio("The main window shown to its first page painted, median", median(starts.toPaint),
                    "an empty window process painted, median", median(empties.whole), 1,
                    "after the splash's minimum, the first page shown within an empty window's own start");
  return limits.ExitCode();
}
