// Loaded (LD_PRELOAD) into the Firebird tools and servers started beside the program: isql when
// it makes or checks a database (FbScript.cpp), the tests' servers. It cuts the engine's search
// for ICU short as the program's own dlopen does (IcuSearch.h). A tool has no Qt, so whoever
// starts it tells it the installed version (QV_ICU_VERSION); without it nothing changes.
#include <cstdlib>
#include <string>

#include "platform/ibx/DlopenTrampoline.h"
#include "platform/ibx/IcuSearch.h"

#ifdef QV_DLOPEN_TRAMPOLINE
extern "C" const char* qv_dlopen_file(const char* file) {
  static ibx::IcuShortcut shortcut;
  thread_local std::string storage;
  const ibx::DlopenFunction next = ibx::NextDlopen();
  static const std::string installed = std::getenv("QV_ICU_VERSION") ? std::getenv("QV_ICU_VERSION") : "";
  return shortcut.NameToOpen(file, installed, next, storage);
}
#endif
