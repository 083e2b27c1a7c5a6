/*
 * Runs HTTP and HTTPS exchanges with libcurl, one at a time per client. HttpClient owns an Impl
 * with one easy handle and one multi handle. perform resets the easy handle and installs options
 * and callbacks that fill an Exchange; run then drives the transfer through the multi interface,
 * so an idle gap can be timed apart from the connect and total timeouts. The Exchange lives on
 * perform's stack, and the callbacks reach it through their data pointers. perform turns the
 * outcome into a response, an Error or an HttpError, checking in a fixed order.
 */
#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/http/tls_leniency.h"

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// curl_global_init must run once per process before any handle is made, and call_once guards it
// across threads. If it failed, the stored result makes every later call throw the same error.
void init_curl() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) {
    throw Error(ErrorKind::Library, std::string("libcurl cannot start: ") + curl_easy_strerror(result));
  }
}

// Compares header names without regard to ASCII case. The cast to unsigned char keeps tolower
// defined for bytes above 127.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Drops spaces, tabs and line ends at both ends, e.g. " Content-Type \r\n" gives "Content-Type";
// an all-blank input gives an empty string.
std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// libcurl keeps only the pointer given to CURLOPT_HTTPHEADER, so this list must live until the
// transfer ends; perform holds it on its stack for that span.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& line) {
    // A line break would let one header smuggle in others or end the header block early.
    if (line.find_first_of("\r\n") != std::string::npos || line.find('\0') != std::string::npos) {
      throw Error(ErrorKind::Argument, "HTTP header line holds a line break or NUL: " +
                                           line.substr(0, line.find_first_of(std::string("\r\n\0", 3))));
    }
    // curl_slist_append returns null on failure and leaves the old list intact, so list changes
    // only on success and the destructor frees what was built.
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) throw Error(ErrorKind::Library, "cannot build the HTTP header list");
    list = grown;
  }
};

// Matches the trimmed text before the first colon, e.g. " expect : 100" counts as an Expect
// header.
bool has_header(const std::vector<std::string>& headers, std::string_view name) {
  for (const auto& line : headers) {
    const auto colon = line.find(':');
    if (colon != std::string::npos && same_name(trim(std::string_view(line).substr(0, colon)), name)) return true;
  }
  return false;
}

}  // namespace

// The first match wins, in the order the server sent the headers.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

// Both the total timeout and run's idle limit report CURLE_OPERATION_TIMEDOUT, so this is true for
// either.
bool HttpError::timed_out() const noexcept { return curl_code_ == CURLE_OPERATION_TIMEDOUT; }

// One exchange in progress: what the callbacks collect and when data last moved.
struct Exchange {
  HttpResponse response;
  std::size_t max_body = 0;
  bool body_too_large = false;
  bool connected = false;
  curl_off_t uploaded = 0;
  // Every callback that sees data move updates this, and run measures idle time from it.
  SteadyClock::time_point last_activity;

  void touch() { last_activity = SteadyClock::now(); }

  // Receives size*count bytes per call. Returning 0 aborts the transfer, and body_too_large lets
  // perform tell this from other write errors. For example, with max_body 10, 8 bytes held and 4
  // arriving: 12 > 10, so the whole chunk is refused.
  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* ex = static_cast<Exchange*>(self);
    const size_t n = size * count;
    ex->touch();
    if (ex->response.body.size() + n > ex->max_body) {
      ex->body_too_large = true;
      return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
    }
    ex->response.body.append(data, n);
    return n;
  }

  // Called once per header line, the status line included. A line starting "HTTP/" opens a new
  // response, so the headers of an interim 100 or a redirect are dropped and only those of the
  // final response remain. Lines without a colon, such as the blank closing line, are skipped.
  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto* ex = static_cast<Exchange*>(self);
    const size_t n = size * count;
    ex->touch();
    const std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
      ex->response.headers.clear();  // a new response begins (after a 100 or a redirect)
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      ex->response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return n;
  }

  // The pre-request callback runs once a connection is ready, just before the request is sent.
  // Only after it does run enforce the idle limit, so a slow connect is left to the connect
  // timeout.
  static int on_connected(void* self, char*, char*, int, int) {
    auto* ex = static_cast<Exchange*>(self);
    ex->connected = true;
    ex->touch();
    return CURL_PREREQFUNC_OK;
  }

  // Counts upload progress as activity, so a long body being sent is not taken for a silent
  // server.
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto* ex = static_cast<Exchange*>(self);
    if (ulnow != ex->uploaded) {
      ex->uploaded = ulnow;
      ex->touch();
    }
    return 0;
  }
};

