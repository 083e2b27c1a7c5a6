/*
 * Exercises DynLib with real shared objects: two builds of the probe library, a SoftHSM PKCS#11
 * module and the system's libz. Tests write a map into a TempDir used as the system directory,
 * either with add_dll_mapping or by hand, load by Windows name, and tell which file came in by
 * calling its probe_name export. Others check the kind and text of errors, that moves hand over
 * ownership so a library stays mapped while some DynLib holds it, and that the overloads without a
 * folder read machine().system_dir.
 */
#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/base/error.h"
#include "platform/paths/paths.h"
#include "testkit/core/scoped_env.h"
#include "testkit/core/temp_dir.h"
#include "testkit/softhsm/softhsm_token.h"

#include <p11-kit/pkcs11.h>

namespace platform {
namespace {

// Paths of the two probe builds, supplied by the build as macros; the tests expect probe_name to
// answer "a" for the first and "b" for the second.
const std::string kProbeA = PROBE_A_PATH;
const std::string kProbeB = PROBE_B_PATH;

// Names the probe build a DynLib holds. A library without the export gives a marker string instead
// of a call through a null pointer.
std::string probe_of(const DynLib& library) {
  auto probe_name = library.function<const char*()>("probe_name");
  return probe_name ? probe_name() : "(no probe_name)";
}

// RTLD_NOLOAD makes dlopen return a handle only when the file is already mapped in this process,
// without loading it. The extra reference it takes is dropped at once so the check does not keep
// the library alive.
bool loaded_in_process(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

TEST(DynLib, MappedPkcs11ModuleResolvesItsFunctions) {
  testkit::SoftHsmToken token;
  testkit::TempDir system;
  // The module is registered under a vendor's Windows name, so loading goes through a map entry.
  add_dll_mapping(system.path(), "HTPKCS11.dll", testkit::SoftHsmToken::module_path());

  const DynLib library = DynLib::load("HTPKCS11.dll", system.path());
  // loaded_path reports the mapped file as written into the map.
  EXPECT_EQ(library.loaded_path(), testkit::SoftHsmToken::module_path().string());
  auto initialize = library.function<CK_RV(CK_VOID_PTR)>("C_Initialize");
  auto get_slot_list = library.function<CK_RV(CK_BBOOL, CK_SLOT_ID_PTR, CK_ULONG_PTR)>(
      "C_GetSlotList");
  auto finalize = library.function<CK_RV(CK_VOID_PTR)>("C_Finalize");
  ASSERT_NE(initialize, nullptr);
  ASSERT_NE(get_slot_list, nullptr);
  ASSERT_NE(finalize, nullptr);
  EXPECT_EQ(library.symbol("C_NoSuchFunction"), nullptr);

  // Twice, as key detection does: initialise, look, finalise.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(initialize(nullptr), CKR_OK);
    CK_ULONG count = 0;
    // Under the PKCS#11 standard, a null list with CK_TRUE asks only for the count of slots
    // holding a token; the SoftHsmToken fixture must supply at least one.
    EXPECT_EQ(get_slot_list(CK_TRUE, nullptr, &count), CKR_OK);
    EXPECT_GE(count, 1u);
    EXPECT_EQ(finalize(nullptr), CKR_OK);
  }
}

TEST(DynLib, ResolutionOrderPicksTheFirstCandidateThatLoads) {
  struct Case {
    const char* title;
    std::string map;                 // contents of dllmap.conf
    bool probe_b_as_system_library;  // copy probe b to <system>/libprobe.so
    std::string requested;
    std::string expected_probe;
  };
  const std::string full = "C:\\Windows\\system32\\Vendor\\Probe.dll";
  // Each case runs in a fresh folder. "whole path before base name" maps both keys and expects b,
  // so the whole-name entry wins. In "mapped file missing", the <system>/libprobe.so copy (b)
  // loads after the mapped path fails. "map before system library" shows a working entry beats
  // that copy. The last case passes a real path, which is opened as given.
  const Case cases[] = {
      {"base name, other case", "Probe.dll = " + kProbeA + "\n", false, "PROBE.DLL", "a"},
      {"whole path before base name",
       "Probe.dll = " + kProbeA + "\n" + full + " = " + kProbeB + "\n", false, full, "b"},
      {"whole path with other separators and case",
       "Probe.dll = " + kProbeA + "\n" + full + " = " + kProbeB + "\n", false,
       "c:/windows/SYSTEM32/vendor/probe.dll", "b"},
      {"unmapped path falls back to its base name", "Probe.dll = " + kProbeA + "\n", false,
       "D:\\elsewhere\\Probe.dll", "a"},
      {"mapped file missing: next candidate", "Probe.dll = /nonexistent/libx.so\n", true,
       "Probe.dll", "b"},
      {"map before system library", "Probe.dll = " + kProbeA + "\n", true, "Probe.dll", "a"},
      {"system library without map", "", true, "probe.dll", "b"},
      {"path of this machine", "", false, kProbeA, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    testkit::TempDir system;
    if (!c.map.empty()) std::ofstream(system / "dllmap.conf") << c.map;
    // libprobe.so is the system-directory name for any request whose base name is Probe.dll in any
    // case.
    if (c.probe_b_as_system_library)
      std::filesystem::copy_file(kProbeB, system / "libprobe.so");
    const DynLib library = DynLib::load(c.requested, system.path());
    EXPECT_EQ(probe_of(library), c.expected_probe);
    // windows_name keeps the requested spelling, not the spelling of the map.
    EXPECT_EQ(library.windows_name(), c.requested);
  }
  // open_path bypasses the map and opens the file directly.
  EXPECT_EQ(probe_of(DynLib::open_path(kProbeB)), "b");
}

TEST(DynLib, FallsBackToTheLoaderSearchByLibraryName) {
  testkit::TempDir system;
  // zlib's development package installs libz.so in the loader's default folders.
  const DynLib library = DynLib::load("Z.dll", system.path());
  EXPECT_EQ(library.loaded_path(), "libz.so");
  EXPECT_NE(library.symbol("zlibVersion"), nullptr);
}

TEST(DynLib, FailureNamesTheLibraryAndEveryPathTried) {
  testkit::TempDir system;
  // The map points at a file that does not exist, so every candidate fails: the mapped path,
  // <system>/libhtcspapi.so, and dlopen's own search for libhtcspapi.so.
  add_dll_mapping(system.path(), "HTCSPApi.dll", system / "missing" / "libht.so");
  EXPECT_FALSE(DynLib::try_load("HTCSPApi.dll", system.path()).has_value());
  try {
    DynLib::load("HTCSPApi.dll", system.path());
    FAIL() << "loaded";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::System);
    const std::string message = error.what();
    // The last part requires the bare dlopen name on its own indented line, followed by the
    // loader's reason.
    for (const std::string& part :
         {std::string("HTCSPApi.dll"), (system / "missing" / "libht.so").string(),
          (system / "libhtcspapi.so").string(), std::string("\n  libhtcspapi.so: ")})
      EXPECT_NE(message.find(part), std::string::npos) << part << " not in: " << message;
  }
  // The second name is 11 bytes with a NUL after "Probe.dll", which a C string would cut short.
  // Both names must be refused as Argument.
  for (std::string_view unusable : {std::string_view(""), std::string_view("Probe.dll\0x", 11)}) {
    try {
      DynLib::load(unusable, system.path());
      ADD_FAILURE() << "loaded";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::Argument);
    }
  }
  EXPECT_THROW(DynLib::open_path(""), Error);
  try {
    DynLib::open_path(system / "absent.so");
    FAIL() << "loaded";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::System);
    EXPECT_NE(std::string(error.what()).find((system / "absent.so").string()), std::string::npos);
  }

