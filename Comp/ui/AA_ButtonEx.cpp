/*
 * Draws a button from one of its state pictures, or as a framed box, and turns mouse events into
 * its down state and clicks. The mouse, enter and leave handlers keep the pressed, down and hover
 * flags; CurrentPicture maps those, with the enabled and waiting states, to a picture at each
 * paint. Pictures are set one by one or fetched from a source on first need and remembered. A
 * click is raised at the end of the release handler, once the flags are settled.
 */
#include "Comp/ui/AA_ButtonEx.h"

#include <algorithm>

#include <QBitmap>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <utility>

TAA_ButtonEx::TAA_ButtonEx(QWidget* parent) : QWidget(parent) {
  resize(70, 25);
  color_ = palette().color(QPalette::Base);
  setAttribute(Qt::WA_Hover, false);
  repeatTimer_.setInterval(300);
  // A repeat tick only reaches the button's own empty handling: it raises nothing.
  connect(&repeatTimer_, &QTimer::timeout, this, [] {});
}

void TAA_ButtonEx::SetAutoSize(bool value) {
  if (autoSize_ == value) return;
  // The resize to the picture's size happens in paintEvent, not here.
  autoSize_ = value;
  update();
}

void TAA_ButtonEx::SetAutoRepeat(bool value) {
  autoRepeat_ = value;
  UpdateRepeatTimer();
}

void TAA_ButtonEx::SetWaiting(bool value) {
  if (waiting_ == value) return;
  waiting_ = value;
  update();
}

void TAA_ButtonEx::SetDown(bool value) {
  if (down_ == value) return;
  down_ = value;
  UpdateRepeatTimer();
  update();
}

void TAA_ButtonEx::SetTwoState(bool value) {
  if (twoState_ == value) return;
  twoState_ = value;
  // Down can outlast the mouse only in a two-state button, so leaving that mode releases it and
  // ends toggling as well.
  if (!value) {
    toggle_ = false;
    down_ = false;
    UpdateRepeatTimer();
  }
  update();
}

void TAA_ButtonEx::SetToggle(bool value) {
  toggle_ = value;
  // Toggling needs two-state, or the release would lift the button again. Turning toggle off
  // leaves two-state on.
  if (value) SetTwoState(true);
}

void TAA_ButtonEx::SetAlignment(Qt::Alignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  update();
}

void TAA_ButtonEx::SetPaintMode(TPaintMode value) {
  if (paintMode_ == value) return;
  paintMode_ = value;
  update();
}

void TAA_ButtonEx::SetCaption(const QString& value) {
  caption_ = value;
  update();
}

void TAA_ButtonEx::SetColor(const QColor& value) {
  color_ = value;
  update();
}

void TAA_ButtonEx::SetFontColor(const QColor& value) {
  fontColor_ = value;
  update();
}

void TAA_ButtonEx::SetPictureIdle(const QPixmap* picture) {
  SetPicture(TButtonPicture::Idle, picture);
  update();
}

void TAA_ButtonEx::SetPicture(TButtonPicture state, const QPixmap* picture) {
  pictures_[int(state)] = picture;
  // Marks the state as known, so a source is no longer asked for it, even when the picture is
  // null.
  asked_ |= 1u << int(state);
}

void TAA_ButtonEx::SetPictureSource(TButtonPictureSource source) {
  source_ = std::move(source);
  // With a source all bits are cleared and each state is asked anew; without one all are set, so
  // Picture does not call an empty function. Pictures set earlier are forgotten either way.
  asked_ = source_ ? 0u : ~0u;
  for (const QPixmap*& picture : pictures_) picture = nullptr;
  update();
}

// Down is 2, so its bit is 4. A null answer is remembered like any other and not asked for again.
// The cache is mutable because asking for a picture counts as reading.
const QPixmap* TAA_ButtonEx::Picture(TButtonPicture state) const {
  const unsigned bit = 1u << int(state);
  if (!(asked_ & bit)) {
    asked_ |= bit;
    pictures_[int(state)] = source_(state);
  }
  return pictures_[int(state)];
}

