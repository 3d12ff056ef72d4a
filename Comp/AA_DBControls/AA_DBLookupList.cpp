/*
 * A data-aware list of records from a lookup data set, which writes the chosen record's key into a
 * field of the edited data set. Two links drive it: one reports changes of the edited record, the
 * other supplies the rows as its buffer window. Source and field changes pass through
 * DataLinkActiveChanged and ListLinkActiveChanged, which bind the fields again, read the key and
 * locate its record. Mouse, keyboard and wheel input ends in ChooseValue or SelectEmptyItem, which
 * write the field and raise OnClick. The searching_ flag marks moves of the lookup cursor made
 * here, so that the link's notifications do not locate the key again meanwhile.
 */
#include "Comp/AA_DBControls/AA_DBLookupList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <utility>

#include "platform/data/DataSetGuards.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TLocateObject.h"
#include "platform/sys/ErrorBoundary.h"

namespace {
// Pause after which HandleSearchChar starts a new search text; a list used as a popup ignores it.
constexpr int kSearchRestartMs = 2000;
constexpr int kSearchMaxLength = 32;
constexpr int kMaxRows = 50;
}  // namespace

// The link to the lookup data set: the list's rows are its buffer window.
class TAA_JvLookupControl::TLookupSourceLink : public TDataLink {
 public:
  explicit TLookupSourceLink(TAA_JvLookupControl* list) : list_(list) {}

 protected:
  void ActiveChanged() override { list_->ListLinkActiveChanged(); }
  // A layout change may replace the field objects, so the cached field pointers are bound again
  // just as on opening.
  void LayoutChanged() override { list_->ListLinkActiveChanged(); }
  void DataSetChanged() override { list_->ListLinkDataChanged(); }
  // The distance is ignored: the rows are repainted whole rather than shifted.
  void DataSetScrolled(int) override { list_->ListLinkDataChanged(); }

 private:
  TAA_JvLookupControl* list_;
};

// The link to the edited data set.
class TAA_JvLookupControl::TKeyDataLink : public TDataLink {
 public:
  explicit TKeyDataLink(TAA_JvLookupControl* list) : list_(list) {}

 protected:
  void ActiveChanged() override { list_->DataLinkActiveChanged(); }
  void LayoutChanged() override { list_->DataLinkActiveChanged(); }
  void RecordChanged(TField* field) override {
    // A null field counts as a change of the whole record. Changes of other fields are dropped,
    // since the list depends on the edited record only through its key.
    if (!field || field == list_->keyField_) list_->DataLinkRecordChanged();
  }

 private:
  TAA_JvLookupControl* list_;
};

// One tick serves all lists. It starts at -2001, so even a key typed at tick 0 counts as coming
// after the pause: 0 + 2001 > 2000.
qint64 TAA_JvLookupControl::lastSearchTick_ = -kSearchRestartMs - 1;
// Milliseconds on a clock that starts with the first call. It is a replaceable function, so the
// search pause can be run on another clock.
std::function<qint64()> TAA_JvLookupControl::TickCount = [] {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
};

