/*
 * Runs SealHttpClient against the seal server simulator, a raw socket server that cuts its reply
 * short, and TLS servers built from a demo PKI. Together they check the request headers and
 * unescaped body, the reading of any reply, the status codes for a missing address, failed sends
 * and failed reads, exchange_with_page's use of the process-wide verify address, and which server
 * certificates the client accepts.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "seal/include/pelorfin.h"
#include "seal/server/seal_http_client.h"
#include "seal/server/seal_server_pages.h"
#include "seal/server/verify_address.h"
#include "testkit/core/temp_dir.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/pki/pki_writers.h"
#include "testkit/sealserver/seal_server_simulator.h"

namespace seal::server {
namespace {

using testkit::SealServerSimulator;

TEST(SealHttpClient, PostsTheBodyAsItIsWithTheFormHeaders) {
  SealServerSimulator server;
  // The bytes FB EF FF form one group, 0xFBEFFF, whose four 6-bit values 62, 62, 63, 63 encode to
  // ++//. This shows that '+' and '/' reach the server unescaped.
  const std::string body = verify_stamp_body(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("\xFB\xEF\xFF"), 3), "CN=a b");
  SealHttpClient client;
  const auto exchange = client.request(server.verify_address() + "verifyStamp.jsp", body);
  EXPECT_EQ(exchange.status, CSS_OK);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].page, "verifyStamp.jsp");
  EXPECT_EQ(requests[0].body, "StampData=++//&KEN_DN=CN=a b");
  EXPECT_EQ(requests[0].field("StampData"), "++//");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].header("User-Agent"), "ZEQ Software HTTP 1.0");
  EXPECT_EQ(requests[0].header("Accept"), "*/*");

  // Without the post flag the URL is opened directly and read the same way.
  const auto opened = client.request(server.verify_address() + "verifySign.jsp", "", false);
  // The same client object is reused, and its second request goes out as a GET.
  EXPECT_EQ(opened.reply, "DataBegin::0::DataEnd");
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].method, "GET");
}

TEST(SealHttpClient, ReadsAnyReplySkippingLeadingBlanks) {
  SealServerSimulator server;
  struct Case {
    std::string name;
    std::string body;
    int status;
    std::optional<std::string> reply;
  };
  // Covers the two outcomes that are easy to mix up: an empty body gives null, while a body of
  // only blanks gives an empty string. A 500 status is still read as a reply.
  const Case cases[] = {
      {"blanks before success", "\r\n  DataBegin::0::DataEnd", 200, "DataBegin::0::DataEnd"},
      {"nothing at all", "", 200, std::nullopt},
      {"only blanks", "\r\n \n", 200, ""},
      {"error status is still a reply", "DataBegin::9::gone::DataEnd", 500, "DataBegin::9::gone::DataEnd"},
      {"blanks inside are kept", " a \r\nb", 200, "a \r\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.script_reply("verifySign.jsp", c.body, c.status);
    SealHttpClient client;
    const auto exchange = client.request(server.verify_address() + "verifySign.jsp", "OriData=&SignData=");
    EXPECT_EQ(exchange.status, CSS_OK);
    EXPECT_EQ(exchange.reply, c.reply);
  }
}

// Answers one connection with a reply that announces more bytes than it sends, then closes.
class TruncatingServer {
 public:
  TruncatingServer() {
    // The zeroed address leaves port 0, so bind takes any free loopback port, and getsockname
    // reads the chosen port back.
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_, 1), 0);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Serves exactly one connection and reads only until the end of the request headers before
    // answering.
    thread_ = std::thread([this] {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      char buffer[4096];
      std::string request;
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      // Content-Length announces 100 bytes but only 12 follow before the close, so the client's
      // read fails after the request went out.
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nDataBegin::0";
      (void)!write(connection, reply.data(), reply.size());
      close(connection);
    });
  }
  ~TruncatingServer() {
    // The thread is joined before the listener is closed because the thread accepts on it.
    thread_.join();
    close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/Seal/testCZ/verifySign.jsp"; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(SealHttpClient, ReportsMissingAddressFailedSendAndFailedRead) {
  SealHttpClient client;
  // No URL gives -51 without any network access.
  EXPECT_EQ(client.request(std::nullopt, "x").status, CSS_ERR_SERVER_ADDRESS);

  std::string closed_url;
  {
    // The simulator is destroyed at the end of this block, so its address refuses connections: a
    // send failure, -54.
    SealServerSimulator gone;
    closed_url = gone.verify_address() + "verifyStamp.jsp";
  }
  const auto refused = client.request(closed_url, "x");
  EXPECT_EQ(refused.status, CSS_ERR_SERVER_NOT_STARTED);
  EXPECT_FALSE(refused.reply);
  EXPECT_EQ(client.status(), CSS_ERR_SERVER_NOT_STARTED);
  // A URL with no host fails before sending, which also gives -54.
  EXPECT_EQ(client.request("http:///verifyStamp.jsp", "x").status, CSS_ERR_SERVER_NOT_STARTED);

  TruncatingServer truncating;
  // The truncated reply is a read failure: -55 with no reply.
  const auto cut = client.request(truncating.url(), "x");
  EXPECT_EQ(cut.status, CSS_ERR_SERVER_CONNECTION);
  EXPECT_FALSE(cut.reply);
}

