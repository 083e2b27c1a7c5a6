/*
 * Builds the form bodies for the seal server's pages and parses the framing of its replies. Bodies
 * are joined from the caller's text and base64 without any escaping. The reply parsers only search
 * for fixed markers: success is decided by a substring test, and both extractors give nullopt on
 * any shape they do not expect.
 */
#include "seal/server/seal_server_pages.h"

#include "platform/text/base64_text.h"

namespace seal::server {
namespace {

constexpr std::string_view kSuccessMarker = "DataBegin::0";
constexpr std::string_view kBeginMarker = "DataBegin::";
constexpr std::string_view kEndMarker = "::DataEnd";
constexpr std::string_view kSeparator = "::";
constexpr std::size_t kServerTimeLength = 19;
constexpr std::size_t kMessageLimit = 256;

// The characters allowed in the server time run.
bool time_character(char c) { return (c >= '0' && c <= '9') || c == '-' || c == ' ' || c == ':'; }

}  // namespace

std::string verify_stamp_body(std::span<const std::uint8_t> seal_encoding,
                              std::optional<std::string_view> key_name) {
  std::string body = "StampData=" + platform::encode_base64(seal_encoding);
  // The key name is appended verbatim, so the '=' and spaces of a name like CN=a b go out raw.
  if (key_name) (body += "&KEN_DN=") += *key_name;
  return body;
}

std::string verify_sign_body(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signed_seal) {
  return "OriData=" + platform::encode_base64(data) + "&SignData=" + platform::encode_base64(signed_seal);
}

std::string add_seal_log_body(std::string_view cert_dn, std::string_view seal_id, std::string_view seal_name) {
  std::string body = "CertDN=";
  body += cert_dn;
  (body += "&SealID=") += seal_id;
  (body += "&SealName=") += seal_name;
  return body;
}

bool reply_is_success(std::string_view reply) { return reply.find(kSuccessMarker) != std::string_view::npos; }

// Example: "DataBegin::0::DataEnd::2025-03-04 05:06:07" gives a run of 19, so the time is
// returned. Anything after the run, such as a line break, is ignored.
std::optional<std::string> reply_server_time(std::string_view reply) {
  const auto success = reply.find(kSuccessMarker);
  if (success == std::string_view::npos) return std::nullopt;
  const auto end = reply.find(kEndMarker, success + kSuccessMarker.size());
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view rest = reply.substr(end + kEndMarker.size());
  if (!rest.starts_with(kSeparator)) return std::nullopt;
  rest.remove_prefix(kSeparator.size());
  std::size_t run = 0;
  while (run < rest.size() && time_character(rest[run])) ++run;
  // A run of 18 or 20 time characters gives nothing.
  if (run != kServerTimeLength) return std::nullopt;
  return std::string(rest.substr(0, run));
}

std::optional<std::string> reply_failure_message(std::string_view reply) {
  if (reply_is_success(reply)) return std::nullopt;
  const auto begin = reply.find(kBeginMarker);
  if (begin == std::string_view::npos) return std::nullopt;
  // The search starts just past "DataBegin::", so this separator is the one after the code.
  // Example: "DataBegin::9::gone::DataEnd" yields gone.
  const auto separator = reply.find(kSeparator, begin + kBeginMarker.size());
  if (separator == std::string_view::npos) return std::nullopt;
  const auto message_start = separator + kSeparator.size();
  const auto end = reply.find(kEndMarker, message_start);
  if (end == std::string_view::npos) return std::nullopt;
  // A message of 256 characters or more is refused.
  if (end - message_start >= kMessageLimit) return std::nullopt;
  return std::string(reply.substr(message_start, end - message_start));
}

}  // namespace seal::server
