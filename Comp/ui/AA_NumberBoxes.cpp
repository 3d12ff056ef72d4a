/*
 * Makes a left double click in a spin box select the whole number, sign included. An event filter
 * on the application first lets the line edit handle the click itself, then widens the selection
 * that the edit has made.
 */
#include "Comp/ui/AA_NumberBoxes.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>

namespace {

// Watches the whole application: the spin boxes are made anywhere, by any window.
class TWholeNumberDoubleClick : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick || handling_) return false;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
      return false;
    // The line edit takes the word under the pointer; its sign goes with it.
    handling_ = true;
    // Sending goes through this same filter once more; handling_ lets that second pass reach the
    // edit instead of looping.
    QCoreApplication::sendEvent(edit, event);
    handling_ = false;
    const int start = edit->selectionStart();
    const QString text = edit->text();
    // When the edit selects the 9 of "-9", at position 1, the minus before it makes the selection
    // start at 0 with length 2.
    if (start > 0 && edit->hasSelectedText()) {
      const QLocale locale = edit->locale();
      const QString before = text.mid(start - 1, 1);
      if (before == locale.negativeSign() || before == locale.positiveSign() || before == QLatin1String("-") ||
          before == QLatin1String("+"))
        edit->setSelection(start - 1, int(edit->selectedText().size()) + 1);
    }
    return true;
  }

 private:
  bool handling_ = false;
};

}  // namespace

void InstallWholeNumberDoubleClick() {
  static QPointer<TWholeNumberDoubleClick> installed;
  if (installed || !qApp) return;
  installed = new TWholeNumberDoubleClick(qApp);
  qApp->installEventFilter(installed);
}
