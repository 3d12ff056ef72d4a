// The program-wide lock: a re-entrant critical section that the drawing document holds while
// it writes its items, so that no other writer of the same rows interleaves with it. It does
// not stop re-entry on the same thread: callers guard that with their own flags and never let
// events run while they hold it.
#pragma once

void AcquireGlobalLock();
void ReleaseGlobalLock();

// Holds the global lock for a scope.
class TGlobalLockGuard {
 public:
  TGlobalLockGuard() { AcquireGlobalLock(); }
  ~TGlobalLockGuard() { ReleaseGlobalLock(); }
  TGlobalLockGuard(const TGlobalLockGuard&) = delete;
  TGlobalLockGuard& operator=(const TGlobalLockGuard&) = delete;
};