TEST(SealHttpClient, ExchangesWithThePagesOfTheVerifyAddress) {
  SealServerSimulator server({.server_time = "2025-03-04 05:06:07"});
  // verify_address() is process-wide state, so what this test stores affects later users of it.
  // The server time comes back through the verifyStamp.jsp reply framing.
  verify_address().store_normalised(server.url());
  const auto exchange = exchange_with_page(kVerifyStampPage, "StampData=AA==");
  EXPECT_EQ(exchange.status, CSS_OK);
  ASSERT_TRUE(exchange.reply);
  EXPECT_EQ(reply_server_time(*exchange.reply), "2025-03-04 05:06:07");

  verify_address().store_normalised("");
  EXPECT_EQ(exchange_with_page(kVerifyStampPage, "x").status, CSS_ERR_SERVER_ADDRESS);
  // An empty address and one with a 300-character path both give -51, and the simulator still
  // records only the first request.
  verify_address().store_normalised(server.url() + "/" + std::string(300, 'p'));
  EXPECT_EQ(exchange_with_page(kVerifyStampPage, "x").status, CSS_ERR_SERVER_ADDRESS);
  EXPECT_EQ(server.requests().size(), 1u);  // the unusable addresses never reached the network
}

class SealHttpsClient : public ::testing::Test {
 protected:
  // One demo PKI is created per suite and shared by its tests.
  static void SetUpTestSuite() { pki_ = new testkit::DemoPki(); }
  static void TearDownTestSuite() { delete pki_; }

  // Serves verifyStamp.jsp over TLS with `identity` and posts to it trusting the seal issuer.
  std::int32_t exchange_over_tls(const testkit::Identity& identity, const X509* issuer) {
    // The server presents identity with a chain from issuer. The client trusts only a CA file
    // built with the seal issuer, so the exchange succeeds only when issuer is the seal issuer.
    const auto files = testkit::write_tls_files(identity, issuer, dir_.path());
    const auto trusted = testkit::write_tls_files(identity, pki_->seal_issuer().cert(), dir_.path(), "trusted");
    SealServerSimulator server({.tls = testkit::TlsIdentity{files.certificate, files.private_key}});
    platform::HttpOptions options;
    options.ca_file = trusted.ca.string();
    SealHttpClient client(options);
    return client.request(server.verify_address() + "verifyStamp.jsp", "StampData=AA==").status;
  }

  static inline testkit::DemoPki* pki_ = nullptr;
  testkit::TempDir dir_;
};

TEST_F(SealHttpsClient, AcceptsExpiredAndWrongHostButNotAnUntrustedIssuer) {
  const X509* issuer = pki_->seal_issuer().cert();
  EXPECT_EQ(exchange_over_tls(pki_->tls_server(), issuer), CSS_OK);
  EXPECT_EQ(exchange_over_tls(pki_->tls_server_expired(), issuer), CSS_OK);
  // Expired and wrong-host certificates pass because of the leniency set in
  // seal_server_http_options.
  EXPECT_EQ(exchange_over_tls(pki_->tls_server_wrong_host(), issuer), CSS_OK);

  testkit::CertificateRequest untrusted;
  untrusted.common_name = "127.0.0.1";
  untrusted.tls_server = true;
  untrusted.ip_addresses = {"127.0.0.1"};
  untrusted.issuer = &pki_->untrusted_issuer();
  // This certificate chains to an issuer that is not in the trusted CA file, so verification fails
  // before the request is sent: -54.
  EXPECT_EQ(exchange_over_tls(pki_->issue(untrusted), pki_->untrusted_issuer().cert()), CSS_ERR_SERVER_NOT_STARTED);
}

}  // namespace
}  // namespace seal::server
