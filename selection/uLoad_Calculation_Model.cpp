/*
 * Edits a three-level tree kept as a flat list of rows, where a row is identified by its level and
 * codes and placed among its siblings by SortOrder. Insert, Delete and the moves first work out a
 * list of changes, then apply it to Rows and return it, so a caller can repeat the same steps
 * elsewhere. A refused request changes nothing.
 */
#include "selection/uLoad_Calculation_Model.h"

#include <algorithm>

namespace {

// Keeps only the codes down to the given level, so a deeper row can be used to find its parent.
TLoadModelRow keyOfInLoadCalculationModel(int level, const TLoadModelRow& at) {
  TLoadModelRow r;
  r.Level = level;
  r.C1 = at.C1;
  if (level >= 2) r.C2 = at.C2;
  if (level >= 3) r.C3 = at.C3;
  return r;
}

TLoadModelChange renumber(const TLoadModelRow& row, int sortOrder) {
  TLoadModelChange c{TLoadModelChange::TKind::Renumber, row};
  c.Row.SortOrder = sortOrder;
  return c;
}

}  // namespace

// Codes below the row's own level are ignored.
bool TLoadModelRow::SameKey(const TLoadModelRow& o) const {
  return Level == o.Level && C1 == o.C1 && (Level < 2 || C2 == o.C2) && (Level < 3 || C3 == o.C3);
}

bool TLoadModelTree::IsClosingCode(const QString& code) {
  return code == QLatin1String("CodeEnd1") || code == QLatin1String("CodeEnd2") || code == QLatin1String("CodeEnd3");
}

// The pointer leads into Rows and must not be used after Apply has added or removed rows.
const TLoadModelRow* TLoadModelTree::Find(int level, const TLoadModelRow& at) const {
  const TLoadModelRow key = keyOfInLoadCalculationModel(level, at);
  for (const TLoadModelRow& r : Rows)
    if (r.SameKey(key)) return &r;
  return nullptr;
}

// Only the parent codes of the given row matter; at level 1 there are none, so all level 1 rows
// are siblings. The pointers are subject to the same limit as those from Find.
QList<const TLoadModelRow*> TLoadModelTree::siblings(int level, const TLoadModelRow& at, bool withClosing) const {
  QList<const TLoadModelRow*> out;
  for (const TLoadModelRow& r : Rows) {
    if (r.Level != level) continue;
    if (level >= 2 && r.C1 != at.C1) continue;
    if (level >= 3 && r.C2 != at.C2) continue;
    if (!withClosing && IsClosingCode(r.Code())) continue;
    out << &r;
  }
  return out;
}

void TLoadModelTree::Apply(const QList<TLoadModelChange>& changes) {
  for (const TLoadModelChange& c : changes) {
    switch (c.Kind) {
      case TLoadModelChange::TKind::Insert: Rows << c.Row; break;
      case TLoadModelChange::TKind::Renumber:
        // Rows are matched by key and not by their old number, so two rows sharing a number for a
        // moment are not confused.
        for (TLoadModelRow& r : Rows)
          if (r.SameKey(c.Row)) r.SortOrder = c.Row.SortOrder;
        break;
      case TLoadModelChange::TKind::Delete:
        Rows.erase(std::remove_if(Rows.begin(), Rows.end(), [&](const TLoadModelRow& r) { return r.SameKey(c.Row); }),
                   Rows.end());
        break;
    }
  }
}

