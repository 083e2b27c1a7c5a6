#include "seal/api/c_boundary.h"

#include <cstring>

namespace seal::api {

std::int32_t copy_out_sized(std::span<const std::uint8_t> bytes, unsigned char* out, std::int32_t* length) {
  if (length == nullptr) return CSS_ERR_GENERAL;
  const auto size = static_cast<std::int32_t>(bytes.size());
  if (out != nullptr && *length < size) {
    *length = size;
    return CSS_ERR_NO_MEMORY;
  }
  if (out != nullptr && size > 0) std::memcpy(out, bytes.data(), bytes.size());
  *length = size;
  return CSS_OK;
}

}  // namespace seal::api
