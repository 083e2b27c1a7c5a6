#pragma once
// The signing server behind the sign-server client stand-in (standins/svs), on 127.0.0.1.
//
// It holds signing identities under certificate identifiers and a set of trusted issuers, and
// makes and checks real PKCS#7 signed-data with OpenSSL:
//
//   GET  <url>/status                          200 "ready"
//   POST <url>/sign?certId=..&detached=0|1&algorithm=17   body: the data
//        200: DER signed-data (SHA-256 with RSA, signer certificate included, content
//        attached unless detached=1); else the error code in decimal (status 400/404/500)
//   POST <url>/verify                          body: DER signed-data with its content attached
//        200: "0" when the signature is valid and its signer chains to a trusted issuer, else
//        the error code in decimal
//
// Error codes are those of standins/svs/svs_api.h. "certId" carries the certificate identifier's
// bytes percent-encoded, compared byte for byte. Thread-safe; set_down answers 503 everywhere.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/core/http_test_server.h"
#include "testkit/pki/demo_pki.h"

namespace testkit {

// The DER PKCS#7 signed-data the server makes: SHA-256 with RSA by `signer`, its certificate
// included, `content` attached unless `detached`. Throws platform::Error(Library) on failure.
// Tests use it to put signatures into data sets without a round trip.
std::string make_pkcs7_signature(const Identity& signer, std::string_view content, bool detached = false);

class SignServerSimulator {
 public:
  SignServerSimulator();
  ~SignServerSimulator();

  // Signs for `cert_id` with this certificate and key from now on.
  void add_signer(const std::string& cert_id, const Identity& identity);
  // Signatures whose signer certificate chains to `issuer` verify.
  void trust(const Certificate& issuer);
  void set_down(bool down);

  // "http://127.0.0.1:<port>/svs".
  std::string url() const;
  // The stand-in's configuration file text pointing at this server.
  std::string client_configuration() const;
  // Number of /sign and /verify requests served.
  int sign_requests() const;
  int verify_requests() const;

 private:
  Reply handle(const RecordedRequest& request);
  Reply sign(const RecordedRequest& request);
  Reply verify(const RecordedRequest& request);

  mutable std::mutex mutex_;
  std::map<std::string, Identity> signers_;
  std::vector<Certificate> trusted_;
  bool down_ = false;
  int sign_requests_ = 0;
  int verify_requests_ = 0;
  std::unique_ptr<HttpTestServer> server_;
};

}  // namespace testkit
