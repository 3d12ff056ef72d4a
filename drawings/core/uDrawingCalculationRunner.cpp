#include "drawings/core/uDrawingCalculationRunner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

TDrawingCalculationRunner::TDrawingCalculationRunner(QObject* parent) : QObject(parent) {}

TDrawingCalculationRunner::~TDrawingCalculationRunner() {
  for (Run& r : runs_) r.Cancel->store(true);
  for (Run& r : runs_) {
    r.Thread->wait();
    delete r.Thread;
  }
  runs_.clear();
  for (QEventLoop* loop : waits_) loop->quit();
}

int TDrawingCalculationRunner::Start(TWork work) {
  if (running_) Abandon();
  reap();
  Run run;
  run.Number = ++counter_;
  run.Cancel = std::make_shared<std::atomic<bool>>(false);
  const int number = run.Number;
  auto cancel = run.Cancel;
  run.Thread = QThread::create([work = std::move(work), cancel, number, this] {
    QVariant result;
    try {
      result = work(*cancel);
    } catch (...) {
      // The work turns its own failures into a TCalculationRunError; anything else leaves a null
      // result, which applies nothing.
      result = QVariant();
    }
    // Queued to the runner: dropped by Qt when the runner is gone by then (it joins its
    // threads before it goes, so it is still there while this line runs).
    QMetaObject::invokeMethod(this, [this, number, result] { completed(number, result); }, Qt::QueuedConnection);
  });
  current_ = number;
  running_ = true;
  runs_.push_back(run);
  runs_.back().Thread->start();
  return number;
}

void TDrawingCalculationRunner::completed(int number, const QVariant& result) {
  bool apply = false;
  for (Run& r : runs_)
    if (r.Number == number) {
      r.Ended = true;
      apply = !r.Abandoned && number == current_;
    }
  reap();
  if (apply) {
    running_ = false;
    for (QEventLoop* loop : waits_) loop->quit();
    if (OnCompleted) OnCompleted(number, result);
  }
}

void TDrawingCalculationRunner::reap() {
  for (auto it = runs_.begin(); it != runs_.end();) {
    if (it->Ended) {
      it->Thread->wait();  // the thread is past its last line: a short join
      delete it->Thread;
      it = runs_.erase(it);
    } else {
      ++it;
    }
  }
}

bool TDrawingCalculationRunner::WaitForCurrent(int timeoutMs) {
  if (!running_) return true;
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  waits_.push_back(&loop);
  while (running_) {
    const qint64 left = timeoutMs - clock.elapsed();
    if (left <= 0) break;
    timer.start(static_cast<int>(left));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  waits_.erase(std::find(waits_.begin(), waits_.end(), &loop));
  if (!running_) return true;
  Abandon();
  return false;
}

void TDrawingCalculationRunner::Abandon() {
  if (!running_) return;
  for (Run& r : runs_)
    if (r.Number == current_ && !r.Abandoned) {
      r.Abandoned = true;
      r.Cancel->store(true);
      ++abandoned_;
    }
  running_ = false;
  for (QEventLoop* loop : waits_) loop->quit();
}
