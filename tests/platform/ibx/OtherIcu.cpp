// Stands for another ICU than the installed one, loaded before it: named libicuuc.so.65, without
// the libraries and entry points of a real one.
extern "C" __attribute__((visibility("default"))) int qv_other_icu_version() { return 65; }
