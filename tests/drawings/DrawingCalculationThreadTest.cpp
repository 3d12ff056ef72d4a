// The background calculation of a piping drawing on a real user database: edits that start one
// run after the timer, a request during a run that discards it and runs again, a deferral, a busy
// document, a reload or close during a run, a failing run, and the write-back of a run's sizes,
// references and rule results into the item rows, their cells and the DRAWING row.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "Comp/AA_Fonctions.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "canvas/AA_Label.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "drawings/uDrawingObject.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"
#include "tests/drawings/DrawingDocumentFixture.h"

namespace qvtest {
namespace {

// Processes events until the condition holds; false after a generous limit.
bool waitFor(const std::function<bool()>& done, int limitMs = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

QString column(TDrawingDocument& doc, int id, const char* name) {
  TMemTable* t = doc.Items();
  EXPECT_TRUE(t->Locate("DI_ID", id)) << id;
  return t->FieldByName(QString::fromLatin1(name))->AsString();
}

// A work that runs the piping calculation like the document's own, on a copy of an engine taken
// on the interface thread, and holds its first run until released.
struct GatedRuns {
  std::shared_ptr<const TDrawing_Calculation> prototype;
  std::atomic<bool> release{false};
  std::atomic<int> started{0};
  QMutex mutex;
  QList<const TDrawing_Calculation*> produced;  // by run, in start order

  explicit GatedRuns(const TDrawing_Calculation& engine) : prototype(std::make_shared<TDrawing_Calculation>(engine)) {}
  // The document's next runs go through the gate; the first, over the rows with the first
  // pipe given, is started and held.
  bool holdFirstRun(TDrawingDocument& doc, double firstPipe) {
    install(doc);
    EnterLengths(doc, firstPipe);
    doc.RequestCalculation(false);
    return waitFor([&] { return started == 1; });
  }
  void install(TDrawingDocument& doc) {
    doc.CalculationWork = [this](const QList<TCalculationItem>& items, const std::atomic<bool>& cancel) {
      const int n = ++started;
      if (n == 1)
        while (!release && !cancel) QThread::msleep(1);
      auto engine = std::make_shared<TDrawing_Calculation>(*prototype);
      engine->CopyDrawingItems(items);
      engine->RunCalculation(false, false);
      QMutexLocker lock(&mutex);
      produced << engine.get();
      return QVariant::fromValue(engine);
    };
  }
};

class DrawingCalculationThreadTest : public DrawingDocumentTest {
 protected:
  // Loads drawing 1 (on a page's canvas when a view is given) and lets its first run end.
  void load(TDrawingDocument& doc, TDrawingObject* view = nullptr) {
    doc.OnCalculationResult = [this](const QVariant& result) {
      ++applied;
      if (result.canConvert<std::shared_ptr<TDrawing_Calculation>>())
        appliedEngines << result.value<std::shared_ptr<TDrawing_Calculation>>().get();
    };
    doc.OnCalculationBusy = [this](bool busy) { indicator = busy; };
    if (view)
      view->LoadDrawing(1, &page.manager, nullptr, 0, false, 1);
    else
      doc.LoadDrawing(1, 0, false, 1);
    ASSERT_TRUE(doc.CalculationEnabled);
    ASSERT_TRUE(waitFor([&] { return doc.CalculationRunner()->CurrentRun() == 1 && !doc.CalculationRunning(); }));
    applied = 0;
    appliedEngines.clear();
  }
  static int runs(TDrawingDocument& doc) { return doc.CalculationRunner()->CurrentRun(); }
  static bool idle(TDrawingDocument& doc) {
    return !doc.CalculationRunning() && !doc.TimerThreadCalc->isActive() && !doc.CalculationAgain;
  }

  Page page;
  int applied = 0;
  QList<const TDrawing_Calculation*> appliedEngines;
  bool indicator = false;
};

TEST_F(DrawingCalculationThreadTest, EditsStartOneRunAfterTheTimer) {
  TDrawingDocument doc;
  load(doc);
  const int before = runs(doc);
  EnterLengths(doc);
  // Ten requests with no event between them: the timer only starts again.
  for (int i = 0; i < 10; ++i) doc.RequestCalculation(false);
  EXPECT_FALSE(doc.CalculationRunning());
  EXPECT_TRUE(doc.TimerThreadCalc->isActive());
  EXPECT_EQ(doc.TimerThreadCalc->interval(), 100);
  ASSERT_TRUE(waitFor([&] { return runs(doc) > before && idle(doc); }));
  EXPECT_EQ(runs(doc), before + 1);
  EXPECT_EQ(applied, 1);
  EXPECT_FALSE(indicator);
  EXPECT_DOUBLE_EQ(doc.Calculation.Measures.LenOuIu, 34);
}

TEST_F(DrawingCalculationThreadTest, ARunsResultsReachTheRowsTheCellsAndTheDrawing) {
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  load(doc, &docView);
  EnterLengths(doc);
  doc.RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return applied == 1 && idle(doc); }));
  const TDrawing_Calculation& c = doc.Calculation;
  ASSERT_EQ(c.Sections.size(), 5);

