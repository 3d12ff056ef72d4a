/*
 * Checks and carries out changes to a piping tree laid out on a grid: drops, exchanges, insertions
 * and removals. Items link to their parent by id, while callers name them by bookmark, where
 * values up to 10 are not sheet items. Input is the side facing the parent (1 up, 2 right, 3 down,
 * 4 left) and Outputs is a bit mask over the same numbers. CanAcceptDrop tries a drop on a copy
 * with MoveCellWithSubtree, the function that also changes a given sheet. The edit functions work
 * on their own copy inside a TItemEdit, whose Error must be read before its sheet is used.
 */
#include "drawings/core/uPipingMoves.h"

#include <QPoint>
#include <QSet>
#include <algorithm>

#include <cmath>

#include "Comp/AA_Fonctions.h"
#include "drawings/core/uDrawingTables.h"
#include "platform/data/NumberText.h"
#include "platform/data/StoredBounds.h"

namespace {
// These kinds become the branchKind for what hangs below them in ValidateSubtree. A pipe is not
// among them, so the checks look through it to the last branching item.
bool isBranching(int kind) {
  return kind == ikMultikit || kind == ikHeader || kind == ikChBox || kind == ikOutdoorUnit;
}

// The first branching item reached down the first children; null when none.
const TMoveItem* branchBelow(const TMoveSheet& sheet, const TMoveItem* item) {
  QSet<int> visited;
  while (item && !visited.contains(item->Id)) {
    visited.insert(item->Id);
    const QList<const TMoveItem*> children = sheet.ChildrenOf(item);
    // With several children the one stored first decides which way the walk goes.
    if (children.isEmpty()) return nullptr;
    item = children.first();
    if (isBranching(item->Kind)) return item;
  }
  return nullptr;
}

// The nearest ancestor of the kind; null when none (a cycle ends the climb).
const TMoveItem* ancestorOfKind(const TMoveSheet& sheet, const TMoveItem* item, int kind) {
  QSet<int> visited;
  if (item) visited.insert(item->Id);
  for (item = sheet.ParentOf(item); item && !visited.contains(item->Id); item = sheet.ParentOf(item)) {
    visited.insert(item->Id);
    if (item->Kind == kind) return item;
  }
  return nullptr;
}

// Each child must fit both its direct parent and the nearest branching item above it: below
// multikit and pipe, an indoor unit is checked against the pipe and against the multikit. group is
// 0 outside a change-over box; once it is set, a second box is refused and indoor units must carry
// the same group.
bool ValidateSubtree(const TMoveSheet& sheet, const TMoveItem* item, int branchKind, int group, bool insideHeader,
                     QSet<int>& visited) {
  if (visited.contains(item->Id)) return false;  // a cycle is no valid tree
  visited.insert(item->Id);
  if (group == 0 && item->Kind == ikChBox) group = item->ChBoxGroup;
  for (const TMoveItem* child : sheet.ChildrenOf(item)) {
    const int c = child->Kind;
    if (c == ikChBox && group > 0) return false;
    if (c == ikIndoorUnit && child->ChBoxGroup != group) return false;
    if (!CanConnect(item->Kind, c) || !CanConnect(branchKind, c)) return false;
    bool inside = insideHeader;
    // The first header on a path is measured with the whole sum below it, which already includes
    // the units of nested headers, so those are not measured again. The flag is copied per child
    // to keep one branch from affecting its siblings.
    if (sheet.UseHeaders && !insideHeader && c == ikHeader) {
      if (!sheet.Packaged && GetHeaderRemainingCapacity(sheet, child->Bookmark, true) == 0) return false;
      inside = true;
    }
    if (!ValidateSubtree(sheet, child, isBranching(c) ? c : branchKind, group, inside, visited)) return false;
  }
  return true;
}

// The direction in which `to` lies seen from `from` (side neighbours only); 0 otherwise.
int directionTo(int fromX, int fromY, int toX, int toY) {
  // y grows downwards, so (3,4) to (3,5) gives 3. Diagonal or distant cells give 0, which callers
  // take as not adjacent.
  if (toY == fromY && toX == fromX + 1) return 2;
  if (toY == fromY && toX == fromX - 1) return 4;
  if (toX == fromX && toY == fromY + 1) return 3;
  if (toX == fromX && toY == fromY - 1) return 1;
  return 0;
}

// Puts the items on the sheet (Target 2) and shifts them. Just the first item found takes
// newParent, so the list must start with the root of the branch, as Subtree delivers it; a
// newParent of 0 keeps the old parent. All items are shifted even when one leaves the grid, so
// after false the sheet is already changed.
bool OffsetItems(TMoveSheet& sheet, int dx, int dy, const QList<int>& bookmarks, int newParent) {
  bool ok = true;
  bool first = true;
  for (int bookmark : bookmarks) {
    TMoveItem* item = sheet.Item(bookmark);
    if (!item) continue;
    item->Target = 2;
    item->X += dx;
    item->Y += dy;
    if (!sheet.Inside(item->X, item->Y)) ok = false;
    if (first && newParent > 0) item->Parent = newParent;
    first = false;
  }
  return ok;
}

// Each round clears the lowest set bit: 12 becomes 8, then 0, which gives 2.
int popCount(quint8 bits) {
  int n = 0;
  for (; bits; bits &= bits - 1) ++n;
  return n;
}
}  // namespace

