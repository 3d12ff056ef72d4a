// Loaded into the Firebird servers and tools the tests start (LD_PRELOAD, FirebirdServer.cpp): cuts
// the engine's search for ICU short as the program does (platform/ibx/IcuSearch.h). A server has
// no Qt, so the test tells it the installed version (QV_ICU_VERSION); without it nothing changes.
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
