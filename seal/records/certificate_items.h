#pragma once
// The certificate items of CSS_GetCertItemInfo (item numbers and text forms in pelorfin.h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <openssl/x509.h>

namespace seal::records {

// The text of item 1, 2, 3 or 6, or the 14 digits of item 4 or 5 (GBK); nothing for other items.
// Throws platform::Error(Format) when a name cannot be rendered.
std::optional<std::string> certificate_item_text(const X509* certificate, int item);

// Reads the certificate (certificate_reader.h) and writes the item into `out` with the length
// rules of CSS_GetCertItemInfo. Returns 0, -3 (no room for a time item) or -17 (certificate or
// name unreadable).
std::int32_t certificate_item(std::span<const std::uint8_t> certificate, int item, char* out,
                              std::int32_t& out_length);

}  // namespace seal::records
