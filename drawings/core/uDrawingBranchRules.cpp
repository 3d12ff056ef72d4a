// The item tree of a drawing (DI_PARENT, rooted at the outdoor unit): the walks that find
// branch nodes, collect a branch and check the branch rules of the product line, and the
// warning level those rules feed. Every walk reads the tree once and carries the rows it has
// visited, so a damaged tree ends the walk with an error in the log.
#include <QCoreApplication>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include "app/uCoreServices.h"
#include "drawings/core/uDrawingDocument.h"
#include "platform/data/DataSetGuards.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"

namespace {
struct TTreeRow {
  int Bookmark = 0, Id = 0, Parent = 0, Kind = 0;
  QString Code;
};

// The rows of the items memory table in table order; the current row is kept.
struct TItemTree {
  QList<TTreeRow> Rows;
  QHash<int, int> ById, ByBookmark;  // -> index in Rows
  QMultiHash<int, int> Children;     // parent id -> child indexes (QMultiHash keeps the last first)

  explicit TItemTree(TMemTable* t) {
    if (!t || !t->Active()) return;
    TBookmarkKeeper keep(t);
    for (t->First(); !t->Eof(); t->Next()) {
      TTreeRow r;
      r.Bookmark = t->Bookmark().toInt();
      r.Id = t->FieldByName(QStringLiteral("DI_ID"))->AsInteger();
      r.Parent = t->FieldByName(QStringLiteral("DI_PARENT"))->AsInteger();
      r.Kind = t->FieldByName(QStringLiteral("DI_TYPE"))->AsInteger();
      r.Code = t->FieldByName(QStringLiteral("DI_CODE"))->AsString();
      ById.insert(r.Id, Rows.size());
      ByBookmark.insert(r.Bookmark, Rows.size());
      Rows << r;
    }
    for (int i = 0; i < Rows.size(); ++i) Children.insert(Rows[i].Parent, i);
  }
  const TTreeRow* byBookmark(int bookmark) const {
    if (bookmark <= 10) return nullptr;
    auto it = ByBookmark.constFind(bookmark);
    return it == ByBookmark.cend() ? nullptr : &Rows[*it];
  }
  // The parent row; null at a missing parent or a row that is its own parent.
  const TTreeRow* parentOf(const TTreeRow* row) const {
    if (!row || row->Parent <= 0 || row->Parent == row->Id) return nullptr;
    auto it = ById.constFind(row->Parent);
    return it == ById.cend() ? nullptr : &Rows[*it];
  }
  // Child indexes in table order.
  QList<int> childrenOf(const TTreeRow* row) const {
    if (!row) return {};
    QList<int> list = Children.values(row->Id);
    std::sort(list.begin(), list.end());
    list.removeAll(static_cast<int>(row - Rows.constData()));  // a row that is its own parent
    return list;
  }
};

// Climbs from a row (from its parent when `fromParent`) to the first row `found` accepts; null when
// none does. A cycle of parents ends the climb with `cycle` told the row met again.
template <class Found, class Cycle>
const TTreeRow* climb(const TItemTree& tree, const TTreeRow* row, bool fromParent, Found found, Cycle cycle) {
  QSet<int> visited;
  if (row && fromParent) {
    visited.insert(row->Id);
    row = tree.parentOf(row);
  }
  for (; row; row = tree.parentOf(row)) {
    if (visited.contains(row->Id)) {
      cycle(row->Id);
      return nullptr;
    }
    visited.insert(row->Id);
    if (found(*row)) return row;
  }
  return nullptr;
}

bool isBranchNode(int kind) {
  return kind == ikMultikit || kind == ikHeader || kind == ikChBox || kind == ikOutdoorUnit;
}
}  // namespace

// ---------------------------------------------------------------- climbs and descents

void TDrawingDocument::parentCycle(int id) {
  treeError(QStringLiteral("The items' parents form a cycle through DI_ID %1").arg(id));
}

int TDrawingDocument::FindNodeAbove(int bookmark, bool skipChBoxes) {
  const TItemTree tree(items_.get());
  const TTreeRow* node = climb(
      tree, tree.byBookmark(bookmark), true,
      [&](const TTreeRow& r) { return isBranchNode(r.Kind) && !(skipChBoxes && r.Kind == ikChBox); },
      [this](int id) { parentCycle(id); });
  return node ? node->Bookmark : 0;
}

int TDrawingDocument::FindAncestorOfType(int bookmark, int kind) {
  const TItemTree tree(items_.get());
  const TTreeRow* found = climb(
      tree, tree.byBookmark(bookmark), true, [&](const TTreeRow& r) { return r.Kind == kind; },
      [this](int id) { parentCycle(id); });
  return found ? found->Bookmark : 0;
}

QString TDrawingDocument::GetRelatedCode(int bookmark, int kind) {
  const TItemTree tree(items_.get());
  const TTreeRow* found = climb(
      tree, tree.byBookmark(bookmark), true, [&](const TTreeRow& r) { return r.Kind == kind; },
      [this](int id) { parentCycle(id); });
  return found ? found->Code : QString();
}

