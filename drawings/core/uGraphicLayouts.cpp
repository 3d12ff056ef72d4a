/*
 * Works out how a drawing's units are shown on the graphic-object drawings: the entity kind and
 * picture of each unit, its captions, its place on a grid, and the cables and ports that connect
 * it. The functions take plain rows and return plain values, so the caller keeps the entities and
 * passes their numbers in. Row order carries meaning: the grid walk finds levels and box groups
 * from neighbouring rows, and the control line joins units in the order given. The rows therefore
 * have to be sorted before they are placed or chained. The entity kinds chosen here are also what
 * the grid walk uses to tell boxes from indoor units. A grid handed in by the caller keeps its
 * taken places from one call to the next.
 */
#include "drawings/core/uGraphicLayouts.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>

#include "drawings/core/uDrawingTables.h"
#include "drawings/core/uDrawing_Calculation.h"
#include "platform/data/NumberText.h"

// Built on the first call and then shared as a constant, so references to it stay valid for the
// whole run of the program.
const TGraphicLayoutConfig& GraphicLayoutConfig() {
  static const TGraphicLayoutConfig config = [] {
    TGraphicLayoutConfig c;
    c.OutdoorFragment1 = QStringLiteral("BS1");
    c.OutdoorFragment2 = QStringLiteral("VUQ6");
    c.IndoorFragment = QStringLiteral("KVL3PE");
    const char* const rows[][2] = {
        {"RVO-40VUQ1", "Image_VUQ4055"},  {"RVO-40VUQ2", "Image_VUQ4055"}, {"RVO-40VUQ3", "Image_VUQ4055"},
        {"RVO-52VUQ2", "Image_VUQ4055"},  {"RVO-52VUQ3", "Image_VUQ4055"}, {"RVO-55VUQ3", "Image_VUQ4055"},
        {"RVO-65VUQ3", "Image_VUQ65"},    {"RVO-65VUQ4", "Image_VUQ65"},   {"RVO-72VUQ3", "Image_VUQ72"},
        {"RVO-72VUQ4", "Image_VUQ72"},    {"RVO-72VUQ5", "Image_VUQ72"},   {"RVO-90VUQ4", "Image_VUQ90"},
        {"RVO-90VUQ5", "Image_VUQ90"},    {"RVO-90VUQ6", "Image_VUQ90"},   {"RVO-130VUQ5", "Image_VUQ130"},
        {"RVO-130VUQ6", "Image_VUQ130"},  {"RVO-130VUQ7", "Image_VUQ130"},
    };
    for (const auto& r : rows) c.OutdoorPictures.append({QString::fromLatin1(r[0]), QString::fromLatin1(r[1])});
    return c;
  }();
  return config;
}

namespace {
// The empty test matters because QString::contains answers true for an empty text: an unset
// fragment would otherwise match every code.
bool hasFragment(const QString& code, const QString& fragment) { return !fragment.isEmpty() && code.contains(fragment); }

bool oilSeries(const QString& code) {
  return code.contains(QLatin1String("KPWA")) || code.contains(QLatin1String("KPWO")) ||
         code.contains(QLatin1String("KVLY"));
}

}  // namespace

// The tests run from special to general, so their order decides: an oil-series code gives 2
// whether packaged or not, and the first outdoor fragment wins over the second. ControlGridPlaces
// reads 8 to 13 as indoor units and 14 as a change-over box, so renumbering here must be matched
// there.
int ControlEntityKind(int itemKind, const QString& code, bool packaged) {
  const TGraphicLayoutConfig& c = GraphicLayoutConfig();
  switch (itemKind) {
    case ikOutdoorUnit:
      if (oilSeries(code)) return 2;
      if (!packaged) return 1;
      if (hasFragment(code, c.OutdoorFragment1)) return 3;
      return hasFragment(code, c.OutdoorFragment2) ? 7 : 6;
    case ikChBox: return 14;
    case ikIndoorUnit:
      if (hasFragment(code, c.IndoorFragment)) return 9;
      return packaged ? 12 : 8;
    default: return 0;
  }
}

