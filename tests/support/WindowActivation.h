#pragma once
// A window shown and made active as the window system answers, not as the test declares it.
//
// On a desktop, Qt holds back the end of an activation for a short while when a window loses the
// keyboard (a FocusIn may follow), then deactivates the program unless the X server's FocusIn came
// first. A test that shows its window right after the previous one was hidden, and goes on once Qt
// calls the new window active, can therefore lose the activation in the middle of its gestures when
// the window manager answers late on a busy machine: a cell editor or a drop-down list closes, a drag
// ends. Qt may also call the window active before the X server's FocusIn for it arrives. Only that
// FocusIn, once handled, ends the pending deactivation: ShowActive waits for it.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xproto.h>

#include "tests/support/Waits.h"

namespace qvtest {

// The last window the X server gave the keyboard to, as the program read it. Installed by the test
// main before any window is shown, so that no FocusIn is missed.
class XFocusWatch : public QAbstractNativeEventFilter {
 public:
  static XFocusWatch& Instance() {
    static XFocusWatch watch;
    return watch;
  }
  static void Install() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installNativeEventFilter(&Instance());
  }
  WId Focused() const { return focused_; }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_FOCUS_IN) return false;
    const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
    // Qt ignores these as well: the pointer over a window, the keyboard elsewhere.
    if (focus->detail != XCB_NOTIFY_DETAIL_POINTER) focused_ = focus->event;
    return false;
  }

 private:
  WId focused_ = 0;
};

// Shows the top-level window (when hidden), asks for its activation, and waits until the window
// system has given it the keyboard and the program has taken that in: false at the ceiling, and
// once shown for a window that never takes the keyboard. On the offscreen platform, where no window
// system answers, the program is told the window is active.
[[nodiscard]] inline bool ShowActive(QWidget* window, int ceilingMs = kWaitCeilingMs) {
  window = window->window();
  if (!window->isVisible()) window->show();
  const auto active = [window] {
    return window->windowHandle() && window->windowHandle()->isActive() && QApplication::activeWindow() == window;
  };
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    QApplication::setActiveWindow(window);
    window->activateWindow();
    return WaitFor([window] { return window->isActiveWindow(); }, ceilingMs);
  }
  // A window that refuses the keyboard (a tool window beside the program's) is given it by neither
  // the window manager nor a user: once it is on the screen, there is nothing more to wait for.
  if (window->windowHandle() && window->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
    (void)WaitFor([window] { return !window->windowHandle() || window->windowHandle()->isExposed(); }, ceilingMs);
    Flush();
    return false;
  }
  window->activateWindow();
  const bool answered = WaitFor(
      [&] {
        return window->windowHandle() && XFocusWatch::Instance().Focused() == window->windowHandle()->winId();
      },
      ceilingMs);
  // What the FocusIn started (the activation, the end of a pending deactivation) is handled here.
  Flush();
  return answered && WaitFor(active, ceilingMs);
}

// Waits until the X server's answer to a drop-down list's opening has been handled. A list of the
// Qt::Popup kind takes the keyboard when it opens, and the X server tells the program so with a
// FocusIn for the list's window. What a hand does on the open list comes after that answer; a
// gesture made by the test reaches the program at once and, on a busy machine, could come first:
// the late answer would then take the activation from the window the gesture had moved the focus
// in. The gestures of UserGestures.h call this first.
inline void AwaitPopupKeyboard(int ceilingMs = kWaitCeilingMs) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  QWidget* popup = QApplication::activePopupWidget();
  if (!popup || !popup->windowHandle()) return;
  const WId list = popup->windowHandle()->winId();
  if (XFocusWatch::Instance().Focused() == list) return;
  // A list that closes meanwhile (a late answer may close it) ends the wait as well.
  (void)WaitFor([&] { return XFocusWatch::Instance().Focused() == list || QApplication::activePopupWidget() != popup; },
                ceilingMs);
  Flush();
}

}  // namespace qvtest
