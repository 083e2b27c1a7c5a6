// Any bytes as a signature blob: the signature check answers a result code, with and without
// data, and never reads past the blob.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "seal/verify/signature_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t voucher[] = {'v', 'o', 'u', 'c', 'h', 'e', 'r'};
  seal::verify::check_signature({data, size}, std::nullopt);
  seal::verify::check_signature({data, size}, std::span<const std::uint8_t>(voucher));
  return 0;
}
