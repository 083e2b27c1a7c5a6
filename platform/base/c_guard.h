#pragma once
// The guard every export of a shipped C library runs its body in: no exception crosses the C
// boundary. Each library names its own mapping from exceptions to its result codes.

#include <utility>

namespace platform {

// Runs `body` and returns its result. When it throws, `map_exception` runs inside the handler
// (a bare `throw;` there inspects the exception) and its answer is returned; anything it lets
// escape answers `fallback`.
template <class Result, class Body, class MapException>
Result guard_c_call(Result fallback, Body&& body, MapException&& map_exception) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    try {
      return std::forward<MapException>(map_exception)();
    } catch (...) {
      return fallback;
    }
  }
}

// Any exception answers `fallback`.
template <class Result, class Body>
Result guard_c_call(Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return fallback;
  }
}

// For the exports that return nothing: an exception is dropped.
template <class Body>
void guard_c_call_void(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace platform
