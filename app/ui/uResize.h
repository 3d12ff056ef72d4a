// Hit test and drag-resize of the borderless windows.
#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// Zones: 0 top-left, 1 bottom-left, 2 bottom-right, 3 top-right corner (21 px squares),
// 4 left, 5 top, 6 right, 7 bottom edge (9 px bands), 8 none.
int HitTestResizeZone(QPoint local, QSize size);
int HitTestResizeZone(QWidget* control);  // at the cursor position
void SetResizeCursor(QWidget* control);
void DragResize(QWidget* control, int zone);
bool BeginResizeIfOnBorder(QWidget* control);
// Moves a window with the mouse: the window system's own move where it offers one.
bool StartSystemMove(QWidget* window);
