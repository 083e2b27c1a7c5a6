// The EStamp component loaded by its Windows name, against its seal-server simulator; signed
// seals are checked with OpenSSL on their own and the pictures kept for a look.

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pkcs7.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/dynlib/dynlib.h"
#include "platform/text/base64_text.h"
#include "standins/estamp/estamp_api.h"
#include "testkit/core/artifacts.h"
#include "testkit/core/temp_dir.h"
#include "testkit/estampserver/estamp_server_simulator.h"
#include "testkit/pki/demo_pki.h"

namespace {

// Pointer types come from the header's declarations, so a signature change in estamp_api.h breaks
// the build here.
struct EStampApi {
  decltype(&OCX_CSS_SetServerUrl) set_server_url;
  decltype(&OCX_CSS_SignData) sign;
  decltype(&OCX_CSS_VerifyDataEx) verify;
  decltype(&OCX_CSS_UK_GetLastError) last_error;
};

// True when `text` is a detached signed-data over exactly `content` that chains to `issuer`.
bool openssl_verifies(const std::string& text, const std::string& content, X509* issuer) {
  // The text is base64-decoded, then the DER is parsed. PKCS7_get_detached rules out seals that
  // embed their content.
  const std::string der = platform::decode_base64_text(text);
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())),
                                                   PKCS7_free);
  if (!p7 || !PKCS7_get_detached(p7.get())) return false;
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  X509_STORE_add_cert(store.get(), issuer);
  // X509_PURPOSE_ANY keeps the signer certificate's intended uses from failing the chain check.
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  std::unique_ptr<BIO, decltype(&BIO_free)> data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())),
                                                 BIO_free);
  return PKCS7_verify(p7.get(), nullptr, store.get(), data.get(), nullptr, PKCS7_BINARY) == 1;
}

void keep_artifact(const std::string& name, const std::string& bytes) {
  // Each call overwrites the same file, so only the last case's picture is kept.
  std::ofstream(testkit::artifacts_dir("estamp") / name, std::ios::binary) << bytes;
}

class EStampComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    // "EStamp.dll" is mapped to the built library inside the temp folder and then loaded by that
    // Windows name. folder_ is declared before library_, so the library is released before the
    // folder is removed.
    platform::add_dll_mapping(folder_.path(), "EStamp.dll", ESTAMP_LIBRARY_PATH);
    library_.emplace(platform::DynLib::load("EStamp.dll", folder_.path()));
    api_ = {library_->function<decltype(OCX_CSS_SetServerUrl)>("OCX_CSS_SetServerUrl"),
            library_->function<decltype(OCX_CSS_SignData)>("OCX_CSS_SignData"),
            library_->function<decltype(OCX_CSS_VerifyDataEx)>("OCX_CSS_VerifyDataEx"),
            library_->function<decltype(OCX_CSS_UK_GetLastError)>("OCX_CSS_UK_GetLastError")};
    ASSERT_TRUE(api_.set_server_url && api_.sign && api_.verify && api_.last_error);
    seal_ = pki_.user("演示财政局财务专用章");
    // The server needs the seal id registered and the issuer trusted, otherwise signing or
    // verifying fails.
    server_.add_seal("ZK-SEAL-01", seal_);
    server_.trust(pki_.seal_issuer().certificate);
  }

  std::string sign(const std::string& data, int32_t chars, const char* seal = "ZK-SEAL-01") {
    // Passes the simulator's address on each call, so signing does not depend on the kept address.
    return api_.sign(data.c_str(), chars, seal, server_.url().c_str(), "");
  }
  std::string verify(const std::string& data, const std::string& seal) {
    // 1 << 30 is larger than any test text, so all of it is covered. The seal's byte size works as
    // its character count because base64 is ASCII.
    return api_.verify(data.c_str(), 1 << 30, seal.c_str(), static_cast<int32_t>(seal.size()));
  }

  testkit::TempDir folder_;
  std::optional<platform::DynLib> library_;
  EStampApi api_{};
  testkit::DemoPki pki_;
  testkit::Identity seal_;
  testkit::EStampServerSimulator server_;
};

