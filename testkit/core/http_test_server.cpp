#include "testkit/core/http_test_server.h"

#include <algorithm>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/base/error.h"

namespace testkit {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c); };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The server adds these itself; recording them would only show the library's bookkeeping.
bool is_synthetic_header(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

// After the listening socket is closed, the server's workers may still wait for the next
// request on idle keep-alive connections, and would hold up stop() for the keep-alive timeout.
// cpp-httplib does not expose those sockets, so find them among the process's descriptors:
// connected TCP sockets whose local end is the address the server was bound to (no other
// socket can have that local end once the listener is gone). Shutting their read side makes
// the waiting worker see the end of the connection at once; a reply being written still goes
// out.
void end_idle_connections(const std::string& host, int port) {
  in_addr bound{};
  if (::inet_pton(AF_INET, host.c_str(), &bound) != 1) return;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int fd = -1;
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
    int type = 0;
    socklen_t type_len = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_len) != 0 || type != SOCK_STREAM) continue;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET ||
        local.sin_addr.s_addr != bound.s_addr || ntohs(local.sin_port) != port) {
      continue;
    }
    sockaddr_in peer{};
    len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    ::shutdown(fd, SHUT_RD);
  }
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

struct HttpTestServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::atomic<bool> loop_ended{false};
  std::string scheme;
  std::string host;
  int port = 0;

  mutable std::mutex mutex;
  Handler handler;
  std::vector<RecordedRequest> recorded;

  void serve(const httplib::Request& req, std::string body, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    if (auto q = req.target.find('?'); q != std::string::npos) rec.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
      if (!is_synthetic_header(name)) rec.headers.emplace_back(name, value);
    }
    rec.body = std::move(body);
    rec.remote_port = req.remote_port;

    Handler current;
    {
      std::lock_guard lock(mutex);
      recorded.push_back(rec);
      current = handler;
    }
    Reply reply;
    try {
      reply = current ? current(rec) : Reply{404, "no handler", "text/plain", {}};
    } catch (const std::exception& e) {
      reply = Reply{500, e.what(), "text/plain", {}};
    } catch (...) {
      reply = Reply{500, "handler failed", "text/plain", {}};
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    res.set_content(reply.body, reply.content_type);
  }
};

HttpTestServer::HttpTestServer(Handler handler)
    : HttpTestServer(std::move(handler), HttpTestServerOptions{}) {}

HttpTestServer::HttpTestServer(Handler handler, HttpTestServerOptions options)
    : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.handler = std::move(handler);
  impl.host = options.host;
  if (options.tls) {
    const std::string cert = options.tls->certificate_pem.string();
    const std::string key = options.tls->private_key_pem.string();
    impl.server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    impl.scheme = "https";
    if (!impl.server->is_valid()) {
      throw platform::Error(platform::ErrorKind::Format,
                            "cannot load the TLS identity " + cert + " / " + key);
    }
  } else {
    impl.server = std::make_unique<httplib::Server>();
    impl.scheme = "http";
  }

  auto route = [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.serve(req, req.body, res);
  };
  // Bodies are read through a content reader: the plain route would refuse form bodies over
  // 8 KiB (cpp-httplib parses them into parameters), and seal data is larger than that.
  auto route_with_body = [&impl](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
    if (req.is_multipart_form_data()) {
      res.status = 415;
      res.set_content("multipart bodies are not recorded by this test server", "text/plain");
      return;
    }
    std::string body;
    reader([&body](const char* data, size_t size) {
      body.append(data, size);
      return true;
    });
    impl.serve(req, std::move(body), res);
  };
  // One catch-all route per method: every path goes to the handler.
  impl.server->Get(".*", route);
  impl.server->Options(".*", route);
  impl.server->Post(".*", route_with_body);
  impl.server->Put(".*", route_with_body);
  impl.server->Patch(".*", route_with_body);
  impl.server->Delete(".*", route_with_body);
  // Clients may reuse one connection for many requests, as real servers allow. stop() ends
  // idle connections itself when the host is an IPv4 address; for other hosts the short
  // keep-alive timeout bounds how long an idle connection can hold it up.
  impl.server->set_keep_alive_max_count(1000);
  impl.server->set_keep_alive_timeout(2);
  // Replies go out at once: without this the reply's second write waits for the client's
  // delayed acknowledgement (about 40 ms per exchange on loopback).
  impl.server->set_tcp_nodelay(true);

  if (options.port == 0) {
    impl.port = impl.server->bind_to_any_port(options.host);
    if (impl.port <= 0) {
      throw platform::Error(platform::ErrorKind::System, "cannot bind a port on " + options.host);
    }
  } else {
    if (!impl.server->bind_to_port(options.host, options.port)) {
      throw platform::Error(platform::ErrorKind::System,
                            "cannot bind " + options.host + ":" + std::to_string(options.port));
    }
    impl.port = options.port;
  }

  // The socket is bound and listening, so clients can connect from here on; their connections
  // wait in the backlog until the loop accepts them.
  impl.thread = std::thread([&impl] {
    impl.server->listen_after_bind();
    impl.loop_ended = true;
  });
  // stop() only takes effect once the loop runs; wait for it so an early stop() cannot be lost.
  while (!impl.server->is_running() && !impl.loop_ended) std::this_thread::yield();
}

HttpTestServer::~HttpTestServer() { stop(); }

void HttpTestServer::stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->server->stop();
  end_idle_connections(impl_->host, impl_->port);
  impl_->thread.join();
}

std::string HttpTestServer::url() const {
  return impl_->scheme + "://" + impl_->host + ":" + std::to_string(impl_->port);
}

int HttpTestServer::port() const { return impl_->port; }

std::vector<RecordedRequest> HttpTestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

void HttpTestServer::set_handler(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> form_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> form_value(std::string_view form, std::string_view name) {
  size_t start = 0;
  while (start <= form.size()) {
    const size_t end = std::min(form.find('&', start), form.size());
    const std::string_view pair = form.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (equals != std::string_view::npos && form_decode(pair.substr(0, equals)) == std::string(name))
      return form_decode(pair.substr(equals + 1));
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace testkit
