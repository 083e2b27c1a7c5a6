// The verify exports of libpelorfin.so as a host calls them: local checks of seals and signed
// seals made with OpenSSL, the seal pictures they return, and the seal-server paths against the
// simulator. This program is the host of the message sink: it defines pelorfin_message_sink and
// exports it, and every box the library reports is recorded here.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"
#include "seal/image/image_codec.h"
#include "seal/include/pelorfin.h"
#include "seal/records/seal_codec.h"
#include "testkit/seals/seal_fixtures.h"
#include "testkit/sealserver/seal_server_simulator.h"

namespace {

// One call of the message sink: the library's text, caption and style word, stored so tests can
// compare them after the call has returned.
struct Box {
  std::string text, caption;  // GBK, as the library hands them over
  std::uint32_t style;
};
// Every box the library reports in this process, in call order. SetUp empties it, and tests that
// expect no report check that it is still empty.
std::vector<Box> g_boxes;

}  // namespace

// Copies both strings into the record, so the record does not depend on the library's buffers
// after the call. Answers 1 to every box.
extern "C" __attribute__((visibility("default"))) int32_t pelorfin_message_sink(const char* text,
                                                                                const char* caption,
                                                                                uint32_t style) {
  g_boxes.push_back({text, caption, style});
  return 1;
}

namespace seal::verify {
namespace {

using testing::Bytes;
using testing::bytes_of;

// Capacity that verify_ex offers to CSS_VerifyDataEx. A picture larger than this comes back as -3
// with the needed size, as PictureBufferConventions shows.
constexpr std::int32_t kImageCapacity = 200000;

// The library compares and reports GBK bytes, so each expected text is converted from the UTF-8
// literals of this file first.
std::string gbk(const char* utf8) { return platform::utf8_to_gbk(utf8); }

class VerifyExports : public ::testing::Test {
 protected:
  // Clears any stored seal-server address first, so every test starts with local checks. The seal
  // must be built before the signed seal, which is made from it, over data_, by signer_.
  void SetUp() override {
    CSS_InitVerifyAddress("");
    g_boxes.clear();
    seal_ = testing::make_seal(&pki_.seal_issuer());
    signed_ = testing::make_signed_seal(*seal_, signer_, data_);
  }
  // The stored address outlives the fixture, so a server URL set by one test is cleared here
  // before the next test runs.
  void TearDown() override { CSS_InitVerifyAddress(""); }

  // Runs CSS_VerifyDataEx with a zeroed buffer of kImageCapacity bytes, and decodes the returned
  // picture when one is asked for.
  std::int32_t verify_ex(const Bytes& signed_seal, const Bytes& data, image::RasterImage* picture = nullptr) {
    image_.assign(kImageCapacity, 0);
    std::int32_t length = kImageCapacity;
    const std::int32_t result = CSS_VerifyDataEx(data.data(), static_cast<std::int32_t>(data.size()), signed_seal.data(),
                                                 static_cast<std::int32_t>(signed_seal.size()), image_.data(), &length);
    // The library writes the picture's size back through length, so image_ ends up holding exactly
    // the picture. After a -41 the size is 0 and image_ is empty.
    image_.resize(static_cast<std::size_t>(length));
    if (picture != nullptr) {
      auto decoded = image::decode_image(image_);
      EXPECT_TRUE(decoded.has_value());
      if (decoded) *picture = std::move(*decoded);
    }
    return result;
  }

  // True when every pixel of the middle row is 0. Tests expect this band on pictures of rejected
  // seals, and not on valid ones or when the server gave no verdict. For a 160-pixel-wide picture,
  // all 160 pixels of row height / 2 must be 0.
  static bool banded(const image::RasterImage& picture) {
    for (int x = 0; x < picture.width; ++x)
      if (picture.at(x, picture.height / 2) != 0) return false;
    return true;
  }

