/*
 * Runs one Firebird SQL statement at a time: it rewrites named parameters as "?" markers, has the
 * server prepare the text, packs parameter values into an input message and turns output messages
 * into QVariants. SetSQL comes first, then Prepare, then Execute for a statement without a cursor,
 * or Open and repeated Fetch for a SELECT. Markers reach their values through m_positions, which
 * maps a marker's place in the text to an entry of m_params. A fetched row stays in m_outBuffer
 * until the next fetch overwrites it; decodeRow reads it there, or PackedSize and PackRow copy it
 * into compact memory that PackedRowDecoder reads later.
 */
#include "platform/ibx/internal/FbStatement.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/data/TDataSet.h"
#include "platform/ibx/internal/FbStatus.h"

using namespace Firebird;

namespace ibx {

namespace {

constexpr unsigned kCharsetNone = 0;
// Bytes of this character set are data, not text: they become a QByteArray and keep their trailing
// blanks.
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUtf8 = 4;
constexpr int kJulianDayOfDateZero = 2400001;  // ISC_DATE counts days from 1858-11-17

// A digit cannot start a name, so the colon in "1:5" stays an ordinary character and makes no
// parameter.
bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Gives the end delimiter of a q'...' literal: a bracket closes with its partner, another
// character with itself, so q'!it's!' ends at "!'" and not at the inner quote.
QChar closingOf(QChar open) {
  switch (open.unicode()) {
    case '(': return QLatin1Char(')');
    case '[': return QLatin1Char(']');
    case '{': return QLatin1Char('}');
    case '<': return QLatin1Char('>');
    default: return open;
  }
}

// Exact for n up to 18, the largest power of ten a qint64 holds; zero or a negative n gives 1.
qint64 pow10(int n) {
  qint64 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

EIBClientError outOfRange(const QString& what) {
  return EIBClientError(QStringLiteral("Value out of range for %1").arg(what));
}

// Picks the values that scaleToInteger can scale exactly, without a detour through double and its
// 53 bits.
bool isIntegralVariant(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

// The decimal digits of |d| ("d.ddd...e+XX" without the point) and its exponent;
// 0 significant digits means the shortest text that reads back as d.
void decimalDigits(double d, int significant, QByteArray* mantissa, int* exponent) {
  // Sixty-four bytes are ample for at most 17 digits, a point and a three-digit exponent. The sign
  // is dropped here and put back by scaleToInteger, which also refuses infinities and NaN
  // beforehand.
  char buf[64];
  const std::to_chars_result r =
      significant > 0 ? std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific, significant - 1)
                      : std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
  const QByteArray text(buf, r.ptr - buf);
  // With 15 digits 2.675 prints as "2.67500000000000e+00", which splits into mantissa
  // "267500000000000" and exponent 0.
  const qsizetype ePos = text.indexOf('e');
  *mantissa = text.left(ePos);
  mantissa->replace(".", "");
  *exponent = text.mid(ePos + 1).toInt();
}

// value * 10^digits as an integer, rounding half away from zero on the decimal
// value of the double (15 significant digits), so 2.675 at 2 digits gives 268.
// A value needing more than 15 digits at that scale takes every digit the double
// holds instead, so NUMERIC(18,x) values keep their last digits.
qint64 scaleToInteger(const QVariant& v, int digits, const QString& what) {
  if (isIntegralVariant(v)) {
    // The product is formed in 128 bits, so a large value times a power of ten can be compared
    // with the 64-bit limits before it is narrowed.
    const __int128 r = __int128(v.toLongLong()) * pow10(digits);
    if (r > std::numeric_limits<qint64>::max() || r < std::numeric_limits<qint64>::min()) throw outOfRange(what);
    return qint64(r);
  }
  const double d = VariantToDouble(v, what);
  if (!std::isfinite(d)) throw outOfRange(what);
  QByteArray mantissa;
  int exponent = 0;
  decimalDigits(d, 15, &mantissa, &exponent);
  // 12345678901234.567 at 3 digits has exponent 13 and needs 13 + 1 + 3 = 17 digits, so the
  // rounded 15 are replaced by the shortest text that reads back as the same double.
  if (exponent + 1 + digits > 15) decimalDigits(d, 0, &mantissa, &exponent);
  // value = 0.m1m2... * 10^(exponent+1); integer digits after scaling:
  const int intDigits = exponent + 1 + digits;
  __int128 r = 0;
  // For 2.675 at 2 digits intDigits is 3 and the loop builds 267. Places past the end of a short
  // mantissa count as zeros: 1e17 at 0 digits is "1" followed by 17 of them. Checking the limit at
  // each step keeps r far below what 128 bits hold.
  for (int i = 0; i < intDigits; ++i) {
    r = r * 10 + (i < mantissa.size() ? mantissa[i] - '0' : 0);
    if (r > __int128(std::numeric_limits<qint64>::max())) throw outOfRange(what);
  }
  // The first digit left out decides the rounding: the 5 after 267 gives 268, and 0.005 at 2
  // digits (intDigits 0) gives 1. A negative intDigits means less than a tenth of the last unit,
  // as with 0.0004 at 2 digits, and the result stays 0.
  if (intDigits >= 0 && intDigits < mantissa.size() && mantissa[intDigits] >= '5') ++r;
  if (r > __int128(std::numeric_limits<qint64>::max())) throw outOfRange(what);
  // The rounding worked on the magnitude, so -2.675 at 2 digits gives -268, away from zero.
  return d < 0 ? -qint64(r) : qint64(r);
}

// Copies bytes instead of casting the pointer, as a value need not be aligned for its type. The
// type named by the caller decides how many bytes are written, so it must be the one the column's
// SQL type has.
template <class T>
void put(unsigned char* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

// The reading side of put. Alignment matters here above all for packed rows, where a text of odd
// length shifts the values after it to odd addresses.
template <class T>
T get(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Bytes of a value of a fixed-size type; 0 for a type that is not one (SQL_NULL has no bytes).
unsigned fixedSize(unsigned sqlType) {
  switch (sqlType) {
    case SQL_BOOLEAN: return 1;
    case SQL_SHORT: return 2;
    case SQL_LONG: case SQL_FLOAT: case SQL_TYPE_DATE: case SQL_TYPE_TIME: return 4;
    case SQL_INT64: case SQL_DOUBLE: case SQL_D_FLOAT: case SQL_TIMESTAMP: return 8;
    default: return 0;
  }
}

bool isFixed(unsigned sqlType) { return sqlType == SQL_NULL || fixedSize(sqlType) > 0; }
bool isTextType(unsigned sqlType) { return sqlType == SQL_TEXT || sqlType == SQL_VARYING; }

// The value's bytes of a CHAR or VARCHAR column at p in the message; p moves to them. CHAR comes
// padded with blanks to its byte length: the value is the text without them.
unsigned textLength(const ColumnInfo& c, const unsigned char*& p) {
  // A VARCHAR starts with its length in two bytes, so p is moved past them; for a CHAR p stays
  // where it is.
  if (c.sqlType == SQL_VARYING) {
    const unsigned len = get<unsigned short>(p);
    p += 2;
    return len;
  }
  unsigned len = c.length;
  // In binary data a byte equal to a blank may be part of the value, so such a column keeps its
  // full length.
  if (c.charSet != kCharsetOctets)
    while (len > 0 && p[len - 1] == ' ') --len;
  return len;
}

QVariant textValue(const ColumnInfo& c, const unsigned char* p, unsigned len) {
  if (c.charSet == kCharsetOctets) return QByteArray(reinterpret_cast<const char*>(p), len);
  return QString::fromUtf8(reinterpret_cast<const char*>(p), len);
}

// The value of a column of a fixed-size type (isFixed).
QVariant fixedValue(const ColumnInfo& c, const unsigned char* p) {
  // Must return the types that ColumnInfo::VariantType announces. A negative scale counts
  // decimals: a stored 12345 with scale -2 is 12345 / 100 = 123.45 as a double.
  switch (c.sqlType) {
    case SQL_SHORT:
      if (c.scale < 0) return double(get<short>(p)) / double(pow10(-c.scale));
      return int(get<short>(p));
    case SQL_LONG:
      if (c.scale < 0) return double(get<ISC_LONG>(p)) / double(pow10(-c.scale));
      return int(get<ISC_LONG>(p));
    case SQL_INT64:
      if (c.scale < 0) return double(get<ISC_INT64>(p)) / double(pow10(-c.scale));
      return qlonglong(get<ISC_INT64>(p));
    case SQL_FLOAT:
      return double(get<float>(p));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return get<double>(p);
    case SQL_TYPE_DATE:
      return QDate::fromJulianDay(get<ISC_DATE>(p) + kJulianDayOfDateZero);
    case SQL_TYPE_TIME:
      // The server counts time in ten-thousandths of a second and QTime in milliseconds: 36000000
      // units are 3600000 ms, or 01:00. The last decimal place is cut off, not rounded.
      return QTime::fromMSecsSinceStartOfDay(int(get<ISC_TIME>(p) / 10));
    case SQL_TIMESTAMP: {
      const auto ts = get<ISC_TIMESTAMP>(p);
      return QDateTime(QDate::fromJulianDay(ts.timestamp_date + kJulianDayOfDateZero),
                       QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10)));
    }
    case SQL_BOOLEAN:
      return get<FB_BOOLEAN>(p) != FB_FALSE;
    default:
      return QVariant();  // SQL_NULL
  }
}

// Rows packed by Statement::PackRow: the offset of each column's value in the row (4 bytes;
// 0 for null), then the values, a text as its length (2 bytes) and bytes, any other type as its
// message bytes.
class PackedRowDecoder : public TRowDecoder {
 public:
  explicit PackedRowDecoder(QList<ColumnInfo> columns) : m_columns(std::move(columns)) {}

  void Decode(const unsigned char* row, QVariant* out) const override {
    const qsizetype count = m_columns.size();
    for (qsizetype i = 0; i < count; ++i) {
      // Offsets count from the start of the row, where the offset table itself lies. With three
      // columns the first value is at 12, so 0 can never be a real value and is free to mean null.
      const std::uint32_t at = get<std::uint32_t>(row + 4 * i);
      // A null leaves its entry of out as it was, so the caller must pass in variants that are
      // already null. Value follows the same rule.
      if (at) out[i] = value(m_columns[i], row + at);
    }
  }

  void Value(const unsigned char* row, int column, QVariant& out) const override {
    // The offset table allows one column to be read without decoding those before it.
    const std::uint32_t at = get<std::uint32_t>(row + 4 * column);
    if (at) out = value(m_columns[column], row + at);
  }

 private:
  static QVariant value(const ColumnInfo& c, const unsigned char* p) {
    if (isTextType(c.sqlType)) return textValue(c, p + 2, get<unsigned short>(p));
    return fixedValue(c, p);
  }

  // Held by the decoder itself, so packed rows can still be read after the statement is unprepared
  // or given other SQL.
  QList<ColumnInfo> m_columns;
};

}  // namespace

// --- parameter parsing -----------------------------------------------------

ParsedSQL ParseParams(const QString& sql) {
  // Scans the text once from left to right. Literals, quoted names and comments are copied whole,
  // so a colon or question mark inside them makes no parameter. The names list gets one entry for
  // each marker in text order, repeats included: "a = :x or b = :x" becomes "a = ? or b = ?" with
  // X twice.
  ParsedSQL result;
  QString out;
  out.reserve(sql.size());
  const qsizetype n = sql.size();
  qsizetype i = 0;
  // Also moves the scan position, so a branch that uses it must not advance i again.
  auto copyUntil = [&](qsizetype end) {
    out += QStringView(sql).mid(i, end - i);
    i = end;
  };
  while (i < n) {
    const QChar c = sql[i];
    const QChar next = i + 1 < n ? sql[i + 1] : QChar();
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      // '' inside a literal closes and reopens it: the loop handles it as two literals.
      qsizetype end = sql.indexOf(c, i + 1);
      // An unterminated literal is copied to the end of the text instead of being refused here;
      // the q'...' and block comment branches do the same.
      copyUntil(end < 0 ? n : end + 1);
    } else if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && next == QLatin1Char('\'') && i + 2 < n &&
               (i == 0 || !isIdentChar(sql[i - 1]))) {
      // The search starts after the opening delimiter and looks for the closing one together with
      // its quote, so in q'{it's}' the quote after "it" does not end the literal.
      const QString close = QString(closingOf(sql[i + 2])) + QLatin1Char('\'');
      qsizetype end = sql.indexOf(close, i + 3);
      copyUntil(end < 0 ? n : end + 2);
    } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
      qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
      // The line end is left for the next round, which copies it as an ordinary character; without
      // it the comment would swallow the following line.
      copyUntil(end < 0 ? n : end);
    } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
      qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
      copyUntil(end < 0 ? n : end + 2);
    } else if (c == QLatin1Char(':') && next == QLatin1Char('"')) {
      qsizetype end = sql.indexOf(QLatin1Char('"'), i + 2);
      if (end < 0) throw EIBClientError(QStringLiteral("Unterminated parameter name in SQL"));
      // A name between quotation marks keeps its case, while the unquoted form below is put in
      // capitals, so :Id and :ID are one parameter but :"Id" is another.
      result.names.append(sql.mid(i + 2, end - i - 2));
      out += QLatin1Char('?');
      i = end + 1;
    } else if (c == QLatin1Char(':') && isIdentStart(next)) {
      qsizetype end = i + 1;
      while (end < n && isIdentChar(sql[end])) ++end;
      result.names.append(sql.mid(i + 1, end - i - 1).toUpper());
      out += QLatin1Char('?');
      i = end;
    } else if (c == QLatin1Char('?')) {
      result.names.append(QString());  // positional, reachable by index only
      out += c;
      ++i;
    } else if (isIdentChar(c)) {
      // Whole words, so that a "q" inside a name does not start a literal.
      qsizetype end = i + 1;
      while (end < n && isIdentChar(sql[end])) ++end;
      copyUntil(end);
    } else {
      out += c;
      ++i;
    }
  }
  result.text = out.toUtf8();
  return result;
}

