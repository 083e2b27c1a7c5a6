#pragma once
// Splits a report's records over pages: with a grid, each page shows up to the grid's row count
// of records, one per row; without one, the report is one page showing the first record.

#include <string>
#include <vector>

#include "control/report/report_data.h"
#include "control/report/report_template.h"

namespace report_engine {

struct PagePlan {
  size_t first_record = 0;  // the record header fields of this page read from
  size_t record_count = 0;  // grid rows filled on this page
};

// Always at least one page, also without records.
std::vector<PagePlan> plan_pages(const ReportTemplate& tpl, const ReportData& data);

// The text a bound field shows on a page: the field of the page's first record, else the
// report parameter of that name, else empty; a sum field shows the exact total of that field
// over every record (empty when a value is not a number). Formatted per the element's format.
std::string field_text(const Element& field, const ReportData& data, const PagePlan& page);

// The pattern of a page-number element with {page} and {pages} filled in (pages count from 1).
std::string page_number_text(const std::string& pattern, size_t page_index, size_t page_count);

}  // namespace report_engine
