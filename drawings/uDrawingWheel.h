#pragma once
// The drawing pages' scrolling: the wheel moves the sheet by the page's own step, not the scroll
// box's; a fit shows the drawing from its origin.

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
// Both scroll bars of the box back at their start: after a fit the whole drawing is in view,
// wherever the box was scrolled before.
void ShowDrawingFromOrigin(QScrollArea* box);
