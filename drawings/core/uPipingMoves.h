#pragma once
// The tree rules and moves of a piping drawing over a plain copy of its items (no widgets, no
// tables): what may hang under what, change-over-box groups, header capacity, one item per grid
// place, moving an item with its subtree (with an exchange of two branches), shifting a branch
// by one place, and the horse-power sums below an item. The document copies its items into a
// TMoveSheet, lets these functions decide and change the copy, and writes back what changed.

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <QVariantMap>

// One item row as the rules read it.
struct TMoveItem {
  int Bookmark = 0, Id = 0, Parent = 0, Kind = 7;
  int Target = 2;  // DI_TARGET: 1 palette bar, 2 sheet
  int X = 0, Y = 0;
  int Input = 0;        // input pipe direction: 0 none, 1 north, 2 east, 3 south, 4 west
  quint8 Outputs = 0;   // output directions, bit n for direction n
  QString Code;         // DI_CODE
  qint64 Horsepower = 0;  // ten-thousandths: an indoor unit's from its model code, a virtual one's DI_REFERENCE
  int ChBoxGroup = 0;   // IS_CHBOX_GROUP of the item's selection line (0 when none)
  int LineId = 0;       // IS_ID: the item's selection line (0 when none)
  bool operator==(const TMoveItem&) const = default;
};

struct TMoveSheet {
  QList<TMoveItem> Items;  // in table order
  int Columns = 24, Rows = 24;
  bool UseHeaders = false;
  bool Packaged = false;  // a packaged-line drawing: header capacity is not checked
  // MD_POLYGON of each header model of the drawing's outdoor unit ("limit=units,...").
  QHash<QString, QString> HeaderPolygons;

  // The index of the item of the bookmark; -1 when none.
  int IndexOf(int bookmark) const;
  const TMoveItem* Item(int bookmark) const;
  TMoveItem* Item(int bookmark);
  const TMoveItem* ItemOfId(int id) const;
  const TMoveItem* ParentOf(const TMoveItem* item) const;
  // The children of the item, in table order.
  QList<const TMoveItem*> ChildrenOf(const TMoveItem* item) const;
  // The sheet item (DI_TARGET 2) at a grid place; null when the place is free.
  const TMoveItem* GetSheetCellAt(int x, int y) const;
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Columns && y < Rows; }
};

// One grid place in a pipe direction (1 north, 2 east, 3 south, 4 west); (0, 0) for another value.
QPoint DirectionStep(int direction);

// Where a dragged item is dropped: an item (its bookmark), or a free place of the sheet.
struct TDropTarget {
  int Bookmark = 0;  // above 10: an item; 1..10: a palette template; 0: a free place
  int X = 0, Y = 0;
};

// Item kinds that may be dragged onto a free place: placeholder, multikit, header, change-over
// box, indoor unit, stopper, virtual indoor unit.
bool IsMovableKind(int kind);
// The kind a cell's data value stands for: 7 for 0, the template's kind for 1..10, else the row's.
int GetCellItemType(const TMoveSheet& sheet, int data);
// A packaged-line drawing (its lines' technology), where header capacity and most of the menu
// do not apply; WMB is one unless the outdoor unit is a special one.
bool IsPackagedLine(const QString& technology, bool specialOutdoorUnit);

// The bookmarks of the item and everything below it (pre-order, the item first).
QList<int> Subtree(const TMoveSheet& sheet, int bookmark);
// No two sheet items share a grid place ((0, 0) excepted).
bool HasNoOverlap(const TMoveSheet& sheet);
// The whole tree from the outdoor unit keeps the kinds' parent and child rules, the
// change-over-box groups and the headers' capacity; false without an outdoor unit.
bool ValidateOutdoorUnitTree(const TMoveSheet& sheet);

// ---- header chains and sums ----
// The nearest header above the item, when headers are in use; 0 when none.
int HeaderAbove(const TMoveSheet& sheet, int bookmark);
// The item lies in a header chain: a header below a header, or a pipe between headers.
bool IsInHeaderChain(const TMoveSheet& sheet, int bookmark);
// The uppermost header among the item and its ancestors; 0 when none.
int FindTopHeader(const TMoveSheet& sheet, int bookmark);
// Horse power (ten-thousandths) and number of the indoor and virtual indoor units below the item.
void SumSubtreeUnits(const TMoveSheet& sheet, int bookmark, qint64& horsepower, int& count);
// Over the whole drawing: the virtual units' horse power and the number of indoor and virtual units.
void CountIndoorUnits(const TMoveSheet& sheet, qint64& virtualHorsepower, int& count);
// A header's room left (ten-thousandths of horse power) by its polygon "limit=units,...".
// Not exact: the last pair whose units reach count gives limit - sum (0 when none). Exact: 10000
// when the units and horse power still fit the first pair whose limit is not below sum, else 0.
qint64 GetHeaderRemainingCapacity(const QString& polygon, qint64 sum, int count, bool exact);
// The capacity of the header of the bookmark (exact) or of the first header of its chain.
qint64 GetHeaderRemainingCapacity(const TMoveSheet& sheet, int bookmark, bool exact);

