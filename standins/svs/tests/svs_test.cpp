// The sign-server client loaded by its Windows name, against the signing-server simulator;
// signatures are checked with OpenSSL on their own.

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pkcs7.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/base/openssl_handles.h"
#include "platform/codepage/codepage.h"
#include "platform/dynlib/dynlib.h"
#include "standins/svs/svs_api.h"
#include "testkit/core/scoped_env.h"
#include "testkit/core/temp_dir.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/pki/pki_writers.h"
#include "testkit/signserver/sign_server_simulator.h"

namespace {

using InitFn = decltype(SVS_InitServerConnect);
using FinalizeFn = decltype(SVS_FinalizeServerConnect);
using SignFn = decltype(SVS_PKCS7SignData);
using VerifyFn = decltype(SVS_PKCS7VerifyData);

// The signer pointer borrows from the PKCS7 object, which the shared_ptr keeps alive for as long
// as any copy of this result exists.
struct Verified {
  bool valid = false;
  std::string content;
  X509* signer = nullptr;  // owned by the PKCS#7 kept below
  std::shared_ptr<PKCS7> p7;
};

// Independent check: the DER signed-data verifies against `issuer` and carries its content.
Verified openssl_verify(const std::string& der, X509* issuer) {
  Verified result;
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  // A parse failure returns early with valid false, empty content and no signer.
  result.p7.reset(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())), PKCS7_free);
  if (!result.p7) return result;
  platform::X509StorePtr store(X509_STORE_new());
  // The store holds only the given issuer. Purpose ANY keeps the user certificate's intended uses
  // from failing the chain check.
  X509_STORE_add_cert(store.get(), issuer);
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  platform::BioPtr out(BIO_new(BIO_s_mem()));
  // PKCS7_BINARY keeps the content bytes unchanged instead of treating them as text. The content
  // is read from the memory BIO whatever the verdict.
  result.valid = PKCS7_verify(result.p7.get(), nullptr, store.get(), nullptr, out.get(), PKCS7_BINARY) == 1;
  char* data = nullptr;
  const long length = BIO_get_mem_data(out.get(), &data);
  result.content.assign(data, static_cast<size_t>(length));
  STACK_OF(X509)* signers = PKCS7_get0_signers(result.p7.get(), nullptr, 0);
  // A signer is recorded only when exactly one is found.
  if (signers != nullptr && sk_X509_num(signers) == 1) result.signer = sk_X509_value(signers, 0);
  sk_X509_free(signers);
  return result;
}

// Each test gets a fresh temporary folder that stands for drive C. The library is loaded under its
// Windows name, and a simulator holds three signer ids and the client configuration.
class SignServerClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library maps "c:\\..." through the drive table of the environment.
    std::filesystem::create_directories(folder_ / "drive_c");
    // Both variables are emplaced only once the folder exists, because their values are paths
    // inside it.
    root_.emplace("VOUCHER_ROOT", folder_.path().string());
    drives_.emplace("VOUCHER_DRIVES", "c=" + (folder_ / "drive_c").string());

    // Maps the Windows name to the built library, so it loads by name the way its callers load it.
    platform::add_dll_mapping(folder_ / "system", "SureCSPAPI.dll", SVS_LIBRARY_PATH);
    library_.emplace(platform::DynLib::load("SureCSPAPI.dll", folder_ / "system"));
    init_ = library_->function<InitFn>("SVS_InitServerConnect");
    finalize_ = library_->function<FinalizeFn>("SVS_FinalizeServerConnect");
    sign_ = library_->function<SignFn>("SVS_PKCS7SignData");
    verify_ = library_->function<VerifyFn>("SVS_PKCS7VerifyData");
    ASSERT_TRUE(init_ && finalize_ && sign_ && verify_);

    server_.add_signer("A1B2C3", user_);
    server_.add_signer(gbk_cert_id_, user_);
    // The simulator trusts only the seal issuer. The "untrusted" id therefore signs successfully,
    // but its signatures must fail verification.
    server_.add_signer("untrusted", untrusted_);
    server_.trust(pki_.seal_issuer().certificate);
    write_config(server_.client_configuration());
  }

  void TearDown() override {
    // Releases a context that a test left connected.
    if (context_ != nullptr) finalize_(&context_);
  }

  void write_config(const std::string& text) {
    testkit::write_file(folder_ / "drive_c" / "SureCryptoCfg.xml", text);
  }

  // The path maps through VOUCHER_DRIVES to drive_c/SureCryptoCfg.xml in the temporary folder.
  int32_t connect() { return init_(&context_, "c:\\SureCryptoCfg.xml"); }

  // Signs and returns the code; the signature lands in `signature`.
  int32_t sign(const std::string& cert_id, const std::string& data, int32_t length, std::string& signature,
               int32_t capacity = 20480, int32_t algorithm = 17) {
    // The string is twice the declared capacity, and only `capacity` is passed to the library as
    // the buffer size.
    std::string buffer(static_cast<size_t>(capacity) * 2, '\0');
    int32_t size = capacity;
    const int32_t code =
        sign_(context_, 0, cert_id.c_str(), algorithm, reinterpret_cast<const unsigned char*>(data.data()),
              length, reinterpret_cast<unsigned char*>(buffer.data()), &size);
    // On failure the out-parameter holds the reported size as decimal text, which the too-small
    // test parses with std::stoi.
    signature = code == SVS_OK ? buffer.substr(0, static_cast<size_t>(size)) : std::to_string(size);
    return code;
  }

  int32_t verify(const std::string& signature) {
    return verify_(context_, 0, 0, nullptr, 0, reinterpret_cast<const unsigned char*>(signature.data()),
                   static_cast<int32_t>(signature.size()));
  }

  testkit::TempDir folder_;
  std::optional<testkit::ScopedEnv> root_;
  std::optional<testkit::ScopedEnv> drives_;
  testkit::DemoPki pki_;
  // This relies on pki_ being declared above, because members are initialised in declaration
  // order.
  testkit::Identity user_ = pki_.user("张三");
  testkit::Identity untrusted_ = pki_.untrusted_user();
  // A non-ASCII id in GBK bytes makes the percent-encoding of the certificate id matter.
  std::string gbk_cert_id_ = platform::utf8_to_gbk("证书-张三");
  testkit::SignServerSimulator server_;
  std::optional<platform::DynLib> library_;
  InitFn* init_ = nullptr;
  FinalizeFn* finalize_ = nullptr;
  SignFn* sign_ = nullptr;
  VerifyFn* verify_ = nullptr;
  void* context_ = nullptr;
};

