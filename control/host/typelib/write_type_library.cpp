// vellum-typelib: writes the control's type-library description (see type_library.h) to the file
// named by its one argument, or to standard output.

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

#include "control/host/type_library.h"

int main(int argc, char** argv) {
  try {
    std::string description = vellum::host::type_library_description();
    if (argc < 2) {
      std::cout << description;
      return 0;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << description;
    if (!out.flush()) {
      std::fprintf(stderr, "vellum-typelib: cannot write %s\n", argv[1]);
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vellum-typelib: %s\n", e.what());
    return 1;
  }
}
