/*
 * Edits grid cells in place: a line edit lies over the current cell, and a derived one adds a
 * drop-down list or a button. LoadCellValue takes mask, length limit and text from the grid; what
 * the user types goes back through SetCellEditText at once, so there is no separate commit. A key
 * passes EditKeyDown by its code, then EditKeyPress by its character, and either may consume it.
 * Editor and grid share keyedSinceRelease_, pressAfterKeys_ and lastLeftPress_ to tell a double
 * click from two single ones. The popup list takes no focus, so the editor forwards keys and mouse
 * events to it.
 */
#include "Comp/grids/AA_GridEditors.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

#include <algorithm>
#include <utility>
#include <climits>

namespace {

// Milliseconds without a key after which the list's type-ahead search starts a new text.
constexpr int kSearchRestartMs = 2000;
constexpr int kSearchMaxLength = 32;

// Control characters, those below 32 and 127, are not entries: FilterEntry passes over them and
// the list's search ignores them.
bool Printable(QChar c) { return c.unicode() >= 32 && c.unicode() != 127; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TInplaceEdit

TInplaceEdit::TInplaceEdit(TAA_CustomGrid* grid) : TEntryLineEdit(grid->viewport()), grid_(grid) {
  // The viewport is the parent, so the editor's geometry uses the same coordinates as the cell
  // rectangles given to PlaceEditor.
  setFrame(false);
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setFont(grid->font());
  // Tab from the editor leads where Tab from the grid leads.
  QWidget::setTabOrder(grid, this);
  // Hidden explicitly, or the editor would appear together with the grid before PlaceEditor has
  // given it a cell.
  hide();
  // Every edit goes to the grid at once.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    // textEdited comes from the user's edits and not from setText, so loading a cell does not
    // write it back. Code that calls setText for a new choice has to store it in the grid itself.
    const TGridCoord cell = grid_->EditorCell();
    if (cell.X >= 0) grid_->SetCellEditText(cell.X, cell.Y, text);
  });
}

void TInplaceEdit::LoadCellValue() {
  // The old text goes before the mask changes, so the new cell's mask is not applied to the
  // previous cell's text.
  clear();
  const int col = grid_->CurrentColumn(), row = grid_->CurrentRow();
  setInputMask(grid_->GetCellEditMask(col, row));
  // The cell's limit before its text: a line edit cuts a text to the limit it has, which may be
  // the shorter one of the cell edited before.
  const int max = grid_->GetEditMaxLength();
  // Zero or less means no limit of the cell's own; 32767 is the line edit's default length.
  setMaxLength(max > 0 ? max : 32767);
  setText(grid_->GetCellEditText(col, row));
  // The modified flag tells a cell that has been typed into from one merely shown: mousePressEvent
  // selects the whole text while it is off.
  setModified(false);
  // A key typed over a cell that is not being edited replaces its value, as in any desktop grid;
  // F2, Enter and a double click edit at the end instead (CollapseSelection).
  selectAll();
}

int TInplaceEdit::FontHeightMeasure() const { return QFontMetrics(font()).height(); }

TCellColours TInplaceEdit::GetCellColours() const { return grid_->EditorCellColours(); }

