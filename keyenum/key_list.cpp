/*
 * Answers the two key questions over the platform's CSP layer. probe_key only opens a context on
 * the first candidate provider. list_keys picks a provider, verifies the PIN, enumerates the
 * containers and hands each one to read_container, which reads the signature key's certificate and
 * appends its GBK user name and hex serial to the shared KeyLists. Each failure is caught as
 * platform::Error, traced and turned into its own result code. The first failing container ends
 * the listing, and whatever earlier containers appended stays.
 */
#include "keyenum/key_list.h"

#include <optional>
#include <vector>

#include "keyenum/certificate_texts.h"
#include "keyenum/kestra.h"
#include "keyenum/provider_choice.h"
#include "keyenum/trace.h"
#include "platform/codepage/codepage.h"
#include "platform/csp/certificate.h"
#include "platform/csp/csp.h"

namespace kestra {
namespace {

namespace csp = platform::csp;

// Largest certificate read_container accepts, in bytes: an empty certificate, or one of 4097 bytes
// or more, is reported as unreadable.
constexpr size_t kCertificateCapacity = 4096;
// User names are cut to this many bytes after their conversion to GBK.
constexpr size_t kUserNameLimit = 254;

// The platform's "last error" of a failed call, printed with %d.
int32_t last_error_of(const platform::Error& e) {
  // A CSP error carries the provider's own code; any other platform::Error is reported as
  // kNteFail.
  if (auto* csp_error = dynamic_cast<const csp::CspError*>(&e))
    return static_cast<int32_t>(csp_error->code());
  return static_cast<int32_t>(csp::kNteFail);
}

// Candidate provider names, or an empty list when the providers cannot be listed, so both callers
// treat a listing failure like having no provider at all.
std::vector<std::string> installed_candidates() {
  try {
    return candidate_providers(csp::list_providers());
  } catch (const platform::Error&) {
    return {};
  }
}

// One container's certificate texts, or the result code that ends the listing.
int32_t read_container(const std::string& provider, const std::string& container, KeyLists& lists,
                       bool last) {
  // Held in an optional because acquire may throw, and the context has to outlive the try block.
  std::optional<csp::CspContext> context;
  try {
    context = csp::CspContext::acquire(provider, container);
  } catch (const platform::Error&) {
    trace("[" + provider + "]------CryptAcquireContext失败！\n");
    return KESTRA_CONTAINER_UNAVAILABLE;
  }
  trace("[" + container + "]------open container ok\n");

  std::vector<uint8_t> der;
  {
    std::optional<csp::CspKey> key;
    try {
      key = context->user_key(csp::kAtSignature);
    } catch (const platform::Error&) {
      trace("CSP获取密钥句柄失败\n");
      return KESTRA_CERTIFICATE_UNREADABLE;
    }
    try {
      der = key->certificate();
    } catch (const platform::Error&) {
      // A failed read is folded into the empty case, so both end in the same code below.
      der.clear();
    }
    if (der.empty() || der.size() > kCertificateCapacity) {
      trace("CSP得到密钥参数失败\n");
      return KESTRA_CERTIFICATE_UNREADABLE;
    }
  }  // the key handle is destroyed here; that cannot fail on this platform

  csp::CertificatePtr certificate;
  try {
    certificate = csp::decode_certificate(der);
  } catch (const platform::Error&) {
    trace("解析证书失败\n");
    return KESTRA_CERTIFICATE_INVALID;
  }
  std::string serial = sn_text(csp::serial_number_stored(certificate.get()));
  std::optional<std::vector<uint8_t>> key_id;
  try {
    key_id = csp::authority_key_identifier(certificate.get());
    if (!key_id) {
      trace("证书属性不存在\n");
      return KESTRA_CERTIFICATE_INVALID;
    }
  } catch (const platform::Error&) {
    return KESTRA_CERTIFICATE_INVALID;
  }
  std::string user_name_utf8 = csp::simple_display_name(certificate.get());
  std::string user_name = cut_gbk(platform::utf8_to_gbk(user_name_utf8), kUserNameLimit);

  // The separator is appended after each entry, so containers a and b give "name_a,name_b", and if
  // b fails, "name_a," stays behind.
  lists.names += user_name;
  lists.serials += serial;
  trace(">>>>>>>>>>>>>证书信息\n");
  trace("keyID=" + key_id_text(*key_id) + "\n");
  // user_name is GBK at this point, but trace expects UTF-8 and converts again only when the
  // locale is GBK.
  trace("userName=" + platform::gbk_to_utf8(user_name) + "\n");
  trace("SN=" + serial + "\n");
  if (!last) {
    lists.names += ',';
    lists.serials += ',';
  }
  context->release();
  trace("\n");
  return KESTRA_OK;
}

}  // namespace

int32_t probe_key() {
  auto candidates = installed_candidates();
  if (candidates.empty()) return KESTRA_NO_KEY;
  try {
    // Released again at once: a context kept open would hold the token for nothing.
    csp::CspContext::acquire(candidates.front(), "");
    return KESTRA_OK;
  } catch (const platform::Error&) {
    return KESTRA_NO_KEY;
  }
}

int32_t list_keys(KeyLists& lists, std::string_view pin) {
  // Reset first, so every early return that comes before a container is read leaves both lists
  // empty.
  lists = KeyLists{};
  trace(stage_banner(1, "获取Provider"));
  auto candidates = installed_candidates();
  if (candidates.empty()) {
    trace("获取注册表中的Provider失败\n");
    return KESTRA_NO_PROVIDER;
  }
  for (const std::string& name : candidates)
    if (is_haitai_30634(name)) trace(name + "\n");
  const std::string provider = candidates[chosen_provider(candidates)];

  trace(stage_banner(2, "取出Container"));
  std::optional<csp::CspContext> context;
  try {
    context = csp::CspContext::acquire(provider, "");
  } catch (const platform::Error& e) {
    trace("[" + provider + "]------CryptAcquireContext失败！---" +
          std::to_string(last_error_of(e)) + "\n");
    return KESTRA_PROVIDER_UNAVAILABLE;
  }
  try {
    context->set_pin(csp::kPpSignaturePin, pin);
  } catch (const platform::Error&) {
    trace("验证pin码失败！");
    return KESTRA_PIN_REJECTED;
  }
  trace("验证pin码成功！");
  trace(provider + "---ok\n");

  std::vector<std::string> containers;
  try {
    std::optional<std::string> name = context->next_container(true);
    // A key with no container at all is reported as a CspError with kErrorNoMoreItems.
    if (!name) throw csp::CspError(csp::kErrorNoMoreItems, "the key holds no container");
    for (; name; name = context->next_container(false)) {
      trace("[" + *name + "]\n");
      // Containers whose name contains this text are traced but not listed.
      if (name->find("My Key Container") == std::string::npos) containers.push_back(*name);
    }
  } catch (const platform::Error& e) {
    trace("[" + provider + "]CryptGetProvParam失败！--" + std::to_string(last_error_of(e)) + "\n");
    return KESTRA_CONTAINERS_UNREADABLE;
  }
  // The token context stays open until the containers are read: their contexts then share its
  // loaded module instead of loading and initialising it once per container.
  trace("\n");
  trace(stage_banner(3, "取出Container对应证书"));

  for (size_t i = 0; i < containers.size(); ++i) {
    // The first non-zero code ends the listing; i + 1 == size marks the last container, whose
    // entry gets no trailing comma.
    int32_t rc = read_container(provider, containers[i], lists, i + 1 == containers.size());
    if (rc != KESTRA_OK) return rc;
  }
  context->release();
  return KESTRA_OK;
}

}  // namespace kestra
