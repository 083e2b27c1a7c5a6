/* A tiny shared library for the loader tests: it reports which build of it was loaded. */
__attribute__((visibility("default"))) const char* probe_name(void) { return PROBE_NAME; }
