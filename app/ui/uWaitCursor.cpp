#include "app/ui/uWaitCursor.h"

#include <QApplication>
#include <QTimer>

namespace {
int nesting = 0;
bool shown = false;

QTimer& CursorTimer() {
  static QTimer* timer = [] {
    auto* t = new QTimer(qApp);
    t->setInterval(200);
    t->setSingleShot(true);
    QObject::connect(t, &QTimer::timeout, [] { WaitCursorTimerFired(); });
    return t;
  }();
  return *timer;
}
}  // namespace

void BeginWaitCursor() {
  CursorTimer().stop();
  ++nesting;
  if (shown) QApplication::changeOverrideCursor(Qt::WaitCursor);
  else QApplication::setOverrideCursor(Qt::WaitCursor);
  shown = true;
  QApplication::processEvents();
}

void EndWaitCursor() {
  if (nesting > 0) --nesting;
  if (nesting == 0) {
    CursorTimer().stop();
    CursorTimer().start();
  }
}

void WaitCursorTimerFired() {
  CursorTimer().stop();
  if (nesting > 0) return;  // a new operation began meanwhile
  if (shown) QApplication::restoreOverrideCursor();
  shown = false;
}

int WaitCursorCount() { return nesting; }
bool WaitCursorShown() { return shown; }
bool WaitCursorRestorePending() { return CursorTimer().isActive(); }
