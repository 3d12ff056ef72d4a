// The cut line of a piping drawing: its panels' places, the conversions between pixels and sheet
// positions at any zoom, the clamp to the sheet, and a drag that stores on release.
#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "drawings/ui/uDrawingSplitter.h"

namespace {

// The page's conversions with a sheet whose position 0 lies at pixel `origin`.
struct Conversions {
  double zoom = 1;
  int origin = 100;
  void Bind(TDrawing_Splitter& s) {
    s.OnPixelToPosition = [this](int pixel) { return zoom > 0 ? (pixel - origin) / zoom : double(pixel - origin); };
    s.OnPositionToPixel = [this](double position) {
      return int(std::lround(zoom > 0 ? position * zoom : position)) + origin;
    };
  }
};

class DrawingSplitter : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(1200, 700);
    conversions.Bind(splitter);
    splitter.OnStore = [this](double position) { stored << position; };
    splitter.Attach(window.get());
    splitter.SetHeight(526);
    splitter.SetTop(45);
  }
  std::unique_ptr<QWidget> window;
  TDrawing_Splitter splitter;
  Conversions conversions;
  QList<double> stored;
};

TEST_F(DrawingSplitter, GripsSitAboveAndBelowTheLine) {
  EXPECT_EQ(splitter.Line()->parentWidget(), window.get());
  EXPECT_TRUE(splitter.TopGrip()->TopGrip);
  EXPECT_TRUE(splitter.BottomGrip()->BottomGrip);
  EXPECT_FALSE(splitter.Line()->TopGrip || splitter.Line()->BottomGrip);
  EXPECT_EQ(splitter.Line()->width(), 2);
  EXPECT_EQ(splitter.TopGrip()->size(), QSize(10, 20));
  EXPECT_EQ(splitter.BottomGrip()->size(), QSize(10, 20));
  // Height 526: the line 506 high, from 3 above the top grip's bottom; the bottom grip 3 above its end.
  EXPECT_EQ(splitter.TopGrip()->y(), 45);
  EXPECT_EQ(splitter.Line()->y(), 45 + 20 - 3);
  EXPECT_EQ(splitter.Line()->height(), 506);
  EXPECT_EQ(splitter.BottomGrip()->y(), splitter.Line()->geometry().bottom() + 1 - 3);
  splitter.MoveToPixel(300);
  EXPECT_EQ(splitter.Line()->x(), 300);
  EXPECT_EQ(splitter.TopGrip()->x(), 300 - 5 + 1);
  EXPECT_EQ(splitter.BottomGrip()->x(), splitter.TopGrip()->x());
  // Created hidden; shown and hidden whole.
  EXPECT_FALSE(splitter.Visible());
  splitter.SetVisible(true);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  for (QWidget* w : {static_cast<QWidget*>(splitter.Line()), static_cast<QWidget*>(splitter.TopGrip()),
                     static_cast<QWidget*>(splitter.BottomGrip())})
    EXPECT_TRUE(w->isVisible());
  splitter.SetVisible(false);
  EXPECT_FALSE(splitter.TopGrip()->isVisible());
}

