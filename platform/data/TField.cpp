/*
 * Converts between the variants a dataset stores and the forms callers ask for: typed values,
 * stored text, edit text and display text. A field keeps no value of its own: reads go through
 * Value() to the dataset, writes through SetValue() back to it, and an invalid QVariant stands for
 * null. Text coming in passes through SetText (typed by a user) or SetAsString, both leading to
 * ConvertText unless a number was parsed on the way or a handler took over; Convert brings other
 * variants to the one type the field holds, and FormatValue makes text again. TFields finds fields
 * by name with a small cache, and TFieldDefs keeps definitions with unique names. Input that does
 * not fit is reported through DatabaseError.
 */
#include "platform/data/TField.h"

#include <QFile>
#include <QIODevice>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/data/internal/DataImpl.h"
#include "platform/data/StoredBounds.h"
#include "platform/data/TDataSet.h"

namespace {

// Days between the platform's date origin (1899-12-30) and a date.
const QDate kDateOrigin(1899, 12, 30);

// Turns a day number into a date and time, the reverse of the date cases in AsFloat. The whole
// part counts days and the fraction is the time of day, so 2.25 gives 1900-01-01 06:00.
QDateTime FromDays(double days) {
  // Rounding to whole milliseconds keeps a fraction such as 1/3, which a double holds inexactly,
  // from coming out one millisecond short.
  const qint64 ms = qint64(std::llround(days * 86400000.0));
  return QDateTime(kDateOrigin, QTime(0, 0)).addMSecs(ms);
}

bool IsNumberVariant(const QVariant& v) { return dataimpl::IsNumeric(v, false); }

// A text written as a number ("-12", "3,5", "1e400"), whatever its size: one that still does not
// read is too large or too small for its type, not a slip of letters.
bool LooksLikeNumber(const QString& text, bool whole) {
  // Both patterns are built once and kept. "12.5" matches only the second one; "12a" matches
  // neither, so callers report it as a spelling mistake and not as a range error.
  static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
  static const QRegularExpression real(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)([eE][+-]?[0-9]+)?$"));
  return (whole ? integer : real).match(text.trimmed()).hasMatch();
}

// Fifteen significant digits hide the binary remainder of a double: 0.1 + 0.2 prints as 0.3.
QString BoundNumber(double v) { return QString::number(v, 'g', 15); }

// Tries the date formats, each with every time format, and takes the first that matches the whole
// text. Slashed and dotted dates are read day first, so "03/04/2024" is 3 April. When nothing
// matches, out is left untouched.
bool ParseDateTimeText(const QString& text, QDateTime* out) {
  const QString t = text.trimmed();
  static const char* dateFormats[] = {"yyyy-MM-dd", "dd/MM/yyyy", "d/M/yyyy", "dd.MM.yyyy", "d.M.yyyy"};
  static const char* timeFormats[] = {"", " hh:mm:ss", " hh:mm", " h:mm:ss", " h:mm", "Thh:mm:ss",
                                      " hh:mm:ss.zzz", "Thh:mm:ss.zzz"};
  for (const char* df : dateFormats)
    for (const char* tf : timeFormats) {
      const QString format = QString::fromLatin1(df) + QString::fromLatin1(tf);
      QDateTime dt = QDateTime::fromString(t, format);
      if (dt.isValid()) {
        *out = dt;
        return true;
      }
    }
  return false;
}

// Tries the listed forms in turn, so both "09:05" and "9:05" are read. The result is written only
// on success.
bool ParseTimeText(const QString& text, QTime* out) {
  for (const char* f : {"hh:mm:ss", "hh:mm", "h:mm:ss", "h:mm", "hh:mm:ss.zzz"}) {
    QTime t = QTime::fromString(text.trimmed(), QString::fromLatin1(f));
    if (t.isValid()) {
      *out = t;
      return true;
    }
  }
  return false;
}

// Halves to even; out of range (or NaN) raises instead of the cast's undefined result.
qint64 RoundToLargeInt(double value) {
  const double d = std::nearbyint(value);
  // The upper limit is 2^63, which a double holds exactly but a qint64 cannot, hence the strict
  // "<". The test is written as a negation because comparisons with NaN are false, so NaN ends up
  // in the error branch as well.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
    DatabaseError(dataimpl::Message("_MsgErr_Data_Not_Integer", "'%1' is not a valid integer value.", {QString::number(value)}));
  return qint64(d);
}

// The shortest general text of a number (15 significant digits) with ".": the stored form.
QString FloatText(double v) { return QString::number(v, 'g', 15); }

}  // namespace

// Reads a number with either "." or "," as decimal separator and no grouping: "3,5" gives 3.5,
// "1,234" gives 1.234, and "1.234,5" fails because it ends up with two points. Blank text fails
// too, and value is then left as it was, so callers must test the result.
bool ParseNumber(const QString& text, double* value) {
  QString t = text.trimmed();
  if (t.isEmpty()) return false;
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (ok) *value = v;
  return ok;
}

// Splits a list separated by semicolons, trimming the names and dropping empty parts: " A; B;;"
// gives A and B.
const QStringList SplitFieldNames(const QString& names) {
  // The same few lists (key fields of lookups, master fields) are split on every record: the
  // last splits are kept.
  struct Split {
    QString names;
    QStringList parts;
  };
  // Each thread has its own 256 slots, so no lock is needed. The hash picks one slot, and a
  // different list that falls on the same slot simply replaces what was there.
  thread_local std::array<Split, 256> kept;
  Split& slot = kept[qHash(names) % kept.size()];
  // The full text is compared because different lists can share a slot. Qt treats a null string as
  // equal to an empty one, so the null tests keep a slot that was never filled from passing as a
  // kept split.
  if (!names.isNull() && slot.names == names && !slot.names.isNull()) return slot.parts;
  QStringList out;
  for (const QString& part : names.split(QLatin1Char(';'))) {
    const QString n = part.trimmed();
    if (!n.isEmpty()) out << n;
  }
  if (!names.isNull()) slot = Split{names, out};
  return out;
}