TLoadModelTree::TResult TLoadModelTree::Insert(int level, const TLoadModelRow& current,
                                               const std::function<QString(int)>& newKey) {
  TResult result;
  if (level < 1 || level > 3) {
    result.Refusal = TRefusal::Nothing;
    return result;
  }
  if ((level == 2 && current.C2 == QLatin1String("CodeEnd2")) || (level == 3 && current.C3 == QLatin1String("CodeEnd3"))) {
    result.Refusal = TRefusal::SelectLevel1;
    return result;
  }
  const TLoadModelRow* at = Find(level, current);
  // An unknown current row gives 0, which sends the new row to the end of its family.
  const int n = at ? at->SortOrder : 0;
  TLoadModelRow added = keyOfInLoadCalculationModel(level, current);
  if (level == 1) added.C1 = newKey(1);
  if (level == 2) added.C2 = newKey(2);
  if (level == 3) added.C3 = newKey(3);
  added.Name = QStringLiteral("New C%1 Level").arg(level);
  // Collected before the new row joins Rows, so it is not among them. Closing rows are included
  // because they have to shift as well.
  const QList<const TLoadModelRow*> family = siblings(level, added, true);
  if (n < 1) {
    int highest = 0;
    for (const TLoadModelRow* r : family) highest = std::max(highest, r->SortOrder);
    added.SortOrder = highest + 1;
  } else {
    QList<const TLoadModelRow*> later;
    for (const TLoadModelRow* r : family)
      if (r->SortOrder > n) later << r;
    std::sort(later.begin(), later.end(), [](auto a, auto b) { return a->SortOrder < b->SortOrder; });
    // Inserting after 1 in the orders 1, 2, 3 turns 2 into 3 and 3 into 4, and the new row takes
    // 2.
    for (const TLoadModelRow* r : later) result.Changes << renumber(*r, r->SortOrder + 1);
    added.SortOrder = n + 1;
  }
  // Put at the front, so the new row comes before the renumberings and before its own children.
  result.Changes.prepend({TLoadModelChange::TKind::Insert, added});
  // A new group or sub-group comes with its first children.
  TLoadModelRow child = added;
  // The child keeps the codes set so far, so a new level 1 row gets one level 2 row and, beneath
  // that, one level 3 row.
  for (int l = level + 1; l <= 3; ++l) {
    child.Level = l;
    (l == 2 ? child.C2 : child.C3) = newKey(l);
    child.Name = QStringLiteral("New C%1 Level").arg(l);
    child.SortOrder = 1;
    result.Changes << TLoadModelChange{TLoadModelChange::TKind::Insert, child};
  }
  Apply(result.Changes);
  return result;
}

TLoadModelTree::TResult TLoadModelTree::Delete(int level, const TLoadModelRow& current) {
  TResult result;
  const TLoadModelRow* item = Find(level, current);
  if (level < 1 || level > 3 || current.C1 == QLatin1String("CodeEnd1") || !item || IsClosingCode(item->Code())) {
    result.Refusal = TRefusal::Nothing;
    return result;
  }
  const QList<const TLoadModelRow*> family = siblings(level, *item, true);
  // The family includes the item itself and any closing row, so the refusal applies only when the
  // item stands alone under its parent.
  if (level == 2 && family.size() < 2) {
    result.Refusal = TRefusal::DeleteLevel1First;
    return result;
  }
  if (level == 3 && family.size() < 2) {
    result.Refusal = TRefusal::DeleteLevel2First;
    return result;
  }
  for (const TLoadModelRow* r : family)
    if (r->SortOrder > item->SortOrder) result.Changes << renumber(*r, r->SortOrder - 1);
  // Descendants first, deepest level first.
  for (int l = 3; l > level; --l)
    for (const TLoadModelRow& r : Rows)
      if (r.Level == l && r.C1 == item->C1 && (level < 2 || r.C2 == item->C2))
        result.Changes << TLoadModelChange{TLoadModelChange::TKind::Delete, r};
  // The change holds a copy of the row, because the pointer is no longer valid once Apply has
  // erased rows.
  result.Changes << TLoadModelChange{TLoadModelChange::TKind::Delete, *item};
  Apply(result.Changes);
  return result;
}

TLoadModelTree::TResult TLoadModelTree::MoveUp(int level, const TLoadModelRow& current) {
  return move(level, current, true);
}
TLoadModelTree::TResult TLoadModelTree::MoveDown(int level, const TLoadModelRow& current) {
  return move(level, current, false);
}

// Looks for the nearest sibling in the wanted direction: the highest order below the item's, or
// the lowest above it. Closing rows are left out, so no item can change places with one.
TLoadModelTree::TResult TLoadModelTree::move(int level, const TLoadModelRow& current, bool up) {
  TResult result;
  const TLoadModelRow* item = Find(level, current);
  if (level < 1 || level > 3 || current.C1 == QLatin1String("CodeEnd1") || !item || IsClosingCode(item->Code())) {
    result.Refusal = TRefusal::Nothing;
    return result;
  }
  const int s = item->SortOrder;
  const TLoadModelRow* neighbour = nullptr;
  for (const TLoadModelRow* r : siblings(level, *item, false)) {
    if (r == item) continue;
    if (up && r->SortOrder < s && (!neighbour || r->SortOrder > neighbour->SortOrder)) neighbour = r;
    if (!up && r->SortOrder > s && (!neighbour || r->SortOrder < neighbour->SortOrder)) neighbour = r;
  }
  // The first item does not move up, the last does not move down.
  if (!neighbour) return result;
  // Moving up from 3 past a neighbour at 2 gives the neighbour 3 and the item 2. Stepping by one
  // is an exchange only while the orders have no gaps, which is why Insert and Delete shift the
  // later siblings.
  result.Changes << renumber(*neighbour, neighbour->SortOrder + (up ? 1 : -1)) << renumber(*item, s + (up ? -1 : 1));
  Apply(result.Changes);
  return result;
}
