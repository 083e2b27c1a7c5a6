#pragma once
// The data a report shows: records (one grid row each) and report parameters, read from the
// XML text handed to LoadDataFromXML.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace report_engine {

// One record: its fields in document order. Names are case-sensitive, as XML names are.
struct Record {
  std::vector<std::pair<std::string, std::string>> fields;

  // The value of the first field of that name, or nullptr.
  const std::string* find(std::string_view name) const {
    for (const auto& [n, v] : fields)
      if (n == name) return &v;
    return nullptr;
  }
};

struct ReportData {
  std::vector<Record> records;
  Record parameters;
};

// Reads data XML text (UTF-8; the declaration's encoding name is not used because the text is
// already decoded). Two shapes are understood:
//   - voucher data: root "Root" (any name) whose element children are the records ("Body"),
//     each record's element children its fields ("m_" header fields and detail fields);
//   - tabular data: a root whose child "xml" holds one element per record ("row"), with report
//     parameters as the children of a sibling "_grparam".
// A field's value is its text content; an empty element gives an empty value. Text that is
// empty or only white space is data without records (what the control loads before a voucher
// is current, or for a voucher without data). Throws platform::XmlParseError when other text
// is not well-formed XML.
ReportData parse_report_data(std::string_view xml_text);

}  // namespace report_engine
