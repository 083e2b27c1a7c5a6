/*
 * Tests SoftHsmToken by driving the SoftHSM2 module through its PKCS#11 function list, loaded by
 * path as code under test would load it. Each test builds a fixture, then opens a Caller, whose
 * C_Initialize and C_Finalize bracket what the test observes. Most Callers sit in inner blocks
 * because the fixture changes token files only while it is idle, and the module shows such changes
 * only after the next C_Initialize. One DemoPki serves every test, so its identities are made once
 * per process.
 */
#include "testkit/softhsm/softhsm_token.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/pki/pki_writers.h"

#include <p11-kit/pkcs11.h>

namespace testkit {
namespace {

// The module as code under test sees it: loaded by path, used through its function list.
CK_FUNCTION_LIST* module() {
  // Built once per process on first use. The library stays loaded so the list remains valid, and a
  // load or lookup failure throws out of whichever test first calls module().
  static CK_FUNCTION_LIST* functions = [] {
    void* handle = dlopen(SoftHsmToken::module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(dlerror());
    auto get_list = reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle, "C_GetFunctionList"));
    CK_FUNCTION_LIST* list = nullptr;
    if (get_list == nullptr || get_list(&list) != CKR_OK) throw std::runtime_error("no list");
    return list;
  }();
  return functions;
}

// One caller-side initialisation of the module.
struct Caller {
  Caller() { EXPECT_EQ(module()->C_Initialize(nullptr), CKR_OK); }
  ~Caller() { EXPECT_EQ(module()->C_Finalize(nullptr), CKR_OK); }

  // Uses the two-call pattern: the first call asks only for the count, the second fills the
  // vector. The resize keeps just the entries the second call wrote, in case fewer tokens are
  // present by then.
  std::vector<CK_SLOT_ID> slots_with_tokens() const {
    CK_ULONG count = 0;
    EXPECT_EQ(module()->C_GetSlotList(CK_TRUE, nullptr, &count), CKR_OK);
    std::vector<CK_SLOT_ID> slots(count);
    EXPECT_EQ(module()->C_GetSlotList(CK_TRUE, slots.data(), &count), CKR_OK);
    slots.resize(count);
    return slots;
  }
  // Slots whose token is initialised, by serial.
  std::set<std::string> initialised_serials() const {
    std::set<std::string> serials;
    for (CK_SLOT_ID slot : slots_with_tokens()) {
      CK_TOKEN_INFO info{};
      if (module()->C_GetTokenInfo(slot, &info) == CKR_OK && (info.flags & CKF_TOKEN_INITIALIZED))
        serials.insert(std::string(reinterpret_cast<char*>(info.serialNumber), 16));
    }
    return serials;
  }
  CK_SESSION_HANDLE open(CK_SLOT_ID slot) const {
    CK_SESSION_HANDLE session = 0;
    EXPECT_EQ(module()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session),
              CKR_OK);
    return session;
  }
  // The PIN is taken by value because C_Login wants a non-const pointer, which data() on a
  // non-const string provides.
  CK_RV login(CK_SESSION_HANDLE session, std::string pin) const {
    return module()->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()),
                             pin.size());
  }
  // Matches on both class and CKA_ID and returns at most 8 handles. Tests that expect 1 or 0 still
  // see a surplus, as long as there are no more than 8.
  std::vector<CK_OBJECT_HANDLE> find(CK_SESSION_HANDLE session, CK_OBJECT_CLASS object_class,
                                     const std::string& id) const {
    CK_ATTRIBUTE filter[] = {{CKA_CLASS, &object_class, sizeof object_class},
                             {CKA_ID, const_cast<char*>(id.data()), id.size()}};
    EXPECT_EQ(module()->C_FindObjectsInit(session, filter, 2), CKR_OK);
    CK_OBJECT_HANDLE found[8];
    CK_ULONG count = 0;
    EXPECT_EQ(module()->C_FindObjects(session, found, 8, &count), CKR_OK);
    EXPECT_EQ(module()->C_FindObjectsFinal(session), CKR_OK);
    return std::vector<CK_OBJECT_HANDLE>(found, found + count);
  }
  // Two calls: the first, with a null pValue, reports the length; the second fills a buffer of
  // exactly that size. An empty attribute yields an empty string.
  std::string attribute(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                        CK_ATTRIBUTE_TYPE type) const {
    CK_ATTRIBUTE attribute{type, nullptr, 0};
    EXPECT_EQ(module()->C_GetAttributeValue(session, object, &attribute, 1), CKR_OK);
    std::string value(attribute.ulValueLen, '\0');
    attribute.pValue = value.data();
    EXPECT_EQ(module()->C_GetAttributeValue(session, object, &attribute, 1), CKR_OK);
    return value;
  }
};

