/*
 * Qt line edit, check box and memo that each show one field of a data set and write the user's
 * changes back through dataLink_. The link drives them by callbacks: DataChange loads the field
 * into the widget, UpdateData puts the widget's content into the field. A change by the user asks
 * dataLink_.Edit() for the record in edit, and leaving the control calls UpdateRecord; if that
 * throws, the focus is asked back and the exception goes on. While the shared copy-painting flag
 * is on, paint events draw from the field instead of the widget.
 */
#include "Comp/AA_DBControls/AA_DBCtrls.h"
#include "Comp/AA_DBControls/internal/DBCtrlsShared.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScopeGuard>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOption>
#include <QTextOption>

#include "platform/data/DB.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"

namespace {

// One flag for all controls of the process, read by their paint events at the moment they run.
bool g_paintingCopy = false;

using dbctrls::AlignmentOf;

// The edit actions of a context menu; the changing ones ask for the record in edit first.
struct TEditActions {
  // Returns whether the record is in edit; on false the chosen entry does nothing.
  std::function<bool()> edit;
  std::function<void()> undo, cut, copy, paste, del, selectAll;
  bool hasSelection, canUndo, readOnly;
};

// The menu lives on the stack: exec() blocks until it closes. What is enabled is a snapshot taken
// as the menu opens, which is why a changing entry still asks a.edit() when it is chosen.
void ShowEditMenu(QWidget* owner, const QPoint& globalPos, const TEditActions& a) {
  QMenu menu(owner);
  // `editFirst`: the entry asks for the record in edit before it runs (pasted text asks once
  // it passed the control's rules, which may refuse it).
  auto add = [&](const QString& text, bool enabled, bool changes, const std::function<void()>& run,
                 bool editFirst = true) {
    QAction* action = menu.addAction(text);
    action->setEnabled(enabled && !(changes && a.readOnly));
    // Captured by value: the parameters of `add` are gone by the time the action fires.
    QObject::connect(action, &QAction::triggered, owner, [a, changes, editFirst, run] {
      if (!changes || !editFirst || a.edit()) run();
    });
  };
  add(QApplication::translate("QLineEdit", "&Undo"), a.canUndo, true, a.undo);
  menu.addSeparator();
  add(QApplication::translate("QLineEdit", "Cu&t"), a.hasSelection, true, a.cut);
  add(QApplication::translate("QLineEdit", "&Copy"), a.hasSelection, false, a.copy);
  add(QApplication::translate("QLineEdit", "&Paste"), true, true, a.paste, false);
  add(QApplication::translate("QLineEdit", "Delete"), a.hasSelection, true, a.del);
  menu.addSeparator();
  add(QApplication::translate("QLineEdit", "Select All"), true, false, a.selectAll);
  menu.exec(globalPos);
}

// A focus change that ends an entry (not a menu or another window taking the focus for a while).
bool EndsEntry(const QFocusEvent* event) {
  return event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
}

// Paints a field's text as a frame-less copy (a record grid's other records).
void PaintCopyText(QWidget* control, const QString& text, Qt::Alignment alignment, bool frame) {
  QPainter p(control);
  QRect r = control->rect();
  if (frame) {
    QStyleOptionFrame option;
    option.initFrom(control);
    option.lineWidth = control->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, control);
    // The control may hold the focus while it is drawn for another record, so the copy must not
    // show a focus frame.
    option.state &= ~QStyle::State_HasFocus;
    control->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, control);
    // Keeps the text clear of the frame: with a line width of 1 it is inset by 2 pixels left and
    // right and by 1 at top and bottom.
    r.adjust(option.lineWidth + 1, option.lineWidth, -option.lineWidth - 1, -option.lineWidth);
  } else {
    p.fillRect(r, ControlColor(control));
  }
  p.setPen(control->palette().color(QPalette::Text));
  p.drawText(r, int(alignment | Qt::AlignVCenter), text);
}

}  // namespace

bool EditingKey(QKeyEvent* event);

