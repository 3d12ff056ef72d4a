// Loaded into the Firebird servers and tools the tests start (LD_PRELOAD, FirebirdServer.cpp): cuts
// the engine's search for ICU short as the program does (platform/ibx/IcuSearch.h). A server has
// no Qt, so the test tells it the installed version (QV_ICU_VERSION); without it nothing changes.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/ibx/IcuSearch.h"

extern "C" void* dlopen(const char* file, int mode) {
  using Open = void* (*)(const char*, int);
  static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  static const std::string installed = std::getenv("QV_ICU_VERSION") ? std::getenv("QV_ICU_VERSION") : "";
  if (ibx::IsOtherIcuLibrary(file, installed)) return next(ibx::UnfindableLibrary(file).c_str(), mode);
  return next(file, mode);
}
