#pragma once
// The read-only data grids of the drawing menu, kept in a unit of their own: the grid's header
// and the data controls' header cannot be included together.

#include <QList>
#include <QPair>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;
class TAA_DBGrid;
class TDataSource;

// A read-only grid on the source with the (field, title) columns.
TAA_DBGrid* MakeMenuGrid(QWidget* parent, const char* name, TDataSource* source,
                         const QList<QPair<QString, QString>>& columns, const QRect& geometry);
QWidget* GridWidget(TAA_DBGrid* grid);
// The grid's own double click (its presses reach its viewport, not the grid object) runs the action.
void OnGridDoubleClick(TAA_DBGrid* grid, std::function<void()> action);
