/*
 * Gives data-bound edits, memos, check boxes, lookup combos and a date picker a look and
 * editability that follow the focus and the edit state of their data source. The first four hold a
 * second field link, stateLink_, whose OnEditingChange runs EditingStateChanged; in show-only mode
 * that unlocks the control while the source edits and locks it again afterwards. The date picker
 * does this with the same dataLink_ that loads and stores its value. A memo's double click opens a
 * TAA_ZipForm on a copy of the text; OK writes it back through the field, and closing unties form
 * and memo. The link callbacks capture a raw this, so the destructors clear them before the object
 * goes.
 */
#include "Comp/AA_DBControls/AA_DBControls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/sys/ErrorBoundary.h"

namespace {

// No data source counts as not editing, so callers pass DataSource() without checking it.
bool Editing(const TDataSource* source) { return source && IsEditMode(source->State()); }

// Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter.
bool IsEnterKey(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

void SetUnderline(QWidget* control, bool on) {
  QFont font = control->font();
  font.setUnderline(on);
  control->setFont(font);
}

// The blinking arrow beside a focused edit, drawn on the edit's form.
class TIndicatorArrow : public QWidget {
 public:
  explicit TIndicatorArrow(QWidget* form) : QWidget(form) {
    // The arrow lies on the form, so clicks on it must reach whatever is beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("AA_Indicator"));
    // The outline below runs from x 0 to 10 and y 0 to 8, which needs exactly 11 by 9 pixels.
    resize(11, 9);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QColor(255, 0, 0));
    // drawPolyline does not close a shape, so the first point is repeated as the eighth.
    const QPoint arrow[] = {{0, 3}, {5, 3}, {5, 0}, {10, 4}, {5, 8}, {5, 5}, {0, 5}, {0, 3}};
    p.drawPolyline(arrow, 8);
  }
};

// The tree-view behaviour: Tab (Shift+Tab) steps to the next (previous) entry by posting a
// Down (Up) key instead of leaving the control. True when the event was such a Tab.
bool TreeviewTab(QWidget* control, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
  // Shift+Tab normally arrives as Key_Backtab, but a Key_Tab with Shift held counts as a step back
  // too.
  const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
  // The posted event belongs to Qt's queue, which deletes it. It is delivered from the event loop,
  // after the handling of this Tab has ended.
  QCoreApplication::postEvent(control, new QKeyEvent(QEvent::KeyPress, back ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier));
  return true;
}

QIcon ClearIcon() {
  const QPixmap glyphs = ClearButtonGlyphs();
  QIcon icon;
  // The strip is cut at x = 12, so these rectangles must change together with the drawing in
  // ClearButtonGlyphs.
  icon.addPixmap(glyphs.copy(0, 0, 12, 11), QIcon::Normal);
  icon.addPixmap(glyphs.copy(12, 0, 12, 11), QIcon::Disabled);
  return icon;
}

QToolButton* MakeClearButton(QWidget* owner) {
  auto* button = new QToolButton(owner);
  button->setObjectName(QStringLiteral("ClearButton"));
  // A click must not pull the focus to the button; the click handlers put it on the owning control
  // themselves.
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRaise(true);
  button->setIcon(ClearIcon());
  button->setIconSize(QSize(12, 11));
  // Without a cursor of its own the button would show the one inherited from its owner.
  button->setCursor(Qt::ArrowCursor);
  return button;
}

}  // namespace

// Proper case raises the first letter and letters after a space, and leaves the rest as typed:
// "anna-maria lEE" becomes "Anna-maria LEE", since a hyphen does not start a word and nothing is
// lowered.
QChar ApplyCaseMode(TCaseMode mode, QChar ch, bool atStart, QChar before) {
  switch (mode) {
    case cmProperCase:
      return atStart || before == QLatin1Char(' ') ? ch.toUpper() : ch;
    case cmLowerCase:
      return ch.toLower();
    case cmUpperCase:
      return ch.toUpper();
    default:
      return ch;
  }
}

QPixmap ClearButtonGlyphs() {
  QPixmap pixmap(24, 11);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  const QColor colours[] = {QColor(128, 0, 0), QColor(128, 128, 128)};
  for (int i = 0; i < 2; ++i) {
    p.setPen(QPen(colours[i], 2));
    // Each cell is 12 pixels wide: the first cross spans x 3 to 9, the second 15 to 21, so neither
    // stroke reaches into the other's half.
    const int x = i * 12;
    p.drawLine(x + 3, 2, x + 9, 8);
    p.drawLine(x + 9, 2, x + 3, 8);
  }
  return pixmap;
}

// ---- TAA_EditLook ----

template <class Base>
TAA_EditLook<Base>::TAA_EditLook(QWidget* parent) : Base(parent) {
  colorOnFocus_ = WindowColor();
  // Taken from the control as it is now; a colour given to it later does not reach
  // colorNotOnFocus_ by itself.
  colorNotOnFocus_ = ControlColor(this);
  stateLink_.OnEditingChange = [this](TFieldDataLink*) { EditingStateChanged(); };
}

template <class Base>
TAA_EditLook<Base>::~TAA_EditLook() {
  // The derived part is already gone here, and EditingStateChanged calls the pure virtual
  // SetBorder, so a late notification from the link must not get through.
  stateLink_.OnEditingChange = nullptr;
}

