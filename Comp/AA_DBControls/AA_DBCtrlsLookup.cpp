// The lookup controls of the data-aware bases: binding, search while typing, the list box, its
// drop-down window and the combo box.
#include <QApplication>
#include <QWindow>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScopeGuard>
#include <QStyleOption>
#include <QStyleOptionFrame>

#include "Comp/AA_DBControls/AA_DBCtrls.h"
#include "Comp/AA_DBControls/internal/DBCtrlsShared.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"

namespace {

using dbctrls::AlignmentOf;
using dbctrls::IsNullValue;
using dbctrls::SameValue;

// Makes a row of a link's window the record the fields read, and the current one again after.
class TActiveRecordScope {
 public:
  // Remembers the link's active record at construction so the destructor can put it back on every
  // way out, the early return inside KeyRow's loop and an exception included.
  explicit TActiveRecordScope(TDataLink& link) : link_(link), saved_(link.ActiveRecord()) {}
  ~TActiveRecordScope() { link_.SetActiveRecord(saved_); }
  void Set(int row) { link_.SetActiveRecord(row); }

 private:
  TDataLink& link_;
  int saved_;
};

}  // namespace

// Holds the clock value of the last searched character. It is static, so typing in one lookup
// control also renews the 2000 ms window of the others; what was typed stays in each control's own
// typedText_.
qint64 TCustomDBLookupControl::s_searchTick = 0;

// ---- links ----

void TDataSourceLink::ActiveChanged() { control_->BindDataField(); }
// A layout change may replace the field objects, so the cached pointers are looked up again just
// as when the data set opens or closes.
void TDataSourceLink::LayoutChanged() { control_->BindDataField(); }
// A null field is taken as a change of the whole record. In lookup mode a change of another field
// can alter the looked-up text, so only the display is refreshed; outside it such changes are
// ignored.
void TDataSourceLink::RecordChanged(TField* field) {
  if (!field || field == control_->KeyFieldOfData()) control_->DataLinkRecordChanged();
  else if (control_->LookupMode()) control_->RefreshKeyDisplay();
}
// The request is compared with the field shown, not the key field written, so in lookup mode the
// control answers for the lookup field only.
void TDataSourceLink::FocusControl(TField* field) {
  if (field && field == control_->Field() && control_->isEnabled() && control_->isVisible())
    control_->setFocus(Qt::OtherFocusReason);
}

void TListSourceLink::ActiveChanged() { control_->BindListFields(); }
// New rows or a moved cursor leave the field objects in place, so no binding is done here, unlike
// in the two handlers around it.
void TListSourceLink::DataSetChanged() { control_->ListDataChanged(); }
void TListSourceLink::LayoutChanged() { control_->BindListFields(); }

// ---- TCustomDBLookupControl ----

TCustomDBLookupControl::TCustomDBLookupControl(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Searching reads the text of key events, so the control takes no composed input.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // The private source exists from the start because BindDataField compares the list link with it
  // even when no lookup field is bound.
  lookupSource_ = std::make_unique<TDataSource>();
}

TCustomDBLookupControl::~TCustomDBLookupControl() {
  // Both links are detached while the control still exists. lookupSource_ is declared after the
  // links and so is destroyed before them; after this listLink_ no longer refers to it.
  dataLink_.SetDataSource(nullptr);
  listLink_.SetDataSource(nullptr);
}

qint64 TCustomDBLookupControl::SearchTick() { return dbctrls::SearchClockMs(); }

void TCustomDBLookupControl::SetDataSource(TDataSource* source) {
  // Setting the same source again returns before CheckNotFixed, so it is allowed even when a
  // record grid has fixed the source.
  if (source == DataSource()) return;
  CheckNotFixed();
  // A data source that depends on the list's data set is refused: searching moves the list, and
  // that would move the very record being edited. The checks come before any change of state.
  TDataSet* list = ListDataSet();
  if (source && list && source->IsLinkedTo(list)) DatabaseError(QStringLiteral("Circular datalinks are not allowed"));
  dataLink_.SetDataSource(source);
  BindDataField();
}

void TCustomDBLookupControl::SetDataField(const QString& name) {
  if (name == dataFieldName_) return;
  dataFieldName_ = name;
  BindDataField();
}

TDataSource* TCustomDBLookupControl::ListSource() const { return lookupMode_ ? nullptr : userListSource_; }

void TCustomDBLookupControl::SetListSource(TDataSource* source) {
  // In lookup mode the lookup field supplies the list, so a list source set by hand is refused, as
  // SetKeyField refuses a key field.
  if (lookupMode_) DatabaseError(QStringLiteral("Property already defined by lookup field"));
  CheckNotFixed();
  // This is the same circular check as in SetDataSource, made from the other side, so the order in
  // which the two sources are set does not matter.
  if (source && DataSource() && source->DataSet() && DataSource()->IsLinkedTo(source->DataSet()))
    DatabaseError(QStringLiteral("Circular datalinks are not allowed"));
  userListSource_ = source;
  listLink_.SetDataSource(source);
  BindListFields();
}

void TCustomDBLookupControl::SetKeyField(const QString& name) {
  if (lookupMode_) DatabaseError(QStringLiteral("Property already defined by lookup field"));
  CheckNotFixed();
  // keyFieldName_ keeps the property as it was set, while listKeyFieldName_ is the name in force.
  // BindDataField replaces the second in lookup mode and restores it from the first afterwards.
  keyFieldName_ = name;
  listKeyFieldName_ = name;
  BindListFields();
}

void TCustomDBLookupControl::SetListField(const QString& names) {
  listFieldName_ = names;
  BindListFields();
}

