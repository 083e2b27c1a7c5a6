// Local verification with trust anchors, as a host configures them: "Pelorfin.ini" in the system
// directory names a PEM bundle before the library is first used. The bundle is then replaced,
// damaged and removed within the one process: each change takes effect at the next check.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "seal/include/pelorfin.h"
#include "testkit/seals/seal_fixtures.h"
#include "testkit/core/scoped_machine.h"
#include "testkit/pki/pki_writers.h"

namespace seal::verify {
namespace {

using testing::Bytes;

void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(TrustAnchors, IssuerAndSignerMustChainToTheBundle) {
  testkit::ScopedMachine machine;
  const auto bundle = machine.layout().system_dir / "anchors.pem";
  write(machine.layout().system_dir / "Pelorfin.ini", "[Pelorfin]\r\nTRUST_ANCHORS= anchors.pem \r\n");
  testkit::DemoPki pki;
  const std::string genuine_issuer = testkit::certificate_pem(pki.seal_issuer().cert());
  write(bundle, genuine_issuer);

  const Bytes data = testing::bytes_of("<voucher no=\"7\">amount 5.00</voucher>");
  const testkit::Identity owner = pki.user("张三");
  testkit::CertificateRequest look_alike_request;  // the owner's name, from an issuer nobody trusts
  look_alike_request.issuer = &pki.untrusted_issuer();
  const testkit::Identity look_alike = pki.issue(look_alike_request);
  const testkit::Identity expired = pki.expired_user("过期用户");
  const auto seal = testing::make_seal(&pki.seal_issuer());
  const auto self_made_seal = testing::make_seal(&pki.untrusted_issuer());
  const auto old_seal = testing::make_seal(&pki.seal_issuer(), "ST=0", "过期用户");
  const Bytes genuine = testing::make_signed_seal(*seal, owner, data);
  const Bytes old = testing::make_signed_seal(*old_seal, expired, data);
  const Bytes lifted = testing::make_signed_seal(*seal, look_alike, data);
  const Bytes self_made = testing::make_signed_seal(*self_made_seal, owner, data);
  // Held records point into the library's picture buffers, which every parse refills; all these
  // seals carry the same drawing parameters, so a held record re-encodes to its own bytes.
  auto held = std::make_unique<SignedSeal>();
  ASSERT_GT(CSS_GetSignInfo(self_made.data(), static_cast<std::int32_t>(self_made.size()), held.get()), 0);
  auto held_genuine = std::make_unique<SignedSeal>();
  ASSERT_GT(CSS_GetSignInfo(genuine.data(), static_cast<std::int32_t>(genuine.size()), held_genuine.get()), 0);

  const auto verify = [&](const Bytes& signed_seal) {
    return CSS_VerifyData(data.data(), static_cast<std::int32_t>(data.size()), signed_seal.data(),
                          static_cast<std::int32_t>(signed_seal.size()));
  };
  struct Case {
    const char* name;
    std::string bundle;  // "" removes the file
    std::int32_t genuine, old, lifted, self_made, stamp_genuine, stamp_self_made;
  };
  const Case cases[] = {
      {"the seal issuer", genuine_issuer, 0, 0, -46, -46, 0, -32},
      {"another issuer only", testkit::certificate_pem(pki.untrusted_issuer().cert()), -46, -46, -46, -46, -32, 0},
      {"both issuers", genuine_issuer + testkit::certificate_pem(pki.untrusted_issuer().cert()), 0, 0, 0, 0, 0, 0},
      {"damaged bundle", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", -46, -46, -46, -46, -32, -32},
      {"bundle without certificates", "nothing here\n", -46, -46, -46, -46, -32, -32},
      {"bundle removed", "", -46, -46, -46, -46, -32, -32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bundle.empty()) {
      std::filesystem::remove(bundle);
    } else {
      write(bundle, c.bundle);
    }
    EXPECT_EQ(verify(genuine), c.genuine);
    EXPECT_EQ(verify(old), c.old) << "validity dates are not checked";
    EXPECT_EQ(verify(lifted), c.lifted);
    EXPECT_EQ(verify(self_made), c.self_made);
    EXPECT_EQ(CSS_VerifyStamp(&held_genuine->seal, nullptr), c.stamp_genuine);
    EXPECT_EQ(CSS_VerifyStamp(&held->seal, nullptr), c.stamp_self_made);
  }
}

}  // namespace
}  // namespace seal::verify