// Rewrites the format token by token and lets Qt do the formatting. For example "dd/mm/yyyy hh:nn"
// becomes "dd/MM/yyyy hh:mm". Tokens are recognised in either case.
QString FormatDateTime(const QString& format, const QDateTime& value) {
  // Translate the platform's tokens into Qt's: "nn" is minutes, "mm" after an hour is minutes.
  QString qt;
  // Set by an hour token and cleared by a day or month token. Separators leave it alone, so in
  // "hh:mm" the "mm" is still read as minutes after the colon.
  bool afterHour = false;
  int i = 0;
  // Counts how many times the letter at i is repeated. It is at least 1 at the call below, which
  // guarantees that the loop moves forward.
  auto run = [&](QChar c) {
    int n = 0;
    while (i + n < format.size() && format[i + n].toLower() == c) ++n;
    return n;
  };
  while (i < format.size()) {
    const QChar c = format[i].toLower();
    if (format[i] == QLatin1Char('\'') || format[i] == QLatin1Char('"')) {
      const QChar q = format[i];
      int j = int(format.indexOf(q, i + 1));
      // A quote that is never closed takes the rest of the format as literal text.
      if (j < 0) j = int(format.size());
      qt += QLatin1Char('\'') + format.mid(i + 1, j - i - 1) + QLatin1Char('\'');
      i = j + 1;
      continue;
    }
    int n = run(c);
    if (c == QLatin1Char('d')) {
      if (n >= 6) qt += QStringLiteral("dddd d MMMM yyyy");
      else if (n == 5) qt += QStringLiteral("dd/MM/yyyy");
      else qt += QString(n, QLatin1Char('d'));
      afterHour = false;
    } else if (c == QLatin1Char('m')) {
      // Three or more letters name a month even after an hour, since minutes have at most two
      // digits.
      qt += afterHour && n <= 2 ? QString(n, QLatin1Char('m')) : QString(n, QLatin1Char('M'));
      afterHour = false;
    } else if (c == QLatin1Char('y')) {
      qt += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    } else if (c == QLatin1Char('h')) {
      qt += QString(n, QLatin1Char('h'));
      afterHour = true;
    } else if (c == QLatin1Char('n')) {
      qt += QString(n, QLatin1Char('m'));
    } else if (c == QLatin1Char('s')) {
      qt += QString(n, QLatin1Char('s'));
    } else if (c == QLatin1Char('z')) {
      qt += QString(n, QLatin1Char('z'));
    } else if (c.isLetter()) {
      // Other letters are quoted, otherwise Qt could take them for pattern letters of its own.
      qt += QLatin1Char('\'') + format.mid(i, n) + QLatin1Char('\'');
    } else {
      qt += format.mid(i, n);
    }
    i += n;
  }
  return value.toString(qt);
}

// ---- TField ----

TField::TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size,
               TFieldKind kind)
    : m_dataSet(dataSet), m_fieldName(fieldName), m_dataType(dataType), m_size(size), m_kind(kind) {
  // A numeric field takes the limits stored for the column of the same name, if there are any.
  // IsNumeric depends on m_dataType, which the initialiser list has already set.
  if (IsNumeric()) SetBoundsOf(fieldName);
  if (dataSet) dataSet->AddField(this);
}

void TField::SetBounds(double minimum, double maximum) {
  m_bounded = true;
  m_minValue = minimum;
  m_maxValue = maximum;
}

// Returns false when no limits are stored for the column, and then leaves limits set earlier in
// force.
bool TField::SetBoundsOf(const QString& column) {
  const TStoredBound* bound = StoredBoundOf(column);
  if (!bound) return false;
  SetBounds(bound->Minimum, bound->Maximum);
  return true;
}

// Raises the range error with the limits given by the caller, which may be those of the field or
// those of its data type. The values are handed over once for both texts: in the second text %1 is
// the field name, so the value and the limits move up to %2, %3 and %4.
void TField::RaiseOutOfRange(const QString& value, double minimum, double maximum) const {
  const auto text = [this](double v) { return OnBoundText ? OnBoundText(v) : BoundNumber(v); };
  DatabaseError(dataimpl::FieldMessage(
      this, "_MsgErr_Data_Out_Of_Range", "%1 is not a valid value. The allowed range is %2 to %3.",
      "_MsgErr_Data_Field_Out_Of_Range", "%2 is not a valid value for field '%1'. The allowed range is %3 to %4.",
      {value, text(minimum), text(maximum)}));
}

// Checks a value against the limits of SetBounds, both ends included. Fields without limits and
// null values pass. Convert does not make this check; it knows only the range of the data type.
void TField::CheckBounds(const QVariant& value) const {
  if (!m_bounded || !value.isValid()) return;
  // Leaves room for small rounding differences at the edges: with a maximum of 100, 100.00005
  // passes and 100.001 is refused.
  constexpr double kTolerance = 1e-4;
  const double v = value.toDouble();
  if (v >= m_minValue - kTolerance && v <= m_maxValue + kTolerance) return;
  RaiseOutOfRange(OnBoundText ? OnBoundText(v) : BoundNumber(v), m_minValue, m_maxValue);
}

TField::~TField() = default;

// The position is searched for on each call; a field without a dataset gives -1.
int TField::Index() const { return m_dataSet ? m_dataSet->Fields().IndexOf(this) : -1; }

bool TField::IsBlob() const {
  return m_dataType == ftMemo || m_dataType == ftBlob || m_dataType == ftGraphic;
}

