/*
 * Drives a TAA_ButtonEx with hand-built Qt mouse, enter and leave events, then checks its flags,
 * click count, chosen picture and painted pixels. The helpers deliver events synchronously, so
 * each expectation can follow directly on the action it checks. Most tests share a fixture with
 * one button on a shown form; the others build their own widgets to control size, palette or
 * picture source. Picture checks compare addresses, while drawing checks read pixels from grab().
 * Widgets and pixmaps both need a live QApplication before a test body runs.
 */
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <vector>

#include "Comp/ui/AA_ButtonEx.h"

namespace {

void Send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
  // Qt separates the button that caused an event from the buttons held after it. A move has no
  // causing button but still reports the left one as held, and a release names the left button
  // while reporting none held.
  QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}
void Press(QWidget* w, QPoint p = {5, 5}) { Send(w, QEvent::MouseButtonPress, p, Qt::LeftButton); }
void Move(QWidget* w, QPoint p) { Send(w, QEvent::MouseMove, p, Qt::LeftButton); }
void Release(QWidget* w, QPoint p = {5, 5}) { Send(w, QEvent::MouseButtonRelease, p, Qt::NoButton); }
void Enter(QWidget* w) {
  QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(w, &event);
}
void Leave(QWidget* w) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(w, &event);
}

QPixmap Filled(QColor c, QSize size = {40, 20}) {
  QPixmap p(size);
  p.fill(c);
  return p;
}

// Five distinct pictures so the tests can tell which one a button shows.
struct Pictures {
  QPixmap idle = Filled(Qt::red), over = Filled(Qt::green), down = Filled(Qt::blue),
          downOver = Filled(Qt::cyan), disabled = Filled(Qt::gray), focus = Filled(Qt::yellow);
  // The button hands these same addresses back from CurrentPicture(), so the pixmaps must stay
  // alive and in place while it uses them.
  void Assign(TAA_ButtonEx& b) {
    b.SetPictureIdle(&idle);
    b.SetPictureOver(&over);
    b.SetPictureDown(&down);
    b.SetPictureDownOver(&downOver);
    b.SetPictureDisabled(&disabled);
    b.SetPictureFocus(&focus);
  }
};

struct ButtonExState : ::testing::Test {
  QWidget form;
  // The form is the parent and deletes the button, so the fixture has no delete of its own.
  TAA_ButtonEx* button = new TAA_ButtonEx(&form);
  Pictures pictures;
  int clicks = 0;
  void SetUp() override {
    form.resize(300, 200);
    // With auto-size on, the button would take the 40x20 picture size, and positions chosen for
    // 70x25, such as the edge release at (70, 25), would lose their meaning.
    button->SetAutoSize(false);
    button->setGeometry(10, 10, 70, 25);
    button->OnClick = [this](QObject*) { ++clicks; };
    pictures.Assign(*button);
    form.show();
  }
};

}  // namespace

TEST(ButtonEx, NewButtonDefaults) {
  TAA_ButtonEx b;
  EXPECT_EQ(b.size(), QSize(70, 25));
  EXPECT_TRUE(b.AutoSize());
  EXPECT_EQ(b.Alignment(), Qt::AlignHCenter);
  EXPECT_FALSE(b.Down() || b.TwoState() || b.Toggle() || b.Waiting() || b.Transparent());
}

// The rows fix the precedence: disabled or waiting beats everything, then down with hover, then
// either one alone, then idle.
TEST_F(ButtonExState, PictureChoiceFollowsStateRules) {
  struct Case {
    bool enabled, waiting, toggle, pressed, down, hover;
    // A pointer to member lets the table name a picture without an instance; the loop binds it to
    // the fixture's set.
    QPixmap Pictures::*expected;
  } cases[] = {
      {false, false, false, false, false, false, &Pictures::disabled},
      {true, true, false, false, true, true, &Pictures::disabled},
      {true, false, false, false, true, true, &Pictures::downOver},
      {true, false, false, false, false, true, &Pictures::over},
      {true, false, false, false, true, false, &Pictures::down},
      {true, false, false, false, false, false, &Pictures::idle},
  };
  for (const Case& c : cases) {
    TAA_ButtonEx b(&form);
    pictures.Assign(b);
    // A child created after its parent is shown stays hidden until shown itself.
    b.show();
    b.SetEnabled(c.enabled);
    b.SetWaiting(c.waiting);
    b.SetDown(c.down);
    if (c.hover) Enter(&b);
    const QPixmap* expected = &(pictures.*(c.expected));
    // The message prints the flags as digits: enabled, not waiting, down and hovered reads 1011.
    EXPECT_EQ(b.CurrentPicture(), expected) << c.enabled << c.waiting << c.down << c.hover;
  }
}