TEST_F(SignServerClient, SignaturesVerifyWithOpenSslAndThroughTheServer) {
  ASSERT_EQ(connect(), SVS_OK);
  ASSERT_NE(context_, nullptr);
  const std::string voucher_text = "PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iR0JLIj8+PFZvdWNoZXIvPg==";
  // Both ids were registered for user_, so both must yield signatures whose single signer is
  // user_.
  for (const std::string& cert_id : {std::string("A1B2C3"), gbk_cert_id_}) {
    SCOPED_TRACE(cert_id);
    std::string signature;
    ASSERT_EQ(sign(cert_id, voucher_text, static_cast<int32_t>(voucher_text.size()), signature), SVS_OK);
    const Verified checked = openssl_verify(signature, pki_.seal_issuer().cert());
    EXPECT_TRUE(checked.valid);
    EXPECT_EQ(checked.content, voucher_text);
    ASSERT_NE(checked.signer, nullptr);
    EXPECT_EQ(X509_cmp(checked.signer, user_.cert()), 0);
    EXPECT_EQ(verify(signature), SVS_OK);
  }
  EXPECT_EQ(finalize_(&context_), SVS_OK);
  EXPECT_EQ(context_, nullptr);
  // The first finalize nulled context_, so the second reports no connection.
  EXPECT_EQ(finalize_(&context_), SVS_ERR_NOT_CONNECTED);
}

TEST_F(SignServerClient, SigningFollowsItsArguments) {
  ASSERT_EQ(connect(), SVS_OK);
  const std::string data = "0123456789";
  std::string signature;

  // Only the first `length` bytes are signed.
  ASSERT_EQ(sign("A1B2C3", data, 4, signature), SVS_OK);
  EXPECT_EQ(openssl_verify(signature, pki_.seal_issuer().cert()).content, "0123");

  // Too small a capacity reports the length needed, which then suffices.
  std::string needed;
  // A capacity of 16 is too small. The needed length comes back as text in `needed`, and passing
  // exactly that length as capacity then succeeds.
  ASSERT_EQ(sign("A1B2C3", data, 10, needed, 16), SVS_ERR_BUFFER_TOO_SMALL);
  const int32_t length = std::stoi(needed);
  EXPECT_GT(length, 16);
  EXPECT_EQ(sign("A1B2C3", data, 10, signature, length), SVS_OK);
  EXPECT_EQ(static_cast<int32_t>(signature.size()), length);

  struct Case {
    const char* label;
    std::string cert_id;
    int32_t length;
    int32_t algorithm;
    int32_t code;
  };
  // The unknown certificate and the other algorithm are refused by the server and come back
  // through its code. The negative length is rejected inside the library before any request.
  const Case failures[] = {
      {"unknown certificate", "FFFF", 10, 17, SVS_ERR_CERT_NOT_FOUND},
      {"other algorithm", "A1B2C3", 10, 5, SVS_ERR_ALGORITHM},
      {"negative length", "A1B2C3", -1, 17, SVS_ERR_PARAM},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(sign(c.cert_id, data, c.length, signature, 20480, c.algorithm), c.code);
  }
  void* none = nullptr;
  int32_t capacity = 100;
  unsigned char buffer[100];
  // The null context is reported before the other arguments are examined.
  EXPECT_EQ(sign_(none, 0, "A1B2C3", 17, buffer, 0, buffer, &capacity), SVS_ERR_NOT_CONNECTED);
}

