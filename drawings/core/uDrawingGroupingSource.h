#pragma once
// Where the drawing document reads a grouping and its indoor-unit lines. One adapter over the
// tables and queries of the selection data as they stand, so that the document follows the
// selection engine's grouping operations by changing this unit only.

#include <QList>
#include <QString>

class TDataSet;

struct TGroupingRow {
  bool Found = false;
  QString OutdoorUnitCode;  // GR_OU_CODE
  double AvailableHorsePower = 0;
  QString ShortName;
  double PipingMaxLength = 0, PipingMaxHeight = 0;
};

struct TRevisionOfGrouping {
  bool Found = false;
  int RevisionId = 0;
  QString CentralStationCode;  // RE_CS_CODE
  int NumberOfStations = 0;    // RE_NUMBER_OF_CSS
  QString TimerCode;           // RE_CCS_TI_CODE
  QString Gateway;             // RE_CCS_GATEWAY
};

// An indoor-unit model a planned (virtual) unit may stand for: its type and code.
struct TPlannedUnitModel {
  QString TypeCode;  // IT_CODE
  QString UnitCode;  // IU_CODE
};

namespace DrawingGroupingSource {
// The GROUPS row of the key.
TGroupingRow ReadGrouping(int groupId);
// IS_TECHNOLOGY_CATEGORY of the grouping's first line (in the order the drawing reads them).
QString FirstLineCategory(int groupId);
// The revision that holds the grouping's lines (the first when they lie in several).
TRevisionOfGrouping RevisionOfGrouping(int groupId);
// The statement of the grouping's lines with their room's name (parameter GR_ID), ordered by
// category, change-over-box group, room and line.
QString LinesStatement();
// GR_OU_CODE of the grouping current in the selection data module.
QString CurrentOutdoorUnitCode();
// The reference shown for an indoor unit at a power mode (the selection's indoor-unit
// reference table); empty when not found.
QString IndoorUnitReference(const QString& unitCode, int powerMode);
// The models the selection offers for the technology at that horse power, the first of each
// type, in the types' order; empty when the selection has no reference rows.
QList<TPlannedUnitModel> PlannedUnitModels(const QString& technology, double horsePower);
}  // namespace DrawingGroupingSource
