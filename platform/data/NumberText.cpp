/*
 * Turns numbers into text by pictures or in general form, swaps decimal points inside existing
 * text, and reads typed numbers back. One picture formatter does the work for both public
 * variants, which differ only in the separators they hand it. Parsing goes the other way: it
 * strips sign, exponent and separators according to a locale, then rebuilds a plain text with "."
 * that the C locale converts. The functions keep no state of their own, but those without a locale
 * argument depend on the default QLocale at the moment of the call, except the dot variant.
 */
#include "platform/data/NumberText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// A number picture with the given separators.
QString FormatPicture(const QString& format, double value, const QString& decimalPoint, const QString& groupSeparator) {
  // Sections "positive;negative;zero" as the platform has them.
  const QStringList sections = format.split(QLatin1Char(';'));
  QString section = sections.value(0);
  bool negativeSection = false;
  // An empty negative section counts as absent, so the first section is used and the minus sign is
  // added later.
  if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
    section = sections[1];
    negativeSection = true;
  } else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
    section = sections[2];
  }
  // Split into literal prefix, digit pattern and literal suffix.
  int first = -1, last = -1;
  // Placeholders inside quotes are literal text and must not widen the digit pattern.
  bool inQuote = false;
  QChar quote;
  for (int i = 0; i < section.size(); ++i) {
    const QChar c = section[i];
    if (inQuote) {
      if (c == quote) inQuote = false;
      continue;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      inQuote = true;
      quote = c;
      continue;
    }
    if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',')) {
      if (first < 0) first = i;
      last = i;
    }
  }
  auto literal = [](const QString& s) {
    QString out;
    bool q = false;
    QChar qc;
    for (QChar c : s) {
      if (q) {
        if (c == qc) q = false; else out += c;
      } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        q = true;
        qc = c;
      } else {
        out += c;
      }
    }
    return out;
  };
  // A section without placeholders shows only its literal text, whatever the value.
  if (first < 0) return literal(section);
  const QString prefix = literal(section.left(first));
  const QString suffix = literal(section.mid(last + 1));
  const QString pattern = section.mid(first, last - first + 1);
  const int dot = pattern.indexOf(QLatin1Char('.'));
  const QString intPart = dot < 0 ? pattern : pattern.left(dot);
  const QString fracPart = dot < 0 ? QString() : pattern.mid(dot + 1);
  const bool thousands = intPart.contains(QLatin1Char(','));
  const int minInt = int(intPart.count(QLatin1Char('0')));
  const int minFrac = int(fracPart.count(QLatin1Char('0')));
  const int maxFrac = minFrac + int(fracPart.count(QLatin1Char('#')));

  // A negative section brings its own marking, so the sign is dropped: -5 with "0;(0)" gives
  // "(5)".
  double v = negativeSection ? std::fabs(value) : value;
  QString digits = QString::number(std::fabs(v), 'f', maxFrac);
  // The sign is judged on the rounded digits: -0.004 with "0.00" gives "0.00", not "-0.00".
  const bool negative = !negativeSection && v < 0 && digits.toDouble() != 0.0;
  QString ip = digits, fp;
  const int d = digits.indexOf(QLatin1Char('.'));
  if (d >= 0) {
    ip = digits.left(d);
    fp = digits.mid(d + 1);
  }
  while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0'))) fp.chop(1);
  // Without a "0" in the integer part a lone zero disappears: 0.5 with "#.00" gives ".50".
  if (ip == QLatin1String("0") && minInt == 0) ip.clear();
  while (ip.size() < minInt) ip.prepend(QLatin1Char('0'));
  if (thousands) {
    // Working from the right keeps the remaining insert positions valid: "1234567" is cut at 4,
    // then at 1. Padding zeros are already there and are grouped too, so 12 with "0,000" gives
    // "0,012".
    for (int i = int(ip.size()) - 3; i > 0; i -= 3) ip.insert(i, groupSeparator);
  }
  QString out = ip;
  if (!fp.isEmpty()) out += decimalPoint + fp;
  // Zero with "#.##" has lost all its digits by now; it still shows as "0".
  if (out.isEmpty()) out = QStringLiteral("0");
  return prefix + (negative ? QStringLiteral("-") : QString()) + out + suffix;
}

}  // namespace

QString FormatFloat(const QString& format, double value) {
  const QLocale locale;
  return FormatPicture(format, value, locale.decimalPoint(), locale.groupSeparator());
}

QString FormatFloatDot(const QString& format, double value) {
  return FormatPicture(format, value, QStringLiteral("."), QStringLiteral(","));
}

QString FloatToStr(double value) {
  // Fifteen digits hide binary rounding noise: 0.1 + 0.2 gives "0.3". Very large or small values
  // come out with an exponent.
  QString text = QString::number(value, 'g', 15);
  const qsizetype point = text.indexOf(QLatin1Char('.'));
  if (point >= 0) text.replace(point, 1, QLocale().decimalPoint());
  return text;
}

