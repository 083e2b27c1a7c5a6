/*
 * Compares voucher numbers case-insensitively by decoding UTF-8 and lowercasing each code point.
 * It also looks up list entries with a bounds check whose error text, "List index out of bounds",
 * callers match on.
 */
#include "control/documents/list_index.h"

#include <cctype>
#include <clocale>
#include <cwctype>
#include <locale.h>

#include "platform/base/error.h"

namespace vellum::documents {

namespace {

// The UTF-8 text as code points; a byte that starts no valid sequence stands for itself.
std::u32string code_points(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the count of continuation bytes: below 0x80 none; 0x80 to 0xBF (a stray
    // continuation) and 0xF8 upward are -1, which means invalid; otherwise 1, 2 or 3.
    const int extra = b < 0x80 ? 0 : b < 0xC0 ? -1 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : -1;
    // For 'é' (C3 A9): c = C3 & 1F = 3, then (3 << 6) | 29 = 0xE9.
    char32_t c = extra <= 0 ? b : b & (0x3F >> extra);
    bool valid = extra >= 0;
    for (int k = 1; valid && k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) valid = false;
      else c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!valid) {
      // A bad or truncated sequence yields its lead byte alone, and decoding resumes at the next
      // byte, so no byte is dropped.
      out.push_back(b);
      ++i;
    } else {
      out.push_back(c);
      i += 1 + extra;
    }
  }
  return out;
}

}  // namespace

bool same_voucher_number(const std::string& a, const std::string& b) {
  // Created once; if C.UTF-8 cannot be made this is 0 and only ASCII letters are lowercased.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  auto fold = [](const std::string& s) {
    std::u32string folded = code_points(s);
    for (char32_t& c : folded) {
      c = utf8 ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8))
               : (c < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(c))) : c);
    }
    return folded;
  };
  return fold(a) == fold(b);
}


std::string list_index_message(int64_t index) {
  return "List index out of bounds (" + std::to_string(index) + ")";
}

const std::string& list_at(const std::vector<std::string>& list, int64_t index) {
  // Negative indices and an index equal to the size both raise.
  if (index < 0 || index >= static_cast<int64_t>(list.size())) {
    throw platform::Error(platform::ErrorKind::Argument, list_index_message(index));
  }
  return list[static_cast<size_t>(index)];
}

}  // namespace vellum::documents
