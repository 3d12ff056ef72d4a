/*
 * Draws and edits a data grid whose cell colours, shown text, read-only state and title bands come
 * from a list of rules tested against the record the data link currently points at. RuleMatches
 * decides whether one rule holds, FindKeyFieldEntry turns the matching rules into a single entry
 * for a column, and colouring and tabbing act on that entry. Because the answers belong to the
 * active record, code asking about another row must switch the link to it and back. Fixed data
 * columns, the corner menu, hints, the wheel, the input lock and the surrounding frame hang on
 * overridden handlers of the base grid.
 */
#include "Comp/AA_DBControls/AA_DBGrid.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>

#include "Comp/AA_DBControls/AA_DBGridEdit.h"
#include "platform/sys/ErrorBoundary.h"

QColor InfoBackgroundColor() { return QApplication::palette().color(QPalette::ToolTipBase); }

// ---------------------------------------------------------------------------------------------
// Rules

QString TAA_DBGridKeyField::DisplayName() const {
  // The tests run in the order RuleMatches uses, key value before comparison, so the label names
  // the condition that really counts. A field QTY with key value 5 reads "QTY   KeyValue=5".
  if (GroupTitle) return QStringLiteral("GroupTitle : ") + FieldName;
  if (!KeyValue.isEmpty()) return FieldName + QStringLiteral("   KeyValue=") + KeyValue;
  if (!FieldNameComparaison.isEmpty()) {
    // Indexed by the enumerator's number, so the order here must follow TTypeComparaison. Slot 0
    // is null and must not reach fromLatin1, hence the early return below.
    static const char* const ops[] = {nullptr, " = ", " > ", " >= ", " < ", " <= ", " <> "};
    const int t = int(TypeComparaison);
    if (t == 0) return QStringLiteral("Choisissez un type de comparaison");
    return FieldName + QString::fromLatin1(ops[t]) + FieldNameComparaison;
  }
  return FieldName;
}

// The first entry with exactly this name, case included, or null. The pointer leads into Fields,
// so don't keep it across a change of that list.
const TAA_Field* TAA_DBGridKeyField::EntryFor(const QString& fieldName) const {
  for (const TAA_Field& f : Fields)
    if (f.FieldName == fieldName) return &f;
  return nullptr;
}

// Does not look for an existing entry. With two of the same name, EntryFor finds the earlier one.
TAA_Field& TAA_DBGridKeyField::AddEntry(const QString& fieldName) {
  Fields.push_back(TAA_Field{});
  Fields.back().FieldName = fieldName;
  return Fields.back();
}

// Appends a rule and, when the list belongs to a grid, gives it one entry per column in the grid's
// text colour, so that a match leaves the font as it was until someone sets another colour.
TAA_DBGridKeyField& TAA_DBGridKeyFields::Add() {
  items_.emplace_back();
  TAA_DBGridKeyField& rule = items_.back();
  if (grid_) {
    rule.FontColor = grid_->palette().color(QPalette::Text);
    if (grid_->Columns().Count() > 0) {
      for (int i = 0; i < grid_->Columns().Count(); ++i)
        rule.AddEntry(grid_->Columns()[i]->FieldName()).FontColor = rule.FontColor;
    } else if (TDataSource* s = grid_->GetDataSource(); s && s->DataSet()) {
      // Reached only when the grid has no columns; the dataset's fields then supply the names.
      for (TField* f : s->DataSet()->Fields()) rule.AddEntry(f->FieldName()).FontColor = rule.FontColor;
    }
  }
  return rule;
}

// The text of a rule compared with a field's value, converted to the field's type.
static bool ValueEquals(TField* field, const QString& text) {
  // A null field equals no text at all. RuleMatches treats the word "Null" separately for that
  // reason.
  if (field->IsNull()) return false;
  switch (field->DataType()) {
    case ftBoolean:
      // Only the words True and False count, in any case. Another text, such as "1", matches
      // neither state.
      if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return field->AsBoolean();
      if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return !field->AsBoolean();
      return false;
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftFloat:
    case ftBCD: {
      double v = 0;
      if (!ParseNumber(text, &v)) return false;  // a text that is no number never equals a number
      // Compared as numbers, so the spelling of the text does not matter, only the value it parses
      // to.
      return field->AsFloat() == v;
    }
    default: return field->AsString() == text;
  }
}

// A key value takes precedence: the comparison of two fields is looked at only when KeyValue is
// empty, and a rule with neither never matches. Exceptions are swallowed in the comparison branch
// only; from the key value branch they reach the caller.
bool TAA_DBGrid::RuleMatches(const TAA_DBGridKeyField& rule) {
  TDataSet* ds = dataLink_.DataSet();
  if (!ds) return false;
  if (!rule.KeyValue.isEmpty()) {
    TField* f = ds->FieldByName(rule.FieldName);
    if (ValueEquals(f, rule.KeyValue)) return true;
    // Second chance for the exact word "Null", which ValueEquals cannot match on a null field.
    return rule.KeyValue == QLatin1String("Null") && f->IsNull();
  }
  if (!rule.FieldNameComparaison.isEmpty()) {
    try {
      TField* a = ds->FieldByName(rule.FieldName);
      TField* b = ds->FieldByName(rule.FieldNameComparaison);
      const double x = a->AsFloat(), y = b->AsFloat();
      switch (rule.TypeComparaison) {
        case TTypeComparaison::tcEgal: return x == y;
        case TTypeComparaison::tcSup: return x > y;
        case TTypeComparaison::tcSupEgal: return x >= y;
        case TTypeComparaison::tcInf: return x < y;
        case TTypeComparaison::tcInfEgal: return x <= y;
        // Two fields differ only if both hold a value; a null on either side does not count as a
        // difference.
        case TTypeComparaison::tcDifferent: return x != y && !a->IsNull() && !b->IsNull();
        case TTypeComparaison::tcAucun: return false;
      }
    } catch (...) {
      // Values that cannot be compared do not meet the condition.
      return false;
    }
  }
  return false;
}

