#pragma once
// The user's load-calculation model as a tree of three levels (groups, sub-groups, items),
// and the edits of the model editor worked out on it: insert, delete, move up and down. Each
// edit answers the rows to insert, renumber and delete, so that the caller writes them in one
// piece of work; sort orders number the children of one parent 1, 2, 3 ... and stay so.
// The closing rows ("CodeEnd1", "CodeEnd2", "CodeEnd3") close their level: never moved or
// deleted, and never counted as a sibling when an item moves.

#include <QList>
#include <QString>

#include <functional>

struct TLoadModelRow {
  int Level = 0;        // 1, 2 or 3
  QString C1, C2, C3;   // the codes down to the row's level
  int SortOrder = 0;    // 0 also stands for none
  QString Name;         // of an inserted row
  // The row's own code.
  const QString& Code() const { return Level == 1 ? C1 : Level == 2 ? C2 : C3; }
  bool SameKey(const TLoadModelRow& other) const;
};

struct TLoadModelChange {
  enum class TKind { Insert, Renumber, Delete };
  TKind Kind;
  TLoadModelRow Row;  // Renumber: the row with its new sort order
};

class TLoadModelTree {
 public:
  enum class TRefusal {
    None,
    Nothing,            // no action at this place (a closing row, a column of no level)
    SelectLevel1,       // "_MsgWarn_Select_C1": inserting on a closing row
    DeleteLevel1First,  // "_MsgWarn_Del_C1": the last sub-group of a group
    DeleteLevel2First,  // "_MsgWarn_Del_C2": the last item of a sub-group
  };
  struct TResult {
    TRefusal Refusal = TRefusal::None;
    QList<TLoadModelChange> Changes;
  };

  QList<TLoadModelRow> Rows;

  static bool IsClosingCode(const QString& code);
  // The row of a level with the codes of `at` (its C1 .. C<level>); null when absent.
  const TLoadModelRow* Find(int level, const TLoadModelRow& at) const;

  // `current` is the grid's row: the codes of its three levels (C2, C3 may be empty). New keys
  // come from newKey(level). Each result is also applied to Rows.
  TResult Insert(int level, const TLoadModelRow& current, const std::function<QString(int level)>& newKey);
  TResult Delete(int level, const TLoadModelRow& current);
  TResult MoveUp(int level, const TLoadModelRow& current);
  TResult MoveDown(int level, const TLoadModelRow& current);

  void Apply(const QList<TLoadModelChange>& changes);

 private:
  // The rows of a level under the same parent as `at` (every level-1 row at level 1).
  QList<const TLoadModelRow*> siblings(int level, const TLoadModelRow& at, bool withClosing) const;
  TResult move(int level, const TLoadModelRow& current, bool up);
};