  // Sizes in millimetres, kits and their references, the farthest unit's information.
  TMemTable* kits = DataModule_Reference->kbmMemTable_MK;
  for (int id : {4, 6}) {
    const TSectionRow* r = c.SectionOf(id);
    ASSERT_TRUE(kits->Locate("MK_CODE", r->KitCode));
    EXPECT_EQ(column(doc, id, "DI_CODE"), r->KitCode);
    EXPECT_EQ(column(doc, id, "DI_REFERENCE"), kits->FieldByName("MK_REFERENCE")->AsString());
  }
  for (int id : {4, 5, 6, 7, 8}) {
    const TSectionRow* r = c.SectionOf(id);
    EXPECT_EQ(column(doc, id, "DI_LIQUID_PIPE_SIZE"), FloatToStrDot(r->Liquid)) << id;
    EXPECT_EQ(column(doc, id, "DI_LP_GAZ_PIPE_SIZE"), FloatToStrDot(r->GasLp)) << id;
    EXPECT_EQ(column(doc, id, "DI_HP_GAZ_PIPE_SIZE"), "") << id;  // a two-pipe line
    EXPECT_EQ(column(doc, id, "FI_DIRTY"), "1") << id;
  }
  // The main-branch mark of the multikits; no farthest unit outside the balancing lines.
  for (int id : {4, 6}) EXPECT_EQ(column(doc, id, "DI_INFO"), c.SectionOf(id)->MainBranch) << id;
  EXPECT_EQ(c.FarthestIndoorUnit, 0);
  for (int id : {5, 7, 8}) {
    EXPECT_EQ(column(doc, id, "DI_INFO"), "") << id;
    EXPECT_EQ(column(doc, id, "DI_INFO_VISIBLE"), "0") << id;
  }

  // The cells show the sizes as the user reads them.
  TMemTable* t = doc.Items();
  ASSERT_TRUE(t->Locate("DI_ID", 7));
  TAA_CellObject* cell = docView.CellOfRow(t->FieldByName("FI_BOOKMARK")->AsInteger());
  ASSERT_TRUE(cell);
  const int unit = Manager ? Manager->DisplayUnit : 0;
  EXPECT_EQ(cell->Label(4)->Value(),
            DataModule_Reference->FormatPipeDiameter(FloatToStrDot(c.SectionOf(7)->Liquid), unit, false));
  EXPECT_FALSE(cell->Label(4)->Value().isEmpty());
  EXPECT_FALSE(cell->Label(2)->FontBold());
  EXPECT_FALSE(page.sheet.PaintLocked);

