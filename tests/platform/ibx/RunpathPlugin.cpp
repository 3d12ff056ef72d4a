// The plugin RunpathHost.cpp opens.
extern "C" __attribute__((visibility("default"))) int qv_runpath_plugin_answer() { return 42; }
