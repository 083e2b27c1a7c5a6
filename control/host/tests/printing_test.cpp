// Printing, preview and bank reports through the dispatch table, as a page drives them: the
// e-voucher simulator serves the template, voucher data and vouchers with seals the seal library
// verifies; jobs go through libcups to a real IPP printer on loopback (ippeveprinter), whose
// received documents are read back with poppler's tools. The jobs' and exports' PDFs and a PNG
// of their first pages are kept under $PROJECT_BINARY_DIR/artifacts/printing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "control/host/common_names.h"
#include "control/host/tests/served_control_fixture.h"
#include "control/report/cups_print_service.h"
#include "control/report/host_adapter.h"
#include "control/report/print_viewer.h"
#include "platform/codepage/codepage.h"
#include "platform/image/image.h"
#include "platform/text/base64_text.h"
#include "testkit/core/artifacts.h"
#include "testkit/printer/ipp_printer.h"
#include "testkit/report/report_samples.h"

namespace vellum::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kVoucherA = "2026000001";
constexpr const char* kVoucherB = "2026000003";  // the same voucher text and seals, another number

// Keeps a PDF and a PNG of its first page; answers the PNG's path.
std::filesystem::path keep(const std::filesystem::path& pdf, const std::string& name) {
  std::filesystem::copy_file(pdf, testkit::artifacts_dir("printing") / (name + ".pdf"), std::filesystem::copy_options::overwrite_existing);
  const std::filesystem::path png = testkit::artifacts_dir("printing") / (name + ".png");
  testkit::pdf_first_page_png(pdf, png, 60);
  return png;
}

std::string read_file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Strongly red pixels (seal ink) in a seal box of a landscape A4 voucher page (margin 12 mm).
int red_pixels(const std::filesystem::path& png, double x_mm, double y_mm, double size_mm) {
  platform::Image page = platform::decode_image(platform::image_bytes(read_file_bytes(png)));
  const double px = page.width / 297.0;
  int count = 0;
  for (int y = static_cast<int>((12 + y_mm) * px); y < static_cast<int>((12 + y_mm + size_mm) * px) && y < page.height; ++y) {
    for (int x = static_cast<int>((12 + x_mm) * px); x < static_cast<int>((12 + x_mm + size_mm) * px) && x < page.width; ++x) {
      const uint32_t p = page.pixels[static_cast<size_t>(y) * page.width + x];
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r > 150 && g < 110 && b < 110) ++count;
    }
  }
  return count;
}

