#pragma once
// A control fixture with the servers a voucher needs: the signing-server simulator behind the
// sign-server client stand-in (mapped as "SureCSPAPI.dll"), a signer "张三" it knows as
// "CERT-0001", and the e-voucher simulator serving a dataset the test prepares. Needs
// SVS_LIBRARY_PATH (the stand-in's file) from the test's build rule.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "control/host/tests/control_fixture.h"
#include "platform/dynlib/dynlib.h"
#include "testkit/evoucher/evoucher_simulator.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/signserver/sign_server_simulator.h"

namespace vellum::host {

// The signing server's name for signer_'s certificate.
inline constexpr const char* kSignerCertId = "CERT-0001";

class ServedControlFixture : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    platform::add_dll_mapping(platform::machine().system_dir, "SureCSPAPI.dll", SVS_LIBRARY_PATH);
    signer_ = pki_.user("张三");
    sign_server_.add_signer(kSignerCertId, signer_);
    sign_server_.trust(pki_.seal_issuer().certificate);
  }

  // The sample dataset, its clients configured for the signing server; with `signed_by_signer`
  // every voucher's signatures are made again over its served text by signer_, so the signing
  // server accepts them.
  testkit::evoucher::EvoucherData sample_dataset(bool signed_by_signer) const {
    testkit::evoucher::EvoucherData data = testkit::evoucher::load_default_dataset();
    data.sure_conf_file = sign_server_.client_configuration();
    if (signed_by_signer) {
      for (auto& voucher : data.vouchers) {
        for (auto& signature : voucher.signatures) {
          signature = testkit::make_pkcs7_signature(signer_, testkit::evoucher::voucher_text(voucher));
        }
      }
    }
    return data;
  }

  void serve(testkit::evoucher::EvoucherData data) {
    evoucher_ = std::make_unique<testkit::evoucher::EvoucherSimulator>(std::move(data));
    calls_before_ = 0;
  }

  // From now on operations() lists only later calls.
  void forget_operations() { calls_before_ = evoucher_->calls().size(); }

  // The operations the e-voucher service was called with, in order.
  std::vector<std::string> operations() const {
    std::vector<std::string> names;
    const auto calls = evoucher_->calls();
    for (size_t i = calls_before_; i < calls.size(); ++i) names.push_back(calls[i].operation);
    return names;
  }

  testkit::DemoPki pki_;
  testkit::Identity signer_;
  testkit::SignServerSimulator sign_server_;
  std::unique_ptr<testkit::evoucher::EvoucherSimulator> evoucher_;

 private:
  size_t calls_before_ = 0;
};

}  // namespace vellum::host