TAA_JvLookupControl::TAA_JvLookupControl(QWidget* parent)
    : QAbstractScrollArea(parent),
      dataLink_(std::make_unique<TKeyDataLink>(this)),
      lookupLink_(std::make_unique<TLookupSourceLink>(this)),
      internalSource_(std::make_unique<TDataSource>()),
      locator_(std::make_unique<TLocateObject>()) {
  // Taken from the palette once; a later palette change does not alter it, only SetEmptyItemColor
  // does.
  emptyItemColor_ = palette().color(QPalette::Base);
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

TAA_JvLookupControl::~TAA_JvLookupControl() {
  // The lookup link may point at internalSource_, so both links let go of their sources while all
  // members still exist and can take whatever notification the detaching brings.
  lookupLink_->SetDataSource(nullptr);
  dataLink_->SetDataSource(nullptr);
}

TDataSource* TAA_JvLookupControl::DataSource() const { return dataLink_->DataSource(); }

// Raises when the list would look up in the very data set it edits, whether through the same
// source or two sources over one data set. While the data link is inactive the test is skipped.
void TAA_JvLookupControl::CheckNotCircular(TDataSource* data, TDataSource* lookup) {
  if (!data || !lookup || !dataLink_->Active()) return;
  if (data == lookup || (data->DataSet() && data->DataSet() == lookup->DataSet()))
    DatabaseError(QStringLiteral("Circular datalinks are not allowed"));
}

void TAA_JvLookupControl::CheckNotLookupMode() {
  // In lookup mode the source and key field come from the edited lookup field, and
  // DataLinkActiveChanged would overwrite values set from outside.
  if (lookupMode_) DatabaseError(QStringLiteral("Property already defined by lookup field"));
}

void TAA_JvLookupControl::SetDataSource(TDataSource* source) {
  // The test comes before the link is touched, so a refused source leaves the old one in place.
  // Lookup mode skips it, because the lookup source is then derived afresh from the new field.
  if (!lookupMode_ && source) {
    // The check looks at the link as it will be.
    if (source == lookupLink_->DataSource() ||
        (source->DataSet() && lookupLink_->DataSet() == source->DataSet() && source->State() != dsInactive))
      DatabaseError(QStringLiteral("Circular datalinks are not allowed"));
  }
  dataLink_->SetDataSource(source);
  DataLinkActiveChanged();
}

void TAA_JvLookupControl::SetDataField(const QString& name) {
  dataFieldName_ = name;
  DataLinkActiveChanged();
}

TDataSource* TAA_JvLookupControl::LookupSource() const {
  // In lookup mode the link holds the internal source, which is not a setting of the user and is
  // reported as null.
  return lookupMode_ ? nullptr : lookupLink_->DataSource();
}

void TAA_JvLookupControl::SetLookupSource(TDataSource* source) {
  CheckNotLookupMode();
  CheckNotCircular(dataLink_->DataSource(), source);
  lookupLink_->SetDataSource(source);
  ListLinkActiveChanged();
}

QString TAA_JvLookupControl::LookupField() const { return lookupMode_ ? QString() : lookupFieldName_; }

void TAA_JvLookupControl::SetLookupField(const QString& name) {
  CheckNotLookupMode();
  lookupFieldName_ = name;
  ListLinkActiveChanged();
}

void TAA_JvLookupControl::SetLookupDisplay(const QString& names) {
  lookupDisplay_ = names;
  ListLinkActiveChanged();
}

void TAA_JvLookupControl::SetLookupDisplayIndex(int value) {
  lookupDisplayIndex_ = value;
  ListLinkActiveChanged();
}

// Accepts "%s", "%S" and "%%", and raises before storing, so a bad format leaves the old one. "%s
// 100%%" passes; "%d" and a "%" at the very end raise.
void TAA_JvLookupControl::SetLookupFormat(const QString& format) {
  for (int i = 0; i < format.length(); ++i) {
    if (format[i] != QLatin1Char('%')) continue;
    if (i + 1 >= format.length()) throw EDatabaseError(QStringLiteral("Invalid format: % not allowed"));
    const QChar next = format[i + 1];
    if (next != QLatin1Char('s') && next != QLatin1Char('S') && next != QLatin1Char('%'))
      throw EDatabaseError(QStringLiteral("Invalid format: %1 not allowed").arg(QLatin1Char('"') + format.mid(i, 2) + QLatin1Char('"')));
    // Steps over the second character of the pair, so that the second "%" of "%%" is not taken for
    // the start of another pair.
    ++i;
  }
  lookupFormat_ = format;
  ListLinkActiveChanged();
}

void TAA_JvLookupControl::SetDisplayEmpty(const QString& text) {
  if (text == displayEmpty_) return;
  UpdateDisplayEmpty(text);
  displayEmpty_ = text;
  viewport()->update();
}

void TAA_JvLookupControl::SetEmptyValue(const QString& value) {
  // A key that stands for "nothing chosen" follows the new empty value; otherwise the old one
  // would turn into an ordinary key to be located.
  if (keyText_ == emptyValue_) keyText_ = value;
  emptyValue_ = value;
}

void TAA_JvLookupControl::SetEmptyStrIsNull(bool on) {
  if (on == emptyStrIsNull_) return;
  emptyStrIsNull_ = on;
  // The key is written again because the setting decides whether an empty key is stored as null or
  // as an empty string.
  if (keyField_ && CanModify() && EditField()) WriteFieldValue(keyField_, keyText_);
}

void TAA_JvLookupControl::SetEmptyItemColor(const QColor& colour) {
  emptyItemColor_ = colour;
  if (EmptyItem()) viewport()->update();
}

void TAA_JvLookupControl::SetFieldsDelimiter(const QString& text) {
  fieldsDelimiter_ = text;
  if (listStyle_ == TLookupListStyle::lsDelimited) viewport()->update();
}

void TAA_JvLookupControl::SetListStyle(TLookupListStyle style) {
  listStyle_ = style;
  viewport()->update();
}

TDataSet* TAA_JvLookupControl::LookupDataSet() const { return lookupLink_->DataSet(); }

// Binds the edited field. For a plain field the key is written to that field itself. For a lookup
// field it goes to the field named by KeyFields, and the lookup data set and its key come from the
// field's own definition.
void TAA_JvLookupControl::DataLinkActiveChanged() {
  dataField_ = nullptr;
  keyField_ = nullptr;
  const bool wasLookup = lookupMode_;
  lookupMode_ = false;
  if (dataLink_->Active() && !dataFieldName_.isEmpty()) {
    TDataSet* ds = dataLink_->DataSet();
    dataField_ = ds->FieldByName(dataFieldName_);
    keyField_ = dataField_;
    if (dataField_->FieldKind() == fkLookup) {
      const QStringList keys = SplitFieldNames(dataField_->KeyFields());
      // One key field is supported. With several, keyField_ stays null and CanModify refuses
      // changes while a data source is set.
      keyField_ = keys.size() == 1 ? ds->FindField(keys.front()) : nullptr;
      lookupMode_ = true;
      internalSource_->SetDataSet(dataField_->LookupDataSet());
      lookupFieldName_ = dataField_->LookupKeyFields();
      lookupLink_->SetDataSource(internalSource_.get());
    }
  }
  // Only a source this method attached is taken off again; one given through SetLookupSource
  // stays.
  if (wasLookup && !lookupMode_) {
    lookupLink_->SetDataSource(nullptr);
    internalSource_->SetDataSet(nullptr);
  }
  // The list fields must be bound first: reading the key may locate it, which needs keyListField_.
  ListLinkActiveChanged();
  ReadKeyFromField();
}

void TAA_JvLookupControl::DataLinkRecordChanged() { ReadKeyFromField(); }

void TAA_JvLookupControl::ReadKeyFromField() {
  // Without a data source the list keeps its own key, so it also works unbound.
  if (!dataLink_->DataSource()) return;
  const QString text = keyField_ ? keyField_->Text() : emptyValue_;
  // A null field is shown as the empty value, the counterpart of WriteFieldValue, which can store
  // the empty value as null.
  const QString key = keyField_ && keyField_->IsNull() ? emptyValue_ : text;
  if (key != keyText_) {
    keyText_ = key;
    KeyValueChanged();
  }
}

void TAA_JvLookupControl::UpdateListFields() {
  // Cleared first and set again as the last result, so that a field name that raises halfway
  // leaves the list inactive instead of half bound.
  listActive_ = false;
  keyListField_ = nullptr;
  displayField_ = nullptr;
  displayFields_.clear();
  TDataSet* ds = LookupDataSet();
  if (lookupLink_->Active() && ds && !lookupFieldName_.isEmpty()) {
    keyListField_ = ds->FieldByName(lookupFieldName_);
    for (const QString& n : SplitFieldNames(lookupDisplay_)) displayFields_.push_back(ds->FieldByName(n));
    if (lookupMode_ && dataField_) {
      TField* result = ds->FieldByName(dataField_->LookupResultField());
      // In lookup mode the result field is the one searched and shown. It is put in front when the
      // display names lack it, and keeps its place when they list it.
      if (std::find(displayFields_.begin(), displayFields_.end(), result) == displayFields_.end())
        displayFields_.insert(displayFields_.begin(), result);
      displayField_ = result;
    } else {
      if (displayFields_.empty()) displayFields_.push_back(keyListField_);
      // An index out of range falls back to the first field: with two display fields, index 5
      // picks field 0. With no display names the key field itself is shown.
      const int i = lookupDisplayIndex_ >= 0 && lookupDisplayIndex_ < int(displayFields_.size()) ? lookupDisplayIndex_ : 0;
      displayField_ = displayFields_[i];
    }
    // A format that asks for more texts than there are fields is dropped, as "%s (%s)" over one
    // field, and FormatDisplayText then joins the texts with the delimiter. It does not come back
    // when fields are added; it must be set again.
    if (int(displayFields_.size()) < lookupFormat_.count(QStringLiteral("%s"), Qt::CaseInsensitive))
      lookupFormat_.clear();
    listActive_ = true;
    locator_->SetDataSet(ds);
    locator_->SetIndexSwitch(IndexSwitch);
  }
}

void TAA_JvLookupControl::ListLinkActiveChanged() {
  try {
    UpdateListFields();
  } catch (...) {
    listActive_ = false;
    // The repaint shows the list as inactive before the error goes on to the caller.
    ListLinkDataChanged();
    throw;
  }
  if (!listActive_ || searching_)
    ListLinkDataChanged();
  else if (dataLink_->DataSource() && dataLink_->Active())
    ReadKeyFromField(), KeyValueChanged();
  else
    KeyValueChanged();
}

void TAA_JvLookupControl::ListLinkDataChanged() { viewport()->update(); }

// Moves the lookup cursor to the record of keyText_ and refreshes the shown text. An empty or
// unknown key puts the cursor on the first record but leaves keyText_ as it is.
void TAA_JvLookupControl::KeyValueChanged() {
  if (!listActive_ || searching_) return;
  TDataSet* ds = LookupDataSet();
  // Locate and First notify this list through its own link; the flag turns those calls into plain
  // repaints instead of another locate.
  searching_ = true;
  auto done = qScopeGuard([this] { searching_ = false; });
  bool found = false;
  if (keyText_ != emptyValue_ || !keyText_.isEmpty()) {
    try {
      found = keyText_ != emptyValue_ && ds->Locate(keyListField_->FieldName(), keyText_);
    } catch (...) {
      // A key the list cannot hold finds no row.
      found = false;
    }
  }
  if (!found) ds->First();
  SetShownTextFromCurrent();
  DisplayValueChanged();
}

QString TAA_JvLookupControl::FieldText(TField* field) const {
  if (!field) return {};
  // Blob and picture fields have no one-line text, so they are shown as empty.
  if (field->DataType() == ftBlob || field->DataType() == ftGraphic) return {};
  return field->DisplayText();
}

void TAA_JvLookupControl::SetShownTextFromCurrent() {
  if (keyText_ == emptyValue_ || !displayField_ || !keyListField_) {
    shownText_.clear();
    return;
  }
  // The text is taken from the current lookup record, and only if that record holds the key.
  // Callers therefore position the lookup set first; on the fallback to the first record the text
  // comes out empty.
  shownText_ = keyListField_->Text() == keyText_ ? FieldText(displayField_) : QString();
}

bool TAA_JvLookupControl::CanModify() const {
  if (!listActive_ || readOnly_) return false;
  // An unbound list may change its key freely; a bound one needs an open data set and a key field
  // that can be modified.
  if (!dataLink_->DataSource()) return true;
  return keyField_ && keyField_->CanModify() && dataLink_->Active();
}

// Brings the edited data set into an editing state and tells whether that worked. Writers call it
// before WriteFieldValue and give up on false. Without a data source there is nothing to edit, and
// it succeeds.
bool TAA_JvLookupControl::EditField() {
  if (!dataLink_->DataSource()) return true;
  TDataSet* ds = dataLink_->DataSet();
  if (!ds) return false;
  if (dataField_ == keyField_ && ds->State() == dsBrowse) ds->Edit();
  dataLink_->Edit();
  return dataLink_->Editing() || IsEditMode(ds->State());
}

void TAA_JvLookupControl::WriteFieldValue(TField* field, const QString& text) {
  // Null is stored only for an empty text that is also the empty value, with emptyStrIsNull_ on.
  // An empty value of "0" is written as the text "0".
  if (text == emptyValue_ && text.isEmpty() && emptyStrIsNull_)
    field->Clear();
  else
    field->SetAsString(text);
}

// Makes the key the list's value and raises OnClick, also when the same key is chosen again, but
// not when editing is refused.
void TAA_JvLookupControl::ChooseValue(const QString& keyText) {
  if (!keyField_) {
    if (keyText != keyText_) {
      keyText_ = keyText;
      KeyValueChanged();
    }
  } else {
    if (!CanModify() || !EditField()) return;
    WriteFieldValue(keyField_, keyText);
    // Set after the write on purpose. When the write comes back through DataLinkRecordChanged, the
    // old key is still here, so the difference is seen and the record is located; with the key set
    // earlier it would look unchanged and the cursor would stay.
    keyText_ = keyText;
  }
  SetShownTextFromCurrent();
  viewport()->update();
  if (OnClick) OnClick(this);
}

// Chooses "no value". It does not test CanModify itself; MoveSelection and the mouse handlers do
// so beforehand. The lookup cursor is not moved here.
void TAA_JvLookupControl::SelectEmptyItem() {
  if (keyField_) {
    if (!EditField()) return;
    WriteFieldValue(keyField_, emptyValue_);
  }
  keyText_ = emptyValue_;
  shownText_.clear();
  setWindowTitle(displayEmpty_);
  viewport()->update();
  if (OnClick) OnClick(this);
}

// Sets the key from the program without raising OnClick. When the field can be edited, only the
// field is written and keyText_ follows through the link's notification; otherwise the key is kept
// in the list alone.
void TAA_JvLookupControl::AssignKeyText(const QString& text) {
  if (text == keyText_) return;
  if (dataLink_->DataSource() && keyField_ && CanModify() && EditField()) {
    WriteFieldValue(keyField_, text);
    return;
  }
  keyText_ = text;
  KeyValueChanged();
}

// Searches the lookup set for a text in the given field, by prefix when exact is false, and leaves
// the cursor on the record found. It writes no field; SearchFor does that through ChooseValue.
bool TAA_JvLookupControl::LocateRecord(TField* field, const QString& text, bool exact) {
  if (text == emptyValue_ || !field) return false;
  bool ok = false;
  searching_ = true;
  auto done = qScopeGuard([this] { searching_ = false; });
  try {
    ok = locator_->Locate(field->FieldName(), text, exact, !IgnoreCase);
  } catch (...) {
    // Typed text the list cannot hold finds no row.
    ok = false;
  }
  if (ok) {
    // The key follows at once, so that the ChooseValue call after a search finds it equal and does
    // not locate the record a second time.
    if (field == displayField_) keyText_ = keyListField_->Text();
    SetShownTextFromCurrent();
  }
  return ok;
}

QStringList TAA_JvLookupControl::DisplayTexts() const {
  QStringList texts;
  for (TField* f : displayFields_) texts << FieldText(f);
  return texts;
}

QString TAA_JvLookupControl::FormatDisplayText() const {
  const QStringList texts = DisplayTexts();
  // Without a format the texts are joined by the delimiter and a space: ";" gives "Smith; 12".
  // With "%s (%s)" the same texts give "Smith (12)"; a "%s" without a text left adds nothing.
  if (lookupFormat_.isEmpty()) return texts.join(fieldsDelimiter_ + QLatin1Char(' '));
  QString out;
  int next = 0;
  for (int i = 0; i < lookupFormat_.length(); ++i) {
    const QChar c = lookupFormat_[i];
    if (c == QLatin1Char('%') && i + 1 < lookupFormat_.length()) {
      const QChar n = lookupFormat_[++i];
      out += n == QLatin1Char('%') ? QStringLiteral("%") : texts.value(next++);
    } else {
      out += c;
    }
  }
  return out;
}

void TAA_JvLookupControl::SearchFor(const QString& text) {
  TDataSet* ds = LookupDataSet();
  if (!ds) return;
  // An empty search text chooses the first record, which is what deleting the last typed character
  // leads to.
  if (text.isEmpty()) {
    {
      searching_ = true;
      auto done = qScopeGuard([this] { searching_ = false; });
      ds->First();
    }
    ChooseValue(keyListField_->Text());
    return;
  }
  if (LocateRecord(displayField_, text, false)) {
    ChooseValue(keyListField_->Text());
    // Keeps the record's own spelling: typing "sm" and finding "Smith" leaves "Sm" as the typed
    // text.
    typedText_ = FieldText(displayField_).left(text.length());
  }
}

// Adds a character to the typed text, or takes one off, and chooses the first match. Tab and
// Escape end the search. Characters below 32, other than Backspace, are ignored.
void TAA_JvLookupControl::HandleSearchChar(QChar ch, int key) {
  if (!displayField_) return;
  if (key == Qt::Key_Tab || key == Qt::Key_Escape) {
    typedText_.clear();
    return;
  }
  const bool backspace = key == Qt::Key_Backspace;
  if (!backspace && ch.unicode() < 32) return;
  if (!CanModify()) return;
  const qint64 now = TickCount();
  // The typed text starts over after the pause, so "a", three seconds, "b" searches for "b" and
  // not "ab".
  if (!isPopup_ && now - lastSearchTick_ > kSearchRestartMs) typedText_.clear();
  lastSearchTick_ = now;
  QString search;
  if (backspace)
    search = typedText_.left(std::max<qsizetype>(0, typedText_.length() - 1));
  else if (typedText_.length() < kSearchMaxLength)
    search = typedText_ + ch;
  const QString before = typedText_;
  SearchFor(search);
  // SearchFor changes typedText_ only on a match. A search without one keeps the earlier text, so
  // a wrong letter does not spoil the search. A match whose leading text differs from the search
  // by more than case is undone here too.
  if (search.isEmpty())
    typedText_.clear();
  else if (typedText_ == before)  // not found: the typed text stays
    ;
  else if (typedText_.compare(search, Qt::CaseInsensitive) != 0)
    typedText_ = before;
}

// ---------------------------------------------------------------------------------------------
// The list

TAA_JvDBLookupList::TAA_JvDBLookupList(QWidget* parent) : TAA_JvLookupControl(parent) {
  setFrameShape(QFrame::StyledPanel);
  // Qt then does not clear the background, so paintEvent has to fill the whole viewport itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  resize(121, 10);
  auto* bar = verticalScrollBar();
  bar->setRange(0, 0);
  connect(bar, &QAbstractSlider::actionTriggered, this, [this](int action) {
    // Exceptions from the data set must not travel through Qt's signal code, so they end at the
    // boundary.
    sys::RunInBoundary([&] { ScrollAction(action); });
  });
  // Releasing the slider is passed on as SliderNoAction, for which ScrollAction looks at where the
  // thumb was left.
  connect(bar, &QAbstractSlider::sliderReleased, this, [this] {
    sys::RunInBoundary([&] { ScrollAction(QAbstractSlider::SliderNoAction); });
  });
  SnapHeight();
}

TDataLink* TAA_JvDBLookupList::ListLink() const { return lookupLink_.get(); }

// Gives the width at which the widest row is shown whole, for lists with fixed columns; in other
// cases the present width. The list is not resized.
int TAA_JvDBLookupList::WidthShowingRows() {
  if (!listActive_ || displayFields_.empty() || listStyle_ != TLookupListStyle::lsFixed) return width();
  // While set, ListLinkDataChanged does not call OnRowsChanged. The former value is put back
  // rather than false, since the call may come from within that very handler.
  const bool wasMeasuring = std::exchange(measuringRows_, true);
  const auto done = qScopeGuard([this, wasMeasuring] { measuringRows_ = wasMeasuring; });
  const QFontMetrics fm(font());
  // The frame and the bar beside the rows (always shown); a list not yet shown has not laid its
  // rows' area out.
  const int frame = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
  int widest = 0;
  // As paintEvent and PaintItemText lay the current row out.
  const auto measure = [&] {
    QImage picture;
    int x = 0;
    if (OnGetImage) {
      try {
        OnGetImage(this, false, picture, x);
      } catch (...) {
        // A picture that cannot be read takes no room.
        x = 0;
      }
    }
    x = std::max(x, 0);
    for (std::size_t i = 0; i + 1 < displayFields_.size(); ++i)
      x += displayFields_[i]->DisplayWidth() * fm.horizontalAdvance(QLatin1Char('M')) + 4 + 1;
    // Each column but the last takes its display width in "M" plus 4, and 1 for the line; the last
    // takes its text plus margins of 2 and 3. With an "M" of 8 pixels, a first column of 10
    // characters and a last text of 60 pixels: 85 + 2 + 60 + 3 = 150.
    widest = std::max(widest, x + 2 + fm.horizontalAdvance(FieldText(displayFields_.back())) + 3);
  };
  // Every row of the list, not only those its window holds now: it scrolls to the others.
  TDataSet* rows = lookupLink_->DataSet();
  if (rows && rows->Active() && !rows->IsEmpty()) {
    const TControlsDisabler quiet(rows);
    // Locals are destroyed in reverse order, so the record is restored before the controls are
    // enabled again.
    const TBookmarkKeeper back(rows);
    for (rows->First(); !rows->Eof(); rows->Next()) measure();
  } else {
    // With no records to walk through, what the link's buffer holds is measured by moving its
    // active record, which is restored afterwards.
    const int old = lookupLink_->ActiveRecord();
    auto restore = qScopeGuard([&] { lookupLink_->SetActiveRecord(old); });
    for (int row = 0; row < lookupLink_->RecordCount(); ++row) {
      lookupLink_->SetActiveRecord(row);
      measure();
    }
  }
  return widest + frame;
}

int TAA_JvDBLookupList::ItemHeight() const { return std::max(fontMetrics().height(), itemHeight_); }

void TAA_JvDBLookupList::SetItemHeight(int value) {
  itemHeight_ = std::max(fontMetrics().height(), value);
  SnapHeight();
}

int TAA_JvDBLookupList::BorderHeight() const { return 2 * frameWidth(); }

void TAA_JvDBLookupList::SetRowCount(int value) {
  // The row count includes the empty item's row.
  rowCount_ = std::clamp(value, 1, kMaxRows);
  SnapHeight();
}

// Sets the height to whole rows: 5 rows of 16 with a frame of 1 give 82. The flag keeps the resize
// made here from coming back through resizeEvent as a new row count.
void TAA_JvDBLookupList::SnapHeight() {
  if (inSnap_) return;
  inSnap_ = true;
  auto done = qScopeGuard([this] { inSnap_ = false; });
  resize(width(), BorderHeight() + std::max(1, rowCount_) * ItemHeight());
  UpdateBufferCount();
}

void TAA_JvDBLookupList::UpdateBufferCount() {
  lookupLink_->SetBufferCount(std::max(1, DataRowCount()));
  UpdateScrollBar();
}

void TAA_JvDBLookupList::UpdateDisplayEmpty(const QString& text) {
  // Works from the parameter, because SetDisplayEmpty stores the text only after this call. The
  // empty item takes one row from the records: 7 rows leave a buffer of 6.
  lookupLink_->SetBufferCount(std::max(1, rowCount_ - (text.isEmpty() ? 0 : 1)));
}

void TAA_JvDBLookupList::resizeEvent(QResizeEvent* event) {
  TAA_JvLookupControl::resizeEvent(event);
  if (!inSnap_) {
    // A height set from outside is rounded down to whole rows: 100 with a border of 2 and rows of
    // 16 gives 98 / 16 = 6 rows, and SnapHeight makes it 98.
    const int rows = std::max(1, (height() - BorderHeight()) / std::max(1, ItemHeight()));
    rowCount_ = std::min(rows, kMaxRows);
    SnapHeight();
  }
}

void TAA_JvDBLookupList::changeEvent(QEvent* event) {
  TAA_JvLookupControl::changeEvent(event);
  if (event->type() == QEvent::FontChange) SnapHeight();
}

void TAA_JvDBLookupList::ListLinkDataChanged() {
  UpdateScrollBar();
  viewport()->update();
  // Measuring the rows moves through them: the changes that makes are not the rows' own.
  if (!OnRowsChanged || !isVisible() || measuringRows_) return;
  // Held during the handler as well, so that record changes it causes do not call it again.
  measuringRows_ = true;
  const auto done = qScopeGuard([this] { measuringRows_ = false; });
  OnRowsChanged();
}

void TAA_JvDBLookupList::KeyValueChanged() {
  TAA_JvLookupControl::KeyValueChanged();
  UpdateScrollBar();
  viewport()->update();
}

void TAA_JvDBLookupList::SelectEmptyItem() { TAA_JvLookupControl::SelectEmptyItem(); }

void TAA_JvDBLookupList::SetValueVariant(const QVariant& value) {
  AssignKeyText(value.isValid() && !value.isNull() ? value.toString() : emptyValue_);
}

QVariant TAA_JvDBLookupList::GetValueVariant() const {
  // Mirrors WriteFieldValue: the case that is stored as null is also reported as null.
  if (keyText_ == emptyValue_ && emptyValue_.isEmpty() && emptyStrIsNull_) return {};
  return keyText_;
}

QString TAA_JvDBLookupList::KeyTextOfDataRow(int dataRow) const {
  if (!listActive_ || dataRow < 0 || dataRow >= lookupLink_->RecordCount()) return {};
  const int old = lookupLink_->ActiveRecord();
  lookupLink_->SetActiveRecord(dataRow);
  // The guard runs after the return value is built, so the text is read from the wanted row and
  // the link is then back on its own record.
  auto restore = qScopeGuard([&] { lookupLink_->SetActiveRecord(old); });
  return keyListField_->Text();
}

// The row on screen that holds the key, the empty item counted as row 0. It looks through the
// buffered records only, so -1 can also mean that the key lies outside the rows in view.
int TAA_JvDBLookupList::SelectedRow() const {
  const int offset = EmptyItem() ? 1 : 0;
  if (keyText_ == emptyValue_) return EmptyItem() ? 0 : -1;
  for (int r = 0; r < lookupLink_->RecordCount(); ++r)
    if (KeyTextOfDataRow(r) == keyText_) return r + offset;
  return -1;
}

void TAA_JvDBLookupList::UpdateScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  // Setting the slider position would otherwise trigger an action and scroll the list through
  // ScrollAction.
  const QSignalBlocker block(bar);
  TDataSet* ds = LookupDataSet();
  if (!lookupLink_->Active() || !ds) {
    bar->setRange(0, 0);
    return;
  }
  const int n = ds->RecordCount();
  // The record count is compared with the rows, the empty item counted.
  if (lookupLink_->RecordCount() == DataRowCount() && n != rowCount_) {
    // The bar does not count records; its scale of 0 to 4 tells start, middle and end. With record
    // 12 in row 3 of a 7-row window, first is 9 and last 15, so among 20 records the thumb stands
    // at 2.
    bar->setRange(0, 4);
    bar->setPageStep(1);
    const int first = ds->RecNo() - lookupLink_->ActiveRecord();
    const int last = first + lookupLink_->RecordCount() - 1;
    bar->setSliderPosition(first <= 1 ? 0 : (last >= n ? 4 : 2));
  } else {
    bar->setRange(0, 0);
  }
}

