#include "app/ui/uForm_Ancestor_Popup.h"

#include "Comp/grids/AA_Grids.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "Comp/ui/CaptionButton.h"
#include "app/ui/uClick.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uResize.h"
#include "app/ui/uSkinManager.h"
#include "app/ui/uUiServices.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QLabel>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QShowEvent>
#include <QScrollArea>

#include <algorithm>

QWidget* TForm_Ancestor_Popup::OwnerWindow() { return UiMainWindow(); }

// The keyboard stays where the user types: a popup shows without becoming the active window, and
// one that is only read, clicked and scrolled never gets the keyboard from the window manager (nor
// when another window closes). One with controls the user types in takes it once clicked
// (setVisible).
TForm_Ancestor_Popup::TForm_Ancestor_Popup(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  Image_Background = new TImage(this);
  Image_Background->setObjectName("Image_Background");
  Image_Background->lower();
  Label_Title = new QLabel("TITLE", this);
  Label_Title->setObjectName("Label_Title");
  Label_Title->setGeometry(12, 8, 300, 20);
  // The skin's title band is light: a dark title reads on it.
  QPalette pal = Label_Title->palette();
  pal.setColor(QPalette::WindowText, QColor(40, 40, 40));
  Label_Title->setPalette(pal);
  QFont titleFont = Label_Title->font();
  titleFont.setBold(true);
  Label_Title->setFont(titleFont);
  Image_Icon = new QLabel(this);
  Image_Icon->setObjectName("Image_Icon");
  CaptionButton_Close = new TCaptionButton(this);
  CaptionButton_Close->setObjectName("CaptionButton_Close");
  CaptionButton_Close->SetForceSystemMetrics(false);
  CaptionButton_Close->resize(18, 18);
  CaptionButton_Close->move(0, 6);
  CaptionButton_Close->OnClick = [this](QObject*) { close(); };
  resize(300, 200);
}

void TForm_Ancestor_Popup::SetCaption(const QString& caption) {
  setWindowTitle(caption);
  Label_Title->setText(caption);
}

void TForm_Ancestor_Popup::SetIcon(const QString& picture) {
  const QPixmap* source = FormResource()->Picture(picture);
  if (!source || source->isNull()) return;
  constexpr int kSide = 22;
  const int square = std::min(source->width(), source->height());
  Image_Icon->setPixmap(
      source->copy(0, 0, square, square).scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  Image_Icon->setGeometry(8, 5, kSide, kSide);
  // The title keeps its right end.
  const QRect title = Label_Title->geometry();
  const int left = Image_Icon->geometry().right() + 1 + 6;
  Label_Title->setGeometry(left, title.y(), title.right() + 1 - left, title.height());
}

namespace {

// A control the user clicks: a button of Qt's or of the program's own (skinned, caption).
bool isButton(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const TAA_ButtonEx*>(w) ||
         qobject_cast<const TCaptionButton*>(w);
}

// The buttons of the main window, where they show on the screen: the page's and those of the
// window's bars (a popup's own buttons lie in its own window).
QList<QRect> shownButtons(const QWidget* main) {
  QList<QRect> areas;
  for (const QWidget* w : main->findChildren<QWidget*>()) {
    if (w->window() != main || !w->isVisible() || !isButton(w)) continue;
    const QRect seen = w->visibleRegion().boundingRect();
    if (!seen.isEmpty()) areas << QRect(w->mapToGlobal(seen.topLeft()), seen.size());
  }
  return areas;
}

// A control the user types in or moves with the keys: a read-only text, a grid without a cell to
// type in or a scrolled area only scrolls, which the mouse does.
bool takesKeys(const QWidget* w) {
  if (!(w->focusPolicy() & Qt::ClickFocus) || !w->isEnabled()) return false;
  if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(w)) return !text->isReadOnly();
  if (qobject_cast<const QAbstractItemView*>(w)) return true;
  if (const auto* grid = qobject_cast<const TAA_CustomGrid*>(w)) return grid->TakesTyping();
  return !qobject_cast<const QAbstractScrollArea*>(w);
}

}  // namespace

