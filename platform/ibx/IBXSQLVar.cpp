/*
 * Turns the loosely typed QVariant held by a named SQL value into the C++ type the caller asks
 * for. The free functions in ibx do the work: each treats an invalid variant as null and returns
 * an empty result, then takes matching types directly and parses text. The TIBXSQLVAR readers are
 * thin wrappers that pass the stored value and, where a conversion can fail, the name, so that the
 * error tells which parameter or field was at fault. Nothing here changes the stored value, so the
 * same value can be read as several types.
 */
#include "platform/ibx/IBXSQLVar.h"

#include <QLocale>

#include <cmath>
#include <limits>

#include "platform/ibx/IBError.h"

namespace ibx {

namespace {
// Returns the exception instead of throwing it, so each caller has a visible throw that ends its
// path. The three-argument arg() fills all places in one pass, so a value that itself contains
// "%2" is shown as it is.
EIBClientError cannotConvert(const QVariant& v, const QString& what, const char* to) {
  return EIBClientError(QStringLiteral("Cannot convert \"%1\" to %2 for %3").arg(v.toString(), QLatin1String(to), what));
}

// Picks the types VariantToInt64 reads exactly, without a detour through double. Bool counts as
// one of them and gives 0 or 1.
bool isIntegral(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Bool: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}
}  // namespace

// Every comma becomes a point, so "1,234" reads as 1.234 and "1.234,5" fails with two points.
// Infinity and NaN are refused too, and *value stays untouched on failure.
bool ParseNumber(const QString& text, double* value) {
  QString t = text.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double d = QLocale::c().toDouble(t, &ok);
  if (ok && std::isfinite(d)) *value = d;
  return ok && std::isfinite(d);
}

bool ParseInteger(const QString& text, qint64* value) {
  bool ok = false;
  const qint64 i = text.trimmed().toLongLong(&ok);
  if (ok) *value = i;
  return ok;
}

// Null gives 0, but empty text throws because it is not a number. Fractions round: "2,5" gives 3
// and -2.5 gives -3.
qint64 VariantToInt64(const QVariant& v, const QString& what) {
  if (!v.isValid()) return 0;
  if (isIntegral(v)) {
    // An unsigned value above the signed maximum would turn negative in toLongLong.
    if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
      throw cannotConvert(v, what, "a 64-bit integer");
    return v.toLongLong();
  }
  double d = 0;
  if (v.typeId() == QMetaType::QString) {
    qint64 i = 0;
    // Whole numbers are tried first because a double holds only 53 bits: "9007199254740993" would
    // come back ending in 2.
    if (ParseInteger(v.toString(), &i)) return i;
    if (!ibx::ParseNumber(v.toString(), &d)) throw cannotConvert(v, what, "an integer");
  } else if (v.canConvert<double>()) {
    bool ok = false;
    // canConvert judges only the type; ok tells whether this particular value converted.
    d = v.toDouble(&ok);
    if (!ok) throw cannotConvert(v, what, "an integer");
  } else {
    throw cannotConvert(v, what, "an integer");
  }
  // The engine rounds half away from zero when a fraction goes into an integer column.
  const double r = std::round(d);
  // The upper bound is exclusive because 2^63 is one more than a qint64 can hold, while -2^63
  // still fits. Casting a double outside the range is undefined, so the check must come first.
  if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0)
    throw cannotConvert(v, what, "a 64-bit integer");
  return qint64(r);
}

double VariantToDouble(const QVariant& v, const QString& what) {
  if (!v.isValid()) return 0;
  double d = 0;
  if (v.typeId() == QMetaType::QString) {
    if (!ibx::ParseNumber(v.toString(), &d)) throw cannotConvert(v, what, "a number");
    return d;
  }
  bool ok = false;
  d = v.toDouble(&ok);
  if (!ok) throw cannotConvert(v, what, "a number");
  return d;
}

// A timestamp loses its time part. Null gives an invalid date, but text that does not parse, empty
// text included, throws.
QDate VariantToDate(const QVariant& v, const QString& what) {
  if (!v.isValid()) return {};
  if (v.typeId() == QMetaType::QDate) return v.toDate();
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
  if (v.typeId() == QMetaType::QString) {
    const QString t = v.toString().trimmed();
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate).date();
    if (d.isValid()) return d;
  }
  throw cannotConvert(v, what, "a date");
}

// A plain date is refused, since it carries no time to return.
QTime VariantToTime(const QVariant& v, const QString& what) {
  if (!v.isValid()) return {};
  if (v.typeId() == QMetaType::QTime) return v.toTime();
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().time();
  if (v.typeId() == QMetaType::QString) {
    const QTime t = QTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
    if (t.isValid()) return t;
  }
  throw cannotConvert(v, what, "a time");
}

// A date without a time, whether a QDate or text, becomes midnight of that day.
QDateTime VariantToDateTime(const QVariant& v, const QString& what) {
  if (!v.isValid()) return {};
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
  if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
  if (v.typeId() == QMetaType::QString) {
    const QString t = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) {
      const QDate d = QDate::fromString(t, Qt::ISODate);
      if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    if (dt.isValid()) return dt;
  }
  throw cannotConvert(v, what, "a timestamp");
}

QString VariantToString(const QVariant& v) {
  if (!v.isValid()) return QString();
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      // Shortest form that reads back to the same number, always with ".".
      return QLocale::c().toString(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
      return QString::fromUtf8(v.toByteArray());
    case QMetaType::QDate:
      return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
      return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QTime:
      return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    default:
      return v.toString();
  }
}

// Byte arrays are returned before the text route, since decoding binary data as UTF-8 and encoding
// it again could alter it.
QByteArray VariantToBytes(const QVariant& v) {
  if (!v.isValid()) return QByteArray();
  if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
  return VariantToString(v).toUtf8();
}

}  // namespace ibx

QString TIBXSQLVAR::AsString() const { return ibx::VariantToString(m_value); }
int TIBXSQLVAR::AsInteger() const {
  // Reads at 64 bits first so that 3000000000 is reported as too large instead of wrapping to a
  // negative int.
  const qint64 v = ibx::VariantToInt64(m_value, m_name);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw EIBClientError(QStringLiteral("Value %1 of %2 does not fit an integer").arg(v).arg(m_name));
  return int(v);
}
qint64 TIBXSQLVAR::AsInt64() const { return ibx::VariantToInt64(m_value, m_name); }
double TIBXSQLVAR::AsFloat() const { return ibx::VariantToDouble(m_value, m_name); }
bool TIBXSQLVAR::AsBoolean() const {
  if (IsNull()) return false;
  if (m_value.typeId() == QMetaType::Bool) return m_value.toBool();
  // Numbers round before the test, so 0.4 is false and 0.5 is true. Text must be numeric: "1" is
  // true, while "true" throws.
  return ibx::VariantToInt64(m_value, m_name) != 0;
}
QDate TIBXSQLVAR::AsDate() const { return ibx::VariantToDate(m_value, m_name); }
QTime TIBXSQLVAR::AsTime() const { return ibx::VariantToTime(m_value, m_name); }
QDateTime TIBXSQLVAR::AsDateTime() const { return ibx::VariantToDateTime(m_value, m_name); }
QByteArray TIBXSQLVAR::AsBytes() const { return ibx::VariantToBytes(m_value); }
