/*
 * Tests the CSP layer end to end on a SoftHSM2 token registered as a provider on a test key
 * machine. It covers provider listing from the registry, the platform error numbers of failed
 * acquires, and container and certificate lookup. It also covers PIN login shared across contexts,
 * logout on release, PKCS#7 signatures checked with OpenSSL, and the use counting of
 * shared_initialize and shared_finalize. Most tests build a TokenRig first, so the provider, the
 * library mapping and the token exist before any CspContext is acquired.
 */
#include "platform/csp/csp.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/csp/pkcs11_module.h"
#include "platform/csp/shared_initialization.h"
#include "platform/registry/registry.h"
#include "testkit/keys/key_machine.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/pki/pki_writers.h"
#include "testkit/softhsm/softhsm_token.h"

namespace platform::csp {
namespace {

constexpr const char* kProvider = "Demo Token CSP";

std::vector<uint8_t> der_of(const testkit::Identity& identity) {
  std::string der = testkit::certificate_der(identity.cert());
  return {der.begin(), der.end()};
}

// A machine with one provider on a SoftHSM2 token holding one key pair with its certificate.
struct TokenRig {
  testkit::DemoPki pki;
  // Declared after pki because members are initialised in declaration order, and user is issued
  // from pki; the constructor body needs both user and hsm ready.
  testkit::Identity user = pki.user("张三");
  testkit::SoftHsmToken hsm;
  testkit::KeyMachine machine;
  TokenRig() {
    // Imports the key pair and its certificate under the label seal-key, which the tests later use
    // as the container name.
    hsm.import_key_with_certificate(user.pkey(), user.cert(), "seal-key", "\x42");
    machine.map_library("DemoToken.dll", testkit::SoftHsmToken::module_path());
    machine.register_provider(kProvider, kProvRsaFull, "", "DemoToken.dll");
  }
};

// Runs the call and returns the code of the CspError it threw, or 0 when it returned normally; any
// other exception escapes and fails the test.
uint32_t error_code_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const CspError& e) {
    return e.code();
  }
  return 0;
}

TEST(Csp, ProvidersAreListedWithTheirValues) {
  testkit::KeyMachine machine;
  machine.register_provider("B Provider", 1, "C:\\Windows\\system32\\b.dll", "b.dll");
  machine.register_provider("A Provider", 24, "", "");
  // A damaged entry does not hide the others.
  Registry::open_default().write_string(Hive::LocalMachine,
                                        std::string(kProviderRegistryKey) + "\\C Provider",
                                        "Type", "not a number");
  // The expected order A, B, C differs from the registration order B, A, C, so the list comes back
  // ordered by name; the damaged Type value reads as 0.
  auto providers = list_providers();
  ASSERT_EQ(providers.size(), 3u);
  EXPECT_EQ(providers[2].name, "C Provider");
  EXPECT_EQ(providers[2].type, 0u);
  EXPECT_EQ(providers[0].name, "A Provider");
  EXPECT_EQ(providers[0].type, 24u);
  EXPECT_EQ(providers[0].real_path, "");
  EXPECT_EQ(providers[1].name, "B Provider");
  EXPECT_EQ(providers[1].real_path, "C:\\Windows\\system32\\b.dll");
  EXPECT_EQ(providers[1].pkcs11_module, "b.dll");
}

TEST(Csp, AcquireFailuresCarryThePlatformErrorNumbers) {
  TokenRig rig;
  rig.machine.register_provider("Unloadable CSP", kProvRsaFull, "", "NoSuchModule.dll");
  struct Case {
    const char* name;
    std::string provider, container;
    uint32_t type;
    uint32_t code;
  };
  // A case with code 0 must acquire without throwing: an empty container opens the token itself,
  // and a label opens that container.
  const Case cases[] = {
      {"not registered", "Nobody's CSP", "", kProvRsaFull, kNteKeysetNotDef},
      {"other provider type", kProvider, "", 24, kNteProvTypeNotDef},
      {"module does not load", "Unloadable CSP", "", kProvRsaFull, kNteProvDllNotFound},
      {"no such container", kProvider, "other-key", kProvRsaFull, kNteBadKeyset},
      {"token", kProvider, "", kProvRsaFull, 0},
      {"container by label", kProvider, "seal-key", kProvRsaFull, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_code_of([&] { CspContext::acquire(c.provider, c.container, c.type); }), c.code);
  }
  testkit::unplug_token(rig.hsm);
  EXPECT_EQ(error_code_of([&] { CspContext::acquire(kProvider, ""); }), kScardNoSmartcard);
  // A verification context needs no token until it is used.
  CspContext verify = CspContext::acquire(kProvider, "", kProvRsaFull, kCryptVerifyContext);
  EXPECT_EQ(error_code_of([&] { verify.container_names(); }), kScardNoSmartcard);
  testkit::plug_token(rig.hsm);
  EXPECT_EQ(verify.container_names(), std::vector<std::string>{"seal-key"});
}

