#pragma once
// Firebird 3's engine finds ICU for its conversions by loading libicuuc.so.<version> for every
// version from 5.2 and 4.19 upwards until one loads: some 470 names, each a search of the library
// path, about half of the engine's whole attach. Firebird 3 has no setting for that version
// (fbintl.conf's icu_versions names the collations' ICU only), so a process that runs the engine
// answers a request for another ICU version than the installed one itself, at once, in its own
// dlopen (the program: FbClient.cpp; the test servers: tests/support/IcuPreload.cpp).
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

}  // namespace ibx
