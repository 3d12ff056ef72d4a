#include "tests/road/PageLayout.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <functional>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QTextDocument>

#include "Comp/AA_DBControls/AA_DBGrid.h"
#include "Comp/AA_DBControls/AA_DBGrids.h"
#include "Comp/AA_DBControls/AA_DBLookupList.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/data/TDataSet.h"
#include "platform/report/ppReport.h"
#include "platform/report/ppText.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/CaptionButton.h"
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
    "",  // (none so far)
};

bool OpenFault(const QString& fault) {
  for (const char* open : kOpenFaults)
    if (*open && fault.startsWith(QString::fromUtf8(open))) return true;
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

// The pieces the skin paints under the page, as the main window paints them now.
std::vector<TSkinPart> PageSkinParts(TForm_Main* page) {
  TImage image(nullptr);
  image.resize(Form_Draw->size());
  return SkinManager()->PaintBackground(&image, page->SkinStyle, page->SkinVariant, 0, Form_Draw->SkinContext());
}

// The page's frame as its skin draws it: the inner frame, under the top band that carries the
// step's title where the skin draws one.
QRect PageFrame(const std::vector<TSkinPart>& parts) {
  QRect inner, band;
  for (const TSkinPart& part : parts) {
    if (part.Name == u"InnerFrame") inner = part.Area;
    if (part.Name == u"TopBand") band = part.Area;
  }
  if (!band.isEmpty()) inner.setTop(band.bottom() + 1);
  return inner;
}

// Shown in its window (the main window, or a dialog of its own).
bool Shown(const QWidget* w) { return w && w->isVisibleTo(w->window()) && w->width() > 0 && w->height() > 0; }

// Whether a word-wrapped text fits a box: no word wider than the box, all lines in its height.
bool WrappedTextFits(const QFontMetrics& fm, const QString& text, const QRect& box, int flags) {
  // A zero-width space is a place to break too (a long folder's separators).
  for (const QString& word : text.split(QRegularExpression(QStringLiteral("[\\s\\x{200B}]+")), Qt::SkipEmptyParts))
    if (fm.horizontalAdvance(word) > box.width()) return false;
  return fm.boundingRect(QRect(0, 0, box.width(), 100000), flags | Qt::TextWordWrap, text).height() <= box.height();
}

// How many rows of a picture button's caption ink fall off the button: the caption drawn where
// the button draws it, on a sheet with room all round.
int CaptionInkCut(const TAA_ButtonEx* button) {
  const QRect box = button->CaptionRect();
  const int margin = 2 * button->height() + std::max(0, -box.top());
  QImage sheet(button->width(), box.bottom() + 2 * margin, QImage::Format_Alpha8);
  sheet.fill(0);
  {
    QPainter painter(&sheet);
    painter.setFont(button->font());
    painter.drawText(box.translated(0, margin), button->CaptionFlags(), button->Caption());
  }
  int cut = 0;
  for (int y = 0; y < sheet.height(); ++y) {
    const uchar* line = sheet.constScanLine(y);
    const bool ink = std::any_of(line, line + sheet.width(), [](uchar alpha) { return alpha > 0; });
    if (ink && (y - margin < 0 || y - margin >= button->height())) ++cut;
  }
  return cut;
}

// The first line of a text wrapped at `width` that holds no letter and no digit (a colon dropped
// under its caption); empty when there is none.
QString LoneSignLine(const QFont& font, const QString& text, int width) {
  static const QRegularExpression letterOrDigit(QStringLiteral("[\\p{L}\\p{N}]"));
  QTextLayout layout(text, font);
  layout.beginLayout();
  QStringList lines;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  if (lines.size() < 2) return {};
  for (const QString& line : std::as_const(lines))
    if (!line.isEmpty() && !letterOrDigit.match(line).hasMatch()) return line;
  return {};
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
      if (const QString alone = LoneSignLine(label->font(), text, box.width()); !alone.isEmpty())
        return QStringLiteral("text \"%1\" leaves \"%2\" alone on a line in %3 px").arg(text, alone).arg(box.width());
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
    const QRect caption = button->CaptionRect();
    const QRect area(caption.left(), 0, caption.width(), button->height());
    if (!WrappedTextFits(QFontMetrics(button->font()), text, area, Qt::TextExpandTabs))
      return QStringLiteral("caption \"%1\" does not fit %2").arg(text, Rect(area));
    if (const int cut = CaptionInkCut(button); cut > 0)
      return QStringLiteral("caption \"%1\" has %2 rows of its ink (accents, descenders) off its %3-px button")
          .arg(text)
          .arg(cut)
          .arg(button->height());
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
    // With lines, the title is written inside the cell's raised edge (DrawCellContent, DrawTitleCell).
    if (lines) cell.adjust(1, 1, -1, -1);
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

QStringList RunIntoFaults(const QList<QWidget*>& siblings, const std::function<QString(QWidget*)>& nameOf);
QString SmallTextFault(QWidget* w);

void CheckInside(QWidget* control, const QString& where, QStringList& faults) {
  const QList<QWidget*> children = control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  if (!qobject_cast<QAbstractScrollArea*>(control))
    faults << RunIntoFaults(children, [&where](QWidget* w) { return where + u'/' + NameOf(w); });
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
    if (const QString small = SmallTextFault(child); !small.isEmpty()) faults << name + QStringLiteral(": ") + small;
    if (auto* grid = qobject_cast<TAA_CustomDBGrid*>(child)) faults << GridTitleFaults(grid, name) << GridBandFaults(grid, name);
    CheckInside(child, name, faults);
  }
}


// ---- What lies over what: controls under others, covered captions, empty title bands ----

// The text a control shows, as one line; empty for controls without one.
QString ShownText(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return PlainText(label).simplified();
  if (auto* button = qobject_cast<TAA_ButtonEx*>(w)) return button->Caption().simplified();
  if (auto* box = qobject_cast<QGroupBox*>(w)) return box->title().simplified();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().simplified();
  return {};
}

// Where the control's text lies, in the main window: a label's text as its alignment places it;
// the whole control otherwise.
QRect TextArea(QWidget* w) {
  QRect area = w->rect();
  if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && !PlainText(label).contains(u'\n')) {
    const QRect box = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    area = QStyle::alignedRect(Qt::LeftToRight, label->alignment(),
                               QSize(std::min(label->fontMetrics().horizontalAdvance(PlainText(label)), box.width()),
                                     std::min(label->fontMetrics().height(), box.height())),
                               box);
  }
  return QRect(w->mapTo(w->window(), area.topLeft()), area.size());
}

