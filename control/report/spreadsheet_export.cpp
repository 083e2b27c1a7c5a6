/*
 * Builds a row-and-cell model of a report from its template and data, then writes that model as
 * one worksheet. The rows come in this order: the title, header fields, the grid's titles and
 * records, then sum fields. Money values carry both their shown text and a number. The writer puts
 * numbers in money format and skips empty text. The workbook is written into a pending file that
 * replaces the target only after a successful close.
 */
#include "control/report/spreadsheet_export.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include <xlsxwriter.h>

#include "control/report/page_plan.h"
#include "control/report/value_format.h"
#include "platform/base/error.h"
#include "platform/files/files.h"

namespace report_engine {
namespace {

std::string trimmed(const std::string& s) {
  size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// The static text that labels a field: on the same line (vertical overlap of the boxes'
// middles), ending at or left of the field's left edge, the closest one.
std::string label_of(const ReportTemplate& tpl, const Element& field) {
  // Worked example: a field at y=10, h=6 has its middle at 13. A text at x=20, w=28 spanning y
  // 10..16 ends at 48. That is within the field's x=50 plus the 0.5 mm tolerance, so it qualifies.
  // Among qualifying texts the one with the largest right edge wins.
  const Element* best = nullptr;
  double middle = field.rect.y + field.rect.h / 2;
  for (const Element& e : tpl.elements) {
    if (e.kind != ElementKind::Text) continue;
    if (middle < e.rect.y || middle > e.rect.y + e.rect.h) continue;
    double right = e.rect.x + e.rect.w;
    if (right > field.rect.x + 0.5) continue;
    if (!best || right > best->rect.x + best->rect.w) best = &e;
  }
  if (best) return trimmed(best->value);
  // With no label text, the bound field's name is used, or the summed field's name for a sum.
  return field.sum_of.empty() ? field.field : field.sum_of;
}

SheetCell text_cell(std::string text, bool bold = false) {
  SheetCell cell;
  cell.text = std::move(text);
  cell.bold = bold;
  return cell;
}

SheetCell value_cell(const std::string& value, ValueFormat format) {
  SheetCell cell;
  cell.text = format_value(value, format);
  // Only Money gets a number; UpperMoney and Plain stay text. The number is read from the rounded
  // money text with its commas stripped, so the cell's number matches what is shown.
  if (format == ValueFormat::Money) {
    if (auto d = parse_decimal(value)) {
      std::string plain;  // rounded to the cent, without the thousands separators
      for (char c : format_money(*d))
        if (c != ',') plain += c;
      cell.number = std::strtod(plain.c_str(), nullptr);
    }
  }
  return cell;
}

}  // namespace

std::vector<SheetRow> spreadsheet_rows(const ReportTemplate& tpl, const ReportData& data, bool header_fields) {
  std::vector<SheetRow> rows;
  if (header_fields && !tpl.title.empty()) rows.push_back({text_cell(tpl.title, true)});
  // first_record is 0, so the lookup below reads the first record only when at least one record
  // exists.
  PagePlan first{0, data.records.empty() ? size_t{0} : size_t{1}};
  std::vector<const Element*> sums;
  for (const Element& e : tpl.elements) {
    if (e.kind != ElementKind::Field) continue;
    // Sum fields are collected even when header_fields is false; they are written after the grid.
    if (!e.sum_of.empty()) {
      sums.push_back(&e);
      continue;
    }
    if (!header_fields) continue;
    const std::string* raw = first.first_record < data.records.size() ? data.records[0].find(e.field) : nullptr;
    // Falls back to the report parameters when there is no record or the first record lacks the
    // field.
    if (!raw) raw = data.parameters.find(e.field);
    rows.push_back({text_cell(label_of(tpl, e)), value_cell(raw ? *raw : "", e.format)});
  }
  if (const Element* grid = tpl.grid()) {
    // The blank separator row is added only when title or field rows come before the grid.
    if (!rows.empty()) rows.push_back({});
    SheetRow titles;
    for (const GridColumn& c : grid->columns) titles.push_back(text_cell(c.title, true));
    rows.push_back(titles);
    for (const Record& record : data.records) {
      SheetRow row;
      for (const GridColumn& c : grid->columns) {
        const std::string* v = record.find(c.field);
        row.push_back(value_cell(v ? *v : "", c.format));
      }
      rows.push_back(row);
    }
  }
  for (const Element* e : sums) {
    std::vector<std::string_view> values;
    for (const Record& r : data.records)
      if (const std::string* v = r.find(e->sum_of)) values.push_back(*v);
    // Records without the summed field are left out. When sum_decimals gives no total, the cell
    // stays empty but is still bold.
    auto total = sum_decimals(values);
    // The total goes back through value_cell, so it gets the same text and money number as other
    // values.
    SheetCell cell = total ? value_cell(decimal_to_string(*total), e->format) : SheetCell{};
    cell.bold = true;
    rows.push_back({text_cell(label_of(tpl, *e), true), cell});
  }
  return rows;
}

std::vector<double> spreadsheet_column_widths(const ReportTemplate& tpl) {
  // The first two columns keep at least 35 and 80 mm, and grid columns can widen them. For
  // example, grid widths 20, 60, 40 give 35, 80, 40.
  std::vector<double> widths = {35, 80};  // labels, values
  if (const Element* grid = tpl.grid()) {
    if (widths.size() < grid->columns.size()) widths.resize(grid->columns.size(), 0);
    for (size_t c = 0; c < grid->columns.size(); ++c) widths[c] = std::max(widths[c], grid->columns[c].width_mm);
  }
  return widths;
}

void write_spreadsheet(const std::string& file_name, const std::vector<SheetRow>& rows,
                       const std::vector<double>& column_widths_mm) {
  // The workbook writer writes by name: it fills the pending file, which then replaces the target
  // whole, so a failed export leaves an earlier file as it was.
  std::optional<platform::PendingFile> pending;
  try {
    pending.emplace(platform::PendingFile::next_to(file_name));
  } catch (const platform::Error& e) {
    throw platform::Error(platform::ErrorKind::System, std::string("ExportDirect: ") + e.what());
  }
  lxw_workbook* book = workbook_new(pending->temporary_path().c_str());
  if (!book) throw platform::Error(platform::ErrorKind::System, "ExportDirect: cannot start the workbook \"" + file_name + "\"");
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Report");
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  lxw_format* money = workbook_add_format(book);
  format_set_num_format(money, "#,##0.00");
  lxw_format* bold_money = workbook_add_format(book);
  format_set_num_format(bold_money, "#,##0.00");
  format_set_bold(bold_money);
  for (size_t c = 0; c < column_widths_mm.size(); ++c)
    worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), column_widths_mm[c] / 2.2, nullptr);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const SheetCell& cell = rows[r][c];
      auto row = static_cast<lxw_row_t>(r);
      auto col = static_cast<lxw_col_t>(c);
      // A cell with a number always gets the money format. Cells with empty text are not written
      // at all, so they stay blank.
      if (cell.number) worksheet_write_number(sheet, row, col, *cell.number, cell.bold ? bold_money : money);
      else if (!cell.text.empty()) worksheet_write_string(sheet, row, col, cell.text.c_str(), cell.bold ? bold : nullptr);
    }
  }
  // On failure the pending file is never committed.
  lxw_error status = workbook_close(book);
  if (status != LXW_NO_ERROR)
    throw platform::Error(platform::ErrorKind::System,
                          "ExportDirect: cannot write \"" + file_name + "\": " + lxw_strerror(status));
  try {
    pending->commit(file_name);
  } catch (const platform::Error& e) {
    throw platform::Error(platform::ErrorKind::System, std::string("ExportDirect: ") + e.what());
  }
}

}  // namespace report_engine
