/*
 * Tests HttpClient against an in-process HttpTestServer that records each request, and against
 * hand-made sockets for the failure cases. Most tests give the server a handler that maps a
 * RecordedRequest to a Reply, make requests with a client, then check both the HttpResponse and
 * what the server recorded. Transport failures are checked through HttpError's curl_code, kind,
 * message and timed_out. The timeouts are provoked three ways: a listener whose accept queue is
 * full, a handler blocked on a future, and a thread that trickles one byte at a time.
 */
#include "platform/http/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <thread>

#include "testkit/core/http_test_server.h"

using platform::HttpClient;
using platform::HttpError;
using platform::HttpOptions;
using testkit::HttpTestServer;
using testkit::RecordedRequest;
using testkit::Reply;

TEST(HttpClient, PostCarriesTheBodyAndHeadersAsGiven) {
  // The reply holds a NUL and a 0xFF byte; the explicit length 9 ("<r>" 3, NUL 1, 0xFF 1, "</r>"
  // 4) keeps the string from ending at the NUL, so the check proves the body is carried as binary.
  const std::string reply_body("<r>\0\xFF</r>", 9);
  HttpTestServer server([&](const RecordedRequest&) {
    return Reply{200, reply_body, "text/xml; charset=utf-8", {{"X-Server-Said", "hello"}}};
  });
  // Form characters (+ / = &), non-ASCII bytes and a NUL in one body; the length 38 (29 bytes up
  // to "CN=", 4 high bytes, NUL, "tail") keeps the tail after the NUL.
  const std::string body("StampData=ab+c/d==&KEN_DN=CN=\xD5\xC5\xC8\xFD\0tail", 38);
  HttpClient client;
  const auto response = client.post(server.url() + "/Seal/testCZ/verifyStamp.jsp", body,
                                    {"SOAPAction: \"\"", "Content-Type: text/xml; charset=utf-8"});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, reply_body);
  // The server wrote "X-Server-Said"; the lower-case lookup still finds it because header()
  // ignores case.
  EXPECT_EQ(response.header("x-server-said"), "hello");
  EXPECT_EQ(response.header("Content-Type"), "text/xml; charset=utf-8");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/Seal/testCZ/verifyStamp.jsp");
  EXPECT_EQ(requests[0].body, body);  // byte for byte, nothing encoded
  // The value made of two quote characters reaches the server unchanged.
  EXPECT_EQ(requests[0].header("SOAPAction"), "\"\"");
  EXPECT_EQ(requests[0].header("Content-Type"), "text/xml; charset=utf-8");
}

// Each line tries to start a second header line with CR LF, a bare LF or a NUL; post must refuse
// every one before connecting.
TEST(HttpClient, HeaderLinesCannotSmuggleInOtherHeaders) {
  HttpTestServer server([](const RecordedRequest&) { return Reply{200, "ok"}; });
  HttpClient client;
  // The third line is built with length 22 ("X-A: b" 6, NUL 1, "X-Injected: yes" 15) so its NUL is
  // kept.
  const std::string lines[] = {"SOAPAction: a\r\nX-Injected: yes", "X-A: b\nX-Injected: yes",
                               std::string("X-A: b\0X-Injected: yes", 22)};
  for (const auto& line : lines) {
    SCOPED_TRACE(testing::PrintToString(line));
    try {
      client.post(server.url() + "/", "a=b", {line});
      ADD_FAILURE() << "sent";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), platform::ErrorKind::Argument) << e.what();
    }
  }
  // Nothing was sent for any of the three lines.
  EXPECT_TRUE(server.requests().empty());
}

// A 3 MiB body with no headers given: large enough that libcurl's default would add "Expect:
// 100-continue", and with no Content-Type so the form type must be filled in.
TEST(HttpClient, FormPostHasTheFormTypeAndNoExpectEvenWhenLarge) {
  // The reply is the received body's length, so the client sees whether all 3145728 bytes arrived.
  HttpTestServer server([](const RecordedRequest& r) { return Reply{200, std::to_string(r.body.size())}; });
  HttpClient client;
  const std::string big(3 * 1024 * 1024, 'A');
  const auto response = client.post(server.url() + "/form", big, {});
  EXPECT_EQ(response.body, std::to_string(big.size()));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].header("Expect"), std::nullopt);
  EXPECT_EQ(requests[0].header("Accept"), "*/*");
}

