/*
 * Works out where the items of a drawing go on the grid, in three ways: an automatic layout that
 * winds through the rows, three fixed templates, and a copy of another drawing's tree. Each way
 * returns a flat list in which Parent is the index of an earlier entry, or -1 for none, so parents
 * have to be added before their children. Units that find no place are listed for the palette. The
 * functions work on their arguments alone and store nothing; the order of the lines passed in
 * decides the result.
 */
#include "drawings/core/uDrawingLayouts.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include "drawings/core/uDrawingTables.h"

namespace {
constexpr int North = 1, East = 2, South = 3, West = 4;

// The grid step of a direction.
void step(int direction, int& x, int& y) {
  // y grows towards the south. A value that is no direction leaves the cell unchanged.
  switch (direction) {
    case North: --y; break;
    case East: ++x; break;
    case South: ++y; break;
    case West: --x; break;
    default: break;
  }
}

// Packs directions into one bit set, the form in which an item holds its outputs.
TPipeDirections dirs(std::initializer_list<int> directions) {
  TPipeDirections d = 0;
  for (int v : directions) d |= DirBit(v);
  return d;
}

// The index returned serves as Parent of later items. It stays right because the lists are only
// appended to.
int add(TLayoutItems& items, TLayoutItem item) {
  items.append(std::move(item));
  return static_cast<int>(items.size()) - 1;
}

// Target 2 puts the unit on the drawing, 1 on the palette and 0 nowhere.
TLayoutItem unit(const TLayoutLine& line, int target, int x, int y, int input, int parent) {
  TLayoutItem i;
  i.Kind = ikIndoorUnit;
  i.Target = target;
  i.X = x;
  i.Y = y;
  i.Input = input;
  i.Parent = parent;
  i.LineId = line.LineId;
  i.Code = line.UnitCode;
  return i;
}

TLayoutItem item(int kind, int x, int y, int input, TPipeDirections outputs, int parent) {
  TLayoutItem i;
  i.Kind = kind;
  i.X = x;
  i.Y = y;
  i.Input = input;
  i.Outputs = outputs;
  i.Parent = parent;
  return i;
}

// An unplaced unit: on the palette, or nowhere for a heat-exchanger unit.
TLayoutItem waitingUnit(const TLayoutLine& line) {
  return unit(line, line.HeatExchanger ? 0 : 1, 0, 0, 0, -1);
}

// The change-over box of the line's group, once per group, on the palette.
void addChBoxOnce(TLayoutItems& items, QSet<int>& boxesPlaced, const TLayoutLine& line) {
  // Group 0 means no box. The first line of a group gives the box its line and code, later ones
  // are passed over.
  if (line.ChBoxGroup == 0 || boxesPlaced.contains(line.ChBoxGroup)) return;
  boxesPlaced.insert(line.ChBoxGroup);
  TLayoutItem box = item(ikChBox, 0, 0, 0, 0, -1);
  box.Target = 1;
  box.LineId = line.LineId;
  box.Code = line.ChBoxCode;
  add(items, box);
}
}  // namespace

// The pointer leads into Rows and holds only as long as Rows is not changed.
const TChBoxGroupRow* TChBoxGroups::Find(int group) const {
  for (const TChBoxGroupRow& r : Rows)
    if (r.Group == group) return &r;
  return nullptr;
}

// Counts groups by runs, so lines of one group must be adjacent; otherwise the group gets two
// rows. For groups 0, 1, 1, 0 there is one row with PipedLines 2, EndLine is 3 and the last group
// starts at 1, so UngroupedAfterLastGroup is true. For 0, 1, 1 EndLine is 0 and it is false.
TChBoxGroups ChBoxGroupsOf(const QList<TLayoutLine>& lines) {
  TChBoxGroups g;
  int previous = 0;
  int lastGroupStart = -1;
  for (int i = 0; i < lines.size(); ++i) {
    const TLayoutLine& line = lines[i];
    // Heat-exchanger units have no piping. Skipping them before `previous` is set means they do
    // not split a group's run.
    if (line.HeatExchanger) continue;
    if (line.ChBoxGroup == 0) {
      // Overwritten each time, so it ends as the index of the last ungrouped piped line.
      g.EndLine = i;
    } else {
      if (line.ChBoxGroup != previous) {
        g.Rows.append({line.LineId, line.ChBoxGroup, line.ChBoxCode, 0});
        lastGroupStart = i;
      }
      ++g.Rows.last().PipedLines;
    }
    previous = line.ChBoxGroup;
  }
  g.UngroupedAfterLastGroup = lastGroupStart >= 0 && g.EndLine > lastGroupStart;
  return g;
}

