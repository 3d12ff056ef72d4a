/*
 * Checks how buttons, page backgrounds, window edges and the hourglass look and behave, mostly by
 * asking the code for names, sizes and rectangles. A skin number becomes a set name through
 * SkinSetName, a state prefix before that name finds the picture in FormResource(), and SkinButton
 * gives the set to a button. PaintBackground draws into a TImage and returns the parts it placed,
 * so the layout tests compare areas, while the T9Image tests paint small pixmaps and read pixels
 * back. The wait cursor tests share one count and Qt's one stack of override cursors, so each has
 * to leave both empty for the next.
 */
#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include "Comp/ui/AA_ButtonEx.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uResize.h"
#include "app/ui/uSkinManager.h"
#include "app/ui/uWaitCursor.h"

#include <QCursor>

TEST(FormResource, EverySkinSetHasItsFivePictures) {
  const TForm_Resource* r = FormResource();
  for (int skin = 0; skin < 36; ++skin)
    for (const char* state : {"ImageIdle_", "ImageDown_", "ImageDsbld_", "ImageFocus_", "ImageOver_"})
      EXPECT_NE(r->Picture(state + SkinSetName(skin)), nullptr) << state << SkinSetName(skin).toStdString();
  // The tab pictures are looked up apart from the numbered sets and in four states, with no focus
  // picture among them.
  for (const char* tab : {"ImageIdle_Tab", "ImageDown_Tab", "ImageDsbld_Tab", "ImageOver_Tab"})
    EXPECT_NE(r->Picture(tab), nullptr) << tab;
  EXPECT_EQ(r->Picture("NoSuchPicture"), nullptr);
}

TEST(FormResource, SkinButtonAssignsTheSet) {
  const TForm_Resource* r = FormResource();
  TAA_ButtonEx button;
  SkinButton(&button, 26);
  EXPECT_EQ(button.CurrentPicture(), r->Picture("ImageIdle_Close"));
  button.SetDown(true);
  EXPECT_EQ(button.CurrentPicture(), r->Picture("ImageDown_Close"));
  // The button is still down at this point, so the check below also settles the order of the
  // states: disabled wins over pressed.
  button.SetEnabled(false);
  EXPECT_EQ(button.CurrentPicture(), r->Picture("ImageDsbld_Close"));

  // Skins 15 and 35 use one picture for every state.
  TAA_ButtonEx single;
  SkinButton(&single, 35);
  EXPECT_EQ(single.CurrentPicture(), r->Picture("ImageOver_Exclam"));
  single.SetEnabled(false);
  EXPECT_EQ(single.CurrentPicture(), r->Picture("ImageOver_Exclam"));

  // Unknown numbers leave the button as it was.
  TAA_ButtonEx kept;
  SkinButton(&kept, 8);
  // 36 is one past the last set and -1 one before the first, the nearest wrong number on each side
  // of 0 to 35.
  SkinButton(&kept, 36);
  SkinButton(&kept, -1);
  EXPECT_EQ(kept.CurrentPicture(), r->Picture("ImageIdle_Tech"));
}

// The pages lay their buttons out before the buttons first paint: a skinned button has its
// picture's size from the moment it is given its skin, unless it keeps its own.
TEST(FormResource, ASkinnedButtonHasItsPicturesSizeBeforeItPaints) {
  const TForm_Resource* r = FormResource();
  // FormResource() is asked for the pictures themselves in this test, so the sizes come from a
  // second holder that is asked for sizes alone.
  const TForm_Resource undrawn;  // reads the sizes before any picture is drawn
  for (int skin = 0; skin < 36; ++skin) {
    if (skin == 15 || skin == 35) continue;  // one picture for every state, sized when painted
    SCOPED_TRACE(SkinSetName(skin).toStdString());
    const QString idle = QStringLiteral("ImageIdle_") + SkinSetName(skin);
    EXPECT_EQ(undrawn.PictureSize(idle), r->Picture(idle)->size());
    TAA_ButtonEx button;
    button.resize(150, 30);
    SkinButton(&button, skin);
    EXPECT_EQ(button.size(), r->Picture(idle)->size());
    TAA_ButtonEx fixed;
    // Automatic sizing has to be off before the skin is given, because SkinButton itself is what
    // resizes the button.
    fixed.SetAutoSize(false);
    fixed.resize(28, 28);
    SkinButton(&fixed, skin);
    EXPECT_EQ(fixed.size(), QSize(28, 28));
  }
  EXPECT_TRUE(undrawn.PictureSize(QStringLiteral("NoSuchPicture")).isEmpty());
}

