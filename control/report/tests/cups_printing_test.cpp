// Printing on a real IPP printer on loopback (ippeveprinter) through libcups.

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/report/cups_print_service.h"
#include "control/report/report.h"
#include "platform/base/error.h"
#include "platform/ui/scripted_ui.h"
#include "testkit/core/temp_dir.h"
#include "testkit/printer/ipp_printer.h"
#include "testkit/report/report_samples.h"

namespace report_engine {
namespace {

using ::testing::HasSubstr;

// Builds a print service that knows only the printers passed in, with system_queues turned off so
// queues set up on the machine running the tests are neither offered nor sent jobs; the default
// printer name is passed through as given.
std::shared_ptr<CupsPrintService> service_for(std::vector<ConfiguredPrinter> printers, std::string default_printer = "") {
  CupsPrintService::Options options;
  options.config.printers = std::move(printers);
  options.config.default_printer = std::move(default_printer);
  options.system_queues = false;  // only the printers of the test
  return std::make_shared<CupsPrintService>(options);
}

// A print command that records the job's attributes as its output.
std::filesystem::path attribute_recorder(const testkit::TempDir& dir) {
  // The printer runs this script as its print command, so the job's IPP_ environment variables,
  // sorted, become the command output that IppPrinter::command_output reads back for the document.
  std::filesystem::path script = dir / "record-attributes.sh";
  std::ofstream(script) << "#!/bin/sh\nenv | grep '^IPP_' | sort\n";
  // owner_all makes the script executable; without it the printer could not run the command and
  // the attribute checks would fail.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

// Member order matters: ui is built before use installs it as the current UI, and report comes
// after, so the report always sees the scripted UI while the fixture lives.
struct CupsPrinting : ::testing::Test {
  CupsPrinting() {
    // Counts print-aborted events, so each test can check that errors and refusals never count as
    // aborts and a printer-side abort counts exactly once.
    report.SetPrintAbortedHandler([this] { ++aborted; });
    report.LoadFromStr(testkit::payment_voucher_template(0));
  }
  testkit::TempDir dir;
  platform::ScriptedUi ui;
  platform::ScopedCurrentUi use{ui};
  Report report;
  int aborted = 0;
};

TEST_F(CupsPrinting, DialogOffersThePrintersAndItsChoiceReachesThePrinter) {
  testkit::IppPrinter printer({"Counter Printer", attribute_recorder(dir).string()});
  testkit::IppPrinter other;
  // "other" is the configured default, so the dialog's choice of the first printer has to override
  // it.
  report.SetPrintService(service_for({{"柜台", printer.uri()}, {"other", other.uri()}}, "other"));

  // Each value of the scripted answer (printer, copies, page ranges, media) shows up below as a
  // job attribute.
  ui.answer_print(platform::PrintDialogAnswer{"柜台", 2, "1-2", "na_letter_8.5x11in"});
  // The dialog is answered here; both LoopPrint calls add to the same job, and EndLoopPrint sends
  // it as one document.
  ASSERT_TRUE(report.BeginLoopPrint(3, true));
  report.LoadDataFromXML(testkit::payment_voucher_data());
  report.LoopPrint();
  report.LoadDataFromXML(testkit::payment_voucher_data_with_details(8));
  report.LoopPrint();
  report.EndLoopPrint();

  // The dialog offered both printers with what each takes, the configured default first chosen.
  ASSERT_TRUE(ui.last_print_request());
  const auto& offers = ui.last_print_request()->printers;
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0].name, "柜台");
  // The default flag follows the configuration, not the printer the answer picked.
  EXPECT_FALSE(offers[0].is_default);
  EXPECT_TRUE(offers[1].is_default);
  // A superset check, because the printer may offer more media than these two; PrintToString shows
  // the whole list on failure.
  EXPECT_THAT(offers[0].media, ::testing::IsSupersetOf({"iso_a4_210x297mm", "na_letter_8.5x11in"})) << ::testing::PrintToString(offers[0].media);
  EXPECT_FALSE(offers[0].default_media.empty());

  // One job, its three pages, the voucher's text, and the chosen settings as job attributes.
  std::vector<std::filesystem::path> received = printer.received_documents();
  ASSERT_EQ(received.size(), 1u) << printer.log();
  EXPECT_TRUE(other.received_documents().empty());
  // The PDF keeps all three pages although the answer asked for pages 1-2: the range is sent only
  // as the IPP_PAGE_RANGES attribute.
  EXPECT_EQ(testkit::pdf_page_count(received[0]), 3);
  EXPECT_THAT(testkit::pdf_text(received[0]), HasSubstr("财政直接支付凭证"));
  const std::string attributes = testkit::IppPrinter::command_output(received[0]);
  EXPECT_THAT(attributes, HasSubstr("IPP_COPIES=2"));
  EXPECT_THAT(attributes, HasSubstr("IPP_PAGE_RANGES=1-2"));
  EXPECT_THAT(attributes, HasSubstr("IPP_MEDIA=na_letter_8.5x11in"));
  EXPECT_THAT(attributes, HasSubstr("IPP_JOB_NAME=财政直接支付凭证 第一联"));
  EXPECT_EQ(aborted, 0);

