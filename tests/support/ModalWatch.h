#pragma once
// Keeps a widget test that walks the program from hanging. A modal dialog other than a message
// dialog (those are MessageDialogAnswerer's) gets the answer queued for its class; one that
// nobody expects is closed with Cancel after `Patience` ms and its class recorded in `Stray`, so
// the test fails naming it. An answer that runs (an expected one, or the test's own through
// Answering) is never cut short, however long a busy machine makes it: Patience counts from its
// end. A thread ends the process with a message when the event loop has not turned for
// `StallSeconds` (an endless loop in the program), instead of waiting for ctest's time-out.
//   qvtest::ModalWatch modals;
//   modals.Expect("TForm_Selection_Type_Centrifuge", [](QWidget* w) { ... click OK ... });

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qvtest {

class ModalWatch {
 public:
  using Action = std::function<void(QWidget* dialog)>;

  explicit ModalWatch(int patienceMs = 3000, int stallSeconds = 60) : Patience(patienceMs), StallSeconds(stallSeconds) {
    beat();
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
    watchdog_ = std::thread([this] { watch(); });
  }
  ~ModalWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
  }
  ModalWatch(const ModalWatch&) = delete;
  ModalWatch& operator=(const ModalWatch&) = delete;

  // The next modal dialog that inherits `className` gets `action` (once).
  void Expect(const char* className, Action action) { expected_.push_back({className, std::move(action)}); }
  // Runs the test's own answer to `dialog` (one it found itself rather than through Expect): the
  // dialog is not taken for a stray while the answer runs.
  template <class Answer>
  void Answering(QWidget* dialog, Answer&& answer) {
    answering_.append(dialog);
    answer();
    answering_.removeOne(dialog);
    if (seen_ == dialog) since_.restart();
  }
  // Expected dialogs that never showed.
  QStringList Unanswered() const {
    QStringList names;
    for (const Expected& e : expected_) names << QString::fromLatin1(e.className);
    return names;
  }
  // What the test is doing, named in the stall message.
  void SetStage(const QString& stage) {
    std::lock_guard<std::mutex> lock(mutex_);
    stage_ = stage.toStdString();
  }

  int Patience;
  int StallSeconds;
  QStringList Stray;  // classes of the modal dialogs nobody expected, closed with Cancel

 private:
  struct Expected {
    const char* className;
    Action action;
  };

  static bool isMessageDialog(QWidget* w) { return w->inherits("TMessageForm"); }

  void beat() { lastBeat_ = std::chrono::steady_clock::now().time_since_epoch().count(); }

  void tick() {
    beat();
    QWidget* w = QApplication::activeModalWidget();
    if (!w || isMessageDialog(w) || !w->isVisible()) {
      seen_ = nullptr;
      return;
    }
    if (w != seen_) {
      seen_ = w;
      since_.start();
      answered_ = false;
    }
    if (answering_.contains(w)) {
      answered_ = true;
      since_.restart();
      return;
    }
    if (answered_) {
      // An answered dialog that refuses to close is as stuck as an unexpected one.
      if (since_.elapsed() < Patience) return;
    } else if (!expected_.empty() && w->inherits(expected_.front().className)) {
      const Action action = std::move(expected_.front().action);
      expected_.pop_front();
      answered_ = true;
      since_.restart();
      QPointer<QWidget> dialog(w);
      QTimer::singleShot(0, &timer_, [this, action, dialog] {
        if (dialog) Answering(dialog, [&] { action(dialog); });
      });
      return;
    } else if (since_.elapsed() < Patience) {
      return;
    }
    Stray << QString::fromLatin1(w->metaObject()->className());
    if (auto* d = qobject_cast<QDialog*>(w)) d->QDialog::done(QDialog::Rejected);  // past any refusing override
    else w->close();
    seen_ = nullptr;
  }

  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, std::chrono::seconds(1));
      if (stop_) break;
      const auto last = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastBeat_.load()));
      if (std::chrono::steady_clock::now() - last > std::chrono::seconds(StallSeconds)) {
        std::fprintf(stderr, "The event loop has not turned for %d s (%s): the program is stuck; ending the test.\n",
                     StallSeconds, stage_.c_str());
        std::fflush(stderr);
        std::abort();
      }
    }
  }

  QTimer timer_;
  std::deque<Expected> expected_;
  QPointer<QWidget> seen_;
  QList<const QWidget*> answering_;  // dialogs whose answer runs (compared, never used)
  QElapsedTimer since_;
  bool answered_ = false;
  std::atomic<long long> lastBeat_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::string stage_;
  std::thread watchdog_;
};

}  // namespace qvtest