void TCustomDBLookupControl::SetListFieldIndex(int index) {
  // The index is stored unchecked. BindListFields falls back to the first field when it is out of
  // range, so it may be set before the fields are known.
  listFieldIndex_ = index;
  BindListFields();
}

TDataSet* TCustomDBLookupControl::ListDataSet() const { return listLink_.DataSet(); }

// Changes only the key the control holds and writes nothing to the data field; ChooseKeyValue is
// the way to write. An equal value returns at once, so the list is not moved again.
void TCustomDBLookupControl::SetKeyValue(const QVariant& value) {
  if (SameValue(value, keyValue_)) return;
  keyValue_ = value;
  RefreshKeyDisplay();
}

bool TCustomDBLookupControl::IsModifiable() const {
  // Without a data source the control stands alone and needs only an active list. With one, a key
  // field must be bound and must accept changes.
  return listActive_ && !readOnly_ && (!dataLink_.DataSource() || (keyField_ && keyField_->CanModify()));
}

// Finds the field shown and the key field written, decides between lookup mode and a plain field,
// and points the list link at the matching source. It then binds the list and takes the record's
// key.
void TCustomDBLookupControl::BindDataField() {
  dataField_ = nullptr;
  keyField_ = nullptr;
  const bool wasLookup = lookupMode_;
  lookupMode_ = false;
  if (dataLink_.Active() && !dataFieldName_.isEmpty()) {
    TDataSet* ds = dataLink_.DataSet();
    dataField_ = ds->FieldByName(dataFieldName_);
    if (dataField_->Lookup()) {
      lookupMode_ = true;
      // Only the first key field is used: key fields "A;B" bind the control to A. BindListFields
      // cuts the list's key fields in the same way, so the two sides stay paired.
      keyField_ = ds->FieldByName(SplitFieldNames(dataField_->KeyFields()).value(0));
      lookupSource_->SetDataSet(dataField_->LookupDataSet());
      // The key name and lookupMode_ are set before the link gets its source, because attaching
      // can call BindListFields through the link, and that reads both.
      listKeyFieldName_ = dataField_->LookupKeyFields();
      listLink_.SetDataSource(lookupSource_.get());
    } else {
      keyField_ = dataField_;
    }
  }
  if (!lookupMode_) {
    // Returns to the user's list on leaving lookup mode. The second test catches a link still on
    // the private source although lookupMode_ was already false, as when an exception ended an
    // earlier binding midway.
    if (wasLookup || listLink_.DataSource() == lookupSource_.get()) listLink_.SetDataSource(userListSource_);
    listKeyFieldName_ = keyFieldName_;
  }
  // The list is bound before the record's key is taken, since showing a key may need to locate it
  // in the list through listKeyField_.
  BindListFields();
  DataLinkRecordChanged();
}

// Resolves the names into list fields. listActive_ turns true only as the last step, so if a name
// is not found and the binding breaks off, the other methods treat the list as inactive and do not
// use a half-filled field set.
void TCustomDBLookupControl::BindListFields() {
  listFields_.clear();
  listField_ = nullptr;
  listKeyField_ = nullptr;
  listActive_ = false;
  TDataSet* ds = ListDataSet();
  if (listLink_.Active() && ds && !listKeyFieldName_.isEmpty()) {
    listKeyField_ = ds->FieldByName(SplitFieldNames(listKeyFieldName_).value(0));
    for (const QString& name : SplitFieldNames(listFieldName_)) {
      TField* f = ds->FindField(name);
      if (!f) DatabaseError(QStringLiteral("Field '%1' not found").arg(listFieldName_));
      listFields_ << f;
    }
    if (lookupMode_) {
      TField* result = ds->FieldByName(dataField_->LookupResultField());
      // The lookup result is the field shown and searched whatever ListFieldIndex says. With
      // result Name, a ListField of "Code;City" gives the columns Name, Code, City, while
      // "Code;Name" keeps its order.
      if (!listFields_.contains(result)) listFields_.prepend(result);
      listField_ = result;
    } else {
      // Without a ListField the key itself is shown. An index outside the list falls back to 0:
      // index 5 with two fields picks the first.
      if (listFields_.isEmpty()) listFields_ << listKeyField_;
      listField_ = listFields_.value(listFieldIndex_ >= 0 && listFieldIndex_ < listFields_.size() ? listFieldIndex_ : 0);
    }
    listActive_ = true;
  }
  // Refreshing also when the binding ended inactive lets the combo box drop a text that came from
  // the former list.
  RefreshKeyDisplay();
}

void TCustomDBLookupControl::DataLinkRecordChanged() {
  if (keyField_) {
    // A null field is held as an invalid QVariant, the same empty key that is set below when a
    // data source has no bound field.
    const QVariant v = keyField_->IsNull() ? QVariant() : keyField_->Value();
    if (SameValue(v, keyValue_)) RefreshKeyDisplay();  // a lookup field's text may differ
    else SetKeyValue(v);
  } else if (dataLink_.DataSource()) {
    // A control with a data source but no key field shows no key. Without a data source nothing
    // happens, so a key set by the program stays.
    SetKeyValue(QVariant());
  }
}

// Moves the list's cursor to the record of the current key, so callers rely on the cursor as well
// as on the result. An inactive list or a null key returns false without moving anything.
bool TCustomDBLookupControl::LocateCurrentKey() {
  if (!listActive_ || IsNullValue(keyValue_)) return false;
  try {
    return ListDataSet()->Locate(listKeyField_->FieldName(), keyValue_);
  } catch (...) {
    // A key the list cannot hold finds no row.
    return false;
  }
}

