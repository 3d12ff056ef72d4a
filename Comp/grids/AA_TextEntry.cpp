/*
 * Puts text bound for a line edit or a plain text edit through one filter before the Qt base class
 * acts on it. The event handlers work out the incoming text and the spot it replaces, then call
 * FilterEntry, which applies AdmitEntry's rules and asks MayEnter last. Text that passes unchanged
 * mostly goes on in the event it came in, and changed text goes on in a rebuilt event or mime
 * object. The rebuilt one is handed straight to the base handler, so it does not come round to the
 * override again.
 */
#include "Comp/grids/AA_TextEntry.h"

#include "Comp/grids/AA_Grids.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace {

// Line ends as a text document keeps them: one character each, whatever the source wrote.
QString DocumentLines(QString text) {
  // Pairs go first: "a\r\nb" becomes "a\nb", while replacing lone returns first would leave two
  // line ends.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// The input method's commit through a filter: the event as it came when the filter kept the
// text, else a copy with the filtered text (nothing when refused) handed to `deliver`.
template <class Filter, class Deliver>
void FilterCommit(QInputMethodEvent* event, TEntrySpot spot, Filter filter, Deliver deliver) {
  const QString commit = event->commitString();
  // Without committed text there is nothing to filter, so composition updates reach the edit
  // without asking MayEnter.
  if (commit.isEmpty()) {
    deliver(event);
    return;
  }
  // The commit may replace characters around the caret (a composition the method revises).
  spot.At = std::max(0, spot.At + event->replacementStart());
  // With the caret at 5, a replacement start of -2 and a length of 2, the spot becomes At 3,
  // Removed 2, so the revised characters are not counted twice against the length.
  spot.Removed += event->replacementLength();
  QString text = commit;
  const bool admitted = filter(text, spot);
  if (admitted && text == commit) {
    deliver(event);
    return;
  }
  // The copy keeps the composition text and its attributes. A refused commit leaves out the
  // replacement range too, so the characters it would have revised stay.
  QInputMethodEvent changed(event->preeditString(), event->attributes());
  if (admitted) changed.setCommitString(text, event->replacementStart(), event->replacementLength());
  deliver(&changed);
  // Qt reads the answer from the event it sent, not from the copy.
  event->setAccepted(changed.isAccepted());
}

}  // namespace

// Both refusals come before any adjusting, so a refused text is left as it was. Accepts therefore
// sees the characters as entered, not as Adjust would make them.
bool AdmitEntry(const TEntryRules& rules, QString& text, const QString& current, TEntrySpot spot) {
  if (rules.Accepts)
    for (const QChar ch : text)
      if (!rules.Accepts(ch)) {
        QApplication::beep();
        return false;
      }
  // Characters that survive the entry. With 10 present, 3 replaced, 4 entered and a limit of 10, 7
  // + 4 = 11 is refused. The clamp keeps an oversized Removed from making this negative.
  const qsizetype kept = current.size() - std::clamp<qsizetype>(spot.Removed, 0, current.size());
  if (rules.MaxLength > 0 && kept + text.size() > rules.MaxLength) {
    QApplication::beep();
    return false;
  }
  // Adjust maps one character to one, so the length checked above still holds.
  if (rules.Adjust) {
    const int at = std::clamp<int>(spot.At, 0, int(current.size()));
    QChar before = at > 0 ? current.at(at - 1) : QChar();
    for (qsizetype i = 0; i < text.size(); ++i) {
      // Each step sees the previous result: entering "ab" at 0 asks for 'a' with atStart true and
      // a null `before`, then for 'b' with the adjusted first character before it.
      text[i] = rules.Adjust(text[i], at + i == 0, before);
      before = text[i];
    }
  }
  return true;
}

// Enter, Tab, Backspace, Escape and Delete can carry a control character as their text, so a
// non-empty text alone does not mean that the key types.
QString TypedText(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0) == QChar(127) ||
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return QString();
  return text;
}

// ---- TEntryLineEdit ----

