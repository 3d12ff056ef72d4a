#pragma once
// Firebird 3's engine finds ICU for its conversions by loading libicuuc.so.<version> for every
// version from 5.2 and 4.19 upwards until one loads: some 470 names, each a search of the library
// path, about half of the engine's whole attach. Firebird 3 has no setting for that version
// (fbintl.conf's icu_versions names the collations' ICU only), so a process that runs the engine
// answers a request for another ICU version than the installed one itself, at once, in its own
// dlopen (the program: FbClient.cpp; the isql it starts and the test servers: IcuShortcutModule.cpp).
//
// That dlopen must not change how any other library is found: the C library finds a library
// through the RUNPATH and $ORIGIN of the object that called dlopen, which it reads from the return
// address. The interposer is therefore a jump, never a call (DlopenTrampoline.h), in every build
// type. And the shortcut is taken only once the installed version is known to be one the engine
// accepts (both libraries open by their names and carry that version's symbols); otherwise the
// engine searches as it does.
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <string>

namespace ibx {

// Whether a library name is an ICU library ("libicuuc.so.<version>", "libicui18n.so.<version>")
// of another version than `installed` ("72", the file name's suffix up to its first dot). Never
// for an empty `installed`: the engine then searches as it does.
inline bool IsOtherIcuLibrary(const char* file, const std::string& installed) {
  if (!file || installed.empty()) return false;
  for (const char* prefix : {"libicuuc.so.", "libicui18n.so."}) {
    if (std::strncmp(file, prefix, std::strlen(prefix)) != 0) continue;
    const std::string version(file + std::strlen(prefix));
    return version != installed && version.rfind(installed + '.', 0) != 0;
  }
  return false;
}

// The ICU this process has loaded (Qt's), as the suffix of its file name ("72" of
// libicuuc.so.72); empty when none is. A process without Qt (a server) is told it (QV_ICU_VERSION).
std::string LoadedIcuVersion();

// The name dlopen is given instead of an ICU library of another version: the same name as a file
// in no folder, which fails at once, without a search, with the loader's usual error.
inline std::string UnfindableLibrary(const char* file) { return std::string("/dev/null/") + file; }

using DlopenFunction = void* (*)(const char*, int);

// Whether the engine will take ICU `version` when it asks for it by name: both libraries open and
// carry the version's entry points, as the engine looks them up.
inline bool EngineTakesIcu(const std::string& version, DlopenFunction open) {
  if (version.empty()) return false;
  void* common = open(("libicuuc.so." + version).c_str(), RTLD_LAZY);
  void* i18n = common ? open(("libicui18n.so." + version).c_str(), RTLD_LAZY) : nullptr;
  const bool takes = i18n && dlsym(common, ("u_init_" + version).c_str()) &&
                     dlsym(i18n, ("ucol_open_" + version).c_str());
  if (i18n) dlclose(i18n);
  if (common) dlclose(common);
  return takes;
}

// The name dlopen opens for `file`: `file` itself, or an unfindable name for an ICU library of
// another version than `installed` once `installed` is known to be taken by the engine. Decided
// on the first ICU request; a request made while that is decided (a library's constructor, another
// thread) passes unchanged. `storage` keeps a changed name alive until dlopen has read it.
class IcuShortcut {
 public:
  const char* NameToOpen(const char* file, const std::string& installed, DlopenFunction open,
                         std::string& storage) {
    if (!IsOtherIcuLibrary(file, installed)) return file;
    int expected = kUnknown;
    if (state_.compare_exchange_strong(expected, kDeciding))
      state_.store(EngineTakesIcu(installed, open) ? kTaken : kOff);
    if (state_.load() != kTaken) return file;
    storage = UnfindableLibrary(file);
    return storage.c_str();
  }

 private:
  enum { kUnknown, kDeciding, kTaken, kOff };
  std::atomic<int> state_{kUnknown};
};

}  // namespace ibx