// Shared by all tests and built lazily on first call, so every test draws its identities from the
// same demo PKI.
DemoPki& pki() {
  static DemoPki instance;
  return instance;
}

// Checks an RSA SHA-256 signature, as made by CKM_SHA256_RSA_PKCS, against the certificate's
// public key. A failure in either the init or the verify step gives false.
bool verifies(X509* certificate, const std::string& data, const std::string& signature) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool ok = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr,
                                 X509_get0_pubkey(certificate)) == 1 &&
            EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()),
                             signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                             data.size()) == 1;
  EVP_MD_CTX_free(context);
  return ok;
}

TEST(SoftHsmToken, InitialisesATokenInAPrivateConfigurationAndRestoresTheEnvironment) {
  // An unset variable is recorded as "" so it can be compared after the fixture is gone, whether
  // or not it was set.
  const char* before = std::getenv("SOFTHSM2_CONF");
  const std::string previous = before ? before : "";
  std::filesystem::path folder;
  {
    SoftHsmOptions options;
    options.label = "印章钥匙";
    options.user_pin = "246810";
    SoftHsmToken token(options);
    folder = token.directory();
    EXPECT_EQ(std::getenv("SOFTHSM2_CONF"), token.config_path().string());
    ASSERT_EQ(token.serial().size(), 16u);

    Caller caller;
    EXPECT_EQ(caller.initialised_serials(), std::set<std::string>{token.serial()});
    CK_TOKEN_INFO info{};
    ASSERT_EQ(module()->C_GetTokenInfo(token.slot_id(), &info), CKR_OK);
    const std::string label(reinterpret_cast<char*>(info.label), sizeof info.label);
    // The label field is 32 bytes, space-padded. "印章钥匙" is 4 characters of 3 UTF-8 bytes each, so
    // 12 bytes plus 20 spaces are expected.
    EXPECT_EQ(label, "印章钥匙" + std::string(32 - std::string("印章钥匙").size(), ' '));
    EXPECT_NE(info.flags & CKF_USER_PIN_INITIALIZED, 0u);

    const CK_SESSION_HANDLE session = caller.open(token.slot_id());
    EXPECT_EQ(caller.login(session, "000000"), CKR_PIN_INCORRECT);
    EXPECT_EQ(caller.login(session, "246810"), CKR_OK);
    module()->C_CloseSession(session);
  }
  const char* after = std::getenv("SOFTHSM2_CONF");
  EXPECT_EQ(after ? after : "", previous);
  // The TempDir was destroyed with the fixture at the end of the block, so its folder must be
  // gone.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(SoftHsmToken, ImportedKeySignsForItsCertificateUnderOneIdAndLabel) {
  SoftHsmToken token;
  const Identity first = pki().user("张三");
  const Identity second = pki().user("李四");
  // The two ids differ in length (2 bytes and 1 byte), so each search must match the exact CKA_ID
  // bytes.
  token.import_key_with_certificate(first.pkey(), first.cert(), "张三的签名证书",
                                    std::string("\x01\x02", 2));
  token.import_key_with_certificate(second.pkey(), second.cert(), "李四", "\x03");

  Caller caller;
  const CK_SESSION_HANDLE session = caller.open(token.slot_id());
  ASSERT_EQ(caller.login(session, token.user_pin()), CKR_OK);

  struct Case {
    const Identity* identity;
    std::string id;
    std::string label;
  };
  const Case cases[] = {{&first, std::string("\x01\x02", 2), "张三的签名证书"},
                        {&second, "\x03", "李四"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto certificates = caller.find(session, CKO_CERTIFICATE, c.id);
    const auto public_keys = caller.find(session, CKO_PUBLIC_KEY, c.id);
    const auto private_keys = caller.find(session, CKO_PRIVATE_KEY, c.id);
    ASSERT_EQ(certificates.size(), 1u);
    ASSERT_EQ(public_keys.size(), 1u);
    ASSERT_EQ(private_keys.size(), 1u);
    EXPECT_EQ(caller.attribute(session, certificates[0], CKA_VALUE),
              certificate_der(c.identity->cert()));
    for (CK_OBJECT_HANDLE object : {certificates[0], public_keys[0], private_keys[0]})
      EXPECT_EQ(caller.attribute(session, object, CKA_LABEL), c.label);

    CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
    ASSERT_EQ(module()->C_SignInit(session, &mechanism, private_keys[0]), CKR_OK);
    std::string data = "凭证数据";
    // 512 bytes hold a signature from an RSA key of up to 4096 bits. length goes in as the buffer
    // size and comes back as the signature size.
    unsigned char signature[512];
    CK_ULONG length = sizeof signature;
    ASSERT_EQ(module()->C_Sign(session, reinterpret_cast<CK_BYTE*>(data.data()), data.size(),
                               signature, &length),
              CKR_OK);
    EXPECT_TRUE(verifies(c.identity->cert(), data,
                         std::string(reinterpret_cast<char*>(signature), length)));
  }
  module()->C_CloseSession(session);
}

TEST(SoftHsmToken, SecondTokenSitsInItsOwnSlotWithItsOwnObjects) {
  SoftHsmToken token;
  // The constructor's token is number 0, so the first added token must be number 1.
  const size_t second = token.add_token("第二把钥匙");
  EXPECT_EQ(second, 1u);
  EXPECT_EQ(token.token_count(), 2u);
  EXPECT_NE(token.serial(0), token.serial(1));
  EXPECT_NE(token.slot_id(0), token.slot_id(1));

  token.add_data_object({"Pelor", "0001", "seal bytes"}, second);
  // The object was stored on token 1 only, so token 0 must show none.
  EXPECT_TRUE(token.data_objects(0).empty());
  const auto objects = token.data_objects(second);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].application, "0001");

  {
    Caller caller;
    EXPECT_EQ(caller.initialised_serials(),
              (std::set<std::string>{token.serial(0), token.serial(1)}));
  }
  token.remove_token(0);
  Caller caller;
  EXPECT_EQ(caller.initialised_serials(), std::set<std::string>{token.serial(1)});
}