size_t count_of(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

class PrintingTest : public ServedControlFixture {
 protected:
  void SetUp() override {
    ServedControlFixture::SetUp();
    data_ = sample_dataset(true);
    data_.estamp_provider = "QM";
    testkit::evoucher::VoucherEntry copy = data_.vouchers.front();
    copy.voucher_no = kVoucherB;
    for (size_t at; (at = copy.voucher_data_xml.find(kVoucherA)) != std::string::npos;)
      copy.voucher_data_xml.replace(at, std::string(kVoucherA).size(), kVoucherB);
    data_.vouchers.push_back(copy);
    serve(data_);
    make_control(printer_.uri());
  }

  void make_control(const std::string& printer_uri) {
    ui_.clear();
    report_engine::CupsPrintService::Options options;
    options.config.printers = {{"柜台", printer_uri}};
    options.system_queues = false;
    ControlSettings settings;
    settings.report_engine =
        report_engine::make_report_engine_factory(std::make_shared<report_engine::CupsPrintService>(options));
    control_ = create_vellum(settings);
    ASSERT_EQ(invoke(*control_, "SetEvoucherServiceUrl", {evoucher_->endpoint_url()}), Variant::of_int(0));
    ASSERT_EQ(invoke(*control_, "Initialize", {"CERT-0001", "110000", 2026, "5201", "PF-1", 1, 0, 0}), Variant::of_int(0));
    ASSERT_EQ(invoke(*control_, "AddVoucherfromServer", {kVoucherA}), Variant::of_int(0));
    ASSERT_EQ(invoke(*control_, "AddVoucherfromServer", {kVoucherB}), Variant::of_int(0));
    ASSERT_THAT(messages(), IsEmpty());
    ui_.clear();
    forget_operations();
  }

  Variant print_voucher(const std::string& numbers) {
    return invoke(*control_, "printVoucher", {"CERT-0001", "110000", 2026, "5201", 0, numbers});
  }
  int print_count(const char* voucher) const { return evoucher_->print_count("110000", 2026, "5201", voucher); }

  report_engine::PrintViewer& viewer() {
    return report_engine::engine_viewer(control_->object().context().GRPrintViewer1());
  }

  static platform::PrintDialogAnswer counter(int copies = 1) { return {"柜台", copies, "", ""}; }

  testkit::IppPrinter printer_;
  testkit::evoucher::EvoucherData data_;
  std::unique_ptr<VellumDispatch> control_;
};

TEST_F(PrintingTest, VouchersByNumberPrintAsOneJobWithTheirSeals) {
  ui_.answer_print(counter(2));
  EXPECT_EQ(print_voucher(std::string(kVoucherA) + "," + kVoucherB), Variant::of_int(0));
  EXPECT_THAT(messages(), IsEmpty());

  // One job of two vouchers, each with its number and both seal pictures.
  const auto received = printer_.received_documents();
  ASSERT_EQ(received.size(), 1u) << printer_.log();
  EXPECT_EQ(testkit::pdf_page_count(received[0]), 2);
  const std::string text = testkit::pdf_text(received[0]);
  EXPECT_THAT(text, HasSubstr(kVoucherA));
  EXPECT_THAT(text, HasSubstr(kVoucherB));
  EXPECT_NO_THROW(testkit::IppPrinter::command_output(received[0])) << "the printer did not complete the job";
  const std::filesystem::path png = keep(received[0], "voucher_job");
  EXPECT_GT(red_pixels(png, 36, 137, 40), 200);   // the payer's seal
  EXPECT_GT(red_pixels(png, 196, 137, 40), 200);  // the bank's seal

  // Two template fetches, the two vouchers' data, one report of the printing with both numbers.
  const auto ops = operations();
  EXPECT_EQ(count_of(ops, "getVoucherModel"), 2u);
  EXPECT_EQ(count_of(ops, "lookVoucherByNo"), 2u);
  EXPECT_EQ(count_of(ops, "addPrintTimes"), 1u);
  EXPECT_EQ(print_count(kVoucherA), 1);
  EXPECT_EQ(print_count(kVoucherB), 1);
  // Printing leaves the current voucher's lists empty.
  EXPECT_THAT(*control_->object().context().vouchers.stampNoList, IsEmpty());
}

TEST_F(PrintingTest, CancelledDialogPrintsNothingAndCallsNothing) {
  EXPECT_EQ(print_voucher(kVoucherA), Variant::of_int(0));  // unscripted: the user cancels
  EXPECT_EQ(invoke(*control_, "PrintVoucherByIndexRange", {0, 1, 0}), Variant::of_int(0));
  EXPECT_THAT(printer_.received_documents(), IsEmpty());
  EXPECT_THAT(operations(), ElementsAre("getVoucherModel"));  // the range loads its ply first
  EXPECT_THAT(messages(), IsEmpty());
  EXPECT_EQ(print_count(kVoucherA), 0);
}

TEST_F(PrintingTest, FailedPrintsGive501AndTheMessage) {
  struct Case {
    const char* name;
    std::string numbers;
    const char* message;
  } cases[] = {
      // The second voucher's data does not come: the first part already at the printer is
      // cancelled, and nothing is reported as printed.
      {"unknown voucher", std::string(kVoucherA) + ",NOT-THERE", "XML"},
      // A seal entry whose number names no picture box of the print template.
      {"seal box missing", "", "no picture box named"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.clear();
    ui_.answer_print(counter());
    std::string numbers = c.numbers;
    if (numbers.empty()) {
      // Ply 2 has no box for the bank's seal.
      EXPECT_EQ(invoke(*control_, "printVoucher", {"CERT-0001", "110000", 2026, "5201", 1, kVoucherA}),
                Variant::of_int(501));
    } else {
      EXPECT_EQ(print_voucher(numbers), Variant::of_int(501));
    }
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_THAT(messages()[0], HasSubstr(c.message));
    EXPECT_EQ(invoke(*control_, "GetLastErr"), Variant("打印错误"));
  }
  EXPECT_EQ(count_of(operations(), "addPrintTimes"), 0u);
  for (const auto& document : printer_.received_documents()) {
    EXPECT_THROW(testkit::IppPrinter::command_output(document), platform::Error) << "a failed job was printed";
  }

  // A printer that aborts the job: the print-aborted message, no error, nothing reported.
  testkit::IppPrinter failing({"Failing Printer", "/bin/false"});
  make_control(failing.uri());
  ui_.answer_print(counter());
  EXPECT_EQ(print_voucher(kVoucherA), Variant::of_int(0));
  EXPECT_THAT(messages(), ElementsAre("打印已经取消"));
  EXPECT_EQ(print_count(kVoucherA), 0);

  // A printer that does not answer.
  make_control("ipp://127.0.0.1:1/ipp/print");
  ui_.answer_print(counter());
  EXPECT_EQ(print_voucher(kVoucherA), Variant::of_int(501));
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_THAT(messages()[0], HasSubstr("柜台"));
}

TEST_F(PrintingTest, ByIndexUsesTheCurrentVouchersDataAndSeals) {
  ASSERT_EQ(invoke(*control_, "SetCurrentVoucher", {kVoucherA}), Variant::of_int(0));
  ASSERT_EQ(invoke(*control_, "SetCurrentVoucher", {kVoucherB}), Variant::of_int(0));
  ui_.answer_print(counter()).answer_print(counter());
  EXPECT_EQ(invoke(*control_, "PrintVoucherByIndexRange", {0, 1, 0}), Variant::of_int(0));
  EXPECT_EQ(invoke(*control_, "PrintVoucherByIndex", {1, 2}), Variant::of_int(0));
  const auto received = printer_.received_documents();
  ASSERT_EQ(received.size(), 2u) << printer_.log();
  EXPECT_EQ(testkit::pdf_page_count(received[0]), 2);
  EXPECT_EQ(testkit::pdf_page_count(received[1]), 1);
  EXPECT_THAT(testkit::pdf_text(received[1]), HasSubstr("第三联"));
  EXPECT_GT(red_pixels(keep(received[0], "by_index_range"), 196, 137, 40), 200);

  // An empty range opens and ends an empty job; an index beyond the list fails.
  ui_.answer_print(counter());
  EXPECT_EQ(invoke(*control_, "PrintVoucherByIndexRange", {1, 0, 0}), Variant::of_int(0));
  EXPECT_EQ(printer_.received_documents().size(), 2u);
  EXPECT_EQ(invoke(*control_, "PrintVoucherByIndex", {5, 0}), Variant::of_int(501));
  EXPECT_THAT(messages(), ElementsAre("List index out of bounds (5)"));
}

TEST_F(PrintingTest, PreviewShowsTheHeldVoucherInTheDialogLayer) {
  EXPECT_EQ(invoke(*control_, "PrintPreview", {"CERT-0001", "110000", 2026, "5201", 1, kVoucherB}), Variant::of_int(0));
  ASSERT_EQ(ui_.calls().size(), 1u);
  EXPECT_EQ(ui_.calls()[0], platform::UiCall::preview("财政直接支付凭证 第二联", 1));
  ASSERT_EQ(ui_.previewed_pages().size(), 1u);
  EXPECT_EQ(ui_.previewed_pages()[0].substr(1, 3), "PNG");
  std::ofstream(testkit::artifacts_dir("printing") / "preview.png", std::ios::binary) << ui_.previewed_pages()[0];
  EXPECT_THAT(control_->object().context().vouchers.voucherData, HasSubstr("<m_PayAcctName>"));
  EXPECT_THAT(printer_.received_documents(), IsEmpty());

  // A voucher that is not held: the message, still 0.
  EXPECT_EQ(invoke(*control_, "PrintPreview", {"CERT-0001", "110000", 2026, "5201", 0, "NOT-HELD"}), Variant::of_int(0));
  EXPECT_THAT(messages(), ElementsAre("List index out of bounds (-1)"));
}

// Cells of the first sheet of a workbook as "A1=value" lines, read by Python's zipfile and XML
// reader (shared strings resolved, numbers as written).
std::string workbook_cells(const std::filesystem::path& book) {
  testkit::TempDir dir;
  const std::filesystem::path script = dir / "cells.py";
  std::ofstream(script) << R"(import sys, zipfile, xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
shared = [''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])) for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns)] if 'xl/sharedStrings.xml' in z.namelist() else []
for c in ET.fromstring(z.read('xl/worksheets/sheet1.xml')).iter('{%s}c' % ns['m']):
    v = c.find('m:v', ns)
    if v is None: continue
    print(c.get('r') + '=' + (shared[int(v.text)] if c.get('t') == 's' else v.text))
)";
  const std::filesystem::path out = dir / "cells.txt";
  const std::string command = "python3 '" + script.string() + "' '" + book.string() + "' > '" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return read_file_bytes(out);
}

