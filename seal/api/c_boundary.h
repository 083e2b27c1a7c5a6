#pragma once
// What every CSS_* export does at the C boundary: run its body inside one guard so that no
// exception leaves the library, and copy its results into the caller's buffers here, with the
// copy rules of pelorfin.h. The code behind the exports hands back values (byte vectors, texts,
// records) and never writes into a caller's buffer.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "platform/base/c_guard.h"
#include "seal/include/pelorfin.h"
#include "seal/include/seal_error.h"

namespace seal::api {

// Runs `body` (returning a result code) and maps what it throws: SealError to its code,
// allocation failure to -3, anything else to `fallback`, the code the export reports for
// failures of its kind.
template <class Body>
std::int32_t guarded(std::int32_t fallback, Body&& body) noexcept {
  return platform::guard_c_call(fallback, std::forward<Body>(body), []() -> std::int32_t {
    try {
      throw;
    } catch (const SealError& e) {
      return e.code();
    } catch (const std::bad_alloc&) {
      return CSS_ERR_NO_MEMORY;
    }
  });
}

// For the exports that return nothing.
template <class Body>
void guarded_void(Body&& body) noexcept {
  platform::guard_c_call_void(std::forward<Body>(body));
}

// The size-query rule (CSS_GetCert, the on-key reads, and the verify pictures once their null
// buffer is refused); *length is the capacity on entry:
//   null `out`         -> *length = size, 0, nothing written;
//   *length below size -> *length = size, -3, nothing written;
//   otherwise          -> the bytes copied, *length = size, 0.
// A null `length` returns -1.
std::int32_t copy_out_sized(std::span<const std::uint8_t> bytes, unsigned char* out, std::int32_t* length);

// The text rule of CSS_GetCertItemInfo: at most *length bytes of the text and its terminator
// are copied, and *length is lowered to the text length plus terminator when that is smaller; a
// capacity not above the text length copies no terminator, one of 0 or less copies nothing.
// Null `out` or `length` returns -1.
std::int32_t copy_out_cut_text(std::string_view text, char* out, std::int32_t* length);

// Buffers without a length, whose room pelorfin.h names (the signed seal of CSS_SignData, the
// seal names, the result texts): the text and its terminator, cut to room - 1 bytes when longer.
void copy_out_text(std::string_view text, char* out, std::size_t room);
// The same for bytes: copied when they fit the room (their length returned), else nothing is
// written and -3 returned.
std::int32_t copy_out_bytes(std::span<const std::uint8_t> bytes, unsigned char* out, std::size_t room);

}  // namespace seal::api