// --- columns ---------------------------------------------------------------

bool ColumnInfo::IsText() const {
  // A BLOB is text when its subtype is 1; in a CHAR or VARCHAR the character set decides.
  if (sqlType == SQL_TEXT || sqlType == SQL_VARYING) return charSet != kCharsetOctets;
  return sqlType == SQL_BLOB && subType == 1;
}

// Not the opposite of IsText: numbers, dates and booleans answer false to both.
bool ColumnInfo::IsBinary() const {
  if (sqlType == SQL_TEXT || sqlType == SQL_VARYING) return charSet == kCharsetOctets;
  return sqlType == SQL_BLOB && subType != 1;
}

// The server gives the length in bytes, counting the widest form of a character: a UTF8
// VARCHAR(20) has length 80, which comes back as 20.
int ColumnInfo::CharLength() const {
  if (sqlType != SQL_TEXT && sqlType != SQL_VARYING) return 0;
  const unsigned perChar = charSet == kCharsetUtf8 ? 4 : charSet == 3 ? 3 : 1;
  return int(length / perChar);
}

// Has to agree with textValue, fixedValue and the BLOB case of decodeRow, which make the actual
// values. An integer type with decimals is a Double here because its value is divided by a power
// of ten.
QMetaType::Type ColumnInfo::VariantType() const {
  switch (sqlType) {
    case SQL_TEXT:
    case SQL_VARYING:
      return charSet == kCharsetOctets ? QMetaType::QByteArray : QMetaType::QString;
    case SQL_SHORT:
    case SQL_LONG:
      return scale < 0 ? QMetaType::Double : QMetaType::Int;
    case SQL_INT64:
      return scale < 0 ? QMetaType::Double : QMetaType::LongLong;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return QMetaType::Double;
    case SQL_TYPE_DATE:
      return QMetaType::QDate;
    case SQL_TYPE_TIME:
      return QMetaType::QTime;
    case SQL_TIMESTAMP:
      return QMetaType::QDateTime;
    case SQL_BOOLEAN:
      return QMetaType::Bool;
    case SQL_BLOB:
      return subType == 1 ? QMetaType::QString : QMetaType::QByteArray;
    default:
      return QMetaType::UnknownType;
  }
}