TEST_F(PrintingTest, BankStatementShowsPagesPrintsAndExports) {
  const std::string tpl = testkit::bank_statement_template();
  const std::string data = testkit::bank_statement_data();
  EXPECT_EQ(invoke(*control_, "showVoucherFEBank", {tpl, data}), Variant::of_int(0));
  ASSERT_TRUE(viewer().Running());
  EXPECT_TRUE(viewer().ShowToolbar());
  using report_engine::ToolbarControl;
  for (ToolbarControl gone : {ToolbarControl::Print, ToolbarControl::Export}) {
    EXPECT_THAT(viewer().ToolbarControls(), ::testing::Not(::testing::Contains(gone)));
  }
  EXPECT_EQ(viewer().PageCount(), 3u);
  invoke(*control_, "pageNext");
  invoke(*control_, "pageNext");
  invoke(*control_, "pageNext");  // stays on the last page
  EXPECT_EQ(viewer().PageIndex(), 2u);
  invoke(*control_, "pagePre");
  EXPECT_EQ(viewer().PageIndex(), 1u);
  const std::string shown = viewer().CurrentPagePng();
  std::ofstream(testkit::artifacts_dir("printing") / "bank_statement_page2.png", std::ios::binary) << shown;

  // Export into the process's current folder, through the export-options dialog.
  testkit::TempDir folder;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  EXPECT_EQ(invoke(*control_, "exportPDF"), Variant::of_int(0));  // cancelled: no file
  EXPECT_FALSE(std::filesystem::exists(folder / "MyReport.pdf"));
  ui_.answer_export_options(platform::ExportOptionsAnswer{}).answer_export_options(platform::ExportOptionsAnswer{});
  EXPECT_EQ(invoke(*control_, "exportPDF"), Variant::of_int(0));
  EXPECT_EQ(invoke(*control_, "exportExcel"), Variant::of_int(0));
  std::filesystem::current_path(previous);

  const std::filesystem::path pdf = folder / "MyReport.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(testkit::pdf_page_count(pdf), 3);
  const std::string text = testkit::pdf_text(pdf);
  // (pdftotext sets the letters of a voucher number apart from its digits.)
  for (const char* value : {"中国工商银行北京分行营业部", "20261100001", "20261100060", "111,823.08", "29,143.62",
                            "1,167,320.54", "0200 0045 1902 6177 008"}) {
    EXPECT_THAT(text, HasSubstr(value));
  }
  keep(pdf, "bank_statement_export");

  const std::string cells = "\n" + workbook_cells(folder / "MyReport.xls");
  // Title and header fields, a blank row, the column titles, 60 rows, the two totals.
  for (const char* cell : {"A1=单位零余额账户对账单", "A2=开户银行：", "B2=中国工商银行北京分行营业部", "A8=交易日期",
                           "A9=2026-11-01", "C9=财政直接支付", "D9=13.34", "F9=1249986.66", "B68=ZF20261100060",
                           "A69=本期合计", "B69=111823.08", "B70=29143.62"}) {
    EXPECT_THAT(cells, HasSubstr(std::string("\n") + cell + "\n")) << cells.substr(0, 600);
  }

  // Printing what is shown, and the print-all variants by their exact words.
  ui_.answer_print(counter()).answer_print(counter());
  EXPECT_EQ(invoke(*control_, "printReportFEbank", {"", ""}), Variant::of_int(0));
  EXPECT_EQ(invoke(*control_, "printAllVoucherFEBank", {tpl, data, "True"}), Variant::of_int(0));
  EXPECT_EQ(invoke(*control_, "printAllVoucherFEBank", {tpl, data, "true"}), Variant::of_int(0));
  EXPECT_EQ(invoke(*control_, "printAllVoucherFEBank", {tpl, data, "false"}), Variant::of_int(0));
  const auto received = printer_.received_documents();
  ASSERT_EQ(received.size(), 3u);
  for (const auto& document : received) EXPECT_EQ(testkit::pdf_page_count(document), 3);
  EXPECT_EQ(ui_.unused_answers(), 0u);
  EXPECT_EQ(count_of(operations(), "addPrintTimes"), 0u);  // bank reports talk to no service
}

}  // namespace
}  // namespace vellum::host
