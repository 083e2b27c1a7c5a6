// Arbitrary text must decode under every policy without fault (the strict ones may refuse it
// with platform::Error), and any bytes must come back through the encoder and each decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/error.h"
#include "platform/text/base64_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::Base64Policy;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string text = platform::encode_base64_text(input);
  for (Base64Policy policy : {Base64Policy::SkipNonAlphabet, Base64Policy::SealLibrary, Base64Policy::SkipWhitespace,
                              Base64Policy::Canonical}) {
    try {
      if (platform::decode_base64(input, policy).size() > size) std::abort();
    } catch (const platform::Error&) {
      if (policy == Base64Policy::SkipNonAlphabet || policy == Base64Policy::SealLibrary) std::abort();
    }
    const std::string& back = policy == Base64Policy::Canonical ? platform::encode_base64(input) : text;
    if (platform::decode_base64(back, policy) != input) std::abort();
  }
  return 0;
}
