/*
 * Loads the PEM bundle named by the process-wide trust setting into an OpenSSL certificate store,
 * and answers whether a DER certificate chains to it. load reads the file afresh on each call. It
 * refuses anything that is not a regular file or is over 4 MiB, builds a store from every
 * certificate in the text, and derives an identity from the path and the text's SHA-1. admits
 * builds the chain with the signed data's certificates as intermediates. With no setting,
 * everything is admitted; with a bundle that is named but unreadable or empty, nothing is.
 */
#include "seal/verify/trust_anchors.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>

#include <fstream>
#include <iterator>

#include "seal/verify/sha1_digest.h"

namespace seal::verify {
namespace {

// Bundles over 4 MiB are never read, so load treats them like an unreadable file.
constexpr std::uintmax_t kBundleLimit = 4 * 1024 * 1024;

std::optional<std::filesystem::path>& setting() {
  // Function-local static, created on first use. An empty optional means no bundle is named.
  static std::optional<std::filesystem::path> bundle;
  return bundle;
}

std::optional<std::string> read_bundle(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > kBundleLimit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

// A store of every certificate of the PEM text; null when it holds none or is damaged.
X509_STORE* store_of(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509_STORE* store = X509_STORE_new();
  int count = 0;
  bool damaged = bio == nullptr || store == nullptr;
  while (!damaged) {
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (certificate == nullptr) {
      // The end of the text, or a block that is not a certificate.
      const unsigned long reason = ERR_peek_last_error();
      // Reading past the last certificate fails with PEM_R_NO_START_LINE, which ends the loop
      // cleanly; any other reason marks the text as damaged.
      damaged = ERR_GET_REASON(reason) != PEM_R_NO_START_LINE;
      break;
    }
    damaged = X509_STORE_add_cert(store, certificate) != 1;
    X509_free(certificate);
    ++count;
  }
  // Clears the errors left by the expected end-of-text failure, so later OpenSSL calls on this
  // thread do not see them.
  ERR_clear_error();
  BIO_free(bio);
  if (damaged || count == 0) {
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

}  // namespace

void set_trust_bundle(std::optional<std::filesystem::path> bundle) { setting() = std::move(bundle); }

const std::optional<std::filesystem::path>& trust_bundle() { return setting(); }

TrustAnchors TrustAnchors::load() {
  TrustAnchors anchors;
  if (!setting()) return anchors;
  anchors.configured_ = true;
  // Stays "unreadable" unless the bundle is both read and parsed, so every failed reading shares
  // one identity that differs from "none".
  anchors.identity_ = "unreadable";
  const auto pem = read_bundle(*setting());
  if (!pem) return anchors;
  X509_STORE* store = store_of(*pem);
  if (store == nullptr) return anchors;
  anchors.store_.reset(store, StoreFree{});
  const Sha1Value digest = sha1({reinterpret_cast<const std::uint8_t*>(pem->data()), pem->size()});
  // Path, a newline and the 20 raw digest bytes, so either a new path or new content gives a new
  // identity.
  anchors.identity_ = setting()->string() + '\n' + std::string(digest.begin(), digest.end());
  return anchors;
}

bool TrustAnchors::admits(std::span<const std::uint8_t> certificate, std::span<const std::uint8_t> blob) const {
  if (!configured_) return true;
  if (!store_ || certificate.empty()) return false;
  const unsigned char* p = certificate.data();
  std::unique_ptr<X509, decltype(&X509_free)> leaf(d2i_X509(nullptr, &p, static_cast<long>(certificate.size())),
                                                   X509_free);
  p = blob.data();
  std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(
      blob.empty() ? nullptr : d2i_PKCS7(nullptr, &p, static_cast<long>(blob.size())), PKCS7_free);
  // Certificates carried in signed PKCS#7 data serve as intermediates; otherwise the chain is
  // built from the store alone.
  STACK_OF(X509)* intermediates =
      p7 && PKCS7_type_is_signed(p7.get()) && p7->d.sign != nullptr ? p7->d.sign->cert : nullptr;
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  bool chained = false;
  if (leaf && context && X509_STORE_CTX_init(context.get(), store_.get(), leaf.get(), intermediates) == 1) {
    // No time checks (old vouchers stay valid); a bundle may name an intermediate authority.
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_NO_CHECK_TIME | X509_V_FLAG_PARTIAL_CHAIN);
    chained = X509_verify_cert(context.get()) == 1;
  }
  ERR_clear_error();
  return chained;
}

}  // namespace seal::verify
