/*
 * Checks the name map parser and writer against real files, each test in its own TempDir so map
 * files never carry over between cases. DllNameMap::read loads <folder>/dllmap.conf, lookup
 * answers a name with an optional path, shared_object_name turns a Windows name into lib<base>.so,
 * and add_dll_mapping rewrites the file. The tests pin down the matching rules: case and separator
 * differences are ignored, a later line wins, relative paths are taken from the folder, and
 * malformed lines raise Format errors that cite their line.
 */
#include "platform/dynlib/dll_name_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/base/error.h"
#include "platform/dynlib/dynlib.h"
#include "testkit/core/temp_dir.h"

namespace platform::dynlib_detail {
namespace {

// Binary mode keeps the "\r" of a CRLF line, so the parser sees the bytes exactly as given.
void write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Reads the file back byte for byte, so the test can compare the exact text add_dll_mapping wrote.
std::string read(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::stringstream buffer;
  buffer << stream.rdbuf();
  return buffer.str();
}

TEST(DllNameMap, NamesCompareWithoutCaseOrSeparatorDifferences) {
  testkit::TempDir dir;
  write(dir / "dllmap.conf",
        "# keys of the vendors\n"
        "\n"
        "  HTPKCS11.dll\t=  /opt/a/libht.so  \r\n"
        "C:\\Windows\\system32\\WatchData\\Watchdata CSP v3.3\\wdpkcs.dll = /opt/wd.so\n"
        "   # indented comment = not an entry\n"
        "relative.dll = sub/librel.so\n"
        "twice.dll = /first.so\n"
        "TWICE.DLL = /second.so\n");
  const DllNameMap map = DllNameMap::read(dir.path());
  struct Case {
    const char* name;
    std::optional<std::filesystem::path> expected;
  };
  // "wdpkcs.dll" finds nothing because the map holds only the whole path and lookup matches whole
  // names. "# indented comment" shows the commented line made no entry even though it holds "=".
  // "HTPKCS11" shows the extension is part of the name.
  const Case cases[] = {
      {"HTPKCS11.dll", "/opt/a/libht.so"},
      {"htpkcs11.DLL", "/opt/a/libht.so"},
      {"c:/windows/SYSTEM32/watchdata/watchdata csp v3.3/WDPKCS.dll", "/opt/wd.so"},
      {"wdpkcs.dll", std::nullopt},
      {"relative.dll", dir / "sub/librel.so"},
      {"twice.dll", "/second.so"},
      {"# indented comment", std::nullopt},
      {"HTPKCS11", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map.lookup(c.name), c.expected);
  }
}

TEST(DllNameMap, MissingFileIsEmptyAndMalformedLinesAreFormatErrors) {
  testkit::TempDir dir;
  // No dllmap.conf exists yet, so the read must give an empty map rather than throw.
  EXPECT_EQ(DllNameMap::read(dir.path()).lookup("x.dll"), std::nullopt);

  const char* bad_lines[] = {"no equals sign here", "= /path/without/name.so", "name.dll =   "};
  for (const char* line : bad_lines) {
    SCOPED_TRACE(line);
    write(dir / "dllmap.conf", std::string("ok.dll = /ok.so\n") + line + "\n");
    try {
      DllNameMap::read(dir.path());
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::Format);
      EXPECT_NE(std::string(error.what()).find("line 2"), std::string::npos) << error.what();
    }
  }
}

TEST(DllNameMap, SharedObjectNamesFollowTheBaseName) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // Only the part after the last separator counts. It is lowered, and a final ".dll" is dropped in
  // any case. Other extensions stay, so "Viewer.ocx" becomes libviewer.ocx.so, while "kernel32"
  // has nothing to drop.
  const Case cases[] = {
      {"HTPKCS11.dll", "libhtpkcs11.so"},
      {"C:\\Windows\\system32\\GEA20079.DLL", "libgea20079.so"},
      {"d:/x/XTXAppCOM.dll", "libxtxappcom.so"},
      {"kernel32", "libkernel32.so"},
      {"Viewer.ocx", "libviewer.ocx.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shared_object_name(c.name), c.expected);
  }
}

TEST(AddDllMapping, ReplacesTheSameNameAndKeepsEverythingElse) {
  testkit::TempDir dir;
  // Neither folder level exists yet, so the first call must create both.
  const auto system_dir = dir / "new" / "system";
  add_dll_mapping(system_dir, "HTPKCS11.dll", "/old.so");
  // Lines appended by hand check that comments and other entries survive the later rewrites.
  std::ofstream(system_dir / "dllmap.conf", std::ios::app) << "# note\nother.dll = /other.so\n";
  add_dll_mapping(system_dir, "htpkcs11.DLL", "/new.so");
  add_dll_mapping(system_dir, "C:\\Windows\\system32\\X.dll", "/x.so");

  // The old HTPKCS11 line is gone, and its replacement is written with the caller's spelling at
  // the end, followed by the new entry.
  EXPECT_EQ(read(system_dir / "dllmap.conf"),
            "# note\nother.dll = /other.so\nhtpkcs11.DLL = /new.so\n"
            "C:\\Windows\\system32\\X.dll = /x.so\n");
  const DllNameMap map = DllNameMap::read(system_dir);
  EXPECT_EQ(map.lookup("HTPKCS11.dll"), std::filesystem::path("/new.so"));
  EXPECT_EQ(map.lookup("c:/windows/system32/x.dll"), std::filesystem::path("/x.so"));
  // Only dllmap.conf may remain, so the temporary file of the whole-file write must have been
  // renamed.
  for (const auto& entry : std::filesystem::directory_iterator(system_dir))
    EXPECT_EQ(entry.path().filename(), "dllmap.conf") << "scratch file left behind";

  // An empty name, a name holding "=" and a name holding a line break cannot form one "name =
  // path" line, so each call throws.
  for (const char* bad : {"", "a=b.dll", "two\nlines.dll"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(add_dll_mapping(system_dir, bad, "/x.so"), Error);
  }
}

}  // namespace
}  // namespace platform::dynlib_detail
