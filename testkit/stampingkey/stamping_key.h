#pragma once
// A USB key for the control's stamping and certificate tests on the machine already installed
// (platform::machine(), also described in the environment): a SoftHSM2 token holding the given
// owners' key pairs and certificates, registered as the HaiTai PKCS#11 key middleware that the
// seal library and Kestra find, with seals stored on it through the seal library's exports.
// Also maps "Kestra.dll" and "EStamp.dll" to the libraries of this build.

#include <string>
#include <vector>

#include "testkit/pki/demo_pki.h"
#include "testkit/softhsm/softhsm_token.h"

namespace testkit {

class StampingKey {
 public:
  explicit StampingKey(const std::vector<Identity>& owners);

  const std::string& pin() const { return token_.user_pin(); }
  void unplug() { token_.unplug_token(0); }
  void plug() { token_.plug_token(0); }
  // A seal of the first owner issued by `pki`'s seal issuer, stored on the key under `seal_id`.
  void put_seal(DemoPki& pki, const std::string& seal_id);

 private:
  SoftHsmToken token_;
};

// The SN text Kestra lists for a certificate (serial in lower-case hex, even digit count).
std::string sn_text(const Identity& identity);

}  // namespace testkit
