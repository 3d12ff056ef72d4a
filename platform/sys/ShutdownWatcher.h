#pragma once
// Closes the program in order when the system ends it: SIGTERM (a service stop, a log-out, a
// shut-down, `kill`), SIGHUP (the session or terminal went away) and, in a program with windows,
// the session manager's request, which the program forwards to RequestClose. The watcher never
// closes anything itself while its owner answers: it asks the owner, on the main thread, through
// closeRequested, and only ends the event loops when the owner does not close in time. Every
// wait in it is a timer of the main thread's event loop, so each is bounded and none blocks.
//
// Signal handlers are process-wide: one watcher is active at a time (a second one stays inert).
// Create it on the main thread, after the application object.

#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace sys {

class TShutdownWatcher : public QObject {
  Q_OBJECT
 public:
  enum class Reason { Terminate, HangUp, SessionEnd };
  Q_ENUM(Reason)

  static constexpr int DefaultWorkWaitMs = 10000;
  static constexpr int DefaultCloseWaitMs = 20000;
  // The exit status of the event loops when the owner did not close within the close wait.
  static constexpr int ForcedExitStatus = 1;

  // Installs the handlers of SIGTERM and SIGHUP (the earlier ones come back on destruction).
  explicit TShutdownWatcher(QObject* parent = nullptr);
  ~TShutdownWatcher() override;
  TShutdownWatcher(const TShutdownWatcher&) = delete;
  TShutdownWatcher& operator=(const TShutdownWatcher&) = delete;

  static TShutdownWatcher* Instance();  // the active watcher, or null
  bool IsActive() const { return m_active; }

  // Takes SIGTERM and SIGHUP back after a library has put handlers of its own over the
  // watcher's (a database client that shuts its engine down on SIGTERM does so when it first
  // connects). The handlers restored on destruction stay those from before the watcher.
  void ClaimSignals();

  // True from the first request on, so that the program's clean-up knows why it ends.
  bool Ending() const { return m_ending; }
  // True from the moment SIGTERM or SIGHUP reached the active watcher, before the main thread
  // has read it: a wait that blocks the main thread (a server that does not answer) asks this
  // to end early. Callable from any thread.
  static bool SignalReceived();
  Reason LastReason() const { return m_reason; }

  // The owner's work that must end before the program closes (a save, a commit, a document
  // being made): a request that arrives meanwhile says so at once (workMustEnd, for the work
  // to stop at its next step) and waits until every BeginWork has had its EndWork, at most the
  // work wait, before asking to close.
  void BeginWork();
  void EndWork();
  bool WorkRunning() const { return m_work > 0; }

  void SetWorkWaitMs(int ms) { m_workWait.setInterval(ms); }
  // How long the owner has to end its event loop once asked; then the watcher ends every
  // running event loop with ForcedExitStatus.
  void SetCloseWaitMs(int ms) { m_closeWait.setInterval(ms); }

  static QString ReasonText(Reason reason);  // "SIGTERM", "SIGHUP", "session end"

 public slots:
  // Thread-safe. The first request asks the owner to close; one arriving while the program
  // is already closing ends the event loops at once (status 0), as a second SIGTERM expects.
  void RequestClose(sys::TShutdownWatcher::Reason reason);

 signals:
  // Emitted on the main thread, once per close: close the main window, or quit, as a normal
  // close does. Without a receiver the watcher quits the event loops itself (status 0).
  void closeRequested(sys::TShutdownWatcher::Reason reason);
  // Emitted on the main thread when a request waits for the running work: stop it soon.
  void workMustEnd(sys::TShutdownWatcher::Reason reason);

 private:
  void readSignals();
  void askClose();
  void closeTimedOut();
  void loopEnded();

  bool m_active = false;
  bool m_ending = false;
  int m_work = 0;  // works begun and not ended
  Reason m_reason = Reason::Terminate;
  QSocketNotifier* m_notifier = nullptr;
  QTimer m_workWait;
  QTimer m_closeWait;
};

}  // namespace sys
