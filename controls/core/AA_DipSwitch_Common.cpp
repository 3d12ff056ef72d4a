/*
 * Turns a switch value text into a bank of switches, paints the bank and finds the switch a point
 * falls on. ReadValue splits the text, checks the items and sets count, style and position in that
 * order, because SetPosition derives the switch states from the other two. DrawSwitch maps logical
 * units to device pixels through the same TSwitchMapper for painting and for hit testing, so the
 * halves that react match the painted knobs. A hit changes only the switch list;
 * PositionFromSwitches turns that list back into a position. Rendered dials stay in a cache
 * guarded by a mutex.
 */
#include "controls/core/AA_DipSwitch_Common.h"

#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPolygon>
#include <QSvgRenderer>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "Comp/AA_Fonctions.h"

bool IsBitMaskStyle(TSwitchStyle style) {
  return style == TSwitchStyle::ssDipSwitch2 || style == TSwitchStyle::ssDipSwitch3 ||
         style == TSwitchStyle::ssDipSwitch4;
}

bool IsRotaryStyle(TSwitchStyle style) {
  return style == TSwitchStyle::ssRotary || style == TSwitchStyle::ssRotaryAndDip;
}

// ---- value text ----

QStringList SplitCommaText(const QString& text) {
  QStringList items;
  const int n = text.size();
  int i = 0;
  // Control characters count as blanks too: whatever sorts at or below the space is skipped.
  auto skipBlanks = [&] {
    while (i < n && text[i] <= QLatin1Char(' ')) ++i;
  };
  skipBlanks();
  // Each pass moves on: an unquoted item is empty only at a comma, which the end of the pass
  // consumes. "8,,5" therefore gives "8", an empty item and "5", while "8 0 5" gives three items
  // without any comma.
  while (i < n) {
    QString item;
    if (text[i] == QLatin1Char('"')) {
      ++i;
      // A quoted item without its closing quote runs to the end of the text.
      while (i < n) {
        if (text[i] == QLatin1Char('"')) {
          if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
            item += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < n && text[i] > QLatin1Char(' ') && text[i] != QLatin1Char(',')) item += text[i++];
    }
    items << item;
    skipBlanks();
    if (i < n && text[i] == QLatin1Char(',')) {
      if (i + 1 == n) items << QString();  // a trailing comma ends with an empty item
      ++i;
      skipBlanks();
    }
  }
  return items;
}

QString FormatSwitchValue(int count, TSwitchStyle style, qint32 position) {
  return QStringLiteral("%1,%2,%3").arg(count).arg(int(style)).arg(position);
}

namespace {

// A decimal integer with an optional sign; nothing else (no blanks, no hexadecimal).
std::optional<qint64> DecimalItem(const QString& item) {
  // Twenty characters hold a sign and the 19 digits of the widest qint64. A number that is short
  // enough but too large, such as 9223372036854775808, is refused by toLongLong below.
  if (item.isEmpty() || item.size() > 20) return std::nullopt;
  int i = 0;
  if (item[0] == QLatin1Char('+') || item[0] == QLatin1Char('-')) i = 1;
  // A sign with no digit after it is not a number.
  if (i == item.size()) return std::nullopt;
  for (int k = i; k < item.size(); ++k)
    if (item[k] < QLatin1Char('0') || item[k] > QLatin1Char('9')) return std::nullopt;
  bool ok = false;
  const qint64 v = item.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

QString Quoted(const QString& item) { return QLatin1Char('"') + item + QLatin1Char('"'); }

}  // namespace

// ---- the bank ----

void TDipSwitchBank::SetNumberOfDipSwitch(int count) {
  if (count < kMinDipSwitches || count > kMaxDipSwitches) return;
  // The old states are dropped while m_position stays, so the switches agree with the position
  // again only after the next SetPosition.
  m_switches.assign(std::size_t(count), TDipSwitch{});
}

void TDipSwitchBank::SetPosition(qint32 position) {
  m_position = position;
  if (IsBitMaskStyle(m_style)) {
    // Unsigned, so that bit 31 shifts down like the others: position -1 turns switches 1 to 32 ON.
    // The loop tests the index before it shifts, because shifting a 32-bit value by 32 or more is
    // undefined.
    const quint32 mask = quint32(position);
    for (int i = 0; i < NumberOfDipSwitch(); ++i)
      m_switches[std::size_t(i)].State = i < kMaskedDipSwitches && (mask >> i) & 1u ? 1 : 0;
  } else if (IsRotaryStyle(m_style)) {
    // Exactly one switch ON, so the dial never keeps a value set before; none for a value
    // outside the bank (the dial then points at 0).
    for (int i = 0; i < NumberOfDipSwitch(); ++i) m_switches[std::size_t(i)].State = i == position ? 1 : 0;
  }
}

void TDipSwitchBank::Reset() {
  m_switches.assign(1, TDipSwitch{});
  m_style = TSwitchStyle::ssDipSwitch2;
  m_position = 0;
}

TSwitchValueReading TDipSwitchBank::ReadValue(const QVariant& value) {
  // The reset comes first, so a value that stops early leaves defaults and not parts of the bank
  // read before.
  Reset();
  TSwitchValueReading reading;
  if (!value.isValid() || value.isNull()) {
    reading.Problem = QStringLiteral("no switch value");
    return reading;
  }
  const QStringList items = SplitCommaText(value.toString());
  static const char* const kNames[] = {"count", "style", "position"};
  for (int k = 0; k < 3; ++k) {
    if (k >= items.size()) {
      reading.Problem = QStringLiteral("the %1 is missing").arg(QLatin1String(kNames[k]));
      return reading;
    }
    const std::optional<qint64> v = DecimalItem(items[k]);
    // Testing v first keeps an item that is no number from being dereferenced; both flags are then
    // false.
    const bool fits32 = v && *v >= std::numeric_limits<qint32>::min() && *v <= std::numeric_limits<qint32>::max();
    // A mask may be written unsigned: 4294967295 is every bit set.
    const bool fitsMask = v && *v >= std::numeric_limits<qint32>::min() && *v <= qint64(std::numeric_limits<quint32>::max());
    // Only the position may use the unsigned range, so 4294967295 passes as a position but not as
    // a count or style.
    if (k == 2 ? !fitsMask : !fits32) {
      reading.Problem = QStringLiteral("the %1 %2 is not an integer").arg(QLatin1String(kNames[k]), Quoted(items[k]));
      return reading;
    }
    if (k == 0) {
      // A count out of range is reported but does not end the reading. SetNumberOfDipSwitch
      // ignores it, so "100,0,1" leaves a bank of one switch, which is ON, with all three items
      // applied.
      if (*v < kMinDipSwitches || *v > kMaxDipSwitches)
        reading.Problem = QStringLiteral("the count %1 is outside 1 to 64").arg(*v);
      SetNumberOfDipSwitch(int(*v));
    } else if (k == 1) {
      if (*v < 0 || *v > 255) {
        // Does not fit the stored byte: an unknown style rather than another style's low byte.
        SetSwitchStyle(kUnknownSwitchStyle);
      } else {
        SetSwitchStyle(TSwitchStyle(quint8(*v)));
      }
      // The first problem found is the one kept; a later one does not replace it.
      if ((*v < 0 || *v > 4) && reading.Problem.isEmpty())
        reading.Problem = QStringLiteral("the style %1 is unknown").arg(*v);
    } else {
      // Going through quint32 folds both spellings of a mask into the same bits: 4294967295 and -1
      // both end as -1. For a rotary style that is then reported as outside the bank.
      SetPosition(qint32(quint32(*v)));
      if (IsRotaryStyle(m_style) && (m_position < 0 || m_position >= NumberOfDipSwitch()) && reading.Problem.isEmpty())
        reading.Problem = QStringLiteral("the rotary value %1 is outside 0 to %2").arg(m_position).arg(NumberOfDipSwitch() - 1);
    }
    reading.ItemsApplied = k + 1;
  }
  if (items.size() > 3 && reading.Problem.isEmpty()) reading.Problem = QStringLiteral("items after the position were left out");
  return reading;
}

// The leading :: is needed: without it the name would find this member, which takes no arguments,
// instead of the free function.
qint32 TDipSwitchBank::PositionFromSwitches() const { return ::PositionFromSwitches(m_style, m_switches); }

qint32 PositionFromSwitches(TSwitchStyle style, const TDipSwitchs& switches) {
  const int n = int(switches.size());
  if (IsRotaryStyle(style)) {
    for (int i = 0; i < n; ++i)
      if (switches[std::size_t(i)].On()) return i;
    return 0;
  }
  // Bits beyond the list cannot come back: a bank of eight given position 256 shows no switch ON,
  // so this yields 0 although Position() still says 256. Bit 31 makes the result negative.
  quint32 mask = 0;
  for (int i = 0; i < n && i < kMaskedDipSwitches; ++i)
    if (switches[std::size_t(i)].On()) mask |= 1u << i;
  return qint32(mask);
}

// ---- drawing ----

namespace {

int Nearest(double v) { return int(RoundHalfEven(v)); }

// Logical units to device pixels for one drawing.
struct TSwitchMapper {
  int OriginX, OriginY;
  double Scale;
  // The origin is added before rounding, and equal logical coordinates give equal pixels. The two
  // halves of a slot, which share the edge at 13, therefore neither overlap nor leave a gap at a
  // fractional scale.
  int X(double lx) const { return Nearest(OriginX + lx * Scale); }
  int Y(double ly) const { return Nearest(OriginY + ly * Scale); }
  QPoint Point(double lx, double ly) const { return {X(lx), Y(ly)}; }
  // Right and bottom exclusive, as the platform's rectangles.
  QRect Rect(double x1, double y1, double x2, double y2) const { return QRect(Point(x1, y1), Point(x2, y2) - QPoint(1, 1)); }
  // Outlines are drawn with the canvas's plain pen: one device pixel at any scale.
  int Pen() const { return 1; }
};

// The outline of a rectangle inside it, `pen` pixels thick.
void Frame(QPainter& p, const QRect& r, int pen) {
  if (r.width() <= 0 || r.height() <= 0) return;
  // The strips are never thicker than the rectangle, so a tiny one is filled and not painted past
  // its edges.
  const int t = std::min({pen, r.width(), r.height()});
  p.fillRect(QRect(r.left(), r.top(), r.width(), t), Qt::black);
  // QRect's bottom() is the last row inside, hence the + 1: with top 0, height 10 and pen 1 the
  // strip lies on row 9.
  p.fillRect(QRect(r.left(), r.bottom() - t + 1, r.width(), t), Qt::black);
  p.fillRect(QRect(r.left(), r.top(), t, r.height()), Qt::black);
  p.fillRect(QRect(r.right() - t + 1, r.top(), t, r.height()), Qt::black);
}

void Knob(QPainter& p, const QRect& r) {
  if (r.width() > 0 && r.height() > 0) p.fillRect(r, Qt::black);
}

// Text with its top left at `at`, clipped to `clip` (device pixels).
void TextAt(QPainter& p, const QColor& color, const QRect& clip, QPoint at, const QString& text) {
  const QFontMetricsF fm(p.font(), p.device());
  p.save();
  // Intersecting keeps a clip the caller has already set in force.
  p.setClipRect(clip, Qt::IntersectClip);
  p.setPen(color);
  // drawText places the baseline, so the ascent is added to bring the top of the text to the given
  // point.
  p.drawText(QPointF(at.x(), at.y() + fm.ascent()), text);
  p.restore();
}

double TextWidth(QPainter& p, const QString& text) { return QFontMetricsF(p.font(), p.device()).horizontalAdvance(text); }

// Returns -1 when no switch is ON. Callers that need a dial value raise that to 0.
int FirstOn(const TDipSwitchs& switches) {
  for (std::size_t i = 0; i < switches.size(); ++i)
    if (switches[i].On()) return int(i);
  return -1;
}

// An index outside the list turns every switch OFF.
void SetOnly(TDipSwitchs& switches, int index) {
  for (std::size_t i = 0; i < switches.size(); ++i) switches[i].State = int(i) == index ? 1 : 0;
}

bool SetState(TDipSwitch& s, bool on) {
  const int state = on ? 1 : 0;
  if (s.State == state) return false;
  s.State = state;
  return true;
}

// The row of DIP switches; `on` tells whether switch k (from 0) shows ON.
template <class IsOn>
void DrawDipRow(QPainter& p, const TSwitchMapper& m, int n, double h, const QColor& color, IsOn on) {
  Frame(p, m.Rect(24, 0, 30 + 16 * n, 24 + h), m.Pen());
  for (int k = 0; k < n; ++k) {
    // Slots are 10 units wide and start every 16: slot 2 (the third) spans 62 to 72. HitTest
    // repeats this geometry, so the numbers must change in both places.
    const double x = 30 + 16 * k;
    Frame(p, m.Rect(x, 3, x + 10, 23), m.Pen());
    Knob(p, on(k) ? m.Rect(x, 3, x + 10, 13) : m.Rect(x, 13, x + 10, 23));
    TextAt(p, color, m.Rect(x, 23, x + 10, 24 + h), m.Point(x + 2, 23), QString::number(k + 1));
  }
  TextAt(p, color, m.Rect(0, 1, 30, 1 + h), m.Point(0, 1), QStringLiteral("ON"));
  TextAt(p, color, m.Rect(0, h, 30, 2 * h), m.Point(0, h), QStringLiteral("OFF"));
}

struct TDial {
  QRect Box;
  QPoint Centre;
};

TDial DialBox(const TSwitchMapper& m, double x0, int pictureWidth, int pictureHeight) {
  // The dial starts x0 units to the right of the origin, with its top on the origin's row.
  // DialMark uses this same box and centre, so a click is measured from the point the pointer
  // turns about.
  const QPoint topLeft(Nearest(m.OriginX + x0 * m.Scale), m.OriginY);
  const QRect box(topLeft, QSize(Nearest(pictureWidth * m.Scale), Nearest(pictureHeight * m.Scale)));
  return {box, topLeft + QPoint(Nearest(pictureWidth / 2.0 * m.Scale), Nearest(pictureHeight / 2.0 * m.Scale))};
}

// Angle in tenths of a degree, 1800 straight up, growing clockwise.
QPoint AtAngle(QPoint c, double tenths, int r) {
  // Device y grows downwards. 1800 tenths has cosine -1 and gives a point above the centre; 2700
  // has sine -1 and gives one to its right.
  const double a = tenths / 10.0 * std::numbers::pi / 180.0;
  return {c.x() - Nearest(std::sin(a) * r), c.y() + Nearest(std::cos(a) * r)};
}

void DrawDial(QPainter& p, const TSwitchMapper& m, double x0, int positions, int value, double a, double b,
              const QImage* picture, int pictureWidth, int pictureHeight) {
  const TDial dial = DialBox(m, x0, pictureWidth, pictureHeight);
  if (picture && !picture->isNull()) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(dial.Box, *picture);
    p.restore();
  }
  // The radii count from 35 units, half of kRotaryPictureSize. With a 15 and b 10 at scale 1, r1
  // is 20 and r2 is 10.
  const int r1 = Nearest(m.Scale * 35 - m.Scale * a);
  const int r2 = Nearest(r1 - m.Scale * b);
  // Value 2 of 8 positions adds 900 to 1800, a quarter turn, so the pointer aims right. The
  // division relies on DrawSwitch having turned away an empty bank.
  const double t = 1800 + std::trunc(3600.0 / positions * value);
  // The corners run round an arrow: the tip at r1, one side of the head 40 degrees off, the shaft
  // 13 degrees off, the tail 6 degrees either side of the opposite direction, then the mirrored
  // side.
  const QPolygon pointer({AtAngle(dial.Centre, t, r1), AtAngle(dial.Centre, t - 400, r2),
                          AtAngle(dial.Centre, t - 130, r2), AtAngle(dial.Centre, t - 1740, r1),
                          AtAngle(dial.Centre, t + 1740, r1), AtAngle(dial.Centre, t + 130, r2),
                          AtAngle(dial.Centre, t + 400, r2)});
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::black);
  p.drawPolygon(pointer);
  p.restore();
}

// The mark of a dial nearest the device point, or -1 when the point is off the dial.
int DialMark(const TSwitchMapper& m, double x0, int pictureWidth, int pictureHeight, int positions, int x, int y) {
  const TDial dial = DialBox(m, x0, pictureWidth, pictureHeight);
  if (!dial.Box.contains(x, y)) return -1;
  const double dx = x - dial.Centre.x(), dy = y - dial.Centre.y();
  // Within a pixel of the centre a point has no usable direction.
  if (std::hypot(dx, dy) < 1) return -1;
  double degrees = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;  // clockwise from the top
  if (degrees < 0) degrees += 360;
  // The remainder wraps the last half step back to the top: with 8 marks 45 degrees apart, 340
  // degrees rounds to mark 8, which is mark 0.
  return int(std::lround(degrees / (360.0 / positions))) % positions;
}

bool HitTest(const TSwitchMapper& m, int n, TSwitchStyle style, TDipSwitchs& switches, int pictureWidth,
             int pictureHeight, int x, int y) {
  // The count is cut to the list's size, so the indexes below stay inside it.
  n = std::min<int>(n, int(switches.size()));
  if (n <= 0) return false;  // no switch to hit (and no dial marks to divide by)
  // A switch without a mask bit is not offered for a hit, since its state could not be carried in
  // the position.
  const int masked = std::min(n, kMaskedDipSwitches);
  switch (style) {
    case TSwitchStyle::ssDipSwitch2:
      for (int k = 0; k < masked; ++k) {
        const double lx = 30 + 16 * k;
        if (m.Rect(lx, 3, lx + 10, 13).contains(x, y)) return SetState(switches[std::size_t(k)], true);
        if (m.Rect(lx, 13, lx + 10, 23).contains(x, y)) return SetState(switches[std::size_t(k)], false);
      }
      return false;
    case TSwitchStyle::ssDipSwitch3:
      for (int k = 0; k < masked; ++k) {
        const double ly = 15 + 16 * k;
        if (m.Rect(45, ly, 60, ly + 10).contains(x, y)) return SetState(switches[std::size_t(k)], true);
        if (m.Rect(30, ly, 45, ly + 10).contains(x, y)) return SetState(switches[std::size_t(k)], false);
      }
      return false;
    case TSwitchStyle::ssDipSwitch4:
      for (int k = 0; k < masked; ++k) {
        const double ly = 10 + 16 * k;
        if (m.Rect(30, ly, 40, ly + 10).contains(x, y)) return SetState(switches[std::size_t(k)], true);
        if (m.Rect(40, ly, 50, ly + 10).contains(x, y)) return SetState(switches[std::size_t(k)], false);
      }
      return false;
    case TSwitchStyle::ssRotary: {
      const int mark = DialMark(m, 0, pictureWidth, pictureHeight, n, x, y);
      // No switch ON reads as value 0, so a click on mark 0 then changes nothing and reports no
      // change.
      if (mark < 0 || mark == std::max(0, FirstOn(switches))) return false;
      SetOnly(switches, mark);
      return true;
    }
    case TSwitchStyle::ssRotaryAndDip: {
      // The value splits into a tens slot and a unit on the dial; one click replaces one of them.
      // From 23, the upper half of slot 4 gives 43, which a bank of 40 refuses.
      const int value = std::max(0, FirstOn(switches));
      int tens = value / 10, units = value % 10;
      bool hit = false;
      for (int k = 0; k < 6 && !hit; ++k) {
        const double lx = 30 + 16 * k;
        if (m.Rect(lx, 3, lx + 10, 13).contains(x, y)) {
          tens = k + 1;
          hit = true;
        } else if (m.Rect(lx, 13, lx + 10, 23).contains(x, y)) {
          // The lower half of a slot that is not ON still counts as a hit, so the dial is not
          // tried; the value stays the same and the result is false.
          if (tens == k + 1) tens = 0;
          hit = true;
        }
      }
      if (!hit) {
        const int mark = DialMark(m, 130, pictureWidth, pictureHeight, 10, x, y);
        if (mark < 0) return false;
        units = mark;
      }
      const int next = tens * 10 + units;
      if (next == value || next >= n) return false;
      SetOnly(switches, next);
      return true;
    }
  }
  return false;
}

}  // namespace