  // The measures in the DRAWING row, the limits and states in the rule query's buffer.
  EXPECT_DOUBLE_EQ(value("SELECT DR_LEN_OU_IU FROM DRAWING WHERE DR_ID = 1").toDouble(), 34);
  EXPECT_DOUBLE_EQ(value("SELECT DR_LEN_TOTAL FROM DRAWING WHERE DR_ID = 1").toDouble(), 44);
  EXPECT_EQ(value("SELECT DR_LEN_TOTAL_AFTER_CHBOX FROM DRAWING WHERE DR_ID = 1").toString(), "0/0");
  TIBQuery* rules = doc.IBQ_Drawing_Controls;
  ASSERT_EQ(c.Controls.size(), 21);
  EXPECT_EQ(rules->FieldByName("DR_LEN_OU_IU_MAX")->AsString(), c.Controls[0].Maximum);
  EXPECT_EQ(rules->FieldByName("DR_LEN_OU_IU_CT")->AsString(), "1");
  // 42 m of pipes after the first multikit is well within the unit's 240 m: no warning.
  EXPECT_EQ(rules->FieldByName("DR_LEN_TOTAL_FIRST_MKIT_IU_CT")->AsString(), "1");
  EXPECT_EQ(rules->FieldByName("DR_LEN_TOTAL_FIRST_MKIT_IU_MAX")->AsString(), "240");
  EXPECT_DOUBLE_EQ(value("SELECT DR_LEN_TOTAL_FIRST_MKIT_IU FROM DRAWING WHERE DR_ID = 1").toDouble(), 42);
  EXPECT_EQ(doc.RuleWarningLevel, 0);
  EXPECT_TRUE(services.Warnings.isEmpty());

  // The rows as the idle save stores them.
  doc.SaveItems();
  EXPECT_EQ(value("SELECT DI_LIQUID_PIPE_SIZE FROM DRAWING_ITEMS WHERE DI_ID = 7").toString(),
            FloatToStrDot(c.SectionOf(7)->Liquid));

  // A first pipe far beyond the outdoor unit's limit breaks the length rule: a broken rule with
  // a limit, level 2 and the warning.
  EnterLengths(doc, 500);
  doc.RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return applied == 2 && idle(doc); }));
  EXPECT_DOUBLE_EQ(value("SELECT DR_LEN_OU_IU FROM DRAWING WHERE DR_ID = 1").toDouble(), 514);
  EXPECT_EQ(rules->FieldByName("DR_LEN_OU_IU_CT")->AsString(), "0");
  EXPECT_EQ(doc.RuleWarningLevel, 2);
  ASSERT_EQ(services.Warnings.size(), 1);
  EXPECT_EQ(services.Warnings[0], DrawingText("_MsgWarn_ExceedePiping", "The piping limits are exceeded."));
}

TEST_F(DrawingCalculationThreadTest, ARequestDuringARunDiscardsItsResultsAndRunsAgain) {
  TDrawingDocument doc;
  load(doc);
  GatedRuns gate(doc.Calculation);
  ASSERT_TRUE(gate.holdFirstRun(doc, 20));
  EXPECT_TRUE(doc.CalculationRunning());
  EXPECT_TRUE(indicator);
  // The edit during the run: its timer fires while the first run still waits.
  EnterLengths(doc, 30);
  doc.RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return doc.CalculationAgain && !doc.TimerThreadCalc->isActive(); }));
  EXPECT_EQ(gate.started, 1);  // never a second worker beside the first
  gate.release = true;
  ASSERT_TRUE(waitFor([&] { return gate.started == 2 && applied == 1 && idle(doc); }));
  ASSERT_EQ(gate.produced.size(), 2);
  EXPECT_EQ(appliedEngines, QList<const TDrawing_Calculation*>{gate.produced[1]});
  EXPECT_DOUBLE_EQ(doc.Calculation.Measures.LenOuIu, 44);
  EXPECT_DOUBLE_EQ(value("SELECT DR_LEN_OU_IU FROM DRAWING WHERE DR_ID = 1").toDouble(), 44);
  EXPECT_FALSE(indicator);
}

