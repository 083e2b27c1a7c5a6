// The engine driven through the control's report-engine interface, in the order the control
// shows a voucher, pages to another ply and prints.

#include "control/report/host_adapter.h"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/report/print_viewer.h"
#include "control/report/report.h"
#include "control/report/tests/pixel_probe.h"
#include "platform/base/error.h"
#include "platform/text/base64_text.h"
#include "testkit/report/picture_samples.h"
#include "testkit/report/report_samples.h"

namespace report_engine {
namespace {

namespace control = vellum::common;
using ::testing::HasSubstr;

// The seal number is also the name of the picture box that shows it; the GIF travels as base64
// text, the way the control receives it.
struct Seal {
  std::string number;
  std::string gif_base64;
};

// Built once on first use; the third seal matches no control on either ply, so every loop has to
// skip it.
const std::vector<Seal>& voucher_seals() {
  static const std::vector<Seal> seals = {
      {testkit::kPayerSealNo, platform::encode_base64_text(testkit::seal_gif("北京市教育委员会"))},
      {testkit::kBankSealNo, platform::encode_base64_text(testkit::seal_gif("工商银行营业部"))},
      {"999", platform::encode_base64_text(testkit::seal_gif("无此章"))},  // names no picture box
  };
  return seals;
}

// Placing all seal images: the existence test on the display report, the picture into target.
void place_all(control::Report& display, control::Report& target, const std::vector<Seal>& seals) {
  // A single binary object is reloaded for each seal. Whether a seal is placed depends on
  // display's controls, while a target missing that control throws; display and target may be the
  // same report.
  auto data = display.Utility().CreateBinaryObject();
  for (const Seal& s : seals) {
    auto control = display.ControlByName(s.number);
    if (!control) continue;
    data->LoadFromBase64Text(s.gif_base64);
    auto target_control = target.ControlByName(s.number);
    if (!target_control) throw platform::Error(platform::ErrorKind::Argument, "no control " + s.number);
    target_control->AsPictureBox()->LoadFromBinary(*data);
  }
}

// Start renders the report; it throws when no report is set.
void present(control::ReportViewer& viewer, const std::shared_ptr<control::Report>& display) {
  viewer.set_ShowToolbar(false);
  viewer.set_Report(display);
  viewer.Start();
}

// Counts seal-red pixels inside the named element's rectangle at scale 1.0; -1 for an unknown
// name, so any > 400 check on it fails.
int red_in(const Report& report, const RasterPage& page, const std::string& name) {
  for (const Element& e : report.Template().elements)
    if (e.name == name) return testing::count_pixels(page, report.Template().page, e.rect, 1.0, testing::is_seal_red);
  return -1;
}

TEST(HostAdapter, ShowsAVoucherAndPagesToAPlyWithFewerSealBoxes) {
  auto factory = make_report_engine_factory();
  auto display = factory->create_report();
  auto viewer = factory->create_viewer();

  // Showing the current voucher: stop, load data, place seals one by one, present.
  display->LoadFromStr(testkit::payment_voucher_template(0));
  // Stopping before data and seals change, then presenting again, matches the order the control
  // uses.
  viewer->Stop();
  display->LoadDataFromXML(testkit::payment_voucher_data());
  for (const Seal& s : voucher_seals()) {
    auto control = display->ControlByName(s.number);
    if (!control) continue;
    auto binary = display->Utility().CreateBinaryObject();
    binary->LoadFromBase64Text(s.gif_base64);
    control->AsPictureBox()->LoadFromBinary(*binary);
  }
  present(*viewer, display);
  // These unwrap the adapter's objects to the engine's own, so the test can read rendered pixels
  // and the toolbar state.
  PrintViewer& shown = engine_viewer(*viewer);
  Report& engine = *engine_report(*display);
  ASSERT_NE(shown.CurrentPage(), nullptr);
  EXPECT_FALSE(shown.ShowToolbar());
  // More than 400 red pixels means the seal picture was drawn, not just its empty box.
  EXPECT_GT(red_in(engine, *shown.CurrentPage(), testkit::kPayerSealNo), 400);
  EXPECT_GT(red_in(engine, *shown.CurrentPage(), testkit::kBankSealNo), 400);
  std::ofstream(testkit::report_artifacts_dir() / "host_voucher_ply1.png", std::ios::binary) << shown.CurrentPagePng();

  // Paging to ply 2, whose template has no box for the bank's seal.
  viewer->Stop();
  display->LoadFromStr(testkit::payment_voucher_template(1));
  display->LoadDataFromXML(testkit::payment_voucher_data());
  // The display report is both the existence test and the target, so the bank seal, with no box on
  // this ply, is skipped rather than an error.
  place_all(*display, *display, voucher_seals());
  present(*viewer, display);
  ASSERT_NE(shown.CurrentPage(), nullptr);
  EXPECT_GT(red_in(engine, *shown.CurrentPage(), testkit::kPayerSealNo), 400);
  EXPECT_EQ(display->ControlByName(testkit::kBankSealNo), nullptr);
  std::ofstream(testkit::report_artifacts_dir() / "host_voucher_ply2.png", std::ios::binary) << shown.CurrentPagePng();
}

// Keeps every finished job's PDF.
class CountingPrinter : public PrintService {
 public:
  // Hands back default settings whether or not a dialog was asked for, so no UI is involved.
  std::optional<PrintSettings> choose_printer(bool, const std::string&) override { return PrintSettings{}; }
  // The stream gathers every write into one PDF and files it in jobs only on finish; it keeps a
  // reference, so the printer has to outlive it.
  std::unique_ptr<PrintJobStream> start_job(const PrintSettings&, const PrintJobInfo&) override {
    struct Stream : PrintJobStream {
      explicit Stream(CountingPrinter& printer) : printer(printer) {}
      void write(const char* data, size_t size) override { pdf.append(data, size); }
      bool finish() override {
        printer.jobs.push_back(pdf);
        return true;
      }
      CountingPrinter& printer;
      std::string pdf;
    };
    return std::make_unique<Stream>(*this);
  }
  std::vector<std::string> jobs;
};

// Each "/Type /Page" match counts unless it begins "/Type /Pages", the page tree node; a PDF with
// one tree node and two pages gives 2. The count depends on the writer spacing the key this way.
int pages_of(const std::string& pdf) {
  int count = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++count;
  return count;
}

TEST(HostAdapter, PrintsIntoThePrintReportWithTheDisplayReportsDataObject) {
  auto printer = std::make_shared<CountingPrinter>();
  auto factory = make_report_engine_factory(printer);
  auto display = factory->create_report();
  auto print = factory->create_report();
  display->LoadFromStr(testkit::payment_voucher_template(0));
  print->LoadFromStr(testkit::payment_voucher_template(0));

  // The dialog flag is true, but CountingPrinter answers without any UI.
  ASSERT_TRUE(print->BeginLoopPrint(control::kLoopPrintGenerateStyle, true));
  for (int voucher = 0; voucher < 2; ++voucher) {
    print->LoadDataFromXML(testkit::payment_voucher_data());
    // Which seals are placed follows the display report; the pictures go into the print report.
    place_all(*display, *print, voucher_seals());
    print->LoopPrint();
  }
  print->EndLoopPrint();
  // Two LoopPrint calls go into one job with one page each.
  ASSERT_EQ(printer->jobs.size(), 1u);
  EXPECT_EQ(pages_of(printer->jobs[0]), 2);

  // A print template without a box the display template has: the print step fails.
  print->LoadFromStr(testkit::payment_voucher_template(1));
  // Ply 1 lacks a box the ply 0 display has, so place_all throws on the print report.
  EXPECT_THROW(place_all(*display, *print, voucher_seals()), platform::Error);
}

TEST(HostAdapter, ObjectsOfTheWrongKindOrOrigin) {
  auto factory = make_report_engine_factory();
  auto report = factory->create_report();
  report->LoadFromStr(testkit::payment_voucher_template(0));
  // A text control is no picture box, so AsPictureBox gives null.
  EXPECT_EQ(report->ControlByName("Amount")->AsPictureBox(), nullptr);

  // A binary object made outside the engine: LoadFromBinary refuses it by its origin, whatever it
  // holds.
  class ForeignData : public control::ReportBinaryObject {
   public:
    void LoadFromBase64Text(std::string_view) override {}
  } foreign;
  try {
    report->ControlByName(testkit::kPayerSealNo)->AsPictureBox()->LoadFromBinary(foreign);
    ADD_FAILURE() << "foreign data object accepted";
  } catch (const platform::Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("the data object was not made by this report engine"));
  }
  auto bad = report->Utility().CreateBinaryObject();
  // Loading the text succeeds; the error comes only when LoadFromBinary decodes the bytes as a
  // picture.
  bad->LoadFromBase64Text("bm90IGEgcGljdHVyZQ==");
  EXPECT_THROW(report->ControlByName(testkit::kPayerSealNo)->AsPictureBox()->LoadFromBinary(*bad), platform::Error);

  auto viewer = factory->create_viewer();
  EXPECT_THROW(viewer->Start(), platform::Error);  // no report set
  viewer->set_Report(nullptr);
  EXPECT_THROW(viewer->Start(), platform::Error);
  // The factory was made without a print service, so printing throws even though a dialog was
  // asked for.
  EXPECT_THROW(report->Print(true), platform::Error);  // no print service given to the factory
}

}  // namespace
}  // namespace report_engine
