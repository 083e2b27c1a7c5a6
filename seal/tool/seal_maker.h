#pragma once
// Making a seal, as its issuer does: the record (identifier, name, owner's subject, validity, a
// round red stamp picture) encoded and signed with the issuer's key (detached PKCS#7, SHA-1, no
// attributes, the issuer's certificate included) over the encoding without the signature.
// The library's C API reads and checks seals but does not make them, so this part of the tool
// uses the seal records encoder directly.

#include <cstdint>
#include <string>
#include <vector>

namespace sealtool {

struct SealRequest {
  std::string id;                  // GBK, at most 99 bytes
  std::string name;                // GBK, at most 199 bytes
  std::string owner_certificate;   // PEM or DER file of the key owner's certificate
  std::string issuer_certificate;  // PEM file
  std::string issuer_key;          // PEM file
  std::string valid_from;          // "YYYY-MM-DD HH:MM:SS"
  std::string valid_to;
};

// The encoded seal. Throws std::runtime_error naming what failed.
std::vector<uint8_t> make_seal(const SealRequest& request);

}  // namespace sealtool
