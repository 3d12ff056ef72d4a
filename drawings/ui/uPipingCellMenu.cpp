/*
 * Turns the document's menu model into a live QMenu. FillCellMenu walks the items and calls itself
 * for nested ones; an owner-drawn item becomes a QWidgetAction holding a TMenuEntryWidget, the
 * others become plain actions or submenus with a small drawn icon. A click on an owner-drawn
 * widget closes the menus and triggers its action, so both kinds reach the caller's click function
 * through the same signal. Measuring and painting take their text lines and list columns from the
 * same helpers, so a change there affects both.
 */
#include "drawings/ui/uPipingCellMenu.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/core/uDrawingTables.h"
#include "drawings/uDrawingObject.h"
#include "platform/sys/ErrorBoundary.h"

namespace {

constexpr int MaxListedUnits = 8;
const QColor SelectedFrame(189, 39, 46);

// The caption split at its first line break.
QStringList captionLines(const QString& caption) {
  const int at = caption.indexOf(QLatin1Char('\n'));
  return at < 0 ? QStringList{caption} : QStringList{caption.left(at), caption.mid(at + 1)};
}

// The room below the caption for the picture. The painted box is 3 less, because 3 is added to the
// total height and 6 taken off again: 57 for a base of 60, 34 for 37.
int baseHeight(const TCellMenuItem& item) { return item.PlannedUnit ? 37 : 60; }

int widest(const QStringList& lines, const QFontMetrics& fm) {
  int w = 0;
  for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
  return w;
}

// The unit list's geometry: its picture column and its two text columns.
struct TListColumns {
  int Picture = 0, First = 0, Second = 0;
};
TListColumns listColumns(const TCellMenuItem& item, const QFontMetrics& fm) {
  TListColumns c;
  // Scales the 80-wide picture column down to one text line: with a font height of 16, a base of
  // 60 gives 80 / 60 * 16, rounded to 21, and a base of 37 gives 35.
  c.Picture = static_cast<int>(std::lround(80.0 / baseHeight(item) * fm.height()));
  for (const QString& line : MenuEntryUnitLines(item)) {
    // A unit's caption is split at its line break into the two columns. A caption without a break
    // has no second part, and value(1) then yields an empty text of width 0.
    const QStringList parts = captionLines(line);
    c.First = std::max(c.First, fm.horizontalAdvance(parts.value(0)));
    c.Second = std::max(c.Second, fm.horizontalAdvance(parts.value(1)));
  }
  return c;
}

void drawPicture(QPainter& p, const QImage& picture, const QRect& box) {
  if (picture.isNull() || box.width() <= 0 || box.height() <= 0) return;
  // The picture keeps its proportions and is centred in what is left: one of 40 x 20 in a box of
  // 80 x 57 becomes 80 x 40 and starts 8 below the top.
  const QImage fitted = picture.scaled(box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  p.drawImage(QPoint(box.x() + (box.width() - fitted.width()) / 2, box.y() + (box.height() - fitted.height()) / 2), fitted);
}

// An owner-drawn entry: the model's caption, picture and units, framed in red while selected.
class TMenuEntryWidget : public QWidget {
 public:
  // The item is copied into the widget, so painting doesn't depend on the caller's list staying
  // alive.
  TMenuEntryWidget(const TCellMenuItem& item, QWidgetAction* action, QWidget* parent)
      : QWidget(parent), item_(item), action_(action) {
    setObjectName(item.Name);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setEnabled(item.Enabled);
  }
  QSize sizeHint() const override { return MeasureMenuEntry(item_, fontMetrics()); }
  void SetSubmenu(QMenu* submenu) { submenu_ = submenu; }
  QMenu* Submenu() const { return submenu_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QStringList lines = captionLines(item_.Caption);
    const bool list = !item_.Units.isEmpty();
    const int captionWidth = std::max(80, widest(lines, fm)) + (list ? 30 : 10);
    const int textHeight = fm.height() * static_cast<int>(lines.size());
    p.drawText(QRect(2, 2, captionWidth, textHeight), Qt::AlignHCenter | Qt::AlignTop, lines.join(QLatin1Char('\n')));
    const QRect pictureBox(2 + (captionWidth - 80) / 2, 2 + textHeight, 80, height() - textHeight - 6);
    drawPicture(p, item_.Picture, pictureBox);
    if (list) {
      const TListColumns c = listColumns(item_, fm);
      const QStringList shown = MenuEntryUnitLines(item_);
      const int row = fm.height() + 1;
      // The list is centred in the entry's height but never starts above 2.
      int y = std::max(2, (height() - row * static_cast<int>(shown.size())) / 2);
      const int x = 2 + captionWidth;
      for (int i = 0; i < shown.size(); ++i, y += row) {
        const QStringList parts = captionLines(shown[i]);
        // The closing line with the number left gets no picture: with 10 units it has index 8,
        // where a ninth unit exists but isn't listed.
        if (i < item_.Units.size() && i < MaxListedUnits)
          drawPicture(p, item_.Units[i].Picture, QRect(x, y, c.Picture, row));
        p.drawText(QRect(x + c.Picture, y, c.First + 5, row), Qt::AlignLeft | Qt::AlignVCenter, parts.value(0));
        p.drawText(QRect(x + c.Picture + c.First + 5, y, c.Second + 5, row), Qt::AlignLeft | Qt::AlignVCenter,
                   parts.value(1));
      }
    }
    if (selected_ && isEnabled()) {
      p.setPen(QPen(SelectedFrame, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
  }
  // Hovering opens the submenu without a click. Mouse and keyboard focus share one selected flag,
  // so leaving with the mouse also removes the frame of a focused entry.
  void enterEvent(QEnterEvent*) override {
    select(true);
    openSubmenu();
  }
  void leaveEvent(QEvent*) override { select(false); }
  void focusInEvent(QFocusEvent*) override { select(true); }
  void focusOutEvent(QFocusEvent*) override { select(false); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) activate();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
      activate();
    else
      QWidget::keyPressEvent(e);
  }

 private:
  void select(bool on) {
    if (selected_ == on) return;
    selected_ = on;
    update();
  }
  // Closes the whole menu, then runs the entry.
  void openSubmenu() {
    if (submenu_ && isEnabled() && !submenu_->isVisible()) submenu_->popup(mapToGlobal(rect().topRight()));
  }
  // The submenu is opened first, so an entry that isn't clickable still shows its toggles and the
  // menu stays open. For a clickable one, the parents of the widget and of the action are climbed
  // to close each QMenu met, outer menus included, before the action runs; the handler thus starts
  // after the menus were told to close.
  void activate() {
    openSubmenu();
    if (!isEnabled() || !item_.Clickable) return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (QMenu* m = qobject_cast<QMenu*>(w)) m->close();
    for (QObject* o = action_; o; o = o->parent())
      if (QMenu* m = qobject_cast<QMenu*>(o)) m->close();
    action_->trigger();
  }
  TCellMenuItem item_;
  QWidgetAction* action_;
  QMenu* submenu_ = nullptr;
  bool selected_ = false;
};

// The pictures of the plain entries, by the model's image index: 0 remove, 1 multikit, 2 header,
// 3 stopper, 4 pipe, 5 to 9 the pipe forms (4 and 5 straight, 6 to 9 the elbows north-west,
// north-east, south-west, south-east), 10 indoor units, 11 change-over boxes, 12 planned units.
QIcon menuImage(int index) {
  if (index < 0 || index > 12) return {};
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor pipe(0, 0, 255);
  p.setPen(QPen(pipe, 2));
  // The centre and the middles of the four sides, 1 pixel in from the edge of the 20 x 20 picture.
  // Index 6, for example, runs from the top middle to the centre and on to the left.
  const QPoint c(10, 10), n(10, 1), e(19, 10), so(10, 19), w(1, 10);
  switch (index) {
    case 0:
      p.setPen(QPen(QColor(189, 39, 46), 3));
      p.drawLine(4, 4, 16, 16);
      p.drawLine(16, 4, 4, 16);
      break;
    case 1:
      p.drawLine(n, c);
      p.drawLine(c, e);
      p.drawLine(c, so);
      p.setBrush(pipe);
      p.drawEllipse(c, 3, 3);
      break;
    case 2:
      p.drawLine(w, e);
      for (int x : {4, 10, 16}) p.drawLine(x, 10, x, 19);
      break;
    case 3:
      p.drawLine(n, c);
      p.setPen(QPen(Qt::black, 3));
      p.drawLine(4, 12, 16, 12);
      break;
    case 4: p.drawLine(n, so); break;
    case 5: p.drawLine(w, e); break;
    case 6: p.drawPolyline(QPolygon{n, c, w}); break;
    case 7: p.drawPolyline(QPolygon{n, c, e}); break;
    case 8: p.drawPolyline(QPolygon{so, c, w}); break;
    case 9: p.drawPolyline(QPolygon{so, c, e}); break;
    case 10:
    case 11:
    case 12:
      p.setPen(QPen(index == 11 ? QColor(255, 0, 0) : Qt::black, 1, index == 12 ? Qt::DashLine : Qt::SolidLine));
      p.drawRect(3, 4, 14, 11);
      if (index == 10) p.drawLine(6, 8, 14, 8);
      break;
    default: break;
  }
  return QIcon(pixmap);
}

}  // namespace

QStringList MenuEntryUnitLines(const TCellMenuItem& item) {
  QStringList lines;
  for (int i = 0; i < item.Units.size() && i < MaxListedUnits; ++i) lines << item.Units[i].Caption;
  if (item.Units.size() > MaxListedUnits)
    lines << QStringLiteral("... ") + QString::number(item.Units.size() - MaxListedUnits) + QLatin1Char(' ') +
                 DrawingText("_Text_More_IU", "more");
  return lines;
}

// With a font height of 16, a one-line caption 50 wide and no units gives 82 x 79: the width is
// raised to 80 plus 2, the height is 16 + 60 + 3. With 10 units the list has 9 lines of 17, so 153
// replaces the 76 and the height becomes 156.
QSize MeasureMenuEntry(const TCellMenuItem& item, const QFontMetrics& fm) {
  const QStringList lines = captionLines(item.Caption);
  int width = std::max(80, widest(lines, fm));
  int height = fm.height() * static_cast<int>(lines.size()) + baseHeight(item);
  if (!item.Units.isEmpty()) {
    const TListColumns c = listColumns(item, fm);
    height = std::max(height, (fm.height() + 1) * static_cast<int>(MenuEntryUnitLines(item).size()));
    width += c.Picture + c.First + c.Second + 5;
  }
  return QSize(width + 2 + (item.Units.isEmpty() ? 0 : 32), height + 3);
}

void FillCellMenu(QMenu* menu, const QList<TCellMenuItem>& items, const std::function<void(const TCellMenuItem&)>& click) {
  auto connectClick = [&](QAction* a, const TCellMenuItem& item) {
    if (!item.Clickable || !click) return;
    // click and item are captured by value because the action fires after FillCellMenu has
    // returned. With menu as context, the connection ends when the menu is destroyed.
    QObject::connect(a, &QAction::triggered, menu, [click, item] { sys::RunInBoundary([&] { click(item); }); });
  };
  for (const TCellMenuItem& item : items) {
    if (item.OwnerDrawn) {
      auto* a = new QWidgetAction(menu);
      a->setObjectName(item.Name);
      a->setEnabled(item.Enabled);
      auto* w = new TMenuEntryWidget(item, a, menu);
      if (!item.Items.isEmpty()) {
        // The item's own entry opens its label toggles beside it.
        auto* sub = new QMenu(w);
        sub->setObjectName(item.Name);
        FillCellMenu(sub, item.Items, click);
        // This submenu belongs to the widget and isn't attached to an action of the menu, so
        // choosing a toggle has to close the outer menu explicitly.
        QObject::connect(sub, &QMenu::triggered, menu, [menu] { menu->close(); });
        w->SetSubmenu(sub);
      }
      // The action takes ownership of the widget, and with it of the submenu made as its child.
      a->setDefaultWidget(w);
      menu->addAction(a);
      connectClick(a, item);
      if (item.Name.startsWith(QLatin1String("MNU_CH_")) || item.Name == QLatin1String("MNU_ITM")) menu->addSeparator();
      continue;
    }
    // The names listed here mark entries that are submenus even when they have no items; without
    // the test, an empty one would become a plain entry that could be clicked.
    if (!item.Items.isEmpty() || item.Name.startsWith(QLatin1String("MNU_MO_")) ||
        item.Name == QLatin1String("MNU_VIU") || item.Name == QLatin1String("MNU_PP_1")) {
      if (item.Items.isEmpty()) {
        // A submenu with nothing to offer stands greyed.
        QAction* a = menu->addAction(menuImage(item.Image), item.Caption);
        a->setObjectName(item.Name);
        a->setEnabled(false);
        continue;
      }
      QMenu* sub = menu->addMenu(menuImage(item.Image), item.Caption);
      sub->setObjectName(item.Name);
      // The name goes on the submenu and on its action, so a search by object name finds either.
      sub->menuAction()->setObjectName(item.Name);
      sub->setEnabled(item.Enabled);
      FillCellMenu(sub, item.Items, click);
      continue;
    }
    // A pipe form has no caption: its picture says it.
    QAction* a = menu->addAction(menuImage(item.Image), item.Caption);
    a->setObjectName(item.Name);
    a->setEnabled(item.Enabled);
    a->setCheckable(item.Checkable);
    a->setChecked(item.Checked);
    connectClick(a, item);
    if (item.Name == QLatin1String("MNU_DEL")) menu->addSeparator();
  }
}
