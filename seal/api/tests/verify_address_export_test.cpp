/*
 * Drives CSS_VerifyData against a local seal server simulator after setting the address through
 * CSS_InitVerifyAddress, then inspects the requests the simulator recorded. Two addresses, one
 * giving scheme, host and port only and one already naming the service path, must reach the same
 * page with base64 original data and base64 signed seal as the form body. An overlong address
 * fails, and an empty or null one sends no request.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/base64_text.h"
#include "seal/include/pelorfin.h"
#include "testkit/seals/record_builders.h"
#include "testkit/sealserver/seal_server_simulator.h"

namespace {

using seal::records::testing::from_hex;
using testkit::SealServerSimulator;

// A signed seal with a (dummy) signature, so the verify exports go on to the seal server.
std::vector<std::uint8_t> signed_seal() {
  using namespace seal::records::testing;
  return from_hex("30 81 99 02 01 02 04 77 " + std::string(kSmallSealHead) + " " + std::string(kSmallSealFields) +
                  " " + std::string(kSmallSealPicture) + " " + std::string(kSmallSealTail) + " " +
                  std::string(kSmallSealIssuerSignature) +
                  " 04 13 32 30 32 34 2D 30 36 2D 30 31 20 31 32 3A 30 30 3A 30 30 04 02 C1 C2 04 02 51 52");
}

int32_t verify(const std::vector<std::uint8_t>& seal) {
  // 12 is the length of "voucher+text" without the zero the array adds.
  static const unsigned char data[] = "voucher+text";
  return CSS_VerifyData(data, 12, seal.data(), static_cast<int32_t>(seal.size()));
}

TEST(VerifyAddressExport, ServerChecksUseTheNormalisedAddressAndTheExactBody) {
  SealServerSimulator server;
  const auto seal = signed_seal();

  CSS_InitVerifyAddress(server.url().c_str());  // scheme, host and port only
  EXPECT_EQ(verify(seal), CSS_OK);
  CSS_InitVerifyAddress(server.verify_address().c_str());  // already names "/testCZ/"
  EXPECT_EQ(verify(seal), CSS_OK);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.page, "verifySign.jsp");
    EXPECT_EQ(request.body, "OriData=" + platform::encode_base64("voucher+text") +
                                "&SignData=" + platform::encode_base64(seal));
  }
}

TEST(VerifyAddressExport, AnOverlongAddressFailsWithMinus51AndAnEmptyOneChecksLocally) {
  SealServerSimulator server;
  const auto seal = signed_seal();

  CSS_InitVerifyAddress((server.url() + "/" + std::string(300, 'p')).c_str());
  EXPECT_EQ(verify(seal), CSS_ERR_SERVER_ADDRESS);
  CSS_InitVerifyAddress("");
  // With no server address the check is made locally, and no request reaches the simulator.
  EXPECT_NE(verify(seal), CSS_OK);  // the dummy signature fails the local check
  CSS_InitVerifyAddress(nullptr);
  // A null address is not the address error; the check below shows it sends no request either.
  EXPECT_NE(verify(seal), CSS_ERR_SERVER_ADDRESS);
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