template <class Base>
void TAA_EditLook<Base>::SetAA_DataSource(TDataSource* source) {
  // Both links need the same source: stateLink_ reports when its state changes, while
  // DataSourceEditing reads that state from the base's own source.
  stateLink_.SetDataSource(source);
  this->SetDataSource(source);
}

template <class Base>
bool TAA_EditLook<Base>::DataSourceEditing() const {
  return Editing(this->DataSource());
}

template <class Base>
void TAA_EditLook<Base>::SetLook(const QColor& color, bool readOnly, bool tabStop) {
  SetControlColor(this, color);
  this->SetReadOnly(readOnly);
  // A control without a tab stop is skipped by Tab but can still be clicked into, for example to
  // select its text.
  this->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

template <class Base>
void TAA_EditLook<Base>::SetAA_ShowOnly(bool on) {
  showOnly_ = on;
  if (on) {
    // Show-only and label look exclude each other: turning one on drops the other's flag, and
    // turning one off while the other is on leaves the look alone.
    showAsLabel_ = false;
    SetLook(ParentBrushColor(this), true, false);
  } else if (!showAsLabel_) {
    SetLook(WindowColor(), false, true);
  }
}

template <class Base>
void TAA_EditLook<Base>::SetAA_ShowAsLabel(bool on) {
  showAsLabel_ = on;
  if (on) {
    showOnly_ = false;
    colorNotOnFocus_ = ParentBrushColor(this);
    SetBorder(false);
    SetLook(colorNotOnFocus_, true, false);
  } else if (!showOnly_) {
    SetBorder(true);
    SetLook(WindowColor(), false, true);
  }
}

template <class Base>
void TAA_EditLook<Base>::EditingStateChanged() {
  // An ordinary control stays editable whatever the source's state, and a label stays locked, so
  // neither reacts.
  if (!showOnly_ || showAsLabel_) return;
  if (DataSourceEditing()) SetLook(WindowColor(), false, true);
  else SetLook(ParentBrushColor(this), true, false);
  SetBorder(true);
}

template <class Base>
void TAA_EditLook<Base>::EnterLook(bool needsDataSource) {
  if ((this->DataSource() || !needsDataSource) && !showAsLabel_ && (!showOnly_ || DataSourceEditing())) {
    SetControlColor(this, colorOnFocus_);
    // The underline marks a show-only control that is open because its source is being edited.
    if (showOnly_) SetUnderline(this, true);
  }
}

template <class Base>
void TAA_EditLook<Base>::ExitLook() {
  if (!showAsLabel_ && !showOnly_) {
    SetControlColor(this, colorNotOnFocus_);
  } else if (showOnly_ && DataSourceEditing()) {
    // A show-only control goes back to the window colour, not to colorNotOnFocus_, because it
    // stays open while the source is still editing.
    SetControlColor(this, WindowColor());
    SetUnderline(this, false);
  }
}

template <class Base>
bool TAA_EditLook<Base>::EnterMovesOn(QKeyEvent* event) {
  // Modifiers are not looked at, so Shift+Enter and Ctrl+Enter move on too. After true the caller
  // must not hand the key to its base, or Enter would act twice.
  if (!IsEnterKey(event) || !enterLikeTab_) return false;
  SelectNextControl(this, true);
  event->accept();
  return true;
}

// The template's members are defined in this file, so a further base class needs its own
// instantiation here or it will not link.
template class TAA_EditLook<TCustomDBEdit>;
template class TAA_EditLook<TCustomDBMemo>;

// ---- TAA_DBEdit ----

TAA_DBEdit::TAA_DBEdit(QWidget* parent) : TAA_EditLook<TCustomDBEdit>(parent) {
  indicatorTimer_.setSingleShot(false);
  connect(&indicatorTimer_, &QTimer::timeout, this, [this] { IndicatorTimer(); });
}

// The arrow is a child of the form, not of the edit, so it would outlive an edit deleted alone. If
// the form went first, the QPointer is null and the delete does nothing.
TAA_DBEdit::~TAA_DBEdit() { delete indicator_.data(); }

void TAA_DBEdit::DoEnter() {
  StartIndicator();
  EnterLook(true);
  // When entry selects the whole text, moving the cursor would drop that selection, so the cursor
  // is moved only without AutoSelect.
  if (AA_CursorEndField() && !AutoSelect()) end(false);
  if (OnEnter) OnEnter(this);
}

void TAA_DBEdit::DoExit() {
  // The base goes first: if it throws, the arrow and the focus colour stay as they are and OnExit
  // is not called.
  TCustomDBEdit::DoExit();
  StopIndicator();
  ExitLook();
  if (OnExit) OnExit(this);
}

void TAA_DBEdit::keyPressEvent(QKeyEvent* event) {
  if (EnterMovesOn(event)) return;
  TCustomDBEdit::keyPressEvent(event);
}

void TAA_DBEdit::StartIndicator() {
  if (!showIndicator_) return;
  indicatorTimer_.stop();
  PaintIndicator(true);
  // The arrow has just been drawn, so the first tick has to hide it. With the default 500 ms it is
  // shown at 0, hidden at 500 and shown again at 1000.
  indicatorPhaseDraw_ = false;
  indicatorTimer_.start(indicatorInterval_);
}

void TAA_DBEdit::IndicatorTimer() {
  // A tick without the focus changes nothing; the timer itself runs on until StopIndicator.
  if (!hasFocus()) return;
  PaintIndicator(indicatorPhaseDraw_);
  indicatorPhaseDraw_ = !indicatorPhaseDraw_;
}

void TAA_DBEdit::StopIndicator() {
  indicatorTimer_.stop();
  PaintIndicator(false);
}

void TAA_DBEdit::PaintIndicator(bool draw) {
  QWidget* form = parentWidget();
  // x() and y() count from the parent, which is the form only when the edit lies directly on it.
  // An edit inside a panel gets no arrow.
  if (!form || !form->isWindow()) return;
  if (!draw) {
    if (indicator_) indicator_->hide();
    return;
  }
  if (!indicator_) indicator_ = new TIndicatorArrow(form);
  // The 11 pixel arrow leaves a gap of one pixel: for an edit at x = 100 it covers 88 to 98.
  indicator_->move(x() - 12, y() + 5);
  indicator_->raise();
  indicator_->show();
}

QWidget* TAA_DBEdit::IndicatorWidget() const { return indicator_ && indicator_->isVisible() ? indicator_.data() : nullptr; }

// ---- TAA_DBMemo ----

TAA_DBMemo::TAA_DBMemo(QWidget* parent) : TAA_EditLook<TCustomDBMemo>(parent) { SetScrollBars(TScrollStyle::ssNone); }

TAA_DBMemo::~TAA_DBMemo() {
  if (zoomForm_) {
    // Cut the tie first, so that the form's editor falls back to default entry rules instead of
    // asking a memo that is being destroyed.
    zoomForm_->EditedMemo = nullptr;
    delete zoomForm_.data();
  }
}

void TAA_DBMemo::SetAA_DataField(const QString& name) {
  stateLink_.SetFieldName(name);
  SetDataField(name);
}

void TAA_DBMemo::SetScrollBars(TScrollStyle style) {
  designScrollBars_ = style;
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TAA_DBMemo::DoEnter() {
  EnterLook(false);
  if (AA_CursorEndField()) moveCursor(QTextCursor::End);
  if (OnEnter) OnEnter(this);
}

void TAA_DBMemo::DoExit() {
  TCustomDBMemo::DoExit();
  ExitLook();
  if (OnExit) OnExit(this);
}

void TAA_DBMemo::keyPressEvent(QKeyEvent* event) {
  // With Enter as Tab on, which is the default, Enter in the memo leaves it and adds no line
  // break.
  if (EnterMovesOn(event)) return;
  TCustomDBMemo::keyPressEvent(event);
}

void TAA_DBMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  TCustomDBMemo::mouseDoubleClickEvent(event);
  if (allowMemoWindow_) OpenZoomWindow();
}

void TAA_DBMemo::OpenZoomWindow() {
  // One zoom window for each memo: a second double click changes nothing while the first is open.
  if (zoomForm_) return;
  zoomOpen_ = true;
  QString hint = toolTip();
  // The hint also becomes the window title, a single line, so its carriage returns turn into
  // spaces.
  hint.replace(QLatin1Char('\r'), QLatin1Char(' '));
  auto* form = new TAA_ZipForm(window());
  zoomForm_ = form;
  form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  form->Memo->setPlainText(toPlainText());
  const TScrollStyle bars = designScrollBars_;
  form->Memo->setVerticalScrollBarPolicy(bars == TScrollStyle::ssVertical || bars == TScrollStyle::ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  form->Memo->setHorizontalScrollBarPolicy(bars == TScrollStyle::ssHorizontal || bars == TScrollStyle::ssBoth ? Qt::ScrollBarAlwaysOn
                                                                                   : Qt::ScrollBarAlwaysOff);
  SetControlColor(form->Memo, ControlColor(this));
  form->Memo->setFont(font());
  form->Memo->setLineWrapMode(lineWrapMode());
  form->Memo->setToolTip(hint);
  // A show-only memo can still be read in the large window, but edited there only if its source
  // was already editing when the window opened.
  form->Memo->setReadOnly(AA_ShowOnly() && !DataSourceEditing());
  // A hint may hold a short and a long text parted by a bar: "Notes|Notes on the order" gives the
  // title "Notes on the order". Without a bar the whole hint is used.
  const int bar = hint.indexOf(QLatin1Char('|'));
  const QString longHint = bar >= 0 ? hint.mid(bar + 1) : hint;
  form->setWindowTitle(longHint);
  form->HintPanel->setText(longHint);
  // From here on TZoomMemo::EntryRules answers with this memo's rules instead of the defaults.
  form->EditedMemo = this;
  // The window opens with its corner on the memo's own top left corner, in screen coordinates.
  form->move(mapToGlobal(QPoint(0, 0)));
  form->show();
  form->Memo->setFocus(Qt::OtherFocusReason);
}

void TAA_DBMemo::ZoomWindowClosed() {
  QTextCursor cursor = textCursor();
  // Setting the cursor at the start also scrolls the memo back to its first line.
  cursor.movePosition(QTextCursor::Start);
  setTextCursor(cursor);
  zoomOpen_ = false;
}

// ---- TAA_ZipForm ----

namespace {

// The zoom window's editor: what enters it meets the rules of the memo it edits.
class TZoomMemo : public TEntryTextEdit {
 public:
  TZoomMemo(TAA_ZipForm* form, QWidget* parent) : TEntryTextEdit(parent), form_(form) {}

  TEntryRules EntryRules() const override {
    // The tie is cut when the form closes or the memo is destroyed, so the rules need a fallback.
    return form_->EditedMemo ? form_->EditedMemo->EntryRules() : TEntryRules();
  }

 private:
  TAA_ZipForm* form_;
};

}  // namespace

TAA_ZipForm::TAA_ZipForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AA_ZipForm"));
  // Closing frees the form, so nobody has to delete it; the memo watches it through a QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("AA_ZipForm"));
  resize(400, 208);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  MemoPanel = new QFrame(this);
  MemoPanel->setObjectName(QStringLiteral("MemoPanel"));
  MemoPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* memoLayout = new QVBoxLayout(MemoPanel);
  memoLayout->setContentsMargins(2, 2, 2, 2);
  Memo = new TZoomMemo(this, MemoPanel);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setFrameShape(QFrame::NoFrame);
  memoLayout->addWidget(Memo);
  layout->addWidget(MemoPanel, 1);
  StatusPanel = new QFrame(this);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  StatusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusPanel->setFixedHeight(41);
  auto* statusLayout = new QHBoxLayout(StatusPanel);
  statusLayout->setContentsMargins(2, 2, 2, 2);
  HintPanel = new QLabel(StatusPanel);
  HintPanel->setObjectName(QStringLiteral("HintPanel"));
  statusLayout->addWidget(HintPanel, 1);
  ButtonHolder = new QFrame(StatusPanel);
  ButtonHolder->setObjectName(QStringLiteral("ButtonHolder"));
  ButtonHolder->setFixedWidth(69);
  statusLayout->addWidget(ButtonHolder);
  OKButton = new QToolButton(ButtonHolder);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(6, 5, 25, 25);
  OKButton->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  CancelButton = new QToolButton(ButtonHolder);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  // In the 69 pixel holder the two 25 pixel buttons cover 6 to 30 and 38 to 62, which leaves 6
  // pixels free at either end.
  CancelButton->setGeometry(38, 5, 25, 25);
  CancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  layout->addWidget(StatusPanel);
  // Writing the field can throw, and Qt does not support exceptions that pass through its signal
  // and event dispatch, so the handler runs inside a boundary.
  connect(OKButton, &QToolButton::clicked, this, [this] { sys::RunInBoundary([this] { OKButtonClick(); }); });
  connect(CancelButton, &QToolButton::clicked, this, [this] { CancelButtonClick(); });
}

void TAA_ZipForm::OKButtonClick() {
  if (TAA_DBMemo* memo = EditedMemo) {
    TDataSource* source = memo->DataSource();
    // A show-only memo may be written only if its source is already editing; OK never starts an
    // edit for it. Any other memo just needs a source, which the next line puts into edit.
    const bool mayWrite = (memo->AA_ShowOnly() && memo->DataSourceEditing()) || (!memo->AA_ShowOnly() && source);
    if (mayWrite && !memo->AA_ShowOnly()) source->Edit();
    // A data set that could not be put into edit (read-only) keeps its value.
    if (mayWrite && memo->DataSourceEditing()) {
      // The field first: a text it refuses keeps the window open with the text in it.
      source->DataSet()->FieldByName(memo->DataField())->SetText(Memo->toPlainText());
      // The field has taken the text by now, so the memo is brought level with it and its link
      // marked as changed.
      memo->SetText(Memo->toPlainText());
      memo->DataLink().SetModified();
    }
  }
  // Reached also when there was nothing to write. The result is set by hand because close() leads
  // to this class's closeEvent, which does not call QDialog's own; that one would reject the
  // dialog.
  setResult(QDialog::Accepted);
  close();
}

void TAA_ZipForm::CancelButtonClick() {
  setResult(QDialog::Rejected);
  close();
}

bool TAA_ZipForm::FormCloseQuery() {
  if (TAA_DBMemo* memo = EditedMemo) {
    // The form is deleted later, from the event loop, so the pointer is cleared now. Otherwise a
    // double click in between would still find a window and open none.
    memo->zoomForm_ = nullptr;
    if (memo->AA_AutoTab()) SelectNextControl(memo, true);
    memo->ZoomWindowClosed();
  }
  // With the tie cut, a second close finds no memo and does not move the focus again.
  EditedMemo = nullptr;
  return true;
}

void TAA_ZipForm::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery()) event->accept();
  else event->ignore();
}