TEST_F(EStampComponent, ServerAddressIsCheckedBeforeItIsKept) {
  struct Case {
    std::string address;
    int32_t result;
  };
  testkit::EStampServerSimulator away;
  // The address is taken while away is still up, then the server is set down.
  const std::string away_url = away.url();
  away.set_down(true);
  // "" and a scheme-less address fail the format check. The "/nothing-here" case probes
  // "/nothing-here/status", which does not answer "ready".
  const Case cases[] = {
      {server_.url(), ESTAMP_OK},         {server_.url() + "/", ESTAMP_OK},
      {"", ESTAMP_ERR_ADDRESS},           {"127.0.0.1:8080/estamp", ESTAMP_ERR_ADDRESS},
      {away_url, ESTAMP_ERR_UNREACHABLE}, {server_.url() + "/nothing-here", ESTAMP_ERR_UNREACHABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(api_.set_server_url(c.address.c_str()), c.result);
    // The error text must be empty exactly when the address is accepted.
    EXPECT_EQ(std::string(api_.last_error()).empty(), c.result == ESTAMP_OK);
  }
}

TEST_F(EStampComponent, SignedSealsCoverTheCountedCharactersAndVerifyIntoAPicture) {
  ASSERT_EQ(api_.set_server_url(server_.url().c_str()), ESTAMP_OK);
  // 4 Chinese characters, "No." and 10 digits make 17 characters, so counts 17 and 1000 both cover
  // the whole text.
  const std::string text = "付款凭证No.2026000001";
  struct Case {
    const char* what;
    int32_t chars;
    std::string covered;
  };
  const Case cases[] = {
      {"all characters", 17, text},
      {"a count beyond the text", 1000, text},
      {"the first two characters (six bytes)", 2, "付款"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string seal = sign(text, c.chars);
    ASSERT_FALSE(seal.empty()) << api_.last_error();
    EXPECT_EQ(seal.find_first_of("\r\n"), std::string::npos);
    EXPECT_TRUE(openssl_verifies(seal, c.covered, pki_.seal_issuer().cert()));
    // Verified against only the covered characters, since the seal signs just those.
    const std::string picture = verify(c.covered, seal);
    ASSERT_FALSE(picture.empty()) << api_.last_error();
    const std::string png = platform::decode_base64_text(picture);
    // Checks that the first 8 bytes are the PNG file signature.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    keep_artifact("seal_picture.png", png);
  }
  // One sign request per case; verify calls are not counted.
  EXPECT_EQ(server_.sign_requests(), 3);
}

TEST_F(EStampComponent, FailuresAnswerEmptyWithTheirReason) {
  ASSERT_EQ(api_.set_server_url(server_.url().c_str()), ESTAMP_OK);
  const std::string good = sign("原文", 2);
  ASSERT_FALSE(good.empty());
  // stranger holds the seal but trusts no issuer, so it rejects seals that server_ accepts.
  testkit::EStampServerSimulator stranger;  // trusts nobody
  stranger.add_seal("ZK-SEAL-01", seal_);
  struct Case {
    const char* what;
    std::function<std::string()> call;
    const char* reason;
  };
  const Case cases[] = {
      {"unknown seal", [&] { return sign("原文", 2, "NO-SUCH-SEAL"); }, "印章不存在:NO-SUCH-SEAL"},
      {"changed data", [&] { return verify("原文!", good); }, "签章验证失败"},
      {"not a signed seal", [&] { return verify("原文", "QUJD"); }, "签章数据格式错误"},
      {"empty signed seal", [&] { return verify("原文", ""); }, "签章数据格式错误"},
      {"server away",
       [&] {
         // The server is brought back inside the same call, so the cases after this one reach a
         // live server.
         server_.set_down(true);
         std::string r = verify("原文", good);
         server_.set_down(false);
         return r;
       },
       "印章服务暂停"},
      {"issuer not trusted at the kept server (last case: the address stays)",
       [&] {
         // This switches the process-wide kept address to stranger, so it must stay the last case.
         EXPECT_EQ(api_.set_server_url(stranger.url().c_str()), ESTAMP_OK);
         return verify("原文", good);
       },
       "签章验证失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), "");
    // A substring match, so an id appended after the reason still matches.
    EXPECT_NE(std::string(api_.last_error()).find(c.reason), std::string::npos) << api_.last_error();
  }
}

}  // namespace
