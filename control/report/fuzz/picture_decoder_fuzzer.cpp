// Any bytes either decode into a picture whose pixel count matches its size or fail with
// platform::Error; nothing else may happen.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "control/report/picture_decoder.h"
#include "platform/base/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    report_engine::Picture p =
        report_engine::decode_picture(std::string_view(reinterpret_cast<const char*>(data), size));
    if (p.width <= 0 || p.height <= 0 || p.pixels.size() != static_cast<size_t>(p.width) * p.height) std::abort();
  } catch (const platform::Error&) {
  }
  return 0;
}
