// Feeds arbitrary bytes to the seal and signed-seal parsers and re-encodes what parses. The
// sanitizers watch every read; a parse must never claim more bytes than it was given. (A parsed
// record need not round-trip: a four-byte version such as 0x103 is written as its low byte.)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/base/error.h"
#include "seal/records/seal_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace seal::records;
  const std::span<const std::uint8_t> input(data, size);

  auto seal = std::make_unique<SealRecord>();
  const std::int32_t consumed = parse_seal(input, *seal);
  if (consumed > static_cast<std::int32_t>(size)) std::abort();
  if (consumed > 0) {
    const auto encoding = encode_seal(*seal, true);
    auto again = std::make_unique<SealRecord>();
    if (parse_seal(encoding, *again) > static_cast<std::int32_t>(encoding.size())) std::abort();
  }

  auto signed_seal = std::make_unique<SignedSeal>();
  const std::int32_t signed_consumed = parse_signed_seal(input, *signed_seal);
  if (signed_consumed > static_cast<std::int32_t>(size)) std::abort();
  if (signed_consumed > 0) {
    try {
      encode_signed_seal(*signed_seal, true);
    } catch (const platform::Error&) {
      // Refused records are fine; reading outside them is not.
    }
  }
  return 0;
}
