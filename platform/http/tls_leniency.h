#pragma once
// The OpenSSL side of HttpOptions::accept_expired_certificate: a libcurl SSL-context callback
// that installs a verify callback letting only certificate-date errors pass.

#include <curl/curl.h>

namespace platform::http_detail {

// For CURLOPT_SSL_CTX_FUNCTION; ssl_ctx is the SSL_CTX* libcurl is about to use.
CURLcode accept_expired_certificates(CURL* curl, void* ssl_ctx, void* user_data);

}  // namespace platform::http_detail
