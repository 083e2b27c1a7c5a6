// Prints how fast a 1000-voucher PrintVoucherByIndexRange job of the control reaches a real IPP
// printer on loopback, whether resident memory stays flat through the job, and how the job's
// PDF compares with a one-page PDF of the same voucher (fonts and seal pictures are embedded
// once per job).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/common/timing.h"
#include "control/common/template_document.h"
#include "control/common/voucher_documents.h"
#include "control/host/tvellum.h"
#include "control/report/cups_print_service.h"
#include "control/report/host_adapter.h"
#include "control/report/report.h"
#include "control/service/ocx_web_service_handler.h"
#include "platform/text/base64_text.h"
#include "platform/text/byte_text.h"
#include "platform/ui/scripted_ui.h"
#include "testkit/core/scoped_machine.h"
#include "testkit/evoucher/evoucher_simulator.h"
#include "testkit/printer/ipp_printer.h"

namespace {

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

// Starts a new peak of resident memory (Linux: "5" to clear_refs resets VmHWM).
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The voucher-and-signatures document the service answers for a sample voucher (byte text).
std::string served_document(const testkit::evoucher::VoucherEntry& voucher) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"GBK\"?><MOF><Is_Cancel/><VoucherBody><Voucher signNO=\"1\">" +
                    testkit::evoucher::voucher_text(voucher) + "</Voucher><SignStampList>";
  for (const auto& seal : voucher.seals)
    doc += "<Stamp No=\"" + seal.no + "\">" + platform::encode_base64_text(seal.record) + "</Stamp>";
  return doc + "</SignStampList><SignatureList/></VoucherBody></MOF>";
}

}  // namespace

int main(int argc, char** argv) {
  const int vouchers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  testkit::ScopedMachine machine;
  const auto data = testkit::evoucher::load_default_dataset();
  testkit::evoucher::EvoucherSimulator service(data);
  testkit::IppPrinter printer;
  platform::ScriptedUi ui;
  platform::ScopedCurrentUi use_ui(ui);

  report_engine::CupsPrintService::Options options;
  options.config.printers = {{"loopback", printer.uri()}};
  options.system_queues = false;
  vellum::host::ControlSettings settings;
  settings.report_engine =
      report_engine::make_report_engine_factory(std::make_shared<report_engine::CupsPrintService>(options));
  vellum::host::TVellum control(settings);
  // The service binding alone (no signing server: nothing here signs).
  control.context().VellumOcxWebServiceObj = vellum::service::GetOCXWebServiceHandler(true, service.wsdl_url());

  // The voucher list as initialisation, one voucher held and made current, and `vouchers`
  // vouchers made current one after another would leave it (seals verified by the seal
  // library, signatures not checked).
  vellum::common::ControlContext& context = control.context();
  vellum::common::VoucherListState& list = context.vouchers;
  list.rgCodes = "110000";
  list.vtCodes = "5201";
  list.stYears = 2026;
  list.voucherModleStr = vellum::common::template_document_text(data.templates.at(0).document);
  context.grdprprt1().LoadFromStr(vellum::common::decode_ply(vellum::common::ply_list(list.voucherModleStr), 0));
  vellum::common::VoucherReaderCalls calls;
  calls.voucher_text = [&](const std::string& t) { list.voucherStr = t; };
  calls.stamp_provider = [] { return std::string("QM"); };
  calls.verify_mv = [&](const std::string& v, const std::string& s) { return control.verifyStampMV(v, s); };
  calls.verify_zk = calls.verify_mv;
  calls.verify_signature = [](const std::string&) {};
  calls.show_message = [](const std::string& m) { std::fprintf(stderr, "message: %s\n", m.c_str()); };
  const std::string held = vellum::common::read_voucher_and_sign(
      platform::stream_to_string(served_document(data.vouchers.at(0))), calls);
  list.voucherNoList = std::make_unique<vellum::common::StringList>(1, "2026000001");
  list.xmlBodyList = std::make_unique<vellum::common::StringList>(1, held);
  list.voucherDataList = std::make_unique<vellum::common::StringList>();
  if (control.SetCurrentVoucher("2026000001") != 0 || list.gifList->size() != 2) {
    std::fprintf(stderr, "the sample voucher did not become current with its two seals\n");
    for (const auto& m : ui.message_texts()) std::fprintf(stderr, "message: %s\n", m.c_str());
    return 1;
  }
  list.voucherDataList->assign(static_cast<size_t>(vouchers), list.voucherDataList->front());

  // A one-page PDF of the same voucher, and the bare cost of drawing its pages into a PDF.
  report_engine::Report& shown = *report_engine::engine_report(context.grdprprt1());
  const std::string one_page = shown.RenderPdf();
  bench::Timing bare = bench::time_ms(1, [&] {
    report_engine::PdfWriter pdf([](const char*, size_t) {});
    for (int i = 0; i < 200; ++i) shown.AddPagesTo(pdf);
    pdf.finish();
  });

  ui.answer_print(platform::PrintDialogAnswer{"loopback", 1, "", ""});
  const long before = status_kib("VmRSS:");
  reset_peak();
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = bench::cpu_now_ms();
  const int32_t result = control.PrintVoucherByIndexRange(0, vouchers - 1, 0);
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu_s = (bench::cpu_now_ms() - cpu_start) / 1000;
  const long peak = status_kib("VmHWM:");
  const long after = status_kib("VmRSS:");

  auto received = printer.received_documents();
  if (result != 0 || received.size() != 1) {
    std::fprintf(stderr, "PrintVoucherByIndexRange answered %d; the printer received %zu documents\n%s", result,
                 received.size(), printer.log().c_str());
    for (const auto& m : ui.message_texts()) std::fprintf(stderr, "message: %s\n", m.c_str());
    return 1;
  }
  const int pages = testkit::pdf_page_count(received[0]);
  const auto job_bytes = std::filesystem::file_size(received[0]);
  const double bare_wall = bare.wall / 200, bare_cpu = bare.cpu / 200;
  std::printf("PrintVoucherByIndexRange(0, %d, 0): one job of %d vouchers (A4, two seals each) to ippeveprinter"
              " on loopback\n", vouchers - 1, vouchers);
  // On a shared machine the CPU figures are the steadier ones (waiting for a core is left out).
  std::printf("  end to end: %.2f s wall, %.2f s cpu, %d pages received: %.0f pages/s wall, %.0f pages/s cpu"
              " (target >= 200)\n",
              wall_s, cpu_s, pages, pages / wall_s, pages / cpu_s);
  std::printf("  bare PDF drawing of the same page: %.3f ms wall, %.3f ms cpu; the job costs %.2fx (wall), %.2fx"
              " (cpu) that per page\n",
              bare_wall, bare_cpu, wall_s * 1000 / pages / bare_wall, cpu_s * 1000 / pages / bare_cpu);
  std::printf("  resident memory: %ld kB before the job, peak %ld kB during it, %ld kB after\n", before, peak, after);
  std::printf("  job PDF %ju bytes for %d pages; one-page PDF %zu bytes; job / (pages x one page) = %.4f\n",
              static_cast<uintmax_t>(job_bytes), pages, one_page.size(),
              static_cast<double>(job_bytes) / (static_cast<double>(one_page.size()) * pages));
  return 0;
}