bool TField::IsNumeric() const {
  switch (m_dataType) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftFloat:
    case ftBCD:
      return true;
    default:
      return false;
  }
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
  m_lookupDataSet = dataSet;
  // The plan is dropped together with the old lookup dataset, so nothing kept for that dataset is
  // used with the new one.
  m_lookupPlan.reset();
}

// Tells the dataset that a property of the field has changed, as a layout change or as a plain
// data change. Nothing is sent while there is no active dataset.
void TField::PropertyChanged(bool layout) {
  if (m_dataSet && m_dataSet->Active()) m_dataSet->DataEvent(layout ? deLayoutChange : deDataSetChange);
}

QVariant TField::Value() const { return m_dataSet ? m_dataSet->GetFieldValue(this) : QVariant(); }

void TField::SetValue(const QVariant& value) {
  if (!m_dataSet) DatabaseError(QStringLiteral("Field '%1' has no dataset").arg(FieldName()));
  m_dataSet->SetFieldValue(this, value);
}

bool TField::IsNull() const { return !Value().isValid(); }

QVariant TField::OldValue() const { return m_dataSet ? m_dataSet->GetOldValue(this) : QVariant(); }

// Gives the stored form, which does not follow the user's separators, so that text saved on one
// machine reads the same on another.
QString TField::AsString() const { return FormatValue(Value(), TextUse::Stored); }

void TField::SetAsString(const QString& value) { SetValue(ConvertText(value)); }

int TField::AsInteger() const {
  const QVariant v = Value();
  if (!v.isValid()) return 0;
  // Stored text is read by the rules of the field's own type; for a string field it stays text and
  // is parsed by toLongLong further down.
  const QVariant c = v.typeId() == QMetaType::QString ? ConvertText(v.toString()) : v;
  if (c.typeId() == QMetaType::Double) {
    const qint64 i = RoundToLargeInt(c.toDouble());
    // Rounding is done in 64 bits first, so this comparison sees the true value before it is
    // narrowed.
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
      DatabaseError(dataimpl::Message("_MsgErr_Data_Not_Integer", "'%1' is not a valid integer value.", {QString::number(c.toDouble())}));
    return int(i);
  }
  // A date becomes its day number and the time of day is cut off, not rounded: 1900-01-01 18:00 is
  // 2.75 and gives 2.
  if (c.typeId() == QMetaType::QDate || c.typeId() == QMetaType::QDateTime)
    return int(AsFloat());
  bool ok = false;
  const qint64 i = c.toLongLong(&ok);
  if (!ok) DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Wrong_Type", "A stored value does not have the expected type.",
                                 "_MsgErr_Data_Field_Wrong_Type", "The value of field '%1' does not have the expected type."));
  if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
    DatabaseError(dataimpl::Message("_MsgErr_Data_Not_Integer", "'%1' is not a valid integer value.", {QString::number(i)}));
  return int(i);
}

qint64 TField::AsLargeInt() const {
  const QVariant v = Value();
  if (!v.isValid()) return 0;
  if (v.typeId() == QMetaType::Double) return RoundToLargeInt(v.toDouble());
  if (v.typeId() == QMetaType::QString) {
    double d = 0;
    if (!ParseNumber(v.toString(), &d))
      DatabaseError(dataimpl::Message("_MsgErr_Data_Not_Integer", "'%1' is not a valid integer value.", {v.toString()}));
    return RoundToLargeInt(d);
  }
  bool ok = false;
  const qint64 i = v.toLongLong(&ok);
  if (!ok) DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Wrong_Type", "A stored value does not have the expected type.",
                                 "_MsgErr_Data_Field_Wrong_Type", "The value of field '%1' does not have the expected type."));
  return i;
}

double TField::AsFloat() const {
  const QVariant v = Value();
  if (!v.isValid()) return 0.0;
  switch (v.typeId()) {
    case QMetaType::QDate:
      return double(kDateOrigin.daysTo(v.toDate()));
    case QMetaType::QDateTime: {
      const QDateTime dt = v.toDateTime();
      return double(QDateTime(kDateOrigin, QTime(0, 0)).msecsTo(dt)) / 86400000.0;
    }
    case QMetaType::QTime:
      return double(QTime(0, 0).msecsTo(v.toTime())) / 86400000.0;
    case QMetaType::QString: {
      double d = 0;
      if (!ParseNumber(v.toString(), &d))
        DatabaseError(dataimpl::Message("_MsgErr_Data_Not_Number", "'%1' is not a valid number.", {v.toString()}));
      return d;
    }
    case QMetaType::Bool:
      return v.toBool() ? 1.0 : 0.0;
    default:
      break;
  }
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok) DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Wrong_Type", "A stored value does not have the expected type.",
                                 "_MsgErr_Data_Field_Wrong_Type", "The value of field '%1' does not have the expected type."));
  return d;
}

// Null is false and a number is true unless it is zero. Text goes by the words ConvertText knows,
// and an unknown word raises.
bool TField::AsBoolean() const {
  const QVariant v = Value();
  if (!v.isValid()) return false;
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (IsNumberVariant(v)) return v.toDouble() != 0.0;
  if (v.typeId() == QMetaType::QString) {
    // A temporary boolean field lends its ConvertText, so text in a field of another type is read
    // by the same words. Having no dataset, it is not added to any field list. Blank text converts
    // to null, which toBool turns into false.
    const QVariant b = TField(nullptr, QString(), ftBoolean).ConvertText(v.toString());
    return b.toBool();
  }
  DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Wrong_Type", "A stored value does not have the expected type.",
                                 "_MsgErr_Data_Field_Wrong_Type", "The value of field '%1' does not have the expected type."));
}

