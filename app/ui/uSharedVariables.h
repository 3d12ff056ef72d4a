// Program-wide variables: the global lock that the drawing calculation thread shares with the
// user-interface thread, and the bullet picture of the report pages.
#pragma once

class QPixmap;
class QWidget;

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

const QPixmap* IconBullet();

// The six outdoor-unit pictures the drawings use ("Image_VUQ4055", "Image_VUQ130", "Image_VUQ90",
// "Image_VUQ72", "Image_VUQ65", "Image_VUN"); nullptr for another name.
const QPixmap* ResourceDataPicture(const char* name);
