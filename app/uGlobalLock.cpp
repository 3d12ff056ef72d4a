#include "app/uGlobalLock.h"

#include <mutex>

namespace {
// Re-entrant like the critical section it stands for.
std::recursive_mutex& GlobalLock() {
  static std::recursive_mutex lock;
  return lock;
}
}  // namespace

void AcquireGlobalLock() { GlobalLock().lock(); }
void ReleaseGlobalLock() { GlobalLock().unlock(); }