void TAA_ZipForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape takes the same way out as the Cancel button, through closeEvent, so the memo is
    // released.
    CancelButtonClick();
    return;
  }
  // Enter that the editor leaves (the keyboard on a button) is OK, as in every dialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    sys::RunInBoundary([this] { OKButtonClick(); });
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---- TAA_DBCheckBox ----

TAA_DBCheckBox::TAA_DBCheckBox(QWidget* parent) : TCustomDBCheckBox(parent) {
  // The field values that stand for ticked and unticked unless a form sets others.
  SetValueChecked(QStringLiteral("1"));
  SetValueUnchecked(QStringLiteral("0"));
  stateLink_.OnEditingChange = [this](TFieldDataLink*) { EditingStateChanged(); };
}

TAA_DBCheckBox::~TAA_DBCheckBox() { stateLink_.OnEditingChange = nullptr; }

void TAA_DBCheckBox::SetAA_DataField(const QString& name) {
  stateLink_.SetFieldName(name);
  SetDataField(name);
}

void TAA_DBCheckBox::SetAA_DataSource(TDataSource* source) {
  stateLink_.SetDataSource(source);
  SetDataSource(source);
}

void TAA_DBCheckBox::SetEditable(bool editable) {
  SetReadOnly(!editable);
  setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
}

