#pragma once
// The zoom of the drawing pages: its range and its text.

#include <QString>

// The zoom kept within 0.3 .. 2.
double ClampZoom(double zoom);
// "#0%" of a zoom.
QString ZoomText(double zoom);
