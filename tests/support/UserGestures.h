#pragma once
// Clicks, double clicks and keys as the window system delivers them: to the window, which hands
// them to the widget under the pointer through every event filter the program installed (the
// widget overloads of QTest give a widget a lone event, a double click without its first click).
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace qvtest {

// The widget's window, shown, and the point in it (the widget's centre by default).
inline QWindow* GestureWindow(QWidget* widget) {
  QWidget* window = widget->window();
  if (!window->isVisible()) window->show();
  (void)QTest::qWaitForWindowExposed(window);
  return window->windowHandle();
}
inline QPoint GesturePoint(QWidget* widget, QPoint at) {
  if (at.isNull()) at = widget->rect().center();
  return widget->window()->mapFromGlobal(widget->mapToGlobal(at));
}

// Press and release of the left button at the widget's place.
inline void UserClick(QWidget* widget, QPoint at = {}) {
  QWindow* window = GestureWindow(widget);
  QTest::mouseClick(window, Qt::LeftButton, {}, GesturePoint(widget, at));
}

// A double click: press, release, press (with the double click), release.
inline void UserDoubleClick(QWidget* widget, QPoint at = {}) {
  QWindow* window = GestureWindow(widget);
  QTest::mouseDClick(window, Qt::LeftButton, {}, GesturePoint(widget, at));
}

// A key pressed in the widget that has the focus; what it ignores goes on to its parents.
inline void UserKey(QWidget* focus, Qt::Key key) {
  focus->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(focus, key);
}

}  // namespace qvtest
