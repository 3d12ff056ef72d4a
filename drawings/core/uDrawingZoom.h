#pragma once
// The zoom of the drawing pages: its range and its text.

#include <QString>

class QObject;
class QValidator;

// The zoom kept within 0.3 .. 2.
double ClampZoom(double zoom);
// "#0%" of a zoom.
QString ZoomText(double zoom);
// What a zoom edit takes: a whole percentage within the zoom's range, its "%" optional; a key
// that would leave it is refused as it is typed, not dropped without a word when the edit is left.
QValidator* NewZoomValidator(QObject* parent);
// The sheet of a cell drawing at zoom 1, in pixels.
constexpr int SheetWidth = 3600, SheetHeight = 2688;
// The half width of a pipe's double line at a zoom: round(zoom x 2), halves to even.
int PipeWidthForZoom(double zoom);
// The X offset (unzoomed) that follows a label: its own offset plus, when it shows a value, its
// width at the zoom brought back to zoom 1.
int OffsetAfter(int xOffset, int width, bool hasValue, double zoom);
