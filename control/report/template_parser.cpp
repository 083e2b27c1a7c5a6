/*
 * Parses template text into a ReportTemplate one line at a time. Parser::run strips a UTF-8 BOM,
 * rejects invalid UTF-8, splits the text into lines and passes each to handle_line. There,
 * tokenize splits the line into a keyword and attributes, a Reader reads them with type checks,
 * and a handler per keyword appends an Element to result_. Parser fields track the required order:
 * the report header first, at most one page line before any element, and at most one grid,
 * followed only by column lines until end. Every problem throws Format with the line number.
 */
#include "control/report/template_parser.h"

#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/codepage/utf8.h"

namespace report_engine {
namespace {

using platform::Error;
using platform::ErrorKind;

// Every parse error goes through here, so each message starts with "template line N: ".
[[noreturn]] void fail(int line, const std::string& problem) {
  throw Error(ErrorKind::Format, "template line " + std::to_string(line) + ": " + problem);
}

// Quotes a piece of template text for a message, cut short and without control characters.
std::string quoted(std::string_view text) {
  // Stops after 40 bytes with "..." and shows bytes below 0x20 as '?', so a message stays on one
  // short line.
  std::string out = "'";
  size_t count = 0;
  for (char c : text) {
    if (++count > 40) {
      out += "...";
      break;
    }
    out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  }
  return out + "'";
}

struct Attribute {
  std::string value;
  // Set when a Reader reads the attribute; finish rejects any attribute still unread.
  bool used = false;
};

// One template line split into its keyword and name=value attributes.
struct Statement {
  int line = 0;
  std::string keyword;
  std::map<std::string, Attribute> attributes;
  // The map sorts by name, so this list lets finish name the first unknown attribute in written
  // order.
  std::vector<std::string> order;  // attribute names as written, for the unknown-name message
};

// Example: `text x=1 value="a b"` gives keyword "text" with x="1" and value="a b". The keyword
// ends at the first blank. Each attribute must have the form name=value. A quoted value may hold
// blanks and the escapes \n, \" and \\.
Statement tokenize(std::string_view text, int line) {
  Statement st;
  st.line = line;
  size_t i = 0;
  auto skip_space = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skip_space();
  size_t start = i;
  while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
  st.keyword = std::string(text.substr(start, i - start));
  while (true) {
    skip_space();
    if (i >= text.size()) break;
    start = i;
    while (i < text.size() && text[i] != '=' && text[i] != ' ' && text[i] != '\t') ++i;
    std::string name(text.substr(start, i - start));
    // A bare word such as `bold` with no '=' fails here.
    if (i >= text.size() || text[i] != '=')
      fail(line, "expected name=value, got " + quoted(name));
    if (name.empty()) fail(line, "an attribute has no name before '='");
    ++i;  // '='
    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // A backslash at the very end leaves the value unclosed, which is reported just below.
          if (i >= text.size()) break;
          char e = text[i++];
          if (e == 'n') value += '\n';
          else if (e == '"' || e == '\\') value += e;
          else fail(line, std::string("unknown escape '\\") + e + "' in the value of '" + name + "'");
        } else {
          value += c;
        }
      }
      if (!closed) fail(line, "the quoted value of '" + name + "' is not closed");
      // `a="x"y=1` fails: a closing quote must be followed by a blank or the end of the line.
      if (i < text.size() && text[i] != ' ' && text[i] != '\t')
        fail(line, "a space must follow the quoted value of '" + name + "'");
    } else {
      start = i;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
      value = std::string(text.substr(start, i - start));
      // An unquoted value may not contain a quote, as in `a=b"c`.
      if (value.find('"') != std::string::npos)
        fail(line, "stray quote in the value of '" + name + "'");
    }
    // A repeated name fails rather than letting the later value win.
    if (st.attributes.count(name)) fail(line, "attribute '" + name + "' is given twice");
    st.attributes[name] = Attribute{value, false};
    st.order.push_back(name);
  }
  return st;
}

