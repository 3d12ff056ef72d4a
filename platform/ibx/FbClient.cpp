#include "platform/ibx/FbClient.h"

#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <firebird/Interface.h>
#include <ibase.h>

#include "platform/ibx/DlopenTrampoline.h"
#include "platform/ibx/IcuSearch.h"

// The ICU this process has loaded: see IcuSearch.h.
std::string ibx::LoadedIcuVersion() {
  std::string version;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const char* name = info->dlpi_name ? std::strstr(info->dlpi_name, "/libicuuc.so.") : nullptr;
        if (!name) return 0;
        const std::string suffix(name + std::strlen("/libicuuc.so."));
        *static_cast<std::string*>(data) = suffix.substr(0, suffix.find('.'));
        return 1;
      },
      &version);
  return version;
}

// The engine's search for ICU is cut short here (platform/ibx/IcuSearch.h): Qt has loaded the
// installed ICU already, which the engine ends up taking. Every other request is the loader's own.
// Executables that link this library export the symbol (its CMakeLists.txt), so that the engine's
// plugins, loaded later, find it before the C library's.
#ifdef QV_DLOPEN_TRAMPOLINE
extern "C" const char* qv_dlopen_file(const char* file) {
  static ibx::IcuShortcut shortcut;
  thread_local std::string storage;
  const ibx::DlopenFunction next = ibx::NextDlopen();
  static const std::string installed = ibx::LoadedIcuVersion();
  return shortcut.NameToOpen(file, installed, next, storage);
}
#endif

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

bool ShutDownClientLibrary(int timeoutMs) {
  Firebird::IMaster* master = Master();
  if (!master) return true;
  // On a thread of its own, which the process's end takes along should the shutdown not return.
  auto finished = std::make_shared<std::promise<bool>>();
  std::future<bool> result = finished->get_future();
  try {
    std::thread([master, finished, timeoutMs] {
      Firebird::IStatus* status = master->getStatus();
      Firebird::CheckStatusWrapper wrapper(status);
      Firebird::IProvider* dispatcher = master->getDispatcher();
      // The engine gets part of the wait for its attachments; the client's own steps follow it.
      dispatcher->shutdown(&wrapper, unsigned(timeoutMs / 2), fb_shutrsn_app_stopped);
      const bool ok = !(wrapper.getState() & Firebird::IStatus::STATE_ERRORS);
      dispatcher->release();
      status->dispose();
      finished->set_value(ok);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to wait on: the caller takes false as a shut-down not done.
    return false;
  }
  return result.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready && result.get();
}

}  // namespace ibx