// The rules of a data control's entered text: the characters its field takes and the control
// accepts, a length and the control's case rule.
TEntryRules FieldEntryRules(const TField* field, int maxLength, std::function<bool(QChar)> accepts,
                            std::function<QChar(QChar, bool, QChar)> adjust) {
  TEntryRules rules;
  rules.MaxLength = maxLength;
  // The closure keeps the bare field pointer, so the rules may not outlive the field. Without a
  // field the control's own test decides alone.
  rules.Accepts = [field, accepts = std::move(accepts)](QChar ch) {
    return (!field || field->IsValidChar(ch)) && accepts(ch);
  };
  rules.Adjust = std::move(adjust);
  return rules;
}

// ---- shared helpers ----

void TDBControlBase::CheckNotFixed() const {
  if (dataSourceFixed_) DatabaseError(DataText("_MsgErr_Data_Source_Fixed", "This operation is not allowed on a control of a control grid."));
}

bool DBControlPaintingCopy() { return g_paintingCopy; }
// The flag has to stay on while the control is rendered. An update() merely queued meanwhile may
// be painted after the flag is off again, and then shows the normal widget.
void SetDBControlPaintingCopy(bool on) { g_paintingCopy = on; }

// This is the palette's Base role, the background of entry fields, not its Window role.
QColor WindowColor() { return QApplication::palette().color(QPalette::Base); }

// A null control or one without a parent gets the application's window colour.
QColor ParentBrushColor(const QWidget* control) {
  const QWidget* parent = control ? control->parentWidget() : nullptr;
  return parent ? parent->palette().color(QPalette::Window) : QApplication::palette().color(QPalette::Window);
}

QColor ControlColor(const QWidget* control) { return control->palette().color(QPalette::Base); }

// Changes the Base role, the one ControlColor reads back and the copy painting fills with.
void SetControlColor(QWidget* control, const QColor& color) {
  QPalette palette = control->palette();
  palette.setColor(QPalette::Base, color);
  control->setPalette(palette);
}