// Tests the rules in list order against the active record. With first set, the earliest matching
// rule that lists the column wins; otherwise the last one does, so later rules override earlier
// ones. If rules 1 and 3 both match, true gives the entry of rule 1 and false that of rule 3. Null
// means that no rule applies, or that there is no column, field or active data.
const TAA_Field* TAA_DBGrid::FindKeyFieldEntry(TColumn* column, bool first) {
  if (!column || !GetDataSource() || !dataLink_.Active()) return nullptr;
  if (!column->GetField()) return nullptr;
  const QString name = column->FieldName();
  const TAA_Field* result = nullptr;
  for (const TAA_DBGridKeyField& rule : keyFields_) {
    // Group title rules describe bands over the titles and say nothing about records.
    if (rule.GroupTitle || !RuleMatches(rule)) continue;
    if (const TAA_Field* e = rule.EntryFor(name)) {
      if (first) return e;
      result = e;
    }
  }
  return result;
}

// Looks at key value rules only, not at comparisons, and through ValueEquals alone, so the word
// "Null" does not match a null field here as it does in RuleMatches. One matching read-only entry
// is enough, wherever it stands in the list.
bool TAA_DBGrid::EqualityRuleReadOnly(TField* field) {
  TDataSet* ds = dataLink_.DataSet();
  if (!ds || !field) return false;
  for (const TAA_DBGridKeyField& rule : keyFields_) {
    if (rule.GroupTitle || rule.KeyValue.isEmpty()) continue;
    if (!ValueEquals(ds->FieldByName(rule.FieldName), rule.KeyValue)) continue;
    if (const TAA_Field* e = rule.EntryFor(field->FieldName()); e && e->ReadOnly) return true;
  }
  return false;
}

// Uses the same rule test as EqualityRuleReadOnly, but lets the last match decide, since each
// match overwrites text. On false, text is untouched and the caller's own value stands.
bool TAA_DBGrid::EqualityRuleEditText(TField* field, QString& text) {
  TDataSet* ds = dataLink_.DataSet();
  if (!ds || !field) return false;
  bool decided = false;
  for (const TAA_DBGridKeyField& rule : keyFields_) {
    if (rule.GroupTitle || rule.KeyValue.isEmpty()) continue;
    if (!ValueEquals(ds->FieldByName(rule.FieldName), rule.KeyValue)) continue;
    if (const TAA_Field* e = rule.EntryFor(field->FieldName())) {
      text = e->ShowValue ? field->Text() : e->DisplayText;
      decided = true;
    }
  }
  return decided;
}

// ---------------------------------------------------------------------------------------------
// The balloon at a column title

namespace {

// A speech balloon that looks after its own lifetime: it closes after four seconds or on a click,
// and closing deletes it, so no one may keep a pointer to it. The constructor's size and the
// offsets in paintEvent belong together and must change together.
class TTitleBalloon : public QWidget {
 public:
  TTitleBalloon(QWidget* owner, const QString& title, const QString& text, const QColor& colour, const QPixmap& icon)
      : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
        title_(title), text_(text), colour_(colour), icon_(icon) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Showing the balloon must not take the activation away from the window the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The corners and the strip beside the tail are never painted; without this they would show as
    // a filled rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    // ShowTitleBalloon finds an earlier balloon by this name.
    setObjectName(QStringLiteral("AA_ToolTip"));
    setProperty("qvHint", true);  // a hint: kept under a modal dialog (app/ui/uMessage_Manager.h)
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fb(bold), fm(font());
    // The title starts at 30 (8 + 16 + 6), the text at 10, and 10 pixels stay free on the right. A
    // title of 100 and a text of 150 pixels give max(130, 160) + 10 = 170.
    const int w = std::max(kTitleLeft + fb.horizontalAdvance(title_), 10 + fm.horizontalAdvance(text_)) + 10;
    resize(std::max(w, 60), TitleHeight(fb) + fm.height() + 16 + kTail);
    // The balloon is the timer's context object, so the call is dropped if a click has already
    // deleted it.
    QTimer::singleShot(4000, this, &QWidget::close);
  }
  static constexpr int kTail = 12;
  static constexpr int kIcon = 16;                 // the kind's icon, at (8, 6)
  static constexpr int kTitleLeft = 8 + kIcon + 6;  // the title follows the icon
  static int TitleHeight(const QFontMetrics& bold) { return std::max(bold.height(), kIcon); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the one-pixel outline on pixel centres, and the bottom kTail rows are
    // left to the tail.
    const QRectF body(0.5, 0.5, width() - 1, height() - kTail - 1);
    QPainterPath path;
    path.addRoundedRect(body, 6, 6);
    QPainterPath tail;
    tail.moveTo(10, body.bottom() - 1);
    tail.lineTo(15, height() - 0.5);
    tail.lineTo(24, body.bottom() - 1);
    tail.closeSubpath();
    // Merging the shapes makes the outline run round both with no line between them. The tail
    // begins one pixel inside the body so that they overlap.
    path = path.united(tail);
    p.setBrush(colour_);
    p.setPen(QColor(90, 90, 90));
    p.drawPath(path);
    QFont bold = font();
    bold.setBold(true);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawPixmap(8, 6, icon_);
    p.setFont(bold);
    p.setPen(Qt::black);
    const QFontMetrics fb(bold);
    p.drawText(kTitleLeft, 6 + (TitleHeight(fb) - fb.height()) / 2 + fb.ascent(), title_);
    p.setFont(font());
    p.drawText(10, 10 + TitleHeight(fb) + fontMetrics().ascent(), text_);
  }
  void mousePressEvent(QMouseEvent*) override { close(); }

