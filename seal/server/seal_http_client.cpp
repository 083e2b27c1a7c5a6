/*
 * Sends one request through platform::HttpClient and turns its outcome into a seal status and an
 * optional reply. The constructor forces the seal-server certificate leniency on top of the
 * caller's options. request resets status_ on every call and maps send failures to -54 and read
 * failures to -55. exchange_with_page resolves the page URL from the process-wide verify address
 * first.
 */
#include "seal/server/seal_http_client.h"

#include <curl/curl.h>

#include "seal/include/pelorfin.h"
#include "seal/include/seal_error.h"
#include "seal/server/verify_address.h"

namespace seal::server {
namespace {

// Built once on first use and shared by every request.
const std::vector<std::string>& request_headers() {
  static const std::vector<std::string> headers = {
      "Content-Type: application/x-www-form-urlencoded",
      "Accept: */*",
      "User-Agent: " + std::string(kSealUserAgent),
  };
  return headers;
}

// Failures that happen after the request went out: the reply could not be read.
bool reply_failure(int curl_code) {
  switch (curl_code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_WRITE_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
      return true;
    default:
      return false;
  }
}

// Only leading CR, LF and spaces go. A body made of nothing but those becomes empty, not null.
std::string skip_leading_blanks(std::string body) {
  const auto start = body.find_first_not_of("\r\n ");
  body.erase(0, start == std::string::npos ? body.size() : start);
  return body;
}

}  // namespace

// The peer chain must still verify, while host name and date checks are relaxed. Redirects are not
// followed.
platform::HttpOptions seal_server_http_options(platform::HttpOptions options) {
  options.verify_peer = true;
  options.verify_host = false;
  options.accept_expired_certificate = true;
  options.follow_redirects = false;
  return options;
}

SealHttpClient::SealHttpClient(platform::HttpOptions options) : http_(seal_server_http_options(std::move(options))) {}

// Resetting first means status() always describes this call.
SealExchange SealHttpClient::request(const std::optional<std::string>& url, std::string_view body, bool post) {
  status_ = CSS_OK;
  if (!url) {
    status_ = CSS_ERR_SERVER_ADDRESS;
    return {status_, std::nullopt};
  }
  std::string reply;
  try {
    reply = post ? http_.post(*url, body, request_headers()).body : http_.get(*url, request_headers()).body;
  } catch (const platform::HttpError& e) {
    // Example: a connection refused before sending gives -54; a reply cut short
    // (CURLE_PARTIAL_FILE) gives -55.
    status_ = reply_failure(e.curl_code()) ? CSS_ERR_SERVER_CONNECTION : CSS_ERR_SERVER_NOT_STARTED;
    return {status_, std::nullopt};
  } catch (const platform::Error& e) {
    // A reply larger than the client takes cannot be read to its end.
    status_ = e.kind() == platform::ErrorKind::Limit ? CSS_ERR_SERVER_CONNECTION : CSS_ERR_SERVER_NOT_STARTED;
    return {status_, std::nullopt};
  }
  // An empty body counts as no reply but keeps status 0.
  if (reply.empty()) return {status_, std::nullopt};
  return {status_, skip_leading_blanks(std::move(reply))};
}

// service_url throwing SealError, as for an empty or unusable address, leaves url empty, so
// request returns -51 without any network access.
SealExchange exchange_with_page(std::string_view page, std::string_view body, const platform::HttpOptions& options) {
  std::optional<std::string> url;
  try {
    url = verify_address().service_url(page);
  } catch (const SealError&) {
    url.reset();
  }
  SealHttpClient client(options);
  return client.request(url, body);
}

}  // namespace seal::server
