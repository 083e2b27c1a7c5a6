// The seal picture is drawn with Pango, whose fontconfig font lists live for the life of the
// process and cannot be released safely at exit. In the sanitizer build the leak checker is told
// to leave allocations made inside fontconfig alone; every other leak is still reported. (The
// function is only ever called by the leak checker.)

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
