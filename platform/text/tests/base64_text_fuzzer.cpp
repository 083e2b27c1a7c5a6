// Arbitrary text must decode without fault, and any bytes must come back through
// encode_base64_text -> decode_base64_text unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text/base64_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string decoded = platform::decode_base64_text(input);
  if (decoded.size() > size) std::abort();
  if (platform::decode_base64_text(platform::encode_base64_text(input)) != input) std::abort();
  return 0;
}
