// Small helpers shared by the data controls' sources.
#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QVariant>

#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"

namespace dbctrls {

inline bool IsNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Key values compare equal when both are null or both hold the same value.
inline bool SameValue(const QVariant& a, const QVariant& b) {
  if (IsNullValue(a) || IsNullValue(b)) return IsNullValue(a) && IsNullValue(b);
  return a == b;
}

inline Qt::Alignment AlignmentOf(const TField* field) {
  if (!field) return Qt::AlignLeft;
  switch (field->Alignment()) {
    case taRightJustify:
      return Qt::AlignRight;
    case taCenter:
      return Qt::AlignHCenter;
    default:
      return Qt::AlignLeft;
  }
}

// Milliseconds of the searches' clock; never near 0, the "no search yet" tick.
inline qint64 SearchClockMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed() + 1000000;
}

// The thumb of a vertical scroll bar over a dataset that cannot number its rows has five places
// (range 0..4): at the first row, a page up, between, a page down, at the last row. The lookup
// list and the header-control grid read and set it alike.
// The thumb's place for a cursor at the first rows, at the last rows or between them.
inline int DataThumbPosition(bool atFirst, bool atLast) { return atFirst ? 0 : atLast ? 4 : 2; }

// Moves the dataset as the thumb let go at `position` asks; the middle place moves nothing.
inline void MoveByDataThumb(int position, TDataSet* ds, const std::function<void()>& pageUp,
                            const std::function<void()>& pageDown) {
  switch (position) {
    case 0:
      ds->First();
      break;
    case 1:
      pageUp();
      break;
    case 3:
      pageDown();
      break;
    case 4:
      ds->Last();
      break;
    default:
      break;
  }
}

}  // namespace dbctrls