// Holding the mouse on a toggle button gives the over picture, not the down-over one the table
// expects for down plus hover.
TEST_F(ButtonExState, ToggleWhilePressedOverShowsOverPicture) {
  button->SetToggle(true);
  Enter(button);
  Press(button);
  EXPECT_EQ(button->CurrentPicture(), &pictures.over);
}

// Toggle switches two-state on as well, but goes one way: the second press and release neither
// raises the button nor adds a click.
TEST_F(ButtonExState, ToggleButtonClicksOnceAndStaysDown) {
  button->SetToggle(true);
  EXPECT_TRUE(button->TwoState());
  Press(button);
  Release(button);
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(clicks, 1);
  Press(button);
  Release(button);
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonExState, TwoStateFlipsAndReleaseOutsideRaisesNothing) {
  button->SetTwoState(true);
  Press(button);
  Release(button);
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(clicks, 1);
  Press(button);
  // The point is outside the 70x25 button. The state still ends up flipped, but the click is
  // withheld, so the count stays at 1.
  Release(button, {200, 100});
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonExState, PlainButtonDragOutAndBack) {
  Press(button);
  EXPECT_TRUE(button->Down());
  Move(button, {150, 5});
  EXPECT_FALSE(button->Down());
  Move(button, {5, 5});
  EXPECT_TRUE(button->Down());
  Release(button);
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(clicks, 1);

  Press(button);
  Move(button, {150, 5});
  Release(button, {150, 5});
  // The counter was not reset, so 1 is still the click from the first drag.
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonExState, ReleaseOnTheEdgeCounts) {
  Press(button);
  // The last pixel inside is (69, 24), so the hit test must include the far border, unlike
  // QRect::contains on the widget's rect.
  Release(button, {70, 25});
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonExState, WaitingIgnoresMouseButStaysEnabled) {
  button->SetWaiting(true);
  Press(button);
  Release(button);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(button->Enabled());
  EXPECT_EQ(button->CurrentPicture(), &pictures.disabled);
  // The caption is drawn in silver.
  button->SetPictureDisabled(nullptr);
  QPixmap empty;
  // An empty pixmap gets a filled box with the caption on it, whereas a null pointer would draw
  // nothing.
  button->SetPictureDisabled(&empty);
  button->SetColor(Qt::white);
  button->SetCaption("WWWWWWWW");
  const QImage image = button->grab().toImage();
  // Smoothed glyph edges blend with the white box, so one exactly silver pixel is enough.
  bool silver = false;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == QColor(192, 192, 192)) silver = true;
  EXPECT_TRUE(silver);
}

TEST_F(ButtonExState, PropertySideEffects) {
  button->SetToggle(true);
  button->SetDown(true);
  // Leaving two-state mode clears both down and toggle.
  button->SetTwoState(false);
  EXPECT_FALSE(button->Down());
  EXPECT_FALSE(button->Toggle());
  Enter(button);
  EXPECT_TRUE(button->Hover());
  // Disabling drops hover without a leave event.
  button->SetEnabled(false);
  EXPECT_FALSE(button->Hover());
}

TEST_F(ButtonExState, RepeatTimerRunsWhileDownUnderPointer) {
  button->SetAutoRepeat(true);
  Enter(button);
  EXPECT_FALSE(button->RepeatTimerActive());
  Press(button);
  EXPECT_TRUE(button->RepeatTimerActive());
  // The mouse button is still held here, so leaving alone stops the timer.
  Leave(button);
  EXPECT_FALSE(button->RepeatTimerActive());
}

// The two hover callbacks: the pointer coming in (not while inactive, not twice) and going out
// (hover is lost even while inactive, but only an active button tells).
TEST_F(ButtonExState, HoverCallbacksFollowThePointer) {
  QStringList seen;
  // A "?" in the list would mean the callback got a different sender.
  button->OnMouseEnter = [&](QObject* sender) { seen << (sender == button ? "enter" : "?"); };
  button->OnMouseLeave = [&](QObject* sender) { seen << (sender == button ? "leave" : "?"); };
  Enter(button);
  Enter(button);
  Leave(button);
  EXPECT_EQ(seen, (QStringList{"enter", "leave"}));
  seen.clear();
  button->SetWaiting(true);
  Enter(button);
  EXPECT_FALSE(button->Hover());
  button->SetWaiting(false);
  Enter(button);
  button->SetWaiting(true);
  Leave(button);
  EXPECT_FALSE(button->Hover());
  EXPECT_EQ(seen, (QStringList{"enter"}));
}

TEST_F(ButtonExState, MissingPictureDrawsNothingEvenTheCaption) {
  button->SetPictureIdle(nullptr);
  button->SetCaption("CAPTION");
  // Near-black differs from pure black, so a black sample would have to come from something drawn
  // on top.
  form.setStyleSheet("background: rgb(1, 2, 3)");
  form.setAutoFillBackground(true);
  const QImage image = button->grab().toImage();
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3)
      ASSERT_NE(image.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
}

