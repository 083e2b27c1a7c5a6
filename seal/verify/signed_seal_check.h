#pragma once
// Verification of signed seals: was this data signed with this seal? The flows behind
// CSS_VerifyData, CSS_VerifyDataEx and CSS_VerifyData2.
//
// With a verify address stored, the seal server decides ("verifySign.jsp" with the data and the
// signed seal exactly as passed) and nothing is checked locally. Without one, everything is
// checked locally, and the first failure is reported as for signed seals (-45, -47, -46, see
// signature_check.h):
//  1. the signature over the content the signer signed: the data, the signing time text and the
//     seal's encoding with its issuer signature;
//  2. the seal inside: its issuer signature present and valid, and chained to the trust anchors
//     when they are set (seal_check.h, trust_anchors.h);
//  3. the signer: the signature's certificate is the one the signed seal carries (when it
//     carries one) and its subject is the seal's owner name, compared as names (owner_name.h);
//     a seal with an empty owner name has no owner, so no signer matches it (-46);
//  4. with trust anchors set, the signer's certificate chains to them (-46).
// A rejection by the server shows the box titled "原文数据签名校验失败" and gives -53.
//
// The picture variants also draw the seal (draw_seal_image.h): as valid only when the check
// passed; as invalid when it failed, was rejected, or the server could not be asked (-54, -55).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "seal/include/pelorfin.h"
#include "seal/image/draw_seal_image.h"

namespace seal::verify {

// The content a signed seal's signature covers.
std::vector<std::uint8_t> signed_content(std::span<const std::uint8_t> data, const SignedSeal& signed_seal);

// The date text CSS_VerifyDataEx draws: year, "-", month, "-", day of the signing time (month and
// day from characters 5-6 and 8-9 when character 4 is "-", else from 4-5 and 6-7).
std::string short_signing_date(const SignedSeal& signed_seal);

// CSS_VerifyData.
std::int32_t verify_signed_seal(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signed_seal);

// What a picture variant answers: the check's result and the picture drawn for it.
struct CheckedPicture {
  std::int32_t code = 0;
  // Nothing when the signed seal could not be parsed; else drawn as valid only when the check
  // passed, its code the drawing's result.
  std::optional<image::SealPicture> picture;
  // When the drawing fails (including a picture longer than the caller's buffer takes), its
  // code is the answer instead of `code`: so for a passed check and for the seal server's
  // answers, not for a failed local check or an unsigned seal.
  bool drawing_failure_answers = true;
};

// CSS_VerifyDataEx.
CheckedPicture verify_signed_seal_ex(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signed_seal);

// CSS_VerifyData2 after its argument checks: `box` is the caller's, `font_name` GBK.
CheckedPicture verify_signed_seal_2(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signed_seal,
                                    const image::TextBox& box, std::string_view font_name, std::uint32_t color);

}  // namespace seal::verify
