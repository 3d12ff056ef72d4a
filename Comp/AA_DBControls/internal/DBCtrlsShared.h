// Small helpers shared by the data controls' sources.
#pragma once

#include <QElapsedTimer>
#include <QVariant>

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

}  // namespace dbctrls