// --- statement -------------------------------------------------------------

Statement::Statement() = default;

Statement::~Statement() {
  try {
    Unprepare();
  } catch (...) {
    // A destructor may not raise; the server frees the statement with the attachment.
  }
}

void Statement::SetSQL(const QString& sql, bool paramCheck) {
  Unprepare();
  m_sql = sql;
  m_paramCheck = paramCheck;
  // Without paramCheck the text goes to the server untouched and no parameters are made. If the
  // server then finds markers in it, Prepare refuses the statement because the counts differ.
  m_parsed = paramCheck ? ParseParams(sql) : ParsedSQL{sql.toUtf8(), {}};
  // The old parameters are kept aside until the end of the call so that values can move over by
  // name. The objects themselves are replaced, so a pointer or reference obtained earlier is no
  // longer valid afterwards.
  std::vector<std::unique_ptr<TIBXSQLVAR>> old;
  old.swap(m_params);
  m_positions.clear();
  // Builds one parameter for each distinct name and one position for each marker. For "a = :X and
  // b = ? and c = :X" m_params holds X and an unnamed one, and m_positions is 0, 1, 0.
  for (const QString& name : m_parsed.names) {
    int index = -1;
    // Unnamed markers are not merged, as two "?" are two separate values; nor do they inherit a
    // value from the previous SQL.
    if (!name.isEmpty()) {
      for (size_t k = 0; k < m_params.size(); ++k) {
        if (m_params[k]->Name() == name) index = int(k);
      }
    }
    if (index < 0) {
      auto param = std::make_unique<TIBXSQLVAR>(name);
      for (const auto& o : old) {
        if (!name.isEmpty() && o->Name() == name) param->SetValue(o->Value());
      }
      m_params.push_back(std::move(param));
      index = int(m_params.size()) - 1;
    }
    m_positions.push_back(index);
  }
}

