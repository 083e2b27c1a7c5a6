#include "control/common/list_index.h"

#include <locale.h>

#include <cctype>
#include <cwctype>

#include "platform/base/error.h"
#include "platform/codepage/utf8.h"

namespace vellum::common {

namespace {

// The UTF-8 text as code points; a byte that starts no valid sequence stands for itself.
std::u32string code_points(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const std::string_view rest = std::string_view(s).substr(i);
    const size_t length = platform::utf8_sequence_length(rest);
    if (length == 0) {
      out.push_back(static_cast<unsigned char>(s[i]));
      ++i;
    } else {
      out.push_back(platform::utf8_code_point(rest.substr(0, length)));
      i += length;
    }
  }
  return out;
}

// Case-insensitive equality of two UTF-8 texts, letters of every script folded by the UTF-8
// locale's rules (not the process's current locale).
bool same_ignoring_case(const std::string& a, const std::string& b) {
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

}  // namespace

std::string list_index_message(int64_t index) {
  return "List index out of bounds (" + std::to_string(index) + ")";
}

const std::string& list_at(const std::vector<std::string>& list, int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(list.size())) {
    throw platform::Error(platform::ErrorKind::Argument, list_index_message(index));
  }
  return list[static_cast<size_t>(index)];
}

int64_t held_voucher_index(const std::vector<std::string>& numbers, const std::string& voucher_no) {
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (same_ignoring_case(numbers[i], voucher_no)) return static_cast<int64_t>(i);
  }
  return -1;
}

}  // namespace vellum::common
