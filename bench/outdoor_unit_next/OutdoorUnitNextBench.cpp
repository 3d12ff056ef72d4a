// NEXT on the outdoor-unit step on projects of 50, 100 and 200 groupings of ten indoor units each,
// every grouping calculated, in the main window on the offscreen platform: from the click until
// the next page is entered and painted (the controls step for a grouping with its controls, the
// default controls first for one without). Each run is another grouping of the project, as a walk
// through the groupings meets them; a message the step shows is answered OK at once. The floor is
// the plain fetch of the revision's 2,000 lines with their rooms. Checked: NEXT at 200 groupings
// within a tenth of a second (carried over to the floor), and at most 2.5 times its time at 50
// groupings (a step in proportion to the project would take 4 times); then CLOSE on the step, its
// question answered Yes, within a tenth of a second beyond the window's set wait (the engine's own
// shut-down, after the window, is not timed here). Every figure runs in three rounds of one
// repetition each, the fastest counting. A run that fails or a figure over its limit makes the
// exit status non-zero.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QTest>

#include <benchmark/benchmark.h>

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
#include "app/ui/uMessageDialog.h"
#include "app/ui/uUiServices.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchInserter.h"
#include "bench/support/BenchLimits.h"
#include "bench/support/FastestReporter.h"
#include "controls/uControlsPages.h"
#include "controls/ui/uForm_Selection_Regulation.h"
#include "controls/ui/uForm_Selection_Regulation_2.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "selection/uDataModule_Selection.h"
#include "selection_ui/uForm_Selection_Outdoor_Unit.h"
#include "selection_ui/uSelectionPages.h"

namespace {

constexpr int kUnitsPerGrouping = 10;
constexpr int kSizes[] = {50, 100, 200};  // groupings
// Revisions 1..3 hold the groupings with their controls, 4..6 the same without.
int revisionOf(int size, bool controls) {
  for (int r = 0; r < int(std::size(kSizes)); ++r)
    if (kSizes[r] == size) return r + 1 + (controls ? 0 : int(std::size(kSizes)));
  return 0;
}
int currentRevision = 0;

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
                      "INSERT INTO GROUPS (GR_ID, GR_SHORT_NAME, GR_SORT_ORDER, GR_CALCULATED, GR_OU_CODE, GR_FAN_SPEED) "
                      "VALUES (?, ?, ?, 1, 'VRO-54KVL2', 1)");
  BenchInserter withControls(db,
                             "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, IS_TECHNOLOGY_CATEGORY, "
                             "IS_IU_CODE, IS_POWER_MODE, IS_HEAT_LOAD, IS_RCS_GROUP, IS_SS_CODE) VALUES (?, ?, ?, 'QJX', "
                             "'VRF2PKVL', 'QJX-2.0KVL3', 2, 2.0, 1, 1)");
  BenchInserter withoutControls(db,
                                "INSERT INTO INDOOR_UNIT_SELECTION (IS_ID, RO_ID, GR_ID, IS_IU_TYPE, "
                                "IS_TECHNOLOGY_CATEGORY, IS_IU_CODE, IS_POWER_MODE, IS_HEAT_LOAD) VALUES (?, ?, ?, "
                                "'QJX', 'VRF2PKVL', 'QJX-2.0KVL3', 2, 2.0)");
  int id = 1;
  for (const bool controls : {true, false}) {
    for (const int size : kSizes) {
      const int r = revisionOf(size, controls);
      revision.Run({r, QString("R%1").arg(r)});
      selection.Run({r, r});
      for (int g = 0; g < size; ++g, ++id) {
        room.Run({id, r, QString("Room %1").arg(id), kUnitsPerGrouping});
        group.Run({id, QString("Grouping %1").arg(id), g + 1});
        for (int l = 0; l < kUnitsPerGrouping; ++l) (controls ? withControls : withoutControls).Run({id * 100 + l, id, id});
      }
    }
  }
  BenchInserter(db, QString("SET GENERATOR GROUPS_ID TO %1").arg(id)).Run({});
  main->IBTransaction_User->Commit();
}

TForm_Draw* draw = nullptr;

// The outdoor-unit step of the grouping at index of the revision, as NEXT of the correction
// factors shows it.
bool showOutdoorUnit(int revision, int index) {
  TDataModule_Selection* sel = DataModule_Selection;
  if (revision != currentRevision) {
    // Another project: everything of the selection is read anew, as opening a project does.
    currentRevision = revision;
    sel->CloseSelection(false);
    sel->IBQ_Groups->Close();
    sel->OpenRevisionSelection();
    sel->IBQ_Groups->ParamByName("SE_ID").SetValue(sel->IBQ_Selection->FieldByName("SE_ID")->Value());
    sel->IBQ_Groups->Open();
  }
  sel->IBQ_Groups->First();
  sel->IBQ_Groups->MoveBy(index);
  if (draw->CurrentPage == Form_Selection_Outdoor_Unit.data()) return true;
  return draw->ShowPage(Form_Selection_Outdoor_Unit, nullptr, true);
}