// Tries the name as given, which finds a quoted parameter, and in capitals, which finds an
// unquoted one: "id" finds the parameter written as :id and stored as ID. The statement keeps
// ownership of the result.
TIBXSQLVAR* Statement::FindParam(const QString& name) const {
  const QString upper = name.toUpper();
  for (const auto& p : m_params) {
    if (p->Name() == name || p->Name() == upper) return p.get();
  }
  return nullptr;
}

TIBXSQLVAR& Statement::ParamByName(const QString& name) const {
  TIBXSQLVAR* p = FindParam(name);
  if (!p) throw EIBClientError(QStringLiteral("Parameter \"%1\" not found").arg(name));
  return *p;
}

// The index counts distinct parameters, not markers: "a = :x or b = :x" has index 0 and no index
// 1.
TIBXSQLVAR& Statement::Param(int index) const {
  if (index < 0 || index >= int(m_params.size()))
    throw EIBClientError(QStringLiteral("Parameter index %1 out of range").arg(index));
  return *m_params[size_t(index)];
}

// Also false before Prepare and after Unprepare, when m_type is 0.
bool Statement::IsSelect() const {
  return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
}

QString Statement::Plan() {
  if (!m_stmt) throw EIBClientError(QStringLiteral("Statement is not prepared"));
  QString plan;
  m_status->Call([&](auto* s) {
    const char* text = m_stmt->getPlan(s, false);
    plan = text ? QString::fromUtf8(text).trimmed() : QString();
  });
  return plan;
}

