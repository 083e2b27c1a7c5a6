#pragma once
// X.509 decoding on OpenSSL, with the answers the platform's certificate calls give.

#include <openssl/x509.h>

#include "platform/base/openssl_handles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::csp {

using CertificatePtr = X509Ptr;

// Decodes a DER certificate; the whole input must be one certificate. Throws
// platform::Error(Format) with OpenSSL's message otherwise.
CertificatePtr decode_certificate(const std::vector<uint8_t>& der);

// The serial number as the platform stores it: the DER content octets of the INTEGER (a leading
// zero octet kept when the encoding has one) in reverse order, least significant first.
std::vector<uint8_t> serial_number_stored(const X509* certificate);

// The simple display name (UTF-8): the subject's common name, else its organisational unit,
// else organisation, else e-mail address, else the first attribute of the subject; "" when the
// subject is empty.
std::string simple_display_name(const X509* certificate);

// The key identifier of the authority key identifier extension (2.5.29.35). nullopt when the
// extension is missing; an empty vector when it carries no key identifier. Throws
// platform::Error(Format) when the extension cannot be decoded.
std::optional<std::vector<uint8_t>> authority_key_identifier(const X509* certificate);

}  // namespace platform::csp
