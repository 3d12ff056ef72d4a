#include "app/ui/uProgressPanel.h"

#include <QApplication>
#include <QWindow>
#include <algorithm>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/uForm_Draw.h"
#include "platform/sys/ShutdownWatcher.h"

TProgressPanel::TProgressPanel(QWidget* window) : QFrame(window) {
  setObjectName(QStringLiteral("Panel_Progress"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  Label_Progress = new QLabel(this);
  Label_Progress->setObjectName(QStringLiteral("Label_Progress"));
  Label_Progress->setWordWrap(true);
  ProgressBar_Work = new QProgressBar(this);
  ProgressBar_Work->setObjectName(QStringLiteral("ProgressBar_Work"));
  layout->addWidget(Label_Progress);
  layout->addWidget(ProgressBar_Work);
  hide();
}

void TProgressPanel::Start(const QString& text, int maximum) {
  Label_Progress->setText(text);
  ProgressBar_Work->setRange(0, std::max(0, maximum));
  ProgressBar_Work->setValue(0);
  Place();
  show();
  raise();
}

void TProgressPanel::SetPosition(int position) {
  if (ProgressBar_Work->maximum() <= 0) return;
  // The bar repaints itself at once on every visible change; it is painted with the window
  // instead, at most every TWindowProgress::PaintEveryMs.
  ProgressBar_Work->setUpdatesEnabled(false);
  ProgressBar_Work->setValue(std::clamp(position, 0, ProgressBar_Work->maximum()));
  ProgressBar_Work->setUpdatesEnabled(true);
}

void TProgressPanel::Place() {
  QWidget* window = parentWidget();
  if (!window) return;
  const int w = std::min(480, std::max(200, window->width() - 80));
  resize(w, sizeHint().height());
  move((window->width() - w) / 2, std::max(0, window->height() - height() - 150));
}

namespace {

// Swallows the user's input to one window (its widgets and its window-system window).
class TInputRefuser : public QObject {
 public:
  explicit TInputRefuser(QWidget* window) : window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
};

// A double click is refused as every other press.
bool TInputRefuser::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      break;
    default:
      return false;
  }
  if (!window_) return false;
  if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window() == window_;
  if (auto* window = qobject_cast<QWindow*>(watched)) return window == window_->windowHandle();
  return false;
}

}  // namespace

void TWindowProgress::Begin(QWidget* window, const QString& text, int maximum) {
  if (depth_++ > 0) {
    // Nested work counts its own steps under the outer text.
    if (panel_ && panel_->isVisible()) panel_->ProgressBar_Work->setRange(0, std::max(0, maximum));
    return;
  }
  if (!window) return;
  if (!panel_ || panel_->parentWidget() != window) {
    delete panel_.data();
    panel_ = new TProgressPanel(window);
  }
  panel_->Start(text, maximum);
  delete refuser_.data();
  refuser_ = new TInputRefuser(window);
  qApp->installEventFilter(refuser_);
  sincePaint_.invalidate();
  paint();
}

bool TWindowProgress::Progress(int position) {
  if (panel_ && depth_ > 0) {
    panel_->SetPosition(position);
    if (!sincePaint_.isValid() || sincePaint_.elapsed() >= PaintEveryMs) paint();
  }
  return !SystemEnding();
}

void TWindowProgress::End() {
  if (depth_ == 0 || --depth_ > 0) return;
  // What the user sent since the last paint is refused too, not handed to the page after the work.
  if (refuser_) QApplication::processEvents();
  delete refuser_.data();
  if (panel_) panel_->hide();
}

void TWindowProgress::paint() {
  sincePaint_.start();
  // Paints, timers and the shut-down watcher's pipe are served; clicks and keys in the window are
  // refused (the filter installed by Begin).
  QApplication::processEvents(refuser_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

TWindowProgress& WindowProgress() {
  static TWindowProgress progress;
  return progress;
}

TWorkBeforeEnd::TWorkBeforeEnd(std::function<void()> stop) : watcher_(sys::TShutdownWatcher::Instance()) {
  if (!watcher_) return;
  watcher_->BeginWork();
  stop_ = QObject::connect(watcher_.data(), &sys::TShutdownWatcher::workMustEnd, watcher_.data(),
                           [stop = std::move(stop)] {
                             if (stop) stop();
                           });
}

TWorkBeforeEnd::~TWorkBeforeEnd() {
  if (!watcher_) return;
  QObject::disconnect(stop_);
  // From the event loop: the close it may start frees what the work's callers still hold.
  QTimer::singleShot(0, watcher_.data(), [watcher = watcher_] {
    if (watcher) watcher->EndWork();
  });
}

bool SystemEnding() {
  const sys::TShutdownWatcher* watcher = sys::TShutdownWatcher::Instance();
  return sys::TShutdownWatcher::SignalReceived() || (watcher && watcher->Ending()) ||
         (Form_Draw && Form_Draw->ClosingForSystem());
}

// moc's code for the classes of uProgressPanel.h, compiled in this unit rather than a unit of its own.
#include "moc_uProgressPanel.cpp"