TEST_F(SignServerClient, VerificationRejectsWhatIsNotAValidTrustedSignature) {
  ASSERT_EQ(connect(), SVS_OK);
  const std::string data = "voucher text";
  std::string good;
  ASSERT_EQ(sign("A1B2C3", data, static_cast<int32_t>(data.size()), good), SVS_OK);
  std::string untrusted;
  ASSERT_EQ(sign("untrusted", data, static_cast<int32_t>(data.size()), untrusted), SVS_OK);
  std::string tampered = good;
  // Flipping the low bit of the first content byte in the DER turns "v" into "w". The structure
  // still parses, but the signature no longer matches.
  const size_t at = tampered.find(data);
  ASSERT_NE(at, std::string::npos);
  tampered[at] ^= 0x01;

  // A signature that parses but fails the check gives SVS_ERR_VERIFY. Bytes that are not a whole
  // signed-data, including none at all, give SVS_ERR_FORMAT.
  const std::pair<const char*, std::pair<std::string, int32_t>> cases[] = {
      {"content altered", {tampered, SVS_ERR_VERIFY}},
      {"signer from an untrusted issuer", {untrusted, SVS_ERR_VERIFY}},
      {"not PKCS#7", {"not a signature", SVS_ERR_FORMAT}},
      {"truncated", {good.substr(0, good.size() / 2), SVS_ERR_FORMAT}},
      {"empty", {"", SVS_ERR_FORMAT}},
  };
  for (const auto& [label, c] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(verify(c.first), c.second);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(good.data());
  // detached 1 is refused even with a good signature, since only the attached form is supported.
  EXPECT_EQ(verify_(context_, 1, 0, nullptr, 0, bytes, static_cast<int32_t>(good.size())), SVS_ERR_PARAM);
  EXPECT_EQ(verify_(nullptr, 0, 0, nullptr, 0, bytes, static_cast<int32_t>(good.size())),
            SVS_ERR_NOT_CONNECTED);
}

TEST_F(SignServerClient, ConnectingNeedsAReadableConfigurationAndAnAnsweringServer) {
  struct Case {
    const char* label;
    std::optional<std::string> config;  // nullopt: no file
    const char* path;
    bool server_down;
    int32_t code;
  };
  // Each case starts from no configuration file, then writes its own text and sets the server up
  // or down. "d:" is absent from VOUCHER_DRIVES, and port 1 has nothing listening.
  const Case cases[] = {
      {"no file", std::nullopt, "c:\\SureCryptoCfg.xml", false, SVS_ERR_CONFIG},
      {"drive not present", server_.client_configuration(), "d:\\SureCryptoCfg.xml", false, SVS_ERR_CONFIG},
      {"not XML", "url=http://127.0.0.1/", "c:\\SureCryptoCfg.xml", false, SVS_ERR_CONFIG},
      {"no address", "<SureCryptoCfg><SignServer/></SureCryptoCfg>", "c:\\SureCryptoCfg.xml", false,
       SVS_ERR_CONFIG},
      {"bad timeout",
       "<SureCryptoCfg><SignServer url='" + server_.url() + "' readTimeoutMs='-5'/></SureCryptoCfg>",
       "c:\\SureCryptoCfg.xml", false, SVS_ERR_CONFIG},
      {"server down", server_.client_configuration(), "c:\\SureCryptoCfg.xml", true, SVS_ERR_CONNECT},
      {"nothing listening", "<SureCryptoCfg><SignServer url='http://127.0.0.1:1/svs'/></SureCryptoCfg>",
       "c:\\SureCryptoCfg.xml", false, SVS_ERR_CONNECT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(folder_ / "drive_c" / "SureCryptoCfg.xml");
    if (c.config) write_config(*c.config);
    server_.set_down(c.server_down);
    void* context = nullptr;
    EXPECT_EQ(init_(&context, c.path), c.code);
    // A failed connect must leave the caller's context null.
    EXPECT_EQ(context, nullptr);
  }
  server_.set_down(false);
  write_config(server_.client_configuration());
  EXPECT_EQ(connect(), SVS_OK);

  // A server that goes away after connecting makes later calls fail as unreachable.
  server_.set_down(true);
  std::string signature;
  EXPECT_EQ(sign("A1B2C3", "x", 1, signature), SVS_ERR_CONNECT);
}

}  // namespace
