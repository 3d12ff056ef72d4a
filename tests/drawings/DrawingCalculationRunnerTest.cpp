// The drawing calculation's runner: a run that ends in time hands its result over; one still
// going after the wait is abandoned and its late result changes nothing; a runner destroyed
// while a run is going cancels and joins it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <memory>

#include "drawings/core/uDrawingCalculationRunner.h"
#include "tests/support/Waits.h"

namespace {

struct Recorder {
  QList<QPair<int, QVariant>> results;
  void attach(TDrawingCalculationRunner& r) {
    r.OnCompleted = [this](int run, const QVariant& v) { results.append({run, v}); };
  }
};

TEST(DrawingCalculationRunner, ARunThatEndsInTimeHandsItsResultOver) {
  TDrawingCalculationRunner runner;
  Recorder rec;
  rec.attach(runner);
  const int run = runner.Start([](const std::atomic<bool>&) {
    QThread::msleep(20);
    return QVariant(42);
  });
  EXPECT_TRUE(runner.Running());
  EXPECT_TRUE(runner.WaitForCurrent(2000));
  EXPECT_FALSE(runner.Running());
  ASSERT_EQ(rec.results.size(), 1);
  EXPECT_EQ(rec.results[0].first, run);
  EXPECT_EQ(rec.results[0].second.toInt(), 42);
  EXPECT_EQ(runner.AbandonedRuns(), 0);
  EXPECT_EQ(runner.HeldThreads(), 0);
  EXPECT_TRUE(runner.WaitForCurrent(10));  // nothing running: at once
}

TEST(DrawingCalculationRunner, AnAbandonedRunsLateResultChangesNothing) {
  TDrawingCalculationRunner runner;
  Recorder rec;
  rec.attach(runner);
  std::atomic<bool> sawCancel{false};
  QSemaphore ends;  // the work does not look at its flag until the test lets it end
  runner.Start([&](const std::atomic<bool>& cancel) {
    ends.acquire();
    sawCancel = cancel.load();
    return QVariant(QStringLiteral("late"));
  });
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(runner.WaitForCurrent(100));
  EXPECT_GE(clock.elapsed(), 95);
  EXPECT_FALSE(runner.Running());
  EXPECT_EQ(runner.AbandonedRuns(), 1);
  EXPECT_EQ(runner.HeldThreads(), 1);  // joined once it ends
  ends.release();

  // The next run is applied; the abandoned one arrives later and is dropped.
  const int second = runner.Start([](const std::atomic<bool>&) { return QVariant(7); });
  EXPECT_TRUE(runner.WaitForCurrent(2000));
  // The abandoned run's late result arrives; taking it joins the last thread.
  ASSERT_TRUE(qvtest::WaitFor([&] { return runner.HeldThreads() == 0; }));
  ASSERT_EQ(rec.results.size(), 1);
  EXPECT_EQ(rec.results[0].first, second);
  EXPECT_EQ(rec.results[0].second.toInt(), 7);
  EXPECT_TRUE(sawCancel.load());
  EXPECT_EQ(runner.HeldThreads(), 0);
}

TEST(DrawingCalculationRunner, StartingWhileARunGoesAbandonsIt) {
  TDrawingCalculationRunner runner;
  Recorder rec;
  rec.attach(runner);
  runner.Start([](const std::atomic<bool>& cancel) {
    while (!cancel) QThread::msleep(5);
    return QVariant(1);
  });
  runner.Start([](const std::atomic<bool>&) { return QVariant(2); });
  EXPECT_EQ(runner.AbandonedRuns(), 1);
  EXPECT_TRUE(runner.WaitForCurrent(2000));
  ASSERT_TRUE(qvtest::WaitFor([&] { return runner.HeldThreads() == 0; }));  // the first one's result came
  ASSERT_EQ(rec.results.size(), 1);
  EXPECT_EQ(rec.results[0].second.toInt(), 2);
}

TEST(DrawingCalculationRunner, DestroyedWhileARunGoesCancelsAndJoins) {
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  int results = 0;
  QElapsedTimer clock;
  {
    auto runner = std::make_unique<TDrawingCalculationRunner>();
    runner->OnCompleted = [&](int, const QVariant&) { ++results; };
    runner->Start([&](const std::atomic<bool>& cancel) {
      started = true;
      for (int i = 0; i < 1000 && !cancel; ++i) QThread::msleep(5);
      ended = true;
      return QVariant(0);
    });
    ASSERT_TRUE(qvtest::WaitFor([&] { return started.load(); }));
    clock.start();
  }
  EXPECT_LT(clock.elapsed(), 500);
  EXPECT_TRUE(ended.load());  // joined: the worker is done, nothing runs behind
  qvtest::Flush();  // a result posted after all would be delivered now
  EXPECT_EQ(results, 0);
}

}  // namespace
