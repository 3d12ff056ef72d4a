#pragma once
// The progress of long work in the main window: what is being done and how far it is, in a panel
// over the page, while the window keeps being painted. The core asks for it through
// TCoreServices::BeginProgress, Progress and EndProgress (app/uCoreServices.h).

#include <QElapsedTimer>
#include <QFrame>
#include <QMetaObject>
#include <QPointer>

#include <functional>

#include "platform/sys/ShutdownWatcher.h"

class QLabel;
class QProgressBar;
class QWidget;

class TProgressPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TProgressPanel(QWidget* window);
  QLabel* Label_Progress = nullptr;
  QProgressBar* ProgressBar_Work = nullptr;

  void Start(const QString& text, int maximum);
  void SetPosition(int position);
  // Centred low over the window's content.
  void Place();
};

// The main window's progress, nested: the outermost work's text stays, the bar counts the
// innermost work's steps. Between positions the
// window is painted again at most every PaintEveryMs. Clicks and keys made in the window while the
// work runs are refused, never carried out once it has ended on whatever page then shows (other
// windows, such as a question the work asks, take theirs). Progress answers false once the system
// asked the program to end.
class TWindowProgress {
 public:
  static constexpr int PaintEveryMs = 40;
  void Begin(QWidget* window, const QString& text, int maximum);
  bool Progress(int position);
  void End();
  bool Running() const { return depth_ > 0; }
  TProgressPanel* Panel() const { return panel_; }

 private:
  void paint();
  int depth_ = 0;
  QPointer<TProgressPanel> panel_;
  QPointer<QObject> refuser_;  // the filter refusing the window's input while the work runs
  QElapsedTimer sincePaint_;
};

// The one progress of the main window (used by the user interface's core services).
TWindowProgress& WindowProgress();
// Whether the system asked the program to end (the shut-down watcher heard a signal, or the main
// window is closing for the system).
bool SystemEnding();

// Long work of a dialog that the system's request to end waits for (the revision book): the
// request calls stop at once, so that the work ends at its next step, and the close follows
// from the event loop once the scope has ended, never inside the work, whose dialog and queries
// it would free. Does nothing without an active shut-down watcher.
class TWorkBeforeEnd {
 public:
  explicit TWorkBeforeEnd(std::function<void()> stop);
  ~TWorkBeforeEnd();
  TWorkBeforeEnd(const TWorkBeforeEnd&) = delete;
  TWorkBeforeEnd& operator=(const TWorkBeforeEnd&) = delete;

 private:
  QPointer<sys::TShutdownWatcher> watcher_;
  QMetaObject::Connection stop_;
};
