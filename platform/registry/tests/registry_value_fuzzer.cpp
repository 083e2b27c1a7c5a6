// Arbitrary bytes as a value file: decoding either refuses them with platform::Error or gives a
// value that encodes back to exactly the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/base/error.h"
#include "platform/registry/registry_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    auto value = platform::registry_files::decode_value_file(bytes, "fuzz");
    if (platform::registry_files::encode_value_file(value) != bytes) std::abort();
  } catch (const platform::Error&) {
  }
  return 0;
}
