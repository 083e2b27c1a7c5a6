#pragma once
// The certificate input reader: what the library accepts wherever a certificate is handed in.
//  - PEM: input that begins with "-----BEGIN CERTIFICATE-----"; the text from the next line up to
//    the next "-----" is base64-decoded (line breaks, CR LF or LF, are dropped) and read as DER;
//  - DER: input whose first byte is 0x30 and that reads as an X.509 certificate;
//  - a container: other input whose first byte is 0x30, read as a PKCS#7 certificate bundle or as
//    a PKCS#12 file without password; its first certificate is used.
// Anything else is rejected.

#include <cstdint>
#include <span>

#include "platform/base/openssl_handles.h"

namespace seal::records {

using platform::Pkcs12Ptr;
using platform::Pkcs7Ptr;
using platform::X509Ptr;

// The certificate, or null when the input is none of the accepted forms.
X509Ptr read_certificate(std::span<const std::uint8_t> input);

}  // namespace seal::records