// Scrolls the window without choosing anything: the lookup cursor moves, while keyText_ and the
// edited field stay. The chosen row may thus leave the view; MoveSelection brings it back.
void TAA_JvDBLookupList::ScrollAction(int action) {
  TDataSet* ds = LookupDataSet();
  if (!listActive_ || !ds) return;
  typedText_.clear();
  searching_ = true;
  auto done = qScopeGuard([this] {
    searching_ = false;
    UpdateScrollBar();
    viewport()->update();
  });
  const int active = lookupLink_->ActiveRecord();
  const int count = lookupLink_->RecordCount();
  // A page is one row less than the window, so one row stays in view for orientation.
  const int page = std::max(1, count - 1);
  const int thumb = verticalScrollBar()->sliderPosition();
  switch (action) {
    // A move must pass the window's edge to scroll it, so the cursor's row is included. In row 2
    // of 7, one step up is -3 and one step down is 5; a page up is -8 and a page down 10.
    case QAbstractSlider::SliderSingleStepSub: ds->MoveBy(-active - 1); break;
    case QAbstractSlider::SliderSingleStepAdd: ds->MoveBy(count - active); break;
    case QAbstractSlider::SliderPageStepSub: ds->MoveBy(-active - page); break;
    case QAbstractSlider::SliderPageStepAdd: ds->MoveBy(count - active - 1 + page); break;
    case QAbstractSlider::SliderToMinimum: ds->First(); break;
    case QAbstractSlider::SliderToMaximum: ds->Last(); break;
    case QAbstractSlider::SliderNoAction:
      // Ends of the scale go to the first or last record, 1 and 3 move by a page, and 2, the
      // resting place, does nothing.
      if (thumb == 0) ds->First();
      else if (thumb == 1) ds->MoveBy(-active - page);
      else if (thumb == 3) ds->MoveBy(count - active - 1 + page);
      else if (thumb == 4) ds->Last();
      break;
    default: break;
  }
}

