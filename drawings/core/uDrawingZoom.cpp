#include "drawings/core/uDrawingZoom.h"

#include <algorithm>
#include <cmath>

double ClampZoom(double zoom) { return std::clamp(zoom, 0.3, 2.0); }

QString ZoomText(double zoom) { return QString::number(std::lround(zoom * 100)) + QLatin1Char('%'); }
