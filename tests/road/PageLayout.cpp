#include "tests/road/PageLayout.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTextDocument>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_DBControls/AA_DBGrids.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "tests/support/PlaceholderPage.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uSkinManager.h"

namespace qvtest {

namespace {

// Texts that are shortened on purpose: "page class/control" (a grid's column as
// "page class/grid/field"), each with why. The one place where an elision is allowed.
const struct {
  const char* control;
  const char* why;
} kIntendedElisions[] = {
    {"", ""},  // (none so far)
};

// Faults seen and not mended yet, by the start of their text ("page class/control"); each one
// stays listed here until its page is laid out anew.
const char* const kOpenFaults[] = {
    "",  // (none open)
};

bool OpenFault(const QString& fault) {
  for (const char* open : kOpenFaults)
    if (*open && fault.startsWith(QLatin1String(open))) return true;
  return false;
}

bool IntendedElision(const QString& where) {
  for (const auto& e : kIntendedElisions)
    if (*e.control && where == QLatin1String(e.control)) return true;
  return false;
}

QString NameOf(const QWidget* w) {
  const QString name = w->objectName();
  return name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name;
}

QString Rect(const QRect& r) { return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// The page's frame as its skin draws it: the inner frame, under the top band that carries the
// step's title where the skin draws one.
QRect PageFrame(TForm_Main* page) {
  TImage image(nullptr);
  image.resize(Form_Draw->size());
  QRect inner, band;
  for (const TSkinPart& part :
       SkinManager()->PaintBackground(&image, page->SkinStyle, page->SkinVariant, 0, Form_Draw->SkinContext())) {
    if (part.Name == u"InnerFrame") inner = part.Area;
    if (part.Name == u"TopBand") band = part.Area;
  }
  if (!band.isEmpty()) inner.setTop(band.bottom() + 1);
  return inner;
}

bool Shown(const QWidget* w) { return w && w->isVisibleTo(Form_Draw) && w->width() > 0 && w->height() > 0; }

// Whether a word-wrapped text fits a box: no word wider than the box, all lines in its height.
bool WrappedTextFits(const QFontMetrics& fm, const QString& text, const QRect& box, int flags) {
  for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    if (fm.horizontalAdvance(word) > box.width()) return false;
  return fm.boundingRect(QRect(0, 0, box.width(), 100000), flags | Qt::TextWordWrap, text).height() <= box.height();
}

QString PlainText(const QLabel* label) {
  if (Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText) {
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
  }
  return label->text();
}

// Why the control's own text does not show whole; empty when it does.
QString TextFault(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) {
    const QString text = PlainText(label);
    if (text.trimmed().isEmpty()) return {};
    const QRect box = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QFontMetrics fm(label->font());
    if (label->wordWrap()) {
      if (!WrappedTextFits(fm, text, box, 0)) return QStringLiteral("text \"%1\" does not fit %2").arg(text, Rect(box));
      return {};
    }
    int width = 0;
    for (const QString& line : text.split('\n')) width = std::max(width, fm.horizontalAdvance(line));
    const int height = fm.height() * int(text.count('\n') + 1);
    if (width > box.width() || height > box.height() + 2)
      return QStringLiteral("text \"%1\" (%2x%3) does not fit %4").arg(text).arg(width).arg(height).arg(Rect(box));
    return {};
  }
  if (auto* button = qobject_cast<TAA_ButtonEx*>(w)) {
    const QString text = button->Caption();
    // Without a caption only the picture's icon means something: the rest is an empty bar.
    if (text.trimmed().isEmpty() && button->CurrentPicture() && button->width() > kSkinIconSize)
      return QStringLiteral("shows %1 px of picture without a caption").arg(button->width());
    if (text.trimmed().isEmpty() || !button->CurrentPicture()) return {};
    QRect area(0, 0, button->width(), button->height());
    if (button->Alignment() & Qt::AlignLeft) area.setLeft(area.left() + button->AlignmentOffset());
    if (button->Alignment() & Qt::AlignRight) area.setRight(area.right() - button->AlignmentOffset());
    if (!WrappedTextFits(QFontMetrics(button->font()), text, area, Qt::TextExpandTabs))
      return QStringLiteral("caption \"%1\" does not fit %2").arg(text, Rect(area));
    return {};
  }
  if (auto* box = qobject_cast<QGroupBox*>(w)) {
    const int needed = QFontMetrics(box->font()).horizontalAdvance(box->title()) + 12;
    if (!box->title().isEmpty() && needed > box->width())
      return QStringLiteral("title \"%1\" needs %2 px of %3").arg(box->title()).arg(needed).arg(box->width());
    return {};
  }
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
    auto* button = static_cast<QAbstractButton*>(w);
    if (button->text().isEmpty()) return {};
    if (button->sizeHint().width() > button->width() + 1)
      return QStringLiteral("text \"%1\" needs %2 px of %3").arg(button->text()).arg(button->sizeHint().width()).arg(button->width());
    return {};
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (button->text().isEmpty()) return {};
    const int needed = QFontMetrics(button->font()).horizontalAdvance(button->text()) +
                       (button->icon().isNull() ? 0 : button->iconSize().width() + 4) + 8;
    if (needed > button->width())
      return QStringLiteral("text \"%1\" needs %2 px of %3").arg(button->text()).arg(needed).arg(button->width());
    return {};
  }
  return {};
}

// The grid's column titles cut where the title cell shortens them.
QStringList GridTitleFaults(TAA_CustomDBGrid* grid, const QString& where) {
  QStringList faults;
  if (grid->TitleOffset() <= 0) return faults;
  const int height = grid->GetRowHeight(0);
  const bool lines = (grid->Options() & dgColLines) && (grid->Options() & dgRowLines);
  auto* aaGrid = qobject_cast<TAA_DBGrid*>(grid);
  for (const auto& owned : grid->Columns()) {
    TColumn* column = owned.get();
    if (!column->GetVisible() || column->Width() <= 0) continue;
    const QString caption = column->Title().Caption();
    if (caption.trimmed().isEmpty()) continue;
    bool grouped = false;
    if (aaGrid)
      for (const TAA_DBGridKeyField& rule : aaGrid->AA_KeyFields())
        if (rule.GroupTitle && !rule.Fields.empty() && rule.EntryFor(column->FieldName())) grouped = true;
    // The cell as DrawTitleCell writes into it (grouped: the lower half under the band).
    // The cell as painted where it is in view, else as wide as the column.
    QRect cell = grid->GetCellBounds(column->Index() + grid->IndicatorOffset(), 0);
    if (cell.isEmpty()) cell = QRect(0, 0, column->Width(), height);
    if (grouped) cell.setTop(cell.height() / 2 + (lines ? 1 : 0) + 2);
    // The font as the painter on the grid resolves it.
    const QFont font = column->Title().Font().resolve(grid->viewport()->font());
    const QString shown = CellTextShown(QFontMetrics(font, grid->viewport()), cell, caption, lines ? 1 : 2, 0, true, 0, 0);
    const QString name = where + u'/' + column->FieldName();
    if (shown != caption && !IntendedElision(name))
      faults << QStringLiteral("%1: column title \"%2\" shows as \"%3\" in %4 px").arg(name, caption, shown).arg(column->Width());
  }
  return faults;
}

// A grid's group title band drawn as one band: no column line crosses it inside.
QStringList GridBandFaults(TAA_CustomDBGrid* grid, const QString& where) {
  QStringList faults;
  auto* aaGrid = qobject_cast<TAA_DBGrid*>(grid);
  if (!aaGrid || grid->TitleOffset() <= 0 || !(grid->Options() & dgColLines) || !(grid->Options() & dgRowLines))
    return faults;
  QImage shot;
  for (const TAA_DBGridKeyField& rule : aaGrid->AA_KeyFields()) {
    if (!rule.GroupTitle || rule.Fields.empty()) continue;
    QList<QRect> cells;  // the band's title cells in view, left to right
    for (const TAA_Field& entry : rule.Fields)
      if (TColumn* column = ColumnByFieldName(grid, entry.FieldName))
        if (const QRect cell = grid->GetCellBounds(column->Index() + grid->IndicatorOffset(), 0); !cell.isEmpty())
          cells << cell;
    std::sort(cells.begin(), cells.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    if (cells.size() < 2) continue;
    if (shot.isNull()) shot = grid->viewport()->grab().toImage();
    for (int i = 0; i + 1 < cells.size(); ++i) {
      const int x = cells[i].right() + 1, y = cells[i].top() + 1;
      if (shot.pixelColor(x, y) != shot.pixelColor(cells[i].right() - 1, y))
        faults << QStringLiteral("%1: the \"%2\" band is crossed by a column line at x %3").arg(where, rule.FieldName).arg(x);
    }
  }
  return faults;
}

void CheckInside(QWidget* control, const QString& where, QStringList& faults) {
  const QList<QWidget*> children = control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) {
    if (!Shown(child) || child->isWindow()) continue;
    const QString name = where + u'/' + NameOf(child);
    // A scrolled area shows its content in part by design; its own frame is checked.
    const bool scrolled = qobject_cast<QAbstractScrollArea*>(control);
    if (!scrolled && !control->rect().contains(child->geometry()) &&
        !control->rect().intersected(child->geometry()).isEmpty())
      faults << QStringLiteral("%1 %2 is cut by %3 %4").arg(name, Rect(child->geometry()), NameOf(control), Rect(control->rect()));
    if (scrolled) continue;
    const QString text = TextFault(child);
    if (!text.isEmpty() && !IntendedElision(name)) faults << name + QStringLiteral(": ") + text;
    if (auto* grid = qobject_cast<TAA_CustomDBGrid*>(child)) faults << GridTitleFaults(grid, name) << GridBandFaults(grid, name);
    CheckInside(child, name, faults);
  }
}

}  // namespace

