/*
 * Decides whether data was signed with a signed seal, either by asking the seal server when a
 * verify address is stored or by checking locally. parse turns the raw bytes into a heap
 * SignedSeal. local_check runs the signature, seal, owner and anchor checks in that order and
 * stops at the first failure. The picture variants build a PictureStyle from the seal or from the
 * caller, and check_and_draw makes the same decision and draws the seal as valid only on success.
 * signed_content rebuilds the bytes the signer signed.
 */
#include "seal/verify/signed_seal_check.h"

#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "seal/records/seal_codec.h"
#include "seal/server/seal_server_pages.h"
#include "seal/server/verify_address.h"
#include "seal/verify/server_verdict.h"
#include "seal/verify/owner_name.h"
#include "seal/verify/seal_check.h"
#include "seal/verify/signature_check.h"
#include "seal/verify/trust_anchors.h"

namespace seal::verify {
namespace {

constexpr const char* kVerifyFont = "\xCB\xCE\xCC\xE5";  // "宋体" in GBK
// This is the drawing mode used when the signing date goes into the seal's own date box.
constexpr int kDateBoxMode = 3;
// This is the picture_kind whose picture_params hold block handles rather than a date box.
constexpr int kThreeBlockKind = 3;

std::string_view signing_time(const SignedSeal& s) {
  // strnlen stops at the field's end, so a signing time that fills the field without a terminator
  // is still bounded.
  return {s.signing_time, strnlen(s.signing_time, sizeof s.signing_time)};
}

// How a picture variant draws: text, mode, box, font and colour of one export.
struct PictureStyle {
  std::string text;
  int mode = 0;
  image::TextBox box;
  std::string font;
  std::uint32_t color = image::kSealRedColorRef;
};

struct Parsed {
  std::int32_t code;
  std::unique_ptr<SignedSeal> seal;
};

// The signer certificate (DER, from the signature) names the seal's owner as its subject, and is
// the one the signed seal carries when it carries one.
bool signer_is_sealed_owner(const SignedSeal& s, const std::vector<std::uint8_t>& signer) {
  // The stored length is clamped to the field size, so a negative length reads as 0 and an
  // oversized one as the full field.
  const auto carried = static_cast<std::size_t>(
      std::clamp<std::int32_t>(s.signer_certificate_length, 0, sizeof s.signer_certificate));
  // A carried certificate must equal the signer's DER byte for byte, length included. A seal that
  // carries none skips this comparison.
  if (carried != 0 && !std::equal(signer.begin(), signer.end(), s.signer_certificate, s.signer_certificate + carried)) {
    return false;
  }
  const unsigned char* p = signer.data();
  // A DER that does not parse gives a null certificate and so a false answer.
  std::unique_ptr<X509, decltype(&X509_free)> certificate(d2i_X509(nullptr, &p, static_cast<long>(signer.size())),
                                                          X509_free);
  const auto owner_length = static_cast<std::size_t>(
      std::clamp<std::int32_t>(s.seal.owner_name_length, 0, sizeof s.seal.owner_name));
  return certificate && subject_is_owner(X509_get_subject_name(certificate.get()), {s.seal.owner_name, owner_length});
}

Parsed parse(std::span<const std::uint8_t> bytes) {
  // The record is allocated even on failure, so Parsed.seal is never null.
  auto seal = std::make_unique<SignedSeal>();
  if (bytes.empty()) return {CSS_ERR_SIGNED_SEAL_FORMAT, std::move(seal)};
  const std::int32_t code = records::parse_signed_seal(bytes, *seal);
  // Every non-negative parser result becomes CSS_OK. Negative results are passed on as they are.
  return {code < 0 ? code : CSS_OK, std::move(seal)};
}

// The local check of a signed seal: the signature over data, signing time and seal; the seal
// itself (issuer signature and chain); the signer is the seal's owner, holds the certificate the
// signed seal carries, and chains to the trust anchors.
std::int32_t local_check(std::span<const std::uint8_t> data, const SignedSeal& s) {
  // Anchors are loaded on every check, so a changed bundle takes effect at the next call.
  const TrustAnchors anchors = TrustAnchors::load();
  const auto content = signed_content(data, s);
  const auto length = static_cast<std::size_t>(std::clamp<std::int32_t>(s.signature_length, 0, sizeof s.signature));
  const std::span<const std::uint8_t> blob(s.signature, length);
  const SignatureCheck signature = check_signature(blob, std::span<const std::uint8_t>(content));
  // Signature failures are remapped for signed seals. For example, -33 (the content is not the
  // data's digest) becomes -47.
  if (signature.code != CSS_OK) return signed_seal_result(signature.code);
  const std::int32_t seal_result = check_seal_locally(s.seal, anchors);
  // The seal check's result goes through the same mapping, and codes outside it pass unchanged.
  if (seal_result != CSS_OK) return signed_seal_result(seal_result);
  if (!signer_is_sealed_owner(s, signature.certificate)) return CSS_ERR_SEAL_SIGNATURE_INVALID;
  // The signer is held against the anchors only after every earlier check has passed. A failure
  // here gives -46, as an owner mismatch does.
  return anchors.admits(signature.certificate, blob) ? CSS_OK : CSS_ERR_SEAL_SIGNATURE_INVALID;
}

image::SealPicture draw(const SignedSeal& s, bool valid, const PictureStyle& style) {
  return image::draw_seal_picture(s.seal, valid, style.text, style.mode, &style.box, style.font, style.color);
}

// drawing_failure_answers defaults to true. Callers pass false only for a failed local check or an
// unsigned seal, so those check codes survive a drawing failure.
CheckedPicture drawn(std::int32_t code, image::SealPicture picture, bool drawing_failure_answers = true) {
  return {code, std::move(picture), drawing_failure_answers};
}

// The common part of the two picture variants once the signed seal is parsed.
CheckedPicture check_and_draw(std::span<const std::uint8_t> data, std::span<const std::uint8_t> bytes,
                              const SignedSeal& s, const PictureStyle& style) {
  if (!server::verify_address().empty()) {
    // The server gets the data and the signed seal bytes exactly as passed, not the rebuilt signed
    // content.
    const ServerVerdict verdict = ask_seal_server(server::kVerifySignPage, server::verify_sign_body(data, bytes));
    switch (verdict.kind) {
      // Not verified: the picture must not look like a valid seal.
      case ServerVerdict::Kind::ExchangeFailed: return drawn(verdict.status, draw(s, false, style));
      case ServerVerdict::Kind::Accepted: return drawn(CSS_OK, draw(s, true, style));
      case ServerVerdict::Kind::Rejected: break;
    }
    show_rejection(verdict, kSignedSealRejectedTitle);
    // The rejection is shown to the user before the invalid picture is drawn.
    return drawn(CSS_ERR_SERVER_REJECTED, draw(s, false, style));
  }
  const std::int32_t result = local_check(data, s);
  if (result == CSS_OK) return drawn(CSS_OK, draw(s, true, style));
  // Passing false keeps the local failure code as the answer even if drawing fails.
  return drawn(result, draw(s, false, style), false);
}

}  // namespace

std::vector<std::uint8_t> signed_content(std::span<const std::uint8_t> data, const SignedSeal& s) {
  // The order matters: data, then the signing time without its terminator, then the seal encoded
  // with its issuer signature. Any change to it makes existing signatures fail.
  std::vector<std::uint8_t> content(data.begin(), data.end());
  const std::string_view time = signing_time(s);
  content.insert(content.end(), time.begin(), time.end());
  const auto seal = records::encode_seal(s.seal, true);
  content.insert(content.end(), seal.begin(), seal.end());
  return content;
}

std::string short_signing_date(const SignedSeal& s) {
  const std::string_view time = signing_time(s);
  const auto part = [&](std::size_t from, std::size_t length) {
    return from < time.size() ? std::string(time.substr(from, length)) : std::string();
  };
  // A dashed time of the form YYYY-MM-DD takes month from offset 5 and day from 8, and a compact
  // YYYYMMDD takes them from 4 and 6. part returns empty past the end, so an empty time yields
  // "--".
  const bool dashed = time.size() > 4 && time[4] == '-';
  return part(0, 4) + "-" + part(dashed ? 5 : 4, 2) + "-" + part(dashed ? 8 : 6, 2);
}

std::int32_t verify_signed_seal(std::span<const std::uint8_t> data, std::span<const std::uint8_t> bytes) {
  const Parsed parsed = parse(bytes);
  if (parsed.code != CSS_OK) return parsed.code;
  const SignedSeal& s = *parsed.seal;
  // A signed seal without a signature is refused before the server is asked or anything is checked
  // locally.
  if (s.signature_length == 0) return CSS_ERR_DATA_SIGNATURE_FORMAT;
  if (server::verify_address().empty()) return local_check(data, s);

  const ServerVerdict verdict = ask_seal_server(server::kVerifySignPage, server::verify_sign_body(data, bytes));
  switch (verdict.kind) {
    // The exchange failure's own status code is returned as it is.
    case ServerVerdict::Kind::ExchangeFailed: return verdict.status;
    case ServerVerdict::Kind::Accepted: return CSS_OK;
    case ServerVerdict::Kind::Rejected: break;
  }
  show_rejection(verdict, kSignedSealRejectedTitle);
  return CSS_ERR_SERVER_REJECTED;
}

CheckedPicture verify_signed_seal_ex(std::span<const std::uint8_t> data, std::span<const std::uint8_t> bytes) {
  const Parsed parsed = parse(bytes);
  if (parsed.code != CSS_OK) return {parsed.code, std::nullopt};
  const SignedSeal& s = *parsed.seal;
  PictureStyle style;
  style.font = kVerifyFont;
  // The date box of an integer-form seal: left, top, height, width. (In a kind-3 seal those slots
  // hold block handles, not a box.)
  const std::int32_t* box = s.seal.picture_params;
  // Only a seal that is not kind 3 and has a nonzero height and width gets the date. Otherwise the
  // default mode 0 and empty text are drawn.
  if (s.seal.picture_kind != kThreeBlockKind && box[2] != 0 && box[3] != 0) {
    style.mode = kDateBoxMode;
    // The slots are left, top, height, width, and the box becomes left, top, left+width,
    // top+height. For example, slots {10, 20, 30, 40} give {10, 20, 50, 50}.
    style.box = {box[0], box[1], box[0] + box[3], box[1] + box[2]};
    style.text = short_signing_date(s);
  }
  return check_and_draw(data, bytes, s, style);
}

CheckedPicture verify_signed_seal_2(std::span<const std::uint8_t> data, std::span<const std::uint8_t> bytes,
                                    const image::TextBox& box, std::string_view font_name, std::uint32_t color) {
  const Parsed parsed = parse(bytes);
  if (parsed.code != CSS_OK) return {parsed.code, std::nullopt};
  const SignedSeal& s = *parsed.seal;
  PictureStyle style;
  // The full signing time is drawn only when time_display_flag is 0.
  style.text = s.seal.time_display_flag == 0 ? std::string(signing_time(s)) : std::string();
  style.box = box;
  style.font = std::string(font_name);
  style.color = color;
  // Unlike the Ex variant, an unsigned seal still gets an invalid picture here, and its code is
  // kept even if drawing fails.
  if (s.signature_length == 0) return drawn(CSS_ERR_DATA_SIGNATURE_FORMAT, draw(s, false, style), false);
  return check_and_draw(data, bytes, s, style);
}

}  // namespace seal::verify
