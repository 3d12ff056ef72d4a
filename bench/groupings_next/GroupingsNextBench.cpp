// NEXT of the groupings step on projects of 50, 100 and 200 groupings of ten indoor units each,
// every grouping calculated and with its controls (the step then walks them all), in the main
// window on the offscreen platform: from the click until the correction-factors step is shown.
// The floor is the calculations' own time: the selection engine recalculating as many groupings
// of ten units. Checked: the step of 200 groupings within twice the recalculation of 200, and the
// growth, at most 2.2 times per doubling. A run that fails or a figure over its limit makes the
// exit status non-zero.
#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Comp/ui/AA_ButtonEx.h"
#include "app/uCoreServices.h"
#include "app/uDataModule_Main.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/ui/uForm_Draw.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchInserter.h"
#include "bench/support/BenchLimits.h"
#include "bench/support/BenchSelectionTables.h"
#include "bench/support/FastestReporter.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"
#include "selection/uGroup_Recalculation.h"
#include "selection/uSelection_Calculation.h"
#include "selection_ui/uForm_Selection_Correction_Factors.h"
#include "selection_ui/uForm_Selection_Groups.h"
#include "selection_ui/uSelectionPages.h"

namespace {

constexpr int kUnitsPerGrouping = 10;
constexpr int kSizes[] = {50, 100, 200};  // groupings; the revision of each is its index + 1
int currentRevision = 0;

// Per size a revision whose selection holds the groupings, one room each.
void makeProjects(TDataModule_Main* main) {
  TIBDatabase* db = main->IBDatabase_User;
  BenchInserter(db, "INSERT INTO USERS (US_ID, US_NAME, US_DEFAULT_USER) VALUES (1, 'Bench', 1)").Run({});
  BenchInserter(db, "INSERT INTO PROJECT (PR_ID, US_ID, PR_SHORT_LABEL, PR_LONG_LABEL) VALUES (1, 1, 'B', 'Tower')")
      .Run({});
  BenchInserter revision(db, "INSERT INTO REVISION (RE_ID, PR_ID, RE_SHORT_LABEL) VALUES (?, 1, ?)");
  BenchInserter selection(db,
                          "INSERT INTO SELECTION (SE_ID, RE_ID, SE_MODE, SE_FAN_SPEED, SE_SELECTION_TCS, "
                          "SE_USE_SENSIBLE_CF, SE_USE_TEMPERATURE_CF, SE_USE_LENGTH_CF, SE_USE_DEFROSTING_CF, "
                          "SE_INDOOR_COOLING_TEMP, SE_OUTDOOR_COOLING_TEMP, SE_INDOOR_HEATING_TEMP, "
                          "SE_OUTDOOR_HEATING_TEMP) VALUES (?, ?, 2, 1, 1, 0, 0, 0, 0, 19, 35, 20, 5)");
  BenchInserter room(db,
                     "INSERT INTO ROOM (RO_ID, SE_ID, RO_SHORT_NAME, RO_FLOOR, RO_NUMBER_OF_IU) VALUES (?, ?, ?, '1', ?)");
  BenchInserter group(db,
                      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_CALCULATED, GR_OU_CODE) VALUES (?, ?, 1, "
                      "'VRO-54KVL2')");
  BenchInserter line(db,
                     "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                     "IS_IU_CODE, IS_POWER_MODE, IS_HEAT_LOAD, IS_RCS_GROUP, IS_SS_CODE) VALUES (?, ?, ?, 'QJX', "
                     "'VRF2PKVL', 'QJX-2.0KVL3', 2, 2.0, 1, 1)");
  int id = 1;
  for (int r = 0; r < int(std::size(kSizes)); ++r) {
    revision.Run({r + 1, QString("R%1").arg(r + 1)});
    selection.Run({r + 1, r + 1});
    for (int g = 0; g < kSizes[r]; ++g, ++id) {
      room.Run({id, r + 1, QString("Room %1").arg(id), kUnitsPerGrouping});
      group.Run({id, QString("Grouping %1").arg(id)});
      for (int l = 0; l < kUnitsPerGrouping; ++l) line.Run({id * 100 + l, id, id});
    }
  }
  BenchInserter(db, QString("SET GENERATOR GROUPS_ID TO %1").arg(id)).Run({});
  main->IBTransaction_User->Commit();
}

TForm_Draw* draw = nullptr;

// The groupings step of the revision, as PREVIOUS of the correction factors shows it.
bool showGroupings(int revision) {
  if (draw->CurrentPage == Form_Selection_Correction_Factors.data() &&
      !draw->ShowPage(Form_Selection_Groups, nullptr, false))
    return false;
  if (revision == currentRevision && draw->CurrentPage == Form_Selection_Groups.data()) return true;
  // Another project: its selection and groupings are read anew.
  currentRevision = revision;
  DataModule_Selection->IBQ_Groups->Close();
  if (draw->CurrentPage != Form_Selection_Groups.data()) return draw->ShowPage(Form_Selection_Groups, nullptr, true);
  Form_Selection_Groups->RebuildPage();
  return true;
}

// Argument: the groupings.
void BM_GroupingsNext(benchmark::State& state) {
  int revision = 0;
  for (int r = 0; r < int(std::size(kSizes)); ++r)
    if (kSizes[r] == state.range(0)) revision = r + 1;
  for (auto _ : state) {
    state.PauseTiming();
    const bool shown = showGroupings(revision) && Form_Selection_Groups->NextEnabled &&
                       DataModule_Selection->IBQ_Groups->RecordCount() == state.range(0);
    QApplication::processEvents();
    state.ResumeTiming();
    if (!shown) {
      state.SkipWithError("the groupings step did not show the revision's groupings");
      break;
    }
    QTest::mouseClick(draw->AA_Button_Next, Qt::LeftButton);
    if (draw->CurrentPage != Form_Selection_Correction_Factors.data()) {
      state.SkipWithError("NEXT did not open the correction factors");
      break;
    }
  }
}

// The floor: the selection engine recalculating as many groupings of ten units as the step walks.
TMemTable* lines = nullptr;
TMemTable* grouping = nullptr;

void makeGrouping() {
  grouping = qvbench::MakeGroupingTable();
  grouping->Append();
  grouping->FieldByName("GR_CALCULATED")->SetAsInteger(0);
  grouping->FieldByName("GR_FAN_SPEED")->SetAsInteger(1);
  grouping->Post();
  lines = qvbench::MakeGroupingLinesTable();
  for (int i = 0; i < kUnitsPerGrouping; ++i) {
    lines->Append();
    lines->FieldByName("IS_TECHNOLOGY_CATEGORY")->SetAsString("VRF2PKVL");
    lines->FieldByName("IS_IU_TYPE")->SetAsString("QJX");
    lines->FieldByName("IS_HEAT_LOAD")->SetAsFloat(2.0);
    lines->FieldByName("GR_ID")->SetAsInteger(1);
    lines->Post();
  }
}

void BM_RecalculateGroupings(benchmark::State& state) {
  int failures = 0;
  for (auto _ : state) {
    for (int g = 0; g < state.range(0); ++g) {
      TSelection_Calculation* calc = nullptr;
      if (!RecalculateGroup(calc, rmByLoad, false, lines, grouping, lines)) ++failures;
      delete calc;
    }
  }
  if (failures) state.SkipWithError(qPrintable(QStringLiteral("%1 calculations failed").arg(failures)));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quarvelon"));
  BenchHome home;
  if (!home.Make({qvdb::DatabaseKind::Reference, qvdb::DatabaseKind::User})) return 1;
  TDataModule_Main* main = home.OpenMain();
  makeProjects(main);
  auto reference = std::make_unique<TDataModule_Reference>(nullptr, true);
  DataModule_Reference = reference.get();
  auto selection = std::make_unique<TDataModule_Selection>();
  DataModule_Selection = selection.get();
  SelectionServices().CurrentRevisionId = [] { return currentRevision; };
  makeGrouping();
  auto window = std::make_unique<TForm_Draw>();
  draw = window.get();
  InstallUserServices();
  RegisterSelectionPages();
  draw->resize(1024, 743);
  draw->show();
  Form_Selection_Groups = TForm_Ancestor::CreateWithParams<TForm_Selection_Groups>(qApp, nullptr);
  Form_Selection_Correction_Factors = TForm_Ancestor::CreateWithParams<TForm_Selection_Correction_Factors>(qApp, nullptr);

  for (const int size : kSizes) {
    benchmark::RegisterBenchmark("BM_GroupingsNext", BM_GroupingsNext)
        ->Arg(size)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(size == 200 ? 3 : 5)
        ->Repetitions(5);
    benchmark::RegisterBenchmark("BM_RecalculateGroupings", BM_RecalculateGroupings)
        ->Arg(size)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(std::max(3, 500 / size))  // fixed: timed in turns, a minimum time is split between them
        ->Repetitions(5);
  }
  // The step and its floor are timed in turns, repetition by repetition in a random order: the
  // machine's other work (the two cores are shared with the system, the database's and the
  // painter's threads) then weighs on both fastest runs alike, where timing one after the other
  // compared the step in one spell of the machine with its floor in another.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);  // a later argument still overrides it
  int count = int(args.size());
  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&count, args.data(), limits);
  const double step50 = reporter.Time("BM_GroupingsNext/50"), step100 = reporter.Time("BM_GroupingsNext/100"),
               step200 = reporter.Time("BM_GroupingsNext/200");
  for (const int size : kSizes)
    limits.CheckRatio("NEXT of the groupings step, " + std::to_string(size) + " groupings",
                      reporter.Time("BM_GroupingsNext/" + std::to_string(size)),
                      "the recalculation of as many groupings", reporter.Time("BM_RecalculateGroupings/" + std::to_string(size)),
                      2, "the step within twice its calculations' own time");
  if (step50 > 0 && step100 > 0)
    limits.Check("growth from 50 to 100 groupings", step100 / step50, 2.2, "x", "the step grows linearly");
  if (step100 > 0 && step200 > 0)
    limits.Check("growth from 100 to 200 groupings", step200 / step100, 2.2, "x", "the step grows linearly");

  Form_Selection_Correction_Factors.clear();
  Form_Selection_Groups.clear();
  window.reset();
  draw = nullptr;
  SetCoreServices(nullptr);
  delete lines;
  delete grouping;
  DataModule_Selection = nullptr;
  selection.reset();
  DataModule_Reference = nullptr;
  reference.reset();
  return limits.ExitCode();
}