int PipedLineCount(const QList<TLayoutLine>& lines) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const TLayoutLine& l) { return !l.HeatExchanger; }));
}

TLayoutItems AutomaticLayout(const TLayoutContext& context, const QList<TLayoutLine>& lines) {
  TLayoutItems items;
  const TChBoxGroups groups = ChBoxGroupsOf(lines);
  // Stays -1 without an outdoor unit; the first pipe then has no parent.
  int ou = -1;
  if (!context.OutdoorUnitCode.isEmpty()) {
    TLayoutItem o = item(ikOutdoorUnit, 0, 0, 0, dirs({South}), -1);
    o.Code = context.OutdoorUnitCode;
    ou = add(items, o);
  }
  // `c` is the item to which the next branch, box or end unit is attached.
  int c = add(items, item(ikPipe, 0, 1, North, dirs({East}), ou));
  int x = 0, y = 1;
  // `s` is the next step along the row, `m` the way the row runs, and `r` the side on which units
  // hang. `k` notes a box in the current row, and `t` a turn to be made once the current line is
  // placed.
  int s = East, r = South, m = East;
  bool k = false, t = false;
  bool firstHeader = true;
  QSet<int> placedGroups;
  const bool header = context.Kits && context.KitKind == ikHeader;

  for (int i = 0; i < lines.size(); ++i) {
    const TLayoutLine& line = lines[i];
    const bool hx = line.HeatExchanger;
    const int g = line.ChBoxGroup;
    const bool placed = g != 0 && placedGroups.contains(g);
    const bool end = i == groups.EndLine;
    // A group that closes the list is drawn like the end line: no branch item of its own.
    const bool groupBranches = g != groups.LastGroup() || groups.UngroupedAfterLastGroup;
    // No branch item is drawn in a multi-split, for a heat-exchanger unit, for a further line of a
    // box already placed, or for the end line. Headers are the exception at the end: there the
    // last unit hangs from a header too.
    const bool branch =
        !context.MultiSplit && !hx && (!end || header) && (g == 0 || (!placed && groupBranches));

    int px = x, py = y;
    // The first branch steps from (0,1) to (1,1), with its input in the west and its outputs east
    // and south.
    if (branch) {
      step(s, x, y);
      px = x;
      py = y;
      int input = OppositeDirection(s);
      r = South;
      s = m;
      TPipeDirections outputs;
      if (m == East) {
        if (x == 0) input = North;
        if (x == 10) {
          // Column 10 is the last one eastwards and column 1 the last one westwards. The
          // directions for the next row are set here, but the pipes of the turn wait until this
          // branch has its unit.
          s = West;
          t = true;
          m = West;
        }
        outputs = dirs({East, South});
      } else {
        if (x == 1) {
          s = East;
          t = true;
          m = East;
        }
        if (x == 11) input = North;
        outputs = dirs({South, West});
      }
      TLayoutItem b = item(ikMultikit, px, py, input, outputs, c);
      if (context.Kits && context.KitKind != 0) {
        b.Kind = context.KitKind;
        b.Code = context.KitCode;
        // Nothing follows the last header, so it has no output along the row.
        if (header && end) b.Outputs = dirs({South});
        if (b.Kind == ikHeader) {
          // The first header carries a piping length of 1, the ones after it 0.
          b.PipingLength = firstHeader ? 1.0 : 0.0;
          firstHeader = false;
        }
      }
      c = add(items, b);
    }

    // The place one cell further in the end line's way (the cursor's column decides the input
    // after a turn that left it beyond the row).
    auto endPlace = [&](int& ux, int& uy, int& input) {
      input = OppositeDirection(s);
      // If the turn falls just before the last line, no new row is started. From column 10 the
      // cursor is moved to 12, the step west leads to 11, and the unit sits directly east of the
      // branch with its input in the west, which is `s` itself and not its opposite.
      if ((m == East && x == -1) || (m == West && x == 12)) input = s;
      ux = px;
      uy = py;
      step(s, ux, uy);
    };

    bool unitAdded = false;
    // A unit without a box is placed at once: under its branch, or further along the row if it is
    // the end line. In a multi-split it is connected straight to the outdoor unit.
    if (g == 0) {
      if (hx) {
        add(items, unit(line, 0, 0, 0, 0, -1));
      } else {
        int ux = px, uy = py, input;
        if (!end || header) {
          input = OppositeDirection(r);
          step(r, ux, uy);
        } else {
          endPlace(ux, uy, input);
        }
        add(items, unit(line, 2, ux, uy, input, context.MultiSplit ? ou : c));
      }
      unitAdded = true;
    } else if (!placed) {
      placedGroups.insert(g);
      // A box takes the cell under the row and its unit the one below that, so the turn must go
      // one cell deeper.
      k = true;
      int bx = px, by = py, input;
      if (groupBranches) {
        input = OppositeDirection(r);
        step(r, bx, by);
      } else {
        endPlace(bx, by, input);
      }
      TLayoutItem box = item(ikChBox, bx, by, input, dirs({South}), c);
      box.LineId = line.LineId;
      box.Code = line.ChBoxCode;
      const int boxIndex = add(items, box);
      const TChBoxGroupRow* row = groups.Find(g);
      // Only a group with a single piped line has its unit drawn under the box. A group of three
      // piped lines gives one box, one placeholder and three units waiting on the palette.
      if (row && row->PipedLines == 1 && !hx) {
        add(items, unit(line, 2, bx, by + 1, North, boxIndex));
        unitAdded = true;
      } else {
        add(items, item(ikQMark, bx, by + 1, North, 0, boxIndex));
      }
    }
    if (!unitAdded && g != 0) add(items, waitingUnit(line));

    // Leads the piping round to the next row. From a branch at (10,1) the pipes run through (11,1)
    // and (11,2) to (11,3), where the new row starts westwards; with a box in the row it starts at
    // (11,4).
    if (t) {
      const int against = m == East ? -1 : 1;
      x += against;
      if (i == lines.size() - 2) {
        x += against;
      } else {
        int p = add(items, item(ikPipe, x, y, m, dirs({South}), c));
        ++y;
        p = add(items, item(ikPipe, x, y, North, dirs({South}), p));
        if (k) {
          ++y;
          p = add(items, item(ikPipe, x, y, North, dirs({South}), p));
        }
        ++y;
        p = add(items, item(ikPipe, x, y, North, dirs({m}), p));
        c = p;
      }
      t = false;
    }
    // At the edge column a new row has just begun, and it has no box yet. The test on y keeps the
    // starting cell (0,1) out.
    if ((m == East && x == 0 && y > 1) || (m == West && x == 11)) k = false;
  }
  return items;
}

