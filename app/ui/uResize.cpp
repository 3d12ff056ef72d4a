/*
 * Lets windows without a system border be resized and moved with the mouse. A hit test turns a
 * point into a zone number, which picks the cursor and indexes the edge tables of DragResize and
 * ResizedGeometry, so the numbering must stay the same in all of them. Both resizing and moving
 * can be handed to the window system; DragResize has its own loop for when that fails, and
 * TWindowDrag moves a window step by step from mouse events.
 */
#include "app/ui/uResize.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include "app/ui/uUiServices.h"

// Corners are tested before edges, since the edge bands run through them. In a 200 x 100 window
// the point (195, 95) is 5 from the right and 5 from the bottom: zone 2, not 6 or 7. A point
// outside the window gives a negative distance, which fits no band on that side.
int HitTestResizeZone(QPoint local, QSize size) {
  const int dx = local.x(), dy = local.y();
  const int fromRight = size.width() - dx, fromBottom = size.height() - dy;
  auto in = [](int v, int limit) { return v >= 0 && v <= limit; };
  if (in(dx, 20) && in(fromBottom, 20)) return 1;
  if (in(dx, 20) && in(dy, 20)) return 0;
  if (in(fromBottom, 20) && in(fromRight, 20)) return 2;
  if (in(dy, 20) && in(fromRight, 20)) return 3;
  if (in(dx, 8)) return 4;
  if (in(dy, 8)) return 5;
  if (in(fromRight, 8)) return 6;
  if (in(fromBottom, 8)) return 7;
  return 8;
}

int HitTestResizeZone(QWidget* control) {
  return HitTestResizeZone(control->mapFromGlobal(QCursor::pos()), control->size());
}

void SetResizeCursor(QWidget* control) {
  // Zone 8 sets no cursor, so the one left from an earlier zone has to go first.
  control->unsetCursor();
  switch (HitTestResizeZone(control)) {
    case 0: case 2: control->setCursor(Qt::SizeFDiagCursor); break;
    case 1: case 3: control->setCursor(Qt::SizeBDiagCursor); break;
    case 4: case 6: control->setCursor(Qt::SizeHorCursor); break;
    case 5: case 7: control->setCursor(Qt::SizeVerCursor); break;
    default: break;
  }
}

void DragResize(QWidget* control, int zone) {
  if (zone < 0 || zone > 7 || !(QApplication::mouseButtons() & Qt::LeftButton)) return;
  QWidget* window = control->window();
  static const Qt::Edges edges[8] = {Qt::TopEdge | Qt::LeftEdge,    Qt::BottomEdge | Qt::LeftEdge,
                                     Qt::BottomEdge | Qt::RightEdge, Qt::TopEdge | Qt::RightEdge,
                                     Qt::LeftEdge, Qt::TopEdge, Qt::RightEdge, Qt::BottomEdge};
  // Only a top-level window can be handed over; a child control goes straight to the loop below.
  if (window == control && window->windowHandle() && window->windowHandle()->startSystemResize(edges[zone])) return;
  // No resize offered by the window system: follow the cursor until the button is released.
  // The geometry follows the cursor from where the drag started, so an edge held at the minimum
  // meets the cursor again when it comes back.
  const QPoint start = QCursor::pos();
  const QRect initial = control->geometry();
  while (QApplication::mouseButtons() & Qt::LeftButton) {
    const QRect g = ResizedGeometry(initial, zone, QCursor::pos() - start, control->minimumSize());
    if (g != control->geometry()) control->setGeometry(g);
    // Without this neither the button's release nor the repainting would get through while the
    // loop runs; the short sleep keeps it from taking a whole processor core.
    QApplication::processEvents();
    QThread::msleep(1);
  }
}

QRect ResizedGeometry(const QRect& geometry, int zone, QPoint d, QSize minimum) {
  static const Qt::Edges edges[8] = {Qt::TopEdge | Qt::LeftEdge,    Qt::BottomEdge | Qt::LeftEdge,
                                     Qt::BottomEdge | Qt::RightEdge, Qt::TopEdge | Qt::RightEdge,
                                     Qt::LeftEdge, Qt::TopEdge, Qt::RightEdge, Qt::BottomEdge};
  if (zone < 0 || zone > 7) return geometry;
  const Qt::Edges e = edges[zone];
  QRect g = geometry;
  const int minW = qMax(1, minimum.width()), minH = qMax(1, minimum.height());
  // QRect::right() is left + width - 1, hence the + 1 here and the - 1 below. With left 100, width
  // 300 and minimum 200, a move of 150 gives min(250, 399 + 1 - 200) = 200: the width stops at 200
  // and the right edge stays at 399.
  if (e & Qt::LeftEdge) g.setLeft(qMin(geometry.left() + d.x(), geometry.right() + 1 - minW));
  if (e & Qt::RightEdge) g.setRight(qMax(geometry.right() + d.x(), geometry.left() + minW - 1));
  if (e & Qt::TopEdge) g.setTop(qMin(geometry.top() + d.y(), geometry.bottom() + 1 - minH));
  if (e & Qt::BottomEdge) g.setBottom(qMax(geometry.bottom() + d.y(), geometry.top() + minH - 1));
  return g;
}

bool StartSystemMove(QWidget* window) {
  // A starter that is set decides alone: its false is returned without trying the window system.
  if (const auto& starter = UiServices().SystemMoveStarter) return starter(window);
  return window->windowHandle() && window->windowHandle()->startSystemMove();
}

bool TWindowDrag::Move(QWidget* window, QPoint globalPos) {
  if (!dragging_) return false;
  window->move(window->pos() + globalPos - start_);
  // Each step adds only the distance since the last one. Pressed at x 100, moves to 110 and then
  // 115 shift the window by 10 and 5.
  start_ = globalPos;
  return true;
}

bool TWindowDrag::Filter(QWidget* window, QEvent* event) {
  // Only mouse events are read as such: a filter sees every kind of event.
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      // Global positions are used because the window moves under the mouse, which would shift
      // local ones.
      Press(mouse->globalPosition().toPoint());
      return true;
    }
    case QEvent::MouseMove:
      return Move(window, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    case QEvent::MouseButtonRelease:
      Release();
      return false;
    default:
      return false;
  }
}