  testkit::DemoPki pki_;
  // Members are built in declaration order, so pki_ exists when signer_ is taken from it.
  testkit::Identity signer_ = pki_.user("张三");
  Bytes data_ = bytes_of("<voucher no=\"1\">amount 100.00</voucher>");
  std::unique_ptr<SealRecord> seal_;
  Bytes signed_;
  // Picture bytes of the latest verify_ex call, cut to the reported size.
  std::vector<std::uint8_t> image_;
};

TEST_F(VerifyExports, LocalSignedSealResults) {
  // changed differs from data_ only in the lowest bit of its last byte.
  Bytes changed = data_;
  changed.back() ^= 1;
  const Bytes digest = testing::sha1_of(changed);  // a digest of other data
  // A signed seal whose PKCS#7 content is the digest of changed rather than of data_, so the
  // digest comparison fails with -47.
  const Bytes wrong_digest = testing::make_signed_seal(*seal_, signer_, data_, "2026-12-12 10:20:30", [&](auto) {
    return testing::sign_pkcs7(signer_, digest, {.detached = false});
  });
  // Content of 32 bytes where a digest is expected; the library rejects it with -45.
  const Bytes long_content = testing::make_signed_seal(*seal_, signer_, data_, "2026-12-12 10:20:30", [&](auto) {
    return testing::sign_pkcs7(signer_, Bytes(32, 1), {.detached = false});
  });
  // Content is the SHA-1 of what the callback receives, signed with the signature bytes reversed.
  // This form is accepted just like the plain one.
  const Bytes digest_content = testing::make_signed_seal(*seal_, signer_, data_, "2026-12-12 10:20:30", [&](auto c) {
    return testing::sign_pkcs7(signer_, testing::sha1_of(c), {.detached = false, .reverse_signature = true});
  });
  // The callback returns no bytes, so this signed seal carries no signature at all.
  const Bytes unsigned_seal = testing::make_signed_seal(*seal_, signer_, data_, "2026-12-12 10:20:30",
                                                        [](auto) { return Bytes{}; });
  // Holds references only. Every Bytes named in cases is a local of this test or a fixture member,
  // so each outlives the loop.
  struct Case {
    const char* name;
    const Bytes& signed_seal;
    const Bytes& data;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"as signed", signed_, data_, 0},
      {"digest content, reversed signature", digest_content, data_, 0},
      {"one data byte changed", signed_, changed, -46},
      {"digest of other data", wrong_digest, data_, -47},
      {"content of 32 bytes", long_content, data_, -45},
  };
  // Each case goes through both exports, which must agree. Every picture is 160 pixels wide and is
  // banded exactly when the result is not 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CSS_VerifyData(c.data.data(), static_cast<std::int32_t>(c.data.size()), c.signed_seal.data(),
                             static_cast<std::int32_t>(c.signed_seal.size())),
              c.expected);
    image::RasterImage picture;
    EXPECT_EQ(verify_ex(c.signed_seal, c.data, &picture), c.expected);
    EXPECT_EQ(picture.width, 160);
    EXPECT_EQ(banded(picture), c.expected != 0);
  }
  // Unsigned: CSS_VerifyData refuses it as such, CSS_VerifyDataEx meets it in the signature check.
  EXPECT_EQ(CSS_VerifyData(data_.data(), static_cast<std::int32_t>(data_.size()), unsigned_seal.data(),
                           static_cast<std::int32_t>(unsigned_seal.size())),
            -42);
  EXPECT_EQ(verify_ex(unsigned_seal, data_), -45);
  const Bytes garbage = bytes_of("not a signed seal");
  // Text that is not a signed seal gives -41 from both exports; here only 3 bytes of data are
  // passed and the result is still -41.
  EXPECT_EQ(CSS_VerifyData(data_.data(), 3, garbage.data(), static_cast<std::int32_t>(garbage.size())), -41);
  EXPECT_EQ(verify_ex(garbage, data_), -41);
  // The last verify_ex was the -41 call, which reported a picture size of 0.
  EXPECT_TRUE(image_.empty());
  // Local checks, whether they pass or fail, never reach the message sink.
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(VerifyExports, PictureBufferConventions) {
  image_.assign(10, 0);
  std::int32_t length = 10;
  // A null picture buffer or a null length pointer is refused with -1.
  EXPECT_EQ(CSS_VerifyDataEx(data_.data(), 4, signed_.data(), static_cast<std::int32_t>(signed_.size()), nullptr, &length), -1);
  EXPECT_EQ(CSS_VerifyDataEx(data_.data(), 4, signed_.data(), static_cast<std::int32_t>(signed_.size()), image_.data(), nullptr), -1);
  // A capacity one byte short gives -3 and the size needed; then the picture fits exactly.
  ASSERT_EQ(verify_ex(signed_, data_), 0);
  const std::int32_t size = static_cast<std::int32_t>(image_.size());
  std::vector<unsigned char> out(image_.size());
  // Offering one byte less than that size must fail with -3 and write the needed size back. The
  // next call, with that same length, then succeeds and fills out exactly.
  length = size - 1;
  EXPECT_EQ(CSS_VerifyDataEx(data_.data(), static_cast<std::int32_t>(data_.size()), signed_.data(),
                             static_cast<std::int32_t>(signed_.size()), out.data(), &length),
            -3);
  EXPECT_EQ(length, size);
  EXPECT_EQ(CSS_VerifyDataEx(data_.data(), static_cast<std::int32_t>(data_.size()), signed_.data(),
                             static_cast<std::int32_t>(signed_.size()), out.data(), &length),
            0);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), image_);
  // The returned picture is a GIF, recognised by its six-byte signature.
  EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF87a");
}

