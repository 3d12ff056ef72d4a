/*
 * Keeps the latest message of a page, shows it in one of three ways, and keeps hints from covering
 * modal dialogs. ShowMessage stores the text in LastMessage; without a control it blinks
 * MessageButton or fills MessageWindow, with one it puts a TAA_ToolTip beside it.
 * ToggleMessageWindow opens the window from LastMessage, so that must be set first. An empty text,
 * or a program that is not in the foreground, clears what is shown instead. Separately,
 * KeepHintsUnderModals installs an application-wide filter that puts away hints which do not
 * belong to the modal dialog.
 */
#include "app/ui/uMessage_Manager.h"

#include "Comp/ui/AA_ButtonEx.h"
#include "app/ui/uForm_Draw.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uUiServices.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QToolTip>

namespace {

// Qt's own tip class is private, so it is recognised by name.
bool isHint(const QWidget* w) {
  return w->isWindow() && (w->property(kHintProperty).toBool() || w->inherits("QTipLabel"));
}

// Starts with w itself and crosses window borders, since a dialog's parent chain goes on to its
// owner. A balloon owned by the main window fails this walk and is then judged by its anchor.
bool inside(const QWidget* w, const QWidget* modal) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (p == modal) return true;
  // A balloon owned by the main window beside a control of the dialog belongs to the dialog.
  if (const auto* anchor = qobject_cast<const QWidget*>(w->property(kHintAnchorProperty).value<QObject*>()); anchor && anchor != w)
    return inside(anchor, modal);
  return false;
}

void putAway(QWidget* hint) {
  if (hint->inherits("QTipLabel")) QToolTip::hideText();
  else hint->close();
}

// Only watches: it returns false in each case, so the Show event still reaches its window.
class THintsUnderModals : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !w->isWindow()) return false;
    if (w->isModal()) {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top != w && top->isVisible() && isHint(top) && !inside(top, w)) putAway(top);
    } else if (isHint(w)) {
      const QWidget* modal = QApplication::activeModalWidget();
      // Put away once its showing is over: a window hidden within its own show event stays mapped.
      if (modal && !inside(w, modal))
        QMetaObject::invokeMethod(w, [hint = QPointer<QWidget>(w)] {
          if (hint && hint->isVisible()) putAway(hint);
        }, Qt::QueuedConnection);
    }
    return false;
  }
};

}  // namespace

void KeepHintsUnderModals() {
  static THintsUnderModals* filter = nullptr;
  // Further calls do nothing, and a call made before the application exists can be repeated later.
  if (filter || !qApp) return;
  filter = new THintsUnderModals;
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
}

TAA_ToolTip::TAA_ToolTip(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty(kHintProperty, true);
  closeTimer_.setSingleShot(true);
  connect(&closeTimer_, &QTimer::timeout, this, [this] {
    hide();
    // Deferred, because this runs inside the tip's own timer signal.
    if (AutoFree) deleteLater();
  });
}

void TAA_ToolTip::ShowAt(QWidget* control) {
  const QFontMetrics fm(font());
  const QString body = Prompt.join('\n');
  const QRect text = fm.boundingRect(QRect(0, 0, 320, 10000), Qt::TextWordWrap, body);
  // Leaves 12 pixels on each side and the title's line above the body: a body of 200 by 32, a
  // shorter title and a font height of 16 give 224 by 76.
  resize(qMax(text.width(), fm.horizontalAdvance(Title)) + 24, text.height() + fm.height() + 28);
  if (control) {
    const QPoint anchor = control->mapToGlobal(QPoint(control->width() / 2, control->height()));
    // The pointer's tip is painted at x 16, so for a control centred at 500 the balloon starts at
    // 484.
    move(anchor.x() - 16, anchor.y() + 2);
  }
  if (parentWidget()) OwnerPosition = parentWidget()->window()->pos();
  // Must be set before the test below, because inside() reads the anchor.
  setProperty(kHintAnchorProperty, QVariant::fromValue<QObject*>(control));
  // Over a modal dialog other than its own it would hide the dialog's texts: not shown at all.
  if (const QWidget* modal = QApplication::activeModalWidget(); modal && !inside(this, modal)) {
    closeTimer_.stop();
    hide();
    if (AutoFree) deleteLater();
    return;
  }
  qApp->removeEventFilter(this);
  qApp->installEventFilter(this);
  show();
  raise();
  if (AutoCloseMode && TimeOut > 0) closeTimer_.start(TimeOut);
}