// Colours the editor like its cell, lays it over the cell and shows it. An empty rectangle, a cell
// with no visible area, hides it instead.
void TInplaceEdit::PlaceEditor(const QRect& cell, bool redraw) {
  if (cell.isEmpty()) {
    HideEditorWindow();
    return;
  }
  const TCellColours colours = GetCellColours();
  QPalette pal = palette();
  pal.setColor(QPalette::Base, colours.Background);
  pal.setColor(QPalette::Text, colours.Font);
  setPalette(pal);
  if ((alignment() & Qt::AlignHorizontal_Mask) != (colours.Alignment & Qt::AlignHorizontal_Mask))
    setAlignment((colours.Alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
  int top = cell.top(), height = cell.height();
  // An editor that does not fill its cell is as high as its text and roughly centred. With font
  // height 15 and a 24 pixel cell at 100, a plain editor gets h = 17 and top = 100 + 41 / 2 - 17 -
  // 1 = 102; a pick list gets h = 16 and top = 105. When h comes within 2 pixels of the cell's
  // height, the whole cell is used.
  if (!FillsCell()) {
    int h = FontHeightMeasure() + 1;
    if (!IsPickListStyle()) h += 1;
    if (h >= cell.height() - 2) h = cell.height();
    top = cell.top() + (cell.height() + h) / 2 - h;
    if (h < cell.height() - 1) top += IsPickListStyle() ? 1 : -1;
    height = h;
  }
  // The editor may be lower than its cell, so the cell's own extent is kept for HideEditorWindow,
  // which repaints it, and for PlaceList, which hangs the list on it.
  cellTop_ = cell.top();
  cellHeight_ = cell.height();
  const bool wasHidden = isHidden();
  setGeometry(cell.left(), top, cell.width(), height);
  UpdateFormattingRect();
  show();
  raise();
  // The grid fills the cell behind the editor with the editor's background.
  grid_->viewport()->update(cell);
  if (redraw || wasHidden) update();
  // The focus is taken over from the grid alone; placing the editor while another control has the
  // focus leaves it there.
  if (grid_->hasFocus()) setFocus(Qt::OtherFocusReason);
}

// Keeps the text from running under the button. It must run again whenever ButtonWidth may change,
// as SetButtonWidth and LoadCellValue do.
void TInplaceEdit::UpdateFormattingRect() { setTextMargins(0, 0, ButtonWidth(), 0); }

void TInplaceEdit::HideEditorWindow() {
  if (!isVisible()) return;
  // Read before hide(), which takes the focus away; the grid then gets it back, so the keyboard
  // stays with the grid.
  const bool hadFocus = hasFocus();
  grid_->viewport()->update(geometry().united(QRect(geometry().left(), cellTop_, width(), cellHeight_)));
  hide();
  if (hadFocus) grid_->setFocus(Qt::OtherFocusReason);
}

void TInplaceEdit::CollapseSelection() {
  deselect();
  setCursorPosition(text().length());
}

void TInplaceEdit::RepaintWithCell() {
  update();
  grid_->viewport()->update(geometry());
}

bool TInplaceEdit::MayModify() const { return grid_->CanModifyCell(); }

void TInplaceEdit::KeyToGrid(int key, Qt::KeyboardModifiers shift) { grid_->KeyDown(key, shift); }

// key is set to 0 when the key has been dealt with, and keyPressEvent then goes no further. A
// handler of OnKeyDown can do the same or put another key in its place.
void TInplaceEdit::EditKeyDown(int& key, Qt::KeyboardModifiers shift) {
  const bool ctrl = shift & Qt::ControlModifier;
  const bool alwaysShow = grid_->GridOptions() & AlwaysShowEditor;
  auto toGrid = [&] {
    KeyToGrid(key, shift);
    key = 0;
  };
  // Caret at an end with nothing selected, or everything selected (wherever the caret stands).
  auto atStart = [this] {
    return (cursorPosition() == 0 && !hasSelectedText()) || (hasSelectedText() && selectedText() == text());
  };
  auto atEnd = [this] {
    return (cursorPosition() == text().length() && !hasSelectedText()) ||
           (hasSelectedText() && selectedText() == text());
  };
  switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      if (ctrl) {
        toGrid();
      } else {
        // The grid hears of the key even when the cell may not be changed; in that case it is then
        // dropped, so the text stays.
        grid_->EditorClearKey();
        if (!MayModify()) key = 0;
      }
      break;
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down: toGrid(); break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (ctrl) {
        // Ctrl+Tab leaves the grid: the grid hears it as its own.
        QKeyEvent leave(QEvent::KeyPress, key, shift);
        // Cleared after the event has copied the key, since the event is built from this same
        // variable.
        key = 0;
        QApplication::sendEvent(grid_, &leave);
      } else if (!(shift & Qt::AltModifier)) {
        toGrid();
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (grid_->EditorEnterActsAsTab()) {
        key = 0;
        // Posted and not sent, so the grid moves on after this key press has been finished and not
        // in the middle of it. It carries no modifiers: Shift+Enter also goes forward.
        QApplication::postEvent(grid_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t"));
      }
      break;
    case Qt::Key_Left:
    case Qt::Key_Home:
      // With the editor always shown, these keys would otherwise be caught in one cell. They go to
      // the grid from the matching end of the text, or at once with Ctrl; without the option they
      // just move the caret.
      if (alwaysShow && (ctrl || atStart())) toGrid();
      break;
    case Qt::Key_Right:
    case Qt::Key_End:
      if (alwaysShow && (ctrl || atEnd())) toGrid();
      break;
    case Qt::Key_Insert:
      // Plain Insert is the grid's. Shift+Insert pastes, so a cell that may not be changed drops
      // it; Ctrl+Insert copies and stays in the editor.
      if (!(shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        toGrid();
      else if ((shift & Qt::ShiftModifier) && !MayModify())
        key = 0;
      break;
    case Qt::Key_F2:
      // The event may take F2 or change it; the caret moves to the end if it is still F2. The
      // return skips the general OnKeyDown call below, which would raise the event twice.
      if (grid_->OnKeyDown) grid_->OnKeyDown(grid_, key, shift);
      if (key == Qt::Key_F2) {
        CollapseSelection();
        key = 0;
      }
      return;
    default: break;
  }
  // A key that stays in the editor is shown to the grid's key-down event first, which may take it.
  if (key != 0 && grid_->OnKeyDown) grid_->OnKeyDown(grid_, key, shift);
}

// Takes one typed character through the grid's key event, the accepted characters and the right to
// modify, in that order. key may come back changed; drop tells keyPressEvent to swallow it.
void TInplaceEdit::EditKeyPress(QChar& key, bool& drop) {
  grid_->KeyPress(key);
  if (key.isNull()) {
    drop = true;
    return;
  }
  const ushort c = key.unicode();
  // Control characters are left out of this test, so Backspace or Enter does not beep.
  if (c >= 32 && !grid_->AcceptsEditKey(key)) {
    QApplication::beep();
    drop = true;
    return;
  }
  // 8 is Backspace, 0x16 Ctrl+V and 0x18 Ctrl+X, which change the text like a printable character.
  // Ctrl+C is not among them, so copying works in a cell that may not be changed.
  if ((c == 8 || c == 0x16 || c == 0x18 || Printable(key)) && !MayModify()) {
    drop = true;
    return;
  }
  if (c == '\t' || c == 27) {
    drop = true;
    return;
  }
  if (c == '\r') {
    setModified(false);  // confirmed: the cell is no longer being edited
    // Repeated Enter switches between the whole text selected and the caret at its end.
    if (hasSelectedText() && selectedText() == text())
      CollapseSelection();
    else
      selectAll();
    drop = true;
    return;
  }
  if (key == QChar('.') && grid_->EditorPointToComma()) key = QChar(',');
}

// Puts a text through the checks of typed keys, character by character. One refused character
// refuses the whole text. Where the grid turns points into commas, "1.5" enters as "1,5"; what
// passes then meets the base class's rules.
bool TInplaceEdit::FilterEntry(QString& text, TEntrySpot spot) {
  for (QChar& ch : text) {
    if (!Printable(ch)) continue;
    if (grid_->OnKeyPress) {
      QChar key = ch;
      grid_->OnKeyPress(grid_, key);
      if (key.isNull()) return false;
      ch = key;
    }
    if (!grid_->AcceptsEditKey(ch)) {
      QApplication::beep();
      return false;
    }
    if (ch == QChar('.') && grid_->EditorPointToComma()) ch = QChar(',');
  }
  return TEntryLineEdit::FilterEntry(text, spot);
}

bool TInplaceEdit::event(QEvent* e) {
  // Tab and Shift+Tab move between cells when the grid wants them, else they leave the grid.
  if (e->type() == QEvent::KeyPress && grid_->WantsTabKey()) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      // Called directly because the default event handling would use Tab to move the focus before
      // keyPressEvent saw it.
      keyPressEvent(k);
      return true;
    }
  }
  // A text longer than the cell shows whole in the hint, as a cut cell of a view does; a text that
  // fits leaves the hint to the grid.
  if (e->type() == QEvent::ToolTip && TextCut()) {
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
    return true;
  }
  return QLineEdit::event(e);
}

// True when the text needs more room than the editor shows. An editor 80 wide with a 17 pixel
// button has 80 - 17 - 4 = 59 left, so a text of 60 pixels is cut. An editor that fills its cell
// does not count as cut.
bool TInplaceEdit::TextCut() const {
  if (text().isEmpty() || FillsCell()) return false;
  // As QLineEdit lays its text out: inside the text margins, 2 pixels from each side.
  const int room = contentsRect().marginsRemoved(textMargins()).width() - 2 * 2;
  return QFontMetrics(font()).horizontalAdvance(text()) > room;
}

void TInplaceEdit::keyPressEvent(QKeyEvent* event) {
  // Stays set until the mouse button is released over the editor, so a click, a typed key and a
  // quick second click are not taken for a double click.
  grid_->keyedSinceRelease_ = true;
  int key = event->key();
  EditKeyDown(key, event->modifiers());
  if (key == 0) {
    // An accepted event stops here; an ignored one would travel on to the parent widget and the
    // grid could act on the key a second time.
    event->accept();
    return;
  }
  const bool pasteOrCut = event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
  if (pasteOrCut && !MayModify()) {
    event->accept();
    return;
  }
  const QString text = event->text();
  // Paste and cut skip the single-character path and end in the base class's handler below.
  if (!text.isEmpty() && !pasteOrCut) {
    QChar ch = text.front();
    const QChar typed = ch;
    bool drop = false;
    EditKeyPress(ch, drop);
    if (drop) {
      event->accept();
      return;
    }
    // A character beyond the cell's length is refused with a beep, as any entry is.
    QString entered(ch);
    if (Printable(ch) && !AdmitEntry(EntryRules(), entered, this->text(), CaretSpot())) {
      event->accept();
      return;
    }
    // The event still holds the character as typed, so a changed one, such as a point turned into
    // a comma, is inserted directly instead of passing the event on.
    if (ch != typed) {
      insert(QString(ch));
      emit textEdited(this->text());
      return;
    }
    // Already through the rules of typed keys above.
    QLineEdit::keyPressEvent(event);
    return;
  }
  TEntryLineEdit::keyPressEvent(event);
}

void TInplaceEdit::keyReleaseEvent(QKeyEvent* event) {
  QLineEdit::keyReleaseEvent(event);
  // The editor holds the focus while typing, so the grid would not hear the release otherwise.
  QApplication::sendEvent(grid_, event);
}

void TInplaceEdit::mousePressEvent(QMouseEvent* event) {
  // keyedSinceRelease_ is cleared by the release, so its state at this press is kept for the grid.
  grid_->pressAfterKeys_ = grid_->keyedSinceRelease_;
  // A left press within the double-click interval of lastLeftPress_ is the second half of a double
  // click, provided no key came between: with an interval of 400 ms, 250 ms after counts and 450
  // ms does not. Clearing the time keeps a third press from counting as another.
  if (event->button() == Qt::LeftButton && !grid_->pressAfterKeys_ &&
      QDateTime::currentMSecsSinceEpoch() - grid_->lastLeftPress_ < QApplication::doubleClickInterval()) {
    grid_->lastLeftPress_ = 0;
    DoDoubleClick();
    return;
  }
  QLineEdit::mousePressEvent(event);
  // A click on a cell whose editor stays shown but holds nothing typed: a key types over it.
  if (event->button() == Qt::LeftButton && !isModified()) selectAll();
}

void TInplaceEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  // Keys typed since the first click: this press is a click of its own.
  if (grid_->keyedSinceRelease_)
    mousePressEvent(event);
  else
    DoDoubleClick();
}

void TInplaceEdit::mouseReleaseEvent(QMouseEvent* event) {
  grid_->keyedSinceRelease_ = false;
  QLineEdit::mouseReleaseEvent(event);
}

void TInplaceEdit::DoDoubleClick() {
  CollapseSelection();
  grid_->DoDblClick();
}

namespace {

// The program's style with a caret of no width: a line edit reads the caret's width from its
// style each time it paints.
class TNoCaretStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_TextCursorWidth) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

QStyle* NoCaretStyle() {
  // One style shared by the editors, built on first use and again if it has been destroyed. It
  // gets a base style created anew by name, because a proxy style takes ownership of the base it
  // is given and must not take the application's own.
  static QPointer<QStyle> style;
  if (!style) {
    QStyle* base = QApplication::style();
    if (auto* proxy = qobject_cast<QProxyStyle*>(base)) base = proxy->baseStyle();
    style = new TNoCaretStyle(QStyleFactory::create(base->name()));
    // A widget does not own the style set on it, so the application object does.
    style->setParent(qApp);
  }
  return style;
}

}  // namespace

void TInplaceEdit::SetCaretHidden(bool hidden) {
  if (hidden == caretHidden_) return;
  caretHidden_ = hidden;
  // A null style puts the editor back on the application's style.
  setStyle(hidden ? NoCaretStyle() : nullptr);
  update();
}

void TInplaceEdit::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // The position is converted to the viewport's coordinates for the grid. A wheel move the grid
  // does not use stays unaccepted and passes on to the parent.
  event->setAccepted(grid_->DoMouseWheel(delta, event->modifiers(), grid_->viewport()->mapFromGlobal(
                                                                        event->globalPosition().toPoint())));
}

void TInplaceEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Focus that goes to the grid or one of its children has not left it. No focus widget at all
  // counts as leaving.
  QWidget* to = QApplication::focusWidget();
  if (to && (to == grid_ || grid_->isAncestorOf(to))) return;
  if (event->reason() == Qt::PopupFocusReason) return;  // our own context menu
  grid_->FocusLeft();
}

void TInplaceEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  // The line edit's own entries, known by their texts (before the shortcut) as the line edit
  // names them in the language in use.
  const auto entry = [](const QAction* a) { return a->text().section(QLatin1Char('\t'), 0, 0); };
  const QStringList changing = {QLineEdit::tr("&Undo"), QLineEdit::tr("&Redo"), QLineEdit::tr("Cu&t"),
                                QLineEdit::tr("&Paste"), QLineEdit::tr("Delete")};
  for (QAction* a : menu->actions()) {
    // Paste enters the clipboard's text through the entry rules.
    if (entry(a) == QLineEdit::tr("&Paste")) {
      QObject::disconnect(a, &QAction::triggered, this, nullptr);
      connect(a, &QAction::triggered, this, [this] { PasteText(); });
    }
    // A cell that may not be changed keeps the entries that leave the text alone, such as copying.
    if (!MayModify() && changing.contains(entry(a))) a->setEnabled(false);
  }
  // popup() returns at once, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// ---------------------------------------------------------------------------------------------