TEST_F(VerifyExports, DateBoxOfTheSealPlacesTheSigningDate) {
  // Date box left 10, top 20, height 30, width 100: the date is drawn in mode 3 with the box
  // left 10, top 20, right 110, bottom 50, so its ink lies in rows 20..50 from column 10 on.
  const auto dated = testing::make_dated_seal(&pki_.seal_issuer(), 10, 20, 30, 100);
  // Same seal layout, but a date box of height 0, which draws no date. The two pictures should
  // differ only where the date is drawn.
  const auto undated = testing::make_dated_seal(&pki_.seal_issuer(), 10, 20, 0, 100);
  image::RasterImage with_date, without_date;
  ASSERT_EQ(verify_ex(testing::make_signed_seal(*dated, signer_, data_), data_, &with_date), 0);
  ASSERT_EQ(verify_ex(testing::make_signed_seal(*undated, signer_, data_), data_, &without_date), 0);
  // Start values lie beyond any coordinate, and bottom lies below any row, so bottom still being
  // -1 afterwards shows that no pixel differed.
  int top = 1 << 30, bottom = -1, left = 1 << 30;
  // Finds the top and bottom rows and the leftmost column of the pixels that differ between the
  // two pictures, which is where the date was drawn.
  for (int y = 0; y < with_date.height; ++y)
    for (int x = 0; x < with_date.width; ++x)
      if (with_date.at(x, y) != without_date.at(x, y)) top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x);
  ASSERT_GE(bottom, 0) << "no date drawn";
  EXPECT_GE(top, 20);
  EXPECT_LE(bottom, 50);
  EXPECT_GE(left, 10);
}

TEST_F(VerifyExports, VerifyData2ChecksItsBoxFirstAndBandsUnsignedSeals) {
  const Bytes garbage = bytes_of("garbage");
  // Each box has one value the library refuses: 0 in the third place, 1000 in the first, -1 in the
  // second, or 1001 in the fourth.
  const std::int32_t boxes[][4] = {{0, 0, 0, 10}, {1000, 0, 10, 10}, {0, -1, 10, 10}, {0, 0, 10, 1001}};
  for (const auto& b : boxes) {
    std::int32_t length = kImageCapacity;
    image_.assign(kImageCapacity, 0);
    // Garbage as the signed seal would give -41, so getting -1 shows that the box is checked
    // before the signed seal is read.
    EXPECT_EQ(CSS_VerifyData2(data_.data(), 3, garbage.data(), static_cast<std::int32_t>(garbage.size()),
                              image_.data(), &length, b[0], b[1], b[2], b[3], "", 255),
              -1);
  }
  const Bytes unsigned_seal = testing::make_signed_seal(*seal_, signer_, data_, "2026-12-12 10:20:30",
                                                        [](auto) { return Bytes{}; });
  std::int32_t length = kImageCapacity;
  image_.assign(kImageCapacity, 0);
  // The font name is passed in GBK, the encoding the library reads.
  const std::string font = gbk("宋体");
  // An unsigned signed seal is refused with -42 but still gets a picture, and that picture is
  // banded.
  EXPECT_EQ(CSS_VerifyData2(data_.data(), static_cast<std::int32_t>(data_.size()), unsigned_seal.data(),
                            static_cast<std::int32_t>(unsigned_seal.size()), image_.data(), &length, 0, 0, 100, 100,
                            font.c_str(), 0xFF0000),
            -42);
  image_.resize(static_cast<std::size_t>(length));
  const auto picture = image::decode_image(image_);
  ASSERT_TRUE(picture.has_value());
  EXPECT_TRUE(banded(*picture));
  length = kImageCapacity;
  image_.assign(kImageCapacity, 0);
  // The same box and font pass with a properly signed seal.
  EXPECT_EQ(CSS_VerifyData2(data_.data(), static_cast<std::int32_t>(data_.size()), signed_.data(),
                            static_cast<std::int32_t>(signed_.size()), image_.data(), &length, 0, 0, 100, 100,
                            font.c_str(), 0xFF0000),
            0);
}