TEST_F(DrawingSplitter, PixelsAndPositionsAtEachZoom) {
  struct Case {
    double zoom;
    int pixel;
    double position;
  } cases[] = {{0.5, 400, 600}, {1, 400, 300}, {2, 400, 150}, {0.5, 100, 0}, {2, 1300, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    conversions.zoom = c.zoom;
    splitter.MoveToPixel(c.pixel);
    EXPECT_DOUBLE_EQ(splitter.Position(), c.position);
    EXPECT_EQ(splitter.LeftPixel(), c.pixel);
    // Back from the position to the same pixel.
    splitter.SetPosition(c.position);
    splitter.UpdatePosition();
    EXPECT_EQ(splitter.Line()->x(), c.pixel);
  }
}

TEST_F(DrawingSplitter, ThePositionStaysOnTheSheet) {
  struct Case {
    const char* name;
    double zoom;
    int pixel;
    double position;
    int line;
  } cases[] = {
      {"left of the sheet", 1, 40, 0, 100},
      {"left of the sheet at half zoom", 0.5, -500, 0, 100},
      {"right of the sheet", 1, 5000, 3600, 3700},
      {"right of the sheet at half zoom", 0.5, 2500, 3600, 1900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conversions.zoom = c.zoom;
    splitter.MoveToPixel(c.pixel);
    EXPECT_DOUBLE_EQ(splitter.Position(), c.position);
    EXPECT_EQ(splitter.Line()->x(), c.line);
  }
  // A stored position beyond the sheet is kept until the line is placed, then clamped.
  conversions.zoom = 1;
  splitter.SetPosition(4000);
  EXPECT_DOUBLE_EQ(splitter.Position(), 4000);
  splitter.UpdatePosition();
  EXPECT_DOUBLE_EQ(splitter.Position(), 3600);
  EXPECT_EQ(splitter.Line()->x(), 3700);
}

TEST_F(DrawingSplitter, WithoutConversionsThePositionIsThePixelWithHalvesToEven) {
  splitter.OnPixelToPosition = nullptr;
  splitter.OnPositionToPixel = nullptr;
  const struct {
    double position;
    int pixel;
  } cases[] = {{600, 600}, {600.4, 600}, {600.5, 600}, {601.5, 602}, {601.6, 602}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    splitter.SetPosition(c.position);
    splitter.UpdatePosition();
    EXPECT_EQ(splitter.LeftPixel(), c.pixel);
    EXPECT_EQ(splitter.Line()->x(), c.pixel);
  }
}

TEST_F(DrawingSplitter, ADragMovesTheCutAndStoresItOnRelease) {
  conversions.zoom = 0.5;
  splitter.SetPosition(600);
  splitter.UpdatePosition();
  splitter.SetVisible(true);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_EQ(splitter.Line()->x(), 400);

  // The top grip taken at its middle and moved 40 pixels right: 80 sheet pixels at half zoom.
  QWidget* grip = splitter.TopGrip();
  const QPoint grab(5, 10);
  QTest::mousePress(grip, Qt::LeftButton, {}, grab);
  EXPECT_TRUE(splitter.Dragging());
  QTest::mouseMove(grip, grab + QPoint(40, 0));
  EXPECT_TRUE(stored.isEmpty()) << "nothing is stored while dragging";
  QTest::mouseRelease(grip, Qt::LeftButton, {}, grab + QPoint(40, 0));
  EXPECT_FALSE(splitter.Dragging());
  EXPECT_NEAR(splitter.Position(), 680, 2);
  EXPECT_NEAR(splitter.Line()->x(), 440, 1);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_DOUBLE_EQ(stored.first(), splitter.Position());

  // Dragged far left, with the other button (any button takes the line): the line stops at the
  // sheet's edge and 0 is stored.
  QWidget* line = splitter.Line();
  QTest::mousePress(line, Qt::RightButton, {}, QPoint(1, 100));
  EXPECT_TRUE(splitter.Dragging());
  QTest::mouseMove(line, QPoint(-800, 100));
  QTest::mouseRelease(line, Qt::RightButton, {}, QPoint(-800, 100));
  EXPECT_DOUBLE_EQ(splitter.Position(), 0);
  EXPECT_EQ(splitter.Line()->x(), 100);
  EXPECT_EQ(stored.value(1, -1), 0);

  // A move without a button down changes nothing.
  QTest::mouseMove(line, QPoint(300, 100));
  EXPECT_DOUBLE_EQ(splitter.Position(), 0);
}

TEST_F(DrawingSplitter, ThePanelsShowTheirState) {
  const QColor normal = splitter.Line()->FillColour();
  EXPECT_EQ(normal, QColor(78, 78, 78));
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(splitter.TopGrip(), &enter);
  EXPECT_TRUE(splitter.Hot());
  EXPECT_NE(splitter.Line()->FillColour(), normal);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(splitter.TopGrip(), &leave);
  EXPECT_FALSE(splitter.Hot());
  EXPECT_EQ(splitter.Line()->FillColour(), normal);
}

}  // namespace