TEST(SkinManager, EveryElementFindsItsPieces) {
  const TSkinManager* s = SkinManager();
  EXPECT_TRUE(s->OuterFrame.TopLeft && s->OuterFrame.BottomMiddle && !s->OuterFrame.MiddleMiddle);
  EXPECT_TRUE(s->InnerFrame.MiddleMiddle && !s->InnerFrame.BottomLeft);
  EXPECT_EQ(s->InnerFrame.BottomMiddleHeight, 126);
  EXPECT_TRUE(s->TabFrame.TabMode && s->TabFrame.BottomRight && !s->TabFrame.MiddleMiddle);
  EXPECT_TRUE(s->PopupBottomBand.BottomMiddle && !s->PopupBottomBand.TopMiddle);
  for (const T9Image* e : {&s->TopBand, &s->TopTitle, &s->TitleBand, &s->BottomIconBar, &s->PopupTitleBand})
    EXPECT_TRUE(e->TopLeft && e->TopMiddle && e->TopRight);
  for (const T9Image* e : {&s->Panel, &s->TechnoFrame, &s->PopupFrame}) EXPECT_TRUE(e->MiddleMiddle && e->BottomRight);
}

namespace {
// Gives the area of the first part with that name, or a null rectangle when there is none. Parts
// that occur several times, such as TitleBand, have to be counted in a loop instead.
QRect PartArea(const std::vector<TSkinPart>& parts, const QString& name) {
  for (const TSkinPart& p : parts)
    if (p.Name == name) return p.Area;
  return QRect();
}
bool HasPart(const std::vector<TSkinPart>& parts, const QString& name) { return !PartArea(parts, name).isNull(); }
}  // namespace

TEST(SkinManager, PageLayouts) {
  TImage image;
  image.resize(1024, 743);
  TSkinContext tab;
  // The button ends at x = 31 + 172 = 203, and the tab frame expected below starts at 197, so the
  // two overlap by 6.
  tab.CurrentSectionButton = QRect(31, 139, 172, 60);
  tab.TopTitleTextWidth = 200;
  auto parts = SkinManager()->PaintBackground(&image, 6, 6, 0, tab);
  // The variable's value is the path the drawn page is saved to, for looking at it by eye; no
  // check depends on it.
  if (qEnvironmentVariableIsSet("QV_SAVE_SKIN")) image.Picture.save(qEnvironmentVariable("QV_SAVE_SKIN"));
  EXPECT_EQ(image.Picture.size(), QSize(1024, 743));
  EXPECT_EQ(PartArea(parts, "TabFrame"), QRect(197, 60, 803, 743 - 209));
  EXPECT_EQ(PartArea(parts, "InnerFrame"), QRect(21, 20, 1024 - 42, 743 - 40));
  EXPECT_TRUE(HasPart(parts, "ImageCharacters2"));
  EXPECT_TRUE(HasPart(parts, "TopBand"));

  parts = SkinManager()->PaintBackground(&image, 2, 3, 0);
  EXPECT_EQ(PartArea(parts, "TabFrame").width(), 550);
  EXPECT_FALSE(HasPart(parts, "TopBand"));  // styles 5 to 7 only
  // Against a tab frame at 197, 60 as in the first layout, the panel lies 8 inside on every side:
  // 550 - 16 = 534 wide and 534 - 16 = 518 high.
  EXPECT_EQ(PartArea(parts, "Panel"), QRect(205, 68, 534, 743 - 209 - 16));
  int titles = 0;
  for (const TSkinPart& p : parts) titles += p.Name == "TitleBand";
  EXPECT_EQ(titles, 3);

  TSkinContext context;
  context.TopTitleTextWidth = 100;
  parts = SkinManager()->PaintBackground(&image, 7, 5, 0, context);
  EXPECT_EQ(PartArea(parts, "TechnoFrame"), QRect(31, 439 + 60 + 7, 172 - 16, 80));
  EXPECT_TRUE(HasPart(parts, "TopBand"));
  EXPECT_EQ(PartArea(parts, "TopTitle").topLeft(), QPoint(450, 25));
  // The title has to be wider than the 100 its text takes; by how much is left open.
  EXPECT_GT(PartArea(parts, "TopTitle").width(), 100);
}

TEST(SkinManager, PopupFramesDrawNoPageElements) {
  TImage image;
  image.resize(400, 200);
  auto parts = SkinManager()->PaintBackground(&image, 9, 0, 2);
  EXPECT_TRUE(HasPart(parts, "PopupFrame"));
  EXPECT_FALSE(HasPart(parts, "InnerFrame"));
  EXPECT_FALSE(HasPart(parts, "PopupBottomBand"));

  // Only the last argument differs from the call above: 2 gives no bottom band, 1 gives one.
  parts = SkinManager()->PaintBackground(&image, 9, 0, 1);
  const QRect band = PartArea(parts, "PopupBottomBand");
  EXPECT_EQ(band.left(), 4);
  EXPECT_EQ(band.width(), 392);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1: the band ends at 195, 5
  // above the lower edge of the 200 high picture.
  EXPECT_EQ(band.bottom() + 1, 200 - 5);
}