QDateTime TField::AsDateTime() const {
  const QVariant v = Value();
  if (!v.isValid()) return QDateTime();
  switch (v.typeId()) {
    case QMetaType::QDateTime:
      return v.toDateTime();
    case QMetaType::QDate:
      return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
      // A time without a date is placed on the origin day, which is day 0, so its day number
      // equals that of the time alone.
      return QDateTime(kDateOrigin, v.toTime());
    case QMetaType::QString: {
      QDateTime dt;
      if (!ParseDateTimeText(v.toString(), &dt))
        DatabaseError(dataimpl::Message("_MsgErr_Data_Not_Date_Time", "'%1' is not a valid date and time.", {v.toString()}));
      return dt;
    }
    default:
      if (IsNumberVariant(v)) return FromDays(v.toDouble());
  }
  DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Wrong_Type", "A stored value does not have the expected type.",
                                 "_MsgErr_Data_Field_Wrong_Type", "The value of field '%1' does not have the expected type."));
}

// Values other than bytes are given as the UTF-8 of their stored text, which is also the encoding
// LoadFromStream expects for text fields.
QByteArray TField::AsBytes() const {
  const QVariant v = Value();
  if (!v.isValid()) return QByteArray();
  if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
  return AsString().toUtf8();
}

// The file is opened first, so when that fails the field keeps its value.
void TField::LoadFromFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    DatabaseError(dataimpl::Message("_MsgErr_Data_Cant_Open_File", "The file %1 cannot be opened: %2",
                                    {fileName, file.errorString()}));
  LoadFromStream(file);
}

void TField::SaveToFile(const QString& fileName) const {
  QFile file(fileName);
  // Truncate empties an existing file as soon as it opens, before the value is read; a later error
  // does not bring the old contents back.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    DatabaseError(dataimpl::Message("_MsgErr_Data_Cant_Create_File", "The file %1 cannot be created: %2",
                                    {fileName, file.errorString()}));
  SaveToStream(file);
  // Writes may sit in the buffer of QFile, so an error such as a full disk can show up only here.
  // The destructor would close the file without reporting it.
  if (!file.flush())
    DatabaseError(dataimpl::Message("_MsgErr_Data_Cant_Write_File", "The file %1 cannot be written: %2",
                                    {fileName, file.errorString()}));
}

void TField::LoadFromStream(QIODevice& stream) {
  const QByteArray bytes = stream.readAll();
  // Text types receive a string decoded from UTF-8; the others receive the raw bytes, which
  // SetValue passes on.
  if (m_dataType == ftMemo || m_dataType == ftString) SetValue(QString::fromUtf8(bytes));
  else SetValue(bytes);
}

void TField::SaveToStream(QIODevice& stream) const {
  const QByteArray bytes = AsBytes();
  // A short count is an error too, not only -1, because a value written in part could not be read
  // back.
  if (stream.write(bytes) != bytes.size())
    DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Cant_Write_Value", "The value cannot be written: %1",
                                         "_MsgErr_Data_Field_Cant_Write_Value", "Field '%1' cannot be written: %2",
                                         {stream.errorString()}));
}

// Gives the text to put in an editing control. The handler may replace it, and the false tells it
// that the text is for editing; DisplayText passes true.
QString TField::Text() const {
  QString text = FormatValue(Value(), TextUse::Edit);
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, false);
  return text;
}

// Stores what a user typed. A handler in OnSetText takes over completely: neither the length check
// nor the number parsing below is done for it.
void TField::SetText(const QString& text) {
  if (OnSetText) {
    OnSetText(this, text);
    return;
  }
  // An entered text is never cut to the field's size unseen: it is refused, and the control
  // that holds it keeps it for the user to shorten.
  if (m_dataType == ftString && m_size > 0 && dataimpl::TextLength(text) > m_size)
    DatabaseError(dataimpl::Message("_MsgErr_Text_Too_Long",
                                    "The text entered is too long: it holds %1 characters, at most %2 fit. Nothing "
                                    "was stored; shorten it.",
                                    {QString::number(dataimpl::TextLength(text)), QString::number(m_size)}));
  switch (m_dataType) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint: {
      // Plain digits as they are (every digit of a large one); grouped ones as the user groups them.
      static const QRegularExpression plain(QStringLiteral(R"(^\s*[+-]?\d*\s*$)"));
      // Plain digits go on to SetAsString, which parses them as 64-bit integers; through a double,
      // digits beyond about the fifteenth could change. Empty text matches as well and is stored
      // as null.
      if (plain.match(text).hasMatch()) break;
      double d = 0;
      // Text with a fraction is refused and not rounded. The limit of 9.0e18 lies below 2^63,
      // about 9.22e18, so the cast to qlonglong is always defined.
      if (!ParseTypedNumber(text, &d) || d != std::trunc(d) || std::fabs(d) >= 9.0e18)
        DatabaseError(dataimpl::Message("_MsgErr_Data_Not_Integer", "'%1' is not a valid integer value.", {text}));
      SetValue(QVariant::fromValue(qlonglong(d)));
      return;
    }
    case ftFloat:
    case ftBCD:
      SetValue(TypedNumber(text));
      return;
    default:
      break;
  }
  SetAsString(text);
}

// Blank text gives null, so clearing a control clears the field and does not store 0. Other text
// must follow the user's separators, and the error shows an example of them.
QVariant TypedNumber(const QString& text) {
  if (text.trimmed().isEmpty()) return QVariant();
  double d = 0;
  if (!ParseTypedNumber(text, &d))
    DatabaseError(dataimpl::Message("_MsgErr_Typed_Number",
                                    "'%1' is not a number written with your separators, such as %2. Nothing was stored.",
                                    {text.trimmed(), TypedNumberExample()}));
  return d;
}