TEST(Csp, ContainerKeyAndCertificate) {
  TokenRig rig;
  CspContext token = CspContext::acquire(kProvider, "");
  // Enumeration starts with true and continues with false; nullopt after the single key marks the
  // end.
  EXPECT_EQ(token.next_container(true), std::optional<std::string>("seal-key"));
  EXPECT_EQ(token.next_container(false), std::nullopt);

  CspContext container = CspContext::acquire(kProvider, "seal-key");
  EXPECT_TRUE(container.has_user_key(kAtSignature));
  EXPECT_EQ(container.user_key(kAtSignature).certificate(), der_of(rig.user));
}

TEST(Csp, PinLogsInAndForgetPinReleaseLogsOut) {
  TokenRig rig;
  CspContext first = CspContext::acquire(kProvider, "seal-key");
  CspContext second = CspContext::acquire(kProvider, "seal-key");
  const std::vector<uint8_t> certificate = der_of(rig.user);

  EXPECT_EQ(error_code_of([&] { second.sign_pkcs7(kAtSignature, certificate, "x", true); }),
            kNteNoKey);  // the private key shows only after a login
  EXPECT_EQ(error_code_of([&] { first.set_pin(kPpSignaturePin, "000000"); }), kScardWrongPin);
  first.set_pin(kPpSignaturePin, rig.hsm.user_pin());
  // The login belongs to the token: every context on it can sign.
  EXPECT_FALSE(second.sign_pkcs7(kAtSignature, certificate, "x", true).empty());
  // A wrong PIN is refused even while the token is logged in.
  EXPECT_EQ(error_code_of([&] { second.set_pin(kPpSignaturePin, "999999"); }), kScardWrongPin);

  // Logs in again before the release, so the later kNteNoKey comes from the logout at release and
  // not from the PIN refused just before.
  first.set_pin(kPpSignaturePin, rig.hsm.user_pin());
  first.release(kReleaseForgetPin);
  EXPECT_EQ(error_code_of([&] { second.sign_pkcs7(kAtSignature, certificate, "x", true); }),
            kNteNoKey);
}

TEST(Csp, Pkcs7SignatureFromTheTokenVerifiesWithOpenSsl) {
  TokenRig rig;
  CspContext context = CspContext::acquire(kProvider, "seal-key");
  context.set_pin(kPpSignaturePin, rig.hsm.user_pin());
  const std::string data = "凭证数据 voucher text";
  for (bool detached : {true, false}) {
    SCOPED_TRACE(detached ? "detached" : "with content");
    // A detached message leaves the data out, so verification gets it through the content BIO;
    // with content, PKCS7_verify reads the data from the message itself.
    std::vector<uint8_t> der = context.sign_pkcs7(kAtSignature, der_of(rig.user), data, detached);
    const unsigned char* p = der.data();
    PKCS7* message = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(PKCS7_is_detached(message), detached ? 1 : 0);

    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, rig.pki.seal_issuer().cert());
    BIO* content = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    BIO* out = BIO_new(BIO_s_mem());
    // Checks the chain up to the seal issuer and writes the signed content to out, which must
    // equal the input in both modes.
    EXPECT_EQ(PKCS7_verify(message, nullptr, store, detached ? content : nullptr, out,
                           PKCS7_BINARY),
              1);
    char* verified = nullptr;
    long length = BIO_get_mem_data(out, &verified);
    EXPECT_EQ(std::string(verified, static_cast<size_t>(length)), data);

    // The signer info must name SHA-1 as the digest and carry no signed attributes, which fixes
    // the exact form of the signature the token side produces.
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(message), 0);
    ASSERT_NE(signer, nullptr);
    EXPECT_EQ(OBJ_obj2nid(signer->digest_alg->algorithm), NID_sha1);
    EXPECT_EQ(signer->digest_alg->parameter, nullptr);  // SHA-1 without parameters
    EXPECT_EQ(PKCS7_get_signed_attributes(signer), nullptr);

    BIO_free(out);
    BIO_free(content);
    X509_STORE_free(store);
    PKCS7_free(message);
  }
}

