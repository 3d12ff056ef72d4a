#pragma once
// A small reader over the client library's object API for the database tests: one
// connection, statements run in their own transaction, rows as QVariants (null: invalid).

#include <QString>
#include <QVariant>

#include <vector>

namespace Firebird { class IAttachment; class IProvider; }

namespace dbtest {

using Row = std::vector<QVariant>;

class Connection {
 public:
  explicit Connection(const QString& database);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool IsOpen() const { return att_ != nullptr; }
  // The failure of the last statement (empty after a success) or of the attachment.
  QString Error() const { return error_; }

  // Every row of a SELECT; integers come as qint64, other numbers as double, the rest as text.
  std::vector<Row> Query(const QString& sql);
  // The first column of every row, as text.
  QStringList Column(const QString& sql);
  // One statement, committed; false with the message and the first error code.
  bool Execute(const QString& sql, long* code = nullptr);

 private:
  Firebird::IProvider* prov_ = nullptr;
  Firebird::IAttachment* att_ = nullptr;
  QString error_;
};

}  // namespace dbtest
