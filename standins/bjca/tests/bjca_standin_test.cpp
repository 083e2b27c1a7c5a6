// The BJCA stand-in as the seal library calls it: loaded by path, called through the bound
// call forms.

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pkcs7.h>

#include <string>
#include <vector>

#include "platform/dynlib/dynlib.h"
#include "seal/keys/sof_api.h"
#include "testkit/keys/key_machine.h"
#include "testkit/pki/demo_pki.h"

namespace {

struct Sof {
  // The library is opened when the fixture builds its members, so devices and signer already exist
  // by then. get looks a symbol up by name and returns it even when it is null; the non-fatal
  // failure message names the missing symbol.
  platform::DynLib library = platform::DynLib::open_path(testkit::BjcaDevices::library_path());
  template <class Fn>
  Fn* get(const char* name) const {
    Fn* fn = library.function<Fn>(name);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
};

// Each test gets one key "DEV-1" whose login PIN is "4321", with a single user "wang/DEV-1" that
// has signer as its sign identity and no encryption identity.
class BjcaStandin : public ::testing::Test {
 protected:
  void SetUp() override {
    devices.add_device("DEV-1", "4321", "RSA");
    devices.add_user("DEV-1", "u1", "wang/DEV-1", "王五", &signer, nullptr);
    // SOF_Initialize fills app, and 0 means success; ASSERT here keeps the test body from running
    // without an application.
    ASSERT_EQ(sof.get<SOF_Initialize_t>("SOF_Initialize")(&app), 0u);
  }
  // Pairs with SOF_Initialize in SetUp, so every test releases the application it opened.
  void TearDown() override { sof.get<SOF_Finalize_t>("SOF_Finalize")(app); }

  testkit::KeyMachine machine;
  // Members initialize in declaration order, so machine must stay above devices, and pki above
  // signer.
  testkit::BjcaDevices devices{machine.bjca_root()};
  testkit::DemoPki pki;
  // signer is issued by pki, so its signatures chain to pki.seal_issuer(), which the signing test
  // puts in its trust store.
  testkit::Identity signer = pki.user("王五");
  Sof sof;
  SofApplication app = nullptr;
};

TEST_F(BjcaStandin, DevicesAndUsers) {
  int32_t count = 0;
  ASSERT_EQ(sof.get<GetDeviceCount_t>("GetDeviceCount")(app, &count), 0u);
  EXPECT_EQ(count, 1);
  char serial[6] = {};
  uint32_t length = 5;  // "DEV-1" needs 6 bytes with its zero
  auto by_index = sof.get<GetDeviceSNByIndex_t>("GetDeviceSNByIndex");
  // With room for 5 bytes the call fails and writes the needed size, 6, back into length; the
  // second call then passes 6 and succeeds.
  EXPECT_NE(by_index(app, 0, serial, &length), 0u);
  EXPECT_EQ(length, 6u);
  ASSERT_EQ(by_index(app, 0, serial, &length), 0u);
  EXPECT_STREQ(serial, "DEV-1");

  int32_t exists = 0;
  auto is_present = sof.get<IsDeviceExist_t>("IsDeviceExist");
  ASSERT_EQ(is_present(app, "DEV-1", &exists), 0u);
  EXPECT_EQ(exists, 1);
  // IsDeviceExist still returns 0 for an unplugged key and reports its absence through exists. The
  // key is plugged back in for the user list below.
  devices.unplug("DEV-1");
  ASSERT_EQ(is_present(app, "DEV-1", &exists), 0u);
  EXPECT_EQ(exists, 0);
  devices.plug("DEV-1");

  SofUserList* users = nullptr;
  // The list is allocated by the library and must be released with FreeUserInfo on the same app.
  ASSERT_EQ(sof.get<SOF_GetUserListEx_t>("SOF_GetUserListEx")(app, &users), 0u);
  ASSERT_EQ(users->count, 1u);
  EXPECT_STREQ(users->entries[0].user_id, "wang/DEV-1");
  EXPECT_GT(users->entries[0].sign_certificate_length, 0u);
  // Null because SetUp passed nullptr as the user's encryption identity.
  EXPECT_EQ(users->entries[0].encrypt_certificate, nullptr);
  sof.get<FreeUserInfo_t>("FreeUserInfo")(app, users);
}

TEST_F(BjcaStandin, SigningNeedsTheRightPinAndVerifiesWithOpenSsl) {
  auto sign = sof.get<SOF_SignMessage_t>("SOF_SignMessage");
  auto login = sof.get<SOF_Login_t>("SOF_Login");
  const std::string data = "签章数据";
  std::vector<uint8_t> signature(8192);
  uint32_t length = static_cast<uint32_t>(signature.size());
  auto bytes = reinterpret_cast<const uint8_t*>(data.data());
  // Signing before a login fails, a wrong PIN fails, and only after the right PIN does the same
  // call succeed. On success, length goes in as the buffer capacity of 8192 and comes back as the
  // DER size.
  EXPECT_NE(sign(app, "wang/DEV-1", 1, bytes, data.size(), signature.data(), &length), 0u);
  EXPECT_NE(login(app, "wang/DEV-1", "0000"), 0u);
  ASSERT_EQ(login(app, "wang/DEV-1", "4321"), 0u);
  ASSERT_EQ(sign(app, "wang/DEV-1", 1, bytes, data.size(), signature.data(), &length), 0u);

  const unsigned char* p = signature.data();
  // d2i_PKCS7 reads exactly length bytes and moves p past them.
  PKCS7* message = d2i_PKCS7(nullptr, &p, length);
  ASSERT_NE(message, nullptr);
  // The data is not embedded in the message, so it is passed to PKCS7_verify as a separate BIO.
  EXPECT_TRUE(PKCS7_is_detached(message));
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, pki.seal_issuer().cert());
  BIO* content = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
  // The store holds only the seal issuer, and the signer certificate is taken from the message.
  // PKCS7_BINARY compares the bytes unchanged.
  EXPECT_EQ(PKCS7_verify(message, nullptr, store, content, nullptr, PKCS7_BINARY), 1);
  BIO_free(content);
  X509_STORE_free(store);
  PKCS7_free(message);

