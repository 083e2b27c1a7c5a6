// bridge-echo-host: the bare native messaging host the bridge figures are compared with.
// Same framing (4-byte native-endian length + UTF-8 JSON) and the same JSON library as
// vellum-host, but no control behind it: "hello" gets a "ready" offering one method, "Echo",
// and every call is answered at once with its first argument.

#include <cstdint>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace {

bool read_message(std::string& text) {
  uint32_t length = 0;
  if (std::fread(&length, sizeof length, 1, stdin) != 1) return false;
  if (length > 1024 * 1024) return false;
  text.resize(length);
  return length == 0 || std::fread(text.data(), 1, length, stdin) == length;
}

void write_message(const nlohmann::json& message) {
  const std::string text = message.dump();
  const auto length = static_cast<uint32_t>(text.size());
  std::fwrite(&length, sizeof length, 1, stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  std::string text;
  while (read_message(text)) {
    const auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) continue;
    const std::string type = message.value("type", "");
    if (type == "hello") {
      write_message({{"type", "ready"},
                     {"version", 1},
                     {"members", nlohmann::json::array({{{"name", "Echo"},
                                                         {"kind", "method"},
                                                         {"params", {"BSTR"}},
                                                         {"result", "BSTR"}}})}});
    } else if (type == "call") {
      const auto& args = message.value("args", nlohmann::json::array());
      write_message({{"type", "result"}, {"id", message.value("id", 0)}, {"result", args.empty() ? nlohmann::json() : args[0]}});
    }
  }
  return 0;
}
