// A read-only data edit on a record grid's card (kept apart: the data edits' header and the data
// grid's header cannot be included together).
#pragma once

#include <QRect>

class QWidget;
class QLineEdit;
class TDbHdrCtrlGrid;

namespace selui {
// A white read-only edit of field `field` on `parent` (a part of the grid's panel), bound to the grid.
QLineEdit* MakeCardEdit(TDbHdrCtrlGrid* grid, QWidget* parent, const char* name, const char* field, const QRect& place);
}  // namespace selui
