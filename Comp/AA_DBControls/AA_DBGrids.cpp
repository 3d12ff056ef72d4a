// Columns, the data link, the bookmark list, layout, cell drawing and the editing hooks of the
// data grid base; its input is in AA_DBGridInput.cpp.
#include "Comp/AA_DBControls/AA_DBGrids.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLocale>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_DBControls/AA_DBGridEdit.h"
#include "Comp/AA_Graphics.h"
#include "Comp/grids/AA_GridEditors.h"
#include "platform/sys/ErrorBoundary.h"

namespace {

const char* const kClosedDataSet = "Cannot perform this operation on a closed dataset";
constexpr int kIndicatorWidth = 11;
constexpr int kGlyphSize = 16;

// A raised inner edge: light top and left, shadow bottom and right.
void RaisedEdge(QPainter& p, const QRect& r, const QPalette& pal) {
  p.fillRect(QRect(r.right(), r.top(), 1, r.height()), pal.color(QPalette::Mid));
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), pal.color(QPalette::Mid));
  p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), pal.color(QPalette::Light));
  p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), pal.color(QPalette::Light));
}

// The drawing code takes alignment as a number: 0 left, 1 right, 2 centre. QtHAlign and
// DrawCellText read the same numbers.
int HAlignOf(TAlignment a) { return a == taRightJustify ? 1 : (a == taCenter ? 2 : 0); }

Qt::Alignment QtHAlign(int hAlign) {
  return hAlign == 1 ? Qt::AlignRight : (hAlign == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
}

// Plain blobs count as pictures too: they are drawn through DrawPictureCell, and their bytes are
// kept out of the editor's text.
bool IsPictureType(TFieldType t) { return t == ftBlob || t == ftGraphic; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text in a cell

QString FitTextWithEllipsis(const QFontMetrics& fm, const QString& text, int width, int height, int flags,
                            int* measuredHeight) {
  if (text.isEmpty()) {
    if (measuredHeight) *measuredHeight = 0;
    return text;
  }
  // The rectangle is only 1 high because boundingRect grows downward as far as the text needs; the
  // width is kept at 1 or more for cells narrower than their margins.
  auto measure = [&](const QString& s) { return fm.boundingRect(QRect(0, 0, std::max(1, width), 1), flags, s); };
  QRect r = measure(text);
  QString taken = text;
  if (r.height() > height || r.width() > width) {
    taken.clear();
    // Takes one character less at each try until text and dots fit. If nothing fits, the last try,
    // one character with the dots, is returned all the same. A text of a single character that
    // does not fit becomes empty, with height 0.
    for (int n = int(text.length()) - 1; n >= 1; --n) {
      taken = text.left(n) + QStringLiteral("...");
      r = measure(taken);
      if (r.height() <= height && r.width() <= width) break;
    }
    if (taken.isEmpty()) r = QRect();
  }
  if (measuredHeight) *measuredHeight = r.height();
  return taken;
}

namespace {
// The result of LayOutCellText, used both to draw a cell and to tell which text it shows, so that
// the two agree. Measured stays -1 when no height was measured, and DrawCellText then takes the
// height of one line.
struct TCellTextLayout {
  QString Shown;
  int Flags = 0, TextWidth = 0, Measured = -1;
  QRect Work;
};

TCellTextLayout LayOutCellText(const QFontMetrics& fm, const QRect& rect, const QString& text, int leftMargin,
                               int rightMargin, int hAlign, bool wordWrap, bool shorten, int hInset, int vInset) {
  TCellTextLayout l;
  l.Work = rect.adjusted(hInset, vInset, -hInset, -vInset);
  l.Flags = Qt::TextExpandTabs | int(QtHAlign(hAlign));
  // Wrapping needs room for two lines: with lines of 15 pixels, a work area 28 high is laid out as
  // a single line.
  if (l.Work.height() < 2 * fm.height()) wordWrap = false;
  l.TextWidth = std::max(1, l.Work.width() - leftMargin - rightMargin);
  l.Shown = text;
  if (wordWrap) {
    l.Flags |= Qt::TextWordWrap;
    if (shorten)
      l.Shown = FitTextWithEllipsis(fm, text, l.TextWidth, l.Work.height(), l.Flags, &l.Measured);
    else
      l.Measured = fm.boundingRect(QRect(0, 0, 10000, 1), l.Flags, text).height();
  } else if (shorten) {
    l.Shown = fm.elidedText(text, Qt::ElideRight, l.TextWidth);
  }
  return l;
}
}  // namespace

QString CellTextShown(const QFontMetrics& metrics, const QRect& rect, const QString& text, int leftMargin,
                      int rightMargin, bool wordWrap, int hInset, int vInset) {
  // The alignment passed is 0, as it moves the text but does not change how much of it fits.
  return LayOutCellText(metrics, rect, text, leftMargin, rightMargin, 0, wordWrap, true, hInset, vInset).Shown;
}

void DrawCellText(QPainter& c, const QRect& rect, const QString& text, bool fill, int leftMargin, int rightMargin,
                  int hAlign, int vAlign, bool wordWrap, bool shorten, int hInset, int vInset) {
  const QFontMetrics fm(c.font());
  // The plain path: one line, cut at the cell's edge. It fills the cell whatever fill says and
  // sets the text at the top, without regard to vAlign.
  if (!wordWrap && !shorten) {
    c.fillRect(rect, c.brush());
    const int w = fm.horizontalAdvance(text);
    int x = rect.left() + leftMargin + hInset;
    // QRect::right() is the last pixel inside, hence the 1 added. In a cell from 0 with width 100,
    // a text 40 wide with a right margin of 2 starts at 99 + 1 - 40 - 2 - 3 = 55.
    if (hAlign == 1) x = rect.right() + 1 - w - rightMargin - 3;
    if (hAlign == 2) x = rect.left() + rect.width() / 2 - w / 2;
    c.save();
    c.setClipRect(rect, Qt::IntersectClip);
    c.drawText(x, rect.top() + vInset + fm.ascent(), text);
    c.restore();
    return;
  }
  if (fill) c.fillRect(rect, c.brush());
  const TCellTextLayout l =
      LayOutCellText(fm, rect, text, leftMargin, rightMargin, hAlign, wordWrap, shorten, hInset, vInset);
  if (l.Shown.isEmpty()) return;
  const int h = l.Measured >= 0 ? l.Measured : fm.height();
  int top = l.Work.top();
  // vAlign is 0 for top, 1 for centre and 2 for bottom.
  if (vAlign == 1) top = l.Work.top() + l.Work.height() / 2 - h / 2;
  if (vAlign == 2) top = l.Work.bottom() + 1 - h;
  // A text taller than the cell would start above it when centred or set at the bottom; held at
  // the top edge, it shows its beginning.
  top = std::max(top, rect.top());
  const int left = std::max(l.Work.left(), rect.left());
  const QRect target(left + leftMargin, top, l.TextWidth, std::max(h, rect.bottom() + 1 - top));
  c.save();
  c.setClipRect(rect, Qt::IntersectClip);
  c.drawText(target, l.Flags | Qt::AlignTop, l.Shown);
  c.restore();
}

// ---------------------------------------------------------------------------------------------
// Column titles and columns

QString TColumnTitle::Caption() const {
  // A title property that was not set is read from the field, the column or the grid at each call,
  // so a change there shows without being copied. A set value hides that source until
  // RestoreDefaults.
  if (caption_) return *caption_;
  if (TField* f = column_->GetField()) return f->DisplayName();
  return column_->FieldName();
}
void TColumnTitle::SetCaption(const QString& value) {
  caption_ = value;
  Changed();
}
void TColumnTitle::SetAlignment(TAlignment value) {
  alignment_ = value;
  Changed();
}
QColor TColumnTitle::Color() const {
  if (color_) return *color_;
  if (TAA_CustomDBGrid* g = column_->GetGrid()) return g->FixedColor();
  return QApplication::palette().color(QPalette::Button);
}
void TColumnTitle::SetColor(const QColor& value) {
  color_ = value;
  Changed();
}
QFont TColumnTitle::Font() const {
  if (font_) return *font_;
  if (TAA_CustomDBGrid* g = column_->GetGrid()) return g->TitleFont();
  return QApplication::font();
}
void TColumnTitle::SetFont(const QFont& value) {
  font_ = value;
  Changed();
}
QColor TColumnTitle::FontColor() const {
  if (fontColor_) return *fontColor_;
  if (TAA_CustomDBGrid* g = column_->GetGrid()) return g->TitleFontColor();
  return QApplication::palette().color(QPalette::ButtonText);
}
void TColumnTitle::SetFontColor(const QColor& value) {
  fontColor_ = value;
  Changed();
}
// Unset properties are copied as unset, so they go on following this column's own field and grid.
// The members are set directly to have one layout at the end instead of one for each setter.
void TColumnTitle::Assign(const TColumnTitle& other) {
  caption_ = other.caption_;
  fontColor_ = other.fontColor_;
  alignment_ = other.alignment_;
  color_ = other.color_;
  font_ = other.font_;
  Changed();
}
void TColumnTitle::RestoreDefaults() {
  caption_.reset();
  alignment_.reset();
  color_.reset();
  font_.reset();
  fontColor_.reset();
  Changed();
}
// Title changes ask for a layout, not just a repaint, because DefaultWidth measures the caption in
// the title's font.
void TColumnTitle::Changed() { column_->Changed(true); }

TColumn::TColumn(TDBGridColumns* collection) : collection_(collection) {}
TColumn::~TColumn() = default;

TAA_CustomDBGrid* TColumn::GetGrid() const { return collection_ ? collection_->Grid() : nullptr; }

// Found by address in the list, so the number follows moves and deletions. It is -1 for a column
// without a collection.
int TColumn::Index() const {
  if (!collection_) return -1;
  for (int i = 0; i < collection_->Count(); ++i)
    if (collection_->items_[i].get() == this) return i;
  return -1;
}

TField* TColumn::GetField() const {
  TAA_CustomDBGrid* g = GetGrid();
  // The field is looked up by name at the first call with open data. fieldBound_ also remembers a
  // search that found nothing, so an unknown name is not searched for at each paint; ResetField
  // makes the next call search again.
  if (!fieldBound_ && g && !fieldName_.isEmpty() && g->dataLink_.Active()) {
    field_ = g->dataLink_.DataSet()->FindField(fieldName_);
    fieldBound_ = true;
  }
  // field_ may still hold the pointer from when the data was open, and it is not handed out while
  // the link is inactive.
  if (g && !g->dataLink_.Active()) return nullptr;
  return field_;
}

// A null field unbinds the column but leaves its name, and since fieldBound_ is set, GetField does
// not search by that name until ResetField.
void TColumn::SetField(TField* field) {
  field_ = field;
  fieldBound_ = true;
  if (field) fieldName_ = field->FieldName();
}

void TColumn::SetFieldName(const QString& value) {
  fieldName_ = value;
  ResetField();
  Changed(true);
}

TAlignment TColumn::Alignment() const {
  if (alignment_) return *alignment_;
  if (TField* f = GetField()) return f->Alignment();
  return taLeftJustify;
}
void TColumn::SetAlignment(TAlignment value) {
  alignment_ = value;
  Changed(false);
}
QColor TColumn::Color() const {
  if (color_) return *color_;
  if (TAA_CustomDBGrid* g = GetGrid()) return g->Color();
  return QApplication::palette().color(QPalette::Base);
}
void TColumn::SetColor(const QColor& value) {
  color_ = value;
  Changed(false);
}
QFont TColumn::Font() const {
  if (font_) return *font_;
  if (TAA_CustomDBGrid* g = GetGrid()) return g->font();
  return QApplication::font();
}
void TColumn::SetFont(const QFont& value) {
  font_ = value;
  Changed(false);
}
bool TColumn::ReadOnly() const {
  // A value set on the column wins over grid and field, also when it is false. CanModifyCell
  // checks the grid's and the field's own state besides.
  if (readOnly_) return *readOnly_;
  TAA_CustomDBGrid* g = GetGrid();
  if (g && g->ReadOnly()) return true;
  TField* f = GetField();
  return f && f->ReadOnly();
}
void TColumn::SetReadOnly(bool value) {
  readOnly_ = value;
  Changed(false);
}
int TColumn::Width() const { return width_ ? *width_ : DefaultWidth(); }
void TColumn::SetWidth(int value) {
  width_ = value;
  Changed(true);
}
void TColumn::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Changed(true);
}

int TColumn::DefaultWidth() const {
  TAA_CustomDBGrid* g = GetGrid();
  // A column without a grid has no field or font to measure with and takes a fixed width.
  if (!g) return 64;
  TField* f = GetField();
  if (!f) return g->DefaultColumnWidth();
  const QFontMetrics fm(Font());
  // With a digit 7 pixels wide and a display width of 10 this gives 74. If titles are shown and
  // the caption measures 90, the column becomes 94 wide.
  int w = fm.horizontalAdvance(QLatin1Char('0')) * f->DisplayWidth() + 4;
  if (g->Options() & dgTitles) {
    const QFontMetrics tm(title_.Font());
    w = std::max(w, tm.horizontalAdvance(title_.Caption()) + 4);
  }
  return w;
}

void TColumn::Assign(const TColumn& other) {
  fieldName_ = other.fieldName_;
  // The binding belongs to the old name, so the field is searched for again in this column's own
  // data set. addedByUser_ is not copied: the column stays the user's or the grid's as it was.
  ResetField();
  color_ = other.color_;
  width_ = other.width_;
  font_ = other.font_;
  alignment_ = other.alignment_;
  readOnly_ = other.readOnly_;
  title_.Assign(other.title_);
  DropDownRows = other.DropDownRows;
  ButtonStyle = other.ButtonStyle;
  PickList = other.PickList;
  PopupMenu = other.PopupMenu;
  visible_ = other.visible_;
  Expanded = other.Expanded;
  Changed(true);
}

void TColumn::Changed(bool layout) {
  TAA_CustomDBGrid* g = GetGrid();
  // The layout changes columns itself; a request from inside it is dropped here, as it would only
  // ask for the work already under way.
  if (!g || g->inLayout_) return;
  if (layout)
    g->LayoutChanged();
  else
    g->InvalidateGrid();
}

// ---------------------------------------------------------------------------------------------
// The column collection

TColumn* TDBGridColumns::GetColumn(int index) const {
  if (index < 0 || index >= Count()) throw EInvalidGridOperation("List index out of bounds (" + std::to_string(index) + ")");
  return items_[index].get();
}

// Adds without telling the grid, so that a caller can add many columns and lay out once, as Loaded
// does. Add is the variant that lays out at once.
TColumn* TDBGridColumns::AddInternal(bool byUser) {
  items_.push_back(std::make_unique<TColumn>(this));
  items_.back()->addedByUser_ = byUser;
  return items_.back().get();
}

TColumn* TDBGridColumns::Add() {
  TColumn* c = AddInternal(true);
  Changed();
  return c;
}

void TDBGridColumns::Clear() {
  items_.clear();
  Changed();
}

void TDBGridColumns::Delete(int index) {
  // Called for its range check: a wrong index throws before anything is erased.
  GetColumn(index);
  items_.erase(items_.begin() + index);
  Changed();
}

// Indexes out of range are ignored. The column ends at index to: moving A from 0 to 2 in A B C D
// gives B C A D. No layout is started here; ColumnMovedHook does that after its event.
void TDBGridColumns::Move(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= Count() || to >= Count()) return;
  auto c = std::move(items_[from]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(c));
}

