/*
 * Serves a status page, a signing endpoint and a verifying endpoint under /svs, making and
 * checking PKCS#7 signed-data with OpenSSL. handle holds the mutex for the whole request, answers
 * 503 to everything while down, and routes by method and path to sign or verify. Both of those
 * read the signer map and trusted list that add_signer and trust fill under the same mutex.
 * Failures answer with an svs_api.h error code as decimal text.
 */
#include "testkit/signserver/sign_server_simulator.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "platform/base/error.h"
#include "platform/base/openssl_handles.h"
#include "standins/svs/svs_api.h"

namespace testkit {
namespace {

using BioPtr = platform::BioChainPtr;
using platform::Pkcs7Ptr;
using StorePtr = platform::X509StorePtr;

Reply code_reply(int status, int32_t code) { return Reply{status, std::to_string(code), "text/plain", {}}; }

}  // namespace

std::string make_pkcs7_signature(const Identity& signer, std::string_view content, bool detached) {
  // PKCS7_PARTIAL lets the signer be added after PKCS7_sign has been called without a certificate
  // or key. PKCS7_BINARY keeps the content bytes as given instead of converting line endings.
  int flags = PKCS7_BINARY | PKCS7_PARTIAL;
  if (detached) flags |= PKCS7_DETACHED;
  BioPtr data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
  Pkcs7Ptr p7(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags));
  if (!data || !p7 || !PKCS7_sign_add_signer(p7.get(), signer.cert(), signer.pkey(), EVP_sha256(), flags) ||
      !PKCS7_final(p7.get(), data.get(), flags)) {
    // Clears the OpenSSL error queue so the failure is reported only through the exception.
    ERR_clear_error();
    throw platform::Error(platform::ErrorKind::Library, "PKCS#7 signing failed");
  }
  unsigned char* der = nullptr;
  // With a null output pointer i2d_PKCS7 allocates the buffer, which is copied and then released
  // with OPENSSL_free.
  const int length = i2d_PKCS7(p7.get(), &der);
  if (length <= 0) throw platform::Error(platform::ErrorKind::Library, "PKCS#7 encoding failed");
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

SignServerSimulator::SignServerSimulator()
    : server_(std::make_unique<HttpTestServer>(
          [this](const RecordedRequest& request) { return handle(request); })) {}

SignServerSimulator::~SignServerSimulator() { server_->stop(); }

void SignServerSimulator::add_signer(const std::string& cert_id, const Identity& identity) {
  std::lock_guard lock(mutex_);
  signers_[cert_id] = identity;
}

void SignServerSimulator::trust(const Certificate& issuer) {
  std::lock_guard lock(mutex_);
  trusted_.push_back(issuer);
}

void SignServerSimulator::set_down(bool down) {
  std::lock_guard lock(mutex_);
  down_ = down;
}

std::string SignServerSimulator::url() const { return server_->url() + "/svs"; }

std::string SignServerSimulator::client_configuration() const {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SureCryptoCfg>\n  <SignServer url=\"" + url() +
         "\" connectTimeoutMs=\"5000\" readTimeoutMs=\"30000\"/>\n</SureCryptoCfg>\n";
}

int SignServerSimulator::sign_requests() const {
  std::lock_guard lock(mutex_);
  return sign_requests_;
}

int SignServerSimulator::verify_requests() const {
  std::lock_guard lock(mutex_);
  return verify_requests_;
}

Reply SignServerSimulator::handle(const RecordedRequest& request) {
  std::lock_guard lock(mutex_);
  // Checked before routing, so even the status page answers 503 while down.
  if (down_) return Reply{503, "<html><body>503 Service Unavailable</body></html>", "text/html", {}};
  if (request.method == "GET" && request.path == "/svs/status") return Reply{200, "ready", "text/plain", {}};
  if (request.method == "POST" && request.path == "/svs/sign") return sign(request);
  if (request.method == "POST" && request.path == "/svs/verify") return verify(request);
  return Reply{404, "not found", "text/plain", {}};
}

Reply SignServerSimulator::sign(const RecordedRequest& request) {
  // Counted before the parameters are checked, so rejected requests are counted too.
  ++sign_requests_;
  const auto cert_id = form_value(request.query, "certId");
  const auto detached = form_value(request.query, "detached");
  const auto algorithm = form_value(request.query, "algorithm");
  // detached must be exactly "0" or "1". A missing parameter gives SVS_ERR_PARAM with status 400,
  // any algorithm but "17" gives SVS_ERR_ALGORITHM, and an unknown certificate identifier gives
  // status 404.
  if (!cert_id || !detached || !algorithm || (*detached != "0" && *detached != "1")) {
    return code_reply(400, SVS_ERR_PARAM);
  }
  if (*algorithm != "17") return code_reply(400, SVS_ERR_ALGORITHM);
  const auto signer = signers_.find(*cert_id);
  if (signer == signers_.end()) return code_reply(404, SVS_ERR_CERT_NOT_FOUND);

  try {
    return Reply{200, make_pkcs7_signature(signer->second, request.body, *detached == "1"), "application/pkcs7-mime", {}};
  } catch (const platform::Error&) {
    return code_reply(500, SVS_ERR_SIGN);
  }
}

Reply SignServerSimulator::verify(const RecordedRequest& request) {
  ++verify_requests_;
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(request.body.data());
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(request.body.size())));
  // The DER must fill the whole body. Trailing bytes after the structure, or any type but
  // signed-data, answer SVS_ERR_FORMAT with status 200.
  if (!p7 || cursor != reinterpret_cast<const unsigned char*>(request.body.data()) + request.body.size() ||
      !PKCS7_type_is_signed(p7.get())) {
    ERR_clear_error();
    return code_reply(200, SVS_ERR_FORMAT);
  }
  // A detached signature carries no content to check here, so it is a format error as well.
  if (PKCS7_get_detached(p7.get())) return code_reply(200, SVS_ERR_FORMAT);
  StorePtr store(X509_STORE_new());
  // The store is rebuilt from trusted_ on every call. X509_PURPOSE_ANY keeps the chain check from
  // demanding a particular purpose of the signer certificate.
  for (const Certificate& issuer : trusted_) X509_STORE_add_cert(store.get(), issuer.get());
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  // With no extra certificates, the signer certificate is taken from the message and the content
  // from its attached data. A result of 1 means both the signature and the chain check passed.
  const int valid = PKCS7_verify(p7.get(), nullptr, store.get(), nullptr, nullptr, PKCS7_BINARY);
  ERR_clear_error();
  return code_reply(200, valid == 1 ? SVS_OK : SVS_ERR_VERIFY);
}

}  // namespace testkit