// The focus chain is a ring, so the walk ends when it is back at the control; if no other widget
// qualifies, the focus stays where it is. Hidden and disabled widgets, those of another window and
// those that hand their focus to a proxy are passed over.
void SelectNextControl(QWidget* control, bool forward) {
  QWidget* target = forward ? control->nextInFocusChain() : control->previousInFocusChain();
  while (target && target != control) {
    if ((target->focusPolicy() & Qt::TabFocus) && target->isVisible() && target->isEnabled() &&
        target->window() == control->window() && !target->focusProxy()) {
      target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
    target = forward ? target->nextInFocusChain() : target->previousInFocusChain();
  }
}

// Counts days from 30 December 1899, the time of day being the fraction: 216000000 ms after the
// base give 216000000 / 86400000 = 2.5. The time zone of the value is not carried along. An
// invalid value gives 0, the same number as the base itself.
double DateTimeToNumber(const QDateTime& value) {
  static const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
  const qint64 ms = base.msecsTo(QDateTime(value.date(), value.time()));
  return double(ms) / 86400000.0;
}

QDateTime NumberToDateTime(double value) {
  static const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
  // Rounds to the nearest millisecond, as a fraction of a day is seldom exact in a double and
  // cutting could lose one. 2.5 gives 216000000 ms.
  return base.addMSecs(qint64(std::llround(value * 86400000.0)));
}

// ---- TFieldControlBase ----

void TFieldControlBase::SetDataSource(TDataSource* source) {
  // Tested before the fixed check, so setting the present source again is harmless even on a
  // control whose source is fixed.
  if (source == DataSource()) return;
  CheckNotFixed();
  dataLink_.SetDataSource(source);
}

// ---- TCustomDBEdit ----

TCustomDBEdit::TCustomDBEdit(QWidget* parent) : TEntryLineEdit(parent) {
  dataLink_.OnDataChange = [this](TFieldDataLink*) { DataChange(); };
  dataLink_.OnUpdateData = [this](TFieldDataLink*) { UpdateData(); };
  dataLink_.OnEditingChange = [this](TFieldDataLink*) { EditingChange(); };
  dataLink_.OnActiveChange = [this](TFieldDataLink*) { ActiveChange(); };
  // textChanged also comes when LoadText sets a different text, so OnChange runs for loaded values
  // as well as for typed ones.
  connect(this, &QLineEdit::textChanged, this, [this] {
    dataLink_.SetModified();
    if (OnChange) OnChange(this);
  });
  // The same ceiling SetMaxLength gives the widget for a length of 0.
  QLineEdit::setMaxLength(32767);
}

// The callbacks capture this. They are cleared first, so that nothing the link does while the
// members and the base are destroyed can call into a control that is half gone.
TCustomDBEdit::~TCustomDBEdit() {
  dataLink_.OnDataChange = nullptr;
  dataLink_.OnUpdateData = nullptr;
  dataLink_.OnEditingChange = nullptr;
  dataLink_.OnActiveChange = nullptr;
  OnChange = nullptr;
}

void TCustomDBEdit::SetDataField(const QString& name) {
  // Has to come before the name changes, since it compares the limit with the size of the old
  // field. Going from a field of size 20 to one of size 50, the limit of 20 is dropped here and
  // LoadText can then take 50.
  ResetMaxLength();
  dataLink_.SetFieldName(name);
}

void TCustomDBEdit::SetReadOnly(bool readOnly) { dataLink_.SetReadOnly(readOnly); }

// Zero and negative lengths both mean no limit of the control's own; LoadText may then take the
// limit from the field.
void TCustomDBEdit::SetMaxLength(int length) {
  maxLength_ = std::max(0, length);
  QLineEdit::setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

// A limit equal to the size of the string field counts as taken from that field and is dropped;
// any other limit was set by the caller and stays. One the caller set to that very size cannot be
// told apart and goes too.
void TCustomDBEdit::ResetMaxLength() {
  TField* field = Field();
  if (maxLength_ > 0 && field && field->DataType() == ftString && maxLength_ == field->Size()) SetMaxLength(0);
}

void TCustomDBEdit::ActiveChange() { ResetMaxLength(); }

// Shows the editable text while the control is focused and the field can be modified, otherwise
// the formatted display text. DoExit and focusInEvent change focused_ and then reset the link to
// switch between the two.
void TCustomDBEdit::LoadText() {
  loading_ = true;
  const auto done = qScopeGuard([this] { loading_ = false; });
  TField* field = Field();
  // The same text is not set again: that would move the caret and drop the selection.
  auto show = [this](const QString& value) {
    if (value != text()) setText(value);
  };
  if (!field) {
    show(QString());
    return;
  }
  setAlignment(focused_ ? Qt::AlignLeft : AlignmentOf(field));
  // Takes the limit from the field only if none is set: with maxLength_ 0 and a string field of
  // size 30 the user can enter 30 characters.
  if (maxLength_ == 0 && field->DataType() == ftString && field->Size() > 0) SetMaxLength(field->Size());
  if (focused_ && dataLink_.CanModify()) {
    show(field->Text());
  } else {
    show(field->DisplayText());
    // setText() clears the line edit's own modified mark, so it is set again while the link still
    // holds an unsaved change.
    if (dataLink_.Editing() && dataLink_.Modified()) setModified(true);
  }
}

void TCustomDBEdit::DataChange() { LoadText(); }

void TCustomDBEdit::UpdateData() {
  if (TField* field = Field()) field->SetText(text());
}

// Tells whether a key would change the text. Arrow keys, for example, give false.
bool EditingKey(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
      event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
    return true;
  switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      return true;
    case Qt::Key_Insert:
      // Shift+Insert pastes; Insert alone or with Ctrl leaves the text as it is.
      return event->modifiers() & Qt::ShiftModifier;
    default:
      break;
  }
  // A printable character counts unless Ctrl or Alt is held: "a" (97) does, Tab (9) does not.
  const QString text = event->text();
  return !text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0) != QChar(127) &&
         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool TCustomDBEdit::IsEditingKey(QKeyEvent* event) { return EditingKey(event); }

void TCustomDBEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // An unsaved change takes the Escape to restore the field; an untouched field leaves it to
    // its window (a dialog's Cancel).
    if (!dataLink_.Modified()) {
      event->ignore();
      return;
    }
    dataLink_.Reset();
    selectAll();
    event->accept();
    return;
  }
  // Typed and pasted text ask for the record in edit through the entry rules (the base); the
  // other keys that change the text ask here.
  if (IsEditingKey(event) && TypedText(event).isEmpty() && !event->matches(QKeySequence::Paste) &&
      !dataLink_.Edit()) {
    // Accepted although nothing happens, so that a refused key does not travel on to the parent
    // widget.
    event->accept();
    return;
  }
  TEntryLineEdit::keyPressEvent(event);
}

