/*
 * Drives small Qt widgets with hand-made events, size changes, pixel grabs and scroll positions,
 * then checks their public state. Each test builds its own widgets, so nothing carries over from
 * one to the next. QApplication::sendEvent delivers before it returns, which lets the expectations
 * follow an event directly; the rich edit test instead runs pending events before it reads the
 * scroll range.
 */
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "Comp/ui/AA_StdControls.h"
#include "Comp/ui/CaptionButton.h"
#include "Comp/ui/ExRichEdit.h"

TEST(CaptionButton, SizeFollowsSystemMetricsOnlyWhenForced) {
  TCaptionButton forced;
  EXPECT_EQ(forced.size(), TCaptionButton::SystemSize());
  // A forced button takes the system's size back on every resize.
  forced.show();
  forced.resize(40, 40);
  EXPECT_EQ(forced.size(), TCaptionButton::SystemSize());
  forced.setGeometry(3, 4, 12, 30);
  EXPECT_EQ(forced.geometry(), QRect(QPoint(3, 4), TCaptionButton::SystemSize()));

  TCaptionButton stored;
  stored.SetForceSystemMetrics(false);
  stored.resize(22, 22);
  // Both buttons get the same event: with forcing off the stored 22 x 22 must survive it, while
  // the forced button must still have the system's size.
  QEvent styleChange(QEvent::StyleChange);
  QApplication::sendEvent(&stored, &styleChange);
  EXPECT_EQ(stored.size(), QSize(22, 22));
  QApplication::sendEvent(&forced, &styleChange);
  EXPECT_EQ(forced.size(), TCaptionButton::SystemSize());
}

TEST(CaptionButton, DisabledStillClicksAndHotFollowsPointer) {
  TCaptionButton b;
  b.SetForceSystemMetrics(false);
  b.resize(20, 20);
  b.SetEnabled(false);
  int clicks = 0;
  b.OnClick = [&](QObject*) { ++clicks; };
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(&b, &enter);
  EXPECT_TRUE(b.Hot());
  // Qt's buttons state includes the button just pressed but leaves out the one just released,
  // hence LeftButton here and NoButton in the release.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&b, &press);
  QApplication::sendEvent(&b, &release);
  EXPECT_EQ(clicks, 1);
  // No leave event was sent, so it is the completed click that ends the hot state.
  EXPECT_FALSE(b.Hot());
}

TEST(SmallControls, PaintSwitchStopsPainting) {
  QWidget form;
  form.setAutoFillBackground(true);
  QPalette pal;
  pal.setColor(QPalette::Window, QColor(1, 2, 3));
  form.setPalette(pal);
  auto* panel = new TAA_PanelStd(&form);
  panel->setGeometry(0, 0, 50, 50);
  panel->setAutoFillBackground(false);
  panel->SetPaintStopped(true);
  EXPECT_EQ(panel->frameShape(), QFrame::NoFrame);
  auto* box = new TAA_CheckBox(&form);
  box->setText("XXXXXXXX");
  box->setGeometry(0, 60, 100, 30);
  box->SetPaintStopped(true);
  const QImage stopped = form.grab().toImage();
  // Row 75 is the box's middle (60 + 30 / 2), where its text would cross; the form's own colour
  // there means that nothing was drawn.
  for (int x = 0; x < 100; x += 2) ASSERT_EQ(stopped.pixelColor(x, 75), QColor(1, 2, 3)) << x;
  box->SetPaintStopped(false);
  const QImage painted = form.grab().toImage();
  // One differing pixel is enough, because the background may show between the letters.
  bool changed = false;
  for (int x = 0; x < 100; ++x) changed |= painted.pixelColor(x, 75) != QColor(1, 2, 3);
  EXPECT_TRUE(changed);
}

TEST(ExRichEdit, TracksBottomAfterScrolls) {
  TExRichEdit edit;
  edit.resize(200, 80);
  edit.show();
  EXPECT_FALSE(edit.isScrolling());
  EXPECT_TRUE(edit.atBottom());
  for (int i = 0; i < 100; ++i) edit.append(QString("line %1").arg(i));
  QApplication::processEvents();
  QScrollBar* bar = edit.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(0);
  EXPECT_FALSE(edit.atBottom());
  bar->setValue(bar->maximum());
  EXPECT_TRUE(edit.atBottom());
  // A slider held down stands for a user dragging the handle. Value 1 is away from the bottom, so
  // after the release only the scrolling state has changed.
  bar->setSliderDown(true);
  bar->setValue(1);
  EXPECT_TRUE(edit.isScrolling());
  bar->setSliderDown(false);
  EXPECT_FALSE(edit.isScrolling());
  EXPECT_FALSE(edit.atBottom());
}
