#include "platform/ibx/FbClient.h"

#include <dlfcn.h>

#include <mutex>

#include <firebird/Interface.h>

namespace ibx {

namespace {
struct Loader {
  void* handle = nullptr;
  Firebird::IMaster* master = nullptr;
  QString error;
};

Loader& loader() {
  static Loader instance;
  return instance;
}

std::once_flag loadOnce;

void load() {
  Loader& l = loader();
  l.handle = dlopen(ClientLibraryName(), RTLD_NOW | RTLD_GLOBAL);
  if (!l.handle) {
    l.error = QString::fromLocal8Bit(dlerror());
    return;
  }
  using GetMaster = Firebird::IMaster* (*)();
  auto getMaster = reinterpret_cast<GetMaster>(dlsym(l.handle, "fb_get_master_interface"));
  if (!getMaster) {
    l.error = QStringLiteral("%1 has no fb_get_master_interface").arg(QLatin1String(ClientLibraryName()));
    return;
  }
  l.master = getMaster();
  if (!l.master) l.error = QStringLiteral("The Firebird client returned no master interface");
}
}  // namespace

const char* ClientLibraryName() { return "libfbclient.so.2"; }

bool LoadClientLibrary(QString* error) {
  std::call_once(loadOnce, load);
  if (error) *error = loader().error;
  return loader().master != nullptr;
}

bool ClientLibraryLoaded() { return loader().master != nullptr; }

Firebird::IMaster* Master() { return loader().master; }

}  // namespace ibx