TDBGridColumnsState TDBGridColumns::State() const {
  // The first column speaks for all, which holds because InternalLayout removes the grid's own
  // columns as soon as one of the user's is present. An empty list counts as default.
  return !items_.empty() && items_.front()->AddedByUser() ? TDBGridColumnsState::csCustomized
                                                           : TDBGridColumnsState::csDefault;
}

// Once the list is empty the state is default again, and with open data the layout makes a column
// for each visible field.
void TDBGridColumns::RebuildColumns() {
  items_.clear();
  Changed();
}

void TDBGridColumns::Changed() {
  if (grid_ && !grid_->inLayout_) grid_->LayoutChanged();
}

// ---------------------------------------------------------------------------------------------
// The data link

void TGridDataLink::ActiveChanged() {
  grid_->LinkActive(Active());
  // Called after the grid has dealt with the closing, so that a refill waiting for the typing to
  // end gets its chance.
  if (!Active()) grid_->TypingEnded();
}
// The flag stands for text in the editor that is not yet in the field. CanModifyCell sets it, and
// UpdateData writes only while it is set.
void TGridDataLink::Modified(bool on) {
  modified_ = on;
  if (!on) grid_->TypingEnded();
}
void TGridDataLink::DataSetChanged() { grid_->DataChanged(); }
void TGridDataLink::DataSetScrolled(int distance) { grid_->Scroll(distance); }
// Makes the first column showing the field the current one. A field without a column changes
// nothing, and a grid that is not visible does not take the focus.
void TGridDataLink::FocusControl(TField* field) {
  if (!field) return;
  for (int i = 0; i < grid_->columns_.Count(); ++i)
    if (grid_->columns_[i]->GetField() == field) {
      grid_->SetSelectedIndex(i);
      if (grid_->isVisible()) grid_->setFocus();
      return;
    }
}
void TGridDataLink::EditingChanged() { grid_->EditingChanged(); }
void TGridDataLink::LayoutChanged() { grid_->LayoutChanged(); }
void TGridDataLink::RecordChanged(TField* field) {
  grid_->RecordChanged(field);
  Modified(false);
}
// Writes the pending text through the grid into the field. Errors go on to the caller, so a move
// of column or record that begins with this call stops before it has moved.
void TGridDataLink::UpdateData() {
  // A write under way is not begun again from inside it: its field's work may show a dialog,
  // which takes the focus from the grid.
  if (!modified_ || inUpdateData_) return;
  inUpdateData_ = true;
  auto done = qScopeGuard([this] { inUpdateData_ = false; });
  try {
    grid_->UpdateData();
  } catch (...) {
    // A refused text is said once: the cell shows again the value the field kept, and leaving
    // the cell does not write the refused text a second time.
    Modified(false);
    grid_->InvalidateEditor();
    throw;
  }
  Modified(false);
}
// Two levels of undo: pending text is dropped first and the record's edit stays open; a call with
// no pending text cancels the record's edit or insert.
void TGridDataLink::Reset() {
  if (modified_)
    RecordChanged(nullptr);
  else if (TDataSet* ds = DataSet())
    ds->Cancel();
}
int TGridDataLink::AddMapping(const QString& fieldName) {
  int index = -1;
  if (TDataSet* ds = DataSet())
    if (TField* f = ds->FindField(fieldName)) index = f->Index();
  // A name without a field is stored as -1 instead of being left out, so entry i of the map still
  // belongs to column i. MappedField returns null for it.
  fieldMap_.push_back(index);
  return index;
}
void TGridDataLink::ClearMapping() { fieldMap_.clear(); }
TField* TGridDataLink::MappedField(int index) const {
  TDataSet* ds = DataSet();
  if (!ds || index < 0 || index >= int(fieldMap_.size()) || fieldMap_[index] < 0) return nullptr;
  return ds->Fields()[fieldMap_[index]];
}

