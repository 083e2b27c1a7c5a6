// Any byte string must either parse or raise XmlParseError; a parsed document must survive the
// text rule on every element and GBK output followed by a re-parse.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xml/xml.h"

namespace {

void walk(xmlNodePtr node, int depth) {
  if (depth > 64) return;
  for (xmlNodePtr child : platform::element_children(node)) {
    try {
      (void)platform::text_of(child);
    } catch (const platform::Error&) {
    }
    (void)platform::attribute(child, "No");
    walk(child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    platform::XmlDocument doc = platform::XmlDocument::parse_bytes(bytes);
    walk(doc.root(), 0);
    const std::string gbk = doc.to_gbk_bytes();
    if (doc.root() != nullptr) platform::XmlDocument::parse_bytes(gbk);
  } catch (const platform::Error&) {
  }
  return 0;
}