// A seal record as callers hold one: read out of a signed seal by the library, so that the
// handles of its picture blocks name the library's buffers.
std::unique_ptr<SignedSeal> read_signed_seal(const Bytes& signed_seal) {
  auto out = std::make_unique<SignedSeal>();
  // A positive result means the record was filled. The record is returned either way, and a failed
  // expectation is reported by the test.
  EXPECT_GT(CSS_GetSignInfo(signed_seal.data(), static_cast<std::int32_t>(signed_seal.size()), out.get()), 0);
  return out;
}

TEST_F(VerifyExports, LocalSealCheck) {
  const auto held = read_signed_seal(signed_);
  // With no address given and none stored, the seal is checked locally and passes.
  EXPECT_EQ(CSS_VerifyStamp(&held->seal, nullptr), 0);
  auto altered = std::make_unique<SealRecord>(held->seal);
  // Flipping one bit of the first byte of the seal name is enough to make the check fail with -32.
  altered->seal_name[0] ^= 1;
  EXPECT_EQ(CSS_VerifyStamp(altered.get(), ""), -32);
  const auto foreign_seal = testing::make_seal(&pki_.untrusted_issuer());
  const auto foreign = read_signed_seal(testing::make_signed_seal(*foreign_seal, signer_, data_));
  EXPECT_EQ(CSS_VerifyStamp(&foreign->seal, nullptr), 0) << "the local check reads the issuer signature only";
  // Overwriting the first 16 bytes of the issuer signature with 0x30 makes the same seal fail with
  // -36.
  std::memset(foreign->seal.issuer_signature, 0x30, 16);
  EXPECT_EQ(CSS_VerifyStamp(&foreign->seal, nullptr), -36);
}

TEST_F(VerifyExports, SealWithoutIssuerSignaturePassesAndKeepsTheAddress) {
  testkit::SealServerSimulator server;
  // A seal made without any issuer, so it carries no issuer signature.
  const auto unsigned_seal = testing::make_seal(nullptr);
  // Passes with 0 even though an address is given. The server is not asked about this seal either,
  // as the empty request list below shows.
  EXPECT_EQ(CSS_VerifyStamp(unsigned_seal.get(), server.verify_address().c_str()), 0);
  // Still no address stored: the signed seal is checked locally, the server hears nothing.
  EXPECT_EQ(CSS_VerifyData(data_.data(), static_cast<std::int32_t>(data_.size()), signed_.data(),
                           static_cast<std::int32_t>(signed_.size())),
            0);
  EXPECT_TRUE(server.requests().empty());
}

Bytes decode_base64(const std::string& text) {
  // Decodes with the policy named for the seal library, then turns the text into Bytes for
  // comparison.
  const std::string bytes = platform::decode_base64(text, platform::Base64Policy::SealLibrary);
  return {bytes.begin(), bytes.end()};
}