struct HttpClient::Impl {
  HttpOptions options;
  CURLM* multi = nullptr;  // owns the connection cache shared by the requests
  CURL* easy = nullptr;
  // libcurl writes its detail text here on failure. perform clears it before each request, so a
  // message from an earlier request is never reported.
  char error_text[CURL_ERROR_SIZE] = {};

  // A constructor that throws gets no destructor call, so a partial failure releases whichever
  // handle was made before throwing.
  explicit Impl(HttpOptions o) : options(std::move(o)) {
    init_curl();
    multi = curl_multi_init();
    easy = curl_easy_init();
    if (multi == nullptr || easy == nullptr) {
      release();
      throw Error(ErrorKind::Library, "cannot create a libcurl handle");
    }
  }
  ~Impl() { release(); }

  void release() {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    easy = nullptr;
    multi = nullptr;
  }

  // Every option passes through this check. An option the libcurl build lacks becomes an
  // Unsupported error; any other refusal becomes a Library error.
  template <class T>
  void set(CURLoption option, T value) {
    const CURLcode rc = curl_easy_setopt(easy, option, value);
    if (rc != CURLE_OK) {
      const ErrorKind kind = rc == CURLE_NOT_BUILT_IN || rc == CURLE_UNKNOWN_OPTION
                                 ? ErrorKind::Unsupported
                                 : ErrorKind::Library;
      throw Error(kind, std::string("libcurl option refused: ") + curl_easy_strerror(rc));
    }
  }

  HttpResponse perform(const char* method, const std::string& url, const std::string_view* body,
                       const std::vector<std::string>& headers);
  CURLcode run(Exchange& ex, bool& read_timed_out);
};

HttpResponse HttpClient::Impl::perform(const char* method, const std::string& url,
                                       const std::string_view* body,
                                       const std::vector<std::string>& headers) {
  // Reset clears the options of the previous request; the connections stay in the cache.
  curl_easy_reset(easy);
  error_text[0] = '\0';
  Exchange ex;
  ex.max_body = options.max_body_bytes;

  HeaderList header_list;
  for (const auto& line : headers) header_list.add(line);
  // libcurl may send "Expect: 100-continue" with a POST and wait for the server's answer. A header
  // name with an empty value tells libcurl to send none, unless the caller supplied its own Expect
  // header.
  if (!has_header(headers, "Expect")) header_list.add("Expect:");

  set(CURLOPT_URL, url.c_str());
  // HTTP and HTTPS only, redirects included: a file:// or other URL is never opened.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, error_text);
  set(CURLOPT_HTTPHEADER, header_list.list);
  set(CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  set(CURLOPT_WRITEFUNCTION, &Exchange::on_body);
  set(CURLOPT_WRITEDATA, &ex);
  set(CURLOPT_HEADERFUNCTION, &Exchange::on_header);
  set(CURLOPT_HEADERDATA, &ex);
  set(CURLOPT_PREREQFUNCTION, &Exchange::on_connected);
  set(CURLOPT_PREREQDATA, &ex);
  set(CURLOPT_XFERINFOFUNCTION, &Exchange::on_progress);
  set(CURLOPT_XFERINFODATA, &ex);
  set(CURLOPT_NOPROGRESS, 0L);

  set(CURLOPT_SSL_VERIFYPEER, options.verify_peer ? 1L : 0L);
  set(CURLOPT_SSL_VERIFYHOST, options.verify_host ? 2L : 0L);
  if (!options.ca_file.empty()) set(CURLOPT_CAINFO, options.ca_file.c_str());
  // The hook for expired certificates is installed only while the peer is verified.
  if (options.verify_peer && options.accept_expired_certificate) {
    set(CURLOPT_SSL_CTX_FUNCTION, &http_detail::accept_expired_certificates);
  }

  // CURLOPT_POSTFIELDS keeps the pointer without copying, so the caller's bytes must stay valid
  // until run returns; perform holds the view for that whole time.
  if (body != nullptr) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    set(CURLOPT_POSTFIELDS, body->data());
  } else {
    set(CURLOPT_HTTPGET, 1L);
  }

  bool read_timed_out = false;
  const CURLcode rc = run(ex, read_timed_out);

  // Order of checks: an oversized body is reported as Limit even though libcurl saw a write error,
  // an idle gap comes next, and only then libcurl's own code.
  if (ex.body_too_large) {
    throw Error(ErrorKind::Limit, std::string(method) + " " + url + ": reply body larger than " +
                                      std::to_string(options.max_body_bytes) + " bytes");
  }
  if (read_timed_out) {
    throw HttpError(CURLE_OPERATION_TIMEDOUT,
                    std::string(method) + " " + url + ": " + curl_easy_strerror(CURLE_OPERATION_TIMEDOUT) +
                        ": no data from the server for " + std::to_string(options.read_timeout.count()) + " ms");
  }
  if (rc != CURLE_OK) {
    std::string message = std::string(method) + " " + url + ": " + curl_easy_strerror(rc);
    if (error_text[0] != '\0') message += std::string(": ") + error_text;
    // Zero for CURLOPT_TIMEOUT_MS means no total limit, so a limit is quoted only when one was
    // set.
    if (rc == CURLE_OPERATION_TIMEDOUT && options.total_timeout.count() > 0) {
      message += ": the exchange may take at most " + std::to_string(options.total_timeout.count()) + " ms";
    }
    throw HttpError(rc, message);
  }
  long status = 0;
  // With redirects followed, this is the status of the last response.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  ex.response.status = status;
  return std::move(ex.response);
}

