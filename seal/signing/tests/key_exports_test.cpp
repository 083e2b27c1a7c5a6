// The key and signing exports of libpelorfin.so as a host calls them, with the host's PIN dialog
// and message box defined in this program (exported, found by the library among the process's
// symbols). As in a host, every case runs in one process on one machine with one key: the
// library reads the machine layout once and keeps its key state (the loaded middleware, the
// signer, the remembered PIN) between calls. Each case starts from what a host can reach
// through the exports: no remembered PIN or signer (CSS_UK_ClearPinCache) and fresh hooks.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "seal/include/pelorfin.h"
#include "testkit/keyrig/key_rig.h"

namespace {

struct HostHooks {
  std::string pin;
  int pin_calls = 0;
  std::string pin_title, pin_prompt;
  int32_t box_answer = 7;  // IDNO
  std::vector<std::string> boxes;  // "<caption>|<text>|<style>"
};
HostHooks hooks;

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t pelorfin_pin_dialog(const char* title, const char* prompt,
                                                                               char* pin, int32_t capacity) {
  ++hooks.pin_calls;
  hooks.pin_title = platform::gbk_to_utf8(title);
  hooks.pin_prompt = platform::gbk_to_utf8(prompt);
  if (hooks.pin.empty()) return 0;
  std::snprintf(pin, static_cast<size_t>(capacity), "%s", hooks.pin.c_str());
  return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t pelorfin_message_sink(const char* text, const char* caption,
                                                                                 uint32_t style) {
  hooks.boxes.push_back(platform::gbk_to_utf8(caption) + "|" + platform::gbk_to_utf8(text) + "|" +
                        std::to_string(style));
  return hooks.box_answer;
}

namespace seal::signing::testing {
namespace {

Bytes owner_der(const KeyRig& rig) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(rig.owner().cert(), &der);
  Bytes out(der, der + length);
  OPENSSL_free(der);
  return out;
}

class KeyExports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { rig_ = std::make_unique<KeyRig>(KeyKind::SoftHsmWatchData); }
  static void TearDownTestSuite() { rig_.reset(); }
  void SetUp() override {
    hooks = {};
    ASSERT_EQ(CSS_UK_ClearPinCache(), 0);
  }
  static std::unique_ptr<KeyRig> rig_;
};
std::unique_ptr<KeyRig> KeyExports::rig_;

TEST_F(KeyExports, SealsOnTheKeyWithSizeQueriesAndTheDeletionQuestion) {
  KeyRig& rig = *rig_;
  const Bytes seal = make_seal_bytes(rig.pki(), "SEAL-0001");
  int32_t device = 0;
  ASSERT_EQ(CSS_UK_ConnectDev(&device), 0);
  ASSERT_NE(device, 0);
  ASSERT_EQ(CSS_UK_AddStamp(device, seal.data(), static_cast<int32_t>(seal.size())), 0);

  std::vector<char> names(4096, 'x');
  int32_t count = -1;
  EXPECT_EQ(CSS_UK_GetAllStampName(0, names.data(), &count), CSS_ERR_NO_KEY);
  EXPECT_STREQ(names.data(), "");
  ASSERT_EQ(CSS_UK_GetAllStampName(device, names.data(), &count), 0);
  EXPECT_STREQ(names.data(), "SEAL-0001\r\n");
  EXPECT_EQ(count, 1);

  // Size query, short buffer, exact buffer.
  int32_t length = 0;
  ASSERT_EQ(CSS_UK_GetStamp(device, "SEAL-0001", nullptr, &length), 0);
  EXPECT_EQ(length, static_cast<int32_t>(seal.size()));
  Bytes buffer(seal.size());
  length = static_cast<int32_t>(seal.size()) - 1;
  EXPECT_EQ(CSS_UK_GetStamp(device, "SEAL-0001", buffer.data(), &length), CSS_ERR_NO_MEMORY);
  EXPECT_EQ(length, static_cast<int32_t>(seal.size()));
  ASSERT_EQ(CSS_UK_GetStamp(device, "SEAL-0001", buffer.data(), &length), 0);
  EXPECT_EQ(buffer, seal);

  // The additional information reaches the caller's buffer, with the same size rule.
  const std::string info = "unit 110000; operator 007";
  ASSERT_EQ(CSS_UK_SetAdditionalInfo(device, reinterpret_cast<const unsigned char*>(info.data()),
                                     static_cast<int32_t>(info.size())),
            0);
  int32_t info_length = 0;
  ASSERT_EQ(CSS_UK_GetAdditionalInfo(device, nullptr, &info_length), 0);
  EXPECT_EQ(info_length, static_cast<int32_t>(info.size()));
  std::string read_back(info.size(), '\0');
  ASSERT_EQ(CSS_UK_GetAdditionalInfo(device, reinterpret_cast<unsigned char*>(read_back.data()), &info_length), 0);
  EXPECT_EQ(read_back, info);

  // The deletion question goes to the host's message box: No keeps the seal, Yes deletes it.
  EXPECT_EQ(CSS_UK_DelStamp(device, "SEAL-0001", 1), CSS_ERR_CANCELLED);
  ASSERT_EQ(hooks.boxes.size(), 1u);
  EXPECT_EQ(hooks.boxes[0], "提示|确认删除?|36");
  EXPECT_EQ(CSS_UK_GetStamp(device, "SEAL-0001", buffer.data(), &length), 0);
  hooks.box_answer = 6;  // IDYES
  EXPECT_EQ(CSS_UK_DelStamp(device, "SEAL-0001", 1), 0);
  EXPECT_EQ(CSS_UK_GetStamp(device, "SEAL-0001", buffer.data(), &length), CSS_ERR_NO_SEAL_ON_KEY);
  EXPECT_EQ(CSS_UK_DelStamp(device, "SEAL-0001", 0), 0);  // not stored: still 0, no question
  EXPECT_EQ(hooks.boxes.size(), 2u);

  // The key owner's certificate.
  int32_t cert_length = 0;
  ASSERT_EQ(CSS_UK_GetCertInfo(device, nullptr, &cert_length, 0), 0);
  Bytes certificate(static_cast<size_t>(cert_length));
  ASSERT_EQ(CSS_UK_GetCertInfo(device, certificate.data(), &cert_length, 0), 0);
  EXPECT_EQ(certificate, owner_der(rig));
  EXPECT_EQ(CSS_UK_DisconnectDev(device), 0);
}

TEST_F(KeyExports, SignDataWithTheHostsPinDialogThenVerifyAndReadTheSigner) {
  KeyRig& rig = *rig_;
  hooks.pin = rig.pin();
  const Bytes seal = make_seal_bytes(rig.pki(), "SEAL-0001");
  int32_t device = 0;
  ASSERT_EQ(CSS_UK_ConnectDev(&device), 0);
  ASSERT_EQ(CSS_UK_AddStamp(device, seal.data(), static_cast<int32_t>(seal.size())), 0);
  CSS_UK_DisconnectDev(device);

  const std::string voucher = "<Voucher><No>1</No></Voucher>";
  std::vector<unsigned char> out(sizeof(SignedSeal));
  int32_t length = 0;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(CSS_SignData(voucher.data(), static_cast<int32_t>(voucher.size()), "SEAL-0001", "", nullptr, out.data(),
                           &length),
              0);
  }
  EXPECT_EQ(hooks.pin_calls, 1);
  // Clearing the PIN cache makes the next stamping ask again.
  ASSERT_EQ(CSS_UK_ClearPinCache(), 0);
  ASSERT_EQ(CSS_SignData(voucher.data(), static_cast<int32_t>(voucher.size()), "SEAL-0001", "", nullptr, out.data(),
                         &length),
            0);
  EXPECT_EQ(hooks.pin_calls, 2);
  EXPECT_EQ(hooks.pin_title, "请输入密码");
  EXPECT_EQ(hooks.pin_prompt, "密码:");
  ASSERT_EQ(CSS_VerifyData(reinterpret_cast<const unsigned char*>(voucher.data()), static_cast<int32_t>(voucher.size()),
                           out.data(), length),
            0);

  auto parsed = std::make_unique<SignedSeal>();
  ASSERT_GT(CSS_GetSignInfo(out.data(), length, parsed.get()), 0);
  int32_t cert_length = 0;
  ASSERT_EQ(CSS_GetCert(parsed->signature, parsed->signature_length, nullptr, &cert_length), 0);
  Bytes certificate(static_cast<size_t>(cert_length));
  ASSERT_EQ(CSS_GetCert(parsed->signature, parsed->signature_length, certificate.data(), &cert_length), 0);
  EXPECT_EQ(certificate, owner_der(rig));
}

TEST_F(KeyExports, LeavingTheHostsPinDialogCancelsTheStamping) {
  KeyRig& rig = *rig_;
  const Bytes seal = make_seal_bytes(rig.pki(), "SEAL-0001");
  int32_t device = 0;
  ASSERT_EQ(CSS_UK_ConnectDev(&device), 0);
  ASSERT_EQ(CSS_UK_AddStamp(device, seal.data(), static_cast<int32_t>(seal.size())), 0);
  CSS_UK_DisconnectDev(device);
  std::vector<unsigned char> out(sizeof(SignedSeal));
  int32_t length = 0;
  EXPECT_EQ(CSS_SignData("x", 1, "SEAL-0001", nullptr, nullptr, out.data(), &length), CSS_ERR_CANCELLED);
  EXPECT_EQ(hooks.pin_calls, 1);
}

}  // namespace
}  // namespace seal::signing::testing
