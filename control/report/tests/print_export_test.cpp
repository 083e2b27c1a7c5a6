/*
 * Drives printing and export through a Report with a scripted printer and a scripted
 * user-interface layer, then checks the PDF bytes, the job records and the error kinds that come
 * back. RecordingPrinter stands in for the print service: choose_printer logs each dialog request
 * and answers with fixed settings or a cancel, and start_job appends a RecordedJob that its Stream
 * fills as the engine writes. Tests read the recorded jobs, count pages in the PDF text with
 * pdf_page_count, and check files written by the folder print service and by ExportDirect for
 * types 5 and 1. Loop printing runs BeginLoopPrint, then one LoopPrint per part, then EndLoopPrint
 * or AbandonLoopPrint.
 */
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/report/folder_print_service.h"
#include "control/report/report.h"
#include "control/report/spreadsheet_export.h"
#include "platform/base/error.h"
#include "platform/ui/scripted_ui.h"
#include "testkit/core/temp_dir.h"
#include "testkit/report/report_samples.h"

namespace report_engine {
namespace {

using ::testing::HasSubstr;

// Counts page objects by finding each "/Type /Page" and skipping those whose twelfth character
// makes them "/Type /Pages", the page-tree node. For "/Type /Pages … /Type /Page … /Type /Page" it
// returns 2. Each search restarts one byte after the last hit, so every occurrence is seen once.
int pdf_page_count(const std::string& pdf) {
  int count = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++count;
  return count;
}

// Records what the engine hands to the printer, as it arrives, and answers from a script.
struct RecordedJob {
  // settings and info are copied in at start_job; pdf grows with each write; finished turns true
  // once the engine calls finish, whatever finish then answers.
  PrintSettings settings;
  PrintJobInfo info;
  std::string pdf;
  bool finished = false;
};

// Held through a shared_ptr by both the fixture and the report, so a test can change accept_dialog
// and finish_printing between calls and read the logs afterwards.
class RecordingPrinter : public PrintService {
 public:
  std::optional<PrintSettings> choose_printer(bool show_print_dialog, const std::string& document) override {
    dialogs.push_back(show_print_dialog);
    documents.push_back(document);
    if (!accept_dialog) return std::nullopt;
    // Two copies on printer "desk"; the loop-print test checks that this copies value reaches the
    // job.
    return PrintSettings{"desk", 2, "", ""};
  }
  std::unique_ptr<PrintJobStream> start_job(const PrintSettings& settings, const PrintJobInfo& info) override {
    // The record is owned jointly by jobs and by its Stream, so it outlives the stream the engine
    // owns, and references to it stay valid when jobs grows.
    jobs.push_back(std::make_shared<RecordedJob>(RecordedJob{settings, info, "", false}));
    return std::make_unique<Stream>(jobs.back(), finish_printing);
  }

  // accept_dialog false makes choose_printer cancel; finish_printing false makes finish report the
  // job as not printed, which the engine turns into the print-aborted event.
  bool accept_dialog = true;
  bool finish_printing = true;
  std::vector<bool> dialogs;
  std::vector<std::string> documents;
  std::vector<std::shared_ptr<RecordedJob>> jobs;