QString TField::DisplayLabel() const {
  // A label given by key is looked up on each call and takes precedence over the plain one;
  // without either, the field name is shown.
  if (m_labelKey) return DataText(m_labelKey, m_labelEnglish);
  return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel;
}

void TField::SetDisplayLabel(const QString& label) {
  m_displayLabel = label;
  // The key must be cleared, or DisplayLabel would go on preferring it to the new text.
  m_labelKey = m_labelEnglish = nullptr;
  PropertyChanged(true);
}

// Only the two pointers are kept, not copies, so the strings must live as long as the field uses
// them. String literals do.
void TField::SetDisplayLabel(const char* key, const char* english) {
  m_displayLabel.clear();
  m_labelKey = key;
  m_labelEnglish = english;
  PropertyChanged(true);
}

// Copies the key along with the text, so a label given by key is still looked up by key in this
// field.
void TField::AssignDisplayLabel(const TField& source) {
  m_displayLabel = source.m_displayLabel;
  m_labelKey = source.m_labelKey;
  m_labelEnglish = source.m_labelEnglish;
  PropertyChanged(true);
}

QString TField::DisplayText() const {
  QString text = FormatValue(Value(), TextUse::Display);
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, true);
  return text;
}

// Filters single characters while typing and does not judge the whole text: "1-2" passes character
// by character, and SetText refuses it later.
bool TField::IsValidChar(QChar ch) const {
  // The user's thousands separator, any blank where it is one (TypedNumber reads them).
  const auto grouping = [ch] {
    const QString group = QLocale().groupSeparator();
    const bool blank = ch == QLatin1Char(' ') || ch == QChar(0x00A0) || ch == QChar(0x202F);
    // When the locale groups with a blank, a space, U+00A0 and U+202F are all accepted: some
    // locales use one of the no-break spaces, while the keyboard gives an ordinary space.
    return group == QString(ch) || (blank && group.size() == 1 && group.front().isSpace());
  };
  switch (m_dataType) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
      return ch.isDigit() || ch == QLatin1Char('+') || ch == QLatin1Char('-') || grouping();
    case ftFloat:
    case ftBCD:
      return ch.isDigit() || ch == QLatin1Char('+') || ch == QLatin1Char('-') ||
             ch == QLatin1Char('.') || ch == QLatin1Char(',') || ch == QLatin1Char('e') ||
             ch == QLatin1Char('E') || grouping();
    default:
      return true;
  }
}

int TField::DisplayWidth() const {
  // A negative width means none was set, and a default for the data type follows. A string field
  // uses its size, or 20 when it has none.
  if (m_displayWidth >= 0) return m_displayWidth;
  switch (m_dataType) {
    case ftString:
      return m_size > 0 ? m_size : 20;
    case ftSmallint:
      return 6;
    case ftInteger:
      return 11;
    case ftLargeint:
      return 15;
    case ftBoolean:
      return 5;
    case ftFloat:
    case ftBCD:
      return 10;
    case ftDate:
      return 10;
    case ftTime:
      return 8;
    case ftDateTime:
      return 18;
    default:
      return 10;
  }
}

TAlignment TField::Alignment() const {
  // The flag separates an alignment chosen by the caller from the default, which puts numbers on
  // the right.
  if (m_alignmentSet) return m_alignment;
  return IsNumeric() ? taRightJustify : taLeftJustify;
}

// A read-only field or a dataset that refuses changes decides first. After that a data field can
// be modified, a lookup field only through its keys, and other kinds cannot.
bool TField::CanModify() const {
  if (m_readOnly || !m_dataSet || !m_dataSet->CanModify()) return false;
  if (m_kind == fkData) return true;
  if (m_kind == fkLookup) {
    const QStringList keys = SplitFieldNames(m_keyFields);
    // Changing a lookup field means changing its key fields, so it needs at least one key, and
    // each must exist in this dataset and be modifiable itself.
    if (keys.isEmpty()) return false;
    for (const QString& k : keys) {
      TField* f = m_dataSet->FindField(k);
      if (!f || !f->CanModify()) return false;
    }
    return true;
  }
  return false;
}

