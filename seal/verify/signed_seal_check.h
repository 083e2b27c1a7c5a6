#pragma once
// Verification of signed seals: was this data signed with this seal? The flows behind
// CSS_VerifyData, CSS_VerifyDataEx and CSS_VerifyData2.
//
// With a verify address stored, the seal server decides ("verifySign.jsp" with the data and the
// signed seal exactly as passed) and nothing is checked locally. Without one, the signature is
// checked over the content the signer signed: the data, the signing time text and the seal's
// encoding with its issuer signature; its result is reported as for signed seals (-45, -47,
// -46, see signature_check.h). A rejection by the server shows the box titled
// "原文数据签名校验失败" and gives -53.
//
// The picture variants also draw the seal (draw_seal_image.h), as valid when the check passed
// or the server could not be reached (the result still reports the exchange failure), as invalid
// when it was rejected or failed locally.

#include <cstdint>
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

// CSS_VerifyDataEx; `image`/`image_length` as DrawSealImage takes them (both non-null).
std::int32_t verify_signed_seal_ex(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signed_seal,
                                   unsigned char* image, std::int32_t* image_length);

// CSS_VerifyData2 after its argument checks: `box` is the caller's, `font_name` GBK.
std::int32_t verify_signed_seal_2(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signed_seal,
                                  unsigned char* image, std::int32_t* image_length, const image::TextBox& box,
                                  std::string_view font_name, std::uint32_t color);

}  // namespace seal::verify
