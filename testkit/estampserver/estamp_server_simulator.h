#pragma once
// The seal server of the EStamp component (standins/estamp), on 127.0.0.1.
//
// It keeps seals under seal identifiers, each with the seal's certificate and key (the seal's
// name is the certificate's common name), and a set of trusted issuers. Signed seals are real
// signatures, verification is real, the seal picture is drawn from the signer's certificate:
//
//   GET  <url>/status                 200 "ready"
//   POST <url>/sign?seal=<id>         body: the data bytes (UTF-8 text)
//        200: the signed seal text: base64 (no line breaks) of a DER PKCS#7 signed-data over
//        the data, detached, SHA-256 with RSA, the seal's certificate included;
//        404 "印章不存在:<id>" for an unknown seal
//   POST <url>/verify                 body: the signed seal text, one LF, the data bytes
//        200: the seal picture text: base64 (no line breaks) of a PNG, a red round seal with
//        the seal's name, when the signature is valid for the data and its signer chains to a
//        trusted issuer; 422 with the reason (UTF-8) otherwise
//
// Error bodies are UTF-8 texts the component passes on as its last error. "seal" carries the
// identifier percent-encoded. Thread-safe; set_down answers 503 everywhere.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/core/http_test_server.h"
#include "testkit/pki/demo_pki.h"

namespace testkit {

// The signed seal text of `seal` over `data` (what /sign answers), for data sets made without
// a round trip.
std::string make_estamp_signed_seal(const Identity& seal, std::string_view data);

// The seal picture (PNG bytes) of a seal named `name`.
std::string draw_estamp_picture(const std::string& name);

class EStampServerSimulator {
 public:
  // Listens on 127.0.0.1:`port` (0: an ephemeral port).
  explicit EStampServerSimulator(int port = 0);
  ~EStampServerSimulator();
  EStampServerSimulator(const EStampServerSimulator&) = delete;
  EStampServerSimulator& operator=(const EStampServerSimulator&) = delete;

  void add_seal(const std::string& seal_id, const Identity& seal);
  void trust(const Certificate& issuer);
  void set_down(bool down);

  // "http://127.0.0.1:<port>/estamp".
  std::string url() const;
  int sign_requests() const;
  int verify_requests() const;

 private:
  Reply handle(const RecordedRequest& request);
  Reply sign(const RecordedRequest& request);
  Reply verify(const RecordedRequest& request);

  mutable std::mutex mutex_;
  std::map<std::string, Identity> seals_;
  std::vector<Certificate> trusted_;
  bool down_ = false;
  int sign_requests_ = 0;
  int verify_requests_ = 0;
  std::unique_ptr<HttpTestServer> server_;
};

}  // namespace testkit