void Statement::Prepare(IAttachment* att, ITransaction* tra) {
  Unprepare();
  if (m_parsed.text.trimmed().isEmpty()) throw EIBClientError(QStringLiteral("Empty SQL statement"));
  if (!m_status) m_status = std::make_unique<Status>();
  Status& st = *m_status;
  st.Call([&](auto* s) {
    // The argument 3 is the SQL dialect. Metadata is fetched along with the statement, which
    // spares the calls below further trips to the server.
    m_stmt.Reset(att->prepare(s, tra, m_parsed.text.size(), m_parsed.text.constData(), 3,
                              IStatement::PREPARE_PREFETCH_METADATA));
    m_att = att;
    m_type = m_stmt->getType(s);
    m_inDescribed.Reset(m_stmt->getInputMetadata(s));
    m_outMeta.Reset(m_stmt->getOutputMetadata(s));
    const unsigned count = m_outMeta->getCount(s);
    m_columns.clear();
    for (unsigned i = 0; i < count; ++i) {
      ColumnInfo c;
      c.name = QString::fromUtf8(m_outMeta->getAlias(s, i));
      c.field = QString::fromUtf8(m_outMeta->getField(s, i));
      c.relation = QString::fromUtf8(m_outMeta->getRelation(s, i));
      // The lowest bit of a type code marks a nullable column: 449 is a nullable SQL_VARYING
      // (448). It is cleared so that the code can be compared with the SQL_ constants; nullability
      // has its own field.
      c.sqlType = m_outMeta->getType(s, i) & ~1u;
      c.subType = m_outMeta->getSubType(s, i);
      c.scale = m_outMeta->getScale(s, i);
      c.length = m_outMeta->getLength(s, i);
      c.charSet = m_outMeta->getCharSet(s, i);
      c.nullable = m_outMeta->isNullable(s, i);
      c.offset = m_outMeta->getOffset(s, i);
      c.nullOffset = m_outMeta->getNullOffset(s, i);
      if (c.name.isEmpty()) c.name = c.field;
      m_columns.append(c);
    }
    // The offsets stored in m_columns point into this buffer, so both must come from the same
    // metadata.
    m_outBuffer.assign(m_outMeta->getMessageLength(s), 0);
  });
  const unsigned inCount = st.Call([&](auto* s) { return m_inDescribed->getCount(s); });
  // buildInput uses the server's parameter number as an index into m_positions, so the two counts
  // must match before anything is executed.
  if (inCount != m_positions.size()) {
    const size_t named = m_positions.size();
    Unprepare();
    throw EIBClientError(
        QStringLiteral("The statement has %1 parameters but its text names %2").arg(inCount).arg(named));
  }
}

// With releaseOnly the handle is dropped without asking the server to close the cursor. Calling
// this without an open cursor does nothing.
void Statement::CloseCursor(bool releaseOnly) {
  if (!m_cursor) return;
  // The handle moves to a local first, so the statement has no cursor left even when closing
  // fails.
  FbHandle<IResultSet> rs = std::move(m_cursor);
  m_cursorTra = nullptr;
  if (releaseOnly) return;  // the holder lets it go
  try {
    m_status->Call([&](auto* s) { rs->close(s); });
    rs.Forget();  // closed and let go
  } catch (...) {
    // The transaction already ended: the cursor is gone on the server; the holder lets it go.
  }
}

// The cursor goes before the statement it belongs to. The SQL text, the parameters and their
// values stay, so the statement can be prepared again without SetSQL.
void Statement::Unprepare(bool releaseOnly) {
  CloseCursor(releaseOnly);
  m_inMeta.Reset();
  m_inDescribed.Reset();
  m_outMeta.Reset();
  m_inLengths.clear();
  m_columns.clear();
  m_type = 0;
  if (m_stmt) {
    FbHandle<IStatement> stmt = std::move(m_stmt);
    if (!releaseOnly) {
      try {
        m_status->Call([&](auto* s) { stmt->free(s); });
        stmt.Forget();  // freed and let go
      } catch (...) {
        // The holder lets it go.
      }
    }
  }
  m_att = nullptr;
}

