// A library that opens its plugin by name, found only through this library's own RUNPATH.
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) int qv_runpath_open_plugin() {
  void* plugin = dlopen("libqv_runpath_plugin.so", RTLD_NOW);
  if (!plugin) return 0;
  auto answer = reinterpret_cast<int (*)()>(dlsym(plugin, "qv_runpath_plugin_answer"));
  return answer ? answer() : 0;
}