bool TCustomDBLookupControl::LocatePrefix(const QString& fieldName, const QString& text) {
  return ListDataSet()->Locate(fieldName, text, loCaseInsensitive | loPartialKey);
}

bool TCustomDBLookupControl::HandleSearchChar(QChar ch) {
  // Only text fields that are stored or calculated can be searched by typing; for others the
  // character is reported as not taken.
  if (!listField_ || (listField_->FieldKind() != fkData && listField_->FieldKind() != fkCalculated) ||
      listField_->DataType() != ftString)
    return false;
  // Backspace (8) and Escape (27) drop the whole typed text, not one letter. They are handled
  // before the IsModifiable test, so they also work in a read-only control.
  if (ch == QChar(8) || ch == QChar(27)) {
    typedText_.clear();
    return true;
  }
  if (ch.unicode() < 32 || !IsModifiable()) return false;
  SearchByField(listField_->FieldName(), ch, s_searchTick);
  return true;
}

// Extends the typed text by one character and chooses the first record that starts with it. The
// longer text is kept only when a record is found: after "Sm", a "q" that finds nothing is
// dropped, and a following "i" searches for "Smi".
void TCustomDBLookupControl::SearchByField(const QString& fieldName, QChar ch, qint64& tick) {
  const qint64 now = dbctrls::SearchClockMs();
  // A gap of exactly 2000 ms still continues the text, and 2001 ms starts a new one. The tick is
  // renewed even by a character that finds nothing.
  if (now - tick > 2000) typedText_.clear();
  tick = now;
  if (typedText_.size() >= 32) return;
  const QString text = typedText_ + ch;
  try {
    if (LocatePrefix(fieldName, text)) {
      // The successful locate has left the cursor on the found record, so the list's key field now
      // reads that record's key.
      ChooseKeyValue(listKeyField_->Value());
      typedText_ = text;
    }
  } catch (...) {
    // a list that cannot be searched keeps what was typed
    typedText_ = text;
  }
}

// With a key field the value goes to the record, and keyValue_ follows when the data link reports
// the change through DataLinkRecordChanged. Without one the control keeps the key itself. OnClick
// is raised in both cases, even if the record could not be put in edit.
void TCustomDBLookupControl::ChooseKeyValue(const QVariant& value) {
  if (keyField_) {
    if (dataLink_.Edit()) keyField_->SetValue(value);
  } else {
    SetKeyValue(value);
  }
  update();
  if (OnClick) OnClick(this);
}

bool TCustomDBLookupControl::HandleNullValueKey(QKeyEvent* event) {
  if (nullValueKey_.isEmpty() || !IsModifiable()) return false;
  // A read-only control returns false above, so there the key goes on to be handled like any
  // other. Once it matches here it counts as used, whether or not the record could be put in edit.
  if (QKeySequence(event->keyCombination()) != nullValueKey_) return false;
  if (dataLink_.Edit() && keyField_) keyField_->Clear();
  event->accept();
  return true;
}

QString TCustomDBLookupControl::FieldText(TField* field) const { return field ? field->DisplayText() : QString(); }

