/*
 * Builds a borderless modal message box by hand, from font metrics and two tables, and runs it
 * until it is answered. ShowMessageDialog makes a new TMessageForm for each showing, centres it
 * and calls exec(); clicks, Escape and the auto-close timer end in done() with a modal result,
 * which decides whether the loop shows the box again. The countdown keeps Yes and OK disabled, and
 * reject() respects that while GiveWay() does not. TDialogsGiveWay filters the application's
 * events while it lives and closes modal windows, open or newly shown.
 */
#include "app/ui/uMessageDialog.h"

#include "app/ui/uLog.h"
#include "app/ui/uUiServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <cmath>


namespace {

// The enum value TMsgDlgType is used as the row index, so the rows must keep the enum's order. Row
// 4, mtCustom, has no key: its title is the application's and it shows no icon.
struct TypeInfo {
  const char* key;
  const char* fallback;
  QStyle::StandardPixmap icon;
  bool hasIcon;
};
const TypeInfo kTypes[] = {
    {"SMsgDlgWarning", "Avertissement", QStyle::SP_MessageBoxWarning, true},
    {"SMsgDlgError", "Erreur", QStyle::SP_MessageBoxCritical, true},
    {"SMsgDlgInformation", "Information", QStyle::SP_MessageBoxInformation, true},
    {"SMsgDlgConfirm", "Confirmation", QStyle::SP_MessageBoxQuestion, true},
    {nullptr, nullptr, QStyle::SP_MessageBoxInformation, false},
    {"SMsgDlgReminder", "Information", QStyle::SP_MessageBoxInformation, true},
    {"SMsgDlgOutOfRange", "Avertissement", QStyle::SP_MessageBoxWarning, true},
};

struct ButtonDef {
  const char* name;
  const char* key;
  const char* fallback;
  int result;
};
// Row n belongs to bit n of TMsgDlgButtons: mbCancel is 1 << 3 and finds row 3. The bit is not the
// result, as Yes is bit 0 but returns mrYes, 6. Help carries mrNone, so clicking it closes the box
// with 0.
const ButtonDef kButtons[] = {
    {"Yes", "SMsgDlgYes", "&Oui", mrYes},
    {"No", "SMsgDlgNo", "&Non", mrNo},
    {"OK", "SMsgDlgOK", "OK", mrOk},
    {"Cancel", "SMsgDlgCancel", "Annuler", mrCancel},
    {"Abort", "SMsgDlgAbort", "&Terminer", mrAbort},
    {"Retry", "SMsgDlgRetry", "&R\u00e9essayer", mrRetry},
    {"Ignore", "SMsgDlgIgnore", "&Ignorer", mrIgnore},
    {"All", "SMsgDlgAll", "&Tout", mrAll},
    {"NoToAll", "SMsgDlgNoToAll", "&Non a tout", mrNoToAll},
    {"YesToAll", "SMsgDlgYesToAll", "&Oui \u00e0 tout", mrYesToAll},
    {"Help", "SMsgDlgHelp", "&Aide", mrNone},
};
constexpr int kButtonCount = 11;

QString Translated(const char* key, const char* fallback) {
  const QString text = UiGetText(QString::fromLatin1(key));
  return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

// Multiplying as double avoids int overflow, and halves round away from zero: MulDiv(50, 7, 4) is
// 87.5 and gives 88.
int MulDiv(int a, int b, int c) { return int(std::lround(double(a) * b / c)); }

// The message: word wrap, and for a word wider than the line (a path or a host name pasted in)
// a break anywhere, which a label alone never makes: the dialog would grow as wide as the word.
class TMessageText : public QLabel {
 public:
  using QLabel::QLabel;
  bool BreakAnywhere = false;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!BreakAnywhere) return QLabel::paintEvent(event);
    // Drawn with the same flags the constructor measured with, so the lines break where the
    // label's height expects them.
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignTop | kAnywhereFlags, text());
  }

 public:
  static constexpr int kAnywhereFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::TextExpandTabs;
};

}  // namespace

QString MessageDialogTitle(TMsgDlgType type) {
  const TypeInfo& info = kTypes[type];
  return info.key ? Translated(info.key, info.fallback) : ApplicationTitle();
}

QString MessageDialogCaption(int buttonBit) { return Translated(kButtons[buttonBit].key, kButtons[buttonBit].fallback); }

int MessageDialogResult(int buttonBit) { return kButtons[buttonBit].result; }