 private:
  struct Stream : PrintJobStream {
    Stream(std::shared_ptr<RecordedJob> job, bool printed) : job(std::move(job)), printed(printed) {}
    void write(const char* data, size_t size) override { job->pdf.append(data, size); }
    // Marks the job finished before answering, so a job the printer refuses still counts as
    // finished, while a job the engine cancels never reaches this.
    bool finish() override {
      job->finished = true;
      return printed;
    }
    std::shared_ptr<RecordedJob> job;
    bool printed;
  };
};

struct PrintFixture : ::testing::Test {
  // The printer is set before the template loads; every fixture test starts from template variant
  // 0 with no data loaded, and aborted counts print-aborted events.
  PrintFixture() {
    report.SetPrintService(printer);
    report.SetPrintAbortedHandler([this] { ++aborted; });
    report.LoadFromStr(testkit::payment_voucher_template(0));
  }
  std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
  Report report;
  int aborted = 0;
};

TEST_F(PrintFixture, LoopPrintingStreamsOneJobOfAllParts) {
  // The first argument comes back as the job's generate_style, and true asks for the print dialog,
  // which is answered before any job exists.
  ASSERT_TRUE(report.BeginLoopPrint(3, true));
  EXPECT_TRUE(printer->jobs.empty());  // the job opens with its first part
  report.LoadDataFromXML(testkit::payment_voucher_data());
  report.LoopPrint();  // 1 page
  ASSERT_EQ(printer->jobs.size(), 1u);
  const RecordedJob& job = *printer->jobs[0];
  // The first part is at the printer before the job ends.
  const size_t after_first = job.pdf.size();
  EXPECT_EQ(job.pdf.substr(0, 5), "%PDF-");
  // More than 1000 bytes after one part shows that the first part's PDF reached the stream before
  // EndLoopPrint.
  EXPECT_GT(after_first, 1000u);
  report.LoadDataFromXML(testkit::payment_voucher_data_with_details(8));  // 2 pages
  report.LoopPrint();
  // The two-page second part is appended to the same stream instead of opening a second job.
  EXPECT_GT(job.pdf.size(), after_first);
  EXPECT_FALSE(job.finished);
  report.EndLoopPrint();

  EXPECT_TRUE(job.finished);
  EXPECT_EQ(printer->dialogs, std::vector<bool>{true});
  EXPECT_EQ(job.settings.copies, 2);  // the dialog's settings reach the job
  EXPECT_EQ(job.info.generate_style, 3);
  EXPECT_EQ(job.info.title, "财政直接支付凭证 第一联");
  // One page from the first part plus two from the eight-detail part gives 3 pages in one PDF.
  EXPECT_EQ(pdf_page_count(job.pdf), 3);
  EXPECT_EQ(printer->jobs.size(), 1u);
  EXPECT_FALSE(report.LoopPrintOpen());
  EXPECT_EQ(aborted, 0);
}

TEST_F(PrintFixture, CancelsAbortsAndEmptyJobs) {
  // The user cancels the print dialog: nothing is printed and no job stays open.
  printer->accept_dialog = false;
  EXPECT_FALSE(report.BeginLoopPrint(3, true));
  EXPECT_FALSE(report.LoopPrintOpen());
  report.Print(false);
  // BeginLoopPrint asked with the dialog and Print(false) asked without it; both got a cancel, so
  // start_job was never called.
  EXPECT_EQ(printer->dialogs, (std::vector<bool>{true, false}));
  EXPECT_TRUE(printer->jobs.empty());

  // A job without parts sends nothing to the printer.
  printer->accept_dialog = true;
  ASSERT_TRUE(report.BeginLoopPrint(3, true));
  // Ended with no LoopPrint in between, so no job is started.
  report.EndLoopPrint();
  EXPECT_TRUE(printer->jobs.empty());

  // Printing cancelled at the printer raises the print-aborted event once.
  printer->finish_printing = false;
  report.Print(true);
  ASSERT_EQ(printer->jobs.size(), 1u);
  EXPECT_TRUE(printer->jobs[0]->finished);
  // finish still ran and answered false; that single refusal is the only aborted event in this
  // test.
  EXPECT_EQ(aborted, 1);

  // A job left open by a failure is cancelled by the next BeginLoopPrint or by abandoning it,
  // never completed.
  printer->finish_printing = true;
  ASSERT_TRUE(report.BeginLoopPrint(3, true));
  report.LoopPrint();
  // Beginning again while job 1 is open cancels it: job 1 never gets finish, and a fresh job 2
  // starts with the next part.
  ASSERT_TRUE(report.BeginLoopPrint(3, true));
  report.LoopPrint();
  // Abandoning leaves job 2 unfinished as well; only job 3, closed by EndLoopPrint, is finished.
  report.AbandonLoopPrint();
  EXPECT_FALSE(report.LoopPrintOpen());
  ASSERT_TRUE(report.BeginLoopPrint(3, true));
  report.LoopPrint();
  report.EndLoopPrint();
  ASSERT_EQ(printer->jobs.size(), 4u);
  EXPECT_FALSE(printer->jobs[1]->finished);
  EXPECT_FALSE(printer->jobs[2]->finished);
  EXPECT_TRUE(printer->jobs[3]->finished);
  // Cancelled jobs raise no aborted event, so the count stays at the one from the refused print.
  EXPECT_EQ(aborted, 1);
}

TEST_F(PrintFixture, PreviewShowsTheRenderedPagesThroughTheDialogLayer) {
  platform::ScriptedUi ui;
  platform::ScopedCurrentUi use(ui);
  report.LoadDataFromXML(testkit::payment_voucher_data_with_details(8));
  // The preview goes to the UI layer made current for this scope: one call with the title and the
  // 2 pages of the eight-detail data, each previewed page matching the report's own PNG at zoom
  // 1.0.
  report.PrintPreview(true);
  ASSERT_EQ(ui.calls().size(), 1u);
  EXPECT_EQ(ui.calls()[0], platform::UiCall::preview("财政直接支付凭证 第一联", 2));
  ASSERT_EQ(ui.previewed_pages().size(), 2u);
  EXPECT_EQ(ui.previewed_pages()[1], report.RenderPagePng(1, 1.0));
  EXPECT_TRUE(printer->jobs.empty());
}

TEST(ReportPrinting, FolderPrinterWritesOneNumberedPdfPerJob) {
  testkit::TempDir dir;
  const auto folder = dir.path() / "printed";
  Report report;
  report.SetPrintService(std::make_shared<FolderPrintService>(folder));
  report.LoadFromStr(testkit::payment_voucher_template(0));
  report.LoadDataFromXML(testkit::payment_voucher_data_with_details(8));
  report.Print(true);
  ASSERT_TRUE(report.BeginLoopPrint(3, true));
  report.LoopPrint();
  report.LoopPrint();
  report.EndLoopPrint();
  ASSERT_TRUE(report.BeginLoopPrint(3, true));
  report.LoopPrint();
  report.AbandonLoopPrint();

  auto read = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  // Print(true) writes job-0001 with the eight-detail data's 2 pages; the loop job's two parts of
  // 2 pages each make job-0002 with 4; the abandoned third job writes no file.
  EXPECT_EQ(pdf_page_count(read(folder / "job-0001.pdf")), 2);
  EXPECT_EQ(pdf_page_count(read(folder / "job-0002.pdf")), 4);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 2u);  // neither the abandoned job nor partial files are left behind