void TCustomDBLookupControl::keyPressEvent(QKeyEvent* event) {
  if (HandleNullValueKey(event)) return;
  const QString text = event->text();
  // Both keys clear the search and are still passed to QWidget, which ignores them, so that a
  // parent such as a dialog can act on Escape.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Backspace) {
    HandleSearchChar(event->key() == Qt::Key_Escape ? QChar(27) : QChar(8));
    QWidget::keyPressEvent(event);
    return;
  }
  // Printable text is accepted even if no search takes it, so it does not reach the parent.
  // Combinations with Ctrl or Alt are left to others.
  if (!text.isEmpty() && text.at(0).unicode() >= 32 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    HandleSearchChar(text.at(0));
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TCustomDBLookupControl::focusInEvent(QFocusEvent* event) {
  hasFocus_ = true;
  // The search tick is shared, so letters left here from an earlier visit could still look recent
  // after typing in another control; clearing them starts a fresh search.
  typedText_.clear();
  QWidget::focusInEvent(event);
  update();
}

void TCustomDBLookupControl::focusOutEvent(QFocusEvent* event) {
  hasFocus_ = false;
  QWidget::focusOutEvent(event);
  update();
}

// ---- TCustomDBLookupListBox ----

TCustomDBLookupListBox::TCustomDBLookupListBox(QWidget* parent) : TCustomDBLookupControl(parent) {
  // The timer repeats the scrolling while the mouse is dragged outside the list. It is single-shot
  // and restarted with a new delay each time, so the speed follows the distance: 4 pixels give 140
  // ms, 10 give 50 ms, and from 14 on the delay is 0.
  trackTimer_.setSingleShot(true);
  connect(&trackTimer_, &QTimer::timeout, this, [this] {
    if (!tracking_) return;
    MoveList(trackDistance_ < 0 ? -1 : 1);
    trackTimer_.start(std::max(0, 200 - 15 * std::abs(trackDistance_)));
  });
  scrollBar_ = new QScrollBar(Qt::Vertical, this);
  scrollBar_->setFocusPolicy(Qt::NoFocus);
  // The bar carries no row number: its range is fixed, actions become moves of the data set, and
  // UpdateScrollBar then places the thumb again.
  scrollBar_->setRange(0, 4);
  scrollBar_->setPageStep(0);
  scrollBar_->hide();
  connect(scrollBar_, &QScrollBar::actionTriggered, this, [this](int action) { ScrollAction(action); });
  // While the thumb is dragged, ScrollAction ignores its moves. The release is signalled after the
  // slider is no longer down, so the same action now takes effect once.
  connect(scrollBar_, &QScrollBar::sliderReleased, this, [this] { ScrollAction(QAbstractSlider::SliderMove); });
  resize(121, RowHeight() * rowCount_ + BorderHeight());
}

// isVisibleTo answers for the bar's own state, so the width is right even while the list window
// itself is still hidden.
int TCustomDBLookupListBox::RowsWidth() const { return width() - (scrollBar_->isVisibleTo(this) ? scrollBar_->width() : 0); }

void TCustomDBLookupListBox::UpdateScrollBar() {
  TDataSet* ds = ListDataSet();
  const bool full = listActive_ && ds && listLink_.RecordCount() >= rowCount_;
  scrollBar_->setVisible(full);
  if (!full) return;
  const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  scrollBar_->setGeometry(width() - w - 1, 1, w, height() - 2);
  const int first = listLink_.ActiveRecord();
  // RecNo less the active row gives the record number of the top row. With 7 rows, record 10 on
  // row 3 puts record 7 at the top and 13 at the bottom, so the end is reached when the list has
  // 13 records or fewer.
  const int position =
      dbctrls::DataThumbPosition(ds->RecNo() - first <= 1, ds->RecNo() - first + rowCount_ - 1 >= ds->RecordCount());
  // Without the blocker, placing the thumb could come back through actionTriggered as if the user
  // had scrolled, and move the data set again.
  const QSignalBlocker blocker(scrollBar_);
  scrollBar_->setValue(position);
  scrollBar_->setSliderPosition(position);
}

void TCustomDBLookupListBox::ScrollAction(int action) {
  TDataSet* ds = ListDataSet();
  if (!listActive_ || !ds) return;
  // While the flag is set RefreshKeyDisplay leaves the cursor alone; otherwise it could pull the
  // list back to the chosen key. Scrolling does not choose a record.
  listMoving_ = true;
  const auto done = qScopeGuard([this] { listMoving_ = false; });
  const int index = listLink_.ActiveRecord();
  const int count = listLink_.RecordCount();
  // A page moves by one row less than the window, so one old row stays in view. With 7 rows and
  // the cursor on row 2, page up moves by -8 (2 to the top row, then 6 more) and page down by 10
  // (4 to the bottom row, then 6 more).
  auto pageUp = [&] { ds->MoveBy(-index - count + 1); };
  auto pageDown = [&] { ds->MoveBy(count - index + count - 2); };
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      // One step has to leave the window before the rows scroll. From row 2 of 7 this is -3, one
      // above the top row, and the step down below is 5, one past the bottom row.
      ds->MoveBy(-index - 1);
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      ds->MoveBy(count - index);
      break;
    case QAbstractSlider::SliderPageStepSub:
      pageUp();
      break;
    case QAbstractSlider::SliderPageStepAdd:
      pageDown();
      break;
    case QAbstractSlider::SliderToMinimum:
      ds->First();
      break;
    case QAbstractSlider::SliderToMaximum:
      ds->Last();
      break;
    case QAbstractSlider::SliderMove:
      if (scrollBar_->isSliderDown()) return;
      dbctrls::MoveByDataThumb(scrollBar_->sliderPosition(), ds, pageUp, pageDown);
      break;
    default:
      break;
  }
  // Qt raises actionTriggered before it takes over the slider position as the value, so the
  // position set here replaces the one the action had asked for.
  UpdateScrollBar();
  update();
}

int TCustomDBLookupListBox::RowHeight() const { return fontMetrics().height(); }
// Two pixels above and two below the rows. The painting and the mouse handlers use the same offset
// of 2, so they must change together.
int TCustomDBLookupListBox::BorderHeight() const { return 4; }

void TCustomDBLookupListBox::SetRowCount(int rows) {
  rowCount_ = std::clamp(rows, 1, 100);
  listLink_.SetBufferCount(rowCount_);
  // The new height gives the same row count back in resizeEvent: 7 rows of 16 pixels make 116, and
  // (116 - 4) / 16 is 7.
  resize(width(), rowCount_ * RowHeight() + BorderHeight());
  update();
}

void TCustomDBLookupListBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only whole rows count: a height of 125 with 16-pixel rows gives 7. The link's buffer follows
  // the row count, so the rows painted are the records it holds.
  const int rows = std::clamp((height() - BorderHeight()) / std::max(1, RowHeight()), 1, 100);
  if (rows != rowCount_) {
    rowCount_ = rows;
    listLink_.SetBufferCount(rowCount_);
  }
  UpdateScrollBar();
}

void TCustomDBLookupListBox::BindListFields() {
  // The buffer is sized first, because the base method then moves the list to the current key and
  // the window should already have its full height.
  listLink_.SetBufferCount(rowCount_);
  TCustomDBLookupControl::BindListFields();
  UpdateScrollBar();
}

int TCustomDBLookupListBox::VisibleRecordCount() const { return listActive_ ? listLink_.RecordCount() : 0; }

// Reads the key of each row in the window by making it the active record in turn; the cast is
// needed since even this const question moves the link for a moment. A key that is in the list but
// outside the window also gives -1.
int TCustomDBLookupListBox::KeyRow() const {
  if (!listActive_ || IsNullValue(keyValue_)) return -1;
  auto& link = const_cast<TListSourceLink&>(listLink_);
  TActiveRecordScope scope(link);
  for (int row = 0; row < link.RecordCount(); ++row) {
    scope.Set(row);
    if (SameValue(listKeyField_->Value(), keyValue_)) return row;
  }
  return -1;
}

