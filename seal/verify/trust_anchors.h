#pragma once
// The trust anchors of local verification: the seal issuers and certificate authorities a
// seal's issuer and a signed seal's signer must chain to.
//
// The setting is a PEM bundle named by the key "TRUST_ANCHORS=" of "Pelorfin.ini" (a relative
// name is taken in the system directory). Without it a local check proves only that the seal
// carries a valid issuer signature and that the signer holds the certificate the seal names as
// its owner; it cannot tell a genuine issuer from a self-made one. With it, the issuer's and the
// signer's certificates must chain to a certificate of the bundle. Validity dates are not
// checked, so vouchers sealed long ago stay valid. A bundle that is named but cannot be read or
// holds no certificate admits nothing: every local check then fails.
//
// The bundle is read again at every check (it is small), so replacing it takes effect at once;
// identity() tells two readings apart, for anything that keeps the result of a check.

#include <openssl/x509.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace seal::verify {

// The process's trust setting: the bundle's path, or nullopt when none is named.
void set_trust_bundle(std::optional<std::filesystem::path> bundle);
const std::optional<std::filesystem::path>& trust_bundle();

class TrustAnchors {
 public:
  // Reads the bundle the setting names, now.
  static TrustAnchors load();

  // True when a bundle is named.
  bool configured() const { return configured_; }
  // Text that differs between two readings that may judge a certificate differently.
  const std::string& identity() const { return identity_; }

  // True when no bundle is named, or when `certificate` (DER) chains to one of its certificates,
  // taking the certificates inside the PKCS#7 `blob` that carried it as intermediates.
  bool admits(std::span<const std::uint8_t> certificate, std::span<const std::uint8_t> blob) const;

 private:
  struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
  };
  bool configured_ = false;
  std::shared_ptr<X509_STORE> store_;  // null when configured but unreadable
  std::string identity_ = "none";
};

}  // namespace seal::verify
