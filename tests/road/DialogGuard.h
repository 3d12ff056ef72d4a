#pragma once
// Bounds the dialogs of a walk through the program. A modal dialog or popup left open past the
// ceiling (nobody answers it, or its answer does not close it: a message box the walk does not
// know, a file dialog that refuses the typed name) is closed with every dialog under it, and the
// test fails naming it, its title and its text, instead of waiting in its event loop for ever.
// An answer that runs is never cut short, however long a busy machine makes it: each key or click
// that reaches the dialog starts its count again.
//   qvtest::DialogGuard dialogs;            // for the whole walk
//   dialogs.Step = "commission";            // named in the failure
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace qvtest {

class DialogGuard {
 public:
  // Generous: a book is printed while its dialog stays open, on a machine that may be busy.
  static constexpr int kCeilingMs = 120000;

  explicit DialogGuard(int ceilingMs = kCeilingMs) : CeilingMs(ceilingMs), input_(this) {
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
    QCoreApplication::instance()->installEventFilter(&input_);
  }
  ~DialogGuard() { QCoreApplication::instance()->removeEventFilter(&input_); }
  DialogGuard(const DialogGuard&) = delete;
  DialogGuard& operator=(const DialogGuard&) = delete;

  // What a user would read of the dialog: its class, title and message.
  static QString Describe(const QWidget* w) {
    QString text = QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") + w->windowTitle() + u'"';
    QString message;
    if (const auto* box = qobject_cast<const QMessageBox*>(w)) message = box->text();
    else if (const auto* label = w->findChild<QLabel*>(QStringLiteral("MessageLabel"))) message = label->text();
    if (!message.isEmpty()) text += QStringLiteral(": ") + message;
    return text;
  }

  int CeilingMs;
  QString Step;        // where the walk is, named in the failure
  QStringList Closed;  // the dialogs closed for being left open, described

 private:
  static QWidget* top() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    return QApplication::activeModalWidget();
  }

  // Sees the keys and clicks that reach the dialog watched: someone answers it.
  class Input : public QObject {
   public:
    explicit Input(DialogGuard* guard) : guard_(guard) {}
    bool eventFilter(QObject* receiver, QEvent* event) override {
      switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
          if (auto* w = qobject_cast<QWidget*>(receiver); w && guard_->watched_ && w->window() == guard_->watched_)
            guard_->since_.restart();
          break;
        default:
          break;
      }
      return false;
    }

   private:
    DialogGuard* guard_;
  };

  void tick() {
    QWidget* w = top();
    if (w != watched_) {
      watched_ = w;
      since_.start();
      return;
    }
    if (!w || since_.elapsed() < CeilingMs) return;
    QStringList stack;
    // The top one first; each closed one gives the one under it back.
    for (int i = 0; i < 20 && (w = top()); ++i) {
      stack << Describe(w);
      if (auto* d = qobject_cast<QDialog*>(w)) d->QDialog::done(QDialog::Rejected);  // past any refusing override
      else w->close();
    }
    Closed << stack;
    ADD_FAILURE() << "a dialog was left open for " << CeilingMs / 1000.0 << " s"
                  << (Step.isEmpty() ? std::string() : " after the step " + Step.toStdString()) << ": "
                  << stack.join(QStringLiteral(", over ")).toStdString() << "; closed";
    watched_ = nullptr;
  }

  QTimer timer_;
  QPointer<QWidget> watched_;
  QElapsedTimer since_;  // since the dialog became the top one, or since its last key or click
  Input input_;
};

}  // namespace qvtest
