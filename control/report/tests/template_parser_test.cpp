/*
 * Checks parse_template on four kinds of input: the first ply of the sample payment voucher, the
 * example block in the folder's README, a hand-written text that exercises defaults, quoting,
 * escapes and Windows line ends, and a table of broken texts. Each broken text must raise a
 * platform::Error of kind Format whose message contains the expected wording. The tests therefore
 * pin both that a problem is caught and how it is reported, with its line number. The helper named
 * looks an element up by name for the assertions.
 */
#include "control/report/template_parser.h"

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "testkit/report/report_samples.h"

namespace report_engine {
namespace {

using ::testing::HasSubstr;

// Returns the first element with that name by linear search. Throwing instead of returning a
// sentinel makes a missing element fail the test with its name, rather than reading an invalid
// reference.
const Element& named(const ReportTemplate& tpl, const std::string& name) {
  for (const Element& e : tpl.elements)
    if (e.name == name) return e;
  throw std::runtime_error("no element " + name);
}

TEST(TemplateParser, ReadsTheSamplePaymentVoucher) {
  ReportTemplate tpl = parse_template(testkit::payment_voucher_template(0));
  EXPECT_EQ(tpl.title, "财政直接支付凭证 第一联");
  // The sample ply lays out on a 297 by 210 mm landscape page with 12 mm margins on the left and
  // bottom.
  EXPECT_DOUBLE_EQ(tpl.page.width_mm, 297);
  EXPECT_DOUBLE_EQ(tpl.page.height_mm, 210);
  EXPECT_DOUBLE_EQ(tpl.page.margin_left_mm, 12);
  EXPECT_DOUBLE_EQ(tpl.page.margin_bottom_mm, 12);

  const Element& seal = named(tpl, testkit::kPayerSealNo);
  EXPECT_EQ(seal.kind, ElementKind::Picture);
  EXPECT_DOUBLE_EQ(seal.rect.w, 40);

  const Element& words = named(tpl, "AmountInWords");
  EXPECT_EQ(words.field, "m_PayAmt");
  EXPECT_EQ(words.format, ValueFormat::UpperMoney);
  EXPECT_EQ(words.style.font.family, "宋体");
  EXPECT_DOUBLE_EQ(words.style.font.size_pt, 10.5);

  const Element* grid = tpl.grid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->rows, 6);
  // The grid height is its 8 mm header plus 6 rows of 8 mm, 56 mm in all.
  EXPECT_DOUBLE_EQ(grid->rect.h, 8 + 6 * 8);
  ASSERT_EQ(grid->columns.size(), 5u);
  EXPECT_EQ(grid->columns[4].field, "PayAmt");
  EXPECT_DOUBLE_EQ(grid->columns[4].width_mm, 273 - 223);  // the last column takes the rest
  // Money columns are right aligned.
  EXPECT_EQ(grid->columns[4].style.align, HAlign::Right);

