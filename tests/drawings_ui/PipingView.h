#pragma once
// What the piping drawing page's view shows, for the tests that scroll, fit and click it.
#include <QRect>
#include <QScrollArea>

#include "canvas/AA_CellObject.h"
#include "canvas/AA_DrawingManager.h"
#include "drawings/ui/uForm_Piping_Drawing.h"

namespace qvtest {

// Whether the part of the sheet the view shows holds some of the drawing.
inline bool PipingDrawingInView(TForm_Piping_Drawing* page) {
  QWidget* viewport = page->ScrollBox_Drawing->viewport();
  const QRect shown(page->AA_Drawing_Pipe->mapFrom(viewport, QPoint(0, 0)), viewport->size());
  for (TAA_CellObject* c : page->AA_Drawing_Pipe->Cells())
    if (shown.intersects(c->Bounds())) return true;
  return false;
}

}  // namespace qvtest
