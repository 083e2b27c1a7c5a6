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

// Items 4 and 5 (start and end of validity) need this room in the caller's buffer: 14 digits
// and the terminator.
inline constexpr std::int32_t kTimeItemRoom = 15;
inline constexpr int kValidFromItem = 4;
inline constexpr bool is_time_item(int item) { return item == 4 || item == 5; }

struct CertificateItem {
  std::int32_t code = 0;
  std::optional<std::string> text;  // nothing for items other than 1 to 6
};

// Reads the certificate (certificate_reader.h) and gives the item's text. Code 0, or -17 when
// the certificate or the name is unreadable.
CertificateItem certificate_item(std::span<const std::uint8_t> certificate, int item);

}  // namespace seal::records
