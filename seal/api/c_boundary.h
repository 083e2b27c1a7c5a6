#pragma once
// What every CSS_* export does at the C boundary: run its body inside one guard so that no
// exception leaves the library, and copy variable-size results out with one size-query rule.

#include <cstdint>
#include <new>
#include <span>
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

// The size-query rule: with a null `out` store the size and return 0; with *length below the
// size store the size and return -3; otherwise copy, store the size and return 0. A null
// `length` returns -1.
std::int32_t copy_out_sized(std::span<const std::uint8_t> bytes, unsigned char* out, std::int32_t* length);

}  // namespace seal::api