// TInplaceEditList

TInplaceEditList::TInplaceEditList(TAA_CustomGrid* grid)
    : TInplaceEdit(grid), buttonWidth_(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)) {
  // Moves must arrive without a pressed button too, so that the cursor can change between text and
  // button.
  setMouseTracking(true);
}

TInplaceEditList::~TInplaceEditList() = default;

void TInplaceEditList::SetButtonWidth(int value) {
  buttonWidth_ = value;
  UpdateFormattingRect();
  update();
}

TPopupListbox* TInplaceEditList::GetPickListBox() {
  // Made on first need and then reused for every pick list cell of this editor, which owns it as
  // its parent.
  if (!pickList_) pickList_ = new TPopupListbox(this);
  return pickList_;
}

// 0 means no button: GetButtonRect is then empty, nothing is painted and no text margin is kept. A
// pick list's picture sets the width in place of buttonWidth_.
int TInplaceEditList::ButtonWidth() const {
  if (editStyle_ == TEditStyle::Simple) return 0;
  if (editStyle_ == TEditStyle::PickList) {
    if (ButtonHidden()) return 0;
    const QPixmap picture = ButtonPicture();
    if (!picture.isNull()) return picture.width();
  }
  return buttonWidth_;
}

QRect TInplaceEditList::GetButtonRect() const {
  const int w = ButtonWidth();
  if (w <= 0) return {};
  return QRect(width() - w, 0, w, height());
}