void TAA_DBCheckBox::SetAA_ShowOnly(bool on) {
  showOnly_ = on;
  // Show-only starts locked; EditingStateChanged opens the box when the link next reports that the
  // source is editing.
  SetEditable(!on);
}

void TAA_DBCheckBox::EditingStateChanged() {
  if (showOnly_) SetEditable(Editing(DataSource()));
}

void TAA_DBCheckBox::DoEnter() {
  // The check box shows its focus by the underline alone and has no focus colours.
  if (showOnly_ && Editing(DataSource())) SetUnderline(this, true);
  if (OnEnter) OnEnter(this);
}

void TAA_DBCheckBox::DoExit() {
  TCustomDBCheckBox::DoExit();
  if (showOnly_ && Editing(DataSource())) SetUnderline(this, false);
  if (OnExit) OnExit(this);
}

void TAA_DBCheckBox::keyPressEvent(QKeyEvent* event) {
  if (IsEnterKey(event) && enterLikeTab_) {
    SelectNextControl(this, true);
    event->accept();
    return;
  }
  TCustomDBCheckBox::keyPressEvent(event);
}

// ---- TAA_DBLookupComboBox ----

qint64 TAA_DBLookupComboBox::s_searchFieldTick = 0;

TAA_DBLookupComboBox::TAA_DBLookupComboBox(QWidget* parent) : TCustomDBLookupComboBox(parent) {
  // Both colours start equal, so the focus changes nothing visible until a form sets one of them.
  colorOnFocus_ = WindowColor();
  colorNotOnFocus_ = WindowColor();
  stateLink_.OnEditingChange = [this](TFieldDataLink*) { EditingStateChanged(); };
  // The button has to exist before any sizing, because resizeEvent places it without a check for
  // null.
  clearButton_ = MakeClearButton(this);
  connect(clearButton_, &QToolButton::clicked, this, [this] { ClearButtonClick(); });
  UpdateHeight();
  resize(ButtonWidth() + 81, height());
  // A widget not yet shown gets its resizeEvent only when it appears, so the button is placed here
  // explicitly.
  PlaceClearButton();
}