TEST_F(DrawingCalculationThreadTest, AnEditWhoseTimerHasNotFiredDiscardsTheRunEndingBeforeIt) {
  TDrawingDocument doc;
  load(doc);
  GatedRuns gate(doc.Calculation);
  ASSERT_TRUE(gate.holdFirstRun(doc, 20));
  // The edit's request is still armed when the run ends: nothing of the run is applied.
  EnterLengths(doc, 30);
  doc.TimerThreadCalc->setInterval(60000);
  doc.RequestCalculation(false);
  gate.release = true;
  ASSERT_TRUE(waitFor([&] { return !doc.CalculationRunning(); }));
  EXPECT_EQ(applied, 0);
  EXPECT_FALSE(indicator);
  // The armed request runs on the edited rows.
  doc.TimerThreadCalc->setInterval(100);
  doc.RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return applied == 1 && idle(doc); }));
  EXPECT_DOUBLE_EQ(doc.Calculation.Measures.LenOuIu, 44);
}

TEST_F(DrawingCalculationThreadTest, AReadOnlyDrawingNeverCalculates) {
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  docView.LoadDrawing(1, &page.manager, nullptr, 0, true, 1);
  EXPECT_FALSE(doc.CalculationEnabled);
  doc.RequestCalculation(false);
  EXPECT_FALSE(doc.TimerThreadCalc->isActive());
  EXPECT_EQ(runs(doc), 0);
}

TEST_F(DrawingCalculationThreadTest, ADeferralHoldsTheRequestUntilItEnds) {
  TDrawingDocument doc;
  load(doc);
  const int before = runs(doc);
  doc.SetCalculationDeferred(true);
  doc.RequestCalculation(false);
  EXPECT_TRUE(doc.Timer_End_Defer->isActive());
  ASSERT_TRUE(waitFor([&] { return !doc.TimerThreadCalc->isActive(); }));
  EXPECT_TRUE(doc.CalculationAgain);
  EXPECT_FALSE(doc.CalculationRunning());
  EXPECT_EQ(runs(doc), before);
  doc.SetCalculationDeferred(false);
  EXPECT_TRUE(doc.TimerThreadCalc->isActive());
  ASSERT_TRUE(waitFor([&] { return runs(doc) == before + 1 && idle(doc); }));
  EXPECT_EQ(applied, 1);
}

TEST_F(DrawingCalculationThreadTest, AnEditInProgressAtTheEndOfARunTakesNothingOfIt) {
  struct BusyDocument : TDrawingDocument {
    std::unique_ptr<TBusyScope> edit;
    void BeginEdit() { edit = std::make_unique<TBusyScope>(this); }
    void EndEdit() { edit.reset(); }
  } doc;
  load(doc);
  const QString sizeBefore = column(doc, 7, "DI_LIQUID_PIPE_SIZE");
  const double lengthBefore = doc.Calculation.Measures.LenOuIu;
  GatedRuns gate(doc.Calculation);
  ASSERT_TRUE(gate.holdFirstRun(doc, 500));
  doc.BeginEdit();
  EXPECT_TRUE(doc.IsBusy(true));
  gate.release = true;
  ASSERT_TRUE(waitFor([&] { return !doc.CalculationRunning(); }));
  doc.EndEdit();
  EXPECT_EQ(applied, 0);
  EXPECT_FALSE(indicator);
  EXPECT_EQ(column(doc, 7, "DI_LIQUID_PIPE_SIZE"), sizeBefore);
  EXPECT_DOUBLE_EQ(doc.Calculation.Measures.LenOuIu, lengthBefore);
  EXPECT_LT(lengthBefore, 500);
  EXPECT_EQ(doc.RuleWarningLevel, 0);
  EXPECT_TRUE(services.Warnings.isEmpty());
}

