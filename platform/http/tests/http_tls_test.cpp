/*
 * Checks HttpOptions' TLS switches against HTTPS test servers holding certificates from a demo
 * PKI. The fixture issues the certificate for a Server kind, writes it with its issuer to a
 * temporary directory, starts a server on it and reports whether one POST got through. The test
 * pairs each kind with a set of options and the expected outcome, so each leniency is shown to
 * relax only its own check.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/http/http_client.h"
#include "testkit/core/http_test_server.h"
#include "testkit/core/temp_dir.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/pki/pki_writers.h"

using platform::HttpClient;
using platform::HttpError;
using platform::HttpOptions;

namespace {

enum class Server { Valid, WrongHost, Expired, ExpiredWrongHost, Untrusted, UntrustedExpired };

// Labels for SCOPED_TRACE, so a failing case names its server.
const char* name(Server s) {
  switch (s) {
    case Server::Valid: return "valid";
    case Server::WrongHost: return "wrong host";
    case Server::Expired: return "expired";
    case Server::ExpiredWrongHost: return "expired, wrong host";
    case Server::Untrusted: return "untrusted issuer";
    case Server::UntrustedExpired: return "untrusted issuer, expired";
  }
  return "?";
}

class HttpTls : public testing::Test {
 protected:
  testkit::Identity identity(Server s) {
    const auto now = testkit::Clock::now();
    testkit::CertificateRequest r;
    r.common_name = "127.0.0.1";
    r.tls_server = true;
    r.ip_addresses = {"127.0.0.1"};
    r.dns_names = {"localhost"};
    switch (s) {
      case Server::Valid: return pki.tls_server();
      case Server::WrongHost: return pki.tls_server_wrong_host();
      case Server::Expired: return pki.tls_server_expired();
      case Server::ExpiredWrongHost:
        r.common_name = "wrong.example";
        r.ip_addresses = {"192.0.2.1"};
        r.dns_names = {"wrong.example"};
        r.not_before = now - std::chrono::hours(24 * 400);
        r.not_after = now - std::chrono::hours(24);
        return pki.issue(r);
      case Server::Untrusted:
        r.issuer = &pki.untrusted_issuer();
        return pki.issue(r);
      case Server::UntrustedExpired:
        r.issuer = &pki.untrusted_issuer();
        r.not_before = now - std::chrono::hours(24 * 400);
        r.not_after = now - std::chrono::hours(24);
        return pki.issue(r);
    }
    // Only reached for a value outside the enumeration; it gives the function a return path.
    throw std::logic_error("unknown server");
  }

  // Starts an HTTPS server for the kind and returns whether a POST with the options got through.
  bool reaches(Server kind, HttpOptions options, std::string* failure) {
    const auto id = identity(kind);
    // The issuer written beside the certificate is the one that signed it.
    const X509* issuer = (kind == Server::Untrusted || kind == Server::UntrustedExpired)
                             ? pki.untrusted_issuer().cert()
                             : pki.seal_issuer().cert();
    // The counter gives each server's files a distinct name inside the shared directory.
    const auto files = testkit::write_tls_files(id, issuer, dir.path(), "server" + std::to_string(serial++));
    testkit::HttpTestServerOptions server_options;
    server_options.tls = testkit::TlsIdentity{files.certificate, files.private_key};
    testkit::HttpTestServer server(
        [](const testkit::RecordedRequest& r) { return testkit::Reply{200, "DataBegin::0::DataEnd" + r.body}; },
        server_options);
    HttpClient client(options);
    try {
      const auto response = client.post(server.url() + "/Seal/testCZ/verifySign.jsp", "&x", {});
      EXPECT_EQ(response.body, "DataBegin::0::DataEnd&x");
      return true;
    } catch (const HttpError& e) {
      *failure = e.what();
      return false;
    }
  }

  // Holds the CA and server files for the whole test.
  testkit::TempDir dir;
  testkit::DemoPki pki;
  // Incremented once per server started.
  int serial = 0;
};

}  // namespace

TEST_F(HttpTls, VerificationAndItsLeniencies) {
  // A CA file holding only the seal issuer, so anything signed by the untrusted issuer fails the
  // chain check.
  const std::string ca = (dir / "seal-ca.pem").string();
  testkit::write_file(ca, testkit::certificate_pem(pki.seal_issuer().cert()));

  HttpOptions strict;
  strict.ca_file = ca;
  // Copies strict, so ca_file stays set and only the date check is relaxed.
  HttpOptions any_date = strict;
  any_date.accept_expired_certificate = true;
  HttpOptions any_host = strict;
  any_host.verify_host = false;
  HttpOptions seal_server = any_date;  // the seal-server exchange: dates and host name ignored
  seal_server.verify_host = false;
  // Needs no ca_file, since the certificate is not checked at all.
  HttpOptions no_check;
  no_check.verify_peer = false;
  no_check.verify_host = false;
  HttpOptions system_store;  // no ca_file: the demo CA is not among the system's roots

  struct Case {
    Server server;
    const char* options_name;
    HttpOptions options;
    bool reached;
  };
  // Each leniency covers one fault only: a wrong host still fails with any_date, an expired
  // wrong-host certificate needs both switches, and an untrusted issuer passes only with no_check.
  const Case cases[] = {
      {Server::Valid, "strict", strict, true},
      {Server::Valid, "system store", system_store, false},
      {Server::Expired, "strict", strict, false},
      {Server::Expired, "any date", any_date, true},
      {Server::WrongHost, "strict", strict, false},
      {Server::WrongHost, "any date", any_date, false},
      {Server::WrongHost, "any host", any_host, true},
      {Server::ExpiredWrongHost, "any host", any_host, false},
      {Server::ExpiredWrongHost, "seal server", seal_server, true},
      {Server::Untrusted, "seal server", seal_server, false},
      {Server::UntrustedExpired, "seal server", seal_server, false},
      {Server::UntrustedExpired, "no check", no_check, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name(c.server)) + " / " + c.options_name);
    std::string failure;
    EXPECT_EQ(reaches(c.server, c.options, &failure), c.reached) << failure;
    if (!c.reached) {
      // A rejected handshake is reported as an HttpError whose message begins with the method and
      // the URL.
      EXPECT_NE(failure.find("POST https://127.0.0.1:"), std::string::npos) << failure;
    }
  }
}
