/*
 * Loads the Firebird client library before asking its master for a status, so a failed load raises
 * EIBClientError with the reason.
 */
#include "platform/ibx/internal/FbStatus.h"

namespace ibx {

Firebird::IMaster* RequireMaster() {
  QString error;
  if (!LoadClientLibrary(&error))
    throw EIBClientError(QStringLiteral("Cannot load the Firebird client library %1: %2")
                             .arg(QLatin1String(ClientLibraryName()), error));
  return Master();
}

Status::Status() : m_status(RequireMaster()->getStatus()), m_wrapper(m_status) {}

}  // namespace ibx