// Here 0 is the kind of a stopper, so item kinds without an entity answer -1 and not 0 as in
// ControlEntityKind.
int SplitEntityKind(int itemKind, const QString& code) {
  const TGraphicLayoutConfig& c = GraphicLayoutConfig();
  switch (itemKind) {
    case ikOutdoorUnit:
      if (oilSeries(code)) return 2;
      if (hasFragment(code, c.OutdoorFragment1)) return 3;
      return hasFragment(code, c.OutdoorFragment2) ? 5 : 4;
    case ikIndoorUnit: return hasFragment(code, c.IndoorFragment) ? 11 : 10;
    case ikStopper: return 0;
    default: return -1;
  }
}

// The picture table needs the whole code to match, so RVO-65VUQ4 gives Image_VUQ65. Only a code
// missing from the table is tried for the VUN series, and an empty text means no picture.
QString SplitOutdoorPicture(const QString& code) {
  for (const auto& [model, picture] : GraphicLayoutConfig().OutdoorPictures)
    if (model == code) return picture;
  return code.contains(QLatin1String("VUN")) ? QStringLiteral("Image_VUN") : QString();
}

// The index is not checked, so the caller must pass a valid row of LabelKinds.
QString LabelCaption(int labelIndex, const QString& text) {
  const TLabelKindRow& k = LabelKinds()[labelIndex];
  return k.Prefix + text + k.Suffix;
}

QString LengthHeightCaption(double length, double height) {
  return LabelKinds()[2].Prefix + FloatToStr(length) + LabelKinds()[3].Prefix + FloatToStr(height);
}

// An address that is empty gives no caption, except on a heat exchanger, where both are joined
// without a test. The second caption depends on the first: with type name T, addresses 1 and 2 and
// empty suffixes, an outdoor unit gets "T:1" and "/2", but "T:2" as its second caption when the
// first address is missing.
TAddressCaptions ControlAddressCaptions(int itemKind, bool heatExchanger, const QString& typeName,
                                        const QString& address1, const QString& address2, int outdoorAddress1,
                                        int outdoorAddress2) {
  const auto& k = LabelKinds();
  TAddressCaptions a;
  if (itemKind == ikOutdoorUnit) {
    if (!address1.isEmpty()) a.First = (typeName + QLatin1Char(':') + address1 + k[7].Suffix).trimmed();
    if (!address2.isEmpty()) {
      const QString part = address2 + k[8].Suffix;
      a.Second = (a.First.isEmpty() ? typeName + QLatin1Char(':') + part : QLatin1Char('/') + part).trimmed();
    }
  } else if (itemKind == ikIndoorUnit && heatExchanger) {
    a.First = (k[7].Prefix + address2 + k[7].Suffix + QLatin1Char(':') + address1).trimmed();
  } else if (itemKind == ikIndoorUnit) {
    if (!address1.isEmpty())
      a.First = (k[7].Prefix + address1 + k[7].Suffix + QLatin1Char(':') + QString::number(outdoorAddress1)).trimmed();
    if (!address2.isEmpty()) {
      const QString part = address2 + k[8].Suffix + QLatin1Char(':') + QString::number(outdoorAddress2);
      a.Second = ((a.First.isEmpty() ? k[7].Prefix : k[8].Prefix) + part).trimmed();
    }
  }
  return a;
}

void SortForLayout(QList<TBranchRow>& rows) {
  if (rows.isEmpty()) return;
  // The first row alone decides for the whole list whether a stored order is used.
  if (rows.first().Index != 0) {
    // Stored: the order of the last layout, so the chains join the same units again; units
    // that joined the grouping since come last.
    std::stable_sort(rows.begin(), rows.end(), [](const TBranchRow& a, const TBranchRow& b) {
      // Rows without a stored index share the largest key, and the stable sort keeps them in their
      // incoming order: indexes 3, 0, 1 become 1, 3, 0.
      const auto key = [](const TBranchRow& r) { return r.Index > 0 ? r.Index : INT_MAX; };
      return key(a) < key(b);
    });
    return;
  }
  // Rows without a line count as group -1, so at equal height they come before the members of any
  // box group.
  auto group = [](const TBranchRow& r) { return r.HasLine ? r.Line.ChBoxGroup : -1; };
  auto rcs = [](const TBranchRow& r) { return r.HasLine ? r.Line.RcsGroup : -1; };
  auto master = [](const TBranchRow& r) { return r.HasLine ? r.Line.RcsMaster : 0; };
  std::stable_sort(rows.begin(), rows.end(), [&](const TBranchRow& a, const TBranchRow& b) {
    // Heights are compared exactly, although the grid treats a difference of up to 1 as one level.
    // A tolerance here would not be transitive and would break the ordering std::stable_sort
    // relies on.
    if (a.Height != b.Height) return a.Height < b.Height;
    if (group(a) != group(b)) return group(a) < group(b);
    if (a.SortOrder != b.SortOrder) return a.SortOrder < b.SortOrder;
    if (rcs(a) != rcs(b)) return rcs(a) < rcs(b);
    if (master(a) != master(b)) return master(a) < master(b);
    return a.X < b.X;
  });
}

