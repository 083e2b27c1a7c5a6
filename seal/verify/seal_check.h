#pragma once
// The seal check: is this a seal its issuer signed (locally), or one the seal server accepts?
// The choice is made only by whether a verify address is stored.
//
//  1. A seal without issuer signature passes at once (0): no server call, no local check, and
//     `address` is not stored.
//  2. A non-empty `address` replaces the stored verify address (normalised: "/Seal/testCZ/" is
//     appended when it has no "/testCZ/").
//  3. No address stored: the issuer signature is checked over the seal's encoding without it;
//     the signature check's result is returned (check_signature).
//  4. An address stored: "verifyStamp.jsp" is asked with the seal's encoding and, when given,
//     the key name. A failed exchange (including one with no reply) returns its status; an
//     acceptance stores the server time it carries and returns 0; a rejection shows the box
//     titled "印章数据校验失败" and returns -53.

#include <cstdint>
#include <optional>
#include <string_view>

#include "seal/include/pelorfin.h"

namespace seal::verify {

std::int32_t check_seal(const SealRecord& seal, const char* address, std::optional<std::string_view> key_name);

}  // namespace seal::verify
