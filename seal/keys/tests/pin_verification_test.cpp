// CSS_UK_VerifyPin's behaviour on each kind of key, and what CSS_UK_ClearPinCache forgets.

#include "seal/keys/pin_verification.h"

#include <gtest/gtest.h>

#include "seal/keys/stamp_store.h"
#include "testkit/keyrig/key_rig.h"

namespace seal::signing::testing {
namespace {

using keys::pin_verification;

int32_t connect() {
  int32_t device = 0;
  EXPECT_EQ(keys::stamp_store().ConnectDev(device), 0);
  return device;
}

TEST(VerifyPin, Pkcs11PinGoesToTheTokenUnchanged) {
  KeyRig rig(KeyKind::SoftHsmWatchData);
  const int32_t device = connect();
  int32_t info = -1;
  EXPECT_EQ(pin_verification().VerifyPin(0, rig.pin().c_str(), &info), CSS_ERR_NO_KEY);
  EXPECT_EQ(pin_verification().VerifyPin(device, "000000", &info), int32_t(CKR_PIN_INCORRECT));
  EXPECT_EQ(pin_verification().VerifyPin(device, rig.pin().c_str(), &info), 0);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(rig.dialogs().pin_questions, 0);
  keys::stamp_store().DisconnectDev(device);
}

TEST(VerifyPin, BjcaLoginOrderAndTheCache) {
  KeyRig rig(KeyKind::Bjca);
  const int32_t device = connect();
  EXPECT_EQ(pin_verification().VerifyPin(device, "9999", nullptr), CSS_ERR_WRONG_PIN);
  EXPECT_EQ(pin_verification().VerifyPin(device, kBjcaPin, nullptr), 0);
  EXPECT_EQ(keys::key_middleware().state().cached_pin, kBjcaPin);
  // Logged in: any PIN is accepted without asking the key.
  EXPECT_EQ(pin_verification().VerifyPin(device, "9999", nullptr), 0);

  // After a reset of the device login, an empty PIN is served by CachedPin; once that is
  // cleared, by the registry value; no dialog is shown.
  keys::key_middleware().BjcaReset();
  ASSERT_EQ(pin_verification().ClearPinCache(), 0);
  EXPECT_TRUE(keys::key_middleware().state().cached_pin.empty());
  EXPECT_EQ(pin_verification().VerifyPin(device, "", nullptr), 0);
  EXPECT_EQ(rig.dialogs().pin_questions, 0);
  EXPECT_EQ(keys::key_middleware().state().cached_pin, kBjcaPin);
}

TEST(VerifyPin, HaiTaiFileKeyAsksTheDialogWhateverPinIsGiven) {
  KeyRig rig(KeyKind::HaiTaiFile);
  const int32_t device = connect();
  rig.dialogs().pins = {std::string("000000"), rig.pin()};
  EXPECT_EQ(pin_verification().VerifyPin(device, rig.pin().c_str(), nullptr), CSS_ERR_WRONG_PIN);
  EXPECT_EQ(pin_verification().VerifyPin(device, "ignored", nullptr), 0);
  EXPECT_EQ(rig.dialogs().pin_questions, 2);
  // Remembered now: no third question.
  EXPECT_EQ(pin_verification().VerifyPin(device, "ignored", nullptr), 0);
  EXPECT_EQ(rig.dialogs().pin_questions, 2);
  // The dialog left: -13.
  ASSERT_EQ(pin_verification().ClearPinCache(), 0);
  EXPECT_EQ(pin_verification().VerifyPin(device, "ignored", nullptr), CSS_ERR_WRONG_PIN);
}

}  // namespace
}  // namespace seal::signing::testing