  // A broken map is a configuration fault, not "no such library".
  std::ofstream(system / "dllmap.conf", std::ios::app) << "broken line\n";
  // Unlike the nullopt it returned above for a library that would not load, try_load must throw
  // Format for the broken map.
  try {
    DynLib::try_load("HTCSPApi.dll", system.path());
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::Format);
  }
}

TEST(DynLib, UnloadsWhenTheLastOwnerDies) {
  testkit::TempDir system;
  add_dll_mapping(system.path(), "Probe.dll", kProbeB);
  // Probe b must not already be mapped, or the final check could not observe the unload.
  ASSERT_FALSE(loaded_in_process(kProbeB));
  {
    DynLib first = DynLib::load("Probe.dll", system.path());
    DynLib second = std::move(first);
    // The moved-from DynLib holds no library, so symbol finds nothing.
    EXPECT_EQ(first.symbol("probe_name"), nullptr);  // NOLINT: moved-from is empty by design
    EXPECT_EQ(probe_of(second), "b");
    DynLib third = DynLib::load(kProbeA, system.path());
    // Assigning over third must release probe a, which third held, before taking b; the check
    // below sees a unmapped.
    third = std::move(second);
    EXPECT_EQ(probe_of(third), "b");
    EXPECT_FALSE(loaded_in_process(kProbeA));
    EXPECT_TRUE(loaded_in_process(kProbeB));
  }
  // The last owner died at the closing brace, so the loader has dropped the only reference and
  // unmapped b.
  EXPECT_FALSE(loaded_in_process(kProbeB));
}

TEST(DynLib, WithoutAFolderUsesTheMachinesSystemDirectory) {
  testkit::TempDir root;
  // Only consulted if nothing read the layout before; keeps the test free of $HOME.
  testkit::ScopedEnv environment("VOUCHER_ROOT", (root / "machine").string());
  // machine() is process-wide state. The test saves it, points system_dir at the TempDir, and
  // restores it before asserting, so a failed expectation cannot leave the changed layout for
  // other tests.
  const MachineLayout saved = machine();
  MachineLayout layout = saved;
  layout.system_dir = root / "system";
  set_machine(layout);
  add_dll_mapping(layout.system_dir, "Probe.dll", kProbeA);
  std::optional<DynLib> library = DynLib::try_load("Probe.dll");
  const std::string loaded = library ? probe_of(*library) : "nothing";
  set_machine(saved);
  EXPECT_EQ(loaded, "a");
}

}  // namespace
}  // namespace platform