// Turns stored text into the variant type the field holds. For types other than text and blobs,
// surrounding blanks are ignored and blank text is null. Convert sends text here for those types,
// and this method hands Convert only integers or the text of string and memo fields, which Convert
// deals with itself, so the two do not call each other endlessly.
QVariant TField::ConvertText(const QString& text) const {
  switch (m_dataType) {
    case ftString:
    case ftMemo:
      return Convert(text);
    case ftBlob:
    case ftGraphic:
      return text.isEmpty() ? QVariant() : QVariant(text.toUtf8());
    default:
      break;
  }
  const QString t = text.trimmed();
  if (t.isEmpty()) return QVariant();
  switch (m_dataType) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint: {
      bool ok = false;
      const qlonglong i = t.startsWith(QLatin1Char('+')) ? t.mid(1).toLongLong(&ok) : t.toLongLong(&ok);
      // Separates a number too large for 64 bits from something that is not an integer:
      // "99999999999999999999" gets the range error, "12a" the message below. The range named is
      // the field's own limits when it has them, otherwise that of its type.
      if (!ok && LooksLikeNumber(t, true)) {
        if (m_bounded) RaiseOutOfRange(t, m_minValue, m_maxValue);
        if (m_dataType == ftLargeint)
          RaiseOutOfRange(t, double(std::numeric_limits<qint64>::min()), double(std::numeric_limits<qint64>::max()));
        RaiseOutOfRange(t, m_dataType == ftSmallint ? -32768 : std::numeric_limits<int>::min(),
                        m_dataType == ftSmallint ? 32767 : std::numeric_limits<int>::max());
      }
      if (!ok) DatabaseError(dataimpl::Message("_MsgErr_Data_Not_Integer", "'%1' is not a valid integer value.", {text}));
      // Convert narrows the 64-bit value and checks the type's range: "40000" in a ftSmallint
      // field is parsed here and refused there.
      return Convert(QVariant::fromValue(i));
    }
    case ftFloat:
    case ftBCD: {
      double d = 0;
      // An overflow such as "1e400" still looks like a number and is reported as out of range,
      // while a word such as "nan" is reported as not a number.
      if (!ParseNumber(t, &d) || !std::isfinite(d)) {
        if (!LooksLikeNumber(t, false))
          DatabaseError(dataimpl::Message("_MsgErr_Data_Not_Number", "'%1' is not a valid number.", {text}));
        if (m_bounded) RaiseOutOfRange(t, m_minValue, m_maxValue);
        RaiseOutOfRange(t, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
      }
      return d;
    }
    case ftBoolean: {
      // Case does not matter, so the "True" and "False" that FormatValue writes are read back
      // here.
      const QString u = t.toUpper();
      if (u == QLatin1String("TRUE") || u == QLatin1String("T") || u == QLatin1String("Y") ||
          u == QLatin1String("YES") || u == QLatin1String("1"))
        return true;
      if (u == QLatin1String("FALSE") || u == QLatin1String("F") || u == QLatin1String("N") ||
          u == QLatin1String("NO") || u == QLatin1String("0"))
        return false;
      DatabaseError(dataimpl::Message("_MsgErr_Data_Not_Boolean", "'%1' is not a valid yes/no value.", {text}));
    }
    case ftDate: {
      QDateTime dt;
      if (!ParseDateTimeText(t, &dt)) DatabaseError(dataimpl::Message("_MsgErr_Data_Not_Date", "'%1' is not a valid date.", {text}));
      // A text that also has a time is accepted and the time dropped: "2024-03-05 10:30" gives 5
      // March 2024.
      return dt.date();
    }
    case ftTime: {
      QTime tm;
      if (!ParseTimeText(t, &tm)) DatabaseError(dataimpl::Message("_MsgErr_Data_Not_Time", "'%1' is not a valid time.", {text}));
      return tm;
    }
    case ftDateTime: {
      QDateTime dt;
      if (!ParseDateTimeText(t, &dt))
        DatabaseError(dataimpl::Message("_MsgErr_Data_Not_Date_Time", "'%1' is not a valid date and time.", {text}));
      return dt;
    }
    default:
      return t;
  }
}

// Tells whether a value already has the exact type and range this field stores, so that Convert
// can return it unchanged. The type is tested before each cast, because constData is reinterpreted
// without a conversion. A rule changed here must be changed in Convert as well, or values would
// skip it.
bool TField::Holds(const QVariant& value) const {
  if (!value.isValid()) return true;
  switch (m_dataType) {
    case ftString:
    case ftMemo: {
      if (value.typeId() != QMetaType::QString) return false;
      const QString& s = *static_cast<const QString*>(value.constData());
      // With m_emptyAsNull an empty string does not count as held, which sends it through Convert
      // to become null.
      if (s.isEmpty()) return !m_emptyAsNull;
      return m_dataType == ftMemo || m_size <= 0 || s.size() <= m_size;
    }
    case ftSmallint: {
      if (value.typeId() != QMetaType::Int) return false;
      const int i = *static_cast<const int*>(value.constData());
      // Small integers are stored as int, so the type alone is not enough and the range is tested
      // too.
      return i >= -32768 && i <= 32767;
    }
    case ftInteger:
      return value.typeId() == QMetaType::Int;
    case ftLargeint:
      return value.typeId() == QMetaType::LongLong;
    case ftFloat:
    case ftBCD:
      return value.typeId() == QMetaType::Double;
    case ftBoolean:
      return value.typeId() == QMetaType::Bool;
    case ftDate:
      return value.typeId() == QMetaType::QDate && static_cast<const QDate*>(value.constData())->isValid();
    case ftDateTime:
      return value.typeId() == QMetaType::QDateTime && static_cast<const QDateTime*>(value.constData())->isValid();
    default:
      // Times, blobs and unknown types take the longer way through Convert, which returns a value
      // of the right type as it is.
      return false;
  }
}