TEST(SoftHsmToken, KeyPairsAndCertificatesMayBeStoredApart) {
  SoftHsmToken token;
  const Identity key_only = pki().user("只有密钥");
  const Identity certificate_only = pki().user("只有证书");
  token.import_key_pair(key_only.pkey(), "key only", "\x0A");
  token.import_certificate(certificate_only.cert(), "certificate only", "\x0B");

  Caller caller;
  const CK_SESSION_HANDLE session = caller.open(token.slot_id());
  ASSERT_EQ(caller.login(session, token.user_pin()), CKR_OK);
  struct Case {
    std::string id;
    size_t certificates, public_keys, private_keys;
  };
  // Id 0x0A was stored as a key pair with no certificate, and 0x0B as a certificate alone. The
  // trace prints the id byte as 10 or 11.
  for (const Case& c : {Case{"\x0A", 0, 1, 1}, Case{"\x0B", 1, 0, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.id[0]));
    EXPECT_EQ(caller.find(session, CKO_CERTIFICATE, c.id).size(), c.certificates);
    EXPECT_EQ(caller.find(session, CKO_PUBLIC_KEY, c.id).size(), c.public_keys);
    EXPECT_EQ(caller.find(session, CKO_PRIVATE_KEY, c.id).size(), c.private_keys);
  }
  const auto certificate = caller.find(session, CKO_CERTIFICATE, "\x0B");
  ASSERT_EQ(certificate.size(), 1u);
  EXPECT_EQ(caller.attribute(session, certificate[0], CKA_VALUE),
            certificate_der(certificate_only.cert()));
  module()->C_CloseSession(session);
}

TEST(SoftHsmToken, UnpluggedTokenComesBackWithWhatItHeld) {
  SoftHsmToken token;
  token.add_token("second");
  token.add_data_object({"Pelor", "kept", "value"});

  // Unplugging moves token 0's files aside, so the next initialisation shows only token 1.
  token.unplug_token(0);
  {
    Caller caller;
    EXPECT_EQ(caller.initialised_serials(), std::set<std::string>{token.serial(1)});
  }
  // A second unplug, and later a second plug, must throw, because the token is already in that
  // state.
  EXPECT_THROW(token.unplug_token(0), platform::Error);
  token.plug_token(0);
  EXPECT_THROW(token.plug_token(0), platform::Error);
  {
    Caller caller;
    EXPECT_EQ(caller.initialised_serials(),
              (std::set<std::string>{token.serial(0), token.serial(1)}));
  }
  // The data object added before unplugging must survive the round trip.
  const auto objects = token.data_objects(0);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].value, "value");
}

