#pragma once
// What a built shared library shows a loader: its SONAME and the names it exports, read from
// the dynamic section and dynamic symbol table of a 64-bit ELF file.

#include <filesystem>
#include <set>
#include <string>

namespace testkit {

struct ElfDynamic {
  std::string soname;                // empty when the file names none
  std::set<std::string> exports;     // defined dynamic symbols that are not local
};

// Throws std::runtime_error when the file is not a well-formed 64-bit ELF file.
ElfDynamic read_elf_dynamic(const std::filesystem::path& path);

}  // namespace testkit