QStringList PageLayoutFaults(TForm_Main* page) {
  QStringList faults;
  if (!page || !Form_Draw) return {QStringLiteral("no page")};
  const QString pageName = page->PageClass() ? page->PageClass()->ClassName : QString::fromLatin1(page->metaObject()->className());
  const QRect frame = PageFrame(page);
  QList<QPair<QWidget*, QString>> reserved;
  for (QWidget* b : Form_Draw->SectionButtons())
    if (Shown(b)) reserved << qMakePair(static_cast<QWidget*>(b), QStringLiteral("the section button"));
  for (QWidget* b : {Form_Draw->AA_Button_Close, Form_Draw->AA_Button_Previous, Form_Draw->AA_Button_Next})
    if (Shown(b)) reserved << qMakePair(b, QStringLiteral("the bottom bar's"));
  for (QWidget* l : {static_cast<QWidget*>(Form_Draw->Label_TitleStep), static_cast<QWidget*>(Form_Draw->Label_Header_Title),
                     static_cast<QWidget*>(Form_Draw->Label_Project), static_cast<QWidget*>(Form_Draw->Label_Top_Left)})
    if (Shown(l)) reserved << qMakePair(l, QStringLiteral("the main window's title"));
  int shownControls = 0;
  for (QWidget* control : page->FormControls()) {
    if (!Shown(control) || control->parentWidget() != Form_Draw) continue;
    ++shownControls;
    const QString name = pageName + u'/' + NameOf(control);
    const QRect g = control->geometry();
    if (!frame.contains(g))
      faults << QStringLiteral("%1 %2 lies outside the page's frame %3").arg(name, Rect(g), Rect(frame));
    for (const auto& [button, what] : reserved)
      if (g.intersects(button->geometry()))
        faults << QStringLiteral("%1 %2 lies over %3 %4").arg(name, Rect(g), what, NameOf(button));
    const QString text = TextFault(control);
    if (!text.isEmpty() && !IntendedElision(name)) faults << name + QStringLiteral(": ") + text;
    if (auto* grid = qobject_cast<TAA_CustomDBGrid*>(control)) faults << GridTitleFaults(grid, name) << GridBandFaults(grid, name);
    CheckInside(control, name, faults);
  }
  if (shownControls == 0 && !dynamic_cast<TPlaceholderPage*>(page))
    faults << pageName + QStringLiteral(": shows no control of its own");
  faults.removeIf(OpenFault);
  return faults;
}

}  // namespace qvtest