  // Without the dialog the default printer takes the job.
  report.Print(false);
  EXPECT_EQ(other.received_documents().size(), 1u);
  EXPECT_EQ(ui.calls().size(), 1u);
}

TEST_F(CupsPrinting, CancelledDialogPrintsNothingAndBadAnswersAreRefused) {
  testkit::IppPrinter printer;
  report.SetPrintService(service_for({{"desk", printer.uri()}}));
  // With no answer scripted, the dialog counts as cancelled: Print returns without a job and
  // leaves no loop print open.
  report.Print(true);  // unscripted: the user cancels
  EXPECT_FALSE(report.LoopPrintOpen());

  // Each answer is refused with an Argument error whose message names the bad value, and nothing
  // reaches the printer.
  struct Case {
    platform::PrintDialogAnswer answer;
    const char* message;
  } cases[] = {
      {{"nowhere", 1, "", ""}, "\"nowhere\", which is not offered"},
      {{"desk", 0, "", ""}, "0 copies"},
      {{"desk", 1000, "", ""}, "1000 copies"},
      {{"desk", 1, "3-1", ""}, "are not page ranges"},
      {{"desk", 1, "1,,2", ""}, "are not page ranges"},
      {{"desk", 1, "", "papyrus"}, "has no paper \"papyrus\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ui.answer_print(c.answer);
    try {
      report.Print(true);
      ADD_FAILURE() << "accepted";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), platform::ErrorKind::Argument);
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  EXPECT_TRUE(printer.received_documents().empty());
  EXPECT_EQ(aborted, 0);
  // Empty text, open-ended ranges such as "2-" and spaces around numbers and separators are all
  // accepted, unlike the reversed "3-1" and the empty item in "1,,2" above.
  for (const char* good : {"", "1", "1-3,5", "2-", " 1 - 2 , 4"}) EXPECT_TRUE(valid_page_ranges(good)) << good;
}

TEST_F(CupsPrinting, FailedOrAbandonedJobsAndMissingPrinters) {
  // The printer aborts the job after taking it: the print-aborted event, no error.
  testkit::IppPrinter failing({"Failing Printer", "/bin/false"});
  // /bin/false as print command makes the printer take the job and then abort it, so Print returns
  // normally and only the abort handler runs.
  report.SetPrintService(service_for({{"failing", failing.uri()}}));
  report.Print(false);
  EXPECT_EQ(aborted, 1);

  // A job abandoned half-way is cancelled at the printer and never completes.
  testkit::IppPrinter printer;
  report.SetPrintService(service_for({{"desk", printer.uri()}}));
  // One LoopPrint and then AbandonLoopPrint leaves job 1 unfinished; the following Print becomes
  // job 2, whose document name starts with the job number.
  ASSERT_TRUE(report.BeginLoopPrint(3, false));
  report.LoopPrint();
  report.AbandonLoopPrint();
  report.Print(false);
  std::vector<std::filesystem::path> received = printer.received_documents();
  ASSERT_FALSE(received.empty()) << printer.log();
  EXPECT_THAT(received.back().filename().string(), ::testing::StartsWith("2-"));  // job 2 is the complete one
  for (const auto& document : received) {
    if (document != received.back()) {
      // Only the abandoned job's document is left without command output, so reading it throws.
      EXPECT_THROW(testkit::IppPrinter::command_output(document), platform::Error);
    }
  }

  // No printer at all, or one that does not answer: errors naming the cause.
  struct Case {
    std::shared_ptr<CupsPrintService> service;
    platform::ErrorKind kind;
    const char* message;
  } cases[] = {
      {service_for({}), platform::ErrorKind::Unsupported, "no printer is set up"},
      {service_for({{"gone", "ipp://127.0.0.1:1/ipp/print"}}), platform::ErrorKind::System, "\"gone\""},
  };
  // An empty printer list gives Unsupported; port 1 on loopback has no listener, so that job fails
  // as a System error naming the printer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    report.SetPrintService(c.service);
    try {
      report.Print(false);
      ADD_FAILURE() << "printed";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  EXPECT_EQ(aborted, 1);
}

TEST(PrinterConfig, ReadsPrintersAndTheirDefault) {
  // Comment and blank lines are skipped, spaces around = and | are trimmed, CR LF and LF both end
  // lines, and printers keep their order in the file.
  PrinterConfig config = parse_printer_config(
      "# printers\n\nprinter = 柜台 | ipp://10.0.0.2/ipp/print\r\nprinter=back|ipps://printer.example:631/ipp/print\n"
      "default=back\n");
  EXPECT_EQ(config.printers, (std::vector<ConfiguredPrinter>{{"柜台", "ipp://10.0.0.2/ipp/print"},
                                                              {"back", "ipps://printer.example:631/ipp/print"}}));
  EXPECT_EQ(config.default_printer, "back");

  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"printer=x\n", "line 1: expected printer=name|ipp://address"},
      {"\nprinter=|ipp://h/p\n", "line 2: the printer has no name"},
      {"printer=x|http://h/p\n", "is not an ipp:// or ipps:// address"},
      {"printer=x|ipp://h/p\nprinter=x|ipp://h/q\n", "named twice"},
      {"colour=yes\n", "unknown key \"colour\""},
      {"printer=x|ipp://h/p\ndefault=y\n", "the default \"y\" names no printer"},
      {"just text\n", "expected key=value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_printer_config(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), platform::ErrorKind::Format);
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  testkit::TempDir dir;
  // A missing file gives an empty configuration instead of an error.
  EXPECT_TRUE(read_printer_config(dir / "printers.conf").printers.empty());  // no file: none
}

}  // namespace
}  // namespace report_engine
