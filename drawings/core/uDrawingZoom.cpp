#include "drawings/core/uDrawingZoom.h"

#include <algorithm>
#include <cmath>

#include "Comp/AA_Fonctions.h"

double ClampZoom(double zoom) { return std::clamp(zoom, 0.3, 2.0); }

QString ZoomText(double zoom) { return QString::number(std::lround(zoom * 100)) + QLatin1Char('%'); }

int PipeWidthForZoom(double zoom) { return static_cast<int>(RoundHalfEven(zoom * 2)); }

int OffsetAfter(int xOffset, int width, bool hasValue, double zoom) {
  if (!hasValue || zoom <= 0) return xOffset;
  return xOffset + static_cast<int>(RoundHalfEven(width / zoom));
}