// The order matters: the text is measured first, the labels are placed from that, the client size
// follows from the text box and the button row, and only then can the buttons be placed from the
// bottom edge. The default and escape choices and the countdown need buttons_ filled.
TMessageForm::TMessageForm(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int countdownSeconds,
                           int autoCloseMs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("MessageForm");
  const QFont messageFont = QApplication::font("QMessageBox");
  setFont(messageFont);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(211, 212, 213));
  setPalette(pal);

  // Dialog units from the average character width and height.
  const QFontMetrics fm(messageFont);
  const int cx = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
  const int cy = fm.height();
  // Horizontal units are quarters of cx. With cx 7 and cy 16, hMargin is 14, vMargin 16,
  // outerVMargin 32, vSpacing 20 and buttonHeight 28.
  const int hMargin = MulDiv(8, cx, 4), vMargin = MulDiv(8, cy, 8), outerVMargin = MulDiv(8, cy, 4);
  const int hSpacing = MulDiv(10, cx, 4), vSpacing = MulDiv(10, cy, 8);
  const int buttonHeight = MulDiv(14, cy, 8), buttonSpacing = MulDiv(4, cx, 4);
  int buttonWidth = MulDiv(50, cx, 4);
  for (int bit = 0; bit < kButtonCount; ++bit)
    if (buttons & (1 << bit))
      buttonWidth = qMax(buttonWidth, fm.horizontalAdvance(QString(MessageDialogCaption(bit)).remove('&')) + 8);

  const TypeInfo& info = kTypes[type];
  const QScreen* screen = QApplication::primaryScreen();
  const int halfScreen = screen ? screen->geometry().width() / 2 : 512;
  // The height of 100000 leaves room for long texts. Word wrap cannot split a single word, so a
  // result wider than halfScreen means one word does not fit, and the text is measured again with
  // breaks anywhere.
  QRect textRect = fm.boundingRect(QRect(0, 0, halfScreen, 100000), Qt::TextWordWrap | Qt::TextExpandTabs, text);
  const bool breakAnywhere = textRect.width() > halfScreen;
  if (breakAnywhere) textRect = fm.boundingRect(QRect(0, 0, halfScreen, 100000), TMessageText::kAnywhereFlags, text);
  // The label wraps on its own: a little slack keeps it from breaking a line the measure kept whole.
  textRect.setWidth(textRect.width() + 4);
  // Nor does the dialog grow past the screen's height: a longer text scrolls.
  const int screenHeight = screen ? screen->availableGeometry().height() : 768;
  // Solves the client height formula below for the text, less the header. With cy 16 and 768
  // pixels of screen: (768 - 28 - 40 - 64) / 1.2 = 530, less 76 leaves 454, which makes a dialog
  // 677 high. The lower bound cy keeps at least one line visible.
  const int maxTextHeight = qMax(cy, int((screenHeight - buttonHeight - 2 * vSpacing - 2 * outerVMargin) / 1.2) -
                                         (vMargin + 40 + vSpacing));
  const bool scrolls = textRect.height() > maxTextHeight;
  const int scrollBarWidth = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  int iconTextWidth = textRect.width() + scrollBarWidth;
  if (info.hasIcon) iconTextWidth += 32 + hSpacing;
  const int headerHeight = 40;

  TitleLabel = new QLabel(MessageDialogTitle(type), this);
  TitleLabel->setObjectName("TitleLabel");
  QFont titleFont = messageFont;
  titleFont.setBold(true);
  TitleLabel->setFont(titleFont);
  TitleLabel->setAlignment(Qt::AlignCenter);
  QPalette titlePal = TitleLabel->palette();
  titlePal.setColor(QPalette::WindowText, QColor(209, 26, 26));
  TitleLabel->setPalette(titlePal);
  TitleLabel->adjustSize();
  TitleLabel->move(hSpacing + 32, vMargin);
  if (info.hasIcon) {
    IconImage = new QLabel(this);
    IconImage->setObjectName("Image");
    IconImage->setPixmap(style()->standardIcon(info.icon).pixmap(32, 32));
    IconImage->setGeometry(hMargin, vMargin, 32, 32);
  }
  auto* messageText = new TMessageText(text, this);
  messageText->BreakAnywhere = breakAnywhere;
  MessageLabel = messageText;
  MessageLabel->setObjectName("Message");
  MessageLabel->setWordWrap(true);
  MessageLabel->setTextFormat(Qt::PlainText);
  const QRect textPlace(hMargin, vMargin + headerHeight + vSpacing, textRect.width(), textRect.height());
  MessageLabel->setGeometry(textPlace);
  if (scrolls) {
    auto* area = new QScrollArea(this);
    area->setObjectName("MessageScroll");
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    // setWidget() moves the label into the area's viewport, which is why textBox below is two
    // parents up from it.
    area->setWidget(MessageLabel);
    area->setGeometry(textPlace.x(), textPlace.y(), textPlace.width() + scrollBarWidth, maxTextHeight);
  }
  QWidget* const textBox = scrolls ? MessageLabel->parentWidget()->parentWidget() : MessageLabel;
  if (layoutDirection() == Qt::RightToLeft) textBox->move(0, textBox->y());

  int buttonCount = 0;
  for (int bit = 0; bit < kButtonCount; ++bit)
    if (buttons & (1 << bit)) ++buttonCount;
  const int buttonsWidth = buttonCount * buttonWidth + qMax(0, buttonCount - 1) * buttonSpacing;
  const int clientWidth = qMax(iconTextWidth, buttonsWidth) + hMargin;
  const int clientHeight =
      int(std::lround(textBox->height() * 1.2)) + buttonHeight + 2 * vSpacing + 2 * outerVMargin;
  resize(clientWidth, clientHeight);
  TitleLabel->resize(qMax(TitleLabel->width(), clientWidth - 2 * TitleLabel->x()), TitleLabel->height());

  int left = (clientWidth - buttonsWidth) / 2;
  for (int bit = 0; bit < kButtonCount; ++bit) {
    if (!(buttons & (1 << bit))) continue;
    auto* button = new QPushButton(MessageDialogCaption(bit), this);
    button->setObjectName(kButtons[bit].name);
    // With auto-default on, a focused button would take Enter itself; off, the key reaches
    // keyPressEvent unless the button is the default one.
    button->setAutoDefault(false);
    button->setGeometry(left, clientHeight - buttonHeight - 8, buttonWidth, buttonHeight);
    left += buttonWidth + buttonSpacing;
    const int result = kButtons[bit].result;
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    buttons_.push_back({button, button->text(), result});
  }
  defaultButton_ = Button(mrOk) ? Button(mrOk) : Button(mrYes) ? Button(mrYes) : Button(mrRetry);
  if (defaultButton_) {
    defaultButton_->setDefault(true);
    defaultButton_->setFocus();
  }
  // Escape prefers Cancel, then No, then OK: for mbYesNo it returns mrNo. With none of these, as
  // for Abort, Retry and Ignore, no button stands for it and the result is mrCancel.
  escapeButton_ = Button(mrCancel) ? Button(mrCancel) : Button(mrNo) ? Button(mrNo) : Button(mrOk);
  escapeResult_ = escapeButton_ ? (escapeButton_ == Button(mrCancel) ? mrCancel : escapeButton_ == Button(mrNo) ? mrNo : mrOk)
                                : mrCancel;

  // Dragging works from the dialog and everything drawn on it.
  for (QLabel* label : findChildren<QLabel*>()) label->installEventFilter(this);

  CountdownTimer.setInterval(1000);
  connect(&CountdownTimer, &QTimer::timeout, this, &TMessageForm::CountdownTick);
  if (countdownSeconds > 0) {
    for (ButtonInfo& b : buttons_)
      if (b.result == mrYes || b.result == mrOk) b.button->setEnabled(false);
    // One more than asked, because the tick called right here takes one off: 5 becomes 6, shows
    // "(5s)" at once, and the buttons are enabled on the fifth timeout.
    countdown_ = countdownSeconds + 1;
    CountdownTick();
    CountdownTimer.start();
  }
  if (autoCloseMs > 0) {
    AutoCloseTimer.setSingleShot(true);
    AutoCloseTimer.setInterval(autoCloseMs);
    connect(&AutoCloseTimer, &QTimer::timeout, this, [this] { done(mrCancel); });
    AutoCloseTimer.start();
  }
}

