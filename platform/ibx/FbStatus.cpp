#include "platform/ibx/FbStatus.h"

namespace ibx {

Firebird::IMaster* RequireMaster() {
  QString error;
  if (!LoadClientLibrary(&error))
    throw EIBClientError(QStringLiteral("Cannot load the Firebird client library %1: %2")
                             .arg(QLatin1String(ClientLibraryName()), error));
  return Master();
}

Status::Status() : status_(RequireMaster()->getStatus()), wrapper_(status_) {}

}  // namespace ibx
