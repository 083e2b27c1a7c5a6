// Child process for the registry tests.
//   registry_test_helper write-sample <root>
//       writes the sample values the persistence test reads back, then exits.
//   registry_test_helper hammer <root> <fill character> <size> <count>
//       writes <count> times a string of <size> copies of <fill character> to the same value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

using platform::Hive;
using platform::Registry;

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string(argv[1]) == "write-sample") {
      Registry registry(argv[2]);
      registry.write_string(Hive::CurrentUser,
                            "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            "Personal", "C:\\Users\\\xE5\x87\xBA\xE7\xBA\xB3\\Documents");
      registry.write_dword(Hive::LocalMachine, "SOFTWARE\\Voucher\\Server", "Port", 0xA1B2C3D4u);
      registry.write_binary(Hive::CurrentUser, "Software\\Voucher", "Blob", {0x00, 0xFF, 0x00, 0x7F});
      return 0;
    }
    if (argc == 6 && std::string(argv[1]) == "hammer") {
      Registry registry(argv[2]);
      const std::string value(std::strtoul(argv[4], nullptr, 10), argv[3][0]);
      const unsigned long count = std::strtoul(argv[5], nullptr, 10);
      for (unsigned long i = 0; i < count; ++i) registry.write_string(Hive::CurrentUser, "Software\\Race", "Shared", value);
      return 0;
    }
    std::fprintf(stderr, "usage: registry_test_helper write-sample <root> | hammer <root> <char> <size> <count>\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "registry_test_helper: %s\n", e.what());
    return 1;
  }
}
