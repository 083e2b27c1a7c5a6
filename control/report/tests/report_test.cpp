/*
 * Checks what the report engine draws and loads by rendering pages to rasters and counting pixels
 * inside template boxes. Helpers tie the two together: named finds an element's rectangle,
 * grid_row derives a detail cell's rectangle from the grid's column widths and row height, and ink
 * and red count dark or seal-red pixels there at zoom 1.0 with the default 0.6 mm inset.
 * place_seal feeds a test GIF through a base64 binary object into a named picture box. Other tests
 * check field text without rendering, font lookup, error messages, and that failed loads keep the
 * previous template and data.
 */
#include "control/report/report.h"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include "control/report/page_painter.h"
#include "control/report/tests/pixel_probe.h"
#include "platform/base/error.h"
#include "platform/text/base64_text.h"
#include "platform/xml/xml.h"
#include "testkit/core/http_test_server.h"
#include "testkit/core/scoped_machine.h"
#include "testkit/core/temp_dir.h"
#include "testkit/report/picture_samples.h"
#include "testkit/report/report_samples.h"

namespace report_engine {
namespace {

using ::testing::HasSubstr;
using testing::count_pixels;
using testing::is_dark;
using testing::is_seal_red;

// Throws runtime_error for an unknown name, so a missing element fails the test instead of
// counting an empty box.
const Element& named(const Report& report, const std::string& name) {
  for (const Element& e : report.Template().elements)
    if (e.name == name) return e;
  throw std::runtime_error("no element " + name);
}

// x adds the widths of every column left of column to the grid's x; y skips the header and row row
// heights. With column widths 20 and 30 mm, column 2 starts 50 mm right of the grid's x.
Rect grid_row(const Report& report, int row, int column) {
  const Element& grid = *report.Template().grid();
  double x = grid.rect.x;
  for (int c = 0; c < column; ++c) x += grid.columns[c].width_mm;
  return Rect{x, grid.rect.y + grid.header_height_mm + row * grid.row_height_mm, grid.columns[column].width_mm,
              grid.row_height_mm};
}

void place_seal(Report& report, const std::string& seal_no, const std::string& caption) {
  // The GIF passes through base64 text into a binary object before reaching the picture box, so
  // the decoding step is exercised too.
  auto data = report.Utility().CreateBinaryObject();
  data->LoadFromBase64Text(platform::encode_base64_text(testkit::seal_gif(caption)));
  auto control = report.ControlByName(seal_no);
  // ASSERT_NE in a void helper only returns from the helper; the calling test carries on.
  ASSERT_NE(control, nullptr) << seal_no;
  control->AsPictureBox().LoadFromBinary(*data);
}

void keep_png(const std::string& name, const std::string& png) {
  // Writes the PNG into the test artifacts folder for viewing; nothing reads it back.
  std::ofstream(testkit::report_artifacts_dir() / name, std::ios::binary) << png;
}

int ink(const Report& report, const RasterPage& page, const Rect& box) {
  return count_pixels(page, report.Template().page, box, 1.0, is_dark);
}

int red(const Report& report, const RasterPage& page, const Rect& box) {
  return count_pixels(page, report.Template().page, box, 1.0, is_seal_red);
}

// The whole voucher: header fields, three detail rows and the total, both seals in their boxes.
TEST(Report, RendersTheVoucherWithFieldsDetailsAndSeals) {
  Report report;
  report.LoadFromStr(testkit::payment_voucher_template(0));
  report.LoadDataFromXML(testkit::payment_voucher_data());
  place_seal(report, testkit::kPayerSealNo, "北京市教育委员会");
  place_seal(report, testkit::kBankSealNo, "工商银行营业部");
  ASSERT_EQ(report.PageCount(), 1u);
  RasterPage page = report.RenderPage(0, 1.0);
  keep_png("payment_voucher_ply1.png", encode_png(page));
  // 297 mm × 96 / 25.4 = 1122.5 rounds to 1123, and 210 mm gives 793.7, rounded to 794.
  EXPECT_EQ(page.width, 1123);  // A4 landscape at 96 dpi
  EXPECT_EQ(page.height, 794);

  for (const char* field : {"PayAcctName", "PayeeAcctName", "AmountInWords", "Amount", "Total"}) {
    SCOPED_TRACE(field);
    EXPECT_GT(ink(report, page, named(report, field).rect), 40);
  }
  // The sample data has three detail records, so rows 0–2 must show ink in the first and last
  // columns and rows 3–5 none.
  for (int row = 0; row < 6; ++row) {
    SCOPED_TRACE(row);
    for (int column : {0, 4}) {
      int pixels = ink(report, page, grid_row(report, row, column));
      if (row < 3) EXPECT_GT(pixels, 30) << "column " << column;
      else EXPECT_EQ(pixels, 0) << "column " << column;
    }
  }
  for (const char* seal : {testkit::kPayerSealNo, testkit::kBankSealNo}) {
    SCOPED_TRACE(seal);
    const Rect box = named(report, seal).rect;
    // More than 400 seal-red pixels show that the GIF was drawn inside its box.
    EXPECT_GT(red(report, page, box), 400);
  }
  // No seal red anywhere outside the two boxes.
  Rect whole{0, 0, 273, 186};
  int all_red = red(report, page, whole);
  // All three counts use the same 0.6 mm inset, so red anywhere outside the two boxes, their
  // outline rims included, makes the page total larger than the sum.
  EXPECT_EQ(all_red, red(report, page, named(report, testkit::kPayerSealNo).rect) + red(report, page, named(report, testkit::kBankSealNo).rect));
}

TEST(Report, FieldsShowTheFormattedValuesOfTheFirstRecord) {
  Report report;
  report.LoadFromStr(
      "report version=1\npage width=100 height=40 margin=0\n"
      "field name=Amount x=0 y=0 w=100 h=10 field=m_PayAmt format=money\n"
      "field name=Words x=0 y=10 w=100 h=10 field=m_PayAmt format=upper-money\n"
      "field name=Bank x=0 y=20 w=100 h=10 field=PbBank\n"
      "field name=Sum x=0 y=30 w=100 h=10 sum=PayAmt\n");
  report.LoadDataFromXML(testkit::payment_voucher_data());
  // plan_pages and field_text give each field's text without rendering; shown captures pages by
  // reference, so it sees the pages re-planned below.
  std::vector<PagePlan> pages = plan_pages(report.Template(), report.Data());
  auto shown = [&](const char* name) { return field_text(named(report, name), report.Data(), pages[0]); };
  // money gives grouped digits with two decimals and upper-money the amount in Chinese capitals;
  // PbBank is absent from this data, so Bank is empty, and the sum prints without grouping.
  EXPECT_EQ(shown("Amount"), "128,450.60");
  EXPECT_EQ(shown("Words"), "壹拾贰万捌仟肆佰伍拾元陆角整");
  EXPECT_EQ(shown("Bank"), "");
  EXPECT_EQ(shown("Sum"), "128450.60");

  // Tabular data: rows under "xml", report parameters under "_grparam".
  report.LoadDataFromXML(
      "<report><xml><row><PayAmt>1.5</PayAmt></row><row><PayAmt>2.25</PayAmt></row></xml>"
      "<_grparam><PbBank>中国农业银行</PbBank></_grparam></report>");
  pages = plan_pages(report.Template(), report.Data());
  EXPECT_EQ(report.Data().records.size(), 2u);
  EXPECT_EQ(shown("Bank"), "中国农业银行");
  // The sum runs over every record: 1.5 + 2.25 = 3.75.
  EXPECT_EQ(shown("Sum"), "3.75");
}

TEST(Report, DetailRecordsBreakOntoFurtherPages) {
  Report report;
  report.LoadFromStr(testkit::payment_voucher_template(0));
  report.LoadDataFromXML(testkit::payment_voucher_data_with_details(14));  // 6 + 6 + 2 rows
  ASSERT_EQ(report.PageCount(), 3u);
  const Rect page_number = Rect{213, 179, 60, 7};
  for (size_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    RasterPage page = report.RenderPage(p, 1.0);
    keep_png("payment_voucher_14_details_page" + std::to_string(p + 1) + ".png", encode_png(page));
    // Pages 1 and 2 are full with six rows each; page 3 holds the last two.
    int filled = p < 2 ? 6 : 2;
    for (int row = 0; row < 6; ++row) {
      int pixels = ink(report, page, grid_row(report, row, 3));
      if (row < filled) EXPECT_GT(pixels, 20) << "row " << row;
      else EXPECT_EQ(pixels, 0) << "row " << row;
    }
    EXPECT_GT(ink(report, page, named(report, "PayAcctName").rect), 40);  // header repeats
    EXPECT_GT(ink(report, page, page_number), 20);
  }
  // Without records (an empty root, or no data at all) the report is one page of empty fields.
  for (const char* no_records : {"<Root/>", "", " \r\n"}) {
    SCOPED_TRACE(no_records);
    // Real data is loaded first, so each empty input has to clear three existing records.
    report.LoadDataFromXML(testkit::payment_voucher_data());
    report.LoadDataFromXML(no_records);
    EXPECT_EQ(report.PageCount(), 1u);
    RasterPage empty = report.RenderPage(0, 1.0);
    EXPECT_EQ(ink(report, empty, named(report, "PayAcctName").rect), 0);
    // Only page index 0 exists; asking for index 1 raises.
    EXPECT_THROW(report.RenderPage(1, 1.0), platform::Error);
  }
}

// Values longer than their boxes stay inside them, in every alignment and with wrapping.
TEST(Report, LongValuesStayInsideTheirBoxes) {
  const std::string value = "北京市财政局国库支付中心零余额账户北京市财政局国库支付中心零余额账户 0200004509026102319";
  const Rect box{20, 20, 40, 8};
  // Left, centre and right alignment, with and without wrapping, plus a larger size that cannot
  // fit the 8 mm height.
  const char* looks[] = {"align=left", "align=center", "align=right", "align=left wrap=yes", "align=right wrap=yes valign=top",
                         "size=30", "size=30 wrap=yes valign=bottom"};
  for (const char* look : looks) {
    SCOPED_TRACE(look);
    Report report;
    report.LoadFromStr(std::string("report version=1\npage width=100 height=50 margin=0\n") +
                       "field x=20 y=20 w=40 h=8 field=v " + look + "\n");
    report.LoadDataFromXML("<Root><Body><v>" + value + "</v></Body></Root>");
    RasterPage page = report.RenderPage(0, 1.0);
    // Counted with a one-pixel ring: the box edges fall between pixels, whose edge pixels are shaded.
    int inside = count_pixels(page, report.Template().page, box, 1.0, is_dark, -0.3);
    int everywhere = count_pixels(page, report.Template().page, Rect{0, 0, 100, 50}, 1.0, is_dark, 0);
    EXPECT_GT(inside, 30);
    // Equal counts mean no dark pixel lies anywhere on the page outside the widened box.
    EXPECT_EQ(everywhere, inside);
  }
}

TEST(Report, CjkFontNamesResolveToAFontWithTheGlyphs) {
  for (const char* family : {"宋体", "黑体", "SimSun", "楷体_GB2312"}) {
    SCOPED_TRACE(family);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_new();
    // font_families turns the given name, Chinese or Latin, into a family string for Pango; zero
    // unknown glyphs means the chosen font covers the Chinese sample and the digits.
    pango_font_description_set_family(desc, font_families(family).c_str());
    pango_font_description_set_size(desc, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, "财政直接支付凭证 壹拾贰万元整 0123", -1);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
    // Released in reverse order of creation.
    pango_font_description_free(desc);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
}

// Seal placement: named picture boxes, no box for an unknown seal number, no stale seals.
TEST(Report, SealPicturesGoOnlyWhereTheirBoxesAreAndLeaveWithTheirData) {
  Report report;
  report.LoadFromStr(testkit::payment_voucher_template(1));  // ply 2: only the payer's seal box
  report.LoadDataFromXML(testkit::payment_voucher_data());
  // Template variant 1 has no bank seal box, and an unknown number gives nullptr rather than an
  // error.
  EXPECT_EQ(report.ControlByName(testkit::kBankSealNo), nullptr);
  EXPECT_EQ(report.ControlByName("999"), nullptr);
  EXPECT_EQ(report.ControlByName("Details")->Kind(), ElementKind::Grid);
  place_seal(report, testkit::kPayerSealNo, "北京市教育委员会");
  const Rect box = named(report, testkit::kPayerSealNo).rect;
  RasterPage page = report.RenderPage(0, 1.0);
  keep_png("payment_voucher_ply2.png", encode_png(page));
  EXPECT_GT(red(report, page, box), 400);

  // The next voucher's data comes without seals: the previous seal must not stay on it.
  report.LoadDataFromXML(testkit::payment_voucher_data_with_details(2));
  // Loading new data clears the picture placed earlier, so nothing red is drawn in the box.
  EXPECT_FALSE(report.ControlByName(testkit::kPayerSealNo)->AsPictureBox().HasPicture());
  EXPECT_EQ(red(report, report.RenderPage(0, 1.0), box), 0);

  // A template without picture boxes shows the data and nothing else.
  report.LoadFromStr("report version=1\nfield name=F x=0 y=0 w=50 h=10 field=m_VoucherNo\n");
  EXPECT_EQ(report.ControlByName(testkit::kPayerSealNo), nullptr);
  // The field at 0,0 still shows the voucher number from the data loaded before this template.
  EXPECT_GT(ink(report, report.RenderPage(0, 1.0), Rect{0, 0, 50, 10}), 20);
}

TEST(Report, ControlAndPictureErrorsAreRaisedWithClearMessages) {
  Report report;
  report.LoadFromStr(testkit::payment_voucher_template(0));
  // Controls are looked up once and reused, so the last case can use a handle to a template that
  // is then replaced.
  auto seal = report.ControlByName(testkit::kPayerSealNo);
  auto not_a_picture = report.ControlByName("Amount");
  // One binary object is shared by the cases, which run in order; the first case sees it empty.
  auto bytes = report.Utility().CreateBinaryObject();
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"not a picture box", [&] { not_a_picture->AsPictureBox(); }, "control \"Amount\" is not a picture box"},
      {"empty data object", [&] { seal->AsPictureBox().LoadFromBinary(*bytes); },
       "picture box \"stamp1\": picture data is empty"},
      {"base64 of text", [&] {
         bytes->LoadFromBase64Text(platform::encode_base64_text("not a picture"));
         seal->AsPictureBox().LoadFromBinary(*bytes);
       }, "picture box \"stamp1\": picture data is not a GIF, PNG or JPEG image"},
      {"truncated gif", [&] {
         std::string gif = testkit::seal_gif("章");
         // Only the first half of a valid GIF is kept, so the picture ends too soon.
         bytes->LoadFromBase64Text(platform::encode_base64_text(gif.substr(0, gif.size() / 2)));
         seal->AsPictureBox().LoadFromBinary(*bytes);
       }, "picture box \"stamp1\": GIF picture is damaged"},
      {"stale control", [&] {
         bytes->LoadFromBase64Text(platform::encode_base64_text(testkit::seal_gif("章")));
         // Loading template variant 2 leaves seal pointing into the replaced template.
         report.LoadFromStr(testkit::payment_voucher_template(2));
         seal->AsPictureBox().LoadFromBinary(*bytes);
       }, "picture box \"stamp1\" belongs to a template that was replaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error raised";
    } catch (const platform::Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  // None of the failed loads left a picture in the current template's box.
  EXPECT_FALSE(report.ControlByName(testkit::kPayerSealNo)->AsPictureBox().HasPicture());
}

TEST(Report, FailedLoadsLeaveTheReportAsItWas) {
  testkit::TempDir dir;
  Report report;
  report.LoadFromStr(testkit::payment_voucher_template(0));
  report.LoadDataFromXML(testkit::payment_voucher_data());
  std::ofstream(dir.path() / "bad.txt") << "report version=1\n\nbox x=1 y=1 w=1\n";

  try {
    report.LoadFromFile((dir.path() / "bad.txt").string());
    ADD_FAILURE() << "bad template loaded";
  } catch (const platform::Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("bad.txt\" template line 3: box needs attribute 'h'"));
  }
  try {
    report.LoadFromFile((dir.path() / "missing.txt").string());
    ADD_FAILURE() << "missing file loaded";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.kind(), platform::ErrorKind::System);
    EXPECT_THAT(e.what(), HasSubstr("missing.txt"));
  }
  try {
    report.LoadDataFromXML("<Root><Body><m_PayAmt>1</Body></Root>");
    ADD_FAILURE() << "malformed data loaded";
  } catch (const platform::XmlParseError& e) {
    EXPECT_EQ(e.kind(), platform::XmlParseError::Kind::MismatchedTag);
  }
  // After three failed loads the template with the bank seal box and the three records are still
  // in place.
  EXPECT_NE(report.ControlByName(testkit::kBankSealNo), nullptr);
  EXPECT_EQ(report.Data().records.size(), 3u);