TEST(T9Image, TabModeLeavesTheSelectedButtonOpen) {
  QPixmap piece(8, 8);
  piece.fill(Qt::red);
  T9Image e;
  e.TopLeft = e.TopMiddle = e.TopRight = e.MiddleLeft = e.MiddleRight = e.BottomLeft = e.BottomMiddle = e.BottomRight =
      &piece;
  e.TabMode = true;
  e.SetArea(0, 0, 100, 200);
  QPixmap target(100, 200);
  target.fill(Qt::black);
  TSkinContext context;
  // The button covers x from -50 to 9 and y from 80 to 119, so it lies across the frame's left
  // edge. Of the three rows read there, only 100 falls within it; 50 and 150 are above and below.
  context.CurrentSectionButton = QRect(-50, 80, 60, 40);
  {
    // The painter has to end with this block, before the pixmap is read back.
    QPainter p(&target);
    e.Paint(p, context);
  }
  const QImage image = target.toImage();
  EXPECT_EQ(image.pixelColor(2, 50), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(2, 100), QColor(Qt::black));  // the gap
  EXPECT_EQ(image.pixelColor(2, 150), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(97, 100), QColor(Qt::red));  // right edge is whole
}

TEST(T9Image, FallbackBottomHeightsStopTheMiddle) {
  QPixmap piece(8, 8);
  piece.fill(Qt::green);
  T9Image e;
  e.TopLeft = e.TopMiddle = e.TopRight = e.MiddleLeft = e.MiddleMiddle = e.MiddleRight = &piece;
  // No bottom piece is set, only the heights. They still keep their room: in an area 200 high the
  // middle stops at 200 - 50 = 150, so row 149 is painted and row 151 is not.
  e.BottomLeftHeight = e.BottomMiddleHeight = e.BottomRightHeight = 50;
  e.SetArea(0, 0, 100, 200);
  QPixmap target(100, 200);
  target.fill(Qt::black);
  {
    QPainter p(&target);
    e.Paint(p, {});
  }
  const QImage image = target.toImage();
  EXPECT_EQ(image.pixelColor(50, 149), QColor(Qt::green));
  EXPECT_EQ(image.pixelColor(50, 151), QColor(Qt::black));
}

