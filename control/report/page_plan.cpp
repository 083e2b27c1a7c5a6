/*
 * Turns records into a list of pages and makes the texts that depend on the page: bound fields,
 * sums and page numbers. plan_pages decides which records each page covers; field_text and
 * page_number_text read that plan when a page is painted.
 */
#include "control/report/page_plan.h"

#include "control/report/value_format.h"

namespace report_engine {

std::vector<PagePlan> plan_pages(const ReportTemplate& tpl, const ReportData& data) {
  std::vector<PagePlan> pages;
  const Element* grid = tpl.grid();
  size_t n = data.records.size();
  if (!grid) {
    pages.push_back(PagePlan{0, n ? size_t{1} : size_t{0}});
    return pages;
  }
  size_t rows = static_cast<size_t>(grid->rows);
  // Example: 25 records with a 10-row grid give pages {0, 10}, {10, 10} and {20, 5}.
  for (size_t first = 0; first < n; first += rows) pages.push_back(PagePlan{first, std::min(rows, n - first)});
  // No records still gives one empty page, so headers and totals print.
  if (pages.empty()) pages.push_back(PagePlan{0, 0});
  return pages;
}

std::string field_text(const Element& field, const ReportData& data, const PagePlan& page) {
  // A sum adds the named field over every record, not just this page's, and skips records without
  // it.
  if (!field.sum_of.empty()) {
    std::vector<std::string_view> values;
    for (const Record& r : data.records)
      if (const std::string* v = r.find(field.sum_of)) values.push_back(*v);
    auto total = sum_decimals(values);
    if (!total) return "";
    return format_value(decimal_to_string(*total), field.format);
  }
  const std::string* value = nullptr;
  // The bounds check covers the empty page {0, 0} of a report without records; the parameters then
  // supply the value.
  if (page.first_record < data.records.size()) value = data.records[page.first_record].find(field.field);
  if (!value) value = data.parameters.find(field.field);
  return value ? format_value(*value, field.format) : std::string();
}

std::string page_number_text(const std::string& pattern, size_t page_index, size_t page_count) {
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    // "{page}" is tried first but cannot match "{pages}", whose sixth character is 's'. Example:
    // "{page}/{pages}" at index 1 of 3 gives "2/3".
    if (pattern.compare(i, 6, "{page}") == 0) {
      out += std::to_string(page_index + 1);
      i += 6;
    } else if (pattern.compare(i, 7, "{pages}") == 0) {
      out += std::to_string(page_count);
      i += 7;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

}  // namespace report_engine
