#pragma once
// The statement engine shared by TIBSQL and TIBQuery: named parameters turned into
// positional ones, input messages built from parameter values, result rows decoded
// into QVariants (blobs read at once) or packed for decoding later. Not for use outside the
// layer.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

#include "platform/ibx/IBXSQLVar.h"
#include "platform/ibx/FbHandle.h"

class TRowDecoder;

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IMessageMetadata;
class IResultSet;
}  // namespace Firebird

namespace ibx {

class Status;

// The statement text with ":NAME" replaced by "?", and the name of each "?" in order.
// Literals, quoted identifiers and comments are left alone. Names are upper case
// unless quoted (:"Name").
struct ParsedSQL {
  QByteArray text;
  QStringList names;
};
ParsedSQL ParseParams(const QString& sql);

// One column of a result, as the engine describes it.
struct ColumnInfo {
  QString name;      // alias, or the column name
  QString field;     // underlying column
  QString relation;  // underlying table
  unsigned sqlType = 0;
  int subType = 0;
  int scale = 0;
  unsigned length = 0;  // bytes
  unsigned charSet = 0;
  bool nullable = true;
  unsigned offset = 0;
  unsigned nullOffset = 0;

  bool IsText() const;    // CHAR/VARCHAR other than OCTETS, text blob
  bool IsBinary() const;  // OCTETS text, binary blob
  // Characters a text column holds (length in bytes / bytes per character).
  int CharLength() const;
  QMetaType::Type VariantType() const;
};

class Statement {
 public:
  Statement();
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Sets the text; the parameter list follows it (values of names kept are kept).
  // Without paramCheck the text goes to the engine as written (PSQL bodies).
  void SetSQL(const QString& sql, bool paramCheck = true);
  const QString& SQL() const { return m_sql; }

  // Parameters, one per distinct name, in order of first appearance.
  const std::vector<std::unique_ptr<TIBXSQLVAR>>& Params() const { return m_params; }
  TIBXSQLVAR* FindParam(const QString& name) const;
  // As FindParam, and Params()[index], raising a client error for an unknown name or index.
  TIBXSQLVAR& ParamByName(const QString& name) const;
  TIBXSQLVAR& Param(int index) const;

  void Prepare(Firebird::IAttachment* att, Firebird::ITransaction* tra);
  // Frees the prepared statement (and its cursor); the release-only form is for a lost attachment.
  void Unprepare(bool releaseOnly = false);
  bool Prepared() const { return bool(m_stmt); }
  unsigned Type() const { return m_type; }
  bool IsSelect() const;
  // The engine's access plan of the prepared statement, one line per stream ("PLAN (T NATURAL)").
  QString Plan();

  const QList<ColumnInfo>& Columns() const { return m_columns; }

  // Runs a statement that has no cursor; a singleton output (RETURNING, procedure)
  // is decoded into row.
  void Execute(Firebird::ITransaction* tra, QList<QVariant>* row = nullptr);
  // Opens the cursor of a SELECT.
  void Open(Firebird::ITransaction* tra);
  bool CursorOpen() const { return bool(m_cursor); }
  // Fetches the next row into out[0..Columns().size()); false at the end (cursor closed).
  bool Fetch(QVariant* out);
  // Fetches the next row and keeps it undecoded, for PackRow; false at the end (cursor closed).
  bool FetchRow();
  // Rows can be kept packed and decoded when read (no blob, whose contents are read while the
  // cursor's transaction lasts, and no type the decoder does not know).
  bool CanPackRows() const;
  // Decodes rows packed by PackRow; holds its own copy of the columns.
  std::shared_ptr<const TRowDecoder> PackedRows() const;
  // Bytes of the row just fetched, packed; then the packing into out.
  std::size_t PackedSize() const;
  void PackRow(unsigned char* out) const;
  void CloseCursor(bool releaseOnly = false);
  qint64 RowsAffected();

 private:
  void buildInput(Firebird::ITransaction* tra);
  void decodeRow(const unsigned char* msg, QVariant* out);

  QString m_sql;
  ParsedSQL m_parsed;
  bool m_paramCheck = true;
  std::vector<std::unique_ptr<TIBXSQLVAR>> m_params;
  std::vector<int> m_positions;  // parameter index of each "?"

  std::unique_ptr<Status> m_status;
  Firebird::IAttachment* m_att = nullptr;
  FbHandle<Firebird::IStatement> m_stmt;
  FbHandle<Firebird::IMessageMetadata> m_inDescribed;
  FbHandle<Firebird::IMessageMetadata> m_inMeta;
  std::vector<unsigned> m_inLengths;  // text lengths m_inMeta was built for
  std::vector<unsigned char> m_inBuffer;
  FbHandle<Firebird::IMessageMetadata> m_outMeta;
  std::vector<unsigned char> m_outBuffer;
  FbHandle<Firebird::IResultSet> m_cursor;
  Firebird::ITransaction* m_cursorTra = nullptr;
  unsigned m_type = 0;
  QList<ColumnInfo> m_columns;
};

}  // namespace ibx
