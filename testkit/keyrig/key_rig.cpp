#include "testkit/keyrig/key_rig.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "seal/keys/stamp_store.h"
#include "seal/records/picture_blocks.h"
#include "seal/records/seal_codec.h"
#include "seal/server/verify_address.h"
#include "seal/signing/data_signing.h"
#include "seal/signing/signing_context.h"
#include "testkit/seals/seal_fixtures.h"

namespace seal::signing::testing {

// Every question is counted, even when the queue is empty. An empty queue or a queued nullopt both
// answer nullopt, as a dialog that was left would.
std::optional<std::string> ScriptedDialogs::ask_pin() {
  ++pin_questions;
  if (pins.empty()) return std::nullopt;
  auto pin = pins.front();
  pins.pop_front();
  return pin;
}

bool ScriptedDialogs::confirm_delete() {
  ++confirmations;
  return confirm_answer;
}

// Labels for test output; an unlisted value gives "?".
const char* kind_name(KeyKind kind) {
  switch (kind) {
    case KeyKind::SoftHsmHaiTai: return "PKCS#11 kind 1";
    case KeyKind::SoftHsmWatchData: return "PKCS#11 kind 2";
    case KeyKind::HaiTaiFile: return "HaiTai file API kind 8";
    case KeyKind::Bjca: return "BJCA kind 7";
  }
  return "?";
}

// owner_ comes from pki_ in the initializer list, which works because pki_ is declared before
// owner_. The reset runs first, so leftovers of an earlier test are gone before the dialogs are
// installed.
KeyRig::KeyRig(KeyKind kind) : kind_(kind), owner_(pki_.user("张三")) {
  reset_library();
  // dialogs_ is a member; the pointer is cleared again by reset_library() in the destructor.
  keys::set_key_dialogs(&dialogs_);
  const platform::MachineLayout& layout = platform::machine();
  environment_.set("VOUCHER_ROOT", layout.root.string())
      .set("VOUCHER_SYSTEM_DIR", layout.system_dir.string())
      .set("VOUCHER_DOCUMENTS_DIR", layout.documents_dir.string())
      .set("VOUCHER_REGISTRY_ROOT", layout.registry_root.string());
  switch (kind) {
    case KeyKind::SoftHsmHaiTai:
    case KeyKind::SoftHsmWatchData:
      hsm_ = std::make_unique<testkit::SoftHsmToken>();
      // The token holds the owner's key and certificate under the label "seal-key".
      hsm_->import_key_with_certificate(owner_.pkey(), owner_.cert(), "seal-key", "\x01");
      if (kind == KeyKind::SoftHsmHaiTai)
        testkit::install_haitai_pkcs11(machine_);
      else
        testkit::install_watchdata(machine_, 0);
      break;
    case KeyKind::HaiTaiFile:
      hsm_ = std::make_unique<testkit::SoftHsmToken>();
      testkit::install_haitai_file_key(machine_, haitai_, *hsm_, "Reader 1", "HT-0001", "HT-container", owner_);
      break;
    case KeyKind::Bjca:
      // The device PIN is kBjcaPin, which is what pin() answers for this kind because it has no
      // hsm_.
      bjca_.add_device("BJCA-0001", kBjcaPin);
      bjca_.add_user("BJCA-0001", "01", "张三/BJCA-0001", "张三", &owner_, nullptr);
      machine_.map_library(keys::kBjcaDefaultLibrary, testkit::BjcaDevices::library_path());
      break;
  }
}

KeyRig::~KeyRig() { reset_library(); }

// Both PKCS#11 kinds and the file kind create hsm_, so their PIN is the token's user PIN.
std::string KeyRig::pin() const { return hsm_ ? hsm_->user_pin() : kBjcaPin; }

// Drops the dialogs, the clock override, the seal cache, the signing context and the stamp cache.
// The verify provider is reset before the library is unloaded, and the session, PIN, serial and
// detection fields are cleared after it. Discovery then gets a real clock and the fixed system
// directory.
void KeyRig::reset_library() {
  keys::set_key_dialogs(nullptr);
  set_local_clock({});
  forget_checked_seals();
  signing_context().Release();
  keys::stamp_store().cache().clear();
  keys::MiddlewareDiscovery& discovery = keys::key_middleware();
  discovery.state().verify_provider.reset();
  discovery.UnloadLibrary();
  keys::KeyMiddleware& state = discovery.state();
  state.pkcs11_sessions.clear();
  state.cached_pin.clear();
  state.key_serial.fill(0);
  state.reader_choice = {};
  state.bjca = {};
  state.last_detection = 0;
  state.pin_cache_last_store = 0;
  discovery.environment() = keys::DiscoveryEnvironment{[] { return std::time(nullptr); }, testkit::kWindowsSystemDirectory};
  server::verify_address().store("");
  server::server_time().reset();
}

void KeyRig::use_failing_module() {
  // Only kind 2 may switch modules; any other kind throws std::logic_error.
  if (kind_ != KeyKind::SoftHsmWatchData) throw std::logic_error("the failing module stands in for kind 2 only");
  testkit::install_watchdata(machine_, 0, testkit::SoftHsmToken::failing_module_path());
}

void KeyRig::put_stamp(const std::string& name, const Bytes& bytes) {
  keys::StampStore& store = keys::stamp_store();
  int32_t device = 0;
  // A failed connect throws before anything is written.
  if (store.ConnectDev(device) != 0) throw std::runtime_error("no key to store a stamp on");
  const int32_t rc = store.WriteStampObject(device, name, bytes, true);
  // Disconnects before checking rc, so the device is released even when the write failed.
  store.DisconnectDev(device);
  if (rc != 0) throw std::runtime_error("stamp not stored: " + std::to_string(rc));
}

// The identifier is cut to leave at least one terminating zero. The record is encoded without its
// signature (false) to be signed, and then again with the signature stored (true).
Bytes make_seal_bytes(testkit::DemoPki& pki, const std::string& id, const std::string& valid_from,
                      const std::string& valid_to) {
  auto seal = verify::testing::make_seal(nullptr);
  std::memset(seal->seal_id, 0, sizeof seal->seal_id);
  std::memcpy(seal->seal_id, id.data(), std::min(id.size(), sizeof seal->seal_id - 1));
  std::memset(seal->valid_from, 0, sizeof seal->valid_from);
  std::memcpy(seal->valid_from, valid_from.data(), valid_from.size());
  std::memset(seal->valid_to, 0, sizeof seal->valid_to);
  std::memcpy(seal->valid_to, valid_to.data(), valid_to.size());
  const Bytes signature = verify::testing::sign_pkcs7(pki.seal_issuer(), records::encode_seal(*seal, false));
  std::memcpy(seal->issuer_signature, signature.data(), signature.size());
  seal->issuer_signature_length = static_cast<int32_t>(signature.size());
  return records::encode_seal(*seal, true);
}

namespace {

// The device kind uses its device folder; every other kind, the PKCS#11 ones included, uses the
// file-API key folder.
std::filesystem::path fault_file(const KeyRig& rig) {
  return (rig.kind() == KeyKind::Bjca ? rig.bjca_device_folder() : rig.haitai_key_folder()) / "fault-after";
}

}  // namespace

void KeyRig::pull_key_after(int changes) const {
  // Truncation replaces any earlier count; for example, pull_key_after(3) writes "3".
  std::ofstream(fault_file(*this), std::ios::trunc) << changes;
}

// Removing a file that does not exist returns false without throwing, so this may be called when
// no key was pulled.
void KeyRig::plug_key_back() const { std::filesystem::remove(fault_file(*this)); }

}  // namespace seal::signing::testing