QString LocalizeNumberText(const QString& text, bool sizes) {
  const QString point = QLocale().decimalPoint();
  if (point == QLatin1String(".")) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A point separates decimals when a digit follows it and the digits before it (if any) do
    // not follow a letter or a point: "v1.2", "1.2.3" and "..." stay as they are.
    bool decimal = text[i] == QLatin1Char('.') && i + 1 < text.size() && text[i + 1].isDigit();
    if (decimal) {
      qsizetype start = i;
      while (start > 0 && text[start - 1].isDigit()) --start;
      // The mark needs a digit before it: in "3G1.5" the "G" follows "3", so the point is a
      // decimal one.
      const auto sizeMark = [&text](qsizetype at) {
        return at >= 1 && (text[at] == QLatin1Char('x') || text[at] == QLatin1Char('X') || text[at] == QLatin1Char('G')) &&
               text[at - 1].isDigit();
      };
      // Testing start == 0 first keeps the look at the preceding character inside the text.
      decimal = start == 0 || !(text[start - 1].isLetter() || text[start - 1] == QLatin1Char('.')) ||
                (sizes && sizeMark(start - 1));
      qsizetype end = i + 1;
      while (end < text.size() && text[end].isDigit()) ++end;
      // This rejects the first point of "1.2.3"; the second is rejected above, because a point
      // precedes its digits.
      if (end + 1 < text.size() && text[end] == QLatin1Char('.') && text[end + 1].isDigit()) decimal = false;
    }
    if (decimal) out += point;
    else out += text[i];
  }
  return out;
}

namespace {

// True for an empty text, so callers check for emptiness where it matters. Only ASCII digits pass.
bool digitsOnly(const QString& text) {
  return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool blank(QChar c) { return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F); }

}  // namespace

bool ParseTypedNumber(const QString& text, double* value, const QLocale& locale) {
  QString t = text.trimmed();
  QString sign;
  if (t.startsWith(u'-') || t.startsWith(u'+')) {
    if (t.front() == u'-') sign = QStringLiteral("-");
    t.remove(0, 1);
  }
  QString exponent;
  // The exponent comes off first, so the separator checks below see only the mantissa. It needs at
  // least one digit after its optional sign.
  if (const int e = t.indexOf(u'e', 0, Qt::CaseInsensitive); e >= 0) {
    exponent = t.mid(e + 1);
    t.truncate(e);
    const QString digits = exponent.startsWith(u'-') || exponent.startsWith(u'+') ? exponent.mid(1) : exponent;
    if (digits.isEmpty() || !digitsOnly(digits)) return false;
  }
  const QString decimal = locale.decimalPoint(), group = locale.groupSeparator();
  const bool blankGroups = group.size() == 1 && blank(group.front());
  const auto groups = [&](QChar c) { return blankGroups ? blank(c) : group.size() == 1 && c == group.front(); };
  // The decimal separator: the locale's, else a full stop that separates nothing else there.
  int point = decimal.size() == 1 ? t.indexOf(decimal.front()) : -1;
  bool fullStop = false;
  // Where the full stop groups thousands, as in German, it is left to the group check: "1.500"
  // reads as 1500 and "1.5" is refused.
  if (point < 0 && decimal != QLatin1String(".") && group != QLatin1String(".")) {
    point = t.indexOf(u'.');
    fullStop = point >= 0;
  }
  if (point >= 0 && t.indexOf(t.at(point), point + 1) >= 0) return false;
  const QString whole = point >= 0 ? t.left(point) : t;
  const QString fraction = point >= 0 ? t.mid(point + 1) : QString();
  // "5." and ".5" pass, a lone separator does not.
  if (!digitsOnly(fraction) || (whole.isEmpty() && fraction.isEmpty())) return false;
  // Thousands separators stand between groups of three digits, the first of one to three.
  QString wholeDigits;
  bool grouped = false;
  int run = 0;
  for (const QChar c : whole) {
    if (groups(c)) {
      // A zero run means a leading or doubled separator. The first group may be shorter than three
      // digits, later ones may not: "1234,567" is refused in an English locale.
      if (run == 0 || run > 3 || (grouped && run != 3)) return false;
      grouped = true;
      run = 0;
      continue;
    }
    if (c < u'0' || c > u'9') return false;
    wholeDigits += c;
    ++run;
  }
  // The last group has no separator after it, so it is checked here: "1,234,56" ends with a run of
  // two.
  if (grouped && run != 3) return false;
  // "1.500" typed in French: a decimal point or a thousands separator.
  if (fullStop && !grouped && fraction.size() == 3 && !whole.isEmpty() && whole.size() <= 3 && whole.front() != u'0')
    return false;
  QString plain = sign + (wholeDigits.isEmpty() ? QStringLiteral("0") : wholeDigits);
  if (!fraction.isEmpty()) plain += u'.' + fraction;
  if (!exponent.isEmpty()) plain += u'e' + exponent;
  bool ok = false;
  const double v = QLocale::c().toDouble(plain, &ok);
  // Overflow such as "1e999" is refused too. The caller's value is written only after every check
  // has passed.
  if (!ok || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

QString TypedNumberExample(const QLocale& locale) {
  QLocale shown = locale;
  // A locale set to omit group separators would otherwise hide the one the example has to show.
  shown.setNumberOptions(shown.numberOptions() & ~QLocale::OmitGroupSeparator);
  return shown.toString(1234.5, 'f', 1);
}
