#include "platform/sys/ShutdownWatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <csignal>

#include <gtest/gtest.h>

using sys::TShutdownWatcher;
using Reason = TShutdownWatcher::Reason;

namespace {

// Runs the application's event loop until something ends it; a guard ends it with 99
// after guardMs so that a fault fails the test instead of hanging it.
int runLoop(int guardMs = 5000) {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(guardMs);
  return QCoreApplication::exec();
}

void raiseSoon(int signal, int afterMs = 0) {
  QTimer::singleShot(afterMs, [signal] { ::raise(signal); });
}

TEST(ShutdownWatcher, SignalsAskTheOwnerOnceOnTheMainThread) {
  struct Row {
    int signal;
    Reason reason;
  };
  for (const Row& row : {Row{SIGTERM, Reason::Terminate}, Row{SIGHUP, Reason::HangUp}}) {
    TShutdownWatcher watcher;
    ASSERT_TRUE(watcher.IsActive());
    EXPECT_EQ(TShutdownWatcher::Instance(), &watcher);
    QList<Reason> asked;
    QThread* askedOn = nullptr;
    QObject::connect(&watcher, &TShutdownWatcher::closeRequested, [&](Reason reason) {
      asked << reason;
      askedOn = QThread::currentThread();
      QCoreApplication::exit(7);  // the owner closes
    });
    raiseSoon(row.signal);
    EXPECT_EQ(runLoop(), 7) << row.signal;
    EXPECT_EQ(asked, QList<Reason>{row.reason});
    EXPECT_EQ(askedOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(watcher.Ending());
    EXPECT_EQ(watcher.LastReason(), row.reason);
  }
}

TEST(ShutdownWatcher, WithoutAReceiverTheEventLoopEnds) {
  TShutdownWatcher watcher;
  raiseSoon(SIGTERM);
  EXPECT_EQ(runLoop(), 0);
}

TEST(ShutdownWatcher, ASecondRequestWhileClosingEndsTheLoop) {
  // The owner starts closing (a question, a save) and does not end: a second SIGTERM ends
  // the event loops at once instead of asking again.
  TShutdownWatcher watcher;
  int asked = 0;
  QObject::connect(&watcher, &TShutdownWatcher::closeRequested, [&] {
    ++asked;
    raiseSoon(SIGTERM, 50);
  });
  raiseSoon(SIGTERM);
  EXPECT_EQ(runLoop(), 0);
  EXPECT_EQ(asked, 1);
}

TEST(ShutdownWatcher, AnOwnerThatNeverClosesIsEndedAfterTheCloseWait) {
  TShutdownWatcher watcher;
  watcher.SetCloseWaitMs(200);
  QObject::connect(&watcher, &TShutdownWatcher::closeRequested, [] {});
  QElapsedTimer clock;
  clock.start();
  raiseSoon(SIGTERM);
  EXPECT_EQ(runLoop(), TShutdownWatcher::ForcedExitStatus);
  EXPECT_GE(clock.elapsed(), 200);
  EXPECT_LT(clock.elapsed(), 4000);
}

TEST(ShutdownWatcher, RunningWorkDelaysTheCloseUntilItEndsOrTheWaitRunsOut) {
  struct Row {
    const char* name;
    int endWorkAfterMs;  // -1: the work never ends
    int workWaitMs;
    int minMs, maxMs;    // when the owner was asked, after the signal
  };
  for (const Row& row : {Row{"work ends", 300, 5000, 250, 3000}, Row{"work never ends", -1, 300, 250, 3000}}) {
    TShutdownWatcher watcher;
    watcher.SetWorkWaitMs(row.workWaitMs);
    // Nested work: the close waits for the outer end.
    watcher.BeginWork();
    watcher.BeginWork();
    // The timers go with the row's watcher: one the row's loop did not run never runs on a later row.
    QTimer::singleShot(100, &watcher, [&] { watcher.EndWork(); });
    QElapsedTimer clock;
    qint64 askedAfter = -1;
    QObject::connect(&watcher, &TShutdownWatcher::closeRequested, [&] {
      askedAfter = clock.elapsed();
      QCoreApplication::exit(0);
    });
    QTimer::singleShot(0, &watcher, [&] {
      clock.start();
      ::raise(SIGTERM);
    });
    if (row.endWorkAfterMs >= 0) QTimer::singleShot(row.endWorkAfterMs, &watcher, [&] { watcher.EndWork(); });
    EXPECT_EQ(runLoop(), 0) << row.name;
    EXPECT_GE(askedAfter, row.minMs) << row.name;
    EXPECT_LT(askedAfter, row.maxMs) << row.name;
  }
}

TEST(ShutdownWatcher, RequestsFromAnotherThreadReachTheMainThread) {
  TShutdownWatcher watcher;
  QThread* askedOn = nullptr;
  Reason reason = Reason::Terminate;
  QObject::connect(&watcher, &TShutdownWatcher::closeRequested, [&](Reason r) {
    askedOn = QThread::currentThread();
    reason = r;
    QCoreApplication::exit(0);
  });
  QThread* other = QThread::create([&] { watcher.RequestClose(Reason::SessionEnd); });
  other->start();
  EXPECT_EQ(runLoop(), 0);
  other->wait();
  delete other;
  EXPECT_EQ(askedOn, QCoreApplication::instance()->thread());
  EXPECT_EQ(reason, Reason::SessionEnd);
}

namespace {
volatile sig_atomic_t g_earlierHandlerRan = 0;
void earlierHandler(int) { g_earlierHandlerRan = 1; }
}  // namespace

TEST(ShutdownWatcher, OneActiveWatcherAndTheEarlierHandlersComeBack) {
  struct sigaction mine {}, before {};
  mine.sa_handler = earlierHandler;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(::sigaction(SIGHUP, &mine, &before), 0);
  {
    TShutdownWatcher first;
    TShutdownWatcher second;
    EXPECT_TRUE(first.IsActive());
    EXPECT_FALSE(second.IsActive());
    EXPECT_EQ(TShutdownWatcher::Instance(), &first);
  }
  EXPECT_EQ(TShutdownWatcher::Instance(), nullptr);
  ::raise(SIGHUP);
  EXPECT_EQ(g_earlierHandlerRan, 1);
  ::sigaction(SIGHUP, &before, nullptr);
}

TEST(ShutdownWatcher, ClaimingTheSignalsBackFromALibrary) {
  // A library that installs its own SIGTERM handler after the watcher (as a database client
  // does when it connects) would otherwise act on the signal instead of the owner.
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
  {
    TShutdownWatcher watcher;
    struct sigaction library {};
    library.sa_handler = earlierHandler;
    sigemptyset(&library.sa_mask);
    ASSERT_EQ(::sigaction(SIGTERM, &library, nullptr), 0);
    watcher.ClaimSignals();
    g_earlierHandlerRan = 0;
    int asked = 0;
    QObject::connect(&watcher, &TShutdownWatcher::closeRequested, [&] {
      ++asked;
      QCoreApplication::exit(0);
    });
    raiseSoon(SIGTERM);
    EXPECT_EQ(runLoop(), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(g_earlierHandlerRan, 0);
  }
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler) << "the handler from before the watcher comes back";
}

}  // namespace