// ---- moves ----
// The drop question: whether the dragged item may go to the target (the drawing's type and
// busy state are the document's). Nothing of the sheet changes.
bool CanAcceptDrop(const TMoveSheet& sheet, int dragged, const TDropTarget& target);
// Whether a drop onto the target exchanges the two branches.
bool DropExchanges(const TMoveSheet& sheet, int dragged, const TDropTarget& target);
// Moves the dragged item and its subtree to the target's place (exchanging places, parents and
// input directions with the target's subtree when exchange) and mends the pipes of the parent.
// False when a rule breaks; the sheet is then left half-moved: callers work on a copy.
bool MoveCellWithSubtree(TMoveSheet& sheet, int dragged, const TDropTarget& target, bool exchange);
// Moves the item and everything below it by (dx, dy): a place is usable when free or taken by
// one of the moving items other than the kept one. False (nothing moved) when any cannot move.
bool ShiftBranch(TMoveSheet& sheet, int dx, int dy, int bookmark, const QList<int>& moving, int keptBookmark);

// ---- label edits ----
// An edited label value is accepted: pipe length (2) and height (3) within the stored pipe's
// bounds (StoredBounds.h), read with "." or "," (no number reads 0), and the comment (10)
// always; any other label never.
bool LabelEditAccepted(int labelIndex, const QString& text);

// ---- insertion and removal ----
// The outcome of an edit on a copy of the items: new items have bookmark 0 and a negative id
// (their children name that id as parent); Deleted lists the rows that go; Error is the message
// key of a refusal (then nothing is to be written).
struct TItemEdit {
  TMoveSheet Sheet;
  QList<int> Deleted;
  QString Error;
  int Result = 0;  // the bookmark of the moved item, or the negative id of the new one
  // Columns written into new items (by negative id) besides their place and pipes.
  QHash<int, QVariantMap> Columns;
  // Existing items (by bookmark) whose labels go back to their default places, as a new item's.
  QList<int> ResetLabels;
};
// A grid place is free: inside the sheet and no sheet item stands there.
bool IsGridPlaceFree(const TMoveSheet& sheet, int x, int y);
int CountFreeNeighbours(const TMoveSheet& sheet, int x, int y);
// A new item of the kind takes the place, parent and pipes of the target item, with a waiting
// placeholder on each free place its outputs need; the target goes (RemoveItem).
// "_MsgErr1006" without enough free places around, "_MsgErr1007" when the kind cannot hang there.
TItemEdit InsertItem(const TMoveSheet& sheet, int kind, int target);
// An item of the palette bar (an indoor unit or change-over box) takes the place of the target;
// the target goes back to where the item was, or is removed.
TItemEdit MoveItemInto(const TMoveSheet& sheet, int source, int target);
// A pipe piece in front of the item in the direction: the item and its branch move one place
// on; "_MsgErr1010" when they cannot.
TItemEdit InsertPipe(const TMoveSheet& sheet, int direction, int item);
// A chain of headers of that many outputs in the place of the item: header i at (x + i, y), fed
// by the item's parent (the first) or the header before it from the west, each with a waiting
// placeholder below it; the item goes (RemoveItem). Every header takes the columns.
// "_MsgErr_NoSpaceHeader" when a place of the chain or of its placeholders is taken.
TItemEdit InsertHeader(const TMoveSheet& sheet, int item, int outputs, const QVariantMap& columns);
// Removes a pipe piece and pulls its child's branch into its place; "_MsgErr1011" when it cannot.
TItemEdit DeletePipe(const TMoveSheet& sheet, int pipe);
// Removes the item with everything below it: indoor units and change-over boxes go back to the
// palette bar, the other items are deleted.
TItemEdit RemoveItem(const TMoveSheet& sheet, int item);
// RemoveItem's walk on an edit under way: the children first, then the item itself (by its
// bookmark, or by its id when byId).
void RemoveItemTree(TItemEdit& edit, int bookmarkOrId, bool byId);
