#pragma once
// The ways text reaches a text control, each as the user's own: typed key by key (a letter
// beyond ASCII as the text of a key without a code, as a keyboard layout sends it), an input
// method's commit (as the letters of dead keys arrive on X11), the paste keys Ctrl+V and
// Shift+Insert, the Paste entry of the control's context menu, and a drop.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/Waits.h"
#include "tests/support/WindowActivation.h"

namespace qvtest {

enum class EntryWay { Typed, InputMethod, PasteKeys, ShiftInsert, MenuPaste, Drop };

// Every way, and those that bring the whole text in one go.
inline constexpr EntryWay kEveryEntryWay[] = {EntryWay::Typed,       EntryWay::InputMethod, EntryWay::PasteKeys,
                                              EntryWay::ShiftInsert, EntryWay::MenuPaste,   EntryWay::Drop};
inline constexpr EntryWay kWholeEntryWays[] = {EntryWay::InputMethod, EntryWay::PasteKeys, EntryWay::ShiftInsert,
                                               EntryWay::MenuPaste, EntryWay::Drop};

inline std::string EntryWayName(EntryWay way) {
  switch (way) {
    case EntryWay::Typed: return "typed";
    case EntryWay::InputMethod: return "input method";
    case EntryWay::PasteKeys: return "Ctrl+V";
    case EntryWay::ShiftInsert: return "Shift+Insert";
    case EntryWay::MenuPaste: return "menu Paste";
    case EntryWay::Drop: return "drop";
  }
  return "?";
}

// Where a drop lands: the end of the control's text (a text edit takes it on its viewport).
inline std::pair<QWidget*, QPoint> DropSpotAtEnd(QWidget* control) {
  if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
    QTextCursor end = text->textCursor();
    end.movePosition(QTextCursor::End);
    return {text->viewport(), text->cursorRect(end).center()};
  }
  return {control, QPoint(control->width() - 3, control->height() / 2)};
}

// Runs the Paste entry of the context menu the control opens (shown modal or not).
inline void PasteFromContextMenu(QWidget* control) {
  const bool anyActive = QApplication::activeWindow() != nullptr;
  const auto pasted = std::make_shared<bool>(false);
  auto paste = [pasted] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* action : menu->actions())
      if (action->text().startsWith(QLatin1String("&Paste")) && action->isEnabled()) {
        action->trigger();
        *pasted = true;
      }
    menu->close();
  };
  // A menu run modally is answered from inside its own loop.
  QTimer::singleShot(0, control, paste);
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(control, &event);
  if (!*pasted) paste();  // a menu that only popped up
  QCoreApplication::processEvents();
  EXPECT_TRUE(*pasted) << "no enabled Paste entry in the context menu";
  // The closed menu leaves the control's window active again, as the window system does: that
  // window, never the one QApplication::activeWindow() named before the menu, which may still be
  // a modal dialog's parent while the window system has given the dialog the keyboard already. A
  // window behind a modal dialog never becomes active (the window manager gives the keyboard to
  // the dialog): asking for it again and again waited in vain.
  QWidget* const window = control->window();
  if (!anyActive || !window->isVisible()) return;
  EXPECT_TRUE(ShowActive(window))
      << "the keyboard's window is "
      << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName().toStdString() : "none")
      << ", the active window "
      << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
}

// Brings text into the focused control the given way, at the caret (a drop: at the text's end).
inline void EnterText(QWidget* control, EntryWay way, const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  switch (way) {
    case EntryWay::Typed:
      for (const QChar ch : text) {
        if (ch.unicode() < 128 && ch.isLetterOrNumber())
          QTest::keyClick(control, ch.toLatin1());
        else
          QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      }
      break;
    case EntryWay::InputMethod: {
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QApplication::sendEvent(control, &commit);
      break;
    }
    case EntryWay::PasteKeys:
      clipboard->setText(text);
      QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
      break;
    case EntryWay::ShiftInsert:
      clipboard->setText(text);
      QTest::keyClick(control, Qt::Key_Insert, Qt::ShiftModifier);
      break;
    case EntryWay::MenuPaste:
      clipboard->setText(text);
      PasteFromContextMenu(control);
      break;
    case EntryWay::Drop: {
      QMimeData mime;
      mime.setText(text);
      // As a drag does: it enters the control (which becomes the drop's target when it takes
      // the drag), moves to the spot and drops.
      const auto [target, at] = DropSpotAtEnd(control);
      QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &enter);
      QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &move);
      QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &drop);
      break;
    }
  }
  QCoreApplication::processEvents();
}

}  // namespace qvtest