 private:
  QString title_, text_;
  QColor colour_;
  QPixmap icon_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The grid

TAA_DBGrid::TAA_DBGrid(QWidget* parent) : TAA_DBGridCustom(parent, true) {
  SetDefaultRowHeight(16);
  SetGridLineWidth(1);
  SetScrollBars(TScrollStyle::ssHorizontal);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  frame_ = new QFrame();
  // The frame lies partly outside the grid, over the parent; clicks there must go through to what
  // is below.
  frame_->setAttribute(Qt::WA_TransparentForMouseEvents);
  frame_->setFrameShape(QFrame::NoFrame);
  frame_->hide();
  popupMenu_ = new QMenu(this);
  static const char* const entries[] = {"Copier la ligne courante", "Tout copier", "-",
                                        "Exporter vers Excel", "Exporter vers Word", "Exporter au format HTML",
                                        "Exporter au format Texte", "Exporter au format CSV", "-", "Imprimer"};
  int action = 0;
  for (const char* e : entries) {
    if (QLatin1String(e) == QLatin1String("-")) {
      popupMenu_->addSeparator();
      continue;
    }
    // Separators do not use up a number, so the texts must keep the order of TAA_DBGridAction.
    // "Exporter vers Excel" is the fourth item of the list but gets action 2, and "Imprimer" gets
    // 7.
    const TAA_DBGridAction a = TAA_DBGridAction(action++);
    popupMenu_->addAction(QString::fromUtf8(e), this, [this, a] {
      // Tested when the entry is chosen, so a handler assigned after construction is seen.
      if (OnActionAA) sys::RunInBoundary([&] { OnActionAA(this, a); });
    });
  }
}

// PlaceFrame may have left the frame without a parent, and then nothing else would delete it.
TAA_DBGrid::~TAA_DBGrid() { delete frame_.data(); }

void TAA_DBGrid::SetAA_DropDownButton(const QPixmap& picture) { dropDownButton_ = picture; }
void TAA_DBGrid::SetAA_LineColor(const QColor& value) {
  lineColor_ = value;
  if (frame_) frame_->update();
  InvalidateGrid();
}
void TAA_DBGrid::SetAA_FixedLineColor(const QColor& value) {
  fixedLineColor_ = value;
  InvalidateGrid();
}
void TAA_DBGrid::SetAA_TitleHeight(int value) {
  titleHeight_ = value;
  LayoutChanged();
}
void TAA_DBGrid::SetAA_AlternateColor(const QColor& value) {
  alternateColor_ = value;
  InvalidateGrid();
}
// An invalid, fully transparent or pure black colour means no striping, so black cannot serve as
// the alternate colour.
bool TAA_DBGrid::AlternateColorOn() const {
  return alternateColor_.isValid() && alternateColor_.rgb() != qRgb(0, 0, 0) && alternateColor_.alpha() > 0;
}
void TAA_DBGrid::SetAA_KeyFields(const TAA_DBGridKeyFields& value) {
  // Only the rules are copied. The list keeps its own grid pointer, so Add goes on reading this
  // grid's columns.
  keyFields_.items_ = value.items_;
  InvalidateGrid();
}
void TAA_DBGrid::SetAA_GridMenu(bool value) {
  gridMenu_ = value;
  InvalidateGrid();
}

// Locks are counted: input opens again, with a repaint, once the last one is released. An extra
// call leaves the count at 0.
void TAA_DBGrid::UnlockInput() {
  if (inputLock_ > 0) --inputLock_;
  if (inputLock_ == 0) InvalidateGrid();
}

// Searches from the right and also skips columns whose rule entry hides or locks the value, so the
// result can change from record to record. Null if nothing can be edited.
TColumn* TAA_DBGrid::LastEditableColumn() {
  for (int i = Columns().Count() - 1; i >= 0; --i) {
    TColumn* c = Columns()[i];
    if (!c->GetVisible() || c->ReadOnly()) continue;
    const TAA_Field* e = FindKeyFieldEntry(c, false);
    if (!e || (e->ShowValue && !e->ReadOnly)) return c;
  }
  return nullptr;
}

void TAA_DBGrid::ClearSelectedRows() {
  if (Options() & dgMultiSelect) SelectedRows().Clear();
}

// Opens the record for editing only from browse state; an edit or insert already under way just
// continues. For a lookup field it is the field named by KeyFields that is emptied.
void TAA_DBGrid::ClearFieldValue(TField* field) {
  TDataSet* ds = dataLink_.DataSet();
  if (!ds || !field) return;
  if (ds->State() == dsBrowse) ds->Edit();
  if (field->FieldKind() == fkLookup)
    ds->FieldByName(field->KeyFields())->Clear();
  else
    field->Clear();
}

// ---------------------------------------------------------------------------------------------
// Fixed data columns

int TAA_DBGrid::AA_FixedCols() const {
  // The indicator column is not counted. While the data is closed, the number kept by
  // SetAA_FixedCols is returned.
  return dataLink_.Active() ? FixedColumnCount() - IndicatorOffset() : fixedColsKept_;
}

// Always leaves at least one column that can scroll. With an indicator and 6 grid columns in all,
// a value of 9 becomes min(10, 5) = 5 fixed columns, 4 of them data. Without active data, while
// loading, or with fewer than two data columns, the value is only stored, without the upper limit.
void TAA_DBGrid::SetAA_FixedCols(int value) {
  value = std::max(0, value);
  if (dataLink_.Active() && !IsLoading() && ColumnCount() - IndicatorOffset() >= 2) {
    const int fixed = std::min(value + IndicatorOffset(), ColumnCount() - 1);
    fixedColsKept_ = fixed - IndicatorOffset();
    if (FixedColumnCount() != fixed) {
      // Read before the fixed count changes, then brought back into the scrolling part: column 2
      // with 4 fixed columns becomes column 4. The class prefix is needed because this grid's own
      // CurrentColumn returns a TColumn.
      const int col = TAA_CustomGrid::CurrentColumn();
      SetFixedColumnCount(fixed);
      MoveCurrentCell(std::clamp(col, fixed, ColumnCount() - 1), CurrentRecordRow(), true, false);
    }
    ApplyFixedCols();
    MoveOutOfFixedCols();
    return;
  }
  fixedColsKept_ = value;
}

// Takes the fixed data columns out of the tab order. The second bound covers a fixed count larger
// than the columns present.
void TAA_DBGrid::ApplyFixedCols() {
  for (int c = IndicatorOffset(); c < FixedColumnCount() && c < ColumnCount(); ++c) SetColumnTabStop(c, false);
}

void TAA_DBGrid::MoveOutOfFixedCols() {
  if (!dataLink_.Active() || FixedColumnCount() <= IndicatorOffset()) return;
  // The last column is the upper limit even if it is fixed. From column 1 with 3 fixed, the cell
  // moves to 3 when there are 5 columns, but to 2 when there are only 3.
  const int col = std::min(std::max(TAA_CustomGrid::CurrentColumn(), FixedColumnCount()), ColumnCount() - 1);
  if (col != TAA_CustomGrid::CurrentColumn()) MoveCurrentCell(col, TAA_CustomGrid::CurrentRow(), true, true);
}

void TAA_DBGrid::ApplyColumnAttributes() {
  TAA_CustomDBGrid::ApplyColumnAttributes();
  // Comes after the base work, so fixed columns end up without a tab stop whatever the base has
  // set.
  ApplyFixedCols();
}

void TAA_DBGrid::LayoutChangedHook() { MoveOutOfFixedCols(); }

void TAA_DBGrid::ColumnWidthsChanged() {
  TAA_CustomDBGrid::ColumnWidthsChanged();
  // During a layout the cell is not moved here; LayoutChangedHook makes the same move.
  if (!inLayout_) MoveOutOfFixedCols();
}

// Depends on the active record: Tab can stop in a column on one record and pass it on the next.
bool TAA_DBGrid::TabPassesOver(TColumn* column) {
  const TAA_Field* e = FindKeyFieldEntry(column, false);
  return e && (!e->ShowValue || e->ReadOnly);
}

// A band is drawn from its first to its last listed column, so a column dropped in between could
// end up under a group it does not belong to.
bool TAA_DBGrid::CanDropColumn(int, int&) { return !HasGroupTitles(); }
bool TAA_DBGrid::CanStartColumnDrag(int&, QPoint) { return true; }

// ---------------------------------------------------------------------------------------------
// Looks

QColor TAA_DBGrid::LineColor() const {
  const QColor silver(192, 192, 192);
  // Silver lines would vanish on a silver grid, so a darker grey replaces them there.
  if (lineColor_ == silver && Color() == silver) return QColor(128, 128, 128);
  return lineColor_;
}
QColor TAA_DBGrid::FixedLineColor() const { return fixedLineColor_; }

// Builds the colours in layers, each overriding the one before: the column's colour, the stripe,
// then the entry of the last matching rule. The const_cast is there because FindKeyFieldEntry is
// not const.
TCellColours TAA_DBGrid::EditorCellColours() const {
  auto* self = const_cast<TAA_DBGrid*>(this);
  TColumn* c = CurrentColumn();
  TCellColours colours{Color(), palette().color(QPalette::Text), Qt::AlignLeft};
  if (!c) return colours;
  colours.Background = c->Color();
  colours.Alignment = c->Alignment() == taRightJustify ? Qt::AlignRight
                      : c->Alignment() == taCenter     ? Qt::AlignHCenter
                                                       : Qt::AlignLeft;
  if (AlternateColorOn()) {
    const int recNo = dataLink_.Active() ? dataLink_.DataSet()->RecNo() : 0;
    // Records 1, 3, 5 and so on take the alternate colour. A record number of 0 or less gets no
    // stripe.
    if (recNo > 0 && recNo % 2 == 1) colours.Background = alternateColor_;
  }
  const TAA_Field* e = nullptr;
  try {
    e = self->FindKeyFieldEntry(c, false);
  } catch (...) {
    // Painting: without an entry the cell keeps the grid's colours.
  }
  if (e) {
    // Black as an entry's background means "not set", whereas a black font is a real choice and is
    // applied.
    if (e->Color.isValid() && e->Color.rgb() != qRgb(0, 0, 0)) colours.Background = e->Color;
    if (e->FontColor.isValid()) colours.Font = e->FontColor;
  }
  return colours;
}

bool TAA_DBGrid::EditorPointToComma() const {
  if (!(aaOptions_ & AA_PointEgalVirgule)) return false;
  TField* f = GetSelectedField();
  // Where the full stop groups thousands (German) it stays one: "1.500" is fifteen hundred.
  const QLocale user;
  // A French locale, with a decimal comma and groups split by a space, passes both tests; an
  // English one already fails the first.
  return f && (f->DataType() == ftFloat || f->DataType() == ftBCD) && user.decimalPoint() == QLatin1String(",") &&
         user.groupSeparator() != QLatin1String(".");
}

// Gives the editor the clearing that KeyDown does in the grid, under the same conditions; keep the
// two alike.
void TAA_DBGrid::EditorClearKey() {
  if (!(aaOptions_ & AA_SupprEffaceChampLookup)) return;
  TField* f = GetSelectedField();
  TColumn* c = CurrentColumn();
  if (!f || !c) return;
  if ((f->FieldKind() == fkLookup || !c->PickList.isEmpty()) && CanModifyCell()) ClearFieldValue(f);
}

bool TAA_DBGrid::WantsTabKey() const { return TAA_DBGridCustom::WantsTabKey(); }

// QRect::right() is left + width - 1, hence the + 1 below. For a cell at 0, 12 wide, with inset 1,
// x is 11 + 1 - 7 - 1 = 4 and the triangle ends at 11.
void TAA_DBGrid::DrawIndicatorTitle(QPainter& p, const QRect& rect, int inset) {
  if (!gridMenu_) return;
  // The menu glyph: a small downward triangle, 7 x 4.
  const int x = rect.right() + 1 - 7 - inset, y = rect.top() + (rect.height() - 4) / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(palette().color(QPalette::ButtonText));
  p.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + 7, y), QPoint(x + 3, y + 4)}));
}