// ---------------------------------------------------------------- the sheet

int TMoveSheet::IndexOf(int bookmark) const {
  // Values up to 10 are an empty cell or a palette template, not an item of the sheet.
  if (bookmark <= 10) return -1;
  for (int i = 0; i < Items.size(); ++i)
    if (Items[i].Bookmark == bookmark) return i;
  return -1;
}

const TMoveItem* TMoveSheet::Item(int bookmark) const {
  const int i = IndexOf(bookmark);
  return i < 0 ? nullptr : &Items[i];
}

// The pointer leads into Items, so it must be fetched again after an item is added or removed.
TMoveItem* TMoveSheet::Item(int bookmark) {
  const int i = IndexOf(bookmark);
  return i < 0 ? nullptr : &Items[i];
}

const TMoveItem* TMoveSheet::ItemOfId(int id) const {
  if (id == 0) return nullptr;  // new items of an edit have negative ids
  for (const TMoveItem& i : Items)
    if (i.Id == id) return &i;
  return nullptr;
}

const TMoveItem* TMoveSheet::ParentOf(const TMoveItem* item) const {
  // An item that names itself as parent counts as a root, as does one with parent 0, for which
  // ItemOfId gives null.
  if (!item || item->Parent == item->Id) return nullptr;
  return ItemOfId(item->Parent);
}

// Children come in the order of Items, and callers that use the first child depend on that order.
QList<const TMoveItem*> TMoveSheet::ChildrenOf(const TMoveItem* item) const {
  QList<const TMoveItem*> list;
  if (!item) return list;
  for (const TMoveItem& i : Items)
    if (i.Parent == item->Id && &i != item) list << &i;
  return list;
}

// Items with another Target do not occupy a cell, even when they still carry coordinates.
const TMoveItem* TMoveSheet::GetSheetCellAt(int x, int y) const {
  for (const TMoveItem& i : Items)
    if (i.Target == 2 && i.X == x && i.Y == y) return &i;
  return nullptr;
}

// ---------------------------------------------------------------- kinds

bool IsMovableKind(int kind) {
  switch (kind) {
    case ikQMark:
    case ikMultikit:
    case ikHeader:
    case ikChBox:
    case ikIndoorUnit:
    case ikStopper:
    case ikVirtualIU: return true;
    default: return false;
  }
}

// A palette cell from 1 to 10 holds the kind itself, while larger values are bookmarks to look up.
int GetCellItemType(const TMoveSheet& sheet, int data) {
  if (data == 0) return ikNone;
  if (data >= 1 && data <= 10) return data;
  const TMoveItem* item = sheet.Item(data);
  return item ? item->Kind : ikNone;
}

bool IsPackagedLine(const QString& technology, bool specialOutdoorUnit) {
  static const QStringList lines = {QStringLiteral("KELDA"),     QStringLiteral("QJ"),
                                    QStringLiteral("DAVREL"),    QStringLiteral("BRAVENTOL"),
                                    QStringLiteral("KORVALENTIS"), QStringLiteral("BRAVENTOLS")};
  // This line is decided by the outdoor unit and is not in the list, so it has to be tested before
  // the lookup.
  if (technology == QLatin1String("WMB")) return !specialOutdoorUnit;
  return lines.contains(technology);
}

// ---------------------------------------------------------------- rules

QList<int> Subtree(const TMoveSheet& sheet, int bookmark) {
  // Lists the branch depth first with the root in front, which OffsetItems relies on to give the
  // new parent to the root. An unknown bookmark gives an empty list.
  QList<int> list;
  const TMoveItem* start = sheet.Item(bookmark);
  if (!start) return list;
  QSet<int> visited;
  QList<const TMoveItem*> stack{start};
  while (!stack.isEmpty()) {
    const TMoveItem* item = stack.takeLast();
    if (visited.contains(item->Id)) continue;
    visited.insert(item->Id);
    list << item->Bookmark;
    const QList<const TMoveItem*> children = sheet.ChildrenOf(item);
    // Pushed in reverse so that the first child is taken off the stack first: A with children B
    // (child C) and D gives A, B, C, D.
    for (auto it = children.crbegin(); it != children.crend(); ++it) stack << *it;
  }
  return list;
}

