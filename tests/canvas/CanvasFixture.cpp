/*
 * Gives each test a fresh window in which a bar and a scrolled sheet share one manager, with
 * helpers that place cells and paint them into images. SetUp connects both containers to the
 * manager, and Place relies on that when it lays out a cell. The raw pointers set there are only
 * good until TearDown destroys the window.
 */
#include "tests/canvas/CanvasFixture.h"

#include <QPainter>
#include <QTest>

#include "tests/support/WindowActivation.h"

namespace qvtest {

void CanvasTest::SetUp() {
  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  manager = new TAA_DrawingManager(window.get());
  bar = new TAA_DrawingBar(window.get());
  bar->move(0, 0);
  box = new QScrollArea(window.get());
  box->setGeometry(0, 120, 1100, 660);
  sheet = new TAA_Drawing();
  // The scroll area takes ownership of the sheet, so deleting the box deletes the sheet too.
  box->setWidget(sheet);
  bar->SetDrawingManager(manager);
  sheet->SetDrawingManager(manager);
}

void CanvasTest::TearDown() { window.reset(); }

void CanvasTest::ShowWindow() {
  ASSERT_TRUE(qvtest::ShowActive(window.get()));
}

TAA_CellObject* CanvasTest::Place(int kind, int column, int row, const QVariant& data) {
  TAA_CellObject* cell = manager->NewCell(data);
  cell->SetContainerKind(static_cast<quint8>(kind));
  cell->SetGridX(column);
  cell->SetGridY(row);
  manager->LayoutCell(sheet, cell, false);
  return cell;
}

QImage CanvasTest::Paint(TAA_DrawingContainer* container) {
  QImage image(container->size(), QImage::Format_RGB32);
  QPainter p(&image);
  container->Render(p, 1.0, {container->ShowGrid(), container->ShowMargin()});
  return image;
}

QImage CanvasTest::PaintCell(TAA_CellObject* cell) {
  QImage image(cell->Bounds().size(), QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it is filled before the cell is painted.
  image.fill(Qt::white);
  QPainter p(&image);
  cell->Paint(p, 1.0);
  return image;
}

}  // namespace qvtest
