#include "platform/data/StoredBounds.h"

#include <QHash>

// An indoor-unit line's loads are in kW: none is negative, and none goes past the largest outdoor
// unit of the catalogue (190.5 kW of heating, 169.3 kW of cooling): 200 kW. A room's measure in
// its load calculation (an area or a volume) is not negative, and 100,000 m² or m³ is past any
// room. A pipe of a split system is 0 to 500 m long and climbs -100 to 100 m.
const std::vector<TStoredBound>& StoredBounds() {
  static const std::vector<TStoredBound> bounds = {
      {"IS_HEAT_LOAD", 0, 200},
      {"IS_TOTAL_COOLING_LOAD", 0, 200},
      {"IS_SENSIBLE_COOLING_LOAD", 0, 200},
      {"R3_SURFACE", 0, 100000},
      {"DI_PIPING_LENGTH", 0, 500},
      {"DI_PIPING_HEIGHT", -100, 100},
  };
  return bounds;
}

const TStoredBound* StoredBoundOf(const QString& column) {
  static const QHash<QString, const TStoredBound*> byName = [] {
    QHash<QString, const TStoredBound*> h;
    for (const TStoredBound& b : StoredBounds()) h.insert(QString::fromLatin1(b.Column), &b);
    return h;
  }();
  if (column.isEmpty()) return nullptr;
  return byName.value(column.toUpper(), nullptr);
}

bool WithinStoredBound(const QString& column, double value) {
  const TStoredBound* b = StoredBoundOf(column);
  return !b || (value >= b->Minimum - 1e-4 && value <= b->Maximum + 1e-4);
}