// ---------------------------------------------------------------------------------------------
// The bookmark list

TDataSet* TBookmarkList::CheckedDataSet() const {
  if (!grid_->dataLink_.Active()) DatabaseError(QString::fromLatin1(kClosedDataSet));
  return grid_->dataLink_.DataSet();
}

// Compares no bookmarks, so it also works on a closed data set, where LinkActiveChanged calls it.
void TBookmarkList::Clear() {
  if (items_.empty()) return;
  items_.clear();
  cacheItem_.clear();
  grid_->InvalidateGrid();
}

// A binary search in the list, which is kept in data set order. index is the place of the item, or
// the place to insert it: with records 2, 5 and 9 marked, 5 gives index 1 and true, 6 gives index
// 2 and false.
bool TBookmarkList::Find(const TBookmark& item, int& index) const {
  // While painting, the cells of one row ask for the same bookmark in turn, so the last answer is
  // kept. It is right only for an unchanged list, so whatever changes items_ must clear
  // cacheItem_.
  if (!cacheItem_.isEmpty() && item == cacheItem_) {
    index = cacheIndex_;
    return cacheFind_;
  }
  TDataSet* ds = CheckedDataSet();
  int lo = 0, hi = int(items_.size()) - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = ds->CompareBookmarks(items_[mid].first, item);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        lo = mid;
      }
    }
  }
  index = lo;
  cacheItem_ = item;
  cacheIndex_ = index;
  cacheFind_ = found;
  return found;
}

bool TBookmarkList::IsSelected(const TBookmark& item) const {
  // An empty list answers before CheckedDataSet, which raises when the data is closed.
  if (items_.empty() || item.isEmpty()) return false;
  int index = 0;
  return Find(item, index);
}

bool TBookmarkList::GetCurrentRowSelected() const {
  TDataSet* ds = CheckedDataSet();
  int index = 0;
  const TBookmark b = ds->Bookmark();
  return !b.isEmpty() && Find(b, index);
}

void TBookmarkList::SetCurrentRowSelected(bool value) {
  TDataSet* ds = CheckedDataSet();
  const TBookmark b = ds->Bookmark();
  if (b.isEmpty()) return;
  int index = 0;
  // The index serves both ways: where to insert so that the list stays sorted, or what to erase.
  const bool found = Find(b, index);
  if (found == value) return;
  // The handler is asked when a record is to be marked; taking a mark away needs no consent.
  if (value && grid_->OnCanSelectRow && !grid_->OnCanSelectRow()) return;
  // The record number is kept for the Shift click in MouseDown, which builds a range only when the
  // first and last numbers are above 0.
  const int recNo = (grid_->Options() & dgMultiSelect) && ds->Active() ? ds->RecNo() : 0;
  if (value)
    items_.insert(items_.begin() + index, {b, recNo});
  else
    items_.erase(items_.begin() + index);
  cacheItem_.clear();
  grid_->RepaintRow(grid_->CurrentRecordRow());
  grid_->InvalidateGrid();
}

// ---------------------------------------------------------------------------------------------
// Glyphs

