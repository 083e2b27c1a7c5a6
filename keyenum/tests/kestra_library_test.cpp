// libkestra.so as a loader and a C caller see it.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "keyenum/kestra.h"
#include "testkit/core/elf_dynamic.h"

extern "C" {
extern int32_t (*const kestra_probe_from_c)(void);
extern int32_t (*const kestra_list_from_c)(char*, char*, const char*);
extern int32_t (*const kestra_sized_list_from_c)(char*, uint32_t, char*, uint32_t, const char*);
std::size_t kestra_seen_from_c(void);
}

namespace {

// Reads the built library's dynamic section: exactly these three symbols are exported, and the
// soname carries the 1 suffix.
TEST(KestraLibrary, ExportsOnlyItsEntryPointsUnderAVersionedName) {
  const testkit::ElfDynamic library = testkit::read_elf_dynamic(KESTRA_LIBRARY_PATH);
  EXPECT_EQ(library.exports, (std::set<std::string>{"initUkey", "getKeyList", "getKeyListSized"}));
  EXPECT_EQ(library.soname, "libkestra.so.1");
}

TEST(KestraLibrary, HeaderCompiledAsCNamesTheSameEntryPoints) {
  EXPECT_EQ(kestra_probe_from_c, &initUkey);
  EXPECT_EQ(kestra_list_from_c, &getKeyList);
  EXPECT_EQ(kestra_sized_list_from_c, &getKeyListSized);
  // kestra_seen_from_c sums KESTRA_NO_KEY and KESTRA_LIST_TOO_LONG as the C compile sees them, so
  // 610 checks that both values agree with the C++ side.
  EXPECT_EQ(kestra_seen_from_c(), std::size_t{602 + 8});
}

}  // namespace
