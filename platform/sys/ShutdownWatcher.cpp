#include "platform/sys/ShutdownWatcher.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sys {

namespace {
// The self-pipe: the handler only writes the signal's number, the main thread reads it.
int g_pipe[2] = {-1, -1};
struct sigaction g_oldTerm;
struct sigaction g_oldHup;
TShutdownWatcher* g_instance = nullptr;
volatile std::sig_atomic_t g_signalled = 0;

void onSignal(int signal) {
  const int saved = errno;
  g_signalled = 1;
  const char byte = char(signal);
  // A full pipe already holds a request: dropping this one loses nothing.
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

bool install(int signal, struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return ::sigaction(signal, &action, old) == 0;
}
}  // namespace

TShutdownWatcher::TShutdownWatcher(QObject* parent) : QObject(parent) {
  m_workWait.setTimerType(Qt::PreciseTimer);
  m_closeWait.setTimerType(Qt::PreciseTimer);
  m_workWait.setSingleShot(true);
  m_workWait.setInterval(DefaultWorkWaitMs);
  m_closeWait.setSingleShot(true);
  m_closeWait.setInterval(DefaultCloseWaitMs);
  connect(&m_workWait, &QTimer::timeout, this, &TShutdownWatcher::askClose);
  connect(&m_closeWait, &QTimer::timeout, this, &TShutdownWatcher::closeTimedOut);
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &TShutdownWatcher::loopEnded);

  if (g_instance) {
    qWarning("A shut-down watcher is active already; this one stays inert");
    return;
  }
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    qWarning("The shut-down watcher cannot make its pipe: %s", strerror(errno));
    return;
  }
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &TShutdownWatcher::readSignals);
  install(SIGTERM, &g_oldTerm);
  install(SIGHUP, &g_oldHup);
  g_instance = this;
  m_active = true;
}

TShutdownWatcher::~TShutdownWatcher() {
  if (!m_active) return;
  // The handlers go first: none may write into a closed pipe.
  ::sigaction(SIGTERM, &g_oldTerm, nullptr);
  ::sigaction(SIGHUP, &g_oldHup, nullptr);
  delete m_notifier;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
  g_instance = nullptr;
  g_signalled = 0;
}

TShutdownWatcher* TShutdownWatcher::Instance() { return g_instance; }

bool TShutdownWatcher::SignalReceived() { return g_instance && g_signalled != 0; }

void TShutdownWatcher::ClaimSignals() {
  if (!m_active) return;
  install(SIGTERM, nullptr);
  install(SIGHUP, nullptr);
}

QString TShutdownWatcher::ReasonText(Reason reason) {
  switch (reason) {
    case Reason::Terminate: return QStringLiteral("SIGTERM");
    case Reason::HangUp: return QStringLiteral("SIGHUP");
    case Reason::SessionEnd: return QStringLiteral("session end");
  }
  return QString();
}

void TShutdownWatcher::readSignals() {
  char bytes[64];
  ssize_t n;
  bool any = false;
  Reason reason = Reason::Terminate;
  while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      // Signals that arrive together make one request; a later read makes the next.
      if (!any) reason = bytes[i] == SIGHUP ? Reason::HangUp : Reason::Terminate;
      any = true;
    }
  }
  if (any) RequestClose(reason);
}

void TShutdownWatcher::RequestClose(Reason reason) {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, [this, reason] { RequestClose(reason); }, Qt::QueuedConnection);
    return;
  }
  if (m_ending) {
    // The owner is closing already (or waits for its work): end the event loops now.
    m_workWait.stop();
    m_closeWait.stop();
    QCoreApplication::exit(0);
    return;
  }
  m_ending = true;
  m_reason = reason;
  if (WorkRunning()) {
    m_workWait.start();  // EndWork or the time-out goes on
    emit workMustEnd(reason);
    return;
  }
  askClose();
}

void TShutdownWatcher::BeginWork() { ++m_work; }

void TShutdownWatcher::EndWork() {
  if (m_work > 0) --m_work;
  if (!WorkRunning() && m_ending && m_workWait.isActive()) {
    m_workWait.stop();
    askClose();
  }
}

void TShutdownWatcher::askClose() {
  m_closeWait.start();
  if (isSignalConnected(QMetaMethod::fromSignal(&TShutdownWatcher::closeRequested)))
    emit closeRequested(m_reason);
  else
    QCoreApplication::exit(0);
}

void TShutdownWatcher::closeTimedOut() {
  qWarning("The program did not close within %d ms of the %s request; its event loops are ended",
           m_closeWait.interval(), qPrintable(ReasonText(m_reason)));
  QCoreApplication::exit(ForcedExitStatus);
}

void TShutdownWatcher::loopEnded() {
  m_workWait.stop();
  m_closeWait.stop();
}

}  // namespace sys

// moc's code for the classes of ShutdownWatcher.h, compiled in this unit rather than a unit of its own.
#include "moc_ShutdownWatcher.cpp"