// While the corner is held down, only its left and top edges are drawn, in the darker colour,
// which makes it look pushed in.
void TAA_DBGrid::DrawCornerEdge(QPainter& p, const QRect& r) {
  if (!cornerPressed_) {
    TAA_CustomDBGrid::DrawCornerEdge(p, r);
    return;
  }
  p.fillRect(QRect(r.left(), r.top(), 1, r.height()), palette().color(QPalette::Mid));
  p.fillRect(QRect(r.left(), r.top(), r.width(), 1), palette().color(QPalette::Mid));
}

void TAA_DBGrid::DrawTitleCell(QPainter& p, TColumn* column, QRect rect, TGridDrawState state) {
  bool inGroup = false;
  for (const TAA_DBGridKeyField& rule : keyFields_)
    if (rule.GroupTitle && !rule.Fields.empty() && rule.EntryFor(column->FieldName())) inGroup = true;
  if (!inGroup) {
    TAA_CustomDBGrid::DrawTitleCell(p, column, rect, state);
    return;
  }
  DrawGroupBands(p, column, rect);
}

// Paints one title cell of a group: bands in the upper half, the column's own caption in the
// lower. Every cell lays out the full band but clips it to itself, so a group name centred over
// several columns joins up from pieces. If several group rules list the column, the later one is
// painted over the earlier.
void TAA_DBGrid::DrawGroupBands(QPainter& p, TColumn* column, const QRect& inner) {
  const bool lines = (Options() & dgColLines) && (Options() & dgRowLines);
  const QRect cell = lines ? inner.adjusted(-1, -1, 1, 1) : inner;
  const int inset = lines ? 1 : 2;
  // For a cell from 0 with height 32, middle is 16: the band takes rows 0 to 15 and the caption
  // starts at row 18.
  const int middle = cell.top() + cell.height() / 2;
  p.save();
  p.setClipRect(cell, Qt::IntersectClip);
  p.fillRect(cell, column->Title().Color());
  p.restore();
  for (const TAA_DBGridKeyField& rule : keyFields_) {
    if (!rule.GroupTitle || rule.Fields.empty() || !rule.EntryFor(column->FieldName())) continue;
    // The band runs from the first entry's title to the last entry's title in view.
    int left = cell.left(), right = cell.right();
    if (TColumn* first = ColumnByFieldName(this, rule.Fields.front().FieldName)) {
      const QRect r = GetCellBounds(first->Index() + IndicatorOffset(), 0);
      // An empty rectangle means the title is out of view. If it has scrolled off to the left, the
      // band starts where the fixed columns end; otherwise this cell's own left edge stays.
      if (!r.isEmpty()) left = r.left();
      else if (first->Index() + IndicatorOffset() < LeftColumn()) left = ComputeLayout().Horz.FixedBoundary;
    }
    // Walks back to the last listed column in view. With A, B and C listed and C beyond the right
    // edge, the band ends at B.
    for (auto it = rule.Fields.rbegin(); it != rule.Fields.rend(); ++it) {
      TColumn* c = ColumnByFieldName(this, it->FieldName);
      if (!c) continue;
      const QRect r = GetCellBounds(c->Index() + IndicatorOffset(), 0);
      if (r.isEmpty()) continue;
      right = r.right();
      break;
    }
    const QRect band(QPoint(left, cell.top()), QPoint(right, middle - 1));
    // One band: inside it, the column line after this cell is painted over as band too.
    p.save();
    QRegion area(cell);
    if (lines && cell.right() < right)
      area += QRect(cell.right() + 1, cell.top(), GridLineWidth(), band.bottom() - cell.top() + 1);
    p.setClipRegion(area, Qt::IntersectClip);
    QFont f = TitleFont();
    p.setFont(f);
    p.setBrush(rule.Color);
    p.setPen(rule.FontColor.isValid() ? rule.FontColor : palette().color(QPalette::Text));
    // The 2 asks for centring, as in the caption's call further down, where 1 is right and 0 is
    // left.
    DrawCellText(p, band, rule.FieldName, true, inset, 0, 2, 1, true, true, 0, 0);
    // The line under the band lies within its last rows, since bottom() is itself the last row.
    p.fillRect(QRect(band.left() - 1, band.bottom() - GridLineWidth() + 1, band.width() + 1, GridLineWidth()),
               fixedLineColor_);
    p.restore();
  }
  // The column's caption in the lower half.
  p.save();
  p.setClipRect(cell, Qt::IntersectClip);
  const QRect lower(QPoint(cell.left(), middle + 2), cell.bottomRight());
  p.setFont(column->Title().Font());
  p.setBrush(column->Title().Color());
  p.setPen(column->Title().FontColor());
  DrawCellText(p, lower, column->Title().Caption(), true, inset, 0,
               column->Title().Alignment() == taRightJustify ? 1 : (column->Title().Alignment() == taCenter ? 2 : 0), 1,
               true, true, 0, 0);
  p.restore();
}

