#pragma once
// What the seal server said about a seal or a signed seal, from one exchange with one of its
// verify pages.
//
// An exchange that failed gives its status (-51 no usable address, -54 not sent, -55 not read).
// An exchange that got no reply at all counts as failed with -55 as well: silence from the
// server is not a verdict, and taking it as one would pass any seal whenever the server (or
// anything in between) closes the connection without answering. A reply with "DataBegin::0" is
// acceptance; any other reply, even an empty one, is a rejection, with the server's message
// when the reply carries one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seal::verify {

inline constexpr const char* kNoServerMessage = "与服务器交互失败，确认印章服务器已经启动。";
inline constexpr const char* kSealRejectedTitle = "印章数据校验失败";
inline constexpr const char* kSignedSealRejectedTitle = "原文数据签名校验失败";

struct ServerVerdict {
  enum class Kind { ExchangeFailed, Accepted, Rejected };
  Kind kind = Kind::ExchangeFailed;
  std::int32_t status = 0;                // ExchangeFailed: the negative status
  std::string reply;                      // Accepted, Rejected: the reply text
  std::optional<std::string> message;     // Rejected: the server's message (GBK), if any
};

ServerVerdict ask_seal_server(std::string_view page, std::string_view body);

// The rejection box: the server's message (GBK) or kNoServerMessage, under `title`.
void show_rejection(const ServerVerdict& verdict, std::string_view title);

}  // namespace seal::verify
