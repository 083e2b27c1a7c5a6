// The EStamp component stand-in: OCX_CSS_* over HTTP to its seal server.

#include <mutex>
#include <string>
#include <string_view>

#include "platform/http/http_client.h"
#include "platform/http/url_encoding.h"
#include "standins/estamp/estamp_api.h"

namespace {

// address_mutex guards server_address, the one value all threads share. The results and errors
// below are per thread, so a pointer returned to one thread is not overwritten by another thread's
// call.
std::mutex address_mutex;
std::string server_address;  // accepted by OCX_CSS_SetServerUrl, without trailing '/'

thread_local std::string last_result;
thread_local std::string last_error;

// The first `count` UTF-8 characters of `text` (all when count is larger; none when negative).
std::string_view first_characters(const char* text, int32_t count) {
  std::string_view all(text ? text : "");
  if (count <= 0) return {};
  size_t position = 0;
  for (int32_t seen = 0; position < all.size(); ++position) {
    const unsigned char c = static_cast<unsigned char>(all[position]);
    if ((c & 0xC0) != 0x80) {
      if (seen == count) break;
      ++seen;
    }
  }
  return all.substr(0, position);
}

std::string trimmed_address(const char* url) {
  std::string address(url ? url : "");
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

bool is_http_address(const std::string& address) {
  return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

platform::HttpClient& http() {
  // One client per thread, built on first use with a 5 s connect timeout and a 30 s read timeout.
  thread_local platform::HttpClient client([] {
    platform::HttpOptions options;
    options.connect_timeout = std::chrono::milliseconds(5000);
    options.read_timeout = std::chrono::milliseconds(30000);
    return options;
  }());
  return client;
}

// Posts to the server; the body of a 200 answer, else "" with the failure kept as last error.
const char* answer_of(const std::string& url, std::string_view body) {
  // Cleared first, so every failure path returns a pointer to "".
  last_result.clear();
  try {
    const platform::HttpResponse response = http().post(url, body, {"Content-Type: application/octet-stream"});
    if (response.status != 200) {
      // A non-200 answer passes the server's own body through as the reason, for example
      // "印章不存在:NO-SUCH-SEAL". A status code is used only when that body is empty.
      last_error = response.body.empty() ? "印章服务器返回错误" + std::to_string(response.status) : response.body;
    } else if (response.body.empty()) {
      last_error = "印章服务器返回为空";
    } else {
      last_result = response.body;
    }
  } catch (const std::exception& e) {
    last_error = std::string("印章服务器连接失败:") + e.what();
  }
  return last_result.c_str();
}

std::string kept_address() {
  // Returns a copy, so callers use the address without holding the lock.
  std::lock_guard lock(address_mutex);
  return server_address;
}

}  // namespace

extern "C" {

int32_t OCX_CSS_SetServerUrl(const char* server_url) {
  // Cleared up front so that success leaves OCX_CSS_UK_GetLastError returning "".
  last_error.clear();
  const std::string address = trimmed_address(server_url);
  if (!is_http_address(address)) {
    last_error = "印章服务地址格式错误:" + address;
    return ESTAMP_ERR_ADDRESS;
  }
  try {
    // The probe runs outside the lock, so a slow server does not block other threads reading the
    // kept address. On any failure the previously kept address stays.
    const platform::HttpResponse response = http().get(address + "/status");
    if (response.status != 200 || response.body != "ready") {
      last_error = "印章服务不可用:" + address;
      return ESTAMP_ERR_UNREACHABLE;
    }
  } catch (const std::exception& e) {
    last_error = std::string("印章服务器连接失败:") + e.what();
    return ESTAMP_ERR_UNREACHABLE;
  }
  std::lock_guard lock(address_mutex);
  server_address = address;
  return ESTAMP_OK;
}

const char* OCX_CSS_SignData(const char* data, int32_t data_chars, const char* seal_id, const char* server_url,
                             const char* /*cert_verify*/) {
  last_error.clear();
  last_result.clear();
  if (!data || !seal_id || !*seal_id) {
    last_error = "签章参数错误";
    return last_result.c_str();
  }
  std::string address = trimmed_address(server_url);
  // A per-call address wins. A null, empty or slash-only one falls back to the kept address.
  if (address.empty()) address = kept_address();
  if (!is_http_address(address)) {
    last_error = "未设置印章服务地址";
    return last_result.c_str();
  }
  // The seal id is percent-encoded into the query, and the body carries only the counted
  // characters.
  return answer_of(address + "/sign?seal=" + platform::percent_encode(seal_id), first_characters(data, data_chars));
}

const char* OCX_CSS_VerifyDataEx(const char* data, int32_t data_chars, const char* signed_seal,
                                 int32_t signed_seal_chars) {
  last_error.clear();
  last_result.clear();
  const std::string_view seal = first_characters(signed_seal, signed_seal_chars);
  // The body below uses the first '\n' to separate seal from data, so a seal that contains a
  // newline is refused here. A null or empty seal is also refused here, before any request.
  if (!data || seal.empty() || seal.find('\n') != std::string_view::npos) {
    last_error = "签章数据格式错误";
    return last_result.c_str();
  }
  // Verification uses only the kept address. A non-empty value has already passed the format and
  // status checks.
  const std::string address = kept_address();
  if (address.empty()) {
    last_error = "未设置印章服务地址";
    return last_result.c_str();
  }
  std::string body(seal);
  body += '\n';
  body += first_characters(data, data_chars);
  return answer_of(address + "/verify", body);
}

const char* OCX_CSS_UK_GetLastError(void) { return last_error.c_str(); }

}  // extern "C"