QPushButton* TMessageForm::Button(int modalResult) const {
  for (const ButtonInfo& b : buttons_)
    if (b.result == modalResult) return b.button;
  return nullptr;
}

void TMessageForm::CountdownTick() {
  // One decrement per second, whether Yes, OK or both count down.
  --countdown_;
  // Each text is built from the stored caption, so suffixes do not pile up: "OK (2s)", "OK (1s)",
  // then "OK".
  for (ButtonInfo& b : buttons_) {
    if (b.result != mrYes && b.result != mrOk) continue;
    if (countdown_ > 0) {
      b.button->setText(b.caption + " (" + QString::number(countdown_) + "s)");
    } else {
      b.button->setText(b.caption);
      b.button->setEnabled(true);
    }
  }
  if (countdown_ <= 0) {
    CountdownTimer.stop();
    // The default button could not hold the focus while disabled.
    if (defaultButton_ && defaultButton_->isEnabled()) defaultButton_->setFocus();
  }
}

// QDialog also calls this when the window is asked to close. It is refused while the countdown
// holds the escape button, which happens when that is OK; Cancel and No are not disabled by it.
void TMessageForm::reject() {
  if (escapeButton_ && !escapeButton_->isEnabled()) return;
  done(escapeResult_);
}

void TMessageForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // A focused button wins over the default one. A disabled target does nothing, and the key is
    // still consumed, so QDialog does not pick a button of its own.
    QPushButton* target = qobject_cast<QPushButton*>(focusWidget());
    if (!target) target = defaultButton_;
    if (target && target->isEnabled()) target->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TMessageForm::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.setPen(QColor(109, 109, 109));
  painter.drawRect(0, 0, width() - 1, height() - 1);
  painter.setPen(QColor(179, 179, 179));
  painter.drawRect(1, 1, width() - 3, height() - 3);
}