// The text a control shows for the user to read or fill: a label's text, an input, a button.
bool ShowsText(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return !PlainText(label).trimmed().isEmpty();
  return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
         (qobject_cast<QAbstractButton*>(w) && !ShownText(w).isEmpty());
}

// Below it a text is hard to read; Qt's and the desktops' smallest usual font size.
constexpr double kReadablePoints = 8;

// A control that shows a text in a font smaller than the readable size.
QString SmallTextFault(QWidget* w) {
  if (!ShowsText(w)) return {};
  const QFont font = w->font();
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / w->logicalDpiY();
  if (points >= kReadablePoints - 1e-4) return {};
  const QString text = ShownText(w).isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : QStringLiteral("\"%1\"").arg(ShownText(w));
  return QStringLiteral("its text %1 is drawn at %2 pt, below the readable %3 pt").arg(text).arg(points, 0, 'f', 1).arg(kReadablePoints);
}

// A one-line label whose text, as its alignment places it, runs into a control beside it that
// shows a text of its own (its value, a field): the user reads one over the other.
QStringList RunIntoFaults(const QList<QWidget*>& siblings, const std::function<QString(QWidget*)>& nameOf) {
  QStringList faults;
  for (QWidget* w : siblings) {
    auto* label = qobject_cast<QLabel*>(w);
    if (!label || !Shown(label) || label->wordWrap() || Qt::mightBeRichText(label->text()) || !ShowsText(label)) continue;
    // The whole text, as wide as it is, from where the alignment starts it.
    const QString text = PlainText(label);
    const QRect box = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const int width = label->fontMetrics().horizontalAdvance(text);
    const QRect placed = QStyle::alignedRect(Qt::LeftToRight, label->alignment(),
                                             QSize(width, std::min(label->fontMetrics().height(), box.height())), box);
    const QRect area(label->mapTo(label->window(), placed.topLeft()), placed.size());
    for (QWidget* other : siblings) {
      if (other == w || !Shown(other) || !ShowsText(other)) continue;
      const QRect otherArea = qobject_cast<QLabel*>(other) ? TextArea(other)
                                                            : QRect(other->mapTo(other->window(), QPoint()), other->size());
      if (area.intersects(otherArea))
        faults << QStringLiteral("%1: its text \"%2\" %3 runs into %4 %5")
                      .arg(nameOf(w), text.simplified(), Rect(area), NameOf(other), Rect(otherArea));
    }
  }
  return faults;
}

