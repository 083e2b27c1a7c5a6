/*
 * Tests HttpTestServer both through raw sockets, where every request byte is controlled, and
 * through the httplib client, which exercises keep-alive and parallel use. The checks cover
 * recording, catch-all routing per method and 500 replies from throwing handlers. They also cover
 * handler replacement, large form bodies, concurrent clients, prompt stop with live connections,
 * refused TLS identities and the decoding done by form_value.
 */
#include "testkit/core/http_test_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/error.h"
#include "testkit/core/temp_dir.h"

namespace {

// Sends one request exactly as written and returns everything the server answers until it
// closes the connection, so the test controls every byte of the request.
std::string exchange_raw(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("connect");
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buf[4096];
  // Reads until recv returns 0 or an error; this relies on the request sending Connection: close,
  // or it would wait on a kept-alive connection.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, size_t(n));
  ::close(fd);
  return answer;
}

// Shorthand for a plain 200 text reply, used where a test only cares about the body.
testkit::Reply ok(std::string body) { return testkit::Reply{200, std::move(body), "text/plain", {}}; }

}  // namespace

TEST(HttpTestServer, RecordsTheRequestAndSendsTheHandlersReply) {
  testkit::HttpTestServer server([](const testkit::RecordedRequest& r) {
    return testkit::Reply{201, "got " + r.body, "text/xml", {{"X-Extra", "yes"}}};
  });
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()));

  // The body holds '+', '/' and '=', so any form decoding by the server would show up as a changed
  // body.
  const std::string body = "StampData=ab+c/d==&KEN_DN=x";
  const std::string answer = exchange_raw(
      server.port(),
      "POST /Seal/testCZ/verifyStamp.jsp?a=1&b=%2B HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nSOAPAction: \"\"\r\n"
      "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);

  EXPECT_EQ(answer.rfind("HTTP/1.1 201", 0), 0u) << answer;
  EXPECT_NE(answer.find("X-Extra: yes\r\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Content-Type: text/xml\r\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\r\n\r\ngot " + body), std::string::npos) << answer;

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/Seal/testCZ/verifyStamp.jsp");
  // The query stays raw: %2B is not decoded to '+'.
  EXPECT_EQ(r.query, "a=1&b=%2B");
  EXPECT_EQ(r.body, body);  // '+', '/' and '=' arrive untouched
  // Lower-case and upper-case lookups show that header() ignores case when comparing against the
  // names as sent.
  EXPECT_EQ(r.header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.header("SOAPACTION"), "\"\"");
  EXPECT_EQ(r.header("X-Absent"), std::nullopt);
  // REMOTE_ADDR is one of the names the server adds itself, and it must be filtered out of the
  // record.
  for (const auto& [name, value] : r.headers) EXPECT_NE(name, "REMOTE_ADDR");
}

TEST(HttpTestServer, LargeFormBodiesArriveWhole) {
  // Seal data travels as a form body of tens of kilobytes; nothing may cut or refuse it.
  testkit::HttpTestServer server([](const testkit::RecordedRequest& r) { return ok(std::to_string(r.body.size())); });
  httplib::Client client("127.0.0.1", server.port());
  // About 200 KB, far over the 8 KiB limit that the plain route would apply to form bodies.
  const std::string body = "StampData=" + std::string(200000, 'Q') + "&KEN_DN=x";
  auto res = client.Post("/Seal/testCZ/verifyStamp.jsp", body, "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The handler echoes the received length, so equality shows the body reached the handler uncut.
  EXPECT_EQ(res->body, std::to_string(body.size()));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, body);
}

