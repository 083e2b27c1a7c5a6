#pragma once
// The seal server's pages, the bodies posted to them and the framing of their replies.
//
// Bodies are sent as "application/x-www-form-urlencoded" in name only: values go in as they are,
// without percent-encoding, so '+', '/' and '=' of base64 values reach the server unencoded.
//
// Reply framing: success is a reply containing "DataBegin::0" anywhere; a failure reply carries
// "DataBegin::<code>::<message>::DataEnd"; a success reply of "verifyStamp.jsp" may end with
// "::DataEnd::YYYY-MM-DD HH:MM:SS", the server's time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace seal::server {

inline constexpr std::string_view kVerifyStampPage = "verifyStamp.jsp";
inline constexpr std::string_view kVerifySignPage = "verifySign.jsp";
inline constexpr std::string_view kAddSealLogPage = "clientAddSealLog.jsp";

// "StampData=<base64 of the seal encoding>" and, when a key name is given, "&KEN_DN=<key name>".
std::string verify_stamp_body(std::span<const std::uint8_t> seal_encoding,
                              std::optional<std::string_view> key_name);
// "OriData=<base64 of the data>&SignData=<base64 of the signed seal bytes>".
std::string verify_sign_body(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signed_seal);
// "CertDN=<subject>&SealID=<id>&SealName=<name>", all plain GBK text.
std::string add_seal_log_body(std::string_view cert_dn, std::string_view seal_id, std::string_view seal_name);

// True when the reply contains "DataBegin::0".
bool reply_is_success(std::string_view reply);
// The server time of a success reply: after "DataBegin::0", "::DataEnd", then "::" and exactly 19
// characters that are digits, '-', ' ' or ':' (a longer or shorter run gives nothing).
std::optional<std::string> reply_server_time(std::string_view reply);
// The message of a failure reply: after "DataBegin::", the text between the next "::" (searched
// from 11 characters after the marker's start) and the following "::DataEnd", when it is shorter
// than 256 characters. Nothing for success replies or other shapes.
std::optional<std::string> reply_failure_message(std::string_view reply);

}  // namespace seal::server