TEST_F(VerifyExports, SealServerDecidesWhenAnAddressIsStored) {
  testkit::SealServerSimulator server;
  // From here on, CSS_VerifyData and CSS_VerifyStamp ask this server.
  CSS_InitVerifyAddress(server.url().c_str());
  Bytes changed = data_;
  changed[0] ^= 1;
  // The server accepts by default: even changed data is not checked locally.
  EXPECT_EQ(CSS_VerifyData(changed.data(), static_cast<std::int32_t>(changed.size()), signed_.data(),
                           static_cast<std::int32_t>(signed_.size())),
            0);
  const auto requests = server.requests();
  // One call sends one request, to verifySign.jsp, carrying both the data and the signed seal in
  // Base64.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].page, "verifySign.jsp");
  EXPECT_EQ(decode_base64(requests[0].field("OriData").value_or("")), changed);
  EXPECT_EQ(decode_base64(requests[0].field("SignData").value_or("")), signed_);

  // A null address while one is stored means the stored one is used, so this check goes to
  // verifyStamp.jsp.
  const auto held = read_signed_seal(signed_);
  EXPECT_EQ(CSS_VerifyStamp(&held->seal, nullptr), 0);
  const auto stamp_request = server.requests().back();
  EXPECT_EQ(stamp_request.page, "verifyStamp.jsp");
  // The seal's encoding with its issuer signature: the one inside the signed seal.
  EXPECT_EQ(decode_base64(stamp_request.field("StampData").value_or("")), records::encode_seal(*seal_, true));
  // No KEN_DN field is sent with the stamp request.
  EXPECT_FALSE(stamp_request.field("KEN_DN").has_value());

  // An unsigned signed seal is refused before the server is asked.
  const Bytes unsigned_seal = testing::make_signed_seal(*seal_, signer_, data_, "2026-12-12 10:20:30",
                                                        [](auto) { return Bytes{}; });
  EXPECT_EQ(CSS_VerifyData(data_.data(), static_cast<std::int32_t>(data_.size()), unsigned_seal.data(),
                           static_cast<std::int32_t>(unsigned_seal.size())),
            -42);
  // Still 2: the refused signed seal made no request.
  EXPECT_EQ(server.requests().size(), 2u);
  // The server accepted both requests, so nothing was reported.
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(VerifyExports, ServerRejectionsAreReportedWithTheirTextsAndTitles) {
  testkit::SealServerSimulator server;
  CSS_InitVerifyAddress(server.url().c_str());
  const std::string message = gbk("印章已注销");
  const std::string no_message = gbk("与服务器交互失败，确认印章服务器已经启动。");
  struct Case {
    const char* name;
    std::string reply;
    std::string expected_text;
  };
  // A reply with a failure code and a message shows that message. A reply with the code but no
  // message, or one of white space only, shows the fixed text no_message instead.
  const Case cases[] = {
      {"with a message", testkit::SealServerSimulator::failure_reply("1", message), message},
      {"without a message", "DataBegin::1::DataEnd", no_message},
      {"only white space", "\r\n  ", no_message},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_boxes.clear();
    // Replies are queued per page and used in call order: one for CSS_VerifyStamp, then one each
    // for CSS_VerifyData and verify_ex.
    server.script_reply("verifyStamp.jsp", c.reply);
    server.script_reply("verifySign.jsp", c.reply);
    server.script_reply("verifySign.jsp", c.reply);
    // The temporary record from read_signed_seal lives until the end of the full expression, so
    // the pointer stays valid through the call.
    EXPECT_EQ(CSS_VerifyStamp(&read_signed_seal(signed_)->seal, nullptr), -53);
    EXPECT_EQ(CSS_VerifyData(data_.data(), static_cast<std::int32_t>(data_.size()), signed_.data(),
                             static_cast<std::int32_t>(signed_.size())),
              -53);
    image::RasterImage picture;
    EXPECT_EQ(verify_ex(signed_, data_, &picture), -53);
    // A server rejection bands the picture, just as a local rejection does.
    EXPECT_TRUE(banded(picture));
    // One box per call: the stamp title first, then the same data title twice. Every box carries
    // the same style word.
    ASSERT_EQ(g_boxes.size(), 3u);
    const std::string titles[] = {gbk("印章数据校验失败"), gbk("原文数据签名校验失败"), gbk("原文数据签名校验失败")};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(g_boxes[i].text, c.expected_text);
      EXPECT_EQ(g_boxes[i].caption, titles[i]);
      EXPECT_EQ(g_boxes[i].style, 0x42030u);
    }
  }
}

TEST_F(VerifyExports, NoReplyIsAFailedExchangeNotAValidSeal) {
  testkit::SealServerSimulator server;
  CSS_InitVerifyAddress(server.url().c_str());
  // Empty replies are scripted for all three calls.
  server.script_reply("verifyStamp.jsp", "");
  server.script_reply("verifySign.jsp", "");
  server.script_reply("verifySign.jsp", "");
  EXPECT_EQ(CSS_VerifyStamp(&read_signed_seal(signed_)->seal, nullptr), -55);
  EXPECT_EQ(CSS_VerifyData(data_.data(), static_cast<std::int32_t>(data_.size()), signed_.data(),
                           static_cast<std::int32_t>(signed_.size())),
            -55);
  // The picture is drawn as valid when the server gave no verdict; the code reports why.
  image::RasterImage picture;
  // Both data exports give -55 as well, yet the picture has no band and no box is reported.
  EXPECT_EQ(verify_ex(signed_, data_, &picture), -55);
  EXPECT_FALSE(banded(picture));
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(VerifyExports, UnreachableServer) {
  std::string address;
  {
    // The simulator is destroyed when this scope ends, so address names a server that is no longer
    // there.
    testkit::SealServerSimulator gone;
    address = gone.url();
  }
  CSS_InitVerifyAddress(address.c_str());
  // A server that cannot be reached gives -54 for both checks, and the picture is left unbanded.
  EXPECT_EQ(CSS_VerifyStamp(&read_signed_seal(signed_)->seal, nullptr), -54);
  image::RasterImage picture;
  EXPECT_EQ(verify_ex(signed_, data_, &picture), -54);
  EXPECT_FALSE(banded(picture));
}

}  // namespace
}  // namespace seal::verify