// Typed access to a statement's attributes; every read marks the attribute as known so that
// finish() can reject misspelt names.
class Reader {
 public:
  explicit Reader(Statement& st) : st_(st) {}

  bool has(const std::string& name) const { return st_.attributes.count(name) != 0; }

  // Reading marks the attribute used, including reads whose value is then rejected.
  std::optional<std::string> text(const std::string& name) {
    auto it = st_.attributes.find(name);
    if (it == st_.attributes.end()) return std::nullopt;
    it->second.used = true;
    return it->second.value;
  }

  std::string required_text(const std::string& name) {
    auto v = text(name);
    if (!v) fail(st_.line, st_.keyword + " needs attribute '" + name + "'");
    return *v;
  }

  std::optional<double> number(const std::string& name) {
    auto v = text(name);
    if (!v) return std::nullopt;
    double out = 0;
    const char* first = v->data();
    const char* last = v->data() + v->size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    // The whole value must be a finite number: "12mm" fails because parsing stops early, and "inf"
    // fails the isfinite test.
    if (v->empty() || ec != std::errc() || ptr != last || !std::isfinite(out))
      fail(st_.line, "attribute '" + name + "' expects a number, got " + quoted(*v));
    return out;
  }

  double required_number(const std::string& name) {
    if (!has(name)) fail(st_.line, st_.keyword + " needs attribute '" + name + "'");
    // has() was checked first, so number() here always returns a value.
    return *number(name);
  }

  // The fallback is used only when the attribute is absent, and it passes the same 0..10000 mm
  // checks.
  double length(const std::string& name, std::optional<double> fallback = std::nullopt) {
    std::optional<double> v = has(name) ? number(name) : fallback;
    if (!v) fail(st_.line, st_.keyword + " needs attribute '" + name + "'");
    if (*v < 0) fail(st_.line, "attribute '" + name + "' must not be negative");
    if (*v > 10000) fail(st_.line, "attribute '" + name + "' is larger than 10000 mm");
    return *v;
  }

  bool flag(const std::string& name, bool fallback) {
    auto v = text(name);
    if (!v) return fallback;
    if (*v == "yes" || *v == "true" || *v == "1") return true;
    if (*v == "no" || *v == "false" || *v == "0") return false;
    // fail does not return, so no value is needed after it.
    fail(st_.line, "attribute '" + name + "' expects yes or no, got " + quoted(*v));
  }

  template <class T>
  T choice(const std::string& name, T fallback, const std::vector<std::pair<const char*, T>>& words) {
    auto v = text(name);
    if (!v) return fallback;
    std::string allowed;
    for (const auto& [word, value] : words) {
      if (*v == word) return value;
      // By the time the loop ends, the list holds every word, e.g. "left, center, right" for
      // align.
      allowed += allowed.empty() ? word : std::string(", ") + word;
    }
    fail(st_.line, "attribute '" + name + "' expects one of " + allowed + ", got " + quoted(*v));
  }

  Rgb color(const std::string& name, Rgb fallback) {
    auto v = text(name);
    if (!v) return fallback;
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Only the exact form "#RRGGBB" is accepted, in either letter case. For example, "#FF8000"
    // gives 1.0, 128/255 and 0.
    bool ok = v->size() == 7 && (*v)[0] == '#';
    int parts[3] = {0, 0, 0};
    for (int k = 0; ok && k < 3; ++k) {
      int hi = hex((*v)[1 + 2 * k]), lo = hex((*v)[2 + 2 * k]);
      ok = hi >= 0 && lo >= 0;
      parts[k] = hi * 16 + lo;
    }
    if (!ok) fail(st_.line, "attribute '" + name + "' expects a colour #RRGGBB, got " + quoted(*v));
    return Rgb{parts[0] / 255.0, parts[1] / 255.0, parts[2] / 255.0};
  }

