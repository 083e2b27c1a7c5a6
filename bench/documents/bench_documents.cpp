// Prints how long the control takes to make a voucher current with two seals verified locally
// and one ply rendered, to render the shown ply to PNG and PDF, and whether memory stays flat
// while voucher after voucher is made current.

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

#include "bench/common/timing.h"
#include "control/common/template_document.h"
#include "control/common/voucher_documents.h"
#include "control/host/tvellum.h"
#include "control/report/host_adapter.h"
#include "control/report/print_viewer.h"
#include "control/report/report.h"
#include "platform/text/base64_text.h"
#include "platform/text/byte_text.h"
#include "platform/ui/ui.h"
#include "testkit/core/scoped_machine.h"
#include "testkit/evoucher/evoucher_data.h"

namespace {

using bench::Timing;
using bench::resident_kib;
using bench::time_ms;

// The voucher-and-signatures document the service answers for a sample voucher (byte text).
std::string served_document(const testkit::evoucher::VoucherEntry& voucher) {
  // The voucher text and each seal number are spliced into the envelope as they are, with no
  // escaping, so the result is only well formed when they already are.
  const std::string text = testkit::evoucher::voucher_text(voucher);
  std::string doc = "<?xml version=\"1.0\" encoding=\"GBK\"?><MOF><Is_Cancel/><VoucherBody><Voucher signNO=\"1\">" +
                    text + "</Voucher><SignStampList>";
  for (const auto& seal : voucher.seals) {
    // Each seal gives one Stamp element holding its record in base64 text, in the order of
    // voucher.seals, so a voucher with two seals yields two Stamp elements.
    doc += "<Stamp No=\"" + seal.no + "\">" + platform::encode_base64_text(seal.record) + "</Stamp>";
  }
  // The envelope closes with an empty SignatureList, so the document carries seals but no
  // signatures to check.
  return doc + "</SignStampList><SignatureList/></VoucherBody></MOF>";
}

}  // namespace

int main() {
  testkit::ScopedMachine machine;
  const auto data = testkit::evoucher::load_default_dataset();
  const auto& voucher = data.vouchers.at(0);
  // The served document is built once here, so the timed make_current calls pay for reading and
  // verifying it, not for building it.
  const std::string served = platform::stream_to_string(served_document(voucher));

  vellum::host::ControlSettings settings;
  settings.report_engine = report_engine::make_report_engine_factory();
  vellum::host::TVellum control(settings);
  vellum::common::ControlContext& context = control.context();
  vellum::common::VoucherListState& list = context.vouchers;
  // Ply 0 of the template's ply list is decoded and loaded into the report control, which is the
  // one ply each make_current renders.
  list.voucherModleStr = vellum::common::template_document_text(data.templates.at(0).document);
  context.grdprprt1().LoadFromStr(vellum::common::decode_ply(vellum::common::ply_list(list.voucherModleStr), 0));
  // The three lists must exist before the first make_current, which dereferences all three.
  list.voucherNoList = std::make_unique<vellum::common::StringList>();
  list.xmlBodyList = std::make_unique<vellum::common::StringList>();
  list.voucherDataList = std::make_unique<vellum::common::StringList>();

  // Seals verified by the seal library (no seal server), signatures not checked.
  vellum::common::VoucherReaderCalls calls;
  calls.voucher_text = [&](const std::string& t) { list.voucherStr = t; };
  // The stamp provider answers with a fixed string, so no service is asked for it.
  calls.stamp_provider = [] { return std::string("QM"); };
  // Both seal kinds are routed to the control's own verifyStampMV, so every seal is checked
  // locally.
  calls.verify_mv = [&](const std::string& v, const std::string& s) { return control.verifyStampMV(v, s); };
  calls.verify_zk = calls.verify_mv;
  // The signature check does nothing, which keeps its cost out of the figures.
  calls.verify_signature = [](const std::string&) {};
  calls.show_message = [](const std::string& m) { std::fprintf(stderr, "message: %s\n", m.c_str()); };

  // Each call reads the served document through the callbacks, replaces the three lists with one
  // entry each, and makes that voucher number current; a failure is only reported, and the timing
  // goes on.
  auto make_current = [&] {
    const std::string held = vellum::common::read_voucher_and_sign(served, calls);
    list.voucherNoList->assign(1, "2026000001");
    list.xmlBodyList->assign(1, held);
    list.voucherDataList->clear();  // the control's list grows by design; not measured here
    if (control.SetCurrentVoucher("2026000001") != 0) std::fprintf(stderr, "SetCurrentVoucher failed\n");
  };
  // One call before timing loads the voucher, so the report the engine holds for the ply exists
  // before `shown` refers to it.
  make_current();
  const report_engine::Report& shown = *report_engine::engine_report(context.grdprprt1());

  // Twenty calls per round, best of three rounds, so each figure is milliseconds per call.
  const Timing current = time_ms(20, make_current);
  const Timing png = time_ms(20, [&] { shown.RenderPagePng(0, 1.0); });
  const Timing pdf = time_ms(20, [&] { shown.RenderPdf(); });
  // The targets are only printed beside the figures; nothing compares against them.
  std::printf("voucher made current (read, 2 seals verified locally, 1 ply rendered): %.2f ms wall, %.2f ms cpu (target 30)\n",
              current.wall, current.cpu);
  std::printf("shown A4 ply to PNG at 96 dpi: %.2f ms wall, %.2f ms cpu (target 15)\n", png.wall, png.cpu);
  std::printf("shown A4 ply to PDF: %.2f ms wall, %.2f ms cpu (target 3)\n", pdf.wall, pdf.cpu);

  std::printf("resident memory while making vouchers current:\n");
  // Step 0 reads memory before any extra calls; steps 1 to 3 add 200 calls each, so readings fall
  // after 0, 200, 400 and 600 calls, and flat memory shows as near-equal numbers.
  for (int step = 0; step <= 3; ++step) {
    if (step > 0) {
      for (int i = 0; i < 200; ++i) make_current();
    }
    // resident_kib gives -1 when /proc/self/status has no VmRSS line.
    std::printf("  after %d: %ld KiB\n", step * 200, resident_kib());
  }
  return 0;
}
