// Picture button: shows one of six state pictures (never owned) or a framed box, with a
// word-wrapped caption over it.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <functional>

class QPixmap;

enum class TPaintMode { pmNormal, pmCrop, pmTransparent };

// The button's picture states.
enum class TButtonPicture { Idle, Over, Down, DownOver, Disabled, Focus };
// Gives a state's picture (nullptr for none); its holder keeps the picture.
using TButtonPictureSource = std::function<const QPixmap*(TButtonPicture)>;

class TAA_ButtonEx : public QWidget {
  Q_OBJECT
 public:
  explicit TAA_ButtonEx(QWidget* parent = nullptr);

  // Raised once per release inside the button (see mouseReleaseEvent); `OnClick` is what pages
  // rebind, `Click` is the Qt signal for code that prefers connections.
  std::function<void(QObject* sender)> OnClick;
  // Raised when the pointer comes over an active button and when it leaves one.
  std::function<void(QObject* sender)> OnMouseEnter;
  std::function<void(QObject* sender)> OnMouseLeave;

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  bool AutoRepeat() const { return autoRepeat_; }
  void SetAutoRepeat(bool value);
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool value) { setEnabled(value); }
  bool Waiting() const { return waiting_; }
  void SetWaiting(bool value);
  bool Down() const { return down_; }
  void SetDown(bool value);
  bool TwoState() const { return twoState_; }
  void SetTwoState(bool value);
  bool Toggle() const { return toggle_; }
  void SetToggle(bool value);
  // A one-shot button (open a document, print) acts once for a double click: its second click
  // raises no click.
  bool OneShot() const { return oneShot_; }
  void SetOneShot(bool value) { oneShot_ = value; }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value) { transparent_ = value; }
  Qt::Alignment Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment value);  // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter
  int AlignmentOffset() const { return alignmentOffset_; }
  void SetAlignmentOffset(int value) { alignmentOffset_ = value; }
  // A picture narrower than the button is drawn across it: its left part (up to the alignment
  // offset: an icon) and its right end as they are, the part between stretched.
  bool StretchAcross() const { return stretchAcross_; }
  void SetStretchAcross(bool value) { stretchAcross_ = value; update(); }
  TPaintMode PaintMode() const { return paintMode_; }
  void SetPaintMode(TPaintMode value);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& value);
  // Where the caption is drawn, and how: word-wrapped beside the alignment's offset, its lines
  // centred a pixel above the middle.
  QRect CaptionRect() const;
  int CaptionFlags() const;
  QColor Color() const { return color_; }
  void SetColor(const QColor& value);
  QColor FontColor() const { return fontColor_; }
  void SetFontColor(const QColor& value);
  int Tag() const { return property("Tag").toInt(); }

  void SetPictureIdle(const QPixmap* picture);
  void SetPictureOver(const QPixmap* picture) { SetPicture(TButtonPicture::Over, picture); }
  void SetPictureDown(const QPixmap* picture) { SetPicture(TButtonPicture::Down, picture); }
  void SetPictureDownOver(const QPixmap* picture) { SetPicture(TButtonPicture::DownOver, picture); }
  void SetPictureDisabled(const QPixmap* picture) { SetPicture(TButtonPicture::Disabled, picture); }
  void SetPictureFocus(const QPixmap* picture) { SetPicture(TButtonPicture::Focus, picture); }
  const QPixmap* PictureFocus() const { return Picture(TButtonPicture::Focus); }
  // Every state's picture from `source`, asked once per state when the button first needs that
  // state's picture: a button never shown, or never hovered, draws none of those pictures.
  void SetPictureSource(TButtonPictureSource source);
  const QPixmap* Picture(TButtonPicture state) const;

  // The picture the next paint uses (first rule that applies).
  const QPixmap* CurrentPicture() const;
  bool Hover() const { return hover_; }
  bool RepeatTimerActive() const { return repeatTimer_.isActive(); }

 signals:
  void Click();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool Inactive() const { return !isEnabled() || waiting_ || !isVisible(); }
  void UpdateRepeatTimer();
  void RaiseClick();

  bool autoSize_ = true;
  bool stretchAcross_ = false;
  bool autoRepeat_ = false;
  bool waiting_ = false;
  bool down_ = false;
  bool twoState_ = false;
  bool toggle_ = false;
  bool transparent_ = false;
  bool oneShot_ = false;
  bool secondClick_ = false;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  int alignmentOffset_ = 0;
  TPaintMode paintMode_ = TPaintMode::pmNormal;
  QString caption_;
  QColor color_;
  QColor fontColor_ = Qt::black;

  void SetPicture(TButtonPicture state, const QPixmap* picture);

  TButtonPictureSource source_;
  mutable const QPixmap* pictures_[6] = {};
  mutable unsigned asked_ = ~0u;  // bit per state: its picture is known, the source is not asked

  bool hover_ = false;
  bool pressed_ = false;
  bool draggedOut_ = false;
  QTimer repeatTimer_;
};
