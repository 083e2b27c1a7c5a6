#include "seal/signing/data_signing.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "seal/include/pelorfin.h"
#include "seal/keys/stamp_store.h"
#include "seal/records/date_text.h"
#include "seal/records/seal_codec.h"
#include "seal/server/seal_http_client.h"
#include "seal/server/seal_server_pages.h"
#include "seal/server/verify_address.h"
#include "seal/signing/signing_context.h"
#include "seal/signing/validity.h"
#include "seal/verify/seal_check.h"

namespace seal::signing {
namespace {

constexpr size_t kSealReadCapacity = 65536;

// The last seal that passed the local check: its encoding and the reading of the trust anchors
// it passed under. That check depends on nothing else, so the same bytes under the same anchors
// need not be checked again; a change of the trust setting or of the bundle's content checks
// anew. Checks at the seal server are never skipped (the server may refuse a seal it accepted
// before).
struct AcceptedSeal {
  std::vector<uint8_t> encoding;
  std::string trust;
};
AcceptedSeal& locally_accepted_seal() {
  static AcceptedSeal accepted;
  return accepted;
}

std::function<std::time_t()>& local_clock() {
  static std::function<std::time_t()> clock;
  return clock;
}

records::DateTime local_now() {
  const std::time_t now = local_clock() ? local_clock()() : std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

template <size_t N>
std::string_view field_text(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

}  // namespace

void set_local_clock(std::function<std::time_t()> clock) { local_clock() = std::move(clock); }

void forget_checked_seals() { locally_accepted_seal() = AcceptedSeal{}; }

int32_t sign_data(std::span<const uint8_t> data, const char* stamp_id, const char* verify_address,
                  std::vector<uint8_t>& out) {
  out.clear();
  if (stamp_id == nullptr || *stamp_id == '\0') return CSS_ERR_SEAL_ID;

  // 1. The seal from the key.
  std::vector<uint8_t> encoded;
  int32_t rc = keys::stamp_store().ReadStampObject(0, stamp_id, encoded);
  if (rc != 0) return rc;
  if (encoded.size() > kSealReadCapacity) return CSS_ERR_NO_MEMORY;
  auto seal = std::make_unique<SealRecord>();
  rc = records::parse_seal(encoded, *seal);
  if (rc < 0) return rc;

  // 2. The signer.
  SigningContext& signer = signing_context();
  int32_t capacity = 0;
  std::string subject;
  rc = signer.PrepareSigner(capacity, &subject);
  if (rc != 0) return rc;
  if (capacity <= 0) return CSS_ERR_KEY_UNKNOWN;

  // 3. The seal check, which brings the server's time when a server is asked.
  if (verify_address != nullptr && *verify_address != '\0') server::verify_address().store_normalised(verify_address);
  server::server_time().reset();
  const bool bjca = keys::key_middleware().state().kind == keys::MiddlewareKind::Bjca;
  const bool local = server::verify_address().empty();
  const std::span<const uint8_t> seal_bytes(encoded);
  AcceptedSeal& accepted = locally_accepted_seal();
  const verify::TrustAnchors anchors = local ? verify::TrustAnchors::load() : verify::TrustAnchors();
  if (!local || accepted.trust != anchors.identity() ||
      !std::equal(seal_bytes.begin(), seal_bytes.end(), accepted.encoding.begin(), accepted.encoding.end())) {
    accepted = AcceptedSeal{};
    rc = verify::check_seal(*seal, nullptr, bjca ? std::string_view() : std::string_view(subject), &anchors);
    if (rc != 0) return rc;
    if (local) accepted = {{seal_bytes.begin(), seal_bytes.end()}, anchors.identity()};
  }

  // 4. Validity at that time.
  std::optional<records::DateTime> now;
  if (server::server_time()) now = records::read_date_text(*server::server_time());
  if (!now) now = local_now();
  const auto from = records::read_date_text(field_text(seal->valid_from));
  const auto to = records::read_date_text(field_text(seal->valid_to));
  if (!from || !to) return CSS_ERR_SEAL_FORMAT;
  rc = check_validity(*now, *from, *to);
  if (rc != 0) return rc;

  // 5. The signature over data, signing time and seal.
  const std::string signing_time = records::format_date_text(*now);
  std::vector<uint8_t> content(data.begin(), data.end());
  content.insert(content.end(), signing_time.begin(), signing_time.end());
  const std::vector<uint8_t> seal_encoding = records::encode_seal(*seal, true);
  content.insert(content.end(), seal_encoding.begin(), seal_encoding.end());
  std::vector<uint8_t> signature;
  rc = signer.Sign(content, capacity, signature);
  if (rc != 0) return rc;
  if (signature.empty() || signature.size() > kSignatureLimit) return CSS_ERR_KEY_UNKNOWN;
  std::vector<uint8_t> certificate = signer.SignerCertificate();
  if (certificate.size() > sizeof(SignedSeal::signer_certificate)) certificate.clear();

  // 6. The stamping log; its outcome does not change the stamping.
  if (!server::verify_address().empty()) {
    try {
      server::exchange_with_page(server::kAddSealLogPage,
                                 server::add_seal_log_body(subject, field_text(seal->seal_id), field_text(seal->seal_name)));
    } catch (const std::exception&) {
    }
  }

  // 7. The signed seal.
  auto signed_seal = std::make_unique<SignedSeal>();
  std::memset(signed_seal.get(), 0, sizeof(SignedSeal));
  signed_seal->version = 2;
  signed_seal->seal = *seal;
  std::memcpy(signed_seal->signing_time, signing_time.data(),
              std::min(signing_time.size(), sizeof signed_seal->signing_time - 1));
  std::memcpy(signed_seal->signer_certificate, certificate.data(), certificate.size());
  signed_seal->signer_certificate_length = static_cast<int32_t>(certificate.size());
  std::memcpy(signed_seal->signature, signature.data(), signature.size());
  signed_seal->signature_length = static_cast<int32_t>(signature.size());
  out = records::encode_signed_seal(*signed_seal, true);
  if (out.size() > sizeof(SignedSeal)) {
    out.clear();
    return CSS_ERR_KEY_UNKNOWN;
  }
  return 0;
}

}  // namespace seal::signing
