#pragma once
// A test machine with one key of a chosen middleware kind, the seal library's process-wide key
// state reset around each test, and a scripted PIN dialog.

#include <openssl/x509.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "seal/include/pelorfin.h"
#include "seal/keys/key_dialogs.h"
#include "seal/keys/middleware_discovery.h"
#include "testkit/core/scoped_env.h"
#include "testkit/keys/key_machine.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/softhsm/softhsm_token.h"

namespace seal::signing::testing {

using Bytes = std::vector<std::uint8_t>;

// Answers PIN questions from a queue (empty queue: the person leaves the dialog) and counts them.
struct ScriptedDialogs : keys::KeyDialogs {
  std::deque<std::optional<std::string>> pins;
  int pin_questions = 0;
  bool confirm_answer = true;
  int confirmations = 0;

  std::optional<std::string> ask_pin() override;
  bool confirm_delete() override;
};

enum class KeyKind { SoftHsmHaiTai, SoftHsmWatchData, HaiTaiFile, Bjca };
const char* kind_name(KeyKind kind);

inline constexpr const char* kBjcaPin = "1111";

// The machine, the key, the owner identity and the reset library state. One per test.
class KeyRig {
 public:
  explicit KeyRig(KeyKind kind);
  ~KeyRig();

  KeyKind kind() const { return kind_; }
  const testkit::Identity& owner() const { return owner_; }
  testkit::DemoPki& pki() { return pki_; }
  // The PIN the key accepts.
  std::string pin() const;
  ScriptedDialogs& dialogs() { return dialogs_; }
  testkit::HaiTaiKeys& haitai() { return haitai_; }
  testkit::SoftHsmToken* hsm() { return hsm_.get(); }
  // The HaiTai key image folder of the rig's reader.
  std::filesystem::path haitai_key_folder() const { return haitai_.key_folder("Reader 1"); }
  // The BJCA device folder of the rig's device.
  std::filesystem::path bjca_device_folder() const { return bjca_.device_folder("BJCA-0001"); }

  // HaiTai and BJCA stand-in keys: the key is pulled out after `changes` more file changes
  // (every later one fails); plug_key_back() ends that.
  void pull_key_after(int changes) const;
  void plug_key_back() const;

  // A PKCS#11 kind 2 key: its installation now loads the module that fails the calls named in
  // $TESTKIT_PKCS11_FAIL (SoftHsmToken::failing_module_path()).
  void use_failing_module();

  // Stores seal bytes on the key through the library's store (connect, add, disconnect).
  void put_stamp(const std::string& name, const Bytes& bytes);

  static void reset_library();

 private:
  KeyKind kind_;
  testkit::DemoPki pki_;
  testkit::Identity owner_;
  std::unique_ptr<testkit::SoftHsmToken> hsm_;
  testkit::KeyMachine machine_;
  testkit::HaiTaiKeys haitai_{machine_.haitai_root()};
  testkit::BjcaDevices bjca_{machine_.bjca_root()};
  // The machine described in the environment too, for libpelorfin.so's own copy of the layers.
  testkit::ScopedEnv environment_;
  ScriptedDialogs dialogs_;
};

// A seal from the demo PKI's issuer with this identifier and validity ("YYYY-MM-DD HH:MM:SS").
Bytes make_seal_bytes(testkit::DemoPki& pki, const std::string& id, const std::string& valid_from = "2020-01-01 00:00:00",
                      const std::string& valid_to = "2099-12-31 23:59:59");

}  // namespace seal::signing::testing
