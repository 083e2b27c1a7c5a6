// Arbitrary bytes through the certificate decoding the key enumeration relies on.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/error.h"
#include "platform/csp/certificate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is decoded and, if decoding succeeds, passed through all three accessors. A
  // platform::Error from malformed bytes is expected and swallowed, so only crashes or other
  // exceptions surface.
  try {
    auto certificate = platform::csp::decode_certificate(std::vector<uint8_t>(data, data + size));
    platform::csp::serial_number_stored(certificate.get());
    platform::csp::simple_display_name(certificate.get());
    platform::csp::authority_key_identifier(certificate.get());
  } catch (const platform::Error&) {
  }
  return 0;
}
