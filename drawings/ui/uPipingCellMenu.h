#pragma once
// The context menu of a piping drawing's cell made from the document's model (TCellMenuItem):
// plain entries and submenus, and the owner-drawn entries of the item itself, the units and
// change-over boxes of the palette bar and the planned unit types, each drawn as its caption
// (two lines at most) above its picture, a change-over box with the units that may go under it.

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QFontMetrics;
class QMenu;
struct TCellMenuItem;

// The size an owner-drawn entry takes with the font: width max(80, widest caption line), height
// the caption lines plus a base of 60 (37 for a planned unit type); a unit list adds its picture
// column and two text columns and is at least as high as its lines (8 units, then "... n more").
QSize MeasureMenuEntry(const TCellMenuItem& item, const QFontMetrics& metrics);
// The lines of a unit list as shown: up to 8 captions, then "... " + the number left + " more".
QStringList MenuEntryUnitLines(const TCellMenuItem& item);
// Fills the menu with the model's entries; a clickable entry calls click with its model item.
void FillCellMenu(QMenu* menu, const QList<TCellMenuItem>& items, const std::function<void(const TCellMenuItem&)>& click);
