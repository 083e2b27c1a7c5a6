// The sign-server client stand-in: SVS_* over HTTP to the signing server.

#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/http/http_client.h"
#include "platform/http/url_encoding.h"
#include "platform/paths/paths.h"
#include "platform/xml/xml.h"
#include "standins/svs/svs_api.h"

namespace {

// Built by connect and handed to callers as the opaque context; SVS_FinalizeServerConnect deletes
// it.
struct Connection {
  std::string url;  // base address, without trailing '/'
  platform::HttpClient http;
};

// Thrown inside the library and turned into its code at the boundary.
struct Failure {
  int32_t code;
};

// Every exported function runs its body through this, so no exception crosses the C boundary: a
// Failure yields its own code and anything else yields SVS_ERR_INTERNAL.
template <class Body>
int32_t guarded(Body body) {
  try {
    return body();
  } catch (const Failure& failure) {
    return failure.code;
  } catch (...) {
    return SVS_ERR_INTERNAL;
  }
}

// The GBK path is turned into UTF-8 and then mapped through the drive table. Any platform::Error,
// such as a "d:\" path when no d drive is configured, becomes SVS_ERR_CONFIG.
std::filesystem::path resolve_config_path(const char* config_path) {
  try {
    // Read afresh: this library keeps no machine layout of its own between connections.
    return platform::resolve_windows_path(platform::gbk_to_utf8(config_path),
                                          platform::MachineLayout::from_environment());
  } catch (const platform::Error&) {
    throw Failure{SVS_ERR_CONFIG};
  }
}

// An absent attribute gives nullopt, so the HttpOptions default stays. A present one must be a
// whole positive decimal: "-5", "0" and "10ms" each throw SVS_ERR_CONFIG.
std::optional<long> positive_attribute(xmlNodePtr node, const char* name) {
  const auto text = platform::attribute(node, name);
  if (!text) return std::nullopt;
  long value = 0;
  const auto result = std::from_chars(text->data(), text->data() + text->size(), value);
  if (result.ec != std::errc() || result.ptr != text->data() + text->size() || value <= 0)
    throw Failure{SVS_ERR_CONFIG};
  return value;
}

// Steps run in this order: read the file, parse the XML, take the url and timeouts, trim the url,
// then probe the server. A failure at any step throws before a context exists.
std::unique_ptr<Connection> connect(const std::filesystem::path& config) {
  std::ifstream in(config, std::ios::binary);
  if (!in) throw Failure{SVS_ERR_CONFIG};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  platform::HttpOptions options;
  std::string url;
  try {
    const auto document = platform::XmlDocument::parse_bytes(bytes.str());
    xmlNodePtr root = document.root();
    // The root must be named SureCryptoCfg and contain a SignServer child; otherwise the result is
    // SVS_ERR_CONFIG.
    xmlNodePtr server = root && platform::name_of(root) == "SureCryptoCfg"
                            ? platform::first_child(root, "SignServer")
                            : nullptr;
    if (server == nullptr) throw Failure{SVS_ERR_CONFIG};
    // A missing url becomes an empty string, which the empty check below rejects.
    url = platform::attribute(server, "url").value_or("");
    if (const auto connect_ms = positive_attribute(server, "connectTimeoutMs"))
      options.connect_timeout = std::chrono::milliseconds(*connect_ms);
    if (const auto read_ms = positive_attribute(server, "readTimeoutMs"))
      options.read_timeout = std::chrono::milliseconds(*read_ms);
  } catch (const platform::Error&) {
    throw Failure{SVS_ERR_CONFIG};
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (url.empty()) throw Failure{SVS_ERR_CONFIG};
  auto connection = std::make_unique<Connection>(Connection{url, platform::HttpClient(options)});
  try {
    // A transport error or any status other than 200 gives SVS_ERR_CONNECT. The unique_ptr then
    // frees the connection as the Failure propagates.
    if (connection->http.get(url + "/status").status != 200) throw Failure{SVS_ERR_CONNECT};
  } catch (const platform::Error&) {
    throw Failure{SVS_ERR_CONNECT};
  }
  return connection;
}

// The error code a failing answer carries; a server that is away counts as unreachable.
int32_t code_of(const platform::HttpResponse& response) {
  // A body that is exactly a nonzero decimal number is taken as the server's error code. Otherwise
  // 502, 503 or 504 mean unreachable; for example, a 503 with an HTML body gives SVS_ERR_CONNECT,
  // and a 500 with an empty body gives SVS_ERR_SERVER.
  int32_t code = 0;
  const auto& body = response.body;
  const auto result = std::from_chars(body.data(), body.data() + body.size(), code);
  if (result.ec == std::errc() && result.ptr == body.data() + body.size() && code != SVS_OK) return code;
  if (response.status == 502 || response.status == 503 || response.status == 504) return SVS_ERR_CONNECT;
  return SVS_ERR_SERVER;
}

// Only transport failures become SVS_ERR_CONNECT here; the HTTP status is left for the caller to
// judge.
platform::HttpResponse post(Connection& connection, const std::string& path, std::string_view body) {
  try {
    return connection.http.post(connection.url + path, body, {"Content-Type: application/octet-stream"});
  } catch (const platform::Error&) {
    throw Failure{SVS_ERR_CONNECT};
  }
}

}  // namespace

extern "C" {

int32_t SVS_InitServerConnect(void** context, const char* config_path) {
  return guarded([&] {
    // When connecting fails, *context is not assigned and keeps whatever it held before the call.
    if (context == nullptr || config_path == nullptr) return int32_t{SVS_ERR_PARAM};
    *context = connect(resolve_config_path(config_path)).release();
    return int32_t{SVS_OK};
  });
}

int32_t SVS_FinalizeServerConnect(void** context) {
  return guarded([&] {
    if (context == nullptr) return int32_t{SVS_ERR_PARAM};
    // The pointer is nulled after deletion, so a second finalize on the same variable answers
    // SVS_ERR_NOT_CONNECTED.
    if (*context == nullptr) return int32_t{SVS_ERR_NOT_CONNECTED};
    delete static_cast<Connection*>(*context);
    *context = nullptr;
    return int32_t{SVS_OK};
  });
}

int32_t SVS_PKCS7SignData(void* context, int32_t detached, const char* cert_id, int32_t algorithm,
                          const unsigned char* data, int32_t data_length, unsigned char* signature,
                          int32_t* signature_length) {
  return guarded([&] {
    if (context == nullptr) return int32_t{SVS_ERR_NOT_CONNECTED};
    // A null data pointer is allowed only with length 0, and a null signature buffer only with
    // capacity 0. The algorithm is passed on unchecked, so any refusal of it comes back from the
    // server as its code.
    if (cert_id == nullptr || signature_length == nullptr || data_length < 0 || *signature_length < 0 ||
        (data == nullptr && data_length > 0) || (signature == nullptr && *signature_length > 0) ||
        (detached != 0 && detached != 1)) {
      return int32_t{SVS_ERR_PARAM};
    }
    auto& connection = *static_cast<Connection*>(context);
    // The certificate id is percent-encoded as raw GBK bytes. For example, "A1B2C3" with detached
    // 0 and algorithm 17 gives "/sign?certId=A1B2C3&detached=0&algorithm=17".
    const std::string path = "/sign?certId=" + platform::percent_encode(cert_id) +
                             "&detached=" + std::to_string(detached) +
                             "&algorithm=" + std::to_string(algorithm);
    const auto response =
        post(connection, path,
             std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(data_length)));
    if (response.status != 200) return code_of(response);
    // The body is the DER signature itself; an empty one, or one too long to report in an int32,
    // counts as an unexpected answer.
    if (response.body.empty() || response.body.size() > static_cast<size_t>(INT32_MAX))
      return int32_t{SVS_ERR_SERVER};
    const auto length = static_cast<int32_t>(response.body.size());
    // When the signature is too long, nothing is copied and the caller learns the size to retry
    // with.
    if (length > *signature_length) {
      *signature_length = length;
      return int32_t{SVS_ERR_BUFFER_TOO_SMALL};
    }
    std::copy(response.body.begin(), response.body.end(), signature);
    *signature_length = length;
    return int32_t{SVS_OK};
  });
}

int32_t SVS_PKCS7VerifyData(void* context, int32_t detached, int32_t reserved, const unsigned char* data,
                            int32_t data_length, const unsigned char* signature, int32_t signature_length) {
  return guarded([&] {
    if (context == nullptr) return int32_t{SVS_ERR_NOT_CONNECTED};
    // Only the attached form is accepted, so every content argument must be absent; only the
    // signature bytes are posted.
    if (detached != 0 || reserved != 0 || data != nullptr || data_length != 0 || signature_length < 0 ||
        (signature == nullptr && signature_length > 0)) {
      return int32_t{SVS_ERR_PARAM};
    }
    auto& connection = *static_cast<Connection*>(context);
    const auto response = post(
        connection, "/verify",
        std::string_view(reinterpret_cast<const char*>(signature), static_cast<size_t>(signature_length)));
    if (response.status != 200) return code_of(response);
    // Only a body of exactly "0" means valid. Any other 200 body goes through code_of, and one
    // that is not a number gives SVS_ERR_SERVER.
    if (response.body == "0") return int32_t{SVS_OK};
    return code_of(response);
  });
}

}  // extern "C"
