// bench-stamping: GetVoucherStamp of a 100-voucher MOF batch with the "QM" provider through the
// control's dispatch table, against the bare work it stands on in the same run (100 CSS_SignData
// calls on the same token and seal plus the 101 service queries the batch makes); and
// verifyPinMa with the PIN cached (it only checks that the key is present).
// Targets: batch / bare <= 1.5; cached verifyPinMa < 1 ms.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "control/host/dispatch.h"
#include "control/service/ocx_web_service_handler.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/scripted_ui.h"
#include "seal/include/pelorfin.h"
#include "testkit/core/scoped_machine.h"
#include "testkit/evoucher/evoucher_simulator.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/sealserver/seal_server_simulator.h"
#include "testkit/stampingkey/stamping_key.h"

namespace {

// Batch size, and also the number of texts the bare loop signs.
constexpr int kVouchers = 100;
constexpr const char* kSealId = "SEAL-0001";

// Invokes a method by name through the dispatch table and returns its value; any failed call
// throws with the method name and error text, which ends the bench.
vellum::host::Variant call(vellum::host::VellumDispatch& control, const char* name,
                           std::vector<vellum::host::Variant> args = {}) {
  vellum::host::InvokeResult r = control.call(name, std::move(args));
  if (!r.ok()) throw std::runtime_error(std::string(name) + ": " + r.error.description);
  return r.value;
}

}  // namespace

int main() {
  testkit::ScopedMachine machine;
  platform::ScriptedUi ui;
  platform::ScopedCurrentUi use_ui(ui);
  testkit::DemoPki pki;
  // One user on the stamping key, and the seal kSealId put on it from the same PKI.
  testkit::StampingKey key({pki.user("张三")});
  key.put_seal(pki, kSealId);
  testkit::SealServerSimulator seal_server;

  testkit::evoucher::EvoucherData data = testkit::evoucher::load_default_dataset();
  // The simulated service reports no signing provider and the QM stamping provider.
  data.esign_provider = "NONE";
  data.estamp_provider = "QM";
  const std::string base_text = testkit::evoucher::voucher_text(data.vouchers.front());
  testkit::evoucher::EvoucherSimulator evoucher(data);

  std::vector<std::string> texts;
  std::string batch =
      "<?xml version=\"1.0\" encoding=\"GBK\"?><MOF><VoucherCount>" + std::to_string(kVouchers) + "</VoucherCount>";
  for (int i = 0; i < kVouchers; ++i) {
    // Appends i % 4 '=' characters: voucher 0 gets none and voucher 5 gets one, so the texts cycle
    // through four values.
    texts.push_back(base_text + std::string(static_cast<size_t>(i % 4), '='));  // distinct texts
    batch +=
        "<VoucherBody VoucherNo=\"V" + std::to_string(i) + "\"><Voucher>" + texts.back() + "</Voucher></VoucherBody>";
  }
  batch += "</MOF>";
  // Stamp number 7 maps to the seal put on the key above.
  const std::string descriptor = std::string("<Root><Stamp No=\"7\">") + kSealId + "</Stamp></Root>";

  auto control = vellum::host::create_vellum();
  call(*control, "SetEvoucherServiceUrl", {evoucher.endpoint_url()});
  call(*control, "setEstampServiceUrl", {seal_server.verify_address()});
  // The scripted UI answers the PIN form with Ok and the key's PIN, so this first verifyPinMa
  // shows one form and later calls find the PIN cached.
  ui.answer_pin_form(platform::PinFormClose::Ok, key.pin());
  if (call(*control, "verifyPinMa").as_i4() != 0) throw std::runtime_error("verifyPinMa failed");
  // One warm-up stamping: the seal library finds the key and logs in once per process.
  call(*control, "stampMV", {texts[0], kSealId, seal_server.verify_address(), ""});

  const bench::Timing batch_time = bench::time_ms(1, [&] {
    const std::string xml =
        call(*control, "GetVoucherStamp", {"", "110000", 2026, "5201", descriptor, batch}).as_bstr();
    if (xml.empty()) throw std::runtime_error("the batch answered nothing");
  });

  // A separate service handler for the bare queries, on the WSDL the simulator serves.
  vellum::service::OCXWebServiceHandler service(true, evoucher.wsdl_url());
  std::vector<unsigned char> out(49896);
  // The address is converted to GBK once, outside the timing.
  const std::string address = platform::utf8_to_gbk(seal_server.verify_address());
  const bench::Timing bare_time = bench::time_ms(1, [&] {
    // One server-URL query plus one provider query per voucher gives the 101 queries the printout
    // counts.
    service.getEStampServerUrl();
    for (const std::string& text : texts) {
      service.getEStampProvider();
      // Each text is converted to GBK inside the timed loop, so the conversion counts as bare
      // work.
      const std::string gbk = platform::utf8_to_gbk(text);
      int32_t length = 0;
      // The verify address is set again before every signature.
      CSS_InitVerifyAddress(address.c_str());
      if (CSS_SignData(gbk.c_str(), static_cast<int32_t>(gbk.size()), kSealId, address.c_str(), "", out.data(),
                       &length) != 0) {
        throw std::runtime_error("CSS_SignData failed");
      }
    }
  });

  // These are 200 timed calls with the PIN already cached; any nonzero answer throws.
  const bench::Timing pin_time = bench::time_ms(200, [&] {
    if (call(*control, "verifyPinMa").as_i4() != 0) throw std::runtime_error("verifyPinMa failed");
  });

  std::printf("GetVoucherStamp, %d vouchers (QM)            wall %9.1f ms  cpu %9.1f ms\n", kVouchers, batch_time.wall,
              batch_time.cpu);
  std::printf("bare: %d CSS_SignData + %d service queries   wall %9.1f ms  cpu %9.1f ms\n", kVouchers, kVouchers + 1,
              bare_time.wall, bare_time.cpu);
  std::printf("ratio batch / bare                            wall %9.2f     cpu %9.2f     (target <= 1.5)\n",
              batch_time.wall / bare_time.wall, batch_time.cpu / bare_time.cpu);
  std::printf("verifyPinMa, PIN cached                       wall %9.3f ms  cpu %9.3f ms  (target < 1 ms)\n",
              pin_time.wall, pin_time.cpu);
  // Counts the recorded UI calls of the PIN-form kind; each comparison adds 1 or 0.
  std::printf("PIN forms shown: %zu (one, before the runs)\n", [&] {
    size_t forms = 0;
    for (const auto& c : ui.calls()) forms += c.kind == platform::UiCallKind::PinForm;
    return forms;
  }());
  return 0;
}
