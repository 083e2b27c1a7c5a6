/*
 * Unit tests for the file-level helpers. Escaping round-trips folded names, including separators,
 * dot entries, the escape character, control bytes and non-ASCII, with the 200-byte limit tested
 * at its exact edge. Malformed value files raise Error(Format) with the path in the message, and a
 * value file decodes only when it is complete to the byte.
 */
#include "platform/registry/registry_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/error.h"

namespace {

using namespace platform::registry_files;

TEST(RegistryFiles, NamesEscapeToSafeFileNamesAndBack) {
  struct Case {
    std::string name;
    std::string escaped;
  };
  // Each pair is a name and its expected escaped form. The round trip compares against the folded
  // name, since case is the only thing escaping loses.
  const std::vector<Case> cases = {
      {"Shell Folders", "shell folders"},
      {"a/b", "a%2Fb"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"100%", "100%25"},
      {std::string("x\0y\n", 4), "x%00y%0A"},
      {"\xE5\x87\xAD\xE8\xAF\x81", "\xE5\x87\xAD\xE8\xAF\x81"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    const std::string escaped = escape_name(fold_case(c.name));
    EXPECT_EQ(escaped, c.escaped);
    EXPECT_EQ(unescape_name(escaped), fold_case(c.name));
  }
  // 201 plain letters escape to 201 bytes, one over the limit, while 200 are accepted.
  EXPECT_THROW(escape_name(std::string(201, 'a')), platform::Error);
  EXPECT_NO_THROW(escape_name(std::string(200, 'a')));
}

TEST(RegistryFiles, DamagedValueFilesAreReportedNotMisread) {
  const std::vector<std::string> damaged = {
      "",
      "REG_SZ",
      "REG_SZ 1 1",
      "REG_SZ 1\nab",
      "REG_SZ x 1\nab",
      "REG_SZ -1 1\nab",
      "REG_SZ 01 1\nab",
      "REG_SZ 1 99999999999999\nab",
      "REG_SZ 1 1\nabc",            // longer than its header says
      "REG_SZ 3 0\nab",             // name cut short
      "REG_NONE 0 0\n",
      "REG_DWORD 1 2\nn\x01\x02",  // a number of 2 bytes
  };
  for (const auto& bytes : damaged) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    try {
      // The path only appears in the message; no file is opened.
      decode_value_file(bytes, "/r/v.x");
      ADD_FAILURE() << "accepted";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), platform::ErrorKind::Format);
      EXPECT_NE(std::string(e.what()).find("/r/v.x"), std::string::npos);
    }
  }
}

TEST(RegistryFiles, EveryTruncationOfAValueFileIsRefused) {
  // A name holding the header's own delimiters, data holding zeros and line breaks.
  const ValueFile value{ValueType::Binary, "a b\n3\n", std::string("\0\n\xFF 7", 5)};
  const std::string encoded = encode_value_file(value);
  const ValueFile back = decode_value_file(encoded, "/r/v.x");
  EXPECT_EQ(back.type, ValueType::Binary);
  EXPECT_EQ(back.name, value.name);
  EXPECT_EQ(back.data, value.data);
  // Every prefix is refused. Before the header's newline there is no header line, and after it the
  // remaining bytes fall short of the lengths the header states.
  for (std::size_t length = 0; length < encoded.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_THROW(decode_value_file(encoded.substr(0, length), "/r/v.x"), platform::Error);
  }
  EXPECT_THROW(decode_value_file(encoded + "x", "/r/v.x"), platform::Error);
}

}  // namespace
