#pragma once
// The global manager for tests: made once, on temporary folders, so that tests never
// move a real working folder or delete real temporary files.
#include <QTemporaryDir>

#include "app/uManager.h"

namespace qvtest {

inline TManager* TestManager() {
  static QTemporaryDir dir;
  if (!Manager) {
    QDir().mkpath(dir.filePath("exe"));
    QDir().mkpath(dir.filePath("temp"));
    Manager = new TManager(
        {dir.filePath("exe"), dir.filePath("cur"), dir.filePath("temp"), dir.filePath("docs"), dir.filePath("data")});
  }
  return Manager;
}

}  // namespace qvtest
