// Opens the library named first and calls its qv_runpath_open_plugin, with the system's own
// dlopen (nothing interposed): prints what it returns.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  void* host = dlopen(argv[1], RTLD_NOW);
  auto openPlugin = host ? reinterpret_cast<int (*)()>(dlsym(host, "qv_runpath_open_plugin")) : nullptr;
  std::printf("%d\n", openPlugin ? openPlugin() : -1);
  return 0;
}