// Drives the transfer through the multi handle so the wait for data can be bounded precisely.
CURLcode HttpClient::Impl::run(Exchange& ex, bool& read_timed_out) {
  // The easy handle joins the multi handle only for this transfer. Detach removes it on every
  // exit, whether a return or a throw, so the next perform can add it again.
  CURLMcode mc = curl_multi_add_handle(multi, easy);
  if (mc != CURLM_OK) throw Error(ErrorKind::Library, std::string("libcurl: ") + curl_multi_strerror(mc));
  struct Detach {
    CURLM* multi;
    CURL* easy;
    ~Detach() { curl_multi_remove_handle(multi, easy); }
  } detach{multi, easy};

  const auto read_limit = options.read_timeout;
  ex.touch();
  int running = 1;
  while (true) {
    mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) throw Error(ErrorKind::Library, std::string("libcurl: ") + curl_multi_strerror(mc));
    if (running == 0) break;

    // Without an active idle limit, the poll wakes at least once a second to keep driving the
    // transfer.
    int wait_ms = 1000;
    // Idle time counts only after connecting. The poll waits at most the rest of the idle
    // allowance plus 1 ms, e.g. a 5000 ms limit with 4200 ms idle gives min(1000, 801) = 801 ms,
    // so the limit is checked just after it runs out.
    if (ex.connected && read_limit.count() > 0) {
      const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - ex.last_activity);
      if (idle >= read_limit) {
        read_timed_out = true;  // removing the handle drops this connection
        return CURLE_OPERATION_TIMEDOUT;
      }
      wait_ms = static_cast<int>(std::min<long long>(wait_ms, (read_limit - idle).count() + 1));
    }
    mc = curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
    if (mc != CURLM_OK) throw Error(ErrorKind::Library, std::string("libcurl: ") + curl_multi_strerror(mc));
  }

  int left = 0;
  // The transfer's result arrives as a CURLMSG_DONE message naming this easy handle.
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) return msg->data.result;
  }
  return CURLE_RECV_ERROR;  // libcurl ended the transfer without telling why
}

// Impl's constructor may throw a Library error.
HttpClient::HttpClient(HttpOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

// The body is passed by address: perform treats a null body as a GET and any pointer as a POST,
// even when the body is empty.
HttpResponse HttpClient::post(const std::string& url, std::string_view body,
                              const std::vector<std::string>& headers) {
  return impl_->perform("POST", url, &body, headers);
}

HttpResponse HttpClient::get(const std::string& url, const std::vector<std::string>& headers) {
  return impl_->perform("GET", url, nullptr, headers);
}

const HttpOptions& HttpClient::options() const { return impl_->options; }

}  // namespace platform
