// fontconfig keeps its font lists for the life of the process, and Pango loads them on a thread
// of its own, so they cannot be released safely at exit. The leak checker of the sanitizer build
// is told to leave allocations made inside fontconfig alone; every other leak is still reported.

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