TEntryRules TCustomDBEdit::EntryRules() const {
  // The length comes from the base class's rules; the field and the control's two hooks add the
  // character rules. The lambdas capture this, so the rules must not outlive the control.
  return FieldEntryRules(
      Field(), TEntryLineEdit::EntryRules().MaxLength, [this](QChar ch) { return AcceptsEnteredChar(ch); },
      [this](QChar ch, bool atStart, QChar before) { return AdjustEnteredChar(ch, atStart, before); });
}

void TCustomDBEdit::focusInEvent(QFocusEvent* event) {
  if (!focused_) {
    // Set before Reset, so that a LoadText it causes already sees the focus and shows the editable
    // text. After a menu or another window had the focus, focused_ is still true and the entry in
    // progress is not reloaded.
    focused_ = true;
    dataLink_.Reset();
  }
  QLineEdit::focusInEvent(event);
  // Qt selects the whole text when the focus comes by Tab; this undoes it where autoSelect_ is
  // off.
  if (!autoSelect_) deselect();
  DoEnter();
}

void TCustomDBEdit::DoEnter() {}

void TCustomDBEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (EndsEntry(event)) DoExit();
}

// Saves the entry and then goes back to the display text. If saving throws, focused_ stays true,
// so the focusInEvent that follows setFocus does not reset the link and the refused text remains
// for correction.
void TCustomDBEdit::DoExit() {
  try {
    dataLink_.UpdateRecord();
  } catch (...) {
    selectAll();
    setFocus(Qt::OtherFocusReason);
    throw;
  }
  if (focused_) {
    // Cleared before Reset, so that the reload picks the display text and the field's alignment.
    focused_ = false;
    dataLink_.Reset();
  }
}

void TCustomDBEdit::paintEvent(QPaintEvent* event) {
  if (DBControlPaintingCopy()) {
    // The text is taken from the field, so the widget's own text, caret and selection stay
    // untouched.
    PaintCopyText(this, Field() ? Field()->DisplayText() : QString(), AlignmentOf(Field()), hasFrame());
    return;
  }
  QLineEdit::paintEvent(event);
}

void TCustomDBEdit::inputMethodEvent(QInputMethodEvent* event) {
  // A composition that is just starting has to get the record in edit before its text appears. An
  // event that carries committed text is left to the base class.
  if (!isReadOnly() && event->commitString().isEmpty() && !event->preeditString().isEmpty() && !dataLink_.Edit()) {
    event->accept();
    return;
  }
  TEntryLineEdit::inputMethodEvent(event);
}

void TCustomDBEdit::contextMenuEvent(QContextMenuEvent* event) {
  TEditActions a;
  a.edit = [this] { return dataLink_.Edit(); };
  a.undo = [this] { undo(); };
  a.cut = [this] { cut(); };
  a.copy = [this] { copy(); };
  a.paste = [this] { PasteText(); };
  a.del = [this] { del(); };
  a.selectAll = [this] { selectAll(); };
  a.hasSelection = hasSelectedText();
  a.canUndo = isUndoAvailable();
  // Greys out Undo, Cut, Paste and Delete; Copy and Select All do not depend on it.
  a.readOnly = !dataLink_.CanModify() || isReadOnly();
  ShowEditMenu(this, event->globalPos(), a);
}