// Moves the choice itself, writing the field with each step, in contrast to ScrollAction. The
// wheel and the drag timer use it too, with the Up and Down keys.
void TAA_JvDBLookupList::MoveSelection(int key) {
  TDataSet* ds = LookupDataSet();
  if (!listActive_ || !ds || !CanModify()) return;
  typedText_.clear();
  const int rows = std::max(1, DataRowCount());
  int delta = 0;
  bool upward = false, byRows = false;
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Left: delta = -1; upward = byRows = true; break;
    case Qt::Key_Down:
    case Qt::Key_Right: delta = 1; byRows = true; break;
    case Qt::Key_PageUp: delta = -(rows - 1); upward = byRows = true; break;
    case Qt::Key_PageDown: delta = rows - 1; byRows = true; break;
    case Qt::Key_Home: upward = true; break;
    case Qt::Key_End: break;
    default: return;
  }
  // Read before any cursor move, since later steps change the buffer's rows.
  const bool keyIsEmpty = keyText_ == emptyValue_;
  const int selected = SelectedRow();
  const int offset = EmptyItem() ? 1 : 0;
  // An empty key (the empty item, or nothing chosen yet) moves on from before the first record;
  // so does a key the list does not hold. A key out of the rows in view is brought into view, the
  // move dropped and its record chosen again.
  bool fromStart = keyIsEmpty;
  if (!keyIsEmpty && selected < 0) {
    KeyValueChanged();
    if (SelectedRow() >= 0) {
      ChooseValue(keyListField_->Text());
      return;
    }
    fromStart = true;
  }
  {
    searching_ = true;
    auto done = qScopeGuard([this] { searching_ = false; });
    if (fromStart) {
      ds->First();
      if (key == Qt::Key_End) ds->Last();
      else if (delta > 1) ds->MoveBy(delta - 1);
      else if (!upward && delta == 0) ds->First();
    } else {
      // Scrolling may have left the cursor on another record, so it first returns to the chosen
      // row. With the key in row 4 below an empty item and the cursor in data row 0, that is a
      // move of 3.
      ds->MoveBy(selected - offset - lookupLink_->ActiveRecord());
      if (key == Qt::Key_Home) ds->First();
      else if (key == Qt::Key_End) ds->Last();
      else if (delta != 0) ds->MoveBy(delta);
    }
  }
  // Upward moves reach the empty item when they run past the first record, or when nothing was
  // chosen. Home is not a move by rows, so from a chosen record it stops at the first record.
  if (EmptyItem() && upward && (fromStart || (byRows && ds->Bof()))) {
    SelectEmptyItem();
    return;
  }
  ChooseValue(keyListField_->Text());
}