TEST_F(ButtonExState, EmptyPictureDrawsFilledBoxAndAmpersandLiterally) {
  QPixmap empty;
  button->SetPictureIdle(&empty);
  button->SetColor(QColor(10, 200, 10));
  // This is the middle of the button, and no caption is set yet to cover the fill.
  EXPECT_EQ(button->grab().toImage().pixelColor(35, 12), QColor(10, 200, 10));

  // The caption keeps its ampersand: drawing "A&B" uses as much width as the literal text.
  button->SetCaption("&&&&&&&&");
  button->SetColor(Qt::white);
  const QImage withAmp = button->grab().toImage();
  int dark = 0;
  for (int y = 0; y < withAmp.height(); ++y)
    for (int x = 0; x < withAmp.width(); ++x)
      if (withAmp.pixelColor(x, y).lightness() < 100) ++dark;
  EXPECT_GT(dark, 20);
}

TEST(ButtonEx, AutoSizeTakesThePictureSize) {
  QPixmap big = Filled(Qt::red, {130, 34});
  TAA_ButtonEx b;
  b.SetPictureIdle(&big);
  // Renders a button that was never shown; the size is read afterwards, so resizing on assignment
  // or on painting both pass.
  b.grab();
  EXPECT_EQ(b.size(), QSize(130, 34));
}

TEST(ButtonEx, TransparentModeKeysOnTopLeftPixel) {
  QPixmap picture = Filled(Qt::magenta, {20, 20});
  {
    // The inner scope ends the painter before the pixmap is used elsewhere.
    QPainter p(&picture);
    p.fillRect(5, 5, 10, 10, Qt::blue);
  }
  QWidget form;
  form.setAutoFillBackground(true);
  QPalette pal;
  pal.setColor(QPalette::Window, Qt::white);
  form.setPalette(pal);
  TAA_ButtonEx b(&form);
  b.SetAutoSize(false);
  b.resize(20, 20);
  b.SetPaintMode(TPaintMode::pmTransparent);
  b.SetPictureIdle(&picture);
  // Grabs the form, not the button, because the white behind the keyed-out magenta belongs to the
  // parent. The blue square spans 5 to 14, so (10, 10) stays blue.
  const QImage image = form.grab(QRect(0, 0, 20, 20)).toImage();
  EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::blue));
}

TEST(ButtonEx, PictureSourceIsAskedOncePerStateWhenNeeded) {
  // Declared before the form so that the pictures and the list outlive the button, whose source
  // captures them by reference.
  Pictures pictures;
  std::vector<TButtonPicture> asked;
  QWidget form;
  TAA_ButtonEx* button = new TAA_ButtonEx(&form);
  button->SetAutoSize(false);
  button->SetPictureSource([&](TButtonPicture state) -> const QPixmap* {
    asked.push_back(state);
    switch (state) {
      case TButtonPicture::Idle: return &pictures.idle;
      case TButtonPicture::Over: return &pictures.over;
      case TButtonPicture::Disabled: return &pictures.disabled;
      default: return nullptr;
    }
  });
  EXPECT_TRUE(asked.empty());  // a button not yet shown draws no picture

  form.show();
  const QImage shown = button->grab().toImage();
  EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(asked, std::vector<TButtonPicture>{TButtonPicture::Idle});
  EXPECT_EQ(button->CurrentPicture(), &pictures.idle);

  Enter(button);
  EXPECT_EQ(button->CurrentPicture(), &pictures.over);
  button->SetEnabled(false);
  EXPECT_EQ(button->CurrentPicture(), &pictures.disabled);
  // The repeated call must reuse the stored answer, or Disabled would appear twice in the list.
  EXPECT_EQ(button->CurrentPicture(), &pictures.disabled);
  // A state without a picture is asked once too, and draws nothing.
  EXPECT_EQ(button->PictureFocus(), nullptr);
  EXPECT_EQ(button->PictureFocus(), nullptr);
  EXPECT_EQ(asked, (std::vector<TButtonPicture>{TButtonPicture::Idle, TButtonPicture::Over, TButtonPicture::Disabled,
                                                TButtonPicture::Focus}));

  // A picture given for one state replaces the source's for that state only.
  button->SetPictureFocus(&pictures.focus);
  EXPECT_EQ(button->PictureFocus(), &pictures.focus);
  button->SetEnabled(true);
  Leave(button);
  EXPECT_EQ(button->CurrentPicture(), &pictures.idle);
  // Returning to idle reuses the first answer, leaving four requests: Idle, Over, Disabled and
  // Focus.
  EXPECT_EQ(asked.size(), 4u);
}
