#pragma once
// A small HTTP(S) client on libcurl: POST of a body with given headers, and GET.
//
// One HttpClient keeps its connections open between requests and reuses them for the same
// host (the server's keep-alive permitting). It is not thread-safe: use one per thread.
//
// TLS is verified by default: the server's chain must lead to a trusted root (the system's
// store, or only the CA certificates in `ca_file` when it is set) and the certificate must
// name the host. Switches for servers that are known to need leniency:
//   verify_host = false                 a certificate naming another host is accepted;
//   accept_expired_certificate = true   certificates outside their validity dates (expired or
//                                       not yet valid) are accepted; every other fault, such
//                                       as an untrusted issuer or a bad signature, still fails;
//   verify_peer = false                 nothing about the certificate is checked.
//
// Timeouts: `connect_timeout` bounds setting up the connection (TCP and the TLS handshake);
// `read_timeout` bounds every wait for the server once connected: the request fails when no
// byte moves in either direction for that long. A zero read_timeout means no limit; a zero
// connect_timeout leaves libcurl's own (300 seconds). `total_timeout` bounds the whole exchange,
// from the start of connecting to the last byte of the reply, so a server that keeps sending a
// byte now and then cannot hold the caller for ever; zero means no overall limit.
//
// Only http:// and https:// URLs are opened (also as redirect targets); any other scheme fails
// with HttpError (CURLE_UNSUPPORTED_PROTOCOL) before anything is read.
//
// Proxies come from the usual environment variables (http_proxy, https_proxy, no_proxy).
// Redirects are not followed unless `follow_redirects` is set: a 3xx is returned as it is.
// No "Expect: 100-continue" is sent; "Accept: */*" is, and a POST without a Content-Type
// header goes as "Content-Type: application/x-www-form-urlencoded".
//
// Failures: a transport failure (DNS, refused connection, certificate rejected, timeout, a
// broken connection) throws HttpError with libcurl's code and message. An HTTP error status
// (404, 500, ...) is a response, not an exception. A reply body longer than
// `max_body_bytes` throws Error(Limit).

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/error.h"

namespace platform {

struct HttpOptions {
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds read_timeout{30000};
  std::chrono::milliseconds total_timeout{300000};
  bool verify_peer = true;
  bool verify_host = true;
  bool accept_expired_certificate = false;
  std::string ca_file;  // PEM file of trusted CA certificates; empty: the system's store
  bool follow_redirects = false;
  std::size_t max_body_bytes = 256u * 1024u * 1024u;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // The headers of the final response, in order, names as the server wrote them.
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header with this name (compared without regard to case), or nullopt.
  std::optional<std::string> header(std::string_view name) const;
};

// A failed exchange. Error::kind() is ErrorKind::System; curl_code() is libcurl's CURLcode
// and what() reads "<METHOD> <url>: <libcurl's text>: <details>".
class HttpError : public Error {
 public:
  HttpError(int curl_code, const std::string& message)
      : Error(ErrorKind::System, message), curl_code_(curl_code) {}
  int curl_code() const noexcept { return curl_code_; }
  // True when the connect, read or total timeout ended the exchange.
  bool timed_out() const noexcept;

 private:
  int curl_code_;
};

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options = {});
  ~HttpClient();
  HttpClient(HttpClient&& other) noexcept;
  HttpClient& operator=(HttpClient&& other) noexcept;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // POSTs body as it is (no encoding added). headers are complete lines "Name: value"; a line
  // "Name:" removes a header curl would add on its own. A line holding CR, LF or NUL throws
  // Error(Argument) before anything is sent.
  HttpResponse post(const std::string& url, std::string_view body,
                    const std::vector<std::string>& headers);
  HttpResponse get(const std::string& url, const std::vector<std::string>& headers = {});

  const HttpOptions& options() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