const QPixmap* TAA_ButtonEx::CurrentPicture() const {
  using P = TButtonPicture;
  if (!isEnabled() || waiting_) return Picture(P::Disabled);
  // Must precede the DownOver rule: a toggle button going down shows Over while the mouse is held,
  // and DownOver once the release clears pressed_.
  if (toggle_ && pressed_ && down_ && hover_) return Picture(P::Over);
  if (down_ && hover_) return Picture(P::DownOver);
  if (!down_ && hover_) return Picture(P::Over);
  if (down_) return Picture(P::Down);
  return Picture(P::Idle);
}

void TAA_ButtonEx::paintEvent(QPaintEvent*) {
  const QPixmap* picture = CurrentPicture();
  if (!picture) return;  // no picture reference: neither picture nor caption
  QPainter painter(this);
  const bool drawnDisabled = !isEnabled() || waiting_;
  if (!picture->isNull()) {
    if (autoSize_ && (picture->width() > 0 || picture->height() > 0)) {
      const QSize wanted(picture->width() > 0 ? picture->width() : width(),
                         picture->height() > 0 ? picture->height() : height());
      // Resizing only on a difference ends the cycle: the resize brings another paint, which finds
      // the sizes equal.
      if (wanted != size()) resize(wanted);
    }
    if (paintMode_ == TPaintMode::pmTransparent) {
      // The mask goes on a copy because the picture belongs to someone else. Pixels of the top
      // left pixel's colour become transparent, and the result is scaled to the whole button.
      QPixmap copy = *picture;
      const QColor key = picture->toImage().pixelColor(0, 0);
      copy.setMask(picture->createMaskFromColor(key, Qt::MaskInColor));
      painter.drawPixmap(rect(), copy);
    } else if (stretchAcross_ && !autoSize_ && picture->width() < width()) {
      const double ratio = picture->devicePixelRatio();
      const int w = int(picture->width() / ratio), h = int(picture->height() / ratio), top = (height() - h) / 2;
      // Neither end takes more than half the picture, so the middle cannot get a negative width. A
      // picture 40 wide on a button of 100 with offset 24 gives left 20 and right 8, and the 12
      // between are stretched to 72.
      const int left = std::clamp(alignmentOffset_, 0, w / 2), right = std::min(8, w / 2);
      // Positions are in logical units, while a pixmap's source rectangle is in device pixels,
      // hence the ratio.
      const auto source = [ratio, h](int x, int width) { return QRectF(x * ratio, 0, width * ratio, h * ratio); };
      painter.drawPixmap(QRectF(0, top, left, h), *picture, source(0, left));
      painter.drawPixmap(QRectF(left, top, width() - left - right, h), *picture, source(left, w - left - right));
      painter.drawPixmap(QRectF(width() - right, top, right, h), *picture, source(w - right, right));
    } else {
      painter.drawPixmap(0, (height() - picture->height()) / 2, *picture);
    }
  } else {
    // Reached with a picture object that holds no image; a null pointer has already ended the
    // paint.
    if (!transparent_) painter.fillRect(rect(), color_);
    const bool sunken = down_ && !drawnDisabled;
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const QColor topLeft = sunken ? shadow : light;
    const QColor bottomRight = sunken ? light : shadow;
    painter.setPen(topLeft);
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(bottomRight);
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
  }
  if (caption_.isEmpty()) return;
  painter.setFont(font());
  painter.setPen(drawnDisabled ? QColor(192, 192, 192) : fontColor_);
  painter.drawText(CaptionRect(), CaptionFlags(), caption_);
}

int TAA_ButtonEx::CaptionFlags() const {
  // No mnemonic processing: an ampersand is shown as such.
  return Qt::TextWordWrap | Qt::TextExpandTabs | int(alignment_ & Qt::AlignHorizontal_Mask);
}