TEST(HttpTestServer, EveryMethodAndPathReachesTheHandler) {
  testkit::HttpTestServer server([](const testkit::RecordedRequest& r) { return ok(r.method); });
  struct Case {
    const char* method;
    const char* target;
  };
  // Covers each registered method, plus a target with a query to show it still routes by path.
  const Case cases[] = {{"GET", "/"}, {"GET", "/KRYN/services/OCXService?wsdl"},
                        {"PUT", "/a/b"}, {"DELETE", "/x"}, {"OPTIONS", "/y"}, {"PATCH", "/z"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // Content-Length: 0 lets PUT, DELETE and PATCH, which go through the body-reading route, read
    // an empty body.
    const std::string answer = exchange_raw(
        server.port(), std::string(c.method) + " " + c.target +
                           " HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("\r\n\r\n" + std::string(c.method)), std::string::npos) << answer;
  }
  EXPECT_EQ(server.requests().size(), std::size(cases));
}

TEST(HttpTestServer, ThrowingHandlerGives500AndReplacedHandlerTakesOver) {
  testkit::HttpTestServer server(
      [](const testkit::RecordedRequest&) -> testkit::Reply { throw std::runtime_error("boom"); });
  httplib::Client client("127.0.0.1", server.port());
  // Keep-alive makes the three requests share one connection, which the remote_port check relies
  // on.
  client.set_keep_alive(true);

  auto first = client.Get("/one");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 500);
  EXPECT_EQ(first->body, "boom");

  // The handler is replaced between requests on the same open connection, and the next request
  // must use the new one.
  server.set_handler([](const testkit::RecordedRequest&) { return ok("fine"); });
  auto second = client.Get("/two");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(second->body, "fine");
  auto third = client.Get("/three");
  ASSERT_TRUE(third);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);  // the failed request is recorded too
  EXPECT_EQ(requests[0].path, "/one");
  EXPECT_EQ(requests[1].path, "/two");
  // The client keeps its connection, so the server sees one client port.
  EXPECT_GT(requests[1].remote_port, 0);
  EXPECT_EQ(requests[1].remote_port, requests[2].remote_port);
}

TEST(HttpTestServer, ParallelClientsAreAllServedAndRecorded) {
  testkit::HttpTestServer server([](const testkit::RecordedRequest& r) { return ok(r.body); });
  constexpr int kThreads = 4;
  constexpr int kEach = 10;
  std::vector<std::thread> threads;
  // Each thread writes only its own counter, so no lock is needed; join makes the counts visible
  // here.
  std::vector<int> good(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", server.port());
      for (int i = 0; i < kEach; ++i) {
        // Bodies such as "2:7" are unique per thread and request, so an echo mixed up between
        // connections fails the comparison.
        const std::string body = std::to_string(t) + ":" + std::to_string(i);
        auto res = client.Post("/p", body, "text/plain");
        if (res && res->status == 200 && res->body == body) ++good[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[t], kEach) << "thread " << t;
  EXPECT_EQ(server.requests().size(), size_t(kThreads * kEach));
}

TEST(HttpTestServer, StartsAndStopsCleanlyEvenAtOnceOrWithAnOpenConnection) {
  // A stop right after the constructor used to be lost when the accept loop had not started.
  for (int i = 0; i < 50; ++i) {
    // Constructing and destroying a server 50 times in a row exercises stop() right after the
    // constructor's wait for the loop.
    testkit::HttpTestServer server([](const testkit::RecordedRequest&) { return ok(""); });
  }

  // A client keeping its connection alive must not keep the server from stopping.
  testkit::HttpTestServer server([](const testkit::RecordedRequest&) { return ok("k"); });
  httplib::Client client("127.0.0.1", server.port());
  client.set_keep_alive(true);
  // After this reply the connection stays open and idle, and stop() must end it instead of waiting
  // for the keep-alive timeout.
  auto res = client.Get("/");
  ASSERT_TRUE(res);
  server.stop();
  server.stop();  // idempotent
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpTestServer, UnusableTlsIdentityIsRefused) {
  testkit::TempDir dir;
  // Unparseable PEM text makes the TLS server invalid, which the constructor must report as a
  // Format error.
  std::ofstream(dir / "cert.pem") << "not a certificate";
  std::ofstream(dir / "key.pem") << "not a key";
  testkit::HttpTestServerOptions options;
  options.tls = testkit::TlsIdentity{dir / "cert.pem", dir / "key.pem"};
  try {
    testkit::HttpTestServer server([](const testkit::RecordedRequest&) { return ok(""); },
                                   options);
    FAIL() << "a server started with garbage PEM files";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.kind(), platform::ErrorKind::Format);
    // The message names the certificate path, so a failing test shows which file was refused.
    EXPECT_NE(std::string(e.what()).find("cert.pem"), std::string::npos) << e.what();
  }
}

TEST(FormValue, DecodesTheNamedValueAndRefusesBrokenEscapes) {
  struct Case {
    const char* form;
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"vmId=12&pageNo=2", "pageNo", "2"},
      {"saveModle=a+b%26c%3D%E6%A8%A1", "saveModle", "a b&c=模"},
      {"a=1&b=", "b", ""},
      {"a=1", "b", std::nullopt},
      {"a", "a", std::nullopt},
      {"a=%2", "a", std::nullopt},
      {"a=%zz", "a", std::nullopt},
  };
  // The cases cover plus and percent decoding with multi-byte escapes, an empty value, a missing
  // name, a pair without '=', a cut escape and a non-hex escape.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(testkit::form_value(c.form, c.name), c.value);
  }
}