// Columns outside 0 to 9 count as taken, which makes the search in ControlGridPlaces turn back at
// the edges. Rows have no lower end, so that search finds a place in the end.
bool TControlGrid::IsControlPlaceFree(int x, int y) const {
  if (x < 0 || x > 9) return false;
  for (const auto& p : places_)
    if (p.second == QPoint(x, y)) return false;
  return true;
}

QPoint TControlGrid::PlaceOf(int id) const {
  for (const auto& p : places_)
    if (p.first == id) return p.second;
  return {-1, -1};
}

// Walks the rows in a snake over ten columns, and a new height level starts a new line. Eleven
// plain units on one level of an empty grid take (0,0) to (9,0) and then (9,1), from where the
// walk runs left. The result holds one place per row, in the same order.
QList<QPoint> ControlGridPlaces(const QList<TGridRow>& rows, TControlGrid* shared) {
  TControlGrid own;
  TControlGrid& grid = shared ? *shared : own;
  QList<QPoint> places;
  int column = -1, row = -1, direction = -1;
  // Far from any real height, so the first row opens a level.
  double previousHeight = 999999999;
  bool first = true;
  int previousKind = 0;
  bool previousInGroup = false;
  int levelRows = 0, previousLevelRows = 0;
  bool firstLevel = true;
  auto sameLevel = [](double a, double b) { return std::fabs(a - b) <= 1.0; };
  for (int i = 0; i < rows.size(); ++i) {
    const TGridRow& r = rows[i];
    const bool indoor = r.EntityKind >= 8 && r.EntityKind <= 13;
    const bool box = r.EntityKind == 14;
    const bool afterBox = indoor && previousKind == 14;
    const bool boxAfterGroup = box && previousInGroup;
    // Updated only after boxAfterGroup has read the value of the row before.
    previousInGroup = indoor && r.ChBoxGroup >= 0;
    const double h = r.Height;
    if (first)
      column = 0;
    else if (!afterBox)
      column += direction;
    first = false;
    const bool level = sameLevel(h, previousHeight);
    const bool newLine = !(level && !afterBox && !boxAfterGroup && column >= 0 && column <= 9);
    if (newLine) {
      if (!level) {
        // The level is measured from its first row, not from the neighbour: heights 0, 0.8 and 1.6
        // make two levels, the last row opening the second. The count below uses the same base.
        previousHeight = h;
        previousLevelRows = levelRows;
        levelRows = 0;
        for (int j = i; j < rows.size() && sameLevel(rows[j].Height, h); ++j) ++levelRows;
        if (firstLevel) {
          direction = -direction;
          firstLevel = false;
        } else if (previousLevelRows == 1) {
          direction = 1;
          column = 0;
        } else {
          // Takes back the step made above, so the new level starts below the last unit. After
          // three units in columns 0 to 2 it goes on rightwards from column 2; after eight it
          // starts at column 7 and, being near the edge, runs left.
          column -= direction;
          if ((direction == -1 && column <= 2) || (direction == 1 && column >= 6)) direction = -direction;
        }
        ++row;
      } else if (column > 9 || column < 0) {
        column = column > 9 ? 9 : 0;
        direction = -direction;
        ++row;
      } else if (afterBox) {
        // The first unit after a box keeps the box's column and goes one row down; the next box on
        // the level returns to the upper row. A box at (3,0) with two units gives (3,1) and (4,1),
        // and the following box lands on (5,0).
        ++row;
      } else if (boxAfterGroup) {
        --row;
      }
    }
    bool moved = false;
    // A taken place is first tried one row lower in the same column, and only then does the search
    // move sideways. Places can be taken by earlier calls on a shared grid as well as by this one.
    while (!grid.IsControlPlaceFree(column, row)) {
      if (!moved) {
        ++row;
        moved = true;
        continue;
      }
      column += direction;
      if (column >= 10 || column <= 0) {
        column = column >= 10 ? 9 : 0;
        direction = -direction;
        ++row;
      }
    }
    grid.Record(r.Id, column, row);
    places << QPoint(column, row);
    previousKind = r.EntityKind;
  }
  return places;
}