// A control whose middle is taken by another control stacked above it: the user sees the other.
QString UnderAnotherFault(QWidget* control) {
  if (!Shown(control) || control->isWindow()) return {};
  const bool transparent = control->testAttribute(Qt::WA_TransparentForMouseEvents);
  control->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  const QRect area = TextArea(control).intersected(Form_Draw->rect());
  QWidget* top = area.isEmpty() ? nullptr : Form_Draw->childAt(area.center());
  control->setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
  if (!top || top == control || control->isAncestorOf(top)) return {};
  // A control inside a scrolled area is scrolled out of view by design.
  for (QWidget* w = control->parentWidget(); w && w != Form_Draw; w = w->parentWidget())
    if (qobject_cast<QAbstractScrollArea*>(w)) return {};
  return QStringLiteral("lies under %1 %2").arg(NameOf(top), Rect(QRect(top->mapTo(Form_Draw, QPoint()), top->size())));
}

// A label written in the colour of what is painted under it (a dark text on a dark bar): its
// text is there, and the user sees nothing.
QString UnseenTextFault(QWidget* w) {
  auto* label = qobject_cast<QLabel*>(w);
  if (!label || !Shown(label) || PlainText(label).trimmed().isEmpty() || Qt::mightBeRichText(label->text())) return {};
  // What lies under the text: the average of a ring of 2 px around it.
  const QRect area = TextArea(label).adjusted(-3, -3, 3, 3).intersected(Form_Draw->rect());
  if (area.width() < 8 || area.height() < 8) return {};
  const QImage shot = Form_Draw->grab(area).toImage();
  qint64 sum[3] = {0, 0, 0}, n = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      if (x >= 2 && x < shot.width() - 2 && y >= 2 && y < shot.height() - 2) continue;
      const QRgb p = shot.pixel(x, y);
      sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), ++n;
    }
  const QRgb background = qRgb(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n));
  const QColor text = label->palette().color(label->isEnabled() ? QPalette::Active : QPalette::Disabled, label->foregroundRole());
  const QColor under = QColor::fromRgb(background);
  const int distance = std::max({std::abs(text.red() - under.red()), std::abs(text.green() - under.green()),
                                 std::abs(text.blue() - under.blue())});
  if (distance >= 48) return {};
  return QStringLiteral("its text \"%1\" in %2 cannot be seen on %3 under it")
      .arg(PlainText(label).simplified(), text.name(), under.name());
}

QStringList UnderAnotherFaults(QWidget* control, const QString& where) {
  QStringList faults;
  if (const QString fault = UnderAnotherFault(control); !fault.isEmpty()) faults << where + QStringLiteral(" ") + fault;
  if (const QString fault = UnseenTextFault(control); !fault.isEmpty()) faults << where + QStringLiteral(": ") + fault;
  if (qobject_cast<QAbstractScrollArea*>(control)) return faults;
  for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (Shown(child) && !child->isWindow()) faults << UnderAnotherFaults(child, where + u'/' + NameOf(child));
  return faults;
}

