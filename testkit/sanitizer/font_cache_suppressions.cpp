// fontconfig keeps its font lists for the life of the process, and Pango loads them on a thread
// of its own, so they cannot be released safely at exit. The leak checker of the sanitizer build
// is told to leave allocations made inside fontconfig alone; every other leak is still reported.
// Only the leak checker calls this function, so it must stay visible in the executable.

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
