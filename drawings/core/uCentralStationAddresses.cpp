#include "drawings/core/uCentralStationAddresses.h"

QList<TAddressAnswer> AssignCentralStationAddresses(const QList<TAddressRow>& rows, int maxOutdoorUnits) {
  QList<TAddressAnswer> answers;
  int last = -1;
  auto next = [&] {
    last = maxOutdoorUnits > 0 ? (last + 1) % maxOutdoorUnits : 0;
    return last;
  };
  bool haveOutdoor = false;
  int currentGroup = 0;
  int currentItem = 0;
  for (const TAddressRow& row : rows) {
    TAddressAnswer a;
    if (haveOutdoor && !row.HeatExchanger && row.GroupId == currentGroup && row.ItemId == currentItem) {
      answers.append(a);  // the same outdoor unit again, for another IS_SS_CODE
      continue;
    }
    a.Written = true;
    const bool take = row.StationControlled == 1;
    // Each row gets its own second address; a unit that takes none has none.
    if (row.HeatExchanger) {
      if (take) a.First = next();
    } else if (!haveOutdoor || row.GroupId != currentGroup) {
      haveOutdoor = true;
      currentGroup = row.GroupId;
      currentItem = row.ItemId;
      if (take) a.First = next();
      if (row.Kind == 5 && row.IndoorUnitItems > row.TwoAddresses) a.Second = take ? next() : 1;
    }
    answers.append(a);
  }
  return answers;
}