  // Numbering continues after the jobs already in the folder, also for a new service.
  Report other;
  other.SetPrintService(std::make_shared<FolderPrintService>(folder));
  // other has no template or data loaded; the test only checks that its file takes the number
  // after the two already in the folder.
  other.Print(false);
  EXPECT_TRUE(std::filesystem::exists(folder / "job-0003.pdf"));
}

TEST(ReportPrinting, OperationsOutOfOrderOrWithoutAPrinterRaise) {
  Report report;
  // Without SetPrintService, Print and BeginLoopPrint raise Unsupported; LoopPrint and
  // EndLoopPrint with no open job raise Argument. A call that returns normally is recorded by
  // ADD_FAILURE.
  struct Case {
    const char* name;
    std::function<void()> call;
    platform::ErrorKind kind;
    const char* message;
  } cases[] = {
      {"Print", [&] { report.Print(true); }, platform::ErrorKind::Unsupported, "no printer is available"},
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
  // With six detail rows to a page, 13 records fill 6 + 6 + 1 rows on three pages.
  report.LoadDataFromXML(testkit::payment_voucher_data_with_details(13));
  const std::string file = (dir.path() / "MyReport.pdf").string();
  // Type 5 writes a PDF; the third argument false skips the export options dialog.
  report.ExportDirect(5, file, false, false);
  std::ifstream in(file, std::ios::binary);
  std::stringstream pdf;
  pdf << in.rdbuf();
  EXPECT_EQ(pdf.str().substr(0, 5), "%PDF-");
  EXPECT_EQ(pdf_page_count(pdf.str()), 3);
  // In points at 72 per inch, 297 mm × 72 / 25.4 = 841.89 and 210 mm gives 595.28.
  EXPECT_THAT(pdf.str(), HasSubstr("/MediaBox [ 0 0 841.889764 595.275591 ]"));  // A4 landscape

  struct Case {
    int type;
    std::string file;
    platform::ErrorKind kind;
    const char* message;
  } cases[] = {
      {7, file, platform::ErrorKind::Argument, "export type 7 is not known"},
      {5, (dir.path() / "no" / "such" / "folder.pdf").string(), platform::ErrorKind::System, "cannot write"},
      {1, (dir.path() / "no" / "such" / "MyReport.xls").string(), platform::ErrorKind::System, "cannot write"},
  };
  // Unknown type 7 is an Argument error; a folder that does not exist is a System error for both
  // the PDF and the workbook type.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    try {
      report.ExportDirect(c.type, c.file, false, false);
      ADD_FAILURE() << "no error raised";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

TEST(ReportExport, SpreadsheetHoldsLabelledFieldsEveryRecordAndTotals) {
  Report report;
  report.LoadFromStr(testkit::payment_voucher_template(0));
  report.LoadDataFromXML(testkit::payment_voucher_data_with_details(8));  // two pages on paper
  // spreadsheet_rows builds the workbook's content straight from template and data, so cells are
  // read without opening a file.
  std::vector<SheetRow> rows = spreadsheet_rows(report.Template(), report.Data());
  // Returns the first row whose first cell is exactly the label, and throws runtime_error if no
  // row matches.
  auto row_labelled = [&](const std::string& label) -> const SheetRow& {
    for (const SheetRow& r : rows)
      if (!r.empty() && r[0].text == label) return r;
    throw std::runtime_error("no row " + label);
  };
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0][0].text, "财政直接支付凭证 第一联");
  EXPECT_TRUE(rows[0][0].bold);
  EXPECT_EQ(row_labelled("凭证号：")[1].text, "ZF2026120800018");
  EXPECT_EQ(row_labelled("账  号")[1].text, "0200 0045 0902 6102 319");  // text, not a number
  EXPECT_EQ(row_labelled("金额（大写）")[1].text, "叁仟陆佰元叁角陆分");
  const SheetCell& amount = row_labelled("（小写）")[1];
  // The amount keeps its formatted text and also carries a numeric value, unlike the account
  // number above, which stays text only.
  EXPECT_EQ(amount.text, "3,600.36");
  ASSERT_TRUE(amount.number.has_value());
  EXPECT_DOUBLE_EQ(*amount.number, 3600.36);

  const SheetRow& titles = row_labelled("预算单位");
  EXPECT_EQ(titles.size(), 5u);
  EXPECT_EQ(titles[4].text, "金额");
  // Records follow the titles row directly; its index is the pointer difference into rows.
  size_t first_record = &titles - rows.data() + 1;
  for (int k = 0; k < 8; ++k) {  // every record, not only the first page's
    SCOPED_TRACE(k);
    const SheetRow& r = rows.at(first_record + k);
    EXPECT_EQ(r[3].text, "明细" + std::to_string(k + 1));
    ASSERT_TRUE(r[4].number.has_value());
    // Record k holds (k + 1) × 100.01, so the eight records sum to 100.01 × 36 = 3600.36, the
    // total checked below.
    EXPECT_DOUBLE_EQ(*r[4].number, (k + 1) * 100.01);
  }
  const SheetRow& total = row_labelled("合  计");
  EXPECT_TRUE(total[1].bold);
  EXPECT_DOUBLE_EQ(*total[1].number, 3600.36);

  testkit::TempDir dir;
  const std::string file = (dir.path() / "MyReport.xls").string();
  report.ExportDirect(1, file, false, false);
  std::ifstream in(file, std::ios::binary);
  std::string head(2, '\0');
  in.read(head.data(), 2);
  EXPECT_EQ(head, "PK");  // an Office Open XML workbook
}

TEST(ReportExport, OptionsDialogChoosesPagesAndHeaderFieldsOrCancels) {
  testkit::TempDir dir;
  Report report;
  report.LoadFromStr(testkit::payment_voucher_template(0));
  report.LoadDataFromXML(testkit::payment_voucher_data_with_details(13));  // 3 pages
  platform::ScriptedUi ui;
  platform::ScopedCurrentUi use(ui);
  const std::string pdf = (dir.path() / "MyReport.pdf").string();
  const std::string book = (dir.path() / "MyReport.xls").string();

  // Cancelled: nothing is written.
  report.ExportDirect(5, pdf, true, false);
  // With no answer scripted yet, each options dialog is cancelled; the recorded calls carry the
  // file, its kind and the 3-page count.
  report.ExportDirect(1, book, true, false);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_FALSE(std::filesystem::exists(book));
  EXPECT_EQ(ui.calls(), (std::vector<platform::UiCall>{platform::UiCall::export_options(pdf, "pdf", 3),
                                                       platform::UiCall::export_options(book, "workbook", 3)}));

  auto read = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  struct Case {
    platform::ExportOptionsAnswer answer;
    int pages;  // -1: refused
  } cases[] = {{{2, 3, true}, 2}, {{0, 0, true}, 3}, {{3, 0, true}, 1}, {{3, 2, true}, -1}, {{1, 4, true}, -1}};
  // Answers give first page, last page and header fields: 2–3 yields 2 pages, 0–0 all 3, 3–0 page
  // 3 to the end, while 3–2 (reversed) and 1–4 (past page 3) raise an error and write no file.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer.first_page) + "-" + std::to_string(c.answer.last_page));
    // Removing the file first makes each case's existence check and page count its own.
    std::filesystem::remove(pdf);
    ui.answer_export_options(c.answer);
    if (c.pages < 0) {
      EXPECT_THROW(report.ExportDirect(5, pdf, true, false), platform::Error);
      EXPECT_FALSE(std::filesystem::exists(pdf));
    } else {
      report.ExportDirect(5, pdf, true, false);
      EXPECT_EQ(pdf_page_count(read(pdf)), c.pages);
    }
  }

  // Without the header fields the workbook starts with the detail rows' titles.
  std::vector<SheetRow> rows = spreadsheet_rows(report.Template(), report.Data(), false);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0][0].text, "预算单位");
  EXPECT_EQ(rows.size(), 1u + 13u + 1u);  // titles, every record, the total
  // Header fields off, this time with the dialog answered, so the workbook is written.
  ui.answer_export_options(platform::ExportOptionsAnswer{0, 0, false});
  report.ExportDirect(1, book, true, false);
  EXPECT_TRUE(std::filesystem::exists(book));
}

}  // namespace
}  // namespace report_engine