TEST_F(DrawingCalculationThreadTest, AReloadOrACloseDuringARunAppliesNothingOfIt) {
  auto doc = std::make_unique<TDrawingDocument>();
  load(*doc);
  GatedRuns gate(doc->Calculation);
  ASSERT_TRUE(gate.holdFirstRun(*doc, 500));
  // The reload drops the run over the old rows; its own first run is served.
  doc->LoadDrawing(1, 0, false, 1);
  EXPECT_EQ(doc->CalculationRunner()->AbandonedRuns(), 1);
  ASSERT_TRUE(waitFor([&] { return gate.started == 2 && applied == 1 && idle(*doc); }));
  gate.release = true;
  ASSERT_TRUE(waitFor([&] { return doc->CalculationRunner()->HeldThreads() == 0; }));
  ASSERT_EQ(gate.produced.size(), 2);
  EXPECT_EQ(appliedEngines, QList<const TDrawing_Calculation*>{gate.produced.last()});
  EXPECT_DOUBLE_EQ(value("SELECT DR_LEN_OU_IU FROM DRAWING WHERE DR_ID = 1").toDouble(),
                   doc->Calculation.Measures.LenOuIu);

  // Closing while a run waits: the run is cancelled and joined, nothing reaches the rows.
  gate.release = false;
  gate.started = 0;
  doc->RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return gate.started == 1; }));
  doc.reset();
  EXPECT_EQ(applied, 1);
}

TEST_F(DrawingCalculationThreadTest, AFailingRunLeavesThePreviousResults) {
  TDrawingDocument doc;
  load(doc);
  EnterLengths(doc);
  doc.RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return applied == 1 && idle(doc); }));
  const QString size = column(doc, 7, "DI_LIQUID_PIPE_SIZE");
  ASSERT_FALSE(size.isEmpty());

  doc.CalculationWork = [](const QList<TCalculationItem>&, const std::atomic<bool>&) -> QVariant {
    throw std::runtime_error("damaged drawing");
  };
  EnterLengths(doc, 500);
  doc.RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return doc.FailedRuns == 1 && idle(doc); }));
  EXPECT_EQ(applied, 1);
  EXPECT_FALSE(indicator);
  EXPECT_EQ(column(doc, 7, "DI_LIQUID_PIPE_SIZE"), size);
  EXPECT_DOUBLE_EQ(doc.Calculation.Measures.LenOuIu, 34);
  EXPECT_DOUBLE_EQ(value("SELECT DR_LEN_OU_IU FROM DRAWING WHERE DR_ID = 1").toDouble(), 34);

  // The next request runs again.
  doc.CalculationWork = nullptr;
  doc.RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return applied == 2 && idle(doc); }));
  EXPECT_DOUBLE_EQ(value("SELECT DR_LEN_OU_IU FROM DRAWING WHERE DR_ID = 1").toDouble(), 514);
}

// The completion handler runs with the run still counted as going: an edit tried during its
// event-loop turns (here from the page's commit) is refused as busy; after it nothing is.
TEST_F(DrawingCalculationThreadTest, TheRunCountsAsGoingUntilTheEndOfItsCompletion) {
  TDrawingDocument doc;
  load(doc);
  bool runningInside = false, busyInside = false, editRan = false;
  int editResult = 0;
  doc.OnCalculationResult = [&](const QVariant&) {
    ++applied;
    runningInside = doc.CalculationRunning();
    busyInside = doc.IsBusy(false);
    editResult = doc.RunItemEdit([&](const TMoveSheet& s) {
      editRan = true;
      return TItemEdit{s, {}, {}, 0, {}, {}};
    });
  };
  EnterLengths(doc);
  doc.RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return applied >= 1 && idle(doc); }));
  EXPECT_TRUE(runningInside);
  EXPECT_TRUE(busyInside);
  EXPECT_EQ(editResult, -1);
  EXPECT_FALSE(editRan);
  EXPECT_FALSE(doc.CalculationRunning());
  EXPECT_FALSE(doc.IsBusy(false));
}

