#pragma once
// Waiting for what has to have happened instead of for a time: the suite also runs on a slow,
// busy machine, where a fixed pause is sometimes too short.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QThread>
#include <QTimer>

namespace qvtest {

// How long a wait may last before the test fails: generous, for a busy machine.
constexpr int kWaitCeilingMs = 10000;

// Delivers the events and deferred calls posted so far, those they post in turn, and deferred
// deletes, as a turn of the event loop does.
inline void Flush() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Processes events until done() holds; false when it still does not at the ceiling. For tests
// without QtTest (else QTest::qWaitFor does the same).
template <class Predicate>
[[nodiscard]] bool WaitFor(Predicate done, int ceilingMs = kWaitCeilingMs) {
  const QDeadlineTimer deadline(ceilingMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!done()) QThread::msleep(2);
  }
  return true;
}

// Processes events until none of the timers runs any longer: each single-shot timer has fired or
// was stopped. A repeating timer never stops: leave it out. False when one still runs at the ceiling.
[[nodiscard]] inline bool TimersFired(const QList<const QTimer*>& list, int ceilingMs = kWaitCeilingMs) {
  Flush();
  const bool fired = WaitFor(
      [&] {
        for (const QTimer* t : list)
          if (t && t->isActive()) return false;
        return true;
      },
      ceilingMs);
  Flush();
  return fired;
}

// The same for the single-shot timers that are children of root (made with `new QTimer(this)`).
[[nodiscard]] inline bool ChildTimersFired(const QObject* root, int ceilingMs = kWaitCeilingMs) {
  Flush();
  const bool fired = WaitFor(
      [&] {
        if (!root) return true;
        for (const QTimer* t : root->findChildren<QTimer*>())
          if (t->isSingleShot() && t->isActive()) return false;
        return true;
      },
      ceilingMs);
  Flush();
  return fired;
}

}  // namespace qvtest