  std::ofstream(dir.path() / "good.txt") << testkit::payment_voucher_template(1);
  report.LoadFromFile((dir.path() / "good.txt").string());
  // A good file does replace the template: variant 1 has no bank seal box.
  EXPECT_EQ(report.ControlByName(testkit::kBankSealNo), nullptr);
}

// A template named by a Windows path or an http address, as a page may pass it.
TEST(Report, LoadsTemplatesFromWindowsPathsAndAddresses) {
  // machine.drive gives the folder behind a drive letter; E: is not among the machine's drives, so
  // its path fails as a missing drive.
  testkit::ScopedMachine machine("cd");
  std::filesystem::create_directories(machine.drive('d') / "templates");
  std::ofstream(machine.drive('d') / "templates" / "ply2.txt") << testkit::payment_voucher_template(1);
  testkit::HttpTestServer server([](const testkit::RecordedRequest& request) {
    if (request.path == "/templates/ply1.txt") return testkit::Reply(200, testkit::payment_voucher_template(0));
    return testkit::Reply(404, "not found");
  });

  Report report;
  // The backslash path is resolved through the folder behind drive D.
  report.LoadFromFile("D:\\templates\\ply2.txt");
  EXPECT_EQ(report.Template().title, "财政直接支付凭证 第二联");
  report.LoadFromFile(server.url() + "/templates/ply1.txt");
  EXPECT_EQ(report.Template().title, "财政直接支付凭证 第一联");

  struct Case {
    std::string name;
    const char* message;
  } cases[] = {
      {server.url() + "/templates/none.txt", "cannot fetch the template"},
      {"e:\\templates\\ply2.txt", "drive E: is not present"},
      {"d:\\templates\\none.txt", "cannot open the template file"},
  };
  // Drive letters match in either case: lower-case d: reaches the drive and fails only on the
  // missing file, with a different message from e:.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      report.LoadFromFile(c.name);
      ADD_FAILURE() << "loaded";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), platform::ErrorKind::System);
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  // The failed loads kept the template fetched over HTTP.
  EXPECT_EQ(report.Template().title, "财政直接支付凭证 第一联");
}

}  // namespace
}  // namespace report_engine
