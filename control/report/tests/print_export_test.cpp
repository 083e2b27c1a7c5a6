#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/report/report.h"
#include "platform/base/error.h"
#include "testkit/core/temp_dir.h"
#include "testkit/report/report_samples.h"

namespace report_engine {
namespace {

using ::testing::HasSubstr;

int pdf_page_count(const std::string& pdf) {
  int count = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++count;
  return count;
}

// Records what the engine hands to the printer and answers from a script.
class RecordingPrinter : public PrintService {
 public:
  bool BeginJob(bool show_print_dialog) override {
    dialogs.push_back(show_print_dialog);
    return accept_dialog;
  }
  bool PrintDocument(const PrintJob& job) override {
    jobs.push_back(job);
    return finish_printing;
  }
  void Preview(const Report& report, bool modal) override { previews.push_back(report.PageCount() * 10 + modal); }

  bool accept_dialog = true;
  bool finish_printing = true;
  std::vector<bool> dialogs;
  std::vector<PrintJob> jobs;
  std::vector<size_t> previews;
};

struct PrintFixture : ::testing::Test {
  PrintFixture() {
    report.SetPrintService(printer);
    report.SetPrintAbortedHandler([this] { ++aborted; });
    report.LoadFromStr(testkit::payment_voucher_template(0));
  }
  std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
  Report report;
  int aborted = 0;
};

TEST_F(PrintFixture, LoopPrintingMakesOneJobOfAllParts) {
  ASSERT_TRUE(report.BeginLoopPrint(3, true));
  report.LoadDataFromXML(testkit::payment_voucher_data());
  report.LoopPrint();                                                     // 1 page
  report.LoadDataFromXML(testkit::payment_voucher_data_with_details(8));  // 2 pages
  report.LoopPrint();
  report.EndLoopPrint();
  ASSERT_EQ(printer->jobs.size(), 1u);
  const PrintJob& job = printer->jobs[0];
  EXPECT_EQ(printer->dialogs, std::vector<bool>{true});
  EXPECT_EQ(job.parts, 2);
  EXPECT_EQ(job.pages, 3);
  EXPECT_EQ(job.generate_style, 3);
  EXPECT_EQ(job.title, "财政直接支付凭证 第一联");
  EXPECT_EQ(job.pdf.substr(0, 5), "%PDF-");
  EXPECT_EQ(pdf_page_count(job.pdf), 3);
  EXPECT_FALSE(report.LoopPrintOpen());
  EXPECT_EQ(aborted, 0);
}

TEST_F(PrintFixture, CancelsAbortsAndEmptyJobs) {
  // The user cancels the print dialog: nothing is printed and no job stays open.
  printer->accept_dialog = false;
  EXPECT_FALSE(report.BeginLoopPrint(3, true));
  EXPECT_FALSE(report.LoopPrintOpen());
  report.Print(false);
  EXPECT_EQ(printer->dialogs, (std::vector<bool>{true, false}));
  EXPECT_TRUE(printer->jobs.empty());

  // A job without parts sends nothing to the printer.
  printer->accept_dialog = true;
  ASSERT_TRUE(report.BeginLoopPrint(3, true));
  report.EndLoopPrint();
  EXPECT_TRUE(printer->jobs.empty());

  // Printing cancelled on the way raises the print-aborted event once.
  printer->finish_printing = false;
  report.Print(true);
  EXPECT_EQ(printer->jobs.size(), 1u);
  EXPECT_EQ(printer->jobs[0].parts, 1);
  EXPECT_EQ(aborted, 1);

  // A job left open by a failure is dropped by the next BeginLoopPrint, never printed.
  printer->finish_printing = true;
  ASSERT_TRUE(report.BeginLoopPrint(3, true));
  report.LoopPrint();
  ASSERT_TRUE(report.BeginLoopPrint(3, true));
  report.LoopPrint();
  report.EndLoopPrint();
  ASSERT_EQ(printer->jobs.size(), 2u);
  EXPECT_EQ(printer->jobs[1].parts, 1);

  report.PrintPreview(true);
  EXPECT_EQ(printer->previews, std::vector<size_t>{11});
}

TEST(ReportPrinting, OperationsOutOfOrderOrWithoutAPrinterRaise) {
  Report report;
  struct Case {
    const char* name;
    std::function<void()> call;
    platform::ErrorKind kind;
    const char* message;
  } cases[] = {
      {"Print", [&] { report.Print(true); }, platform::ErrorKind::Unsupported, "no printer is available"},
      {"PrintPreview", [&] { report.PrintPreview(true); }, platform::ErrorKind::Unsupported, "no printer is available"},
      {"BeginLoopPrint", [&] { report.BeginLoopPrint(3, true); }, platform::ErrorKind::Unsupported,
       "no printer is available"},
      {"LoopPrint", [&] { report.LoopPrint(); }, platform::ErrorKind::Argument, "LoopPrint: no print job is open"},
      {"EndLoopPrint", [&] { report.EndLoopPrint(); }, platform::ErrorKind::Argument, "EndLoopPrint: no print job is open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error raised";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

TEST(ReportExport, PdfExportWritesEveryPage) {
  testkit::TempDir dir;
  Report report;
  report.LoadFromStr(testkit::payment_voucher_template(0));
  report.LoadDataFromXML(testkit::payment_voucher_data_with_details(13));
  const std::string file = (dir.path() / "MyReport.pdf").string();
  report.ExportDirect(5, file, true, false);
  std::ifstream in(file, std::ios::binary);
  std::stringstream pdf;
  pdf << in.rdbuf();
  EXPECT_EQ(pdf.str().substr(0, 5), "%PDF-");
  EXPECT_EQ(pdf_page_count(pdf.str()), 3);
  EXPECT_THAT(pdf.str(), HasSubstr("/MediaBox [ 0 0 841.889764 595.275591 ]"));  // A4 landscape

  struct Case {
    int type;
    std::string file;
    platform::ErrorKind kind;
    const char* message;
  } cases[] = {
      {1, (dir.path() / "MyReport.xls").string(), platform::ErrorKind::Unsupported, "spreadsheet export (type 1) is not available"},
      {7, file, platform::ErrorKind::Argument, "export type 7 is not known"},
      {5, (dir.path() / "no" / "such" / "folder.pdf").string(), platform::ErrorKind::System, "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    try {
      report.ExportDirect(c.type, c.file, true, false);
      ADD_FAILURE() << "no error raised";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "MyReport.xls"));
}

}  // namespace
}  // namespace report_engine
