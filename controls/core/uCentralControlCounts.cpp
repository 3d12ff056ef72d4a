#include "controls/core/uCentralControlCounts.h"

#include <QMap>
#include <QSet>

#include <algorithm>

#include "Comp/AA_Fonctions.h"
#include "controls/core/uControlModelRules.h"

namespace {

// ceil(a / b) for a count and a limit above 0; 0 when the limit is missing.
int ceiling(int count, int limit) { return limit > 0 ? (count + limit - 1) / limit : 0; }
int ceilingOf(int count, int first, int second) { return first > 0 ? ceiling(count, first) : ceiling(count, second); }

}  // namespace

TCentralCounts ComputeCentralCounts(const QList<TCentralLine>& lines, const TCentralLimits& limits,
                                    const std::function<QVariant(const QString& outdoorUnit)>& twoAddressesLimit) {
  TCentralCounts c;
  const QStringList& separate = ControlFamilies().SeparatelyAddressedTypes;
  for (const TCentralLine& l : lines)
    if (l.OnCentral) ++c.Units;

  if (limits.CentralMaxUnits > 0) {
    c.UnitCeiling = ceiling(c.Units, limits.CentralMaxUnits);
    if (limits.GatewayMaxUnits > 0) c.GatewayCount = int(RoundHalfEven(double(c.Units) / limits.GatewayMaxUnits));
  } else {
    c.UnitCeiling = ceiling(c.Units, limits.GatewayMaxUnits);
  }

  // Addresses: one per outdoor unit of a grouping with a bus unit on the central control (two
  // past the unit's limit), one per heat exchanger or DX interface on the central control.
  QMap<int, int> busUnits;       // lines of a type other than the separate ones, by grouping
  QSet<int> onCentral;           // groupings with such a line on the central control
  QMap<int, QString> outdoorUnit;
  for (const TCentralLine& l : lines) {
    if (separate.contains(l.UnitType)) continue;
    ++busUnits[l.GroupingId];
    outdoorUnit[l.GroupingId] = l.OutdoorUnit;
    if (l.OnCentral) onCentral.insert(l.GroupingId);
  }
  for (int grouping : onCentral) {
    const QVariant limit = twoAddressesLimit ? twoAddressesLimit(outdoorUnit.value(grouping)) : QVariant();
    if (!limit.isValid()) continue;
    ++c.Addresses;
    if (busUnits.value(grouping) > limit.toInt()) ++c.Addresses;
  }
  for (const TCentralLine& l : lines)
    if (l.OnCentral && separate.contains(l.UnitType)) ++c.Addresses;
  c.OutdoorCeiling = ceilingOf(c.Addresses, limits.CentralMaxOutdoor, limits.GatewayMaxOutdoor);

  // Groups: each remote-control group of a grouping once, each line without group alone.
  QSet<QPair<int, int>> groups;
  int ungrouped = 0;
  QMap<int, int> groupedByGrouping;
  for (const TCentralLine& l : lines) {
    if (!l.OnCentral) continue;
    if (l.RcsGroup.isNull() || !l.RcsGroup.isValid()) {
      ++ungrouped;
    } else {
      groups.insert({l.GroupingId, l.RcsGroup.toInt()});
      ++groupedByGrouping[l.GroupingId];
    }
  }
  c.Groups = int(groups.size()) + ungrouped;
  c.GroupCeiling = ceilingOf(c.Groups, limits.CentralMaxGroups, limits.GatewayMaxGroups);

  if (limits.GatewayUnitsPerBoard > 0 && limits.GatewayBoards > 0) {
    c.Boards = ungrouped;
    for (int grouped : groupedByGrouping) c.Boards += ceiling(grouped, limits.GatewayUnitsPerBoard);
    c.BoardCeiling = ceiling(c.Boards, limits.GatewayBoards);
  }

  c.CentralCount = std::max({c.UnitCeiling, c.OutdoorCeiling, c.GroupCeiling, c.BoardCeiling});
  if (c.GatewayCount == 0) c.GatewayCount = c.CentralCount;
  return c;
}
