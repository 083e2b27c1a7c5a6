/*
 * Sets up the test USB key and its helpers. The constructor imports each owner's key pair and
 * certificate into the SoftHSM token, points the HaiTai PKCS#11 DLL name at the SoftHSM module,
 * registers it as a CSP, and maps Kestra and EStamp to this build. put_seal stores a generated
 * seal through the seal library's device calls.
 */
#include "testkit/stampingkey/stamping_key.h"

#include <cctype>
#include <stdexcept>

#include "platform/csp/csp.h"
#include "platform/dynlib/dynlib.h"
#include "platform/paths/paths.h"
#include "seal/include/pelorfin.h"
#include "testkit/keyrig/key_rig.h"

namespace testkit {

StampingKey::StampingKey(const std::vector<Identity>& owners) {
  for (size_t i = 0; i < owners.size(); ++i) {
    // Labels count from 1 ("seal-key-1"), and the object id is one byte holding that same number.
    token_.import_key_with_certificate(owners[i].pkey(), owners[i].cert(), "seal-key-" + std::to_string(i + 1),
                                       std::string(1, static_cast<char>(i + 1)));
  }
  const auto& system_dir = platform::machine().system_dir;
  platform::add_dll_mapping(system_dir, "HTPKCS11.dll", SoftHsmToken::module_path());
  platform::csp::register_provider(
      {"HaiTai Cryptographic Service Provider", platform::csp::kProvRsaFull, "", "HTPKCS11.dll"});
  platform::add_dll_mapping(system_dir, "Kestra.dll", KESTRA_LIBRARY_PATH);
  platform::add_dll_mapping(system_dir, "EStamp.dll", ESTAMP_LIBRARY_PATH);
}

void StampingKey::put_seal(DemoPki& pki, const std::string& seal_id) {
  const auto seal = seal::signing::testing::make_seal_bytes(pki, seal_id);
  int32_t device = 0;
  if (CSS_UK_ConnectDev(&device) != 0) throw std::runtime_error("the seal library finds no key");
  const int32_t rc = CSS_UK_AddStamp(device, seal.data(), static_cast<int32_t>(seal.size()));
  // Disconnecting before the rc check releases the device even when adding the stamp fails.
  CSS_UK_DisconnectDev(device);
  if (rc != 0) throw std::runtime_error("the seal was not stored: " + std::to_string(rc));
}

std::string sn_text(const Identity& identity) {
  std::string hex = testkit::serial_hex(identity.cert());
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // An odd-length serial gets a leading zero, so "abc" becomes "0abc".
  if (hex.size() % 2) hex.insert(0, "0");
  return hex;
}

}  // namespace testkit