TAA_DBLookupComboBox::~TAA_DBLookupComboBox() { stateLink_.OnEditingChange = nullptr; }

void TAA_DBLookupComboBox::SetAA_DataSource(TDataSource* source) {
  stateLink_.SetDataSource(source);
  SetDataSource(source);
}

void TAA_DBLookupComboBox::SetAA_AllowClear(bool on) {
  allowClear_ = on;
  clearButton_->setVisible(on);
  PlaceClearButton();
  update();
}

void TAA_DBLookupComboBox::SetAA_BorderStyle(bool single) {
  if (single == borderSingle_) return;
  borderSingle_ = single;
  // BorderWidth is 2 with the single border and 0 without, so height and button position both
  // follow from the style.
  UpdateHeight();
  PlaceClearButton();
  update();
}

void TAA_DBLookupComboBox::PlaceClearButton() {
  const QRect c = ClientRect();
  // right() is the last pixel inside, hence the + 1. With a client area of 0 to 119 and a
  // ButtonWidth of 17, the band is 33 wide: the clear button covers 87 to 102 and the arrow 103 to
  // 119.
  clearButton_->setGeometry(c.right() + 1 - BandWidth(), c.top(), 16, c.height());
}

void TAA_DBLookupComboBox::resizeEvent(QResizeEvent* event) {
  TCustomDBLookupComboBox::resizeEvent(event);
  PlaceClearButton();
}

int TAA_DBLookupComboBox::TextRight() const {
  // In the same example the text ends before 87 with the clear button and before 103 without it.
  return ClientRect().right() + 1 - (allowClear_ ? BandWidth() : ButtonWidth());
}

QString TAA_DBLookupComboBox::PaintedText() const {
  // For a painted copy a lookup field is asked directly for its text, not the text_ the control
  // holds.
  if (DBControlPaintingCopy() && dataField_ && dataField_->Lookup()) return dataField_->DisplayText();
  return text_;
}

void TAA_DBLookupComboBox::SetLook(const QColor& color, bool readOnly, bool tabStop) {
  SetControlColor(this, color);
  SetReadOnly(readOnly);
  setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
  update();
}

void TAA_DBLookupComboBox::SetAA_ShowOnly(bool on) {
  showOnly_ = on;
  if (on) SetLook(ParentBrushColor(this), true, false);
  else SetLook(WindowColor(), false, true);
}

void TAA_DBLookupComboBox::EditingStateChanged() {
  if (!showOnly_) return;
  if (Editing(DataSource())) SetLook(WindowColor(), false, true);
  else SetLook(ParentBrushColor(this), true, false);
}

void TAA_DBLookupComboBox::ClearButtonClick() {
  // Focus comes first, so OnEnter has run before the value goes. Without a source just the key
  // value is emptied; with one that is editing, the key field too; with one that is not editing,
  // the value stays. AA_OnClear is called in each case.
  setFocus(Qt::OtherFocusReason);
  if (!DataSource()) {
    SetKeyValue(QVariant());
  } else if (Editing(DataSource())) {
    SetKeyValue(QVariant());
    if (keyField_) keyField_->Clear();
  }
  if (AA_OnClear) AA_OnClear(this);
}

bool TAA_DBLookupComboBox::HandleSearchChar(QChar ch) {
  const bool taken = TCustomDBLookupComboBox::HandleSearchChar(ch);
  // Control characters such as Backspace (8) and Escape (27) are left to the base, as is
  // everything while no search field is set, the list is inactive or the control cannot be
  // modified.
  if (searchField_.isEmpty() || !listActive_ || ch.unicode() < 32 || !IsModifiable()) return taken;
  // The tick is static, so all lookup combos share one value.
  SearchByField(searchField_, ch, s_searchFieldTick);
  return true;
}