TLayoutItems TemplateLayout(int mode, const TLayoutContext& context, const QList<TLayoutLine>& lines) {
  TLayoutItems items;
  // An unknown mode gives an empty list.
  if (mode < 1 || mode > 3) return items;
  QList<int> takenLines;  // indexes of the piped lines the mode-1 template places
  // The first template has four ends, so it takes the units only when there are exactly four piped
  // lines. Otherwise its ends are placeholders and the units wait.
  if (mode == 1 && context.TemplateTakesUnits && PipedLineCount(lines) == 4)
    for (int i = 0; i < lines.size(); ++i)
      if (!lines[i].HeatExchanger) takenLines.append(i);
  QSet<int> boxes;
  // The waiting units and boxes enter the list before the tree, so the outdoor unit is not at
  // index 0 in general. Parents must be taken from the index each helper returns.
  for (int i = 0; i < lines.size(); ++i) {
    if (!takenLines.contains(i)) add(items, waitingUnit(lines[i]));
    addChBoxOnce(items, boxes, lines[i]);
  }
  auto placeholder = [&](int x, int y, int input, int parent) {
    return add(items, item(ikQMark, x, y, input, 0, parent));
  };
  auto kit = [&](int x, int y, int input, TPipeDirections outputs, int parent) {
    return add(items, item(ikMultikit, x, y, input, outputs, parent));
  };
  auto pipe = [&](int x, int y, int input, TPipeDirections outputs, int parent) {
    return add(items, item(ikPipe, x, y, input, outputs, parent));
  };
  auto outdoor = [&](int x) {
    TLayoutItem o = item(ikOutdoorUnit, x, 0, 0, dirs({South}), -1);
    o.Code = context.OutdoorUnitCode;
    return add(items, o);
  };
  // A branch ending in two placeholders east and south of the kit.
  auto twoWay = [&](int x, int y, int parent) {
    const int b = kit(x, y, West, dirs({East, South}), parent);
    placeholder(x + 1, y, West, b);
    placeholder(x, y + 1, North, b);
    return b;
  };

  if (mode == 1) {
    const int ou = outdoor(2);
    const int a = kit(2, 1, North, dirs({East, West}), ou);
    const int b = kit(1, 1, East, dirs({South, West}), a);
    // Counts the ends in the order of the calls below, so the first piped line goes to (0,1) and
    // the fourth to (3,2).
    int slot = 0;
    auto end = [&](int x, int y, int input, int parent) {
      if (slot < takenLines.size())
        add(items, unit(lines[takenLines[slot]], 2, x, y, input, parent));
      else
        placeholder(x, y, input, parent);
      ++slot;
    };
    end(0, 1, East, b);
    end(1, 2, North, b);
    const int c = kit(3, 1, West, dirs({East, South}), a);
    end(4, 1, West, c);
    end(3, 2, North, c);
  } else if (mode == 2) {
    const int ou = outdoor(0);
    const int a = kit(0, 1, North, dirs({East, South}), ou);
    twoWay(1, 1, a);
    // The first branch has a placeholder at (1,2), so the pipe goes down to row 3 before it turns
    // east to the second branch.
    const int p1 = pipe(0, 2, North, dirs({South}), a);
    const int p2 = pipe(0, 3, North, dirs({East}), p1);
    twoWay(1, 3, p2);
  } else {
    const int ou = outdoor(0);
    const int a = kit(0, 1, North, dirs({East, South}), ou);
    twoWay(1, 1, a);
    const int p1 = pipe(0, 2, North, dirs({South}), a);
    // The kit serves the second branch and also leads on south, so the third one starts in row 5.
    // That makes six placeholders in all.
    const int d = kit(0, 3, North, dirs({East, South}), p1);
    twoWay(1, 3, d);
    const int p2 = pipe(0, 4, North, dirs({South}), d);
    const int p3 = pipe(0, 5, North, dirs({East}), p2);
    twoWay(1, 5, p3);
  }
  return items;
}

