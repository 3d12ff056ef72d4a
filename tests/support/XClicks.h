#pragma once
// An X server click on one of the program's windows, waited for until the program has read and
// handled it: a hand's next gesture comes after the program took in the last one, however late a
// busy machine delivers the click (a fixed pause after it is sometimes too short). A click that may
// land on something of the window manager's (a frame) is no click of the program's: XClickAt.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QWindow>

#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"

namespace qvtest {

// How many mouse button releases the program's windows have taken in since the first click waited
// for (Qt reads them from the X server's core or XInput events alike).
class XButtonReleases : public QObject {
 public:
  static XButtonReleases& Instance() {
    static XButtonReleases watch;
    return watch;
  }
  quint64 Count() const { return count_; }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && event->spontaneous() && watched->isWindowType()) ++count_;
    return false;
  }

 private:
  XButtonReleases() { QCoreApplication::instance()->installEventFilter(this); }
  quint64 count_ = 0;
};

// The X server's click at the global point, once the program has handled its release (a window
// of the program's is there): false when xdotool fails or the release never came.
[[nodiscard]] inline bool XClickHandled(QPoint global, int ceilingMs = kWaitCeilingMs) {
  XButtonReleases& releases = XButtonReleases::Instance();
  const quint64 before = releases.Count();
  if (!XClickAt(global)) return false;
  const bool read = WaitFor([&] { return releases.Count() > before; }, ceilingMs);
  Flush();
  return read;
}

}  // namespace qvtest