// ---------------------------------------------------------------------------------------------
// Input

void TAA_DBGrid::KeyDown(int& key, Qt::KeyboardModifiers shift) {
  ctrlDown_ = shift & Qt::ControlModifier;
  if ((aaOptions_ & AA_SortieSurCtrlTab) && key == Qt::Key_Tab && (shift & Qt::ControlModifier)) {
    // Focus leaves with this key, so the release of Ctrl would go to another widget and the flag
    // would stay set.
    ctrlDown_ = false;
    key = 0;
    // Called on QAbstractScrollArea by name to bypass any override in the grid classes, so that
    // focus really leaves the grid.
    QAbstractScrollArea::focusNextPrevChild(true);
    return;
  }
  // The base handler takes the key by reference and may change it, so the test below needs the
  // original.
  const int pressed = key;
  TAA_CustomDBGrid::KeyDown(key, shift);
  // With or without Ctrl: no key deletes a record, so Ctrl+Delete only clears like Delete.
  if ((pressed == Qt::Key_Delete || pressed == Qt::Key_Backspace) && (aaOptions_ & AA_SupprEffaceChampLookup)) {
    TField* f = GetSelectedField();
    TColumn* c = CurrentColumn();
    if (f && c && (f->FieldKind() == fkLookup || !c->PickList.isEmpty()) && CanModifyCell()) ClearFieldValue(f);
  }
}