TEntryRules TEntryLineEdit::EntryRules() const {
  TEntryRules rules;
  // Under a mask MaxLength stays 0, which AdmitEntry takes as no limit, and the mask itself
  // governs the length.
  if (inputMask().isEmpty()) rules.MaxLength = maxLength();
  return rules;
}

bool TEntryLineEdit::FilterEntry(QString& text, TEntrySpot spot) {
  // The order matters: MayEnter may have side effects in an override, so a text the rules refuse
  // must not reach it.
  return AdmitEntry(EntryRules(), text, this->text(), spot) && MayEnter();
}

TEntrySpot TEntryLineEdit::CaretSpot() const {
  // Without a selection selectionStart() is -1, so the caret position has to be used instead.
  if (hasSelectedText()) return {selectionStart(), int(selectedText().size())};
  return {cursorPosition(), 0};
}

bool TEntryLineEdit::EnterText(QString text) {
  if (isReadOnly() || !FilterEntry(text, CaretSpot())) return false;
  // insert() replaces the selection, which is the same range CaretSpot gave the filter.
  insert(text);
  return true;
}

bool TEntryLineEdit::PasteText(QClipboard::Mode mode) {
  const QString clip = QGuiApplication::clipboard()->text(mode);
  // An empty clipboard ends here, with no beep and without asking MayEnter.
  if (clip.isEmpty()) return false;
  return EnterText(clip);
}

bool TEntryLineEdit::EnterTypedKey(QKeyEvent* event) {
  const QString typed = TypedText(event);
  if (typed.isEmpty() || isReadOnly()) return false;
  QString text = typed;
  if (!FilterEntry(text, CaretSpot())) {
    // A refused key is accepted so that it does not travel on to the parent widget.
    event->accept();
    return true;
  }
  if (text == typed) return false;
  // Same key, new text: the base class types the adjusted characters and still does its usual work
  // for a keystroke.
  QKeyEvent changed(event->type(), event->key(), event->modifiers(), text, event->isAutoRepeat(), event->count());
  QLineEdit::keyPressEvent(&changed);
  event->accept();
  return true;
}

void TEntryLineEdit::keyPressEvent(QKeyEvent* event) {
  // Caught before the base class, which would paste by itself past the filter. The key is consumed
  // in a read-only edit too.
  if (event->matches(QKeySequence::Paste)) {
    if (!isReadOnly()) PasteText();
    event->accept();
    return;
  }
  if (EnterTypedKey(event)) return;
  QLineEdit::keyPressEvent(event);
}

void TEntryLineEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (isReadOnly()) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  FilterCommit(
      event, CaretSpot(), [this](QString& text, TEntrySpot spot) { return FilterEntry(text, spot); },
      [this](QInputMethodEvent* e) { QLineEdit::inputMethodEvent(e); });
}

void TEntryLineEdit::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (isReadOnly() || !mime || !mime->hasText()) {
    QLineEdit::dropEvent(event);
    return;
  }
  const QString dropped = mime->text();
  // A text moved within the edit leaves its old place: the length stays.
  const bool movedHere = event->source() == this && event->dropAction() == Qt::MoveAction;
  QString text = dropped;
  // In a full edit of 10 with a limit of 10, moving 3 characters counts as 7 + 3 and passes; the
  // same drop from elsewhere counts as 13 and is refused.
  if (!FilterEntry(text, {cursorPositionAt(event->position().toPoint()), movedHere ? int(dropped.size()) : 0})) {
    event->ignore();
    return;
  }
  if (text == dropped) {
    QLineEdit::dropEvent(event);
    return;
  }
  QMimeData changedMime;
  changedMime.setText(text);
  QDropEvent changed(event->position(), event->possibleActions(), &changedMime, event->buttons(), event->modifiers(),
                     event->type());
  // A new drop event picks its own default action, so the one in force is carried over, and the
  // outcome is carried back below for the drag's source to see.
  changed.setDropAction(event->dropAction());
  QLineEdit::dropEvent(&changed);
  event->setDropAction(changed.dropAction());
  event->setAccepted(changed.isAccepted());
}

void TEntryLineEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
    // Drops the selection so that the text goes in at the caret and does not replace what was
    // selected.
    deselect();
    PasteText(QClipboard::Selection);
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void TEntryLineEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  for (QAction* a : menu->actions())
    if (a->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr("&Paste")) {
      // The action's own link to the edit's paste must go, or one choice would paste twice, once
      // unfiltered. The label is compared without the shortcut after the tab, in QLineEdit's own
      // translation.
      QObject::disconnect(a, &QAction::triggered, this, nullptr);
      connect(a, &QAction::triggered, this, [this] { PasteText(); });
    }
  // popup() returns at once, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// ---- TEntryTextEdit ----

bool TEntryTextEdit::FilterEntry(QString& text, TEntrySpot spot) {
  return AdmitEntry(EntryRules(), text, toPlainText(), spot) && MayEnter();
}

TEntrySpot TEntryTextEdit::CaretSpot() const {
  const QTextCursor cursor = textCursor();
  // Without a selection both ends are the caret, which gives Removed 0.
  return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

bool TEntryTextEdit::EnterTypedKey(QKeyEvent* event) {
  if (isReadOnly()) return false;
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter's own text is a control character that TypedText drops. As "\n" it is tested by the
  // rules and counts as one character of the length.
  const QString typed = enter ? QStringLiteral("\n") : TypedText(event);
  if (typed.isEmpty()) return false;
  QString text = typed;
  if (!FilterEntry(text, CaretSpot())) {
    event->accept();
    return true;
  }
  // Enter goes on as the original key even if the filter changed its text, because the base class
  // makes the new line from the key.
  if (enter || text == typed) return false;
  QKeyEvent changed(event->type(), event->key(), event->modifiers(), text, event->isAutoRepeat(), event->count());
  QPlainTextEdit::keyPressEvent(&changed);
  event->accept();
  return true;
}

void TEntryTextEdit::keyPressEvent(QKeyEvent* event) {
  // Tab is typed into the text; Ctrl+Tab and Ctrl+Shift+Tab leave it, as they leave a grid.
  const int key = event->key();
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier) && !tabChangesFocus()) {
    event->accept();
    const bool forward = key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    // The key is consumed even when there is no control to go to; the focus then stays here.
    if (QWidget* next = ControlPastView(this, forward)) next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return;
  }
  if (EnterTypedKey(event)) return;
  QPlainTextEdit::keyPressEvent(event);
}

void TEntryTextEdit::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly()) return;
  if (!source || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  // Converted before filtering so that the length matches the document's: "a\r\nb" counts as 3,
  // not 4.
  QString text = DocumentLines(source->text());
  if (text.isEmpty() || !FilterEntry(text, CaretSpot())) return;
  QMimeData plain;
  plain.setText(text);
  QPlainTextEdit::insertFromMimeData(&plain);
}

void TEntryTextEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (isReadOnly()) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  FilterCommit(
      event, CaretSpot(), [this](QString& text, TEntrySpot spot) { return FilterEntry(text, spot); },
      [this](QInputMethodEvent* e) { QPlainTextEdit::inputMethodEvent(e); });
}

void TEntryTextEdit::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (!isReadOnly() && mime && mime->hasText()) {
    QString text = DocumentLines(mime->text());
    // A drag begun in this edit may name the viewport as its source, since that is the widget the
    // text is shown in.
    const bool movedHere =
        (event->source() == this || event->source() == viewport()) && event->dropAction() == Qt::MoveAction;
    const TEntrySpot spot{cursorForPosition(event->position().toPoint()).position(), movedHere ? int(text.size()) : 0};
    if (!FilterEntry(text, spot)) {
      event->ignore();
      return;
    }
  }
  // Only the verdict above is used here; the adjusted copy is dropped. The base class passes the
  // drop to insertFromMimeData, which filters and adjusts it again. By then a text moved within
  // the edit has left its old place, so a refusal must come before this call.
  QPlainTextEdit::dropEvent(event);
}

// moc's code for the classes of AA_TextEntry.h, compiled in this unit rather than a unit of its own.
#include "moc_AA_TextEntry.cpp"