bool DrawSwitch(QPainter* canvas, int numberOfSwitches, TSwitchStyle style, TDipSwitchs& switches, int originX,
                int originY, double scale, const QImage* picture, int pictureWidth, int pictureHeight, bool hitTest,
                int x, int y) {
  const TSwitchMapper m{originX, originY, scale};
  // This comes before the canvas and scale checks because a hit test needs no painter.
  if (hitTest) return HitTest(m, numberOfSwitches, style, switches, pictureWidth, pictureHeight, x, y);
  if (!canvas || scale <= 0) return false;
  const int n = std::min<int>(numberOfSwitches, int(switches.size()));
  if (n <= 0) return false;

  QPainter& p = *canvas;
  p.save();
  const QColor color = p.pen().color();
  QFont font = p.font();
  font.setPointSize(8);
  p.setFont(font);
  p.setRenderHint(QPainter::Antialiasing, false);
  // The font height comes in device pixels. Dividing by the scale makes it logical, as the mapper
  // multiplies it again: 26 pixels at scale 2 count as 13 units.
  const double h = QFontMetricsF(p.font(), p.device()).height() / scale;
  const int first = FirstOn(switches);
  const int value = std::max(0, first);

  switch (style) {
    case TSwitchStyle::ssDipSwitch2:
      DrawDipRow(p, m, n, h, color, [&](int k) { return switches[std::size_t(k)].On(); });
      break;
    case TSwitchStyle::ssDipSwitch3: {
      for (int k = 0; k < n; ++k) {
        const double ly = 15 + 16 * k;
        Frame(p, m.Rect(30, ly, 60, ly + 10), m.Pen());
        Knob(p, switches[std::size_t(k)].On() ? m.Rect(45, ly, 60, ly + 10) : m.Rect(30, ly, 45, ly + 10));
      }
      const double bottom = 16 * n + 4 + h;
      const QString newText = QStringLiteral("NEW"), oldText = QStringLiteral("OLD");
      const QPoint newAt = m.Point(1, 13);
      TextAt(p, color, QRect(newAt, QPoint(newAt.x() + int(std::ceil(TextWidth(p, newText))), m.Y(bottom)) - QPoint(0, 1)),
             newAt, newText);
      const int oldEnd = m.X(89);
      // The text width is already in device pixels, so it is taken from the mapped right edge to
      // align the label to the right at any scale.
      const int oldStart = oldEnd - int(std::ceil(TextWidth(p, oldText)));
      TextAt(p, color, QRect(QPoint(oldStart, m.Y(13)), QPoint(oldEnd, m.Y(bottom)) - QPoint(1, 1)),
             QPoint(oldStart, m.Y(13)), oldText);
      break;
    }
    case TSwitchStyle::ssDipSwitch4: {
      const double bottom = 16 * n + 4 + h;
      Frame(p, m.Rect(18, 6, 62, bottom), m.Pen());
      for (int k = 0; k < n; ++k) {
        const double ly = 10 + 16 * k;
        Frame(p, m.Rect(30, ly, 50, ly + 10), m.Pen());
        Knob(p, switches[std::size_t(k)].On() ? m.Rect(30, ly, 40, ly + 10) : m.Rect(40, ly, 50, ly + 10));
      }
      const QString onText = QStringLiteral("ON"), offText = QStringLiteral("OFF");
      // The last slot ends at 16 * n + 4, so the labels start directly below it.
      const QPoint onAt = m.Point(19, 16 * n + 4);
      TextAt(p, color, QRect(onAt, QPoint(onAt.x() + int(std::ceil(TextWidth(p, onText))), m.Y(bottom)) - QPoint(0, 1)),
             onAt, onText);
      const int offEnd = m.X(61);
      const int offStart = offEnd - int(std::ceil(TextWidth(p, offText)));
      TextAt(p, color, QRect(QPoint(offStart, onAt.y()), QPoint(offEnd, m.Y(bottom)) - QPoint(1, 1)),
             QPoint(offStart, onAt.y()), offText);
      break;
    }
    case TSwitchStyle::ssRotary:
      DrawDial(p, m, 0, n, value, 15, 10, picture, pictureWidth, pictureHeight);
      break;
    case TSwitchStyle::ssRotaryAndDip: {
      const int tens = value / 10;
      // Value 23 shows slot 2 ON and the dial at 3; below 10 no slot is ON.
      DrawDipRow(p, m, 6, h, color, [&](int k) { return first >= 0 && k + 1 == tens; });
      DrawDial(p, m, 130, 10, value % 10, 22, 8, picture, pictureWidth, pictureHeight);
      break;
    }
  }
  p.restore();
  return false;
}