// Works in two passes: the first converts the texts and measures them, the second writes the
// values at the offsets of a message laid out for those lengths. It runs before each execution.
// BLOB values are created in tra, so the statement must be executed in that same transaction.
void Statement::buildInput(ITransaction* tra) {
  Status& st = *m_status;
  const unsigned count = unsigned(m_positions.size());
  // No message is made in this case, and Execute and Open pass null pointers in its place.
  if (count == 0) return;
  // Text goes as VARCHAR of its own length: the engine converts and reports a
  // too-long value as its own truncation error.
  std::vector<unsigned> lens(count, 0);
  std::vector<QByteArray> texts(count);
  std::vector<unsigned> types(count);
  std::vector<unsigned> charsets(count);
  std::vector<int> scales(count), subTypes(count);
  st.Call([&](auto* s) {
    for (unsigned i = 0; i < count; ++i) {
      types[i] = m_inDescribed->getType(s, i) & ~1u;
      charsets[i] = m_inDescribed->getCharSet(s, i);
      scales[i] = m_inDescribed->getScale(s, i);
      subTypes[i] = m_inDescribed->getSubType(s, i);
    }
  });
  for (unsigned i = 0; i < count; ++i) {
    if (types[i] == SQL_TEXT || types[i] == SQL_VARYING || types[i] == SQL_NULL) {
      // A name used several times leads to the same parameter from each of its markers, and its
      // value is written once per marker.
      const QVariant& v = m_params[m_positions[i]]->Value();
      if (v.isValid())
        texts[i] = (charsets[i] == kCharsetOctets || v.typeId() == QMetaType::QByteArray) ? VariantToBytes(v)
                                                                                          : VariantToString(v).toUtf8();
      // The limit is in bytes after conversion to UTF-8, so accented text reaches it with fewer
      // characters.
      if (texts[i].size() > 32765)
        throw EIBClientError(QStringLiteral("Text of parameter %1 is too long").arg(m_params[m_positions[i]]->Name()));
      // At least 1, even for a null or empty text, because 0 in lens marks a slot that is not text
      // and keeps the type the server described.
      lens[i] = std::max<unsigned>(1, unsigned(texts[i].size()));
    }
  }
  // Running again with texts of the same lengths reuses the layout and buffer; going from "AB" to
  // "ABC" rebuilds both. m_inMeta is tested as well because a build that failed leaves it empty
  // beside the older lengths.
  if (!m_inMeta || lens != m_inLengths) {
    m_inMeta.Reset();
    st.Call([&](auto* s) {
      {
        const FbHandle<IMetadataBuilder> b(m_inDescribed->getBuilder(s));
        for (unsigned i = 0; i < count; ++i) {
          if (!lens[i]) continue;
          // An SQL_NULL slot has no type to convert to, so its value travels as UTF-8 text.
          if (types[i] == SQL_NULL) b->setCharSet(s, i, kCharsetUtf8);
          b->setType(s, i, SQL_VARYING);
          b->setLength(s, i, lens[i]);
        }
        m_inMeta.Reset(b->getMetadata(s));
      }
      m_inBuffer.assign(m_inMeta->getMessageLength(s), 0);
    });
    m_inLengths = lens;
  }
  unsigned char* msg = m_inBuffer.data();
  st.Call([&](auto* s) {
    for (unsigned i = 0; i < count; ++i) {
      const TIBXSQLVAR& param = *m_params[m_positions[i]];
      const QVariant& v = param.Value();
      const QString what = param.Name().isEmpty() ? QStringLiteral("parameter %1").arg(i + 1) : param.Name();
      unsigned char* p = msg + m_inMeta->getOffset(s, i);
      // The indicator is -1 for null and 0 for a value. For a null the value bytes are left as
      // they are, since the server goes by the indicator.
      put<short>(msg + m_inMeta->getNullOffset(s, i), v.isValid() ? 0 : -1);
      if (!v.isValid()) continue;
      // The scale is negative for decimals, so scale -2 means two digits to keep.
      const int digits = -scales[i];
      switch (types[i]) {
        case SQL_TEXT:
        case SQL_VARYING:
        case SQL_NULL:
          put<unsigned short>(p, (unsigned short)texts[i].size());
          std::memcpy(p + 2, texts[i].constData(), texts[i].size());
          break;
        case SQL_SHORT: {
          const qint64 x = digits > 0 ? scaleToInteger(v, digits, what) : VariantToInt64(v, what);
          // The check applies to the scaled number: with two decimals 327.67 becomes 32767 and
          // fits, while 327.68 is refused instead of wrapping round.
          if (x < std::numeric_limits<short>::min() || x > std::numeric_limits<short>::max()) throw outOfRange(what);
          put<short>(p, short(x));
          break;
        }
        case SQL_LONG: {
          const qint64 x = digits > 0 ? scaleToInteger(v, digits, what) : VariantToInt64(v, what);
          if (x < std::numeric_limits<ISC_LONG>::min() || x > std::numeric_limits<ISC_LONG>::max())
            throw outOfRange(what);
          put<ISC_LONG>(p, ISC_LONG(x));
          break;
        }
        case SQL_INT64:
          put<ISC_INT64>(p, digits > 0 ? scaleToInteger(v, digits, what) : VariantToInt64(v, what));
          break;
        case SQL_FLOAT:
          put<float>(p, float(VariantToDouble(v, what)));
          break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
          put<double>(p, VariantToDouble(v, what));
          break;
        case SQL_TYPE_DATE:
          // The reverse of fixedValue: 1858-11-17 is stored as 0 and earlier dates as negative
          // numbers.
          put<ISC_DATE>(p, ISC_DATE(VariantToDate(v, what).toJulianDay() - kJulianDayOfDateZero));
          break;
        case SQL_TYPE_TIME:
          // Milliseconds become ten-thousandths of a second; the last one of a day gives
          // 863999990, which fits in 32 bits.
          put<ISC_TIME>(p, ISC_TIME(VariantToTime(v, what).msecsSinceStartOfDay()) * 10);
          break;
        case SQL_TIMESTAMP: {
          const QDateTime dt = VariantToDateTime(v, what);
          ISC_TIMESTAMP ts;
          ts.timestamp_date = ISC_DATE(dt.date().toJulianDay() - kJulianDayOfDateZero);
          ts.timestamp_time = ISC_TIME(dt.time().msecsSinceStartOfDay()) * 10;
          put<ISC_TIMESTAMP>(p, ts);
          break;
        }
        case SQL_BOOLEAN: {
          bool b = false;
          // The words true and false are taken in either case; other values are read as a number,
          // where nonzero means true.
          if (v.typeId() == QMetaType::Bool)
            b = v.toBool();
          else if (v.typeId() == QMetaType::QString &&
                   (v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                    v.toString().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0))
            b = v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
          else
            b = VariantToInt64(v, what) != 0;
          put<FB_BOOLEAN>(p, b ? FB_TRUE : FB_FALSE);
          break;
        }
        case SQL_BLOB: {
          // A QByteArray goes in unchanged even for a text BLOB, so its bytes must already be in
          // the right encoding.
          const QByteArray data = (subTypes[i] == 1 && v.typeId() != QMetaType::QByteArray)
                                      ? VariantToString(v).toUtf8()
                                      : VariantToBytes(v);
          ISC_QUAD id;
          FbHandle<IBlob> blob(m_att->createBlob(s, tra, &id, 0, nullptr));
          // The data goes in pieces because a segment's length is limited: 70000 bytes make 32768,
          // 32768 and 4464. Empty data writes no segment and gives an empty BLOB, not a null.
          for (qsizetype at = 0; at < data.size(); at += 32768) {
            const unsigned len = unsigned(std::min<qsizetype>(32768, data.size() - at));
            blob->putSegment(s, len, data.constData() + at);
          }
          blob->close(s);
          blob.Forget();  // closed and let go
          // The message carries just the BLOB's id, so the content has to be written and closed
          // before the statement runs.
          put<ISC_QUAD>(p, id);
          break;
        }
        default:
          throw EIBClientError(QStringLiteral("Unsupported parameter type %1 for %2").arg(types[i]).arg(what));
      }
    }
  });
}