TEST_F(DrawingCalculationThreadTest, ClosingJustAfterAnEditStoresTheCalculatedSizes) {
  TDrawingDocument doc;
  load(doc);
  EnterLengths(doc);
  doc.RequestCalculation(false);
  ASSERT_TRUE(doc.TimerThreadCalc->isActive());
  // The stop lets the armed run start, waits for it, then saves.
  EXPECT_TRUE(doc.StopCalculation());
  EXPECT_FALSE(doc.CalculationEnabled);
  EXPECT_EQ(applied, 1);
  const TSectionRow* r = doc.Calculation.SectionOf(7);
  ASSERT_TRUE(r);
  EXPECT_EQ(value("SELECT DI_LIQUID_PIPE_SIZE FROM DRAWING_ITEMS WHERE DI_ID = 7").toString(), FloatToStrDot(r->Liquid));
  EXPECT_DOUBLE_EQ(value("SELECT DR_LEN_OU_IU FROM DRAWING WHERE DR_ID = 1").toDouble(), 34);
  EXPECT_FALSE(doc.TimerUpdateDatabase->isActive());
}

TEST_F(DrawingCalculationThreadTest, ThePagesDrawingRowTakesTheRunsMeasures) {
  TDatamodule_Drawing rows;
  Datamodule_Drawing = &rows;
  rows.OpenDrawings(1);
  TIBQuery* q = rows.IBQ_Drawing;
  ASSERT_TRUE(q->Locate("DR_ID", 1));
  TDrawingDocument doc;
  load(doc);
  EnterLengths(doc);
  // Browsing: the row is read again.
  doc.RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return applied == 1 && idle(doc); }));
  EXPECT_EQ(q->FieldByName("DR_ID")->AsInteger(), 1);
  EXPECT_DOUBLE_EQ(q->FieldByName("DR_LEN_OU_IU")->AsFloat(), 34);
  // Edited by the page (the display unit): the edit takes the run's values, and its post keeps them.
  q->Edit();
  q->FieldByName("DR_DISPLAY_UNIT")->SetValue(1);
  EnterLengths(doc, 30);
  doc.RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return applied == 2 && idle(doc); }));
  EXPECT_EQ(q->State(), dsEdit);
  EXPECT_DOUBLE_EQ(q->FieldByName("DR_LEN_OU_IU")->AsFloat(), 44);
  q->Post();
  EXPECT_DOUBLE_EQ(value("SELECT DR_LEN_OU_IU FROM DRAWING WHERE DR_ID = 1").toDouble(), 44);
  EXPECT_EQ(value("SELECT DR_DISPLAY_UNIT FROM DRAWING WHERE DR_ID = 1").toInt(), 1);
  Datamodule_Drawing = nullptr;
}

TEST_F(DrawingCalculationThreadTest, APressFittedRunNumbersItsPiecesAndDropsThoseOfGoneItems) {
  Exec(userPath, {"UPDATE DRAWING SET DR_USE_LOKRING = 1 WHERE DR_ID = 1"});
  TDrawingObject docView;
  TDrawingDocument& doc = docView.Document();
  load(doc, &docView);
  ASSERT_TRUE(doc.PressFitted);
  EnterLengths(doc);
  doc.RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return applied == 1 && idle(doc); }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM LOKRING_RECAP WHERE DR_ID = 1"), 4);
  // The kits show their piece's number; the deeper one the higher.
  EXPECT_EQ(column(doc, 4, "DI_REFERENCE"), "(1) LOKTUBE YT");
  EXPECT_EQ(column(doc, 6, "DI_REFERENCE"), "(2) LOKTUBE YT");
  TMemTable* t = doc.Items();
  ASSERT_TRUE(t->Locate("DI_ID", 4));
  TAA_CellObject* cell = docView.CellOfRow(t->FieldByName("FI_BOOKMARK")->AsInteger());
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->Label(0)->Value(), "(1) LOKTUBE YT");

  // The second kit and its units taken off the drawing: their pieces go with them, before a
  // save removes the rows they point at.
  for (int id : {6, 7, 8}) {
    ASSERT_TRUE(t->Locate("DI_ID", id));
    t->Delete();
  }
  doc.RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return applied == 2 && idle(doc); }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM LOKRING_RECAP WHERE DI_ID = 6"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM LOKRING_RECAP WHERE DI_ID = 4"), 0);

  // A kit of no press-fitted piece takes its catalogue reference again.
  ASSERT_TRUE(t->Locate("DI_ID", 4));
  t->Edit();
  t->FieldByName("DI_MULTIKIT")->SetValue(2);
  t->Post();
  doc.RequestCalculation(false);
  ASSERT_TRUE(waitFor([&] { return applied == 3 && idle(doc); }));
  TMemTable* kits = DataModule_Reference->kbmMemTable_MK;
  ASSERT_TRUE(kits->Locate("MK_CODE", doc.Calculation.SectionOf(4)->KitCode));
  EXPECT_EQ(column(doc, 4, "DI_REFERENCE"), kits->FieldByName("MK_REFERENCE")->AsString());
}