bool HasNoOverlap(const TMoveSheet& sheet) {
  QSet<QPair<int, int>> taken;
  for (const TMoveItem& i : sheet.Items) {
    // Items off the sheet and items at (0,0) are left out, so several of them may share that
    // place.
    if (i.Target != 2 || (i.X == 0 && i.Y == 0)) continue;
    const QPair<int, int> place(i.X, i.Y);
    if (taken.contains(place)) return false;
    taken.insert(place);
  }
  return true;
}

bool ValidateOutdoorUnitTree(const TMoveSheet& sheet) {
  // The tree is checked from the first outdoor unit found. A sheet without one is invalid, so
  // MoveCellWithSubtree refuses every move on it.
  for (const TMoveItem& i : sheet.Items)
    if (i.Kind == ikOutdoorUnit) {
      QSet<int> visited;
      return ValidateSubtree(sheet, &i, ikOutdoorUnit, 0, false, visited);
    }
  return false;
}

// ---------------------------------------------------------------- header chains and sums

int HeaderAbove(const TMoveSheet& sheet, int bookmark) {
  if (!sheet.UseHeaders) return 0;
  // The nearest header alone counts: when it has no code the result is 0, even if a header with a
  // code stands further up.
  const TMoveItem* header = ancestorOfKind(sheet, sheet.Item(bookmark), ikHeader);
  return header && !header->Code.isEmpty() ? header->Bookmark : 0;
}

// True for a header below another header and for a pipe leading from one header to the next.
// CanAcceptDrop neither drags such items nor lets anything be dropped on them, which keeps the
// chain together. The first header has none above it and is not part of the chain in this sense.
bool IsInHeaderChain(const TMoveSheet& sheet, int bookmark) {
  const TMoveItem* item = sheet.Item(bookmark);
  if (!item || HeaderAbove(sheet, bookmark) == 0) return false;
  if (item->Kind == ikHeader) return true;
  if (item->Kind != ikPipe) return false;
  const TMoveItem* below = branchBelow(sheet, item);
  return below && below->Kind == ikHeader;
}

// Climbs from header to header until none is left: an indoor unit below H2, itself below H1, gives
// H1. A header without another above it gives itself; no header or a cycle gives 0.
int FindTopHeader(const TMoveSheet& sheet, int bookmark) {
  const TMoveItem* item = sheet.Item(bookmark);
  QSet<int> visited;
  while (item && !visited.contains(item->Id)) {
    visited.insert(item->Id);
    const TMoveItem* header = ancestorOfKind(sheet, item, ikHeader);
    if (!header) return item->Kind == ikHeader ? item->Bookmark : 0;
    item = header;
  }
  return 0;
}

// Adds up the units below the item, not the item itself. A unit ends its branch, so nothing
// hanging below it is counted. The horsepower is in ten-thousandths, the scale of the header
// limits it is compared with.
void SumSubtreeUnits(const TMoveSheet& sheet, int bookmark, qint64& horsepower, int& count) {
  horsepower = 0;
  count = 0;
  const TMoveItem* start = sheet.Item(bookmark);
  if (!start) return;
  QSet<int> visited{start->Id};
  QList<const TMoveItem*> stack = sheet.ChildrenOf(start);
  while (!stack.isEmpty()) {
    const TMoveItem* item = stack.takeFirst();
    if (visited.contains(item->Id)) continue;
    visited.insert(item->Id);
    if (item->Kind == ikIndoorUnit || item->Kind == ikVirtualIU) {
      ++count;
      horsepower += item->Horsepower;
    } else {
      stack << sheet.ChildrenOf(item);
    }
  }
}

// The two results cover different items: the horsepower is that of virtual units, while the count
// includes real and virtual ones. Items off the sheet are counted too.
void CountIndoorUnits(const TMoveSheet& sheet, qint64& virtualHorsepower, int& count) {
  virtualHorsepower = 0;
  count = 0;
  for (const TMoveItem& i : sheet.Items) {
    if (i.Kind == ikVirtualIU) virtualHorsepower += i.Horsepower;
    if (i.Kind == ikIndoorUnit || i.Kind == ikVirtualIU) ++count;
  }
}