// Zones 0 to 3 are the corners top left, bottom left, bottom right and top right, 4 to 7 the left,
// top, right and bottom edges, and 8 is none. Corners reach 20 in and edges 8: at x = 500, y = 8
// is still the top edge and y = 9 is not, while 743 - 8 = 735 is already the bottom one. A corner
// goes before the edges it covers.
TEST(Resize, HitTestZones) {
  const QSize size(1024, 743);
  struct Case {
    QPoint at;
    int zone;
  } cases[] = {
      {{10, 10}, 0},   {{5, 100}, 4},   {{10, 100}, 8},  {{30, 30}, 8},     {{0, 743}, 1},   {{20, 723}, 1},   {{1014, 733}, 2},
      {{1004, 10}, 3}, {{500, 8}, 5},   {{500, 9}, 8},     {{1016, 300}, 6}, {{500, 735}, 7}, {{21, 21}, 8},
      {{-1, 300}, 8},  {{10, 733}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(HitTestResizeZone(c.at, size), c.zone) << c.at.x() << "," << c.at.y();
}

TEST(Resize, AnEdgeStopsAtTheMinimumSizeAndTheOppositeEdgeStays) {
  // The right edge is at 200 + 1100 = 1300 and the bottom at 100 + 800 = 900. A left edge pushed
  // too far therefore stops at 1300 - 1024 = 276, and a top edge at 900 - 743 = 157. Stopping the
  // size alone, without the position, would push the opposite edge along.
  const QRect window(200, 100, 1100, 800);
  const QSize minimum(1024, 743);
  struct Case {
    const char* name;
    int zone;
    QPoint d;
    QRect expected;
  } cases[] = {
      {"left edge outward", 4, {-50, 0}, QRect(150, 100, 1150, 800)},
      {"left edge inward within the minimum", 4, {50, 0}, QRect(250, 100, 1050, 800)},
      {"left edge inward past the minimum", 4, {500, 0}, QRect(276, 100, 1024, 800)},
      {"top edge down past the minimum", 5, {0, 400}, QRect(200, 157, 1100, 743)},
      {"right edge inward past the minimum", 6, {-500, 0}, QRect(200, 100, 1024, 800)},
      {"bottom edge up past the minimum", 7, {0, -400}, QRect(200, 100, 1100, 743)},
      {"top-left corner inward past both", 0, {500, 500}, QRect(276, 157, 1024, 743)},
      {"bottom-right corner outward", 2, {10, 20}, QRect(200, 100, 1110, 820)},
      {"no zone", 8, {10, 20}, window},
  };
  for (const Case& c : cases) EXPECT_EQ(ResizedGeometry(window, c.zone, c.d, minimum), c.expected) << c.name;
}

TEST(WaitCursor, NestsAndRestoresAfterTheOutermostEnd) {
  BeginWaitCursor();
  BeginWaitCursor();
  EndWaitCursor();
  EXPECT_EQ(WaitCursorCount(), 1);
  EXPECT_TRUE(WaitCursorShown());
  EXPECT_FALSE(WaitCursorRestorePending());
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EndWaitCursor();
  EXPECT_EQ(WaitCursorCount(), 0);
  EXPECT_TRUE(WaitCursorRestorePending());
  EXPECT_TRUE(WaitCursorShown());  // for 200 ms more
  // One end too many must not take the count below zero, or the next begin would not bring it to
  // 1.
  EndWaitCursor();
  EXPECT_EQ(WaitCursorCount(), 0);
  // A begin before the timer fires keeps the hourglass.
  BeginWaitCursor();
  EXPECT_FALSE(WaitCursorRestorePending());
  EndWaitCursor();
  // No event loop runs in this test, so the delayed restore is carried out by hand instead of
  // waiting for it.
  WaitCursorTimerFired();
  EXPECT_FALSE(WaitCursorShown());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A cell drag begun within the hourglass's last 200 ms keeps its own cursor when the hourglass
// goes; the drag's end then leaves no cursor behind.
TEST(WaitCursor, TheDelayedRestoreLeavesACursorSetSince) {
  BeginWaitCursor();
  EndWaitCursor();
  ASSERT_TRUE(WaitCursorRestorePending());
  // Qt stacks override cursors, so the drag's now lies on top of the hourglass. A plain restore
  // would take away the drag's cursor and leave the hourglass under it.
  QApplication::setOverrideCursor(QCursor(Qt::DragMoveCursor));  // as a cell drag begins
  WaitCursorTimerFired();
  EXPECT_FALSE(WaitCursorShown());
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::DragMoveCursor);
  QApplication::restoreOverrideCursor();  // the drop
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(RoundRegion, CornersAreCutAway) {
  QWidget form;
  form.resize(200, 100);
  SetRoundRegion(&form, 76);
  EXPECT_FALSE(form.mask().contains(QPoint(1, 1)));
  EXPECT_TRUE(form.mask().contains(QPoint(100, 50)));
  EXPECT_TRUE(form.mask().contains(QPoint(100, 0)));
  SetRoundRegionInset(&form, 19);
  // The inset region starts one pixel in: column 0 is cut off even at half height, where the
  // rounding of the corners plays no part.
  EXPECT_FALSE(form.mask().contains(QPoint(0, 50)));
  EXPECT_TRUE(form.mask().contains(QPoint(1, 50)));
}

// A picture drawn again at its size is drawn over in place: nothing of the first skin is left.
TEST(SkinManager, ABackgroundDrawnAgainLeavesNothingOfTheFirst) {
  TImage again, fresh;
  for (TImage* image : {&again, &fresh}) image->resize(1024, 743);
  SkinManager()->PaintBackground(&again, 3, 0, 0);
  // Both paintings are of one size, and the result must match, pixel for pixel, a picture that
  // only ever had the second skin.
  SkinManager()->PaintBackground(&again, 1, 0, 0);
  SkinManager()->PaintBackground(&fresh, 1, 0, 0);
  EXPECT_EQ(again.Picture.toImage(), fresh.Picture.toImage());
}

TEST(SkinManager, ImageRedrawsOnceBeforeItsNextPaint) {
  TImage image;
  image.resize(10, 10);
  int redraws = 0;
  QColor colour = Qt::red;
  // The colour is captured by reference and read when the callback runs. A redraw made at the
  // first Invalidate would fill with red, and one for each Invalidate would count two.
  image.Redraw = [&] {
    ++redraws;
    image.Picture = QPixmap(10, 10);
    image.Picture.fill(colour);
  };
  image.Invalidate();
  colour = Qt::blue;
  image.Invalidate();
  EXPECT_EQ(redraws, 0);
  EXPECT_EQ(image.grab().toImage().pixelColor(5, 5), QColor(Qt::blue));  // drawn as things are when shown
  EXPECT_EQ(redraws, 1);
  // Nothing was invalidated since the last paint, so this one reuses the picture.
  image.grab();
  EXPECT_EQ(redraws, 1);
}
