#pragma once
// The one table of result codes and their texts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace seal::api {

struct ErrorText {
  std::int32_t code;
  std::string_view utf8;
};

// Every code of enum css_result with its text, in UTF-8.
std::span<const ErrorText> error_texts();
// The GBK bytes of a code's text (at most 30 bytes), or nothing for codes outside the table.
std::optional<std::string> error_text_gbk(std::int32_t code);

}  // namespace seal::api