// Receives the labels' events. Mouse events go to the dialog's own drag handlers and stop here;
// local coordinates differ between label and dialog, but the handlers read global ones.
bool TMessageForm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      mousePressEvent(static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::MouseMove:
      mouseMoveEvent(static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::MouseButtonRelease:
      mouseReleaseEvent(static_cast<QMouseEvent*>(event));
      return true;
    default:
      return QDialog::eventFilter(watched, event);
  }
}

void TMessageForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) drag_.Press(event->globalPosition().toPoint());
}

void TMessageForm::mouseMoveEvent(QMouseEvent* event) { drag_.Move(this, event->globalPosition().toPoint()); }

void TMessageForm::mouseReleaseEvent(QMouseEvent*) { drag_.Release(); }

namespace {
// TMessageForm is tried first because it is a QDialog too, and its GiveWay() passes a running
// countdown where reject() would refuse.
void giveWay(QWidget* modal) {
  if (auto* message = qobject_cast<TMessageForm*>(modal))
    message->GiveWay();
  else if (auto* dialog = qobject_cast<QDialog*>(modal))
    dialog->reject();
  else
    modal->close();
  // One that refuses (a box without an escape button) is hidden, which ends its loop all the same.
  if (modal->isVisible()) modal->hide();
}
}  // namespace

TDialogsGiveWay::TDialogsGiveWay(QObject* parent) : QObject(parent) {
  // Installed before the open dialogs close, so a dialog shown as a consequence of that is caught
  // as well. Qt drops the filter when this object is destroyed.
  qApp->installEventFilter(this);
  CloseOpenDialogs();
}

void TDialogsGiveWay::CloseOpenDialogs() {
  // Closing one modal window uncovers the next. The loop also ends when the same one stays active,
  // or after 20 rounds, so windows that keep reopening cannot hold it for ever.
  for (int i = 0; i < 20; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) break;
    giveWay(modal);
    if (QApplication::activeModalWidget() == modal) break;
  }
}

bool TDialogsGiveWay::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    // The widget is the timer's context object, so the delayed call is dropped if the dialog is
    // destroyed first.
    auto* widget = static_cast<QWidget*>(watched);
    // Closed from its own event loop: closed while it is being shown, exec() would wait for ever.
    if (widget->isWindow() && widget->isModal()) QTimer::singleShot(0, widget, [widget] { giveWay(widget); });
  }
  return QObject::eventFilter(watched, event);
}

// Each showing is a new form, so its countdown and auto-close start afresh. With maxShowings 3 and
// repeatWhile mrNo, the answers No, No, Yes return mrYes after the third box. The default
// repeatWhile, -1, equals no TModalResult, so the first answer ends the loop.
int ShowMessageDialog(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int countdownSeconds,
                      int maxShowings, int repeatWhile, int autoCloseMs) {
  if (type < mtWarning || type > mtOutOfRange) type = mtCustom;
  int result = mrNone;
  for (int shown = 0; shown < maxShowings; ++shown) {
    const TUiServices& services = UiServices();
    QWidget* owner = services.MessageDialogOwner ? services.MessageDialogOwner() : QApplication::activeWindow();
    TMessageForm dialog(text, type, buttons, countdownSeconds, autoCloseMs, owner);
    const QRect centre = owner && owner->isVisible() ? owner->frameGeometry()
                         : QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                         : QRect(0, 0, 1024, 768);
    dialog.move(centre.center() - dialog.rect().center());
    if (services.OnMessageDialogShown) services.OnMessageDialogShown(dialog);
    result = dialog.exec();
    if (result != repeatWhile) break;
  }
  return result;
}

void ShowLoggedMessage(const QString& text, TMsgDlgType type) {
  // Logged before the dialog blocks, so the line does not wait for the user's answer.
  WriteLogLine(text);
  ShowMessageDialog(text, type, mbOK);
}

// moc's code for the classes of uMessageDialog.h, compiled in this unit rather than a unit of its own.
#include "moc_uMessageDialog.cpp"
