#include "platform/http/tls_leniency.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace platform::http_detail {

namespace {

int verify_ignoring_dates(int preverify_ok, X509_STORE_CTX* store) {
  if (preverify_ok) return 1;
  const int error = X509_STORE_CTX_get_error(store);
  if (error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID) {
    // Clear the error as well: the result OpenSSL reports after the handshake (which libcurl
    // checks again) is the last error left in the store context.
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  return 0;
}

}  // namespace

CURLcode accept_expired_certificates(CURL*, void* ssl_ctx, void*) {
  // libcurl has already chosen SSL_VERIFY_PEER (verify_peer is on) and runs its callback
  // after that, so this only replaces the verify callback.
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), &verify_ignoring_dates);
  return CURLE_OK;
}

}  // namespace platform::http_detail