TEST_F(DrawingCalculationThreadTest, BrokenRulesSetTheWarningLevel) {
  TDrawingDocument doc;
  load(doc);
  struct Case {
    const char* name;
    QList<TPipingControl> controls;
    int level;
  };
  auto broken = [](int id, const char* max) { return TPipingControl{id, "1", max, false, {}}; };
  const TPipingControl holds{1, "1", "120", true, {}};
  const Case cases[] = {
      {"all hold", {holds}, 0},
      {"a length over its limit", {broken(1, "120")}, 2},
      {"the oil rule alone", {broken(15, "-1")}, 3},
      {"oil then a length", {broken(15, "-1"), broken(2, "300")}, 2},
      {"a length then oil", {broken(2, "300"), broken(15, "-1")}, 2},
      {"a limit of 0 is none", {broken(10, "0")}, 0},
      {"no limit", {broken(12, "")}, 0},
  };
  for (const Case& c : cases) {
    doc.RuleWarningLevel = 0;
    for (const TPipingControl& control : c.controls) doc.ApplyRuleRow(control);
    EXPECT_EQ(doc.RuleWarningLevel, c.level) << c.name;
  }
  // The state and limit stay in the buffer; the current value goes to the row.
  doc.ApplyRuleRow(TPipingControl{12, "12/3", "15/10", false, {}});
  EXPECT_EQ(doc.IBQ_Drawing_Controls->FieldByName("DR_LEN_TOTAL_AFTER_CHBOX_CT")->AsString(), "0");
  EXPECT_EQ(value("SELECT DR_LEN_TOTAL_AFTER_CHBOX FROM DRAWING WHERE DR_ID = 1").toString(), "12/3");
  // A read-only document stores no current value.
  doc.ReadOnly = true;
  doc.ApplyRuleRow(TPipingControl{1, "77", "120", true, {}});
  EXPECT_NE(value("SELECT DR_LEN_OU_IU FROM DRAWING WHERE DR_ID = 1").toDouble(), 77);
  EXPECT_EQ(doc.IBQ_Drawing_Controls->FieldByName("DR_LEN_OU_IU_MAX")->AsString(), "120");
}

TEST(ChBoxDescription, TheNumberIsPutInFrontOrReplaced) {
  struct Case {
    const char* description;
    const char* code;
    int number;
    const char* expected;
  };
  const Case cases[] = {
      {"XB-6.0R1:1", "XB-6.0R1", 3, "(3) XB-6.0R1:1"},
      {"(2) XB-6.0R1:1", "XB-6.0R1", 3, "(3) XB-6.0R1:1"},      // replaced, not doubled
      {"(2) (old) XB-6.0R1:1", "XB-6.0R1", 12, "(12) XB-6.0R1:1"},
      {"(box) without code", "XB-6.0R1", 3, "(box) without code"},  // nothing to number after
      {"", "XB-6.0R1", 1, "(1) "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TDrawingDocument::NumberedChBoxDescription(c.description, c.code, c.number), c.expected) << c.description;
}

}  // namespace
}  // namespace qvtest
