// Hit test and drag-resize of the borderless windows.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QEvent;
class QWidget;

// Zones: 0 top-left, 1 bottom-left, 2 bottom-right, 3 top-right corner (21 px squares),
// 4 left, 5 top, 6 right, 7 bottom edge (9 px bands), 8 none.
int HitTestResizeZone(QPoint local, QSize size);
int HitTestResizeZone(QWidget* control);  // at the cursor position
void SetResizeCursor(QWidget* control);
// Resizes the window from a border zone while the left button is held: by the window system, or
// following the cursor where it offers none. Called once the pressed mouse moves: a window
// system's resize started on a plain click would take the next click for its end.
void DragResize(QWidget* control, int zone);
// The geometry after the edges of a zone moved by d: an edge that would make the window smaller
// than its minimum stops there, and the opposite edge stays where it is.
QRect ResizedGeometry(const QRect& geometry, int zone, QPoint d, QSize minimum);
// Moves a window with the mouse: the window system's own move where it offers one. The window
// system then owns the mouse until the button is released, so a caller starts it only once the
// mouse has moved with the button down (a click or double-click never starts it).
bool StartSystemMove(QWidget* window);

// Moves a borderless window by the distance the mouse travelled while the left button is down.
class TWindowDrag {
 public:
  void Press(QPoint globalPos) {
    dragging_ = true;
    start_ = globalPos;
  }
  bool Move(QWidget* window, QPoint globalPos);  // false when no drag runs
  void Release() { dragging_ = false; }
  // Press, move and release seen on a surface of the window: true when the event was
  // a drag step; a release is passed on.
  bool Filter(QWidget* window, QEvent* event);

 private:
  bool dragging_ = false;
  QPoint start_;
};
