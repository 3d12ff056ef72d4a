#pragma once
// Clicks, double clicks and keys as the window system delivers them: to the window, which hands
// them to the widget under the pointer through every event filter the program installed (the
// widget overloads of QTest give a widget a lone event, a double click without its first click).
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <iterator>
#include <utility>

#include "tests/support/WindowActivation.h"

namespace qvtest {

// The widget's window, shown, and the point in it (the widget's centre by default).
inline QWindow* GestureWindow(QWidget* widget) {
  AwaitPopupKeyboard();
  QWidget* window = widget->window();
  if (!window->isVisible()) window->show();
  (void)QTest::qWaitForWindowExposed(window);
  return window->windowHandle();
}
inline QPoint GesturePoint(QWidget* widget, QPoint at) {
  if (at.isNull()) at = widget->rect().center();
  return widget->window()->mapFromGlobal(widget->mapToGlobal(at));
}

// Press and release of a button (the left by default) at the widget's place, with the keys held:
// two deliveries, with what the press posted handled before the release, as a hand is slower
// than the event loop.
inline void UserClick(QWidget* widget, QPoint at = {}, Qt::KeyboardModifiers modifiers = {},
                      Qt::MouseButton button = Qt::LeftButton) {
  QWindow* window = GestureWindow(widget);
  const QPoint point = GesturePoint(widget, at);
  QTest::mousePress(window, button, modifiers, point);
  QTest::mouseRelease(window, button, modifiers, point);
}

// A click posted to the widget's window, handled when the event loop next turns: inside a modal
// dialog, a button that closes it frees it only after its exec() has returned.
inline void PostedUserClick(QWidget* widget, QPoint at = {}) {
  QWindow* window = GestureWindow(widget);
  const QPoint point = GesturePoint(widget, at);
  const QPoint global = window->mapToGlobal(point);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(window, new QMouseEvent(type, QPointF(point), QPointF(global), Qt::LeftButton,
                                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                        Qt::NoModifier));
}

// The pointer moved onto the widget's place (its centre by default), through its window as a hand
// moves it: the widget gets the move, and a hint when the pointer rests. QTest::mouseMove on a widget
// warps the real pointer instead, whose moves a desktop delivers late and merges, and drops when they
// end where the pointer already was.
inline void UserHover(QWidget* widget, QPoint at = {}) {
  QWindow* window = GestureWindow(widget);
  QTest::mouseMove(window, GesturePoint(widget, at));
}

// A double click: press, release, press (with the double click), release.
inline void UserDoubleClick(QWidget* widget, QPoint at = {}) {
  QWindow* window = GestureWindow(widget);
  QTest::mouseDClick(window, Qt::LeftButton, {}, GesturePoint(widget, at));
}

// A key (with the keys held) pressed in the widget that has the focus; what it ignores goes on to
// its parents. A drop-down list the key opens (Alt+Down, F4) has the keyboard once this returns, as
// it has for the hand's next key.
inline void UserKey(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  AwaitPopupKeyboard();
  focus->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(focus, key, modifiers);
  AwaitPopupKeyboard();
}

// A key with the keys held, through the window, stroke by stroke as the keyboard sends them: the
// held keys down, the key down and up, the held keys up, each handled before the next. A window
// that closes and frees itself on a stroke (any key closes the about box, Shift alone too) gets
// none of the later strokes; QTest's key click would send them to the window it was given, freed
// by then (its deferred deletion runs between two strokes). False when the window went.
inline bool WindowKeyStrokes(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  static constexpr std::pair<Qt::KeyboardModifier, Qt::Key> kHeld[] = {
      {Qt::ShiftModifier, Qt::Key_Shift}, {Qt::ControlModifier, Qt::Key_Control}, {Qt::AltModifier, Qt::Key_Alt}, {Qt::MetaModifier, Qt::Key_Meta}};
  const QPointer<QWindow> target = window;
  const auto stroke = [&target](bool press, Qt::Key code, Qt::KeyboardModifiers held, const QString& text) {
    if (!target) return false;
    QTest::simulateEvent(target.data(), press, code, held, text, false);
    return true;
  };
  Qt::KeyboardModifiers held;
  for (const auto& [modifier, code] : kHeld) {
    if (!(modifiers & modifier)) continue;
    if (!stroke(true, code, held, {})) return false;
    held |= modifier;
  }
  const char ascii = QTest::keyToAscii(key);
  const QString text = ascii ? QString(QChar::fromLatin1(ascii)) : QString();
  if (!stroke(true, key, modifiers, text) || !stroke(false, key, modifiers, text)) return false;
  for (auto it = std::rbegin(kHeld); it != std::rend(kHeld); ++it) {
    if (!(modifiers & it->first)) continue;
    if (!stroke(false, it->second, held, {})) return false;
    held &= ~it->first;
  }
  return bool(target);
}

// A key with the keys held, pressed in the widget's window: the window hands it to the widget
// with the focus (given to `focus` first when it is set), as the keyboard does. A list it opens
// has the keyboard once this returns.
inline void UserWindowKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {}, QWidget* focus = nullptr) {
  QWindow* window = GestureWindow(widget);
  if (focus) focus->setFocus(Qt::OtherFocusReason);
  (void)WindowKeyStrokes(window, key, modifiers);
  AwaitPopupKeyboard();
}

// Text typed in the widget's window, character by character, to the widget with the focus.
inline void UserType(QWidget* widget, const QString& text) {
  QWindow* window = GestureWindow(widget);
  for (const QChar c : text) {
    const char latin = c.toLatin1();
    const Qt::Key key = latin >= 'a' && latin <= 'z' ? Qt::Key(Qt::Key_A + (latin - 'a')) : Qt::Key(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
  }
}

// A click of the X server's own (xdotool) at the global point: the pointer moved there first, the
// click sent once the move has arrived. xdotool's wait for the move (--sync) never ends when the
// pointer is there already (it gives up after some 20 s): the move is then left out. False when
// xdotool fails.
inline bool XClickAt(QPoint global) {
  QStringList arguments;
  if (QCursor::pos() != global)
    arguments << QStringLiteral("mousemove") << QStringLiteral("--sync") << QString::number(global.x())
              << QString::number(global.y());
  arguments << QStringLiteral("click") << QStringLiteral("1");
  return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

}  // namespace qvtest