QString TCustomDBLookupListBox::SelectedText() const {
  if (KeyRow() < 0) return QString();
  auto& link = const_cast<TListSourceLink&>(listLink_);
  TActiveRecordScope scope(link);
  scope.Set(KeyRow());
  return FieldText(listField_);
}

void TCustomDBLookupListBox::RefreshKeyDisplay() {
  // listMoving_ is tested before LocateCurrentKey because locating already moves the cursor. A key
  // that is not found sends the list to its first record, while a null key leaves it where it is.
  if (listActive_ && !listMoving_ && !LocateCurrentKey()) {
    if (TDataSet* ds = ListDataSet(); ds && !ds->IsEmpty() && !IsNullValue(keyValue_)) ds->First();
  }
  update();
}

void TCustomDBLookupListBox::ListDataChanged() {
  UpdateScrollBar();
  update();
}

void TCustomDBLookupListBox::SelectCurrent() {
  if (!listActive_ || ListDataSet()->IsEmpty()) return;
  // The cursor already stands on the record being chosen, so the refresh that follows the new key
  // must not move the list again.
  listMoving_ = true;
  const auto done = qScopeGuard([this] { listMoving_ = false; });
  ChooseKeyValue(listKeyField_->Value());
}

void TCustomDBLookupListBox::SelectRow(int row) {
  // A press below the last record falls outside the count and chooses nothing. Otherwise the move
  // is relative to the active row: from row 2 to row 5 is MoveBy(3).
  if (!listActive_ || row < 0 || row >= listLink_.RecordCount()) return;
  ListDataSet()->MoveBy(row - listLink_.ActiveRecord());
  SelectCurrent();
}

void TCustomDBLookupListBox::MoveList(int distance) {
  if (!listActive_) return;
  TDataSet* ds = ListDataSet();
  // If the key is not in the window, the first step only brings it back and chooses it, or the
  // first record if it cannot be found. With a null key, Down therefore chooses the first record,
  // not the second.
  if (KeyRow() < 0) {
    if (!LocateCurrentKey()) ds->First();
    SelectCurrent();
    return;
  }
  if (!LocateCurrentKey()) ds->First();
  ds->MoveBy(distance);
  SelectCurrent();
}

void TCustomDBLookupListBox::keyPressEvent(QKeyEvent* event) {
  if (HandleNullValueKey(event)) return;
  if (listActive_ && !(event->modifiers() & Qt::AltModifier)) {
    switch (event->key()) {
      case Qt::Key_Up:
      case Qt::Key_Left:
        MoveList(-1);
        return;
      case Qt::Key_Down:
      case Qt::Key_Right:
        MoveList(1);
        return;
      case Qt::Key_PageUp:
        // A page is one row less than the window, 6 records with 7 rows, so that one row stays as
        // a landmark.
        MoveList(-(rowCount_ - 1));
        return;
      case Qt::Key_PageDown:
        MoveList(rowCount_ - 1);
        return;
      case Qt::Key_Home:
        ListDataSet()->First();
        SelectCurrent();
        return;
      case Qt::Key_End:
        ListDataSet()->Last();
        SelectCurrent();
        return;
      default:
        break;
    }
  }
  TCustomDBLookupControl::keyPressEvent(event);
}

void TCustomDBLookupListBox::mousePressEvent(QMouseEvent* event) {
  // A popup window gets every press while it is open: one outside it closes it without a
  // choice (Qt's own handling, which then hands the press on to what it was aimed at).
  if (isWindow() && (windowFlags() & Qt::WindowType_Mask) == Qt::Popup && !rect().contains(event->position().toPoint())) {
    const QPoint global = event->globalPosition().toPoint();
    // Qt hands the press on only where it could grab the mouse for the popup: it is handed on
    // here, the same on every platform, and Qt's own replay is turned off.
    setAttribute(Qt::WA_NoMouseReplay);
    // QWidget closes the popup on this press, so the widget sought below at the same point is the
    // one that lay beneath the list.
    QWidget::mousePressEvent(event);
    // A press on the box that dropped the list only closes it, as a combo box's does: handed
    // on, it would drop the list again.
    QWidget* owner = parentWidget();
    if (owner && owner->rect().contains(owner->mapFromGlobal(global))) return;
    QWidget* target = QApplication::widgetAt(global);
    if (!target) return;
    QWidget* modal = QApplication::activeModalWidget();
    // While a modal dialog is open, the press is handed on only inside it or to what belongs to
    // it; other windows stay blocked.
    if (modal && modal != target->window() && !modal->isAncestorOf(target)) return;
    QWindow* window = target->window()->windowHandle();
    if (!window) return;
    // The focus a press on it gives, which Qt gives only for the window system's own events.
    for (QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget())
      if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
        w->setFocus(Qt::MouseFocusReason);
        break;
      }
    // The receiver is the window, not the widget, so the position is converted to window
    // coordinates and Qt finds the widget itself.
    const QPointF local = window->mapFromGlobal(event->globalPosition());
    auto* press = new QMouseEvent(QEvent::MouseButtonPress, local, local, event->globalPosition(), event->button(),
                                  event->buttons(), event->modifiers(), event->pointingDevice());
    press->setTimestamp(event->timestamp());
    // Posting lets this handler finish before the press is delivered, and the event queue takes
    // ownership of the new event.
    QCoreApplication::postEvent(window, press);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (!PopupMode()) {
    setFocus(Qt::MouseFocusReason);
    // The control losing the focus may take it back when its field refuses the value. Then no row
    // is chosen, since the focus did not arrive here.
    if (!hasFocus()) return;
  }
  tracking_ = true;
  // Converts the height to a row: y 40 with 16-pixel rows gives (40 - 2) / 16, row 2. The division
  // rounds toward zero, so the two border pixels at the top count as row 0.
  SelectRow((event->position().toPoint().y() - BorderHeight() / 2) / std::max(1, RowHeight()));
}