// ---- TCustomDBCheckBox ----

TCustomDBCheckBox::TCustomDBCheckBox(QWidget* parent) : QCheckBox(parent) {
  // The third state shows a null field or an unknown value even if the user may not choose it;
  // nextCheckState decides what a click can reach.
  setTristate(true);
  dataLink_.OnDataChange = [this](TFieldDataLink*) { DataChange(); };
  dataLink_.OnUpdateData = [this](TFieldDataLink*) { UpdateData(); };
  dataLink_.OnEditingChange = [this](TFieldDataLink*) { EditingChange(); };
  setCheckState(Qt::Unchecked);
}

TCustomDBCheckBox::~TCustomDBCheckBox() {
  dataLink_.OnDataChange = nullptr;
  dataLink_.OnUpdateData = nullptr;
  dataLink_.OnEditingChange = nullptr;
}

void TCustomDBCheckBox::SetDataField(const QString& name) { dataLink_.SetFieldName(name); }

void TCustomDBCheckBox::SetValueChecked(const QString& values) {
  valueChecked_ = values;
  DataChange();
}

void TCustomDBCheckBox::SetValueUnchecked(const QString& values) {
  valueUnchecked_ = values;
  DataChange();
}

// Null shows as grey and a Boolean field maps directly. Other fields compare their text, ignoring
// case, with the entries of two lists separated by semicolons: with "Y;Yes" as checked values,
// "yes" gives Checked. A text in both lists counts as checked, one in neither is grey.
Qt::CheckState TCustomDBCheckBox::FieldState() const {
  TField* field = dataLink_.Field();
  if (!field) return Qt::Unchecked;
  if (field->IsNull()) return Qt::PartiallyChecked;
  if (field->DataType() == ftBoolean) return field->AsBoolean() ? Qt::Checked : Qt::Unchecked;
  const QString text = field->Text();
  auto inList = [&](const QString& list) {
    for (const QString& entry : list.split(u';'))
      if (entry.compare(text, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  if (inList(valueChecked_)) return Qt::Checked;
  if (inList(valueUnchecked_)) return Qt::Unchecked;
  return Qt::PartiallyChecked;
}

void TCustomDBCheckBox::DataChange() {
  // Keeps a value that comes from the record from being signalled as if the user had clicked.
  const QSignalBlocker blocker(this);
  setCheckState(FieldState());
  update();
}

void TCustomDBCheckBox::UpdateData() {
  TField* field = dataLink_.Field();
  if (!field) return;
  const Qt::CheckState state = checkState();
  // Grey is written as null, which FieldState reads back as grey.
  if (state == Qt::PartiallyChecked) {
    field->Clear();
  } else if (field->DataType() == ftBoolean) {
    field->SetAsBoolean(state == Qt::Checked);
  } else {
    const QString list = state == Qt::Checked ? valueChecked_ : valueUnchecked_;
    // Any entry of a list is recognised on reading, but the first one is written: "Y;Yes" stores
    // "Y".
    field->SetText(list.split(u';').value(0));
  }
}

void TCustomDBCheckBox::nextCheckState() {
  // Over no record a tick has nothing to hold it: putting the data set in edit would insert a
  // blank record, which its page would then post without its keys.
  const TDataSet* data = DataSource() ? DataSource()->DataSet() : nullptr;
  if (!data || (!IsEditMode(data->State()) && data->IsEmpty())) return;
  // A refused edit leaves the tick as it was, before anything on screen has changed.
  if (!dataLink_.Edit()) return;
  Qt::CheckState next = Qt::Checked;
  switch (checkState()) {
    case Qt::Unchecked:
      // With allowGrayed_ a click goes from unchecked to grey, to checked and back to unchecked;
      // without it grey is skipped. A box that is grey because of its field goes to checked either
      // way.
      next = allowGrayed_ ? Qt::PartiallyChecked : Qt::Checked;
      break;
    case Qt::Checked:
      next = Qt::Unchecked;
      break;
    case Qt::PartiallyChecked:
      next = Qt::Checked;
      break;
  }
  setCheckState(next);
  // No signal handler marks the link here, as the text controls have one, so the click has to do
  // it itself.
  dataLink_.SetModified();
  if (OnClick) OnClick(this);
}

void TCustomDBCheckBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (!dataLink_.Modified()) {
      event->ignore();
      return;
    }
    dataLink_.Reset();
    event->accept();
    return;
  }
  QCheckBox::keyPressEvent(event);
}

void TCustomDBCheckBox::focusInEvent(QFocusEvent* event) {
  QCheckBox::focusInEvent(event);
  DoEnter();
}

void TCustomDBCheckBox::DoEnter() {}

void TCustomDBCheckBox::focusOutEvent(QFocusEvent* event) {
  QCheckBox::focusOutEvent(event);
  if (EndsEntry(event)) DoExit();
}

// There is no second form of the value to go back to, so unlike the text controls this one needs
// no Reset after saving.
void TCustomDBCheckBox::DoExit() {
  try {
    dataLink_.UpdateRecord();
  } catch (...) {
    setFocus(Qt::OtherFocusReason);
    throw;
  }
}

void TCustomDBCheckBox::paintEvent(QPaintEvent* event) {
  if (!DBControlPaintingCopy()) {
    QCheckBox::paintEvent(event);
    return;
  }
  QPainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // The check marks of the widget's own state are taken out and set anew from the field.
  option.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange | QStyle::State_HasFocus);
  switch (FieldState()) {
    case Qt::Checked:
      option.state |= QStyle::State_On;
      break;
    case Qt::Unchecked:
      option.state |= QStyle::State_Off;
      break;
    default:
      option.state |= QStyle::State_NoChange;
      break;
  }
  style()->drawControl(QStyle::CE_CheckBox, &option, &p, this);
}

