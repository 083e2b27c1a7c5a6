/*
 * Wraps an OpenSSL EVP digest context fixed to SHA-1. The constructor allocates the context and
 * calls reset. update feeds bytes, and finish writes the 20 bytes into digest_ and then resets.
 * Every OpenSSL failure goes through openssl_failed, which throws a library error that carries the
 * queued OpenSSL message.
 */
#include "seal/verify/sha1_digest.h"

#include <openssl/err.h>

#include "platform/base/error.h"

namespace seal::verify {
namespace {

[[noreturn]] void openssl_failed(const char* what) {
  char text[256] = "";
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  ERR_clear_error();
  throw platform::Error(platform::ErrorKind::Library, std::string(what) + ": " + text);
}

}  // namespace

Sha1Digest::Sha1Digest() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_) openssl_failed("SHA-1 context");
  reset();
}

void Sha1Digest::reset() {
  if (EVP_DigestInit_ex(ctx_.get(), EVP_sha1(), nullptr) != 1) openssl_failed("SHA-1 init");
}

void Sha1Digest::update(std::span<const std::uint8_t> bytes) {
  if (EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) != 1) openssl_failed("SHA-1 update");
}

void Sha1Digest::finish() {
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx_.get(), digest_.data(), &length) != 1 || length != digest_.size()) {
    openssl_failed("SHA-1 final");
  }
  // Resetting here lets the next update begin a fresh digest without an explicit reset call.
  reset();
}

Sha1Value sha1(std::span<const std::uint8_t> bytes) {
  Sha1Digest digest;
  digest.update(bytes);
  digest.finish();
  return digest.digest();
}

}  // namespace seal::verify