// Fills one entry of out per column, nulls included. A BLOB is opened in m_cursorTra, which must
// be set and still active when a row has one.
void Statement::decodeRow(const unsigned char* msg, QVariant* out) {
  const qsizetype count = m_columns.size();
  for (qsizetype i = 0; i < count; ++i) {
    const ColumnInfo& c = m_columns[i];
    if (get<short>(msg + c.nullOffset)) {
      out[i] = QVariant();
      continue;
    }
    const unsigned char* p = msg + c.offset;
    switch (c.sqlType) {
      case SQL_TEXT:
      case SQL_VARYING: {
        // Kept as a statement of its own because textLength moves p past the length prefix, and
        // textValue needs the moved pointer.
        const unsigned len = textLength(c, p);
        out[i] = textValue(c, p, len);
        break;
      }
      case SQL_BLOB: {
        ISC_QUAD id = get<ISC_QUAD>(p);
        QByteArray data;
        m_status->Call([&](auto* s) {
          FbHandle<IBlob> blob(m_att->openBlob(s, m_cursorTra, &id, 0, nullptr));
          char buf[32768];
          for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(s, sizeof buf, buf, &got);
            // Other results carry data, including one that says a segment is longer than the
            // buffer; its remainder arrives with the next call, so pieces are simply joined.
            if (r == IStatus::RESULT_NO_DATA) break;
            data.append(buf, got);
          }
          blob->close(s);
          blob.Forget();  // closed and let go
        });
        if (c.subType == 1)
          out[i] = QString::fromUtf8(data);
        else
          out[i] = data;
        break;
      }
      default:
        // Without this check fixedValue would pass an unknown type off as a null.
        if (!isFixed(c.sqlType))
          throw EIBClientError(QStringLiteral("Unsupported column type %1 of %2").arg(c.sqlType).arg(c.name));
        out[i] = fixedValue(c, p);
    }
  }
}

