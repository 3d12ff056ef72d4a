/*
 * Turns a failed Firebird status into an exception and sorts errors by their codes.
 * ErrorFromStatus lets the client library format the message, walks the status vector for the
 * engine's codes and again for the system's error numbers, and hands the results to EIBError. The
 * tests of that class then search the stored lists, so an error raised without codes answers false
 * to them.
 */
#include "platform/ibx/IBError.h"

#include <cerrno>

#include <dlfcn.h>

#include <firebird/Interface.h>

#include "platform/ibx/FbClient.h"

EIBError::EIBError(const QString& message, QList<qint64> codes, int sqlCode, QList<int> systemErrors)
    : EDatabaseError(message), m_codes(std::move(codes)), m_sqlCode(sqlCode), m_systemErrors(std::move(systemErrors)) {}

bool EIBError::IsLockConflict() const {
  for (qint64 code : m_codes) {
    if (code == ibx::kLockConflict || code == ibx::kDeadlock || code == ibx::kReadConflict ||
        code == ibx::kUpdateConflict || code == ibx::kConcurrentTransaction)
      return true;
  }
  return false;
}

bool EIBError::IsConnectionLost() const {
  for (qint64 code : m_codes) {
    if (code == ibx::kNetworkError || code == ibx::kNetReadError || code == ibx::kNetWriteError ||
        code == ibx::kLostConnection || code == ibx::kShutdown || code == ibx::kAttachmentShutdown)
      return true;
  }
  return false;
}

// One match anywhere in the list is enough, since the specific reason may follow a general code:
// {335544569, 335544321} starts with a dynamic SQL error and still counts as refused for its
// arithmetic exception.
bool EIBError::IsValueRefused() const {
  for (qint64 code : m_codes) {
    switch (code) {
      case ibx::kArithmeticException: case ibx::kConversionError: case ibx::kNotValid: case ibx::kDuplicateKey:
      case ibx::kUserException: case ibx::kCheckConstraint: case ibx::kNotValidFor: case ibx::kStringTruncation:
      case ibx::kNumericOutOfRange: case ibx::kUniqueViolation: case ibx::kForeignKeyViolation:
        return true;
      default: break;
    }
  }
  return false;
}

// An exhausted disk quota (EDQUOT) counts as a full disk too.
bool EIBError::IsDiskFull() const { return m_systemErrors.contains(ENOSPC) || m_systemErrors.contains(EDQUOT); }

// Carries the system's ENOSPC, as the engine's own full-disk errors do.
EIBDiskFull::EIBDiskFull(const QString& folder)
    : EIBError(QStringLiteral("The disk of %1 has no room left for the database engine's lock files").arg(folder), {},
               0, {ENOSPC}),
      m_folder(folder) {}

bool IsLockConflict(const EIBError& error) { return error.IsLockConflict(); }

namespace ibx {

namespace {
// isc_sqlcode has no counterpart in the object interface; it comes from the loaded library.
int sqlCodeOf(const ISC_STATUS* vector) {
  using SqlCode = ISC_LONG (*)(const ISC_STATUS*);
  static SqlCode fn = [] {
    // RTLD_NOLOAD yields a handle only for a library the process has already loaded; without one
    // the SQL code is 0. The lookup runs once and its result is kept.
    void* handle = dlopen(ClientLibraryName(), RTLD_NOW | RTLD_NOLOAD);
    return handle ? reinterpret_cast<SqlCode>(dlsym(handle, "isc_sqlcode")) : nullptr;
  }();
  return fn ? int(fn(vector)) : 0;
}

// Walks the clumplets of a status vector: (type, value) pairs, cstring has two values. The
// values of one type: the error codes (isc_arg_gds) or the system's error numbers (isc_arg_unix).
QList<qint64> valuesOf(const ISC_STATUS* v, ISC_STATUS wanted) {
  QList<qint64> values;
  // For isc_arg_gds, the vector {isc_arg_gds, 335544345, isc_arg_cstring, length, text,
  // isc_arg_end} gives one value, 335544345: the walk moves 2 slots, then 3, and stops at the end
  // mark. A null vector gives an empty list.
  while (v && *v != isc_arg_end) {
    const ISC_STATUS type = v[0];
    if (type == wanted) values.append(qint64(v[1]));
    v += (type == isc_arg_cstring) ? 3 : 2;
  }
  return values;
}

QList<int> systemErrorsOf(const ISC_STATUS* v) {
  QList<int> errors;
  for (qint64 value : valuesOf(v, isc_arg_unix)) errors.append(int(value));
  return errors;
}
}  // namespace

EIBError ErrorFromStatus(const Firebird::IStatus* status) {
  auto* st = const_cast<Firebird::IStatus*>(status);
  const ISC_STATUS* vector = st->getErrors();
  QString message;
  if (Firebird::IMaster* master = Master()) {
    char text[2048];
    master->getUtilInterface()->formatStatus(text, sizeof text, st);
    message = QString::fromUtf8(text).trimmed();
  }
  // Covers both a missing master interface and a blank formatted text.
  if (message.isEmpty()) message = QStringLiteral("Firebird error");
  return EIBError(message, valuesOf(vector, isc_arg_gds), sqlCodeOf(vector), systemErrorsOf(vector));
}

}  // namespace ibx
