#pragma once
// The power-supply list of a drawing without widgets: one row per distinct unit code of the
// drawing's change-over boxes, outdoor units (or their modules), indoor units and central
// station, with picture, voltage, current, connection, protection and line size.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

class TMemTable;

// The labels every row carries for the report's header and footer.
struct TPowerSupplyLabels {
  QString Project, Revision, Group, Drawing;
};

struct TPowerSupplyValues {
  QString Code, Reference;
  QByteArray Picture;
  QString Voltage, MaximumIntensity, Connection, CircuitBreaker, PowerSupplyLine;
  int SortOrder = 0;  // 1 central station, 2 outdoor unit or module, 3 indoor unit, 4 change-over box
};

// Defines the table's fields (FI_CODE ... FI_NUMBER) and its index "Sort_Order", and opens it empty.
void DefinePowerSupplyTable(TMemTable* table);
// A new code appends a row with FI_NUMBER 1; a code already there with the same reference only
// counts one more (the modules of a combined unit differ by their reference).
void AddPowerSupplyRow(TMemTable* table, const TPowerSupplyLabels& labels, const TPowerSupplyValues& values);
// Empties the table and fills it from the drawing's items (types 4, 5, 6 and 8) and the reference
// database; ends ordered by "Sort_Order". A unit missing from the reference adds no row.
void FillPowerSupplyTable(int drawingId, TMemTable* table, const TPowerSupplyLabels& labels);
// The labels of the current project, revision, grouping and the drawing of the drawing list.
TPowerSupplyLabels CurrentPowerSupplyLabels(int drawingId);

// Indoor-unit code fragments whose connection reads "AB" + the connection's reference (the
// catalogue's configuration).
QStringList ABConnectionFragments();

// The earth symbol: the printer variant is drawn at printer resolution, the screen one at 96 dpi.
QImage EarthPicture(bool printer);