void TCustomDBLookupListBox::mouseMoveEvent(QMouseEvent* event) {
  if (!tracking_) return;
  const int y = event->position().toPoint().y();
  if (y < 0 || y >= height()) {
    // The distance is negative above the list and starts at 1 just below it: with a height of 116,
    // y 125 gives 10.
    trackDistance_ = y < 0 ? y : y - height() + 1;
    // While the timer runs only the distance is updated, so small mouse movements do not add extra
    // steps.
    if (!trackTimer_.isActive()) {
      MoveList(trackDistance_ < 0 ? -1 : 1);
      trackTimer_.start(std::max(0, 200 - 15 * std::abs(trackDistance_)));
    }
  } else {
    trackTimer_.stop();
    SelectRow((y - BorderHeight() / 2) / std::max(1, RowHeight()));
  }
}

void TCustomDBLookupListBox::mouseReleaseEvent(QMouseEvent*) {
  tracking_ = false;
  trackTimer_.stop();
}

void TCustomDBLookupListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = (event->position().toPoint().y() - BorderHeight() / 2) / std::max(1, RowHeight());
  // Raised only on the chosen row, so a double click on the empty area or on another row does
  // nothing.
  if (row == KeyRow() && OnDblClick) OnDblClick(this);
}

void TCustomDBLookupListBox::wheelEvent(QWheelEvent* event) {
  // Each event moves the choice by one record, however large its delta. The event is accepted in
  // any case, so a scrolling parent does not move as well.
  if (event->angleDelta().y() != 0) MoveList(event->angleDelta().y() > 0 ? -1 : 1);
  event->accept();
}

void TCustomDBLookupListBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect all = rect();
  p.fillRect(all, ControlColor(this));
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(all.adjusted(0, 0, -1, -1));
  if (!listActive_) return;
  const int rh = RowHeight();
  const int zeroWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // Taken before the loop, as KeyRow walks the same active record and would otherwise search the
  // whole window again for each row.
  const int keyRow = KeyRow();
  TActiveRecordScope scope(listLink_);
  const int records = listLink_.RecordCount();
  for (int row = 0; row < records; ++row) {
    scope.Set(row);
    const QRect rowRect(2, 2 + row * rh, RowsWidth() - 4, rh);
    const bool selected = row == keyRow;
    if (selected) p.fillRect(rowRect, palette().color(QPalette::Highlight));
    p.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    int x = rowRect.left();
    for (int i = 0; i < listFields_.size(); ++i) {
      TField* f = listFields_[i];
      const bool last = i == listFields_.size() - 1;
      // A column is its display width in zeros plus 4 pixels, 74 for 10 characters of 7 pixels;
      // the last column takes the rest of the row.
      const int w = last ? rowRect.right() - x + 1 : f->DisplayWidth() * zeroWidth + 4;
      p.drawText(QRect(x + 2, rowRect.top(), w - 4, rh), int(AlignmentOf(f) | Qt::AlignVCenter), FieldText(f));
      x += w;
      if (!last) {
        p.save();
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(x - 1, rowRect.top(), x - 1, rowRect.bottom());
        p.restore();
      }
    }
    if (selected && (hasFocus() || PopupMode())) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = rowRect;
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
  }
  // With a null key the focus frame goes round the first row, the one Down would choose when the
  // cursor finds no key. A key that is merely outside the window gets no frame.
  if (keyRow < 0 && records > 0 && (hasFocus() || PopupMode()) && IsNullValue(keyValue_)) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = QRect(2, 2, RowsWidth() - 4, rh);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

// ---- TPopupDataList ----

TPopupDataList::TPopupDataList(QWidget* parent) : TCustomDBLookupListBox(parent) {
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  // The list neither activates its window nor takes the focus, so the focus stays with the combo
  // box; Qt still sends keys to an open popup.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
}

bool TPopupDataList::HandleSearchChar(QChar ch) {
  const bool taken = TCustomDBLookupListBox::HandleSearchChar(ch);
  if (searchField_.isEmpty() || !listActive_ || ch.unicode() < 32) return taken;
  SearchByField(searchField_, ch, s_searchTick);
  return true;
}

void TPopupDataList::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // The open list has the keyboard, but these keys are its box's: the box closes the list
      // (choosing on Enter) and acts on them as its own (Enter then moves on when it should).
      if (auto* box = qobject_cast<TCustomDBLookupComboBox*>(parentWidget()); box && box->DataList() == this) {
        // This cannot loop: the box handles these keys itself before the point where it forwards
        // others to its list.
        QApplication::sendEvent(box, event);
        return;
      }
      if (OnCloseRequest) OnCloseRequest(event->key() != Qt::Key_Escape);
      return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // Tab leaves the box with the row the user went to in its list, as Enter does, and moves on.
      if (auto* box = qobject_cast<TCustomDBLookupComboBox*>(parentWidget()); box && box->DataList() == this) {
        // The list must be closed before the key is sent, because a box with an open list would
        // send Tab straight back here.
        box->CloseDropDown(true);
        QApplication::sendEvent(box, event);
        return;
      }
      break;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (alt) {
        if (OnCloseRequest) OnCloseRequest(true);
        return;
      }
      break;
    case Qt::Key_F4:
      if (OnCloseRequest) OnCloseRequest(false);
      return;
    default:
      break;
  }
  TCustomDBLookupListBox::keyPressEvent(event);
}

