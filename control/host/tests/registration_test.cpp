/*
 * Checks that register_server writes the control's class, ProgID, type-library and interface keys
 * under the classes-root hive of the registry it is given, and that unregister_server deletes them
 * again. It also checks that the exported entry points act on the default registry.
 * DllCanUnloadNow is expected to follow how many controls are alive.
 */
#include "control/host/registration.h"

#include <gtest/gtest.h>

#include "control/host/dispatch.h"
#include "control/host/ivellum_table.h"
#include "control/common/tests/machine_fixture.h"
#include "platform/registry/registry.h"

namespace vellum::host {
namespace {

using platform::Hive;

class RegistrationTest : public MachineFixture {};

TEST_F(RegistrationTest, RegisteringWritesClassTypeLibraryAndInterfacesAndUnregisteringRemovesThem) {
  // The registry is rooted in a directory under the fixture's temp_, so this test's writes stay
  // apart from the default registry that the entry-point test uses.
  platform::Registry registry(temp_ / "own-registry");
  register_server(registry, "/opt/voucher/lib/liborvex_vellum.so");

  const std::string clsid = std::string("CLSID\\") + kTypeLibrary.coclass_guid;
  struct Case {
    std::string key;
    const char* name;
    std::string value;
  };
  // Each row names a key, a value name ("" meaning the key's default value) and the expected
  // string. The same rows list the keys that unregistering must remove.
  const Case cases[] = {
      {clsid, "", "Vellum Control"},
      {clsid + "\\InprocServer32", "", "/opt/voucher/lib/liborvex_vellum.so"},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\ProgID", "", "Orvex_Vellum.Vellum"},
      {clsid + "\\TypeLib", "", kTypeLibrary.library_guid},
      {clsid + "\\MiscStatus\\1", "", "73728"},
      {"Orvex_Vellum.Vellum\\CLSID", "", kTypeLibrary.coclass_guid},
      {std::string("TypeLib\\") + kTypeLibrary.library_guid + "\\1.0", "", "Orvex_Vellum"},
      {std::string("Interface\\") + kTypeLibrary.interface_guid, "", "IVellum"},
      {std::string("Interface\\") + kTypeLibrary.events_guid + "\\TypeLib", "Version", "1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.name);
    EXPECT_EQ(registry.read_string(Hive::ClassesRoot, c.key, c.name), c.value);
  }
  // The Control subkey has no value to compare, so only its existence is checked. It is not in
  // cases, so the removal loop below does not check it.
  EXPECT_TRUE(registry.key_exists(Hive::ClassesRoot, clsid + "\\Control"));

  unregister_server(registry);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_FALSE(registry.key_exists(Hive::ClassesRoot, c.key));
  }
}

TEST_F(RegistrationTest, EntryPointsUseTheMachineRegistryAndCountLiveControls) {
  // DllRegisterServer takes no registry argument, so the test opens the default registry to see
  // what it wrote. The server path it records must name a file that exists.
  ASSERT_EQ(DllRegisterServer(), S_OK);
  platform::Registry registry = platform::Registry::open_default();
  const std::string server = std::string("CLSID\\") + kTypeLibrary.coclass_guid + "\\InprocServer32";
  std::optional<std::string> path = registry.read_string(Hive::ClassesRoot, server, "");
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(std::filesystem::exists(*path)) << *path;
  // DllInstall with 0 as its first argument is expected to unregister: afterwards the
  // InprocServer32 key is gone.
  ASSERT_EQ(DllInstall(0, ""), S_OK);
  EXPECT_FALSE(registry.key_exists(Hive::ClassesRoot, server));

  // DllCanUnloadNow answers S_OK while no control exists and 1 while the control made in the inner
  // scope is alive. Leaving that scope destroys the control and brings the answer back to S_OK.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  {
    auto control = create_vellum();
    EXPECT_EQ(DllCanUnloadNow(), 1);  // S_FALSE
  }
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace vellum::host
