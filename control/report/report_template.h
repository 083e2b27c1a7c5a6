#pragma once
// The parsed form of a report template: page geometry and the elements drawn on every page.
// Produced by parse_template() (template_parser.h) and read by the layout and the painter.
// All lengths are millimetres; element positions are relative to the top-left corner of the
// printable area (the page inside its margins). The text format is described in README.md.

#include <optional>
#include <string>
#include <vector>

namespace report_engine {

struct PageSetup {
  double width_mm = 210.0;
  double height_mm = 297.0;
  double margin_left_mm = 10.0;
  double margin_top_mm = 10.0;
  double margin_right_mm = 10.0;
  double margin_bottom_mm = 10.0;
};

struct Rgb {
  double r = 0.0, g = 0.0, b = 0.0;  // each 0..1
};

struct TextFont {
  std::string family = "宋体";
  double size_pt = 10.0;
  bool bold = false;
  bool italic = false;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// How a bound value is shown. Money formats read the value as a decimal number; a value that
// is not one is shown unchanged.
enum class ValueFormat {
  Plain,       // the value as it is
  Money,       // "1,234.50": thousands separators and exactly two decimals
  UpperMoney,  // the amount written out in Chinese capital numerals, "壹仟贰佰叁拾肆元伍角整"
};

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};

// The text look shared by static texts, fields, page numbers and grid cells.
struct TextStyle {
  TextFont font;
  Rgb color;
  HAlign align = HAlign::Left;
  VAlign valign = VAlign::Middle;
  bool wrap = false;         // wrap onto further lines inside the box; otherwise one line
  double padding_mm = 0.8;   // inner distance from the box edge
};

enum class ElementKind { Text, Field, PageNumber, Line, Box, Picture, Grid };

struct GridColumn {
  std::string field;   // record field shown in this column
  std::string title;   // header cell text
  double width_mm = 0; // resolved width (the last column without a width takes the rest)
  TextStyle style;
  ValueFormat format = ValueFormat::Plain;
};

struct Element {
  ElementKind kind = ElementKind::Text;
  int line = 0;        // template line that defined it, for messages
  std::string name;    // control name; empty when unnamed
  Rect rect;           // Line: x/y is the start point, w/h the offset to the end point

  // Text, Field, PageNumber
  TextStyle style;
  std::string value;                // Text: the text; PageNumber: pattern with {page} {pages}
  std::string field;                // Field: record field shown
  std::string sum_of;               // Field: record field summed over all records instead
  ValueFormat format = ValueFormat::Plain;
  bool border = false;              // Text, Field: draw the box outline too

  // Line, Box, Grid lines
  double line_width_mm = 0.25;
  Rgb line_color;
  bool dashed = false;
  std::optional<Rgb> fill;          // Box

  // Grid: a header row and `rows` detail rows per page, one record per row
  double header_height_mm = 0;
  double row_height_mm = 0;
  int rows = 0;
  TextStyle header_style;
  std::vector<GridColumn> columns;
};

struct ReportTemplate {
  std::string title;
  PageSetup page;
  std::vector<Element> elements;  // drawn in this order; later elements paint over earlier ones

  // The grid element, or nullptr; a template has at most one.
  const Element* grid() const {
    for (const Element& e : elements)
      if (e.kind == ElementKind::Grid) return &e;
    return nullptr;
  }
};

}  // namespace report_engine