// Column 4, row 1 gives x = 960 + 1 + 40 = 1001 and y = 200 + 4 + 20 = 224; both small offsets
// come from the column.
QPointF ControlPosition(QPoint place) {
  const int c = place.x(), r = place.y();
  return {240.0 * c + (c % 3) + 40, 200.0 * r + (c % 9) + 20};
}

QPointF SplitPosition(int x, int y) { return {130.0 * x + 40, 200.0 * y + 20}; }

// Links each unit to the nearest earlier one of its group, which makes a chain and not a star:
// groups A, B, A, A give the links 0-2 and 2-3. The cable ends are positions in the list of units.
TRcsLayout RemoteControlGroups(const QList<TRcsMember>& units, const QString& masterInitial,
                               const QString& slaveInitial) {
  TRcsLayout out;
  QHash<QString, int> latest;
  for (int i = 0; i < units.size(); ++i) {
    const TRcsMember& u = units[i];
    if (u.Group.isEmpty()) {
      // An empty caption keeps the captions parallel to the units.
      out.Captions << QString();
      continue;
    }
    out.Captions << (u.ControllerCode.isEmpty() ? slaveInitial : masterInitial) + u.Group;
    const auto earlier = latest.constFind(u.Group);
    // The iterator must be read before the hash is written below, as an insertion may invalidate
    // it.
    if (earlier != latest.cend()) out.Links << TLayoutCable{*earlier, PinsRemote, i, PinsRemote, TCableColour::Grey};
    latest[u.Group] = i;
  }
  return out;
}

// Units without a usable port get no cable, and a negative outdoor entity means there is nothing
// to connect to. A unit in two parts gets a second cable between the remote pins.
QList<TLayoutCable> PortCables(int outdoorEntity, const QList<TPortUnit>& units) {
  QList<TLayoutCable> cables;
  if (outdoorEntity < 0) return cables;
  for (const TPortUnit& u : units) {
    if (u.Port < 1 || PortPins(u.Port) == 0) continue;
    cables << TLayoutCable{outdoorEntity, PortPins(u.Port), u.Entity, PinsControl, TCableColour::Blue};
    if (u.TwoParts) cables << TLayoutCable{outdoorEntity, PinsRemote, u.Entity, PinsRemote, TCableColour::Blue};
  }
  return cables;
}

TControlLine ControlLine(const QList<TLineRow>& rows) {
  TControlLine line;
  QList<int> chained;
  bool outdoor = false;
  for (const TLineRow& r : rows) {
    if (r.ItemKind == ikOutdoorUnit) outdoor = true;
    // Indoor units of a box group stay off the blue line, since the red cables from their box
    // reach them. A heat exchanger joins only when it is on the central control.
    const bool onLine = r.ItemKind == ikOutdoorUnit || r.ItemKind == ikChBox ||
                        (r.ItemKind == ikIndoorUnit && r.ChBoxGroup == -1 && (!r.HeatExchanger || r.UseCcs));
    if (onLine) chained << r.Entity;
  }
  for (int i = 1; i < chained.size(); ++i)
    line.Cables << TLayoutCable{chained[i - 1], PinsControl, chained[i], PinsControl, TCableColour::Blue};
  // Without an outdoor unit both ends of the chain are open and are reported; with a single entity
  // they are the same one.
  if (!outdoor && !chained.isEmpty()) {
    line.StartEnd = chained.first();
    line.EndEnd = chained.last();
  }
  // Each box through the indoor units of its group: forward from the box, round to the start
  // when the end comes after a unit was found, backwards from the box when none was.
  for (int b = 0; b < rows.size(); ++b) {
    if (rows[b].ItemKind != ikChBox) continue;
    const int group = rows[b].ChBoxGroup;
    auto member = [&](int i) { return rows[i].ItemKind == ikIndoorUnit && rows[i].ChBoxGroup == group; };
    auto sameBox = [&](int i) { return rows[i].ItemKind == ikChBox && rows[i].ChBoxGroup == group; };
    QList<int> units;
    int i = b + 1;
    bool wrapped = false;
    while (true) {
      if (i >= rows.size()) {
        if (units.isEmpty() || wrapped) break;
        wrapped = true;
        i = 0;
        continue;
      }
      // Also stops the second pass, at the latest on the starting box itself. For the rows unit 1,
      // box, unit 2 of one group the cables run from the box to unit 2 and then to unit 1.
      if (sameBox(i)) break;
      if (member(i)) units << i;
      ++i;
    }
    if (units.isEmpty())
      for (int j = b - 1; j >= 0; --j)
        if (member(j)) units << j;
    int previous = rows[b].Entity;
    TCablePins pins = PinsRemote;
    for (int u : units) {
      line.Cables << TLayoutCable{previous, pins, rows[u].Entity, PinsControl, TCableColour::Red};
      previous = rows[u].Entity;
      pins = PinsControl;
    }
  }
  return line;
}