QRect TAA_ButtonEx::CaptionRect() const {
  QRect area(0, -1, width(), height());
  if (alignment_ & Qt::AlignLeft) area.setLeft(area.left() + alignmentOffset_);
  if (alignment_ & Qt::AlignRight) area.setRight(area.right() - alignmentOffset_);
  const int flags = CaptionFlags();
  // The great height lets the wrapped lines run as long as they need. The width and flags must
  // match those used for drawing, or the lines would break elsewhere than measured.
  const QRect measured = QFontMetrics(font()).boundingRect(QRect(area.left(), 0, area.width(), 100000), flags, caption_);
  // With a height of 25 and a caption 13 high: -1 + 12 - 6 = 5.
  const int top = area.top() + area.height() / 2 - measured.height() / 2;
  return QRect(area.left(), top, area.width(), measured.height());
}

void TAA_ButtonEx::mousePressEvent(QMouseEvent* event) {
  // Cleared even when the press is ignored, so that an old double click cannot swallow a later
  // click.
  secondClick_ = false;
  if (Inactive() || event->button() != Qt::LeftButton) return;
  pressed_ = true;
  draggedOut_ = false;
  if (toggle_) {
    if (down_) pressed_ = false;  // already down: no click will follow
    else SetDown(true);
  } else if (twoState_) {
    // The state flips on the press; the release then leaves it alone.
    SetDown(!down_);
  } else {
    SetDown(true);
  }
  update();
}

void TAA_ButtonEx::mouseMoveEvent(QMouseEvent* event) {
  if (Inactive() || !pressed_) return;
  const bool inside = rect().contains(event->position().toPoint());
  // draggedOut_ makes each crossing of the edge act once, however many moves follow on the same
  // side.
  if (!inside && !draggedOut_) {
    draggedOut_ = true;
    SetDown(false);
  } else if (inside && draggedOut_) {
    draggedOut_ = false;
    SetDown(true);
  }
}

void TAA_ButtonEx::mouseReleaseEvent(QMouseEvent* event) {
  if (Inactive() || event->button() != Qt::LeftButton) return;
  // Read before pressed_ is cleared below. For a toggle button it is true only if this press
  // brought it down.
  const bool clickAllowed = toggle_ && pressed_;
  const bool second = std::exchange(secondClick_, false);
  pressed_ = false;
  draggedOut_ = false;
  if (!twoState_) SetDown(false);
  const QPointF p = event->position();
  const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() <= width() && p.y() <= height();
  update();
  // Comes last, so a click handler finds the button already released and its flags reset.
  if (inside && (clickAllowed || !toggle_) && !(oneShot_ && second)) RaiseClick();
}

void TAA_ButtonEx::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double-click is a second press for the state machine.
  mousePressEvent(event);
  // Set after the press handler, which clears it. A press that was ignored leaves pressed_ false,
  // so it does not count as a second click. On a one-shot button the first release clicks and the
  // release after this does not.
  secondClick_ = pressed_;
}

void TAA_ButtonEx::RaiseClick() {
  emit Click();
  if (OnClick) OnClick(this);
}

void TAA_ButtonEx::enterEvent(QEnterEvent*) {
  // An inactive button does not take hover, so becoming active under a resting pointer does not
  // light it up until the pointer enters again.
  if (hover_ || Inactive()) return;
  hover_ = true;
  update();
  if (OnMouseEnter) OnMouseEnter(this);
  UpdateRepeatTimer();
}

void TAA_ButtonEx::leaveEvent(QEvent*) {
  // Cleared before the inactive test, or a button left while waiting would still look hovered
  // afterwards.
  hover_ = false;
  if (Inactive()) return;
  update();
  if (OnMouseLeave) OnMouseLeave(this);
  UpdateRepeatTimer();
}

void TAA_ButtonEx::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // A disabled button gives up hover at once, which also stops the repeat timer below.
    if (!isEnabled()) hover_ = false;
    UpdateRepeatTimer();
    update();
  }
  QWidget::changeEvent(event);
}

void TAA_ButtonEx::UpdateRepeatTimer() {
  const bool run = autoRepeat_ && hover_ && down_;
  // Starting a running timer would restart its interval, so repeated calls leave it alone.
  if (run && !repeatTimer_.isActive()) repeatTimer_.start();
  if (!run) repeatTimer_.stop();
}

// moc's code for the classes of AA_ButtonEx.h, compiled in this unit rather than a unit of its own.
#include "moc_AA_ButtonEx.cpp"
