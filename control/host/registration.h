#pragma once
// Registration of the control as an in-process server, kept by the registry layer under
// HKEY_CLASSES_ROOT (the GUIDs are those of kTypeLibrary):
//
//   CLSID\{coclass}                   (default) "Vellum Control"
//     InprocServer32                  (default) <library path>, ThreadingModel "Apartment"
//     ProgID                          (default) "Orvex_Vellum.Vellum"
//     TypeLib                         (default) {type library}
//     Version                         (default) "1.0"
//     Control                         (key only: the class is a control)
//     MiscStatus                      (default) "0"; MiscStatus\1 (default) "73728" (0x12000)
//     ToolboxBitmap32                 (default) "<library path>, 0"
//   Orvex_Vellum.Vellum               (default) "Vellum Control"; CLSID (default) {coclass}
//   TypeLib\{type library}\1.0        (default) "Orvex_Vellum"; 409\linux (default) <library path>;
//                                     FLAGS (default) "0"
//   Interface\{IVellum}, Interface\{IVellumEvents}
//                                     (default) the interface name; TypeLib (default) {type library},
//                                     "Version" "1.0"
//
// The entry points DllRegisterServer, DllUnregisterServer, DllInstall and DllCanUnloadNow are
// exported with C linkage and work on the machine's registry (platform::Registry::open_default).

#include <cstdint>
#include <filesystem>

#include "control/host/common_names.h"

namespace platform {
class Registry;
}

namespace vellum::host {

inline constexpr const char* kProgId = "Orvex_Vellum.Vellum";

void register_server(platform::Registry& registry, const std::filesystem::path& library_path);
void unregister_server(platform::Registry& registry);

// Number of controls alive in the process, kept by TVellum's constructor and destructor.
int32_t live_controls();
void control_created();
void control_destroyed();

}  // namespace vellum::host

extern "C" {
// Registers the control with the path of the library that holds it. S_OK or E_UNEXPECTED.
vellum::host::HRESULT DllRegisterServer();
// Removes what DllRegisterServer wrote. S_OK or E_UNEXPECTED.
vellum::host::HRESULT DllUnregisterServer();
// install != 0: DllRegisterServer, else DllUnregisterServer; the command line is not used.
vellum::host::HRESULT DllInstall(int32_t install, const char* command_line);
// S_OK (0) when no control is alive, else S_FALSE (1).
vellum::host::HRESULT DllCanUnloadNow();
}