void TAA_DBGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool doubleClick) {
  TAA_CustomDBGrid::MouseDown(button, shift, x, y, doubleClick);
  const TGridCoord cell = CellAtPoint(x, y);
  // The corner is where the indicator columns meet the title rows. Pressing it only marks it; the
  // menu opens in MouseUp.
  if (gridMenu_ && cell.X >= 0 && cell.X < IndicatorOffset() && cell.Y >= 0 && cell.Y < TitleOffset()) {
    cornerPressed_ = true;
    RepaintCell(0, 0);
  }
  if (button == Qt::LeftButton && OnMouseDownAA) OnMouseDownAA(this, button, shift, x, y);
}

void TAA_DBGrid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  // Read first, because the base handler ends a sizing or moving drag.
  const bool sizing = sizingOrMoving_;
  TAA_CustomDBGrid::MouseUp(button, shift, x, y);
  if (!cornerPressed_) return;
  cornerPressed_ = false;
  RepaintCell(0, 0);
  if (sizing || (Editor() && Editor()->isVisible() && Editor()->geometry().contains(x, y))) return;
  const TGridDrawInfo info = ComputeLayout();
  // The release must still be inside the fixed corner area, so dragging away before letting go
  // cancels the menu. Without a handler the menu would do nothing and stays closed.
  if (button == Qt::LeftButton && OnActionAA && x < info.Horz.FixedBoundary && y < info.Vert.FixedBoundary)
    popupMenu_->popup(viewport()->mapToGlobal(QPoint(x, y)));
}

void TAA_DBGrid::CaptureHint() {
  // While ownHint_ holds the marker, the present tool tip is taken as the grid's own. This must
  // happen before MouseMove sets a column's hint, or that hint would be remembered instead.
  if (ownHint_ == QLatin1String("#%HINT_CREATE%#")) ownHint_ = toolTip();
}

