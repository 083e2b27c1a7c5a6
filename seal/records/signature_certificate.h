#pragma once
// The signer certificate of a PKCS#7 signed-data blob: the certificate in the blob whose issuer
// and serial number the first signer names.

#include <cstdint>
#include <span>
#include <vector>

namespace seal::records {

// Its DER bytes. Throws SealError(-36) when the blob is not readable PKCS#7 signed data, has no
// signer, or does not carry the signer's certificate.
std::vector<std::uint8_t> signer_certificate(std::span<const std::uint8_t> signature);

}  // namespace seal::records
