#include "app/ui/uWaitCursor.h"

#include <QApplication>
#include <QCursor>
#include <QList>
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
// Takes the hourglass off the override cursors. A cursor set since (a cell drag's) stays on top:
// the ones above are lifted off and put back.
void restoreHourglass() {
  QList<QCursor> above;
  while (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() != Qt::WaitCursor) {
    above.prepend(*QApplication::overrideCursor());
    QApplication::restoreOverrideCursor();
  }
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  for (const QCursor& cursor : std::as_const(above)) QApplication::setOverrideCursor(cursor);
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
  if (shown) restoreHourglass();
  shown = false;
}

int WaitCursorCount() { return nesting; }
bool WaitCursorShown() { return shown; }
bool WaitCursorRestorePending() { return CursorTimer().isActive(); }
