// Feeds arbitrary bytes to the name map parser and looks names up in what it accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/error.h"
#include "platform/dynlib/dll_name_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto map =
        platform::dynlib_detail::DllNameMap::parse(text, "/system", "dllmap.conf");
    for (std::string_view name : {"HTPKCS11.dll", "x.dll", "C:\\Windows\\system32\\X.dll", ""})
      (void)map.lookup(name);
    (void)map.lookup(text.substr(0, text.find('=')));
  } catch (const platform::Error&) {
  }
  (void)platform::dynlib_detail::shared_object_name(text);
  return 0;
}
