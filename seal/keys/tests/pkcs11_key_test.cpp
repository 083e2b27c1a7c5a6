// PKCS#11 keys through a module that fails chosen calls: which tokens count as keys, and seals
// replaced when the token refuses to create or to destroy.

#include <gtest/gtest.h>

#include <string>

#include "platform/csp/csp.h"
#include "platform/csp/pkcs11_module.h"
#include "seal/keys/stamp_store.h"
#include "testkit/core/scoped_env.h"
#include "testkit/keyrig/key_rig.h"

namespace seal::signing::testing {
namespace {

namespace csp = platform::csp;
using keys::stamp_store;
using keys::StampStore;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::pair<int32_t, Bytes> read(int32_t device, const std::string& name) {
  Bytes buffer(4096);
  int32_t length = static_cast<int32_t>(buffer.size());
  const int32_t rc = stamp_store().ReadStampObject(device, name, buffer.data(), length);
  buffer.resize(rc == 0 ? static_cast<size_t>(length) : 0);
  return {rc, buffer};
}

std::string names(int32_t device) {
  std::string text;
  int32_t count = 0;
  const int32_t rc = stamp_store().ListStampObjects(device, text, count);
  return rc == 0 ? text : "error " + std::to_string(rc);
}

int seal_objects(testkit::SoftHsmToken& hsm) {
  int count = 0;
  for (const testkit::DataObject& object : hsm.data_objects()) count += object.label == keys::kStampLabel;
  return count;
}

std::string key_serial() {
  const keys::KeySerial& serial = keys::key_middleware().state().key_serial;
  return std::string(serial.data(), 16);
}

// The slot position (in the module's list of present tokens) of the rig's first token.
size_t first_token_position(KeyRig& rig) {
  auto module = csp::Pkcs11Module::load(testkit::SoftHsmToken::module_path().string());
  const auto slots = module->slots(true);
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i] == rig.hsm()->slot_id(0)) return i;
  throw std::logic_error("first token not present");
}

// The seal library's connection, the provider context (key enumeration, signing) and the module
// itself agree: a token whose information cannot be read is no key.
TEST(Pkcs11KeyTokens, ATokenWhoseInformationCannotBeReadIsNoKey) {
  {
    SCOPED_TRACE("two tokens, the first one unreadable: the other is the one key");
    KeyRig rig(KeyKind::SoftHsmWatchData);
    rig.hsm()->add_token("Second Key");
    rig.use_failing_module();
    const size_t first = first_token_position(rig);
    testkit::ScopedEnv fail("TESTKIT_PKCS11_FAIL", "C_GetTokenInfo#" + std::to_string(first));
    int32_t device = 0;
    ASSERT_EQ(stamp_store().ConnectDev(device), 0);  // two countable keys would be -16
    EXPECT_EQ(key_serial(), rig.hsm()->serial(1));
    EXPECT_EQ(stamp_store().DisconnectDev(device), 0);
    auto module = csp::Pkcs11Module::load(testkit::SoftHsmToken::failing_module_path().string());
    ASSERT_EQ(module->key_tokens().size(), 1u);
    EXPECT_EQ(module->key_tokens().front().slot, rig.hsm()->slot_id(1));
  }
  {
    SCOPED_TRACE("the only token unreadable: no key is found");
    KeyRig rig(KeyKind::SoftHsmWatchData);
    rig.use_failing_module();
    testkit::ScopedEnv fail("TESTKIT_PKCS11_FAIL", "C_GetTokenInfo");
    int32_t device = 7;
    EXPECT_EQ(stamp_store().ConnectDev(device), CSS_ERR_NO_DRIVER);
    EXPECT_EQ(device, 0);
    const std::string provider = keys::kWatchDataInstallations[0].provider_name;
    try {
      csp::CspContext::acquire(provider, "");
      ADD_FAILURE() << "a context on an unreadable token";
    } catch (const csp::CspError& e) {
      EXPECT_EQ(e.code(), csp::kScardNoSmartcard);
    }
  }
  {
    SCOPED_TRACE("the token turns unreadable while the middleware is trusted: no key");
    KeyRig rig(KeyKind::SoftHsmWatchData);
    rig.use_failing_module();
    int32_t device = 0;
    ASSERT_EQ(stamp_store().ConnectDev(device), 0);
    ASSERT_EQ(stamp_store().DisconnectDev(device), 0);
    testkit::ScopedEnv fail("TESTKIT_PKCS11_FAIL", "C_GetTokenInfo");
    EXPECT_EQ(stamp_store().ConnectDev(device), CSS_ERR_NO_KEY);  // was a session on a key without serial
    EXPECT_EQ(device, 0);
  }
}

// Replacing a seal whose old object was written before generations (another writer, an older
// build): whichever call the token refuses, the key keeps one readable seal of the name.
TEST(Pkcs11SealReplacement, AFailingCreateOrDestroyNeverLeavesTheKeyWithoutTheSeal) {
  const struct {
    const char* failing;
    int32_t write_result;
    const char* read_back;
    int objects_left;
  } cases[] = {
      {"C_CreateObject", static_cast<int32_t>(CKR_DEVICE_ERROR), "old seal", 1},
      {"C_DestroyObject", 0, "new seal", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    KeyRig rig(KeyKind::SoftHsmWatchData);
    rig.use_failing_module();
    rig.hsm()->add_data_object({keys::kStampLabel, "SEAL-1", "old seal"});
    StampStore& store = stamp_store();
    int32_t device = 0;
    ASSERT_EQ(store.ConnectDev(device), 0);
    {
      testkit::ScopedEnv fail("TESTKIT_PKCS11_FAIL", c.failing);
      EXPECT_EQ(store.WriteStampObject(device, "SEAL-1", bytes_of("new seal"), true), c.write_result);
      EXPECT_EQ(read(device, "SEAL-1"), std::make_pair(0, bytes_of(c.read_back)));
      EXPECT_EQ(names(device), "SEAL-1\r\n");
    }
    EXPECT_EQ(seal_objects(*rig.hsm()), c.objects_left);
    // Another process reads the same seal; once the token destroys again, a replacement and a
    // deletion clean up every object of the name.
    store.cache().clear();
    EXPECT_EQ(read(device, "SEAL-1"), std::make_pair(0, bytes_of(c.read_back)));
    ASSERT_EQ(store.WriteStampObject(device, "SEAL-1", bytes_of("third seal"), true), 0);
    EXPECT_EQ(seal_objects(*rig.hsm()), 1);
    EXPECT_EQ(read(device, "SEAL-1"), std::make_pair(0, bytes_of("third seal")));
    ASSERT_EQ(store.DeleteStampObject(device, "SEAL-1"), 0);
    EXPECT_EQ(read(device, "SEAL-1").first, CSS_ERR_NO_SEAL_ON_KEY);
    EXPECT_EQ(store.DisconnectDev(device), 0);
  }
}

}  // namespace
}  // namespace seal::signing::testing
