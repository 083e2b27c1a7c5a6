#pragma once
// The signature check under every local verification: a PKCS#7 signed-data blob (DER) over some
// data, and the certificate of its signer.
//
// Two shapes are accepted:
//  - detached (no content): the signature covers the data given; checked as a detached message
//    signature of the first signer, with the signed attributes when there are any;
//  - digest content: the content is the 20-byte SHA-1 digest of the data, and the signer's
//    encrypted digest is an RSA (PKCS#1 v1.5) signature with SHA-1 over those 20 bytes; it is
//    also accepted with its bytes in reverse order (little-endian, as some signers store it).
// The signer certificate is the one among the blob's certificates with the issuer and serial
// number the first signer names. Its chain is not checked here: the seal and signed-seal checks
// hold it against the trust anchors (trust_anchors.h).
//
// Results: 0; -36 blob unreadable, no signer, no signer certificate, or a content that is not 20
// bytes; -33 the content is not the digest of the data; -32 the signature does not verify; -15
// the signer certificate's public key cannot be used (not RSA); -17 the certificate cannot be
// encoded.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace seal::verify {

struct SignatureCheck {
  std::int32_t code = 0;
  std::vector<std::uint8_t> certificate;  // DER of the signer certificate when it was found
};

// With `data` nullopt only the signer certificate is looked up.
SignatureCheck check_signature(std::span<const std::uint8_t> blob,
                               std::optional<std::span<const std::uint8_t>> data);

// The result of a signature check as reported for a signed seal: -36 -> -45, -33 -> -47,
// -32 -> -46, others unchanged.
std::int32_t signed_seal_result(std::int32_t signature_result);

}  // namespace seal::verify
