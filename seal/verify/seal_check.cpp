/*
 * Checks a seal record either locally, against its issuer signature and the trust anchors, or by
 * asking the seal server. Which path is taken depends only on whether a verify address is stored
 * after the given one has been applied.
 */
#include "seal/verify/seal_check.h"

#include "seal/records/seal_codec.h"
#include "seal/server/seal_server_pages.h"
#include "seal/server/verify_address.h"
#include "seal/verify/server_verdict.h"
#include "seal/verify/signature_check.h"

namespace seal::verify {

std::int32_t check_seal_locally(const SealRecord& seal, const TrustAnchors& anchors) {
  // Before any parsing, a signature length that is zero, negative or larger than the fixed field
  // is refused.
  if (seal.issuer_signature_length <= 0 ||
      static_cast<std::size_t>(seal.issuer_signature_length) > sizeof seal.issuer_signature) {
    return CSS_ERR_SIGNATURE_FORMAT;
  }
  const std::span<const std::uint8_t> blob(seal.issuer_signature, static_cast<std::size_t>(seal.issuer_signature_length));
  // The issuer signs the encoding made without its own signature, so that is the data the
  // signature is checked over.
  const auto signed_part = records::encode_seal(seal, false);
  const SignatureCheck checked = check_signature(blob, std::span<const std::uint8_t>(signed_part));
  if (checked.code != CSS_OK) return checked.code;
  // A signature that checks out still fails unless the trust anchors admit its signing
  // certificate.
  return anchors.admits(checked.certificate, blob) ? CSS_OK : CSS_ERR_SEAL_ISSUER_SIGNATURE;
}

std::int32_t check_seal(const SealRecord& seal, const char* address, std::optional<std::string_view> key_name,
                        const TrustAnchors* anchors) {
  // An empty signature fails before the address is stored or any server is asked.
  if (seal.issuer_signature_length == 0) return CSS_ERR_SIGNATURE_FORMAT;
  if (address != nullptr && *address != '\0') server::verify_address().store_normalised(address);

  if (server::verify_address().empty()) {
    // Without caller-given anchors, the anchors are loaded for each call.
    return check_seal_locally(seal, anchors != nullptr ? *anchors : TrustAnchors::load());
  }

  const auto encoding = records::encode_seal(seal, true);
  const ServerVerdict verdict = ask_seal_server(server::kVerifyStampPage, server::verify_stamp_body(encoding, key_name));
  switch (verdict.kind) {
    case ServerVerdict::Kind::ExchangeFailed: return verdict.status;
    case ServerVerdict::Kind::Accepted:
      if (auto time = server::reply_server_time(verdict.reply)) server::server_time() = std::move(*time);
      return CSS_OK;
    case ServerVerdict::Kind::Rejected: break;
  }
  show_rejection(verdict, kSealRejectedTitle);
  return CSS_ERR_SERVER_REJECTED;
}

}  // namespace seal::verify
