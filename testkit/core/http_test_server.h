#pragma once
// An in-process HTTP or HTTPS server for tests and the simulated servers built on it.
//
// The server listens on 127.0.0.1 (port 0 by default, so the kernel picks a free port) and is
// accepting connections when the constructor returns: url() can be used at once. Requests are
// served on the server's own worker threads; each one is recorded (method, path, raw query,
// headers, body) before the handler sees it, and the handler's Reply is sent back. A handler
// that throws gives a 500 reply whose body is the exception's message. The destructor (or
// stop()) closes the listening socket, waits for running handlers to return and joins the
// threads; a handler that blocks forever therefore blocks destruction, so tests that hold a
// handler back must release it before the server dies. Connections that clients keep open
// are ended by stop() (their read side is shut, so a reply being written still goes out), so
// clients may outlive the server. Never call stop() from inside a handler: it waits for the
// handlers to return.
//
// The handler may be called from several threads at once when clients use several
// connections; it must be thread-safe in that case. requests() and set_handler() may be called
// from any thread at any time.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testkit {

struct RecordedRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // the path without the query, percent-decoded as the server saw it
  std::string query;   // the raw text after '?', empty when there is none
  std::vector<std::pair<std::string, std::string>> headers;  // as received (names as sent)
  std::string body;
  int remote_port = 0;  // the client's port: equal ports mean one reused connection

  // The first header with this name (compared without regard to case), or nullopt.
  std::optional<std::string> header(std::string_view name) const;
};

// The value of `name` in form-encoded text (a query or a form body: "a=1&b=x+y%21"), decoded
// ("+" is a space); nullopt when absent or when an escape is cut or not hexadecimal.
std::optional<std::string> form_value(std::string_view form, std::string_view name);

struct Reply {
  Reply() = default;
  Reply(int status_code, std::string reply_body, std::string type = "text/plain",
        std::vector<std::pair<std::string, std::string>> extra_headers = {})
      : status(status_code),
        body(std::move(reply_body)),
        content_type(std::move(type)),
        headers(std::move(extra_headers)) {}

  int status = 200;
  std::string body;
  std::string content_type = "text/plain";
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers
};

// PEM files of the certificate (optionally followed by its chain) and its private key.
struct TlsIdentity {
  std::filesystem::path certificate_pem;
  std::filesystem::path private_key_pem;
};

struct HttpTestServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;                     // 0: an ephemeral port chosen by the kernel
  std::optional<TlsIdentity> tls;  // set: serve HTTPS with this identity
};

class HttpTestServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // Plain HTTP on 127.0.0.1, ephemeral port.
  explicit HttpTestServer(Handler handler);
  // Throws platform::Error (System when the port cannot be bound, Format when the TLS
  // identity cannot be loaded).
  HttpTestServer(Handler handler, HttpTestServerOptions options);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", without a trailing slash.
  std::string url() const;
  int port() const;

  // A copy of every request recorded so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  // Replaces the handler; requests arriving afterwards use the new one.
  void set_handler(Handler handler);
  // Stops serving (idempotent); the destructor calls it.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testkit
