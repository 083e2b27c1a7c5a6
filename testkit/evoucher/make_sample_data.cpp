// evoucher-make-sample-data DIR: writes the sample data of the e-voucher simulator's data set in
// DIR (its dataset.xml names the files):
//  - each voucher's seals: signed seals over the voucher text (the exact text the service hands
//    out), with a seal of the demo seal issuer and a signer certificate valid for ten years;
//    every one is verified by libpelorfin (CSS_VerifyDataEx) before it is written;
//  - each voucher's signatures: PKCS#7 signed data over the voucher text (content attached);
//  - every template document: the payment voucher's three plies (testkit/report) in our
//    report template format, one base64 line (GBK) per ply after a leading "VtCode" value.
// Run it again whenever a voucher document or a sample ply changes.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"
#include "seal/include/pelorfin.h"
#include "testkit/seals/seal_fixtures.h"
#include "testkit/evoucher/evoucher_data.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/report/report_samples.h"
#include "testkit/signserver/sign_server_simulator.h"
#include "platform/xml/xml.h"

namespace {

namespace fs = std::filesystem;
using testkit::evoucher::EvoucherData;

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string one_line_base64(std::string_view bytes) {
  std::string text = platform::encode_base64_text(bytes);
  std::erase(text, '\r');
  std::erase(text, '\n');
  return text;
}

// The owner shown on each seal number's seal.
std::string seal_owner(const std::string& no) { return no == "stamp2" ? "演示银行" : "演示财政局"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: evoucher-make-sample-data DATA_DIR\n";
    return 2;
  }
  try {
    const fs::path dir = argv[1];
    platform::XmlDocument manifest = platform::XmlDocument::parse_bytes([&] {
      std::ifstream in(dir / "dataset.xml", std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    const EvoucherData data = testkit::evoucher::load_dataset(dir);

    testkit::DemoPki pki;
    testkit::CertificateRequest request;
    request.common_name = "演示财政局";
    request.not_after = std::chrono::system_clock::now() + std::chrono::hours(24 * 365 * 10);
    const testkit::Identity signer = pki.issue(request);

    // File names in manifest order, voucher by voucher.
    std::vector<xmlNodePtr> voucher_nodes;
    for (xmlNodePtr n : platform::element_children(manifest.root()))
      if (platform::name_of(n) == "voucher") voucher_nodes.push_back(n);

    for (size_t v = 0; v < data.vouchers.size(); ++v) {
      const auto& voucher = data.vouchers[v];
      const std::string text = testkit::evoucher::voucher_text(voucher);
      const std::string data_bytes = platform::utf8_to_gbk(text);
      const std::span<const std::uint8_t> signed_data(reinterpret_cast<const std::uint8_t*>(data_bytes.data()),
                                                      data_bytes.size());
      std::vector<xmlNodePtr> seals, signatures;
      for (xmlNodePtr n : platform::element_children(voucher_nodes.at(v))) {
        if (platform::name_of(n) == "seal") seals.push_back(n);
        if (platform::name_of(n) == "signature") signatures.push_back(n);
      }
      for (size_t s = 0; s < voucher.seals.size(); ++s) {
        const std::string& no = voucher.seals[s].no;
        auto seal = seal::verify::testing::make_seal(&pki.seal_issuer(), "ST=0", seal_owner(no), 200);
        const auto bytes = seal::verify::testing::make_signed_seal(*seal, signer, signed_data, "2026-12-08 10:20:30");
        std::vector<unsigned char> picture(1 << 20);
        int32_t length = static_cast<int32_t>(picture.size());
        CSS_InitVerifyAddress("");
        const int32_t result = CSS_VerifyDataEx(signed_data.data(), static_cast<int32_t>(signed_data.size()),
                                                bytes.data(), static_cast<int32_t>(bytes.size()), picture.data(),
                                                &length);
        if (result != 0) throw std::runtime_error("the seal library refuses seal " + no + ": " + std::to_string(result));
        write_file(dir / platform::attribute(seals.at(s), "file").value(),
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      }
      for (size_t g = 0; g < signatures.size(); ++g) {
        write_file(dir / platform::attribute(signatures[g], "file").value(),
                   testkit::make_pkcs7_signature(signer, text));
      }
    }

    for (xmlNodePtr n : platform::element_children(manifest.root())) {
      if (platform::name_of(n) != "template") continue;
      std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VoucherModel><VtCode>" +
                             platform::attribute(n, "voucherType").value_or("") + "</VtCode>";
      for (int ply = 0; ply < 3; ++ply) {
        document += "<Page" + std::to_string(ply + 1) + ">" +
                    one_line_base64(platform::utf8_to_gbk(testkit::payment_voucher_template(ply))) + "</Page" +
                    std::to_string(ply + 1) + ">";
      }
      write_file(dir / platform::attribute(n, "file").value(), document + "</VoucherModel>\n");
    }
    std::cout << "sample data written in " << dir << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "evoucher-make-sample-data: " << e.what() << "\n";
    return 1;
  }
}