void TAA_JvDBLookupList::ChooseRowAt(int y) {
  if (!listActive_) return;
  const int h = std::max(1, ItemHeight());
  int row = std::clamp(y, 0, viewport()->height() - 1) / h;
  if (EmptyItem()) {
    if (row == 0) {
      SelectEmptyItem();
      return;
    }
    --row;
  }
  const QString key = KeyTextOfDataRow(row);
  // Below the last record KeyTextOfDataRow gives an empty text, which must not be taken as a
  // choice.
  if (row < lookupLink_->RecordCount()) ChooseValue(key);
}

void TAA_JvDBLookupList::StopTracking() {
  tracking_ = false;
  timer_.stop();
}

void TAA_JvDBLookupList::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      MoveSelection(key);
      event->accept();
      return;
    default: break;
  }
  const QString text = event->text();
  if (key == Qt::Key_Backspace || key == Qt::Key_Tab || key == Qt::Key_Escape || (!text.isEmpty() && text.front().unicode() >= 32)) {
    HandleSearchChar(text.isEmpty() ? QChar() : text.front(), key);
    // Tab and Escape end the search but are still passed to the base class, so they keep their
    // usual effect.
    if (key != Qt::Key_Tab && key != Qt::Key_Escape) {
      event->accept();
      return;
    }
  }
  TAA_JvLookupControl::keyPressEvent(event);
}