// The polygon is a list of "limit=units" pairs, and both searches expect the limits to rise. With
// "10=8,20=4", a sum of 120000 and 3 units, the inexact form gives 200000 - 120000 = 80000. The
// exact form gives no capacity but a yes or no, as 10000 or 0.
qint64 GetHeaderRemainingCapacity(const QString& polygon, qint64 sum, int count, bool exact) {
  QList<QPair<qint64, int>> pairs;  // limit in ten-thousandths, largest number of units
  for (const QString& pair : polygon.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const int eq = pair.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    pairs << qMakePair(RoundHalfEven(StrToFloatDotComma(pair.left(eq).trimmed(), true) * 10000),
                       pair.mid(eq + 1).trimmed().toInt());
  }
  if (!exact) {
    // Searched from the end, so the largest limit that still allows this many units is used. With
    // 6 units in the example that is 10, already exceeded by 120000, and the result is 0.
    for (auto it = pairs.crbegin(); it != pairs.crend(); ++it)
      if (it->second >= count) return std::max<qint64>(0, it->first - sum);  // over-full: no room
    return 0;
  }
  // The first limit that reaches the sum decides, with a tolerance of one ten-thousandth. Below
  // that limit one more unit is allowed than at it: in the example a sum of 120000 may have 5
  // units, a sum of 200000 just 4.
  for (const auto& [limit, units] : pairs)
    if (limit >= sum - 1) return units + (limit > sum + 1 ? 1 : 0) >= count ? 10000 : 0;
  return 0;
}

qint64 GetHeaderRemainingCapacity(const TMoveSheet& sheet, int bookmark, bool exact) {
  if (!sheet.UseHeaders) return 0;
  // The exact form judges the given header alone, as ValidateSubtree needs it; the other form
  // measures the top header, whose sum includes the whole chain.
  const int header = exact ? bookmark : FindTopHeader(sheet, bookmark);
  const TMoveItem* item = sheet.Item(header);
  if (!item) return 0;
  qint64 sum = 0;
  int count = 0;
  SumSubtreeUnits(sheet, header, sum, count);
  return GetHeaderRemainingCapacity(sheet.HeaderPolygons.value(item->Code), sum, count, exact);
}

// ---------------------------------------------------------------- moves

bool CanAcceptDrop(const TMoveSheet& sheet, int dragged, const TDropTarget& target) {
  // The simple rules come first and the full check last, on a copy, so the given sheet stays
  // unchanged whatever the answer.
  if (target.Bookmark >= 1 && target.Bookmark <= 10) return false;  // onto the palette's templates
  const TMoveItem* item = sheet.Item(dragged);
  if (!item) return false;  // a template or an unknown cell
  const int kind = item->Kind;
  const bool onItem = target.Bookmark > 10;
  const TMoveItem* targetItem = onItem ? sheet.Item(target.Bookmark) : nullptr;
  if (onItem && !targetItem) return false;
  // An outdoor unit skips these rules and is judged by the trial move alone.
  if (kind != ikOutdoorUnit) {
    if (IsInHeaderChain(sheet, dragged)) return false;
    if (onItem) {
      const TMoveItem* parent = sheet.ParentOf(targetItem);
      const int parentKind = parent ? parent->Kind : ikNone;
      // The dragged item takes the target's place, so it is the target's parent that must allow
      // its kind, not the target.
      if (!(AllowedChildrenOf(parentKind) & KindBit(kind))) return false;
      if (IsInHeaderChain(sheet, target.Bookmark)) return false;
      const QList<int> draggedBranch = Subtree(sheet, dragged);
      // Exchanging two branches of which one contains the other would hang an item below itself.
      if (draggedBranch.contains(target.Bookmark) || Subtree(sheet, target.Bookmark).contains(dragged)) return false;
    } else {
      // On an empty cell the item keeps its parent, so it may only go to a cell directly beside
      // that parent, and an item below a header may not move this way.
      if (HeaderAbove(sheet, dragged) != 0 || !IsMovableKind(kind)) return false;
      if (const TMoveItem* parent = sheet.ParentOf(item))
        if (directionTo(parent->X, parent->Y, target.X, target.Y) == 0) return false;
    }
  }
  TMoveSheet trial = sheet;
  return MoveCellWithSubtree(trial, dragged, target, DropExchanges(sheet, dragged, target));
}

bool DropExchanges(const TMoveSheet& sheet, int dragged, const TDropTarget& target) {
  return target.Bookmark > 10 && GetCellItemType(sheet, dragged) != ikOutdoorUnit;
}

