#pragma once
// The seal check: is this a seal its issuer signed (locally), or one the seal server accepts?
// The choice is made only by whether a verify address is stored.
//
//  1. A seal without issuer signature is valid nowhere: -36, no server call, and `address` is
//     not stored.
//  2. A non-empty `address` replaces the stored verify address (normalised: "/Seal/testCZ/" is
//     appended when it has no "/testCZ/").
//  3. No address stored: the issuer signature is checked over the seal's encoding without it
//     (check_signature's codes: -36, -33, -32, ...), and, when trust anchors are set
//     (trust_anchors.h), the issuer's certificate must chain to them (else -32).
//  4. An address stored: "verifyStamp.jsp" is asked with the seal's encoding and, when given,
//     the key name. A failed exchange (including one with no reply) returns its status; an
//     acceptance stores the server time it carries and returns 0; a rejection shows the box
//     titled "印章数据校验失败" and returns -53.

#include <cstdint>
#include <optional>
#include <string_view>

#include "seal/include/pelorfin.h"
#include "seal/verify/trust_anchors.h"

namespace seal::verify {

// `anchors`: a reading of the trust anchors to use; null reads them afresh.
std::int32_t check_seal(const SealRecord& seal, const char* address, std::optional<std::string_view> key_name,
                        const TrustAnchors* anchors = nullptr);

// Step 3 alone: the local check of the issuer signature and its chain.
std::int32_t check_seal_locally(const SealRecord& seal, const TrustAnchors& anchors);

}  // namespace seal::verify