bool TAA_ToolTip::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && isVisible()) {
    const auto* window = qobject_cast<QWidget*>(watched);
    if (window && window != this && window->isWindow() && window->isModal()) {
      closeTimer_.stop();
      hide();
      qApp->removeEventFilter(this);
      if (AutoFree) deleteLater();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TAA_ToolTip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half pixels put the outline on pixel centres; simplified() later merges body and pointer
  // so that no line is drawn between them.
  path.addRoundedRect(QRectF(0.5, 8.5, width() - 1, height() - 9), 6, 6);
  path.moveTo(12, 9);
  path.lineTo(16, 1);
  path.lineTo(24, 9);
  p.fillPath(path, BackGroundColor.isValid() ? BackGroundColor : QColor(255, 255, 225));
  p.setPen(QColor(90, 90, 90));
  p.drawPath(path.simplified());
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  const QFontMetrics fm(font());
  p.drawText(QRect(12, 12, width() - 24, fm.height()), Qt::AlignLeft, Title);
  p.setFont(font());
  p.drawText(QRect(12, 14 + fm.height(), width() - 24, height()), Qt::TextWordWrap, Prompt.join('\n'));
}

TForm_Message::TForm_Message(QWidget* owner) : TForm_Ancestor_Popup(owner) {
  setObjectName("Form_Message");
  resize(402, 211);
  Image_Icon2 = new QLabel(this);
  Image_Icon2->setObjectName("Image_Icon2");
  Image_Icon2->setGeometry(8, 8, 32, 32);
  if (const QPixmap* exclam = FormResource()->Picture("ImageIdle_Exclam")) Image_Icon2->setPixmap(*exclam);
  Label_Title->move(48, 14);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  Memo->setGeometry(8, 48, 385, 154);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont memoFont("DejaVu Sans");
  // Evaluated left to right in integers: 36 / 3 = 12 pixels, where 4 / 3 first would give 9.
  memoFont.setPixelSize(9 * 4 / 3);
  Memo->setFont(memoFont);
  Memo->setStyleSheet("QPlainTextEdit { color: black; background: rgb(250, 250, 245); }");
}

// appendPlainText starts a new paragraph by itself, so trailing line ends are cut: "a\r\n\r\n"
// becomes "a". Without Replace, earlier messages stay above the new one.
int TForm_Message::InitPopup(QObject*) {
  if (Replace) Memo->clear();
  QString line = Text;
  while (line.endsWith("\r\n")) line.chop(2);
  Memo->appendPlainText(line);
  return 0;
}

TMessage_Manager::TMessage_Manager() {
  BlinkTimer.setInterval(600);
  connect(&BlinkTimer, &QTimer::timeout, this, &TMessage_Manager::BlinkTick);
  IsForeground = [] {
    QWidget* main = UiMainWindow();
    if (main && main->isMinimized()) return false;
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
  };
}

TMessage_Manager* MessageManager() {
  static TMessage_Manager* manager = new TMessage_Manager;
  return manager;
}

void TMessage_Manager::AttachButton(const QString& windowTitle, TAA_ButtonEx* button) {
  MessageButton = button;
  WindowTitle = windowTitle;
  if (!button) return;
  button->OnClick = [this](QObject* sender) { ToggleMessageWindow(sender); };
  // Shown only while there is a message to open: without one its window would be empty. The
  // tag keeps it so when its page is shown again.
  SetControlTag(button, LastMessage.isEmpty() ? 2 : 0);
}

QList<TAA_ToolTip*> TMessage_Manager::ToolTips() const {
  QList<TAA_ToolTip*> tips;
  // Hidden tips are left out: they may already be waiting for deletion, and one reused then would
  // soon vanish.
  if (QWidget* main = UiMainWindow())
    for (TAA_ToolTip* tip : main->findChildren<TAA_ToolTip*>(Qt::FindDirectChildrenOnly))
      if (!tip->isHidden()) tips << tip;
  return tips;
}

void TMessage_Manager::ShowMessage(const QString& text, bool openNow, bool replace, QWidget* control, int balloonIcon,
                                   int tipKind) {
  // Clear(false) also empties LastMessage and deletes an open window, so nothing is kept for the
  // return to the foreground.
  if (text.isEmpty() || !IsForeground || !IsForeground()) {
    Clear(false);
    return;
  }
  LastMessage = text;
  if (!control) {
    if (MessageButton) SetControlTag(MessageButton, 0);
    if (openNow || MessageWindow) {
      // An open window takes the text at once; otherwise the toggle can only open one, as
      // MessageWindow is null there.
      if (MessageWindow) {
        MessageWindow->Replace = replace;
        MessageWindow->Text = text;
        MessageWindow->InitPopup(this);
      } else {
        ToggleMessageWindow(MessageButton);
      }
    } else {
      // A new blinking starts on the bright skin, whatever the last one stopped on.
      if (!BlinkTimer.isActive()) BlinkOn = false;
      BlinkTimer.start();
    }
    return;
  }
  QWidget* main = UiMainWindow();
  if (!main) return;
  TAA_ToolTip* tip = nullptr;
  // A visible balloon with the same text is placed again and its timeout restarted, instead of
  // stacking a second one.
  for (TAA_ToolTip* existing : ToolTips())
    if (existing->Prompt.join('\n').trimmed() == text.trimmed()) tip = existing;
  if (!tip) tip = new TAA_ToolTip(main);
  tip->AutoFree = true;
  tip->TimeOut = 4000;
  tip->BackGroundColor = balloonIcon == 1 ? QColor(219, 225, 240) : QColor(227, 188, 174);
  tip->BalloonIcon = balloonIcon;
  tip->Title = ApplicationTitle();
  tip->Prompt = QStringList{text};
  tip->ToolTipKind = tipKind;
  tip->ShowAt(control);
  if (balloonIcon == 2 || balloonIcon == 3) QApplication::beep();
  QApplication::processEvents();
}

void TMessage_Manager::Clear(bool forgetButton) {
  ClearToolTips(0);
  BlinkTimer.stop();
  LastMessage.clear();
  // Done before the pointer is dropped, as the button cannot be reached through it afterwards.
  if (MessageButton) SetControlTag(MessageButton, 2);
  if (forgetButton) {
    MessageButton = nullptr;
    WindowTitle.clear();
  }
  if (MessageWindow) {
    delete MessageWindow.data();
    MessageWindow = nullptr;
  }
  QApplication::processEvents();
}

void TMessage_Manager::ClearToolTips(int tipKind) {
  // Kind 0 matches every tip. Hiding first takes a tip out of ToolTips() while its deletion is
  // pending.
  for (TAA_ToolTip* tip : ToolTips())
    if (tipKind == 0 || tip->ToolTipKind == tipKind) {
      tip->hide();
      tip->deleteLater();
    }
}

void TMessage_Manager::MoveToolTips() {
  QWidget* main = UiMainWindow();
  if (!main) return;
  for (TAA_ToolTip* tip : ToolTips()) {
    // Shifts by the distance the main window moved: when that goes from 100, 100 to 130, 90, a tip
    // at 500, 300 goes to 530, 290. Storing the new position makes the next call add just the new
    // distance.
    tip->move(tip->pos() + main->pos() - tip->OwnerPosition);
    tip->OwnerPosition = main->pos();
    tip->raise();
  }
}

void TMessage_Manager::ToggleMessageWindow(QObject*) {
  BlinkTimer.stop();
  SkinButton(MessageButton, 34);
  if (MessageWindow) {
    MessageWindow->close();
    MessageWindow = nullptr;
    return;
  }
  if (LastMessage.isEmpty()) return;  // nothing to show
  auto* window = new TForm_Message(nullptr);
  MessageWindow = window;
  window->SetCaption(WindowTitle);
  window->Text = LastMessage;
  window->InitPopup(this);
  window->PlacePopup();
  window->show();
}

void TMessage_Manager::BlinkTick() {
  // The timer stops itself once there is nothing to draw attention to: the button is gone or
  // hidden, or the window is open.
  if (!MessageButton || MessageButton->isHidden() || MessageWindow) {
    BlinkTimer.stop();
    return;
  }
  // A fresh blinking starts with BlinkOn false, so its first tick shows skin 35, the next 34, 600
  // ms apart.
  BlinkOn = !BlinkOn;
  SkinButton(MessageButton, BlinkOn ? 35 : 34);
}

// moc's code for the classes of uMessage_Manager.h, compiled in this unit rather than a unit of its own.
#include "moc_uMessage_Manager.cpp"
