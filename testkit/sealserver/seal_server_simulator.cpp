/*
 * Answers HTTP requests for the three known pages under kBasePath, recording each one and choosing
 * its reply under one mutex. The handler given to HttpTestServer calls answer, which rejects other
 * paths with 404 and appends a SealServerRequest with the parsed form fields. It then calls
 * on_request while still locked, and replies with the first queued scripted reply for the page,
 * else the default set by set_default_reply, else the built-in success framing. The setters and
 * requests take the same mutex, so they may be called while requests are being served.
 */
#include "testkit/sealserver/seal_server_simulator.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace testkit {
namespace {

constexpr std::string_view kPages[] = {"verifyStamp.jsp", "verifySign.jsp", "clientAddSealLog.jsp"};

// Splits at each '&', then at the first '=' only, with no percent-decoding. A piece with no '='
// gets an empty value, an empty piece between two '&' becomes an empty name and value, and a
// trailing '&' adds nothing. Example: "OriData=&SignData=" gives (OriData, "") and (SignData, "").
std::vector<std::pair<std::string, std::string>> form_fields(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> fields;
  while (!body.empty()) {
    const auto end = std::min(body.find('&'), body.size());
    const std::string_view pair = body.substr(0, end);
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) {
      fields.emplace_back(std::string(pair), "");
    } else {
      fields.emplace_back(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
    }
    body.remove_prefix(std::min(end + 1, body.size()));
  }
  return fields;
}

// tm_year counts from 1900 and tm_mon from 0, which is why they are adjusted before the time is
// formatted as "YYYY-MM-DD HH:MM:SS".
std::string local_time_text() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// Returns the value of the first pair whose key matches, so a repeated name yields its first
// value. Lengths are compared first, and tolower is given unsigned char values so bytes above 127
// are valid input.
template <class Pairs>
std::optional<std::string> find_in(const Pairs& pairs, std::string_view name, bool ignore_case) {
  for (const auto& [key, value] : pairs) {
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i) {
      same = ignore_case ? std::tolower(static_cast<unsigned char>(key[i])) ==
                               std::tolower(static_cast<unsigned char>(name[i]))
                         : key[i] == name[i];
    }
    if (same) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SealServerRequest::field(std::string_view name) const {
  return find_in(fields, name, false);
}

std::optional<std::string> SealServerRequest::header(std::string_view name) const {
  return find_in(headers, name, true);
}

SealServerSimulator::SealServerSimulator(SealServerOptions options)
    : on_request_(std::move(options.on_request)), server_time_(options.server_time) {
  HttpTestServerOptions server_options;
  server_options.port = options.port;
  server_options.tls = options.tls;
  server_ = std::make_unique<HttpTestServer>([this](const RecordedRequest& request) { return answer(request); },
                                             server_options);
}

// The handler captures this and uses the mutex, the records and the reply maps, so the server is
// released before any of them.
SealServerSimulator::~SealServerSimulator() { server_.reset(); }

std::string SealServerSimulator::url() const { return server_->url(); }

std::string SealServerSimulator::verify_address() const { return server_->url() + std::string(kBasePath); }

void SealServerSimulator::script_reply(std::string_view page, std::string body, int status) {
  std::lock_guard lock(mutex_);
  scripted_[std::string(page)].push_back({std::move(body), status});
}

void SealServerSimulator::set_default_reply(std::string_view page, std::string body) {
  std::lock_guard lock(mutex_);
  defaults_[std::string(page)] = std::move(body);
}

void SealServerSimulator::set_server_time(std::string time) {
  std::lock_guard lock(mutex_);
  server_time_ = std::move(time);
}

std::vector<SealServerRequest> SealServerSimulator::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string SealServerSimulator::success_reply() { return "DataBegin::0::DataEnd"; }

std::string SealServerSimulator::success_reply_with_time(std::string_view time) {
  return "DataBegin::0::DataEnd::" + std::string(time);
}

std::string SealServerSimulator::failure_reply(std::string_view code, std::string_view message) {
  return "DataBegin::" + std::string(code) + "::" + std::string(message) + "::DataEnd";
}

Reply SealServerSimulator::answer(const RecordedRequest& request) {
  std::string_view path = request.path;
  // Unknown paths answer 404 before the lock is taken, so they are neither recorded nor passed to
  // on_request.
  if (!path.starts_with(kBasePath)) return Reply(404, "no such page");
  const std::string page(path.substr(kBasePath.size()));
  bool known = false;
  for (auto candidate : kPages) known = known || candidate == page;
  if (!known) return Reply(404, "no such page");

  std::lock_guard lock(mutex_);
  // on_request sees the new record under the lock, before a reply is chosen and returned.
  requests_.push_back({page, request.method, request.body, form_fields(request.body), request.headers});
  if (on_request_) on_request_(requests_.back());
  // The page is one of kPages here, so operator[] can add at most three empty queues.
  auto& queue = scripted_[page];
  if (!queue.empty()) {
    Scripted next = std::move(queue.front());
    queue.pop_front();
    return Reply(next.status, std::move(next.body), "text/html");
  }
  if (auto found = defaults_.find(page); found != defaults_.end()) return Reply(200, found->second, "text/html");
  if (page == "verifyStamp.jsp") {
    // An empty server time means the local time of this request, read anew for each one.
    return Reply(200, success_reply_with_time(server_time_.empty() ? local_time_text() : server_time_), "text/html");
  }
  return Reply(200, success_reply(), "text/html");
}

}  // namespace testkit
