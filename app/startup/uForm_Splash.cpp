/*
 * Shows the start-up splash with its progress bar and keeps it up for a minimum time. Start
 * records the moment of showing, SplashStep advances the bar through the global Form_Splash, and
 * WaitUntilCanClose holds the caller until the form accepts a close. Time comes from the
 * replaceable SplashClock, which both the check and the wait use.
 */
#include "app/startup/uForm_Splash.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QThread>

#include "app/uManager.h"
#include "app/uTextOr.h"
#include "app/ui/uSkinManager.h"

TForm_Splash* Form_Splash = nullptr;

namespace {
// The timer is static and starts once, so the lambdas need no capture and ResetSplashClock
// restores the functions without setting the elapsed time back to zero.
TSplashClock systemClock() {
  static QElapsedTimer timer;
  if (!timer.isValid()) timer.start();
  return {[] { return timer.elapsed(); }, [](int ms) { QThread::msleep(ulong(ms)); }};
}
}  // namespace

TSplashClock SplashClock = systemClock();

void ResetSplashClock() { SplashClock = systemClock(); }

TForm_Splash::TForm_Splash(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("Form_Splash");
  // An accepted close deletes the form, so it must be created with new; the destructor then clears
  // Form_Splash.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(ClientWidth, ClientHeight);
  setMinimumSize(ClientWidth, ClientHeight);

  Image_Background = new TImage(this);
  Image_Background->setObjectName("Image_Background");
  Image_Background->setGeometry(rect());
  Image_Background->Paint = [this](QPainter& p) { SkinManager()->PaintBackground(p, Image_Background->size(), 1, 0, 0); };

  ProgressBar_Load = new QProgressBar(this);
  ProgressBar_Load->setObjectName("ProgressBar_Load");
  ProgressBar_Load->setGeometry(112, ClientHeight - 110, ClientWidth - 224, 24);
  ProgressBar_Load->setTextVisible(true);
  ProgressBar_Load->setAlignment(Qt::AlignCenter);
  // A black bar on the splash's black band: its edge and the progress must stand out from it.
  ProgressBar_Load->setStyleSheet(QStringLiteral(
      "QProgressBar { border: 1px solid #9a9a9a; background: black; color: white; font-weight: bold; }"
      "QProgressBar::chunk { background: #2b78b0; }"));

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect full = screen->geometry();
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    int top = (full.height() + caption - ClientHeight) / 2;
    int left = (full.width() - ClientWidth) / 2;
    // A splash larger than the screen gives a negative offset, which also becomes 0, so its top
    // left corner stays visible.
    if (top <= 4) top = 0;
    if (left <= 4) left = 0;
    move(full.left() + left, full.top() + top);
  }
  SetRoundRegion(this, 76);
  if (Manager) Manager->ApplyLanguage();
  // Shown before any page: in the language start-up took from the settings or the desktop.
  ProgressBar_Load->setFormat(TextOr("_Lib_Load_In_Progress", "Load in progress, please wait..."));
  Form_Splash = this;
}

TForm_Splash::~TForm_Splash() {
  // Only the form the global points to clears it, so deleting an older splash leaves a newer one
  // registered.
  if (Form_Splash == this) Form_Splash = nullptr;
}

void TForm_Splash::Start() {
  ProgressBar_Load->setRange(0, Steps);
  ProgressBar_Load->setValue(1);
  show();
  raise();
  startedAt_ = SplashClock.Now();
}

void TForm_Splash::Step() {
  // Steps beyond the maximum are ignored and the bar stays full.
  if (ProgressBar_Load->value() < ProgressBar_Load->maximum()) ProgressBar_Load->setValue(ProgressBar_Load->value() + 1);
}

// A negative startedAt_ means the splash has not started, and it then refuses to close.
bool TForm_Splash::CanClose() const { return startedAt_ >= 0 && SplashClock.Now() - startedAt_ >= MinimumShowMs; }

void TForm_Splash::WaitUntilCanClose() {
  // Start must have run before this, or the condition stays false. Handling events between the
  // short sleeps keeps the splash painted while it waits.
  while (!CanClose()) {
    SplashClock.Sleep(1);
    QApplication::processEvents();
  }
}

void TForm_Splash::closeEvent(QCloseEvent* event) {
  if (CanClose())
    event->accept();
  else
    event->ignore();
}

void TForm_Splash::resizeEvent(QResizeEvent*) { Image_Background->setGeometry(rect()); }

void SplashStep() {
  // Loading code may report steps without a splash: before it is made or after it has closed, this
  // does nothing.
  if (!Form_Splash) return;
  Form_Splash->Step();
  QApplication::processEvents();
}

// moc's code for the classes of uForm_Splash.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Splash.cpp"