// Moves the dragged branch to the target cell and, in an exchange, the target's branch to the
// dragged item's old cell. After false the sheet may already be changed, so a caller that must
// keep it tries the move on a copy.
bool MoveCellWithSubtree(TMoveSheet& sheet, int dragged, const TDropTarget& target, bool exchange) {
  const TMoveItem* d = sheet.Item(dragged);
  const TMoveItem* t = target.Bookmark > 10 ? sheet.Item(target.Bookmark) : nullptr;
  if (!d || (target.Bookmark > 10 && !t)) return false;
  exchange = exchange && t;
  // Places, parents and inputs of both items are read before OffsetItems overwrites them; the
  // exchange needs the old values of each.
  const int tx = t ? t->X : target.X, ty = t ? t->Y : target.Y;
  const int dx0 = d->X, dy0 = d->Y;
  const int draggedParent = d->Parent, draggedInput = d->Input;
  const int targetParent = exchange ? t->Parent : 0, targetInput = t ? t->Input : 0;
  const QList<int> branch = Subtree(sheet, dragged);
  const QList<int> targetBranch = exchange ? Subtree(sheet, target.Bookmark) : QList<int>();
  // Both branches keep their shape. With the dragged item at (2,3) and the target at (5,3), one
  // branch shifts by +3 and the other by -3 in x. Without an exchange targetParent is 0 and the
  // parent stays.
  bool ok = OffsetItems(sheet, tx - dx0, ty - dy0, branch, targetParent);
  if (exchange && !OffsetItems(sheet, dx0 - tx, dy0 - ty, targetBranch, draggedParent)) ok = false;
  if (!ok || !HasNoOverlap(sheet) || !ValidateOutdoorUnitTree(sheet)) return false;

  TMoveItem* moved = sheet.Item(dragged);
  TMoveItem* other = t ? sheet.Item(target.Bookmark) : nullptr;
  const TMoveItem* parent = sheet.ParentOf(exchange ? other : moved);
  if (!parent || t) {
    // After an exchange each item faces the parent of the place it took over, so the inputs are
    // swapped as well. An input of 0 is not handed on.
    if (exchange && targetInput != 0) moved->Input = targetInput;
    if (other && draggedInput != 0) other->Input = draggedInput;
    return true;
  }
  // Moved next to its own parent: the pipe between them turns to the new side.
  TMoveItem* p = sheet.Item(parent->Bookmark);
  const int input = directionTo(moved->X, moved->Y, p->X, p->Y);
  if (input == 0) return true;
  const quint8 before = p->Outputs;
  quint8 outputs = before;
  // Example: an item moves from the right of its parent to below it. Its input turns from 4 to 1,
  // and the parent loses output 2 and gains output 3.
  if (draggedInput != 0) outputs &= static_cast<quint8>(~(1u << OppositeDirection(draggedInput)));
  outputs |= static_cast<quint8>(1u << OppositeDirection(input));
  moved->Input = input;
  // If the new side was already an output, the mask would lose a bit and with it a connection of
  // the parent, so the old outputs are kept.
  if (popCount(outputs) == popCount(before)) p->Outputs = outputs;
  return true;
}

// Checks every cell before moving anything, so a refusal leaves the sheet unchanged. Cells held by
// items in moving may be entered, because those items leave them; the cell of keptBookmark may
// not, even if it is in that list.
bool ShiftBranch(TMoveSheet& sheet, int dx, int dy, int bookmark, const QList<int>& moving, int keptBookmark) {
  const QList<int> branch = Subtree(sheet, bookmark);
  if (branch.isEmpty()) return false;
  for (int b : branch) {
    const TMoveItem* item = sheet.Item(b);
    const int x = item->X + dx, y = item->Y + dy;
    if (!sheet.Inside(x, y)) return false;
    const TMoveItem* there = sheet.GetSheetCellAt(x, y);
    if (there && (there->Bookmark == keptBookmark || !moving.contains(there->Bookmark))) return false;
  }
  for (int b : branch) {
    TMoveItem* item = sheet.Item(b);
    item->X += dx;
    item->Y += dy;
  }
  return true;
}

// ---------------------------------------------------------------- label edits