void TAA_JvDBLookupList::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  typedText_.clear();
  if (!isPopup_) {
    setFocus(Qt::MouseFocusReason);
    // Focus can be refused, for instance when the control being left takes it back; the click then
    // chooses nothing.
    if (!hasFocus()) return;
  }
  if (!CanModify()) return;
  tracking_ = true;
  lastPos_ = event->position().toPoint();
  ChooseRowAt(lastPos_.y());
}

void TAA_JvDBLookupList::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanModify()) return;
  const int h = std::max(1, ItemHeight());
  const int row = int(event->position().y()) / h;
  // The first click of the pair has normally chosen the row already, so a double click on it
  // raises OnDblClick. On another row it counts as a plain press.
  if (row == SelectedRow() || (SelectedRow() < 0 && row == 0)) {
    if (OnDblClick) OnDblClick(this);
    return;
  }
  mousePressEvent(event);
}

void TAA_JvDBLookupList::mouseMoveEvent(QMouseEvent* event) {
  lastPos_ = event->position().toPoint();
  if (OnListMouseMove) OnListMouseMove(lastPos_);
  if (!tracking_) return;
  const int y = lastPos_.y();
  if (y >= 0 && y < viewport()->height()) {
    timer_.stop();
    ChooseRowAt(y);
  } else if (!timer_.isActive()) {
    // Called directly with a null event: the first step outside the list happens at once, and the
    // method then starts the timer for the next ones.
    timerEvent(nullptr);
  }
}