// Numbers whole groups, in ascending group number, first on their preferred ports and then on
// whatever is free. With four known lines, two in group 1 and two in group 2, and six ports, the
// groups take 2-3 and 5-6 and the stoppers are 1 and 4.
TPortPlan NumberPorts(const QList<TPortLine>& lines, int maxIndoorUnits) {
  TPortPlan plan;
  const int lineCount = static_cast<int>(lines.size());
  QMap<int, QStringList> groups;
  for (const TPortLine& l : lines) {
    groups[l.Group];  // a group of unknown units still chooses its range
    if (!l.InReference) continue;
    groups[l.Group] << l.HorsePower + QLatin1Char('=') + QString::number(l.LineId);
  }
  // A port the outdoor unit has (any port while its number of ports is unknown).
  const auto exists = [maxIndoorUnits](int port) { return port >= 1 && (maxIndoorUnits <= 0 || port <= maxIndoorUnits); };
  QSet<int> used;
  QList<QStringList> unplaced;
  for (auto g = groups.begin(); g != groups.end(); ++g) {
    QStringList entries = g.value();
    // This is a text sort with the horse power in front, so "1.5=12" comes before "2=7".
    entries.sort();
    const int n = static_cast<int>(entries.size());
    int first = 0, last = 0;
    if (g.key() == 1) {
      last = 3;
      first = lineCount > 5 ? 1 : 2;
    } else if (g.key() == 2) {
      last = 6;
      first = lineCount > 4 ? 4 : 5;
    } else {
      // Other groups fill the ports from the top: three units on eight ports take 6 to 8. An empty
      // group gets first = last + 1 and takes none.
      last = maxIndoorUnits;
      first = last - n + 1;
    }
    const int freeBefore = g.key() == 1 ? 1 : g.key() == 2 ? 4 : 1;
    // Only candidates: a group placed later may still take these ports, so they are filtered at
    // the end.
    for (int p = freeBefore; p < first; ++p) plan.Stoppers << p;
    // The group's own range, when it holds the group on ports the outdoor unit has and no
    // other group took; otherwise the group waits for the free ports, so that no unit of a
    // small outdoor unit is left without a terminal or given one the unit lacks.
    bool fits = last - first + 1 == n;
    for (int p = first; fits && p <= last; ++p) fits = exists(p) && !used.contains(p);
    if (!fits) {
      if (n > 0) unplaced << entries;
      continue;
    }
    for (int i = 0; i < n; ++i) {
      // The line id is the part after the last "=".
      plan.Ports.insert(entries[i].section(QLatin1Char('='), -1).toInt(), first + i);
      used.insert(first + i);
    }
  }
  // Needs a known number of ports, as the search for free ones has to end somewhere. It gives the
  // lowest free ports to a group as a whole or not at all.
  if (maxIndoorUnits > 0)
    for (const QStringList& entries : unplaced) {
      QList<int> free;
      for (int p = 1; p <= maxIndoorUnits && free.size() < entries.size(); ++p)
        if (!used.contains(p)) free << p;
      if (free.size() < entries.size()) continue;  // more units than free ports: left unnumbered
      for (int i = 0; i < entries.size(); ++i) {
        plan.Ports.insert(entries[i].section(QLatin1Char('='), -1).toInt(), free[i]);
        used.insert(free[i]);
      }
    }
  // A stopper closes a port that exists and that no unit takes.
  QList<int> stoppers;
  // Several groups can propose the same port, hence the test for duplicates.
  for (int p : std::as_const(plan.Stoppers))
    if (exists(p) && !used.contains(p) && !stoppers.contains(p)) stoppers << p;
  std::sort(stoppers.begin(), stoppers.end());
  plan.Stoppers = stoppers;
  return plan;
}