TEST(SoftHsmToken, DataObjectsKeepLabelApplicationValueAndPrivacy) {
  SoftHsmToken token;
  // The cases cover an id-like binary value, an empty value, and an object with empty label and
  // application that is also private, so it is readable only after login.
  const std::vector<DataObject> stored = {
      {"Pelor", "SEAL-001", std::string("\x30\x82\x00\x00", 4), false},
      {"Pelor", "STAMPADD", "", false},
      {"", "", "anonymous", true},
  };
  for (const DataObject& object : stored) token.add_data_object(object);
  auto read = token.data_objects();
  ASSERT_EQ(read.size(), stored.size());
  auto key = [](const DataObject& o) { return o.label + "|" + o.application + "|" + o.value; };
  // Compared as sets because data_objects returns the module's order. The "|p" suffix makes
  // privacy part of each object's key.
  std::set<std::string> expected, actual;
  for (const auto& o : stored) expected.insert(key(o) + (o.private_object ? "|p" : ""));
  for (const auto& o : read) actual.insert(key(o) + (o.private_object ? "|p" : ""));
  EXPECT_EQ(actual, expected);
}

TEST(SoftHsmToken, CallersMayInitialiseAndFinaliseAroundAndDuringFixtureWork) {
  SoftHsmToken token;
  // Three full init/finalise rounds while the fixture is idle must each still see the one token.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Caller caller;
    EXPECT_EQ(caller.initialised_serials(), std::set<std::string>{token.serial()});
  }
  const Identity user = pki().user();
  {
    // The fixture works inside the caller's initialisation and leaves it in place.
    Caller caller;
    // Here the module is already initialised, so the fixture works inside the Caller's
    // initialisation. The Caller's destructor then expects C_Finalize to return CKR_OK, which
    // holds only if the fixture left the module initialised.
    token.import_key_with_certificate(user.pkey(), user.cert(), "user", "\x07");
    token.add_data_object({"Pelor", "during", "x"});
    const CK_SESSION_HANDLE session = caller.open(token.slot_id());
    EXPECT_EQ(caller.find(session, CKO_CERTIFICATE, "\x07").size(), 1u);
    EXPECT_EQ(module()->C_CloseSession(session), CKR_OK);
  }
  // Runs after the Caller has finalised, so the fixture initialises the module itself and must
  // still find the object added during the Caller's session.
  EXPECT_EQ(token.data_objects().size(), 1u);
}

TEST(SoftHsmToken, RejectsLabelsKeysAndTokensItCannotHonour) {
  SoftHsmToken token;
  const Identity user = pki().user();
  const Identity other = pki().user("王五");
  // Returns the ErrorKind of a thrown platform::Error, or -1 when nothing is thrown, so a missing
  // throw fails the comparison.
  auto kind_of = [](auto&& action) {
    try {
      action();
    } catch (const platform::Error& error) {
      return static_cast<int>(error.kind());
    }
    return -1;
  };
  const int argument = static_cast<int>(platform::ErrorKind::Argument);
  // 33 bytes is one more than the 32-byte token label field holds.
  EXPECT_EQ(kind_of([&] { token.add_token(std::string(33, 'L')); }), argument);
  EXPECT_EQ(kind_of([&] {
              // The certificate belongs to a different key from the one given, so the pair is
              // refused.
              token.import_key_with_certificate(user.pkey(), other.cert(), "mixed", "\x09");
            }),
            argument);
  EXPECT_TRUE(token.data_objects().empty());
  token.remove_token(0);
  // Token 0 has been removed, so looking up its slot throws Argument.
  EXPECT_EQ(kind_of([&] { token.slot_id(0); }), argument);
  // Only token 0 was ever recorded, so index 5 is beyond the list and throws std::out_of_range.
  EXPECT_THROW(token.serial(5), std::out_of_range);
}

}  // namespace
}  // namespace testkit