void TPopupDataList::mouseReleaseEvent(QMouseEvent* event) {
  // Read before the base method clears it. A release counts as a choice only if its press began in
  // the list, so letting go of the button that opened the list does not close it.
  const bool wasTracking = tracking_;
  TCustomDBLookupListBox::mouseReleaseEvent(event);
  if (wasTracking && rect().contains(event->position().toPoint()) && OnCloseRequest) OnCloseRequest(true);
}

void TPopupDataList::hideEvent(QHideEvent* event) {
  TCustomDBLookupListBox::hideEvent(event);
  // Qt hides a popup on a click outside it: that closes without accepting, unless the user typed
  // in the list to go to a row (a click on another control or on OK then keeps what was typed).
  if (!closing_ && OnCloseRequest) OnCloseRequest(!TypedText().isEmpty());
}

// ---- TCustomDBLookupComboBox ----

TCustomDBLookupComboBox::TCustomDBLookupComboBox(QWidget* parent) : TCustomDBLookupControl(parent) {
  dataList_ = new TPopupDataList(this);
  dataList_->hide();
  // Every request of the list to end comes through CloseDropDown, which alone decides whether its
  // key is taken.
  dataList_->OnCloseRequest = [this](bool accept) { CloseDropDown(accept); };
  resize(145, height());
  UpdateHeight();
}

TCustomDBLookupComboBox::~TCustomDBLookupComboBox() {
  // The list is a child and is destroyed by QWidget's destructor, after this part of the box is
  // gone. Without its callback, being hidden then cannot call back into the box.
  if (dataList_) dataList_->OnCloseRequest = nullptr;
}

int TCustomDBLookupComboBox::ButtonWidth() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

void TCustomDBLookupComboBox::UpdateHeight() {
  // BorderWidth is virtual, but while the base constructor runs it gives 0. A subclass with a
  // border must therefore call this again itself.
  setFixedHeight(fontMetrics().height() + 2 * BorderWidth() + 4);
}

QSize TCustomDBLookupComboBox::sizeHint() const { return QSize(145, height()); }

void TCustomDBLookupComboBox::changeEvent(QEvent* event) {
  TCustomDBLookupControl::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateHeight();
}

void TCustomDBLookupComboBox::RefreshKeyDisplay() {
  QString text;
  textAlignment_ = Qt::AlignLeft;
  // In lookup mode the data field supplies the text and the list is left alone. Otherwise the key
  // is located, which moves the list's cursor, and a null or unknown key shows nothing.
  if (lookupMode_ && dataField_) {
    text = dataField_->DisplayText();
    textAlignment_ = AlignmentOf(dataField_);
  } else if (listActive_ && LocateCurrentKey()) {
    text = listField_->DisplayText();
    textAlignment_ = AlignmentOf(listField_);
  }
  text_ = text;
  update();
}

// The combo box's own searches move the list: its text follows the key, not the list's cursor.
void TCustomDBLookupComboBox::ListDataChanged() { update(); }

void TCustomDBLookupComboBox::OpenDropDown() {
  if (!listActive_ || listVisible_) return;
  // Raised before anything is copied to the list, so rows, width or alignment changed in the
  // handler still apply to this opening.
  if (OnDropDown) OnDropDown(this);
  dataList_->SetSearchField(DropDownSearchField());
  SetControlColor(dataList_, ControlColor(this));
  dataList_->setFont(font());
  dataList_->SetReadOnly(!IsModifiable());
  TDataSet* ds = ListDataSet();
  const int count = ds ? ds->RecordCount() : 0;
  // A short list gets a short window: 3 records with 7 rows allowed give 3 rows. A count of 0
  // keeps the full number.
  const int rows = count > 0 && count < dropDownRows_ ? count : dropDownRows_;
  // The drop-down list gets the source as an ordinary list source, in lookup mode too, and has no
  // data source. What the user goes to thus stays in its own keyValue_ until CloseDropDown takes
  // it.
  TDataSource* source = lookupMode_ ? lookupSource_.get() : userListSource_;
  dataList_->listKeyFieldName_ = listKeyFieldName_;
  dataList_->keyFieldName_ = listKeyFieldName_;
  QStringList names;
  for (TField* f : listFields_) names << f->FieldName();
  dataList_->listFieldName_ = names.join(u';');
  dataList_->listFieldIndex_ = std::max(0, int(listFields_.indexOf(listField_)));
  // Set directly and not through SetKeyValue, as the list is not bound yet. Names and key are in
  // place before the source is attached, and BindListFields below then goes to the key.
  dataList_->keyValue_ = keyValue_;
  // A list shown anew starts a new search: letters typed into it before it last closed, however
  // recently, would go before those typed now and find nothing.
  dataList_->typedText_.clear();
  dataList_->userListSource_ = source;
  dataList_->listLink_.SetDataSource(source);
  dataList_->SetRowCount(rows);
  dataList_->BindListFields();
  const int w = dropDownWidth_ > 0 ? dropDownWidth_ : width();
  dataList_->resize(w, dataList_->height());
  QPoint at = mapToGlobal(QPoint(0, height()));
  // With a list of 200 pixels under a box of 145, right alignment moves it 55 to the left and
  // centring 27.
  if (dropDownAlign_ == daRight) at.rx() -= w - width();
  else if (dropDownAlign_ == daCenter) at.rx() -= (w - width()) / 2;
  if (QScreen* screen = this->screen()) {
    // A list that would pass the bottom of the usable screen is placed above the box instead.
    if (at.y() + dataList_->height() > screen->availableGeometry().bottom())
      at.setY(mapToGlobal(QPoint(0, 0)).y() - dataList_->height());
  }
  dataList_->move(at);
  // Set before showing, because CloseDropDown ignores any request while this is false.
  listVisible_ = true;
  dataList_->closing_ = false;
  dataList_->show();
  update();
}

