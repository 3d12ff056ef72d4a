#include "Comp/ui/AA_ListTypeAhead.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>

namespace {

// Watches the keys of the whole application: the list boxes are made anywhere, by any window.
class TListTypeAhead : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    QComboBox* list = widget ? ListBoxOf(widget) : nullptr;
    if (!list) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool open = widget != list;
    if (key->key() == Qt::Key_Space && plain && Searching(list)) {
      if (event->type() == QEvent::ShortcutOverride) return true;  // the open list's own choice by blank
      searched_ = list;
      clock_.start();
      if (!open) {
        // The closed list searches on with the blank as with any other letter, and says so.
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(list, &letter);
      } else {
        list->view()->keyboardSearch(QStringLiteral(" "));
        ChooseHighlighted(list);
      }
      return true;
    }
    if (event->type() != QEvent::KeyPress) return false;
    if (open && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !(key->modifiers() & Qt::ControlModifier)) {
      // Tab leaves the open list with the row it shows, and goes on to the next control as from
      // the closed list.
      ChooseHighlighted(list);
      list->hidePopup();
      QKeyEvent tab(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
      QCoreApplication::sendEvent(list, &tab);
      return true;
    }
    if (plain && !key->text().isEmpty() && key->text().at(0).isPrint() && key->key() != Qt::Key_Space) {
      searched_ = list;
      clock_.start();
      if (open) {
        // The row found in the open list is the one chosen, as in the closed list: whatever
        // closes the list then (a click elsewhere, a button) keeps it.
        list->view()->keyboardSearch(key->text());
        ChooseHighlighted(list);
        return true;
      }
    }
    return false;
  }

 private:
  // The non-editable list box the widget is, or whose open list it is.
  static QComboBox* ListBoxOf(QWidget* widget) {
    auto* list = qobject_cast<QComboBox*>(widget);
    if (!list) {
      auto* view = qobject_cast<QAbstractItemView*>(widget);
      if (!view) return nullptr;
      for (QWidget* up = view->parentWidget(); up && !list; up = up->parentWidget()) list = qobject_cast<QComboBox*>(up);
      if (list && list->view() != view) list = nullptr;
    }
    return list && !list->isEditable() ? list : nullptr;
  }
  // The open list's highlighted row becomes the list box's own.
  static void ChooseHighlighted(QComboBox* list) {
    const QModelIndex row = list->view()->currentIndex();
    if (row.isValid() && row.row() != list->currentIndex()) list->setCurrentIndex(row.row());
  }
  // A letter was typed into the list within the interval that goes on with a search.
  bool Searching(const QComboBox* list) const {
    return searched_ == list && clock_.isValid() && clock_.elapsed() < QApplication::keyboardInputInterval();
  }

  QPointer<QComboBox> searched_;
  QElapsedTimer clock_;
};

}  // namespace

void InstallListTypeAhead() {
  static QPointer<TListTypeAhead> installed;
  if (installed || !qApp) return;
  installed = new TListTypeAhead(qApp);
  qApp->installEventFilter(installed);
}