  // Rejects attributes the element does not know.
  void finish() {
    for (const std::string& name : st_.order)
      if (!st_.attributes[name].used)
        fail(st_.line, "unknown attribute '" + name + "' for " + st_.keyword);
  }

  int line() const { return st_.line; }

 private:
  Statement& st_;
};

struct Defaults {
  TextFont font;
  Rgb color;
};

// Starts from the given defaults. family_attribute lets the font line use "family" where elements
// use "font". valign defaults to Middle and padding to 0.8 mm, whatever the defaults hold.
TextStyle read_style(Reader& r, const Defaults& d, HAlign align, const char* family_attribute = "font") {
  TextStyle s;
  s.font = d.font;
  s.color = d.color;
  if (auto f = r.text(family_attribute)) {
    if (f->empty()) fail(r.line(), "attribute 'font' must not be empty");
    s.font.family = *f;
  }
  if (auto size = r.number("size")) {
    // Point sizes from 1 to 200 are accepted.
    if (*size < 1 || *size > 200) fail(r.line(), "attribute 'size' must be between 1 and 200 points");
    s.font.size_pt = *size;
  }
  s.font.bold = r.flag("bold", s.font.bold);
  s.font.italic = r.flag("italic", s.font.italic);
  s.color = r.color("color", s.color);
  s.align = r.choice<HAlign>("align", align,
                             {{"left", HAlign::Left}, {"center", HAlign::Center}, {"right", HAlign::Right}});
  s.valign = r.choice<VAlign>("valign", VAlign::Middle,
                              {{"top", VAlign::Top}, {"middle", VAlign::Middle}, {"bottom", VAlign::Bottom}});
  s.wrap = r.flag("wrap", false);
  s.padding_mm = r.length("padding", s.padding_mm);
  return s;
}

ValueFormat read_format(Reader& r) {
  return r.choice<ValueFormat>("format", ValueFormat::Plain,
                               {{"plain", ValueFormat::Plain},
                                {"money", ValueFormat::Money},
                                {"upper-money", ValueFormat::UpperMoney}});
}

// All four values are required and each must be 0..10000 mm.
Rect read_rect(Reader& r) {
  Rect rect;
  rect.x = r.length("x");
  rect.y = r.length("y");
  rect.w = r.length("w");
  rect.h = r.length("h");
  return rect;
}

void read_stroke(Reader& r, Element& e) {
  // Without attributes a stroke is 0.25 mm wide, solid and black.
  e.line_width_mm = r.length("width", 0.25);
  e.line_color = r.color("color", Rgb{});
  e.dashed = r.flag("dash", false);
}

void read_page(Reader& r, PageSetup& page) {
  double w = 210, h = 297;
  // A preset sets both sides. Explicit width and height then override either side.
  if (auto size = r.text("size")) {
    if (*size == "A4") w = 210, h = 297;
    else if (*size == "A5") w = 148, h = 210;
    else if (*size == "B5") w = 176, h = 250;
    else if (*size == "voucher") w = 241, h = 140;  // continuous voucher paper
    else fail(r.line(), "attribute 'size' expects A4, A5, B5 or voucher, got " + quoted(*size));
  }
  if (r.has("width")) w = r.length("width");
  if (r.has("height")) h = r.length("height");
  bool landscape = r.choice<bool>("orientation", false, {{"portrait", false}, {"landscape", true}});
  // Landscape swaps only a tall page: landscape A4 becomes 297 x 210. Portrait never swaps, so
  // width=297 height=210 stays wide.
  if (landscape && w < h) std::swap(w, h);
  if (w < 10 || h < 10) fail(r.line(), "the page must be at least 10 mm wide and high");
  page.width_mm = w;
  page.height_mm = h;
  // "margin" sets all four sides, and each per-side attribute overrides it.
  double margin = r.length("margin", 10.0);
  page.margin_left_mm = r.length("margin-left", margin);
  page.margin_top_mm = r.length("margin-top", margin);
  page.margin_right_mm = r.length("margin-right", margin);
  page.margin_bottom_mm = r.length("margin-bottom", margin);
  // Example: a 20 mm wide page with 10 mm left and right margins fails, since 10+10 >= 20.
  if (page.margin_left_mm + page.margin_right_mm >= w || page.margin_top_mm + page.margin_bottom_mm >= h)
    fail(r.line(), "the margins leave no room on the page");
}