// ---- TCustomDBMemo ----

TCustomDBMemo::TCustomDBMemo(QWidget* parent) : TEntryTextEdit(parent) {
  // Tab moves on to the next control instead of entering a tab character.
  setTabChangesFocus(true);
  dataLink_.OnDataChange = [this](TFieldDataLink*) { DataChange(); };
  dataLink_.OnUpdateData = [this](TFieldDataLink*) { UpdateData(); };
  dataLink_.OnEditingChange = [this](TFieldDataLink*) {
    UpdateReadOnly();
    EditingChange();
  };
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    // The document also says it changed when only an input method's composition did (an empty
    // one included): a record not in edit holds no text of the user's to write back.
    if (dataLink_.Editing()) dataLink_.SetModified();
    if (OnChange) OnChange(this);
  });
  UpdateReadOnly();
}

TCustomDBMemo::~TCustomDBMemo() {
  dataLink_.OnDataChange = nullptr;
  dataLink_.OnUpdateData = nullptr;
  dataLink_.OnEditingChange = nullptr;
  OnChange = nullptr;
}

void TCustomDBMemo::SetDataField(const QString& name) { dataLink_.SetFieldName(name); }

void TCustomDBMemo::SetReadOnly(bool readOnly) {
  dataLink_.SetReadOnly(readOnly);
  UpdateReadOnly();
}

void TCustomDBMemo::SetAutoDisplay(bool on) {
  if (on == autoDisplay_) return;
  autoDisplay_ = on;
  // Switching it on loads a waiting blob at once. Switching it off leaves a loaded text on screen
  // until the next DataChange.
  if (on) LoadBlobText();
}