// The style is settled before the text is loaded, and the margin follows last because ButtonWidth
// depends on the style. activeList_ stays null for other styles, which makes DropDown do nothing
// for them.
void TInplaceEditList::LoadCellValue() {
  activeList_ = nullptr;
  pickListLoaded_ = false;
  editStyle_ = grid_->GetCellEditStyle(grid_->CurrentColumn(), grid_->CurrentRow());
  if (editStyle_ == TEditStyle::PickList) activeList_ = GetPickListBox();
  TInplaceEdit::LoadCellValue();
  UpdateFormattingRect();
}

// Asks for the items when they are first needed and keeps them until another cell is loaded. An
// empty answer is not kept, so the next call asks again.
void TInplaceEditList::LoadPickList() {
  if (pickListLoaded_) return;
  TPopupListbox* list = GetPickListBox();
  QStringList items;
  if (OnGetPickListItems) OnGetPickListItems(grid_->CurrentColumn(), grid_->CurrentRow(), items);
  list->clear();
  list->addItems(items);
  pickListLoaded_ = !items.isEmpty();
}

void TInplaceEditList::DropDown() {
  if (!activeList_ || listVisible_) return;
  int w = dropDownWidth_ > 0 ? dropDownWidth_ : width();
  int h = activeList_->height();
  if (activeList_ == pickList_) {
    LoadPickList();
    // Never active, the list shows its choice in the active highlight.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    pickList_->setPalette(pal);
    pickList_->setFont(font());
    const int n = pickList_->count();
    // With dropDownRows_ 8 and 20 items, 8 rows show; at 17 pixels a row the list is 8 * 17 + 4 =
    // 140 high. Fewer items, or no row limit, show in full.
    const int rows = (dropDownRows_ > 0 && n >= dropDownRows_) ? dropDownRows_ : n;
    const int itemHeight = pickList_->ItemHeight();
    for (int i = 0; i < n; ++i) pickList_->item(i)->setSizeHint(QSize(1, itemHeight));
    h = rows * itemHeight + 4;
    // The list is reused, so the last choice is cleared. A text that matches no item then opens
    // without a selection, and CloseUp(true) changes nothing unless the user picks a row.
    pickList_->setCurrentItem(nullptr);
    pickList_->clearSelection();
    if (!text().isEmpty()) {
      const auto found = pickList_->findItems(text(), Qt::MatchExactly);
      if (!found.isEmpty()) pickList_->setCurrentItem(found.front());
    }
    // Wide enough for the widest item.
    int widest = 0;
    const QFontMetrics fm(pickList_->font());
    for (int i = 0; i < n; ++i) widest = std::max(widest, fm.horizontalAdvance(pickList_->item(i)->text()) + 8);
    if (rows < n) widest += pickList_->verticalScrollBar()->sizeHint().width();
    w = std::max(w, widest + 4);
  }
  PlaceList(activeList_, w, h);
  // Set before the filter is installed, since eventFilter takes itself off when it finds the list
  // closed.
  listVisible_ = true;
  qApp->installEventFilter(this);
  update();
}