// Three GETs on one client; the connection must outlive each request.
TEST(HttpClient, GetSendsTheQueryAndReusesItsConnection) {
  HttpTestServer server([](const RecordedRequest& r) { return Reply{200, "wsdl:" + r.query}; });
  HttpClient client;
  for (int i = 0; i < 3; ++i) {
    // The part after '?' reaches the server as r.query, so "wsdl" comes back as "wsdl:wsdl".
    const auto response = client.get(server.url() + "/KRYN/services/OCXService?wsdl", {"X-Try: " + std::to_string(i)});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "wsdl:wsdl");
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[2].header("X-Try"), "2");
  // The same client port on every request means one TCP connection carried all three.
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
  EXPECT_EQ(requests[1].remote_port, requests[2].remote_port);
}

TEST(HttpClient, ErrorStatusesAreResponses) {
  HttpTestServer server([](const RecordedRequest& r) {
    if (r.path == "/moved") return Reply{302, "", "text/plain", {{"Location", "/target"}}};
    if (r.path == "/target") return Reply{200, "arrived"};
    // Any other path is its own status: "/404" gives substr(1) "404", so status 404.
    return Reply{std::stoi(r.path.substr(1)), "status body"};
  });
  struct Case {
    std::string path;
    bool follow;
    long status;
    std::string body;
  };
  // "/moved" without following returns the 302 itself with its empty body; with following, the
  // client goes on to /target and returns its 200 "arrived".
  const Case cases[] = {{"/404", false, 404, "status body"},
                        {"/500", false, 500, "status body"},
                        {"/moved", false, 302, ""},
                        {"/moved", true, 200, "arrived"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.follow ? " following" : ""));
    HttpOptions options;
    options.follow_redirects = c.follow;
    // A fresh client per case, because the options are fixed when it is constructed.
    HttpClient client(options);
    const auto response = client.get(server.url() + c.path);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
    if (c.status == 302) {
      EXPECT_EQ(response.header("location"), "/target");
    }
  }
}

TEST(HttpClient, TransportFailuresThrowWithLibcurlsCode) {
  // A bound socket that does not listen: connecting to its port is refused, and the port
  // cannot be taken by anyone else meanwhile.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  // sin_port was zero at bind, so the kernel chose the port; getsockname reads it back.
  const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";

  struct Case {
    std::string url;
    int code;
  };
  // A refused connection, a URL with no host, and an unknown scheme, each with its own CURLcode.
  const Case cases[] = {{refused, CURLE_COULDNT_CONNECT},
                        {"http://", CURLE_URL_MALFORMAT},
                        {"gopherx://127.0.0.1/", CURLE_UNSUPPORTED_PROTOCOL}};
  HttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    try {
      client.post(c.url, "a=b", {});
      ADD_FAILURE() << "no error";
    } catch (const HttpError& e) {
      EXPECT_EQ(e.curl_code(), c.code) << e.what();
      EXPECT_EQ(static_cast<const platform::Error&>(e).kind(), platform::ErrorKind::System);
      // The message starts with the method and URL, here "POST <url>".
      EXPECT_NE(std::string(e.what()).find("POST " + c.url), std::string::npos) << e.what();
      // None of these failures comes from a timeout.
      EXPECT_FALSE(e.timed_out());
    }
  }
  ::close(fd);
}

TEST(HttpClient, OnlyHttpAndHttpsAreOpened) {
  HttpClient client;
  // file, gopher and dict all fail with UNSUPPORTED_PROTOCOL, so the local file is never read.
  for (const char* url : {"file:///etc/hostname", "gopher://127.0.0.1:1/", "dict://127.0.0.1:1/x"}) {
    SCOPED_TRACE(url);
    try {
      client.get(url);
      ADD_FAILURE() << "opened";
    } catch (const HttpError& e) {
      EXPECT_EQ(e.curl_code(), CURLE_UNSUPPORTED_PROTOCOL) << e.what();
    }
  }
}