void TForm_Ancestor_Popup::setVisible(bool visible) {
  if (visible && !isVisible()) {
    const QList<QWidget*> children = findChildren<QWidget*>();
    const bool typed = std::any_of(children.cbegin(), children.cend(),
                                   [this](const QWidget* w) { return w->isVisibleTo(this) && takesKeys(w); });
    // Changed only while hidden (new flags remake the window).
    if (typed == windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) setWindowFlag(Qt::WindowDoesNotAcceptFocus, !typed);
  }
  QWidget::setVisible(visible);
}

void TForm_Ancestor_Popup::PlacePopup() {
  const QWidget* main = UiMainWindow();
  if (!main) return;
  // In the bottom right corner.
  const QRect client = main->geometry();
  MoveClearOfButtons(client.right() + 1 - width(), client.bottom() + 1);
}

void TForm_Ancestor_Popup::MoveClearOfButtons(int left, int bottom) {
  const QWidget* main = UiMainWindow();
  if (!main) return;
  const QRect client = main->geometry();
  // The page's toolbars, PREVIOUS, NEXT and CLOSE stay in reach while the popup is open.
  const QList<QRect> buttons = shownButtons(main);
  for (;;) {
    const QRect place(left, bottom - height(), width(), height());
    int raised = bottom;
    for (const QRect& button : buttons)
      if (place.intersects(button)) raised = std::min(raised, button.top() - 4);
    if (raised == bottom || raised - height() < client.top()) break;
    bottom = raised;
  }
  move(left, std::max(client.top(), bottom - height()));
}

void TForm_Ancestor_Popup::resizeEvent(QResizeEvent*) {
  Image_Background->setGeometry(rect());
  SkinManager()->PaintBackground(Image_Background, 9, 0, 2);
  SetRoundRegionInset(this, 19);
  CaptionButton_Close->move(width() - CaptionButton_Close->width() - CaptionButton_Close->y(), CaptionButton_Close->y());
  // The title ends before the close button, inside the popup.
  Label_Title->resize(std::max(0, CaptionButton_Close->x() - 4 - Label_Title->x()), Label_Title->height());
}

void TForm_Ancestor_Popup::showEvent(QShowEvent* event) {
  // Shown only now: a window manager that places a new window by its frame (i3 floats it with its
  // title bar where the window was asked for) lowers the popup by its decoration, over the
  // buttons it was put clear of. Moved again once placed, it goes where the program put it.
  if (!event->spontaneous()) {
    placedAt_ = pos();
    placing_ = 2;
  }
  // Controls of a subclass exist only now: hook dragging once on what it placed.
  if (!hooked_) {
    hooked_ = true;
    installEventFilter(this);
    dragSurfaces_.append(this);
    HookDragging(this);
  }
  QWidget::showEvent(event);
}

void TForm_Ancestor_Popup::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (!placing_ || !isVisible()) return;
  // The program's own moves say where it goes; the window manager's come as the window system's.
  if (!event->spontaneous()) {
    placedAt_ = pos();
    return;
  }
  if (pos() == placedAt_) {
    placing_ = 0;
    return;
  }
  --placing_;
  move(placedAt_);
}

void TForm_Ancestor_Popup::HookDragging(QWidget* parent) {
  const auto hook = [this](QObject* surface) {
    // A label the user clicks keeps its presses.
    if (IsClickable(surface)) return;
    surface->installEventFilter(this);
    dragSurfaces_.append(surface);
  };
  for (QObject* child : parent->children()) {
    if (qobject_cast<QLabel*>(child) || qobject_cast<TImage*>(child)) hook(child);
    else if (auto* scroll = qobject_cast<QScrollArea*>(child)) {
      hook(scroll->viewport());
      if (scroll->widget()) HookDragging(scroll->widget());
    }
  }
}

bool TForm_Ancestor_Popup::eventFilter(QObject* watched, QEvent* event) {
  // Only the popup's background and texts drag it: a subclass's filter on its controls passes
  // their presses on to them.
  // The user moves it from now on.
  if (event->type() == QEvent::MouseButtonPress) placing_ = 0;
  const bool surface = std::any_of(dragSurfaces_.cbegin(), dragSurfaces_.cend(),
                                   [watched](const QPointer<QObject>& s) { return s == watched; });
  if (surface && drag_.Filter(this, event)) return true;
  return QWidget::eventFilter(watched, event);
}

// moc's code for the classes of uForm_Ancestor_Popup.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_Ancestor_Popup.cpp"