// Arguments: the groupings, whether they have their controls.
void BM_OutdoorUnitNext(benchmark::State& state, int size, bool controls) {
  const int revision = revisionOf(size, controls);
  TForm_Main* expected = controls ? static_cast<TForm_Main*>(Form_Selection_Regulation_2.data())
                                  : static_cast<TForm_Main*>(Form_Selection_Regulation.data());
  int index = size / 2;
  // A first NEXT, untimed: the step's first entry after another project's selection was read
  // does not stand on the grouping yet.
  if (showOutdoorUnit(revision, index)) QTest::mouseClick(draw->AA_Button_Next, Qt::LeftButton);
  QApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    const bool shown = showOutdoorUnit(revision, index) && DataModule_Selection->IBQ_Groups->RecordCount() == size;
    index = (index + 37) % size;
    QApplication::processEvents();
    state.ResumeTiming();
    if (!shown) {
      state.SkipWithError("the outdoor-unit step did not show the revision's grouping");
      break;
    }
    QTest::mouseClick(draw->AA_Button_Next, Qt::LeftButton);
    // The page painted, with what its entry posted.
    QApplication::processEvents();
    QApplication::processEvents();
    if (draw->CurrentPage != expected) {
      state.SkipWithError("NEXT did not open the controls");
      break;
    }
  }
}

// The floor: the plain fetch of every line of the revision with its room, the most the step
// could have to read.
void BM_FetchLines(benchmark::State& state, int size) {
  const int revision = revisionOf(size, true);
  qint64 values = 0;
  for (auto _ : state)
    values += PlainFetch(DataModule_Main->IBDatabase_User,
                         QStringLiteral("SELECT IUS.*, R.* FROM INDOOR_UNIT_SELECTION IUS JOIN ROOM R ON R.RO_ID = "
                                        "IUS.RO_ID WHERE R.SE_ID = %1")
                             .arg(revision));
  if (values == 0) state.SkipWithError("no line was read");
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
  auto window = std::make_unique<TForm_Draw>();
  draw = window.get();
  InstallUserServices();
  // A message the step shows is answered OK at once, a question (CLOSE's) Yes.
  QStringList messages;
  UiServices().OnMessageDialogShown = [&messages](TMessageForm& dialog) {
    messages << dialog.MessageLabel->text();
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(dialog.Button(mrYes) ? mrYes : mrOk); });
  };
  RegisterSelectionPages();
  RegisterControlsPages();
  RegisterControlsStepPage();
  draw->resize(1024, 743);
  draw->show();
  Form_Selection_Outdoor_Unit = TForm_Ancestor::CreateWithParams<TForm_Selection_Outdoor_Unit>(qApp, nullptr);
  Form_Selection_Regulation_2 = TForm_Ancestor::CreateWithParams<TForm_Selection_Regulation_2>(qApp, nullptr);
  Form_Selection_Regulation = TForm_Ancestor::CreateWithParams<TForm_Selection_Regulation>(qApp, nullptr);

  // Three rounds of every figure, each one repetition (the fastest round counts).
  for (int round = 0; round < 3; ++round)
    for (const int controls : {1, 0})
      for (const int size : kSizes)
        benchmark::RegisterBenchmark(
            (std::string(controls ? "BM_NextToControls/" : "BM_NextToDefaultControls/") + std::to_string(size)).c_str(),
            [controls, size](benchmark::State& state) { BM_OutdoorUnitNext(state, size, controls); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
  benchmark::RegisterBenchmark("BM_FetchLines/200", [](benchmark::State& state) { BM_FetchLines(state, 200); })
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.3)
      ->Repetitions(3);
  FastestReporter reporter;
  BenchLimits limits;
  reporter.RunAll(&argc, argv, limits);
  const double floor = reporter.Time("BM_FetchLines/200");
  for (const char* kind : {"BM_NextToControls", "BM_NextToDefaultControls"}) {
    const std::string name(kind);
    const std::string what = name == "BM_NextToControls" ? "NEXT to the controls step" : "NEXT to the default controls";
    const double t50 = reporter.Time(name + "/50"), t200 = reporter.Time(name + "/200");
    // The goal: a tenth of a second on a project of 200 groupings (a step of one grouping does not
    // wait for the project), where fetching the 2,000 lines took 35.6 ms.
    limits.CheckRatio(what + ", 200 groupings", t200, "the plain fetch of the revision's 2,000 lines", floor, 2.8,
                      "within a tenth of a second");
    if (t50 > 0 && t200 > 0)
      limits.Check(what + ", growth from 50 to 200 groupings", t200 / t50, 2.5, "x",
                   "a grouping's step does not grow with the project, as 4 x would");
  }

  // CLOSE on the outdoor-unit step of the largest project, its question answered Yes: the step is
  // left (its checks, its messages answered) and the window processes messages for its set wait.
  if (showOutdoorUnit(revisionOf(200, true), 100)) {
    QApplication::processEvents();
    QElapsedTimer closing;
    closing.start();
    draw->close();
    const double closeMs = double(closing.nsecsElapsed()) / 1e6;
    if (draw->isVisible()) {
      limits.Fail("CLOSE", "the window did not close");
    } else {
      std::printf("CLOSE on the outdoor-unit step, 200 groupings: %.1f ms, of which the set wait %d ms\n", closeMs,
                  draw->CloseWaitAgreedMs);
      limits.CheckRatio("CLOSE, 200 groupings, beyond its set wait", closeMs - draw->CloseWaitAgreedMs,
                        "the plain fetch of the revision's 2,000 lines", floor, 2.8,
                        "the question and the page's leaving within a tenth of a second");
    }
  }
  Form_Selection_Regulation.clear();
  Form_Selection_Regulation_2.clear();
  Form_Selection_Outdoor_Unit.clear();
  window.reset();
  draw = nullptr;
  UiServices().OnMessageDialogShown = nullptr;
  SetCoreServices(nullptr);
  DataModule_Selection = nullptr;
  selection.reset();
  DataModule_Reference = nullptr;
  reference.reset();
  return limits.ExitCode();
}