TEST(Csp, RepeatedSignaturesOnOneContextSurviveALogoutAndALoginAgain) {
  TokenRig rig;
  CspContext signer = CspContext::acquire(kProvider, "seal-key");
  signer.set_pin(kPpSignaturePin, rig.hsm.user_pin());
  const std::vector<uint8_t> certificate = der_of(rig.user);
  auto verifies = [&](const std::vector<uint8_t>& der, const std::string& data) {
    const unsigned char* p = der.data();
    PKCS7* message = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    if (message == nullptr) return false;
    BIO* content = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    // PKCS7_NOVERIFY skips the certificate chain, so this checks only that the signature matches
    // the data.
    const bool ok = PKCS7_verify(message, nullptr, nullptr, content, nullptr, PKCS7_BINARY | PKCS7_NOVERIFY) == 1;
    BIO_free(content);
    PKCS7_free(message);
    return ok;
  };
  for (const std::string data : {"first", "second", "third"}) {
    SCOPED_TRACE(data);
    EXPECT_TRUE(verifies(signer.sign_pkcs7(kAtSignature, certificate, data, true), data));
  }
  // Logged out by another context: the key this context signed with is no longer usable.
  CspContext::acquire(kProvider, "seal-key").release(kReleaseForgetPin);
  EXPECT_EQ(error_code_of([&] { signer.sign_pkcs7(kAtSignature, certificate, "x", true); }), kNteNoKey);
  signer.set_pin(kPpSignaturePin, rig.hsm.user_pin());
  EXPECT_TRUE(verifies(signer.sign_pkcs7(kAtSignature, certificate, "again", true), "again"));
}

TEST(Csp, SharedInitialisationFinalisesOnlyWithTheLastUser) {
  testkit::SoftHsmToken hsm;
  // Opens the module directly by path, so shared_initialize receives the module's own C_Initialize
  // pointer, which is the key of the use count.
  DynLib library = DynLib::open_path(testkit::SoftHsmToken::module_path());
  CK_FUNCTION_LIST* f = nullptr;
  ASSERT_EQ(library.function<CK_RV(CK_FUNCTION_LIST_PTR_PTR)>("C_GetFunctionList")(&f), CKR_OK);
  CK_ULONG count = 0;
  // C_GetSlotList returns CKR_OK only while the module is initialised, which makes it a probe for
  // whether C_Finalize has run.
  auto initialised = [&] { return f->C_GetSlotList(CK_FALSE, nullptr, &count) == CKR_OK; };

  ASSERT_EQ(shared_initialize(f->C_Initialize), CKR_OK);
  ASSERT_EQ(shared_initialize(f->C_Initialize), CKR_OK);
  // The count drops from 2 to 1, so nothing is finalised and the module stays initialised; the
  // next call drops it to 0 and finalises.
  EXPECT_EQ(shared_finalize(f->C_Initialize, f->C_Finalize), CKR_OK);
  EXPECT_TRUE(initialised());
  EXPECT_EQ(shared_finalize(f->C_Initialize, f->C_Finalize), CKR_OK);
  EXPECT_FALSE(initialised());
  EXPECT_EQ(shared_finalize(f->C_Initialize, f->C_Finalize), CKR_CRYPTOKI_NOT_INITIALIZED);

  // A module someone else initialised is never finalised by us.
  ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
  // Here the module answers CKR_CRYPTOKI_ALREADY_INITIALIZED, which counts a user with
  // initialised_by_us false. The last shared_finalize therefore leaves the module running, and the
  // test finalises it itself.
  ASSERT_EQ(shared_initialize(f->C_Initialize), CKR_OK);
  EXPECT_EQ(shared_finalize(f->C_Initialize, f->C_Finalize), CKR_OK);
  EXPECT_TRUE(initialised());
  EXPECT_EQ(f->C_Finalize(nullptr), CKR_OK);
}

TEST(Csp, Pkcs11FailuresNameTheFunctionAndCode) {
  // The message joins the function name with the symbolic return code; an unknown code falls back
  // to CKR_0x followed by its hexadecimal value.
  Pkcs11Error error("C_Login", CKR_PIN_INCORRECT);
  EXPECT_EQ(error.function(), "C_Login");
  EXPECT_EQ(error.rv(), CKR_PIN_INCORRECT);
  EXPECT_STREQ(error.what(), "C_Login failed: CKR_PIN_INCORRECT");
  EXPECT_EQ(ckr_name(0x80001234), "CKR_0x80001234");
}

}  // namespace
}  // namespace platform::csp