int TDrawingDocument::FindNodeBelow(int bookmark) {
  const TItemTree tree(items_.get());
  const TTreeRow* row = tree.byBookmark(bookmark);
  QSet<int> visited;
  while (row) {
    visited.insert(row->Id);
    const QList<int> children = tree.childrenOf(row);
    if (children.isEmpty()) return ikNone;
    row = &tree.Rows[children.first()];
    if (visited.contains(row->Id)) {
      treeError(QStringLiteral("The items' children lead back to DI_ID %1").arg(row->Id));
      return ikNone;
    }
    if (isBranchNode(row->Kind)) return row->Kind;
  }
  return ikNone;
}

// ---------------------------------------------------------------- branch rules

void TDrawingDocument::UpdateWarningLevel() {
  RecommendationLevel = 0;
  if (Calculation.FirstGroupSet()) RecommendationLevel = 3;
  if (Calculation.SecondGroupSet()) RecommendationLevel = 1;
  if (Calculation.ThirdGroupSet()) RecommendationLevel = 2;
}

bool TDrawingDocument::CheckBranchRules() {
  Calculation.WarnMultikitsBeforeBranch = false;
  Calculation.WarnBranchCount = false;
  const TItemTree tree(items_.get());
  const TTreeRow* root = nullptr;
  for (const TTreeRow& r : tree.Rows)
    if (r.Kind == ikOutdoorUnit) {
      root = &r;
      break;
    }
  if (root) {
    // Read once: each multikit's test would read the whole table again.
    const QList<TCalculationItem> items = ReadCalculationItems(items_.get());
    int branches = 0;
    QSet<int> visited;
    // Depth-first in table order; each entry carries the multikits above it.
    QList<QPair<const TTreeRow*, int>> stack{{root, 0}};
    while (!stack.isEmpty()) {
      const auto [row, depth] = stack.takeLast();
      if (visited.contains(row->Id)) {
        treeError(QStringLiteral("The items' children lead back to DI_ID %1").arg(row->Id));
        continue;
      }
      visited.insert(row->Id);
      int below = depth;
      if (row->Kind == ikMultikit) {
        if (Calculation.IsJunction(items, row->Id)) {
          ++branches;
          if (branches > WarnBranches) Calculation.WarnBranchCount = true;
          if (depth >= WarnMultikitsBeforeBranch) Calculation.WarnMultikitsBeforeBranch = true;
        }
        ++below;
      }
      const QList<int> children = tree.childrenOf(row);
      for (auto it = children.crbegin(); it != children.crend(); ++it) stack.append({&tree.Rows[*it], below});
    }
  }
  if (!ReadOnly) {
    RuleWarningLevel = 0;
    UpdateWarningLevel();
    ShowRuleWarnings(false, 1);
  }
  return root != nullptr;
}

bool TDrawingDocument::CanJoinBranch(int bookmark, int maxMultikits, int maxBranches) {
  const int node = FindNodeAbove(bookmark, true);
  const TItemTree tree(items_.get());
  const TTreeRow* row = tree.byBookmark(node);
  if (!row || row->Kind != ikMultikit || Calculation.CountBranchSuccessors(items_.get(), row->Id) < 1) return true;
  // The multikits in a row above the node, through pipes and change-over boxes.
  int multikits = 0;
  climb(
      tree, row, false,
      [&](const TTreeRow& r) {
        if (r.Kind == ikMultikit) ++multikits;
        return r.Kind != ikMultikit && r.Kind != ikPipe && r.Kind != ikChBox;
      },
      [this](int id) { parentCycle(id); });
  // Judged, refused or not: pending work runs before the edit goes on.
  const auto processMessages = qScopeGuard([this] {
    if (WarningPopups.ProcessMessages)
      WarningPopups.ProcessMessages();
    else
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  if (multikits > maxMultikits) {
    CoreServices().ShowError(
        DrawingText("_MsgErr1008", "Junction refused. The number of multikit before branch is reached.") +
        QStringLiteral(" (") + QString::number(maxMultikits) + QLatin1Char(')'));
    return false;
  }
  return Calculation.CheckJunctionLimit(items_.get(), maxBranches);
}

// ---------------------------------------------------------------- warning popups

void TDrawingDocument::ShowRuleWarnings(bool silent, int mode) {
  const TWarningPopups& p = WarningPopups;
  auto handle = [&](int level, const std::function<bool()>& exists, const std::function<void()>& refresh,
                    const std::function<void()>& show) {
    if (level == 1 || level == 2 || (level == 3 && mode == 1)) {
      if (show) show();
    } else if (level == 0) {
      if (exists && exists() && refresh) refresh();
    }
    // The popups paint before the work goes on; never inside a save or write-back.
    if (level != 0 && !CalculationRunning() && !Busy()) {
      if (p.ProcessMessages)
        p.ProcessMessages();
      else
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  };
  handle(RecommendationLevel, p.PipingExists, p.RefreshPiping, p.ShowPiping);
  if (silent && !CalculationEnabled) return;
  const bool propertiesExisted = p.PropertiesExists && p.PropertiesExists();
  handle(RuleWarningLevel, p.PropertiesExists, p.RefreshProperties, p.ShowProperties);
  if ((RuleWarningLevel == 1 || RuleWarningLevel == 2) &&
      (!silent || (CalculationEnabled && !propertiesExisted)))
    // A notice, not an error: it closes by itself and never holds up the drawing.
    CoreServices().ShowPassingWarning(DrawingText("_MsgWarn_ExceedePiping", "The piping limits are exceeded."), 3000,
                                      mode);
}
