/*
 * Turns the service's template document into a ply list, and a ply into report template text.
 * template_document_text relabels the encoding, and ply_list parses the text and gathers the
 * root's child values with ReadXml. split_ply_text cuts those values, and decode_ply takes entry
 * ply + 1 from base64 and reads it as GBK.
 */
#include "control/common/template_document.h"

#include "control/common/list_index.h"
#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"
#include "platform/text/byte_text.h"

namespace vellum::common {

namespace {

bool is_text_node(xmlNodePtr node) { return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE; }

// True when `element` holds at least one node and only text or CDATA nodes.
bool is_text_element(xmlNodePtr element) {
  // An empty element such as <A/> is not text, so it adds neither a value nor a ';' and takes no
  // ply slot.
  if (!element->children) return false;
  for (xmlNodePtr n = element->children; n; n = n->next) {
    if (!is_text_node(n)) return false;
  }
  return true;
}

bool is_line_break(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::string ReadXml(xmlNodePtr Node, std::string_view) {
  std::string gathered;
  if (!Node || !Node->children) return gathered;
  for (xmlNodePtr child = Node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || !is_text_element(child)) continue;
    for (xmlNodePtr n = child->children; n; n = n->next) {
      // Adjacent text and CDATA nodes of one element join into one value.
      if (n->content) gathered += reinterpret_cast<const char*>(n->content);
    }
    gathered += ';';
  }
  return gathered;
}

std::vector<std::string> split_ply_text(std::string_view text) { return split_list(text, ';'); }

std::vector<std::string> split_list(std::string_view text, char separator) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_line_break(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != separator && !is_line_break(text[i])) {
      const char c = text[i++];
      if (c == '\'' || c == '"') {
        const size_t close = text.find(c, i);
        // An unmatched quote runs to the end of the text and swallows every later separator.
        i = close == std::string_view::npos ? text.size() : close + 1;
      }
    }
    // Empty items are dropped here, so "a;;b" gives a and b.
    if (i > start) items.emplace_back(text.substr(start, i - start));
    if (i < text.size()) ++i;  // the separator
  }
  return items;
}

std::string template_document_text(std::string_view answer_bytes) {
  std::string text = platform::stream_to_string(answer_bytes);
  const size_t at = text.find("UTF-8");
  // The relabelled declaration makes ply_list's parser read these bytes as GBK.
  if (at != std::string::npos) text.replace(at, 5, "gbk");
  return text;
}

std::vector<std::string> ply_list(std::string_view template_document_text) {
  platform::XmlDocument doc = platform::XmlDocument::parse_bytes(platform::string_to_stream(template_document_text));
  return split_ply_text(ReadXml(doc.root()));
}

std::string decode_ply(const std::vector<std::string>& list, int32_t ply) {
  // Widening to int64_t keeps ply + 1 from overflowing at INT32_MAX; ply 0 reads entry 1.
  const std::string& entry = list_at(list, int64_t{ply} + 1);
  return platform::gbk_to_utf8(platform::decode_base64_text(entry));
}

}  // namespace vellum::common