void TAA_DBGrid::MouseMove(Qt::KeyboardModifiers shift, int x, int y) {
  CaptureHint();
  const TGridCoord cell = CellAtPoint(x, y);
  const int dataCol = cell.X >= 0 ? cell.X - IndicatorOffset() : -1;
  TColumn* column = dataCol >= 0 && dataCol < Columns().Count() ? Columns()[dataCol] : nullptr;
  QString text = column && !column->AA_Hint.isEmpty() ? column->AA_Hint : ownHint_;
  // The title rows and the empty space below the last record have no record to show a hint for.
  if (OnShowHintAA && cell.Y >= TitleOffset() && GetDataSource() && dataLink_.Active() &&
      cell.Y - TitleOffset() < dataLink_.RecordCount()) {
    const int old = dataLink_.ActiveRecord();
    // The handler sees the fields of the row under the mouse: with one title row, cell row 4 is
    // buffer record 3. The guard puts the old record back even if the handler throws.
    dataLink_.SetActiveRecord(cell.Y - TitleOffset());
    auto restore = qScopeGuard([&] { dataLink_.SetActiveRecord(old); });
    OnShowHintAA(column, cell, text);
  }
  // Hides the old tip so that a new one can appear for the next column even when the text is the
  // same.
  if (dataCol != hintColumn_ || text != toolTip()) {
    QToolTip::hideText();
    setToolTip(text);
  }
  hintColumn_ = dataCol;
  TAA_CustomDBGrid::MouseMove(shift, x, y);
}

// Returns true when the wheel has been used up. An open drop-down list takes it first, as one
// arrow key per notch; otherwise the records move.
bool TAA_DBGrid::DoMouseWheel(int delta, Qt::KeyboardModifiers shift, QPoint pos) {
  if (!(aaOptions_ & AA_MouseWheel)) return false;
  const TAA_DBGridOptions kept = aaOptions_;
  // Moving to another record must not open a drop-down list by itself. The guard restores the
  // options on every way out.
  aaOptions_ &= ~TAA_DBGridOptions(AA_AutoDropDown);
  auto restore = qScopeGuard([&] { aaOptions_ = kept; });
  const int notches = TakeWheelNotches(delta);
  auto* editor = qobject_cast<TInplaceEditList*>(Editor());
  if (editor && editor->ListVisible() && editor->ActiveList()) {
    for (int i = 0; i < std::abs(notches); ++i) {
      QKeyEvent k(QEvent::KeyPress, notches < 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
      QApplication::sendEvent(editor->ActiveList(), &k);
    }
    return true;
  }
  if (!dataLink_.Active()) return false;
  if (notches == 0) return true;  // part of a notch: taken, the records move once it is whole
  try {
    // Turning the wheel up gives positive notches and goes back: 2 notches move by -8 records. If
    // nothing moved, as at either end, the result is false.
    return dataLink_.DataSet()->MoveBy(-4 * notches) != 0;
  } catch (...) {
    return false;  // a refused move leaves the wheel alone
  }
}

// ---------------------------------------------------------------------------------------------
// Events: the input lock, painting, the frame

static bool IsLockedInput(QEvent* e) {
  // Key presses and left or right button presses are held back. Releases, moves and the wheel
  // still pass.
  switch (e->type()) {
    case QEvent::KeyPress: return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const auto b = static_cast<QMouseEvent*>(e)->button();
      return b == Qt::LeftButton || b == Qt::RightButton;
    }
    default: return false;
  }
}

bool TAA_DBGrid::event(QEvent* e) {
  if (IsInputLocked() && IsLockedInput(e)) return true;
  // The frame is a sibling, not a child, so it has to be moved to the new parent explicitly.
  if (e->type() == QEvent::ParentChange) PlaceFrame();
  return TAA_DBGridCustom::event(e);
}

bool TAA_DBGrid::viewportEvent(QEvent* e) {
  // Mouse presses arrive at the viewport and not in event(), so the lock is tested in both places.
  if (IsInputLocked() && IsLockedInput(e)) return true;
  // Reporting the paint as handled leaves the viewport's last picture standing.
  if (e->type() == QEvent::Paint && SuppressPaint) return true;
  return TAA_DBGridCustom::viewportEvent(e);
}

void TAA_DBGrid::paintEvent(QPaintEvent* e) {
  if (SuppressPaint) return;
  TAA_DBGridCustom::paintEvent(e);
}

void TAA_DBGrid::SetAA_BorderShape(bool value) {
  borderShape_ = value;
  PlaceFrame();
  InvalidateGrid();
}

bool TAA_DBGrid::HasGroupTitles() const {
  return std::any_of(keyFields_.begin(), keyFields_.end(), [](const TAA_DBGridKeyField& r) { return r.GroupTitle; });
}

void TAA_DBGrid::Loaded() {
  TAA_CustomDBGrid::Loaded();
  PlaceFrame();
}

