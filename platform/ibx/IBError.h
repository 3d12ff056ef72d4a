#pragma once
// Errors of the Firebird layer. EIBError carries Firebird's status as the engine
// reported it: every error code in order (first code first), the SQL code and the
// formatted message. Errors raised by the layer itself (a parameter name that does
// not exist, a statement without a database) have no codes.

#include <QList>
#include <QString>

#include "platform/data/DB.h"

namespace Firebird { class IStatus; }

class EIBError : public EDatabaseError {
 public:
  EIBError(const QString& message, QList<qint64> codes = {}, int sqlCode = 0, QList<int> systemErrors = {});

  // Every error code of the status vector, first code first; empty for client errors.
  const QList<qint64>& ErrorCodes() const { return m_codes; }
  // The first error code (the one callers test), 0 when there is none.
  qint64 IBErrorCode() const { return m_codes.isEmpty() ? 0 : m_codes.first(); }
  bool HasErrorCode(qint64 code) const { return m_codes.contains(code); }
  int SQLCode() const { return m_sqlCode; }

  // Another transaction holds the row: the older no-wait lock code, or what Firebird 3
  // reports instead (deadlock, read/update conflict, concurrent transaction).
  bool IsLockConflict() const;
  // The connection to the database is gone: the network, the server or an administrator ended it.
  bool IsConnectionLost() const;
  // The disk had no room left for what the engine wrote (a database file, a sort file) or for
  // the lock files of a new attachment.
  bool IsDiskFull() const;
  // The database refused a value: a check or a required value, a duplicate, a missing parent row,
  // a text or number too large for its column, a trigger's refusal.
  bool IsValueRefused() const;
  // The system's error numbers that the status carries (errno of a failed read or write).
  const QList<int>& SystemErrors() const { return m_systemErrors; }

 private:
  QList<qint64> m_codes;
  int m_sqlCode;
  QList<int> m_systemErrors;
};

// Misuse of the layer (no database, unknown parameter, value that cannot be converted).
class EIBClientError : public EIBError {
 public:
  explicit EIBClientError(const QString& message) : EIBError(message) {}
};

// An embedded attachment refused because the disk of the engine's lock folder has no room for the
// files the engine maps there.
class EIBDiskFull : public EIBError {
 public:
  explicit EIBDiskFull(const QString& folder);
  QString Folder() const { return m_folder; }

 private:
  QString m_folder;
};

bool IsLockConflict(const EIBError& error);

namespace ibx {

// Well-known codes.
constexpr qint64 kLockConflict = 335544345;        // lock conflict on no wait transaction
constexpr qint64 kDeadlock = 335544336;            // deadlock
constexpr qint64 kReadConflict = 335545096;        // read conflicts with concurrent update
constexpr qint64 kUpdateConflict = 335544451;      // update conflicts with concurrent update
constexpr qint64 kConcurrentTransaction = 335544878;
constexpr qint64 kUniqueViolation = 335544665;     // violation of PRIMARY or UNIQUE KEY
constexpr qint64 kForeignKeyViolation = 335544466;
constexpr qint64 kArithmeticException = 335544321;  // numeric overflow or string truncation
constexpr qint64 kConversionError = 335544334;      // conversion error from string
constexpr qint64 kNotValid = 335544347;             // validation error for column
constexpr qint64 kDuplicateKey = 335544349;         // attempt to store duplicate value
constexpr qint64 kUserException = 335544517;        // exception raised by a trigger or procedure
constexpr qint64 kCheckConstraint = 335544558;      // operation violates CHECK constraint
constexpr qint64 kNotValidFor = 335544880;          // validation error for column, value
constexpr qint64 kStringTruncation = 335544914;
constexpr qint64 kNumericOutOfRange = 335544916;
constexpr qint64 kSyntaxError = 335544634;         // token unknown
constexpr qint64 kDsqlError = 335544569;           // dynamic SQL error
constexpr qint64 kLoginRefused = 335544472;        // user name and password are not defined
constexpr qint64 kConnectRejected = 335544421;     // connection rejected by remote interface
constexpr qint64 kNetworkError = 335544721;        // unable to complete network request
constexpr qint64 kNetReadError = 335544726;
constexpr qint64 kNetWriteError = 335544727;
constexpr qint64 kLostConnection = 335544741;      // connection lost to database
constexpr qint64 kShutdown = 335544528;            // database shutdown
constexpr qint64 kAttachmentShutdown = 335544856;  // connection shutdown

// Builds the exception from a failed status.
EIBError ErrorFromStatus(const Firebird::IStatus* status);

}  // namespace ibx
