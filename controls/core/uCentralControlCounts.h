#pragma once
// How many central controls and gateways a revision needs: from its lines on the central
// control, the limits of the chosen central control and gateway, and the outdoor units of the
// groupings (an outdoor unit takes a second bus address when its grouping has more units than
// its OU_TWO_ELECTRONIC_ADRESSES).

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// One indoor-unit line of the revision.
struct TCentralLine {
  int GroupingId = 0;
  QString UnitType;
  bool OnCentral = false;
  QVariant RcsGroup;  // null: no remote-control group
  QString OutdoorUnit;
};

// Limits of the central control and of the gateway; 0 when missing.
struct TCentralLimits {
  int CentralMaxUnits = 0, CentralMaxOutdoor = 0, CentralMaxGroups = 0;
  int GatewayMaxUnits = 0, GatewayMaxOutdoor = 0, GatewayMaxGroups = 0;
  int GatewayBoards = 0, GatewayUnitsPerBoard = 0;
};

struct TCentralCounts {
  int Units = 0, Addresses = 0, Groups = 0, Boards = 0;
  int UnitCeiling = 0, OutdoorCeiling = 0, GroupCeiling = 0, BoardCeiling = 0;
  int CentralCount = 0, GatewayCount = 0;
};

// twoAddressesLimit answers an outdoor unit's OU_TWO_ELECTRONIC_ADRESSES, an invalid QVariant
// when the unit is not in the catalogue.
TCentralCounts ComputeCentralCounts(const QList<TCentralLine>& lines, const TCentralLimits& limits,
                                    const std::function<QVariant(const QString& outdoorUnit)>& twoAddressesLimit);