const QImage& TAA_CustomDBGrid::IndicatorGlyph(int index) {
  // The glyphs are drawn at the first call and then shared by all grids.
  static const std::vector<QImage> glyphs = [] {
    std::vector<QImage> v;
    for (int i = 0; i < 5; ++i) {
      QImage img(6, 11, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      QPainter p(&img);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      switch (i) {
        case 0:  // arrow
        case 4:  // arrow of the current selected record
          p.drawPolygon(QPolygon({QPoint(1, 1), QPoint(5, 5), QPoint(1, 9)}));
          if (i == 4) p.fillRect(QRect(0, 4, 2, 2), Qt::white);
          break;
        case 1:  // edit: an I-beam
          p.fillRect(QRect(2, 1, 2, 9), Qt::black);
          p.fillRect(QRect(1, 1, 4, 1), Qt::black);
          p.fillRect(QRect(1, 9, 4, 1), Qt::black);
          break;
        case 2:  // insert: a star
          p.setPen(QPen(Qt::black, 1));
          p.drawLine(3, 2, 3, 8);
          p.drawLine(0, 5, 5, 5);
          p.drawLine(1, 3, 5, 7);
          p.drawLine(1, 7, 5, 3);
          break;
        case 3:  // a selected record: a dot
          p.drawEllipse(QRect(1, 3, 4, 4));
          break;
      }
      v.push_back(img);
    }
    return v;
  }();
  return glyphs.at(std::clamp(index, 0, 4));
}

const QImage& TAA_CustomDBGrid::CheckBoxStrip() {
  static const QImage strip = [] {
    // 3 sets of 4 boxes, each 16 wide, make 192. The set is the column's AA_Checkbox_Style. Within
    // a set, 0 is empty, 1 ticked, 2 grey with a tick and 3 grey without one; DrawCheckBox uses 3
    // for null.
    QImage img(192, kGlyphSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    for (int set = 0; set < 3; ++set) {
      for (int g = 0; g < 4; ++g) {
        const QRect cell((set * 4 + g) * kGlyphSize, 0, kGlyphSize, kGlyphSize);
        const QRect box = cell.adjusted(2, 2, -3, -3);
        const bool grey = g >= 2;
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(box, g == 3 ? QColor(192, 192, 192) : (g == 2 ? QColor(224, 224, 224) : Qt::white));
        if (set == 1) {  // 3-D: sunken frame
          p.setPen(QColor(128, 128, 128));
          p.drawLine(box.topLeft(), box.topRight());
          p.drawLine(box.topLeft(), box.bottomLeft());
          p.setPen(Qt::white);
          p.drawLine(box.bottomLeft(), box.bottomRight());
          p.drawLine(box.topRight(), box.bottomRight());
        } else {
          p.setPen(QPen(grey ? QColor(128, 128, 128) : Qt::black, set == 0 ? 2 : 1));
          p.setBrush(Qt::NoBrush);
          // A pen 2 pixels wide also paints outside its line, so the thick frame of set 0 has its
          // top left corner moved in by one.
          p.drawRect(set == 0 ? box.adjusted(1, 1, 0, 0) : box);
        }
        if (g == 1 || g == 2) {
          p.setRenderHint(QPainter::Antialiasing, true);
          p.setPen(QPen(g == 2 ? QColor(128, 128, 128) : Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
          const QPointF a(box.left() + 2.5, box.center().y()), b(box.left() + 5, box.bottom() - 2.5),
              c(box.right() - 2, box.top() + 2.5);
          p.drawPolyline(QVector<QPointF>{a, b, c});
        }
      }
    }
    return img;
  }();
  return strip;
}

// ---------------------------------------------------------------------------------------------
// The grid

TAA_CustomDBGrid::TAA_CustomDBGrid(QWidget* parent, bool isDataGrid) : TAA_CustomGrid(parent, isDataGrid) {
  options_ = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
             dgConfirmDelete | dgCancelOnExit;
  if (QLocale::system().language() == QLocale::Korean) options_ |= dgAlwaysShowEditor;
  titleFont_ = font();
  TAA_CustomGrid::SetDefaultDrawing(false);
  SetScrollBars(TScrollStyle::ssHorizontal);
  // The record bar shows, as the platform's does, only while its page leaves something to
  // scroll to: with no record or one it takes no room from the columns.
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  SetVirtualView(true);
  // One column beside the indicator and one row below the titles, until the first layout finds the
  // real counts.
  SetColumnCount(2);
  SetRowCount(2);
  SetColor(palette().color(QPalette::Base));
  // The base grid's options match the options_ set above; from then on SetOptions translates one
  // into the other.
  SetGridOptions(ShowFixedVertLines | ShowFixedHorzLines | ShowVertLines | ShowHorzLines | ColSizing | ColMoving |
                 TabsMove | Editing);
  verticalScrollBar()->setRange(0, 0);
  verticalScrollBar()->setEnabled(false);
}

TAA_CustomDBGrid::~TAA_CustomDBGrid() {
  // Notifications stop before the grid's members go.
  dataLink_.SetDataSource(nullptr);
}

void TAA_CustomDBGrid::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  // Checked before anything is changed, so a refused source leaves the grid with the one it had.
  if (source && source->DataSet() && source->DataSet()->IsUnidirectional())
    DatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
  bookmarks_.Clear();
  dataSource_ = source;
  // A destroyed source leaves the link by itself (TDataSource's destructor).
  dataLink_.SetDataSource(source);
  // Layout, marks and scroll bar are brought to the new source here, whatever the link has
  // reported by itself.
  LinkActive(dataLink_.Active());
}

void TAA_CustomDBGrid::SetOptions(TDBGridOptions value) {
  if (value == options_) return;
  // Row select rules out the editor. Both flags are dropped before the comparison below, so
  // changed holds what really becomes different.
  if (value & dgRowSelect) value &= ~TDBGridOptions(dgEditing | dgAlwaysShowEditor);
  const TDBGridOptions changed = value ^ options_;
  if ((changed & dgMultiSelect) && !(value & dgMultiSelect)) bookmarks_.Clear();
  options_ = value;
  TGridOptions g = GridOptions();
  // Clears just the flags that are derived from value; other options of the base grid keep their
  // state.
  g &= ~TGridOptions(ShowFixedVertLines | ShowVertLines | ShowFixedHorzLines | ShowHorzLines | ColSizing | ColMoving |
                     TabsMove | RowSelect | Editing | AlwaysShowEditor);
  if (value & dgColLines) g |= ShowFixedVertLines | ShowVertLines;
  if (value & dgRowLines) g |= ShowFixedHorzLines | ShowHorzLines;
  if (value & dgColumnResize) g |= ColSizing | ColMoving;
  if (value & dgTabs) g |= TabsMove;
  if (value & dgRowSelect) g |= RowSelect;
  if (value & dgEditing) g |= Editing;
  if (value & dgAlwaysShowEditor) g |= AlwaysShowEditor;
  SetGridOptions(g);
  const TDBGridOptions layout = dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator | dgColLines | dgRowLines |
                                dgRowSelect | dgAlwaysShowSelection;
  // Other flags, such as dgTabs or dgMultiSelect, change neither sizes nor positions and need no
  // layout.
  if (changed & layout) LayoutChanged();
}

void TAA_CustomDBGrid::SetReadOnly(bool value) {
  readOnly_ = value;
  ApplyColumnAttributes();
  InvalidateGrid();
}

QColor TAA_CustomDBGrid::TitleFontColor() const {
  return titleFontColor_.isValid() ? titleFontColor_ : palette().color(QPalette::ButtonText);
}

void TAA_CustomDBGrid::SetTitleFontColor(const QColor& colour) {
  titleFontColor_ = colour;
  InvalidateGrid();
}

void TAA_CustomDBGrid::SetTitleFont(const QFont& font) {
  titleFont_ = font;
  LayoutChanged();
}

int TAA_CustomDBGrid::GetSelectedIndex() const { return CurrentColumn() ? TAA_CustomGrid::CurrentColumn() - indicatorOffset_ : -1; }

void TAA_CustomDBGrid::SetSelectedIndex(int value) { MoveToColumn(value + indicatorOffset_, 0); }

// Turns a grid column into a data column: with the indicator on, grid column 3 is item 2. Callers
// must expect null, for the indicator and also for the one empty column the grid keeps when it has
// no columns.
TColumn* TAA_CustomDBGrid::ColumnOfGridCol(int col) const {
  const int i = col - indicatorOffset_;
  return i >= 0 && i < columns_.Count() ? columns_.items_[i].get() : nullptr;
}

TColumn* TAA_CustomDBGrid::CurrentColumn() const { return ColumnOfGridCol(TAA_CustomGrid::CurrentColumn()); }

TField* TAA_CustomDBGrid::GetSelectedField() const { return FieldOfColumn(CurrentColumn()); }

int TAA_CustomDBGrid::CurrentRecordRow() const { return titleOffset_ + dataLink_.ActiveRecord(); }

int TAA_CustomDBGrid::RecordNumberOfRow(int row) const {
  TDataSet* ds = dataLink_.DataSet();
  if (!dataLink_.Active() || !ds) return 0;
  const int r = row - titleOffset_;
  if (r < 0 || r >= dataLink_.RecordCount()) return 0;
  // With RecNo 25 at active record 4, the row of record 6 in the window is number 25 - 4 + 6 = 27.
  // Titles and rows past the records give 0.
  return ds->RecNo() - dataLink_.ActiveRecord() + r;
}

TAA_DBGrid* TAA_CustomDBGrid::DataGrid() const {
  // A dynamic cast: the base's destructor unlinks the data source after the data grid's part
  // is gone, and the layout it triggers must then find no data grid.
  return IsDataGrid() ? dynamic_cast<TAA_DBGrid*>(const_cast<TAA_CustomDBGrid*>(this)) : nullptr;
}

bool TAA_CustomDBGrid::IsCheckBoxField(const TField* field) const {
  // Small integers are shown as check boxes as well. Such a cell is drawn as a box, changed by a
  // press and gets no editor.
  return field && (field->DataType() == ftSmallint || field->DataType() == ftBoolean);
}

bool TAA_CustomDBGrid::IsColumnHidden(int col) const {
  // A hidden column reads as one line width less than nothing when the indicator is off.
  TColumn* c = ColumnOfGridCol(col);
  return c && !c->GetVisible() && indicatorOffset_ == 0;
}

void TAA_CustomDBGrid::Loaded() {
  // Must come before LayoutChanged below: while loading_ is set, the layout lock is refused and
  // the request is dropped.
  loading_ = false;
  if (columns_.Count() == 0 && dataSource_ && dataSource_->DataSet()) {
    inLayout_ = true;
    TDataSet* ds = dataSource_->DataSet();
    QStringList names;
    if (ds->FieldCount() > 0)
      for (TField* f : ds->Fields()) names << f->FieldName();
    else
      for (int i = 0; i < ds->FieldDefs().Count(); ++i) names << ds->FieldDefs()[i].Name;
    // Added as the user's columns, so later layouts keep this set instead of building it from the
    // visible fields. The name is set directly, as SetFieldName would ask for a layout for each
    // column.
    for (const QString& n : names) columns_.AddInternal(true)->fieldName_ = n;
    inLayout_ = false;
  }
  SetColumnCount(columns_.Count() + indicatorOffset_);
  LayoutChanged();
}

// ---------------------------------------------------------------------------------------------
// Layout

bool TAA_CustomDBGrid::AcquireLayoutLock() {
  // Refused while a layout runs or the grid is loading. A caller that gets true has to lower
  // layoutLock_ again, as LayoutChanged does with its guard.
  if (layoutLock_ == 0 && !loading_) {
    ++layoutLock_;
    return true;
  }
  return false;
}

void TAA_CustomDBGrid::DeferLayout() {
  if (layoutPending_) return;
  layoutPending_ = true;
  // Runs from the event loop, after the current layout is over, and once for however many requests
  // came before. The grid as context object cancels the call if it is destroyed first.
  QTimer::singleShot(0, this, [this] {
    // Another layout has run in the meantime and cleared the flag, so there is nothing left to do.
    if (!layoutPending_) return;
    layoutPending_ = false;
    sys::RunInBoundary([this] { LayoutChanged(); });
  });
}

void TAA_CustomDBGrid::LayoutChanged() {
  if (!AcquireLayoutLock()) {
    // A request from inside a layout is put off, not lost. One made while loading needs no timer,
    // since Loaded lays out at its end.
    if (!loading_) DeferLayout();
    return;
  }
  auto unlock = qScopeGuard([this] { --layoutLock_; });
  layoutPending_ = false;
  InternalLayout();
}

void TAA_CustomDBGrid::BuildFieldMap() {
  dataLink_.ClearMapping();
  TDataSet* ds = dataLink_.DataSet();
  if (!ds) return;
  // With the user's columns the map has an entry for each column, found or not; with the grid's
  // own it lists the visible fields, from which InternalLayout then makes the columns.
  if (columns_.State() == TDBGridColumnsState::csCustomized) {
    dataLink_.sparseMap_ = true;
    for (auto& c : columns_.items_) dataLink_.AddMapping(c->fieldName_);
  } else {
    dataLink_.sparseMap_ = false;
    for (TField* f : ds->Fields())
      if (f->Visible()) dataLink_.AddMapping(f->FieldName());
  }
}

void TAA_CustomDBGrid::InternalLayout() {
  // Keeps Changed, UpdateActive and ColumnWidthsChanged from reacting to what the layout itself
  // does to columns and cells.
  inLayout_ = true;
  auto done = qScopeGuard([this] { inLayout_ = false; });
  // Taken with the old indicator offset, before it is set again below: when the indicator is
  // switched on, data column 2 moves from grid column 2 to 3 and stays current.
  const int oldDataCol = TAA_CustomGrid::CurrentColumn() - indicatorOffset_;
  // Columns of the user and of the grid never mix.
  const bool anyUser = std::any_of(columns_.begin(), columns_.end(), [](auto& c) { return c->addedByUser_; });
  if (anyUser)
    columns_.items_.erase(std::remove_if(columns_.items_.begin(), columns_.items_.end(),
                                         [](auto& c) { return !c->addedByUser_; }),
                          columns_.items_.end());
  indicatorOffset_ = (options_ & dgIndicator) ? 1 : 0;
  if (dataLink_.Active()) BuildFieldMap();
  // Bind the columns.
  if (columns_.State() == TDBGridColumnsState::csCustomized) {
    for (auto& c : columns_.items_) c->ResetField();
  } else if (dataLink_.Active()) {
    // The grid's own columns are matched to the fields by name, so one that existed keeps its
    // width, colours and title. Those still in old at the end belong to fields no longer shown and
    // are destroyed with it.
    std::vector<std::unique_ptr<TColumn>> old;
    old.swap(columns_.items_);
    for (std::size_t i = 0; i < dataLink_.FieldMap().size(); ++i) {
      TField* f = dataLink_.MappedField(int(i));
      // Columns already moved to the new list leave null pointers in old, which the test on c
      // skips.
      auto it = std::find_if(old.begin(), old.end(), [&](auto& c) { return c && c->fieldName_ == f->FieldName(); });
      if (it != old.end()) {
        columns_.items_.push_back(std::move(*it));
      } else {
        columns_.items_.push_back(std::make_unique<TColumn>(&columns_));
        columns_.items_.back()->addedByUser_ = false;
      }
      columns_.items_.back()->SetField(f);
    }
    // No field is visible: one old column is kept, unbound, so that the list does not become
    // empty.
    if (columns_.items_.empty() && !old.empty()) {
      old.front()->ResetField();
      columns_.items_.push_back(std::move(old.front()));
    }
  }
  visibleColumns_.clear();
  for (auto& c : columns_.items_)
    if (c->GetVisible()) visibleColumns_.push_back(c.get());
  // The grid keeps one data column even without any TColumn, so that there is a cell to be
  // current.
  const int cols = std::max(1, columns_.Count()) + indicatorOffset_;
  if (ColumnCount() != cols) SetColumnCount(cols);
  int wantFixed = indicatorOffset_;
  if (TAA_DBGrid* dg = DataGrid(); dg && dataLink_.Active() && ColumnCount() - indicatorOffset_ >= 2)
    wantFixed = std::min(indicatorOffset_ + dg->fixedColsKept_, ColumnCount() - 1);
  if (FixedColumnCount() != wantFixed) SetFixedColumnCount(wantFixed);
  titleOffset_ = (options_ & dgTitles) ? 1 : 0;
  // There must be a row below the titles before the title row can be made fixed.
  if (RowCount() <= titleOffset_) SetRowCount(titleOffset_ + 1);
  if (FixedRowCount() != titleOffset_) SetFixedRowCount(titleOffset_);
  UpdateRowCount();
  if (titleOffset_ > 0) {
    int h = DataGrid() ? DataGrid()->AA_TitleHeight() : DefaultRowHeight();
    // A title height of 0 or less means none was chosen, and it is taken from the title font.
    if (h <= 0) h = QFontMetrics(titleFont_).height() + 4;
    if (GetRowHeight(0) != h) SetRowHeight(0, h);
    UpdateRowCount();  // the titles' height decides how many records fit
  }
  ApplyColumnAttributes();
  // The current cell follows the data set's record.
  const int dataCol = std::clamp(oldDataCol, 0, std::max(0, columns_.Count() - 1));
  if (TAA_CustomGrid::CurrentColumn() != dataCol + indicatorOffset_ || TAA_CustomGrid::CurrentRow() != CurrentRecordRow())
    MoveCurrentCell(std::min(dataCol + indicatorOffset_, ColumnCount() - 1),
                    std::min(CurrentRecordRow(), RowCount() - 1), true, false);
  LayoutChangedHook();
  // A hidden column reads its width from its visibility without the indicator, so a column shown
  // or hidden may store no new width: the horizontal bar is weighed again here in every case.
  UpdateScrollBars();
  UpdateScrollBar();
  InvalidateEditor();
  InvalidateGrid();
}

void TAA_CustomDBGrid::ApplyColumnAttributes() {
  for (int i = 0; i < columns_.Count(); ++i) {
    TColumn* c = columns_.items_[i].get();
    TField* f = c->GetField();
    // Decides where Tab may stop: on a visible, writable column whose field holds a value of its
    // own.
    bool stop = c->GetVisible() && !c->ReadOnly() && dataLink_.Active() && f && f->FieldKind() != fkCalculated &&
                !f->ReadOnly();
    if (stop && f->FieldKind() == fkLookup) {
      // A lookup value is changed through its key field, so it is the key that must exist and be
      // writable.
      const QStringList keys = SplitFieldNames(f->KeyFields());
      TField* key = keys.isEmpty() ? nullptr : dataLink_.DataSet()->FindField(keys.front());
      stop = key && !key->ReadOnly();
    }
    const int col = i + indicatorOffset_;
    if (col >= ColumnCount()) break;
    SetColumnTabStop(col, stop);
    // Without the indicator a hidden column gets minus one line width, which takes back the grid
    // line that would be counted for it. The maximum in the next line keeps a shown column from
    // going below 0 and lets this negative width through.
    const int w = c->GetVisible() ? c->Width() : (indicatorOffset_ ? 0 : -GridLineWidth());
    if (GetColumnWidth(col) != w) SetColumnWidth(col, std::max(w, c->GetVisible() ? 0 : w));
  }
  if (indicatorOffset_ > 0 && GetColumnWidth(0) != kIndicatorWidth) SetColumnWidth(0, kIndicatorWidth);
}

int TAA_CustomDBGrid::RecordRowCount() const {
  const int lw = (GridOptions() & (ShowFixedHorzLines | ShowHorzLines)) ? GridLineWidth() : 0;
  int fixed = 0;
  for (int i = 0; i < titleOffset_; ++i) fixed += std::max(0, GetRowHeight(i) + lw);
  const int h = DefaultRowHeight();
  const int avail = ClientHeight() - fixed;
  if (avail < h || h + lw <= 0) return 1;
  // The last row needs no line below it. With 179 pixels left, rows of 17 and lines of 1, (179 -
  // 17) / 18 + 1 gives 10 rows, which take 10 * 17 + 9 = 179. A row that fits only in part is not
  // counted.
  return (avail - h) / (h + lw) + 1;
}

void TAA_CustomDBGrid::UpdateRowCount() {
  TDataSet* ds = dataLink_.DataSet();
  int rows = titleOffset_ + 1;
  if (dataLink_.Active() && ds && !ds->IsEmpty()) {
    const int n = RecordRowCount();
    // The link is told how many records fit before its RecordCount is read, as that count depends
    // on the size of its buffer.
    if (dataLink_.BufferCount() != n) dataLink_.SetBufferCount(n);
    rows = titleOffset_ + std::max(1, dataLink_.RecordCount());
  } else if (dataLink_.Active() && ds && ds->State() == dsInsert) {
    rows = titleOffset_ + 1;
  }
  if (RowCount() != rows) SetRowCount(rows);
  // The grid does not scroll its own rows: the first record row stays on top, and the link's
  // window moves over the data instead.
  if (TopRow() != titleOffset_ && RowCount() > titleOffset_) ScrollToRow(titleOffset_);
}

void TAA_CustomDBGrid::UpdateActive() {
  if (!dataLink_.Active() || inLayout_) return;
  // Held to the last row, since the active record can be past the rows the grid has at this
  // moment.
  const int row = std::min(CurrentRecordRow(), RowCount() - 1);
  if (TAA_CustomGrid::CurrentRow() != row) {
    // The editor stands on the old row and is closed before the current cell moves away from under
    // it.
    if (!(options_ & dgAlwaysShowEditor)) HideEditor();
    MoveCurrentCell(TAA_CustomGrid::CurrentColumn(), row, true, false);
    InvalidateEditor();
  }
}

void TAA_CustomDBGrid::InvalidateEditor() {
  if (!Editor()) return;
  ResetEditorCell();
}

void TAA_CustomDBGrid::RefillAfterTyping(std::function<void()> refill) {
  if (!refill) return;
  // A refill would take typed text away, so it waits for TypingEnded. There is one place to wait:
  // a later request replaces an earlier one.
  if (HoldsTypedText()) {
    waitingRefill_ = std::move(refill);
    return;
  }
  waitingRefill_ = {};
  runRefill(refill);
}

void TAA_CustomDBGrid::runRefill(const std::function<void()>& refill) {
  // What the editor wrote into the record is posted first: a refill that drops the edit under
  // way would drop it too.
  TDataSet* ds = dataLink_.Active() ? dataLink_.DataSet() : nullptr;
  if (ds && IsEditMode(ds->State()) && ds->Modified()) ds->Post();
  refill();
}

void TAA_CustomDBGrid::TypingEnded() {
  if (!waitingRefill_) return;
  // After the write that ended the typing has run its course (its field's work, the record's
  // post): the refill is not made from inside it.
  QTimer::singleShot(0, this, [this] { sys::RunInBoundary([this] { RunWaitingRefill(); }); });
}

void TAA_CustomDBGrid::RunWaitingRefill() {
  // Checked again because typing may have started anew since the timer was set; the refill then
  // goes on waiting.
  if (!waitingRefill_ || HoldsTypedText()) return;
  // Taken out of its place before it runs, since the post inside runRefill can end a typing and
  // bring control back to TypingEnded, which must find nothing waiting.
  const std::function<void()> refill = std::move(waitingRefill_);
  waitingRefill_ = {};
  runRefill(refill);
}

void TAA_CustomDBGrid::InvalidateTitles() {
  if (titleOffset_ > 0) RepaintRow(0);
}

void TAA_CustomDBGrid::UpdateScrollBar() {
  QScrollBar* v = verticalScrollBar();
  TDataSet* ds = dataLink_.DataSet();
  // Values set here come from the data set; with the signals blocked they are not taken for a
  // scroll by the user.
  const QSignalBlocker block(v);
  if (!dataLink_.Active() || !ds) {
    v->setRange(0, 0);
    v->setEnabled(false);
    return;
  }
  v->setEnabled(true);
  if (ds->IsSequenced()) {
    const int n = ds->RecordCount();
    v->setRange(1, std::max(1, n));
    v->setPageStep(std::max(1, dataLink_.BufferCount()));
    v->setSingleStep(1);
    // A new record has no settled place among the others, so the thumb stays where it was during
    // an insert.
    if (ds->State() != dsInsert) v->setSliderPosition(std::max(1, ds->RecNo()));
    v->setEnabled(n > 1);
  } else {
    // Without record numbers the bar knows three resting places: 0 at the first record, 4 at the
    // last and 2 between. ScrollByRecords gives 1 and 3 their meaning as page steps.
    v->setRange(0, 4);
    v->setPageStep(1);
    v->setSliderPosition(ds->Bof() ? 0 : (ds->Eof() ? 4 : 2));
  }
}

void TAA_CustomDBGrid::LinkActive(bool active) {
  if (!active) HideEditor();
  // SetDataSource checks this too, but a source may be given another data set later, and that
  // shows up here.
  if (active && dataLink_.DataSet() && dataLink_.DataSet()->IsUnidirectional())
    DatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
  LinkActiveChanged(active);
}

void TAA_CustomDBGrid::LinkActiveChanged(bool active) {
  LayoutChanged();
  // The marks are bookmarks of the data as it was before the link opened or closed.
  bookmarks_.Clear();
  UpdateScrollBar();
  if (active && (options_ & dgAlwaysShowEditor)) ShowEditor();
}

void TAA_CustomDBGrid::DataChanged() {
  // The row count comes first because UpdateActive holds the current row to it.
  UpdateRowCount();
  UpdateScrollBar();
  UpdateActive();
  InvalidateEditor();
  InvalidateGrid();
  ListRowsFollowRecord();
}

// An open list's rows may read the current record (their texts name what the line needs): they
// are drawn again and the list widens for a row that grew.
void TAA_CustomDBGrid::ListRowsFollowRecord() {
  if (auto* edit = dynamic_cast<TDBGridInplaceEdit*>(Editor()); edit && edit->ListVisible()) edit->RowsMayHaveChanged();
}

void TAA_CustomDBGrid::Scroll(int distance) {
  ScrollRecords(distance);
}

void TAA_CustomDBGrid::ScrollRecords(int distance) {
  HideEditor();
  // Without new rows first, UpdateActive would put the current cell on the last old row instead of
  // the active record's.
  if (dataLink_.ActiveRecord() >= RowCount() - titleOffset_) UpdateRowCount();
  UpdateScrollBar();
  UpdateActive();
  // The window's rows show other records: the record area is drawn again.
  if (distance != 0) InvalidateGrid();
  if (options_ & dgAlwaysShowEditor) ShowEditor();
}

void TAA_CustomDBGrid::EditingChanged() {
  if (options_ & dgIndicator) RepaintCell(0, CurrentRecordRow());
  InvalidateGrid();
}

void TAA_CustomDBGrid::RecordChanged(TField* field) {
  if (!field) {
    InvalidateGrid();
  } else {
    // The record's calculated and lookup values follow its data: their cells on its row are drawn
    // again with the changed field's column.
    const bool data = field->FieldKind() == fkData;
    for (int i = 0; i < columns_.Count(); ++i) {
      const TField* shown = columns_.items_[i]->GetField();
      if (shown == field)
        RepaintColumn(i + indicatorOffset_);
      else if (data && shown && shown->FieldKind() != fkData)
        RepaintCell(i + indicatorOffset_, CurrentRecordRow());
    }
  }
  TField* cur = GetSelectedField();
  // For a picture the editor's text is kept empty, so the comparison below uses pictureShown_, the
  // field's text at the time the editor was filled. The editor is read again only when the text
  // differs, which spares it a reset for a value it already shows.
  const bool picture = cur && IsPictureType(cur->DataType()) && !cur->OnGetText;
  if (cur && (!field || field == cur) && Editor() && Editor()->isVisible() &&
      cur->Text() != (picture ? pictureShown_ : editText_))
    InvalidateEditor();
  ListRowsFollowRecord();
}

void TAA_CustomDBGrid::UpdateData() {
  TField* f = GetSelectedField();
  // A check box is left out because FlipCheckBox has written its value already, while
  // CanModifyCell has marked the link as modified for it too; editText_ would belong to another
  // cell.
  if (f && !IsCheckBoxField(f)) f->SetText(editText_);
}

void TAA_CustomDBGrid::ColumnMovedHook(int fromIndex, int toIndex) {
  const int from = fromIndex - indicatorOffset_, to = toIndex - indicatorOffset_;
  // The base has moved its grid columns; the list is brought in line before the event, so the
  // handler finds the new order, and is given data column numbers without the indicator.
  columns_.Move(from, to);
  if (OnColumnMoved) OnColumnMoved(this, from, to);
  LayoutChanged();
}

void TAA_CustomDBGrid::ColumnWidthsChanged() {
  // A width dragged with the mouse becomes the column's.
  if (!inLayout_) {
    for (int i = 0; i < columns_.Count(); ++i) {
      const int col = i + indicatorOffset_;
      if (col >= ColumnCount()) break;
      TColumn* c = columns_.items_[i].get();
      const int w = GetColumnWidth(col);
      // Stored directly, as SetWidth would start a layout in the middle of the drag. A width equal
      // to the present one is not stored, so an untouched column goes on following its default
      // width.
      if (c->GetVisible() && w > 0 && w != c->Width()) c->width_ = w;
    }
  }
  TAA_CustomGrid::ColumnWidthsChanged();
}

void TAA_CustomDBGrid::resizeEvent(QResizeEvent* event) {
  TAA_CustomGrid::resizeEvent(event);
  // The height decides how many records fit, so the rows are counted before the current cell and
  // the bar are placed.
  if (dataLink_.Active()) {
    UpdateRowCount();
    UpdateActive();
    UpdateScrollBar();
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool TAA_CustomDBGrid::IsCellHighlighted(int dataCol, int dataRow, TGridDrawState state, const QString&) {
  if (TAA_DBGrid* g = DataGrid(); g && (g->AA_Options() & AA_NoCellHighlight)) return false;
  // The bookmark read is that of the active record, so the caller has to point the link at the row
  // being drawn, as DrawCellContent does.
  if ((options_ & dgMultiSelect) && dataLink_.Active() && bookmarks_.Count() > 0 &&
      bookmarks_.IsSelected(dataLink_.DataSet()->Bookmark()))
    return true;
  // The current cell is highlighted while the grid or its editor has the focus, or with
  // dgAlwaysShowSelection. During Tab and the move in MouseDown the lock suppresses it, except
  // with row select.
  return (state & gdSelected) && ((options_ & dgAlwaysShowSelection) || hasFocus() ||
                                  (Editor() && Editor()->hasFocus())) &&
         (updateLock_ == 0 || (options_ & dgRowSelect));
}

void TAA_CustomDBGrid::DrawCheckBox(QPainter& p, const QRect& rect, TColumn* column, TField* field) {
  const QVariant v = field->Value();
  int glyph = 0;
  if (field->IsNull())
    glyph = 3;
  else if (field->DataType() == ftBoolean ? v.toBool() : v.toLongLong() != 0)
    glyph = 1;
  // Each style has 4 glyphs: a ticked box in style 1 is 1 + 4 = 5, taken from the strip at x = 80.
  glyph += 4 * int(column->AA_Checkbox_Style);
  p.fillRect(rect, p.brush());
  const int y = rect.top() + (rect.height() - kGlyphSize) / 2;
  // Any alignment but left puts the box in the middle, right alignment included.
  const int x = column->Alignment() == taLeftJustify ? rect.left() : rect.left() + (rect.width() - kGlyphSize) / 2;
  p.drawImage(QPoint(x, y), CheckBoxStrip(), QRect(glyph * kGlyphSize, 0, kGlyphSize, kGlyphSize));
}

bool TAA_CustomDBGrid::DrawPictureCell(QPainter& p, const QRect& rect, TField* field) {
  try {
    QByteArray data;
    if (IsPictureType(field->DataType())) {
      data = field->AsBytes();
    } else if (field->FieldKind() == fkLookup && field->LookupDataSet()) {
      TDataSet* lookup = field->LookupDataSet();
      TField* result = lookup->FindField(field->LookupResultField());
      if (!result || !IsPictureType(result->DataType())) return false;
      // The picture is in the lookup data set: the record's key values find it there. When no row
      // matches, the cell falls back to text.
      const QVariant key = dataLink_.DataSet()->FieldValues(field->KeyFields());
      const QVariant found = lookup->Lookup(field->LookupKeyFields(), key, field->LookupResultField());
      if (!found.isValid()) return false;
      data = found.toByteArray();
    } else {
      return false;
    }
    DrawPictureInRect(p, data, 5, rect);
    return true;
  } catch (...) {
    return false;  // drawn as text
  }
}

static bool IsPictureCell(TField* field) {
  // Looks at field types and not at the record's value, so it can say yes where DrawPictureCell
  // then finds nothing to draw and returns false.
  if (!field) return false;
  if (IsPictureType(field->DataType())) return true;
  if (field->FieldKind() != fkLookup || !field->LookupDataSet()) return false;
  TField* result = field->LookupDataSet()->FindField(field->LookupResultField());
  return result && IsPictureType(result->DataType());
}

void TAA_CustomDBGrid::DrawTitleCell(QPainter& p, TColumn* column, QRect rect, TGridDrawState) {
  const bool lines = (options_ & dgColLines) && (options_ & dgRowLines);
  const int inset = lines ? 1 : 2;
  p.setFont(column->Title().Font());
  p.setBrush(column->Title().Color());
  p.setPen(column->Title().FontColor());
  // DrawCellContent has taken one pixel off each side. The full cell is needed for the background
  // and the raised edge, while the text stays inside in r.
  if (lines) rect.adjust(-1, -1, 1, 1);  // the cell as the base gives it
  QRect r = rect;
  if (lines) r.adjust(1, 1, -1, -1);
  p.fillRect(rect, column->Title().Color());
  DrawCellText(p, r, column->Title().Caption(), true, inset, 0, HAlignOf(column->Title().Alignment()), 1, true, true,
               0, 0);
  if (lines) RaisedEdge(p, rect, palette());
}

void TAA_CustomDBGrid::DrawCornerEdge(QPainter& p, const QRect& rect) { RaisedEdge(p, rect, palette()); }

void TAA_CustomDBGrid::DrawCellContent(QPainter& p, int col, int row, const QRect& cellRect, TGridDrawState state) {
  QRect rect = cellRect;
  const bool lines = (options_ & dgColLines) && (options_ & dgRowLines);
  const bool fixed = state & gdFixed;
  int inset = 2;
  if (fixed && lines) {
    inset = 1;
    rect.adjust(1, 1, -1, -1);
  }
  p.setPen(palette().color(QPalette::Text));
  if (loading_) {
    p.fillRect(cellRect, Color());
    return;
  }
  TDataSet* ds = dataLink_.DataSet();
  const bool active = dataLink_.Active() && ds;
  if (col < indicatorOffset_) {
    p.fillRect(rect, FixedColor());
    if (row < titleOffset_) {
      DrawIndicatorTitle(p, rect, inset);
    } else if (active && row - titleOffset_ < dataLink_.RecordCount()) {
      const bool current = row == CurrentRecordRow();
      bool selected = false;
      if ((options_ & dgMultiSelect) && bookmarks_.Count() > 0) {
        const int old = dataLink_.ActiveRecord();
        // The bookmark of a row can be read only with the link pointing at its record. The guard
        // sets the link back, even if the comparison raises.
        dataLink_.SetActiveRecord(row - titleOffset_);
        auto restore = qScopeGuard([&] { dataLink_.SetActiveRecord(old); });
        selected = bookmarks_.IsSelected(ds->Bookmark());
      }
      if (current || selected) {
        // In browse state a marked record shows glyph 3, or 4 if it is also the current one. The
        // current record shows 1 during an edit, 2 during an insert and 0 for plain browsing.
        int glyph = 0;
        const TDataSetState st = ds->State();
        if (st == dsBrowse) glyph = selected ? (current ? 4 : 3) : 0;
        if (current && st == dsEdit) glyph = 1;
        if (current && st == dsInsert) glyph = 2;
        const QImage& img = IndicatorGlyph(glyph);
        p.drawImage(QPoint(rect.right() + 1 - img.width() - inset, rect.top() + (rect.height() - img.height()) / 2),
                    img);
      }
    }
    if (fixed && lines) {
      if (row < titleOffset_)
        DrawCornerEdge(p, cellRect);
      else
        RaisedEdge(p, cellRect, palette());
    }
    return;
  }
  TColumn* column = ColumnOfGridCol(col);
  if (!column || !column->GetVisible()) {
    p.fillRect(cellRect, fixed ? FixedColor() : Color());
    return;
  }
  if (row < titleOffset_) {
    DrawTitleCell(p, column, rect, state);
    return;
  }
  QFont font = column->Font();
  QColor back = column->Color();
  QColor text = palette().color(QPalette::Text);
  const int dataRow = row - titleOffset_;
  if (!active || dataRow >= dataLink_.RecordCount()) {
    p.fillRect(cellRect, back);
    return;
  }
  const int oldActive = dataLink_.ActiveRecord();
  // From here to the end, events included, the fields read the drawn row's record. The guard
  // returns the link to the real active record on every way out.
  dataLink_.SetActiveRecord(dataRow);
  auto restore = qScopeGuard([&] { dataLink_.SetActiveRecord(oldActive); });
  TAA_DBGrid* dg = DataGrid();
  if (dg && dg->AlternateColorOn()) {
    const int recNo = RecordNumberOfRow(row);
    // Goes by the record's number, not the row's, so a record keeps its colour as the window
    // scrolls. Records 1, 3 and 5 get the alternate colour; an unknown number, 0, gets none.
    if (recNo > 0 && recNo % 2 == 1) back = dg->AA_AlternateColor();
  }
  TField* field = column->GetField();
  QString value;
  if (field) value = field->DataType() == ftMemo ? field->AsString() : field->DisplayText();
  const int hAlign = HAlignOf(column->Alignment());
  bool hidden = false;
  const TAA_Field* entry = nullptr;
  if (dg) {
    try {
      entry = dg->FindKeyFieldEntry(column, false);
    } catch (...) {
      entry = nullptr;  // a rule that cannot be read does not apply while painting
    }
    // An entry's colour goes over the column's and the alternate one. Black counts as no colour
    // and leaves them as they are.
    if (entry) {
      if (entry->Color.isValid() && entry->Color.rgb() != qRgb(0, 0, 0) && entry->Color != QColor(Qt::black))
        back = entry->Color;
      if (entry->FontColor.isValid()) text = entry->FontColor;
      hidden = !entry->ShowValue;
    }
  }
  bool highlighted = false;
  // With OnDrawColumnCell assigned the cell is not highlighted here, as the handler paints over it
  // afterwards and decides for itself.
  if (!OnDrawColumnCell) highlighted = IsCellHighlighted(col - indicatorOffset_, dataRow, state, value);
  if (highlighted) {
    back = palette().color(QPalette::Highlight);
    text = palette().color(QPalette::HighlightedText);
  }
  if (!isEnabled()) text = palette().color(QPalette::Disabled, QPalette::Text);
  p.setFont(font);
  p.setPen(text);
  p.setBrush(back);
  if (defaultDrawing_) {
    // The value is not shown, just a colour. hidden can be true only with an entry, and an entry
    // exists only with a data grid, so both pointers are valid in this branch.
    if (hidden) {
      QColor fillColour = back;
      if (!entry->OwnsColor) {
        const TAA_Field* firstEntry = nullptr;
        try {
          firstEntry = dg->FindKeyFieldEntry(column, true);
        } catch (...) {
          // Painting: without an entry the cell keeps its own colour.
        }
        if (firstEntry) fillColour = firstEntry->Color;
      } else {
        fillColour = entry->Color;
      }
      p.fillRect(cellRect, fillColour);
    } else if (IsCheckBoxField(field)) {
      DrawCheckBox(p, cellRect, column, field);
    } else if (IsPictureCell(field) && DrawPictureCell(p, cellRect, field)) {
      // drawn
    } else if (EditorMode() && Editor() && Editor()->isVisible() && col == TAA_CustomGrid::CurrentColumn() &&
               row == TAA_CustomGrid::CurrentRow()) {
      // The editor lies over this cell and shows the text itself; drawn here too, it could show
      // beside the editor.
      p.fillRect(cellRect, back);
    } else {
      DrawCellText(p, cellRect, value, true, 2, 0, hAlign, 1, true, true, 0, 0);
    }
  }
  if (columns_.State() == TDBGridColumnsState::csDefault && OnDrawDataCell)
    OnDrawDataCell(this, p, cellRect, field, state);
  if (OnDrawColumnCell) OnDrawColumnCell(this, p, cellRect, col - indicatorOffset_, column, state);
}

// ---------------------------------------------------------------------------------------------
// Editing hooks

TInplaceEdit* TAA_CustomDBGrid::CreateCellEditor() { return new TDBGridInplaceEdit(this); }

void TAA_CustomDBGrid::EditorUpdated() {
  auto* editor = qobject_cast<TDBGridInplaceEdit*>(Editor());
  // UseDataList was set by GetCellEditStyle for this cell: a value picked from the lookup list is
  // shown without a caret.
  if (editor && DataGrid()) editor->SetCaretHidden(editor->UseDataList());
}

bool TAA_CustomDBGrid::TakesTyping() const {
  if (!TAA_CustomGrid::TakesTyping() || readOnly_) return false;
  for (int i = 0; i < columns_.Count(); ++i) {
    const TColumn* c = columns_.items_[i].get();
    if (c->GetVisible() && !c->ReadOnly()) return true;
  }
  return false;
}

bool TAA_CustomDBGrid::CanShowEditor() const {
  // During a layout the columns and the current cell are still changing, so no editor is opened on
  // them.
  if (layoutLock_ > 0 || inLayout_) return false;
  if (!TAA_CustomGrid::CanShowEditor()) return false;
  TColumn* c = CurrentColumn();
  if (!c || c->ReadOnly()) return false;
  TField* f = c->GetField();
  if (IsCheckBoxField(f)) return false;
  if (TAA_DBGrid* dg = const_cast<TAA_CustomDBGrid*>(this)->DataGrid()) {
    const TAA_Field* e = nullptr;
    try {
      e = dg->FindKeyFieldEntry(c, false);
    } catch (...) {
      // No entry: the column is no lookup.
      e = nullptr;
    }
    if (e && !e->ShowValue) return false;
  }
  return true;
}

// More than a question: when everything allows it, the record is put into edit and the link marked
// as modified, so the next UpdateData writes. The refusals come first, so a cell that may not
// change does not open an edit.
bool TAA_CustomDBGrid::CanModifyCell() {
  TColumn* c = CurrentColumn();
  TField* f = FieldOfColumn(c);
  if (readOnly_ || !dataLink_.Active() || dataLink_.ReadOnly() || !c || c->ReadOnly() || !f || !f->CanModify())
    return false;
  // A blob, memo or picture is not written from the cell's one line, unless its field takes the
  // typed text through a handler of its own.
  switch (f->DataType()) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
      if (!f->OnSetText) return false;
      break;
    default: break;
  }
  if (TAA_DBGrid* dg = DataGrid(); dg && dg->EqualityRuleReadOnly(f)) return false;
  dataLink_.Edit();
  const bool editing = dataLink_.Editing();
  if (editing) dataLink_.Modified(true);
  return editing;
}

bool TAA_CustomDBGrid::AcceptsEditKey(QChar key) {
  TField* f = GetSelectedField();
  return dataLink_.Active() && f && f->IsValidChar(key);
}

QString TAA_CustomDBGrid::GetCellEditText(int, int) {
  // editText_ begins as the field's text, follows the typing through SetCellEditText and is what
  // UpdateData writes back. RecordChanged compares it with the field to see whether the editor is
  // out of date.
  editText_.clear();
  if (TField* f = GetSelectedField()) {
    editText_ = f->Text();
    if (TAA_DBGrid* dg = DataGrid()) dg->EqualityRuleEditText(f, editText_);
    // A picture has no text: its bytes read as text would be what the editor's Select All and
    // Copy hand over. Its editor shows the picture (a rule's own text stays).
    pictureShown_.clear();
    if (IsPictureType(f->DataType()) && !f->OnGetText) {
      pictureShown_ = f->Text();
      if (editText_ == pictureShown_) editText_.clear();
    }
  }
  return editText_;
}

void TAA_CustomDBGrid::SetCellEditText(int, int, const QString& text) { editText_ = text; }

int TAA_CustomDBGrid::GetEditMaxLength() {
  TField* f = GetSelectedField();
  return f && f->DataType() == ftString ? f->Size() : 0;
}

QString TAA_CustomDBGrid::GetCellEditMask(int, int) {
  TField* f = GetSelectedField();
  return f ? f->EditMask() : QString();
}

TEditStyle TAA_CustomDBGrid::GetCellEditStyle(int, int) {
  auto* editor = qobject_cast<TDBGridInplaceEdit*>(Editor());
  // The flag is cleared at the start, so that a cell which is no lookup does not keep the list of
  // the one edited before.
  if (editor) editor->SetUseDataList(false);
  TColumn* c = CurrentColumn();
  if (!c) return TEditStyle::Simple;
  // A button style set on the column decides before the field is looked at; only cbsAuto goes on
  // to the lookup field and the pick list.
  switch (c->ButtonStyle) {
    case TColumnButtonStyle::cbsEllipsis: return TEditStyle::Ellipsis;
    case TColumnButtonStyle::cbsNone: return TEditStyle::Simple;
    case TColumnButtonStyle::cbsAuto: break;
  }
  TField* f = c->GetField();
  if (f && f->FieldKind() == fkLookup) {
    TDataSet* ds = dataLink_.DataSet();
    const QStringList keys = SplitFieldNames(f->KeyFields());
    // The list writes one key value, so a lookup over two key fields gets a plain editor without a
    // list.
    TField* key = ds && keys.size() == 1 ? ds->FindField(keys.front()) : nullptr;
    const bool assignedReadOnly = c->readOnly_.value_or(false);
    if (key && key->CanModify() && !assignedReadOnly && !f->ReadOnly() && dataLink_.Active() &&
        !dataLink_.ReadOnly()) {
      if (editor) editor->SetUseDataList(true);
      return TEditStyle::PickList;
    }
    return TEditStyle::Simple;
  }
  if (!c->PickList.isEmpty() && !c->ReadOnly()) return TEditStyle::PickList;
  return TEditStyle::Simple;
}

void TAA_CustomDBGrid::EditButtonClick() {
  if (OnEditButtonClick) OnEditButtonClick(CurrentColumn());
}

void TAA_CustomDBGrid::CancelEdit() {
  if (dataLink_.Active()) dataLink_.Reset();
}

TGridSizing TAA_CustomDBGrid::GetSizingState(QPoint pos, const TGridDrawInfo& info) const {
  return TAA_CustomGrid::GetSizingState(pos, info);
}

bool TAA_CustomDBGrid::CanSelectCell(int, int) { return true; }

// ---------------------------------------------------------------------------------------------
// Event boundary: what the data set raises during input ends at the program's error boundary.

bool TAA_CustomDBGrid::event(QEvent* e) {
  bool result = false;
  // An event whose handling ended in an exception is reported as handled, so Qt does not go on to
  // offer it to the parent widget.
  if (!sys::RunInBoundary([&] { result = TAA_CustomGrid::event(e); })) return true;
  return result;
}

// Mouse and paint events reach a scroll area through its viewport and not through event(), so they
// need the boundary here as well.
bool TAA_CustomDBGrid::viewportEvent(QEvent* e) {
  bool result = false;
  if (!sys::RunInBoundary([&] { result = TAA_CustomGrid::viewportEvent(e); })) return true;
  return result;
}

void TAA_CustomDBGrid::focusOutEvent(QFocusEvent* e) {
  TAA_CustomGrid::focusOutEvent(e);
  QWidget* to = QApplication::focusWidget();
  // Focus that goes to the grid's own editor or another child has not left the grid. When no
  // widget has the focus, the grid counts as left.
  if (to && (to == this || isAncestorOf(to))) return;
  FocusLeftGrid();
}

void TAA_CustomDBGrid::FocusLeftGrid() {
  if (!dataLink_.Active()) return;
  TDataSet* ds = dataLink_.DataSet();
  try {
    // An untouched new record is given up on leaving; anything already typed or changed is written
    // instead.
    if ((options_ & dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() && !dataLink_.Modified())
      ds->Cancel();
    else
      dataLink_.UpdateData();
  } catch (...) {
    // The field refused the text: the focus comes back to the grid before the error goes on, so
    // the user is again at the cell in question.
    setFocus(Qt::OtherFocusReason);
    throw;
  }
}

// moc's code for the classes of AA_DBGrids.h, compiled in this unit rather than a unit of its own.
#include "moc_AA_DBGrids.cpp"
