#pragma once
// Runs the drawing calculation on a worker thread without ever killing it. A run computes on
// data it owns (captured by its work function), checks its cancel flag, and hands its result
// to the interface thread tagged with its run number; only the current run's result is
// applied. A run still going after a wait is marked abandoned: its cancel flag is set, its
// late result is dropped when it arrives, and its thread is joined once it ends (or, at the
// latest, when the runner is destroyed).

#include <QObject>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QEventLoop;
class QThread;

class TDrawingCalculationRunner : public QObject {
 public:
  // The calculation: runs on the worker thread, returns its result; it should return early
  // once cancel is set.
  using TWork = std::function<QVariant(const std::atomic<bool>& cancel)>;

  explicit TDrawingCalculationRunner(QObject* parent = nullptr);
  // Cancels every run and joins their threads.
  ~TDrawingCalculationRunner() override;

  // Starts a run (the running flag is set before the thread starts); returns its number.
  // A run still going is abandoned first.
  int Start(TWork work);
  // Set from Start until the current run's completion handler ran or the run was abandoned.
  bool Running() const { return running_; }
  int CurrentRun() const { return current_; }
  // Waits, running an event loop that takes no user input, at most timeoutMs (monotonic
  // clock) for the current run to end. True when no run is going at the end; otherwise the
  // run is abandoned and the answer is false.
  bool WaitForCurrent(int timeoutMs = 5000);
  // Marks the current run abandoned and sets its cancel flag; the running flag clears.
  void Abandon();
  // Threads of ended or abandoned runs still held (an abandoned run's thread until it ends).
  int HeldThreads() const { return static_cast<int>(runs_.size()); }
  int AbandonedRuns() const { return abandoned_; }

  // Completion handler on the interface thread, for the current run only (not abandoned):
  // the run number and its result. The running flag is already clear.
  std::function<void(int run, const QVariant& result)> OnCompleted;

 private:
  struct Run {
    int Number = 0;
    std::shared_ptr<std::atomic<bool>> Cancel;
    QThread* Thread = nullptr;
    bool Abandoned = false;
    bool Ended = false;
  };
  void completed(int number, const QVariant& result);
  void reap();

  std::vector<Run> runs_;
  int current_ = 0;
  int counter_ = 0;
  int abandoned_ = 0;
  bool running_ = false;
  std::vector<QEventLoop*> waits_;
};
