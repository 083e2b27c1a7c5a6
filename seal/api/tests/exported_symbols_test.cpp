#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The names of the defined global and weak symbols in a 64-bit ELF file's dynamic symbol table.
std::set<std::string> exported_symbols(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_GT(image.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  EXPECT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), image.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  std::set<std::string> names;
  for (const auto& section : sections) {
    if (section.sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr& strings = sections.at(section.sh_link);
    for (std::size_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size; offset += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, image.data() + section.sh_offset + offset, sizeof symbol);
      const int binding = ELF64_ST_BIND(symbol.st_info);
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      names.insert(image.data() + strings.sh_offset + symbol.st_name);
    }
  }
  return names;
}

TEST(PelorfinLibrary, ExportsExactlyThe23SealFunctions) {
  const std::set<std::string> expected = {
      "CSS_SignData",          "CSS_VerifyData",         "CSS_VerifyDataEx",       "CSS_VerifyData2",
      "CSS_VerifyStamp",       "CSS_VerifyCert",         "CSS_GetSignInfo",        "CSS_GetCert",
      "CSS_GetCertItemInfo",   "CSS_InitVerifyAddress",  "CSS_GetErrorMsg",        "CSS_UK_GetErrorMsg",
      "CSS_UK_ConnectDev",     "CSS_UK_DisconnectDev",   "CSS_UK_VerifyPin",       "CSS_UK_ClearPinCache",
      "CSS_UK_GetCertInfo",    "CSS_UK_GetAllStampName", "CSS_UK_GetStamp",        "CSS_UK_AddStamp",
      "CSS_UK_DelStamp",       "CSS_UK_SetAdditionalInfo", "CSS_UK_GetAdditionalInfo",
  };
  ASSERT_EQ(expected.size(), 23u);
  EXPECT_EQ(exported_symbols(PELORFIN_LIBRARY_PATH), expected);
}

}  // namespace
