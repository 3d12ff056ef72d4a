#pragma once
// A window holding a palette bar above a sheet in a scroll box, both on one drawing
// manager, as the piping drawing page places them.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollArea>
#include <QWidget>

#include <memory>

#include "canvas/AA_DrawingManager.h"

namespace qvtest {

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Shows the window and waits until it is active (the editor needs the focus).
  void ShowWindow();
  // A cell placed on a container kind at a place.
  TAA_CellObject* Place(int kind, int column, int row, const QVariant& data = {});
  // The container painted as the screen shows it.
  static QImage Paint(TAA_DrawingContainer* container);
  // The cell alone painted on white.
  static QImage PaintCell(TAA_CellObject* cell);

  std::unique_ptr<QWidget> window;
  TAA_DrawingManager* manager = nullptr;
  TAA_DrawingBar* bar = nullptr;
  TAA_Drawing* sheet = nullptr;
  QScrollArea* box = nullptr;
};

}  // namespace qvtest
