/*
 * Reads data XML text into records and parameters using libxml2. Each element child of a record
 * becomes one name/value field holding its text content. Whether the root holds an "xml" child
 * decides which elements count as records.
 */
#include "control/report/report_data.h"

#include <libxml/tree.h>

#include "platform/xml/xml.h"

namespace report_engine {
namespace {

std::string content_of(xmlNodePtr node) {
  xmlChar* text = xmlNodeGetContent(node);
  // xmlNodeGetContent may return null, which gives an empty value.
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return out;
}

Record read_record(xmlNodePtr element) {
  Record record;
  for (xmlNodePtr field : platform::element_children(element))
    record.fields.emplace_back(platform::name_of(field), content_of(field));
  return record;
}

}  // namespace

ReportData parse_report_data(std::string_view xml_text) {
  // Blank text returns empty data before any parsing, so it never throws.
  if (xml_text.find_first_not_of(" \t\r\n") == std::string_view::npos) return {};
  platform::XmlDocument doc = platform::XmlDocument::parse_text(xml_text);
  ReportData data;
  xmlNodePtr root = doc.root();
  if (!root) return data;
  xmlNodePtr rows = platform::first_child(root, "xml");
  if (xmlNodePtr params = platform::first_child(root, "_grparam")) data.parameters = read_record(params);
  for (xmlNodePtr record : platform::element_children(rows ? rows : root)) {
    // Without an "xml" child the records are the root's own children. The "_grparam" sibling is
    // skipped here so it does not also become a record; its fields were already read as
    // parameters.
    if (!rows && platform::name_of(record) == "_grparam") continue;
    data.records.push_back(read_record(record));
  }
  return data;
}

}  // namespace report_engine
