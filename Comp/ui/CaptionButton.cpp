/*
 * Draws a title-bar button with the style's own icons and turns a left press and release over it
 * into a click. The mouse handlers keep two flags, hot_ and captured_, from which paintEvent
 * chooses the raised, lit or sunken look. Size and mask are linked: resizeEvent first restores a
 * forced size, and only then rebuilds the mask for it.
 */
#include "Comp/ui/CaptionButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>

TCaptionButton::TCaptionButton(QWidget* parent) : QWidget(parent) {
  // Moves with no button down must arrive too: a release clears hot_, and the next move sets it
  // again.
  setMouseTracking(true);
  ApplySystemMetrics();
}

QSize TCaptionButton::SystemSize() {
  QStyle* style = QApplication::style();
  const int titleHeight = style->pixelMetric(QStyle::PM_TitleBarHeight);
  const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  const int buttonSize = style->pixelMetric(QStyle::PM_TitleBarButtonSize);
  // With a title height of 30, a button size of 20 and a frame of 4 this gives 30 - 2 - 2 = 26
  // wide and 30 - 4 = 26 high; neither goes below 8.
  const int width = qMax(buttonSize, titleHeight) - frame / 2 - 2;
  const int height = qMax(buttonSize, titleHeight) - frame;
  return QSize(qMax(width, 8), qMax(height, 8));
}

void TCaptionButton::SetButtonType(TCaptionButtonType value) {
  type_ = value;
  update();
}

void TCaptionButton::SetEnabled(bool value) {
  enabled_ = value;
  update();
}

void TCaptionButton::SetForceSystemMetrics(bool value) {
  forceSystemMetrics_ = value;
  ApplySystemMetrics();
}

void TCaptionButton::SetUseRegionRoundCorner(bool value) {
  roundCorner_ = value;
  ApplyRegion();
}

void TCaptionButton::ApplySystemMetrics() {
  // Switching the forced size off leaves the button at the size it has.
  if (forceSystemMetrics_) resize(SystemSize());
}

void TCaptionButton::ApplyRegion() {
  if (!roundCorner_) {
    clearMask();
    return;
  }
  // Rectangle to (client width + 1, client height + 1) with 2 x 2 elliptic corners.
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), 1, 1);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void TCaptionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyle::StandardPixmap icon = QStyle::SP_TitleBarCloseButton;
  switch (type_) {
    case TCaptionButtonType::cbtClose: icon = QStyle::SP_TitleBarCloseButton; break;
    case TCaptionButtonType::cbtHelp: icon = QStyle::SP_TitleBarContextHelpButton; break;
    case TCaptionButtonType::cbtMax: icon = QStyle::SP_TitleBarMaxButton; break;
    case TCaptionButtonType::cbtMin: icon = QStyle::SP_TitleBarMinButton; break;
    case TCaptionButtonType::cbtRestore: icon = QStyle::SP_TitleBarNormalButton; break;
  }
  QStyleOptionButton option;
  option.initFrom(this);
  option.rect = rect();
  option.state = QStyle::State_Raised;
  if (enabled_) option.state |= QStyle::State_Enabled;
  if (hot_) option.state |= QStyle::State_MouseOver;
  if (captured_ && hot_) option.state = (option.state & ~QStyle::State_Raised) | QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
  const QIcon::Mode mode = !enabled_ ? QIcon::Disabled : hot_ ? QIcon::Active : QIcon::Normal;
  // Leaves two pixels free on each side of the icon.
  const QPixmap pixmap = style()->standardIcon(icon, &option, this).pixmap(size() - QSize(4, 4), mode);
  painter.drawPixmap((width() - pixmap.width()) / 2, (height() - pixmap.height()) / 2, pixmap);
}

void TCaptionButton::resizeEvent(QResizeEvent*) {
  // A button that follows the system's metrics takes its size back whoever resized it.
  if (forceSystemMetrics_ && size() != SystemSize()) {
    // This resize brings a second resizeEvent with the right size, and that one sets the mask.
    resize(SystemSize());
    return;
  }
  ApplyRegion();
}

void TCaptionButton::enterEvent(QEnterEvent*) {
  if (!hot_) {
    hot_ = true;
    update();
  }
}

void TCaptionButton::leaveEvent(QEvent*) {
  // A held press keeps the button lit when the pointer leaves; the release clears hot_.
  if (captured_) return;
  hot_ = false;
  update();
}

void TCaptionButton::mouseMoveEvent(QMouseEvent*) {
  if (!hot_) {
    hot_ = true;
    update();
  }
}

void TCaptionButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) captured_ = true;
  update();
}

void TCaptionButton::mouseReleaseEvent(QMouseEvent* event) {
  // The release of any mouse button ends the press, but only the left one, inside the button,
  // makes a click. The flags are reset before the click goes out, so its handlers find the button
  // at rest.
  const bool wasCaptured = captured_;
  captured_ = false;
  hot_ = false;
  update();
  if (wasCaptured && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit Click();
    if (OnClick) OnClick(this);
  }
}

void TCaptionButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::StyleChange) ApplySystemMetrics();
  QWidget::changeEvent(event);
}

// moc's code for the classes of CaptionButton.h, compiled in this unit rather than a unit of its own.
#include "moc_CaptionButton.cpp"