// Brings any variant to the type the field stores, or to null. Text for types other than string
// and memo is left to ConvertText. A value of an unsuitable type raises instead of becoming a
// default.
QVariant TField::Convert(const QVariant& value) const {
  // A value already as the field holds it (the usual case) converts to itself.
  if (Holds(value)) return value.isValid() ? value : QVariant();
  const int tid = value.typeId();
  if (tid == QMetaType::Nullptr) return QVariant();
  const bool isText = tid == QMetaType::QString;
  switch (m_dataType) {
    case ftString:
    case ftMemo: {
      QString s;
      if (isText) s = value.toString();
      else if (tid == QMetaType::Double) s = FloatText(value.toDouble());
      else if (tid == QMetaType::Bool) s = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
      else if (tid == QMetaType::QByteArray) s = QString::fromUtf8(value.toByteArray());
      else s = value.toString();
      // Values set by code are cut to the size here, whereas SetText refuses typed text that is
      // too long before it gets this far.
      if (m_dataType == ftString && m_size > 0 && s.size() > m_size) s = dataimpl::TextLeft(s, m_size);
      if (s.isEmpty() && m_emptyAsNull) return QVariant();
      return s;
    }
    case ftSmallint:
    case ftInteger:
    case ftLargeint: {
      if (isText) return ConvertText(value.toString());
      qint64 i = 0;
      if (tid == QMetaType::Bool) i = value.toBool() ? 1 : 0;
      else if (tid == QMetaType::Double || tid == QMetaType::Float) {
        const double d = value.toDouble();
        // 9.2e18 lies just below 2^63, so the cast that follows is defined. NaN and infinity are
        // refused by the same test.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
          DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Invalid_Value", "'%1' is not a valid value.",
                                               "_MsgErr_Data_Field_Invalid_Value",
                                               "'%2' is not a valid value for field '%1'.", {QString::number(d)}));
        i = qint64(std::nearbyint(d));  // halves to even
      } else if (IsNumberVariant(value)) i = value.toLongLong();
      else DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Wrong_Value", "This value cannot be stored here.",
                                           "_MsgErr_Data_Field_Wrong_Value", "This value cannot be stored in field '%1'."));
      qint64 lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
      if (m_dataType == ftSmallint) lo = -32768, hi = 32767;
      // The 64-bit type leaves before the range test, since lo and hi describe only the smaller
      // types.
      if (m_dataType == ftLargeint) return QVariant::fromValue<qlonglong>(i);
      if (i < lo || i > hi)
        DatabaseError(dataimpl::FieldMessage(
            this, "_MsgErr_Data_Out_Of_Range", "%1 is not a valid value. The allowed range is %2 to %3.",
            "_MsgErr_Data_Field_Out_Of_Range", "%2 is not a valid value for field '%1'. The allowed range is %3 to %4.",
            {QString::number(i), QString::number(lo), QString::number(hi)}));
      return int(i);
    }
    case ftBoolean:
      if (isText) return ConvertText(value.toString());
      if (tid == QMetaType::Bool) return value.toBool();
      if (IsNumberVariant(value)) return value.toDouble() != 0.0;
      DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Wrong_Value", "This value cannot be stored here.",
                                           "_MsgErr_Data_Field_Wrong_Value", "This value cannot be stored in field '%1'."));
    case ftFloat:
    case ftBCD:
      if (isText) return ConvertText(value.toString());
      if (tid == QMetaType::Bool) return value.toBool() ? 1.0 : 0.0;
      if (IsNumberVariant(value)) return value.toDouble();
      DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Wrong_Value", "This value cannot be stored here.",
                                           "_MsgErr_Data_Field_Wrong_Value", "This value cannot be stored in field '%1'."));
    case ftDate:
      if (isText) return ConvertText(value.toString());
      if (tid == QMetaType::QDate) return value.toDate().isValid() ? value : QVariant();
      if (tid == QMetaType::QDateTime) return value.toDateTime().isValid() ? QVariant(value.toDateTime().date()) : QVariant();
      // Numbers are taken as day numbers, as AsFloat gives them; here only the day is kept, so
      // 2.75 gives 1900-01-01.
      if (IsNumberVariant(value)) return FromDays(value.toDouble()).date();
      DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Wrong_Value", "This value cannot be stored here.",
                                           "_MsgErr_Data_Field_Wrong_Value", "This value cannot be stored in field '%1'."));
    case ftTime:
      if (isText) return ConvertText(value.toString());
      if (tid == QMetaType::QTime) return value.toTime().isValid() ? value : QVariant();
      if (tid == QMetaType::QDateTime) return value.toDateTime().time();
      if (IsNumberVariant(value)) return FromDays(value.toDouble()).time();
      DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Wrong_Value", "This value cannot be stored here.",
                                           "_MsgErr_Data_Field_Wrong_Value", "This value cannot be stored in field '%1'."));
    case ftDateTime:
      if (isText) return ConvertText(value.toString());
      if (tid == QMetaType::QDateTime) return value.toDateTime().isValid() ? value : QVariant();
      // A date alone becomes midnight of that day; an invalid date becomes null.
      if (tid == QMetaType::QDate) return value.toDate().isValid() ? QVariant(QDateTime(value.toDate(), QTime(0, 0))) : QVariant();
      if (IsNumberVariant(value)) return FromDays(value.toDouble());
      DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Wrong_Value", "This value cannot be stored here.",
                                           "_MsgErr_Data_Field_Wrong_Value", "This value cannot be stored in field '%1'."));
    case ftBlob:
    case ftGraphic:
      // Empty bytes count as null, just as empty text does for blob fields in ConvertText.
      if (tid == QMetaType::QByteArray) return value.toByteArray().isEmpty() ? QVariant() : value;
      if (isText) return ConvertText(value.toString());
      DatabaseError(dataimpl::FieldMessage(this, "_MsgErr_Data_Wrong_Value", "This value cannot be stored here.",
                                           "_MsgErr_Data_Field_Wrong_Value", "This value cannot be stored in field '%1'."));
    case ftUnknown:
      return value;
  }
  return value;
}