// The project caption and "PROJECT :" in the top band stop before the step's title and its band.
QStringList CaptionCoveredFaults(const std::vector<TSkinPart>& parts) {
  QStringList faults;
  QList<QPair<QRect, QString>> titles;
  for (const TSkinPart& part : parts)
    if (part.Name == u"TopTitle") titles << qMakePair(part.Area, QStringLiteral("the step's title band"));
  for (QLabel* l : {Form_Draw->Label_TitleStep, Form_Draw->Label_Header_Title})
    if (Shown(l) && !l->text().isEmpty()) titles << qMakePair(TextArea(l), QStringLiteral("the step's title ") + NameOf(l));
  for (QLabel* caption : {Form_Draw->Label_Project, Form_Draw->Label_Top_Left}) {
    if (!Shown(caption) || PlainText(caption).trimmed().isEmpty()) continue;
    const QRect text = TextArea(caption);
    for (const auto& [area, what] : titles)
      if (text.intersects(area))
        faults << QStringLiteral("TForm_Draw/%1: \"%2\" %3 is covered by %4 %5")
                      .arg(NameOf(caption), PlainText(caption), Rect(text), what, Rect(area));
  }
  return faults;
}

// Every title band the skin draws carries a title: a text of the page shown on it.
QStringList EmptyTitleBandFaults(TForm_Main* page, const QString& pageName, const std::vector<TSkinPart>& parts) {
  QStringList faults;
  QList<QWidget*> texts;
  for (QWidget* control : page->FormControls()) {
    if (!Shown(control)) continue;
    texts << control;
    for (QWidget* child : control->findChildren<QWidget*>())
      if (Shown(child)) texts << child;
  }
  for (const TSkinPart& part : parts) {
    if (part.Name != u"TitleBand") continue;
    bool titled = false;
    for (QWidget* w : texts)
      if (!ShownText(w).isEmpty() && TextArea(w).intersects(part.Area)) titled = true;
    if (!titled) faults << QStringLiteral("%1: the title band %2 is empty").arg(pageName, Rect(part.Area));
  }
  return faults;
}

// The skin's logos, as painted, stand clear of the page's controls.
QStringList SkinLogoFaults(TForm_Main* page, const QString& pageName, const std::vector<TSkinPart>& parts) {
  QStringList faults;
  for (const TSkinPart& part : parts) {
    if (!part.Name.startsWith(u"ImageLogo")) continue;
    for (QWidget* control : page->FormControls())
      if (Shown(control) && control->parentWidget() == Form_Draw && control->geometry().intersects(part.Area))
        faults << QStringLiteral("%1/%2 %3 lies over the skin's %4 %5")
                      .arg(pageName, NameOf(control), Rect(control->geometry()), part.Name, Rect(part.Area));
  }
  return faults;
}

// The rows a grid shows with data, in screen coordinates.
QRect GridRowsOnScreen(TAA_CustomDBGrid* grid) {
  TDataSet* data = grid->GetDataSource() ? grid->GetDataSource()->DataSet() : nullptr;
  if (!data || !data->Active() || data->RecordCount() <= 0) return {};
  QRect rows;
  const int first = grid->TitleOffset();
  for (int r = first; r < first + data->RecordCount() && r < grid->RowCount(); ++r) {
    const QRect cell = grid->GetCellBounds(grid->IndicatorOffset(), r);
    if (cell.isEmpty()) continue;
    rows |= QRect(0, cell.top(), grid->viewport()->width(), cell.height());
  }
  return rows.isEmpty() ? rows : QRect(grid->viewport()->mapToGlobal(rows.topLeft()), rows.size());
}