bool TAA_DBLookupComboBox::event(QEvent* event) {
  // QWidget::event turns Tab into a change of focus before keyPressEvent is reached, so the key
  // has to be caught here.
  if (treeviewBehavior_ && TreeviewTab(this, event)) return true;
  return TCustomDBLookupComboBox::event(event);
}

void TAA_DBLookupComboBox::keyPressEvent(QKeyEvent* event) {
  // An Enter that closes the open list moves on too.
  TCustomDBLookupComboBox::keyPressEvent(event);
  if (IsEnterKey(event) && enterLikeTab_) {
    SelectNextControl(this, true);
    event->accept();
  }
}

void TAA_DBLookupComboBox::focusInEvent(QFocusEvent* event) {
  TCustomDBLookupComboBox::focusInEvent(event);
  // Opening or closing a popup also moves the focus; that is neither an entry nor an exit, so
  // colours and OnEnter are left alone.
  if (event->reason() == Qt::PopupFocusReason) return;
  if (!showOnly_ || Editing(DataSource())) {
    SetControlColor(this, colorOnFocus_);
    if (showOnly_) SetUnderline(this, true);
  }
  if (OnEnter) OnEnter(this);
}

void TAA_DBLookupComboBox::focusOutEvent(QFocusEvent* event) {
  TCustomDBLookupComboBox::focusOutEvent(event);
  if (event->reason() == Qt::PopupFocusReason) return;
  if (!showOnly_) {
    SetControlColor(this, colorNotOnFocus_);
  } else if (Editing(DataSource())) {
    SetControlColor(this, WindowColor());
    SetUnderline(this, false);
  }
  if (OnExit) OnExit(this);
}

void TAA_DBLookupComboBox::Loaded() {
  TDataSource* source = ListSource();
  TDataSet* ds = source ? source->DataSet() : nullptr;
  if (!ds || ds->Active()) return;
  auto* query = dynamic_cast<TIBQuery*>(ds);
  // Other kinds of data set, and queries whose database is not connected, stay closed.
  if (query && query->Database() && query->Database()->Connected()) query->Open();
}

// ---- TAA_DBDateTimePicker ----

// The desktop's short date format (the default locale, which the printed footers' dates follow
// too) with the year in full; without a regional format (the C locale) the day, month and year.
namespace {
QString RegionalDateFormat() {
  const QLocale locale;
  if (locale.language() == QLocale::C) return QStringLiteral("dd/MM/yyyy");
  QString format = locale.dateFormat(QLocale::ShortFormat);
  // "dd.MM.yy" becomes "dd.MM.yyyy". The check matters because replace() changes every "yy", so a
  // format that already has "yyyy" would end up with eight.
  if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  return format;
}
}  // namespace

TAA_DBDateTimePicker::TAA_DBDateTimePicker(QWidget* parent) : QDateTimeEdit(parent) {
  setCalendarPopup(true);
  setDisplayFormat(RegionalDateFormat());
  // This gives 1 January 1752, a little below Qt's own default minimum of 14 September 1752.
  setMinimumDate(QDate(1753, 1, 1).addYears(-1));
  dataLink_.OnDataChange = [this](TFieldDataLink*) { LoadFromField(); };
  dataLink_.OnUpdateData = [this](TFieldDataLink*) { WriteToField(); };
  dataLink_.OnEditingChange = [this](TFieldDataLink*) { EditingStateChanged(); };
  reloadTimer_.setSingleShot(true);
  // The delay lets the change signal finish first; UserChange starts this timer from inside it.
  reloadTimer_.setInterval(1);
  connect(&reloadTimer_, &QTimer::timeout, this, [this] { ReloadTimer(); });
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
    if (!loading_) UserChange();
  });
  clearButton_ = MakeClearButton(this);
  connect(clearButton_, &QToolButton::clicked, this, [this] { ClearButtonClick(); });
  // The cursor put elsewhere (a click): a separator typed then is the user's own step.
  connect(lineEdit(), &QLineEdit::cursorPositionChanged, this, [this] {
    if (!inKey_) advancedByDigit_ = false;
  });
  // A click in the text, wherever it lands, starts the date typed next at its first section.
  lineEdit()->installEventFilter(this);
  // An opaque child laid over the text hides the date while the field is null, as the edit itself
  // always holds some date. Clicks pass through it to the edit.
  nullCover_ = new QWidget(this);
  nullCover_->setObjectName(QStringLiteral("NullCover"));
  nullCover_->setAttribute(Qt::WA_TransparentForMouseEvents);
  nullCover_->setAutoFillBackground(true);
  nullCover_->hide();
  {
    // dateTimeChanged is already connected, so without the flag this first date would be taken for
    // a change by the user.
    loading_ = true;
    const auto done = qScopeGuard([this] { loading_ = false; });
    setDateTime(NumberToDateTime(1.0));
  }
  resize(style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 81, sizeHint().height());
  PlaceClearButton();
}

TAA_DBDateTimePicker::~TAA_DBDateTimePicker() {
  dataLink_.OnDataChange = nullptr;
  dataLink_.OnUpdateData = nullptr;
  dataLink_.OnEditingChange = nullptr;
}