  // An SM2 sign method is not offered by this stand-in.
  ASSERT_EQ(sof.get<SOF_SetSignMethod_t>("SOF_SetSignMethod")(app, kSofSignSm2Sm3), 0u);
  // The earlier successful sign shrank length to the DER size, so it is reset to the full
  // capacity. That way the failure below comes from the sign method and not from the buffer.
  length = static_cast<uint32_t>(signature.size());
  EXPECT_NE(sign(app, "wang/DEV-1", 1, bytes, data.size(), signature.data(), &length), 0u);
}

TEST_F(BjcaStandin, DeviceFiles) {
  auto write = sof.get<SOF_WriteFile_t>("SOF_WriteFile");
  auto read = sof.get<SOF_ReadFile_t>("SOF_ReadFile");
  const uint8_t stamp[] = {0x30, 0x03, 0x02, 0x01, 0x07};
  ASSERT_EQ(write(app, "DEV-1", "MVSLseal-2", stamp, sizeof stamp), 0u);
  ASSERT_EQ(write(app, "DEV-1", "MVSLseal-1", stamp, 1), 0u);
  // A name that would leave the device's file area is refused.
  EXPECT_NE(write(app, "DEV-1", "../escape", stamp, 1), 0u);

  uint32_t length = 0;
  // A null buffer asks only for the size, which comes back in length.
  ASSERT_EQ(read(app, "DEV-1", "MVSLseal-2", nullptr, &length), 0u);
  EXPECT_EQ(length, sizeof stamp);
  std::vector<uint8_t> back(length);
  ASSERT_EQ(read(app, "DEV-1", "MVSLseal-2", back.data(), &length), 0u);
  EXPECT_EQ(back, std::vector<uint8_t>(stamp, stamp + sizeof stamp));

  char names[64] = {};
  length = sizeof names;
  ASSERT_EQ(sof.get<EnumFilesInDevice_t>("EnumFilesInDevice")(app, "DEV-1", names, &length), 0u);
  // Names are joined by "&&&". MVSLseal-1 comes first although it was written second.
  EXPECT_STREQ(names, "MVSLseal-1&&&MVSLseal-2");
}

}  // namespace
