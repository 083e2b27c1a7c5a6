#pragma once
// Reads the report template text format (README.md) into a ReportTemplate.

#include <string_view>

#include "control/report/report_template.h"

namespace report_engine {

// Parses template text (UTF-8; CR LF or LF line ends; a leading byte-order mark is skipped).
// Throws platform::Error(Format) whose message starts with "template line N: " and names the
// problem: an unknown element or attribute, a missing or malformed value, a duplicate name, a
// grid without "end", a column outside a grid, text that is not UTF-8, or a missing "report"
// header line.
ReportTemplate parse_template(std::string_view text);

}  // namespace report_engine