void TAA_DBDateTimePicker::SetDataSource(TDataSource* source) {
  if (source == DataSource()) return;
  // Checked before the link is touched: if it throws, the old source stays in place.
  CheckNotFixed();
  dataLink_.SetDataSource(source);
}

int TAA_DBDateTimePicker::DropDownButtonWidth() const {
  QStyleOptionComboBox option;
  option.initFrom(this);
  option.editable = true;
  option.frame = true;
  // With a calendar popup the edit is drawn like a combo box, so the style is asked for that
  // arrow. In a width of 120 an arrow starting at 100 gives 20, with any frame on its right
  // included.
  const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
  return arrow.isValid() && arrow.width() > 0 ? width() - arrow.left() : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void TAA_DBDateTimePicker::PlaceClearButton() {
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  clearButton_->setGeometry(width() - DropDownButtonWidth() - 16, frame, 16, height() - 2 * frame);
  clearButton_->setVisible(allowClear_);
  // The margin keeps the date from running under the clear button.
  lineEdit()->setTextMargins(0, 0, allowClear_ ? 16 : 0, 0);
  UpdateNullCover();
}

void TAA_DBDateTimePicker::resizeEvent(QResizeEvent* event) {
  QDateTimeEdit::resizeEvent(event);
  PlaceClearButton();
}

void TAA_DBDateTimePicker::UpdateNullCover() {
  const int right = allowClear_ ? clearButton_->x() : width() - DropDownButtonWidth();
  // Both corners are inclusive and leave a one pixel rim. With the clear button at x = 84 and a
  // height of 22, the cover runs from (1,1) to (83,20).
  nullCover_->setGeometry(QRect(QPoint(1, 1), QPoint(right - 1, height() - 2)));
  QPalette palette = nullCover_->palette();
  palette.setColor(QPalette::Window, ControlColor(this));
  nullCover_->setPalette(palette);
  nullCover_->setVisible(showsNull_);
  if (showsNull_) nullCover_->raise();
  // Raised last, so the cover cannot hide the button.
  clearButton_->raise();
}

void TAA_DBDateTimePicker::paintEvent(QPaintEvent* event) {
  QDateTimeEdit::paintEvent(event);
}

void TAA_DBDateTimePicker::ShowDateTime(const QDateTime& value) {
  loading_ = true;
  const auto done = qScopeGuard([this] { loading_ = false; });
  setDateTime(value);
}

void TAA_DBDateTimePicker::LoadFromField() {
  // While a user's change is being passed on, a notification from the data set must not put the
  // field's old date over the new one.
  if (inChange_) return;
  TField* field = Field();
  if (!field) return;
  // A stored date equal to nullValue_ counts as null as well. The tolerance of 1e-9 days is below
  // a tenth of a millisecond and absorbs rounding in the conversion.
  if (field->IsNull() || std::abs(DateTimeToNumber(field->AsDateTime()) - nullValue_) < 1e-9) {
    showsNull_ = true;
    // Under the cover the edit holds today at midnight, so typing and the calendar start from
    // there.
    ShowDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
  } else {
    showsNull_ = false;
    ShowDateTime(field->AsDateTime());
  }
  UpdateNullCover();
  update();
}

void TAA_DBDateTimePicker::WriteToField() {
  TField* field = Field();
  if (!field) return;
  field->SetAsDateTime(dateTime());
  showsNull_ = std::abs(DateTimeNumber() - nullValue_) < 1e-9;
  UpdateNullCover();
  update();
}

void TAA_DBDateTimePicker::UserChange() {
  if (DataSource() && showOnly_ && !Editing(DataSource())) {
    // A show-only picker whose source is not editing refuses the change; the field's value is
    // fetched back once this signal has ended.
    reloadTimer_.start();
    return;
  }
  {
    inChange_ = true;
    const auto done = qScopeGuard([this] { inChange_ = false; });
    // An unbound picker just reports the change. A bound one reports it and marks the link only if
    // the data set could be put into edit.
    if (!Field()) {
      if (OnChange) OnChange(this);
    } else if (dataLink_.Edit()) {
      if (OnChange) OnChange(this);
      dataLink_.SetModified();
    }
  }
  // Choosing the null date itself brings the cover back; any other date removes it.
  showsNull_ = std::abs(DateTimeNumber() - nullValue_) < 1e-9;
  UpdateNullCover();
  update();
}

void TAA_DBDateTimePicker::ReloadTimer() {
  reloadTimer_.stop();
  dataLink_.Reset();
}

void TAA_DBDateTimePicker::SetNullValue(double value) {
  nullValue_ = value;
  // A bound picker shows its field again: taken as a user's change, the shown date (today for
  // a null) would be written into a record nobody edited.
  if (Field()) LoadFromField();
  else UserChange();
}

void TAA_DBDateTimePicker::SetAllowClear(bool on) {
  allowClear_ = on;
  PlaceClearButton();
}

void TAA_DBDateTimePicker::SetShowOnly(bool on) {
  if (on == showOnly_) return;
  showOnly_ = on;
  // The edit is not made read-only: UserChange is what turns down changes. The cover is refreshed
  // below because it copies this colour.
  SetControlColor(this, on ? ParentBrushColor(this) : QColor(Qt::white));
  setFocusPolicy(on ? Qt::ClickFocus : Qt::StrongFocus);
  UpdateNullCover();
}

void TAA_DBDateTimePicker::EditingStateChanged() {
  if (!showOnly_) return;
  const bool editing = Editing(DataSource());
  SetControlColor(this, editing ? QColor(Qt::white) : ParentBrushColor(this));
  setFocusPolicy(editing ? Qt::StrongFocus : Qt::ClickFocus);
  UpdateNullCover();
}

void TAA_DBDateTimePicker::ClearButtonClick() {
  if (OnClick) OnClick(this);
  setFocus(Qt::OtherFocusReason);
  if (!DataSource()) {
    setDateTime(NumberToDateTime(nullValue_));
    UserChange();  // the same value set again raises no change of its own
  } else if (Editing(DataSource())) {
    if (TField* field = Field()) {
      // A lookup field gets its value through its key, so the first of its key fields is cleared
      // instead.
      TField* target = field->Lookup() ? field->DataSet()->FieldByName(SplitFieldNames(field->KeyFields()).value(0)) : field;
      target->Clear();
    }
  }
}

void TAA_DBDateTimePicker::PrepareCopy(bool begin) {
  if (begin) {
    // The two calls must come in pairs: a second begin would overwrite the saved date with the
    // copy's.
    copySaved_ = dateTime();
    copyShowsNull_ = showsNull_;
    const bool wasChange = inChange_;
    // LoadFromField returns at once during a user's change, so the flag is lowered for this one
    // load and then put back.
    inChange_ = false;
    LoadFromField();
    inChange_ = wasChange;
  } else {
    showsNull_ = copyShowsNull_;
    ShowDateTime(copySaved_);
    UpdateNullCover();
  }
}

bool TAA_DBDateTimePicker::event(QEvent* event) {
  if (treeviewBehavior_ && TreeviewTab(this, event)) return true;
  return QDateTimeEdit::event(event);
}

void TAA_DBDateTimePicker::focusInEvent(QFocusEvent* event) {
  advancedByDigit_ = false;
  typeFromFirstSection_ = event->reason() == Qt::MouseFocusReason;
  QDateTimeEdit::focusInEvent(event);
  // The focus coming back from the calendar is not an entry; DoEnter would reset the link in the
  // middle of a choice.
  if (event->reason() == Qt::PopupFocusReason) return;
  DoEnter();
}

bool TAA_DBDateTimePicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    typeFromFirstSection_ = true;
  return QDateTimeEdit::eventFilter(watched, event);
}

