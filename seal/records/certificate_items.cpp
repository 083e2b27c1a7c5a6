/*
 * Turns one numbered certificate item into text for CSS_GetCertItemInfo. certificate_item parses
 * the bytes with read_certificate, then certificate_item_text picks a formatter by item number.
 * The formatters give the serial as grouped hex, a common name picked from a CRLF rendering of a
 * name, or a validity time as digits. Each text is cut to a fixed length. An unreadable
 * certificate, or a platform::Error thrown by a formatter, becomes the unknown-key code.
 */
#include "seal/records/certificate_items.h"

#include <openssl/asn1.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "platform/base/error.h"
#include "seal/include/pelorfin.h"
#include "seal/records/certificate_reader.h"
#include "seal/records/x500_name.h"

namespace seal::records {
namespace {

// Limits in characters for item 1, items 2 and 3, and item 6; substr silently cuts a longer text
// to these.
constexpr std::size_t kSerialLimit = 64;
constexpr std::size_t kCommonNameLimit = 127;
constexpr std::size_t kSubjectLimit = 511;

// The serial's content octets as encoded (a leading 00 sign byte included), in upper-case hex,
// two bytes to a group, groups aligned to the last byte: "0A 1B2C".
std::string serial_text(const X509* certificate) {
  const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate);
  unsigned char* der = nullptr;
  const int length = i2d_ASN1_INTEGER(serial, &der);
  if (length < 2) throw platform::Error(platform::ErrorKind::Format, "serial number unreadable");
  // Skips the tag byte and the length byte. When the length byte's top bit is set (long form), its
  // low bits count the extra length bytes to skip as well.
  std::size_t header = 2;
  if (der[1] & 0x80) header += der[1] & 0x7F;
  const std::basic_string_view<unsigned char> content(der + header, static_cast<std::size_t>(length) - header);
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < content.size(); ++i) {
    // A space goes before each byte that has an even number of bytes after it, so pairs end at the
    // last byte: five bytes give "01 0203 0405".
    if (i > 0 && (content.size() - i) % 2 == 0) text += ' ';
    text += digits[content[i] >> 4];
    text += digits[content[i] & 15];
  }
  OPENSSL_free(der);
  return text.substr(0, kSerialLimit);
}

// Gives the text after key on the first CRLF-separated line that begins with key, or an empty
// string when no line does. Because the key ends in '=', "O=" never matches an "OU=" line. The
// loop ends once start passes the end, so the last line needs no CRLF.
std::string line_value(std::string_view lines, std::string_view key) {
  std::size_t start = 0;
  while (start <= lines.size()) {
    const std::size_t end = std::min(lines.find("\r\n", start), lines.size());
    const std::string_view line = lines.substr(start, end - start);
    if (line.starts_with(key)) return std::string(line.substr(key.size()));
    start = end + 2;
  }
  return {};
}

// The common name of a name rendered one part to a line, or its organisation when the common
// name is missing or empty.
std::string common_name_text(const X509_NAME* name) {
  const std::string lines = x500_name_text(name, "\r\n");
  std::string value = line_value(lines, "CN=");
  if (value.empty()) value = line_value(lines, "O=");
  return value.substr(0, kCommonNameLimit);
}

std::string time_text(const ASN1_TIME* time) {
  std::tm tm{};
  if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) {
    throw platform::Error(platform::ErrorKind::Format, "validity time unreadable");
  }
  char text[32];
  // Zero-padded year, month, day, hour, minute and second make the 14 digits that kTimeItemRoom
  // allows for.
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace

std::optional<std::string> certificate_item_text(const X509* certificate, int item) {
  switch (item) {
    case 1: return serial_text(certificate);
    case 2: return common_name_text(X509_get_issuer_name(certificate));
    case 3: return common_name_text(X509_get_subject_name(certificate));
    case 4: return time_text(X509_get0_notBefore(certificate));
    case 5: return time_text(X509_get0_notAfter(certificate));
    case 6: return x500_name_text(X509_get_subject_name(certificate), ", ").substr(0, kSubjectLimit);
    default: return std::nullopt;
  }
}

CertificateItem certificate_item(std::span<const std::uint8_t> bytes, int item) {
  const X509Ptr certificate = read_certificate(bytes);
  if (!certificate) return {CSS_ERR_KEY_UNKNOWN, std::nullopt};
  try {
    // Only platform::Error is mapped to the unknown-key code. An item outside 1 to 6 still gives
    // code 0 with no text.
    return {CSS_OK, certificate_item_text(certificate.get(), item)};
  } catch (const platform::Error&) {
    return {CSS_ERR_KEY_UNKNOWN, std::nullopt};
  }
}

}  // namespace seal::records