void TCustomDBMemo::SetText(const QString& text) {
  loading_ = true;
  const auto done = qScopeGuard([this] { loading_ = false; });
  // setPlainText() drops the undo history and moves the caret, so an equal text is not set again.
  if (text != toPlainText()) setPlainText(text);
}

void TCustomDBMemo::UpdateReadOnly() {
  // Typing asks for the record in edit first; the window refuses input only while the text is
  // not loaded or the control itself is read-only.
  QPlainTextEdit::setReadOnly(!memoLoaded_ || dataLink_.ReadOnly());
}

// memoLoaded_ tells whether the widget holds the field's real text. A blob that is not to be shown
// yet is replaced by its label in brackets, and UpdateReadOnly then locks the widget so that
// nobody types into that placeholder.
void TCustomDBMemo::DataChange() {
  TField* field = Field();
  if (!field) {
    memoLoaded_ = false;
    SetText(QString());
  } else if (field->IsBlob()) {
    // A blob that was loaded by hand and is being edited is loaded again rather than folded back
    // into its placeholder.
    if (autoDisplay_ || (dataLink_.Editing() && memoLoaded_)) {
      // LoadBlobText returns at once while this is set, so it must be cleared for the text to be
      // read again.
      memoLoaded_ = false;
      LoadBlobText();
    } else {
      memoLoaded_ = false;
      SetText(QStringLiteral("(%1)").arg(field->DisplayLabel()));
    }
  } else {
    SetText(focused_ && dataLink_.CanModify() ? field->Text() : field->DisplayText());
    memoLoaded_ = true;
  }
  UpdateReadOnly();
}

// Does nothing for a text already loaded or a field that is no blob. On a database error the
// message appears in brackets and memoLoaded_ stays false: the widget remains locked, and Enter or
// a double click tries again.
void TCustomDBMemo::LoadBlobText() {
  TField* field = Field();
  if (memoLoaded_ || !field || !field->IsBlob()) return;
  try {
    SetText(field->AsString());
    memoLoaded_ = true;
  } catch (const EDatabaseError& e) {
    SetText(QStringLiteral("(%1)").arg(e.Message()));
  }
  UpdateReadOnly();
}

void TCustomDBMemo::UpdateData() {
  // The text as entered: one too long for the field is refused, not cut.
  if (TField* field = Field()) field->SetText(toPlainText());
}

void TCustomDBMemo::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // With only the placeholder on screen every key stops here, Escape included; Enter loads the
  // text.
  if (!memoLoaded_) {
    if (enter) LoadBlobText();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    if (!dataLink_.Modified()) {
      event->ignore();
      return;
    }
    dataLink_.Reset();
    event->accept();
    return;
  }
  if (enter && !wantReturns_) {
    // Left to the parent, so that Enter can still press a dialog's default button.
    event->ignore();
    return;
  }
  // Typed text and Enter ask for the record in edit through the entry rules; the other keys
  // that change the text (pasting included, whose text the rules see later) ask here.
  if (!enter && TypedText(event).isEmpty() && !event->matches(QKeySequence::Paste) && EditingKey(event)) {
    const bool editing = dataLink_.Edit();
    // Brings the widget's read-only state up to date before the key reaches the base class.
    UpdateReadOnly();
    if (!editing) {
      event->accept();
      return;
    }
  }
  TEntryTextEdit::keyPressEvent(event);
}

TEntryRules TCustomDBMemo::EntryRules() const {
  return FieldEntryRules(
      Field(), EntryLimit(), [this](QChar ch) { return AcceptsEnteredChar(ch); },
      [this](QChar ch, bool atStart, QChar before) { return AdjustEnteredChar(ch, atStart, before); });
}

// The control's own limit comes first, then the size of a string field: maxLength_ 0 over a string
// field of size 50 gives 50. A blob gives 0 unless the control sets a limit.
int TCustomDBMemo::EntryLimit() const {
  if (maxLength_ > 0) return maxLength_;
  const TField* field = Field();
  return field && field->DataType() == ftString ? std::max(0, field->Size()) : 0;
}

