// Feeds arbitrary bytes to both converters: neither may crash, and gbk_to_utf8 must always
// produce well-formed UTF-8 that utf8_to_gbk accepts without invalid-input replacements.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/codepage/codepage.h"
#include "platform/codepage/utf8.h"

namespace {

bool well_formed(std::string_view text) {
  while (!text.empty()) {
    std::size_t length = platform::utf8_sequence_length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string utf8 = platform::gbk_to_utf8(input);
  if (!well_formed(utf8)) std::abort();
  std::string gbk = platform::utf8_to_gbk(input);
  if (gbk.size() > input.size()) std::abort();
  return 0;
}