void TCustomDBLookupComboBox::CloseDropDown(bool accept) {
  if (!listVisible_) return;
  // Cleared first, since hiding the list and moving the focus can ask for another close, which
  // then returns at once. closing_ keeps the list's hideEvent from asking at all.
  listVisible_ = false;
  dataList_->closing_ = true;
  if (QWidget::mouseGrabber() == dataList_) dataList_->releaseMouse();
  dataList_->hide();
  dataList_->closing_ = false;
  setFocus(Qt::OtherFocusReason);
  const QVariant value = dataList_->KeyValue();
  dataList_->userListSource_ = nullptr;
  // Detached while closed, so the hidden list no longer follows the data set's moves.
  dataList_->listLink_.SetDataSource(nullptr);
  dataList_->BindListFields();
  typedText_.clear();
  // Checked again because a read-only box can still open its list for browsing.
  if (accept && IsModifiable()) ChooseKeyValue(value);
  // The open list moved the shared data set. Outside lookup mode this refresh locates the box's
  // own key again, which also undoes the movement after a refusal.
  RefreshKeyDisplay();
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomDBLookupComboBox::keyPressEvent(QKeyEvent* event) {
  if (HandleNullValueKey(event)) return;
  const bool alt = event->modifiers() & Qt::AltModifier;
  if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && alt) {
    if (listVisible_) CloseDropDown(true);
    else OpenDropDown();
    event->accept();
    return;
  }
  if (listVisible_) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
      CloseDropDown(event->key() != Qt::Key_Escape);
      event->accept();
      return;
    }
    QApplication::sendEvent(dataList_, event);
    return;
  }
  if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && listActive_) {
    event->accept();
    // The event is already accepted, so in a read-only box the arrows neither change the key nor
    // reach the parent.
    if (!IsModifiable()) return;
    TDataSet* ds = ListDataSet();
    // Without a key that can be found, either arrow starts at the first record; otherwise the step
    // is taken from the key's record, wherever the cursor was.
    if (!LocateCurrentKey()) ds->First();
    else ds->MoveBy(event->key() == Qt::Key_Up ? -1 : 1);
    if (!ds->IsEmpty()) ChooseKeyValue(listKeyField_->Value());
    return;
  }
  if (event->key() == Qt::Key_F4 && !alt) {
    OpenDropDown();
    event->accept();
    return;
  }
  TCustomDBLookupControl::keyPressEvent(event);
}

void TCustomDBLookupComboBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  if (listVisible_) CloseDropDown(false);
  else OpenDropDown();
}

void TCustomDBLookupComboBox::focusOutEvent(QFocusEvent* event) {
  // Losing the focus to a popup is part of opening the list and must not close it. For other
  // reasons the row is taken only if the user typed to reach it, as in the list's hideEvent.
  if (event->reason() != Qt::PopupFocusReason && listVisible_) CloseDropDown(!dataList_->TypedText().isEmpty());
  TCustomDBLookupControl::focusOutEvent(event);
}

QString TCustomDBLookupComboBox::PaintedText() const {
  if (DBControlPaintingCopy() && dataField_) return dataField_->DisplayText();
  return text_;
}

// QRect's right edge is inclusive, hence the 1: a box of 145 without border and with a 17-pixel
// button gives 128.
int TCustomDBLookupComboBox::TextRight() const { return ClientRect().right() + 1 - ButtonWidth(); }

void TCustomDBLookupComboBox::PaintText(QPainter& p, const QString& text, int right) {
  // While the list is open the highlight is left to its row, and a painted copy of another record
  // does not look focused.
  const bool selected = hasFocus() && !listVisible_ && !DBControlPaintingCopy();
  const QRect c = ClientRect();
  const QRect r(c.left() + 1, c.top() + 1, std::max(0, right - c.left() - 1), c.height() - 2);
  p.save();
  p.setClipRect(r);
  p.fillRect(r, selected ? palette().color(QPalette::Highlight) : ControlColor(this));
  p.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
  Qt::Alignment align = textAlignment_;
  if (DBControlPaintingCopy() && dataField_) align = AlignmentOf(dataField_);
  const QRect textRect = align & Qt::AlignRight ? r.adjusted(2, 1, -3, 0) : r.adjusted(2, 1, 0, 0);
  p.drawText(textRect, int(align | Qt::AlignTop), text);
  if (selected) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = r;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
  p.restore();
}

void TCustomDBLookupComboBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ControlColor(this));
  if (BorderWidth() > 0) {
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = BorderWidth();
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
  }
  PaintText(p, PaintedText(), TextRight());
  // The drop-down button.
  const QRect c = ClientRect();
  QStyleOptionButton button;
  button.initFrom(this);
  button.rect = QRect(c.right() + 1 - ButtonWidth(), c.top(), ButtonWidth(), c.height());
  // The focus is shown round the text, so the button must not draw a second frame.
  button.state &= ~QStyle::State_HasFocus;
  if (listVisible_) button.state |= QStyle::State_Sunken;
  else button.state |= QStyle::State_Raised;
  if (!listActive_) button.state &= ~QStyle::State_Enabled;
  style()->drawControl(QStyle::CE_PushButtonBevel, &button, &p, this);
  // The copy keeps the button's state, so the arrow is also drawn pressed or disabled along with
  // it.
  QStyleOption arrow = button;
  arrow.rect = button.rect.adjusted(3, 3, -3, -3);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
}
