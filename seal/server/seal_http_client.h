#pragma once
// SealHttpClient: one exchange with the seal server, on platform/http.
//
// A request posts the body as it is, with "Content-Type: application/x-www-form-urlencoded",
// "Accept: */*" and the user agent "ZEQ Software HTTP 1.0" (or, without the post flag, GETs the
// URL), and reads the whole reply. The HTTP status is never examined: any body counts as a reply.
//
// HTTPS is lenient the way seal servers expect: a server certificate whose dates are not valid
// or that names another host is accepted; one whose issuer is not trusted (the system's store,
// or the CA file of the options) is refused.
//
// Status after an exchange: 0 (good), -51 (no URL), -54 (the request could not be sent:
// name resolution, refused connection, refused certificate, malformed URL) or -55 (the reply
// could not be read to its end).
//
// The reply: null when the exchange failed or nothing arrived; otherwise the bytes after any
// leading CR, LF and spaces (possibly empty).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/http_client.h"

namespace seal::server {

inline constexpr std::string_view kSealUserAgent = "ZEQ Software HTTP 1.0";

struct SealExchange {
  std::int32_t status = 0;
  std::optional<std::string> reply;
};

class SealHttpClient {
 public:
  // `options` supplies timeouts and the trusted CA file; the certificate leniency is set here.
  explicit SealHttpClient(platform::HttpOptions options = {});

  // One exchange with `url` (nullopt: no URL, status -51).
  SealExchange request(const std::optional<std::string>& url, std::string_view body, bool post = true);

  // The status of the last exchange.
  std::int32_t status() const { return status_; }

 private:
  platform::HttpClient http_;
  std::int32_t status_ = 0;
};

// The options SealHttpClient uses: `options` with the seal-server leniency applied.
platform::HttpOptions seal_server_http_options(platform::HttpOptions options);

// What one page of the seal server may take: the verify pages answer a few hundred bytes
// (a marker, a code, a message under 256 characters, a time), so a reply is read up to 64 KiB and
// the whole exchange may take 60 seconds; the stamping log, whose answer is thrown away, gets
// 4 KiB and 5 seconds, so it never holds a stamping for long. A longer reply fails with -55, a
// slower one with -54 or -55 as the timeout meets it. Limits already tighter in `options` stay.
platform::HttpOptions page_http_options(std::string_view page, platform::HttpOptions options);

// Posts `body` to a page of the process's verify address, within the page's limits. An empty or
// unusable address gives status -51 without any network access.
SealExchange exchange_with_page(std::string_view page, std::string_view body,
                                const platform::HttpOptions& options = {});

}  // namespace seal::server
