/*
 * Lets an event filter take over a scroll box's wheel: install it, test events, then move the bar.
 */
#include "drawings/uDrawingWheel.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

bool ScrollDrawingByWheel(QScrollArea* box, const QWheelEvent* event) {
  if (!box || !event) return false;
  QScrollBar* bar = box->verticalScrollBar();
  const int before = bar->value();
  // A notch of 120 takes the bar from 100 to 70; setValue clamps, so at an end nothing moves.
  bar->setValue(before - event->angleDelta().y() / 4);
  return bar->value() != before;
}

void WatchDrawingWheel(QScrollArea* box, QObject* filter) {
  box->viewport()->installEventFilter(filter);
  // Only the sheet set by now is watched, not one set later.
  if (box->widget()) box->widget()->installEventFilter(filter);
}

bool IsDrawingWheel(const QObject* watched, const QEvent* event, const QScrollArea* box) {
  return event->type() == QEvent::Wheel && box && watched && (watched == box->viewport() || watched == box->widget());
}

void ShowDrawingFromOrigin(QScrollArea* box) {
  if (!box) return;
  box->horizontalScrollBar()->setValue(0);
  box->verticalScrollBar()->setValue(0);
}
