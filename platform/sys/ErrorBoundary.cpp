/*
 * Keeps a single replaceable handler for the whole process.
 */
#include "platform/sys/ErrorBoundary.h"

#include <QDebug>

#include <stdexcept>
#include <utility>

namespace sys {

namespace {
TErrorBoundary& Handler() {
  static TErrorBoundary handler;
  return handler;
}
}  // namespace

TErrorBoundary SetErrorBoundary(TErrorBoundary handler) { return std::exchange(Handler(), std::move(handler)); }

void PassToErrorBoundary(std::exception_ptr error) noexcept {
  try {
    if (Handler()) {
      Handler()(error);
      return;
    }
    // Rethrown to learn its type for the log; whatever the handler itself throws lands in the same
    // catches, so noexcept does not end the process.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    qWarning("Error in an event handler: %s", e.what());
  } catch (...) {
    qWarning("Error in an event handler");
  }
}

}  // namespace sys
