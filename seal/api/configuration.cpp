#include "seal/api/configuration.h"

#include <exception>

#include "platform/paths/paths.h"
#include "seal/server/verify_address.h"
#include "seal/verify/trust_anchors.h"

namespace seal::api {
namespace {

constexpr std::string_view kTrustAnchorsKey = "TRUST_ANCHORS=";

void load_configuration() {
  const std::filesystem::path system_dir = platform::machine().system_dir;
  const auto bytes = server::read_configuration(system_dir);
  if (!bytes) return;
  if (auto address = server::verify_address_from_ini(*bytes)) server::verify_address().store(*address);
  // A named bundle is kept even when its value is empty or names nothing readable: the local
  // checks then fail rather than run without the anchors the machine asked for.
  if (auto bundle = server::ini_value(*bytes, kTrustAnchorsKey)) {
    const auto end = bundle->find_last_not_of(" \t");
    bundle->erase(end == std::string::npos ? 0 : end + 1);
    verify::set_trust_bundle(bundle->empty() ? std::filesystem::path() : system_dir / *bundle);
  }
}

}  // namespace

void ensure_configuration_loaded() {
  static const std::exception_ptr failure = []() -> std::exception_ptr {
    try {
      load_configuration();
      return nullptr;
    } catch (...) {
      return std::current_exception();
    }
  }();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace seal::api
