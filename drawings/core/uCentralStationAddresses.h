#pragma once
// Central-station addressing of a revision: every outdoor unit (and every ventilation unit
// that the central station controls) takes the next address, counted modulo the number of
// outdoor units one station controls. Works on plain rows; the drawing document reads them
// from the revision's drawings and writes the answers back.

#include <QList>
#include <QString>

struct TAddressRow {
  int StationControlled = 0;  // IS_SS_CODE: 1 when the central station controls the unit
  int Kind = 0;               // 5 outdoor unit, 6 indoor unit
  int GroupId = 0;
  int ItemId = 0;
  bool HeatExchanger = false;  // a ventilation unit (takes its own address)
  // For an outdoor unit: its drawing's indoor-unit items (neither "VOR" nor "EXV" type) and
  // the unit's OU_TWO_ELECTRONIC_ADRESSES.
  int IndoorUnitItems = 0;
  int TwoAddresses = 0;
};

struct TAddressAnswer {
  bool Written = false;  // false: a repeat of the outdoor unit before it, left alone
  int First = 0;         // DI_E_ADDRESS_1
  int Second = 0;        // DI_E_ADDRESS_2 when above 0
};

// maxOutdoorUnits: SS_MAX_NB_OF_OU_CONTROLED of the revision's station (0 without one).
QList<TAddressAnswer> AssignCentralStationAddresses(const QList<TAddressRow>& rows, int maxOutdoorUnits);
