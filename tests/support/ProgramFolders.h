#pragma once
// The manager's program folders as the started program finds them from where its file lies: a
// test program lies in bin/ beside the program, so the folders are those the build fills (CAD/,
// ProductDesc/ beside bin/). The test manager's own folders come back at the end of the scope.
#include <array>

#include "app/uManager.h"

namespace qvtest {

class ProgramFolders {
 public:
  explicit ProgramFolders(TManager* manager) : manager_(manager) {
    if (!manager_) return;
    saved_ = {manager_->ExeDir,        manager_->InstallDir, manager_->DataDir, manager_->ProductDescDir,
              manager_->UserManualDir, manager_->CADDir,     manager_->PDFDir,  manager_->PDFTKDir};
    manager_->FindProgramFolders();
  }
  ~ProgramFolders() {
    if (!manager_) return;
    QString* folders[] = {&manager_->ExeDir,        &manager_->InstallDir, &manager_->DataDir, &manager_->ProductDescDir,
                          &manager_->UserManualDir, &manager_->CADDir,     &manager_->PDFDir,  &manager_->PDFTKDir};
    for (size_t i = 0; i < saved_.size(); ++i) *folders[i] = saved_[i];
  }
  ProgramFolders(const ProgramFolders&) = delete;
  ProgramFolders& operator=(const ProgramFolders&) = delete;

 private:
  TManager* manager_;
  std::array<QString, 8> saved_;
};

}  // namespace qvtest