// A text that is not loaded is refused before the record is asked for, so a placeholder never puts
// the data set in edit.
bool TCustomDBMemo::MayEnter() {
  if (!memoLoaded_) return false;
  const bool editing = dataLink_.Edit();
  UpdateReadOnly();
  return editing;
}

void TCustomDBMemo::focusInEvent(QFocusEvent* event) {
  if (!focused_) {
    focused_ = true;
    // Blobs are left out: a reset could turn a text the user has just loaded back into its
    // placeholder, and a blob has no separate display form to switch from.
    if (Field() && !Field()->IsBlob()) dataLink_.Reset();
  }
  QPlainTextEdit::focusInEvent(event);
  DoEnter();
}

void TCustomDBMemo::DoEnter() {}

void TCustomDBMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  if (EndsEntry(event)) DoExit();
}

// As in TCustomDBEdit, focused_ stays true if saving throws, so the focus coming back does not
// reload over the refused text.
void TCustomDBMemo::DoExit() {
  try {
    dataLink_.UpdateRecord();
  } catch (...) {
    setFocus(Qt::OtherFocusReason);
    throw;
  }
  if (focused_) {
    focused_ = false;
    if (Field() && !Field()->IsBlob()) dataLink_.Reset();
  }
}

void TCustomDBMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  // On a placeholder the double click loads the text; only on loaded text does it select a word.
  // OnDblClick runs in both cases.
  if (!memoLoaded_) LoadBlobText();
  else QPlainTextEdit::mouseDoubleClickEvent(event);
  if (OnDblClick) OnDblClick(this);
}

void TCustomDBMemo::paintEvent(QPaintEvent* event) {
  if (!DBControlPaintingCopy()) {
    QPlainTextEdit::paintEvent(event);
    return;
  }
  QString text;
  // Follows the cases of DataChange for the field's present value, without touching memoLoaded_ or
  // the document.
  if (TField* field = Field()) {
    if (!field->IsBlob()) text = field->DisplayText();
    else if (autoDisplay_) text = field->AsString();
    else text = QStringLiteral("(%1)").arg(field->DisplayLabel());
  }
  // The text area of a QPlainTextEdit is its viewport, and its paint events are meant for that
  // widget, so the painter has to be opened there.
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), ControlColor(this));
  p.setPen(palette().color(QPalette::Text));
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  p.drawText(viewport()->rect().adjusted(2, 1, -2, -1), text, option);
}

void TCustomDBMemo::inputMethodEvent(QInputMethodEvent* event) {
  // The start of a composition asks for the record in edit, as in TCustomDBEdit; MayEnter also
  // turns it away while the text is not loaded.
  if (event->commitString().isEmpty() && !event->preeditString().isEmpty() && !MayEnter()) {
    event->accept();
    return;
  }
  TEntryTextEdit::inputMethodEvent(event);
}

void TCustomDBMemo::contextMenuEvent(QContextMenuEvent* event) {
  TEditActions a;
  a.edit = [this] {
    const bool editing = dataLink_.Edit();
    UpdateReadOnly();
    return editing;
  };
  a.undo = [this] { undo(); };
  a.cut = [this] { cut(); };
  a.copy = [this] { copy(); };
  a.paste = [this] { paste(); };
  // QPlainTextEdit has no del() of its own, so the selection is removed through a cursor; the
  // change still reaches the document.
  a.del = [this] { textCursor().removeSelectedText(); };
  a.selectAll = [this] { selectAll(); };
  a.hasSelection = textCursor().hasSelection();
  a.canUndo = document()->isUndoAvailable();
  // A placeholder can be copied but not changed, even where the field itself can be.
  a.readOnly = !memoLoaded_ || !dataLink_.CanModify();
  ShowEditMenu(this, event->globalPos(), a);
}

// moc's code for the classes of AA_DBCtrls.h, compiled in this unit rather than a unit of its own.
#include "moc_AA_DBCtrls.cpp"