void TAA_DBDateTimePicker::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Shift is allowed because some keyboards need it for a separator, the keypad modifier for
  // digits and "/" typed there.
  const bool typed = text.size() == 1 && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
  const bool separator = typed && text.at(0).isPrint() && !text.at(0).isLetterOrNumber();
  const bool modifierOnly = event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control ||
                            event->key() == Qt::Key_Alt || event->key() == Qt::Key_Meta;
  // Pressing Shift or a Ctrl shortcut keeps the flag, so a digit typed after it still starts the
  // date.
  if (typeFromFirstSection_ && !modifierOnly && !(event->modifiers() & Qt::ControlModifier)) {
    // After a click the caret stands in a section's text with nothing selected (a click anywhere,
    // Ctrl+A too): a digit would go into that text. The date typed is taken as it is typed after
    // Tab, from the first section; an arrow or another key first leaves the caret where it is.
    typeFromFirstSection_ = false;
    if (typed && text.at(0).isDigit()) {
      inKey_ = true;
      const auto done = qScopeGuard([this] { inKey_ = false; });
      // In "dd.MM.yyyy" this selects the day, so the digit replaces it instead of being inserted.
      setSelectedSection(sectionAt(0));
      advancedByDigit_ = false;
    }
  }
  if (separator && advancedByDigit_) {
    // "15/" or "5." as the date is shown: the edit went to the month after the day's last
    // possible digit by itself; the separator must not take it on to the year.
    advancedByDigit_ = false;
    event->accept();
    return;
  }
  const int before = currentSectionIndex();
  {
    // The key moves the cursor itself; without the flag cursorPositionChanged would take that for
    // a click.
    inKey_ = true;
    const auto done = qScopeGuard([this] { inKey_ = false; });
    QDateTimeEdit::keyPressEvent(event);
  }
  // Typing 15 into dd/MM/yyyy: after "1" the section index stays 0 and the flag is false; after
  // "5" it goes from 0 to 1, the flag is set, and a "/" typed next is swallowed.
  advancedByDigit_ = typed && text.at(0).isDigit() && currentSectionIndex() != before;
  // Enter confirms the date typed: it is stored as when the field is left, not only then.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) dataLink_.UpdateRecord();
}

void TAA_DBDateTimePicker::DoEnter() {
  // Reset comes before OnEnter, so a handler meets the link in its fresh state.
  dataLink_.Reset();
  if (OnEnter) OnEnter(this);
}

void TAA_DBDateTimePicker::focusOutEvent(QFocusEvent* event) {
  QDateTimeEdit::focusOutEvent(event);
  // Opening the calendar or switching to another window does not count as leaving, so nothing is
  // stored then.
  if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
  DoExit();
}

void TAA_DBDateTimePicker::DoExit() {
  try {
    dataLink_.UpdateRecord();
  } catch (...) {
    // If the date cannot be stored, the focus returns here so that it can be corrected, and OnExit
    // is not called.
    setFocus(Qt::OtherFocusReason);
    throw;
  }
  if (OnExit) OnExit(this);
}

// moc's code for the classes of AA_DBControls.h, compiled in this unit rather than a unit of its own.
#include "moc_AA_DBControls.cpp"