// Keeps the frame as a sibling just behind the grid. It does not follow the grid by itself, so
// every move, resize, show and change of parent must come through here.
void TAA_DBGrid::PlaceFrame() {
  if (!frame_) return;
  if (!borderShape_ || !parentWidget()) {
    frame_->hide();
    frame_->setParent(nullptr);
    return;
  }
  if (frame_->parentWidget() != parentWidget()) frame_->setParent(parentWidget());
  const int w = GridLineWidth();
  // With a line width of 1 and a grid at (10, 10) of 200 x 100, the frame is at (9, 10) with 202 x
  // 101: it shows by one pixel on the left, right and bottom, and its top row coincides with the
  // grid's.
  frame_->setGeometry(x() - w, y() - w + 1, width() + 2 * w, height() + 2 * w - 1);
  frame_->setStyleSheet(QStringLiteral("QFrame { border: %1px solid %2; background: transparent; }")
                            .arg(w)
                            .arg(lineColor_.name()));
  frame_->setFrameShape(QFrame::Box);
  // stackUnder needs both widgets under the same parent, so it comes after setParent, which also
  // hides the frame and makes the setVisible below necessary.
  frame_->stackUnder(this);
  frame_->setVisible(isVisible());
}

void TAA_DBGrid::resizeEvent(QResizeEvent* e) {
  TAA_DBGridCustom::resizeEvent(e);
  PlaceFrame();
}
void TAA_DBGrid::moveEvent(QMoveEvent* e) {
  TAA_DBGridCustom::moveEvent(e);
  PlaceFrame();
}
void TAA_DBGrid::showEvent(QShowEvent* e) {
  TAA_DBGridCustom::showEvent(e);
  PlaceFrame();
}
void TAA_DBGrid::hideEvent(QHideEvent* e) {
  TAA_DBGridCustom::hideEvent(e);
  if (frame_) frame_->hide();
}
void TAA_DBGrid::changeEvent(QEvent* e) { TAA_DBGridCustom::changeEvent(e); }

// ---------------------------------------------------------------------------------------------
// Balloon

QPoint TAA_DBGrid::TitleBalloonPoint(int columnIndex) const {
  const int col = columnIndex + IndicatorOffset();
  const int y = titleHeight_ / 2;
  // A fixed column, or one scrolled off to the left, gets the point at the grid's left edge.
  if (col < FixedColumnCount() || col < LeftColumn()) return {-1, y};
  const TGridDrawInfo info = ComputeLayout();
  int x = info.Horz.FixedBoundary;
  // Adds up the widths through the target column, then steps back half of it. From a boundary of
  // 20 with widths 50 and 80 and lines of 1: 20 + 51 + 81 = 152, less 40 gives 112.
  for (int c = LeftColumn(); c <= col; ++c) x += GetColumnWidth(c) + info.Horz.EffectiveLineWidth;
  x -= GetColumnWidth(col) / 2;
  return {x, y};
}

// Shows one balloon at a time per parent, pointing at the middle of a column's title. Kind 3 is an
// error, 2 a warning, anything else information; a column index out of range shows nothing.
void TAA_DBGrid::ShowTitleBalloon(QWidget* owner, const QString& text, int columnIndex, int kind, int) {
  if (columnIndex < 0 || columnIndex >= Columns().Count()) return;
  QWidget* parent = owner ? owner : window();
  for (QWidget* w : parent->findChildren<QWidget*>(QStringLiteral("AA_ToolTip"), Qt::FindDirectChildrenOnly)) {
    // Hidden at once, but deleted only from the event loop, since one of the balloon's own
    // handlers may still be running.
    w->hide();
    w->deleteLater();
  }
  const QPoint local = TitleBalloonPoint(columnIndex);
  const QPoint global = viewport()->mapToGlobal(local);
  const QColor colour = kind == 3 ? AA_ToolTip_Error_Color : (kind == 2 ? AA_ToolTip_Warning_Color : AA_ToolTip_Info_Color);
  const QStyle::StandardPixmap icon = kind == 3   ? QStyle::SP_MessageBoxCritical
                                      : kind == 2 ? QStyle::SP_MessageBoxWarning
                                                  : QStyle::SP_MessageBoxInformation;
  auto* balloon = new TTitleBalloon(parent, QApplication::applicationDisplayName().isEmpty()
                                                ? QApplication::applicationName()
                                                : QApplication::applicationDisplayName(),
                                    text, colour,
                                    style()->standardIcon(icon, nullptr, this).pixmap(TTitleBalloon::kIcon, TTitleBalloon::kIcon));
  // The tail's tip is 15 pixels from the left at the very bottom of the balloon, so this puts the
  // tip on the point.
  balloon->move(global.x() - 15, global.y() - balloon->height());
  balloon->show();
  balloon->raise();
  if (kind == 2 || kind == 3) QApplication::beep();
  // Paints the balloon now, even if the caller goes on working. Other waiting events run here too,
  // so callers must expect state to have changed on return.
  QApplication::processEvents();
}

// ---------------------------------------------------------------------------------------------

TColumn* ColumnByFieldName(TAA_CustomDBGrid* grid, const QString& fieldName) {
  if (!grid) return nullptr;
  // Names are compared exactly; if two columns show the same field, the one further left in the
  // list is returned.
  for (int i = 0; i < grid->Columns().Count(); ++i)
    if (grid->Columns()[i]->FieldName() == fieldName) return grid->Columns()[i];
  return nullptr;
}

// moc's code for the classes of AA_DBGrid.h, compiled in this unit rather than a unit of its own.
#include "moc_AA_DBGrid.cpp"