bool LabelEditAccepted(int labelIndex, const QString& text) {
  // Typed with the user's separators: "1.500" in German is no length of one and a half metres;
  // a number too large or too small for a number is refused, never read 0.
  double value = 0;
  // Empty text counts as a number and is checked against the bounds as 0.
  const bool number = text.trimmed().isEmpty() || (ParseTypedNumber(text, &value) && std::isfinite(value));
  switch (labelIndex) {
    // Length and height need a valid number within the bound of their database column; label 10
    // takes any text.
    case 2: return number && WithinStoredBound(QStringLiteral("DI_PIPING_LENGTH"), value);
    case 3: return number && WithinStoredBound(QStringLiteral("DI_PIPING_HEIGHT"), value);
    case 10: return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- insertion and removal

QPoint DirectionStep(int direction) {
  switch (direction) {
    case 1: return {0, -1};
    case 2: return {1, 0};
    case 3: return {0, 1};
    case 4: return {-1, 0};
    // The null step is how InsertPipe and DeletePipe recognise a direction that does not exist.
    default: return {0, 0};
  }
}

namespace {

// New items get ids below zero, one lower than the lowest so far (-1, then -2), so they cannot
// collide with stored ids or with 0 for no parent.
int nextId(const TMoveSheet& sheet) {
  int id = 0;
  for (const TMoveItem& i : sheet.Items) id = std::min(id, i.Id);
  return id - 1;
}

// The returned reference holds until the next item is added. Callers that add more items must take
// the id first.
TMoveItem& addItem(TMoveSheet& sheet, int kind, int parent, int x, int y, int input) {
  TMoveItem i;
  i.Id = nextId(sheet);
  i.Kind = kind;
  i.Parent = parent;
  i.X = x;
  i.Y = y;
  i.Input = input;
  sheet.Items << i;
  return sheet.Items.last();
}

}  // namespace

// Takes an item off with everything below it. Indoor units and change-over boxes stay in the list,
// detached and with Target 1; other kinds are removed, and those with a bookmark above 10 are
// noted in Deleted.
void RemoveItemTree(TItemEdit& edit, int bookmarkOrId, bool byId) {
  TMoveSheet& s = edit.Sheet;
  const TMoveItem* item = byId ? s.ItemOfId(bookmarkOrId) : s.Item(bookmarkOrId);
  if (!item) return;
  const int id = item->Id;
  // The ids are collected first because the recursion removes entries from Items, after which
  // pointers into it no longer hold. For the same reason the item itself is searched again by id
  // below.
  QList<int> children;
  for (const TMoveItem* c : s.ChildrenOf(item)) children << c->Id;
  for (int c : children) RemoveItemTree(edit, c, true);
  for (int i = 0; i < s.Items.size(); ++i) {
    TMoveItem& it = s.Items[i];
    if (it.Id != id) continue;
    if (it.Kind == ikIndoorUnit || it.Kind == ikChBox) {
      it.Target = 1;
      it.Parent = 0;
      it.Outputs = 0;
    } else {
      if (it.Bookmark > 10) edit.Deleted << it.Bookmark;
      s.Items.removeAt(i);
    }
    return;
  }
}

namespace {
// The connection check of a kind put at the target's place: the new input and outputs, and the
// placeholders of the outputs; false with the message key in edit.Error.
bool connect(TItemEdit& edit, int kind, const TMoveItem& target, TMoveItem& placed) {
  TMoveSheet& s = edit.Sheet;
  // One connection leads to the parent and the rest are outputs: a kind with 3 connections needs 2
  // free neighbour cells. Whatever hangs below the target is still on the sheet here, so its cells
  // count as taken.
  const int needed = ItemKinds()[kind].PipeConnections - 1;
  if (CountFreeNeighbours(s, target.X, target.Y) < needed) {
    edit.Error = QStringLiteral("_MsgErr1006");
    return false;
  }
  const TMoveItem* parent = s.ParentOf(&target);
  // At the root there is no parent to connect to, so the connections of the target are taken over
  // unchanged and no placeholders are added.
  if (!parent) {
    placed.Input = target.Input;
    placed.Outputs = target.Outputs;
    return true;
  }
  if (!CanConnect(parent->Kind, kind)) {
    edit.Error = QStringLiteral("_MsgErr1007");
    return false;
  }
  placed.Input = directionTo(target.X, target.Y, parent->X, parent->Y);
  placed.Outputs = 0;
  QList<int> outputs;
  // Sides are tried right, down, left, up, skipping the one towards the parent. With the parent
  // above, two outputs needed and all sides free, 2 and 3 are chosen and Outputs becomes 4 + 8 =
  // 12.
  for (int d : {2, 3, 4, 1}) {
    if (d == placed.Input || outputs.size() >= needed) continue;
    const QPoint p = QPoint(target.X, target.Y) + DirectionStep(d);
    if (IsGridPlaceFree(s, p.x(), p.y())) outputs << d;
  }
  for (int d : outputs) placed.Outputs |= static_cast<quint8>(1u << d);
  const int placedId = placed.Id;
  for (int d : outputs) {
    const QPoint p = QPoint(target.X, target.Y) + DirectionStep(d);
    // Each output gets a placeholder that faces back to the placed item, ready to be replaced by a
    // real one.
    addItem(s, ikQMark, placedId, p.x(), p.y(), OppositeDirection(d)).Target = 2;
  }
  return true;
}
}  // namespace

bool IsGridPlaceFree(const TMoveSheet& sheet, int x, int y) { return sheet.Inside(x, y) && !sheet.GetSheetCellAt(x, y); }

int CountFreeNeighbours(const TMoveSheet& sheet, int x, int y) {
  int n = 0;
  for (int d = 1; d <= 4; ++d) {
    const QPoint p = QPoint(x, y) + DirectionStep(d);
    if (IsGridPlaceFree(sheet, p.x(), p.y())) ++n;
  }
  return n;
}

TItemEdit InsertItem(const TMoveSheet& sheet, int kind, int target) {
  TItemEdit edit{sheet, {}, {}, 0, {}, {}};
  const TMoveItem* t = sheet.Item(target);
  if (!t) {
    edit.Error = QStringLiteral("_MsgErr1007");
    return edit;
  }
  const TMoveItem targetCopy = *t;
  TMoveItem& placed = addItem(edit.Sheet, kind, targetCopy.Parent, targetCopy.X, targetCopy.Y, 0);
  placed.Target = 2;
  const int placedId = placed.Id;
  // connect adds placeholders to the list, after which the reference to the new item may no longer
  // hold. It therefore fills a copy, and the result is written back by id.
  TMoveItem copy = placed;
  if (!connect(edit, kind, targetCopy, copy)) return edit;
  for (TMoveItem& i : edit.Sheet.Items)
    if (i.Id == placedId) {
      i.Input = copy.Input;
      i.Outputs = copy.Outputs;
    }
  // The target's place is the new item's: the target goes with what hangs below it.
  TMoveItem* old = edit.Sheet.Item(target);
  // Until here two items share this cell; with Target 1 the old one no longer occupies it, also
  // when it stays in the list as an indoor unit or box.
  old->Target = 1;  // off the sheet while it goes
  RemoveItemTree(edit, target, false);
  edit.Result = placedId;
  return edit;
}

TItemEdit MoveItemInto(const TMoveSheet& sheet, int source, int target) {
  TItemEdit edit{sheet, {}, {}, 0, {}, {}};
  const TMoveItem* s = sheet.Item(source);
  const TMoveItem* t = sheet.Item(target);
  if (!s || !t || s == t) {
    edit.Error = QStringLiteral("_MsgErr1007");
    return edit;
  }
  const TMoveItem from = *s, to = *t;
  // The copy keeps the id of the source, so the placeholders connect adds hang below the moved
  // item.
  TMoveItem placed = from;
  if (!connect(edit, from.Kind, to, placed)) return edit;
  TMoveItem* moved = edit.Sheet.Item(source);
  moved->Parent = to.Parent;
  moved->Target = to.Target;
  moved->X = to.X;
  moved->Y = to.Y;
  moved->Input = placed.Input;
  moved->Outputs = placed.Outputs;
  TMoveItem* other = edit.Sheet.Item(target);
  other->Parent = 0;
  other->Outputs = 0;
  other->Target = from.Target;
  other->X = from.X;
  other->Y = from.Y;
  // The target's fate depends on where the source came from. From off the sheet there is no cell
  // to give back, so the target is removed with its branch. A placeholder or indoor unit trades
  // places with the source. Any other kind is removed, and a placeholder fills the source's old
  // place.
  if (from.Target != 2) {
    RemoveItemTree(edit, target, false);
  } else if (to.Kind == ikQMark || to.Kind == ikIndoorUnit) {
    other->Parent = from.Parent;
    other->Input = from.Input;
    other->Outputs = from.Outputs;
  } else {
    TMoveItem& waiting = addItem(edit.Sheet, ikQMark, from.Parent, from.X, from.Y, from.Input);
    waiting.Target = 2;
    waiting.Outputs = from.Outputs;
    // Fetched anew because addItem may have moved the list and the earlier pointer with it.
    edit.Sheet.Item(target)->Target = 1;
    RemoveItemTree(edit, target, false);
  }
  // The moved item's labels start from their default places at its new place.
  edit.ResetLabels << source;
  edit.Result = source;
  return edit;
}

TItemEdit InsertPipe(const TMoveSheet& sheet, int direction, int item) {
  TItemEdit edit{sheet, {}, {}, 0, {}, {}};
  const TMoveItem* cell = sheet.Item(item);
  const QPoint d = DirectionStep(direction);
  // The item's own branch may move into cells it leaves, except the item's old cell, which the new
  // pipe needs.
  if (!cell || d.isNull() || !ShiftBranch(edit.Sheet, d.x(), d.y(), item, Subtree(sheet, item), item)) {
    edit.Error = QStringLiteral("_MsgErr1010");
    return edit;
  }
  // cell points into the unshifted input sheet and still has the old place. An item at (2,2) with
  // direction 3 moves to (2,3) with input 1, and the pipe stands at (2,2) with output 3, so the
  // parent's connection stays as it was.
  TMoveItem& pipe = addItem(edit.Sheet, ikPipe, cell->Parent, cell->X, cell->Y, cell->Input);
  pipe.Target = 2;
  pipe.Outputs = static_cast<quint8>(1u << direction);
  const int pipeId = pipe.Id;
  TMoveItem* moved = edit.Sheet.Item(item);
  moved->Parent = pipeId;
  moved->Input = OppositeDirection(direction);
  edit.Result = pipeId;
  return edit;
}

TItemEdit InsertHeader(const TMoveSheet& sheet, int item, int outputs, const QVariantMap& columns) {
  TItemEdit edit{sheet, {}, {}, 0, {}, {}};
  const TMoveItem* clicked = sheet.Item(item);
  // The first header takes the item's cell and needs the one below it; each further header needs
  // its own cell and the one below. Three outputs at (4,2) need (4,3), (5,2), (5,3), (6,2) and
  // (6,3).
  bool room = clicked && outputs >= 1 && IsGridPlaceFree(sheet, clicked ? clicked->X : 0, clicked ? clicked->Y + 1 : 0);
  for (int b = 1; room && b < outputs; ++b)
    room = IsGridPlaceFree(sheet, clicked->X + b, clicked->Y) && IsGridPlaceFree(sheet, clicked->X + b, clicked->Y + 1);
  if (!room) {
    edit.Error = QStringLiteral("_MsgErr_NoSpaceHeader");
    return edit;
  }
  const TMoveItem from = *clicked;
  int parent = from.Parent;
  // One header per output, each the child of the one to its left. All have an output downwards and
  // all but the last one to the right, so three headers get 12, 12 and 8.
  for (int i = 0; i < outputs; ++i) {
    const bool last = i == outputs - 1;
    TMoveItem& header = addItem(edit.Sheet, ikHeader, parent, from.X + i, from.Y, i == 0 ? from.Input : 4);
    header.Target = 2;
    header.Code = columns.value(QStringLiteral("DI_CODE")).toString();
    header.Outputs = static_cast<quint8>((1u << 3) | (last ? 0u : 1u << 2));
    // Taken before the placeholder is added, since that may invalidate the reference to the
    // header.
    const int headerId = header.Id;
    edit.Columns.insert(headerId, columns);
    if (i == 0) edit.Result = headerId;
    addItem(edit.Sheet, ikQMark, headerId, from.X + i, from.Y + 1, 1).Target = 2;
    parent = headerId;
  }
  // The item's place is the first header's: the item goes with what hangs below it.
  edit.Sheet.Item(item)->Target = 1;
  RemoveItemTree(edit, item, false);
  return edit;
}

TItemEdit DeletePipe(const TMoveSheet& sheet, int pipe) {
  TItemEdit edit{sheet, {}, {}, 0, {}, {}};
  const TMoveItem* p = sheet.Item(pipe);
  if (!p || p->Kind != ikPipe) {
    edit.Error = QStringLiteral("_MsgErr1011");
    return edit;
  }
  const QList<const TMoveItem*> children = sheet.ChildrenOf(p);
  if (!children.isEmpty()) {
    const TMoveItem* child = children.first();
    // The child's input points to the pipe, so one step that way puts it on the pipe's cell: a
    // child at (2,3) with input 1 moves to (2,2). It then takes over the pipe's parent and input.
    const QPoint d = DirectionStep(child->Input);
    QList<int> moving = Subtree(sheet, child->Bookmark);
    moving << pipe;  // the pipe's own place is left free
    if (d.isNull() || !ShiftBranch(edit.Sheet, d.x(), d.y(), child->Bookmark, moving, 0)) {
      edit.Error = QStringLiteral("_MsgErr1011");
      return edit;
    }
    TMoveItem* c = edit.Sheet.Item(child->Bookmark);
    c->Parent = p->Parent;
    c->Input = p->Input;
    edit.Result = child->Bookmark;
  }
  // A pipe without children is simply removed, and Result keeps its initial 0.
  edit.Deleted << pipe;
  edit.Sheet.Items.removeAt(edit.Sheet.IndexOf(pipe));
  return edit;
}

TItemEdit RemoveItem(const TMoveSheet& sheet, int item) {
  TItemEdit edit{sheet, {}, {}, 0, {}, {}};
  // An unknown bookmark leaves the copy unchanged and sets no Error.
  RemoveItemTree(edit, item, false);
  return edit;
}