void Statement::Execute(ITransaction* tra, QList<QVariant>* row) {
  if (!m_stmt) throw EIBClientError(QStringLiteral("Statement is not prepared"));
  if (IsSelect()) throw EIBClientError(QStringLiteral("A SELECT is opened, not executed"));
  buildInput(tra);
  const bool hasOutput = !m_columns.isEmpty();
  m_status->Call([&](auto* s) {
    m_stmt->execute(s, tra, m_positions.empty() ? nullptr : m_inMeta.Get(), m_positions.empty() ? nullptr : m_inBuffer.data(),
                   hasOutput ? m_outMeta.Get() : nullptr, hasOutput ? m_outBuffer.data() : nullptr);
  });
  if (hasOutput && row) {
    row->resize(m_columns.size());
    // There is no cursor here, so the transaction is lent to decodeRow for opening BLOBs of the
    // returned row.
    m_cursorTra = tra;
    decodeRow(m_outBuffer.data(), row->data());
    m_cursorTra = nullptr;
  }
}

void Statement::Open(ITransaction* tra) {
  if (!m_stmt) throw EIBClientError(QStringLiteral("Statement is not prepared"));
  if (!IsSelect()) throw EIBClientError(QStringLiteral("Only a SELECT has rows to open"));
  // A statement has one cursor at a time, so reopening it drops the rows not yet fetched.
  CloseCursor();
  buildInput(tra);
  m_cursor.Reset(m_status->Call([&](auto* s) {
    return m_stmt->openCursor(s, tra, m_positions.empty() ? nullptr : m_inMeta.Get(),
                              m_positions.empty() ? nullptr : m_inBuffer.data(), m_outMeta.Get(), 0);
  }));
  m_cursorTra = tra;
}

bool Statement::FetchRow() {
  if (!m_cursor) return false;
  const int r = m_status->Call([&](auto* s) { return m_cursor->fetchNext(s, m_outBuffer.data()); });
  // At the end of the rows the cursor is closed at once, so further calls return false without
  // asking the server.
  if (r != IStatus::RESULT_OK) {
    CloseCursor();
    return false;
  }
  return true;
}

bool Statement::Fetch(QVariant* out) {
  if (!FetchRow()) return false;
  decodeRow(m_outBuffer.data(), out);
  return true;
}

// A BLOB column rules packing out: its message holds an id that needs the transaction to be read,
// while a packed row must stand on its own.
bool Statement::CanPackRows() const {
  for (const ColumnInfo& c : m_columns)
    if (!isTextType(c.sqlType) && !isFixed(c.sqlType)) return false;
  return true;
}

std::shared_ptr<const TRowDecoder> Statement::PackedRows() const {
  return std::make_shared<PackedRowDecoder>(m_columns);
}

// Must count exactly what PackRow writes for the same row. An INTEGER, the VARCHAR "AB" and a null
// take 12 bytes of offsets, 4 for the number and 2 + 2 for the text: 20.
std::size_t Statement::PackedSize() const {
  const unsigned char* msg = m_outBuffer.data();
  std::size_t size = 4 * std::size_t(m_columns.size());
  for (const ColumnInfo& c : m_columns) {
    if (get<short>(msg + c.nullOffset) || c.sqlType == SQL_NULL) continue;
    const unsigned char* p = msg + c.offset;
    size += isTextType(c.sqlType) ? 2 + textLength(c, p) : fixedSize(c.sqlType);
  }
  return size;
}

// Packs the row fetched last; out needs PackedSize() bytes, asked for that same row. In the
// example there the offsets are 12, 16 and 0, and at ends at 20.
void Statement::PackRow(unsigned char* out) const {
  const unsigned char* msg = m_outBuffer.data();
  const qsizetype count = m_columns.size();
  std::uint32_t at = std::uint32_t(4 * count);
  for (qsizetype i = 0; i < count; ++i) {
    const ColumnInfo& c = m_columns[i];
    const bool present = !get<short>(msg + c.nullOffset) && c.sqlType != SQL_NULL;
    const std::uint32_t offset = present ? at : 0;
    std::memcpy(out + 4 * i, &offset, sizeof offset);
    if (!present) continue;
    const unsigned char* p = msg + c.offset;
    if (isTextType(c.sqlType)) {
      // Stores a CHAR without its padding, so the decoder needs no trimming. The call also moves p
      // to the text, which the copy below relies on.
      const unsigned short len = (unsigned short)textLength(c, p);
      std::memcpy(out + at, &len, sizeof len);
      std::memcpy(out + at + 2, p, len);
      at += 2 + len;
    } else {
      std::memcpy(out + at, p, fixedSize(c.sqlType));
      at += fixedSize(c.sqlType);
    }
  }
}

// Gives -1 when nothing is prepared, which keeps that case apart from a statement that changed no
// rows.
qint64 Statement::RowsAffected() {
  if (!m_stmt) return -1;
  return qint64(m_status->Call([&](auto* s) { return m_stmt->getAffectedRecords(s); }));
}

}  // namespace ibx