class Parser {
 public:
  ReportTemplate run(std::string_view text) {
    // A leading UTF-8 byte order mark is dropped, so it does not count as part of the header
    // keyword.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (const size_t bad = platform::find_invalid_utf8(text); bad != std::string_view::npos) {
      int line = 1;
      // The reported line is found by counting the newlines before the first invalid byte.
      for (size_t k = 0; k < bad; ++k)
        if (text[k] == '\n') ++line;
      fail(line, "the text is not valid UTF-8");
    }
    int line_no = 0;
    size_t pos = 0;
    // The `<=` also handles the text after the last newline. Empty text is read as one empty line,
    // so line_no is at least 1.
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      // Lines ending in "\r\n" are read like "\n" lines.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++line_no;
      handle_line(line, line_no);
      pos = end + 1;
    }
    if (!seen_header_) fail(line_no, "the template is empty: expected the 'report' header line");
    // An unclosed grid is reported at the last non-blank, non-comment line.
    if (grid_open_) fail(last_content_line_, "the grid opened on line " + std::to_string(grid_line_) + " is not closed with 'end'");
    return std::move(result_);
  }

 private:
  void handle_line(std::string_view raw, int line) {
    size_t first = raw.find_first_not_of(" \t");
    // Blank lines and lines whose first non-blank character is '#' are skipped. A '#' further
    // along is ordinary text.
    if (first == std::string_view::npos || raw[first] == '#') return;
    last_content_line_ = line;
    Statement st = tokenize(raw.substr(first), line);
    Reader r(st);
    // The first content line must be `report version=1`, with an optional title.
    if (!seen_header_) {
      if (st.keyword != "report")
        fail(line, "expected the 'report' header line, got " + quoted(st.keyword));
      std::string version = r.required_text("version");
      if (version != "1") fail(line, "template version " + quoted(version) + " is not supported (expected 1)");
      result_.title = r.text("title").value_or("");
      r.finish();
      seen_header_ = true;
      return;
    }
    const std::string& k = st.keyword;
    // While a grid is open, any other keyword fails before its handler can run.
    if (grid_open_ && k != "column" && k != "end")
      fail(line, "expected 'column' or 'end' inside the grid opened on line " + std::to_string(grid_line_) +
                     ", got " + quoted(k));
    if (k == "report") fail(line, "the 'report' header line may appear only once");
    else if (k == "page") page_line(r);
    else if (k == "font") font_line(r);
    else if (k == "text" || k == "field" || k == "pagenumber") text_line(r, k);
    else if (k == "line") line_line(r);
    else if (k == "box") box_line(r);
    else if (k == "picture") picture_line(r);
    else if (k == "grid") grid_line(r);
    else if (k == "column") column_line(r);
    else if (k == "end") end_line(r);
    else fail(line, "unknown element " + quoted(k));
    // Runs after every handler, so each keyword rejects any attribute its handler did not read.
    r.finish();
  }

  void page_line(Reader& r) {
    if (seen_page_) fail(r.line(), "the page is already set on line " + std::to_string(page_line_));
    // Font lines may come before the page, because they add no element.
    if (!result_.elements.empty()) fail(r.line(), "the page must be set before the first element");
    read_page(r, result_.page);
    seen_page_ = true;
    page_line_ = r.line();
  }

  void font_line(Reader& r) {
    TextStyle s = read_style(r, defaults_, HAlign::Left, "family");
    // Only font and colour carry over. They affect elements written after this line; earlier
    // elements keep what they had.
    defaults_.font = s.font;
    defaults_.color = s.color;
  }

  void claim_name(Reader& r, Element& e, bool required) {
    auto name = required ? std::optional<std::string>(r.required_text("name")) : r.text("name");
    if (!name) return;
    if (name->empty()) fail(r.line(), "attribute 'name' must not be empty");
    // Names are unique across all element kinds, and the map remembers the first line for the
    // message. Line elements never read a name, so a name on a line element fails as unknown.
    auto [it, fresh] = names_.emplace(*name, r.line());
    if (!fresh) fail(r.line(), "the name " + quoted(*name) + " is already used on line " + std::to_string(it->second));
    e.name = *name;
  }

  Element start(Reader& r, ElementKind kind) {
    Element e;
    e.kind = kind;
    e.line = r.line();
    return e;
  }

  void text_line(Reader& r, const std::string& keyword) {
    ElementKind kind = keyword == "text" ? ElementKind::Text
                       : keyword == "field" ? ElementKind::Field
                                            : ElementKind::PageNumber;
    Element e = start(r, kind);
    claim_name(r, e, false);
    e.rect = read_rect(r);
    e.style = read_style(r, defaults_, HAlign::Left);
    // Stroke attributes are read only for bordered boxes.
    e.border = r.flag("border", false);
    if (e.border) read_stroke(r, e);
    if (kind == ElementKind::Text) {
      e.value = r.required_text("value");
    } else if (kind == ElementKind::PageNumber) {
      // Without a value, a page number shows "{page}/{pages}".
      e.value = r.text("value").value_or("{page}/{pages}");
    } else {
      auto bound = r.text("field");
      auto sum = r.text("sum");
      // A field binds exactly one of a record field or a summed field. Format is read only here,
      // so a format on text or pagenumber is rejected.
      if (bound.has_value() == sum.has_value())
        fail(r.line(), "field needs exactly one of 'field' (a record field) and 'sum' (a summed detail field)");
      if ((bound && bound->empty()) || (sum && sum->empty())) fail(r.line(), "the bound field name must not be empty");
      e.field = bound.value_or("");
      e.sum_of = sum.value_or("");
      e.format = read_format(r);
    }
    result_.elements.push_back(std::move(e));
  }

  void line_line(Reader& r) {
    Element e = start(r, ElementKind::Line);
    double x1 = r.length("x1"), y1 = r.length("y1"), x2 = r.length("x2"), y2 = r.length("y2");
    // The width and height hold the end point's offset and can be negative. For example, x1=50 and
    // x2=10 give w=-40.
    e.rect = Rect{x1, y1, x2 - x1, y2 - y1};
    read_stroke(r, e);
    result_.elements.push_back(std::move(e));
  }

  void box_line(Reader& r) {
    Element e = start(r, ElementKind::Box);
    claim_name(r, e, false);
    e.rect = read_rect(r);
    read_stroke(r, e);
    // Guarded by has() so that fill stays empty, and not black, when it is absent.
    if (r.has("fill")) e.fill = r.color("fill", Rgb{});
    result_.elements.push_back(std::move(e));
  }

  void picture_line(Reader& r) {
    Element e = start(r, ElementKind::Picture);
    claim_name(r, e, true);
    e.rect = read_rect(r);
    // length accepts 0, so a picture additionally needs both sides above 0. It must also carry a
    // name.
    if (e.rect.w <= 0 || e.rect.h <= 0) fail(r.line(), "a picture needs a width and a height above 0");
    result_.elements.push_back(std::move(e));
  }

  void grid_line(Reader& r) {
    if (grid_seen_) fail(r.line(), "a template holds one grid; the first is on line " + std::to_string(grid_line_));
    Element e = start(r, ElementKind::Grid);
    claim_name(r, e, false);
    e.rect.x = r.length("x");
    e.rect.y = r.length("y");
    e.rect.w = r.length("w");
    e.header_height_mm = r.length("header-height");
    e.row_height_mm = r.length("row-height");
    double rows = r.required_number("rows");
    // The row count must be a whole number from 1 to 500.
    if (rows < 1 || rows > 500 || rows != std::floor(rows))
      fail(r.line(), "attribute 'rows' expects a whole number from 1 to 500");
    if (e.row_height_mm <= 0) fail(r.line(), "attribute 'row-height' must be above 0");
    e.rows = static_cast<int>(rows);
    // The height is derived, not read. For example, header 8 mm plus 10 rows of 6 mm gives 68 mm.
    e.rect.h = e.header_height_mm + e.rows * e.row_height_mm;
    e.style = read_style(r, defaults_, HAlign::Left);
    // The header copies the body style but is always centred, and it is bold unless
    // header-bold=no.
    e.header_style = e.style;
    e.header_style.font.bold = r.flag("header-bold", true);
    e.header_style.align = HAlign::Center;
    read_stroke(r, e);
    result_.elements.push_back(std::move(e));
    grid_open_ = grid_seen_ = true;
    grid_line_ = r.line();
    // Stored as an index, not a pointer. While the grid is open, only column lines are accepted,
    // and they add no elements.
    grid_index_ = result_.elements.size() - 1;
  }

  void column_line(Reader& r) {
    if (!grid_open_) fail(r.line(), "'column' belongs inside a grid");
    Element& grid = result_.elements[grid_index_];
    GridColumn c;
    c.field = r.required_text("field");
    c.title = r.text("title").value_or("");
    // -1 marks a missing width for end_line.
    c.width_mm = r.has("w") ? r.length("w") : -1;
    // A column's font and colour default to the grid's. Its alignment defaults to left, not to the
    // grid's.
    c.style = read_style(r, Defaults{grid.style.font, grid.style.color}, HAlign::Left);
    c.format = read_format(r);
    grid.columns.push_back(std::move(c));
  }

  void end_line(Reader& r) {
    if (!grid_open_) fail(r.line(), "'end' without an open grid");
    Element& grid = result_.elements[grid_index_];
    if (grid.columns.empty()) fail(r.line(), "the grid opened on line " + std::to_string(grid_line_) + " has no columns");
    double used = 0;
    int open = 0;
    for (size_t k = 0; k < grid.columns.size(); ++k) {
      if (grid.columns[k].width_mm < 0) {
        // Only the last column may omit w, and it takes what remains.
        if (k + 1 != grid.columns.size()) fail(r.line(), "only the last column may leave out 'w'");
        ++open;
      } else {
        used += grid.columns[k].width_mm;
      }
    }
    // The 1e-6 allows for floating-point rounding in the sum.
    if (used > grid.rect.w + 1e-6)
      fail(r.line(), "the columns are wider than the grid (" + std::to_string(used) + " mm > " +
                         std::to_string(grid.rect.w) + " mm)");
    // Example: in a 180 mm grid with columns of 40 and 60 mm and an open last column, the last
    // column gets 80 mm. When every width is given, any leftover width stays unused.
    if (open) grid.columns.back().width_mm = grid.rect.w - used;
    grid_open_ = false;
  }

  ReportTemplate result_;
  Defaults defaults_;
  std::map<std::string, int> names_;
  bool seen_header_ = false;
  bool seen_page_ = false;
  int page_line_ = 0;
  bool grid_open_ = false;
  bool grid_seen_ = false;
  int grid_line_ = 0;
  size_t grid_index_ = 0;
  int last_content_line_ = 0;
};

}  // namespace

// A fresh Parser per call keeps names, defaults and grid state from carrying over between
// templates.
ReportTemplate parse_template(std::string_view text) { return Parser().run(text); }

}  // namespace report_engine