// These sizes follow the coordinates DrawSwitch uses and must change with them: eight switches in
// ssDipSwitch2 take 158 units, the right edge of their frame. An unknown style takes no room.
QSizeF SwitchLogicalSize(int n, TSwitchStyle style, double h) {
  switch (style) {
    case TSwitchStyle::ssDipSwitch2:
      return {30.0 + 16 * n, 24 + h};
    case TSwitchStyle::ssDipSwitch3:
      return {90, 16.0 * n + 4 + h};
    case TSwitchStyle::ssDipSwitch4:
      return {62, 16.0 * n + 4 + h};
    case TSwitchStyle::ssRotary:
      return {double(kRotaryPictureSize), double(kRotaryPictureSize)};
    case TSwitchStyle::ssRotaryAndDip:
      return {130.0 + kRotaryPictureSize, std::max<double>(kRotaryPictureSize, 24 + h)};
  }
  return {0, 0};
}

QImage DipSwitchPicture(const QString& resourceName) {
  static QMutex lock;
  static QHash<QString, QImage> cache;
  // Held until the return, so two threads asking for the same dial do not both render it or touch
  // the hash together.
  QMutexLocker locker(&lock);
  auto it = cache.constFind(resourceName);
  if (it != cache.constEnd()) return *it;
  QImage image;
  QSvgRenderer svg(QStringLiteral(":/dipswitch/%1.svg").arg(resourceName));
  if (!resourceName.isEmpty() && svg.isValid()) {
    image = QImage(svg.defaultSize(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, and transparent parts of the SVG would show them.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
  }
  // A null image is stored as well, so an unknown name is looked up only once.
  cache.insert(resourceName, image);
  return image;
}