  EXPECT_EQ(named(tpl, "Total").sum_of, "PayAmt");
}

// The example in the folder's README is a template that loads.
TEST(TemplateParser, ReadsTheDocumentedExample) {
  // REPORT_SOURCE_DIR comes from the build; if the file cannot be opened the text stays empty and
  // the heading assertion fails.
  std::ifstream in(REPORT_SOURCE_DIR "/README.md");
  std::stringstream readme;
  readme << in.rdbuf();
  const std::string text = readme.str();
  size_t heading = text.find("## Example");
  ASSERT_NE(heading, std::string::npos);
  // The example is the first fenced block after the heading; adding 4 skips the opening fence and
  // its newline, so only the template text is parsed.
  size_t start = text.find("```\n", heading);
  size_t end = text.find("```", start + 4);
  ASSERT_NE(end, std::string::npos);
  ReportTemplate tpl = parse_template(text.substr(start + 4, end - start - 4));
  EXPECT_NE(tpl.grid(), nullptr);
  EXPECT_EQ(named(tpl, "stamp1").kind, ElementKind::Picture);
}

TEST(TemplateParser, ValuesDefaultsAndLineEnds) {
  // The text opens with a UTF-8 byte order mark, uses CRLF line ends, and holds a comment and a
  // blank line; the parser must skip all of these.
  std::string text =
      "\xEF\xBB\xBFreport version=1\r\n"
      "# a comment\r\n"
      "   \r\n"
      "page width=100 height=50 margin=5 margin-top=2\r\n"
      "font family=\"黑体\" size=12 bold=yes color=#102030\r\n"
      "text x=1 y=2 w=30 h=8 value=\"say \\\"hi\\\"\\nthere\" align=right valign=top wrap=yes\r\n"
      "line x1=5 y1=6 x2=1 y2=9 dash=yes\r\n"
      "box x=0 y=0 w=10 h=10 width=0 fill=#FFFF00\r\n"
      "pagenumber x=0 y=40 w=50 h=5\r\n";
  ReportTemplate tpl = parse_template(text);
  // margin=5 sets every margin and the later margin-top=2 overrides just the top, so top is 2 and
  // left stays 5.
  EXPECT_DOUBLE_EQ(tpl.page.margin_top_mm, 2);
  EXPECT_DOUBLE_EQ(tpl.page.margin_left_mm, 5);
  // The font line sets the style for later elements and is not itself an element, which leaves
  // text, line, box and pagenumber.
  ASSERT_EQ(tpl.elements.size(), 4u);
  const Element& t = tpl.elements[0];
  EXPECT_EQ(t.value, "say \"hi\"\nthere");
  EXPECT_EQ(t.style.font.family, "黑体");
  EXPECT_TRUE(t.style.font.bold);
  // The colour #102030 gives a green component of 0x20 out of 255.
  EXPECT_NEAR(t.style.color.g, 0x20 / 255.0, 1e-9);
  EXPECT_EQ(t.style.align, HAlign::Right);
  EXPECT_EQ(t.style.valign, VAlign::Top);
  EXPECT_TRUE(t.style.wrap);
  EXPECT_DOUBLE_EQ(tpl.elements[1].rect.w, -4);  // a line keeps its direction
  EXPECT_TRUE(tpl.elements[1].dashed);
  ASSERT_TRUE(tpl.elements[2].fill.has_value());
  // A pagenumber without a value gets the page-of-pages pattern.
  EXPECT_EQ(tpl.elements[3].value, "{page}/{pages}");
}

TEST(TemplateParser, ErrorsNameTheLineAndTheProblem) {
  const std::string head = "report version=1\n";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "template line 1: the template is empty"},
      {"# only a comment\n", "template line 2: the template is empty"},
      {"page size=A4\n", "template line 1: expected the 'report' header line, got 'page'"},
      {"report version=2\n", "template line 1: template version '2' is not supported"},
      {head + "txet x=1\n", "template line 2: unknown element 'txet'"},
      {head + "text x=1 y=2 w=3 h=4 value=a colour=#000000\n", "template line 2: unknown attribute 'colour' for text"},
      {head + "text x=1cm y=2 w=3 h=4 value=a\n", "template line 2: attribute 'x' expects a number, got '1cm'"},
      {head + "text x=1 y=2 w=3 value=a\n", "template line 2: text needs attribute 'h'"},
      {head + "text x=-1 y=2 w=3 h=4 value=a\n", "attribute 'x' must not be negative"},
      {head + "text x=1 y=2 w=3 h=4 value=\"abc\n", "template line 2: the quoted value of 'value' is not closed"},
      {head + "text x=1 y=2 w=3 h=4 value=\"a\"b\n", "a space must follow the quoted value of 'value'"},
      {head + "text x=1 x=2 y=2 w=3 h=4 value=a\n", "attribute 'x' is given twice"},
      {head + "text x=1 y=2 w=3 h=4 value\n", "template line 2: expected name=value, got 'value'"},
      {head + "text x=1 y=2 w=3 h=4 value=a align=middle\n",
       "attribute 'align' expects one of left, center, right, got 'middle'"},
      {head + "text x=1 y=2 w=3 h=4 value=a color=red\n", "attribute 'color' expects a colour #RRGGBB, got 'red'"},
      {head + "text x=1 y=2 w=3 h=4 value=a bold=maybe\n", "attribute 'bold' expects yes or no"},
      {head + "picture name=001 x=0 y=0 w=5 h=5\n\npicture name=001 x=9 y=0 w=5 h=5\n",
       "template line 4: the name '001' is already used on line 2"},
      {head + "picture x=0 y=0 w=5 h=5\n", "picture needs attribute 'name'"},
      {head + "picture name=p x=0 y=0 w=0 h=5\n", "a picture needs a width and a height above 0"},
      {head + "field x=0 y=0 w=5 h=5 field=a sum=b\n", "field needs exactly one of 'field'"},
      {head + "field x=0 y=0 w=5 h=5\n", "field needs exactly one of 'field'"},
      {head + "field x=0 y=0 w=5 h=5 field=a format=euro\n", "attribute 'format' expects one of plain, money, upper-money"},
      {head + "grid x=0 y=0 w=50 header-height=5 row-height=5 rows=3\ncolumn field=a w=20\n",
       "template line 3: the grid opened on line 2 is not closed with 'end'"},
      {head + "grid x=0 y=0 w=50 header-height=5 row-height=5 rows=3\ntext x=1 y=2 w=3 h=4 value=a\n",
       "template line 3: expected 'column' or 'end' inside the grid opened on line 2, got 'text'"},
      {head + "column field=a\n", "template line 2: 'column' belongs inside a grid"},
      {head + "end\n", "'end' without an open grid"},
      {head + "grid x=0 y=0 w=50 header-height=5 row-height=5 rows=3\nend\n", "template line 3: the grid opened on line 2 has no columns"},
      {head + "grid x=0 y=0 w=50 header-height=5 row-height=5 rows=3\ncolumn field=a w=30\ncolumn field=b w=30\nend\n",
       "template line 5: the columns are wider than the grid"},
      {head + "grid x=0 y=0 w=50 header-height=5 row-height=5 rows=3\ncolumn field=a\ncolumn field=b w=3\nend\n",
       "only the last column may leave out 'w'"},
      {head + "grid x=0 y=0 w=50 header-height=5 row-height=5 rows=2.5\ncolumn field=a\nend\n",
       "attribute 'rows' expects a whole number from 1 to 500"},
      {head + "grid x=0 y=0 w=50 header-height=5 row-height=5 rows=1\ncolumn field=a\nend\n"
              "grid x=0 y=0 w=50 header-height=5 row-height=5 rows=1\ncolumn field=a\nend\n",
       "template line 5: a template holds one grid; the first is on line 2"},
      {head + "page size=A3\n", "attribute 'size' expects A4, A5, B5 or voucher, got 'A3'"},
      {head + "page size=A4 margin=120\n", "the margins leave no room on the page"},
      {head + "text x=1 y=2 w=3 h=4 value=a\npage size=A4\n", "template line 3: the page must be set before the first element"},
      {head + "report version=1\n", "template line 2: the 'report' header line may appear only once"},
      {head + "text x=1 y=2 w=3 h=4 value=ok\ntext x=1 y=2 w=3 h=4 value=\xC3\x28\n",
       "template line 3: the text is not valid UTF-8"},
      {head + "text x=1 y=2 w=3 h=4 value=\xED\xA0\x80\n", "template line 2: the text is not valid UTF-8"},  // a surrogate
  };
  // A case that parses records a failure; an exception of another type would escape the catch and
  // fail the test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_template(c.text);
      ADD_FAILURE() << "no error raised";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), platform::ErrorKind::Format);
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

}  // namespace
}  // namespace report_engine