// Watches the whole application while the list is open: a press on a widget outside editor and
// list closes it without taking a row. It returns false so that the press still does its own work.
// CloseUp leaves the filter in place, and the next event removes it.
bool TInplaceEditList::eventFilter(QObject* watched, QEvent* event) {
  if (!listVisible_) {
    qApp->removeEventFilter(this);
    return false;
  }
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget == this || (activeList_ && (widget == activeList_ || activeList_->isAncestorOf(widget))))
    return false;
  CloseUp(false);
  return false;
}

void TInplaceEditList::PlaceList(QWidget* list, int width, int height) {
  const QPoint cellBottom = grid_->viewport()->mapToGlobal(QPoint(x(), cellTop_ + cellHeight_));
  const QPoint cellTop = grid_->viewport()->mapToGlobal(QPoint(x(), cellTop_));
  QScreen* screen = this->screen();
  const int screenBottom = screen ? screen->geometry().bottom() + 1 : INT_MAX;
  int y = cellBottom.y();
  // A list that would pass the screen's bottom goes above the cell: a cell from 900 to 920 and a
  // list 140 high on a screen ending at 1000 give 1060, so y becomes 900 - 140 = 760.
  if (y + height > screenBottom) y = cellTop.y() - height;
  // A list wider than the room right of the cell keeps on the screen.
  int x = cellBottom.x();
  if (screen) {
    const QRect area = screen->availableGeometry();
    width = std::min(width, area.width());
    if (x + width > area.right() + 1) x = area.right() + 1 - width;
  }
  list->setGeometry(x, y, width, height);
  list->show();
}

// Closes the editor's own list. With accept, a selected row that differs from the text becomes the
// cell's value; a current row that is not selected does not count.
void TInplaceEditList::CloseUp(bool accept) {
  if (!listVisible_ || !pickList_ || activeList_ != pickList_) return;
  // Ends a press still being followed, so that later moves are not forwarded to a closed list.
  tracking_ = pressed_ = passedToList_ = false;
  pickList_->hide();
  listVisible_ = false;
  update();
  if (!accept) return;
  QListWidgetItem* item = pickList_->currentItem();
  if (!item || !item->isSelected() || item->text() == text()) return;
  setText(item->text());
  setModified(true);
  // setText does not raise textEdited, so the choice has to be stored here.
  grid_->SetCellEditText(grid_->CurrentColumn(), grid_->CurrentRow(), item->text());
}

void TInplaceEditList::ListMouseReleased(QPoint globalPos) {
  if (!activeList_) return;
  // A release outside the list closes it and leaves the cell as it was.
  CloseUp(activeList_->rect().contains(activeList_->mapFromGlobal(globalPos)));
}

// Alt+Up and Alt+Down open the list, or close it taking the row. Enter and Escape are used while
// it is open and otherwise stay with the cell. A used key is set to 0.
void TInplaceEditList::HandleDropDownKeys(int& key, Qt::KeyboardModifiers shift) {
  if (editStyle_ != TEditStyle::PickList) return;
  const bool alt = shift & Qt::AltModifier;
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (alt) {
        if (listVisible_)
          CloseUp(true);
        else
          DropDown();
        key = 0;
      }
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      if (listVisible_ && !alt) {
        CloseUp(key != Qt::Key_Escape);
        key = 0;
      }
      return;
    default: return;
  }
}

void TInplaceEditList::RaiseEditButtonClick() {
  if (OnEditButtonClick) OnEditButtonClick(grid_);
}

bool TInplaceEditList::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    int key = k->key();
    // The drop-down keys come first: otherwise an open list would receive Enter and Escape through
    // the forwarding below and not close.
    HandleDropDownKeys(key, k->modifiers());
    if (key == 0) return true;
    // Tab and Shift+Tab on the open list take the row the user went to, close the list and move
    // on as from the cell, as on every open list of the program.
    if (listVisible_ && activeList_ && (key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(k->modifiers() & Qt::AltModifier)) {
      CloseUp(true);
      return TInplaceEdit::event(e);
    }
    if (listVisible_ && activeList_) {
      // Whatever the drop-down keys left goes to the open list.
      QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), k->count());
      QApplication::sendEvent(activeList_, &copy);
      return true;
    }
    if (editStyle_ == TEditStyle::Ellipsis && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (k->modifiers() & Qt::ControlModifier)) {
      RaiseEditButtonClick();
      return true;
    }
  }
  // The list is a window of its own and would be left standing when the editor goes.
  if (e->type() == QEvent::Hide && listVisible_) CloseUp(false);
  return TInplaceEdit::event(e);
}

void TInplaceEditList::paintEvent(QPaintEvent* event) {
  // A cell with a lookup picture skips the line edit's painting, so the picture stands in place of
  // the text, left of the button.
  if (IsPictureLookupFound()) {
    QPainter p(this);
    const TCellColours colours = GetCellColours();
    p.fillRect(rect(), colours.Background);
    DrawLookupPicture(p, QRect(0, 0, width() - ButtonWidth(), height()));
    PaintEditor(p);
    return;
  }
  TInplaceEdit::paintEvent(event);
  // Opened after the base class has painted, since two painters cannot be active on one widget;
  // the button thus lies on top.
  QPainter p(this);
  PaintEditor(p);
}