void TAA_JvDBLookupList::timerEvent(QTimerEvent* event) {
  if (event && event->timerId() != timer_.timerId()) {
    TAA_JvLookupControl::timerEvent(event);
    return;
  }
  if (!tracking_) {
    timer_.stop();
    return;
  }
  const int y = lastPos_.y();
  int distance = 0;
  if (y < 0) {
    distance = -y;
    MoveSelection(Qt::Key_Up);
  } else if (y >= viewport()->height()) {
    distance = y - viewport()->height() + 1;
    MoveSelection(Qt::Key_Down);
  } else {
    timer_.stop();
    return;
  }
  // The further the mouse is from the list, the faster it moves: 1 pixel outside waits 185 ms, 5
  // pixels 125 ms, and from 14 pixels on there is no wait.
  timer_.start(std::max(0, 200 - 15 * distance), this);
}

void TAA_JvDBLookupList::mouseReleaseEvent(QMouseEvent* event) {
  if (tracking_) {
    StopTracking();
    const QPoint p = event->position().toPoint();
    // Released outside the list, the choice stays where the drag steps left it.
    if (CanModify() && p.y() >= 0 && p.y() < viewport()->height()) ChooseRowAt(p.y());
  }
  if (OnListMouseUp) OnListMouseUp(event->globalPosition().toPoint());
}

void TAA_JvDBLookupList::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta == 0) return;
  // One row for each wheel event, whatever its delta.
  MoveSelection(delta < 0 ? Qt::Key_Down : Qt::Key_Up);
  event->accept();
}

void TAA_JvDBLookupList::focusInEvent(QFocusEvent* event) {
  TAA_JvLookupControl::focusInEvent(event);
  viewport()->update();
}

void TAA_JvDBLookupList::focusOutEvent(QFocusEvent* event) {
  TAA_JvLookupControl::focusOutEvent(event);
  // Stops the timer as well; a drag cut off by losing focus would otherwise go on changing the
  // choice.
  StopTracking();
  viewport()->update();
}

bool TAA_JvDBLookupList::event(QEvent* e) {
  // Arrow keys and characters belong to the list.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
      // Accepting the override makes Qt deliver the arrow as a key press instead of trying it as a
      // shortcut.
      e->accept();
      return true;
    }
  }
  bool result = false;
  // An event whose handling failed is reported as handled, so Qt does not offer it to the parent.
  if (!sys::RunInBoundary([&] { result = TAA_JvLookupControl::event(e); })) return true;
  return result;
}

bool TAA_JvDBLookupList::viewportEvent(QEvent* e) {
  bool result = false;
  // Paint and mouse events of the viewport arrive here and not through event(), so they need a
  // boundary of their own.
  if (!sys::RunInBoundary([&] { result = TAA_JvLookupControl::viewportEvent(e); })) return true;
  return result;
}

// ---------------------------------------------------------------------------------------------
// Painting

