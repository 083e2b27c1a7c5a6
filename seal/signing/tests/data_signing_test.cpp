// Stamping end to end on each kind of key: the seal read from the key, the PIN asked once, the
// signed seal checked by the library's own verification locally and at the seal-server
// simulator, validity at the server's time.

#include "seal/signing/data_signing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/csp/csp.h"
#include "seal/keys/middleware_discovery.h"
#include "seal/records/seal_codec.h"
#include "seal/server/verify_address.h"
#include "seal/signing/signing_context.h"
#include "testkit/keyrig/key_rig.h"
#include "seal/verify/signed_seal_check.h"
#include "testkit/sealserver/seal_server_simulator.h"

namespace seal::signing::testing {
namespace {

const std::string kVoucher = "<Voucher><VoucherNo>2026-000123</VoucherNo><Amount>1200.50</Amount></Voucher>";

Bytes voucher_bytes() { return Bytes(kVoucher.begin(), kVoucher.end()); }

std::unique_ptr<SignedSeal> parsed(const Bytes& encoded) {
  auto out = std::make_unique<SignedSeal>();
  EXPECT_GT(records::parse_signed_seal(encoded, *out), 0);
  return out;
}

class StampingOnEachKey : public ::testing::TestWithParam<KeyKind> {};

TEST_P(StampingOnEachKey, SignedSealVerifiesLocallyAndAtTheServer) {
  KeyRig rig(GetParam());
  rig.put_stamp("SEAL-0001", make_seal_bytes(rig.pki(), "SEAL-0001"));
  rig.dialogs().pins.push_back(rig.pin());

  Bytes signed_seal;
  ASSERT_EQ(sign_data(voucher_bytes(), "SEAL-0001", nullptr, signed_seal), 0);
  auto seal = parsed(signed_seal);
  EXPECT_EQ(seal->version, 2);
  EXPECT_STREQ(seal->seal.seal_id, "SEAL-0001");
  // The signer certificate is the key owner's.
  unsigned char* owner_der = nullptr;
  const int owner_length = i2d_X509(rig.owner().cert(), &owner_der);
  EXPECT_EQ(Bytes(seal->signer_certificate, seal->signer_certificate + seal->signer_certificate_length),
            Bytes(owner_der, owner_der + owner_length));
  OPENSSL_free(owner_der);

  EXPECT_EQ(verify::verify_signed_seal(voucher_bytes(), signed_seal), 0);
  Bytes tampered = voucher_bytes();
  tampered.back() = '!';
  EXPECT_NE(verify::verify_signed_seal(tampered, signed_seal), 0);

  // Through the seal server: the seal check carries the key name (empty for BJCA keys), the
  // stamping is logged, the signed seal is accepted.
  testkit::SealServerSimulator simulator;
  Bytes second;
  ASSERT_EQ(sign_data(voucher_bytes(), "SEAL-0001", simulator.verify_address().c_str(), second), 0);
  EXPECT_EQ(verify::verify_signed_seal(voucher_bytes(), second), 0);
  const auto requests = simulator.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].page, "verifyStamp.jsp");
  EXPECT_EQ(requests[1].page, "clientAddSealLog.jsp");
  EXPECT_EQ(requests[2].page, "verifySign.jsp");
  EXPECT_EQ(requests[1].field("SealID"), "SEAL-0001");
  if (GetParam() == KeyKind::Bjca) {
    EXPECT_EQ(requests[0].field("KEN_DN"), "");
  } else {
    EXPECT_NE(requests[0].field("KEN_DN").value_or("").find("CN="), std::string::npos);
  }
  // One PIN question for both stampings.
  EXPECT_EQ(rig.dialogs().pin_questions, 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, StampingOnEachKey,
                         ::testing::Values(KeyKind::SoftHsmHaiTai, KeyKind::SoftHsmWatchData, KeyKind::HaiTaiFile,
                                           KeyKind::Bjca),
                         [](const auto& info) {
                           switch (info.param) {
                             case KeyKind::SoftHsmHaiTai: return std::string("Pkcs11HaiTai");
                             case KeyKind::SoftHsmWatchData: return std::string("Pkcs11WatchData");
                             case KeyKind::HaiTaiFile: return std::string("HaiTaiFile");
                             case KeyKind::Bjca: return std::string("Bjca");
                           }
                           return std::string();
                         });

TEST(Stamping, ValidityAtTheServersTimeNotTheLocalClock) {
  KeyRig rig(KeyKind::SoftHsmWatchData);
  rig.put_stamp("SEAL-V", make_seal_bytes(rig.pki(), "SEAL-V", "2026-03-15 08:00:00", "2026-12-31 23:59:59"));
  rig.dialogs().pins.push_back(rig.pin());
  testkit::SealServerSimulator simulator;

  struct Case {
    const char* server_time;  // empty: no server, the local clock decides
    std::time_t local_clock;
    int32_t expected;
  };
  const std::time_t inside = 1'780'000'000;   // 2026-05-28, inside the period
  const std::time_t outside = 1'600'000'000;  // 2020-09-13, before it
  const Case cases[] = {
      {"2026-03-15 07:59:59", inside, CSS_ERR_SEAL_EXPIRED},  // one second before valid-from
      {"2026-03-15 08:00:00", outside, 0},                    // at it
      {"2026-12-31 00:00:00", outside, 0},                    // the whole last day
      {"2026-12-31 23:59:59", outside, 0},
      {"2027-01-01 00:00:00", inside, CSS_ERR_SEAL_EXPIRED},
      {"2026-02-31 12:00:00", outside, CSS_ERR_SEAL_EXPIRED},  // months count 31 days
      {"", outside, CSS_ERR_SEAL_EXPIRED},
      {"", inside, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("server time '") + c.server_time + "'");
    set_local_clock([t = c.local_clock] { return t; });
    const bool with_server = *c.server_time != '\0';
    server::verify_address().store(with_server ? simulator.verify_address() : "");
    if (with_server) simulator.set_server_time(c.server_time);
    Bytes signed_seal;
    ASSERT_EQ(sign_data(voucher_bytes(), "SEAL-V", nullptr, signed_seal), c.expected);
    if (c.expected == 0 && with_server) {
      EXPECT_STREQ(parsed(signed_seal)->signing_time, c.server_time);
    }
  }
  EXPECT_EQ(rig.dialogs().pin_questions, 1);
}

TEST(Stamping, ContextReusedUntilASignatureFailsThenThePinIsAskedAgain) {
  KeyRig rig(KeyKind::SoftHsmWatchData);
  rig.put_stamp("SEAL-0001", make_seal_bytes(rig.pki(), "SEAL-0001"));
  rig.dialogs().pins = {rig.pin(), rig.pin()};
  Bytes out;
  ASSERT_EQ(sign_data(voucher_bytes(), "SEAL-0001", nullptr, out), 0);
  ASSERT_EQ(sign_data(voucher_bytes(), "SEAL-0001", nullptr, out), 0);
  EXPECT_EQ(rig.dialogs().pin_questions, 1);
  EXPECT_TRUE(signing_context().cached());

  // The token is logged out behind the library's back: the cached signer fails once, which
  // forgets the key and the PIN; the next stamping asks again and succeeds.
  const std::string provider = keys::key_middleware().state().provider_name;
  platform::csp::CspContext::acquire(provider, "", platform::csp::kProvRsaFull, platform::csp::kCryptVerifyContext)
      .release(platform::csp::kReleaseForgetPin);
  EXPECT_EQ(sign_data(voucher_bytes(), "SEAL-0001", nullptr, out), CSS_ERR_KEY_UNKNOWN);
  EXPECT_TRUE(keys::key_middleware().state().cached_pin.empty());
  ASSERT_EQ(sign_data(voucher_bytes(), "SEAL-0001", nullptr, out), 0);
  EXPECT_EQ(rig.dialogs().pin_questions, 2);
  EXPECT_EQ(verify::verify_signed_seal(voucher_bytes(), out), 0);
}

TEST(Stamping, PinDialogOutcomes) {
  struct Case {
    const char* name;
    std::optional<std::string> typed;
    int32_t expected;
  };
  const Case cases[] = {
      {"left the dialog", std::nullopt, CSS_ERR_CANCELLED},
      {"wrong PIN", std::string("000000"), CSS_ERR_WRONG_PIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyRig rig(KeyKind::SoftHsmWatchData);
    rig.put_stamp("SEAL-0001", make_seal_bytes(rig.pki(), "SEAL-0001"));
    rig.dialogs().pins.push_back(c.typed);
    Bytes out;
    EXPECT_EQ(sign_data(voucher_bytes(), "SEAL-0001", nullptr, out), c.expected);
    EXPECT_TRUE(keys::key_middleware().state().cached_pin.empty());
    EXPECT_FALSE(signing_context().cached());
  }
}

TEST(Stamping, FailuresBeforeSigning) {
  KeyRig rig(KeyKind::SoftHsmWatchData);
  rig.put_stamp("SEAL-0001", make_seal_bytes(rig.pki(), "SEAL-0001"));
  rig.dialogs().pins.push_back(rig.pin());
  testkit::SealServerSimulator simulator;
  Bytes out;
  EXPECT_EQ(sign_data(voucher_bytes(), "", nullptr, out), CSS_ERR_SEAL_ID);
  EXPECT_EQ(sign_data(voucher_bytes(), "SEAL-0404", nullptr, out), CSS_ERR_NO_SEAL_ON_KEY);
  // The server rejects the seal: nothing is signed and nothing is logged.
  simulator.script_reply("verifyStamp.jsp", testkit::SealServerSimulator::failure_reply("1", "印章已注销"));
  EXPECT_EQ(sign_data(voucher_bytes(), "SEAL-0001", simulator.verify_address().c_str(), out),
            CSS_ERR_SERVER_REJECTED);
  for (const auto& request : simulator.requests()) EXPECT_NE(request.page, "clientAddSealLog.jsp");
  EXPECT_TRUE(out.empty());

  // Locally: a seal accepted once, then replaced on the key by one whose fields were changed
  // after its issuer signed it, is refused.
  server::verify_address().store("");
  ASSERT_EQ(sign_data(voucher_bytes(), "SEAL-0001", nullptr, out), 0);
  auto changed = std::make_unique<SealRecord>();
  ASSERT_GT(records::parse_seal(make_seal_bytes(rig.pki(), "SEAL-0001"), *changed), 0);
  std::memcpy(changed->valid_to, "2199", 4);
  rig.put_stamp("SEAL-0001", records::encode_seal(*changed, true));
  const int32_t refused = sign_data(voucher_bytes(), "SEAL-0001", nullptr, out);
  EXPECT_TRUE(refused == CSS_ERR_SEAL_ISSUER_SIGNATURE || refused == CSS_ERR_SEAL_MODIFIED) << refused;
}

}  // namespace
}  // namespace seal::signing::testing