void TInplaceEditList::PaintEditor(QPainter& p) {
  const QRect r = GetButtonRect();
  if (r.isEmpty()) return;
  if (editStyle_ == TEditStyle::Ellipsis) {
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = r;
    opt.state = QStyle::State_Enabled | (pressed_ ? QStyle::State_Sunken : QStyle::State_Raised);
    if (mouseInControl_ && !pressed_) opt.state |= QStyle::State_MouseOver;
    style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
    // Three square dots, one dot's width scaled to the button: 17 pixels give a dot of 2, at 3, 7
    // and 11 from the left edge. A pressed button shifts them by 1.
    const int dot = std::max(1, r.width() / 8);
    const int shift = pressed_ ? 1 : 0;
    const int cx = r.left() + (r.width() - dot) / 2 + shift, cy = r.top() + (r.height() - dot) / 2 + shift;
    for (int dx : {-2 * dot, 0, 2 * dot}) p.fillRect(QRect(cx + dx, cy, dot, dot), palette().color(QPalette::ButtonText));
    return;
  }
  const QPixmap picture = ButtonPicture();
  if (!picture.isNull()) {
    p.drawPixmap(QRect(r.left(), 0, r.width(), picture.height()), picture);
    return;
  }
  QStyleOptionButton opt;
  opt.initFrom(this);
  opt.rect = r;
  opt.state = (activeList_ ? QStyle::State_Enabled : QStyle::State_None) |
              (pressed_ ? QStyle::State_Sunken : QStyle::State_Raised);
  if (mouseInControl_ && !pressed_) opt.state |= QStyle::State_MouseOver;
  style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
  QStyleOption arrow;
  arrow.initFrom(this);
  arrow.rect = r.adjusted(3, 3, -3, -3).translated(pressed_ ? 1 : 0, pressed_ ? 1 : 0);
  if (!activeList_) arrow.state &= ~QStyle::State_Enabled;
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
}

void TInplaceEditList::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && GetButtonRect().contains(event->position().toPoint())) {
    // eventFilter leaves presses on the editor alone, so the list is still open here and a second
    // press on the button closes it instead of opening it again.
    if (listVisible_) {
      CloseUp(false);
    } else {
      // The press's implicit grab keeps the pointer's moves and release here while tracking.
      tracking_ = pressed_ = true;
      DropDown();
      update();
    }
    return;
  }
  TInplaceEdit::mousePressEvent(event);
}

// The list's viewport, where its items take the pointer.
static QWidget* ListSurface(QWidget* list) {
  if (auto* view = qobject_cast<QAbstractScrollArea*>(list)) return view->viewport();
  return list;
}

static void SendMouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
  const QPoint local = target->mapFromGlobal(global);
  // A move names no button as its cause but still reports the left one as held, which lets the
  // list follow it as a drag.
  QMouseEvent e(type, QPointF(local), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

void TInplaceEditList::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const QPoint g = event->globalPosition().toPoint();
  // Once the press has been handed over, moves go to the list, although the mouse grab still
  // delivers them here.
  if (passedToList_ && listVisible_ && activeList_) {
    SendMouse(ListSurface(activeList_), QEvent::MouseMove, g, Qt::LeftButton);
    return;
  }
  if (tracking_) {
    const bool over = GetButtonRect().contains(p);
    if (over != pressed_) {
      pressed_ = over;
      update();
    }
    if (listVisible_ && activeList_ && activeList_->rect().contains(activeList_->mapFromGlobal(g))) {
      // The press continues in the list.
      tracking_ = pressed_ = false;
      passedToList_ = true;
      update();
      // The list saw no press of its own; without this one it would not treat the moves and the
      // release that follow as a selection.
      SendMouse(ListSurface(activeList_), QEvent::MouseButtonPress, g, Qt::LeftButton);
    }
    return;
  }
  setCursor(GetButtonRect().contains(p) ? Qt::ArrowCursor : Qt::IBeamCursor);
  TInplaceEdit::mouseMoveEvent(event);
}

void TInplaceEditList::mouseReleaseEvent(QMouseEvent* event) {
  if (passedToList_) {
    // Cleared before the release is sent, because that release reaches ListMouseReleased and
    // closes the list.
    passedToList_ = false;
    if (listVisible_ && activeList_)
      SendMouse(ListSurface(activeList_), QEvent::MouseButtonRelease, event->globalPosition().toPoint(),
                Qt::NoButton);
    return;
  }
  if (tracking_) {
    const bool wasPressed = pressed_;
    tracking_ = pressed_ = false;
    update();
    // Sliding off the button before releasing cancels the click.
    if (editStyle_ == TEditStyle::Ellipsis && wasPressed) RaiseEditButtonClick();
    return;
  }
  TInplaceEdit::mouseReleaseEvent(event);
}

