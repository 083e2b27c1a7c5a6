// vellum-demo-services: the servers a clerk's day talks to, on 127.0.0.1, for the browser demo
// and the browser tests.
//
//   vellum-demo-services SVS_LIBRARY
//
// Needs VOUCHER_ROOT set to a machine layout (e.g. made by seal-demo-key). Starts
//   - the signing server, signing for the certificate identifier "CERT-0001" with the demo
//     clerk's certificate and trusting the demo issuer,
//   - the seal server,
//   - the e-voucher service with the sample data set, naming the seal library ("QM") as the seal
//     provider, its sign-server client configuration
//     pointing at that signing server, its seal-service address at that seal server, and the
//     sample voucher's signature made by the demo clerk (so it verifies),
// maps "SureCSPAPI.dll" to SVS_LIBRARY in the machine layout, prints one JSON line with the
// addresses and the first sample voucher's number, voucher text and signed seals (base64), then one line per seal-server request, and serves until standard input closes.

#include <iostream>
#include <string>

#include "platform/dynlib/dynlib.h"
#include "platform/paths/paths.h"
#include "platform/text/base64_text.h"
#include "testkit/evoucher/evoucher_simulator.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/sealserver/seal_server_simulator.h"
#include "testkit/signserver/sign_server_simulator.h"

namespace {

constexpr const char* kCertId = "CERT-0001";

std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vellum-demo-services SVS_LIBRARY   (with VOUCHER_ROOT set)\n";
    return 2;
  }
  try {
    platform::add_dll_mapping(platform::machine().system_dir, "SureCSPAPI.dll", argv[1]);

    testkit::DemoPki pki;
    const testkit::Identity clerk = pki.user("张三");
    testkit::SignServerSimulator sign_server;
    sign_server.add_signer(kCertId, clerk);
    sign_server.trust(pki.seal_issuer().certificate);

    testkit::SealServerOptions seal_options;
    seal_options.on_request = [](const testkit::SealServerRequest& request) {
      std::cout << "seal server: " << request.page << ' ' << request.body.substr(0, 80) << std::endl;
    };
    testkit::SealServerSimulator seal_server(seal_options);

    testkit::evoucher::EvoucherData data = testkit::evoucher::load_default_dataset();
    data.esign_provider = "SURE";
    data.estamp_provider = "QM";  // seals made and verified by the seal library
    data.sure_conf_file = sign_server.client_configuration();
    data.estamp_server_url = seal_server.verify_address();
    for (auto& voucher : data.vouchers) {
      if (!voucher.signatures.empty()) {
        voucher.signatures = {testkit::make_pkcs7_signature(clerk, testkit::evoucher::voucher_text(voucher))};
      }
    }
    testkit::evoucher::EvoucherSimulator evoucher(data);
    const std::string voucher_text = testkit::evoucher::voucher_text(data.vouchers.at(0));

    std::cout << "{\"evoucher\":" << json_text(evoucher.endpoint_url()) << ",\"wsdl\":" << json_text(evoucher.wsdl_url())
              << ",\"signServer\":" << json_text(sign_server.url())
              << ",\"sealServer\":" << json_text(seal_server.verify_address()) << ",\"certId\":" << json_text(kCertId)
              << ",\"voucherNo\":" << json_text(data.vouchers.at(0).voucher_no)
              << ",\"voucherText\":" << json_text(voucher_text) << ",\"seals\":[";
    const auto& seals = data.vouchers.at(0).seals;
    for (size_t i = 0; i < seals.size(); ++i) {
      std::string encoded = platform::encode_base64_text(seals[i].record);
      std::erase_if(encoded, [](char c) { return c == '\r' || c == '\n'; });
      std::cout << (i ? "," : "") << "{\"no\":" << json_text(seals[i].no) << ",\"signedSeal\":" << json_text(encoded) << "}";
    }
    std::cout << "]}" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  } catch (const std::exception& e) {
    std::cerr << "vellum-demo-services: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
