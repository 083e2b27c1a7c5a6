/*
 * Loads a whole 64-bit ELF file into memory and walks its section headers to find the dynamic
 * symbol table and the dynamic section. Image holds the bytes and does every bounds-checked read,
 * turning any short or malformed read into a runtime_error that names the file. read_elf_dynamic
 * copies all section headers first, so each SHT_DYNSYM or SHT_DYNAMIC section can reach its string
 * table through sh_link. It then collects the defined non-local symbol names and the SONAME.
 */
#include "testkit/core/elf_dynamic.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace testkit {
namespace {

class Image {
 public:
  explicit Image(const std::filesystem::path& path) : path_(path.string()) {
    std::ifstream file(path, std::ios::binary);
    if (!file) fail("cannot be read");
    bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  template <class T>
  T at(std::size_t offset) const {
    // The offset > size test comes first so that size - offset never wraps; e.g. with size 100,
    // offset 96 and an 8-byte T, only 4 bytes remain and the read fails.
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) fail("is cut short");
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof value);
    return value;
  }

  std::string text_at(std::size_t offset) const {
    if (offset >= bytes_.size()) fail("has a name outside the file");
    const char* start = bytes_.data() + offset;
    // Searching only up to the file's end keeps a name without a terminator from running past the
    // buffer.
    const void* end = std::memchr(start, '\0', bytes_.size() - offset);
    if (!end) fail("has an unterminated name");
    return std::string(start, static_cast<const char*>(end));
  }

  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error(path_ + ": ELF file " + why);
  }

 private:
  std::string path_;
  std::vector<char> bytes_;
};

}  // namespace

ElfDynamic read_elf_dynamic(const std::filesystem::path& path) {
  const Image image(path);
  const auto header = image.at<Elf64_Ehdr>(0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    image.fail("is not 64-bit ELF");
  std::vector<Elf64_Shdr> sections;
  for (std::size_t i = 0; i < header.e_shnum; ++i)
    sections.push_back(image.at<Elf64_Shdr>(header.e_shoff + i * sizeof(Elf64_Shdr)));
  const auto strings_of = [&](const Elf64_Shdr& section) -> const Elf64_Shdr& {
    if (section.sh_link >= sections.size()) image.fail("links a missing string table");
    return sections[section.sh_link];
  };

  ElfDynamic result;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type == SHT_DYNSYM) {
      const Elf64_Shdr& strings = strings_of(section);
      // The bound stops before a partial trailing entry, so when sh_size is not a multiple of the
      // entry size the leftover bytes are ignored.
      for (std::size_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size; offset += sizeof(Elf64_Sym)) {
        const auto symbol = image.at<Elf64_Sym>(section.sh_offset + offset);
        // Global, weak and GNU-unique symbols (the C++ runtime's template statics) all bind
        // across libraries; only local ones stay inside.
        if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_BIND(symbol.st_info) == STB_LOCAL) continue;
        result.exports.insert(image.text_at(strings.sh_offset + symbol.st_name));
      }
    } else if (section.sh_type == SHT_DYNAMIC) {
      const Elf64_Shdr& strings = strings_of(section);
      for (std::size_t offset = 0; offset + sizeof(Elf64_Dyn) <= section.sh_size; offset += sizeof(Elf64_Dyn)) {
        const auto entry = image.at<Elf64_Dyn>(section.sh_offset + offset);
        if (entry.d_tag == DT_NULL) break;
        if (entry.d_tag == DT_SONAME) result.soname = image.text_at(strings.sh_offset + entry.d_un.d_val);
      }
    }
  }
  return result;
}

}  // namespace testkit