void TInplaceEditList::DoDoubleClick() {
  // A double-click handler on the grid comes before stepping through the list or pressing the
  // button.
  if (editStyle_ == TEditStyle::Simple || grid_->OnDblClick) {
    CollapseSelection();
    grid_->DoDblClick();
  } else if (editStyle_ == TEditStyle::PickList && activeList_ && activeList_ == pickList_) {
    LoadPickList();
    const int n = pickList_->count();
    if (n == 0) return;
    // A text that is not in the list leaves -1, so the first item comes next; from the last of 3
    // items (2 + 1) % 3 leads back to the first. Among equal items the last one counts.
    int index = -1;
    for (int i = 0; i < n; ++i)
      if (pickList_->item(i)->text() == text()) index = i;
    const QString next = pickList_->item((index + 1) % n)->text();
    setText(next);
    setModified(true);
    grid_->SetCellEditText(grid_->CurrentColumn(), grid_->CurrentRow(), next);
    selectAll();
  } else if (editStyle_ == TEditStyle::Ellipsis) {
    RaiseEditButtonClick();
  }
}

void TInplaceEditList::mouseDoubleClickEvent(QMouseEvent* event) {
  if (GetButtonRect().contains(event->position().toPoint())) return;  // ignored on the button
  if (grid_->keyedSinceRelease_) {
    mousePressEvent(event);  // keys typed since the first click: a click of its own
    return;
  }
  DoDoubleClick();
}

void TInplaceEditList::focusOutEvent(QFocusEvent* event) {
  // Losing the focus closes the list without taking its row, before the grid may hear that the
  // focus has left.
  if (listVisible_) CloseUp(false);
  TInplaceEdit::focusOutEvent(event);
}

void TInplaceEditList::enterEvent(QEnterEvent* event) {
  mouseInControl_ = true;
  update();
  TInplaceEdit::enterEvent(event);
}

void TInplaceEditList::leaveEvent(QEvent* event) {
  mouseInControl_ = false;
  update();
  TInplaceEdit::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------------
// TPopupListbox

void MakeFocuslessPopup(QAbstractScrollArea* list) {
  // The list must not take the focus: the editor closes it on losing the focus and has to go on
  // receiving the keys it forwards.
  list->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  list->setAttribute(Qt::WA_ShowWithoutActivating);
  list->setFocusPolicy(Qt::NoFocus);
  list->viewport()->setFocusPolicy(Qt::NoFocus);
  list->setFrameShape(QFrame::Box);
  list->setLineWidth(1);
}

TPopupListbox::TPopupListbox(TInplaceEditList* editor) : QListWidget(editor), editor_(editor) {
  MakeFocuslessPopup(this);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUniformItemSizes(true);
  // Started here because the type-ahead search measures its pauses through TickCount, which reads
  // this clock.
  clock_.start();
  TickCount = [this] { return clock_.elapsed(); };
  hide();
}

// DropDown uses this both for the rows and for the list's height, so the two agree.
int TPopupListbox::ItemHeight() const { return fontMetrics().height() + 2; }

// Receives the keys the editor forwards and searches by typed beginning, ignoring case: "m" then
// "a" within 2 seconds looks for "ma", after a longer pause for "a". The first matching row
// becomes current; without a match the row stays. Characters beyond 32 are not added, and
// Backspace or Escape empties the search.
void TPopupListbox::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Backspace || key == Qt::Key_Escape) {
    searchText_.clear();
    event->accept();
    return;
  }
  const QString text = event->text();
  if (!text.isEmpty() && Printable(text.front()) && !(event->modifiers() & Qt::ControlModifier)) {
    const qint64 now = TickCount();
    if (now - lastKeyTick_ > kSearchRestartMs) searchText_.clear();
    lastKeyTick_ = now;
    if (searchText_.length() < kSearchMaxLength) searchText_ += text.front();
    for (int i = 0; i < count(); ++i) {
      if (item(i)->text().startsWith(searchText_, Qt::CaseInsensitive)) {
        setCurrentRow(i);
        break;
      }
    }
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void TPopupListbox::mouseReleaseEvent(QMouseEvent* event) {
  // The list settles its selection first, because the editor reads the current row when it is told
  // of the release.
  QListWidget::mouseReleaseEvent(event);
  editor_->ListMouseReleased(event->globalPosition().toPoint());
}

// moc's code for the classes of AA_GridEditors.h, compiled in this unit rather than a unit of its own.
#include "moc_AA_GridEditors.cpp"
