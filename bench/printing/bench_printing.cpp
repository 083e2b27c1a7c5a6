// Prints how fast a 1000-voucher print job reaches a real IPP printer on loopback, whether
// resident memory stays flat through the job, and how the job's PDF compares with a one-page
// PDF of the same voucher (fonts and seal pictures are embedded once per job).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/common/timing.h"
#include "control/report/cups_print_service.h"
#include "control/report/report.h"
#include "platform/text/base64_text.h"
#include "testkit/printer/ipp_printer.h"
#include "testkit/report/picture_samples.h"
#include "testkit/report/report_samples.h"

namespace {

// Peak resident memory of this process in KiB (VmHWM), or -1.
long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void place_seals(report_engine::Report& report, const std::string& payer_seal, const std::string& bank_seal) {
  auto data = report.Utility().CreateBinaryObject();
  data->LoadFromBase64Text(payer_seal);
  report.ControlByName(testkit::kPayerSealNo)->AsPictureBox().LoadFromBinary(*data);
  data = report.Utility().CreateBinaryObject();
  data->LoadFromBase64Text(bank_seal);
  report.ControlByName(testkit::kBankSealNo)->AsPictureBox().LoadFromBinary(*data);
}

}  // namespace

int main(int argc, char** argv) {
  const int vouchers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const std::string tpl = testkit::payment_voucher_template(0);
  const std::string data = testkit::payment_voucher_data();
  const std::string payer_seal = platform::encode_base64_text(testkit::seal_gif("北京市教育委员会"));
  const std::string bank_seal = platform::encode_base64_text(testkit::seal_gif("工商银行营业部"));

  testkit::IppPrinter printer;
  report_engine::CupsPrintService::Options options;
  options.config.printers = {{"loopback", printer.uri()}};
  options.system_queues = false;
  auto service = std::make_shared<report_engine::CupsPrintService>(options);

  report_engine::Report report;
  report.SetPrintService(service);
  report.LoadFromStr(tpl);
  report.LoadDataFromXML(data);
  place_seals(report, payer_seal, bank_seal);
  const std::string one_page = report.RenderPdf();  // also warms fonts and caches

  // The bare cost: the same pages drawn into a PDF kept in memory, no printer.
  bench::Timing bare = bench::time_ms(1, [&] {
    report_engine::PdfWriter pdf([](const char*, size_t) {});
    for (int i = 0; i < 200; ++i) {
      report.LoadDataFromXML(data);
      place_seals(report, payer_seal, bank_seal);
      report.AddPagesTo(pdf);
    }
    pdf.finish();
  });

  const long before = bench::resident_kib();
  long at_tenth = 0, at_half = 0;
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = bench::cpu_now_ms();
  if (!report.BeginLoopPrint(3, false)) return 1;
  for (int i = 0; i < vouchers; ++i) {
    report.LoadDataFromXML(data);
    place_seals(report, payer_seal, bank_seal);
    report.LoopPrint();
    if (i == vouchers / 10) at_tenth = bench::resident_kib();
    if (i == vouchers / 2) at_half = bench::resident_kib();
  }
  report.EndLoopPrint();
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu_s = (bench::cpu_now_ms() - cpu_start) / 1000;
  const long after = bench::resident_kib();

  auto received = printer.received_documents();
  if (received.size() != 1) {
    std::fprintf(stderr, "the printer received %zu documents\n%s", received.size(), printer.log().c_str());
    return 1;
  }
  const int pages = testkit::pdf_page_count(received[0]);
  const auto job_bytes = std::filesystem::file_size(received[0]);
  const double bare_ms_per_page = bare.wall / 200, bare_cpu_ms_per_page = bare.cpu / 200;
  std::printf("print job of %d vouchers (one A4 page each, two seals) to ippeveprinter on loopback\n", vouchers);
  // On a shared machine the CPU figures are the steadier ones (waiting for a core is left out).
  std::printf("  end to end: %.2f s wall, %.2f s cpu, %d pages received: %.0f pages/s wall, %.0f pages/s cpu"
              " (target >= 200)\n",
              wall_s, cpu_s, pages, pages / wall_s, pages / cpu_s);
  std::printf("  bare PDF drawing of the same pages: %.3f ms/page wall, %.3f ms/page cpu; the job costs %.2fx (wall),"
              " %.2fx (cpu) that per page\n",
              bare_ms_per_page, bare_cpu_ms_per_page, wall_s * 1000 / pages / bare_ms_per_page,
              cpu_s * 1000 / pages / bare_cpu_ms_per_page);
  std::printf("  resident memory: %ld kB before, %ld kB at 10%%, %ld kB at 50%%, %ld kB after; peak %ld kB\n", before,
              at_tenth, at_half, after, peak_resident_kib());
  std::printf("  job PDF %ju bytes for %d pages; one-page PDF %zu bytes; job / (pages x one page) = %.4f\n",
              static_cast<uintmax_t>(job_bytes), pages, one_page.size(),
              static_cast<double>(job_bytes) / (static_cast<double>(one_page.size()) * pages));
  return 0;
}
