/*
 * Writes and removes the registration of the control under the ClassesRoot hive through
 * platform::Registry, and exports the C entry points a host calls to register, unregister or ask
 * whether the library may be unloaded. register_server builds every key and value from
 * kTypeLibrary and kProgId. unregister_server deletes the five top-level keys that register_server
 * creates. A process-wide atomic count, moved by control_created and control_destroyed, decides
 * the answer of DllCanUnloadNow. The exported functions open the default registry themselves and
 * turn any exception into E_UNEXPECTED.
 */
#include "control/host/registration.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

#include "control/host/ivellum_table.h"
#include "platform/registry/registry.h"

namespace vellum::host {

namespace {

using platform::Hive;

// Returned by DllCanUnloadNow while at least one control is still alive.
constexpr HRESULT S_FALSE = 1;
// The standard marshaller of dual interfaces described by a type library.
constexpr const char* kTypeLibMarshaller = "{00020424-0000-0000-C000-000000000046}";

std::string clsid_key() { return std::string("CLSID\\") + kTypeLibrary.coclass_guid; }
std::string typelib_key() { return std::string("TypeLib\\") + kTypeLibrary.library_guid; }
std::string interface_key(const char* guid) { return std::string("Interface\\") + guid; }

// The empty value name addresses the key's default value.
void set_default(platform::Registry& r, const std::string& key, const std::string& value) {
  r.write_string(Hive::ClassesRoot, key, "", value);
}

std::filesystem::path this_library_path() {
  // The file that holds this code: the control library (or a test program linking it).
  Dl_info info{};
  // dladdr resolves the loaded file that contains DllRegisterServer; if it fails or gives no file
  // name, the result is an empty path.
  if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 || !info.dli_fname) return {};
  return std::filesystem::absolute(info.dli_fname);
}

}  // namespace

namespace {
// Atomic, so controls created and destroyed on different threads keep the count exact.
std::atomic<int32_t> live_control_count{0};
}  // namespace

int32_t live_controls() { return live_control_count.load(); }
void control_created() { ++live_control_count; }
void control_destroyed() { --live_control_count; }

void register_server(platform::Registry& r, const std::filesystem::path& library_path) {
  const TypeLibraryIdentity& id = kTypeLibrary;
  // For example, major 1 and minor 0 give "1.0"; the same text names the TypeLib subkey and each
  // interface's "Version" value.
  const std::string version = std::to_string(id.major) + "." + std::to_string(id.minor);
  const std::string clsid = clsid_key();
  set_default(r, clsid, id.coclass_help);
  set_default(r, clsid + "\\InprocServer32", library_path.string());
  r.write_string(Hive::ClassesRoot, clsid + "\\InprocServer32", "ThreadingModel", id.threading_model);
  set_default(r, clsid + "\\ProgID", kProgId);
  set_default(r, clsid + "\\TypeLib", id.library_guid);
  set_default(r, clsid + "\\Version", version);
  // Created with no value: the key's presence alone marks the class.
  r.create_key(Hive::ClassesRoot, clsid + "\\Control");
  set_default(r, clsid + "\\MiscStatus", "0");
  // Written in decimal, so 0x12000 becomes "73728".
  set_default(r, clsid + "\\MiscStatus\\1", std::to_string(id.misc_status));
  set_default(r, clsid + "\\ToolboxBitmap32", library_path.string() + ", 0");

  set_default(r, kProgId, id.coclass_help);
  set_default(r, std::string(kProgId) + "\\CLSID", id.coclass_guid);

  // The version is a subkey, so unregister_server deletes the whole TypeLib key, including every
  // version.
  const std::string typelib = typelib_key() + "\\" + version;
  set_default(r, typelib, id.library_name);
  set_default(r, typelib + "\\409\\linux", library_path.string());
  set_default(r, typelib + "\\FLAGS", "0");

  // The dispatch interface and the events interface each get the same four entries.
  for (auto [name, guid] : {std::pair{id.interface_name, id.interface_guid}, std::pair{id.events_name, id.events_guid}}) {
    const std::string key = interface_key(guid);
    set_default(r, key, name);
    set_default(r, key + "\\ProxyStubClsid32", kTypeLibMarshaller);
    set_default(r, key + "\\TypeLib", id.library_guid);
    r.write_string(Hive::ClassesRoot, key + "\\TypeLib", "Version", version);
  }
}

void unregister_server(platform::Registry& r) {
  r.delete_key(Hive::ClassesRoot, clsid_key());
  r.delete_key(Hive::ClassesRoot, kProgId);
  r.delete_key(Hive::ClassesRoot, typelib_key());
  r.delete_key(Hive::ClassesRoot, interface_key(kTypeLibrary.interface_guid));
  r.delete_key(Hive::ClassesRoot, interface_key(kTypeLibrary.events_guid));
}

}  // namespace vellum::host

using vellum::host::HRESULT;

extern "C" HRESULT DllRegisterServer() {
  try {
    platform::Registry registry = platform::Registry::open_default();
    vellum::host::register_server(registry, vellum::host::this_library_path());
    return vellum::host::S_OK;
  } catch (...) {
    return vellum::host::E_UNEXPECTED;
  }
}

extern "C" HRESULT DllUnregisterServer() {
  try {
    platform::Registry registry = platform::Registry::open_default();
    vellum::host::unregister_server(registry);
    return vellum::host::S_OK;
  } catch (...) {
    return vellum::host::E_UNEXPECTED;
  }
}

extern "C" HRESULT DllInstall(int32_t install, const char*) {
  // Any nonzero value registers; zero unregisters.
  return install ? DllRegisterServer() : DllUnregisterServer();
}

extern "C" HRESULT DllCanUnloadNow() {
  return vellum::host::live_controls() == 0 ? vellum::host::S_OK : vellum::host::S_FALSE;
}
