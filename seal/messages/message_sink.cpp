#include "seal/messages/message_sink.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/codepage/codepage.h"

namespace seal::messages {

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
    const std::string line = std::string(caption) + ": " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  } catch (...) {
  }
}

}  // namespace seal::messages
