// Text that enters an edit however it comes: typed, as an input method's text (the letters a
// dead key makes on X11 arrive so), pasted (the paste keys, a menu, a middle click) or dropped.
// The grids' cell editor and the data controls hold their limits (the characters they take,
// the case of letters, the length) on every one of these ways through one filter, and refuse
// with a beep what does not pass, so that nothing is cut unseen later.
#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>

// The limits of a text control.
struct TEntryRules {
  int MaxLength = 0;                        // of the whole text; 0: none
  std::function<bool(QChar ch)> Accepts;    // none: every character
  // The case rule: `atStart` when the character lands at the start of the text, `before` the
  // character before it (one entered just before included). None: as entered.
  std::function<QChar(QChar ch, bool atStart, QChar before)> Adjust;
};

// Where an entry lands: at the caret, in place of the selected characters.
struct TEntrySpot {
  int At = 0;
  int Removed = 0;
};

// Text entering `current` at `spot` under the rules: false, with a beep, when a character is
// refused or the whole text would grow beyond MaxLength; else true, each character adjusted in
// turn.
bool AdmitEntry(const TEntryRules& rules, QString& text, const QString& current, TEntrySpot spot);

// The text of a key that types (printable, without Ctrl or Alt); empty for any other key.
QString TypedText(const QKeyEvent* event);

class TEntryLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TEntryLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

  // Enters text at the caret over the selection as the user's: false when refused.
  bool EnterText(QString text);
  // The clipboard's text entered so (the paste keys and menus; Selection: a middle click).
  bool PasteText(QClipboard::Mode mode = QClipboard::Clipboard);
  // The control's limits; the base has the edit's maximum length (none under an input mask).
  virtual TEntryRules EntryRules() const;

 protected:
  // Whether text may enter at `spot`, and as what: the rules, then MayEnter. An override may
  // add its own tests (each refusal beeps where the user should hear it).
  virtual bool FilterEntry(QString& text, TEntrySpot spot);
  // Asked once the text passed the rules (a data control puts its record in edit).
  virtual bool MayEnter() { return true; }
  TEntrySpot CaretSpot() const;
  // A typed key through FilterEntry: true when taken (refused, or entered as the filter changed
  // it); false when the edit handles it as it is.
  bool EnterTypedKey(QKeyEvent* event);

  // The paste keys and typed keys go through FilterEntry.
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The standard menu, its Paste through FilterEntry (the line edit's own would cut the text to
  // the maximum length unseen).
  void contextMenuEvent(QContextMenuEvent* event) override;
};

class TEntryTextEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TEntryTextEdit(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}

  // The control's limits (none for the base).
  virtual TEntryRules EntryRules() const { return {}; }

 protected:
  virtual bool FilterEntry(QString& text, TEntrySpot spot);
  virtual bool MayEnter() { return true; }
  TEntrySpot CaretSpot() const;
  // A typed key or Enter through FilterEntry, as for the line edit.
  bool EnterTypedKey(QKeyEvent* event);

  // Pasted and dropped text (any paste: keys, menu, middle click) passes here.
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  // A refused drop is refused before the edit accepts it: a text moved out of another control
  // stays there.
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};