void TAA_JvDBLookupList::PaintItemText(QPainter& p, const QRect& rect, bool isEmpty) {
  const QFontMetrics fm(p.font());
  // Centres the line and gives its baseline: in a row of 20 with a font height of 14 and an ascent
  // of 11, that is 10 - 7 + 11 = 14.
  const int y = rect.top() + rect.height() / 2 - fm.height() / 2 + fm.ascent();
  if (listStyle_ == TLookupListStyle::lsDelimited) {
    const QString text = isEmpty ? displayEmpty_ : FormatDisplayText();
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    p.drawText(rect.left() + 2, y, text);
    p.restore();
    return;
  }
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  int x = rect.left();
  const QColor lineColour = palette().color(QPalette::Window) == palette().color(QPalette::Base)
                                ? palette().color(QPalette::Mid)
                                : palette().color(QPalette::Button);
  for (std::size_t i = 0; i < displayFields_.size(); ++i) {
    TField* f = displayFields_[i];
    const bool last = i + 1 == displayFields_.size();
    // The last column takes the rest of the row. WidthShowingRows repeats these widths and
    // margins, so the two must change together.
    const int w = last ? rect.right() + 1 - x : f->DisplayWidth() * fm.horizontalAdvance(QLatin1Char('M')) + 4;
    QRect col(x, rect.top(), w, rect.height());
    // Mirrors the column within the row: in a row from 0 to 99, a column from 0 to 29 moves to 70
    // to 99.
    if (rtl) col.moveLeft(rect.left() + rect.right() - col.right());
    QString text = isEmpty ? (i == 0 ? displayEmpty_ : QString()) : FieldText(f);
    p.save();
    p.setClipRect(col.intersected(rect), Qt::IntersectClip);
    const int tw = fm.horizontalAdvance(text);
    int tx = col.left() + 2;
    if (!isEmpty && f->Alignment() == taRightJustify) tx = col.right() + 1 - tw - 3;
    if (!isEmpty && f->Alignment() == taCenter) tx = col.left() + (col.width() - tw) / 2;
    p.drawText(tx, y, text);
    p.restore();
    if (!last) {
      x += w;
      if (x >= viewport()->width()) break;
      p.fillRect(QRect(rtl ? rect.left() + rect.right() - x : x, rect.top(), 1, rect.height()), lineColour);
      x += 1;
    }
  }
}

void TAA_JvDBLookupList::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setFont(font());
  const QPalette pal = palette();
  const int h = std::max(1, ItemHeight());
  const int width = viewport()->width();
  const bool empty = EmptyItem();
  const bool keyEmpty = keyText_ == emptyValue_;
  const int records = listActive_ ? lookupLink_->RecordCount() : 0;
  const int old = lookupLink_->ActiveRecord();
  // Painting moves the link's active record from row to row; it has to be back on the old one
  // afterwards, also after an exception.
  auto restore = qScopeGuard([&] {
    if (listActive_) lookupLink_->SetActiveRecord(old);
  });
  int chosenRow = -1;
  // Rounded up, so that a strip of a row at the bottom is filled too.
  const int rows = std::max(rowCount_, (viewport()->height() + h - 1) / h);
  for (int row = 0; row < rows; ++row) {
    const QRect r(0, row * h, width, h);
    const bool isEmptyRow = empty && row == 0;
    const int dataRow = row - (empty ? 1 : 0);
    if (!isEmptyRow && dataRow >= records) {
      p.fillRect(r, pal.color(QPalette::Base));
      continue;
    }
    QColor back = pal.color(QPalette::Base), text = pal.color(QPalette::Text);
    if (isEmptyRow) {
      if (keyEmpty) {
        back = pal.color(QPalette::Highlight);
        text = pal.color(QPalette::HighlightedText);
        chosenRow = row;
      } else {
        back = emptyItemColor_;
      }
    } else {
      lookupLink_->SetActiveRecord(dataRow);
      // The highlight goes by the key and not by the cursor, so it stays with the chosen record
      // while the list scrolls.
      if (!keyEmpty && keyListField_ && keyListField_->Text() == keyText_) {
        back = pal.color(QPalette::Highlight);
        text = pal.color(QPalette::HighlightedText);
        chosenRow = row;
      }
    }
    QImage picture;
    int margin = 0;
    if (OnGetImage) {
      try {
        OnGetImage(this, isEmptyRow, picture, margin);
      } catch (...) {
        // Painting: a picture that cannot be read shows none.
        picture = QImage();
      }
    }
    p.fillRect(r, back);
    p.setPen(text);
    if (margin < 1) {
      PaintItemText(p, r, isEmptyRow);
    } else {
      const QRect strip(r.left(), r.top(), margin, r.height());
      if (!picture.isNull()) {
        QSize s = picture.size().scaled(strip.size(), Qt::KeepAspectRatio);
        const double scale = double(s.width()) / picture.width();
        // A scale within 5 percent of 1 draws the picture as it is, without resampling. A picture
        // of 32 x 32 in a strip of 24 x 16 is scaled to 16 x 16 and placed 4 pixels in.
        QImage shown = std::abs(scale - 1.0) <= 0.05
                           ? picture
                           : picture.scaled(s, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage(QPoint(strip.left() + (strip.width() - shown.width()) / 2,
                           strip.top() + (strip.height() - shown.height()) / 2),
                    shown);
      }
      PaintItemText(p, QRect(r.left() + margin, r.top(), r.width() - margin, r.height()), isEmptyRow);
    }
  }
  // With nothing chosen and no empty item, the first row gets the focus frame, but no highlight,
  // while the window stands at the top of the list.
  if (chosenRow < 0 && keyEmpty && !empty && records > 0 && LookupDataSet() && LookupDataSet()->RecNo() - old <= 1)
    chosenRow = 0;
  if (chosenRow >= 0 && (hasFocus() || isPopup_)) {
    QPen pen(pal.color(QPalette::Text), 1, Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // An outline of one pixel reaches one further than the rectangle's size, hence the -1 on both
    // sides.
    p.drawRect(QRect(0, chosenRow * h, width - 1, h - 1));
  }
}

// moc's code for the classes of AA_DBLookupList.h, compiled in this unit rather than a unit of its own.
#include "moc_AA_DBLookupList.cpp"