TLayoutItems CopyLayout(const TLayoutContext& context, const QList<TLayoutLine>& lines,
                        const QList<TSourceItem>& sourceRows) {
  TLayoutItems items;
  QList<TSourceItem> source = sourceRows;
  // Sorting by key makes the result independent of the order in which the source rows were read.
  std::stable_sort(source.begin(), source.end(), [](const TSourceItem& a, const TSourceItem& b) { return a.Id < b.Id; });
  const auto ouRow = std::find_if(source.begin(), source.end(), [](const TSourceItem& s) { return s.Kind == ikOutdoorUnit; });
  // The copy starts at the outdoor unit; without one there is no tree to follow.
  if (ouRow == source.end()) return items;

  QHash<int, int> managed;  // source id -> 1 copied and to be followed, 2 done
  QHash<int, int> copyOf;   // source id -> index of its copy
  QSet<int> linesWithItem;  // indexes into lines
  QSet<int> boxes;
  bool noLineLeft = false;

  // Place and connections come from the source, the unit's code from the new context.
  TLayoutItem o = item(ikOutdoorUnit, ouRow->X, ouRow->Y, ouRow->Input, ouRow->Outputs, -1);
  o.Code = context.OutdoorUnitCode;
  const int ouIndex = add(items, o);
  managed[ouRow->Id] = 1;
  copyOf[ouRow->Id] = ouIndex;

  // The next piped line without an item, in line order; -1 once none is left.
  auto nextFreeLine = [&]() -> int {
    if (noLineLeft) return -1;
    // Only finds the line. The caller must enter it in linesWithItem, or the next call gives the
    // same one again.
    for (int i = 0; i < lines.size(); ++i)
      if (!linesWithItem.contains(i) && !lines[i].HeatExchanger) return i;
    noLineLeft = true;
    return -1;
  };
  // A source unit's place passes its length and height on; a placeholder's place does not.
  auto unitOrPlaceholder = [&](const TSourceItem& row, int parent) {
    const int free = nextFreeLine();
    TLayoutItem u = item(free >= 0 ? ikIndoorUnit : ikQMark, row.X, row.Y, row.Input, 0, parent);
    if (row.Kind == ikIndoorUnit) {
      u.PipingLength = row.PipingLength;
      u.PipingHeight = row.PipingHeight;
    }
    if (free >= 0) {
      u.LineId = lines[free].LineId;
      u.Code = lines[free].UnitCode;
      linesWithItem.insert(free);
    }
    add(items, u);
  };

  // Walks the source tree below one parent. Pass 0 copies the piping and the units whose line
  // still exists, pass 1 fills the unit places left over, and pass 2 the placeholders.
  std::function<void(int, int, int)> copyBranch = [&](int sourceParent, int newParent, int pass) {
    for (const TSourceItem& row : source) {
      // A row that names itself as parent would otherwise be followed without end.
      if (row.Parent != sourceParent || row.Id == sourceParent) continue;
      switch (row.Kind) {
        case ikPipe:
        case ikMultikit:
        case ikStopper: {
          int copy;
          if (pass == 0) {
            if (managed.contains(row.Id)) continue;
            TLayoutItem c = item(row.Kind, row.X, row.Y, row.Input, row.Outputs, newParent);
            c.PipingLength = row.PipingLength;
            c.PipingHeight = row.PipingHeight;
            copy = add(items, c);
            // A stopper counts as done, so addMissing does not connect a unit to it.
            managed[row.Id] = row.Kind == ikStopper ? 2 : 1;
            copyOf[row.Id] = copy;
            if (row.Kind == ikStopper) continue;
          } else {
            // Later passes add no piping. They go down through the copies made in pass 0, whose
            // index is the parent of what they add.
            if (!copyOf.contains(row.Id)) continue;
            copy = copyOf[row.Id];
          }
          copyBranch(row.Id, copy, pass);
          break;
        }
        // Headers, boxes and virtual units are not copied: a placeholder takes their cell, and the
        // items below them are not followed.
        case ikHeader:
        case ikChBox:
        case ikVirtualIU:
          if (pass == 0 && !managed.contains(row.Id)) {
            add(items, item(ikQMark, row.X, row.Y, row.Input, 0, newParent));
            managed[row.Id] = 2;
          }
          break;
        case ikQMark:
          if (pass == 2 && managed.value(row.Id) != 2) {
            unitOrPlaceholder(row, newParent);
            managed[row.Id] = 2;
          }
          break;
        case ikIndoorUnit:
          if (pass == 0 && managed.value(row.Id) != 2) {
            // A line is used once, and line key 0 matches nothing. Without a match the place stays
            // open for addMissing and pass 1.
            for (int i = 0; i < lines.size(); ++i) {
              if (lines[i].LineId != row.LineId || row.LineId == 0 || linesWithItem.contains(i)) continue;
              TLayoutItem u = unit(lines[i], 2, row.X, row.Y, row.Input, newParent);
              u.PipingLength = row.PipingLength;
              u.PipingHeight = row.PipingHeight;
              add(items, u);
              linesWithItem.insert(i);
              managed[row.Id] = 2;
              break;
            }
          } else if (pass == 1 && managed.value(row.Id) != 2) {
            unitOrPlaceholder(row, newParent);
            managed[row.Id] = 2;
          }
          break;
        default:
          break;
      }
    }
  };

  auto addMissing = [&](int pass) {
    for (int i = 0; i < lines.size(); ++i) {
      if (linesWithItem.contains(i)) continue;
      const TLayoutLine& line = lines[i];
      // A line with a box group does not look for a place of its own: its unit and box go to the
      // palette already in the first round. The second round sends there whatever is still left.
      if (line.ChBoxGroup != 0 || pass == 1) {
        add(items, waitingUnit(line));
        linesWithItem.insert(i);
        addChBoxOnce(items, boxes, line);
        continue;
      }
      for (const TSourceItem& row : source) {
        if (row.Kind != ikIndoorUnit || managed.value(row.Id) == 2) continue;
        // Same room and same unit code count as the same unit, even if the line has a new key. The
        // place must still be open and its parent must have been copied.
        if (row.RoomName != line.RoomName || row.Code != line.UnitCode) continue;
        if (managed.value(row.Parent) != 1 || !copyOf.contains(row.Parent)) continue;
        TLayoutItem u = unit(line, 2, row.X, row.Y, row.Input, copyOf[row.Parent]);
        u.PipingLength = row.PipingLength;
        u.PipingHeight = row.PipingHeight;
        add(items, u);
        linesWithItem.insert(i);
        managed[row.Id] = 2;
        break;
      }
    }
  };

  copyBranch(ouRow->Id, ouIndex, 0);
  addMissing(0);
  copyBranch(ouRow->Id, ouIndex, 1);
  copyBranch(ouRow->Id, ouIndex, 2);
  addMissing(1);
  return items;
}
