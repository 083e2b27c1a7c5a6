#pragma once
// Spreadsheet export of a report: the report's data laid out as rows a spreadsheet user can
// work with, written as an Excel workbook (Office Open XML content) with libxlsxwriter.

#include <optional>
#include <string>
#include <vector>

#include "control/report/report_data.h"
#include "control/report/report_template.h"

namespace report_engine {

struct SheetCell {
  std::string text;              // shown text (also for numbers, for reading the model)
  std::optional<double> number;  // set for money values: written as a number "#,##0.00"
  bool bold = false;
};

using SheetRow = std::vector<SheetCell>;

// The rows of the export (one sheet with every record as a row, no page breaks: what a finance
// user sorts, filters and sums; a sheet per printed page would split the records at arbitrary
// places and repeat the headings on every sheet):
//   - with `header_fields`, the template title when it has one, and one row per field outside
//     the grid: its label (the nearest static text left of it on the same line, else the
//     bound field's name) and its value on the first page;
//   - a blank row, the grid's column titles, and one row per record, every record of the
//     report (no page breaks); money columns become numbers, other values stay text so that
//     account numbers and codes keep their leading zeros;
//   - one row per sum field with its label and total.
std::vector<SheetRow> spreadsheet_rows(const ReportTemplate& tpl, const ReportData& data, bool header_fields = true);

// Column widths in millimetres: room for labels and values, and the grid's column widths.
std::vector<double> spreadsheet_column_widths(const ReportTemplate& tpl);

// Writes the rows to `file_name` as one worksheet. Throws platform::Error(System) with
// libxlsxwriter's reason when the file cannot be written.
void write_spreadsheet(const std::string& file_name, const std::vector<SheetRow>& rows,
                       const std::vector<double>& column_widths_mm);

}  // namespace report_engine
