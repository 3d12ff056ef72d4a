#pragma once
// The drawing pages' wheel: the sheet scrolls by the page's own step, not the scroll box's.

class QEvent;
class QObject;
class QScrollArea;
class QWheelEvent;

// Moves the box's vertical position by minus a quarter of the wheel's turn; true when it moved.
bool ScrollDrawingByWheel(QScrollArea* box, const QWheelEvent* event);
// Lets filter see the wheel over the box's sheet first, and over its viewport beside the sheet.
void WatchDrawingWheel(QScrollArea* box, QObject* filter);
// True when event is a wheel turn over the box's viewport or sheet.
bool IsDrawingWheel(const QObject* watched, const QEvent* event, const QScrollArea* box);