// Chooses by the type of the value, not of the field, so a variant of another type is still
// formatted sensibly. The display format applies only to TextUse::Display; edit and stored text
// use fixed forms for dates and times that ConvertText can read back. Null gives an empty string.
QString TField::FormatValue(const QVariant& v, TextUse use) const {
  if (!v.isValid()) return QString();
  const QString& format = m_displayFormat;
  const bool display = use == TextUse::Display;
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
      // Shown and edited with the user's separators; the edit text is read back by ParseNumber,
      // which takes either separator.
      if (display && !format.isEmpty()) return FormatFloat(format, v.toDouble());
      return use == TextUse::Stored ? FloatText(v.toDouble()) : FloatToStr(v.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
      if (display && !format.isEmpty()) return FormatFloat(format, v.toDouble());
      return QString::number(v.toLongLong());
    case QMetaType::QDate:
      return FormatDateTime(display && !format.isEmpty() ? format : QStringLiteral("dd/mm/yyyy"),
                            QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QTime:
      // FormatDateTime needs a full date and time, so the origin day is added; the default format
      // does not show it.
      return FormatDateTime(display && !format.isEmpty() ? format : QStringLiteral("hh:nn:ss"),
                            QDateTime(kDateOrigin, v.toTime()));
    case QMetaType::QDateTime:
      return FormatDateTime(display && !format.isEmpty() ? format : QStringLiteral("dd/mm/yyyy hh:nn:ss"),
                            v.toDateTime());
    case QMetaType::QByteArray:
      // Only the display shows a placeholder. Edit and stored text carry the content itself, on
      // which SaveToStream depends for memos.
      if (display && (m_dataType == ftBlob || m_dataType == ftGraphic))
        return m_dataType == ftGraphic ? QStringLiteral("(GRAPHIC)") : QStringLiteral("(BLOB)");
      return QString::fromUtf8(v.toByteArray());
    default:
      if (display && m_dataType == ftMemo) return QStringLiteral("(MEMO)");
      return v.toString();
  }
}

// ---- TFields / TFieldDefs ----

quint64 TFields::NewGeneration() {
  // One counter serves the whole program, and being atomic it gives different numbers even to
  // calls from different threads. The first number is 1.
  static std::atomic<quint64> next{1};
  return next++;
}

// Finds a field by name without regard to case, or returns nullptr. The cache is keyed by the
// address of the name's characters, which pays off when callers pass the same string again and
// again. Although const, the call writes to the cache, so one list must not be searched from two
// threads at once.
TField* TFields::FindField(const QString& name) const {
  // Two slots per address (a pair), the one used last first: the dozens of names a table is
  // asked for over and over seldom push each other out.
  if (m_found.empty()) m_found.resize(kFoundSlots);
  const quintptr address = quintptr(name.constData());
  // The lowest address bits vary little because of alignment, so they are shifted out. Clearing
  // the last bit gives the even slot of a pair: 7 becomes 6, and the pair is 6 and 7. The number
  // of slots must therefore be even, or first + 1 could lie past the end.
  const std::size_t first = ((address >> 4) ^ (address >> 10)) % m_found.size() & ~std::size_t(1);
  // The field found last time for this address, when it still bears exactly this name.
  const auto holds = [&](const Found& f) {
    // The kept pointer may belong to a string long gone, so it is read only after it proves equal
    // to the address of the live name. The position is tested because the list may have become
    // shorter.
    if (f.name != name.constData() || f.size != name.size() || f.position >= int(m_list.size())) return false;
    const QString& held = m_list[f.position]->FieldName();
    // The characters are compared because the address may have been reused for another name, or
    // the field at this position may have changed.
    return held.size() == f.size && std::memcmp(held.constData(), f.name, std::size_t(f.size) * sizeof(QChar)) == 0;
  };
  if (holds(m_found[first])) return m_list[m_found[first].position];
  if (holds(m_found[first + 1])) {
    // A hit in the second slot moves to the front, so the next new name pushes out the one used
    // less recently.
    std::swap(m_found[first], m_found[first + 1]);
    return m_list[m_found[first].position];
  }
  Found& slot = m_found[first];
  const auto remember = [&](const Found& f) {
    // The older entry must move down before slot, which refers to the first one, is overwritten.
    m_found[first + 1] = m_found[first];
    slot = f;
  };
  // Checks once whether names differ by more than case. m_namesChecked has to be cleared when
  // fields are added or renamed, or the shortcut below would rely on an outdated answer.
  if (!m_namesChecked) {
    QSet<QString> folded;
    for (TField* f : m_list) folded.insert(f->FieldName().toCaseFolded());
    m_namesDistinct = folded.size() == qsizetype(m_list.size());
    m_namesChecked = true;
  }
  // With distinct names an exact match is the only possible match, so the cheaper comparison may
  // decide. With both "Code" and "CODE" in the list, the first in order has to win for either
  // spelling, and that is left to the loop below.
  if (m_namesDistinct) {
    for (int i = 0; i < int(m_list.size()); ++i)
      if (m_list[i]->FieldName() == name) {
        remember(Found{name.constData(), name.size(), i});
        return m_list[i];
      }
  }
  for (int i = 0; i < int(m_list.size()); ++i) {  // the length test rejects most names cheaply
    const QString& n = m_list[i]->FieldName();
    if (n.size() == name.size() && n.compare(name, Qt::CaseInsensitive) == 0) {
      // Only an exact spelling is remembered, because the cache compares exactly and another
      // spelling would take a slot without ever being found there.
      if (n == name) remember(Found{name.constData(), name.size(), i});
      return m_list[i];
    }
  }
  return nullptr;
}

// For callers that need the field to exist: raises with the name where FindField returns nullptr.
TField* TFields::FieldByName(const QString& name) const {
  TField* f = FindField(name);
  if (!f) DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
  return f;
}

// Compares pointers, not names, so another field of the same name is not taken for this one.
int TFields::IndexOf(const TField* field) const {
  for (int i = 0; i < Count(); ++i)
    if (m_list[i] == field) return i;
  return -1;
}

// Refuses a blank name and one that differs from an existing name only in case ("code" after
// "Code"); both tests come before the list is changed. The reference returned is to the entry in
// the list, so the caller can go on setting it.
TFieldDef& TFieldDefs::Add(const QString& name, TFieldType dataType, int size, bool required) {
  if (name.trimmed().isEmpty()) DatabaseError(QStringLiteral("Field name missing"));
  if (IndexOf(name) >= 0) DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
  m_defs.push_back(TFieldDef{name, dataType, size, required});
  return m_defs.back();
}

int TFieldDefs::IndexOf(const QString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (m_defs[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// The pointer is to the entry in the list, not to a copy; an unknown name gives nullptr, which
// callers must test.
const TFieldDef* TFieldDefs::Find(const QString& name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : &m_defs[i];
}
