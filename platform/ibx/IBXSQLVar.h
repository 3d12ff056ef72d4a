#pragma once
// A named value: a statement parameter or a column of a TIBSQL result row.
// Null is an invalid QVariant. Numbers given as text accept "." or "," as the
// decimal separator; text never reaches the SQL, it travels as the value.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

class TIBXSQLVAR {
 public:
  explicit TIBXSQLVAR(const QString& name = QString()) : m_name(name) {}

  QString Name() const { return m_name; }

  const QVariant& Value() const { return m_value; }
  void SetValue(const QVariant& value) { m_value = value; }
  bool IsNull() const { return !m_value.isValid(); }
  void Clear() { m_value = QVariant(); }

  // Readers give 0, "" or an invalid date for null; a value that does not convert throws EIBClientError.
  QString AsString() const;
  int AsInteger() const;
  qint64 AsInt64() const;
  double AsFloat() const;
  bool AsBoolean() const;
  QDate AsDate() const;
  QTime AsTime() const;
  QDateTime AsDateTime() const;
  QByteArray AsBytes() const;  // binary blob, OCTETS text; text as UTF-8

  void SetAsString(const QString& v) { m_value = v; }
  void SetAsInteger(int v) { m_value = v; }
  void SetAsInt64(qint64 v) { m_value = v; }
  void SetAsFloat(double v) { m_value = v; }
  void SetAsBoolean(bool v) { m_value = v; }
  void SetAsDate(const QDate& v) { m_value = v.isValid() ? QVariant(v) : QVariant(); }
  void SetAsTime(const QTime& v) { m_value = v.isValid() ? QVariant(v) : QVariant(); }
  void SetAsDateTime(const QDateTime& v) { m_value = v.isValid() ? QVariant(v) : QVariant(); }
  void SetAsBytes(const QByteArray& v) { m_value = v; }

 private:
  QString m_name;
  QVariant m_value;
};

namespace ibx {
// Number from text with "." or "," as decimal separator; false when it is not one.
bool ParseNumber(const QString& text, double* value);
bool ParseInteger(const QString& text, qint64* value);
// Conversions shared by parameters and fields; they throw EIBClientError with `what` named.
qint64 VariantToInt64(const QVariant& v, const QString& what);
double VariantToDouble(const QVariant& v, const QString& what);
QDate VariantToDate(const QVariant& v, const QString& what);
QTime VariantToTime(const QVariant& v, const QString& what);
QDateTime VariantToDateTime(const QVariant& v, const QString& what);
QString VariantToString(const QVariant& v);
QByteArray VariantToBytes(const QVariant& v);
}  // namespace ibx
