#include "seal/messages/message_sink.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/codepage/codepage.h"

namespace seal::messages {

namespace {

// Texts come from the seal server too: on a terminal, control characters (C0, DEL and the C1
// range U+0080..U+009F) could move the cursor, rewrite earlier lines or change the terminal's
// settings, so each becomes '?'.
std::string terminal_safe(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      out += '?';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

using SinkFunction = std::int32_t (*)(const char* text, const char* caption, std::uint32_t style);

void show_message(std::string_view text, std::string_view caption, std::uint32_t style) noexcept {
  try {
    auto sink = reinterpret_cast<SinkFunction>(dlsym(RTLD_DEFAULT, kSinkSymbol));
    if (sink != nullptr) {
      const std::string text_gbk = platform::utf8_to_gbk(text);
      const std::string caption_gbk = platform::utf8_to_gbk(caption);
      sink(text_gbk.c_str(), caption_gbk.c_str(), style);
      return;
    }
    const std::string line = terminal_safe(caption) + ": " + terminal_safe(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  } catch (...) {
  }
}

}  // namespace seal::messages