// A control the user clicks: a button of Qt's (push, tool, check and radio buttons) or of the
// program's own (the skinned buttons, the window's caption buttons).
bool IsButton(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const TAA_ButtonEx*>(w) ||
         qobject_cast<const TCaptionButton*>(w);
}

// Windows of the program shown over the main window (popups, hints) keep off every button the
// user may reach for (the page's, the section buttons, the bottom bar's, the window's caption
// buttons) and off the rows of the page's grids.
QStringList CoveringWindowFaults(TForm_Main* page, const QString& pageName) {
  QStringList faults;
  QList<QPair<QRect, QString>> kept;
  const QList<QWidget*> pageControls = page->FormControls();
  for (QWidget* b : Form_Draw->findChildren<QWidget*>()) {
    // The popups' own buttons lie in windows of their own.
    if (!IsButton(b) || b->window() != Form_Draw || !Shown(b) || !b->isVisible()) continue;
    // Where it shows: a button scrolled partly out of its area counts by what is left in view.
    const QRect seen = b->visibleRegion().boundingRect();
    if (seen.isEmpty()) continue;
    bool ofPage = false;
    for (QWidget* control : pageControls)
      if (control == b || control->isAncestorOf(b)) ofPage = true;
    kept << qMakePair(QRect(b->mapToGlobal(seen.topLeft()), seen.size()),
                      (ofPage ? pageName : QStringLiteral("TForm_Draw")) + u'/' + NameOf(b));
  }
  for (QWidget* control : page->FormControls()) {
    if (!Shown(control) || control->parentWidget() != Form_Draw) continue;
    QList<TAA_CustomDBGrid*> grids = control->findChildren<TAA_CustomDBGrid*>();
    if (auto* grid = qobject_cast<TAA_CustomDBGrid*>(control)) grids << grid;
    for (TAA_CustomDBGrid* grid : std::as_const(grids))
      if (grid->isVisible())
        if (const QRect rows = GridRowsOnScreen(grid); !rows.isEmpty())
          kept << qMakePair(rows, QStringLiteral("the rows of %1/%2").arg(pageName, NameOf(grid)));
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == Form_Draw || !window->isVisible() || window->isModal()) continue;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::ToolTip || type == Qt::Popup || type == Qt::Desktop) continue;
    const QRect area = window->frameGeometry();
    for (const auto& [rect, what] : kept)
      if (area.intersects(rect))
        faults << QStringLiteral("the window %1 %2 lies over %3 %4").arg(NameOf(window), Rect(area), what, Rect(rect));
  }
  return faults;
}

}  // namespace

QStringList WindowLayoutFaults(QWidget* window, const QString& where) {
  QStringList faults;
  if (!window) return {QStringLiteral("no window")};
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!Shown(child) || child->isWindow()) continue;
    const QString text = TextFault(child);
    if (!text.isEmpty() && !IntendedElision(where + u'/' + NameOf(child))) faults << where + u'/' + NameOf(child) + QStringLiteral(": ") + text;
  }
  CheckInside(window, where, faults);
  faults.removeIf(OpenFault);
  return faults;
}

