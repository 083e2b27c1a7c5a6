#include "platform/http/url_encoding.h"

namespace platform {

namespace {

bool alphanumeric(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

template <typename Keep>
std::string encode(std::string_view bytes, Keep keep, bool space_as_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const unsigned char c : bytes) {
    if (keep(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && space_as_plus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string percent_encode(std::string_view bytes) {
  return encode(bytes, [](unsigned char c) { return alphanumeric(c) || c == '-' || c == '_' || c == '.' || c == '~'; },
                false);
}

std::string form_encode(std::string_view bytes) {
  return encode(bytes, [](unsigned char c) { return alphanumeric(c) || c == '*' || c == '-' || c == '.' || c == '_'; },
                true);
}

}  // namespace platform
