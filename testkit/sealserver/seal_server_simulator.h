#pragma once
// A simulated seal server: the three pages under "/Seal/testCZ/" with their reply framing, on
// testkit::HttpTestServer (127.0.0.1, ephemeral port, optional TLS).
//
// Every request is recorded with its page, raw body and form fields (split at '&' and the first
// '=', values kept as sent: seal clients do not percent-encode). Replies come from a per-page
// queue of scripted replies and, when that is empty, from the page's default:
//   verifyStamp.jsp       "DataBegin::0::DataEnd::<server time>"
//   verifySign.jsp        "DataBegin::0::DataEnd"
//   clientAddSealLog.jsp  "DataBegin::0::DataEnd"
// Other paths answer 404. Thread-safe.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/core/http_test_server.h"

namespace testkit {

struct SealServerRequest {
  std::string page;  // "verifyStamp.jsp", ...
  std::string method;
  std::string body;
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<std::pair<std::string, std::string>> headers;

  // The first field with this name, or nullopt.
  std::optional<std::string> field(std::string_view name) const;
  std::optional<std::string> header(std::string_view name) const;
};

struct SealServerOptions {
  std::optional<TlsIdentity> tls;
  int port = 0;
  // The time verifyStamp.jsp reports; empty: the local time of each request.
  std::string server_time;
  // Called with every request recorded (from the server's threads, under the simulator's lock).
  std::function<void(const SealServerRequest&)> on_request;
};

class SealServerSimulator {
 public:
  static constexpr std::string_view kBasePath = "/Seal/testCZ/";

  explicit SealServerSimulator(SealServerOptions options = {});
  ~SealServerSimulator();
  SealServerSimulator(const SealServerSimulator&) = delete;
  SealServerSimulator& operator=(const SealServerSimulator&) = delete;

  // "http(s)://127.0.0.1:<port>" and the verify address "<url>/Seal/testCZ/".
  std::string url() const;
  std::string verify_address() const;

  // The next request to `page` gets this reply (in order of scripting).
  void script_reply(std::string_view page, std::string body, int status = 200);
  // Replaces the page's default reply (when no scripted reply is queued).
  void set_default_reply(std::string_view page, std::string body);
  void set_server_time(std::string time);

  std::vector<SealServerRequest> requests() const;

  static std::string success_reply();
  static std::string success_reply_with_time(std::string_view time);
  static std::string failure_reply(std::string_view code, std::string_view message);

 private:
  Reply answer(const RecordedRequest& request);

  struct Scripted {
    std::string body;
    int status;
  };
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<Scripted>, std::less<>> scripted_;
  std::map<std::string, std::string, std::less<>> defaults_;
  std::function<void(const SealServerRequest&)> on_request_;
  std::vector<SealServerRequest> requests_;
  std::string server_time_;
  std::unique_ptr<HttpTestServer> server_;
};

}  // namespace testkit
