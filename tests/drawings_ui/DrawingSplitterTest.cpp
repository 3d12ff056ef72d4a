// The cut line of a piping drawing: drawing coordinates at any zoom, the handles above and below
// the line, a drag that moves the cut, and hiding.
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "canvas/AA_DrawingManager.h"
#include "drawings/ui/uDrawingSplitter.h"

TEST(DrawingSplitter, FollowsZoomAndDrag) {
  auto window = std::make_unique<QWidget>();
  window->resize(1000, 600);
  auto* manager = new TAA_DrawingManager(window.get());
  auto* sheet = new TAA_Drawing(window.get());
  sheet->SetDrawingManager(manager);
  sheet->setGeometry(0, 0, 900, 500);
  double zoom = 1.0;
  TDrawing_Splitter splitter;
  splitter.Zoom = [&zoom] { return zoom; };
  splitter.SetHost(sheet);
  EXPECT_EQ(splitter.Line()->parentWidget(), sheet);
  splitter.SetCutPosition(300);
  splitter.Reposition();
  EXPECT_EQ(splitter.Line()->x(), 300);
  EXPECT_EQ(splitter.TopHandle()->y(), 0);
  EXPECT_EQ(splitter.BottomHandle()->geometry().bottom(), sheet->height() - 1);
  EXPECT_FALSE(splitter.CutVisible());

  splitter.SetCutVisible(true);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_TRUE(splitter.Line()->isVisible());

  // A zoom change resizes the sheet: the line stays on the same drawing place.
  zoom = 0.5;
  sheet->resize(450, 250);
  EXPECT_EQ(splitter.Line()->x(), 150);
  EXPECT_DOUBLE_EQ(splitter.CutPosition(), 300);

  // Dragging the top handle 40 pixels right moves the cut 80 drawing units at half zoom.
  QWidget* handle = splitter.TopHandle();
  const QPoint grab(5, 10);
  QTest::mousePress(handle, Qt::LeftButton, {}, grab);
  QTest::mouseMove(handle, grab + QPoint(40, 0));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grab + QPoint(40, 0));
  EXPECT_NEAR(splitter.CutPosition(), 380, 2);
  EXPECT_NEAR(splitter.Line()->x(), 190, 1);

  splitter.SetCutVisible(false);
  EXPECT_FALSE(splitter.Line()->isVisible());
  EXPECT_FALSE(splitter.TopHandle()->isVisible());
}