TEST(HttpClient, UnansweredConnectEndsAtTheConnectTimeout) {
  // A listener that never accepts, with its accept queue filled: the kernel drops further
  // connection attempts, so the client waits for an answer that never comes.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  // Backlog 0 with nothing ever accepted; the non-blocking connects below fill the queue.
  ASSERT_EQ(::listen(listener, 0), 0);
  int fillers[3];
  for (int& fd : fillers) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }

  HttpOptions options;
  // A short connect timeout keeps the test quick; the expected failure is a timeout, not a
  // refusal.
  options.connect_timeout = std::chrono::milliseconds(200);
  HttpClient client(options);
  try {
    client.get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
    ADD_FAILURE() << "connected to a listener that never answers";
  } catch (const HttpError& e) {
    EXPECT_TRUE(e.timed_out()) << e.what();
  }
  for (int fd : fillers) ::close(fd);
  ::close(listener);
}

TEST(HttpClient, SilentServerEndsTheReadAndTheClientRecovers) {
  std::promise<void> release;
  // The shared future is captured by reference so the handler thread can wait on it for "/slow".
  std::shared_future<void> released = release.get_future().share();
  HttpTestServer server([&](const RecordedRequest& r) {
    if (r.path == "/slow") released.wait();
    return Reply{200, "late"};
  });
  // Declared after the server, so it is destroyed first: the blocked handler is released before
  // the server shuts down, even when an expectation fails.
  struct Release {
    std::promise<void>& p;
    ~Release() { p.set_value(); }
  } release_on_exit{release};

  HttpOptions options;
  // 200 ms of silence ends the exchange, and the message names that limit.
  options.read_timeout = std::chrono::milliseconds(200);
  HttpClient client(options);
  try {
    client.post(server.url() + "/slow", "x", {});
    ADD_FAILURE() << "a silent server did not time out";
  } catch (const HttpError& e) {
    EXPECT_TRUE(e.timed_out()) << e.what();
    EXPECT_NE(std::string(e.what()).find("200 ms"), std::string::npos) << e.what();
  }
  // The abandoned connection is not reused: the next request goes through.
  EXPECT_EQ(client.get(server.url() + "/fast").body, "late");
}

// A server that answers one byte at a time, every few milliseconds, for as long as the client
// reads: the idle timeout never fires, the overall one does.
TEST(HttpClient, TricklingServerEndsAtTheOverallDeadline) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // Accepts one connection, reads the request, promises 1000000 bytes and then sends one byte per
  // 20 ms wait.
  std::thread trickler([listener] {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    char request[4096];
    (void)::recv(fd, request, sizeof request, 0);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n";
    bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
    while (open) {
      pollfd closed{fd, POLLIN, 0};  // the client hanging up ends the trickle at once
      // poll is non-zero when the socket becomes readable (the client closed it) or fails; either
      // ends the loop.
      if (::poll(&closed, 1, 20) != 0) break;
      open = ::send(fd, "z", 1, MSG_NOSIGNAL) == 1;
    }
    ::close(fd);
  });
  HttpOptions options;
  options.read_timeout = std::chrono::milliseconds(2000);
  // The total limit is below the read limit, and a byte every 20 ms keeps the idle timer from
  // firing, so only the 300 ms deadline can end the request, after about 15 of the promised bytes.
  options.total_timeout = std::chrono::milliseconds(300);
  HttpClient client(options);
  try {
    client.get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    ADD_FAILURE() << "a trickling server held the client to the end";
  } catch (const HttpError& e) {
    EXPECT_TRUE(e.timed_out()) << e.what();
    EXPECT_NE(std::string(e.what()).find("at most 300 ms"), std::string::npos) << e.what();
  }
  client = HttpClient(options);  // drops the connection, which ends the trickle
  // Joining only returns once the trickle loop has seen the client hang up.
  trickler.join();
  ::close(listener);
}

TEST(HttpClient, ReplyBodyIsBoundedByTheLimit) {
  // The reply body is as long as the number in the query: "/?5" gives "zzzzz".
  HttpTestServer server([](const RecordedRequest& r) { return Reply{200, std::string(std::stoul(r.query), 'z')}; });
  HttpOptions options;
  options.max_body_bytes = 100000;
  HttpClient client(options);
  // A body of exactly max_body_bytes is accepted; one byte more is not.
  EXPECT_EQ(client.get(server.url() + "/?100000").body.size(), 100000u);
  try {
    client.get(server.url() + "/?100001");
    ADD_FAILURE() << "a reply over the limit was accepted";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.kind(), platform::ErrorKind::Limit) << e.what();
  }
  // After the Limit error the same client still serves requests.
  EXPECT_EQ(client.get(server.url() + "/?5").body, "zzzzz");
}
