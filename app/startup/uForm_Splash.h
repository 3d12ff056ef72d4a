// The splash window shown while start-up builds the program: background, progress bar, and a
// minimum showing time so that a fast start does not flash it.
#pragma once

#include <QWidget>

#include <functional>

class QProgressBar;
class TImage;

// Milliseconds on a monotonic clock and a sleep of the user-interface thread; tests replace it.
struct TSplashClock {
  std::function<qint64()> Now;
  std::function<void(int ms)> Sleep;
};
extern TSplashClock SplashClock;
void ResetSplashClock();

class TForm_Splash : public QWidget {
  Q_OBJECT
 public:
  static constexpr int ClientWidth = 1024, ClientHeight = 743, Steps = 27, MinimumShowMs = 1500;

  explicit TForm_Splash(QWidget* parent = nullptr);
  ~TForm_Splash() override;

  TImage* Image_Background = nullptr;
  QProgressBar* ProgressBar_Load = nullptr;

  // Progress at step 1 of 27, the window shown, the minimum time started.
  void Start();
  void Step();
  // True once the minimum time has passed since Start.
  bool CanClose() const;
  // Sleeps 1 ms and processes messages in turn until the splash may close.
  void WaitUntilCanClose();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  qint64 startedAt_ = -1;
};

// The one splash window while start-up runs; null before and after.
extern TForm_Splash* Form_Splash;

// Advances the splash's progress by one step and processes pending messages.
void SplashStep();