QStringList PrintedTextFaults(TppCustomReport* report, const QString& where) {
  QStringList faults;
  if (!report) return {QStringLiteral("no report")};
  static const QRegularExpression letterOrDigit(QStringLiteral("[\\p{L}\\p{N}]"));
  for (TppComponent* component : report->AllComponents()) {
    auto* label = dynamic_cast<TppLabel*>(component);
    if (!label || !label->Visible() || label->Caption.trimmed().isEmpty()) continue;
    const QString name = where + u'/' + (label->Name().isEmpty() ? QStringLiteral("label") : label->Name());
    const int width = label->Bounds().width();
    if (label->WordWrap) {
      for (const QString& word : label->Caption.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (ppTextWidth(label->Font, word) > width)
          faults << QStringLiteral("%1: the word \"%2\" of \"%3\" is broken over two lines (%4 of %5 um)")
                        .arg(name, word, label->Caption.simplified()).arg(ppTextWidth(label->Font, word)).arg(width);
      const QStringList lines = ppWrapText(label->Font, label->Caption, width);
      for (const QString& line : lines)
        if (lines.size() > 1 && !line.trimmed().isEmpty() && !letterOrDigit.match(line).hasMatch())
          faults << QStringLiteral("%1: \"%2\" leaves \"%3\" alone on a line").arg(name, label->Caption.simplified(), line.trimmed());
    } else if (!label->AutoSize) {
      int needed = 0;
      for (const QString& line : label->Caption.split(u'\n')) needed = std::max(needed, ppTextWidth(label->Font, line));
      if (needed > width)
        faults << QStringLiteral("%1: \"%2\" needs %3 of its %4 um").arg(name, label->Caption.simplified()).arg(needed).arg(width);
    }
  }
  return faults;
}

QStringList PageLayoutFaults(TForm_Main* page) {
  QStringList faults;
  if (!page || !Form_Draw) return {QStringLiteral("no page")};
  const QString pageName = page->PageClass() ? page->PageClass()->ClassName : QString::fromLatin1(page->metaObject()->className());
  const std::vector<TSkinPart> parts = PageSkinParts(page);
  const QRect frame = PageFrame(parts);
  // The logo as the user saw it painted, before a grab below paints the background anew.
  faults << SkinLogoFaults(page, pageName, Form_Draw->PaintedSkinParts);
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
    if (const QString small = SmallTextFault(control); !small.isEmpty()) faults << name + QStringLiteral(": ") + small;
    if (auto* grid = qobject_cast<TAA_CustomDBGrid*>(control)) faults << GridTitleFaults(grid, name) << GridBandFaults(grid, name);
    CheckInside(control, name, faults);
    faults << UnderAnotherFaults(control, name);
  }
  for (QWidget* own : {static_cast<QWidget*>(Form_Draw->Label_Project), static_cast<QWidget*>(Form_Draw->Label_Top_Left),
                       static_cast<QWidget*>(Form_Draw->Label_TitleStep), static_cast<QWidget*>(Form_Draw->Label_Header_Title)})
    faults << UnderAnotherFaults(own, QStringLiteral("TForm_Draw/") + NameOf(own));
  {
    QList<QWidget*> top;
    for (QWidget* control : page->FormControls())
      if (control->parentWidget() == Form_Draw) top << control;
    faults << RunIntoFaults(top, [&pageName](QWidget* w) { return pageName + u'/' + NameOf(w); });
  }
  faults << CaptionCoveredFaults(parts) << EmptyTitleBandFaults(page, pageName, parts);
  faults << CoveringWindowFaults(page, pageName);
  if (shownControls == 0 && !dynamic_cast<TPlaceholderPage*>(page))
    faults << pageName + QStringLiteral(": shows no control of its own");
  faults.removeIf(OpenFault);
  return faults;
}

QStringList LookupListFaults(TAA_JvDBLookupList* list, const QString& where) {
  QStringList faults;
  TDataLink* link = list ? list->ListLink() : nullptr;
  TField* field = list ? list->DisplayField() : nullptr;
  // A list of pictures (its display field a blob) shows no text.
  if (!link || !field || field->IsBlob() || list->LookupDisplay().contains(u';') || !list->isVisible()) return faults;
  const QFontMetrics fm(list->font());
  const int old = link->ActiveRecord();
  for (int row = 0; row < link->RecordCount(); ++row) {
    link->SetActiveRecord(row);
    QImage picture;
    int margin = 0;
    if (list->OnGetImage) list->OnGetImage(list, false, picture, margin);
    const QString text = field->DisplayText();
    const int needed = std::max(margin, 0) + 2 + fm.horizontalAdvance(text);
    if (needed > list->viewport()->width())
      faults << QStringLiteral("%1: the list's row \"%2\" needs %3 px of %4").arg(where, text).arg(needed).arg(list->viewport()->width());
  }
  link->SetActiveRecord(old);
  return faults;
}

}  // namespace qvtest
